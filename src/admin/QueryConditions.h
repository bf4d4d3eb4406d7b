#pragma once
// The field search of the free query screen (精确查询): one or two field conditions put
// into the screen's query.
//
// A condition compares a field of the result (its name quoted as a name) with a bound
// value: a number field with the value read as a number, a text field with the text, a
// date field with the day of the value (the text before its first blank) as a range:
// the first condition from that day's 00:00:00 on, the second before the day after its
// value, a second condition alone within its day. The conditions go where the statement's
// own WHERE is (outside quoted texts, comments and subqueries; "WHERE " + conditions +
// " AND " before its condition, which is put in parentheses when it joins with OR); a
// statement without one gets " WHERE " + conditions before its GROUP BY, ORDER BY … or at
// its end (after a comment that ends the statement: a line end closes a "--" comment, "*/"
// a block comment left open; block comments nest as a server reads them). A statement of
// several parts (UNION …), or a search on a name the statement gives a column ("… AS 名称",
// which a server's WHERE does not know), becomes a subquery: "SELECT * FROM (statement) AS
// 查询结果 WHERE " + conditions. Queries with " JOIN " get no conditions: the values become
// the words of a word search instead.

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

namespace QueryConditions {

struct Field {
    QString name;
    int type = 0; // the result column's field type (DbTypes.h)
};

struct Request {
    Field field1, field2;
    QString value1, value2;
    QString logic = QStringLiteral("AND"); // "AND" or "OR"
};

struct Outcome {
    enum Kind {
        Nothing, // both values empty
        Query,   // run sql with params
        Words,   // a join query: run the word search with words
        Refused, // message says why (a value that is no number or date)
    };
    Kind kind = Nothing;
    QString sql;
    QVariantList params;
    QString words;
    bool columnMatch = false, anyColumn = false; // the word search's scope (QueryWords::Scope)
    QString message;
    QString value1, value2; // the values as the edits keep them (a date value cut at its blank)
};

// True when the query, in capital letters, holds " JOIN " after its first character.
bool IsJoinQuery(const QString& sql);

Outcome Build(const QString& query, const Request& request);

// Puts conditions (with their parameters) into query as described above; params receives
// the parameters in the order of their places; fields are the names the conditions search.
QString InsertConditions(const QString& query, const QString& conditions, const QVariantList& conditionParams,
                         QVariantList* params, const QStringList& fields = {});

} // namespace QueryConditions
