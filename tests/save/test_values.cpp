// The one reader of numbers and dates (db/ValueText) and the field rules built on it
// (save/Values): what each accepts and refuses, under any locale.
#include "db/DbValues.h"
#include "db/Recordset.h"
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
        if (c.status == S::Ok) {
            EXPECT_DOUBLE_EQ(r.value, c.value) << c.text;
        }
    }
    // long digit strings are read whole (the field rules refuse the magnitude)
    EXPECT_DOUBLE_EQ(ValueText::ReadDecimal(U("99999999999999999999")).value, 1e20);
}

// Beyond the range of a double (309 digits and more) a number is refused, never read as 0;
// so is a paste of thousands of digits. A value too small for a double is 0.
TEST(ValueText, OutOfRangeIsARefusal)
{
    const QString huge = U("1") + QString(309, QLatin1Char('0'));
    const QString nines(400, QLatin1Char('9'));
    const QString paste(10000, QLatin1Char('9'));
    for (const QString& text : {huge, U("-") + huge, nines, paste, U("0.5") + paste, huge + U(".5")}) {
        SCOPED_TRACE(text.left(10).toStdString());
        EXPECT_EQ(ValueText::ReadDecimal(text).status, ValueText::NumberStatus::Bad);
        EXPECT_FALSE(ValueText::Decimal(text));
        EXPECT_FALSE(Values::Number(text, Values::Limit::Money));
        EXPECT_FALSE(Values::Pieces(text + U("+1"), Values::Limit::Quantity));
    }
    const QString largest = U("1") + QString(307, QLatin1Char('0')); // 1e307: a number, refused by the limits
    EXPECT_DOUBLE_EQ(ValueText::ReadDecimal(largest).value, 1e307);
    EXPECT_FALSE(Values::Number(largest, Values::Limit::Money));
    const QString tiny = U("0.") + QString(330, QLatin1Char('0')) + U("1");
    EXPECT_EQ(ValueText::ReadDecimal(tiny).status, ValueText::NumberStatus::Ok);
    EXPECT_EQ(ValueText::ReadDecimal(tiny).value, 0.0);
    // the field routine refuses them as well
    CDbField amount;
    amount.name = U("收");
    amount.type = adDouble;
    EXPECT_TRUE(Values::CheckColumn(amount, huge).Refused());
    EXPECT_TRUE(Values::CheckColumn(amount, paste).Refused());
}

// A single blank is an empty text: an empty value where a field may be empty, a refusal
// where it must hold one (before any unit of work), never a 0 written over a value.
TEST(Values, ABlankIsEmpty)
{
    for (const char* blank : {"", " ", "  ", "\t"}) {
        SCOPED_TRACE(blank);
        EXPECT_TRUE(ValueText::IsBlank(U(blank)));
        EXPECT_EQ(ValueText::ReadDecimal(U(blank)).status, ValueText::NumberStatus::Empty);
        EXPECT_FALSE(Values::Number(U(blank), Values::Limit::Money, true));
        CDbField day;
        day.name = U("日期");
        day.type = adDate;
        EXPECT_FALSE(Values::CheckColumn(day, U(blank)).Refused());
        EXPECT_TRUE(Values::CheckColumn(day, U(blank), 3, true).Refused());
        EXPECT_EQ(Values::CheckColumn(day, U(blank), 3, true).line, 3);
        EXPECT_TRUE(Values::ColumnValue(day, U(blank)).isNull());
        CDbField qty;
        qty.name = U("数量");
        qty.type = adDouble;
        EXPECT_TRUE(Values::ColumnValue(qty, U(blank)).isNull());
    }
    for (const char* text : {" 1", "a", "　"}) // an ideographic blank is a character
        EXPECT_FALSE(ValueText::IsBlank(U(text))) << text;
}

// A refusal quotes the text's first line, at most 40 characters.
TEST(Values, RefusalsQuoteAtMostALine)
{
    const QString paste = QString(10000, QLatin1Char('x'));
    EXPECT_EQ(ValueText::Quoted(U("12a")), U("12a"));
    EXPECT_EQ(ValueText::Quoted(paste), QString(40, QLatin1Char('x')) + QChar(0x2026));
    EXPECT_EQ(ValueText::Quoted(U("第一行\n第二行")), U("第一行") + QChar(0x2026));
    EXPECT_EQ(Values::FieldNumberMessage(U("收"), paste), U("收:") + ValueText::Quoted(paste) + U("数据中有非法字符!"));
    for (const QString& message : {Values::FieldNumberMessage(U("收"), paste), Values::CellNumberMessage(paste),
                                   Values::FieldDateMessage(U("日期"), paste), Values::CellDateMessage(paste),
                                   Values::FieldTextMessage(U("备注"), paste)})
        EXPECT_LT(message.size(), 100) << message.toStdString();
}

// A text holding a NUL character is refused by the check of its field, as the engines refuse
// to bind it (see the recordset's tests): no engine keeps it as it is.
TEST(Values, ATextWithANulIsRefused)
{
    CDbField remark;
    remark.name = U("备注");
    remark.type = adVarWChar;
    const QString nul = U("前") + QChar(0) + U("后");
    const Values::CValueRefusal r = Values::CheckColumn(remark, nul, 2);
    ASSERT_TRUE(r.Refused());
    EXPECT_EQ(r.field, U("备注"));
    EXPECT_TRUE(r.message.startsWith(U("备注:文本中有空字符(NUL)，不能保存："))) << r.message.toStdString();
    EXPECT_FALSE(Values::CheckColumn(remark, U("前后")).Refused());
}

// A workbook stores 0.00001 in the exponent form: the text its cell gives is the plain one.
TEST(ValueText, PlainTextOfWorkbookNumbers)
{
    struct Case {
        double value;
        const char* text;
    } cases[] = {{0.00001, "0.00001"},   {1e-05 * 3, "0.00003"}, {12.5, "12.5"},     {-0.000123, "-0.000123"},
                 {1.5e20, "150000000000000000000"}, {0.1 + 0.2, "0.3"}, {1e-10, "0.0000000001"}};
    for (const Case& c : cases) {
        EXPECT_EQ(ValueText::PlainText(c.value), U(c.text)) << c.text;
        EXPECT_DOUBLE_EQ(*ValueText::Decimal(ValueText::PlainText(c.value)), c.value) << c.text;
    }
}

// A whole-number field takes a fraction the same way on every path that writes it: the save
// checks and values, and the recordset (a text or a number bound to it).
TEST(Values, OneRuleForWholeNumberFields)
{
    CDbField count;
    count.name = U("件数");
    count.type = adInteger;
    struct Case {
        const char* text;
        qlonglong whole;
    } cases[] = {{"2.5", 3}, {"2.4", 2}, {"2.6", 3}, {"-2.5", -3}, {"-2.4", -2}, {"7", 7}, {"0.5", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Values::ColumnValue(count, U(c.text)).toLongLong(), c.whole);
        EXPECT_EQ(CRecordset::ConvertForField(count, U(c.text)).toLongLong(), c.whole);
        EXPECT_EQ(CRecordset::ConvertForField(count, *ValueText::Decimal(U(c.text))).toLongLong(), c.whole);
        EXPECT_EQ(DbValues::WholeNumber(*ValueText::Decimal(U(c.text))), c.whole);
    }
    // the range check takes the number as it is written
    CDbField small;
    small.name = U("小");
    small.type = adSmallInt;
    EXPECT_FALSE(Values::CheckColumn(small, U("32767.4")).Refused());
    EXPECT_TRUE(Values::CheckColumn(small, U("32767.5")).Refused());
    EXPECT_THROW(CRecordset::ConvertForField(small, U("32767.5")), CDbException);
}

// An amount is kept to cents: one too large for that is refused, never stored as infinity.
TEST(Values, AnAmountTooLargeForCentsIsRefused)
{
    CDbField amount;
    amount.name = U("金额");
    amount.type = adDouble;
    amount.money = true;
    EXPECT_DOUBLE_EQ(CRecordset::ConvertForField(amount, 1e306).toDouble(), 1e306);
    for (const QVariant& v : {QVariant(1e308), QVariant(-1e308), QVariant(U("1e308"))})
        EXPECT_THROW(CRecordset::ConvertForField(amount, v), CDbException) << v.toString().toStdString();
    amount.money = false; // a count takes it as it is
    EXPECT_DOUBLE_EQ(CRecordset::ConvertForField(amount, 1e308).toDouble(), 1e308);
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
