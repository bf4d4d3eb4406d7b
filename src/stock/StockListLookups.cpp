/*
 * Takes a stock list's grid, or one row of it, on to printing, a workbook, the warehouse
 * distribution, the trade history or the movement query. Fields are found by name through the
 * view's column function, so the display order does not matter. The functions for a single row
 * work from the cell texts and turn them back into numbers where needed.
 * WriteWarehouseDistribution stores a row in the database itself, and OpenWarehouseDistribution
 * calls it before its dialog so that the dialog opens on the stored state.
 */
#include "stock/StockListLookups.h"

#include "common/DetailListDlg.h"
#include "common/GridCtrl.h"
#include "common/GridPrint.h"
#include "common/GridWorkbook.h"
#include "common/PrintGlobals.h"
#include "common/ScreenOpeners.h"
#include "core/MessageBox.h"
#include "core/Utf8.h"
#include "core/VendaronApp.h"
#include "db/Connection.h"
#include "save/StockWriter.h"
#include "save/StockModel.h"
#include "stock/StockQueryDlg.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace StockListLookups {

namespace {

QString Cell(const StockListView& view, int row, const char* field)
{
    // Column 0 holds the row numbers, so it serves as "not found": a field without a column, or a
    // view without a column function, gives an empty text.
    const int c = view.column ? view.column(T(field)) : 0;
    return c > 0 ? view.grid->GetCellText(row, c) : QString();
}

} // namespace

void PreparePrint(const StockListView& view)
{
    view.grid->SetWindowText(T("库存"));
    // The print flags are global and shared between grids, so those left by an earlier print are
    // cleared before this list sets its own.
    std::fill(std::begin(g_nPrintColumn), std::end(g_nPrintColumn), 0);
    for (const char* field : {"产品类别", "产品名称", "规格型号", "单位", "库存数", "门店数", "仓库数", "备注"}) {
        const int c = view.column ? view.column(T(field)) : 0;
        if (c > 0 && c < PRINT_COLUMNS)
            g_nPrintColumn[c] = 1;
    }
}

bool Print(const StockListView& view)
{
    PreparePrint(view);
    return PrintGrid(view.grid, QString(), QString(), QString());
}

bool ExportExcel(const StockListView& view, const QString& path, QWidget* parent)
{
    // The grid is passed on by reference and must live until the export has ended, while the two
    // counts are fixed at the call.
    const CGridCtrl& grid = *view.grid;
    const int rowCount = view.rowCount;
    const int fieldCount = view.fieldCount;
    // the list is read row by row as the workbook is written, beside the window
    return ExportWorkbookBesideWindow(parent, path, [&grid, rowCount, fieldCount] {
        GridSheetRows sheet;
        // The row function is called after this block has returned, so it shares ownership of the
        // column list instead of referring to a local.
        auto columns = std::make_shared<std::vector<int>>();
        // Columns of 4 pixels or less count as hidden and are left out, titles and cells alike.
        for (int c = 1; c <= fieldCount && c < grid.GetCols(); ++c)
            if (grid.GetColPixels(c) > 4) {
                columns->push_back(c);
                sheet.titles << grid.GetCellText(0, c);
            }
        // The row count includes the title row: 101 rows give 100 sheet rows, and sheet row 0 is
        // grid row 1. A count of 0 gives an empty sheet.
        sheet.count = std::max(0, rowCount - 1);
        sheet.row = [&grid, columns](int i) {
            QStringList cells;
            cells.reserve(qsizetype(columns->size()));
            for (int c : *columns)
                cells << grid.GetCellText(i + 1, c); // "007" stays text
            return cells;
        };
        return std::vector<GridSheetRows>{sheet};
    });
}

bool WriteWarehouseDistribution(const QString& productCode, const QString& orderText)
{
    bool ok = false;
    const qlonglong code = productCode.trimmed().toLongLong(&ok);
    // A code that is not a whole number ends here, before the database is touched.
    if (!ok)
        return false;
    CDbConnection& conn = *theApp.m_pConnection;
    CRecordset product;
    product.Open(conn, T("SELECT * FROM 产品 WHERE 产品编码=?"), {code}, adOpenStatic);
    if (product.IsEOF())
        return false;
    bool isNumber = false;
    const qlonglong order = orderText.trimmed().toLongLong(&isNumber);
    // An order text that is empty or not a whole number is stored as NULL, "12" as 12.
    const QVariant orderValue = isNumber ? QVariant(order) : QVariant();
    CUnitOfWork work(conn);
    // MIN over no rows yields NULL, which tells that the product has no distribution row yet. With
    // several rows the one with the lowest 编号 is taken.
    const QVariant first = conn.QueryValue(T("SELECT MIN(编号) FROM 产品仓库分布 WHERE 产品编码=?"), {code});
    if (first.isNull()) {
        const QString warehouseCode = theApp.GetFieldText(product, T("仓库代号"));
        StockWriter::AddWarehouseRow(conn, {{T("产品编码"), code},
                                            {T("产品类别"), theApp.GetFieldText(product, T("产品类别"))},
                                            {T("产品名称"), theApp.GetFieldText(product, T("产品名称"))},
                                            {T("产品规格"), theApp.GetFieldText(product, T("规格型号"))},
                                            {T("产品数量"), StockModel::NumberOf(product.GetValue(T("仓库数")))},
                                            {T("仓库代号"), warehouseCode},
                                            {T("仓库名称"), theApp.GetWarehouseName(warehouseCode)},
                                            {T("排序号"), orderValue}});
    } else {
        // An existing row gets only its new order number; its quantity and names stay as they were
        // stored.
        StockWriter::UpdateWarehouseRow(conn, T("编号"), first, {{T("排序号"), orderValue}});
    }
    work.Commit();
    return true;
}

void OpenWarehouseDistribution(QWidget* parent, const StockListView& view, int row)
{
    const QString code = Cell(view, row, "产品编码");
    try {
        WriteWarehouseDistribution(code, Cell(view, row, "序号"));
    } catch (const CDbException& e) {
        // After a database error the dialog is not opened.
        AfxMessageBox(e.Description(), MB_OK | MB_ICONWARNING);
        return;
    }
    CDetailListDlg dlg(parent);
    dlg.m_nMode = 4;
    dlg.m_strCode = code;
    dlg.DoModal();
}

void OpenTradeHistory(QWidget* parent, const StockListView& view, int row)
{
    ScreenOpeners::OpenTradeHistory(parent, int(StockModel::Atof(Cell(view, row, "产品编码"))));
}

void OpenMovementQuery(QWidget* parent, const StockListView& view, int row)
{
    CStockQueryDlg dlg(parent);
    dlg.m_strProductCode = Cell(view, row, "产品编码");
    dlg.m_strCategory = Cell(view, row, "产品类别");
    dlg.m_strProductName = Cell(view, row, "产品名称");
    dlg.m_strUnit = Cell(view, row, "单位");
    dlg.m_strWarehouseCode = Cell(view, row, "仓库代号");
    dlg.m_dStoreBase = StockModel::Atof(Cell(view, row, "门店基数"));
    dlg.m_dWarehouseCount = StockModel::Atof(Cell(view, row, "仓库数"));
    dlg.m_dShopCount = StockModel::Atof(Cell(view, row, "门店数"));
    // The dialog gets the grid as a plain pointer, so the grid must outlive the modal run.
    dlg.m_pSourceGrid = view.grid;
    dlg.DoModal();
}

} // namespace StockListLookups
