#include "common/GridRowsTaken.h"

#include "common/GridCtrl.h"

CGridRowsTaken::CGridRowsTaken(const CGridCtrl& grid, SourceText source) : m_text(std::move(source))
{
    m_strTitle = grid.GetWindowText();
    m_bFilling = grid.IsStillFilling();
    const int rows = grid.GetRows(), cols = grid.GetCols();
    m_widths.reserve(cols);
    for (int c = 0; c < cols; ++c)
        m_widths << grid.GetColPixels(c);
    m_source.assign(size_t(rows), -1);
    auto take = [&](int r) {
        QStringList cells;
        cells.reserve(cols);
        for (int c = 0; c < cols; ++c)
            cells << grid.GetCellText(r, c);
        m_taken.insert(r, cells);
    };
    for (int r = 0; r < rows; ++r) {
        const int src = r > 0 && m_text ? grid.GetSourceRow(r) : -1;
        if (src < 0 || grid.RowHasOwnTexts(r))
            take(r);
        else
            m_source[size_t(r)] = src;
    }
}

QString CGridRowsTaken::GetCellText(int row, int col) const
{
    if (row < 0 || row >= GetRows() || col < 0 || col >= GetCols())
        return {};
    const int src = m_source[size_t(row)];
    if (src < 0)
        return m_taken.value(row).value(col);
    if (col == 0)
        return QString::number(row);
    return m_text(src, col);
}

int CGridRowsTaken::GetColPixels(int col) const
{
    return col >= 0 && col < m_widths.size() ? m_widths[col] : 0;
}

std::vector<int> CGridRowsTaken::ColumnsOf(int minPixels) const
{
    std::vector<int> columns;
    for (int c = 1; c < GetCols(); ++c)
        if (m_widths[c] >= minPixels)
            columns.push_back(c);
    return columns;
}

GridSheetRows CGridRowsTaken::Sheet(const std::vector<int>& columns) const
{
    GridSheetRows sheet;
    for (int c : columns)
        sheet.titles << GetCellText(0, c);
    sheet.count = std::max(0, GetRows() - 1);
    sheet.row = [this, columns](int i) {
        QStringList cells;
        cells.reserve(qsizetype(columns.size()));
        for (int c : columns)
            cells << GetCellText(i + 1, c);
        return cells;
    };
    return sheet;
}

GridSheetRows CGridRowsTaken::VisibleSheet(int lastCol, const std::function<QString(int col)>& title) const
{
    std::vector<int> columns = ColumnsOf(5);
    if (lastCol >= 1)
        std::erase_if(columns, [lastCol](int c) { return c > lastCol; });
    GridSheetRows sheet = Sheet(columns);
    if (title) {
        sheet.titles.clear();
        for (int c : columns)
            sheet.titles << title(c);
    }
    return sheet;
}
