/*
 * Copies a grid's printable texts once, in the constructor, and answers every later read from that
 * copy. The constructor gives each copied column a slot, then appends the texts row by row to one
 * string per block, noting where each text ends. GetCellText turns row and slot back into an index
 * into those ends, so both must use the same order.
 */
#include "common/GridPrintRows.h"

#include "common/PrintGlobals.h"

#include <algorithm>

CGridPrintRows::CGridPrintRows(const IGridPrintSource& grid, const int* modes)
    : m_strTitle(grid.GetTitle())
    , m_nRows(std::max(0, grid.GetRows()))
    , m_nCols(std::max(0, grid.GetCols()))
    , m_bFilling(grid.IsStillFilling())
{
    m_pixels.resize(size_t(m_nCols));
    m_hidden.resize(size_t(m_nCols));
    m_slot.assign(size_t(m_nCols), -1);
    for (int c = 0; c < m_nCols; ++c) {
        m_pixels[size_t(c)] = grid.GetColPixels(c);
        m_hidden[size_t(c)] = grid.IsColHidden(c);
        // the row numbers always print; another column when its mode prints it
        if (c == 0 || (c < PRINT_COLUMNS && modes[c] != 0 && !m_hidden[size_t(c)]))
            m_slot[size_t(c)] = m_nCopied++;
    }
    if (m_nRows == 0)
        return;
    for (int c = 0; c < m_nCols; ++c)
        m_titles << grid.GetCellText(0, c);
    const int dataRows = m_nRows - 1;
    // Rounded up: 1024 data rows need one block, 1025 need two.
    m_blocks.resize(size_t((dataRows + kBlockRows - 1) / kBlockRows));
    for (int r = 0; r < dataRows; ++r) {
        Block& block = m_blocks[size_t(r / kBlockRows)];
        if (block.ends.empty())
            block.ends.reserve(size_t(std::min(kBlockRows, dataRows - r)) * size_t(m_nCopied));
        for (int c = 0; c < m_nCols; ++c) {
            if (m_slot[size_t(c)] < 0)
                continue;
            block.text += grid.GetCellText(r + 1, c);
            // Pushed for an empty text too, since lookups count on m_nCopied ends per row.
            block.ends.push_back(block.text.size());
        }
    }
    for (Block& block : m_blocks)
        block.text.squeeze();
}

QString CGridPrintRows::GetCellText(int row, int col) const
{
    if (row < 0 || row >= m_nRows || col < 0 || col >= m_nCols)
        return {};
    if (row == 0)
        return m_titles.value(col);
    const int slot = m_slot[size_t(col)];
    if (slot < 0)
        return {};
    const int r = row - 1;
    const Block& block = m_blocks[size_t(r / kBlockRows)];
    // With 3 copied columns, row 1026 gives r = 1025, block 1; slot 2 gives i = 1 * 3 + 2 = 5, the
    // text between ends[4] and ends[5].
    const size_t i = size_t(r % kBlockRows) * size_t(m_nCopied) + size_t(slot);
    const qsizetype begin = i == 0 ? 0 : block.ends[i - 1];
    return block.text.mid(begin, block.ends[i] - begin);
}

int CGridPrintRows::GetColPixels(int col) const
{
    return col >= 0 && col < m_nCols ? m_pixels[size_t(col)] : -1;
}

bool CGridPrintRows::IsColHidden(int col) const
{
    return col < 0 || col >= m_nCols || m_hidden[size_t(col)];
}
