/*
 * Sets up a flat horizontal splitter and paints an etched line along its top.
 */
#include "common/FlatSplitterWnd.h"

#include <QPainter>

CFlatSplitterWnd::CFlatSplitterWnd(QWidget* parent) : QSplitter(Qt::Horizontal, parent)
{
    setHandleWidth(4);
    setFrameShape(QFrame::NoFrame);
    // Read once, here: a later change of m_nTopMargin does not move the panes.
    setContentsMargins(0, m_nTopMargin, 0, 0);
    setChildrenCollapsible(false);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, pal.color(QPalette::Button));
    setPalette(pal);
}

QWidget* CFlatSplitterWnd::GetPane(int row, int col) const
{
    return row == 0 ? widget(col) : nullptr;
}

void CFlatSplitterWnd::paintEvent(QPaintEvent* event)
{
    // The base paints first, so that the dark line and the light one under it stay on top.
    QSplitter::paintEvent(event);
    if (!m_bTopLine)
        return;
    QPainter p(this);
    p.setPen(palette().color(QPalette::Dark));
    p.drawLine(0, 0, width() - 1, 0);
    p.setPen(palette().color(QPalette::Light));
    p.drawLine(0, 1, width() - 1, 1);
}
