/*
 * Drives a modal query window with a grid of order lines, a grid of parties and the totals of the
 * lines shown. Line queries go through RunLines, which shows a first screen of rows at once and,
 * if there may be more, lets m_reader walk the whole list beside the window until TakeWholeList
 * puts it in place. The grids ask for texts when they need them, so m_fill.keys, indexed by grid
 * row minus one, is what ties a shown row to its stored line for saving, deleting and settling.
 * m_bFilling mutes grid notifications during a refill. RunLines also records the query, keywords
 * and typed flag that saving and deleting run again. OnInitDialog sets the mode, queries and
 * layouts that the other handlers rely on.
 */
#include "settlement/OrderQueryDlg.h"

#include "common/ChoiceGridCtrl.h"
#include "common/CommandGuard.h"
#include "common/ListReadWait.h"
#include "common/DlgItem.h"
#include "common/GridPrint.h"
#include "common/GridRowsTaken.h"
#include "common/GridWorkbook.h"
#include "common/PrintGlobals.h"
#include "core/MessageBox.h"
#include "core/Progress.h"
#include "core/RecordFields.h"
#include "core/TextFile.h"
#include "core/Utf8.h"
#include "core/VendaronApp.h"
#include "db/KeyedPages.h"
#include "db/Recordset.h"
#include "settlement/OrderSettle.h"
#include "settlement/PartyBalances.h"
#include "settlement/QueryScreen.h"
#include "common/SaveBoxes.h"
#include "settlement/SettleScopeDlg.h"
#include "settlement/SlipQuery.h"

#include <QCheckBox>
#include <optional>
#include <QDate>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QSplitter>
#include <QVBoxLayout>

// When set, OnExcel takes the path from this function instead of opening the save dialog; an empty
// path cancels the export in both cases.
std::function<QString()> COrderQueryDlg::s_pfnChooseFile;

namespace {

// Body colour of both grids, and also the colour OnOK gives a line that has just been settled.
const QColor kBackground(255, 255, 224);

// The status bar's progress while count rows are read: 1 … 100 as they come.
std::function<void(int)> ReportProgressOf(int count)
{
    // With count 200, row 100 gives 1 + 9900 / 200 = 50 and row 200 gives 100; a count of 0 gives
    // 0. The product is made in 64 bits because n * 99 would overflow an int past about 21 million
    // rows.
    return [count, last = -1](int n) mutable {
        const int p = count > 0 ? 1 + int(qint64(n) * 99 / count) : 0;
        // last starts at -1, a value p does not take, so the first call reports; later calls
        // report only a changed value, which keeps a list of 10000 rows to about 100 reports.
        if (p != last)
            ReportProgress(last = p);
    };
}

bool LeftAligned(const QString& field)
{
    // Whole names are compared, so a field such as 客户名 is not matched and is centred in either
    // grid.
    for (const char* f : {"产品", "产品名称", "产品类别", "规格型号", "供应商", "备注"})
        if (field == T(f))
            return true;
    return false;
}

struct ButtonDef {
    int id;
    const char* caption;
};
// The ids tie these buttons to the ConnectCommand calls in BuildControls and to the Show and
// Enable calls elsewhere, so an id changed here must be changed there too. The order is the order
// in the bottom row.
const ButtonDef kButtons[] = {
    {1025, "查询"}, {1026, "显示全部"}, {1018, "打印"}, {1013, "删除"}, {1002, "保存"},
    {1036, "EXCEL"}, {1, "结帐"},      {IDCANCEL, "返回"},
};

} // namespace

COrderQueryDlg::COrderQueryDlg(QWidget* parent)
    : CResizableDlg(IDD, parent)
{
    BuildControls();
}

COrderQueryDlg::~COrderQueryDlg() = default;

void COrderQueryDlg::BuildControls()
{
    setWindowTitle(T("订单查询"));
    auto* top = new QVBoxLayout(this);
    auto* split = new QSplitter(Qt::Vertical, this);
    m_gridParties = new CGridCtrl(split);
    m_gridParties->SetDlgCtrlID(1003);
    m_gridLines = new CChoiceGridCtrl(split);
    m_gridLines->SetDlgCtrlID(1001);
    // while the lines are still read, a print tells which rows it printed
    m_gridLines->SetFillingProbe([this] { return IsFillPending(); });
    // Both grids were created as children of the splitter; adding them in this order settles that
    // the parties stand above the lines, which the stretch factors by index below depend on.
    split->addWidget(m_gridParties);
    split->addWidget(m_gridLines);
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 3);
    top->addWidget(split, 1);

    auto edit = [this](int id, bool readOnly, int width) {
        auto* e = new QLineEdit(this);
        SetDlgCtrlID(e, id);
        e->setReadOnly(readOnly);
        // A width of 0 leaves the size to the layout; the query box uses this to take up the spare
        // room of its row.
        if (width)
            e->setFixedWidth(width);
        return e;
    };
    auto button = [this](int id, const char* caption) {
        auto* b = new QPushButton(T(caption), this);
        SetDlgCtrlID(b, id);
        // Push buttons in a QDialog are auto-default unless told otherwise, and Enter in one of
        // the edit boxes would then press one of them.
        b->setAutoDefault(false);
        return b;
    };

    auto* dates = new QHBoxLayout;
    m_pDateRange = new QCheckBox(T("日期范围"), this);
    SetDlgCtrlID(m_pDateRange, 1075);
    m_pDateFrom = edit(1142, false, 90);
    m_pDateTo = edit(1143, false, 90);
    dates->addWidget(m_pDateRange);
    dates->addWidget(m_pDateFrom);
    dates->addWidget(new QLabel(T("至"), this));
    dates->addWidget(m_pDateTo);
    dates->addWidget(button(1125, "<"));
    dates->addWidget(button(1124, ">"));
    dates->addWidget(button(1164, "日期查询"));
    // The caption carries meaning: OnInitDialog sets it by mode, and OnCalcBalances compares it
    // with 算应付款 to choose between payables and receivables. A new wording has to be changed in
    // both places.
    dates->addWidget(button(1210, "算应收款"));
    auto* findLabel = new QLabel(T("查询内容"), this);
    SetDlgCtrlID(findLabel, 1007);
    dates->addWidget(findLabel);
    m_pFind = edit(1006, false, 0);
    dates->addWidget(m_pFind, 1);
    m_pExact = new QCheckBox(T("精确查询"), this);
    SetDlgCtrlID(m_pExact, 1095);
    dates->addWidget(m_pExact);
    top->addLayout(dates);

    auto* sums = new QHBoxLayout;
    auto* amountLabel = new QLabel(T("金额"), this);
    SetDlgCtrlID(amountLabel, 1046);
    m_pAmount = edit(1047, true, 100);
    m_pCostLabel = new QLabel(T("成本"), this);
    SetDlgCtrlID(m_pCostLabel, 1048);
    m_pCost = edit(1050, true, 100);
    m_pProfitLabel = new QLabel(T("毛利"), this);
    SetDlgCtrlID(m_pProfitLabel, 1049);
    m_pProfit = edit(1051, true, 100);
    for (QLineEdit* e : {m_pAmount, m_pCost, m_pProfit})
        e->setAlignment(Qt::AlignRight);
    sums->addWidget(amountLabel);
    sums->addWidget(m_pAmount);
    sums->addWidget(m_pCostLabel);
    sums->addWidget(m_pCost);
    sums->addWidget(m_pProfitLabel);
    sums->addWidget(m_pProfit);
    sums->addStretch(1);
    top->addLayout(sums);
    auto* commands = new QHBoxLayout;
    commands->addStretch(1);
    for (const ButtonDef& def : kButtons)
        commands->addWidget(button(def.id, def.caption));
    top->addLayout(commands);

    // Button() finds a control by its id, so the connections can be made only after the rows above
    // have created the buttons.
    ConnectCommand(Button(1025), this, [this] { OnQuery(); });
    ConnectCommand(Button(1026), this, [this] { OnShowAll(); });
    ConnectCommand(Button(1018), this, [this] { OnPrint(); });
    ConnectCommand(Button(1013), this, [this] { OnDelete(); });
    ConnectCommand(Button(1164), this, [this] { OnDateQuery(); });
    ConnectCommand(Button(1125), this, [this] { OnPrevMonth(); });
    ConnectCommand(Button(1124), this, [this] { OnNextMonth(); });
    ConnectCommand(Button(1002), this, [this] { OnSave(); });
    ConnectCommand(Button(1036), this, [this] { OnExcel(); });
    ConnectCommand(Button(1210), this, [this] { OnCalcBalances(); });
    ConnectCommand(Button(1), this, [this] { OnOK(); });
    ConnectCommand(Button(IDCANCEL), this, [this] { OnCancel(); });
    ConnectCommand(m_pExact, this, [this] { UpdateData(true); });
    connect(m_gridLines, &CGridCtrl::GridNotify, this, [this](const GRID_NOTIFY& n) {
        // During a refill the grid's rows and m_fill are out of step, so a notification handled
        // now would look up the wrong line.
        if (m_bFilling)
            return;
        // At the start of an edit emplace leaves an existing entry alone, so the text kept for a
        // cell is the one from before its first edit, however often it is opened again.
        // OnLineEditEnded compares with that text.
        if (n.hdr.code == GRIDN_ENTERCELL)
            OnLineFocusChanged(n.nRow, n.nCol);
        else if (n.hdr.code == GRIDN_BEGINEDIT)
            m_editStart.emplace(std::pair{n.nRow, n.nCol}, m_gridLines->GetCellText(n.nRow, n.nCol));
        else if (n.hdr.code == GRIDN_ENDEDIT)
            OnLineEditEnded(n.nRow, n.nCol);
    });
    connect(m_gridParties, &CGridCtrl::GridNotify, this, [this](const GRID_NOTIFY& n) {
        if (!m_bFilling && n.hdr.code == GRIDN_ENTERCELL)
            OnPartyFocusChanged(n.nRow, n.nCol);
    });
    // the whole list of a long query is looked for now and then while it is read beside the window
    m_fillTimer = new QTimer(this);
    // The timer runs only while a walk is under way: RunLines starts it, and a tick that finds the
    // walk unfinished returns from TakeWholeList at once.
    m_fillTimer->setInterval(10);
    connect(m_fillTimer, &QTimer::timeout, this, [this] { TakeWholeList(false); });
    resize(1000, 640);
}

QPushButton* COrderQueryDlg::Button(int id) const
{
    return QueryScreen::Button(this, id);
}

void COrderQueryDlg::Show(int id, bool shown)
{
    QueryScreen::Show(this, id, shown);
}

void COrderQueryDlg::Enable(int id, bool enabled)
{
    QueryScreen::Enable(this, id, enabled);
}

int COrderQueryDlg::exec()
{
    return ExecOnce();
}

// ---- Opening -------------------------------------------------------------------------------------

bool COrderQueryDlg::OnInitDialog()
{
    CResizableDlg::OnInitDialog();
    // OpenRefusal is asked only for a known mode, since m_info describes one only then; an unknown
    // mode text is turned away with the same message as a missing right.
    const bool known = OrderQuery::ModeOf(m_strMode, &m_info);
    const QString refusal = known ? OrderQuery::OpenRefusal(m_info, g_nRights, theApp.m_bTradingEdition)
                                  : NoRightText();
    // A refusal ends the dialog before m_queries is made and before a table is read.
    if (!refusal.isEmpty()) {
        AfxMessageBox(refusal, MB_OK | MB_ICONINFORMATION);
        EndDialog(IDCANCEL);
        return false;
    }
    m_strLineTable = m_info.lines;
    m_bWarehouse = WarehouseFlags(g_nRights);

    Show(1, m_info.settles);
    // 结帐 stays disabled until OnLineFocusChanged meets a line whose 结帐情况 is 赊帐.
    Enable(1, false);
    Show(1013, IsAdministrator());
    Enable(1002, false);
    // Made only here because the constructor takes the mode and the warehouse flags, both of which
    // have just been determined.
    m_queries.emplace(m_info, g_nRights, m_bWarehouse);
    setWindowTitle(m_strMode);

    const QDate today = QDate::currentDate();
    // Month and day are written without leading zeros except for the fixed 01: on the 7th of March
    // the boxes read year-3-01 and year-3-7. ParseRange and the month buttons must go on accepting
    // this form.
    m_strDateFrom = QString::asprintf("%d-%d-01", today.year(), today.month());
    m_strDateTo = QString::asprintf("%d-%d-%d", today.year(), today.month(), today.day());

    for (QWidget* w : std::initializer_list<QWidget*>{m_pCostLabel, m_pCost, m_pProfitLabel, m_pProfit})
        w->setVisible(m_info.sales);
    Button(1210)->setText(m_info.sales ? T("算应收款") : T("算应付款"));
    Show(1210, m_info.settles);

    try {
        CRecordset shape;
        // WHERE 1=0 matches no row, so the engine returns the columns alone, which is what
        // LineLayout needs.
        shape.OpenReadOnly(*theApp.m_pConnection, T("SELECT * FROM ") + m_info.lines + T(" WHERE 1=0"));
        // Kept for later queries: ExactQuery checks a typed condition against these columns, and
        // RunLines picks from them the few fields the walk of a long list reads.
        m_lineColumns = theApp.m_pConnection->Columns(m_info.lines);
        m_lineLayout = OrderQuery::LineLayout(m_info, shape, theApp.m_bTradingEdition);
        m_nLineFields = m_lineLayout.Fields();
        // One more than the fields, because column 0 holds the running row number.
        const int cols = m_nLineFields + 1;
        m_gridLines->SetCellsEditable(m_info.settles || theApp.m_bTradingEdition);
        m_gridLines->SetBodyBkColor(kBackground);
        m_gridLines->ResizeRows(1);
        m_gridLines->ResizeCols(cols);
        m_gridLines->SetHeaderRows(1);
        // A table with few fields can have fewer than six columns, and the fixed columns may not
        // outnumber them.
        m_gridLines->SetHeaderCols(std::min(6, cols));
        for (int c = 0; c < cols; ++c) {
            // Columns are not in field order: names and widths are looked up by field k, while the
            // grid calls take column c. With fieldAt[2] = 7, column 2 gets the name and width of
            // field 7.
            const int k = m_lineLayout.fieldAt[c];
            m_gridLines->SetCellText(0, c, c == 0 ? T("序号") : m_lineLayout.fields[k].left(20));
            m_gridLines->SetColPixels(c, m_lineLayout.width[k]);
            m_gridLines->SetColumnFormat(c, (LeftAligned(m_lineLayout.fields[k]) ? DT_LEFT : DT_CENTER) |
                                                DT_WORDBREAK | DT_NOPREFIX);
        }
        const int settleCol = m_lineLayout.ColumnOfName(T("结帐情况"));
        // Column 0 is the row number and a negative result means the table lacks the field; the
        // upper bound keeps the index within m_strChoices, so a column further right gets no list
        // of choices.
        if (settleCol > 0 && settleCol < CHOICE_COLUMNS) {
            m_gridLines->m_strChoices[settleCol][1] = T("现金");
            m_gridLines->m_strChoices[settleCol][2] = T("赊帐");
        }
        // RunLines reports its own database errors and returns, so the parties are still filled
        // when the lines could not be read.
        RunLines(m_queries->Ordered());

        FillPartyGrid();
    } catch (const CDbException& e) {
        AfxMessageBox(e.Description(), MB_OK | MB_ICONWARNING);
    }
    // Needed even when the block above broke off: the handlers read the boxes back with
    // UpdateData(true), and without this the default dates could be lost to empty boxes.
    UpdateData(false);
    PlaceOverMainPane();
    m_pFind->setFocus();
    return true;
}

void COrderQueryDlg::FillPartyGrid()
{
    // the first screen of parties at once; the whole list read beside the window and shown in
    // its place
    CDbConnection& conn = *theApp.m_pConnection;
    const QString all = T("SELECT * FROM ") + m_info.parties;
    // A read begun by an earlier fill must not finish later and replace the parties shown from
    // here on.
    m_partyRead.Abandon();
    auto rs = std::make_shared<CRecordset>();
    rs->OpenReadOnly(conn, T("SELECT TOP %1 * FROM ").arg(kFirstPartyRows) + m_info.parties);
    m_partyLayout = OrderQuery::PartyLayout(m_info, *rs);
    m_nPartyFields = m_partyLayout.Fields();
    m_bFilling = true;
    m_gridParties->SetCellsEditable(false);
    m_gridParties->SetBodyBkColor(kBackground);
    m_gridParties->ResizeRows(1);
    m_gridParties->ResizeCols(m_nPartyFields + 1);
    m_gridParties->SetHeaderRows(1);
    m_gridParties->SetHeaderCols(1);
    for (int c = 0; c <= m_nPartyFields; ++c) {
        m_gridParties->SetCellText(0, c, m_partyLayout.fields[c].left(20));
        m_gridParties->SetColPixels(c, m_partyLayout.width[c]);
        m_gridParties->SetColumnFormat(c, (LeftAligned(m_partyLayout.fields[c]) ? DT_LEFT : DT_CENTER) | DT_WORDBREAK |
                                              DT_NOPREFIX);
    }
    m_bFilling = false;
    // A full first screen cannot tell whether more parties follow, so a table with exactly
    // kFirstPartyRows rows is read once more as well; one row fewer and the first read is the
    // whole list.
    const bool more = rs->GetRecordCount() >= kFirstPartyRows;
    const bool beside = more && CRecordsetReader::CanReadBeside(conn);
    if (more && !beside) {
        rs = std::make_shared<CRecordset>();
        rs->OpenReadOnly(conn, all);
    }
    ShowParties(std::move(rs));
    if (beside) {
        CReadBesideOptions options;
        options.readOnly = true;
        m_partyRead.Start(conn, all, {}, std::move(options));
        // The timer is created at the first need and connected just once; connecting it again on a
        // later fill would call TakeParties twice per tick.
        if (!m_partyTimer) {
            m_partyTimer = new QTimer(this);
            m_partyTimer->setInterval(20);
            connect(m_partyTimer, &QTimer::timeout, this, [this] { TakeParties(); });
        }
        m_partyTimer->start();
    }
}

void COrderQueryDlg::TakeParties()
{
    if (!m_partyRead.IsStarted() || !m_partyRead.IsReady())
        return;
    // Stopped before Take, because the message box below processes events while it is open and a
    // further tick would try to take the same read again.
    m_partyTimer->stop();
    std::shared_ptr<CRecordset> rs;
    try {
        rs = m_partyRead.Take(*theApp.m_pConnection);
    } catch (const CDbException& e) {
        AfxMessageBox(e.Description(), MB_OK | MB_ICONWARNING); // the first screen stays
        return;
    }
    ShowParties(std::move(rs));
}

void COrderQueryDlg::ShowParties(std::shared_ptr<CRecordset> rs)
{
    // the grid makes the parties' texts as it draws them: no cell written per party
    m_bFilling = true;
    m_gridParties->ResizeRows(1);
    const int count = rs->GetRecordCount();
    // m_partyKeys[r - 1] belongs to grid row r, and the key is the party table's first field.
    // ShowBalances finds a party's figures through it.
    m_partyKeys.clear();
    m_partyKeys.reserve(size_t(count));
    for (int r = 0; r < count; ++r)
        m_partyKeys.push_back(rs->GetValueAt(r, 0).toLongLong());
    // Must precede the PartyReader() call, which copies m_partyRows as it is at that moment; the
    // other way round the grid would go on showing the old recordset.
    m_partyRows = std::move(rs);
    m_gridParties->SetRowSource(1, count, PartyReader(), 18);
    // Counts the heading row too. It is set before ShowBalances, whose loop runs up to it and
    // which writes figures already computed into the new rows.
    m_nPartyRows = count + 1;
    ShowBalances();
    m_bFilling = false;
}

std::function<QString(int src, int col)> COrderQueryDlg::PartyReader() const
{
    // The recordset is captured by shared pointer, so the grid or an export that holds this
    // function keeps its rows alive after m_partyRows has moved on to another list.
    return [rows = m_partyRows, fieldAt = m_partyLayout.fieldAt](int src, int col) {
        if (!rows || src < 0 || src >= rows->GetRecordCount() || col < 0 || col >= int(fieldAt.size()))
            return QString();
        if (col == 0)
            return QString::asprintf("%d", src + 1);
        // Field 0 of the layout is the row number and has no column in the recordset, so field 4
        // is read from recordset column 3.
        const int index = fieldAt[size_t(col)] - 1;
        return RecordFields::TextOf(rows->GetValueAt(src, index), rows->GetField(index).type);
    };
}

// ---- Controls ------------------------------------------------------------------------------------

void COrderQueryDlg::UpdateData(bool save)
{
    // The totals are not read back, as they only go out to the boxes. A handler has to pull the
    // boxes in with true before it changes members or runs a query: RunLines ends in
    // UpdateData(false) by way of ShowTotals and would overwrite typed text not yet stored.
    if (save) {
        m_strFind = m_pFind->text();
        m_strDateFrom = m_pDateFrom->text();
        m_strDateTo = m_pDateTo->text();
        m_bDateRange = m_pDateRange->isChecked();
        m_bExact = m_pExact->isChecked();
        return;
    }
    m_pFind->setText(m_strFind);
    m_pDateFrom->setText(m_strDateFrom);
    m_pDateTo->setText(m_strDateTo);
    m_pDateRange->setChecked(m_bDateRange);
    m_pExact->setChecked(m_bExact);
    m_pAmount->setText(m_strAmount);
    m_pCost->setText(m_strCost);
    m_pProfit->setText(m_strProfit);
}

qlonglong COrderQueryDlg::LineKey(int row) const
{
    // Grid row 1 is keys[0]. The heading and rows past the end give 0, which the callers take to
    // mean that there is no line.
    if (row < 1 || row > int(m_fill.keys.size()))
        return 0;
    return m_fill.keys[size_t(row - 1)];
}

QString COrderQueryDlg::CellOfField(int row, const QString& field) const
{
    // The text is the one the grid shows, so an edit that is not saved yet is included; a field
    // the layout lacks gives an empty string.
    const int c = m_lineLayout.ColumnOfName(field);
    return c < 0 ? QString() : m_gridLines->GetCellText(row, c);
}

// ---- Fills ---------------------------------------------------------------------------------------

bool COrderQueryDlg::RunLines(const SqlText& q, const OrderQuery::Keywords* words, bool typed)
{
    // RunLines returns false after showing the message itself, and true once rows are in the grid,
    // even if the whole list is still to come. m_nLineRows includes the heading, so more than 1
    // means lines are shown. A typed condition skips this clearing because the engine may refuse
    // it, and the list shown then has to stay.
    if (!typed && m_nLineRows > 1) {
        // A query the program builds is not refused: the rows shown go before it runs, so
        // that their recordset's memory serves the new one instead of a long list being
        // held twice. Should the database fail, the list stays empty.
        m_bFilling = true;
        m_gridLines->ResizeRows(1);
        m_bFilling = false;
        m_edited.clear();
        m_editStart.clear();
        m_fill = OrderQuery::Fill();
        ShowTotals(m_fill);
    }
    // the first screen at once, through the same checks as the whole list
    CDbConnection& conn = *theApp.m_pConnection;
    // Only the statement's text is cut to the first rows; the bound parameters stay those of q.
    const SqlText first{FirstRowsSql(q.sql, kFirstRows), q.params};
    auto rs = std::make_shared<CRecordset>();
    QString error;
    switch (OrderQuery::OpenLines(*rs, conn, first, &error, m_queries->Readable())) {
    case OrderQuery::RunResult::Refused:
        AfxMessageBox(OrderQuery::ExactPromptText(), MB_OK);
        return false;
    case OrderQuery::RunResult::Failed:
        AfxMessageBox(error, MB_OK | MB_ICONWARNING);
        return false;
    case OrderQuery::RunResult::Ran:
        break;
    }
    // The earlier list is let go only from here on: a typed query that was refused or failed has
    // returned with the old rows, their edits and their background read still in place.
    m_reader.Abandon();
    m_fillTimer->stop();
    // Exactly kFirstRows rows count as possibly more; the walk then simply finds no further line.
    const bool more = rs->GetRecordCount() >= kFirstRows;
    try {
        if (more && !CRecordsetReader::CanReadBeside(conn)) {
            // no second connection to read it beside the window: the whole list now
            rs = std::make_shared<CRecordset>();
            // A refusal carries no error text, so the prompt for a condition stands in for it, and
            // both outcomes leave through the catch below.
            if (OrderQuery::OpenLines(*rs, conn, q, &error, m_queries->Readable()) != OrderQuery::RunResult::Ran)
                throw CDbException(error.isEmpty() ? OrderQuery::ExactPromptText() : error);
        }
        m_bFilling = true;
        // Nothing is chosen after a refill; OnLineFocusChanged enables 删除 again when a line gets
        // the focus.
        Enable(1013, false);
        m_edited.clear();
        m_editStart.clear();
        // An empty m_pages tells WholeRows and TakeLines that the grid's rows come from a
        // recordset in memory and not from pages read by key.
        m_pages.reset();
        OrderQuery::Fill fill = FillGrid(*m_gridLines, std::move(rs), m_info, m_lineLayout, words);
        m_bFilling = false;
        m_lastQuery = q;
        // OnSave and OnDelete pass a pointer to m_lastWords itself, so words may point into the
        // object being assigned. The temporary optional copies the keywords first, and nothing
        // above may reset m_lastWords.
        m_lastWords = words ? std::optional<OrderQuery::Keywords>(*words) : std::nullopt;
        m_bLastTyped = typed;
        m_fill = std::move(fill);
        // more is still true when the whole list has just been read on this connection, so the
        // second test is what tells that case from a first screen with a walk to follow.
        const bool beside = more && CRecordsetReader::CanReadBeside(conn);
        ShowTotals(m_fill, !beside);
        if (beside) {
            // the whole list walked beside the window, its rows never held: the keys, colours
            // and totals (only their fields read, but for a keyword filter); the first screen
            // shows meanwhile
            auto whole = std::make_shared<OrderQuery::FillWalk>(m_info, m_lineLayout, words);
            // The row callback below holds a reference of its own, so when m_whole is replaced by
            // a later query, an abandoned walk still adds to an object that exists.
            m_whole = whole;
            // A keyword is looked for in all the texts of a line, so a filter needs the full rows;
            // otherwise keys, colours and totals can be had from a few fields.
            const SqlText read = words ? q : OrderQuery::FillFieldsQuery(q, OrderQuery::FillFields(m_lineColumns));
            m_reader.Start(conn, read, m_info.lines, [whole](const CRawRow& row) { whole->Add(row); }, true,
                           m_queries->Readable());
            m_fillTimer->start();
        }
    } catch (const CDbException& e) {
        // The exception may have come while the flag was set; left true, the grids would ignore
        // clicks and edits from then on.
        m_bFilling = false;
        AfxMessageBox(e.Description(), MB_OK | MB_ICONWARNING);
        return false;
    }
    return true;
}

// Swaps the first screen for the whole list once it has been walked, carrying over the chosen line
// and unsaved edits by key, since a line's row may differ between the two reads. False means the
// read failed and the first screen stays. True is returned as well when nothing is being read or,
// without wait, when the walk is unfinished, so it does not prove that the list is whole.
bool COrderQueryDlg::TakeWholeList(bool wait)
{
    if (!m_reader.IsStarted() || (!wait && !m_reader.IsReady()))
        return true;
    // Stopped before Take so that a tick arriving while the message box is open does not come back
    // in here.
    m_fillTimer->stop();
    try {
        m_reader.Take();
    } catch (const CDbException& e) {
        m_whole.reset();
        ShowTotals(m_fill);
        AfxMessageBox(e.Description(), MB_OK | MB_ICONWARNING);
        return false;
    }
    std::shared_ptr<OrderQuery::FillWalk> walked = std::move(m_whole);
    auto whole = std::make_shared<OrderQuery::Fill>(walked->Result());
    // the line chosen in the first screen stays chosen in the whole list
    const CCellID chosen = m_gridLines->GetFocusedCell();
    // Must be read while m_fill still belongs to the first screen: after the swap below the same
    // row number can stand for another line.
    const qlonglong chosenKey = m_gridLines->GetChosenRow() >= 1 ? LineKey(chosen.row) : 0;
    // the cells edited in the first screen, by their lines' keys
    struct Kept {
        qlonglong key;
        int col;
        QString text, start;
        bool edited;
    };
    std::vector<Kept> kept;
    // A cell that was opened but left unchanged is carried over too, with edited false, so that a
    // later edit is still compared with its first text. The texts have to be collected before
    // ShowFill, which drops the rows and what the grid stored in them.
    for (const auto& [cell, start] : m_editStart)
        kept.push_back({LineKey(cell.first), cell.second, m_gridLines->GetCellText(cell.first, cell.second), start,
                        m_edited.count(cell) > 0});
    for (const auto& cell : m_edited)
        if (!m_editStart.count(cell))
            kept.push_back({LineKey(cell.first), cell.second, m_gridLines->GetCellText(cell.first, cell.second),
                            QString(), true});
    m_bFilling = true;
    // the rows read a page at a time by their keys when shown
    m_pages = std::make_shared<CKeyedPages>();
    // The keys go in as the walk met them, so page rows, grid rows and m_fill.keys share one
    // order.
    m_pages->SetKeys(*theApp.m_pConnection, m_info.lines, QStringLiteral("序号"), whole->keys, kPageRows);
    ShowFill(*m_gridLines, m_pages, m_lineLayout, *whole, !m_lastWords);
    whole->records = {}; // the pages show the rows
    whole->colours = {};
    m_fill = std::move(*whole);
    m_edited.clear();
    m_editStart.clear();
    // The kept cells come from the first screen, so their lines are expected near the top, and a
    // long list need not be searched to its end for each cell. Twice the size leaves room for
    // lines added between the two reads: if kFirstRows were 50, the first 100 keys would be
    // searched.
    const size_t firstScreen = std::min(m_fill.keys.size(), size_t(kFirstRows) * 2);
    for (const Kept& k : kept) {
        const auto end = m_fill.keys.begin() + qsizetype(firstScreen);
        const auto at = std::find(m_fill.keys.begin(), end, k.key);
        // A line without a key, or one no longer among the keys searched, is passed over together
        // with its edit.
        if (k.key == 0 || at == end)
            continue;
        // Keys count from 0 and data rows from 1: a key at index 4 is shown in row 5.
        const int row = int(at - m_fill.keys.begin()) + 1;
        m_gridLines->SetCellText(row, k.col, k.text);
        m_editStart.emplace(std::pair{row, k.col}, k.start);
        if (k.edited)
            m_edited.insert({row, k.col});
    }
    if (chosenKey != 0) {
        const auto end = m_fill.keys.begin() + qsizetype(firstScreen);
        const auto at = std::find(m_fill.keys.begin(), end, chosenKey);
        if (at != end)
            m_gridLines->ChooseRow(int(at - m_fill.keys.begin()) + 1, chosen.col);
    }
    // Cleared only after ChooseRow, so that a focus notification from it does not rewrite the
    // query box as a click by the operator would.
    m_bFilling = false;
    ShowTotals(m_fill);
    return true;
}

bool COrderQueryDlg::FinishFill()
{
    return TakeWholeList(true);
}

bool COrderQueryDlg::WholeListBeside(const QString& command)
{
    if (!IsFillPending())
        return true;
    // the list stays as it is while the job waits; its read is taken after it
    m_fillTimer->stop();
    if (!WaitForListBeside(this, command, [this] { return m_reader.IsReady(); })) {
        // The walk goes on although the command was given up, so the timer must run again or the
        // finished list would not be picked up.
        m_fillTimer->start();
        return false;
    }
    return TakeWholeList(true);
}

// A scope guard for work that reads cells of many lines: the constructor completes the list and
// has the pages read all rows in one go instead of a page at a time, and the destructor releases
// them and clears the progress. Without pages the rows are already in a recordset and there is
// nothing to read.
COrderQueryDlg::WholeRows::WholeRows(COrderQueryDlg& d) : dlg(d)
{
    dlg.FinishFill();
    // m_lastQuery is the query whose walk gave the pages their keys, so running it in full yields
    // the rows of those same lines.
    if (dlg.m_pages)
        dlg.m_pages->ReadWhole(dlg.m_lastQuery.sql, dlg.m_lastQuery.params, ReportProgressOf(dlg.m_pages->Count()),
                               true, dlg.m_queries->Readable());
}

COrderQueryDlg::WholeRows::~WholeRows()
{
    if (dlg.m_pages)
        dlg.m_pages->ReleaseWhole();
    ReportProgress(0);
}

OrderQuery::Fill COrderQueryDlg::FillGrid(CGridCtrl& grid, std::shared_ptr<CRecordset> rs,
                                          const OrderQuery::ModeInfo& info, const OrderQuery::Layout& layout,
                                          const OrderQuery::Keywords* words)
{
    grid.ResizeRows(1); // lets go of the rows (and the recordset) shown before
    // The fill is made before the recordset is moved into ShowFill; after the move rs is empty and
    // could not be read.
    OrderQuery::Fill fill = words ? OrderQuery::FilterLines(*rs, info, layout, *words)
                                  : OrderQuery::FillLines(*rs, info, layout);
    ShowFill(grid, std::move(rs), layout, fill);
    return fill;
}

void COrderQueryDlg::ShowFill(CGridCtrl& grid, std::shared_ptr<CRecordset> rs, const OrderQuery::Layout& layout,
                              const OrderQuery::Fill& fill)
{
    grid.ResizeRows(1); // lets go of the rows (and the recordset) shown before
    auto texts = std::make_shared<OrderQuery::LineTexts>(std::move(rs), layout, fill.records);
    ShowTexts(grid, texts, int(fill.keys.size()));
    // The colours are copied, so the grid does not depend on the lifetime of fill. It also follows
    // that a later change to m_fill.colours does not reach the grid, which is why OnOK sets a row
    // colour itself. Rows count from 0 here.
    grid.SetRowSourceColor([colours = std::make_shared<const std::vector<OrderQuery::Colour>>(fill.colours)](int row) {
        return size_t(row) < colours->size() ? OrderQuery::ColourOf((*colours)[size_t(row)]) : QColor();
    });
}

void COrderQueryDlg::ShowFill(CGridCtrl& grid, std::shared_ptr<CKeyedPages> pages, const OrderQuery::Layout& layout,
                              const OrderQuery::Fill& fill, bool settleColours)
{
    grid.ResizeRows(1);
    auto texts = std::make_shared<OrderQuery::LineTexts>(std::move(pages), layout);
    ShowTexts(grid, texts, int(fill.keys.size()));
    // the colour of a line read by its key comes from its stored 结帐情况, as the fill's does
    // (a keyword filter's lines are all of one colour)
    grid.SetRowSourceColor([texts, settleColours](int row) {
        return OrderQuery::ColourOf(settleColours ? texts->ColourOf(row) : OrderQuery::Colour::Credit);
    });
}

// The grid's function shares ownership of texts, which in turn holds the recordset or pages; they
// live until the grid drops its row source at the next ResizeRows(1).
void COrderQueryDlg::ShowTexts(CGridCtrl& grid, const std::shared_ptr<OrderQuery::LineTexts>& texts, int rows)
{
    // The texts stay in the recordset (or its pages): the grid asks for a cell's text when
    // it needs it (drawing, printing, export) and stores only what the operator edits; a
    // row's colour is asked when it is drawn (a row settled since gets one of its own).
    grid.SetRowSource(
        1, rows, [texts](int row, int col) { return col == 0 ? QString::number(row + 1) : texts->Text(row, col); },
        18);
}

void COrderQueryDlg::ShowTotals(const OrderQuery::Fill& fill, bool complete)
{
    // Three keys give 4, so valid data rows are those from 1 to below m_nLineRows.
    m_nLineRows = int(fill.keys.size()) + 1;
    // the totals of a list whose first screen only is there show once the whole list is
    m_strAmount = complete ? fill.AmountText() : QString();
    m_strCost = complete ? fill.CostText() : QString();
    m_strProfit = complete ? fill.ProfitText() : QString();
    UpdateData(false);
}

// ---- Grid notifications ------------------------------------------------------------------------------

void COrderQueryDlg::OnLineFocusChanged(int row, int col)
{
    if (row < 1 || row >= m_nLineRows)
        return;
    // FocusText builds on what the query box holds and on the 精确查询 tick, so both are pulled in
    // first.
    UpdateData(true);
    Enable(1, CellOfField(row, T("结帐情况")) == T("赊帐"));
    Enable(1013, true);
    // A column outside the layout falls back to field 0, which keeps the index within fieldAt.
    const int k = col >= 0 && col < int(m_lineLayout.fieldAt.size()) ? m_lineLayout.fieldAt[col] : 0;
    m_strFind = OrderQuery::FocusText(m_strFind, m_bExact, m_lineLayout.fields.value(k),
                                      m_gridLines->GetCellText(row, col));
    UpdateData(false);
}

void COrderQueryDlg::OnLineEditEnded(int row, int col)
{
    if (row < 0)
        return;
    if (row >= 1 && col >= 1) {
        // A cell counts as edited only if its text differs from the one before its first edit;
        // with no such text on record it counts as edited. A cell already marked stays marked when
        // its old text is typed back, and is then written with that text.
        const auto start = m_editStart.find({row, col});
        if (start == m_editStart.end() || start->second != m_gridLines->GetCellText(row, col))
            m_edited.insert({row, col});
    }
    Enable(1002, true);
}

void COrderQueryDlg::OnPartyFocusChanged(int row, int /*col*/)
{
    if (row < 1 || row >= m_nPartyRows)
        return;
    UpdateData(true);
    QDate from, to;
    // The period is needed whether or not 日期范围 is ticked; without two valid dates the click leaves
    // the lines as they are.
    if (!OrderQuery::ParseRange(m_strDateFrom, m_strDateTo, &from, &to))
        return;
    // In the party grid column c shows field c, so the party's name is expected to be the third
    // field of the party table.
    RunLines(m_queries->PartyLines(m_gridParties->GetCellText(row, 3), from, to));
}

// ---- Queries -------------------------------------------------------------------------------------

void COrderQueryDlg::OnQuery()
{
    UpdateData(true);
    // An early test for the least a condition needs; ExactQuery does the real check against the
    // table's columns.
    if (m_bExact && !m_strFind.contains(QLatin1Char('='))) {
        AfxMessageBox(OrderQuery::ExactPromptText(), MB_OK);
        return;
    }
    // Ticked with only the start date filled in, rangeOpen is true and ranged false, so the dates
    // are left out; ticked with both filled, ranged is true and they must pass ParseRange;
    // unticked, both are false.
    const bool rangeOpen = m_bDateRange && (m_strDateFrom.trimmed().isEmpty() || m_strDateTo.trimmed().isEmpty());
    QDate from, to;
    const bool ranged = m_bDateRange && !rangeOpen;
    if (ranged && !OrderQuery::ParseRange(m_strDateFrom, m_strDateTo, &from, &to))
        return;
    if (m_bExact) {
        if (rangeOpen) {
            RunLines(m_queries->Base());
            return;
        }
        const auto exact = m_queries->ExactQuery(m_strFind, m_lineColumns, ranged ? &from : nullptr,
                                                 ranged ? &to : nullptr);
        if (exact.refused) {
            AfxMessageBox(exact.message.isEmpty() ? OrderQuery::ExactPromptText() : exact.message, MB_OK);
            return;
        }
        // The last argument marks the condition as typed, so the lines shown survive a refusal and
        // a later save or delete runs it again under the same rule.
        RunLines(exact.query, nullptr, true);
        return;
    }
    const SqlText q = rangeOpen ? m_queries->Base() : ranged ? m_queries->Range(from, to) : m_queries->Ordered();
    if (m_strFind.isEmpty()) {
        RunLines(q);
        return;
    }
    const OrderQuery::Keywords words = OrderQuery::SplitKeywords(m_strFind);
    if (RunLines(q, &words)) {
        // 删除 is hidden only when the filter really ran; OnShowAll and OnDateQuery show it again to
        // an administrator.
        Show(1013, false);
        m_pFind->setFocus();
    }
}

void COrderQueryDlg::OnShowAll()
{
    // Pulled in first so that clearing the query box does not also undo dates or ticks the
    // operator has just changed.
    UpdateData(true);
    m_strFind.clear();
    UpdateData(false);
    RunLines(m_queries->Base());
    Show(1013, IsAdministrator());
}

void COrderQueryDlg::OnDateQuery()
{
    UpdateData(true);
    QDate from, to;
    if (!OrderQuery::ParseRange(m_strDateFrom, m_strDateTo, &from, &to))
        return;
    RunLines(m_queries->Range(from, to));
    Show(1013, IsAdministrator());
}

void COrderQueryDlg::OnPrevMonth()
{
    UpdateData(true);
    QString from, to;
    // Both new dates are worked out from the start date alone. They go to locals first, so if
    // PrevMonth returns false the two boxes keep their texts. The lines are not queried again.
    if (SlipQuery::PrevMonth(m_strDateFrom, &from, &to)) {
        m_strDateFrom = from;
        m_strDateTo = to;
    }
    UpdateData(false);
}

void COrderQueryDlg::OnNextMonth()
{
    UpdateData(true);
    QString from, to;
    if (SlipQuery::NextMonth(m_strDateFrom, &from, &to)) {
        m_strDateFrom = from;
        m_strDateTo = to;
    }
    UpdateData(false);
}

// ---- Save and delete ----------------------------------------------------------------------------------

void COrderQueryDlg::OnSave()
{
    // the cells edited are those shown, each by its line's key: no wait for the whole list
    std::map<int, OrderQuery::Edit> byRow;
    for (const auto& [row, col] : m_edited) {
        const qlonglong key = LineKey(row);
        if (key == 0 || col < 1 || col > m_nLineFields)
            continue;
        const QString text = m_gridLines->GetCellText(row, col);
        // Cells of one row share one Edit: edits in columns 7 and 8 of row 3 become a single line
        // with two fields, so a refused cell holds back the other one too.
        OrderQuery::Edit& e = byRow[row];
        e.key = key;
        // The column is turned into its field and then into the field's name, because SaveEdits
        // addresses fields by name and the grid's columns are in another order.
        e.fields[m_lineLayout.fields[m_lineLayout.fieldAt[col]]] = text;
    }
    std::vector<OrderQuery::Edit> edits;
    for (auto& [row, e] : byRow)
        edits.push_back(std::move(e));
    OrderQuery::SaveResult saved;
    try {
        saved = OrderQuery::SaveEdits(*theApp.m_pConnection, m_info, edits);
    } catch (const CDbException& e) {
        // m_edited is not cleared on this path, so the edits remain on the screen and can be saved
        // again.
        AfxMessageBox(e.Description(), MB_OK | MB_ICONWARNING);
        return;
    }
    for (const QString& refusal : std::as_const(saved.refusals))
        AfxMessageBox(refusal, MB_OK);
    // The query is run again to show the stored values. This also empties m_edited, so cells of a
    // line that was refused go back to what the table holds. The text is empty if no query has
    // succeeded yet.
    if (!m_lastQuery.sql.isEmpty())
        RunLines(m_lastQuery, m_lastWords ? &*m_lastWords : nullptr, m_bLastTyped);
}

void COrderQueryDlg::OnDelete()
{
    // Asked again at the moment of deleting, independently of whether the button is shown or
    // hidden.
    if (!IsAdministrator()) {
        AfxMessageBox(NoRightText(), MB_OK | MB_ICONINFORMATION);
        return;
    }
    // the line shown chosen: no wait for the whole list
    const int row = m_gridLines->GetChosenRow();
    if (row < 1 || row >= m_nLineRows || LineKey(row) == 0) {
        AfxMessageBox(T("请选择要删除的行！"), MB_OK | MB_ICONINFORMATION);
        return;
    }
    if (!AfxAsk(T("删除数据后会导致统计不正确，确实要删除吗？")))
        return;
    Enable(1013, false);
    try {
        // The result is not looked at: if the line was already gone nothing is deleted, and the
        // query run below shows the current lines either way.
        OrderQuery::DeleteLine(*theApp.m_pConnection, m_info, LineKey(row));
    } catch (const CDbException& e) {
        AfxMessageBox(e.Description(), MB_OK | MB_ICONWARNING);
        return;
    }
    RunLines(m_lastQuery, m_lastWords ? &*m_lastWords : nullptr, m_bLastTyped);
}

// ---- Print and Excel --------------------------------------------------------------------------------

std::shared_ptr<CGridRowsTaken> COrderQueryDlg::TakeLines()
{
    // a list read whole meanwhile is shown first; one still being read is not waited for:
    // the rows shown at the press are taken (a print and an export say so)
    TakeWholeList(false);
    if (!m_pages)
        return std::make_shared<CGridRowsTaken>(*m_gridLines);
    // the job's own pages of the lines' keys: the grid's pages stay the window's
    auto pages = std::make_shared<CKeyedPages>();
    pages->SetKeys(*theApp.m_pConnection, m_info.lines, QStringLiteral("序号"), m_pages->Keys(), kJobPageRows);
    auto texts = std::make_shared<const OrderQuery::LineTexts>(std::move(pages), m_lineLayout);
    return std::make_shared<CGridRowsTaken>(*m_gridLines,
                                            [texts](int src, int col) { return texts->Text(src, col); });
}

void COrderQueryDlg::OnPrint()
{
    std::shared_ptr<CGridRowsTaken> rows;
    try {
        TakeWholeList(false);
        const int cols = m_nLineFields + 1;
        std::vector<int> widths;
        for (int c = 0; c < cols; ++c)
            widths.push_back(m_gridLines->GetColPixels(c));
        // Widths stored in the file take the place of those on the screen; on the first print the
        // file is created from the screen's.
        widths = OrderQuery::PrintWidths(theApp.m_strDataDir + T("打印进货查询列表宽.txt"), widths);
        // Cleared in full first, because a grid with fewer columns than the array would otherwise
        // keep flags from an earlier print.
        std::fill(std::begin(g_nPrintColumn), std::end(g_nPrintColumn), 0);
        for (int c = 0; c < cols; ++c) {
            // A column of width 0 is hidden and gets the flag 0, one of width 60 gets 1. Columns
            // beyond the size of g_nPrintColumn have no flag.
            m_gridLines->SetColPixels(c, widths[size_t(c)]);
            if (c < int(std::size(g_nPrintColumn)))
                g_nPrintColumn[c] = widths[size_t(c)] > 0 ? 1 : 0;
        }
        m_gridLines->SetWindowText(m_strMode);
        // Taken after the widths and the title have been set, as it is made from the grid in its
        // present state.
        rows = TakeLines();
    } catch (const CDbException& e) {
        AfxMessageBox(e.Description(), MB_OK | MB_ICONWARNING);
        return;
    }
    // the box at once; the lines are read by the print's job, after it
    PrintGrid(*rows, QString(), QString(), QString(), this);
    // These globals are shared between prints, so they are emptied here to keep a remark or amount
    // out of the next one.
    g_strPrintRemark.clear();
    g_dPrintAmount = 0;
}

void COrderQueryDlg::OnExcel()
{
    const QString path = s_pfnChooseFile ? s_pfnChooseFile()
                                         : QFileDialog::getSaveFileName(this, T("EXCEL"),
                                                                        theApp.m_strDataDir + m_strMode + T(".xlsx"),
                                                                        T("Excel 工作簿 (*.xlsx)"));
    if (path.isEmpty())
        return;
    // Held by shared pointers because the function given to the export copies them, which keeps
    // the rows alive for as long as it needs them.
    std::shared_ptr<CGridRowsTaken> lines, parties;
    try {
        lines = TakeLines();
        parties = std::make_shared<CGridRowsTaken>(*m_gridParties, PartyReader());
    } catch (const CDbException& e) {
        AfxMessageBox(e.Description(), MB_OK | MB_ICONWARNING);
        return;
    }
    // the lines read and written row by row beside the window
    if (!ExportWorkbookBesideWindow(this, path, [lines, parties] {
            return std::vector<GridSheetRows>{lines->Sheet(lines->ColumnsOf(5)),
                                              parties->Sheet(parties->ColumnsOf(5))};
        }))
        return;
    // The first screen was exported while the walk was still going on, so the operator is told how
    // many lines it held; the heading row is not counted.
    if (lines->IsStillFilling())
        TellExportedRowsOfThePress(T("EXCEL"), lines->GetRows() - 1);
    ShowSavedWorkbook(path);
}

// ---- Settlement and balances ----------------------------------------------------------------------

void COrderQueryDlg::OnOK()
{
    // In the other modes this command does nothing; in particular it does not close the window.
    if (!m_info.settles)
        return;
    if (!OrderQuery::MayUseMode(m_info, g_nRights)) {
        AfxMessageBox(NoRightText(), MB_OK | MB_ICONINFORMATION);
        return;
    }
    UpdateData(true);
    int dataRows = m_nLineRows - 1; // the lines shown: one is settled on its own at once
    // the line the grid shows as chosen; a refill chooses none
    const int chosen = m_gridLines->GetChosenRow();
    if (chosen < 1 || chosen > dataRows || LineKey(chosen) == 0) {
        AfxMessageBox(T("请选择要操作的行！"), MB_OK | MB_ICONINFORMATION);
        return;
    }
    // Figures come from the cells as shown. The product name is taken by position, field 5 of the
    // layout, and the other texts by field name.
    auto lineOf = [this](int row) {
        OrderSettle::Line l;
        l.key = LineKey(row);
        l.billCode = CellOfField(row, m_info.billCode);
        l.productName = CellOfField(row, m_lineLayout.fields.value(5));
        l.quantity = CellOfField(row, T("数量"));
        l.price = CellOfField(row, T("单价"));
        return l;
    };
    int first = chosen, last = dataRows;
    double amount = 0;
    if (dataRows >= 2) {
        CSettleScopeDlg scope(this);
        if (scope.DoModal() != IDOK)
            return;
        // Scope 0 settles the chosen line alone, so with row 4 chosen both first and last are 4;
        // any other scope runs from row 1 to the last line.
        if (scope.m_nScope == 0) {
            last = first;
            amount = OrderSettle::LineAmount(lineOf(first));
        } else {
            // every line: a list still read is waited for beside the window, its total then shown
            if (IsFillPending()) {
                if (!WholeListBeside(T("结帐")))
                    return;
                UpdateData(true);
                // The whole list may be longer than the first screen counted above, so the count
                // is taken again before it becomes the end of the loop.
                dataRows = m_nLineRows - 1;
            }
            first = 1;
            last = dataRows;
            // The sum for all lines is the total as displayed, read back from its text with two
            // decimals, which is why the whole list must be in place: for a first screen alone
            // that text is empty.
            amount = OrderSettle::Atof(m_strAmount);
        }
    } else {
        // There is just one line here, and chosen was checked to lie between 1 and dataRows, so
        // row 1 is the chosen one.
        amount = OrderSettle::LineAmount(lineOf(1));
    }
    // every line of the scope is read for its cells at once
    std::optional<WholeRows> whole;
    try {
        // A single line needs no bulk read. The guard lives to the end of the method, so the rows
        // stay at hand while the cells are collected.
        if (last > first)
            whole.emplace(*this);
    } catch (const CDbException& e) {
        AfxMessageBox(e.Description(), MB_OK | MB_ICONWARNING);
        return;
    }
    // lines and rows run in parallel: result.settled holds indexes into both. With only row 4
    // chosen, index 0 stands for grid row 4.
    std::vector<OrderSettle::Line> lines;
    std::vector<int> rows;
    for (int r = first; r <= last; ++r) {
        lines.push_back(lineOf(r));
        rows.push_back(r);
    }
    CBoxQuestions ask;
    OrderSettle::Result result;
    const CSaveOutcome outcome = OrderSettle::Settle(*theApp.m_pConnection, m_info, lines, amount, ask,
                                                     QDateTime::currentDateTime(), &result, theApp.m_strWarehouseName);
    // Stopped leaves without a message and with 结帐 still enabled, so the operator can start over
    // at once.
    if (outcome.status == SaveStatus::Stopped)
        return;
    Enable(1, false);
    ShowSaveOutcome(outcome);
    if (!outcome.Saved())
        return;
    const int settleCol = m_lineLayout.ColumnOfName(T("结帐情况"));
    for (size_t i : result.settled) {
        const int r = rows[i];
        if (settleCol > 0)
            m_gridLines->SetCellText(r, settleCol, T("现金"));
        // The colours are empty once TakeWholeList has put the pages in place, so the size is
        // checked; they are filled while the grid shows a recordset.
        if (size_t(r - 1) < m_fill.colours.size())
            m_fill.colours[size_t(r - 1)] = OrderQuery::Colour::Cash;
        // The row needs a colour of its own because the grid's colour function still answers from
        // its copy or from the pages read earlier.
        m_gridLines->SetRowBkColor(r, kBackground);
        m_gridLines->RedrawRow(r);
    }
}

void COrderQueryDlg::OnCalcBalances()
{
    if (!OrderQuery::MayUseMode(m_info, g_nRights)) {
        AfxMessageBox(NoRightText(), MB_OK | MB_ICONINFORMATION);
        return;
    }
    // First brings the lines of the period into the grid. With invalid dates it returns without a
    // word, so the period is checked again below, where the reason is shown.
    OnDateQuery();
    UpdateData(true);
    QDate from, to;
    if (!OrderQuery::ParseRange(m_strDateFrom, m_strDateTo, &from, &to)) {
        const QString message = PartyFigures::CheckPeriod(m_strDateFrom, m_strDateTo);
        AfxMessageBox(message.isEmpty() ? T("请输入正确格式的截止日期！") : message, MB_OK | MB_ICONINFORMATION);
        return;
    }
    const PartyFigures::Kind kind = Button(1210)->text() == T("算应付款") ? PartyFigures::Kind::Payables
                                                                          : PartyFigures::Kind::Receivables;
    QHash<qlonglong, QStringList> texts;
    try {
        texts = PartyBalances::ComputeAndStore(*theApp.m_pConnection, kind, from, to);
    } catch (const CDbException& e) {
        AfxMessageBox(e.Description(), MB_OK | MB_ICONWARNING);
        return;
    }
    // Replaced only after the figures have been computed and stored; after a failure the earlier
    // balances stay. They are kept by party key so that ShowParties can write them again when the
    // whole party list arrives.
    m_balances = std::move(texts);
    m_balanceFields = PartyBalances::FieldNames(kind);
    ShowBalances();
}

void COrderQueryDlg::ShowBalances()
{
    if (m_balances.isEmpty())
        return;
    for (int r = 1; r < m_nPartyRows; ++r) {
        // A party without an entry keeps the texts its row shows from the table.
        const auto it = m_balances.constFind(m_partyKeys[size_t(r - 1)]);
        if (it == m_balances.constEnd())
            continue;
        for (int i = 0; i < m_balanceFields.size(); ++i) {
            // The texts of a party stand in the order of m_balanceFields, so index i names both
            // the field and its text; a field the party grid does not have is skipped.
            const int c = m_partyLayout.ColumnOfName(m_balanceFields[i]);
            if (c > 0)
                m_gridParties->SetCellText(r, c, it.value().value(i));
        }
    }
    m_gridParties->Invalidate();
}

void COrderQueryDlg::OnCancel()
{
    // The timer goes first, so that no tick can try to take a walk that has been abandoned.
    m_fillTimer->stop();
    m_reader.Abandon();
    CResizableDlg::OnCancel();
}
