#pragma once
// How deep a statement from outside nests, measured before any reader that recurses sees it
// (the translation of the classic dialect, the server's parser and its tree, the walk of that
// tree): each reader takes a call per level, and a text nested deep enough would end the
// program on its stack. The scanners here read the text once, token by token, keeping a count
// per level and nothing else, so that no text is too deep for them.
//
// Two measures, each with a fixed limit:
// - the brackets of the classic dialect (parentheses, calls), nested at most kMaxBrackets
//   deep: what the translation recurses over (Refusal);
// - the depth of a server's parse tree, for the server's check of an operator's query
//   (ServerRefusal): a run of operators nests too (a sum of 600 terms is 600 levels deep, as
//   the parser reads it), so every word and sign that may join what stands beside it counts,
//   and a bracket or a CASE (to its END) counts once and opens a level. The items of a list
//   stand side by side, so a level is as deep as its deepest item: what commas part
//   (columns, arguments, rows of VALUES), what UNION, INTERSECT, EXCEPT, AND and OR part
//   (the parser makes one list of a run of them; BETWEEN's own AND parts nothing), and the
//   conditions and values of a CASE. The parting words, and JOIN, count once each and stand
//   above every item of their level, whichever they follow: a run of them nests as deep as
//   it is long. The measure is the largest total along a path of levels and items, at most
//   kMaxServerDepth. Names and constants count nothing: a long list of values or columns, or
//   two long sums side by side, is wide, not deep (the parser and the walks go through a
//   list in a loop). The server's own lexer (libpg_query) reads the tokens, so no quoting of
//   the server's dialect can hide one.

#include <QByteArray>
#include <QString>

namespace QueryDepth {

constexpr int kMaxBrackets = 100;
constexpr int kMaxServerDepth = 1000;

// Past a quoted text or a bracketed name opened at i (its closing character close; where
// doubled, a doubled close stands for one); the text's end when it is left open.
qsizetype PastQuoted(const QString& s, qsizetype i, QChar close, bool doubled);

// The refusals, in the operator's words.
QString BracketsText();
QString ServerDepthText();

// The refusal of a text in the classic dialect (quoted texts, [names], #dates# and comments
// read as the translation reads them) nested deeper than kMaxBrackets; empty when it is not.
QString Refusal(const QString& sql);

// The refusal of a server statement (utf8, as the server's parser gets it) deeper than
// kMaxServerDepth; empty when it is not, and when the lexer cannot read it (the parser then
// tells where).
QString ServerRefusal(const QByteArray& utf8);

} // namespace QueryDepth
