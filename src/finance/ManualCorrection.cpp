/*
 * Checks the right, turns the changed box texts into optional amounts and passes them to the
 * journal writer in one unit of work. All boxes are checked before the unit opens, so a refusal
 * leaves the database untouched.
 */
#include "finance/ManualCorrection.h"

#include "core/Rights.h"
#include "db/Connection.h"
#include "save/Values.h"

namespace ManualCorrection {

CSaveOutcome Run(CDbConnection& conn, int rights, const CBalanceTexts& typed, const CBalanceTexts& shown,
                 CJournalBalances* stored)
{
    if (!IsAdministrator(rights))
        return CSaveOutcome::Refusal(NoRightText());
    CTypedBalances b;
    // Each line ties a box's text to its amount through member pointers, and the name also serves
    // as the field in a refusal. A further balance needs a line here besides its members in both
    // structs.
    const std::pair<const char*, std::pair<QString CBalanceTexts::*, std::optional<double> CTypedBalances::*>> boxes[] = {
        {"现金", {&CBalanceTexts::cash, &CTypedBalances::cash}},
        {"活期", {&CBalanceTexts::demand, &CTypedBalances::demand}},
        {"定期", {&CBalanceTexts::fixed, &CTypedBalances::fixed}},
        {"信用卡", {&CBalanceTexts::card, &CTypedBalances::card}},
        {"银行1", {&CBalanceTexts::bank1, &CTypedBalances::bank1}},
        {"银行2", {&CBalanceTexts::bank2, &CTypedBalances::bank2}},
        {"债权", {&CBalanceTexts::claims, &CTypedBalances::claims}},
        {"债务", {&CBalanceTexts::debts, &CTypedBalances::debts}},
    };
    for (const auto& [column, box] : boxes) {
        const QString& text = typed.*box.first;
        if (text == shown.*box.first)
            continue; // not typed: the stored balance stays
        const QString field = QString::fromUtf8(column);
        const std::optional<double> v = Values::Number(text, Values::Limit::Money, true);
        if (!v)
            return CSaveOutcome::Refusal(Values::FieldNumberMessage(field, text), -1, field);
        b.*box.second = *v;
    }
    try {
        CUnitOfWork work(conn);
        const CJournalBalances written = CJournalWriter(conn).SetBalancesByHand(b);
        work.Commit();
        // Filled in after the commit, so a database failure leaves the caller's structure as it
        // was.
        if (stored)
            *stored = written;
    } catch (const CDbException& e) {
        return CSaveOutcome::Failure(e.Description());
    }
    return CSaveOutcome::Done();
}

} // namespace ManualCorrection
