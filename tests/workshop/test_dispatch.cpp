// Dispatch of process work: notices, the new job row, the rates and the line's workshop field.
#include "WorkshopFixture.h"

#include "workshop/Dispatch.h"
#include "workshop/JobSave.h"
#include "workshop/WorkshopQueries.h"

#include "core/Gbk.h"

#include <QDir>

namespace {

// Checks how a click on a worker turns the chosen line, process, worker and semi-finished product
// into a job row. Click calls the dispatcher with a fixed time and gathers its notices, while the
// row itself stays in memory until JobSave stores it; several tests confirm that the click leaves
// the database alone. The later tests cover what surrounds the click: the warehouse rights that
// narrow the lists to choose from, and the operator's own copy of the category tree.
class DispatchTest : public WorkshopFixture {
protected:
    Dispatch::Result Click(const Dispatch::Selection& sel, int mode = 1)
    {
        Dispatch::Context ctx;
        ctx.mode = mode;
        ctx.now = QDateTime(QDate(2026, 12, 15), QTime(8, 30, 0));
        // m_hint is handed over by reference: the dispatcher clears it after the line hint, and
        // later clicks of the same test see the change.
        Dispatch::Result r = Dispatch::ClickWorker(Db(), ctx, sel, m_hint);
        m_notices << r.notices;
        return r;
    }
    // GoogleTest makes a new fixture object for each test, so every test starts with the hint
    // still due.
    bool m_hint = true;
    QStringList m_notices;
};

} // namespace

TEST_F(DispatchTest, NoticesInOrderAndTheLineHintOncePerRun)
{
    QStringList noCode = Worker(1);
    // Column 1 of the worker row is the code that the click insists on.
    noCode[1].clear();
    Click({Line(10), Process(3), noCode, {}});
    Click({Line(10), {}, Worker(1), {}}); // no process: the hint stays
    Click({{}, Process(3), Worker(1), {}});
    Click({{}, Process(3), Worker(1), {}}); // the line hint once per run
    Click({Line(10), {}, Worker(1), {}}); // and no process hint after it
    // Five clicks give three notices: the fourth and fifth stay silent because the third used up
    // the hint.
    EXPECT_EQ(m_notices, QStringList({U("员工编码为空，请检查数据！"), U("请先选择一个工序!"), U("请先选择一个生产单!")}));
    EXPECT_FALSE(m_hint);
    EXPECT_EQ(Db().QueryValue(U("SELECT 车间3 FROM 生产明细 WHERE 序号=10")).toString(), QString());
}

TEST_F(DispatchTest, NewRowFromLineProcessWorkerRatesAndSemiProduct)
{
    const QStringList semi = GridRow(U("SELECT * FROM 产品 WHERE 产品编码=2"));
    // The line's quantity is 4 and product 1 has its own rate row for process 3, which goes before
    // the process's general rates.
    const Dispatch::Result r = Click({Line(10), Process(3), Worker(1), semi});
    ASSERT_TRUE(r.dispatched);
    EXPECT_TRUE(r.notices.isEmpty());
    const JobRow& j = r.job;
    EXPECT_EQ(j[Job::WorkerNo], U("A01"));
    EXPECT_EQ(j[Job::WorkerName], U("李四"));
    EXPECT_EQ(j[Job::LineKey], U("10"));
    EXPECT_EQ(j[Job::ProcessCode], U("3"));
    EXPECT_EQ(j[Job::ProcessName], U("裁剪"));
    EXPECT_EQ(j[Job::HourlyRate], U("0")); // the rate row's 工时工资 0 …
    EXPECT_EQ(j[Job::Hours], U("0"));      // … gives 工时 "0"
    EXPECT_EQ(j[Job::PieceRate], U("3"));
    // 3 per piece × 4 pieces, padded to six characters; the hourly part adds nothing.
    EXPECT_EQ(j[Job::Wage], U(" 12.00"));
    EXPECT_EQ(j[Job::DispatchTime], U("2026-12-15 08:30:00"));
    EXPECT_EQ(j[Job::SemiCode], U("2"));
    EXPECT_EQ(j[Job::SemiName], U("木架(大)"));
    EXPECT_EQ(j[Job::Total], U("4"));
    EXPECT_EQ(j[Job::Passed], U("4"));
    // A new row assumes that all pieces pass: 4 of 4 is 100.
    EXPECT_EQ(j[Job::PassRate], U("100"));
    EXPECT_EQ(j[Job::Consumed], U("4"));
    EXPECT_EQ(j[Job::WarehouseCode], U("001"));
    EXPECT_EQ(j[Job::Remark], U("生产单"));
    EXPECT_EQ(j[Job::ProductName], U("沙发"));
    EXPECT_EQ(j[Job::ProductSpec], U("三人"));
    EXPECT_EQ(j[Job::OrderNo], U("7"));
    EXPECT_EQ(j[Job::BlameProcess], U("裁剪组"));
    // No key before the row is saved, and no acceptance time before the work is accepted.
    EXPECT_TRUE(j[Job::Key].isEmpty() && j[Job::AcceptTime].isEmpty());
    // the click writes nothing: the worker reaches the line with the saved record
    EXPECT_TRUE(Db().QueryValue(U("SELECT 车间3 FROM 生产明细 WHERE 序号=10")).toString().isEmpty());
}

TEST_F(DispatchTest, ProcessRatesWithoutRateRowAndWorkshopZero)
{
    const Dispatch::Result r = Click({Line(10), Process(5), Worker(2), {}});
    ASSERT_TRUE(r.dispatched);
    EXPECT_EQ(r.job[Job::HourlyRate], U("0"));
    EXPECT_EQ(r.job[Job::PieceRate], U("1"));
    // There is no rate row here, so the process's own piece rate of 1 applies to the 4 pieces.
    EXPECT_EQ(r.job[Job::Wage], U("  4.00"));
    // All five workshop fields are checked, so a worker written to any of them would be noticed.
    for (const char* f : {"车间1", "车间2", "车间3", "车间4", "车间5"})
        EXPECT_TRUE(Db().QueryValue(U("SELECT ") + U(f) + U(" FROM 生产明细 WHERE 序号=10")).toString().isEmpty());
}

TEST_F(DispatchTest, PartsModeRateProductFromColumn30OrColumn3)
{
    // The piece rate tells which product was looked up: 3 comes from product 1's rate row, 0.5 is
    // the process's own rate, used because product 2 has none.
    struct Case {
        const char* column30;
        const char* piece;
    } cases[] = {
        {"", "3"},    // blank: column 3 (product 1 has a rate row)
        {"   ", "3"},
        {"abc", "3"}, // no whole number: column 3
        {"2", "0.5"}, // product 2 has no rate row: the process's own
        {"1 OR 1=1", "3"},
    };
    for (const Case& c : cases) {
        // The update must come before Line(20), since the row handed to the click has to carry
        // this case's code.
        Db().Execute(U("UPDATE 配件明细 SET 主产品编码=? WHERE 序号=20"), {U(c.column30)});
        const Dispatch::Result r = Click({Line(20, "配件明细"), Process(3), Worker(1), {}}, 3);
        ASSERT_TRUE(r.dispatched) << c.column30;
        EXPECT_EQ(r.job[Job::PieceRate], U(c.piece)) << c.column30;
        EXPECT_EQ(r.job[Job::Remark], U("配件单"));
    }
    EXPECT_TRUE(Db().QueryValue(U("SELECT 车间3 FROM 配件明细 WHERE 序号=20")).toString().isEmpty());
}

TEST_F(DispatchTest, WithoutOrderKeepsProcessRatesAndZeroCounts)
{
    Dispatch::Context ctx;
    ctx.noOrder = true;
    // Called directly because Click has no way to set noOrder. The empty line selection, which
    // would otherwise bring up a hint, is accepted here.
    const Dispatch::Result r = Dispatch::ClickWorker(Db(), ctx, {{}, Process(3), Worker(1), {}}, m_hint);
    ASSERT_TRUE(r.dispatched);
    EXPECT_EQ(r.job[Job::LineKey], U("0"));
    EXPECT_EQ(r.job[Job::Total], U("0"));
    EXPECT_EQ(r.job[Job::PassRate], U("0"));
    EXPECT_EQ(r.job[Job::HourlyRate], U("2"));
    EXPECT_EQ(r.job[Job::Hours], U("1"));
    EXPECT_EQ(r.job[Job::Wage], U("  2.00"));
    EXPECT_TRUE(r.job[Job::Remark].isEmpty());
}

TEST_F(DispatchTest, TwoRowsBeforeSavingThenTheDuplicateNotice)
{
    const Dispatch::Result a = Click({Line(10), Process(3), Worker(1), {}});
    // The second click goes through although the first row has the same line and process, because
    // the check for duplicates looks at saved records and neither row is saved yet.
    const Dispatch::Result b = Click({Line(10), Process(3), Worker(2), {}});
    ASSERT_TRUE(a.dispatched && b.dispatched);
    std::vector<JobSave::Row> rows{{a.job, {}}, {b.job, {}}};
    JobSave::Context ctx;
    ctx.rights = g_nRights;
    ASSERT_TRUE(JobSave::Save(Db(), ctx, rows).Saved());
    EXPECT_EQ(Db().QueryValue(U("SELECT COUNT(*) FROM 工作记录")).toInt(), 2);
    const Dispatch::Result c = Click({Line(10), Process(3), Worker(1), {}});
    EXPECT_FALSE(c.dispatched);
    EXPECT_EQ(c.notices, QStringList({U("“裁剪”这道工序已派过，不能重复派！")}));
}

TEST_F(DispatchTest, WarehouseRightsNarrowEveryList)
{
    Insert("生产明细", {{"序号", 11}, {"生产单编码", 8}, {"产品编码", 3}, {"完成情况", U("未完成")}, {"仓库代号", U("002")}});
    Insert("生产明细", {{"序号", 12}, {"生产单编码", 8}, {"产品编码", 3}, {"完成情况", U("已完成")}, {"仓库代号", U("002")}});
    Insert("工作记录", {{"生产单序号", 11}, {"工序编码", 5}, {"备注", U("生产单")}, {"仓库代号", U("002")}});
    Insert("工作记录", {{"生产单序号", 10}, {"工序编码", 3}, {"备注", U("生产单")}, {"仓库代号", U("001")}});
    // Same line number, process and warehouse as the first job, but another 备注. If the job list
    // ignored that field, 11 would appear twice.
    Insert("工作记录", {{"生产单序号", 11}, {"工序编码", 5}, {"备注", U("配件单")}, {"仓库代号", U("002")}});
    const int rights = RIGHT_DISPATCH | 0x8000; // warehouse 002 alone
    // Runs a query with its bound values and collects one field in row order, so the comparisons
    // check the sorting as well as the selection.
    auto codes = [&](const SqlText& q, const char* field) {
        CRecordset rs;
        rs.Open(Db(), q.sql, q.params);
        QStringList out;
        for (; !rs.IsEOF(); rs.MoveNext())
            out << theApp.GetFieldText(rs, U(field));
        return out;
    };
    EXPECT_EQ(codes(WorkshopQueries::OrderLinesSorted(1, rights), "序号"), QStringList({U("11")}));
    EXPECT_EQ(codes(WorkshopQueries::Processes(rights), "工序编码"), QStringList({U("5")}));
    EXPECT_EQ(codes(WorkshopQueries::WorkersSorted(rights), "工号"), QStringList({U("A02")}));
    EXPECT_EQ(codes(WorkshopQueries::JobsAtOpening(2, rights), "生产单序号"), QStringList({U("11")}));
    EXPECT_EQ(codes(WorkshopQueries::Product(rights, 3), "产品编码"), QStringList({U("3")}));
    // Product 1 exists but isn't in warehouse 002, so asking for it by code gives nothing.
    EXPECT_TRUE(codes(WorkshopQueries::Product(rights, 1), "产品编码").isEmpty());
    EXPECT_EQ(codes(WorkshopQueries::OrderLinesSorted(1, RIGHTS_ADMIN), "序号"), QStringList({U("10"), U("11")}));

    struct Case {
        int rights;
        // Dispatching needs the dispatch right and at least one warehouse; either one alone is
        // refused.
        const char* refusal;
    } cases[] = {{RIGHTS_ADMIN, ""}, {rights, ""}, {0x8000, "无此操作权限!"}, {RIGHT_DISPATCH, "无此操作权限!"}};
    for (const Case& c : cases)
        EXPECT_EQ(WorkshopQueries::Refusal(c.rights), U(c.refusal)) << c.rights;
}

TEST_F(DispatchTest, OperatorCopyOfProcessCategories)
{
    // The tree is indented by ordinary spaces. One 原料仓 line starts with a full-width space
    // instead, and there is an empty line, to show how the copy treats both.
    m_home.WriteBytes(U("工序类别.txt"), Gbk::Encode(U("全部工序\r\n 成品仓\r\n  扪工\r\n\r\n　原料仓\r\n  车位\r\n"
                                                    " 原料仓\r\n  木工\r\n 公用\r\n  包装\r\n")));
    // With this warehouse flag the properly indented 原料仓 goes together with its child 木工, while 公用
    // stays. The full-width line isn't taken for that heading, so it and 车位 after it are kept; the
    // empty line is dropped. The copy's file name is the operator's name put before the original
    // one.
    theApp.WriteOperatorTreeCopy(U("工序类别.txt"), WarehouseFlags(RIGHT_DISPATCH | 0x4000));
    EXPECT_EQ(Gbk::Decode(m_home.ReadBytes(U("张三工序类别.txt"))),
              U("全部工序\r\n 成品仓\r\n  扪工\r\n　原料仓\r\n  车位\r\n 公用\r\n  包装\r\n"));
}
