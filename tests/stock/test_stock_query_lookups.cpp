// The stock list's lookups: print columns, the Excel copy, the warehouse distribution row.
#include "test_stock_query_fixture.h"
#include "support/PdfText.h"

#include "common/JobWindow.h"
#include "common/PrintGlobals.h"
#include "common/PrintParamDlg.h"
#include "common/Spreadsheet.h"
#include "stock/StockListLookups.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPrinter>
#include <QProcess>
#include <QStandardPaths>

namespace {

// Builds a stock list in a grid of its own and hands it to the lookups as a view, so print and
// Excel need no stock rows in the database. Column 0 carries no field, and columns 1 to 30 hold
// the fields. Print results are read from the shared column marks or a PDF, Excel results by
// reading the workbook back; the distribution test works on the database instead of the list.
class StockListLookupsTest : public StockQueryFixture {
protected:
    // A list with 30 columns titled as fields; column 3 hidden.
    StockListView View()
    {
        const char* named[] = {"产品编码", "产品类别", "产品名称", "规格型号", "单位", "库存数", "门店数", "仓库数", "备注", "序号"};
        m_list.ResizeCols(31);
        m_list.ResizeRows(3);
        for (int c = 1; c <= 30; ++c) {
            m_list.SetCellText(0, c, c <= 10 ? U(named[c - 1]) : QStringLiteral("F%1").arg(c));
            m_list.SetCellText(1, c, QStringLiteral("a%1").arg(c));
            m_list.SetCellText(2, c, QStringLiteral("b%1").arg(c));
            m_list.SetColPixels(c, 60);
        }
        // Width 0 is what hides a column: the Excel copy leaves it out, printing still marks it.
        m_list.SetColPixels(3, 0);
        m_list.SetCellText(1, 4, U("007"));
        StockListView view;
        view.grid = &m_list;
        view.rowCount = 3;
        view.fieldCount = 30;
        // Finds a field by its title in row 0; 0 means not found, as column 0 carries no field. It
        // reads m_list through this, so a view must not outlive the test object.
        view.column = [this](const QString& name) {
            for (int c = 1; c < m_list.GetCols(); ++c)
                if (m_list.GetCellText(0, c) == name)
                    return c;
            return 0;
        };
        return view;
    }
    CChoiceGridCtrl m_list;
};

TEST_F(StockListLookupsTest, PrintMarksExactlyItsEightColumns)
{
    const StockListView view = View();
    StockListLookups::PreparePrint(view);
    EXPECT_EQ(m_list.GetWindowText(), U("库存"));
    QVector<int> marked;
    for (int c = 0; c < PRINT_COLUMNS; ++c)
        if (g_nPrintColumn[c])
            marked << c;
    EXPECT_EQ(marked, (QVector<int>{2, 3, 4, 5, 6, 7, 8, 9})); // the hidden 产品名称 too
}

// 打印 to a PDF: the title "库存" heads the printed list.
TEST_F(StockListLookupsTest, PrintsTheListUnderItsTitle)
{
    const StockListView view = View();
    const QString pdf = m_home.File(U("库存.pdf"));
    CPrintParamDlg::SetModalHook([](CPrintParamDlg&) { return int(IDOK); });
    SetPrinterDialogHook([pdf](QPrinter& printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        return true;
    });
    const bool printed = StockListLookups::Print(view);
    // The hooks and the shared print DC are cleared before the first ASSERT, which would return
    // from the test on failure and leave them set for the next one.
    CPrintParamDlg::SetModalHook({});
    SetPrinterDialogHook({});
    g_hPrintDC.reset();
    ASSERT_TRUE(printed);
    ASSERT_GT(QFileInfo(pdf).size(), 0);
    // Text taken from a PDF can come back in compatibility forms of the Chinese characters; NFKC
    // turns them into the usual ones before the search.
    const QString out = TestFiles::PdfText(pdf).normalized(QString::NormalizationForm_KC);
    EXPECT_TRUE(out.contains(U("库存"))) << out.toStdString();
    EXPECT_TRUE(out.contains(U("007"))) << out.toStdString(); // 规格型号 of the first row
}

TEST_F(StockListLookupsTest, ExcelSkipsHiddenColumnsAndKeepsCodesAsText)
{
    const QString path = m_home.File(U("list.xlsx"));
    ASSERT_TRUE(StockListLookups::ExportExcel(View(), path));
    CWorkbook book;
    ASSERT_TRUE(ReadWorkbook(path, book));
    const CSheet& s = book.sheets[0];
    EXPECT_EQ(CellText(s.Cell(0, 2)), U("规格型号")); // 产品名称 hidden
    EXPECT_EQ(s.Cell(1, 2).toString(), U("007"));
    // From column 4 on, the sheet position is the grid column less 2, one for column 0 and one for
    // the hidden column 3: 28 gives 26.
    EXPECT_EQ(CellText(s.Cell(0, 26)), U("F28")); // the 27th column, AA
    EXPECT_EQ(ColumnLetters(26), U("AA"));
    EXPECT_EQ(s.RowCount(), 3);
    EXPECT_FALSE(StockListLookups::ExportExcel(View(), m_home.File(U("none/list.xlsx"))));
    EXPECT_EQ(m_messages.last(), U("Cannot   start   Excel."));
}

// EXCEL of a long list runs beside the window: its job window shows the stage, and 停止
// leaves the workbook written before as it was, with nothing said.
TEST_F(StockListLookupsTest, ExcelOfALongListIsWrittenBesideTheWindowAndStops)
{
    StockListView view = View();
    const int rows = 100001;
    m_list.ResizeRows(rows);
    for (int r = 3; r < rows; ++r)
        m_list.SetCellText(r, 1, QString::number(r));
    view.rowCount = rows;
    const QString path = m_home.File(U("list.xlsx"));
    m_home.WriteBytes(U("list.xlsx"), "the workbook of yesterday");
    QStringList stages;
    const CJobDlg::TickHook previous = CJobDlg::SetTickHook([&](CJobDlg& dlg) {
        stages << dlg.StageLabel()->text();
        dlg.close(); // 停止 (the close box)
    });
    m_messages.clear();
    const bool written = StockListLookups::ExportExcel(view, path);
    // The hook refers to local variables, so the previous one is put back as soon as the export
    // returns.
    CJobDlg::SetTickHook(previous);
    EXPECT_FALSE(written);
    EXPECT_FALSE(stages.isEmpty()) << "no job window";
    EXPECT_EQ(m_home.ReadBytes(U("list.xlsx")), QByteArray("the workbook of yesterday"));
    EXPECT_EQ(QDir(m_home.Dir()).entryList({U("*.tmp")}, QDir::Files | QDir::Hidden), QStringList());
    EXPECT_TRUE(m_messages.isEmpty()) << m_messages.join(U("|")).toStdString();

    stages.clear();
    const CJobDlg::TickHook watch = CJobDlg::SetTickHook([&](CJobDlg& dlg) { stages << dlg.StageLabel()->text(); });
    ASSERT_TRUE(StockListLookups::ExportExcel(view, path));
    // watch holds the hook that was set before, not the one that fills stages.
    CJobDlg::SetTickHook(watch);
    EXPECT_TRUE(stages.contains(U("正在写Excel文件"))) << stages.join(U("|")).toStdString();
    CWorkbook book;
    ASSERT_TRUE(ReadWorkbook(path, book));
    EXPECT_EQ(book.sheets[0].RowCount(), rows);
    // The last row index is 100000, and its text was set from the same number; sheet column 0 is
    // grid column 1.
    EXPECT_EQ(CellText(book.sheets[0].Cell(rows - 1, 0)), QString::number(rows - 1));
}

TEST_F(StockListLookupsTest, WarehouseDistributionAddsARowOnlyWhenNoneExists)
{
    const qlonglong p = Product(2, 9);
    ASSERT_TRUE(StockListLookups::WriteWarehouseDistribution(QString::number(p), U("31")));
    CRecordset rs;
    rs.Open(Db(), U("SELECT * FROM 产品仓库分布 WHERE 产品编码=?"), {p});
    ASSERT_EQ(rs.GetRecordCount(), 1);
    EXPECT_DOUBLE_EQ(rs.GetValue(U("产品数量")).toDouble(), 9);
    EXPECT_EQ(rs.GetValue(U("仓库名称")).toString(), U("W1"));
    EXPECT_EQ(rs.GetValue(U("产品规格")).toString(), U("A1"));
    EXPECT_EQ(rs.GetValue(U("排序号")).toInt(), 31);

    Db().Execute(U("INSERT INTO 产品仓库分布 (产品编码, 仓库名称, 产品数量, 排序号) VALUES (?, 'W2', 1, 5)"), {p});
    // W1 already has a row for this product, so its 排序号 changes from 31 to 40 and the count stays
    // 2; the row of W2 keeps 5.
    ASSERT_TRUE(StockListLookups::WriteWarehouseDistribution(QString::number(p), U("40")));
    EXPECT_EQ(Count("产品仓库分布"), 2);
    EXPECT_EQ(Db().QueryValue(U("SELECT 排序号 FROM 产品仓库分布 WHERE 仓库名称='W1'")).toInt(), 40);
    EXPECT_EQ(Db().QueryValue(U("SELECT 排序号 FROM 产品仓库分布 WHERE 仓库名称='W2'")).toInt(), 5);
    // A product that does not exist gives false and adds no row.
    EXPECT_FALSE(StockListLookups::WriteWarehouseDistribution(U("4711"), U("1")));
    EXPECT_EQ(Count("产品仓库分布"), 2);
}

} // namespace
