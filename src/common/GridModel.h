#pragma once
// The cells of a grid: row-major texts in blocks of a fixed number of rows (so that
// appending rows never moves the cells already stored), with the rarer attributes
// (format, colours, font, state, image, parameter) kept aside per cell that has any.
// A whole row can have a background of its own (one entry per row, no record per cell):
// lists that colour their rows by kind stay as cheap as plain ones.
//
// As an item model it shows the non-fixed cells; the fixed rows and columns are its
// header data. Growing the row count is told to the views lazily (Publish), so that a
// fill of many rows costs the views one insertion; every other change of shape is told
// at once.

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
    void RemoveAll();

    // ---- Cells (no range checks: callers test InRange) ---------------------------------
    const QString& Text(int r, int c) const { return RowPtr(r)[c].text; }
    void SetText(int r, int c, const QString& text) { RowPtr(r)[c].text = text; }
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

private:
    // The format lives in the cell itself (it fills the cell's padding): most fills set
    // one on every cell, and an attribute record per cell would cost a list fill dearly.
    static constexpr unsigned kFormatSet = 0x80000000u; // a format was given
    struct Cell {
        QString text;
        int extra = -1;      // index into m_extras, -1 = none
        unsigned format = 0; // DT_* flags | kFormatSet, 0 = none given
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
    Cell* RowPtr(int r) const
    {
        return m_blocks[size_t(r >> kBlockShift)].get() + size_t(r & (kBlockRows - 1)) * size_t(m_nCols);
    }
    const Extra* ExtraOf(int r, int c) const;
    Extra& MutableExtra(int r, int c);
    void ClearCells(int r, int c0, int c1); // text and attributes of cells (r, c0..c1-1)
    void EnsureBlocks(int nRows);
    void ReleaseBlocks(std::vector<std::unique_ptr<Cell[]>>&& blocks);
    QVariant CellData(int r, int c, int role) const;

    std::vector<std::unique_ptr<Cell[]>> m_blocks;
    std::vector<Extra> m_extras;
    std::vector<int> m_freeExtras;
    std::vector<int> m_rowHeights;
    // per row: index into m_rowColors, -1 = no colour of its own (a list uses few colours)
    std::vector<int> m_rowBack;
    std::vector<QColor> m_rowColors;
    std::vector<int> m_colWidths;
    std::vector<unsigned> m_colFormats;
    int m_nRows = 0, m_nCols = 0;
    int m_nFixedRows = 0, m_nFixedCols = 0;
    int m_nShownRows = 0; // data rows the views know of
    bool m_bEditable = true;
    QColor m_clrBody;
};
