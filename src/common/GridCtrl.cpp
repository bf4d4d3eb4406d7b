/*
 * Keeps a table of texts, colours and sizes in a model and shows it through a table view,
 * numbering rows and columns with the header ones included, while the view's own numbers start at
 * the first body cell. Most changes reach the model at once and the view later, through one queued
 * SyncView that publishes the rows and, when m_bGeometryDirty is set, lays out the sizes again.
 * The grid holds its own focus cell, m_idFocus, apart from the view's current cell, and
 * m_nQuietFocus tells the grid's own moves from the user's. Methods that change the shape
 * therefore work in a fixed order: change the model quietly, correct m_idFocus, mark the geometry
 * dirty, sync or select, then call TellChoice.
 */
#include "common/GridCtrl.h"

#include "common/GridModel.h"
#include "common/GridView.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QLineEdit>
#include <QMetaObject>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <unordered_map>

namespace {
// Moves the view's current cell without the grid reacting to it as a user's choice.
struct QuietFocus {
    // A count and not a flag, so that guards can nest: when an inner one ends, the outer one still
    // keeps the grid quiet.
    explicit QuietFocus(int& n) : m_n(n) { ++m_n; }
    ~QuietFocus() { --m_n; }
    int& m_n;
};
} // namespace

CGridCtrl::CGridCtrl(QWidget* parent) : QWidget(parent)
{
    m_pModel = new CGridModel(this);
    m_pModel->m_onDeferred = [this] { ScheduleSync(); };
    m_pView = new CGridView(this);
    m_pView->setItemDelegate(new CGridDelegate(this));
    // setModel gives the view a new selection model, so it has to come before the connection to
    // currentChanged below; setting a model again later would leave that connection on the old
    // one.
    m_pView->setModel(m_pModel);
    m_pView->verticalHeader()->setDefaultSectionSize(m_nDefaultRowHeight);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_pView);
    setFocusProxy(m_pView);

    // Connected after the view's own connection: an open editor is committed and
    // closed (ENDEDIT) before the grid learns of the new current cell.
    connect(m_pView->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current, const QModelIndex&) {
                OnViewCurrentChanged(m_pModel->GridCell(current));
            });
    connect(m_pView->horizontalHeader(), &QHeaderView::sectionResized, this,
            [this](int logical, int, int newSize) { OnSectionResized(logical, newSize); });
    connect(m_pModel, &QAbstractItemModel::modelReset, this, [this] {
        // After a reset none of the row sizes in the view can be relied on, so the next layout
        // starts from row 0.
        m_nRowsSized = 0;
        m_bGeometryDirty = true;
        ScheduleSync();
    });
    connect(m_pModel, &QAbstractItemModel::rowsInserted, this, [this] { m_bGeometryDirty = true; });
    // The rows before the removed ones keep their sizes: with 100 rows sized and a removal
    // starting at 40, 40 still count as sized.
    connect(m_pModel, &QAbstractItemModel::rowsRemoved, this,
            [this](const QModelIndex&, int first, int) { m_nRowsSized = std::min(m_nRowsSized, first); });
    // Called directly and not queued, so the header bars already have their state when the
    // constructor returns.
    SyncGeometry();
}

CGridCtrl::~CGridCtrl() = default;

// ---- Size ----------------------------------------------------------------------------

bool CGridCtrl::ResizeRows(int nRows)
{
    if (nRows < 0)
        return false;
    {
        // The view may move its current cell while rows come and go; unguarded, that move would be
        // taken for the user entering another cell.
        QuietFocus quiet(m_nQuietFocus);
        m_pModel->ResizeRows(nRows, m_nDefaultRowHeight);
    }
    // A focus in a row that is gone is dropped without GRIDN_LEAVECELL, since the cell no longer
    // exists; listeners hear of it through ChoiceChanged alone. With the focus in row 9, a resize
    // to 5 rows ends with no focus.
    if (m_idFocus.row >= nRows)
        m_idFocus = CCellID();
    m_bGeometryDirty = true;
    ScheduleSync();
    TellChoice();
    return true;
}

bool CGridCtrl::ResizeCols(int nCols)
{
    if (nCols < 0)
        return false;
    {
        QuietFocus quiet(m_nQuietFocus);
        m_pModel->ResizeCols(nCols, m_nDefaultColWidth);
    }
    // Losing the column loses the whole focus cell, and with it the chosen row, even though that
    // row is still there. This is why TellChoice is needed after a change of columns.
    if (m_idFocus.col >= nCols)
        m_idFocus = CCellID();
    m_bGeometryDirty = true;
    // Selecting publishes the new shape and puts the view's current cell back on the grid's focus,
    // or clears it when the focus was dropped.
    SelectViewCell(m_idFocus, false);
    TellChoice();
    return true;
}

bool CGridCtrl::SetHeaderRows(int n)
{
    if (n < 0)
        return false;
    // The header has to fit into the grid, so a grid with fewer rows is enlarged first:
    // SetHeaderRows(1) on an empty grid gives it one row.
    if (m_pModel->Rows() < n)
        ResizeRows(n);
    if (n != m_pModel->FixedRows()) {
        QuietFocus quiet(m_nQuietFocus);
        m_pModel->SetFixedRows(n);
    }
    m_bGeometryDirty = true;
    SelectViewCell(m_idFocus, false);
    // The focus row may have become a header row by this change, and GetChosenRow then gives -1.
    TellChoice();
    return true;
}

bool CGridCtrl::SetHeaderCols(int n)
{
    if (n < 0)
        return false;
    if (m_pModel->Cols() < n)
        ResizeCols(n);
    if (n != m_pModel->FixedCols()) {
        QuietFocus quiet(m_nQuietFocus);
        m_pModel->SetFixedCols(n);
    }
    // How many columns are fixed has no part in the chosen row, so no TellChoice follows here.
    m_bGeometryDirty = true;
    SelectViewCell(m_idFocus, false);
    return true;
}

int CGridCtrl::GetRows() const { return m_pModel->Rows(); }
int CGridCtrl::GetCols() const { return m_pModel->Cols(); }
int CGridCtrl::GetHeaderRows() const { return m_pModel->FixedRows(); }
int CGridCtrl::GetHeaderCols() const { return m_pModel->FixedCols(); }

// ---- Cells ---------------------------------------------------------------------------

QString CGridCtrl::GetCellText(int nRow, int nCol) const
{
    if (!m_pModel->InRange(nRow, nCol))
        return QString();
    return m_pModel->Text(nRow, nCol);
}

bool CGridCtrl::SetCellText(int nRow, int nCol, const QString& text)
{
    if (!m_pModel->InRange(nRow, nCol))
        return false;
    m_pModel->SetText(nRow, nCol, text);
    ScheduleSync();
    return true;
}

bool CGridCtrl::SetCell(const GRID_CELL* pCell)
{
    if (!pCell || !m_pModel->InRange(pCell->nRow, pCell->nCol))
        return false;
    m_pModel->CopyIn(*pCell);
    // Body cells need no such call, as the scheduled sync repaints the whole body.
    if (pCell->nRow < m_pModel->FixedRows() || pCell->nCol < m_pModel->FixedCols())
        m_pModel->CellChanged(pCell->nRow, pCell->nCol); // header bars cache their texts
    ScheduleSync();
    return true;
}

bool CGridCtrl::GetCell(GRID_CELL* pCell) const
{
    if (!pCell || !m_pModel->InRange(pCell->nRow, pCell->nCol))
        return false;
    m_pModel->CopyOut(*pCell);
    return true;
}

bool CGridCtrl::SetCellBkColor(int nRow, int nCol, const QColor& color)
{
    if (!m_pModel->InRange(nRow, nCol))
        return false;
    m_pModel->SetBkColor(nRow, nCol, color);
    ScheduleSync();
    return true;
}

QColor CGridCtrl::GetCellBkColor(int nRow, int nCol) const
{
    return m_pModel->InRange(nRow, nCol) ? m_pModel->BkColor(nRow, nCol) : QColor();
}

bool CGridCtrl::SetRowBkColor(int nRow, const QColor& color)
{
    if (nRow < 0 || nRow >= m_pModel->Rows())
        return false;
    m_pModel->SetRowBkColor(nRow, color);
    ScheduleSync();
    return true;
}

bool CGridCtrl::SetCellMark(int nRow, int nCol, const QColor& color)
{
    if (!m_pModel->InRange(nRow, nCol))
        return false;
    m_pModel->SetRowMark(nRow, nCol, color);
    ScheduleSync();
    return true;
}

QColor CGridCtrl::GetRowBkColor(int nRow) const
{
    return nRow >= 0 && nRow < m_pModel->Rows() ? m_pModel->RowBkColor(nRow) : QColor();
}

unsigned CGridCtrl::GetCellFormat(int nRow, int nCol) const
{
    return m_pModel->InRange(nRow, nCol) ? m_pModel->Format(nRow, nCol) : 0u;
}

bool CGridCtrl::SetColumnFormat(int nCol, unsigned nFormat)
{
    if (nCol < 0 || nCol >= m_pModel->Cols())
        return false;
    m_pModel->SetColFormat(nCol, nFormat);
    ScheduleSync();
    return true;
}

// ---- Row source ----------------------------------------------------------------------

bool CGridCtrl::SetRowSource(int firstRow, int count, RowTextFn fn, int rowPixels)
{
    if (firstRow < 0 || count < 0)
        return false;
    {
        QuietFocus quiet(m_nQuietFocus);
        // A negative height stands for the default row height. 0 is passed on as it is, and a row
        // of height 0 is hidden when the geometry is laid out.
        m_pModel->SetRowSource(firstRow, count, std::move(fn), rowPixels >= 0 ? rowPixels : m_nDefaultRowHeight);
    }
    m_bGeometryDirty = true;
    ScheduleSync();
    return true;
}

void CGridCtrl::SetRowSourceTake(RowSourceTake take)
{
    m_pModel->SetRowSourceTake(std::move(take));
}

RowTextFn CGridCtrl::TakeRowSource() const
{
    return m_pModel->TakeRowSource();
}

void CGridCtrl::SetRowSourceColor(RowColorFn fn)
{
    m_pModel->SetRowSourceColor(std::move(fn));
    ScheduleSync();
}

int CGridCtrl::GetSourceRow(int nRow) const
{
    return m_pModel->SourceRow(nRow);
}

bool CGridCtrl::RowHasOwnTexts(int nRow) const
{
    return nRow >= 0 && nRow < m_pModel->Rows() && m_pModel->RowHasOwnTexts(nRow);
}

bool CGridCtrl::AppendSourceRows(int count, int rowPixels)
{
    bool done = false;
    {
        QuietFocus quiet(m_nQuietFocus);
        // The model decides whether rows can be appended. When it refuses, nothing is marked or
        // scheduled.
        done = m_pModel->AppendSourceRows(count, rowPixels >= 0 ? rowPixels : m_nDefaultRowHeight);
    }
    if (!done)
        return false;
    m_bGeometryDirty = true;
    ScheduleSync();
    return true;
}

void CGridCtrl::ReserveRows(int nRows)
{
    m_pModel->ReserveRows(nRows);
}

// ---- Geometry ------------------------------------------------------------------------

bool CGridCtrl::SetRowPixels(int nRow, int cy)
{
    if (nRow < 0 || nRow >= m_pModel->Rows() || cy < 0)
        return false;
    m_pModel->SetRowHeight(nRow, cy);
    // m_nRowsSized counts view rows, so the header rows are taken off: row 12 under 2 header rows
    // lowers it to 10 at most. Without this SyncGeometry could take its short way and pass over
    // the changed row. A header row gives 0, which makes the next layout look at all rows.
    m_nRowsSized = std::min(m_nRowsSized, std::max(0, nRow - m_pModel->FixedRows()));
    m_bGeometryDirty = true;
    ScheduleSync();
    return true;
}

int CGridCtrl::GetRowPixels(int nRow) const
{
    // -1 means no such row; 0 is a real answer and means a hidden one.
    return (nRow < 0 || nRow >= m_pModel->Rows()) ? -1 : m_pModel->RowHeight(nRow);
}

bool CGridCtrl::SetColPixels(int nCol, int cx)
{
    if (nCol < 0 || nCol >= m_pModel->Cols() || cx < 0)
        return false;
    // A width set by the program ends the user's own: the column may again be shown wider than its
    // stored width to fit its texts.
    if (size_t(nCol) < m_userSized.size())
        m_userSized[size_t(nCol)] = false;
    m_pModel->SetColWidth(nCol, cx);
    m_bGeometryDirty = true;
    ScheduleSync();
    return true;
}

int CGridCtrl::GetColPixels(int nCol) const
{
    return (nCol < 0 || nCol >= m_pModel->Cols()) ? -1 : m_pModel->ColWidth(nCol);
}

int CGridCtrl::GetShownColPixels(int nCol) const
{
    // The stored width is the least a column gets. A hidden column (0), a column out of range (-1)
    // and one the user has dragged are answered as they are, without measuring texts.
    const int width = GetColPixels(nCol);
    if (width <= 0 || (size_t(nCol) < m_userSized.size() && m_userSized[size_t(nCol)]))
        return width;
    // the rows a list shows first decide; a long list is not measured to its end
    constexpr int kMeasuredRows = 200;
    const QFontMetrics fm(m_pView->font());
    const int first = m_pModel->FixedRows();
    // With 1 header row and 5000 rows, rows 1 to 200 are measured. A longer text further down does
    // not widen the column.
    const int last = std::min(m_pModel->Rows(), first + kMeasuredRows);
    int widest = 0;
    for (int r = first; r < last; ++r)
        if (m_pModel->SourceRow(r) < 0 || m_pModel->RowHasOwnTexts(r)) // a source's rows are read only when shown
            widest = std::max(widest, fm.horizontalAdvance(m_pModel->Text(r, nCol)));
    // Nothing was measured, or the texts are all empty. Titles do not count here; SyncGeometry
    // wraps them into the width instead.
    if (widest == 0)
        return width;
    // Room for the cell's padding on both sides. With a style margin of 2 this is 2 * 3 + 4 = 10,
    // so a text of 95 widens a column of 80 to 105, while a column of 120 stays as it is.
    const int margin = 2 * (m_pView->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, m_pView) + 1) + 4;
    return std::max(width, widest + margin);
}

void CGridCtrl::SetColumnResize(bool bAllow)
{
    m_bColumnResize = bAllow;
    m_pView->horizontalHeader()->setSectionResizeMode(bAllow ? QHeaderView::Interactive : QHeaderView::Fixed);
}

// sectionResized also fires for the widths SyncGeometry sets itself. If those got through, a width
// enlarged to fit the texts would be stored as the column's own and the column marked as sized by
// the user; the quiet count and the dirty flag hold them back.
void CGridCtrl::OnSectionResized(int viewCol, int newSize)
{
    // The user dragged a column border: keep the new width (screens store the widths).
    if (m_bGeometryDirty || m_nQuietFocus > 0)
        return;
    // View columns start after the header columns: view column 3 behind 2 header columns is grid
    // column 5.
    const int c = viewCol + m_pModel->FixedCols();
    if (c >= 0 && c < m_pModel->Cols() && newSize > 0 && !m_pView->isColumnHidden(viewCol)) {
        m_pModel->SetColWidth(c, newSize);
        if (m_userSized.size() < size_t(m_pModel->Cols()))
            m_userSized.resize(size_t(m_pModel->Cols()), false);
        m_userSized[size_t(c)] = true;
    }
}

// ---- Rows ----------------------------------------------------------------------------

bool CGridCtrl::RemoveRow(int nRow)
{
    if (!GetCellsEditable() || nRow < 0 || nRow >= m_pModel->Rows())
        return false;
    {
        QuietFocus quiet(m_nQuietFocus);
        m_pModel->RemoveRow(nRow);
    }
    // The focus stays with its row, not with its number: focus 7 becomes 6 when row 4 is removed,
    // and none when row 7 itself goes.
    if (m_idFocus.row == nRow)
        m_idFocus = CCellID();
    else if (m_idFocus.row > nRow)
        --m_idFocus.row;
    m_bGeometryDirty = true;
    SelectViewCell(m_idFocus, false);
    // A shifted number is told as well, although the same row is still chosen, so listeners that
    // keep the number stay right.
    TellChoice();
    return true;
}

bool CGridCtrl::RemoveRows(int nRow, int count)
{
    // A range that reaches past the end is refused as a whole, not shortened: 3 rows from row 8 of
    // 10 remove nothing. Header rows cannot be removed here.
    if (!GetCellsEditable() || count < 1 || nRow < m_pModel->FixedRows() || nRow + count > m_pModel->Rows())
        return false;
    {
        QuietFocus quiet(m_nQuietFocus);
        m_pModel->RemoveRows(nRow, count);
    }
    // Removing 3 rows from row 4 drops a focus in rows 4 to 6 and moves a focus in row 9 to row 6.
    if (m_idFocus.row >= nRow && m_idFocus.row < nRow + count)
        m_idFocus = CCellID();
    else if (m_idFocus.row >= nRow + count)
        m_idFocus.row -= count;
    m_bGeometryDirty = true;
    SelectViewCell(m_idFocus, false);
    TellChoice();
    return true;
}

bool CGridCtrl::RemoveAll()
{
    if (!GetCellsEditable())
        return false;
    {
        QuietFocus quiet(m_nQuietFocus);
        m_pModel->RemoveAll();
    }
    // The old focus cell is forgotten without GRIDN_LEAVECELL; TellChoice below reports that no
    // row is chosen any more.
    m_idFocus = CCellID();
    m_bGeometryDirty = true;
    ScheduleSync();
    TellChoice();
    return true;
}

// ---- Focus ---------------------------------------------------------------------------

void CGridCtrl::ChangeFocus(CCellID cell, bool bNotify)
{
    // A cell outside the grid means no focus, so asking for one clears the focus and does not
    // leave the old cell in place.
    if (cell.IsValid() && !m_pModel->InRange(cell.row, cell.col))
        cell = CCellID();
    const CCellID old = m_idFocus;
    // Setting the same cell again sends nothing. This also ends the loop when a handler sets the
    // focus to the cell it is being told about.
    if (old == cell)
        return;
    // Stored before the notifications, so a handler of GRIDN_LEAVECELL that asks the grid for its
    // focus already gets the new cell; the old one is in the notification.
    m_idFocus = cell;
    if (bNotify) {
        if (old.IsValid())
            NotifyParent(old.row, old.col, GRIDN_LEAVECELL);
        if (cell.IsValid())
            NotifyParent(cell.row, cell.col, GRIDN_ENTERCELL);
    }
    // Last, and also when bNotify is false: a quiet change sends no cell notifications but still
    // tells a new chosen row. The row is read afresh, so a focus moved by one of the handlers
    // above is what gets told.
    TellChoice();
}

// An invalid cell means that the view has lost its current cell; the grid then keeps its focus.
void CGridCtrl::OnViewCurrentChanged(const CCellID& cell)
{
    if (m_nQuietFocus > 0 || !cell.IsValid())
        return;
    ChangeFocus(cell, true);
}

void CGridCtrl::SelectViewCell(CCellID cell, bool bWholeRow)
{
    QuietFocus quiet(m_nQuietFocus);
    // Rows still waiting in the model have to be in the view before an index is asked for, or a
    // cell just added might not be found.
    m_pModel->Publish();
    QItemSelectionModel* sel = m_pView->selectionModel();
    if (!cell.IsValid()) {
        sel->clearCurrentIndex();
        sel->clearSelection();
        return;
    }
    // Header columns are not cells of the view, so a focus there is shown on the first body
    // column: column 0 behind 1 header column selects column 1, while m_idFocus keeps 0.
    QModelIndex index = m_pModel->ViewIndex(cell.row, std::max(cell.col, m_pModel->FixedCols()));
    if (!index.isValid()) {
        sel->clearCurrentIndex();
        sel->clearSelection();
        return;
    }
    if (bWholeRow) {
        // The current cell moves without touching the selection, and the next call then selects
        // the whole row in its place.
        sel->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
        sel->select(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    } else {
        sel->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    }
}

CCellID CGridCtrl::SetFocusCell(int nRow, int nCol)
{
    const CCellID previous = m_idFocus;
    ChangeFocus(CCellID(nRow, nCol), true);
    // Takes m_idFocus and not the arguments: ChangeFocus may have turned them into no cell, or a
    // handler may have moved the focus on.
    SelectViewCell(m_idFocus, false);
    return previous;
}

CCellID CGridCtrl::SetFocusRow(int nRow, int nCol)
{
    const CCellID previous = m_idFocus;
    ChangeFocus(CCellID(nRow, nCol), true);
    SelectViewCell(m_idFocus, true);
    return previous;
}

int CGridCtrl::GetChosenRow() const
{
    const int row = m_idFocus.row;
    // A focus in the header rows or past the last row is no choice and gives -1. The column plays
    // no part as long as the focus is valid.
    return m_idFocus.IsValid() && row >= m_pModel->FixedRows() && row < m_pModel->Rows() ? row : -1;
}

void CGridCtrl::ClearChoice()
{
    // No cell notifications are sent, but ChoiceChanged(-1) still is if a row had been told as
    // chosen.
    ChangeFocus(CCellID(), false);
    SelectViewCell(m_idFocus, false);
}

int CGridCtrl::ChooseFirstIfNone()
{
    const int chosen = GetChosenRow();
    if (chosen >= 0)
        return chosen;
    const int row = m_pModel->FixedRows();
    if (row >= m_pModel->Rows() || m_pModel->Cols() == 0)
        return -1;
    ChooseRow(row, m_pModel->FixedCols());
    // Asked again and not answered with row, since a listener to ChoiceChanged may already have
    // chosen another.
    return GetChosenRow();
}

void CGridCtrl::ChooseRow(int nRow, int nCol)
{
    if (nRow < m_pModel->FixedRows() || nRow >= m_pModel->Rows() || m_pModel->Cols() == 0)
        return ClearChoice();
    // The column is brought into the grid: with 6 columns, -1 becomes 0 and 99 becomes 5. The test
    // above has made sure of at least one column, which std::clamp needs for its bounds to be in
    // order.
    ChangeFocus(CCellID(nRow, std::clamp(nCol, 0, m_pModel->Cols() - 1)), false);
    SelectViewCell(m_idFocus, true);
}

void CGridCtrl::TellChoice()
{
    // Compares with the row last told, so callers can call this after each change without sending
    // a signal twice for the same row.
    const int row = GetChosenRow();
    if (row == m_nToldChoice)
        return;
    // Noted before the signal, so a listener that changes the choice is compared with the row
    // being told now and not with the one before it.
    m_nToldChoice = row;
    emit ChoiceChanged(row);
}

void CGridCtrl::EnsureCellVisible(int nRow, int nCol)
{
    // Scrolling needs the final rows and sizes, so the sync is done now and not left to the queue.
    // A header cell scrolls to the nearest body cell, as the header bars themselves do not scroll.
    SyncView();
    const QModelIndex index = m_pModel->ViewIndex(std::max(nRow, m_pModel->FixedRows()),
                                                  std::max(nCol, m_pModel->FixedCols()));
    if (index.isValid())
        m_pView->scrollTo(index, QAbstractItemView::EnsureVisible);
}

// ---- Appearance ----------------------------------------------------------------------

void CGridCtrl::SetBodyBkColor(const QColor& color)
{
    m_pModel->SetBodyColor(color);
    ScheduleSync();
}

QColor CGridCtrl::GetBodyBkColor() const { return m_pModel->BodyColor(); }

bool CGridCtrl::RedrawCell(int nRow, int nCol)
{
    if (!m_pModel->InRange(nRow, nCol))
        return false;
    m_pModel->CellChanged(nRow, nCol);
    return true;
}

bool CGridCtrl::RedrawRow(int nRow)
{
    if (nRow < 0 || nRow >= m_pModel->Rows())
        return false;
    m_pModel->RowChanged(nRow);
    return true;
}

void CGridCtrl::Invalidate()
{
    // SyncView repaints the body alone, so the two header bars are asked for separately.
    SyncView();
    m_pView->viewport()->update();
    m_pView->horizontalHeader()->viewport()->update();
    m_pView->verticalHeader()->viewport()->update();
}

// ---- Editing -------------------------------------------------------------------------

void CGridCtrl::SetCellsEditable(bool bEditable)
{
    m_pModel->SetEditable(bEditable);
}

bool CGridCtrl::GetCellsEditable() const { return m_pModel->Editable(); }

bool CGridCtrl::IsCellEditable(int nRow, int nCol) const
{
    // The lock is optional and asked last, so it is called just for body cells inside the grid,
    // and only while the grid can be edited at all.
    return GetCellsEditable() && m_pModel->InRange(nRow, nCol) && nRow >= m_pModel->FixedRows()
           && nCol >= m_pModel->FixedCols() && !(m_cellLock && m_cellLock(nRow, nCol));
}

bool CGridCtrl::EditCell(int nRow, int nCol)
{
    if (!IsCellEditable(nRow, nCol))
        return false;
    // A cell added a moment ago has no index in the view until the sync has run.
    SyncView();
    const QModelIndex index = m_pModel->ViewIndex(nRow, nCol);
    if (!index.isValid())
        return false;
    // Deliberately without QuietFocus, so the move passes through OnViewCurrentChanged and
    // ChangeFocus and sends the leave and enter notifications.
    if (m_pView->currentIndex() != index)
        m_pView->setCurrentIndex(index); // focus notifications as for a click
    m_pView->edit(index);
    // edit() returns nothing; whether an editor really opened for this cell is read from the
    // view's own note of the cell being edited.
    return m_pView->m_idEditing == CCellID(nRow, nCol);
}

QWidget* CGridCtrl::CreateCellEditor(QWidget* parent, int, int, const QString& text)
{
    auto* edit = new QLineEdit(parent);
    edit->setFrame(false);
    edit->setText(text);
    return edit;
}

// ---- Notifications -------------------------------------------------------------------

void CGridCtrl::NotifyParent(int nRow, int nCol, int nCode)
{
    GRID_NOTIFY n;
    n.hdr.hwndFrom = this;
    n.hdr.idFrom = GetDlgCtrlID();
    n.hdr.code = nCode;
    n.nRow = nRow;
    n.nCol = nCol;
    emit GridNotify(n);
}

// The leading :: is needed, because inside the class the member's name hides the global function
// of the same name.
int CGridCtrl::GetDlgCtrlID() const { return ::GetDlgCtrlID(this); }
void CGridCtrl::SetDlgCtrlID(int id) { ::SetDlgCtrlID(this, id); }

// ---- Window --------------------------------------------------------------------------

QTableView* CGridCtrl::View() const { return m_pView; }
QAbstractItemModel* CGridCtrl::Model() const { return m_pModel; }

void CGridCtrl::ScheduleSync()
{
    if (m_bSyncPending)
        return;
    // Changes made before the event loop runs again share one sync: filling 1000 cells in a loop
    // queues one call, not 1000. As the call is bound to this grid, it is dropped if the grid is
    // destroyed first.
    m_bSyncPending = true;
    QMetaObject::invokeMethod(this, [this] { SyncView(); }, Qt::QueuedConnection);
}

void CGridCtrl::SyncView()
{
    // Cleared before the work, so a change made while syncing can queue another sync. When
    // SyncView is called directly, a call already queued still runs later and usually finds the
    // geometry up to date.
    m_bSyncPending = false;
    int fresh = 0;
    {
        QuietFocus quiet(m_nQuietFocus);
        // Taken before Publish, because rows from this number on are new to the view: 40 before
        // and 60 after means that rows 40 to 59 have just come in at the default height.
        fresh = m_pView->verticalHeader()->count();
        m_pModel->Publish();
    }
    if (m_bGeometryDirty)
        SyncGeometry(fresh);
    m_pView->viewport()->update();
}

void CGridCtrl::SyncGeometry(int freshFrom)
{
    // Held for the whole layout, since each width set below makes the view report a resized
    // section.
    QuietFocus quiet(m_nQuietFocus);
    QHeaderView* top = m_pView->horizontalHeader();
    QHeaderView* left = m_pView->verticalHeader();
    const int fixedRows = m_pModel->FixedRows(), fixedCols = m_pModel->FixedCols();
    if (m_userSized.size() != size_t(m_pModel->Cols()))
        m_userSized.resize(size_t(m_pModel->Cols()), false);

    // Measured once per column, because the left bar, the title heights and the body columns all
    // need the same widths.
    std::vector<int> widths(size_t(m_pModel->Cols()));
    for (int c = 0; c < m_pModel->Cols(); ++c)
        widths[size_t(c)] = GetShownColPixels(c);

    int leftWidth = 0;
    for (int c = 0; c < fixedCols; ++c)
        leftWidth += std::max(0, widths[size_t(c)]);
    left->setVisible(fixedCols > 0 && leftWidth > 0);
    // At least 1 pixel, even when all header columns have width 0; the bar is hidden in that case.
    if (fixedCols > 0)
        left->setFixedWidth(std::max(leftWidth, 1));

    // the title row: as high as its rows, or as the highest title wrapped in its column
    int topHeight = 0;
    for (int r = 0; r < fixedRows; ++r)
        topHeight += m_pModel->RowHeight(r);
    // When the header rows add up to height 0 the titles are not measured, and the bar stays
    // hidden whatever texts it holds.
    if (topHeight > 0) {
        const QFontMetrics fm(top->font());
        for (int c = 0; c < m_pModel->Cols(); ++c) {
            const int w = widths[size_t(c)];
            QString title;
            for (int r = 0; r < fixedRows; ++r)
                title += (r ? QStringLiteral("\n") : QString()) + m_pModel->Text(r, c);
            // The title wraps 6 pixels inside its column and gets 4 pixels of height on top. In a
            // column of 80 it wraps at 74; if it comes out 36 high, a bar of 24 grows to 40.
            // Columns of 6 pixels or less are left out, as no room remains for the text.
            if (w > 6 && !title.isEmpty())
                topHeight = std::max(topHeight, fm.boundingRect(QRect(0, 0, w - 6, 100000),
                                                                Qt::TextWrapAnywhere | Qt::AlignCenter, title)
                                                        .height()
                                                    + 4);
        }
    }
    top->setVisible(fixedRows > 0 && topHeight > 0);
    if (fixedRows > 0)
        top->setFixedHeight(std::max(topHeight, 1));

    for (int c = fixedCols; c < m_pModel->Cols(); ++c) {
        const int w = widths[size_t(c)];
        const int vc = c - fixedCols;
        m_pView->setColumnHidden(vc, w == 0);
        if (w > 0 && m_pView->columnWidth(vc) != w)
            m_pView->setColumnWidth(vc, w);
    }

    // Rows: the commonest height becomes the default, the others are set one by one. When
    // only rows at the end are new and all of the default height (a long list given in
    // slices), nothing else is looked at: each slice costs its own rows only.
    const int shown = m_pModel->rowCount();
    // The number of leading rows whose sizes in the view are already right. With 1000 rows sized
    // and 200 appended, rows 1000 to 1199 are looked at. A negative freshFrom gives 0 and so a
    // full pass.
    const int sized = freshFrom < 0 ? 0 : std::min({m_nRowsSized, freshFrom, shown});
    // With no row sized yet the short way is barred. It is also left at the first new row whose
    // height differs from the default.
    bool newRowsOfDefault = sized > 0;
    for (int vr = sized; vr < shown && newRowsOfDefault; ++vr)
        newRowsOfDefault = m_pModel->RowHeight(vr + fixedRows) == left->defaultSectionSize();
    if (shown > 0 && !newRowsOfDefault) {
        std::unordered_map<int, int> counts;
        int lastHeight = -1;
        // The pointer stays good while counts grows, since std::unordered_map does not move its
        // elements when it rehashes. A run of equal heights costs one lookup.
        int* lastCount = nullptr; // a list's rows mostly come in runs of one height
        for (int vr = 0; vr < shown; ++vr) {
            const int h = m_pModel->RowHeight(vr + fixedRows);
            if (h != lastHeight || !lastCount) {
                lastHeight = h;
                lastCount = &counts[h];
            }
            ++*lastCount;
        }
        // When two heights are equally common, either may win: that changes how many rows are set
        // one by one, not the heights shown.
        int common = m_nDefaultRowHeight, best = -1;
        for (const auto& [h, n] : counts)
            if (n > best) {
                best = n;
                common = h;
            }
        bool defaultChanged = false;
        // Height 0 is never made the default, even when most rows are hidden; the previous default
        // then stays and the hidden rows are handled singly below.
        if (left->defaultSectionSize() != common && common > 0) {
            left->setDefaultSectionSize(common);
            defaultChanged = true;
        }
        // the rows the view took in just now are shown at the default height: only those
        // of another height need a call (a long list's rows cost nothing per row)
        const int fresh = defaultChanged || freshFrom < 0 ? shown : std::min(freshFrom, shown);
        const int defaultHeight = left->defaultSectionSize();
        for (int vr = 0; vr < shown; ++vr) {
            const int h = m_pModel->RowHeight(vr + fixedRows);
            if (vr >= fresh && h == defaultHeight)
                continue;
            // Rows that already match are passed over, as each change to a section costs the view
            // a layout. Height 0 hides the row, and a row given a height again has to be shown as
            // well as resized.
            if (left->sectionSize(vr) != h || left->isSectionHidden(vr) != (h == 0)) {
                left->setSectionHidden(vr, h == 0);
                if (h > 0)
                    left->resizeSection(vr, h);
            }
        }
    }
    // The short way of the next call starts from here; SetRowPixels, a removal or a reset lowers
    // the number again.
    m_nRowsSized = shown;
    // Cleared at the end, so until then OnSectionResized is barred by this flag as well.
    m_bGeometryDirty = false;
    left->viewport()->update();
    top->viewport()->update();
}
