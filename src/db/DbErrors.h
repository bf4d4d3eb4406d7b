#pragma once
// The engine errors an operator can meet (locked, timeout, no connection, login refused,
// disk full) in words that say what to do, followed by the engine's own text for the
// administrator; and the bounded wait for another connection's lock.
#include "db/DbTypes.h"

#include <QString>

// The Chinese advice for a kind of error; empty for the kinds that have none.
QString DbErrorAdvice(DbErrorKind kind);
// The advice, then "错误信息:" and the engine's text (the text alone when there is none);
// a full disk's advice alone.
QString DbOperatorText(DbErrorKind kind, const QString& engineText);
// A CDbException of that kind whose description is DbOperatorText. The statement, when
// given, follows the engine's text in [ ] for the errors that have no advice (a fault of
// the program); the operator's errors leave it out.
CDbException DbEngineError(DbErrorKind kind, const QString& engineText, const QString& sql = {});

// The kind of a server error by its SQLSTATE (may be null) and message.
DbErrorKind DbServerErrorKind(const char* sqlState, const QString& message);
// The kind of a failed connection by libpq's message.
DbErrorKind DbConnectErrorKind(const QString& message);
// The kind of an SQLite result code (extended or primary).
DbErrorKind DbSqliteErrorKind(int code);

// The server connection broke inside a unit of work before its COMMIT was sent: nothing of
// the save is stored. In Chinese what happened and what to check, then the engine's text.
QString DbWorkLostText(const QString& engineText);
// The connection broke while the COMMIT was on its way: the save may or may not be stored.
QString DbCommitUnknownText(const QString& engineText);
// The message of a save (or a receipt, a clearing) that failed: lead, which tells that
// nothing was stored, followed by the engine's description; the description alone when it
// tells that the save may have completed (DbCommitUnknownText), which lead would contradict.
QString DbNotSavedText(const QString& lead, const QString& description);
// The server session ended under a statement outside a unit of work (a save's checks, a
// read) and a new one was made at once: the connection is back, what the statement was part
// of did not complete, and doing it again works.
QString DbSessionLostText(const QString& engineText);

// A connection to a server over the network that ended up without encryption (no TLS): the
// engine notes it (and writes it to the program's log, stderr) once per server and process;
// the administrator's window shows the notice once.
void DbNotePlainConnection(const QString& server);
// The notice for the connections noted since the last call (empty when none).
QString DbTakePlainConnectionNotice();

// How long a statement waits for another connection's lock before it gives up with a
// Locked error, in milliseconds (15 s; tests shorten it). Read when a connection opens.
int DbLockWaitMs();
void DbSetLockWaitMs(int ms);
