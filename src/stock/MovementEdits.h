#pragma once
// The saves of the movement query's edited cells (出入库明细) without a window: every text is
// checked against its field first (the first refusal, nothing written), then one unit of work
// writes the cells of each movement still there and the movement; and the delete of a
// movement by its key. The query list hands over its edits and shows the outcome.

#include "save/SaveOutcome.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>

#include <functional>

class CDbConnection;
class CRecordset;
struct CSaveContext;

namespace MovementEdits {

struct Edit {
    QString key;       // the movement's 序号 as the list shows it
    QVariant keyValue; // the stored 序号 (SaveByKeys)
    QList<QPair<QString, QString>> cells; // field and text, in the order they are written
};

// The first text its field of 出入库明细 refuses, as a Refused outcome; else Saved.
CSaveOutcome Check(CDbConnection& conn, const QList<Edit>& edits);

// Through the list's own recordset rs: find positions rs on a key's movement (false: gone
// since the list was read; left out). Check first; a database error fails the save (rolled
// back; rs then holds the texts set and wants a requery).
CSaveOutcome SaveListed(const CSaveContext& context, CRecordset& rs, const QList<Edit>& edits,
                        const std::function<bool(const QString& key)>& find);

// The movements read by their keys, some hundred at a time (a movement gone since the list
// was read is left out). Check first; a database error fails the save (rolled back).
CSaveOutcome SaveByKeys(const CSaveContext& context, const QList<Edit>& edits);

// 删除 of the movement of the stored 序号 key (the rights and the question are
// StockRights::CheckMovementDelete's): Saved when deleted, Stopped without a message when it
// is gone already, Failed with the database's message (nothing deleted).
CSaveOutcome Delete(const CSaveContext& context, const QVariant& key);

} // namespace MovementEdits
