/*
 * Works on rows of cell texts and on the database for the attendance, overtime and payroll tables,
 * and puts its questions through the CSaveQuestions passed in. A day entry changes a row's texts
 * and recomputes its total at once. The roster update writes to the table itself in one unit of
 * work, while the payroll calculation fills a copy of the rows and hands it to MonthTable::Save.
 * That calculation reads the 合计 stored in the attendance and overtime tables, so totals not saved
 * there yet do not count.
 */
#include "staff/HrRules.h"

#include "core/TextFile.h"
#include "core/Utf8.h"
#include "core/RecordFields.h"
#include "db/Connection.h"
#include "db/Recordset.h"
#include "db/ValueText.h"
#include "staff/MonthTableRules.h"
#include "db/DbValues.h"

#include <QHash>

namespace HrRules {

namespace {

using MonthTable::CellValue;

// Lengthens a short row with empty cells so that the fixed column numbers can be indexed; a longer
// row stays as it is.
void Pad(QStringList& row, int columns)
{
    while (row.size() < columns)
        row << QString();
}

// The first text of a field per 工号 (blanks at both ends removed) of a table.
QHash<QString, QString> FirstByNumber(CDbConnection& conn, const QString& table, const QString& field)
{
    QHash<QString, QString> out;
    CRecordset rs;
    rs.OpenReadOnly(conn, T("SELECT 工号, ") + field + T(" FROM ") + table + T(" order by 1"));
    for (; !rs.IsEOF(); rs.MoveNext()) {
        const QString number = rs.GetValue(0).toString().trimmed();
        // The first row met for a 工号 wins; later rows with the same one are passed over, not added
        // up.
        if (!out.contains(number))
            out.insert(number, TextFile::TrimTrailingBlanks(RecordFields::Text(rs, 1)));
    }
    return out;
}

} // namespace

void RowTotal(QStringList& row)
{
    Pad(row, kRateColumn + 1);
    double sum = 0;
    for (int c = kFirstDayColumn; c < kFirstDayColumn + 31; ++c)
        sum += CellValue(row[c]);
    const double rate = CellValue(row[kRateColumn]);
    // With a rate of 50 and a day sum of 20 the total is 1000; a rate of 0 hands the bare sum to
    // Sixths instead.
    row[kTotalColumn] = rate != 0 ? DbValues::PlainCentsText(rate * sum) : MonthTable::Sixths(sum);
}

int DayCode(const QStringList& row, int day)
{
    // Day 1 is column 5 and day 31 column 35. value() gives an empty text past the end of a short
    // row, so no padding is needed.
    return int(ValueText::LeadingInteger(row.value(kFirstDayColumn + day - 1)));
}

QString DayRefusal(int day)
{
    if (day < 1 || day > 31)
        return T("请填入一个在1和31之间的整数。");
    return {};
}

int Enter(QVector<QStringList>& rows, bool everybody, int curRow, int day, int value)
{
    if (day < 1 || day > 31 || rows.isEmpty())
        return curRow;
    const QString v = QString::number(value);
    const int k = kFirstDayColumn + day - 1;
    if (everybody) {
        for (QStringList& row : rows) {
            Pad(row, kRateColumn + 1);
            row[k] = v;
            RowTotal(row);
        }
        return curRow;
    }
    // Rows count from 1, as in the grid under its title row, so the index is curRow - 1. A curRow
    // outside the rows changes nothing and comes back as it was.
    if (curRow < 1 || curRow > rows.size())
        return curRow;
    QStringList& row = rows[curRow - 1];
    Pad(row, kRateColumn + 1);
    row[k] = v;
    RowTotal(row);
    // Of three rows, an entry in row 2 returns 3, and one in row 3 returns 3 again.
    return curRow < rows.size() ? curRow + 1 : curRow;
}

CSaveOutcome UpdateEmployees(CDbConnection& conn, const QString& tableName, CSaveQuestions& ask)
{
    if (!ask.Confirm(T("确实要更新员工吗？")))
        return CSaveOutcome::Stop();
    const bool payroll = MonthTable::ModeOf(tableName) == MonthTable::Mode::Payroll;
    try {
        // Commit is the last step, so a database error at any employee leaves the block before it
        // and becomes a Failure outcome.
        CUnitOfWork unit(conn);
        // the table's rows by 工号; rows without one by 姓名: each the recordset that holds it
        // and its position there, the table read once (not once an employee) and the new rows
        // added through one recordset
        struct At {
            CRecordset* rs = nullptr;
            int pos = 0;
        };
        QHash<QString, At> byNumber, byName;
        CRecordset table;
        table.Open(conn, T("SELECT * FROM ") + tableName + T(" order by 编号"));
        const int numberField = table.RequireField(T("工号"));
        const int nameField = table.RequireField(T("姓名"));
        for (int pos = 1; pos <= table.GetRecordCount(); ++pos) {
            table.SetAbsolutePosition(pos);
            const QString number = table.GetValue(numberField).toString().trimmed();
            if (!number.isEmpty()) {
                // When several rows share a 工号, the first by 编号 is the one that gets updated.
                if (!byNumber.contains(number))
                    byNumber.insert(number, {&table, pos});
            } else {
                const QString name = table.GetValue(nameField).toString().trimmed();
                if (!byName.contains(name))
                    byName.insert(name, {&table, pos});
            }
        }
        CRecordset added;
        added.Open(conn, T("SELECT * FROM ") + tableName + T(" where 1=0"));
        CRecordset staff;
        staff.OpenReadOnly(conn, T("SELECT 工号, 姓名, 员工类别, 工资 FROM 员工 order by 工号, 员工编码"));
        for (; !staff.IsEOF(); staff.MoveNext()) {
            const QString name = TextFile::TrimTrailingBlanks(staff.GetValue(1).toString());
            if (name.isEmpty())
                continue;
            const QString number = staff.GetValue(0).toString().trimmed();
            const QString category = TextFile::TrimTrailingBlanks(staff.GetValue(2).toString());
            const QVariant wage = staff.GetValue(3);
            // An employee without 工号 is matched by name, and only against rows that have no 工号
            // either. A key not found gives a default At, whose null rs means that a new row is
            // needed.
            const At at = number.isEmpty() ? byName.value(name.trimmed()) : byNumber.value(number);
            CRecordset* rs = at.rs;
            if (rs) {
                rs->SetAbsolutePosition(at.pos);
            } else {
                rs = &added;
                added.AddNew();
                if (!number.isEmpty())
                    added.SetValue(T("工号"), number);
            }
            rs->SetValue(T("姓名"), name);
            if (!category.isEmpty())
                rs->SetValue(T("员工类别"), category);
            if (payroll && !wage.isNull())
                rs->SetValue(T("工资基数"), wage);
            rs->Update();
            // The new row joins the lookup, so that a second employee with the same key updates it
            // instead of adding another row.
            if (!at.rs) {
                const At now{&added, added.GetAbsolutePosition()};
                if (number.isEmpty())
                    byName.insert(name.trimmed(), now);
                else
                    byNumber.insert(number, now);
            }
        }
        unit.Commit();
    } catch (const CDbException& e) {
        return CSaveOutcome::Failure(e.Description());
    }
    return CSaveOutcome::Done();
}

double InsuranceRate(int box)
{
    // The rates stand in the order of Box from Pension to Housing; Seniority is no insurance and
    // gets 0, like a number out of range.
    static const double rates[] = {0.08, 0.02, 0.005, 0.01, 0.08};
    return box >= 0 && box < 5 ? rates[box] : 0;
}

Boxes ReadBoxes(const QString& path)
{
    Boxes b{};
    const QStringList lines = TextFile::ReadLines(path);
    for (int i = 0; i < BoxCount && i < lines.size(); ++i)
        b[size_t(i)] = ValueText::LeadingInteger(lines[i]) != 0;
    return b;
}

bool WriteBoxes(const QString& path, const Boxes& boxes)
{
    QStringList lines;
    for (bool b : boxes)
        lines << (b ? T("1") : T("0"));
    return TextFile::WriteLines(path, lines, LineEnd::CrCrLf);
}

QString InsuranceText(double base, int box)
{
    return DbValues::PlainCentsText(DbValues::RoundCents(base * InsuranceRate(box)));
}

void PayTotals(QStringList& row)
{
    // The totals are taken from the cell texts, so the insurances count with the cents shown and
    // have to be filled in before this call. With 1000 in columns 6 to 10 together, 50 in column
    // 11 and 240 in columns 12 to 16, 应发 is 1000 and 实发 is 710.
    Pad(row, 19);
    double gross = 0;
    for (int c = 6; c <= 10; ++c)
        gross += CellValue(row[c]);
    double net = gross - CellValue(row[11]);
    for (int c = 12; c <= 16; ++c)
        net -= CellValue(row[c]);
    row[17] = DbValues::PlainCentsText(gross);
    row[18] = DbValues::PlainCentsText(net);
}

CSaveOutcome CalculatePay(CDbConnection& conn, const MonthTable::Table& loaded, QVector<QStringList>& grid,
                          const Boxes& boxes, CSaveQuestions& ask)
{
    if (!ask.Confirm(T("确实要计算工资吗？")))
        return CSaveOutcome::Stop();
    // The changes go into a copy, and grid takes it over only when Save succeeds; a failure leaves
    // the caller's rows as they were.
    QVector<QStringList> computed = grid;
    try {
        QHash<QString, std::pair<QString, QString>> staff; // 工号 → 工龄, 当月业绩
        {
            CRecordset rs;
            rs.OpenReadOnly(conn, T("SELECT 工号, 工龄, 当月业绩 FROM 员工 order by 员工编码"));
            for (; !rs.IsEOF(); rs.MoveNext()) {
                const QString number = rs.GetValue(0).toString().trimmed();
                if (!staff.contains(number))
                    staff.insert(number, {RecordFields::Text(rs, 1), RecordFields::Text(rs, 2)});
            }
        }
        const QHash<QString, QString> attendance = FirstByNumber(conn, T("员工考勤表"), T("合计"));
        const QHash<QString, QString> overtime = FirstByNumber(conn, T("员工加班表"), T("合计"));
        for (QStringList& row : computed) {
            Pad(row, 19);
            const QString number = row[2].trimmed();
            // a 工号 without an employee has no seniority: its 工龄工资 is 0, so that 应发
            // counts none now and after a later 保存
            const auto it = staff.constFind(number);
            const double years = it != staff.constEnd() && boxes[Seniority] ? CellValue(it->first) : 0;
            // Five years with the box ticked give 50.00.
            row[6] = DbValues::CentsText(years * 10);
            row[7] = it == staff.constEnd() || it->second.isEmpty() ? T("0") : it->second;
            row[8] = attendance.value(number, T("0"));
            row[9] = overtime.value(number, T("0"));
            const double base = CellValue(row[5]);
            // Pension is 0 and Housing 4, so the amounts land in columns 12 to 16. An unticked box
            // empties its cell, which clears an amount left by an earlier calculation.
            for (int b = Pension; b <= Housing; ++b)
                row[12 + b] = boxes[size_t(b)] ? InsuranceText(base, b) : QString();
            PayTotals(row);
        }
    } catch (const CDbException& e) {
        return CSaveOutcome::Failure(e.Description());
    }
    const CSaveOutcome o = MonthTable::Save(conn, loaded, computed, 0);
    if (o.Saved())
        grid = computed;
    return o;
}

} // namespace HrRules
