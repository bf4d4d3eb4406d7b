#pragma once
// Filling a stock bill from documents that exist already:
//  - 读订单: the lines of production orders (parts orders in a semi-finished-goods
//    warehouse), booked in or out; on a stock-out outside a finished-goods warehouse each
//    ordered product is replaced by the materials of its bill-of-materials file;
//  - 读进货单: a materials warehouse's stock-in bill replaced by a goods receipt's lines.
// Reading writes nothing: the order lines' status changes are kept with the bill and
// written by its save for the lines still on it.

#include "stock/StockBill.h"

#include <QList>
#include <QPair>
#include <QStringList>

#include <functional>

class CDbConnection;
class CSaveQuestions;

struct StockReadContext {
    QString warehouseName; // the workstation's current warehouse
    QString category;      // the category selected on the screen (components outside it are left out)
    QString dataDir;       // the data folder (bill-of-materials files)
};

struct StockReadResult {
    bool read = false;       // lines were added
    QStringList messages;    // refusals to show, in order
    bool clearFind = false;  // empty the number edit
    bool focusFind = false;  // put the focus back into it
    bool orderNo = false;    // tick 订单号 (bill.docNo was set)
    QList<QPair<int, QString>> reasonChoices; // entry k (1..49) of the 理由 choice list
};

namespace StockBillReading {

// The label of an ordered product: name(spec) cut to 30 bytes, then "[" + code + "]".
QString ProductLabel(const QString& name, const QString& spec, const QString& code);

// 读订单 with the text of the number edit. Asks through ask whether to read an ordered product
// that no longer matches the product list; a product gone altogether is told in the messages.
StockReadResult ReadOrder(CDbConnection& conn, StockBillData& bill, const StockReadContext& ctx,
                          const QString& text, CSaveQuestions& ask);
// 读进货单 with the text of the number edit.
StockReadResult ReadGoodsReceipt(CDbConnection& conn, StockBillData& bill, const StockReadContext& ctx,
                                 const QString& text);
// Writes the order-line changes of the lines still on the bill (inside the save's unit of work).
void WriteOrderChanges(CDbConnection& conn, const StockBillData& bill);

} // namespace StockBillReading
