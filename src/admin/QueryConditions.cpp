// The free query's field search: bound conditions put into the query.
#include "admin/QueryConditions.h"

#include "db/DbEngine.h"
#include "db/DbTypes.h"
#include "db/QueryDepth.h"
#include "db/ValueText.h"

#include <QDateTime>
#include <QRegularExpression>

#include <algorithm>
#include <vector>

namespace {

// Turns the values of a field search into bound conditions and works them into a given SQL
// statement. Build is the entry: it hands a join query back as words, otherwise Condition makes
// the text and parameters for a filled value and InsertConditions finds their place. That place
// comes from TopPieces, a small scanner that records pieces outside parentheses, so the clauses of
// a subquery stay unseen. Condition texts and parameters must grow in the same order, because each
// ? is matched by position.
enum class DatePlace { First, Second, Alone };

// One condition; false with the refusal in *message.
bool Condition(const QueryConditions::Field& f, QString* value, DatePlace place, QString* text,
               QVariantList* params, QString* message)
{
    // The name becomes part of the statement text and so has to be quoted; the value only ever
    // travels as a parameter.
    const QString name = DbQuoteName(f.name);
    if (f.type == adDate) {
        // The cut is written back through value, which Build returns as value1 or value2. A
        // condition standing alone leaves the value as typed and cuts only its own copy below.
        if (place != DatePlace::Alone) {
            const int blank = value->indexOf(QLatin1Char(' '));
            if (blank >= 0)
                *value = value->left(blank);
        }
        const QString day = value->section(QLatin1Char(' '), 0, 0);
        const std::optional<QDateTime> read = ValueText::ReadDate(day);
        if (!read) {
            *message = f.name + QStringLiteral(":") + *value + QStringLiteral("不是正确的日期!");
            return false;
        }
        const QDateTime start(read->date(), QTime(0, 0, 0));
        // The upper bound is the next midnight with "<", so a row stamped 23:59 on the day itself
        // is still found: a second value of the 5th gives "< the 6th, 00:00".
        const QDateTime next = start.addDays(1);
        switch (place) {
        case DatePlace::First:
            *text = QStringLiteral(" (%1>=?) ").arg(name);
            *params << start;
            break;
        case DatePlace::Second:
            *text = QStringLiteral(" (%1<?) ").arg(name);
            *params << next;
            break;
        case DatePlace::Alone:
            *text = QStringLiteral(" (%1>=? AND %1<?) ").arg(name);
            *params << start << next;
            break;
        }
        return true;
    }
    *text = QStringLiteral(" (%1=?) ").arg(name);
    if (DbIsTextType(f.type)) {
        *params << *value;
        return true;
    }
    const ValueText::NumberReading number = ValueText::ReadDecimal(*value);
    // A blank value is refused here on its own account, whatever the number reader makes of it.
    if (!number.Ok() || value->trimmed().isEmpty()) {
        *message = f.name + QStringLiteral(":") + *value + QStringLiteral("数据中有非法字符!");
        return false;
    }
    *params << number.value;
    return true;
}

// A piece of the statement outside its parentheses: a word, a quoted name ("名称", [名称],
// `名称`, without its quotes) or ";". Quoted texts, dates (#…#) and comments are skipped.
struct Piece {
    // pos and len cover the piece as written, quotes included, so they can cut the statement; text
    // is the bare name.
    int pos = 0;
    int len = 0;
    QString text;
    // Keeps a column named "where" or "order" from being taken for the keyword.
    bool quoted = false;
};

// What closes a statement that ends inside a comment: a line end after a "--" comment, and
// "*/" for each block comment left open (a server nests them, "/* /* */ … */" is one).
std::vector<Piece> TopPieces(const QString& s, QString* closeComment = nullptr)
{
    std::vector<Piece> out;
    if (closeComment)
        closeComment->clear();
    const int n = int(s.size());
    int depth = 0;
    // Gives the position just past the closing quote. For [ab] at 5 that is 9, so the name below
    // is the 2 characters from 6.
    auto closing = [&s](int from, QChar close, bool doubled) { return int(QueryDepth::PastQuoted(s, from, close, doubled)); };
    for (int i = 0; i < n;) {
        const QChar c = s[i];
        const QChar next = i + 1 < n ? s[i + 1] : QChar();
        if (c == QLatin1Char('-') && next == QLatin1Char('-')) {
            int end = i + 2;
            while (end < n && s[end] != QLatin1Char('\n') && s[end] != QLatin1Char('\r'))
                ++end;
            // Only a comment that runs to the very end needs closing; otherwise its own line end
            // already does it.
            if (end == n && closeComment)
                *closeComment = QStringLiteral("\n");
            i = std::min(end + 1, n);
        } else if (c == QLatin1Char('/') && next == QLatin1Char('*')) {
            int open = 1;
            i += 2;
            while (i < n && open > 0) {
                if (s[i] == QLatin1Char('/') && i + 1 < n && s[i + 1] == QLatin1Char('*')) {
                    ++open;
                    i += 2;
                } else if (s[i] == QLatin1Char('*') && i + 1 < n && s[i + 1] == QLatin1Char('/')) {
                    --open;
                    i += 2;
                } else {
                    ++i;
                }
            }
            if (open > 0 && closeComment)
                *closeComment = QStringLiteral(" */").repeated(open);
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('#')) {
            i = closing(i, c, c == QLatin1Char('\''));
        } else if (c == QLatin1Char('"') || c == QLatin1Char('[') || c == QLatin1Char('`')) {
            const QChar close = c == QLatin1Char('[') ? QLatin1Char(']') : c;
            const int end = closing(i, close, close != QLatin1Char(']'));
            if (depth == 0) {
                QString name = s.mid(i + 1, end - i - 2);
                if (close != QLatin1Char(']'))
                    name.replace(QString(2, close), QString(close));
                out.push_back({i, end - i, name, true});
            }
            i = end;
        } else if (c == QLatin1Char('(')) {
            ++depth;
            ++i;
        } else if (c == QLatin1Char(')')) {
            // A stray ")" must not take the depth below 0, or the words after it would fail the
            // depth == 0 test and go unrecorded.
            depth = std::max(0, depth - 1);
            ++i;
        } else if (c.isLetter() || c == QLatin1Char('_')) {
            int end = i + 1;
            while (end < n && (s[end].isLetterOrNumber() || s[end] == QLatin1Char('_') || s[end] == QLatin1Char('$')))
                ++end;
            // A word in parentheses is stepped over whole but not recorded, which hides the WHERE
            // or OR of a subquery from the callers.
            if (depth == 0)
                out.push_back({i, end - i, s.mid(i, end - i), false});
            i = end;
        } else {
            if (c == QLatin1Char(';') && depth == 0)
                out.push_back({i, 1, QStringLiteral(";"), false});
            ++i;
        }
    }
    return out;
}

// A word that ends a statement's WHERE condition.
bool IsClauseEnd(const Piece& p)
{
    if (p.quoted)
        return false;
    static const QStringList words = {QStringLiteral("group"),  QStringLiteral("having"), QStringLiteral("order"),
                                      QStringLiteral("limit"),  QStringLiteral("window"), QStringLiteral("offset"),
                                      QStringLiteral("fetch"),  QStringLiteral("union"),  QStringLiteral("intersect"),
                                      QStringLiteral("except"), QStringLiteral(";")};
    return words.contains(p.text, Qt::CaseInsensitive);
}

QString WithoutClosingSemicolons(QString sql)
{
    // Strips blanks and semicolons in any mixture, "t ; ;" becoming "t", because the text is about
    // to stand inside parentheses.
    while (!sql.isEmpty() && (sql.endsWith(QLatin1Char(';')) || sql.back().isSpace()))
        sql.chop(1);
    return sql;
}

} // namespace

namespace QueryConditions {

bool IsJoinQuery(const QString& sql)
{
    return sql.toUpper().indexOf(QLatin1String(" JOIN ")) > 0;
}

QString InsertConditions(const QString& query, const QString& conditions, const QVariantList& conditionParams,
                         QVariantList* params, const QStringList& fields)
{
    // params must not be the same list as conditionParams, which would be emptied here before it
    // is copied.
    params->clear();
    QString closeComment;
    const std::vector<Piece> pieces = TopPieces(query, &closeComment);
    auto isWord = [&pieces](size_t k, const char* word) {
        return k < pieces.size() && !pieces[k].quoted && pieces[k].text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
    };
    // a query of several parts (UNION …), or a search on a name the query gives a column
    // (… AS 名称, which a server's WHERE does not know): the query becomes a subquery
    bool wrap = false;
    // AS counts only between SELECT and FROM; after FROM it names a table. The alias is compared
    // without its quotes but with its exact case.
    bool inSelectList = false;
    for (size_t k = 0; k < pieces.size(); ++k) {
        if (isWord(k, "union") || isWord(k, "intersect") || isWord(k, "except"))
            wrap = true;
        if (isWord(k, "select"))
            inSelectList = true;
        else if (isWord(k, "from"))
            inSelectList = false;
        else if (inSelectList && isWord(k, "as") && k + 1 < pieces.size() && fields.contains(pieces[k + 1].text))
            wrap = true;
    }
    if (wrap) {
        *params = conditionParams;
        // closeComment has to come before the ")", which would otherwise belong to the open
        // comment and leave the subquery unclosed.
        return QStringLiteral("SELECT * FROM (") + WithoutClosingSemicolons(query) + closeComment
            + QStringLiteral(") AS 查询结果 WHERE ")
            + conditions;
    }
    // the statement's own WHERE (outside quoted texts, comments and subqueries): the
    // conditions go before its condition, which keeps its own parentheses when it joins
    // with OR
    for (size_t k = 0; k < pieces.size(); ++k) {
        if (!isWord(k, "where") || pieces[k].pos == 0)
            continue;
        // Finds where the condition ends and whether OR joins it at the top level. An OR inside
        // parentheses is not among the pieces and needs no extra pair.
        size_t end = k + 1;
        bool hasOr = false;
        while (end < pieces.size() && !IsClauseEnd(pieces[end])) {
            hasOr = hasOr || isWord(end, "or");
            ++end;
        }
        const int after = pieces[k].pos + pieces[k].len;
        const int stop = end < pieces.size() ? pieces[end].pos : int(query.size());
        *params = conditionParams;
        QString out = query.left(pieces[k].pos) + QStringLiteral("WHERE ") + conditions + QStringLiteral(" AND ");
        // AND binds tighter than OR, so the old condition is enclosed: "WHERE a=1 OR b=2 ORDER BY
        // c" becomes "WHERE (x=?) AND (a=1 OR b=2) ORDER BY c", apart from extra blanks.
        if (hasOr) {
            out += QStringLiteral("(") + query.mid(after, stop - after).trimmed() + QStringLiteral(") ") + query.mid(stop);
        } else {
            out += query.mid(after);
        }
        return out;
    }
    // no WHERE: before the clauses that follow it (GROUP BY, ORDER BY …), else at the end
    for (const Piece& p : pieces) {
        // The first such clause marks the place, as a WHERE must precede them all: "FROM t ORDER
        // BY c" gives "FROM t WHERE (x=?) ORDER BY c".
        if (IsClauseEnd(p) && p.pos > 0) {
            *params = conditionParams;
            return query.left(p.pos) + QStringLiteral("WHERE ") + conditions + QLatin1Char(' ') + query.mid(p.pos);
        }
    }
    *params = conditionParams;
    // After "FROM t -- all" the line end in closeComment keeps the new WHERE from vanishing into
    // the comment.
    return query + closeComment + QStringLiteral(" WHERE ") + conditions;
}

Outcome Build(const QString& query, const Request& r)
{
    Outcome o;
    // Copied first so that every outcome carries the values; Condition may then shorten a date in
    // them.
    o.value1 = r.value1;
    o.value2 = r.value2;
    if (IsJoinQuery(query)) {
        if (!r.value1.isEmpty()) {
            // The separators are those QueryWords::Split looks for: "A" and "B" with OR give
            // "A;B", with any other logic "A,B".
            o.words = r.value1 + (r.logic == QLatin1String("OR") ? QStringLiteral(";") : QStringLiteral(","));
            if (!r.value2.isEmpty())
                o.words += r.value2;
            o.columnMatch = true;
        } else {
            // Also reached with both values empty: a join query then still yields Words, with an
            // empty text, and not Nothing.
            o.words = r.value2;
            o.anyColumn = true;
        }
        o.kind = Outcome::Words;
        return o;
    }
    QString conditions;
    QVariantList params;
    if (!r.value1.isEmpty()) {
        QString c1;
        // The first value takes the place First even when no second follows, so a lone date in
        // field 1 means from that day on, not within that day.
        if (!Condition(r.field1, &o.value1, DatePlace::First, &c1, &params, &o.message)) {
            o.kind = Outcome::Refused;
            return o;
        }
        conditions = c1;
        if (!r.value2.isEmpty()) {
            QString c2;
            if (!Condition(r.field2, &o.value2, DatePlace::Second, &c2, &params, &o.message)) {
                o.kind = Outcome::Refused;
                return o;
            }
            // Both texts carry blanks at their ends, so the bare word fits between them: " (x=?)
            // OR (y=?) ".
            conditions += (r.logic == QLatin1String("OR") ? QStringLiteral("OR") : QStringLiteral("AND")) + c2;
        }
    } else if (!r.value2.isEmpty()) {
        // A date adds two parameters here, matching the two ? in its range.
        if (!Condition(r.field2, &o.value2, DatePlace::Alone, &conditions, &params, &o.message)) {
            o.kind = Outcome::Refused;
            return o;
        }
    } else {
        return o;
    }
    // Only names really searched are passed on; an unused field that happens to be an alias must
    // not force the subquery form.
    QStringList fields;
    if (!r.value1.isEmpty())
        fields << r.field1.name;
    if (!r.value2.isEmpty())
        fields << r.field2.name;
    o.sql = InsertConditions(query, conditions, params, &o.params, fields);
    o.kind = Outcome::Query;
    return o;
}

} // namespace QueryConditions
