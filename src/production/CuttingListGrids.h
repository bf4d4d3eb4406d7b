#pragma once
// The cutting list and the lines workbook read from the order query screen's grids.

#include "production/CuttingListWorkbook.h"

#include <functional>

class CGridCtrl;

namespace CuttingList {

// The head from row 1 of the order-lines grid, each field through the screen's column of
// that field; nullopt when the grid has no line.
std::optional<OrderHead> HeadFromGrid(const CGridCtrl& lines, const std::function<int(int field)>& columnOfField);
// The door-size grid's rows 1.. as size rows (column k of the grid = size column k).
QVector<QStringList> SizeRowsFromGrid(const CGridCtrl& sizes);
// The order-lines grid as a workbook sheet: its columns 1 to fieldCount that are at least
// 5 pixels wide, titled by fieldName(column) (the grid's title row when none is given),
// and every line below.
GridSheet LinesSheet(const CGridCtrl& lines, int fieldCount, const std::function<QString(int col)>& fieldName = {});

} // namespace CuttingList
