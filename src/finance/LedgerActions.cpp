/*
 * Runs the ledger's commands for entries, balance corrections and bank names from the first window
 * to the last message. Both journal commands collect the new balances in a local variable and copy
 * it to the caller's pointer only after success, so a false answer leaves the caller's balances
 * untouched and a null pointer is allowed. Bank names take another path: they go through a text
 * file and end in theApp.
 */
#include "finance/LedgerActions.h"

#include "common/RunAndWait.h"
#include "core/MessageBox.h"
#include "core/Rights.h"
#include "core/TextFile.h"
#include "core/VendaronApp.h"
#include "finance/AddIncomeDlg.h"
#include "finance/BankNames.h"

namespace {

// An outcome without a message stays silent; only the Failed status gets the error icon.
void ShowOutcome(const CSaveOutcome& outcome)
{
    if (outcome.message.isEmpty())
        return;
    AfxMessageBox(outcome.message,
                  outcome.status == SaveStatus::Failed ? MB_OK | MB_ICONERROR : MB_OK | MB_ICONINFORMATION);
}

} // namespace

namespace LedgerActions {

bool RunAddIncome(QWidget* parent, CDbConnection& conn, int entryMode, CJournalBalances* balances)
{
    CAddIncomeDlg dlg(parent);
    dlg.m_nMode = entryMode;
    if (dlg.DoModal() != IDOK)
        return false;
    CJournalBalances after;
    const CSaveOutcome outcome = AddIncome::Post(conn, dlg.Form(), &after);
    // A failed post still runs these lookups; only a refused one skips them. The spending account
    // is looked up last, so it wins when the entry has both sides.
    if (outcome.status != SaveStatus::Refused) {
        // a checked entry's accounts become the bank chosen last, as every bank lookup does
        const CAddIncomeForm& form = dlg.Form();
        theApp.GetBankColumn(TextFile::TrimTrailingBlanks(form.m_strPayWay));
        if (form.m_nKind == CAddIncomeForm::Both)
            theApp.GetBankColumn(form.m_strSpendWay);
    }
    if (!outcome) {
        ShowOutcome(outcome);
        return false;
    }
    if (balances)
        *balances = after;
    return true;
}

bool RunManualCorrection(QWidget*, CDbConnection& conn, const CBalanceTexts& typed, const CBalanceTexts& shown,
                         CJournalBalances* balances)
{
    CJournalBalances stored;
    const CSaveOutcome outcome = ManualCorrection::Run(conn, g_nRights, typed, shown, &stored);
    if (!outcome) {
        ShowOutcome(outcome);
        return false;
    }
    if (balances)
        *balances = stored;
    return true;
}

bool RunEditBanks(QWidget*)
{
    if (!IsAdministrator()) {
        AfxMessageBox(NoRightText());
        return false;
    }
    const QString path = BankNames::FilePath(theApp.m_strDataDir, theApp.m_strSetPrefix);
    BankNames::EnsureFile(path);
    RunEditorAndWait(path, 1); // an editor that cannot be started leaves the file as it was
    const BankNames::CReading reading = BankNames::Read(path);
    // Refused lines are only reported; Apply still runs with the reading.
    for (const QString& refusal : reading.refusals)
        AfxMessageBox(refusal);
    BankNames::Apply(reading, theApp.m_strBankName);
    return reading.read;
}

} // namespace LedgerActions
