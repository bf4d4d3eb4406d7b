/*
 * Drives a screen that edits one product's composition text beside a product list, a category tree
 * and, in costing mode, its costs and material needs. Handlers follow one path: UpdateData(true)
 * takes the edits into the members, the handler changes the members, UpdateData(false) shows them
 * again. The composition text leads: typing in its box rebuilds the CBomTree, redraws the tree
 * view and empties the needs grid, which OnCompute fills from that tree. The entry and the mode
 * together give the paths of the composition and cost files. The product list is read beside the
 * window, so a handler that works on a chosen row calls ProductListRead first.
 */
#include "workshop/ProductCostDlg.h"

#include "common/ChoiceGridCtrl.h"
#include "common/CommandGuard.h"
#include "common/DlgItem.h"
#include "common/GridPrint.h"
#include "common/GridRowsTaken.h"
#include "common/GridWorkbook.h"
#include "common/JobWindow.h"
#include "common/ListReadWait.h"
#include "common/PrintGlobals.h"
#include "common/RunAndWait.h"
#include "common/SaveBoxes.h"
#include "common/ScreenOpeners.h"
#include "common/TreeWidgetFile.h"
#include "core/Gbk.h"
#include "core/MessageBox.h"
#include "core/Rights.h"
#include "core/TextFile.h"
#include "core/Utf8.h"
#include "core/VendaronApp.h"
#include "db/Connection.h"
#include "db/Recordset.h"
#include "db/RecordsetReader.h"
#include "save/ProductRecord.h"
#include "save/Values.h"
#include "workshop/BoundGrid.h"
#include "workshop/CostComposition.h"
#include "workshop/CostFiles.h"
#include "workshop/CostProductList.h"
#include "workshop/CostProducts.h"
#include "workshop/ProcessWageDlg.h"
#include "workshop/Requirement.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSet>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cmath>
#include <functional>

namespace {

// The composition is put together with CR LF in the members, while QPlainTextEdit hands out plain
// "\n"; BoxText and SetBoxText convert between the two.
const QString kCrLf = QStringLiteral("\r\n");

// One hook shared by all instances of the dialog, built at the first call. While it is empty,
// ChooseFile opens the real file dialog.
CProductCostDlg::ChooseFileHook& ChooseHook()
{
    static CProductCostDlg::ChooseFileHook hook;
    return hook;
}

// A number as the cost edits show it.
QString Figure(double v)
{
    // Twelve significant digits hide binary rounding: 0.1 + 0.2 shows as 0.3, and 12.50 as 12.5.
    // From 1e12 on the text turns to exponent form. UpdateData(true) parses this same text, so
    // digits beyond the twelfth are lost for the edits it reads back.
    return QString::number(v, 'g', 12);
}

// Shows the outcome of a save: its notices, then its message, with the information icon.
void ShowOutcome(const CSaveOutcome& out)
{
    ShowSaveOutcome(out, {MB_ICONINFORMATION, MB_ICONINFORMATION, MB_ICONINFORMATION});
}

// Watches the composition box for the focus.
class CFocusWatch : public QObject {
public:
    // A filter is used because QPlainTextEdit has no signal for gaining the focus. The parent owns
    // the watch, so whoever creates it need not delete it.
    CFocusWatch(QObject* parent, std::function<void()> onFocus) : QObject(parent), m_onFocus(std::move(onFocus)) {}
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::FocusIn)
            m_onFocus();
        // The base returns false, so the box still gets its focus event after the callback has
        // run.
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_onFocus;
};

} // namespace

// Hands back the former hook so that the caller can restore it afterwards; passing an empty one
// brings the real file dialog back.
CProductCostDlg::ChooseFileHook CProductCostDlg::SetChooseFileHook(ChooseFileHook hook)
{
    ChooseFileHook old = ChooseHook();
    ChooseHook() = std::move(hook);
    return old;
}

// Lays out the costing form whatever the mode is, then connects the handlers. OnInitDialog later
// hides and renames what the other mode does not use, so a control added here for costing alone
// must be added to its list too.
CProductCostDlg::CProductCostDlg(QWidget* parent) : CResizableDlg(IDD, parent)
{
    setWindowTitle(T("产品成本核算"));
    auto button = [this](const char* caption, int id, bool enabled = true) {
        auto* b = new QPushButton(T(caption), this);
        SetDlgCtrlID(b, id);
        // Qt makes push buttons in a dialog auto-default; without this, Enter in one of the edits
        // could press a button.
        b->setAutoDefault(false);
        b->setEnabled(enabled);
        return b;
    };
    auto edit = [this](int id, bool readOnly = false) {
        auto* e = new QLineEdit(this);
        SetDlgCtrlID(e, id);
        e->setReadOnly(readOnly);
        return e;
    };
    auto label = [this](const char* caption, int id) {
        auto* l = new QLabel(T(caption), this);
        SetDlgCtrlID(l, id);
        return l;
    };

    // ---- the composition -------------------------------------------------------------
    auto* left = new QVBoxLayout;
    auto* entryRow = new QHBoxLayout;
    entryRow->addWidget(button("打开", IDC_OPEN));
    m_editEntry = edit(IDC_ENTRY, true);
    entryRow->addWidget(m_editEntry, 1);
    left->addLayout(entryRow);
    m_groupComposition = new QGroupBox(CostComposition::CompositionCaption(), this);
    SetDlgCtrlID(m_groupComposition, IDC_COMPOSITION_GROUP);
    auto* cl = new QVBoxLayout(m_groupComposition);
    m_editComposition = new QPlainTextEdit(this);
    SetDlgCtrlID(m_editComposition, IDC_COMPOSITION);
    // With wrapping off, a line on screen is one text block, the unit in which OnCompositionFocus
    // counts the insertion line.
    m_editComposition->setLineWrapMode(QPlainTextEdit::NoWrap);
    cl->addWidget(m_editComposition, 3);
    m_treeComposition = new QTreeWidget(this);
    m_treeComposition->setHeaderHidden(true);
    SetDlgCtrlID(m_treeComposition, IDC_COMPOSITION_TREE);
    cl->addWidget(m_treeComposition, 2);
    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(button("用记事本编辑", IDC_NOTEPAD));
    fileRow->addWidget(button("另存为", IDC_SAVE_AS));
    fileRow->addWidget(button("导入", IDC_IMPORT));
    cl->addLayout(fileRow);
    left->addWidget(m_groupComposition, 1);

    // ---- the products ----------------------------------------------------------------
    auto* middle = new QVBoxLayout;
    m_treeCategory = new QTreeWidget(this);
    m_treeCategory->setHeaderHidden(true);
    SetDlgCtrlID(m_treeCategory, IDC_CATEGORY_TREE);
    auto* productBox = new QGroupBox(
        T("材料(点击“选中作为材料”之前，请先在产品构成栏中点一下鼠标，确定材料类别)"), this);
    SetDlgCtrlID(productBox, IDC_PRODUCT_GROUP);
    auto* pl = new QHBoxLayout(productBox);
    pl->addWidget(m_treeCategory, 1);
    m_gridProducts = NewBoundGrid(this, IDC_PRODUCTS, false, m_products, QColor(255, 255, 224));
    // Made a child of the dialog, yet the destructor deletes it by hand, because it works on
    // members that go before the children do.
    m_list = new CCostProductList(m_listGrid, *theApp.m_pConnection, this);
    m_list->m_onFailure = [](const QString& message) { AfxMessageBox(message, MB_OK | MB_ICONWARNING); };
    pl->addWidget(m_gridProducts, 3);
    middle->addWidget(productBox, 1);

    auto* pickRow = new QHBoxLayout;
    m_labelQuantity = label("用量", IDC_QUANTITY_LABEL);
    m_labelQuantity->setTextFormat(Qt::PlainText); // it names the chosen product
    pickRow->addWidget(m_labelQuantity);
    m_editQuantity = edit(IDC_QUANTITY);
    m_editQuantity->setMaximumWidth(80);
    pickRow->addWidget(m_editQuantity);
    m_comboUnit = new QComboBox(this);
    // Editable, so a unit other than the product's own one or two can be typed; UpdateData reads
    // the text, not the index.
    m_comboUnit->setEditable(true);
    SetDlgCtrlID(m_comboUnit, IDC_UNIT);
    m_comboUnit->setMinimumWidth(70);
    pickRow->addWidget(m_comboUnit);
    // Starts disabled and is enabled once a composition has been loaded or started, since a
    // material line needs a text to go into.
    pickRow->addWidget(button("选中作为材料", IDC_SELECT_MATERIAL, false));
    pickRow->addWidget(button("选中作为成品", IDC_SELECT_PRODUCT));
    pickRow->addStretch(1);
    m_editFind = edit(IDC_FIND_TEXT);
    m_editFind->setMaximumWidth(160);
    pickRow->addWidget(m_editFind);
    pickRow->addWidget(button("查找", IDC_FIND));
    pickRow->addWidget(button("增加", IDC_NEW_PRODUCT));
    pickRow->addWidget(button("修改", IDC_EDIT_PRODUCT));
    middle->addLayout(pickRow);

    // ---- costs and the requirement list ---------------------------------------------
    auto* costs = new QHBoxLayout;
    auto costPair = [&](const char* caption, int labelId, int editId, bool readOnly) {
        costs->addWidget(label(caption, labelId));
        QLineEdit* e = edit(editId, readOnly);
        e->setMaximumWidth(90);
        costs->addWidget(e);
        return e;
    };
    // The material cost and the cost price are read-only because they are results: OnCompute
    // delivers both, and the price is summed again when a product or a labour cost is loaded.
    m_editMaterial = costPair("材料费用", IDC_MATERIAL_LABEL, IDC_MATERIAL, true);
    m_editLabour = costPair("人工费用", IDC_LABOUR_LABEL, IDC_LABOUR, false);
    m_editOverhead = costPair("制造费用", IDC_OVERHEAD_LABEL, IDC_OVERHEAD, false);
    m_editOther = costPair("其它费用", IDC_OTHER_LABEL, IDC_OTHER, false);
    m_editCostPrice = costPair("成 本 价", IDC_COST_PRICE_LABEL, IDC_COST_PRICE, true);
    costs->addStretch(1);
    middle->addLayout(costs);

    m_groupNeeds = new QGroupBox(this);
    SetDlgCtrlID(m_groupNeeds, IDC_NEEDS_GROUP);
    auto* nl = new QVBoxLayout(m_groupNeeds);
    auto* batchRow = new QHBoxLayout;
    batchRow->addWidget(label("生产", IDC_BATCH_LABEL));
    m_editBatch = edit(IDC_BATCH);
    m_editBatch->setMaximumWidth(60);
    batchRow->addWidget(m_editBatch);
    batchRow->addWidget(label("件产品所需用料清单", IDC_BATCH_LABEL2));
    batchRow->addStretch(1);
    m_checkOnlyMissing = new QCheckBox(T("只显示缺少的材料"), this);
    SetDlgCtrlID(m_checkOnlyMissing, IDC_ONLY_MISSING);
    // Hidden until OnInitDialog finds the costing mode and shows it again.
    m_checkOnlyMissing->hide();
    batchRow->addWidget(m_checkOnlyMissing);
    nl->addLayout(batchRow);
    m_gridNeeds = new CChoiceGridCtrl(this);
    SetDlgCtrlID(m_gridNeeds, IDC_NEEDS);
    nl->addWidget(m_gridNeeds, 1);
    middle->addWidget(m_groupNeeds, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    QPushButton* costSheet = button("生成EXCEL表", IDC_COST_SHEET);
    QPushButton* labourCost = button("人工费用", IDC_LABOUR_COST);
    QPushButton* analysis = button("自动分析出库单", IDC_ANALYSIS);
    QPushButton* compute = button("计算", IDC_COMPUTE);
    QPushButton* excel = button("EXCEL", IDC_EXCEL);
    QPushButton* print = button("打印", IDC_PRINT);
    QPushButton* save = button("保存", IDOK);
    QPushButton* back = button("返回", IDCANCEL);
    for (QPushButton* b : {costSheet, labourCost, analysis, compute, excel, print, save, back})
        buttons->addWidget(b);
    middle->addLayout(buttons);

    auto* top = new QHBoxLayout(this);
    top->addLayout(left, 2);
    top->addLayout(middle, 5);

    // ---- handlers ----------------------------------------------------------------------
    auto click = [this](int id, void (CProductCostDlg::*handler)()) {
        // Looks the button up by its id, so the buttons have to exist before the click lines below
        // run.
        ConnectCommand(Button(id), this, [this, handler] { (this->*handler)(); });
    };
    click(IDC_OPEN, &CProductCostDlg::OnOpenFile);
    click(IDC_NOTEPAD, &CProductCostDlg::OnNotepad);
    click(IDC_SAVE_AS, &CProductCostDlg::OnSaveAs);
    click(IDC_IMPORT, &CProductCostDlg::OnImport);
    click(IDC_SELECT_MATERIAL, &CProductCostDlg::OnSelectMaterial);
    click(IDC_SELECT_PRODUCT, &CProductCostDlg::OnSelectProduct);
    click(IDC_FIND, &CProductCostDlg::OnFind);
    click(IDC_NEW_PRODUCT, &CProductCostDlg::OnNewProduct);
    click(IDC_EDIT_PRODUCT, &CProductCostDlg::OnEditProduct);
    click(IDC_COST_SHEET, &CProductCostDlg::OnCostSheet);
    click(IDC_LABOUR_COST, &CProductCostDlg::OnLabourCost);
    click(IDC_COMPUTE, &CProductCostDlg::OnCompute);
    click(IDC_EXCEL, &CProductCostDlg::OnExcel);
    click(IDC_PRINT, &CProductCostDlg::OnPrint);
    click(IDOK, &CProductCostDlg::OnOK);
    click(IDCANCEL, &CProductCostDlg::OnCancel);
    // One button with two jobs; the mode is asked at the press, not while the window is being
    // built. OnInitDialog changes its caption to match.
    ConnectCommand(analysis, this, [this] {
        if (IsCosting())
            OnStockOutAnalysis();
        else
            OnProcessDiagram();
    });
    ConnectCommand(m_checkOnlyMissing, this, [this] { OnOnlyMissing(); });
    // The item is null when the tree is left without a current one, for example when it is
    // cleared, and is then ignored.
    connect(m_treeCategory, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        if (item && m_bInitRan)
            OnCategorySelChanging(item);
    });
    // Row 0 is the heading, so entering it must not be taken for choosing a product.
    connect(m_gridProducts, &CGridCtrl::GridNotify, this, [this](const GRID_NOTIFY& n) {
        if (n.hdr.code == GRIDN_ENTERCELL && n.nRow >= 1)
            OnProductFocusChange(n.nRow);
    });
    // textChanged fires for setPlainText as well as for typing. Without the m_bFilling test,
    // showing a text would parse it again and clear the needs that had just been computed.
    connect(m_editComposition, &QPlainTextEdit::textChanged, this, [this] {
        if (!m_bFilling && m_bInitRan)
            OnCompositionChange();
    });
    // setPlainText moves the cursor too; only moves made while the box has the focus say where the
    // user wants the next material.
    connect(m_editComposition, &QPlainTextEdit::cursorPositionChanged, this, [this] {
        if (!m_bFilling && m_editComposition->hasFocus())
            OnCompositionFocus();
    });
    // Entering the box need not move the cursor, so gaining the focus also records the insertion
    // line. If a click then moves the cursor, the signal above records it again.
    m_editComposition->installEventFilter(new CFocusWatch(this, [this] {
        if (!m_bFilling)
            OnCompositionFocus();
    }));
    // textEdited fires for typing but not for setText, so this handler needs no m_bFilling test.
    connect(m_editBatch, &QLineEdit::textEdited, this, [this] { OnBatchChange(); });
    resize(1200, 720);
}

CProductCostDlg::~CProductCostDlg()
{
    delete m_list; // it reaches the product grid's binding, a member that goes first
    m_list = nullptr;
    // The grid is a child widget and is deleted by the base class after the members, m_products
    // among them, are gone. It is released here while they still exist.
    ReleaseBoundGrids({m_gridProducts});
}

// When OnInitDialog has ended the dialog for want of the cost right, the result is IDCANCEL and no
// loop is run.
int CProductCostDlg::exec()
{
    return m_bEndedEarly ? int(IDCANCEL) : ExecOnce();
}

// Gives null when the id belongs to no control or to one that is not a push button.
QPushButton* CProductCostDlg::Button(int id) const
{
    return qobject_cast<QPushButton*>(FindDlgItem(this, id));
}

// The mode string also serves as the window title, the folder under the data directory and the
// front of the last-product file name. A changed string therefore changes which files are used,
// not just the behaviour chosen here.
bool CProductCostDlg::IsCosting() const
{
    return m_strMode == CostingMode();
}

// Shows the refusal itself, so a caller just returns on false. OnInitDialog makes the same test on
// its own because it must also end the dialog.
bool CProductCostDlg::HasCostRight()
{
    if (CostComposition::HasCostRight(g_nRights))
        return true;
    AfxMessageBox(NoRightText(), MB_OK | MB_ICONINFORMATION);
    return false;
}

// ---- start --------------------------------------------------------------------------------

bool CProductCostDlg::OnInitDialog()
{
    CResizableDlg::OnInitDialog();
    m_bInitRan = true;
    setWindowTitle(m_strMode);
    if (!CostComposition::HasCostRight(g_nRights)) {
        AfxMessageBox(NoRightText(), MB_OK | MB_ICONINFORMATION);
        // exec reads this flag; the files and lists below are not loaded in this case.
        m_bEndedEarly = true;
        EndDialog(IDCANCEL);
        return true;
    }
    if (!IsCosting()) {
        // The needs group takes the batch row and the needs grid with it, since its layout made
        // them its children. The cost labels and edits share no such box and are named one by one.
        for (int id : {int(IDC_COST_SHEET), int(IDC_LABOUR_COST), int(IDC_MATERIAL_LABEL), int(IDC_MATERIAL),
                       int(IDC_LABOUR_LABEL), int(IDC_LABOUR), int(IDC_OVERHEAD_LABEL), int(IDC_OVERHEAD),
                       int(IDC_OTHER_LABEL), int(IDC_OTHER), int(IDC_COST_PRICE_LABEL), int(IDC_COST_PRICE),
                       int(IDC_COMPUTE), int(IDC_NEEDS_GROUP)})
            if (QWidget* w = FindDlgItem(this, id))
                w->hide();
        m_groupComposition->setTitle(CostComposition::PartsCaption());
        Button(IDC_ANALYSIS)->setText(T("查看工序图"));
        Button(IDC_SELECT_MATERIAL)->setText(T("选中作为配件"));
    }
    LoadTreeFile(m_treeCategory, m_hCategoryRoot, theApp.m_strDataDir + T("产品类别.txt"));
    if (m_hCategoryRoot)
        m_hCategoryRoot->setExpanded(true);

    try {
        // the first products at once; the whole list is read beside the window and replaces them
        const SqlText finished = CostProducts::FinishedProductsQuery(*theApp.m_pConnection);
        m_products.Open(*theApp.m_pConnection, {FirstRowsSql(finished.sql, m_nFirstRows), finished.params});
        // Keys are grid columns, values pixel widths. The handlers read the same columns by
        // number: 1 is the product code, 2 the category, 3 the name, 4 the 产品代号, 7 and 8 the
        // units. A change in the query's column order would have to be followed in all those
        // places.
        QHash<int, int> widths{{3, 150}, {6, 100}, {20, 60}};
        for (int c : IsCosting() ? QList<int>{12, 13, 15} : QList<int>{4, 15})
            widths.insert(c, 60);
        m_products.SetUpColumns(widths, true);
        m_list->SetModeFolder(theApp.m_strDataDir + m_strMode);
        FillProductList();
        // Fewer rows than the limit means the list is already whole: with a limit of 100, 60 rows
        // need no second read, while exactly 100 may have been cut off.
        if (m_products.DataRows() >= m_nFirstRows)
            m_list->List(finished, [this] { ProductListShown(); });
    } catch (const CDbException& e) {
        AfxMessageBox(e.Description(), MB_OK | MB_ICONWARNING);
    }

    const QStringList titles = RequirementTexts::Titles();
    m_gridNeeds->ResizeCols(Need::Count);
    m_gridNeeds->ResizeRows(1);
    m_gridNeeds->SetHeaderRows(1);
    m_gridNeeds->SetHeaderCols(1);
    // One pixel width per Need column, in their order. A column added to Need without a width here
    // would get 0.
    const int widths[Need::Count] = {50, 270, 80, 80, 80, 80, 80, 220};
    for (int c = 0; c < Need::Count; ++c) {
        m_gridNeeds->SetCellText(0, c, titles[c]);
        m_gridNeeds->SetColPixels(c, widths[c]);
    }
    m_gridNeeds->SetCellsEditable(false);

    // The entry is settled in two steps: first the first listed product, if there is one, then the
    // name kept from the last closing, which wins when its file can be read.
    m_strProductEntry.clear();
    if (m_products.DataRows() > 0) {
        const QStringList row = m_products.RowCells(1);
        m_strProductEntry = CostComposition::MakeEntry(row.value(3), row.value(1));
    }
    bool ok = false;
    const QString last = TextFile::ReadFirstLine(theApp.m_strAppDir + m_strMode + T("名称.txt"), &ok);
    if (ok)
        m_strProductEntry = last;
    // without the file the next opening shows the same first product: nothing to write for it
    m_strNameFile = m_strProductEntry;
    if (IsCosting()) {
        m_checkOnlyMissing->show();
        // The material cost and the cost price have to be loaded here, because
        // OnProductEntryChange below takes just labour, overhead and other costs from the file.
        const CostRecord r = ReadCostRecord(CostComposition::CostPath(theApp.m_strDataDir, m_strProductEntry));
        m_dLabour = r.labour;
        m_dOverhead = r.overhead;
        m_dOther = r.other;
        m_dMaterial = r.material;
        m_dCostPrice = r.Total();
    }
    // Must come before OnProductEntryChange, which begins by reading the edits back into the
    // members and would otherwise replace the entry with the still empty edit.
    UpdateData(false);
    OnProductEntryChange();
    PlaceOverMainPane();
    if (!IsCosting())
        OnProcessDiagram();
    return true;
}

// ---- data exchange --------------------------------------------------------------------------

bool CProductCostDlg::UpdateData(bool bSaveAndValidate)
{
    if (!bSaveAndValidate) {
        // Set for the whole fill so that the signals raised by the box are not taken for the
        // user's work.
        m_bFilling = true;
        m_editEntry->setText(m_strProductEntry);
        SetBoxText(m_strComposition);
        m_editQuantity->setText(Figure(m_dQuantity));
        m_comboUnit->setEditText(m_strUnit);
        m_editLabour->setText(Figure(m_dLabour));
        m_editOverhead->setText(Figure(m_dOverhead));
        m_editOther->setText(Figure(m_dOther));
        m_editMaterial->setText(Figure(m_dMaterial));
        m_editCostPrice->setText(Figure(m_dCostPrice));
        m_editBatch->setText(QString::number(m_nBatch));
        m_editFind->setText(m_strFind);
        m_checkOnlyMissing->setChecked(m_bOnlyMissing);
        m_bFilling = false;
        return true;
    }
    // The composition, the material cost and the cost price are not read back. OnCompositionChange
    // keeps the first current, and the other two are results whose shown text is rounded. The
    // texts are taken before the numbers are checked, so they are current even when false is
    // returned.
    m_strProductEntry = m_editEntry->text();
    m_strUnit = m_comboUnit->currentText();
    m_strFind = m_editFind->text();
    m_bOnlyMissing = m_checkOnlyMissing->isChecked();
    // field is the name used in the refusal message; costing marks the edits that count in costing
    // mode alone and are held to the money limit instead of the quantity limit.
    struct Typed {
        const char* field;
        QLineEdit* edit;
        double* value;
        bool costing;
    };
    const Typed typed[] = {{"用量", m_editQuantity, &m_dQuantity, false},
                           {"人工费用", m_editLabour, &m_dLabour, true},
                           {"制造费用", m_editOverhead, &m_dOverhead, true},
                           {"其它费用", m_editOther, &m_dOther, true}};
    for (const Typed& t : typed) {
        // These edits are hidden outside costing mode; a refusal there would send the user to a
        // box that cannot be seen.
        if (t.costing && !IsCosting())
            continue;
        const std::optional<double> v =
            Values::Number(t.edit->text(), t.costing ? Values::Limit::Money : Values::Limit::Quantity);
        // Stops at the first refused number. Values before it in the table are already stored,
        // those after it keep their old members, so a caller that needs the numbers must heed
        // false.
        if (!v) {
            AfxMessageBox(Values::FieldNumberMessage(T(t.field), t.edit->text()), MB_OK | MB_ICONINFORMATION);
            t.edit->setFocus();
            return false;
        }
        *t.value = *v;
    }
    if (IsCosting()) {
        const std::optional<double> batch = Values::Number(m_editBatch->text(), Values::Limit::Quantity);
        // The batch must be whole and within 1e9 either way, which keeps it inside int. 2.5 is
        // refused because its whole part 2 differs from it; 3000000000 is whole but over the
        // limit.
        if (!batch || *batch != double(qint64(*batch)) || std::abs(*batch) > 1e9) {
            AfxMessageBox(Values::FieldNumberMessage(T("生产件数"), m_editBatch->text()), MB_OK | MB_ICONINFORMATION);
            m_editBatch->setFocus();
            return false;
        }
        m_nBatch = int(*batch);
    }
    return true;
}

// The counterpart of SetBoxText: "A\nB" in the box comes back as "A\r\nB".
QString CProductCostDlg::BoxText() const
{
    QString text = m_editComposition->toPlainText();
    text.replace(u'\n', kCrLf);
    return text;
}

void CProductCostDlg::SetBoxText(const QString& text)
{
    // The former value is put back at the end rather than false, because UpdateData calls this in
    // the middle of its own fill and still needs the flag for the edits that follow.
    const bool filling = m_bFilling;
    m_bFilling = true;
    m_strComposition = text;
    QString shown = text;
    shown.replace(kCrLf, T("\n"));
    // setPlainText sends the cursor to the start and drops the undo history, so it is skipped when
    // the box already shows this text.
    if (m_editComposition->toPlainText() != shown)
        m_editComposition->setPlainText(shown);
    m_bFilling = filling;
}

// ---- the lists and trees ----------------------------------------------------------------------

void CProductCostDlg::FillProductList()
{
    // the rows and their marks are read as they are drawn
    m_list->FillOpened();
    ProductListShown();
}

// m_nRows counts the heading, so m_nRows - 1 is the last product: with three products it is 4 and
// row 3 is read. An empty list leaves m_strCode as it was.
void CProductCostDlg::ProductListShown()
{
    if (m_products.DataRows() > 0)
        m_strCode = m_gridProducts->GetCellText(m_products.m_nRows - 1, 1);
}

// No item and the root both give an empty path, which is then passed to CategoryQuery like a
// chosen category.
QString CProductCostDlg::CategoryPath(QTreeWidgetItem* item) const
{
    if (!item || item == m_hCategoryRoot)
        return {};
    return GetTreeItemPath(item, m_hCategoryRoot);
}

// The path is kept in m_strCategory because OnNewProduct adds its product under it and lists the
// same category again.
void CProductCostDlg::OnCategorySelChanging(QTreeWidgetItem* item)
{
    m_strCategory = CategoryPath(item);
    // read beside the window; the rows replace the list when they are there
    try {
        m_list->List(CostProducts::CategoryQuery(m_strCategory), [this] { ProductListShown(); });
    } catch (const CDbException& e) {
        AfxMessageBox(e.Description(), MB_OK | MB_ICONWARNING);
    }
}

// Called before a row number is used, since a list that arrives later would put other products
// under the same number. False means that the handler must stop; a database failure has been shown
// by then.
bool CProductCostDlg::ProductListRead()
{
    try {
        // a list still read is waited for beside the window, with 停止, never on its thread
        return m_list->FinishThrough([this](const std::function<bool()>& ended) {
            return WaitForListBeside(this, windowTitle(), ended);
        });
    } catch (const CDbException& e) {
        AfxMessageBox(e.Description(), MB_OK | MB_ICONWARNING);
        return false;
    }
}

void CProductCostDlg::OnProductFocusChange(int row)
{
    // Without a product entry there is no composition to pick materials for, so the pick row stays
    // as it is.
    if (row < 1 || m_strProductEntry.isEmpty())
        return;
    const QString name = m_gridProducts->GetCellText(row, 3);
    // The member is set along with the edit, here and for the unit below; otherwise the next
    // UpdateData(false) would put the former text back.
    m_strFind = name;
    m_editFind->setText(name);
    m_labelQuantity->setText(T("“") + name + T("”用量"));
    m_comboUnit->clear();
    const QString unit = m_gridProducts->GetCellText(row, 7);
    // The product's own unit has to be item 0: OnSelectMaterial reads it from there, even when the
    // second unit is chosen or another one typed.
    m_comboUnit->addItem(unit);
    const QString mid = m_gridProducts->GetCellText(row, 8);
    if (!mid.isEmpty())
        m_comboUnit->addItem(mid);
    m_strUnit = unit;
    m_comboUnit->setEditText(unit);
}

// Rebuilds the whole view from m_composition. select is compared by address, so it must point into
// the current tree; null, or a node not found below the root, leaves the root selected.
void CProductCostDlg::ShowCompositionTree(const CBomNode* select)
{
    m_treeComposition->clear();
    m_hCompositionRoot = new QTreeWidgetItem(m_treeComposition, QStringList{m_composition.Root().text});
    QTreeWidgetItem* chosen = m_hCompositionRoot;
    // A std::function, because the lambda calls itself for the children; a plain auto lambda could
    // not name itself.
    std::function<void(const CBomNode&, QTreeWidgetItem*)> add = [&](const CBomNode& node, QTreeWidgetItem* item) {
        for (const auto& child : node.children) {
            auto* it = new QTreeWidgetItem(item, QStringList{child->text});
            if (child.get() == select)
                chosen = it;
            add(*child, it);
        }
    };
    add(m_composition.Root(), m_hCompositionRoot);
    m_treeComposition->expandAll();
    m_treeComposition->setCurrentItem(chosen);
}

// Builds the tree from the file, not from m_strComposition, and passes m_strProductEntry along, so
// the entry has to be set before the call. When the category limit is reported, the tree is shown
// all the same and the message follows.
void CProductCostDlg::LoadCompositionTree(const QString& path)
{
    bool limit = false;
    m_categories.clear(); // refilled from the file, never merged with the one shown before
    m_composition = CostComposition::TreeFromFile(path, m_strProductEntry, m_categories, &limit);
    ShowCompositionTree();
    if (limit)
        AfxMessageBox(BomCategoryLimitText(), MB_OK);
}

// Leaves just the heading row. The needs belong to the composition they were computed from, so
// handlers that replace it call this.
void CProductCostDlg::ClearNeeds()
{
    m_gridNeeds->ResizeRows(1);
}

// ---- the composition box ------------------------------------------------------------------------

void CProductCostDlg::OnProductEntryChange()
{
    UpdateData(true);
    const QString path = CostComposition::EntryPath(theApp.m_strDataDir, m_strMode, m_strProductEntry);
    const CostComposition::Loaded loaded = CostComposition::ReadComposition(path);
    // Without a file the composition starts as the entry alone on its line.
    QString text = m_strProductEntry + kCrLf;
    if (loaded.found) {
        text = loaded.text;
        const QString costPath =
            CostComposition::EntryPath(theApp.m_strDataDir, m_strMode, m_strProductEntry, T(".dat"));
        // The cost file is optional: when it is missing, the three costs keep the values they had.
        if (QFileInfo::exists(costPath)) {
            const CostRecord r = ReadCostRecord(costPath);
            m_dLabour = r.labour;
            m_dOverhead = r.overhead;
            m_dOther = r.other;
        }
    }
    m_strComposition = text;
    // The text now shown becomes the base with which OnCompositionChange compares the next edit.
    m_strLastText = text;
    if (loaded.found) {
        LoadCompositionTree(path);
    } else {
        // This branch leaves m_categories alone; only the file branch refills them. Old and new
        // text are the same here, and no newest node is asked for.
        m_composition = CostComposition::TreeFromText(text, text);
        ShowCompositionTree();
    }
    m_nLineCount = CostComposition::LineCount(text);
    UpdateData(false);
    Button(IDC_SELECT_MATERIAL)->setEnabled(true);
}

// m_strLastText may be replaced only after TreeFromText has used it as the former text. The node
// reported as newest is then selected in the view; without one the root is.
void CProductCostDlg::OnCompositionChange()
{
    m_strComposition = BoxText();
    const CBomNode* newest = nullptr;
    m_composition = CostComposition::TreeFromText(m_strComposition, m_strLastText, &newest);
    ClearNeeds();
    m_strLastText = m_strComposition;
    ShowCompositionTree(newest);
}

// Another batch makes the listed needs out of date. OnCompositionChange clears them, parsing the
// unchanged text on the way; the number itself is taken by UpdateData when OnCompute runs.
void CProductCostDlg::OnBatchChange()
{
    OnCompositionChange();
}

// Keeps the cursor's line, counted from 0, as the place for the next material, and offers the name
// on that line for a search. For "  Bolt[12]" the bracket is at 6, the six characters before it
// lose their two blanks, and the find box gets "Bolt".
void CProductCostDlg::OnCompositionFocus()
{
    m_nInsertLine = m_editComposition->textCursor().blockNumber();
    const QStringList pieces = CostComposition::Pieces(BoxText());
    // value gives an empty string for a line beyond the pieces; that has no bracket, so the find
    // box keeps its text.
    const QString piece = pieces.value(m_nInsertLine);
    const qsizetype open = piece.indexOf(u'[');
    if (open >= 0 && piece.indexOf(u']') >= 0) {
        QString name = piece.left(open);
        // U+3000 is the full-width blank of Chinese text, which may indent a line just as the
        // ordinary one does.
        while (!name.isEmpty() && (name.front() == u' ' || name.front() == QChar(0x3000)))
            name.remove(0, 1);
        m_strFind = name;
        m_editFind->setText(name);
    }
}

void CProductCostDlg::OnSelectMaterial()
{
    // The list is waited for first, so what is typed during the wait is still read by UpdateData.
    if (!ProductListRead() || !UpdateData(true))
        return;
    const int row = m_gridProducts->GetChosenRow();
    if (row < 1) {
        AfxMessageBox(CostComposition::SelectRowText(), MB_OK | MB_ICONINFORMATION);
        return;
    }
    const QString code = m_gridProducts->GetCellText(row, 1);
    // The line gets both the unit chosen and the product's own unit, item 0 of the box. When no
    // product has filled the box, the chosen unit stands for both.
    const QString line = CostComposition::MaterialLine(m_gridProducts->GetCellText(row, 3), code, m_dQuantity,
                                                       m_strUnit, m_comboUnit->count() > 0 ? m_comboUnit->itemText(0)
                                                                                           : m_strUnit);
    const CostComposition::Insertion ins =
        CostComposition::InsertMaterial(m_strComposition, m_nInsertLine, m_nLineCount, m_categories,
                                        m_gridProducts->GetCellText(row, 2), line);
    // Text, line count and categories are taken over together, because the next insertion is
    // worked out from all three.
    m_strComposition = ins.text;
    m_nLineCount = ins.lineCount;
    m_categories = ins.categories;

    if (!IsCosting()) {
        // In the parts mode the chosen part takes over the code of the product shown, read from
        // its entry. If the entry holds none, m_strCode keeps its former value.
        if (const std::optional<QString> c = CostComposition::CodeAfterFirstChar(m_strProductEntry))
            m_strCode = *c;
        if (m_gridProducts->GetCellText(row, 4) != m_strCode) {
            // EntryCodeNumber reads a code in brackets, as entries carry it, so the bare code from
            // the grid is wrapped first.
            const std::optional<qlonglong> part = CostComposition::EntryCodeNumber(T("[") + code + T("]"));
            try {
                if (part) {
                    CUnitOfWork work(*theApp.m_pConnection);
                    // The limit counts GBK bytes, not characters: a Chinese character takes two,
                    // so ten bytes hold at most five of them.
                    theApp.m_pConnection->Execute(T("UPDATE 产品 SET 产品代号=? WHERE 产品编码=?"),
                                                  {Gbk::LeftBytes(m_strCode, 10), *part});
                    work.Commit();
                }
                // Set after the commit, so a failed update leaves the grid showing the old value.
                m_gridProducts->SetCellText(row, 4, m_strCode);
            } catch (const CDbException& e) {
                AfxMessageBox(e.Description(), MB_OK | MB_ICONWARNING);
            }
            m_gridProducts->Invalidate();
        }
    }
    // Filling the box this way does not raise OnCompositionChange, so it is called by hand.
    // m_strLastText still holds the text before the insertion, which lets the new line be found
    // and selected in the tree.
    UpdateData(false);
    OnCompositionChange();
}

void CProductCostDlg::OnSelectProduct()
{
    if (!ProductListRead() || !UpdateData(true))
        return;
    const int row = m_gridProducts->GetChosenRow();
    if (row < 1) {
        AfxMessageBox(CostComposition::SelectProductText(), MB_OK | MB_ICONINFORMATION);
        return;
    }
    m_strCode = m_gridProducts->GetCellText(row, 1);
    const QString name = m_gridProducts->GetCellText(row, 3);
    // The name becomes part of the entry, and the entry part of a file path, so an unsuitable name
    // is refused before the shown product is touched.
    const QString refusal = CostComposition::ProductNameRefusal(name);
    if (!refusal.isEmpty()) {
        AfxMessageBox(refusal, MB_OK | MB_ICONINFORMATION);
        return;
    }
    m_strProductEntry = CostComposition::MakeEntry(name, m_strCode);
    // Cleared first, so a product without a composition file does not inherit the costs of the one
    // shown before.
    m_dLabour = m_dOverhead = m_dOther = m_dMaterial = 0;
    const QString path = CostComposition::EntryPath(theApp.m_strDataDir, m_strMode, m_strProductEntry);
    const CostComposition::Loaded loaded = CostComposition::ReadComposition(path);
    if (loaded.found) {
        m_strComposition = loaded.text;
        const QString costPath =
            CostComposition::EntryPath(theApp.m_strDataDir, m_strMode, m_strProductEntry, T(".dat"));
        const CostRecord r = ReadCostRecord(costPath);
        m_dLabour = r.labour;
        m_dOverhead = r.overhead;
        m_dOther = r.other;
        m_dMaterial = r.material;
        LoadCompositionTree(path);
    } else {
        // A product without a file gets a starting text and categories made from the category
        // file; if that cannot be read, an empty array is passed. The tree begins as a root with
        // the entry's name.
        const CostComposition::NewComposition fresh = CostComposition::StartComposition(
            m_strProductEntry, TextFile::ReadBytes(theApp.m_strDataDir + T("产品类别.txt")).value_or(QByteArray()),
            theApp.m_strCompany);
        m_strComposition = fresh.text;
        m_categories = fresh.categories;
        m_composition = CBomTree(m_strProductEntry);
        ShowCompositionTree();
    }
    m_strLastText = m_strComposition;
    // The price is the plain sum of the four costs: 12.5 + 3 + 0.5 + 40 gives 56.
    m_dCostPrice = m_dLabour + m_dOverhead + m_dOther + m_dMaterial;
    ClearNeeds();
    UpdateData(false);
    Button(IDC_SELECT_MATERIAL)->setEnabled(true);
    m_nInsertLine = 0;
    m_nLineCount = CostComposition::LineCount(m_strComposition);
}

void CProductCostDlg::OnFind()
{
    // The result can be ignored: the search text is read before the numbers are checked, so a
    // refused number does not stop the search.
    UpdateData(true);
    if (m_strFind.isEmpty())
        return;
    // read beside the window; the products found replace the list when they are there
    try {
        m_list->Find(m_strFind);
    } catch (const CDbException& e) {
        AfxMessageBox(e.Description(), MB_OK | MB_ICONWARNING);
    }
}

// ---- save and leave ----------------------------------------------------------------------------

void CProductCostDlg::OnOK()
{
    if (!HasCostRight() || !UpdateData(true))
        return;
    // The right and the numbers have been checked before anything is collected, so a refusal
    // leaves files and tables untouched.
    CostComposition::SaveRequest request;
    request.dataDir = theApp.m_strDataDir;
    request.mode = m_strMode;
    request.entry = m_strProductEntry;
    request.composition = m_strComposition;
    // Labour, overhead and other costs go in as typed, not as the rounded figures of the members;
    // the material cost is a result and goes in as a number.
    request.labour = m_editLabour->text();
    request.overhead = m_editOverhead->text();
    request.other = m_editOther->text();
    request.material = m_dMaterial;
    request.costPrice = IsCosting() ? m_dCostPrice : 0;
    CBoxQuestions ask;
    CSaveOutcome out;
    try {
        out = CostComposition::Save(*theApp.m_pConnection, ask, request);
    } catch (const CDbException& e) {
        // An exception becomes an ordinary failed outcome, so both ways of failing are shown by
        // the one call below. The dialog stays open in either case.
        out = CSaveOutcome::Failure(e.Description());
    }
    ShowOutcome(out);
}

void CProductCostDlg::OnCancel()
{
    // Read straight from the edit: UpdateData(true) could refuse a half-typed number and show a
    // message while the user is leaving.
    m_strProductEntry = m_editEntry->text();
    // the file is written only when the product shown is not the one it names
    if (m_strNameFile != m_strProductEntry
        && TextFile::WriteText(theApp.m_strAppDir + m_strMode + T("名称.txt"), m_strProductEntry))
        m_strNameFile = m_strProductEntry;
    // Closes whether or not the name could be written.
    EndDialog(IDCANCEL);
}

// ---- products -------------------------------------------------------------------------------------

void CProductCostDlg::OnNewProduct()
{
    if (!ProductListRead())
        return;
    // after the product the list shows as chosen, else the first (never a row number kept from
    // an earlier list)
    const int chosen = m_gridProducts->GetChosenRow();
    const QString previous = m_gridProducts->GetCellText(chosen > 0 ? chosen : 1, 28);
    CostProducts::Added added;
    // AddProduct opens the product card through the lambda and reports in added the code and data
    // that were saved. Both are used below, but only after Saved() has been tested.
    const CSaveOutcome out = CostProducts::AddProduct(
        theApp.SaveContext(), g_nRights, m_strCategory, previous,
        [this](CProductDetailData& d) { return ScreenOpeners::EditProductCard(this, d); }, added);
    if (!out.Saved()) {
        ShowOutcome(out);
        return;
    }
    m_labelQuantity->setText(T("“") + added.data.m_strName + T("”用量"));
    try {
        // Listed again so that the new product appears where the query puts it; its row is unknown
        // until then.
        m_list->List(CostProducts::CategoryQuery(m_strCategory), [this] { ProductListShown(); });
    } catch (const CDbException& e) {
        AfxMessageBox(e.Description(), MB_OK | MB_ICONWARNING);
    }
    // Waits for the list just started. The result is not needed: if the new code is not in the
    // rows, the search below ends without selecting anything.
    ProductListRead();
    for (int r = 1; r < m_products.m_nRows; ++r)
        if (m_gridProducts->GetCellText(r, 1) == added.code) {
            m_gridProducts->SetFocusCell(r, 1);
            m_gridProducts->EnsureCellVisible(r, 1);
            break;
        }
}

void CProductCostDlg::OnEditProduct()
{
    if (!ProductListRead())
        return;
    const int row = m_gridProducts->GetChosenRow();
    if (row < 1) {
        AfxMessageBox(CostProducts::NoRowText(), MB_OK | MB_ICONINFORMATION);
        return;
    }
    // The category of the edited product becomes the current one, so a product added next is filed
    // and listed there.
    m_strCategory = m_gridProducts->GetCellText(row, 2);
    QStringList cells = m_products.RowCells(row);
    CProductDetailData data = CostProducts::DataFromRow(m_products.m_szTitle, cells);
    try {
        CRecordset rs;
        // A code that is not a number gives no value, and the picture query is then left out.
        const std::optional<qlonglong> code = CostComposition::EntryCodeNumber(T("[") + data.m_strCode + T("]"));
        if (code) {
            rs.Open(*theApp.m_pConnection, T("SELECT 图片 FROM 产品 WHERE 产品编码=?"), {*code});
            if (!rs.IsEOF())
                data.m_baPicture = rs.GetValue(0).toByteArray();
        }
    } catch (const CDbException&) {
        // shown without its picture
    }
    const CSaveOutcome out = CostProducts::EditProduct(
        theApp.SaveContext(), g_nRights, data.m_strCode, data, [this](CProductDetailData& d) { return ScreenOpeners::EditProductCard(this, d); });
    if (!out.Saved()) {
        ShowOutcome(out);
        return;
    }
    CostProducts::DataToRow(data, m_products.m_szTitle, cells);
    // Begins behind the code and category columns and sets just the cells whose text has changed.
    for (int c = 3; c < cells.size(); ++c)
        if (m_gridProducts->GetCellText(row, c) != cells[c])
            m_gridProducts->SetCellText(row, c, cells[c]);
    m_gridProducts->Invalidate();
}

// ---- the requirement list ----------------------------------------------------------------------

void CProductCostDlg::OnCompute()
{
    if (!UpdateData(true))
        return;
    // Keeps the button from being pressed again while the job runs. It is enabled again before the
    // refusal is tested, so a failed run does not leave it dead.
    Button(IDC_COMPUTE)->setEnabled(false);
    ClearNeeds();
    RequirementResult r;
    // computed beside the window: the products' prices and stock read, the marked counts
    // repaired (a scan of the products that grows with them)
    const QString branch = theApp.SaveContext().warehouseName;
    // The job works on r and the dialog's members by reference, so r is read only after
    // RunBesideWindow has returned.
    const JobOutcome out = RunBesideWindow(this, T("计算"), [&](CJobProgress& job) {
        job.SetStage(T("正在计算"));
        job.SetStoppable(false); // the marked counts are repaired in one unit of work
        try {
            CRequirement run(*theApp.m_pConnection, branch);
            r = run.Compute(m_composition, m_nBatch, m_bOnlyMissing, m_dLabour, m_dOverhead, m_dOther);
        } catch (const CDbException& e) {
            // Database errors become a refusal inside the job, and a failure of the job itself
            // does so below; one test then covers both and the business refusals.
            r.refusal = e.Description();
        }
    });
    if (out.Failed())
        r.refusal = out.failure;
    Button(IDC_COMPUTE)->setEnabled(true);
    if (!r.refusal.isEmpty()) {
        AfxMessageBox(r.refusal, MB_OK | MB_ICONINFORMATION);
        return;
    }
    for (const QString& n : r.notices)
        AfxMessageBox(n, MB_OK);
    // One row more than the needs, for the heading; need i goes to grid row i + 1.
    m_gridNeeds->ResizeRows(int(r.rows.size()) + 1);
    for (int i = 0; i < r.rows.size(); ++i)
        for (int c = 0; c < Need::Count; ++c)
            m_gridNeeds->SetCellText(i + 1, c, r.rows[i].value(c));
    m_gridNeeds->Invalidate();
    // The needs edit no member, so the material cost and the price are stored here and then shown
    // by UpdateData.
    m_dMaterial = r.material;
    m_dCostPrice = r.costPrice;
    UpdateData(false);
}

void CProductCostDlg::OnOnlyMissing()
{
    UpdateData(true);
    // Filters the rows already in the grid and keeps no copy of those dropped. Clearing the tick
    // therefore changes nothing at once; the next OnCompute passes the new setting on.
    if (!m_bOnlyMissing)
        return;
    // The rows are copied out first because the grid is cut to its heading before the kept ones
    // are written back.
    QVector<QStringList> rows;
    for (int r = 1; r < m_gridNeeds->GetRows(); ++r) {
        QStringList cells;
        for (int c = 0; c < Need::Count; ++c)
            cells << m_gridNeeds->GetCellText(r, c);
        rows << cells;
    }
    rows = OnlyMissingRows(rows);
    m_gridNeeds->ResizeRows(1);
    m_gridNeeds->ResizeRows(int(rows.size()) + 1);
    for (int i = 0; i < rows.size(); ++i)
        for (int c = 0; c < Need::Count; ++c)
            m_gridNeeds->SetCellText(i + 1, c, rows[i].value(c));
    m_gridNeeds->Invalidate();
}

void CProductCostDlg::OnPrint()
{
    m_gridNeeds->SetWindowText(RequirementTexts::PrintTitle());
    // The array is global, so values left by another grid's print are cleared before this grid's
    // are set. Column 0 stays 0.
    std::fill(std::begin(g_nPrintColumn), std::end(g_nPrintColumn), 0);
    g_nPrintColumn[1] = 500;
    for (int c = 2; c <= 6; ++c)
        g_nPrintColumn[c] = 1;
    g_nPrintColumn[7] = 200;
    PrintGrid(m_gridNeeds, QString(), QString(), QString());
}

void CProductCostDlg::OnExcel()
{
    const QString path = ChooseFile(T("EXCEL"), theApp.m_strDataDir + RequirementTexts::PrintTitle() + T(".xlsx"),
                                    true, T("Excel 工作簿 (*.xlsx)"));
    if (path.isEmpty())
        return;
    // the needs shown taken at the press; written beside the window, each text without the
    // blanks around it
    auto needs = std::make_shared<CGridRowsTaken>(*m_gridNeeds);
    if (ExportWorkbookBesideWindow(this, path, [needs] {
            GridSheetRows sheet = needs->VisibleSheet(Need::Count - 1);
            // The old row function is captured by value before it is replaced; calling sheet.row
            // from inside the new one would call itself without end.
            sheet.row = [row = sheet.row](int i) {
                QStringList cells = row(i);
                for (QString& cell : cells)
                    cell = cell.trimmed();
                return cells;
            };
            return std::vector<GridSheetRows>{sheet};
        }))
        ShowSavedWorkbook(path);
}

// ---- files by hand and the labour cost ---------------------------------------------------------

QString CProductCostDlg::ChooseFile(const QString& caption, const QString& proposed, bool save, const QString& filter)
{
    // The hook answers in place of the dialog and is not given the filter. An empty path means
    // cancelled either way, and the callers then stop.
    if (ChooseHook())
        return ChooseHook()(caption, proposed, save);
    QFileDialog dlg(this, caption, proposed, filter);
    dlg.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dlg.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dlg.setDefaultSuffix(T("txt"));
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return {};
    return dlg.selectedFiles().front();
}

namespace {
const char* kTextFilter = "Text Files (*.txt);;All File(*.*)";
const char* kSaveFilter = "Alb Files (*.txt);;All File(*.*)";
} // namespace

void CProductCostDlg::OnOpenFile()
{
    const QString path =
        ChooseFile(T("打开"), theApp.m_strDataDir + m_strMode + T("/*.txt"), false, T(kTextFilter));
    if (path.isEmpty())
        return;
    UpdateData(true);
    // The chosen path supplies just the entry name; text and costs are then opened by that name
    // under the data directory and the current mode, wherever the chosen file lay.
    const QString entry = CostFiles::EntryOfFile(path);
    const CostFiles::Opened opened = CostFiles::OpenEntry(theApp.m_strDataDir, m_strMode, entry);
    // Tested before a member is replaced, so a failed opening leaves the shown product as it is.
    if (!opened.found)
        return;
    m_strProductEntry = entry;
    m_strComposition = opened.text;
    m_dLabour = opened.costs.labour;
    m_dOverhead = opened.costs.overhead;
    m_dOther = opened.costs.other;
    m_dMaterial = opened.costs.material;
    m_strLastText = opened.text;
    m_dCostPrice = opened.costs.Total();
    // Comes after m_strProductEntry is set, because the tree is built with it.
    LoadCompositionTree(CostComposition::EntryPath(theApp.m_strDataDir, m_strMode, entry));
    ClearNeeds();
    UpdateData(false);
    Button(IDC_SELECT_MATERIAL)->setEnabled(true);
    m_nInsertLine = 0;
    m_nLineCount = CostComposition::LineCount(m_strComposition);
}

void CProductCostDlg::OnSaveAs()
{
    UpdateData(true);
    if (m_strProductEntry.isEmpty())
        return;
    const QString path = ChooseFile(T("另存为"),
                                    CostComposition::EntryPath(theApp.m_strDataDir, m_strMode, m_strProductEntry),
                                    true, T(kSaveFilter));
    if (path.isEmpty())
        return;
    QString error;
    // Writes a copy of the composition text alone; the costs are not written and the entry on
    // screen does not change.
    if (!CostComposition::WriteComposition(path, m_strComposition, &error))
        AfxMessageBox(error, MB_OK | MB_ICONWARNING);
}

void CProductCostDlg::OnImport()
{
    UpdateData(true);
    const QString path = ChooseFile(
        T("导入"), CostComposition::EntryPath(theApp.m_strDataDir, m_strMode, m_strProductEntry), false,
        T(kTextFilter));
    if (path.isEmpty())
        return;
    const CostComposition::Loaded loaded = CostComposition::ReadComposition(path);
    if (!loaded.found)
        return;
    // Unlike OnOpenFile, the product shown and its costs stay: the imported text is fitted to the
    // current entry. Nothing is stored until the user saves.
    m_strComposition = CostFiles::ImportedText(loaded.text, m_strProductEntry);
    LoadCompositionTree(path);
    ClearNeeds();
    UpdateData(false);
    Button(IDC_SELECT_MATERIAL)->setEnabled(true);
    m_nInsertLine = 0;
    m_nLineCount = CostComposition::LineCount(m_strComposition);
}

void CProductCostDlg::OnNotepad()
{
    UpdateData(true);
    if (m_strProductEntry.isEmpty())
        return;
    // The editor works on the file, not on the box, so the screen is saved first.
    OnOK();
    const QString path = CostComposition::EntryPath(theApp.m_strDataDir, m_strMode, m_strProductEntry);
    if (path.isEmpty())
        return;
    const QStringList command = CostFiles::EditorCommandFor(path);
    // The first element is the program, the rest its arguments. With an empty command no editor
    // starts and the file is simply read again.
    if (!command.isEmpty())
        RunAndWait(command.front(), command.mid(1), 1);
    // Read after the editor has returned. If the file cannot be read, the text on screen stays.
    const CostComposition::Loaded loaded = CostComposition::ReadComposition(path);
    if (loaded.found)
        m_strComposition = loaded.text;
    m_strLastText = m_strComposition;
    LoadCompositionTree(path);
    ClearNeeds();
    UpdateData(false);
    m_nInsertLine = 0;
    m_nLineCount = CostComposition::LineCount(m_strComposition);
}

void CProductCostDlg::OnLabourCost()
{
    if (!UpdateData(true))
        return;
    // The wages are those of the product in the entry, not of the row chosen in the list; an entry
    // without a code leaves m_strCode unchanged.
    if (const std::optional<QString> c = CostComposition::CodeAfterFirstChar(m_strProductEntry))
        m_strCode = *c;
    {
        CProcessWageDlg wages(this);
        wages.m_strProductCode = m_strCode;
        // The result says nothing about saving, because that screen stays open after a save and is
        // closed separately. The labour cost is therefore read again in either case.
        wages.exec();
    }
    try {
        // Without a stored labour cost there is no value, and the typed cost and the price stay.
        // Otherwise the price is summed anew: with labour now 5, material 40, overhead 3 and other
        // 2 it becomes 50.
        if (const std::optional<double> labour = CostFiles::LabourCost(*theApp.m_pConnection, m_strCode)) {
            m_dLabour = *labour;
            m_dCostPrice = m_dMaterial + m_dOverhead + m_dOther + m_dLabour;
            UpdateData(false);
        }
    } catch (const CDbException& e) {
        AfxMessageBox(e.Description(), MB_OK | MB_ICONWARNING);
    }
}
