/*
 * Builds the query for the schedule table 工序排单时间表 and maintains its rows, which hold seven day
 * counts per product. Product codes arrive as text and are parsed before they reach a statement,
 * where they go in as parameters. CheckDays turns the texts of the boxes into Days, which
 * WriteDays then stores; WriteDays only updates, so the row has to exist already, for instance
 * through EnsureRow.
 */
#include "production/ProcessSchedule.h"

#include "core/Utf8.h"
#include "db/Connection.h"
#include "db/Recordset.h"
#include "db/ValueText.h"
#include "save/Values.h"

namespace ProcessSchedule {

namespace {

std::optional<qlonglong> CodeOf(const QString& text)
{
    return ValueText::ReadStoredInteger(QStringView(text));
}

// k counts from 0 and the columns from 1, so k = 6 names 工序7.
QString DayField(int k)
{
    return T("工序") + QString::number(k + 1);
}

} // namespace

SqlText Rows(const QString& productCode)
{
    if (productCode.trimmed().isEmpty())
        return {T("SELECT * FROM 工序排单时间表 ORDER BY 编号"), {}};
    const auto code = CodeOf(productCode);
    // An unreadable code yields a query that keeps the table's columns but returns no rows,
    // whereas a blank one lists the whole table.
    if (!code)
        return {T("SELECT * FROM 工序排单时间表 WHERE 1=0"), {}};
    return {T("SELECT * FROM 工序排单时间表 WHERE 产品编码=? ORDER BY 编号"), {*code}};
}

// True only when a row was inserted; an unreadable code and an existing row both give false.
bool EnsureRow(CDbConnection& conn, const QString& productCode, const QString& model, const QString& spec)
{
    const auto code = CodeOf(productCode);
    if (!code)
        return false;
    if (conn.QueryValue(T("SELECT COUNT(*) FROM 工序排单时间表 WHERE 产品编码=?"), {*code}).toLongLong() > 0)
        return false;
    conn.Execute(T("INSERT INTO 工序排单时间表 (产品编码, 型号, 规格) VALUES (?, ?, ?)"), {*code, model, spec});
    return true;
}

std::optional<int> DayOf(const QString& text)
{
    const auto v = ValueText::ReadStoredInteger(QStringView(text));
    // The bounds are inclusive and keep the cast to int from overflowing.
    if (!v || *v < -100000 || *v > 100000)
        return std::nullopt;
    return int(*v);
}

CSaveOutcome CheckDays(const QStringList& boxes, const QStringList& names, Days* days)
{
    for (int k = 0; k < 7; ++k) {
        const QString text = boxes.value(k);
        // A blank box counts as 0 days. The first refused box ends the check with its index, and
        // by then the earlier entries of days are already overwritten.
        const auto d = text.trimmed().isEmpty() ? std::optional<int>(0) : DayOf(text);
        if (!d)
            return CSaveOutcome::Refusal(Values::FieldNumberMessage(names.value(k), text), k, names.value(k));
        (*days)[size_t(k)] = *d;
    }
    return CSaveOutcome::Done();
}

CSaveOutcome WriteDays(CDbConnection& conn, const QString& productCode, const Days& days)
{
    const auto code = CodeOf(productCode);
    if (!code)
        return CSaveOutcome::Done();
    QString sql = T("UPDATE 工序排单时间表 SET ");
    QVariantList params;
    // Placeholders and parameters grow in step, seven days first and the product code last.
    for (int k = 0; k < 7; ++k) {
        sql += (k ? T(", ") : QString()) + DayField(k) + T("=?");
        params << days[size_t(k)];
    }
    sql += T(" WHERE 产品编码=?");
    params << *code;
    try {
        conn.Execute(sql, params);
    } catch (const CDbException& e) {
        return CSaveOutcome::Failure(e.Description());
    }
    return CSaveOutcome::Done();
}

} // namespace ProcessSchedule
