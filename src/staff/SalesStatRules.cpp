#include "staff/SalesStatRules.h"

#include "core/Gbk.h"
#include "core/TextFile.h"
#include "db/Connection.h"
#include "db/Recordset.h"
#include "db/ValueText.h"
#include "staff/MonthTableRules.h"

#include <QDate>
#include <QHash>

namespace SalesStat {

namespace {

QString T(const char* s)
{
    return QString::fromUtf8(s);
}

} // namespace

QString KeyOf(const QString& product, const QString& spec)
{
    QString key = TextFile::TrimTrailingBlanks(product);
    const QString s = TextFile::TrimTrailingBlanks(spec);
    if (!s.isEmpty())
        key += T("(") + s + T(")");
    return Gbk::LeftBytes(key, 50);
}

void Subtotal(QStringList& row, bool cents)
{
    while (row.size() <= kSubtotal)
        row << QString();
    double sum = 0;
    for (int c = kFirstDay; c < kFirstDay + 31; ++c)
        sum += MonthTable::CellValue(row[c]);
    const QString text = cents ? MonthTable::Cents(sum) : MonthTable::Sixths(sum);
    row[kSubtotal] = text == T("0") ? QString() : text;
}

QString MonthRefusal(int month)
{
    if (month > 13)
        return T("月份不能大于13,13表示全年");
    if (month < 1)
        return T("请填入一个在1和31之间的整数。");
    return {};
}

QString RecountSql(bool server)
{
    // Stored dates are "yyyy-MM-dd HH:mm:ss" on both engines (the range compares them as
    // such): the day is read from its place instead of a date function per line.
    const QString day = T("CAST(substr(日期, 9, 2) AS INTEGER)");
    if (!server)
        return T("SELECT 产品, 规格, %1, SUM(数量) FROM 销货明细 WHERE 日期>=? AND 日期<? "
                 "GROUP BY 产品, 规格, %1 ORDER BY MIN(日期), MIN(序号)")
            .arg(day);
    // The server's names compare case-blind; grouping by their lower-case bytes makes the
    // same groups without lower-casing both names at every comparison of the grouping.
    return T("SELECT MIN(CAST(产品 AS text) COLLATE ucs_basic), MIN(CAST(规格 AS text) COLLATE ucs_basic), %1, SUM(数量) "
             "FROM 销货明细 WHERE 日期>=? AND 日期<? GROUP BY lower(CAST(产品 AS text)) COLLATE ucs_basic, "
             "lower(CAST(规格 AS text)) COLLATE ucs_basic, %1 ORDER BY MIN(日期), MIN(序号)")
        .arg(day);
}

void Recount(CDbConnection& conn, int year, int month, QVector<QStringList>& rows, int columns)
{
    for (QStringList& row : rows) {
        while (row.size() < columns)
            row << QString();
        for (int c = kFirstDay; c <= kSubtotal; ++c)
            row[c].clear();
    }
    QHash<QString, int> byKey;
    for (int i = 0; i < rows.size(); ++i)
        if (!byKey.contains(rows[i][2]))
            byKey.insert(rows[i][2], i);

    const QDate from = month == 13 ? QDate(year, 1, 1) : QDate(year, month, 1);
    const QDate to = month == 13 ? QDate(year + 1, 1, 1) : from.addMonths(1);
    // the quantities per product and day of the month, products in the order they were
    // first sold
    CRecordset rs;
    rs.OpenReadOnly(conn, RecountSql(conn.IsServer()), {from.startOfDay(), to.startOfDay()});
    QVector<std::array<double, 31>> sums(rows.size(), std::array<double, 31>{});
    QVector<std::array<bool, 31>> seen(rows.size(), std::array<bool, 31>{});
    const int n = rs.GetRecordCount();
    for (int i = 0; i < n; ++i) {
        const int day = int(rs.GetValueAt(i, 2).toLongLong());
        if (day < 1 || day > 31)
            continue;
        const QString key = KeyOf(rs.GetValueAt(i, 0).toString(), rs.GetValueAt(i, 1).toString());
        const double qty = rs.GetValueAt(i, 3).toDouble();
        auto it = byKey.constFind(key);
        int r;
        if (it == byKey.constEnd()) {
            QStringList row;
            for (int c = 0; c < columns; ++c)
                row << QString();
            row[2] = key;
            rows << row;
            sums.push_back({});
            seen.push_back({});
            r = int(rows.size()) - 1;
            byKey.insert(key, r);
        } else {
            r = *it;
        }
        sums[r][size_t(day - 1)] += qty;
        seen[r][size_t(day - 1)] = true;
    }
    for (int r = 0; r < rows.size(); ++r) {
        for (int d = 0; d < 31; ++d)
            if (seen[r][size_t(d)]) {
                const QString t = MonthTable::Cents(sums[r][size_t(d)]);
                rows[r][kFirstDay + d] = t == T("0") ? QString() : t;
            }
        Subtotal(rows[r], true);
        rows[r][0] = QString::number(r + 1);
    }
}

QVector<QStringList> PercentRows(const QVector<QStringList>& rows)
{
    QVector<QStringList> out = rows;
    for (int c = kFirstDay; c <= kSubtotal + 1; ++c) {
        qlonglong sum = 0;
        for (const QStringList& row : rows)
            sum += ValueText::LeadingInteger(row.value(c));
        if (sum <= 0)
            continue;
        for (QStringList& row : out) {
            if (c >= row.size())
                continue;
            const QString t = QString::asprintf("%3.1f%%", MonthTable::CellValue(row[c]) * 100.0 / double(sum));
            row[c] = t.trimmed() == T("0.0%") ? QString() : t;
        }
    }
    return out;
}

} // namespace SalesStat
