#pragma once
// The order in which a recordset reads a query: "SELECT * FROM 表 …" on one table without an
// order of its own reads the table in the order its rows were stored. A walk of the same
// query that must meet the recordset's rows row for row runs it in that order too.

#include <QString>

class CDbConnection;

// translated (the engine's dialect) with the table's stored order appended where a
// recordset appends it; translated itself otherwise.
QString WithStoredOrder(CDbConnection& conn, const QString& translated);
