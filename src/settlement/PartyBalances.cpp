/*
 * Compute reads the bills whose due exceeds paid in one query and adds each to the running sums of
 * its party; ComputeAndStore calls it inside its unit of work and writes the sums, as texts, to
 * the party rows. TablesOf and FieldNames pick the table and field names for the kind, and the
 * rest of the code is the same for payables and receivables. The two sides are matched by party
 * name with trailing blanks removed, so both must trim alike.
 */
#include "settlement/PartyBalances.h"

#include "core/TextFile.h"
#include "core/Utf8.h"
#include "core/RecordFields.h"
#include "db/Connection.h"
#include "db/Recordset.h"
#include "db/DbValues.h"

namespace PartyBalances {

namespace {

struct Tables {
    QString bills, party, date, due, paid, parties, partyName;
};

Tables TablesOf(PartyFigures::Kind kind)
{
    if (kind == PartyFigures::Kind::Payables)
        return {T("进货单"), T("供应商"), T("进货日期"), T("应付金额"), T("已付金额"), T("供应商"), T("供应商")};
    return {T("销货单"), T("客户名"), T("销货日期"), T("应收金额"), T("已收金额"), T("客户"), T("客户名")};
}

QString Money(double v)
{
    QString s = DbValues::CentsText(v);
    // A tiny negative such as -0.001 would print as -0.00, so the sign is dropped.
    return s == QLatin1String("-0.00") ? QStringLiteral("0.00") : s;
}

double Num(const QVariant& v)
{
    return v.isNull() ? 0.0 : v.toDouble();
}

// The day of a stored date ("2024-01-05 10:00:00", "2024-1-5").
QDate DayOf(const QString& text)
{
    // Cuts at a blank or at the T of an ISO date-time, then wants three parts; a part that is no
    // number becomes 0, which gives an invalid QDate.
    const QStringList parts = text.section(QLatin1Char(' '), 0, 0).section(QLatin1Char('T'), 0, 0)
                                  .split(QLatin1Char('-'));
    if (parts.size() != 3)
        return {};
    return QDate(parts[0].toInt(), parts[1].toInt(), parts[2].toInt());
}

} // namespace

QStringList FieldNames(PartyFigures::Kind kind)
{
    if (kind == PartyFigures::Kind::Payables)
        return {T("应付款"), T("期初应付款"), T("期间进货款"), T("期间付款")};
    return {T("应收款"), T("期初应收款"), T("期间销售款"), T("期间收款")};
}

QStringList Texts(const Balances& b)
{
    return {Money(b.open), Money(b.opening), Money(b.due), Money(b.paid)};
}

QHash<QString, Balances> Compute(CDbConnection& conn, PartyFigures::Kind kind, const QDate& from, const QDate& to)
{
    const Tables t = TablesOf(kind);
    QHash<QString, Balances> out;
    CRecordset rs;
    rs.OpenReadOnly(conn,
                    T("SELECT %1, %2, %3, %4 FROM %5 WHERE %3>%4").arg(t.party, t.date, t.due, t.paid, t.bills));
    for (; !rs.IsEOF(); rs.MoveNext()) {
        const QVariant name = rs.GetValue(0);
        if (name.isNull())
            continue;
        Balances& b = out[TextFile::TrimTrailingBlanks(name.toString())];
        const double due = Num(rs.GetValue(2)), paid = Num(rs.GetValue(3));
        // Counted before the date is looked at, so an undated bill still counts as open. For
        // February, a January bill of 300 with 100 paid adds 200 to open and to opening; a
        // February bill of 500 with 50 paid adds 450 to open, 500 to due and 50 to paid.
        b.open += due - paid;
        const QVariant date = rs.GetValue(1);
        if (date.isNull())
            continue;
        const QDate day = DayOf(date.toString());
        if (!day.isValid())
            continue;
        if (day < from) {
            b.opening += due - paid;
        } else if (day <= to) {
            b.due += due;
            b.paid += paid;
        }
    }
    return out;
}

QHash<qlonglong, QStringList> ComputeAndStore(CDbConnection& conn, PartyFigures::Kind kind, const QDate& from,
                                             const QDate& to)
{
    const Tables t = TablesOf(kind);
    const QStringList fields = FieldNames(kind);
    QHash<qlonglong, QStringList> out;
    CUnitOfWork work(conn);
    const QHash<QString, Balances> all = Compute(conn, kind, from, to);
    CRecordset rs;
    rs.Open(conn, T("SELECT * FROM ") + t.parties);
    const int nameField = rs.RequireField(t.partyName);
    for (; !rs.IsEOF(); rs.MoveNext()) {
        const QString name = TextFile::TrimTrailingBlanks(rs.GetValue(nameField).toString());
        const QStringList texts = Texts(all.value(name));
        for (int i = 0; i < fields.size(); ++i)
            RecordFields::Write(rs, fields[i], texts[i]);
        if (rs.IsEditing())
            rs.Update();
        out.insert(rs.GetValue(0).toLongLong(), texts);
    }
    work.Commit();
    return out;
}

} // namespace PartyBalances
