/*
 * Runs the ledger window, turning its buttons into queries, reports, postings and printouts. Rows
 * reach m_view directly through LoadJournal, or beside the window through ReadBeside, m_readTimer
 * and ShowQueried; both ways end in FillGrid, which binds the grid to the view and takes over its
 * sums. UpdateData(true) reads the boxes into the members and UpdateData(false) writes them back,
 * so a handler that changes members reads first and writes afterwards. Day and month views also
 * write report rows from the figures FillGrid has just set.
 */
#include "finance/FinanceLedgerDlg.h"

#include "common/ColumnFit.h"
#include "common/CommandGuard.h"
#include "common/DetailListDlg.h"
#include "common/DlgItem.h"
#include "common/GridPrint.h"
#include "common/GridRowsTaken.h"
#include "common/GridWorkbook.h"
#include "common/ListReadWait.h"
#include "common/PieChartCtrl.h"
#include "common/PrintGlobals.h"
#include "common/SaveBoxes.h"
#include "common/WrapRowLayout.h"
#include "core/MessageBox.h"
#include "core/Rights.h"
#include "core/TextFile.h"
#include "core/Utf8.h"
#include "core/VendaronApp.h"
#include "db/ValueText.h"
#include "finance/LedgerActions.h"
#include "finance/SimpleTableDlg.h"
#include "finance/VoucherPrint.h"
#include "save/Values.h"

#include <QCheckBox>
#include <QEvent>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Fifteen significant digits hide the binary remainder of a sum: 0.1 + 0.2 shows as 0.3. The
// balance boxes and m_shownBalances both get their texts from here, so the two can be compared as
// texts.
QString Shortest(double v)
{
    return QString::number(v, 'g', 15);
}

// Tells the operator about a save's outcome (after its unit of work has ended).
void ShowOutcome(const CSaveOutcome& o)
{
    if (!o.message.isEmpty())
        AfxMessageBox(o.line >= 0 ? T("第%1行：").arg(o.line + 1) + o.message : o.message,
                      MB_OK | MB_ICONINFORMATION);
}

struct BoxOf {
    int id;
    double CFinanceLedgerDlg::*member;
};
// Ties the number boxes to their members. UpdateData walks this table in both directions, so each
// id here must belong to a line edit made in BuildControls.
const BoxOf kBoxes[] = {
    {1085, &CFinanceLedgerDlg::m_dCash},   {1008, &CFinanceLedgerDlg::m_dDemand},
    {1009, &CFinanceLedgerDlg::m_dFixed},  {1010, &CFinanceLedgerDlg::m_dCard},
    {1014, &CFinanceLedgerDlg::m_dBank1},  {1015, &CFinanceLedgerDlg::m_dBank2},
    {1011, &CFinanceLedgerDlg::m_dClaims}, {1012, &CFinanceLedgerDlg::m_dDebts},
    {1084, &CFinanceLedgerDlg::m_dNetAssets}, {1119, &CFinanceLedgerDlg::m_dIncome},
    {1120, &CFinanceLedgerDlg::m_dExpense}, {1121, &CFinanceLedgerDlg::m_dBalance},
    {1214, &CFinanceLedgerDlg::m_dCost},   {1215, &CFinanceLedgerDlg::m_dProfit},
};
// the account boxes whose focus fills the query text: -1 cash, else the display name
const std::pair<int, int> kAccountBoxes[] = {{1085, -1}, {1008, 0}, {1009, 1}, {1010, 2}, {1014, 3}, {1015, 4}};
// how often the window looks for a 查询 read beside it
constexpr int kQueryPollMs = 15;

} // namespace

// When set, this supplies the export path in place of the file dialog.
QString (*CFinanceLedgerDlg::s_pfnChooseFile)() = nullptr;
// When set, this receives the nested dialogs of RunNested instead of their being run there.
std::function<int(QDialog& dlg)> CFinanceLedgerDlg::s_pfnRunModal;

// Makes the controls only; the database is first used in OnInitDialog.
CFinanceLedgerDlg::CFinanceLedgerDlg(QWidget* parent) : CResizableDlg(IDD, parent), m_wndGrid(this)
{
    m_pParentWnd = parent;
    BuildControls();
}

CFinanceLedgerDlg::~CFinanceLedgerDlg() = default;

// Creates the controls under fixed ids, by which Button and Edit find them later, then connects
// them. What depends on the operator's rights starts hidden here and is shown by OnInitDialog.
void CFinanceLedgerDlg::BuildControls()
{
    setWindowTitle(T("消费明细"));
    m_wndGrid.SetDlgCtrlID(1001);
    auto* top = new QVBoxLayout(this);

    auto* balances = new QGridLayout;
    auto box = [this](int id, bool readOnly) {
        auto* e = new QLineEdit(this);
        SetDlgCtrlID(e, id);
        e->setReadOnly(readOnly);
        e->setAlignment(Qt::AlignRight);
        e->setFixedWidth(96);
        return e;
    };
    auto label = [this](int id, const QString& text) {
        auto* l = new QLabel(text, this);
        l->setTextFormat(Qt::PlainText); // bank names come from a file: shown as they are
        if (id)
            SetDlgCtrlID(l, id);
        return l;
    };
    m_pNetLabel = label(1288, T("净资产"));
    balances->addWidget(m_pNetLabel, 0, 0);
    balances->addWidget(box(1084, true), 1, 0);
    balances->addWidget(label(0, T("现金")), 0, 1);
    balances->addWidget(box(1085, false), 1, 1);
    const int bankLabels[] = {1222, 1223, 1224, 1225, 1226};
    const int bankBoxes[] = {1008, 1009, 1010, 1014, 1015};
    const char* const captions[] = {"活期", "定期", "信用卡", "银行1", "银行2"};
    for (int i = 0; i < 5; ++i) {
        m_pBankLabel[i] = label(bankLabels[i], T(captions[i]));
        balances->addWidget(m_pBankLabel[i], 0, 2 + i);
        balances->addWidget(box(bankBoxes[i], false), 1, 2 + i);
    }
    balances->addWidget(label(0, T("债权")), 0, 7);
    balances->addWidget(box(1011, false), 1, 7);
    balances->addWidget(label(0, T("债务(负数)")), 0, 8);
    balances->addWidget(box(1012, false), 1, 8);
    m_wndPieChart = new CPieChartCtrl(this);
    SetDlgCtrlID(m_wndPieChart, 1265);
    m_wndPieChart->setFixedSize(240, 110);
    m_wndPieChart->hide();
    balances->setVerticalSpacing(2);
    auto* left = new QVBoxLayout;
    left->addStretch(1);
    left->addLayout(balances);
    auto* head = new QHBoxLayout;
    head->addLayout(left);
    head->addStretch(1);
    head->addWidget(m_wndPieChart);
    top->addLayout(head);
    top->addWidget(&m_wndGrid, 1);

    auto* filters = new QHBoxLayout;
    m_pQuery = new QLineEdit(this);
    SetDlgCtrlID(m_pQuery, 1098);
    m_pDateRange = new QCheckBox(T("日期范围"), this);
    SetDlgCtrlID(m_pDateRange, 1075);
    auto* from = new QLineEdit(this);
    SetDlgCtrlID(from, 1285);
    from->setFixedWidth(90);
    auto* to = new QLineEdit(this);
    SetDlgCtrlID(to, 1286);
    to->setFixedWidth(90);
    filters->addWidget(m_pQuery, 1);
    filters->addWidget(m_pDateRange);
    filters->addWidget(from);
    filters->addWidget(to);
    const std::pair<int, const char*> sums[] = {{1119, "收"}, {1120, "支"}, {1121, "余额"}, {1214, "成本"}, {1215, "利润"}};
    for (const auto& [id, caption] : sums) {
        QLabel* l = label(0, T(caption));
        QLineEdit* e = box(id, true);
        filters->addWidget(l);
        filters->addWidget(e);
        // The cost box is hidden but must exist: UpdateData reaches it through kBoxes like the
        // other figures.
        if (id == 1214) {
            l->hide();
            e->hide();
        }
    }
    top->addLayout(filters);

    auto* buttons = new CWrapRowLayout;
    const std::pair<int, const char*> list[] = {
        {5, "查询"},       {6, "今天"},     {7, "当月"},        {1218, "前一天"},      {1219, "后一天"},
        {1220, "<"},       {1221, ">"},     {1211, "均摊成本"}, {1212, "月报表"},      {1213, "年报表"},
        {8, "打印表"},     {9, "打印单"},   {1036, "EXCEL"},    {1013, "删除"},        {1002, "保存"},
        {1246, "修改银行"}, {1086, "手动修改"}, {1, "增加收支"}, {3, "存取款/转帐"}, {2, "返回"},
    };
    for (const auto& [id, caption] : list) {
        auto* b = new QPushButton(T(caption), this);
        SetDlgCtrlID(b, id);
        // Otherwise Qt could make one of these buttons the dialog's default, and Enter in a line
        // edit would press it.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    top->addLayout(buttons);
    // 删除, 修改银行 and 手动修改 start hidden; OnInitDialog shows them to an administrator. 删除 also stays
    // disabled until a row has the focus.
    Button(1013)->hide();
    Button(1013)->setEnabled(false);
    Button(1246)->hide();
    Button(1086)->hide();
    Button(1086)->setEnabled(false);
    resize(1100, 640);

    // Ids 1 and 2 are the usual OK and Cancel numbers, but here OnOK opens the entry of a posting
    // and leaves the window open.
    const std::pair<int, void (CFinanceLedgerDlg::*)()> handlers[] = {
        {5, &CFinanceLedgerDlg::OnQuery},           {6, &CFinanceLedgerDlg::OnToday},
        {7, &CFinanceLedgerDlg::OnThisMonth},       {1218, &CFinanceLedgerDlg::OnPrevDay},
        {1219, &CFinanceLedgerDlg::OnNextDay},      {1220, &CFinanceLedgerDlg::OnPrevMonth},
        {1221, &CFinanceLedgerDlg::OnNextMonth},    {1211, &CFinanceLedgerDlg::OnSharedCost},
        {1212, &CFinanceLedgerDlg::OnMonthReport},  {1213, &CFinanceLedgerDlg::OnYearReport},
        {8, &CFinanceLedgerDlg::OnPrintList},       {9, &CFinanceLedgerDlg::OnPrintVoucher},
        {1036, &CFinanceLedgerDlg::OnExcel},        {1013, &CFinanceLedgerDlg::OnDelete},
        {1002, &CFinanceLedgerDlg::OnSave},         {1246, &CFinanceLedgerDlg::OnEditBanks},
        {1086, &CFinanceLedgerDlg::OnManualCorrection}, {1, &CFinanceLedgerDlg::OnOK},
        {3, &CFinanceLedgerDlg::OnTransfer},        {2, &CFinanceLedgerDlg::OnCancel},
    };
    // The copy fn = fn is needed because a structured binding cannot be captured by its plain name
    // before C++20.
    for (const auto& [id, fn] : handlers)
        ConnectCommand(Button(id), this, [this, fn = fn] { (this->*fn)(); });
    // The filter sees the focus arriving in an account box; eventFilter then puts the account's
    // name into the query text.
    for (const auto& [id, index] : kAccountBoxes)
        Edit(id)->installEventFilter(this);
    connect(&m_wndGrid, &CGridCtrl::GridNotify, this, [this](const GRID_NOTIFY& n) {
        if (n.hdr.code == GRIDN_ENTERCELL)
            OnGridFocusChange(n.nRow, n.nCol);
    });
    // a 查询 read beside the window is looked for now and then
    m_readTimer = new QTimer(this);
    // The timer is only set up here. ReadBeside starts it, and ShowQueried or StopQuery stops it.
    m_readTimer->setInterval(kQueryPollMs);
    connect(m_readTimer, &QTimer::timeout, this, [this] {
        if (m_reader.IsReady())
            ShowQueried();
    });
}

// Gives null when no push button has this id. The callers use the result unchecked, so an id
// passed here must be one made in BuildControls.
QPushButton* CFinanceLedgerDlg::Button(int id) const
{
    return qobject_cast<QPushButton*>(FindDlgItem(this, id));
}

QLineEdit* CFinanceLedgerDlg::Edit(int id) const
{
    return qobject_cast<QLineEdit*>(FindDlgItem(this, id));
}

QString CFinanceLedgerDlg::BankName(int i) const
{
    return theApp.m_strBankName[i];
}

// Only watches: the event is passed on to the base class in each case, so the box still receives
// its focus.
bool CFinanceLedgerDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusIn)
        for (const auto& [id, index] : kAccountBoxes)
            if (watched == Edit(id))
                OnFocusAccount(index);
    return CResizableDlg::eventFilter(watched, event);
}

// With true the boxes go into the members, with false the members into the boxes. A text that does
// not read as a number leaves the member at its old value. Read-only boxes are not read back, so
// their figures keep full precision instead of the 15 digits shown.
void CFinanceLedgerDlg::UpdateData(bool save)
{
    if (save) {
        for (const BoxOf& b : kBoxes)
            if (!Edit(b.id)->isReadOnly())
                this->*b.member = ValueText::Decimal(Edit(b.id)->text()).value_or(this->*b.member);
        m_strQuery = m_pQuery->text();
        m_bDateRange = m_pDateRange->isChecked();
        m_strDateFrom = Edit(1285)->text();
        m_strDateTo = Edit(1286)->text();
        return;
    }
    for (const BoxOf& b : kBoxes)
        Edit(b.id)->setText(Shortest(this->*b.member));
    m_pQuery->setText(m_strQuery);
    m_pDateRange->setChecked(m_bDateRange);
    Edit(1285)->setText(m_strDateFrom);
    Edit(1286)->setText(m_strDateTo);
}

// Once OnInitDialog has refused the operator the window is not run, and the caller gets the same
// answer as for a cancelled dialog.
int CFinanceLedgerDlg::exec()
{
    return m_bRefused ? int(IDCANCEL) : ExecOnce();
}

// The order matters: the balances and columns must be there before OnToday, which fills the grid
// and uses the column positions. The first UpdateData(false) puts the loaded balances into the
// boxes, because OnToday begins by reading the boxes back.
bool CFinanceLedgerDlg::OnInitDialog()
{
    CResizableDlg::OnInitDialog();
    // An administrator passes without the finance right being asked for; other operators need
    // RIGHT_FINANCE.
    if (IsAdministrator()) {
        Button(1246)->show();
        Button(1086)->show();
        Button(1086)->setEnabled(true);
        Button(1013)->show();
    } else if (!HasRight(RIGHT_FINANCE)) {
        AfxMessageBox(NoRightText(), MB_OK | MB_ICONINFORMATION);
        m_bRefused = true;
        EndDialog(IDCANCEL);
        return false;
    }
    for (int i = 0; i < 5; ++i)
        m_pBankLabel[i]->setText(BankName(i));
    LoadBalances();
    SetUpColumns();
    UpdateData(false);
    const QDateTime now = QDateTime::currentDateTime();
    m_timeView = now;
    m_nViewYear = now.date().year();
    m_nViewMonth = now.date().month();
    OnToday();
    // Set after OnToday because ShowDay puts its own period into the date boxes; the window opens
    // with today in both.
    m_strQuery.clear();
    m_strToday = now.toString(QStringLiteral("yyyy-MM-dd"));
    m_strDateFrom = m_strDateTo = m_strToday;
    UpdateData(false);
    PlaceOverMainPane();
    return true;
}

// Without a totals row, or after a read error, the members keep their values and the label shows
// no amount.
void CFinanceLedgerDlg::LoadBalances()
{
    CLedgerBalances b;
    try {
        b = CLedgerBalances::Load(*theApp.m_pConnection);
    } catch (const CDbException& e) {
        AfxMessageBox(e.Description());
    }
    if (b.found) {
        ShowBalances(b);
        return;
    }
    m_pNetLabel->setText(T("净资产"));
    m_wndPieChart->setVisible(m_dClaims != 0 || m_dDebts != 0);
}

// Changes the members, the remembered texts, the label and the chart, but not the boxes: the
// caller has to follow with UpdateData(false), as FillGrid and ShowPosted do.
void CFinanceLedgerDlg::ShowBalances(const CLedgerBalances& b)
{
    m_dCash = b.cash;
    m_dDemand = b.demand;
    m_dFixed = b.fixed;
    m_dCard = b.card;
    m_dBank1 = b.bank1;
    m_dBank2 = b.bank2;
    m_dClaims = b.claims;
    m_dDebts = b.debts;
    m_dNetAssets = b.net;
    // The balances as texts, as they were last loaded. OnManualCorrection passes them along with
    // the typed texts.
    m_shownBalances = {Shortest(b.cash),  Shortest(b.demand), Shortest(b.fixed),  Shortest(b.card),
                       Shortest(b.bank1), Shortest(b.bank2),  Shortest(b.claims), Shortest(b.debts)};
    m_pNetLabel->setText(b.NetLabel());
    m_wndPieChart->setVisible(m_dClaims != 0 || m_dDebts != 0);
    // ShowPie adds slices, so the old ones have to go first or they would pile up with each
    // refresh.
    m_wndPieChart->RemoveAll();
    ShowPie();
}

void CFinanceLedgerDlg::ShowPie()
{
    m_wndPieChart->SetTitle(QString());
    // The six money accounts form one amount for the chart, beside the claims and the debts.
    const double funds = m_dBank2 + m_dBank1 + m_dCard + m_dCash + m_dDemand + m_dFixed;
    for (const Ledger::PieSlice& s : Ledger::PieSlices(funds, m_dClaims, m_dDebts))
        m_wndPieChart->AddPiece(s.back, s.text, s.angle, s.label);
}

// Learns the journal's columns from the database and lays out an empty grid with its header. Grid
// column 0 is the serial number, so the fields are 1 to m_nFields and the loops include m_nFields.
void CFinanceLedgerDlg::SetUpColumns()
{
    const CLedgerColumns cols = CLedgerColumns::Learn(*theApp.m_pConnection);
    m_nFields = cols.Fields();
    m_colName = cols.ColOf(T("收支名称"));
    m_nColWidth = cols.ComputedWidths();
    // The widths saved by OnCancel are used when they can be read; otherwise the default widths
    // replace the computed ones.
    if (!Ledger::ReadWidths(theApp.m_strAppDir + T("收支明细列表宽.txt"), m_nColWidth))
        m_nColWidth = cols.DefaultWidths();
    m_wndGrid.SetBodyBkColor(QColor(255, 255, 224));
    m_wndGrid.SetCellsEditable(true);
    m_wndGrid.ResizeCols(m_nFields + 1);
    m_wndGrid.ResizeRows(1);
    m_wndGrid.SetHeaderRows(1);
    m_wndGrid.SetHeaderCols(1);
    const unsigned centred = DT_CENTER | DT_WORDBREAK | DT_NOPREFIX;
    for (int c = 0; c <= m_nFields; ++c) {
        QString title = c == 0 ? T("序号") : Ledger::ColumnTitle(cols.Field(c), theApp.m_strBankName);
        m_wndGrid.SetCellText(0, c, title);
        GRID_CELL cell;
        cell.nMask = GRID_MASK_FORMAT;
        cell.nRow = 0;
        cell.nCol = c;
        cell.nFormat = centred;
        m_wndGrid.SetCell(&cell);
        const QString f = cols.Field(c);
        m_wndGrid.SetColumnFormat(c, f == T("收支名称") || f == T("备注") ? DT_LEFT | DT_WORDBREAK | DT_NOPREFIX
                                                                            : centred);
        m_wndGrid.SetColPixels(c, m_nColWidth[c]);
    }
    // a whole date in the font used (the widths read from the file may be narrower), and every title
    QStringList samples;
    for (int c = 0; c <= m_nFields; ++c)
        samples << (c > 0 && cols.Field(c) == T("日期") ? QStringLiteral("2026-12-14") : QString());
    FitPresetWidths(m_wndGrid, samples);
    // Fitting may have changed the widths, so the ones in force are read back from the grid.
    for (int c = 0; c <= m_nFields; ++c)
        m_nColWidth[c] = m_wndGrid.GetColPixels(c);
    // Just the header row. m_nRows counts it, which is why an empty list is tested with m_nRows <=
    // 1.
    m_nRows = 1;
}

// Loads the rows at once, within the call. On false the message has been shown and FillGrid has
// not run, so a caller must not go on to write a report from the figures.
bool CFinanceLedgerDlg::LoadJournal(const LedgerSql& query)
{
    // A read still running beside the window would otherwise be taken later and replace the rows
    // loaded here.
    StopQuery();
    try {
        m_view.Open(*theApp.m_pConnection, query);
    } catch (const CDbException& e) {
        AfxMessageBox(e.Description());
        return false;
    }
    FillGrid();
    return true;
}

// Shows m_view, however it was read: balances, rows, marks and sums. The boxes are read first so
// that the query text and the dates survive the UpdateData(false) at the end.
void CFinanceLedgerDlg::FillGrid()
{
    UpdateData(true);
    // a refresh shows the balances as stored: one typed but not corrected is not kept
    try {
        const CLedgerBalances stored = CLedgerBalances::Read(*theApp.m_pConnection);
        if (stored.found)
            ShowBalances(stored);
    } catch (const CDbException& e) {
        AfxMessageBox(e.Description());
    }
    // The origin keys are filled for an unfiltered view only, and an error here is reported
    // without stopping the display.
    if (!m_view.Filtered()) {
        try {
            m_view.FillOriginKeys(*theApp.m_pConnection);
        } catch (const CDbException& e) {
            AfxMessageBox(e.Description());
        }
    }
    m_wndGrid.ResizeRows(1);
    const int n = m_view.Rows();
    // The grid gets its texts from m_view through this function, so whoever replaces m_view must
    // fill the grid again.
    m_wndGrid.SetRowSource(1, n, [this](int src, int col) { return m_view.SourceText(src, col); });
    const CLedgerColumns& cols = m_view.Columns();
    const int cashCol = cols.ColOf(T("现金"));
    if (cashCol > 0)
        for (int r = 1; r <= n; ++r)
            if (m_view.Marked(r))
                m_wndGrid.SetCellBkColor(r, cashCol, QColor(255, 0, 0));
    m_nRows = n + 1;
    m_dIncome = m_view.m_dIncome;
    m_dExpense = m_view.m_dExpense;
    m_dBalance = m_view.m_dBalance;
    // A filtered view leaves the two borrow sums at the values of the last unfiltered one.
    if (!m_view.Filtered()) {
        m_dBorrowIn = m_view.m_dBorrowIn;
        m_dBorrowOut = m_view.m_dBorrowOut;
    }
    // No rows, no profit; the cost box is left as it is.
    if (n == 0)
        m_dProfit = 0;
    UpdateData(false);
    m_wndGrid.Invalidate();
}

// ---- 查询, 删除, 保存 -------------------------------------------------------------------

void CFinanceLedgerDlg::OnQuery()
{
    // Tries the read beside the window first, which ends later in ShowQueried; otherwise the rows
    // are read here and now.
    UpdateData(true);
    QString refusal;
    const std::optional<LedgerSql> q =
        LedgerQuery::ForQuery(m_strQuery, m_bDateRange, m_strDateFrom, m_strDateTo, &refusal);
    if (!q) {
        AfxMessageBox(refusal, MB_OK | MB_ICONINFORMATION);
        return;
    }
    // An empty text or 现金 is answered by the SQL alone. Any other text is also split into terms,
    // which filter the rows after reading.
    const bool words = m_strQuery != T("现金") && !m_strQuery.isEmpty();
    if (ReadBeside(*q, words ? std::optional(LedgerQuery::SplitTerms(m_strQuery)) : std::nullopt, false))
        return;
    if (!words) {
        LoadJournal(*q);
        return;
    }
    try {
        m_view.Open(*theApp.m_pConnection, *q);
    } catch (const CDbException& e) {
        AfxMessageBox(e.Description());
        return;
    }
    // Has to come between Open and FillGrid, since FillGrid takes the row count and the sums from
    // the view as it then stands.
    m_view.Filter(LedgerQuery::SplitTerms(m_strQuery));
    // Rows picked by words belong to no period, so a month's cost and profit would not fit them.
    m_dCost = m_dProfit = 0;
    FillGrid();
    m_pQuery->setFocus();
    Button(1013)->setEnabled(false);
    Button(1002)->setEnabled(false);
}

// Starts a read beside the window and returns true, or returns false without changing anything
// when the connection does not allow it; the caller then loads directly. With terms the result is
// filtered. keepDelete lets 删除 get its state back afterwards, as wanted when the same view is read
// again after saving.
bool CFinanceLedgerDlg::ReadBeside(const LedgerSql& query, const std::optional<LedgerQuery::Terms>& terms,
                                   bool keepDelete)
{
    CDbConnection& conn = *theApp.m_pConnection;
    if (!CLedgerViewReader::CanReadBeside(conn))
        return false;
    // the rows are read beside the window; the grid keeps the rows shown until then
    const bool reading = m_reader.IsReading();
    // During a read both buttons are already disabled, so asking them would give false. If 保存 was
    // enabled at the first query and a second one starts before the first is done, the remembered
    // true is carried on.
    const bool saveBefore = reading ? m_bSaveBeforeQuery : Button(1002)->isEnabled();
    const bool deleteBefore = reading ? m_bDeleteBeforeQuery : Button(1013)->isEnabled();
    m_reader.Start(conn, query, terms);
    m_bQueryWords = bool(terms);
    m_bSaveBeforeQuery = saveBefore;
    m_bDeleteBeforeQuery = keepDelete && deleteBefore;
    Button(1013)->setEnabled(false);
    Button(1002)->setEnabled(false);
    m_readTimer->start();
    // the grid shows a whole list meanwhile: the earlier query's (a print or an export of it
    // says so), or, read again after 保存, this one's; an empty one is still filling
    m_bEarlierQuery = !keepDelete;
    // Fewer than two rows means just the header, so there is no earlier list to look at meanwhile.
    m_wndGrid.SetStillFilling(m_wndGrid.GetRows() < 2);
    return true;
}

bool CFinanceLedgerDlg::IsQuerying() const
{
    return m_reader.IsReading();
}

// Takes a running read through ShowQueried directly instead of leaving it to the next tick of the
// timer.
void CFinanceLedgerDlg::FinishQuery()
{
    if (m_reader.IsReading())
        ShowQueried();
}

// Takes the finished read over into the window and gives 保存 and 删除 the state that suits the kind
// of query.
void CFinanceLedgerDlg::ShowQueried()
{
    // Stopped first: a message box below runs its own event loop, in which another tick could
    // enter here again.
    m_readTimer->stop();
    m_wndGrid.SetStillFilling(false);
    // Taken into a local view, so that a failure leaves m_view, from which the grid still draws,
    // as it was.
    CLedgerView view;
    try {
        view = m_reader.Take(*theApp.m_pConnection);
    } catch (const CDbException& e) {
        Button(1002)->setEnabled(m_bSaveBeforeQuery);
        AfxMessageBox(e.Description());
        return;
    }
    m_view = std::move(view);
    if (m_bQueryWords)
        m_dCost = m_dProfit = 0;
    FillGrid();
    // A filtered list can be neither deleted from nor saved, so both buttons go off; otherwise
    // they return to the state remembered by ReadBeside.
    if (m_bQueryWords) {
        m_pQuery->setFocus();
        Button(1013)->setEnabled(false);
        Button(1002)->setEnabled(false);
    } else {
        Button(1002)->setEnabled(m_bSaveBeforeQuery);
        Button(1013)->setEnabled(m_bDeleteBeforeQuery);
    }
}

// Gives up a running read and restores the buttons it had disabled. Without a running read it does
// nothing, so LoadJournal can call it each time.
void CFinanceLedgerDlg::StopQuery()
{
    if (!m_reader.IsReading())
        return;
    m_readTimer->stop();
    m_reader.Abandon();
    m_wndGrid.SetStillFilling(false);
    Button(1002)->setEnabled(m_bSaveBeforeQuery);
    if (m_bDeleteBeforeQuery)
        Button(1013)->setEnabled(true);
}

// Deletes the focused row through Ledger::DeleteRow, which receives the rights and the means to
// ask. When nothing was deleted the list stays; otherwise the same query is loaded again.
void CFinanceLedgerDlg::OnDelete()
{
    const int row = m_wndGrid.GetFocusedCell().row;
    CBoxQuestions questions;
    const CSaveOutcome o = Ledger::DeleteRow(*theApp.m_pConnection, g_nRights, m_view, row, questions);
    ShowOutcome(o);
    if (!o.Saved())
        return;
    LoadJournal(m_view.Query());
    // The row that had the focus is gone; OnGridFocusChange enables the button again when another
    // one is entered.
    Button(1013)->setEnabled(false);
}

// Unless the outcome is Saved the method ends before any reload, so the typed texts stay in the
// grid and can be corrected.
void CFinanceLedgerDlg::OnSave()
{
    // only the rows typed into are looked at: the others show the view's own texts
    const CSaveOutcome o = Ledger::SaveEdits(
        *theApp.m_pConnection, m_view, [this](int r, int c) { return m_wndGrid.GetCellText(r, c); },
        [this](int r) { return m_wndGrid.RowHasOwnTexts(r); });
    ShowOutcome(o);
    if (!o.Saved())
        return;
    // the view again as stored, read beside the window where the database allows (the grid
    // keeps the saved texts until it is there)
    if (!ReadBeside(m_view.Query(), std::nullopt, true))
        LoadJournal(m_view.Query());
}

// ---- grid focus and the bill lines ------------------------------------------------------

void CFinanceLedgerDlg::OnGridFocusChange(int row, int col)
{
    // Row 0 is the header and has nothing to query or delete.
    if (row < 1)
        return;
    // Reads the boxes before changing the query text; otherwise the UpdateData(false) below would
    // overwrite typed values with old members.
    UpdateData(true);
    Button(1013)->setEnabled(true);
    // The text of the entered cell becomes the query text, ready for 查询.
    m_strQuery = m_wndGrid.GetCellText(row, col);
    UpdateData(false);
    // A delay of 0 opens the bill window from the event loop, after the grid has finished its own
    // notification, and not from inside it.
    if (Ledger::TakeBillRequest(row, col == m_colName))
        QTimer::singleShot(0, this, [this, row] { OnShowBillLines(row); });
}

// The name is read from the grid when this runs, after the queued call. A name without a bill
// opens nothing.
void CFinanceLedgerDlg::OnShowBillLines(int row)
{
    const std::optional<Ledger::BillLink> bill = Ledger::BillOf(m_wndGrid.GetCellText(row, m_colName));
    if (!bill)
        return;
    CDetailListDlg dlg(nullptr);
    dlg.m_nMode = bill->mode;
    dlg.m_strCode = bill->code;
    RunNested(dlg);
}

// The one way to nested dialogs: the replacement function if set, DoModal for a CResizableDlg,
// exec for the rest.
int CFinanceLedgerDlg::RunNested(QDialog& dlg)
{
    if (s_pfnRunModal)
        return s_pfnRunModal(dlg);
    if (auto* r = dynamic_cast<CResizableDlg*>(&dlg))
        return r->DoModal();
    return dlg.exec();
}

// Index -1 stands for cash, 0 to 4 for the position of a bank name, as listed in kAccountBoxes.
void CFinanceLedgerDlg::OnFocusAccount(int index)
{
    UpdateData(true);
    m_strQuery = index < 0 ? T("现金") : BankName(index);
    UpdateData(false);
}

// ---- views ------------------------------------------------------------------------------

bool CFinanceLedgerDlg::PeriodFigures(const LedgerPeriod& p, LedgerViews::Figures& f)
{
    // Starts from the sums FillGrid left in the members, with cost and profit at 0 until ApplyCost
    // works them in. It must therefore follow a successful LoadJournal. On a database error it
    // returns false and the callers write no report.
    f = LedgerViews::Figures{m_dIncome, m_dExpense, m_dBalance, 0, 0, m_dBorrowIn, m_dBorrowOut};
    try {
        LedgerViews::ApplyCost(f, LedgerViews::MonthCost(*theApp.m_pConnection, p.monthNo), p);
    } catch (const CDbException& e) {
        AfxMessageBox(e.Description());
        return false;
    }
    m_dCost = f.cost;
    m_dProfit = f.profit;
    UpdateData(false);
    return true;
}

// Loads a day, works out its figures and stores them as the day's report. The rows are read
// directly and not beside the window, because the report needs them at once.
void CFinanceLedgerDlg::ShowDay(const LedgerPeriod& p, bool clearLater)
{
    m_strRangeStart = p.start.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    m_strRangeEnd = p.end.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // Stops when loading fails: the members would still hold another period's sums, which would be
    // written under this day.
    if (!LoadJournal(LedgerQuery::Range(p.start, p.end)))
        return;
    // Set after loading, because FillGrid reads the date boxes back into these members. The
    // UpdateData(false) in PeriodFigures then shows them.
    m_strDateFrom = p.boxFrom;
    m_strDateTo = p.boxTo;
    LedgerViews::Figures f;
    if (!PeriodFigures(p, f))
        return;
    const CLedgerColumns& cols = m_view.Columns();
    const int expenseCol = cols.ColOf(T("支"));
    QVector<std::pair<QString, double>> rows;
    // m_nRows includes the header, so the data rows are 1 to m_nRows - 1. Their names and expenses
    // make up the note of the day report.
    for (int r = 1; r < m_nRows; ++r)
        rows.push_back({m_wndGrid.GetCellText(r, m_colName), Values::Lenient(m_wndGrid.GetCellText(r, expenseCol))});
    ShowOutcome(LedgerViews::WriteDayReport(*theApp.m_pConnection, p.day, clearLater, f,
                                            LedgerViews::ExpenseNote(rows)));
}

void CFinanceLedgerDlg::ShowMonth(const LedgerPeriod& p, bool thisMonth)
{
    // Here the dates go in before loading, and straight into the boxes, so the reading back in
    // FillGrid finds the same values.
    m_strDateFrom = p.boxFrom;
    m_strDateTo = p.boxTo;
    UpdateData(false);
    if (!LoadJournal(LedgerQuery::Range(p.start, p.end)))
        return;
    LedgerViews::Figures f;
    if (!PeriodFigures(p, f))
        return;
    ShowOutcome(LedgerViews::WriteMonthReport(*theApp.m_pConnection, p.monthNo, thisMonth, f));
}

// Also run when the window opens and after a posting, so a new entry shows up in today's list.
void CFinanceLedgerDlg::OnToday()
{
    UpdateData(true);
    m_timeView = QDateTime::currentDateTime();
    m_nViewYear = m_timeView.date().year();
    m_nViewMonth = m_timeView.date().month();
    // the query box is emptied (the next 查询 filters by no stale text)
    m_strQuery.clear();
    // The box is cleared along with the member, since FillGrid would otherwise read the old text
    // back in.
    m_pQuery->clear();
    ShowDay(LedgerViews::DayPeriod(m_timeView.date(), true), true);
}

// Steps one day (86400 seconds) from m_timeView. The year and month used by the month buttons are
// not moved.
void CFinanceLedgerDlg::OnPrevDay()
{
    m_timeView = m_timeView.addSecs(-86400);
    ShowDay(LedgerViews::DayPeriod(m_timeView.date(), false), false);
}

void CFinanceLedgerDlg::OnNextDay()
{
    m_timeView = m_timeView.addSecs(86400);
    ShowDay(LedgerViews::DayPeriod(m_timeView.date(), false), false);
}

void CFinanceLedgerDlg::OnThisMonth()
{
    // 年报表 is available again in the current month; OnPrevMonth disables it.
    Button(1213)->setEnabled(true);
    m_timeView = QDateTime::currentDateTime();
    m_nViewYear = m_timeView.date().year();
    m_nViewMonth = m_timeView.date().month();
    ShowMonth(LedgerViews::MonthPeriod(m_nViewYear, m_nViewMonth), true);
}

void CFinanceLedgerDlg::OnPrevMonth()
{
    Button(1213)->setEnabled(false);
    LedgerViews::StepMonth(m_nViewYear, m_nViewMonth, -1);
    // The month shown comes from m_nViewYear and m_nViewMonth. m_timeView just moves 30 days
    // (2592000 = 30 × 86400), so that the day buttons go on from about there.
    m_timeView = m_timeView.addSecs(-2592000);
    ShowMonth(LedgerViews::MonthPeriod(m_nViewYear, m_nViewMonth), false);
}

void CFinanceLedgerDlg::OnNextMonth()
{
    LedgerViews::StepMonth(m_nViewYear, m_nViewMonth, 1);
    // The same 30 days forward; the exact month is again set by StepMonth.
    m_timeView = m_timeView.addSecs(2592000);
    ShowMonth(LedgerViews::MonthPeriod(m_nViewYear, m_nViewMonth), false);
}

// The table name has to be set before the dialog runs.
void CFinanceLedgerDlg::OpenEditor(const QString& table)
{
    CSimpleTableDlg dlg(m_pParentWnd);
    dlg.m_strTable = table;
    RunNested(dlg);
}

void CFinanceLedgerDlg::OnSharedCost()
{
    OpenEditor(T("月支出"));
}

void CFinanceLedgerDlg::OnMonthReport()
{
    OpenEditor(T("月报表"));
}

void CFinanceLedgerDlg::OnYearReport()
{
    OpenEditor(T("年报表"));
}

// ---- print and workbook -----------------------------------------------------------------

void CFinanceLedgerDlg::OnPrintList()
{
    g_dPrintAmount = m_dBalance;
    if (m_nRows <= 1) {
        AfxMessageBox(T("表中无内容可打印！"), MB_OK);
        return;
    }
    const QString widthsFile = theApp.m_strDataDir + T("打印收支列表宽.txt");
    QVector<int> widths(m_nFields + 1);
    for (int c = 0; c <= m_nFields; ++c)
        widths[c] = m_wndGrid.GetColPixels(c);
    // Printing has its own widths file. If it can be read, the grid takes its widths; if not, the
    // present widths are written as the start of one.
    if (Ledger::ReadWidths(widthsFile, widths)) {
        m_nColWidth = widths;
        for (int c = 0; c <= m_nFields; ++c)
            m_wndGrid.SetColPixels(c, widths[c]);
    } else {
        Ledger::WriteWidths(widthsFile, widths);
    }
    UpdateData(true);
    m_wndGrid.SetWindowText(Ledger::PrintTitle(TextFile::ReadFirstLine(theApp.m_strDataDir + T("Info.txt"))));
    const QString line = Ledger::PrintLine(m_dIncome, m_dExpense, m_dCash, QTime::currentTime());
    // The array is global and keeps the columns of an earlier print, so it is cleared before this
    // list's columns are entered.
    for (int& c : g_nPrintColumn)
        c = 0;
    const CLedgerColumns& cols = m_view.Columns();
    const std::pair<const char*, int> printed[] = {{"日期", 170}, {"收支名称", 1}, {"收", 1}, {"支", 1}, {"备注", 300}};
    for (const auto& [field, mode] : printed) {
        const int c = cols.ColOf(T(field));
        // Leaves out a field that has no data column here and keeps the index inside the global
        // array.
        if (c > 0 && c < PRINT_COLUMNS)
            g_nPrintColumn[c] = mode;
    }
    // Asked before printing, because the read may end while the print is under way and the answer
    // would then be different.
    const bool earlier = ShowsEarlierQuery();
    const int rows = m_nRows - 1; // at the press: the grid may be filled anew meanwhile
    if (PrintGrid(m_wndGrid, line, QString(), QString()) && earlier)
        TellEarlierQuery(T("打印"), rows);
}

// Both parts are needed: m_bEarlierQuery keeps its value after the read has ended, and a read
// after saving does not count as another query.
bool CFinanceLedgerDlg::ShowsEarlierQuery() const
{
    return m_bEarlierQuery && m_reader.IsReading();
}

void CFinanceLedgerDlg::OnExcel()
{
    UpdateData(true);
    const QString path = s_pfnChooseFile ? s_pfnChooseFile()
                                         : QFileDialog::getSaveFileName(this, T("EXCEL导出"),
                                                                        theApp.m_strDataDir + T("收支明细表.xlsx"),
                                                                        T("Excel 工作簿 (*.xlsx)"));
    // An empty path means that no file was chosen.
    if (path.isEmpty())
        return;
    // the rows shown at the press (a query still reading shows the rows before it until it
    // is taken), their texts read from the view in the job: the view is not taken meanwhile
    const bool reading = m_readTimer->isActive();
    const bool earlier = ShowsEarlierQuery();
    // With the timer stopped ShowQueried is not called by it, so m_view stays in place while the
    // job reads through the pointer.
    m_readTimer->stop();
    const CLedgerColumns& cols = m_view.Columns();
    const CLedgerView* view = &m_view;
    if (m_view.Rows() > 0)
        m_view.Text(1, 1); // what the view makes on its first reading is made here, not in the job
    // Shared because the job's function holds a copy of the pointer, which keeps the rows alive as
    // long as either side uses them.
    auto rows = std::make_shared<CGridRowsTaken>(m_wndGrid,
                                                 [view](int src, int col) { return view->SourceText(src, col); });
    const GridSheetRows sheet = rows->VisibleSheet(
        m_nFields, [&cols](int c) { return Ledger::ColumnTitle(cols.Field(c), theApp.m_strBankName); });
    const bool written =
        ExportWorkbookBesideWindow(this, path, [rows, sheet] { return std::vector<GridSheetRows>{sheet}; });
    // Restarted before the result is looked at: after a failed export too, the pending query must
    // still be picked up.
    if (reading)
        m_readTimer->start();
    if (!written)
        return;
    // The header row is not counted in the number told.
    if (earlier)
        TellEarlierQuery(T("导出"), rows->GetRows() - 1);
    ShowSavedWorkbook(path);
}

// ---- entries of the postings, the correction and the bank names ------------------------

void CFinanceLedgerDlg::ShowPosted(const CJournalBalances& b)
{
    // Carries the balances of a posting over into the ledger's own type, so they take the same way
    // to the screen as loaded ones.
    CLedgerBalances shown;
    shown.found = true;
    shown.cash = b.cash;
    shown.demand = b.demand;
    shown.fixed = b.fixed;
    shown.card = b.card;
    shown.bank1 = b.bank1;
    shown.bank2 = b.bank2;
    shown.claims = b.claims;
    shown.debts = b.debts;
    shown.net = b.net;
    ShowBalances(shown);
    UpdateData(false);
}

void CFinanceLedgerDlg::OnOK()
{
    UpdateData(true);
    CJournalBalances b;
    const bool posted = LedgerActions::RunAddIncome(this, *theApp.m_pConnection, m_nEntryMode, &b);
    // Reset before the result is looked at, so that a cancelled transfer does not turn the next
    // 增加收支 into a transfer.
    m_nEntryMode = 0;
    if (!posted)
        return;
    ShowPosted(b);
    OnToday();
}

void CFinanceLedgerDlg::OnTransfer()
{
    // Mode 1 holds for the one entry that OnOK opens next.
    m_nEntryMode = 1;
    OnOK();
}

// Takes the raw texts of the boxes and not the members, because UpdateData would put the old value
// in place of a text it cannot read, and the mistake would go unnoticed.
void CFinanceLedgerDlg::OnManualCorrection()
{
    CBalanceTexts typed;
    const std::pair<int, QString*> boxes[] = {{1085, &typed.cash},  {1008, &typed.demand}, {1009, &typed.fixed},
                                               {1010, &typed.card},  {1014, &typed.bank1},  {1015, &typed.bank2},
                                               {1011, &typed.claims}, {1012, &typed.debts}};
    for (const auto& [id, text] : boxes)
        *text = Edit(id)->text();
    CJournalBalances b;
    if (!LedgerActions::RunManualCorrection(this, *theApp.m_pConnection, typed, m_shownBalances, &b))
        return;
    ShowPosted(b);
    // Without an opened view there is no query to repeat; the balances are already shown.
    if (m_view.Query().sql.isEmpty())
        return;
    LoadJournal(m_view.Query());
}

void CFinanceLedgerDlg::OnEditBanks()
{
    LedgerActions::RunEditBanks(this);
}

void CFinanceLedgerDlg::OnPrintVoucher()
{
    if (m_nRows <= 1)
        return;
    // the row the grid shows as chosen; with none (after a refill) the first row, which then
    // shows as the chosen one
    const int chosen = m_wndGrid.ChooseFirstIfNone();
    if (chosen < 1)
        return;
    const CLedgerColumns& cols = m_view.Columns();
    // Looks the column up by field name, so the voucher does not depend on the order of the
    // journal's columns. The texts are those in the grid, including ones typed but not yet saved.
    auto cell = [&](const char* field) { return m_wndGrid.GetCellText(chosen, cols.ColOf(T(field))); };
    VOUCHER_ROW row;
    row.date = cell("日期");
    row.category = cell("收支类别");
    row.name = cell("收支名称");
    row.income = cell("收");
    row.expense = cell("支");
    row.card = cell("信用卡");
    row.demand = cell("活期");
    row.fixed = cell("定期");
    row.remark = cell("备注");
    PrintVoucher(this, *theApp.m_pConnection, row, theApp.m_strUser);
}

// ---- closing ----------------------------------------------------------------------------

void CFinanceLedgerDlg::OnCancel()
{
    // Keeps the column widths for the next opening, where SetUpColumns reads them. With no fields
    // learned the file is left alone, so that good widths are not overwritten.
    QVector<int> widths(m_nFields + 1);
    for (int c = 0; c <= m_nFields; ++c)
        widths[c] = m_wndGrid.GetColPixels(c);
    if (m_nFields > 0)
        Ledger::WriteWidths(theApp.m_strAppDir + T("收支明细列表宽.txt"), widths);
    CResizableDlg::OnCancel();
}
