#pragma once
// What the grid printer reads of a grid: row 0 holds the column titles, column 0 the row
// numbers; widths are the grid's column widths in screen pixels (0 = hidden).

#include <QString>
#include <QStringList>
#include <QVector>

#include <memory>

class IGridPrintSource {
public:
    virtual ~IGridPrintSource() = default;
    // True for rows taken for a job beside the window already (common/GridRowsTaken.h: they
    // read nothing the window changes, their texts read in the job): a print reads them as
    // they are, and takes no copy of its own at the press.
    virtual bool TakenForJob() const { return false; }
    virtual int GetRows() const = 0; // header row included
    virtual int GetCols() const = 0; // row-number column included
    virtual QString GetCellText(int row, int col) const = 0; // "" outside the grid
    virtual int GetColPixels(int col) const = 0;
    virtual bool IsColHidden(int col) const { return GetColPixels(col) <= 0; }
    virtual QString GetTitle() const = 0; // the print title (the grid's window text)
    // True while the screen still fills the grid (its rows are still being read): a print
    // then prints the rows there are and says so.
    virtual bool IsStillFilling() const { return false; }
    // The rows as they are now, for a print's job to read beside the window while the screen
    // goes on changing them; taken on the window's thread at the press. modes: the print modes
    // of the columns (PRINT_COLUMNS entries). By default a copy of the texts printed
    // (common/GridPrintRows.h).
    virtual std::unique_ptr<IGridPrintSource> TakeRows(const int* modes) const;
};

// A table held in memory, for lists that are not shown in a grid.
class CGridPrintTable : public IGridPrintSource {
public:
    CGridPrintTable() = default;
    // headers: the titles of columns 1..n (column 0 gets an empty title); widths default
    // to 80 pixels, column 0 to 40.
    CGridPrintTable(const QString& title, const QStringList& headers);

    void SetTitle(const QString& title) { m_strTitle = title; }
    // Appends a data row (cells of columns 1..n); column 0 gets the row number.
    void AddRow(const QStringList& cells);
    void SetCellText(int row, int col, const QString& text);
    void SetColPixels(int col, int width);
    void Resize(int rows, int cols);

    int GetRows() const override { return int(m_cells.size()); }
    int GetCols() const override { return m_nCols; }
    QString GetCellText(int row, int col) const override;
    int GetColPixels(int col) const override;
    QString GetTitle() const override { return m_strTitle; }

private:
    QString m_strTitle;
    int m_nCols = 0;
    QVector<QStringList> m_cells;
    QVector<int> m_widths;
};
