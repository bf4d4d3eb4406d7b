// Amounts in capital numerals and in figures with thousands separators.
#include "common/Capitals.h"

#include <gtest/gtest.h>

namespace {

// Runs tables of amounts through AmountInCapitals and FormatThousands and compares the texts
// exactly; single characters go through DigitToCapital. Both amount functions work on the value
// rounded to two decimals and give an empty text for zero.
struct CapitalCase {
    double amount;
    const char* capitals;
};

// A gap of zeros between digits is read as one 零, while closing zeros are not read: 1010000 is 101
// 万 and nothing more, so 壹佰零壹万元整. In 1000.05 the 零 stands for the missing 角.
const CapitalCase kCapitals[] = {
    {100000.00, "壹拾万元整"},
    {1000001.00, "壹佰万零壹元整"},
    {1010000.00, "壹佰零壹万元整"},
    {10000100.00, "壹仟万零壹佰元整"},
    {1000.50, "壹仟元伍角"},
    {1000.05, "壹仟元零伍分"},
    {101.00, "壹佰零壹元整"},
    {0.05, "零伍分"},
    {0.5, "伍角"},
    {10.00, "壹拾元整"},
    {5.00, "伍元整"},
    {-3.20, "负叁元贰角"},
    {10001.00, "壹万零壹元整"},
    {11001000.00, "壹仟壹佰万零壹仟元整"},   // zeros crossing from the 万 group
    {123456789.12, "壹亿贰仟叁佰肆拾伍万陆仟柒佰捌拾玖元壹角贰分"},
    {100000001.00, "壹亿零壹元整"},
    {1000000000000.00, "壹万亿元整"},
    {0.004, ""}, // rounds to 0.00
    {-0.004, ""},
    {0, ""},
};

TEST(Capitals, AmountInCapitalsTable)
{
    for (const CapitalCase& c : kCapitals)
        EXPECT_EQ(AmountInCapitals(c.amount), QString::fromUtf8(c.capitals)) << c.amount;
}

TEST(Capitals, DigitToCapital)
{
    EXPECT_EQ(DigitToCapital('0'), QStringLiteral("零"));
    EXPECT_EQ(DigitToCapital('9'), QStringLiteral("玖"));
    EXPECT_EQ(DigitToCapital('.'), QString());
    EXPECT_EQ(DigitToCapital('a'), QString());
}

TEST(Capitals, FormatThousandsTable)
{
    // Rounding comes before grouping: 999.999 becomes 1000.00 and only then gets its separator.
    const struct {
        double amount;
        const char* text;
    } cases[] = {
        {7654321.891, "7,654,321.89"},
        {-4321.5, "-4,321.50"},
        {-432.5, "-432.50"}, // no "-,"
        {999.999, "1,000.00"},
        {0.5, "0.50"},
        {123456, "123,456.00"},
        {0, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatThousands(c.amount), QString::fromUtf8(c.text)) << c.amount;
}

} // namespace
