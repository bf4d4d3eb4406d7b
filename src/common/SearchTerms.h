#pragma once
// A search text split into two terms: "a，b" (or "a,b") both, "a；b" (or "a;b") either;
// anything else is one term.

#include <QChar>
#include <QString>

struct SearchTerms {
    enum Op { None, And, Or };
    QString f, g;
    Op op = None;
};

inline SearchTerms SplitSearchTerms(const QString& query)
{
    SearchTerms t;
    t.f = query;
    auto split = [&](QChar wide, QChar narrow, SearchTerms::Op op) {
        int at = query.indexOf(wide);
        if (at <= 0)
            at = query.indexOf(narrow);
        if (at > 0) {
            t.f = query.left(at);
            t.g = query.mid(at + 1);
            t.op = op;
        }
    };
    split(QChar(0xFF0C), QLatin1Char(','), SearchTerms::And); // ，
    split(QChar(0xFF1B), QLatin1Char(';'), SearchTerms::Or);  // ；
    return t;
}
