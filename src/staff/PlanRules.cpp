/*
 * Does the arithmetic and the database work behind the day and month production plans. Shading,
 * the plan check and the automatic spread work on dates and grid texts alone, addressing cells by
 * grid column. Synchronise reads the plan table's rows and hands each product to CarryOver, which
 * finds or adds its record in the other plan table. GeneratePurchasePlan takes the plans from the
 * grid rows and leaves the explosion and the order to two shared functions.
 */
#include "staff/PlanRules.h"

#include "core/Utf8.h"
#include "db/Connection.h"
#include "db/Recordset.h"
#include "db/ValueText.h"
#include "common/BomTree.h"
#include "common/PlanExplosion.h"
#include "save/PlanOrder.h"
#include "staff/MonthTableRules.h"

namespace PlanRules {

namespace {

qlonglong WholeOf(const QString& text)
{
    return ValueText::LeadingInteger(text);
}

// Carries one row over: the product's fields, and value into the target field.
void CarryOver(CDbConnection& conn, const QString& target, qlonglong code, const CRecordset& from,
               const QString& field, const QVariant& value)
{
    CRecordset rs;
    rs.Open(conn, T("select * from ") + target + T(" where 产品编码=?"), {code});
    if (rs.IsEOF())
        rs.AddNew();
    rs.SetValue(T("产品编码"), code);
    rs.SetValue(T("产品类别"), from.GetValue(T("产品类别")));
    rs.SetValue(T("产品名称"), from.GetValue(T("产品名称")));
    const QVariant order = from.GetValue(T("排序号"));
    // A blank 排序号 is not copied, so a record already in the target keeps its own.
    if (!order.isNull() && !order.toString().trimmed().isEmpty())
        rs.SetValue(T("排序号"), order);
    rs.SetValue(field, value.isNull() ? QVariant(0) : value);
    rs.Update();
}

} // namespace

bool DayShaded(int year, int month, int col)
{
    const QDate first(year, 1, 1);
    const QDate day = QDate(year, month, 1).addDays(col - 6);
    const qint64 d = first.daysTo(day);
    const int w0 = first.dayOfWeek() % 7; // Sunday 0 … Saturday 6
    // w0 shifts the count so that a Sunday opens a new week. In 2024, 1 January is a Monday (w0 =
    // 1): Saturday the 6th gives (5 + 1 + 7) / 7 = 1, shaded, and Sunday the 7th gives 14 / 7 = 2,
    // plain.
    const qint64 week = (d + w0 + 7) / 7;
    return week % 2 == 1;
}

bool PlanDiffers(const QStringList& row, bool dayPlan)
{
    const int last = dayPlan ? 36 : 17;
    qlonglong sum = 0;
    for (int c = 6; c <= last; ++c)
        if (!row.value(c).trimmed().isEmpty())
            sum += WholeOf(row.value(c));
    return WholeOf(row.value(5)) != sum;
}

void AutoSpread(QVector<QStringList>& rows)
{
    int counter = 0;
    for (QStringList& row : rows) {
        while (row.size() < 37)
            row << QString();
        // A blank plan leaves the day cells as they are, while a plan of 0 goes on and empties
        // them.
        if (row[5].trimmed().isEmpty())
            continue;
        const qlonglong plan = WholeOf(row[5]);
        int v[31] = {};
        if (plan > 31) {
            for (int& x : v)
                x = int(plan / 31);
            // A plan of 100 gives 3 a day with 7 left over, so the first seven days get 4: 28 + 72
            // = 100.
            for (int j = 0; j < plan % 31; ++j)
                ++v[j];
        } else if (plan >= 1) {
            int t = counter <= 6 ? counter : 0;
            counter = t + 1;
            const int step = int(31 / plan);
            for (int i = 0; i < plan; ++i) {
                // A plan of 10 starting at index 6 steps by 3 up to 30 and goes on at 0. Plan
                // times step is at most 31, so no day is hit twice.
                if (t >= 31)
                    t = 0;
                v[t] = 1;
                t += step;
            }
        }
        for (int j = 0; j < 31; ++j)
            row[6 + j] = v[j] ? QString::number(v[j]) : QString();
    }
}

void Synchronise(CDbConnection& conn, const MonthTable::Table& loaded, int month)
{
    if (month < 1 || month > 12)
        return;
    const bool monthPlan = loaded.mode == MonthTable::Mode::MonthPlan;
    const QString monthField = QString::number(month) + T("月");
    const MonthTable::Query q = MonthTable::RowsQuery(loaded.name, loaded.categoryPath);
    CRecordset rs;
    // The figures come from the database, not from the grid, so the saved rows must be written
    // before this runs.
    rs.OpenReadOnly(conn, q.sql, q.params);
    for (; !rs.IsEOF(); rs.MoveNext()) {
        const QVariant code = rs.GetValue(T("产品编码"));
        const std::optional<qlonglong> whole = ValueText::ReadStoredInteger(code.toString());
        if (code.isNull() || !whole)
            continue;
        if (monthPlan)
            CarryOver(conn, T("生产计划表"), *whole, rs, T("月计划"), rs.GetValue(monthField));
        else
            CarryOver(conn, T("生产计划月表"), *whole, rs, monthField, rs.GetValue(T("月计划")));
    }
}

CSaveOutcome GeneratePurchasePlan(CDbConnection& conn, const QVector<QStringList>& rows, CSaveQuestions& ask,
                                  const QString& user, const QString& branch, const QDate& today)
{
    if (!ask.Confirm(T("此操作将删除采购明细中编码为1的记录，确定吗？")))
        return CSaveOutcome::Stop();
    QVector<MonthlyPlanRow> planRows;
    for (const QStringList& row : rows)
        planRows.push_back({row.value(2), row.value(4), row.value(5)});
    QString notice;
    try {
        const QVector<QStringList> lines = ExplodeMonthlyPlan(conn, planRows, &notice); // it only reads
        WriteMonthlyPlanOrder(conn, lines, today, user, branch);
    } catch (const CDbException& e) {
        return CSaveOutcome::Failure(e.Description());
    }
    return CSaveOutcome::Done(notice);
}

} // namespace PlanRules
