// Bill header reservation: free rows reused first, new rows otherwise, a claimed row
// cleared, the plan order never handed out, two workstations never sharing a header.
#include "save/BillHeader.h"

#include "core/SchemaUpgrade.h"
#include "db/PgEngine.h"
#include "StockFixture.h"

#include <QThread>

#include <set>

namespace {

// Takes stock bill headers through the reservation code and reads them back from the fixture's
// database by their key. The remark 无效 marks a header as free, so a test frees a row with
// GiveBackBillHeader or by writing that remark, then checks which key the next take returns, what
// the row holds and how many rows the table has.
class BillHeaderTest : public StockFixture {
protected:
    // Mode 1 writes 入库 into the header and mode 2 writes 出库. Without a connection the fixture's
    // own one is used.
    QString Take(int mode = 1, CDbConnection* conn = nullptr)
    {
        return TakeBillHeader(conn ? *conn : Db(), BillHeaderKind::StockBill(),
                              StockBillHeaderFields(mode, U("张三"), U("001")));
    }
    QVariant Header(const QString& key, const char* field)
    {
        // A placeholder can bind a value but not a column name, so the field is joined into the
        // text while the key is bound as a number.
        return Db().QueryValue(U("SELECT ") + U(field) + U(" FROM 出入库单 WHERE 出入库单编码=?"), {key.toLongLong()});
    }
};

TEST_F(BillHeaderTest, NewRowWhenNoneIsFreeWithTheInitialFields)
{
    const QString a = Take(2);
    const QString b = Take(1);
    EXPECT_NE(a, b);
    EXPECT_EQ(Count("出入库单"), 2);
    EXPECT_EQ(Header(a, "出入库").toString(), U("出库"));
    EXPECT_EQ(Header(a, "经手人").toString(), U("张三"));
    EXPECT_EQ(Header(a, "仓库代号").toString(), U("001"));
    EXPECT_EQ(Header(a, "备注").toString(), U(""));
    // A NULL field also turns into an empty string, so the remark needs this second check to prove
    // that empty text was stored.
    EXPECT_FALSE(Header(a, "备注").isNull());
    EXPECT_TRUE(Header(a, "日期").toString().startsWith(HeaderToday()));
}

// On a server a new header takes three round trips: the free rows, the table's row set, then
// the new row with the commit, whose answer brings its key.
TEST_F(BillHeaderTest, ANewHeaderOnAServerTakesThreeRoundTrips)
{
    auto* server = dynamic_cast<CPgEngine*>(Db().Engine());
    Take(); // the table's columns read once
    const qint64 before = server ? server->RoundTrips() : 0;
    const QString key = Take();
    if (server) {
        EXPECT_EQ(server->RoundTrips() - before, 3);
    }
    EXPECT_EQ(Header(key, "备注").toString(), U(""));
    EXPECT_EQ(Db().QueryValue(U("SELECT MAX(出入库单编码) FROM 出入库单")).toString(), key);
}

TEST_F(BillHeaderTest, FirstFreeRowIsTakenAndAGivenBackKeyComesBackInEitherMode)
{
    const QString a = Take(), b = Take(), c = Take();
    // c goes back before b, yet b is expected first, so the order of giving back does not decide
    // which row is reused.
    GiveBackBillHeader(Db(), BillHeaderKind::StockBill(), c);
    GiveBackBillHeader(Db(), BillHeaderKind::StockBill(), b);
    EXPECT_EQ(Take(2), b); // the first of two free rows
    EXPECT_EQ(Header(c, "备注").toString(), U("无效"));
    EXPECT_EQ(Header(b, "出入库").toString(), U("出库"));
    EXPECT_EQ(Take(1), c);
    EXPECT_EQ(Header(c, "出入库").toString(), U("入库"));
    EXPECT_EQ(Count("出入库单"), 3);
    EXPECT_FALSE(a.isEmpty());
}

TEST_F(BillHeaderTest, AReusedHeaderKeepsNothingOfItsEarlierLife)
{
    const QString a = Take();
    // Writing 无效 by hand frees the row while the other fields keep the leftovers that the next
    // take has to clear.
    Db().Execute(U("UPDATE 出入库单 SET 单据编号='X9', 批准人='李四', 原编码=77, 仓库名称='W2', 备注='无效' "
                   "WHERE 出入库单编码=?"),
                 {a.toLongLong()});
    ASSERT_EQ(Take(), a);
    EXPECT_TRUE(Header(a, "单据编号").isNull());
    EXPECT_TRUE(Header(a, "批准人").isNull());
    EXPECT_TRUE(Header(a, "原编码").isNull());
    EXPECT_TRUE(Header(a, "仓库名称").isNull());
    EXPECT_EQ(Header(a, "经手人").toString(), U("张三"));

    // a purchase header's amounts go back to their defaults as well
    Db().Execute(U("INSERT INTO 进货单 (应付金额, 备注) VALUES (500, '无效')"));
    const QString r = TakeBillHeader(Db(), BillHeaderKind::Receipt(), {{U("经手人"), U("张三")}});
    EXPECT_TRUE(Db().QueryValue(U("SELECT 应付金额 FROM 进货单 WHERE 进货单编码=?"), {r.toLongLong()}).isNull()
                || Db().QueryValue(U("SELECT 应付金额 FROM 进货单 WHERE 进货单编码=?"), {r.toLongLong()}).toDouble() == 0);
}

TEST_F(BillHeaderTest, ThePlanOrderIsNeverHandedOut)
{
    SchemaUpgrade::EnsureReservedPurchaseOrder(Db());
    // Marked free, order 1 looks like a row to reuse; the remark must still be there afterwards,
    // which shows that the row was passed over and left unwritten.
    Db().Execute(U("UPDATE 采购单 SET 备注='无效' WHERE 采购单编码=1"));
    const QString key = TakeBillHeader(Db(), BillHeaderKind::PurchaseOrder(), {{U("经手人"), U("张三")}});
    EXPECT_NE(key, U("1"));
    EXPECT_EQ(Db().QueryValue(U("SELECT 备注 FROM 采购单 WHERE 采购单编码=1")).toString(), U("无效"));
}

TEST_F(BillHeaderTest, TwoWorkstationsTakingAtOnceGetDifferentKeys)
{
    for (int i = 0; i < 4; ++i)
        GiveBackBillHeader(Db(), BillHeaderKind::StockBill(), Take());
    const QString path = Db().Path();
    std::vector<QString> keys[2];
    std::unique_ptr<QThread> threads[2];
    for (int t = 0; t < 2; ++t) {
        // t is captured by copy because the loop changes it while the thread runs. Each thread
        // fills its own list, so no lock is needed.
        threads[t].reset(QThread::create([&, t] {
            try {
                CDbConnection conn;
                conn.Open(path);
                for (int i = 0; i < 5; ++i)
                    keys[t].push_back(TakeBillHeader(conn, BillHeaderKind::StockBill(),
                                                     StockBillHeaderFields(1, U("W") + QString::number(t), U("001"))));
                conn.Close();
            } catch (const CDbException& e) {
                // An exception that leaves a thread's function ends the whole program, so it is
                // turned into a test failure here.
                ADD_FAILURE() << e.Description().toStdString();
            }
        }));
        threads[t]->start();
    }
    for (auto& th : threads)
        th->wait();
    std::set<QString> all;
    for (const auto& list : keys)
        for (const QString& k : list)
            all.insert(k);
    // A set drops duplicates, so ten entries from two times five takes mean that no key was given
    // out twice.
    EXPECT_EQ(all.size(), 10u);
    EXPECT_EQ(Count("出入库单"), 10); // the four free rows were reused
    EXPECT_EQ(Count("出入库单", "备注='无效'"), 0);
}

TEST_F(BillHeaderTest, OnlyPlainNamesReachTheStatement)
{
    // Table and field names become part of the statement's text and cannot be bound, so names
    // carrying spaces, quotes or a semicolon must end in an exception.
    EXPECT_THROW(TakeBillHeader(Db(), BillHeaderKind::OfTable(U("出入库单; DROP TABLE 产品")), {}), CDbException);
    EXPECT_THROW(TakeBillHeader(Db(), BillHeaderKind::StockBill(), {{U("备注='x' --"), 1}}), CDbException);
}

} // namespace
