// The bound of every value of an operator's query on a server, and of its work.
#include "db/PgValueBound.h"

#include <QHash>
#include <QJsonArray>
#include <QSet>

#include <algorithm>
#include <limits>
#include <vector>

namespace PgValueBound {

namespace {

using U64 = unsigned long long;
constexpr U64 kNone = std::numeric_limits<U64>::max(); // no bound

U64 Sum(U64 a, U64 b)
{
    return a > kNone - b ? kNone : a + b;
}

U64 Times(U64 a, U64 b)
{
    if (a == 0 || b == 0)
        return 0;
    return a > kNone / b ? kNone : a * b;
}

// At most c + k × S bytes, S being the largest value a stored field holds; as a number, at
// most d decimal digits written out (before and after its point). A value that may be a text
// (t) is a number only through a cast, which may make it as long as a number may be.
struct Bound {
    U64 c = 0;
    U64 k = 0;
    U64 d = 0;
    bool t = false;
};

// Bytes added up: what a step reads, a text joined.
Bound Add(Bound a, Bound b)
{
    return {Sum(a.c, b.c), Sum(a.k, b.k), 0, true};
}

Bound Scale(Bound a, U64 n)
{
    return {Times(a.c, n), Times(a.k, n), 0, true};
}

// One of the two: a value that may be either.
Bound Max(Bound a, Bound b)
{
    return {std::max(a.c, b.c), std::max(a.k, b.k), std::max(a.d, b.d), a.t || b.t};
}

// (a.c + a.k S)(b.c + b.k S): without a bound when both grow with S.
Bound Mul(Bound a, Bound b)
{
    if (a.k != 0 && b.k != 0)
        return {kNone, kNone, 0, true};
    return {Times(a.c, b.c), Sum(Times(a.c, b.k), Times(a.k, b.c)), 0, true};
}

// max(1, a): what a replacement or a searched-for text multiplies by.
Bound AtLeastOne(Bound a)
{
    return {std::max<U64>(a.c, 1), a.k, 0, true};
}

// The most digits a number of the server's numeric type has written out: 131,072 before its
// point and 16,383 after it (a result beyond them is an error, not a value).
constexpr U64 kMaxDigits = 147455;
// What a number's text holds besides its digits (sign, point, exponent), and the longest text
// of a date, a time or an interval.
constexpr U64 kNumberText = 100;
// A stored number (a double or an integer: no table has another kind) written out as a
// numeric: at most 1.8e308.
constexpr U64 kStoredDigits = 330;
// The digits after the point a division, a square root or an average makes at most (the
// server's 1,000, with room), and what round(x, n) may ask (the server's 2,000).
constexpr U64 kResultScale = 1024;
constexpr U64 kRoundScale = 2001;
// The digits power() may compute before its result is found too large (3 × 32,767 groups
// of four), with the scale.
constexpr U64 kPowerDigits = 3 * 32767 * 4 + kResultScale;
// What counts, how many, where: small whole numbers.
constexpr U64 kCountDigits = 20;

constexpr Bound kTruth{5, 0, 1, false};
// A stored field: a text, or a picture written as hex; or a number as above.
constexpr Bound kField{2, 2, kStoredDigits, true};
// The columns a table may have, for a whole row read as one value (each quoted).
constexpr U64 kRowColumns = 256;

struct Refused {
    QString text;
};

QString Name(const QJsonValue& list)
{
    const QJsonArray parts = list.toArray();
    if (parts.isEmpty())
        return {};
    return parts.last().toObject().value(QLatin1String("String")).toObject().value(QLatin1String("sval")).toString().toLower();
}

// The most digits the server's numeric type makes of a text (as written in a statement): a
// decimal number written out, its exponent too; a number in hex, octal or binary, or with
// "_" between its digits (which later servers read), counted as hex digits; a text no number
// reads makes none (reading it as a number fails at once).
U64 DigitsOfText(const QString& text)
{
    const QString s = text.trimmed();
    qsizetype i = 0;
    if (i < s.size() && (s[i] == QLatin1Char('+') || s[i] == QLatin1Char('-')))
        ++i;
    const auto isDigit = [](QChar ch) { return ch >= QLatin1Char('0') && ch <= QLatin1Char('9'); };
    U64 digits = 0;
    bool any = false;
    bool point = false;
    bool other = false;
    for (; i < s.size(); ++i) {
        if (isDigit(s[i])) {
            ++digits;
            any = true;
        } else if (s[i] == QLatin1Char('.') && !point) {
            point = true;
        } else {
            break;
        }
    }
    if (i < s.size() && any && (s[i] == QLatin1Char('e') || s[i] == QLatin1Char('E'))) {
        ++i;
        if (i < s.size() && (s[i] == QLatin1Char('+') || s[i] == QLatin1Char('-')))
            ++i;
        U64 exponent = 0;
        bool expDigits = false;
        for (; i < s.size() && isDigit(s[i]); ++i) {
            exponent = std::min<U64>(exponent * 10 + U64(s[i].unicode() - '0'), kMaxDigits);
            expDigits = true;
        }
        other = !expDigits;
        digits = Sum(digits, exponent);
    }
    if (i < s.size() || other) {
        // not a plain decimal number: another way of writing one, or no number at all
        bool hexDigit = false;
        for (const QChar ch : s)
            if (ch.isDigit() || (ch.toLower() >= QLatin1Char('a') && ch.toLower() <= QLatin1Char('f')))
                hexDigit = true;
        for (const QChar ch : s)
            if (!(ch.isSpace() || ch == QLatin1Char('_') || ch == QLatin1Char('+') || ch == QLatin1Char('-')
                  || ch == QLatin1Char('.') || ch.toLower() == QLatin1Char('x') || ch.toLower() == QLatin1Char('o')
                  || ch.toLower() == QLatin1Char('e') || ch.toLower() == QLatin1Char('b') || ch.isDigit()
                  || (ch.toLower() >= QLatin1Char('a') && ch.toLower() <= QLatin1Char('f'))))
                hexDigit = false;
        return hexDigit ? std::min<U64>(U64(s.size()) * 2, kMaxDigits) : 0;
    }
    return std::min(digits, kMaxDigits);
}

enum class Rule : quint8 {
    Count,     // a count, a length, a place: a small whole number
    Number,    // a double, a date, a truth value: of a stored number's size at most
    Whole,     // abs, sign, floor, ceil: the digits of its argument
    Total,     // sum: a count's digits more
    Average,   // avg: and the scale of a quotient
    Round,     // round(x, n), trunc(x, n): n digits after the point
    Root,      // sqrt: half the digits and the scale of a quotient, by steps of products
    Modulo,    // mod(a, b): as a % b
    Power,     // power(a, n): n times the digits of a, by squaring
    Largest,   // at most the largest argument (a part of it, one of them)
    Case,      // upper, lower: a character may grow to three bytes
    Replace,   // replace(s, f, t)
    Search,    // strpos(s, f), position: the result a number, the work |s| × |f|
    InstrJet,  // jet_instr(start, s, f)
    Text,      // a value's text (jet_text and the helpers that take a part of it)
    Join,      // the arguments joined
    Format,    // to_char(v, pattern)
    FormatJet, // jet_format, jet_formatdate, jet_formatnumber: (v, pattern)
};

const QHash<QString, Rule>& Rules()
{
    static const QHash<QString, Rule> rules = [] {
        QHash<QString, Rule> r;
        const auto put = [&r](std::initializer_list<const char*> names, Rule rule) {
            for (const char* n : names)
                r.insert(QString::fromLatin1(n), rule);
        };
        put({"count", "length", "char_length", "row_number", "rank", "dense_rank", "ntile", "jet_count", "jet_len"},
            Rule::Count);
        put({"date_part", "extract", "percent_rank", "cume_dist", "date_trunc", "timezone", "jet_val", "jet_round",
             "jet_datediff", "jet_true", "jet_cdbl", "jet_isdate", "jet_plusdays", "jet_number", "jet_sub", "jet_addsub",
             "jet_todate", "jet_datepart", "jet_dateadd"},
            Rule::Number);
        put({"abs", "sign", "floor", "ceil", "ceiling"}, Rule::Whole);
        put({"sum"}, Rule::Total);
        put({"avg"}, Rule::Average);
        put({"round", "trunc"}, Rule::Round);
        put({"sqrt"}, Rule::Root);
        put({"mod"}, Rule::Modulo);
        put({"power"}, Rule::Power);
        put({"substr", "substring", "left", "right", "trim", "ltrim", "rtrim", "btrim", "like_escape", "min", "max",
             "first_value", "last_value", "nth_value", "lag", "lead", "coalesce", "nullif"},
            Rule::Largest);
        put({"upper", "lower"}, Rule::Case);
        put({"replace"}, Rule::Replace);
        put({"strpos", "position"}, Rule::Search);
        put({"jet_instr"}, Rule::InstrJet);
        put({"jet_text", "jet_left", "jet_right", "jet_mid"}, Rule::Text);
        put({"jet_concat", "jet_add"}, Rule::Join);
        put({"to_char"}, Rule::Format);
        put({"jet_format", "jet_formatdate", "jet_formatnumber"}, Rule::FormatJet);
        return r;
    }();
    return rules;
}

bool IsSearchOperator(const QString& op)
{
    return op == QLatin1String("~~") || op == QLatin1String("!~~") || op == QLatin1String("~~*")
        || op == QLatin1String("!~~*");
}

// The comparisons and the arithmetic whose steps the estimate knows.
bool IsKnownOperator(const QString& op)
{
    static const QSet<QString> ops = {QStringLiteral("="), QStringLiteral("<>"), QStringLiteral("<"),
                                      QStringLiteral(">"), QStringLiteral("<="), QStringLiteral(">="),
                                      QStringLiteral("+"), QStringLiteral("-"),  QStringLiteral("*"),
                                      QStringLiteral("/"), QStringLiteral("%"),  QStringLiteral("||")};
    return ops.contains(op) || IsSearchOperator(op);
}

bool IsKnownExpression(const QString& kind)
{
    static const QSet<QString> kinds = {
        QStringLiteral("AEXPR_OP"),       QStringLiteral("AEXPR_OP_ANY"),       QStringLiteral("AEXPR_OP_ALL"),
        QStringLiteral("AEXPR_DISTINCT"), QStringLiteral("AEXPR_NOT_DISTINCT"), QStringLiteral("AEXPR_NULLIF"),
        QStringLiteral("AEXPR_IN"),       QStringLiteral("AEXPR_LIKE"),         QStringLiteral("AEXPR_ILIKE")};
    return kinds.contains(kind);
}

// The name a query's output column gets (its alias, the column or function it shows).
QString OutputName(const QJsonObject& target)
{
    if (target.contains(QLatin1String("name")))
        return target.value(QLatin1String("name")).toString().toLower();
    QJsonObject val = target.value(QLatin1String("val")).toObject();
    while (val.contains(QLatin1String("TypeCast")))
        val = val.value(QLatin1String("TypeCast")).toObject().value(QLatin1String("arg")).toObject();
    if (val.contains(QLatin1String("ColumnRef")))
        return Name(val.value(QLatin1String("ColumnRef")).toObject().value(QLatin1String("fields")));
    if (val.contains(QLatin1String("FuncCall")))
        return Name(val.value(QLatin1String("FuncCall")).toObject().value(QLatin1String("funcname")));
    return {};
}

// Upper: every part of the statement must be known, and is given its largest size (an
// operator's query, which the server check has walked). Proven: what is not known counts
// for nothing, a stored value may be empty (only c is bounded), a column read is the one of
// that name, a number is a digit; what is left is what the statement surely asks (an
// administrator's statement, which may call anything).
enum class Mode : quint8 { Upper, Proven };

class Estimate {
public:
    Estimate(const QJsonObject& root, Mode mode, CCheckSteps& steps, const ColumnTypes* types = nullptr)
        : m_steps(steps), m_types(types), m_proven(mode == Mode::Proven)
    {
        Collect(root, m_relations);
    }

    void Statement(const QJsonObject& select) { Select(select); }

    // A statement of any kind (its node): the queries and the expressions of a write.
    void AnyStatement(const QJsonObject& stmt)
    {
        if (stmt.size() != 1)
            return;
        const QString kind = stmt.begin().key();
        const QJsonObject n = stmt.begin().value().toObject();
        if (kind == QLatin1String("SelectStmt")) {
            Select(n);
        } else if (kind == QLatin1String("ExplainStmt") || kind == QLatin1String("CreateTableAsStmt")) {
            AnyStatement(n.value(QLatin1String("query")).toObject());
        } else if (kind == QLatin1String("InsertStmt") || kind == QLatin1String("UpdateStmt")
                   || kind == QLatin1String("DeleteStmt")) {
            With(n.value(QLatin1String("withClause")).toObject());
            for (auto it = n.begin(); it != n.end(); ++it) {
                if (it.key() == QLatin1String("fromClause") || it.key() == QLatin1String("usingClause")) {
                    for (const QJsonValue& item : it.value().toArray())
                        From(item);
                } else if (it.key() != QLatin1String("withClause") && it.key() != QLatin1String("relation")) {
                    Any(it.value());
                }
            }
        }
    }

private:
    // Every name a relation may be known by in the statement (tables, aliases, named
    // subqueries: a column reference by such a name alone reads the whole row) into names;
    // and those in each named subquery's query, kept by the subquery (each tree read once).
    void Collect(const QJsonValue& v, QSet<QString>& names)
    {
        if (v.isArray() || v.isObject())
            m_steps.Take();
        if (v.isArray()) {
            for (const QJsonValue& item : v.toArray())
                Collect(item, names);
            return;
        }
        if (!v.isObject())
            return;
        const QJsonObject o = v.toObject();
        for (auto it = o.begin(); it != o.end(); ++it) {
            if ((it.key() == QLatin1String("relname") || it.key() == QLatin1String("aliasname")
                 || it.key() == QLatin1String("ctename"))
                && it.value().isString()) {
                names.insert(it.value().toString().toLower());
            } else if (it.key() == QLatin1String("ctequery")) {
                QSet<QString> own;
                Collect(it.value(), own);
                m_steps.Take(static_cast<unsigned long long>(own.size()));
                QSet<QString>& kept = m_cteNames[CteKey(o)];
                kept.unite(own);
                names.unite(own);
            } else if (it.value().isObject() || it.value().isArray()) {
                Collect(it.value(), names);
            }
        }
    }

    // A named subquery as the statement's tree holds it: its name and its place.
    static QString CteKey(const QJsonObject& cte)
    {
        return cte.value(QLatin1String("ctename")).toString().toLower() + QLatin1Char('@')
            + QString::number(cte.value(QLatin1String("location")).toInteger());
    }

    // A number of at most digits digits (proven: one digit, of a value that may be nothing).
    Bound Num(U64 digits) const
    {
        if (m_proven)
            return {1, 0, 0, false};
        const U64 d = std::min(digits, kMaxDigits);
        return {d + kNumberText, 0, d, false};
    }

    // What has no rule of its own: b, as a number as long as a number may be (proven: b).
    Bound Unsized(Bound b) const
    {
        if (m_proven)
            return b;
        Bound r = Max(b, Num(kMaxDigits));
        r.t = true;
        return r;
    }

    // A stored column of this name: as long as the widest type a column of that name has in
    // the tables read (a column not known, a text).
    Bound Stored(const QString& name) const
    {
        if (!m_types || !m_types->contains(name))
            return kField;
        Bound b;
        for (const QString& type : m_types->value(name))
            b = Max(b, OfType(type));
        return b;
    }

    // A value of the server's type (format_type's text).
    Bound OfType(const QString& type) const
    {
        const QString t = type.trimmed().toLower();
        if (t == QLatin1String("smallint") || t == QLatin1String("integer") || t == QLatin1String("bigint"))
            return Num(kCountDigits);
        if (t == QLatin1String("double precision") || t == QLatin1String("real"))
            return Num(kStoredDigits);
        if (t == QLatin1String("boolean"))
            return kTruth;
        if (t == QLatin1String("date") || t.startsWith(QLatin1String("timestamp")) || t.startsWith(QLatin1String("time "))
            || t == QLatin1String("time") || t == QLatin1String("interval"))
            return Num(kCountDigits);
        if (t.startsWith(QLatin1String("numeric("))) {
            bool ok = false;
            const U64 precision = t.mid(8).section(QLatin1Char(','), 0, 0).section(QLatin1Char(')'), 0, 0).trimmed().toULongLong(&ok);
            return Num(ok ? precision + 1 : kMaxDigits);
        }
        if (t == QLatin1String("numeric"))
            return Num(kMaxDigits);
        return kField; // a text, a picture, or what is not known here
    }

    // The digits of a as a number: a text read as one may be as long as a number may be
    // (proven: only a constant's count).
    U64 DigitsRead(Bound a) const { return a.t && !m_proven ? kMaxDigits : a.d; }

    // A step of the arithmetic of numbers of a and b digits: the product of their sizes for
    // a product, a quotient or a remainder (digit by digit), their sum for a sum.
    Bound Arithmetic(const QString& op, Bound l, Bound r, bool unary)
    {
        const U64 a = l.d;
        const U64 b = r.d;
        if (op == QLatin1String("+") || op == QLatin1String("-")) {
            if (unary)
                return Step(r, m_proven ? Bound{1, 0, b, false} : Num(b));
            return Step(Add(l, r), Num(Sum(std::max(a, b), 1)));
        }
        if (op == QLatin1String("*"))
            return Step(Add(Add(l, r), {Times(a, b), 0}), Num(Sum(a, b)));
        if (m_proven) // how long a division takes depends on what it finds
            return Step(Add(l, r), Num(0));
        // a quotient has the digits of both and a scale of its own; a remainder fewer
        const U64 quotient = Sum(Sum(a, b), kResultScale);
        const Bound work{Sum(Times(std::min(quotient, kMaxDigits), b), Times(a, 1)), 0};
        return Step(Add(Add(l, r), work), Num(op == QLatin1String("/") ? quotient : std::max(a, b)));
    }

    // (a.c + a.k S)(b.c + b.k S); proven: without the part that grows as S², which S may
    // make nothing.
    Bound Product(Bound a, Bound b) const
    {
        if (m_proven && a.k != 0 && b.k != 0)
            return {Times(a.c, b.c), Sum(Times(a.c, b.k), Times(a.k, b.c))};
        return Mul(a, b);
    }

    // Every node inside what the estimate does not know (proven only): what it holds is
    // still computed.
    void Any(const QJsonValue& v)
    {
        m_steps.Take();
        if (v.isArray()) {
            for (const QJsonValue& item : v.toArray())
                Any(item);
        } else if (v.isObject()) {
            const QJsonObject o = v.toObject();
            if (o.size() == 1 && o.begin().value().isObject() && !o.begin().key().isEmpty()
                && o.begin().key()[0].isUpper()) {
                Expr(v); // a node: its kind first
            } else {
                for (const QJsonValue& part : o)
                    Any(part);
            }
        }
    }

    void NameOutput(const QString& name, Bound b)
    {
        if (!name.isEmpty())
            m_names[name] = Max(m_names.value(name), b);
    }

    // The named output columns of a query whose names are given (a named subquery's, an
    // alias's column names).
    void NameOutputs(const QJsonValue& names, const std::vector<Bound>& out)
    {
        const QJsonArray list = names.toArray();
        for (qsizetype i = 0; i < list.size() && size_t(i) < out.size(); ++i)
            NameOutput(list[i].toObject().value(QLatin1String("String")).toObject().value(QLatin1String("sval")).toString().toLower(),
                 out[size_t(i)]);
    }

    void Work(Bound b)
    {
        m_work = Add(m_work, b);
        if (m_work.c > kMaxWorkBytes || (!m_proven && m_work.k > kMaxWorkReads))
            throw Refused{WorkTooLargeText()};
    }

    // A step that reads operands and makes result.
    Bound Step(Bound operands, Bound result)
    {
        Work(Add(operands, result));
        return result;
    }

    Bound Checked(Bound b)
    {
        if (b.c > kMaxValueBytes || (!m_proven && b.k > kMaxValueReads))
            throw Refused{ValueTooLargeText()};
        return b;
    }

    void Register(Bound b)
    {
        m_derived = Max(m_derived, b);
        m_derivedSum = Add(m_derivedSum, b);
    }

    Bound Row() const
    {
        if (m_proven)
            return {}; // a row of no column
        return Add(Scale(m_derivedSum, 2), Bound{kRowColumns * 7, kRowColumns * 4});
    }

    Bound Expr(const QJsonValue& v) { return Checked(Node(v)); }

    Bound Exprs(const QJsonValue& list, std::vector<Bound>* each = nullptr)
    {
        Bound all;
        for (const QJsonValue& item : list.toArray()) {
            const Bound b = Expr(item);
            all = Add(all, b);
            if (each)
                each->push_back(b);
        }
        return all;
    }

    Bound Node(const QJsonValue& v)
    {
        m_steps.Take();
        const QJsonObject o = v.toObject();
        if (o.isEmpty())
            return {};
        const QString kind = o.begin().key();
        const QJsonObject n = o.begin().value().toObject();
        const auto field = [&n](const char* name) { return n.value(QLatin1String(name)); };
        if (kind == QLatin1String("A_Const"))
            return Constant(n);
        if (kind == QLatin1String("ParamRef"))
            return {kField.c, kField.k, m_proven ? 0 : kMaxDigits, true};
        if (kind == QLatin1String("ColumnRef"))
            return Column(n);
        if (kind == QLatin1String("A_Expr"))
            return Operator(n);
        if (kind == QLatin1String("BoolExpr")) {
            Exprs(field("args"));
            return kTruth;
        }
        if (kind == QLatin1String("NullTest") || kind == QLatin1String("BooleanTest")) {
            Expr(field("arg"));
            return kTruth;
        }
        if (kind == QLatin1String("CaseExpr")) {
            Bound operands = Expr(field("arg"));
            Bound result = Expr(field("defresult"));
            for (const QJsonValue& when : field("args").toArray()) {
                const QJsonObject w = when.toObject().value(QLatin1String("CaseWhen")).toObject();
                operands = Add(operands, Expr(w.value(QLatin1String("expr"))));
                result = Max(result, Expr(w.value(QLatin1String("result"))));
            }
            return Step(operands, result);
        }
        if (kind == QLatin1String("CoalesceExpr") || kind == QLatin1String("MinMaxExpr")) {
            std::vector<Bound> args;
            const Bound all = Exprs(field("args"), &args);
            Bound result;
            for (const Bound& b : args)
                result = Max(result, b);
            return Step(all, result);
        }
        if (kind == QLatin1String("SQLValueFunction"))
            return {64, 0, kCountDigits, false};
        if (kind == QLatin1String("GroupingFunc")) {
            Exprs(field("args"));
            return Num(kCountDigits);
        }
        if (kind == QLatin1String("FuncCall"))
            return Function(n);
        if (kind == QLatin1String("SubLink"))
            return Sub(n);
        if (kind == QLatin1String("TypeCast"))
            return Cast(n);
        if (kind == QLatin1String("CollateClause"))
            return Expr(field("arg"));
        if (kind == QLatin1String("RowExpr") || kind == QLatin1String("A_ArrayExpr")) {
            // each part quoted, its quotes and backslashes doubled; as a number (which it is
            // not) as long as a number may be
            const QJsonValue parts = field(kind == QLatin1String("RowExpr") ? "args" : "elements");
            const Bound all = Exprs(parts);
            Bound text = Add(Scale(all, 2), {Times(3, U64(parts.toArray().size())) + 2, 0});
            if (!m_proven)
                text.d = kMaxDigits;
            return Step(all, text);
        }
        if (kind == QLatin1String("A_Indirection")) {
            // an element of an array: no longer than the array's text, a number of any digits
            // (a text read as an array of numbers)
            const Bound arg = Expr(field("arg"));
            Exprs(field("indirection"));
            return Unsized(arg);
        }
        if (kind == QLatin1String("A_Indices")) {
            Expr(field("lidx"));
            Expr(field("uidx"));
            return Num(kCountDigits);
        }
        if (kind == QLatin1String("List"))
            return Exprs(field("items"));
        if (kind == QLatin1String("SortBy"))
            return Expr(field("node"));
        if (kind == QLatin1String("GroupingSet"))
            return Exprs(field("content"));
        if (kind == QLatin1String("WindowDef")) {
            Window(n);
            return {};
        }
        if (kind == QLatin1String("ResTarget"))
            return Expr(field("val"));
        if (kind == QLatin1String("SelectStmt")) {
            const std::vector<Bound> out = Select(n);
            return out.empty() ? Bound{} : out.front();
        }
        if (m_proven) {
            Any(o.begin().value());
            return {};
        }
        return {kNone, kNone}; // nothing known of it
    }

    // A value as another type: a number's digits written out (a text read as a numeric as
    // long as a number may be, unless its precision is given; as an integer or a double
    // within theirs), a date's form; char(n) pads to n characters.
    Bound Cast(const QJsonObject& n)
    {
        const Bound arg = Expr(n.value(QLatin1String("arg")));
        const QJsonObject type = n.value(QLatin1String("typeName")).toObject();
        const QString name = Name(type.value(QLatin1String("names")));
        const QJsonArray mods = type.value(QLatin1String("typmods")).toArray();
        // a type with no rule of its own (an array, a range, a row, a document) may hold
        // numbers of any digits read from a text: each of its characters one
        Bound result = Unsized(Scale(arg, kMaxDigits + kNumberText));
        const bool array = !type.value(QLatin1String("arrayBounds")).toArray().isEmpty();
        if (m_proven) {
            result = Add(arg, {1, 0});
            if (name == QLatin1String("numeric") || name == QLatin1String("decimal"))
                result.d = arg.d;
        } else if (array) {
            // (as above)
        } else if (name == QLatin1String("numeric") || name == QLatin1String("decimal")) {
            U64 digits = DigitsRead(arg);
            if (!mods.isEmpty())
                digits = std::min<U64>(digits, U64(std::max<qint64>(1, ConstantNumber(mods.first()))) + 1);
            result = Num(digits);
        } else if (name.startsWith(QLatin1String("int")) || name.startsWith(QLatin1String("float"))
                   || name == QLatin1String("smallint") || name == QLatin1String("bigint")
                   || name == QLatin1String("real") || name == QLatin1String("double")) {
            result = Num(kStoredDigits);
        } else if (name == QLatin1String("bool") || name == QLatin1String("boolean")) {
            result = kTruth;
        } else if (name == QLatin1String("date") || name.startsWith(QLatin1String("time"))
                   || name == QLatin1String("interval")) {
            result = Num(kCountDigits);
        } else if (name == QLatin1String("text") || name == QLatin1String("varchar") || name == QLatin1String("bpchar")
                   || name == QLatin1String("char") || name == QLatin1String("character")) {
            result = Add(arg, {kNumberText, 0});
        }
        if (!array && (name == QLatin1String("bpchar") || name == QLatin1String("char") || name == QLatin1String("character")))
            for (const QJsonValue& mod : mods)
                result = Max(result, {Times(4, U64(std::max<qint64>(0, ConstantNumber(mod)))) + 8, 0, 0, true});
        return Step(arg, result);
    }

    static qint64 ConstantNumber(const QJsonValue& v)
    {
        const QJsonObject c = v.toObject().value(QLatin1String("A_Const")).toObject();
        return c.value(QLatin1String("ival")).toObject().value(QLatin1String("ival")).toInteger();
    }

    // A constant; a quoted text also as the number the server may read it as (its type is
    // decided by where it stands). Proven: the digits it surely has.
    Bound Constant(const QJsonObject& n) const
    {
        for (auto it = n.begin(); it != n.end(); ++it) {
            if (!it.value().isObject())
                continue;
            const QJsonObject value = it.value().toObject();
            if (it.key() == QLatin1String("sval")) {
                const QString text = value.value(QLatin1String("sval")).toString();
                return {U64(text.toUtf8().size()), 0, m_proven ? SureDigits(text) : DigitsOfText(text), false};
            }
            if (it.key() == QLatin1String("fval")) {
                const QString text = value.value(QLatin1String("fval")).toString();
                return {U64(text.size()) + 2, 0, m_proven ? SureDigits(text) : DigitsOfText(text), false};
            }
            if (it.key() == QLatin1String("bsval"))
                return {U64(value.value(QLatin1String("bsval")).toString().size()), 0, 0, true};
            if (it.key() == QLatin1String("boolval"))
                return kTruth;
            return {24, 0, 11, false};
        }
        return {24, 0, 1, false}; // a null, a zero
    }

    // The digits a number written as text surely makes the server compute with: those of its
    // mantissa between its first and its last nonzero digit.
    static U64 SureDigits(const QString& text)
    {
        QString mantissa;
        for (const QChar ch : text) {
            if (ch == QLatin1Char('e') || ch == QLatin1Char('E'))
                break;
            if (ch.isDigit())
                mantissa += ch;
        }
        while (mantissa.startsWith(QLatin1Char('0')))
            mantissa.remove(0, 1);
        while (mantissa.endsWith(QLatin1Char('0')))
            mantissa.chop(1);
        return DigitsOfText(text) == 0 ? 0 : U64(mantissa.size());
    }

    // An integer written in the statement (-n too), if arg is one.
    static bool IntegerConstant(const QJsonValue& arg, qint64* value)
    {
        const QJsonObject o = arg.toObject();
        if (o.contains(QLatin1String("A_Const"))) {
            const QJsonObject c = o.value(QLatin1String("A_Const")).toObject();
            if (!c.contains(QLatin1String("ival")) || c.contains(QLatin1String("isnull")))
                return false;
            *value = c.value(QLatin1String("ival")).toObject().value(QLatin1String("ival")).toInteger();
            return true;
        }
        const QJsonObject e = o.value(QLatin1String("A_Expr")).toObject();
        if (e.value(QLatin1String("kind")).toString() == QLatin1String("AEXPR_OP") && !e.contains(QLatin1String("lexpr"))
            && Name(e.value(QLatin1String("name"))) == QLatin1String("-") && IntegerConstant(e.value(QLatin1String("rexpr")), value)) {
            *value = -*value;
            return true;
        }
        return false;
    }

    Bound Column(const QJsonObject& n)
    {
        const QJsonArray fields = n.value(QLatin1String("fields")).toArray();
        for (const QJsonValue& f : fields)
            if (f.toObject().contains(QLatin1String("A_Star")))
                return Row();
        if (fields.size() == 1 && m_relations.contains(Name(fields)))
            return Row();
        // a column of a table, or of any subquery the statement has read before (proven: one
        // of its name)
        if (m_proven)
            return Max({kField.c, kField.k, 0, true}, m_names.value(Name(fields)));
        return Max(Stored(Name(fields)), m_derived);
    }

    Bound Operator(const QJsonObject& n)
    {
        const QString kind = n.value(QLatin1String("kind")).toString();
        const Bound l = Expr(n.value(QLatin1String("lexpr")));
        const Bound r = Expr(n.value(QLatin1String("rexpr")));
        const QString op = Name(n.value(QLatin1String("name")));
        if (m_proven && !(IsKnownExpression(kind) && IsKnownOperator(op)) && !kind.contains(QLatin1String("BETWEEN")))
            return {};
        if (kind == QLatin1String("AEXPR_NULLIF"))
            return Step(Add(l, r), l);
        if (kind != QLatin1String("AEXPR_OP")) {
            // a comparison: a truth value; a pattern searched for at each place of the text
            if (IsSearchOperator(op))
                return Step(Product(l, AtLeastOne(r)), kTruth);
            return Step(Add(l, r), kTruth);
        }
        if (op == QLatin1String("||"))
            return Step(Add(l, r), Add(l, r));
        if (IsSearchOperator(op))
            return Step(Product(l, AtLeastOne(r)), kTruth);
        if (op == QLatin1String("+") || op == QLatin1String("-") || op == QLatin1String("*")
            || op == QLatin1String("/") || op == QLatin1String("%"))
            return Arithmetic(op, l, r, !n.contains(QLatin1String("lexpr")));
        return Step(Add(l, r), kTruth);
    }

    void Window(const QJsonObject& w)
    {
        Exprs(w.value(QLatin1String("partitionClause")));
        Exprs(w.value(QLatin1String("orderClause")));
        Expr(w.value(QLatin1String("startOffset")));
        Expr(w.value(QLatin1String("endOffset")));
    }

    Bound Function(const QJsonObject& n)
    {
        std::vector<Bound> a;
        const QJsonArray args = n.value(QLatin1String("args")).toArray();
        const Bound all = Exprs(args, &a);
        Expr(n.value(QLatin1String("agg_filter")));
        Exprs(n.value(QLatin1String("agg_order")));
        if (n.contains(QLatin1String("over")))
            Window(n.value(QLatin1String("over")).toObject());
        const auto arg = [&a](size_t i) { return i < a.size() ? a[i] : Bound{}; };
        Bound largest;
        for (const Bound& b : a)
            largest = Max(largest, b);
        const auto rule = Rules().constFind(Name(n.value(QLatin1String("funcname"))));
        if (rule == Rules().constEnd() && m_proven)
            return {}; // it may make anything, of any size
        if (rule == Rules().constEnd())
            throw Refused{ValueTooLargeText()}; // a function whose result is not known
        const U64 digits = arg(0).d;
        if (m_proven && rule.value() <= Rule::Power)
            return Step(all, Num(0)); // the digits of a number surely made are not known here
        switch (rule.value()) {
        case Rule::Count:
            return Step(all, Num(kCountDigits));
        case Rule::Number:
            return Step(all, Num(kStoredDigits));
        case Rule::Whole:
            return Step(all, Num(Sum(digits, 1)));
        case Rule::Total:
            return Step(all, Num(Sum(digits, kCountDigits)));
        case Rule::Average: {
            const U64 result = Sum(Sum(digits, kCountDigits), kResultScale);
            return Step(Add(all, {Times(std::min(result, kMaxDigits), kCountDigits), 0}), Num(result));
        }
        case Rule::Round: {
            qint64 places = 0;
            const bool given = a.size() > 1;
            const U64 scale = !given ? 1 : IntegerConstant(args.at(1), &places) ? U64(std::clamp<qint64>(places, 0, 2000)) + 1 : kRoundScale;
            return Step(all, Num(Sum(digits, scale)));
        }
        case Rule::Root: {
            const U64 size = std::min(Sum(digits, kResultScale), kMaxDigits);
            return Step(Add(all, {Times(size, size), 0}), Num(size));
        }
        case Rule::Modulo:
            return Arithmetic(QStringLiteral("%"), arg(0), arg(1), false);
        case Rule::Power: {
            // an integer exponent written in the statement: by squaring, each step a product
            // of the result's size; any other may make a number as long as a number may be
            qint64 exponent = 0;
            const bool known = a.size() > 1 && IntegerConstant(args.at(1), &exponent);
            const U64 size = known ? std::min(Sum(Times(digits, U64(std::max<qint64>(1, std::abs(exponent)))), kResultScale), kPowerDigits)
                                   : kPowerDigits;
            return Step(Add(all, {Times(Times(size, size), 6), 0}), Num(size));
        }
        case Rule::Largest:
            return Step(all, largest);
        case Rule::Case:
            return Step(all, Scale(arg(0), 3));
        case Rule::Replace: {
            const Bound result = Product(arg(0), AtLeastOne(arg(2)));
            return Step(Add(Add(Product(arg(0), AtLeastOne(arg(1))), arg(2)), result), Checked(result));
        }
        case Rule::Search:
            return Step(Product(arg(0), AtLeastOne(arg(1))), Num(kCountDigits));
        case Rule::InstrJet:
            return Step(Add(arg(0), Product(arg(1), AtLeastOne(arg(2)))), Num(kCountDigits));
        case Rule::Text:
            return Step(all, Add(largest, Num(largest.d)));
        case Rule::Join:
            return Step(all, Add(all, Num(largest.d)));
        case Rule::Format:
            return Step(all, Add(Add(Scale(arg(1), 16), arg(0)), Num(arg(0).d)));
        case Rule::FormatJet:
            return Step(all, Add(Add(Scale(arg(1), 4), arg(0)), Add(Num(arg(0).d), {256, 0})));
        }
        return {kNone, kNone};
    }

    Bound Sub(const QJsonObject& n)
    {
        const QString kind = n.value(QLatin1String("subLinkType")).toString();
        const Bound test = Expr(n.value(QLatin1String("testexpr")));
        const QJsonObject query = n.value(QLatin1String("subselect")).toObject().value(QLatin1String("SelectStmt")).toObject();
        const std::vector<Bound> out = Select(query);
        if (kind == QLatin1String("EXPR_SUBLINK"))
            return out.empty() ? Bound{} : out.front();
        if (kind == QLatin1String("EXISTS_SUBLINK"))
            return kTruth;
        if (kind == QLatin1String("ANY_SUBLINK") || kind == QLatin1String("ALL_SUBLINK")
            || kind == QLatin1String("ROWCOMPARE_SUBLINK")) {
            Bound rows;
            for (const Bound& b : out)
                rows = Add(rows, b);
            const QString op = Name(n.value(QLatin1String("operName")));
            return Step(IsSearchOperator(op) ? Product(test, AtLeastOne(rows)) : Add(test, rows), kTruth);
        }
        // ARRAY(SELECT …): as long as the table it reads
        if (m_proven)
            return {};
        throw Refused{ValueTooLargeText()};
    }

    // The query's output columns, each bounded; they count for every column read after them.
    std::vector<Bound> Select(const QJsonObject& s)
    {
        m_steps.Take();
        With(s.value(QLatin1String("withClause")).toObject());
        std::vector<Bound> out;
        const auto merge = [&out](const std::vector<Bound>& row) {
            if (out.size() < row.size())
                out.resize(row.size());
            for (size_t i = 0; i < row.size(); ++i)
                out[i] = Max(out[i], row[i]);
        };
        const QString op = s.value(QLatin1String("op")).toString();
        if (!op.isEmpty() && op != QLatin1String("SETOP_NONE")) {
            merge(Select(s.value(QLatin1String("larg")).toObject()));
            merge(Select(s.value(QLatin1String("rarg")).toObject()));
        } else if (s.contains(QLatin1String("valuesLists"))) {
            for (const QJsonValue& row : s.value(QLatin1String("valuesLists")).toArray()) {
                std::vector<Bound> values;
                Exprs(row.toObject().value(QLatin1String("List")).toObject().value(QLatin1String("items")), &values);
                merge(values);
            }
        } else {
            for (const QJsonValue& item : s.value(QLatin1String("fromClause")).toArray())
                From(item);
            for (const QJsonValue& target : s.value(QLatin1String("targetList")).toArray()) {
                const QJsonObject t = target.toObject().value(QLatin1String("ResTarget")).toObject();
                const QJsonValue val = t.value(QLatin1String("val"));
                const QJsonArray fields = val.toObject().value(QLatin1String("ColumnRef")).toObject().value(QLatin1String("fields")).toArray();
                const bool star = !fields.isEmpty() && fields.last().toObject().contains(QLatin1String("A_Star"));
                // "*" gives the columns as they are
                out.push_back(star ? Max(kField, m_proven ? Bound{} : m_derived) : Expr(val));
                if (m_proven && !star)
                    NameOutput(OutputName(t), out.back());
            }
        }
        for (const Bound& b : out)
            Register(b);
        for (const char* part : {"whereClause", "havingClause", "limitCount", "limitOffset"})
            Expr(s.value(QLatin1String(part)));
        for (const char* part : {"groupClause", "sortClause", "distinctClause", "windowClause"})
            Exprs(s.value(QLatin1String(part)));
        return out;
    }

    // The named subqueries of a statement, each after those it reads (whatever order they are
    // written in), so that a column of one is as large as what it reads may be.
    void With(const QJsonObject& with)
    {
        const bool recursive = with.value(QLatin1String("recursive")).toBool();
        // a recursion priced in up to three turns within another's turns: each level would
        // multiply the check's steps
        if (recursive && m_recursion > 0 && !m_proven)
            throw Refused{NestedRecursionText()};
        for (const QJsonObject& cte : ReadersLast(with.value(QLatin1String("ctes")).toArray())) {
            const QJsonObject statement = cte.value(QLatin1String("ctequery")).toObject();
            if (!statement.contains(QLatin1String("SelectStmt"))) {
                if (m_proven)
                    AnyStatement(statement); // a write's RETURNING
                continue;
            }
            const QJsonObject query = statement.value(QLatin1String("SelectStmt")).toObject();
            const int outer = m_recursion;
            if (recursive && !m_proven)
                ++m_recursion;
            const std::vector<Bound> first = Select(query);
            if (m_proven) {
                // only the first turn surely runs
                NameOutputs(cte.value(QLatin1String("aliascolnames")), first);
                continue;
            }
            if (recursive) {
                // a second turn reads what the first made: a column that grows again grows
                // at every turn; a number that grows so may reach a number's most digits
                const Bound before = m_derived;
                bool grows = false;
                for (const Bound& b : Select(query)) {
                    if (b.k > before.k || (b.t && b.c > before.c))
                        throw Refused{ValueTooLargeText()};
                    grows = grows || b.c > before.c || b.d > before.d;
                }
                if (grows) {
                    Register(Num(kMaxDigits));
                    Select(query);
                }
            }
            m_recursion = outer;
        }
    }

    // The named subqueries in an order where each comes after every other one it names
    // (a name read by its own query, a recursion, is no order).
    std::vector<QJsonObject> ReadersLast(const QJsonArray& ctes)
    {
        std::vector<QJsonObject> all;
        QHash<QString, qsizetype> index;
        for (const QJsonValue& item : ctes) {
            all.push_back(item.toObject().value(QLatin1String("CommonTableExpr")).toObject());
            index.insert(all.back().value(QLatin1String("ctename")).toString().toLower(), qsizetype(all.size()) - 1);
        }
        std::vector<QJsonObject> ordered;
        std::vector<char> state(all.size(), 0); // 1: being placed, 2: placed
        std::vector<std::pair<qsizetype, std::vector<qsizetype>>> stack;
        const auto reads = [&](qsizetype i) {
            std::vector<qsizetype> names;
            const QSet<QString>& read = m_cteNames[CteKey(all[size_t(i)])];
            m_steps.Take(static_cast<unsigned long long>(std::min(read.size(), index.size())));
            // (the smaller of the two looked through)
            if (read.size() <= index.size()) {
                for (const QString& name : read)
                    if (index.contains(name) && index.value(name) != i)
                        names.push_back(index.value(name));
            } else {
                for (auto it = index.begin(); it != index.end(); ++it)
                    if (read.contains(it.key()) && it.value() != i)
                        names.push_back(it.value());
            }
            return names;
        };
        for (qsizetype first = 0; first < qsizetype(all.size()); ++first) {
            if (state[size_t(first)] != 0)
                continue;
            state[size_t(first)] = 1;
            stack.emplace_back(first, reads(first));
            while (!stack.empty()) {
                auto& [i, next] = stack.back();
                if (next.empty()) {
                    state[size_t(i)] = 2;
                    ordered.push_back(all[size_t(i)]);
                    stack.pop_back();
                    continue;
                }
                const qsizetype j = next.back();
                next.pop_back();
                if (state[size_t(j)] == 0) {
                    state[size_t(j)] = 1;
                    stack.emplace_back(j, reads(j));
                }
            }
        }
        return ordered;
    }

    void From(const QJsonValue& v)
    {
        const QJsonObject o = v.toObject();
        if (o.isEmpty())
            return;
        const QString kind = o.begin().key();
        const QJsonObject n = o.begin().value().toObject();
        if (kind == QLatin1String("RangeSubselect")) {
            const std::vector<Bound> out =
                Select(n.value(QLatin1String("subquery")).toObject().value(QLatin1String("SelectStmt")).toObject());
            if (m_proven)
                NameOutputs(n.value(QLatin1String("alias")).toObject().value(QLatin1String("colnames")), out);
        } else if (kind == QLatin1String("JoinExpr")) {
            From(n.value(QLatin1String("larg")));
            From(n.value(QLatin1String("rarg")));
            Expr(n.value(QLatin1String("quals")));
        } else if (m_proven && kind != QLatin1String("RangeVar")) {
            Any(o.begin().value()); // a function read as a table: its arguments
        }
    }

    CCheckSteps& m_steps;
    const ColumnTypes* m_types = nullptr;
    QSet<QString> m_relations;
    QHash<QString, QSet<QString>> m_cteNames; // the names in each named subquery's query (CteKey)
    int m_recursion = 0;                      // the recursive named subqueries being priced
    Bound m_derived;    // the largest column of a subquery read so far
    Bound m_derivedSum; // all of them together
    Bound m_work;
    const bool m_proven;
    QHash<QString, Bound> m_names; // proven: the largest output column of each name
};

} // namespace

QString ValueTooLargeText()
{
    return QStringLiteral("查询中的值可能过大，请简化查询");
}

QString WorkTooLargeText()
{
    return QStringLiteral("查询的计算量可能过大，请简化查询");
}

QString CheckTooLongText()
{
    return QStringLiteral("查询太复杂，无法检查它的计算量，请简化查询");
}

QString NestedRecursionText()
{
    return QStringLiteral("查询中的递归查询（WITH RECURSIVE）不能放在另一个递归查询之中，请简化查询");
}

void CCheckSteps::Take(unsigned long long n)
{
    m_taken += n;
    if (m_taken > kMaxCheckSteps)
        throw CheckTooLong{};
    if (m_taken >= m_nextLook) {
        m_nextLook = m_taken + kStepsBetweenLooks;
        if (m_stop && m_stop())
            throw CheckStopped{};
    }
}

QString Refusal(const QJsonObject& selectStmt, CCheckSteps& steps, const ColumnTypes& types)
{
    try {
        Estimate(selectStmt, Mode::Upper, steps, &types).Statement(selectStmt);
    } catch (const Refused& r) {
        return r.text;
    } catch (const CheckTooLong&) {
        return CheckTooLongText();
    }
    return {};
}

QString ProvenRefusal(const QJsonObject& stmt, CCheckSteps& steps)
{
    try {
        Estimate(stmt, Mode::Proven, steps).AnyStatement(stmt);
    } catch (const Refused& r) {
        return r.text;
    } catch (const CheckTooLong&) {
        return {}; // (what it cannot show too large is the server's to stop)
    }
    return {};
}

} // namespace PgValueBound
