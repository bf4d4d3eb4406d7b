/*
 * Runs the bill screen: a background worker or a search lists products in the upper grid, and
 * entering a product row turns it into a line of the bill below. Controls and inherited members
 * hold two copies of the same values; UpdateData moves them either way, so handlers read the
 * controls first and write them back last. StartFill and StopFill share a generation number that
 * tells rows of the current fill from leftovers of an earlier one. A search not finished at once
 * goes on from m_findTimer. m_bOpened, set at the end of a successful OnInitDialog, decides
 * whether closing saves the bill.
 */
#include "stock/StockInOutDlg.h"

#include "common/CategoryTree.h"
#include "common/ChoiceGridCtrl.h"
#include "common/CommandGuard.h"
#include "common/DlgItem.h"
#include "common/GridPrint.h"
#include "common/PrintGlobals.h"
#include "common/SaveBoxes.h"
#include "common/ScreenOpeners.h"
#include "common/TreeCtrlEx.h"
#include "common/TreeTextEditDlg.h"
#include "common/TreeWidgetFile.h"
#include "core/MessageBox.h"
#include "core/Progress.h"
#include "core/Utf8.h"
#include "core/VendaronApp.h"
#include "save/ProductRecord.h"
#include "stock/ProductFillWorker.h"
#include "stock/StockLineDlg.h"
#include "save/StockModel.h"
#include "stock/StockQueryDlg.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFile>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTreeWidgetItem>
#include <QVBoxLayout>

// Creates the controls by id first and lays them out afterwards, because Edit() and Button() look
// them up by id. Titles and labels are neutral here; OnInitDialog puts in the inbound or outbound
// wording from m_nMode, which the opener sets after construction.
CStockInOutDlg::CStockInOutDlg(QWidget* parent) : CResizableDlg(IDD, parent)
{
    setWindowTitle(T("产品出入库"));
    m_Tree = new CTreeCtrlEx(this);
    SetDlgCtrlID(m_Tree, 1000);
    m_Tree->setHeaderHidden(true);
    m_ProductGrid = new CGridCtrl(this);
    m_ProductGrid->SetDlgCtrlID(1001);
    m_LineGrid = new CChoiceGridCtrl(this);
    m_LineGrid->SetDlgCtrlID(1003);
    // Inherited pointers aimed at the same two grids. The row counts passed to FindDone are read
    // through m_pProductGrid, so both must be set before inherited code works on a grid.
    m_pProductGrid = m_ProductGrid;
    m_pLineGrid = m_LineGrid;
    m_pictureFrame = new QLabel(this);
    SetDlgCtrlID(m_pictureFrame, 1103);
    m_pictureFrame->setFrameShape(QFrame::StyledPanel);
    m_pictureFrame->setMinimumSize(100, 100);
    m_pictureFrame->setAlignment(Qt::AlignCenter);

    auto edit = [&](int id, bool readOnly = false, int width = 0) {
        auto* e = new QLineEdit(this);
        SetDlgCtrlID(e, id);
        e->setReadOnly(readOnly);
        // A width of 0 means no upper limit, so the field grows with the layout.
        if (width)
            e->setMaximumWidth(width);
        return e;
    };
    auto label = [&](const char* text, int id) {
        auto* l = new QLabel(T(text), this);
        SetDlgCtrlID(l, id);
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        return l;
    };
    auto check = [&](const char* text, int id) {
        auto* b = new QCheckBox(T(text), this);
        SetDlgCtrlID(b, id);
        return b;
    };
    edit(1100, true, 70)->setAlignment(Qt::AlignCenter);
    edit(1107, false, 110);
    edit(1101, false, 120);
    edit(1066);
    edit(1099, false, 80);
    edit(1007, false, 80);
    edit(1009, true, 80);
    edit(1098);
    m_boxOrderNo = check("订单号", 1271);
    m_boxLineDialog = check("对话框", 1201);
    m_boxStockChanges = check("库存数增加", 1096);

    struct Def {
        int id;
        const char* caption;
        void (CStockInOutDlg::*handler)();
    };
    const Def defs[] = {
        {1106, "编辑类别", &CStockInOutDlg::OnEditCategory}, {1115, "增加新名称", &CStockInOutDlg::OnNewProduct},
        {5, "查找", &CStockInOutDlg::OnFind},                {8, "读进货单", &CStockInOutDlg::OnReadGoodsReceipt},
        {7, "读订单", &CStockInOutDlg::OnReadOrder},                         {4, "删除", &CStockInOutDlg::OnDeleteLine},
        {1018, "打印", &CStockInOutDlg::OnPrint},           {1161, "出入库查询", &CStockInOutDlg::OnMovementQuery},
        {3, "继续", &CStockInOutDlg::OnContinue},            {2, "返回", &CStockInOutDlg::OnCancel},
    };
    for (const Def& d : defs) {
        auto* b = new QPushButton(T(d.caption), this);
        SetDlgCtrlID(b, d.id);
        // Push buttons in a dialog are auto-default unless told otherwise, and Enter would then
        // press the one with the focus. Turning it off leaves Enter to button 5.
        b->setAutoDefault(false);
        if (d.handler)
            ConnectCommand(b, this, d.handler);
        else
            b->setEnabled(false); // reading orders and goods receipts is not offered here
    }
    Button(5)->setDefault(true);
    // Buttons 7 and 8 take turns: 8 stays hidden until OnInitDialog swaps the two for a 入库 bill in
    // a warehouse whose name contains 材料.
    Button(8)->hide();
    // OnLineCellEnter enables it once a line is entered; OnContinue turns it off again.
    Button(4)->setEnabled(false);

    // left: tree, its two buttons and the picture
    auto* left = new QWidget(this);
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->addWidget(new QLabel(T("类别："), left));
    leftLayout->addWidget(m_Tree, 1);
    auto* treeButtons = new QHBoxLayout;
    treeButtons->addWidget(Button(1106));
    treeButtons->addWidget(Button(1115));
    leftLayout->addLayout(treeButtons);
    leftLayout->addWidget(m_pictureFrame);

    // right top: the product list
    auto* products = new QGroupBox(T("产品目录"), this);
    SetDlgCtrlID(products, 1026);
    auto* productLayout = new QVBoxLayout(products);
    productLayout->addWidget(m_ProductGrid);

    // right bottom: the bill
    auto* bill = new QGroupBox(T("出入库单"), this);
    SetDlgCtrlID(bill, 1022);
    auto* billLayout = new QVBoxLayout(bill);
    auto* head = new QHBoxLayout;
    head->addWidget(Edit(1100));
    head->addWidget(label("单据编号:", 1045));
    head->addWidget(Edit(1107));
    head->addWidget(m_boxOrderNo);
    head->addStretch(1);
    head->addWidget(label("出入库日期:", 1102));
    head->addWidget(Edit(1101));
    billLayout->addLayout(head);
    billLayout->addWidget(m_LineGrid, 1);
    auto* foot = new QHBoxLayout;
    foot->addWidget(label("备  注", 1067));
    foot->addWidget(Edit(1066), 1);
    foot->addWidget(m_boxLineDialog);
    foot->addWidget(m_boxStockChanges);
    foot->addWidget(label("经手人:", 1104));
    foot->addWidget(Edit(1099));
    foot->addWidget(label("批准人:", 1105));
    foot->addWidget(Edit(1007));
    foot->addWidget(label("数量合计", 1032));
    foot->addWidget(Edit(1009));
    billLayout->addLayout(foot);

    auto* rightSplit = new QSplitter(Qt::Vertical, this);
    SetDlgCtrlID(rightSplit, 1021);
    rightSplit->addWidget(products);
    rightSplit->addWidget(bill);
    rightSplit->setSizes({300, 320});

    auto* split = new QSplitter(Qt::Horizontal, this);
    SetDlgCtrlID(split, 1020);
    split->addWidget(left);
    split->addWidget(rightSplit);
    split->setStretchFactor(1, 1);
    split->setSizes({200, 900});

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(Edit(1098), 1);
    for (int id : {5, 8, 7, 4, 1018, 1161, 3, 2})
        bottom->addWidget(Button(id));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(split, 1);
    layout->addLayout(bottom);
    resize(1150, 720);

    // The cell-enter notification alone counts here, so moving onto a product row already picks
    // it.
    connect(m_ProductGrid, &CGridCtrl::GridNotify, this, [this](const GRID_NOTIFY& n) {
        if (n.hdr.code == GRIDN_ENTERCELL)
            OnProductCellEnter(n.nRow);
    });
    connect(m_LineGrid, &CGridCtrl::GridNotify, this, [this](const GRID_NOTIFY& n) {
        if (n.hdr.code == GRIDN_ENTERCELL)
            OnLineCellEnter(n.nRow);
    });
    connect(m_Tree, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* item) { OnCategorySelChanged(item); });
    ConnectCommand(m_boxStockChanges, this, &CStockInOutDlg::OnStockChangesClicked);
    ConnectCommand(m_boxOrderNo, this, &CStockInOutDlg::OnOrderNoClicked);
    // textEdited fires for typing but not for setText, so UpdateData(false) can rewrite both boxes
    // without running these handlers again.
    connect(Edit(1107), &QLineEdit::textEdited, this, &CStockInOutDlg::OnDocNoChange);
    connect(Edit(1101), &QLineEdit::textEdited, this, &CStockInOutDlg::OnDateChange);
    m_findTimer = new QTimer(this);
    m_findTimer->setInterval(10);
    connect(m_findTimer, &QTimer::timeout, this, [this] {
        try {
            // True means the search still has work to do, so the timer keeps running and asks
            // again after 10 ms.
            if (FindStep(*theApp.m_pConnection, false))
                return;
        } catch (const CDbException& e) {
            // Stopped before the message box, which runs an event loop of its own: the timer would
            // go on firing there and repeat the failed step.
            m_findTimer->stop();
            AfxMessageBox(e.Description(), MB_OK | MB_ICONWARNING);
            return;
        }
        m_findTimer->stop();
        // Row 0 is the heading, so 5 rows mean matches and give 1, while a single row means none
        // and gives 0. FindDone tests for 0 only, so 1 stands for any number of matches.
        FindDone(m_pProductGrid->GetRows() > 1 ? 1 : 0);
    });
}

CStockInOutDlg::~CStockInOutDlg()
{
    // The worker is a child of this dialog and its signals lead here, so it is told to stop before
    // the members and children go.
    StopFill();
}

QLineEdit* CStockInOutDlg::Edit(int id) const
{
    return qobject_cast<QLineEdit*>(GetDlgItem(id));
}

QPushButton* CStockInOutDlg::Button(int id) const
{
    return qobject_cast<QPushButton*>(GetDlgItem(id));
}

int CStockInOutDlg::exec()
{
    return ExecOnce();
}

// Opens in a fixed order: rights, tree, product list, bill header, line grid, captions, settings,
// controls. m_bOpened stays false until the end, so a failed opening closes without saving a bill,
// and a tree selection made while loading starts no fill.
bool CStockInOutDlg::OnInitDialog()
{
    CResizableDlg::OnInitDialog();
    if (!CheckOpenRights()) {
        EndDialog(IDCANCEL);
        return true;
    }
    CDbConnection& conn = *theApp.m_pConnection;
    ShowPicture();
    theApp.WriteOperatorTreeCopy(T("产品类别.txt"), m_bWarehouseRight);
    ReloadTree();
    if (m_nMode == 1 && theApp.m_strWarehouseName.contains(T("材料"))) {
        Button(8)->show();
        Button(7)->hide();
    }
    try {
        BuildProductFilter();
        SetUpProductGrid(conn);
        // The empty category gives the same list as choosing the root of the tree. The worker's
        // rows come as queued events, so they reach the grid only when events are next handled,
        // not during this call.
        StartFill(ProductQuery({}, true));
        TakeHeader(conn);
        SetUpLineGrid(conn, theApp.m_strAppDir);
    } catch (const CDbException& e) {
        // no header, no bill: the screen does not open
        StopFill();
        AfxMessageBox(e.Description(), MB_OK | MB_ICONWARNING);
        EndDialog(IDCANCEL);
        return true;
    }
    const bool out = m_nMode == 2;
    setWindowTitle(out ? T("出库") : T("入库"));
    qobject_cast<QGroupBox*>(GetDlgItem(1022))->setTitle(out ? T("出库单") : T("入库单"));
    qobject_cast<QLabel*>(GetDlgItem(1045))->setText(out ? T("出库单编号:") : T("入库单编号:"));
    qobject_cast<QLabel*>(GetDlgItem(1102))->setText(out ? T("出库日期:") : T("入库日期:"));
    FillChoices();
    // over the main window's working area
    PlaceOverMainPane();
    m_boxStockChanges->setText(StockChangesCaption());
    ReadSettings(theApp.m_strAppDir);
    // only the administrator switches between stock-changing and transfer bills
    m_boxStockChanges->setEnabled(IsAdministrator());
    // Must follow the loading steps above. Until now the controls don't show the loaded values,
    // and an UpdateData(true) before this line would replace the members with what the controls
    // hold.
    UpdateData(false);
    Edit(1098)->setFocus();
    m_bOpened = true;
    return true;
}

// Copies the whole set of fields at once, so a handler that changes one member and writes back
// without reading first would wipe what the operator has typed in the others. The tick boxes are
// kept as 0 or 1.
void CStockInOutDlg::UpdateData(bool save)
{
    if (save) {
        m_strBillCode = Edit(1100)->text();
        m_strDocNo = Edit(1107)->text();
        m_strBillDate = Edit(1101)->text();
        m_strHandler = Edit(1099)->text();
        m_strApprover = Edit(1007)->text();
        m_strRemark = Edit(1066)->text();
        m_strFind = Edit(1098)->text();
        m_bOrderNo = m_boxOrderNo->isChecked() ? 1 : 0;
        m_bLineDialog = m_boxLineDialog->isChecked() ? 1 : 0;
        m_bStockChanges = m_boxStockChanges->isChecked() ? 1 : 0;
        return;
    }
    Edit(1100)->setText(m_strBillCode);
    Edit(1107)->setText(m_strDocNo);
    Edit(1101)->setText(m_strBillDate);
    Edit(1099)->setText(m_strHandler);
    Edit(1007)->setText(m_strApprover);
    Edit(1066)->setText(m_strRemark);
    Edit(1098)->setText(m_strFind);
    // The total goes one way: box 1009 is read-only and its text is not read back into
    // m_dTotalQty.
    Edit(1009)->setText(StockModel::TrimNumber(m_dTotalQty));
    m_boxOrderNo->setChecked(m_bOrderNo != 0);
    m_boxLineDialog->setChecked(m_bLineDialog != 0);
    m_boxStockChanges->setChecked(m_bStockChanges != 0);
}

// ---- Product list in the background --------------------------------------------------------------

void CStockInOutDlg::StopFill()
{
    // a 查找 still searching beside the window is given up as well
    if (m_findTimer)
        m_findTimer->stop();
    AbandonFind();
    m_bStopFill = true;
    if (m_worker)
        m_worker->Stop();
    // A worker started as generation 4 keeps that number; once the counter is 5, OnFillRows and
    // OnFillEnded both turn its late signals away.
    ++m_nFillGeneration; // rows of the stopped fill still queued are dropped
}

bool CStockInOutDlg::IsFilling() const
{
    return m_worker && m_worker->isRunning();
}

// The order matters. Stopping first raises the generation, so the new worker gets a number no
// earlier one had, and rows of the old fill can't land in the grid after it is cleared.
void CStockInOutDlg::StartFill(const SqlText& query)
{
    StopFill();
    if (m_worker)
        m_worker->deleteLater();
    ClearProductGrid();
    m_bStopFill = false;
    // The worker gets the database path instead of m_pConnection, which this side goes on using,
    // together with the number its rows must carry to be accepted.
    auto* worker = new CProductFillWorker(theApp.m_pConnection->Path(), query, m_nFillGeneration, this);
    // Queued delivery runs the slots in the dialog's own thread, the only one that may touch the
    // grid, and keeps the signals in the order the worker sent them.
    connect(worker, &CProductFillWorker::RowsReady, this, &CStockInOutDlg::OnFillRows, Qt::QueuedConnection);
    connect(worker, &CProductFillWorker::FillEnded, this, &CStockInOutDlg::OnFillEnded, Qt::QueuedConnection);
    m_worker = worker;
    worker->start();
}

void CStockInOutDlg::FinishFill()
{
    if (m_worker)
        m_worker->wait();
    // wait() returns once the thread has ended, but its last signals are still queued events for
    // this object. Delivering them here puts the rows in the grid before the call returns; done
    // before the wait, it would miss rows sent meanwhile.
    QCoreApplication::sendPostedEvents(this);
    FinishFind();
}

void CStockInOutDlg::OnFillRows(int generation, std::shared_ptr<CRecordset> rows)
{
    if (generation != m_nFillGeneration)
        return;
    AppendProductPart(std::move(rows), *theApp.m_pConnection);
}

// An error from a superseded fill is dropped along with its rows, so the operator hears only about
// the list now on screen.
void CStockInOutDlg::OnFillEnded(int generation, int /*rows*/, bool /*stopped*/, const QString& error)
{
    if (generation != m_nFillGeneration)
        return;
    ReportProgress(1);
    ReportProgress(0);
    if (!error.isEmpty())
        AfxMessageBox(error, MB_OK | MB_ICONWARNING);
}

// ---- Tree ----------------------------------------------------------------------------------------

void CStockInOutDlg::ReloadTree()
{
    LoadProductCategoryTree(m_Tree, m_hRoot);
}

void CStockInOutDlg::OnCategorySelChanged(QTreeWidgetItem* item)
{
    // The item is null when the tree has no current item, for instance once it is emptied. Before
    // m_bOpened is set, OnInitDialog starts the first fill itself.
    if (!item || !m_bOpened)
        return;
    m_strCategory = GetTreeItemPath(item, m_hRoot, m_Tree);
    // The root is passed on as an empty category, as at the opening, while m_strCategory keeps
    // what GetTreeItemPath gives for it.
    StartFill(ProductQuery(item == m_hRoot ? QString() : m_strCategory, true));
}

void CStockInOutDlg::OnEditCategory()
{
    if (EditProductCategories(this, &m_bWarehouseRight) == IDOK)
        ReloadTree();
}

// ---- Search and picture ---------------------------------------------------------------------------

void CStockInOutDlg::OnFind()
{
    UpdateData(true);
    if (m_strFind.isEmpty())
        return;
    // The grid is about to show matches, so queued rows of a running fill must not be added among
    // them. This also gives up an earlier search that is still pending.
    StopFill();
    try {
        // the first screen's matches at once, every product searched beside the window
        const int found = Find(*theApp.m_pConnection, kFindFirstRows);
        // While part of the catalogue is still unsearched, FindDone has to wait for the timer: no
        // match among the first products doesn't yet mean there is none.
        if (IsFindPending())
            m_findTimer->start();
        else
            FindDone(found);
    } catch (const CDbException& e) {
        AfxMessageBox(e.Description(), MB_OK | MB_ICONWARNING);
    }
    ShowPicture();
}

// A search without a match drops the last picture, so the logo shows instead, and puts the cursor
// back in the search box for another try.
void CStockInOutDlg::FindDone(int found)
{
    if (found == 0) {
        m_baPicture.clear();
        Edit(1098)->setFocus();
    }
    ShowPicture();
}

// Brings a pending search to its end for callers that need the full result now. The timer stops
// first, so no later tick steps a search that is already done.
void CStockInOutDlg::FinishFind()
{
    m_findTimer->stop();
    try {
        if (IsFindPending() && !FindStep(*theApp.m_pConnection, true))
            FindDone(m_pProductGrid->GetRows() > 1 ? 1 : 0);
    } catch (const CDbException& e) {
        AfxMessageBox(e.Description(), MB_OK | MB_ICONWARNING);
    }
}

// Falls back in steps: the product's picture, logo.bmp in the program folder, an empty frame.
// Empty bytes and bytes Qt can't decode both leave the pixmap null and so lead to the next step.
// The picture is stretched to the frame's present size without keeping its proportions.
void CStockInOutDlg::ShowPicture()
{
    QPixmap pic;
    if (!m_baPicture.isEmpty())
        pic.loadFromData(m_baPicture);
    if (pic.isNull())
        pic.load(theApp.m_strAppDir + T("logo.bmp"));
    if (pic.isNull()) {
        m_pictureFrame->clear();
        return;
    }
    m_pictureFrame->setPixmap(pic.scaled(m_pictureFrame->size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}

// ---- Lines ------------------------------------------------------------------------------------------

void CStockInOutDlg::OnProductCellEnter(int row)
{
    // Picking ends the fill and leaves the rows listed so far; the flag saves doing it again at
    // each further pick.
    if (!m_bStopFill)
        StopFill();
    // Read before picking, because the UpdateData(false) further down would otherwise put older
    // values over what was just typed.
    UpdateData(true);
    if (row < 1)
        return;
    if (!PickProduct(row))
        return;
    m_baPicture.clear();
    ShowPicture();
    if (m_bLineDialog) {
        // Queued, so the grid finishes its cell-enter notification before the modal dialog opens.
        // The picked product waits in m_pick meanwhile.
        QMetaObject::invokeMethod(this, &CStockInOutDlg::OnLineDialog, Qt::QueuedConnection);
        UpdateData(false);
        return;
    }
    AddDirectLine();
    UpdateData(false);
}

void CStockInOutDlg::OnLineDialog()
{
    UpdateData(true);
    CStockLineDlg dlg;
    dlg.m_strCategory = m_pick.category;
    dlg.m_strName = m_pick.name;
    dlg.m_strUnit = m_pick.unit;
    // The product's own unit goes in twice: as the unit preselected and as one of the units
    // offered.
    dlg.m_strUnitBase = m_pick.unit;
    dlg.m_strUnitMid = m_pick.unitMid;
    dlg.m_strUnitMax = m_pick.unitMax;
    dlg.m_nMode = m_nMode;
    dlg.m_strProductStore = m_pick.warehouseCode;
    dlg.m_strLocation = m_pick.alias;
    // Only an outbound line starts with the product's number; for an inbound line it is left to be
    // entered.
    if (m_nMode == 2)
        dlg.m_strProductNo = m_pick.productNo;
    if (dlg.DoModal() != IDOK)
        return;
    StockLineResult r;
    r.qty = dlg.m_dQty;
    r.recovered = dlg.m_dRecovered;
    r.productNo = dlg.m_strProductNo;
    r.unit = dlg.m_strUnit;
    r.remark = dlg.m_strRemark;
    r.reason = dlg.m_strReason;
    r.location = dlg.m_strLocation;
    r.store = dlg.m_strStore;
    r.otherStore = dlg.m_strOtherStore;
    // Kind 0 is 调库. A plain movement (1) and no choice at all (-1) both count as no transfer.
    r.transfer = dlg.m_nReasonKind == 0;
    AddEditorLine(r);
    Button(1018)->setEnabled(true);
    UpdateData(false);
    Edit(1098)->setFocus();
}

// Adds a product to the chosen category and then to the bill. The search member takes the
// category, but its box shows that only after the closing UpdateData(false); if the card is
// cancelled, the next UpdateData(true) restores the member from the box.
void CStockInOutDlg::OnNewProduct()
{
    UpdateData(true);
    if (m_strCategory.isEmpty()) {
        AfxMessageBox(T("请选择一个类别!"), MB_OK | MB_ICONINFORMATION);
        return;
    }
    CProductDetailData product;
    PrefillNewProduct(product);
    m_strFind = m_strCategory;
    if (!ScreenOpeners::EditProductCard(this, product))
        return;
    // Finishes a pending search instead of abandoning it: StopFill alone would lose the matches
    // not yet listed.
    FinishFind();
    StopFill(); // the new row goes after the rows listed
    const QString code = WriteNewProduct(*theApp.m_pConnection, product);
    if (code.isEmpty())
        return;
    AddNewProductLine(code, product);
    UpdateData(false);
}

void CStockInOutDlg::OnLineCellEnter(int row)
{
    if (row < 0)
        return;
    // Row 0 is the heading and is not chosen. A row already chosen is left alone, so moving
    // between its cells doesn't choose it again.
    if (row >= 1 && m_LineGrid->GetChosenRow() != row)
        m_LineGrid->ChooseRow(row, 1);
    Button(4)->setEnabled(true);
    m_dTotalQty = TotalQty();
    Edit(1009)->setText(StockModel::TrimNumber(m_dTotalQty));
}

void CStockInOutDlg::OnDeleteLine()
{
    // the line the grid shows as chosen; after a deletion none is, until the operator
    // chooses the next
    const int row = m_LineGrid->GetChosenRow();
    if (LineCount() == 0)
        return;
    // An empty bill has returned silently above; this is the case of a bill with lines but none
    // chosen.
    if (row < 1) {
        AfxMessageBox(T("请选择要删除的行！"), MB_OK | MB_ICONINFORMATION);
        return;
    }
    DeleteLine(row);
    Button(4)->setEnabled(LineCount() > 0);
}

void CStockInOutDlg::OnStockChangesClicked()
{
    // For anyone but the administrator the box goes back to the member's value, so the two can't
    // drift apart.
    if (!IsAdministrator()) {
        m_boxStockChanges->setChecked(m_bStockChanges != 0);
        return;
    }
    UpdateData(true);
    OnStockChangesChanged();
}

void CStockInOutDlg::OnDocNoChange()
{
    UpdateData(true);
    OnDocNoChanged();
}

void CStockInOutDlg::OnDateChange()
{
    UpdateData(true);
    OnDateChanged();
}

void CStockInOutDlg::OnOrderNoClicked()
{
    UpdateData(true);
    OnOrderNoTicked();
    UpdateData(false);
}

void CStockInOutDlg::OnContinue()
{
    UpdateData(true);
    try {
        CBoxQuestions ask;
        CSaveOutcome outcome;
        const bool next = Continue(*theApp.m_pConnection, ask, &outcome);
        // Shown whether or not the screen moves on, so a false result doesn't pass without a word.
        ShowSaveOutcome(outcome);
        if (!next)
            return;
    } catch (const CDbException& e) {
        AfxMessageBox(e.Description(), MB_OK | MB_ICONWARNING);
        return;
    }
    // No line has been entered since the bill went on, so deleting waits for OnLineCellEnter.
    Button(4)->setEnabled(false);
    UpdateData(false);
}

void CStockInOutDlg::OnPrint()
{
    UpdateData(true);
    PreparePrint(theApp.m_strDataDir);
    PrintGrid(m_LineGrid, PrintText1(), PrintText2(theApp.m_strDataDir), QString());
    // The remark is a global shared with the printing code; cleared here, it doesn't carry over to
    // a later printout.
    g_strPrintRemark.clear();
}

void CStockInOutDlg::OnMovementQuery()
{
    CStockQueryDlg dlg(nullptr);
    dlg.exec();
}

void CStockInOutDlg::OnCancel()
{
    // Reached when the opening failed or the screen is already closing: there is no bill to save.
    if (!m_bOpened) {
        CResizableDlg::OnCancel();
        return;
    }
    StopFill();
    UpdateData(true);
    CBoxQuestions ask;
    const CSaveOutcome outcome = SaveBill(ask);
    ShowSaveOutcome(outcome);
    // An unsuccessful save leaves the screen open with the bill in it. The product fill stopped
    // above is not started again.
    if (!outcome)
        return;
    WriteSettings(theApp.m_strAppDir);
    // Cleared before closing, so a further OnCancel takes the short way above and doesn't save the
    // bill twice.
    m_bOpened = false;
    EndDialog(IDCANCEL);
}
