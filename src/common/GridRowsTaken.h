#pragma once
// A grid's list as a command finds it, for a job beside the window that prints or exports it
// (common/JobWindow.h): what the job needs of the grid is taken at the press, on the window's
// thread, so that the job reads nothing the window may change while it runs.
//
// Taken at the press: the columns (their titles, widths and the grid's title), per row the
// source row it shows, and the cells' own texts (typed, or written by the screen): the grid's
// cells are kept as they are (CGridModel::TakeCells, a pointer per block of rows), so taking
// them costs the window's thread next to nothing however long the list. The texts of the
// source's rows are read in the job by the caller's reader of them, which reads nothing the
// window reads (the list's keys copied and read a page at a time on a reader of its own, or
// rows the window does not change); a source row's row-number column shows its row's number.
// A grid whose rows come from a source and no reader is given reads them through the source's
// own snapshot (CGridCtrl::SetRowSourceTake), taken at the press at the cost of a pointer; a
// source that gives none has those rows' texts copied at the press (a short list).
//
//   auto rows = std::make_shared<CGridRowsTaken>(grid, [pages](int src, int col) { … });
//   PrintGrid(*rows, …);                                       // the job reads the rows
//   ExportWorkbookBesideWindow(parent, path, [rows] { return std::vector{rows->Sheet(rows->ColumnsOf(5))}; });

#include "common/GridModel.h"
#include "common/GridPrintSource.h"
#include "common/GridWorkbook.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>
#include <vector>

class CGridCtrl;

class CGridRowsTaken : public IGridPrintSource {
public:
    // The text of column col of the source's row src; asked in the job's thread.
    using SourceText = std::function<QString(int src, int col)>;
    explicit CGridRowsTaken(const CGridCtrl& grid, SourceText source = {});

    int GetRows() const override { return int(m_source.size()); }
    int GetCols() const override { return int(m_widths.size()); }
    QString GetCellText(int row, int col) const override;
    int GetColPixels(int col) const override;
    QString GetTitle() const override { return m_strTitle; }
    bool TakenForJob() const override { return true; }
    // Whether the screen was still filling the grid at the press.
    bool IsStillFilling() const override { return m_bFilling; }

    // The data columns (from 1) at least minPixels wide.
    std::vector<int> ColumnsOf(int minPixels) const;
    // A sheet of those columns: their titles (row 0) and every data row's texts, read as the
    // workbook is written. The object must outlive the sheet.
    GridSheetRows Sheet(const std::vector<int>& columns) const;

    // The sheet an EXCEL command writes of the grid it shows: the data columns 1 … lastCol
    // (every one when lastCol < 1) at least 5 pixels wide (a narrower column is hidden), each
    // under title(col) (the grid's title row when no title is given), and every data row, read
    // as the workbook is written. The object must outlive the sheet.
    GridSheetRows VisibleSheet(int lastCol = 0, const std::function<QString(int col)>& title = {}) const;

private:
    QString m_strTitle;
    QVector<int> m_widths;
    CGridModel::CellsTaken m_cells;      // the cells' own texts
    std::vector<int> m_source;           // per row its source row read by m_text; -1: none
    QHash<int, QStringList> m_taken;     // source rows without a reader: their texts, by row
    SourceText m_text;
    bool m_bFilling = false;
};
