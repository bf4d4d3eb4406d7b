/*
 * Builds the order entry screen, joins its controls to the rules inherited from CSalesBill and
 * runs its commands. The constructor creates the widgets, connects their signals and fills in the
 * function hooks; OnInitDialog then checks rights, loads tree, catalogue and customers, and shows
 * the controls the document kind needs. Rules and widgets meet in UpdateData, which copies between
 * members and controls in either direction, so the controls must be read before a rule uses what
 * was typed. The catalogue shows its first rows at once and a zero-interval timer adds the rest in
 * steps. Changed notes are written on a second thread with its own connection.
 */
#include "sales/SalesDlg.h"

#include "common/CategoryTree.h"
#include "common/ChoiceGridCtrl.h"
#include "common/CommandGuard.h"
#include "common/DetailListDlg.h"
#include "common/DlgItem.h"
#include "common/Placeholder.h"
#include "common/ScreenOpeners.h"
#include "common/SplitterBar.h"
#include "common/TreeCtrlEx.h"
#include "common/TreeTextEditDlg.h"
#include "common/TreeWidgetFile.h"
#include "core/MessageBox.h"
#include "core/Utf8.h"
#include "core/VendaronApp.h"
#include "db/Connection.h"
#include "db/RecordsetReader.h"
#include "sales/DiscountCalcDlg.h"
#include "save/LineItemRecord.h"
#include "save/ProductRecord.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QUrl>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>

namespace {

// Layout rules: every one at 100 percent. The decoration order's table differs in three
// rules (1028 only widens, 1200 and 1201 only move down).
#define SALES_RULES(BILL_KIND, BOX_KIND)                                                                         \
    {1008, ANCHOR_MOVE_X, 100}, {1012, ANCHOR_MOVE_X, 100}, {1166, ANCHOR_MOVE_X, 100},                         \
        {1038, ANCHOR_MOVE_X, 100}, {1206, ANCHOR_MOVE_X, 100}, {1, ANCHOR_MOVE_Y, 100},                        \
        {1011, ANCHOR_MOVE_Y, 100}, {1016, ANCHOR_MOVE_Y, 100}, {1013, ANCHOR_MOVE_Y, 100},                     \
        {1067, ANCHOR_MOVE_Y, 100}, {1024, ANCHOR_MOVE_Y, 100}, {1015, ANCHOR_MOVE_Y, 100},                     \
        {2, ANCHOR_MOVE_XY, 100}, {3, ANCHOR_MOVE_XY, 100}, {4, ANCHOR_MOVE_XY, 100}, {5, ANCHOR_MOVE_XY, 100}, \
        {6, ANCHOR_MOVE_XY, 100}, {7, ANCHOR_MOVE_XY, 100}, {1025, ANCHOR_MOVE_XY, 100},                        \
        {1181, ANCHOR_MOVE_XY, 100}, {1203, ANCHOR_MOVE_XY, 100}, {1014, ANCHOR_MOVE_XY, 100},                  \
        {1010, ANCHOR_MOVE_XY, 100}, {1007, ANCHOR_MOVE_XY, 100}, {1137, ANCHOR_MOVE_XY, 100},                  \
        {1018, ANCHOR_MOVE_XY, 100}, {1006, ANCHOR_MOVE_XY, 100}, {1075, ANCHOR_MOVE_XY, 100},                  \
        {1095, ANCHOR_MOVE_XY, 100}, {1096, ANCHOR_MOVE_XY, 100}, {1097, ANCHOR_MOVE_XY, 100},                  \
        {1200, BOX_KIND, 100}, {1098, ANCHOR_MOVE_XY, 100}, {1201, BOX_KIND, 100},                              \
        {1167, ANCHOR_MOVE_XY, 100}, {1019, ANCHOR_MOVE_XY, 100}, {1033, ANCHOR_MOVE_XY, 100},                  \
        {1034, ANCHOR_MOVE_XY, 100}, {1030, ANCHOR_MOVE_XY, 100}, {1032, ANCHOR_MOVE_XY, 100},                  \
        {1169, ANCHOR_MOVE_XY, 100}, {1036, ANCHOR_MOVE_XY, 100}, {1260, ANCHOR_MOVE_XY, 100},                  \
        {1027, ANCHOR_SIZE_X, 100}, {1026, ANCHOR_SIZE_X, 100}, {1146, ANCHOR_SIZE_X, 100},                     \
        {1000, ANCHOR_SIZE_Y, 100}, {1028, BILL_KIND, 100}, {1031, ANCHOR_SIZE_XY, 100},                        \
        {1022, ANCHOR_SIZE_XY, 100}, {1023, ANCHOR_SIZE_X_MOVE_Y, 100}, {1029, ANCHOR_SIZE_X_MOVE_Y, 100},      \
        {1066, ANCHOR_SIZE_X_MOVE_Y, 100}

// The first argument fills the slot of 1028 and the second those of 1200 and 1201. OnInitDialog
// picks one of the two tables through IsDecoration.
const ANCHOR_RULE kRules[] = {SALES_RULES(ANCHOR_SIZE_XY, ANCHOR_MOVE_XY)};
const ANCHOR_RULE kDecorationRules[] = {SALES_RULES(ANCHOR_SIZE_X, ANCHOR_MOVE_Y)};
#undef SALES_RULES

// The coordinates in the constructor are laid out for this window size, so a changed width or
// height means going through them again.
constexpr int kWidth = 1000, kHeight = 640;
constexpr int kFirstRows = 80;      // rows of the catalogue shown at once
constexpr int kFillStepRows = 3000; // rows per later step of the event loop

} // namespace

// Creates the widgets at fixed places, wires them and sets the hooks, but loads no data: the
// document kind is tested in OnInitDialog, so what depends on it has to wait until then.
CSalesDlg::CSalesDlg(QWidget* parent) : CResizableDlg(IDD, parent)
{
    setWindowTitle(T("销售"));
    resize(kWidth, kHeight);
    // Gives a widget its control id and its place. Edit(), Check() and Button() look widgets up by
    // this id, so a control created without it cannot be reached by them.
    auto place = [this](QWidget* w, int id, int x, int y, int cw, int ch) {
        ::SetDlgCtrlID(w, id);
        w->setGeometry(x, y, cw, ch);
        return w;
    };
    auto label = [&](int id, const char* text, int x, int y, int cw) {
        place(new QLabel(T(text), this), id, x, y, cw, 22);
    };
    // Returns the field so that a caller can go on with it; readOnly is for values the program
    // fills in, such as the total in 1006.
    auto edit = [&](int id, int x, int y, int cw, bool readOnly = false) {
        auto* e = new QLineEdit(this);
        e->setReadOnly(readOnly);
        place(e, id, x, y, cw, 22);
        return e;
    };
    auto check = [&](int id, const char* text, int x, int y, int cw) {
        place(new QCheckBox(T(text), this), id, x, y, cw, 22);
    };
    // Auto-default is switched off because Qt otherwise lets Enter press whichever button has the
    // focus in a dialog. Button 1 is made the default explicitly further down.
    auto button = [&](int id, const char* text, int x, int y, int cw) {
        auto* b = new QPushButton(T(text), this);
        b->setAutoDefault(false);
        place(b, id, x, y, cw, 26);
        return b;
    };

    // group boxes first, so that the controls over them stay on top
    place(new QGroupBox(T("产品"), this), 1026, 206, 0, 790, 236);
    place(new QGroupBox(T("销售单"), this), 1022, 206, 256, 790, 232);
    place(new QGroupBox(T("查找内容或订单号"), this), 1029, 206, 518, 430, 48);

    // left: category tree, logo, 编辑类别 and 增加新名称
    m_tree = new CTreeCtrlEx(this);
    m_tree->setHeaderHidden(true);
    m_tree->SetDragEnabled(false);
    place(m_tree, 1000, 4, 4, 194, 454);
    m_logoFrame = new QLabel(this);
    m_logoFrame->setFrameShape(QFrame::StyledPanel);
    place(m_logoFrame, 1024, 4, 462, 194, 130);
    button(1015, "编辑类别", 4, 600, 92);
    button(1, "增加新名称", 100, 600, 98)->setDefault(true);

    // catalogue
    auto* cat = new CChoiceGridCtrl(this);
    cat->SetDlgCtrlID(1027);
    place(cat, 1027, 212, 16, 778, 214);
    m_gridCatalogue = cat;

    // header row of the bill
    label(1045, "单据编号:", 214, 272, 62);
    edit(1107, 278, 272, 80);
    label(1046, "编码:", 364, 272, 36);
    edit(1009, 400, 272, 70, true);
    label(1129, "订单名称:", 476, 272, 60);
    edit(1146, 536, 272, 90);
    label(1008, "销货日期:", 632, 272, 62);
    edit(1012, 694, 272, 84);
    label(1166, "客户:", 782, 272, 34);
    m_comboCustomer = new QComboBox(this);
    m_comboCustomer->setEditable(true);
    place(m_comboCustomer, 1038, 816, 272, 120, 22);
    button(1206, "查询", 938, 270, 52);

    // bill lines (door sizes below them for decoration orders)
    auto* bill = new CChoiceGridCtrl(this);
    bill->SetDlgCtrlID(1028);
    place(bill, 1028, 212, 298, 778, 184);
    m_gridBill = bill;
    // The door-size grid lies over the lower part of the bill grid: both end at y 482 (298 + 184
    // and 380 + 102). It stays hidden until OnInitDialog shortens the bill grid for a decoration
    // order.
    auto* door = new CChoiceGridCtrl(this);
    door->SetDlgCtrlID(1031);
    place(door, 1031, 212, 380, 778, 102);
    door->hide();
    m_gridDoorSize = door;

    // 备注, find
    label(1067, "备注:", 206, 494, 36);
    edit(1066, 244, 494, 452);
    edit(1023, 212, 538, 418);
    button(1025, "查找", 640, 536, 56);

    // amounts
    label(1137, "其它收入:", 702, 494, 62);
    edit(1007, 764, 494, 80);
    label(1014, "其它支出:", 848, 494, 62);
    edit(1018, 910, 494, 84);
    label(1010, "合计金额:", 702, 520, 62);
    edit(1006, 764, 520, 80, true);
    label(1167, "交货日期:", 848, 520, 62);
    edit(1019, 910, 520, 84);
    label(1033, "预收款:", 702, 546, 62);
    edit(1030, 764, 546, 80);
    label(1034, "已收订金:", 848, 546, 62);
    edit(1032, 910, 546, 84);

    // boxes
    label(1011, "经手人:", 206, 572, 46);
    edit(1013, 252, 572, 76, true);
    check(1075, "赊帐", 334, 572, 52);
    check(1095, "现金", 388, 572, 52);
    check(1098, "银行", 442, 572, 90);
    check(1096, "销货时减少库存", 534, 572, 116);
    check(1097, "自动补一条出库记录", 652, 572, 140);
    check(1200, "发货", 794, 572, 52);
    check(1201, "弹出对话框", 848, 572, 96);

    // buttons
    struct Def {
        int id;
        const char* caption;
        int width;
    };
    // The order of the rows is the order on the screen, from left to right; the ids decide which
    // command a button runs, not its position here.
    const Def defs[] = {{3, "销售", 52},     {4, "删除", 52},       {5, "打印", 52},     {1036, "EXCEL", 56},
                        {7, "读订单", 60},   {1169, "进销明细", 70}, {1181, "详细", 52}, {1203, "打折", 52},
                        {1260, "计算公式", 70}, {6, "继续", 60},   {2, "返回", 60}};
    // The eleven widths add up to 636 and the ten gaps to 40, so the row ends at 320 + 676 = 996.
    // A wider caption or one more button has to fit into the 4 pixels left.
    int x = 320; // 返回 ends inside the 1000 pixels
    for (const Def& d : defs) {
        button(d.id, d.caption, x, 604, d.width);
        x += d.width + 4;
    }

    // Hidden until the document kind is known. OnInitDialog shows the ones that kind uses, so a
    // new control for a single kind belongs in this list too.
    for (int id : {3, 1129, 1146, 1167, 1019, 1181, 1200, 1201, 1203, 1260, 1030, 1033, 1034, 1032})
        if (QWidget* w = GetDlgItem(id))
            w->hide();
    Button(3)->setEnabled(false);
    Button(4)->setEnabled(false);

    m_barVert = new CSplitterBar(this);
    m_barHorz = new CSplitterBar(this);

    // notifications
    ConnectCommand(Button(1), this, [this] { OnOK(); });
    ConnectCommand(Button(2), this, [this] { OnCancel(); });
    ConnectCommand(Button(3), this, [this] { OnSell(); });
    ConnectCommand(Button(4), this, [this] { OnDelete(); });
    ConnectCommand(Button(6), this, [this] { OnContinue(); });
    ConnectCommand(Button(5), this, [this] { OnPrint(); });
    ConnectCommand(Button(1036), this, [this] { OnExcel(); });
    ConnectCommand(Button(7), this, [this] { OnReadOrder(); });
    ConnectCommand(Button(1169), this, [this] { OnTradeHistory(); });
    ConnectCommand(Button(1181), this, [this] { OnLineDetail(); });
    ConnectCommand(Button(1203), this, [this] { OnDiscount(); });
    ConnectCommand(Button(1260), this, [this] { OnSizeFormula(); });
    ConnectCommand(Button(1206), this, [this] { OnQueryCustomer(); });
    // The activated signal comes from a choice made by the user, not from setCurrentIndex, so
    // filling the list does not run the customer change.
    connect(m_comboCustomer, &QComboBox::activated, this,
            [this](int index) { OnOrderCustomerChange(m_comboCustomer->itemText(index)); });
    ConnectCommand(Button(1025), this, [this] { OnFind(); });
    ConnectCommand(Button(1015), this, [this] { OnEditCategories(); });
    // The fields below use textEdited, which Qt sends for typing but not for setText.
    // UpdateData(false) can therefore fill them without starting a search or a recalculation.
    connect(Edit(1023), &QLineEdit::textEdited, this, [this] { OnFindTextChanged(); });
    // The typed text goes into its member before the totals are worked out, so that the member is
    // current without a full UpdateData(true).
    connect(Edit(1007), &QLineEdit::textEdited, this, [this](const QString& t) {
        m_strOtherIncomeText = t;
        RecalcTotals();
    });
    connect(Edit(1018), &QLineEdit::textEdited, this, [this](const QString& t) {
        m_strOtherExpenseText = t;
        RecalcTotalsPlain();
    });
    connect(Edit(1012), &QLineEdit::textEdited, this, [this] { OnBillDateChanged(); });
    connect(Edit(1019), &QLineEdit::textEdited, this, [this] { OnDeliveryDateChanged(); });
    connect(Edit(1107), &QLineEdit::textEdited, this, [this] { OnDocNoChanged(); });
    ConnectCommand(Check(1075), this, [this] { OnCreditClicked(); });
    ConnectCommand(Check(1095), this, [this] { OnCashClicked(); });
    ConnectCommand(Check(1098), this, [this] { OnBankClicked(); });
    // Reads back the whole screen, not just this box; the other fields' members are refreshed at
    // the same moment.
    ConnectCommand(Check(1201), this, [this] { UpdateData(true); });
    connect(m_tree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) { OnTreeSelChanged(item); });
    // A catalogue row is picked as soon as a cell is entered, by mouse or keyboard alike; other
    // grid notifications are ignored here.
    connect(m_gridCatalogue, &CGridCtrl::GridNotify, this, [this](const GRID_NOTIFY& n) {
        if (n.hdr.code == GRIDN_ENTERCELL)
            PickCatalogueRow(n.nRow);
    });
    connect(m_gridBill, &CGridCtrl::GridNotify, this, [this](const GRID_NOTIFY& n) {
        if (n.hdr.code == GRIDN_ENTERCELL)
            OnBillGridFocus(n.nRow);
    });
    connect(m_gridDoorSize, &CGridCtrl::GridNotify, this, [this](const GRID_NOTIFY& n) {
        if (n.hdr.code == GRIDN_ENTERCELL)
            OnDoorSizeFocus(n.nRow, n.nCol);
    });
    connect(m_barVert, &CSplitterBar::SplitterMoved, this, [this](const SPLITTER_NMHDR& n) { OnVertBarMoved(n.nDelta); });
    connect(m_barHorz, &CSplitterBar::SplitterMoved, this, [this](const SPLITTER_NMHDR& n) { OnHorzBarMoved(n.nDelta); });

    // the middle-unit notes a fill finds changed are written beside the window
    m_cat.m_pfnWriteNotesLater = [this](CSalesCatalogue::NoteWrites writes) { WriteNotesBeside(std::move(writes)); };
    // With an interval of 0 the timer fires when the event loop has dealt with its waiting events,
    // so typing and painting get their turn between two fill steps.
    m_fillTimer = new QTimer(this);
    m_fillTimer->setInterval(0);
    connect(m_fillTimer, &QTimer::timeout, this, [this] {
        // Stays false when FillMore throws, so a database error ends the filling after its message
        // instead of bringing the same message up at the next step.
        bool more = false;
        try {
            more = m_cat.FillMore(kFillStepRows);
        } catch (const CDbException& e) {
            AfxMessageBox(e.Description(), MB_OK | MB_ICONWARNING);
        }
        if (!more) {
            m_fillTimer->stop();
            // the whole list is there: a product picked on its first rows shows chosen where it
            // now stands, none when it is no longer listed
            if (!m_strNarrowedPick.isEmpty())
                m_cat.ChooseRow(CatalogueRowOf(std::exchange(m_strNarrowedPick, QString())));
            RedrawCatalogue();
        }
    });

    // The rules in CSalesBill open dialogs through these hooks, which keeps them free of widgets.
    // They are set here so that they are ready before OnInitDialog runs any rule.
    m_pfnRunProductEditor = [this](CProductDetailData& d) { return ScreenOpeners::EditProductCard(this, d); };
    m_pfnRunLineEditor = [this](CLineItemData& io) { return ScreenOpeners::EditLineItem(this, io); };
    // The name goes into the dialog as a starting value. Name and code are written back after IDOK
    // alone; on a cancel the caller keeps what it had.
    m_pfnRunDetailList = [this](int mode, QString& name, QString& code) {
        CDetailListDlg dlg;
        dlg.m_nMode = mode;
        dlg.m_strName = name;
        if (dlg.DoModal() != IDOK)
            return false;
        name = dlg.m_strName;
        code = dlg.m_strCode;
        return true;
    };
    m_pfnEditCustomers = [this] {
        // The table is opened with the main window as parent where there is one, otherwise with
        // this screen.
        ScreenOpeners::OpenBaseTable(window()->parentWidget() ? window()->parentWidget() : this, T("客户"));
    };
    m_pfnOpenStockQuery = [this](int row) { // a line of an order
        // Collects what the stock query needs from the cells of the given line, and hands over the
        // bill grid itself as the source grid.
        ScreenOpeners::StockQueryRequest request;
        request.callerMode = m_strMode;
        request.productCode = BillCell(row, OrderField::Code);
        request.category = BillCell(row, OrderField::Category);
        request.productName = BillCell(row, OrderField::Name);
        request.unit = BillCell(row, OrderField::Unit);
        request.warehouseCode = BillCell(row, OrderField::WarehouseCode);
        request.sourceGrid = m_gridBill;
        // The line asked about is made the chosen one first, so that the grid passed along and the
        // texts in the request speak of the same row.
        if (m_gridBill->GetChosenRow() != row)
            m_gridBill->ChooseRow(row, m_nBillCol[OrderField::Name]);
        ScreenOpeners::OpenStockQuery(nullptr, request);
    };
    m_pfnOpenTradeHistory = [](qlonglong code) { ScreenOpeners::OpenTradeHistory(nullptr, int(code)); };
    m_pfnRunLineCard = [this](PROD_LINE_TEXTS& texts) { return ScreenOpeners::EditProductionLine(this, texts); };
    // Price is input, discount is both input and result, discounted is a result. Both results stay
    // untouched when the dialog is cancelled and false is returned.
    m_pfnRunDiscount = [this](double price, double& discount, double& discounted) {
        CDiscountCalcDlg dlg(this);
        dlg.m_dPrice = price;
        dlg.m_dDiscount = discount;
        if (dlg.DoModal() != IDOK)
            return false;
        discount = dlg.m_dDiscount;
        discounted = dlg.m_dDiscounted;
        return true;
    };
    m_pfnPrintSheet = [this](const PRODUCTION_SHEET_REQUEST& request) {
        ScreenOpeners::PrintProductionSheet(this, request);
    };
    // Qt returns an empty string when the user cancels the file dialog, so an empty path means
    // that no file was chosen.
    m_pfnChooseExcelFile = [this] {
        return QFileDialog::getSaveFileName(this, T("EXCEL"), QString(), T("Excel (*.xlsx)"));
    };
    m_pfnOpenFile = [](const QString& path) { return QDesktopServices::openUrl(QUrl::fromLocalFile(path)); };
    m_pfnChooseBank = [this] { return ScreenOpeners::ChooseBank(this); };
}

// The notes still being written stop after the unit they are in and are left to end by
// themselves (m_noteWriters): closing waits for none of them.
CSalesDlg::~CSalesDlg() = default;

// Writes the changed notes without holding up the window where the database can be read beside the
// open connection. Otherwise they are written at once on the main connection, and the window waits
// until that is done.
void CSalesDlg::WriteNotesBeside(CSalesCatalogue::NoteWrites writes)
{
    CDbConnection& conn = *theApp.m_pConnection;
    if (!CRecordsetReader::CanReadBeside(conn)) {
        try {
            CSalesCatalogue::WriteMiddleUnitNotes(conn, writes);
        } catch (const CDbException& e) {
            // A failure is shown directly here because this branch still runs on the window's
            // thread.
            ShowOutcome(CSaveOutcome::Failure(CSalesCatalogue::NotesFailureText(e)));
        }
        return;
    }
    // the writer owns its notes and reaches the screen only through the guard, on the
    // window's thread; a screen that goes stops it between two units
    m_noteWriters.Start([screen = QPointer<CSalesDlg>(this), location = conn.Path(),
                         writes = std::move(writes)](CWorkBeside::Task& task) {
        // Declared outside the try block so that the text outlives the connection and can be sent
        // to the window after the handler has ended.
        QString error;
        try {
            // Opened inside the task, on the writer's own thread. From the window's connection
            // just the path was copied, so the two threads share no connection object.
            CDbConnection own;
            own.Open(location);
            // between two units the writer rests as long as its unit took (10 ms at least): a save
            // that waits for the file meanwhile gets it then
            QElapsedTimer unit;
            unit.start();
            CSalesCatalogue::WriteMiddleUnitNotes(own, writes, [&task, &unit] {
                // A unit that took 40 ms is followed by 40 ms of rest, one that took 2 ms by 10
                // ms. The clock is restarted after the sleep, so the rest does not count as part
                // of the next unit.
                std::this_thread::sleep_for(std::chrono::milliseconds(std::max<qint64>(10, unit.elapsed())));
                unit.restart();
                // Returning false ends the writing, which is how a closing screen stops it between
                // two units.
                return !task.StopAsked();
            });
            own.Close();
        } catch (const CDbException& e) {
            error = CSalesCatalogue::NotesFailureText(e);
        }
        // An error that arrives after a stop was asked for is dropped: the screen that would show
        // it is on its way out.
        if (error.isEmpty() || task.StopAsked())
            return;
        // Posted to the application object because the screen may be destroyed while this thread
        // runs. The pointer is then tested on the window's thread, where the screen is also
        // destroyed, so it cannot vanish between the test and the use.
        QMetaObject::invokeMethod(
            qApp,
            [screen, error] {
                if (screen) // dropped when the screen has gone
                    screen->ShowOutcome(CSaveOutcome::Failure(error));
            },
            Qt::QueuedConnection);
    });
}

// Stops the steps of the previous fill before the list changes, and restarts the timer if the
// narrowed list still has rows to come. The result is what NarrowBeside reports.
bool CSalesDlg::NarrowCatalogue(const QString& text)
{
    // a long list narrowed beside the window: the rows shown among the first ones at once
    m_fillTimer->stop();
    const bool later = m_cat.NarrowBeside(text, kFirstRows);
    if (m_cat.IsFilling())
        m_fillTimer->start();
    return later;
}

// These three return null for an unknown id and also for a control of another type. Many callers
// use the result without a test, so an id passed here must match a widget of that type made in the
// constructor.
QLineEdit* CSalesDlg::Edit(int id) const { return qobject_cast<QLineEdit*>(GetDlgItem(id)); }
QCheckBox* CSalesDlg::Check(int id) const { return qobject_cast<QCheckBox*>(GetDlgItem(id)); }
QPushButton* CSalesDlg::Button(int id) const { return qobject_cast<QPushButton*>(GetDlgItem(id)); }

int CSalesDlg::exec()
{
    return ExecOnce();
}

// Runs the opening in a fixed order: rights, picture and tree, layout, catalogue, header and grid,
// customers, defaults, and last the splitter bars. A refusal or a database error ends the dialog
// with IDCANCEL while m_bOpened is still false, so OnCancel saves nothing.
bool CSalesDlg::OnInitDialog()
{
    CResizableDlg::OnInitDialog();
    try {
        if (!CheckRightsAndWarehouses(g_nRights)) {
            EndDialog(IDCANCEL);
            return true;
        }
        ShowPicture({});
        LoadCategoryTree();
        if (IsDecoration()) {
            SetLayout(kDecorationRules, int(std::size(kDecorationRules)));
            // Shortened from 184 to 78 pixels, the bill grid ends at y 376 and leaves 4 pixels
            // above the door-size grid, which starts at 380.
            m_gridBill->setGeometry(212, 298, 778, 78);
            m_gridDoorSize->show();
        } else {
            SetLayout(kRules, int(std::size(kRules)));
        }
        OpenCatalogue();
        // With an existing document to add goods to, the button for going on to another one is
        // taken away.
        if (!m_strEditCode.isEmpty())
            Button(6)->hide();
        // A sales bill gets the advance and deposit fields with their labels, which the
        // constructor had hidden.
        if (IsSalesBill())
            for (int id : {1033, 1030, 1034, 1032})
                ShowControl(id, true);
        PrepareHeader();
        PrepareBillGrid();
        // Orders do without the settlement boxes and the other income and expense fields; they
        // show order name, customer, delivery date and advance instead. Captions then follow the
        // kind, with parts orders worded differently from the rest.
        if (IsOrderKind()) {
            for (int id : {1075, 1095, 1098, 1096, 1097, 1137, 1007, 1014, 1018})
                ShowControl(id, false);
            for (int id : {1129, 1146, 1166, 1038, 1167, 1019, 1033, 1030, 1181})
                ShowControl(id, true);
            Button(1169)->setText(T("出入库明细"));
            auto* group = qobject_cast<QGroupBox*>(GetDlgItem(1022));
            auto* dateLabel = qobject_cast<QLabel*>(GetDlgItem(1008));
            if (IsPartsOrder()) {
                group->setTitle(T("配件单"));
                qobject_cast<QLabel*>(GetDlgItem(1045))->setText(T("配件单号:"));
                dateLabel->setText(T("下单日期:"));
                setWindowTitle(T("配件单"));
            } else {
                group->setTitle(T("订单"));
                dateLabel->setText(T("订货日期:"));
                setWindowTitle(T("订单"));
            }
        }
        if (IsDecoration())
            Button(1260)->show();
        {
            const QSignalBlocker block(m_comboCustomer);
            m_comboCustomer->clear();
            m_comboCustomer->addItems(CustomerNames());
            // Sorting comes before the first entry is chosen; the other way round, the current
            // entry would be the first one as loaded, not the first in the sorted list.
            m_comboCustomer->model()->sort(0); // a sorted list
            if (m_comboCustomer->count() > 0)
                m_comboCustomer->setCurrentIndex(0);
        }
        // Taken over by hand because the choice made above sends no activated signal. With no
        // customers this is an empty text.
        m_strOrderCustomer = m_comboCustomer->currentText();
        if (IsDecoration())
            AddDecorationFirstLine();
        if (IsSalesBill()) {
            for (int id : {1206, 1200, 1201})
                ShowControl(id, true);
            // The discount button is offered on sales bills outside the trading edition; for other
            // kinds it stays hidden as the constructor left it.
            if (!theApp.m_bTradingEdition)
                ShowControl(1203, true);
        }
        FillChoiceLists();
    } catch (const CDbException& e) {
        AfxMessageBox(e.Description(), MB_OK | MB_ICONWARNING);
        EndDialog(IDCANCEL);
        return true;
    }
    // over the right-hand pane of the main window, 3 pixels higher
    PlaceOverMainPane();
    // Sets the starting values in the members. UpdateData(false) has to follow, since it is what
    // brings them onto the screen.
    PrepareDefaults();
    Button(1206)->setText(IsSalesBill() ? T("查询") : T("编辑"));
    UpdateData(false);
    Edit(1023)->setFocus();
    // the lines reach 20 pixels above the 备注 label
    QWidget* lines = IsDecoration() ? m_gridDoorSize : m_gridBill;
    QRect g = lines->geometry();
    // At the designed size the label is at y 494, so the lines end at 474: a bill grid starting at
    // 298 becomes 177 pixels high, a door-size grid starting at 380 becomes 95.
    g.setBottom(GetDlgItem(1067)->geometry().top() - 20);
    // In a very low window the new height could shrink to nothing or turn negative; the grid then
    // keeps the height it had.
    if (g.height() > 20)
        lines->setGeometry(g);
    PlaceBars();
    // Set last: from here on OnSize moves the bars and OnCancel goes through the saving.
    m_bOpened = true;
    return true;
}

// Lays the vertical bar just right of the tree and the horizontal one above the bill's group box.
// The first branch creates both bars and sets their ranges; later calls just move them to where
// tree and group box now are.
void CSalesDlg::PlaceBars()
{
    if (!m_barVert->parentWidget() || m_barVert->geometry().isEmpty()) {
        const QRect tree = m_tree->geometry();
        m_barVert->Create(0, QRect(tree.right() + 2, tree.top(), 5, tree.height()), this, 1020);
        m_barVert->SetRange(200, 500);
        const QRect group = GetDlgItem(1022)->geometry();
        m_barHorz->Create(0, QRect(group.left(), group.top() - 15, group.width(), 5), this, 1021);
        m_barHorz->SetRange(200, 500);
        return;
    }
    const QRect tree = m_tree->geometry();
    m_barVert->setGeometry(tree.right() + 2, tree.top(), 5, tree.height());
    const QRect group = GetDlgItem(1022)->geometry();
    m_barHorz->setGeometry(group.left(), group.top() - 15 + 5, group.width(), 5);
}

void CSalesDlg::OnSize(unsigned nType, int cx, int cy)
{
    // The base class rearranges the controls first, because PlaceBars reads the new places of tree
    // and group box.
    CResizableDlg::OnSize(nType, cx, cy);
    if (m_bOpened)
        PlaceBars();
}

// What the tree gains the right-hand side loses: with d at 30 a tree of 194 pixels becomes 224
// wide and the grids and group boxes give up 30 on their left side. A new control on the right has
// to join one of the lists or it will be overlapped.
void CSalesDlg::OnVertBarMoved(int d)
{
    CSplitterBar::ChangeWidth(m_tree, d, SPB_RIGHT);
    for (int id : {1027, 1028, 1031, 1029, 1022, 1026, 1023, 1066})
        if (QWidget* w = GetDlgItem(id))
            CSplitterBar::ChangeWidth(w, -d, SPB_LEFT);
    CSplitterBar::ChangeWidth(m_barHorz, -d, SPB_LEFT);
    // These labels and fields keep their width and are shifted along, unlike the grids above,
    // which are resized.
    for (int id : {1045, 1009, 1107, 1046, 1146, 1067, 1011, 1013, 1016, 1129})
        if (QWidget* w = GetDlgItem(id))
            CSplitterBar::ChangePos(w, -d, 0);
    update();
}

// Shares the height between catalogue and bill: d is added to the upper grid and its group box and
// taken from the lower pair at the top edge. The header row between them moves by d without
// changing size.
void CSalesDlg::OnHorzBarMoved(int d)
{
    for (int id : {1027, 1026})
        CSplitterBar::ChangeHeight(GetDlgItem(id), d, SPB_BOTTOM);
    for (int id : {1028, 1022})
        CSplitterBar::ChangeHeight(GetDlgItem(id), -d, SPB_TOP);
    for (int id : {1045, 1009, 1107, 1046, 1146, 1012, 1008, 1166, 1038, 1129, 1206})
        if (QWidget* w = GetDlgItem(id))
            CSplitterBar::ChangePos(w, 0, d);
    update();
}

// ---- Members and controls ------------------------------------------------------------------

void CSalesDlg::UpdateData(bool save)
{
    // One row ties a control id to a member of CSalesBill, and both directions below walk the same
    // table. A field added here is thus both read and written.
    struct TextMember {
        int id;
        QString CSalesBill::*member;
    };
    const TextMember texts[] = {
        {1009, &CSalesBill::m_strBillCode},        {1012, &CSalesBill::m_strBillDate},
        {1023, &CSalesBill::m_strFind},            {1013, &CSalesBill::m_strHandler},
        {1007, &CSalesBill::m_strOtherIncomeText}, {1066, &CSalesBill::m_strRemark},
        {1018, &CSalesBill::m_strOtherExpenseText}, {1146, &CSalesBill::m_strOrderName},
        {1107, &CSalesBill::m_strDocNo},           {1019, &CSalesBill::m_strDeliveryDate},
    };
    struct BoxMember {
        int id;
        int CSalesBill::*member;
    };
    // The boxes are kept as 0 or 1 in the members; when shown, a value other than 0 counts as
    // checked.
    const BoxMember boxes[] = {{1075, &CSalesBill::m_bCredit}, {1095, &CSalesBill::m_bCash},
                               {1096, &CSalesBill::m_bReduceStock}, {1097, &CSalesBill::m_bAutoStockOut},
                               {1098, &CSalesBill::m_bBank}, {1200, &CSalesBill::m_bDeliver},
                               {1201, &CSalesBill::m_bPopup}};
    // Fifteen significant digits hide the rounding noise of a double: 0.1 + 0.2 appears as 0.3,
    // not as 0.30000000000000004.
    auto number = [](double v) { return QString::number(v, 'g', 15); };
    if (save) {
        for (const TextMember& t : texts)
            this->*t.member = Edit(t.id)->text();
        for (const BoxMember& b : boxes)
            this->*b.member = Check(b.id)->isChecked() ? 1 : 0;
        m_strOrderCustomer = m_comboCustomer->currentText();
        // Parsed from the text members, so the loop above must have run first. The total in 1006
        // is not read back: it is a result and its field is read-only.
        m_dOtherIncome = SalesValue(m_strOtherIncomeText.trimmed());
        m_dOtherExpense = SalesValue(m_strOtherExpenseText.trimmed());
        m_dAdvance = SalesValue(Edit(1030)->text().trimmed());
        m_dDeposit = SalesValue(Edit(1032)->text().trimmed());
        return;
    }
    for (const TextMember& t : texts) {
        QLineEdit* e = Edit(t.id);
        // Unchanged text is left alone, since setText would move the cursor to the end while the
        // user is typing in that field.
        if (e->text() != this->*t.member) {
            const QSignalBlocker block(e);
            e->setText(this->*t.member);
        }
    }
    for (const BoxMember& b : boxes) {
        const QSignalBlocker block(Check(b.id));
        Check(b.id)->setChecked(this->*b.member != 0);
    }
    Check(1098)->setText(m_strBankCaption);
    {
        const QSignalBlocker block(m_comboCustomer);
        m_comboCustomer->setEditText(m_strOrderCustomer);
    }
    Edit(1006)->setText(number(m_dTotal));
    Edit(1030)->setText(number(m_dAdvance));
    Edit(1032)->setText(number(m_dDeposit));
}

// The base version is called even for an id that has no widget here; the null test covers just the
// visible part. EnableControl works the same way.
void CSalesDlg::ShowControl(int id, bool show)
{
    CSalesBill::ShowControl(id, show);
    if (QWidget* w = GetDlgItem(id))
        w->setVisible(show);
}

void CSalesDlg::EnableControl(int id, bool enable)
{
    CSalesBill::EnableControl(id, enable);
    if (QWidget* w = GetDlgItem(id))
        w->setEnabled(enable);
}

// Shows the product's picture, or logo.bmp from the program folder when the bytes are empty or
// cannot be decoded. If that fails too, the frame is cleared. m_picture keeps the unscaled image
// for paintEvent.
void CSalesDlg::ShowPicture(const QByteArray& bytes)
{
    m_picture = QImage();
    if (!bytes.isEmpty())
        m_picture.loadFromData(bytes);
    if (m_picture.isNull())
        m_picture = QImage(theApp.m_strAppDir + T("logo.bmp"));
    if (m_picture.isNull()) {
        m_logoFrame->clear();
        return;
    }
    m_logoFrame->setPixmap(QPixmap::fromImage(
        m_picture.scaled(m_logoFrame->size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
}

void CSalesDlg::paintEvent(QPaintEvent* event)
{
    // Rescaling starts from the unscaled m_picture, so repeated resizing does not blur it further.
    // Setting the pixmap asks for another paint, but by then the sizes agree and no new one is
    // made.
    CResizableDlg::paintEvent(event);
    // the picture stays stretched over the frame when the frame changes size
    if (m_logoFrame->isVisible() && !m_picture.isNull() && m_logoFrame->pixmap().size() != m_logoFrame->size())
        m_logoFrame->setPixmap(QPixmap::fromImage(
            m_picture.scaled(m_logoFrame->size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
}

void CSalesDlg::PostLineEditor()
{
    // Queued, so the line editor opens after the handler that asked for it has returned, not in
    // the middle of a grid notification.
    QMetaObject::invokeMethod(this, [this] { OnLineEditor(); }, Qt::QueuedConnection);
}

void CSalesDlg::FocusFind()
{
    Edit(1023)->setFocus();
}

void CSalesDlg::RedrawCatalogue()
{
    m_gridCatalogue->Invalidate();
}

void CSalesDlg::FillCatalogue(const SqlText& query)
{
    // A step left over from the previous query must not run into the new one, so the timer is
    // stopped before StartFill and started again if rows remain.
    m_fillTimer->stop();
    if (m_cat.StartFill(query, kFirstRows))
        m_fillTimer->start();
}

int CSalesDlg::SearchCatalogue(const QString& text)
{
    // the first screen's matches at once, the whole search beside the window
    m_fillTimer->stop();
    // The count is the one Search returns, taken before the timer has added anything further.
    const int rows = m_cat.Search(text, kFirstRows);
    if (m_cat.IsFilling())
        m_fillTimer->start();
    return rows;
}

// ---- Commands -------------------------------------------------------------------------------------

void CSalesDlg::OnOK()
{
    // What was typed is read into the members before the new product is handled. The base class
    // OnOK is not called, so this command by itself does not close the screen.
    UpdateData(true);
    OnNewProduct();
}

void CSalesDlg::OnCancel()
{
    // An opening that was refused or failed has nothing to save and closes straight away.
    if (!m_bOpened) {
        CResizableDlg::OnCancel();
        return;
    }
    // When CloseWithSave returns false the screen stays open with its contents, and the filling of
    // the catalogue goes on.
    if (!CloseWithSave())
        return;
    m_fillTimer->stop();
    CResizableDlg::OnCancel();
}

QString CSalesDlg::GetCategoryPath(QTreeWidgetItem* item) const
{
    return GetTreeItemPath(item, m_hTreeRoot, m_tree);
}

void CSalesDlg::LoadCategoryTree()
{
    // An empty file name means there is no tree to show. The widget is then emptied and the root
    // pointer reset, because clearing deletes the items it could point to.
    const QString file = PrepareTreeFile();
    if (!file.isEmpty()) {
        ShowCategoryTree(m_tree, m_hTreeRoot, file);
        return;
    }
    // Keeps the emptying of the tree from being taken for a new selection.
    const QSignalBlocker block(m_tree);
    m_tree->clear();
    m_hTreeRoot = nullptr;
}

void CSalesDlg::OnTreeSelChanged(QTreeWidgetItem* item)
{
    // Qt reports a null item when the tree loses its current entry; the catalogue then keeps its
    // present filter.
    if (!item)
        return;
    try {
        FilterCategory(GetCategoryPath(item));
    } catch (const CDbException& e) {
        AfxMessageBox(e.Description(), MB_OK | MB_ICONWARNING);
    }
}

void CSalesDlg::OnEditCategories()
{
    // The tree is reloaded after IDOK alone, so a cancelled edit leaves the selection and the
    // filter as they are.
    if (EditProductCategories(this) == IDOK)
        LoadCategoryTree();
}

void CSalesDlg::OnDoorSizeFocus(int row, int col)
{
    DoorSizeFocus(row, col);
}

void CSalesDlg::RefillCustomers(const QStringList& names)
{
    // Signals are held back while the list is rebuilt. The names appear in the order given,
    // without the sorting done at the opening, and the first becomes the current one.
    const QSignalBlocker block(m_comboCustomer);
    m_comboCustomer->clear();
    m_comboCustomer->addItems(names);
    if (m_comboCustomer->count() > 0)
        m_comboCustomer->setCurrentIndex(0);
    CSalesBill::RefillCustomers(names);
}
