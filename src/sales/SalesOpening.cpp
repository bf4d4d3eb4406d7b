/*
 * Decides whether an operator may open a sales entry and marks the warehouse slots it may use. The
 * right for the kind is tested first, then the right for each slot fills *allowed; an
 * administrator passes both. Outside the trading edition, production and parts orders keep just
 * the slots whose warehouse name suits them, and are refused when none is left.
 */
#include "sales/SalesOpening.h"

#include "core/Rights.h"
#include "core/Utf8.h"

namespace SalesOpening {

CSaveOutcome CheckRights(const QString& mode, int rights, bool tradingEdition, const QStringList& warehouseNames,
                         std::array<bool, 8>* allowed)
{
    const bool salesBill = mode == T("销售单");
    const bool partsOrder = mode == T("配件单");
    const bool productionOrder = mode == T("生产单");
    const bool admin = IsAdministrator(rights);
    if (!admin && !(rights & (salesBill ? RIGHT_SALES : RIGHT_PRODUCTION)))
        return CSaveOutcome::Refusal(NoRightText());
    bool any = false;
    for (int i = 0; i < 8; ++i) {
        (*allowed)[size_t(i)] = admin || (rights & WarehouseBit(i)) != 0;
        any = any || (*allowed)[size_t(i)];
    }
    if (!admin && !any && !tradingEdition)
        return CSaveOutcome::Refusal(NoRightText());
    if (!tradingEdition && (productionOrder || partsOrder)) {
        bool left = false;
        for (int i = 0; i < 8; ++i) {
            bool keep = false;
            if (i < warehouseNames.size() && (*allowed)[size_t(i)]) {
                const QString& name = warehouseNames[i];
                // 成品 is also found inside 半成品, so 半成品库 serves a parts order but not a production
                // order, while 成品库 serves both.
                keep = partsOrder ? name.contains(T("成品")) : name.contains(T("成品")) && !name.contains(T("半成品"));
            }
            (*allowed)[size_t(i)] = keep;
            left = left || keep;
        }
        if (!left)
            return CSaveOutcome::Refusal(partsOrder ? T("没有半成品仓库") : T("没有成品仓库"));
    }
    return CSaveOutcome::Done();
}

} // namespace SalesOpening
