// Accepting process work: the record, the process bit, the completion of the line and its
// plan rows, the stock of the made product and the log entry, all or nothing.
#include "WorkshopFixture.h"

#include "common/ChoiceGridCtrl.h"
#include "common/DlgItem.h"
#include "core/Gbk.h"
#include "support/SessionEnd.h"
#include "support/TableDump.h"
#include "support/TestEngine.h"
#include "workshop/Acceptance.h"
#include "workshop/RecordRows.h"
#include "workshop/WorkshopDlg.h"
#include "support/OnScreen.h"

#include <QCheckBox>
#include <QImage>
#include <QCoreApplication>
#include <QDir>
#include <QPushButton>

namespace {

// Handed to the acceptance as its clock, so the accept time can be compared exactly as 2026-12-15
// 10:30:00.
const QDateTime kNow(QDate(2026, 12, 15), QTime(10, 30, 0));

// One acceptance with what it should leave behind: the inputs come first, the expected state after
// answers. The counts are text because the cells of a job row are text.
struct Case {
    const char* name;
    int mode;
    // With it set, a total of 10 with 8 passed asks about 8 pieces and moves 8.
    bool countQualified;
    const char* worker;   // 姓名
    const char* semi;     // 半成品编码 ("1": the ordered 沙发, "2": 木架)
    const char* semiName; // 半成品名称
    const char* total;    // 产品总数
    const char* passed;   // 合格数
    const char* consumed; // 消耗数
    const char* pieceRate; // 工资/产品 (0 with no hours: a zero wage)
    // 10 is the line in 生产明细, 20 the one in 配件明细 (mode 4), 0 work without an order.
    int line;             // 生产单序号
    bool alreadyAccepted;
    int rows;             // job rows listed (the case's row is the first)
    int selected;         // the row chosen (-1: none)
    // Given in the order the questions come; a question beyond the list is answered No.
    std::vector<int> answers;
    // expected
    SaveStatus status;
    const char* asked;    // questions and notices, '|' between
    const char* message;
    // Process 3 has 排序号 3, which is bit 2 with the value 4: 1 | 4 gives "5". It stays "1" where no
    // line is completed for the process.
    const char* bits;     // the line's 工序 after (it was "1")
    bool lineDone;
    int planDone;         // 生产计划单 rows of line 10 done (of two)
    int product;          // the product whose counts change (0: none)
    // Signed for the warehouse, unsigned for the other two: 2 made and 5 consumed give -3, 0 and
    // 3.
    double warehouse, in, out; // its changes (库存数 follows 仓库数)
    const char* reason;   // the movement's 理由 ("" none)
    double qty;
    int logs;
};

// Product 1 is the ordered one, so its stock movement is asked about first, while product 2 goes
// in without a question and without its consumption taken off (10 made, 4 consumed, 10 in). The
// question shows whole pieces but the exact amount is posted: 2.7 is asked as 2. Declining the
// movement still completes the line, whereas declining a zero wage stops everything.
const Case kCases[] = {
    {"SemiFinishedPostsPiecesWithoutQuestion", 2, false, "李四", "2", "木架(大)", "10", "10", "4", "1", 10, false, 1, 0,
     {}, SaveStatus::Saved, "", "", "5", false, 0, 2, 10, 10, 0, "验收入库", 10, 1},
    {"FinishedCountedPassedGoesIn", 2, true, "李四", "1", "沙发", "10", "8", "0", "1", 10, false, 1, 0, {IDYES},
     SaveStatus::Saved, "要将8个“沙发”入库吗？", "", "5", true, 2, 1, 8, 8, 0, "验收入库", 8, 1},
    {"FinishedStockDeclinedStillCompletes", 2, true, "李四", "1", "沙发", "10", "8", "0", "1", 10, false, 1, 0, {IDNO},
     SaveStatus::Saved, "要将8个“沙发”入库吗？", "", "5", true, 2, 0, 0, 0, 0, "", 0, 0},
    {"ConsumptionAboveCountGoesOut", 2, false, "李四", "1", "沙发", "2", "2", "5", "1", 10, false, 1, 0, {IDYES},
     SaveStatus::Saved, "要将3个“沙发”出库吗？", "", "5", true, 2, 1, -3, 0, 3, "生产调用出库", 3, 1},
    {"FractionAskedWholePostedExact", 2, false, "李四", "1", "沙发", "2.7", "2.7", "0", "1", 10, false, 1, 0, {IDYES},
     SaveStatus::Saved, "要将2个“沙发”入库吗？", "", "5", true, 2, 1, 2.7, 2.7, 0, "验收入库", 2.7, 1},
    {"PartsLineLeavesThePlanAlone", 4, false, "李四", "1", "沙发", "4", "4", "0", "1", 20, false, 1, 0, {IDYES},
     SaveStatus::Saved, "要将4个“沙发”入库吗？", "", "5", true, 0, 1, 4, 4, 0, "验收入库", 4, 1},
    {"ZeroWageDeclinedWritesNothing", 2, false, "李四", "2", "木架(大)", "10", "10", "0", "0", 10, false, 1, 0, {IDNO},
     SaveStatus::Stopped, "李四“裁剪” 工资数为0,要验收吗?", "", "1", false, 0, 0, 0, 0, 0, "", 0, 0},
    {"ZeroWageAcceptedOnYes", 2, false, "李四", "2", "木架(大)", "10", "10", "0", "0", 10, false, 1, 0, {IDYES},
     SaveStatus::Saved, "李四“裁剪” 工资数为0,要验收吗?", "", "5", false, 0, 2, 10, 10, 0, "验收入库", 10, 1},
    {"SemiStockOutWithoutConsumption", 2, false, "半成品出库", "2", "木架(大)", "0", "0", "0", "0", 10, false, 1, 0,
     {}, SaveStatus::Refused, "", "“半成品出库时，裁剪”消耗数为0不能验收！", "1", false, 0, 0, 0, 0, 0, "", 0, 0},
    {"SecondAcceptanceRefused", 2, false, "李四", "2", "木架(大)", "10", "10", "0", "1", 10, true, 1, 0, {},
     SaveStatus::Refused, "", "已经验收过了！", "1", false, 0, 0, 0, 0, 0, "", 0, 0},
    {"NoOrderWorkCompletesNoLine", 2, false, "李四", "1", "沙发", "3", "3", "0", "1", 0, false, 1, 0, {IDYES},
     SaveStatus::Saved, "要将3个“沙发”入库吗？", "", "1", false, 0, 1, 3, 3, 0, "验收入库", 3, 1},
    {"MadeNameWithoutCode", 2, false, "李四", "", "木架(大)", "3", "3", "0", "1", 10, false, 1, 0, {},
     SaveStatus::Saved, "产品库中无产品编码为:“”的产品。", "", "5", false, 0, 0, 0, 0, 0, "", 0, 1},
    {"OneListedRowNeedsNoClick", 2, false, "李四", "2", "木架(大)", "1", "1", "0", "1", 10, false, 1, -1, {},
     SaveStatus::Saved, "", "", "5", false, 0, 2, 1, 1, 0, "验收入库", 1, 1},
    {"NoRowSelectedOfTwoLogsOnly", 2, false, "李四", "2", "木架(大)", "1", "1", "0", "1", 10, false, 2, -1, {},
     SaveStatus::Saved, "", "", "1", false, 0, 0, 0, 0, 0, "", 0, 1},
    {"EmptyListLogsOnly", 2, false, "李四", "2", "木架(大)", "1", "1", "0", "1", 10, false, 0, -1, {},
     SaveStatus::Saved, "", "", "1", false, 0, 0, 0, 0, 0, "", 0, 1},
};

// Puts a process bit and plan rows on top of the workshop's rows, and builds the records and the
// context that the direct calls of Acceptance::Accept need. The tests of the screen use the same
// records but leave the context to the dialog.
class AcceptanceTest : public WorkshopFixture {
protected:
    void SetUp() override
    {
        WorkshopFixture::SetUp();
        // Gives the database the 排序号 that Ctx passes by hand, for the tests that go through the
        // dialog and expect the same bits.
        Db().Execute(U("UPDATE 工序 SET 排序号=3 WHERE 工序编码=3"));
        // The line starts with another process's bit set, so a result of 5 shows that the new bit
        // was added and did not replace it.
        Db().Execute(U("UPDATE 生产明细 SET 工序='1'"));
        Db().Execute(U("UPDATE 配件明细 SET 工序='1'"));
        // a split release: two plan rows of line 10; one of the parts line's 序号
        for (int line : {10, 10, 20})
            Insert("生产计划单", {{"生产明细序号", line}, {"产品编码", 1}, {"完成情况", U("未完成")}});
    }

    // A saved work record of process 3 (裁剪) as the job grid lists it.
    JobSave::Row Record(const Case& c, int mode)
    {
        // Cells left out here keep what EmptyJobRow gives them. The hours are 0, so the wage hangs
        // on the piece rate alone, and a rate of 0 makes the zero wage of two cases.
        JobRow row = EmptyJobRow();
        row[Job::WorkerNo] = U("A01");
        row[Job::WorkerName] = U(c.worker);
        row[Job::LineKey] = QString::number(c.line);
        row[Job::ProcessCode] = U("3");
        row[Job::ProcessName] = U("裁剪");
        row[Job::HourlyRate] = U("0");
        row[Job::Hours] = U("0");
        row[Job::DispatchTime] = U("2026-12-14 08:00:00");
        row[Job::AcceptTime] = c.alreadyAccepted ? U("2026-12-14 09:00:00") : QString();
        row[Job::SemiCode] = U(c.semi);
        row[Job::SemiName] = U(c.semiName);
        row[Job::Total] = U(c.total);
        row[Job::Passed] = U(c.passed);
        row[Job::Consumed] = U(c.consumed);
        row[Job::PieceRate] = U(c.pieceRate);
        row[Job::WarehouseCode] = U("001");
        // The remark carries the word for the mode; WorkWithoutAnOrderIsListedAndAccepted clears
        // it to get a record without one.
        row[Job::Remark] = WorkRecord::KindWord(mode);
        // Runs after the counts and rates are in the row, since the rule works on the row as
        // filled.
        ApplyWageRule(row, c.countQualified);
        if (row[Job::SemiCode].isEmpty())
            return {row, {}}; // a row not saved yet keeps its empty code
        const qlonglong key = RecordRows::Add(Db(), WorkRecord::Table(), row, 2, Job::kFields);
        // Read back from the table, so the cells hold the text a grid would show, the key
        // included. The same text serves as both halves of the result, which stands for a row
        // nobody has edited since it was listed.
        JobRow listed = GridRow(U("SELECT * FROM 工作记录 WHERE 序号=?"), {key});
        return {listed, listed};
    }

    Acceptance::Context Ctx(int mode, bool countQualified)
    {
        Acceptance::Context ctx;
        ctx.mode = mode;
        ctx.countQualified = countQualified;
        // Yields "1", which makes product 1 the finished product and product 2 a semi-finished
        // one.
        ctx.orderedCode = Acceptance::OrderedCode(U("沙发[1]"));
        // Process code to 排序号, both as text. The bit comes from this map and not from the table,
        // as the test with 32 and 33 shows by changing only the map.
        ctx.processes = {{U("3"), U("3")}, {U("5"), U("0")}};
        ctx.operatorName = U("张三");
        ctx.clock = [] { return kNow; };
        return ctx;
    }

    // The field name is joined into the SQL, so pass column names written in the source only.
    double Count(int product, const char* field)
    {
        return Number(U("SELECT ") + U(field) + U(" FROM 产品 WHERE 产品编码=?"), {product});
    }
    int Rows(const QString& sql, const QVariantList& params = {}) { return Db().QueryValue(sql, params).toInt(); }
};

class AcceptanceCases : public AcceptanceTest, public ::testing::WithParamInterface<Case> {};

} // namespace

TEST_P(AcceptanceCases, Accept)
{
    {
        const Case& c = GetParam();
        std::vector<JobSave::Row> rows;
        // Each listed row is the same record saved again; only one of them may be accepted.
        for (int i = 0; i < c.rows; ++i)
            rows.push_back(Record(c, c.mode));
        CTableQuestions q;
        q.answers.assign(c.answers.begin(), c.answers.end());
        // An unforeseen question is thus declined, and it also shows up in the comparison of
        // q.asked.
        q.otherwise = IDNO;
        Acceptance::Result r;
        const CSaveOutcome out = Acceptance::Accept(Db(), Ctx(c.mode, c.countQualified), rows, c.selected, q, &r);

        EXPECT_EQ(out.status, c.status) << out.message.toStdString();
        EXPECT_EQ(out.message, U(c.message));
        EXPECT_EQ(q.asked.join(U("|")), U(c.asked));
        const QString lineTable = WorkRecord::LineTable(c.mode);
        const int line = c.mode == 4 ? 20 : 10;
        EXPECT_EQ(Text(U("SELECT 工序 FROM ") + lineTable + U(" WHERE 序号=?"), {line}), U(c.bits));
        EXPECT_EQ(Text(U("SELECT 完成情况 FROM ") + lineTable + U(" WHERE 序号=?"), {line}),
                  c.lineDone ? U("已完成") : U("未完成"));
        if (c.lineDone) {
            EXPECT_EQ(Text(U("SELECT 验收人 FROM ") + lineTable + U(" WHERE 序号=?"), {line}), U("张三"));
        }
        EXPECT_EQ(Rows(U("SELECT COUNT(*) FROM 生产计划单 WHERE 完成情况='已完成' AND 生产明细序号=10")), c.planDone);
        EXPECT_EQ(Rows(U("SELECT COUNT(*) FROM 生产计划单 WHERE 完成情况='已完成' AND 生产明细序号=20")), 0);

        // Saved alone does not mean a record was accepted: an empty list, or two rows with none
        // chosen, also end as Saved with just a log entry. A single row counts without being
        // chosen.
        const bool accepted = c.status == SaveStatus::Saved && c.rows > 0 && (c.rows == 1 || c.selected >= 0);
        // One record at most carries an accept time: the one just accepted, or the one of the case
        // that was accepted beforehand and refused now.
        EXPECT_EQ(Rows(U("SELECT COUNT(*) FROM 工作记录 WHERE 验收时间 IS NOT NULL")),
                  accepted || c.alreadyAccepted ? c.rows > 0 ? 1 : 0 : 0);
        if (accepted) {
            EXPECT_EQ(rows[0].cells[Job::AcceptTime], U("2026-12-15 10:30:00"));
            // Both halves agree again after the acceptance, so the row does not look edited.
            EXPECT_EQ(rows[0].filled, rows[0].cells);
            // The key comes from the result, because in MadeNameWithoutCode the row was not saved
            // before and had no key of its own.
            const QStringList rec = GridRow(U("SELECT * FROM 工作记录 WHERE 序号=?"), {r.recordKey});
            EXPECT_TRUE(rec.value(Job::AcceptTime).startsWith(U("2026-12-15 10:30:00")));
        }

        for (int p : {1, 2}) {
            SCOPED_TRACE(p);
            // The counts WorkshopFixture gave products 1 and 2. With a change of -3, product 1
            // ends at 7 in both stock columns and at 3 in 出库数, while product 2 stays at 5.
            const double base = p == 1 ? 10 : 5;
            const bool moved = p == c.product;
            EXPECT_DOUBLE_EQ(Count(p, "仓库数"), base + (moved ? c.warehouse : 0));
            EXPECT_DOUBLE_EQ(Count(p, "库存数"), base + (moved ? c.warehouse : 0));
            EXPECT_DOUBLE_EQ(Count(p, "入库数"), moved ? c.in : 0);
            EXPECT_DOUBLE_EQ(Count(p, "出库数"), moved ? c.out : 0);
        }
        EXPECT_EQ(Rows(U("SELECT COUNT(*) FROM 产品仓库分布")), 0);
        // An empty reason in the table means that no movement may be written at all.
        EXPECT_EQ(Rows(U("SELECT COUNT(*) FROM 出入库明细")), *c.reason ? 1 : 0);
        if (*c.reason) {
            EXPECT_EQ(Text(U("SELECT 理由 FROM 出入库明细")), U(c.reason));
            // The movement's amount has no sign; its direction shows in the reason, so the change
            // of -3 is stored as 3 with 生产调用出库.
            EXPECT_DOUBLE_EQ(Number(U("SELECT 数量 FROM 出入库明细")), c.qty);
            EXPECT_EQ(Number(U("SELECT 产品编码 FROM 出入库明细")), c.product);
            EXPECT_EQ(Text(U("SELECT 仓库名称 FROM 出入库明细")), U("成品仓"));
            // This column holds the worker's number here, not a product's, and 备注 holds the
            // process name with the line's key, as in 裁剪[10].
            EXPECT_EQ(Text(U("SELECT 产品编号 FROM 出入库明细")), U("A01"));
            EXPECT_EQ(Text(U("SELECT 备注 FROM 出入库明细")), U("裁剪[") + QString::number(c.line) + U("]"));
            EXPECT_TRUE(Text(U("SELECT 日期 FROM 出入库明细")).startsWith(U("2026-12-15")));
        }
        EXPECT_EQ(Rows(U("SELECT COUNT(*) FROM 操作记录 WHERE 操作模块='验收'")), c.logs);
    }
}

// GoogleTest builds the test names from these, so each case name must be unique and made of ASCII
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Table, AcceptanceCases, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST_F(AcceptanceTest, ProcessBitIsSetOnceAndHighBitsStayInThirtyTwo)
{
    const Case& c = kCases[0];
    // The second record meets a bit that is already set: 5 | 4 stays 5, where adding would give 9.
    for (int i = 0; i < 2; ++i) {
        std::vector<JobSave::Row> rows{Record(c, 2)};
        CTableQuestions q;
        ASSERT_TRUE(Acceptance::Accept(Db(), Ctx(2, false), rows, 0, q).Saved());
        EXPECT_EQ(Text(U("SELECT 工序 FROM 生产明细 WHERE 序号=10")), U("5"));
    }
    // 排序号 32 is bit 31: the stored integer reads negative; above 32 gives no bit
    Acceptance::Context ctx = Ctx(2, false);
    // 5 with bit 31 added is 2147483653 unsigned; read as a signed 32-bit number that is
    // 2147483653 - 4294967296 = -2147483643.
    ctx.processes[U("3")] = U("32");
    std::vector<JobSave::Row> rows{Record(c, 2)};
    CTableQuestions q;
    ASSERT_TRUE(Acceptance::Accept(Db(), ctx, rows, 0, q).Saved());
    EXPECT_EQ(Text(U("SELECT 工序 FROM 生产明细 WHERE 序号=10")), U("-2147483643"));
    // 33 would need a 33rd bit, so the stored value must stay as the previous acceptance left it.
    ctx.processes[U("3")] = U("33");
    rows = {Record(c, 2)};
    ASSERT_TRUE(Acceptance::Accept(Db(), ctx, rows, 0, q).Saved());
    EXPECT_EQ(Text(U("SELECT 工序 FROM 生产明细 WHERE 序号=10")), U("-2147483643"));
    // a process the screen does not list: told, and the acceptance goes on
    ctx.processes.clear();
    rows = {Record(c, 2)};
    CTableQuestions told;
    ASSERT_TRUE(Acceptance::Accept(Db(), ctx, rows, 0, told).Saved());
    EXPECT_EQ(told.asked, QStringList{U("工序表中无此编码,忽略")});
}

TEST_F(AcceptanceTest, FailureAfterTheProductUpdateLeavesTheDatabaseAsItWas)
{
    std::vector<JobSave::Row> rows{Record(kCases[1], 2)};
    // Taken after Record, so the saved work record belongs to the state that must come back.
    const QString before = DumpAllTables(Db());
    const JobSave::Row listed = rows[0];
    // Throws at the step named 产品, when earlier writes of the same acceptance are waiting to be
    // undone.
    Acceptance::SetWriteProbe([](const QString& step) {
        if (step == U("产品"))
            throw CDbException(U("injected"));
    });
    CTableQuestions q;
    const CSaveOutcome out = Acceptance::Accept(Db(), Ctx(2, true), rows, 0, q);
    // Cleared before the checks, since the probe is not tied to this test and would also break the
    // next acceptance.
    Acceptance::SetWriteProbe({});
    EXPECT_EQ(out.status, SaveStatus::Failed);
    EXPECT_EQ(out.message, U("injected"));
    EXPECT_EQ(DumpAllTables(Db()), before);
    EXPECT_EQ(rows[0].cells, listed.cells); // the grid row keeps what it showed
}

TEST_F(AcceptanceTest, OrderedCodeOfTheCompositionRoot)
{
    EXPECT_EQ(Acceptance::OrderedCode(U("沙发A[12]")), U("12"));
    EXPECT_EQ(Acceptance::OrderedCode(U("全部")), QString());
    EXPECT_EQ(Acceptance::OrderedCode(U("[1]x")), QString()); // "[" must follow the first character
}

TEST_F(AcceptanceTest, TheScreenAcceptsTheSelectedRowAndKeepsItListed)
{
    QDir(m_home.Dir()).mkpath(U("产品构成"));
    // The composition file of the ordered product, named after it and its code and written in GBK.
    // Its one part, 木架[2], is what the semi-finished list shows at the end of the test.
    m_home.WriteBytes(U("产品构成/沙发[1].txt"), Gbk::Encode(U("沙发[1]\r\n 木架[2]:1:裁剪[3]\r\n")));
    for (int i = 0; i < 2; ++i)
        Record(kCases[0], 2);
    CWorkshopDlg dlg;
    dlg.m_nMode = 2;
    dlg.OnInitDialog();
    EXPECT_EQ(dlg.windowTitle(), U("验收"));
    dlg.m_gridOrderLines->SetFocusCell(1, 5);
    EXPECT_TRUE(dlg.Button(CWorkshopDlg::IDC_ACCEPT)->isEnabled());
    // Only two processes exist, so if process 3 is not in the first row it is in the second; the
    // test does not depend on their order.
    const int processRow = dlg.m_gridProcesses->GetCellText(1, 1) == U("3") ? 1 : 2;
    dlg.m_gridProcesses->SetFocusCell(processRow, 4);
    ASSERT_EQ(dlg.m_jobs.DataRows(), 2);
    dlg.m_gridJobs->SetFocusCell(1, 3);

    // Sales rights alone do not allow an acceptance: one message is shown and no record changes.
    g_nRights = RIGHT_SALES;
    dlg.OnAccept();
    EXPECT_EQ(m_messages, QStringList{NoRightText()});
    EXPECT_EQ(Rows(U("SELECT COUNT(*) FROM 工作记录 WHERE 验收时间 IS NOT NULL")), 0);

    g_nRights = RIGHT_DISPATCH | RIGHT_WAREHOUSE_FIRST; // the first warehouse: 001
    dlg.OnAccept();
    // Still the one message of the refused attempt: this acceptance told nothing.
    EXPECT_EQ(m_messages.size(), 1);
    EXPECT_EQ(Rows(U("SELECT COUNT(*) FROM 工作记录 WHERE 验收时间 IS NOT NULL")), 1);
    EXPECT_EQ(Text(U("SELECT 工序 FROM 生产明细 WHERE 序号=10")), U("5"));
    ASSERT_EQ(dlg.m_jobs.DataRows(), 2);
    // The accepted row stays in its place with a time, the other has none, and the two are
    // coloured differently.
    EXPECT_FALSE(dlg.m_gridJobs->GetCellText(1, Job::AcceptTime).isEmpty());
    EXPECT_TRUE(dlg.m_gridJobs->GetCellText(2, Job::AcceptTime).isEmpty());
    EXPECT_NE(dlg.m_gridJobs->GetRowBkColor(1), dlg.m_gridJobs->GetRowBkColor(2));
    EXPECT_EQ(dlg.m_nSemiRows, 1);
    EXPECT_EQ(dlg.m_gridSemiProducts->GetCellText(1, 3), U("木架"));

    // the list was filled again: no row is chosen, and 验收 accepts nothing
    EXPECT_EQ(dlg.ChosenJob(), 0);
    dlg.OnAccept();
    EXPECT_EQ(m_messages.size(), 1);
    EXPECT_EQ(Rows(U("SELECT COUNT(*) FROM 工作记录 WHERE 验收时间 IS NOT NULL")), 1);
    // the same row chosen again: refused, told once
    dlg.m_gridJobs->SetFocusCell(1, 3);
    dlg.OnAccept();
    EXPECT_EQ(m_messages.last(), U("已经验收过了！"));
    // Saves a picture of the screen when the variable names a file; a normal run skips this.
    if (qEnvironmentVariableIsSet("VENDARON_KEEP_PNG")) {
        dlg.m_gridJobs->SetFocusCell(2, 3);
        dlg.show();
        QCoreApplication::processEvents();
        const QImage shot = dlg.grab().toImage();
        EXPECT_TRUE(OnScreen::ShowsItsLists(shot, &dlg));
        EXPECT_TRUE(shot.save(qEnvironmentVariable("VENDARON_KEEP_PNG"), "PNG"));
    }
}

TEST_F(AcceptanceTest, AcceptanceActsOnlyOnARowChosenOnTheListShown)
{
    QDir(m_home.Dir()).mkpath(U("产品构成"));
    m_home.WriteBytes(U("产品构成/沙发[1].txt"), Gbk::Encode(U("沙发[1]\r\n 木架[2]:1:裁剪[3]\r\n")));
    Insert("生产明细", {{"序号", 11}, {"生产单编码", 8}, {"产品编码", 1}, {"产品名称", U("沙发")}, {"数量", 7.0},
                        {"完成情况", U("未完成")}, {"仓库代号", U("001")}, {"工序", U("1")}});
    for (int i = 0; i < 2; ++i)
        Record(kCases[0], 2); // line 10
    Case other = kCases[0];
    // The second line's records count 7 and not 10, so the stock shows whose record was accepted.
    other.line = 11;
    other.total = other.passed = "7";
    for (int i = 0; i < 2; ++i)
        Record(other, 2);
    CWorkshopDlg dlg;
    dlg.m_nMode = 2;
    dlg.OnInitDialog();
    // Finds a grid row by the line's key. 0 is the header row and means that the line is not
    // listed.
    auto rowOfLine = [&](int key) {
        for (int r = 1; r < dlg.m_gridOrderLines->GetRows(); ++r)
            if (dlg.m_gridOrderLines->GetCellText(r, 1) == QString::number(key))
                return r;
        return 0;
    };
    dlg.m_gridOrderLines->SetFocusCell(rowOfLine(10), 5);
    ASSERT_EQ(dlg.m_jobs.DataRows(), 2);
    // Row 2 on purpose: the next line's list has two rows as well, so a choice carried over by row
    // number would hit one of its records.
    dlg.m_gridJobs->SetFocusCell(2, 3);
    dlg.OnAccept();
    ASSERT_EQ(Rows(U("SELECT COUNT(*) FROM 工作记录 WHERE 验收时间 IS NOT NULL")), 1);
    const double stock = Count(2, "仓库数");

    // another line: its list is shown, none of its rows chosen
    dlg.m_gridOrderLines->SetFocusCell(rowOfLine(11), 5);
    ASSERT_EQ(dlg.m_jobs.DataRows(), 2);
    dlg.OnAccept();
    EXPECT_EQ(Rows(U("SELECT COUNT(*) FROM 工作记录 WHERE 验收时间 IS NOT NULL")), 1);
    EXPECT_EQ(Rows(U("SELECT COUNT(*) FROM 工作记录 WHERE 生产单序号=11 AND 验收时间 IS NOT NULL")), 0);
    EXPECT_EQ(Text(U("SELECT 工序 FROM 生产明细 WHERE 序号=11")), U("1"));
    EXPECT_DOUBLE_EQ(Count(2, "仓库数"), stock);
    // chosen on that list, it is accepted
    dlg.m_gridJobs->SetFocusCell(1, 3);
    dlg.OnAccept();
    EXPECT_EQ(Rows(U("SELECT COUNT(*) FROM 工作记录 WHERE 生产单序号=11 AND 验收时间 IS NOT NULL")), 1);
    EXPECT_DOUBLE_EQ(Count(2, "仓库数"), stock + 7);
    EXPECT_TRUE(m_messages.isEmpty()) << m_messages.join(u'|').toStdString();
}

TEST_F(AcceptanceTest, AfterADeletionNoRecordIsChosen)
{
    // Three records, so that deleting the second moves the third up into its row.
    for (int i = 0; i < 3; ++i)
        Record(kCases[0], 2); // line 10
    CWorkshopDlg dlg;
    dlg.m_nMode = 2;
    dlg.OnInitDialog();
    dlg.m_gridOrderLines->SetFocusCell(1, 5);
    ASSERT_EQ(dlg.m_jobs.DataRows(), 3);
    // The key is kept to prove that the record now in row 2 is the one that was in row 3.
    const QString moved = dlg.m_gridJobs->GetCellText(3, Job::Key);
    dlg.m_gridJobs->SetFocusCell(2, 3);
    // The answer the deletion's question gets.
    m_nAnswer = IDYES;
    dlg.OnDeleteJob();
    ASSERT_EQ(Rows(U("SELECT COUNT(*) FROM 工作记录")), 2);
    ASSERT_EQ(dlg.m_gridJobs->GetCellText(2, Job::Key), moved);
    EXPECT_EQ(dlg.m_gridJobs->GetChosenRow(), -1);
    // 验收 now accepts none of them: not the record that moved up into the deleted one's row
    dlg.OnAccept();
    EXPECT_EQ(Rows(U("SELECT COUNT(*) FROM 工作记录 WHERE 验收时间 IS NOT NULL")), 0);
    EXPECT_EQ(Rows(U("SELECT COUNT(*) FROM 出入库明细")), 0);
}

TEST_F(AcceptanceTest, WorkWithoutAnOrderIsListedAndAccepted)
{
    // dispatched without an order: 生产单序号 0 and no kind mark
    Case free = kCases[0];
    free.line = 0;
    free.total = free.passed = "3";
    const JobSave::Row rec = Record(free, 2);
    // Record writes the mode's mark into the remark; it is taken out here because such work has
    // none.
    Db().Execute(U("UPDATE 工作记录 SET 备注=NULL WHERE 序号=?"), {rec.cells[Job::Key].toLongLong()});
    Case marked = free;
    Record(marked, 4); // a parts record without order: listed in 配件验收 only
    CWorkshopDlg dlg;
    dlg.m_nMode = 2;
    dlg.OnInitDialog();
    // Clicked and not just set, so the dialog's own handling of the box runs and switches
    // m_bNoOrderAccept.
    qobject_cast<QCheckBox*>(FindDlgItem(&dlg, CWorkshopDlg::IDC_NO_ORDER_ACCEPT))->click();
    ASSERT_TRUE(dlg.m_bNoOrderAccept);
    const int processRow = dlg.m_gridProcesses->GetCellText(1, 1) == U("3") ? 1 : 2;
    dlg.m_gridProcesses->SetFocusCell(processRow, 4);
    // Just the unmarked record is listed; the one marked as parts work is not. Being the only row,
    // it is accepted below without being chosen.
    ASSERT_EQ(dlg.m_jobs.DataRows(), 1);
    EXPECT_EQ(dlg.m_gridJobs->GetCellText(1, Job::Key), rec.cells[Job::Key]);
    const double stock = Count(2, "仓库数");
    dlg.OnAccept();
    EXPECT_FALSE(Text(U("SELECT 验收时间 FROM 工作记录 WHERE 序号=?"), {rec.cells[Job::Key].toLongLong()}).isEmpty());
    EXPECT_DOUBLE_EQ(Count(2, "仓库数"), stock + 3);
    EXPECT_EQ(Text(U("SELECT 工序 FROM 生产明细 WHERE 序号=10")), U("1")); // no line, no process bit
    EXPECT_TRUE(m_messages.isEmpty()) << m_messages.join(u'|').toStdString();
}

// The workstation's own server session ends before the acceptance (its checks read first) or
// in the middle of its writes: the acceptance says in Chinese that it did not complete, as
// every save does, and changes nothing; accepted again without a restart, it goes through.
TEST_F(AcceptanceTest, AnEndedServerSessionIsToldInChineseAndTheNextAcceptanceGoesThrough)
{
    if (!TestEngine::IsPg())
        GTEST_SKIP() << "a server's session";
    // before the acceptance its checks meet the ended session; in its writes, its unit of work
    for (auto [atWrite, told] : {std::pair{0, SessionEndTold::SessionLost}, {1, SessionEndTold::WorkLost},
                                 {2, SessionEndTold::WorkLost}, {4, SessionEndTold::WorkLost}}) {
        // Names the write at which the session ended in a failure's report; 0 stands for before
        // the acceptance.
        SCOPED_TRACE(atWrite);
        std::vector<JobSave::Row> rows{Record(kCases[1], 2)};
        const JobSave::Row listed = rows[0];
        // Taken anew in each round, because every round ends with an acceptance that is stored.
        const QString before = DumpAllTables(Db());
        CTableQuestions q;
        q.answers = {IDYES, IDYES};
        const CSaveOutcome out =
            WithSessionEnded(Db(), atWrite, [&] { return Acceptance::Accept(Db(), Ctx(2, true), rows, 0, q); });
        EXPECT_EQ(out.status, SaveStatus::Failed);
        EXPECT_EQ(ToldOf(out.message), told) << out.message.toStdString();
        EXPECT_EQ(DumpAllTables(Db()), before);
        // Puts back the row as it was listed, so the second attempt starts from the same cells
        // whatever the failed one did to them.
        rows[0] = listed;
        CTableQuestions again;
        again.answers = {IDYES, IDYES};
        const CSaveOutcome saved = Acceptance::Accept(Db(), Ctx(2, true), rows, 0, again);
        EXPECT_TRUE(saved.Saved()) << saved.message.toStdString();
        // Guards against an acceptance that reports success but stored nothing.
        EXPECT_NE(DumpAllTables(Db()), before);
    }
}

// The session ends right after the acceptance has read the line's process bits inside its
// unit of work, before it writes them: nothing of the acceptance is stored (not the stock-in,
// the count, the bit or the log row without the record), it says it did not complete, and
// accepted again it goes through once.
TEST_F(AcceptanceTest, ASessionEndedAfterTheReadInsideTheAcceptanceStoresNothingOfIt)
{
    if (!TestEngine::IsPg())
        GTEST_SKIP() << "a server's session";
    std::vector<JobSave::Row> rows{Record(kCases[1], 2)};
    const JobSave::Row listed = rows[0];
    const QString before = DumpAllTables(Db());
    CTableQuestions q;
    q.answers = {IDYES, IDYES};
    bool ended = false;
    const CSaveOutcome out = WithSessionEndedAfterRead(
        Db(), 1, &ended, [&] { return Acceptance::Accept(Db(), Ctx(2, true), rows, 0, q); });
    // Without this check, a run in which the session never ended would prove nothing about the
    // rollback.
    ASSERT_TRUE(ended) << "no read inside the acceptance's unit of work";
    EXPECT_EQ(out.status, SaveStatus::Failed);
    EXPECT_EQ(ToldOf(out.message), SessionEndTold::WorkLost) << out.message.toStdString();
    EXPECT_EQ(DumpAllTables(Db()), before);
    rows[0] = listed;
    CTableQuestions again;
    again.answers = {IDYES, IDYES};
    const CSaveOutcome saved = Acceptance::Accept(Db(), Ctx(2, true), rows, 0, again);
    EXPECT_TRUE(saved.Saved()) << saved.message.toStdString();
    EXPECT_EQ(Text(U("SELECT 工序 FROM 生产明细 WHERE 序号=10")), U("5"));
    // One movement after two attempts: the failed one left none behind.
    EXPECT_EQ(Rows(U("SELECT COUNT(*) FROM 出入库明细")), 1);
}
