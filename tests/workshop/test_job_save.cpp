// Saving dispatched work: the records, the stock-out of their materials, all or nothing.
#include "WorkshopFixture.h"

#include "core/Gbk.h"
#include "support/TestEngine.h"
#include "workshop/Composition.h"
#include "workshop/Dispatch.h"
#include "workshop/JobSave.h"
#include "workshop/WorkshopCommands.h"

#include <QDir>

namespace {

class JobSaveTest : public WorkshopFixture {
protected:
    void SetUp() override
    {
        WorkshopFixture::SetUp();
        QDir(m_home.Dir()).mkpath(U("产品构成"));
        m_home.WriteBytes(U("产品构成/沙发[1].txt"),
                          Gbk::Encode(U("沙发[1]\r\n 木架[2]:1:裁剪[3]\r\n  布料[3]:2.5:裁剪[3]\r\n  木条[4]:6\r\n"
                                        " 打磨件[2]:1:打磨[5]\r\n  木条[4]:1:裁剪[3]\r\n  布料[99]:1:裁剪[3]\r\n")));
        m_tree = LoadWorkshopComposition(m_home.Dir(), U("沙发"), U("1"));
    }
    JobRow Dispatched(int process, int worker, int line = 10)
    {
        Dispatch::Context ctx;
        bool hint = true;
        const Dispatch::Result r = Dispatch::ClickWorker(Db(), ctx, {Line(line), Process(process), Worker(worker), {}}, hint);
        EXPECT_TRUE(r.dispatched) << r.notices.join(U(" ")).toStdString();
        return r.dispatched ? r.job : EmptyJobRow();
    }
    CSaveOutcome Save(std::vector<JobSave::Row>& rows, JobSave::Result* result = nullptr)
    {
        JobSave::Context ctx;
        ctx.rights = g_nRights;
        ctx.composition = &m_tree;
        ctx.today = U("2026-12-15");
        return JobSave::Save(Db(), ctx, rows, result);
    }
    double Count(int product, const char* field)
    {
        return Number(U("SELECT ") + U(field) + U(" FROM 产品 WHERE 产品编码=?"), {product});
    }
    int Rows(const char* table) { return Db().QueryValue(U("SELECT COUNT(*) FROM ") + U(table)).toInt(); }
    CBomTree m_tree;
};

} // namespace

TEST_F(JobSaveTest, RecordHoldsTheJobAndItsMaterialLeavesStock)
{
    std::vector<JobSave::Row> rows{{Dispatched(3, 1), {}}};
    const JobRow job = rows[0].cells;
    JobSave::Result result;
    ASSERT_TRUE(Save(rows, &result).Saved());
    EXPECT_EQ(result.written, 1);
    EXPECT_EQ(result.movements, 1);
    const QString key = rows[0].cells[Job::Key];
    ASSERT_FALSE(key.isEmpty());
    EXPECT_EQ(rows[0].filled, rows[0].cells);

    // every field of the record as the row gave it
    const QStringList rec = GridRow(U("SELECT * FROM 工作记录 WHERE 序号=?"), {key.toLongLong()});
    ASSERT_EQ(rec.size(), Job::kFields + 1);
    for (int col = 2; col <= Job::kFields; ++col) {
        QString want = job[col];
        if (col == Job::Wage)
            want = U("12");
        EXPECT_EQ(rec[col], want) << WorkRecord::FieldName(col).toStdString();
    }

    // 布料 (referring to 裁剪 itself) leaves stock by the record's 消耗数; 木条 has no mark
    EXPECT_DOUBLE_EQ(Count(3, "仓库数"), 96);
    EXPECT_DOUBLE_EQ(Count(3, "库存数"), 96);
    EXPECT_DOUBLE_EQ(Count(3, "出库数"), 4);
    EXPECT_DOUBLE_EQ(Count(4, "仓库数"), 50);
    EXPECT_EQ(Rows("出入库明细"), 1);
    EXPECT_EQ(Rows("产品仓库分布"), 0);
    const QStringList mv = GridRow(U("SELECT * FROM 出入库明细"));
    CRecordset rs;
    rs.Open(Db(), U("SELECT * FROM 出入库明细"));
    auto f = [&](const char* name) { return theApp.GetFieldText(rs, U(name)); };
    EXPECT_EQ(f("理由"), U("派工出库"));
    EXPECT_EQ(f("出入库"), U("出库"));
    EXPECT_EQ(f("内部调整"), U("是"));
    EXPECT_EQ(f("数量"), U("4"));
    EXPECT_EQ(f("单价"), U("0"));
    EXPECT_EQ(f("产品编码"), U("3"));
    EXPECT_EQ(f("产品名称"), U("布料"));
    EXPECT_EQ(f("产品编号"), U("A01"));
    EXPECT_EQ(f("备注"), U("裁剪[10]"));
    EXPECT_EQ(f("仓库代号"), U("002"));
    EXPECT_EQ(f("仓库名称"), U("原料仓"));
    EXPECT_TRUE(f("日期").startsWith(U("2026-12-15")));

    // a second save moves nothing, an edit of 消耗数 changes the record and moves nothing
    ASSERT_TRUE(Save(rows).Saved());
    rows[0].cells[Job::Consumed] = U("9");
    ASSERT_TRUE(Save(rows).Saved());
    EXPECT_DOUBLE_EQ(Number(U("SELECT 消耗数 FROM 工作记录")), 9);
    EXPECT_EQ(Rows("出入库明细"), 1);
    EXPECT_DOUBLE_EQ(Count(3, "仓库数"), 96);
}

TEST_F(JobSaveTest, ChildrenTakeTheirOwnProcessRecord)
{
    // 打磨 lists 木条 for 裁剪 (not dispatched yet: nothing), then 裁剪 is dispatched and saved
    std::vector<JobSave::Row> rows{{Dispatched(5, 2), {}}};
    ASSERT_TRUE(Save(rows).Saved());
    EXPECT_EQ(Rows("出入库明细"), 0);
    std::vector<JobSave::Row> more{{Dispatched(3, 1), {}}};
    more[0].cells[Job::Consumed] = U("2");
    ASSERT_TRUE(Save(more).Saved());
    EXPECT_DOUBLE_EQ(Count(3, "仓库数"), 98);
    // a later 打磨 of another line finds no 裁剪 record of that line: nothing moves
    JobRow other = rows[0].cells;
    other[Job::Key].clear();
    other[Job::LineKey] = U("77");
    std::vector<JobSave::Row> third{{other, {}}};
    ASSERT_TRUE(Save(third).Saved());
    EXPECT_DOUBLE_EQ(Count(4, "仓库数"), 50);
    EXPECT_EQ(Rows("出入库明细"), 1);
}

TEST_F(JobSaveTest, WithoutCompositionOrWithoutOrder)
{
    m_tree = LoadWorkshopComposition(m_home.Dir(), U("无此产品"), U("1"));
    std::vector<JobSave::Row> rows{{Dispatched(3, 1), {}}};
    ASSERT_TRUE(Save(rows).Saved());
    EXPECT_EQ(Rows("出入库明细"), 0);

    // work without an order still takes stock through the loaded composition
    m_tree = LoadWorkshopComposition(m_home.Dir(), U("沙发"), U("1"));
    JobRow job = EmptyJobRow();
    job[Job::WorkerNo] = U("A01");
    job[Job::LineKey] = U("0");
    job[Job::ProcessCode] = U("3");
    job[Job::ProcessName] = U("裁剪");
    job[Job::Consumed] = U("1.5");
    std::vector<JobSave::Row> free{{job, {}}};
    ASSERT_TRUE(Save(free).Saved());
    EXPECT_DOUBLE_EQ(Count(3, "仓库数"), 98.5);
}

TEST_F(JobSaveTest, RefusedValueWritesNothing)
{
    std::vector<JobSave::Row> rows{{Dispatched(3, 1), {}}, {Dispatched(5, 2), {}}};
    rows[1].cells[Job::Consumed] = U("abc");
    const CSaveOutcome out = Save(rows);
    EXPECT_EQ(out.status, SaveStatus::Refused);
    EXPECT_EQ(out.line, 1);
    EXPECT_EQ(out.field, U("消耗数"));
    EXPECT_EQ(out.message, U("第2行：消耗数:abc数据中有非法字符!"));
    EXPECT_EQ(Rows("工作记录"), 0);
    EXPECT_TRUE(rows[0].cells[Job::Key].isEmpty());
}

// A blank date cell is an empty one: it leaves the record's date as it is, never a failure
// inside the unit of work; a date that is no date is refused before it, naming the row.
TEST_F(JobSaveTest, BlankDatesLeaveTheRecordsDates)
{
    std::vector<JobSave::Row> rows{{Dispatched(3, 1), {}}, {Dispatched(5, 2), {}}};
    ASSERT_TRUE(Save(rows).Saved());
    const QVariant k1 = rows[1].cells[Job::Key].toLongLong();
    const QString dispatched = Text(U("SELECT 派工时间 FROM 工作记录 WHERE 序号=?"), {k1});
    ASSERT_FALSE(dispatched.isEmpty());
    rows[1].cells[Job::DispatchTime] = U(" ");
    rows[1].cells[Job::StockInTime] = U(" ");
    const CSaveOutcome out = Save(rows);
    ASSERT_TRUE(out.Saved()) << out.message.toStdString();
    EXPECT_EQ(Text(U("SELECT 派工时间 FROM 工作记录 WHERE 序号=?"), {k1}), dispatched);
    EXPECT_TRUE(Db().QueryValue(U("SELECT 入库时间 FROM 工作记录 WHERE 序号=?"), {k1}).isNull());

    rows[1].cells[Job::StockInTime] = U("2026-02-30");
    const CSaveOutcome bad = Save(rows);
    EXPECT_EQ(bad.status, SaveStatus::Refused);
    EXPECT_EQ(bad.line, 1);
    EXPECT_TRUE(bad.message.startsWith(U("第2行："))) << bad.message.toStdString();
}

TEST_F(JobSaveTest, FailureBetweenRecordAndMovementLeavesNothing)
{
    TestEngine::RefuseWrites(Db(), U("出入库明细"), U("INSERT"), QString(), U("磁盘已满"));
    std::vector<JobSave::Row> rows{{Dispatched(5, 2), {}}, {Dispatched(3, 1), {}}};
    const CSaveOutcome out = Save(rows);
    EXPECT_EQ(out.status, SaveStatus::Failed);
    EXPECT_TRUE(out.message.contains(U("磁盘已满"))) << out.message.toStdString();
    EXPECT_EQ(Rows("工作记录"), 0);
    EXPECT_DOUBLE_EQ(Count(3, "仓库数"), 100);
    EXPECT_DOUBLE_EQ(Count(3, "出库数"), 0);
    EXPECT_TRUE(rows[0].cells[Job::Key].isEmpty() && rows[0].IsNew());
}

TEST_F(JobSaveTest, RecordChangedElsewhereKeepsItsValues)
{
    std::vector<JobSave::Row> rows{{Dispatched(3, 1), {}}, {Dispatched(5, 2), {}}};
    ASSERT_TRUE(Save(rows).Saved());
    const QVariant k0 = rows[0].cells[Job::Key].toLongLong();
    const QVariant k1 = rows[1].cells[Job::Key].toLongLong();
    // another workstation edits both records after the fill
    CDbConnection other;
    other.Open(Db().Path());
    other.Execute(U("UPDATE 工作记录 SET 不合格原因='开线' WHERE 序号=?"), {k0});
    other.Execute(U("UPDATE 工作记录 SET 合格数=1 WHERE 序号=?"), {k1});
    other.Close();
    // row 0 is not touched here: its record keeps the other's value; row 1 changed the same field
    rows[1].cells[Job::Passed] = U("3");
    const CSaveOutcome out = Save(rows);
    EXPECT_EQ(out.status, SaveStatus::Failed);
    EXPECT_EQ(out.message, U("数据已被其他用户修改，请刷新后再试"));
    EXPECT_EQ(Text(U("SELECT 不合格原因 FROM 工作记录 WHERE 序号=?"), {k0}), U("开线"));
    EXPECT_DOUBLE_EQ(Number(U("SELECT 合格数 FROM 工作记录 WHERE 序号=?"), {k1}), 1);
    // a change of another field of the record goes through and keeps the other's edit
    rows[1].cells[Job::Passed] = rows[1].filled[Job::Passed];
    rows[0].cells[Job::Handling] = U("返工");
    ASSERT_TRUE(Save(rows).Saved());
    EXPECT_EQ(Text(U("SELECT 不合格原因 FROM 工作记录 WHERE 序号=?"), {k0}), U("开线"));
    EXPECT_EQ(Text(U("SELECT 处理结果 FROM 工作记录 WHERE 序号=?"), {k0}), U("返工"));
}

TEST_F(JobSaveTest, EachNewRecordIssuesItsOwnConsumption)
{
    // a semi-finished stock-out alone: its own 消耗数 of 布料 (the material of its own process)
    JobRow semi = *WorkshopCommands::SemiStockOutRow(Line(10), Process(3), QDateTime(QDate(2026, 12, 15), QTime(9, 0)));
    semi[Job::Consumed] = U("3");
    std::vector<JobSave::Row> alone{{semi, {}}};
    JobSave::Result result;
    ASSERT_TRUE(Save(alone, &result).Saved());
    EXPECT_EQ(result.movements, 1);
    EXPECT_DOUBLE_EQ(Count(3, "仓库数"), 97);

    // two workers on the process, then another stock-out: each takes its own, not the first's
    JobRow first = Dispatched(3, 1), second = Dispatched(3, 2);
    second[Job::Consumed] = U("1.5");
    std::vector<JobSave::Row> two{{first, {}}, {second, {}}};
    ASSERT_TRUE(Save(two).Saved());
    EXPECT_DOUBLE_EQ(Count(3, "仓库数"), 97 - 4 - 1.5);
    semi[Job::Consumed] = U("2");
    std::vector<JobSave::Row> again{{semi, {}}};
    ASSERT_TRUE(Save(again).Saved());
    EXPECT_DOUBLE_EQ(Count(3, "仓库数"), 97 - 4 - 1.5 - 2);
    EXPECT_DOUBLE_EQ(Count(3, "出库数"), 3 + 4 + 1.5 + 2);
    EXPECT_EQ(Rows("出入库明细"), 4);
    EXPECT_DOUBLE_EQ(Number(U("SELECT SUM(数量) FROM 出入库明细 WHERE 产品编码=3")), 10.5);
}

TEST_F(JobSaveTest, AConsumptionOfZeroMovesNothing)
{
    // 裁剪 with 消耗数 0 (its own 布料), then 打磨 whose 木条 names that 裁剪 record
    JobRow cut = Dispatched(3, 1);
    cut[Job::Consumed] = U("0");
    std::vector<JobSave::Row> rows{{cut, {}}};
    JobSave::Result result;
    ASSERT_TRUE(Save(rows, &result).Saved());
    EXPECT_EQ(result.movements, 0);
    std::vector<JobSave::Row> grind{{Dispatched(5, 2), {}}};
    ASSERT_TRUE(Save(grind, &result).Saved());
    EXPECT_EQ(result.movements, 0);
    EXPECT_EQ(Rows("出入库明细"), 0);
    EXPECT_DOUBLE_EQ(Count(3, "仓库数"), 100);
    EXPECT_DOUBLE_EQ(Count(3, "库存数"), 100);
    EXPECT_DOUBLE_EQ(Count(4, "仓库数"), 50);
    EXPECT_DOUBLE_EQ(Count(3, "出库数") + Count(4, "出库数"), 0);
}

TEST_F(JobSaveTest, AcceptedRecordsKeepTheirWageAndCounts)
{
    std::vector<JobSave::Row> rows{{Dispatched(3, 1), {}}};
    ASSERT_TRUE(Save(rows).Saved());
    const qlonglong key = rows[0].cells[Job::Key].toLongLong();
    Db().Execute(U("UPDATE 工作记录 SET 验收时间='2026-12-15 10:00:00', 工资=10 WHERE 序号=?"), {key});
    const JobRow listed = GridRow(U("SELECT * FROM 工作记录 WHERE 序号=?"), {key});
    // 合格数计件 and a later dispatch recompute the row; its print mark is new
    JobRow shown = listed;
    shown[Job::Passed] = U("2");
    ApplyWageRule(shown, true);
    EXPECT_EQ(shown[Job::Wage], U("  6.00"));
    shown[Job::Handling] = U("已打印");
    std::vector<JobSave::Row> again{{shown, listed}, {Dispatched(5, 2), {}}};
    ASSERT_TRUE(Save(again).Saved());
    EXPECT_DOUBLE_EQ(Number(U("SELECT 工资 FROM 工作记录 WHERE 序号=?"), {key}), 10);
    EXPECT_DOUBLE_EQ(Number(U("SELECT 合格数 FROM 工作记录 WHERE 序号=?"), {key}), 4);
    EXPECT_DOUBLE_EQ(Number(U("SELECT 合格率 FROM 工作记录 WHERE 序号=?"), {key}), 100);
    EXPECT_EQ(Text(U("SELECT 处理结果 FROM 工作记录 WHERE 序号=?"), {key}), U("已打印"));
    EXPECT_EQ(Rows("工作记录"), 2);
}

TEST_F(JobSaveTest, NumbersShownInAnotherFormAreNoChange)
{
    std::vector<JobSave::Row> rows{{Dispatched(3, 1), {}}, {Dispatched(5, 2), {}}};
    ASSERT_TRUE(Save(rows).Saved());
    std::vector<JobSave::Row> listed;
    for (const JobSave::Row& r : rows) {
        const JobRow rec = GridRow(U("SELECT * FROM 工作记录 WHERE 序号=?"), {r.cells[Job::Key].toLongLong()});
        JobRow shown = rec;
        ApplyWageRule(shown, false); // " 12.00" for the stored 12
        shown[Job::Total] = U(" ") + shown[Job::Total] + U(".0");
        listed.push_back({shown, rec});
    }
    ASSERT_NE(listed[0].cells[Job::Wage], listed[0].filled[Job::Wage]);
    JobSave::Result result;
    ASSERT_TRUE(Save(listed, &result).Saved());
    EXPECT_EQ(result.written, 0);
    listed[1].cells[Job::Passed] = U("3");
    ASSERT_TRUE(Save(listed, &result).Saved());
    EXPECT_EQ(result.written, 1);
}

TEST_F(JobSaveTest, WorkDispatchedMeanwhileIsRefusedAtTheSave)
{
    // two rows on the screen; another workstation saves 裁剪 of line 10 first
    std::vector<JobSave::Row> rows{{Dispatched(5, 2), {}}, {Dispatched(3, 1), {}}};
    {
        CDbConnection other;
        other.Open(Db().Path());
        other.Execute(U("INSERT INTO 工作记录 (工号, 姓名, 生产单序号, 工序编码, 工序名称, 消耗数, 备注) "
                        "VALUES ('A09', '赵六', 10, 3, '裁剪', 4, '生产单')"));
        other.Close();
    }
    const CSaveOutcome out = Save(rows);
    EXPECT_EQ(out.status, SaveStatus::Refused);
    EXPECT_EQ(out.message, U("“裁剪”这道工序已派过，不能重复派！"));
    EXPECT_EQ(out.line, 1);
    EXPECT_EQ(Rows("工作记录"), 1);
    EXPECT_EQ(Rows("出入库明细"), 0);
    EXPECT_DOUBLE_EQ(Count(3, "仓库数"), 100);
    EXPECT_TRUE(rows[0].IsNew() && rows[1].IsNew());
    EXPECT_TRUE(Text(U("SELECT 车间3 FROM 生产明细 WHERE 序号=10")).isEmpty()); // no worker named

    // the same process on a parts line of the same number is other work
    Insert("配件明细", {{"序号", 10}, {"配件单编码", 8}, {"产品编码", 1}, {"产品名称", U("沙发")}, {"数量", 2.0},
                        {"完成情况", U("未完成")}, {"仓库代号", U("001")}});
    Dispatch::Context parts;
    parts.mode = 3;
    bool hint = true;
    const Dispatch::Result r = Dispatch::ClickWorker(Db(), parts, {Line(10, "配件明细"), Process(3), Worker(1), {}}, hint);
    ASSERT_TRUE(r.dispatched) << r.notices.join(U(" ")).toStdString();
    std::vector<JobSave::Row> partsRows{{r.job, {}}};
    JobSave::Context ctx;
    ctx.mode = 3;
    ctx.rights = g_nRights;
    ASSERT_TRUE(JobSave::Save(Db(), ctx, partsRows).Saved());
    EXPECT_EQ(Rows("工作记录"), 2);
}

TEST_F(JobSaveTest, TheLineNamesTheWorkerOfTheSavedRecordOnly)
{
    // 裁剪 (workshop 3) clicked for two workers before either is saved, 打磨 (workshop 0)
    const JobRow first = Dispatched(3, 1), second = Dispatched(3, 2), grind = Dispatched(5, 2);
    EXPECT_TRUE(Text(U("SELECT 车间3 FROM 生产明细 WHERE 序号=10")).isEmpty());
    std::vector<JobSave::Row> rows{{first, {}}, {grind, {}}};
    JobSave::Result result;
    ASSERT_TRUE(Save(rows, &result).Saved());
    EXPECT_EQ(Text(U("SELECT 车间3 FROM 生产明细 WHERE 序号=10")), U("A01"));
    ASSERT_EQ(result.lineWorkers.size(), 1u);
    EXPECT_EQ(result.lineWorkers[0].mode, 1);
    EXPECT_EQ(result.lineWorkers[0].line, 10);
    EXPECT_EQ(result.lineWorkers[0].field, 17);
    EXPECT_EQ(result.lineWorkers[0].workerNo, U("A01"));
    // the other worker's row is refused and names nobody
    std::vector<JobSave::Row> late{{second, {}}};
    EXPECT_EQ(Save(late).status, SaveStatus::Refused);
    EXPECT_EQ(Text(U("SELECT 车间3 FROM 生产明细 WHERE 序号=10")), U("A01"));
    // work without an order names no line; a parts line is written in 配件明细
    Dispatch::Context free;
    free.noOrder = true;
    bool hint = true;
    const Dispatch::Result loose = Dispatch::ClickWorker(Db(), free, {Line(10), Process(3), Worker(2), {}}, hint);
    ASSERT_TRUE(loose.dispatched);
    Dispatch::Context parts;
    parts.mode = 3;
    const Dispatch::Result part = Dispatch::ClickWorker(Db(), parts, {Line(20, "配件明细"), Process(3), Worker(2), {}}, hint);
    ASSERT_TRUE(part.dispatched);
    std::vector<JobSave::Row> more{{loose.job, {}}, {part.job, {}}};
    ASSERT_TRUE(Save(more, &result).Saved());
    EXPECT_EQ(result.lineWorkers.size(), 1u);
    EXPECT_EQ(Text(U("SELECT 车间3 FROM 生产明细 WHERE 序号=10")), U("A01"));
    EXPECT_EQ(Text(U("SELECT 车间3 FROM 配件明细 WHERE 序号=20")), U("A02"));
    for (const char* f : {"车间1", "车间2", "车间4", "车间5"})
        EXPECT_TRUE(Text(U("SELECT ") + U(f) + U(" FROM 生产明细 WHERE 序号=10")).isEmpty()) << f;
}

TEST_F(JobSaveTest, WorkWithoutOrderCountsOnlyTheRowsListed)
{
    // 布料 under 裁剪 names 打磨; an older 打磨 without an order consumed 9
    m_home.WriteBytes(U("产品构成/沙发[1].txt"), Gbk::Encode(U("沙发[1]\r\n 木架[2]:1:裁剪[3]\r\n  布料[3]:2:打磨[5]\r\n")));
    m_tree = LoadWorkshopComposition(m_home.Dir(), U("沙发"), U("1"));
    Insert("工作记录", {{"工号", U("A02")}, {"姓名", U("王五")}, {"生产单序号", 0}, {"工序编码", 5},
                        {"工序名称", U("打磨")}, {"消耗数", 9.0}, {"仓库代号", U("002")}});
    Dispatch::Context free;
    free.noOrder = true;
    auto loose = [&](int process, const char* consumed) {
        bool hint = true;
        Dispatch::Result r = Dispatch::ClickWorker(Db(), free, {{}, Process(process), Worker(1), {}}, hint);
        EXPECT_TRUE(r.dispatched);
        r.job[Job::Consumed] = U(consumed);
        return r.job;
    };
    struct Case {
        std::vector<std::pair<int, const char*>> grid; // process, 消耗数, in grid order
        double taken;
    } cases[] = {
        {{{3, "0"}}, 0},            // the new 裁剪 alone: the old 打磨 is not listed
        {{{5, "3"}, {3, "0"}}, 3},  // an 打磨 row before it on the grid
        {{{3, "0"}, {5, "3"}}, 0},  // one after it is no record yet when 裁剪 is written
    };
    double stock = Count(3, "仓库数");
    for (const Case& c : cases) {
        std::vector<JobSave::Row> rows;
        for (const auto& [process, consumed] : c.grid)
            rows.push_back({loose(process, consumed), {}});
        ASSERT_TRUE(Save(rows).Saved());
        stock -= c.taken;
        EXPECT_DOUBLE_EQ(Count(3, "仓库数"), stock) << c.grid.size() << ' ' << c.grid[0].first;
    }
    EXPECT_EQ(Rows("出入库明细"), 1);
}

TEST(JobSaveRemark, CutToTwentyBytes)
{
    JobRow job = EmptyJobRow();
    job[Job::ProcessName] = QString::fromUtf8("裁剪");
    job[Job::LineKey] = QStringLiteral("10");
    EXPECT_EQ(JobSave::MovementRemark(job), QString::fromUtf8("裁剪[10]"));
    job[Job::ProcessName] = QString::fromUtf8("一二三四五六七八九");
    EXPECT_EQ(JobSave::MovementRemark(job), QString::fromUtf8("一二三四五六七八九[1")); // 20 bytes
    job[Job::ProcessName] = QString::fromUtf8("a一二三四五六七八九十");
    EXPECT_EQ(JobSave::MovementRemark(job), QString::fromUtf8("a一二三四五六七八九")); // no half character
}
