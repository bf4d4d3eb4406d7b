/*
 * Runs the purchase window, one dialog for goods receipts, outsourced purchases, purchase orders
 * and split definitions, told apart by m_strMode. A product clicked or found in the catalogue
 * becomes m_pending and from there a line in m_lines; the line grid is redrawn from m_lines.
 * UpdateData carries values between controls and members, so handlers read the controls before
 * they work and write them back afterwards. The catalogue fills in timer steps, with
 * m_bCatalogReady off while rows are going in, so that the grid's own notices are not taken for
 * clicks. Closing and continuing both save first.
 */
#include "purchasing/PurchaseDlg.h"

#include "common/CommandGuard.h"
#include "core/Utf8.h"
#include "db/DbValues.h"
#include <QFile>

#include "save/Values.h"

#include "common/CategoryTree.h"
#include "common/DlgItem.h"
#include "common/GridPrint.h"
#include "common/Placeholder.h"
#include "common/PrintGlobals.h"
#include "common/PrintTitle.h"
#include "common/SaveBoxes.h"
#include "common/ScreenOpeners.h"
#include "common/TreeTextEditDlg.h"
#include "common/TreeWidgetFile.h"
#include "core/Gbk.h"
#include "core/MessageBox.h"
#include "core/Rights.h"
#include "core/TextFile.h"
#include "core/VendaronApp.h"
#include "db/Recordset.h"
#include "purchasing/LineItemDlg.h"
#include "purchasing/PurchaseLines.h"
#include "purchasing/PurchasePrint.h"
#include "purchasing/ReadPurchaseOrders.h"
#include "purchasing/SplitDefinitions.h"
#include "purchasing/TradeHistoryDlg.h"
#include "save/BillHeader.h"
#include "save/ProductRecord.h"
#include "save/ProductWrite.h"

#include <QCheckBox>
#include <QDate>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QSet>
#include <QSplitter>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

constexpr int kFillStepRows = 3000; // catalogue rows per later step of the event loop
constexpr int kReadPollMs = 10;     // the look for a list read beside the window

QString Money(double v)
{
    return DbValues::CentsText(v);
}

// A warehouse code's name in the login's warehouse tables.
QString WarehouseName(const QString& code)
{
    return theApp.GetWarehouseName(code);
}

} // namespace

CPurchaseDlg::CPurchaseDlg(QWidget* parent) : CResizableDlg(IDD, parent)
{
    setWindowTitle(T("进货"));
    auto* top = new QVBoxLayout(this);
    auto* split = new QSplitter(Qt::Horizontal, this);
    top->addWidget(split, 1);

    auto* left = new QWidget(split);
    auto* leftBox = new QVBoxLayout(left);
    leftBox->setContentsMargins(0, 0, 0, 0);
    leftBox->addWidget(new QLabel(T("产品类别"), left));
    m_wndTree = new QTreeWidget(left);
    m_wndTree->setHeaderHidden(true);
    SetDlgCtrlID(m_wndTree, IDC_TREE);
    leftBox->addWidget(m_wndTree, 3);
    m_pPicture = new QLabel(left);
    m_pPicture->setMinimumHeight(120);
    m_pPicture->setScaledContents(true);
    SetDlgCtrlID(m_pPicture, IDC_PICTURE);
    leftBox->addWidget(m_pPicture, 1);
    auto* newProduct = new QPushButton(T("增加新名称"), left);
    SetDlgCtrlID(newProduct, IDC_NEW_PRODUCT);
    auto* editCategory = new QPushButton(T("编辑类别"), left);
    SetDlgCtrlID(editCategory, IDC_EDIT_CATEGORY);
    // Enter in the quick find runs the find, not a button
    newProduct->setAutoDefault(false);
    editCategory->setAutoDefault(false);
    leftBox->addWidget(newProduct);
    leftBox->addWidget(editCategory);

    auto* rightSplit = new QSplitter(Qt::Vertical, split);
    auto* catalogGroup = new QGroupBox(T("产品目录"), rightSplit);
    SetDlgCtrlID(catalogGroup, 1026);
    auto* catalogBox = new QVBoxLayout(catalogGroup);
    m_wndCatalog = new CChoiceGridCtrl(catalogGroup);
    m_wndCatalog->SetDlgCtrlID(IDC_CATALOG);
    catalogBox->addWidget(m_wndCatalog);

    m_pGroup = new QGroupBox(T("进货单"), rightSplit);
    SetDlgCtrlID(m_pGroup, IDC_GROUP);
    auto* billBox = new QVBoxLayout(m_pGroup);
    auto* head = new QGridLayout;
    // Here col counts pairs of label and edit, so pair 3 takes grid columns 6 and 7. A label id of
    // 0 leaves the label without an id.
    auto addEdit = [&](int labelId, const char* label, int id, int row, int col, bool readOnly) {
        auto* l = new QLabel(T(label), m_pGroup);
        if (labelId)
            SetDlgCtrlID(l, labelId);
        auto* e = new QLineEdit(m_pGroup);
        e->setReadOnly(readOnly);
        SetDlgCtrlID(e, id);
        head->addWidget(l, row, col * 2);
        head->addWidget(e, row, col * 2 + 1);
        return e;
    };
    addEdit(1007, "编码:", IDC_CODE, 0, 0, true);
    addEdit(IDC_DOC_NO_LABEL, "单据编号:", IDC_DOC_NO, 0, 1, false);
    addEdit(IDC_DATE_LABEL, "进货日期:", IDC_DATE, 0, 2, false);
    addEdit(1011, "经手人:", IDC_HANDLER, 0, 3, true);
    addEdit(1010, "其它支出", IDC_OTHER_COST, 1, 0, false);
    addEdit(1015, "合计金额", IDC_TOTAL, 1, 1, true);
    addEdit(IDC_PAID_LABEL, "预付款", IDC_PREPAY, 1, 2, false);
    addEdit(1210, "已付定金", IDC_DEPOSIT, 1, 3, false);
    auto* remark = new QLineEdit(m_pGroup);
    SetDlgCtrlID(remark, IDC_REMARK);
    head->addWidget(new QLabel(T("备  注"), m_pGroup), 2, 0);
    // Spans columns 1 to 7, the rest of the four label and edit pairs above.
    head->addWidget(remark, 2, 1, 1, 7);
    billBox->addLayout(head);
    auto* switches = new QHBoxLayout;
    const std::pair<int, const char*> checks[] = {
        {IDC_CREDIT, "赊账"}, {IDC_CASH, "现金"},   {IDC_BANK, "银行"},         {IDC_STOCK_UP, "库存数增加"},
        {IDC_AUTO_STOCK_IN, "自动增加一条入库记录"}, {IDC_ROUND, "取整"}, {IDC_ORDER_NO, "订单号"},
        {IDC_POPUP, "弹出对话框"}};
    for (const auto& [id, text] : checks) {
        auto* c = new QCheckBox(T(text), m_pGroup);
        SetDlgCtrlID(c, id);
        switches->addWidget(c);
    }
    switches->addStretch();
    billBox->addLayout(switches);
    m_wndLines = new CChoiceGridCtrl(m_pGroup);
    m_wndLines->SetDlgCtrlID(IDC_LINES);
    billBox->addWidget(m_wndLines, 1);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(new QLabel(T("在此输入关键字快速查找"), this));
    auto* find = new QLineEdit(this);
    SetDlgCtrlID(find, IDC_FIND);
    bottom->addWidget(find, 1);
    const std::pair<int, const char*> buttons[] = {{IDC_FIND_BUTTON, "查找"}, {IDC_READ_ORDER, "读采购单"},
                                                   {IDC_READ_SUPPLIER, "读供应商"}, {IDC_TRADE, "进销明细"},
                                                   {IDC_DELETE, "删除"}, {IDC_PRINT, "打印"},
                                                   {IDC_CONTINUE, "继续"}, {IDC_BACK, "返回"}};
    for (const auto& [id, text] : buttons) {
        auto* b = new QPushButton(T(text), this);
        b->setAutoDefault(false);
        SetDlgCtrlID(b, id);
        bottom->addWidget(b);
    }
    top->addLayout(bottom);
    split->setStretchFactor(1, 4);

    // Loading the tree or filling the catalogue can also change the current item; the ready flag
    // keeps that from starting a new list.
    connect(m_wndTree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        if (item && m_bCatalogReady)
            OnCategorySelChanging(item);
    });
    connect(m_wndCatalog, &CGridCtrl::GridNotify, this, [this](const GRID_NOTIFY& n) {
        if (n.hdr.code == GRIDN_ENTERCELL)
            OnCatalogCellEnter(n.nRow, n.nCol);
    });
    connect(m_wndLines, &CGridCtrl::GridNotify, this, [this](const GRID_NOTIFY& n) {
        if (n.hdr.code == GRIDN_ENTERCELL)
            OnLineCellEnter(n.nRow);
        else if (n.hdr.code == GRIDN_ENDEDIT)
            OnLineEdited(n.nRow, n.nCol);
    });
    // textEdited comes from typing and not from setText, so UpdateData and the catalogue click can
    // write these fields without starting a find or a recalculation.
    connect(find, &QLineEdit::textEdited, this, [this] { OnFindChange(); });
    connect(find, &QLineEdit::returnPressed, this, [this] { OnFind(); });
    ConnectCommand(newProduct, this, [this] { OnOK(); });
    ConnectCommand(editCategory, this, [this] { OnEditCategory(); });
    ConnectCommand(Button(IDC_FIND_BUTTON), this, [this] { OnFind(); });
    ConnectCommand(Button(IDC_DELETE), this, [this] { OnDelete(); });
    ConnectCommand(Button(IDC_PRINT), this, [this] { OnPrint(); });
    ConnectCommand(Button(IDC_CONTINUE), this, [this] { OnContinue(); });
    ConnectCommand(Button(IDC_BACK), this, [this] { OnCancel(); });
    ConnectCommand(Button(IDC_TRADE), this, [this] { OnTradeHistory(); });
    ConnectCommand(Button(IDC_READ_ORDER), this, [this] { OnReadPurchaseOrder(); });
    ConnectCommand(Button(IDC_READ_SUPPLIER), this, [this] { OnReadSupplier(); });
    ConnectCommand(Check(IDC_CREDIT), this, [this] { OnCredit(); });
    ConnectCommand(Check(IDC_CASH), this, [this] { OnCash(); });
    ConnectCommand(Check(IDC_BANK), this, [this] { OnBank(); });
    ConnectCommand(Check(IDC_ROUND), this, [this] { OnRound(); });
    ConnectCommand(Check(IDC_ORDER_NO), this, [this] { OnOrderNo(); });
    ConnectCommand(Check(IDC_POPUP), this, [this] { UpdateData(true); });
    ConnectCommand(Check(IDC_STOCK_UP), this, [this] { UpdateData(true); });
    ConnectCommand(Check(IDC_AUTO_STOCK_IN), this, [this] { UpdateData(true); });
    connect(Edit(IDC_DATE), &QLineEdit::textEdited, this, [this] { OnDateChange(); });
    connect(Edit(IDC_OTHER_COST), &QLineEdit::textEdited, this, [this] { OnOtherCostChange(); });
    connect(Edit(IDC_DOC_NO), &QLineEdit::textEdited, this, [this] { OnDocNoChange(); });
    // An interval of 0 fires whenever the event loop has nothing else waiting, so the window stays
    // usable between the fill steps.
    m_fillTimer = new QTimer(this);
    m_fillTimer->setInterval(0);
    connect(m_fillTimer, &QTimer::timeout, this, [this] { StepCatalogFill(); });
    resize(1000, 680);
}

CPurchaseDlg::~CPurchaseDlg() = default;

// Gives null when the id belongs to no line edit. Callers use the pointer at once, so the id must
// be one that the constructor gave to such a widget; Check and Button work the same way.
QLineEdit* CPurchaseDlg::Edit(int id) const
{
    return qobject_cast<QLineEdit*>(GetDlgItem(id));
}
QCheckBox* CPurchaseDlg::Check(int id) const
{
    return qobject_cast<QCheckBox*>(GetDlgItem(id));
}
QPushButton* CPurchaseDlg::Button(int id) const
{
    return qobject_cast<QPushButton*>(GetDlgItem(id));
}

// A refused opening and a saved close both set m_bEndedEarly; exec then returns IDCANCEL without
// running the dialog.
int CPurchaseDlg::exec()
{
    return m_bEndedEarly ? int(IDCANCEL) : ExecOnce();
}

// Checks mode and rights first, then fills the catalogue, takes the header and builds the line
// grid, and fits the controls to the mode last. Each way out before the end sets m_bEndedEarly,
// which makes OnCancel close without saving a bill that was never set up.
bool CPurchaseDlg::OnInitDialog()
{
    CResizableDlg::OnInitDialog();
    const bool split = IsSplitMode();
    if (m_strMode != T("进货单") && m_strMode != T("采购单") && m_strMode != T("外购单") && !split) {
        m_bEndedEarly = true;
        EndDialog(IDCANCEL);
        return true;
    }
    const bool admin = IsAdministrator();
    // the split definitions are open to the operators of their openers
    if (!split && !admin && !HasRight(RIGHT_RECEIPT | RIGHT_PURCHASE)) {
        AfxMessageBox(NoRightText(), MB_OK | MB_ICONINFORMATION);
        m_bEndedEarly = true;
        EndDialog(IDCANCEL);
        return true;
    }
    m_bWarehouseRight = WarehouseFlags(g_nRights);
    // The trading edition opens without a right to any warehouse; otherwise an operator who is not
    // the administrator needs at least one.
    if (!admin && !HasAnyWarehouseRight() && !theApp.m_bTradingEdition) {
        AfxMessageBox(NoRightText(), MB_OK | MB_ICONINFORMATION);
        m_bEndedEarly = true;
        EndDialog(IDCANCEL);
        return true;
    }
    CDbConnection& conn = *theApp.m_pConnection;
    m_strHandler = theApp.m_strUser;
    m_strDate = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    // Set before the settings file is read, because a file without the eighth line leaves this
    // switch as it stands.
    m_bPopup = theApp.m_bTradingEdition != 0;
    try {
        // the catalogue pane
        ShowPicture({});
        theApp.WriteOperatorTreeCopy(T("产品类别.txt"), m_bWarehouseRight);
        LoadCategoryTree();
        m_catalog.SetGrid(m_wndCatalog);
        m_catalog.SetUp(g_nRights, theApp.m_bTradingEdition != 0);
        m_catalog.m_pfnShowPicture = [this](const QByteArray& bytes) { ShowPicture(bytes); };
        ListCatalog(m_catalog.OpeningList(theApp.m_strWarehouseCode));
        // Set after the first listing on purpose: ListCatalog chooses the first row only when
        // m_bOpened is set, so the opening list shows no product chosen.
        m_bOpened = true;

        // A split definition loads its stored lines and takes no bill header or document number.
        // The other modes need the line table's fields loaded here, because SetUpLineGrid makes
        // its columns from them.
        if (split) {
            SplitDefs::Load(conn, *this, m_strSplitCode);
        } else {
            TakeHeader(false);
            m_strDocNo = Purchase::NextDocNumber(theApp.m_strAppDir, m_strMode);
            LoadLineFields(conn);
        }
        SetUpLineGrid();
        if (split)
            RefreshLineGrid();
    } catch (const CDbException& e) {
        AfxMessageBox(e.Description(), MB_OK | MB_ICONWARNING);
        m_bEndedEarly = true;
        EndDialog(IDCANCEL);
        return true;
    }
    PlaceOverMainPane();

    const QString settings = Purchase::SettingsPath(theApp.m_strAppDir, m_strMode);
    if (!settings.isEmpty()) {
        Purchase::ReadSettings(settings, *this);
        // The bank switch starts off, since the bank's name and column are set only when the
        // operator picks one in OnBank.
        m_bBank = false;
        if (m_strMode == T("进货单") && !m_bCredit)
            if (auto* l = qobject_cast<QLabel*>(GetDlgItem(IDC_PAID_LABEL)))
                l->setText(T("已付金额"));
    }
    // the stock switches are the administrator's alone
    if (!admin) {
        Check(IDC_STOCK_UP)->setEnabled(false);
        Check(IDC_AUTO_STOCK_IN)->setEnabled(false);
    }
    if (m_strMode == T("采购单")) {
        // 1010 and 1210 are the ids the constructor gave to the labels of other cost and deposit,
        // so each label disappears with its field.
        for (int id : std::initializer_list<int>{IDC_READ_ORDER, IDC_READ_SUPPLIER, 1010, IDC_OTHER_COST, IDC_CREDIT, IDC_CASH, IDC_BANK,
                       IDC_STOCK_UP, IDC_AUTO_STOCK_IN, IDC_ROUND, IDC_PAID_LABEL, IDC_PREPAY, 1210, IDC_DEPOSIT,
                       IDC_POPUP})
            if (QWidget* w = GetDlgItem(id))
                w->hide();
        if (auto* l = qobject_cast<QLabel*>(GetDlgItem(IDC_DATE_LABEL)))
            l->setText(T("日期:"));
        m_pGroup->setTitle(T("采购单"));
        setWindowTitle(T("采购"));
    } else if (m_strMode == T("外购单")) {
        m_pGroup->setTitle(T("外购单"));
        setWindowTitle(T("外购"));
    } else if (split) {
        // The controls are hidden, not deleted, because UpdateData goes on reading and writing
        // them in this mode too. Remark, find, delete, return and the product buttons stay.
        for (int id : std::initializer_list<int>{IDC_DOC_NO, IDC_DOC_NO_LABEL, 1007, IDC_CODE, IDC_DATE_LABEL, IDC_DATE, 1010, IDC_OTHER_COST, 1015,
                                                 IDC_TOTAL, 1011, IDC_HANDLER, IDC_CREDIT, IDC_CASH, IDC_BANK,
                                                 IDC_STOCK_UP, IDC_AUTO_STOCK_IN, IDC_ROUND, IDC_ORDER_NO,
                                                 IDC_READ_ORDER, IDC_READ_SUPPLIER, IDC_TRADE, IDC_PRINT,
                                                 IDC_CONTINUE, IDC_PAID_LABEL, IDC_PREPAY, 1210, IDC_DEPOSIT,
                                                 IDC_POPUP})
            if (QWidget* w = GetDlgItem(id))
                w->hide();
        m_pGroup->setTitle(m_strSplitName + T("拆分单"));
        setWindowTitle(T("产品拆分"));
    }
    if (theApp.m_bTradingEdition) {
        Button(IDC_READ_ORDER)->hide();
        Button(IDC_READ_SUPPLIER)->hide();
    }
    // Comes after the settings are read, as the stored credit switch decides it; UpdateData then
    // shows all members in the controls.
    Edit(IDC_PREPAY)->setEnabled(m_bCredit);
    UpdateData(false);
    Edit(IDC_FIND)->setFocus();
    return true;
}


// Takes a header for a new bill and keeps its key in m_strCode. The purchase order names its date
// field differently and has no other cost, so the field list depends on the mode. Needs the open
// connection and can throw CDbException, which both callers catch.
void CPurchaseDlg::TakeHeader(bool afterContinue)
{
    HeaderFields fields;
    const QString today = HeaderToday();
    if (m_strMode == T("采购单")) {
        fields << qMakePair(T("日期"), QVariant(today)) << qMakePair(T("经手人"), QVariant(theApp.m_strUser));
    } else {
        fields << qMakePair(T("进货日期"), QVariant(today)) << qMakePair(T("经手人"), QVariant(theApp.m_strUser))
               << qMakePair(T("其他支出"), QVariant(0.0));
    }
    // The opening uses m_strHeaderWarehouse, while a header taken after a saved bill carries the
    // code of the login's warehouse.
    fields << qMakePair(T("仓库代号"), QVariant(afterContinue ? theApp.m_strWarehouseCode : m_strHeaderWarehouse));
    m_strCode = TakeBillHeader(*theApp.m_pConnection, BillHeaderKind::OfTable(m_strMode), fields);
    // If no key comes back, the last known number stands in. Afterwards text and number agree
    // again; a key that is not a whole number gives 0 in m_nHeaderCode.
    if (m_strCode.isEmpty())
        m_strCode = QString::number(m_nHeaderCode);
    m_nHeaderCode = m_strCode.toInt();
    m_dOtherCost = 0;
}

// Decides which field each column shows and keeps the answer both ways: m_nLineField from column
// to field, m_nLineCol from field to column. In a goods receipt column 7 shows field 8, column 8
// field 7 and column 10 field 19. Edits, choice lists and printing go through these maps, so a
// changed order needs no change there.
void CPurchaseDlg::SetUpLineGrid()
{
    const int n = FieldCount();
    QVector<int> order;
    const bool split = IsSplitMode();
    if (m_strMode == T("进货单"))
        order = {1, 2, 3, 4, 5, 6, 8, 7, 9, 19, 11, 12, 13, 14, 15, 16, 17, 18, 10};
    else if (m_strMode == T("采购单"))
        order = {1, 2, 3, 4, 5, 6, 7, 8, 9, 15, 16, 13, 11, 12, 10, 14};
    // Fields not named above follow in table order. Outsourced purchases and split definitions
    // start with an empty list and so keep the table's order, and a field added to the table still
    // gets a column.
    for (int k = 1; k <= n; ++k)
        if (!order.contains(k))
            order << k;
    // These are field positions, not columns. A hidden field keeps its column at width 0, so its
    // text stays in the grid and the maps stay complete.
    QSet<int> hidden;
    if (m_strMode == T("进货单"))
        hidden = {1, 2, 3, 4, 6, 13, 14, 16, 18};
    else if (m_strMode == T("采购单"))
        hidden = {1, 2, 3, 4, 10, 12, 14};
    else if (split)
        hidden = {1, 2, 3, 4};
    else
        hidden = {1, 2, 3, 4, 10, 11, 18, 19};
    // One column more than there are fields, because column 0 holds the row number.
    m_wndLines->ResizeCols(n + 1);
    m_wndLines->ResizeRows(1);
    m_wndLines->SetHeaderRows(1);
    m_wndLines->SetHeaderCols(1);
    m_wndLines->SetCellsEditable(true);
    m_nLineField[0] = 0;
    m_wndLines->SetCellText(0, 0, T("序号"));
    m_wndLines->SetColPixels(0, 40);
    // The limit of 40 columns is the same one that RefreshLineGrid, OnLineEdited and OnPrint keep;
    // change them together.
    for (int c = 1; c <= n && c < 40; ++c) {
        const int k = order[c - 1];
        m_nLineField[c] = k;
        m_nLineCol[k] = c;
        const CDbField& f = m_fields[k - 1];
        GRID_CELL cell;
        cell.nRow = 0;
        cell.nCol = c;
        cell.nMask = GRID_MASK_TEXT | GRID_MASK_FORMAT;
        cell.strText = f.name;
        cell.nFormat = DT_CENTER | DT_VCENTER | DT_SINGLELINE;
        m_wndLines->SetCell(&cell);
        // Ten pixels for each byte of the field size or the title, whichever is longer, up to 15.
        // A field of size 4 with a title of three Chinese characters, 6 bytes in GBK, gets 60
        // pixels; one of size 50 gets 150.
        int width = 10 * std::min(15, std::max(f.definedSize, Gbk::ByteLength(f.name)));
        if (hidden.contains(k))
            width = 0;
        else if (m_strMode == T("进货单") && k == 19)
            width = 100;
        m_wndLines->SetColPixels(c, width);
    }
    if (split)
        return;
    // choice lists
    const PurchaseLayout lay = Layout();
    // The lists are found by field position through m_nLineCol, so the maps must be complete by
    // now. Entries start at 1; purchase orders get no settlement or warehouse list.
    if (IsReceipt()) {
        m_wndLines->m_strChoices[m_nLineCol[lay.settle]][1] = T("现金");
        m_wndLines->m_strChoices[m_nLineCol[lay.settle]][2] = T("赊帐");
        // Warehouse i goes into entry i + 1, so at most 49 names fit, in entries 1 to 49.
        for (int i = 0; i < g_nWarehouseCount && i < 49; ++i)
            m_wndLines->m_strChoices[m_nLineCol[lay.store]][i + 1] = g_strWarehouseName[i];
    }
    CRecordset rs;
    rs.Open(*theApp.m_pConnection, T("SELECT * FROM 供应商"), {}, adOpenStatic);
    // The supplier list has the same 49 entries; further suppliers are left out of the list.
    for (int i = 1; !rs.IsEOF() && i < 50; rs.MoveNext(), ++i)
        m_wndLines->m_strChoices[m_nLineCol[lay.supplier]][i] = theApp.GetFieldText(rs, T("供应商"));
}

// Redraws the whole grid from m_lines, with line r - 1 in row r below the title row. Text that
// stands only in the grid is lost here, which is why OnLineEdited stores a cell as soon as its
// edit ends.
void CPurchaseDlg::RefreshLineGrid()
{
    const int rows = int(m_lines.size()) + 1;
    m_wndLines->ResizeRows(rows);
    for (int r = 1; r < rows; ++r) {
        m_wndLines->SetRowPixels(r, 18);
        m_wndLines->SetCellText(r, 0, QString::number(r));
        const PurchaseLine& line = m_lines[r - 1];
        for (int c = 1; c <= FieldCount() && c < 40; ++c)
            m_wndLines->SetCellText(r, c, line.Cell(m_nLineField[c]));
    }
    m_wndLines->Invalidate();
}

// With true the controls go into the members, with false the members into the controls. Code,
// handler and total are written but not read back, because the operator cannot type them. A
// handler that changes a member has to write it out before anything calls this with true, or the
// old control text replaces the change.
void CPurchaseDlg::UpdateData(bool bSaveAndValidate)
{
    // One table serves both directions, so a new switch needs a single entry here.
    const std::pair<int, bool*> flags[] = {{IDC_CREDIT, &m_bCredit},   {IDC_CASH, &m_bCash},
                                           {IDC_STOCK_UP, &m_bStockUp}, {IDC_AUTO_STOCK_IN, &m_bAutoStockIn},
                                           {IDC_ROUND, &m_bRound},     {IDC_BANK, &m_bBank},
                                           {IDC_ORDER_NO, &m_bOrderNo}, {IDC_POPUP, &m_bPopup}};
    if (bSaveAndValidate) {
        m_strDocNo = Edit(IDC_DOC_NO)->text();
        m_strDate = Edit(IDC_DATE)->text();
        m_strRemark = Edit(IDC_REMARK)->text();
        m_dOtherCost = Values::Lenient(Edit(IDC_OTHER_COST)->text());
        m_dPrepay = Values::Lenient(Edit(IDC_PREPAY)->text());
        m_dDeposit = Values::Lenient(Edit(IDC_DEPOSIT)->text());
        m_strFind = Edit(IDC_FIND)->text();
        for (const auto& [id, flag] : flags)
            *flag = Check(id)->isChecked();
        return;
    }
    Edit(IDC_CODE)->setText(m_strCode);
    Edit(IDC_DOC_NO)->setText(m_strDocNo);
    Edit(IDC_DATE)->setText(m_strDate);
    Edit(IDC_HANDLER)->setText(m_strHandler);
    Edit(IDC_REMARK)->setText(m_strRemark);
    // Up to twelve significant digits without trailing zeros: 12.50 typed comes back as 12.5. The
    // total is shown as cents text instead.
    Edit(IDC_OTHER_COST)->setText(QString::number(m_dOtherCost, 'g', 12));
    Edit(IDC_TOTAL)->setText(Money(m_dTotal));
    Edit(IDC_PREPAY)->setText(QString::number(m_dPrepay, 'g', 12));
    Edit(IDC_DEPOSIT)->setText(QString::number(m_dDeposit, 'g', 12));
    Edit(IDC_FIND)->setText(m_strFind);
    for (const auto& [id, flag] : flags)
        Check(id)->setChecked(*flag);
}

// ---- the catalogue pane --------------------------------------------------------------------

void CPurchaseDlg::LoadCategoryTree()
{
    // The flag goes back to its earlier value rather than to true, so loading the tree does not
    // declare a catalogue ready that was not ready before.
    const bool ready = m_bCatalogReady;
    m_bCatalogReady = false;
    LoadProductCategoryTree(m_wndTree, m_hRoot);
    m_bCatalogReady = ready;
}

QString CPurchaseDlg::GetCategoryPath(QTreeWidgetItem* item) const
{
    return GetTreeItemPath(item, m_hRoot, m_wndTree);
}

// Fills the grid in one go. The timer stops first, so that no waiting step adds rows of its own.
void CPurchaseDlg::FillCatalogGrid()
{
    m_fillTimer->stop();
    m_bCatalogReady = false;
    m_catalog.FillGrid();
    m_bCatalogReady = true;
}

// Puts the first rows of a query into the grid at once and leaves the rest to the timer. If the
// query throws, m_bCatalogReady stays off, so a caller that keeps the window open has to switch it
// on in its catch.
void CPurchaseDlg::ListCatalog(const SqlText& query)
{
    // A step still waiting from the previous list must not run into the new one.
    m_fillTimer->stop();
    m_bSelectFirstRow = m_bOpened;
    m_bCatalogReady = false;
    const bool more = m_catalog.BeginListFill(query, m_nFirstCatalogRows);
    m_bCatalogReady = true;
    // a list asked for by the operator (a category) shows its first product chosen
    if (m_bSelectFirstRow)
        m_catalog.ChooseRow(1);
    if (more) {
        m_fillTimer->setInterval(0);
        m_fillTimer->start();
    }
}

// Works like ListCatalog for a quick find, and asks the catalogue afterwards whether rows are
// still to come. It leaves the ready flag off in the same way when the search throws.
void CPurchaseDlg::SearchCatalog(const QString& text)
{
    m_fillTimer->stop();
    m_bSelectFirstRow = true;
    m_bCatalogReady = false;
    m_catalog.Search(text, m_nFirstCatalogRows);
    m_bCatalogReady = true;
    if (m_catalog.IsFilling()) {
        m_fillTimer->setInterval(0);
        m_fillTimer->start();
    }
}

// Adds one portion of rows for each timer tick, with the ready flag off only during the portion,
// so the operator can click rows already listed while the rest arrives.
void CPurchaseDlg::StepCatalogFill()
{
    bool more = false;
    m_bCatalogReady = false;
    try {
        more = m_catalog.FillStep(kFillStepRows);
    } catch (const CDbException& e) {
        m_bCatalogReady = true;
        // Stopped before the message box opens: a modal box keeps the event loop running, and the
        // next tick would try the failed read again behind it.
        m_fillTimer->stop();
        AfxMessageBox(e.Description(), MB_OK | MB_ICONWARNING);
        return;
    }
    m_bCatalogReady = true;
    if (!more) {
        m_fillTimer->stop();
        // a find or category whose first screen had no row chooses its first row now
        if (m_bSelectFirstRow && m_catalog.ChosenRow() == 0)
            m_catalog.ChooseRow(1);
        return;
    }
    // while the list is read beside the window, look for it now and then
    m_fillTimer->setInterval(m_catalog.IsReadingList() ? kReadPollMs : 0);
}

// An active timer means rows are still missing; they are then added in one go. With no fill under
// way nothing happens.
void CPurchaseDlg::CompleteCatalogFill()
{
    if (!m_fillTimer->isActive())
        return;
    m_fillTimer->stop();
    m_bCatalogReady = false;
    m_catalog.FinishFill();
    m_bCatalogReady = true;
}

// Keeps the path in m_strCurCategory, where OnOK finds the category for a new product, and lists
// that category.
void CPurchaseDlg::OnCategorySelChanging(QTreeWidgetItem* item)
{
    m_strCurCategory = GetCategoryPath(item);
    try {
        ListCatalog(m_catalog.CategoryQuery(m_strCurCategory, false, true));
    } catch (const CDbException& e) {
        m_bCatalogReady = true;
        AfxMessageBox(e.Description(), MB_OK | MB_ICONWARNING);
    }
}

void CPurchaseDlg::OnCatalogCellEnter(int row, int col)
{
    // Leaves out notices that come from filling, and the title row. m_nRows counts the title row
    // too, so the last product stands in row m_nRows - 1.
    if (!m_bCatalogReady || row < 1 || row >= m_catalog.m_nRows)
        return;
    if (m_catalog.ChosenRow() != row)
        m_catalog.ChooseRow(row);
    // The clicked cell's text becomes the find key. Setting it this way starts no search.
    m_strFind = m_wndCatalog->GetCellText(row, col);
    Edit(IDC_FIND)->setText(m_strFind);
    const QString code = m_catalog.CellText(row, 1).trimmed();
    if (code.isEmpty()) {
        AfxMessageBox(T("编码为空，请检查数据"));
        return;
    }
    // If the product's record is not found, the picture shown before stays.
    if (m_catalog.FindProduct(code) && m_catalog.m_pRecordset)
        ShowPicture(m_catalog.m_pRecordset->GetValue(T("图片")).toByteArray());
    TakeCatalogProduct();
}

// With the popup switch on, each keystroke searches. Without it, typing searches only once the
// text ends in a blank; Enter and the find button work in either case.
void CPurchaseDlg::OnFindChange()
{
    UpdateData(true);
    if (m_bPopup || m_strFind.endsWith(QLatin1Char(' ')))
        OnFind();
}

// Searches for the key, or takes the chosen product when the key ends in a blank. Leading blanks
// are dropped, and a key of blanks alone does nothing.
void CPurchaseDlg::OnFind()
{
    UpdateData(true);
    QString key = m_strFind;
    while (key.startsWith(QLatin1Char(' ')))
        key.remove(0, 1);
    if (key.isEmpty())
        return;
    // A difference in length means a blank was typed last: "abc " has 4 characters, trimmed 3.
    // With the popup switch on and a row chosen this takes the product, otherwise "abc" is
    // searched.
    const QString trimmed = TextFile::TrimTrailingBlanks(key);
    if (trimmed.size() != key.size() && m_catalog.ChosenRow() > 0 && m_bPopup) {
        // a blank after the key takes the selected product
        TakeCatalogProduct();
        return;
    }
    try {
        SearchCatalog(trimmed);
    } catch (const CDbException& e) {
        m_bCatalogReady = true;
        AfxMessageBox(e.Description(), MB_OK | MB_ICONWARNING);
    }
    // The results are not tied to one category, so OnOK asks for a category again until one is
    // chosen or a product is taken.
    m_strCurCategory.clear();
    // the search's first product shows chosen: a blank typed after the key takes it
    m_catalog.ChooseRow(1);
    Edit(IDC_FIND)->setFocus();
}

void CPurchaseDlg::OnEditCategory()
{
    if (EditProductCategories(this, &m_bWarehouseRight) == IDOK)
        LoadCategoryTree();
}

// Bytes that are missing or no readable image give way to the logo file, and without that the
// picture is left empty.
void CPurchaseDlg::ShowPicture(const QByteArray& bytes)
{
    QImage image;
    if (!bytes.isEmpty())
        image.loadFromData(bytes);
    if (image.isNull())
        image.load(theApp.m_strAppDir + T("logo.bmp"));
    m_picture = image;
    m_pPicture->setPixmap(image.isNull() ? QPixmap() : QPixmap::fromImage(image));
}

void CPurchaseDlg::OnOK()
{
    // 增加新名称: a new product under the chosen category, and a line for it
    UpdateData(true);
    if (m_strCurCategory.isEmpty()) {
        AfxMessageBox(T("请选择一个类别!"));
        return;
    }
    // The card starts from the chosen category and is filled in by the operator. Leaving it
    // without confirming stores nothing.
    CProductDetailData d;
    PrefillNewProduct(theApp.SaveContext(), d, m_strCurCategory, QString(), QString());
    d.m_strUnitOne = T("1");
    d.m_strCostPrice = T("1");
    m_strFind = m_strCurCategory;
    if (!ScreenOpeners::EditProductCard(this, d))
        return;
    try {
        // OpenList opens a new list in the catalogue object that the step fill also uses, so the
        // filling ends here.
        m_fillTimer->stop();
        // Goes through the whole base list, not only the rows on screen, so an equal product in
        // another category is found too.
        m_catalog.OpenList({m_catalog.m_strBaseSql, m_catalog.m_baseParams});
        CRecordset& rs = *m_catalog.m_pRecordset;
        for (rs.MoveFirst(); !rs.IsEOF(); rs.MoveNext()) {
            if (theApp.GetFieldText(rs, T("产品名称")) == d.m_strName &&
                theApp.GetFieldText(rs, T("规格型号")) == d.m_strModel) {
                const QString q = T("“") + theApp.GetFieldText(rs, T("产品类别")) + T("”中已有“") + d.m_strName +
                                  d.m_strModel + T("”,还要增加吗?");
                if (AfxMessageBox(q, MB_YESNO | MB_ICONINFORMATION) != IDYES)
                    return;
                // One question is enough: the search ends at the first product with the same name
                // and model once the operator agrees.
                break;
            }
        }
    } catch (const CDbException& e) {
        AfxMessageBox(e.Description(), MB_OK | MB_ICONWARNING);
        return;
    }
    // Without a chosen row the first product's value is used. An empty list gives an empty text,
    // and SaveNewProduct is then told that there is no previous order.
    const int after = m_catalog.ChosenRow() > 0 ? m_catalog.ChosenRow() : 1;
    const QString previousOrder = m_catalog.m_nRows > 1 ? m_catalog.CellText(after, 28) : QString();
    NewProductResult out;
    const CSaveOutcome saved = SaveNewProduct(theApp.SaveContext(), d, !previousOrder.isEmpty(), previousOrder, out);
    ShowSaveOutcome(saved);
    if (!saved)
        return;
    // the catalogue row at the end, and the bill line
    const int row = m_catalog.m_nRows;
    m_catalog.m_nRows = row + 1;
    m_wndCatalog->ResizeRows(row + 1);
    m_wndCatalog->SetRowPixels(row, 18);
    m_wndCatalog->SetCellText(row, 0, QString::number(row));
    {
        CRecordset rs;
        // Reads the stored record back, so the grid and the line made from it show what the table
        // really holds.
        rs.Open(*theApp.m_pConnection, T("SELECT * FROM 产品 WHERE 产品编码=?"), {out.code.toLongLong()}, adOpenStatic);
        if (!rs.IsEOF())
            for (int c = 1; c <= m_catalog.m_nFields; ++c)
                m_wndCatalog->SetCellText(row, c, theApp.GetFieldText(rs, m_catalog.m_nColField[c] - 1));
    }
    CatalogProduct p = m_catalog.Product(row);
    PurchaseLines::AddNewProductLine(*this, p);
    RefreshLineGrid();
    UpdateData(false);
}

// ---- the bill --------------------------------------------------------------------------------

void CPurchaseDlg::TakeCatalogProduct()
{
    // Turns the chosen catalogue row into a line in one of three ways: a component in a split
    // definition, the line card for a goods receipt with the popup switch on, or a direct line
    // otherwise. m_pending is a member because the card opens later and still needs the product.
    const int row = m_catalog.ChosenRow();
    if (row < 1)
        return;
    UpdateData(true);
    m_pending = m_catalog.Product(row);
    m_strCurCategory = m_pending.category;
    if (IsSplitMode()) {
        SplitDefs::AddComponent(*this, m_strSplitCode, m_strSplitName, m_pending);
        RefreshLineGrid();
        return;
    }
    if (m_strMode == T("进货单") && m_bPopup) {
        // the card opens after the click has been handled
        QTimer::singleShot(0, this, [this] { OnLineDialog(); });
        return;
    }
    QStringList units;
    PurchaseLines::AddDirectLine(*this, m_pending, &units);
    const int unitCol = m_nLineCol[Layout().unit];
    for (const QString& u : units) {
        // Stops at the first entry that is empty or already holds the unit, so no unit is listed
        // twice. When all 49 entries are taken, a further unit is left out.
        int i = 1;
        while (i < 50 && !m_wndLines->m_strChoices[unitCol][i].isEmpty() && m_wndLines->m_strChoices[unitCol][i] != u)
            ++i;
        if (i < 50 && m_wndLines->m_strChoices[unitCol][i].isEmpty())
            m_wndLines->m_strChoices[unitCol][i] = u;
    }
    RefreshLineGrid();
    UpdateData(false);
    // Needs the new line already in the bill. It returns at once for purchase orders, whose
    // amounts are worked out when a line cell is entered.
    RecalcAmounts();
}

// The card is filled from m_pending. Cancelling it adds no line.
void CPurchaseDlg::OnLineDialog()
{
    CLineItemDlg dlg(this);
    PurchaseLines::FillLineItem(dlg, *this, m_pending, m_pending.supplier);
    if (dlg.DoModal() != IDOK)
        return;
    AddLine(dlg);
    RecalcAmounts();
}

void CPurchaseDlg::AddLine(const CLineItemData& d)
{
    UpdateData(true);
    m_nHeaderCode = m_strCode.toInt();
    // the product taken from the catalogue when the card was opened
    if (m_pending.code.isEmpty())
        return;
    PurchaseLines::AddEditorLine(*this, m_pending, d);
    const int unitCol = m_nLineCol[Layout().unit];
    // The first three entries are replaced by the units of the product just added; later entries
    // stay.
    m_wndLines->m_strChoices[unitCol][1] = m_pending.unit1;
    m_wndLines->m_strChoices[unitCol][2] = m_pending.unit2;
    m_wndLines->m_strChoices[unitCol][3] = m_pending.unit3;
    RefreshLineGrid();
    Button(IDC_NEW_PRODUCT)->setEnabled(true);
    Button(IDC_PRINT)->setEnabled(true);
    // Emptied and focused, so the operator can type the next product at once.
    m_strFind.clear();
    UpdateData(false);
    Edit(IDC_FIND)->setFocus();
}

// Stores the edited text in the field its column shows; row r belongs to line r - 1. Amounts are
// not touched here but follow when the operator enters a line cell.
void CPurchaseDlg::OnLineEdited(int row, int col)
{
    if (row < 1 || row > m_lines.size() || col < 1 || col >= 40)
        return;
    m_lines[row - 1].SetCell(m_nLineField[col], m_wndLines->GetCellText(row, col));
}

// Entering a cell is the moment at which amounts catch up with earlier edits: receipts through
// RecalcAmounts, purchase orders through their own calculation. Split definitions have no amounts.
void CPurchaseDlg::OnLineCellEnter(int row)
{
    if (row < 0)
        return;
    Button(IDC_DELETE)->setEnabled(true);
    Button(IDC_NEW_PRODUCT)->setEnabled(true);
    if (IsSplitMode())
        return;
    if (IsReceipt()) {
        RecalcAmounts();
    } else {
        UpdateData(true);
        Purchase::RecalcOrderAmounts(*this);
        RefreshLineGrid();
        UpdateData(false);
    }
}

// Reads the controls first, since the rounding switch and other cost take part in the result, and
// then shows the new amounts. On a refusal the message appears and nothing is redrawn, so the
// operator still sees the text as typed.
void CPurchaseDlg::RecalcAmounts()
{
    if (!IsReceipt())
        return;
    UpdateData(true);
    QString refusal;
    if (!Purchase::RecalcAmounts(*this, &refusal)) {
        AfxMessageBox(refusal, MB_OK);
        return;
    }
    RefreshLineGrid();
    UpdateData(false);
}

void CPurchaseDlg::OnDelete()
{
    // the line the grid shows as chosen; after a deletion none is, until the operator
    // chooses the next
    const int row = m_wndLines->GetChosenRow();
    if (m_lines.isEmpty())
        return;
    if (row < 1 || row > m_lines.size()) {
        AfxMessageBox(T("请选择要删除的行！"), MB_OK | MB_ICONINFORMATION);
        return;
    }
    if (IsSplitMode()) {
        if (AfxMessageBox(T("确实要删除吗？"), MB_YESNO | MB_ICONINFORMATION) != IDYES)
            return;
        // A split line is deleted from the database right away and leaves the grid only when that
        // worked. In the other modes the line is taken out of the bill held in memory.
        try {
            SplitDefs::DeleteStored(*theApp.m_pConnection, m_lines[row - 1]);
        } catch (const CDbException& e) {
            AfxMessageBox(e.Description(), MB_OK);
            return;
        }
        m_lines.remove(row - 1);
    } else {
        PurchaseLines::DeleteLine(*this, row - 1);
    }
    // The next line moves up into the deleted one's row: after deleting row 3, the old row 4 is
    // row 3. Keeping the choice would let a second press delete it.
    m_wndLines->ClearChoice();
    RefreshLineGrid();
    Button(IDC_NEW_PRODUCT)->setEnabled(true);
    Button(IDC_DELETE)->setEnabled(!m_lines.isEmpty());
    UpdateData(false);
}

// Credit and cash are opposites, and a bank payment counts as cash. Each of the three handlers
// therefore sets the other switches, hands the lines the matching settlement word, and lets the
// prepayment be typed only with credit.
void CPurchaseDlg::OnCredit()
{
    if (!IsReceipt())
        return;
    UpdateData(true);
    PurchaseLines::SetSettlement(*this, m_bCredit ? T("赊帐") : T("现金"));
    m_bCash = !m_bCredit;
    m_bBank = false;
    Check(IDC_BANK)->setText(T("银行"));
    Check(IDC_CASH)->setEnabled(true);
    Edit(IDC_PREPAY)->setEnabled(m_bCredit);
    RefreshLineGrid();
    UpdateData(false);
}

void CPurchaseDlg::OnCash()
{
    UpdateData(true);
    PurchaseLines::SetSettlement(*this, m_bCash ? T("现金") : T("赊帐"));
    // A bill paid in cash has no prepayment, and its field is locked below.
    if (m_bCash)
        m_dPrepay = 0;
    m_bCredit = !m_bCash;
    m_bBank = false;
    Check(IDC_BANK)->setText(T("银行"));
    Edit(IDC_PREPAY)->setEnabled(m_bCredit);
    RefreshLineGrid();
    UpdateData(false);
}

void CPurchaseDlg::OnBank()
{
    UpdateData(true);
    if (m_bBank) {
        PurchaseLines::SetSettlement(*this, T("现金"));
        m_bCash = true;
        m_bCredit = false;
        // Cash is locked while a bank is chosen, as the bank payment depends on it.
        Check(IDC_CASH)->setEnabled(false);
        // A negative index means no bank was chosen. The bank switch then goes off again, but the
        // bill stays settled in cash.
        if (const int bank = ScreenOpeners::ChooseBank(this); bank >= 0) {
            m_strBankName = theApp.m_strBankName[bank];
            m_strBankColumn = theApp.GetBankColumn(m_strBankName);
            Check(IDC_BANK)->setText(m_strBankName);
            m_dPrepay = 0;
        } else {
            m_bBank = false;
            Check(IDC_CASH)->setEnabled(true);
        }
    } else {
        // Switching the bank off leaves cash ticked and only unlocks it.
        Check(IDC_CASH)->setEnabled(true);
        Check(IDC_BANK)->setText(T("银行"));
    }
    Edit(IDC_PREPAY)->setEnabled(m_bCredit);
    RefreshLineGrid();
    UpdateData(false);
}

void CPurchaseDlg::OnRound()
{
    UpdateData(true);
    if (!m_bRound) {
        m_dOtherCost = 0;
        // Has to reach the control before RecalcAmounts, which starts by reading the controls and
        // would bring the old other cost back.
        UpdateData(false);
    }
    RecalcAmounts();
}

// Changes the number only when the switch goes on; switching it off leaves the number as it is.
void CPurchaseDlg::OnOrderNo()
{
    UpdateData(true);
    if (m_bOrderNo) {
        m_strDocNo = PurchaseLines::OrderNumber(m_strDocNo);
        UpdateData(false);
    }
}

// A number that is refused shows its message, and the line grid is not redrawn.
void CPurchaseDlg::OnDocNoChange()
{
    UpdateData(true);
    const QString refusal = PurchaseLines::DocNoChanged(*this);
    if (!refusal.isEmpty()) {
        AfxMessageBox(refusal);
        return;
    }
    RefreshLineGrid();
}

// Passes the text on at each keystroke, so half a date can stand in the lines for a while. Whether
// it is a date is checked at the save.
void CPurchaseDlg::OnDateChange()
{
    UpdateData(true);
    PurchaseLines::SetDate(*this, m_strDate);
    RefreshLineGrid();
}

void CPurchaseDlg::OnOtherCostChange()
{
    const QString t = Edit(IDC_OTHER_COST)->text();
    // Waits while the number is half typed, because the recalculation writes the field back.
    // Typing 12.05 passes through "12." and "12.0", and both would be turned into 12 before the 5
    // could follow.
    if (t.isEmpty() || t.endsWith(QLatin1Char('.')) || t.endsWith(QLatin1Char('-')) || t == T("-0") || t == T("-0.") ||
        (t.contains(QLatin1Char('.')) && t.endsWith(QLatin1Char('0'))))
        return;
    RecalcAmounts();
}

// Gives 1 when the bill or split definition was saved and 0 otherwise, after showing the outcome.
// OnContinue and OnCancel go on only with 1. The grid is redrawn before the outcome appears, even
// if nothing was stored.
int CPurchaseDlg::SaveBill()
{
    UpdateData(true);
    CBoxQuestions ask;
    if (IsSplitMode()) {
        const CSaveOutcome saved = SplitDefs::Save(*theApp.m_pConnection, *this, ask);
        RefreshLineGrid();
        ShowSaveOutcome(saved);
        return saved ? 1 : 0;
    }
    // The bill does not know the login, so the branch name is handed over just before the save.
    m_strBranch = theApp.m_strWarehouseName;
    const CSaveOutcome saved = Purchase::SaveBill(theApp.SaveContext(), *this, ask);
    RefreshLineGrid(); // cells the operator agreed to cut
    UpdateData(false);
    ShowSaveOutcome(saved); // after the save's unit of work
    return saved ? 1 : 0;
}

void CPurchaseDlg::OnContinue()
{
    if (m_lines.isEmpty())
        return;
    // Disabled during the save, so that a second press cannot store the same bill again.
    Button(IDC_CONTINUE)->setEnabled(false);
    if (!SaveBill()) {
        Button(IDC_CONTINUE)->setEnabled(true);
        return;
    }
    try {
        // The saved bill has used its header, and the next one needs its own. If that fails, the
        // lines below are cleared all the same, since they are already stored.
        TakeHeader(true);
    } catch (const CDbException& e) {
        AfxMessageBox(e.Description(), MB_OK | MB_ICONWARNING);
    }
    m_lines.clear();
    RefreshLineGrid();
    // Read from the file again for the new bill: a stored 41 gives 42, and a missing file an empty
    // number.
    m_strDocNo = Purchase::NextDocNumber(theApp.m_strAppDir, m_strMode);
    m_dTotal = 0;
    m_dOtherCost = 0;
    m_strRemark.clear();
    // carried over they would be paid twice
    m_dPrepay = 0;
    m_dDeposit = 0;
    UpdateData(false);
    Button(IDC_CONTINUE)->setEnabled(true);
}

void CPurchaseDlg::OnTradeHistory()
{
    if (m_lines.isEmpty())
        return;
    const int row = m_wndLines->GetChosenRow();
    // A single line needs no choice; with several, one must be chosen.
    if (m_lines.size() > 1 && (row < 1 || row > m_lines.size())) {
        AfxMessageBox(T("请选择要查看的行！"), MB_OK | MB_ICONINFORMATION);
        return;
    }
    const PurchaseLine& line = m_lines.size() == 1 ? m_lines[0] : m_lines[row - 1];
    CProductTradeDlg dlg(this);
    // Field 3 holds the product code in each mode. Text that is no whole number gives 0.
    dlg.m_nProductCode = line.Cell(3).trimmed().toInt();
    dlg.exec();
}

// Modes without a settings file have an empty path, and nothing is written for them.
void CPurchaseDlg::WriteSettingsFile()
{
    const QString path = Purchase::SettingsPath(theApp.m_strAppDir, m_strMode);
    if (!path.isEmpty())
        Purchase::WriteSettings(path, *this);
}

// Closing the window means saving. If the save is refused, stopped or fails, the window stays open
// with its lines, and the switches are written to the settings file only after a successful save.
void CPurchaseDlg::OnCancel()
{
    if (m_bEndedEarly) {
        CResizableDlg::OnCancel();
        return;
    }
    UpdateData(true);
    if (!SaveBill())
        return;
    m_fillTimer->stop();
    WriteSettingsFile();
    m_bEndedEarly = true; // saved: a second close does not save again
    EndDialog(IDCANCEL);
}

void CPurchaseDlg::OnPrint()
{
    UpdateData(true);
    // Brings amounts up to date with edits made since the last cell was entered, so that the
    // printed total fits the lines.
    if (m_strMode == T("进货单"))
        RecalcAmounts();
    g_strPrintRemark = m_strRemark.isEmpty() ? QString() : T("备注：") + m_strRemark;
    const QString firm = CompanyTitle(TextFile::ReadFirstLine(theApp.m_strDataDir + T("Info.txt")));
    const PurchasePrintForm form = PurchasePrint::MakeForm(*this, firm, m_strHandler, theApp.m_strUser);
    // The print widths are shared globals, so values left from an earlier print are cleared first.
    for (int& c : g_nPrintColumn)
        c = 0;
    // The form gives widths by field, the printer wants them by column. In a goods receipt field 8
    // stands in column 7, so its width goes into entry 7.
    for (auto it = form.widths.cbegin(); it != form.widths.cend(); ++it)
        if (it.key() > 0 && it.key() < 40 && m_nLineCol[it.key()] < PRINT_COLUMNS)
            g_nPrintColumn[m_nLineCol[it.key()]] = it.value();
    const int nameCol = m_nLineCol[Layout().name];
    const QString nameTitle = m_wndLines->GetCellText(0, nameCol);
    if (!form.productTitle.isEmpty())
        m_wndLines->SetCellText(0, nameCol, form.productTitle);
    m_wndLines->SetWindowText(form.title);
    g_dPrintAmount = m_dTotal;
    PrintGrid(m_wndLines, form.text1, QString(), form.text3);
    // The product title was changed only for the paper; the grid gets its own back, and the shared
    // remark and amount are emptied so that the next print does not show them.
    m_wndLines->SetCellText(0, nameCol, nameTitle);
    g_strPrintRemark.clear();
    g_dPrintAmount = 0;
}

// ---- purchase orders into a goods receipt ------------------------------------------------------

void CPurchaseDlg::ShowOrderRead(const OrderReadResult& r)
{
    // A message means the read gave a reason instead of lines: the find field gets the focus, and
    // is emptied if the result asks for it. A result with neither message nor success changes
    // nothing on screen.
    if (!r.message.isEmpty()) {
        AfxMessageBox(r.message, MB_OK);
        if (r.clearFind)
            Edit(IDC_FIND)->clear();
        Edit(IDC_FIND)->setFocus();
        return;
    }
    if (!r.ok)
        return;
    m_strFind = r.find;
    RefreshLineGrid();
    UpdateData(false);
}

// Uses the text of the find field as the key, which is why the controls are read first. The lines
// go straight into this bill, and only a goods receipt accepts them.
void CPurchaseDlg::OnReadPurchaseOrder()
{
    if (m_strMode != T("进货单"))
        return;
    UpdateData(true);
    try {
        ShowOrderRead(Purchase::ReadPurchaseOrder(*theApp.m_pConnection, *this, m_strFind, WarehouseName));
    } catch (const CDbException& e) {
        AfxMessageBox(e.Description(), MB_OK);
    }
}

// Does the same with the find text used for a supplier's lines, and shows the result in the same
// way.
void CPurchaseDlg::OnReadSupplier()
{
    if (m_strMode != T("进货单"))
        return;
    UpdateData(true);
    try {
        ShowOrderRead(Purchase::ReadSupplierLines(*theApp.m_pConnection, *this, m_strFind, WarehouseName));
    } catch (const CDbException& e) {
        AfxMessageBox(e.Description(), MB_OK);
    }
}
