// The classic query functions, run on a real database: each input expression with the value
// it must give, and each refused form with its message.
#include "db/Connection.h"
#include "db/JetFunctions.h"
#include "db/Recordset.h"
#include "support/TempHome.h"
#include "support/TestEngine.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace {

// One row of a test table: an expression put into a SELECT on t and the value it must give. The
// type held in expected also chooses how Check compares.
struct Case {
    const char* expr;
    QVariant expected; // a null QVariant: the result must be null
    // The server's operators take one result type for each pair of operand types: there a
    // text plus a number is a text ("6"), and the one-argument Nz is a text; its case runs on
    // the file engine only.
    bool fileEngineOnly = false;
};

// Makes an expected text. S("") holds an empty text, which is not a null QVariant, so Check
// compares it as a text and a null result fails.
QVariant S(const char* text)
{
    return QString::fromUtf8(text);
}

// Makes an expected number. It is always a double, and Check turns integer and truth results into
// doubles before comparing, so N(1) serves for 1, 1.0 and true.
QVariant N(double v)
{
    return v;
}

// A QVariant without a value, which sends Check to its null branch.
const QVariant Null;

class JetFunctionsTest : public ::testing::Test {
protected:
    // Table t has exactly one row, so each "SELECT expr FROM t" gives one value. Its 备注 is null
    // for the null cases, and 数量 is 2.0 so that a whole number kept as a double can be seen to
    // print as "2". The other two tables serve the subquery and join tests.
    void SetUp() override
    {
        conn.Create(home.File(QStringLiteral("jet.db")));
        conn.ExecuteScript(QStringLiteral(
            "CREATE TABLE t (编码 INTEGER PRIMARY KEY, 名称 VARCHAR(50), 数量 DOUBLE, 单价 DOUBLE, 日期 DATETIME, "
            "备注 VARCHAR(50));"
            "INSERT INTO t VALUES (1, '沙发', 2.0, 12.5, '2011-03-05 00:00:00', NULL);"
            "CREATE TABLE 客户 (编号 INTEGER PRIMARY KEY, 名称 VARCHAR(50));"
            "INSERT INTO 客户 VALUES (1, '张三'), (2, '李四'), (3, '王五');"
            "CREATE TABLE 单据 (编号 INTEGER PRIMARY KEY, 客户 VARCHAR(50), 数量 DOUBLE);"
            "INSERT INTO 单据 VALUES (1, '张三', 5), (2, '张三', 1), (3, '李四', 3), (4, '张三', 1);"));
    }

    // Runs "SELECT <expr> FROM t" and compares with the expected value: texts exactly, numbers by value.
    void Check(const Case* cases, size_t count)
    {
        for (size_t i = 0; i < count; ++i) {
            const Case& c = cases[i];
            // Skipped on the server only; the rest of the table still runs there.
            if (c.fileEngineOnly && TestEngine::IsPg())
                continue;
            const QString sql = QStringLiteral("SELECT %1 FROM t").arg(QString::fromUtf8(c.expr));
            QVariant v;
            try {
                v = conn.QueryValue(sql);
            } catch (const CDbException& e) {
                // A refused expression is recorded as a failure and the loop goes on, so one bad
                // case does not hide the results of those after it.
                ADD_FAILURE() << c.expr << ": " << e.Description().toStdString();
                continue;
            }
            if (c.expected.isNull()) {
                EXPECT_TRUE(v.isNull()) << c.expr << " gave " << v.toString().toStdString();
            } else if (c.expected.typeId() == QMetaType::QString) {
                // The type is checked as well as the text, because toString would also turn a
                // number 25 into "25" and hide a result of the wrong type.
                EXPECT_EQ(v.typeId(), QMetaType::QString) << c.expr;
                EXPECT_EQ(v.toString().toStdString(), c.expected.toString().toStdString()) << c.expr;
            } else {
                // a comparison gives the server's truth value, the file engine's 1 or 0
                if (v.typeId() == QMetaType::Bool)
                    v = v.toBool() ? 1.0 : 0.0;
                EXPECT_TRUE(v.typeId() == QMetaType::Double || v.typeId() == QMetaType::LongLong)
                    << c.expr << " gave " << v.toString().toStdString();
                EXPECT_DOUBLE_EQ(v.toDouble(), c.expected.toDouble()) << c.expr;
            }
        }
    }

    // Declared before conn, so the connection is destroyed first, while the home that its database
    // path came from still exists.
    CTempHome home;
    CDbConnection conn;
};

} // namespace

TEST_F(JetFunctionsTest, ConcatenationOperator)
{
    // The & operator takes a null as an empty text, but two nulls give null. It binds weaker than
    // + and *: 'a' & 1 + 2 joins "a" with 3, and 2.0 * 12.5 & '' gives "25". It binds tighter than
    // =, so IIf can test a joined text. An & inside quotes is plain text, and a date at midnight
    // is written without its time.
    const Case cases[] = {
        {"名称 & '柜'", S("沙发柜")},
        {"名称 & '-' & 数量", S("沙发-2")},
        {"单价 & '元'", S("12.5元")},
        {"'a' & 1 + 2", S("a3")},
        {"数量 * 单价 & ''", S("25")},
        {"名称 & \"件\"", S("沙发件")},
        {"备注 & 'x'", S("x")},
        {"'x' & Null", S("x")},
        {"备注 & 备注", Null},
        {"日期 & ''", S("2011-03-05")},
        {"'a&b' & 'c'", S("a&bc")},
        {"(名称 & 'x') = '沙发x'", N(1)},
        {"IIf(名称 & '' = '沙发', 'y', 'n')", S("y")},
        {"Left(名称 & 'xyz', 3)", S("沙发x")},
        {"名称 & ' ' & Format(日期, 'yyyy年m月d日')", S("沙发 2011年3月5日")},
    };
    Check(cases, std::size(cases));
}

TEST_F(JetFunctionsTest, NzAndIIfAndIsNull)
{
    // A null condition in IIf takes the last argument, as a false one does. IsNull gives -1 for
    // true, which must also equal the constant True, while the comparison itself counts as 1. Nz
    // without a second argument gives an empty text, yet on the file engine it still adds up as 0.
    const Case cases[] = {
        {"Nz(备注, '无')", S("无")},
        {"Nz(名称, '无')", S("沙发")},
        {"Nz(备注)", S("")},
        {"Nz(备注) + 1", N(1), true},
        {"Nz(数量, 0)", N(2)},
        {"Nz(Null, 5)", N(5)},
        {"IIf(数量 > 1, '多', '少')", S("多")},
        {"IIf(备注 Is Null, 'a', 'b')", S("a")},
        {"IIf(False, 1, 2)", N(2)},
        {"IIf(备注, 1, 2)", N(2)},
        {"IIf(数量 > 5, 'x', IIf(数量 > 1, 'y', 'z'))", S("y")},
        {"IsNull(备注)", N(-1)},
        {"IsNull(名称)", N(0)},
        {"IsNull(备注) = True", N(1)},
        {"IIf(IsNull(备注), 'y', 'n')", S("y")},
    };
    Check(cases, std::size(cases));
}

TEST_F(JetFunctionsTest, TextFunctions)
{
    // Positions count characters from 1, not bytes, so '家具' has length 2. Asking for more than the
    // text holds gives what is there, and Mid past the end gives an empty text. Numbers are first
    // written as text: 2.0 becomes "2", of length 1. InStr with a start still counts from the
    // beginning of the text, so the 'b' found from position 4 of 'abcabc' is at 5.
    const Case cases[] = {
        {"Left('家具城', 2)", S("家具")},
        {"Left(名称, 10)", S("沙发")},
        {"Left(备注, 2)", Null},
        {"Left(12345, 2)", S("12")},
        {"Left(数量, 3)", S("2")},
        {"Right('家具城', 2)", S("具城")},
        {"Right('abc', 0)", S("")},
        {"Right('abc', 5)", S("abc")},
        {"Mid('家具城市', 2, 2)", S("具城")},
        {"Mid('家具城市', 3)", S("城市")},
        {"Mid('abc', 5)", S("")},
        {"Len('家具')", N(2)},
        {"Len(数量)", N(1)},
        {"Len(备注)", Null},
        {"Len('')", N(0)},
        {"Trim('  a b  ')", S("a b")},
        {"LTrim('  a ')", S("a ")},
        {"RTrim('  a ')", S("  a")},
        {"UCase('abc')", S("ABC")},
        {"InStr('家具城市', '城')", N(3)},
        {"InStr(4, 'abcabc', 'b')", N(5)},
    };
    Check(cases, std::size(cases));
}

TEST_F(JetFunctionsTest, NumberConversions)
{
    // Val drops blanks and reads as far as the text is a number: ' 1 2 3' gives 123, '-3.5e2x'
    // gives -350, and &H1F gives 16 + 15 = 31. CInt, CLng and Round take halves to the even
    // neighbour, so 2.5 gives 2 and 3.5 gives 4. Int goes down and Fix goes toward zero.
    // Round(2.675, 2) must give 2.68 although the stored double lies slightly below 2.675.
    const Case cases[] = {
        {"Val('12.5kg')", N(12.5)},
        {"Val(' 1 2 3')", N(123)},
        {"Val('abc')", N(0)},
        {"Val('')", N(0)},
        {"Val('-3.5e2x')", N(-350)},
        {"Val('&H1F')", N(31)},
        {"Val(数量)", N(2)},
        {"Val(备注)", Null},
        {"CStr(数量)", S("2")},
        {"CStr(12.50)", S("12.5")},
        {"CStr(日期)", S("2011-03-05")},
        {"CStr(True)", S("-1")},
        {"CDbl('2.5')", N(2.5)},
        {"CInt(2.5)", N(2)},
        {"CLng(3.5)", N(4)},
        {"Int(-2.5)", N(-3)},
        {"Fix(-2.5)", N(-2)},
        {"Round(2.5)", N(2)},
        {"Round(2.675, 2)", N(2.68)},
    };
    Check(cases, std::size(cases));
}

TEST_F(JetFunctionsTest, DateParts)
{
    // Weekday counts Sunday as 1, so 2011-03-05, a Saturday, gives 7. Dates written as text work
    // too, even without leading zeros, and a null date gives a null part.
    const Case cases[] = {
        {"Year(日期)", N(2011)},
        {"Month(日期)", N(3)},
        {"Day(#2011-3-5#)", N(5)},
        {"Year('2011-3-5')", N(2011)},
        {"Year(备注)", Null},
        {"Hour(#2011-3-5 10:20:30#)", N(10)},
        {"Minute(#2011-3-5 10:20:30#)", N(20)},
        {"Second(#2011-3-5 10:20:30#)", N(30)},
        {"Weekday(日期)", N(7)},
        {"DatePart('q', 日期)", N(1)},
    };
    Check(cases, std::size(cases));
}

TEST_F(JetFunctionsTest, DateArithmetic)
{
    // Adding months or years keeps the day where it exists and otherwise takes the last day of the
    // month: January 31 plus one month is February 28. DateDiff counts the borders crossed, not
    // the time passed, so 23:00 to 01:00 is one day and December 31 to January 1 is one year,
    // while March 5 to December 31 is none. Results are texts with a full time, in the form the
    // table stores, so they compare rightly with the column.
    const Case cases[] = {
        {"DateAdd('d', 1, #2011-2-28#)", S("2011-03-01 00:00:00")},
        {"DateAdd('d', -5, 日期)", S("2011-02-28 00:00:00")},
        {"DateAdd(\"d\", 1, 日期)", S("2011-03-06 00:00:00")},
        {"DateAdd('m', 1, #2011-1-31#)", S("2011-02-28 00:00:00")},
        {"DateAdd('m', -3, 日期)", S("2010-12-05 00:00:00")},
        {"DateAdd('yyyy', 1, #2012-2-29#)", S("2013-02-28 00:00:00")},
        {"DateAdd('h', 2, #2011-3-5 23:00:00#)", S("2011-03-06 01:00:00")},
        {"DateAdd('m', 1, 备注)", Null},
        {"DateDiff('d', #2011-3-5 23:00#, #2011-3-6 01:00#)", N(1)},
        {"DateDiff('d', 日期, #2011-4-1#)", N(27)},
        {"DateDiff('d', #2011-3-6#, #2011-3-5#)", N(-1)},
        {"DateDiff('m', #2011-1-31#, #2011-2-1#)", N(1)},
        {"DateDiff('m', #2010-11-15#, 日期)", N(4)},
        {"DateDiff('yyyy', #2011-12-31#, #2012-1-1#)", N(1)},
        {"DateDiff('yyyy', 日期, #2011-12-31#)", N(0)},
        {"日期 < DateAdd('d', 1, #2011-3-5#)", N(1)},
    };
    Check(cases, std::size(cases));
}

TEST_F(JetFunctionsTest, PlusAndMinusOnTextsAndDates)
{
    // Unlike &, + gives null when either side is null. Two texts are joined even if both look like
    // numbers, so '5' + '2' is "52". A date plus or minus a number moves by days and parts of
    // days: March 5 less 1.5 is March 3 at 12:00. Two dates subtracted give days. In the last
    // comparisons March 10 less 7 is March 3, before the row's date, and less 4 is March 6, after
    // it.
    const Case cases[] = {
        {"名称 + '柜'", S("沙发柜")},
        {"'5' + '2'", S("52")},
        {"'5' + 1", N(6), true},
        {"数量 + 1", N(3)},
        {"#2011-3-5# + 1", S("2011-03-06 00:00:00")},
        {"#2011-3-5# - 1.5", S("2011-03-03 12:00:00")},
        {"#2011-3-10# - #2011-3-5#", N(5)},
        {"DateAdd('m', 1, 日期) - 1", S("2011-04-04 00:00:00")},
        {"日期 >= #2011-3-10# - 7", N(1)},
        {"日期 >= #2011-3-10# - 4", N(0)},
        {"备注 + 'x'", Null},
    };
    Check(cases, std::size(cases));
}

TEST_F(JetFunctionsTest, FormatOfDatesAndNumbers)
{
    // The letters mm mean the month, but after hh they mean minutes, so 8:05:09 shows 05 there.
    // Numbers round halves away from zero, unlike Round: '#,##0' turns 1234.5 into 1,235. A carry
    // in the scientific form moves the exponent, so 9.999 becomes 1.00E+01. A second section
    // formats negatives without their sign, which is why -5 gives (5). A percent sign multiplies
    // by 100, and a text that is no number comes back unchanged from a number format.
    const Case cases[] = {
        {"Format(日期, 'yyyy-mm-dd')", S("2011-03-05")},
        {"Format(日期, 'yyyy/mm/dd')", S("2011/03/05")},
        {"Format(日期, 'yyyy年m月d日')", S("2011年3月5日")},
        {"Format(日期, 'yyyy年mm月')", S("2011年03月")},
        {"Format(日期, 'yy-m-d')", S("11-3-5")},
        {"Format(日期, 'mm/dd')", S("03/05")},
        {"Format(日期, 'aaaa')", S("星期六")},
        {"Format(日期, 'Long Date')", S("2011年3月5日")},
        {"Format(#2011-3-5 8:05:09#, 'hh:nn:ss')", S("08:05:09")},
        {"Format(#2011-3-5 8:05:09#, 'yyyy-mm-dd hh:mm:ss')", S("2011-03-05 08:05:09")},
        {"Format(#2011-3-5 20:05:09#, 'h:nn AM/PM')", S("8:05 PM")},
        {"Format('2011-3-5', 'yyyy-mm-dd')", S("2011-03-05")},
        {"Format(日期)", S("2011-03-05")},
        {"Format(1234.5, '0.00')", S("1234.50")},
        {"Format(1234.5, '#,##0.00')", S("1,234.50")},
        {"Format(1234567.891, '#,##0.00')", S("1,234,567.89")},
        {"Format(-1234.5, '#,##0.00')", S("-1,234.50")},
        {"Format(0, '0.00')", S("0.00")},
        {"Format(2.675, '0.00')", S("2.68")},
        {"Format(0.5, '0%')", S("50%")},
        {"Format(0.1234, '0.0%')", S("12.3%")},
        {"Format(12, '000')", S("012")},
        {"Format(3.14159, '0.##')", S("3.14")},
        {"Format(1234.5, '#,##0')", S("1,235")},
        {"Format(数量 * 单价, '0.00')", S("25.00")},
        {"Format(数量 * 单价, '￥#,##0.00')", S("￥25.00")},
        {"Format(1234.5, 'Standard')", S("1,234.50")},
        {"Format(-5, '0;(0)')", S("(5)")},
        {"Format(1234.5, '0.00E+00')", S("1.23E+03")},
        {"Format(0.000125, '0.0E-00')", S("1.3E-04")},
        {"Format(9.999, '0.00E+00')", S("1.00E+01")},
        {"Format(5)", S("5")},
        {"Format(备注, '0.00')", Null},
        {"Format(名称, '0.00')", S("沙发")},
    };
    Check(cases, std::size(cases));
}

TEST_F(JetFunctionsTest, DateLiterals)
{
    // With slashes the month comes first, so 3/5/2011 is March 5. In the twelve-hour form 12:10:05
    // AM is 00:10:05 and 11:30 PM is 23:30. Every literal becomes a text with a full time, two
    // digits to each part.
    const Case cases[] = {
        {"#3/5/2011#", S("2011-03-05 00:00:00")},
        {"#12/31/2011 11:30 PM#", S("2011-12-31 23:30:00")},
        {"#12/31/2011 12:10:05 AM#", S("2011-12-31 00:10:05")},
        {"#2011-3-5 8:5:0#", S("2011-03-05 08:05:00")},
        {"日期 = #3/5/2011#", N(1)},
    };
    Check(cases, std::size(cases));
    // There is no month 13, and the literal must not be read as day first instead. Nor may
    // February 30 roll over into March.
    EXPECT_THROW(conn.QueryValue(QStringLiteral("SELECT #13/5/2011# FROM t")), CDbException);
    EXPECT_THROW(conn.QueryValue(QStringLiteral("SELECT #2/30/2011# FROM t")), CDbException);
}

TEST_F(JetFunctionsTest, NowAndDateAreLocalTime)
{
    // a zone eight hours east of UTC, given in the POSIX form that needs no zone files
    const QByteArray oldTz = qgetenv("TZ");
    // qgetenv gives an empty array both for an unset variable and for an empty one, so this flag
    // is needed to put back exactly what was there.
    const bool hadTz = qEnvironmentVariableIsSet("TZ");
    qputenv("TZ", "CST-8");
    // The C library reads TZ again only when told to; without this call its local time could still
    // use the old zone.
    tzset();
    // a server session takes the workstation's zone when it connects
    const QString path = conn.Path();
    conn.Close();
    conn.Open(path);
    // Worked out from UTC plus eight hours rather than from a local clock, so the expected time
    // does not depend on the conversion under test.
    const QDateTime local = QDateTime::currentDateTimeUtc().addSecs(8 * 3600);
    const QString now = conn.QueryValue(QStringLiteral("SELECT Now()")).toString();
    const QString today = conn.QueryValue(QStringLiteral("SELECT Date()")).toString();
    const QString inYear = conn.QueryValue(QStringLiteral("SELECT Year(Now()) & '-' & Month(Date())")).toString();
    const QString weekAgo = conn.QueryValue(QStringLiteral("SELECT Date() - 7")).toString();
    // The zone is put back before any check, because a failed ASSERT leaves the test at once and
    // would leave the changed zone to later tests.
    if (hadTz)
        qputenv("TZ", oldTz);
    else
        qunsetenv("TZ");
    tzset();

    const QDateTime parsed = QDateTime::fromString(now, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    ASSERT_TRUE(parsed.isValid()) << now.toStdString();
    // The two clocks are read at slightly different moments, so up to five seconds either way are
    // allowed.
    EXPECT_LE(std::abs(parsed.secsTo(QDateTime(local.date(), local.time()))), 5) << now.toStdString();
    EXPECT_EQ(today, parsed.date().toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 00:00:00"));
    EXPECT_EQ(inYear, QStringLiteral("%1-%2").arg(parsed.date().year()).arg(parsed.date().month()));
    EXPECT_EQ(weekAgo, parsed.date().addDays(-7).toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 00:00:00"));
    // today's rows are found from Date() on
    conn.Execute(QStringLiteral("UPDATE t SET 日期 = Now()"));
    // Now() is taken again here, at or after the moment of the UPDATE, so the upper limit does not
    // shut the row out.
    EXPECT_EQ(conn.QueryValue(QStringLiteral("SELECT count(*) FROM t WHERE 日期 >= Date() AND 日期 <= Now()")).toInt(), 1);
}

TEST_F(JetFunctionsTest, DistinctRowAndTopInSubqueries)
{
    // These cases hold whole statements, since Check can only put an expression into a SELECT on
    // t.
    struct Q {
        const char* sql;
        QVariant expected;
    } cases[] = {
        // on one table DISTINCTROW keeps rows whose chosen columns repeat
        {"SELECT count(*) FROM (SELECT DISTINCTROW 客户 FROM 单据)", N(4)},
        {"SELECT count(*) FROM (SELECT DISTINCT 客户 FROM 单据)", N(2)},
        // on a join it gives each row of the named table once
        {"SELECT count(*) FROM (SELECT DISTINCTROW 客户.* FROM 客户 INNER JOIN 单据 ON 客户.名称 = 单据.客户)", N(2)},
        {"SELECT (SELECT TOP 1 客户 FROM 单据 ORDER BY 数量 DESC) FROM t", S("张三")},
        {"SELECT count(*) FROM (SELECT TOP 2 * FROM 单据 ORDER BY 数量)", N(2)},
        {"SELECT sum(数量) FROM 单据 WHERE 编号 IN (SELECT TOP 2 编号 FROM 单据 ORDER BY 数量 DESC, 编号)", N(8)},
        {"SELECT TOP 1 名称 FROM 客户 WHERE 名称 IN (SELECT TOP 1 客户 FROM 单据 ORDER BY 数量) ORDER BY 编号", S("张三")},
    };
    // Of the three customers only 张三 and 李四 have rows in 单据, so the DISTINCTROW join gives 2,
    // although 张三 matches three times. The two largest quantities are 5 and 3, which sum to 8. The
    // lowest quantity, 1, occurs twice, but both rows belong to 张三, so the last case does not
    // depend on which one TOP 1 picks.
    for (const Q& q : cases) {
        const QVariant v = conn.QueryValue(QString::fromUtf8(q.sql));
        if (q.expected.typeId() == QMetaType::QString)
            EXPECT_EQ(v.toString().toStdString(), q.expected.toString().toStdString()) << q.sql;
        else
            EXPECT_DOUBLE_EQ(v.toDouble(), q.expected.toDouble()) << q.sql;
    }
}

TEST_F(JetFunctionsTest, RefusedFormsNameWhatIsRefused)
{
    // The refusals cover whole statement kinds, functions that are not offered, unknown interval
    // names, wrong argument counts and an & without a left side. The message must name the refused
    // part, so that a user can find it in the query.
    struct Refusal {
        const char* sql;
        const char* named; // the message must contain this
    } cases[] = {
        {"TRANSFORM Sum(数量) SELECT 客户 FROM 单据 GROUP BY 客户 PIVOT 编号", "TRANSFORM"},
        {"SELECT Switch(数量 > 1, 'a', True, 'b') FROM t", "Switch"},
        {"SELECT Choose(1, 'a', 'b') FROM t", "Choose"},
        {"SELECT DLookup('名称', 't') FROM t", "DLookup"},
        {"SELECT DSum('数量', '单据') FROM t", "DSum"},
        {"SELECT First(名称) FROM t", "First"},
        {"SELECT CDate('2011-1-1') FROM t", "CDate"},
        {"SELECT DateSerial(2011, 1, 1) FROM t", "DateSerial"},
        {"SELECT TOP 10 PERCENT * FROM t", "PERCENT"},
        {"PARAMETERS x Text; SELECT * FROM t", "PARAMETERS"},
        {"SELECT DISTINCTROW 客户.名称 FROM 客户 INNER JOIN 单据 ON 客户.名称 = 单据.客户", "DISTINCTROW"},
        {"SELECT TOP 1 名称 FROM t UNION SELECT 名称 FROM 客户", "UNION"},
        {"SELECT DateAdd('x', 1, 日期) FROM t", "DateAdd"},
        {"SELECT DateDiff('week', 日期, 日期) FROM t", "week"},
        {"SELECT Left(名称) FROM t", "Left"},
        {"SELECT Mid(名称, 1, 2, 3) FROM t", "Mid"},
        {"SELECT Now(1) FROM t", "Now"},
        {"SELECT & 名称 FROM t", "&"},
    };
    for (const Refusal& r : cases) {
        try {
            conn.QueryValue(QString::fromUtf8(r.sql));
            // Reached only when QueryValue did not throw; a refused statement jumps straight to
            // the handler.
            ADD_FAILURE() << r.sql << " was not refused";
        } catch (const CDbException& e) {
            EXPECT_TRUE(e.Description().contains(QString::fromUtf8(r.named))) << r.sql << ": " << e.Description().toStdString();
        }
    }
}

TEST_F(JetFunctionsTest, BadValuesAtRunTimeAreErrorsNotWrongAnswers)
{
    // These statements are well formed and fail on their values: a name used as a date, a length
    // of -1, a start position of 0, or a year past the range. Each must stop with its reason
    // instead of giving null or a guess.
    struct Refusal {
        const char* sql;
        const char* named;
    } cases[] = {
        {"SELECT Year(名称) FROM t", "不是日期"},
        {"SELECT DateAdd('d', 1, 'abc') FROM t", "不是日期"},
        {"SELECT Left(名称, 'x') FROM t", "不是数字"},
        {"SELECT Left(名称, -1) FROM t", "负数"},
        {"SELECT Mid(名称, 0) FROM t", "Mid"},
        {"SELECT CDbl('abc') FROM t", "不是数字"},
        {"SELECT 'a' + 1 FROM t", "类型不匹配"},
        {"SELECT DateAdd('yyyy', 9000, 日期) FROM t", "超出日期范围"},
        {"SELECT Left(名称, 1e300) FROM t", "过大"},
        {"SELECT #2011-3-5# + #2011-3-5# FROM t", "类型不匹配"},
    };
    for (const Refusal& r : cases) {
        try {
            conn.QueryValue(QString::fromUtf8(r.sql));
            ADD_FAILURE() << r.sql << " was not refused";
        } catch (const CDbException& e) {
            EXPECT_TRUE(e.Description().contains(QString::fromUtf8(r.named))) << r.sql << ": " << e.Description().toStdString();
        }
    }
}

TEST_F(JetFunctionsTest, TypedConditionsOnAWholeTableKeepItsRowsEditable)
{
    // the free query screen runs SELECT * with typed conditions and saves edited cells back
    CRecordset rs;
    // All three conditions hold for the single row: its month is 2011-03, its name starts with 沙,
    // and March 5 to March 10 is five days. The functions stand only in the WHERE part, and the
    // columns remain those of the table.
    rs.Open(conn, QStringLiteral("SELECT * FROM t WHERE Format(日期, 'yyyy-mm') = '2011-03' AND 名称 & '' LIKE '沙%' "
                                 "AND DateDiff('d', 日期, #3/10/2011#) = 5"));
    ASSERT_EQ(rs.GetRecordCount(), 1);
    EXPECT_EQ(rs.GetFieldCount(), 6);
    rs.SetValue(QStringLiteral("备注"), QStringLiteral("已查"));
    rs.Update();
    // Read back by a separate query, so it proves that the edit reached the table and not only the
    // recordset.
    EXPECT_EQ(conn.QueryValue(QStringLiteral("SELECT Nz(备注, '无') & '/' & Format(数量, '0.0') FROM t")).toString(),
              QStringLiteral("已查/2.0"));
}

TEST_F(JetFunctionsTest, ReadOnlyQueriesMayCallTheFunctions)
{
    CRecordset rs;
    // Here functions stand in the column list too, and an IIf that gives True or False serves
    // directly as a condition. The row's date in 2011 lies well before Date() - 30.
    rs.OpenReadOnly(conn, QStringLiteral("SELECT Format(日期, 'yyyy-mm-dd') AS 日, 名称 & '柜' AS 名 FROM t "
                                         "WHERE IIf(数量 > 1, True, False) AND 日期 < Date() - 30"));
    ASSERT_EQ(rs.GetRecordCount(), 1);
    EXPECT_EQ(rs.GetValue(0).toString(), QStringLiteral("2011-03-05"));
    EXPECT_EQ(rs.GetValue(1).toString(), QStringLiteral("沙发柜"));
}

// The server forms of typed queries call helper functions that every server database gets
// with its schema (or, made empty, when it is made); they give the results the file engine's functions give.
TEST(JetServerForms, ServerFormsCallTheServersHelpers)
{
    CTempHome home;
    CDbConnection conn;
    conn.Create(home.File(QStringLiteral("jet.db")));
    if (!conn.IsServer())
        GTEST_SKIP() << "the server's helper functions (the file engine's are tested above)";
    conn.ExecuteScript(QStringLiteral("CREATE TABLE t (编码 INTEGER PRIMARY KEY, 数量 DOUBLE, 日期 DATETIME);"
                                      "INSERT INTO t VALUES (1, 2.0, '2011-03-05 00:00:00');"));
    // All expected values are numbers because the loop reads each result as a double. 'w' counts
    // whole weeks, so the 14 days from March 1 to March 15 give 2, and 'h' counts hour borders, so
    // 10:59 to 11:00 gives 1. A text not found by InStr gives 0.
    const struct {
        const char* expr;
        double expected;
    } cases[] = {
        {"Val('12.5kg')", 12.5}, {"Val(' 1 2 3')", 123}, {"Val('abc')", 0}, {"Val('-3.5e2x')", -350},
        {"Val('&H1F')", 31}, {"Val(数量)", 2}, {"Round(2.5)", 2}, {"Round(3.5)", 4}, {"Round(2.675, 2)", 2.68},
        {"Round(-2.5)", -2}, {"InStr(4, 'abcabc', 'b')", 5}, {"InStr(1, 'abc', 'x')", 0},
        {"DateDiff('m', #2011-1-31#, #2011-2-1#)", 1}, {"DateDiff('m', #2010-11-15#, 日期)", 4},
        {"DateDiff('yyyy', #2011-12-31#, #2012-1-1#)", 1}, {"DateDiff('h', #2011-3-5 10:59#, #2011-3-5 11:00#)", 1},
        {"DateDiff('q', #2011-3-31#, #2011-4-1#)", 1}, {"DateDiff('w', #2011-3-1#, #2011-3-15#)", 2},
    };
    for (const auto& c : cases) {
        const QString sql = JetSql::Translate(QStringLiteral("SELECT %1 FROM t").arg(QString::fromUtf8(c.expr)),
                                              SqlEngine::PostgreSQL);
        std::unique_ptr<CDbStatement> st = conn.Eng().Prepare(sql);
        // Without a row there is no value to read below, so a failed step ends the test.
        ASSERT_TRUE(st->Step()) << c.expr;
        EXPECT_DOUBLE_EQ(st->Value(0, adDouble).toDouble(), c.expected) << c.expr << " → " << sql.toStdString();
    }
    // The helper is called by its own name here, and the cast gives the bare NULL a type. A null
    // must stay null and not become 0, as 'abc' does.
    EXPECT_TRUE(conn.QueryValue(QStringLiteral("SELECT jet_val(NULL::text)")).isNull());
    conn.Close();
}
