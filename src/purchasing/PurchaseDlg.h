#pragma once
// The purchase entry screen "进货": goods receipts (进货单), purchase orders (采购单) and
// outsourced purchases (外购单) on one screen. The left column holds the category tree and
// the picture, the upper right the product catalogue of the operator's warehouses, the
// lower right the bill's lines, header fields and switches.
//
//   CPurchaseDlg dlg(this);
//   dlg.m_strMode = "采购单";
//   dlg.DoModal();
//
// The bill itself (members, lines, save) is CPurchaseBill; the line grid shows its lines
// and every grid edit goes back into them. Closing (返回) saves the bill; 继续 saves it and
// starts the next one. In the 拆分 mode the screen edits the split definition of one
// product (m_strSplitCode, m_strSplitName): products taken from the catalogue become its
// components, closing stores them.

#include "common/ChoiceGridCtrl.h"
#include "common/ResizableDlg.h"
#include "purchasing/PurchaseBill.h"
#include "purchasing/PurchaseCatalog.h"

#include <QImage>

#include <array>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;

class CPurchaseDlg : public CResizableDlg, public CPurchaseBill {
    Q_OBJECT
public:
    enum { IDD = 129 };
    enum : int {
        IDC_NEW_PRODUCT = 1, IDC_BACK = 2, IDC_DELETE = 4, IDC_PRINT = 5, IDC_CONTINUE = 6, IDC_READ_ORDER = 7,
        IDC_READ_SUPPLIER = 8, IDC_TRADE = 9, IDC_TREE = 1000, IDC_CATALOG = 1001, IDC_LINES = 1002, IDC_TOTAL = 1006,
        IDC_DATE_LABEL = 1008, IDC_CODE = 1009, IDC_DATE = 1012, IDC_HANDLER = 1013, IDC_OTHER_COST = 1014,
        IDC_GROUP = 1022, IDC_FIND = 1023, IDC_PICTURE = 1024, IDC_FIND_BUTTON = 1025, IDC_PREPAY = 1033,
        IDC_DEPOSIT = 1034, IDC_REMARK = 1066, IDC_CREDIT = 1075, IDC_EDIT_CATEGORY = 1082, IDC_CASH = 1095,
        IDC_STOCK_UP = 1096, IDC_AUTO_STOCK_IN = 1097, IDC_BANK = 1098, IDC_DOC_NO = 1107, IDC_ROUND = 1200,
        IDC_POPUP = 1201, IDC_PAID_LABEL = 1209, IDC_ORDER_NO = 1271, IDC_DOC_NO_LABEL = 1211,
    };

    explicit CPurchaseDlg(QWidget* parent = nullptr);
    ~CPurchaseDlg() override;

    // Runs the opening once (also when an opener calls exec directly), then the modal loop.
    int exec() override;
    bool OnInitDialog() override;
    void OnOK() override;     // 增加新名称
    void OnCancel() override; // 返回: save and close

    // the catalogue pane
    void OnCategorySelChanging(QTreeWidgetItem* item);
    void OnCatalogCellEnter(int row, int col);
    void OnFindChange();
    void OnFind();
    void OnEditCategory();
    QString GetCategoryPath(QTreeWidgetItem* item) const;
    void FillCatalogGrid();
    // A catalogue list or search: its first m_nFirstCatalogRows rows at once, the whole
    // list (or search) read beside the window and shown by the next steps of the event
    // loop. CompleteCatalogFill waits for it.
    void ListCatalog(const SqlText& query);
    void SearchCatalog(const QString& text);
    void CompleteCatalogFill();
    bool IsCatalogFilling() const { return m_catalog.IsFilling(); }
    void LoadCategoryTree();

    // the bill
    void TakeCatalogProduct();
    void OnLineDialog();
    void AddLine(const CLineItemData& d);
    void OnLineCellEnter(int row);
    void OnLineEdited(int row, int col);
    void OnDelete();
    void OnPrint();
    void OnContinue();
    void OnTradeHistory();
    void OnReadPurchaseOrder(); // 读采购单
    void OnReadSupplier();      // 读供应商
    bool IsSplitMode() const { return m_strMode == QStringLiteral("拆分"); }
    void OnCredit();
    void OnCash();
    void OnBank();
    void OnRound();
    void OnOrderNo();
    void OnDateChange();
    void OnOtherCostChange();
    void OnDocNoChange();
    void RecalcAmounts();
    int SaveBill();

    // The controls into the members (true) or the members into the controls (false).
    void UpdateData(bool bSaveAndValidate);

    QString m_strSplitCode; // 拆分: the product whose parts are edited
    QString m_strSplitName; // 拆分: 产品名称 + "(" + 规格型号 + ")" of that product
    QString m_strFind;      // quick-find key
    QString m_strHandler;   // 经手人
    int m_nHeaderCode = 1;
    std::array<bool, 8> m_bWarehouseRight{};
    bool m_bCatalogReady = true;
    int m_nFirstCatalogRows = 80; // catalogue rows shown at once
    CatalogProduct m_pending; // the product last taken from the catalogue

    CPurchaseCatalog m_catalog;
    CChoiceGridCtrl* m_wndCatalog = nullptr;
    CChoiceGridCtrl* m_wndLines = nullptr;
    QTreeWidget* m_wndTree = nullptr;
    QTreeWidgetItem* m_hRoot = nullptr;
    int m_nLineCol[40] = {};   // field position → line grid column
    int m_nLineField[40] = {}; // line grid column → field position

    QLineEdit* Edit(int id) const;
    QCheckBox* Check(int id) const;
    QPushButton* Button(int id) const;
    // The line grid shows the bill's lines again.
    void RefreshLineGrid();

private:
    void SetUpLineGrid();
    void ShowOrderRead(const struct OrderReadResult& r);
    void TakeHeader(bool afterContinue);
    void ShowPicture(const QByteArray& bytes);
    void WriteSettingsFile();
    void StepCatalogFill();
    QTimer* m_fillTimer = nullptr; // shows the rest of a catalogue list in steps
    bool m_bOpened = false;        // the opening list has been asked for
    bool m_bSelectFirstRow = false; // the list being filled selects its first row (not the opening's)
    QLabel* m_pPicture = nullptr;
    QGroupBox* m_pGroup = nullptr;
    QImage m_picture;
    bool m_bEndedEarly = false;
};
