#pragma once
// How large a value an operator's query on a server may make, and how much a row of it may
// compute, bounded from its text before it is sent. The server asks whether to stop only
// between rows and steps, never inside one function over one value: a value of 50 MB built
// by replace() inside replace(), read by 2,000 length() calls of one row, keeps a server core
// busy for minutes after 停止, the time limit and the end of the session. So every expression
// of the statement gets an upper bound of the size of its text form, in bytes, as
//     c + k × S
// where S is the largest value one stored field holds (a table's column, a parameter): a
// literal its length, a column S (twice that for pictures, written in hex), "||" the sum,
// replace(s, f, t) |s| × max(1, |t|), the helpers by what they can make of their arguments,
// a column of a subquery, named subquery or VALUES the largest any of them may give (each
// named subquery sized before those that read it, in whatever order they are written), a
// number its digits written out and a little more. A number's digits are bounded too: a
// constant's as written (its exponent counted), a stored column's by its type (a whole number
// 20, a double 330: 309 before its point), a text read as a numeric as many as a numeric may
// have, and so is whatever has no rule of its own (an element of an array, an array, a row, a
// value cast to a type the estimate has no rule for); a sum one more than its longer part, a product
// both parts', a quotient those and its scale, a power its base's times its exponent. The work
// of a row is the sum, over every function, operator and cast, of its arguments and its result
// (a search, replace() and LIKE: the text times the searched-for; a product, a quotient, a
// remainder, a root or a power of numbers: the product of their digits, which the server
// computes digit by digit). A statement is refused when a value may pass
// kMaxValueBytes (or read a stored value more than kMaxValueReads times over), or its work
// may pass kMaxWorkBytes (or kMaxWorkReads stored values), and when a value has no bound at
// all: a product of two stored values, a recursive named subquery whose text grows at each
// turn (a number that grows so counts as long as a numeric may be), ARRAY(SELECT …) of a
// whole table, a function or a node kind it has no rule for. A recursive named subquery is
// priced in at most three turns; one within another's is refused. What is left is at most about a gigabyte of work,
// plus reading each stored field a few thousand times, in a step: a few seconds.

#include <QHash>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <functional>

namespace PgValueBound {

constexpr unsigned long long kMaxValueBytes = 16ull << 20;
constexpr unsigned long long kMaxValueReads = 4096;
constexpr unsigned long long kMaxWorkBytes = 1ull << 30;
constexpr unsigned long long kMaxWorkReads = 16384;

// The most steps the check of one statement takes (a step: a node of its tree met, a name
// of it noted, a few characters of its text read): a statement whose check would take more
// is refused (CheckTooLongText), on
// every machine alike. Each node is met at most a few times (a recursive named subquery is
// priced in at most three turns, and none nests in another), so a statement's check takes
// steps in proportion to its size.
constexpr unsigned long long kMaxCheckSteps = 3'000'000;
// The steps between two looks at whether the check is to stop.
constexpr unsigned long long kStepsBetweenLooks = 256;

// The refusals, in the operator's words.
QString ValueTooLargeText();
QString WorkTooLargeText();
QString CheckTooLongText();
QString NestedRecursionText();

// What a check asked to stop (停止, the time limit, its screen closed) throws: it has decided
// nothing.
struct CheckStopped {};
// What a check past kMaxCheckSteps throws (a refusal, CheckTooLongText).
struct CheckTooLong {};

// The steps of the check of one statement, counted, and its stop, looked at every
// kStepsBetweenLooks steps.
class CCheckSteps {
public:
    explicit CCheckSteps(std::function<bool()> stop = {}) : m_stop(std::move(stop)) {}
    // n more steps: throws CheckTooLong past the budget, CheckStopped when the stop is asked.
    void Take(unsigned long long n = 1);
    unsigned long long Taken() const { return m_taken; }

private:
    std::function<bool()> m_stop;
    unsigned long long m_taken = 0;
    unsigned long long m_nextLook = 0;
};

// The server's types of the columns an operator may read, by a column's name (lower case):
// each type a column of that name has in one of the tables (format_type's text: "bigint",
// "double precision", "character varying(255)" …). A column read is as long as its type
// lets it be; a name not here is a text.
using ColumnTypes = QHash<QString, QStringList>;

// The refusal of a query (the SelectStmt node of libpg_query's tree, as the server check has
// walked it: only the kinds it knows), empty when its values and its work stay within bounds.
// Its steps are taken of steps (CheckTooLong, CheckStopped: see there).
QString Refusal(const QJsonObject& selectStmt, CCheckSteps& steps, const ColumnTypes& types = {});

// The refusal of a statement of any kind (its node in libpg_query's tree: {"SelectStmt": …},
// {"UpdateStmt": …} …) that may call anything (the administrator's), empty unless what the
// estimate knows of it alone passes a bound: a node, function, operator or statement kind it
// does not know makes nothing and costs nothing, a stored value may be empty (a column is the
// largest output column of its name in the statement), a number is one digit (but for the
// digits a constant surely has, which a product multiplies), and a recursive
// named subquery counts its first turn. The values and the
// work of its queries, of a write's rows, RETURNING and conditions, of EXPLAIN's and CREATE
// TABLE … AS's query are counted; other statements pass.
QString ProvenRefusal(const QJsonObject& stmt, CCheckSteps& steps);

} // namespace PgValueBound
