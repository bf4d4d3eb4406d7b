/*
 * Sizes a grid for a list screen and fills its title row, calling the caller's title and width
 * functions once for each column, column 0 included, before it returns.
 */
#include "common/ListGrid.h"

#include "common/GridCtrl.h"

#include <QColor>

void SetUpListGrid(CGridCtrl& grid, int nColumns, const std::function<QString(int col)>& title,
                   const std::function<int(int col)>& width)
{
    grid.ResizeCols(nColumns);
    grid.ResizeRows(1);
    grid.SetHeaderRows(1);
    grid.SetHeaderCols(1);
    grid.SetCellsEditable(true);
    grid.SetBodyBkColor(QColor(255, 255, 224));
    for (int c = 0; c < nColumns; ++c) {
        GRID_CELL cell;
        cell.nRow = 0;
        cell.nCol = c;
        cell.nMask = GRID_MASK_TEXT | GRID_MASK_FORMAT;
        cell.strText = title(c);
        // DT_NOPREFIX asks for a "&" in a title to be drawn as itself.
        cell.nFormat = DT_CENTER | DT_WORDBREAK | DT_NOPREFIX;
        grid.SetCell(&cell);
        grid.SetColPixels(c, width(c));
    }
}
