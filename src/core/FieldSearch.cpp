/*
 * Answers whether a cell's shown text contains a term while formatting as few cells as possible.
 * The constructor prepares the term's UTF-8 bytes and two flags; both In overloads bring their
 * source to the same form and pass it to Holds. Holds tries the cheap answers first and falls back
 * to FieldValueText, so each shortcut must agree with that function's text.
 */
#include "core/FieldSearch.h"

#include "core/VendaronApp.h"
#include "db/DbEngine.h"
#include "db/DbTypes.h"
#include "db/Recordset.h"

#include <QByteArrayView>

#include <charconv>
#include <cmath>

namespace {

// The characters of the texts numbers and dates are shown with.
bool IsNumberChar(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'0' && u <= u'9') || u == u'.' || u == u'-' || u == u'+' || u == u'e';
}

bool IsDateChar(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'0' && u <= u'9') || u == u'-' || u == u':' || u == u' ';
}

} // namespace

CShownTextTerm::CShownTextTerm(const QString& term) : m_term(term), m_utf8(term.toUtf8())
{
    for (QChar c : term)
        if (!IsNumberChar(c)) {
            // One character outside the number set is enough to rule out all finite numbers; an
            // empty term keeps the flag true.
            m_bNumberChars = false;
            break;
        }
    m_bTrailingBlank = term.endsWith(QLatin1Char(' '));
}

bool CShownTextTerm::InInteger(qlonglong value) const
{
    // The longest 64-bit value, -9223372036854775808, has 20 characters. to_chars writes no
    // terminating zero, so the length comes from r.ptr.
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    return QByteArrayView(buf, r.ptr - buf).contains(m_utf8);
}

bool CShownTextTerm::InNumber(double value) const
{
    // the text of FormatDouble: "%.4f" without trailing zeros and a trailing point
    if (!std::isfinite(value) || std::fabs(value) >= 1e15)
        return theApp.FieldValueText(value, adDouble).contains(m_term);
    // Below 1e15 there are at most 15 digits, a sign, a point and 4 decimals, 21 characters in
    // all.
    char buf[40];
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 4);
    // 12.5 is written "12.5000" and cut to "12.5"; 100 is written "100.0000", where the point
    // stops the loop, and ends as "100" with its own zeros kept.
    const char* end = r.ptr;
    while (end > buf && end[-1] == '0')
        --end;
    if (end > buf && end[-1] == '.')
        --end;
    return QByteArrayView(buf, end - buf).contains(m_utf8);
}

template <class Value>
bool CShownTextTerm::Holds(int type, std::optional<bool> stored, const Value& value) const
{
    if (m_term.isEmpty())
        return true;
    const bool number = type == adSingle || type == adDouble;
    // Currency, yes/no and date fields are not plain: their shown text can differ from the stored
    // one by more than trailing blanks.
    const bool plain = !number && type != adCurrency && type != adBoolean && type != adDate;
    if (stored && (plain || type == adDate)) {
        // a stored text: shown as it is stored without its trailing blanks (a date reformatted)
        if (plain && !m_bTrailingBlank)
            return *stored;
        if (!*stored && type == adDate) {
            // a date's text is its stored text, a part of it, or made of date characters
            bool dateChars = true;
            for (QChar c : m_term)
                dateChars = dateChars && IsDateChar(c);
            if (!dateChars)
                return false;
        } else if (!*stored) {
            return false;
        }
        // Dates come here, and plain texts with a stored hit for a term ending in a blank: "ab "
        // is found in a stored "ab  " but not in the shown "ab".
        return theApp.FieldValueText(value(), type).contains(m_term);
    }
    const QVariant v = value();
    // An empty yes/no field is shown as "否"; an empty field of another kind has no text to hold
    // the term.
    if (v.isNull())
        return type == adBoolean && QStringLiteral("否").contains(m_term);
    const int id = v.typeId();
    const bool whole = id == QMetaType::LongLong || id == QMetaType::Int;
    const bool finite = whole || (id == QMetaType::Double && std::isfinite(v.toDouble()));
    // Infinity and NaN stay out, because their texts may contain letters that the number test
    // would reject.
    if (finite && (number || (plain && (whole || id == QMetaType::Double)))) {
        // a finite number's text holds number characters only
        if (!m_bNumberChars)
            return false;
        if (number)
            return InNumber(v.toDouble());
        if (whole)
            return InInteger(v.toLongLong());
    }
    return theApp.FieldValueText(v, type).contains(m_term);
}

bool CShownTextTerm::In(const CRecordset& rs, int row, int index) const
{
    // The value is wrapped in a function so that it is fetched only when the search in the stored
    // bytes cannot decide.
    return Holds(rs.GetField(index).type, rs.TextContainsAt(row, index, m_utf8),
                 [&] { return rs.GetValueAt(row, index); });
}

bool CShownTextTerm::In(const CDbRawValue& v, int type) const
{
    std::optional<bool> stored;
    if (v.kind == CDbRawValue::Text)
        stored = QByteArrayView(v.data, v.size).contains(m_utf8);
    else if (v.kind == CDbRawValue::Null)
        stored = m_utf8.isEmpty();
    return Holds(type, stored, [&] {
        switch (v.kind) {
        case CDbRawValue::Integer: return QVariant(qlonglong(v.i));
        case CDbRawValue::Double: return QVariant(v.d);
        case CDbRawValue::Bool: return QVariant(v.b);
        case CDbRawValue::Text: return QVariant(QString::fromUtf8(v.data, v.size));
        case CDbRawValue::Blob: return QVariant(QByteArray(v.data, v.size));
        default: return QVariant();
        }
    });
}
