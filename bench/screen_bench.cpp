// Every command of the main window on the full-size set of the generator (BenchData::FullShop),
// on the file and on the server: logged in as the administrator, the bench opens each
// caption of the navigation bar (the folders of the production edition's layout, those of
// the trading edition and the dispatcher's other captions) and each command of the menu
// through the main window itself, with its modal runner hooked so that the bench drives the
// screen as an operator would: it waits for the screen's first rows and its whole list,
// runs the screen's main query and its main save where it has one (kActions below), and
// closes it with 返回. The administration commands (backup, restore, clearing, the branch
// exchange) run on the working copy the same way, last. Per screen it prints the time from
// the command to the first rows shown and the longest step of the window's event loop
// (goals: < 300 ms and < 100 ms), then what the query and the save took, and on the file
// the slowest read of the opening and of the query run again through SQLite's own calls.
// A summary names the screens over the goals.
//
// Each engine runs in a process of its own on a fresh working copy; a screen that crashes
// or hangs (no turn of the event loop for --hang seconds) is reported with the command that
// repeats it, and the run goes on from the next screen in a new process.
//
//   screen_bench [--only=销售查询,库存] [--engines=file,server] [--timeout=300] [--hang=900] [--list]
//                [--early [--early-after=500]] [--freeze [--key-ms=150]] [--closing] [--scale=1]
//
// --scale=N runs on a set of 1/N of the full size (every count divided by N; the cases' names
// still say the full size): a quick look that the cases run, not a measure.
//
// --early runs the cases of the operator acting at once instead (kEarly): each command given
// 0.5 s after its screen's first rows (--early-after=ms: that long), with the longest window
// step until it has settled. Its last case is 数据恢复 given right after a start, while the
// program's own day copy (started with the program) still runs: the restore waits for that
// copy beside the window rather than refusing as if another workstation used the set.
//
// --freeze runs the cases of a window held by a loop over a long list instead (kFreeze): keys
// typed into the sales search of all 100,000 products one by one (--key-ms=150 between
// them), an empty 内容查询 over the year, the first 销售 opening on every product with 40% of
// the middle-unit notes not current, the first 成本核算 opening (also on a set without a 成品
// category: its first rows found in none of the products), and 上年度盘点 on the 库存
// list of all 100,000 products, and 打印 and EXCEL of that list and of the long lists of
// 出入库查询 (1,000,000 movements), 销售查询 and 进货查询 (324,576 lines; 进货查询's are the sales
// lines copied for its cases), 我的查询 (100,000 products) and 物品名称 (Excel导出), each run
// whole, then stopped with 停止 once the pages or rows have begun: when the pages began, how
// long the job took to end after 停止, the memory before the screen, at most during the job
// and after it closed; per case the longest window step of the opening and of the command
// (goal < 100 ms). Then the other whole-list commands of a shop's size, each run whole: 库存's
// 盘点表 (100,000 products), 当前仓库's EXCEL导出 (250,000 stock rows), 销售月查询's EXCEL导出
// (64,906 rows), 统计员工业绩 over this year, 工序-工资's EXCEL导出 (100,000 products × 300
// processes); and commands pressed while their list is still read (the second press given
// right after the first, its job or its wait timed with it): 库存 打印 and 盘点表 after 查询,
// 物品名称 打印 and Excel导出 after 查询, 出入库查询 打印 and EXCEL after 日期查询 over three
// years. Every screen's report says
// the program's memory after its 返回.
//
// --closing runs the cases of a screen left while it still works instead (kClosing): 返回 on
// 出入库查询 0.3 s after 日期查询 over three years (its list and its totals read beside the
// window), 返回 on 销售 right after a search typed into it (the list read again beside the
// window), and a sale saved on the first 销售 opening on every product with 40% of the
// middle-unit notes not current (the notes written beside the window meanwhile), then 返回;
// per case the longest window step from the press until the screen has gone or the save has
// returned, and how long that took (goal < 100 ms).
//
// --cycles=4 runs the memory-cycle case instead: the screens of --only (销售 and 出入库查询 when
// none is named) opened, driven and closed with 返回 in turn, that many times in one process;
// after each turn the program's memory, and the same once the allocator gave back its free
// memory (what stays then is memory still in use). With SCREEN_BENCH_PAUSE set in the
// environment the run waits 8 s at the start and after each turn (to look at the process then,
// e.g. under heaptrack).
//
// --list prints the buttons, fields and lists of every screen (what the table can name).
#include "BenchApp.h"
#include "BenchAppWatch.h"
#include "BenchData.h"
#include "admin/AdminCommands.h"
#include "admin/DataBackup.h"
#include "app/Dispatcher.h"
#include "app/MainFrame.h"
#include "common/DlgItem.h"
#include "common/GridCtrl.h"
#include "common/JobWindow.h"
#include "common/PrintGlobals.h"
#include "common/PrintParamDlg.h"
#include "core/FileProgram.h"
#include "admin/MyQueryDlg.h"
#include "masterdata/ExcelFileChoice.h"
#include "masterdata/ProductCatalogDlg.h"
#include "staff/MonthTableDlg.h"
#include "workshop/ProcessWageDlg.h"
#include "settlement/OrderQueryDlg.h"
#include "stock/StockDlg.h"
#include "stock/StockQueryDlg.h"
#include "core/LoginService.h"
#include "core/MessageBox.h"
#include "core/OutbarLayout.h"
#include "core/ServerSets.h"
#include "core/TextFile.h"
#include "core/Utf8.h"
#include "core/VendaronApp.h"
#include "core/WeekdayBackup.h"
#include "db/Connection.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPrinter>
#include <QPushButton>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTimer>

#include <malloc.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <map>
#include <optional>
#include <thread>
#include <vector>

namespace {

using BenchApp::CScreenWatch;
using BenchApp::NowMs;

// The set the bench runs on: the full size, or 1/g_scale of it (--scale).
int g_scale = 1;
BenchData::Spec TheSet()
{
    BenchData::Spec spec = BenchData::FullShop();
    if (g_scale <= 1)
        return spec;
    for (int* n : {&spec.products, &spec.stockRows, &spec.movements, &spec.stockBills, &spec.salesBills,
                   &spec.categories, &spec.journalRows, &spec.purchaseBills, &spec.workRecords, &spec.employees,
                   &spec.orders, &spec.openOrders, &spec.ordersToday, &spec.processes, &spec.monthlySalesRows,
                   &spec.afterSalesRows})
        *n = *n > 0 ? std::max(1, *n / g_scale) : 0;
    return spec;
}

// ---- What the bench does on a screen ----------------------------------------------------------

// A field of the screen (its control id) and what is typed into it: a line's text, "1" or
// "0" for a check box, the entry of a combo box. {from} is the first of this month, {today}
// today.
struct Typed {
    int id;
    const char* text;
};

// One step of the operator: text typed into fields, a cell of a grid edited (the in-place
// editor, then Enter; the grid's control id, the column's title) or the first row of a grid
// entered (as a click picks a product), then a button pressed (its caption).
struct Step {
    explicit Step(const char* b, std::vector<Typed> t = {})
        : button(b)
        , typed(std::move(t))
    {
    }
    Step Edit(int grid, const char* column, const char* text) const
    {
        Step s = *this;
        s.editGrid = grid;
        s.editColumn = column;
        s.editText = text;
        return s;
    }
    Step Pick(int grid) const
    {
        Step s = *this;
        s.pickGrid = grid;
        return s;
    }
    // A second button pressed right after this one, while what the first set off (a list's
    // read) still runs; the step is timed until both have settled.
    Step Then(const char* second) const
    {
        Step s = *this;
        s.then = second;
        return s;
    }
    // Text typed key by key into a field (as an operator types, a key every keyMs), no button.
    static Step Keys(int field, const char* text)
    {
        Step s("");
        s.keysField = field;
        s.keys = text;
        return s;
    }
    const char* button;
    std::vector<Typed> typed;
    int editGrid = 0;
    const char* editColumn = nullptr;
    const char* editText = nullptr;
    int pickGrid = 0;
    int keysField = 0;
    const char* keys = nullptr;
    const char* then = nullptr;
};

struct ScreenActions {
    ScreenActions(const char* c, std::vector<Step> q, std::optional<Step> s = std::nullopt)
        : caption(c)
        , queries(std::move(q))
        , save(std::move(s))
    {
    }
    const char* caption;
    std::vector<Step> queries; // the screen's main query (and what else the operator asks of it)
    std::optional<Step> save;  // its main save
};

using S = Step;
const std::vector<Typed> kThisMonth{{1142, "{from}"}, {1143, "{today}"}};
const char* const kProduct = "沙发9999"; // one product's name, searched among 100,000
const std::vector<Typed> kCash{{1095, "1"}}; // a bill paid in cash (no party needed)

// Per caption: the main query and the main save. A caption missing here is opened, waited
// for and closed.
const ScreenActions kActions[] = {
    // orders and production
    {"订单", {S("查找", {{1023, kProduct}})}, S("继续").Pick(1027)},
    {"订单查询", {S("日期查询", kThisMonth), S("内容查询", {{1098, kProduct}})}, S("保存订单")},
    {"装修单", {S("查找", {{1023, kProduct}})}, S("继续").Pick(1027)},
    {"装修单查询", {S("日期查询", kThisMonth), S("内容查询", {{1098, kProduct}})}, S("保存订单")},
    {"配件单", {S("查找", {{1023, kProduct}})}, S("继续").Pick(1027)},
    {"配件单查询", {S("日期查询", kThisMonth), S("内容查询", {{1098, kProduct}})}, S("保存配件单")},
    {"生产单查询", {S("查找", {{1098, kProduct}})}, S("保存")},
    {"我的查询", {S("精确查询", {{1014, "产品名称"}, {1006, kProduct}})}, S("存盘").Edit(1001, "备注", "bench")},
    {"生产计划日表", {S("自动分配")}, S("保存")},
    {"生产计划月表", {}, S("保存")},
    // the workshop
    {"派工", {S("查找", {{1098, kProduct}})}, S("保存")},
    // its 查找 is 派工's (one screen); here the save after one click on the open records
    {"验收", {}, S("保存").Pick(1177)},
    {"配件派工", {S("查找", {{1098, kProduct}})}, S("保存")},
    {"配件验收", {S("查找", {{1098, kProduct}})}, S("保存")},
    {"统计", {S("统计员工业绩")}, S("存盘")},
    {"配件统计", {S("统计员工业绩")}, S("存盘")},
    {"工序-工资", {S("查找", {{1098, kProduct}})}, S("保存")},
    {"成本核算", {S("查找", {{1098, kProduct}})}, S("保存")},
    {"产品构成", {S("查找", {{1098, kProduct}})}, S("保存")},
    // staff
    {"员工考勤", {S("更新员工")}, S("保存")},
    {"员工加班", {S("更新员工")}, S("保存")},
    {"员工工资", {S("更新员工"), S("计算工资")}, S("保存")},
    // purchasing
    {"采购", {S("查找", {{1023, kProduct}})}, S("继续", kCash).Pick(1001)},
    {"外购", {S("查找", {{1023, kProduct}})}, S("继续", kCash).Pick(1001)},
    {"进货", {S("查找", {{1023, kProduct}})}, S("继续", kCash).Pick(1001)},
    {"生成采购计划", {S("已完成"), S("计算采购单")}, S("保存采购明细")},
    {"修改采购计划", {}, S("保存")},
    {"采购单查询", {S("日期查询", kThisMonth)}},
    {"外购结单/退货", {S("日期查询", kThisMonth)}},
    {"进货结单/退货", {S("日期查询", kThisMonth), S("内容查询", {{1098, "4000"}})}},
    {"外购查询", {S("日期查询", kThisMonth)}},
    {"进货查询", {S("日期查询", kThisMonth)}},
    // sales
    {"销售", {S("查找", {{1023, kProduct}})}, S("继续", kCash).Pick(1027)},
    {"销售结单/退货", {S("日期查询", kThisMonth), S("内容查询", {{1098, "54000"}})}},
    {"销售查询", {S("日期查询", kThisMonth), S("查询", {{1006, kProduct}})}},
    {"销售月查询", {S("重新计算", {{1090, "13"}}), S("百分比"), S("百分比")}, S("保存")},
    {"售后登记", {S("统计")}, S("存盘")},
    {"售后统计", {}, S("存盘")},
    // stock
    {"库存", {S("查询", {{1006, kProduct}})}},
    {"当前仓库", {S("查询")}, S("存盘")},
    {"入库", {S("查找", {{1098, kProduct}})}, S("继续").Pick(1001)},
    {"出库", {S("查找", {{1098, kProduct}})}, S("继续").Pick(1001)},
    {"入库单查询", {S("日期查询", kThisMonth)}},
    {"出库单查询", {S("日期查询", kThisMonth)}},
    {"出入库查询", {S("内容查询", {{1098, kProduct}}), S("日期查询", kThisMonth)}},
    // finance
    {"应收帐款", {S("日期查询", kThisMonth), S("算应收款")}},
    {"应付帐款", {S("日期查询", kThisMonth), S("算应付款")}},
    {"今日明细", {S("前一天")}},
    {"消费明细", {S("查询", {{1098, ""}})}, S("保存").Edit(1001, "备注", "bench")},
    {"固定资产", {}, S("存盘")},
    // base data
    {"物品名称", {S("查询", {{1019, kProduct}})}, S("存盘").Edit(1004, "备注", "bench")},
    {"供应商", {S("查询")}, S("存盘")},
    {"客户", {S("查询")}, S("存盘")},
    {"员工", {S("查询")}, S("存盘")},
    {"人力资源", {S("查询")}, S("存盘")},
    {"工序", {S("查询")}, S("存盘")},
    {"仓库", {}, S("存盘")},
};

// The operator acting at once (--early runs these instead of the commands): the command
// given 0.5 s after the screen's first rows, while its opening read may still run; the
// longest step of the window from the press until the screen has settled (goal < 100 ms).
struct EarlyCase {
    const char* caption;
    Step step;
    void (*prepare)() = nullptr; // run on the working copy before the screen opens (not timed)
};

// The stock-outs issued against production orders name the finished product they were
// issued for, as the costing bench sets them: every 20th movement, for 5,000 finished
// products, ten materials each (the analysis then writes 5,000 composition files).
void IssueForFinishedProducts()
{
    CDbConnection& conn = *theApp.m_pConnection;
    CUnitOfWork work(conn);
    for (int key = 1; key <= TheSet().movements; key += 20)
        conn.Execute(T("UPDATE 出入库明细 SET 理由=? WHERE 序号=? AND 出入库='出库'"),
                     {QStringLiteral("生产单%1 沙发%2[%2]").arg(key % 97).arg(1 + (key / 200) % 5000), key});
    work.Commit();
}

// The restore given right after a start: a backup of the working copy as it is now is made
// where the restore offers it (so that the restore puts back the same rows), then the day's
// copy is started as the start-up starts it, and the command follows at once, while that
// copy still runs: the restore waits for it beside the window.
void StartTheDayCopy()
{
    const QString source = theApp.m_strAppDir
                           + DataBackup::DefaultRestoreName(theApp.m_strSetPrefix, QDate::currentDate().year());
    QFile::remove(source);
    const DataBackup::Result made = DataBackup::BackupDatabase(
        *theApp.m_pConnection, {theApp.m_strAppDir, theApp.m_strDataDir, theApp.m_strSetPrefix}, source, false);
    if (!made.ok)
        throw CDbException(T("备份没有做成：") + made.error);
    theApp.m_timeStart = QDateTime::currentDateTime();
    QFile::remove(WeekdayBackup::CopyPath(theApp.m_strDataDir, WeekdayBackup::WeekdayOf(theApp.m_timeStart)));
    theApp.StartWeekdayBackup();
}

// 上年度盘点 last of the screens: it deletes the years before this one; the restore after it
// puts back the rows it left.
const EarlyCase kEarly[] = {
    {"销售", S("查找", {{1023, kProduct}})},
    {"订单", S("查找", {{1023, kProduct}})},
    {"装修单", S("查找", {{1023, kProduct}})},
    {"配件单", S("查找", {{1023, kProduct}})},
    {"出入库查询", S("内容查询", {{1098, kProduct}})},
    {"库存", S("查询", {{1006, kProduct}})},
    {"成本核算", S("自动分析出库单"), &IssueForFinishedProducts},
    {"库存", S("上年度盘点")},
    {"数据恢复", S("right after the start"), &StartTheDayCopy},
};

QString Ms(double ms);

// The cases of the window held by a loop over a long list (--freeze runs these instead of
// the commands): each screen opened, waited for to its whole list, then the operator's
// command; per case the longest window step of the opening and of the command (goal < 100 ms).
struct FreezeCase {
    const char* caption;
    const char* what; // the case, as the report names it
    ScreenActions actions;
    void (*prepare)() = nullptr; // run on the working copy before the screen opens (not timed)
    QString (*check)() = nullptr; // what the case left, said after it (not timed)
    void (*after)() = nullptr;    // puts back what prepare changed (not timed)
};

// 40% of the products get a middle unit (箱 of 10) and a note of another count: the first
// opening of 销售 on every product finds 40,000 notes to write.
void StaleMiddleUnitNotes()
{
    CDbConnection& conn = *theApp.m_pConnection;
    CUnitOfWork work(conn);
    conn.Execute(T("UPDATE 产品 SET 中间单位='箱', 系数2=10, 备注='0箱,旧' WHERE 产品编码 % 5 < 2"));
    work.Commit();
}

QString NotesLeftStale()
{
    // the notes are written beside the window: waited for (up to a minute), then counted
    CDbConnection& conn = *theApp.m_pConnection;
    int stale = -1;
    const double start = NowMs();
    do {
        stale = conn.QueryValue(T("SELECT COUNT(*) FROM 产品 WHERE 备注='0箱,旧'")).toInt();
        if (stale == 0)
            break;
        CScreenWatch::WaitFor([] { return false; }, 200);
    } while (NowMs() - start < 60000);
    return QStringLiteral("notes left stale: %1 (written in %2)").arg(stale).arg(Ms(NowMs() - start));
}

// 库存 opens on every product (no current warehouse: 100,000 rows, not one warehouse's 12,500).
QString g_warehouseCode;
void NoCurrentWarehouse()
{
    g_warehouseCode = theApp.m_strWarehouseCode;
    theApp.m_strWarehouseCode.clear();
}
void CurrentWarehouseBack()
{
    theApp.m_strWarehouseCode = g_warehouseCode;
}

void AllProductsWithStaleNotes()
{
    NoCurrentWarehouse();
    StaleMiddleUnitNotes();
}

// ---- 打印 and EXCEL of the whole 库存 list (100,000 rows), and the memory a screen leaves ----

// The program's resident memory now, in MB.
double ResidentMb()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * double(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0) : -1;
}

// Of the program's resident memory, the pages of files it has mapped (its libraries, fonts,
// a database read through a mapping), in MB.
double MappedFilesMb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("RssFile:"))
            return line.mid(8).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return -1;
}

// What a print or an export of the list showed in its job window: when the pages began
// ("正在打印"), when 停止 was pressed and when the job window closed.
struct OutputCaseState {
    bool stop = false;          // 停止 pressed once the pages (or rows) have begun
    double pressedMs = -1;      // the command's press (the first tick of its job window)
    double pagesMs = -1;        // the pages (the rows of the workbook) began
    double stoppedMs = -1;      // 停止 pressed
    double endedMs = -1;        // the job window closed
    double memoryBeforeMb = -1; // before the screen opened
    double memoryPeakMb = -1;   // the most seen while the job window showed
    QStringList stages;
    QString file;
};
OutputCaseState g_output;

void WatchOutputJob(const char* pagesStage)
{
    CJobDlg::SetTickHook([pagesStage](CJobDlg& dlg) {
        const double now = NowMs();
        if (g_output.pressedMs < 0) {
            g_output.pressedMs = now;
            QObject::connect(&dlg, &QDialog::finished, [] { g_output.endedMs = NowMs(); });
        }
        g_output.memoryPeakMb = std::max(g_output.memoryPeakMb, ResidentMb());
        const QString stage = dlg.StageLabel()->text();
        if (!stage.isEmpty() && !g_output.stages.contains(stage))
            g_output.stages << stage;
        if (stage == T(pagesStage) && g_output.pagesMs < 0)
            g_output.pagesMs = now;
        if (g_output.stop && g_output.pagesMs >= 0 && g_output.stoppedMs < 0 && dlg.StopButton()->isEnabled()) {
            g_output.stoppedMs = now;
            dlg.StopButton()->click();
        }
    });
}

void PrepareOutputCase(bool stop, const char* pagesStage)
{
    NoCurrentWarehouse();
    g_output = {};
    g_output.stop = stop;
    g_output.memoryBeforeMb = ResidentMb();
    WatchOutputJob(pagesStage);
}

// 打印: the parameters as proposed (every row, as many pages as it takes), into a PDF file.
void PreparePrint(bool stop)
{
    PrepareOutputCase(stop, "正在打印");
    g_output.file = QDir::tempPath() + QStringLiteral("/screen_bench_%1.pdf").arg(::getpid());
    QFile::remove(g_output.file);
    CPrintParamDlg::SetModalHook([](CPrintParamDlg&) { return int(IDOK); });
    SetPrinterDialogHook([](QPrinter& printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(g_output.file);
        return true;
    });
    g_hPrintDC.reset();
}
void PreparePrintAll() { PreparePrint(false); }
void PreparePrintStopped() { PreparePrint(true); }

// EXCEL: into a workbook of the temporary folder; the desktop is asked for its program as
// ever, nothing is opened.
void PrepareExcel(bool stop)
{
    PrepareOutputCase(stop, "正在写Excel文件");
    g_output.file = QDir::tempPath() + QStringLiteral("/screen_bench_%1.xlsx").arg(::getpid());
    QFile::remove(g_output.file);
    CStockDlg::s_pfnChooseExcelFile = [] { return g_output.file; };
    CStockQueryDlg::s_pfnChooseFile = [] { return g_output.file; };
    COrderQueryDlg::s_pfnChooseFile = [] { return g_output.file; };
    CMyQueryDlg::s_pfnChooseExcelFile = [] { return g_output.file; };
    CProductCatalogDlg::s_pfnChooseFile = [](bool) { return g_output.file; };
    CMonthTableDlg::s_pfnChooseExport = [](const QString&) { return g_output.file; };
    CProcessWageDlg::s_pfnChooseFile = [](bool, const QString&) { return g_output.file; };
    ExcelFileChoice::SetHook([](bool, const QString&) { return g_output.file; });
    SetFileProgram({{}, [](const QString&) { return true; }});
}
void PrepareExcelAll() { PrepareExcel(false); }
// 盘点表: its workbook is written where the program stands, as ever.
void PrepareCountSheet()
{
    PrepareExcel(false);
    g_output.file = theApp.m_strAppDir + T("盘点表.xlsx");
    QFile::remove(g_output.file);
}
void PrepareExcelStopped() { PrepareExcel(true); }

QString OutputCaseReport()
{
    // what the closed screen left, once its deferred deletions have run
    CScreenWatch::WaitFor([] { return false; }, 500);
    const OutputCaseState& o = g_output;
    auto since = [&](double at) { return at < 0 || o.pressedMs < 0 ? QStringLiteral("-") : Ms(at - o.pressedMs); };
    QString out = QStringLiteral("job window from its first tick: %1 at %2").arg(o.stages.join(T(" → ")), since(o.pagesMs));
    if (o.stop)
        out += o.stoppedMs < 0 ? QStringLiteral("; 停止 NOT PRESSED")
                               : QStringLiteral("; 停止 at %1, the job ended %2 later")
                                     .arg(since(o.stoppedMs), Ms(o.endedMs < 0 ? -1 : o.endedMs - o.stoppedMs));
    else
        out += QStringLiteral("; the job ended at %1").arg(since(o.endedMs));
    const QFileInfo file(o.file);
    out += file.exists() ? QStringLiteral("; file %1 MB").arg(file.size() / (1024.0 * 1024.0), 0, 'f', 1)
                         : QStringLiteral("; no file");
    const double after = ResidentMb();
    // what of it the allocator kept free (not given back to the system): a leak it is not
    ::malloc_trim(0);
    out += QStringLiteral("; memory %1 MB before the screen, at most %4 MB during the job, %2 MB after it closed (%3 MB "
                          "once the allocator gave back its free memory)")
               .arg(o.memoryBeforeMb, 0, 'f', 0)
               .arg(after, 0, 'f', 0)
               .arg(ResidentMb(), 0, 'f', 0)
               .arg(o.memoryPeakMb, 0, 'f', 0);
    return out;
}

void EndOutputCase()
{
    CJobDlg::SetTickHook({});
    CPrintParamDlg::SetModalHook({});
    SetPrinterDialogHook({});
    g_hPrintDC.reset();
    CStockDlg::s_pfnChooseExcelFile = nullptr;
    CStockQueryDlg::s_pfnChooseFile = nullptr;
    COrderQueryDlg::s_pfnChooseFile = nullptr;
    CMyQueryDlg::s_pfnChooseExcelFile = nullptr;
    CProductCatalogDlg::s_pfnChooseFile = nullptr;
    CMonthTableDlg::s_pfnChooseExport = nullptr;
    CProcessWageDlg::s_pfnChooseFile = nullptr;
    ExcelFileChoice::SetHook({});
    SetFileProgram({});
    QFile::remove(g_output.file);
    CurrentWarehouseBack();
}

// 进货查询 on as many lines as 销售查询: the sales lines copied as purchase lines (and taken away
// after the case).
const char* const kLineColumns = "进货单编码, 产品编码, 产品类别, 产品, 日期, 数量, 单位, 单价, 结帐情况, 供应商, 仓库代号, 金额";
void PurchaseLinesFromSales()
{
    CDbConnection& conn = *theApp.m_pConnection;
    CUnitOfWork work(conn);
    conn.Execute(T("INSERT INTO 进货明细 (%1) SELECT 销货单编码, 产品编码, 产品类别, 产品, 日期, 数量, 单位, 单价, "
                   "结帐情况, 客户名, 仓库代号, 金额 FROM 销货明细")
                     .arg(T(kLineColumns)));
    work.Commit();
}
void NoPurchaseLines()
{
    CDbConnection& conn = *theApp.m_pConnection;
    CUnitOfWork work(conn);
    conn.Execute(T("DELETE FROM 进货明细"));
    work.Commit();
}
void PurchasePrintAll() { PurchaseLinesFromSales(); PreparePrintAll(); }
void PurchasePrintStopped() { PurchaseLinesFromSales(); PreparePrintStopped(); }
void PurchaseExcelAll() { PurchaseLinesFromSales(); PrepareExcelAll(); }
void PurchaseExcelStopped() { PurchaseLinesFromSales(); PrepareExcelStopped(); }
void EndPurchaseCase()
{
    EndOutputCase();
    NoPurchaseLines();
}

// A set whose finished goods are not filed under 成品: the products of 成品 move to another
// top category (and back after the case), so that 成本核算 opens on no product; the server
// gathers the table's figures anew, as its own vacuum would on such a set.
void RenameCategoryTop(const QString& from, const QString& to)
{
    CDbConnection& conn = *theApp.m_pConnection;
    {
        CUnitOfWork work(conn);
        conn.Execute(T("UPDATE 产品 SET 产品类别=? || substr(产品类别, 3) WHERE substr(产品类别, 1, 2)=?"), {to, from});
        work.Commit();
    }
    if (conn.IsServer())
        conn.Engine()->ExecRaw(T("VACUUM (ANALYZE) 产品"));
}
void NoFinishedCategory()
{
    RenameCategoryTop(T("成品"), T("制品"));
}
void FinishedCategoryBack()
{
    RenameCategoryTop(T("制品"), T("成品"));
}
QString FinishedProductsLeft()
{
    return QStringLiteral("products under 成品: %1")
        .arg(theApp.m_pConnection->QueryValue(T("SELECT COUNT(*) FROM 产品 WHERE substr(产品类别, 1, 2)='成品'")).toInt());
}

// 销售 and 库存 open on every product (no current warehouse): 100,000 rows.
const FreezeCase kFreeze[] = {
    {"销售", "销售 typed keys", {"销售", {S::Keys(1023, kProduct)}}, &NoCurrentWarehouse, nullptr,
     &CurrentWarehouseBack},
    {"出入库查询", "出入库查询 empty 内容查询 over a year",
     {"出入库查询", {S("内容查询", {{1098, ""}, {1142, "{year}-1-1"}, {1143, "{today}"}})}}},
    {"销售", "销售 first opening, notes not current", {"销售", {}}, &AllProductsWithStaleNotes, &NotesLeftStale,
     &CurrentWarehouseBack},
    {"成本核算", "成本核算 first opening", {"成本核算", {}}},
    {"库存", "库存 100,000 rows, 打印", {"库存", {S("打印")}}, &PreparePrintAll, &OutputCaseReport, &EndOutputCase},
    {"库存", "库存 100,000 rows, 打印 停止", {"库存", {S("打印")}}, &PreparePrintStopped, &OutputCaseReport,
     &EndOutputCase},
    {"库存", "库存 100,000 rows, EXCEL", {"库存", {S("EXCEL")}}, &PrepareExcelAll, &OutputCaseReport, &EndOutputCase},
    {"库存", "库存 100,000 rows, EXCEL 停止", {"库存", {S("EXCEL")}}, &PrepareExcelStopped, &OutputCaseReport,
     &EndOutputCase},
    // the long lists' 打印 and EXCEL, each whole and stopped
    {"出入库查询", "出入库查询 1,000,000 rows, 打印", {"出入库查询", {S("打印")}}, &PreparePrintAll, &OutputCaseReport,
     &EndOutputCase},
    {"出入库查询", "出入库查询 1,000,000 rows, 打印 停止", {"出入库查询", {S("打印")}}, &PreparePrintStopped,
     &OutputCaseReport, &EndOutputCase},
    {"出入库查询", "出入库查询 1,000,000 rows, EXCEL", {"出入库查询", {S("EXCEL")}}, &PrepareExcelAll, &OutputCaseReport,
     &EndOutputCase},
    {"出入库查询", "出入库查询 1,000,000 rows, EXCEL 停止", {"出入库查询", {S("EXCEL")}}, &PrepareExcelStopped,
     &OutputCaseReport, &EndOutputCase},
    {"销售查询", "销售查询 324,576 lines, 打印", {"销售查询", {S("打印")}}, &PreparePrintAll, &OutputCaseReport,
     &EndOutputCase},
    {"销售查询", "销售查询 324,576 lines, 打印 停止", {"销售查询", {S("打印")}}, &PreparePrintStopped, &OutputCaseReport,
     &EndOutputCase},
    {"销售查询", "销售查询 324,576 lines, EXCEL", {"销售查询", {S("EXCEL")}}, &PrepareExcelAll, &OutputCaseReport,
     &EndOutputCase},
    {"销售查询", "销售查询 324,576 lines, EXCEL 停止", {"销售查询", {S("EXCEL")}}, &PrepareExcelStopped, &OutputCaseReport,
     &EndOutputCase},
    {"进货查询", "进货查询 324,576 lines, 打印", {"进货查询", {S("打印")}}, &PurchasePrintAll, &OutputCaseReport,
     &EndPurchaseCase},
    {"进货查询", "进货查询 324,576 lines, 打印 停止", {"进货查询", {S("打印")}}, &PurchasePrintStopped, &OutputCaseReport,
     &EndPurchaseCase},
    {"进货查询", "进货查询 324,576 lines, EXCEL", {"进货查询", {S("EXCEL")}}, &PurchaseExcelAll, &OutputCaseReport,
     &EndPurchaseCase},
    {"进货查询", "进货查询 324,576 lines, EXCEL 停止", {"进货查询", {S("EXCEL")}}, &PurchaseExcelStopped,
     &OutputCaseReport, &EndPurchaseCase},
    {"我的查询", "我的查询 100,000 rows, 打印", {"我的查询", {S("打印")}}, &PreparePrintAll, &OutputCaseReport,
     &EndOutputCase},
    {"我的查询", "我的查询 100,000 rows, 打印 停止", {"我的查询", {S("打印")}}, &PreparePrintStopped, &OutputCaseReport,
     &EndOutputCase},
    {"我的查询", "我的查询 100,000 rows, Excel", {"我的查询", {S("Excel")}}, &PrepareExcelAll, &OutputCaseReport,
     &EndOutputCase},
    {"我的查询", "我的查询 100,000 rows, Excel 停止", {"我的查询", {S("Excel")}}, &PrepareExcelStopped, &OutputCaseReport,
     &EndOutputCase},
    {"物品名称", "物品名称 100,000 products, 打印", {"物品名称", {S("打印")}}, &PreparePrintAll, &OutputCaseReport,
     &EndOutputCase},
    {"物品名称", "物品名称 100,000 products, 打印 停止", {"物品名称", {S("打印")}}, &PreparePrintStopped,
     &OutputCaseReport, &EndOutputCase},
    {"物品名称", "物品名称 100,000 products, Excel导出", {"物品名称", {S("Excel导出")}}, &PrepareExcelAll,
     &OutputCaseReport, &EndOutputCase},
    {"物品名称", "物品名称 100,000 products, Excel导出 停止", {"物品名称", {S("Excel导出")}}, &PrepareExcelStopped,
     &OutputCaseReport, &EndOutputCase},
    {"成本核算", "成本核算 first opening, no 成品 category", {"成本核算", {}}, &NoFinishedCategory,
     &FinishedProductsLeft, &FinishedCategoryBack},
    // the other whole-list commands at a shop's size, each run whole
    {"库存", "库存 100,000 products, 盘点表", {"库存", {S("盘点表")}}, &PrepareCountSheet, &OutputCaseReport,
     &EndOutputCase},
    {"当前仓库", "当前仓库 250,000 rows, EXCEL导出", {"当前仓库", {S("查询"), S("EXCEL导出")}}, &PrepareExcelAll,
     &OutputCaseReport, &EndOutputCase},
    {"销售月查询", "销售月查询 64,906 rows, EXCEL导出", {"销售月查询", {S("EXCEL导出")}}, &PrepareExcelAll,
     &OutputCaseReport, &EndOutputCase},
    {"统计", "统计 统计员工业绩 over this year", {"统计", {S("统计员工业绩", {{1130, "{year}-1-1"}, {1131, "{today}"}})}}},
    {"工序-工资", "工序-工资 100,000 products x 300 processes, EXCEL导出", {"工序-工资", {S(">>"), S("EXCEL导出")}},
     &PrepareExcelAll, &OutputCaseReport, &EndOutputCase},
    // pressed while the list is still read: the second press right after the first
    {"库存", "库存 打印 pressed during 查询", {"库存", {S("查询", {{1006, ""}}).Then("打印")}}, &PreparePrintAll,
     &OutputCaseReport, &EndOutputCase},
    {"库存", "库存 盘点表 pressed during 查询", {"库存", {S("查询", {{1006, ""}}).Then("盘点表")}}, &PrepareCountSheet,
     &OutputCaseReport, &EndOutputCase},
    {"物品名称", "物品名称 打印 pressed during 查询", {"物品名称", {S("查询", {{1019, ""}}).Then("打印")}},
     &PreparePrintAll, &OutputCaseReport, &EndOutputCase},
    {"物品名称", "物品名称 Excel导出 pressed during 查询", {"物品名称", {S("查询", {{1019, ""}}).Then("Excel导出")}},
     &PrepareExcelAll, &OutputCaseReport, &EndOutputCase},
    {"出入库查询", "出入库查询 打印 pressed during 日期查询 over three years",
     {"出入库查询", {S("日期查询", {{1142, "{first}"}, {1143, "{today}"}}).Then("打印")}}, &PreparePrintAll,
     &OutputCaseReport, &EndOutputCase},
    {"出入库查询", "出入库查询 EXCEL pressed during 日期查询 over three years",
     {"出入库查询", {S("日期查询", {{1142, "{first}"}, {1143, "{today}"}}).Then("EXCEL")}}, &PrepareExcelAll,
     &OutputCaseReport, &EndOutputCase},
    // last: it deletes the years before this one
    {"库存", "库存 100,000 rows, 上年度盘点", {"库存", {S("上年度盘点")}}, &NoCurrentWarehouse, nullptr,
     &CurrentWarehouseBack},
};

// A screen left while it still works (--closing runs these instead of the commands): once
// the screen has settled (or at its first rows), `before` is pressed and not waited for; then,
// afterMs later, the save is pressed when there is one, and 返回. Each press is timed to the
// screen gone (返回) or to the save returned, with the longest window step meanwhile (goal
// < 100 ms).
struct ClosingCase {
    const char* caption;
    const char* what; // the case, as the report names it
    std::optional<Step> before;
    int yearsBack = 0;     // the list's dates (1142, 1143): from the 1st of January that many years back
    const char* keys = nullptr; // typed into the search (1023) at once instead of a press
    double afterMs = 0;
    std::optional<Step> save;
    bool atFirstRows = false; // given at the first rows, the opening still working
    void (*prepare)() = nullptr;
    void (*after)() = nullptr;
    bool (*ready)() = nullptr; // asked (not timed) until it holds before the save is pressed
};

// The stale notes of StaleMiddleUnitNotes, counted when they were made.
int g_staleNotes = 0;
int StaleNotes()
{
    return theApp.m_pConnection->QueryValue(T("SELECT COUNT(*) FROM 产品 WHERE 备注='0箱,旧'")).toInt();
}
void AllProductsWithStaleNotesCounted()
{
    AllProductsWithStaleNotes();
    g_staleNotes = StaleNotes();
}
// The notes writer beside the window has written some of the notes and not all of them.
bool NotesBeingWritten()
{
    const int stale = StaleNotes();
    return stale > 0 && stale < g_staleNotes;
}

const ClosingCase kClosing[] = {
    {"出入库查询", "出入库查询 返回 0.3 s after 日期查询 over three years", S("日期查询"), 3, nullptr, 300},
    {"销售", "销售 返回 right after a search typed", std::nullopt, 0, kProduct, 100},
    {"销售", "销售 sale saved while the notes are written", std::nullopt, 0, nullptr, 0, S("继续", kCash).Pick(1027),
     true, &AllProductsWithStaleNotesCounted, &CurrentWarehouseBack, &NotesBeingWritten},
};

// Menu commands that open the screen of a navigation caption (measured under that caption).
const char* const kMenuSameAs[][2] = {
    {"产品管理", "物品名称"},     {"商家管理", "供应商"},         {"客户管理", "客户"},
    {"员工管理", "员工"},         {"进货退货", "进货结单/退货"}, {"进货结帐", "应付帐款"},
    {"销售退货", "销售结单/退货"}, {"销售结帐", "应收帐款"},       {"财务", "消费明细"},
    {"数据清零", "初始化数据"},   {"设置公司", "公司信息"},
};

// The administration commands, run last in this order (each on what the one before left:
// the restore puts back the backup made just before, the receipts take the files the
// sends wrote; the clearing empties the set).
const char* const kJobs[] = {"数据备份", "数据恢复", "进销数据上报", "分店数据接收", "库存数据下发",
                             "库存数据接收", "数据压缩", "初始化数据"};

// Commands the bench leaves out, with why.
const char* const kLeftOut[][2] = {
    {"退出", "ends the program"},
};

QString Expand(const char* text)
{
    const QDate today = BenchData::Today();
    return T(text)
        .replace(QStringLiteral("{from}"), today.addDays(1 - today.day()).toString(QStringLiteral("yyyy-M-d")))
        .replace(QStringLiteral("{today}"), today.toString(QStringLiteral("yyyy-M-d")))
        .replace(QStringLiteral("{year}"), QString::number(today.year()))
        .replace(QStringLiteral("{first}"), BenchData::FirstDay().toString(QStringLiteral("yyyy-M-d")));
}

const ScreenActions* ActionsOf(const QString& caption)
{
    for (const ScreenActions& a : kActions)
        if (T(a.caption) == caption)
            return &a;
    return nullptr;
}

// ---- The commands ---------------------------------------------------------------------------

struct Command {
    QString caption;
    QString where;   // "导航 订单", "菜单 系统"
    int menuId = 0;  // a menu command; 0: the navigation caption through the dispatcher
    QString sameAs;  // measured under this caption
    QString leftOut; // why it is not run
};

bool IsJob(const QString& caption)
{
    for (const char* job : kJobs)
        if (T(job) == caption)
            return true;
    return caption == T("数据清零");
}

// Every command in the order of the run: the navigation captions, the dispatcher's other
// captions, the menu commands, then the administration jobs.
std::vector<Command> Commands(CMainFrame& frame)
{
    std::vector<Command> screens, jobs;
    QStringList seen;
    auto add = [&](Command c) {
        if (seen.contains(c.caption))
            return;
        seen << c.caption;
        (IsJob(c.caption) && c.sameAs.isEmpty() ? jobs : screens).push_back(c);
    };
    const QString company = theApp.m_strCompany;
    for (const bool trading : {false, true}) {
        const OutbarLayout layout = OutbarLayoutRules::BuiltInLayout(trading, company);
        for (const OutbarLayoutFolder& f : layout.folders)
            for (const OutbarLayoutItem& item : f.items)
                add({item.text, (trading ? T("导航(商贸版) ") : T("导航 ")) + f.name, 0, {}, {}});
    }
    for (const QString& caption : ScreenDispatcher::Captions())
        add({caption, T("调度表"), 0, {}, {}});
    for (QAction* top : frame.menuBar()->actions()) {
        const QList<QAction*> actions = top->menu() ? top->menu()->actions() : QList<QAction*>{top};
        for (QAction* a : actions) {
            if (a->isSeparator() || !a->data().toInt())
                continue;
            Command c{a->text(), T("菜单 ") + top->text(), a->data().toInt(), {}, {}};
            if (seen.contains(c.caption))
                continue; // the menu's 进货, 销售 … open the navigation caption's screen
            for (const auto& same : kMenuSameAs)
                if (T(same[0]) == c.caption)
                    c.sameAs = T(same[1]);
            for (const auto& out : kLeftOut)
                if (T(out[0]) == c.caption)
                    c.leftOut = T(out[1]);
            add(c);
        }
    }
    std::vector<Command> ordered = screens;
    for (const char* job : kJobs)
        for (const Command& c : jobs)
            if (c.caption == T(job))
                ordered.push_back(c);
    return ordered;
}

// ---- Driving a screen ---------------------------------------------------------------------------

struct Options {
    QStringList only;
    double timeoutMs = 300000;
    int hangSeconds = 900;
    bool list = false;
    bool early = false;         // the cases of kEarly
    double earlyAfterMs = 500; // how long after the first rows they are given
    bool freeze = false;        // the cases of kFreeze
    bool closing = false;       // the cases of kClosing
    double keyMs = 150;         // between two keys typed
    int cycles = 0;             // the memory-cycle case: each screen of --only opened and closed this often
};

struct StepResult {
    QString button;
    bool ran = false;
    bool timedOut = false;
    double ms = 0;      // from the press to the screen settled
    double longest = 0; // the longest step of the window meanwhile
    int rows = 0;       // of the list afterwards
    QString note;
    BenchApp::SqlTrace::Slowest slowest;
};

struct ScreenResult {
    bool opened = false;
    bool timedOut = false;
    double firstRowsMs = -1, shownMs = -1, wholeMs = 0;
    int rows = 0;
    std::vector<StepResult> steps; // the queries, then the save
    bool closeForced = false;
    BenchApp::SqlTrace::Slowest openSlowest;
};

std::atomic<double> g_heartbeatMs{0}; // the window's thread was last seen turning its loop then

class CScreenDriver {
public:
    CScreenDriver(CScreenWatch& watch, const Options& options)
        : m_watch(watch)
        , m_options(options)
    {
    }

    ScreenResult& Result() { return m_result; }
    void Reset(const ScreenActions* actions, const Step* early = nullptr)
    {
        m_result = {};
        m_actions = actions;
        m_early = early;
        m_screens = 0;
    }
    const Step* Early() const { return m_early; }
    bool Closing() const { return m_closing; }
    // The case of --closing the next screen runs (none: the usual run), and when its last press
    // was given (NowMs).
    void SetClosingCase(const ClosingCase* k) { m_closingCase = k; }
    double LastPressMs() const { return m_lastPressMs; }

    // The modal runner of the main window: the screen runs as ever, the bench drives it
    // from its event loop.
    int Run(QDialog& dlg)
    {
        if (m_screens++ > 0) {
            // a second screen of one command (opened from the first): shown and closed
            QTimer::singleShot(0, &dlg, [&dlg] { dlg.reject(); });
            return dlg.exec();
        }
        m_watch.SetScreen(&dlg);
        QTimer::singleShot(0, &dlg, [this, &dlg] { Drive(dlg); });
        return dlg.exec();
    }

private:
    void Drive(QDialog& screen)
    {
        QPointer<QDialog> dlg(&screen);
        auto alive = [&] { return dlg && dlg->isVisible(); };
        auto beat = [&](const std::function<bool()>& pred) {
            return [&, pred] {
                g_heartbeatMs = NowMs();
                return pred();
            };
        };
        m_result.opened = true;
        if (m_closingCase) {
            DriveClosingCase(dlg, alive, beat);
            return;
        }
        if (m_early) {
            // the first rows, then the command 0.5 s later, the opening read left to run
            const bool first = CScreenWatch::WaitFor(beat([&] {
                return !alive() || m_watch.FirstRowsMs() >= 0 || (m_watch.ShownMs() >= 0 && m_watch.Settled(1500));
            }), m_options.timeoutMs);
            m_result.timedOut = !first;
            m_result.firstRowsMs = m_watch.FirstRowsMs();
            m_result.shownMs = m_watch.ShownMs();
            const double at = NowMs();
            const double after = m_options.earlyAfterMs;
            CScreenWatch::WaitFor(beat([&] { return !alive() || NowMs() - at >= after; }), after + 1000);
            if (first)
                Act(dlg, CScreenWatch::Query, *m_early, alive, beat, true);
            m_result.rows = m_watch.ListRows();
        } else {
            DriveOpening(dlg, alive, beat);
        }
        m_watch.SetPhase(CScreenWatch::Close);
        m_closing = true;
        if (alive()) {
            QAbstractButton* back = FindButton(*dlg, T("返回"));
            if (back)
                back->click();
            else
                dlg->reject();
        }
        if (!CScreenWatch::WaitFor(beat([&] { return !alive(); }), 5000) && dlg) {
            m_result.closeForced = true;
            dlg->done(QDialog::Rejected);
        }
        m_closing = false;
    }

    // A case of --closing: the screen at its first rows or settled, the press before (not
    // waited for), then the save (timed to its return) and 返回 (timed to the screen gone, the
    // rest of which the caller times: the screen goes after its loop has ended).
    template <class Alive, class Beat>
    void DriveClosingCase(const QPointer<QDialog>& dlg, const Alive& alive, const Beat& beat)
    {
        const ClosingCase& k = *m_closingCase;
        const bool first = CScreenWatch::WaitFor(beat([&] {
            return !alive() || m_watch.FirstRowsMs() >= 0 || (m_watch.ShownMs() >= 0 && m_watch.Settled(1500));
        }), m_options.timeoutMs);
        const bool ready = first && (k.atFirstRows || CScreenWatch::WaitFor(beat([&] {
            return !alive() || m_watch.Settled();
        }), m_options.timeoutMs));
        m_result.timedOut = !ready;
        m_result.firstRowsMs = m_watch.FirstRowsMs();
        m_result.shownMs = m_watch.ShownMs();
        m_result.rows = m_watch.ListRows();
        if (!ready || !alive())
            return;
        m_watch.SetPhase(CScreenWatch::Query);
        if (k.yearsBack > 0) {
            const QDate today = BenchData::Today();
            Type(*dlg, 1142, QDate(today.year() - k.yearsBack, 1, 1).toString(QStringLiteral("yyyy-M-d")));
            Type(*dlg, 1143, today.toString(QStringLiteral("yyyy-M-d")));
        }
        if (k.before) {
            for (const Typed& t : k.before->typed)
                Type(*dlg, t.id, Expand(t.text));
            if (QAbstractButton* b = FindButton(*dlg, T(k.before->button)); b && b->isEnabled())
                b->click();
        }
        if (k.keys) {
            if (auto* line = qobject_cast<QLineEdit*>(FindDlgItem(dlg.data(), 1023))) {
                line->setFocus();
                for (const QChar ch : T(k.keys)) {
                    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
                    QApplication::sendEvent(line, &press);
                    QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(ch));
                    QApplication::sendEvent(line, &release);
                }
            }
        }
        m_watch.Poll();
        const double at = NowMs();
        CScreenWatch::WaitFor(beat([&] { return !alive() || NowMs() - at >= k.afterMs; }), k.afterMs + 1000);
        if (k.save && alive()) {
            // the save pressed while the screen still works: timed to its return
            StepResult out;
            out.button = T(k.save->button);
            if (k.ready && !CScreenWatch::WaitFor(beat([&] { return !alive() || k.ready(); }), 60000))
                out.note += QStringLiteral("pressed without what it waits for (the notes were written before); ");
            m_watch.SetPhase(CScreenWatch::Save);
            for (const Typed& t : k.save->typed)
                Type(*dlg, t.id, Expand(t.text));
            if (k.save->pickGrid && !PickRow(*dlg, k.save->pickGrid))
                out.note += QStringLiteral("no row in grid %1; ").arg(k.save->pickGrid);
            QAbstractButton* button = FindButton(*dlg, out.button);
            if (button && button->isEnabled()) {
                m_watch.MarkStep();
                const double start = NowMs();
                out.ran = true;
                button->click();
                out.ms = NowMs() - start;
                m_watch.Poll();
                // the steps just after it (what the save set off on the window's thread)
                CScreenWatch::WaitFor(beat([&] { return !alive() || NowMs() - start >= out.ms + 500; }), 2000);
                out.longest = m_watch.LongestSinceMark();
            } else {
                out.note += button ? QStringLiteral("the button is off; ") : QStringLiteral("no such button; ");
            }
            m_result.steps.push_back(out);
        }
        if (!alive())
            return;
        // 返回 while the screen still works
        m_watch.SetPhase(CScreenWatch::Close);
        m_closing = true;
        m_watch.MarkStep();
        m_lastPressMs = NowMs();
        if (QAbstractButton* back = FindButton(*dlg, T("返回")))
            back->click();
        else
            dlg->reject();
        m_closing = false;
    }

    // The opening waited for to its whole list, then the screen's queries and its save.
    template <class Alive, class Beat>
    void DriveOpening(const QPointer<QDialog>& dlg, const Alive& alive, const Beat& beat)
    {
        // the first rows, or the screen shown and settled when it opens without rows (a
        // screen may start its list from a timer after it shows)
        const bool first = CScreenWatch::WaitFor(beat([&] {
            return !alive() || m_watch.FirstRowsMs() >= 0 || (m_watch.ShownMs() >= 0 && m_watch.Settled(1500));
        }), m_options.timeoutMs);
        const bool whole = first && CScreenWatch::WaitFor(beat([&] { return !alive() || m_watch.Settled(); }),
                                                          m_options.timeoutMs);
        m_result.timedOut = !whole;
        m_result.firstRowsMs = m_watch.FirstRowsMs();
        m_result.shownMs = m_watch.ShownMs();
        m_result.wholeMs = m_watch.LastActivityMs() - m_watch.StartedMs();
        m_result.rows = m_watch.ListRows();
        m_result.openSlowest = BenchApp::SqlTrace::SlowestRead();
        if (m_options.list && alive())
            ListControls(*dlg);
        if (whole && m_actions) {
            for (const Step& step : m_actions->queries)
                Act(dlg, CScreenWatch::Query, step, alive, beat);
            if (m_actions->save)
                Act(dlg, CScreenWatch::Save, *m_actions->save, alive, beat);
        }
    }

    // early: pressed at once, whatever the screen still does
    template <class Alive, class Beat>
    void Act(const QPointer<QDialog>& dlg, CScreenWatch::Phase phase, const Step& step, const Alive& alive,
             const Beat& beat, bool early = false)
    {
        if (!alive())
            return;
        StepResult out;
        out.button = T(step.button);
        m_watch.SetPhase(phase);
        for (const Typed& t : step.typed)
            if (!Type(*dlg, t.id, Expand(t.text)))
                out.note += QStringLiteral("no field %1; ").arg(t.id);
        if (step.editGrid && !EditCell(*dlg, step.editGrid, T(step.editColumn), Expand(step.editText)))
            out.note += QStringLiteral("no cell %1 in grid %2; ").arg(T(step.editColumn)).arg(step.editGrid);
        if (step.pickGrid && !PickRow(*dlg, step.pickGrid))
            out.note += QStringLiteral("no row in grid %1; ").arg(step.pickGrid);
        if (step.keys) {
            TypeKeys(dlg, phase, step, alive, beat, out);
            return;
        }
        QAbstractButton* button = FindButton(*dlg, out.button);
        if (!button || !button->isEnabled()) {
            out.note += button ? QStringLiteral("the button is off; ") : QStringLiteral("no such button; ");
            m_result.steps.push_back(out);
            return;
        }
        // what the edits and picks set off has settled before the press is timed
        if (!early)
            CScreenWatch::WaitFor(beat([&] { return !alive() || m_watch.Settled(200); }), m_options.timeoutMs);
        BenchApp::SqlTrace::Reset();
        m_watch.MarkStep();
        const quint64 before = m_watch.Signature();
        const double start = NowMs();
        out.ran = true;
        button->click();
        if (step.then && alive()) {
            QAbstractButton* second = FindButton(*dlg, T(step.then));
            if (second && second->isEnabled())
                second->click();
            else
                out.note += second ? QStringLiteral("%1 was off; ").arg(T(step.then))
                                   : QStringLiteral("no button %1; ").arg(T(step.then));
            out.button += QStringLiteral(" → ") + T(step.then);
        }
        const double returned = NowMs();
        m_watch.Poll(); // the click's own step
        m_watch.Touch();
        const bool settled = CScreenWatch::WaitFor(beat([&] {
            if (!alive())
                return true;
            if (!m_watch.Settled())
                return false;
            // a query shows other rows; one that shows the same rows has settled all the same
            return phase != CScreenWatch::Query || m_watch.Signature() != before || NowMs() - start > 3000;
        }), m_options.timeoutMs);
        FinishStep(phase, settled, start, returned, before, out);
    }

    // What a step left once it has settled (or timed out): its time, its longest window step,
    // the rows shown and the slowest read; the step's result is kept.
    void FinishStep(CScreenWatch::Phase phase, bool settled, double start, double returned, quint64 before,
                    StepResult& out, const QString& note = {})
    {
        out.timedOut = !settled;
        out.ms = std::max(returned, m_watch.LastActivityMs()) - start;
        out.longest = m_watch.LongestSinceMark();
        out.rows = m_watch.ListRows();
        if (phase == CScreenWatch::Query && settled && m_watch.Signature() == before)
            out.note += QStringLiteral("the same rows; ");
        out.note += note;
        out.slowest = BenchApp::SqlTrace::SlowestRead();
        m_result.steps.push_back(out);
    }

    // The keys of a step typed one by one into its field, a key every keyMs as an operator
    // types (each a key event: the field says its text was edited), then until the screen
    // has settled: the longest window step meanwhile.
    template <class Alive, class Beat>
    void TypeKeys(const QPointer<QDialog>& dlg, CScreenWatch::Phase phase, const Step& step, const Alive& alive,
                  const Beat& beat, StepResult& out)
    {
        auto* line = qobject_cast<QLineEdit*>(FindDlgItem(dlg.data(), step.keysField));
        out.button = QStringLiteral("keys \"%1\"").arg(T(step.keys));
        if (!line) {
            out.note += QStringLiteral("no field %1; ").arg(step.keysField);
            m_result.steps.push_back(out);
            return;
        }
        CScreenWatch::WaitFor(beat([&] { return !alive() || m_watch.Settled(200); }), m_options.timeoutMs);
        line->setFocus();
        BenchApp::SqlTrace::Reset();
        m_watch.MarkStep();
        const quint64 before = m_watch.Signature();
        const double start = NowMs();
        out.ran = true;
        double returned = start;
        for (const QChar ch : T(step.keys)) {
            if (!alive())
                break;
            const double at = NowMs();
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(line, &press);
            QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(line, &release);
            returned = NowMs();
            m_watch.Poll();
            m_watch.Touch();
            CScreenWatch::WaitFor(beat([&] { return !alive() || NowMs() - at >= m_options.keyMs; }),
                                  m_options.keyMs + 1000);
        }
        const bool settled = CScreenWatch::WaitFor(beat([&] {
            return !alive() || (m_watch.Settled() && (m_watch.Signature() != before || NowMs() - start > 3000));
        }), m_options.timeoutMs);
        FinishStep(phase, settled, start, returned, before, out,
                   line->text() != T(step.keys) ? QStringLiteral("the field reads \"%1\"; ").arg(line->text())
                                                : QString());
    }

    static QAbstractButton* FindButton(QDialog& dlg, const QString& caption)
    {
        for (QAbstractButton* b : dlg.findChildren<QAbstractButton*>())
            if (b->isVisible() && b->text().remove(QLatin1Char('&')) == caption)
                return b;
        return nullptr;
    }

    static bool Type(QDialog& dlg, int id, const QString& text)
    {
        QWidget* w = FindDlgItem(&dlg, id);
        if (auto* box = qobject_cast<QCheckBox*>(w)) {
            if (box->isChecked() != (text == QLatin1String("1")))
                box->click();
            return true;
        }
        if (auto* line = qobject_cast<QLineEdit*>(w)) {
            line->setText(text);
            return true;
        }
        if (auto* combo = qobject_cast<QComboBox*>(w)) {
            const int index = combo->findText(text);
            if (index >= 0)
                combo->setCurrentIndex(index);
            else if (combo->isEditable())
                combo->setEditText(text);
            return true;
        }
        if (auto* edit = qobject_cast<QTextEdit*>(w)) {
            edit->setPlainText(text);
            return true;
        }
        return false;
    }

    static bool EditCell(QDialog& dlg, int id, const QString& column, const QString& text)
    {
        auto* grid = qobject_cast<CGridCtrl*>(FindDlgItem(&dlg, id));
        if (!grid)
            return false;
        const int row = grid->GetHeaderRows();
        int col = -1;
        for (int c = 0; c < grid->GetCols() && col < 0; ++c)
            if (grid->GetCellText(0, c) == column)
                col = c;
        if (col < 0 || row >= grid->GetRows() || !grid->EditCell(row, col))
            return false;
        QLineEdit* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        if (!editor || !grid->isAncestorOf(editor)) {
            editor = nullptr;
            for (QLineEdit* line : grid->findChildren<QLineEdit*>())
                if (line->isVisible())
                    editor = line;
        }
        if (!editor)
            return false;
        editor->setText(text);
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(editor, &press);
        return true;
    }

    // The first data row of a grid entered, as a click on its first column.
    static bool PickRow(QDialog& dlg, int id)
    {
        auto* grid = qobject_cast<CGridCtrl*>(FindDlgItem(&dlg, id));
        if (!grid || grid->GetRows() <= grid->GetHeaderRows())
            return false;
        grid->SetFocusCell(grid->GetHeaderRows(), std::min(grid->GetCols() - 1, std::max(1, grid->GetHeaderCols())));
        return true;
    }

    static void ListControls(QDialog& dlg)
    {
        std::printf("    screen %s \"%s\"\n", dlg.metaObject()->className(), qPrintable(dlg.windowTitle()));
        for (QWidget* w : dlg.findChildren<QWidget*>()) {
            if (!w->isVisible())
                continue;
            const int id = GetDlgCtrlID(w);
            if (auto* b = qobject_cast<QAbstractButton*>(w); b && !qobject_cast<QCheckBox*>(w))
                std::printf("      button %d \"%s\"%s\n", id, qPrintable(b->text()), b->isEnabled() ? "" : " (off)");
            else if (auto* e = qobject_cast<QLineEdit*>(w); e && id)
                std::printf("      field %d \"%s\"\n", id, qPrintable(e->text()));
            else if (auto* c = qobject_cast<QComboBox*>(w); c && id)
                std::printf("      choice %d \"%s\" of %d\n", id, qPrintable(c->currentText()), c->count());
            else if (auto* g = qobject_cast<CGridCtrl*>(w)) {
                QStringList titles;
                for (int c = 0; c < std::min(g->GetCols(), 16); ++c)
                    titles << g->GetCellText(0, c);
                std::printf("      grid %d: %d rows, %d columns, %dx%d: %s\n", id, g->GetRows(), g->GetCols(), g->width(),
                            g->height(), qPrintable(titles.join(QLatin1Char('|'))));
            } else if (auto* box = qobject_cast<QCheckBox*>(w))
                std::printf("      box %d \"%s\" %d\n", id, qPrintable(box->text()), box->isChecked());
        }
    }

    CScreenWatch& m_watch;
    const Options& m_options;
    ScreenResult m_result;
    const ScreenActions* m_actions = nullptr;
    const Step* m_early = nullptr;
    int m_screens = 0;
    bool m_closing = false;
    const ClosingCase* m_closingCase = nullptr;
    double m_lastPressMs = 0;
};

// ---- One engine's run (a child process) ----------------------------------------------------

QString Ms(double ms)
{
    return ms < 0 ? QStringLiteral("-") : QString::number(ms, 'f', 1) + QStringLiteral(" ms");
}

QString Count(int n)
{
    return QLocale(QLocale::English).toString(n);
}

struct EngineRun {
    EngineRun(BenchApp::Engine e, const Options& o)
        : engine(e)
        , options(o)
    {
    }
    BenchApp::Engine engine;
    const Options& options;
    QTemporaryDir dir;
    std::unique_ptr<CMainFrame> frame;
    std::unique_ptr<CScreenWatch> watch;
    std::unique_ptr<CScreenDriver> driver;
    QStringList messages;
    QStringList stages;          // the stages the job windows showed (a job given early)
    bool dayCopyAtPress = false; // the program's own day copy ran when the command was given

    QString Tag() const { return QStringLiteral("[%1]").arg(T(BenchApp::EngineName(engine))); }

    void Login()
    {
        TextFile::WriteText(theApp.m_strAppDir + T("当前仓库.txt"), T("001\r\n成品仓库1\r\n"));
        theApp.m_strCompany = T("Lumeo家具");
        // 我的查询 opens on the stored query: the whole catalogue
        TextFile::WriteText(theApp.m_strAppDir + T("我的查询.txt"), T("SELECT * FROM 产品\r\n"));
        theApp.m_bTradingEdition = 0;
        CLoginService login(theApp);
        login.PrepareOpening();
        login.OperatorNames();
        const CLoginService::Result r = login.Login(T("管理员"), login.DefaultPassword());
        if (r.status != CLoginService::Status::Ok)
            throw CDbException(T("登录失败：") + r.message);
        g_nRights = r.rights;
        theApp.m_strUser = r.operatorName;
        theApp.LoadCaptionTable();
        theApp.LoadWarehouseTables();
    }

    void MakeFrame()
    {
        if (frame && frame->isVisible())
            return;
        frame.reset();
        frame = std::make_unique<CMainFrame>(theApp);
        frame->resize(1280, 860);
        frame->show();
        frame->SetInitialColumns();
        frame->SetModalRunner([this](QDialog& dlg) { return driver->Run(dlg); });
        frame->SetDocumentOpener([](const QString&) { return true; });
        CScreenWatch::WaitFor([] { return false; }, 300);
    }

    void Open()
    {
        BenchApp::OpenWorkingSet(engine, TheSet(), dir.path());
        if (engine == BenchApp::Engine::File)
            BenchApp::SqlTrace::Install(theApp.m_pConnection->Handle());
        Login();
        if (engine == BenchApp::Engine::Server) {
            // the program in network mode on the working copy (its default set), as a
            // workstation of a server runs: the restore and the compaction open it again by name
            ServerSets::SetDatabasePrefix(BenchApp::WorkingSetDatabase());
            theApp.m_strSetPrefix.clear();
            theApp.m_bNetwork = 1;
            theApp.m_strServer = qEnvironmentVariable("PGHOST", QStringLiteral("localhost")) + QLatin1Char(':')
                                 + qEnvironmentVariable("PGPORT", QStringLiteral("5432"));
        }
        watch = std::make_unique<CScreenWatch>(engine == BenchApp::Engine::Server, BenchApp::WorkingSetDatabase());
        driver = std::make_unique<CScreenDriver>(*watch, options);
        SetMessageBoxHook([this](const QString& text, unsigned type) {
            messages << text.simplified();
            const unsigned buttons = type & 0xF;
            if (buttons == MB_YESNO || buttons == MB_YESNOCANCEL)
                return driver->Closing() ? IDNO : IDYES;
            return IDOK;
        });
        AdminFileChooser() = [this](bool save, const QString& initial) {
            // the backup goes to the working folder; the restore takes it back; the receipts
            // take the files the sends wrote under their dated names (a branch's upload is
            // named after its warehouse: the newest file ending in the name offered)
            const QString backup = dir.path() + T("/备份.mdb");
            if (save) {
                QFile::remove(backup);
                return backup;
            }
            if (QFile::exists(initial))
                return initial;
            const QFileInfo offered(initial);
            const QFileInfoList sent = QDir(offered.absolutePath())
                                           .entryInfoList({T("*") + offered.fileName()}, QDir::Files, QDir::Time);
            return sent.isEmpty() ? backup : sent.constFirst().absoluteFilePath();
        };
        MakeFrame();
    }

    void Close()
    {
        frame.reset();
        SetMessageBoxHook({});
        AdminFileChooser() = {};
        driver.reset();
        watch.reset();
        BenchApp::DropWorkingSet();
        if (theApp.m_pConnection)
            theApp.m_pConnection->Close();
    }

    void RunCommand(const Command& c, const Step* early = nullptr, const ScreenActions* actions = nullptr,
                    const QString& label = {})
    {
        m_label = label;
        if (!c.leftOut.isEmpty()) {
            std::printf("%s %12s: not run (%s)\n", qPrintable(Tag()), qPrintable(c.caption), qPrintable(c.leftOut));
            return;
        }
        if (!c.sameAs.isEmpty()) {
            std::printf("%s %12s: the screen of %s (measured there)\n", qPrintable(Tag()), qPrintable(c.caption),
                        qPrintable(c.sameAs));
            return;
        }
        MakeFrame();
        messages.clear();
        driver->Reset(actions ? actions : ActionsOf(c.caption), early);
        BenchApp::SqlTrace::Reset();
        const bool job = IsJob(c.caption);
        stages.clear();
        if (early && job)
            CJobDlg::SetTickHook([this](CJobDlg& dlg) {
                const QString stage = dlg.StageLabel()->text();
                if (!stage.isEmpty() && !stages.contains(stage))
                    stages << stage;
            });
        dayCopyAtPress = WeekdayBackup::OwnCopyRunning();
        watch->Start();
        g_heartbeatMs = NowMs();
        if (c.menuId)
            frame->OnCommand(c.menuId);
        else
            frame->OpenScreen(c.caption);
        double jobMs = 0;
        bool jobSettled = false;
        if (job || !driver->Result().opened) {
            // a command without a screen: what runs beside the window until it has settled
            const double returned = NowMs();
            watch->Poll();
            watch->Touch();
            jobSettled = CScreenWatch::WaitFor([&] {
                g_heartbeatMs = NowMs();
                return watch->Settled();
            }, options.timeoutMs);
            jobMs = std::max(returned, watch->LastActivityMs()) - watch->StartedMs();
        }
        watch->Stop();
        CJobDlg::SetTickHook({});
        if (early && job) {
            const QString dayCopy = theApp.FinishWeekdayBackup(false);
            ReportRightAfterTheStart(c, *early, jobMs, jobSettled, dayCopy);
            return;
        }
        Report(c, job, jobMs);
    }

    QString m_label; // the case a run of a screen stands for (empty: the command's caption)

    // A case of --closing (see kClosing): the screen driven by the case; the closing timed
    // from the press of 返回 to the screen gone (its destruction after its loop included).
    void RunClosingCase(const Command& c, const ClosingCase& k)
    {
        MakeFrame();
        messages.clear();
        driver->Reset(nullptr);
        driver->SetClosingCase(&k);
        watch->Start();
        g_heartbeatMs = NowMs();
        frame->OpenScreen(c.caption);
        watch->Poll(); // the screen's going, after its loop has ended, is a step of its own
        const double gone = NowMs();
        const double closeStep = watch->LongestSinceMark();
        watch->Stop();
        driver->SetClosingCase(nullptr);
        ReportClosing(k, gone - driver->LastPressMs(), closeStep);
    }

    void ReportClosing(const ClosingCase& k, double closeMs, double closeStep)
    {
        const ScreenResult& r = driver->Result();
        const QString what = T(k.what);
        bool ok = !r.timedOut && r.opened;
        QStringList detail;
        for (const StepResult& s : r.steps) {
            ok = ok && s.ran && s.longest < 100;
            detail << QStringLiteral("%1 returned in %2 (step %3)").arg(s.button, Ms(s.ms), Ms(s.longest))
                          + (s.note.isEmpty() ? QString() : QStringLiteral(": ") + s.note.trimmed());
        }
        ok = ok && closeStep < 100;
        std::printf("%s %s: 返回 gone in %s, longest window step %s (goal < 100 ms) %s\n", qPrintable(Tag()),
                    qPrintable(what), qPrintable(Ms(closeMs)), qPrintable(Ms(closeStep)), ok ? "ok" : "OVER");
        detail.prepend(QStringLiteral("first rows %1, %2 rows").arg(Ms(r.firstRowsMs), Count(r.rows)));
        std::printf("%*s%s\n", 16, "", qPrintable(detail.join(QStringLiteral("; "))));
        if (!messages.isEmpty())
            std::printf("%*smessages: %s\n", 16, "", qPrintable(messages.mid(0, 4).join(T(" | ")).left(300)));
        std::printf("@row\t%s\t%s\t%.1f\t%s\n", qPrintable(what), qPrintable(Ms(closeMs)),
                    std::max(closeStep, r.steps.empty() ? 0.0 : r.steps.back().longest), ok ? "ok" : "OVER");
        std::fflush(stdout);
    }

    void Report(const Command& command, bool job, double jobMs)
    {
        Command c = command;
        if (!m_label.isEmpty())
            c.caption = m_label;
        const ScreenResult& r = driver->Result();
        const double step = watch->LongestStep();
        const bool stepOk = step < 100;
        if (const Step* early = driver->Early(); early && r.opened) {
            // the command given 0.5 s after the first rows: its longest window step
            const QString what = c.caption + QLatin1Char(' ') + T(early->button);
            const StepResult* s = r.steps.empty() ? nullptr : &r.steps.front();
            const bool ran = s && s->ran && !s->timedOut && !r.timedOut;
            const double longest = s ? s->longest : -1;
            const bool ok = ran && longest < 100;
            std::printf("%s %20s %s after the first rows (%s): longest window step %s (goal < 100 ms), settled "
                        "in %s, %s rows %s\n",
                        qPrintable(Tag()), qPrintable(what), qPrintable(Ms(options.earlyAfterMs)),
                        qPrintable(Ms(r.firstRowsMs)), qPrintable(Ms(longest)),
                        qPrintable(s && s->ran ? (s->timedOut ? QStringLiteral("NOT SETTLED") : Ms(s->ms)) : QStringLiteral("-")),
                        qPrintable(Count(r.rows)), ok ? "ok" : "OVER");
            if (s && !s->note.isEmpty())
                std::printf("%*s%s\n", 16, "", qPrintable(s->note.trimmed()));
            std::printf("@row\t%s\t%s\t%.1f\t%s\n", qPrintable(what), s && s->ran ? qPrintable(Ms(s->ms)) : "-",
                        longest, ok ? "ok" : "OVER");
        } else if (job || !r.opened) {
            std::printf("%s %12s: %s in %s, longest step %s (goal < 100 ms) %s\n", qPrintable(Tag()), qPrintable(c.caption),
                        job ? "ran" : "no screen, done", qPrintable(Ms(jobMs)), qPrintable(Ms(step)), stepOk ? "ok" : "OVER");
            // the parent's closing table: the command, what it took, its longest step, the verdict
            std::printf("@row\t%s\t%s %.1f\t%.1f\t%s\n", qPrintable(c.caption), job ? "ran" : "done", jobMs, step,
                        stepOk ? "ok" : "OVER");
        } else {
            const bool rows = r.firstRowsMs >= 0;
            const double first = rows ? r.firstRowsMs : r.shownMs;
            const bool firstOk = first >= 0 && first < 300 && !r.timedOut;
            std::printf("%s %12s: %s %s, longest step %s (goal < 300 ms / < 100 ms) %s\n", qPrintable(Tag()),
                        qPrintable(c.caption), rows ? "first rows" : "shown (no rows)", qPrintable(Ms(first)),
                        qPrintable(Ms(step)), firstOk && stepOk ? "ok" : "OVER");
            std::printf("@row\t%s\t%s%.1f\t%.1f\t%s\n", qPrintable(c.caption), rows ? "" : "shown ", first, step,
                        firstOk && stepOk ? "ok" : "OVER");
            QStringList detail;
            detail << (r.timedOut ? QStringLiteral("NOT SETTLED in %1 s").arg(options.timeoutMs / 1000)
                                  : QStringLiteral("whole list %1 rows at %2").arg(Count(r.rows), Ms(r.wholeMs)))
                          + QStringLiteral(" (step %1%2)").arg(Ms(watch->LongestStep(CScreenWatch::Open)), Raw(r.openSlowest));
            for (const StepResult& s : r.steps) {
                QString text = s.button;
                if (s.ran)
                    text += QLatin1Char(' ') + (s.timedOut ? QStringLiteral("NOT SETTLED") : Ms(s.ms))
                            + QStringLiteral(" (step %1, %2 rows%3)").arg(Ms(s.longest), Count(s.rows), Raw(s.slowest));
                if (!s.note.isEmpty())
                    text += QStringLiteral(": ") + s.note.trimmed().chopped(1);
                detail << text;
            }
            if (watch->LongestStep(CScreenWatch::Close) > 0)
                detail << QStringLiteral("返回 step %1").arg(Ms(watch->LongestStep(CScreenWatch::Close)));
            detail << QStringLiteral("memory after 返回 %1 MB").arg(ResidentMb(), 0, 'f', 0);
            if (r.closeForced)
                detail << QStringLiteral("did not close: closed by the bench");
            std::printf("%*s%s\n", 16, "", qPrintable(detail.join(QStringLiteral("; "))));
        }
        if (!watch->ClosedWindows().isEmpty())
            std::printf("%*swindows closed by the bench: %s\n", 16, "", qPrintable(watch->ClosedWindows().join(T(", "))));
        if (!messages.isEmpty())
            std::printf("%*smessages: %s\n", 16, "", qPrintable(messages.mid(0, 4).join(T(" | ")).left(300)));
        std::fflush(stdout);
    }

    // A job given right after the start (the restore while the day's copy runs): its longest
    // window step, and that it waited for the program's own copy instead of refusing as if
    // another workstation used the set.
    void ReportRightAfterTheStart(const Command& c, const Step& early, double jobMs, bool settled,
                                  const QString& dayCopyError)
    {
        const double step = watch->LongestStep();
        const QString what = c.caption + QLatin1Char(' ') + T(early.button);
        const bool waited = stages.contains(T("正在等待今天的数据备份完成"));
        const bool refused = messages.join(QLatin1Char(' ')).contains(T("其他工作站"));
        const bool restored = !messages.filter(T("数据已经恢复为")).isEmpty();
        QString outcome;
        if (!dayCopyAtPress)
            outcome = QStringLiteral("FAILED: the day's copy had ended before the command");
        else if (refused)
            outcome = QStringLiteral("FAILED: refused as if another workstation used the set");
        else if (!restored)
            outcome = QStringLiteral("FAILED: not restored");
        else if (!waited)
            outcome = QStringLiteral("FAILED: no wait for the day's copy shown");
        else
            outcome = QStringLiteral("waited for the day's copy, restored");
        const bool ok = outcome.startsWith(QStringLiteral("waited")) && settled && step < 100;
        std::printf("%s %20s (the day's copy running): longest window step %s (goal < 100 ms), settled in %s, %s %s\n",
                    qPrintable(Tag()), qPrintable(what), qPrintable(Ms(step)),
                    qPrintable(settled ? Ms(jobMs) : QStringLiteral("NOT SETTLED")), qPrintable(outcome),
                    ok ? "ok" : "OVER");
        std::printf("%*sstages: %s%s\n", 16, "", qPrintable(stages.mid(0, 3).join(T(" | "))),
                    stages.size() > 3 ? qPrintable(QStringLiteral(" … (%1 in all)").arg(stages.size())) : "");
        if (!dayCopyError.isEmpty())
            std::printf("%*sthe day's copy FAILED: %s\n", 16, "", qPrintable(dayCopyError.simplified()));
        if (!messages.isEmpty())
            std::printf("%*smessages: %s\n", 16, "", qPrintable(messages.mid(0, 4).join(T(" | ")).left(300)));
        std::printf("@row\t%s\t%s\t%.1f\t%s\n", qPrintable(what), qPrintable(Ms(jobMs)), step, ok ? "ok" : "OVER");
        std::fflush(stdout);
    }

    // The slowest read of a step run again through the file engine's own calls, on the
    // program's connection: "; raw 12.3 ms for 40 rows"; on the server the time of the
    // statement seen running longest: "; server 12.3 ms" (nothing without one).
    QString Raw(const BenchApp::SqlTrace::Slowest& s)
    {
        if (s.server)
            return QStringLiteral("; server %1").arg(Ms(s.ms));
        if (engine != BenchApp::Engine::File || s.sql.isEmpty())
            return {};
        int rows = 0;
        const double ms = BenchApp::SqlTrace::RunRaw(theApp.m_pConnection->Handle(), s.sql, &rows);
        if (ms < 0)
            return QStringLiteral("; its slowest read does not run raw");
        return QStringLiteral("; raw %1 for %2 rows").arg(Ms(ms), Count(rows));
    }
};

// The cases of --closing from the from-th on, each on the screen of its caption.
void RunClosingCases(EngineRun& run, const std::vector<Command>& commands, int from, const Options& options)
{
    for (int i = from; i < int(std::size(kClosing)); ++i) {
        const ClosingCase& k = kClosing[size_t(i)];
        const auto c = std::find_if(commands.begin(), commands.end(),
                                    [&](const Command& c) { return c.caption == T(k.caption); });
        if (c == commands.end() || (!options.only.isEmpty() && !options.only.contains(c->caption)))
            continue;
        std::printf("@screen %d %s\n", i, qPrintable(T(k.what)));
        std::fflush(stdout);
        try {
            if (k.prepare)
                k.prepare();
            run.RunClosingCase(*c, k);
            if (k.after)
                k.after();
        } catch (const CDbException& ex) {
            std::printf("%s %12s: FAILED: %s\n", qPrintable(run.Tag()), qPrintable(T(k.what)),
                        qPrintable(ex.Description()));
        }
        std::fflush(stdout);
        g_heartbeatMs = NowMs();
    }
}

// The memory-cycle case (--cycles): the screens opened and closed in turn, the memory after
// each turn, as it is and once the allocator gave back its free memory.
void RunMemoryCycles(EngineRun& run, const std::vector<Command>& commands, const Options& options)
{
    const QStringList captions = options.only.isEmpty() ? QStringList{T("销售"), T("出入库查询")} : options.only;
    std::printf("%s memory at the start %.0f MB (%.0f MB of it files mapped)\n", qPrintable(run.Tag()), ResidentMb(), MappedFilesMb());
    if (qEnvironmentVariableIsSet("SCREEN_BENCH_PAUSE"))
        CScreenWatch::WaitFor([] { g_heartbeatMs = NowMs(); return false; }, 8000);
    double first = -1, firstTrimmed = -1;
    for (int turn = 1; turn <= options.cycles; ++turn) {
        for (const QString& caption : captions) {
            const auto c = std::find_if(commands.begin(), commands.end(),
                                        [&](const Command& c) { return c.caption == caption; });
            if (c == commands.end())
                continue;
            std::printf("@screen %d %s\n", int(c - commands.begin()), qPrintable(caption));
            std::fflush(stdout);
            try {
                run.RunCommand(*c);
            } catch (const CDbException& e) {
                std::printf("%s %12s: FAILED: %s\n", qPrintable(run.Tag()), qPrintable(caption), qPrintable(e.Description()));
            }
            g_heartbeatMs = NowMs();
        }
        // what the readers given up at closing still hold is let go when they end
        CScreenWatch::WaitFor([] { return false; }, 2000);
        const double now = ResidentMb();
        ::malloc_trim(0);
        const double trimmed = ResidentMb();
        if (turn == 1) {
            first = now;
            firstTrimmed = trimmed;
        }
        std::printf("%s memory after turn %d of %s: %.0f MB, %.0f MB once the allocator gave back its free memory "
                    "(%+.0f / %+.0f MB since the first turn; %.0f MB of it files mapped)\n",
                    qPrintable(run.Tag()), turn, qPrintable(captions.join(QLatin1Char('+'))), now, trimmed, now - first,
                    trimmed - firstTrimmed, MappedFilesMb());
        std::fflush(stdout);
        if (qEnvironmentVariableIsSet("SCREEN_BENCH_PAUSE"))
            CScreenWatch::WaitFor([] { g_heartbeatMs = NowMs(); return false; }, 8000);
    }
}

int RunChild(BenchApp::Engine engine, int from, const Options& options)
{
    EngineRun run(engine, options);
    run.Open();
    const std::vector<Command> commands = Commands(*run.frame);
    // a screen that never gives the loop back is reported by the parent, which goes on
    std::atomic<bool> ended{false};
    std::thread watchdog([&] {
        while (!ended) {
            std::this_thread::sleep_for(std::chrono::seconds(1));
            if (!ended && NowMs() - g_heartbeatMs > options.hangSeconds * 1000.0) {
                std::printf("@hang\n");
                std::fflush(stdout);
                ::_exit(3);
            }
        }
    });
    if (options.early) {
        for (int i = from; i < int(std::size(kEarly)); ++i) {
            const EarlyCase& e = kEarly[size_t(i)];
            const auto c = std::find_if(commands.begin(), commands.end(),
                                        [&](const Command& c) { return c.caption == T(e.caption); });
            if (c == commands.end() || (!options.only.isEmpty() && !options.only.contains(c->caption)))
                continue;
            std::printf("@screen %d %s\n", i, qPrintable(c->caption));
            std::fflush(stdout);
            try {
                if (e.prepare)
                    e.prepare();
                run.RunCommand(*c, &e.step);
            } catch (const CDbException& ex) {
                std::printf("%s %12s: FAILED: %s\n", qPrintable(run.Tag()), qPrintable(c->caption),
                            qPrintable(ex.Description()));
            }
            g_heartbeatMs = NowMs();
        }
    }
    if (options.freeze) {
        for (int i = from; i < int(std::size(kFreeze)); ++i) {
            const FreezeCase& f = kFreeze[size_t(i)];
            const auto c = std::find_if(commands.begin(), commands.end(),
                                        [&](const Command& c) { return c.caption == T(f.caption); });
            if (c == commands.end() || (!options.only.isEmpty() && !options.only.contains(c->caption)))
                continue;
            std::printf("@screen %d %s\n", i, qPrintable(T(f.what)));
            std::fflush(stdout);
            try {
                if (f.prepare)
                    f.prepare();
                run.RunCommand(*c, nullptr, &f.actions, T(f.what));
                if (f.check)
                    std::printf("%*s%s\n", 16, "", qPrintable(f.check()));
                if (f.after)
                    f.after();
            } catch (const CDbException& ex) {
                std::printf("%s %12s: FAILED: %s\n", qPrintable(run.Tag()), qPrintable(T(f.what)),
                            qPrintable(ex.Description()));
            }
            std::fflush(stdout);
            g_heartbeatMs = NowMs();
        }
    }
    if (options.closing)
        RunClosingCases(run, commands, from, options);
    if (options.cycles > 0 && from == 0) // not again after a crash
        RunMemoryCycles(run, commands, options);
    for (int i = options.early || options.freeze || options.closing || options.cycles > 0 ? int(commands.size()) : from;
         i < int(commands.size()); ++i) {
        const Command& c = commands[size_t(i)];
        if (!options.only.isEmpty() && !options.only.contains(c.caption))
            continue;
        std::printf("@screen %d %s\n", i, qPrintable(c.caption));
        std::fflush(stdout);
        try {
            run.RunCommand(c);
        } catch (const CDbException& e) {
            std::printf("%s %12s: FAILED: %s\n", qPrintable(run.Tag()), qPrintable(c.caption), qPrintable(e.Description()));
        } catch (const std::exception& e) {
            std::printf("%s %12s: FAILED: %s\n", qPrintable(run.Tag()), qPrintable(c.caption), e.what());
        }
        g_heartbeatMs = NowMs();
    }
    ended = true;
    watchdog.join();
    run.Close();
    std::printf("@done\n");
    std::fflush(stdout);
    return 0;
}

// ---- The parent: one child per engine, again after a crash or hang ----------------------------

// The width of text in a terminal's cells (the Chinese characters take two).
int Width(const QString& text)
{
    int width = 0;
    for (const QChar ch : text)
        width += ch.unicode() >= 0x1100 ? 2 : 1;
    return width;
}

QString Pad(const QString& text, int width, bool right = false)
{
    const QString fill(std::max(0, width - Width(text)), QLatin1Char(' '));
    return right ? fill + text : text + fill;
}

// One command's figures on one engine (the child's "@row" lines).
struct TableRow {
    QString first; // the time to the first rows ("shown …": the screen, it had no rows; "ran …": a job's time)
    QString step;  // the longest step
    QString verdict;
};

// Per command, per engine: the time to the first rows and the longest step against the goals.
void PrintTable(const QStringList& commands, const QStringList& engines,
                const std::map<QString, std::map<QString, TableRow>>& rows, bool early)
{
    if (early)
        std::printf("\nPer command given soon after the first rows: the time until the screen settled (in the "
                    "column \"first rows\") and the longest step of the window (goal < 100 ms), in ms\n");
    else
        std::printf("\nPer command: the first rows (goal < 300 ms; \"shown\": the screen had no rows; \"ran\": a job, "
                    "its whole time) and the longest step of the window (goal < 100 ms), in ms\n");
    QString head = Pad(QStringLiteral("command"), 14);
    for (const QString& engine : engines)
        head += QStringLiteral(" | ") + Pad(engine + QStringLiteral(": first rows"), 22) + Pad(QStringLiteral("step"), 10, true)
                + QStringLiteral("     ");
    std::printf("%s\n", qPrintable(head));
    for (const QString& command : commands) {
        QString line = Pad(command, 14);
        for (const QString& engine : engines) {
            const auto byEngine = rows.find(command);
            const auto it = byEngine == rows.end() ? std::map<QString, TableRow>::const_iterator()
                                                   : byEngine->second.find(engine);
            if (byEngine == rows.end() || it == byEngine->second.end()) {
                line += QStringLiteral(" | ") + Pad(QStringLiteral("-"), 22) + Pad(QString(), 10) + QStringLiteral("     ");
                continue;
            }
            line += QStringLiteral(" | ") + Pad(it->second.first, 22) + Pad(it->second.step, 10, true)
                    + QLatin1Char(' ') + Pad(it->second.verdict, 4);
        }
        std::printf("%s\n", qPrintable(line));
    }
}

QString Uptime()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()).section(QLatin1Char(' '), 0, 2) : QString();
}

int RunParent(int argc, char** argv, const Options& options, const QStringList& engineNames)
{
    QStringList summary;
    QStringList commands, ran; // in the order of the run; the engines run
    std::map<QString, std::map<QString, TableRow>> table;
    std::printf("Screen bench on the %s set: %d products, %d movements, %d sales lines, %d journal rows, %d work "
                "records, %d orders, %d employees, %d monthly statistics rows, %d stock rows\n",
                g_scale > 1 ? qPrintable(QStringLiteral("1/%1-size").arg(g_scale)) : "full-size", TheSet().products, TheSet().movements,
                TheSet().salesBills * TheSet().linesPerSalesBill, TheSet().journalRows,
                TheSet().workRecords, TheSet().orders, TheSet().employees,
                TheSet().monthlySalesRows, TheSet().stockRows);
    std::printf("load at the start: %s\n", qPrintable(Uptime()));
    std::fflush(stdout);
    for (BenchApp::Engine engine : BenchApp::Engines()) {
        const QString name = T(BenchApp::EngineName(engine));
        if (!engineNames.isEmpty() && !engineNames.contains(name))
            continue;
        ran << name;
        // made once here (it takes a while), so that no child's timing holds the making
        if (engine == BenchApp::Engine::File)
            BenchData::CachedAccountSet(TheSet());
        else
            BenchData::CachedServerAccountSet(TheSet());
        std::printf("\n=== %s%s ===\n", qPrintable(name),
                    engine == BenchApp::Engine::Server ? (" (" + BenchApp::ServerDurability() + ")").c_str() : "");
        std::fflush(stdout);
        int from = 0;
        for (;;) {
            QProcess child;
            child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            QStringList args{QStringLiteral("--child"), QStringLiteral("--engine=") + name,
                             QStringLiteral("--from=%1").arg(from)};
            for (int i = 1; i < argc; ++i)
                if (!QString::fromLocal8Bit(argv[i]).startsWith(QStringLiteral("--engines")))
                    args << QString::fromLocal8Bit(argv[i]);
            child.start(QCoreApplication::applicationFilePath(), args);
            int current = -1;
            QString currentCaption;
            bool done = false, hung = false;
            QByteArray pending;
            auto take = [&] {
                pending += child.readAllStandardOutput();
                qsizetype nl;
                while ((nl = pending.indexOf('\n')) >= 0) {
                    const QString line = QString::fromUtf8(pending.left(nl));
                    pending.remove(0, nl + 1);
                    if (line.startsWith(QStringLiteral("@screen "))) {
                        current = line.section(QLatin1Char(' '), 1, 1).toInt();
                        currentCaption = line.section(QLatin1Char(' '), 2);
                        continue;
                    }
                    if (line == QStringLiteral("@done")) {
                        done = true;
                        continue;
                    }
                    if (line == QStringLiteral("@hang")) {
                        hung = true;
                        continue;
                    }
                    if (line.startsWith(QStringLiteral("@row\t"))) {
                        const QStringList f = line.split(QLatin1Char('\t'));
                        if (f.size() >= 5) {
                            if (!commands.contains(f[1]))
                                commands << f[1];
                            table[f[1]][name] = {f[2], f[3], f[4]};
                        }
                        continue;
                    }
                    if (line.contains(QStringLiteral(" OVER")) || line.contains(QStringLiteral("FAILED"))
                        || line.contains(QStringLiteral("NOT SETTLED")))
                        summary << line.trimmed();
                    std::printf("%s\n", qPrintable(line));
                    std::fflush(stdout);
                }
            };
            if (!child.waitForStarted(60000)) {
                const QString line = QStringLiteral("[%1] FAILED: the engine's run did not start (%2)").arg(name, child.errorString());
                std::printf("%s\n", qPrintable(line));
                summary << line;
                break;
            }
            while (child.state() != QProcess::NotRunning && !child.waitForFinished(200))
                take();
            take();
            if (done)
                break;
            if (current < 0) {
                const QString line = QStringLiteral("[%1] FAILED: the engine's run ended before its first screen (exit %2)")
                                         .arg(name)
                                         .arg(child.exitCode());
                std::printf("%s\n", qPrintable(line));
                summary << line;
                break;
            }
            const QString what = hung ? QStringLiteral("HUNG (no turn of the event loop for %1 s)").arg(options.hangSeconds)
                                      : QStringLiteral("CRASHED (exit %1)").arg(child.exitCode());
            const QString line = QStringLiteral("[%1] %2: %3; to repeat: screen_bench --engines=%1 --only=%2")
                                     .arg(name, currentCaption, what);
            if (!commands.contains(currentCaption))
                commands << currentCaption;
            table[currentCaption][name] = {hung ? QStringLiteral("HUNG") : QStringLiteral("CRASHED"), QString(), QString()};
            std::printf("%s\n", qPrintable(line));
            summary << line;
            from = current + 1;
        }
    }
    PrintTable(commands, ran, table, options.early);
    std::printf("\nload at the end: %s\n", qPrintable(Uptime()));
    std::printf("\nScreens over the goals (first rows < 300 ms, longest step < 100 ms), crashed or hung: %lld\n",
                qlonglong(summary.size()));
    for (const QString& line : summary)
        std::printf("  %s\n", qPrintable(line));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (qgetenv("QT_QPA_PLATFORM").isEmpty())
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Options options;
    QStringList engines;
    bool child = false;
    int from = 0;
    QString engine;
    for (const QString& arg : QCoreApplication::arguments().mid(1)) {
        const QString value = arg.section(QLatin1Char('='), 1);
        if (arg.startsWith(QStringLiteral("--only=")))
            options.only = value.split(QLatin1Char(','), Qt::SkipEmptyParts);
        else if (arg.startsWith(QStringLiteral("--engines=")))
            engines = value.split(QLatin1Char(','), Qt::SkipEmptyParts);
        else if (arg.startsWith(QStringLiteral("--timeout=")))
            options.timeoutMs = value.toDouble() * 1000;
        else if (arg.startsWith(QStringLiteral("--hang=")))
            options.hangSeconds = value.toInt();
        else if (arg == QStringLiteral("--list"))
            options.list = true;
        else if (arg == QStringLiteral("--early"))
            options.early = true;
        else if (arg == QStringLiteral("--freeze"))
            options.freeze = true;
        else if (arg == QStringLiteral("--closing"))
            options.closing = true;
        else if (arg.startsWith(QStringLiteral("--cycles=")))
            options.cycles = value.toInt();
        else if (arg.startsWith(QStringLiteral("--key-ms=")))
            options.keyMs = value.toDouble();
        else if (arg.startsWith(QStringLiteral("--early-after=")))
            options.earlyAfterMs = value.toDouble();
        else if (arg.startsWith(QStringLiteral("--scale=")))
            g_scale = std::max(1, value.toInt());
        else if (arg == QStringLiteral("--child"))
            child = true;
        else if (arg.startsWith(QStringLiteral("--from=")))
            from = value.toInt();
        else if (arg.startsWith(QStringLiteral("--engine=")))
            engine = value;
    }
    if (child) {
        const int rc = RunChild(engine == QStringLiteral("server") ? BenchApp::Engine::Server : BenchApp::Engine::File,
                                from, options);
        return rc;
    }
    return RunParent(argc, argv, options, engines);
}
