#pragma once
// A date typed in a box: "2024-3-01" or "2024/3/1", optionally followed by a blank and a
// time of day "8:05" or "8:05:30"; nothing else. Invalid when the text is not of that form
// or the day does not exist. The query screens of stock and purchasing read their ranges so.

#include <QDate>
#include <QRegularExpression>
#include <QString>
#include <QTime>

inline QDate ParseBoxDate(const QString& text)
{
    static const QRegularExpression form(
        QStringLiteral("^(\\d{4})[-/](\\d{1,2})[-/](\\d{1,2})(?: +(\\d{1,2}):(\\d{2})(?::(\\d{2}))?)?$"));
    const QRegularExpressionMatch m = form.match(text.trimmed());
    if (!m.hasMatch())
        return {};
    if (m.capturedLength(4) > 0) {
        const QTime time(m.captured(4).toInt(), m.captured(5).toInt(),
                         m.capturedLength(6) > 0 ? m.captured(6).toInt() : 0);
        if (!time.isValid())
            return {};
    }
    return QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
}
