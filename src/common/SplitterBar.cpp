/*
 * Implements a bar that is dragged by way of a thin overlay on the parent and moves only on the
 * drop. The press notes the starting middle in m_nStart, mouse moves keep m_ptDrag within
 * m_nMin..m_nMax, and the release places the bar and emits SplitterMoved with the distance. Create
 * has to come before SetRange, since it fixes the orientation and resets the range. The static
 * Change functions let the receiver resize or shift the neighbouring controls.
 */
#include "common/SplitterBar.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace {
constexpr int kBarThickness = 5;
const QColor kLineColor(200, 200, 200);
const QColor kFillColor(200, 220, 220);

// The drag feedback over the parent: asks the bar to draw its lines.
class CSplitterFeedback : public QWidget {
public:
    CSplitterFeedback(CSplitterBar* bar, QWidget* parent) : QWidget(parent), m_pBar(bar)
    {
        // The overlay lies under the cursor during a drag and must not take mouse events from the
        // bar.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    QPoint m_pt;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        // DrawLine works in the parent's coordinates; the shift maps them onto this small widget.
        // With the drag at x = 300 the overlay starts at 299, so the lines at 299 and 301 land on
        // its columns 0 and 2.
        p.translate(-pos());
        m_pBar->DrawLine(&p, m_pt.x(), m_pt.y());
    }

private:
    CSplitterBar* m_pBar;
};
} // namespace

QRect SplitterBarRect(const QRect& rc, int* orientation)
{
    QRect r = rc;
    if (rc.width() < rc.height()) {
        if (orientation)
            *orientation = SPLITTER_VERTICAL;
        r.setWidth(kBarThickness);
    } else {
        if (orientation)
            *orientation = SPLITTER_HORIZONTAL;
        // setTop keeps the bottom edge and changes the height, so the height is set after it. A
        // rectangle with top 100 and height 40 gives a bar from 135 to 139.
        r.setTop(rc.top() + rc.height() - kBarThickness);
        r.setHeight(kBarThickness);
    }
    return r;
}

int ClampSplitterPos(int pos, int nMin, int nMax)
{
    // When the limits are crossed (nMin above nMax) the result is nMin, because the outer max is
    // applied last.
    return std::max(nMin, std::min(pos, nMax));
}

CSplitterBar::CSplitterBar(QWidget* parent) : QFrame(parent) {}

CSplitterBar::~CSplitterBar()
{
    // The overlay is a child of the bar's parent, not of the bar, and holds a plain pointer to the
    // bar, so it has to go with it. If the parent has already deleted it, the QPointer is null and
    // the delete does nothing.
    delete m_pFeedback.data();
}

bool CSplitterBar::Create(unsigned, const QRect& rc, QWidget* pParent, int nID)
{
    if (pParent)
        setParent(pParent);
    const QRect r = SplitterBarRect(rc, &m_nOrientation);
    setGeometry(r);
    ::SetDlgCtrlID(this, nID);
    setCursor(m_nOrientation == SPLITTER_VERTICAL ? Qt::SizeHorCursor : Qt::SizeVerCursor);
    show();
    // Both limits become the bar's middle, so it cannot be dragged away until the owner calls
    // SetRange.
    SetRange(0, 0, -1);
    return true;
}

int CSplitterBar::Middle() const
{
    const QRect r = geometry();
    return m_nOrientation == SPLITTER_VERTICAL ? r.left() + r.width() / 2 : r.top() + r.height() / 2;
}

void CSplitterBar::SetRange(int nBefore, int nAfter, int nCenter)
{
    if (nCenter < 0)
        nCenter = Middle();
    // The limits are stored as fixed parent coordinates and do not follow the bar when it moves
    // later. With the middle at 302, SetRange(200, 500) allows 102..802, also after a drop
    // elsewhere.
    m_nMin = nCenter - nBefore;
    m_nMax = nCenter + nAfter;
}

void CSplitterBar::MoveBarTo(int x, int y)
{
    QRect r = geometry();
    // Uses the same halving as Middle(), so the two agree: for x = 300 and a width of 5 the left
    // edge is 298 and the middle 300 again.
    if (m_nOrientation == SPLITTER_VERTICAL)
        r.moveLeft(x - r.width() / 2);
    else
        r.moveTop(y - r.height() / 2);
    setGeometry(r);
}

void CSplitterBar::DrawLine(QPainter* pDC, int x, int y)
{
    pDC->save();
    pDC->setPen(QPen(kLineColor, 1));
    // The bar's own geometry gives the length of the lines; only the position along the axis comes
    // from x or y.
    const QRect r = geometry();
    if (m_nOrientation == SPLITTER_VERTICAL) {
        pDC->drawLine(x - 1, r.top(), x - 1, r.bottom());
        pDC->drawLine(x + 1, r.top(), x + 1, r.bottom());
    } else {
        pDC->drawLine(r.left(), y - 1, r.right(), y - 1);
        pDC->drawLine(r.left(), y + 1, r.right(), y + 1);
    }
    pDC->restore();
}

void CSplitterBar::ChangeWidth(QWidget* pWnd, int nDelta, unsigned dwSide)
{
    if (!pWnd || !pWnd->parentWidget())
        return;
    QRect r = pWnd->geometry();
    // A positive nDelta widens the control at either side, and the opposite edge stays put. That
    // is why the pane beyond the bar is given the negated distance.
    if (dwSide == SPB_RIGHT)
        r.setRight(r.right() + nDelta);
    else if (dwSide == SPB_LEFT)
        r.setLeft(r.left() - nDelta);
    else
        return;
    pWnd->setGeometry(r);
}

void CSplitterBar::ChangeHeight(QWidget* pWnd, int nDelta, unsigned dwSide)
{
    if (!pWnd || !pWnd->parentWidget())
        return;
    QRect r = pWnd->geometry();
    if (dwSide == SPB_BOTTOM)
        r.setBottom(r.bottom() + nDelta);
    else if (dwSide == SPB_TOP)
        r.setTop(r.top() - nDelta);
    else
        return;
    pWnd->setGeometry(r);
}

void CSplitterBar::ChangePos(QWidget* pWnd, int dx, int dy)
{
    if (!pWnd || !pWnd->parentWidget())
        return;
    pWnd->move(pWnd->pos() + QPoint(-dx, dy));
}

void CSplitterBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRect r = rect();
    const QPalette& pal = palette();
    p.setPen(pal.color(QPalette::Light));
    p.drawLine(r.topLeft(), r.topRight());
    p.drawLine(r.topLeft(), r.bottomLeft());
    p.setPen(pal.color(QPalette::Dark));
    p.drawLine(r.bottomLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomRight());
    const QRect inner = r.adjusted(1, 1, -1, -1);
    if (inner.isValid()) {
        p.setPen(kLineColor);
        p.setBrush(kFillColor);
        // drawRect with a 1 pixel pen covers one pixel more than the rectangle's width and height,
        // so it is shrunk to stay inside the bevel.
        p.drawRect(inner.adjusted(0, 0, -1, -1));
    }
}

void CSplitterBar::ShowFeedback(bool bShow)
{
    QWidget* parent = parentWidget();
    if (!parent)
        return;
    // Made at the first drag and then reused; the QPointer turns null if the parent deletes it,
    // and a new one is made.
    if (!m_pFeedback)
        m_pFeedback = new CSplitterFeedback(this, parent);
    auto* fb = static_cast<CSplitterFeedback*>(m_pFeedback.data());
    if (!bShow) {
        fb->hide();
        return;
    }
    fb->m_pt = m_ptDrag;
    const QRect r = geometry();
    if (m_nOrientation == SPLITTER_VERTICAL)
        fb->setGeometry(m_ptDrag.x() - 1, r.top(), 3, r.height());
    else
        fb->setGeometry(r.left(), m_ptDrag.y() - 1, r.width(), 3);
    // The neighbouring panes are siblings of the overlay and could cover it.
    fb->raise();
    fb->show();
    fb->update();
}

void CSplitterBar::mousePressEvent(QMouseEvent* event)
{
    QFrame::mousePressEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    m_bDragging = true;
    const QRect r = geometry();
    // The drag starts from the bar's middle rather than the cursor, so a click without movement
    // gives a distance of 0.
    m_ptDrag = r.center();
    if (m_nOrientation == SPLITTER_VERTICAL)
        m_ptDrag.setX(Middle());
    else
        m_ptDrag.setY(Middle());
    m_nStart = Middle();
    ShowFeedback(true);
}

void CSplitterBar::mouseMoveEvent(QMouseEvent* event)
{
    if (m_bDragging) {
        // The event position is relative to the bar, while the limits and m_ptDrag are in parent
        // coordinates.
        QPoint pt = mapToParent(event->position().toPoint());
        if (m_nOrientation == SPLITTER_VERTICAL)
            pt.setX(ClampSplitterPos(pt.x(), m_nMin, m_nMax));
        else
            pt.setY(ClampSplitterPos(pt.y(), m_nMin, m_nMax));
        m_ptDrag = pt;
        ShowFeedback(true);
    }
    QFrame::mouseMoveEvent(event);
}

void CSplitterBar::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_bDragging && event->button() == Qt::LeftButton) {
        ShowFeedback(false);
        m_bDragging = false;
        if (parentWidget()) {
            // Example: a drag begun at 302 and dropped at 352 reports +50; dropped at 282 it
            // reports -20.
            const int delta = (m_nOrientation == SPLITTER_VERTICAL ? m_ptDrag.x() : m_ptDrag.y()) - m_nStart;
            // The bar is moved before the signal, so a connected slot already sees it in its new
            // place.
            MoveBarTo(m_ptDrag.x(), m_ptDrag.y());
            SPLITTER_NMHDR n;
            n.hdr.hwndFrom = this;
            n.hdr.idFrom = ::GetDlgCtrlID(this);
            n.hdr.code = SPN_MOVED;
            n.nDelta = delta;
            emit SplitterMoved(n);
        }
    }
    QFrame::mouseReleaseEvent(event);
}
