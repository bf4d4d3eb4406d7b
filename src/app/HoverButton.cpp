// The self-drawn hover button.
#include "app/HoverButton.h"

#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>

CHoverButton::CHoverButton(const QString& text, QWidget* parent) : QPushButton(text, parent)
{
    setAttribute(Qt::WA_Hover);
    setMouseTracking(true);
    // Takes the starting value; later changes arrive through changeEvent.
    m_bDisabled = !isEnabled();
}

// The old bitmaps are cleared first, so a null normal bitmap leaves the button with its text
// alone.
bool CHoverButton::LoadBitmaps(const QPixmap& normal, const QPixmap& hover, const QPixmap& disabled)
{
    m_bmpNormal = m_bmpHover = m_bmpDisabled = QPixmap();
    if (normal.isNull())
        return false;
    m_bmpNormal = normal;
    m_bmpHover = hover;
    m_bmpDisabled = disabled;
    update();
    return true;
}

// An empty path counts as not given. Bitmaps are stored as they load, so if the hover file fails,
// the normal one is already in place although the result is false.
bool CHoverButton::LoadBitmaps(const QString& normal, const QString& hover, const QString& disabled)
{
    m_bmpNormal = m_bmpHover = m_bmpDisabled = QPixmap();
    QPixmap n(normal), h, d;
    if (n.isNull())
        return false;
    m_bmpNormal = n;
    if (!hover.isEmpty() && !h.load(hover))
        return false;
    m_bmpHover = h;
    if (!disabled.isEmpty() && !d.load(disabled))
        return false;
    m_bmpDisabled = d;
    update();
    return true;
}

// Disabled wins over everything, and without a disabled bitmap nothing is drawn. Focus counts like
// hover here; a missing hover bitmap falls back to the normal one.
QPixmap CHoverButton::CurrentBitmap() const
{
    if (m_bDisabled)
        return m_bmpDisabled;
    if ((m_bFocus || m_bHover) && !m_bmpHover.isNull())
        return m_bmpHover;
    return m_bmpNormal;
}

QSize CHoverButton::sizeHint() const
{
    const QSize text = fontMetrics().size(Qt::TextSingleLine, this->text());
    const QSize bmp = m_bmpNormal.isNull() ? QSize() : m_bmpNormal.size();
    // Example: a 40 × 16 text and a 32 × 32 bitmap give 92 × 42. The 20 covers paintEvent's side
    // margins of 5 each and its gap of 5.
    return {text.width() + bmp.width() + 20, qMax(text.height(), bmp.height()) + 10};
}

void CHoverButton::DrawFrame(QPainter& p, const QRect& r) const
{
    const QColor shadow = palette().color(QPalette::Dark);
    const QColor light = palette().color(QPalette::Light);
    // The flat frame keeps these values, a plain dark outline; the other two kinds make one pair
    // of edges light.
    QColor topLeft = shadow, bottomRight = shadow;
    if (m_nFrame == FrameSunken) {
        topLeft = shadow;
        bottomRight = light;
    } else if (m_nFrame == FrameRaised) {
        topLeft = light;
        bottomRight = shadow;
    }
    const QRect b = r.adjusted(0, 0, -1, -1);
    p.setPen(topLeft);
    p.drawLine(b.topLeft(), b.topRight());
    p.drawLine(b.topLeft(), b.bottomLeft());
    p.setPen(bottomRight);
    p.drawLine(b.bottomLeft(), b.bottomRight());
    p.drawLine(b.topRight(), b.bottomRight());
}

void CHoverButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    DrawFrame(p, rect());
    QRect r = rect().adjusted(5, 2, -5, -2);
    // Moving the content rectangle shifts text and bitmap together by one pixel, which gives the
    // pressed look.
    if (!m_bDisabled && m_bPressed)
        r.translate(1, 1);
    p.setClipRect(r);

    const QPixmap bmp = CurrentBitmap();
    // Layout uses logical pixels: a 64 × 64 bitmap with a device pixel ratio of 2 takes up 32 ×
    // 32.
    const QSize bs = bmp.isNull() ? QSize(0, 0) : bmp.deviceIndependentSize().toSize();
    const QSize ts = fontMetrics().size(Qt::TextSingleLine, text());
    QRect textRect = r;
    int textFlags = Qt::TextSingleLine;
    QPoint bmpPos;
    // With r starting at 5 and 90 wide, a bitmap 32 wide starts at 5 + 58 / 2 = 34.
    auto centreX = [&](int w) { return r.left() + (r.width() - w) / 2; };
    auto centreY = [&](int h) { return r.top() + (r.height() - h) / 2; };
    switch (m_nAlign) {
    case 0:
        textFlags |= Qt::AlignLeft | Qt::AlignVCenter;
        bmpPos = {r.left() + ts.width() + 5, centreY(bs.height())};
        break;
    case 1:
        textFlags |= Qt::AlignRight | Qt::AlignVCenter;
        textRect = r.adjusted(bs.width() + 5, 0, 0, 0);
        bmpPos = {r.left(), centreY(bs.height())};
        break;
    case 2:
        textFlags |= Qt::AlignHCenter | Qt::AlignBottom;
        bmpPos = {centreX(bs.width()), r.top()};
        break;
    case 3:
        textFlags |= Qt::AlignHCenter | Qt::AlignTop;
        bmpPos = {centreX(bs.width()), r.top() + ts.height() + 5};
        break;
    default:
        textFlags |= Qt::AlignCenter;
        bmpPos = {r.left(), centreY(bs.height())};
        break;
    }
    if (!bmp.isNull())
        p.drawPixmap(bmpPos, bmp);

    if (m_bDisabled) {
        p.setPen(palette().color(QPalette::Light));
        // The light copy, one pixel down and right, must be drawn before the dark text so that it
        // shows only as an engraved edge.
        p.drawText(textRect.translated(1, 1), textFlags, text());
        p.setPen(palette().color(QPalette::Dark));
        p.drawText(textRect, textFlags, text());
        return;
    }
    p.setPen(m_bFocus ? QColor(0, 0, 255) : palette().color(QPalette::WindowText));
    p.drawText(textRect, textFlags, text());
}

void CHoverButton::enterEvent(QEnterEvent* event)
{
    // The pointer can enter with the left button already held, and the button then looks pressed
    // at once.
    m_bPressed = (event->buttons() & Qt::LeftButton) != 0;
    m_bHover = true;
    m_nFrame = m_bPressed ? FrameSunken : FrameRaised;
    update();
    QPushButton::enterEvent(event);
}

void CHoverButton::leaveEvent(QEvent* event)
{
    // A focused button keeps its raised frame when the pointer leaves, and CurrentBitmap keeps
    // choosing the hover bitmap through m_bFocus.
    m_nFrame = m_bFocus ? FrameRaised : FrameFlat;
    m_bPressed = false;
    m_bHover = false;
    update();
    QPushButton::leaveEvent(event);
}

void CHoverButton::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        m_bPressed = true;
        m_bHover = false;
        m_nFrame = FrameSunken;
        update();
    }
    QPushButton::mousePressEvent(event);
}

void CHoverButton::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        m_bPressed = false;
        // A release outside the button ends the hover look. The state is settled before the base
        // call, because that may emit clicked and run slots that query the button.
        m_bHover = rect().contains(event->position().toPoint());
        m_nFrame = m_bHover || m_bFocus ? FrameRaised : FrameFlat;
        update();
    }
    QPushButton::mouseReleaseEvent(event);
}

// Keyboard focus sets the hover flag as well, so IsHover can be true without the pointer being
// over the button.
void CHoverButton::focusInEvent(QFocusEvent* event)
{
    m_bFocus = true;
    m_bHover = true;
    m_nFrame = m_bPressed ? FrameSunken : FrameRaised;
    update();
    QPushButton::focusInEvent(event);
}

void CHoverButton::focusOutEvent(QFocusEvent* event)
{
    m_nFrame = FrameFlat;
    m_bFocus = false;
    m_bHover = false;
    update();
    QPushButton::focusOutEvent(event);
}

void CHoverButton::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::EnabledChange) {
        // Copies Qt's enabled state into the flag that painting and CurrentBitmap read.
        m_bDisabled = !isEnabled();
        update();
    }
    QPushButton::changeEvent(event);
}
