/*
 * Checks date texts, brings them to the stored form, and passes statements on to JetSql for
 * translation. ParseDateText and NormalizeDateText both rest on ParseDateParts, so they accept and
 * refuse the same texts; the first builds a QDateTime from the parts, the second writes the digits
 * out directly. Nothing is kept between calls.
 */
#include "db/SqlDialect.h"

#include "db/DbTypes.h"

namespace SqlDialect {

namespace {

// Reads an unsigned decimal number at pos; returns -1 when there is none.
int ReadNumber(const QString& s, int& pos, int maxDigits)
{
    int value = 0, digits = 0;
    // isDigit also accepts digits of other scripts, whose codes minus '0' would give a wrong
    // value, hence the limit to ASCII. A digit beyond maxDigits stays unread for the caller to
    // refuse.
    while (pos < s.size() && s[pos].isDigit() && s[pos].unicode() < 128 && digits < maxDigits) {
        value = value * 10 + (s[pos].unicode() - '0');
        ++pos;
        ++digits;
    }
    return digits ? value : -1;
}

void SkipBlanks(const QString& s, int& pos)
{
    while (pos < s.size() && (s[pos] == QLatin1Char(' ') || s[pos] == QLatin1Char('\t')))
        ++pos;
}

} // namespace

namespace {
struct DateParts {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
};

// Splits and checks a date text without touching time zones (which is slow).
bool ParseDateParts(const QString& textIn, DateParts& out)
{
    QString text = textIn.trimmed();
    int pos = 0;
    const int year = ReadNumber(text, pos, 4);
    // The year needs exactly four digits and something after it: "11-3-5" stops at pos 2 and is
    // refused.
    if (year < 0 || pos != 4 || pos >= text.size())
        return false;
    const QChar sep1 = text[pos];
    if (sep1 != QLatin1Char('-') && sep1 != QLatin1Char('/') && sep1 != QLatin1Char('.'))
        return false;
    ++pos;
    const int month = ReadNumber(text, pos, 2);
    if (month < 0 || pos >= text.size())
        return false;
    const QChar sep2 = text[pos];
    // The two separators are checked apart, so "2011-3/5" passes too.
    if (sep2 != QLatin1Char('-') && sep2 != QLatin1Char('/') && sep2 != QLatin1Char('.'))
        return false;
    ++pos;
    const int day = ReadNumber(text, pos, 2);
    if (day < 0)
        return false;
    if (!QDate::isValid(year, month, day) || month < 1 || month > 12)
        return false;
    int h = 0, m = 0, sec = 0;
    if (pos < text.size()) {
        if (text[pos] != QLatin1Char(' ') && text[pos] != QLatin1Char('T'))
            return false;
        SkipBlanks(text, ++pos);
        if (pos < text.size()) {
            // The hour may stand alone: "2011-3-5 8" gives 08:00:00.
            h = ReadNumber(text, pos, 2);
            if (h < 0)
                return false;
            if (pos < text.size() && text[pos] == QLatin1Char(':')) {
                ++pos;
                m = ReadNumber(text, pos, 2);
                if (m < 0)
                    return false;
                if (pos < text.size() && text[pos] == QLatin1Char(':')) {
                    ++pos;
                    sec = ReadNumber(text, pos, 2);
                    if (sec < 0)
                        return false;
                    // fractions of a second are dropped
                    if (pos < text.size() && text[pos] == QLatin1Char('.')) {
                        ++pos;
                        while (pos < text.size() && text[pos].isDigit())
                            ++pos;
                    }
                }
            }
            SkipBlanks(text, pos);
            // Any rest refuses the whole text, such as the last digit of "8:055" or a "PM".
            if (pos != text.size())
                return false;
        }
    }
    if (!QTime::isValid(h, m, sec))
        return false;
    // Written only on success; a refused text leaves out as it was.
    out = {year, month, day, h, m, sec};
    return true;
}

void AppendNumber(QChar*& p, int value, int digits)
{
    // Filled from the last digit back, so 5 in two digits becomes "05"; p then moves past them for
    // the next part.
    for (int i = digits - 1; i >= 0; --i) {
        p[i] = QLatin1Char(char('0' + value % 10));
        value /= 10;
    }
    p += digits;
}
} // namespace

QDateTime ParseDateText(const QString& text)
{
    DateParts p;
    if (!ParseDateParts(text, p))
        return {};
    return QDateTime(QDate(p.y, p.mo, p.d), QTime(p.h, p.mi, p.s));
}



QString FormatStoredDate(const QDateTime& dt)
{
    // Must keep the same layout as NormalizeDateText, or stored texts would no longer compare like
    // their dates.
    return dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString NormalizeDateText(const QString& text)
{
    DateParts p;
    if (!ParseDateParts(text, p))
        return {};
    // 14 digits and 5 separators make 19; the buffer starts uninitialised, so every position must
    // be written below. "2011/3/5 8:5" becomes "2011-03-05 08:05:00".
    QString out(19, Qt::Uninitialized);
    QChar* c = out.data();
    AppendNumber(c, p.y, 4);
    *c++ = QLatin1Char('-');
    AppendNumber(c, p.mo, 2);
    *c++ = QLatin1Char('-');
    AppendNumber(c, p.d, 2);
    *c++ = QLatin1Char(' ');
    AppendNumber(c, p.h, 2);
    *c++ = QLatin1Char(':');
    AppendNumber(c, p.mi, 2);
    *c++ = QLatin1Char(':');
    AppendNumber(c, p.s, 2);
    return out;
}

QString Translate(const QString& sql)
{
    // With no engine named, the statement is translated for SQLite.
    return JetSql::Translate(sql, SqlEngine::SQLite);
}

QString Translate(const QString& sql, SqlEngine engine)
{
    return JetSql::Translate(sql, engine);
}

QString Translate(const QString& sql, SqlEngine engine, const QSet<QString>& dateColumns)
{
    return JetSql::Translate(sql, engine, dateColumns);
}

} // namespace SqlDialect
