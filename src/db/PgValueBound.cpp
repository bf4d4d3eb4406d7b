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

// At most c + k × S bytes, S being the largest value a stored field holds.
struct Bound {
    U64 c = 0;
    U64 k = 0;
};

Bound Add(Bound a, Bound b)
{
    return {Sum(a.c, b.c), Sum(a.k, b.k)};
}

Bound Scale(Bound a, U64 n)
{
    return {Times(a.c, n), Times(a.k, n)};
}

Bound Max(Bound a, Bound b)
{
    return {std::max(a.c, b.c), std::max(a.k, b.k)};
}

// (a.c + a.k S)(b.c + b.k S): without a bound when both grow with S.
Bound Mul(Bound a, Bound b)
{
    if (a.k != 0 && b.k != 0)
        return {kNone, kNone};
    return {Times(a.c, b.c), Sum(Times(a.c, b.k), Times(a.k, b.c))};
}

// max(1, a): what a replacement or a searched-for text multiplies by.
Bound AtLeastOne(Bound a)
{
    return {std::max<U64>(a.c, 1), a.k};
}

// The longest text of a number, a date, an interval: a numeric of 131,072 digits before its
// point and 16,383 after it.
constexpr Bound kNumber{147500, 0};
constexpr Bound kTruth{5, 0};
// A stored field: a text, or a picture written as hex.
constexpr Bound kField{2, 2};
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

// Every name a relation may be known by in the statement (tables, aliases, named
// subqueries): a column reference by such a name alone reads the whole row.
QSet<QString> RelationNames(const QJsonObject& root)
{
    QSet<QString> names;
    std::vector<QJsonValue> stack{root};
    while (!stack.empty()) {
        const QJsonValue v = stack.back();
        stack.pop_back();
        if (v.isArray()) {
            for (const QJsonValue& item : v.toArray())
                stack.push_back(item);
        } else if (v.isObject()) {
            const QJsonObject o = v.toObject();
            for (auto it = o.begin(); it != o.end(); ++it) {
                if ((it.key() == QLatin1String("relname") || it.key() == QLatin1String("aliasname")
                     || it.key() == QLatin1String("ctename"))
                    && it.value().isString())
                    names.insert(it.value().toString().toLower());
                else if (it.value().isObject() || it.value().isArray())
                    stack.push_back(it.value());
            }
        }
    }
    return names;
}

enum class Rule : quint8 {
    Number,    // a number, a date, a truth value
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
        put({"count", "sum", "avg", "abs", "round", "sqrt", "floor", "ceil", "ceiling", "trunc", "sign", "length",
             "char_length", "date_part", "extract", "mod", "power", "row_number", "rank", "dense_rank",
             "percent_rank", "cume_dist", "ntile", "date_trunc", "timezone", "jet_val", "jet_round", "jet_datediff",
             "jet_true", "jet_count", "jet_len", "jet_cdbl", "jet_isdate", "jet_plusdays", "jet_number", "jet_sub",
             "jet_addsub", "jet_todate", "jet_datepart", "jet_dateadd"},
            Rule::Number);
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
    Estimate(const QJsonObject& root, Mode mode) : m_relations(RelationNames(root)), m_proven(mode == Mode::Proven) {}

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
    Bound Number() const { return m_proven ? Bound{1, 0} : kNumber; }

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
        const QJsonObject o = v.toObject();
        if (o.isEmpty())
            return {};
        const QString kind = o.begin().key();
        const QJsonObject n = o.begin().value().toObject();
        const auto field = [&n](const char* name) { return n.value(QLatin1String(name)); };
        if (kind == QLatin1String("A_Const"))
            return Constant(n);
        if (kind == QLatin1String("ParamRef"))
            return kField;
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
            return {64, 0};
        if (kind == QLatin1String("GroupingFunc")) {
            Exprs(field("args"));
            return Number();
        }
        if (kind == QLatin1String("FuncCall"))
            return Function(n);
        if (kind == QLatin1String("SubLink"))
            return Sub(n);
        if (kind == QLatin1String("TypeCast")) {
            const Bound arg = Expr(field("arg"));
            // a value's text as another type: a number's digits written out, a date's form;
            // char(n) pads to n characters
            Bound result = Add(arg, Number());
            const QJsonObject type = field("typeName").toObject();
            const QString name = Name(type.value(QLatin1String("names")));
            if (name == QLatin1String("bpchar") || name == QLatin1String("char") || name == QLatin1String("character"))
                for (const QJsonValue& mod : type.value(QLatin1String("typmods")).toArray())
                    result = Max(result, {Times(4, U64(std::max<qint64>(0, ConstantNumber(mod)))) + 8, 0});
            return Step(arg, result);
        }
        if (kind == QLatin1String("CollateClause"))
            return Expr(field("arg"));
        if (kind == QLatin1String("RowExpr") || kind == QLatin1String("A_ArrayExpr")) {
            // each part quoted, its quotes and backslashes doubled
            const QJsonValue parts = field(kind == QLatin1String("RowExpr") ? "args" : "elements");
            const Bound all = Exprs(parts);
            return Step(all, Add(Scale(all, 2), {Times(3, U64(parts.toArray().size())) + 2, 0}));
        }
        if (kind == QLatin1String("A_Indirection")) {
            const Bound arg = Expr(field("arg"));
            Exprs(field("indirection"));
            return arg;
        }
        if (kind == QLatin1String("A_Indices")) {
            Expr(field("lidx"));
            Expr(field("uidx"));
            return Number();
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

    static qint64 ConstantNumber(const QJsonValue& v)
    {
        const QJsonObject c = v.toObject().value(QLatin1String("A_Const")).toObject();
        return c.value(QLatin1String("ival")).toObject().value(QLatin1String("ival")).toInteger();
    }

    static Bound Constant(const QJsonObject& n)
    {
        for (auto it = n.begin(); it != n.end(); ++it) {
            if (!it.value().isObject())
                continue;
            const QJsonObject value = it.value().toObject();
            if (it.key() == QLatin1String("sval"))
                return {U64(value.value(QLatin1String("sval")).toString().toUtf8().size()), 0};
            if (it.key() == QLatin1String("fval"))
                return {U64(value.value(QLatin1String("fval")).toString().size()) + 2, 0};
            if (it.key() == QLatin1String("bsval"))
                return {U64(value.value(QLatin1String("bsval")).toString().size()), 0};
            if (it.key() == QLatin1String("boolval"))
                return kTruth;
            return {24, 0};
        }
        return {24, 0}; // a null, a zero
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
            return Max(kField, m_names.value(Name(fields)));
        return Max(kField, m_derived);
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
            return Step(Add(l, r), Number());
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
        const Bound all = Exprs(n.value(QLatin1String("args")), &a);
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
        switch (rule.value()) {
        case Rule::Number:
            return Step(all, Number());
        case Rule::Largest:
            return Step(all, largest);
        case Rule::Case:
            return Step(all, Scale(arg(0), 3));
        case Rule::Replace: {
            const Bound result = Product(arg(0), AtLeastOne(arg(2)));
            return Step(Add(Add(Product(arg(0), AtLeastOne(arg(1))), arg(2)), result), Checked(result));
        }
        case Rule::Search:
            return Step(Product(arg(0), AtLeastOne(arg(1))), Number());
        case Rule::InstrJet:
            return Step(Add(arg(0), Product(arg(1), AtLeastOne(arg(2)))), Number());
        case Rule::Text:
            return Step(all, Add(largest, Number()));
        case Rule::Join:
            return Step(all, Add(all, Number()));
        case Rule::Format:
            return Step(all, Add(Add(Scale(arg(1), 16), arg(0)), Number()));
        case Rule::FormatJet:
            return Step(all, Add(Add(Scale(arg(1), 4), arg(0)), Add(Number(), {256, 0})));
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

    // The named subqueries of a statement.
    void With(const QJsonObject& with)
    {
        const bool recursive = with.value(QLatin1String("recursive")).toBool();
        for (const QJsonValue& item : with.value(QLatin1String("ctes")).toArray()) {
            const QJsonObject cte = item.toObject().value(QLatin1String("CommonTableExpr")).toObject();
            const QJsonObject statement = cte.value(QLatin1String("ctequery")).toObject();
            if (!statement.contains(QLatin1String("SelectStmt"))) {
                if (m_proven)
                    AnyStatement(statement); // a write's RETURNING
                continue;
            }
            const QJsonObject query = statement.value(QLatin1String("SelectStmt")).toObject();
            const std::vector<Bound> first = Select(query);
            if (m_proven) {
                // only the first turn surely runs
                NameOutputs(cte.value(QLatin1String("aliascolnames")), first);
                continue;
            }
            if (recursive) {
                // a second turn reads what the first made: a column that grows again grows
                // at every turn
                const Bound before = m_derived;
                for (const Bound& b : Select(query))
                    if (b.c > before.c || b.k > before.k)
                        throw Refused{ValueTooLargeText()};
            }
        }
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

    const QSet<QString> m_relations;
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

QString Refusal(const QJsonObject& selectStmt)
{
    try {
        Estimate(selectStmt, Mode::Upper).Statement(selectStmt);
    } catch (const Refused& r) {
        return r.text;
    }
    return {};
}

QString ProvenRefusal(const QJsonObject& stmt)
{
    try {
        Estimate(stmt, Mode::Proven).AnyStatement(stmt);
    } catch (const Refused& r) {
        return r.text;
    }
    return {};
}

} // namespace PgValueBound
