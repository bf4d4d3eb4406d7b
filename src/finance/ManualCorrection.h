#pragma once
// The administrator's correction of the balances (手动修改 on the finance ledger): the
// balances typed into the ledger's boxes become the totals row's, the net assets are the
// sum of the six accounts (cash and the five banks; claims and debts do not count), and a
// change of cash by 1 or more is recorded as a 手动修改 journal row. Both are written by
// the journal writer in one unit of work, which compares with the balances stored then
// (under the lock of the totals row), not with those the screen showed.

#include "save/JournalWriter.h"
#include "save/SaveOutcome.h"

#include <QString>

class CDbConnection;

// The texts of the eight balance boxes.
struct CBalanceTexts {
    QString cash, demand, fixed, card, bank1, bank2, claims, debts;
};

namespace ManualCorrection {

// Refused with "无此操作权限!" unless rights is the administrator's; refused with the
// box's message ("现金:12a数据中有非法字符!") when a typed box does not hold a number (an
// empty or blank box too); then the correction. shown holds the texts the boxes showed
// before the operator typed: a box still showing its text keeps the balance stored when
// the correction runs (another workstation may have posted since). Saved with *stored the
// balances written; Failed with the database's message.
CSaveOutcome Run(CDbConnection& conn, int rights, const CBalanceTexts& typed, const CBalanceTexts& shown,
                 CJournalBalances* stored = nullptr);

} // namespace ManualCorrection
