/*
 * Applies the layer's value rules on the way to a statement: texts are tested for a date's shape
 * and rewritten, numbers are rounded to cents or whole numbers, and columns are marked as money.
 * The shape test only walks the characters; whether the day exists is left to SqlDialect, which
 * NormalizeParameter calls for texts that passed. RoundCents is the base of the text forms, so a
 * figure shown and a figure stored agree. The money list is the one shared state, guarded by its
 * own mutex.
 */
#include "db/DbValues.h"

#include "db/SqlDialect.h"
#include "db/ValueText.h"

#include <QMutex>
#include <QMutexLocker>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace DbValues {

namespace {

// ASCII only: QChar::isDigit would also take the digits of other scripts, such as full-width ones.
bool IsAsciiDigit(QChar c)
{
    return c.unicode() >= '0' && c.unicode() <= '9';
}

// Counts the ASCII digits at pos (at most maxDigits), moving pos past them.
int Digits(const QString& s, int& pos, int maxDigits)
{
    int n = 0;
    while (pos < s.size() && n < maxDigits && IsAsciiDigit(s[pos])) {
        ++pos;
        ++n;
    }
    return n;
}

void Blanks(const QString& s, int& pos)
{
    while (pos < s.size() && (s[pos] == QLatin1Char(' ') || s[pos] == QLatin1Char('\t')))
        ++pos;
}

bool DateSeparator(QChar c)
{
    return c == QLatin1Char('-') || c == QLatin1Char('/');
}

// The amounts and balances of the account-set tables.
QStringList DefaultMoneyColumns()
{
    QStringList list = {
        // in every table
        QStringLiteral("金额"), QStringLiteral("应付金额"), QStringLiteral("已付金额"),
        QStringLiteral("应收金额"), QStringLiteral("已收金额"), QStringLiteral("其他支出"),
        QStringLiteral("应收款"), QStringLiteral("期初应收款"), QStringLiteral("期间销售款"),
        QStringLiteral("期间收款"), QStringLiteral("应付款"), QStringLiteral("期初应付款"),
        QStringLiteral("期间进货款"), QStringLiteral("期间付款"), QStringLiteral("入库金额"),
        QStringLiteral("出库金额"), QStringLiteral("收费金额"), QStringLiteral("维修成本"),
        // bill headers
        QStringLiteral("销货单.利润"), QStringLiteral("销货单.服务费"),
        // staff
        QStringLiteral("员工.工资"), QStringLiteral("员工.当月业绩"), QStringLiteral("工作记录.工资"),
        QStringLiteral("固定资产.现价"),
    };
    // the finance journal and its totals row
    for (const char* table : {"收支明细表", "收支明细表0"})
        for (const char* col : {"收", "支", "现金", "活期", "定期", "信用卡", "债权", "债务", "净资产", "银行1", "银行2"})
            list << QString::fromUtf8(table) + QLatin1Char('.') + QString::fromUtf8(col);
    for (const char* table : {"月报表", "年报表"})
        for (const char* col : {"收入", "支出", "利润"})
            list << QString::fromUtf8(table) + QLatin1Char('.') + QString::fromUtf8(col);
    for (const char* col : {"工资基数", "工龄工资", "绩效工资", "考勤工资", "加班费", "其它", "扣费", "养老保险",
                            "医疗保险", "失业保险", "工伤保险", "住房公积金", "应发", "实发"})
        list << QStringLiteral("员工工资表.") + QString::fromUtf8(col);
    // The numbers have no leading zero (月支出.1月, not 01月); an entry must equal the column's name
    // exactly.
    for (int m = 1; m <= 12; ++m)
        list << QStringLiteral("月支出.%1月").arg(m);
    for (int d = 1; d <= 31; ++d)
        list << QStringLiteral("产品类别月销售统计.%1日").arg(d);
    list << QStringLiteral("产品类别月销售统计.小计") << QStringLiteral("产品类别月销售统计.合计");
    return list;
}

// The same entries twice: the list keeps the order for MoneyColumns, the set serves the lookups.
// entries must stay declared before keys, which is built from it.
struct MoneyList {
    QMutex mutex;
    QStringList entries = DefaultMoneyColumns();
    QSet<QString> keys = QSet<QString>(entries.begin(), entries.end());
};

MoneyList& Money()
{
    static MoneyList list;
    return list;
}

} // namespace

// Walks pos through the text, testing the length before each character it reads. The shortest
// shape, 2011-3-5, has 8 characters. Only the shape counts here: 2011-13-1 gives true.
bool HasDateShape(const QString& text)
{
    // quick refusal for the texts that are plainly no date
    if (text.size() < 8)
        return false;
    int pos = 0;
    Blanks(text, pos);
    // Digits stops after four, so in 20110-1-1 the next character is a 0 where a separator must
    // stand, and the text is no date. Month, hour and minute are limited to two digits in the same
    // way.
    if (Digits(text, pos, 4) != 4 || pos >= text.size() || !DateSeparator(text[pos]))
        return false;
    ++pos;
    if (Digits(text, pos, 2) == 0 || pos >= text.size() || !DateSeparator(text[pos]))
        return false;
    ++pos;
    if (Digits(text, pos, 2) == 0)
        return false;
    if (pos < text.size() && (text[pos] == QLatin1Char(' ') || text[pos] == QLatin1Char('T'))) {
        const int afterDate = pos;
        ++pos;
        Blanks(text, pos);
        if (pos < text.size() && IsAsciiDigit(text[pos])) {
            // An hour alone is not enough: "2011-3-5 10" is no date and stays an ordinary text.
            if (Digits(text, pos, 2) == 0 || pos >= text.size() || text[pos] != QLatin1Char(':'))
                return false;
            ++pos;
            if (Digits(text, pos, 2) == 0)
                return false;
            if (pos < text.size() && text[pos] == QLatin1Char(':')) {
                ++pos;
                if (Digits(text, pos, 2) == 0)
                    return false;
                if (pos < text.size() && text[pos] == QLatin1Char('.')) {
                    ++pos;
                    if (Digits(text, pos, 9) == 0)
                        return false;
                }
            }
        } else {
            // No time followed, so pos returns to the end of the date and the last check decides:
            // trailing blanks pass, while "2011-3-5 abc" and a lone T do not.
            pos = afterDate;
        }
    }
    Blanks(text, pos);
    // Anything left over refuses the text, such as the third digit of the day in 2011-3-123.
    return pos == text.size();
}

// Goes by the variant's own type, so numbers, byte arrays and other kinds come back untouched.
// Throws for a date that does not exist.
QVariant NormalizeParameter(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::QString: {
        const QString s = value.toString();
        if (!HasDateShape(s))
            return value;
        const QString stored = SqlDialect::NormalizeDateText(s);
        // Only texts of the date shape get here, so an ordinary name or code can never cause this
        // error.
        if (stored.isEmpty())
            throw CDbException(QStringLiteral("日期无效(%1)").arg(ValueText::Quoted(s.trimmed())));
        return stored;
    }
    case QMetaType::QDate:
        // A typed null becomes a plain null; the validity check below would refuse it.
        if (value.isNull())
            return QVariant();
        if (!value.toDate().isValid())
            throw CDbException(QStringLiteral("日期无效"));
        // A date without a time is stored as midnight.
        return SqlDialect::FormatStoredDate(QDateTime(value.toDate(), QTime(0, 0)));
    case QMetaType::QDateTime:
        if (value.isNull())
            return QVariant();
        if (!value.toDateTime().isValid())
            throw CDbException(QStringLiteral("日期无效"));
        return SqlDialect::FormatStoredDate(value.toDateTime());
    default:
        return value;
    }
}

bool IsStorableText(const QString& text)
{
    return !text.contains(QChar(0));
}

QString StorableTextMessage(const QString& text)
{
    return QStringLiteral("文本中有空字符(NUL)，不能保存：") + ValueText::Quoted(text);
}

// Looks at strings only; a byte array may hold zero bytes and passes.
void CheckStorable(const QVariant& value)
{
    if (value.typeId() == QMetaType::QString) {
        const QString s = value.toString();
        if (!IsStorableText(s))
            throw CDbException(StorableTextMessage(s));
    }
}

// The value must be finite and fit a qlonglong, as llround's result is unspecified otherwise.
qlonglong WholeNumber(double value)
{
    return qlonglong(std::llround(value));
}

namespace {

// The whole cents of a value's decimal text with 15 significant digits (the digits a
// double holds for certain), a half cent away from zero: 1.005 is 1.005, not the binary
// 1.00499999999999989…, so it becomes 1.01.
double RoundDecimalCents(double value)
{
    // Works without the sign, which copysign puts back at the end, so that halves round away from
    // zero on both sides.
    const double a = std::fabs(value);
    // Digits before the point. Below 1 it counts the single 0, because log10 would give zero or
    // less, or minus infinity for 0.
    const int intDigits = a < 1 ? 1 : int(std::floor(std::log10(a))) + 1;
    // 15 digits in all, but at least three decimals, since the third one decides the rounding.
    const int decimals = std::clamp(15 - intDigits, 3, 17);
    const QString text = QString::number(a, 'f', decimals);
    const int point = text.indexOf(QLatin1Char('.'));
    // 1.005 gives "1.00500000000000": the cents are "100", the next digit is 5, so 101 cents,
    // 1.01. Adding the cent to the whole number also carries: 1.995 goes from 199 to 200.
    QString cents = text.left(point) + text.mid(point + 1, 2);
    const bool up = text.size() > point + 3 && text.at(point + 3) >= QLatin1Char('5');
    double whole = ValueText::ReadStored(cents).value_or(std::round(a * 100.0));
    if (up)
        whole += 1;
    return std::copysign(whole / 100.0, value);
}

} // namespace

// NaN and the infinities come back as they are. The size checks must come before the fraction is
// taken, which means nothing for an infinite product or a double too coarse for cents.
double RoundCents(double value)
{
    if (!std::isfinite(value))
        return value;
    const double cents = value * 100.0;
    double out;
    if (!std::isfinite(cents))
        out = cents; // no amount in cents: too large to be kept as money
    else if (std::fabs(cents) >= 1e15)
        out = value; // no cents left to round in a double of this size
    else {
        // How far the cents lie past a whole one: 1.234 is 123.4 cents, fraction 0.4, and takes
        // the plain rounding to 1.23.
        const double fraction = std::fabs(cents - std::trunc(cents));
        // Only a value near a half cent can round differently in binary than in decimal: it
        // is decided on the decimal text. One near a whole cent (0.2 + 0.7 + 0.1) rounds to
        // that cent either way.
        if (std::fabs(fraction - 0.5) < 1e-6)
            out = RoundDecimalCents(value);
        else
            out = std::round(cents) / 100.0;
    }
    // -0.001 rounds to -0.0, which equals 0.0 and would otherwise print as "-0.00".
    return out == 0.0 ? 0.0 : out; // no "-0"
}

// Width is a minimum filled with blanks on the left: 12.5 at width 8 gets three. A longer figure
// is not cut.
QString CentsText(double value, int width)
{
    return QString::asprintf("%*.2f", width, RoundCents(value));
}

// The ending is tested after rounding, so 11.999 gives "12".
QString PlainCentsText(double value)
{
    QString s = CentsText(value);
    if (s.endsWith(QLatin1String(".00")))
        s.chop(3);
    return s;
}

QStringList MoneyColumns()
{
    MoneyList& m = Money();
    QMutexLocker lock(&m.mutex);
    return m.entries;
}

// Replaces the defaults too. List and set change under one lock, so no lookup sees the one without
// the other.
void SetMoneyColumns(const QStringList& entries)
{
    MoneyList& m = Money();
    QMutexLocker lock(&m.mutex);
    m.entries = entries;
    m.keys = QSet<QString>(entries.begin(), entries.end());
}

// A bare name matches in every table, a qualified one only in its own: by default 利润 is money in
// 销货单, 月报表 and 年报表 but not elsewhere.
bool IsMoneyColumn(const QString& table, const QString& column)
{
    MoneyList& m = Money();
    QMutexLocker lock(&m.mutex);
    return m.keys.contains(column) || m.keys.contains(table + QLatin1Char('.') + column);
}

// Sets the flag either way, so marking again after the list changed also clears old marks. The
// type check keeps a text column with a listed name from being rounded.
void MarkMoneyColumns(const QString& table, QVector<CDbField>& columns)
{
    for (CDbField& f : columns)
        f.money = DbIsNumericType(f.type) && f.type != adBoolean && IsMoneyColumn(table, f.name);
}

} // namespace DbValues
