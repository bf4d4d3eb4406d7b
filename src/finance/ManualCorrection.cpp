#include "finance/ManualCorrection.h"

#include "core/Rights.h"
#include "db/Connection.h"
#include "save/Values.h"

namespace ManualCorrection {

CSaveOutcome Run(CDbConnection& conn, int rights, const CBalanceTexts& typed, double oldCash, CJournalBalances* stored)
{
    if (!IsAdministrator(rights))
        return CSaveOutcome::Refusal(NoRightText());
    CJournalBalances b;
    const std::pair<const char*, std::pair<const QString*, double*>> boxes[] = {
        {"现金", {&typed.cash, &b.cash}},     {"活期", {&typed.demand, &b.demand}}, {"定期", {&typed.fixed, &b.fixed}},
        {"信用卡", {&typed.card, &b.card}},   {"银行1", {&typed.bank1, &b.bank1}},  {"银行2", {&typed.bank2, &b.bank2}},
        {"债权", {&typed.claims, &b.claims}}, {"债务", {&typed.debts, &b.debts}},
    };
    for (const auto& [column, box] : boxes) {
        const QString field = QString::fromUtf8(column);
        const std::optional<double> v = Values::Number(*box.first, Values::Limit::Money, true);
        if (!v)
            return CSaveOutcome::Refusal(Values::FieldNumberMessage(field, *box.first), -1, field);
        *box.second = *v;
    }
    try {
        CUnitOfWork work(conn);
        const CJournalBalances written = CJournalWriter(conn).SetBalancesByHand(b, oldCash);
        work.Commit();
        if (stored)
            *stored = written;
    } catch (const CDbException& e) {
        return CSaveOutcome::Failure(e.Description());
    }
    return CSaveOutcome::Done();
}

} // namespace ManualCorrection
