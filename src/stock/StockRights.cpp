/*
 * Decides from the user's rights whether a stock screen may open or a movement may be deleted; the
 * first check that fails gives the outcome.
 */
#include "stock/StockRights.h"

#include "core/Rights.h"
#include "core/Utf8.h"

namespace StockRights {

CSaveOutcome CheckOpen(int right, int rights, bool tradingEdition)
{
    if (!HasRight(right, rights))
        return CSaveOutcome::Refusal(NoRightText());
    // Having no warehouse right is let pass for an administrator or the trading edition.
    if (!IsAdministrator(rights) && !HasAnyWarehouseRight(rights) && !tradingEdition)
        return CSaveOutcome::Refusal(NoRightText());
    return CSaveOutcome::Done();
}

CSaveOutcome CheckMovementDelete(int rights, bool rowChosen, CSaveQuestions& ask)
{
    if (!IsAdministrator(rights))
        return CSaveOutcome::Refusal(NoRightText());
    if (!rowChosen)
        return CSaveOutcome::Refusal(T("请选择要删除的行！"));
    if (!ask.Confirm(T("删除数据后会导致统计不正确，确实要删除吗？")))
        return CSaveOutcome::Stop();
    return CSaveOutcome::Done();
}

} // namespace StockRights
