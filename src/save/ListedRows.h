#pragma once
// The writes of a listed table's edited cells, window-free: the catalogue, the base-data
// editor, 产品仓库分布, 仓库库存 and the stock list save through these.

#include "db/Recordset.h"

#include <QHash>
#include <QString>
#include <QVector>

#include <optional>

// Opens rs on the product with that code (a whole number); false when there is none or
// the code is no number.
bool OpenProductByCode(CDbConnection& conn, CRecordset& rs, const QString& code);
// Throws CDbException when the text set in a text field is longer than the column holds
// (the same refusal on every engine).
void CheckTextLength(const CRecordset& rs, const QString& field);

// ---- Saving the edits of a listed table ---------------------------------------------------
// The screens that list a table and save the cells edited since the list was read (the
// catalogue, the base-data editor, 产品仓库分布, 仓库库存, the stock list) write only the
// fields edited, and each only when the record still holds what the list read: a row whose
// edited field another user changed meanwhile refuses the save (nothing is written, the
// edits stay on screen) with ListedRowChangedText(); another user's change to a field not
// edited here survives, since it is not written over.
QString ListedRowChangedText(); // "数据已被其他用户修改，请刷新后再试"

struct CListedField {
    QString field;
    QString readText; // the field's text (GetFieldText) as the list read it
};
// rs is on the record, read inside the save's unit of work. Throws CDbException with
// ListedRowChangedText() when one of the fields no longer reads as the list read it.
void CheckListedFields(const CRecordset& rs, const QVector<CListedField>& fields);

// What a list recordset read, by the text of its key field: one pass over the rows.
class CListedRows {
public:
    CListedRows(const CRecordset& rs, int keyIndex);
    // The text the list read for field index of the record with that key (trailing blanks
    // of the key removed); nullopt when the record was not listed.
    std::optional<QString> ReadText(const QString& key, int fieldIndex) const;

private:
    const CRecordset& m_rs;
    QHash<QString, int> m_rows;
};
