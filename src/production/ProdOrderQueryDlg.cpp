/*
 * Runs the order query screen: the radio buttons, date boxes and find box become statement pairs
 * from ProdOrderQuery::Queries, whose recordsets fill an order grid, a line grid and, for
 * decoration orders, a door-size grid. Filled grids read their texts from a RowTexts over the
 * recordset, while m_edits keeps the original text of changed cells until a save turns them into
 * update rows. Row counts in m_nRows include the header row, so 1 means an empty grid. Focus
 * drives the next list down: an order loads its lines, a line its sizes. A content query may read
 * beside the window; opening other rows abandons it first.
 */
#include "production/ProdOrderQueryDlg.h"

#include "common/ChoiceGridCtrl.h"
#include "common/CommandGuard.h"
#include "common/DetailListDlg.h"
#include "common/DlgItem.h"
#include "common/SaveBoxes.h"
#include "common/ScreenOpeners.h"
#include "common/SplitterBar.h"
#include "core/MessageBox.h"
#include "core/Utf8.h"
#include "core/VendaronApp.h"
#include "db/Connection.h"
#include "db/Recordset.h"
#include "db/ValueText.h"
#include "production/MaterialCheck.h"
#include "production/OrderExcel.h"
#include "production/PlanRelease.h"
#include "production/ProcessDiagram.h"
#include "production/ProdLineDlg.h"
#include "production/ProdOrderSave.h"
#include "db/DbValues.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDate>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <set>

namespace {

const QColor kBackground(255, 255, 224);
const QColor kSizeBackground(70, 160, 80);

// Grid numbers start at 1, while m_edits, m_texts and m_nRows are indexed by grid - 1. OnDelete
// takes a number outside 1 to 3 as no active grid.
enum { GridOrders = 1, GridLines = 2, GridSizes = 3 };

} // namespace

// Builds the controls only; mode, rights and data wait for OnInitDialog, so m_strMode has to be
// set before that runs. The parent is kept because the process diagram is drawn on it and the
// order entry opens from it.
CProdOrderQueryDlg::CProdOrderQueryDlg(QWidget* parent)
    : CResizableDlg(IDD, parent), m_pParentWnd(parent)
{
    BuildControls();
}

CProdOrderQueryDlg::~CProdOrderQueryDlg() = default;

// Places the controls for a dialog of 1000 × 640 and gives each a numeric id, by which Button,
// Show, Enable and the anchor rules reach it. The connections come last, since Button(id) can only
// find a control that exists.
void CProdOrderQueryDlg::BuildControls()
{
    setWindowTitle(T("生产单查询"));
    resize(1000, 640);
    auto place = [this](QWidget* w, int id, int x, int y, int cx, int cy) {
        SetDlgCtrlID(w, id);
        w->setGeometry(x, y, cx, cy);
    };
    auto button = [&](int id, const char* caption, int x, int y, int cx) {
        auto* b = new QPushButton(T(caption), this);
        // Push buttons in a dialog are auto-default in Qt, so without this Enter in a text box
        // would press one of them.
        b->setAutoDefault(false);
        place(b, id, x, y, cx, 26);
        return b;
    };
    auto edit = [&](int id, int x, int y, int cx) {
        auto* e = new QLineEdit(this);
        place(e, id, x, y, cx, 22);
        return e;
    };
    auto check = [&](int id, const char* caption, int x, int y, int cx) {
        auto* c = new QCheckBox(T(caption), this);
        place(c, id, x, y, cx, 22);
        return c;
    };

    m_pOrderBox = new QGroupBox(T("订单"), this);
    place(m_pOrderBox, 1007, 4, 0, 992, 206);
    m_wndOrderGrid = new CChoiceGridCtrl(this);
    m_wndOrderGrid->SetDlgCtrlID(1001);
    place(m_wndOrderGrid, 1001, 10, 18, 980, 182);
    // A hidden placeholder for the strip between the two boxes: OnInitDialog reads its geometry
    // for the splitter, which takes over id 1021.
    auto* bar = new QLabel(this);
    place(bar, 1021, 4, 208, 992, 5);
    bar->hide();
    bar->setEnabled(false);
    m_pLineBox = new QGroupBox(T("订单明细"), this);
    place(m_pLineBox, 1008, 4, 214, 992, 250);
    m_wndLineGrid = new CChoiceGridCtrl(this);
    m_wndLineGrid->SetDlgCtrlID(1002);
    place(m_wndLineGrid, 1002, 10, 232, 980, 226);
    // The door sizes lie over the lower part of the line grid (y 350 to 458 within 232 to 458), so
    // they stay hidden unless the mode has them.
    m_wndSizeGrid = new CChoiceGridCtrl(this);
    m_wndSizeGrid->SetDlgCtrlID(1031);
    place(m_wndSizeGrid, 1031, 10, 350, 980, 108);
    m_wndSizeGrid->hide();
    m_wndProgress = new QProgressBar(this);
    place(m_wndProgress, 1190, 4, 466, 992, 8);
    m_wndProgress->hide();

    // status, sort, dates
    m_pStatus = new QButtonGroup(this);
    const char* statuses[] = {"未下单", "已下单", "已完成", "已取消", "已发货"};
    // The ids run from 1077 to 1081, while the group numbers 0 to 4 are the status numbers that
    // Queries::Status takes.
    for (int i = 0; i < 5; ++i) {
        auto* r = new QRadioButton(T(statuses[i]), this);
        place(r, 1077 + i, 8 + 66 * i, 478, 64, 22);
        m_pStatus->addButton(r, i);
    }
    m_pSort = check(1075, "按交货日期排序", 340, 478, 120);
    m_pDateFrom = edit(1142, 466, 478, 90);
    m_pDateTo = edit(1143, 560, 478, 90);
    button(1125, "<", 654, 476, 24);
    button(1124, ">", 680, 476, 24);
    button(1164, "日期查询", 708, 476, 70);
    button(1289, "编号查询", 782, 476, 70);

    // the find box, then the boxes and the release with its date, which keep their places
    // at the right as the find box widens with the screen
    m_pQuery = edit(1098, 8, 508, 490);
    m_pSelectAll = check(1096, "全选", 506, 508, 60);
    m_pSelectAll->hide();
    m_pMultiLine = check(1095, "多行打印", 570, 508, 84);
    m_pMultiLine->hide();
    // The box displays a choice rather than taking one: OnPrintMulti and OnPrintSingle set it.
    m_pMultiLine->setEnabled(false);
    button(1235, "下生产单", 658, 506, 76)->hide();
    Enable(1235, false);
    auto* releaseLabel = new QLabel(T("下生产单日期"), this);
    place(releaseLabel, 1236, 740, 508, 90, 22);
    releaseLabel->hide();
    m_pReleaseDate = edit(1144, 832, 508, 110);
    m_pReleaseDate->hide();

    struct Def {
        int id;
        const char* caption;
        int width;
    };
    const Def defs[] = {{5, "内容查询", 64},  {1181, "详细", 44},     {1013, "删除", 44},   {1, "保存订单", 70},
                        {1191, "保存明细", 64}, {1012, "增加产品", 64}, {1036, "EXCEL", 52}, {1018, "多行打印", 64},
                        {1019, "单行打印", 64}, {1020, "打印合格证", 76}, {1022, "派工情况", 64}, {1245, "用料计算", 64},
                        {2, "返回", 52}};
    int x = 8;
    // Each button starts 4 pixels after the one before: 内容查询 covers x 8 to 72, so 详细 starts at 76.
    // Hidden buttons keep their place in the row.
    for (const Def& d : defs) {
        button(d.id, d.caption, x, 540, d.width);
        x += d.width + 4;
    }
    // The changing commands start closed; OnInitDialog opens them for an operator who may change
    // orders.
    Show(1013, false);
    Enable(1013, false);
    Enable(1, false);
    Enable(1191, false);
    Enable(1012, false);
    Show(1020, false);
    Enable(1020, false);
    Show(1022, false);
    Show(1245, false);

    // Polls every 10 ms for the lists a content query reads beside the window. It is started there
    // and stopped by TakeFound or DropPendingFill.
    m_fillTimer = new QTimer(this);
    m_fillTimer->setInterval(10);
    connect(m_fillTimer, &QTimer::timeout, this, [this] { TakeFound(false); });

    // idClicked comes from a click only, so UpdateData(false) can set a button without starting a
    // query.
    connect(m_pStatus, &QButtonGroup::idClicked, this, [this] { OnStatus(); });
    ConnectCommand(m_pSort, this, [this] { OnSortByDelivery(); });
    ConnectCommand(Button(5), this, [this] { OnContentQuery(); });
    ConnectCommand(Button(1164), this, [this] { OnDateQuery(); });
    ConnectCommand(Button(1125), this, [this] { OnPrevDay(); });
    ConnectCommand(Button(1124), this, [this] { OnNextDay(); });
    ConnectCommand(Button(1289), this, [this] { OnNumberQuery(); });
    ConnectCommand(Button(1), this, [this] { OnOK(); });
    ConnectCommand(Button(1191), this, [this] { OnSaveLines(); });
    ConnectCommand(Button(1181), this, [this] { OnLineDetail(); });
    ConnectCommand(Button(1018), this, [this] { OnPrintMulti(); });
    ConnectCommand(Button(1019), this, [this] { OnPrintSingle(); });
    ConnectCommand(m_pSelectAll, this, [this] { OnSelectAll(); });
    ConnectCommand(Button(1022), this, [this] { OnDispatchState(); });
    ConnectCommand(Button(2), this, [this] { OnCancel(); });
    ConnectCommand(Button(1013), this, [this] { OnDelete(); });
    ConnectCommand(Button(1012), this, [this] { OnAddProduct(); });
    ConnectCommand(Button(1235), this, [this] { OnRelease(); });
    ConnectCommand(Button(1245), this, [this] { OnCalcMaterial(); });
    ConnectCommand(Button(1020), this, [this] { OnPrintCertificate(); });
    ConnectCommand(Button(1036), this, [this] { OnExcel(); });

    for (int g : {GridOrders, GridLines, GridSizes}) {
        connect(Grid(g), &CGridCtrl::GridNotify, this, [this, g](const GRID_NOTIFY& n) {
            // Notifications raised while the program rebuilds a grid are ignored, so they neither
            // start a query nor count as edits.
            if (m_bFilling)
                return;
            if (n.hdr.code == GRIDN_ENTERCELL) {
                if (g == GridOrders)
                    OnOrderFocus(n.nRow, n.nCol);
                else if (g == GridLines)
                    OnLineFocus(n.nRow, n.nCol);
                else
                    OnSizeFocus(n.nRow, n.nCol);
            } else if (n.hdr.code == GRIDN_BEGINEDIT && n.nRow >= 1) {
                // emplace leaves an existing entry alone, so the stored text is the one from
                // before the first change, however often the cell is edited.
                EditsOf(g).emplace(std::pair{n.nRow, n.nCol}, Grid(g)->GetCellText(n.nRow, n.nCol));
            } else if (n.hdr.code == GRIDN_ENDEDIT && n.nRow >= 1) {
                auto& edits = EditsOf(g);
                const auto it = edits.find({n.nRow, n.nCol});
                // A cell typed back to its original text is no edit any more: "5" changed to "7"
                // and then to "5" leaves nothing to save.
                if (it != edits.end() && it->second == Grid(g)->GetCellText(n.nRow, n.nCol))
                    edits.erase(it);
            }
        });
    }
}

QPushButton* CProdOrderQueryDlg::Button(int id) const
{
    return qobject_cast<QPushButton*>(GetDlgItem(id));
}

void CProdOrderQueryDlg::Show(int id, bool shown)
{
    if (QWidget* w = GetDlgItem(id))
        w->setVisible(shown);
}

void CProdOrderQueryDlg::Enable(int id, bool enabled)
{
    if (QWidget* w = GetDlgItem(id))
        w->setEnabled(enabled);
}

// Any number other than the first two gives the size grid, so a number that may be unset has to be
// checked by the caller, as OnDelete does.
CChoiceGridCtrl* CProdOrderQueryDlg::Grid(int grid) const
{
    return grid == GridOrders ? m_wndOrderGrid : grid == GridLines ? m_wndLineGrid : m_wndSizeGrid;
}

const ProdOrderQuery::Layout& CProdOrderQueryDlg::LayoutOf(int grid) const
{
    return grid == GridOrders ? m_orderLayout : grid == GridLines ? m_lineLayout : m_sizeLayout;
}

// Maps {row, column} of the grid to the text before the change; the new text is in the grid
// itself. The row numbers hold only until the next fill.
std::map<std::pair<int, int>, QString>& CProdOrderQueryDlg::EditsOf(int grid)
{
    return m_edits[grid - 1];
}

int CProdOrderQueryDlg::exec()
{
    return ExecOnce();
}

// ---- Opening -------------------------------------------------------------------------------------

bool CProdOrderQueryDlg::OnInitDialog()
{
    // The order of the steps counts: the right is settled before the database is asked, the
    // layouts come from the table columns before any fill, and the first query runs last because
    // it needs both.
    CResizableDlg::OnInitDialog();
    // ModeOf also fills m_mode. A text that names no mode is refused with the same message as a
    // missing right.
    const QString refusal = ProdOrderQuery::ModeOf(m_strMode, &m_mode) ? ProdOrderQuery::OpenRefusal(g_nRights)
                                                                       : NoRightText();
    if (!refusal.isEmpty()) {
        AfxMessageBox(refusal, MB_OK | MB_ICONINFORMATION);
        EndDialog(IDCANCEL);
        return false;
    }
    m_bWarehouse = WarehouseFlags(g_nRights);
    const bool mayChange = ProdOrderQuery::MayChange(g_nRights);
    const bool ostrel = theApp.m_strCompany.contains(QLatin1String("Ostrel"));
    if (mayChange) {
        Enable(1, true);
        Enable(1191, true);
        Show(1013, true);
        Enable(1012, true);
    }

    // The rules name controls by id and say how each follows a resize: moved, widened or
    // stretched.
    m_rules = {{1, ANCHOR_MOVE_XY, 100},    {2, ANCHOR_MOVE_XY, 100},    {1018, ANCHOR_MOVE_XY, 100},
               {1019, ANCHOR_MOVE_XY, 100}, {1020, ANCHOR_MOVE_XY, 100}, {1181, ANCHOR_MOVE_XY, 100},
               {5, ANCHOR_MOVE_XY, 100},    {1095, ANCHOR_MOVE_XY, 100}, {1191, ANCHOR_MOVE_XY, 100},
               {1013, ANCHOR_MOVE_XY, 100}, {1036, ANCHOR_MOVE_XY, 100}, {1022, ANCHOR_MOVE_XY, 100},
               {1245, ANCHOR_MOVE_XY, 100}, {1012, ANCHOR_MOVE_XY, 100}, {1001, ANCHOR_SIZE_X, 100},
               {1007, ANCHOR_SIZE_X, 100},  {1021, ANCHOR_SIZE_X, 100},  {1008, ANCHOR_SIZE_XY, 100},
               {1098, ANCHOR_SIZE_X_MOVE_Y, 100}, {1190, ANCHOR_SIZE_X_MOVE_Y, 100}};
    // the lowest grid takes the height the dialog gains
    m_rules.push_back({1002, m_mode.decoration ? ANCHOR_SIZE_X : ANCHOR_SIZE_XY, 100});
    m_rules.push_back({1031, ANCHOR_SIZE_XY, 100});
    for (int id : {1077, 1078, 1079, 1080, 1081, 1142, 1143, 1164, 1075, 1125, 1124, 1289})
        m_rules.push_back({id, ANCHOR_MOVE_Y, 100});
    // right of the widening find box
    for (int id : {1096, 1235, 1236, 1144})
        m_rules.push_back({id, ANCHOR_MOVE_XY, 100});
    // This hands over a pointer into m_rules; a push_back afterwards could move that storage, so
    // all rules are collected first.
    SetLayout(m_rules.data(), int(m_rules.size()));

    // The operator's warehouse condition is fixed here for as long as the dialog lives; the query
    // handlers take their statements from this one object.
    m_queries.emplace(m_mode, ProdOrderQuery::WarehouseFilter(g_nRights, theApp.m_strCompany));
    setWindowTitle(m_mode.parts ? m_strMode : T("订单"));

    // The planning controls need both the right to change and an edition other than the trading
    // one.
    if (mayChange && !theApp.m_bTradingEdition) {
        for (int id : {1235, 1245, 1144, 1236, 1096, 1020, 1095, 1, 1191, 1012})
            Show(id, true);
        Show(1022, !ostrel);
    }
    // Has to follow the block above: it takes 下生产单 away again, as OnRelease does nothing for parts
    // orders, and shows 用料计算 and 派工情况 in either edition.
    if (m_mode.parts) {
        Show(1235, false);
        Button(1)->setText(T("保存配件单"));
        if (mayChange) {
            Show(1245, true);
            Show(1022, true);
        }
        m_pOrderBox->setTitle(m_strMode);
        m_pLineBox->setTitle(m_strMode + T("明细"));
    }

    try {
        CDbConnection& conn = *theApp.m_pConnection;
        const QDate today = QDate::currentDate();
        m_strDateTo = ProdOrderQuery::DayText(today);
        m_strDateFrom = ProdOrderQuery::OpeningFromDate(conn, *m_queries, today);
        // The release date starts at tomorrow: opened on 2011-3-5, the box shows 2011-3-6.
        m_strReleaseDate = ProdOrderQuery::DayText(today.addDays(1));

        m_orderLayout = ProdOrderQuery::OrderLayout(m_mode, conn.Columns(m_mode.orders));
        m_orderIndex = ProdOrderQuery::TextIndexColumns(conn, m_mode.orders);
        m_lineIndex = ProdOrderQuery::TextIndexColumns(conn, m_mode.lines);
        BuildGrid(*m_wndOrderGrid, m_orderLayout, kBackground);
        const QStringList choices = ProdOrderQuery::StatusChoices();
        // The status words go into slots 1 and up of column 8, which exists only when the layout
        // has at least nine columns.
        if (!ostrel && m_orderLayout.Columns() > 8)
            for (int i = 0; i < choices.size(); ++i)
                m_wndOrderGrid->m_strChoices[8][i + 1] = choices[i];

        m_lineLayout = ProdOrderQuery::LineLayout(m_mode, conn.Columns(m_mode.lines), g_nRights, theApp.m_strCompany);
        BuildGrid(*m_wndLineGrid, m_lineLayout, kBackground);
        if (m_strMode == T("生产单"))
            m_wndLineGrid->SetColumnResize(false);
        // Field 8 may stand in any column or in none (-1), and the choice table has only
        // CHOICE_COLUMNS columns, so the index is checked before it is written to.
        const int statusCol = m_lineLayout.ColumnOf(8);
        if (!ostrel && statusCol > 0 && statusCol < CHOICE_COLUMNS)
            for (int i = 0; i < choices.size(); ++i)
                m_wndLineGrid->m_strChoices[statusCol][i + 1] = choices[i];

        if (m_mode.decoration) {
            m_wndSizeGrid->show();
            m_sizeLayout = ProdOrderQuery::SizeLayout(conn.Columns(T("门窗尺寸")));
            BuildGrid(*m_wndSizeGrid, m_sizeLayout, kSizeBackground);
        } else {
            // the line grid reaches down over the place of the door sizes
            QRect r = m_wndLineGrid->geometry();
            r.setBottom(m_wndSizeGrid->geometry().bottom());
            m_wndLineGrid->setGeometry(r);
        }
    } catch (const CDbException& e) {
        AfxMessageBox(e.Description(), MB_OK | MB_ICONWARNING);
        EndDialog(IDCANCEL);
        return false;
    }

    QWidget* placeholder = GetDlgItem(1021);
    m_wndSplitter = new CSplitterBar(this);
    m_wndSplitter->Create(0, placeholder->geometry(), this, 1021);
    m_wndSplitter->SetRange(200, 500);
    connect(m_wndSplitter, &CSplitterBar::SplitterMoved, this,
            [this](const SPLITTER_NMHDR& n) { OnSplitterMoved(n.nDelta); });

    PlaceOverMainPane();
    // The boxes must hold the dates before OnDateQuery runs, because that begins by reading the
    // boxes back into the members and would otherwise find them empty.
    UpdateData(false);
    OnDateQuery();
    return true;
}

// Reduces a grid to its header row and sets its columns. Titles and widths are indexed by field,
// not by column, hence the step through fieldAt.
void CProdOrderQueryDlg::BuildGrid(CChoiceGridCtrl& grid, const ProdOrderQuery::Layout& layout,
                                   const QColor& background)
{
    m_bFilling = true;
    grid.SetCellsEditable(true);
    grid.SetBodyBkColor(background);
    grid.ResizeRows(1);
    grid.ResizeCols(layout.Columns());
    grid.SetHeaderRows(1);
    grid.SetHeaderCols(1);
    for (int c = 0; c < layout.Columns(); ++c) {
        const int k = layout.fieldAt[size_t(c)];
        grid.SetCellText(0, c, layout.titles[k]);
        grid.SetColPixels(c, layout.width[size_t(k)]);
        grid.SetColumnFormat(c, DT_CENTER | DT_WORDBREAK | DT_NOPREFIX);
    }
    m_bFilling = false;
}

// ---- Controls --------------------------------------------------------------------------------------

void CProdOrderQueryDlg::UpdateData(bool save)
{
    // true copies the controls into the members, false the members into the controls. A handler
    // that ends with false must have begun with true, or it overwrites what the user has typed in
    // the other boxes.
    if (save) {
        m_nStatus = m_pStatus->checkedId();
        m_bSortByDelivery = m_pSort->isChecked();
        m_strDateFrom = m_pDateFrom->text();
        m_strDateTo = m_pDateTo->text();
        m_strQuery = m_pQuery->text();
        m_strReleaseDate = m_pReleaseDate->text();
        m_bMultiLine = m_pMultiLine->isChecked();
        m_bSelectAll = m_pSelectAll->isChecked();
        return;
    }
    // With status -1 no button is touched, so one that is checked stays checked.
    if (m_nStatus >= 0 && m_pStatus->button(m_nStatus))
        m_pStatus->button(m_nStatus)->setChecked(true);
    m_pSort->setChecked(m_bSortByDelivery);
    m_pDateFrom->setText(m_strDateFrom);
    m_pDateTo->setText(m_strDateTo);
    m_pQuery->setText(m_strQuery);
    m_pReleaseDate->setText(m_strReleaseDate);
    m_pMultiLine->setChecked(m_bMultiLine);
    m_pSelectAll->setChecked(m_bSelectAll);
}

// Reads by field number, which keeps callers free of the column arrangement. The text includes
// unsaved edits; a field without a column gives an empty text, just like an empty cell.
QString CProdOrderQueryDlg::CellOfField(int grid, int row, int field) const
{
    const int c = LayoutOf(grid).ColumnOf(field);
    return c < 0 ? QString() : Grid(grid)->GetCellText(row, c);
}

// Changes a cell as though the user had typed it, so the next save includes it. A field without a
// column is passed over.
void CProdOrderQueryDlg::EditCellOfField(int grid, int row, int field, const QString& text)
{
    const int c = LayoutOf(grid).ColumnOf(field);
    if (c >= 0)
        SetEdited(grid, row, c, text);
}

// Records the shown text as the original before overwriting it. Rows outside 1 to m_nRows - 1 and
// texts that are shown already change nothing, so callers may write back values without checking
// them.
void CProdOrderQueryDlg::SetEdited(int grid, int row, int col, const QString& text)
{
    CChoiceGridCtrl* g = Grid(grid);
    if (row < 1 || row >= m_nRows[grid - 1])
        return;
    const QString shown = g->GetCellText(row, col);
    if (shown == text)
        return;
    EditsOf(grid).emplace(std::pair{row, col}, shown);
    g->SetCellText(row, col, text);
}

// Gives grid columns, not fields, since ContentRecords skips by column; an entry may be -1. If
// these columns were searched, a hit would tell an operator without the right what price a line
// has.
std::vector<int> CProdOrderQueryDlg::PriceColumns() const
{
    if (ProdOrderQuery::MaySeePrices(g_nRights))
        return {};
    return {m_lineLayout.ColumnOf(23), m_lineLayout.ColumnOf(24)};
}

// The saving, deleting, adding and releasing commands ask this themselves, so they don't depend on
// the state of their buttons.
bool CProdOrderQueryDlg::CheckChangeRight()
{
    if (ProdOrderQuery::MayChange(g_nRights))
        return true;
    AfxMessageBox(NoRightText(), MB_OK | MB_ICONINFORMATION);
    return false;
}

// ---- Fills -----------------------------------------------------------------------------------------

std::shared_ptr<CRecordset> CProdOrderQueryDlg::Open(const SqlText& q)
{
    // rows asked for now replace what a content query still reads
    DropPendingFill();
    // The recordset is shared between the dialog's member and the RowTexts behind the grid, so the
    // grid can go on reading after the member is replaced. If the open throws, the caller's member
    // keeps its old recordset.
    auto rs = std::make_shared<CRecordset>();
    rs->Open(*theApp.m_pConnection, q.sql, q.params);
    return rs;
}

// Shows the chosen records without copying their texts: the grid asks the RowTexts for a cell when
// it needs it. A null recordset isn't expected here; FillOrderGrid, FillLineGrid and FillSizeGrid
// clear the grid in that case.
void CProdOrderQueryDlg::FillGrid(int grid, std::shared_ptr<CRecordset> rs, const std::vector<int>& records)
{
    CChoiceGridCtrl* g = Grid(grid);
    m_bFilling = true;
    g->ResizeRows(1);
    // Edits are keyed by row number, and after the fill the same number means another record, so
    // unsaved edits end here.
    EditsOf(grid).clear();
    auto texts = std::make_shared<ProdOrderQuery::RowTexts>(std::move(rs), LayoutOf(grid), records,
                                                             grid == GridSizes);
    m_texts[grid - 1] = texts;
    const int n = texts->Rows();
    // The row source counts from 0 and the grid from 1: grid row 1 asks for row 0 and shows "1" in
    // column 0. The lambda owns a share of the texts, which keeps them alive for the grid.
    g->SetRowSource(1, n, [texts](int row, int col) {
        return col == 0 ? QString::asprintf("%d", row + 1) : texts->Text(row, col);
    });
    for (int r = 1; r <= n; ++r)
        g->SetRowPixels(r, 18);
    // The header row is counted: three records give 4, and the loops over r < m_nRows then visit
    // rows 1 to 3.
    m_nRows[grid - 1] = n + 1;
    g->Invalidate();
    m_bFilling = false;
    if (grid == GridLines)
        DropSizes();
}

// The door sizes listed belong to a line of the lines listed before: a refill of the lines
// drops them (no size command then acts for a line the grid no longer shows).
void CProdOrderQueryDlg::DropSizes()
{
    // The key is dropped even when no sizes are listed, so that no later total is written to a
    // line by an old key.
    m_strSizeLineKey.clear();
    if (!m_sizes && m_nRows[GridSizes - 1] <= 1)
        return;
    // ClearGrid calls DropSizes only for the line grid, so clearing the size grid from here
    // doesn't loop.
    m_sizes.reset();
    ClearGrid(GridSizes);
}

// Leaves the header row alone and forgets the unsaved edits and the texts of the grid. Clearing
// the lines takes their sizes along.
void CProdOrderQueryDlg::ClearGrid(int grid)
{
    m_bFilling = true;
    Grid(grid)->ResizeRows(1);
    Grid(grid)->Invalidate();
    m_bFilling = false;
    EditsOf(grid).clear();
    m_texts[grid - 1].reset();
    m_nRows[grid - 1] = 1;
    if (grid == GridLines)
        DropSizes();
}

// Without a list of records this shows the valid orders, leaving out the reserved headers; a
// content query passes the records it found instead.
void CProdOrderQueryDlg::FillOrderGrid(const std::vector<int>* records)
{
    if (!m_orders)
        return ClearGrid(GridOrders);
    FillGrid(GridOrders, m_orders, records ? *records : ProdOrderQuery::ValidOrders(*m_orders));
}

// A null list means every record. The material check follows each fill of the lines, so its work
// grows with the number of rows shown.
void CProdOrderQueryDlg::FillLineGrid(const std::vector<int>* records)
{
    if (!m_rsLines)
        return ClearGrid(GridLines);
    FillGrid(GridLines, m_rsLines, records ? *records : ProdOrderQuery::AllRecords(*m_rsLines));
    CheckLineMaterials();
}

// Paints every line red or green by whether its materials are in stock.
void CProdOrderQueryDlg::CheckLineMaterials()
{
    const int n = m_nRows[GridLines - 1] - 1;
    // Every row starts as NoComposition, so after a database error halfway the unchecked rows
    // still have a result and the vector still matches the grid.
    m_lineResults.assign(size_t(std::max(n, 0)), MaterialCheck::NoComposition);
    QStringList messages;
    try {
        CMaterialCheck check(*theApp.m_pConnection, theApp.m_strDataDir, QStringLiteral("未下单"));
        for (int r = 1; r <= n; ++r) {
            const int result = check.CheckRow(CellOfField(GridLines, r, 5), CellOfField(GridLines, r, 3),
                                              CellOfField(GridLines, r, 7), CellOfField(GridLines, r, 8));
            m_lineResults[size_t(r - 1)] = result;
            m_wndLineGrid->SetRowBkColor(r, MaterialCheck::ColourOf(result));
        }
        // Several lines can give the same message; it is shown once, in a single box at the end.
        for (const QString& m : check.Messages())
            if (!messages.contains(m))
                messages << m;
    } catch (const CDbException& e) {
        messages << e.Description();
    }
    m_wndLineGrid->Invalidate();
    if (!messages.isEmpty())
        AfxMessageBox(messages.join(QLatin1Char('\n')), MB_OK | MB_ICONINFORMATION);
}

// Shows m_sizes and carries their totals upward: the quantity goes into the owning line as an
// edit, the summary text into the find box.
void CProdOrderQueryDlg::FillSizeGrid()
{
    if (!m_sizes)
        return ClearGrid(GridSizes);
    FillGrid(GridSizes, m_sizes, ProdOrderQuery::AllRecords(*m_sizes));
    std::vector<ProdOrderQuery::SizeRow> rows;
    // The rows are read from the grid by column number, so a total is made of the texts as
    // displayed.
    for (int r = 1; r < m_nRows[GridSizes - 1]; ++r) {
        auto cell = [&](int c) { return m_wndSizeGrid->GetCellText(r, c); };
        rows.push_back({cell(7), cell(14), cell(17), cell(18), cell(21)});
    }
    const ProdOrderQuery::SizeTotals totals = ProdOrderQuery::SizeTotalsOf(rows);
    // the totals are the quantity of the line whose sizes these are (a line without sizes
    // keeps its own), found by its key among the lines listed
    int line = -1;
    for (int r = 1; r < m_nRows[GridLines - 1] && !m_strSizeLineKey.isEmpty(); ++r)
        if (CellOfField(GridLines, r, 1) == m_strSizeLineKey) {
            line = r;
            break;
        }
    if (!rows.empty() && line > 0) {
        EditCellOfField(GridLines, line, 7, totals.quantity);
        m_wndLineGrid->RedrawRow(line);
    }
    // The find box doubles as the display of the totals, so a text typed there before is replaced.
    m_strQuery = totals.box;
    m_pQuery->setText(m_strQuery);
}

// Lists the door sizes of one line. A row below 1 or a line without a key just empties the size
// grid. DropSizes has to come first, as it clears the key that FillSizeGrid later uses to find the
// owning line. A database error goes on to the caller.
void CProdOrderQueryDlg::OpenSizes(int lineRow)
{
    DropSizes();
    const QString key = lineRow >= 1 ? CellOfField(GridLines, lineRow, 1) : QString();
    if (key.isEmpty())
        return;
    m_strSizeLineKey = key;
    m_sizes = Open(ProdOrderQuery::Queries::SizesOfLine(key));
    FillSizeGrid();
}

// The orders are shown before the lines are read, and one catch covers both, so an error in either
// ends the run with a single message.
void CProdOrderQueryDlg::RunBoth(const std::pair<SqlText, SqlText>& q)
{
    try {
        m_orders = Open(q.first);
        FillOrderGrid();
        m_rsLines = Open(q.second);
        FillLineGrid();
    } catch (const CDbException& e) {
        AfxMessageBox(e.Description(), MB_OK | MB_ICONWARNING);
    }
}

// ---- Queries ---------------------------------------------------------------------------------------

void CProdOrderQueryDlg::OnStatus()
{
    UpdateData(true);
    RunBoth(m_queries->Status(m_nStatus, m_bSortByDelivery));
}

// Runs the status query again with the new sort order; a date or content query shown before is not
// repeated.
void CProdOrderQueryDlg::OnSortByDelivery()
{
    OnStatus();
}

// Lists the period between the two boxes. When either holds no real date, the grids stay as they
// are and no message appears.
void CProdOrderQueryDlg::OnDateQuery()
{
    UpdateData(true);
    const auto from = ProdOrderQuery::BoxDate(m_strDateFrom);
    const auto to = ProdOrderQuery::BoxDate(m_strDateTo);
    if (!from || !to)
        return;
    // A find text that begins with "00" is taken as a warehouse code: "0012" narrows both lists,
    // while "12" is ignored here.
    const QString warehouse = m_strQuery.startsWith(QLatin1String("00")) ? m_strQuery : QString();
    RunBoth(m_queries->Dates(*from, *to, warehouse, m_bSortByDelivery));
}

// Shows the orders and lines of the period that contain the find text; an empty text gives the
// whole period. The statements fetch a superset and ContentRecords picks from it. Where the
// connection can't be read beside the window, this happens at once; otherwise two reads are
// started and TakeFound shows them later.
void CProdOrderQueryDlg::OnContentQuery()
{
    UpdateData(true);
    const auto from = ProdOrderQuery::BoxDate(m_strDateFrom);
    const auto to = ProdOrderQuery::BoxDate(m_strDateTo);
    if (!from || !to)
        return;
    const auto q = m_queries->Content(*from, *to, m_bSortByDelivery);
    if (m_strQuery.isEmpty()) {
        RunBoth(q);
        return;
    }
    // An earlier search still under way ends here, so its hits can't be paired with the new
    // recordsets.
    DropPendingFill();
    try {
        // the engine finds the few rows that may hold the text; ContentRecords picks them
        const auto found = m_queries->Content(*from, *to, m_bSortByDelivery,
                                              {m_strQuery, &m_orderLayout, &m_lineLayout, PriceColumns(),
                                               theApp.m_pConnection->IsServer(), m_orderIndex, m_lineIndex});
        CDbConnection& conn = *theApp.m_pConnection;
        if (!CRecordsetReader::CanReadBeside(conn)) {
            m_orders = Open(found.first);
            const std::vector<int> orders = ProdOrderQuery::ContentRecords(*m_orders, m_orderLayout, m_strQuery);
            FillOrderGrid(&orders);
            m_rsLines = Open(found.second);
            const std::vector<int> lines =
                ProdOrderQuery::ContentRecords(*m_rsLines, m_lineLayout, m_strQuery, PriceColumns());
            FillLineGrid(&lines);
            return;
        }
        // a search of a long period takes a while on a server: both lists are read and
        // searched beside the window, and each shows when it is there
        auto orders = std::make_shared<std::vector<int>>();
        auto lines = std::make_shared<std::vector<int>>();
        CReadBesideOptions orderOptions;
        // The search works on its own copies of the layout and text and on a shared result list,
        // because it runs beside the window while the dialog's members may change.
        orderOptions.then = [orders, layout = m_orderLayout, text = m_strQuery](CRecordset& rs) {
            *orders = ProdOrderQuery::ContentRecords(rs, layout, text);
        };
        CReadBesideOptions lineOptions;
        lineOptions.then = [lines, layout = m_lineLayout, text = m_strQuery, skip = PriceColumns()](CRecordset& rs) {
            *lines = ProdOrderQuery::ContentRecords(rs, layout, text, skip);
        };
        // The members share the lists that the searches fill. If a read is abandoned, its callback
        // still owns its list, so dropping the members doesn't pull it away.
        m_foundOrders = orders;
        m_foundLines = lines;
        m_orderRead.Start(conn, found.first.sql, found.first.params, std::move(orderOptions));
        m_lineRead.Start(conn, found.second.sql, found.second.params, std::move(lineOptions));
        m_fillTimer->start();
    } catch (const CDbException& e) {
        // When the second read fails to start, the first is abandoned too, so half a search is
        // never shown.
        DropPendingFill();
        AfxMessageBox(e.Description(), MB_OK | MB_ICONWARNING);
    }
}

// Forgets a content query in progress; with none pending it changes nothing, which is why Open can
// call it before each read.
void CProdOrderQueryDlg::DropPendingFill()
{
    m_orderRead.Abandon();
    m_lineRead.Abandon();
    m_foundOrders.reset();
    m_foundLines.reset();
    if (m_fillTimer)
        m_fillTimer->stop();
}

// Shows the results of a content query as they arrive. The timer calls it with wait false and it
// takes only what is ready; with wait true it goes to Take without asking. Both lists may be shown
// in one call.
void CProdOrderQueryDlg::TakeFound(bool wait)
{
    CDbConnection& conn = *theApp.m_pConnection;
    try {
        if (m_orderRead.IsStarted() && (wait || m_orderRead.IsReady())) {
            std::unique_ptr<CRecordset> rs = m_orderRead.Take(conn);
            m_orders = std::move(rs);
            const auto records = std::move(m_foundOrders);
            // Filling the orders doesn't go through Open, which would abandon the line read that
            // may still be running.
            FillOrderGrid(records.get());
        }
        // the lines after their orders, as the window-thread query shows them
        if (!m_orderRead.IsStarted() && m_lineRead.IsStarted() && (wait || m_lineRead.IsReady())) {
            std::unique_ptr<CRecordset> rs = m_lineRead.Take(conn);
            m_rsLines = std::move(rs);
            const auto records = std::move(m_foundLines);
            FillLineGrid(records.get());
        }
    } catch (const CDbException& e) {
        DropPendingFill();
        AfxMessageBox(e.Description(), MB_OK | MB_ICONWARNING);
        return;
    }
    // The timer goes on while either list is outstanding.
    if (!IsFillPending())
        m_fillTimer->stop();
}

// Brings a pending content query to its end at once, for a caller that needs the filled grids;
// with nothing pending no grid changes.
void CProdOrderQueryDlg::FinishFill()
{
    TakeFound(true);
}

// Finds the orders by number and then their lines. The typed text is the number; an empty one
// leaves the grids alone.
void CProdOrderQueryDlg::OnNumberQuery()
{
    UpdateData(true);
    if (m_strQuery.isEmpty())
        return;
    try {
        m_orders = Open(m_queries->NumberOrders(m_strQuery));
        FillOrderGrid();
        // The keys are read back from the filled grid, so reserved headers left out by
        // FillOrderGrid bring no lines, and a key that is no whole number is skipped.
        std::vector<qlonglong> keys;
        for (int r = 1; r < m_nRows[GridOrders - 1]; ++r)
            if (const auto key = ProdOrderQuery::KeyOf(CellOfField(GridOrders, r, 1)))
                keys.push_back(*key);
        m_rsLines = Open(m_queries->NumberLines(keys, m_bSortByDelivery));
        FillLineGrid();
    } catch (const CDbException& e) {
        AfxMessageBox(e.Description(), MB_OK | MB_ICONWARNING);
    }
}

// Steps from the first box and sets both, so a period shrinks to one day: 2011-3-1 to 2011-3-5
// becomes 2011-2-28 in both boxes. They are written before OnDateQuery, which reads them back.
void CProdOrderQueryDlg::OnPrevDay()
{
    UpdateData(true);
    if (const auto day = ProdOrderQuery::StepDay(m_strDateFrom, -1)) {
        m_strDateFrom = m_strDateTo = *day;
        UpdateData(false);
        OnDateQuery();
    }
}

// This also steps from the first box, not the last: 2011-3-1 to 2011-3-5 becomes 2011-3-2 in both.
void CProdOrderQueryDlg::OnNextDay()
{
    UpdateData(true);
    if (const auto day = ProdOrderQuery::StepDay(m_strDateFrom, 1)) {
        m_strDateFrom = m_strDateTo = *day;
        UpdateData(false);
        OnDateQuery();
    }
}

// ---- Focus -----------------------------------------------------------------------------------------

void CProdOrderQueryDlg::OnOrderFocus(int row, int col)
{
    if (row < 1 || row >= m_nRows[GridOrders - 1])
        return;
    UpdateData(true);
    m_nActiveGrid = GridOrders;
    m_strOrderCode = CellOfField(GridOrders, row, 1);
    // The text of the focused cell goes into the find box, ready for a content or number query.
    m_strQuery = m_wndOrderGrid->GetCellText(row, col);
    const QString customer = CellOfField(GridOrders, row, 7);
    try {
        // Has to stay before the lines are read, or anything it stores for this order would be
        // missing from the grid.
        ProdOrderSave::FillLineCustomers(*theApp.m_pConnection, m_mode, m_strOrderCode, customer);
        m_rsLines = Open(m_queries->LinesOfOrder(m_strOrderCode));
        FillLineGrid();
        Enable(1013, true);
        // The boxes are refreshed before the sizes are opened, since FillSizeGrid may then put its
        // totals into the find box.
        UpdateData(false);
        // the sizes of the first line, which then shows as chosen
        if (m_mode.decoration)
            OpenSizes(m_wndLineGrid->ChooseFirstIfNone());
    } catch (const CDbException& e) {
        AfxMessageBox(e.Description(), MB_OK | MB_ICONWARNING);
    }
}

// Makes a line the current one: works out the amounts of all listed lines and shows their sum,
// opens the line's sizes in decoration mode, sets the release button and draws the process diagram
// on the parent window.
void CProdOrderQueryDlg::OnLineFocus(int row, int /*col*/)
{
    // Deletion stays off until the row has proved to be a listed line.
    Enable(1013, false);
    if (row < 1 || row >= m_nRows[GridLines - 1])
        return;
    UpdateData(true);
    m_nActiveGrid = GridLines;
    Enable(1013, true);
    if (!m_mode.parts) {
        double sum = 0;
        for (int r = 1; r < m_nRows[GridLines - 1]; ++r) {
            const QString amount =
                ProdOrderQuery::LineAmountText(CellOfField(GridLines, r, 7), CellOfField(GridLines, r, 23));
            // The sum is made of the rounded amounts, so it agrees with the column: three lines of
            // 0.333 at price 1 show 0.33 each and add up to 0.99, not 1.00.
            sum += ValueText::Leading(amount);
            // an amount that is what the cell holds already is shown, not an edit
            if (ValueText::Leading(amount) != ValueText::Leading(CellOfField(GridLines, r, 24)) ||
                CellOfField(GridLines, r, 24).isEmpty())
                EditCellOfField(GridLines, r, 24, amount);
        }
        // Without the right to see prices the find box keeps its text instead of showing the sum.
        if (ProdOrderQuery::MaySeePrices(g_nRights))
            m_strQuery = DbValues::CentsText(sum, 8);
        UpdateData(false);
        // The certificate button opens only for a line whose field 30 is filled.
        Enable(1020, !CellOfField(GridLines, row, 30).isEmpty());
        m_wndLineGrid->Invalidate();
    }
    try {
        if (m_mode.decoration)
            OpenSizes(row);
        // Focus opens the release only for a line that is still 未下单. OnSelectAll sets the same
        // button from its box, so whichever comes later decides.
        Enable(1235, CellOfField(GridLines, row, 8) == T("未下单"));
        DrawProcessDiagram(m_pParentWnd, ProcessDiagram::MaskOf(CellOfField(GridLines, row, 20)),
                           CellOfField(GridLines, row, 22));
    } catch (const CDbException& e) {
        AfxMessageBox(e.Description(), MB_OK | MB_ICONWARNING);
    }
    UpdateData(false);
}

// Makes the size grid the one that OnDelete works on; nothing is read from the database.
void CProdOrderQueryDlg::OnSizeFocus(int row, int /*col*/)
{
    if (row < 1 || row >= m_nRows[GridSizes - 1])
        return;
    UpdateData(true);
    m_nActiveGrid = GridSizes;
    Enable(1013, true);
}

// ---- Saving ----------------------------------------------------------------------------------------

namespace {

// Turns the edit map into one entry per row, with the row's key and the old and new text of each
// cell. The new texts are read from the grid now, so it has to run before any refill. Edits in two
// cells of row 2 give one entry with two cells.
ProdOrderSave::TableEdits EditsFor(const ProdOrderQuery::Layout& layout, const CGridCtrl& grid,
                                   const std::map<std::pair<int, int>, QString>& edits, const QString& table,
                                   const QString& notFound)
{
    ProdOrderSave::TableEdits out;
    out.table = table;
    out.keyField = layout.fields.value(1);
    out.notFoundText = notFound;
    // The ordered map gathers the cells of a row and sends the rows out in grid order.
    std::map<int, ProdOrderSave::RowEdit> byRow;
    for (const auto& [cell, original] : edits) {
        const auto [row, col] = cell;
        if (col < 1 || col >= layout.Columns())
            continue;
        const int k = layout.fieldAt[size_t(col)];
        // Field 0 is the row number and field 1 the key by which the record is found, so neither
        // is written.
        if (k <= 1)
            continue;
        ProdOrderSave::RowEdit& r = byRow[row];
        r.row = row;
        r.key = grid.GetCellText(row, layout.ColumnOf(1));
        r.cells.push_back({layout.fields[k], original, grid.GetCellText(row, col)});
    }
    for (auto& [row, r] : byRow)
        out.rows.push_back(std::move(r));
    return out;
}

} // namespace

// Saves the edited orders and leaves the dialog open, although its button has the id of an OK
// button. Lines and sizes are left to OnSaveLines.
void CProdOrderQueryDlg::OnOK()
{
    if (!CheckChangeRight())
        return;
    UpdateData(true);
    const ProdOrderSave::TableEdits edits =
        EditsFor(m_orderLayout, *m_wndOrderGrid, EditsOf(GridOrders), m_mode.orders, T("未找到生产单"));
    m_wndProgress->show();
    const ProdOrderSave::SaveReport report =
        ProdOrderSave::SaveOrders(*theApp.m_pConnection, m_mode, edits, theApp.m_strUser);
    m_wndProgress->hide();
    if (report.outcome.Saved()) {
        // Rows that the save skipped keep their edits, so another save can offer them again; the
        // rest are stored and stop being edits.
        std::set<int> kept(report.skippedRows.begin(), report.skippedRows.end());
        auto& map = EditsOf(GridOrders);
        // erase returns the next iterator; stepping on from an erased one would be undefined.
        for (auto it = map.begin(); it != map.end();)
            it = kept.count(it->first.first) ? std::next(it) : map.erase(it);
    }
    ShowSaveOutcome(report.outcome);
}

// Stores the edits of the lines and the door sizes in one call to SaveLines. OnRelease also ends
// with it.
void CProdOrderQueryDlg::OnSaveLines()
{
    if (!CheckChangeRight())
        return;
    UpdateData(true);
    // 技术要求 and 备注 are cut to their sizes in the grid
    for (int r = 1; r < m_nRows[GridLines - 1]; ++r)
        for (int k : {13, 9}) {
            const QString text = CellOfField(GridLines, r, k);
            const QString cut = ProdOrderQuery::CutLineText(m_lineLayout.fields.value(k), text);
            // The cut is made as an edit, so the shortened text is saved even for a line the user
            // didn't touch.
            if (cut != text)
                EditCellOfField(GridLines, r, k, cut);
        }
    // Column 22 is worked out afresh before each save: rows with (900, 2), (800, 1) and (900, 3)
    // in columns 18 and 21 get "900*5", "800*1" and "".
    if (m_mode.decoration && m_nRows[GridSizes - 1] > 1) {
        std::vector<std::pair<QString, QString>> rows;
        for (int r = 1; r < m_nRows[GridSizes - 1]; ++r)
            rows.push_back({m_wndSizeGrid->GetCellText(r, 18), m_wndSizeGrid->GetCellText(r, 21)});
        const QStringList summary = ProdOrderQuery::SizeSummary(rows);
        // value() gives an empty text past the end of the list, which wipes what an earlier
        // summary left in the lower rows.
        for (int r = 1; r < m_nRows[GridSizes - 1]; ++r)
            SetEdited(GridSizes, r, 22, summary.value(r - 1));
        m_wndSizeGrid->Invalidate();
    }
    // The edits are collected only after the cuts and the summary, so that these are saved too.
    const ProdOrderSave::TableEdits lines =
        EditsFor(m_lineLayout, *m_wndLineGrid, EditsOf(GridLines), m_mode.lines, T("未找到序号"));
    ProdOrderSave::TableEdits sizes;
    if (m_mode.decoration)
        sizes = EditsFor(m_sizeLayout, *m_wndSizeGrid, EditsOf(GridSizes), T("门窗尺寸"), T("未找到序号"));
    m_wndProgress->show();
    const ProdOrderSave::SaveReport report =
        ProdOrderSave::SaveLines(*theApp.m_pConnection, m_mode, lines, sizes, theApp.m_strUser);
    m_wndProgress->hide();
    // When the save fails the edits stay, and the user can try again without typing them anew.
    if (report.outcome.Saved()) {
        EditsOf(GridLines).clear();
        EditsOf(GridSizes).clear();
    }
    ShowSaveOutcome(report.outcome);
}

// ---- Line card, prints, jobs -------------------------------------------------------------------------

void CProdOrderQueryDlg::OnLineDetail()
{
    const int row = ProdOrderQuery::CardRow(m_nRows[GridLines - 1], m_wndLineGrid->GetFocusedCell().row);
    if (row == 0)
        return;
    if (row < 0) {
        AfxMessageBox(T("请选择要查看的行！"), MB_OK | MB_ICONINFORMATION);
        return;
    }
    struct Slot {
        int field;
        QString PROD_LINE_TEXTS::*member;
    };
    // One table serves both directions: it fills the card from the grid and later writes the card
    // back, so a field added here is covered both ways.
    static const Slot kFields[] = {{10, &PROD_LINE_TEXTS::spec},       {11, &PROD_LINE_TEXTS::color},
                                 {12, &PROD_LINE_TEXTS::fabric},     {13, &PROD_LINE_TEXTS::techReq},
                                 {14, &PROD_LINE_TEXTS::deliveryDate}, {21, &PROD_LINE_TEXTS::inspection},
                                 {5, &PROD_LINE_TEXTS::productName}, {7, &PROD_LINE_TEXTS::quantity},
                                 {8, &PROD_LINE_TEXTS::status},      {9, &PROD_LINE_TEXTS::remark},
                                 {29, &PROD_LINE_TEXTS::customer},   {33, &PROD_LINE_TEXTS::size}};
    PROD_LINE_TEXTS texts;
    for (const Slot& s : kFields)
        texts.*s.member = CellOfField(GridLines, row, s.field);
    // The five work texts are the fields 15 to 19.
    for (int i = 0; i < 5; ++i)
        texts.work[i] = CellOfField(GridLines, row, 15 + i);
    if (!RunProdLineCard(this, texts))
        return;
    // SetEdited passes over unchanged texts, so only what was altered on the card becomes an edit.
    // Nothing is stored until the lines are saved.
    for (const Slot& s : kFields)
        EditCellOfField(GridLines, row, s.field, texts.*s.member);
    for (int i = 0; i < 5; ++i)
        EditCellOfField(GridLines, row, 15 + i, texts.work[i]);
    m_wndLineGrid->RedrawRow(row);
}

// Several lines are printed only if there are at least two: m_nRows counts the header, so 3 means
// two lines. With one line this prints like OnPrintSingle.
void CProdOrderQueryDlg::OnPrintMulti()
{
    UpdateData(true);
    m_bMultiLine = m_nRows[GridLines - 1] > 2;
    ChooseFirstRows();
    UpdateData(false);
    PrintManufacturingSheet();
}

void CProdOrderQueryDlg::OnPrintSingle()
{
    UpdateData(true);
    m_bMultiLine = false;
    ChooseFirstRows();
    UpdateData(false);
    PrintManufacturingSheet();
}

// 生产单: the manufacturing sheet; 配件单: the parts sheet; 装修单: the cutting list.
void CProdOrderQueryDlg::PrintManufacturingSheet()
{
    if (m_mode.parts) {
        PrintPartsSheet(this, PrintInput());
    } else if (m_mode.decoration) {
        // There is one entry per size row, empty where the layout has no picture column, so entry
        // r - 1 belongs to grid row r.
        QStringList pictures;
        const int col = m_sizeLayout.ColumnOfName(T("图片文件名"));
        for (int r = 1; r < m_wndSizeGrid->GetRows(); ++r)
            pictures << (col >= 0 ? m_wndSizeGrid->GetCellText(r, col) : QString());
        PrintCuttingList(this, m_wndSizeGrid, pictures);
    } else {
        PrintOrderSheet(this, PrintInput());
    }
}

void CProdOrderQueryDlg::OnPrintCertificate()
{
    UpdateData(true);
    ChooseFirstRows();
    // With a single line the multi-line setting is turned off; with more, it stays as the last
    // print command left it in the box.
    if (m_nRows[GridLines - 1] <= 2)
        m_bMultiLine = false;
    if (!m_mode.parts)
        PrintCertificate(this, PrintInput());
}

// Gathers what the print jobs need. The row numbers fall back to 1, so callers choose the first
// rows beforehand and the print agrees with the row marked on the screen.
ORDER_PRINT CProdOrderQueryDlg::PrintInput() const
{
    ORDER_PRINT in;
    in.lineGrid = m_wndLineGrid;
    // A field without a column is mapped to column 0 rather than -1, so the map holds usable
    // column numbers only.
    for (int k = 0; k < int(in.columnMap.size()); ++k)
        in.columnMap[size_t(k)] = std::max(m_lineLayout.ColumnOf(k), 0);
    in.lineRow = std::max(m_wndLineGrid->GetChosenRow(), 1);
    in.multi = m_bMultiLine;
    in.headerNo = CellOfField(GridOrders, std::max(m_wndOrderGrid->GetChosenRow(), 1), 10);
    in.lineText = LineTextForJob();
    return in;
}

// Gives a job its own reader of the line texts, with rows counted from 0. It shares the RowTexts,
// so it goes on working after the grid is refilled, and it reads the recordset, not the unsaved
// edits in the cells. Without a fill the function is empty.
std::function<QString(int row, int col)> CProdOrderQueryDlg::LineTextForJob() const
{
    const std::shared_ptr<ProdOrderQuery::RowTexts> texts = m_texts[GridLines - 1];
    if (!texts)
        return {};
    // what the list makes on its first reading of each column is made here, not in the job
    for (int c = 1; c < m_lineLayout.Columns() && texts->Rows() > 0; ++c)
        texts->Text(0, c);
    return [texts](int row, int col) { return texts->Text(row, col); };
}

void CProdOrderQueryDlg::ChooseFirstRows()
{
    m_wndOrderGrid->ChooseFirstIfNone();
    m_wndLineGrid->ChooseFirstIfNone();
}

// Ticking the box opens 下生产单 without a focused line, since OnRelease passes on all lines together
// with this flag.
void CProdOrderQueryDlg::OnSelectAll()
{
    UpdateData(true);
    Enable(1235, m_bSelectAll);
}

void CProdOrderQueryDlg::OnDispatchState()
{
    UpdateData(true);
    if (m_nRows[GridLines - 1] < 2)
        return;
    CDetailListDlg dlg(this);
    dlg.m_nMode = m_mode.parts ? 7 : 6;
    // Uses the chosen line, or the first one if none is chosen; the check above makes sure there
    // is one.
    dlg.m_strCode = CellOfField(GridLines, m_wndLineGrid->ChooseFirstIfNone(), 1);
    dlg.DoModal();
}

void CProdOrderQueryDlg::OnExcel()
{
    ORDER_EXCEL_REQUEST request;
    request.mode = m_strMode;
    request.lines = m_wndLineGrid;
    request.sizes = m_mode.decoration ? m_wndSizeGrid : nullptr;
    // The field and column lookups capture this, so the request must not outlive the dialog.
    request.columnOfField = [this](int field) { return m_lineLayout.ColumnOf(field); };
    request.lineFieldCount = m_lineLayout.Fields();
    request.fieldName = [this](int col) {
        return col >= 0 && col < m_lineLayout.Columns() ? m_lineLayout.fields.value(m_lineLayout.fieldAt[size_t(col)])
                                                         : QString();
    };
    request.lineText = LineTextForJob();
    RunOrderExcel(this, request);
}

// ---- Release into the plan and the material calculation ----------------------------------------------

void CProdOrderQueryDlg::OnRelease()
{
    // The release goes in stages: all listed lines are handed over, the result may ask for a
    // product split, stop or fail, and only a stored release updates the cells and saves the
    // remaining edits.
    if (m_mode.parts)
        return;
    if (!CheckChangeRight())
        return;
    UpdateData(true);
    PlanRelease::Request request;
    request.mode = m_strMode;
    request.releaseDate = m_strReleaseDate;
    request.user = theApp.m_strUser;
    request.selectAll = m_bSelectAll;
    request.focusRow = m_wndLineGrid->GetFocusedCell().row;
    // Every line is passed on, with focusRow and selectAll beside them. Entry i comes from grid
    // row i + 1, and the result's row numbers are used as grid rows again.
    for (int r = 1; r < m_nRows[GridLines - 1]; ++r) {
        auto cell = [&](int field) { return CellOfField(GridLines, r, field); };
        // The values go in by position, so their order has to match the members of the request's
        // line type.
        request.lines.push_back({cell(1), cell(2), cell(3), cell(5), cell(6), cell(7), cell(8), cell(9), cell(10),
                                 cell(11), cell(12), cell(13), cell(14), cell(25), cell(29)});
    }
    if (request.lines.empty())
        return;
    CBoxQuestions ask(MB_ICONINFORMATION, MB_ICONINFORMATION);
    const PlanRelease::Result result = PlanRelease::Release(*theApp.m_pConnection, request, ask);
    // A row above 0 names the line whose product goes to the split screen; no cell is changed and
    // nothing more is saved here.
    if (result.splitRow > 0) {
        const QString code = CellOfField(GridLines, result.splitRow, 3);
        const QString name = CellOfField(GridLines, result.splitRow, 5);
        ScreenOpeners::OpenProductSplit(nullptr, code, name);
        return;
    }
    // After the release of a single line the button stays off until a line still 未下单 is focused or
    // the select-all box is ticked.
    if (!request.selectAll)
        Enable(1235, false);
    if (result.outcome.status == SaveStatus::Stopped)
        return;
    if (!result.outcome.Saved()) {
        ShowSaveOutcome(result.outcome);
        return;
    }
    // the released lines are stored: their cells show it without being edits
    const int statusCol = m_lineLayout.ColumnOf(8), dateCol = m_lineLayout.ColumnOf(32);
    for (int r : result.released) {
        for (int c : {statusCol, dateCol}) {
            if (c < 0)
                continue;
            // Any edit recorded for these two cells is dropped and the text set directly, so
            // OnSaveLines below doesn't write them a second time.
            EditsOf(GridLines).erase({r, c});
            m_wndLineGrid->SetCellText(r, c, c == statusCol ? QStringLiteral("已下单") : m_strReleaseDate);
        }
        m_wndLineGrid->RedrawRow(r);
    }
    OnSaveLines();
}

// Writes the product name and code of the chosen line into the application directory before the
// cost screen opens, as that screen gets nothing but its parent in the call.
void CProdOrderQueryDlg::OnCalcMaterial()
{
    const int row = m_wndLineGrid->ChooseFirstIfNone();
    if (row < 1)
        return;
    MaterialCheck::WriteCostHandOver(theApp.m_strAppDir, CellOfField(GridLines, row, 5), CellOfField(GridLines, row, 3));
    ScreenOpeners::OpenCostScreen(this);
}

// The diagram is drawn on the parent window and would stay there after the dialog is gone.
void CProdOrderQueryDlg::OnCancel()
{
    ClearProcessDiagram(m_pParentWnd);
    CResizableDlg::OnCancel();
}

void CProdOrderQueryDlg::OnSplitterMoved(int nDelta)
{
    CSplitterBar::ChangeHeight(m_wndOrderGrid, nDelta, SPB_BOTTOM);
    CSplitterBar::ChangeHeight(m_pOrderBox, nDelta, SPB_BOTTOM);
    CSplitterBar::ChangeHeight(m_wndLineGrid, -nDelta, SPB_TOP);
    CSplitterBar::ChangeHeight(m_pLineBox, -nDelta, SPB_TOP);
    update();
}

// ---- Deletion and adding products --------------------------------------------------------------------

void CProdOrderQueryDlg::OnDelete()
{
    if (!CheckChangeRight())
        return;
    CBoxQuestions ask(MB_ICONINFORMATION, MB_ICONINFORMATION);
    CDbConnection& conn = *theApp.m_pConnection;
    // The grid focused last decides whether an order, a line or a size is deleted.
    const int grid = m_nActiveGrid;
    if (grid < GridOrders || grid > GridSizes) {
        Enable(1013, false);
        return;
    }
    const int row = Grid(grid)->GetChosenRow();
    if (row < 1 || row >= m_nRows[grid - 1]) {
        AfxMessageBox(T("请选择要删除的行！"), MB_OK | MB_ICONINFORMATION);
        return;
    }
    CSaveOutcome outcome;
    if (grid == GridOrders) {
        outcome = ProdOrderSave::DeleteOrder(conn, m_mode, CellOfField(GridOrders, row, 1),
                                             CellOfField(GridOrders, row, 7), CellOfField(GridOrders, row, 6),
                                             theApp.m_strUser, ask);
        if (outcome.Saved()) {
            m_bFilling = true;
            // The order is taken out in place, without a new query, so the numbers in column 0 and
            // the keys of the edits have to be moved up by hand. With row 2 of 4 gone, the rows
            // left below it are renumbered 2 and 3.
            m_wndOrderGrid->RemoveRow(row);
            m_nRows[GridOrders - 1] -= 1;
            for (int r = row; r < m_nRows[GridOrders - 1]; ++r)
                m_wndOrderGrid->SetCellText(r, 0, QString::asprintf("%d", r));
            m_wndOrderGrid->Invalidate();
            m_bFilling = false;
            // the edits of the rows below moved up one row
            std::map<std::pair<int, int>, QString> moved;
            for (const auto& [cell, text] : EditsOf(GridOrders))
                if (cell.first != row)
                    moved.emplace(std::pair{cell.first > row ? cell.first - 1 : cell.first, cell.second}, text);
            EditsOf(GridOrders) = std::move(moved);
            m_rsLines.reset();
            ClearGrid(GridLines);
            m_sizes.reset();
            ClearGrid(GridSizes);
        }
    } else if (grid == GridLines) {
        // The order's key is read before the deletion, as the refill replaces this row.
        const QString order = CellOfField(GridLines, row, 2);
        outcome = ProdOrderSave::DeleteLine(conn, m_mode, CellOfField(GridLines, row, 1),
                                            CellOfField(GridLines, row, 5), ask);
        if (outcome.Saved()) {
            try {
                m_rsLines = Open(m_queries->LinesOfOrder(order));
                FillLineGrid();
            } catch (const CDbException& e) {
                AfxMessageBox(e.Description(), MB_OK | MB_ICONWARNING);
            }
            // A successful refill has dropped the sizes already; this also covers the case where
            // the read failed.
            m_sizes.reset();
            ClearGrid(GridSizes);
        }
    } else {
        // The key of the owning line is read first. m_strSizeLineKey stays set through the refill,
        // so FillSizeGrid carries the new totals to that line as an edit.
        const QString line = CellOfField(GridSizes, row, 2);
        outcome = ProdOrderSave::DeleteSize(conn, m_mode, CellOfField(GridSizes, row, 1),
                                            CellOfField(GridSizes, row, 5), ask);
        if (outcome.Saved() && m_mode.decoration) {
            try {
                m_sizes = Open(ProdOrderQuery::Queries::SizesOfLine(line));
                FillSizeGrid();
            } catch (const CDbException& e) {
                AfxMessageBox(e.Description(), MB_OK | MB_ICONWARNING);
            }
        }
    }
    // A stopped deletion ends without a further message, and the button stays open for another
    // try.
    if (outcome.status == SaveStatus::Stopped)
        return;
    ShowSaveOutcome(outcome);
    if (outcome.Saved())
        Enable(1013, false);
}

// Adds products to the chosen order through the order entry and then reads that order and its
// lines again. With no order listed, or when the question is declined, nothing changes.
void CProdOrderQueryDlg::OnAddProduct()
{
    if (!CheckChangeRight())
        return;
    if (m_nRows[GridOrders - 1] < 2)
        return;
    const int row = m_wndOrderGrid->ChooseFirstIfNone();
    if (row < 1)
        return;
    const QString code = CellOfField(GridOrders, row, 1);
    if (!AfxAsk(ProdOrderSave::AddProductQuestion(m_mode, code)))
        return;
    QString after = code;
    ScreenOpeners::OpenOrderEntry(m_pParentWnd, m_strMode, after);
    try {
        m_orders = Open(m_queries->OneOrder(code));
        FillOrderGrid();
        // The order is read by code, its lines by after, which starts as the same key and is
        // handed to the entry screen.
        m_rsLines = Open(m_queries->OrderLines(after));
        FillLineGrid();
    } catch (const CDbException& e) {
        AfxMessageBox(e.Description(), MB_OK | MB_ICONWARNING);
    }
}
