#include "db/SqlDialect.h"

#include "db/DbTypes.h"

#include <QRegularExpression>

namespace SqlDialect {

namespace {

// Reads an unsigned decimal number at pos; returns -1 when there is none.
int ReadNumber(const QString& s, int& pos, int maxDigits)
{
    int value = 0, digits = 0;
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

// Rewrites the keyword forms in a stretch of SQL that holds no quoted text.
QString TranslatePlain(QString part)
{
    static const QRegularExpression deleteStar(QStringLiteral("\\bDELETE\\s+\\*\\s+FROM\\b"),
                                               QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression falseWord(QStringLiteral("\\bfalse\\b"),
                                              QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression trueWord(QStringLiteral("\\btrue\\b"),
                                             QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression identity(QStringLiteral("\\bint\\s+IDENTITY\\s*\\(\\s*\\d+\\s*,\\s*\\d+\\s*\\)"),
                                             QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression dateType(QStringLiteral("(\\bCOLUMN\\s+\\S+\\s+)date\\b"),
                                             QRegularExpression::CaseInsensitiveOption);
    part.replace(deleteStar, QStringLiteral("DELETE FROM"));
    part.replace(falseWord, QStringLiteral("0"));
    part.replace(trueWord, QStringLiteral("-1"));
    part.replace(identity, QStringLiteral("INTEGER"));
    part.replace(dateType, QStringLiteral("\\1DATETIME"));
    return part;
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
            if (pos != text.size())
                return false;
        }
    }
    if (!QTime::isValid(h, m, sec))
        return false;
    out = {year, month, day, h, m, sec};
    return true;
}

void AppendNumber(QChar*& p, int value, int digits)
{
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
    return dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString NormalizeDateText(const QString& text)
{
    DateParts p;
    if (!ParseDateParts(text, p))
        return {};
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
    QString out;
    out.reserve(sql.size() + 16);
    QString plain;
    const int n = sql.size();
    int i = 0;
    auto flushPlain = [&]() {
        if (!plain.isEmpty()) {
            out += TranslatePlain(plain);
            plain.clear();
        }
    };
    while (i < n) {
        const QChar c = sql[i];
        if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('[')) {
            flushPlain();
            const QChar close = c == QLatin1Char('[') ? QLatin1Char(']') : c;
            int j = i + 1;
            while (j < n) {
                if (sql[j] == close) {
                    if (close != QLatin1Char(']') && j + 1 < n && sql[j + 1] == close) {
                        j += 2; // doubled quote inside a text
                        continue;
                    }
                    break;
                }
                ++j;
            }
            out += sql.mid(i, j - i + 1);
            i = j + 1;
        } else if (c == QLatin1Char('#')) {
            flushPlain();
            const int j = sql.indexOf(QLatin1Char('#'), i + 1);
            if (j < 0)
                throw CDbException(QStringLiteral("日期语法错误: %1").arg(sql.mid(i)));
            const QString literal = sql.mid(i + 1, j - i - 1);
            const QString stored = NormalizeDateText(literal);
            if (stored.isEmpty())
                throw CDbException(QStringLiteral("日期语法错误: #%1#").arg(literal));
            out += QLatin1Char('\'') + stored + QLatin1Char('\'');
            i = j + 1;
        } else {
            plain += c;
            ++i;
        }
    }
    flushPlain();

    // SELECT TOP n … → SELECT … LIMIT n
    static const QRegularExpression top(QStringLiteral("^\\s*SELECT\\s+TOP\\s+(\\d+)\\s+"),
                                        QRegularExpression::CaseInsensitiveOption);
    const auto m = top.match(out);
    if (m.hasMatch()) {
        QString limit = m.captured(1);
        out = QStringLiteral("SELECT ") + out.mid(m.capturedEnd());
        while (out.endsWith(QLatin1Char(';')) || out.endsWith(QLatin1Char(' ')))
            out.chop(1);
        out += QStringLiteral(" LIMIT ") + limit;
    }
    return out;
}

} // namespace SqlDialect
