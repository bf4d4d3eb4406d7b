#pragma once
// Work records: one row of 工作记录 per piece of process work handed to one worker, and the
// piece-rate wage rule that every writer applies.
//
// A job row is held as the workshop grid holds it: 28 texts, index n = field n of the
// table (1 序号 … 27 处理结果), index 0 the row number. 序号 is empty until the row is saved.
//
//   JobRow row = EmptyJobRow();
//   row[Job::HourlyRate] = "12"; row[Job::Hours] = "1"; …
//   ApplyWageRule(row, countQualified);   // 工资 and 合格率 as " 32.00"
//
// The kind mark in 备注 tells which order lines a record belongs to: "生产单…" for lines of
// 生产明细, "配件单…" for lines of 配件明细, empty for work without an order.

#include <QString>
#include <QStringList>

namespace Job {
enum Field {
    Key = 1,          // 序号
    WorkerNo = 2,     // 工号
    WorkerName = 3,   // 姓名
    LineKey = 4,      // 生产单序号 (0: no order)
    ProcessCode = 5,  // 工序编码
    ProcessName = 6,  // 工序名称
    HourlyRate = 7,   // 工资/工时
    Hours = 8,        // 工时
    Wage = 9,         // 工资
    DispatchTime = 10, // 派工时间
    AcceptTime = 11,  // 验收时间 (empty while not accepted)
    SemiCode = 12,    // 半成品编码
    SemiName = 13,    // 半成品名称
    Total = 14,       // 产品总数
    Passed = 15,      // 合格数
    PassRate = 16,    // 合格率
    Consumed = 17,    // 消耗数
    PieceRate = 18,   // 工资/产品
    WarehouseCode = 19, // 仓库代号
    Remark = 20,      // 备注: the kind mark
    ProductName = 21, // 成品名称
    ProductSpec = 22, // 成品规格
    OrderNo = 23,     // 单据编号
    StockInTime = 24, // 入库时间
    BlameProcess = 25, // 责任工序
    RejectReason = 26, // 不合格原因
    Handling = 27,    // 处理结果
};
constexpr int kFields = 27;
} // namespace Job

using JobRow = QStringList; // Job::kFields + 1 texts

namespace WorkRecord {

inline QString Table() { return QStringLiteral("工作记录"); }
// The field names in table order (index 0 = field 1).
const QStringList& FieldNames();
// The name of field n (1-based); "" outside.
QString FieldName(int n);

// The screen's modes: 1 派工, 2 验收 on 生产明细; 3 配件派工, 4 配件验收 on 配件明细.
bool IsDispatchMode(int mode);
bool IsPartsMode(int mode);
// "生产单" or "配件单".
QString KindWord(int mode);
// 生产明细 or 配件明细.
QString LineTable(int mode);
// 生产单编码 or 配件单编码: the order key of the lines (their sort order).
QString LineOrderKey(int mode);

// Whether a column of a record that is accepted may still change: its three follow-up
// fields (责任工序, 不合格原因, 处理结果). Its wage, counts and the rest stay as accepted (a
// save writes only those three), so the screens do not let them be typed into.
inline bool ChangeableWhenAccepted(int column) { return column >= Job::BlameProcess && column <= Job::Handling; }

} // namespace WorkRecord

// A row of Job::kFields + 1 empty texts.
JobRow EmptyJobRow();

// "%6.2f": at least six characters, two decimals (" 32.00", "1234.50").
QString FormatWage(double value);

// The wage rule over one job row, every value read as its leading number (text that is no
// number counts 0; only for what is shown, never for what is saved):
//   工资 = 工资/产品 × (合格数 when countQualified, else 产品总数) + 工资/工时 × 工时;
//   合格率 = 合格数 × 100 / 产品总数 when 产品总数 > 0, else it keeps its text.
void ApplyWageRule(JobRow& row, bool countQualified);
// The 工资 part alone (a new row at dispatch keeps its 合格率 text).
void ApplyWageOnly(JobRow& row, bool countQualified);
