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

bool IsNameStart(QChar c)
{
    return c.isLetter() || c == QLatin1Char('_');
}

bool IsNamePart(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$');
}

// Moves past a quoted text or name starting at i (doubled quotes stand for one).
qsizetype SkipQuoted(const QString& s, qsizetype i)
{
    const QChar q = s[i];
    for (qsizetype k = i + 1; k < s.size(); ++k) {
        if (s[k] != q)
            continue;
        if (k + 1 < s.size() && s[k + 1] == q) {
            ++k;
            continue;
        }
        return k + 1;
    }
    return s.size();
}

qsizetype SkipBlanks(const QString& s, qsizetype i)
{
    while (i < s.size() && s[i].isSpace())
        ++i;
    return i;
}

// Moves past the type name of a cast after "::": a name (or a quoted one), its size in
// parentheses, the words that continue it ("character varying", "timestamp(0) without time
// zone") and array brackets.
qsizetype SkipTypeName(const QString& s, qsizetype i)
{
    static const QSet<QString> continuing = Lowered({"varying", "precision", "with", "without", "time", "zone"});
    bool first = true;
    for (;;) {
        const qsizetype start = SkipBlanks(s, i);
        if (start >= s.size())
            return start;
        if (s[start] == QLatin1Char('"')) {
            if (!first)
                return i;
            i = SkipQuoted(s, start);
        } else if (IsNameStart(s[start])) {
            qsizetype end = start;
            while (end < s.size() && IsNamePart(s[end]))
                ++end;
            if (!first && !continuing.contains(s.mid(start, end - start).toLower()))
                return i;
            i = end;
        } else if (s[start] == QLatin1Char('(') && !first) {
            // a size: digits, commas and blanks only
            qsizetype end = start + 1;
            while (end < s.size() && (s[end].isDigit() || s[end] == QLatin1Char(',') || s[end].isSpace()))
                ++end;
            if (end >= s.size() || s[end] != QLatin1Char(')'))
                return i;
            i = end + 1;
        } else if (s[start] == QLatin1Char('[') && !first) {
            const qsizetype end = s.indexOf(QLatin1Char(']'), start);
            if (end < 0)
                return i;
            i = end + 1;
        } else {
            return i;
        }
        first = false;
    }
}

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
        // the forms of LIKE and of the dates, and the helpers of the typed dialect
        s += Lowered({"total", "instr", "ifnull", "iif", "like", "date", "time", "datetime", "julianday",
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
        // what the typed dialect's forms and our helpers show in a plan once inlined, and the
        // words of the plan's own expressions that stand before a parenthesis
        s += Lowered({"greatest", "least", "btrim", "strpos", "substring", "position", "char_length", "left",
                      "right", "to_char", "date_part", "extract", "date_trunc", "localtimestamp", "localtime",
                      "mod", "power", "cast", "any", "all", "some", "row", "not", "and", "or", "exists", "in",
                      "case", "when", "then", "else", "from", "for", "is", "distinct", "as", "on", "by"});
        s += ServerHelpers();
        return s;
    }();
    QString n = name.toLower();
    const qsizetype dot = n.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0) {
        const QString schema = n.left(dot);
        if (schema != QLatin1String("pg_catalog") && schema != QLatin1String("public"))
            return false;
        n = n.mid(dot + 1);
    }
    return names.contains(n);
}

QStringList CalledNames(const QString& s)
{
    QStringList out;
    qsizetype i = 0;
    QString qualifier; // "schema." read just before the name
    while (i < s.size()) {
        const QChar c = s[i];
        if (c == QLatin1Char('\'')) {
            i = SkipQuoted(s, i);
            qualifier.clear();
            continue;
        }
        if (c == QLatin1Char(':') && i + 1 < s.size() && s[i + 1] == QLatin1Char(':')) {
            i = SkipTypeName(s, i + 2);
            qualifier.clear();
            continue;
        }
        QString name;
        if (c == QLatin1Char('"')) {
            const qsizetype end = SkipQuoted(s, i);
            name = s.mid(i + 1, end - i - 2).replace(QLatin1String("\"\""), QLatin1String("\""));
            i = end;
        } else if (IsNameStart(c) && (i == 0 || !IsNamePart(s[i - 1]))) {
            const qsizetype start = i;
            while (i < s.size() && IsNamePart(s[i]))
                ++i;
            name = s.mid(start, i - start);
        } else {
            ++i;
            qualifier.clear();
            continue;
        }
        const qsizetype next = SkipBlanks(s, i);
        if (next < s.size() && s[next] == QLatin1Char('.')) {
            qualifier += name + QLatin1Char('.');
            i = next + 1;
            continue;
        }
        if (next < s.size() && s[next] == QLatin1Char('('))
            out << qualifier + name;
        qualifier.clear();
    }
    return out;
}

QString TableRefusedText(const QString& table)
{
    return QStringLiteral("无权查询表“%1”").arg(table);
}

QString FunctionRefusedText(const QString& function)
{
    return QStringLiteral("查询中不能使用函数 %1()").arg(function);
}

} // namespace QueryAllowList
