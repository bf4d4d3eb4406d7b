/*
 * Runs a screen that edits purchase order lines beside the lists they are built from. The category
 * tree filters the product grid, entering an order row or changing the day relists the lines, and
 * entering a product row appends a line. The product and line grids draw their texts from
 * recordsets through row sources, so recordset, column positions and row count must stay in step.
 * m_changed runs parallel to the rows of the line grid; saving writes the rows it flags and then
 * relists. A long product list arrives in two steps, the second collected by a timer.
 */
#include "purchasing/PurchasePlanDlg.h"

#include "common/ChoiceGridCtrl.h"
#include "common/CommandGuard.h"
#include "common/DetailListRules.h"
#include "common/DlgItem.h"
#include "common/GridRowsTaken.h"
#include "common/GridWorkbook.h"
#include "common/JobWindow.h"
#include "common/PlanExplosion.h"
#include "common/SaveBoxes.h"
#include "common/TreeWidgetFile.h"
#include "core/MessageBox.h"
#include "core/Rights.h"
#include "core/Utf8.h"
#include "core/VendaronApp.h"
#include "db/Recordset.h"
#include "db/RecordsetReader.h"

#include <QDateEdit>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <iterator>

namespace {

constexpr int kRowHeight = 18;

// Products grid: the field shown in display columns 0 to 28 (0 = row number).
constexpr int kProductOrder[] = {0, 1, 2, 3, 6, 7, 17, 12, 20, 26, 19, 27, 5, 8, 9,
                                 10, 11, 4, 13, 14, 15, 16, 18, 22, 23, 24, 25, 21, 28};
// Lines grid: display columns 10 to 16.
constexpr int kLineTail[] = {15, 16, 13, 11, 12, 10, 14};

// Gives the pixel width for a field position, where 0 hides the column but keeps its text readable
// through the grid. Position 3 and those from 29 up take the computed width, the listed ones a
// fixed width, and the rest are hidden: position 5 gives 0, position 20 gives 230.
int ProductWidth(int pos, int computed)
{
    switch (pos) {
    case 6: return 50;
    case 7: return 40;
    case 12: return 80;
    case 17: return 50;
    case 19: return 100;
    case 20: return 230;
    case 26: return 80;
    case 3: return computed;
    default: return pos >= 29 ? computed : 0;
    }
}

} // namespace

CPurchasePlanDlg::CPurchasePlanDlg(QWidget* parent) : CResizableDlg(IDD, parent)
{
    setWindowTitle(T("采购明细"));
    auto* top = new QHBoxLayout(this);
    m_wndTree = new QTreeWidget(this);
    m_wndTree->setHeaderHidden(true);
    SetDlgCtrlID(m_wndTree, IDC_TREE);
    top->addWidget(m_wndTree, 1);
    auto* right = new QVBoxLayout;
    auto* upper = new QHBoxLayout;
    m_wndOrders = new CChoiceGridCtrl(this);
    SetDlgCtrlID(m_wndOrders, IDC_ORDERS);
    m_wndProducts = new CChoiceGridCtrl(this);
    SetDlgCtrlID(m_wndProducts, IDC_PRODUCTS);
    upper->addWidget(m_wndOrders, 2);
    upper->addWidget(m_wndProducts, 3);
    right->addLayout(upper, 2);
    m_wndLines = new CChoiceGridCtrl(this);
    SetDlgCtrlID(m_wndLines, IDC_LINES);
    right->addWidget(m_wndLines, 3);
    auto* bottom = new QHBoxLayout;
    m_wndDay = new QDateEdit(this);
    m_wndDay->setCalendarPopup(true);
    m_wndDay->setDisplayFormat(T("yyyy-MM-dd"));
    SetDlgCtrlID(m_wndDay, IDC_DAY);
    bottom->addWidget(m_wndDay);
    auto* label = new QLabel(T("金额"), this);
    SetDlgCtrlID(label, 1040);
    bottom->addWidget(label);
    m_wndAmount = new QLineEdit(this);
    m_wndAmount->setReadOnly(true);
    SetDlgCtrlID(m_wndAmount, IDC_AMOUNT);
    bottom->addWidget(m_wndAmount);
    bottom->addStretch(1);
    auto button = [&](const char* caption, int id) {
        auto* b = new QPushButton(T(caption), this);
        SetDlgCtrlID(b, id);
        // Without this, Enter pressed in another control of the dialog could trigger one of these
        // buttons.
        b->setAutoDefault(false);
        bottom->addWidget(b);
        return b;
    };
    auto* save = button("保存", IDC_SAVE);
    auto* del = button("删除", IDC_DELETE);
    auto* excel = button("EXCEL", IDC_EXCEL);
    auto* ok = button("确定", IDOK);
    auto* back = button("返回", IDCANCEL);
    right->addLayout(bottom);
    top->addLayout(right, 4);
    ConnectCommand(save, this, [this] { OnSaveLines(); });
    ConnectCommand(del, this, [this] { OnDeleteLine(); });
    ConnectCommand(excel, this, [this] { OnExcel(); });
    ConnectCommand(ok, this, [this] { OnOK(); });
    ConnectCommand(back, this, [this] { OnCancel(); });
    connect(m_wndTree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        // The tree also reports a change to no item, for example when it is emptied, and there is
        // no category to filter by then.
        if (item)
            OnCategorySelChanging(item);
    });
    connect(m_wndProducts, &CGridCtrl::GridNotify, this, [this](const GRID_NOTIFY& n) {
        if (n.hdr.code == GRIDN_ENTERCELL)
            OnProductGridEnterCell(n.nRow);
    });
    m_productTimer = new QTimer(this);
    m_productTimer->setInterval(10);
    // Polls every 10 ms while a product list is being read; FillProductGrid starts the timer and
    // ProductStep stops it once the list is there.
    connect(m_productTimer, &QTimer::timeout, this, [this] { ProductStep(false); });
    connect(m_wndOrders, &CGridCtrl::GridNotify, this, [this](const GRID_NOTIFY& n) {
        if (n.hdr.code == GRIDN_ENTERCELL)
            OnOrderGridEnterCell(n.nRow);
    });
    connect(m_wndLines, &CGridCtrl::GridNotify, this, [this](const GRID_NOTIFY& n) {
        // Row 0 is the header. The upper bound keeps the write inside m_changed should the grid
        // ever have more rows than flags.
        if (n.hdr.code == GRIDN_ENDEDIT && n.nRow > 0 && n.nRow < m_changed.size())
            m_changed[n.nRow] = 1;
    });
    connect(m_wndDay, &QDateEdit::dateChanged, this, [this] {
        // Setting the date in OnInitDialog also emits this signal. Without the check, opening the
        // screen would replace the full order and line lists with those of today.
        if (m_bInitRan)
            OnDayChange();
    });
    resize(1100, 680);
}

// Members are destroyed before the QWidget base deletes the child grids, and the product grid's
// row source reads m_products and m_productPos through this. Shrinking it to the header row takes
// those rows away in time.
CPurchasePlanDlg::~CPurchasePlanDlg()
{
    // the grid stops reading the products before they go (a shown grid reads them as it hides)
    m_wndProducts->ResizeRows(1);
}

int CPurchasePlanDlg::exec()
{
    // When OnInitDialog has already ended the dialog for want of the purchase right, the modal
    // loop is not entered at all.
    return m_bEndedEarly ? int(IDCANCEL) : ExecOnce();
}

// Replaces the base handling with nothing, so 确定 neither saves the lines nor closes the window.
void CPurchasePlanDlg::OnOK() {}


bool CPurchasePlanDlg::OnInitDialog()
{
    CResizableDlg::OnInitDialog();
    if (!CheckRight(RIGHT_PURCHASE, NoPurchaseRightText())) {
        m_bInitRan = true;
        m_bEndedEarly = true;
        EndDialog(IDCANCEL);
        return true;
    }
    // The flags must be set before LoadCategoryTree, which hands them on for the operator's copy
    // of the tree.
    m_bWarehouse = WarehouseFlags(g_nRights);
    LoadCategoryTree();
    static const ANCHOR_RULE rules[] = {
        {IDOK, ANCHOR_MOVE_XY, 100},       {IDCANCEL, ANCHOR_MOVE_XY, 100}, {IDC_SAVE, ANCHOR_MOVE_XY, 100},
        {IDC_DELETE, ANCHOR_MOVE_XY, 100}, {IDC_EXCEL, ANCHOR_MOVE_XY, 100}, {IDC_TREE, ANCHOR_SIZE_Y, 100},
        {IDC_PRODUCTS, ANCHOR_SIZE_X, 100}, {IDC_LINES, ANCHOR_SIZE_XY, 100}, {IDC_DAY, ANCHOR_MOVE_Y, 100},
        {1040, ANCHOR_MOVE_Y, 100},        {IDC_AMOUNT, ANCHOR_MOVE_Y, 100},
    };
    // The second argument is the number of rules in the table above and has to change with it.
    SetLayout(rules, 11);
    // These three queries stay unfiltered and unsorted. Handlers copy one and add their condition
    // to the copy, so a new choice replaces the previous filter instead of narrowing it further.
    m_productQuery = PlanEdit::WarehouseQuery(T("产品"));
    m_orderQuery = PlanEdit::WarehouseQuery(T("采购单"));
    m_lineQuery = PlanEdit::WarehouseQuery(T("采购明细"));
    // The sort clause goes on a copy, because OnCategorySelChanging still has to add its condition
    // to m_productQuery, and a condition cannot follow ORDER BY.
    PlanQuery products = m_productQuery;
    products.sql += T(" Order by 序号");
    FillProductGrid(products);
    FillOrderGrid(m_orderQuery);
    FillLineGrid(m_lineQuery);
    m_timeDay = QDate::currentDate();
    m_wndDay->setDate(m_timeDay);
    PlaceOverMainPane();
    m_bInitRan = true;
    return true;
}

// Without the category file the tree stays empty. Otherwise the operator's copy is written first,
// since it is what a user who is not an administrator reads; an administrator gets the full file.
void CPurchasePlanDlg::LoadCategoryTree()
{
    const QString file = T("产品类别.txt");
    if (!QFile::exists(theApp.m_strDataDir + file))
        return;
    theApp.WriteOperatorTreeCopy(file, m_bWarehouse);
    const QString path = IsAdministrator() ? theApp.m_strDataDir + file : theApp.OperatorCopyPath(theApp.m_strDataDir, file);
    LoadTreeFile(m_wndTree, m_hCategoryRoot, path);
    if (m_hCategoryRoot)
        m_hCategoryRoot->setExpanded(true);
}

int CPurchasePlanDlg::LineColumn(int pos) const
{
    // Turns a field position into its display column, or -1 when the position is not shown. With
    // all of kLineTail present, position 15 is in column 10, right after positions 1 to 9.
    return int(m_linePos.indexOf(pos));
}

int CPurchasePlanDlg::ProductColumn(int pos) const
{
    return int(m_productPos.indexOf(pos));
}

void CPurchasePlanDlg::FillProductGrid(const PlanQuery& q)
{
    // A read still running belongs to the previous list. It is dropped first, so its rows cannot
    // be joined to those of the new category.
    m_productTimer->stop();
    m_productReader.Abandon();
    try {
        // a long catalogue: its first screen at once, the whole list read beside the window
        CDbConnection& conn = *theApp.m_pConnection;
        const bool beside = CRecordsetReader::CanReadBeside(conn);
        auto rs = std::make_shared<CRecordset>();
        rs->Open(conn, beside ? FirstRowsSql(q.sql, kFirstProductRows) : q.sql, q.params, adOpenStatic,
                 adLockReadOnly);
        const int n = rs->GetFieldCount();
        // The columns are laid out once, by the first list, and later lists reuse them, so the
        // product queries must return the same fields in the same order. Positions beyond the
        // table's field count are left out, and fields after position 28 follow at the end.
        if (m_productPos.isEmpty()) {
            for (int p : kProductOrder)
                if (p <= n)
                    m_productPos << p;
            for (int p = int(std::size(kProductOrder)); p <= n; ++p)
                m_productPos << p;
            m_wndProducts->ResizeCols(int(m_productPos.size()));
            m_wndProducts->SetHeaderRows(1);
            m_wndProducts->SetHeaderCols(1);
            m_wndProducts->SetCellsEditable(false);
            m_wndProducts->SetCellText(0, 0, T("序号"));
            m_wndProducts->SetColPixels(0, 40);
            for (int c = 1; c < m_productPos.size(); ++c) {
                const CDbField& f = rs->GetField1(m_productPos[c]);
                m_wndProducts->SetCellText(0, c, f.name);
                m_wndProducts->SetColPixels(
                    c, ProductWidth(m_productPos[c], CDetailListRules::FieldColumnWidth(f.definedSize, f.type, f.name)));
            }
        }
        // A first read that reaches the limit may have been cut off. A list of exactly that length
        // also counts as more, and the second read then adds no rows. This is worked out before
        // the move below, which leaves rs null.
        const bool more = beside && rs->GetRecordCount() >= kFirstProductRows;
        ShowProducts(std::move(rs));
        if (more) {
            // The second read runs the full query again from its first row, not just the
            // remainder.
            m_productReader.Start(conn, q.sql, q.params);
            m_productTimer->start();
        }
    } catch (const CDbException& e) {
        AfxMessageBox(e.Description(), MB_OK | MB_ICONWARNING);
    }
}

void CPurchasePlanDlg::ShowProducts(std::shared_ptr<CRecordset> rs)
{
    // the grid reads the texts of the rows it shows from the recordset
    m_wndProducts->ResizeRows(1);
    m_products = std::move(rs);
    // The source captures this and not the recordset, so ProductStep can put a longer one into
    // m_products and the grid reads from it without a new source. Source rows count from 0 while
    // field positions count from 1, hence src + 1 and the - 1 on the position.
    m_wndProducts->SetRowSource(
        1, m_products->GetRecordCount(),
        [this](int src, int col) {
            if (col == 0)
                return QString::number(src + 1);
            const int index = m_productPos[col] - 1;
            return theApp.FieldValueText(m_products->GetValueAt(src, index), m_products->GetField(index).type);
        },
        kRowHeight);
    m_wndProducts->Invalidate();
}

// Collects the full list once it has been read. It returns true only while the read is still
// running, and false when none was started or when this call has dealt with it. With wait set it
// goes on to Take without asking whether the list is ready.
bool CPurchasePlanDlg::ProductStep(bool wait)
{
    if (!m_productReader.IsStarted())
        return false;
    if (!wait && !m_productReader.IsReady())
        return true;
    // Stopped before Take, so that no further tick comes in while an error box below is open.
    m_productTimer->stop();
    try {
        std::shared_ptr<CRecordset> whole = m_productReader.Take(*theApp.m_pConnection);
        // the rows after the first ones (in the order of 序号) join the grid where they are
        const int first = m_products->GetRecordCount();
        // The grid must still hold the header and the first rows, and the full list must not be
        // shorter. With 100 first rows and 2500 in all, the grid has 101 rows and gains 2400,
        // keeping its place; otherwise the list is shown afresh.
        if (m_wndProducts->GetRows() == first + 1 && whole->GetRecordCount() >= first) {
            // The recordset is replaced before the rows are added, because the grid may ask for
            // the new rows' texts at once and the old one does not hold them.
            m_products = std::move(whole);
            m_wndProducts->AppendSourceRows(m_products->GetRecordCount() - first, kRowHeight);
            m_wndProducts->Invalidate();
        } else {
            ShowProducts(std::move(whole));
        }
    } catch (const CDbException& e) {
        // the first screen stays
        AfxMessageBox(e.Description(), MB_OK | MB_ICONWARNING);
    }
    return false;
}

void CPurchasePlanDlg::FinishProductFill()
{
    ProductStep(true);
}

void CPurchasePlanDlg::FillOrderGrid(const PlanQuery& q)
{
    try {
        CRecordset rs;
        rs.Open(*theApp.m_pConnection, q.sql, q.params, adOpenStatic, adLockReadOnly);
        const int n = rs.GetFieldCount();
        // The headers are built only when the number of columns does not fit, so a later filter
        // keeps the existing widths.
        if (m_wndOrders->GetCols() != n + 1) {
            m_wndOrders->ResizeCols(n + 1);
            m_wndOrders->SetHeaderRows(1);
            m_wndOrders->SetHeaderCols(1);
            m_wndOrders->SetCellsEditable(false);
            m_wndOrders->SetCellText(0, 0, T("序号"));
            m_wndOrders->SetColPixels(0, 40);
            for (int k = 1; k <= n; ++k) {
                const CDbField& f = rs.GetField1(k);
                m_wndOrders->SetCellText(0, k, f.name);
                m_wndOrders->SetColPixels(k, CDetailListRules::FieldColumnWidth(f.definedSize, f.type, f.name));
            }
        }
        m_wndOrders->ResizeRows(1);
        const int remark = rs.FieldIndex(T("备注"));
        int row = 1;
        for (; !rs.IsEOF(); rs.MoveNext()) {
            // Orders marked 无效 are skipped without using up a row, so the numbering has no gaps.
            // If the table has no 备注 field, nothing is skipped.
            if (remark >= 0 && rs.GetValue(remark).toString().trimmed() == T("无效"))
                continue;
            m_wndOrders->ResizeRows(row + 1);
            m_wndOrders->SetRowPixels(row, kRowHeight);
            m_wndOrders->SetCellText(row, 0, QString::number(row));
            for (int k = 1; k <= n; ++k)
                m_wndOrders->SetCellText(row, k, theApp.GetFieldText(rs, k - 1));
            ++row;
        }
        // Counts the header too: 1 means no orders, and 4 means orders in rows 1 to 3.
        m_nOrderRows = row;
        m_wndOrders->Invalidate();
    } catch (const CDbException& e) {
        AfxMessageBox(e.Description(), MB_OK | MB_ICONWARNING);
    }
}

void CPurchasePlanDlg::FillLineGrid(const PlanQuery& q)
{
    // Kept without the sort clause, which is added only to the text opened below, so OnSaveLines
    // can pass it back here to show the same selection.
    m_lineShown = q;
    try {
        auto read = std::make_shared<CRecordset>();
        CRecordset& rs = *read;
        rs.Open(*theApp.m_pConnection, q.sql + T(" ORDER BY 序号"), q.params, adOpenStatic, adLockReadOnly);
        const int n = rs.GetFieldCount();
        if (m_linePos.isEmpty()) {
            m_linePos << 0;
            for (int p = 1; p <= 9 && p <= n; ++p)
                m_linePos << p;
            for (int p : kLineTail)
                if (p <= n)
                    m_linePos << p;
            for (int p = 17; p <= n; ++p)
                m_linePos << p;
            m_wndLines->ResizeCols(int(m_linePos.size()));
            m_wndLines->SetHeaderRows(1);
            m_wndLines->SetHeaderCols(1);
            m_wndLines->SetCellsEditable(true);
            m_wndLines->SetCellText(0, 0, T("序号"));
            m_wndLines->SetColPixels(0, 40);
            for (int c = 1; c < m_linePos.size(); ++c) {
                const int pos = m_linePos[c];
                const CDbField& f = rs.GetField1(pos);
                m_wndLines->SetCellText(0, c, f.name);
                // These columns get width 0 instead of being left out: LineCells still reads their
                // texts for saving, and OnExcel passes over them because of their width.
                const bool hidden = pos <= 4 || pos == 10 || pos == 12 || pos == 14;
                m_wndLines->SetColPixels(c, hidden ? 0 : CDetailListRules::FieldColumnWidth(f.definedSize, f.type, f.name));
            }
        }
        // the grid reads the texts of the rows it shows from the recordset; the sum comes
        // from the stored amounts
        const int records = rs.GetRecordCount();
        // The sum is taken from the records as read, so typing in the grid does not change it
        // until the lines are listed again.
        m_dAmount = 0;
        const int amount = rs.FieldIndex(T("金额"));
        if (amount >= 0)
            for (int r = 0; r < records; ++r)
                m_dAmount += rs.GetValueAt(r, amount).toDouble();
        m_wndLines->ResizeRows(1);
        m_lines = std::move(read);
        m_wndLines->SetRowSource(
            1, records,
            [this, lines = m_lines](int src, int col) {
                if (col == 0)
                    return QString::number(src + 1);
                const int index = m_linePos[col] - 1;
                return theApp.FieldValueText(lines->GetValueAt(src, index), lines->GetField(index).type);
            },
            kRowHeight);
        const int row = records + 1;
        m_nLineRows = row;
        // One flag for each grid row, the unused header flag at index 0 included: five records
        // give m_nLineRows 6 and flags 0 to 5. A fresh list starts with nothing marked as changed.
        m_changed = QVector<char>(row, 0);
        m_wndAmount->setText(ShortNumber(m_dAmount));
        m_wndLines->Invalidate();
    } catch (const CDbException& e) {
        AfxMessageBox(e.Description(), MB_OK | MB_ICONWARNING);
    }
}

void CPurchasePlanDlg::OnCategorySelChanging(QTreeWidgetItem* item)
{
    const QString path = GetTreeItemPath(item, m_hCategoryRoot, m_wndTree);
    PlanQuery q = m_productQuery;
    QString refusal;
    // A refused category leaves the product grid as it was. The sort clause has to come after the
    // filter has been added.
    if (!PlanEdit::AddCategoryFilter(q, path, &refusal)) {
        AfxMessageBox(refusal, MB_OK | MB_ICONINFORMATION);
        return;
    }
    q.sql += T(" Order by 序号");
    FillProductGrid(q);
}

void CPurchasePlanDlg::OnProductGridEnterCell(int row)
{
    if (row < 1)
        return;
    QStringList product;
    const int n = m_productPos.isEmpty() ? 0 : *std::max_element(m_productPos.begin(), m_productPos.end());
    // Puts the row back into field order: entry 1 is field 1 wherever it is displayed, and entry 0
    // is an empty filler for the row number.
    for (int pos = 0; pos <= n; ++pos)
        product << (pos == 0 ? QString() : m_wndProducts->GetCellText(row, ProductColumn(pos)));
    if (product.value(1).isEmpty()) {
        AfxMessageBox(T("编码为空，请检查数据"), MB_OK | MB_ICONINFORMATION);
        return;
    }
    const QStringList cells = PlanEdit::NewLineFromProduct(product);
    // The old row count is the index of the new row. With rows 0 to 5, m_nLineRows is 6, so the
    // line goes into row 6 and the count becomes 7.
    const int r = m_nLineRows++;
    m_wndLines->ResizeRows(m_nLineRows);
    m_wndLines->SetRowPixels(r, kRowHeight);
    m_wndLines->SetCellText(r, 0, QString::number(r));
    for (int c = 1; c < m_linePos.size(); ++c)
        m_wndLines->SetCellText(r, c, cells.value(m_linePos[c]));
    m_changed.resize(m_nLineRows);
    // The line exists only in the grid so far; this flag is what makes OnSaveLines pass on its
    // cells.
    m_changed[r] = 1;
    m_wndLines->Invalidate();
}

void CPurchasePlanDlg::OnOrderGridEnterCell(int row)
{
    if (row < 1)
        return;
    PlanQuery q = m_lineQuery;
    PlanEdit::AddOrderFilter(q, m_wndOrders->GetCellText(row, 1));
    FillLineGrid(q);
}

void CPurchasePlanDlg::OnDayChange()
{
    m_timeDay = m_wndDay->date();
    PlanQuery orders = m_orderQuery;
    PlanEdit::AddDayFilter(orders, m_timeDay);
    FillOrderGrid(orders);
    // the first order's lines are listed: it shows as chosen
    const QString first = m_nOrderRows > 1 && m_wndOrders->ChooseFirstIfNone() == 1 ? m_wndOrders->GetCellText(1, 1) : QString();
    // With at least one order on that day, the first one's lines are listed. Without one, the line
    // grid is cut down to its header, and the count and flags are reset with it so that they still
    // match the rows.
    if (!first.isEmpty()) {
        PlanQuery q = m_lineQuery;
        PlanEdit::AddOrderFilter(q, first);
        FillLineGrid(q);
    } else {
        m_wndLines->ResizeRows(1);
        m_nLineRows = 1;
        m_changed = QVector<char>(1, 0);
        m_wndLines->Invalidate();
    }
}

// Returns a row's texts by field position, whatever the display order. Entry 0 and fields the grid
// does not have come back empty, so the list has PlanCol::Count entries in either case.
QStringList CPurchasePlanDlg::LineCells(int row) const
{
    QStringList cells;
    for (int pos = 0; pos < PlanCol::Count; ++pos) {
        const int c = LineColumn(pos);
        cells << (pos > 0 && c > 0 ? m_wndLines->GetCellText(row, c) : QString());
    }
    return cells;
}

void CPurchasePlanDlg::OnSaveLines()
{
    // the cells of the changed rows only: the others are not written
    QVector<PlanEdit::EditLine> lines;
    for (int r = 1; r < m_nLineRows; ++r) {
        const bool changed = r < m_changed.size() && m_changed[r];
        // Unchanged rows go in as empty placeholders, which keeps entry r - 1 matched to grid row
        // r. With only row 2 of three changed, the second entry alone carries cells.
        lines.push_back({changed ? LineCells(r) : QStringList(), changed});
    }
    const CSaveOutcome saved = PlanEdit::SaveLines(*theApp.m_pConnection, lines);
    ShowSaveOutcome(saved, {0, MB_ICONINFORMATION, MB_ICONWARNING});
    // Relisting clears the flags and shows what was stored. After a failure the grid is left
    // alone, so the typed cells and their flags are still there for another try.
    if (saved)
        FillLineGrid(m_lineShown);
}

void CPurchasePlanDlg::OnDeleteLine()
{
    const int row = m_wndLines->GetFocusedCell().row;
    if (row <= 0) {
        AfxMessageBox(T("请选择要删除的行！"), MB_OK | MB_ICONINFORMATION);
        return;
    }
    if (row >= m_nLineRows)
        return;
    try {
        CBoxQuestions ask;
        // The stored line goes first. If the question is declined or the database fails, the row
        // stays in the grid.
        if (!PlanEdit::DeleteSavedLine(*theApp.m_pConnection, m_wndLines->GetCellText(row, LineColumn(PlanCol::Key)),
                                       ask))
            return;
    } catch (const CDbException& e) {
        AfxMessageBox(e.Description(), MB_OK | MB_ICONWARNING);
        return;
    }
    m_wndLines->RemoveRow(row);
    // The flag is removed with its row, or the flags below would belong to the wrong lines.
    // Deleting row 2 of 4 moves rows 3 and 4 up to 2 and 3, and the loop below renumbers them.
    if (row < m_changed.size())
        m_changed.remove(row);
    --m_nLineRows;
    for (int r = row; r < m_nLineRows; ++r)
        m_wndLines->SetCellText(r, 0, QString::number(r));
    m_wndLines->Invalidate();
}

// A given path skips the file dialog; cancelling the dialog ends the export without a message.
void CPurchasePlanDlg::OnExcel(const QString& given)
{
    QString path = given;
    if (path.isEmpty()) {
        path = QFileDialog::getSaveFileName(this, T("EXCEL"), theApp.m_strAppDir + T("采购明细.xlsx"),
                                            T("Excel (*.xlsx)"));
        if (path.isEmpty())
            return;
    }
    // taken at the press: the lines' grid as it is (its rows read from the lines' recordset,
    // shared, and the cells typed over); their texts are read as the workbook is written
    // beside the window, with 停止
    QStringList titles;
    std::vector<int> cols;
    for (int c = 1; c < m_wndLines->GetCols(); ++c)
        if (m_wndLines->GetColPixels(c) > 4) {
            cols.push_back(c);
            titles << m_wndLines->GetCellText(0, c);
        }
    const std::shared_ptr<const CRecordset> lines = m_lines;
    // The reader holds copies of the recordset pointer and the column positions, so it does not
    // touch the dialog's members while the workbook is being written.
    const auto rows = std::make_shared<CGridRowsTaken>(
        *m_wndLines, [lines, positions = m_linePos](int src, int col) {
            if (!lines || col <= 0 || col >= positions.size())
                return QString();
            const int index = positions[col] - 1;
            return theApp.FieldValueText(lines->GetValueAt(src, index), lines->GetField(index).type);
        });
    // The header is not counted, and the writer numbers its rows from 0, which is why r + 1 is
    // read from the grid.
    const int count = std::max(0, m_nLineRows - 1);
    QString error;
    bool written = false;
    const JobOutcome out = RunBesideWindow(this, T("EXCEL"), [&](CJobProgress& job) {
        written = PlanEdit::ExportLines(
            path, titles, count,
            [&rows, &cols](int r) {
                QStringList cells;
                for (int c : cols)
                    cells << rows->GetCellText(r + 1, c);
                return cells;
            },
            &error, &job);
    });
    // A stop asked for by the user ends quietly. After that, a failure of the job itself is
    // reported ahead of the writer's own error text.
    if (out.Stopped())
        return;
    if (out.Failed() || !written) {
        AfxMessageBox(out.Failed() ? out.failure : error, MB_OK | MB_ICONWARNING);
        return;
    }
    ShowSavedWorkbook(path);
}
