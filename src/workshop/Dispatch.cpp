// Dispatch of process work to an employee.
#include "workshop/Dispatch.h"

#include "core/Gbk.h"
#include "core/RecordFields.h"
#include "db/Connection.h"
#include "db/Recordset.h"
#include "save/Values.h"
#include "workshop/Composition.h"
#include "workshop/WorkshopQueries.h"

// Turns a click on an employee into a new, unsaved job row. ClickWorker checks the selection, asks
// the database whether the process is already dispatched for the line, fills the row from the
// selected cells, and then lets the product's wage rates and the chosen semi-finished product
// replace some of them. It only reads from the database; WriteLineWorker is the separate step that
// updates the order line. This flag is shared through the selectHint reference and stays off once
// the order line hint has been given.
bool g_bSelectHint = true;

namespace Dispatch {

namespace {

// A position outside the row reads as empty text, so an empty selection or a short row needs no
// check by the callers.
QString Cell(const QStringList& row, int col)
{
    return col >= 0 && col < row.size() ? row[col] : QString();
}

// Column 8 of a row: "0" when the hourly rate reads 0, else "1".
QString HoursFor(const QString& hourlyRate)
{
    return Values::Lenient(hourlyRate) == 0 ? QStringLiteral("0") : QStringLiteral("1");
}

} // namespace

QString AlreadyDispatchedText(const QString& processName)
{
    return QStringLiteral("“") + processName + QStringLiteral("”这道工序已派过，不能重复派！");
}

std::optional<qlonglong> RateProductCode(int mode, const QStringList& line)
{
    if (WorkRecord::IsPartsMode(mode)) {
        // A column 30 that is blank or cannot be read as a code falls through to column 3.
        const QString main = Cell(line, 30);
        if (!main.trimmed().isEmpty())
            if (auto code = ReadCode(main))
                return code;
    }
    return ReadCode(Cell(line, 3));
}

bool WriteLineWorker(CDbConnection& conn, int mode, qlonglong lineKey, int workshop, const QString& workerNo)
{
    if (workshop < 1 || workshop > 5)
        return false;
    const QString table = WorkRecord::LineTable(mode);
    const QVector<CDbField>& cols = conn.Columns(table);
    // Workshop 3 gives index 16. The field is found by its position and its name taken from the
    // table's column list, so the order of the table's columns matters here.
    const int index = 14 + workshop - 1; // field 14 + n, 0-based
    if (index >= cols.size())
        return false;
    const CDbField& f = cols[index];
    QString value = workerNo;
    // The size counts GBK bytes, in which a Chinese character takes two: a field of 8 holds four
    // of them.
    if (f.definedSize > 0)
        value = Gbk::LeftBytes(value, f.definedSize);
    return conn.Execute(QStringLiteral("UPDATE ") + table + QStringLiteral(" SET ") + f.name
                            + QStringLiteral("=? WHERE 序号=?"),
                        {value, lineKey})
        > 0;
}

// The checks run in a fixed order, and each one that fails returns with dispatched still false.
// Switching selectHint off silences the hints but not the checks: a click without the needed
// selection still does nothing.
Result ClickWorker(CDbConnection& conn, const Context& ctx, const Selection& sel, bool& selectHint)
{
    Result r;
    if (Cell(sel.worker, 1).trimmed().isEmpty()) {
        r.notices << EmptyWorkerText();
        return r;
    }
    const bool hasLine = !sel.line.isEmpty();
    const bool hasProcess = !sel.process.isEmpty();
    if (!ctx.noOrder && !ctx.noOrderAccept) {
        if (!hasLine) {
            if (selectHint) {
                r.notices << SelectLineText();
                // Only the line hint clears the flag; the process hint can come again while it is
                // set.
                selectHint = false;
            }
            return r;
        }
        if (WorkRecord::IsDispatchMode(ctx.mode) && !hasProcess) {
            if (selectHint)
                r.notices << SelectProcessText();
            return r;
        }
    }
    if (ctx.noOrder && !hasProcess) {
        if (selectHint)
            r.notices << SelectProcessText();
        return r;
    }
    // The other modes end here without a notice; the click only had to pass the selection checks.
    if (!WorkRecord::IsDispatchMode(ctx.mode))
        return r;

    const QStringList& line = sel.line;
    const QStringList& proc = sel.process;
    const QStringList& worker = sel.worker;
    const std::optional<qlonglong> lineKey = ReadCode(Cell(line, 1));
    const std::optional<qlonglong> processCode = ReadCode(Cell(proc, 1));

    // Work without an order has no line to be dispatched twice for. The check also needs both
    // keys, so it is skipped when either cannot be read.
    if (!ctx.noOrder && lineKey && processCode) {
        const SqlText dispatched = WorkshopQueries::Dispatched(ctx.mode, *lineKey, *processCode);
        const QVariant found = conn.QueryValue(dispatched.sql, dispatched.params);
        if (!found.isNull()) {
            r.notices << AlreadyDispatchedText(Cell(proc, 4));
            return r;
        }
    }

    JobRow job = EmptyJobRow();
    job[Job::WorkerNo] = Cell(worker, 8);
    job[Job::WorkerName] = Cell(worker, 2);
    const QDateTime now = ctx.now.isValid() ? ctx.now : QDateTime::currentDateTime();
    job[Job::DispatchTime] = now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    job[Job::SemiCode] = Cell(proc, 14);
    job[Job::SemiName] = Cell(proc, 15);
    job[Job::PieceRate] = Cell(proc, 16);
    // A dispatch assumes that everything passes: a line quantity of 20 fills total, passed and
    // consumed with 20 at a rate of 100. Without an order all four are 0.
    const QString quantity = ctx.noOrder ? QStringLiteral("0") : Cell(line, 7);
    job[Job::Total] = quantity;
    job[Job::Passed] = quantity;
    job[Job::PassRate] = ctx.noOrder ? QStringLiteral("0") : QStringLiteral("100");
    job[Job::Consumed] = quantity;
    job[Job::ProcessCode] = Cell(proc, 1);
    job[Job::ProcessName] = Cell(proc, 4);
    job[Job::BlameProcess] = Cell(proc, 3);
    job[Job::HourlyRate] = Cell(proc, 6);
    job[Job::OrderNo] = Cell(line, 2);
    if (ctx.noOrder) {
        // Key "0" marks a row that belongs to no order line.
        job[Job::LineKey] = QStringLiteral("0");
    } else {
        job[Job::LineKey] = Cell(line, 1);
        job[Job::ProductName] = Cell(line, 5);
        job[Job::ProductSpec] = Cell(line, 10);
        job[Job::Remark] = WorkRecord::KindWord(ctx.mode);
    }
    job[Job::WarehouseCode] = Cell(proc, 12);

    if (!ctx.noOrder && processCode) {
        if (const std::optional<qlonglong> product = RateProductCode(ctx.mode, line)) {
            CRecordset rs;
            rs.Open(conn, QStringLiteral("SELECT * FROM 产品工序工资 WHERE 产品编码=? AND 工序编码=? ORDER BY 序号"),
                    {*product, *processCode});
            // The first row by 序号 replaces both rates taken from the process; with no row the
            // process's own rates stay.
            if (!rs.IsEOF()) {
                job[Job::HourlyRate] = RecordFields::Text(rs, QStringLiteral("工时工资"));
                job[Job::PieceRate] = RecordFields::Text(rs, QStringLiteral("计件工资"));
            }
        }
    }
    // Must follow the rate lookup. A process rate of 0 with a product rate of 12 has to give "1"
    // here, not "0".
    job[Job::Hours] = HoursFor(job[Job::HourlyRate]);
    ApplyWageOnly(job, ctx.countQualified);
    // Comes last so that a selected product replaces the process's own. Name "桌腿" with
    // specification "A1" becomes "桌腿(A1)"; without a specification the brackets are left out.
    if (!sel.semi.isEmpty()) {
        job[Job::SemiCode] = Cell(sel.semi, 1);
        const QString spec = Cell(sel.semi, 6);
        job[Job::SemiName] = Cell(sel.semi, 3) + (spec.isEmpty() ? QString() : u'(' + spec + u')');
    }
    r.job = job;
    r.dispatched = true;
    return r;
}

} // namespace Dispatch
