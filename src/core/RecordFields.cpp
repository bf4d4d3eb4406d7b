// The text of a field and the checked write of a value into it.
#include "core/RecordFields.h"

#include "core/Gbk.h"
#include "core/TextFile.h"
#include "db/SqlDialect.h"
#include "db/ValueText.h"

#include <QDateTime>
#include <QFile>

#include <cmath>

namespace {

// "%.4f", then trailing zeros and a trailing point removed: 12.5, 100, 3.1416, -0.
QString FormatDouble(double v)
{
    // The point stops the loop, so zeros of the whole part survive: 100 gives "100.0000", then
    // "100.", then "100". A tiny negative such as -0.00001 ends as "-0".
    QString s = QString::number(v, 'f', 4);
    while (s.endsWith(QLatin1Char('0')))
        s.chop(1);
    if (s.endsWith(QLatin1Char('.')))
        s.chop(1);
    return s;
}

// Midnight counts as "no time" and is cut off: "2024-03-05 00:00:00" shows as "2024-03-05". A text
// that cannot be parsed is shown as stored.
QString DateText(const QString& stored)
{
    // the stored form "YYYY-MM-DD HH:MM:SS" needs no parsing
    if (stored.size() == 19 && stored[4] == QLatin1Char('-') && stored[7] == QLatin1Char('-')
        && stored[10] == QLatin1Char(' ') && stored[13] == QLatin1Char(':'))
        return stored.endsWith(QLatin1String(" 00:00:00")) ? stored.left(10) : stored;
    const QDateTime dt = SqlDialect::ParseDateText(stored);
    if (!dt.isValid())
        return stored;
    if (dt.time() == QTime(0, 0))
        return dt.toString(QStringLiteral("yyyy-MM-dd"));
    return dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

} // namespace

namespace RecordFields {

// Checks the shape only: "2024-99-99" passes, so Check also asks ValueText::ReadDate. The two
// blanks added at the end let p step past the last character without leaving the array.
bool IsDateText(const QString& textIn)
{
    const QByteArray t = Gbk::Encode(textIn) + "  ";
    if (t.size() - 2 < 8)
        return false;
    auto digit = [&](int i) { return t[i] >= '0' && t[i] <= '9'; };
    auto sep = [&](int i) { return t[i] == '-' || t[i] == '/'; };
    for (int i = 0; i < 4; ++i)
        if (!digit(i))
            return false;
    if (!sep(4))
        return false;
    int p = 5;
    if (!digit(p))
        return false;
    ++p;
    if (digit(p))
        ++p;
    if (!sep(p))
        return false;
    ++p;
    if (!digit(p))
        return false;
    ++p;
    // A second day digit is optional. In "2024-1-5", p ends at 8, the end of the text; in
    // "2024-1-123" it stops at the third digit, which is no blank, and the text is refused.
    if (p < t.size() && digit(p))
        ++p;
    // the day must end the text or be followed by a blank
    return p >= t.size() - 2 || t[p] == ' ';
}

QString Text(const CRecordset& rs, const QString& field)
{
    return Text(rs, rs.RequireField(field));
}

QString Text(const CRecordset& rs, int index)
{
    return TextOf(rs.GetValue(index), rs.GetField(index).type);
}

// The field's type picks the format, not the type of the value; only the default branch looks at
// the value itself.
QString TextOf(const QVariant& v, int type)
{
    if (v.isNull())
        return type == adBoolean ? QStringLiteral("否") : QString();
    QString text;
    switch (type) {
    case adSingle:
    case adDouble:
        text = FormatDouble(v.toDouble());
        break;
    case adBoolean:
        text = v.toBool() ? QStringLiteral("是") : QStringLiteral("否");
        break;
    case adDate:
        text = DateText(v.toString());
        break;
    case adCurrency:
        text = QString::number(v.toDouble(), 'g', 15);
        break;
    default:
        // Fifteen significant digits hide binary rounding: 0.1 + 0.2 shows as 0.3, where the plain
        // conversion would show 0.30000000000000004. Binary data shows as empty text.
        if (v.typeId() == QMetaType::Double)
            text = QString::number(v.toDouble(), 'g', 15);
        else if (v.typeId() == QMetaType::QByteArray)
            text = QString();
        else
            text = v.toString();
    }
    return TextFile::TrimTrailingBlanks(text);
}

QString Set(CRecordset& rs, const QString& field, const QVariant& value)
{
    const int index = rs.RequireField(field);
    const QVariant current = rs.GetValue(index);
    const QString text = (value.isNull() || !value.isValid()) ? QString() : value.toString();
    // Must come before Check, which turns an empty text into "0" for the integer kinds and would
    // so fill a null field.
    if (current.isNull() && text.isEmpty())
        return {}; // a null field stays null
    if (value.isNull() || !value.isValid())
        return {};

    // Check answers a blank date with a null to store; leaving here keeps the old date, so Set
    // cannot clear one.
    if (ValueText::IsBlank(text) && rs.GetField(index).type == adDate)
        return {}; // an empty (or blank) date leaves the field as it is
    QVariant toWrite;
    const QString refusal = Check(rs.GetField(index), value, &toWrite);
    if (!refusal.isEmpty())
        return refusal;
    rs.SetValue(index, toWrite);
    return {};
}

// Presets *toWrite with the value as given and replaces it where the kind needs another form.
// After a refusal its content is not meant for storing.
QString Check(const CDbField& f, const QVariant& value, QVariant* toWrite)
{
    const QString& field = f.name;
    const QString text = (value.isNull() || !value.isValid()) ? QString() : value.toString();
    *toWrite = value;
    const int type = f.type;
    switch (type) {
    case adSmallInt:
    case adInteger:
    case adBigInt:
    case adDouble: {
        const auto refused = [&] {
            return field + QStringLiteral(":") + ValueText::Quoted(text) + QStringLiteral("数据中有非法字符!");
        };
        const ValueText::NumberReading r = ValueText::ReadDecimal(text);
        if (!r.Ok())
            return refused();
        // The limit is written as a negated "less than" so that NaN, for which that comparison is
        // false, is refused as well.
        const double number = r.value;
        // nothing stored holds more to the cent (a quantity or an amount)
        if (!(std::fabs(number) < 1e12))
            return refused();
        // 40000 in an adSmallInt field gets its own message, advising a wider field; the same
        // number passes for adInteger. adBigInt has no limit beyond the general one.
        if (type == adSmallInt && (number > 32767 || number < -32768))
            return field + QStringLiteral(":") + ValueText::Quoted(text)
                   + QStringLiteral("数据超过整型最大值，请将字段改为长整型!");
        if (type == adInteger && (number > 2147483647.0 || number < -2147483648.0))
            return refused();
        // A double is stored as the number read, the integer kinds as the trimmed text, with "0"
        // for an empty one.
        if (type == adDouble)
            *toWrite = number;
        else
            *toWrite = r.status == ValueText::NumberStatus::Empty ? QStringLiteral("0") : text.trimmed();
        break;
    }
    case adDate: {
        if (ValueText::IsBlank(text)) {
            *toWrite = QVariant();
            return {};
        }
        QString dateText = text;
        // Dates typed with points are accepted: "2024.1.5" becomes "2024-1-5". All points are
        // replaced, those after the day too, and a refusal quotes the changed text.
        if (dateText.indexOf(QLatin1Char('.'), 1) > 0)
            dateText.replace(QLatin1Char('.'), QLatin1Char('-'));
        if (!IsDateText(dateText) || !ValueText::ReadDate(dateText))
            return field + QStringLiteral(":") + ValueText::Quoted(dateText)
                   + QStringLiteral("日期中有非法字符,正确的格式是2000-01-01 00:00:00!");
        *toWrite = dateText;
        break;
    }
    // Other kinds pass unchecked with the value as given, adSingle and adCurrency among them.
    default:
        break;
    }
    return {};
}

// For callers that must not go on after a refusal: Set only returns the message, this one leaves
// by exception.
void Write(CRecordset& rs, const QString& field, const QVariant& value)
{
    const QString refusal = Set(rs, field, value);
    if (!refusal.isEmpty())
        throw CDbException(refusal);
}

bool SavePicture(CRecordset& rs, const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = f.readAll();
    // An empty file keeps the picture already stored and still returns true.
    if (!bytes.isEmpty()) {
        rs.SetValue(QStringLiteral("图片"), bytes);
        rs.Update();
    }
    return true;
}

} // namespace RecordFields
