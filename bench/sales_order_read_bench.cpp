// Reading a production order of 500 lines into a sales bill on 100,000 products (one bound
// product check per line), on the file and on the server, against as many raw keyed
// lookups (raw SQLite, raw libpq), and writing the 500-line
// bill grid to a workbook against a plain libxlsxwriter loop writing the same cells. Prints
// the times and the ratios (goals: read under 100 ms and within 2x; export under 300 ms and
// within 2x).
#include "BenchApp.h"
#include "BenchData.h"
#include "BenchTimes.h"
#include "common/ChoiceGridCtrl.h"
#include "common/GridWorkbook.h"
#include "common/Spreadsheet.h"
#include "core/MessageBox.h"
#include "core/Rights.h"
#include "core/VendaronApp.h"
#include "db/Recordset.h"
#include "sales/SalesBill.h"
#include "sales/SalesPrint.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <xlsxwriter.h>

#include <cstdio>

namespace {

constexpr int kProducts = 100000;
// Used just in the report's text. The real number of lines follows from the product filter in
// ReadEnv: codes 1 to 100,000 divisible by 200 give 500, so the three numbers must be changed
// together.
constexpr int kLines = 500;

BenchData::Spec ReadSpec()
{
    return BenchData::ProductsOnly(kProducts);
}

// A sales bill without its screen: it owns the three grids and points the base class at them.
// Inside this struct, bill is the grid, not the sales bill.
struct Bill : CSalesBill {
    CChoiceGridCtrl catalogue, bill, door;
    Bill()
    {
        m_gridCatalogue = &catalogue;
        m_gridBill = &bill;
        m_gridDoorSize = &door;
    }
    // Takes the bill back to its heading row. The row count includes that row, so the per-line
    // arrays keep one entry for it and stay in step with the grid. The record of orders read is
    // cleared too, so that the same order can be read again from a clean start.
    void Empty()
    {
        m_nBillRows = 1;
        m_lineCredit.assign(1, {});
        m_lineOrderKey.assign(1, 0);
        m_readOrders.clear();
        bill.ResizeRows(1);
    }
};

// Shared by all four benchmarks: the order in the database, the product codes of its lines, and a
// bill that already holds them.
struct ReadEnv {
    QTemporaryDir dir;
    Bill bill;
    qlonglong order = 0;
    QVector<qlonglong> codes;
    ReadEnv()
    {
        BenchApp::OpenWorkingCopy(BenchData::CachedAccountSet(ReadSpec()), dir.path());
        theApp.LoadWarehouseTables();
        g_nRights = RIGHTS_ADMIN;
        CDbConnection& conn = *theApp.m_pConnection;
        conn.Execute(QStringLiteral("INSERT INTO 生产单 (单据编号, 经手人, 客户) VALUES ('B1', '王五', '老李')"));
        // The order just inserted is taken to be the one with the highest key.
        order = conn.QueryValue(QStringLiteral("SELECT MAX(生产单编码) FROM 生产单")).toLongLong();
        // Copies the lines straight from the product table, so their names, specifications and
        // units agree with the products they are checked against.
        conn.Execute(QStringLiteral("INSERT INTO 生产明细 (生产单编码, 产品编码, 产品类别, 产品名称, 规格, 单位, 数量, "
                                    "仓库代号, 客户, 面料) SELECT ?, 产品编码, 产品类别, 产品名称, 规格型号, 单位, 2, "
                                    "仓库代号, '老李', '棉' FROM 产品 WHERE 产品编码 % 200 = 0"),
                     {order});
        CRecordset rs;
        // The codes are read back from the stored lines, so the raw side looks up exactly the
        // products of this order.
        rs.OpenReadOnly(conn, QStringLiteral("SELECT 产品编码 FROM 生产明细 WHERE 生产单编码=?"), {order});
        for (; !rs.IsEOF(); rs.MoveNext())
            codes << rs.GetValue(0).toLongLong();
        // Mode, rights, header and grid are prepared once; later reads empty the rows and leave
        // this set-up as it is.
        bill.m_strMode = QStringLiteral("销售单");
        bill.CheckRightsAndWarehouses(g_nRights);
        bill.PrepareHeader();
        bill.PrepareBillGrid();
        bill.m_strBillDate = QStringLiteral("2026-12-14");
        // Fills the bill here, so the export benchmarks have rows even when a filter leaves out
        // ReadOrder.
        Read();
    }
    void Read()
    {
        bill.Empty();
        bill.m_strFind = QString::number(order);
        bill.OnReadOrder();
    }
};

BenchApp::CEnvOnce<ReadEnv> Env;

void ReadOrder(benchmark::State& state)
{
    ReadEnv& env = Env();
    // Repeats the steps of Read() instead of calling it, so that emptying the bill and setting the
    // order number stay outside the timing.
    for (auto _ : state) {
        state.PauseTiming();
        env.bill.Empty();
        env.bill.m_strFind = QString::number(env.order);
        state.ResumeTiming();
        env.bill.OnReadOrder();
    }
    state.counters["lines"] = env.bill.m_nBillRows - 1;
}

void ReadRaw(benchmark::State& state)
{
    ReadEnv& env = Env();
    BenchApp::CRawStatement st(QStringLiteral("SELECT 产品名称, 规格型号, 零售价, 产品编号 FROM 产品 WHERE 产品编码=?"));
    int found = 0;
    for (auto _ : state) {
        // Reset in each iteration, so the counter shows the lines of one pass and not the sum of
        // three.
        found = 0;
        for (qlonglong code : env.codes)
            found += st.Rows({code});
    }
    state.counters["lines"] = found;
}

// The visible columns of the bill, as the screen's EXCEL command takes them.
std::vector<int> Columns(const Bill& b)
{
    // Returns grid positions, not field numbers; titles are found through m_nBillOrder. Column 0
    // is skipped, and a column of 4 pixels or less counts as hidden.
    std::vector<int> columns;
    for (int col = 1; col <= b.m_nBillFields; ++col)
        if (b.m_gridBill->GetColPixels(col) > 4)
            columns.push_back(col);
    return columns;
}

void Export(benchmark::State& state)
{
    ReadEnv& env = Env();
    const QString path = env.dir.filePath(QStringLiteral("bill.xlsx"));
    const std::vector<int> columns = Columns(env.bill);
    // Collecting the texts from the grid is part of the measured time here, while the raw side has
    // them ready beforehand.
    for (auto _ : state) {
        GridSheet sheet;
        for (int col : columns)
            sheet.titles << env.bill.m_szBillField[env.bill.m_nBillOrder[col]];
        for (int r = 1; r < env.bill.m_nBillRows; ++r) {
            QStringList row;
            for (int col : columns)
                row << env.bill.m_gridBill->GetCellText(r, col);
            sheet.rows.push_back(row);
        }
        WriteGridWorkbook(path, {sheet});
    }
    state.counters["rows"] = env.bill.m_nBillRows - 1;
}

// The same cells through libxlsxwriter directly, the texts taken from the grid beforehand.
void ExportRaw(benchmark::State& state)
{
    ReadEnv& env = Env();
    const QByteArray path = env.dir.filePath(QStringLiteral("raw.xlsx")).toLocal8Bit();
    const std::vector<int> columns = Columns(env.bill);
    QVector<QVector<QByteArray>> cells;
    // Runs parallel to cells, with the same row and column indexes. Deciding number or text here
    // keeps that test out of the raw timing.
    QVector<QVector<bool>> numbers;
    for (int r = 1; r < env.bill.m_nBillRows; ++r) {
        QVector<QByteArray> row;
        QVector<bool> kinds;
        for (int col : columns) {
            const QString text = env.bill.m_gridBill->GetCellText(r, col);
            row << text.toUtf8();
            kinds << CXlsxWriter::IsPlainNumber(text);
        }
        cells << row;
        numbers << kinds;
    }
    for (auto _ : state) {
        // workbook_close writes the file and frees the workbook with its sheets, so every
        // iteration has to create a new one.
        lxw_workbook* book = workbook_new(path.constData());
        lxw_worksheet* sheet = workbook_add_worksheet(book, "Sheet1");
        for (size_t i = 0; i < columns.size(); ++i)
            worksheet_write_string(sheet, 0, lxw_col_t(i),
                                   env.bill.m_szBillField[env.bill.m_nBillOrder[columns[i]]].toUtf8().constData(),
                                   nullptr);
        // Row 0 of the sheet holds the titles, so cells[0], the bill's first line, goes to sheet
        // row 1.
        for (int r = 0; r < cells.size(); ++r)
            for (int i = 0; i < cells[r].size(); ++i) {
                if (cells[r][i].isEmpty())
                    continue;
                // Plain numbers are stored as numeric cells and everything else as text, so "12.5"
                // becomes the number 12.5.
                if (numbers[r][i])
                    worksheet_write_number(sheet, lxw_row_t(r + 1), lxw_col_t(i), cells[r][i].trimmed().toDouble(),
                                           nullptr);
                else
                    worksheet_write_string(sheet, lxw_row_t(r + 1), lxw_col_t(i), cells[r][i].constData(), nullptr);
            }
        workbook_close(book);
    }
}

} // namespace

// The report finds the times by these function names, so renaming a function means changing main
// as well.
BENCHMARK(ReadOrder)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(ReadRaw)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(Export)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(ExportRaw)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv)
{
    // Set before the benchmarks start, because the environment already reads an order while it is
    // built. Every question is answered with yes, so no message box waits for an operator.
    SetMessageBoxHook([](const QString&, unsigned) { return int(IDYES); });
    return BenchApp::RunOnEngines(
        argc, argv,
        [](const CTimesReporter& reporter) {
            const double read = reporter.Time("ReadOrder"), ratio = reporter.Ratio("ReadOrder", "ReadRaw");
            // A time or ratio of zero also prints MISSED, so a benchmark that did not run cannot
            // pass. The export line below prints its figures without a verdict.
            std::printf("\nRead a %d-line order into a sales bill on %d products: %.1f ms, %.2fx as many raw keyed "
                        "lookups (goal < 100 ms, 2x)%s\n",
                        kLines, kProducts, read, ratio, read > 0 && read < 100 && ratio > 0 && ratio <= 2 ? "" : "   MISSED");
            std::printf("Export the %d-line bill grid to a workbook:         %.1f ms, %.2fx a plain libxlsxwriter loop "
                        "(goal < 300 ms, 2x)\n",
                        kLines, reporter.Time("Export"), reporter.Ratio("Export", "ExportRaw"));
        },
        [] { Env.Drop(); });
}
