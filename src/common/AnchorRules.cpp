/*
 * Computes the geometry of resizable dialogs as plain arithmetic on rectangles and sizes.
 * AnchorDelta turns a new client size into a change, which ApplyAnchorRule then shares out to one
 * control's rectangle.
 */
#include "common/AnchorRules.h"

bool AnchorRuleApplies(const ANCHOR_RULE& rule)
{
    return rule.nPercent >= 0 && rule.nPercent <= 100;
}

QRect ApplyAnchorRule(const QRect& rc, int nKind, int nPercent, int dx, int dy)
{
    if (nPercent < 0 || nPercent > 100)
        return rc;
    // Multiplying before dividing keeps the share: 50 percent of 7 is 350 / 100 = 3, and of -7 it
    // is -3.
    const int sx = nPercent * dx / 100; // C++ division truncates toward zero
    const int sy = nPercent * dy / 100;
    int left = rc.left(), top = rc.top(), width = rc.width(), height = rc.height();
    switch (nKind) {
    case ANCHOR_MOVE_X:
        left += sx;
        break;
    case ANCHOR_MOVE_Y:
        top += sy;
        break;
    case ANCHOR_MOVE_XY:
        left += sx;
        top += sy;
        break;
    case ANCHOR_SIZE_X:
        width += sx;
        break;
    case ANCHOR_SIZE_Y:
        height += sy;
        break;
    case ANCHOR_SIZE_XY:
        width += sx;
        height += sy;
        break;
    case ANCHOR_SIZE_X_MOVE_Y:
        width += sx;
        top += sy;
        break;
    default:
        return rc;
    }
    return QRect(left, top, width, height);
}

QSize AnchorDelta(unsigned nType, QSize& sizeClient, int cx, int cy)
{
    if (nType == SIZE_MINIMIZED)
        return QSize(0, 0);
    // The difference must be taken before sizeClient is overwritten, or it would be zero each
    // time.
    const QSize delta(cx - sizeClient.width(), cy - sizeClient.height());
    sizeClient = QSize(cx, cy);
    return delta;
}

QRect ApplyMinimumTrackSize(const QRect& proposed, const QSize& sizeMin)
{
    QRect r = proposed;
    // setWidth and setHeight keep the top-left corner and move the far edge.
    if (r.width() <= sizeMin.width())
        r.setWidth(sizeMin.width());
    if (r.height() <= sizeMin.height())
        r.setHeight(sizeMin.height());
    return r;
}
