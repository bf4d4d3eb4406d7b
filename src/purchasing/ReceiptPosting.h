#pragma once
// What a stored goods receipt (进货单) or outsourced purchase (外购单) does beyond its own
// rows: per line the product update (unit learning and conversion, cost price, last
// purchase price, stock counts, unit numbers, movement rows, per-warehouse rows), and per
// bill the money postings (the journal's totals row and one journal row for the payment).
//
// Both run inside the save's transaction and ask nothing; the notices they produce
// ("产品库中无…产品!", "单位输入有问题") are collected for the caller to show.

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>

namespace StockWriter {
class CBillStock;
class CMovementRows;
}

class CDbConnection;
class CRecordset;

struct ReceiptLineInput {
    QString code;      // 产品编码 cell
    QString name;      // 产品 cell
    double quantity = 0; // 数量, read and checked by the bill
    QString unit;        // unit cell
    double price = 0;    // unit price, read and checked by the bill
    QString store;     // 存放地: 门店, 现进现出 or a warehouse name
    QString productNo; // 产品编号 cell
    QString remark;    // 备注 cell
    QString warehouseCode; // 仓库代号 cell
};

struct ReceiptContext {
    bool outsourced = false;  // 外购单
    QString billCode;         // the header's key as text
    QString date;             // bill date text
    bool stockUp = true;      // 库存数增加
    bool autoStockIn = true;  // 自动增加一条入库记录
    QString currentWarehouseCode;
    // The bill's branch (进货分店): the counts each line moves are written as the branch's own
    // change (save/BranchChanges.h), which the head office moves by.
    QString branch;
    // The bill's products and stock rows read once (and locked) by the save: the stock moves
    // are then sent ahead. Null: each line asks.
    StockWriter::CBillStock* stock = nullptr;
    // The bill's movement rows, sent ahead through one recordset. Null: each row is written
    // on its own.
    StockWriter::CMovementRows* movements = nullptr;
    // The bill's products read once (SELECT * of 产品 by code) and where each one stands in
    // that recordset: a line takes its product's row from there the first time, and reads
    // it again when an earlier line of the bill changed it. Null: each line reads its own.
    CRecordset* products = nullptr;
    QHash<qlonglong, int>* productRows = nullptr; // code → position, taken out once used
};

struct ReceiptLineResult {
    bool found = false;
    double quantity = 0; // in the base unit
    double price = 0;    // per base unit
};

// Opens products on the bill's products (codes, repeats allowed) for ReceiptContext, one
// recordset, and notes each product's position; a bill of very many products leaves
// both empty (its lines read their own).
void ReadBillProducts(CDbConnection& conn, const QList<qlonglong>& codes, CRecordset& products,
                      QHash<qlonglong, int>& productRows);

// The product and stock update of one line. Notices are appended to notices.
ReceiptLineResult UpdateReceiptLine(CDbConnection& conn, const ReceiptLineInput& line, const ReceiptContext& ctx,
                                    QStringList* notices);

struct PurchasePayment {
    double paid = 0;        // P: paid now
    double debt = 0;        // D: debt change (zero or negative)
    double prepay = 0;      // 预付款
    QString mode;           // 进货单 / 外购单
    QString billCode;
    QString docNo;          // 单据编号
    bool credit = false;    // 赊账
    bool bank = false;      // paid from the bank below
    QString bankName, bankColumn;
    bool orderNo = false;   // 订单号
    QDateTime started;      // the save's start time
    QString branch;         // current warehouse name (分店名称)
};

// The totals row (locked while it is read: the last lock of the save) and, when something
// was paid, the journal row; a bank payment's remark names the bank's balance after it.
// Throws when there is no totals row.
void PostPurchasePayment(CDbConnection& conn, const PurchasePayment& pay);
