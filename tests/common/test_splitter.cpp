// The splitter bar: orientation, drag clamped to its range, the distance it reports,
// and the static resize functions.
#include "common/FlatSplitterWnd.h"
#include "common/SplitterBar.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>

#include <gtest/gtest.h>

namespace {

// Plays mouse drags on a splitter bar inside a parent widget and checks where the bar ends up, how
// its range holds it and what distance it signals; the resize functions and the pane window are
// checked on plain labels. Mouse turns a point of the parent into the widget's own coordinates,
// and Drag uses it for a press, two moves and a release while collecting the signalled deltas. A
// drag starts wherever the previous one left the bar, so the checks within a test depend on their
// order.
void Mouse(QWidget* w, QEvent::Type type, QPoint parentPos)
{
    const QPointF local = w->mapFromParent(parentPos);
    // Follows Qt's convention: a move names no causing button but still lists the left one as
    // held, while a release names the left button and lists none as held.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, local, w->mapToGlobal(local), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// Drags the bar from its middle to a point of the parent; returns the reported deltas.
QList<int> Drag(CSplitterBar& bar, QPoint to)
{
    QList<int> deltas;
    auto c = QObject::connect(&bar, &CSplitterBar::SplitterMoved, [&](const SPLITTER_NMHDR& n) {
        EXPECT_EQ(n.hdr.code, SPN_MOVED);
        EXPECT_EQ(n.hdr.idFrom, 1150);
        EXPECT_EQ(n.hdr.hwndFrom, &bar);
        deltas << n.nDelta;
    });
    // For a bar at x 300 that is 5 wide, the middle is (300 + 304) / 2 = 302.
    const QPoint from = bar.geometry().center();
    Mouse(&bar, QEvent::MouseButtonPress, from);
    // The halfway move would show up as an extra delta if the bar reported while moving; the tests
    // expect a single value for the whole drag.
    Mouse(&bar, QEvent::MouseMove, (from + to) / 2);
    Mouse(&bar, QEvent::MouseMove, to);
    Mouse(&bar, QEvent::MouseButtonRelease, to);
    // The lambda refers to the local list, so the connection must go before the list is returned.
    QObject::disconnect(c);
    return deltas;
}

} // namespace

TEST(SplitterBar, OrientationFromTheRectangle)
{
    // A rectangle taller than wide gives a vertical bar at its left edge, any other a horizontal
    // one at its bottom: 100 + 20 - 5 = 115. The square counts as horizontal: 10 + 50 - 5 = 55.
    struct Case {
        QRect rc;
        int orientation;
        QRect bar;
    } cases[] = {
        {QRect(100, 10, 20, 300), SPLITTER_VERTICAL, QRect(100, 10, 5, 300)},
        {QRect(10, 100, 300, 20), SPLITTER_HORIZONTAL, QRect(10, 115, 300, 5)},
        {QRect(10, 10, 50, 50), SPLITTER_HORIZONTAL, QRect(10, 55, 50, 5)},
    };
    for (const Case& c : cases) {
        int o = 0;
        EXPECT_EQ(SplitterBarRect(c.rc, &o), c.bar);
        EXPECT_EQ(o, c.orientation);
    }
    EXPECT_EQ(ClampSplitterPos(50, 100, 600), 100);
    EXPECT_EQ(ClampSplitterPos(700, 100, 600), 600);
    EXPECT_EQ(ClampSplitterPos(300, 100, 600), 300);
}

TEST(SplitterBar, DragIsClampedAndReportsTheDistance)
{
    QWidget parent;
    parent.resize(1000, 400);
    CSplitterBar bar;
    ASSERT_TRUE(bar.Create(0, QRect(300, 10, 20, 300), &parent, 1150));
    parent.show();
    EXPECT_EQ(bar.m_nOrientation, SPLITTER_VERTICAL);
    EXPECT_EQ(bar.geometry(), QRect(300, 10, 5, 300));
    // a new bar is pinned until the owner sets a range
    EXPECT_EQ(bar.m_nMin, 302);
    EXPECT_EQ(bar.m_nMax, 302);
    EXPECT_EQ(Drag(bar, QPoint(400, 100)), QList<int>({0}));

    // The range is given as distances from the bar's present middle: 302 - 200 = 102 and 302 + 500
    // = 802. Later drags do not shift these limits.
    bar.SetRange(200, 500);
    EXPECT_EQ(bar.m_nMin, 102);
    EXPECT_EQ(bar.m_nMax, 802);
    // The middle goes from 302 to 352, so the delta is 50.
    EXPECT_EQ(Drag(bar, QPoint(352, 100)), QList<int>({50}));
    EXPECT_EQ(bar.geometry().left(), 350);   // the bar's middle is at the drop
    EXPECT_EQ(Drag(bar, QPoint(990, 100)), QList<int>({802 - 352})); // past the range: stops at m_nMax
    EXPECT_EQ(Drag(bar, QPoint(0, 100)), QList<int>({102 - 802}));   // before it: at m_nMin
    EXPECT_EQ(Drag(bar, bar.geometry().center()), QList<int>({0})); // dropped where it started
    EXPECT_FALSE(bar.m_bDragging);
}

TEST(SplitterBar, HorizontalBarMovesUpAndDown)
{
    QWidget parent;
    parent.resize(600, 600);
    CSplitterBar bar;
    bar.Create(0, QRect(0, 200, 600, 10), &parent, 1150);
    bar.SetRange(200, 500);
    parent.show();
    // The 5 pixel bar lies at the bottom of its rectangle, from 205 to 209, so its middle is 207.
    EXPECT_EQ(Drag(bar, QPoint(300, 150)), QList<int>({150 - 207}));
    EXPECT_EQ(bar.geometry().top(), 148);
}

TEST(SplitterBar, StaticResizeFunctions)
{
    QWidget parent;
    QLabel left(&parent), right(&parent);
    left.setGeometry(10, 10, 100, 200);
    right.setGeometry(120, 10, 100, 200);
    CSplitterBar::ChangeWidth(&left, 30, SPB_RIGHT);
    EXPECT_EQ(left.geometry(), QRect(10, 10, 130, 200));
    // A change at the left keeps the right edge in place: minus 30 moves the left side from 120 to
    // 150 and narrows the label from 100 to 70.
    CSplitterBar::ChangeWidth(&right, -30, SPB_LEFT);
    EXPECT_EQ(right.geometry(), QRect(150, 10, 70, 200));
    CSplitterBar::ChangeWidth(&right, 30, SPB_BOTTOM); // not a side of a width
    EXPECT_EQ(right.geometry(), QRect(150, 10, 70, 200));
    CSplitterBar::ChangeHeight(&left, 20, SPB_BOTTOM);
    EXPECT_EQ(left.geometry(), QRect(10, 10, 130, 220));
    CSplitterBar::ChangeHeight(&left, 5, SPB_TOP);
    EXPECT_EQ(left.geometry(), QRect(10, 5, 130, 225));
    CSplitterBar::ChangeHeight(&left, 5, SPB_RIGHT);
    EXPECT_EQ(left.geometry(), QRect(10, 5, 130, 225));
    // The x distance is subtracted and the y distance added: 150 + 30 = 180, 10 + 4 = 14.
    CSplitterBar::ChangePos(&right, -30, 4); // callers negate dx to move right
    EXPECT_EQ(right.geometry(), QRect(180, 14, 70, 200));

    // A widget without a parent keeps its geometry in all three functions, and a null widget is
    // accepted too; the last call passes by returning.
    QLabel orphan;
    orphan.setGeometry(0, 0, 50, 50);
    CSplitterBar::ChangeWidth(&orphan, 30, SPB_RIGHT);
    CSplitterBar::ChangeHeight(&orphan, 30, SPB_BOTTOM);
    CSplitterBar::ChangePos(&orphan, 30, 30);
    EXPECT_EQ(orphan.geometry(), QRect(0, 0, 50, 50));
    CSplitterBar::ChangeWidth(nullptr, 30, SPB_RIGHT);
}

TEST(FlatSplitterWnd, PanesBelowTheTopMargin)
{
    CFlatSplitterWnd split;
    auto* a = new QLabel(QStringLiteral("a"));
    auto* b = new QLabel(QStringLiteral("b"));
    split.addWidget(a);
    split.addWidget(b);
    split.resize(400, 300);
    split.show();
    // The layout must have run before the pane's geometry means anything.
    QApplication::processEvents();
    EXPECT_EQ(split.handleWidth(), 4);
    EXPECT_EQ(split.GetPane(0, 1), b);
    // The panes form one row, so row 1 has none.
    EXPECT_EQ(split.GetPane(1, 0), nullptr);
    EXPECT_EQ(a->geometry().top(), split.m_nTopMargin);
}
