#pragma once
// The product cost and composition screen (产品成本核算). In mode 成本核算 the composition
// lists the materials of one piece of a finished product; the four cost figures, the cost
// price and the requirement list of a batch are shown. In mode 产品构成 the composition
// lists the parts of a product and a chosen part records the product in its 产品代号.
//
// The rules live beside it: CostComposition.h (the box, insertion, loading, the save and its
// 成本价 question), Requirement.h (计算), CostProducts.h (增加, 修改), CostFiles.h (打开,
// 另存为, 导入, 记事本, 人工费用). This class reads the controls and shows the outcomes.
//
// The opener sets m_strMode before the modal run.

#include "common/BomFile.h"
#include "common/BomTree.h"
#include "common/ResizableDlg.h"
#include "workshop/CostListGrid.h"
#include "workshop/GridBinding.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class CChoiceGridCtrl;
class CCostProductList;
class CRecordset;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

class CProductCostDlg : public CResizableDlg {
    Q_OBJECT
public:
    enum { IDD = 161 };
    enum {
        IDC_OPEN = 1185, IDC_ENTRY = 1008, IDC_COMPOSITION_GROUP = 1007, IDC_COMPOSITION = 1138,
        IDC_COMPOSITION_TREE = 1001, IDC_NOTEPAD = 1261, IDC_SAVE_AS = 1243, IDC_IMPORT = 7,
        IDC_CATEGORY_TREE = 1000, IDC_PRODUCT_GROUP = 1156, IDC_PRODUCTS = 1003, IDC_QUANTITY_LABEL = 1139,
        IDC_QUANTITY = 1009, IDC_UNIT = 1048, IDC_SELECT_MATERIAL = 1013, IDC_SELECT_PRODUCT = 1014,
        IDC_FIND_TEXT = 1098, IDC_FIND = 5, IDC_NEW_PRODUCT = 1012, IDC_EDIT_PRODUCT = 1015,
        IDC_MATERIAL_LABEL = 1228, IDC_MATERIAL = 1146, IDC_LABOUR_LABEL = 1229, IDC_LABOUR = 1140,
        IDC_OVERHEAD_LABEL = 1230, IDC_OVERHEAD = 1141, IDC_OTHER_LABEL = 1227, IDC_OTHER = 1142,
        IDC_COST_PRICE_LABEL = 1231, IDC_COST_PRICE = 1143, IDC_NEEDS_GROUP = 1157, IDC_BATCH_LABEL = 1262,
        IDC_BATCH = 1144, IDC_BATCH_LABEL2 = 1263, IDC_ONLY_MISSING = 1075, IDC_NEEDS = 1004,
        IDC_COST_SHEET = 1036, IDC_LABOUR_COST = 1226, IDC_ANALYSIS = 1147, IDC_COMPUTE = 1145,
        IDC_EXCEL = 1037, IDC_PRINT = 1018
    };

    explicit CProductCostDlg(QWidget* parent = nullptr);
    ~CProductCostDlg() override;

    int exec() override;
    bool OnInitDialog() override;
    // 保存: the files, then the 成本价 question; the screen stays open.
    void OnOK() override;
    // 返回: the last-product file, then close.
    void OnCancel() override;

    // "成本核算" or "产品构成"
    QString m_strMode = QStringLiteral("产品构成");

    // ---- the values of the controls (UpdateData) -----------------------------------------
    QString m_strProductEntry; // name + "[" + code + "]" of the product shown
    QString m_strComposition;  // the composition text (GBK lines, CR LF)
    double m_dQuantity = 1;    // quantity of the next material line
    QString m_strUnit;         // unit of the next material line
    double m_dLabour = 0;      // 人工费用
    double m_dOverhead = 0;    // 制造费用
    double m_dOther = 0;       // 其它费用
    double m_dMaterial = 0;    // 材料费用
    double m_dCostPrice = 0;   // 成本价
    int m_nBatch = 1;          // pieces of the requirement list
    QString m_strFind;
    bool m_bOnlyMissing = false;

    // ---- state ----------------------------------------------------------------------------
    QString m_strCategory;           // category path last chosen
    QString m_strCode;               // 产品编码 last taken from a row or an entry
    QString m_strLastText;           // composition text as last loaded or rebuilt
    int m_nInsertLine = 0;           // line after which the next material goes, 0 = not chosen
    int m_nLineCount = 0;            // non-empty lines of the composition
    QList<BomCategory> m_categories; // category lines of the composition (line, text)
    int m_nFirstSize = -1;
    CBomTree m_composition;          // the tree shown
    QTreeWidgetItem* m_hCategoryRoot = nullptr;
    QTreeWidgetItem* m_hCompositionRoot = nullptr;

    // the product list and its recordset (every field of 产品, in table order)
    CGridBinding m_products;
    CCostListGrid m_listGrid{m_products}; // the product list's rows
    std::unique_ptr<CRecordset>& m_pRsProducts = m_products.m_pRecordset;

    // ---- controls -------------------------------------------------------------------------
    QTreeWidget* m_treeCategory = nullptr;
    QTreeWidget* m_treeComposition = nullptr;
    CChoiceGridCtrl* m_gridProducts = nullptr;
    CChoiceGridCtrl* m_gridNeeds = nullptr;
    QPlainTextEdit* m_editComposition = nullptr;
    QComboBox* m_comboUnit = nullptr;

    // ---- handlers -------------------------------------------------------------------------
    void OnCategorySelChanging(QTreeWidgetItem* item);
    void OnProductFocusChange(int row);
    void OnSelectMaterial();
    void OnSelectProduct();
    void OnNewProduct();
    void OnEditProduct();
    void OnCompositionChange();
    void OnBatchChange();
    void OnProductEntryChange();
    void OnCompositionFocus();
    void OnFind();
    void OnCompute();
    void OnOnlyMissing();
    void OnPrint();
    void OnExcel();
    void OnOpenFile();
    void OnSaveAs();
    void OnImport();
    void OnNotepad();
    void OnLabourCost();
    // 自动分析出库单 (成本核算), 查看工序图 (产品构成) and 生成EXCEL表 (ProductCostDlgTools.cpp)
    void OnStockOutAnalysis();
    void OnProcessDiagram();
    void OnCostSheet();

    // The members into the controls (false) or the controls into the members (true); false
    // when a typed number is refused (its message shown).
    bool UpdateData(bool bSaveAndValidate = true);
    // The composition tree from a file (the category table refilled from it).
    void LoadCompositionTree(const QString& path);
    // The product list refilled from m_pRsProducts.
    void FillProductList();
    // Category lists and searches are read beside the window (CostProductList.h); a command
    // that reads the list waits for it first: false when the read failed (told).
    bool ProductListRead();
    CCostProductList* m_list = nullptr;
    // The products shown at once when the screen opens (the rest follow from beside the window).
    int m_nFirstRows = 100;
    // The product the next opening shows without a write: the last-product file's line as read
    // at the opening or written since, else the first product listed.
    QString m_strNameFile;
    QPushButton* Button(int id) const;
    bool IsCosting() const;

    // Tests answer the file dialogs: (caption, proposed path, save) → the path chosen, ""
    // for Cancel.
    using ChooseFileHook = std::function<QString(const QString& caption, const QString& proposed, bool save)>;
    static ChooseFileHook SetChooseFileHook(ChooseFileHook hook);

private:
    QString ChooseFile(const QString& caption, const QString& proposed, bool save, const QString& filter);
    // The tree widget from m_composition; select, when given, is selected.
    void ShowCompositionTree(const CBomNode* select = nullptr);
    // The text of the box into m_strComposition (CR LF line ends).
    QString BoxText() const;
    void SetBoxText(const QString& text);
    void ClearNeeds();
    QString CategoryPath(QTreeWidgetItem* item) const;
    bool HasCostRight();
    // After a list is shown: m_strCode the last row's code.
    void ProductListShown();

    QLineEdit* m_editEntry = nullptr;
    QLineEdit* m_editQuantity = nullptr;
    QLineEdit* m_editLabour = nullptr;
    QLineEdit* m_editOverhead = nullptr;
    QLineEdit* m_editOther = nullptr;
    QLineEdit* m_editMaterial = nullptr;
    QLineEdit* m_editCostPrice = nullptr;
    QLineEdit* m_editBatch = nullptr;
    QLineEdit* m_editFind = nullptr;
    QCheckBox* m_checkOnlyMissing = nullptr;
    QLabel* m_labelQuantity = nullptr;
    QGroupBox* m_groupComposition = nullptr;
    QGroupBox* m_groupNeeds = nullptr;
    bool m_bInitRan = false;
    bool m_bEndedEarly = false;
    bool m_bFilling = false; // the dialog writes the box: no change handling
};
