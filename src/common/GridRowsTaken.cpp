/*
 * Takes a grid's cells, widths, title and row order, and serves single texts or whole sheets from
 * them. For rows that come from a row source, the constructor either notes the source row for a
 * later read through m_text or, without such a reader, copies the texts into m_taken. GetCellText
 * chooses between these, and the sheets read through it.
 */
#include "common/GridRowsTaken.h"

#include "common/GridCtrl.h"

CGridRowsTaken::CGridRowsTaken(const CGridCtrl& grid, SourceText source)
    : m_cells(grid.Cells().TakeCells()), m_text(std::move(source))
{
    // without a reader of its own, the source's own snapshot where it gives one
    if (!m_text)
        m_text = grid.TakeRowSource();
    m_strTitle = grid.GetWindowText();
    m_bFilling = grid.IsStillFilling();
    const int rows = grid.GetRows(), cols = grid.GetCols();
    m_widths.reserve(cols);
    for (int c = 0; c < cols; ++c)
        m_widths << grid.GetColPixels(c);
    // -1 means the row is not read through m_text; row 0 keeps it, as the loop below starts at 1.
    m_source.assign(size_t(rows), -1);
    if (!grid.Cells().HasRowSource())
        return; // every text is a cell's own
    for (int r = 1; r < rows; ++r) {
        const int src = grid.GetSourceRow(r);
        if (src < 0)
            continue;
        if (m_text) {
            m_source[size_t(r)] = src;
            continue;
        }
        QStringList cells;
        cells.reserve(cols);
        for (int c = 0; c < cols; ++c)
            cells << grid.GetCellText(r, c);
        m_taken.insert(r, cells);
    }
}

QString CGridRowsTaken::GetCellText(int row, int col) const
{
    if (row < 0 || row >= GetRows() || col < 0 || col >= GetCols())
        return {};
    const int src = m_source[size_t(row)];
    if (src < 0) {
        const auto taken = m_taken.constFind(row);
        return taken != m_taken.constEnd() ? taken->value(col) : m_cells.Text(row, col);
    }
    // A cell's own text goes before the source's.
    if (m_cells.HasOwnText(row, col))
        return m_cells.Text(row, col);
    // The number is the row's place in the grid: row 3 showing source row 17 reads "3".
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
    // The function copies columns but holds only a pointer to this object, which must outlive its
    // use. Index 0 is grid row 1.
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
    // With widths 40, 80, 4, 60 this gives columns 1 and 3; lastCol = 2 then leaves only 1, while
    // lastCol = 0 sets no limit.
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
