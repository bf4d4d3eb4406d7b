#pragma once
// The grid control of the screens.
//
// Rows and columns are numbered from 0, fixed (header) rows and columns included. By
// the program's convention row 0 holds the column titles and column 0 the row numbers.
// The cells live in one flat table of the grid's model (CGridModel); the window is a
// table view over it whose header bars show the fixed rows and columns. Writing cells
// never repaints by itself; the view catches up on the next pass of the event loop
// (or at once with Redraw*/Invalidate).
//
// Notifications reach the owner through the GridNotify signal, with the codes of
// GridTypes.h: LEAVECELL (old focus cell) then ENTERCELL (new focus cell) when the focus
// cell changes, BEGINEDIT when an in-place editor opens, ENDEDIT after the editor's text
// (or, after Esc, the old text) has been stored in the cell. An edit that ends because
// the user moved to another cell sends its ENDEDIT before that cell's LEAVECELL/ENTERCELL.
//
//   grid.ResizeCols(n + 1); grid.SetHeaderRows(1); grid.SetHeaderCols(1);
//   grid.ResizeRows(1);                          // empty down to the title row
//   grid.ResizeRows(grid.GetRows() + 1);         // append a row
//   grid.SetCellText(row, col, text);
//   connect(&grid, &CGridCtrl::GridNotify, this, [&](const GRID_NOTIFY& n) { … });

#include "common/GridTypes.h"

#include <QWidget>

#include <functional>
#include <vector>

class CGridModel;
class CGridView;
class QAbstractItemModel;
class QTableView;

class CGridCtrl : public QWidget {
    Q_OBJECT
public:
    explicit CGridCtrl(QWidget* parent = nullptr);
    ~CGridCtrl() override;

    // ---- Size -----------------------------------------------------------------------
    // Row count, fixed rows included. New rows get empty cells and the default height;
    // cut rows lose their cells; the fixed-row count and the focus cell are clipped.
    // FALSE (no change) for a negative count.
    bool ResizeRows(int nRows);
    // The same for columns (new columns get the default width).
    bool ResizeCols(int nCols);
    // Fixed rows/columns; the row/column count grows first when it is smaller.
    bool SetHeaderRows(int n);
    bool SetHeaderCols(int n);
    int GetRows() const;
    int GetCols() const;
    int GetHeaderRows() const;
    int GetHeaderCols() const;

    // ---- Cells ----------------------------------------------------------------------
    // "" outside the grid.
    virtual QString GetCellText(int nRow, int nCol) const;
    // Stores the text; FALSE and no change outside the grid.
    bool SetCellText(int nRow, int nCol, const QString& text);
    // Copies the members chosen by pCell->nMask into the cell (nRow, nCol); FALSE for a
    // null record or outside the grid.
    bool SetCell(const GRID_CELL* pCell);
    // Fills the members chosen by pCell->nMask from the cell (pCell->nRow, pCell->nCol).
    bool GetCell(GRID_CELL* pCell) const;
    bool SetCellBkColor(int nRow, int nCol, const QColor& color);
    // The background the cell is drawn with: its own colour, else its row's; invalid =
    // the default.
    QColor GetCellBkColor(int nRow, int nCol) const;
    // One background for the cells of a row but its first column (the row numbers keep the
    // grid's colour); a cell's own colour still wins. Invalid = none. Costs one entry per
    // row, so a long list coloured row by row fills as fast as an uncoloured one. FALSE
    // outside the grid.
    bool SetRowBkColor(int nRow, const QColor& color);
    QColor GetRowBkColor(int nRow) const; // invalid = none or outside
    // A mark: one cell of a row in a colour, without a record per cell, so that a long
    // list that marks a cell in many rows costs one entry per row. The cell's own colour
    // still wins; GetCellBkColor gives the mark. Invalid = no mark on the row (one mark a
    // row: a later one replaces it). FALSE outside the grid.
    bool SetCellMark(int nRow, int nCol, const QColor& color);
    unsigned GetCellFormat(int nRow, int nCol) const;  // DT_* flags; 0 outside
    // The format of the column's cells that get none of their own (SetCell with
    // GRID_MASK_FORMAT); FALSE outside the grid.
    bool SetColumnFormat(int nCol, unsigned nFormat);

    // ---- Row source ------------------------------------------------------------------
    // Rows [firstRow, firstRow + count) take their texts from fn(srcRow, col), srcRow = 0 ..
    // count - 1 in that order (col counts every column, fixed ones included); the grid
    // grows to firstRow + count rows when it is smaller. Nothing is stored per cell: a long
    // list read from a recordset costs no cell memory, and fn must stay valid while the
    // rows show (the screen keeps what it reads from). A row keeps its srcRow when rows
    // before it are removed (RemoveRow). A cell written afterwards (SetCellText, SetCell,
    // an edit in the grid) keeps its own text from then on, even an empty one. Formats,
    // colours and the other attributes are the cells' and rows' own as ever. RemoveAll,
    // shrinking with ResizeRows and a later SetRowSource drop the earlier source. FALSE
    // (no change) for a negative row or count. The rows get rowPixels as their height (-1:
    // the default height).
    bool SetRowSource(int firstRow, int count, RowTextFn fn, int rowPixels = -1);
    // How the source's rows are taken for a job beside the window (a print, an export): take
    // gives a reader of the rows as they are at the take, safe to ask on the job's thread, and
    // costs the window's thread next to nothing however long the list (the source's own data
    // shared). Set after SetRowSource; dropped with the source. A source without one has its
    // rows' texts copied at the press (common/GridRowsTaken.h).
    void SetRowSourceTake(RowSourceTake take);
    // The reader take gives now; empty without a source or a take.
    RowTextFn TakeRowSource() const;
    // Appends count rows at the end that show the next rows of the source (those after the
    // last one given), rowPixels high (-1: the default height): a list read in slices grows
    // without its earlier rows given again. FALSE (no change) without a source or for a
    // negative count.
    bool AppendSourceRows(int count, int rowPixels = -1);
    // Room for nRows rows made ahead (nothing shown changes): a long list given in slices
    // (AppendSourceRows) then grows without its rows' records being moved at each slice.
    void ReserveRows(int nRows);
    // The background of the source's rows that were given no colour of their own (SetRowBkColor),
    // asked when a row is drawn or its colour read; dropped with the source.
    void SetRowSourceColor(RowColorFn fn);
    // The source row that row nRow shows; -1 for none.
    int GetSourceRow(int nRow) const;
    // True when a cell of row nRow holds a text of its own (written or typed) or the row
    // shows no source row; false: the row shows its source row's texts as they are.
    bool RowHasOwnTexts(int nRow) const;

    // ---- Geometry --------------------------------------------------------------------
    // Row height in pixels; FALSE outside or for cy < 0.
    bool SetRowPixels(int nRow, int cy);
    int GetRowPixels(int nRow) const; // -1 outside
    // Column width in pixels; FALSE outside or for cx < 0. Width 0 hides the column.
    bool SetColPixels(int nCol, int cx);
    int GetColPixels(int nCol) const; // -1 outside
    // The width the column is shown at: its width, widened to the widest text of its first
    // data rows in the grid's font (never narrower); a column whose border the operator has
    // dragged since its width was last set keeps the width he gave it. The titles do not
    // widen a column: they wrap, and the title row grows to hold them. -1 outside.
    int GetShownColPixels(int nCol) const;
    bool IsColumnHidden(int nCol) const { return GetColPixels(nCol) == 0; }
    int GetDefaultRowPixels() const { return m_nDefaultRowHeight; }
    int GetDefaultColPixels() const { return m_nDefaultColWidth; }
    // Whether the user may change column widths by dragging the title row (default on).
    void SetColumnResize(bool bAllow);
    bool GetColumnResize() const { return m_bColumnResize; }

    // ---- Rows ------------------------------------------------------------------------
    // Deletes one row; the fixed-row count and the focus row shift when they lie after
    // it; the focus is cleared when it was on it. FALSE (no change) outside the grid and
    // while cells are not editable.
    bool RemoveRow(int nRow);
    // Deletes rows [nRow, nRow + count) below the fixed rows at once (a long run of rows costs
    // one pass over the rows after it), the focus shifting or cleared as by RemoveRow. FALSE
    // (no change) when the rows are not all in the grid below the fixed rows, or while cells
    // are not editable.
    bool RemoveRows(int nRow, int count);
    // Deletes every cell, row and column and clears the focus; FALSE (no change) while
    // cells are not editable.
    bool RemoveAll();

    // ---- Focus -----------------------------------------------------------------------
    // (-1, -1) when there is none.
    CCellID GetFocusedCell() const { return m_idFocus; }
    // Moves the focus cell, sending LEAVECELL/ENTERCELL; returns the previous focus cell.
    CCellID SetFocusCell(int nRow, int nCol);
    // Highlights the whole row nRow and moves the focus cell to (nRow, nCol).
    CCellID SetFocusRow(int nRow, int nCol);
    // Scrolls until the cell is in view.
    void EnsureCellVisible(int nRow, int nCol);

    // ---- Choice ----------------------------------------------------------------------
    // The row a command on one row acts on: the focus row when it is a data row (after the
    // fixed rows), else -1. The grid owns it, so that a screen keeps no row number of its
    // own: a refill clears it (ResizeRows down to the title row, RemoveRow of it, RemoveAll,
    // ClearChoice), and ChoiceChanged tells the owner each time it changes, also then.
    int GetChosenRow() const;
    // Nothing chosen any more: the focus and its highlight go (no LEAVECELL).
    void ClearChoice();
    // Chooses data row nRow as the program's own step (the same row shown again after more of
    // its list arrived, say): highlighted whole, focus in column nCol, no LEAVECELL/ENTERCELL.
    // Outside the data rows it clears the choice.
    void ChooseRow(int nRow, int nCol);
    // The chosen row; when none is, the first data row becomes the chosen one (highlighted
    // whole, focus in its first editable column; no ENTERCELL: the caller acts on it at
    // once). -1 when the grid has no data row. For the commands that act on the first row
    // while the operator has chosen none.
    int ChooseFirstIfNone();

    // ---- Appearance ------------------------------------------------------------------
    void SetBodyBkColor(const QColor& color);     // default background of non-fixed cells
    QColor GetBodyBkColor() const; // invalid = the window colour
    bool RedrawCell(int nRow, int nCol);
    bool RedrawRow(int nRow);
    void Invalidate(); // repaint the whole grid
    // The print title.
    void SetWindowText(const QString& text) { m_strWindowText = text; }
    QString GetWindowText() const { return m_strWindowText; }
    // The screen says while its rows are still being read (rows still to come, or rows that
    // will replace those shown): a print takes the rows shown at its press and says which.
    void SetStillFilling(bool filling) { m_bStillFilling = filling; }
    // For a list that fills itself step by step: asked whenever IsStillFilling is.
    void SetFillingProbe(std::function<bool()> probe) { m_fillingProbe = std::move(probe); }
    bool IsStillFilling() const { return m_bStillFilling || (m_fillingProbe && m_fillingProbe()); }

    // ---- Editing ---------------------------------------------------------------------
    void SetCellsEditable(bool bEditable);
    bool GetCellsEditable() const;
    // Editable switch on, not a fixed cell, and not a cell the screen keeps from editing.
    bool IsCellEditable(int nRow, int nCol) const;
    // The cells the screen keeps from editing whatever the switch says (a record of which
    // only some fields may still change): fn(row, col) true = not editable. Empty: none.
    void SetCellLock(std::function<bool(int nRow, int nCol)> fn) { m_cellLock = std::move(fn); }
    // Opens the in-place editor on a cell (as a double click would); FALSE when the cell
    // is not editable.
    bool EditCell(int nRow, int nCol);
    // Creates the in-place editor over a cell: a line edit or an editable combo box.
    // parent is the view's viewport; text the cell's current text.
    virtual QWidget* CreateCellEditor(QWidget* parent, int nRow, int nCol, const QString& text);

    // ---- Notifications ---------------------------------------------------------------
    // Sends GridNotify with the grid's control id.
    void NotifyParent(int nRow, int nCol, int nCode);
    int GetDlgCtrlID() const;
    void SetDlgCtrlID(int id);

    // ---- Window ----------------------------------------------------------------------
    QTableView* View() const;
    QAbstractItemModel* Model() const;
    // The cells themselves (to read; common/GridModel.h): a job's rows are taken from them.
    const CGridModel& Cells() const { return *m_pModel; }
    // Brings the view up to date with the cells (the event loop does it otherwise).
    void SyncView();

signals:
    void GridNotify(const GRID_NOTIFY& notify);
    // The chosen row changed (GetChosenRow); -1: nothing is chosen now.
    void ChoiceChanged(int row);

private:
    friend class CGridView;
    friend class CGridDelegate;
    void OnViewCurrentChanged(const CCellID& cell);
    void OnSectionResized(int viewCol, int newSize);
    void ChangeFocus(CCellID cell, bool bNotify);
    void ScheduleSync();
    // The view's columns and rows as the cells say; rows from freshFrom on were just taken
    // in by the view (at the default height, shown); -1: none.
    void SyncGeometry(int freshFrom = -1);
    void SelectViewCell(CCellID cell, bool bWholeRow);
    // Sends ChoiceChanged when the chosen row is not the one told last.
    void TellChoice();

    CGridModel* m_pModel = nullptr;
    CGridView* m_pView = nullptr;
    CCellID m_idFocus;
    QString m_strWindowText;
    bool m_bStillFilling = false;
    std::function<bool()> m_fillingProbe;
    bool m_bColumnResize = true;
    std::vector<bool> m_userSized; // per column: the operator dragged its border
    bool m_bSyncPending = false;
    bool m_bGeometryDirty = true;
    // The view's rows [0, m_nRowsSized) have their rows' heights (a long list that grows
    // has only its new rows looked at); a row given a height since then lowers it.
    int m_nRowsSized = 0;
    int m_nQuietFocus = 0; // > 0 while the view's current cell is moved by the grid itself
    int m_nToldChoice = -1; // the chosen row ChoiceChanged told last
    std::function<bool(int, int)> m_cellLock;
    int m_nDefaultRowHeight = 20;
    int m_nDefaultColWidth = 80;
};
