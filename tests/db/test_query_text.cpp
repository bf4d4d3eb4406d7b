// The check of an operator's own statement text, made before the statement reaches an
// engine: the names before a parenthesis and the types of casts, read as each engine reads
// the text.
#include "db/QueryAllowList.h"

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

} // namespace

TEST(QueryText, OnlyAllowedFunctionsWordsAndPlainTypesPass)
{
    const struct {
        const char* sql;
        QString server; // the refusal on a server ("" passes)
        QString file;   // the refusal on a file
    } cases[] = {
        // the functions of the allow-list, the words of the language, casts to plain types
        {"SELECT a.产品名称 FROM 产品 a JOIN (SELECT 物品名称 FROM 固定资产) q ON (a.产品名称 = q.物品名称)", {}, {}},
        {"SELECT 产品名称 FROM 产品 UNION (SELECT 物品名称 FROM 固定资产) INTERSECT (SELECT 'x')", {}, {}},
        {"SELECT count(*) FILTER (WHERE 零售价 > 5), sum(零售价) OVER (PARTITION BY upper(产品名称)) FROM 产品", {}, {}},
        {"SELECT * FROM 产品 JOIN 仓库 USING (仓库名称) WHERE EXISTS (SELECT 1) AND 1 IN (VALUES (1), (2))", {}, {}},
        {"WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c WHERE n < 3), d(m) AS (SELECT 2) "
         "SELECT * FROM c, d",
         {}, {}},
        {"SELECT q.a FROM (VALUES (1, 2)) q(a, b) JOIN (SELECT 1) AS r(c) ON (q.a = r.c)", {}, {}},
        {"SELECT CAST(零售价 AS integer), CAST(零售价 AS numeric(10, 2)), CAST(零售价 AS double precision), "
         "CAST('2024-01-02' AS date), CAST('1' AS pg_catalog.int4) FROM 产品",
         {}, Type("pg_catalog.int4")},
        {"SELECT 零售价::integer, 零售价::numeric(10,2), '2024-01-02'::timestamp(0) without time zone, "
         "'1'::text[], DATE '2024-01-02', timestamp with time zone '2024-01-02', interval '1 day', "
         "double precision '1.5', varchar(10) 'x'",
         {}, {}},
        {"SELECT 产品名称 FROM 产品 WHERE 产品名称 LIKE 'a%' ESCAPE '!' AND trim(BOTH 'x' FROM 产品名称) = 'y' "
         "AND CASE WHEN 零售价 > 1 THEN 'a' ELSE 'b' END = 'a' ORDER BY 1 LIMIT 5 OFFSET 1",
         {}, {}},
        {"SELECT \"length\"(产品名称), pg_catalog.length(产品名称) FROM 产品", {}, Function("pg_catalog.length")},
        // names in comments, quoted texts and quoted names are not called
        {"SELECT 'table_to_xml(' || \"regclass(\" FROM 产品 -- pg_read_file('x')\n /* query_to_xml('y') */", {}, {}},
        {"SELECT $$ table_to_xml('x') $$, $q$ ' $q$ FROM 产品", {}, Function("table_to_xml")},
        // functions outside the list, also qualified, quoted, after a comment or a quoted text
        {"SELECT 物品名称 FROM 固定资产 WHERE 数量 = CAST(CAST(table_to_xml('用户密码', 1=1, 1=0, '') AS text) "
         "AS integer)",
         Function("table_to_xml"), Function("table_to_xml")},
        {"SELECT 物品名称 FROM 固定资产 LIMIT CAST(CAST(database_to_xml(true, false, '') AS text) AS integer)",
         Function("database_to_xml"), Function("database_to_xml")},
        {"SELECT length(repeat('ab', 3))", Function("repeat"), Function("repeat")},
        {"SELECT pg_catalog.current_setting('data_directory')", Function("pg_catalog.current_setting"),
         Function("pg_catalog.current_setting")},
        {"SELECT \"pg_get_functiondef\"(1)", Function("pg_get_functiondef"), Function("pg_get_functiondef")},
        {"SELECT /* x */ pg_stat_get_backend_activity /* y */ (1)", Function("pg_stat_get_backend_activity"),
         Function("pg_stat_get_backend_activity")},
        {"SELECT 物品名称 FROM 固定资产 q(a) WHERE dblink('x') = 'y'", Function("q"), Function("q")},
        // a quoted text that ends where the engine ends it: E'\'' holds a quote on a server
        // (on a file a text that runs on to 用户密码), and a comment's quote opens no text
        {"SELECT E'\\'', table_to_xml('用户密码', true, false, '') --'", Function("table_to_xml"),
         Type("用户密码")},
        {"SELECT E'a'\n'\\'' , table_to_xml('用户密码', true, false, '') --'", Function("table_to_xml"),
         Type("用户密码")},
        {"SELECT 1 -- '\n, table_to_xml('用户密码', true, false, '') -- '", Function("table_to_xml"),
         Function("table_to_xml")},
        {"SELECT $$'$$, table_to_xml('用户密码', true, false, '') -- '", Function("table_to_xml"),
         Type("用户密码")},
        // a character beyond ASCII is part of a name, also a blank or a sign before "$$"
        {"SELECT 1 AS 𠀀$$, table_to_xml('用户密码', true, false, '') --$$", Function("table_to_xml"),
         Function("table_to_xml")},
        {"SELECT 1 AS a\u3000$$, table_to_xml('用户密码', true, false, '') --$$", Function("table_to_xml"),
         Function("table_to_xml")},
        // a server's comments nest: the quote in the comment opens no text
        {"SELECT 1 /* /* */ ' */ , table_to_xml('用户密码', true, false, '') --'", Function("table_to_xml"),
         Type("用户密码")},
        // the named subqueries' columns are names only, and only a query's WITH names them
        {"WITH c(table_to_xml('用户密码', true, false, '')) AS (SELECT 1) SELECT 1", Function("c"), Function("c")},
        {"SELECT timestamp with time zone '2024-01-02', table_to_xml(a) AS (b) FROM 产品", Function("table_to_xml"),
         Function("table_to_xml")},
        {"SELECT * FROM (WITH q(a) AS (SELECT 1) SELECT a FROM q) r", {}, {}},
        // casts to the catalogue's types, written every way
        {"SELECT '用户密码'::regclass", Type("regclass"), Type("regclass")},
        {"SELECT CAST('用户密码' AS regclass)", Type("regclass"), Type("regclass")},
        {"SELECT CAST('用户密码' AS /* c */ pg_catalog.regclass)", Type("pg_catalog.regclass"),
         Type("pg_catalog.regclass")},
        {"SELECT '用户密码'::\"regclass\"::oid", Type("regclass"), Type("regclass")},
        {"SELECT regclass '用户密码'", Type("regclass"), Type("regclass")},
        {"SELECT 1 WHERE 'x' = xml '<a/>'", Type("xml"), Type("xml")},
        {"SELECT regclass('用户密码')", Function("regclass"), Function("regclass")},
        {"SELECT CAST(CAST('x' AS text) AS regproc)", Type("regproc"), Type("regproc")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(QueryAllowList::TextRefusal(U(c.sql), true), c.server) << "server: " << c.sql;
        EXPECT_EQ(QueryAllowList::TextRefusal(U(c.sql), false), c.file) << "file: " << c.sql;
    }
}
