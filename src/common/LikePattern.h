#pragma once
// A text matched literally by LIKE ... ESCAPE '\': "\", "%" and "_" get a "\" in front.

#include <QString>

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
