#include "stock/MovementFigures.h"

#include "core/TextFile.h"
#include "core/Utf8.h"
#include "db/Connection.h"
#include "db/Recordset.h"
#include "save/StockModel.h"

#include <QDateTime>
#include <QSet>

namespace {

// The day of 日期 as the text "yyyy-MM-dd": the first ten characters of the stored text
// "yyyy-MM-dd HH:mm:ss" (the server's column may also be a time stamp, whose text has the
// same form).
QString DayExpression(const CDbConnection& conn)
{
    return conn.IsServer() ? T("substr(CAST(日期 AS TEXT), 1, 10)") : T("substr(日期, 1, 10)");
}

} // namespace

MovementFigures ReadMovementFigures(CDbConnection& conn, const QString& from, const QString& condition,
                                    const QVariantList& params, const QDate& today)
{
    MovementFigures f;
    // the totals of every row of the list, also of rows without a valid date
    {
        CRecordset totals;
        totals.Open(conn, T("SELECT 出入库, SUM(数量), SUM(数量*单价)") + from + condition + T(" GROUP BY 出入库"), params,
                    adOpenStatic, adLockReadOnly);
        for (; !totals.IsEOF(); totals.MoveNext()) {
            const QString direction = TextFile::TrimTrailingBlanks(totals.GetValue(0).toString());
            const double qty = StockModel::NumberOf(totals.GetValue(1));
            const double amount = StockModel::NumberOf(totals.GetValue(2));
            if (direction == StockModel::kIn) {
                f.inQty += qty;
                f.inAmount += amount;
            } else if (direction == StockModel::kOut) {
                f.outQty += qty;
                f.outAmount += amount;
            }
        }
    }
    // the chart holds the current year and later ones only, one group per day and direction
    const QString day = DayExpression(conn);
    CRecordset days;
    days.Open(conn,
              T("SELECT 出入库, ") + day + T(", SUM(数量)") + from + condition + T(" AND 日期>=? GROUP BY ") + day
                  + T(", 出入库"),
              params + QVariantList{QDateTime(QDate(today.year(), 1, 1), QTime(0, 0))}, adOpenStatic, adLockReadOnly);
    QSet<QDate> seen;
    for (; !days.IsEOF(); days.MoveNext()) {
        const QDate date = QDate::fromString(days.GetValue(1).toString().trimmed(), QStringLiteral("yyyy-MM-dd"));
        if (!date.isValid())
            continue;
        seen.insert(date);
        f.chart.Add(date, TextFile::TrimTrailingBlanks(days.GetValue(0).toString()),
                    StockModel::NumberOf(days.GetValue(2)), today.year());
    }
    f.points = int(seen.size());
    return f;
}
