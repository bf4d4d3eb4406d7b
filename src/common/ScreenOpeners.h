#pragma once
// The screens one business folder opens in another. The business folders stand side by
// side and never include one another: a screen that opens another folder's screen calls
// one of the functions below with the parent widget and the plain values that screen
// needs, and gets back what it needs (accepted or cancelled, a chosen value).
//
// The application registers every entry once at start-up (app/ScreenOpenerRegistry).
// An entry that is not registered does nothing and answers "cancelled" (false, -1 or the
// value passed in unchanged), so a program that links one folder alone still runs; a test
// registers what it needs in Registered() and restores it afterwards.

#include "common/ProductionLines.h"

#include <QString>

#include <functional>

class CGridCtrl;
class CLineItemData;
class CProductDetailData;
class QWidget;
namespace BaseData {
struct NewParty;
}

namespace ScreenOpeners {

// What the stock movement query needs when opened for a line of another screen.
struct StockQueryRequest {
    QString callerMode;               // the opener's mode (销售单, 生产单 …)
    QString productCode, category, productName, unit, warehouseCode;
    // the opener's lines, whose chosen row is the line's: 下一个/上一个 step that choice
    CGridCtrl* sourceGrid = nullptr;
};

// ---- The calls --------------------------------------------------------------------------------

// The product card on data; true after OK (data holds what was typed).
bool EditProductCard(QWidget* parent, CProductDetailData& data);
// The new-party card for a customer (mode 客户) or a supplier (供应商), category preset;
// true after OK (party holds what was typed; the caller stores it).
bool EditNewParty(QWidget* parent, const QString& mode, const QString& category, BaseData::NewParty& party);
// A base-data table editor (客户, 供应商 …) on its table.
bool OpenBaseTable(QWidget* parent, const QString& table);
// The bill query of a party: its mode, head table and filter.
bool OpenSlipQuery(QWidget* parent, const QString& mode, const QString& headTable, const QString& filter);
// The process diagram and the plain home view of the main window.
bool ShowProcessDiagram(QWidget* parent);
bool ShowHomeView(QWidget* parent);

// The stock of one warehouse (its name and code).
bool OpenWarehouseStock(QWidget* parent, const QString& name, const QString& code);
// The stock movement query of a line.
bool OpenStockQuery(QWidget* parent, const StockQueryRequest& request);

// The bank choice: the bank's index 0..4, or -1 when cancelled.
int ChooseBank(QWidget* parent);
// A table of the simple-table screen (售后登计表 …).
bool OpenSimpleTable(QWidget* parent, const QString& table);

// The line-item card of a sales line; true after OK (line holds what was chosen).
bool EditLineItem(QWidget* parent, CLineItemData& line);
// The trade history (进销明细) of a product.
bool OpenTradeHistory(QWidget* parent, int productCode);
// The purchase screen in its mode 拆分 on a product (its code and name).
bool OpenProductSplit(QWidget* parent, const QString& code, const QString& name);

// The order-entry screen in a mode (销售单, 生产单 …) adding goods to the bill or order
// code; code is then the one the screen left. False (code unchanged) when not opened.
bool OpenOrderEntry(QWidget* parent, const QString& mode, QString& code);

// The order-line card of production on the texts; true after OK (texts changed).
bool EditProductionLine(QWidget* parent, PROD_LINE_TEXTS& texts);
// 打印 of a production order: preview, printer choice and the manufacturing sheet.
bool PrintProductionSheet(QWidget* parent, const PRODUCTION_SHEET_REQUEST& request);

// The cost screen in its mode 成本核算 (it reads 成本核算名称.txt).
bool OpenCostScreen(QWidget* parent);

// ---- The entries ------------------------------------------------------------------------------

// One entry per call above, in the same order; each answers as its call does.
struct Entries {
    std::function<bool(QWidget*, CProductDetailData&)> editProductCard;
    std::function<bool(QWidget*, const QString& mode, const QString& category, BaseData::NewParty&)> editNewParty;
    std::function<void(QWidget*, const QString& table)> openBaseTable;
    std::function<void(QWidget*, const QString& mode, const QString& headTable, const QString& filter)> openSlipQuery;
    std::function<void(QWidget*)> showProcessDiagram;
    std::function<void(QWidget*)> showHomeView;
    std::function<void(QWidget*, const QString& name, const QString& code)> openWarehouseStock;
    std::function<void(QWidget*, const StockQueryRequest&)> openStockQuery;
    std::function<int(QWidget*)> chooseBank;
    std::function<void(QWidget*, const QString& table)> openSimpleTable;
    std::function<bool(QWidget*, CLineItemData&)> editLineItem;
    std::function<void(QWidget*, int productCode)> openTradeHistory;
    std::function<void(QWidget*, const QString& code, const QString& name)> openProductSplit;
    std::function<void(QWidget*, const QString& mode, QString& code)> openOrderEntry;
    std::function<bool(QWidget*, PROD_LINE_TEXTS&)> editProductionLine;
    std::function<void(QWidget*, const PRODUCTION_SHEET_REQUEST&)> printProductionSheet;
    std::function<void(QWidget*)> openCostScreen;
};

// The registered entries (all empty until the application registers them).
Entries& Registered();

} // namespace ScreenOpeners
