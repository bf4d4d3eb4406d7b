#pragma once
// The save of a stock bill (stock-in or stock-out, with transfers between warehouses):
// movement rows, product counts, unit-number lists, per-warehouse rows, the log row and
// the header, written in one unit of work after every value was checked and every question
// answered.
//
// The bill is handed over as plain data: header texts and one line per grid row, each
// line holding the cells of the 出入库明细 fields by position (1 序号 … 19 对方仓库), so
// that the screen, the tests and the benchmark fill it the same way.

#include "save/SaveOutcome.h"

#include <QString>
#include <QVector>

#include <array>

struct CSaveContext;

// Positions of the movement fields (出入库明细, counted from 1).
enum StockLineField {
    SL_KEY = 1,          // 序号
    SL_BILL = 2,         // 出入库单编码
    SL_DATE = 3,         // 日期
    SL_CODE = 4,         // 产品编码
    SL_CATEGORY = 5,     // 产品类别
    SL_NAME = 6,         // 产品名称
    SL_QTY = 7,          // 数量
    SL_UNIT = 8,         // 单位
    SL_REASON = 9,       // 理由
    SL_PRODUCT_NO = 10,  // 产品编号
    SL_DIRECTION = 11,   // 出入库
    SL_INTERNAL = 12,    // 内部调整
    SL_REMARK = 13,      // 备注
    SL_BALANCE = 14,     // 库存余数 (on a stock-out line: the quantity taken back into the shop)
    SL_WAREHOUSE = 15,   // 仓库名称
    SL_WH_CODE = 16,     // 仓库代号
    SL_DOC_NO = 17,      // 单据编号
    SL_PRICE = 18,       // 单价
    SL_OTHER = 19,       // 对方仓库
    SL_FIELD_COUNT = 19
};

struct StockBillLine {
    std::array<QString, SL_FIELD_COUNT + 1> cell; // cell[pos], pos 1..19; cell[0] unused
    int orderChange = -1; // index into StockBillData::orderChanges of the order line read into it
    QString& operator[](int pos) { return cell[size_t(pos)]; }
    const QString& operator[](int pos) const { return cell[size_t(pos)]; }
};

// What the save writes into an order line read into the bill (生产明细 / 配件明细), when a
// line of the bill still refers to it.
struct OrderLineChange {
    QString table;       // 生产明细 or 配件明细
    qlonglong key = 0;   // 序号 of the order line
    bool shipped = false; // 完成情况 "已发货" and 实交日期 = date
    bool stockedIn = false; // 入库日期 = date
    QString date;
};

struct StockBillData {
    int mode = 1;            // 1 stock-in, 2 stock-out
    bool stockChanges = true; // box 库存数增加/减少: counts change; off: transfer mode
    QString billCode;        // 出入库单编码 of the taken header
    QString billDate;        // 日期
    QString docNo;           // 单据编号
    QString handler;         // 经手人
    QString approver;        // 批准人
    QString remark;          // 备注
    QString billWarehouseCode; // 仓库代号 of the header; the save sets it to each line's product's code
    QString stockChangesCaption; // the box's caption, shown in the confirmation
    QVector<StockBillLine> lines;
    QVector<OrderLineChange> orderChanges; // kept by reading orders, written by the save
};

namespace StockBill {

// The caption of the stock-changes box: "库存数减少" on a stock-out bill, else "库存数增加".
QString StockChangesCaption(int mode);
// The confirmation asked before anything is written; empty (with *refusal set) when a
// transfer bill's line 1 has no 对方仓库.
QString ConfirmationText(const StockBillData& bill, QString* refusal);
// The 单据编号 box: an order number (订单号 ticked) of at most 6 characters ("订单号长度不能大于6"),
// else a number of at most 10 bytes ("单据编号长度不能大于10"). Refused with the message, else Saved.
CSaveOutcome CheckDocNo(const QString& docNo, bool orderNo);

// Saves the bill on the context's connection as its operator: every cell is checked first (the first refusal with
// its message, line and field), then the confirmation is asked, then everything is written
// in one unit of work. Saved (or, having no lines, its header given back); Refused or
// Stopped with nothing written; Failed with the database's message after everything was
// rolled back (the bill can be saved again). Lines without a product code, or whose product
// is missing, are told through ask.Notify before the writes and skipped whole.
CSaveOutcome Save(const CSaveContext& context, StockBillData& bill, CSaveQuestions& ask);

} // namespace StockBill
