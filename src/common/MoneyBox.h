#pragma once
// Amounts shown in read-only number boxes: two decimals, in a box wide enough for the
// largest amount an account set holds, so no digit is cut off.

#include <QString>

class QLineEdit;

// "%.2f" of an amount ("-0.00" shows as "0.00").
QString MoneyBoxText(double amount);
// Makes the box at least as wide as "-99999999999.99" in its own font (it may grow with
// its layout), and right-aligned.
void FitMoneyBox(QLineEdit* box);
