/*
 * Feeds statements in the Access manner to SqlDialect and compares the result, character for
 * character, with the text expected for SQLite or PostgreSQL; no database is opened. Most tests
 * walk a table of input and expected pairs, so a changed space or letter case in the output fails
 * a row. Calls that name no engine expect the SQLite forms. Input that cannot be translated ends
 * in a CDbException, whereas NormalizeDateText answers a bad date with an empty text.
 */
#include "db/DbTypes.h"
#include "db/SqlDialect.h"

#include <gtest/gtest.h>

TEST(SqlDialect, TranslatesTheClassicForms)
{
    // Only the matched piece is rewritten: "delete  *  from t where a=1" gets a fresh uppercase
    // "DELETE FROM", while its "where" stays lowercase. A bare true becomes -1 and false 0, but
    // the same words and a # inside quotes stay text. TOP 5 leaves the front and returns as LIMIT
    // 5 after the ORDER BY.
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"SELECT * FROM 产品 where false", "SELECT * FROM 产品 where 0"},
        {"DELETE * FROM 收支明细表", "DELETE FROM 收支明细表"},
        {"delete  *  from t where a=1", "DELETE FROM t where a=1"},
        {"select * from t where (日期>=#2011-3-5 0:0:0#) AND (日期<=#2011-3-5 23:59:59#)",
         "select * from t where (日期>='2011-03-05 00:00:00') AND (日期<='2011-03-05 23:59:59')"},
        {"select * from t where 日期<#2013/5/6#", "select * from t where 日期<'2013-05-06 00:00:00'"},
        {"select * from t where a='#1# and false' and b=true", "select * from t where a='#1# and false' and b=-1"},
        {"alter table 聊天记录 add COLUMN 序号 int IDENTITY(1,1)", "alter table 聊天记录 add COLUMN 序号 INTEGER"},
        {"alter table 聊天记录 add COLUMN 时间 date", "alter table 聊天记录 add COLUMN 时间 DATETIME"},
        {"SELECT TOP 5 * FROM t order by a", "SELECT * FROM t order by a LIMIT 5"},
        {"select * from t where 名称 LIKE '%沙发%' and a<>1 and b is null", "select * from t where 名称 LIKE '%沙发%' and a<>1 and b is null"},
    };
    // EXPECT rather than ASSERT lets the remaining rows run after a failure, and the streamed
    // input tells which row it was.
    for (const Case& c : cases)
        EXPECT_EQ(SqlDialect::Translate(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

// A server's cast written for a file: "operand::type" is CAST(operand AS the file's type);
// on a server the statement keeps it as written.
TEST(SqlDialect, AServersCastIsTheFilesCast)
{
    // The cast takes the nearest whole operand: a name, a literal, a bracketed group, or a call
    // with its name, so sum(x)::int wraps all of sum(x). Lengths such as (10,2) are dropped. Dates
    // go through date() and datetime() because SQLite's CAST to a date type would turn
    // '2011-03-05' into the number 2011.
    struct Case {
        const char* in;
        const char* file;
    } cases[] = {
        {"SELECT 数量::numeric FROM t", "SELECT CAST(数量 AS NUMERIC) FROM t"},
        {"SELECT SUM(数量::numeric * 单价::numeric) FROM t",
         "SELECT SUM(CAST(数量 AS NUMERIC) * CAST(单价 AS NUMERIC)) FROM t"},
        {"SELECT (a - b)::numeric / a::numeric FROM t", "SELECT CAST((a - b) AS NUMERIC) / CAST(a AS NUMERIC) FROM t"},
        {"SELECT sum(x)::int, '5' :: double precision FROM t",
         "SELECT CAST(sum(x) AS INTEGER), CAST('5' AS REAL) FROM t"},
        {"SELECT x::numeric(10,2), y::varchar(20), z::character varying FROM t",
         "SELECT CAST(x AS NUMERIC), CAST(y AS TEXT), CAST(z AS TEXT) FROM t"},
        {"SELECT 日期::date, 日期::timestamp FROM t", "SELECT date(日期), datetime(日期) FROM t"},
        {"SELECT a FROM t WHERE b = 'x::int'", "SELECT a FROM t WHERE b = 'x::int'"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SqlDialect::Translate(QString::fromUtf8(c.in), SqlEngine::SQLite), QString::fromUtf8(c.file)) << c.in;
        // The input doubles as the expected text here, since PostgreSQL understands :: itself.
        EXPECT_EQ(SqlDialect::Translate(QString::fromUtf8(c.in), SqlEngine::PostgreSQL), QString::fromUtf8(c.in)) << c.in;
    }
    // Three ways to fail: a type with no counterpart in the file, a cast with no operand before
    // it, and one with no type after it.
    for (const char* refused : {"SELECT x::regclass FROM t", "SELECT ::int FROM t", "SELECT x:: FROM t"})
        EXPECT_THROW(SqlDialect::Translate(QString::fromUtf8(refused), SqlEngine::SQLite), CDbException) << refused;
}

TEST(SqlDialect, RefusesMalformedDateLiterals)
{
    // Closed properly, but there is no month 13.
    EXPECT_THROW(SqlDialect::Translate(QStringLiteral("select * from t where d<#2011-13-1#")), CDbException);
    // The closing # is absent, so the literal never ends.
    EXPECT_THROW(SqlDialect::Translate(QStringLiteral("select * from t where d<#2011-1-1")), CDbException);
}

TEST(SqlDialect, NormalisesDates)
{
    // Parts are padded and an absent time becomes midnight: "2011-3-5" gives "2011-03-05
    // 00:00:00". The calendar is checked, so 29 February passes in 2012 and fails in 2011, and a
    // two-digit year is refused rather than completed.
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"2011-3-5", "2011-03-05 00:00:00"},
        {"2011/03/05 8:5:0", "2011-03-05 08:05:00"},
        {"2011.3.5", "2011-03-05 00:00:00"},
        {"2012-2-29 23:59:59", "2012-02-29 23:59:59"},
        {"2011-2-29", ""},
        {"2011-13-1", ""},
        {"2011-1-32", ""},
        {"2011-1-1 25:00", ""},
        {"11-1-1", ""},
        {"abc", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SqlDialect::NormalizeDateText(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

TEST(SqlDialect, LeavesQuotedTextsNamesAndCommentsAlone)
{
    // Each text must come back unchanged. They hold near misses: Left( inside quotes, brackets or
    // a comment, LEFT before JOIN, and "in (" or "exists (", which look like calls.
    const char* cases[] = {
        "select 'Left(a,1) & b where false' from t",
        "select [a&b], [Left(x)] from t",
        "select a -- Left(x,1) & y where true\n from t",
        "select a /* #bad# & IIf( */ from t",
        "SELECT * FROM 产品 WHERE 产品编码=? AND 产品类别 LIKE '成品%'",
        "select count(*), sum(数量) from t where (a=1)",
        "insert into t (a, b) values (1, 'x')",
        "select * from a LEFT JOIN b ON a.x = b.x where a.y in (1, 2) and exists (select 1 from c)",
        "CREATE TABLE t (a VARCHAR(50), b DOUBLE, c DATETIME)",
        "update 产品 set 库存数 = 库存数 - ? where 产品编码 = ? and 备注 <> '无效'",
    };
    for (const char* c : cases)
        EXPECT_EQ(SqlDialect::Translate(QString::fromUtf8(c)), QString::fromUtf8(c)) << c;
}

TEST(SqlDialect, TranslatesClassicFunctionsIntoTheSqliteForms)
{
    // The & binds looser than arithmetic, so 数量 * 2 stays one argument of jet_concat. In a
    // subquery the LIMIT goes before its closing bracket, and at the end of a statement before a
    // trailing comment and semicolon. #3/5/2011# is read month first, as 5 March.
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"select 名称 & '-' & 数量 * 2 as x from t", "select jet_concat(名称, '-', 数量 * 2) as x from t"},
        {"select a & \"件\" from t where b = \"x\"", "select jet_concat(a, '件') from t where b = \"x\""},
        {"select IIf(a > 1, \"多\", '少') from t", "select (CASE WHEN a > 1 THEN '多' ELSE '少' END) from t"},
        {"select * from t where 日期 = #3/5/2011#", "select * from t where 日期 = '2011-03-05 00:00:00'"},
        {"SELECT DISTINCTROW 名称 FROM t", "SELECT 名称 FROM t"},
        {"select * from t where a in (SELECT TOP 3 a FROM u ORDER BY b DESC)",
         "select * from t where a in (SELECT a FROM u ORDER BY b DESC LIMIT 3)"},
        {"select a mod 3 from t", "select a % 3 from t"},
        {"SELECT TOP 2 * FROM t -- the first two\n;", "SELECT * FROM t LIMIT 2 -- the first two\n;"},
        {"select Left$(a, 2) from t", "select jet_left(a, 2) from t"},
        {"select FORMAT(DateAdd('d', ?, 日期), \"yyyy-mm-dd\") from t",
         "select jet_format(jet_dateadd('d', ?, 日期), 'yyyy-mm-dd') from t"},
        {"select * from t where 日期 >= Date() - 7", "select * from t where 日期 >= jet_sub((date('now', 'localtime') || ' 00:00:00'), 7)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SqlDialect::Translate(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

TEST(SqlDialect, WritesThePostgresqlForms)
{
    // PostgreSQL is strict about types, hence jet_text around both sides of & and jet_true around
    // an IIf condition, which must be boolean for CASE WHEN. DateDiff('d', a, b) counts from a to
    // b, so the operands swap into b - a. Bracketed names become double-quoted ones.
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"select 名称 & 'x' from [产品]", "select jet_concat(jet_text(名称), jet_text('x')) from \"产品\""},
        {"select Left(a, 2), Mid(a, 2, 1), Len(a) from t", "select jet_left(a, 2), jet_mid(a, 2, 1), jet_len(a) from t"},
        {"select Nz(a, 0), IIf(a > 1, 1, 2) from t",
         "select COALESCE(a, 0), (CASE WHEN jet_true(a > 1) THEN 1 ELSE 2 END) from t"},
        {"select Nz(a) from t", "select COALESCE(jet_text(a), '') from t"},
        {"select Year(日期) from t", "select jet_datepart('yyyy', 日期) from t"},
        {"select * from t where 日期 >= Date() and 日期 < Now()",
         "select * from t where 日期 >= (to_char(CURRENT_DATE, 'YYYY-MM-DD') || ' 00:00:00') and 日期 < "
         "to_char(LOCALTIMESTAMP(0), 'YYYY-MM-DD HH24:MI:SS')"},
        {"select DateAdd('m', 1, 日期) from t", "select jet_dateadd('m', 1, 日期) from t"},
        {"select DateDiff('d', a, b) from t", "select (CAST(b AS date) - CAST(a AS date)) from t"},
        {"select IsNull(a) from t", "select (CASE WHEN a IS NULL THEN -1 ELSE 0 END) from t"},
        {"select Format(a, 'yyyy-mm-dd') from t", "select jet_format(a, 'yyyy-mm-dd') from t"},
        {"select IIf(a, True, False) from t", "select (CASE WHEN jet_true(a) THEN (true) ELSE (false) END) from t"},
        {"SELECT TOP 5 * FROM t", "SELECT * FROM t LIMIT 5"},
    };
    // The engine must be named here; without it the SQLite forms would come back.
    for (const Case& c : cases)
        EXPECT_EQ(SqlDialect::Translate(QString::fromUtf8(c.in), SqlEngine::PostgreSQL), QString::fromUtf8(c.out))
            << c.in;
}
