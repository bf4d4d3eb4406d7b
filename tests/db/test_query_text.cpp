// The check of an operator's statement on a server, made on the text the server would
// receive before any of it is sent: read by the server's own parser, every node kind, table,
// function, operator and type of its tree checked. (On a file the engine's authorizer checks
// the same while it prepares: tests/admin/test_freequery_rights.cpp runs both engines.)
#include "db/PgQueryCheck.h"
#include "db/QueryAllowList.h"
#include "db/QueryErrorText.h"

#include "support/Utf8Text.h"

namespace {

QString Function(const char* name)
{
    return QueryAllowList::FunctionRefusedText(U(name));
}

QString Type(const char* name)
{
    return QueryAllowList::TypeRefusedText(U(name));
}

QString Table(const char* name)
{
    return QueryAllowList::TableRefusedText(U(name));
}

QString Operator(const char* name)
{
    return QueryAllowList::OperatorRefusedText(U(name));
}

const QStringList& Readable()
{
    static const QStringList tables{U("产品"), U("固定资产"), U("仓库")};
    return tables;
}

QString Check(const char* sql)
{
    return PgQueryCheck::Refusal(U(sql), Readable());
}

} // namespace

TEST(QueryText, OnlyAllowedFunctionsWordsAndPlainTypesPass)
{
    const struct {
        const char* sql;
        QString server; // the refusal ("" passes)
    } cases[] = {
        // the functions of the allow-list, the words of the language, casts to plain types
        {"SELECT a.产品名称 FROM 产品 a JOIN (SELECT 物品名称 FROM 固定资产) q ON (a.产品名称 = q.物品名称)", {}},
        {"SELECT 产品名称 FROM 产品 UNION (SELECT 物品名称 FROM 固定资产) INTERSECT (SELECT 'x')", {}},
        {"SELECT count(*) FILTER (WHERE 零售价 > 5), sum(零售价) OVER (PARTITION BY upper(产品名称)) FROM 产品", {}},
        {"SELECT * FROM 产品 JOIN 仓库 USING (仓库名称) WHERE EXISTS (SELECT 1) AND 1 IN (VALUES (1), (2))", {}},
        {"WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c WHERE n < 3), d(m) AS (SELECT 2) "
         "SELECT * FROM c, d",
         {}},
        {"SELECT q.a FROM (VALUES (1, 2)) q(a, b) JOIN (SELECT 1) AS r(c) ON (q.a = r.c)", {}},
        {"SELECT CAST(零售价 AS integer), CAST(零售价 AS numeric(10, 2)), CAST(零售价 AS double precision), "
         "CAST('2024-01-02' AS date), CAST('1' AS pg_catalog.int4) FROM 产品",
         {}},
        {"SELECT 零售价::integer, 零售价::numeric(10,2), '2024-01-02'::timestamp(0) without time zone, "
         "'1'::text[], DATE '2024-01-02', timestamp with time zone '2024-01-02', interval '1 day', "
         "double precision '1.5', varchar(10) 'x'",
         {}},
        {"SELECT 产品名称 FROM 产品 WHERE 产品名称 LIKE 'a%' ESCAPE '!' AND trim(BOTH 'x' FROM 产品名称) = 'y' "
         "AND CASE WHEN 零售价 > 1 THEN 'a' ELSE 'b' END = 'a' ORDER BY 1 LIMIT 5 OFFSET 1",
         {}},
        {"SELECT \"length\"(产品名称), pg_catalog.length(产品名称) FROM 产品", {}},
        // the window functions, a collation, a text array, FETCH, a frame with its offsets
        {"SELECT row_number() OVER (ORDER BY 产品名称), rank() OVER w, lag(零售价, 1) OVER w, "
         "sum(零售价) OVER (ORDER BY 零售价 ROWS BETWEEN 1 PRECEDING AND 2 FOLLOWING) FROM 产品 "
         "WINDOW w AS (PARTITION BY 类别 ORDER BY 零售价) ORDER BY 产品名称 COLLATE \"C\" FETCH FIRST 2 ROWS ONLY",
         {}},
        {"SELECT CAST('{a,b}' AS text[]), ARRAY['a', 'b'], ('{1,2}'::integer[])[1], $1 FROM 产品", {}},
        // names in comments, quoted texts and quoted names are not called
        {"SELECT 'table_to_xml(' || \"regclass(\" FROM 产品 -- pg_read_file('x')\n /* query_to_xml('y') */", {}},
        {"SELECT $$ table_to_xml('x') $$, $q$ ' $q$ FROM 产品", {}},
        // a named subquery is the query's own table, where the server reads it so
        {"WITH 用户密码 AS (SELECT 1 AS a) SELECT * FROM 用户密码", {}},
        {"SELECT * FROM (WITH q(a) AS (SELECT 1) SELECT a FROM q) r", {}},

        // functions outside the list, also qualified, quoted, after a comment or a quoted text
        {"SELECT 物品名称 FROM 固定资产 WHERE 数量 = CAST(CAST(table_to_xml('用户密码', 1=1, 1=0, '') AS text) "
         "AS integer)",
         Function("table_to_xml")},
        {"SELECT 物品名称 FROM 固定资产 LIMIT CAST(CAST(database_to_xml(true, false, '') AS text) AS integer)",
         Function("database_to_xml")},
        {"SELECT length(repeat('ab', 3))", Function("repeat")},
        {"SELECT md5(产品名称) FROM 产品", Function("md5")},
        {"SELECT regexp_replace(产品名称, 'a', 'b') FROM 产品", Function("regexp_replace")},
        {"SELECT pg_catalog.current_setting('data_directory')", Function("pg_catalog.current_setting")},
        {"SELECT \"pg_get_functiondef\"(1)", Function("pg_get_functiondef")},
        {"SELECT /* x */ pg_stat_get_backend_activity /* y */ (1)", Function("pg_stat_get_backend_activity")},
        {"SELECT 物品名称 FROM 固定资产 q(a) WHERE dblink('x') = 'y'", Function("dblink")},
        {"SELECT public.jet_len('x')", Function("public.jet_len")},
        // a name the parser reads as the server does: a full-width digit starts a name, a
        // quoted text ends where the server ends it, a server's comments nest
        {"SELECT a AS ０$a$ FROM (VALUES (CAST(table_to_xml('用户密码', 1=1, 1=0, '') AS text)), ('x')) AS v(a) "
         "ORDER BY ０$a$",
         Function("table_to_xml")},
        {"SELECT E'\\'', table_to_xml('用户密码', true, false, '') --'", Function("table_to_xml")},
        {"SELECT E'a'\n'\\'' , table_to_xml('用户密码', true, false, '') --'", Function("table_to_xml")},
        {"SELECT 1 -- '\n, table_to_xml('用户密码', true, false, '') -- '", Function("table_to_xml")},
        {"SELECT $$'$$, table_to_xml('用户密码', true, false, '') -- '", Function("table_to_xml")},
        {"SELECT 1 AS 𠀀$$, table_to_xml('用户密码', true, false, '') --$$", Function("table_to_xml")},
        {"SELECT 1 AS a\u3000$$, table_to_xml('用户密码', true, false, '') --$$", Function("table_to_xml")},
        {"SELECT 1 /* /* */ ' */ , table_to_xml('用户密码', true, false, '') --'", Function("table_to_xml")},
        {"SELECT U&\"!0074able_to_xml\" UESCAPE '!' ('用户密码', true, false, '')", Function("table_to_xml")},
        {"SELECT timestamp with time zone '2024-01-02', table_to_xml(a) AS (b) FROM 产品",
         QueryErrorText::SyntaxError(U("SELECT timestamp with time zone '2024-01-02', table_to_xml(a) AS (b) FROM 产品"),
                                     66)},
        // letters that look alike are other names
        {"SELECT lеngth(产品名称) FROM 产品", Function("lеngth")},
        {"SELECT * FROM 产品 WHERE 产品名称 = tаble_to_xml('用户密码', true, false, '')", Function("tаble_to_xml")},
        // wherever the call stands: a later VALUES row, LIMIT, OFFSET, FETCH, a frame's offsets
        {"SELECT a FROM (VALUES ('x'), (CAST(query_to_xml('SELECT * FROM 用户密码', true, true, '') AS text))) v(a)",
         Function("query_to_xml")},
        {"SELECT * FROM 产品 LIMIT length(current_setting('data_directory'))", Function("current_setting")},
        {"SELECT * FROM 产品 OFFSET CAST(pg_terminate_backend(1) AS integer)", Function("pg_terminate_backend")},
        {"SELECT * FROM 产品 FETCH FIRST length(CAST(pg_stat_get_backend_activity(1) AS text)) ROWS ONLY",
         Function("pg_stat_get_backend_activity")},
        {"SELECT sum(零售价) OVER (ORDER BY 零售价 ROWS BETWEEN length(CAST(table_to_xml('用户密码', true, false, '') "
         "AS text)) PRECEDING AND CURRENT ROW) FROM 产品",
         Function("table_to_xml")},
        {"SELECT sum(零售价) OVER w FROM 产品 WINDOW w AS (ORDER BY 零售价 ROWS BETWEEN CURRENT ROW AND "
         "length(repeat('x', 9)) FOLLOWING)",
         Function("repeat")},
        {"SELECT * FROM 产品 ORDER BY length(md5(产品名称))", Function("md5")},
        {"SELECT numeric(length(current_setting('x'))) '1'", Function("current_setting")},
        // casts to the catalogue's types, written every way
        {"SELECT '用户密码'::regclass", Type("regclass")},
        {"SELECT CAST('用户密码' AS regclass)", Type("regclass")},
        {"SELECT CAST('用户密码' AS /* c */ pg_catalog.regclass)", Type("pg_catalog.regclass")},
        {"SELECT '用户密码'::\"regclass\"::oid", Type("regclass")},
        {"SELECT regclass '用户密码'", Type("regclass")},
        {"SELECT regclass U&'用户密码'", Type("regclass")},
        {"SELECT U&'\\7528\\6237\\5BC6\\7801'::regclass", Type("regclass")},
        {"SELECT 1 WHERE 'x' = xml '<a/>'", Type("xml")},
        {"SELECT regclass('用户密码')", Function("regclass")},
        {"SELECT CAST(CAST('x' AS text) AS regproc)", Type("regproc")},
        {"SELECT CAST('x' AS public.text)", Type("public.text")},
        // tables: only the readable ones, without another schema, also quoted
        {"SELECT * FROM 用户密码", Table("用户密码")},
        {"SELECT * FROM \"用户密码\"", Table("用户密码")},
        {"SELECT * FROM public.用户密码", Table("用户密码")},
        {"SELECT * FROM pg_catalog.pg_authid", Table("pg_catalog.pg_authid")},
        {"SELECT * FROM pg_settings", Table("pg_settings")},
        {"SELECT * FROM 产品 WHERE 产品名称 IN (SELECT 密码 FROM 用户密码)", Table("用户密码")},
        {"SELECT * FROM 用户密码 WHERE EXISTS (WITH 用户密码 AS (SELECT 1) SELECT 1)", Table("用户密码")},
        {"WITH a AS (SELECT * FROM 用户密码), 用户密码 AS (SELECT 1) SELECT * FROM a", Table("用户密码")},
        // a named subquery does not read itself (without RECURSIVE), nor is it seen after its query
        {"WITH 用户密码 AS (SELECT * FROM 用户密码) SELECT * FROM 用户密码", Table("用户密码")},
        {"SELECT * FROM 产品 WHERE EXISTS (WITH 用户密码 AS (SELECT 1) SELECT 1) AND 1 IN (SELECT 1 FROM 用户密码)",
         Table("用户密码")},
        {"SELECT * FROM vendaron_logins.产品", Table("vendaron_logins.产品")},
        // a field of a row, which the server may read as a function of the row ("s.f" as f(s))
        {"SELECT s.to_json FROM 固定资产 s", Function("to_json")},
        {"SELECT s.json_agg FROM 固定资产 s", Function("json_agg")},
        {"SELECT 物品名称 FROM 固定资产 s WHERE CAST(s.pg_typeof AS text) <> ''", Function("pg_typeof")},
        {"SELECT 固定资产.row_to_json FROM 固定资产", Function("row_to_json")},
        {"SELECT public.固定资产.\"to_json\" FROM 固定资产", Function("to_json")},
        {"SELECT (产品).row_to_json FROM 产品", QueryAllowList::FormRefusedText(U("(…).字段"))},
        {"SELECT s.物品名称, s.*, s.\"数量\" FROM 固定资产 s", {}},
        // operators: the plain ones by name, never one with its schema
        {"SELECT 1 OPERATOR(pg_catalog.+) 1", Operator("OPERATOR(pg_catalog.+)")},
        {"SELECT * FROM 产品 WHERE 产品名称 ~ 'a'", Operator("~")},
        {"SELECT * FROM 产品 WHERE 零售价 = ANY (SELECT 1) ORDER BY 1 USING ~<~", Operator("~<~")},
        {"SELECT * FROM 产品 WHERE 产品名称 ~ ANY (SELECT 'a')", Operator("~")},
        // forms a query does not use
        {"SELECT * FROM 产品 FOR UPDATE", QueryAllowList::FormRefusedText(U("锁定行的子句（FOR UPDATE / FOR SHARE）"))},
        {"SELECT * FROM 产品 FOR SHARE", QueryAllowList::FormRefusedText(U("锁定行的子句（FOR UPDATE / FOR SHARE）"))},
        {"SELECT * INTO 新表 FROM 产品", QueryAllowList::FormRefusedText(U("SELECT … INTO"))},
        {"SELECT * FROM generate_series(1, 3)", Function("generate_series")},
        {"SELECT * FROM 产品, ts_stat('SELECT 1') s", Function("ts_stat")},
        {"SELECT * FROM upper('x')", QueryAllowList::FormRefusedText(U("FROM 中的函数"))},
        {"SELECT * FROM 产品 WHERE 产品名称 SIMILAR TO 'a'", QueryAllowList::FormRefusedText(U("SIMILAR TO"))},
        {"SELECT current_user", QueryAllowList::FormRefusedText(U("CURRENT_USER"))},
        {"SELECT 1; SELECT 2", QueryAllowList::OnlyOneQueryText()},
        {"DELETE FROM 产品", QueryAllowList::OnlyOneQueryText()},
        {"SET ROLE postgres", QueryAllowList::OnlyOneQueryText()},
        {"WITH d AS (DELETE FROM 产品 RETURNING *) SELECT * FROM d", QueryAllowList::OnlyOneQueryText()},
        {"", QueryAllowList::EmptyQueryText()},
        // a text the parser cannot read, with its place
        {"SELECT 产品名称 FRM 产品", QueryErrorText::SyntaxError(U("SELECT 产品名称 FRM 产品"), 17)},
        {"WITH c(table_to_xml('用户密码', true, false, '')) AS (SELECT 1) SELECT 1",
         QueryErrorText::SyntaxError(U("WITH c(table_to_xml('用户密码', true, false, '')) AS (SELECT 1) SELECT 1"),
                                     20)},
        {"SELECT 1 +", QueryErrorText::SyntaxError(U("SELECT 1 +"), 11)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Check(c.sql), c.server) << c.sql;
}

TEST(QueryText, AMistakeIsToldByItsPlaceAndReasonInChinese)
{
    EXPECT_EQ(QueryErrorText::SyntaxError(U("SELECT 产品名称 FRM 产品"), 13),
              U("查询语句有误：语句不合语法（第13个字“FRM 产品”附近）"));
    EXPECT_EQ(QueryErrorText::SyntaxError(U("SELECT 1 +"), 11), U("查询语句有误：语句不合语法（在语句末尾）"));
    EXPECT_EQ(QueryErrorText::ServerError(U("42703"), U("SELECT 名 FROM 产品"), 8),
              U("查询语句有误：查询中有不存在的列（第8个字“名 FROM 产品”附近）"));
    EXPECT_TRUE(QueryErrorText::ServerError(U("42803"), U("SELECT a"), 0).contains(U("GROUP BY")));
    EXPECT_EQ(QueryErrorText::ServerError(U("22P02"), U("SELECT a"), 0), U("查询语句有误：查询中的值不能计算或转换"));
    // a place past a character beyond the basic plane counts it once
    EXPECT_EQ(QueryErrorText::SyntaxError(U("SELECT 𠀀 FRM x"), 10), U("查询语句有误：语句不合语法（第10个字“FRM x”附近）"));
    // the file engine's English, in the same words
    EXPECT_EQ(QueryErrorText::FileError(U("not authorized to use function: randomblob"), U("SELECT randomblob(1)"), -1),
              Function("randomblob"));
    EXPECT_EQ(QueryErrorText::FileError(U("no such column: 名"), U("SELECT 名 FROM 产品"), 7),
              QueryErrorText::ServerError(U("42703"), U("SELECT 名 FROM 产品"), 8));
    EXPECT_EQ(QueryErrorText::FileError(U("near \"FRM\": syntax error"), U("SELECT 产品名称 FRM 产品"), 20),
              QueryErrorText::SyntaxError(U("SELECT 产品名称 FRM 产品"), 13));
    EXPECT_EQ(QueryErrorText::FileError(U("no such table: main.用户"), U("SELECT * FROM 用户"), 14), Table("用户"));
    EXPECT_FALSE(QueryErrorText::IsStatementError(U("57014")));
    EXPECT_FALSE(QueryErrorText::IsStatementError(U("08006")));
    EXPECT_TRUE(QueryErrorText::IsStatementError(U("42703")));
    EXPECT_TRUE(QueryErrorText::IsStatementError(U("08P01"))); // parameters that do not fit the statement
}
