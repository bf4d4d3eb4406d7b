/*
 * Pure decisions over tree items and coordinates, with no state kept: whether a dropped branch may
 * move, and how often the tree scrolls near an edge.
 */
#include "common/TreeDragRules.h"

#include <QTreeWidgetItem>

namespace TreeDrag {

bool IsInsideBranch(const QTreeWidgetItem* ancestor, const QTreeWidgetItem* item)
{
    if (!ancestor || !item)
        return false;
    for (const QTreeWidgetItem* p = item->parent(); p; p = p->parent())
        if (p == ancestor)
            return true;
    return false;
}

DropOutcome DecideDrop(const QTreeWidgetItem* dragged, const QTreeWidgetItem* target, bool singleRoot)
{
    if (!dragged || dragged == target)
        return DropOutcome::NoChange;
    // The item itself was handled above, since IsInsideBranch does not count it.
    if (IsInsideBranch(dragged, target))
        return DropOutcome::RefusedInside;
    if (!target && singleRoot)
        return DropOutcome::RefusedTopLevel;
    return DropOutcome::Move;
}

ScrollStep AutoScrollStep(int y, int top, int bottom)
{
    ScrollStep s;
    int d = 0;
    if (y < top + SCROLL_BAND) {
        s.direction = -1;
        d = (top + SCROLL_BAND - y) / 20;
    } else if (y > bottom - SCROLL_BAND) {
        s.direction = 1;
        d = (y - (bottom - SCROLL_BAND)) / 20;
    } else {
        return s;
    }
    // With top 0, y = 5 gives d = 0 and step 6; y = -50 gives d = 3 and step 3. From d = 5 on the
    // step stays 1.
    s.step = d < 6 ? 6 - d : 1;
    return s;
}

} // namespace TreeDrag
