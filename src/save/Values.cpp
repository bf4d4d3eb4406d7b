/*
 * Turns typed text into values a column can store, or into a refusal carrying a message, a line
 * and a field. CheckColumn is the gate and ColumnValue the conversion that follows it: the first
 * tests limits, whole-number ranges and dates, the second converts without testing any size. Both
 * round through DbValues::WholeNumber and rewrite dates through DateToWrite, so what was checked
 * is what gets written. Number and Pieces apply the same limits for callers that want a figure
 * rather than a column value.
 */
#include "save/Values.h"

#include "db/DbValues.h"
#include "db/ValueText.h"

#include <cmath>

namespace Values {

namespace {

bool IsNumberColumn(int type)
{
    return type == adSmallInt || type == adInteger || type == adBigInt || type == adSingle || type == adDouble
           || type == adCurrency || type == 131;
}

bool IsWholeColumn(int type)
{
    return type == adSmallInt || type == adInteger || type == adBigInt;
}

} // namespace

// Goes by the field's name alone: 库存数 ends in 数 and gets the quantity limit, while 单价 matches
// nothing and falls through to money.
Limit LimitOf(const QString& fieldName)
{
    // counts: 数量, 件数, 库存数, 仓库数, 门店数, 入库数, 出库数, 结存数, 业务量 …
    if (fieldName.endsWith(QStringLiteral("数")) || fieldName.contains(QStringLiteral("数量"))
        || fieldName == QStringLiteral("业务量"))
        return Limit::Quantity;
    return Limit::Money;
}

double LimitValue(Limit limit)
{
    return limit == Limit::Quantity ? kQuantityLimit : kMoneyLimit;
}

QString CValueRefusal::Text() const
{
    if (line < 0)
        return message;
    return QStringLiteral("第%1行：").arg(line + 1) + message;
}

std::optional<double> Number(const QString& text, Limit limit, bool required)
{
    const ValueText::NumberReading r = ValueText::ReadDecimal(text);
    if (r.status == ValueText::NumberStatus::Bad)
        return std::nullopt;
    if (r.status == ValueText::NumberStatus::Empty)
        return required ? std::nullopt : std::optional<double>(0.0);
    // The negated "less than" also refuses a NaN, for which the comparison is false. The limit
    // itself is out: 1000000000 fails as a quantity, 999999999.99 passes.
    if (!(std::fabs(r.value) < LimitValue(limit)))
        return std::nullopt;
    return r.value;
}

std::optional<double> Pieces(const QString& text, Limit limit, bool required, QString* badPiece)
{
    if (ValueText::ReadDecimal(text).status == ValueText::NumberStatus::Empty) {
        if (required) {
            if (badPiece)
                *badPiece = text;
            return std::nullopt;
        }
        return 0.0;
    }
    double total = 0;
    QString rest = text;
    while (!rest.isEmpty()) {
        const qsizetype plus = rest.indexOf(QLatin1Char('+'));
        // A '+' at position 0 stays in the piece so that Number refuses it. That stops "+5", and
        // also "1++2", where "+2" is left once "1" has been taken.
        const QString piece = plus <= 0 ? rest : rest.left(plus);
        const std::optional<double> v = Number(piece, limit, true);
        if (!v) {
            if (badPiece)
                *badPiece = piece;
            return std::nullopt;
        }
        total += *v;
        // Steps over the piece and the '+' behind it. For "3+" nothing is left, so the loop ends
        // and the trailing '+' is accepted.
        rest = rest.mid(piece.size() + 1);
    }
    // Pieces that each pass can still add up to too much: 600000000+600000000 is refused as a
    // quantity, and the whole text is then reported as the bad piece.
    if (!(std::fabs(total) < LimitValue(limit))) {
        if (badPiece)
            *badPiece = text;
        return std::nullopt;
    }
    return total;
}

QString DateToWrite(const QString& text)
{
    QString t = text;
    if (t.indexOf(QLatin1Char('.'), 1) > 0)
        t.replace(QLatin1Char('.'), QLatin1Char('-'));
    return t;
}

std::optional<QDateTime> Date(const QString& text)
{
    // Reads the rewritten text, the same one ColumnValue hands to the column, so a date cannot
    // pass in one form and be stored in another.
    return ValueText::ReadDate(DateToWrite(text));
}

double Lenient(const QString& text)
{
    return ValueText::Leading(text);
}

QString FieldNumberMessage(const QString& field, const QString& text)
{
    return field + QStringLiteral(":") + ValueText::Quoted(text) + QStringLiteral("数据中有非法字符!");
}

QString FieldDateMessage(const QString& field, const QString& text)
{
    return field + QStringLiteral(":") + ValueText::Quoted(DateToWrite(text))
           + QStringLiteral("日期中有非法字符,正确的格式是2000-01-01 00:00:00!");
}

QString CellNumberMessage(const QString& text)
{
    return ValueText::Quoted(text) + QStringLiteral("数字中有非法字符！");
}

QString CellDateMessage(const QString& text)
{
    return ValueText::Quoted(text) + QStringLiteral("日期格式不对！");
}

QString FieldTextMessage(const QString& field, const QString& text)
{
    return field + QStringLiteral(":") + DbValues::StorableTextMessage(text);
}

CValueRefusal CheckColumn(const CDbField& f, const QString& text, int line, bool required, MessageStyle style)
{
    if (IsNumberColumn(f.type)) {
        const std::optional<double> v = Number(text, LimitOf(f.name), required);
        bool ok = v.has_value();
        if (ok && IsWholeColumn(f.type)) {
            // The range is tested on the rounded number because that is what ColumnValue stores.
            // adBigInt needs no test of its own, as both limits lie far inside 64 bits.
            const double whole = double(DbValues::WholeNumber(*v));
            if (f.type == adSmallInt)
                ok = whole >= -32768 && whole <= 32767;
            else if (f.type == adInteger)
                ok = whole >= -2147483648.0 && whole <= 2147483647.0;
        }
        if (!ok)
            return {style == MessageStyle::Field ? FieldNumberMessage(f.name, text) : CellNumberMessage(text), line,
                    f.name};
        return {};
    }
    if (f.type == adDate) {
        if (ValueText::IsBlank(text) && !required)
            return {};
        if (!Date(text))
            return {style == MessageStyle::Field ? FieldDateMessage(f.name, text) : CellDateMessage(text), line,
                    f.name};
        return {};
    }
    if (!DbValues::IsStorableText(text))
        return {FieldTextMessage(f.name, text), line, f.name};
    return {};
}

// Run CheckColumn first: a number text that cannot be read gives a null value here, just like an
// empty one, with no message. An empty number is null here, whereas Number returns 0 for it.
QVariant ColumnValue(const CDbField& f, const QString& text)
{
    if (IsNumberColumn(f.type)) {
        if (ValueText::ReadDecimal(text).status == ValueText::NumberStatus::Empty)
            return {};
        const std::optional<double> v = ValueText::Decimal(text);
        if (!v)
            return {};
        if (IsWholeColumn(f.type))
            return DbValues::WholeNumber(*v);
        return *v;
    }
    if (f.type == adDate) {
        if (ValueText::IsBlank(text))
            return {};
        return DateToWrite(text);
    }
    return text;
}

} // namespace Values
