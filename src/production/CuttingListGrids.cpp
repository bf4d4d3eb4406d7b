/*
 * Copies the texts of the order query grids into plain structures, so that the workbook code needs
 * no grid. Row 0 of a grid holds titles and data starts at row 1. The grids are only read, never
 * changed.
 */
#include "production/CuttingListGrids.h"

#include "common/GridCtrl.h"
#include "common/GridRowsTaken.h"

#include <algorithm>

namespace CuttingList {

std::optional<OrderHead> HeadFromGrid(const CGridCtrl& lines, const std::function<int(int field)>& columnOfField)
{
    if (lines.GetRows() < 2)
        return std::nullopt;
    // Reads the first line only; the caller's function maps each field number to its grid column.
    auto text = [&](int field) { return lines.GetCellText(1, columnOfField(field)); };
    OrderHead h;
    h.orderCode = text(kFieldOrderCode);
    h.remark = text(kFieldRemark);
    h.colour = text(kFieldColour);
    h.fabric = text(kFieldFabric);
    h.requirement = text(kFieldRequirement);
    h.delivery = text(kFieldDelivery);
    h.orderDate = text(kFieldOrderDate);
    h.customer = text(kFieldCustomer);
    return h;
}

QVector<QStringList> SizeRowsFromGrid(const CGridCtrl& sizes)
{
    QVector<QStringList> rows;
    // At least 27 entries per row, 0 to 26, so that the part count in entry 26 has its place even
    // when the grid is narrower.
    const int cols = std::max(sizes.GetCols(), kPartCountColumn + 1);
    for (int r = 1; r < sizes.GetRows(); ++r) {
        QStringList row;
        for (int c = 0; c < cols; ++c)
            row << sizes.GetCellText(r, c);
        rows.push_back(row);
    }
    return rows;
}

GridSheet LinesSheet(const CGridCtrl& lines, int fieldCount, const std::function<QString(int col)>& fieldName)
{
    const CGridRowsTaken taken(lines);
    const GridSheetRows rows = taken.VisibleSheet(fieldCount, fieldName);
    GridSheet sheet;
    sheet.titles = rows.titles;
    for (int i = 0; i < rows.count; ++i)
        sheet.rows.push_back(rows.row(i));
    return sheet;
}

} // namespace CuttingList
