/*
 * Turns the choices of a 查询 into SQL text with bound values, and its words into a filter that runs
 * outside the database. ForQuery picks one of the row queries, and DayRange checks typed dates
 * before handing them to Range. The words never reach the SQL: SplitTerms cuts them into Terms,
 * whose two match methods test a row's texts. Nothing here keeps state.
 */
#include "finance/LedgerQuery.h"

#include "core/Utf8.h"
#include "db/ValueText.h"
#include "save/Values.h"

namespace {

// The leading space matters, as this is appended straight to a condition; the key fixes the order
// of rows with equal dates.
const char* const kOrder = " order by 日期,收支编码";

// An empty word matches, so "工行，" filters by 工行 alone.
bool Contains(const QString& joined, const QString& word)
{
    return word.isEmpty() || joined.contains(word);
}

} // namespace

namespace LedgerQuery {

LedgerSql All()
{
    return {T("SELECT * FROM 收支明细表 where 收支类别<>'合计项'") + T(kOrder), {}};
}

LedgerSql Cash()
{
    return {T("SELECT * FROM 收支明细表 where (收支类别<>'合计项') and (支付方式='现金' or 收支类别='存款' or "
              "收支类别='取款')") +
                T(kOrder),
            {}};
}

LedgerSql Range(const QDateTime& from, const QDateTime& to)
{
    return {T("SELECT * FROM 收支明细表 where (收支类别<>'合计项') AND (日期>=?) AND (日期<=?)") + T(kOrder),
            {from, to}};
}

std::optional<LedgerSql> DayRange(const QString& from, const QString& to, QString* refusal)
{
    const QString texts[] = {from.trimmed(), to.trimmed()};
    QDate days[2];
    for (int i = 0; i < 2; ++i) {
        const std::optional<QDateTime> d = ValueText::HasDateShape(texts[i]) ? Values::Date(texts[i]) : std::nullopt;
        if (!d) {
            if (refusal)
                *refusal = Values::CellDateMessage(texts[i]);
            return std::nullopt;
        }
        // Any typed time is dropped, so the same day in both boxes covers 00:00:00 to 23:59:59.
        days[i] = d->date();
    }
    return Range(QDateTime(days[0], QTime(0, 0, 0)), QDateTime(days[1], QTime(23, 59, 59)));
}

std::optional<LedgerSql> ForQuery(const QString& text, bool dateRange, const QString& from, const QString& to,
                                  QString* refusal)
{
    // Tested before the range, so the date boxes are not even parsed for 现金.
    if (text == T("现金"))
        return Cash();
    if (dateRange)
        return DayRange(from, to, refusal);
    return All();
}

QChar JoinSeparator()
{
    // Without a separator, fields "12" and "3" would wrongly match "23".
    return QChar(0x1F);
}

bool Terms::Matches(const QStringList& fieldTexts) const
{
    auto found = [&](const QString& word) {
        for (const QString& t : fieldTexts)
            if (t.contains(word))
                return true;
        return false;
    };
    switch (mode) {
    case One:
        return found(a);
    case And:
        return found(a) && found(b);
    case Or:
        return found(a) || found(b);
    }
    return false;
}

bool Terms::MatchesJoined(const QString& joined) const
{
    switch (mode) {
    case One:
        return Contains(joined, a);
    case And:
        return Contains(joined, a) && Contains(joined, b);
    case Or:
        return Contains(joined, a) || Contains(joined, b);
    }
    return false;
}

Terms SplitTerms(const QString& text)
{
    Terms t;
    t.a = text;
    auto split = [&](const char* wide, const char* narrow, Terms::Mode mode) {
        for (const char* sep : {wide, narrow}) {
            const QString s = T(sep);
            const int at = text.indexOf(s);
            if (at >= 1) {
                t.a = text.left(at);
                t.b = text.mid(at + s.size());
                t.mode = mode;
                return;
            }
        }
    };
    // Both calls search the whole text and the later one overwrites: "a，b；c" ends as "a，b" or "c".
    split("，", ",", Terms::And);
    split("；", ";", Terms::Or);
    return t;
}

} // namespace LedgerQuery
