// Writes of a unit of work that an engine sends ahead of their answers (the server engine
// does): a save still fails as a whole with the failing write's own message, reads later in
// the same unit see every earlier write, and new rows know their keys when asked.
#include "db/Connection.h"
#include "db/Recordset.h"
#include "support/TempHome.h"
#include "support/TestEngine.h"

#include <gtest/gtest.h>

namespace {

constexpr int kProducts = 20;

class BatchedWritesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        path = home.File(QStringLiteral("w.db"));
        conn.Create(path);
        MakeTables();
    }
    void MakeTables()
    {
        conn.ExecuteScript(QStringLiteral(
            "CREATE TABLE 产品 (产品编码 INTEGER PRIMARY KEY AUTOINCREMENT, 产品名称 VARCHAR(50), 库存数 DOUBLE DEFAULT 0);"
            "CREATE TABLE 出入库明细 (序号 INTEGER PRIMARY KEY AUTOINCREMENT, 产品编码 INTEGER, 数量 DOUBLE, "
            "库存余数 DOUBLE);"));
        for (int p = 1; p <= kProducts; ++p)
            conn.Execute(QStringLiteral("INSERT INTO 产品 (产品名称, 库存数) VALUES (?, 100)"),
                         {QStringLiteral("品%1").arg(p)});
    }
    double Stock(int product)
    {
        return conn.QueryValue(QStringLiteral("SELECT 库存数 FROM 产品 WHERE 产品编码=?"), {product}).toDouble();
    }
    int Movements() { return conn.QueryValue(QStringLiteral("SELECT count(*) FROM 出入库明细")).toInt(); }

    // A stock bill as the saves write one: per line the product's count read, raised and
    // written back (through the recordset, or by a plain statement sent ahead), and a
    // movement row with the new count.
    void SaveBill(int lines, double qty, bool plain = false)
    {
        CUnitOfWork work(conn);
        CRecordset moves;
        moves.Open(conn, QStringLiteral("SELECT * FROM 出入库明细 WHERE 1=0"));
        for (int line = 0; line < lines; ++line) {
            const int p = line % kProducts + 1;
            CRecordset product;
            product.Open(conn, QStringLiteral("SELECT * FROM 产品 WHERE 产品编码=?"), {p});
            const double stock = product.GetValue(QStringLiteral("库存数")).toDouble() + qty;
            if (plain) {
                conn.ExecuteAhead(QStringLiteral("UPDATE 产品 SET 库存数=? WHERE 产品编码=?"), {stock, p});
            } else {
                product.SetValue(QStringLiteral("库存数"), stock);
                product.Update();
            }
            moves.AddNew();
            moves.SetValue(QStringLiteral("产品编码"), p);
            moves.SetValue(QStringLiteral("数量"), qty);
            moves.SetValue(QStringLiteral("库存余数"), stock);
            moves.Update();
        }
        work.Commit();
    }
    CTempHome home;
    QString path;
    CDbConnection conn;
};

} // namespace

TEST_F(BatchedWritesTest, AFailingLineUndoesTheWholeBillAndReportsItsOwnMessage)
{
    struct Case {
        const char* table;
        const char* event;
        const char* condition;
        bool plain;
    };
    const Case cases[] = {
        {"出入库明细", "INSERT", "NEW.产品编码 = 13", false}, // a movement row refused
        {"产品", "UPDATE", "NEW.产品编码 = 13", false},       // a count refused
        {"产品", "UPDATE", "NEW.产品编码 = 13", true},        // the same, by a plain statement
        {"出入库明细", "INSERT", "NEW.库存余数 > 102", false}, // the last line of the bill refused
        {"产品", "UPDATE", "NEW.库存数 > 102", true},          // the last count of the bill refused
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.table) + " " + c.event + " " + c.condition + (c.plain ? " plain" : ""));
        const QString message = QStringLiteral("拒绝写入%1").arg(QString::fromUtf8(c.table));
        TestEngine::RefuseWrites(conn, QString::fromUtf8(c.table), QString::fromUtf8(c.event),
                                 QString::fromUtf8(c.condition), message);
        QString reported;
        try {
            SaveBill(2 * kProducts + 1, 1, c.plain);
        } catch (const CDbException& e) {
            reported = e.Description();
        }
        EXPECT_TRUE(reported.contains(message)) << reported.toStdString();
        EXPECT_EQ(conn.WorkDepth(), 0);
        EXPECT_EQ(Movements(), 0);
        for (int p = 1; p <= kProducts; ++p)
            EXPECT_EQ(Stock(p), 100.0) << p;
        // the next case, and the bill without a refusal, on a database of their own
        conn.Close();
        path = home.File(QStringLiteral("w%1.db").arg(int(&c - cases)));
        conn.Create(path);
        MakeTables();
    }
    SaveBill(2 * kProducts + 1, 1);
    SaveBill(kProducts + 1, 1, true);
    EXPECT_EQ(Movements(), 3 * kProducts + 2);
    EXPECT_EQ(Stock(1), 105.0);
    EXPECT_EQ(Stock(2), 103.0);
}

TEST_F(BatchedWritesTest, ReadsInTheSameUnitSeeEveryEarlierWriteAndNewRowsKnowTheirKeys)
{
    CUnitOfWork work(conn);
    CRecordset moves;
    moves.Open(conn, QStringLiteral("SELECT * FROM 出入库明细 WHERE 1=0"));
    QVector<qlonglong> keys;
    for (int i = 1; i <= 5; ++i) {
        moves.AddNew();
        moves.SetValue(QStringLiteral("产品编码"), i);
        moves.SetValue(QStringLiteral("数量"), double(i));
        moves.Update();
    }
    // the key of the row just added, read the way loops read texts
    const QString lastKey = moves.GetText(moves.RequireField(QStringLiteral("序号")));
    conn.Execute(QStringLiteral("UPDATE 产品 SET 库存数=库存数+1 WHERE 产品编码=1"));
    CRecordset product;
    product.Open(conn, QStringLiteral("SELECT * FROM 产品 WHERE 产品编码=2"));
    product.SetValue(QStringLiteral("库存数"), 7);
    product.Update();
    // seen by the next reads of the same unit
    EXPECT_EQ(Movements(), 5);
    EXPECT_EQ(conn.QueryValue(QStringLiteral("SELECT sum(数量) FROM 出入库明细")).toDouble(), 15.0);
    EXPECT_EQ(Stock(1), 101.0);
    EXPECT_EQ(Stock(2), 7.0);
    // each new row knows the key it was stored under
    for (moves.MoveFirst(); !moves.IsEOF(); moves.MoveNext())
        keys << moves.GetValue(QStringLiteral("序号")).toLongLong();
    ASSERT_EQ(keys.size(), 5);
    EXPECT_EQ(lastKey.toLongLong(), keys[4]);
    EXPECT_EQ(moves.GetValueAt(2, moves.RequireField(QStringLiteral("序号"))).toLongLong(), keys[2]);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(conn.QueryValue(QStringLiteral("SELECT 产品编码 FROM 出入库明细 WHERE 序号=?"), {keys[i]}).toInt(), i + 1);
    // a new row changed and another deleted right after their inserts: the right rows
    moves.AddNew();
    moves.SetValue(QStringLiteral("产品编码"), 9);
    moves.Update();
    moves.SetValue(QStringLiteral("数量"), 90);
    moves.Update();
    moves.MoveFirst();
    moves.Delete();
    work.Commit();
    EXPECT_EQ(Movements(), 5);
    EXPECT_EQ(conn.QueryValue(QStringLiteral("SELECT 数量 FROM 出入库明细 WHERE 产品编码=9")).toDouble(), 90.0);
    EXPECT_TRUE(conn.QueryValue(QStringLiteral("SELECT 序号 FROM 出入库明细 WHERE 序号=?"), {keys[0]}).isNull());
}

TEST_F(BatchedWritesTest, ARowChangedByAnotherUserRefusesTheWholeSave)
{
    CRecordset product;
    product.Open(conn, QStringLiteral("SELECT * FROM 产品 WHERE 产品编码=3"));
    {
        CDbConnection other;
        other.Open(path);
        other.Execute(QStringLiteral("UPDATE 产品 SET 库存数=50 WHERE 产品编码=3"));
    }
    QString reported;
    try {
        CUnitOfWork work(conn);
        conn.Execute(QStringLiteral("INSERT INTO 出入库明细 (产品编码, 数量) VALUES (3, 1)"));
        product.SetValue(QStringLiteral("库存数"), product.GetValue(QStringLiteral("库存数")).toDouble() + 1);
        product.Update();
        CRecordset moves;
        moves.Open(conn, QStringLiteral("SELECT * FROM 出入库明细 WHERE 1=0"));
        moves.AddNew();
        moves.SetValue(QStringLiteral("产品编码"), 3);
        moves.Update();
        work.Commit();
    } catch (const CDbException& e) {
        reported = e.Description();
    }
    EXPECT_EQ(reported, QStringLiteral("数据已被其他用户修改，请刷新后再试"));
    EXPECT_EQ(conn.WorkDepth(), 0);
    EXPECT_EQ(Stock(3), 50.0);
    EXPECT_EQ(Movements(), 0);
}

// A statement that fails inside a unit of work, its error caught by the caller: the commit
// afterwards either keeps the good write or reports that it kept nothing, never success
// over an emptied unit (a server rolls its whole transaction back on the failure).
TEST_F(BatchedWritesTest, CommitAfterACaughtFailureSaysWhatItKept)
{
    bool committed = false;
    {
        CUnitOfWork work(conn);
        conn.Execute(QStringLiteral("UPDATE 产品 SET 库存数=7 WHERE 产品编码=1"));
        EXPECT_THROW(conn.Execute(QStringLiteral("UPDATE 没有的表 SET x=1")), CDbException);
        try {
            work.Commit();
            committed = true;
        } catch (const CDbException& e) {
            EXPECT_FALSE(e.Description().isEmpty());
        }
    }
    EXPECT_EQ(Stock(1), committed ? 7.0 : 100.0);
    if (TestEngine::IsPg()) {
        EXPECT_FALSE(committed);
    }
}
