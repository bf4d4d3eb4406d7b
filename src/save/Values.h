#pragma once
// The values a save reads from text: every cell check of every save goes through here, so
// that one rule decides what a number and a date are (ValueText) and how large a stored
// field may be, and each refusal carries its field's own message, line and field.
//
// A number is an optional minus, digits and at most one point, with ASCII blanks around it
// (" 32.00"); an empty text is 0, except in a required field (a line's quantity, a
// settlement amount, a new price) where it is refused. NaN, infinities, exponents, "+5",
// "1-2", "1.2.3", "." and "-." are refused, and so are magnitudes that no stored field holds
// to the cent: quantities of 1e9 and more, money of 1e12 and more.

#include "db/DbTypes.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace Values {

constexpr double kQuantityLimit = 1e9;
constexpr double kMoneyLimit = 1e12;

enum class Limit { Quantity, Money };
// The limit of a stored field by its name: counts and quantities (数量, 件数, 库存数 …) are
// quantities, every other number is money or a price.
Limit LimitOf(const QString& fieldName);
double LimitValue(Limit limit);

// A refused value: the field's own message, the document line (0-based; -1 for the header)
// and the field. An empty message means accepted.
struct CValueRefusal {
    QString message;
    int line = -1;
    QString field;
    bool Refused() const { return !message.isEmpty(); }
    explicit operator bool() const { return Refused(); }
    // The message naming the line ("第2行：" before it) for a line's value.
    QString Text() const;
};

// ---- readers ---------------------------------------------------------------------------
// A number under the rules above; nullopt when refused.
std::optional<double> Number(const QString& text, Limit limit, bool required = false);
// A piece list "1.5+2+3": pieces under the number rules joined by '+', summed (a trailing
// '+' is allowed). nullopt when a piece is refused (*badPiece: that piece) or the sum is
// beyond the limit; an empty text is 0 unless required.
std::optional<double> Pieces(const QString& text, Limit limit, bool required = false, QString* badPiece = nullptr);
// A real calendar date with an optional time; a date typed with points ("2025.3.1") reads
// as with '-' ("2025-3-1"). nullopt for anything else.
std::optional<QDateTime> Date(const QString& text);
// The date text as it is written: the points of a typed date made '-'.
QString DateToWrite(const QString& text);
// The leading decimal number of a text, 0 when there is none: for display rules that read
// a number that way (consistency marks, vouchers, masks, cutting lengths, the wage rule).
// Never for a value that is saved.
double Lenient(const QString& text);

// ---- the messages of the fields --------------------------------------------------------
// "数量:abc数据中有非法字符!": the field routines' message for a number field.
QString FieldNumberMessage(const QString& field, const QString& text);
// "日期:abc日期中有非法字符,正确的格式是2000-01-01 00:00:00!"
QString FieldDateMessage(const QString& field, const QString& text);
// "abc数字中有非法字符！": the bill cell checks' message for a number cell.
QString CellNumberMessage(const QString& text);
// "abc日期格式不对！": the bill cell checks' message for a date cell.
QString CellDateMessage(const QString& text);
// "备注:文本中有空字符(NUL)，不能保存：…": a text no engine keeps as it is.
QString FieldTextMessage(const QString& field, const QString& text);
// Each message quotes the text's first line only, at most ValueText::kQuotedChars characters.

// ---- field checks ----------------------------------------------------------------------
enum class MessageStyle { Field, Cell };
// Checks a text for a stored column: numbers by the column's limit (and the small and
// whole number ranges, a fraction rounded as DbValues::WholeNumber does), dates by the
// calendar (a blank text is an empty one), other texts for a character no engine keeps.
CValueRefusal CheckColumn(const CDbField& f, const QString& text, int line = -1, bool required = false,
                          MessageStyle style = MessageStyle::Field);
// The value a checked text gives the column: a number (a whole-number column's rounded as
// DbValues::WholeNumber does), a date text or the text itself; a null value for an empty
// or blank number or date text.
QVariant ColumnValue(const CDbField& f, const QString& text);

} // namespace Values
