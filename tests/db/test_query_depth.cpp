// Texts nested too deep for the readers that recurse over them (the translation of the classic
// dialect, the server's parser and the walk of its tree) are refused before any of them reads
// the text; a long statement that is wide rather than deep passes.
#include "db/DbErrors.h"
#include "db/JetFunctions.h"
#include "db/PgQueryCheck.h"
#include "db/QueryDepth.h"
#include "db/TypedCondition.h"

#include <gtest/gtest.h>

namespace {

QString Nested(const QString& open, int levels, const QString& inner)
{
    return open.repeated(levels) + inner + QStringLiteral(")").repeated(levels);
}

QString Sum(int terms)
{
    QStringList t;
    for (int i = 0; i < terms; ++i)
        t << QStringLiteral("1");
    return t.join(QLatin1Char('+'));
}

// count texts of form, numbered from 0 (%1), joined by separator.
QString Listed(const QString& form, int count, const QString& separator)
{
    QStringList items;
    for (int i = 0; i < count; ++i)
        items << form.arg(i);
    return items.join(separator);
}

} // namespace

TEST(QueryDepthTest, TheTranslationRefusesBracketsNestedTooDeep)
{
    const QString deep[] = {
        QStringLiteral("SELECT %1 AS n").arg(Nested(QStringLiteral("("), 12000, QStringLiteral("1"))),
        QStringLiteral("SELECT %1 AS n").arg(Nested(QStringLiteral("abs("), 20000, QStringLiteral("1"))),
        // a quoted ")" closes nothing
        QStringLiteral("SELECT %1 AS n").arg(Nested(QStringLiteral("(')' || "), QueryDepth::kMaxBrackets + 1,
                                                    QStringLiteral("1"))),
    };
    for (SqlEngine engine : {SqlEngine::SQLite, SqlEngine::PostgreSQL}) {
        for (const QString& sql : deep) {
            try {
                JetSql::Translate(sql, engine);
                ADD_FAILURE() << "not refused: " << sql.left(40).toStdString();
            } catch (const CDbException& e) {
                EXPECT_EQ(e.Description(), QueryDepth::BracketsText());
            }
        }
        // as deep as allowed, and brackets in texts, names and comments
        const QString deepest = QStringLiteral("SELECT %1 AS n").arg(
            Nested(QStringLiteral("abs("), QueryDepth::kMaxBrackets, QStringLiteral("1")));
        EXPECT_NO_THROW(JetSql::Translate(deepest, engine));
        const QString quoted = QStringLiteral("SELECT '%1' AS [%1], \"%1\" -- %1\n FROM t /* %1 */")
                                   .arg(QStringLiteral("(").repeated(1000));
        EXPECT_NO_THROW(JetSql::Translate(quoted, engine));
    }
}

TEST(QueryDepthTest, ATypedConditionNestedTooDeepIsRefused)
{
    const QStringList columns = {QStringLiteral("数量")};
    EXPECT_FALSE(TypedCondition::IsAllowed(Nested(QStringLiteral("("), 20000, QStringLiteral("数量 > 0")), columns));
    EXPECT_FALSE(TypedCondition::IsAllowed(
        Nested(QStringLiteral("("), QueryDepth::kMaxBrackets + 1, QStringLiteral("数量 > 0")), columns));
    EXPECT_TRUE(TypedCondition::IsAllowed(
        Nested(QStringLiteral("("), QueryDepth::kMaxBrackets, QStringLiteral("数量 > 0")), columns));
}

// The server's check measures what its parser would nest: a run of operators as much as
// brackets; a list of values is wide and passes, however long.
TEST(QueryDepthTest, TheServerCheckRefusesWhatItsParserWouldNestTooDeep)
{
    const QStringList readable = {QStringLiteral("t")};
    QStringList values;
    for (int i = 0; i < 20000; ++i)
        values << QString::number(i);
    const struct {
        QString sql;
        QString refusal;
    } cases[] = {
        {QStringLiteral("SELECT %1 AS n").arg(Sum(75000)), QueryDepth::ServerDepthText()},
        {QStringLiteral("SELECT %1 AS n").arg(Nested(QStringLiteral("("), 12000, QStringLiteral("1"))),
         QueryDepth::ServerDepthText()},
        {QStringLiteral("SELECT %1 AS n").arg(Nested(QStringLiteral("abs("), 20000, QStringLiteral("1"))),
         QueryDepth::ServerDepthText()},
        {QStringLiteral("SELECT NOT %1 AS n").arg(QStringLiteral("NOT ").repeated(5000) + QStringLiteral("true")),
         QueryDepth::ServerDepthText()},
        // the server's own quoting hides nothing
        {QStringLiteral("SELECT E'\\'' AS a, $x$ ' $x$ AS b, %1 AS n").arg(Sum(75000)), QueryDepth::ServerDepthText()},
        {QStringLiteral("SELECT %1 AS n").arg(Sum(600)), QString()},
        // as deep as the check takes: the walk reads its tree
        {QStringLiteral("SELECT %1 AS n").arg(Nested(QStringLiteral("abs("), QueryDepth::kMaxServerDepth - 10,
                                                    QStringLiteral("1"))),
         QString()},
        {QStringLiteral("SELECT 1 AS n WHERE 1 IN (%1)").arg(values.join(QLatin1Char(','))), QString()},
        // wide, not deep: columns, rows and long sums side by side
        {QStringLiteral("SELECT %1 FROM t").arg(Listed(QStringLiteral("abs(n) AS c%1"), 1001, QStringLiteral(", "))),
         QString()},
        {QStringLiteral("VALUES %1").arg(Listed(QStringLiteral("(%1)"), 1001, QStringLiteral(", "))), QString()},
        {QStringLiteral("SELECT %1 FROM t")
             .arg(Listed(QStringLiteral("CASE WHEN n > %1 THEN 1 ELSE 0 END AS c%1"), 210, QStringLiteral(", "))),
         QString()},
        {QStringLiteral("SELECT %1 AS a, %1 AS b FROM t").arg(Sum(600)), QString()},
        {QStringLiteral("SELECT 1 AS n FROM t WHERE %1 > n AND %1 > n OR %1 > n").arg(Sum(600)), QString()},
        {QStringLiteral("SELECT %1 AS n FROM t UNION ALL SELECT %1 FROM t").arg(Sum(600)), QString()},
        {QStringLiteral("SELECT CASE WHEN %1 > n THEN %1 ELSE %1 END AS n FROM t").arg(Sum(600)), QString()},
        {QStringLiteral("VALUES (%1), (%1)").arg(Sum(600)), QString()},
        // one deep item is enough; queries joined one to the next, tables joined one to the
        // next and BETWEEN … AND nest whatever their lists
        {QStringLiteral("SELECT 1 AS a, %1 AS n FROM t").arg(Sum(1001)), QueryDepth::ServerDepthText()},
        {Listed(QStringLiteral("SELECT 1 AS a, %1 AS b"), 1001, QStringLiteral(" UNION ALL ")),
         QueryDepth::ServerDepthText()},
        {QStringLiteral("SELECT 1 AS n FROM t WHERE %1 true").arg(QStringLiteral("n BETWEEN 0 AND NOT ").repeated(600)),
         QueryDepth::ServerDepthText()},
        {QStringLiteral("SELECT 1 AS n FROM t t0 %1")
             .arg(Listed(QStringLiteral("JOIN t t%1 ON true ").repeated(10) + QStringLiteral("AND true "), 100,
                         QStringLiteral(" "))),
         QueryDepth::ServerDepthText()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PgQueryCheck::Refusal(c.sql, readable), c.refusal) << c.sql.left(60).toStdString();
}
