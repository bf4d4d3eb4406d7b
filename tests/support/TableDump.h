#pragma once
// Every row of every table of a database as text, to show that a refused save changed
// nothing: compare the dump before and after (by content, not by counts).
#include <QString>

class CDbConnection;

// Tables by name, each row's values joined, the rows of a table sorted.
QString DumpAllTables(CDbConnection& conn);
