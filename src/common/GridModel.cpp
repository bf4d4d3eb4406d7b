/*
 * Stores a grid's cells in blocks of rows and shows them to a Qt table view, the cells past the
 * fixed rows and columns as model items and the fixed ones as header data. A text is looked up in
 * the cell first, then in the row source; colours, fonts and the like sit in side records that a
 * cell points to by index. Growing leaves the new rows unannounced until Publish, so m_nShownRows
 * can lag behind m_nRows. Setters such as SetText store without a signal, and CellChanged,
 * RowChanged and RowsChanged send it. TakeCells shares the blocks with a job, and a shared block
 * is copied before the model next writes to it.
 */
#include "common/GridModel.h"

#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <iterator>

CGridModel::CGridModel(QObject* parent) : QAbstractTableModel(parent) {}

// ---- Shape ---------------------------------------------------------------------------

namespace {

// Whether a block is held by cells taken for a job too. A count of one seen here means the
// taker let go: the fence makes its reads of the block happen before the writes that follow.
template <class T>
bool IsShared(const std::shared_ptr<T>& block)
{
    // A count above one makes the caller copy the block, which only reads it, so the taker may go
    // on reading at the same time and no fence is needed on this path.
    if (block.use_count() > 1)
        return true;
    std::atomic_thread_fence(std::memory_order_acquire);
    return false;
}

} // namespace

// Gives row r for writing, or null when its block was never made, so that clearing an untouched
// row costs no memory. A block also held by taken cells is replaced by a copy first, so the taker
// keeps seeing the old contents. Row pointers fetched before such a copy still point into the old
// block and must not be written through.
CGridModel::Cell* CGridModel::WritableRowIfMade(int r)
{
    Block& block = m_blocks[size_t(r >> kBlockShift)];
    if (!block)
        return nullptr;
    if (IsShared(block)) {
        const size_t n = size_t(kBlockRows) * size_t(m_nCols);
        Block own(new Cell[n]);
        std::copy(block.get(), block.get() + n, own.get());
        block = std::move(own);
    }
    // The row's place in its block is the low bits of r, which needs kBlockRows to be a power of
    // two matching kBlockShift. If a block held 128 rows, row 300 would be row 44 of block 2.
    return block.get() + size_t(r & (kBlockRows - 1)) * size_t(m_nCols);
}

CGridModel::Cell* CGridModel::MutableRow(int r)
{
    Block& block = m_blocks[size_t(r >> kBlockShift)];
    if (!block)
        block.reset(new Cell[size_t(kBlockRows) * size_t(m_nCols)]);
    // An existing block may be shared with a job, so the row is fetched through the copying path
    // here too.
    return WritableRowIfMade(r);
}

// Empties the cells [c0, c1) of row r and hands their attribute records back. A record must be
// back at its default values when it enters m_freeExtras, because MutableExtra gives it out again
// without resetting it.
void CGridModel::ClearCells(int r, int c0, int c1)
{
    Cell* row = WritableRowIfMade(r);
    if (!row)
        return; // never written: empty already
    for (int c = c0; c < c1; ++c) {
        Cell& cell = row[c];
        cell.text = QString();
        cell.format = 0;
        if (cell.extra >= 0) {
            // reset member by member: a fresh Extra would build a font for every cell
            Extra& e = m_extras[size_t(cell.extra)];
            e.state = 0;
            e.image = -1;
            e.param = 0;
            e.back = e.fore = QColor();
            if (e.hasFont) {
                e.font = QFont();
                e.hasFont = false;
            }
            m_freeExtras.push_back(cell.extra);
            cell.extra = -1;
        }
    }
}

void CGridModel::ReleaseBlocks(std::vector<Block>&& blocks)
{
    // Freeing the texts of a long list takes a while: a worker thread does it, so that
    // the rows that replace them show at once. The blocks belong to nobody else now (or
    // to cells taken for a job, which keep them), and texts shared with other strings only
    // lose a reference.
    constexpr size_t kInlineBlocks = 8; // lists of about a thousand rows and more go to the worker
    if (blocks.size() < kInlineBlocks) {
        blocks.clear();
        return;
    }
    // The list sits behind a shared pointer, so copies of the task are cheap and the explicit
    // clear frees the cells on the worker, whichever copy is destroyed last.
    auto owned = std::make_shared<std::vector<Block>>(std::move(blocks));
    QThreadPool::globalInstance()->start([owned] { owned->clear(); });
}

void CGridModel::EnsureBlocks(int nRows)
{
    // the blocks themselves are made when a cell of theirs is written (MutableRow)
    const size_t need = (size_t(nRows) + kBlockRows - 1) >> kBlockShift;
    if (m_blocks.size() < need)
        m_blocks.resize(need);
}

// An empty m_rowSource is what marks a grid without a source: Text then never reaches m_sourceFn.
// The table otherwise runs parallel to the rows, with -1 for a row that shows no source row.
void CGridModel::DropSource()
{
    m_rowSource.clear();
    m_sourceFn = nullptr;
    m_sourceColorFn = nullptr;
    m_sourceTake = nullptr;
    m_nSourceRows = 0;
}

// Growing only lengthens the tables and calls m_onDeferred; the view hears of the new rows at the
// next Publish or model reset, so many small growths cost it one insertion. Shrinking is told to
// the view at once and drops the source for the remaining rows as well.
void CGridModel::ResizeRows(int nRows, int defaultHeight)
{
    if (nRows == m_nRows)
        return;
    if (nRows > m_nRows) {
        EnsureBlocks(nRows);
        m_rowHeights.resize(size_t(nRows), defaultHeight);
        m_rowBack.resize(size_t(nRows), -1);
        m_rowMark.resize(size_t(nRows), -1);
        m_rowMarkCol.resize(size_t(nRows), -1);
        if (!m_rowSource.empty())
            m_rowSource.resize(size_t(nRows), -1);
        m_nRows = nRows;
        if (m_onDeferred)
            m_onDeferred();
        return;
    }
    // Rows still unannounced are published first, so that the removal below is counted from rows
    // the view knows.
    Publish();
    // The cut rows' cells are emptied; whole blocks beyond the new end are freed (their
    // texts go with them, so only their attribute records are given back one by one).
    auto cut = [&] {
        // The last kept block can still hold cut rows, and these must be emptied or their old
        // texts would come back when the grid grows again. With 128 rows to a block, cutting 300
        // rows to 130 keeps 2 blocks, clears rows 130 to 255 one by one and drops the block that
        // holds 256 to 299.
        const int keptBlocks = (nRows + kBlockRows - 1) >> kBlockShift;
        const int blockEnd = std::min(m_nRows, keptBlocks << kBlockShift);
        for (int r = nRows; r < blockEnd; ++r)
            ClearCells(r, 0, m_nCols);
        if (!m_extras.empty())
            for (int r = blockEnd; r < m_nRows; ++r) {
                const Cell* row = RowIfMade(r);
                if (!row)
                    continue;
                for (int c = 0; c < m_nCols; ++c)
                    if (row[c].extra >= 0) {
                        // These cells are only read, since their block is about to be dropped;
                        // clearing them through ClearCells would first copy a block that a job
                        // still holds.
                        m_extras[size_t(row[c].extra)] = Extra();
                        m_freeExtras.push_back(row[c].extra);
                    }
            }
        if (size_t(keptBlocks) < m_blocks.size()) {
            std::vector<Block> dropped(std::make_move_iterator(m_blocks.begin() + keptBlocks),
                                       std::make_move_iterator(m_blocks.end()));
            m_blocks.resize(size_t(keptBlocks));
            ReleaseBlocks(std::move(dropped));
        }
        m_rowHeights.resize(size_t(nRows));
        m_rowBack.resize(size_t(nRows));
        m_rowMark.resize(size_t(nRows));
        m_rowMarkCol.resize(size_t(nRows));
        m_nRows = nRows;
        DropSource();
    };
    // A cut that reaches into the fixed rows changes the header as well, which a row removal
    // cannot express, so the view is reset and no data row is left.
    if (nRows < m_nFixedRows) {
        beginResetModel();
        cut();
        m_nFixedRows = nRows;
        m_nShownRows = 0;
        endResetModel();
        return;
    }
    const int newShown = nRows - m_nFixedRows;
    // rowCount returns m_nShownRows, so that number changes only between the begin and end calls,
    // as Qt requires. While cut runs, m_nRows is already the smaller of the two, and data() guards
    // against this with InRange.
    const bool tell = newShown < m_nShownRows;
    if (tell)
        beginRemoveRows(QModelIndex(), newShown, m_nShownRows - 1);
    cut();
    if (tell) {
        m_nShownRows = newShown;
        endRemoveRows();
    }
}

// Cells beyond the new last column are cleared before anything moves, which returns their
// attribute records; the cells that stay carry their record index along.
void CGridModel::ResizeCols(int nCols, int defaultWidth)
{
    if (nCols == m_nCols)
        return;
    beginResetModel();
    const int keep = std::min(nCols, m_nCols);
    for (int r = 0; r < m_nRows; ++r)
        ClearCells(r, keep, m_nCols);
    // Rows lie end to end in a block, so another column count shifts nearly every cell and the
    // blocks are built anew. Going from 5 to 7 columns, column 3 of a block's row 2 moves from
    // position 13 to 17. Blocks never made stay unmade.
    std::vector<Block> blocks;
    blocks.resize(m_blocks.size());
    for (size_t b = 0; b < m_blocks.size(); ++b) {
        if (!m_blocks[b])
            continue;
        blocks[b].reset(new Cell[size_t(kBlockRows) * size_t(nCols)]);
        // a block taken for a job keeps its cells: they are copied, not moved
        const bool shared = IsShared(m_blocks[b]);
        for (int i = 0; i < kBlockRows; ++i)
            for (int c = 0; c < keep; ++c) {
                Cell& from = m_blocks[b][size_t(i) * size_t(m_nCols) + size_t(c)];
                Cell& to = blocks[b][size_t(i) * size_t(nCols) + size_t(c)];
                if (shared)
                    to = from;
                else
                    to = std::move(from);
            }
    }
    m_blocks.swap(blocks);
    m_colWidths.resize(size_t(nCols), defaultWidth);
    m_colFormats.resize(size_t(nCols), 0u);
    m_nCols = nCols;
    m_nFixedCols = std::min(m_nFixedCols, nCols);
    // The reset makes the view ask for the row count again, so rows that were waiting for Publish
    // are announced with it.
    m_nShownRows = m_nRows - m_nFixedRows;
    endResetModel();
}

// Changing the fixed rows renumbers the view's rows, hence the full reset. n must not exceed
// m_nRows, or the shown count would turn negative.
void CGridModel::SetFixedRows(int n)
{
    beginResetModel();
    m_nFixedRows = n;
    m_nShownRows = m_nRows - m_nFixedRows;
    endResetModel();
}

void CGridModel::SetFixedCols(int n)
{
    beginResetModel();
    m_nFixedCols = n;
    m_nShownRows = m_nRows - m_nFixedRows;
    endResetModel();
}

// Deletes row r, which must be in the grid. Whole cells are swapped, so texts and record indexes
// move without being copied, and the emptied row ends up last.
void CGridModel::RemoveRow(int r)
{
    Publish();
    auto erase = [&] {
        // The emptied row moves down to the end, one row at a time; a row of a block never
        // written is empty already and needs no move.
        ClearCells(r, 0, m_nCols);
        for (int k = r; k + 1 < m_nRows; ++k) {
            Cell* from = WritableRowIfMade(k + 1);
            if (!from)
                continue; // rows k and k + 1 are both empty
            Cell* to = MutableRow(k);
            for (int c = 0; c < m_nCols; ++c)
                std::swap(to[c], from[c]);
        }
        m_rowHeights.erase(m_rowHeights.begin() + r);
        m_rowBack.erase(m_rowBack.begin() + r);
        m_rowMark.erase(m_rowMark.begin() + r);
        m_rowMarkCol.erase(m_rowMarkCol.begin() + r);
        // The remaining rows keep their source numbers. If rows 1 to 5 show source rows 0 to 4 and
        // row 2 goes, rows 1 to 4 show 0, 2, 3 and 4.
        if (!m_rowSource.empty())
            m_rowSource.erase(m_rowSource.begin() + r);
        --m_nRows;
        // A block that falls off the end holds only emptied rows by now, so no attribute record is
        // lost with it.
        m_blocks.resize((size_t(m_nRows) + kBlockRows - 1) >> kBlockShift);
    };
    if (r < m_nFixedRows) {
        beginResetModel();
        erase();
        --m_nFixedRows;
        m_nShownRows = m_nRows - m_nFixedRows;
        endResetModel();
        return;
    }
    beginRemoveRows(QModelIndex(), r - m_nFixedRows, r - m_nFixedRows);
    erase();
    --m_nShownRows;
    endRemoveRows();
}

// Needs r + count to be within the grid. Rows that start among the fixed ones are removed singly,
// always at r, because the next row has moved up into that place.
void CGridModel::RemoveRows(int r, int count)
{
    if (count <= 0)
        return;
    if (count == 1 || r < m_nFixedRows) {
        for (int i = 0; i < count; ++i)
            RemoveRow(r);
        return;
    }
    Publish();
    beginRemoveRows(QModelIndex(), r - m_nFixedRows, r + count - 1 - m_nFixedRows);
    // the emptied rows move down to the end, each row after them moving up once
    for (int k = r; k < r + count; ++k)
        ClearCells(k, 0, m_nCols);
    // Swapping over a distance of count moves each later row once. Removing 2 rows at row 3 of 8
    // swaps 3 with 5, 4 with 6 and 5 with 7, which leaves rows 6 and 7 empty.
    for (int k = r; k + count < m_nRows; ++k) {
        Cell* from = WritableRowIfMade(k + count);
        if (!from)
            continue; // rows k and k + count are both empty
        Cell* to = MutableRow(k);
        for (int c = 0; c < m_nCols; ++c)
            std::swap(to[c], from[c]);
    }
    m_rowHeights.erase(m_rowHeights.begin() + r, m_rowHeights.begin() + r + count);
    m_rowBack.erase(m_rowBack.begin() + r, m_rowBack.begin() + r + count);
    m_rowMark.erase(m_rowMark.begin() + r, m_rowMark.begin() + r + count);
    m_rowMarkCol.erase(m_rowMarkCol.begin() + r, m_rowMarkCol.begin() + r + count);
    if (!m_rowSource.empty())
        m_rowSource.erase(m_rowSource.begin() + r, m_rowSource.begin() + r + count);
    m_nRows -= count;
    m_blocks.resize((size_t(m_nRows) + kBlockRows - 1) >> kBlockShift);
    m_nShownRows -= count;
    endRemoveRows();
}

// Colour indexes, record indexes and the tables they point into go together, so none can outlive
// its table. Blocks held by taken cells live on with their taker.
void CGridModel::RemoveAll()
{
    beginResetModel();
    m_blocks.clear();
    m_extras.clear();
    m_freeExtras.clear();
    m_rowHeights.clear();
    m_rowBack.clear();
    m_rowMark.clear();
    m_rowMarkCol.clear();
    m_rowColors.clear();
    m_colWidths.clear();
    m_colFormats.clear();
    DropSource();
    m_nRows = m_nCols = m_nFixedRows = m_nFixedCols = m_nShownRows = 0;
    endResetModel();
}

// Maps grid rows to source rows: with firstRow 1 and count 3, rows 1, 2 and 3 show source rows 0,
// 1 and 2, and all other rows get -1. The colour and take functions belong to the earlier source
// and are dropped, so they have to be set after this call.
void CGridModel::SetRowSource(int firstRow, int count, RowTextFn fn, int defaultHeight)
{
    if (firstRow + count > m_nRows)
        ResizeRows(firstRow + count, defaultHeight);
    m_rowSource.assign(size_t(m_nRows), -1);
    for (int i = 0; i < count; ++i)
        m_rowSource[size_t(firstRow + i)] = i;
    m_sourceFn = std::move(fn);
    m_sourceColorFn = nullptr;
    m_sourceTake = nullptr;
    m_nSourceRows = count;
    // the rows' own texts give way to the source; their attributes stay
    for (int r = firstRow; r < firstRow + count; ++r)
        if (Cell* row = WritableRowIfMade(r))
            for (int c = 0; c < m_nCols; ++c) {
                row[c].text = QString();
                // Only the own-text flag goes, since the alignment kept in the same word must
                // survive. While that flag is set, Text does not ask the source.
                row[c].format &= ~kOwnText;
            }
    RowsChanged(firstRow, firstRow + count);
}

bool CGridModel::AppendSourceRows(int count, int defaultHeight)
{
    if (!m_sourceFn || count < 0)
        return false;
    const int first = m_nRows;
    ResizeRows(m_nRows + count, defaultHeight);
    // ResizeRows leaves an empty table empty, which is the case when the source was set on a grid
    // without rows; the table is brought to full length here before it is indexed.
    m_rowSource.resize(size_t(m_nRows), -1);
    for (int i = 0; i < count; ++i)
        m_rowSource[size_t(first + i)] = m_nSourceRows + i;
    // This counts source rows given out, not rows still in the grid, so removing a row does not
    // make the next slice repeat one.
    m_nSourceRows += count;
    return true;
}

void CGridModel::ReserveRows(int nRows)
{
    if (nRows <= m_nRows)
        return;
    const size_t n = size_t(nRows);
    m_blocks.reserve((n + kBlockRows - 1) >> kBlockShift);
    m_rowHeights.reserve(n);
    m_rowBack.reserve(n);
    m_rowMark.reserve(n);
    m_rowMarkCol.reserve(n);
    if (!m_rowSource.empty())
        m_rowSource.reserve(n);
}

// Tells the view that grid rows [r0, r1) changed. With 1 fixed row and 4 shown rows, (0, 11)
// repaints the titles and then view rows 0 to 3 only; unannounced rows need no signal, as Publish
// brings them in later.
void CGridModel::RowsChanged(int r0, int r1)
{
    r1 = std::min(r1, m_nRows);
    if (r0 >= r1)
        return;
    if (r0 < m_nFixedRows && m_nCols > m_nFixedCols)
        emit headerDataChanged(Qt::Horizontal, 0, m_nCols - m_nFixedCols - 1);
    const int v0 = std::max(r0, m_nFixedRows) - m_nFixedRows;
    const int v1 = std::min(r1 - m_nFixedRows, m_nShownRows); // published rows only
    if (v0 >= v1)
        return;
    if (m_nFixedCols > 0)
        emit headerDataChanged(Qt::Vertical, v0, v1 - 1);
    if (m_nCols > m_nFixedCols)
        emit dataChanged(index(v0, 0), index(v1 - 1, m_nCols - m_nFixedCols - 1));
}

// Announces the rows added since the last call. With 1 fixed row, 100 shown rows and 151 rows in
// all, the target is 150 and view rows 100 to 149 are inserted.
void CGridModel::Publish()
{
    const int target = m_nRows - m_nFixedRows;
    if (target <= m_nShownRows)
        return;
    beginInsertRows(QModelIndex(), m_nShownRows, target - 1);
    m_nShownRows = target;
    endInsertRows();
}

// ---- Cells taken -----------------------------------------------------------------------

CGridModel::CellsTaken CGridModel::TakeCells() const
{
    CellsTaken taken;
    taken.m_nRows = m_nRows;
    taken.m_nCols = m_nCols;
    taken.m_blocks.assign(m_blocks.begin(), m_blocks.end());
    return taken;
}

// Null means outside the taken grid or never written. The column count is the one at the take,
// because the held blocks were laid out with that row length whatever the model does afterwards.
const void* CGridModel::CellsTaken::CellAt(int r, int c) const
{
    if (r < 0 || c < 0 || r >= m_nRows || c >= m_nCols)
        return nullptr;
    const size_t b = size_t(r >> kBlockShift);
    if (b >= m_blocks.size() || !m_blocks[b])
        return nullptr;
    const Cell* block = static_cast<const Cell*>(m_blocks[b].get());
    return block + size_t(r & (kBlockRows - 1)) * size_t(m_nCols) + size_t(c);
}

bool CGridModel::CellsTaken::HasOwnText(int r, int c) const
{
    const auto* cell = static_cast<const Cell*>(CellAt(r, c));
    return cell && (cell->format & kOwnText);
}

// Also empty for a cell that shows its source's text; HasOwnText tells that case from an own text
// that is empty.
QString CGridModel::CellsTaken::Text(int r, int c) const
{
    const auto* cell = static_cast<const Cell*>(CellAt(r, c));
    return cell && (cell->format & kOwnText) ? cell->text : QString();
}

// ---- Cell attributes -----------------------------------------------------------------

QString CGridModel::Text(int r, int c) const
{
    const Cell* cell = CellIfMade(r, c);
    if (cell && (cell->format & kOwnText))
        return cell->text;
    if (!m_rowSource.empty()) {
        const int src = m_rowSource[size_t(r)];
        if (src >= 0)
            return m_sourceFn(src, c);
    }
    return QString();
}

bool CGridModel::RowHasOwnTexts(int r) const
{
    if (SourceRow(r) < 0)
        return true;
    const Cell* row = RowIfMade(r);
    if (!row)
        return false;
    for (int c = 0; c < m_nCols; ++c)
        if (row[c].format & kOwnText)
            return true;
    return false;
}

void CGridModel::SetText(int r, int c, const QString& text)
{
    Cell& cell = MutableCell(r, c);
    cell.text = text;
    // The flag rather than the text's length marks the text as the cell's own, so writing an empty
    // text hides the source's text.
    cell.format |= kOwnText;
}

const CGridModel::Extra* CGridModel::ExtraOf(int r, int c) const
{
    const Cell* cell = CellIfMade(r, c);
    return cell && cell->extra >= 0 ? &m_extras[size_t(cell->extra)] : nullptr;
}

// Finds or makes the cell's attribute record, taking a freed one before growing the table. The
// reference holds only until the next record is added, since m_extras may then move.
CGridModel::Extra& CGridModel::MutableExtra(int r, int c)
{
    int& e = MutableCell(r, c).extra;
    if (e < 0) {
        if (!m_freeExtras.empty()) {
            e = m_freeExtras.back();
            m_freeExtras.pop_back();
        } else {
            e = int(m_extras.size());
            m_extras.emplace_back();
        }
    }
    return m_extras[size_t(e)];
}

// A flag says whether the cell has a format, because 0 is a valid choice: in a DT_RIGHT column, a
// cell given format 0 returns 0 and is drawn left-aligned instead of taking the column's format.
unsigned CGridModel::Format(int r, int c) const
{
    const Cell* cell = CellIfMade(r, c);
    const unsigned own = cell ? cell->format : 0u;
    return own & kFormatSet ? own & kFormatBits : ColFormat(c);
}

void CGridModel::SetColFormat(int c, unsigned format)
{
    if (size_t(c) < m_colFormats.size())
        m_colFormats[size_t(c)] = format;
}

void CGridModel::SetFormat(int r, int c, unsigned format)
{
    Cell& cell = MutableCell(r, c);
    cell.format = (format & kFormatBits) | kFormatSet | (cell.format & kOwnText);
}

// The cell's own colour wins over the row's mark, and the mark over the row's colour. An unmarked
// row has mark column -1, which equals no real column, so the colour table is never read with
// index -1.
QColor CGridModel::BkColor(int r, int c) const
{
    const Extra* x = ExtraOf(r, c);
    if (x && x->back.isValid())
        return x->back;
    if (m_rowMarkCol[size_t(r)] == c)
        return m_rowColors[size_t(m_rowMark[size_t(r)])];
    // the first column (the row numbers) keeps the grid's colour; frozen columns after it
    // take the row's colour like the others
    return c >= std::min(m_nFixedCols, 1) ? RowBkColor(r) : QColor();
}

QColor CGridModel::RowBkColor(int r) const
{
    const int i = m_rowBack[size_t(r)];
    if (i >= 0)
        return m_rowColors[size_t(i)];
    if (m_sourceColorFn && size_t(r) < m_rowSource.size() && m_rowSource[size_t(r)] >= 0)
        return m_sourceColorFn(m_rowSource[size_t(r)]);
    return QColor();
}

// Rows store an index into a table of distinct colours. Entries are not removed singly, so stored
// indexes stay valid until RemoveAll; the search is linear and grows with the number of different
// colours, not of rows.
int CGridModel::ColorIndex(const QColor& color)
{
    const auto known = std::find(m_rowColors.begin(), m_rowColors.end(), color);
    const int i = int(known - m_rowColors.begin());
    if (known == m_rowColors.end())
        m_rowColors.push_back(color);
    return i;
}

void CGridModel::SetRowBkColor(int r, const QColor& color)
{
    m_rowBack[size_t(r)] = color.isValid() ? ColorIndex(color) : -1;
}

void CGridModel::SetRowMark(int r, int c, const QColor& color)
{
    m_rowMark[size_t(r)] = color.isValid() ? ColorIndex(color) : -1;
    m_rowMarkCol[size_t(r)] = color.isValid() ? c : -1;
}

void CGridModel::SetBkColor(int r, int c, const QColor& color)
{
    MutableExtra(r, c).back = color;
}

void CGridModel::CopyIn(const GRID_CELL& cell)
{
    const int r = cell.nRow, c = cell.nCol;
    const unsigned m = cell.nMask;
    if (m & GRID_MASK_TEXT)
        SetText(r, c, cell.strText);
    if (m & GRID_MASK_FORMAT)
        SetFormat(r, c, cell.nFormat);
    // Text and format are held in the cell itself, so a write of only these two ends here without
    // an attribute record, which keeps plain text cells small.
    if (!(m & ~unsigned(GRID_MASK_TEXT | GRID_MASK_FORMAT)))
        return;
    Extra& x = MutableExtra(r, c);
    if (m & GRID_MASK_IMAGE)
        x.image = cell.nImage;
    if (m & GRID_MASK_PARAM)
        x.param = cell.lParam;
    if (m & GRID_MASK_STATE)
        x.state = cell.nState;
    if (m & GRID_MASK_BKCLR)
        x.back = cell.clrBack;
    if (m & GRID_MASK_FGCLR)
        x.fore = cell.clrText;
    if (m & GRID_MASK_FONT) {
        x.font = cell.lfFont;
        x.hasFont = true;
    }
}

// Gives text, background and format as shown, with the source, row and column values filled in.
// Writing such a record back with CopyIn makes those values the cell's own. The text colour is the
// cell's own only.
void CGridModel::CopyOut(GRID_CELL& cell) const
{
    const int r = cell.nRow, c = cell.nCol;
    const unsigned m = cell.nMask;
    static const Extra none;
    const Extra* px = ExtraOf(r, c);
    const Extra& x = px ? *px : none;
    if (m & GRID_MASK_TEXT)
        cell.strText = Text(r, c);
    if (m & GRID_MASK_IMAGE)
        cell.nImage = x.image;
    if (m & GRID_MASK_PARAM)
        cell.lParam = x.param;
    if (m & GRID_MASK_STATE)
        cell.nState = x.state;
    if (m & GRID_MASK_BKCLR)
        cell.clrBack = BkColor(r, c);
    if (m & GRID_MASK_FGCLR)
        cell.clrText = x.fore;
    if (m & GRID_MASK_FORMAT)
        cell.nFormat = Format(r, c);
    if (m & GRID_MASK_FONT)
        cell.lfFont = x.hasFont ? x.font : QFont();
}

// Translates a grid cell into the signal for the part of the view that shows it. With 1 fixed row
// and 1 fixed column, cell (5, 3) is item (4, 2), cell (0, 3) is column section 2, and the corner
// cell (0, 0) sends nothing.
void CGridModel::CellChanged(int r, int c)
{
    if (!InRange(r, c))
        return;
    if (r < m_nFixedRows) {
        if (c >= m_nFixedCols)
            emit headerDataChanged(Qt::Horizontal, c - m_nFixedCols, c - m_nFixedCols);
        return;
    }
    if (r - m_nFixedRows >= m_nShownRows)
        return;
    if (c < m_nFixedCols) {
        emit headerDataChanged(Qt::Vertical, r - m_nFixedRows, r - m_nFixedRows);
        return;
    }
    const QModelIndex i = index(r - m_nFixedRows, c - m_nFixedCols);
    emit dataChanged(i, i);
}

void CGridModel::RowChanged(int r)
{
    if (r < m_nFixedRows || r >= m_nRows || r - m_nFixedRows >= m_nShownRows)
        return;
    if (m_nFixedCols > 0)
        emit headerDataChanged(Qt::Vertical, r - m_nFixedRows, r - m_nFixedRows);
    if (m_nCols > m_nFixedCols)
        emit dataChanged(index(r - m_nFixedRows, 0), index(r - m_nFixedRows, m_nCols - m_nFixedCols - 1));
}

// ---- Item model ----------------------------------------------------------------------

QModelIndex CGridModel::ViewIndex(int r, int c) const
{
    if (r < m_nFixedRows || c < m_nFixedCols || !InRange(r, c) || r - m_nFixedRows >= m_nShownRows)
        return QModelIndex();
    return index(r - m_nFixedRows, c - m_nFixedCols);
}

CCellID CGridModel::GridCell(const QModelIndex& i) const
{
    if (!i.isValid())
        return CCellID();
    return CCellID(i.row() + m_nFixedRows, i.column() + m_nFixedCols);
}

int CGridModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_nShownRows;
}

int CGridModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : std::max(0, m_nCols - m_nFixedCols);
}

QVariant CGridModel::CellData(int r, int c, int role) const
{
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return Text(r, c);
    case Qt::BackgroundRole: {
        const QColor back = BkColor(r, c);
        if (back.isValid())
            return back;
        // The body colour is for cells outside the fixed rows and columns; a fixed cell without a
        // colour returns nothing and leaves the choice to the view.
        if (r >= m_nFixedRows && c >= m_nFixedCols && m_clrBody.isValid())
            return m_clrBody;
        return QVariant();
    }
    case Qt::ForegroundRole: {
        const Extra* x = ExtraOf(r, c);
        return x && x->fore.isValid() ? QVariant(x->fore) : QVariant();
    }
    case Qt::FontRole: {
        const Extra* x = ExtraOf(r, c);
        return x && x->hasFont ? QVariant(x->font) : QVariant();
    }
    case Qt::TextAlignmentRole: {
        const unsigned f = Format(r, c);
        Qt::Alignment h = (f & DT_CENTER) ? Qt::AlignHCenter : (f & DT_RIGHT) ? Qt::AlignRight : Qt::AlignLeft;
        return QVariant::fromValue(int(h | Qt::AlignVCenter));
    }
    default:
        return QVariant();
    }
}

QVariant CGridModel::data(const QModelIndex& i, int role) const
{
    if (!i.isValid() || i.row() >= m_nShownRows)
        return QVariant();
    const int r = i.row() + m_nFixedRows, c = i.column() + m_nFixedCols;
    // During a removal the tables may already be shorter than m_nShownRows says, and the lookups
    // below index them unchecked.
    if (!InRange(r, c))
        return QVariant();
    return CellData(r, c, role);
}

bool CGridModel::setData(const QModelIndex& i, const QVariant& value, int role)
{
    if (role != Qt::EditRole || !i.isValid())
        return false;
    const CCellID cell = GridCell(i);
    if (!InRange(cell.row, cell.col))
        return false;
    // An edited text becomes the cell's own, so a cell of a source row stops following the source
    // from here on.
    SetText(cell.row, cell.col, value.toString());
    emit dataChanged(i, i);
    return true;
}

QVariant CGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (section < 0)
        return QVariant();
    if (orientation == Qt::Horizontal) {
        const int c = section + m_nFixedCols;
        if (c >= m_nCols || m_nFixedRows == 0)
            return QVariant();
        if (role == Qt::DisplayRole) {
            // A title spread over several fixed rows is joined with line breaks: "Price" above
            // "EUR" gives a two-line title. Its colours and font come from row 0 alone.
            QString text = Text(0, c);
            for (int r = 1; r < m_nFixedRows; ++r)
                text += QLatin1Char('\n') + Text(r, c);
            return text;
        }
        if (role == Qt::TextAlignmentRole) {
            const unsigned f = Format(0, c);
            const Cell* title = CellIfMade(0, c);
            // A title is centred unless it has a format or an attribute record of its own, so a
            // column's format alone does not move it. With a record but no format, Format falls
            // back on the column's.
            if (!ExtraOf(0, c) && !(title && (title->format & kFormatSet)))
                return QVariant::fromValue(int(Qt::AlignCenter));
            Qt::Alignment h = (f & DT_CENTER) ? Qt::AlignHCenter : (f & DT_RIGHT) ? Qt::AlignRight : Qt::AlignLeft;
            return QVariant::fromValue(int(h | Qt::AlignVCenter));
        }
        if (role == Qt::BackgroundRole || role == Qt::ForegroundRole || role == Qt::FontRole)
            return CellData(0, c, role);
        return QVariant();
    }
    const int r = section + m_nFixedRows;
    if (r >= m_nRows || m_nFixedCols == 0)
        return QVariant();
    if (role == Qt::DisplayRole) {
        QString text = Text(r, 0);
        for (int c = 1; c < m_nFixedCols; ++c)
            if (ColWidth(c) != 0) // a hidden fixed column shows nothing
                text += QLatin1Char(' ') + Text(r, c);
        return text;
    }
    if (role == Qt::BackgroundRole || role == Qt::ForegroundRole || role == Qt::FontRole
        || role == Qt::TextAlignmentRole)
        return CellData(r, 0, role);
    return QVariant();
}

Qt::ItemFlags CGridModel::flags(const QModelIndex& i) const
{
    if (!i.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // This switch covers the whole grid; the lock on single cells is kept by CGridCtrl and does
    // not show in these flags.
    if (m_bEditable)
        f |= Qt::ItemIsEditable;
    return f;
}
