#pragma once
// The cells of a grid: row-major texts in blocks of a fixed number of rows (so that
// appending rows never moves the cells already stored), with the rarer attributes
// (format, colours, font, state, image, parameter) kept aside per cell that has any.
// A whole row can have a background of its own (one entry per row, no record per cell):
// lists that colour their rows by kind stay as cheap as plain ones.
//
// A block of cells is made only when one of its cells is written; reading a cell of a
// block never written gives the empty cell. Rows can take their texts from a row source
// (SetRowSource), a function that gives a cell's text on demand: a long list read from a
// recordset then stores nothing per cell until the operator edits one. A cell written
// afterwards keeps its own text (even an empty one); every reader of texts (the view,
// GetCellText and with it printing, Excel export and searches) goes through Text().
//
// As an item model it shows the non-fixed cells; the fixed rows and columns are its
// header data. Growing the row count is told to the views lazily (Publish), so that a
// fill of many rows costs the views one insertion; every other change of shape is told
// at once.
//
// The cells' own texts can be taken as they are (TakeCells) for a job beside the window: the
// blocks are shared, and the grid copies a shared block before it next writes into it, so
// taking them costs a pointer per block and the job reads cells the window never changes.

#include "common/GridTypes.h"

#include <QAbstractTableModel>

#include <functional>
#include <memory>
#include <vector>

class CGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit CGridModel(QObject* parent = nullptr);

    // ---- Shape ------------------------------------------------------------------------
    int Rows() const { return m_nRows; }
    int Cols() const { return m_nCols; }
    int FixedRows() const { return m_nFixedRows; }
    int FixedCols() const { return m_nFixedCols; }
    bool InRange(int r, int c) const { return r >= 0 && c >= 0 && r < m_nRows && c < m_nCols; }
    void ResizeRows(int nRows, int defaultHeight);
    void ResizeCols(int nCols, int defaultWidth);
    void SetFixedRows(int n); // n <= Rows()
    void SetFixedCols(int n); // n <= Cols()
    void RemoveRow(int r);
    // Rows [r, r + count) of the rows below the fixed ones, in one pass.
    void RemoveRows(int r, int count);
    void RemoveAll();

    // The own texts of the cells (written or typed; rows of a row source show none) as they
    // are now, kept while the grid goes on changing. Taken on the grid's thread; read on any.
    class CellsTaken {
    public:
        int Rows() const { return m_nRows; }
        int Cols() const { return m_nCols; }
        // The own text of the cell, "" for a cell that has none or lies outside.
        QString Text(int r, int c) const;
        bool HasOwnText(int r, int c) const;

    private:
        friend class CGridModel;
        const void* CellAt(int r, int c) const;
        std::vector<std::shared_ptr<const void>> m_blocks;
        int m_nRows = 0, m_nCols = 0;
    };
    CellsTaken TakeCells() const;

    // ---- Cells (no range checks: callers test InRange) ---------------------------------
    // The cell's own text when it was written, else its row source's text, else "".
    QString Text(int r, int c) const;
    void SetText(int r, int c, const QString& text);
    // Rows [firstRow, firstRow + count) take their texts from fn(srcRow, col), srcRow = 0 ..
    // count - 1 in that order (the rows' own texts are dropped); the grid grows to
    // firstRow + count rows when it is smaller. A row keeps its srcRow when rows before it
    // are removed. RemoveAll, shrinking with ResizeRows and a later SetRowSource drop the
    // earlier source. fn is asked for any column, fixed ones included.
    void SetRowSource(int firstRow, int count, RowTextFn fn, int defaultHeight);
    // Appends count rows that show the next rows of the source (after the last one given);
    // false (no change) without a source or for a negative count.
    bool AppendSourceRows(int count, int defaultHeight);
    // How the source's rows are taken for a job (CGridCtrl::SetRowSourceTake); dropped with the
    // source.
    void SetRowSourceTake(RowSourceTake take) { m_sourceTake = m_sourceFn ? std::move(take) : RowSourceTake(); }
    RowTextFn TakeRowSource() const { return m_sourceTake ? m_sourceTake() : RowTextFn(); }
    // The per-row records get room for nRows rows (see CGridCtrl::ReserveRows).
    void ReserveRows(int nRows);
    bool HasRowSource() const { return bool(m_sourceFn); }
    // The background of the source's rows that have no colour of their own, asked when a
    // row is drawn (a long list whose rows are read when shown); dropped with the source.
    void SetRowSourceColor(RowColorFn fn) { m_sourceColorFn = std::move(fn); }
    // The source row that row r shows, -1 for none.
    int SourceRow(int r) const { return size_t(r) < m_rowSource.size() ? m_rowSource[size_t(r)] : -1; }
    // True when a cell of row r holds a text of its own (written or typed), or the row shows
    // no source row: a row of the source that is false shows the source's texts alone.
    bool RowHasOwnTexts(int r) const;
    unsigned Format(int r, int c) const;
    void SetFormat(int r, int c, unsigned format);
    // The format of a column's cells that were given none of their own (0 = left-aligned),
    // so that a long list needs no attribute record per cell for its alignment.
    unsigned ColFormat(int c) const { return size_t(c) < m_colFormats.size() ? m_colFormats[size_t(c)] : 0u; }
    void SetColFormat(int c, unsigned format);
    // The background a cell is drawn with: its own colour, else its row's (columns after
    // the fixed ones); invalid = the default.
    QColor BkColor(int r, int c) const;
    void SetBkColor(int r, int c, const QColor& color);
    // The background of a row's cells after the fixed columns; invalid = none.
    QColor RowBkColor(int r) const;
    void SetRowBkColor(int r, const QColor& color);
    // One cell of row r in a colour (a mark), without a record per cell: a cell's own
    // colour wins over it, it wins over the row's. Invalid = no mark on the row.
    void SetRowMark(int r, int c, const QColor& color);
    void CopyIn(const GRID_CELL& cell);
    void CopyOut(GRID_CELL& cell) const;
    // Tells the views that a cell's look or text changed.
    void CellChanged(int r, int c);
    void RowChanged(int r);

    int RowHeight(int r) const { return m_rowHeights[size_t(r)]; }
    void SetRowHeight(int r, int cy) { m_rowHeights[size_t(r)] = cy; }
    int ColWidth(int c) const { return m_colWidths[size_t(c)]; }
    void SetColWidth(int c, int cx) { m_colWidths[size_t(c)] = cx; }

    bool Editable() const { return m_bEditable; }
    void SetEditable(bool b) { m_bEditable = b; }
    QColor BodyColor() const { return m_clrBody; }
    void SetBodyColor(const QColor& c) { m_clrBody = c; }

    // ---- Views ------------------------------------------------------------------------
    // Tells the views about rows added since the last call.
    void Publish();
    bool PublishPending() const { return m_nRows - m_nFixedRows > m_nShownRows; }
    // Called when rows were added without telling the views (the grid schedules Publish).
    std::function<void()> m_onDeferred;
    // Model index of a non-fixed, published cell; invalid otherwise.
    QModelIndex ViewIndex(int r, int c) const;
    CCellID GridCell(const QModelIndex& index) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // A cell's data for a role (text, background, foreground, font, alignment), fixed cells
    // included: the header bars draw the fixed cells one by one with it.
    QVariant CellData(int r, int c, int role) const;

private:
    // The format lives in the cell itself (it fills the cell's padding): most fills set
    // one on every cell, and an attribute record per cell would cost a list fill dearly.
    static constexpr unsigned kFormatSet = 0x80000000u; // a format was given
    static constexpr unsigned kOwnText = 0x40000000u;   // text was written (wins over a row source)
    static constexpr unsigned kFormatBits = ~(kFormatSet | kOwnText);
    struct Cell {
        QString text;        // empty unless kOwnText
        int extra = -1;      // index into m_extras, -1 = none
        unsigned format = 0; // DT_* flags | kFormatSet | kOwnText, 0 = none given
    };
    struct Extra {
        unsigned state = 0;
        int image = -1;
        qintptr param = 0;
        QColor back, fore;
        QFont font;
        bool hasFont = false;
    };
    // 128 rows per block: a block of a wide list stays below the size that the allocator
    // maps fresh from the system (and faults in page by page) on every fill
    static constexpr int kBlockShift = 7;
    static constexpr int kBlockRows = 1 << kBlockShift;
    // A block of rows; shared with the cells taken for a job while the job holds them.
    using Block = std::shared_ptr<Cell[]>;
    // The cells of row r, null while its block was never written (to read only: a block
    // may be shared).
    const Cell* RowIfMade(int r) const
    {
        const Cell* block = m_blocks[size_t(r >> kBlockShift)].get();
        return block ? block + size_t(r & (kBlockRows - 1)) * size_t(m_nCols) : nullptr;
    }
    // The cells of row r to write, its block copied first when it is shared; null while
    // the block was never written.
    Cell* WritableRowIfMade(int r);
    const Cell* CellIfMade(int r, int c) const
    {
        const Cell* row = RowIfMade(r);
        return row ? row + c : nullptr;
    }
    // The cells of row r, its block made when it is missing.
    Cell* MutableRow(int r);
    Cell& MutableCell(int r, int c) { return MutableRow(r)[c]; }
    const Extra* ExtraOf(int r, int c) const;
    Extra& MutableExtra(int r, int c);
    void ClearCells(int r, int c0, int c1); // text and attributes of cells (r, c0..c1-1)
    void DropSource();
    void RowsChanged(int r0, int r1); // tells the views that rows r0..r1-1 changed
    void EnsureBlocks(int nRows);
    void ReleaseBlocks(std::vector<Block>&& blocks);

    std::vector<Block> m_blocks; // null = never written
    std::vector<int> m_rowSource; // per row its source row, -1 = none; empty without a source
    RowTextFn m_sourceFn;
    RowColorFn m_sourceColorFn;
    RowSourceTake m_sourceTake;
    int m_nSourceRows = 0; // source rows given to rows so far
    std::vector<Extra> m_extras;
    std::vector<int> m_freeExtras;
    std::vector<int> m_rowHeights;
    // per row: index into m_rowColors, -1 = no colour of its own (a list uses few colours)
    std::vector<int> m_rowBack;
    std::vector<QColor> m_rowColors;
    // per row: the marked column and its colour (index into m_rowColors), -1 = none
    std::vector<int> m_rowMark, m_rowMarkCol;
    int ColorIndex(const QColor& color);
    std::vector<int> m_colWidths;
    std::vector<unsigned> m_colFormats;
    int m_nRows = 0, m_nCols = 0;
    int m_nFixedRows = 0, m_nFixedCols = 0;
    int m_nShownRows = 0; // data rows the views know of
    bool m_bEditable = true;
    QColor m_clrBody;
};
