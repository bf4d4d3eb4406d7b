#pragma once
// The rows of a long base-data list read beside the window, without a window: which records
// the grid shows (those of 查询 hold the searched text) and in what order. The texts are
// those the grid shows for the records (RecordFields::TextOf), made in the reading thread.

#include "db/Recordset.h"

#include <QString>
#include <QStringList>
#include <QVector>

namespace BaseData {

// The records of all (indexes from 0, in its order) where the text of one of the fields
// given (the shown columns 1..n as field indexes; -1 for a column the table lacks, whose
// text is empty) contains text: the rule of SearchRows. Every record for an empty text.
QVector<int> MatchingRecords(const CRecordset& all, const QVector<int>& fields, const QString& text);

// The records of the whole list in the order the grid shows them: records lists the
// records the list shows, in its order; the first rows shown (keyed by their cell 1)
// stay in their places, wherever an order with ties lists them when the whole list is
// read, then the others follow in the list's order. A first row whose record is gone has -1.
QVector<int> WholeListOrder(const QStringList& firstKeys, const CRecordset& all, int keyField,
                            const QVector<int>& records);

} // namespace BaseData
