// The runtime side of the classic query functions: text conversion, Format, date
// arithmetic and the jet_* functions that SQLite connections get.
#include "db/JetFunctions.h"

#include "db/SqlDialect.h"
#include "db/ValueText.h"

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <sqlite3.h>

namespace JetSql {

namespace {

// Day 0 of the classic date serial numbers.
const QDate kSerialEpoch(1899, 12, 30);

// Tests only the length, the separators and the first and last characters, so a match does not
// prove that the date exists. ValueText needs no more than this to decide whether a midnight time
// can be cut off.
bool IsStoredDateShape(const QString& s)
{
    return s.size() == 19 && s[4] == QLatin1Char('-') && s[7] == QLatin1Char('-') && s[10] == QLatin1Char(' ')
        && s[13] == QLatin1Char(':') && s[16] == QLatin1Char(':') && s[0].isDigit() && s[18].isDigit();
}

// Whole numbers below 1e15 go through qint64, so 3.0 reads "3" and -0.0 reads "0". Everything else
// gets 15 significant digits, which hides binary noise (0.1 + 0.2 reads "0.3"), and a capital E in
// the exponent, as in "1E+20".
QString NumberText(double v)
{
    if (std::isfinite(v) && v == std::floor(v) && std::fabs(v) < 1e15)
        return QString::number(qint64(v));
    QString s = QString::number(v, 'g', 15);
    return s.replace(QLatin1Char('e'), QLatin1Char('E'));
}

// Reads a value as a date: stored or typed date texts, and serial day numbers.
bool ValueDate(const QVariant& v, QDateTime& out)
{
    if (v.isNull())
        return false;
    switch (v.typeId()) {
    case QMetaType::Double: case QMetaType::LongLong: case QMetaType::Int: {
        // The whole part counts days from kSerialEpoch and the fraction is the time of day.
        // 45000.75 gives 2023-03-15, and 0.75 * 86400 = 64800 seconds make it 18:00:00. Rounding
        // the seconds matters because a fraction stored slightly too low would otherwise lose a
        // second.
        const double serial = v.toDouble();
        const double days = std::floor(serial);
        const qint64 secs = qint64(std::llround((serial - days) * 86400.0));
        out = QDateTime(kSerialEpoch.addDays(qint64(days)), QTime(0, 0)).addSecs(secs);
        return out.isValid();
    }
    default:
        break;
    }
    out = SqlDialect::ParseDateText(v.toString());
    return out.isValid();
}

// Decimal digits of |v| rounded to 15 significant digits, as classic Format sees a double:
// intDigits before the point, fracDigits after it (no exponent).
void DecimalDigits(double av, QString& intDigits, QString& fracDigits)
{
    // The exponent form always yields 15 digits, which are then cut at the decimal point. 1234.5
    // becomes "1.23450000000000e+03": the exponent 3 puts four digits in intDigits ("1234"), and
    // the rest, stripped of zeros, leaves "5".
    const QString e = QString::number(av, 'e', 14); // d.dddddddddddddde±xx
    const int ePos = e.indexOf(QLatin1Char('e'));
    QString mant = e.left(ePos);
    mant.remove(QLatin1Char('.'));
    const int exp = e.mid(ePos + 1).toInt();
    if (exp >= 0) {
        // From 1e15 up the 15 digits do not reach the decimal point, so zeros fill the missing
        // places.
        if (mant.size() <= exp + 1)
            mant += QString(exp + 1 - mant.size(), QLatin1Char('0'));
        intDigits = mant.left(exp + 1);
        fracDigits = mant.mid(exp + 1);
    } else {
        // Below 1 the leading zeros of the fraction are put back: 0.05 has exponent -2, so one
        // zero goes before the mantissa and fracDigits ends as "05".
        intDigits = QStringLiteral("0");
        fracDigits = QString(-exp - 1, QLatin1Char('0')) + mant;
    }
    while (fracDigits.endsWith(QLatin1Char('0')))
        fracDigits.chop(1);
}

// Rounds the digit strings half away from zero to `decimals` places.
void RoundDigits(QString& intDigits, QString& fracDigits, int decimals)
{
    // Too few digits means there is nothing to round, only zeros to add. On return fracDigits has
    // exactly `decimals` characters in either case.
    if (fracDigits.size() <= decimals) {
        fracDigits += QString(decimals - fracDigits.size(), QLatin1Char('0'));
        return;
    }
    // The first digit cut off decides alone, because the digits are decimal text of the magnitude:
    // 5 or more rounds up.
    const bool up = fracDigits[decimals].unicode() >= '5';
    fracDigits.truncate(decimals);
    if (!up)
        return;
    // Both parts are joined so that a carry can cross the point. 99.95 to one place: "99" and "9"
    // make "999", every 9 turns to 0, a 1 goes in front, and "1000" splits into "100" and "0".
    QString all = intDigits + fracDigits;
    int i = all.size() - 1;
    for (; i >= 0; --i) {
        if (all[i] == QLatin1Char('9')) {
            all[i] = QLatin1Char('0');
        } else {
            all[i] = QChar(all[i].unicode() + 1);
            break;
        }
    }
    if (i < 0)
        all.prepend(QLatin1Char('1'));
    intDigits = all.left(all.size() - decimals);
    fracDigits = all.right(decimals);
}

bool IsDigitPlaceholder(QChar c)
{
    return c == QLatin1Char('0') || c == QLatin1Char('#');
}

// Splits a format at ';' outside quotes.
QStringList Sections(const QString& pattern)
{
    // Escapes and quotes are copied unchanged into the section, since FormatNumberSection
    // interprets them later. An escaped character is taken together with its backslash, so \; does
    // not split and \" does not open a quotation.
    QStringList out;
    QString cur;
    bool quoted = false;
    for (int i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern[i];
        if (c == QLatin1Char('"'))
            quoted = !quoted;
        if (!quoted && c == QLatin1Char('\\') && i + 1 < pattern.size()) {
            cur += c;
            cur += pattern[++i];
            continue;
        }
        if (!quoted && c == QLatin1Char(';')) {
            out << cur;
            cur.clear();
            continue;
        }
        cur += c;
    }
    // The last piece is added even when empty, so the list has at least one entry and FormatNumber
    // can read sec[0] without a check.
    out << cur;
    return out;
}

// One numeric section: literal text around 0/# placeholders with ',' grouping, '.', '%'.
QString FormatNumberSection(double av, const QString& section)
{
    // One pass over the section gathers the literals and the digit counts, and the number is built
    // afterwards. Literals before the first placeholder go to prefix, later ones to suffix. minInt
    // is the number of 0 places before the point, maxDec the number of places after it, and minDec
    // the places that must be shown even when zero.
    QString prefix, suffix;
    int minInt = 0, minDec = 0, maxDec = 0;
    bool seenDigit = false, seenPoint = false, grouping = false, percent = false;
    for (int i = 0; i < section.size(); ++i) {
        const QChar c = section[i];
        QString literal;
        if (c == QLatin1Char('"')) {
            const int j = section.indexOf(QLatin1Char('"'), i + 1);
            literal = section.mid(i + 1, (j < 0 ? section.size() : j) - i - 1);
            // Set to the closing quote, which the loop's own increment then steps over; without a
            // closing quote the rest of the section is literal.
            i = j < 0 ? section.size() : j;
        } else if (c == QLatin1Char('\\') && i + 1 < section.size()) {
            literal = section[++i];
        } else if (IsDigitPlaceholder(c)) {
            seenDigit = true;
            if (seenPoint) {
                // A 0 makes every place up to it required, while # only allows one: "0.0#" gives
                // minDec 1 and maxDec 2, so 2.5 shows as "2.5" and 2.75 as "2.75".
                ++maxDec;
                if (c == QLatin1Char('0'))
                    minDec = maxDec;
            } else if (c == QLatin1Char('0')) {
                ++minInt;
            }
            continue;
        } else if (c == QLatin1Char('.') && !seenPoint && (seenDigit || (i + 1 < section.size() && IsDigitPlaceholder(section[i + 1])))) {
            // A point counts as the decimal point only after a digit place or right before one;
            // otherwise it is a literal. Setting seenDigit makes ".00" work without a whole-number
            // place.
            seenPoint = true;
            seenDigit = true;
            continue;
        } else if (c == QLatin1Char(',') && seenDigit && !seenPoint) {
            // The comma is only a switch: its position does not matter, and groups are always of
            // three.
            grouping = true;
            continue;
        } else {
            // Reached only outside quotes and escapes, so a quoted % is shown without scaling the
            // number.
            if (c == QLatin1Char('%'))
                percent = true;
            literal = c;
        }
        (seenDigit ? suffix : prefix) += literal;
    }
    // Scaling comes before rounding, so the decimals belong to the percentage: 0.1234 with "0.0%"
    // becomes 12.34 and then "12.3%".
    if (percent)
        av *= 100.0;
    // A section without placeholders is pure text and does not show the number at all.
    if (!seenDigit)
        return prefix + suffix;
    QString intDigits, fracDigits;
    DecimalDigits(av, intDigits, fracDigits);
    RoundDigits(intDigits, fracDigits, maxDec);
    // RoundDigits filled fracDigits to maxDec places; the zeros that only # places asked for go
    // away again.
    while (fracDigits.size() > minDec && fracDigits.endsWith(QLatin1Char('0')))
        fracDigits.chop(1);
    // Without a 0 before the point a zero whole part disappears: 0.5 with "#.##" shows ".5".
    if (intDigits == QLatin1String("0") && minInt == 0)
        intDigits.clear();
    if (intDigits.size() < minInt)
        intDigits.prepend(QString(minInt - intDigits.size(), QLatin1Char('0')));
    // Commas go in from the right so that earlier positions stay valid: "1234567" gets one at 4
    // and then at 1, giving "1,234,567". The test p > 0 keeps a comma from leading the number.
    if (grouping)
        for (int p = intDigits.size() - 3; p > 0; p -= 3)
            intDigits.insert(p, QLatin1Char(','));
    QString body = intDigits;
    if (seenPoint)
        body += QLatin1Char('.') + fracDigits;
    return prefix + body + suffix;
}

// The position of "E+", "E-", "e+" or "e-" outside quotes, or -1.
int ExponentMark(const QString& section)
{
    // Stops one character before the end, because the mark needs a sign after the E. A plain E
    // without + or - is ordinary text.
    bool quoted = false;
    for (int i = 0; i + 1 < section.size(); ++i) {
        const QChar c = section[i];
        if (c == QLatin1Char('"'))
            quoted = !quoted;
        if (!quoted && c == QLatin1Char('\\'))
            ++i;
        else if (!quoted && (c == QLatin1Char('E') || c == QLatin1Char('e'))
                 && (section[i + 1] == QLatin1Char('+') || section[i + 1] == QLatin1Char('-')))
            return i;
    }
    return -1;
}

// "0.00E+00": a mantissa with as many whole digits as the pattern has, and an exponent.
QString FormatScientific(double av, const QString& section, int mark)
{
    const QString mantissa = section.left(mark);
    // Skips the two characters of the mark, the E and its sign.
    const QString expPattern = section.mid(mark + 2);
    int wholeDigits = 0;
    for (const QChar c : mantissa) {
        if (c == QLatin1Char('.'))
            break;
        if (IsDigitPlaceholder(c))
            ++wholeDigits;
    }
    // A mantissa without a whole place, such as ".00", is treated as having one; zero would shift
    // the exponent up by one.
    wholeDigits = qMax(wholeDigits, 1);
    // Chosen so that the mantissa has wholeDigits digits before the point: 12345 with one place
    // gives 4 and a mantissa of 1.2345, with two places 3 and 12.345. Zero is handled apart
    // because it has no logarithm.
    int exp = av == 0.0 ? 0 : int(std::floor(std::log10(av))) - (wholeDigits - 1);
    QString m = FormatNumberSection(av / std::pow(10.0, exp), mantissa);
    // rounding may carry into one more whole digit (9.999 -> 10.00)
    if (av != 0.0 && FormatNumberSection(av / std::pow(10.0, exp), QString(wholeDigits, QLatin1Char('0'))).size() > wholeDigits) {
        ++exp;
        m = FormatNumberSection(av / std::pow(10.0, exp), mantissa);
    }
    int expDigits = 0;
    while (expDigits < expPattern.size() && IsDigitPlaceholder(expPattern[expDigits]))
        ++expDigits;
    // "E+" shows either sign, "E-" only a minus. The exponent is padded to its number of
    // placeholders, so "E+00" writes 4 as "+04", and whatever follows them is appended as it
    // stands.
    QString sign = exp < 0 ? QStringLiteral("-") : (section[mark + 1] == QLatin1Char('+') ? QStringLiteral("+") : QString());
    return m + section[mark] + sign + QString::number(std::abs(exp)).rightJustified(qMax(expDigits, 1), QLatin1Char('0'))
        + expPattern.mid(expDigits);
}

QString FormatSection(double av, const QString& section)
{
    const int mark = ExponentMark(section);
    return mark < 0 ? FormatNumberSection(av, section) : FormatScientific(av, section, mark);
}

// Picks the section by sign: first for positive, second for negative, third for zero. A section
// that is missing or empty falls back to the first.
QString FormatNumber(double v, const QString& pattern)
{
    if (!std::isfinite(v))
        return NumberText(v);
    const QStringList sec = Sections(pattern);
    if (v == 0.0 && sec.size() >= 3 && !sec[2].isEmpty())
        return FormatSection(0.0, sec[2]);
    if (v < 0) {
        // The negative section gets the magnitude and no automatic minus, so it must carry its own
        // sign or brackets, as the currency pattern in Format does.
        if (sec.size() >= 2 && !sec[1].isEmpty())
            return FormatSection(-v, sec[1]);
        const QString s = FormatSection(-v, sec[0]);
        // a value that rounds to zero loses its sign
        static const QRegularExpression nonZero(QStringLiteral("[1-9]"));
        return s.contains(nonZero) ? QLatin1Char('-') + s : s;
    }
    return FormatSection(v, sec[0]);
}

// Begins with Sunday: Qt numbers Monday 1 to Sunday 7, so dayOfWeek() % 7 is 0 for Sunday and fits
// as the index.
const char* const kWeekdays[] = {"日", "一", "二", "三", "四", "五", "六"};
const char* const kMonths[] = {"一", "二", "三", "四", "五", "六", "七", "八", "九", "十", "十一", "十二"};

QString WeekdayName(const QDate& d)
{
    return QString::fromUtf8(kWeekdays[d.dayOfWeek() % 7]);
}

QString Pad2(int v)
{
    return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0'));
}

// A time of exactly midnight is taken as no time, so only the date is shown.
QString DisplayDate(const QDateTime& dt)
{
    const QString date = dt.date().toString(QStringLiteral("yyyy-MM-dd"));
    return dt.time() == QTime(0, 0) ? date : date + dt.time().toString(QStringLiteral(" HH:mm:ss"));
}

// Counts how often c repeats from i on, in either case; c must be given in lower case.
int CountRun(const QString& p, int i, QChar c)
{
    int n = 0;
    while (i + n < p.size() && p[i + n].toLower() == c)
        ++n;
    return n;
}

// Reads the pattern from left to right and at each position takes the longest token it knows; a
// letter that starts no token is copied. Quoted text, escapes and the half-day marks come first,
// because their letters would otherwise be read as date parts (the M of "AM/PM" as a month).
QString FormatDate(const QDateTime& dt, const QString& pattern)
{
    const QDate d = dt.date();
    const QTime t = dt.time();
    // 12-hour clock when the pattern names the half of the day
    const QString upper = pattern.toUpper();
    const bool twelve = upper.contains(QLatin1String("AM/PM")) || upper.contains(QLatin1String("A/P"))
        || upper.contains(QLatin1String("AMPM"));
    // On the 12-hour clock both midnight and noon show as 12: hour 0 gives 12, 13 gives 1.
    const int hour = twelve ? (t.hour() % 12 == 0 ? 12 : t.hour() % 12) : t.hour();
    QString out;
    // Decides what m means: directly after an hour it is minutes, elsewhere the month. In
    // "yyyy-mm-dd hh:mm" the first mm is the month and the second the minutes.
    bool afterHour = false;
    for (int i = 0; i < pattern.size();) {
        const QChar c = pattern[i];
        const QChar lc = c.toLower();
        if (c == QLatin1Char('"')) {
            const int j = pattern.indexOf(QLatin1Char('"'), i + 1);
            out += pattern.mid(i + 1, (j < 0 ? pattern.size() : j) - i - 1);
            i = j < 0 ? pattern.size() : j + 1;
            continue;
        }
        if (c == QLatin1Char('\\') && i + 1 < pattern.size()) {
            out += pattern[i + 1];
            i += 2;
            continue;
        }
        if (upper.mid(i, 5) == QLatin1String("AM/PM")) {
            const bool am = t.hour() < 12;
            // Taken from the pattern and not from a constant, so the case is kept: "am/pm" writes
            // "am" or "pm".
            const QString word = pattern.mid(i, 5);
            out += am ? word.left(2) : word.right(2);
            i += 5;
            continue;
        }
        if (upper.mid(i, 4) == QLatin1String("AMPM")) {
            out += t.hour() < 12 ? QStringLiteral("上午") : QStringLiteral("下午");
            i += 4;
            continue;
        }
        if (upper.mid(i, 3) == QLatin1String("A/P")) {
            const QString word = pattern.mid(i, 3);
            out += t.hour() < 12 ? word.left(1) : word.right(1);
            i += 3;
            continue;
        }
        int n = 0;
        if (lc == QLatin1Char('y')) {
            n = CountRun(pattern, i, lc);
            // Three or more y give the four-digit year and use up at most four letters; two give
            // the last two digits, and a single one the day of the year.
            if (n >= 3)
                out += QString::number(d.year()).rightJustified(4, QLatin1Char('0')), n = qMin(n, 4);
            else if (n == 2)
                out += Pad2(d.year() % 100);
            else
                out += QString::number(d.dayOfYear());
            afterHour = false;
        } else if (lc == QLatin1Char('m')) {
            n = qMin(CountRun(pattern, i, lc), 4);
            // Only m and mm can be minutes; mmm and mmmm name the month even after an hour.
            if (afterHour && n <= 2) {
                out += n == 2 ? Pad2(t.minute()) : QString::number(t.minute());
            } else if (n == 1) {
                out += QString::number(d.month());
            } else if (n == 2) {
                out += Pad2(d.month());
            } else if (n == 3) {
                out += QString::number(d.month()) + QStringLiteral("月");
            } else {
                out += QString::fromUtf8(kMonths[d.month() - 1]) + QStringLiteral("月");
            }
            afterHour = false;
        } else if (lc == QLatin1Char('d')) {
            n = qMin(CountRun(pattern, i, lc), 6);
            // The run length picks the form: day, padded day, short weekday, long weekday, ISO
            // date, long date. Longer runs are cut at six, and the rest is read as a new token.
            if (n == 1)
                out += QString::number(d.day());
            else if (n == 2)
                out += Pad2(d.day());
            else if (n == 3)
                out += QStringLiteral("周") + WeekdayName(d);
            else if (n == 4)
                out += QStringLiteral("星期") + WeekdayName(d);
            else if (n == 5)
                out += d.toString(QStringLiteral("yyyy-MM-dd"));
            else
                out += QStringLiteral("%1年%2月%3日").arg(d.year()).arg(d.month()).arg(d.day());
            afterHour = false;
        } else if (lc == QLatin1Char('a') && CountRun(pattern, i, lc) >= 3) {
            // Only runs of three or more are weekday names; a shorter run of a falls through to
            // the literal branch.
            n = qMin(CountRun(pattern, i, lc), 4);
            out += (n == 4 ? QStringLiteral("星期") : QString()) + WeekdayName(d);
        } else if (lc == QLatin1Char('w')) {
            n = qMin(CountRun(pattern, i, lc), 2);
            if (n == 1) {
                out += QString::number(d.dayOfWeek() % 7 + 1);
            } else {
                // Week 1 holds 1 January and each Sunday begins a new week, so the days before 1
                // January in its week are added first. In 2025, 1 January is a Wednesday (3):
                // Saturday the 4th gives (3 + 3) / 7 + 1 = 1, Sunday the 5th (4 + 3) / 7 + 1 = 2.
                const QDate jan1(d.year(), 1, 1);
                out += QString::number((d.dayOfYear() - 1 + jan1.dayOfWeek() % 7) / 7 + 1);
            }
        } else if (lc == QLatin1Char('q')) {
            n = 1;
            out += QString::number((d.month() - 1) / 3 + 1);
        } else if (lc == QLatin1Char('h')) {
            n = qMin(CountRun(pattern, i, lc), 2);
            out += n == 2 ? Pad2(hour) : QString::number(hour);
            afterHour = true;
            // Steps on by itself so that afterHour is still set when the next token is read.
            i += n;
            continue;
        } else if (lc == QLatin1Char('n')) {
            n = qMin(CountRun(pattern, i, lc), 2);
            out += n == 2 ? Pad2(t.minute()) : QString::number(t.minute());
        } else if (lc == QLatin1Char('s')) {
            n = qMin(CountRun(pattern, i, lc), 2);
            out += n == 2 ? Pad2(t.second()) : QString::number(t.second());
            afterHour = false;
        } else if (lc == QLatin1Char('c')) {
            n = 1;
            out += DisplayDate(dt);
        } else if (lc == QLatin1Char('t') && CountRun(pattern, i, lc) == 5) {
            // Exactly five t stand for the full time; any other run is copied letter by letter.
            n = 5;
            out += t.toString(QStringLiteral("HH:mm:ss"));
        } else {
            out += c;
            n = 1;
            // separators keep "hh:mm" reading minutes
            if (c != QLatin1Char(':') && c != QLatin1Char(' '))
                afterHour = false;
        }
        i += n;
    }
    return out;
}

// Tells a date pattern from a number pattern by whichever comes first outside quotes, a date
// letter or a digit placeholder. "yyyy-mm-dd" is a date pattern, while "0.00 days" is a number
// pattern because the 0 comes before the d.
bool HasDateTokens(const QString& pattern)
{
    bool quoted = false;
    for (const QChar c : pattern) {
        if (c == QLatin1Char('"'))
            quoted = !quoted;
        if (quoted)
            continue;
        switch (c.toLower().unicode()) {
        case 'y': case 'm': case 'd': case 'h': case 'n': case 's': case 'q': case 'w':
            return true;
        case '0': case '#':
            return false;
        default:
            break;
        }
    }
    return false;
}

// A number given as a number or as a text holding nothing but a number.
bool ValueNumber(const QVariant& v, double& out)
{
    switch (v.typeId()) {
    case QMetaType::Double: case QMetaType::LongLong: case QMetaType::Int: case QMetaType::Bool:
        out = v.toDouble();
        return true;
    default:
        break;
    }
    // The leading :: reaches the global ValueText, not the function of the same name in this
    // namespace. Text that is not a number leaves out at 0 and returns false.
    const std::optional<double> d = ::ValueText::ReadStored(v.toString());
    out = d.value_or(0.0);
    return d.has_value();
}

} // namespace

// Gives the text form that the jet_* functions work on; they reach it through ArgText. Null
// becomes an empty string, so callers that must tell the two apart test for null first.
QString ValueText(const QVariant& v)
{
    if (v.isNull())
        return {};
    switch (v.typeId()) {
    case QMetaType::Double:
        return NumberText(v.toDouble());
    case QMetaType::Bool:
        // True is -1 in the classic number form, not 1.
        return v.toBool() ? QStringLiteral("-1") : QStringLiteral("0");
    case QMetaType::QDate:
        return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::QDateTime:
        return DisplayDate(v.toDateTime());
    default:
        break;
    }
    const QString s = v.toString();
    // A stored date at midnight loses its time, so "2024-03-05 00:00:00" becomes "2024-03-05" and
    // jet_len counts 10 characters, not 19.
    if (IsStoredDateShape(s))
        return s.endsWith(QLatin1String(" 00:00:00")) ? s.left(10) : s;
    return s;
}

// Works out what the value is, then lets the pattern choose between FormatDate and FormatNumber.
// Null stays null, and a value that does not suit the pattern comes back as plain text instead of
// failing.
QVariant Format(const QVariant& value, const QString& patternIn)
{
    if (value.isNull())
        return {};
    const QString pattern = patternIn;
    const QString named = pattern.trimmed().toLower();
    double number = 0;
    QDateTime dt;
    const bool isNumber = ValueNumber(value, number);
    // A number wins over a date, so numeric text is not tried as a date here.
    const bool isDate = !isNumber && ValueDate(value, dt);
    if (named.isEmpty() || named == QLatin1String("general number"))
        return ValueText(value);
    // These names contain letters that HasDateTokens takes for date parts (the d of "fixed", the y
    // of "yes/no"), so without this list a number would be formatted as a date. The date names
    // need no list, because the same letters lead them into the branch below.
    static const QStringList numberNames = {QStringLiteral("currency"), QStringLiteral("fixed"),
                                            QStringLiteral("standard"), QStringLiteral("percent"), QStringLiteral("scientific"),
                                            QStringLiteral("yes/no"), QStringLiteral("true/false"),
                                            QStringLiteral("on/off")};
    const bool numberName = numberNames.contains(named);
    // A date always takes this branch; a number takes it only with a date pattern and is then read
    // as a serial day, so 45000 with "yyyy-mm-dd" gives "2023-03-15".
    if (isDate || (isNumber && !numberName && HasDateTokens(pattern))) {
        if (!isDate && !ValueDate(value, dt))
            return ValueText(value);
        if (named == QLatin1String("general date"))
            return DisplayDate(dt);
        // From here to the last return the named formats are just fixed patterns for FormatDate.
        if (named == QLatin1String("long date"))
            return FormatDate(dt, QStringLiteral("yyyy年m月d日"));
        if (named == QLatin1String("short date") || named == QLatin1String("medium date"))
            return FormatDate(dt, QStringLiteral("yyyy-mm-dd"));
        if (named == QLatin1String("long time"))
            return FormatDate(dt, QStringLiteral("hh:nn:ss"));
        if (named == QLatin1String("medium time"))
            return FormatDate(dt, QStringLiteral("hh:nn AMPM"));
        if (named == QLatin1String("short time"))
            return FormatDate(dt, QStringLiteral("hh:nn"));
        return FormatDate(dt, pattern);
    }
    if (!isNumber)
        return ValueText(value);
    // The second section places the minus after the currency sign: -1234.5 gives "￥-1,234.50".
    if (named == QLatin1String("currency"))
        return FormatNumber(number, QStringLiteral("￥#,##0.00;￥-#,##0.00"));
    if (named == QLatin1String("fixed"))
        return FormatNumber(number, QStringLiteral("0.00"));
    if (named == QLatin1String("standard"))
        return FormatNumber(number, QStringLiteral("#,##0.00"));
    if (named == QLatin1String("percent"))
        return FormatNumber(number, QStringLiteral("0.00%"));
    if (named == QLatin1String("scientific"))
        return FormatNumber(number, QStringLiteral("0.00E+00"));
    if (named == QLatin1String("yes/no"))
        return number != 0 ? QStringLiteral("是") : QStringLiteral("否");
    if (named == QLatin1String("true/false"))
        return number != 0 ? QStringLiteral("True") : QStringLiteral("False");
    if (named == QLatin1String("on/off"))
        return number != 0 ? QStringLiteral("On") : QStringLiteral("Off");
    return FormatNumber(number, pattern);
}

// Tries the forms NormalizeDateText knows first and only then month/day/year. An empty result
// means that the literal is no date.
QString DateLiteralToStored(const QString& literal)
{
    QString stored = SqlDialect::NormalizeDateText(literal);
    if (!stored.isEmpty())
        return stored;
    // month/day/year, the classic order of date literals, with an optional time and AM/PM
    static const QRegularExpression us(QStringLiteral(
        "^\\s*(\\d{1,2})[/-](\\d{1,2})[/-](\\d{4}|\\d{2})"
        "(?:\\s+(\\d{1,2})(?::(\\d{1,2}))?(?::(\\d{1,2}))?\\s*(AM|PM|A|P)?)?\\s*$"),
        QRegularExpression::CaseInsensitiveOption);
    const auto m = us.match(literal);
    if (!m.hasMatch())
        return {};
    // Two-digit years below 30 fall in the 2000s and the others in the 1900s: 29 is 2029, 30 is
    // 1930.
    int year = m.captured(3).toInt();
    if (m.captured(3).size() == 2)
        year += year < 30 ? 2000 : 1900;
    const QDate d(year, m.captured(1).toInt(), m.captured(2).toInt());
    // Groups that did not match read as 0, so a literal without a time is at midnight.
    int h = m.captured(4).toInt();
    const int mi = m.captured(5).toInt(), s = m.captured(6).toInt();
    const QString half = m.captured(7).toUpper();
    if (!half.isEmpty()) {
        // With AM or PM the hour must be 1 to 12. The remainder turns 12 into 0 before PM adds 12,
        // so 12 AM is 0, 12 PM is 12 and 2 PM is 14.
        if (h < 1 || h > 12)
            return {};
        h = (h % 12) + (half.startsWith(QLatin1Char('P')) ? 12 : 0);
    }
    const QTime t(h, mi, s);
    // The pattern checks only the number of digits; a month of 13 or a minute of 75 is turned down
    // here.
    if (!d.isValid() || !t.isValid())
        return {};
    return SqlDialect::FormatStoredDate(QDateTime(d, t));
}

// Must name the same functions as the table in RegisterSqliteFunctions. A name registered for two
// argument counts appears once here.
QStringList HelperFunctionNames()
{
    return {QStringLiteral("jet_concat"), QStringLiteral("jet_text"), QStringLiteral("jet_left"),
            QStringLiteral("jet_right"), QStringLiteral("jet_mid"), QStringLiteral("jet_len"),
            QStringLiteral("jet_trim"), QStringLiteral("jet_ltrim"), QStringLiteral("jet_rtrim"),
            QStringLiteral("jet_val"), QStringLiteral("jet_datepart"), QStringLiteral("jet_dateadd"),
            QStringLiteral("jet_datediff"), QStringLiteral("jet_format"), QStringLiteral("jet_round"),
            QStringLiteral("jet_int"), QStringLiteral("jet_cdbl"), QStringLiteral("jet_instr"),
            QStringLiteral("jet_add"), QStringLiteral("jet_sub")};
}

// ---------------------------------------------------------------------------------------------
// SQLite functions

namespace {

// Integers become LongLong and floats Double; AddOrSubtract depends on that difference to keep
// integer arithmetic exact. Lengths come from SQLite, so text and blobs are not cut at a zero
// byte.
QVariant ArgValue(sqlite3_value* v)
{
    switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER: return qlonglong(sqlite3_value_int64(v));
    case SQLITE_FLOAT: return sqlite3_value_double(v);
    case SQLITE_NULL: return {};
    case SQLITE_BLOB:
        return QByteArray(static_cast<const char*>(sqlite3_value_blob(v)), sqlite3_value_bytes(v));
    default:
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_value_text(v)), sqlite3_value_bytes(v));
    }
}

void ResultText(sqlite3_context* ctx, const QString& s)
{
    const QByteArray u = s.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because u is gone when this
    // returns.
    sqlite3_result_text(ctx, u.constData(), int(u.size()), SQLITE_TRANSIENT);
}

void ResultError(sqlite3_context* ctx, const QString& s)
{
    const QByteArray u = s.toUtf8();
    sqlite3_result_error(ctx, u.constData(), int(u.size()));
}

// Types other than null, integer and double are returned as their text.
void ResultVariant(sqlite3_context* ctx, const QVariant& v)
{
    if (v.isNull())
        sqlite3_result_null(ctx);
    else if (v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int)
        sqlite3_result_int64(ctx, v.toLongLong());
    else if (v.typeId() == QMetaType::Double)
        sqlite3_result_double(ctx, v.toDouble());
    else
        ResultText(ctx, v.toString());
}

bool AnyNull(int argc, sqlite3_value** argv)
{
    for (int i = 0; i < argc; ++i)
        if (sqlite3_value_type(argv[i]) == SQLITE_NULL)
            return true;
    return false;
}

QString ArgText(sqlite3_value* v)
{
    return ValueText(ArgValue(v));
}

// A whole number argument (lengths, positions, counts), rounded like the classic functions.
bool ArgCount(sqlite3_context* ctx, sqlite3_value* v, const char* fn, qint64& out)
{
    // When this returns false the error is already set on ctx, so the caller has only to return.
    double d = 0;
    if (!ValueNumber(ArgValue(v), d)) {
        ResultError(ctx, QStringLiteral("%1: 参数“%2”不是数字").arg(QLatin1String(fn), ArgText(v)));
        return false;
    }
    // Written as a negation so that NaN is refused too: every comparison with it is false. The
    // limit also keeps the conversion to qint64 in range.
    if (!(std::fabs(d) < 1e15)) {
        ResultError(ctx, QStringLiteral("%1: 数值“%2”过大").arg(QLatin1String(fn), ArgText(v)));
        return false;
    }
    // In the default rounding mode halves go to the even number: 2.5 counts as 2, 3.5 as 4.
    out = qint64(std::nearbyint(d));
    return true;
}

// False has two meanings: a null or empty date sets nothing, which SQLite returns as NULL, while
// an unreadable one sets an error. In both cases the caller simply returns.
bool ArgDate(sqlite3_context* ctx, sqlite3_value* v, const char* fn, QDateTime& out)
{
    const QVariant value = ArgValue(v);
    // a missing date gives a null result (the default result of a function)
    if (value.isNull() || (value.typeId() == QMetaType::QString && value.toString().isEmpty()))
        return false;
    if (!ValueDate(value, out)) {
        ResultError(ctx, QStringLiteral("%1: “%2”不是日期").arg(QLatin1String(fn), ArgText(v)));
        return false;
    }
    return true;
}

// Nulls are skipped like empty text; the result is null only when no argument has a value.
void FnConcat(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    QString out;
    bool any = false;
    for (int i = 0; i < argc; ++i) {
        if (sqlite3_value_type(argv[i]) == SQLITE_NULL)
            continue;
        any = true;
        out += ArgText(argv[i]);
    }
    if (!any)
        sqlite3_result_null(ctx);
    else
        ResultText(ctx, out);
}

void FnText(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    if (AnyNull(argc, argv))
        return sqlite3_result_null(ctx);
    ResultText(ctx, ArgText(argv[0]));
}

// A null text gives null before the length is even looked at. A length beyond the end returns the
// whole text.
void FnLeftRight(sqlite3_context* ctx, int argc, sqlite3_value** argv, bool right)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL)
        return sqlite3_result_null(ctx);
    qint64 n = 0;
    if (!ArgCount(ctx, argv[1], right ? "Right" : "Left", n))
        return;
    if (n < 0)
        return ResultError(ctx, QStringLiteral("%1: 长度不能为负数").arg(right ? QStringLiteral("Right") : QStringLiteral("Left")));
    Q_UNUSED(argc);
    const QString s = ArgText(argv[0]);
    ResultText(ctx, right ? s.right(n) : s.left(n));
}

void FnLeft(sqlite3_context* ctx, int argc, sqlite3_value** argv) { FnLeftRight(ctx, argc, argv, false); }
void FnRight(sqlite3_context* ctx, int argc, sqlite3_value** argv) { FnLeftRight(ctx, argc, argv, true); }

void FnMid(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL)
        return sqlite3_result_null(ctx);
    // A length of -1 tells QString::mid to take everything to the end, which is what the
    // two-argument form wants.
    qint64 start = 0, len = -1;
    if (!ArgCount(ctx, argv[1], "Mid", start))
        return;
    if (argc > 2 && sqlite3_value_type(argv[2]) != SQLITE_NULL && !ArgCount(ctx, argv[2], "Mid", len))
        return;
    if (start < 1 || (argc > 2 && len < 0))
        return ResultError(ctx, QStringLiteral("Mid: 起始位置须从1开始，长度不能为负数"));
    // Positions count from 1 for the caller and from 0 in QString: start 3 and length 2 on
    // "abcdef" give "cd".
    ResultText(ctx, ArgText(argv[0]).mid(start - 1, len));
}

void FnLen(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    if (AnyNull(argc, argv))
        return sqlite3_result_null(ctx);
    // Counts UTF-16 units, as left, right, mid and instr do, so positions agree among them; a
    // character outside the basic plane counts as two.
    sqlite3_result_int64(ctx, ArgText(argv[0]).size());
}

// Strips spaces only; tabs and line breaks stay, unlike with QString::trimmed. The second loop
// stops at b, so a text of nothing but spaces ends empty.
QString TrimBlanks(const QString& s, bool left, bool right)
{
    int b = 0, e = s.size();
    if (left)
        while (b < e && s[b] == QLatin1Char(' '))
            ++b;
    if (right)
        while (e > b && s[e - 1] == QLatin1Char(' '))
            --e;
    return s.mid(b, e - b);
}

void FnTrim(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    if (AnyNull(argc, argv))
        return sqlite3_result_null(ctx);
    ResultText(ctx, TrimBlanks(ArgText(argv[0]), true, true));
}
void FnLTrim(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    if (AnyNull(argc, argv))
        return sqlite3_result_null(ctx);
    ResultText(ctx, TrimBlanks(ArgText(argv[0]), true, false));
}
void FnRTrim(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    if (AnyNull(argc, argv))
        return sqlite3_result_null(ctx);
    ResultText(ctx, TrimBlanks(ArgText(argv[0]), false, true));
}

// Val: the number at the start of a text, blanks anywhere ignored; 0 when there is none.
double LeadingNumber(const QString& in)
{
    // Blanks are removed before any parsing, so "12 34 abc" is read as 1234.
    QString s;
    s.reserve(in.size());
    for (const QChar c : in)
        if (c != QLatin1Char(' ') && c != QLatin1Char('\t') && c != QLatin1Char('\n') && c != QLatin1Char('\r'))
            s += c;
    // &H starts a hexadecimal and &O an octal number. The digits allowed are the first `base`
    // characters of the list, and reading stops at the first other one: "&HFFx" gives 255.
    if (s.startsWith(QLatin1String("&H"), Qt::CaseInsensitive) || s.startsWith(QLatin1String("&O"), Qt::CaseInsensitive)) {
        const int base = s[1].toUpper() == QLatin1Char('H') ? 16 : 8;
        int i = 2;
        while (i < s.size() && QStringLiteral("0123456789ABCDEF").left(base).contains(s[i].toUpper()))
            ++i;
        return double(s.mid(2, i - 2).toLongLong(nullptr, base));
    }
    int i = 0;
    if (i < s.size() && (s[i] == QLatin1Char('+') || s[i] == QLatin1Char('-')))
        ++i;
    const int digitsStart = i;
    while (i < s.size() && s[i].unicode() >= '0' && s[i].unicode() <= '9')
        ++i;
    if (i < s.size() && s[i] == QLatin1Char('.')) {
        ++i;
        while (i < s.size() && s[i].unicode() >= '0' && s[i].unicode() <= '9')
            ++i;
    }
    // No digits at all, or a lone point, is not a number; a sign before it makes no difference
    // because digitsStart lies after the sign.
    if (i == digitsStart || (i == digitsStart + 1 && s[digitsStart] == QLatin1Char('.')))
        return 0.0;
    int end = i;
    // The exponent counts only when at least one digit follows; otherwise end stays before the
    // letter, so "12E" is read as 12. D is accepted like E and replaced below, which makes "1D3"
    // 1000.
    if (i < s.size() && (s[i].toUpper() == QLatin1Char('E') || s[i].toUpper() == QLatin1Char('D'))) {
        int j = i + 1;
        if (j < s.size() && (s[j] == QLatin1Char('+') || s[j] == QLatin1Char('-')))
            ++j;
        const int expStart = j;
        while (j < s.size() && s[j].unicode() >= '0' && s[j].unicode() <= '9')
            ++j;
        if (j > expStart)
            end = j;
    }
    QString num = s.left(end);
    num.replace(QLatin1Char('D'), QLatin1Char('E')).replace(QLatin1Char('d'), QLatin1Char('E'));
    return ::ValueText::ReadStored(num).value_or(0.0);
}

void FnVal(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    if (AnyNull(argc, argv))
        return sqlite3_result_null(ctx);
    const int type = sqlite3_value_type(argv[0]);
    // Numbers skip the text route, which would round them to 15 digits.
    if (type == SQLITE_INTEGER || type == SQLITE_FLOAT)
        return sqlite3_result_double(ctx, sqlite3_value_double(argv[0]));
    sqlite3_result_double(ctx, LeadingNumber(ArgText(argv[0])));
}

// jet_datepart('yyyy'|'m'|'d'|'h'|'n'|'s'|'q'|'w'|'y', date)
void FnDatePart(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    const QString what = ArgText(argv[0]).toLower();
    QDateTime dt;
    // The date is read before the unit is checked, so a missing date gives null even with an
    // unknown unit.
    if (!ArgDate(ctx, argv[1], "DatePart", dt))
        return;
    const QDate d = dt.date();
    const QTime t = dt.time();
    int v = 0;
    if (what == QLatin1String("yyyy")) v = d.year();
    else if (what == QLatin1String("m")) v = d.month();
    else if (what == QLatin1String("d")) v = d.day();
    else if (what == QLatin1String("h")) v = t.hour();
    else if (what == QLatin1String("n")) v = t.minute();
    else if (what == QLatin1String("s")) v = t.second();
    else if (what == QLatin1String("q")) v = (d.month() - 1) / 3 + 1;
    else if (what == QLatin1String("w")) v = d.dayOfWeek() % 7 + 1;
    else if (what == QLatin1String("y")) v = d.dayOfYear();
    else return ResultError(ctx, QStringLiteral("DatePart: 不支持的时间单位“%1”").arg(what));
    sqlite3_result_int(ctx, v);
}

// DateAdd(interval, number, date)
void FnDateAdd(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    // Tested first so that a null number gives null and not the "not a number" error of ArgCount.
    if (sqlite3_value_type(argv[1]) == SQLITE_NULL || sqlite3_value_type(argv[2]) == SQLITE_NULL)
        return sqlite3_result_null(ctx);
    const QString what = ArgText(argv[0]).toLower();
    qint64 n = 0;
    if (!ArgCount(ctx, argv[1], "DateAdd", n))
        return;
    QDateTime dt;
    if (!ArgDate(ctx, argv[2], "DateAdd", dt))
        return;
    QDateTime r;
    // Here d, y and w all add single days; whole weeks are ww. Month steps keep the day where the
    // target month has it and otherwise take that month's last day, so 31 January plus one month
    // ends in February.
    if (what == QLatin1String("d") || what == QLatin1String("y") || what == QLatin1String("w"))
        r = dt.addDays(n);
    else if (what == QLatin1String("ww"))
        r = dt.addDays(n * 7);
    else if (what == QLatin1String("m"))
        r = QDateTime(dt.date().addMonths(int(n)), dt.time());
    else if (what == QLatin1String("q"))
        r = QDateTime(dt.date().addMonths(int(n * 3)), dt.time());
    else if (what == QLatin1String("yyyy"))
        r = QDateTime(dt.date().addYears(int(n)), dt.time());
    else if (what == QLatin1String("h"))
        r = dt.addSecs(n * 3600);
    else if (what == QLatin1String("n"))
        r = dt.addSecs(n * 60);
    else if (what == QLatin1String("s"))
        r = dt.addSecs(n);
    else
        return ResultError(ctx, QStringLiteral("DateAdd: 不支持的时间单位“%1”").arg(what));
    // Results stay within the years 100 to 9999, the range of classic dates.
    if (!r.isValid() || r.date().year() < 100 || r.date().year() > 9999)
        return ResultError(ctx, QStringLiteral("DateAdd: 结果超出日期范围"));
    ResultText(ctx, SqlDialect::FormatStoredDate(r));
}

qint64 WeekStart(const QDate& d)
{
    // Subtracts the days since Sunday, so all seven days of a week yield the same number.
    return d.toJulianDay() - d.dayOfWeek() % 7; // weeks begin on Sunday
}

// DateDiff(interval, date1, date2): the boundaries of that unit crossed from date1 to date2.
void FnDateDiff(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    const QString what = ArgText(argv[0]).toLower();
    QDateTime a, b;
    if (!ArgDate(ctx, argv[1], "DateDiff", a) || !ArgDate(ctx, argv[2], "DateDiff", b))
        return;
    // seconds as if every day had 24 hours: local dates carry no daylight saving here
    const auto stamp = [](const QDateTime& dt) {
        // Whole seconds on a continuous scale that starts at midnight, so dividing by 3600 or 60
        // gives a running hour or minute number.
        return dt.date().toJulianDay() * 86400 + dt.time().msecsSinceStartOfDay() / 1000;
    };
    // Most units number each date and subtract the numbers, so what counts is the boundaries and
    // not the time passed: 10:59 to 11:00 is one hour, 31 December to 1 January one year. The
    // exception is w, which counts full spans of seven days: from a Saturday to the next day w
    // gives 0 but ww gives 1. The result is negative when the second date is earlier.
    qint64 v = 0;
    if (what == QLatin1String("d") || what == QLatin1String("y"))
        v = b.date().toJulianDay() - a.date().toJulianDay();
    else if (what == QLatin1String("w"))
        v = (b.date().toJulianDay() - a.date().toJulianDay()) / 7;
    else if (what == QLatin1String("ww"))
        v = (WeekStart(b.date()) - WeekStart(a.date())) / 7;
    else if (what == QLatin1String("m"))
        v = (b.date().year() - a.date().year()) * 12 + b.date().month() - a.date().month();
    else if (what == QLatin1String("q"))
        v = (b.date().year() - a.date().year()) * 4 + (b.date().month() - 1) / 3 - (a.date().month() - 1) / 3;
    else if (what == QLatin1String("yyyy"))
        v = b.date().year() - a.date().year();
    else if (what == QLatin1String("h"))
        v = stamp(b) / 3600 - stamp(a) / 3600;
    else if (what == QLatin1String("n"))
        v = stamp(b) / 60 - stamp(a) / 60;
    else if (what == QLatin1String("s"))
        v = stamp(b) - stamp(a);
    else
        return ResultError(ctx, QStringLiteral("DateDiff: 不支持的时间单位“%1”").arg(what));
    sqlite3_result_int64(ctx, v);
}

void FnFormat(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    const QVariant v = ArgValue(argv[0]);
    // Without a pattern the empty string makes Format return the plain text of the value.
    const QString pattern = argc > 1 ? ArgText(argv[1]) : QString();
    ResultVariant(ctx, Format(v, pattern));
}

// Round(x[, places]) rounds halves to even, as the classic function does.
void FnRound(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    if (AnyNull(argc, argv))
        return sqlite3_result_null(ctx);
    double x = 0;
    if (!ValueNumber(ArgValue(argv[0]), x))
        return ResultError(ctx, QStringLiteral("Round: 参数“%1”不是数字").arg(ArgText(argv[0])));
    qint64 places = 0;
    if (argc > 1 && !ArgCount(ctx, argv[1], "Round", places))
        return;
    if (places < 0 || places > 15)
        return ResultError(ctx, QStringLiteral("Round: 小数位数须在0到15之间"));
    // Halves are judged on x * scale after a trip through 15 digits of text. 2.675 to two places
    // becomes 267.5, a true half, which goes to the even 268 and gives 2.68; 2.665 becomes 266.5
    // and gives 2.66.
    const double scale = std::pow(10.0, double(places));
    // the decimal text decides halves, not the binary value 2.675 = 2.67499999…
    const double scaled = ::ValueText::ReadStored(QString::number(x * scale, 'g', 15)).value_or(x * scale);
    double r = std::nearbyint(scaled); // the default rounding mode: halves to even
    // Away from an exact half only the nearest whole number is possible, and std::round finds it
    // in any rounding mode.
    if (std::fabs(scaled - std::trunc(scaled)) != 0.5)
        r = std::round(scaled);
    const double result = r / scale;
    // Rounding to a whole number returns an integer, so the result shows as 3 and not 3.0. Larger
    // values stay floating point.
    if (places == 0 && std::fabs(result) < 9e15)
        sqlite3_result_int64(ctx, qint64(result));
    else
        sqlite3_result_double(ctx, result);
}

// Int (mode 0) takes the next lower whole number, Fix (mode 1) drops the fraction,
// CInt/CLng (mode 2) round halves to even.
void FnInt(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    if (AnyNull(argc, argv))
        return sqlite3_result_null(ctx);
    double x = 0;
    if (!ValueNumber(ArgValue(argv[0]), x))
        return ResultError(ctx, QStringLiteral("“%1”不是数字").arg(ArgText(argv[0])));
    // For -2.5, mode 0 gives -3, while mode 1 and mode 2 both give -2. Any value other than 0 and
    // 1 rounds.
    const int mode = sqlite3_value_int(argv[1]);
    const double r = mode == 0 ? std::floor(x) : mode == 1 ? std::trunc(x) : std::nearbyint(x);
    sqlite3_result_int64(ctx, qint64(r));
}

void FnCDbl(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    if (AnyNull(argc, argv))
        return sqlite3_result_null(ctx);
    double x = 0;
    if (!ValueNumber(ArgValue(argv[0]), x))
        return ResultError(ctx, QStringLiteral("CDbl: “%1”不是数字").arg(ArgText(argv[0])));
    sqlite3_result_double(ctx, x);
}

// InStr(start, text, part): 1-based position of part at or after start, 0 when absent.
void FnInStr(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    if (AnyNull(argc, argv))
        return sqlite3_result_null(ctx);
    qint64 start = 0;
    if (!ArgCount(ctx, argv[0], "InStr", start))
        return;
    if (start < 1)
        return ResultError(ctx, QStringLiteral("InStr: 起始位置须从1开始"));
    const QString s = ArgText(argv[1]);
    const QString part = ArgText(argv[2]);
    // A start beyond the end finds nothing and is no error.
    if (start > s.size())
        return sqlite3_result_int(ctx, 0);
    // indexOf counts from 0 and returns -1 when there is no match, so adding 1 gives both the
    // position and the 0 for absent. Searching "banana" for "an" from 3 finds index 3 and returns
    // 4. Upper and lower case differ.
    sqlite3_result_int64(ctx, s.indexOf(part, start - 1) + 1);
}

// The classic "+" and "-" on values of any type: a date and a number of days give a date,
// two dates give the days between them, two texts joined by "+" give one text, a text that
// holds a number counts as that number; a null gives null.
void AddOrSubtract(sqlite3_context* ctx, sqlite3_value** argv, bool subtract)
{
    const QVariant a = ArgValue(argv[0]);
    const QVariant b = ArgValue(argv[1]);
    if (a.isNull() || b.isNull())
        return sqlite3_result_null(ctx);
    const bool aText = a.typeId() == QMetaType::QString;
    const bool bText = b.typeId() == QMetaType::QString;
    QDateTime da, db;
    // Only text is tried as a date: a plain number stays a number here and is not taken for a
    // serial day.
    const bool aDate = aText && (da = SqlDialect::ParseDateText(a.toString())).isValid();
    const bool bDate = bText && (db = SqlDialect::ParseDateText(b.toString())).isValid();
    double x = 0, y = 0;
    const bool aNum = ValueNumber(a, x);
    const bool bNum = ValueNumber(b, y);
    const auto plusDays = [ctx](const QDateTime& d, double days) {
        // 3.7e6 days are more than the whole span of allowed years, so the bound refuses no valid
        // result and keeps the seconds within qint64. NaN fails the comparison and ends as an
        // invalid date as well.
        const QDateTime r = std::fabs(days) < 3.7e6 ? d.addSecs(qint64(std::llround(days * 86400.0))) : QDateTime();
        if (!r.isValid() || r.date().year() < 100 || r.date().year() > 9999)
            return ResultError(ctx, QStringLiteral("类型不匹配: 结果超出日期范围"));
        ResultText(ctx, SqlDialect::FormatStoredDate(r));
    };
    // The order of these tests decides the meaning: dates first, then joining two texts, then
    // arithmetic. If joining came first, a date text plus a number text would be joined and not
    // moved by days.
    if (aDate && bDate) {
        if (!subtract)
            return ResultError(ctx, QStringLiteral("类型不匹配: 两个日期不能相加"));
        const qint64 secs = da.secsTo(db);
        // secsTo counts from the first date to the second, so the sign is turned to give the first
        // minus the second; 12 hours come out as 0.5.
        return sqlite3_result_double(ctx, -double(secs) / 86400.0);
    }
    if (aDate && bNum)
        return plusDays(da, subtract ? -y : y);
    if (bDate && aNum && !subtract)
        return plusDays(db, x);
    // Two texts are joined even when both hold numbers: '5' + '3' is '53', while 5 + '3' is 8 and
    // '5' - '3' is 2.
    if (!subtract && aText && bText)
        return ResultText(ctx, a.toString() + b.toString());
    if (aNum && bNum) {
        const double r = subtract ? x - y : x + y;
        // Two integers are computed as integers, since a double cannot hold every whole number
        // above 2^53.
        if (a.typeId() == QMetaType::LongLong && b.typeId() == QMetaType::LongLong)
            return sqlite3_result_int64(ctx, subtract ? a.toLongLong() - b.toLongLong() : a.toLongLong() + b.toLongLong());
        return sqlite3_result_double(ctx, r);
    }
    ResultError(ctx, QStringLiteral("类型不匹配: %1 %2 %3").arg(ValueText(a), subtract ? QStringLiteral("-") : QStringLiteral("+"), ValueText(b)));
}

void FnAdd(sqlite3_context* ctx, int, sqlite3_value** argv) { AddOrSubtract(ctx, argv, false); }
void FnSub(sqlite3_context* ctx, int, sqlite3_value** argv) { AddOrSubtract(ctx, argv, true); }

// One entry of the registration table; args is the number of arguments SQLite accepts, with -1 for
// any number.
struct FunctionDef {
    const char* name;
    int args;
    void (*fn)(sqlite3_context*, int, sqlite3_value**);
};

} // namespace

bool RegisterSqliteFunctions(sqlite3* db)
{
    // A name may appear once per argument count, and SQLite picks the entry that fits the call.
    // New entries also need their name in HelperFunctionNames.
    static const FunctionDef defs[] = {
        {"jet_concat", -1, FnConcat}, {"jet_text", 1, FnText},      {"jet_left", 2, FnLeft},
        {"jet_right", 2, FnRight},    {"jet_mid", 2, FnMid},        {"jet_mid", 3, FnMid},
        {"jet_len", 1, FnLen},        {"jet_trim", 1, FnTrim},      {"jet_ltrim", 1, FnLTrim},
        {"jet_rtrim", 1, FnRTrim},    {"jet_val", 1, FnVal},        {"jet_datepart", 2, FnDatePart},
        {"jet_dateadd", 3, FnDateAdd}, {"jet_datediff", 3, FnDateDiff}, {"jet_format", 1, FnFormat},
        {"jet_format", 2, FnFormat},  {"jet_round", 1, FnRound},    {"jet_round", 2, FnRound},
        {"jet_int", 2, FnInt},        {"jet_cdbl", 1, FnCDbl},      {"jet_instr", 3, FnInStr},
        {"jet_add", 2, FnAdd},        {"jet_sub", 2, FnSub},
    };
    bool ok = true;
    // The call stands before "&& ok", so one failure does not stop the remaining registrations.
    // SQLITE_DETERMINISTIC promises the same result for the same arguments, so a function here
    // must not depend on the clock or other outside state. Functions belong to one connection, so
    // each new connection needs its own call.
    for (const FunctionDef& d : defs)
        ok = sqlite3_create_function_v2(db, d.name, d.args, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, d.fn,
                                        nullptr, nullptr, nullptr)
                == SQLITE_OK
            && ok;
    return ok;
}

} // namespace JetSql
