// The bound of the values and the work of an operator's query on a server, from its text
// alone: what would keep a server core busy inside one step, where neither 停止 nor the time
// limit reaches, is refused before it is sent; ordinary queries over the tables pass.
#include "db/PgQueryCheck.h"
#include "db/PgValueBound.h"

#include "support/Utf8Text.h"

#include <optional>

namespace {

QString Check(const QString& sql)
{
    static const QStringList readable{U("产品"), U("固定资产")};
    return PgQueryCheck::Refusal(sql, readable);
}

// A value made by nested replace: each level makes ten of every "x" of base.
QString Grown(const QString& base, int levels)
{
    QString chain = base;
    for (int i = 0; i < levels; ++i)
        chain = U("replace(%1, 'x', 'xxxxxxxxxx')").arg(chain);
    return chain;
}

QString Terms(const QString& term, int n, const char* glue = " + ")
{
    QStringList t;
    for (int i = 0; i < n; ++i)
        t << term;
    return t.join(U(glue));
}

// x || x in each of levels subqueries around a text of four characters.
QString Doubled(const QString& inner, int levels)
{
    QString q = U("SELECT %1 AS x").arg(inner);
    for (int i = 0; i < levels; ++i)
        q = U("SELECT x || x AS x FROM (%1) AS s%2").arg(q).arg(i);
    return U("SELECT length(x) AS n FROM (%1) AS t").arg(q);
}

} // namespace

// An operator's query is refused when a part may pass a bound; the administrator's statement
// (which may call anything) only when the parts the walk knows pass it.
TEST(PgValueBound, WhatAServerCannotStopInsideAStepIsRefused)
{
    const QString value = PgValueBound::ValueTooLargeText();
    const QString work = PgValueBound::WorkTooLargeText();
    const QString big = Grown(U("物品名称 || '") + QString(54, QLatin1Char('x')) + U("'"), 6); // 54 MB
    const QString mega = Grown(U("'x'"), 6);                                                 // 1 MB
    const struct {
        QString sql;
        QString refusal;
        // the administrator's refusal, by the parts the walk knows (empty: sent); unset: the
        // same
        std::optional<QString> proven;
    } cases[] = {
        // a value of 54 MB by nested replace, read by every term of a row
        {U("SELECT %1 AS n FROM (SELECT %2 AS x FROM 固定资产) AS s").arg(Terms(U("length(x)"), 40), big), value},
        {U("SELECT %1 AS n FROM (SELECT max(%2) AS x FROM 固定资产) AS s").arg(Terms(U("length(x)"), 200), big), value},
        // a value within bounds (10 MB) read 200 times over: the row's work
        {U("SELECT %1 AS n FROM (SELECT %2 AS x) AS s").arg(Terms(U("length(x)"), 200), Grown(U("'xxxxxxxxxx'"), 6)),
         work},
        // a search for a long text in a long one, each place compared
        {U("SELECT strpos(%1, %2) AS n").arg(Grown(U("'xxxxxxxxxx'"), 6), Grown(U("'xxxxxxxxxx'"), 3)), work},
        {U("SELECT 1 AS n FROM 固定资产 WHERE %1 LIKE %2").arg(Grown(U("'xxxxxxxxxx'"), 6), Grown(U("'%xxxxxxxxx'"), 3)),
         work},
        // x || x through nested subqueries, and in named subqueries
        {Doubled(U("'abcd'"), 30), work, value}, // (no stored value: its length passes first)
        {Doubled(U("产品名称"), 14), work, QString()},
        {U("WITH a AS (SELECT %1 AS x), b AS (SELECT x || x || x || x AS x FROM a), c AS (SELECT x || x || x || x || x "
           "AS x FROM b) SELECT length(x) FROM c")
             .arg(mega),
         value},
        // a named subquery whose text grows at every turn
        {U("WITH RECURSIVE r(x) AS (SELECT 'ab' UNION ALL SELECT x || x FROM r WHERE length(x) < 100000000) "
           "SELECT length(x) FROM r"),
         value, QString()},
        // a stored value put in for every letter of another: no bound
        {U("SELECT length(replace(产品名称, 'a', 产品名称)) FROM 产品"), value, QString()},
        {U("SELECT length(replace(a.产品名称, 'a', b.x)) FROM 产品 a, (SELECT 物品名称 AS x FROM 固定资产) b"), value, QString()},
        // one stored value searched for in another: each place of the one compared with the
        // other, however long either is
        {U("SELECT 1 FROM 产品 WHERE 产品名称 LIKE '%' || 规格 || '%'"), work, QString()},
        {U("SELECT replace(产品名称, 规格, '') FROM 产品"), work, QString()},
        // a whole table as one value; char(n) pads
        {U("SELECT length(ARRAY(SELECT 产品名称 FROM 产品)::text)"), value, QString()},
        {U("SELECT length(''::char(10000000))"), value},
        // numbers written short in an array's text, written out long
        {U("SELECT length(('{%1}'::numeric[])::text) AS n").arg(Terms(U("9e131000"), 200, ",")), value, QString()},
        // the helpers that grow by their pattern
        {U("SELECT length(jet_format(1, %1))").arg(Grown(U("'xxxxxxxxxx'"), 6)), value},
        {U("SELECT length(to_char(current_date, %1))").arg(Grown(U("'xxxxxxxxxx'"), 6)), value},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Check(c.sql), c.refusal) << c.sql.left(300).toStdString();
        EXPECT_EQ(PgQueryCheck::ProvenRefusal(c.sql), c.proven.value_or(c.refusal)) << c.sql.left(300).toStdString();
    }
}

// A number is as long as its digits, and a product, a quotient, a root or a power of numbers
// costs the server the product of their digits: a row of products of long numbers is refused
// like a row of long texts; ordinary arithmetic over the tables passes.
TEST(PgValueBound, ANumberCostsByItsDigits)
{
    const QString work = PgValueBound::WorkTooLargeText();
    const QString nines = QString(65000, QLatin1Char('9'));
    const struct {
        QString sql;
        QString refusal;
        std::optional<QString> proven; // unset: sent
    } cases[] = {
        // a number of 65,000 digits made from a stored value, a constant, a text, in a few steps
        {U("SELECT length((%1)::text) AS n FROM (SELECT 数量 + 1e65000 - 2 AS x FROM 固定资产 WHERE 数量 = 1) AS s")
             .arg(Terms(U("x*x"), 400)),
         work},
        {U("SELECT length((%1)::text) AS n FROM (SELECT 1e65000-1 AS x) AS s").arg(Terms(U("x*x"), 3)), work},
        {U("SELECT length((x*x)::text) AS n FROM (SELECT '1e65000'::numeric - 1 AS x) AS s"), work},
        {U("SELECT length((x / y)::text) AS n FROM (SELECT 1e65000 - 1 AS x, 1e40000 - 1 AS y) AS s"), work},
        {U("SELECT %1 * %1 AS n").arg(nines), work, work},
        // growth through products, powers and roots
        {U("SELECT length((y*y)::text) AS n FROM (SELECT x*x*x*x AS y FROM (SELECT 1e10000 - 1 AS x) AS a) AS b"), work},
        {U("SELECT length(power(x, 3)::text) AS n FROM (SELECT 1e30000 - 1 AS x) AS s"), work},
        {U("SELECT length(power(2.5, 数量)::text) AS n FROM 固定资产"), work},
        {U("SELECT length(power(x, 20)::text) AS n FROM (SELECT 1e3000 - 1 AS x) AS s"), work},
        // a number hidden in an array's text, read by its element
        {U("SELECT %1 FROM (SELECT ('{9e65000}'::numeric[])[1] - 数量 AS x FROM 固定资产 WHERE 数量 = 1) AS s")
             .arg(U("length((%1)::text) AS n0, length((%1)::text) AS n1, length((%1)::text) AS n2").arg(Terms(U("x*x"), 400))),
         work},
        {U("SELECT length((x*x)::text) AS n FROM (SELECT (ARRAY[1e65000 - 1])[1] AS x) AS s"), work},
        {U("SELECT x * x AS n FROM (SELECT ('{9e65000}'::numeric[] || '{1}'::numeric[])[1] AS x) AS s"), work},
        {U("SELECT length(sqrt(x)::text) AS n FROM (SELECT 1e65000 - 1 AS x) AS s"), work},
        // a stored text read as a number, by a number
        {U("SELECT 物品名称::numeric * 物品名称::numeric AS n FROM 固定资产"), work},
        {U("SELECT length(mod(物品名称::numeric, 1e-16000)::text) AS n FROM 固定资产"), work},
        // a number that grows at each turn of a named subquery
        {U("WITH RECURSIVE r(n) AS (SELECT 2::numeric UNION ALL SELECT n * n FROM r WHERE n < 1e100000) SELECT n FROM r"),
         work},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Check(c.sql), c.refusal) << c.sql.left(300).toStdString();
        EXPECT_EQ(PgQueryCheck::ProvenRefusal(c.sql), c.proven.value_or(QString())) << c.sql.left(300).toStdString();
    }
    const char* ordinary[] = {
        "SELECT 数量 * 单价, 单价 * 数量 * 1.17 / 3, sum(数量 * 单价) / sum(数量), round(avg(单价 * 1.17), 2), "
        "power(单价, 2), sqrt(单价), mod(数量, 7), -数量 % 3, abs(金额 - 现价) FROM 固定资产 GROUP BY 数量, 单价, 金额, 现价",
        "SELECT CAST(单价 AS numeric(12, 2)) * CAST(金额 AS numeric(12, 2)), CAST(数量 AS double precision) * 单价 FROM 固定资产",
        "SELECT x * x * x, x / 7, trunc(x, 2) FROM (SELECT 1e3000 - 1 AS x) AS s",
        "WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c WHERE n < 3) SELECT n * 2, n || '' FROM c",
        "SELECT '2024-01-01'::date + 数量, coalesce(单价, 0) * 2 FROM 固定资产",
    };
    for (const char* sql : ordinary) {
        EXPECT_EQ(Check(U(sql)), QString()) << sql;
        EXPECT_EQ(PgQueryCheck::ProvenRefusal(U(sql)), QString()) << sql;
    }
}

// A named subquery is sized before what reads it, in whatever order the statement names them;
// a value in every branch of a choice, and a pattern from a subquery at each place, count.
TEST(PgValueBound, EveryPartIsPricedWhereverItStands)
{
    const QString value = PgValueBound::ValueTooLargeText();
    const QString work = PgValueBound::WorkTooLargeText();
    const QString tenMb = Grown(U("'xxxxxxxxxx'"), 6);
    const QString sixMb = Grown(U("'xxxxxx'"), 6);
    const QString pattern = U("'b") + QString(3000, QLatin1Char('a')) + U("'");
    const struct {
        QString sql;
        QString refusal;
    } cases[] = {
        {U("WITH RECURSIVE a AS (SELECT strpos(x, %1) AS n FROM b), b AS (SELECT %2 AS x) SELECT n FROM a").arg(pattern, tenMb),
         work},
        {U("WITH RECURSIVE b AS (SELECT %2 AS x), a AS (SELECT strpos(x, %1) AS n FROM b) SELECT n FROM a").arg(pattern, tenMb),
         work},
        {U("WITH RECURSIVE a AS (SELECT strpos(y, %1) AS n FROM c), c AS (SELECT substr(x, 2) AS y FROM b), b AS (SELECT %2 AS x) "
           "SELECT n FROM a")
             .arg(pattern, tenMb),
         work},
        {U("SELECT %1 AS n FROM (SELECT CASE WHEN 数量 = 1 THEN 'a' ELSE %2 END AS x FROM 固定资产) AS s")
             .arg(Terms(U("length(x)"), 200), tenMb),
         work},
        {U("SELECT 1 AS n FROM 固定资产 WHERE %1 LIKE ANY (SELECT '%' || %2 || '%')").arg(tenMb, pattern), work},
        {U("SELECT length(upper(%1)) AS n").arg(sixMb), value},
        {U("SELECT length(lower(%1)) AS n").arg(sixMb), value},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Check(c.sql), c.refusal) << c.sql.left(300).toStdString();
}

TEST(PgValueBound, AnAdministratorsStatementIsRefusedForWhatItSurelyAsks)
{
    const QString value = PgValueBound::ValueTooLargeText();
    const QString work = PgValueBound::WorkTooLargeText();
    const QString giga = Grown(U("'xxxxxxxxxx'"), 8);                                         // 1 GB
    const QString search = U("strpos(%1, %2)").arg(Grown(U("'xxxxxxxxxx'"), 6), Grown(U("'xxxxxxxxxx'"), 3));
    QString chain = U("length(x)");
    for (int i = 1; i < 400; ++i)
        chain += (i % 2 ? U(" - ") : U(" + ")) + U("length(x)");
    const struct {
        QString sql;
        QString refusal;
    } cases[] = {
        // one value of 50 MB read by every term of one row
        {U("SELECT %1 AS n FROM (SELECT max(%2) AS x FROM 固定资产) AS s").arg(chain, Grown(U("'xxxxx'"), 7)), value},
        // inside what the walk does not know, and in writes
        {U("SELECT my_function(length(%1)), 产品名称 ~ 'a' FROM 产品").arg(giga), value},
        {U("SELECT * FROM generate_series(1, length(%1))").arg(giga), value},
        {U("UPDATE 产品 SET 规格 = %1 WHERE 产品名称 = 'a'").arg(giga), value},
        {U("INSERT INTO 产品 (产品名称) SELECT 物品名称 FROM 固定资产 WHERE %1 > 0").arg(search), work},
        {U("DELETE FROM 产品 WHERE 产品名称 = 'a' RETURNING %1").arg(search), work},
        {U("WITH d AS (DELETE FROM 产品 RETURNING 产品名称) SELECT %1 FROM d").arg(search), work},
        {U("EXPLAIN SELECT length(%1)").arg(giga), value},
        {U("CREATE TABLE t AS SELECT %1 AS n").arg(search), work},
        {U("SELECT 1; SELECT length(%1)").arg(giga), value},
        // what it cannot show too large is sent: any function, operator or statement, a
        // stored value put in for another, a long sum, a recursion its condition ends
        {U("SELECT repeat(产品名称, 1000), string_agg(规格, ',') FROM 产品 GROUP BY 1"), {}},
        {U("SELECT jsonb_build_object('a', 产品名称) -> 'a', 产品名称 ~ '^书', 产品名称 SIMILAR TO '%a%' FROM 产品"), {}},
        {U("SELECT c.relname FROM pg_catalog.pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace WHERE "
           "n.nspname = 'public' ORDER BY 1"),
         {}},
        {U("SELECT replace(产品名称, 规格, 产品名称), ARRAY(SELECT 产品名称 FROM 产品), p::text FROM 产品 p"), {}},
        {U("SELECT %1 AS n FROM 产品").arg(Terms(U("length(产品名称)"), 3000)), {}},
        {U("WITH RECURSIVE r(x) AS (SELECT 'ab' UNION ALL SELECT x || x FROM r WHERE length(x) < 1000) SELECT x FROM r"),
         {}},
        {U("UPDATE 产品 SET 零售价 = 零售价 * 1.1, 规格 = upper(规格) FROM 固定资产 f WHERE 产品名称 = f.物品名称"), {}},
        {U("INSERT INTO 产品 (产品名称, 零售价) SELECT 物品名称, 1 FROM 固定资产 ON CONFLICT DO NOTHING RETURNING *"), {}},
        {U("DELETE FROM 产品 USING 固定资产 WHERE 产品.产品名称 = 固定资产.物品名称"), {}},
        {U("CREATE FUNCTION f(t text) RETURNS text AS $$ SELECT repeat(t, 100) $$ LANGUAGE sql"), {}},
        {U("ALTER TABLE 产品 ADD COLUMN 备注2 text"), {}},
        {U("DO $$ BEGIN PERFORM pg_sleep(0); END $$"), {}},
        {U("VACUUM ANALYZE 产品"), {}},
        // what this parser does not read, or not safely: the server decides
        {U("SELEC 1"), {}},
        {U("SELECT %1 1 %2").arg(QString(1200, QLatin1Char('(')), QString(1200, QLatin1Char(')'))), {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PgQueryCheck::ProvenRefusal(c.sql), c.refusal) << c.sql.left(300).toStdString();
}

TEST(PgValueBound, OrdinaryQueriesPass)
{
    const char* cases[] = {
        "SELECT replace(产品名称, ' ', '') || '-' || upper(产品编码) AS n, trim(规格) FROM 产品 WHERE 产品名称 LIKE "
        "'%椅%' ORDER BY 1",
        "SELECT q.x, length(q.x) FROM (SELECT 产品名称 || 规格 AS x FROM 产品) q WHERE q.x LIKE '%a%' OR strpos(q.x, "
        "'b') > 0",
        "WITH a AS (SELECT replace(replace(产品名称, '旧', '新'), ' ', '') AS n FROM 产品) SELECT upper(n), count(*) "
        "FROM a GROUP BY upper(n)",
        "SELECT replace(replace(replace('abcdef', 'a', 'xyz'), 'b', '123'), 'c', '') AS s",
        "SELECT * FROM 产品 p JOIN (SELECT * FROM 固定资产) f ON (p.产品名称 = f.物品名称)",
        "SELECT jet_format(零售价, '#,##0.00'), jet_concat(产品名称, '/', jet_text(零售价)), to_char(current_date, "
        "'YYYY-MM-DD') FROM 产品",
        "SELECT max(产品名称), min(length(产品名称)), lag(产品名称) OVER (ORDER BY 零售价) FROM 产品 GROUP BY 产品名称, "
        "零售价",
        "WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c WHERE n < 3) SELECT n, n || '' FROM c",
        "SELECT CASE WHEN 零售价 > 5 THEN 产品名称 ELSE '便宜' END, coalesce(规格, ''), (SELECT max(物品名称) FROM "
        "固定资产) FROM 产品",
    };
    for (const char* sql : cases) {
        EXPECT_EQ(Check(U(sql)), QString()) << sql;
        EXPECT_EQ(PgQueryCheck::ProvenRefusal(U(sql)), QString()) << sql;
    }
    // a row of many columns and a long sum
    EXPECT_EQ(Check(U("SELECT %1 FROM 产品").arg(Terms(U("upper(产品名称) || 规格"), 300, ", "))), QString());
    EXPECT_EQ(Check(U("SELECT %1 AS n FROM 产品").arg(Terms(U("length(产品名称)"), 300))), QString());
    // a long list of rows: each as long as its text
    EXPECT_EQ(Check(U("SELECT 1 AS n FROM 产品 WHERE (产品名称, 规格) IN (%1)").arg(Terms(U("('a', 'b')"), 10000, ", "))),
              QString());
}
