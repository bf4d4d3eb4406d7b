// Grid printing: page layout, print parameters and their files, the parameter dialog,
// and whole prints to PDF read back with pdftotext.
#include "core/Gbk.h"
#include "core/MessageBox.h"
#include "core/TextFile.h"
#include "core/VendaronApp.h"
#include "common/FormFrame.h"
#include "common/FormSurface.h"
#include "common/GridCtrl.h"
#include "common/GridPrint.h"
#include "common/GridPrintAdapter.h"
#include "common/JobWindow.h"
#include "common/PrintFiles.h"
#include "common/PrintGlobals.h"
#include "common/PrintParamDlg.h"
#include "support/EndedProcess.h"
#include "support/FileSizeLimit.h"
#include "support/PdfText.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QPlainTextEdit>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QRegularExpression>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>
#include <QApplication>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ctime>
#include <memory>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace {

// Half the font height per GBK byte: a Chinese character is as wide as the font is high.
class CFakeMeasure : public IPrintMeasure {
public:
    QSize TextSize(const QString& text, int fontHeight, bool) const override
    {
        return QSize(Gbk::ByteLength(text) * fontHeight / 2, fontHeight);
    }
};

// A home folder for the program and data files, print state reset before and after.
class GridPrintTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_oldAppDir = theApp.m_strAppDir;
        m_oldDataDir = theApp.m_strDataDir;
        QDir(m_home.Dir()).mkpath(QStringLiteral("data"));
        theApp.m_strAppDir = m_home.Dir();
        theApp.m_strDataDir = m_home.Dir() + QStringLiteral("data/");
        ResetPrintState();
        m_oldBoxHook = SetMessageBoxHook([this](const QString& text, unsigned) {
            m_messages << text;
            return IDOK;
        });
    }
    void TearDown() override
    {
        CPrintParamDlg::SetModalHook({});
        SetPrinterDialogHook({});
        SetMessageBoxHook(m_oldBoxHook);
        ResetPrintState();
        theApp.m_strAppDir = m_oldAppDir;
        theApp.m_strDataDir = m_oldDataDir;
    }
    static void ResetPrintState()
    {
        std::fill(std::begin(g_nPrintColumn), std::end(g_nPrintColumn), 0);
        g_nHeadFontSize = g_nBodyFontSize = 0;
        g_strPrintRemark.clear();
        g_dPrintAmount = 0;
        g_hPrintDC.reset();
    }

    // Answers the parameter dialog with OK after letting the test change it.
    void AnswerParams(std::function<void(CPrintParamDlg&)> edit = {})
    {
        CPrintParamDlg::SetModalHook([this, edit](CPrintParamDlg& dlg) {
            ++m_paramDialogs;
            m_seenExtra = dlg.m_strExtra;
            if (edit)
                edit(dlg);
            return int(IDOK);
        });
    }
    // Answers the printer dialog with a PDF file in the home folder.
    void AnswerPrinterWithPdf(const QString& name = QStringLiteral("out.pdf"))
    {
        SetPrinterDialogHook([this, name](QPrinter& printer) {
            ++m_printerDialogs;
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(m_home.File(name));
            return true;
        });
    }

    // A list of n goods: 产品名称, 数量, 单价, 金额 (each amount 10.5).
    static CGridPrintTable Goods(int n, const QString& title = QStringLiteral("库存"))
    {
        CGridPrintTable table(title, {QStringLiteral("产品名称"), QStringLiteral("数量"), QStringLiteral("单价"),
                                      QStringLiteral("金额")});
        for (int i = 1; i <= n; ++i)
            table.AddRow({QStringLiteral("沙发%1").arg(i), QStringLiteral("1"), QStringLiteral("10.5"),
                          QStringLiteral("10.5")});
        for (int c = 1; c <= 4; ++c)
            g_nPrintColumn[c] = 1;
        return table;
    }

    static QString PdfText(const QString& path) { return TestFiles::PdfText(path, true); }

    CTempHome m_home;
    QStringList m_messages;
    int m_paramDialogs = 0;
    int m_printerDialogs = 0;
    QString m_seenExtra;

private:
    QString m_oldAppDir, m_oldDataDir;
    MessageBoxHook m_oldBoxHook;
};

// ---- Layout -----------------------------------------------------------------------

GridPageLayout LayoutPage(const IGridPrintSource& grid, int first, int end, GridPageInput in = {})
{
    CFakeMeasure m;
    in.grid = &grid;
    in.nFirstRow = first;
    in.nEndRow = end;
    in.strTitle = grid.GetTitle();
    in.nLeft = 100;
    in.nTop = 50;
    in.today = QDate(2024, 3, 5);
    const GridPrintColumns cols = ComputePrintColumns(grid, in.nBodyFont, PrintScale(in.nDpi), m, g_nPrintColumn);
    return LayoutGridPage(in, cols, m);
}

QStringList Texts(const GridPageLayout& layout)
{
    QStringList out;
    for (const PrintTextItem& t : layout.texts)
        out << t.text;
    return out;
}

bool HasText(const GridPageLayout& layout, const QString& needle)
{
    return std::any_of(layout.texts.begin(), layout.texts.end(),
                       [&](const PrintTextItem& t) { return t.text.contains(needle); });
}

// The totals lines ("…(小写:105.00元)") and the page counter end inside the table's right
// border, for tables of many widths: their last character is never drawn over the frame. A
// totals line wider than a narrow table is printed smaller, as far as it must.
TEST_F(GridPrintTest, TotalsAndCounterEndInsideTheRightBorder)
{
    CFakeMeasure m;
    for (int nameWidth : {40, 61, 77, 100, 123, 150, 201}) {
        CGridPrintTable table = Goods(23);
        table.SetColPixels(1, nameWidth);
        const GridPageLayout page = LayoutPage(table, 1, 11, [] {
            GridPageInput in;
            in.dPrintAmount = 1234.5;
            return in;
        }());
        int border = 0; // the thick right edge of the frame
        for (const PrintRule& r : page.rules)
            if (r.width == 3 && r.x1 == r.x2)
                border = std::max(border, r.x1);
        ASSERT_GT(border, 0);
        int checked = 0;
        for (const PrintTextItem& t : page.texts) {
            if (!t.text.contains(QStringLiteral("(小写:")) && !t.text.contains(QStringLiteral("共")))
                continue;
            ++checked;
            const int end = t.x + m.TextSize(t.text, t.fontHeight, t.bold).width();
            const int body = GridPageInput{}.nBodyFont;
            if (t.fontHeight == body) {
                EXPECT_LT(end, border - 1) << nameWidth << " " << t.text.toStdString();
                EXPECT_GT(end, border - 40) << "still set to the right: " << nameWidth << " " << t.text.toStdString();
            } else {
                // only a line that does not fit is made smaller, and only as far as it must
                EXPECT_LT(end, border - 1) << nameWidth << " " << t.text.toStdString();
                EXPECT_GT(t.x + m.TextSize(t.text, t.fontHeight + 1, t.bold).width(), border - 15)
                    << nameWidth << " " << t.fontHeight;
            }
        }
        EXPECT_EQ(checked, 3) << nameWidth; // 合计金额, 总计金额 and the counter
    }
}

TEST_F(GridPrintTest, PageCountersOfTwentyThreeRowsAtTenPerPage)
{
    const CGridPrintTable table = Goods(23);
    const int starts[] = {1, 11, 21};
    for (int i = 0; i < 3; ++i) {
        const GridPageLayout page = LayoutPage(table, starts[i], starts[i] + 10);
        EXPECT_EQ(page.strCounter, QStringLiteral("第%1页 共3页").arg(i + 1));
        EXPECT_TRUE(HasText(page, page.strCounter));
    }
    // the last page holds rows 21..23: three rows of 10.50
    EXPECT_DOUBLE_EQ(LayoutPage(table, 21, 31).dSum, 31.5);
}

TEST_F(GridPrintTest, SinglePageHasNoCounter)
{
    const CGridPrintTable table = Goods(5);
    const GridPageLayout page = LayoutPage(table, 1, 6);
    EXPECT_TRUE(page.strCounter.isEmpty());
    EXPECT_FALSE(HasText(page, QStringLiteral("页")));
    EXPECT_EQ(PrintPageCount(2, 10), 1);
    EXPECT_EQ(PrintPageCount(24, 0), 1); // no division by zero
}

TEST_F(GridPrintTest, TotalsInCapitalsAndFigures)
{
    const CGridPrintTable table = Goods(10);
    g_dPrintAmount = 200;
    const GridPageLayout page = LayoutPage(table, 1, 11, [] {
        GridPageInput in;
        in.dPrintAmount = 200;
        in.strRemark = QStringLiteral("货到付款");
        return in;
    }());
    const QString all = Texts(page).join(QLatin1Char('|'));
    EXPECT_TRUE(all.contains(QStringLiteral("合计金额：壹佰零伍元整")));
    EXPECT_TRUE(all.contains(QStringLiteral("(小写:105.00元)")));
    EXPECT_TRUE(all.contains(QStringLiteral("总计金额：贰佰元整")));
    EXPECT_TRUE(all.contains(QStringLiteral("货到付款")));
    // a caller total equal to the page total gives no second line
    GridPageInput same;
    same.dPrintAmount = 105;
    EXPECT_FALSE(HasText(LayoutPage(table, 1, 11, same), QStringLiteral("总计金额")));
}

TEST_F(GridPrintTest, PriceCellsAsPrinted)
{
    const struct {
        const char* in;
        const char* out;
    } cases[] = {{"12.5", "12.50"}, {".5", "0.50"}, {"7", "7.00"}, {"", ""}, {"3.25", "3.25"}};
    for (const auto& c : cases)
        EXPECT_EQ(FormatPriceCell(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

TEST_F(GridPrintTest, AllRowsOnOnePageNeverRunOffThePage)
{
    const CGridPrintTable table = Goods(100);
    CFakeMeasure m;
    GridPageInput in;
    in.grid = &table;
    in.strTitle = table.GetTitle();
    in.nLeft = 100;
    in.nTop = 50;
    in.strText1 = QStringLiteral("制表人:张三");
    in.strRemark = QStringLiteral("备注：送货");
    in.dPrintAmount = 1050;
    const GridPrintColumns cols = ComputePrintColumns(table, in.nBodyFont, PrintScale(in.nDpi), m, g_nPrintColumn);
    const int pageHeight = 2000; // about an A4 page at 180 dpi
    const int perPage = RowsPerPageThatFit(in, cols, m, 100, pageHeight);
    ASSERT_GT(perPage, 10);
    ASSERT_LT(perPage, 100);
    int printed = 0;
    for (int first = 1; first <= 100; first += perPage) {
        in.nFirstRow = first;
        in.nEndRow = first + perPage;
        const GridPageLayout page = LayoutGridPage(in, cols, m);
        EXPECT_LE(LayoutBottom(page, m), pageHeight) << "page from row " << first;
        for (int r = first; r < first + perPage && r <= 100; ++r, ++printed)
            EXPECT_TRUE(HasText(page, QStringLiteral("沙发%1").arg(r)));
        if (first + perPage > 100) {
            EXPECT_TRUE(HasText(page, QStringLiteral("总计金额：")));
            EXPECT_TRUE(HasText(page, QStringLiteral("制表人:张三")));
        }
    }
    EXPECT_EQ(printed, 100);
    // fewer rows asked for than fit: as asked; a page too small for one row: still one
    EXPECT_EQ(RowsPerPageThatFit(in, cols, m, 10, pageHeight), 10);
    EXPECT_EQ(RowsPerPageThatFit(in, cols, m, 100, 50), 1);
}

TEST_F(GridPrintTest, LongTextsStayInsideTheirColumn)
{
    CGridPrintTable table = Goods(2);
    table.SetCellText(1, 1, QStringLiteral("非常长的产品名称") + QString(20, QChar(u'长')));
    table.SetCellText(2, 3, QStringLiteral("1234567890.5"));
    g_nPrintColumn[1] = 150; // fixed widths, narrower than the texts
    g_nPrintColumn[3] = 120;
    CFakeMeasure m;
    GridPageInput in;
    const GridPageLayout page = LayoutPage(table, 1, 3, in);
    const GridPrintColumns cols = ComputePrintColumns(table, in.nBodyFont, PrintScale(in.nDpi), m, g_nPrintColumn);
    int seen = 0;
    for (const PrintTextItem& t : page.texts) {
        const int c = t.text.contains(QStringLiteral("非常长")) ? 1 : t.text.contains(QStringLiteral("1234567890")) ? 3 : 0;
        if (c == 0)
            continue;
        ++seen;
        EXPECT_LE(t.x + m.TextSize(t.text, t.fontHeight, t.bold).width(), 100 + cols.left[c] + cols.width[c])
            << t.text.toStdString();
    }
    EXPECT_EQ(seen, 2);
    // the name is cut, the figures only printed smaller
    EXPECT_TRUE(HasText(page, QStringLiteral("非常长")));
    EXPECT_TRUE(HasText(page, QStringLiteral("1234567890.50")));
}

TEST_F(GridPrintTest, ZeroWidthColumnStaysUnprinted)
{
    CGridPrintTable table = Goods(3);
    table.SetColPixels(2, 0); // 数量 hidden
    LayoutPage(table, 1, 4);
    EXPECT_EQ(g_nPrintColumn[2], 0);
    EXPECT_EQ(g_nPrintColumn[0], 1);
    table.SetColPixels(2, 80); // shown again: still not printed until a screen sets it
    const GridPageLayout page = LayoutPage(table, 1, 4);
    EXPECT_FALSE(HasText(page, QStringLiteral("数量")));
    EXPECT_TRUE(HasText(page, QStringLiteral("单价")));
}

TEST_F(GridPrintTest, ZeroFontHeightsDoNotDivideByZero)
{
    const CGridPrintTable table = Goods(3);
    GridPageInput in;
    in.nHeadFont = 0;
    in.nBodyFont = 0;
    const GridPageLayout page = LayoutPage(table, 1, 4, in);
    EXPECT_TRUE(HasText(page, QStringLiteral("沙发3")));
}

TEST_F(GridPrintTest, ColourLegendByTitle)
{
    TextFile::WriteLines(theApp.m_strDataDir + QStringLiteral("销售单颜色说明.txt"),
                         {QStringLiteral("(白)"), QStringLiteral(" 存"), QStringLiteral(" 根")}, LineEnd::CrLf);
    EXPECT_EQ(ColourLegendLines(QStringLiteral("某某销售单"), {}).size(), 3);
    EXPECT_TRUE(ColourLegendLines(QStringLiteral("销售单"), {}).isEmpty()); // at the start: none
    EXPECT_EQ(ColourLegendLines(QStringLiteral("Dorlun销售单"), {}).size(), 18);
    EXPECT_EQ(ColourLegendLines(QStringLiteral("Ostrel家具有限公司批发送货单"), {}).size(), 18);
    const QStringList intake = ColourLegendLines(QStringLiteral("山东Ostrel家具有限公司入库单"), QStringLiteral("付现金"));
    ASSERT_EQ(intake.size(), 17);
    EXPECT_EQ(intake[10], QStringLiteral(" 财"));
    EXPECT_EQ(intake[16], QString());
    EXPECT_TRUE(ColourLegendLines(QStringLiteral("库存"), {}).isEmpty());
}

TEST_F(GridPrintTest, LogoLegendAndBatchTitleSpacing)
{
    TextFile::WriteLines(theApp.m_strDataDir + QStringLiteral("销售单颜色说明.txt"),
                         {QStringLiteral("(白)"), QStringLiteral(" 存")}, LineEnd::CrLf);
    CGridPrintTable table = Goods(3, QStringLiteral("门店销售单"));
    GridPageInput in;
    in.bHasLogo = true;
    in.legend = ColourLegendLines(table.GetTitle(), {});
    GridPageLayout page = LayoutPage(table, 1, 4, in);
    const PrintTextItem title = page.texts.first();
    EXPECT_EQ(title.text, QStringLiteral("门店销售单"));
    EXPECT_TRUE(title.bold);
    EXPECT_EQ(page.logoRect, QRect(title.x - 150, title.y - 35, 140, 100));
    const auto legend = std::find_if(page.texts.begin(), page.texts.end(),
                                     [](const PrintTextItem& t) { return t.text == QStringLiteral("(白)"); });
    ASSERT_NE(legend, page.texts.end());
    EXPECT_EQ(legend->x, page.nTableRight + 10);
    EXPECT_LT(page.nRowHeight, 70);

    // the wholesale delivery note: lower title, rows at least 70 high, its own legend
    table.SetTitle(QStringLiteral("Ostrel家具有限公司批发送货单"));
    page = LayoutPage(table, 1, 4);
    EXPECT_EQ(page.texts.first().y, 100); // top margin 50 + 50
    EXPECT_GE(page.nRowHeight, 70);
}

// ---- Files ------------------------------------------------------------------------

TEST_F(GridPrintTest, PrintInfoLineEndsOnDisk)
{
    PrintParams p;
    p.nLeft = 100;
    p.nTop = 50;
    p.nPageRows = 10;
    p.nHeadFont = 50;
    p.nBodyFont = 30;
    p.bFillEmpty = true;
    ASSERT_TRUE(WritePrintInfo(PrintInfoPath(), p));
    EXPECT_EQ(m_home.ReadBytes(QStringLiteral("PrintInfo.txt")), QByteArray("100\r\r\n50\r\r\n10\r\r\n50\r\r\n30\r\r\n1"));
    PrintParams back;
    ASSERT_TRUE(ReadPrintInfo(PrintInfoPath(), back));
    EXPECT_EQ(back.nLeft, 100);
    EXPECT_EQ(back.nPageRows, 10);
    EXPECT_EQ(back.nBodyFont, 30);
    EXPECT_TRUE(back.bFillEmpty);
}

TEST_F(GridPrintTest, PrintInfoReadsLeadingNumbersAndClampsFonts)
{
    m_home.WriteBytes(QStringLiteral("PrintInfo.txt"), QByteArray("80 px\r\n 60\r\r\n12\n0\n"));
    PrintParams p;
    ASSERT_TRUE(ReadPrintInfo(PrintInfoPath(), p));
    EXPECT_EQ(p.nLeft, 80);
    EXPECT_EQ(p.nTop, 60);
    EXPECT_EQ(p.nPageRows, 12);
    EXPECT_EQ(p.nHeadFont, 1); // 0 read, clamped
    EXPECT_EQ(p.nBodyFont, 1); // missing line
    EXPECT_FALSE(p.bFillEmpty);
    QFile::remove(PrintInfoPath());
    PrintParams untouched;
    untouched.nLeft = 7;
    EXPECT_FALSE(ReadPrintInfo(PrintInfoPath(), untouched));
    EXPECT_EQ(untouched.nLeft, 7);
}

TEST_F(GridPrintTest, RemarkFileNamesStayInTheDataFolder)
{
    const struct {
        const char* title;
        const char* file;
    } cases[] = {{"库存", "库存_打印备注.txt"},
                 {"../库存", ".._库存_打印备注.txt"},
                 {"a\\b/c", "a_b_c_打印备注.txt"},
                 {"x\ny", "x_y_打印备注.txt"}};
    for (const auto& c : cases) {
        const QString title = QString::fromUtf8(c.title);
        EXPECT_EQ(ReportRemarkPath(title), theApp.m_strDataDir + QString::fromUtf8(c.file)) << c.title;
        ASSERT_TRUE(WriteReportRemark(title, QStringLiteral("第一行\r\n\r\n第二行")));
        EXPECT_EQ(QFileInfo(ReportRemarkPath(title)).absolutePath(), QDir(theApp.m_strDataDir).absolutePath());
        EXPECT_EQ(ReadReportRemark(title), QStringLiteral("第一行\r\n第二行\r\n")); // empty lines skipped
    }
    EXPECT_FALSE(QFile::exists(m_home.File(QStringLiteral("库存_打印备注.txt"))));
    QFile f(ReportRemarkPath(QStringLiteral("库存")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), Gbk::Encode(QStringLiteral("第一行\r\r\n\r\r\n第二行\r\r\n")));
}

// ---- The parameter dialog ---------------------------------------------------------

TEST_F(GridPrintTest, ParamDialogRangeChecks)
{
    CPrintParamDlg dlg;
    dlg.OnInitDialog();
    auto* left = qobject_cast<QLineEdit*>(FindDlgItem(&dlg, 1006));
    auto* rows = qobject_cast<QLineEdit*>(FindDlgItem(&dlg, 1008));
    ASSERT_TRUE(left && rows);
    EXPECT_EQ(left->text(), QStringLiteral("100"));
    EXPECT_EQ(rows->text(), QStringLiteral("50"));

    left->setText(QStringLiteral("2001"));
    dlg.OnOK();
    EXPECT_EQ(dlg.result(), 0);
    EXPECT_EQ(m_messages.value(0), QStringLiteral("请输入一个在 0 和 2000 之间的整数。"));
    EXPECT_EQ(dlg.m_nLeft, 100);

    left->setText(QStringLiteral("2000"));
    rows->setText(QStringLiteral("0"));
    dlg.OnOK();
    EXPECT_EQ(m_messages.value(1), QStringLiteral("请输入一个在 1 和 100 之间的整数。"));

    rows->setText(QStringLiteral("100"));
    dlg.OnOK();
    EXPECT_EQ(dlg.result(), int(IDOK));
    EXPECT_EQ(dlg.m_nLeft, 2000);
    EXPECT_EQ(dlg.m_nPageRows, 100);
    EXPECT_EQ(m_messages.size(), 2);
}

TEST_F(GridPrintTest, TheDialogProposesOnlyWhatItAccepts)
{
    // a long list without stored settings: every row on one page would be 2031
    const CGridPrintTable table = Goods(2031);
    int proposed = 0;
    bool accepted = false;
    CPrintParamDlg::SetModalHook([&](CPrintParamDlg& dlg) {
        proposed = dlg.m_nPageRows;
        accepted = dlg.UpdateData(true); // 确定 on the proposal as it stands
        return int(IDCANCEL);
    });
    EXPECT_FALSE(PrintGrid(table, {}, {}, {}));
    EXPECT_EQ(proposed, CPrintParamDlg::kMaxPageRows);
    EXPECT_TRUE(accepted);
    EXPECT_TRUE(m_messages.isEmpty()) << qPrintable(m_messages.join(QLatin1Char('|')));

    // numbers of a PrintInfo.txt outside the ranges, and a missing rows line
    const struct {
        QByteArray file;
        int left, rows;
    } cases[] = {{"5000\r\n50\r\n0\r\n50\r\n30\r\n0", 2000, 1},
                 {"-7\r\n50\r\n250\r\n50\r\n30\r\n0", 0, 100},
                 {"100\r\n50", 100, 1}};
    for (const auto& c : cases) {
        m_home.WriteBytes(QStringLiteral("PrintInfo.txt"), c.file);
        CPrintParamDlg::SetModalHook([&](CPrintParamDlg& dlg) {
            EXPECT_EQ(dlg.m_nLeft, c.left) << c.file.constData();
            EXPECT_EQ(dlg.m_nPageRows, c.rows) << c.file.constData();
            EXPECT_TRUE(dlg.UpdateData(true)) << c.file.constData();
            return int(IDCANCEL);
        });
        PrintGrid(table, {}, {}, {});
        Forms::AskParams(nullptr, QStringLiteral("表"), 100, 50, 50, 30, 100, 50);
    }
    EXPECT_TRUE(m_messages.isEmpty()) << qPrintable(m_messages.join(QLatin1Char('|')));
}

TEST_F(GridPrintTest, ParamDialogRemarkWrittenOnlyWhenNotEmpty)
{
    m_home.WriteBytes(QStringLiteral("data/打印备注.txt"), Gbk::Encode(QStringLiteral("旧备注\r\r\n")));
    {
        CPrintParamDlg dlg;
        dlg.OnInitDialog();
        dlg.OnOK(); // an empty remark leaves the file as it was
    }
    EXPECT_EQ(ReadCommonRemark(), QStringList{QStringLiteral("旧备注")});
    CPrintParamDlg dlg;
    dlg.OnInitDialog();
    qobject_cast<QPlainTextEdit*>(FindDlgItem(&dlg, 1066))->setPlainText(QStringLiteral("甲\n乙"));
    dlg.OnOK();
    EXPECT_EQ(dlg.m_strExtra, QStringLiteral("甲\r\n乙"));
    EXPECT_EQ(m_home.ReadBytes(QStringLiteral("data/打印备注.txt")), Gbk::Encode(QStringLiteral("甲\r\r\n乙\r\r\n")));
}

// Padding a cell to its column costs a few measures of the text, not one per blank: a list
// of wide columns (many blanks a cell) is measured a few times a cell.
TEST_F(GridPrintTest, ACellIsMeasuredAFewTimesNotOncePerBlank)
{
    class CCountingMeasure : public CFakeMeasure {
    public:
        QSize TextSize(const QString& text, int fontHeight, bool bold) const override
        {
            ++calls;
            return CFakeMeasure::TextSize(text, fontHeight, bold);
        }
        mutable int calls = 0;
    } m;
    const CGridPrintTable table = Goods(200);
    for (int c = 1; c <= 4; ++c)
        g_nPrintColumn[c] = 600; // fixed wide columns: some 35 blanks a cell
    GridPageInput in;
    in.grid = &table;
    in.nFirstRow = 1;
    in.nEndRow = 201;
    in.strTitle = table.GetTitle();
    const GridPrintColumns cols = ComputePrintColumns(table, in.nBodyFont, PrintScale(in.nDpi), m, g_nPrintColumn);
    m.calls = 0;
    const GridPageLayout page = LayoutGridPage(in, cols, m);
    EXPECT_TRUE(HasText(page, QStringLiteral("沙发200")));
    EXPECT_LT(m.calls, 200 * 5 * 6) << "measures for 200 rows of 5 cells";
}

// ---- Whole prints ------------------------------------------------------------------

using TestFiles::PdfWord;
using TestFiles::PdfWords;

// A totals line is as wide on the page as it was measured for its place: padded with its
// blanks up to the table's right border, it ends there, not past it (its blanks as wide as
// the printer lays them).
TEST_F(GridPrintTest, APrintedLineEndsWhereItWasMeasured)
{
    QPrinter printer;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(m_home.File(QStringLiteral("line.pdf")));
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageOrientation(QPageLayout::Landscape);
    const CDevicePrintMeasure measure(&printer);
    const int x = 20;
    const int room = printer.width() - 2 * x; // the line's width, as a wide table gives it
    struct Line {
        int fontHeight;
        int width;
    };
    const Line lines[] = {{16, room}, {16, room / 2}, {30, room}, {22, room * 3 / 4}};
    QStringList texts;
    {
        QPainter painter;
        ASSERT_TRUE(painter.begin(&printer));
        bool first = true;
        for (const Line& l : lines) {
            if (!first)
                printer.newPage();
            first = false;
            GridPageLayout page;
            const QString text = TotalsLine(QStringLiteral("合计金额："), 1234567.89, l.width, l.fontHeight, measure);
            texts << text;
            page.texts.push_back(PrintTextItem{x, 100, text, l.fontHeight, false});
            DrawGridPage(painter, page);
        }
        ASSERT_TRUE(painter.end());
    }
    const QVector<QVector<PdfWord>> pages = PdfWords(m_home.File(QStringLiteral("line.pdf")));
    ASSERT_EQ(pages.size(), int(std::size(lines)));
    const double left = printer.pageLayout().paintRect(QPageLayout::Point).left();
    const double pointsPerPixel = 72.0 / printer.resolution();
    for (int i = 0; i < int(std::size(lines)); ++i) {
        ASSERT_FALSE(pages[i].isEmpty()) << i;
        const PdfWord& last = pages[i].back();
        ASSERT_TRUE(last.text.endsWith(QStringLiteral("元)"))) << qPrintable(last.text);
        const double measuredEnd = left + (x + measure.TextSize(texts[i], lines[i].fontHeight, false).width()) * pointsPerPixel;
        const double border = left + (x + lines[i].width) * pointsPerPixel;
        EXPECT_LE(last.xMax, measuredEnd + 0.5) << i << ": printed to " << last.xMax << " pt, measured to " << measuredEnd;
        EXPECT_LE(last.xMax, border + 0.5) << i << ": past the border at " << border;
        EXPECT_GT(last.xMax, border - 12 * pointsPerPixel * lines[i].fontHeight / 16) << i << ": still set to the right";
    }
}

// The totals line of a narrow print (the row numbers, 数量 and 金额) ends inside the table's
// right border on the printed page: "合计金额：壹佰贰拾叁万…(小写:1,234,567.89元)" is wider
// than the table even at two thirds of the table font, and is printed smaller still, as far
// as it must.
TEST_F(GridPrintTest, ANarrowPrintsTotalsLineEndsInsideTheBorderOnThePage)
{
    for (const int width : {40, 100, 125, 140}) { // the 数量 column's width on the screen
        CGridPrintTable table(QStringLiteral("销售明细"), {QStringLiteral("数量"), QStringLiteral("金额")});
        table.SetColPixels(1, width);
        table.AddRow({QStringLiteral("1"), QStringLiteral("1234567.89")});
        g_nPrintColumn[1] = g_nPrintColumn[2] = 1;
        const QString file = QStringLiteral("narrow%1.pdf").arg(width);
        AnswerParams(); // the parameters as proposed: left 100, fonts 50 and 30
        AnswerPrinterWithPdf(file);
        ASSERT_TRUE(PrintGrid(table, {}, {}, {})) << width;

        // the right border where the page puts it, measured on a printer like the one printed on
        std::unique_ptr<QPrinter> printer = MakePrinter();
        printer->setOutputFormat(QPrinter::PdfFormat);
        const CDevicePrintMeasure measure(printer.get());
        int modes[PRINT_COLUMNS] = {};
        std::copy(std::begin(g_nPrintColumn), std::end(g_nPrintColumn), modes);
        const GridPrintColumns cols = ComputePrintColumns(table, 30, PrintScale(PRINT_DPI), measure, modes);
        const double pointsPerPixel = 72.0 / PRINT_DPI;
        const double border = (100 + cols.tableWidth) * pointsPerPixel; // the middle of the 3-pixel rule
        const double left = (100 + 15) * pointsPerPixel;                  // where the line starts

        const QVector<QVector<PdfWord>> pages = PdfWords(m_home.File(file));
        ASSERT_EQ(pages.size(), 1) << width;
        const PdfWord* start = nullptr;
        const PdfWord* end = nullptr;
        for (const PdfWord& w : pages[0]) {
            if (w.text.startsWith(QStringLiteral("合计金额：")))
                start = &w;
            if (w.text.endsWith(QStringLiteral("(小写:1,234,567.89元)")))
                end = &w;
        }
        ASSERT_TRUE(start && end) << width;
        EXPECT_NEAR(start->xMin, left, 1.0) << width << ": the page is printed at its size";
        EXPECT_LT(end->xMax, border - 1.5 * pointsPerPixel) << width << ": past the border at " << border;
        // one font height more would not fit: the line ends within that step of its room
        EXPECT_GT(end->xMax, border - 50 * pointsPerPixel) << width << ": printed smaller than it must";
    }
}

// A print is laid out and printed beside the window: the job window shows its stage while the
// pages are made, and its 停止 ends the print between two pages, the file printed into left
// as it was.
TEST_F(GridPrintTest, ALongPrintRunsBesideTheWindowAndStops)
{
    const CGridPrintTable table = Goods(20000);
    AnswerParams([](CPrintParamDlg& dlg) { dlg.m_nPageRows = 10; });
    AnswerPrinterWithPdf();
    QStringList stages;
    const CJobDlg::TickHook previous = CJobDlg::SetTickHook([&](CJobDlg& dlg) {
        stages << dlg.StageLabel()->text();
        if (dlg.StopButton()->isEnabled())
            dlg.StopButton()->click();
    });
    m_home.WriteBytes(QStringLiteral("out.pdf"), "an earlier print");
    const bool printed = PrintGrid(table, {}, {}, {});
    CJobDlg::SetTickHook(previous);
    EXPECT_FALSE(printed);
    EXPECT_FALSE(stages.isEmpty()) << "no job window";
    EXPECT_EQ(m_home.ReadBytes(QStringLiteral("out.pdf")), QByteArray("an earlier print"));
    EXPECT_EQ(QDir(m_home.Dir()).entryList({QStringLiteral("*.tmp")}, QDir::Files | QDir::Hidden), QStringList());
    EXPECT_TRUE(m_messages.isEmpty()) << qPrintable(m_messages.join(QLatin1Char('|')));

    // not stopped: every page, the stages shown on the way
    stages.clear();
    const CGridPrintTable shorter = Goods(300);
    const CJobDlg::TickHook watch = CJobDlg::SetTickHook([&](CJobDlg& dlg) { stages << dlg.StageLabel()->text(); });
    ASSERT_TRUE(PrintGrid(shorter, {}, {}, {}));
    CJobDlg::SetTickHook(watch);
    EXPECT_FALSE(stages.isEmpty()) << "no job window";
    const QString text = PdfText(m_home.File(QStringLiteral("out.pdf")));
    EXPECT_EQ(text.count(QLatin1Char('\f')), 30);
    EXPECT_TRUE(text.contains(QStringLiteral("沙发300")));
}

TEST_F(GridPrintTest, TwentyThreeRowsPrintThreePdfPages)
{
    const CGridPrintTable table = Goods(23);
    AnswerParams([](CPrintParamDlg& dlg) { dlg.m_nPageRows = 10; });
    AnswerPrinterWithPdf();
    g_strPrintRemark = QStringLiteral("请核对");
    ASSERT_TRUE(PrintGrid(table, QStringLiteral("制单人:张三"), {}, {}));

    const QString text = PdfText(m_home.File(QStringLiteral("out.pdf")));
    EXPECT_EQ(text.count(QLatin1Char('\f')), 3) << qPrintable(text);
    EXPECT_TRUE(text.contains(QStringLiteral("第1页 共3页"))) << qPrintable(text);
    EXPECT_TRUE(text.contains(QStringLiteral("第3页 共3页")));
    EXPECT_TRUE(text.contains(QStringLiteral("合计金额：")));
    EXPECT_TRUE(text.contains(QStringLiteral("壹佰零伍元整")));
    EXPECT_TRUE(text.contains(QStringLiteral("叁拾壹元伍角"))) << qPrintable(text); // last page: 3 × 10.50
    EXPECT_TRUE(text.contains(QStringLiteral("沙发23")));
    EXPECT_TRUE(text.contains(QStringLiteral("制单人:张三")));
    EXPECT_TRUE(text.contains(QStringLiteral("请核对")));
    EXPECT_TRUE(g_strPrintRemark.isEmpty()); // used once

    // the parameters are kept for the next print, with their line ends
    EXPECT_EQ(m_home.ReadBytes(QStringLiteral("PrintInfo.txt")), QByteArray("100\r\r\n50\r\r\n10\r\r\n50\r\r\n30\r\r\n0"));
    EXPECT_EQ(g_nHeadFontSize, 50);
    EXPECT_EQ(g_nBodyFontSize, 30);
}

TEST_F(GridPrintTest, PresetAllRowsPrintsEveryRowOnAsManyPagesAsNeeded)
{
    const CGridPrintTable table = Goods(100);
    AnswerParams(); // the preset: every row on one page, no PrintInfo.txt
    AnswerPrinterWithPdf();
    g_dPrintAmount = 1050;
    ASSERT_FALSE(QFile::exists(PrintInfoPath()));
    ASSERT_TRUE(PrintGrid(table, QStringLiteral("制单人:张三"), {}, {}));
    const QString text = PdfText(m_home.File(QStringLiteral("out.pdf")));
    const int pages = int(text.count(QLatin1Char('\f')));
    EXPECT_GE(pages, 2) << qPrintable(text);
    for (int r = 1; r <= 100; ++r)
        EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("沙发%1\\b").arg(r)))) << r;
    EXPECT_TRUE(text.contains(QStringLiteral("第%1页 共%1页").arg(pages))) << qPrintable(text);
    // the grand total after the last row
    const qsizetype last = text.indexOf(QStringLiteral("沙发100"));
    EXPECT_GT(text.indexOf(QStringLiteral("壹仟零伍拾元整"), last), last) << qPrintable(text);
    EXPECT_GT(text.indexOf(QStringLiteral("制单人:张三"), last), last);
}

TEST_F(GridPrintTest, AListWiderThanThePageFitsOnIt)
{
    // the purchase list with a long remark in its last column, on A4 portrait
    CGridPrintTable table(QStringLiteral("采购产品清单"),
                          {QStringLiteral("产品编码"), QStringLiteral("产品名称"), QStringLiteral("规格型号"),
                           QStringLiteral("单位"), QStringLiteral("数量"), QStringLiteral("单价"),
                           QStringLiteral("金额"), QStringLiteral("供应商"), QStringLiteral("备注")});
    const QString remark = QStringLiteral("送货前电话联系仓库王师傅并注明订单号与颜色批次结尾");
    for (int i = 1; i <= 3; ++i)
        table.AddRow({QString::number(1000 + i), QStringLiteral("实木餐桌面板%1").arg(i), QStringLiteral("1800*900*25"),
                      QStringLiteral("张"), QStringLiteral("12"), QStringLiteral("350.5"), QStringLiteral("4206"),
                      QStringLiteral("华东木业有限公司"), i == 3 ? remark : QString()});
    for (int c = 1; c <= 9; ++c)
        g_nPrintColumn[c] = 1;
    AnswerParams();
    SetPrinterDialogHook([this](QPrinter& printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(m_home.File(QStringLiteral("out.pdf")));
        printer.setPageSize(QPageSize(QPageSize::A4));
        printer.setPageOrientation(QPageLayout::Portrait);
        return true;
    });
    ASSERT_TRUE(PrintGrid(table, QStringLiteral("制单人:张三"), {}, {}));
    // only what lies on the page is read back
    const QString text = TestFiles::PdfText(m_home.File(QStringLiteral("out.pdf")), false).remove(QLatin1Char('\n'));
    for (const QString& word : {QStringLiteral("采购产品清单"), QStringLiteral("供应商"), remark,
                                QStringLiteral("壹万贰仟陆佰壹拾捌元整")})
        EXPECT_TRUE(text.contains(word)) << qPrintable(word) << " " << qPrintable(text);
}

TEST_F(GridPrintTest, FitToPageTurnsOrShrinks)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setResolution(180);
    printer.setFullPage(true);
    printer.setPageSize(QPageSize(QPageSize::A4)); // 1488 × 2105 at 180 dpi
    const struct {
        int width, height;
        QPageLayout::Orientation from, to;
        double scale;
    } cases[] = {
        {1400, 2000, QPageLayout::Portrait, QPageLayout::Portrait, 1},   // fits as it is
        {2000, 1400, QPageLayout::Portrait, QPageLayout::Landscape, 1},  // fits turned
        {2000, 0, QPageLayout::Portrait, QPageLayout::Landscape, 1},     // any height
        {1400, 2000, QPageLayout::Landscape, QPageLayout::Portrait, 1},  // a landscape choice turned back
        {1000, 900, QPageLayout::Landscape, QPageLayout::Landscape, 1},  // the operator's landscape kept
        {4210, 0, QPageLayout::Portrait, QPageLayout::Landscape, 0.5},   // shrunk on the wider page
        {1488, 4210, QPageLayout::Portrait, QPageLayout::Portrait, 0.5}, // shrunk on the higher page
    };
    for (const auto& c : cases) {
        printer.setPageOrientation(c.from);
        const double scale = FitToPage(printer, c.width, c.height);
        EXPECT_EQ(printer.pageLayout().orientation(), c.to) << c.width << "x" << c.height;
        EXPECT_NEAR(scale, c.scale, 0.001) << c.width << "x" << c.height;
    }
}

// A print into a file asks for its printer and file each time: the second print of the run
// does not go silently into the first one's PDF. The printer chosen is kept all the same.
TEST_F(GridPrintTest, APrintToAFileAsksForItsFileEachTime)
{
    const CGridPrintTable table = Goods(3);
    AnswerParams();
    AnswerPrinterWithPdf(QStringLiteral("A-voucher.pdf"));
    ASSERT_TRUE(PrintGrid(table, {}, {}, {}));
    ASSERT_TRUE(g_hPrintDC);
    const QString first = m_home.File(QStringLiteral("A-voucher.pdf"));
    QFile f(first);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray firstBytes = f.readAll();
    f.close();
    ASSERT_FALSE(firstBytes.isEmpty());

    // the next print asks again: another file is chosen, the first stays as it was
    AnswerPrinterWithPdf(QStringLiteral("B-stock.pdf"));
    ASSERT_TRUE(PrintGrid(Goods(5), {}, {}, {}));
    EXPECT_EQ(m_printerDialogs, 2);
    EXPECT_EQ(m_paramDialogs, 2);
    EXPECT_TRUE(QFile::exists(m_home.File(QStringLiteral("B-stock.pdf"))));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), firstBytes);
    f.close();

    // cancelled: nothing is printed, the first file untouched
    SetPrinterDialogHook([this](QPrinter&) {
        ++m_printerDialogs;
        return false;
    });
    EXPECT_FALSE(PrintGrid(Goods(4), {}, {}, {}));
    EXPECT_EQ(m_printerDialogs, 3);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), firstBytes);
}

TEST_F(GridPrintTest, HeaderOnlyGridPrintsNothing)
{
    const CGridPrintTable table = Goods(0);
    AnswerParams();
    AnswerPrinterWithPdf();
    EXPECT_FALSE(PrintGrid(table, {}, {}, {}));
    EXPECT_EQ(m_paramDialogs, 0);
    EXPECT_EQ(m_printerDialogs, 0);
    EXPECT_FALSE(QFile::exists(PrintInfoPath()));
}

TEST_F(GridPrintTest, CancelledParametersWriteNothing)
{
    const CGridPrintTable table = Goods(3);
    CPrintParamDlg::SetModalHook([](CPrintParamDlg&) { return int(IDCANCEL); });
    AnswerPrinterWithPdf();
    EXPECT_FALSE(PrintGrid(table, {}, {}, {}));
    EXPECT_FALSE(QFile::exists(PrintInfoPath()));
    EXPECT_EQ(m_printerDialogs, 0);
}

TEST_F(GridPrintTest, CancelledPrinterKeepsTheWrittenFiles)
{
    const CGridPrintTable table = Goods(3);
    AnswerParams([](CPrintParamDlg& dlg) { dlg.m_strExtra = QStringLiteral("送货上门"); });
    SetPrinterDialogHook([](QPrinter&) { return false; });
    EXPECT_FALSE(PrintGrid(table, {}, {}, {}));
    EXPECT_FALSE(g_hPrintDC);
    EXPECT_TRUE(QFile::exists(PrintInfoPath()));
    EXPECT_EQ(ReadReportRemark(QStringLiteral("库存")), QStringLiteral("送货上门\r\n"));
}

TEST_F(GridPrintTest, StoredParametersAndRemarkSeedTheDialog)
{
    const CGridPrintTable table = Goods(3);
    PrintParams p;
    p.nLeft = 120;
    p.nTop = 40;
    p.nPageRows = 20;
    p.nHeadFont = 0; // an old file with a zero height
    p.nBodyFont = 25;
    WritePrintInfo(PrintInfoPath(), p);
    WriteReportRemark(QStringLiteral("库存"), QStringLiteral("第一条\r\n\r\n第二条"));
    PrintParams seen;
    QString title;
    AnswerParams([&](CPrintParamDlg& dlg) {
        seen = dlg.Params();
        title = dlg.m_strTitle;
        dlg.m_strTitle = QStringLiteral("../月底/库存");
    });
    AnswerPrinterWithPdf();
    ASSERT_TRUE(PrintGrid(table, {}, {}, {}));
    EXPECT_EQ(title, QStringLiteral("库存"));
    EXPECT_EQ(seen.nLeft, 120);
    EXPECT_EQ(seen.nPageRows, 20);
    EXPECT_EQ(seen.nHeadFont, 1);
    EXPECT_EQ(seen.nBodyFont, 25);
    EXPECT_EQ(m_seenExtra, QStringLiteral("第一条\r\n第二条\r\n"));
    // the edited title names the remark file, inside the data folder
    EXPECT_TRUE(QFile::exists(theApp.m_strDataDir + QStringLiteral(".._月底_库存_打印备注.txt")));
    EXPECT_EQ(QDir(m_home.Dir()).entryList({QStringLiteral("*打印备注*")}, QDir::Files).size(), 0);
}

TEST_F(GridPrintTest, PreviewRendersThePagesOnTheKeptPrinter)
{
    const CGridPrintTable table = Goods(12);
    AnswerParams([](CPrintParamDlg& dlg) { dlg.m_nPageRows = 5; });
    AnswerPrinterWithPdf();
    g_strPrintRemark = QStringLiteral("请核对");
    bool shown = false;
    QTimer::singleShot(0, [&] {
        if (auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            shown = true;
            dlg->reject(); // closed without printing
        }
    });
    EXPECT_FALSE(PreviewGrid(table, {}, {}, {}));
    EXPECT_TRUE(shown);
    EXPECT_EQ(g_nPrintColumn[0], 1); // the pages were laid out
    EXPECT_TRUE(g_hPrintDC);
    EXPECT_TRUE(g_strPrintRemark.isEmpty());
    EXPECT_FALSE(QFile::exists(m_home.File(QStringLiteral("out.pdf"))));
}

TEST_F(GridPrintTest, GridControlPrintsThroughItsAdapter)
{
    CGridCtrl grid;
    grid.ResizeCols(3);
    grid.SetHeaderRows(1);
    grid.SetHeaderCols(1);
    grid.ResizeRows(4);
    grid.SetCellText(0, 1, QStringLiteral("名称"));
    grid.SetCellText(0, 2, QStringLiteral("金额"));
    for (int r = 1; r < 4; ++r) {
        grid.SetCellText(r, 0, QString::number(r));
        grid.SetCellText(r, 1, QStringLiteral("餐桌%1").arg(r));
        grid.SetCellText(r, 2, QStringLiteral("100"));
    }
    grid.SetWindowText(QStringLiteral("销货清单"));
    g_nPrintColumn[1] = g_nPrintColumn[2] = 1;
    AnswerParams();
    AnswerPrinterWithPdf();
    ASSERT_TRUE(PrintGrid(&grid, {}, {}, {}));
    const QString text = PdfText(m_home.File(QStringLiteral("out.pdf")));
    EXPECT_TRUE(text.contains(QStringLiteral("销货清单")));
    EXPECT_TRUE(text.contains(QStringLiteral("餐桌3")));
    EXPECT_TRUE(text.contains(QStringLiteral("100.00")));
    EXPECT_TRUE(text.contains(QStringLiteral("合计金额：叁佰元整"))) << qPrintable(text);
    EXPECT_FALSE(text.contains(QStringLiteral("第1页")));
}

// A grid whose rows read their texts from a row source prints those texts, and an edited
// cell's own text.
TEST_F(GridPrintTest, RowSourceTextsArePrinted)
{
    CGridCtrl grid;
    grid.ResizeCols(3);
    grid.SetHeaderRows(1);
    grid.SetHeaderCols(1);
    grid.SetCellText(0, 1, QStringLiteral("名称"));
    grid.SetCellText(0, 2, QStringLiteral("金额"));
    grid.SetRowSource(1, 3, [](int row, int col) {
        return col == 0 ? QString::number(row + 1) : col == 1 ? QStringLiteral("书柜%1").arg(row) : QStringLiteral("10");
    });
    grid.SetCellText(3, 1, QStringLiteral("改过的"));
    grid.SetWindowText(QStringLiteral("销货清单"));
    g_nPrintColumn[1] = g_nPrintColumn[2] = 1;
    AnswerParams();
    AnswerPrinterWithPdf();
    ASSERT_TRUE(PrintGrid(&grid, {}, {}, {}));
    const QString text = PdfText(m_home.File(QStringLiteral("out.pdf")));
    EXPECT_TRUE(text.contains(QStringLiteral("书柜0")));
    EXPECT_TRUE(text.contains(QStringLiteral("书柜1")));
    EXPECT_FALSE(text.contains(QStringLiteral("书柜2")));
    EXPECT_TRUE(text.contains(QStringLiteral("改过的")));
    EXPECT_TRUE(text.contains(QStringLiteral("合计金额：叁拾元整"))) << qPrintable(text);
}

} // namespace

// A print reads the rows the grid showed at its press: the screen may go on adding rows or
// fill its grid anew while the pages are made beside the window, and the operator is told
// which rows were printed. A grid still filling that shows no row yet says so.
TEST_F(GridPrintTest, APrintTakesTheRowsShownAtItsPressWhileTheGridChanges)
{
    CGridCtrl grid;
    grid.ResizeCols(3);
    grid.SetHeaderRows(1);
    grid.SetHeaderCols(1);
    grid.SetCellText(0, 1, QStringLiteral("名称"));
    grid.SetCellText(0, 2, QStringLiteral("金额"));
    grid.SetWindowText(QStringLiteral("销货清单"));
    g_nPrintColumn[1] = g_nPrintColumn[2] = 1;
    AnswerParams();
    AnswerPrinterWithPdf();
    grid.SetStillFilling(true);
    EXPECT_FALSE(PrintGrid(&grid, {}, {}, {}));
    EXPECT_EQ(m_paramDialogs, 0);
    EXPECT_EQ(m_messages, QStringList{QStringLiteral("表中还没有可打印的行：表中的行还在读取，请稍后再打印。")});
    m_messages.clear();

    // the screen's rows, read from what it keeps
    auto names = std::make_shared<std::vector<QString>>();
    for (int i = 1; i <= 2000; ++i)
        names->push_back(QStringLiteral("书柜%1").arg(i));
    const RowTextFn source = [names](int row, int col) {
        return col == 0 ? QString::number(row + 1) : col == 1 ? names->at(size_t(row)) : QStringLiteral("10");
    };
    grid.SetRowSource(1, 2000, source);
    // at each refresh of the job's window the screen reads more rows, or fills the grid anew
    int ticks = 0;
    const CJobDlg::TickHook previous = CJobDlg::SetTickHook([&](CJobDlg&) {
        if (++ticks % 2) {
            for (int i = 0; i < 3000; ++i)
                names->push_back(QStringLiteral("后来的"));
            grid.AppendSourceRows(3000);
        } else {
            *names = std::vector<QString>(500, QStringLiteral("换过的"));
            grid.ResizeRows(1);
            grid.SetRowSource(1, 500, source);
        }
    });
    const bool printed = PrintGrid(&grid, {}, {}, {});
    CJobDlg::SetTickHook(previous);
    ASSERT_TRUE(printed);
    EXPECT_GE(ticks, 1) << "the grid did not change during the print";
    EXPECT_EQ(m_messages, QStringList{QStringLiteral(
                              "打印的是按下“打印”时表中已有的2000行；表中的行还在读取，之后读到的行没有打印。")});
    const QString text = PdfText(m_home.File(QStringLiteral("out.pdf")));
    EXPECT_TRUE(text.contains(QStringLiteral("书柜2000")));
    EXPECT_FALSE(text.contains(QStringLiteral("后来的")));
    EXPECT_FALSE(text.contains(QStringLiteral("换过的")));
}

// A list the screen wrote into the grid itself: the print reads the cells of the press while
// the screen writes over them, removes rows and refills the grid, and taking them holds the
// window's thread no longer for a long list than for a short one.
TEST_F(GridPrintTest, APrintOfWrittenRowsTakesThemAtItsPressWhileTheGridChanges)
{
    CGridCtrl grid;
    grid.ResizeCols(5);
    grid.SetHeaderRows(1);
    grid.SetHeaderCols(1);
    grid.SetCellText(0, 1, QStringLiteral("名称"));
    grid.SetCellText(0, 2, QStringLiteral("金额"));
    grid.SetWindowText(QStringLiteral("收支明细"));
    auto fill = [&grid](int rows) {
        grid.ResizeRows(1);
        grid.ResizeRows(rows + 1);
        for (int r = 1; r <= rows; ++r) {
            grid.SetCellText(r, 0, QString::number(r));
            grid.SetCellText(r, 1, QStringLiteral("书桌%1").arg(r));
            grid.SetCellText(r, 2, QStringLiteral("10"));
            grid.SetCellText(r, 3, QStringLiteral("备注"));
        }
    };
    g_nPrintColumn[1] = g_nPrintColumn[2] = g_nPrintColumn[3] = 1;
    AnswerPrinterWithPdf();

    // a long list holds the window's thread no longer than a short one before the parameters
    // are asked (a copy of its texts took about 60 ms more here, seconds at a real list's size):
    // the least of a few presses at each length (a busy machine makes one press dearer than
    // another), the long one within twice the short one and a small constant
    auto cpuMs = [] {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return double(t.tv_sec) * 1000.0 + double(t.tv_nsec) / 1e6;
    };
    auto heldBeforeTheParameters = [&](int rows) {
        fill(rows);
        double least = -1;
        for (int i = 0; i < 3; ++i) {
            double held = -1;
            const double pressed = cpuMs();
            CPrintParamDlg::SetModalHook([&](CPrintParamDlg&) {
                held = cpuMs() - pressed;
                return int(IDCANCEL);
            });
            EXPECT_FALSE(PrintGrid(&grid, {}, {}, {}));
            EXPECT_GE(held, 0);
            least = least < 0 ? held : std::min(least, held);
        }
        return least;
    };
    heldBeforeTheParameters(300); // the dialog's first build
    const double shortList = heldBeforeTheParameters(300);
    const double longList = heldBeforeTheParameters(300000);
    EXPECT_LT(longList, 2 * shortList + 25) << "taking the rows of the press held the window's thread: " << longList
                                            << " ms against " << shortList << " ms";

    // while the job prints, the screen writes over the rows, removes some and refills the grid
    fill(3000);
    AnswerParams([](CPrintParamDlg& dlg) { dlg.m_nPageRows = 40; });
    int ticks = 0;
    const CJobDlg::TickHook previous = CJobDlg::SetTickHook([&](CJobDlg&) {
        switch (++ticks % 3) {
        case 1:
            for (int r = 1; r <= 200; ++r)
                grid.SetCellText(r, 1, QStringLiteral("改过的"));
            break;
        case 2:
            grid.RemoveRows(1, 100);
            break;
        default:
            grid.ResizeRows(1);
            grid.ResizeRows(301);
            for (int r = 1; r <= 300; ++r)
                grid.SetCellText(r, 1, QStringLiteral("换过的"));
        }
    });
    const bool printed = PrintGrid(&grid, {}, {}, {});
    CJobDlg::SetTickHook(previous);
    ASSERT_TRUE(printed);
    EXPECT_GE(ticks, 1) << "the grid did not change during the print";
    const QString text = PdfText(m_home.File(QStringLiteral("out.pdf")));
    EXPECT_TRUE(text.contains(QStringLiteral("书桌1")));
    EXPECT_TRUE(text.contains(QStringLiteral("书桌3000")));
    EXPECT_FALSE(text.contains(QStringLiteral("改过的")));
    EXPECT_FALSE(text.contains(QStringLiteral("换过的")));
}

// 打印 into a PDF on a disk that takes no more (a file-size limit stands for it: nothing
// written, or the file cut short): the operator is told that the disk is full and that the
// file did not change; the PDF printed before stays whole and nothing is left beside it. What
// a print whose program was ended left beside the file goes at the next print into it.
TEST_F(GridPrintTest, APrintIntoAFileOnAFullDiskIsToldAndTheOldFileStays)
{
    const CGridPrintTable table = Goods(3000);
    AnswerParams();
    AnswerPrinterWithPdf();
    m_home.WriteBytes(QStringLiteral("out.pdf"), "the print of yesterday");
    const auto beside = [this] {
        return QDir(m_home.Dir()).entryList({QStringLiteral("*.pdf*")}, QDir::Files | QDir::Hidden);
    };
    // a list, and a form (a bill, a card) of many pages
    const struct {
        const char* name;
        std::function<bool()> print;
    } prints[] = {
        {"list", [&] { return PrintGrid(table, {}, {}, {}); }},
        {"form", [] {
             return Forms::Run(nullptr, QStringLiteral("合格证"), [](CFormSurface& s) {
                 for (int page = 0; page < 200; ++page) {
                     for (int line = 0; line < 40; ++line)
                         s.Text(10, 10 + line * 20, QStringLiteral("合格证第%1页第%2行").arg(page).arg(line));
                     s.EndPage();
                 }
             });
         }},
    };
    for (const auto& p : prints)
        for (const rlim_t limit : {rlim_t(0), rlim_t(56 * 1024)}) {
            SCOPED_TRACE(std::string(p.name) + " " + std::to_string(limit));
            m_messages.clear();
            bool printed = true;
            {
                CFileSizeLimit full(limit);
                printed = p.print();
            }
            EXPECT_FALSE(printed);
            ASSERT_EQ(m_messages.size(), 1);
            EXPECT_TRUE(m_messages[0].contains(QStringLiteral("磁盘已满"))) << qPrintable(m_messages[0]);
            EXPECT_TRUE(m_messages[0].contains(QStringLiteral("文件没有改变"))) << qPrintable(m_messages[0]);
            EXPECT_EQ(m_home.ReadBytes(QStringLiteral("out.pdf")), QByteArray("the print of yesterday"));
            EXPECT_EQ(beside(), QStringList{QStringLiteral("out.pdf")});
        }

    m_messages.clear();
    const QString left = QStringLiteral(".out.pdf.%1.5eed.tmp").arg(EndedProcess());
    m_home.WriteBytes(left, "%PDF-1.4 half a print");
    ASSERT_TRUE(PrintGrid(Goods(3), {}, {}, {}));
    EXPECT_TRUE(m_messages.isEmpty()) << qPrintable(m_messages.join(QLatin1Char('|')));
    EXPECT_EQ(beside(), QStringList{QStringLiteral("out.pdf")});
    EXPECT_TRUE(PdfText(m_home.File(QStringLiteral("out.pdf"))).contains(QStringLiteral("沙发3")));
}

// A form taller than the page, printed the way the screens print forms (Forms::Run): it is
// shrunk to the page, and every line of it is on the page, the last one too.
TEST_F(GridPrintTest, AFormTallerThanThePageIsPrintedWhole)
{
    AnswerPrinterWithPdf(QStringLiteral("form.pdf"));
    const int lines = 60; // 50 pixels apart: 3,000 pixels, the A4 page is 2,105 high at 180 dpi
    ASSERT_TRUE(Forms::Run(nullptr, QStringLiteral("生产制造单"), [](CFormSurface& s) {
        for (int line = 0; line < lines; ++line)
            s.Text(10, 10 + line * 50, QStringLiteral("制造单第%1行").arg(line + 1));
    }));
    const QVector<QVector<PdfWord>> pages = PdfWords(m_home.File(QStringLiteral("form.pdf")));
    ASSERT_EQ(pages.size(), 1);
    QStringList seen;
    for (const PdfWord& w : pages[0]) {
        seen << w.text;
        EXPECT_LT(w.yMax, 842.0) << w.text.toStdString() << " below the page";
    }
    for (int line = 1; line <= lines; ++line)
        EXPECT_TRUE(seen.contains(QStringLiteral("制造单第%1行").arg(line))) << line << ": " << seen.join(u' ').toStdString();
}

// A table wider than the page is shrunk so far that its right margin is as wide as its left
// one, and fourteen columns of long texts stay readable: an automatic column grows to its
// texts only so far (a longer text is printed smaller and cut).
TEST_F(GridPrintTest, AWideTableKeepsItsRightMarginAndStaysReadable)
{
    const struct {
        int columns;
        int chars; // of each cell
    } cases[] = {{14, 120}, {9, 12}, {4, 6}};
    for (const auto& c : cases) {
        QStringList headers;
        for (int i = 1; i <= c.columns; ++i)
            headers << QStringLiteral("第%1列").arg(i);
        CGridPrintTable table(QStringLiteral("宽表"), headers);
        for (int r = 0; r < 5; ++r)
            table.AddRow(QStringList(c.columns, QString(c.chars, QChar(0x6728)))); // 木…
        std::fill(std::begin(g_nPrintColumn), std::end(g_nPrintColumn), 0);
        for (int i = 1; i <= c.columns; ++i)
            g_nPrintColumn[i] = 1;
        g_nHeadFontSize = 50;
        g_nBodyFontSize = 30;
        std::unique_ptr<QPrinter> printer = MakePrinter();
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(m_home.File(QStringLiteral("wide.pdf")));
        printer->setPageSize(QPageSize(QPageSize::A4));
        printer->setPageOrientation(QPageLayout::Portrait);
        GridPrintJob job;
        job.strTitle = table.GetTitle();
        job.params.nLeft = 100;
        job.params.nTop = 50;
        job.params.nPageRows = 10;
        job.params.nHeadFont = 50;
        job.params.nBodyFont = 30;
        ASSERT_TRUE(PrintGridPages(*printer, table, job)) << c.columns;
        const QRect extent = GridPageExtent(printer.get(), table, 1, 6, job.strTitle, 100, 50);
        const int page = printer->pageLayout().fullRectPixels(printer->resolution()).width();
        const double leftMargin = extent.left() * job.scale;
        const double rightMargin = page - (extent.right() + 1) * job.scale;
        EXPECT_GE(rightMargin, leftMargin - 1) << c.columns << " columns at scale " << job.scale;
        // the table's text at 5 points at least
        EXPECT_GE(30 * job.scale * 72.0 / printer->resolution(), 5.0) << c.columns << " columns";
    }
}
