/*
 * Runs a modal query window over bills and their lines: an upper grid lists the bills a query
 * finds, and a lower grid shows the lines of the chosen bill or of the whole query. OnInitDialog
 * turns the mode into m_info and m_queries, and each query command then goes from UpdateData(true)
 * through ReadRange to ReadList and ReadLines. These show a first screen at once, while a reader
 * walks the whole list beside the window; a timer calls TakeList and TakeLines to swap the
 * finished lists in. Rows and database keys are tied by position, so grid row r belongs to index r
 * - 1 of m_list or m_lines. Commands that work on every listed row must call WholeListsBeside
 * first, and m_bFilling must be set while code writes list cells, so that it isn't taken for user
 * input.
 */
#include "settlement/SlipQueryDlg.h"

#include "common/CommandGuard.h"
#include "core/Utf8.h"
#include "save/Values.h"

#include "common/AmountDlg.h"
#include "common/ColumnFit.h"
#include "common/DlgItem.h"
#include "common/GridCtrl.h"
#include "common/GridPrint.h"
#include "common/GridRowsTaken.h"
#include "common/GridWorkbook.h"
#include "common/ListReadWait.h"
#include "common/MoneyBox.h"
#include "common/PrintGlobals.h"
#include "common/SaveBoxes.h"
#include "common/ScreenOpeners.h"
#include "core/MessageBox.h"
#include "core/Progress.h"
#include "core/TextFile.h"
#include "core/VendaronApp.h"
#include "db/KeyedPages.h"
#include "db/Recordset.h"
#include "settlement/QueryScreen.h"
#include "settlement/Settlement.h"
#include "settlement/OperatorContexts.h"
#include "settlement/SlipReturn.h"

#include <QCheckBox>
#include <QDate>
#include <QFileDialog>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Fifteen significant digits keep binary rounding noise out of the boxes: 0.1 + 0.2 shows as 0.3,
// and 1234567.5 keeps its half. From 1e15 upwards the 'g' format changes to an exponent.
QString Number(double v)
{
    return QString::number(v, 'g', 15);
}

const QColor kBackground(255, 255, 224);

// The command buttons: id, caption.
struct ButtonDef {
    int id;
    const char* caption;
};
// The ids tie three places together: this table makes the buttons, BuildControls picks the row by
// id, and the ConnectCommand calls there look the button up again by the same id. A new command
// needs an entry here and a connection there. Some captions are replaced later, when OnInitDialog
// knows the mode.
const ButtonDef kButtons[] = {
    {1092, "结帐"},   {1093, "结部分帐"}, {1094, "结全部帐"}, {1088, "退货"},     {1089, "退部分货"},
    {1097, "加入售后"}, {1178, "改单价"},  {1179, "审核"},    {1012, "加货"},     {5, "客户查询"},
    {1018, "打印下表"}, {1019, "打印上表"}, {1036, "EXCEL导出"}, {1, "内容查询"},  {IDCANCEL, "返回"},
};

} // namespace

CSlipQueryDlg::CSlipQueryDlg(QWidget* parent)
    : CResizableDlg(IDD, parent)
{
    BuildControls();
}

CSlipQueryDlg::~CSlipQueryDlg() = default;

// Builds everything that doesn't depend on the mode: controls, their starting states and the
// connections. It runs from the constructor, before m_info is filled, so choices by mode belong in
// OnInitDialog.
void CSlipQueryDlg::BuildControls()
{
    setWindowTitle(T("消费查询"));
    auto* top = new QVBoxLayout(this);
    auto* split = new QSplitter(Qt::Vertical, this);
    m_pListBox = new QGroupBox(this);
    auto* listLayout = new QVBoxLayout(m_pListBox);
    m_gridList = new CGridCtrl(m_pListBox);
    m_gridList->SetDlgCtrlID(1001);
    listLayout->addWidget(m_gridList);
    auto* linesBox = new QGroupBox(T("明细"), this);
    auto* linesLayout = new QVBoxLayout(linesBox);
    m_gridLines = new CGridCtrl(linesBox);
    m_gridLines->SetDlgCtrlID(1002);
    // while the lists are still read, a print tells which rows it printed
    for (CGridCtrl* grid : {m_gridList, m_gridLines})
        grid->SetFillingProbe([this] { return m_fillTimer && m_fillTimer->isActive(); });
    linesLayout->addWidget(m_gridLines);
    split->addWidget(m_pListBox);
    split->addWidget(linesBox);
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 1);
    top->addWidget(split, 1);

    // A width of 0 leaves the box free to stretch, as the search text box does.
    auto edit = [this](int id, bool readOnly, int width) {
        auto* e = new QLineEdit(this);
        SetDlgCtrlID(e, id);
        e->setReadOnly(readOnly);
        if (width)
            e->setFixedWidth(width);
        return e;
    };
    auto check = [this](int id, const char* caption) {
        auto* c = new QCheckBox(T(caption), this);
        SetDlgCtrlID(c, id);
        return c;
    };

    auto* filters = new QHBoxLayout;
    m_pOnlyCredit = check(1095, "只看赊帐");
    m_pBalance = edit(1011, true, 100);
    m_pBalance->setAlignment(Qt::AlignRight);
    m_pDateRange = check(1096, "日期范围");
    m_pDateFrom = edit(1142, false, 90);
    m_pDateTo = edit(1143, false, 90);
    filters->addWidget(m_pOnlyCredit);
    filters->addWidget(m_pBalance);
    filters->addWidget(m_pDateRange);
    filters->addWidget(m_pDateFrom);
    filters->addWidget(new QLabel(T("至"), this));
    filters->addWidget(m_pDateTo);
    for (const auto& [id, caption] : {std::pair{1125, "<"}, std::pair{1124, ">"}, std::pair{1164, "日期查询"}}) {
        auto* b = new QPushButton(T(caption), this);
        SetDlgCtrlID(b, id);
        filters->addWidget(b);
    }
    m_pCellText = edit(1098, false, 0);
    filters->addWidget(m_pCellText, 1);
    top->addLayout(filters);

    auto* sums = new QHBoxLayout;
    m_pBank = check(1282, "银行");
    m_pSumAmount = edit(1047, false, 100);
    m_pSumAmount->setAlignment(Qt::AlignRight);
    m_pSumQty = edit(1009, true, 80);
    m_pSumQty->setAlignment(Qt::AlignRight);
    m_pProfit = edit(1013, true, 100);
    FitMoneyBox(m_pProfit);
    m_pProfit->hide();
    sums->addWidget(m_pBank);
    sums->addWidget(new QLabel(T("金额"), this));
    sums->addWidget(m_pSumAmount);
    sums->addWidget(new QLabel(T("数量"), this));
    sums->addWidget(m_pSumQty);
    sums->addWidget(m_pProfit);
    sums->addStretch(1);
    // settlement and returns beside the sums, the other commands on a row of their own
    auto* commands = new QHBoxLayout;
    commands->addStretch(1);
    for (const ButtonDef& def : kButtons) {
        auto* b = new QPushButton(T(def.caption), this);
        SetDlgCtrlID(b, def.id);
        (def.id == 1092 || def.id == 1093 || def.id == 1094 || def.id == 1088 || def.id == 1089 ? sums : commands)
            ->addWidget(b);
    }
    top->addLayout(sums);
    top->addLayout(commands);

    // the template's states: settlement visible and disabled; returns, after-sales, price,
    // audit and 加货 hidden and disabled; the party button hidden
    for (int id : {1092, 1093, 1094})
        Enable(id, false);
    // These buttons come back in two steps: a mode or a chosen bill shows them, and a chosen line
    // enables the returns, after-sales, price and audit ones.
    for (int id : {1088, 1089, 1097, 1178, 1179, 1012}) {
        Show(id, false);
        Enable(id, false);
    }
    Show(5, false);
    // Enter runs the content query, so text typed into the search box can be looked for without
    // the mouse.
    Button(1)->setDefault(true);

    ConnectCommand(Button(1), this, [this] { OnOK(); });
    ConnectCommand(Button(IDCANCEL), this, [this] { OnCancel(); });
    ConnectCommand(Button(5), this, [this] { OnPartyQuery(); });
    ConnectCommand(Button(1012), this, [this] { OnAddGoods(); });
    ConnectCommand(Button(1092), this, [this] { OnSettle(); });
    ConnectCommand(Button(1093), this, [this] { OnSettlePart(); });
    ConnectCommand(Button(1094), this, [this] { OnSettleAll(); });
    ConnectCommand(Button(1097), this, [this] { OnAddAfterSales(); });
    ConnectCommand(Button(1124), this, [this] { OnNextMonth(); });
    ConnectCommand(Button(1125), this, [this] { OnPrevMonth(); });
    ConnectCommand(Button(1164), this, [this] { OnDateQuery(); });
    ConnectCommand(Button(1088), this, [this] { OnReturn(); });
    ConnectCommand(Button(1089), this, [this] { OnReturnPart(); });
    ConnectCommand(Button(1178), this, [this] { OnChangePrice(); });
    ConnectCommand(Button(1179), this, [this] { OnAudit(); });
    ConnectCommand(Button(1018), this, [this] { OnPrintLines(); });
    ConnectCommand(Button(1019), this, [this] { OnPrintList(); });
    ConnectCommand(Button(1036), this, [this] { OnExportExcel(); });
    ConnectCommand(m_pOnlyCredit, this, [this] { OnOnlyCredit(); });
    ConnectCommand(m_pBank, this, [this] { OnBank(); });
    // m_bFilling keeps the notifications that code causes while it fills the grid from being
    // handled as clicks or edits. Each finished edit is noted as (is a line, row, column) without
    // its text; the text is read from the grid when it is needed, so a cell edited twice is simply
    // noted twice.
    connect(m_gridList, &CGridCtrl::GridNotify, this, [this](const GRID_NOTIFY& n) {
        if (!m_bFilling && n.hdr.code == GRIDN_ENTERCELL)
            OnListSelChanged(n.nRow, n.nCol);
        if (!m_bFilling && n.hdr.code == GRIDN_ENDEDIT)
            m_edited.emplace_back(false, n.nRow, n.nCol);
    });
    connect(m_gridLines, &CGridCtrl::GridNotify, this, [this](const GRID_NOTIFY& n) {
        if (!m_bFilling && n.hdr.code == GRIDN_ENTERCELL)
            OnLinesSelChanged(n.nRow, n.nCol);
        if (!m_bFilling && n.hdr.code == GRIDN_ENDEDIT)
            m_edited.emplace_back(true, n.nRow, n.nCol);
    });
    // the whole lists of long queries are looked for now and then while they are read beside the window
    m_fillTimer = new QTimer(this);
    // Every 10 ms the timer asks both readers without waiting, and it stops itself once nothing is
    // pending. The reads start it again. Because it is created at the end of the method, the
    // filling probe given to the grids tests the pointer before using it.
    m_fillTimer->setInterval(10);
    connect(m_fillTimer, &QTimer::timeout, this, [this] {
        TakeList(false);
        TakeLines(false);
        if (!IsFillPending())
            m_fillTimer->stop();
    });
    resize(1000, 640);
}

QPushButton* CSlipQueryDlg::Button(int id) const
{
    return QueryScreen::Button(this, id);
}

void CSlipQueryDlg::Show(int id, bool shown)
{
    QueryScreen::Show(this, id, shown);
}

void CSlipQueryDlg::Enable(int id, bool enabled)
{
    QueryScreen::Enable(this, id, enabled);
}

int CSlipQueryDlg::exec()
{
    return ExecOnce();
}

// ---- Opening -------------------------------------------------------------------------------------

bool CSlipQueryDlg::OnInitDialog()
{
    CResizableDlg::OnInitDialog();
    // ModeOf fills m_info, on which everything below depends. An unknown mode is refused with the
    // same text as a missing right, and OpenRefusal isn't asked then, since m_info would mean
    // nothing.
    const bool modeKnown = SlipQuery::ModeOf(m_strMode, &m_info);
    const QString refusal = modeKnown ? SlipQuery::OpenRefusal(m_info, g_nRights, theApp.m_bTradingEdition)
                                      : NoRightText();
    if (!refusal.isEmpty()) {
        AfxMessageBox(refusal, MB_OK | MB_ICONINFORMATION);
        EndDialog(IDCANCEL);
        return false;
    }
    m_strHeadTable = m_info.head;
    const bool sales = m_info.head == T("销货单");
    const bool stock = m_info.head == T("出入库单");
    const bool purchaseOrder = m_info.head == T("采购单");
    m_pListBox->setTitle(m_strMode.left(3));
    Show(5, m_info.Settles());
    Button(5)->setText(sales ? T("客户查询") : T("供应商查询"));
    theApp.WriteOperationLog(theApp.m_strUser, m_strMode, QString());
    // Modes that don't settle have no use for the credit filter, bank, balance, settlement and
    // after-sales controls. The later Show calls for sales and purchase orders build on this
    // state, so the order of these blocks matters.
    if (!m_info.Settles()) {
        for (int id : {1095, 1282, 1011, 1092, 1093, 1094, 1097})
            Show(id, false);
        Show(1089, purchaseOrder);
    }
    if (purchaseOrder) {
        Button(1088)->setText(T("删除"));
        Button(1089)->setText(T("保存"));
    }
    setWindowTitle(stock ? m_strFilter + T("单查询") : m_strMode);
    Show(1088, !purchaseOrder);
    if (sales) {
        Show(1089, true);
        Show(1097, true);
    }

    // The filter text reaches the queries just for settling modes and stock slips; other modes get
    // an empty one. m_queries must exist before any command runs, as the handlers use it without a
    // test.
    m_queries.emplace(m_info, m_info.Settles() || stock ? m_strFilter : QString());
    const QDate today = QDate::currentDate();
    // The range starts as the current month up to today. Month and day aren't padded, so on 7
    // March 2024 the boxes show 2024-3-01 and 2024-3-7; ParseDay has to accept that form, as
    // ReadRange reads the same texts back.
    m_strDateFrom = QString::asprintf("%d-%d-01", today.year(), today.month());
    m_strDateTo = QString::asprintf("%d-%d-%d", today.year(), today.month(), today.day());
    const bool finance = HasRight(RIGHT_FINANCE);
    m_pProfit->setVisible(sales && finance);

    try {
        CRecordset rs;
        // A condition that is false for every row brings the table's fields without data, so the
        // columns can be set up before any list is read.
        rs.OpenReadOnly(*theApp.m_pConnection, T("SELECT * FROM ") + m_info.head + T(" WHERE 1=0"));
        const std::vector<int> widths = SlipQuery::ListWidths(m_info, rs, theApp.m_bTradingEdition, finance);
        m_gridList->SetCellsEditable(purchaseOrder);
        m_gridList->SetBodyBkColor(kBackground);
        // One column more than the table has fields: column 0 holds the running number, so field i
        // (from 0) stands in column i + 1. m_listFields follows the grid's numbering, and
        // OnReturnPart and SheetOf index it by grid column.
        m_gridList->ResizeCols(rs.GetFieldCount() + 1);
        m_gridList->ResizeRows(1);
        m_gridList->SetHeaderRows(1);
        m_gridList->SetHeaderCols(1);
        m_gridList->SetCellText(0, 0, T("序号"));
        m_listFields = QStringList{T("序号")};
        for (int i = 0; i < rs.GetFieldCount(); ++i) {
            // The heading is cut to 20 characters, while m_listFields keeps the full name. Code
            // that needs the field itself must take it from there and not from the heading cell.
            m_gridList->SetCellText(0, i + 1, rs.GetField(i).name.left(20));
            m_listFields << rs.GetField(i).name;
        }
        for (int c = 0; c < int(widths.size()); ++c)
            m_gridList->SetColPixels(c, widths[c]);
        // dates, amounts and titles fit their columns
        QStringList listSamples{QString()};
        for (int i = 0; i < rs.GetFieldCount(); ++i)
            listSamples << UsualFieldText(rs.GetField(i));
        FitPresetWidths(*m_gridList, listSamples);

        CRecordset lines;
        lines.OpenReadOnly(*theApp.m_pConnection, T("SELECT * FROM ") + m_info.lines + T(" WHERE 1=0"));
        QStringList stockTitles;
        if (stock) {
            const QString path = theApp.m_strAppDir + T("出入库明细显示字段.txt");
            // The file with the stock line titles is optional; without it MakeLineLayout gets an
            // empty list.
            if (QFile::exists(path))
                stockTitles = TextFile::ReadLines(path);
        }
        m_lineLayout = SlipQuery::MakeLineLayout(m_info, lines, theApp.m_bTradingEdition, stockTitles);
        LinesHeader();
        QStringList lineSamples;
        for (int d = 0; d < int(m_lineLayout.fieldAt.size()); ++d) {
            // Field numbers in the layout count from 1, whereas GetField counts from 0. A column
            // with no field behind it gets an empty sample, so that samples and columns stay in
            // step.
            const int f = m_lineLayout.fieldAt[d];
            lineSamples << (f >= 1 && f <= lines.GetFieldCount() ? UsualFieldText(lines.GetField(f - 1)) : QString());
        }
        FitPresetWidths(*m_gridLines, lineSamples);
        PlaceOverMainPane();
        if (!OpenList(m_queries->OpeningList()))
            return true;
    } catch (const CDbException& e) {
        AfxMessageBox(e.Description(), MB_OK | MB_ICONWARNING);
    }
    UpdateData(false);
    return true;
}

// The layout separates shown columns from table fields: fieldAt gives the field for a column,
// columnOf the column for a field. Titles and widths are kept by field number, hence the step
// through f here. Indexing them by d would mix up the columns as soon as the two orders differ.
void CSlipQueryDlg::LinesHeader()
{
    const int cols = int(m_lineLayout.fieldAt.size());
    m_gridLines->SetCellsEditable(m_info.head == T("采购单"));
    m_gridLines->SetBodyBkColor(kBackground);
    m_gridLines->ResizeCols(cols);
    m_gridLines->ResizeRows(1);
    m_gridLines->SetHeaderRows(1);
    m_gridLines->SetHeaderCols(1);
    for (int d = 0; d < cols; ++d) {
        const int f = m_lineLayout.fieldAt[d];
        m_gridLines->SetCellText(0, d, m_lineLayout.titles.value(f).left(20));
        m_gridLines->SetColPixels(d, m_lineLayout.width[f]);
    }
}

// ---- Controls ------------------------------------------------------------------------------------

void CSlipQueryDlg::UpdateData(bool save)
{
    // With save true the controls go into the members, otherwise the members go into the controls.
    // Handlers call it with true first: the fills end with false, which would overwrite whatever
    // the user had typed or ticked since.
    if (save) {
        m_bOnlyCredit = m_pOnlyCredit->isChecked();
        m_bDateRange = m_pDateRange->isChecked();
        m_bBank = m_pBank->isChecked();
        m_strDateFrom = m_pDateFrom->text();
        m_strDateTo = m_pDateTo->text();
        m_strCellText = m_pCellText->text();
        // The amount is the one sum read back, because its box alone can be typed in; balance,
        // quantity and profit are read-only and live in their members.
        m_dSumAmount = Values::Lenient(m_pSumAmount->text());
        return;
    }
    m_pOnlyCredit->setChecked(m_bOnlyCredit);
    m_pDateRange->setChecked(m_bDateRange);
    m_pBank->setChecked(m_bBank);
    m_pDateFrom->setText(m_strDateFrom);
    m_pDateTo->setText(m_strDateTo);
    m_pCellText->setText(m_strCellText);
    ShowSums();
}

void CSlipQueryDlg::ShowSums()
{
    // a sum whose list is still being read shows once it is there
    m_pBalance->setText(m_pendingSums & kBalance ? QString() : Number(m_dBalance));
    m_pSumAmount->setText(m_pendingSums & kAmount ? QString() : Number(m_dSumAmount));
    m_pSumQty->setText(m_pendingSums & kQty ? QString() : Number(m_dSumQty));
    m_pProfit->setText(m_pendingSums & kProfit ? QString() : MoneyBoxText(m_dProfitSum));
}

// Both dates must parse even when the range is switched off, and the second isn't tried once the
// first fails. Callers then return without a message and leave the lists as they are, so the range
// must not be used after a false result.
bool CSlipQueryDlg::ReadRange(SlipQuery::Range* range)
{
    range->on = m_bDateRange;
    return SlipQuery::ParseDay(m_strDateFrom, &range->from) && SlipQuery::ParseDay(m_strDateTo, &range->to);
}

// ---- Fills ---------------------------------------------------------------------------------------

bool CSlipQueryDlg::OpenList(const SqlText& q)
{
    // The query is stored before it runs so that FillList can repeat it after a settlement or a
    // return. Errors are reported inside ReadList, and the result is true in either case.
    m_qList = q;
    FillList();
    return true;
}

bool CSlipQueryDlg::OpenLines(const SqlText& q)
{
    m_qLines = q;
    FillLines();
    return true;
}

void CSlipQueryDlg::FillList()
{
    ReadList(m_qList, QString());
    UpdateData(false);
}

// Shows the bills of q, cut down to those that hold the search text unless it is empty. One call
// may fill the grid twice: here with the first kFirstRows rows, and later in TakeList with the
// whole list.
void CSlipQueryDlg::ReadList(const SqlText& q, const QString& search)
{
    // The former read is dropped before anything else. Otherwise the timer could bring its rows
    // into the grid after the new query had been shown.
    m_listReader.Abandon();
    m_wholeList.reset();
    m_pendingSums &= ~(kBalance | kProfit);
    CDbConnection& conn = *theApp.m_pConnection;
    const bool searched = !search.isEmpty();
    try {
        // the first screen at once; the whole list beside the window, walked there from the
        // start (its rows never held: the bills kept and their sums, shown by their codes),
        // given up when the first screen holds it all
        const bool beside = CRecordsetReader::CanReadBeside(conn);
        if (beside) {
            // The walker is shared between the dialog and the reader's callback, so it lives on
            // while the callback still holds it, even after m_wholeList has been reset.
            auto whole = std::make_shared<SlipQuery::ListWalker>(m_info, search, m_bOnlyCredit);
            m_wholeList = whole;
            // The whole read starts before the first screen is fetched, so both run at the same
            // time; it is abandoned below if the first screen turns out to be complete.
            m_listReader.Start(conn, q, m_info.head, [whole](const CRawRow& row) { whole->Add(row); }, true);
        }
        auto rs = std::make_unique<CRecordset>();
        rs->OpenReadOnly(conn, FirstRowsSql(q.sql, kFirstRows), q.params);
        // A full first screen counts as "more". With exactly kFirstRows rows in the result the
        // whole read goes on although it will find nothing further; that costs a read but loses no
        // row.
        const bool more = rs->GetRecordCount() >= kFirstRows;
        if (beside && !more) {
            m_listReader.Abandon();
            m_wholeList.reset();
        }
        // Where the connection can't read beside the window, the same recordset is opened again
        // with the full query, and the window waits for it.
        if (more && !beside)
            rs->OpenReadOnly(conn, q.sql, q.params);
        // A search tests the rows in this recordset, so with a read running beside, the first
        // screen holds matches from the first kFirstRows rows; the later ones arrive with
        // TakeList.
        SlipQuery::ListFill fill = searched ? SlipQuery::SearchList(*rs, m_info, search, m_bOnlyCredit)
                                            : SlipQuery::FillList(*rs, m_info);
        // The grid and its state are changed from here on, after the fill has been made. A query
        // that fails earlier leaves the former rows on the screen.
        m_listRs = std::move(rs);
        m_bListSearched = searched;
        m_gridList->ClearChoice(); // a new list: no bill chosen
        ListDone(std::move(fill), searched);
        // Balance and profit wait for the whole list, except in a search, where ListDone doesn't
        // set them from the bills and so has nothing to wait for.
        if (beside && more) {
            if (!searched)
                m_pendingSums |= kBalance | kProfit;
            m_fillTimer->start();
        }
    } catch (const CDbException& e) {
        m_listReader.Abandon();
        m_wholeList.reset();
        AfxMessageBox(e.Description(), MB_OK | MB_ICONWARNING);
    }
}

void CSlipQueryDlg::ListDone(SlipQuery::ListFill fill, bool searched)
{
    // In a content search the balance box belongs to the lines (see LinesDone), so the bills' sums
    // must not overwrite it.
    if (!searched) {
        m_dBalance = fill.balance;
        m_dProfitSum = fill.profit;
    }
    ShowList(std::move(fill));
}

// Replaces the first screen by the whole list once its reader has finished. Without wait it
// returns at once if the read isn't ready; with wait it blocks in Take. True means that nothing
// failed, not that something was taken; false means the read broke off, and the rows shown before
// stay.
bool CSlipQueryDlg::TakeList(bool wait)
{
    if (!m_listReader.IsStarted() || (!wait && !m_listReader.IsReady()))
        return true;
    try {
        m_listReader.Take();
    } catch (const CDbException& e) {
        m_wholeList.reset();
        m_pendingSums &= ~(kBalance | kProfit);
        ShowSums();
        AfxMessageBox(e.Description(), MB_OK | MB_ICONWARNING);
        return false;
    }
    SlipQuery::ListFill fill = std::move(m_wholeList)->Result();
    // the bills shown are read by their codes when shown
    auto pages = std::make_shared<CKeyedPages>();
    // The walker kept just the bill codes, so a list of many thousands costs little memory. Rows
    // are fetched by code, kPageRows at a time, when the grid asks for their texts.
    pages->SetKeys(*theApp.m_pConnection, m_info.head, m_info.code, std::move(fill.keys), kPageRows);
    fill.source = SlipQuery::RowSource(std::move(pages));
    // the cells edited in the first screen keep their texts
    struct Kept {
        int row, col;
        QString code, text;
    };
    std::vector<Kept> kept;
    // Edited texts and the chosen code are saved before ListDone, because ShowList replaces m_list
    // and drops the list's entries from m_edited. Afterwards the old codes could no longer be
    // found.
    for (const auto& [lines, row, col] : m_edited)
        if (!lines && row >= 1 && row <= ListCount())
            kept.push_back({row, col, m_list.Code(row - 1), m_gridList->GetCellText(row, col)});
    const int chosen = ChosenBill();
    const QString chosenCode = chosen >= 1 ? m_list.Code(chosen - 1) : QString();
    m_listRs.reset();
    ListDone(std::move(fill), m_bListSearched);
    // The grid's choice is a row number, and bills may have been added or removed between the two
    // reads. If row 3 held code 57 and now holds 58, the choice is cleared, so that a command
    // doesn't hit a bill the user hadn't picked.
    if (chosen >= 1 && (chosen > ListCount() || m_list.Code(chosen - 1) != chosenCode))
        m_gridList->ClearChoice();
    // An edit goes back only if its row still holds the same code. m_bFilling keeps these writes
    // from being noted as fresh edits, so the entries are added to m_edited by hand.
    m_bFilling = true;
    for (const Kept& k : kept)
        if (k.row <= ListCount() && m_list.Code(k.row - 1) == k.code) {
            m_gridList->SetCellText(k.row, k.col, k.text);
            m_edited.emplace_back(false, k.row, k.col);
        }
    m_bFilling = false;
    m_pendingSums &= ~(kBalance | kProfit);
    ShowSums();
    return true;
}

// The grid doesn't get the texts but a function that supplies them on demand. The function holds
// its own copy of the fill, so it stays valid when m_list is replaced. Its row counts from 0 below
// the heading: row 0 shows number 1, and grid column 3 reads field 2 of the fill.
void CSlipQueryDlg::ShowListRows(CGridCtrl& grid, const SlipQuery::ListFill& fill)
{
    const int rows = fill.Count();
    grid.ResizeRows(rows + 1);
    grid.SetRowSource(
        1, rows,
        [fill = std::make_shared<const SlipQuery::ListFill>(fill)](int row, int col) {
            if (col == 0)
                return QString::number(row + 1);
            return col <= fill->fields ? fill->Text(row, col - 1) : QString();
        },
        18);
}

void CSlipQueryDlg::ShowList(SlipQuery::ListFill fill)
{
    m_bFilling = true;
    m_list = std::move(fill);
    // Edits are noted by row number and would point at other bills in the new list. The entries of
    // the lines grid, whose first element is true, stay.
    std::erase_if(m_edited, [](const auto& e) { return !std::get<0>(e); });
    ShowListRows(*m_gridList, m_list);
    m_bFilling = false;
}

void CSlipQueryDlg::FillLines()
{
    // Until a bill or a query has set the lines there is nothing to repeat, so a refill after a
    // command leaves the lower grid alone.
    if (m_qLines.sql.isEmpty())
        return;
    ReadLines(m_qLines, QString());
    UpdateData(false);
}

void CSlipQueryDlg::ReadLines(const SqlText& q, const QString& search)
{
    m_linesReader.Abandon();
    m_wholeLines.reset();
    // m_bLinesSearched still describes the former read here and gets its new value further down. A
    // search had blanked quantity and balance, a plain read amount and quantity; just those bits
    // are lifted.
    m_pendingSums &= ~(m_bLinesSearched ? kQty | kBalance : kAmount | kQty);
    CDbConnection& conn = *theApp.m_pConnection;
    const bool searched = !search.isEmpty();
    try {
        // as the bills (ReadList): the whole list walked beside the window from the start (the
        // lines kept, their sums and colours, shown by their 序号)
        const bool beside = CRecordsetReader::CanReadBeside(conn);
        if (beside) {
            auto whole = std::make_shared<SlipQuery::LineWalker>(m_info, m_lineLayout, search, m_bOnlyCredit);
            m_wholeLines = whole;
            m_linesReader.Start(conn, q, m_info.lines, [whole](const CRawRow& row) { whole->Add(row); }, true);
        }
        auto rs = std::make_unique<CRecordset>();
        rs->OpenReadOnly(conn, FirstRowsSql(q.sql, kFirstRows), q.params);
        const bool more = rs->GetRecordCount() >= kFirstRows;
        if (beside && !more) {
            m_linesReader.Abandon();
            m_wholeLines.reset();
        }
        if (more && !beside)
            rs->OpenReadOnly(conn, q.sql, q.params);
        SlipQuery::LineFill fill = searched
                                       ? SlipQuery::SearchLines(*rs, m_info, m_lineLayout, search, m_bOnlyCredit)
                                       : SlipQuery::FillLines(*rs, m_info, m_lineLayout);
        // As with the bills, the shown state changes after the fill has succeeded. The search flag
        // must be set before TakeLines can run, since it decides there which boxes the sums go to.
        m_linesRs = std::move(rs);
        m_bLinesSearched = searched;
        m_gridLines->ClearChoice(); // new lines: no line chosen
        LinesDone(std::move(fill), searched);
        if (beside && more) {
            m_pendingSums |= searched ? kQty | kBalance : kAmount | kQty;
            m_fillTimer->start();
        }
    } catch (const CDbException& e) {
        m_linesReader.Abandon();
        m_wholeLines.reset();
        AfxMessageBox(e.Description(), MB_OK | MB_ICONWARNING);
    }
}

void CSlipQueryDlg::LinesDone(SlipQuery::LineFill fill, bool searched)
{
    if (searched) {
        // a content search shows the lines' quantity and amount in the quantity and balance boxes
        m_dSumQty = fill.quantity;
        m_dBalance = fill.amount;
    } else {
        m_dSumAmount = fill.amount;
        m_dSumQty = fill.quantity;
    }
    ShowLines(std::move(fill), !searched);
}

// Works as TakeList does, for the lines: rows are recognised by their 序号 instead of a bill code.
bool CSlipQueryDlg::TakeLines(bool wait)
{
    if (!m_linesReader.IsStarted() || (!wait && !m_linesReader.IsReady()))
        return true;
    // The same pair of sums that ReadLines marked as pending. It has to be lifted after a failure
    // too, or the boxes would stay blank.
    const unsigned bits = m_bLinesSearched ? kQty | kBalance : kAmount | kQty;
    try {
        m_linesReader.Take();
    } catch (const CDbException& e) {
        m_wholeLines.reset();
        m_pendingSums &= ~bits;
        ShowSums();
        AfxMessageBox(e.Description(), MB_OK | MB_ICONWARNING);
        return false;
    }
    SlipQuery::LineFill fill = std::move(m_wholeLines)->Result();
    auto pages = std::make_shared<CKeyedPages>();
    pages->SetKeys(*theApp.m_pConnection, m_info.lines, QStringLiteral("序号"), std::move(fill.keys), kPageRows);
    fill.source = SlipQuery::RowSource(std::move(pages));
    // the cells edited in the first screen keep their texts
    struct Kept {
        int row, col;
        qlonglong key;
        QString text;
    };
    std::vector<Kept> kept;
    // Here the entries with a true first element count, the lines' own. The row test skips edits
    // outside the present rows, for which Key would have no index.
    for (const auto& [lines, row, col] : m_edited)
        if (lines && row >= 1 && row <= LineCount())
            kept.push_back({row, col, m_lines.Key(row - 1), m_gridLines->GetCellText(row, col)});
    const int chosen = ChosenLine();
    const qlonglong chosenKey = chosen >= 1 ? m_lines.Key(chosen - 1) : 0;
    m_linesRs.reset();
    LinesDone(std::move(fill), m_bLinesSearched);
    // The choice survives only if the same line still stands in that row; otherwise a return or
    // price change could act on a neighbouring line.
    if (chosen >= 1 && (chosen > LineCount() || m_lines.Key(chosen - 1) != chosenKey))
        m_gridLines->ClearChoice();
    m_bFilling = true;
    for (const Kept& k : kept)
        if (k.row <= LineCount() && m_lines.Key(k.row - 1) == k.key) {
            m_gridLines->SetCellText(k.row, k.col, k.text);
            m_edited.emplace_back(true, k.row, k.col);
        }
    m_bFilling = false;
    m_pendingSums &= ~bits;
    ShowSums();
    return true;
}

// Both lists are taken even when the first fails: the result of TakeList is stored, and TakeLines
// stands on the left of &&. Writing the two calls directly into one && would leave the lines
// pending after a failed list.
bool CSlipQueryDlg::FinishFill()
{
    const bool list = TakeList(true);
    return TakeLines(true) && list;
}

// Commands that act on every listed row call this before they collect any codes or keys, since
// until then m_list may hold just the first screen. On false the command must stop: either the
// wait ended without the lists or one of the reads failed.
bool CSlipQueryDlg::WholeListsBeside(const QString& command)
{
    if (!IsFillPending())
        return true;
    // the lists stay as they are while the job waits; their reads are taken after it
    m_fillTimer->stop();
    const bool read = WaitForListBeside(this, command, [this] {
        return (!m_listReader.IsStarted() || m_listReader.IsReady())
               && (!m_linesReader.IsStarted() || m_linesReader.IsReady());
    });
    // The reads are still running in this case, so the timer has to go on looking for them. After
    // a completed wait FinishFill takes both lists, and no timer is needed.
    if (!read) {
        m_fillTimer->start();
        return false;
    }
    return FinishFill();
}

// Like ShowListRows, but the line fill is addressed by the grid's own column number, with no 1
// taken off, because its texts follow the line layout and not the table's field order.
void CSlipQueryDlg::ShowLineRows(CGridCtrl& grid, const SlipQuery::LineFill& fill, bool coloured)
{
    const int rows = fill.Count();
    grid.ResizeRows(rows + 1);
    auto shown = std::make_shared<const SlipQuery::LineFill>(fill);
    grid.SetRowSource(
        1, rows,
        [shown](int row, int col) {
            if (col == 0)
                return QString::number(row + 1);
            return col <= shown->Columns() ? shown->Text(row, col) : QString();
        },
        18);
    // a row's colour is asked when it is drawn; a content search shows every line in the cash colour
    grid.SetRowSourceColor([shown, coloured](int row) {
        // An invalid QColor stands for a row without a colour of its own.
        const SlipQuery::LineColour colour = coloured ? shown->Colour(row) : SlipQuery::LineColour::Cash;
        return colour == SlipQuery::LineColour::None ? QColor() : SlipQuery::ColourOf(colour);
    });
}

void CSlipQueryDlg::ShowLines(SlipQuery::LineFill fill, bool coloured)
{
    m_bFilling = true;
    m_lines = std::move(fill);
    std::erase_if(m_edited, [](const auto& e) { return std::get<0>(e); });
    ShowLineRows(*m_gridLines, m_lines, coloured);
    m_bFilling = false;
}

// Returns 0 when nothing is chosen or when the chosen row lies beyond the list, as it can after a
// shorter refill. Callers may use row - 1 as an index once they have tested for at least 1.
int CSlipQueryDlg::ChosenBill() const
{
    const int row = m_gridList->GetChosenRow();
    return row >= 1 && row <= ListCount() ? row : 0;
}

int CSlipQueryDlg::ChosenLine() const
{
    const int row = m_gridLines->GetChosenRow();
    return row >= 1 && row <= LineCount() ? row : 0;
}

void CSlipQueryDlg::ChooseFirstBill()
{
    if (ListCount() > 0)
        m_gridList->ChooseRow(1, 1);
}

// An empty code means that no bill is chosen; commands test for it before they touch the database.
QString CSlipQueryDlg::CurrentCode() const
{
    const int row = ChosenBill();
    return row >= 1 ? m_list.Code(row - 1) : QString();
}

// ---- Selection -------------------------------------------------------------------------------------

void CSlipQueryDlg::OnListSelChanged(int row, int col)
{
    // Row 0 is the heading. Everything below reads cells and codes of this row, so rows beyond the
    // list are left out as well.
    if (row < 1 || row > ListCount())
        return;
    // Takes over what the user has typed into the date boxes before the UpdateData(false) calls
    // further down write the members back.
    UpdateData(true);
    if (m_gridList->GetChosenRow() != row)
        m_gridList->ChooseRow(row, col);
    m_strCellText = m_gridList->GetCellText(row, col);
    const bool sales = m_info.head == T("销货单");
    if (sales) {
        Show(1088, true);
        Show(1089, true);
        Show(1012, true);
        Enable(1012, true);
    } else if (m_info.Settles()) {
        Show(1088, true);
        Show(1089, true);
    } else if (m_info.head == T("出入库单")) {
        Show(1088, true);
    }
    // Opens the lines of the chosen bill, so the row has to be chosen in the grid before this
    // call: CurrentCode goes by the grid's choice and not by the row passed in.
    OpenLines(m_queries->BillLines(CurrentCode()));
    if (m_info.Settles()) {
        // A new bill has no line chosen yet, so returns and after-sales wait for
        // OnLinesSelChanged.
        for (int id : {1088, 1089, 1097})
            Enable(id, false);
        // A bill counts as open while the texts of columns 3 and 4 differ. With 120 and 20 the
        // settlement buttons come on and the balance below becomes 100; with equal texts they go
        // off.
        const bool open = m_gridList->GetCellText(row, 3) != m_gridList->GetCellText(row, 4);
        for (int id : {1092, 1093, 1094})
            Enable(id, open);
        Show(1178, sales && open);
        Show(1179, sales && open);
        Enable(1178, false);
        Enable(1179, false);
        m_dBalance = Values::Lenient(m_gridList->GetCellText(row, 3)) - Values::Lenient(m_gridList->GetCellText(row, 4));
    }
    m_strCellText = m_gridList->GetCellText(row, col);
    UpdateData(false);
    // Undoes the loop above for 结全部帐: with a single bill chosen, settling the whole list isn't
    // offered. A date query limited to credit bills turns it on again.
    Enable(1094, false);
}

void CSlipQueryDlg::OnLinesSelChanged(int row, int col)
{
    if (row < 1)
        return;
    // A row beyond the lines isn't chosen, but its cell text is still taken over below.
    if (row <= LineCount() && m_gridLines->GetChosenRow() != row)
        m_gridLines->ChooseRow(row, col);
    UpdateData(true);
    m_strCellText = m_gridLines->GetCellText(row, col);
    UpdateData(false);
    // Without a chosen bill the line commands stay as they are, since OnReturn and the others need
    // a bill as well as a line.
    if (ChosenBill() < 1)
        return;
    Enable(1088, true);
    Enable(1089, true);
    if (m_info.head == T("销货单")) {
        Enable(1097, true);
        // columnOf turns field 11 into its shown column. The size test covers a shorter line
        // table, and a result of 0 or less means that the field isn't on the screen; the line then
        // doesn't count as credit.
        const int settle = m_lineLayout.columnOf.size() > 11 ? m_lineLayout.columnOf[11] : -1;
        const bool credit = settle > 0 && m_gridLines->GetCellText(row, settle).trimmed() == T("赊帐");
        // Price change and audit need both a line settled as 赊帐 and the finance right; either one
        // missing turns the buttons off again for this line.
        const bool allowed = credit && HasRight(RIGHT_FINANCE);
        Enable(1178, allowed);
        Enable(1179, allowed);
    }
}

// ---- Queries ---------------------------------------------------------------------------------------

void CSlipQueryDlg::OnOK()
{
    // Without search text this is a plain list query and the lines keep their former state. With
    // text both grids are filtered, and their queries are stored without the text, so a later
    // FillList or FillLines brings the unfiltered result.
    UpdateData(true);
    SlipQuery::Range range;
    if (!ReadRange(&range))
        return;
    m_qList = m_queries->ContentList(range, m_bOnlyCredit);
    // The text isn't trimmed: a single blank counts as something to search for.
    if (m_strCellText.isEmpty()) {
        FillList();
        ChooseFirstBill();
        return;
    }
    // the bills and the lines whose texts hold the search text, each read (and searched)
    // beside the window when there are more than a first screen of them
    ReadList(m_qList, m_strCellText);
    const SqlText lq = m_queries->ContentLines(range, m_bOnlyCredit);
    ReadLines(lq, m_strCellText);
    m_qLines = lq;
    // ReadList and ReadLines don't write to the controls themselves, unlike FillList and
    // FillLines, so the new sums are shown here.
    UpdateData(false);
    ChooseFirstBill();
    for (int id : {1088, 1089, 1178})
        Show(id, false);
}

void CSlipQueryDlg::OnOnlyCredit()
{
    UpdateData(true);
    SlipQuery::Range range;
    if (!ReadRange(&range))
        return;
    OpenList(m_queries->CreditList(range, m_bOnlyCredit));
    ChooseFirstBill(); // the bill whose lines show
    // An empty list has no Code(0) to read, so -1 is passed as the bill code instead. The lines
    // query still runs and replaces the lines of the former bill.
    OpenLines(m_queries->BillLinesAll(ListCount() == 0 ? T("-1") : m_list.Code(0)));
}

void CSlipQueryDlg::OnDateQuery()
{
    UpdateData(true);
    // Asking by date implies the range, so it is switched on before ReadRange copies the flag; set
    // later, the query would be built with it off.
    m_bDateRange = true;
    m_pDateRange->setChecked(true);
    SlipQuery::Range range;
    if (!ReadRange(&range))
        return;
    OpenList(m_queries->DateList(range, m_bOnlyCredit));
    ChooseFirstBill();
    OpenLines(m_queries->DateLines(range, m_bOnlyCredit));
    for (int id : {1088, 1089, 1178, 1179})
        Show(id, false);
    // Comes after the fills and the choice of the first bill, as choosing a bill turns this button
    // off. It is offered just for lists limited to credit bills in a settling mode.
    if (m_bOnlyCredit && m_info.Settles())
        Enable(1094, true);
}

void CSlipQueryDlg::OnPartyQuery()
{
    UpdateData(true);
    SlipQuery::Range range;
    if (!ReadRange(&range))
        return;
    // The party is taken from the search box. Since a click on a cell copies its text there,
    // clicking a name and pressing the button lists that party's bills.
    const QString party = m_strCellText.trimmed();
    OpenList(m_queries->PartyList(range, party, m_bOnlyCredit));
    ChooseFirstBill();
    Enable(1093, true);
    OpenLines(m_queries->PartyLines(range, party, m_bOnlyCredit));
    for (int id : {1088, 1089, 1178, 1179})
        Show(id, false);
}

void CSlipQueryDlg::OnPrevMonth()
{
    UpdateData(true);
    // When the start date can't be turned into a month, the boxes keep what was typed, as
    // UpdateData(false) is skipped.
    if (SlipQuery::PrevMonth(m_strDateFrom, &m_strDateFrom, &m_strDateTo))
        UpdateData(false);
}

void CSlipQueryDlg::OnNextMonth()
{
    UpdateData(true);
    if (SlipQuery::NextMonth(m_strDateFrom, &m_strDateFrom, &m_strDateTo))
        UpdateData(false);
}

void CSlipQueryDlg::OnBank()
{
    UpdateData(true);
    // Clearing the tick gives the box its neutral caption back, so that no bank name stands beside
    // an empty box.
    if (!m_bBank) {
        m_pBank->setText(T("银行"));
        return;
    }
    // A negative number means that no bank was picked. Flag and tick are both taken back then,
    // because m_bBank goes into every settlement and return context.
    if (const int bank = ScreenOpeners::ChooseBank(nullptr); bank >= 0) {
        const QString name = theApp.m_strBankName[bank];
        theApp.GetBankColumn(name);
        m_pBank->setText(name);
    } else {
        m_bBank = false;
        m_pBank->setChecked(false);
    }
}

// ---- Settlement ------------------------------------------------------------------------------------

namespace {
// Supplies the question for an amount as a function, so the settlement code needs no knowledge of
// the dialog. The text passed in is the proposal and is replaced on OK; on false it stays
// unchanged.
Settlement::AmountPrompt AmountPromptDlg()
{
    return [](QString* text) {
        CAmountDlg dlg;
        dlg.m_strValue = *text;
        if (dlg.DoModal() != IDOK)
            return false;
        *text = dlg.m_strValue;
        return true;
    };
}
} // namespace

void CSlipQueryDlg::OnSettle()
{
    UpdateData(true);
    const QString code = CurrentCode();
    if (code.isEmpty()) {
        AfxMessageBox(T("请重新选择!"));
        return;
    }
    const Settlement::Context ctx = OperatorSettleContext(m_strMode, m_bBank);
    CBoxQuestions ask;
    const CSaveOutcome r = Settlement::SettleBill(*theApp.m_pConnection, ctx, ask, code, AmountPromptDlg());
    ShowSaveOutcome(r);
    // Refilling clears the choice in the list, so a bill must be picked again before the next
    // settlement; the button is turned off to match.
    if (r.Saved()) {
        FillList();
        FillLines();
        Enable(1092, false);
    } else if (r.status == SaveStatus::Stopped) {
        FillList(); // a confirmed correction of the amount due shows
    }
}

// Settles every bill in the list in one go. The wait must come before the codes are collected and
// the balance is passed on, as both would otherwise cover the first screen alone.
void CSlipQueryDlg::OnSettleAll()
{
    // every listed bill or line: a list still read is waited for beside the window
    if (!WholeListsBeside(T("结全部帐")))
        return;
    UpdateData(true);
    const Settlement::Context ctx = OperatorSettleContext(m_strMode, m_bBank);
    QDate to;
    // Brings the end date into padded form, so 2024-3-7 becomes 2024-03-07. A date that doesn't
    // parse gives an empty text and doesn't stop the command.
    const QString dateTo = SlipQuery::ParseDay(m_strDateTo, &to) ? to.toString(T("yyyy-MM-dd")) : QString();
    QStringList codes;
    codes.reserve(ListCount());
    for (int r = 0; r < ListCount(); ++r)
        codes << m_list.Code(r);
    CBoxQuestions ask;
    const CSaveOutcome r = Settlement::SettleAll(*theApp.m_pConnection, ctx, ask, codes, dateTo, m_dBalance);
    ShowSaveOutcome(r);
    if (r.Saved()) {
        for (int id : {1092, 1093, 1094})
            Enable(id, false);
        FillList();
        FillLines();
    }
}

void CSlipQueryDlg::OnSettlePart()
{
    // every listed bill or line: a list still read is waited for beside the window
    if (!WholeListsBeside(T("结部分帐")))
        return;
    UpdateData(true);
    // The choice is read after the wait, because taking the whole list may have cleared it when
    // the row came to hold another bill.
    const int chosen = ChosenBill();
    if (chosen < 1) {
        AfxMessageBox(T("请重新选择!"));
        return;
    }
    const Settlement::Context ctx = OperatorSettleContext(m_strMode, m_bBank);
    QStringList codes;
    // Passes the chosen bill and all below it, in list order. With row 3 chosen out of 10, r runs
    // from 2 to 9 and eight codes are handed over; the bills above stay out.
    for (int r = chosen - 1; r < ListCount(); ++r)
        codes << m_list.Code(r);
    CBoxQuestions ask;
    const CSaveOutcome r = Settlement::SettlePart(*theApp.m_pConnection, ctx, ask, codes, AmountPromptDlg());
    ShowSaveOutcome(r);
    if (r.Saved()) {
        FillList();
        FillLines();
        Enable(1093, false);
        Enable(1094, false);
    }
}

// ---- Sales extras ----------------------------------------------------------------------------------

void CSlipQueryDlg::OnAddGoods()
{
    // The mode and the right are tested again here, so the command doesn't rely on the button's
    // state alone.
    if (m_info.head != T("销货单") || !HasRight(m_info.right))
        return;
    const QString code = CurrentCode();
    if (code.isEmpty())
        return;
    if (AfxMessageBox(T("确实要在“销货单编码=") + code + T("”的单子上加货吗？"), MB_YESNO | MB_ICONINFORMATION) != IDYES)
        return;
    // A copy goes to the entry screen: code still names the bill for the list afterwards, while
    // the lines are opened by whatever after holds on return.
    QString after = code;
    ScreenOpeners::OpenOrderEntry(parentWidget(), T("销售单"), after);
    OpenList(m_queries->OneBill(code));
    OpenLines(m_queries->BillLines(after));
}

void CSlipQueryDlg::OnAddAfterSales()
{
    if (m_info.head != T("销货单") || !HasRight(m_info.right))
        return;
    // A chosen line counts only together with a chosen bill. The same test stands in the other
    // line commands.
    const int row = ChosenBill() >= 1 ? ChosenLine() : 0;
    if (row < 1)
        return;
    // Reads a line's cell by field number. A field that the layout doesn't show gives an empty
    // text, and so does one mapped to column 0, the running number.
    auto field = [this, row](int f) {
        const int d = f < int(m_lineLayout.columnOf.size()) ? m_lineLayout.columnOf[f] : -1;
        return d > 0 ? m_gridLines->GetCellText(row, d) : QString();
    };
    SlipQuery::AfterSalesLine line;
    line.billCode = field(2);
    line.lineNo = field(1);
    line.quantity = field(7);
    line.customer = field(12);
    line.bought = field(6);
    line.product = field(5);
    try {
        SlipQuery::WriteAfterSales(*theApp.m_pConnection, line, QDate::currentDate());
    } catch (const CDbException& e) {
        AfxMessageBox(e.Description(), MB_OK | MB_ICONWARNING);
        return;
    }
    // Turned off once the record is written, so that a second press doesn't enter the same line
    // again; choosing a line enables it anew. After an error the button stays on for another try.
    Enable(1097, false);
    ScreenOpeners::OpenSimpleTable(this, T("售后登计表"));
}

// ---- Line commands ---------------------------------------------------------------------------------

QString (*CSlipQueryDlg::s_pfnChooseFile)() = nullptr;

void CSlipQueryDlg::ReturnDone(bool refillLines)
{
    FillList();
    if (refillLines)
        FillLines();
}

void CSlipQueryDlg::OnReturn()
{
    UpdateData(true);
    // Both buttons go off before the return runs, so the same line can't be returned twice. They
    // come back when a line is chosen again.
    Enable(1088, false);
    Enable(1089, false);
    SlipReturn::LineRef ref;
    // With no line chosen, ref keeps its initial values and ReturnLine is still called; its
    // outcome decides which message appears.
    const int row = ChosenBill() >= 1 ? ChosenLine() : 0;
    if (row >= 1 && row <= LineCount()) {
        ref.line = m_lines.Key(row - 1);
        ref.bill = m_lines.Code(row - 1).toLongLong();
    }
    CBoxQuestions ask;
    const CSaveOutcome r = SlipReturn::ReturnLine(*theApp.m_pConnection, OperatorReturnContext(m_strMode, m_bBank), ask, ref);
    ShowSaveOutcome(r);
    if (r.Saved())
        ReturnDone(true);
}

void CSlipQueryDlg::OnReturnPart()
{
    UpdateData(true);
    // For purchase orders this button carries the caption 保存 and stores the edited cells; the
    // branch ends with its own return, so none of the return steps below run.
    if (m_info.head == T("采购单")) {
        // 保存: the cells edited since the fill, each into its record
        std::vector<SlipReturn::CellEdit> edits;
        for (const auto& [lines, row, col] : m_edited) {
            SlipReturn::CellEdit e;
            e.header = !lines;
            if (lines) {
                if (row < 1 || row > LineCount() || col < 1 || col >= int(m_lineLayout.fieldAt.size()))
                    continue;
                // The edit is noted by shown column, while the record needs the field name, hence
                // the way through fieldAt. Column 0 and field 1 are left out and so can't be
                // overwritten by an edit.
                const int f = m_lineLayout.fieldAt[col];
                if (f <= 1)
                    continue;
                e.key = m_lines.Key(row - 1);
                e.field = m_lineLayout.fields.value(f);
                // The text is read now and not when the edit was noted, so a cell edited twice
                // sends its final text both times.
                e.text = m_gridLines->GetCellText(row, col);
            } else {
                // Column 0 is the running number and column 1 the table's first field; neither is
                // written back. m_listFields gives the full field name for the column.
                if (row < 1 || row > ListCount() || col < 2 || col >= m_listFields.size())
                    continue;
                e.key = m_list.Code(row - 1).toLongLong();
                e.field = m_listFields[col];
                e.text = m_gridList->GetCellText(row, col);
            }
            edits.push_back(e);
        }
        const CSaveOutcome r = SlipReturn::SaveOrders(*theApp.m_pConnection, OperatorReturnContext(m_strMode, m_bBank), edits);
        ShowSaveOutcome(r);
        // The notes are dropped only after a successful save. After a failure they stay, and
        // pressing the button again sends the same cells once more.
        if (r.Saved())
            m_edited.clear();
        return;
    }
    SlipReturn::LineRef ref;
    const int row = ChosenBill() >= 1 ? ChosenLine() : 0;
    if (row >= 1 && row <= LineCount()) {
        ref.line = m_lines.Key(row - 1);
        ref.bill = m_lines.Code(row - 1).toLongLong();
    }
    // The buttons go off only after the dialog is confirmed; if it is cancelled, the line can be
    // returned without choosing it again.
    auto prompt = [this](QString* text) {
        CAmountDlg dlg;
        dlg.m_nMode = 2;
        if (dlg.DoModal() != IDOK)
            return false;
        *text = dlg.m_strValue;
        Enable(1088, false);
        Enable(1089, false);
        return true;
    };
    SlipReturn::PartCells cells;
    CBoxQuestions ask;
    const CSaveOutcome r =
        SlipReturn::ReturnPart(*theApp.m_pConnection, OperatorReturnContext(m_strMode, m_bBank), ask, ref, prompt, &cells);
    ShowSaveOutcome(r);
    if (!r.Saved())
        return;
    // Finds the shown column by field name and gives -1 if the field isn't on the screen. The
    // search starts at 1, as column 0 holds the running number.
    auto column = [this](const QString& name) {
        for (int d = 1; d < int(m_lineLayout.fieldAt.size()); ++d)
            if (m_lineLayout.fields.value(m_lineLayout.fieldAt[d]) == name)
                return d;
        return -1;
    };
    if (const int d = column(T("数量")); d > 0)
        m_gridLines->SetCellText(row, d, cells.quantity);
    if (const int d = column(T("金额")); d > 0)
        m_gridLines->SetCellText(row, d, cells.amount);
    // Only the bills are read again. The line's new quantity and amount were written into their
    // cells above, so the lower grid keeps its rows and its chosen line.
    FillList();
}

void CSlipQueryDlg::OnChangePrice()
{
    UpdateData(true);
    if (m_info.head != T("销货单"))
        return;
    const int row = ChosenBill() >= 1 ? ChosenLine() : 0;
    if (row < 1)
        return;
    // The line's own bill code is used and not that of the chosen bill, because after a date or
    // party query the lower grid holds lines of many bills.
    const SlipReturn::LineRef ref{m_lines.Key(row - 1), m_lines.Code(row - 1).toLongLong()};
    // Both boxes of the dialog start with the old price, and the second one holds the new price on
    // return; confirming without a change hands the old price back.
    auto prompt = [](const QString& oldPrice, QString* newPrice) {
        CAmountDlg dlg;
        dlg.m_nMode = 3;
        dlg.m_strValue = oldPrice;
        dlg.m_strValue2 = oldPrice;
        if (dlg.DoModal() != IDOK)
            return false;
        *newPrice = dlg.m_strValue2;
        return true;
    };
    SlipReturn::PriceCells cells;
    const CSaveOutcome r =
        SlipReturn::ChangePrice(*theApp.m_pConnection, OperatorReturnContext(m_strMode, m_bBank), ref, prompt, &cells);
    ShowSaveOutcome(r);
    if (!r.Saved())
        return;
    // the bill's row: the one whose code is the line's bill
    if (!cells.due.isEmpty()) {
        const QString bill = m_lines.Code(row - 1);
        for (int r = 1; r <= ListCount(); ++r)
            if (m_list.Code(r - 1) == bill)
                m_gridList->SetCellText(r, 3, cells.due);
    }
    // Writes a result into the line's cell by field number and skips fields that aren't shown, so
    // the grid matches the database without a new read.
    auto set = [this, row](int field, const QString& text) {
        const int d = field < int(m_lineLayout.columnOf.size()) ? m_lineLayout.columnOf[field] : 0;
        if (d > 0)
            m_gridLines->SetCellText(row, d, text);
    };
    set(9, cells.price);
    set(20, cells.amount);
    set(22, cells.auditor);
    Enable(1178, false);
}

void CSlipQueryDlg::OnAudit()
{
    // every listed bill or line: a list still read is waited for beside the window
    if (!WholeListsBeside(T("审核")))
        return;
    UpdateData(true);
    if (m_info.head != T("销货单"))
        return;
    std::vector<qlonglong> keys;
    // Audit covers every line in the lower grid, not just the chosen one. The keys are therefore
    // collected after the wait above, when m_lines holds the whole list.
    keys.reserve(size_t(LineCount()));
    for (int r = 0; r < LineCount(); ++r)
        keys.push_back(m_lines.Key(r));
    const CSaveOutcome r = SlipReturn::Audit(*theApp.m_pConnection, OperatorReturnContext(m_strMode, m_bBank), keys);
    ShowSaveOutcome(r);
    if (!r.Saved())
        return;
    // Field 22 takes the operator's name in every row, to match what was just saved; if the field
    // isn't shown, nothing is written.
    const int d = m_lineLayout.columnOf.size() > 22 ? m_lineLayout.columnOf[22] : 0;
    if (d > 0)
        for (int r = 1; r <= LineCount(); ++r)
            m_gridLines->SetCellText(r, d, theApp.m_strUser);
    Enable(1179, false);
}

// ---- Printing and the workbook -------------------------------------------------------------------

void CSlipQueryDlg::OnPrintLines()
{
    // a list read whole meanwhile is shown first; one still being read is not waited for:
    // the bill chosen (or the first shown) and the lines shown at the press are printed
    TakeList(false);
    TakeLines(false);
    UpdateData(true);
    g_strPrintRemark.clear();
    // The print columns are global and shared by both print commands. They are zeroed first, so
    // that widths from an earlier print don't bring in columns that this form doesn't want.
    std::fill(std::begin(g_nPrintColumn), std::end(g_nPrintColumn), 0);
    if (ChosenBill() < 1 && ListCount() > 0) {
        // no bill chosen: the first one is chosen, shown and printed
        ChooseFirstBill();
        // Loads the lines of the bill just chosen, so the lines printed belong to the bill whose
        // data fills the form.
        OnListSelChanged(1, 1);
    }
    const int bill = std::max(ChosenBill(), 1);
    SlipPrint::BillFormInput in;
    in.mode = m_strMode;
    in.filter = m_strFilter;
    // The empty first entry makes the positions in in.bill equal to the grid's columns: entry 3 is
    // the text of column 3.
    in.bill << QString();
    for (int c = 1; c < m_gridList->GetCols(); ++c)
        in.bill << m_gridList->GetCellText(bill, c);
    in.firstLine = [this](int f) {
        const int d = f < int(m_lineLayout.columnOf.size()) ? m_lineLayout.columnOf[f] : 0;
        return d > 0 ? m_gridLines->GetCellText(1, d) : QString();
    };
    in.onlyCredit = m_bOnlyCredit;
    in.titleBase = SlipPrint::ReadTitleBase(theApp.m_strDataDir);
    in.appDir = theApp.m_strAppDir;
    in.warehouseName = [](const QString& code) { return theApp.GetWarehouseName(code.trimmed()); };
    const SlipPrint::BillForm form = SlipPrint::MakeBillForm(in);
    for (const auto& [field, width] : form.widths) {
        // The form names fields, while the print array goes by shown column. The upper limit keeps
        // the write inside g_nPrintColumn when the layout has more columns than can be printed.
        const int d = field < int(m_lineLayout.columnOf.size()) ? m_lineLayout.columnOf[field] : 0;
        if (d > 0 && d < PRINT_COLUMNS)
            g_nPrintColumn[d] = width;
    }
    if (form.nameTitle && m_lineLayout.columnOf.size() > 5 && m_lineLayout.columnOf[5] > 0)
        m_gridLines->SetCellText(0, m_lineLayout.columnOf[5], T("名称"));
    g_strPrintRemark = form.remark;
    g_dPrintAmount = form.amount;
    m_gridLines->SetWindowText(form.title);
    PrintTaken(true, form.signature, form.party, form.date);
    // Amount and remark are globals that the print reads, so they are set just before PrintTaken
    // and cleared after it; left standing, they could turn up on the next print.
    g_dPrintAmount = 0;
    g_strPrintRemark.clear();
}

void CSlipQueryDlg::OnPrintList()
{
    // a list read whole meanwhile is shown first; one still being read is not waited for:
    // the rows shown at the press are printed
    TakeList(false);
    UpdateData(true);
    std::fill(std::begin(g_nPrintColumn), std::end(g_nPrintColumn), 0);
    const SlipPrint::ListForm form = SlipPrint::MakeListForm(m_strMode, SlipPrint::ReadTitleBase(theApp.m_strDataDir));
    // Here 1 just marks a column for printing; all others stay at the 0 set above.
    for (int c : form.columns)
        if (c < PRINT_COLUMNS)
            g_nPrintColumn[c] = 1;
    m_gridList->SetWindowText(form.title);
    PrintTaken(false, QString(), QString(), QString());
}

// Makes a copy of the shown rows that a job can read independently. The copied fill gets a source
// with pages of its own, so the job and the grid don't disturb each other's paging. Column numbers
// are shifted as in the grid: by one for the bills, not at all for the lines. Setting up the
// source may throw CDbException, which the callers catch.
std::shared_ptr<CGridRowsTaken> CSlipQueryDlg::TakenRows(bool lines) const
{
    const CGridCtrl* grid = lines ? m_gridLines : m_gridList;
    CDbConnection& conn = *theApp.m_pConnection;
    if (lines) {
        auto fill = std::make_shared<SlipQuery::LineFill>(m_lines);
        fill->source = m_lines.source.ForJob(conn, m_info.lines, QStringLiteral("序号"), kJobPageRows);
        return std::make_shared<CGridRowsTaken>(*grid, [fill](int src, int col) {
            return col <= fill->Columns() ? fill->Text(src, col) : QString();
        });
    }
    auto fill = std::make_shared<SlipQuery::ListFill>(m_list);
    fill->source = m_list.source.ForJob(conn, m_info.head, m_info.code, kJobPageRows);
    return std::make_shared<CGridRowsTaken>(*grid, [fill](int src, int col) {
        return col <= fill->fields ? fill->Text(src, col - 1) : QString();
    });
}

void CSlipQueryDlg::PrintTaken(bool lines, const QString& text1, const QString& text2, const QString& text3)
{
    // the list as shown at the press, its rows read by the job on pages of their own; the
    // lists stay as they are while it prints (a read that ends meanwhile is shown after it)
    std::shared_ptr<CGridRowsTaken> rows;
    try {
        rows = TakenRows(lines);
    } catch (const CDbException& e) {
        AfxMessageBox(e.Description(), MB_OK | MB_ICONWARNING);
        return;
    }
    // Notes whether the timer was running, so it is started again only if a read is still pending.
    // The early return above comes before the stop and so has nothing to restore.
    const bool filling = m_fillTimer->isActive();
    m_fillTimer->stop();
    PrintGrid(*rows, text1, text2, text3, this);
    if (filling)
        m_fillTimer->start();
}

// Describes one grid as a worksheet. The rows go back through taken as well, because the caller
// has to keep them alive for as long as the sheet is being written.
GridSheetRows CSlipQueryDlg::SheetOf(bool lines, std::shared_ptr<CGridRowsTaken>* taken) const
{
    const CGridCtrl* grid = lines ? m_gridLines : m_gridList;
    *taken = TakenRows(lines);
    std::vector<int> columns;
    QStringList titles;
    for (int c = 1; c < grid->GetCols(); ++c) {
        columns.push_back(c);
        // Titles are the full field names, not the heading cells, which are cut to 20 characters.
        // Column 0, the running number, stays out because the loop starts at 1.
        titles << (lines ? m_lineLayout.fields.value(m_lineLayout.fieldAt[c]) : m_listFields.value(c));
    }
    GridSheetRows sheet = (*taken)->Sheet(columns);
    sheet.titles = titles;
    return sheet;
}

void CSlipQueryDlg::OnExportExcel()
{
    // a list read whole meanwhile is shown first; one still being read is not waited for:
    // the rows shown at the press are written
    TakeList(false);
    TakeLines(false);
    UpdateData(true);
    // A function set in s_pfnChooseFile replaces the file dialog, so the export can run without
    // asking. An empty path from either one ends the command before anything is stopped or read.
    const QString path = s_pfnChooseFile ? s_pfnChooseFile()
                                         : QFileDialog::getSaveFileName(this, T("EXCEL导出"),
                                                                        theApp.m_strDataDir + m_strMode + T(".xlsx"),
                                                                        T("Excel 工作簿 (*.xlsx)"));
    if (path.isEmpty())
        return;
    // the lists stay as they are while the job reads them: a read that ends meanwhile is
    // shown after it
    const bool filling = m_fillTimer->isActive();
    // Stopped before the rows are taken, so the lists can't be swapped between making the first
    // sheet and the second. Each way out from here on must start the timer again if it was
    // running.
    m_fillTimer->stop();
    std::shared_ptr<CGridRowsTaken> lines, list;
    std::vector<GridSheetRows> sheets;
    try {
        // The lines come first in the workbook and the bills second.
        sheets = {SheetOf(true, &lines), SheetOf(false, &list)};
    } catch (const CDbException& e) {
        if (filling)
            m_fillTimer->start();
        AfxMessageBox(e.Description(), MB_OK | MB_ICONWARNING);
        return;
    }
    // The function handed over holds lines and list although it returns only the sheets: this
    // keeps the taken rows in existence for as long as the job reads them.
    const bool written = ExportWorkbookBesideWindow(this, path, [lines, list, sheets] { return sheets; });
    if (filling)
        m_fillTimer->start();
    if (written)
        ShowSavedWorkbook(path);
}
