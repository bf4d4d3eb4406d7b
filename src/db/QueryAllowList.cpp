// The functions an operator's typed query may call on each engine.
#include "db/QueryAllowList.h"

#include "db/JetFunctions.h"
#include "db/PgFunctions.h"

#include <QRegularExpression>
#include <QSet>

#include <vector>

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

// Both engines take every character beyond ASCII as part of a name (also a blank or a
// sign such as "，" or "\u3000").
bool IsNameStart(QChar c)
{
    return c.unicode() >= 0x80 || c.isLetter() || c == QLatin1Char('_');
}

bool IsNamePart(QChar c)
{
    return IsNameStart(c) || c.isDigit() || c == QLatin1Char('$');
}

// A blank between the pieces of a statement (ASCII only: see IsNameStart).
bool IsBlank(QChar c)
{
    return c.unicode() < 0x80 && c.isSpace();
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
    while (i < s.size() && IsBlank(s[i]))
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

// ---- The statement's own text ----------------------------------------------------------

// A piece of a statement as the engine reads it: a name (bare or quoted), a quoted text or a
// number (Text: the checks never look into one), or a sign ("(", "::", ",", ".").
struct Token {
    enum Kind { Name, Text, Sign } kind = Sign;
    QString text; // a name without its quotes, a sign's characters; "'" for a quoted text, "0" for a number
    bool quoted = false;
};

// Moves past a quoted text whose backslashes escape the next character (E'…'). A quoted
// text after it, past blanks and line comments, continues it with the same escapes (the
// server continues it so across a line end; without one the statement is refused anyway).
qsizetype SkipEscapedText(const QString& s, qsizetype i)
{
    for (qsizetype k = i + 1; k < s.size(); ++k) {
        if (s[k] == QLatin1Char('\\')) {
            ++k;
        } else if (s[k] == QLatin1Char('\'')) {
            if (k + 1 < s.size() && s[k + 1] == QLatin1Char('\'')) {
                ++k;
                continue;
            }
            qsizetype j = k + 1;
            for (;;) {
                j = SkipBlanks(s, j);
                if (j + 1 < s.size() && s[j] == QLatin1Char('-') && s[j + 1] == QLatin1Char('-')) {
                    const qsizetype end = s.indexOf(QLatin1Char('\n'), j);
                    j = end < 0 ? s.size() : end + 1;
                    continue;
                }
                break;
            }
            if (j < s.size() && s[j] == QLatin1Char('\''))
                k = j; // the continuation's opening quote
            else
                return k + 1;
        }
    }
    return s.size();
}

// The end of a dollar-quoted text starting at i ($$…$$, $tag$…$tag$), or -1 when none starts there.
qsizetype SkipDollarText(const QString& s, qsizetype i)
{
    qsizetype k = i + 1;
    if (k < s.size() && IsNameStart(s[k]))
        while (k < s.size() && IsNamePart(s[k]) && s[k] != QLatin1Char('$'))
            ++k;
    if (k >= s.size() || s[k] != QLatin1Char('$'))
        return -1;
    const QString tag = s.mid(i, k - i + 1);
    const qsizetype end = s.indexOf(tag, k + 1);
    return end < 0 ? s.size() : end + tag.size();
}

// The statement's pieces, comments left out. A comment or a quoted text that does not end
// runs to the end of the statement.
std::vector<Token> Tokens(const QString& s, bool server)
{
    std::vector<Token> out;
    auto add = [&out](Token::Kind kind, const QString& text, bool quoted = false) {
        out.push_back({kind, text, quoted});
    };
    qsizetype i = 0;
    while (i < s.size()) {
        const QChar c = s[i];
        const QChar next = i + 1 < s.size() ? s[i + 1] : QChar();
        if (IsBlank(c)) {
            ++i;
        } else if (c == QLatin1Char('-') && next == QLatin1Char('-')) {
            const qsizetype end = s.indexOf(QLatin1Char('\n'), i);
            i = end < 0 ? s.size() : end + 1;
        } else if (c == QLatin1Char('/') && next == QLatin1Char('*')) {
            // a server's comments nest, a file's end at the first "*/"
            int depth = 1;
            i += 2;
            while (i < s.size() && depth > 0) {
                if (s[i] == QLatin1Char('*') && i + 1 < s.size() && s[i + 1] == QLatin1Char('/')) {
                    --depth;
                    i += 2;
                } else if (server && s[i] == QLatin1Char('/') && i + 1 < s.size() && s[i + 1] == QLatin1Char('*')) {
                    ++depth;
                    i += 2;
                } else {
                    ++i;
                }
            }
        } else if (c == QLatin1Char('\'')) {
            i = SkipQuoted(s, i);
            add(Token::Text, QStringLiteral("'"));
        } else if (c == QLatin1Char('"') || (!server && (c == QLatin1Char('`') || c == QLatin1Char('[')))) {
            const QChar close = c == QLatin1Char('[') ? QLatin1Char(']') : c;
            qsizetype end = i + 1;
            QString name;
            for (; end < s.size(); ++end) {
                if (s[end] != close) {
                    name += s[end];
                } else if (close != QLatin1Char(']') && end + 1 < s.size() && s[end + 1] == close) {
                    name += close;
                    ++end;
                } else {
                    ++end;
                    break;
                }
            }
            add(Token::Name, name, true);
            i = end;
        } else if (c == QLatin1Char('$') && server && SkipDollarText(s, i) >= 0) {
            i = SkipDollarText(s, i);
            add(Token::Text, QStringLiteral("'"));
        } else if (c.isDigit() || (c == QLatin1Char('.') && next.isDigit())) {
            // a number, with its exponent
            while (i < s.size() && (s[i].isDigit() || s[i] == QLatin1Char('.')))
                ++i;
            if (i < s.size() && (s[i] == QLatin1Char('e') || s[i] == QLatin1Char('E'))) {
                qsizetype k = i + 1;
                if (k < s.size() && (s[k] == QLatin1Char('+') || s[k] == QLatin1Char('-')))
                    ++k;
                if (k < s.size() && s[k].isDigit()) {
                    while (k < s.size() && s[k].isDigit())
                        ++k;
                    i = k;
                }
            }
            add(Token::Text, QStringLiteral("0"));
        } else if (IsNameStart(c)) {
            const qsizetype start = i;
            while (i < s.size() && IsNamePart(s[i]))
                ++i;
            const QString name = s.mid(start, i - start);
            const QChar prefix = name.size() == 1 ? name[0].toLower() : QChar();
            if (i < s.size() && s[i] == QLatin1Char('\'') && prefix == QLatin1Char('e') && server) {
                i = SkipEscapedText(s, i); // E'…'
                add(Token::Text, QStringLiteral("'"));
            } else if (i < s.size() && s[i] == QLatin1Char('\'')
                       && (prefix == QLatin1Char('e') || prefix == QLatin1Char('b') || prefix == QLatin1Char('x')
                           || prefix == QLatin1Char('n'))) {
                i = SkipQuoted(s, i); // B'…', X'…', N'…'
                add(Token::Text, QStringLiteral("'"));
            } else {
                add(Token::Name, name);
            }
        } else if (c == QLatin1Char(':') && next == QLatin1Char(':')) {
            add(Token::Sign, QStringLiteral("::"));
            i += 2;
        } else {
            add(Token::Sign, QString(c));
            ++i;
        }
    }
    return out;
}

// The words of the language that stand before a parenthesis.
bool IsWordBeforeParenthesis(const QString& lower)
{
    static const QSet<QString> words = Lowered(
        {"select", "from", "where", "and", "or", "not", "in", "exists", "any", "all", "some", "join", "on", "using",
         "values", "union", "intersect", "except", "over", "filter", "within", "group", "order", "by", "partition",
         "having", "limit", "offset", "lateral", "case", "when", "then", "else", "as", "is", "distinct", "for",
         "like", "ilike", "similar", "to", "between", "escape", "glob", "match", "regexp", "cast", "row", "array",
         "sets", "rollup", "cube", "grouping", "materialized", "first", "next", "zone", "set", "extract",
         "position", "substring", "coalesce", "nullif", "greatest", "least"});
    return words.contains(lower);
}

// The words of the language that stand before a quoted text (any other name there is a type).
bool IsWordBeforeText(const QString& lower)
{
    static const QSet<QString> words = Lowered(
        {"select", "from", "where", "and", "or", "not", "in", "is", "any", "all", "some", "on", "by", "having",
         "limit", "offset", "case", "when", "then", "else", "as", "distinct", "for", "like", "ilike", "similar",
         "to", "between", "escape", "glob", "match", "regexp", "leading", "trailing", "both", "uescape", "values",
         "return", "returning"});
    return words.contains(lower);
}

// A type a cast may name: a plain number, text, date and time or yes/no type (on a server
// also with its schema pg_catalog), or a word that continues one ("double precision").
bool IsPlainType(const QString& name, bool server)
{
    static const QSet<QString> types = Lowered(
        {"smallint", "integer", "int", "int2", "int4", "int8", "bigint", "numeric", "decimal", "real", "float",
         "float4", "float8", "double", "precision", "text", "varchar", "char", "character", "varying", "bpchar",
         "date", "time", "timestamp", "timestamptz", "timetz", "interval", "with", "without", "zone", "boolean",
         "bool"});
    QString n = name.toLower();
    const qsizetype dot = n.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0) {
        if (!server || n.left(dot) != QLatin1String("pg_catalog"))
            return false;
        n = n.mid(dot + 1);
    }
    return types.contains(n);
}

bool IsSign(const std::vector<Token>& t, size_t k, const char* sign)
{
    return k < t.size() && t[k].kind == Token::Sign && t[k].text == QLatin1String(sign);
}

bool IsWord(const std::vector<Token>& t, size_t k, const char* word)
{
    return k < t.size() && t[k].kind == Token::Name && !t[k].quoted
        && t[k].text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

// The name starting at k with its qualifiers ("pg_catalog.text"); *last receives the index
// of its last part.
QString QualifiedName(const std::vector<Token>& t, size_t k, size_t* last)
{
    QString name = t[k].text;
    while (IsSign(t, k + 1, ".") && k + 2 < t.size() && t[k + 2].kind == Token::Name) {
        k += 2;
        name += QLatin1Char('.') + t[k].text;
    }
    *last = k;
    return name;
}

// The index of the ")" closing the parenthesis at open when it holds names and commas only
// (the columns of a named subquery or an alias), else 0.
size_t NameListEnd(const std::vector<Token>& t, size_t open)
{
    for (size_t k = open + 1; k < t.size(); ++k) {
        if (IsSign(t, k, ")"))
            return k;
        if (t[k].kind != Token::Name && !IsSign(t, k, ","))
            return 0;
    }
    return 0;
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
    } else if (IsWordBeforeParenthesis(n)) {
        return true; // a plan writes the words of the language as the statement does ("OVER (", "FILTER (")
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

QString TextRefusal(const QString& sql, bool server)
{
    const std::vector<Token> t = Tokens(sql, server);
    // each open parenthesis: whether it is a CAST's, and whether its named subqueries are
    // being listed (WITH … until the query's SELECT)
    struct Level {
        bool cast = false;
        bool with = false;
    };
    std::vector<Level> levels(1);
    // the type named at k (with its qualifiers and continuing words); returns the index
    // after it, *refused receiving a type that may not be named
    auto readType = [&t, server](size_t k, QString* refused) {
        if (k >= t.size() || t[k].kind != Token::Name)
            return k;
        size_t last = k;
        const QString name = QualifiedName(t, k, &last);
        if (!IsPlainType(name, server))
            *refused = name;
        k = last + 1;
        while (k < t.size() && t[k].kind == Token::Name && !t[k].quoted && IsPlainType(t[k].text, false))
            ++k;
        return k;
    };
    for (size_t i = 0; i < t.size(); ++i) {
        const Token& tok = t[i];
        if (tok.kind == Token::Sign) {
            if (tok.text == QLatin1String("(")) {
                levels.push_back({i > 0 && IsWord(t, i - 1, "cast"), false});
            } else if (tok.text == QLatin1String(")")) {
                if (levels.size() > 1)
                    levels.pop_back();
            } else if (tok.text == QLatin1String("::")) {
                QString refused;
                const size_t after = readType(i + 1, &refused);
                if (!refused.isEmpty())
                    return TypeRefusedText(refused);
                i = after - 1;
            }
            continue;
        }
        if (tok.kind != Token::Name)
            continue;
        const QString lower = tok.quoted ? QString() : tok.text.toLower();
        if (lower == QLatin1String("with") && (i == 0 || IsSign(t, i - 1, "(")))
            levels.back().with = true; // a query's named subqueries (not "timestamp with time zone")
        else if (lower == QLatin1String("select") || lower == QLatin1String("values"))
            levels.back().with = false;
        if (levels.back().cast && IsWord(t, i - 1, "as")) {
            // CAST(… AS type)
            QString refused;
            const size_t after = readType(i, &refused);
            if (!refused.isEmpty())
                return TypeRefusedText(refused);
            i = after - 1;
            continue;
        }
        size_t last = i;
        const QString name = QualifiedName(t, i, &last);
        const size_t next = last + 1;
        if (next < t.size() && t[next].kind == Token::Text && t[next].text == QLatin1String("'")
            && (tok.quoted || last > i || !IsWordBeforeText(lower))) {
            // a type before a quoted text: date '2024-01-01'
            if (!IsPlainType(name, server))
                return TypeRefusedText(name);
        } else if (IsSign(t, next, "(")) {
            const bool word = last == i && !tok.quoted && IsWordBeforeParenthesis(lower);
            const bool function = server ? IsServerFunction(name) : IsFileFunction(name);
            // a type with its size (numeric(10,2)), or a cast written as a call (int4(…))
            const bool type = IsPlainType(name, server);
            // the columns of a named subquery (WITH q(a, b) AS (…)) or of an alias (AS q(a, b),
            // (…) q(a, b)), or those an INSERT names, which the engine refuses anyway
            bool columns = false;
            if (!word && !function && !type && last == i) {
                if (const size_t close = NameListEnd(t, next)) {
                    const bool named = levels.back().with && IsWord(t, close + 1, "as")
                        && (IsWord(t, i - 1, "with") || IsWord(t, i - 1, "recursive") || IsSign(t, i - 1, ","));
                    columns = named || IsWord(t, i - 1, "as") || IsSign(t, i - 1, ")") || IsWord(t, i - 1, "into");
                }
            }
            if (!word && !function && !type && !columns)
                return FunctionRefusedText(name);
        }
        i = last;
    }
    return {};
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

QString CheckFailedText()
{
    return QStringLiteral("查询语句有误，服务器不能检查它");
}

} // namespace QueryAllowList
