// Every print, workbook and import command of every screen the dispatcher opens, run on lists
// long enough that work done on the window's thread shows: while a command runs (its dialogs,
// its job beside the window, the screen's redraw after it), the window's thread never works
// long without a turn of its event loop. A fine timer on the window's thread notes the
// thread's own CPU time between two of its ticks (a busy machine that takes the thread away
// does not count), on both engines. The screens whose lists a small set leaves short run on a
// larger set, their lists made as long as a shop's (a few thousand to some ten thousand rows).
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

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QPointer>
#include <QPrinter>
#include <QRegularExpression>
#include <QTimer>

#include <algorithm>
#include <ctime>

namespace {

// The commands a screen has: its buttons that print, write a workbook or read one.
bool IsOutputCommand(const QString& text)
{
    static const QRegularExpression words(QStringLiteral("打印|excel|导出|导入"), QRegularExpression::CaseInsensitiveOption);
    return words.match(text).hasMatch();
}

// The longest work of the window's thread between two turns of its event loop, in its own
// CPU milliseconds. Answers what the commands ask meanwhile as an operator would: a file to
// write goes into the output folder, a file to read is the workbook written last, any other
// window over the screen (but a job's) is confirmed.
class WindowThreadWatch : public QObject {
public:
    explicit WindowThreadWatch(const QString& outDir) : m_outDir(outDir)
    {
        connect(&m_timer, &QTimer::timeout, this, &WindowThreadWatch::Tick);
        m_timer.start(5);
    }
    void SetScreen(QDialog* screen) { m_screen = screen; }
    void Restart()
    {
        m_longestMs = 0;
        m_longestGapMs = 0;
        m_lastCpuMs = ThreadCpuMs();
        m_clock.start();
    }
    // The thread's own work.
    double LongestMs()
    {
        Tick();
        return m_longestMs;
    }
    // The wall-clock time, a thread that waits (for a program, a lock) included.
    qint64 LongestGapMs()
    {
        Tick();
        return m_longestGapMs;
    }
    QString LastWorkbook() const { return m_lastWorkbook; }
    QStringList Answered() const { return m_answered; }

    static double ThreadCpuMs()
    {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return double(t.tv_sec) * 1000.0 + double(t.tv_nsec) / 1e6;
    }

private:
    void Tick()
    {
        const double now = ThreadCpuMs();
        m_longestMs = std::max(m_longestMs, now - m_lastCpuMs);
        m_lastCpuMs = now;
        if (m_clock.isValid())
            m_longestGapMs = std::max(m_longestGapMs, m_clock.restart());
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || modal == m_screen || qobject_cast<CJobDlg*>(modal))
            return;
        auto* dlg = qobject_cast<QDialog*>(modal);
        if (!dlg) {
            modal->close();
            return;
        }
        m_answered << QString::fromLatin1(dlg->metaObject()->className()) + QLatin1Char(' ') + dlg->windowTitle();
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
        dlg->accept();
    }

    QTimer m_timer;
    QString m_outDir;
    QPointer<QDialog> m_screen;
    double m_longestMs = 0;
    double m_lastCpuMs = 0;
    QElapsedTimer m_clock;
    qint64 m_longestGapMs = 0;
    int m_files = 0;
    QString m_lastWorkbook;
    QStringList m_answered;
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

// The screens whose lists the small set leaves too short for work on the window's thread to
// show: they run in groups of their own on a larger set, their date range widened to the
// three years of the set before their list is filled (widen), then pressed (button). A bill
// screen's lines and the costing's needs are made long by the test (the set has no bill or
// product composition of thousands of lines).
struct LongScreen {
    const char* caption;
    bool widen;
    const char* button;
};
const LongScreen kLongScreens[] = {
    {"销售结单/退货", true, nullptr}, {"进货结单/退货", true, nullptr}, {"入库单查询", true, nullptr},
    {"出库单查询", true, nullptr},   {"消费明细", true, "查询"},       {"售后登记", false, nullptr},
    {"售后统计", false, nullptr},    {"派工", false, nullptr},         {"验收", false, nullptr},
    {"统计", true, nullptr},         {"配件统计", true, nullptr},      {"销售", false, nullptr},
    {"订单", false, nullptr},        {"装修单", false, nullptr},       {"配件单", false, nullptr},
    {"订单查询", true, nullptr},     {"生产单查询", false, nullptr},   {"成本核算", false, nullptr},
};
constexpr int kLongLines = 20000;

const LongScreen* LongScreenOf(const QString& caption)
{
    for (const LongScreen& l : kLongScreens)
        if (caption == QString::fromUtf8(l.caption))
            return &l;
    return nullptr;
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
void SetLongLines(QDialog& dlg, int lines)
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

// Commands let off the watch, "<caption> <button>" (none: every command runs beside the
// window).
const char* const kPending[] = {
    "",
};

QAbstractButton* ButtonNamed(QDialog& dlg, const QString& text)
{
    for (QAbstractButton* b : dlg.findChildren<QAbstractButton*>())
        if (b->text().remove(QLatin1Char('&')) == text && b->isVisible() && b->isEnabled())
            return b;
    return nullptr;
}

// The screens are taken in groups, each a test of its own (the groups may run side by side):
// the screens with long lists in the last kLongGroups, the others in the first kGroups.
constexpr int kGroups = 4;
constexpr int kLongGroups = 3;

class ScreenOutputsTest : public AppFixture, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        BenchData::Spec spec;
        spec.products = 3000;
        spec.warehouses = 8;
        spec.stockRows = 6000;
        spec.movements = 20000;
        spec.stockBills = 500;
        spec.salesBills = 1000;
        spec.linesPerSalesBill = 5;
        spec.categories = 40;
        spec.journalRows = 3000;
        spec.purchaseBills = 1000;
        spec.employees = 200;
        spec.orders = 400;
        spec.linesPerOrder = 3;
        spec.processes = 100;
        spec.monthlySalesRows = 3000;
        if (GetParam() >= kGroups) {
            spec.movements = 20000;
            spec.stockBills = 2000;
            spec.salesBills = 8000;
            spec.purchaseBills = 15000;
            spec.journalRows = 15000;
            spec.orders = 5000;
            spec.linesPerOrder = 4;
            spec.openOrders = 2500;
            spec.ordersToday = 5000;
            spec.workRecords = 12000;
            spec.monthlySalesRows = 0;
            spec.afterSalesRows = 20000;
        }
        QElapsedTimer filling;
        filling.start();
        BenchData::Fill(Db(), spec);
        if (qEnvironmentVariableIsSet("VENDARON_SCREEN_OUTPUTS_VERBOSE"))
            qInfo("set filled in %lld ms", filling.elapsed());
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
        CPrintParamDlg::SetModalHook({});
        SetPrinterDialogHook(m_oldPrinterHook);
        g_hPrintDC.reset();
        theApp.m_strUser.clear();
        AppFixture::TearDown();
    }

    QString m_out;
    int m_prints = 0;
    PrinterDialogHook m_oldPrinterHook;
};

} // namespace

TEST_P(ScreenOutputsTest, NoPrintOrWorkbookCommandHoldsTheWindow)
{
    constexpr double kHeldMs = 250;  // the window's own work between two turns of its loop
    constexpr qint64 kWaitedMs = 3000; // a wait without a turn of the loop (a hang guard: a busy
                                       // machine may take the thread away for a while)
    QStringList pending;
    for (const char* p : kPending)
        if (*p)
            pending << QString::fromUtf8(p);
    const bool verbose = qEnvironmentVariableIsSet("VENDARON_SCREEN_OUTPUTS_VERBOSE");
    WindowThreadWatch watch(m_out);
    int commands = 0;
    const bool longGroup = GetParam() >= kGroups;
    QStringList captions;
    for (const QString& caption : ScreenDispatcher::Captions())
        if (bool(LongScreenOf(caption)) == longGroup)
            captions << caption;
    const int groups = longGroup ? kLongGroups : kGroups;
    for (int i = GetParam() - (longGroup ? kGroups : 0); i < captions.size(); i += groups) {
        const QString& caption = captions[i];
        const LongScreen* longScreen = LongScreenOf(caption);
        QStringList ran;
        const bool known = ScreenDispatcher::Run(
            caption, nullptr,
            [&](QDialog& dlg) {
                QTimer::singleShot(0, &dlg, [&] {
                    watch.SetScreen(&dlg);
                    Settle(300);
                    if (longScreen && longScreen->widen)
                        WidenDates(dlg);
                    if (longScreen && longScreen->button)
                        if (QAbstractButton* b = ButtonNamed(dlg, QString::fromUtf8(longScreen->button))) {
                            b->click();
                            Settle(300);
                        }
                    for (const Filling& f : kFillings)
                        if (caption == QString::fromUtf8(f.caption))
                            if (QAbstractButton* b = ButtonNamed(dlg, QString::fromUtf8(f.button))) {
                                b->click();
                                Settle(300);
                            }
                    if (longScreen)
                        SetLongLines(dlg, kLongLines);
                    QStringList texts;
                    for (QAbstractButton* b : dlg.findChildren<QAbstractButton*>())
                        if (IsOutputCommand(b->text()) && b->isVisible() && b->isEnabled())
                            texts << b->text().remove(QLatin1Char('&'));
                    for (const QString& text : texts) {
                        QAbstractButton* b = ButtonNamed(dlg, text);
                        if (!b || !dlg.isVisible())
                            continue;
                        const QString name = caption + QLatin1Char(' ') + text;
                        m_messages.clear();
                        Settle(100);
                        watch.Restart();
                        QElapsedTimer wall;
                        wall.start();
                        b->click();
                        Settle(300);
                        const double held = watch.LongestMs();
                        const qint64 gap = watch.LongestGapMs();
                        ++commands;
                        ran << text;
                        if (verbose) {
                            // the sizes of the screen's lists, rows x columns
                            QStringList grids;
                            for (CGridCtrl* g : dlg.findChildren<CGridCtrl*>())
                                if (g->GetRows() > 2)
                                    grids << QStringLiteral("%1x%2").arg(g->GetRows()).arg(g->GetCols());
                            qInfo().noquote() << name << QStringLiteral("(grids %1)").arg(grids.join(QLatin1Char(' ')))
                                              << QStringLiteral("held %1 ms (gap %2 ms), %3 ms in all")
                                                     .arg(held, 0, 'f', 0)
                                                     .arg(gap)
                                                     .arg(wall.elapsed())
                                              << m_messages.join(QLatin1Char('|'));
                        }
                        if (pending.contains(name))
                            continue;
                        EXPECT_LT(held, kHeldMs) << name.toStdString();
                        EXPECT_LT(gap, kWaitedMs) << name.toStdString();
                    }
                    if (longScreen)
                        SetLongLines(dlg, 0);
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
        if (verbose)
            qInfo().noquote() << caption << ran.join(QLatin1Char(','));
    }
    EXPECT_GT(commands, 5);
}

INSTANTIATE_TEST_SUITE_P(Screens, ScreenOutputsTest, ::testing::Range(0, kGroups + kLongGroups));
