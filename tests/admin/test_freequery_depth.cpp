// A statement from outside (我的查询.txt, a .Sql file, the search box) nested too deep is
// refused with its reason before anything reads it, on both engines and for every operator; a
// long statement that is not too deep runs.
#include "admin/FreeQuery.h"
#include "core/Rights.h"
#include "db/QueryDepth.h"
#include "support/AppFixture.h"
#include "support/TestEngine.h"
#include "support/Utf8Text.h"

#include <QFile>
#include <QTemporaryDir>

namespace {

constexpr int kClerk = RIGHT_SALES | RIGHT_STOCK;

// 1+1+…, terms long.
QString Terms(int terms)
{
    QStringList t;
    for (int i = 0; i < terms; ++i)
        t << U("1");
    return t.join(QLatin1Char('+'));
}

QString Sum(int terms)
{
    return U("SELECT %1 AS n FROM 固定资产").arg(Terms(terms));
}

// count texts of form, numbered from 0 (%1), joined by ", ".
QString Listed(const QString& form, int count)
{
    QStringList items;
    for (int i = 0; i < count; ++i)
        items << form.arg(i);
    return items.join(U(", "));
}

class FreeQueryDepthTest : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        Db().Execute(U("INSERT INTO 固定资产 (物品名称, 数量) VALUES ('桌', 1)"));
    }
};

} // namespace

TEST_F(FreeQueryDepthTest, ATextNestedTooDeepIsRefusedBeforeAnythingReadsIt)
{
    const QString parens = U("SELECT %1 AS n").arg(U("(").repeated(12000) + U("1") + U(")").repeated(12000));
    const QString calls = U("SELECT %1 AS n").arg(U("abs(").repeated(20000) + U("1") + U(")").repeated(20000));
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(U("deep.Sql"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(calls.toUtf8() + "\r\n");
    }
    for (int rights : {kClerk, int(RIGHTS_ADMIN)}) {
        for (const QString& sql : {parens, calls, CFreeQuery::QueryFileText(file)}) {
            CFreeQuery q(Db(), rights);
            ASSERT_EQ(q.Open(U("SELECT 物品名称 FROM 固定资产")), QString());
            EXPECT_EQ(q.Open(sql), QueryDepth::BracketsText()) << rights;
            EXPECT_EQ(q.RowCount(), 1) << "the result shown stays";
        }
    }
}

// A sum of 600 terms is an ordinary statement; one of 75,000 is refused (on a server for its
// depth, which the check measures before the server's parser writes its tree).
TEST_F(FreeQueryDepthTest, ALongSumRunsAndOneTooDeepIsRefused)
{
    for (int rights : {kClerk, int(RIGHTS_ADMIN)}) {
        CFreeQuery q(Db(), rights);
        ASSERT_EQ(q.Open(Sum(600)), QString()) << rights;
        ASSERT_EQ(q.RowCount(), 1);
        EXPECT_EQ(q.Text(0, 0), U("600"));
    }
    CFreeQuery q(Db(), kClerk);
    const QString message = q.Open(Sum(75000));
    if (TestEngine::IsPg())
        EXPECT_EQ(message, U("查询不能执行：") + QueryDepth::ServerDepthText());
    else
        EXPECT_FALSE(message.isEmpty()); // the file's engine refuses an expression that deep itself
}

// A statement that is wide rather than deep runs as it does on a file: many columns, many rows,
// two long sums side by side (as columns, conditions or joined queries); a sum of 1,001 terms
// is refused.
TEST_F(FreeQueryDepthTest, AWideStatementRunsAndOnlyADeepOneIsRefused)
{
    Db().Execute(U("INSERT INTO 产品 (产品名称, 零售价) VALUES ('书桌', 500)"));
    const struct {
        QString sql;
        int columns;
        int rows;
    } wide[] = {
        {U("SELECT %1 FROM 产品").arg(Listed(U("abs(零售价) AS c%1"), 1001)), 1001, 1},
        {U("VALUES %1").arg(Listed(U("(%1)"), 1001)), 1, 1001},
        {U("SELECT %1 FROM 产品").arg(Listed(U("CASE WHEN 零售价 > %1 THEN 1 ELSE 0 END AS c%1"), 210)), 210, 1},
        {U("SELECT %1 AS a, %1 AS b FROM 产品").arg(Terms(600)), 2, 1},
        {U("SELECT 产品名称 FROM 产品 WHERE %1 > 0 AND %1 > 0").arg(Terms(600)), 1, 1},
        {U("SELECT %1 AS a FROM 产品 UNION ALL SELECT %1 FROM 产品").arg(Terms(600)), 1, 2},
    };
    for (const auto& c : wide) {
        CFreeQuery q(Db(), kClerk);
        ASSERT_EQ(q.Open(c.sql), QString()) << c.sql.left(60).toStdString();
        EXPECT_EQ(q.Columns().size(), c.columns);
        EXPECT_EQ(q.RowCount(), c.rows);
    }
    CFreeQuery q(Db(), kClerk);
    const QString message = q.Open(U("SELECT 1 AS a, %1 AS n FROM 产品").arg(Terms(1001)));
    if (TestEngine::IsPg())
        EXPECT_EQ(message, U("查询不能执行：") + QueryDepth::ServerDepthText());
    else
        EXPECT_FALSE(message.isEmpty()); // the file's engine refuses an expression that deep itself
}
