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

QString Sum(int terms)
{
    QStringList t;
    for (int i = 0; i < terms; ++i)
        t << U("1");
    return U("SELECT %1 AS n FROM 固定资产").arg(t.join(QLatin1Char('+')));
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
