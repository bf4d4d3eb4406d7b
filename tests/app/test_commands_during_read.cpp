// A command pressed while its list is still read beside the window does not wait for the read:
// the read is held (CReadBesideFault) until after the press, and the command has then done its
// work on the rows shown at the press and said so; a print or an export that waited for the read
// would meet the held read instead. The window's thread stays free meanwhile. On both engines.
#include "BenchData.h"

#include "app/Dispatcher.h"
#include "common/JobWindow.h"
#include "common/ListReadWait.h"
#include "common/PrintGlobals.h"
#include "common/PrintParamDlg.h"
#include "db/RecordsetReader.h"
#include "support/AppFixture.h"
#include "support/WindowThreadCpu.h"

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
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>

namespace {

const QString kFault = QStringLiteral("与服务器的连接已断开，列表没有读完。");

// Answers a file to write with a file of the output folder (its last name kept); any other
// window over the screen but a job's is closed.
class Answers : public QObject {
public:
    explicit Answers(const QString& outDir) : m_outDir(outDir)
    {
        connect(&m_timer, &QTimer::timeout, this, &Answers::Tick);
        m_timer.start(5);
    }
    void SetScreen(QDialog* screen) { m_screen = screen; }
    QString LastFile() const { return m_last; }

private:
    void Tick()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || modal == m_screen || qobject_cast<CJobDlg*>(modal))
            return;
        auto* files = qobject_cast<QFileDialog*>(modal);
        if (files && files->acceptMode() == QFileDialog::AcceptSave) {
            files->setOption(QFileDialog::DontConfirmOverwrite, true);
            m_last = m_outDir + QStringLiteral("输出%1.xlsx").arg(++m_files);
            files->selectFile(m_last);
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
    QString m_last;
};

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

QPushButton* ButtonNamed(QDialog& dlg, const QString& text)
{
    for (QPushButton* b : dlg.findChildren<QPushButton*>())
        if (b->text().remove(QLatin1Char('&')) == text && b->isVisible() && b->isEnabled())
            return b;
    return nullptr;
}

// Checks the screen's 日期范围 and moves its first date back to the set's first day.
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

struct Case {
    const char* caption;
    const char* fill;    // the press that lists (none: the opening's list)
    const char* command; // pressed while the list is read
    bool workbook;       // writes a workbook (else prints)
    int wholeList;       // rows of the whole list: the rows of the press are fewer
};
void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.caption << ' ' << c.command;
}

const Case kCases[] = {
    {"物品名称", nullptr, "打印", false, 1500},
    {"物品名称", nullptr, "Excel导出", true, 1500},
    {"出入库查询", nullptr, "打印", false, 6000},
    {"出入库查询", nullptr, "EXCEL", true, 6000},
    {"销售查询", "日期查询", "打印", false, 3000},
    {"销售查询", "日期查询", "EXCEL", true, 3000},
};

class CommandsDuringReadTest : public AppFixture, public ::testing::WithParamInterface<Case> {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        BenchData::Spec spec;
        spec.products = 1500;
        spec.warehouses = 8;
        spec.stockRows = 3000;
        spec.movements = 6000;
        spec.stockBills = 300;
        spec.salesBills = 600;
        spec.linesPerSalesBill = 5;
        spec.categories = 20;
        BenchData::Fill(Db(), spec);
        g_nRights = RIGHTS_ADMIN;
        theApp.m_strUser = QStringLiteral("管理员");
        m_nAnswer = IDYES;
        m_out = m_home.File(QStringLiteral("输出/"));
        QDir().mkpath(m_out);
        CPrintParamDlg::SetModalHook([](CPrintParamDlg&) { return int(IDOK); });
        m_oldPrinterHook = SetPrinterDialogHook([this](QPrinter& printer) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(m_pdf);
            return true;
        });
        m_pdf = m_out + QStringLiteral("打印.pdf");
    }
    void TearDown() override
    {
        CPrintParamDlg::SetModalHook({});
        SetPrinterDialogHook(m_oldPrinterHook);
        g_hPrintDC.reset();
        theApp.m_strUser.clear();
        AppFixture::TearDown();
    }

    QString m_out, m_pdf;
    PrinterDialogHook m_oldPrinterHook;
};

} // namespace

TEST_P(CommandsDuringReadTest, TakesTheRowsShownAndSaysSoWithoutWaitingForTheRead)
{
    const Case c = GetParam();
    const QString command = QString::fromUtf8(c.command);
    Answers answers(m_out);
    // held far longer than the command may take: a command that waited for the read would
    // meet its failure, not the rows shown
    CReadBesideFault fault(kFault, 30000);
    bool pressed = false, stillHeld = false;
    QStringList told;
    double cpuMs = 0;
    ScreenDispatcher::Run(
        QString::fromUtf8(c.caption), nullptr,
        [&](QDialog& dlg) {
            answers.SetScreen(&dlg); // before it shows: the screen is never closed as another window
            QTimer::singleShot(0, &dlg, [&] {
                Settle(100);
                if (c.fill) {
                    WidenDates(dlg);
                    if (QPushButton* b = ButtonNamed(dlg, QString::fromUtf8(c.fill)))
                        b->click();
                    Settle(100);
                }
                if (QPushButton* b = ButtonNamed(dlg, command)) {
                    m_messages.clear();
                    WindowThreadCpu cpu;
                    b->click();
                    Settle(200);
                    cpuMs = cpu.LongestMs();
                    pressed = true;
                    told = m_messages;
                    stillHeld = fault.Met() > 0;
                }
                fault.LetGo();
                Settle(200);
                answers.SetScreen(nullptr);
                dlg.reject();
            });
            return dlg.exec();
        },
        [](AdminCommand) {});
    ASSERT_TRUE(pressed) << c.caption << " " << c.command << " " << m_messages.join(QLatin1Char('|')).toStdString();
    ASSERT_TRUE(stillHeld) << "the list was read beside the window";
    // the rows of the press, fewer than the whole list, and said so; the held read not met
    const QRegularExpression said(c.workbook ? QStringLiteral("^导出的是按下“.+”时表中已有的(\\d+)行；表中的行还在读取，之后读到的行没有导出。$")
                                             : QStringLiteral("^打印的是按下“打印”时表中已有的(\\d+)行；表中的行还在读取，之后读到的行没有打印。$"));
    int rows = -1;
    for (const QString& m : std::as_const(told)) {
        EXPECT_FALSE(m.contains(kFault)) << m.toStdString();
        if (const QRegularExpressionMatch match = said.match(m); match.hasMatch())
            rows = match.captured(1).toInt();
    }
    EXPECT_GT(rows, 0) << told.join(QLatin1Char('|')).toStdString();
    EXPECT_LT(rows, c.wholeList);
    const QString file = c.workbook ? answers.LastFile() : m_pdf;
    EXPECT_TRUE(QFileInfo(file).size() > 0) << file.toStdString();
    EXPECT_LT(cpuMs, 2000); // a hang guard: the command's own work is far shorter
}

INSTANTIATE_TEST_SUITE_P(Commands, CommandsDuringReadTest, ::testing::ValuesIn(kCases));
