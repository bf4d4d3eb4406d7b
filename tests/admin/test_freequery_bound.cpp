// Statements made at random from what a clerk's query may hold (the allowed functions and
// operators, subqueries, named subqueries in any order, CASE, ANY/ALL, casts, arrays and their
// elements, rows, ranges, numbers read from texts) over long texts and long numbers: each one the screen runs ends on the server within a moment of its stop,
// and each one refused or failed says why in Chinese. The seed of each run is printed;
// VENDARON_BOUND_SEEDS=N runs N seeds, VENDARON_BOUND_SEED=S runs seed S again.
#include "admin/FreeQuery.h"
#include "core/Rights.h"
#include "support/AppFixture.h"
#include "support/TestEngine.h"
#include "support/Utf8Text.h"

#include <QElapsedTimer>
#include <QRegularExpression>

#include <chrono>
#include <cstdio>
#include <random>
#include <thread>

namespace {

constexpr int kClerk = RIGHT_SALES | RIGHT_STOCK;
constexpr int kStatementsPerSeed = 300;
// how long a statement that runs is let run before its stop
constexpr int kRunMs = 100;
// how soon after its stop the statement has ended, on the server too
constexpr qint64 kEndMs = 2000;

// The statements of one seed. Texts and numbers are made by separate rules, so that most of
// what is made is valid; what is not fails on the server, which is an end too.
class StatementMaker {
public:
    explicit StatementMaker(quint64 seed) : m_rng(seed) {}

    QString Next()
    {
        m_text = {U("物品名称"), U("备注")};
        m_numbers = {U("数量"), U("单价")};
        switch (Pick(4)) {
        case 0:
            return U("SELECT %1 FROM 固定资产%2").arg(Targets(), Maybe(U(" WHERE ") + Truth(2)));
        case 1: {
            const QString inner = U("SELECT %1 AS x, %2 AS y FROM 固定资产").arg(Text(3), Pick(2) ? LongNumber() : Number(3));
            m_text = {U("x")};
            m_numbers = {U("y")};
            return U("SELECT %1 FROM (%2) AS s%3").arg(Targets(), inner, Maybe(U(" WHERE ") + Truth(1)));
        }
        case 2: {
            // a reads b; written in either order (RECURSIVE lets a name come before it is made)
            const QString b = U("b AS (SELECT %1 AS x, %2 AS y FROM 固定资产)").arg(Text(3), Pick(2) ? LongNumber() : Number(3));
            m_text = {U("x")};
            m_numbers = {U("y")};
            const QString a = U("a AS (SELECT %1 AS u, %2 AS v FROM b)").arg(Text(2), Pick(2) ? U("strpos(x, %1)").arg(Pattern()) : Number(2));
            m_text = {U("u")};
            m_numbers = {U("v")};
            const bool aFirst = Pick(2) == 0;
            return U("WITH RECURSIVE %1, %2 SELECT %3 FROM a").arg(aFirst ? a : b, aFirst ? b : a, Targets());
        }
        default: {
            // a number or a text that changes at every turn of a recursion
            const bool text = Pick(2) == 0;
            const QString first = text ? Text(2) : Number(2);
            m_text = {U("r")};
            m_numbers = {U("r")};
            const QString next = text ? Text(1) : Number(1);
            return U("WITH RECURSIVE t(r) AS (SELECT %1 UNION ALL SELECT %2 FROM t WHERE %3) SELECT %4 FROM t")
                .arg(first, next, Truth(1), Targets());
        }
        }
    }

private:
    int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_rng); }
    QString Maybe(const QString& part) { return Pick(2) == 0 ? part : QString(); }
    QString One(const QStringList& list) { return list.at(Pick(int(list.size()))); }

    // A number of thousands of digits.
    QString LongNumber()
    {
        const QString digits = QString::number(QList<int>{20000, 65000, 131000}.at(Pick(3)));
        switch (Pick(3)) {
        case 0:
            return U("(1e%1 - 1)").arg(digits);
        case 1:
            return U("(%1 + 1e%2 - 2)").arg(One(m_numbers), digits);
        default:
            return U("('1e%1'::numeric - 2)").arg(digits);
        }
    }

    // A text searched for that almost matches a long text of "x" at each of its places.
    QString Pattern() { return U("'b%1'").arg(QString(1 + Pick(3000), QLatin1Char('x'))); }

    // One to three columns, each the length of a value read by a row of terms.
    QString Targets()
    {
        QStringList targets;
        const int n = 1 + Pick(3);
        for (int i = 0; i < n; ++i) {
            const int kind = Pick(3);
            const QString term = kind == 0   ? U("length(%1)").arg(Text(3))
                                 : kind == 1 ? U("length((%1)::text)").arg(Number(3))
                                             : U("length((%1 * %2)::text)").arg(One(m_numbers), One(m_numbers));
            // (a long term is repeated less: the statement stays a few hundred kilobytes)
            const int repeats = std::min(QList<int>{1, 5, 50, 400}.at(Pick(4)), term.size() > 2000 ? 5 : 400);
            QStringList terms;
            for (int r = 0; r < repeats; ++r)
                terms << term;
            targets << U("%1 AS n%2").arg(terms.join(U(" + "))).arg(i);
        }
        return targets.join(U(", "));
    }

    QString Text(int depth)
    {
        if (depth <= 0 || Pick(4) == 0) {
            switch (Pick(3)) {
            case 0:
                return One(m_text);
            case 1:
                return U("'%1'").arg(QString(1 + Pick(3000), QLatin1Char('x')));
            default:
                return One({U("'a'"), U("'x'"), U("''"), U("'1e60000'"), Pattern()});
            }
        }
        const int d = depth - 1;
        switch (Pick(14)) {
        case 0:
        case 1:
            return U("replace(%1, 'x', 'xxxxxxxxxx')").arg(Text(d + 1));
        case 2:
            return U("%1 || %2").arg(Text(d), Text(d));
        case 3:
            return U("%1(%2)").arg(One({U("upper"), U("lower"), U("trim")}), Text(d));
        case 4:
            return U("substr(%1, 2)").arg(Text(d));
        case 5:
            return U("CASE WHEN %1 THEN %2 ELSE %3 END").arg(Truth(d), Text(d), Text(d));
        case 6:
            return U("coalesce(%1, %2)").arg(Text(d), Text(d));
        case 7:
            return U("(%1)::text").arg(Number(d));
        case 8:
            return U("replace(%1, %2, %3)").arg(Text(d), Text(d), Text(d));
        case 9:
            return U("(SELECT %1 FROM 固定资产 LIMIT 1)").arg(Text(d));
        case 10:
            // an array, a row, a range as their texts
            return One({U("(ARRAY[%1, %2])::text"), U("ROW(%1, %2)::text"), U("('[' || %1 || ',' || %2 || ']')::numrange::text")})
                .arg(Text(d), Text(d));
        case 11:
            // an element of an array read from a text
            return U("(('{' || %1 || '}')::text[])[1]").arg(Text(d));
        case 12:
            // a whole row of a subquery
            return U("(SELECT r FROM (SELECT %1 AS a, %2 AS b) AS r)::text").arg(Text(d), Number(d));
        default:
            return U("jet_concat(%1, %2)").arg(Text(d), Text(d));
        }
    }

    QString Number(int depth)
    {
        if (depth <= 0 || Pick(3) == 0) {
            const QString digits = QString::number(QList<int>{2, 300, 20000, 65000, 131000}.at(Pick(5)));
            switch (Pick(7)) {
            case 0:
            case 1:
                return One(m_numbers);
            case 2:
                return QString::number(Pick(10));
            case 3:
                return U("(1e%1 - 1)").arg(digits);
            case 4:
                return U("(%1 + 1e%2 - 2)").arg(One(m_numbers), digits);
            case 5:
                return U("('1e%1'::numeric - 2)").arg(digits);
            default:
                return QString(1 + Pick(3000), QLatin1Char('9'));
            }
        }
        const int d = depth - 1;
        switch (Pick(18)) {
        case 0:
        case 1:
            return U("(%1 %2 %3)").arg(Number(d), One({U("+"), U("-"), U("*"), U("/"), U("%")}), Number(d));
        case 2:
        case 12:
        case 13:
            return U("(%1 * %2)").arg(Number(d), Number(d));
        case 3:
            return U("power(%1, %2)").arg(Number(d), Pick(2) == 0 ? QString::number(2 + Pick(4)) : Number(d));
        case 4:
            return U("sqrt(abs(%1))").arg(Number(d));
        case 5:
            return U("mod(%1, %2)").arg(Number(d), Number(d));
        case 6:
            return U("%1(%2)").arg(One({U("round"), U("abs"), U("trunc"), U("floor")}), Number(d));
        case 7:
            return U("length(%1)").arg(Text(d));
        case 8:
            return U("strpos(%1, %2)").arg(Text(d), Text(d));
        case 9:
            return U("CASE WHEN %1 THEN %2 ELSE %3 END").arg(Truth(d), Number(d), Number(d));
        case 10:
            return U("(%1)::numeric").arg(Text(d));
        case 14:
            // a number hidden in an array's text, written or made
            return One({U("(('{%1}'::numeric[])[1] - %2)"), U("(('{' || (%1)::text || '}')::numeric[])[1] + %2")})
                .arg(Pick(2) ? U("9e%1").arg(QList<int>{300, 20000, 65000}.at(Pick(3))) : QString::number(Pick(10)), Number(d));
        case 15:
            // a number through its text
            return U("((%1)::text::numeric)").arg(Number(d));
        case 16:
            return U("(ARRAY[%1, %2])[%3]").arg(Number(d), Number(d)).arg(1 + Pick(2));
        case 17:
            // a range's bound, a row's field through its text
            return One({U("upper(('[0,' || (%1)::text || ']')::numrange)"), U("(SELECT (a).b FROM (SELECT ROW(1, %1) AS a) AS r)")})
                .arg(Number(d));
        default:
            return U("(SELECT max(%1) FROM 固定资产)").arg(Number(d));
        }
    }

    QString Truth(int depth)
    {
        const int d = std::max(0, depth - 1);
        switch (Pick(6)) {
        case 0:
            return U("%1 > %2").arg(Number(d), Number(d));
        case 1:
            return U("%1 LIKE %2").arg(Text(d), Text(d));
        case 2:
            return U("%1 LIKE '%' || %2 || '%'").arg(Text(d), Text(d));
        case 3:
            return U("%1 LIKE ANY (SELECT %2 FROM 固定资产)").arg(Text(d), Text(d));
        case 4:
            return U("%1 %2 (SELECT %3 FROM 固定资产)").arg(Number(d), One({U("= ANY"), U("< ALL")}), Number(d));
        default:
            return U("EXISTS (SELECT 1 FROM 固定资产 WHERE %1 = %2)").arg(Text(d), Text(d));
        }
    }

    std::mt19937_64 m_rng;
    QStringList m_text;
    QStringList m_numbers;
};

// A statement as a failure shows it: its start and its end, its long runs of one letter
// shortened.
std::string Shown(const QString& sql)
{
    QString s = sql;
    s.replace(QRegularExpression(U("(x|9|length\\(x\\) \\+ ){40,}")), U("…"));
    return (s.size() > 4000 ? s.left(2000) + U(" … ") + s.right(2000) : s).toStdString();
}

bool SaysWhyInChinese(const QString& message)
{
    for (const QChar ch : message)
        if (ch.unicode() >= 0x4E00 && ch.unicode() <= 0x9FFF)
            return true;
    return false;
}

std::vector<quint64> Seeds()
{
    const QByteArray one = qgetenv("VENDARON_BOUND_SEED");
    if (!one.isEmpty())
        return {one.toULongLong()};
    const int n = std::max(1, qEnvironmentVariableIntValue("VENDARON_BOUND_SEEDS"));
    std::random_device device;
    std::vector<quint64> seeds;
    for (int i = 0; i < n; ++i)
        seeds.push_back((quint64(device()) << 32) | device());
    return seeds;
}

class FreeQueryBoundTest : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        Db().Execute(U("INSERT INTO 固定资产 (物品名称, 数量, 单价, 备注) VALUES ('桌', 1, 2.5, 'xx')"));
        Db().Execute(U("INSERT INTO 固定资产 (物品名称, 数量, 单价) VALUES ('椅xxx', 3, 7)"));
    }
    void TearDown() override
    {
        CFreeQuery::SetTimeLimitMs(60000);
        AppFixture::TearDown();
    }
    struct Ended {
        QString message; // empty: it ran to its end or was stopped
        int computing = 0; // the server's sessions still computing at the end of the wait
        qint64 afterStopMs = 0;
    };
    // Runs sql for a clerk, stops it after kRunMs when it still runs, and waits (up to kEndMs
    // after the stop) until no session of the server computes any more.
    Ended RunAndStop(const QString& sql)
    {
        CFreeQuery q(Db(), kClerk);
        q.Start(sql);
        QElapsedTimer clock;
        clock.start();
        while (q.IsRunning() && clock.elapsed() < kRunMs) {
            q.Poll();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        QElapsedTimer sinceStop;
        sinceStop.start();
        if (q.IsRunning())
            q.Stop();
        Ended e;
        e.message = q.Finish();
        e.computing = Computing();
        while (e.computing != 0 && sinceStop.elapsed() < kEndMs) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            e.computing = Computing();
        }
        e.afterStopMs = sinceStop.elapsed();
        // the next statement starts only once this one has ended everywhere
        for (int w = 0; w < 600 && Computing() != 0; ++w)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        return e;
    }
    // The server's sessions of the free query that still compute (none on a file, whose
    // statement ends with its program).
    int Computing()
    {
        if (!TestEngine::IsPg())
            return 0;
        return Db()
            .QueryValue(U("SELECT COUNT(*) FROM pg_stat_activity WHERE datname = current_database() "
                          "AND pid <> pg_backend_pid() AND backend_type = 'client backend' AND state <> 'idle'"))
            .toInt();
    }
};

} // namespace

TEST_F(FreeQueryBoundTest, EveryStatementEndsAtItsStopOrIsRefusedWithItsReason)
{
    CFreeQuery::SetTimeLimitMs(20000);
    for (const quint64 seed : Seeds()) {
        std::printf("VENDARON_BOUND_SEED=%llu\n", static_cast<unsigned long long>(seed));
        std::fflush(stdout);
        SCOPED_TRACE(U("VENDARON_BOUND_SEED=%1").arg(seed).toStdString());
        StatementMaker maker(seed);
        int ran = 0;
        int refused = 0;
        for (int i = 0; i < kStatementsPerSeed; ++i) {
            const QString sql = maker.Next();
            const Ended e = RunAndStop(sql);
            EXPECT_EQ(e.computing, 0) << "still computed " << e.afterStopMs << " ms after its stop: " << Shown(sql);
            if (e.message.isEmpty())
                ++ran;
            else
                ++refused;
            EXPECT_TRUE(e.message.isEmpty() || SaysWhyInChinese(e.message))
                << e.message.toStdString() << ": " << Shown(sql);
        }
        std::printf("%d statements ran (or were stopped), %d were refused or failed\n", ran, refused);
        EXPECT_GT(ran, 0);
        EXPECT_GT(refused, 0);
    }
}

// A long expression with subqueries the planner thinks long, which a server would compile to
// machine code for many seconds in one step, ends at its stop.
TEST_F(FreeQueryBoundTest, ALongExpressionEndsAtItsStop)
{
    QStringList terms;
    for (int i = 0; i < 90; ++i)
        terms << U("(CASE WHEN 备注 LIKE ANY (SELECT 'x' FROM 固定资产 a, 固定资产 b) THEN 1 ELSE 2 END)");
    const Ended e = RunAndStop(U("SELECT %1 AS n FROM 固定资产").arg(terms.join(U(" + "))));
    EXPECT_EQ(e.computing, 0) << "still computed " << e.afterStopMs << " ms after its stop";
    EXPECT_TRUE(e.message.isEmpty() || SaysWhyInChinese(e.message)) << e.message.toStdString();
}
