/*
 * Reads numbers and dates out of texts and writes numbers as texts. There are three ways of
 * reading: ReadDecimal takes plain digits only and refuses the rest, ReadStored and
 * ReadStoredInteger take the whole of a stored value, exponent included for the former, and
 * Leading and LeadingInteger take what a text begins with and give 0 when that is no number.
 * Except in LeadingInteger, the digits are turned into ASCII where needed and read by
 * std::from_chars, which does not depend on the locale. Nothing is kept between calls.
 */
#include "db/ValueText.h"

#include "db/DbValues.h"
#include "db/SqlDialect.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace ValueText {

namespace {

bool IsBlank(QChar c)
{
    // Line breaks are not blanks here; Leading and LeadingInteger skip them by tests of their own.
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

bool IsDigit(QChar c)
{
    // Unlike QChar::isDigit this takes ASCII digits only, the ones from_chars can read.
    return c.unicode() >= '0' && c.unicode() <= '9';
}

// The ASCII form of a text of digits, signs, points and exponent letters; false when it
// holds anything else or is too long to be a number.
bool AsciiNumberText(QStringView text, QByteArray& out)
{
    // Only the length and the ASCII range are tested here; a letter passes and is left to the
    // caller or the number parser.
    if (text.size() > 400)
        return false;
    out.resize(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        if (u >= 0x80)
            return false;
        out[i] = char(u);
    }
    return true;
}

// The bounds of a text without its blanks around.
void TrimBlanks(QStringView text, qsizetype& b, qsizetype& e)
{
    b = 0;
    e = text.size();
    while (b < e && IsBlank(text[b]))
        ++b;
    while (e > b && IsBlank(text[e - 1]))
        --e;
}

// The stored text without its blanks around, as ASCII; false when nothing is left or a
// character is no ASCII one.
bool TrimmedAscii(QStringView text, QByteArray& ascii)
{
    qsizetype b, e;
    TrimBlanks(text, b, e);
    return b < e && AsciiNumberText(text.mid(b, e - b), ascii);
}

// The value of plain digits with at most one point; nullopt beyond the range of a double (a
// magnitude of 1e308 and more). A value too small for a double is 0.
std::optional<double> ParseAscii(const char* b, const char* e)
{
    double v = 0;
    const auto r = std::from_chars(b, e, v, std::chars_format::fixed);
    // from_chars reports too large and too small alike, so the digits decide: 1 followed by 309
    // zeros has a 1 before the point and gives nullopt, while 0.00…1 with 350 zeros gives 0.
    if (r.ec == std::errc::result_out_of_range) {
        // too large when a digit other than 0 stands before the point
        for (const char* p = b; p < e && *p != '.'; ++p)
            if (*p >= '1' && *p <= '9')
                return std::nullopt;
        return 0.0;
    }
    if (r.ec != std::errc() || !std::isfinite(v))
        return std::nullopt;
    return v;
}

} // namespace

NumberReading ReadDecimal(QStringView text)
{
    qsizetype b, e;
    TrimBlanks(text, b, e);
    if (b == e)
        return {NumberStatus::Empty, 0.0};
    // Only a minus is stepped over; a plus fails in the loop below.
    qsizetype i = b;
    if (text[i] == QLatin1Char('-'))
        ++i;
    int digits = 0, points = 0;
    for (qsizetype j = i; j < e; ++j) {
        if (IsDigit(text[j]))
            ++digits;
        else if (text[j] == QLatin1Char('.') && ++points == 1)
            continue;
        else
            return {};
    }
    // Refuses a lone "-" or ".".
    if (digits == 0)
        return {};
    QByteArray ascii;
    if (!AsciiNumberText(text.mid(b, e - b), ascii))
        return {};
    const char* s = ascii.constData();
    // The sign is kept out of ParseAscii, which expects digits and a point only.
    const bool negative = *s == '-';
    const std::optional<double> v = ParseAscii(s + (negative ? 1 : 0), s + ascii.size());
    if (!v)
        return {}; // beyond any number a field holds: refused, never read as 0
    return {NumberStatus::Ok, negative ? -*v : *v};
}

std::optional<double> Decimal(QStringView text)
{
    const NumberReading r = ReadDecimal(text);
    if (!r.Ok())
        return std::nullopt;
    return r.value;
}

bool IsDecimal(QStringView text)
{
    return ReadDecimal(text).Ok();
}

std::optional<double> ReadStored(const char* text, qsizetype len)
{
    if (!text || len <= 0)
        return std::nullopt;
    const char* b = text;
    const char* e = text + len;
    // from_chars accepts no leading plus, so it is stepped over here.
    if (*b == '+') // the engines write none; other programs' files may
        ++b;
    double v = 0;
    const auto r = std::from_chars(b, e, v);
    if (r.ec == std::errc::result_out_of_range) {
        // beyond the double range: the sign decides the infinity, a tiny value is 0
        const bool negative = *b == '-';
        const char* p = b + (negative ? 1 : 0);
        bool big = true;
        for (const char* q = p; q < e; ++q)
            if (*q == 'e' || *q == 'E') {
                // 1e400 has a 4 after the e and becomes infinity, -1e400 minus infinity, and
                // 1e-400 becomes 0. ReadDecimal, by contrast, gives no value for a number that is
                // too large.
                big = q + 1 < e && q[1] != '-';
                break;
            }
        const double inf = std::numeric_limits<double>::infinity();
        return big ? (negative ? -inf : inf) : 0.0;
    }
    // The whole text must be used up: 12a is no number. Blanks count as well, as only the
    // QStringView overload trims them.
    if (r.ec != std::errc() || r.ptr != e)
        return std::nullopt;
    return v;
}

std::optional<double> ReadStored(QStringView text)
{
    QByteArray ascii;
    if (!TrimmedAscii(text, ascii))
        return std::nullopt;
    return ReadStored(ascii.constData(), ascii.size());
}

std::optional<qlonglong> ReadStoredInteger(const char* text, qsizetype len)
{
    if (!text || len <= 0)
        return std::nullopt;
    const char* b = text;
    if (*b == '+')
        ++b;
    qlonglong v = 0;
    const auto r = std::from_chars(b, text + len, v);
    // 5.0 is refused because reading stops at the point, and a value beyond 64 bits gives nullopt
    // instead of a rounded one.
    if (r.ec != std::errc() || r.ptr != text + len)
        return std::nullopt;
    return v;
}

std::optional<qlonglong> ReadStoredInteger(QStringView text)
{
    QByteArray ascii;
    if (!TrimmedAscii(text, ascii))
        return std::nullopt;
    return ReadStoredInteger(ascii.constData(), ascii.size());
}

bool IsBlank(QStringView text)
{
    // An empty text counts as blank; one with a line break does not.
    for (const QChar c : text)
        if (!IsBlank(c))
            return false;
    return true;
}

QString Quoted(QStringView text)
{
    qsizetype end = 0;
    while (end < text.size() && text[end] != QLatin1Char('\n') && text[end] != QLatin1Char('\r'))
        ++end;
    // Anything after the first line counts as cut: "ab", a line break and "cd" give "ab…".
    const bool cut = end < text.size() || end > kQuotedChars;
    QString quoted = text.left(std::min<qsizetype>(end, kQuotedChars)).toString();
    if (cut)
        quoted += QChar(0x2026); // …
    return quoted;
}

QString WithoutTrailingZeros(QString s)
{
    // Without a point the zeros belong to the number, so 100 stays, while 3.000 becomes 3. and
    // then 3. The text must not be in exponent form, whose last zeros would be lost.
    if (s.contains(QLatin1Char('.'))) {
        while (s.endsWith(QLatin1Char('0')))
            s.chop(1);
        if (s.endsWith(QLatin1Char('.')))
            s.chop(1);
    }
    return s;
}

QString PlainText(double value)
{
    // 15 significant digits hide binary rounding: 0.1 + 0.2 gives 0.3. Zero and infinity leave at
    // the next test, so log10 never sees them.
    QString s = QString::number(value, 'g', 15);
    if (!std::isfinite(value) || !s.contains(QLatin1Char('e')))
        return s;
    // the exponent form: the same 15 significant digits written out
    const int exponent = int(std::floor(std::log10(std::fabs(value))));
    // For 0.00001234 the exponent is -5 and 19 decimals are written, which reach the 15th
    // significant digit; the zeros then go. For 1e15 the -1 is raised to 0. The smallest double
    // needs 14 + 324 = 338, within the limit.
    const int decimals = std::clamp(14 - exponent, 0, 340);
    return WithoutTrailingZeros(QString::number(value, 'f', decimals));
}

QString ShortText(double value)
{
    // %f writes six decimals, so 2.5 passes through 2.500000, and -0.0000001 comes out as -0,
    // which the next test turns into 0.
    QString s = WithoutTrailingZeros(QString::asprintf("%f", value));
    if (s == QLatin1String("-0"))
        s = QStringLiteral("0");
    return s;
}

double Leading(QStringView text)
{
    qsizetype i = 0;
    while (i < text.size() && (IsBlank(text[i]) || text[i] == QLatin1Char('\n') || text[i] == QLatin1Char('\r')))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+'))) {
        negative = text[i] == QLatin1Char('-');
        ++i;
    }
    const qsizetype start = i;
    int digits = 0;
    bool point = false;
    // Stops at the first character that does not fit: 12.5kg gives 12.5, and 1e5 gives 1, as no
    // exponent is read.
    for (; i < text.size(); ++i) {
        if (IsDigit(text[i]))
            ++digits;
        else if (text[i] == QLatin1Char('.') && !point)
            point = true;
        else
            break;
    }
    if (digits == 0)
        return 0.0;
    QByteArray ascii;
    if (!AsciiNumberText(text.mid(start, i - start), ascii))
        return 0.0;
    const std::optional<double> v = ParseAscii(ascii.constData(), ascii.constData() + ascii.size());
    if (!v)
        return 0.0;
    return negative ? -*v : *v;
}

qlonglong LeadingInteger(QStringView text)
{
    qsizetype i = 0;
    while (i < text.size() && (IsBlank(text[i]) || text[i] == QLatin1Char('\n') || text[i] == QLatin1Char('\r')))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+'))) {
        negative = text[i] == QLatin1Char('-');
        ++i;
    }
    qlonglong v = 0;
    for (; i < text.size() && IsDigit(text[i]); ++i) {
        const int d = text[i].unicode() - '0';
        // Tests before multiplying, so v never overflows: 9223372036854775807 is still read, and
        // one more gives 0. As v stays within the positive range, negating it is always possible.
        if (v > (std::numeric_limits<qlonglong>::max() - d) / 10)
            return 0;
        v = v * 10 + d;
    }
    return negative ? -v : v;
}

std::optional<QDateTime> ReadDate(QStringView text)
{
    const QString t = text.toString();
    if (!DbValues::HasDateShape(t))
        return std::nullopt;
    // Having the shape of a date is not enough; the parsed value must be valid too, so
    // HasDateShape alone does not promise a result here.
    const QDateTime dt = SqlDialect::ParseDateText(t);
    if (!dt.isValid())
        return std::nullopt;
    return dt;
}

bool HasDateShape(QStringView text)
{
    return DbValues::HasDateShape(text.toString());
}

} // namespace ValueText
