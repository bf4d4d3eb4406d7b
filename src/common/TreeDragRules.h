#pragma once
// Rules of the tree control's branch dragging, free of any window: what a drop does,
// when a press may start a drag, and how fast the tree scrolls near its edges.

class QTreeWidgetItem;

namespace TreeDrag {

constexpr int DRAG_DELAY_MS = 200;     // a drag starts no sooner after the button press
constexpr int HOVER_EXPAND_MS = 300;   // resting this long on an item while dragging opens it
constexpr int AUTOSCROLL_MS = 40;      // tick of the scrolling while dragging
constexpr int TOP_LEVEL_MARGIN = 20;   // within this many pixels of the left edge: drop at top level
constexpr int SCROLL_BAND = 10;        // scrolling starts this close to the top or bottom edge
constexpr int HOT_SPOT = 8;            // the drag image hangs this far up-left of the cursor

enum class DropOutcome {
    NoChange,       // dropped on the dragged item itself (or nothing dragged)
    Move,           // the branch goes under the target (or to the top level)
    RefusedInside,  // the target lies inside the dragged branch: refused, nothing changes
    RefusedTopLevel,// a drop beside the items of a tree with one root: refused, nothing
                    // changes (such a tree is saved from its root, so a second top-level
                    // branch would drop out of its file)
};

// True when item lies inside the branch of ancestor (ancestor itself not counted).
bool IsInsideBranch(const QTreeWidgetItem* ancestor, const QTreeWidgetItem* item);

// dragged: top item of the dragged branch; target: the drop target, nullptr for the top
// level. singleRoot: the tree holds one top-level item (a category tree).
DropOutcome DecideDrop(const QTreeWidgetItem* dragged, const QTreeWidgetItem* target, bool singleRoot);

// A press followed by a movement starts a drag only this long after the press, so that
// a click with a slight movement never moves a branch.
inline bool DragMayStart(long long msSincePress) { return msSincePress >= DRAG_DELAY_MS; }

// Autoscroll for a cursor at height y of a control whose client area runs from top to
// bottom (same coordinates). direction: -1 up, +1 down, 0 none. The tree scrolls one line
// on the ticks that are a multiple of step: every 6th tick at the edge, faster the
// farther the cursor is beyond the band, every tick 100 pixels beyond it.
struct ScrollStep {
    int direction = 0;
    int step = 0;
};
ScrollStep AutoScrollStep(int y, int top, int bottom);
inline bool ScrollsOnTick(const ScrollStep& s, int tick) { return s.direction != 0 && s.step > 0 && tick % s.step == 0; }

} // namespace TreeDrag
