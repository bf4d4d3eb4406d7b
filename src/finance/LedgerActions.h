#pragma once
// The finance ledger's buttons that change the journal or the bank names, each run whole
// (its window, its questions, its write and its messages); the ledger refreshes its boxes,
// the pie chart and its view afterwards from what they return.
//
//   增加收支        RunAddIncome(this, conn, 0, &balances)
//   存取款/转帐     RunAddIncome(this, conn, 1, &balances)
//   手动修改        RunManualCorrection(this, conn, typedBoxes, shownBoxes, &balances)
//   修改银行        RunEditBanks(this)

#include "finance/ManualCorrection.h"
#include "save/JournalWriter.h"

class CDbConnection;
class QWidget;

namespace LedgerActions {

// Runs the income and expense entry (entryMode 0) or the transfer entry (1) and posts it.
// True when the journal changed; then
// *balances holds the totals row's balances afterwards (cents; net = the six accounts) for
// the boxes, and AddIncome::NetAssetsCaption(*balances) the pie chart's label. False after
// Cancel, and after a failed write (its message shown, nothing written). The ledger puts
// its entry mode back to 0 in either case.
bool RunAddIncome(QWidget* parent, CDbConnection& conn, int entryMode, CJournalBalances* balances);

// The administrator's correction with the texts of the eight balance boxes; shown holds the
// texts they showed before the operator typed. True when written (*balances: what was
// stored, net the six accounts); false after a refusal (no right, a box that holds no
// number) or a failure, its message shown.
bool RunManualCorrection(QWidget* parent, CDbConnection& conn, const CBalanceTexts& typed, const CBalanceTexts& shown,
                         CJournalBalances* balances);

// 修改银行: the administrator edits the account set's 银行名称.txt in the text editor (made
// with the default names when missing); the screen waits until the editor ends, then the
// names are read back into theApp.m_strBankName (each refused line reported). True when
// the names were read back. The ledger's captions keep the old names until it is opened
// again.
bool RunEditBanks(QWidget* parent);

} // namespace LedgerActions
