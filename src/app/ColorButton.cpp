/*
 * Draws a flat button with an icon and a caption that lights up under the mouse. The mouse
 * handlers move m_nState between normal, over, pressed and released through SetState, which asks
 * for a repaint, and paintEvent picks frame, icon and text colour from that state. Leaving is not
 * taken from an event: a short timer, started on hover, polls the pointer and puts the state back
 * to normal. sizeHint and paintEvent share the icon size and offsets, so a change to the layout
 * has to be made in both.
 */
#include "app/ColorButton.h"

#include "common/Draw3d.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QTimerEvent>

namespace {

constexpr int kIconSize = 32;


} // namespace

CColorButton::CColorButton(QWidget* parent) : QAbstractButton(parent)
{
    m_crText = QApplication::palette().color(QPalette::WindowText);
    // Without tracking, move events come only while a button is held, and the hover state would
    // not start.
    setMouseTracking(true);
    setFocusPolicy(Qt::TabFocus);
}

void CColorButton::SetIcon(const QIcon& normal, const QIcon& hover)
{
    m_iconNormal = normal;
    m_iconHover = hover;
    m_bHasIcon = true;
}

void CColorButton::SetIconAlign(int align)
{
    m_nIconAlign = align;
    update();
}

void CColorButton::SetIconTop(int pixels)
{
    m_nIconTop = pixels;
    update();
}

void CColorButton::SetHotTextColor(const QColor& colour)
{
    m_crHotText = colour;
    update();
}

void CColorButton::SetTextColor(const QColor& colour)
{
    m_crText = colour;
    update();
}

void CColorButton::SetTextBkColor(const QColor& colour)
{
    m_crTextBk = colour;
}

void CColorButton::SetTransparentText(bool on)
{
    m_bTransparent = on;
}

// An empty shape gives the cursor back to the parent's setting.
bool CColorButton::SetBtnCursor(std::optional<Qt::CursorShape> shape)
{
    if (shape)
        setCursor(*shape);
    else
        unsetCursor();
    return true;
}

// Repaints only on a real change, as the handlers may set the same state repeatedly.
void CColorButton::SetState(int state)
{
    if (m_nState != state) {
        m_nState = state;
        update();
    }
}

void CColorButton::mouseMoveEvent(QMouseEvent* event)
{
    // Hover starts only from the normal state, so a move does not overwrite pressed or released,
    // and a drag with the left button held does not light the button.
    if (!(event->buttons() & Qt::LeftButton) && m_nState == StateNormal && isEnabled()) {
        SetState(StateOver);
        if (!m_nWatchTimer)
            m_nWatchTimer = startTimer(10);
    }
    QAbstractButton::mouseMoveEvent(event);
}

void CColorButton::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        SetState(StatePressed);
    QAbstractButton::mousePressEvent(event);
}

void CColorButton::mouseReleaseEvent(QMouseEvent* event)
{
    // Set before the base class call, because that call emits clicked and its handler may run for
    // long.
    if (event->button() == Qt::LeftButton)
        SetState(StateReleased);
    // the usual click follows (the view may run a screen from it)
    QAbstractButton::mouseReleaseEvent(event);
}

void CColorButton::timerEvent(QTimerEvent* event)
{
    // The base class runs timers of its own, which must be passed on.
    if (event->timerId() != m_nWatchTimer) {
        QAbstractButton::timerEvent(event);
        return;
    }
    // Checks the global position, so it also notices a pointer that left without a move event, or
    // a button hidden under it. Zeroing the id lets the next hover start a new timer.
    if (!rect().contains(mapFromGlobal(QCursor::pos())) || !isVisible()) {
        killTimer(m_nWatchTimer);
        m_nWatchTimer = 0;
        SetState(StateNormal);
    }
}

void CColorButton::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::EnabledChange && !isEnabled())
        SetState(StateNormal);
    QAbstractButton::changeEvent(event);
}

// With the icon at the left, m_nIconLeft 10 and a caption 60 wide, the width is 10 + 32 + 4 + 60 +
// 8 = 114. The result is at least 100 by 60, so a bare caption of 40 by 16, which needs 56 by 32,
// still gets 100 by 60.
QSize CColorButton::sizeHint() const
{
    const QFontMetrics fm(font());
    const QString caption = text();
    const int textW = caption.isEmpty() ? 0 : fm.horizontalAdvance(caption);
    const int textH = caption.isEmpty() ? 0 : fm.height();
    const int icon = m_bHasIcon ? kIconSize : 0;
    constexpr int kMargin = 8;
    int w = 0, h = 0;
    if (m_bHasIcon && m_nIconAlign == IconLeft) {
        w = m_nIconLeft + icon + 4 + textW + kMargin;
        h = std::max(icon, textH) + 2 * kMargin;
    } else if (m_bHasIcon) {
        w = std::max(icon, textW) + 2 * kMargin;
        h = m_nIconTop + icon + textH + kMargin;
    } else {
        w = textW + 2 * kMargin;
        h = textH + 2 * kMargin;
    }
    return QSize(std::max(100, w), std::max(60, h));
}

void CColorButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const bool enabled = isEnabled();
    const int state = enabled ? m_nState : int(StateNormal);
    const QRect r = rect();
    // frame
    if (enabled) {
        const QPalette pal = QApplication::palette();
        // Over and released look raised; pressed swaps the two colours and looks sunken. The
        // normal state has no frame.
        if (state == StateOver || state == StateReleased)
            Draw3dRect(p, r, pal.color(QPalette::Light), pal.color(QPalette::Dark));
        else if (state == StatePressed)
            Draw3dRect(p, r, pal.color(QPalette::Dark), pal.color(QPalette::Light));
    }
    // Icon and caption both move by this one pixel, so the whole content seems to sink.
    const int shift = state == StatePressed ? 1 : 0;
    const QString caption = text();
    const QFontMetrics fm(font());
    const QSize captionSize(fm.horizontalAdvance(caption), fm.height());
    // icon
    QSize icon(0, 0);
    if (m_bHasIcon) {
        icon = QSize(kIconSize, kIconSize);
        QPoint at;
        if (caption.isEmpty())
            at = QPoint((r.width() - icon.width()) / 2, (r.height() - icon.height()) / 2);
        else if (m_nIconAlign == IconLeft)
            at = QPoint(m_nIconLeft, (r.height() - icon.height()) / 2);
        else
            at = QPoint((r.width() - icon.width()) / 2, m_nIconTop);
        at += QPoint(shift, shift);
        const QIcon& ic = state == StateNormal ? m_iconNormal : m_iconHover;
        ic.paint(&p, QRect(at, icon), Qt::AlignCenter, enabled ? QIcon::Normal : QIcon::Disabled);
    }
    if (caption.isEmpty())
        return;
    // caption
    QPoint at;
    if (m_bHasIcon && m_nIconAlign == IconLeft) {
        // Centres the caption in the space right of the icon. With m_nIconLeft 10, width 200, icon
        // 32 and caption 60, x is 10 + 98 / 2 + 32 = 91, which leaves 49 pixels on either side of
        // the caption.
        at = QPoint(m_nIconLeft + (r.width() - m_nIconLeft - captionSize.width() - icon.width()) / 2 + icon.width(),
                    (r.height() - captionSize.height()) / 2);
    } else if (m_bHasIcon) {
        at = QPoint((r.width() - captionSize.width()) / 2,
                    m_nIconTop + (r.height() - m_nIconTop - captionSize.height() - icon.height()) / 2 + icon.height());
    } else {
        at = QPoint((r.width() - captionSize.width()) / 2, (r.height() - captionSize.height()) / 2);
    }
    at += QPoint(shift, shift);
    const QRect textRect(at, captionSize);
    if (!m_bTransparent)
        p.fillRect(textRect, m_crTextBk);
    p.setFont(font());
    // The light copy, one pixel down and right, must be drawn first so that the grey text lies
    // over it and looks engraved.
    if (!enabled) {
        p.setPen(QApplication::palette().color(QPalette::Light));
        p.drawText(textRect.translated(1, 1), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, caption);
        p.setPen(QApplication::palette().color(QPalette::Disabled, QPalette::Text));
    } else {
        // Pressed keeps the normal text colour, although the icon is already the hover one.
        p.setPen(state == StateNormal || state == StatePressed ? m_crText : m_crHotText);
    }
    p.drawText(textRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, caption);
}
