/*
 * Turns an amount of money into the two forms printed on bills. Both start from the text
 * DbValues::CentsText gives, so rounding to cents happens once, before any digit is looked at.
 * FormatThousands groups the integer digits of that text; AmountInCapitals splits it with
 * SplitAmount, has IntegerInCapitals write the integer part and adds 元, 角 and 分 itself.
 */
#include "common/Capitals.h"
#include "db/DbValues.h"

#include <cmath>

namespace {

// "%.2f" split into its integer digits (no sign) and its two decimals.
void SplitAmount(double dAmount, QString& intPart, QString& decimals)
{
    QString text = DbValues::CentsText(dAmount);
    if (!text.contains(QLatin1Char('.')))
        text += QStringLiteral(".00");
    const qsizetype dot = text.indexOf(QLatin1Char('.'));
    intPart = text.left(dot);
    // Padded, then cut, so that two characters are there for the caller to index: "5" becomes
    // "500", then "50".
    decimals = (text.mid(dot + 1) + QStringLiteral("00")).left(2);
}

// The capital numerals of a digit string of at least 1 (no leading zeros), without 元.
QString IntegerInCapitals(const QString& digits)
{
    static const char* const kUnit[4] = {"", "拾", "佰", "仟"};
    QString out;
    bool pendingZero = false; // a run of zeros follows a written digit
    bool groupHasDigit = false;
    const int len = int(digits.size());
    for (int i = 0; i < len; ++i) {
        const int pos = len - 1 - i; // place value: 0 = 元, 4 = 万, 8 = 亿 ...
        const char ch = digits[i].toLatin1();
        // A zero is only remembered and written as one 零 before the next digit: 10050000 gives
        // 壹仟零伍万, and the zeros at the end leave nothing.
        if (ch != '0') {
            if (pendingZero)
                out += QStringLiteral("零");
            out += DigitToCapital(ch) + QString::fromUtf8(kUnit[pos % 4]);
            pendingZero = false;
            groupHasDigit = true;
        } else if (!out.isEmpty()) {
            pendingZero = true;
        }
        if (pos > 0 && pos % 4 == 0) {
            const int group = pos / 4;
            // Odd groups take 万 only when they hold a digit, so 100000000 is 壹亿 and not 壹亿万. Even
            // groups take 亿 even when empty: 1e12 writes 壹万 and needs the 亿 below it.
            if (group % 2 == 1) {
                if (groupHasDigit)
                    out += QStringLiteral("万");
            } else {
                out += QStringLiteral("亿"); // every digit above is already written
            }
            groupHasDigit = false;
        }
    }
    return out;
}

} // namespace

QString DigitToCapital(char chDigit)
{
    static const char* const kCapital[10] = {"零", "壹", "贰", "叁", "肆", "伍", "陆", "柒", "捌", "玖"};
    if (chDigit < '0' || chDigit > '9')
        return {};
    return QString::fromUtf8(kCapital[chDigit - '0']);
}

QString FormatThousands(double dAmount)
{
    if (dAmount == 0 || !std::isfinite(dAmount))
        return {};
    const QString text = DbValues::CentsText(dAmount);
    const qsizetype dot = text.indexOf(QLatin1Char('.'));
    QString intPart = dot < 0 ? text : text.left(dot);
    const QString rest = dot < 0 ? QString() : text.mid(dot);
    QString sign;
    // The sign is set aside because the loop counts characters: "-654321" would otherwise become
    // "-,654,321".
    if (intPart.startsWith(QLatin1Char('-'))) {
        sign = QStringLiteral("-");
        intPart.remove(0, 1);
    }
    QString grouped;
    int count = 0;
    for (qsizetype i = intPart.size() - 1; i >= 0; --i) {
        grouped.prepend(intPart[i]);
        if (++count % 3 == 0 && i > 0)
            grouped.prepend(QLatin1Char(','));
    }
    return sign + grouped + rest;
}

QString AmountInCapitals(double dAmount)
{
    if (dAmount == 0 || !std::isfinite(dAmount))
        return {};
    if (dAmount < 0) {
        // An amount such as -0.001 rounds to nothing, and the test keeps a lone 负 from being
        // returned.
        const QString positive = AmountInCapitals(-dAmount);
        return positive.isEmpty() ? QString() : QStringLiteral("负") + positive;
    }
    QString intPart, decimals;
    SplitAmount(dAmount, intPart, decimals);
    while (intPart.size() > 1 && intPart.startsWith(QLatin1Char('0')))
        intPart.remove(0, 1);
    const bool hasInteger = intPart != QLatin1String("0");
    const char jiao = decimals[0].toLatin1();
    const char fen = decimals[1].toLatin1();

    QString out;
    if (hasInteger)
        out = IntegerInCapitals(intPart) + QStringLiteral("元");
    if (jiao == '0' && fen == '0') {
        if (hasInteger)
            out += QStringLiteral("整");
        return out;
    }
    // 0.05 gives 零伍分, 0.5 gives 伍角; 整 is written only when both decimals are zero.
    if (jiao != '0')
        out += DigitToCapital(jiao) + QStringLiteral("角");
    else
        out += QStringLiteral("零");
    if (fen != '0')
        out += DigitToCapital(fen) + QStringLiteral("分");
    return out;
}
