// The workshop screen's smaller commands: deleting work records, the semi-finished
// stock-out row, the no-order boxes, narrowing by process category, the search of the
// order lines, 合格数计件, and the screens opened for the line's product.
#include "WorkshopFixture.h"

#include "common/ChoiceGridCtrl.h"
#include "common/DlgItem.h"
#include "common/GridModel.h"
#include "core/Gbk.h"
#include "core/TextFile.h"
#include "support/OnScreen.h"
#include "workshop/ProcessWageDlg.h"
#include "workshop/ProductCostDlg.h"
#include "workshop/WorkshopCommands.h"
#include "workshop/WorkshopDlg.h"

#include <QCheckBox>
#include <QImage>
#include <QCoreApplication>
#include <QItemSelectionModel>
#include <QTableView>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QTreeWidget>

namespace {

// Drives the workshop screen's commands on the fixture's database and home folder, then compares
// grid cells, button states, messages and stored rows. SetUp adds a composition text for one
// product, and Record writes work records straight into the table, so they have to be there before
// their order line is focused and its jobs are listed. The tests that open the screen set m_nMode
// and run OnInitDialog first; focusing a cell then chooses the line, process or job on which the
// next command acts. Questions are answered from m_nAnswer, and their texts are gathered in
// m_messages.
class WorkshopCommandTest : public WorkshopFixture {
protected:
    void SetUp() override
    {
        WorkshopFixture::SetUp();
        QDir(m_home.Dir()).mkpath(U("产品构成"));
        // The text is GBK with CRLF line ends, and the indented line is a part of the product
        // above it. The file name matches 沙发[1], the text later expected at the top of the
        // composition tree.
        m_home.WriteBytes(U("产品构成/沙发[1].txt"), Gbk::Encode(U("沙发[1]\r\n 木架[2]:1:裁剪[3]\r\n")));
    }
    // A saved work record of line 10 on process 3 (裁剪).
    void Record(int key, const char* name, double total = 4, double passed = 4, double pieceRate = 3)
    {
        // The stored wage is total × pieceRate with no hourly part, 4 × 3 = 12 by default. passed
        // does not enter it: a total of 10, 8 passed and a rate of 2 store 20, not 16. No
        // acceptance time is set, so the record starts open.
        Insert("工作记录", {{"序号", key}, {"工号", U("A01")}, {"姓名", U(name)}, {"生产单序号", 10}, {"工序编码", 3},
                            {"工序名称", U("裁剪")}, {"工资/工时", 0.0}, {"工时", 0.0}, {"工资", total * pieceRate},
                            {"派工时间", U("2010-05-01 08:30:00")}, {"产品总数", total}, {"合格数", passed},
                            {"合格率", 100.0}, {"消耗数", total}, {"工资/产品", pieceRate}, {"仓库代号", U("001")},
                            {"备注", U("生产单")}});
    }
    int ProcessRow(CWorkshopDlg& dlg, const QString& code)
    {
        for (int r = 1; r < dlg.m_gridProcesses->GetRows(); ++r)
            if (dlg.m_gridProcesses->GetCellText(r, 1) == code)
                return r;
        // 0 is the heading row, so a code that is not listed gives a row that cannot be a process.
        return 0;
    }
    static QCheckBox* Box(CWorkshopDlg& dlg, int id) { return qobject_cast<QCheckBox*>(FindDlgItem(&dlg, id)); }
    static QStringList Column(CChoiceGridCtrl* grid, int col)
    {
        QStringList texts;
        for (int r = 1; r < grid->GetRows(); ++r)
            texts << grid->GetCellText(r, col);
        texts.sort();
        return texts;
    }
};

} // namespace

TEST_F(WorkshopCommandTest, DeleteRenumbersAsksForSavedRowsAndDeletesByKey)
{
    // Only 102 carries the name 王五, so the name in the question tells which record the screen is
    // about to delete.
    for (int key : {101, 102, 103, 104})
        Record(key, key == 102 ? "王五" : "李四");
    CWorkshopDlg dlg;
    dlg.m_nMode = 1;
    dlg.OnInitDialog();
    dlg.OnDeleteJob();
    EXPECT_EQ(m_messages, QStringList({U("请选择要删除的行！")}));

    dlg.m_gridOrderLines->SetFocusCell(1, 5);
    ASSERT_EQ(dlg.m_gridJobs->GetRows(), 5);
    QPushButton* remove = dlg.Button(CWorkshopDlg::IDC_DELETE);
    EXPECT_FALSE(remove->isEnabled());

    // No keeps everything
    dlg.m_gridJobs->SetFocusCell(2, 3);
    EXPECT_TRUE(remove->isEnabled());
    m_messages.clear();
    m_nAnswer = IDNO;
    dlg.OnDeleteJob();
    EXPECT_EQ(m_messages, QStringList({U("确实要删除“王五”的这条记录吗？")}));
    EXPECT_EQ(dlg.m_gridJobs->GetRows(), 5);
    EXPECT_EQ(Number(U("SELECT COUNT(*) FROM 工作记录")), 4);

    // Yes deletes that record alone; rows 3 and 4 become 2 and 3
    m_nAnswer = IDYES;
    // After No, row 2 is still the chosen one, so the second call needs no new focus and reaches
    // record 102 again.
    dlg.OnDeleteJob();
    EXPECT_EQ(Number(U("SELECT COUNT(*) FROM 工作记录 WHERE 序号=102")), 0);
    EXPECT_EQ(Number(U("SELECT COUNT(*) FROM 工作记录")), 3);
    ASSERT_EQ(dlg.m_gridJobs->GetRows(), 4);
    EXPECT_EQ(dlg.m_jobs.m_nRows, 4);
    for (int r = 1; r <= 3; ++r)
        EXPECT_EQ(dlg.m_gridJobs->GetCellText(r, 0), QString::number(r));
    EXPECT_EQ(dlg.m_gridJobs->GetCellText(2, Job::Key), U("103"));
    EXPECT_EQ(dlg.m_gridJobs->GetCellText(3, Job::Key), U("104"));
    EXPECT_FALSE(remove->isEnabled());

    // a row never saved goes without a question and the save keeps the others
    dlg.m_gridProcesses->SetFocusCell(ProcessRow(dlg, U("3")), 4);
    dlg.OnSemiStockOut();
    ASSERT_EQ(dlg.m_gridJobs->GetRows(), 5);
    dlg.m_gridJobs->SetFocusCell(4, 3);
    m_messages.clear();
    dlg.OnDeleteJob();
    EXPECT_TRUE(m_messages.isEmpty());
    EXPECT_EQ(dlg.m_gridJobs->GetRows(), 4);
    dlg.OnOK();
    EXPECT_EQ(Number(U("SELECT COUNT(*) FROM 工作记录")), 3);
}

TEST_F(WorkshopCommandTest, DeleteRefusedWithoutTheDispatchRight)
{
    Record(101, "李四");
    CWorkshopDlg dlg;
    dlg.m_nMode = 1;
    dlg.OnInitDialog();
    dlg.m_gridOrderLines->SetFocusCell(1, 5);
    dlg.m_gridJobs->SetFocusCell(1, 3);
    // The right is taken away after the dialog is set up and the row chosen, so the refusal shows
    // that it is checked when the command runs.
    g_nRights = RIGHT_WAREHOUSE_FIRST;
    dlg.OnDeleteJob();
    EXPECT_EQ(m_messages, QStringList({U("无此操作权限!")}));
    EXPECT_EQ(Number(U("SELECT COUNT(*) FROM 工作记录")), 1);
}

TEST_F(WorkshopCommandTest, DeleteOfAKeyThatIsNoNumberIsRefused)
{
    CTableQuestions questions;
    // The key arrives as text. One that is no number is refused before the operator is asked, so
    // no question is recorded.
    const CSaveOutcome out = WorkshopCommands::DeleteJob(Db(), U("1 OR 1=1"), U("李四"), questions);
    EXPECT_EQ(out.status, SaveStatus::Refused);
    EXPECT_TRUE(questions.asked.isEmpty());
    // A blank key stands for a row not saved yet: there is nothing to delete, so the outcome is
    // Saved and no question is asked, as with the unsaved row on the screen.
    EXPECT_EQ(WorkshopCommands::DeleteJob(Db(), U("  "), U("李四"), questions).status, SaveStatus::Saved);
    EXPECT_TRUE(questions.asked.isEmpty());
}

TEST_F(WorkshopCommandTest, SemiFinishedStockOutRowFromTheLineAndTheProcess)
{
    CWorkshopDlg dlg;
    dlg.m_nMode = 1;
    dlg.OnInitDialog();
    dlg.OnSemiStockOut();
    EXPECT_EQ(m_messages, QStringList({U("请选择一个生产单!")}));
    EXPECT_EQ(dlg.m_gridJobs->GetRows(), 1);

    dlg.m_gridOrderLines->SetFocusCell(1, 5);
    // The new row takes its line key and product from the chosen order line and its process code
    // and name from the chosen process, so both are focused before the call.
    dlg.m_gridProcesses->SetFocusCell(ProcessRow(dlg, U("3")), 4);
    EXPECT_TRUE(dlg.Button(CWorkshopDlg::IDC_SEMI_OUT)->isEnabled()); // 木架 has stock
    dlg.OnSemiStockOut();
    ASSERT_EQ(dlg.m_gridJobs->GetRows(), 2);
    auto cell = [&dlg](int field) { return dlg.m_gridJobs->GetCellText(1, field); };
    EXPECT_EQ(cell(0), U("1"));
    EXPECT_EQ(cell(Job::WorkerName), U("半成品出库"));
    EXPECT_EQ(cell(Job::WorkerNo), QString());
    EXPECT_EQ(cell(Job::LineKey), U("10"));
    EXPECT_EQ(cell(Job::ProcessCode), U("3"));
    EXPECT_EQ(cell(Job::ProcessName), U("裁剪"));
    for (int f : {Job::Total, Job::Passed, Job::PassRate, Job::Consumed})
        EXPECT_EQ(cell(f), U("0")) << f;
    EXPECT_EQ(cell(Job::WarehouseCode), U("001"));
    EXPECT_EQ(cell(Job::Remark), U("默认件出库"));
    EXPECT_EQ(cell(Job::ProductName), U("沙发"));
    EXPECT_EQ(cell(Job::ProductSpec), U("三人"));
    EXPECT_EQ(cell(Job::SemiCode), QString());
    // Only the length is compared: 19 characters, as in 2010-05-01 08:30:00.
    EXPECT_EQ(cell(Job::DispatchTime).size(), 19);

    // the quantity issued goes into 消耗数; 保存 writes the row as a record of its own
    dlg.m_gridJobs->SetCellText(1, Job::Consumed, U("2"));
    dlg.OnOK();
    EXPECT_EQ(Text(U("SELECT 备注 FROM 工作记录 WHERE 姓名=?"), {U("半成品出库")}), U("默认件出库"));
    EXPECT_EQ(Number(U("SELECT 消耗数 FROM 工作记录 WHERE 姓名=?"), {U("半成品出库")}), 2);

    // 无订单 disables the button
    Box(dlg, CWorkshopDlg::IDC_NO_ORDER)->click();
    EXPECT_FALSE(dlg.Button(CWorkshopDlg::IDC_SEMI_OUT)->isEnabled());
}

TEST_F(WorkshopCommandTest, NoOrderBoxesExcludeEachOther)
{
    CWorkshopDlg dlg;
    dlg.m_nMode = 1;
    dlg.OnInitDialog();
    QCheckBox* noOrder = Box(dlg, CWorkshopDlg::IDC_NO_ORDER);
    QCheckBox* noOrderAccept = Box(dlg, CWorkshopDlg::IDC_NO_ORDER_ACCEPT);
    // click() acts as a user would and sends the clicked signal; setChecked would change the box
    // without it. The flags are checked as well as the boxes, since the two are separate state.
    noOrderAccept->click();
    EXPECT_TRUE(dlg.m_bNoOrderAccept);
    noOrder->click();
    EXPECT_TRUE(dlg.m_bNoOrder);
    EXPECT_FALSE(dlg.m_bNoOrderAccept);
    EXPECT_FALSE(noOrderAccept->isChecked());
    noOrderAccept->click();
    EXPECT_FALSE(dlg.m_bNoOrder);
    EXPECT_FALSE(noOrder->isChecked());
    noOrderAccept->click(); // unticking re-enables nothing and ticks nothing
    EXPECT_FALSE(dlg.m_bNoOrder || dlg.m_bNoOrderAccept);
}

TEST_F(WorkshopCommandTest, CategoryNarrowsProcessesAndEmployees)
{
    Insert("工序", {{"工序编码", 7}, {"工序类别", U("扪工")}, {"名称", U("扪皮")}, {"仓库代号", U("001")}});
    // Categories 8 and 9 differ in one character, % against X. With the tree entry 扪'工% used as a
    // LIKE pattern both would match; taken literally, only 压边 does. The quote would end an SQL
    // string early if it were pasted into the statement.
    Insert("工序", {{"工序编码", 8}, {"工序类别", U("扪'工%面")}, {"名称", U("压边")}, {"仓库代号", U("001")}});
    Insert("工序", {{"工序编码", 9}, {"工序类别", U("扪'工X面")}, {"名称", U("钉扣")}, {"仓库代号", U("001")}});
    Db().Execute(U("UPDATE 员工 SET 员工类别=? WHERE 员工编码=1"), {U("扪工车位")});
    Db().Execute(U("UPDATE 员工 SET 员工类别=? WHERE 员工编码=2"), {U("木工")});
    Insert("员工", {{"员工编码", 3}, {"姓名", U("赵六")}, {"工号", U("A03")}, {"员工类别", U("扪工")}, {"仓库代号", U("001")}});
    Insert("员工", {{"员工编码", 4}, {"姓名", U("钱七")}, {"工号", U("A04")}, {"员工类别", U("扪'工%面")},
                    {"仓库代号", U("001")}});
    m_home.WriteBytes(U("工序类别.txt"), Gbk::Encode(U("全部\r\n 扪工\r\n  车位\r\n 木工\r\n 扪'工%\r\n")));

    CWorkshopDlg dlg;
    dlg.m_nMode = 1;
    dlg.OnInitDialog();
    ASSERT_NE(dlg.m_hProcessRoot, nullptr);
    QTreeWidgetItem* upholstery = dlg.m_hProcessRoot->child(0);
    ASSERT_NE(upholstery, nullptr);
    struct Case {
        QTreeWidgetItem* item;
        QStringList processes, workers;
    };
    // Choosing an entry also lists what lies below it: 裁剪 appears under 扪工 and under its child 车位,
    // while 扪皮, whose category is 扪工 alone, is missing under 车位. The root narrows nothing.
    const Case cases[] = {
        {upholstery, {U("扪皮"), U("裁剪")}, {U("李四"), U("赵六")}},
        {upholstery->child(0), {U("裁剪")}, {U("李四")}},
        {dlg.m_hProcessRoot, {U("压边"), U("扪皮"), U("打磨"), U("裁剪"), U("钉扣")}, {U("李四"), U("王五"), U("赵六"), U("钱七")}},
        {dlg.m_hProcessRoot->child(2), {U("压边")}, {U("钱七")}}, // the quote and % taken literally
    };
    for (const Case& c : cases) {
        dlg.m_treeProcessCategories->setCurrentItem(c.item);
        QStringList processes = c.processes, workers = c.workers;
        processes.sort();
        workers.sort();
        EXPECT_EQ(Column(dlg.m_gridProcesses, 4), processes) << c.item->text(0).toStdString();
        EXPECT_EQ(Column(dlg.m_gridWorkers, 2), workers) << c.item->text(0).toStdString();
        // listed again: no process chosen until the operator chooses one
        EXPECT_EQ(dlg.ChosenProcess(), 0);
        EXPECT_EQ(dlg.m_gridProcesses->GetChosenRow(), -1);
        EXPECT_EQ(dlg.m_gridWorkers->GetChosenRow(), -1);
    }
}

TEST_F(WorkshopCommandTest, FindMovesDownWithoutWrappingAndShowsTheLineFound)
{
    const QStringList names{QString(), U("沙发"), U("床"), U("沙发床")};
    const QStringList orders{QString(), U("7"), U("8"), U("19")};
    auto cell = [&](int r, int c) { return c == 5 ? names.value(r) : c == 2 ? orders.value(r) : QString(); };
    struct Case {
        int current;
        const char* text;
        int found;
    };
    // The search starts below the current row and returns 0 when it reaches the end: from 1, 沙发
    // gives 3, and from 3 it gives 0. 9 is found within order number 19, and an empty text stops
    // at the next row.
    const Case cases[] = {
        {0, "沙发", 1}, {1, "沙发", 3}, {3, "沙发", 0}, {1, "", 2}, {3, "", 0}, {0, "9", 3}, {0, "柜", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WorkshopCommands::FindLine(c.current, 3, U(c.text), cell), c.found) << c.current << " " << c.text;

    // on the screen the line found becomes the line shown: highlighted, its work listed and
    // its composition loaded, as when it is clicked
    Insert("生产明细", {{"序号", 11}, {"生产单编码", 8}, {"产品编码", 1}, {"产品名称", U("沙发床")}, {"数量", 1.0},
                        {"完成情况", U("未完成")}, {"仓库代号", U("001")}});
    Record(101, "李四");
    Db().Execute(U("UPDATE 工作记录 SET 生产单序号=11"));
    CWorkshopDlg dlg;
    dlg.m_nMode = 1;
    dlg.OnInitDialog();
    qobject_cast<QLineEdit*>(FindDlgItem(&dlg, CWorkshopDlg::IDC_FIND_TEXT))->setText(U("沙发"));
    auto shown = [&](int row) {
        EXPECT_EQ(dlg.ChosenOrderLine(), row);
        EXPECT_EQ(dlg.m_gridOrderLines->GetFocusedCell().row, row);
        // Grid rows count from 1 after the heading, view rows from 0, so row 1 is view row 0. With
        // two lines the other one is 2 - row: 1 for row 1, 0 for row 2.
        EXPECT_TRUE(dlg.m_gridOrderLines->View()->selectionModel()->isRowSelected(row - 1, QModelIndex()));
        EXPECT_FALSE(dlg.m_gridOrderLines->View()->selectionModel()->isRowSelected(2 - row, QModelIndex()));
    };
    dlg.OnFind();
    shown(1);
    EXPECT_EQ(dlg.m_gridJobs->GetRows(), 1); // line 10 has no work
    EXPECT_EQ(dlg.m_treeComposition->topLevelItem(0)->text(0), U("沙发[1]"));
    dlg.OnFind();
    shown(2);
    ASSERT_EQ(dlg.m_gridJobs->GetRows(), 2); // the work of line 11
    EXPECT_EQ(dlg.m_gridJobs->GetCellText(1, Job::Key), U("101"));
    dlg.OnFind(); // no further line: nothing moves
    shown(2);
    EXPECT_EQ(dlg.m_gridJobs->GetRows(), 2);
    EXPECT_TRUE(m_messages.isEmpty());
    if (qEnvironmentVariableIsSet("VENDARON_KEEP_PNG")) {
        dlg.show();
        QCoreApplication::processEvents();
        const QImage shot = dlg.grab().toImage();
        EXPECT_TRUE(OnScreen::ShowsItsLists(shot, &dlg));
        EXPECT_TRUE(shot.save(qEnvironmentVariable("VENDARON_KEEP_PNG"), "PNG"));
    }
}

TEST_F(WorkshopCommandTest, CountQualifiedRecomputesEveryRow)
{
    // The stored wage is 10 × 2 = 20. Ticked, the wage counts 合格数, 8 × 2 = 16.00, and the rate
    // becomes 8 × 100 / 10 = 80.00 in place of the stored 100.
    Record(101, "李四", 10, 8, 2);
    CWorkshopDlg dlg;
    dlg.m_nMode = 1;
    dlg.OnInitDialog();
    dlg.m_gridOrderLines->SetFocusCell(1, 5);
    ASSERT_EQ(dlg.m_gridJobs->GetRows(), 2);
    QCheckBox* box = Box(dlg, CWorkshopDlg::IDC_COUNT_QUALIFIED);
    box->click();
    EXPECT_EQ(dlg.m_gridJobs->GetCellText(1, Job::Wage), U(" 16.00"));
    EXPECT_EQ(dlg.m_gridJobs->GetCellText(1, Job::PassRate), U(" 80.00"));
    box->click();
    EXPECT_EQ(dlg.m_gridJobs->GetCellText(1, Job::Wage), U(" 20.00"));
    EXPECT_EQ(Number(U("SELECT 工资 FROM 工作记录")), 20); // the database is not touched
    EXPECT_FALSE(dlg.Button(CWorkshopDlg::IDC_DELETE)->isEnabled());
}

TEST_F(WorkshopCommandTest, AcceptedWorkKeepsItsWageThroughTheRecountAndTheSave)
{
    Record(101, "李四", 10, 8, 2);
    // 10 differs from both results the rule can give here, 10 × 2 = 20 and 8 × 2 = 16, so a
    // recomputed wage would show up.
    Db().Execute(U("UPDATE 工作记录 SET 验收时间='2026-12-01 10:00:00', 工资=10 WHERE 序号=101"));
    Record(102, "王五", 10, 8, 2);
    CWorkshopDlg dlg;
    dlg.m_nMode = 1;
    dlg.OnInitDialog();
    dlg.m_gridOrderLines->SetFocusCell(1, 5);
    ASSERT_EQ(dlg.m_gridJobs->GetRows(), 3);
    Box(dlg, CWorkshopDlg::IDC_COUNT_QUALIFIED)->click();
    EXPECT_EQ(dlg.m_gridJobs->GetCellText(1, Job::Wage), U(" 10.00")); // accepted: as accepted
    EXPECT_EQ(dlg.m_gridJobs->GetCellText(2, Job::Wage), U(" 16.00"));
    dlg.OnOK();
    // Only the open record 102 is written: its wage went from 20 to 16, while 101 kept its own.
    EXPECT_EQ(dlg.m_lastSave.written, 1);
    EXPECT_EQ(Number(U("SELECT 工资 FROM 工作记录 WHERE 序号=101")), 10);
    EXPECT_EQ(Number(U("SELECT 工资 FROM 工作记录 WHERE 序号=102")), 16);
    EXPECT_TRUE(m_messages.isEmpty()) << m_messages.join(u'|').toStdString();
}

TEST_F(WorkshopCommandTest, WageAndCompositionScreensOpenOnTheLinesProduct)
{
    QStringList opened;
    // The hook receives the screen about to be opened, notes its kind and what it was opened for,
    // and returns IDCANCEL as if the operator had closed it. The former hook is kept so that it
    // can be put back.
    const auto old = CWorkshopDlg::SetScreenHook([&opened](QDialog& screen) {
        if (auto* wages = qobject_cast<CProcessWageDlg*>(&screen))
            opened << U("wages:") + wages->m_strProductCode;
        else if (auto* cost = qobject_cast<CProductCostDlg*>(&screen))
            opened << U("cost:") + cost->m_strMode;
        return int(IDCANCEL);
    });
    CWorkshopDlg dlg;
    dlg.m_nMode = 1;
    dlg.OnInitDialog();
    const QString file = m_home.File(U("产品构成名称.txt"));
    dlg.OnComposition(); // no line: the screen alone
    EXPECT_FALSE(QFile::exists(file));
    dlg.m_gridOrderLines->SetFocusCell(1, 5);
    dlg.OnComposition();
    dlg.OnProcessWages();
    EXPECT_EQ(opened, QStringList({U("cost:产品构成"), U("cost:产品构成"), U("wages:1")}));
    EXPECT_EQ(TextFile::ReadBytes(file).value_or(QByteArray()), Gbk::Encode(U("沙发[1]")));
    // The hook refers to the local list opened, so it must be replaced before the test returns.
    CWorkshopDlg::SetScreenHook(old);
}

// 查找 on a real window system: the line found far down the list is scrolled into view and
// drawn highlighted, the line left is drawn plain, and the work listed is the found line's.
using OnScreenWorkshopFind = WorkshopCommandTest;

TEST_F(OnScreenWorkshopFind, TheLineFoundIsTheLineShownAndHighlighted)
{
    VENDARON_ON_SCREEN();
    for (int key = 11; key <= 60; ++key)
        Insert("生产明细", {{"序号", key}, {"生产单编码", 8}, {"产品编码", 1}, {"产品名称", U(key == 60 ? "沙发床" : "床")},
                            {"数量", 1.0}, {"完成情况", U("未完成")}, {"仓库代号", U("001")}});
    Record(101, "李四");
    Db().Execute(U("UPDATE 工作记录 SET 生产单序号=60"));
    CWorkshopDlg dlg;
    dlg.m_nMode = 1;
    dlg.OnInitDialog();
    dlg.setGeometry(0, 0, 1200, 720);
    ASSERT_TRUE(OnScreen::ShowAndActivate(&dlg));
    CChoiceGridCtrl* lines = dlg.m_gridOrderLines;
    QTableView* view = lines->View();
    auto rowOfLine = [&](int key) {
        for (int r = 1; r < lines->GetRows(); ++r)
            if (lines->GetCellText(r, 1) == QString::number(key))
                return r;
        return 0;
    };
    const int first = rowOfLine(10), found = rowOfLine(60);
    ASSERT_GT(first, 0);
    ASSERT_GT(found, 0);
    // the area of a row of the order lines within the picture of the screen
    auto rowArea = [&](int row) {
        // visualRect gives the cell of column 5; it is widened to the whole viewport and clipped,
        // so a row scrolled out of view has an empty area. QRect includes its right edge, hence
        // the - 1. mapTo then turns viewport coordinates into those of the dialog, which the
        // picture uses.
        QRect r = view->visualRect(static_cast<CGridModel*>(lines->Model())->ViewIndex(row, 5));
        r.setLeft(0);
        r.setRight(view->viewport()->width() - 1);
        r = r.intersected(view->viewport()->rect());
        return QRect(view->viewport()->mapTo(&dlg, r.topLeft()), r.size());
    };
    ASSERT_TRUE(rowArea(found).isEmpty()) << "the line to find starts below the visible rows";
    lines->SetFocusCell(first, 5);
    OnScreen::Wait(100);
    qobject_cast<QLineEdit*>(FindDlgItem(&dlg, CWorkshopDlg::IDC_FIND_TEXT))->setText(U("沙发"));
    dlg.Button(CWorkshopDlg::IDC_FIND)->click();
    OnScreen::Wait(200);

    const QImage shot = OnScreen::Shot(&dlg);
    ASSERT_FALSE(shot.isNull());
    // The Active colour group fits because the window was activated when shown; an inactive window
    // may draw its selection in another colour.
    const QColor highlight = view->palette().color(QPalette::Active, QPalette::Highlight);
    // Computed again, because the search has scrolled the view since the first check.
    const QRect shown = rowArea(found);
    ASSERT_FALSE(shown.isEmpty()) << "the line found is scrolled into view";
    EXPECT_GT(OnScreen::ShareOf(shot, shown, highlight), 0.3);
    for (int r = 1; r < lines->GetRows(); ++r) {
        // Rows outside the view have an empty area and nothing to measure. The visible ones, the
        // line left included if it is still in view, must show almost none of the highlight
        // colour.
        if (r != found && !rowArea(r).isEmpty()) {
            EXPECT_LT(OnScreen::ShareOf(shot, rowArea(r), highlight), 0.02) << "row " << r;
        }
    }
    // its work is listed and drawn
    ASSERT_EQ(dlg.m_gridJobs->GetRows(), 2);
    EXPECT_EQ(dlg.m_gridJobs->GetCellText(1, Job::Key), U("101"));
    EXPECT_TRUE(OnScreen::ShowsSomething(shot, OnScreen::AreaOf(&dlg, dlg.m_gridJobs->View()->viewport())));
    EXPECT_TRUE(m_messages.isEmpty()) << m_messages.join(u'|').toStdString();
}
