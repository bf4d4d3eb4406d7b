/*
 * Builds the grid rows of a table and adds up the work records of a range into the figures stored
 * in 员工 and 工序. Query text is the common thread: Rows builds it, LoadRows runs it whole, and the
 * statistics cut its condition off with ConditionOf, so the reset and the reading of the keys
 * cover the same rows. WorkRecordQuery delivers the sums; here they are matched to rows and
 * written inside a CUnitOfWork, which counts only once Commit is reached. Questions go through
 * CSaveQuestions and long work through RunJob, and either can end an operation early with a
 * CSaveOutcome.
 */
#include "staff/EmployeeStats.h"

#include "core/Gbk.h"
#include "core/Rights.h"
#include "core/TextFile.h"
#include "core/Utf8.h"
#include "core/RecordFields.h"
#include "db/Connection.h"
#include "db/DbValues.h"
#include "db/Recordset.h"
#include "db/ValueText.h"
#include "save/Values.h"

#include <QSet>

#include <cmath>
#include <optional>

namespace EmployeeStats {

namespace {

// The fixed "where 1=1" lets each further condition be appended as " and ...", whether or not the
// warehouses give one.
Query Rows(const QString& table, const QStringList& warehouses)
{
    const Query w = WorkRecordQuery::WarehouseCondition(warehouses);
    return {T("SELECT * FROM ") + table + T(" where 1=1") + w.sql, w.params};
}

// The condition part (after the table) of a query of Rows.
QString ConditionOf(const Query& q, const QString& table)
{
    // Cuts by the length of the prefix that Rows writes, so q must come from Rows with this same
    // table. The rest starts with " where 1=1" and can follow an UPDATE as well as a SELECT;
    // q.params still fit, since the prefix holds no placeholder.
    return q.sql.mid(QString(T("SELECT * FROM ") + table).size());
}

} // namespace

QString RightsRefusal(int rights)
{
    if (!HasRight(RIGHT_DISPATCH | RIGHT_FINANCE, rights))
        return NoRightText();
    // An empty list of codes means no condition at all, so an operator without a warehouse has to
    // be turned away here, or the queries would show him every warehouse.
    if (!IsAdministrator(rights) && !HasAnyWarehouseRight(rights))
        return NoRightText();
    return {};
}

QStringList WarehouseCodes(int rights)
{
    QStringList codes;
    if (IsAdministrator(rights))
        return codes;
    // The index is both the bit in the rights and the place in the warehouse table, so it has to
    // stay below both bounds.
    for (int i = 0; i < g_nWarehouseCount && i < RIGHTS_WAREHOUSE_SLOTS; ++i)
        if (HasWarehouseRight(i, rights))
            codes << g_strWarehouseCode[i];
    return codes;
}

Query EmployeeQuery(const QStringList& warehouses)
{
    return Rows(T("员工"), warehouses);
}

Query ProcessQuery(const QStringList& warehouses, const QString& processName)
{
    Query q = Rows(T("工序"), warehouses);
    if (!processName.isEmpty()) {
        q.sql += T(" and 名称=?");
        q.params << processName;
    }
    return q;
}

MonthTable::Table TableHead(CDbConnection& conn, const QString& table)
{
    MonthTable::Table t;
    t.name = table;
    t.fields = conn.Columns(table);
    t.titles << T("序号");
    t.widths << 40;
    for (const CDbField& f : t.fields) {
        t.titles << f.name;
        // A field of size 4 with a name of 8 bytes becomes 80 wide; a date, counted as 255, is
        // held at 15 and becomes 150.
        const int size = f.type == adDate ? 255 : f.definedSize;
        t.widths << 10 * std::min(15, std::max(size, Gbk::ByteLength(f.name)));
    }
    return t;
}

void AddRows(MonthTable::Table& t, CRecordset& rs, bool cutTimes)
{
    if (rs.IsEmpty())
        return;
    // Numbering goes on from the rows already in t, so a list may be added in several portions:
    // after 200 rows the next one is 201.
    int n = int(t.rows.size());
    t.rows.reserve(n + rs.GetRecordCount());
    for (rs.MoveFirst(); !rs.IsEOF(); rs.MoveNext()) {
        QStringList row;
        row << QString::number(++n);
        for (int i = 0; i < rs.GetFieldCount(); ++i) {
            QString text = TextFile::TrimTrailingBlanks(RecordFields::Text(rs, i));
            // Recordset column i is taken to be t.fields[i], which holds for a SELECT * on the
            // table of TableHead. "2024-03-05 08:30:00" becomes "2024-03-05"; a text without a
            // blank stays whole.
            if (cutTimes && i < t.fields.size() && t.fields[i].type == adDate && text.contains(QLatin1Char(' ')))
                text.truncate(int(text.indexOf(QLatin1Char(' '))));
            row << text;
        }
        t.rows << row;
    }
}

MonthTable::Table LoadRows(CDbConnection& conn, const QString& table, const Query& q, bool cutTimes,
                           const QString& order)
{
    MonthTable::Table t = TableHead(conn, table);
    CRecordset rs;
    // The default order "1" sorts by the first column. A query that already ends in its own order
    // by needs an empty order, or the statement would have two.
    rs.OpenReadOnly(conn, order.isEmpty() ? q.sql : q.sql + T(" order by ") + order, q.params);
    AddRows(t, rs, cutTimes);
    return t;
}

CSaveOutcome SaveRows(CDbConnection& conn, const MonthTable::Table& loaded, QVector<QStringList>& grid,
                      CSaveQuestions& ask)
{
    if (!ask.Confirm(T("确实要存盘吗？")))
        return CSaveOutcome::Stop();
    return MonthTable::Save(conn, loaded, grid, 0);
}

QDate PurgeBoundary(const QDate& today)
{
    // June gives 1 April and March gives 1 January. In January and February m - 2 would be 0 or
    // less, which is no month, hence the fixed date.
    const int m = today.month();
    return m > 2 ? QDate(today.year(), m - 2, 1) : QDate(today.year(), 1, 1);
}

CSaveOutcome Purge(CDbConnection& conn, const QDate& today, CSaveQuestions& ask)
{
    // Worked out once, so that the day named in the question is the day used in the DELETE.
    const QDate boundary = PurgeBoundary(today);
    if (!ask.Confirm(T("确实要删除") + boundary.toString(T("yyyy-MM-dd")) + T("之前的数据吗？")))
        return CSaveOutcome::Stop();
    try {
        CUnitOfWork unit(conn);
        // A record dispatched exactly at midnight of the boundary day stays, because the
        // comparison is strict.
        conn.Execute(T("DELETE FROM 工作记录 WHERE 派工时间<?"), {boundary.startOfDay()});
        unit.Commit();
    } catch (const CDbException& e) {
        return CSaveOutcome::Failure(e.Description());
    }
    return CSaveOutcome::Done();
}

double PassRate(double passed, double inspected)
{
    if (inspected <= 0)
        return 0;
    // Rounds by way of text: 2 passed of 3 inspected gives "66.67", which is read back as the
    // number 66.67.
    return ValueText::ReadStored(QString::asprintf("%.2f", passed * 100.0 / inspected)).value_or(0);
}

namespace {

// The figures of an employee's sums as they are written, in the order of the fields.
struct EmployeeFigure {
    const char* field;
    double value;
};

// The refusal of a sum that its field cannot hold (the limits of a saved value); empty when
// every figure fits.
QString FigureRefusal(const QString& number, const WorkRecordQuery::Sums& s)
{
    const EmployeeFigure figures[] = {{"当月业绩", s.wage},
                                      {"业务量", s.hours},
                                      {"送检", s.inspected},
                                      {"合格", s.passed},
                                      {"不合格", s.inspected - s.passed}};
    // A figure equal to the limit is refused too. The test is written as a negation so that a
    // value that is not a number, for which every comparison is false, is also refused.
    for (const EmployeeFigure& f : figures) {
        const QString field = T(f.field);
        if (!(std::fabs(f.value) < Values::LimitValue(Values::LimitOf(field))))
            return T("工号“%1”的%2%3超出数值范围，没有统计任何员工业绩！")
                .arg(number, field, DbValues::PlainCentsText(f.value));
    }
    return {};
}

// The employees of the query that take sums, each with his sums: the first employee of a
// 工号 (without blanks at both ends) takes its records. *refusal: the first sum a field
// cannot hold (then no list).
struct EmployeeSums {
    QVariant key;
    WorkRecordQuery::Sums sums;
};
// Sorted by 员工编码, so the lowest code wins: if codes 5 and 9 both carry 工号 A01, 5 takes the sums
// and 9 is left out. An employee without a 工号 or without records in sums is left out as well.
// *refusal is written only when an employee matches, so the caller passes it in empty.
QVector<EmployeeSums> SumsOfEmployees(CDbConnection& conn, const Query& staff,
                                      const QHash<QString, WorkRecordQuery::Sums>& sums, QString* refusal)
{
    CRecordset rs;
    rs.OpenReadOnly(conn, T("SELECT 员工编码, 工号 FROM 员工") + ConditionOf(staff, T("员工")) + T(" order by 1"),
                    staff.params);
    QVector<EmployeeSums> out;
    QSet<QString> done;
    const int n = rs.GetRecordCount();
    for (int i = 0; i < n; ++i) {
        const QString number = rs.GetValueAt(i, 1).toString().trimmed();
        const auto it = sums.constFind(number);
        if (rs.GetValueAt(i, 1).isNull() || it == sums.constEnd() || done.contains(number))
            continue;
        done.insert(number);
        if (*refusal = FigureRefusal(number, *it); !refusal->isEmpty())
            return {};
        out.push_back({rs.GetValueAt(i, 0), *it});
    }
    return out;
}

} // namespace

namespace {

// The work passed in refers to local variables of the caller, so run may return only after the
// work has ended.
JobOutcome RunJob(const JobRun& run, const JobWork& work)
{
    return run ? run(work) : RunJobHere(work);
}

// A job's end as a save's outcome: stopped, nothing written; failed, its reason.
std::optional<CSaveOutcome> Ended(const JobOutcome& out)
{
    if (out.Stopped())
        return CSaveOutcome::Stop();
    if (out.Failed())
        return CSaveOutcome::Failure(out.failure);
    // No value means only that the job ran to its end. The work may still have noted a database
    // error or a refusal of its own, which the caller checks next.
    return std::nullopt;
}

} // namespace

// Runs two jobs with the question between them, so that a sum too large for its field is reported
// before the operator is asked. Both jobs hand their result out through outcome and refusal, which
// are looked at only after Ended has ruled out a stop or a failed job.
CSaveOutcome EmployeeStatistics(CDbConnection& conn, const QStringList& warehouses, const WorkRecordQuery::Range& range,
                                CSaveQuestions& ask, const JobRun& run)
{
    const Query staff = EmployeeQuery(warehouses);
    QString refusal;
    CSaveOutcome outcome = CSaveOutcome::Done();
    // checked before the question; read again for the writes, inside their unit (what is read
    // is freed in the job too, not on the window's thread)
    const JobOutcome read = RunJob(run, [&](CJobProgress& job) {
        job.SetStage(T("正在读取工作记录"));
        try {
            const QHash<QString, WorkRecordQuery::Sums> sums = WorkRecordQuery::ByEmployee(conn, range, &job);
            // The list itself is dropped; this call is made for the refusal it may set.
            SumsOfEmployees(conn, staff, sums, &refusal);
        } catch (const CDbException& e) {
            outcome = CSaveOutcome::Failure(e.Description());
        }
    });
    if (const auto ended = Ended(read))
        return *ended;
    if (!outcome.Saved())
        return outcome;
    if (!refusal.isEmpty())
        return CSaveOutcome::Refusal(refusal);
    if (!ask.Confirm(T("确实要统计员工业绩吗？")))
        return CSaveOutcome::Stop();
    const JobOutcome write = RunJob(run, [&](CJobProgress& job) {
        job.SetStage(T("正在统计员工业绩"));
        try {
            CUnitOfWork unit(conn);
            const QHash<QString, WorkRecordQuery::Sums> sums = WorkRecordQuery::ByEmployee(conn, range, &job);
            // Employees without records in the range keep these zeros, since the loop below visits
            // only those with sums.
            conn.Execute(T("UPDATE 员工 SET 当月业绩=0, 业务量=0, 送检=0, 合格=0, 不合格=0, 合格率=0") +
                             ConditionOf(staff, T("员工")),
                         staff.params);
            const QVector<EmployeeSums> updates = SumsOfEmployees(conn, staff, sums, &refusal);
            if (!refusal.isEmpty())
                return; // an employee added since the check; rolled back
            job.SetStage(T("正在统计员工业绩"), updates.size());
            qint64 done = 0;
            for (const EmployeeSums& u : updates) {
                // Tests the count before raising it, so a stop is looked for at the 1st, 257th and
                // 513th employee and not at each one.
                if (done++ % 256 == 0) {
                    job.ThrowIfStopAsked();
                    job.SetProgress(done, updates.size());
                }
                const WorkRecordQuery::Sums& s = u.sums;
                QString sql = T("UPDATE 员工 SET 当月业绩=?, 工资=?, 业务量=?, 送检=?, 合格=?, 不合格=?");
                QVariantList params{s.wage, s.wage, s.hours, s.inspected, s.passed, s.inspected - s.passed};
                // With nothing inspected the rate is not written and stays at the 0 of the reset.
                if (s.inspected > 0) {
                    sql += T(", 合格率=?");
                    params << PassRate(s.passed, s.inspected);
                }
                params << u.key;
                // sent ahead of its answer: a list of employees is not a round trip each
                conn.ExecuteAhead(sql + T(" WHERE 员工编码=?"), params);
            }
            // The last point at which a stop can undo the unit. Stopping is switched off before
            // Commit, so that a job is not reported as stopped after its figures have been stored.
            job.ThrowIfStopAsked();
            job.SetStoppable(false); // from here on the figures are written
            unit.Commit();
        } catch (const CDbException& e) {
            outcome = CSaveOutcome::Failure(e.Description());
        }
    });
    if (const auto ended = Ended(write))
        return *ended;
    if (!refusal.isEmpty())
        return CSaveOutcome::Refusal(refusal);
    return outcome;
}

// Unlike the employee statistics it asks first, so one job is enough. The day rows are gathered in
// a local list and handed over only on success; after a stop or an error *days is as it was.
CSaveOutcome ProcessStatistics(CDbConnection& conn, const QStringList& warehouses, const QString& processName,
                               const WorkRecordQuery::Range& range, bool byAcceptance, CSaveQuestions& ask,
                               QVector<WorkRecordQuery::Day>* days, const JobRun& run)
{
    if (!ask.Confirm(T("确实要统计工序合格率吗？")))
        return CSaveOutcome::Stop();
    const Query processes = ProcessQuery(warehouses, processName);
    const QString condition = ConditionOf(processes, T("工序"));
    QVector<WorkRecordQuery::Day> dayRows;
    CSaveOutcome outcome = CSaveOutcome::Done();
    const JobOutcome out = RunJob(run, [&](CJobProgress& job) {
        job.SetStage(T("正在统计工序合格率"));
        try {
            const QHash<qlonglong, WorkRecordQuery::Sums> sums =
                WorkRecordQuery::ByProcess(conn, range, byAcceptance, &job);
            CUnitOfWork unit(conn);
            conn.Execute(T("UPDATE 工序 SET 送检=0, 合格=0, 不合格=0, 合格率=0") + condition, processes.params);
            CRecordset rs;
            rs.OpenReadOnly(conn, T("SELECT 工序编码 FROM 工序") + condition + T(" order by 1"), processes.params);
            QVector<qlonglong> codes;
            const int n = rs.GetRecordCount();
            for (int i = 0; i < n; ++i) {
                if (i % 256 == 0)
                    job.ThrowIfStopAsked();
                const qlonglong code = rs.GetValueAt(i, 0).toLongLong();
                // Collected before the sums are looked up, so ByDay also gets the processes that
                // have no sums.
                codes << code;
                const auto it = sums.constFind(code);
                if (it == sums.constEnd())
                    continue;
                const WorkRecordQuery::Sums& s = *it;
                QString sql = T("UPDATE 工序 SET 送检=?, 合格=?, 不合格=?");
                QVariantList params{s.inspected, s.passed, s.inspected - s.passed};
                if (s.inspected > 0) {
                    sql += T(", 合格率=?");
                    params << PassRate(s.passed, s.inspected);
                }
                params << code;
                conn.ExecuteAhead(sql + T(" WHERE 工序编码=?"), params);
            }
            if (!processName.isEmpty())
                dayRows = WorkRecordQuery::ByDay(conn, range, byAcceptance, codes);
            job.ThrowIfStopAsked();
            job.SetStoppable(false); // from here on the figures are written
            unit.Commit();
        } catch (const CDbException& e) {
            outcome = CSaveOutcome::Failure(e.Description());
        }
    });
    if (const auto ended = Ended(out))
        return *ended;
    if (!outcome.Saved())
        return outcome;
    // Without a process name dayRows is empty, so a successful run then clears the caller's list.
    if (days)
        *days = dayRows;
    return CSaveOutcome::Done();
}

QStringList DayRow(const WorkRecordQuery::Day& day, int columns)
{
    QStringList row;
    for (int c = 0; c < columns; ++c)
        row << QString();
    auto put = [&](int c, double v) {
        // Fractions are cut off, not rounded: 3 inspected and 2 passed show 3, 2, 1 and 66, where
        // PassRate gives 66.67. Columns beyond the width of the row are skipped, and those not
        // filled stay empty, the row number in column 0 among them.
        if (c < columns)
            row[c] = QString::number(qlonglong(std::trunc(v)));
    };
    if (columns > 2)
        row[2] = day.label;
    put(17, day.inspected);
    put(18, day.passed);
    put(19, day.inspected - day.passed);
    put(20, day.inspected != 0 ? day.passed * 100.0 / day.inspected : 0);
    return row;
}

} // namespace EmployeeStats
