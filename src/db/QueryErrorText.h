#pragma once
// What an operator is told when his query cannot run: the place of a mistake in his text,
// or the reason of an error that holds no data (a column that does not exist, a GROUP BY
// mistake), in Chinese. The engine's own text is never shown: a server's message may quote
// what the statement computed from the data.

#include <QString>

namespace QueryErrorText {

// A statement the engine cannot read, its place a character position counted from 1 (0:
// none known; past the end: the statement ends too early).
QString SyntaxError(const QString& sql, int place);
// A server's error by its SQLSTATE, at a place of sql as SyntaxError counts it (0: none).
QString ServerError(const QString& sqlState, const QString& sql, int place);
// Whether a server error of this SQLSTATE is the statement's own (its text, or the values
// it computed), to be told by ServerError; false for a lost connection, a stop, a time
// limit, a lock or a full disk, which keep their own words.
bool IsStatementError(const QString& sqlState);
// What the statement may reach: an operator's query only his tables and the query language's
// functions (one it names that it may not reach, or that is not there, is refused by name,
// as a server refuses it), the administrator's statement everything (a name that is not
// there is a mistake).
enum class Reach { Limited, Everything };
// An SQLite error met while a statement was prepared or run, by its English message and the
// byte offset of the place in utf8 (-1: none).
QString FileError(const QString& message, const QString& sql, int byteOffset, Reach reach = Reach::Limited);

} // namespace QueryErrorText
