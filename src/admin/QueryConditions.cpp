// The free query's field search: bound conditions put into the query.
#include "admin/QueryConditions.h"

#include "db/DbEngine.h"
#include "db/DbTypes.h"
#include "db/ValueText.h"

#include <QDateTime>
#include <QRegularExpression>

namespace {

enum class DatePlace { First, Second, Alone };

// One condition; false with the refusal in *message.
bool Condition(const QueryConditions::Field& f, QString* value, DatePlace place, QString* text,
               QVariantList* params, QString* message)
{
    const QString name = DbQuoteName(f.name);
    if (f.type == adDate) {
        if (place != DatePlace::Alone) {
            const int blank = value->indexOf(QLatin1Char(' '));
            if (blank >= 0)
                *value = value->left(blank);
        }
        const QString day = value->section(QLatin1Char(' '), 0, 0);
        const std::optional<QDateTime> read = ValueText::ReadDate(day);
        if (!read) {
            *message = f.name + QStringLiteral(":") + *value + QStringLiteral("不是正确的日期!");
            return false;
        }
        const QDateTime start(read->date(), QTime(0, 0, 0));
        const QDateTime next = start.addDays(1);
        switch (place) {
        case DatePlace::First:
            *text = QStringLiteral(" (%1>=?) ").arg(name);
            *params << start;
            break;
        case DatePlace::Second:
            *text = QStringLiteral(" (%1<?) ").arg(name);
            *params << next;
            break;
        case DatePlace::Alone:
            *text = QStringLiteral(" (%1>=? AND %1<?) ").arg(name);
            *params << start << next;
            break;
        }
        return true;
    }
    *text = QStringLiteral(" (%1=?) ").arg(name);
    if (DbIsTextType(f.type)) {
        *params << *value;
        return true;
    }
    const ValueText::NumberReading number = ValueText::ReadDecimal(*value);
    if (!number.Ok() || value->trimmed().isEmpty()) {
        *message = f.name + QStringLiteral(":") + *value + QStringLiteral("数据中有非法字符!");
        return false;
    }
    *params << number.value;
    return true;
}

} // namespace

namespace QueryConditions {

bool IsJoinQuery(const QString& sql)
{
    return sql.toUpper().indexOf(QLatin1String(" JOIN ")) > 0;
}

QString InsertConditions(const QString& query, const QString& conditions, const QVariantList& conditionParams,
                         QVariantList* params)
{
    params->clear();
    if (query.indexOf(QLatin1String("WHERE"), 0, Qt::CaseInsensitive) <= 0) {
        *params = conditionParams;
        return query + QStringLiteral(" WHERE ") + conditions;
    }
    static const QRegularExpression where(QStringLiteral("WHERE"), QRegularExpression::CaseInsensitiveOption);
    QString out;
    int from = 0;
    for (auto it = where.globalMatch(query); it.hasNext();) {
        const auto m = it.next();
        out += query.mid(from, m.capturedStart() - from);
        out += QStringLiteral("WHERE ") + conditions + QStringLiteral(" AND ");
        *params << conditionParams;
        from = int(m.capturedEnd());
    }
    return out + query.mid(from);
}

Outcome Build(const QString& query, const Request& r)
{
    Outcome o;
    o.value1 = r.value1;
    o.value2 = r.value2;
    if (IsJoinQuery(query)) {
        if (!r.value1.isEmpty()) {
            o.words = r.value1 + (r.logic == QLatin1String("OR") ? QStringLiteral(";") : QStringLiteral(","));
            if (!r.value2.isEmpty())
                o.words += r.value2;
            o.columnMatch = true;
        } else {
            o.words = r.value2;
            o.anyColumn = true;
        }
        o.kind = Outcome::Words;
        return o;
    }
    QString conditions;
    QVariantList params;
    if (!r.value1.isEmpty()) {
        QString c1;
        if (!Condition(r.field1, &o.value1, DatePlace::First, &c1, &params, &o.message)) {
            o.kind = Outcome::Refused;
            return o;
        }
        conditions = c1;
        if (!r.value2.isEmpty()) {
            QString c2;
            if (!Condition(r.field2, &o.value2, DatePlace::Second, &c2, &params, &o.message)) {
                o.kind = Outcome::Refused;
                return o;
            }
            conditions += (r.logic == QLatin1String("OR") ? QStringLiteral("OR") : QStringLiteral("AND")) + c2;
        }
    } else if (!r.value2.isEmpty()) {
        if (!Condition(r.field2, &o.value2, DatePlace::Alone, &conditions, &params, &o.message)) {
            o.kind = Outcome::Refused;
            return o;
        }
    } else {
        return o;
    }
    o.sql = InsertConditions(query, conditions, params, &o.params);
    o.kind = Outcome::Query;
    return o;
}

} // namespace QueryConditions
