#pragma once
// The stock list's commands that put the list out or open another screen for the product
// of a row: 打印, EXCEL, 仓库分布, 进销明细 and 出入库明细. They read the list through a
// view of its grid and never change the list.
//
//   StockListView view{grid, rowCount, fieldCount, [&](const QString& f) { return column of f; }};
//   StockListLookups::Print(view);
//   StockListLookups::OpenMovementQuery(this, view, curRow);

#include <QString>

#include <functional>

class CGridCtrl;
class QWidget;

struct StockListView {
    CGridCtrl* grid = nullptr;
    int rowCount = 1;   // grid rows with the title row
    int fieldCount = 0; // fields of 产品 shown in columns 1..fieldCount
    // The display column of a field of 产品 by name; 0 when the list has none.
    std::function<int(const QString& fieldName)> column;
};

namespace StockListLookups {

// 打印 (laid out and printed beside the window, the grid not changed meanwhile): the title
// "库存" and the printed columns (产品类别, 产品名称, 规格型号, 单位, 库存数,
// 门店数, 仓库数, 备注, also when hidden on the screen).
void PreparePrint(const StockListView& view);
bool Print(const StockListView& view);
// EXCEL: the columns wider than 4 pixels, titles in row 1 and the list under them, to an
// .xlsx workbook, written beside the window over parent (stage, rows written, 停止; the grid
// must not change meanwhile). False ("Cannot   start   Excel.", or the full disk said) when it
// cannot be written, and when stopped (the old file kept).
bool ExportExcel(const StockListView& view, const QString& path, QWidget* parent = nullptr);
// 仓库分布, the table part: a 产品仓库分布 row for the product when it has none (from its
// 产品 row: 产品类别, 产品名称, 规格型号, 仓库数, 仓库代号 and the warehouse name), and
// 排序号 = orderText on its first row; in one transaction. False when the product is
// unknown (nothing written).
bool WriteWarehouseDistribution(const QString& productCode, const QString& orderText);
// The three lookups of a row: the list of the product's warehouse rows, its trade history
// and its movements.
void OpenWarehouseDistribution(QWidget* parent, const StockListView& view, int row);
void OpenTradeHistory(QWidget* parent, const StockListView& view, int row);
void OpenMovementQuery(QWidget* parent, const StockListView& view, int row);

} // namespace StockListLookups
