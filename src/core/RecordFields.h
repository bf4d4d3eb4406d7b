#pragma once
// The text of a field and the checked write of a value into it: pure functions of the
// recordset and the field, callable without the application object (the save layer writes
// through these; CVendaronApp's members of the same meaning call them).

#include "db/DbTypes.h"
#include "db/Recordset.h"

#include <QString>
#include <QVariant>

namespace RecordFields {

// The text a field of the current row shows: numbers without trailing zeros ("%.4f" cut:
// 12.5, 100), 是/否 for a yes/no field (a null one reads 否), a date as yyyy-MM-dd (with its
// time when it has one), trailing blanks removed.
QString Text(const CRecordset& rs, const QString& field);
QString Text(const CRecordset& rs, int index);
// The same text for a value of a field of the given kind (views that read rows on demand).
QString TextOf(const QVariant& value, int type);

// Writes value into the field of the current row after the checks of the field's kind
// (numbers and dates through the one reader, ValueText). Returns the refusal
// ("数量:abc数据中有非法字符!"); empty when the value was written or left (a null field
// given an empty text, or a null value). Nothing is written when refused.
[[nodiscard]] QString Set(CRecordset& rs, const QString& field, const QVariant& value);
// The same checks for a value of the field f written without a recordset: the value to
// store in *toWrite (null for an empty date), or the refusal.
[[nodiscard]] QString Check(const CDbField& f, const QVariant& value, QVariant* toWrite);
// Set inside a write: a refusal is thrown as a CDbException carrying its message.
void Write(CRecordset& rs, const QString& field, const QVariant& value);

// True for a text that starts as a date: yyyy-m-d or yyyy/mm/dd, the day ending the text or
// followed by a blank.
bool IsDateText(const QString& text);

// Stores the file's bytes in the field 图片 of the current row and updates the row; false
// when the file cannot be read (an empty file writes nothing).
bool SavePicture(CRecordset& rs, const QString& path);

} // namespace RecordFields
