/*
 * Reads work records of a date range, either as sums added up here or as SQL text with its bound
 * values for the caller to run. RangeOf makes the range from two texts, and TimeField names the
 * date column it is tested against where the caller has the choice. ByEmployee and ByProcess share
 * Add, so both select the group's key first and then wage, hours, inspected and passed quantity.
 * The record lists bind by position: a piece of SQL and its values must be added in the same
 * order.
 */
#include "staff/WorkRecordQuery.h"

#include "core/LongJob.h"
#include "core/Utf8.h"
#include "db/Connection.h"
#include "db/Recordset.h"
#include "db/ValueText.h"

namespace WorkRecordQuery {

namespace {

QString TimeField(bool byAcceptance)
{
    return byAcceptance ? T("验收时间") : T("派工时间");
}

// The records added so far, told to the job now and then (which may stop there).
void Heard(CJobProgress* job, int done, int total)
{
    // Row 0 passes this test too, so a stop asked for before the first record takes effect at
    // once; after that the job hears every 4096th row.
    if (job && done % 4096 == 0) {
        job->ThrowIfStopAsked();
        job->SetProgress(done, total);
    }
}

void Add(Sums& s, const CRecordset& rs, int row)
{
    s.wage += rs.GetValueAt(row, 1).toDouble();
    s.hours += rs.GetValueAt(row, 2).toDouble();
    s.inspected += rs.GetValueAt(row, 3).toDouble();
    s.passed += rs.GetValueAt(row, 4).toDouble();
}

Query Records(const QStringList& warehouses, const QString& condition, const QVariant& value, const Range& range,
              bool byAcceptance, bool failedOnly)
{
    const Query w = WarehouseCondition(warehouses);
    Query q;
    q.sql = T("SELECT * FROM 工作记录 where 1=1") + w.sql + condition + T(" AND (") + TimeField(byAcceptance) +
            T(">=? AND ") + TimeField(byAcceptance) + T("<?)");
    // The values follow the ? marks: the warehouse codes, then the one mark that condition must
    // hold, then the two dates.
    q.params = w.params;
    q.params << value << range.from << range.to;
    if (failedOnly)
        q.sql += T(" and 不合格原因<>''");
    q.sql += T(" order by 验收时间, 序号");
    return q;
}

} // namespace

std::optional<Range> RangeOf(const QString& fromText, const QString& toText)
{
    const std::optional<QDateTime> from = ValueText::ReadDate(fromText.trimmed());
    const std::optional<QDateTime> to = ValueText::ReadDate(toText.trimmed());
    if (!from || !to || to->date() < from->date())
        return std::nullopt;
    // The end moves to the next midnight: 2026-3-1 to 2026-3-1 runs from 03-01 00:00 to before
    // 03-02 00:00, so a record late on the last day still counts.
    return Range{from->date().startOfDay(), to->date().addDays(1).startOfDay()};
}

QHash<QString, Sums> ByEmployee(CDbConnection& conn, const Range& range, CJobProgress* job)
{
    // 工号 compares case-blind in the database: grouping there would put "a01" and "A01"
    // together under either spelling, so the records are added up here by their own text.
    CRecordset rs;
    rs.OpenReadOnly(conn, T("SELECT 工号, 工资, 工时, 产品总数, 合格数 FROM 工作记录 "
                            "WHERE 验收时间>=? AND 验收时间<? AND 工号 IS NOT NULL order by 工序名称, 序号"),
                    {range.from, range.to});
    QHash<QString, Sums> out;
    const int n = rs.GetRecordCount();
    for (int i = 0; i < n; ++i) {
        Heard(job, i, n);
        // The first record of a 工号 creates its entry with zero sums. A 工号 of blanks only is not
        // NULL, so it gathers under the empty key.
        Add(out[rs.GetValueAt(i, 0).toString().trimmed()], rs, i);
    }
    return out;
}

QHash<qlonglong, Sums> ByProcess(CDbConnection& conn, const Range& range, bool byAcceptance, CJobProgress* job)
{
    const QString time = TimeField(byAcceptance);
    CRecordset rs;
    // The two constant 0 columns hold the places of wage and hours, so that the quantities land in
    // columns 3 and 4, where Add reads them.
    rs.OpenReadOnly(conn, T("SELECT 工序编码, 0, 0, SUM(产品总数), SUM(合格数) FROM 工作记录 WHERE ") + time + T(">=? AND ") +
                              time + T("<? AND 工序编码 IS NOT NULL GROUP BY 工序编码"),
                    {range.from, range.to});
    QHash<qlonglong, Sums> out;
    const int n = rs.GetRecordCount();
    for (int i = 0; i < n; ++i) {
        Heard(job, i, n);
        Add(out[rs.GetValueAt(i, 0).toLongLong()], rs, i);
    }
    return out;
}

QVector<Day> ByDay(CDbConnection& conn, const Range& range, bool byAcceptance, const QVector<qlonglong>& processes)
{
    QVector<Day> days(31);
    for (int d = 0; d < 31; ++d) {
        days[d].index = d;
        days[d].label = range.from.date().addDays(d).toString(T("yyyy-MM-dd"));
    }
    // An empty IN list is not standard SQL, so no process means no days and no query.
    if (processes.isEmpty())
        return {};
    const QString time = TimeField(byAcceptance);
    QStringList marks;
    QVariantList params{range.from, range.to};
    for (qlonglong p : processes) {
        marks << T("?");
        params << p;
    }
    CRecordset rs;
    rs.OpenReadOnly(conn, T("SELECT 验收时间, 产品总数, 合格数 FROM 工作记录 WHERE ") + time + T(">=? AND ") + time +
                              T("<? AND 工序编码 IN (") + marks.join(T(",")) + T(")"),
                    params);
    const int n = rs.GetRecordCount();
    for (int i = 0; i < n; ++i) {
        const std::optional<QDateTime> when = ValueText::ReadDate(rs.GetValueAt(i, 0).toString());
        if (!when)
            continue;
        // The range may select by 派工时间 while the day comes from 验收时间, so a record can fall outside
        // the slots. From 03-01, 03-31 gives 30 and is kept, 04-01 gives 31 and is left out.
        const qint64 d = range.from.date().daysTo(when->date());
        if (d < 0 || d > 30)
            continue;
        days[int(d)].inspected += rs.GetValueAt(i, 1).toDouble();
        days[int(d)].passed += rs.GetValueAt(i, 2).toDouble();
    }
    QVector<Day> out;
    // Days with an inspected sum of 0 are dropped, so the result can have gaps; index still tells
    // the offset from the start.
    for (const Day& d : days)
        if (d.inspected != 0)
            out << d;
    return out;
}

Query WarehouseCondition(const QStringList& codes)
{
    if (codes.isEmpty())
        return {};
    Query q;
    QStringList parts;
    for (const QString& c : codes) {
        parts << T("仓库代号=?");
        q.params << c;
    }
    // The brackets hold the ORs together: AND binds tighter, so without them a record of one
    // warehouse could pass without meeting the conditions that follow.
    q.sql = T(" AND (") + parts.join(T(" OR ")) + T(")");
    return q;
}

Query EmployeeRecords(const QStringList& warehouses, const QString& number, const Range& range, bool byAcceptance,
                      bool failedOnly)
{
    return Records(warehouses, T(" AND Trim(工号)=?"), number.trimmed(), range, byAcceptance, failedOnly);
}

Query ProcessRecords(const QStringList& warehouses, qlonglong process, const Range& range, bool byAcceptance,
                     bool failedOnly)
{
    return Records(warehouses, T(" AND 工序编码=?"), process, range, byAcceptance, failedOnly);
}

Query PeriodRecords(const Range& range, bool byAcceptance, const QString& processName, bool failedOnly,
                    const QString& order)
{
    const QString time = TimeField(byAcceptance);
    Query q;
    q.sql = T("SELECT * FROM 工作记录 Where ") + time + T(">=? AND ") + time + T("<?");
    q.params << range.from << range.to;
    if (!processName.isEmpty()) {
        q.sql += T(" and 工序名称=?");
        q.params << processName;
    }
    if (failedOnly)
        q.sql += T(" and 不合格原因<>''");
    // order goes in as SQL text, since a bound value cannot name a column; 序号 settles ties, so
    // equal rows keep a fixed order.
    q.sql += T(" order by ") + order + T(", 序号");
    return q;
}

} // namespace WorkRecordQuery
