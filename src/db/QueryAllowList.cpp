// The functions an operator's typed query may call on each engine.
#include "db/QueryAllowList.h"

#include "db/JetFunctions.h"
#include "db/PgFunctions.h"

#include <QRegularExpression>
#include <QSet>

namespace QueryAllowList {

namespace {

QSet<QString> Lowered(std::initializer_list<const char*> names)
{
    QSet<QString> out;
    for (const char* n : names)
        out.insert(QString::fromLatin1(n));
    return out;
}

// The aggregates and plain functions both engines offer under these names.
const char* const kCommon[] = {"count", "sum", "avg", "min", "max", "abs", "round", "upper", "lower", "length",
                               "substr", "trim", "ltrim", "rtrim", "replace", "coalesce", "nullif", "sign", "sqrt",
                               "floor", "ceil", "ceiling", "trunc"};

// The window functions both engines offer (row_number() OVER (…)).
const char* const kWindow[] = {"row_number", "rank", "dense_rank", "percent_rank", "cume_dist", "ntile",
                               "lag", "lead", "first_value", "last_value", "nth_value"};

QSet<QString> ServerHelpers()
{
    QSet<QString> out;
    static const QRegularExpression made(QStringLiteral("CREATE\\s+OR\\s+REPLACE\\s+FUNCTION\\s+(\\w+)"),
                                         QRegularExpression::CaseInsensitiveOption);
    for (auto it = made.globalMatch(QString::fromUtf8(PgFunctions::CreateScript())); it.hasNext();)
        out.insert(it.next().captured(1).toLower());
    return out;
}

} // namespace

bool IsFileFunction(const QString& name)
{
    static const QSet<QString> names = [] {
        QSet<QString> s;
        for (const char* n : kCommon)
            s.insert(QString::fromLatin1(n));
        for (const char* n : kWindow)
            s.insert(QString::fromLatin1(n));
        // the forms of LIKE and GLOB and of the dates, and the helpers of the typed dialect
        s += Lowered({"total", "instr", "ifnull", "iif", "like", "glob", "date", "time", "datetime", "julianday",
                      "strftime"});
        for (const QString& h : JetSql::HelperFunctionNames())
            s.insert(h.toLower());
        return s;
    }();
    return names.contains(name.toLower());
}

bool IsServerFunction(const QString& name)
{
    static const QSet<QString> names = [] {
        QSet<QString> s;
        for (const char* n : kCommon)
            s.insert(QString::fromLatin1(n));
        for (const char* n : kWindow)
            s.insert(QString::fromLatin1(n));
        // what the typed dialect's forms become, and the functions the parser writes for the
        // language's own forms (TRIM(BOTH …), EXTRACT, POSITION, SUBSTRING, LIKE … ESCAPE,
        // AT TIME ZONE)
        s += Lowered({"btrim", "strpos", "substring", "position", "char_length", "left", "right", "to_char",
                      "date_part", "extract", "date_trunc", "mod", "power", "like_escape", "timezone"});
        s += ServerHelpers();
        return s;
    }();
    return names.contains(name.toLower());
}

bool IsPlainType(const QString& name)
{
    static const QSet<QString> types = Lowered(
        {"int2", "int4", "int8", "smallint", "integer", "int", "bigint", "numeric", "decimal", "float4", "float8",
         "real", "text", "varchar", "bpchar", "char", "character", "date", "time", "timetz", "timestamp",
         "timestamptz", "interval", "bool", "boolean"});
    return types.contains(name.toLower());
}

QString TableRefusedText(const QString& table)
{
    return QStringLiteral("无权查询表“%1”").arg(table);
}

QString FunctionRefusedText(const QString& function)
{
    return QStringLiteral("查询中不能使用函数 %1()").arg(function);
}

QString TypeRefusedText(const QString& type)
{
    return QStringLiteral("查询中不能使用类型 %1").arg(type);
}

QString OperatorRefusedText(const QString& op)
{
    return QStringLiteral("查询中不能使用运算符 %1").arg(op);
}

QString FormRefusedText(const QString& form)
{
    return QStringLiteral("查询中不能使用 %1").arg(form);
}

QString OnlyOneQueryText()
{
    return QStringLiteral("只能执行一条查询语句（SELECT）");
}

QString EmptyQueryText()
{
    return QStringLiteral("查询语句是空的");
}

} // namespace QueryAllowList
