#pragma once
// A text matched literally by LIKE ... ESCAPE '\': "\", "%" and "_" get a "\" in front; and
// the condition that finds a text in any column of a list.

#include "db/DbTypes.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

inline QString EscapeLike(const QString& text)
{
    QString s;
    s.reserve(text.size() + 4);
    for (QChar c : text) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('%') || c == QLatin1Char('_'))
            s += QLatin1Char('\\');
        s += c;
    }
    return s;
}

// Characters that the shown text of a number or a date can hold.
inline bool CouldBeInNumberText(const QString& term)
{
    for (QChar c : term)
        if (!(c.isDigit() || c == QLatin1Char('.') || c == QLatin1Char('-') || c == QLatin1Char(':')
              || c == QLatin1Char(' ')))
            return false;
    return true;
}

// A column of a list searched for a text: its name and ADO type.
struct SearchColumn {
    QString name;
    int type = 0;
};

// "(c1 LIKE ? ESCAPE '\' OR CAST(c2 AS VARCHAR(255)) LIKE ? ESCAPE '\' …)" with a pattern
// per column appended to params: the rows where term may stand in a column's shown text, a
// superset of them (LIKE may ignore case, and shown numbers are rounded), for an exact test
// on the shown texts to follow. Pictures are left out; numbers and dates are asked only
// when term can stand in their texts. "1=0" when no column can hold it.
inline QString AnyColumnLike(const QVector<SearchColumn>& columns, const QString& term, QVariantList& params)
{
    QStringList parts;
    const QString pattern = QLatin1Char('%') + EscapeLike(term) + QLatin1Char('%');
    const bool numeric = CouldBeInNumberText(term);
    for (const SearchColumn& c : columns) {
        if (c.type == adLongVarBinary)
            continue;
        if (DbIsNumericType(c.type) || c.type == adDate) {
            if (!numeric)
                continue;
            parts << QStringLiteral("CAST(") + c.name + QStringLiteral(" AS VARCHAR(255)) LIKE ? ESCAPE '\\'");
        } else {
            parts << c.name + QStringLiteral(" LIKE ? ESCAPE '\\'");
        }
        params << pattern;
    }
    return parts.isEmpty() ? QStringLiteral("1=0") : QStringLiteral("(") + parts.join(QStringLiteral(" OR ")) + u')';
}
