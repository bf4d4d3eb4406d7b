// The free query's word search: splitting the words and matching one row.
#include "admin/QueryWords.h"

namespace {

// Splits at the first full-width separator, else at the first plain one, when it is not
// the first character.
bool SplitAt(const QString& text, QChar wide, QChar plain, QString* first, QString* second)
{
    int at = text.indexOf(wide);
    if (at <= 0)
        at = text.indexOf(plain);
    if (at <= 0)
        return false;
    *first = text.left(at);
    *second = text.mid(at + 1);
    return true;
}

bool Found(const QStringList& cells, const QString& word, bool oneColumn, int column)
{
    if (oneColumn)
        return column >= 0 && column < cells.size() && cells[column].contains(word, Qt::CaseSensitive);
    for (const QString& cell : cells)
        if (cell.contains(word, Qt::CaseSensitive))
            return true;
    return word.isEmpty();
}

} // namespace

namespace QueryWords {

Words Split(const QString& text)
{
    Words w;
    w.first = text;
    QString a, b;
    if (SplitAt(text, QChar(0xFF0C), QLatin1Char(','), &a, &b)) {
        w = {a, b, Join::And};
    }
    if (SplitAt(text, QChar(0xFF1B), QLatin1Char(';'), &a, &b)) {
        w = {a, b, Join::Or};
    }
    return w;
}

bool RowMatches(const QStringList& cells, const Words& words, const Scope& scope)
{
    const bool first = Found(cells, words.first, scope.columnMatch, scope.firstColumn);
    bool second = false;
    if (scope.columnMatch)
        second = Found(cells, words.second, true, scope.secondColumn);
    else if (scope.anyColumnFirstOnly)
        second = first;
    else
        second = Found(cells, words.second, false, -1);
    switch (words.join) {
    case Join::None:
        return first;
    case Join::And:
        return first && second;
    case Join::Or:
        return first || second;
    }
    return first;
}

} // namespace QueryWords
