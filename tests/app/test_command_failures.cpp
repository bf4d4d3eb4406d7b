// Every command of every screen the dispatcher opens, pressed while the screen's list is still
// read beside the window and that read fails (a dropped connection, a restarted server, a text
// the server refuses): the program goes on, the screen stays, and what the operator is told is
// Chinese. The reads fail through CReadBesideFault: each read of a list beside the window is
// held (pending, as a long read is) until the screen's commands have been pressed, and then
// fails. On both engines.
#include "BenchData.h"

#include "app/Dispatcher.h"
#include "common/JobWindow.h"
#include "common/PrintGlobals.h"
#include "common/PrintParamDlg.h"
#include "db/RecordsetReader.h"
#include "support/AppFixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileDialog>
#include <QPointer>
#include <QPrinter>
#include <QPushButton>
#include <QTimer>

#include <functional>

namespace {

const QString kFault = QStringLiteral("与服务器的连接已断开，列表没有读完。");

// Answers what a command asks meanwhile: a file to write goes into the output folder, a file to
// read is not chosen, a job's window runs (onJob is called while it shows: a job waiting for the
// list lets its read fail), any other window over the screen is closed.
class Answers : public QObject {
public:
    explicit Answers(const QString& outDir) : m_outDir(outDir)
    {
        connect(&m_timer, &QTimer::timeout, this, &Answers::Tick);
        m_timer.start(5);
    }
    void SetScreen(QDialog* screen) { m_screen = screen; }
    std::function<void()> onJob;

private:
    void Tick()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (qobject_cast<CJobDlg*>(modal) && onJob)
            onJob();
        if (!modal || modal == m_screen || qobject_cast<CJobDlg*>(modal))
            return;
        auto* files = qobject_cast<QFileDialog*>(modal);
        if (files && files->acceptMode() == QFileDialog::AcceptSave) {
            files->setOption(QFileDialog::DontConfirmOverwrite, true);
            const bool pdf = files->nameFilters().join(QLatin1Char(' ')).contains(QLatin1String("pdf"), Qt::CaseInsensitive);
            files->selectFile(m_outDir + QStringLiteral("输出%1.%2").arg(++m_files).arg(pdf ? "pdf" : "xlsx"));
            static_cast<QDialog*>(files)->accept(); // QFileDialog::accept reads the file chosen
            return;
        }
        if (auto* dlg = qobject_cast<QDialog*>(modal))
            dlg->reject();
        else
            modal->close();
    }

    QTimer m_timer;
    QString m_outDir;
    QPointer<QDialog> m_screen;
    int m_files = 0;
};

// Runs the event loop for ms, and on while a job runs beside the window (a hang guard of two
// minutes).
void Settle(int ms)
{
    QElapsedTimer quiet, guard;
    quiet.start();
    guard.start();
    while (quiet.elapsed() < ms && guard.elapsed() < 120000) {
        QEventLoop loop;
        QTimer::singleShot(10, &loop, &QEventLoop::quit);
        loop.exec();
        if (LongJobRunning())
            quiet.restart();
    }
}

// The presses that fill a screen's list where opening it leaves it empty (the first found).
const char* const kFillButtons[] = {"日期查询", "查询", "查找", "统计员工业绩", "更新员工"};
// The presses that end the screen.
const char* const kClosing[] = {"返回", "退出", "关闭", "取消", "确定"};

bool IsChinese(const QString& text)
{
    for (const QChar c : text)
        if (c.unicode() >= 0x4e00 && c.unicode() <= 0x9fff)
            return true;
    return false;
}

QStringList CommandTexts(QDialog& dlg)
{
    QStringList texts;
    for (QPushButton* b : dlg.findChildren<QPushButton*>()) {
        const QString text = b->text().remove(QLatin1Char('&'));
        if (text.isEmpty() || !b->isVisible() || !b->isEnabled() || texts.contains(text))
            continue;
        bool closing = false;
        for (const char* c : kClosing)
            closing = closing || text == QString::fromUtf8(c);
        if (!closing)
            texts << text;
    }
    return texts;
}

QPushButton* ButtonNamed(QDialog& dlg, const QString& text)
{
    for (QPushButton* b : dlg.findChildren<QPushButton*>())
        if (b->text().remove(QLatin1Char('&')) == text && b->isVisible() && b->isEnabled())
            return b;
    return nullptr;
}

constexpr int kGroups = 4;

class CommandFailuresTest : public AppFixture, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        // lists longer than the first screens the screens show at once, so that the rest is
        // read beside the window
        BenchData::Spec spec;
        spec.products = 1500;
        spec.warehouses = 8;
        spec.stockRows = 3000;
        spec.movements = 6000;
        spec.stockBills = 300;
        spec.salesBills = 600;
        spec.linesPerSalesBill = 5;
        spec.categories = 20;
        spec.journalRows = 2000;
        spec.purchaseBills = 600;
        spec.employees = 50;
        spec.orders = 300;
        spec.linesPerOrder = 3;
        spec.processes = 50;
        spec.workRecords = 3000;
        spec.monthlySalesRows = 500;
        spec.afterSalesRows = 300;
        BenchData::Fill(Db(), spec);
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

TEST_P(CommandFailuresTest, ACommandPressedWhileItsListsReadFailsLeavesTheScreenAndTellsInChinese)
{
    Answers answers(m_out);
    const bool verbose = qEnvironmentVariableIsSet("VENDARON_COMMAND_FAILURES_VERBOSE");
    int pressed = 0, faultsShown = 0;
    const QStringList captions = ScreenDispatcher::Captions();
    for (int i = GetParam(); i < captions.size(); i += kGroups) {
        const QString& caption = captions[i];
        QStringList ran;
        bool stayed = true;
        // every read of a list beside the window from the opening on is held, and fails
        // once the screen's commands have been pressed
        CReadBesideFault fault(kFault, 60000);
        answers.onJob = [&fault] { fault.LetGo(); };
        m_messages.clear();
        const bool known = ScreenDispatcher::Run(
            caption, nullptr,
            [&](QDialog& dlg) {
                answers.SetScreen(&dlg); // before it shows: the screen is never closed as another window
                QTimer::singleShot(0, &dlg, [&] {
                    Settle(150);
                    for (const char* f : kFillButtons)
                        if (QPushButton* b = ButtonNamed(dlg, QString::fromUtf8(f))) {
                            b->click();
                            Settle(150);
                            break;
                        }
                    for (const QString& text : CommandTexts(dlg)) {
                        QPushButton* b = ButtonNamed(dlg, text);
                        if (!b || !dlg.isVisible())
                            continue;
                        const qsizetype told = m_messages.size();
                        QElapsedTimer took;
                        took.start();
                        b->click();
                        Settle(50);
                        if (verbose)
                            qInfo().noquote() << caption << text << took.elapsed() << "ms";
                        ++pressed;
                        ran << text;
                        if (!dlg.isVisible()) {
                            // a command may end the screen (选择 …), a failure never does
                            for (qsizetype m = told; m < m_messages.size(); ++m)
                                stayed = stayed && !m_messages[m].contains(kFault);
                            break;
                        }
                    }
                    // the reads fail now: the screen's own steps meet the failure
                    fault.LetGo();
                    Settle(300);
                    answers.SetScreen(nullptr);
                    dlg.reject();
                    if (dlg.isVisible())
                        dlg.QDialog::done(QDialog::Rejected);
                });
                return dlg.exec();
            },
            [](AdminCommand) {});
        EXPECT_TRUE(known) << caption.toStdString();
        EXPECT_TRUE(stayed) << caption.toStdString() << ": " << ran.join(QLatin1Char(',')).toStdString();
        for (const QString& m : std::as_const(m_messages)) {
            EXPECT_TRUE(IsChinese(m)) << caption.toStdString() << ": " << m.toStdString();
            faultsShown += m.contains(kFault) ? 1 : 0;
        }
    }
    answers.onJob = nullptr;
    EXPECT_GT(pressed, 20);
    // some of the failing reads were met by a command or by a screen's own steps, and told
    EXPECT_GT(faultsShown, 0);
}

INSTANTIATE_TEST_SUITE_P(Screens, CommandFailuresTest, ::testing::Range(0, kGroups));
