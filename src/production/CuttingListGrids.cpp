#include "production/CuttingListGrids.h"

#include "common/GridCtrl.h"

#include <algorithm>

namespace CuttingList {

std::optional<OrderHead> HeadFromGrid(const CGridCtrl& lines, const std::function<int(int field)>& columnOfField)
{
    if (lines.GetRows() < 2)
        return std::nullopt;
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
    GridSheet sheet;
    QVector<int> cols;
    for (int c = 1; c <= fieldCount && c < lines.GetCols(); ++c) {
        if (lines.GetColPixels(c) < 5)
            continue;
        cols << c;
        sheet.titles << (fieldName ? fieldName(c) : lines.GetCellText(0, c));
    }
    for (int r = 1; r < lines.GetRows(); ++r) {
        QStringList row;
        for (int c : cols)
            row << lines.GetCellText(r, c);
        sheet.rows.push_back(row);
    }
    return sheet;
}

} // namespace CuttingList
