#pragma once
// The word search of the free query screen (模糊查询): the search text split into one or
// two words joined by AND or OR, and the test of one result row against them.
//
// Splitting: a full-width "，" (else ",") after the first character splits the text into
// two words that must both be found; then, on the whole text again, a "；" (else ";")
// after the first character splits it into two words of which either suffices (the
// semicolon wins when both kinds occur). Only the first separator of a kind counts, and a
// text that starts with it is one word, separator included.

#include <QString>
#include <QStringList>

#include <functional>

namespace QueryWords {

enum class Join { None, And, Or };

struct Words {
    QString first, second;
    Join join = Join::None;
};

Words Split(const QString& text);

// Where each word is looked for: every cell (the default); with columnMatch only the cell
// of column firstColumn for the first word and of secondColumn for the second (-1: no
// cell, the word is not found); with anyColumnFirstOnly (and no columnMatch) the second
// word is ignored and both results are the first word's.
struct Scope {
    bool columnMatch = false;
    int firstColumn = -1, secondColumn = -1;
    bool anyColumnFirstOnly = false;
};

// True when the row's cells (the result's fields, in order) keep the row: containment is
// case-sensitive and an empty word is found in every text.
bool RowMatches(const QStringList& cells, const Words& words, const Scope& scope = {});
// The same for a row of columns cells looked at one by one: contains(column, word) tells
// whether the text of that cell holds word.
bool RowMatches(int columns, const std::function<bool(int column, const QString& word)>& contains,
                const Words& words, const Scope& scope = {});

} // namespace QueryWords
