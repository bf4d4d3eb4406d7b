// The check of a query for a server takes steps in proportion to the statement's text,
// whatever it nests (a recursive named subquery within another's is refused, not priced over
// and over), and ends at the next look when it is asked to stop.
#include "db/PgQueryCheck.h"
#include "db/PgValueBound.h"

#include "support/Utf8Text.h"

#include <pg_query.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

const QStringList& Readable()
{
    static const QStringList readable{U("产品"), U("固定资产")};
    return readable;
}

// The most steps the check takes per character of a statement.
constexpr unsigned long long kStepsPerCharacter = 20;

// Recursive named subqueries nested levels deep, none growing: each one reads the next in its
// condition (form 0), in its first turn (form 1), or in a named subquery of its own (form 2).
// A check that priced each one in every turn of those around it would take hours at 30 levels.
QString Nested(int levels, int form)
{
    QString inner = U("SELECT 3 AS m");
    for (int i = levels; i >= 1; --i) {
        const QString name = U("r%1").arg(i);
        switch (form) {
        case 0:
            inner = U("WITH RECURSIVE %1(n) AS (SELECT 1 UNION ALL SELECT 1 FROM %1 WHERE EXISTS (%2)) SELECT 1 AS m FROM %1")
                        .arg(name, inner);
            break;
        case 1:
            inner = U("WITH RECURSIVE %1(n) AS (SELECT 1 FROM (%2) AS q UNION ALL SELECT 1 FROM %1 WHERE false) SELECT 1 AS m "
                      "FROM %1")
                        .arg(name, inner);
            break;
        default:
            inner = U("WITH RECURSIVE %1(n) AS (WITH q AS (%2) SELECT 1 FROM q UNION ALL SELECT 1 FROM %1 WHERE false) "
                      "SELECT 1 AS m FROM %1")
                        .arg(name, inner);
            break;
        }
    }
    return inner;
}

// Recursive named subqueries side by side, each reading the one before.
QString Chained(int count)
{
    QStringList named{U("r1(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r1 WHERE n < 3)")};
    for (int i = 2; i <= count; ++i)
        named << U("r%1(n) AS (SELECT max(n) FROM r%2 UNION ALL SELECT n + 1 FROM r%1 WHERE n < 3)").arg(i).arg(i - 1);
    return U("WITH RECURSIVE %1 SELECT n FROM r%2").arg(named.join(U(", "))).arg(count);
}

} // namespace

TEST(PgCheckSteps, NestedRecursionIsDecidedInStepsInProportionToTheText)
{
    for (const int levels : {20, 30, 1000}) {
        for (const int form : {0, 1, 2}) {
            const QString sql = Nested(levels, form);
            const std::string what = std::to_string(levels) + " levels, form " + std::to_string(form);
            const unsigned long long most = kStepsPerCharacter * static_cast<unsigned long long>(sql.size());
            unsigned long long steps = 0;
            EXPECT_FALSE(PgQueryCheck::Refusal(sql, Readable(), {}, {}, &steps).isEmpty()) << what;
            EXPECT_LE(steps, most) << what;
            // the administrator's statement: what it surely asks, in as few steps
            steps = 0;
            PgQueryCheck::ProvenRefusal(sql, {}, &steps);
            EXPECT_LE(steps, most) << what << " (the administrator's)";
        }
    }
    // side by side, each priced once in its turns
    for (const int count : {20, 30, 300}) {
        const QString sql = Chained(count);
        unsigned long long steps = 0;
        const QString refusal = PgQueryCheck::Refusal(sql, Readable(), {}, {}, &steps);
        EXPECT_NE(refusal, PgValueBound::CheckTooLongText()) << count;
        EXPECT_LE(steps, kStepsPerCharacter * static_cast<unsigned long long>(sql.size())) << count;
    }
}

// Asked to stop, a check ends at its next look, having decided nothing; it looks every few
// steps.
TEST(PgCheckSteps, ACheckAskedToStopEndsAtItsNextLook)
{
    QStringList columns;
    for (int i = 0; i < 1000; ++i)
        columns << U("length(物品名称 || 备注) + %1 AS n%1").arg(i);
    const QString sql = U("SELECT %1 FROM 固定资产").arg(columns.join(U(", ")));
    int looks = 0;
    unsigned long long steps = 0;
    EXPECT_EQ(PgQueryCheck::Refusal(sql, Readable(), [&looks] { return ++looks > 1000000; }, {}, &steps), QString());
    ASSERT_GT(looks, 3);
    EXPECT_LE(steps, static_cast<unsigned long long>(looks) * 2 * PgValueBound::kStepsBetweenLooks);
    for (const bool administrator : {false, true}) {
        looks = 0;
        const auto stopAtThird = [&looks] { return ++looks == 3; };
        if (administrator)
            EXPECT_THROW(PgQueryCheck::ProvenRefusal(sql, stopAtThird), PgValueBound::CheckStopped);
        else
            EXPECT_THROW(PgQueryCheck::Refusal(sql, Readable(), stopAtThird), PgValueBound::CheckStopped);
        EXPECT_EQ(looks, 3) << administrator;
    }
}

// A check past its steps refuses with its own words, whatever it would have decided (the
// administrator's statement is then the server's to decide); a text too long for any check
// is refused before it is read.
TEST(PgCheckSteps, ACheckPastItsStepsIsRefusedWithItsOwnReason)
{
    const QString sql = U("SELECT 数量 * 单价 AS n FROM 固定资产 WHERE 物品名称 LIKE '%桌%'");
    PgQueryParseResult parsed = pg_query_parse(sql.toUtf8().constData());
    ASSERT_EQ(parsed.error, nullptr);
    const QJsonObject stmt = QJsonDocument::fromJson(parsed.parse_tree)
                                 .object()
                                 .value(U("stmts"))
                                 .toArray()
                                 .first()
                                 .toObject()
                                 .value(U("stmt"))
                                 .toObject();
    pg_query_free_parse_result(parsed);
    ASSERT_TRUE(stmt.contains(U("SelectStmt")));
    for (const unsigned long long left : {0ull, 5ull, 1000000ull}) {
        PgValueBound::CCheckSteps steps;
        steps.Take(PgValueBound::kMaxCheckSteps - left);
        const QString refusal = PgValueBound::Refusal(stmt.value(U("SelectStmt")).toObject(), steps);
        EXPECT_EQ(refusal, left < 100 ? PgValueBound::CheckTooLongText() : QString()) << left;
    }
    PgValueBound::CCheckSteps steps;
    steps.Take(PgValueBound::kMaxCheckSteps);
    EXPECT_EQ(PgValueBound::ProvenRefusal(stmt, steps), QString());
    // a text whose reading alone would pass the steps
    const QString huge = U("SELECT '") + QString(16 << 20, QLatin1Char('x')) + U("' AS t");
    unsigned long long taken = 0;
    EXPECT_EQ(PgQueryCheck::Refusal(huge, Readable(), {}, {}, &taken), PgValueBound::CheckTooLongText());
    EXPECT_GT(taken, PgValueBound::kMaxCheckSteps);
}
