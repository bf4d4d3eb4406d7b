// An operator's query on a server, read by the server's own parser and walked node by node.
#include "db/PgQueryCheck.h"

#include "db/JsonTree.h"
#include "db/PgValueBound.h"
#include "db/QueryAllowList.h"
#include "db/QueryDepth.h"
#include "db/QueryErrorText.h"

#include <pg_query.h>

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QThread>

#include <algorithm>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

namespace PgQueryCheck {

namespace {

// The deepest parse tree (as JSON: objects and arrays) read: a statement within the depth
// its text may have (QueryDepth.h) makes at most a few levels of objects and arrays per level
// it counts there.
constexpr int kMaxTreeLevels = 6 * QueryDepth::kMaxServerDepth + 64;

// How the parse tree (libpg_query's JSON) writes a field of a node: a plain value (a name, a
// number, a flag, an enumeration), a node (an object holding one key, the node's kind), a
// list of nodes, a struct of a kind given by the field (written without its kind's key), or a
// constant's value (A_Const: its number, text or bits; nothing in it is read).
enum class Field : quint8 { Plain, Node, Nodes, Struct, Constant };

struct FieldSpec {
    Field kind = Field::Plain;
    QString structKind; // Field::Struct: the struct's kind
};

using KindSpec = QHash<QString, FieldSpec>;

// Every node kind a query may hold, with every field it may have. A kind or a field not
// named here is refused: what the walk does not know never reaches the server.
const QHash<QString, KindSpec>& Kinds()
{
    static const QHash<QString, KindSpec> kinds = [] {
        const FieldSpec plain{Field::Plain, {}};
        const FieldSpec node{Field::Node, {}};
        const FieldSpec nodes{Field::Nodes, {}};
        const FieldSpec constant{Field::Constant, {}};
        const auto of = [](const char* kind) { return FieldSpec{Field::Struct, QString::fromLatin1(kind)}; };
        QHash<QString, KindSpec> k;
        // the query and its parts
        k[QStringLiteral("SelectStmt")] = {
            {QStringLiteral("distinctClause"), nodes}, {QStringLiteral("targetList"), nodes},
            {QStringLiteral("fromClause"), nodes},     {QStringLiteral("whereClause"), node},
            {QStringLiteral("groupClause"), nodes},    {QStringLiteral("groupDistinct"), plain},
            {QStringLiteral("havingClause"), node},    {QStringLiteral("windowClause"), nodes},
            {QStringLiteral("valuesLists"), nodes},    {QStringLiteral("sortClause"), nodes},
            {QStringLiteral("limitOffset"), node},     {QStringLiteral("limitCount"), node},
            {QStringLiteral("limitOption"), plain},    {QStringLiteral("withClause"), of("WithClause")},
            {QStringLiteral("op"), plain},             {QStringLiteral("all"), plain},
            {QStringLiteral("larg"), of("SelectStmt")}, {QStringLiteral("rarg"), of("SelectStmt")}};
        k[QStringLiteral("WithClause")] = {{QStringLiteral("ctes"), nodes},
                                           {QStringLiteral("recursive"), plain},
                                           {QStringLiteral("location"), plain}};
        k[QStringLiteral("CommonTableExpr")] = {{QStringLiteral("ctename"), plain},
                                                {QStringLiteral("aliascolnames"), nodes},
                                                {QStringLiteral("ctematerialized"), plain},
                                                {QStringLiteral("ctequery"), node},
                                                {QStringLiteral("location"), plain}};
        k[QStringLiteral("ResTarget")] = {{QStringLiteral("name"), plain},
                                          {QStringLiteral("indirection"), nodes},
                                          {QStringLiteral("val"), node},
                                          {QStringLiteral("location"), plain}};
        k[QStringLiteral("RangeVar")] = {{QStringLiteral("schemaname"), plain}, {QStringLiteral("relname"), plain},
                                         {QStringLiteral("inh"), plain},        {QStringLiteral("relpersistence"), plain},
                                         {QStringLiteral("alias"), of("Alias")}, {QStringLiteral("location"), plain}};
        k[QStringLiteral("Alias")] = {{QStringLiteral("aliasname"), plain}, {QStringLiteral("colnames"), nodes}};
        k[QStringLiteral("RangeSubselect")] = {{QStringLiteral("lateral"), plain},
                                               {QStringLiteral("subquery"), node},
                                               {QStringLiteral("alias"), of("Alias")}};
        k[QStringLiteral("JoinExpr")] = {{QStringLiteral("jointype"), plain},     {QStringLiteral("isNatural"), plain},
                                         {QStringLiteral("larg"), node},          {QStringLiteral("rarg"), node},
                                         {QStringLiteral("usingClause"), nodes},  {QStringLiteral("join_using_alias"), of("Alias")},
                                         {QStringLiteral("quals"), node},         {QStringLiteral("alias"), of("Alias")},
                                         {QStringLiteral("rtindex"), plain}};
        k[QStringLiteral("SortBy")] = {{QStringLiteral("node"), node},
                                       {QStringLiteral("sortby_dir"), plain},
                                       {QStringLiteral("sortby_nulls"), plain},
                                       {QStringLiteral("useOp"), nodes},
                                       {QStringLiteral("location"), plain}};
        k[QStringLiteral("WindowDef")] = {{QStringLiteral("name"), plain},          {QStringLiteral("refname"), plain},
                                          {QStringLiteral("partitionClause"), nodes}, {QStringLiteral("orderClause"), nodes},
                                          {QStringLiteral("frameOptions"), plain},  {QStringLiteral("startOffset"), node},
                                          {QStringLiteral("endOffset"), node},      {QStringLiteral("location"), plain}};
        k[QStringLiteral("GroupingSet")] = {{QStringLiteral("kind"), plain},
                                            {QStringLiteral("content"), nodes},
                                            {QStringLiteral("location"), plain}};
        // expressions
        k[QStringLiteral("ColumnRef")] = {{QStringLiteral("fields"), nodes}, {QStringLiteral("location"), plain}};
        k[QStringLiteral("ParamRef")] = {{QStringLiteral("number"), plain}, {QStringLiteral("location"), plain}};
        k[QStringLiteral("A_Const")] = {{QStringLiteral("ival"), constant},   {QStringLiteral("fval"), constant},
                                        {QStringLiteral("boolval"), constant}, {QStringLiteral("sval"), constant},
                                        {QStringLiteral("bsval"), constant},  {QStringLiteral("isnull"), plain},
                                        {QStringLiteral("location"), plain}};
        k[QStringLiteral("A_Expr")] = {{QStringLiteral("kind"), plain},  {QStringLiteral("name"), nodes},
                                       {QStringLiteral("lexpr"), node},  {QStringLiteral("rexpr"), node},
                                       {QStringLiteral("location"), plain}};
        k[QStringLiteral("BoolExpr")] = {{QStringLiteral("boolop"), plain},
                                         {QStringLiteral("args"), nodes},
                                         {QStringLiteral("location"), plain}};
        k[QStringLiteral("NullTest")] = {{QStringLiteral("arg"), node},
                                         {QStringLiteral("nulltesttype"), plain},
                                         {QStringLiteral("argisrow"), plain},
                                         {QStringLiteral("location"), plain}};
        k[QStringLiteral("BooleanTest")] = {{QStringLiteral("arg"), node},
                                            {QStringLiteral("booltesttype"), plain},
                                            {QStringLiteral("location"), plain}};
        k[QStringLiteral("CaseExpr")] = {{QStringLiteral("arg"), node},
                                         {QStringLiteral("args"), nodes},
                                         {QStringLiteral("defresult"), node},
                                         {QStringLiteral("location"), plain}};
        k[QStringLiteral("CaseWhen")] = {{QStringLiteral("expr"), node},
                                         {QStringLiteral("result"), node},
                                         {QStringLiteral("location"), plain}};
        k[QStringLiteral("CoalesceExpr")] = {{QStringLiteral("args"), nodes}, {QStringLiteral("location"), plain}};
        k[QStringLiteral("MinMaxExpr")] = {{QStringLiteral("op"), plain},
                                           {QStringLiteral("args"), nodes},
                                           {QStringLiteral("location"), plain}};
        k[QStringLiteral("SQLValueFunction")] = {{QStringLiteral("op"), plain},
                                                 {QStringLiteral("typmod"), plain},
                                                 {QStringLiteral("location"), plain}};
        k[QStringLiteral("FuncCall")] = {{QStringLiteral("funcname"), nodes},       {QStringLiteral("args"), nodes},
                                         {QStringLiteral("agg_order"), nodes},      {QStringLiteral("agg_filter"), node},
                                         {QStringLiteral("over"), of("WindowDef")},  {QStringLiteral("agg_within_group"), plain},
                                         {QStringLiteral("agg_star"), plain},       {QStringLiteral("agg_distinct"), plain},
                                         {QStringLiteral("funcformat"), plain},     {QStringLiteral("location"), plain}};
        k[QStringLiteral("GroupingFunc")] = {{QStringLiteral("args"), nodes}, {QStringLiteral("location"), plain}};
        k[QStringLiteral("SubLink")] = {{QStringLiteral("subLinkType"), plain}, {QStringLiteral("testexpr"), node},
                                        {QStringLiteral("operName"), nodes},    {QStringLiteral("subselect"), node},
                                        {QStringLiteral("location"), plain}};
        k[QStringLiteral("TypeCast")] = {{QStringLiteral("arg"), node},
                                         {QStringLiteral("typeName"), of("TypeName")},
                                         {QStringLiteral("location"), plain}};
        k[QStringLiteral("TypeName")] = {{QStringLiteral("names"), nodes},   {QStringLiteral("typmods"), nodes},
                                         {QStringLiteral("typemod"), plain}, {QStringLiteral("arrayBounds"), nodes},
                                         {QStringLiteral("location"), plain}};
        k[QStringLiteral("CollateClause")] = {{QStringLiteral("arg"), node},
                                              {QStringLiteral("collname"), nodes},
                                              {QStringLiteral("location"), plain}};
        k[QStringLiteral("RowExpr")] = {{QStringLiteral("args"), nodes},
                                        {QStringLiteral("row_format"), plain},
                                        {QStringLiteral("colnames"), nodes},
                                        {QStringLiteral("location"), plain}};
        k[QStringLiteral("A_ArrayExpr")] = {{QStringLiteral("elements"), nodes}, {QStringLiteral("location"), plain}};
        k[QStringLiteral("A_Indirection")] = {{QStringLiteral("arg"), node}, {QStringLiteral("indirection"), nodes}};
        k[QStringLiteral("A_Indices")] = {{QStringLiteral("is_slice"), plain},
                                          {QStringLiteral("lidx"), node},
                                          {QStringLiteral("uidx"), node}};
        // the plain pieces: names, numbers, "*", a row of VALUES or a pair of BETWEEN
        k[QStringLiteral("String")] = {{QStringLiteral("sval"), plain}};
        k[QStringLiteral("Integer")] = {{QStringLiteral("ival"), plain}};
        k[QStringLiteral("A_Star")] = {};
        k[QStringLiteral("List")] = {{QStringLiteral("items"), nodes}};
        return k;
    }();
    return kinds;
}

// The operators a query may name (as the parser writes them: LIKE is "~~", ILIKE "~~*"):
// comparison, arithmetic and the joining of texts.
bool IsAllowedOperator(const QString& op)
{
    static const QSet<QString> ops = {QStringLiteral("="),  QStringLiteral("<>"),  QStringLiteral("<"),
                                      QStringLiteral(">"),  QStringLiteral("<="),  QStringLiteral(">="),
                                      QStringLiteral("+"),  QStringLiteral("-"),   QStringLiteral("*"),
                                      QStringLiteral("/"),  QStringLiteral("%"),   QStringLiteral("||"),
                                      QStringLiteral("~~"), QStringLiteral("!~~"), QStringLiteral("~~*"),
                                      QStringLiteral("!~~*")};
    return ops.contains(op);
}

// The kinds of A_Expr a query may hold (SIMILAR TO, which runs a pattern of its own, is not
// among them).
bool IsAllowedExpression(const QString& kind)
{
    static const QSet<QString> kinds = {
        QStringLiteral("AEXPR_OP"),          QStringLiteral("AEXPR_OP_ANY"),     QStringLiteral("AEXPR_OP_ALL"),
        QStringLiteral("AEXPR_DISTINCT"),    QStringLiteral("AEXPR_NOT_DISTINCT"), QStringLiteral("AEXPR_NULLIF"),
        QStringLiteral("AEXPR_IN"),          QStringLiteral("AEXPR_LIKE"),       QStringLiteral("AEXPR_ILIKE"),
        QStringLiteral("AEXPR_BETWEEN"),     QStringLiteral("AEXPR_NOT_BETWEEN"), QStringLiteral("AEXPR_BETWEEN_SYM"),
        QStringLiteral("AEXPR_NOT_BETWEEN_SYM")};
    return kinds.contains(kind);
}

bool IsBetween(const QString& kind)
{
    return kind.contains(QLatin1String("BETWEEN"));
}

// The values of the date and time the SQL words give (CURRENT_DATE, LOCALTIMESTAMP …).
bool IsAllowedValueFunction(const QString& op)
{
    static const QSet<QString> ops = {
        QStringLiteral("SVFOP_CURRENT_DATE"),   QStringLiteral("SVFOP_CURRENT_TIME"),
        QStringLiteral("SVFOP_CURRENT_TIME_N"), QStringLiteral("SVFOP_CURRENT_TIMESTAMP"),
        QStringLiteral("SVFOP_CURRENT_TIMESTAMP_N"), QStringLiteral("SVFOP_LOCALTIME"),
        QStringLiteral("SVFOP_LOCALTIME_N"),    QStringLiteral("SVFOP_LOCALTIMESTAMP"),
        QStringLiteral("SVFOP_LOCALTIMESTAMP_N")};
    return ops.contains(op);
}

// A name no function of the server has, so that "s.name" can only read a column: one that
// holds a character outside ASCII (the tables' own columns; the server's functions are named
// in ASCII and the program's roles make none), or one Latin letter (工序's x, y, w, h).
bool IsColumnOnlyName(const QString& name)
{
    if (name.size() == 1 && name[0].isLetter() && name[0].unicode() < 0x80)
        return true;
    return std::any_of(name.begin(), name.end(), [](QChar c) { return c.unicode() >= 0x80; });
}

// What the walk met that is refused, in the operator's words.
struct Refused {
    QString text;
};

QString FormName(const QString& kind)
{
    static const QHash<QString, const char*> names = {
        {QStringLiteral("lockingClause"), "锁定行的子句（FOR UPDATE / FOR SHARE）"},
        {QStringLiteral("intoClause"), "SELECT … INTO"},
        {QStringLiteral("RangeFunction"), "FROM 中的函数"},
        {QStringLiteral("AEXPR_SIMILAR"), "SIMILAR TO"},
        {QStringLiteral("XmlExpr"), "XML 表达式"},
        {QStringLiteral("XmlSerialize"), "XML 表达式"},
        {QStringLiteral("search_clause"), "SEARCH 子句"},
        {QStringLiteral("cycle_clause"), "CYCLE 子句"},
        {QStringLiteral("RangeTableSample"), "TABLESAMPLE"},
        {QStringLiteral("RangeTableFunc"), "XMLTABLE"},
        {QStringLiteral("func_variadic"), "VARIADIC"},
        {QStringLiteral("setof"), "SETOF"},
        {QStringLiteral("pct_type"), "%TYPE"},
        {QStringLiteral("catalogname"), "别的数据库中的表"},
    };
    const auto it = names.constFind(kind);
    return it != names.constEnd() ? QString::fromUtf8(it.value()) : kind;
}

// The name a list of String nodes spells ("pg_catalog.length"), or empty when the list holds
// anything else.
QString DottedName(const QJsonValue& list, QStringList* parts = nullptr)
{
    QStringList out;
    for (const QJsonValue& v : list.toArray()) {
        const QJsonObject s = v.toObject().value(QLatin1String("String")).toObject();
        if (v.toObject().size() != 1 || !s.contains(QLatin1String("sval")))
            return {};
        out << s.value(QLatin1String("sval")).toString();
    }
    if (parts)
        *parts = out;
    return out.join(QLatin1Char('.'));
}

// The walk of the tree, with the named subqueries (WITH) each place sees.
class Walker {
public:
    Walker(const QStringList& readable, PgValueBound::CCheckSteps& steps) : m_readable(readable), m_steps(steps) {}

    void Node(const QJsonValue& v)
    {
        m_steps.Take();
        if (!v.isObject())
            throw Refused{Form(QStringLiteral("?"))};
        const QJsonObject o = v.toObject();
        if (o.isEmpty())
            return; // an absent item of a list
        if (o.size() != 1)
            throw Refused{Form(QStringLiteral("?"))};
        Struct(o.begin().key(), o.begin().value());
    }

    void Struct(const QString& kind, const QJsonValue& v)
    {
        if (kind == QLatin1String("RangeFunction"))
            FunctionInFrom(v.toObject());
        if (!Kinds().contains(kind))
            throw Refused{Form(kind)};
        if (!v.isObject())
            throw Refused{Form(kind)};
        const QJsonObject o = v.toObject();
        const KindSpec& spec = Kinds()[kind];
        for (auto it = o.begin(); it != o.end(); ++it)
            if (!spec.contains(it.key()))
                throw Refused{Form(it.key())};
        if (kind == QLatin1String("SelectStmt"))
            Select(o);
        else if (kind == QLatin1String("CommonTableExpr"))
            NamedSubquery(o);
        else {
            Check(kind, o);
            Fields(spec, o, {});
        }
    }

private:
    QString Form(const QString& what) const
    {
        return QueryAllowList::FormRefusedText(FormName(what));
    }

    // The fields of a struct (those in skip left out), in the order the tree holds them.
    void Fields(const KindSpec& spec, const QJsonObject& o, const QStringList& skip)
    {
        for (auto it = o.begin(); it != o.end(); ++it) {
            if (skip.contains(it.key()))
                continue;
            const FieldSpec& f = spec[it.key()];
            const QJsonValue& v = it.value();
            switch (f.kind) {
            case Field::Plain:
                if (v.isObject() || v.isArray())
                    throw Refused{Form(it.key())};
                break;
            case Field::Node:
                Node(v);
                break;
            case Field::Nodes:
                if (!v.isArray())
                    throw Refused{Form(it.key())};
                for (const QJsonValue& item : v.toArray())
                    Node(item);
                break;
            case Field::Struct:
                Struct(f.structKind, v);
                break;
            case Field::Constant:
                if (!v.isObject())
                    throw Refused{Form(it.key())};
                for (const QJsonValue& part : v.toObject())
                    if (part.isObject() || part.isArray())
                        throw Refused{Form(it.key())};
                break;
            }
        }
    }

    // A query: its named subqueries first, each seeing those before it (all of them, itself
    // too, with RECURSIVE), then the rest seeing them all.
    void Select(const QJsonObject& o)
    {
        const size_t outer = m_named.size();
        if (o.contains(QLatin1String("withClause"))) {
            const QJsonObject with = o.value(QLatin1String("withClause")).toObject();
            for (auto it = with.begin(); it != with.end(); ++it)
                if (!Kinds()[QStringLiteral("WithClause")].contains(it.key()))
                    throw Refused{Form(it.key())};
            const bool recursive = with.value(QLatin1String("recursive")).toBool();
            const QJsonArray ctes = with.value(QLatin1String("ctes")).toArray();
            auto nameOf = [this](const QJsonValue& cte) {
                const QJsonObject c = cte.toObject().value(QLatin1String("CommonTableExpr")).toObject();
                if (cte.toObject().size() != 1 || c.isEmpty())
                    throw Refused{Form(QStringLiteral("WITH"))};
                return c.value(QLatin1String("ctename")).toString();
            };
            if (recursive)
                for (const QJsonValue& cte : ctes)
                    m_named.push_back(nameOf(cte));
            for (const QJsonValue& cte : ctes) {
                const QString name = nameOf(cte);
                Node(cte);
                if (!recursive)
                    m_named.push_back(name);
            }
        }
        Fields(Kinds()[QStringLiteral("SelectStmt")], o, {QStringLiteral("withClause")});
        m_named.resize(outer);
    }

    // A function read as a table (FROM ts_stat(…)) is refused, named when it is one the
    // allow-list does not hold.
    void FunctionInFrom(const QJsonObject& o)
    {
        for (const QJsonValue& list : o.value(QLatin1String("functions")).toArray()) {
            for (const QJsonValue& item : list.toObject().value(QLatin1String("List")).toObject().value(QLatin1String("items")).toArray()) {
                const QJsonObject call = item.toObject().value(QLatin1String("FuncCall")).toObject();
                if (call.isEmpty())
                    continue;
                QStringList parts;
                const QString name = DottedName(call.value(QLatin1String("funcname")), &parts);
                if (name.isEmpty() || !QueryAllowList::IsServerFunction(parts.last()))
                    throw Refused{QueryAllowList::FunctionRefusedText(name)};
            }
        }
    }

    // A named subquery holds a query, nothing else (no INSERT … RETURNING).
    void NamedSubquery(const QJsonObject& o)
    {
        const QJsonObject q = o.value(QLatin1String("ctequery")).toObject();
        if (q.size() != 1 || !q.contains(QLatin1String("SelectStmt")))
            throw Refused{QueryAllowList::OnlyOneQueryText()};
        Fields(Kinds()[QStringLiteral("CommonTableExpr")], o, {});
    }

    void Operator(const QJsonValue& name)
    {
        QStringList parts;
        const QString op = DottedName(name, &parts);
        if (parts.size() != 1 || !IsAllowedOperator(op))
            throw Refused{QueryAllowList::OperatorRefusedText(parts.size() == 1 ? op
                                                                                : QStringLiteral("OPERATOR(%1)").arg(op))};
    }

    // What a node of this kind may name.
    void Check(const QString& kind, const QJsonObject& o)
    {
        if (kind == QLatin1String("RangeVar")) {
            const QString table = o.value(QLatin1String("relname")).toString();
            if (o.contains(QLatin1String("schemaname"))) {
                const QString schema = o.value(QLatin1String("schemaname")).toString();
                if (schema != QLatin1String("public"))
                    throw Refused{QueryAllowList::TableRefusedText(schema + QLatin1Char('.') + table)};
            } else if (std::find(m_named.begin(), m_named.end(), table) != m_named.end()) {
                return; // a named subquery of the query
            }
            if (!m_readable.contains(table, Qt::CaseInsensitive))
                throw Refused{QueryAllowList::TableRefusedText(table)};
        } else if (kind == QLatin1String("FuncCall")) {
            QStringList parts;
            const QString name = DottedName(o.value(QLatin1String("funcname")), &parts);
            const bool plain = parts.size() == 1 || (parts.size() == 2 && parts[0] == QLatin1String("pg_catalog"));
            if (name.isEmpty() || !plain || !QueryAllowList::IsServerFunction(parts.last()))
                throw Refused{QueryAllowList::FunctionRefusedText(name)};
        } else if (kind == QLatin1String("A_Expr")) {
            const QString k = o.value(QLatin1String("kind")).toString();
            if (!IsAllowedExpression(k))
                throw Refused{Form(k)};
            if (!IsBetween(k))
                Operator(o.value(QLatin1String("name")));
        } else if (kind == QLatin1String("SubLink")) {
            if (o.contains(QLatin1String("operName")))
                Operator(o.value(QLatin1String("operName")));
            const QString k = o.value(QLatin1String("subLinkType")).toString();
            if (k == QLatin1String("MULTIEXPR_SUBLINK") || k == QLatin1String("CTE_SUBLINK"))
                throw Refused{Form(k)};
        } else if (kind == QLatin1String("SortBy")) {
            if (o.contains(QLatin1String("useOp")))
                Operator(o.value(QLatin1String("useOp")));
        } else if (kind == QLatin1String("TypeName")) {
            QStringList parts;
            const QString name = DottedName(o.value(QLatin1String("names")), &parts);
            const bool plain = parts.size() == 1 || (parts.size() == 2 && parts[0] == QLatin1String("pg_catalog"));
            if (name.isEmpty() || !plain || !QueryAllowList::IsPlainType(parts.last()))
                throw Refused{QueryAllowList::TypeRefusedText(name)};
        } else if (kind == QLatin1String("CollateClause")) {
            QStringList parts;
            const QString name = DottedName(o.value(QLatin1String("collname")), &parts);
            if (name.isEmpty() || !(parts.size() == 1 || (parts.size() == 2 && parts[0] == QLatin1String("pg_catalog"))))
                throw Refused{Form(QStringLiteral("COLLATE ") + name)};
        } else if (kind == QLatin1String("SQLValueFunction")) {
            if (!IsAllowedValueFunction(o.value(QLatin1String("op")).toString()))
                throw Refused{Form(o.value(QLatin1String("op")).toString().mid(6))};
        } else if (kind == QLatin1String("A_Indirection")) {
            // subscripts only: a field of a row value may name a function taking the row
            for (const QJsonValue& v : o.value(QLatin1String("indirection")).toArray())
                if (!v.toObject().contains(QLatin1String("A_Indices")))
                    throw Refused{Form(QStringLiteral("(…).字段"))};
        } else if (kind == QLatin1String("ResTarget")) {
            if (o.contains(QLatin1String("indirection")))
                throw Refused{Form(QStringLiteral("indirection"))};
        } else if (kind == QLatin1String("ColumnRef")) {
            // "s.f" reads the column f of s, or, when s has none, calls f(s): the last name of
            // a qualified reference must be one that no function has
            const QJsonArray fields = o.value(QLatin1String("fields")).toArray();
            const QJsonObject last = fields.last().toObject().value(QLatin1String("String")).toObject();
            if (fields.size() > 1 && !last.isEmpty() && !IsColumnOnlyName(last.value(QLatin1String("sval")).toString()))
                throw Refused{QueryAllowList::FunctionRefusedText(last.value(QLatin1String("sval")).toString())};
        }
    }

    const QStringList& m_readable;
    PgValueBound::CCheckSteps& m_steps;
    std::vector<QString> m_named; // the named subqueries seen here
};

} // namespace

namespace {

// The parser, the reading of its tree and the walks each take a call (or a few) per level of
// the statement: they run on a stack of their own, large enough for the deepest statement the
// depth check lets through, whatever the stack of the thread that asks (a reader's, or one
// whose frames a sanitizer makes larger). Only touched pages of it are ever used.
constexpr uint kCheckStackBytes = 256u * 1024 * 1024;

// The statements of sql as the parser reads them (into *stmts); a refusal when it cannot be
// read safely or at all.
QString ReadStatements(const QString& sql, QJsonArray* stmts)
{
    if (sql.contains(QChar(0)))
        return QueryErrorText::SyntaxError(sql, int(sql.indexOf(QChar(0))) + 1);
    const QByteArray utf8 = sql.toUtf8();
    // the parser writes its tree by a call per level: nothing deeper than the walk takes
    // reaches it
    if (const QString deep = QueryDepth::ServerRefusal(utf8); !deep.isEmpty())
        return deep;
    PgQueryParseResult parsed = pg_query_parse(utf8.constData());
    QString refusal;
    QJsonObject tree;
    if (parsed.error) {
        // cursorpos counts characters from 1 (0: no place)
        refusal = QueryErrorText::SyntaxError(sql, parsed.error->cursorpos);
    } else if (!JsonTree::ReadObject(QByteArray(parsed.parse_tree), kMaxTreeLevels, &tree)) {
        refusal = QueryDepth::ServerDepthText();
    } else {
        *stmts = tree.value(QLatin1String("stmts")).toArray();
    }
    pg_query_free_parse_result(parsed);
    return refusal;
}

// The reading of a statement's text (its parse, which asks for no stop): a step for each so
// many characters, taken before it is read, so that a text too long for any check is refused
// unread.
constexpr qsizetype kCharactersPerStep = 4;

QString RefusalOnThisStack(const QString& sql, const QStringList& readable, PgValueBound::CCheckSteps& steps,
                           const PgValueBound::ColumnTypes& types)
{
    try {
        steps.Take(static_cast<unsigned long long>(sql.size() / kCharactersPerStep));
    } catch (const PgValueBound::CheckTooLong&) {
        return PgValueBound::CheckTooLongText();
    }
    QJsonArray stmts;
    if (const QString unread = ReadStatements(sql, &stmts); !unread.isEmpty())
        return unread;
    if (stmts.isEmpty())
        return QueryAllowList::EmptyQueryText();
    if (stmts.size() != 1)
        return QueryAllowList::OnlyOneQueryText();
    const QJsonObject stmt = stmts.first().toObject().value(QLatin1String("stmt")).toObject();
    if (stmt.size() != 1 || !stmt.contains(QLatin1String("SelectStmt")))
        return QueryAllowList::OnlyOneQueryText();
    try {
        Walker(readable, steps).Node(stmt);
        // what the server cannot stop inside one step is not sent: a value or a row's work
        // beyond a bound
        return PgValueBound::Refusal(stmt.value(QLatin1String("SelectStmt")).toObject(), steps, types);
    } catch (const Refused& r) {
        return r.text;
    } catch (const PgValueBound::CheckTooLong&) {
        return PgValueBound::CheckTooLongText();
    }
}

QString ProvenRefusalOnThisStack(const QString& sql, PgValueBound::CCheckSteps& steps)
{
    try {
        steps.Take(static_cast<unsigned long long>(sql.size() / kCharactersPerStep));
    } catch (const PgValueBound::CheckTooLong&) {
        return {}; // (the server reads it)
    }
    QJsonArray stmts;
    if (!ReadStatements(sql, &stmts).isEmpty())
        return {}; // the server reads it, or tells why not
    for (const QJsonValue& stmt : stmts) {
        const QString refusal = PgValueBound::ProvenRefusal(stmt.toObject().value(QLatin1String("stmt")).toObject(), steps);
        if (!refusal.isEmpty())
            return refusal;
    }
    return {};
}

// f on a thread whose stack is large enough for the deepest statement the depth check lets
// through; its exception is thrown here.
QString OnCheckStack(const std::function<QString()>& f)
{
    QString refusal;
    std::exception_ptr failure;
    std::unique_ptr<QThread> check(QThread::create([&] {
        try {
            refusal = f();
        } catch (...) {
            failure = std::current_exception();
        }
    }));
    check->setStackSize(kCheckStackBytes);
    check->start();
    check->wait();
    if (failure)
        std::rethrow_exception(failure);
    return refusal;
}

} // namespace

QString Refusal(const QString& sql, const QStringList& readable, const std::function<bool()>& stop,
                const PgValueBound::ColumnTypes& types, unsigned long long* steps)
{
    PgValueBound::CCheckSteps counted(stop);
    const QString refusal = OnCheckStack([&] { return RefusalOnThisStack(sql, readable, counted, types); });
    if (steps)
        *steps = counted.Taken();
    return refusal;
}

QString ProvenRefusal(const QString& sql, const std::function<bool()>& stop, unsigned long long* steps)
{
    PgValueBound::CCheckSteps counted(stop);
    const QString refusal = OnCheckStack([&] { return ProvenRefusalOnThisStack(sql, counted); });
    if (steps)
        *steps = counted.Taken();
    return refusal;
}

} // namespace PgQueryCheck
