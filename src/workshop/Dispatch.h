#pragma once
// Dispatch of process work: an employee clicked after an order line and a process becomes
// a new job row (a work record not yet saved), filled from the line, the process, the
// employee, the product's wage rates (产品工序工资) and the semi-finished product. The
// employee's 工号 reaches the line's workshop field of the process when the row is saved
// (JobSave), in the unit of work that writes the record: a dispatch another workstation
// won meanwhile names nobody on the line.
//
// The rows of the screen's lists are passed as their cells (index = field position, 0 = the
// row number), an empty list for no selection. Notices are returned in posting order; the
// screen shows them after the click.

#include "workshop/WorkRecord.h"

#include <QDateTime>
#include <QStringList>

#include <optional>

class CDbConnection;

// Shown once per program run: after the first "请先选择一个生产单!" neither selection hint
// comes again.
extern bool g_bSelectHint;

namespace Dispatch {

inline QString EmptyWorkerText() { return QStringLiteral("员工编码为空，请检查数据！"); }
inline QString SelectLineText() { return QStringLiteral("请先选择一个生产单!"); }
inline QString SelectProcessText() { return QStringLiteral("请先选择一个工序!"); }
// "“" + process name + "”这道工序已派过，不能重复派！"
QString AlreadyDispatchedText(const QString& processName);

struct Context {
    int mode = 1;               // 1 派工, 3 配件派工 (2 and 4 dispatch nothing)
    bool noOrder = false;       // 无订单
    bool noOrderAccept = false; // 无订单验收
    bool countQualified = false; // 合格数计件
    QDateTime now;              // empty: the current time
};

struct Selection {
    QStringList line;    // the order line (生产明细 or 配件明细 fields by position)
    QStringList process; // the process (工序)
    QStringList worker;  // the employee clicked (员工)
    QStringList semi;    // the semi-finished product grid's last row (产品), or empty
};

struct Result {
    QStringList notices;      // in posting order
    bool dispatched = false;  // a job row was made
    JobRow job;               // the new row (column 0 left for the screen)
};

// The product code that the wage rates are looked up by: line column 3; in the parts modes
// column 30 when it holds a whole number. None when neither is a whole number.
std::optional<qlonglong> RateProductCode(int mode, const QStringList& line);

// The whole click. Reads the duplicate check and the rates; writes nothing. Database errors
// reach the caller as CDbException.
Result ClickWorker(CDbConnection& conn, const Context& ctx, const Selection& sel, bool& selectHint = g_bSelectHint);

// The employee's 工号 into the line's workshop field n (1 to 5, field 14 + n), cut to the
// field's size; false when n is outside or the line is gone. The save calls it inside its
// unit of work, after the duplicate check under the line's lock.
bool WriteLineWorker(CDbConnection& conn, int mode, qlonglong lineKey, int workshop, const QString& workerNo);

} // namespace Dispatch
