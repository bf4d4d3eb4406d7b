#pragma once
// The server's types of the columns of a database's tables, as the check of an operator's
// query sizes a column it reads (PgValueBound::ColumnTypes): read from the server's catalogue
// once per database and kept for the program's run, until a statement of the administrator's
// (which may change a table) runs there. A column the types do not hold (a table made since)
// counts as a text: the longest a column may be.

#include "db/PgValueBound.h"

#include <QString>
#include <QStringList>

#include <memory>

class CPgEngine;

namespace PgColumnTypes {

// The types of the columns of the tables readable (any letter case) of engine's database:
// kept, or read now on engine's connection; none when they cannot be read.
PgValueBound::ColumnTypes Of(CPgEngine& engine, const QStringList& readable);

// The same from what is kept alone (nothing asked); false when nothing is kept for location.
bool Kept(const QString& location, const QStringList& readable, PgValueBound::ColumnTypes* types);

// What is kept of location's tables is read again when next asked for.
void Forget(const QString& location);

} // namespace PgColumnTypes
