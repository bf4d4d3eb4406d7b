// The stock bill save: the effect of each kind of line, the questions asked before any
// write, the skipped lines, all or nothing on a database fault, and the new indexes.
#include "stock/StockBill.h"

#include "core/SchemaUpgrade.h"
#include "save/BillHeader.h"
#include "save/StockModel.h"
#include "support/TestEngine.h"
#include "StockFixture.h"

using namespace StockModel;

namespace {

// Saves stock bills through SaveStock and compares every table the save touches: product counts,
// per-warehouse rows, movements, the bill header and the log. Bill takes a header row and fills
// the head of the bill, Line builds one grid line, and the standing answer Yes lets the
// confirmation pass unless a test changes it. SaveStock gives 1 when the bill went through and 0
// when it was refused, declined or failed. Several tests make the database refuse a write and then
// check that nothing of the bill remained.
class StockBillTest : public StockFixture {
protected:
    void SetUp() override
    {
        StockFixture::SetUp();
        m_nAnswer = IDYES;
    }
    // Mode 1 brings stock in and mode 2 takes it out; stockChanges off makes it a transfer bill,
    // whose question says that the total stays the same.
    StockBillData Bill(int mode, bool stockChanges = true)
    {
        StockBillData b;
        b.mode = mode;
        b.stockChanges = stockChanges;
        // Stores a header before the bill is saved. Its 原编码 stays null until a save succeeds, so
        // the tests count headers with 原编码 set, not header rows.
        b.billCode = TakeBillHeader(Db(), BillHeaderKind::StockBill(), StockBillHeaderFields(mode, U("张三"), U("")));
        b.billDate = U("2026-05-06");
        b.handler = U("张三");
        b.approver = U("李四");
        b.remark = U("急");
        b.docNo = U("D1");
        return b;
    }
    // a is the line's own warehouse and b the other side of a transfer. The reason falls back to
    // the direction when none is given.
    static StockBillLine Line(qlonglong code, const QString& direction, double qty, const QString& a,
                              const QString& b = {}, const QString& internal = kNo, const QString& reason = {})
    {
        StockBillLine l;
        l[SL_DATE] = U("2026-05-06");
        // Code 0 gives an empty cell, the way a line without a product looks.
        l[SL_CODE] = code ? QString::number(code) : QString();
        l[SL_NAME] = U("椅子(A1)");
        l[SL_QTY] = TrimNumber(qty);
        l[SL_UNIT] = U("个");
        l[SL_REASON] = reason.isEmpty() ? direction : reason;
        l[SL_DIRECTION] = direction;
        l[SL_INTERNAL] = internal;
        l[SL_WAREHOUSE] = a;
        l[SL_OTHER] = b;
        l[SL_WH_CODE] = theApp.GetWarehouseCode(a);
        return l;
    }
    double Row(qlonglong code, const char* warehouse) { return WarehouseRowQuantity(Db(), code, U(warehouse)); }
    // The stock total has to equal warehouse plus shop after any save.
    void ExpectIdentity(qlonglong p)
    {
        EXPECT_DOUBLE_EQ(Num(p, "库存数"), Num(p, "仓库数") + Num(p, "门店数"));
    }
};

// One line of each kind on a product with 门店数 10 and 仓库数 20: the product row and the
// per-warehouse rows change as the bill's mode and the line say.
TEST_F(StockBillTest, EffectOfEachKindOfLine)
{
    // What a line of 4 does. For example an ordinary stock-out takes the warehouse from 20 to 16
    // and puts the 1 taken back into the shop, 10 to 11, while a transfer from W2 to W1 leaves
    // both counts and moves 4 between the per-warehouse rows.
    struct Case {
        const char* name;
        int mode;
        bool stockChanges;
        const char* internal;
        const char* a;
        const char* b;
        double store, warehouse, in, out; // expected counts after a line of 4 (回收 1)
        double rowA, rowB;                // per-warehouse rows of a and b (b "" = not looked at)
        int movements;
    } cases[] = {
        {"in stock-changing", 1, true, "否", "W1", "", 10, 24, 4, 0, 4, 0, 1},
        {"in transfer from shop", 1, false, "是", "W1", "门店", 6, 24, 0, 0, 4, 0, 1},
        {"in transfer to shop", 1, false, "是", "门店", "W1", 14, 16, 0, 0, 4, 0, 1},
        {"in transfer W2->W1", 1, false, "是", "W1", "W2", 10, 20, 0, 0, 4, -4, 1},
        {"out stock-changing", 2, true, "否", "W1", "", 11, 16, 0, 4, -4, 0, 1},
        {"out transfer to shop", 2, false, "是", "W1", "门店", 14, 16, 0, 0, -4, 0, 1},
        {"out transfer from shop", 2, false, "是", "门店", "W1", 6, 24, 0, 0, -4, 0, 1},
        {"out transfer W1->W2", 2, false, "是", "W1", "W2", 10, 20, 0, 0, -4, 4, 1},
        // each line counts by its own 内部调整, whatever the box: a transfer line without a shop
        // side moves no count, an ordinary line in transfer mode moves as an ordinary line
        {"internal in stock-changing", 1, true, "是", "W1", "", 10, 20, 0, 0, 4, 0, 1},
        {"ordinary in transfer mode", 2, false, "否", "W1", "W2", 11, 16, 0, 4, -4, 0, 1},
        {"shop line in stock-changing", 1, true, "否", "门店", "", 10, 24, 4, 0, 4, 0, 1},
    };
    for (const Case& k : cases) {
        const qlonglong p = Product(10, 20);
        // Spoils the total on purpose, so the identity below holds only if the save works it out
        // anew from the two counts and doesn't add to the old value.
        Db().Execute(U("UPDATE 产品 SET 库存数=0 WHERE 产品编码=?"), {p});
        StockBillData bill = Bill(k.mode, k.stockChanges);
        StockBillLine l = Line(p, k.mode == 2 ? kOut : kIn, 4, U(k.a), U(k.b), U(k.internal));
        // Set on every line, but it shows only in ordinary stock-outs, where the shop gains 1;
        // stock-ins and transfers ignore it.
        l[SL_BALANCE] = U("1");
        bill.lines << l;
        // Movements of earlier cases stay in the table, so the difference is compared and not the
        // total.
        const int before = Count("出入库明细");
        ASSERT_EQ(SaveStock(bill), 1) << k.name;
        EXPECT_DOUBLE_EQ(Num(p, "门店数"), k.store) << k.name;
        EXPECT_DOUBLE_EQ(Num(p, "仓库数"), k.warehouse) << k.name;
        EXPECT_DOUBLE_EQ(Num(p, "入库数"), k.in) << k.name;
        EXPECT_DOUBLE_EQ(Num(p, "出库数"), k.out) << k.name;
        ExpectIdentity(p);
        // In a transfer with the shop only the line's own side gets a per-warehouse change: with
        // 门店 as a and W1 as b, W1's row reads 0 although 仓库数 moved by 4.
        EXPECT_DOUBLE_EQ(Row(p, k.a), k.rowA) << k.name;
        if (*k.b) {
            EXPECT_DOUBLE_EQ(Row(p, k.b), k.rowB) << k.name;
        }
        EXPECT_EQ(Count("出入库明细") - before, k.movements) << k.name;
    }
    // One question for each of the 11 bills and no other message.
    EXPECT_EQ(m_messages.size(), 11) << m_messages.join(U("|")).toStdString();
}

TEST_F(StockBillTest, StockInBillCompletesHeaderLogAndProduct)
{
    // Gives the header a warehouse name of its own, to tell it from the W2 of the line.
    theApp.m_strWarehouseName = U("总店");
    const qlonglong p = Product(1, 2);
    Db().Execute(U("UPDATE 产品 SET 产品编号='A1' WHERE 产品编码=?"), {p});
    StockBillData bill = Bill(1);
    StockBillLine l = Line(p, kIn, 5, U("W2"));
    l[SL_PRODUCT_NO] = U("A4");
    // The line's unit replaces the product's, but the quantity isn't converted: 2 + 5 = 7.
    l[SL_UNIT] = U("箱");
    bill.lines << l;
    ASSERT_EQ(SaveStock(bill), 1);
    EXPECT_EQ(m_messages, QStringList{U("确实入到“W2”吗?(库存数增加)")});
    EXPECT_DOUBLE_EQ(Num(p, "仓库数"), 7); // 箱 counts as base units
    EXPECT_EQ(Field(p, "单位").toString(), U("箱"));
    // The new unit number is appended to the list after a comma.
    EXPECT_EQ(Field(p, "产品编号").toString(), U("A1,A4"));
    EXPECT_TRUE(Field(p, "入库日期").toString().startsWith(U("2026-05-06")));
    EXPECT_DOUBLE_EQ(Row(p, "W2"), 5);

    CRecordset h;
    h.Open(Db(), U("SELECT * FROM 出入库单 WHERE 出入库单编码=?"), {bill.billCode.toLongLong()});
    EXPECT_EQ(theApp.GetFieldText(h, U("原编码")), bill.billCode);
    EXPECT_EQ(theApp.GetFieldText(h, U("仓库代号")), U("001")); // the line's product's warehouse
    // The name comes from the application's setting, not from the warehouse the goods went into.
    EXPECT_EQ(theApp.GetFieldText(h, U("仓库名称")), U("总店"));
    EXPECT_EQ(theApp.GetFieldText(h, U("单据编号")), U("D1"));
    EXPECT_EQ(theApp.GetFieldText(h, U("批准人")), U("李四"));
    EXPECT_EQ(theApp.GetFieldText(h, U("备注")), U("急"));
    EXPECT_EQ(theApp.GetFieldText(h, U("日期")), U("2026-05-06"));
    EXPECT_EQ(theApp.GetFieldText(h, U("出入库")), U("入库"));

    EXPECT_EQ(Count("操作记录"), 1);
    // One log entry for the whole bill, naming header code and document number.
    EXPECT_EQ(Db().QueryValue(U("SELECT 操作内容 FROM 操作记录")).toString(),
              U("出入库单编码:") + bill.billCode + U(" 单据编号:D1"));
    EXPECT_EQ(Db().QueryValue(U("SELECT 操作模块 FROM 操作记录")).toString(), U("入库"));

    CRecordset m;
    m.Open(Db(), U("SELECT * FROM 出入库明细"));
    ASSERT_EQ(m.GetRecordCount(), 1);
    EXPECT_EQ(theApp.GetFieldText(m, U("出入库单编码")), bill.billCode);
    EXPECT_EQ(theApp.GetFieldText(m, U("数量")), U("5"));
    EXPECT_EQ(theApp.GetFieldText(m, U("产品编号")), U("A4"));
    // An empty balance cell is stored as null, not as 0.
    EXPECT_TRUE(m.GetValue(U("库存余数")).isNull());
}

TEST_F(StockBillTest, StockOutRemovesUnitNumbersAndTakesBackIntoTheShop)
{
    const qlonglong p = Product(0, 10);
    // The number to remove stands in the middle, so the list has to close up without leaving a
    // stray comma.
    Db().Execute(U("UPDATE 产品 SET 产品编号='A1,A2,A3' WHERE 产品编码=?"), {p});
    StockBillData bill = Bill(2);
    StockBillLine l = Line(p, kOut, 4, U("W1"));
    l[SL_PRODUCT_NO] = U("A2");
    // Of the 4 going out, 1 comes back into the shop: 仓库数 10 - 4 = 6, 门店数 1, total 7. 出库数 still
    // counts the full 4.
    l[SL_BALANCE] = U("1");
    bill.lines << l;
    ASSERT_EQ(SaveStock(bill), 1);
    EXPECT_EQ(m_messages, QStringList{U("确实从“W1”出库吗?(库存数减少)")});
    EXPECT_EQ(Field(p, "产品编号").toString(), U("A1,A3"));
    EXPECT_DOUBLE_EQ(Num(p, "仓库数"), 6);
    EXPECT_DOUBLE_EQ(Num(p, "门店数"), 1);
    EXPECT_DOUBLE_EQ(Num(p, "库存数"), 7);
    EXPECT_DOUBLE_EQ(Num(p, "出库数"), 4);
}

TEST_F(StockBillTest, TransferQuestionsAndRefusal)
{
    const qlonglong p = Product(0, 10);
    StockBillData out = Bill(2, false);
    // For a stock-out the question names the line's own warehouse as the source and the other side
    // as the target.
    out.lines << Line(p, kOut, 1, U("W1"), U("W2"), kYes, kTransfer);
    QString refusal;
    EXPECT_EQ(StockBill::ConfirmationText(out, &refusal), U("确实从“W1”调到“W2”吗?(库存数不变)"));
    StockBillData in = Bill(1, false);
    // For a stock-in the roles turn round: the other side, 门店, is the source and the line's own W1
    // the target.
    in.lines << Line(p, kIn, 1, U("W1"), U("门店"), kYes, kTransfer);
    EXPECT_EQ(StockBill::ConfirmationText(in, &refusal), U("确实从到“门店”调到“W1”吗?(库存数不变)"));

    // line 1 without 对方仓库 refuses, even when line 2 has one; nothing is written
    StockBillData bad = Bill(2, false);
    bad.lines << Line(p, kOut, 1, U("W1")) << Line(p, kOut, 1, U("W1"), U("W2"), kYes, kTransfer);
    // Refused before the confirmation is asked, so the refusal is the only message.
    EXPECT_EQ(SaveStock(bad), 0);
    EXPECT_EQ(m_messages, QStringList{U("库存数不变时，必须选择一个对方仓库！")});

    // No writes nothing
    m_nAnswer = IDNO;
    EXPECT_EQ(SaveStock(out), 0);
    EXPECT_EQ(Count("出入库明细"), 0);
    EXPECT_EQ(Count("产品仓库分布"), 0);
    EXPECT_EQ(Count("操作记录"), 0);
    // The three headers taken by Bill exist, but none of them has been completed.
    EXPECT_EQ(Count("出入库单", "原编码 IS NOT NULL"), 0);
}

TEST_F(StockBillTest, AnOrdinaryLineAfterAWarehouseTransferKeepsItsMovementRow)
{
    const qlonglong p = Product(0, 10);
    StockBillData bill = Bill(2, false);
    // A transfer of 2 from W1 to W2, then an ordinary stock-out of 3 from W1 on the same transfer
    // bill.
    bill.lines << Line(p, kOut, 2, U("W1"), U("W2"), kYes, kTransfer) << Line(p, kOut, 3, U("W1"));
    ASSERT_EQ(SaveStock(bill), 1);
    EXPECT_EQ(Count("出入库明细"), 1);
    // The row left is the ordinary line's 3. The transfer shows in the per-warehouse rows instead:
    // W1 has -2 - 3 = -5 and W2 has 2.
    EXPECT_DOUBLE_EQ(Db().QueryValue(U("SELECT 数量 FROM 出入库明细")).toDouble(), 3);
    EXPECT_DOUBLE_EQ(Row(p, "W1"), -5);
    EXPECT_DOUBLE_EQ(Row(p, "W2"), 2);
    // the ordinary line counts by its own mark, whatever the box: 10 - 3
    EXPECT_DOUBLE_EQ(Num(p, "仓库数"), 7);
}

TEST_F(StockBillTest, LinesWithoutProductAreReportedAndSkippedWhole)
{
    const qlonglong p = Product(0, 10);
    StockBillData bill = Bill(1);
    // One good line, one without a code, and one whose code has no product row.
    bill.lines << Line(p, kIn, 1, U("W1")) << Line(0, kIn, 1, U("W1")) << Line(4711, kIn, 1, U("W1"));
    // A line that is skipped doesn't fail the bill; the good line before them is saved and 仓库数
    // goes from 10 to 11.
    ASSERT_EQ(SaveStock(bill), 1);
    EXPECT_EQ(m_messages,
              (QStringList{U("确实入到“W1”吗?(库存数增加)"), U("产品编码为空，忽略!"), U("产品库中无4711产品!")}));
    EXPECT_EQ(Count("出入库明细"), 1);
    EXPECT_DOUBLE_EQ(Num(p, "仓库数"), 11);
}

TEST_F(StockBillTest, ABillWithoutLinesGivesItsHeaderBack)
{
    StockBillData bill = Bill(1);
    // Counts as success although there is nothing to ask or store; the header taken by Bill is
    // marked invalid and no log entry is made.
    ASSERT_EQ(SaveStock(bill), 1);
    EXPECT_TRUE(m_messages.isEmpty());
    EXPECT_EQ(Db().QueryValue(U("SELECT 备注 FROM 出入库单 WHERE 出入库单编码=?"), {bill.billCode.toLongLong()})
                  .toString(),
              U("无效"));
    EXPECT_EQ(Count("操作记录"), 0);
}

TEST_F(StockBillTest, AFaultAtTheThirdLineLeavesTheDatabaseAsItWas)
{
    const qlonglong a = Product(0, 10), b = Product(0, 10), c = Product(0, 10);
    StockBillData bill = Bill(1);
    bill.lines << Line(a, kIn, 1, U("W1")) << Line(b, kIn, 2, U("W1")) << Line(c, kIn, 3, U("W1"));
    // Refuses the per-warehouse insert for product c alone. The lines for a and b can be written
    // first, so their absence afterwards proves a rollback and not an early stop.
    TestEngine::RefuseWrites(Db(), U("产品仓库分布"), U("INSERT"), U("NEW.产品编码=") + QString::number(c),
                             U("磁盘已满"));
    EXPECT_EQ(SaveStock(bill), 0);
    // The confirmation first, then the database's own text.
    ASSERT_EQ(m_messages.size(), 2);
    EXPECT_TRUE(m_messages[1].contains(U("磁盘已满"))) << m_messages[1].toStdString();
    EXPECT_EQ(Count("出入库明细"), 0);
    EXPECT_EQ(Count("产品仓库分布"), 0);
    EXPECT_EQ(Count("操作记录"), 0);
    EXPECT_DOUBLE_EQ(Num(a, "仓库数"), 10);
    EXPECT_EQ(Count("出入库单", "原编码 IS NOT NULL"), 0);

    // once the fault is gone the same bill saves once
    Db().ExecuteScript(TestEngine::IsPg() ? U("DROP TRIGGER 拒绝_产品仓库分布 ON 产品仓库分布")
                                          : U("DROP TRIGGER 拒绝_产品仓库分布"));
    // The same bill object with the same header code is saved again, so a failed attempt must not
    // have used up the header or altered the bill.
    EXPECT_EQ(SaveStock(bill), 1);
    EXPECT_EQ(Count("出入库明细"), 3);
    EXPECT_DOUBLE_EQ(Num(c, "仓库数"), 13);
    // 10 + 1 and not 12: nothing of the failed attempt was added a second time.
    EXPECT_DOUBLE_EQ(Num(a, "仓库数"), 11);
}

// The counts, unit-number lists and movement rows of a bill are sent to a server without
// waiting for each: a refusal of any of them still undoes the whole bill with its message.
TEST_F(StockBillTest, ARefusedCountOrMovementLeavesTheDatabaseAsItWas)
{
    // The table and the kind of write to refuse; one case hits the product counts, the other the
    // movements.
    struct Case {
        const char* table;
        const char* event;
    } cases[] = {{"产品", "UPDATE"}, {"出入库明细", "INSERT"}};
    for (const Case& k : cases) {
        // Names the case in any failure below, as both run through the same checks.
        SCOPED_TRACE(std::string(k.table) + " " + k.event);
        // Messages pile up across cases, and the count of two below applies to this bill alone.
        m_messages.clear();
        const qlonglong a = Product(0, 10), b = Product(0, 10), c = Product(0, 10);
        StockBillData bill = Bill(1);
        bill.lines << Line(a, kIn, 1, U("W1")) << Line(b, kIn, 2, U("W1")) << Line(c, kIn, 3, U("W1"));
        // The condition names c, the last line, so the refusal strikes after statements for a and
        // b have been sent.
        TestEngine::RefuseWrites(Db(), U(k.table), U(k.event), U("NEW.产品编码=") + QString::number(c), U("磁盘已满"));
        EXPECT_EQ(SaveStock(bill), 0);
        ASSERT_EQ(m_messages.size(), 2);
        EXPECT_TRUE(m_messages[1].contains(U("磁盘已满"))) << m_messages[1].toStdString();
        EXPECT_EQ(Count("出入库明细"), 0);
        EXPECT_EQ(Count("产品仓库分布"), 0);
        EXPECT_EQ(Count("操作记录"), 0);
        for (qlonglong p : {a, b, c})
            EXPECT_DOUBLE_EQ(Num(p, "仓库数"), 10);
        EXPECT_EQ(Count("出入库单", "原编码 IS NOT NULL"), 0);
        // Removed before the next case, which sets up its own refusal. PostgreSQL wants the table
        // named when a trigger is dropped and SQLite doesn't; arg fills both places of %1.
        Db().ExecuteScript(TestEngine::IsPg() ? U("DROP TRIGGER 拒绝_%1 ON %1").arg(U(k.table))
                                              : U("DROP TRIGGER 拒绝_%1").arg(U(k.table)));
    }
}

// A product on several lines: each line finds what the lines before it wrote.
TEST_F(StockBillTest, AProductOnSeveralLinesTakesEveryLine)
{
    const qlonglong p = Product(0, 10), q = Product(0, 10);
    Db().Execute(U("UPDATE 产品 SET 产品编号='A1' WHERE 产品编码=?"), {p});
    StockBillData bill = Bill(1);
    // A4 comes twice and must end up in the list once.
    const char* numbers[] = {"A4", "A5", "A4"};
    // The lines of p and q alternate, so a line for p never directly follows another line for p
    // and has to find the earlier result across a line for q.
    for (const char* n : numbers) {
        StockBillLine l = Line(p, kIn, 2, U("W1"));
        l[SL_PRODUCT_NO] = U(n);
        bill.lines << l;
        bill.lines << Line(q, kIn, 1, U("W2"));
    }
    ASSERT_EQ(SaveStock(bill), 1);
    EXPECT_EQ(Field(p, "产品编号").toString(), U("A1,A4,A5"));
    // 10 + 3 x 2 = 16 for p and 10 + 3 x 1 = 13 for q; a line working from the count at the start
    // of the save would lose the ones before it.
    EXPECT_DOUBLE_EQ(Num(p, "仓库数"), 16);
    EXPECT_DOUBLE_EQ(Num(q, "仓库数"), 13);
    EXPECT_DOUBLE_EQ(Row(p, "W1"), 6);
    EXPECT_DOUBLE_EQ(Row(q, "W2"), 3);
    // The three lines of a product share one per-warehouse row, while each of the six lines keeps
    // a movement of its own.
    EXPECT_EQ(Count("产品仓库分布"), 2);
    EXPECT_EQ(Count("出入库明细"), 6);
    ExpectIdentity(p);
    ExpectIdentity(q);
}

TEST_F(StockBillTest, BadCellsAreReportedBeforeTheQuestion)
{
    const qlonglong p = Product(0, 10);
    StockBillData bill = Bill(1);
    StockBillLine l = Line(p, kIn, 2, U("W1"));
    l[SL_PRICE] = U("12x");
    bill.lines << l;
    // refused before the question, nothing written (it used to save with the price empty)
    EXPECT_EQ(SaveStock(bill), 0);
    EXPECT_EQ(m_messages, QStringList{U("单价:12x数据中有非法字符!")});
    EXPECT_EQ(Count("出入库明细"), 0);

    // a typed remark too long for its column refuses the bill before anything is written
    m_messages.clear();
    StockBillData longRemark = Bill(1);
    // Cleared so that the remark is the one bad cell left.
    l[SL_PRICE].clear();
    // 21 characters, one more than the limit of 20.
    l[SL_REMARK] = QString(21, QLatin1Char('x'));
    longRemark.lines << l;
    EXPECT_EQ(SaveStock(longRemark), 0);
    EXPECT_EQ(m_messages, QStringList{U("备注长度不能大于20！")});
}

TEST_F(StockBillTest, OldSetsGetTheStockIndexes)
{
    const QString name = U("ix_产品仓库分布_产品编码_仓库名称");
    // An older set lacks the index and carries a lower version. Both have to be imitated, since
    // the upgrade starts from the stored version.
    Db().ExecuteScript(U("DROP INDEX ") + name);
    // The version is kept in the database comment on PostgreSQL and in user_version on SQLite. The
    // comment needs the database's name written into the statement, hence the DO block that
    // formats it from current_database().
    if (TestEngine::IsPg())
        Db().Engine()->ExecRaw(U("DO $$ BEGIN EXECUTE format('COMMENT ON DATABASE %I IS %L', current_database(), "
                                 "'vendaron schema 1'); END $$"));
    else
        Db().ExecuteScript(U("PRAGMA user_version=1"));
    ASSERT_EQ(SchemaUpgrade::StoredVersion(Db()), 1);
    // The first run has steps to carry out and the second returns 0, so upgrading an up-to-date
    // set does nothing.
    EXPECT_GT(SchemaUpgrade::UpgradeSchema(Db()), 0);
    EXPECT_EQ(SchemaUpgrade::StoredVersion(Db()), SCHEMA_VERSION);
    EXPECT_EQ(SchemaUpgrade::UpgradeSchema(Db()), 0);
    // Asks the engine's own catalogue and not the version number, which would be raised even if
    // the index were missing. On PostgreSQL the name is passed through FoldName to match the
    // stored form.
    const QVariant found =
        TestEngine::IsPg()
            ? Db().QueryValue(U("SELECT 1 FROM pg_indexes WHERE indexname=?"), {Db().Engine()->FoldName(name)})
            : Db().QueryValue(U("SELECT 1 FROM sqlite_master WHERE type='index' AND name=?"), {name});
    EXPECT_FALSE(found.isNull());
}

} // namespace
