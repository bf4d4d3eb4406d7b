#pragma once
// The queries of the cash book: which journal rows a view or a 查询 lists, with every outside
// value (the date boxes, the period of a view) bound as a parameter, and the word filter of
// 查询 ("工行，利息" both words, "工行；利息" either word).

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

struct LedgerSql {
    QString sql;
    QVariantList params;
};

namespace LedgerQuery {

// Every journal row (the totals row and rows without a category left out), by date and key.
LedgerSql All();
// The cash rows: paid in cash, deposits and withdrawals.
LedgerSql Cash();
// The rows of a date-time range (both ends included).
LedgerSql Range(const QDateTime& from, const QDateTime& to);
// The rows of the days from..to typed in the date boxes; nullopt with the refusal in *refusal
// when a box holds no date.
std::optional<LedgerSql> DayRange(const QString& from, const QString& to, QString* refusal);
// The query of 查询 for its text and boxes: "现金" lists the cash rows whatever the range.
std::optional<LedgerSql> ForQuery(const QString& text, bool dateRange, const QString& from, const QString& to,
                                  QString* refusal);

// The words of a 查询 text: one word, both words (split at the first "，" or ","), or either
// word (split at the first "；" or ";", which wins over a comma). A separator at the very
// start does not split; words are not trimmed.
struct Terms {
    enum Mode { One, And, Or };
    QString a, b;
    Mode mode = One;
    // True when the row's texts (one per field) keep the row.
    bool Matches(const QStringList& fieldTexts) const;
    // The same over the texts joined with a separator no word holds (see JoinTexts).
    bool MatchesJoined(const QString& joined) const;
};
Terms SplitTerms(const QString& text);
// The texts of a row joined so that a word found in it lies inside one field's text.
QChar JoinSeparator();

} // namespace LedgerQuery
