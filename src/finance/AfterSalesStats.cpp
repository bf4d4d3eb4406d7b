/*
 * Turns a month text into a half-open date range, sums the register rows received in it and
 * rewrites 责任部门 from them. RunStatistics asks PeriodOf for the range and goes on to Count only
 * when there is one. Count first reads the rows into Record values, then does its writing inside
 * one unit of work. PeriodCondition and PeriodParams go together: two placeholders, filled with
 * the start and the end in that order.
 */
#include "finance/AfterSalesStats.h"

#include "core/Gbk.h"
#include "core/Utf8.h"
#include "core/RecordFields.h"
#include "db/Connection.h"
#include "db/Recordset.h"
#include "db/ValueText.h"

#include <QHash>
#include <QMap>

namespace AfterSalesStats {

namespace {

// One register row with its texts already turned into values, so that the writing part of Count
// needs no recordset.
struct Record {
    qlonglong quantity = 0;
    bool done = false;
    double repairCost = 0, charge = 0;
    QString department;
    bool inWarranty = false;
    QString remark;
};

struct Department {
    qlonglong count = 0, inWarranty = 0, outWarranty = 0;
    QString remark; // "" after the reset (its " " read without trailing blanks)
};

} // namespace

QString MonthRefusal()
{
    return T("月份不对：请输入1到12的月份，或用“-”连接的两个月份（如3-5）！");
}

std::optional<Period> PeriodOf(const QString& monthText, int year, QString* refusal)
{
    qlonglong a = 0, b = 0;
    // The search starts at index 1, so a minus sign in first place is not taken for the separator
    // of two months.
    const qsizetype dash = monthText.indexOf(QLatin1Char('-'), 1);
    if (dash > 0) {
        a = ValueText::LeadingInteger(monthText.left(dash));
        b = ValueText::LeadingInteger(monthText.mid(dash + 1));
    } else
        a = b = ValueText::LeadingInteger(monthText);
    if (a < 1 || a > 12 || b < 1 || b > 12) {
        if (refusal)
            *refusal = MonthRefusal();
        return std::nullopt;
    }
    Period p;
    p.from = QDateTime(QDate(year, int(a), 1), QTime(0, 0));
    // The end is the first day of the following month, and addMonths carries the year: "12" ends
    // before 1 January of the next year, "3-5" before 1 June.
    p.before = QDateTime(QDate(year, int(b), 1).addMonths(1), QTime(0, 0));
    return p;
}

QString PeriodCondition()
{
    return T(" where 接单日期>=? and 接单日期<? ORDER BY 编号");
}

QVariantList PeriodParams(const Period& period)
{
    return {period.from, period.before};
}

CSaveOutcome Count(CDbConnection& conn, const Period& period, Totals* totals)
{
    Totals sums;
    QVector<Record> records;
    try {
        // every value is read before the unit of work opens
        CRecordset rs;
        rs.OpenReadOnly(conn, T("SELECT * FROM 售后登计表") + PeriodCondition(), PeriodParams(period));
        const QString kYes = T("是");
        for (; !rs.IsEOF(); rs.MoveNext()) {
            Record r;
            r.quantity = ValueText::LeadingInteger(RecordFields::Text(rs, T("数量")));
            // Any text in 处理结果 counts the row as done; an empty one leaves it open.
            r.done = !RecordFields::Text(rs, T("处理结果")).isEmpty();
            r.repairCost = ValueText::Leading(RecordFields::Text(rs, T("维修成本")));
            r.charge = ValueText::Leading(RecordFields::Text(rs, T("收费金额")));
            r.department = RecordFields::Text(rs, T("责任部门"));
            r.inWarranty = RecordFields::Text(rs, T("质保期内")) == kYes;
            r.remark = RecordFields::Text(rs, T("备注"));
            (r.done ? sums.done : sums.open) += r.quantity;
            sums.total += r.quantity;
            sums.repairCost += r.repairCost;
            sums.charge += r.charge;
            records.push_back(r);
        }
        rs.Close();

        CUnitOfWork work(conn);
        conn.Execute(T("UPDATE 责任部门 SET 次数=0, 质保期内次数=0, 质保期外次数=0, 备注=' '"));
        const QString find = T("SELECT 编号 FROM 责任部门 WHERE 部门=? ORDER BY 编号");
        // Remembers the key of each department already met, so a name is looked up, and if
        // necessary inserted, once per run.
        QHash<QString, qlonglong> keyOf;
        QMap<qlonglong, Department> departments; // by key, written in key order
        for (const Record& r : records) {
            // A row without a department is already in the totals but adds to no department
            // record.
            if (r.department.isEmpty())
                continue;
            auto known = keyOf.constFind(r.department);
            qlonglong key = 0;
            if (known != keyOf.cend())
                key = known.value();
            else {
                QVariant found = conn.QueryValue(find, {r.department});
                if (found.isNull()) {
                    conn.Execute(T("INSERT INTO 责任部门 (部门, 次数, 质保期内次数, 质保期外次数, 备注) VALUES (?, 0, 0, 0, ' ')"),
                                 {r.department});
                    // The same query runs again after the insert to learn the key of the new row.
                    found = conn.QueryValue(find, {r.department});
                }
                key = found.toLongLong();
                keyOf.insert(r.department, key);
            }
            Department& d = departments[key];
            (r.inWarranty ? d.inWarranty : d.outWarranty) += r.quantity;
            d.count += r.quantity;
            // The new remark goes in front, so the cut at 250 bytes drops the end of the older
            // ones: "B" met after "A" gives "BA".
            d.remark = Gbk::LeftBytes(r.remark + d.remark, 250);
            while (d.remark.endsWith(QLatin1Char(' ')))
                d.remark.chop(1);
        }
        for (auto it = departments.cbegin(); it != departments.cend(); ++it)
            conn.Execute(T("UPDATE 责任部门 SET 次数=?, 质保期内次数=?, 质保期外次数=?, 备注=? WHERE 编号=?"),
                         {it->count, it->inWarranty, it->outWarranty, it->remark,
                          it.key()});
        work.Commit();
    } catch (const CDbException& e) {
        return CSaveOutcome::Failure(e.Description());
    }
    // Set after the commit, so a failed run leaves the caller's totals alone.
    if (totals)
        *totals = sums;
    return CSaveOutcome::Done();
}

CStatistics RunStatistics(CDbConnection& conn, const QString& monthText, int year)
{
    CStatistics s;
    QString refusal;
    s.period = PeriodOf(monthText, year, &refusal);
    if (!s.period) {
        s.outcome = CSaveOutcome::Refusal(refusal, -1, T("月份"));
        return s;
    }
    s.outcome = Count(conn, *s.period, &s.totals);
    return s;
}

} // namespace AfterSalesStats
