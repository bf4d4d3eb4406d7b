#pragma once
// Value rules of the data-access layer that do not depend on the engine:
//  - dates that arrive as bound parameters are brought to the stored form;
//  - amounts and balances are rounded to cents when written, through one list of
//    money columns.
// Every engine applies them the same way: BindAll runs each parameter through
// NormalizeParameter, and Columns marks the money columns of a table it describes.

#include "db/DbTypes.h"

#include <QStringList>
#include <QVariant>
#include <QVector>

namespace DbValues {

// Parameters. A QDate or QDateTime always becomes the stored text "YYYY-MM-DD HH:MM:SS".
// A text becomes the stored text when it has the whole shape of a typed date:
//   yyyy-m-d or yyyy/m/d (one or two digits for month and day, the two separators may
//   differ), optionally followed by a blank or 'T' and h:m or h:m:s (seconds may carry a
//   fraction, which is dropped), with blanks allowed around it.
// Any other text (names, codes, LIKE patterns such as '2011-3%', '2011.3.5') is bound
// unchanged. A text of the date shape whose month, day or time does not exist
// ('2011-2-30', '2011-13-1', '2011-3-5 25:00') is refused with a CDbException.
bool HasDateShape(const QString& text);
QVariant NormalizeParameter(const QVariant& value);

// Texts. A text holding a NUL character is kept by no engine as it is (the server ends it
// there): every bound text goes through this check, which refuses such a text with a
// CDbException (StorableTextMessage) on both engines alike.
void CheckStorable(const QVariant& value);
bool IsStorableText(const QString& text);
// "文本中有空字符(NUL)，不能保存：" and the text's first line.
QString StorableTextMessage(const QString& text);

// Whole numbers. A value with a fraction written to a whole-number field becomes the nearest
// whole number, a half away from zero (2.5 → 3, -2.5 → -3, 2.4 → 2), on every path that
// writes one (the recordset, the save checks and values).
qlonglong WholeNumber(double value);

// Money, and every figure shown with two decimals: the one rounding to cents. A half cent
// rounds away from zero on the decimal value (1.005 → 1.01, 2.675 → 2.68, -0.125 → -0.13);
// a value already on whole cents stays as it is; one whose cents no double holds becomes
// infinite (the recordset refuses it).
double RoundCents(double value);
// The "%*.2f" text of RoundCents(value): width 8 gives the bills' "%8.2f".
QString CentsText(double value, int width = 0);
// CentsText without a trailing ".00" (12.00 → "12", 12.50 → "12.50"): money in remarks,
// printed lines and the simple tables.
QString PlainCentsText(double value);

// The money columns: entries "列" (that column in every table) or "表.列" (that column
// of one table only, for names that mean something else elsewhere, such as 月支出's
// month columns beside the plan tables' month counts). Unit prices (单价, 进价, 零售价,
// 批发价, 最后进价, 成本价, 工资/工时 …) and counts are not in the list.
QStringList MoneyColumns();
// Replaces the list; tables described afterwards (see CDbConnection::ForgetSchema) use it.
void SetMoneyColumns(const QStringList& entries);
bool IsMoneyColumn(const QString& table, const QString& column);
// Sets CDbField::money on the columns of one table.
void MarkMoneyColumns(const QString& table, QVector<CDbField>& columns);

} // namespace DbValues
