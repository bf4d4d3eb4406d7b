#pragma once
// The EXCEL command of the order query screen as rules without a window: the cutting list
// (下料单) of a decoration order, filled into the template 尺寸模板.xlsx, and the copy of
// the order-lines grid of a production or parts order into a new workbook (read from the
// screen's grids by CuttingListGrids.h).
//
// The cutting list: a head from the order's first line and the customer's card, one block
// of sheet rows per door or window item of the door-size rows (an item is one to four
// consecutive rows, its part count in size column 26), and a totals row. Numbers read from
// the texts are their leading whole numbers ("12.5" counts 12, "abc" 0).

#include "common/GridWorkbook.h"
#include "common/XlsxTemplate.h"

#include <QString>
#include <QStringList>
#include <QVector>

#include <optional>

class CDbConnection;

namespace CuttingList {

// Field positions (from 1) of the order-line table that the head reads.
constexpr int kFieldOrderCode = 2, kFieldRemark = 9, kFieldColour = 11, kFieldFabric = 12, kFieldRequirement = 13,
              kFieldDelivery = 14, kFieldOrderDate = 25, kFieldCustomer = 29;
// The size column that holds an item's part count.
constexpr int kPartCountColumn = 26;

// The head: the texts of the order's first line.
struct OrderHead {
    QString orderCode, remark, colour, fabric, requirement, delivery, orderDate, customer;
};

// The customer's card in 客户.
struct CustomerCard {
    QString phone, address;
};

// The card of the customer of that name (the name is bound, so any text is safe); nullopt
// for an empty name or a name not in 客户.
std::optional<CustomerCard> FindCustomer(CDbConnection& conn, const QString& name);

// The cells of the cutting list. head: nullopt when the order has no line (the head cells
// are then written empty and the customer block and 技术要求 skipped). sizeRows[i] holds
// the texts of door-size grid row i + 1 by size column (entry k = column k, entry 0 the
// row number); a column beyond a row's end reads "".
QVector<CTemplateCell> Cells(const std::optional<OrderHead>& head, const std::optional<CustomerCard>& customer,
                             const QVector<QStringList>& sizeRows);

// The sheet row where the totals land for these door-size rows (7 with none).
int TotalsRow(const QVector<QStringList>& sizeRows);

// The template in the program folder appDir (with its trailing "/").
QString TemplatePath(const QString& appDir);
// Fills the template's sheet "Sheet1" with the cells into outPath; false with the message.
bool WriteCuttingList(const QString& templatePath, const QString& outPath, const QVector<CTemplateCell>& cells,
                      QString* error = nullptr);

} // namespace CuttingList
