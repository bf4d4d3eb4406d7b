#pragma once
// Bill header reservation, the one rule of every bill-entry screen (stock bills, goods
// receipts, outsourced purchases, purchase orders and plans, sales bills and orders).
//
// A screen works on a header row from the moment it opens: it shows the header's key and
// its lines carry it. A header whose 备注 is '无效' is free: the next screen of the same
// kind takes it instead of adding a row, and a bill saved without lines gives its header
// back ('无效' again). Keys are never reassigned.
//
// Taking is safe between workstations: a free row is claimed by one conditional UPDATE
// (… WHERE key = ? AND 备注 = '无效') whose affected-row count says whether this
// workstation got it. A claimed row is cleared (every field but the key back to its
// default) before the kind's initial fields are written, so nothing of its earlier life
// (单据编号, amounts, returns) stays. Purchase order 1, the plan order, is never handed out.
//
//   const QString key = TakeBillHeader(conn, BillHeaderKind::StockBill(),
//                                      StockBillHeaderFields(2, context.user, context.warehouseCode));
//   …
//   GiveBackBillHeader(conn, BillHeaderKind::StockBill(), key); // saved without lines

#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>

class CDbConnection;

// A header table and its autonumber key column.
struct BillHeaderKind {
    QString table;
    QString keyColumn;

    static BillHeaderKind StockBill() { return {QStringLiteral("出入库单"), QStringLiteral("出入库单编码")}; }
    static BillHeaderKind Receipt() { return {QStringLiteral("进货单"), QStringLiteral("进货单编码")}; }
    static BillHeaderKind Outsourced() { return {QStringLiteral("外购单"), QStringLiteral("外购单编码")}; }
    static BillHeaderKind PurchaseOrder() { return {QStringLiteral("采购单"), QStringLiteral("采购单编码")}; }
    static BillHeaderKind SalesBill() { return {QStringLiteral("销货单"), QStringLiteral("销货单编码")}; }
    static BillHeaderKind ProductionOrder() { return {QStringLiteral("生产单"), QStringLiteral("生产单编码")}; }
    static BillHeaderKind PartsOrder() { return {QStringLiteral("配件单"), QStringLiteral("配件单编码")}; }
    // The kind of a header table (key = table + "编码").
    static BillHeaderKind OfTable(const QString& table) { return {table, table + QStringLiteral("编码")}; }
};

// Field name and value, in the order written.
using HeaderFields = QList<QPair<QString, QVariant>>;

// Takes a header of the kind: the first free row (lowest key) that this call can claim,
// else a new row. Every field but the key is reset to its default, 备注 becomes "" and the
// fields given are written. Returns the key as text. Throws CDbException (nothing taken).
QString TakeBillHeader(CDbConnection& conn, const BillHeaderKind& kind, const HeaderFields& fields);
// Marks the header free again (备注 '无效'), for a bill saved without lines.
void GiveBackBillHeader(CDbConnection& conn, const BillHeaderKind& kind, const QString& key);

// Today as the headers' date text "%Y-%m-%d".
QString HeaderToday();
// The initial fields of a stock bill: 日期 today, 经手人, 出入库 "出库" for mode 2 else
// "入库", 仓库代号 the current warehouse's code.
HeaderFields StockBillHeaderFields(int mode, const QString& handler, const QString& warehouseCode);

// Document numbers (单据编号): the last number a kind of bill used is kept in the settings file
// appDir + kind + "单据编号.txt" (销售单, 生产单, 装修单, 配件单, 进货单, 外购单, 采购单); the
// next bill of the kind offers it plus one.
QString DocNumberFilePath(const QString& appDir, const QString& kind);
