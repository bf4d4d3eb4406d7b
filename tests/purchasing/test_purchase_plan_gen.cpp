// Purchase plan generation without its window: the order queries, the lines of products
// without a bill of materials, whole quantities, the save, and the monthly plan order.
#include "PlanFixture.h"

#include "purchasing/PurchasePlanEdit.h"
#include "purchasing/PurchasePlanGen.h"
#include "support/TableQuestions.h"
#include "support/TestEngine.h"

#include "common/SaveBoxes.h"
#include "core/LongJob.h"

// Follows purchase planning from order lines to stored orders without opening its window.
// ComputePlan turns order lines into plan rows, SavePlan writes them as one purchase order, and
// the monthly generator replaces the lines of order 1. The fixture's wrappers put questions and
// outcomes through message boxes, so tests read them from m_messages and answer through m_nAnswer.
// The last group passes a CTableQuestions instead and checks that the rules themselves show
// nothing. Rights, edition and warehouses are global state, so a test sets them before the call
// that depends on them.
class PurchasePlanGen : public PlanFixture {
protected:
    // An order line as the order-lines grid shows it (生产明细 positions).
    static QStringList OrderLine(const QString& code, const QString& name, const QString& qty)
    {
        // The positions are fixed by the grid: 3 is the product code, 5 its name, 7 the quantity,
        // and 22 holds the code of the fixture's warehouse. The rest stay empty.
        QStringList l(35);
        l[2] = U("1");
        l[3] = code;
        l[4] = U("成品");
        l[5] = name;
        l[6] = U("套");
        l[7] = qty;
        l[22] = U("001");
        return l;
    }
    // The rights test as the screen runs it: its refusal shown; true when it may open.
    static bool CheckRights()
    {
        // An empty refusal means the screen may open.
        const QString refusal = PlanGen::RightsRefusal(g_nRights, theApp.m_bTradingEdition != 0);
        if (!refusal.isEmpty())
            AfxMessageBox(refusal, MB_OK | MB_ICONINFORMATION);
        return refusal.isEmpty();
    }
    // The saves as the screen runs them: questions and notices in message boxes, the
    // outcome's message shown; the key (empty when nothing was written) or true when saved.
    QString SavePlan(QVector<QStringList>& lines)
    {
        QString key;
        const CSaveOutcome saved = PlanGen::SavePlan(Db(), theApp.m_strUser, lines, &key);
        // Shown before returning, so a refused or failed save leaves its text in m_messages while
        // the caller gets an empty key.
        ShowSaveOutcome(saved);
        return saved ? key : QString();
    }
    bool GenerateMonthlyPurchasePlan(const QVector<MonthlyPlanRow>& rows)
    {
        CBoxQuestions ask;
        // The leading :: is needed: this member has the same name as the free function and would
        // otherwise hide it.
        const CSaveOutcome saved = ::GenerateMonthlyPurchasePlan(Db(), rows, theApp.m_strUser, QString(), ask);
        ShowSaveOutcome(saved);
        return saved.Saved();
    }
};

TEST_F(PurchasePlanGen, StatusFilterTexts)
{
    // These texts are appended to a query as they are, so each has to begin with AND and a space.
    EXPECT_EQ(PlanGen::StatusFilter(0), U(" AND 完成情况='未下单' "));
    EXPECT_EQ(PlanGen::StatusFilter(1), U(" AND 完成情况='已下料'"));
    EXPECT_EQ(PlanGen::StatusFilter(5), U(" AND  完成情况='已下单' "));
    EXPECT_EQ(PlanGen::StatusFilter(6), U(" AND (完成情况='未下单' OR 完成情况='已下单') "));
}

TEST_F(PurchasePlanGen, OrdersAndStatusLinesStayWithinTheOperatorsWarehouses)
{
    Db().Execute(U("INSERT INTO 仓库 (仓库代号, 仓库名称) VALUES ('002', '仓库2')"));
    theApp.LoadWarehouseTables();
    const QString mine = Insert("生产单", {{"仓库代号", U("001")}, {"完成情况", U("未下单")}, {"日期", U("2026-12-01")}});
    const QString theirs = Insert("生产单", {{"仓库代号", U("002")}, {"完成情况", U("未下单")}, {"日期", U("2026-12-02")}});
    InsertLine("生产明细", {{"生产单编码", mine.toLongLong()}, {"完成情况", U("未下单")}});
    InsertLine("生产明细", {{"生产单编码", theirs.toLongLong()}, {"完成情况", U("未下单")}});
    // An administrator sees both orders, an operator with the bit of the first warehouse only that
    // warehouse's order, and one with the query right but no warehouse sees none.
    struct Case {
        int rights;
        int orders, lines;
    } cases[] = {{RIGHTS_ADMIN, 2, 2}, {RIGHT_PRODUCTION_QUERY | WarehouseBit(0), 1, 1}, {RIGHT_PRODUCTION_QUERY, 0, 0}};
    for (const Case& c : cases) {
        g_nRights = c.rights;
        const PlanQuery orders = PlanGen::OrderQuery();
        // The filter goes on a copy, because StatusLineQuery below takes the unfiltered order
        // query together with the status number.
        PlanQuery q = orders;
        q.sql += PlanGen::StatusFilter(0);
        CRecordset rs;
        rs.Open(Db(), q.sql, q.params);
        EXPECT_EQ(rs.GetRecordCount(), c.orders) << c.rights;
        const PlanQuery lines = PlanGen::StatusLineQuery(0, orders);
        rs.Open(Db(), lines.sql, lines.params);
        EXPECT_EQ(rs.GetRecordCount(), c.lines) << c.rights;
    }
}

TEST_F(PurchasePlanGen, RightsComeFirst)
{
    // The purchase right alone does not open plan generation.
    g_nRights = RIGHT_PURCHASE;
    EXPECT_FALSE(CheckRights());
    EXPECT_EQ(m_messages, QStringList{U("无此操作权限!")});
    g_nRights = RIGHT_PRODUCTION_QUERY;
    theApp.m_bTradingEdition = 0;
    EXPECT_FALSE(CheckRights()) << "the production edition needs a warehouse";
    // The same rights now pass: the trading edition does not ask for a warehouse.
    theApp.m_bTradingEdition = 1;
    EXPECT_TRUE(CheckRights());
}

TEST_F(PurchasePlanGen, ProductWithoutBillOfMaterialsBuysWhatStockLacks)
{
    const QString p = Material("椅子", 2, "", 0, 0, 30);
    const QString q = Material("凳子", 9, "", 0, 0, 10);
    const QVector<QStringList> lines =
        PlanGen::ComputePlan(Db(), QString(), {OrderLine(p, U("椅子"), U("5")), OrderLine(q, U("凳子"), U("4"))});
    ASSERT_EQ(lines.size(), 2);
    // 5 ordered less 2 in stock buys 3, and 3 × 30 gives the amount of 90.
    EXPECT_EQ(Figures(lines, U("椅子")), U("5|2|3"));
    EXPECT_EQ(lines[0][PlanCol::Remark], U("没有成本核算数据"));
    EXPECT_EQ(lines[0][PlanCol::Amount], U("90"));
    // The unit comes from the order line; the product itself is kept in 个.
    EXPECT_EQ(lines[0][PlanCol::Unit], U("套"));
    EXPECT_EQ(Figures(lines, U("凳子")), U("4|9|1")) << "covered by stock: a whole quantity of at least 1";
    EXPECT_EQ(lines[1][PlanCol::Amount], U("10"));
    EXPECT_EQ(lines[1][PlanCol::RowNo], U("2"));
}

TEST_F(PurchasePlanGen, AProductOnSeveralLinesIsExplodedForEachLineAgainstTheStockLeft)
{
    const QString board = Material("木板", 10);
    const QString cabinet = Insert("产品", {{"产品名称", U("柜")}, {"单位", U("个")}});
    WriteBom(U("柜"), cabinet, {U("柜"), U(" 木板[") + board + U("]:3")});
    const QString chair = Material("椅子", 1, "", 0, 0, 30);
    // 柜 on three lines: 2 x 3 takes 6 of the 10 boards, 1 x 3 three more, 2 x 3 finds one
    const QVector<QStringList> lines =
        PlanGen::ComputePlan(Db(), QString(), {OrderLine(cabinet, U("柜"), U("2")), OrderLine(chair, U("椅子"), U("3")),
                                    OrderLine(cabinet, U("柜"), U("1")), OrderLine(cabinet, U("柜"), U("2"))});
    ASSERT_EQ(lines.size(), 2);
    // Stock covers the first and third order lines, which leave no plan line, so the chair comes
    // first.
    EXPECT_EQ(lines[0][PlanCol::Name], U("椅子"));
    EXPECT_EQ(Figures(lines, U("椅子")), U("3|1|2"));
    // Only the order line that fell short counts as need: 6 against the one board left, not the 15
    // of all three lines together.
    EXPECT_EQ(Figures(lines, U("木板")), U("6|1|5"));
    EXPECT_TRUE(m_messages.isEmpty()) << m_messages.join(U(" | ")).toStdString();
}

TEST_F(PurchasePlanGen, AComputationBesideTheWindowShowsItsStagesKeepsItsNoticesAndStops)
{
    const QString cabinet = Insert("产品", {{"产品名称", U("柜")}, {"单位", U("个")}});
    // No product has code 99999, so the run produces a notice and no line.
    WriteBom(U("柜"), cabinet, {U("柜"), U(" 铰链[99999]:2")});
    const QVector<QStringList> order{OrderLine(cabinet, U("柜"), U("1"))};

    QVector<QStringList> lines;
    QStringList notices, stages;
    CJobProgress progress;
    const JobOutcome done = RunJobHere(
        [&](CJobProgress& job) {
            // Given a notices list, the run collects its messages there instead of showing them.
            lines = PlanGen::ComputePlan(Db(), QString(), order, &job, &notices);
            // Read after the computation returns, so this is the last stage it set.
            stages << job.Read().stage;
        },
        &progress);
    ASSERT_TRUE(done.Done()) << done.failure.toStdString();
    EXPECT_TRUE(lines.isEmpty());
    EXPECT_EQ(stages, QStringList{U("正在计算采购单")});
    ASSERT_EQ(notices.size(), 1);
    // Only the two ends of the notice are checked; what stands between the product name and the
    // item is left open.
    EXPECT_TRUE(notices[0].startsWith(U("柜\r\n"))) << notices[0].toStdString();
    EXPECT_TRUE(notices[0].endsWith(U("铰链[99999]:2产品库中已无编码=99999的产品！"))) << notices[0].toStdString();
    EXPECT_TRUE(m_messages.isEmpty()) << "no message box from the run itself";

    CJobProgress stopped;
    // The stop is asked for before the job starts, so the run has to notice it by itself and leave
    // early.
    stopped.AskStop();
    // A marker line: it survives only if the stopped run never assigns its result.
    lines = {QStringList{U("before")}};
    const JobOutcome out =
        RunJobHere([&](CJobProgress& job) { lines = PlanGen::ComputePlan(Db(), QString(), order, &job); }, &stopped);
    EXPECT_TRUE(out.Stopped());
    EXPECT_EQ(lines.size(), 1) << "nothing given back";
}

TEST_F(PurchasePlanGen, WholeQuantitiesAndAmounts)
{
    // Quantities are rounded up to whole numbers and are at least 1, so empty and 0 both become 1.
    // The amount uses the rounded quantity: 2.01 becomes 3, and 3 × 2.5 is 7.5. Leading spaces are
    // accepted.
    struct Case {
        const char* buy;
        const char* whole;
        const char* amount; // at 2.5
    } cases[] = {{"2.01", "3", "7.5"}, {"4.0", "4", "10"}, {"", "1", "2.5"}, {"0", "1", "2.5"}, {"  12.5", "13", "32.5"}};
    for (const Case& c : cases) {
        QVector<QStringList> lines{QStringList(PlanCol::Count)};
        lines[0][PlanCol::Buy] = U(c.buy);
        lines[0][PlanCol::Price] = U("2.5");
        FinishPlanLines(lines);
        EXPECT_EQ(lines[0][PlanCol::Buy], U(c.whole)) << c.buy;
        EXPECT_EQ(lines[0][PlanCol::Amount], U(c.amount)) << c.buy;
    }
}

TEST_F(PurchasePlanGen, SaveWritesOneOrderWithAllLines)
{
    const QString p = Material("椅子", 2, "", 0, 0, 30);
    const QString q = Material("凳子", 0, "", 0, 0, 10);
    // The first pass lets the save make its own header. The second offers a header whose remark is
    // 无效, which the save must take over, replacing the old supplier and clearing the remark.
    for (bool reserved : {false, true}) {
        QString free;
        if (reserved)
            free = Insert("采购单", {{"备注", U("无效")}, {"供应商", U("旧")}});
        QVector<QStringList> lines =
            PlanGen::ComputePlan(Db(), QString(), {OrderLine(p, U("椅子"), U("5")), OrderLine(q, U("凳子"), U("4"))});
        const QString key = SavePlan(lines);
        ASSERT_FALSE(key.isEmpty());
        if (reserved) {
            EXPECT_EQ(key, free) << "a reserved header is taken";
        }
        EXPECT_NE(key, U("1")) << "the plan order is never handed out";
        const QVariantList k{key.toLongLong()};
        // The supplier comes from the products, both of which Material gives the same one.
        EXPECT_EQ(Value(U("SELECT 供应商 FROM 采购单 WHERE 采购单编码=?"), k).toString(), U("甲供应商"));
        EXPECT_EQ(Value(U("SELECT 仓库代号 FROM 采购单 WHERE 采购单编码=?"), k).toString(), U("001"));
        EXPECT_EQ(Value(U("SELECT 经手人 FROM 采购单 WHERE 采购单编码=?"), k).toString(), U("张三"));
        EXPECT_EQ(Value(U("SELECT 备注 FROM 采购单 WHERE 采购单编码=?"), k).toString(), U(""));
        EXPECT_EQ(Count(U("采购明细"), U("采购单编码=?"), k), 2);
        // Still 3 on the second pass, since saving a plan leaves the stock of 2 as it was.
        EXPECT_EQ(Num(U("SELECT 拟购数 FROM 采购明细 WHERE 采购单编码=? AND 产品名称='椅子'"), k), 3);
        EXPECT_EQ(Num(U("SELECT 金额 FROM 采购明细 WHERE 采购单编码=? AND 产品名称='凳子'"), k), 40);
    }
}

TEST_F(PurchasePlanGen, SaveIsAllOrNothing)
{
    const QString p = Material("椅子", 0);
    const QString q = Material("凳子", 0);
    QVector<QStringList> lines =
        PlanGen::ComputePlan(Db(), QString(), {OrderLine(p, U("椅子"), U("5")), OrderLine(q, U("凳子"), U("4"))});
    // Only the second line is refused, so the failure comes after writing has begun and the first
    // line has to be undone with it.
    TestEngine::RefuseWrites(Db(), U("采购明细"), U("INSERT"), U("NEW.产品名称='凳子'"), U("写入被拒绝"));
    // Counted beforehand, because the table may already hold orders that are not part of this
    // test.
    const int headers = Count(U("采购单"));
    EXPECT_TRUE(SavePlan(lines).isEmpty());
    EXPECT_EQ(Count(U("采购明细")), 0);
    EXPECT_EQ(Count(U("采购单")), headers);
    ASSERT_EQ(m_messages.size(), 1);
    EXPECT_TRUE(m_messages[0].contains(U("写入被拒绝")));
}

TEST_F(PurchasePlanGen, SaveRefusesABadNumberBeforeWriting)
{
    const QString p = Material("椅子", 0);
    QVector<QStringList> lines = PlanGen::ComputePlan(Db(), QString(), {OrderLine(p, U("椅子"), U("5"))});
    // Spoiled after the computation, so it is the save that meets the bad price. It checks the
    // numbers before it reserves a header.
    lines[0][PlanCol::Price] = U("abc");
    const int headers = Count(U("采购单"));
    EXPECT_TRUE(SavePlan(lines).isEmpty());
    EXPECT_EQ(m_messages, QStringList{U("abc数字中有非法字符！")});
    EXPECT_EQ(Count(U("采购单")), headers);
    EXPECT_EQ(Count(U("采购明细")), 0);
}

// ---- The monthly plan order ---------------------------------------------------------------

TEST_F(PurchasePlanGen, MonthlyPlanReplacesTheLinesOfOrderOne)
{
    // Answers the question whether the lines of order 1 may be deleted.
    m_nAnswer = IDYES;
    const QString m = Material("螺丝", 5);
    const QString a = Insert("产品", {{"产品名称", U("柜")}});
    const QString b = Insert("产品", {{"产品名称", U("桌")}});
    // The empty first line does no harm, and the unknown 99999 is passed over without a message in
    // the monthly variant.
    WriteBom(U("柜"), a, {U(""), U(" 螺丝[") + m + U("]:3"), U(" 铰链[99999]:1")});
    WriteBom(U("桌"), b, {U("桌"), U(" 螺丝[") + m + U("]:2")});
    // the plan order is gone; an ordinary order exists
    const QString other = Insert("采购单", {{"备注", U("")}});
    // Removes order 1 as well, so the generator has to create it again under that same key.
    Db().Execute(U("DELETE FROM 采购单 WHERE 采购单编码<>?"), {other.toLongLong()});
    InsertLine("采购明细", {{"采购单编码", 1}, {"产品名称", U("旧行")}});
    // The name with (大) still finds the file written for 柜, and the row with quantity 0 adds
    // nothing.
    const QVector<MonthlyPlanRow> rows{{a, U("柜(大)"), U("4")}, {b, U("桌"), U("1")}, {a, U("柜"), U("0")}};
    ASSERT_TRUE(GenerateMonthlyPurchasePlan(rows));
    EXPECT_EQ(m_messages.first(), U("此操作将删除采购明细中编码为1的记录，确定吗？"));
    EXPECT_EQ(m_messages.size(), 1) << "a missing product is skipped without a message";
    EXPECT_EQ(Count(U("采购单"), U("采购单编码=1")), 1) << "the plan order is made with key 1";
    EXPECT_EQ(Count(U("采购明细"), U("采购单编码=1")), 1);
    // 4 × 3 for the first product and 1 × 2 for the second make 14. Less 5 in stock, 9 are bought,
    // at 2 each for 18.
    EXPECT_EQ(Num(U("SELECT 需求量 FROM 采购明细 WHERE 采购单编码=1")), 14);
    EXPECT_EQ(Num(U("SELECT 现有数 FROM 采购明细 WHERE 采购单编码=1")), 5);
    EXPECT_EQ(Num(U("SELECT 拟购数 FROM 采购明细 WHERE 采购单编码=1")), 9);
    EXPECT_EQ(Num(U("SELECT 金额 FROM 采购明细 WHERE 采购单编码=1")), 18);
    // The computation uses up stock only within its run; the product row keeps its 5.
    EXPECT_EQ(Product(m, "库存数").toDouble(), 5);
}

TEST_F(PurchasePlanGen, MonthlyPlanRepairsMarkedStockWithItsLines)
{
    const QString old = Material("旧料", 1);
    // The mark in the remark goes with a total of 0, while 3 in the warehouse and 2 in the shop
    // give the true 5.
    Db().Execute(U("UPDATE 产品 SET 库存数=0, 仓库数=3, 门店数=2, 备注=? WHERE 产品编码=?"),
                 {U("修改了库存数备注"), old.toLongLong()});
    const auto total = [&] {
        return Db().QueryValue(U("SELECT 库存数 FROM 产品 WHERE 产品编码=?"), {old.toLongLong()}).toDouble();
    };
    m_nAnswer = IDNO;
    // Even an empty plan asks first, and No leaves the marked row alone.
    EXPECT_FALSE(GenerateMonthlyPurchasePlan({}));
    EXPECT_EQ(total(), 0) << "nothing is written when the operator declines";
    m_nAnswer = IDYES;
    ASSERT_TRUE(GenerateMonthlyPurchasePlan({}));
    // The repair does not depend on any rows being planned.
    EXPECT_EQ(total(), 5);
    EXPECT_EQ(Product(old, "备注"), U("备注"));
}

TEST_F(PurchasePlanGen, MonthlyPlanAsksFirstAndReportsAMissingFileOnce)
{
    m_nAnswer = IDNO;
    InsertLine("采购明细", {{"采购单编码", 1}, {"产品名称", U("旧行")}});
    // Neither product has a bill file. Only the first is reported, and the run still counts as
    // saved.
    const QVector<MonthlyPlanRow> rows{{U("5"), U("甲"), U("1")}, {U("6"), U("乙"), U("2")}};
    EXPECT_FALSE(GenerateMonthlyPurchasePlan(rows));
    EXPECT_EQ(Count(U("采购明细")), 1);
    m_nAnswer = IDYES;
    // Drops the question of the declined run, so the list below belongs to the second run alone.
    m_messages.clear();
    EXPECT_TRUE(GenerateMonthlyPurchasePlan(rows));
    EXPECT_EQ(m_messages, (QStringList{U("此操作将删除采购明细中编码为1的记录，确定吗？"), U("甲:无成本核算数据！")}));
    // The old line is gone although nothing was planned to take its place.
    EXPECT_EQ(Count(U("采购明细")), 0);
}

// ---- Without a window: the questions and outcomes of the plan rules -------------------------

TEST_F(PurchasePlanGen, MonthlyPlanAsksAndTellsThroughTheQuestions)
{
    InsertLine("采购明细", {{"采购单编码", 1}, {"产品名称", U("旧行")}});
    const QVector<MonthlyPlanRow> rows{{U("5"), U("甲"), U("1")}};
    // Records each question in asked and answers with otherwise, so no message box is involved.
    CTableQuestions no;
    no.otherwise = IDNO;
    // Declining is an outcome of its own, Stopped, and not a refusal with a message.
    EXPECT_EQ(::GenerateMonthlyPurchasePlan(Db(), rows, U("张三"), QString(), no), SaveStatus::Stopped);
    EXPECT_EQ(no.asked, QStringList{U("此操作将删除采购明细中编码为1的记录，确定吗？")});
    EXPECT_EQ(Count(U("采购明细")), 1) << "nothing is written after No";
    CTableQuestions yes;
    EXPECT_EQ(::GenerateMonthlyPurchasePlan(Db(), rows, U("张三"), QString(), yes), SaveStatus::Saved);
    EXPECT_EQ(yes.asked, (QStringList{U("此操作将删除采购明细中编码为1的记录，确定吗？"), U("甲:无成本核算数据！")}))
        << "the notice comes after the question, before the write";
    EXPECT_EQ(Count(U("采购明细")), 0);
    // Order 1 bears the operator name passed in as an argument.
    EXPECT_EQ(Value(U("SELECT 经手人 FROM 采购单 WHERE 采购单编码=1")).toString(), U("张三"));
    EXPECT_TRUE(m_messages.isEmpty()) << "the rules show nothing";
}

TEST_F(PurchasePlanGen, SavePlanOutcomes)
{
    const QString p = Material("椅子", 0);
    QVector<QStringList> none;
    QString key;
    // An empty plan stops without a message, unlike the bad price below, which is refused with
    // one.
    EXPECT_EQ(PlanGen::SavePlan(Db(), U("张三"), none, &key), SaveStatus::Stopped);
    QVector<QStringList> lines = PlanGen::ComputePlan(Db(), QString(), {OrderLine(p, U("椅子"), U("5"))});
    lines[0][PlanCol::Price] = U("abc");
    const CSaveOutcome refused = PlanGen::SavePlan(Db(), U("张三"), lines, &key);
    EXPECT_EQ(refused, SaveStatus::Refused);
    EXPECT_EQ(refused.message, U("abc数字中有非法字符！"));
    // The key stays empty after both the stopped and the refused save, so a caller can rely on it
    // to tell whether an order exists.
    EXPECT_TRUE(key.isEmpty());
    // The same lines are saved once corrected: the refusal has not spoiled them.
    lines[0][PlanCol::Price] = U("2");
    ASSERT_EQ(PlanGen::SavePlan(Db(), U("李四"), lines, &key), SaveStatus::Saved);
    // The name differs from the one SetUp puts in theApp, which shows that the save uses its
    // argument.
    EXPECT_EQ(Value(U("SELECT 经手人 FROM 采购单 WHERE 采购单编码=?"), {key.toLongLong()}).toString(), U("李四"));
    EXPECT_TRUE(m_messages.isEmpty()) << "the rules show nothing";
}

TEST_F(PurchasePlanGen, PlanEditorRulesAskAndRefuseWithoutAWindow)
{
    const QString key = InsertLine("采购明细", {{"采购单编码", 1}, {"产品名称", U("旧行")}});
    CTableQuestions no;
    no.otherwise = IDNO;
    EXPECT_FALSE(PlanEdit::DeleteSavedLine(Db(), key, no));
    EXPECT_EQ(no.asked, QStringList{U("确实要删除吗？")});
    EXPECT_EQ(Count(U("采购明细")), 1);
    CTableQuestions yes;
    EXPECT_TRUE(PlanEdit::DeleteSavedLine(Db(), key, yes));
    EXPECT_EQ(Count(U("采购明细")), 0);
    CTableQuestions unasked;
    // A line that no longer exists counts as deleted, and no question is asked.
    EXPECT_TRUE(PlanEdit::DeleteSavedLine(Db(), key, unasked)) << "a line gone already";
    EXPECT_TRUE(unasked.asked.isEmpty());

    const int fields = int(Db().Columns(U("采购明细")).size());
    // Each case spoils one cell of an otherwise plain new line. The date fails because of its
    // form; the fixture's own dates are written like 2026-12-14.
    const struct {
        int pos;
        const char* text;
        const char* message;
    } cases[] = {{PlanCol::Price, "abc", "abc数字中有非法字符！"}, {PlanCol::Date, "12/14", "12/14日期格式不对！"}};
    for (const auto& c : cases) {
        QStringList cells(fields + 1);
        cells[PlanCol::Order] = U("1");
        cells[PlanCol::Name] = U("新行");
        cells[c.pos] = U(c.text);
        const CSaveOutcome o = PlanEdit::SaveLines(Db(), {{cells, true}});
        EXPECT_EQ(o, SaveStatus::Refused) << c.text;
        EXPECT_EQ(o.message, U(c.message));
        // A refused line leaves no row behind, so each case starts from an empty table.
        EXPECT_EQ(Count(U("采购明细")), 0) << c.text;
    }
    EXPECT_TRUE(m_messages.isEmpty()) << "the rules show nothing";
}
