#pragma once
// A bill's lines stored as new rows of its line table, inside the save's unit of work:
//   LineRows::Store(conn, table, conn.Columns(table), linkField, billKey, lines.size(),
//                   [&](int line, int field) { return lines[line].Cell(field); });
// Each row takes the bill's key in its link field, unless the line's own text there replaces
// it, and every other field whose text is not empty (an empty text leaves the field to the
// table). Texts are converted and checked as a recordset writes them (CVendaronApp::
// FieldWriteValue); a refusal fails the unit of work with its message. On a server the rows
// go together, a few statements of many rows sent ahead; on a file one after another.

#include "db/DbTypes.h"

#include <QString>
#include <QVariant>
#include <QVector>

#include <functional>

class CDbConnection;

namespace LineRows {

// cell(line, field) is the text to store of a line's field (line from 0, field from 1 as in
// fields), empty for none; beforeLine(line), when given, runs before each line is written.
void Store(CDbConnection& conn, const QString& table, const QVector<CDbField>& fields, int linkField,
           const QVariant& key, int lines, const std::function<QString(int line, int field)>& cell,
           const std::function<void(int line)>& beforeLine = {});

} // namespace LineRows
