#pragma once
// Accepting one piece of process work (验收, 配件验收): the record's wage is fixed by the wage
// rule, its 验收时间 stamped; the accepted process's bit is set in the order line's 工序; when
// the work made the ordered product, the line named by the record's 生产单序号 (and in 验收
// every 生产计划单 row released from it) becomes "已完成"; the made product goes into stock
// ("验收入库") or, when the consumption exceeds the counted pieces, out of it
// ("生产调用出库"), counts only; an operation-log entry "验收" closes it.
//
// Check, ask, write: every refusal comes first (nothing written), then the notices and
// questions go through CSaveQuestions, then one unit of work writes everything, so that a
// failure leaves the database as it was. Every time written is one reading of the clock.
//
//   Acceptance::Context ctx;  ctx.mode = 2;  ctx.orderedCode = "12";  ctx.processes = …;
//   std::vector<JobSave::Row> rows = …;  // the job grid, filled copies beside the cells
//   Acceptance::Result r;
//   CSaveOutcome out = Acceptance::Accept(conn, ctx, rows, selected, questions, &r);

#include "core/Rights.h"
#include "save/SaveOutcome.h"
#include "workshop/JobSave.h"

#include <QDateTime>
#include <QHash>
#include <QString>

#include <functional>
#include <vector>

class CDbConnection;

namespace Acceptance {

struct Context {
    int mode = 2;                 // 2 验收 (生产明细), 4 配件验收 (配件明细)
    bool countQualified = false;  // 合格数计件
    QString orderedCode;          // the ordered product's code (the composition root's); "" never matches
    QHash<QString, QString> processes; // 工序编码 → 排序号 of the processes the screen lists
    QString operatorName;         // 验收人 and the log's operator
    QString warehouseName;        // the operator's warehouse name: 仓库 of a movement whose code
                                  // the warehouse tables lack
    std::function<QDateTime()> clock; // empty: the current time
};

struct Result {
    int row = -1;                 // the row worked on (0-based); -1: none
    bool accepted = false;        // the record was written
    bool lineCompleted = false;   // an order line became 已完成
    bool stockPosted = false;     // counts changed and a movement written
    bool logged = false;          // the log entry was written
    qlonglong recordKey = 0;      // the accepted record's 序号
    qlonglong productShown = 0;   // the made product whose counts changed (0: none)
};

// The ordered product's code in a composition root text: between the first "[" after the
// first character and the next "]"; "" when there is none (the root "全部").
QString OrderedCode(const QString& rootText);

// The questions asked, in the texts the operator reads.
QString ZeroWageQuestion(const JobRow& row);
QString StockQuestion(double quantity, const QString& madeName);
QString NoProductText(const QString& code);

// Accepts rows[selected] (0-based; with one row that row whatever selected says; -1 or out
// of range: none). The accepted row's cells take its 工资, 合格率 and 验收时间, and a row
// saved for the first time its 序号; its filled copy becomes its cells.
//   Refused: the work cannot be accepted (the message says why), nothing written;
//   Stopped: the zero-wage question answered No, or an accepted row without worker; nothing;
//   Saved: written; with the stock question answered No the record and the completion only;
//   Failed: the database refused; everything rolled back.
CSaveOutcome Accept(CDbConnection& conn, const Context& ctx, std::vector<JobSave::Row>& rows, int selected,
                    CSaveQuestions& questions, Result* result = nullptr);

// The job list after an acceptance: the list last shown with the accepted record kept in
// it (the acceptance lists show open work only).
SqlText ListedWith(const SqlText& shown, qlonglong recordKey);

// Called after each write inside the unit of work with its name ("记录", "工序", "完成",
// "产品", "明细", "日志"); a throw there fails the acceptance. Returns the previous probe.
using WriteProbe = std::function<void(const QString& step)>;
WriteProbe SetWriteProbe(WriteProbe probe);

} // namespace Acceptance
