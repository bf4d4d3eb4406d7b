#pragma once
// Many rows added to one table in one stream, for a long job inside its unit of work that does
// not need the new rows' keys (the receipt of a branch's movements):
//   - on a server, one COPY … FROM STDIN: the values go as the statement's data, never as SQL
//     text, each in the text it would take as a bound parameter;
//   - on a file, one prepared INSERT stepped row after row, its values bound.
// Values are bound as they are (convert them for their fields first where a recordset would);
// a column not named takes the table's default. Table and column names are the program's own,
// never input, and are quoted.
//   DbBulk::AddRows(conn, QStringLiteral("出入库明细原编码"), {"分店名称", "原编码"}, rows);

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

class CDbConnection;

namespace DbBulk {

// Adds the rows in their order; each row's values follow columns (a short row takes null for
// the rest). The writes sent ahead are answered first. Throws CDbException with the engine's
// message; on a server a failure inside a unit of work fails it.
void AddRows(CDbConnection& conn, const QString& table, const QStringList& columns, const QList<QVariantList>& rows);

// On a server, rows made ready for AddRows beside the connection (in any thread): the text the
// server takes them in, each row's first columns values. AddText adds them as AddRows would.
// On a file there is no text: AddText refuses it, AddRows binds the rows themselves.
QByteArray ServerText(const QList<QVariantList>& rows, qsizetype columns);
void AddText(CDbConnection& conn, const QString& table, const QStringList& columns, const QByteArray& text);

} // namespace DbBulk
