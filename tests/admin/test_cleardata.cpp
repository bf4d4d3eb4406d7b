// The clearing of the business data: the tables emptied with and without the orders, the
// stock started again from the counts, the totals kept or reset, the reserved purchase
// order, and a failure that changes nothing.
#include "admin/AdminCommands.h"
#include "admin/ClearBusinessData.h"
#include "core/LongJob.h"
#include "support/AppFixture.h"
#include "support/TableDump.h"
#include "support/TableQuestions.h"
#include "support/TestEngine.h"
#include "support/Utf8Text.h"

#include "db/Recordset.h"

#include <QFileInfo>

namespace {

class ClearDataTest : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        g_nRights = RIGHTS_ADMIN;
        Db().Execute(U("INSERT INTO 仓库 (仓库代号, 仓库名称) VALUES ('01', '总仓'), ('02', '二号仓')"));
        // A: 仓库数 -3, 门店数 2; B: 仓库数 5 in three warehouse rows; C: 0 and 0 with a stale row
        Product(1, "甲", -3, 2, "01");
        Product(2, "乙", 5, 0, "02");
        Product(3, "丙", 0, 0, "01");
        for (int i = 0; i < 3; ++i)
            Spread(2, i == 0 ? "01" : "02", 7 + i);
        Spread(1, "01", 4);
        Spread(3, "01", 1);
        for (const QString& t : ClearBusinessData::OrderTables() + ClearBusinessData::BusinessTables())
            if (t != U("采购单"))
                Db().Execute(U("INSERT INTO %1 DEFAULT VALUES").arg(t));
        Db().Execute(U("INSERT INTO 采购单 (日期) VALUES ('2024-01-01')"));
        Db().Execute(U("UPDATE 收支明细表0 SET 现金=500, 净资产=500, 银行1=20 WHERE 收支类别='合计项'"));
    }
    void Product(int key, const char* name, double warehouse, double shop, const char* code)
    {
        Db().Execute(U("INSERT INTO 产品 (产品编码, 产品名称, 产品类别, 规格型号, 单位, 序号, 仓库代号, 仓库数, 门店数, "
                       "库存数, 上期盘存, 入库数, 出库数) VALUES (?, ?, '家具', '大', '件', ?, ?, ?, ?, 99, 98, 97, 96)"),
                     {key, U(name), key * 10, U(code), warehouse, shop});
    }
    void Spread(int product, const char* code, double count)
    {
        Db().Execute(U("INSERT INTO 产品仓库分布 (产品编码, 仓库代号, 仓库名称, 产品数量, 备注) VALUES (?, ?, 'x', ?, 'old')"),
                     {product, U(code), count});
    }
    // the indexes of the stock tables, as the engine defines them
    QStringList StockIndexes()
    {
        CRecordset rs;
        rs.Open(Db(), Db().IsServer() ? U("SELECT indexdef AS n FROM pg_indexes WHERE tablename IN (?, ?, ?) ORDER BY indexname")
                                      : U("SELECT sql AS n FROM sqlite_master WHERE type='index' AND tbl_name IN (?, ?, ?) "
                                          "ORDER BY name"),
                {U("产品"), U("产品仓库分布"), U("出入库明细")});
        QStringList list;
        for (; !rs.IsEOF(); rs.MoveNext())
            list << rs.GetValue(U("n")).toString();
        return list;
    }
    int Rows(const QString& table) { return Db().QueryValue(U("SELECT COUNT(*) FROM %1").arg(table)).toInt(); }
    double Num(const char* sql) { return Db().QueryValue(U(sql)).toDouble(); }
    CSaveOutcome Clear(std::deque<int> answers)
    {
        m_questions.answers = std::move(answers);
        return ClearBusinessData::Run(Db(), m_questions, g_nRights == RIGHTS_ADMIN, QDate(2026, 1, 2));
    }
    CTableQuestions m_questions;
};

} // namespace

TEST_F(ClearDataTest, EmptiesTheTablesAndStartsTheStockFromTheCounts)
{
    const QStringList indexes = StockIndexes();
    const CSaveOutcome out = Clear({IDYES, IDYES, IDYES});
    ASSERT_TRUE(out.Saved()) << out.message.toStdString();
    EXPECT_EQ(StockIndexes(), indexes);
    EXPECT_EQ(m_questions.asked, (QStringList{U("删除所有进、出货记录，但库存记录不删除,确实要这样做吗？"),
                                              U("删除订单数据吗？"), U("保留现金和银行数据吗？")}));
    for (const QString& t : ClearBusinessData::OrderTables() + ClearBusinessData::BusinessTables()) {
        if (t == U("采购单")) {
            EXPECT_EQ(Db().QueryValue(U("SELECT 采购单编码 FROM 采购单")).toInt(), 1);
        } else if (t != U("出入库明细")) {
            EXPECT_EQ(Rows(t), 0) << t.toStdString();
        }
    }
    // the next purchase order gets a key after the reserved one
    Db().Execute(U("INSERT INTO 采购单 (日期) VALUES ('2026-01-02')"));
    EXPECT_GT(Num("SELECT MAX(采购单编码) FROM 采购单"), 1);

    // 甲: warehouse count 0, stock 2, one movement of 0
    EXPECT_EQ(Num("SELECT 仓库数 FROM 产品 WHERE 产品编码=1"), 0);
    EXPECT_EQ(Num("SELECT 库存数 FROM 产品 WHERE 产品编码=1"), 2);
    EXPECT_EQ(Num("SELECT 上期盘存 FROM 产品 WHERE 产品编码=1"), 0);
    EXPECT_EQ(Num("SELECT COUNT(*) FROM 产品仓库分布 WHERE 产品编码=1"), 0);
    EXPECT_EQ(Num("SELECT COUNT(*) FROM 出入库明细 WHERE 产品编码=1"), 1);
    EXPECT_EQ(Num("SELECT 数量 FROM 出入库明细 WHERE 产品编码=1"), 0);
    EXPECT_EQ(Num("SELECT 库存余数 FROM 出入库明细 WHERE 产品编码=1"), 0);
    // 乙: one row (the first) with 5 at its own warehouse
    CRecordset rs;
    rs.Open(Db(), U("SELECT * FROM 产品仓库分布 WHERE 产品编码=2"));
    ASSERT_EQ(rs.GetRecordCount(), 1);
    EXPECT_EQ(rs.GetValue(U("产品数量")).toDouble(), 5);
    EXPECT_EQ(rs.GetValue(U("仓库代号")).toString(), U("02"));
    EXPECT_EQ(rs.GetValue(U("仓库名称")).toString(), U("二号仓"));
    EXPECT_EQ(rs.GetValue(U("备注")).toString(), U("初始化"));
    EXPECT_EQ(rs.GetValue(U("产品名称")).toString(), U("乙"));
    EXPECT_EQ(rs.GetValue(U("产品规格")).toString(), U("大"));
    EXPECT_EQ(rs.GetValue(U("排序号")).toInt(), 20);
    EXPECT_EQ(Num("SELECT MIN(编号) FROM 产品仓库分布"), rs.GetValue(U("编号")).toDouble()); // the first one found
    rs.Close();
    rs.Open(Db(), U("SELECT * FROM 出入库明细 WHERE 产品编码=2"));
    ASSERT_EQ(rs.GetRecordCount(), 1);
    EXPECT_EQ(rs.GetValue(U("数量")).toDouble(), 5);
    EXPECT_EQ(rs.GetValue(U("理由")).toString(), U("初始化"));
    EXPECT_EQ(rs.GetValue(U("出入库")).toString(), U("入库"));
    EXPECT_EQ(rs.GetValue(U("内部调整")).toString(), U("是"));
    EXPECT_EQ(rs.GetValue(U("单位")).toString(), U("件"));
    EXPECT_EQ(rs.GetValue(U("仓库名称")).toString(), U("二号仓"));
    EXPECT_TRUE(rs.GetValue(U("日期")).toString().startsWith(U("2026-01-02"))) << rs.GetValue(U("日期")).toString().toStdString();
    rs.Close();
    EXPECT_EQ(Num("SELECT 库存数 FROM 产品 WHERE 产品编码=2"), 5);
    EXPECT_EQ(Num("SELECT 上期盘存 FROM 产品 WHERE 产品编码=2"), 5);
    // 丙: nothing
    EXPECT_EQ(Num("SELECT COUNT(*) FROM 产品仓库分布 WHERE 产品编码=3"), 0);
    EXPECT_EQ(Num("SELECT COUNT(*) FROM 出入库明细 WHERE 产品编码=3"), 0);
    EXPECT_EQ(Num("SELECT 库存数 + 上期盘存 + 入库数 + 出库数 FROM 产品 WHERE 产品编码=3"), 0);
    EXPECT_EQ(Num("SELECT SUM(入库数) + SUM(出库数) FROM 产品"), 0);
    EXPECT_EQ(Rows(U("出入库明细")), 2);
    // the cash was kept
    EXPECT_EQ(Num("SELECT 现金 FROM 收支明细表0 WHERE 收支类别='合计项'"), 500);
    EXPECT_EQ(Num("SELECT 银行1 FROM 收支明细表0 WHERE 收支类别='合计项'"), 20);
}

TEST_F(ClearDataTest, WarehouseRowsOfGoneProductsStayAndNewRowsFollowTheKeys)
{
    // 丁: warehouse stock without a row; product 9 is gone but has a row
    Product(4, "丁", 6, 0, "01");
    Db().Execute(U("INSERT INTO 产品仓库分布 (产品编码, 产品名称, 仓库代号, 仓库名称, 产品数量, 排序号, 备注) "
                   "VALUES (9, '旧', '02', '旧仓', 3, 90, 'old')"));
    const double goneKey = Num("SELECT 编号 FROM 产品仓库分布 WHERE 产品编码=9");
    const double firstOfB = Num("SELECT MIN(编号) FROM 产品仓库分布 WHERE 产品编码=2");
    const double lastKey = Num("SELECT MAX(编号) FROM 产品仓库分布");
    const QVariant deleteSetting = Db().IsServer() ? QVariant() : Db().QueryValue(U("PRAGMA secure_delete"));
    ASSERT_TRUE(Clear({IDYES, IDYES, IDYES}).Saved());

    EXPECT_EQ(Rows(U("产品仓库分布")), 3);
    CRecordset rs;
    rs.Open(Db(), U("SELECT * FROM 产品仓库分布 WHERE 产品编码=9"));
    ASSERT_EQ(rs.GetRecordCount(), 1);
    EXPECT_EQ(rs.GetValue(U("编号")).toDouble(), goneKey);
    EXPECT_EQ(rs.GetValue(U("产品名称")).toString(), U("旧"));
    EXPECT_EQ(rs.GetValue(U("仓库名称")).toString(), U("旧仓"));
    EXPECT_EQ(rs.GetValue(U("产品数量")).toDouble(), 3);
    EXPECT_EQ(rs.GetValue(U("排序号")).toInt(), 90);
    EXPECT_EQ(rs.GetValue(U("备注")).toString(), U("old"));
    rs.Close();
    EXPECT_EQ(Num("SELECT 编号 FROM 产品仓库分布 WHERE 产品编码=2"), firstOfB);
    rs.Open(Db(), U("SELECT * FROM 产品仓库分布 WHERE 产品编码=4"));
    ASSERT_EQ(rs.GetRecordCount(), 1);
    const double newKey = rs.GetValue(U("编号")).toDouble();
    EXPECT_GT(newKey, lastKey);
    EXPECT_EQ(rs.GetValue(U("产品数量")).toDouble(), 6);
    EXPECT_EQ(rs.GetValue(U("仓库名称")).toString(), U("总仓"));
    EXPECT_EQ(rs.GetValue(U("备注")).toString(), U("初始化"));
    rs.Close();
    EXPECT_EQ(Num("SELECT 数量 FROM 出入库明细 WHERE 产品编码=4"), 6);
    // the next row gets a key after them all
    Db().Execute(U("INSERT INTO 产品仓库分布 (产品编码) VALUES (5)"));
    EXPECT_GT(Num("SELECT 编号 FROM 产品仓库分布 WHERE 产品编码=5"), newKey);
    if (!Db().IsServer()) {
        EXPECT_EQ(Db().QueryValue(U("PRAGMA secure_delete")), deleteSetting);
    }

    // a second clearing finds the emptied tables empty; the rows that stay keep their keys
    const QString keys = U("SELECT SUM(编号 * 产品编码) FROM 产品仓库分布");
    const double before = Db().QueryValue(keys).toDouble();
    ASSERT_TRUE(Clear({IDYES, IDYES, IDYES}).Saved());
    EXPECT_EQ(Db().QueryValue(keys).toDouble(), before);
    EXPECT_EQ(Rows(U("销货单")) + Rows(U("生产单")) + Rows(U("收支明细表")), 0);
    EXPECT_EQ(Rows(U("出入库明细")), 3);
}

TEST_F(ClearDataTest, OrdersStayWhenNotAskedAndTheTotalsAreResetOrMade)
{
    ASSERT_TRUE(Clear({IDYES, IDNO, IDNO}).Saved());
    for (const QString& t : ClearBusinessData::OrderTables())
        EXPECT_EQ(Rows(t), 1) << t.toStdString();
    EXPECT_EQ(Rows(U("收支明细表0")), 1);
    EXPECT_EQ(Num("SELECT 现金 + 银行1 + 净资产 FROM 收支明细表0 WHERE 收支类别='合计项'"), 0);
    EXPECT_EQ(Db().QueryValue(U("SELECT 收支名称 FROM 收支明细表0")).toString(), U("初始化"));

    // no totals row: made with zero balances, also when the cash is to be kept
    Db().Execute(U("DELETE FROM 收支明细表0"));
    ASSERT_TRUE(Clear({IDYES, IDNO, IDYES}).Saved());
    EXPECT_EQ(Rows(U("收支明细表0")), 1);
    EXPECT_EQ(Num("SELECT 现金 FROM 收支明细表0 WHERE 收支类别='合计项'"), 0);
}

TEST_F(ClearDataTest, NoAFailureOrAnotherOperatorChangesNothing)
{
    const QString before = DumpAllTables(Db());
    EXPECT_EQ(Clear({IDNO}).status, SaveStatus::Stopped);
    EXPECT_EQ(m_questions.asked.size(), 1);
    EXPECT_EQ(DumpAllTables(Db()), before);

    // a write refused half-way: after the tables were emptied and the totals read
    TestEngine::RefuseWrites(Db(), U("出入库明细"), U("INSERT"), QString(), U("磁盘已满"));
    const QString withTrigger = DumpAllTables(Db());
    const QStringList indexes = StockIndexes();
    ASSERT_GE(indexes.size(), 8);
    const CSaveOutcome out = Clear({IDYES, IDYES, IDNO});
    EXPECT_EQ(out.status, SaveStatus::Failed);
    EXPECT_TRUE(out.message.contains(U("磁盘已满"))) << out.message.toStdString();
    EXPECT_EQ(DumpAllTables(Db()), withTrigger);
    EXPECT_EQ(StockIndexes(), indexes); // the indexes set aside are back

    g_nRights = 5;
    m_questions.asked.clear();
    EXPECT_EQ(Clear({IDYES, IDYES, IDYES}).message, U("无此操作权限!"));
    EXPECT_TRUE(m_questions.asked.isEmpty());
}

TEST_F(ClearDataTest, StagesAreToldInTheirOrder)
{
    const QStringList all = ClearBusinessData::Stages();
    const struct {
        int keepCash;
        QStringList stages;
    } cases[] = {{IDYES, all.mid(0, 5)}, {IDNO, all}};
    for (const auto& c : cases) {
        QStringList told;
        m_questions.answers = {IDYES, IDYES, c.keepCash};
        const CSaveOutcome out = ClearBusinessData::Run(Db(), m_questions, true, QDate(2026, 1, 2),
                                                        [&told](const QString& s) { told << s; });
        ASSERT_TRUE(out.Saved()) << out.message.toStdString();
        EXPECT_EQ(told, c.stages);
    }
    EXPECT_EQ(all, (QStringList{U("月销售统计"), U("出入库明细"), U("产品(仓库)"), U("产品(门店)"), U("产品(盘存)"),
                                U("收支明细0")}));
}

// The clearing's pages leave the file's log inside the clearing (beside the window), so that
// the compaction's close of the connection, on the window's thread, has none to copy.
TEST_F(ClearDataTest, TheClearingEndsWithItsLogTakenIntoTheFile)
{
    const CSaveOutcome out = Clear({IDYES, IDYES, IDYES});
    ASSERT_TRUE(out.Saved()) << out.message.toStdString();
    EXPECT_EQ(Rows(U("销货单")), 0);
    if (TestEngine::IsPg())
        return; // the server keeps its own log
    const QFileInfo log(Db().Path() + U("-wal"));
    EXPECT_EQ(log.exists() ? log.size() : 0, 0);
    EXPECT_EQ(Db().QueryValue(U("PRAGMA journal_mode")).toString(), U("wal")); // the set still open as before
    EXPECT_EQ(Db().QueryValue(U("PRAGMA integrity_check")).toString(), U("ok"));
}

TEST_F(ClearDataTest, TheCommandAsksFirstThenCompactsAndEnds)
{
    int ends = 0;
    AdminContext ctx{theApp, nullptr, {}, [&ends] { ++ends; }, {}, {}};
    g_nRights = 3;
    AdminClearData(ctx);
    EXPECT_EQ(m_messages, QStringList{U("无此操作权限!")});
    g_nRights = RIGHTS_ADMIN;
    m_messages.clear();
    m_nAnswer = IDYES;
    AdminClearData(ctx);
    EXPECT_EQ(m_messages.size(), 3) << m_messages.join(U("|")).toStdString();
    EXPECT_EQ(ends, 1);
    ASSERT_TRUE(Db().IsOpen());
    EXPECT_EQ(Rows(U("销货单")), 0);
}

// A stop asked at any stage undoes the clearing whole; the job is told each stage in its
// order, and past the last one the clearing may no longer be stopped.
TEST_F(ClearDataTest, AStopAtAnyStageChangesNothing)
{
    const QString before = DumpAllTables(Db());
    const QStringList all = ClearBusinessData::Stages();
    const ClearBusinessData::Answers answers{true, false};
    for (const QString& at : all) {
        CJobProgress job;
        QStringList seen;
        const JobOutcome out = RunJobHere(
            [&](CJobProgress& j) {
                const CSaveOutcome o = ClearBusinessData::Clear(Db(), answers, QDate(2026, 1, 2), [&](const QString& s) {
                    seen << j.Read().stage;
                    if (s == at)
                        j.AskStop();
                }, &j);
                EXPECT_TRUE(o.Saved()) << o.message.toStdString();
            },
            &job);
        EXPECT_TRUE(out.Stopped()) << at.toStdString();
        EXPECT_EQ(seen, all.mid(0, all.indexOf(at) + 1)) << at.toStdString();
        EXPECT_EQ(DumpAllTables(Db()), before) << at.toStdString();
    }
    CJobProgress job;
    ASSERT_TRUE(RunJobHere([&](CJobProgress& j) { ClearBusinessData::Clear(Db(), answers, QDate(2026, 1, 2), {}, &j); },
                           &job)
                    .Done());
    EXPECT_FALSE(job.Read().stoppable);
    EXPECT_EQ(Rows(U("销货单")), 0);
}

// The command asks every question before the clearing starts (no box is left standing
// while it runs), and runs it beside the window.
TEST_F(ClearDataTest, EveryQuestionIsAnsweredBeforeTheClearingRuns)
{
    QVector<bool> whileRunning;
    const MessageBoxHook previous = SetMessageBoxHook([&](const QString& text, unsigned) {
        m_messages << text;
        whileRunning << LongJobRunning();
        return IDYES;
    });
    bool cleared = false;
    AdminContext ctx{theApp, nullptr, {}, [&cleared] { cleared = true; }, {}, {}};
    AdminClearData(ctx);
    SetMessageBoxHook(previous);
    ASSERT_EQ(m_messages.size(), 3) << m_messages.join(U("|")).toStdString();
    EXPECT_EQ(whileRunning, (QVector<bool>{false, false, false}));
    EXPECT_EQ(Rows(U("销货单")), 0);
    EXPECT_TRUE(cleared); // and compacted, which ends the run
}
