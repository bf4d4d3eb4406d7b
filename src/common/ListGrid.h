#pragma once
// The layout the list screens give their grids: one title row and a fixed first column
// (the row numbers, "序号"), editable cells on a light-yellow body, each column's title
// centred and its width in pixels (0 hides the column).
//
//   SetUpListGrid(*m_pGrid, m_nFieldCount + 1,
//                 [&](int c) { return m_strFieldName[m_nColumnField[c]]; },
//                 [&](int c) { return m_nColWidth[m_nColumnField[c]]; });

#include <QString>

#include <functional>

class CGridCtrl;

// Leaves the grid with the title row only.
void SetUpListGrid(CGridCtrl& grid, int nColumns, const std::function<QString(int col)>& title,
                   const std::function<int(int col)>& width);
