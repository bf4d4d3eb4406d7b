// The one reader of numbers and dates (db/ValueText) and the field rules built on it
// (save/Values): what each accepts and refuses, under any locale.
#include "db/ValueText.h"
#include "save/Values.h"
#include "support/Utf8Text.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <optional>

TEST(ValueText, DecimalReadsTheTypedFormOnly)
{
    struct Case {
        const char* text;
        ValueText::NumberStatus status;
        double value;
    };
    using S = ValueText::NumberStatus;
    const Case cases[] = {
        {"12.5", S::Ok, 12.5},      {" 32.00 ", S::Ok, 32},   {"-3", S::Ok, -3},       {"0.01", S::Ok, 0.01},
        {".5", S::Ok, 0.5},         {"5.", S::Ok, 5},         {"\t7\t", S::Ok, 7},     {"-0", S::Ok, 0},
        {"", S::Empty, 0},          {"   ", S::Empty, 0},     {"NaN", S::Bad, 0},      {"nan", S::Bad, 0},
        {"inf", S::Bad, 0},         {"-inf", S::Bad, 0},      {"Infinity", S::Bad, 0}, {"1e309", S::Bad, 0},
        {"1e300", S::Bad, 0},       {"1E5", S::Bad, 0},       {"1.2.3", S::Bad, 0},    {"+5", S::Bad, 0},
        {"1-2", S::Bad, 0},         {"abc", S::Bad, 0},       {".", S::Bad, 0},        {"-.", S::Bad, 0},
        {"-", S::Bad, 0},           {"--1", S::Bad, 0},       {"1 2", S::Bad, 0},      {"6,5", S::Bad, 0},
        {"0x1A", S::Bad, 0},        {"１２", S::Bad, 0},      {"12a", S::Bad, 0},      {"\n5", S::Bad, 0},
    };
    for (const Case& c : cases) {
        const ValueText::NumberReading r = ValueText::ReadDecimal(U(c.text));
        EXPECT_EQ(r.status, c.status) << c.text;
        if (c.status == S::Ok)
            EXPECT_DOUBLE_EQ(r.value, c.value) << c.text;
    }
    // long digit strings are read whole (the field rules refuse the magnitude)
    EXPECT_DOUBLE_EQ(ValueText::ReadDecimal(U("99999999999999999999")).value, 1e20);
}

TEST(ValueText, StoredFormsOfTheEngines)
{
    EXPECT_DOUBLE_EQ(*ValueText::ReadStored("12.35", 5), 12.35);
    EXPECT_DOUBLE_EQ(*ValueText::ReadStored("1e+20", 5), 1e20);
    EXPECT_DOUBLE_EQ(*ValueText::ReadStored("1.5e-05", 7), 1.5e-5);
    EXPECT_DOUBLE_EQ(*ValueText::ReadStored(U(" -3 ")), -3);
    EXPECT_TRUE(std::isnan(*ValueText::ReadStored("NaN", 3)));
    EXPECT_TRUE(std::isinf(*ValueText::ReadStored("-Infinity", 9)));
    EXPECT_TRUE(std::isinf(*ValueText::ReadStored("1e999", 5)));
    EXPECT_FALSE(ValueText::ReadStored(U("12,35")));
    EXPECT_FALSE(ValueText::ReadStored(U("12abc")));
    EXPECT_FALSE(ValueText::ReadStored(U("")));
    EXPECT_EQ(*ValueText::ReadStoredInteger("-42", 3), -42);
    EXPECT_FALSE(ValueText::ReadStoredInteger("4.2", 3));
}

TEST(ValueText, LeadingNumberForDisplayRules)
{
    struct Case {
        const char* text;
        double value;
    } cases[] = {{"12.5kg", 12.5}, {"  -3x", -3}, {"+5", 5},     {"abc", 0},      {"", 0},
                 {".", 0},         {"1.2.3", 1.2}, {"1e5", 1},   {"NaN", 0},      {"6,5", 6}};
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(ValueText::Leading(U(c.text)), c.value) << c.text;
    EXPECT_EQ(ValueText::LeadingInteger(U(" 42;x")), 42);
    EXPECT_EQ(ValueText::LeadingInteger(U("-7.9")), -7);
    EXPECT_EQ(ValueText::LeadingInteger(U("x1")), 0);
    EXPECT_EQ(ValueText::LeadingInteger(U("99999999999999999999")), 0);
}

TEST(ValueText, DatesAreCalendarDates)
{
    for (const char* good : {"2025-02-28", "2024-02-29", "2025/3/1", "2025-3-1 10:20", "2025-03-01 23:59:59"})
        EXPECT_TRUE(ValueText::ReadDate(U(good))) << good;
    for (const char* bad : {"2025-02-30", "2025-13-01", "abc", "", "2023-02-29", "2025-00-10", "2025-1-1x",
                            "2025-03-01 25:00"})
        EXPECT_FALSE(ValueText::ReadDate(U(bad))) << bad;
    EXPECT_EQ(ValueText::ReadDate(U("2025/3/1"))->date(), QDate(2025, 3, 1));
}

TEST(Values, FieldLimitsAndRequiredFields)
{
    using L = Values::Limit;
    EXPECT_EQ(Values::Number(U(""), L::Quantity), 0.0);
    EXPECT_FALSE(Values::Number(U(""), L::Quantity, true));
    EXPECT_FALSE(Values::Number(U("  "), L::Money, true));
    EXPECT_EQ(Values::Number(U("999999999.99"), L::Quantity), 999999999.99);
    EXPECT_FALSE(Values::Number(U("1000000000"), L::Quantity));
    EXPECT_FALSE(Values::Number(U("-1000000000"), L::Quantity));
    EXPECT_EQ(Values::Number(U("999999999999"), L::Money), 999999999999.0);
    EXPECT_FALSE(Values::Number(U("1000000000000"), L::Money));
    EXPECT_FALSE(Values::Number(U("99999999999999999999"), L::Money));
    EXPECT_EQ(Values::LimitOf(U("数量")), L::Quantity);
    EXPECT_EQ(Values::LimitOf(U("库存数")), L::Quantity);
    EXPECT_EQ(Values::LimitOf(U("单价")), L::Money);
    EXPECT_EQ(Values::LimitOf(U("金额")), L::Money);
}

TEST(Values, PieceLists)
{
    using L = Values::Limit;
    EXPECT_DOUBLE_EQ(*Values::Pieces(U("1.5+2"), L::Quantity), 3.5);
    EXPECT_DOUBLE_EQ(*Values::Pieces(U("1+2+3+"), L::Quantity), 6);
    EXPECT_DOUBLE_EQ(*Values::Pieces(U(" 4 "), L::Quantity), 4);
    EXPECT_EQ(Values::Pieces(U(""), L::Quantity), 0.0);
    EXPECT_FALSE(Values::Pieces(U(""), L::Quantity, true));
    QString bad;
    EXPECT_FALSE(Values::Pieces(U("3++4"), L::Quantity, false, &bad));
    EXPECT_EQ(bad, U("+4"));
    EXPECT_FALSE(Values::Pieces(U("1e5+1"), L::Quantity, false, &bad));
    EXPECT_EQ(bad, U("1e5"));
    EXPECT_FALSE(Values::Pieces(U("600000000+600000000"), L::Quantity, false, &bad));
}

TEST(Values, ColumnChecksCarryTheFieldsMessage)
{
    CDbField qty;
    qty.name = U("数量");
    qty.type = adDouble;
    const Values::CValueRefusal r = Values::CheckColumn(qty, U("1.2.3"), 1);
    ASSERT_TRUE(r.Refused());
    EXPECT_EQ(r.message, U("数量:1.2.3数据中有非法字符!"));
    EXPECT_EQ(r.line, 1);
    EXPECT_EQ(r.field, U("数量"));
    EXPECT_EQ(r.Text(), U("第2行：数量:1.2.3数据中有非法字符!"));
    EXPECT_EQ(Values::CheckColumn(qty, U("x"), 0, false, Values::MessageStyle::Cell).message,
              U("x数字中有非法字符！"));
    EXPECT_TRUE(Values::CheckColumn(qty, U(""), 0, true).Refused());
    EXPECT_FALSE(Values::CheckColumn(qty, U(""), 0).Refused());
    EXPECT_FALSE(Values::CheckColumn(qty, U(" 32.00 "), 0).Refused());
    CDbField small;
    small.name = U("小");
    small.type = adSmallInt;
    EXPECT_TRUE(Values::CheckColumn(small, U("40000")).Refused());
    CDbField day;
    day.name = U("日期");
    day.type = adDate;
    EXPECT_EQ(Values::CheckColumn(day, U("2025-02-30")).message,
              U("日期:2025-02-30日期中有非法字符,正确的格式是2000-01-01 00:00:00!"));
    EXPECT_EQ(Values::CheckColumn(day, U("2025.13.01"), -1, false, Values::MessageStyle::Cell).message,
              U("2025.13.01日期格式不对！"));
    EXPECT_FALSE(Values::CheckColumn(day, U("2025.3.1")).Refused());
    EXPECT_EQ(Values::ColumnValue(day, U("2025.3.1")).toString(), U("2025-3-1"));
    EXPECT_EQ(Values::ColumnValue(qty, U(" 32.00 ")).toDouble(), 32.0);
}

// The C library's readers follow LC_NUMERIC; these do not.
TEST(ValueText, SameUnderADecimalCommaLocale)
{
    const std::string before = std::setlocale(LC_NUMERIC, nullptr);
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8"))
        GTEST_SKIP() << "the de_DE.UTF-8 locale is not installed (scripts/install-deps.sh makes it)";
    EXPECT_DOUBLE_EQ(*ValueText::Decimal(U("6.5")), 6.5);
    EXPECT_DOUBLE_EQ(*ValueText::ReadStored("12.35", 5), 12.35);
    EXPECT_DOUBLE_EQ(ValueText::Leading(U("1.5kg")), 1.5);
    EXPECT_DOUBLE_EQ(*Values::Pieces(U("1.5+2"), Values::Limit::Quantity), 3.5);
    EXPECT_FALSE(ValueText::Decimal(U("6,5")));
    std::setlocale(LC_NUMERIC, before.c_str());
}

// Numbers are read and printed through the one reader and Qt's locale-free formatting only:
// the C library's readers and printf follow LC_NUMERIC, which Qt sets from the environment.
TEST(ValueText, NoOtherNumberReaderInTheSources)
{
    const QString src = qEnvironmentVariable("VENDARON_SOURCE_DIR") + QStringLiteral("/src");
    ASSERT_TRUE(QDir(src).exists()) << src.toStdString();
    static const QRegularExpression forbidden(QStringLiteral(
        "\\b(atof|atoi|atol|atoll|strtod|strtof|strtold|strtol|strtoll|strtoul|strtoull|stod|stof|stold|stoi|stol|"
        "stoll|sscanf|sprintf|snprintf|vsnprintf|printf|fprintf|to_string)\\s*\\(|QLocale[^;\\n]*\\.to(Double|Float|Int)"));
    QStringList found;
    QDirIterator it(src, {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        int n = 0;
        for (const QByteArray& raw : f.readAll().split('\n')) {
            ++n;
            QString line = QString::fromUtf8(raw);
            const qsizetype comment = line.indexOf(QLatin1String("//"));
            if (comment >= 0)
                line = line.left(comment);
            line.remove(QRegularExpression(QStringLiteral("\"([^\"\\\\]|\\\\.)*\""))); // texts
            line.remove(QRegularExpression(QStringLiteral("\\bQString::asprintf\\s*\\(")));
            if (forbidden.match(line).hasMatch())
                found << QDir(src).relativeFilePath(path) + QLatin1Char(':') + QString::number(n) + QLatin1String(": ")
                             + QString::fromUtf8(raw).trimmed();
        }
    }
    EXPECT_TRUE(found.isEmpty()) << found.join(QLatin1Char('\n')).toStdString();
}
