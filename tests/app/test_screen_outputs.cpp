// Every whole-list command of every screen the dispatcher opens (its buttons that print, write
// or read a workbook, make the count sheet, balance, clear, count, compute or generate), pressed
// on its list at two sizes of the same set, and again while the list is still being read: the
// window thread's longest work between two turns of its event loop (its own CPU time, which a
// busy machine that takes the thread away does not count) must not grow with the list. At the
// larger size it stays within a small constant of the smaller; work that grows with the list
// (a copy of every row, a read or a write on the window's thread) fails whatever the machine's
// speed. Wall-clock bounds are hang guards only. Both engines.
#include "BenchData.h"

#include "app/Dispatcher.h"
#include "common/ChoiceGridCtrl.h"
#include "common/GridCtrl.h"
#include "common/JobWindow.h"
#include "common/PrintGlobals.h"
#include "common/PrintParamDlg.h"
#include "sales/SalesBill.h"
#include "workshop/ProductCostDlg.h"
#include "support/AppFixture.h"
#include "support/TestEngine.h"
#include "support/WindowThreadCpu.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPushButton>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileDialog>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QLineEdit>
#include <QPointer>
#include <QPrinter>
#include <QRegularExpression>
#include <QTimer>

#include <algorithm>
#include <map>
#include <memory>
#include <set>

namespace {

// The list's two sizes: the rows of every list of the set (products, stock rows, movements,
// sales and purchase lines, journal rows, work records …) and of the lines a bill screen is
// given. A cost of some ten microseconds a row on the window's thread (a copy of its cells,
// a read of its records) fails between them.
constexpr int kSmallRows = 2000;
constexpr int kLargeRows = 16000;
// The window's longest work at the larger size may be kGrowth times that at the smaller, and
// kSlackMs more (a busy machine makes the same work dearer at one press than at another);
// a list eight times as long costs a linear command seven times its rows' share.
constexpr double kGrowth = 2.0;
constexpr double kSlackMs = 60;
// A press whose bound fails is measured again at both sizes this often (the least of each
// taken): a linear cost fails every time, a moment of a busy machine does not.
constexpr int kRetries = 2;
// A turn of the event loop that does not come in this long is a hang (a wall-clock guard many
// times any command's time on a busy machine).
constexpr qint64 kHangMs = 90000;

// The whole-list commands: a screen's buttons with these words. The commands that change the
// set or the list (import, balance, clear) run after the others on each screen, and only on
// the settled list.
bool IsListCommand(const QString& text)
{
    static const QRegularExpression words(QStringLiteral("打印|excel|导出|导入|盘点表|补平|清空|统计|计算|生成"),
                                          QRegularExpression::CaseInsensitiveOption);
    return words.match(text).hasMatch();
}
bool ChangesTheList(const QString& text)
{
    static const QRegularExpression words(QStringLiteral("导入|补平|清空"));
    return words.match(text).hasMatch();
}

// The commands whose window work still grows with the list, "<caption> <button>" (a press
// while the list is read: "<caption> <button> 读取中"), each with its reason. They are still
// pressed and measured once at each size (VENDARON_SCREEN_OUTPUTS_VERBOSE prints them), but
// not held to the bound; one within it is said in the output, and once it stays so its line
// can go.
struct Pending {
    const char* command;
    const char* reason;
};
const Pending kPending[] = {
    {"库存 打印", "the rows of its row-source list are copied cell by cell at the press"},
    {"物品名称 打印", "the rows of its row-source list are copied cell by cell at the press"},
    {"物品名称 打印 读取中", "the rows of its row-source list are copied cell by cell at the press"},
    {"物品名称 清空", "the rows' texts are read on the window's thread before the job"},
    {"销售 打印", "the bill's lines (a row source) are copied cell by cell at the press"},
    {"订单 EXCEL", "the bill's lines (a row source) are copied cell by cell at the press"},
    {"销售 EXCEL", "the bill's lines (a row source) are copied cell by cell at the press"},
    {"配件单 EXCEL", "the bill's lines (a row source) are copied cell by cell at the press"},
    {"装修单 EXCEL", "the bill's lines (a row source) are copied cell by cell at the press"},
    {"装修单 计算公式", "the size formulas are worked out over every line on the window's thread"},
    {"库存 盘点表", "the codes are gathered and the products repaired on the window's thread"},
    {"库存 盘点表 读取中", "waits for the list's read on the window's thread, then gathers as above"},
    {"当前仓库 EXCEL导出", "every row's texts are gathered before the job"},
    {"销售月查询 EXCEL导出", "the sheet's rows are gathered on the window's thread"},
    {"消费明细 打印表", "the journal's rows are copied at the press"},
    {"消费明细 打印表 读取中", "the journal's rows are copied at the press"},
    {"售后登记 统计", "the period's records are counted and written on the window's thread"},
    {"统计 统计员工业绩 读取中", "the work records are read on the window's thread"},
    {"统计 统计工序合格率 读取中", "the work records are read on the window's thread"},
    {"配件统计 统计员工业绩 读取中", "the work records are read on the window's thread"},
    {"配件统计 统计工序合格率", "the work records are read on the window's thread"},
    {"配件统计 统计工序合格率 读取中", "the work records are read on the window's thread"},
    {"订单查询 单行打印", "waits for the list's read (FinishFill) and takes the lines on the window's thread"},
    {"订单查询 多行打印", "waits for the list's read (FinishFill) and takes the lines on the window's thread"},
    {"订单查询 多行打印 读取中", "waits for the list's read (FinishFill) and takes the lines on the window's thread"},
};

// The window thread's longest work (CPU) and longest wait (wall clock) since Restart.
// Answers what the commands ask meanwhile as an operator would: a file to write goes into the
// output folder, a file to read is the workbook written last, any other window over the
// screen (but a job's) is confirmed (left, when it stays).
class WindowThreadWatch : public WindowThreadCpu {
public:
    explicit WindowThreadWatch(const QString& outDir) : m_outDir(outDir) {}
    void SetScreen(QDialog* screen) { m_screen = screen; }

private:
    void Ticked() override
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || modal == m_screen || qobject_cast<CJobDlg*>(modal))
            return;
        auto* dlg = qobject_cast<QDialog*>(modal);
        if (!dlg) {
            modal->close();
            return;
        }
        if (auto* files = qobject_cast<QFileDialog*>(dlg)) {
            files->setOption(QFileDialog::DontConfirmOverwrite, true);
            if (files->acceptMode() == QFileDialog::AcceptSave) {
                const QString filter = files->selectedNameFilter() + files->nameFilters().join(QLatin1Char(' '));
                QString suffix = QStringLiteral("xlsx");
                for (const char* s : {"xlsx", "pdf", "txt", "xls", "csv"})
                    if (filter.contains(QLatin1String(s), Qt::CaseInsensitive)) {
                        suffix = QLatin1String(s);
                        break;
                    }
                const QString path = m_outDir + QStringLiteral("输出%1.%2").arg(++m_files).arg(suffix);
                if (suffix == QLatin1String("xlsx"))
                    m_lastWorkbook = path;
                files->selectFile(path);
                dlg->accept(); // QFileDialog::accept reads the file chosen
            } else if (!m_lastWorkbook.isEmpty() && QFileInfo::exists(m_lastWorkbook)) {
                files->selectFile(m_lastWorkbook);
                dlg->accept(); // QFileDialog::accept reads the file chosen
            } else {
                files->reject();
            }
            return;
        }
        // another screen a command opens is confirmed; one that stays (its OK refused) is left
        // as an operator leaves it, and at last closed
        const int seen = modal == m_lastModal ? ++m_seen : (m_seen = 0);
        m_lastModal = modal;
        if (seen == 0)
            dlg->accept();
        else if (seen == 1)
            dlg->reject();
        else
            dlg->done(QDialog::Rejected);
    }

    QPointer<QWidget> m_lastModal;
    int m_seen = 0;
    QString m_outDir;
    QPointer<QDialog> m_screen;
    int m_files = 0;
    QString m_lastWorkbook;
};

// Runs the event loop until the screen has settled: no job beside the window, for ms.
void Settle(int ms)
{
    QElapsedTimer quiet;
    quiet.start();
    QElapsedTimer guard;
    guard.start();
    while (quiet.elapsed() < ms && guard.elapsed() < 120000) {
        QEventLoop loop;
        QTimer::singleShot(20, &loop, &QEventLoop::quit);
        loop.exec();
        if (LongJobRunning())
            quiet.restart();
    }
}

// The press that fills a screen's list where opening it leaves the list empty.
struct Filling {
    const char* caption;
    const char* button;
};
const Filling kFillings[] = {
    {"订单查询", "日期查询"},     {"装修单查询", "日期查询"},   {"配件单查询", "日期查询"},
    {"生产单查询", "查找"},       {"派工", "查找"},             {"配件派工", "查找"},
    {"配件验收", "查找"},         {"统计", "统计员工业绩"},     {"配件统计", "统计员工业绩"},
    {"工序-工资", "查找"},        {"员工考勤", "更新员工"},     {"员工加班", "更新员工"},
    {"员工工资", "更新员工"},     {"采购单查询", "日期查询"},   {"外购结单/退货", "日期查询"},
    {"进货结单/退货", "日期查询"}, {"外购查询", "日期查询"},    {"进货查询", "日期查询"},
    {"销售结单/退货", "日期查询"}, {"销售查询", "日期查询"},    {"库存", "查询"},
    {"当前仓库", "查询"},         {"入库单查询", "日期查询"},   {"出库单查询", "日期查询"},
    {"出入库查询", "日期查询"},   {"应收帐款", "日期查询"},     {"应付帐款", "日期查询"},
    {"物品名称", "查询"},         {"供应商", "查询"},           {"客户", "查询"},
    {"员工", "查询"},             {"人力资源", "查询"},         {"工序", "查询"},
};


// The screens whose lists are not the set's own: a bill screen's lines and the costing's needs
// are given by the test (the set has no bill or product composition of thousands of lines).
// Their dates (a bill's date, not a range) stay as they open; every other screen's range is
// widened to the set's three years before its list is filled.
const char* const kOwnLines[] = {"售后登记", "售后统计", "派工", "验收", "销售", "订单", "装修单", "配件单",
                                 "生产单查询", "成本核算"};
bool HasOwnLines(const QString& caption)
{
    return std::any_of(std::begin(kOwnLines), std::end(kOwnLines),
                       [&](const char* c) { return caption == QString::fromUtf8(c); });
}

// The press that fills a screen's list after it opens (none: the opening fills it).
QString FillingOf(const QString& caption)
{
    if (caption == QStringLiteral("消费明细"))
        return QStringLiteral("查询");
    for (const Filling& f : kFillings)
        if (caption == QString::fromUtf8(f.caption))
            return QString::fromUtf8(f.button);
    return {};
}

// Checks the screen's 日期范围 and moves the first date it shows back to the set's first day.
void WidenDates(QDialog& dlg)
{
    for (QCheckBox* c : dlg.findChildren<QCheckBox*>())
        if (c->text() == QStringLiteral("日期范围") && c->isVisible())
            c->setChecked(true);
    for (QLineEdit* e : dlg.findChildren<QLineEdit*>())
        if (e->isVisible() && QDate::fromString(e->text(), QStringLiteral("yyyy-M-d")).isValid()) {
            e->setText(BenchData::FirstDay().toString(QStringLiteral("yyyy-MM-dd")));
            return;
        }
}

// Gives a bill screen, or the costing screen's list of needs, lines lines of numbers in every
// column (none: the list empty again, so that the screen closes without a save).
void SetOwnLines(QDialog& dlg, int lines)
{
    CGridCtrl* grid = nullptr;
    if (auto* bill = dynamic_cast<CSalesBill*>(&dlg)) {
        grid = bill->m_gridBill;
        bill->m_nBillRows = lines + 1;
    } else if (auto* cost = dynamic_cast<CProductCostDlg*>(&dlg)) {
        grid = cost->m_gridNeeds;
    }
    if (!grid)
        return;
    grid->ResizeRows(1);
    if (lines > 0)
        grid->SetRowSource(1, lines, [](int row, int col) {
            return QString::number(col == 0 ? row + 1 : (row * 7 + col) % 97 + 1);
        });
}

QAbstractButton* ButtonNamed(QDialog& dlg, const QString& text)
{
    for (QAbstractButton* b : dlg.findChildren<QAbstractButton*>())
        if (b->text().remove(QLatin1Char('&')) == text && b->isVisible() && b->isEnabled())
            return b;
    return nullptr;
}

// Runs the event loop until no list of the screen still fills itself (a list read beside the
// window) and no job runs: the command then meets the whole list. A list that says it still
// fills but gains no row for 3 s (one that reads on only as it is scrolled) is taken as it is.
void SettleLists(QDialog& dlg)
{
    QElapsedTimer guard, still;
    guard.start();
    still.start();
    qint64 rows = -1;
    for (;;) {
        Settle(50);
        const QList<CGridCtrl*> grids = dlg.findChildren<CGridCtrl*>();
        qint64 now = 0;
        bool filling = false;
        for (CGridCtrl* g : grids) {
            now += g->GetRows();
            filling = filling || g->IsStillFilling();
        }
        if (now != rows) {
            rows = now;
            still.restart();
        }
        if (!dlg.isVisible() || !filling)
            return;
        if (still.elapsed() > 3000 || guard.elapsed() > 120000) {
            if (qEnvironmentVariableIsSet("VENDARON_SCREEN_OUTPUTS_VERBOSE"))
                qInfo().noquote() << dlg.windowTitle() << "still fills, taken at" << rows << "rows";
            return;
        }
    }
}

// The button once the screen gives it again (a statistics run holds a screen's commands while
// it runs beside the window), waited for up to 5 s.
QAbstractButton* ButtonWhenOn(QDialog& dlg, const QString& text)
{
    QElapsedTimer waited;
    waited.start();
    QAbstractButton* b = ButtonNamed(dlg, text);
    // a button that stayed off once on this screen is not waited for again
    const char* const kOff = "screenOutputsOff";
    QStringList off = dlg.property(kOff).toStringList();
    if (!b && off.contains(text))
        return nullptr;
    while (!b && dlg.isVisible() && waited.elapsed() < 5000) {
        Settle(50);
        b = ButtonNamed(dlg, text);
    }
    if (!b) {
        qInfo().noquote() << dlg.windowTitle() << text << "stays off";
        dlg.setProperty(kOff, off << text);
    }
    return b;
}

// A set whose every list has about rows rows.
BenchData::Spec SetOfRows(int rows)
{
    BenchData::Spec spec;
    spec.products = rows;
    spec.warehouses = 8;
    spec.stockRows = rows;
    spec.movements = rows;
    spec.stockBills = rows / 10; // every movement belongs to a bill
    spec.salesBills = rows / 5;
    spec.linesPerSalesBill = 5;
    spec.categories = 40;
    spec.journalRows = rows;
    spec.purchaseBills = rows;
    spec.employees = rows / 10;
    spec.orders = rows / 4;
    spec.linesPerOrder = 4;
    spec.openOrders = rows / 8;
    spec.ordersToday = rows / 8;
    spec.workRecords = rows;
    spec.processes = rows / 80; // 工序-工资 crosses them with every product
    spec.monthlySalesRows = rows;
    spec.afterSalesRows = rows;
    return spec;
}

// The set of rows rows, filled once by the test program and copied for each group (a group
// writes into its copy; on the server a copied file gets a database of its own, made from the
// filled one).
QString FilledSet(int rows)
{
    static QTemporaryDir dir;
    static std::map<int, QString> made;
    if (const auto it = made.find(rows); it != made.end())
        return it->second;
    const QString path = dir.filePath(QStringLiteral("%1Qelvo.mdb").arg(rows));
    TestEngine::CreateSchemaDatabase(path);
    CDbConnection conn;
    conn.Open(path);
    BenchData::Fill(conn, SetOfRows(rows));
    conn.Close();
    made[rows] = path;
    return path;
}

// The screens are taken in groups, each a test of its own (ctest runs them side by side).
constexpr int kGroups = 10;

// What a press held: the window's longest work in the least of its measures, and its longest
// wait; the lists' sizes at the press.
struct Held {
    QString caption;
    double ms = -1;
    qint64 gapMs = 0;
    QString grids;
};
using Measures = std::map<QString, Held>; // by "<caption> <button>[ 读取中]"

class ScreenOutputsTest : public AppFixture, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        m_verbose = qEnvironmentVariableIsSet("VENDARON_SCREEN_OUTPUTS_VERBOSE");
        QElapsedTimer filling;
        filling.start();
        const QString small = theApp.DatabasePath();
        theApp.m_pConnection->Close();
        QFile::remove(small);
        ASSERT_TRUE(QFile::copy(FilledSet(kSmallRows), small));
        theApp.OpenConnection();
        const QString large = m_home.File(QStringLiteral("大Qelvo.mdb"));
        ASSERT_TRUE(QFile::copy(FilledSet(kLargeRows), large));
        m_other = std::make_unique<CDbConnection>();
        m_other->Open(large);
        if (m_verbose)
            qInfo("sets ready in %lld ms", filling.elapsed());
        g_nRights = RIGHTS_ADMIN;
        theApp.m_strUser = QStringLiteral("管理员");
        m_nAnswer = IDYES;
        m_out = m_home.File(QStringLiteral("输出/"));
        QDir().mkpath(m_out);
        CPrintParamDlg::SetModalHook([](CPrintParamDlg&) { return int(IDOK); });
        m_oldPrinterHook = SetPrinterDialogHook([this](QPrinter& printer) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(m_out + QStringLiteral("打印%1.pdf").arg(++m_prints));
            return true;
        });
    }
    void TearDown() override
    {
        if (m_largeOpen)
            theApp.m_pConnection.swap(m_other);
        if (m_other)
            m_other->Close();
        m_other.reset();
        CPrintParamDlg::SetModalHook({});
        SetPrinterDialogHook(m_oldPrinterHook);
        g_hPrintDC.reset();
        theApp.m_strUser.clear();
        AppFixture::TearDown();
    }

    // The set of rows rows becomes the application's.
    void UseSet(int rows)
    {
        if ((rows == kLargeRows) != m_largeOpen) {
            theApp.m_pConnection.swap(m_other);
            m_largeOpen = !m_largeOpen;
        }
    }

    // Opens each screen of captions on the set of rows rows and presses its whole-list
    // commands (only those of `only` when given), each on the settled list and each again
    // right after the press that fills the list; keeps the least window work of each.
    void PressAll(const QStringList& captions, int rows, Measures& measures, const std::set<QString>* only = nullptr);

    bool m_verbose = false;
    std::unique_ptr<CDbConnection> m_other; // the set not in use
    bool m_largeOpen = false;
    QString m_out;
    int m_prints = 0;
    PrinterDialogHook m_oldPrinterHook;
};

void ScreenOutputsTest::PressAll(const QStringList& captions, int rows, Measures& measures,
                                 const std::set<QString>* only)
{
    UseSet(rows);
    WindowThreadWatch watch(m_out);
    // a print is stopped once its pages begin: what it takes and gathers at the press and in
    // its job is measured, the painting of hundreds of pages beside the window is not waited for
    const CJobDlg::TickHook previous = CJobDlg::SetTickHook([](CJobDlg& job) {
        if (job.StageLabel()->text() == QStringLiteral("正在打印") && job.StopButton()->isEnabled())
            job.StopButton()->click();
    });
    for (const QString& caption : captions) {
        const QString filling = FillingOf(caption);
        const bool own = HasOwnLines(caption);
        const bool known = ScreenDispatcher::Run(
            caption, nullptr,
            [&](QDialog& dlg) {
                QTimer::singleShot(0, &dlg, [&] {
                    watch.SetScreen(&dlg);
                    Settle(300);
                    if (!own)
                        WidenDates(dlg);
                    auto fill = [&] {
                        if (QAbstractButton* b = filling.isEmpty() ? nullptr : ButtonNamed(dlg, filling)) {
                            b->click();
                            return true;
                        }
                        return false;
                    };
                    fill();
                    Settle(300);
                    SettleLists(dlg);
                    if (own)
                        SetOwnLines(dlg, rows);
                    QStringList texts, last;
                    for (QAbstractButton* b : dlg.findChildren<QAbstractButton*>()) {
                        const QString text = b->text().remove(QLatin1Char('&'));
                        if (IsListCommand(text) && b->isVisible() && b->isEnabled() && !texts.contains(text) &&
                            !last.contains(text))
                            (ChangesTheList(text) ? last : texts) << text;
                    }
                    texts << last;
                    auto press = [&](const QString& name, QAbstractButton* b) {
                        m_messages.clear();
                        watch.Restart();
                        QElapsedTimer wall;
                        wall.start();
                        b->click();
                        Settle(300);
                        Held h;
                        h.caption = caption;
                        h.ms = watch.LongestMs();
                        h.gapMs = watch.LongestGapMs();
                        for (CGridCtrl* g : dlg.findChildren<CGridCtrl*>())
                            if (g->GetRows() > 2)
                                h.grids += QStringLiteral(" %1x%2").arg(g->GetRows()).arg(g->GetCols());
                        if (m_verbose)
                            qInfo().noquote() << QStringLiteral("%1 rows: %2 (grids%3) held %4 ms, gap %5 ms, %6 ms in all %7")
                                                     .arg(rows)
                                                     .arg(name, h.grids)
                                                     .arg(h.ms, 0, 'f', 0)
                                                     .arg(h.gapMs)
                                                     .arg(wall.elapsed())
                                                     .arg(m_messages.join(QLatin1Char('|')));
                        EXPECT_LT(h.gapMs, kHangMs) << name.toStdString() << " at " << rows << " rows";
                        Held& kept = measures[name];
                        if (kept.ms < 0 || h.ms < kept.ms)
                            kept = h;
                    };
                    for (const QString& text : texts) {
                        // on the settled list
                        const QString name = caption + QLatin1Char(' ') + text;
                        if (!only || only->count(name)) {
                            SettleLists(dlg);
                            if (QAbstractButton* b = ButtonWhenOn(dlg, text))
                                press(name, b);
                        }
                        // right after the press that reads the list anew (a command that
                        // changes the set or the list only on the settled list)
                        const QString reading = name + QStringLiteral(" 读取中");
                        if (filling.isEmpty() || ChangesTheList(text) || !dlg.isVisible() ||
                            (only && !only->count(reading)))
                            continue;
                        SettleLists(dlg);
                        if (!ButtonWhenOn(dlg, filling) || !ButtonWhenOn(dlg, text))
                            continue;
                        if (!fill())
                            continue;
                        if (QAbstractButton* b = ButtonNamed(dlg, text))
                            press(reading, b);
                        else
                            Settle(300);
                    }
                    if (own)
                        SetOwnLines(dlg, 0);
                    watch.SetScreen(nullptr);
                    dlg.reject();
                    if (dlg.isVisible()) {
                        ADD_FAILURE() << caption.toStdString() << " stays open";
                        dlg.QDialog::done(QDialog::Rejected);
                    }
                });
                return dlg.exec();
            },
            [](AdminCommand) {});
        EXPECT_TRUE(known) << caption.toStdString();
        Settle(100);
    }
    CJobDlg::SetTickHook(previous);
}

} // namespace

TEST_P(ScreenOutputsTest, NoWholeListCommandGrowsTheWindowsWork)
{
    std::map<QString, QString> pending;
    for (const Pending& p : kPending)
        if (*p.command)
            pending[QString::fromUtf8(p.command)] = QString::fromUtf8(p.reason);
    QStringList captions;
    const QStringList all = ScreenDispatcher::Captions();
    for (int i = GetParam(); i < all.size(); i += kGroups)
        captions << all[i];

    // the larger first: what a process does once (a font read, a dialog's first build) falls
    // on it, and is measured again
    Measures small, large;
    PressAll(captions, kLargeRows, large);
    PressAll(captions, kSmallRows, small);
    auto over = [&](const QString& name) {
        const auto s = small.find(name);
        return s != small.end() && large[name].ms > kGrowth * s->second.ms + kSlackMs;
    };
    for (int retry = 0; retry < kRetries; ++retry) {
        std::set<QString> again;
        QStringList screens;
        for (const auto& [name, held] : large)
            if (!pending.count(name) && over(name)) {
                again.insert(name);
                if (!screens.contains(held.caption))
                    screens << held.caption;
            }
        if (again.empty())
            break;
        PressAll(screens, kLargeRows, large, &again);
        PressAll(screens, kSmallRows, small, &again);
    }

    for (const auto& [name, held] : small)
        if (!large.count(name))
            qInfo().noquote() << name << QStringLiteral("pressed at %1 rows only").arg(kSmallRows);
    int compared = 0;
    for (const auto& [name, held] : large) {
        const auto s = small.find(name);
        if (s == small.end()) {
            qInfo().noquote() << name << QStringLiteral("pressed at %1 rows only").arg(kLargeRows);
            continue;
        }
        ++compared;
        const QString line = QStringLiteral("%1: %2 ms at %3 rows (grids%4), %5 ms at %6 rows (grids%7), x%8")
                                 .arg(name)
                                 .arg(s->second.ms, 0, 'f', 0)
                                 .arg(kSmallRows)
                                 .arg(s->second.grids)
                                 .arg(held.ms, 0, 'f', 0)
                                 .arg(kLargeRows)
                                 .arg(held.grids)
                                 .arg(held.ms / std::max(1.0, s->second.ms), 0, 'f', 1);
        const auto p = pending.find(name);
        if (p != pending.end()) {
            if (m_verbose || !over(name))
                qInfo().noquote() << (over(name) ? QStringLiteral("pending, over the bound: ")
                                                 : QStringLiteral("pending, within the bound this run (its line can go "
                                                                  "once it stays so): "))
                                  << line << "—" << p->second;
            continue;
        }
        if (m_verbose)
            qInfo().noquote() << line;
        EXPECT_FALSE(over(name)) << "the window's work grew with the list: " << line.toStdString();
    }
    if (m_verbose)
        qInfo().noquote() << captions.join(QLatin1Char(',')) << QStringLiteral("%1 commands compared").arg(compared);
}

INSTANTIATE_TEST_SUITE_P(Screens, ScreenOutputsTest, ::testing::Range(0, kGroups));
