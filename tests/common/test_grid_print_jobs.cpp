// What a print or an export of a grid takes at its press and what its job reads beside the
// window: a row source's rows taken through the source's own snapshot (no cell copied on the
// window's thread, however long the list), the rows' numbers and typed cells as the grid shows
// them, a job whose reader fails told with its reason, a printer file that cannot be made told,
// a sheet longer than a workbook's sheet refused before a row is written, and the mode of the
// files the operator saves.
#include "core/AtomicFile.h"
#include "core/MessageBox.h"
#include "core/VendaronApp.h"
#include "common/GridCtrl.h"
#include "common/GridPrint.h"
#include "common/GridPrintAdapter.h"
#include "common/GridRowsTaken.h"
#include "common/GridWorkbook.h"
#include "common/JobWindow.h"
#include "common/PrintGlobals.h"
#include "common/PrintParamDlg.h"
#include "db/DbTypes.h"
#include "support/PdfText.h"
#include "support/TempHome.h"
#include "support/WindowThreadCpu.h"

#include <QDir>
#include <QFile>
#include <QPrinter>
#include <QRegularExpression>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include <sys/stat.h>

namespace {

class GridPrintJobsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_oldAppDir = theApp.m_strAppDir;
        m_oldDataDir = theApp.m_strDataDir;
        QDir(m_home.Dir()).mkpath(QStringLiteral("data"));
        theApp.m_strAppDir = m_home.Dir();
        theApp.m_strDataDir = m_home.Dir() + QStringLiteral("data/");
        Reset();
        m_oldBoxHook = SetMessageBoxHook([this](const QString& text, unsigned) {
            m_messages << text;
            return IDOK;
        });
        CPrintParamDlg::SetModalHook([](CPrintParamDlg& dlg) {
            dlg.m_nPageRows = 50;
            return int(IDOK);
        });
        PrintInto(QStringLiteral("out.pdf"));
    }
    void TearDown() override
    {
        CPrintParamDlg::SetModalHook({});
        SetPrinterDialogHook({});
        SetMessageBoxHook(m_oldBoxHook);
        Reset();
        theApp.m_strAppDir = m_oldAppDir;
        theApp.m_strDataDir = m_oldDataDir;
    }
    static void Reset()
    {
        std::fill(std::begin(g_nPrintColumn), std::end(g_nPrintColumn), 0);
        g_nHeadFontSize = g_nBodyFontSize = 0;
        g_strPrintRemark.clear();
        g_dPrintAmount = 0;
        g_hPrintDC.reset();
    }
    void PrintInto(const QString& name)
    {
        const QString pdf = m_home.File(name);
        g_hPrintDC.reset();
        SetPrinterDialogHook([pdf](QPrinter& printer) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(pdf);
            return true;
        });
    }
    // A grid of a title row, a row-number column and columns 1 … cols-1 titled 名称1 ….
    static void Titles(CGridCtrl& grid, int cols)
    {
        grid.ResizeCols(cols);
        grid.SetHeaderRows(1);
        grid.SetHeaderCols(1);
        for (int c = 1; c < cols; ++c) {
            grid.SetCellText(0, c, QStringLiteral("名称%1").arg(c));
            g_nPrintColumn[c] = 1;
        }
        grid.SetWindowText(QStringLiteral("库存"));
    }

    CTempHome m_home;
    QStringList m_messages;

private:
    QString m_oldAppDir, m_oldDataDir;
    MessageBoxHook m_oldBoxHook;
};

// The texts of a list the screen keeps, shared: "书柜<row>-<col>".
struct Kept {
    std::shared_ptr<const std::vector<QString>> names;
    explicit Kept(int rows)
    {
        auto v = std::make_shared<std::vector<QString>>();
        v->reserve(size_t(rows));
        for (int i = 0; i < rows; ++i)
            v->push_back(QStringLiteral("书柜%1").arg(i));
        names = std::move(v);
    }
    RowTextFn Reader() const
    {
        return [names = names](int src, int col) {
            return col == 0 ? QString::number(src + 1) : names->at(size_t(src)) + QStringLiteral("-%1").arg(col);
        };
    }
};

// 打印 of a long list whose grid reads its rows from a source (the screen's recordset or rows
// loaded) takes them at the press through the source's own snapshot: the window's thread reads
// no cell of the source and holds no longer for 32,000 rows than for 2,000, before the print's
// parameters nor after its job (the rows taken are freed in the job); the job prints the rows.
TEST_F(GridPrintJobsTest, ARowSourceIsTakenAtThePressWithoutACellCopied)
{
    constexpr int kCols = 10;
    auto heldAt = [&](int rows, int* windowReads) {
        CGridCtrl grid;
        Titles(grid, kCols);
        const Kept kept(rows);
        const RowTextFn reader = kept.Reader();
        const Qt::HANDLE window = QThread::currentThreadId();
        auto reads = std::make_shared<std::atomic<int>>(0);
        grid.SetRowSource(1, rows, [reader, reads, window](int src, int col) {
            if (QThread::currentThreadId() == window)
                ++*reads;
            return reader(src, col);
        });
        grid.SetRowSourceTake([reader] { return reader; });
        CPrintParamDlg::SetModalHook([](CPrintParamDlg&) { return int(IDCANCEL); });
        WindowThreadCpu watch;
        EXPECT_FALSE(PrintGrid(&grid, {}, {}, {}));
        const double held = watch.LongestMs();
        *windowReads = reads->load();
        return held;
    };
    int reads = 0;
    heldAt(2000, &reads); // the dialog's first build
    const double shortList = heldAt(2000, &reads);
    EXPECT_EQ(reads, 0) << "the press read the source's cells on the window's thread";
    const double longList = heldAt(32000, &reads);
    EXPECT_EQ(reads, 0) << "the press read the source's cells on the window's thread";
    EXPECT_LT(longList - shortList, 20) << "taking the rows of the press held the window's thread: " << longList
                                        << " ms against " << shortList << " ms";

    // printed, the job reads the rows through the snapshot
    CPrintParamDlg::SetModalHook([](CPrintParamDlg& dlg) {
        dlg.m_nPageRows = 50;
        return int(IDOK);
    });
    CGridCtrl grid;
    Titles(grid, 3);
    const Kept kept(120);
    grid.SetRowSource(1, 120, kept.Reader());
    grid.SetRowSourceTake([reader = kept.Reader()] { return reader; });
    ASSERT_TRUE(PrintGrid(&grid, {}, {}, {}));
    const QString text = TestFiles::PdfText(m_home.File(QStringLiteral("out.pdf")), true);
    EXPECT_TRUE(text.contains(QStringLiteral("书柜0-1")));
    EXPECT_TRUE(text.contains(QStringLiteral("书柜119-2")));
    EXPECT_TRUE(m_messages.isEmpty()) << qPrintable(m_messages.join(QLatin1Char('|')));
}

// Rows read by a job (a reader of the source's rows, or the source's snapshot) are numbered as
// the grid numbers them, from 1, also where a row shows another source row (rows removed
// before it); a cell typed over a source row, even emptied, is taken as typed.
TEST_F(GridPrintJobsTest, RowsReadByAJobAreNumberedFromOneAndKeepTheirTypedCells)
{
    CGridCtrl grid;
    Titles(grid, 3);
    const Kept kept(6);
    grid.SetRowSource(1, 6, kept.Reader());
    grid.SetRowSourceTake([reader = kept.Reader()] { return reader; });
    grid.RemoveRow(1); // row 1 now shows source row 1
    grid.SetCellText(2, 1, QStringLiteral("改过的"));
    grid.SetCellText(3, 2, QString());
    const CGridRowsTaken withReader(grid, kept.Reader());
    const CGridRowsTaken throughSnapshot(grid);
    for (const CGridRowsTaken* rows : {&withReader, &throughSnapshot}) {
        ASSERT_EQ(rows->GetRows(), 6);
        for (int r = 1; r < 6; ++r)
            EXPECT_EQ(rows->GetCellText(r, 0), QString::number(r));
        EXPECT_EQ(rows->GetCellText(1, 1), QStringLiteral("书柜1-1"));
        EXPECT_EQ(rows->GetCellText(2, 1), QStringLiteral("改过的"));
        EXPECT_EQ(rows->GetCellText(2, 2), QStringLiteral("书柜2-2"));
        EXPECT_EQ(rows->GetCellText(3, 2), QString());
        EXPECT_EQ(rows->GetCellText(5, 1), QStringLiteral("书柜5-1"));
    }

    // printed with its row numbers, the first row is 1
    g_nPrintColumn[0] = 1;
    ASSERT_TRUE(PrintGrid(withReader, {}, {}, {}));
    const QString text = TestFiles::PdfText(m_home.File(QStringLiteral("out.pdf")), true);
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("(^|\\n)\\s*1\\s+书柜1-1")))) << qPrintable(text);
    EXPECT_TRUE(text.contains(QStringLiteral("改过的")));
}

// A print or an EXCEL whose job cannot read its rows (the list's reader fails: a connection
// lost) ends with its reason told, and leaves no file.
TEST_F(GridPrintJobsTest, AJobWhoseReaderFailsTellsItsReason)
{
    CGridCtrl grid;
    Titles(grid, 3);
    const Kept kept(300);
    grid.SetRowSource(1, 300, kept.Reader());
    const QString reason = QStringLiteral("与服务器的连接已断开");
    const auto rows = std::make_shared<CGridRowsTaken>(grid, [reason](int src, int) -> QString {
        if (src >= 150)
            throw CDbException(reason, DbErrorKind::Unreachable);
        return QStringLiteral("书柜");
    });
    const QString xlsx = m_home.File(QStringLiteral("out.xlsx"));
    const struct {
        const char* name;
        std::function<bool()> run;
        QString file;
    } jobs[] = {
        {"print", [&] { return PrintGrid(*rows, {}, {}, {}); }, m_home.File(QStringLiteral("out.pdf"))},
        {"EXCEL",
         [&] {
             return ExportWorkbookBesideWindow(nullptr, xlsx, [rows] {
                 return std::vector<GridSheetRows>{rows->Sheet(rows->ColumnsOf(0))};
             });
         },
         xlsx},
    };
    for (const auto& job : jobs) {
        SCOPED_TRACE(job.name);
        m_messages.clear();
        EXPECT_FALSE(job.run());
        ASSERT_EQ(m_messages.size(), 1);
        EXPECT_TRUE(m_messages[0].contains(reason)) << qPrintable(m_messages[0]);
        EXPECT_FALSE(QFile::exists(job.file));
        EXPECT_EQ(QDir(m_home.Dir()).entryList({QStringLiteral("*.pdf*"), QStringLiteral("*.xlsx*")},
                                               QDir::Files | QDir::Hidden),
                  QStringList{});
    }
}

// A print into a file where no file can be made (a folder that does not exist, a file in the
// place of the folder) says so as a form's print does, and makes no file.
TEST_F(GridPrintJobsTest, APrintIntoAFolderThatCannotBeWrittenIsTold)
{
    CGridCtrl grid;
    Titles(grid, 3);
    const Kept kept(20);
    grid.SetRowSource(1, 20, kept.Reader());
    m_home.WriteBytes(QStringLiteral("afile"), "not a folder");
    for (const QString name : {QStringLiteral("no/such/folder/out.pdf"), QStringLiteral("afile/out.pdf")}) {
        SCOPED_TRACE(name.toStdString());
        m_messages.clear();
        PrintInto(name);
        EXPECT_FALSE(PrintGrid(&grid, {}, {}, {}));
        EXPECT_EQ(m_messages, QStringList{QStringLiteral("打印任务无法开始，请检查打印机！")});
        EXPECT_FALSE(QFile::exists(m_home.File(name)));
    }
}

// A sheet of more rows than a workbook's sheet holds (1,048,576 with its title row) is refused
// before a row is written, and told; one row less is written (a stop asked for ends it at its
// first row here).
TEST_F(GridPrintJobsTest, ASheetLongerThanASheetHoldsIsRefusedBeforeWriting)
{
    const QString path = m_home.File(QStringLiteral("长.xlsx"));
    int asked = 0;
    GridSheetRows sheet;
    sheet.titles = {QStringLiteral("名称")};
    sheet.row = [&asked](int) {
        ++asked;
        return QStringList{QStringLiteral("书柜")};
    };
    sheet.count = kMaxSheetRows;
    QString error;
    CJobProgress job;
    EXPECT_FALSE(WriteGridWorkbook(path, {sheet}, &error, &job));
    EXPECT_EQ(error, SheetTooLongText(kMaxSheetRows));
    EXPECT_TRUE(error.contains(QStringLiteral("1048576"))) << qPrintable(error);
    EXPECT_EQ(asked, 0);
    EXPECT_FALSE(QFile::exists(path));

    m_messages.clear();
    EXPECT_FALSE(ExportWorkbookBesideWindow(nullptr, path, [sheet] { return std::vector<GridSheetRows>{sheet}; }));
    EXPECT_EQ(m_messages, QStringList{SheetTooLongText(kMaxSheetRows)});
    EXPECT_EQ(asked, 0);

    sheet.count = kMaxSheetRows - 1;
    job.AskStop();
    EXPECT_THROW(WriteGridWorkbook(path, {sheet}, &error, &job), CJobStopped);
    EXPECT_FALSE(QFile::exists(path));
}

// The PDFs and workbooks the operator saves take the mode of the user's files (the umask the
// program was started with), though the program makes its own files owner-only; a file saved
// over keeps its mode, and the program's own files stay private.
TEST_F(GridPrintJobsTest, SavedPdfsAndWorkbooksTakeTheUsersMode)
{
    const mode_t before = ::umask(077);
    AtomicFile::SetUsersUmask(027);
    const auto modeOf = [](const QString& path) {
        struct stat st {};
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
    };
    CGridCtrl grid;
    Titles(grid, 3);
    const Kept kept(20);
    grid.SetRowSource(1, 20, kept.Reader());
    const QString pdf = m_home.File(QStringLiteral("out.pdf"));
    const QString xlsx = m_home.File(QStringLiteral("out.xlsx"));
    const CGridRowsTaken rows(grid);
    auto save = [&] {
        g_hPrintDC.reset();
        EXPECT_TRUE(PrintGrid(&grid, {}, {}, {}));
        QString error;
        EXPECT_TRUE(WriteGridWorkbook(xlsx, {rows.Sheet(rows.ColumnsOf(0))}, &error, nullptr)) << qPrintable(error);
    };
    save();
    EXPECT_EQ(modeOf(pdf), 0640);
    EXPECT_EQ(modeOf(xlsx), 0640);
    // saved over, a file keeps the mode its user gave it
    ASSERT_EQ(::chmod(QFile::encodeName(pdf).constData(), 0664), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(xlsx).constData(), 0604), 0);
    save();
    EXPECT_EQ(modeOf(pdf), 0664);
    EXPECT_EQ(modeOf(xlsx), 0604);
    // the program's own files stay its user's only
    const QString own = m_home.File(QStringLiteral("settings.txt"));
    EXPECT_TRUE(AtomicFile::Write(own, "x"));
    EXPECT_EQ(modeOf(own), 0600);
    ::umask(before);
    AtomicFile::SetUsersUmask(before);
}

} // namespace
