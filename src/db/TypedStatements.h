#pragma once
// A statement a person typed (the free query's, the administrator's too) means the same and is
// told the same on both engines:
// - "+" and "-" with one of the account set's date columns follow the values' types, as with
//   a date literal (a date and days give a date, two dates the days between them), where a
//   file's engine would read the stored text's leading digits and a server has no such
//   operator for the text it stores (JetSql::Translate's date columns);
// - an error of the statement itself (its text, a name that is not there, a value it cannot
//   compute, a rule of a table it breaks) is told by its place and reason in Chinese
//   (QueryErrorText.h), never in the engine's words; a lock, a stop, a time limit, a full disk
//   or a lost connection keep their own.
#include <QString>

class CDbConnection;

namespace TypedStatements {

// The statements that follow on conn are a person's own, until Leave (and CDbConnection's
// translation of them is Translate's).
void Enter(CDbConnection& conn);
void Leave(CDbConnection& conn);
bool Entered(const CDbConnection& conn);

// sql, typed by a person, in the engine's dialect of conn.
QString Translate(CDbConnection& conn, const QString& sql);

} // namespace TypedStatements
