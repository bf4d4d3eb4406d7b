/*
 * Holds a table in memory as rows of strings, and gives sources their default snapshot. Resize
 * keeps the rows and m_widths in step with m_nCols, the bound the cell and width accessors check
 * against. The column count has to be set before AddRow, which cuts or pads its cells to it.
 */
#include "common/GridPrintSource.h"

#include "common/GridPrintRows.h"

#include <algorithm>

CGridPrintTable::CGridPrintTable(const QString& title, const QStringList& headers)
    : m_strTitle(title)
{
    // One column more than there are headers: 3 headers give 4 columns, with headers[0] in column
    // 1.
    Resize(1, int(headers.size()) + 1);
    for (int c = 0; c < headers.size(); ++c)
        m_cells[0][c + 1] = headers[c];
    m_widths.fill(80);
    m_widths[0] = 40;
}

void CGridPrintTable::Resize(int rows, int cols)
{
    rows = std::max(0, rows);
    cols = std::max(0, cols);
    m_nCols = cols;
    m_cells.resize(rows);
    for (QStringList& row : m_cells) {
        while (row.size() < cols)
            row << QString();
        while (row.size() > cols)
            row.removeLast();
    }
    // Only added columns get 80; the others keep their widths.
    m_widths.resize(cols, 80);
}

void CGridPrintTable::AddRow(const QStringList& cells)
{
    // Without a row 0 the first data row would become the header and be numbered 0.
    if (m_cells.isEmpty())
        Resize(1, m_nCols);
    QStringList row;
    row << QString::number(m_cells.size());
    for (int c = 1; c < m_nCols; ++c)
        row << (c - 1 < cells.size() ? cells[c - 1] : QString());
    m_cells << row;
}

void CGridPrintTable::SetCellText(int row, int col, const QString& text)
{
    if (row >= 0 && row < m_cells.size() && col >= 0 && col < m_nCols)
        m_cells[row][col] = text;
}

void CGridPrintTable::SetColPixels(int col, int width)
{
    if (col >= 0 && col < m_nCols)
        m_widths[col] = width;
}

QString CGridPrintTable::GetCellText(int row, int col) const
{
    if (row < 0 || row >= m_cells.size() || col < 0 || col >= m_nCols)
        return {};
    return m_cells[row][col];
}

int CGridPrintTable::GetColPixels(int col) const
{
    if (col < 0 || col >= m_nCols)
        return -1;
    return m_widths[col];
}

std::unique_ptr<IGridPrintSource> IGridPrintSource::TakeRows(const int* modes) const
{
    return std::make_unique<CGridPrintRows>(*this, modes);
}
