/*
 * Fills the shared table ScreenOpeners::Registered() with functions that open the application's
 * screens, so a caller needs the table and not the dialog classes. Most entries build a dialog on
 * the stack, copy the request into its members, run it modally and return when it closes. Editors
 * hand their result back through reference parameters or a return value. The two home entries open
 * no dialog but switch the view of the main window. The registration must run before an entry is
 * called through the table.
 */
#include "app/ScreenOpenerRegistry.h"

#include "app/MainFrame.h"
#include "app/VendaronView.h"
#include "common/ScreenOpeners.h"
#include "core/MessageBox.h"
#include "finance/SelectBankDlg.h"
#include "finance/SimpleTableDlg.h"
#include "masterdata/BasicDataDlg.h"
#include "masterdata/NewPartyDlg.h"
#include "masterdata/ProductDetailDlg.h"
#include "production/ProdLineDlg.h"
#include "production/ProductionSheet.h"
#include "purchasing/LineItemDlg.h"
#include "purchasing/PurchaseDlg.h"
#include "purchasing/TradeHistoryDlg.h"
#include "sales/SalesDlg.h"
#include "settlement/SlipQueryDlg.h"
#include "stock/StockQueryDlg.h"
#include "stock/WarehouseStockDlg.h"
#include "workshop/ProductCostDlg.h"

namespace {

// Climbs from the caller's widget to its top-level window. A null parent, or a widget inside a
// separate dialog, whose window is that dialog and not the frame, yields null.
CVendaronView* HomeView(QWidget* parent)
{
    auto* frame = qobject_cast<CMainFrame*>(parent ? parent->window() : nullptr);
    return frame ? frame->View() : nullptr;
}

} // namespace

void RegisterScreenOpeners()
{
    // Must be a reference: filling a copy would leave the shared table unchanged. A second run
    // would simply replace the entries.
    ScreenOpeners::Entries& e = ScreenOpeners::Registered();

    // masterdata: the product card, the new-party card, the base-data tables
    e.editProductCard = [](QWidget* parent, CProductDetailData& data) { return RunProductDetailEditor(data, parent); };
    e.editNewParty = [](QWidget* parent, const QString& mode, const QString& category, BaseData::NewParty& party) {
        CNewPartyDlg dlg(parent);
        dlg.m_strMode = mode;
        dlg.m_strCategory = category;
        // On any other answer party is left untouched, so the caller's data survives a cancelled
        // card.
        if (dlg.DoModal() != IDOK)
            return false;
        party = dlg.Party();
        return true;
    };
    e.openBaseTable = [](QWidget* parent, const QString& table) {
        CBasicDataDlg dlg(parent);
        dlg.m_strTable = table;
        dlg.DoModal();
    };
    // settlement: the bill query of a party
    e.openSlipQuery = [](QWidget* parent, const QString& mode, const QString& headTable, const QString& filter) {
        CSlipQueryDlg dlg(parent);
        dlg.m_strMode = mode;
        dlg.m_strHeadTable = headTable;
        dlg.m_strFilter = filter;
        dlg.exec();
    };
    // the main window: the process diagram and the home view
    e.showProcessDiagram = [](QWidget* parent) {
        // Without a main frame above the parent the call does nothing.
        if (CVendaronView* view = HomeView(parent))
            view->ShowProcessLayout();
    };
    e.showHomeView = [](QWidget* parent) {
        if (CVendaronView* view = HomeView(parent))
            view->SetLayoutMode(-1);
    };
    // stock: a warehouse's stock, the movement query of a line
    e.openWarehouseStock = [](QWidget* parent, const QString& name, const QString& code) {
        CWarehouseStockDlg dlg(parent);
        dlg.m_strWarehouseName = name;
        dlg.m_strWarehouseCode = code;
        dlg.exec();
    };
    e.openStockQuery = [](QWidget* parent, const ScreenOpeners::StockQueryRequest& request) {
        CStockQueryDlg dlg(parent);
        dlg.m_strCallerMode = request.callerMode;
        dlg.m_strProductCode = request.productCode;
        dlg.m_strCategory = request.category;
        dlg.m_strProductName = request.productName;
        dlg.m_strUnit = request.unit;
        dlg.m_strWarehouseCode = request.warehouseCode;
        // The request carries no figures for these two, so they start at zero. The source grid is
        // handed on as given and has to live until DoModal returns.
        dlg.m_dStoreBase = 0;
        dlg.m_dWarehouseCount = 0;
        dlg.m_pSourceGrid = request.sourceGrid;
        dlg.DoModal();
    };
    // finance: the bank choice, the simple tables
    e.chooseBank = [](QWidget* parent) {
        CSelectBankDlg dlg(parent);
        // -1 stands for no choice, so callers must test for it before using the result as a bank.
        return dlg.DoModal() == IDOK ? dlg.m_nBank : -1;
    };
    e.openSimpleTable = [](QWidget* parent, const QString& table) {
        CSimpleTableDlg dlg(parent);
        dlg.m_strTable = table;
        dlg.exec();
    };
    // purchasing: the line card, the trade history, the purchase screen in its mode 拆分
    e.editLineItem = [](QWidget* parent, CLineItemData& line) {
        CLineItemDlg dlg(parent);
        // The dialog derives from CLineItemData; the cast assigns only that part of it and leaves
        // the window part alone.
        static_cast<CLineItemData&>(dlg) = line;
        if (dlg.DoModal() != IDOK)
            return false;
        // The reverse way: only the line data is cut out of the dialog, and only after IDOK.
        line = dlg;
        return true;
    };
    e.openTradeHistory = [](QWidget* parent, int productCode) {
        CProductTradeDlg dlg(parent);
        dlg.m_nProductCode = productCode;
        dlg.exec();
    };
    e.openProductSplit = [](QWidget* parent, const QString& code, const QString& name) {
        CPurchaseDlg dlg(parent);
        dlg.m_strMode = QStringLiteral("拆分");
        dlg.m_strSplitCode = code;
        dlg.m_strSplitName = name;
        dlg.exec();
    };
    // sales: the order-entry screen adding goods to a bill or an order
    e.openOrderEntry = [](QWidget* parent, const QString& mode, QString& code) {
        CSalesDlg dlg(parent);
        dlg.m_strMode = mode;
        dlg.m_strEditCode = code;
        dlg.exec();
        // code goes in and out. It is written back however the screen was closed, because the
        // result of exec is not looked at, so the caller must expect a changed code in either
        // case.
        code = dlg.m_strEditCode;
    };
    // production: the order-line card and the manufacturing sheet of the entry screen
    e.editProductionLine = [](QWidget* parent, PROD_LINE_TEXTS& texts) { return RunProdLineCard(parent, texts); };
    e.printProductionSheet = [](QWidget* parent, const PRODUCTION_SHEET_REQUEST& request) {
        PrintProductionSheet(parent, request);
    };
    // workshop: the cost screen in its mode 成本核算
    e.openCostScreen = [](QWidget* parent) {
        CProductCostDlg dlg(parent);
        // The mode has to be set before exec, as with the other screens here, since the call
        // returns only when the screen closes.
        dlg.m_strMode = QStringLiteral("成本核算");
        dlg.exec();
    };
}
