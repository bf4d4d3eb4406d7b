#pragma once
// Amounts of money as printed on bills: in Chinese capital numerals (壹仟元零伍分) and in
// figures with thousands separators (7,654,321.89).

#include <QString>

// '0'..'9' → 零 壹 贰 叁 肆 伍 陆 柒 捌 玖; any other character → "".
QString DigitToCapital(char chDigit);

// The amount with two decimals and a "," between groups of three integer digits
// ("-4,321.50"); 0 gives "".
QString FormatThousands(double dAmount);

// The amount in capital numerals: 100000 → 壹拾万元整, 1000.05 → 壹仟元零伍分,
// -3.2 → 负叁元贰角; 0 (and anything that rounds to 0.00) gives "".
// Digits above 亿 continue the pattern: 1e12 → 壹万亿元整.
QString AmountInCapitals(double dAmount);
