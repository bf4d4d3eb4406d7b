// EXCEL of the screens that write the grids they show (生产车间's order lines and jobs, 产品构成's
// needs, 员工信息's work records and employees, 生产计划单, 工序-工资's products with their rates): on long lists each takes its rows at
// the press and writes them beside the window, the window's thread never held long (its own
// CPU time between two turns of its event loop); the workbook holds every row; 停止 leaves the
// file that was there as it was, and no other file.
#include "support/AppFixture.h"
#include "support/StopAtFirstTick.h"
#include "support/WindowThreadCpu.h"
#include "support/InsertRow.h"
#include "support/Utf8Text.h"

#include "common/ChoiceGridCtrl.h"
#include "common/JobWindow.h"
#include "common/PrintGlobals.h"
#include "common/Spreadsheet.h"
#include "core/VendaronApp.h"
#include "production/OrderExcel.h"
#include "production/ProductionPlanDlg.h"
#include "staff/EmployeeInfoDlg.h"
#include "workshop/ProcessWageDlg.h"
#include "workshop/ProductCostDlg.h"
#include "workshop/WorkshopDlg.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QTimer>

#include <algorithm>
#include <ctime>
#include <functional>
#include <memory>

namespace {

constexpr int kRows = 32768; // rows of every list: long enough that writing them is seen on the window's thread
constexpr int kProducts = 4 * kRows; // products: the product list's rows are cheap to show, dear to gather
constexpr double kHeldMs = 250; // the window thread's own CPU time allowed between two turns of its loop

class GridWorkbooksTest : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        Db().Execute(U("INSERT INTO 仓库 (仓库代号, 仓库名称) VALUES ('001','W1')"));
        theApp.LoadWarehouseTables();
        theApp.m_strUser = U("张三");
        g_nRights = RIGHTS_ADMIN;
        m_bFileProgram = false;
        const QString today = QDate::currentDate().toString(U("yyyy-MM-dd"));
        Fill(U("生产明细"), U("生产单编码, 产品编码, 产品名称, 数量, 完成情况, 规格, 仓库代号"), [&] {
            InsertRow(Db(), U("生产明细"),
                      {{"生产单编码", 7}, {"产品编码", 1}, {"产品名称", U("沙发")}, {"数量", 4.0},
                       {"完成情况", U("未完成")}, {"规格", U("三人")}, {"仓库代号", U("001")}});
        });
        Fill(U("工作记录"), U("工号, 姓名, 工序名称, 工资, 派工时间, 验收时间"), [&] {
            const QDateTime morning = QDate::currentDate().startOfDay().addSecs(8 * 3600);
            InsertRow(Db(), U("工作记录"),
                      {{"工号", U("007")}, {"姓名", U("张三")}, {"工序名称", U("打磨")}, {"工资", 30},
                       {"派工时间", morning}, {"验收时间", morning.addSecs(3600)}});
        });
        InsertRow(Db(), U("员工"), {{"工号", U("007")}, {"姓名", U("张三")}});
        Fill(U("产品"), U("产品类别, 产品名称, 规格型号, 单位, 仓库代号"), [&] {
            InsertRow(Db(), U("产品"),
                      {{"产品类别", U("成品柜类")}, {"产品名称", U("书柜")}, {"规格型号", U("1.80")}, {"单位", U("个")},
                       {"仓库代号", U("001")}});
        }, kProducts);
        Fill(U("生产计划单"), U("下单日期, 生产单编码, 产品编码, 型号, 数量, 完成情况"), [&] {
            InsertRow(Db(), U("生产计划单"),
                      {{"下单日期", today}, {"生产单编码", 7}, {"产品编码", 1}, {"型号", U("甲")}, {"数量", 1},
                       {"完成情况", U("已下单")}});
        });
    }
    void TearDown() override
    {
        CJobDlg::SetTickHook({});
        CWorkshopDlg::SetChooseWorkbookHook({});
        CProductCostDlg::SetChooseFileHook({});
        CProcessWageDlg::s_pfnChooseFile = {};
        CEmployeeInfoDlg::s_pfnChooseExport = nullptr;
        OrderExcelHooks::chooseFile = nullptr;
        AppFixture::TearDown();
    }
    // rows (a power of 2) rows in table: one put in by first, then doubled a statement at a time.
    void Fill(const QString& table, const QString& columns, const std::function<void()>& first, int rows = kRows)
    {
        CUnitOfWork work(Db());
        first();
        for (int n = 1; n < rows; n *= 2)
            Db().Execute(U("INSERT INTO ") + table + U(" (") + columns + U(") SELECT ") + columns + U(" FROM ") + table);
        work.Commit();
    }
    QStringList Leftovers() const
    {
        return QDir(m_home.Dir()).entryList({U("*.tmp"), U("*.part")}, QDir::Files | QDir::Hidden);
    }
};

// The file the commands write (their file choice answered with it).
QString g_file;

// A screen opened on its long list, and its EXCEL command.
struct Opened {
    std::shared_ptr<QWidget> screen;
    std::function<void()> command;
};

struct ExportCase {
    const char* name;
    std::function<Opened()> open;
    int sheets;
    const char* lastRowText; // a text of the first sheet's last row
    int rows = kRows;        // the first sheet's rows
};

Opened Workshop()
{
    auto dlg = std::make_shared<CWorkshopDlg>();
    dlg->m_nMode = 1;
    dlg->OnInitDialog();
    EXPECT_EQ(dlg->m_gridOrderLines->GetRows(), kRows + 1);
    CWorkshopDlg::SetChooseWorkbookHook([] { return g_file; });
    CWorkshopDlg* d = dlg.get();
    return {dlg, [d] { d->OnExcel(); }};
}

Opened Needs()
{
    auto dlg = std::make_shared<CProductCostDlg>();
    dlg->OnInitDialog();
    // the needs as the requirement leaves them: a material per row
    CGridCtrl& grid = *dlg->m_gridNeeds;
    grid.ResizeRows(kRows + 1);
    for (int r = 1; r <= kRows; ++r) {
        grid.SetCellText(r, 0, QString::number(r));
        grid.SetCellText(r, 1, U(" 木条 "));
        for (int c = 2; c < grid.GetCols(); ++c)
            grid.SetCellText(r, c, QString::number(r % 97));
    }
    CProductCostDlg::SetChooseFileHook([](const QString&, const QString&, bool) { return g_file; });
    CProductCostDlg* d = dlg.get();
    return {dlg, [d] { d->OnExcel(); }};
}

Opened Employees()
{
    auto dlg = std::make_shared<CEmployeeInfoDlg>();
    dlg->m_strTable = U("生产明细");
    EXPECT_TRUE(dlg->OnInitDialog());
    dlg->OnEmployeeStatistics();
    dlg->FinishWork();
    EXPECT_EQ(dlg->m_gridWork.GetRows(), kRows + 1);
    CEmployeeInfoDlg::s_pfnChooseExport = [] { return g_file; };
    CEmployeeInfoDlg* d = dlg.get();
    return {dlg, [d] { d->OnExcel(); }};
}

Opened Plan()
{
    auto dlg = std::make_shared<CProductionPlanDlg>();
    EXPECT_TRUE(dlg->OnInitDialog());
    EXPECT_EQ(dlg->m_nRows, kRows + 1);
    OrderExcelHooks::chooseFile = [](const QString&) { return g_file; };
    CProductionPlanDlg* d = dlg.get();
    return {dlg, [d] { d->OnExcel(); }};
}

Opened ProcessWage()
{
    auto dlg = std::make_shared<CProcessWageDlg>();
    dlg->OnInitDialog();
    CProcessWageDlg::s_pfnChooseFile = [](bool, const QString&) { return g_file; };
    CProcessWageDlg* d = dlg.get();
    return {dlg, [d] { d->OnExcelExport(); }};
}

const ExportCase kCases[] = {
    {"生产车间 EXCEL", Workshop, 2, "沙发"},
    {"产品构成 EXCEL", Needs, 1, "木条"},
    {"员工信息 EXCEL", Employees, 2, "打磨"},
    {"生产计划单 EXCEL", Plan, 1, "甲"},
    {"工序-工资 EXCEL导出", ProcessWage, 1, "书柜", kProducts},
};

// Each command: its rows written beside the window, which its thread keeps turning meanwhile,
// and every row in the workbook.
TEST_F(GridWorkbooksTest, EachWritesEveryRowBesideTheWindow)
{
    m_nAnswer = IDYES;
    for (const ExportCase& c : kCases) {
        SCOPED_TRACE(c.name);
        g_file = m_home.File(U("列表.xlsx"));
        QFile::remove(g_file);
        const Opened opened = c.open();
        int ticks = 0;
        CJobDlg::SetTickHook([&](CJobDlg&) { ++ticks; });
        m_messages.clear();
        WindowThreadCpu watch;
        opened.command();
        const double held = watch.LongestMs();
        CJobDlg::SetTickHook({});
        EXPECT_GT(ticks, 0) << "no job window";
        EXPECT_LE(held, kHeldMs) << "the window's thread held";
        EXPECT_EQ(m_messages, QStringList({U("文件已保存到：") + QDir::toNativeSeparators(g_file)}));
        CWorkbook book;
        ASSERT_TRUE(ReadWorkbook(g_file, book));
        ASSERT_EQ(book.sheets.size(), c.sheets);
        const CSheet& sheet = book.sheets.first();
        EXPECT_EQ(sheet.RowCount(), c.rows + 1);
        EXPECT_TRUE(sheet.rows.value(c.rows).contains(QVariant(U(c.lastRowText))));
        EXPECT_EQ(Leftovers(), QStringList());
    }
}

// 停止 as the job window opens: the file written before stays whole, nothing else is left and
// nothing is said.
TEST_F(GridWorkbooksTest, StopKeepsTheOldFileWhole)
{
    m_nAnswer = IDYES;
    for (const ExportCase& c : kCases) {
        SCOPED_TRACE(c.name);
        m_home.WriteBytes(U("列表.xlsx"), "an earlier file");
        g_file = m_home.File(U("列表.xlsx"));
        const Opened opened = c.open();
        m_messages.clear();
        EXPECT_GT(RunStoppedAtFirstTick(opened.command), 0) << "no job window";
        EXPECT_EQ(m_home.ReadBytes(U("列表.xlsx")), QByteArray("an earlier file"));
        EXPECT_EQ(Leftovers(), QStringList());
        EXPECT_EQ(m_messages, QStringList());
    }
}

} // namespace
