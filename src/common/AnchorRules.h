#pragma once
// The layout table of the resizable dialogs: each rule moves or stretches one control by
// a share of the change of the dialog's client size. The arithmetic lives here, apart
// from any window.

#include <QRect>
#include <QSize>

struct ANCHOR_RULE {
    int nCtrlID;  // control id
    int nKind;    // ANCHOR_* below
    int nPercent; // share of the size change, 0..100; any other value skips the rule
};

enum : int {
    ANCHOR_MOVE_X = 0,        // left += p × dx / 100
    ANCHOR_MOVE_Y = 1,        // top += p × dy / 100
    ANCHOR_MOVE_XY = 2,       // both
    ANCHOR_SIZE_X = 3,        // width += p × dx / 100
    ANCHOR_SIZE_Y = 4,        // height += p × dy / 100
    ANCHOR_SIZE_XY = 5,       // both
    ANCHOR_SIZE_X_MOVE_Y = 6, // width += p × dx / 100, top += p × dy / 100
};

// The kinds of a window's size change.
enum : unsigned { SIZE_RESTORED = 0, SIZE_MINIMIZED = 1, SIZE_MAXIMIZED = 2 };

// Whether a rule's percent lets it apply (0..100).
bool AnchorRuleApplies(const ANCHOR_RULE& rule);
// The control's rectangle after a size change (dx, dy); integer shares truncated toward
// zero. An unknown kind or a skipped percent returns the rectangle unchanged.
QRect ApplyAnchorRule(const QRect& rc, int nKind, int nPercent, int dx, int dy);
// The change since the last size (0, 0 while minimising) for a new client size (cx, cy);
// remembers (cx, cy) in sizeClient unless minimising, so that a restore after a minimise
// is measured from the size before it.
QSize AnchorDelta(unsigned nType, QSize& sizeClient, int cx, int cy);
// The minimum-size rule of a window being dragged: a proposed width (height) not greater
// than the minimum puts the right (bottom) edge at left (top) + the minimum.
QRect ApplyMinimumTrackSize(const QRect& proposed, const QSize& sizeMin);
