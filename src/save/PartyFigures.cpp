/*
 * Works out what is owed to suppliers, owed by customers or sold by employees in a period, and can
 * store the results in the parties' rows. The caption and the typed dates are first turned into a
 * Kind and two dates. ComputeIn then sends each party to the bill sums or to the sales lines, and
 * both return a map from field name to text. Those names are also the columns written, so a
 * renamed column must be changed here too. ComputeAndStore computes for all parties before it
 * writes, inside one unit of work.
 */
#include "save/PartyFigures.h"

#include "db/ValueText.h"

#include "core/RecordFields.h"
#include "db/Recordset.h"
#include "db/DbValues.h"

#include <QHash>
#include <QRegularExpression>

#include <cmath>

namespace PartyFigures {

namespace {

// The names in which purchase and sales bills differ, so that one SQL statement serves both. The
// first five belong to the bills, keyTable is the table of the parties, and the last four are the
// party fields that take the sums, in the order Bills selects them.
struct BillTable {
    const char* table;
    const char* party;
    const char* date;
    const char* owed;
    const char* paid;
    const char* keyTable;
    const char* fOwed;
    const char* fOpening;
    const char* fPeriod;
    const char* fPaid;
};

const BillTable kPurchases{"进货单", "供应商", "进货日期", "应付金额", "已付金额",
                           "供应商", "应付款", "期初应付款", "期间进货款", "期间付款"};
const BillTable kSales{"销货单", "客户名", "销货日期", "应收金额", "已收金额",
                       "客户", "应收款", "期初应收款", "期间销售款", "期间收款"};

QString U(const char* s)
{
    return QString::fromUtf8(s);
}

double Number(const CRecordset& rs, const QString& field)
{
    return ValueText::ReadStored(RecordFields::Text(rs, field)).value_or(0.0);
}

// A tiny negative remainder of floating-point sums can round to "-0.00"; it is stored as plain
// "0.00".
QString Money(double v)
{
    QString s = DbValues::CentsText(v);
    if (s == QLatin1String("-0.00"))
        s = QStringLiteral("0.00");
    return s;
}

QDateTime DayStart(const QDate& d)
{
    return QDateTime(d, QTime(0, 0, 0));
}

// The last second of the day, because the queries compare the end with <= and a bill stamped
// during the last day must still count.
QDateTime DayEnd(const QDate& d)
{
    return QDateTime(d, QTime(23, 59, 59));
}

// The period's bounds, made once for all parties: a local time costs the C library a look at
// the time zone each time one is made.
struct Period {
    QDateTime start, end;
    Period(const QDate& from, const QDate& to) : start(DayStart(from)), end(DayEnd(to)) {}
};

// SUM gives NULL when the party has no bills, and that counts as 0.
double Sum(const QVariant& v)
{
    return v.isNull() ? 0.0 : v.toDouble();
}

// The four sums of one party's bills in one statement: an amount missing counts as 0 where
// the bills open today are summed; the opening and the period count the bills whose both
// amounts are there and whose due is above the paid.
Figures Bills(CDbConnection& conn, const BillTable& t, const QString& name, const Period& period)
{
    const QString table = U(t.table), party = U(t.party), date = U(t.date), owedF = U(t.owed), paidF = U(t.paid);
    const QString due = QStringLiteral("COALESCE(%1,0)").arg(owedF), got = QStringLiteral("COALESCE(%1,0)").arg(paidF);
    CRecordset rs;
    // The values are bound in the order of the question marks, so a changed condition needs its
    // value moved too. For a March period, a February bill of 100 with 40 paid and a March bill of
    // 200 with 50 paid give 210 open, 60 opening, 200 for the period and 50 paid; 60 + 200 - 50 is
    // 210 again. In the last three sums a NULL amount makes %4>%5 not true, so the bill falls to
    // ELSE 0.
    rs.OpenReadOnly(conn,
                    QStringLiteral("SELECT SUM(CASE WHEN %3<=? AND %6>%7 THEN %6-%7 ELSE 0 END), "
                                   "SUM(CASE WHEN %4>%5 AND %3<? THEN %4-%5 ELSE 0 END), "
                                   "SUM(CASE WHEN %4>%5 AND %3>=? AND %3<=? THEN %4 ELSE 0 END), "
                                   "SUM(CASE WHEN %4>%5 AND %3>=? AND %3<=? THEN %5 ELSE 0 END) "
                                   "FROM %1 WHERE %2=?")
                        .arg(table, party, date, owedF, paidF, due, got),
                    {period.end, period.start, period.start, period.end, period.start, period.end, name});
    Figures f;
    f.insert(U(t.fOwed), Money(rs.IsEOF() ? 0 : Sum(rs.GetValue(0))));
    f.insert(U(t.fOpening), Money(rs.IsEOF() ? 0 : Sum(rs.GetValue(1))));
    f.insert(U(t.fPeriod), Money(rs.IsEOF() ? 0 : Sum(rs.GetValue(2))));
    f.insert(U(t.fPaid), Money(rs.IsEOF() ? 0 : Sum(rs.GetValue(3))));
    return f;
}

Figures Performance(CDbConnection& conn, const QString& name, const Period& period)
{
    double amount = 0;
    long long count = 0;
    CRecordset rs;
    rs.Open(conn, QStringLiteral("SELECT * FROM 销货明细 where 员工=? AND 日期>=? AND 日期<=?"),
            {name, period.start, period.end}, adOpenStatic, adLockReadOnly);
    for (; !rs.IsEOF(); rs.MoveNext()) {
        amount += Number(rs, QStringLiteral("金额"));
        // Each line is cut to whole units before it is added, so two lines of 1.5 count as 2 and
        // not 3. The cut goes towards zero, so -1.5 counts as -1.
        count += static_cast<long long>(std::trunc(Number(rs, QStringLiteral("数量"))));
    }
    Figures f;
    f.insert(QStringLiteral("当月业绩"), PerformanceText(amount));
    f.insert(QStringLiteral("业务量"), QString::number(count));
    return f;
}

} // namespace

// The caption must match exactly. Any other text gives Kind::None, for which the computations
// return nothing.
Kind KindForCaption(const QString& caption)
{
    if (caption == QStringLiteral("算应付款"))
        return Kind::Payables;
    if (caption == QStringLiteral("算应收款"))
        return Kind::Receivables;
    if (caption == QStringLiteral("算业绩"))
        return Kind::Performance;
    return Kind::None;
}

// Blanks around the text are ignored, and month and day may have one digit, so " 2024/3/5 " is
// read as 5 March 2024.
QDate ParsePeriodDate(const QString& text)
{
    static const QRegularExpression re(QStringLiteral("^(\\d{4})[-/](\\d{1,2})[-/](\\d{1,2})$"));
    const auto m = re.match(text.trimmed());
    if (!m.hasMatch())
        return {};
    // The pattern checks only the digits; QDate itself turns a day that does not exist, such as
    // 2023-02-30, into an invalid date.
    return QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
}

// Emptiness is tested for both edits before the format of either, so one empty and one malformed
// date give the message for the empty one.
QString CheckPeriod(const QString& from, const QString& to)
{
    if (from.trimmed().isEmpty() || to.trimmed().isEmpty())
        return QStringLiteral("请输入截止日期！");
    if (!ParsePeriodDate(from).isValid() || !ParsePeriodDate(to).isValid())
        return QStringLiteral("请输入正确格式的截止日期！");
    return {};
}

QString PerformanceText(double amount)
{
    // The minus sign of a rounded zero has to go before ".00" is removed, or the result would read
    // "-0" instead of "0".
    QString s = DbValues::CentsText(amount);
    if (s == QLatin1String("-0.00"))
        s = QStringLiteral("0.00");
    return s.replace(QLatin1String(".00"), QString());
}

namespace {

// A new Kind needs a case here and also a table in ComputeAndStore, where a kind that is neither
// payables nor receivables is taken for 员工.
Figures ComputeIn(CDbConnection& conn, Kind kind, const QString& name, const Period& period)
{
    switch (kind) {
    case Kind::Payables:
        return Bills(conn, kPurchases, name, period);
    case Kind::Receivables:
        return Bills(conn, kSales, name, period);
    case Kind::Performance:
        return Performance(conn, name, period);
    case Kind::None:
        break;
    }
    return {};
}

} // namespace

Figures Compute(CDbConnection& conn, Kind kind, const QString& name, const QDate& from, const QDate& to)
{
    return ComputeIn(conn, kind, name, Period(from, to));
}

QVector<Figures> ComputeAndStore(CDbConnection& conn, Kind kind, const QDate& from, const QDate& to,
                                 const QVector<Party>& parties, const std::function<void(int)>& progress)
{
    QVector<Figures> all;
    if (kind == Kind::None)
        return all;
    const QString table = kind == Kind::Payables      ? U(kPurchases.keyTable)
                          : kind == Kind::Receivables ? U(kSales.keyTable)
                                                      : QStringLiteral("员工");
    // The first column of the party table is taken as its key, and its type decides how rows are
    // found: whole-number keys through one read of the table, other keys by a query per party.
    const QVector<CDbField>& columns = conn.Columns(table);
    const QString keyField = columns.isEmpty() ? QString() : columns.first().name;
    const bool numberKeys = !columns.isEmpty() && (columns.first().type == adInteger || columns.first().type == adBigInt ||
                                                   columns.first().type == adSmallInt);
    CUnitOfWork work(conn);
    // the party rows read once, found by their number; a key of another kind is looked up
    CRecordset rows;
    // Maps a key to the row's position, counted from 1, so that 0 can mean "not found" below. Rows
    // with a null key get no entry but still advance the position.
    QHash<qlonglong, int> rowOf;
    if (numberKeys) {
        rows.Open(conn, QStringLiteral("SELECT * FROM %1").arg(table));
        for (int r = 1; !rows.IsEOF(); rows.MoveNext(), ++r)
            if (!rows.GetValue(0).isNull())
                rowOf.insert(rows.GetValue(0).toLongLong(), r);
    }
    // every party's figures first, then the writes, which the engine may send ahead
    int n = 0;
    const Period period(from, to);
    for (const Party& p : parties) {
        if (progress)
            progress(++n);
        // A party without a key still gets an empty entry, which keeps all[i] in step with
        // parties[i] for the write loop and for the caller.
        all << (p.key.trimmed().isEmpty() ? Figures() : ComputeIn(conn, kind, p.name, period));
    }
    CRecordset rs;
    for (qsizetype i = 0; i < parties.size(); ++i) {
        const Party& p = parties[i];
        if (p.key.trimmed().isEmpty())
            continue;
        const Figures& f = all[i];
        bool isNumber = false;
        const qlonglong k = p.key.trimmed().toLongLong(&isNumber);
        CRecordset* target = &rs;
        if (numberKeys) {
            const int at = isNumber ? rowOf.value(k, 0) : 0;
            if (at)
                rows.SetAbsolutePosition(at);
            // With number keys, a key that is not a number or is not in the table has no target:
            // nothing is written for that party, though its figures are still returned.
            target = at ? &rows : nullptr;
        } else {
            rs.Open(conn, QStringLiteral("SELECT * FROM %1 WHERE %2=?").arg(table, keyField),
                    {isNumber ? QVariant(k) : QVariant(p.key.trimmed())});
            if (rs.IsEOF())
                target = nullptr;
        }
        // Figures whose field the table lacks are passed over, so a party table need not have
        // every column.
        if (target) {
            for (auto it = f.cbegin(); it != f.cend(); ++it)
                if (target->HasField(it.key()))
                    RecordFields::Write(*target, it.key(), it.value());
            target->Update();
        }
    }
    // Reached only when all the writes went through; an exception leaves the function before the
    // commit.
    work.Commit();
    return all;
}

} // namespace PartyFigures
