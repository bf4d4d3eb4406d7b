// Every kind of node the server's parser library knows (its own list, read from the library's
// description of its tree) is either priced by a rule of the check of an operator's query, or
// refused: a kind the check has no rule for counts as the largest value, so that a library
// with a new kind fails here until the kind is priced or known to be refused.
#include "db/PgQueryCheck.h"
#include "db/PgValueBound.h"

#include "support/Utf8Text.h"

#include <pg_query.h>

#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <map>

namespace {

// The kinds of node the parser library describes (the members of its Node), as its trees
// name them.
QStringList LibraryKinds()
{
    QFile file(QStringLiteral(VENDARON_PG_QUERY_PROTO));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QString text = QString::fromUtf8(file.readAll());
    const qsizetype node = text.indexOf(QRegularExpression(QStringLiteral("message\\s+Node\\s*\\{")));
    const qsizetype end = node < 0 ? -1 : text.indexOf(QLatin1String("\n}"), node);
    if (node < 0 || end < 0)
        return {};
    QStringList kinds;
    static const QRegularExpression member(QStringLiteral("json_name\\s*=\\s*\"(\\w+)\""));
    for (auto it = member.globalMatch(text.mid(node, end - node)); it.hasNext();)
        kinds << it.next().captured(1);
    return kinds;
}

// Whether the parse tree of sql holds a node of kind (a struct that the tree writes without
// its kind, by the field that holds it).
bool Holds(const QString& sql, const QString& kind)
{
    static const QHash<QString, QByteArray> fields{{U("Alias"), "alias"},
                                                   {U("WindowDef"), "over"},
                                                   {U("TypeName"), "typeName"},
                                                   {U("WithClause"), "withClause"}};
    PgQueryParseResult parsed = pg_query_parse(sql.toUtf8().constData());
    const QByteArray tree(parsed.error ? "" : parsed.parse_tree);
    pg_query_free_parse_result(parsed);
    return tree.contains("\"" + kind.toUtf8() + "\":") || (fields.contains(kind) && tree.contains("\"" + fields[kind] + "\":"));
}

QString Check(const QString& sql)
{
    static const QStringList readable{U("产品"), U("固定资产")};
    return PgQueryCheck::Refusal(sql, readable);
}

// A query whose one column is the product of two nodes of kind, each empty: what the check's
// walk makes of a node of that kind without a rule of its own.
QJsonObject ProductOf(const QString& kind)
{
    const QJsonObject node{{kind, QJsonObject()}};
    const QJsonObject product{{QStringLiteral("A_Expr"),
                               QJsonObject{{QStringLiteral("kind"), QStringLiteral("AEXPR_OP")},
                                           {QStringLiteral("name"),
                                            QJsonArray{QJsonObject{{QStringLiteral("String"),
                                                                    QJsonObject{{QStringLiteral("sval"), QStringLiteral("*")}}}}}},
                                           {QStringLiteral("lexpr"), node},
                                           {QStringLiteral("rexpr"), node}}}};
    const QJsonObject target{{QStringLiteral("ResTarget"), QJsonObject{{QStringLiteral("val"), product}}}};
    return QJsonObject{{QStringLiteral("targetList"), QJsonArray{target}},
                       {QStringLiteral("limitOption"), QStringLiteral("LIMIT_OPTION_DEFAULT")},
                       {QStringLiteral("op"), QStringLiteral("SETOP_NONE")}};
}

} // namespace

TEST(PgNodeKinds, EveryKindOfTheParserIsPricedByARuleOrRefused)
{
    const QString value = PgValueBound::ValueTooLargeText();
    const QString work = PgValueBound::WorkTooLargeText();
    // A number of 65,000 digits.
    const QString big = U("(1e65000 - 1)");
    // The kinds the check prices by a rule of their own, each with a statement that holds it:
    // a long number or text that passes through it is refused by its rule, an ordinary one
    // passes.
    const std::map<QString, std::pair<QString, QString>> priced = {
        {U("A_Const"), {U("SELECT %1 * %1 AS n").arg(big), work}},
        {U("ColumnRef"), {U("SELECT x * x AS n FROM (SELECT %1 AS x) AS s").arg(big), work}},
        {U("A_Expr"), {U("SELECT 数量 * 单价 + 1 AS n FROM 固定资产 WHERE 数量 BETWEEN 1 AND 3"), {}}},
        {U("BoolExpr"), {U("SELECT 1 AS n WHERE %1 * %1 > 0 AND true").arg(big), work}},
        {U("NullTest"), {U("SELECT (%1 * %1) IS NULL AS n").arg(big), work}},
        {U("BooleanTest"), {U("SELECT (%1 * %1 > 0) IS TRUE AS n").arg(big), work}},
        {U("CaseExpr"), {U("SELECT x * x AS n FROM (SELECT CASE WHEN 数量 > 0 THEN %1 ELSE 0 END AS x FROM 固定资产) AS s").arg(big), work}},
        {U("CaseWhen"), {U("SELECT x * x AS n FROM (SELECT CASE 数量 WHEN 1 THEN %1 END AS x FROM 固定资产) AS s").arg(big), work}},
        {U("CoalesceExpr"), {U("SELECT x * x AS n FROM (SELECT coalesce(NULL, %1) AS x) AS s").arg(big), work}},
        {U("MinMaxExpr"), {U("SELECT x * x AS n FROM (SELECT greatest(1, %1) AS x) AS s").arg(big), work}},
        {U("SQLValueFunction"), {U("SELECT current_date AS d, localtimestamp AS t"), {}}},
        {U("GroupingFunc"), {U("SELECT grouping(数量) AS g FROM 固定资产 GROUP BY 数量"), {}}},
        {U("FuncCall"), {U("SELECT sqrt(%1) AS n").arg(big), work}},
        {U("SubLink"), {U("SELECT x * x AS n FROM (SELECT (SELECT %1) AS x) AS s").arg(big), work}},
        {U("TypeCast"), {U("SELECT x * x AS n FROM (SELECT '{9e65000}'::numeric[] AS a, '1e65000'::numeric AS x) AS s"), work}},
        {U("TypeName"), {U("SELECT CAST(1.5 AS numeric(12, 2)) * 2 AS n, CAST(物品名称 AS numeric) * 2 AS m FROM 固定资产"), {}}},
        {U("CollateClause"), {U("SELECT x * x AS n FROM (SELECT %1 AS x ORDER BY 物品名称 COLLATE \"C\") AS s").arg(big), work}},
        {U("RowExpr"), {U("SELECT (1e65000 - 1, 2) = (1, 2) AS b, ROW(1, 2) = ROW(1, 2) AS c"), {}}},
        {U("A_ArrayExpr"), {U("SELECT x * x AS n FROM (SELECT (ARRAY[1, 2])[1] AS x) AS s"), work}},
        {U("A_Indirection"),
         {U("SELECT length((x*x)::text) AS n FROM (SELECT ('{9e65000}'::numeric[])[1] - 数量 AS x FROM 固定资产 WHERE 数量 = 1) AS s"),
          work}},
        {U("A_Indices"), {U("SELECT x * x AS n FROM (SELECT ('{1,2}'::int[])[1:2] AS y, (ARRAY[2])[1] AS x) AS s"), work}},
        {U("List"), {U("SELECT x * x AS n FROM (VALUES (%1)) AS v(x)").arg(big), work}},
        {U("SortBy"), {U("SELECT 1 AS n FROM 固定资产 ORDER BY %1 * %1").arg(big), work}},
        {U("GroupingSet"), {U("SELECT 数量 FROM 固定资产 GROUP BY ROLLUP (数量, %1 * %1)").arg(big), work}},
        {U("WindowDef"), {U("SELECT row_number() OVER (ORDER BY %1 * %1) AS n FROM 固定资产").arg(big), work}},
        {U("ResTarget"), {U("SELECT %1 * %1 AS n").arg(big), work}},
        {U("SelectStmt"), {U("SELECT x * x AS n FROM (SELECT %1 AS x UNION SELECT 1) AS s").arg(big), work}},
        {U("RangeSubselect"), {U("SELECT x * x AS n FROM (SELECT %1 AS x) AS s").arg(big), work}},
        {U("JoinExpr"), {U("SELECT 1 AS n FROM 固定资产 a JOIN 产品 b ON %1 * %1 > 0").arg(big), work}},
        {U("CommonTableExpr"), {U("WITH a AS (SELECT %1 AS x) SELECT x * x AS n FROM a").arg(big), work}},
        {U("WithClause"), {U("WITH RECURSIVE r(n) AS (SELECT 2::numeric UNION ALL SELECT n * n FROM r WHERE n < 1e100000) SELECT n FROM r"), work}},
        {U("RangeVar"), {U("SELECT 物品名称 || 备注 AS t FROM 固定资产"), {}}},
        {U("Alias"), {U("SELECT s.x * s.x AS n FROM (SELECT %1 AS x) AS s").arg(big), work}},
        {U("ParamRef"), {U("SELECT $1 * $1 AS n"), work}},
        {U("String"), {U("SELECT length(replace(物品名称, 'a', 物品名称)) AS n FROM 固定资产"), value}},
        {U("Integer"), {U("SELECT '{1,2}'::int[] AS a, ARRAY[1, 2] AS b"), {}}},
        {U("A_Star"), {U("SELECT * FROM 固定资产"), {}}},
    };
    const QStringList kinds = LibraryKinds();
    ASSERT_GT(kinds.size(), 200) << "the parser library's list of node kinds was not read from " << VENDARON_PG_QUERY_PROTO;
    for (const QString& kind : kinds) {
        const auto rule = priced.find(kind);
        if (rule != priced.end()) {
            const auto& [sql, refusal] = rule->second;
            EXPECT_TRUE(Holds(sql, kind)) << kind.toStdString() << ": " << sql.left(200).toStdString();
            EXPECT_EQ(Check(sql), refusal) << kind.toStdString() << ": " << sql.left(200).toStdString();
            continue;
        }
        // no rule of its own: the largest value, refused
        PgValueBound::CCheckSteps steps;
        EXPECT_FALSE(PgValueBound::Refusal(ProductOf(kind), steps).isEmpty())
            << kind.toStdString() << " has no rule of the check, and a value of it was priced";
    }
    // every kind priced here is one the library knows
    for (const auto& [kind, statement] : priced)
        EXPECT_TRUE(kinds.contains(kind)) << kind.toStdString();
}
