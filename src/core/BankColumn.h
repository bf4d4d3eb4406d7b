#pragma once
// The journal column of an account's display name: the account set names its five bank
// accounts (银行名称.txt), and the journal keeps them in the columns 活期, 定期, 信用卡, 银行1
// and 银行2, by position.

#include <QString>

// 活期, 定期, 信用卡, 银行1 or 银行2 by the position of name among names; 债权 and 债务
// stay themselves; any other name is 现金. *position (when given) gets the bank's position
// 0..4, or -1 when name is none of the five.
QString BankColumnOf(const QString& name, const QString (&names)[5], int* position = nullptr);
