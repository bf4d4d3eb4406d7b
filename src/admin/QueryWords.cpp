// The free query's word search: splitting the words and matching one row.
#include "admin/QueryWords.h"

namespace {

// Splits at the first full-width separator, else at the first plain one, when it is not
// the first character.
bool SplitAt(const QString& text, QChar wide, QChar plain, QString* first, QString* second)
{
    // Position 0 counts as not found, so a leading wide separator still lets the plain one be
    // tried: "，a,b" splits into "，a" and "b".
    int at = text.indexOf(wide);
    if (at <= 0)
        at = text.indexOf(plain);
    if (at <= 0)
        return false;
    *first = text.left(at);
    *second = text.mid(at + 1);
    return true;
}

using Contains = std::function<bool(int column, const QString& word)>;

bool Found(int columns, const Contains& contains, const QString& word, bool oneColumn, int column)
{
    if (oneColumn)
        return column >= 0 && column < columns && contains(column, word);
    for (int c = 0; c < columns; ++c)
        if (contains(c, word))
            return true;
    // Matters for a row without columns, where the loop never ran; an empty word still keeps it.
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
    // Splits the whole text again, not the halves: "a,b;c" was "a" and "b;c" with And, and now
    // becomes "a,b" and "c" with Or.
    if (SplitAt(text, QChar(0xFF1B), QLatin1Char(';'), &a, &b)) {
        w = {a, b, Join::Or};
    }
    return w;
}

bool RowMatches(const QStringList& cells, const Words& words, const Scope& scope)
{
    // Cells are read by index only within 0 to columns - 1, which Found ensures.
    return RowMatches(
        int(cells.size()), [&cells](int c, const QString& word) { return cells[c].contains(word, Qt::CaseSensitive); },
        words, scope);
}

bool RowMatches(int columns, const Contains& contains, const Words& words, const Scope& scope)
{
    const bool first = Found(columns, contains, words.first, scope.columnMatch, scope.firstColumn);
    bool second = false;
    if (words.join == Join::None)
        return first;
    // columnMatch is asked first and so overrides anyColumnFirstOnly. In the latter case second
    // equals first, and And and Or give the same answer.
    if (scope.columnMatch)
        second = Found(columns, contains, words.second, true, scope.secondColumn);
    else if (scope.anyColumnFirstOnly)
        second = first;
    else
        second = Found(columns, contains, words.second, false, -1);
    return words.join == Join::And ? first && second : first || second;
}

} // namespace QueryWords
