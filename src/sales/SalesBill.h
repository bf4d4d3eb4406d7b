#pragma once
// The sales and order entry without its window: the four kinds of document (销售单, 生产单,
// 装修单, 配件单), the opening checks and preparation, the bill grid's columns, the settings
// files, the state of the document and the save. Its parts do the rest on that state: the
// lines (CSalesLines), the totals and settlement boxes (CSalesTotals), the catalogue pane
// (CSalesPane), orders read into the bill (CSalesOrderRead) and printing (CSalesBillPrint);
// the bill's handlers of the same names hand over to them.
//
// The screen (CSalesDlg) derives from this class and adds the controls; tests drive it
// with bare grids. Lines live only in the bill grid until the save writes them. The parts
// ask through Questions() and hand what they refuse, fail with or tell to ShowOutcome; both
// show message boxes unless the screen or a test puts its own in their place.
//
// Cells of a line are addressed by field number k of the kind's line table through
// m_nBillCol[k] (the bill column of field k); the door-size grid shows field n of
// 门窗尺寸 in column n.

#include "sales/BillFields.h"
#include "sales/SalesCatalogue.h"
#include "sales/SalesLines.h"
#include "sales/SalesOrderRead.h"
#include "sales/SalesPane.h"
#include "sales/SalesPrint.h"
#include "sales/SalesTotals.h"
#include "common/ProductionLines.h"
#include "save/PartyCredit.h"
#include "save/ProductRecord.h"
#include "save/SaveOutcome.h"

#include <QByteArray>
#include <QHash>
#include <QVector>
#include <QString>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class CLineItemData; // the line card's record (save/LineItemRecord.h)

class CChoiceGridCtrl;

constexpr int SALES_MAX_FIELDS = 39;
constexpr int WM_SALES_LINE_EDITOR = 0x0400 + 201; // the line-card message (a queued call here)

// Control ids the rules enable, show or hide.
enum SalesControl : int {
    IDC_SALES_NEWNAME = 1,   // 增加新名称
    IDC_SALES_RETURN = 2,    // 返回
    IDC_SALES_SELL = 3,      // 销售
    IDC_SALES_DELETE = 4,    // 删除
    IDC_SALES_PRINT = 5,     // 打印
    IDC_SALES_CONTINUE = 6,  // 继续
    IDC_SALES_READORDER = 7, // 读订单
    IDC_SALES_CASH = 1095,
    IDC_SALES_REDUCE = 1096,
    IDC_SALES_AUTOOUT = 1097,
    IDC_SALES_BANK = 1098,
    IDC_SALES_CREDIT = 1075,
    IDC_SALES_DISCOUNT = 1203,
    IDC_SALES_ADVANCE = 1030,
    IDC_SALES_ADVANCE_LABEL = 1033,
};

// The product values held between a catalogue pick, the line-item editor and 销售: the line
// card forms its line from the product held (its 产品编码 in code), not from a catalogue row.
struct HELD_LINE {
    QString code, pinyin;
    QString category, name, spec, unit;
    QString baseUnit, midUnit, maxUnit;
    double factor1 = 0, factor2 = 0;
    QString maker, retailPriceText, productNo, remark, employee;
    double cost = 0, quantity = 0, price = 0;
    QString warehouseCode, warehouseName;
    QString customer, store, settlement, lineProductNo;
    int pieces = 0;
    QString pieceDetail;
    QString recordedCustomer;
};

// The reading of "销售配置.txt": one value per line (the integer at its start), -1 for a
// missing line.
struct SalesSettings {
    bool found = false;
    std::array<int, 7> value{{-1, -1, -1, -1, -1, -1, -1}};
};

class CSalesBill {
public:
    CSalesBill();
    virtual ~CSalesBill();
    CSalesBill(const CSalesBill&) = delete;
    CSalesBill& operator=(const CSalesBill&) = delete;

    // ---- Kind --------------------------------------------------------------------------
    bool IsSalesBill() const;
    bool IsDecoration() const;
    bool IsPartsOrder() const;
    bool IsProductionOrder() const;
    bool IsOrderKind() const { return !IsSalesBill(); }
    QString HeaderTable() const; // 销货单, 生产单 or 配件单
    QString LineTable() const;   // 销货明细, 生产明细 or 配件明细
    QString KeyField() const;    // 销货单编码, 生产单编码 or 配件单编码

    // ---- Opening (window-free steps, in the screen's order) ----------------------------
    // The kind's right and the warehouse rules; false after the refusal (nothing reserved).
    bool CheckRightsAndWarehouses(int rights = g_nRights);
    // The header: an existing document's key (m_strEditCode) or a reserved one.
    void PrepareHeader();
    // Fields of the line table, display order and widths of the kind; the bill grid set up
    // with its title row only. Also the door-size grid for decoration orders.
    void PrepareBillGrid();
    // The choice lists of the bill grid (and the size formulas of the door-size grid).
    void FillChoiceLists();
    // A decoration order's standing first line "装修工程" (product created when missing).
    void AddDecorationFirstLine();
    // Dates, trading defaults, settings file, document number and default customer.
    void PrepareDefaults();
    // The customer names of 客户 in table order (null names skipped).
    static QStringList CustomerNames();

    // ---- Settings files ------------------------------------------------------------------
    static SalesSettings ReadSettingsFile(const QString& path);
    // Applies the file to the boxes (sales bills).
    void ApplySettings(const SalesSettings& s);
    // Writes the seven boxes, "1" or "0" per line, CR CR LF. False when it cannot be written.
    bool WriteSettingsFile(const QString& path) const;
    static QString NextDocNumber(const QString& numberFilePath);
    QString SettingsPath() const;
    QString NumberFilePath() const;
    QString CustomerFilePath() const;

    // ---- Lines (m_lines) --------------------------------------------------------------------
    QString BillCell(int row, int field) const { return m_lines.BillCell(row, field); }
    void SetBillCell(int row, int field, const QString& text) { m_lines.SetBillCell(row, field, text); }
    QString DoorCell(int row, int col) const { return m_lines.DoorCell(row, col); }
    void SetDoorCell(int row, int col, const QString& text) { m_lines.SetDoorCell(row, col, text); }
    QString CatCell(int row, const char* fieldName) const { return m_lines.CatCell(row, fieldName); }
    int AddBillRow() { return m_lines.AddBillRow(); }
    int AddDoorRow() { return m_lines.AddDoorRow(); }
    void AddPickedProduct() { m_lines.AddPickedProduct(); }
    void OnLineEditor() { m_lines.OnLineEditor(); }
    void OnSell() { m_lines.OnSell(); }
    void OnDelete() { m_lines.OnDelete(); }
    void OnBillGridFocus(int row) { m_lines.OnBillGridFocus(row); }
    void OnDiscount() { m_lines.OnDiscount(); }
    // 继续: saves the document and starts the next one on a newly reserved header.
    void OnContinue();

    // ---- Totals, settlement boxes, header fields (m_totals) ------------------------------------
    bool RecalcTotals() { return m_totals.RecalcTotals(); }
    bool RecalcTotalsPlain() { return m_totals.RecalcTotalsPlain(); }
    static bool TotalsGuardPasses(const QString& text) { return CSalesTotals::TotalsGuardPasses(text); }
    void OnCreditClicked() { m_totals.OnCreditClicked(); }
    void OnCashClicked() { m_totals.OnCashClicked(); }
    void OnBankClicked() { m_totals.OnBankClicked(); }
    void OnBillDateChanged() { m_totals.OnBillDateChanged(); }
    void OnDeliveryDateChanged() { m_totals.OnDeliveryDateChanged(); }
    void OnDocNoChanged() { m_totals.OnDocNoChanged(); }

    // ---- The catalogue pane (m_pane) ---------------------------------------------------------
    QString PrepareTreeFile() { return m_pane.PrepareTreeFile(); }
    void OpenCatalogue() { m_pane.OpenCatalogue(); }
    void FilterCategory(const QString& path) { m_pane.FilterCategory(path); }
    void PickCatalogueRow(int row) { m_pane.PickCatalogueRow(row); }
    void OnFind() { m_pane.OnFind(); }
    void OnFindTextChanged() { m_pane.OnFindTextChanged(); }
    bool OnNewProduct() { return m_pane.OnNewProduct(); }

    // ---- Orders read into the bill, customers, looks at one line (m_orders) --------------------
    CSaveOutcome ReadOrder(CSaveQuestions& ask) { return m_orders.ReadOrder(ask); }
    void OnReadOrder() { m_orders.OnReadOrder(); }
    void OnOrderCustomerChange(const QString& customer) { m_orders.OnOrderCustomerChange(customer); }
    void OnQueryCustomer() { m_orders.OnQueryCustomer(); }
    void OnTradeHistory() { m_orders.OnTradeHistory(); }
    void OnLineDetail() { m_orders.OnLineDetail(); }
    qlonglong OrderLineKey(int row) const { return m_orders.OrderLineKey(row); }

    // ---- Door sizes, printing, Excel ---------------------------------------------------------
    // Focus moved into cell (row, col) of the door-size grid.
    void DoorSizeFocus(int row, int col);
    // 计算公式: edits 尺寸公式.txt and reads the formulas again.
    void OnSizeFormula();
    void OnPrint() { m_print.OnPrint(); }
    void PrintProductionSheet() { m_print.PrintProductionSheet(); }
    void OnExcel() { m_print.OnExcel(); }

    // ---- The save ----------------------------------------------------------------------------------
    // The kind's save: nonzero when the document was stored and the screen may close.
    virtual int SaveDocument();
    // 返回 without the window: first wait, totals, save, settings file. False: stay open.
    bool CloseWithSave();

    // ---- Hooks of the screen (tests keep the defaults) -------------------------------------------
    virtual void UpdateData(bool /*saveAndValidate*/) {}
    // The questions of the handlers and the refusal, failure or notice they end with
    // (by default in message boxes: sales/SalesBillBoxes.cpp).
    virtual CSaveQuestions& Questions();
    virtual void ShowOutcome(const CSaveOutcome& outcome);
    virtual void ShowControl(int id, bool show) { m_shown[id] = show; }
    virtual void EnableControl(int id, bool enable) { m_enabled[id] = enable; }
    bool IsShown(int id) const { return m_shown.value(id, true); }
    bool IsEnabled(int id) const { return m_enabled.value(id, true); }
    virtual void ShowPicture(const QByteArray& /*bytes, empty = the logo*/) {}
    virtual void PostLineEditor() { OnLineEditor(); }
    virtual void FocusFind() {}
    virtual void RedrawCatalogue() {}
    // Fills the catalogue from a query (the screen fills in steps from its event loop).
    virtual void FillCatalogue(const SqlText& query) { m_cat.Fill(query); }
    // 查找 in the catalogue: the rows listed (the screen lists the first screen's at once and
    // completes the search from its event loop).
    virtual int SearchCatalogue(const QString& text) { return m_cat.Search(text); }
    // Narrowing as the operator types: the rows shown narrowed now (a list still being read,
    // the whole list when it is there). True when the narrowing of the whole list follows
    // later (the screen narrows a long list beside the window).
    virtual bool NarrowCatalogue(const QString& text)
    {
        const bool filling = m_cat.IsFilling();
        m_cat.Narrow(text);
        if (filling)
            m_cat.NarrowWhenFilled(text);
        return filling;
    }
    // The first of the waiting actions waits (m_nFirstWaitMs, 0 in tests).
    void FirstActionWait();
    static int s_nFirstWaitMs;
    std::function<bool(CLineItemData&)> m_pfnRunLineEditor; // the line card; true on OK
    std::function<int()> m_pfnChooseBank;                       // bank index 0..4, -1 cancelled
    std::function<bool(CProductDetailData&)> m_pfnRunProductEditor;
    // The list of open order lines (mode 0 exact name, 1 name contains); true on OK with the
    // chosen 生产单编码 in code and the list's name in name.
    std::function<bool(int mode, QString& name, QString& code)> m_pfnRunDetailList;
    std::function<void()> m_pfnEditCustomers;              // the customer table editor
    std::function<void(int row)> m_pfnOpenStockQuery;      // movements of a line's product
    std::function<void(qlonglong code)> m_pfnOpenTradeHistory;
    std::function<bool(PROD_LINE_TEXTS&)> m_pfnRunLineCard; // true on OK
    // The discount calculator: in price and discount; true on OK with discounted and discount.
    std::function<bool(double price, double& discount, double& discounted)> m_pfnRunDiscount;
    std::function<void(const PRODUCTION_SHEET_REQUEST&)> m_pfnPrintSheet;
    std::function<QString()> m_pfnChooseExcelFile;        // empty: cancelled
    std::function<bool(const QString& path)> m_pfnOpenFile; // the desktop's handler (door pictures)
    // The customer combo refilled (编辑): the list, the first entry selected.
    virtual void RefillCustomers(const QStringList& names)
    {
        m_strOrderCustomer = names.isEmpty() ? QString() : names.front();
    }

    // ---- State ----------------------------------------------------------------------------------
    QString m_strMode;
    QString m_strEditCode;
    QString m_strBillCode, m_strBillDate, m_strFind, m_strHandler, m_strRemark, m_strOrderName;
    QString m_strDocNo, m_strDeliveryDate, m_strOrderCustomer;
    QString m_strOtherIncomeText = QStringLiteral("0"), m_strOtherExpenseText = QStringLiteral("0");
    double m_dTotal = 0, m_dOtherIncome = 0, m_dOtherExpense = 0, m_dAdvance = 0, m_dDeposit = 0;
    int m_bCredit = 1, m_bCash = 0, m_bReduceStock = 0, m_bAutoStockOut = 0, m_bBank = 0;
    int m_bDeliver = 0, m_bPopup = 0;
    QString m_strBankCaption = QStringLiteral("银行");
    std::array<bool, 8> m_bWarehouseAllowed{};

    CChoiceGridCtrl* m_gridCatalogue = nullptr;
    CChoiceGridCtrl* m_gridBill = nullptr;
    CChoiceGridCtrl* m_gridDoorSize = nullptr;
    CSalesCatalogue m_cat;

    int m_nBillRows = 1, m_nBillFields = 0;
    QString m_szBillField[SALES_MAX_FIELDS];
    int m_nBillWidth[SALES_MAX_FIELDS] = {};
    int m_nBillSize[SALES_MAX_FIELDS] = {};
    int m_nBillType[SALES_MAX_FIELDS] = {};
    int m_nBillOrder[SALES_MAX_FIELDS] = {};
    int m_nBillCol[SALES_MAX_FIELDS] = {};
    int m_nDoorRows = 1, m_nDoorFields = 0;
    // The bill line and the door-size row the grids show chosen (0 = none): what 删除 removes.
    // A refill of the lines (a new bill, an order read) chooses none.
    int BillSel() const;
    int DoorSel() const;
    // BillSel, the bill's only line chosen (and shown chosen) when it has one line.
    int ChooseOnlyLine();
    // The catalogue row a command on a product acts on is the one the catalogue grid shows
    // chosen (m_cat.ChosenRow()); a refill, a search and a narrowing choose none. The product
    // picked (its 产品编码) while the list is still read: shown chosen again where it stands
    // once the whole list is there; and the row that shows a product, 0 when none does.
    QString m_strNarrowedPick;
    int CatalogueRowOf(const QString& code) const
    {
        if (code.isEmpty())
            return 0;
        for (int r = 1; r < m_cat.m_nRows; ++r)
            if (CatCell(r, "产品编码") == code)
                return r;
        return 0;
    }
    HELD_LINE m_held;
    // by bill row (entry 0 unused): what a line formed through the card gives its customer
    // (积分, 打折); the save credits it, the card itself writes nothing
    std::vector<PartyCredit> m_lineCredit;
    // by bill row: the 生产明细 序号 a sales line was read from (0: none); the save writes
    // that order line's 收款记录
    std::vector<qlonglong> m_lineOrderKey;
    QVector<qlonglong> m_readOrders; // orders read into this sales bill, in reading order
    bool m_bWaited = false;
    bool m_bHeaderReserved = false; // this screen took the header (not an edited document)
    static bool s_bProductPicture;  // a product picture shows instead of the logo

    // ---- Parts -----------------------------------------------------------------------------------
    CSalesLines m_lines{*this};
    CSalesTotals m_totals{*this};
    CSalesPane m_pane{*this};
    CSalesOrderRead m_orders{*this};
    CSalesBillPrint m_print{*this};

protected:
    QHash<int, bool> m_shown, m_enabled;
    std::unique_ptr<CSaveQuestions> m_boxQuestions;
};

// "%f"-style texts with trailing "0" characters and then trailing "." removed.
QString SalesTrimZeros(QString s);
// 产品编号 as a sales line shows it: leading "," removed, cut before a further ",".
QString SalesShortProductNo(QString no);
// The leading number of a text (0 when it has none), as the screens read amounts.
double SalesValue(const QString& text);
