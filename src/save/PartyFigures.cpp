#include "save/PartyFigures.h"

#include "db/ValueText.h"

#include "core/VendaronApp.h"
#include "db/Recordset.h"

#include <QRegularExpression>

#include <cmath>

namespace PartyFigures {

namespace {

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
    return ValueText::ReadStored(theApp.GetFieldText(rs, field)).value_or(0.0);
}

QString Money(double v)
{
    QString s = QString::asprintf("%.2f", v);
    if (s == QLatin1String("-0.00"))
        s = QStringLiteral("0.00");
    return s;
}

QDateTime DayStart(const QDate& d)
{
    return QDateTime(d, QTime(0, 0, 0));
}

QDateTime DayEnd(const QDate& d)
{
    return QDateTime(d, QTime(23, 59, 59));
}

Figures Bills(CDbConnection& conn, const BillTable& t, const QString& name, const QDate& from, const QDate& to)
{
    const QString table = U(t.table), party = U(t.party), date = U(t.date), owedF = U(t.owed), paidF = U(t.paid);
    double owed = 0, opening = 0, period = 0, paid = 0;
    CRecordset rs;
    // open today on the bills up to the end of the period
    rs.Open(conn, QStringLiteral("SELECT * FROM %1 where %2=? and %3<=?").arg(table, party, date),
            {name, DayEnd(to)}, adOpenStatic, adLockReadOnly);
    for (; !rs.IsEOF(); rs.MoveNext()) {
        const double a = Number(rs, owedF), b = Number(rs, paidF);
        if (a > b)
            owed += a - b;
    }
    rs.Open(conn, QStringLiteral("SELECT * FROM %1 where %4>%5 AND %2=? AND %3<?").arg(table, party, date, owedF, paidF),
            {name, DayStart(from)}, adOpenStatic, adLockReadOnly);
    for (; !rs.IsEOF(); rs.MoveNext())
        opening += Number(rs, owedF) - Number(rs, paidF);
    rs.Open(conn,
            QStringLiteral("SELECT * FROM %1 where %4>%5 AND %2=? AND %3>=? AND %3<=?").arg(table, party, date, owedF, paidF),
            {name, DayStart(from), DayEnd(to)}, adOpenStatic, adLockReadOnly);
    for (; !rs.IsEOF(); rs.MoveNext()) {
        period += Number(rs, owedF);
        paid += Number(rs, paidF);
    }
    Figures f;
    f.insert(U(t.fOwed), Money(owed));
    f.insert(U(t.fOpening), Money(opening));
    f.insert(U(t.fPeriod), Money(period));
    f.insert(U(t.fPaid), Money(paid));
    return f;
}

Figures Performance(CDbConnection& conn, const QString& name, const QDate& from, const QDate& to)
{
    double amount = 0;
    long long count = 0;
    CRecordset rs;
    rs.Open(conn, QStringLiteral("SELECT * FROM 销货明细 where 员工=? AND 日期>=? AND 日期<=?"),
            {name, DayStart(from), DayEnd(to)}, adOpenStatic, adLockReadOnly);
    for (; !rs.IsEOF(); rs.MoveNext()) {
        amount += Number(rs, QStringLiteral("金额"));
        count += static_cast<long long>(std::trunc(Number(rs, QStringLiteral("数量"))));
    }
    Figures f;
    f.insert(QStringLiteral("当月业绩"), PerformanceText(amount));
    f.insert(QStringLiteral("业务量"), QString::number(count));
    return f;
}

} // namespace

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

QDate ParsePeriodDate(const QString& text)
{
    static const QRegularExpression re(QStringLiteral("^(\\d{4})[-/](\\d{1,2})[-/](\\d{1,2})$"));
    const auto m = re.match(text.trimmed());
    if (!m.hasMatch())
        return {};
    return QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
}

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
    QString s = QString::asprintf("%.2f", amount);
    if (s == QLatin1String("-0.00"))
        s = QStringLiteral("0.00");
    return s.replace(QLatin1String(".00"), QString());
}

Figures Compute(CDbConnection& conn, Kind kind, const QString& name, const QDate& from, const QDate& to)
{
    switch (kind) {
    case Kind::Payables:
        return Bills(conn, kPurchases, name, from, to);
    case Kind::Receivables:
        return Bills(conn, kSales, name, from, to);
    case Kind::Performance:
        return Performance(conn, name, from, to);
    case Kind::None:
        break;
    }
    return {};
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
    const QVector<CDbField>& columns = conn.Columns(table);
    const QString keyField = columns.isEmpty() ? QString() : columns.first().name;
    CUnitOfWork work(conn);
    CRecordset rs;
    int n = 0;
    for (const Party& p : parties) {
        if (progress)
            progress(++n);
        if (p.key.trimmed().isEmpty()) {
            all << Figures();
            continue;
        }
        const Figures f = Compute(conn, kind, p.name, from, to);
        bool isNumber = false;
        const qlonglong k = p.key.trimmed().toLongLong(&isNumber);
        rs.Open(conn, QStringLiteral("SELECT * FROM %1 WHERE %2=?").arg(table, keyField),
                {isNumber ? QVariant(k) : QVariant(p.key.trimmed())});
        if (!rs.IsEOF()) {
            for (auto it = f.cbegin(); it != f.cend(); ++it)
                if (rs.HasField(it.key()))
                    theApp.WriteFieldValue(rs, it.key(), it.value());
            rs.Update();
        }
        all << f;
    }
    work.Commit();
    return all;
}

} // namespace PartyFigures
