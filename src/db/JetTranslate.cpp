// Translation of classic desktop-database SQL into the engine's SQL, token by token.
#include "db/DbTypes.h"
#include "db/JetFunctions.h"
#include "db/QueryDepth.h"

#include <QHash>

#include <functional>
#include <optional>
#include <vector>

namespace JetSql {

namespace {

// Kinds of token. Str is a text in single quotes, DqStr one in double quotes, Name a name in
// square brackets, Date a #…# literal and Param a "?". Op covers what no other kind claims, so an
// unexpected character still becomes a token and is written out again.
enum class Tk : quint8 { Space, Comment, Word, Number, Str, DqStr, Name, Date, Param, Op, LParen, RParen, Comma, Semi };

// A slice of the statement, as start and length. Tokens follow one another without gaps, so
// whatever needs no rewriting can be copied out exactly as it was typed, blanks and comments
// included.
struct Token {
    Tk kind;
    int pos;
    int len;
};

bool IsWordStart(QChar c)
{
    // isLetter takes letters of any script, so table and column names in Chinese are words like
    // those in Latin letters.
    return c.isLetter() || c == QLatin1Char('_');
}

bool IsWordChar(QChar c)
{
    // "$" is accepted inside a word, though not at its start, so that Left$ arrives as one token.
    // Seq cuts the sign off before it looks the function up.
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$');
}

// Words that make a statement worth a full translation even without brackets or # signs.
bool IsTriggerWord(QStringView w)
{
    // Function names are not needed here, because the "(" of a call asks for translation by
    // itself. "date" is listed for column types: ALTER TABLE t ADD COLUMN d DATE has no bracket,
    // yet its type is rewritten. "transform", "pivot" and "parameters" are listed so that such
    // statements reach the code that refuses them.
    static const char* const words[] = {"delete", "false", "true", "top", "distinctrow", "transform",
                                        "pivot", "parameters", "date", "mod"};
    for (const char* t : words)
        if (w.compare(QLatin1String(t), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// Splits a statement into tokens. needsWork tells whether anything in it may be rewritten.
std::vector<Token> Tokenize(const QString& s, SqlEngine engine, bool& needsWork)
{
    std::vector<Token> toks;
    toks.reserve(s.size() / 3 + 4);
    const int n = s.size();
    int i = 0;
    bool sawText = false, sawSign = false;
    // Gives the position just after the closing sign, or the end of the statement when the sign is
    // missing. With doubled set, a repeated sign belongs to the contents: 'it''s' is one token.
    // Names in brackets have no such rule and end at the first "]".
    auto closeQuoted = [&](int from, QChar close, bool doubled) {
        int j = from + 1;
        while (j < n) {
            if (s[j] == close) {
                if (doubled && j + 1 < n && s[j + 1] == close) {
                    j += 2;
                    continue;
                }
                return j + 1;
            }
            ++j;
        }
        return n;
    };
    // Every branch leaves j beyond i, so each round makes one token of at least one character and
    // the loop ends.
    while (i < n) {
        const QChar c = s[i];
        const ushort u = c.unicode();
        Tk kind;
        int j = i + 1;
        if (u == ' ' || u == '\t' || u == '\n' || u == '\r') {
            while (j < n && (s[j] == QLatin1Char(' ') || s[j] == QLatin1Char('\t') || s[j] == QLatin1Char('\n')
                             || s[j] == QLatin1Char('\r')))
                ++j;
            kind = Tk::Space;
        } else if (u == '-' && j < n && s[j] == QLatin1Char('-')) {
            // The line break is left to the blank token that follows. It has to survive in the
            // output, or the comment would swallow the rest of the statement.
            while (j < n && s[j] != QLatin1Char('\n'))
                ++j;
            kind = Tk::Comment;
        } else if (u == '/' && j < n && s[j] == QLatin1Char('*')) {
            const int end = s.indexOf(QLatin1String("*/"), j + 1);
            j = end < 0 ? n : end + 2;
            kind = Tk::Comment;
        } else if (u == '\'') {
            j = closeQuoted(i, c, true);
            kind = Tk::Str;
        } else if (u == '"') {
            j = closeQuoted(i, c, true);
            kind = Tk::DqStr;
        } else if (u == '[') {
            j = closeQuoted(i, QLatin1Char(']'), false);
            kind = Tk::Name;
            // SQLite reads [name] itself, so brackets alone are no reason to translate for a file.
            // A server needs the name in double quotes.
            if (engine != SqlEngine::SQLite)
                needsWork = true;
        } else if (u == '#') {
            // A "#" opens a date wherever it stands outside quotes, names and comments. Without a
            // second "#" the statement is refused here, with the text from the sign onward in the
            // message.
            const int end = s.indexOf(QLatin1Char('#'), j);
            if (end < 0)
                throw CDbException(QStringLiteral("日期语法错误: %1").arg(s.mid(i)));
            j = end + 1;
            kind = Tk::Date;
            needsWork = true;
        } else if (u == '?') {
            kind = Tk::Param;
        } else if ((u >= '0' && u <= '9') || (u == '.' && j < n && s[j].isDigit())) {
            while (j < n && (s[j].isDigit() || s[j] == QLatin1Char('.')))
                ++j;
            // The exponent is taken only when digits follow it: "2E-3" is one number, while in
            // "1e" the number ends after the 1 and "e" becomes a word of its own.
            if (j < n && (s[j] == QLatin1Char('e') || s[j] == QLatin1Char('E'))) {
                int k = j + 1;
                if (k < n && (s[k] == QLatin1Char('+') || s[k] == QLatin1Char('-')))
                    ++k;
                if (k < n && s[k].isDigit()) {
                    while (k < n && s[k].isDigit())
                        ++k;
                    j = k;
                }
            }
            kind = Tk::Number;
        } else if (IsWordStart(c)) {
            while (j < n && IsWordChar(s[j]))
                ++j;
            kind = Tk::Word;
            if (!needsWork && IsTriggerWord(QStringView(s).mid(i, j - i)))
                needsWork = true;
        } else if (u == '(') {
            kind = Tk::LParen;
            // Each function call and each subquery has a "(", so this one test sends them all
            // through the translation, at the price of some statements that come out unchanged.
            needsWork = true;
        } else if (u == ')') {
            kind = Tk::RParen;
        } else if (u == ',') {
            kind = Tk::Comma;
        } else if (u == ';') {
            kind = Tk::Semi;
        } else {
            kind = Tk::Op;
            if (j < n) {
                const QChar d = s[j];
                // Operators of two characters must stay one token, because Seq and IsOp compare
                // the whole text of a token. Split in two, "::" would not be recognised as a cast.
                if ((u == '<' && (d == QLatin1Char('=') || d == QLatin1Char('>'))) || (u == '>' && d == QLatin1Char('='))
                    || (u == '!' && d == QLatin1Char('=')) || (u == '|' && d == QLatin1Char('|'))
                    || (u == '=' && d == QLatin1Char('=')) || (u == ':' && d == QLatin1Char(':')))
                    ++j;
            }
            // a server's cast "x::numeric" is CAST(x AS NUMERIC) on a file
            if (u == ':' && j - i == 2 && engine == SqlEngine::SQLite)
                needsWork = true;
            if (u == '&')
                needsWork = true;
            sawSign = sawSign || u == '+' || u == '-';
        }
        // The order of text and sign does not matter, so both are only noted here and judged after
        // the last token.
        sawText = sawText || kind == Tk::Str || kind == Tk::DqStr;
        toks.push_back({kind, i, j - i});
        i = j;
    }
    // "+" and "-" may join texts
    if (sawText && sawSign)
        needsWork = true;
    return toks;
}

// A token, or a bracketed group of nodes.
struct Node {
    int tok = -1; // the token, or the '(' of a group
    bool group = false;
    // Stays false when the statement ends before the ")". Group then writes no closing bracket
    // either, and the engine gets to judge the brackets as the person typed them.
    bool closed = false;
    std::vector<Node> kids;
};

// Builds the tree of brackets. The position i is shared by all levels of the recursion: an inner
// call stops on its ")" without consuming it, and the caller steps over it. The recursion is as
// deep as the brackets, which is why Translate checks the depth beforehand.
void Parse(const std::vector<Token>& toks, size_t& i, std::vector<Node>& out, int depth)
{
    while (i < toks.size()) {
        const Token& t = toks[i];
        // At depth 0 there is no group to close, so a ")" without a partner is kept as an ordinary
        // node and written out again.
        if (t.kind == Tk::RParen && depth > 0)
            return;
        Node node;
        node.tok = int(i);
        ++i;
        if (t.kind == Tk::LParen) {
            node.group = true;
            Parse(toks, i, node.kids, depth + 1);
            if (i < toks.size()) {
                node.closed = true;
                ++i;
            }
        }
        out.push_back(std::move(node));
    }
}

// The part an item plays when CombineConcat looks for runs. An Atom is a whole operand. A Joiner
// (+ - * / . and %) ties operands together within one operand of "&". Concat is the "&" itself. A
// Boundary, such as a keyword, a comma or a comparison, ends the run.
enum class Cls : quint8 { Space, Atom, Joiner, Boundary, Concat };

// One piece of the output. Joining the texts of all items in order gives the translated SQL, so a
// rewrite means replacing items and leaving the others as they are.
struct Item {
    QString text;
    Cls cls;
    // Filled only where the double quotes were left in place because the engine may mean a name by
    // them. Once the item becomes an operand of jet_concat, jet_add or jet_sub it can only be a
    // text, and this form is used instead.
    QString jetText; // a "text" in double quotes written as a single-quoted text
    bool typed = false; // a quoted text, a date literal or a date function: + and - follow its type
};

// Words that end an operand of the & operator.
bool IsKeyword(QStringView w)
{
    // Left and right stand here for the joins. Calls such as Left(x, 2) are not harmed, because
    // Seq asks the function table before it asks for keywords. NULL is not listed: it is an
    // operand, and "&" must accept it as one.
    static const QSet<QString> words = [] {
        QSet<QString> s;
        for (const char* k :
             {"select", "from", "where", "and", "or", "not", "like", "is", "in", "between", "as", "on", "join",
              "inner", "left", "right", "outer", "cross", "full", "group", "order", "by", "having", "union", "all",
              "distinct", "distinctrow", "top", "percent", "into", "values", "set", "update", "delete", "insert",
              "case", "when", "then", "else", "end", "asc", "desc", "exists", "limit", "offset", "xor", "eqv",
              "imp", "escape", "intersect", "except", "create", "alter", "drop", "table", "add", "column",
              "index", "with", "collate"})
            s.insert(QString::fromLatin1(k));
        return s;
    }();
    return words.contains(w.toString().toLower());
}

QString Unquote(QStringView quoted)
{
    if (quoted.size() < 2)
        return quoted.toString();
    // The quote sign is taken from the text itself, so one routine serves both kinds: "say ""hi"""
    // gives say "hi", and 'it''s' gives it's.
    const QChar q = quoted.front();
    QString inner = quoted.mid(1, quoted.size() - 2).toString();
    inner.replace(QString(2, q), QString(q));
    return inner;
}

QString SingleQuoted(const QString& text)
{
    // A single quote inside is doubled, or it would end the text early: O'Brien becomes
    // 'O''Brien'.
    QString t = text;
    t.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + t + QLatin1Char('\'');
}

QString Refused(const QString& what)
{
    // Only builds the message; the caller throws it. The argument names the refused word or
    // construct, so the person sees what to rewrite.
    return QStringLiteral("查询中不能使用%1，请改写查询").arg(what);
}

// One argument of a call, ready for FunctionSpec::make. The plain text is set only when the
// argument is a single quoted text, so that a date unit can be checked during translation. For an
// expression it stays unset.
struct Arg {
    QString sql;                   // translated text
    std::optional<QString> text;   // the value when the argument is one quoted text
};

using Args = std::vector<Arg>;

// One function of the classic dialect. Emitter::Function checks the number of arguments and
// refuses empty ones before it calls make, so make may index up to minArgs without a test of its
// own. Only arguments beyond that need a look at the size.
struct FunctionSpec {
    const char* name; // as shown in messages
    int minArgs;
    int maxArgs;
    std::function<QString(const Args&, SqlEngine)> make;
};

QString Call(const char* fn, const Args& a)
{
    // Keeps the order of the arguments; without arguments it gives "name()".
    QString out = QLatin1String(fn) + QLatin1Char('(');
    for (size_t i = 0; i < a.size(); ++i) {
        if (i)
            out += QStringLiteral(", ");
        out += a[i].sql;
    }
    return out + QLatin1Char(')');
}

QString AsText(const QString& sql)
{
    return QStringLiteral("CAST(%1 AS text)").arg(sql);
}

// The date units of DateAdd, DateDiff and DatePart: checked here when given as a text.
QString DateUnit(const char* fn, const Arg& a, bool allowWeeks)
{
    // A unit given as an expression or column is known only when the query runs. The empty result
    // tells the caller so, and the call goes out with the unit unchecked.
    if (!a.text)
        return {};
    // Blanks and letter case are ignored for the check only. The SQL still carries the argument as
    // it was written, so " D " passes here and reaches the helper as " D ".
    const QString u = a.text->trimmed().toLower();
    static const QStringList units = {QStringLiteral("yyyy"), QStringLiteral("q"), QStringLiteral("m"),
                                      QStringLiteral("y"), QStringLiteral("d"), QStringLiteral("w"),
                                      QStringLiteral("ww"), QStringLiteral("h"), QStringLiteral("n"),
                                      QStringLiteral("s")};
    // Weeks ("ww") are accepted for DateAdd and DateDiff but not for DatePart, which passes false
    // for allowWeeks. Refusing here gives a message with the function and the unit in it, before
    // anything is sent to the engine.
    if (!units.contains(u) || (!allowWeeks && u == QLatin1String("ww")))
        throw CDbException(QStringLiteral("%1 不支持时间单位“%2”（可用 yyyy、q、m、d、ww、h、n、s）")
                               .arg(QLatin1String(fn), *a.text));
    return u;
}

// Both engines call jet_datepart: on the server it reads the stored date texts and refuses
// what is no date, as the file engine's function does.
QString DatePartCall(const char* unit, const Args& a, SqlEngine)
{
    // Year(d) becomes jet_datepart('yyyy', d). Both values go in with a single arg call, so a "%2"
    // inside the argument, as in a LIKE pattern, is not mistaken for a placeholder.
    return QStringLiteral("jet_datepart('%1', %2)").arg(QLatin1String(unit), a[0].sql);
}

const QHash<QString, FunctionSpec>& Functions()
{
    // Built at the first call and shared afterwards. The keys are in lower case and without "$";
    // Seq must bring a name into that form before it looks it up.
    static const QHash<QString, FunctionSpec> table = [] {
        QHash<QString, FunctionSpec> t;
        auto add = [&t](FunctionSpec s) { t.insert(QString::fromLatin1(s.name).toLower(), std::move(s)); };
        // For functions with a helper on the file and an expression of its own on the server. The
        // name is kept as a pointer, so only string literals may be passed.
        const auto sqliteOr = [](const char* lite, std::function<QString(const Args&)> pg) {
            return [lite, pg](const Args& a, SqlEngine e) { return e == SqlEngine::SQLite ? Call(lite, a) : pg(a); };
        };
        add({"Nz", 1, 2, [](const Args& a, SqlEngine e) {
                 // COALESCE replaces only NULL. An empty text in the first argument is a value and
                 // stays: Nz('', 0) gives the empty text.
                 if (a.size() == 2)
                     return QStringLiteral("COALESCE(%1, %2)").arg(a[0].sql, a[1].sql);
                 // an empty text: 0 in arithmetic, empty in texts, as the classic Nz in a query
                 if (e != SqlEngine::SQLite)
                     return QStringLiteral("COALESCE(jet_text(%1), '')").arg(a[0].sql);
                 return QStringLiteral("COALESCE(%1, '')").arg(a[0].sql);
             }});
        // SQLite tests the condition as a number, so 0 and NULL both take the third argument and
        // -1, the classic true, takes the second. The outer brackets keep the whole choice one
        // operand for whatever stands around it.
        add({"IIf", 3, 3, [](const Args& a, SqlEngine e) {
                 if (e != SqlEngine::SQLite) // the server wants a truth value after WHEN
                     return QStringLiteral("(CASE WHEN jet_true(%1) THEN %2 ELSE %3 END)").arg(a[0].sql, a[1].sql, a[2].sql);
                 return QStringLiteral("(CASE WHEN %1 THEN %2 ELSE %3 END)").arg(a[0].sql, a[1].sql, a[2].sql);
             }});
        // the same helpers on both engines: Jet's text of numbers and dates, and lengths checked
        add({"Left", 2, 2, [](const Args& a, SqlEngine) { return Call("jet_left", a); }});
        add({"Right", 2, 2, [](const Args& a, SqlEngine) { return Call("jet_right", a); }});
        add({"Mid", 2, 3, [](const Args& a, SqlEngine) { return Call("jet_mid", a); }});
        add({"Len", 1, 1, [](const Args& a, SqlEngine) { return Call("jet_len", a); }});
        add({"Trim", 1, 1, sqliteOr("jet_trim", [](const Args& a) {
                 return QStringLiteral("trim(jet_text(%1))").arg(a[0].sql);
             })});
        add({"LTrim", 1, 1, sqliteOr("jet_ltrim", [](const Args& a) {
                 return QStringLiteral("ltrim(jet_text(%1))").arg(a[0].sql);
             })});
        add({"RTrim", 1, 1, sqliteOr("jet_rtrim", [](const Args& a) {
                 return QStringLiteral("rtrim(jet_text(%1))").arg(a[0].sql);
             })});
        add({"UCase", 1, 1, [](const Args& a, SqlEngine e) {
                 Q_UNUSED(e);
                 return QStringLiteral("upper(%1)").arg(Call("jet_text", a));
             }});
        add({"LCase", 1, 1, [](const Args& a, SqlEngine e) {
                 Q_UNUSED(e);
                 return QStringLiteral("lower(%1)").arg(Call("jet_text", a));
             }});
        add({"Val", 1, 1, [](const Args& a, SqlEngine) { return Call("jet_val", a); }});
        add({"CStr", 1, 1, [](const Args& a, SqlEngine) { return Call("jet_text", a); }});
        add({"CDbl", 1, 1, [](const Args& a, SqlEngine) { return Call("jet_cdbl", a); }});
        // Builds the entry of a function that gives a whole number. The mode tells jet_int on the
        // file which kind of rounding is meant, and pg is the server's expression with %1 for the
        // argument. Like the name, pg is kept as a pointer and must be a literal.
        const auto toWhole = [](const char* name, int mode, const char* pg) {
            return FunctionSpec{name, 1, 1, [mode, pg](const Args& a, SqlEngine e) {
                                    if (e == SqlEngine::SQLite)
                                        return QStringLiteral("jet_int(%1, %2)").arg(a[0].sql).arg(mode);
                                    return QString::fromLatin1(pg).arg(a[0].sql);
                                }};
        };
        // On the server Int goes down and Fix goes towards zero: Int(-2.5) gives -3, Fix(-2.5)
        // gives -2. For numbers that are not negative the two agree.
        add(toWhole("Int", 0, "CAST(floor(%1) AS bigint)"));
        add(toWhole("Fix", 1, "CAST(trunc(%1) AS bigint)"));
        // The inner cast chooses the server's rounding for double precision, which on the usual
        // platforms takes a half to the even neighbour, so 2.5 gives 2. Its rounding for numeric
        // would give 3.
        add(toWhole("CInt", 2, "CAST(round(CAST(%1 AS double precision)) AS bigint)"));
        add(toWhole("CLng", 2, "CAST(round(CAST(%1 AS double precision)) AS bigint)"));
        add({"Round", 1, 2, [](const Args& a, SqlEngine) { return Call("jet_round", a); }});
        add({"Sgn", 1, 1, [](const Args& a, SqlEngine) { return Call("sign", a); }});
        add({"Sqr", 1, 1, [](const Args& a, SqlEngine) { return Call("sqrt", a); }});
        add({"Year", 1, 1, [](const Args& a, SqlEngine e) { return DatePartCall("yyyy", a, e); }});
        add({"Month", 1, 1, [](const Args& a, SqlEngine e) { return DatePartCall("m", a, e); }});
        add({"Day", 1, 1, [](const Args& a, SqlEngine e) { return DatePartCall("d", a, e); }});
        add({"Hour", 1, 1, [](const Args& a, SqlEngine e) { return DatePartCall("h", a, e); }});
        add({"Minute", 1, 1, [](const Args& a, SqlEngine e) { return DatePartCall("n", a, e); }});
        add({"Second", 1, 1, [](const Args& a, SqlEngine e) { return DatePartCall("s", a, e); }});
        add({"Weekday", 1, 1, [](const Args& a, SqlEngine e) { return DatePartCall("w", a, e); }});
        add({"DatePart", 2, 2, [](const Args& a, SqlEngine e) {
                 // Called for its check alone; the result is not needed, because the unit travels
                 // in the argument list. False leaves out "ww".
                 DateUnit("DatePart", a[0], false);
                 Q_UNUSED(e);
                 return Call("jet_datepart", a);
             }});
        add({"Now", 0, 0, [](const Args&, SqlEngine e) {
                 // the stored form of dates (the server's session runs in the workstation's zone)
                 return e == SqlEngine::SQLite ? QStringLiteral("datetime('now', 'localtime')")
                                               : QStringLiteral("to_char(LOCALTIMESTAMP(0), 'YYYY-MM-DD HH24:MI:SS')");
             }});
        add({"Date", 0, 0, [](const Args&, SqlEngine e) {
                 // today at midnight, comparable with the stored dates
                 return e == SqlEngine::SQLite ? QStringLiteral("(date('now', 'localtime') || ' 00:00:00')")
                                               : QStringLiteral("(to_char(CURRENT_DATE, 'YYYY-MM-DD') || ' 00:00:00')");
             }});
        add({"Time", 0, 0, [](const Args&, SqlEngine e) {
                 return e == SqlEngine::SQLite ? QStringLiteral("time('now', 'localtime')")
                                               : QStringLiteral("to_char(LOCALTIME(0), 'HH24:MI:SS')");
             }});
        add({"DateAdd", 3, 3, [](const Args& a, SqlEngine) {
                 DateUnit("DateAdd", a[0], true);
                 return Call("jet_dateadd", a);
             }});
        add({"DateDiff", 3, 3, [](const Args& a, SqlEngine e) {
                 // The unit is needed here as well as checked, because days have a form of their
                 // own on the server. An expression gives an empty unit and takes the general
                 // helper below.
                 const QString unit = DateUnit("DateDiff", a[0], true);
                 // The difference is the last argument minus the middle one, so the two change
                 // places: DateDiff("d", #2011-3-1#, #2011-3-5#) subtracts the 1st from the 5th
                 // and gives 4. The casts to date drop the time of day, so whole calendar days are
                 // counted.
                 if (e == SqlEngine::PostgreSQL && (unit == QLatin1String("d") || unit == QLatin1String("y")))
                     return QStringLiteral("(CAST(%1 AS date) - CAST(%2 AS date))").arg(a[2].sql, a[1].sql);
                 return Call("jet_datediff", a);
             }});
        add({"IsNull", 1, 1, [](const Args& a, SqlEngine e) {
                 // true is -1, as in every classic comparison
                 return e == SqlEngine::SQLite ? QStringLiteral("(-(%1 IS NULL))").arg(a[0].sql)
                                               : QStringLiteral("(CASE WHEN %1 IS NULL THEN -1 ELSE 0 END)").arg(a[0].sql);
             }});
        add({"Format", 1, 2, [](const Args& a, SqlEngine) { return Call("jet_format", a); }});
        add({"InStr", 2, 3, [](const Args& a, SqlEngine e) {
                 // With three arguments the start position comes first, and the helper gets them
                 // in that order. With two, the searched text comes before the sought one, which
                 // is also the order of instr and strpos. Both count from 1 and give 0 when
                 // nothing is found.
                 if (a.size() == 3)
                     return Call("jet_instr", a);
                 return e == SqlEngine::SQLite ? QStringLiteral("instr(jet_text(%1), jet_text(%2))").arg(a[0].sql, a[1].sql)
                                               : QStringLiteral("strpos(%1, %2)").arg(AsText(a[0].sql), AsText(a[1].sql));
             }});
        return t;
    }();
    return table;
}

// Functions of the classic dialect that have no faithful translation here.
bool IsRefusedFunction(const QString& lower)
{
    // Seq asks this list only after Functions() had no entry, so a function that gains a
    // translation should also leave this list. Refusing matters where an engine has a function of
    // the same name: PostgreSQL's log is to base 10, while the classic Log is the natural
    // logarithm.
    static const QSet<QString> names = [] {
        QSet<QString> s;
        for (const char* k :
             {"switch", "choose", "dlookup", "dsum", "dcount", "davg", "dmin", "dmax", "dfirst", "dlast", "dstdev",
              "dstdevp", "dvar", "dvarp", "first", "last", "stdev", "stdevp", "var", "varp", "partition", "eval",
              "cdate", "cvdate", "csng", "ccur", "cdec", "cbool", "cbyte", "cvar", "cverr", "dateserial",
              "datevalue", "timeserial", "timevalue", "weekdayname", "monthname", "timer", "instrrev", "strcomp",
              "strconv", "strreverse", "string", "space", "asc", "ascw", "chr", "chrw", "hex", "oct", "log", "atn",
              "rnd", "randomize", "formatnumber", "formatcurrency", "formatdatetime", "formatpercent", "isdate",
              "isnumeric", "isempty", "iserror", "ismissing", "isobject", "isarray", "typename", "vartype",
              "environ", "shell", "currentuser", "currentdb", "ddb", "sln", "syd", "fv", "pv", "npv", "irr", "pmt",
              "ppmt", "ipmt", "nper", "rate", "mirr", "sysdate", "error", "lof", "eof", "dir", "curdir",
              "filedatetime", "filelen", "getattr", "command", "input", "inputbox", "msgbox", "qbcolor", "rgb",
              "str"})
            s.insert(QString::fromLatin1(k));
        return s;
    }();
    return names.contains(lower);
}

// Whether a name (a word, or one in brackets) is one of the date columns (lower case).
bool IsDateColumn(QStringView name, const QSet<QString>& dates)
{
    if (dates.isEmpty())
        return false;
    // [OrderDate] and OrderDate are the same column, so the brackets come off before the lookup.
    // The set must hold lower-case names, since only the name from the statement is converted
    // here.
    if (name.size() >= 2 && name.front() == u'[' && name.back() == u']')
        name = name.mid(1, name.size() - 2);
    return dates.contains(name.toString().toLower());
}

// Writes the tree of nodes as the engine's SQL. Seq handles one level of brackets, and Group and
// Function call it again for the level below. The statement, the tokens and the date columns are
// held by reference, so they must outlive the emitter.
class Emitter {
public:
    Emitter(const QString& sql, const std::vector<Token>& toks, SqlEngine engine, const QSet<QString>& dates)
        : m_sql(sql), m_toks(toks), m_engine(engine), m_dates(dates) {}

    // jetCtx is true within the arguments of a translated function, where "text" is certainly a
    // text and becomes 'text'. Elsewhere the double quotes may mean a name and stay. topLevel is
    // true for the statement itself and lets LIMIT go in front of a closing ";".
    QString Seq(const std::vector<Node>& seq, bool jetCtx, bool topLevel);

private:
    QStringView Text(const Node& n) const { return Text(n.tok); }
    QStringView Text(int tok) const { return QStringView(m_sql).mid(m_toks[tok].pos, m_toks[tok].len); }
    // The token of a group is its "(", so Kind and Text say nothing about the contents. Callers
    // test n.group first.
    Tk Kind(const Node& n) const { return m_toks[n.tok].kind; }
    bool IsWord(const Node& n, const char* w) const
    {
        return !n.group && Kind(n) == Tk::Word && Text(n).compare(QLatin1String(w), Qt::CaseInsensitive) == 0;
    }
    bool IsOp(const Node& n, const char* op) const
    {
        return !n.group && Kind(n) == Tk::Op && Text(n) == QLatin1String(op);
    }
    static bool IsBlank(Tk k) { return k == Tk::Space || k == Tk::Comment; }
    // "[]" or "[1]" right after a name or a closing bracket: a server's array brackets
    // (text[], a[1]), no name in brackets
    bool IsArrayBrackets(int tok) const
    {
        const Token& t = m_toks[tok];
        if (m_sql[t.pos] != QLatin1Char('[') || t.pos == 0)
            return false;
        // The character must touch the bracket. In "SELECT [1]" a blank stands between, so [1]
        // remains a name; in "a[1]" it is an index and is copied as it is.
        const QChar before = m_sql[t.pos - 1];
        if (!(before.isLetterOrNumber() || before == QLatin1Char('_') || before == QLatin1Char(')')
              || before == QLatin1Char(']') || before == QLatin1Char('"')))
            return false;
        for (int k = t.pos + 1; k < t.pos + t.len - 1; ++k)
            if (!m_sql[k].isDigit())
                return false;
        return t.len >= 2 && m_sql[t.pos + t.len - 1] == QLatin1Char(']');
    }
    // The next node after i that is not a blank, or -1.
    int NextSig(const std::vector<Node>& seq, int i) const
    {
        // A group counts as significant, so a result of 0 or more may be a bracket. Callers that
        // want a plain token have to test for that.
        for (int j = i + 1; j < int(seq.size()); ++j)
            if (seq[j].group || !IsBlank(Kind(seq[j])))
                return j;
        return -1;
    }
    // A (SELECT …) right after FROM, JOIN or a comma of a FROM list, with no name after it.
    bool IsUnnamedSubquery(const std::vector<Node>& seq, int i) const
    {
        const Node& g = seq[i];
        int first = -1;
        for (int k = 0; k < int(g.kids.size()); ++k)
            if (g.kids[k].group || !IsBlank(Kind(g.kids[k]))) {
                first = k;
                break;
            }
        // Only brackets that begin with SELECT count. A bracketed join such as FROM (a INNER JOIN
        // b ON …) takes no name.
        if (first < 0 || !IsWord(g.kids[first], "select"))
            return false;
        int prev = -1;
        for (int k = i - 1; k >= 0; --k)
            if (seq[k].group || !IsBlank(Kind(seq[k]))) {
                prev = k;
                break;
            }
        if (prev < 0 || !(IsWord(seq[prev], "from") || IsWord(seq[prev], "join")))
            return false;
        const int next = NextSig(seq, i);
        if (next < 0)
            return true;
        const Node& n = seq[next];
        if (n.group)
            return false;
        // A plain word, a [name] or a "name" after the bracket is already the subquery's name, and
        // AS announces one. Any other keyword, such as WHERE or ON, shows that none was given.
        if (Kind(n) == Tk::Word || Kind(n) == Tk::Name || Kind(n) == Tk::DqStr)
            return Kind(n) == Tk::Word && IsKeyword(Text(n)) && !IsWord(n, "as");
        return true;
    }
    QString Group(const Node& g, bool jetCtx)
    {
        // The context is handed down, so a bracket inside a function's argument still reads "text"
        // as a text. A LIMIT found inside is written before this ")" and belongs to the subquery
        // alone.
        return QLatin1Char('(') + Seq(g.kids, jetCtx, false) + (g.closed ? QStringLiteral(")") : QString());
    }
    QString Function(const QString& name, const FunctionSpec& spec, const Node& group);
    QString Concat(const QStringList& operands) const;
    void HandleSelect(const std::vector<Node>& seq, int selectIdx, std::vector<char>& skip,
                      QHash<int, QString>& replace, QString& limit);
    std::vector<Item> CombineConcat(std::vector<Item>& items) const;
    int FileCast(const std::vector<Node>& seq, int op, std::vector<Item>& items) const;
    bool TypedArithmetic(std::vector<Item>& items, size_t begin, size_t end, std::vector<Item>& out) const;

    const QString& m_sql;
    const std::vector<Token>& m_toks;
    SqlEngine m_engine;
    const QSet<QString>& m_dates; // the date columns (see Translate)
};

QString Emitter::Concat(const QStringList& operands) const
{
    // The whole chain becomes one call: a & b & c gives jet_concat(a, b, c). The file's function
    // gets the values as they are.
    if (m_engine == SqlEngine::SQLite)
        return QStringLiteral("jet_concat(") + operands.join(QStringLiteral(", ")) + QLatin1Char(')');
    // the server's helper takes texts: each operand in Jet's text form
    QStringList texts;
    for (const QString& o : operands)
        texts << QStringLiteral("jet_text(%1)").arg(o);
    return QStringLiteral("jet_concat(") + texts.join(QStringLiteral(", ")) + QLatin1Char(')');
}

QString Emitter::Function(const QString& name, const FunctionSpec& spec, const Node& group)
{
    Args args;
    std::vector<Node> cur;
    // Closes the argument collected so far. It is translated with jetCtx set, and its plain text
    // is kept when the only thing in it besides blanks is one quoted text.
    auto flush = [&]() {
        Arg a;
        a.sql = Seq(cur, true, false).trimmed();
        int sig = -1, count = 0;
        for (int i = 0; i < int(cur.size()); ++i)
            if (cur[i].group || !IsBlank(Kind(cur[i]))) {
                sig = i;
                ++count;
            }
        if (count == 1 && !cur[sig].group && (Kind(cur[sig]) == Tk::Str || Kind(cur[sig]) == Tk::DqStr))
            a.text = Unquote(Text(cur[sig]));
        args.push_back(std::move(a));
        cur.clear();
    };
    bool anyToken = false;
    // Commas inside inner brackets belong to deeper nodes, so only those of this call split the
    // arguments: Left(Mid(x, 2, 3), 1) has two.
    for (const Node& n : group.kids) {
        if (!n.group && Kind(n) == Tk::Comma) {
            flush();
            continue;
        }
        if (n.group || !IsBlank(Kind(n)))
            anyToken = true;
        cur.push_back(n);
    }
    // Keeps Now() and Now( ) at no arguments. After a comma the last argument counts even when it
    // is empty, so Left(x,) has two and is refused below for the missing one, not for a wrong
    // count.
    if (anyToken || !args.empty())
        flush();
    if (int(args.size()) < spec.minArgs || int(args.size()) > spec.maxArgs) {
        const QString count = spec.minArgs == spec.maxArgs
            ? QString::number(spec.minArgs)
            : QStringLiteral("%1到%2").arg(spec.minArgs).arg(spec.maxArgs);
        throw CDbException(QStringLiteral("函数 %1 需要%2个参数，给出了%3个").arg(name, count).arg(args.size()));
    }
    for (const Arg& a : args)
        if (a.sql.isEmpty())
            throw CDbException(QStringLiteral("函数 %1 缺少参数").arg(name));
    return spec.make(args, m_engine);
}

// Decides about TOP and DISTINCTROW after one SELECT. The tree stays as it is: nodes to leave out
// are marked in skip, new texts go into replace, and the row count is handed back in limit. Seq
// applies all three when it builds the items.
void Emitter::HandleSelect(const std::vector<Node>& seq, int selectIdx, std::vector<char>& skip,
                           QHash<int, QString>& replace, QString& limit)
{
    // drops a node and the blanks after it
    auto drop = [&](int i) {
        // The blanks go with the word so that no double gaps remain: "SELECT TOP 5 a" becomes
        // "SELECT a".
        skip[i] = 1;
        for (int j = i + 1; j < int(seq.size()) && !seq[j].group && IsBlank(Kind(seq[j])); ++j)
            skip[j] = 1;
    };
    int k = NextSig(seq, selectIdx);
    int distinctRow = -1;
    if (k >= 0 && (IsWord(seq[k], "all") || IsWord(seq[k], "distinct"))) {
        k = NextSig(seq, k);
    } else if (k >= 0 && IsWord(seq[k], "distinctrow")) {
        distinctRow = k;
        k = NextSig(seq, k);
    }
    if (k >= 0 && IsWord(seq[k], "top")) {
        const int num = NextSig(seq, k);
        // TOP counts as a row limit only with a number after it. Otherwise the word is left as it
        // stands.
        if (num >= 0 && !seq[num].group && Kind(seq[num]) == Tk::Number) {
            const int after = NextSig(seq, num);
            if (after >= 0 && IsWord(seq[after], "percent"))
                throw CDbException(Refused(QStringLiteral(" TOP … PERCENT")));
            bool whole = false;
            // Only the success of the conversion matters: "2.5" or a number too large for an int
            // is refused. LIMIT then gets the digits as they were typed.
            const int count = Text(seq[num]).toInt(&whole);
            Q_UNUSED(count);
            if (!whole)
                throw CDbException(QStringLiteral("TOP 后须为整数: %1").arg(Text(seq[num])));
            limit = Text(seq[num]).toString();
            drop(k);
            drop(num);
        }
    }
    if (distinctRow < 0)
        return;
    // DISTINCTROW leaves out repeated rows of the tables, not of the chosen columns: on one
    // table every row is its own, so the word changes nothing; on a join it equals DISTINCT
    // only when the columns are all of one table.
    int from = -1;
    // Subqueries are groups, so the FROM found here is that of this SELECT and not one from a
    // nested query.
    for (int i = distinctRow + 1; i < int(seq.size()); ++i)
        if (IsWord(seq[i], "from")) {
            from = i;
            break;
        }
    bool joined = false;
    // Only the table list is searched. Going on past WHERE or ORDER BY would take the comma in
    // "ORDER BY a, b" for a second table.
    for (int i = from + 1; from >= 0 && i < int(seq.size()); ++i) {
        const Node& n = seq[i];
        if (IsWord(n, "where") || IsWord(n, "group") || IsWord(n, "order") || IsWord(n, "having")
            || IsWord(n, "union"))
            break;
        if (IsWord(n, "join") || (!n.group && Kind(n) == Tk::Comma))
            joined = true;
    }
    if (!joined) {
        drop(distinctRow);
        return;
    }
    std::vector<int> sel;
    for (int i = distinctRow + 1; i < from; ++i)
        if (seq[i].group || !IsBlank(Kind(seq[i])))
            sel.push_back(i);
    // The column list must be exactly a table, a dot and a star, as in Orders.*, which is three
    // tokens. Then the repeated rows of that table and the repeated rows of the result are the
    // same thing.
    const bool oneTable = sel.size() == 3 && !seq[sel[0]].group
        && (Kind(seq[sel[0]]) == Tk::Word || Kind(seq[sel[0]]) == Tk::Name) && IsOp(seq[sel[1]], ".")
        && IsOp(seq[sel[2]], "*");
    if (!oneTable)
        throw CDbException(Refused(QStringLiteral("多表查询中的 DISTINCTROW（可改用 DISTINCT）")));
    replace.insert(distinctRow, QStringLiteral("DISTINCT"));
}

// "+" and "-" with a quoted text or a date among their operands: the classic dialect adds days
// to dates, subtracts dates and joins texts, where the engine would take the texts' leading
// digits. Such a run of sums becomes jet_add/jet_sub calls that decide by the values' types.
bool Emitter::TypedArithmetic(std::vector<Item>& items, size_t begin, size_t end, std::vector<Item>& out) const
{
    // Without a typed item or without a sign there is nothing to decide, and false tells the
    // caller to copy the run unchanged. Sums of plain numbers therefore stay the engine's own
    // arithmetic.
    bool typed = false, additive = false;
    for (size_t k = begin; k < end; ++k) {
        typed = typed || items[k].typed;
        additive = additive || (items[k].cls == Cls::Joiner && (items[k].text == QLatin1String("+") || items[k].text == QLatin1String("-")));
    }
    if (!typed || !additive)
        return false;
    QStringList operands;
    QStringList ops;
    QString cur;
    bool prevSig = false; // an operand precedes: a sign here is a binary operator
    // Goes one step beyond the last item, so that the final operand is closed by the same branch
    // as the others.
    for (size_t k = begin; k <= end; ++k) {
        const bool sign = k < end && items[k].cls == Cls::Joiner
            && (items[k].text == QLatin1String("+") || items[k].text == QLatin1String("-"));
        // Only a sign after an operand splits the run. In "d - -1" the first minus does and the
        // second belongs to the number, which gives the operands d and -1.
        if (k == end || (sign && prevSig)) {
            operands << cur.trimmed();
            cur.clear();
            if (k < end)
                ops << items[k].text;
            prevSig = false;
            continue;
        }
        // Blanks change nothing. "*", "/", "." and "%" clear the flag without splitting, so
        // products stay whole inside their operand: d + 2*3 becomes jet_add(d, 2*3), as the usual
        // precedence asks.
        if (items[k].cls != Cls::Space)
            prevSig = items[k].cls == Cls::Atom;
        cur += items[k].jetText.isEmpty() ? items[k].text : items[k].jetText;
    }
    // An operand is empty when the run ends in a sign, as in "d +". No item has been moved yet, so
    // the caller can still write the run as typed and leave the error to the engine.
    for (const QString& o : operands)
        if (o.isEmpty())
            return false;
    // Nested from the left, because subtraction depends on the order: d + 1 - 2 becomes
    // jet_sub(jet_add(d, 1), 2).
    QString expr = operands[0];
    for (int k = 0; k < ops.size(); ++k)
        expr = QStringLiteral("%1(%2, %3)").arg(ops[k] == QLatin1String("+") ? QStringLiteral("jet_add") : QStringLiteral("jet_sub"), expr, operands[k + 1]);
    out.push_back({expr, Cls::Atom, {}, false});
    return true;
}

// A server's cast written in a statement for a file, "operand::type" (blanks allowed around
// "::", "numeric(10,2)", "double precision"): the operand, the item before, becomes
// CAST(operand AS type) in the file's own type names, a date one date(operand) and a time
// datetime(operand). Any other type is refused. Gives the last node of the type.
int Emitter::FileCast(const std::vector<Node>& seq, int op, std::vector<Item>& items) const
{
    // Blanks before "::" are dropped so that the last item is the operand. A bracket or a call is
    // a single item, so (a + b)::int casts the whole sum. With casts in a row, a::text::int, the
    // first CAST is the operand of the second.
    while (!items.empty() && items.back().cls == Cls::Space)
        items.pop_back();
    if (items.empty() || items.back().cls != Cls::Atom)
        throw CDbException(QStringLiteral("查询语句有误：“::”前面缺少要转换的值"));
    int last = NextSig(seq, op);
    if (last < 0 || seq[last].group || Kind(seq[last]) != Tk::Word)
        throw CDbException(QStringLiteral("查询语句有误：“::”后面缺少类型"));
    QString type = Text(seq[last]).toString().toLower();
    // These two may be followed by a second word that belongs to the type. It is joined with one
    // blank, which is how the table below spells it, whatever stood between the words.
    if (type == QLatin1String("double") || type == QLatin1String("character")) {
        const int second = NextSig(seq, last);
        if (second >= 0 && (IsWord(seq[second], "precision") || IsWord(seq[second], "varying"))) {
            type += QLatin1Char(' ') + Text(seq[second]).toString().toLower();
            last = second;
        }
    }
    // a precision or length, "(10,2)", means nothing to the file's types
    if (const int size = NextSig(seq, last); size >= 0 && seq[size].group)
        last = size;
    // The server's type names in lower case, each with the type used in the file's CAST. A type
    // missing here that is not a date or time is refused, so a new one has to be added to this
    // table.
    static const QHash<QString, QString> kTypes = [] {
        QHash<QString, QString> t;
        for (const char* n : {"numeric", "decimal"})
            t.insert(QLatin1String(n), QStringLiteral("NUMERIC"));
        for (const char* n : {"int", "integer", "int2", "int4", "int8", "smallint", "bigint"})
            t.insert(QLatin1String(n), QStringLiteral("INTEGER"));
        for (const char* n : {"real", "float", "float4", "float8", "double precision"})
            t.insert(QLatin1String(n), QStringLiteral("REAL"));
        for (const char* n : {"text", "varchar", "char", "character", "character varying", "bpchar"})
            t.insert(QLatin1String(n), QStringLiteral("TEXT"));
        return t;
    }();
    Item& operand = items.back();
    if (type == QLatin1String("date")) {
        operand.text = QStringLiteral("date(") + operand.text + QLatin1Char(')');
        operand.typed = true;
    } else if (type == QLatin1String("timestamp") || type == QLatin1String("datetime")) {
        operand.text = QStringLiteral("datetime(") + operand.text + QLatin1Char(')');
        operand.typed = true;
    } else if (const auto t = kTypes.constFind(type); t != kTypes.constEnd()) {
        operand.text = QStringLiteral("CAST(") + operand.text + QStringLiteral(" AS ") + *t + QLatin1Char(')');
        // This overwrites the mark the operand had. A quoted text cast to a number is a number
        // from then on, so '5'::int + 1 stays ordinary addition and does not become jet_add.
        operand.typed = *t == QLatin1String("TEXT");
    } else {
        throw CDbException(QStringLiteral("查询中不能使用类型 %1").arg(type));
    }
    // CombineConcat prefers a filled jetText to the item's text, so the old one would bring the
    // operand back without its cast.
    operand.jetText.clear();
    // Seq skips the nodes up to this one, so the type's words and its bracket are not written a
    // second time.
    return last;
}

std::vector<Item> Emitter::CombineConcat(std::vector<Item>& items) const
{
    std::vector<Item> out;
    size_t i = 0;
    while (i < items.size()) {
        // Boundaries and blanks between runs pass through untouched; a run starts at the first
        // item of another class.
        if (items[i].cls == Cls::Boundary || items[i].cls == Cls::Space) {
            out.push_back(std::move(items[i++]));
            continue;
        }
        // one run of operands and operators; an atom right after an atom starts a new run
        size_t end = i;
        // Two operands without an operator between them mean that the second is something else,
        // usually a column's name. In "a & b c" the run is a & b, and c stays behind as the name
        // of the result.
        Cls lastSig = Cls::Boundary;
        bool hasConcat = false;
        for (; end < items.size(); ++end) {
            const Cls c = items[end].cls;
            if (c == Cls::Boundary || (c == Cls::Atom && lastSig == Cls::Atom))
                break;
            if (c != Cls::Space)
                lastSig = c;
            hasConcat = hasConcat || c == Cls::Concat;
        }
        size_t runEnd = end; // trailing blanks stay outside the run
        while (runEnd > i && items[runEnd - 1].cls == Cls::Space)
            --runEnd;
        if (!hasConcat) {
            // TypedArithmetic moves nothing out of items when it returns false, so the loop can
            // still hand the run over unchanged.
            if (!TypedArithmetic(items, i, runEnd, out)) {
                for (size_t k = i; k < runEnd; ++k)
                    out.push_back(std::move(items[k]));
            }
            for (size_t k = runEnd; k < end; ++k)
                out.push_back(std::move(items[k]));
            i = end;
            continue;
        }
        QStringList operands;
        QString cur;
        // Only "&" splits here. It binds more weakly than the arithmetic signs, so a & b + 1
        // becomes jet_concat(a, b + 1). The step at runEnd closes the last operand.
        for (size_t k = i; k <= runEnd; ++k) {
            if (k == runEnd || items[k].cls == Cls::Concat) {
                cur = cur.trimmed();
                // Catches "&" at the start or the end of a run as well as two in a row.
                if (cur.isEmpty())
                    throw CDbException(QStringLiteral("运算符 & 缺少操作数"));
                operands << cur;
                cur.clear();
                continue;
            }
            cur += items[k].jetText.isEmpty() ? items[k].text : items[k].jetText;
        }
        // The call is a single operand from here on.
        out.push_back({Concat(operands), Cls::Atom, {}});
        for (size_t k = runEnd; k < end; ++k)
            out.push_back(std::move(items[k]));
        i = end;
    }
    return out;
}

// Translates one level of brackets in four steps. It first settles what each SELECT of the level
// needs, then turns the nodes into items, then joins runs with "&" or typed sums into helper
// calls, and last puts the texts together with LIMIT in its place. Brackets go through the same
// steps by recursion.
QString Emitter::Seq(const std::vector<Node>& seq, bool jetCtx, bool topLevel)
{
    const int n = int(seq.size());
    std::vector<char> skip(size_t(n), 0);
    QHash<int, QString> replace;
    QString limit;
    // Only a UNION, INTERSECT or EXCEPT on this level counts, since those of subqueries lie inside
    // groups.
    bool compound = false;
    for (int i = 0; i < n; ++i) {
        if (IsWord(seq[i], "select")) {
            QString l;
            HandleSelect(seq, i, skip, replace, l);
            if (!l.isEmpty())
                limit = l;
        } else if (IsWord(seq[i], "union") || IsWord(seq[i], "intersect") || IsWord(seq[i], "except")) {
            compound = true;
        }
    }
    // LIMIT at the end would cut the result of the whole union, while TOP belongs to one of its
    // SELECTs, so the combination is refused.
    if (!limit.isEmpty() && compound)
        throw CDbException(Refused(QStringLiteral("带 TOP 的联合查询（UNION）")));

    std::vector<Item> items;
    items.reserve(size_t(n));
    bool anyConcat = false, anyTyped = false;
    for (int i = 0; i < n; ++i) {
        if (skip[i])
            continue;
        const Node& node = seq[i];
        // Looked up before the kind of the node, so a planned text wins over every other rule.
        // Entries may be added during this loop as long as they are for nodes still to come, as
        // the column type further down does.
        if (auto r = replace.constFind(i); r != replace.constEnd()) {
            items.push_back({*r, Cls::Boundary, {}});
            continue;
        }
        if (node.group) {
            // The node's index becomes part of the made-up name, so two unnamed subqueries on the
            // same level get different ones.
            QString g = Group(node, jetCtx);
            // the server wants a name for a subquery in FROM; the classic dialect does not
            if (m_engine != SqlEngine::SQLite && IsUnnamedSubquery(seq, i))
                g += QStringLiteral(" AS _sub%1").arg(i);
            items.push_back({g, Cls::Atom, {}});
            continue;
        }
        const QStringView text = Text(node);
        switch (Kind(node)) {
        case Tk::Space:
        case Tk::Comment:
            items.push_back({text.toString(), Cls::Space, {}});
            break;
        case Tk::Number:
        case Tk::Param:
        case Tk::Str:
            items.push_back({text.toString(), Cls::Atom, {}, Kind(node) == Tk::Str});
            anyTyped = anyTyped || Kind(node) == Tk::Str;
            break;
        case Tk::Name: {
            // An array index such as d[1] must not be taken for a column in brackets, so it is
            // ruled out before the lookup.
            const bool dated = !IsArrayBrackets(node.tok) && IsDateColumn(text, m_dates);
            anyTyped = anyTyped || dated;
            if (m_engine == SqlEngine::SQLite || IsArrayBrackets(node.tok)) {
                items.push_back({text.toString(), Cls::Atom, {}, dated});
            } else {
                // Only the brackets that are really there are cut off, since the last name may
                // lack its "]". Double quotes inside are doubled because they now enclose the
                // name. A quoted name keeps its letter case on the server, so [Price] finds only a
                // column stored as Price.
                QString inner = text.mid(1, text.size() - (text.endsWith(QLatin1Char(']')) ? 2 : 1)).toString();
                inner.replace(QLatin1Char('"'), QLatin1String("\"\""));
                items.push_back({QLatin1Char('"') + inner + QLatin1Char('"'), Cls::Atom, {}, dated});
            }
            break;
        }
        case Tk::DqStr: {
            // a text in the classic dialect; the engine may read it as a name elsewhere
            const QString single = SingleQuoted(Unquote(text));
            // Inside a function's arguments the text is settled at once. Elsewhere the original
            // goes out, and the form in single quotes waits in jetText in case the item ends up in
            // a helper call.
            items.push_back({jetCtx ? single : text.toString(), Cls::Atom, jetCtx ? QString() : single, true});
            anyTyped = true;
            break;
        }
        case Tk::Date: {
            const QString literal = text.mid(1, text.size() - 2).toString();
            const QString stored = DateLiteralToStored(literal);
            if (stored.isEmpty())
                throw CDbException(QStringLiteral("日期语法错误: #%1#").arg(literal));
            // The date goes out as a quoted text in the stored form, so the engine compares it
            // with stored dates text by text. The mark lets a following "+ 1" add a day.
            items.push_back({QLatin1Char('\'') + stored + QLatin1Char('\''), Cls::Atom, {}, true});
            anyTyped = true;
            break;
        }
        case Tk::Op:
            // On a server "::" is its own operator and passes through below as a boundary. For a
            // file, the cast changes the item already written, and the type's nodes are skipped.
            if (text == QLatin1String("::") && m_engine == SqlEngine::SQLite) {
                const int last = FileCast(seq, i, items);
                for (int k = i + 1; k <= last; ++k)
                    skip[k] = 1;
            } else if (text == QLatin1String("&")) {
                items.push_back({text.toString(), Cls::Concat, {}});
                anyConcat = true;
            } else if (text == QLatin1String("+") || text == QLatin1String("-") || text == QLatin1String("*")
                       || text == QLatin1String("/") || text == QLatin1String(".")) {
                // These tie operands together, so t.a and b * 2 each count as one operand of "&".
                // Other operators, such as "=" or "<", are boundaries and end it.
                items.push_back({text.toString(), Cls::Joiner, {}});
            } else {
                items.push_back({text.toString(), Cls::Boundary, {}});
            }
            break;
        // A "(" has become a group by now, so in practice a comma, a semicolon or a ")" without a
        // partner arrives here.
        case Tk::LParen:
        case Tk::RParen:
        case Tk::Comma:
        case Tk::Semi:
            items.push_back({text.toString(), Cls::Boundary, {}});
            break;
        case Tk::Word: {
            const int next = NextSig(seq, i);
            // Blanks between the name and the bracket are allowed: "Left (x, 2)" is a call too.
            const bool call = next >= 0 && seq[next].group;
            const QString lower = text.toString().toLower();
            // Refused wherever the bare word stands. A column of that name can still be used as
            // [Pivot], which is a name token and does not come here.
            if (lower == QLatin1String("transform") || lower == QLatin1String("pivot"))
                throw CDbException(Refused(QStringLiteral("交叉表查询（TRANSFORM … PIVOT）")));
            if (lower == QLatin1String("parameters"))
                throw CDbException(Refused(QStringLiteral("参数声明（PARAMETERS）")));
            // INT IDENTITY(1,1) in a table definition becomes the engine's own type for counted
            // keys. The start and step in the bracket are dropped with it.
            if (lower == QLatin1String("int") && next >= 0 && IsWord(seq[next], "identity")) {
                const int args = NextSig(seq, next);
                if (args >= 0 && seq[args].group) {
                    items.push_back({m_engine == SqlEngine::SQLite ? QStringLiteral("INTEGER") : QStringLiteral("SERIAL"),
                                     Cls::Atom, {}});
                    for (int k = i + 1; k <= args; ++k)
                        skip[k] = 1;
                    break;
                }
            }
            if (call) {
                QString name = text.toString();
                // The key loses its "$" for the lookup, while name keeps the spelling of the
                // statement for the messages.
                QString key = lower;
                if (key.endsWith(QLatin1Char('$')))
                    key.chop(1);
                const auto& fns = Functions();
                // The order of the tests matters. The table comes first, because Left and Right
                // are keywords as well, and the refused names come before the keywords. What is
                // left belongs to the engine.
                if (auto f = fns.constFind(key); f != fns.constEnd()) {
                    // The results of these three are dates, so signs next to them follow the
                    // types: Date() - 7 becomes a jet_sub call with 7 as its second operand.
                    const bool dated = key == QLatin1String("date") || key == QLatin1String("now")
                        || key == QLatin1String("dateadd");
                    items.push_back({Function(name, *f, seq[next]), Cls::Atom, {}, dated});
                    anyTyped = anyTyped || dated;
                } else if (IsRefusedFunction(key) || IsRefusedFunction(lower)) {
                    throw CDbException(Refused(QStringLiteral("函数 %1()").arg(name)));
                } else if (IsKeyword(text)) {
                    // Covers IN (…), VALUES (…) and the like. The keyword must stay a boundary, or
                    // the word and its bracket would be drawn into an operand of "&".
                    items.push_back({name, Cls::Boundary, {}});
                    continue; // the group follows as its own item
                } else {
                    // a function of the engine itself (count, sum, abs …): name and arguments are one operand
                    QString out = name;
                    // Blanks and comments between the name and its bracket are kept as typed.
                    for (int k = i + 1; k < next; ++k)
                        out += Text(seq[k]);
                    items.push_back({out + Group(seq[next], jetCtx), Cls::Atom, {}});
                }
                for (int k = i + 1; k <= next; ++k)
                    skip[k] = 1;
                break;
            }
            // DELETE * FROM t becomes DELETE FROM t, since neither engine takes the star. Without
            // a FROM after the star the words are left as they are.
            if (lower == QLatin1String("delete") && next >= 0 && IsOp(seq[next], "*")) {
                const int from = NextSig(seq, next);
                if (from >= 0 && IsWord(seq[from], "from")) {
                    items.push_back({QStringLiteral("DELETE FROM"), Cls::Boundary, {}});
                    for (int k = i + 1; k <= from; ++k)
                        skip[k] = 1;
                    break;
                }
            }
            if (lower == QLatin1String("false") || lower == QLatin1String("true")) {
                // the server has truth values of its own; its dialect decides where they stand
                // for the numbers 0 and -1
                if (m_engine == SqlEngine::SQLite)
                    items.push_back({lower == QLatin1String("false") ? QStringLiteral("0") : QStringLiteral("-1"),
                                     Cls::Atom, {}});
                else if (jetCtx) // a value of a function (IIf's result): a truth value, not a number
                    items.push_back({QLatin1Char('(') + lower + QLatin1Char(')'), Cls::Atom, {}});
                else
                    items.push_back({text.toString(), Cls::Atom, {}});
                break;
            }
            // In COLUMN d DATE the type is the second word after COLUMN. It lies ahead of the
            // loop, so it is noted in replace and written when its turn comes. Followed by a
            // bracket it would be a call of Date() and is left alone.
            if (lower == QLatin1String("column") && next >= 0) {
                const int type = NextSig(seq, next);
                if (type >= 0 && IsWord(seq[type], "date")) {
                    const int after = NextSig(seq, type);
                    if (after < 0 || !seq[after].group)
                        replace.insert(type, m_engine == SqlEngine::SQLite ? QStringLiteral("DATETIME")
                                                                           : QStringLiteral("TIMESTAMP(0)"));
                }
            }
            if (lower == QLatin1String("mod")) {
                // As a joiner, "%" keeps its two sides in one operand: a mod 2 & b becomes
                // jet_concat(a % 2, b).
                items.push_back({QStringLiteral("%"), Cls::Joiner, {}});
                break;
            }
            if (IsKeyword(text)) {
                items.push_back({text.toString(), Cls::Boundary, {}});
            } else {
                // a date column: its "+" and "-" follow the values' types
                const bool dated = IsDateColumn(text, m_dates);
                anyTyped = anyTyped || dated;
                items.push_back({text.toString(), Cls::Atom, {}, dated});
            }
            break;
        }
        }
    }
    // Without "&" and without a typed item there are no runs to rewrite, and the items go out as
    // they are.
    if (anyConcat || anyTyped)
        items = CombineConcat(items);
    // LIMIT goes after the last word of the statement, before closing blanks, comments and ';'
    size_t tail = items.size();
    // LIMIT has to stand before a closing comment, or "--" would swallow it. "SELECT TOP 5 * FROM
    // t ;" becomes "SELECT * FROM t LIMIT 5 ;".
    if (!limit.isEmpty())
        while (tail > 0 && (items[tail - 1].cls == Cls::Space || (topLevel && items[tail - 1].text == QLatin1String(";"))))
            --tail;
    QString out;
    for (size_t k = 0; k < tail; ++k)
        out += items[k].text;
    if (!limit.isEmpty()) {
        out += QStringLiteral(" LIMIT ") + limit;
    }
    for (size_t k = tail; k < items.size(); ++k)
        out += items[k].text;
    return out;
}

} // namespace

// Checks the depth of the brackets, splits the text into tokens, builds the tree and lets the
// Emitter write it. A statement with nothing to rewrite comes back exactly as given, without the
// tree being built.
QString Translate(const QString& sql, SqlEngine engine, const QSet<QString>& dateColumns)
{
    // the translation recurses over the brackets: a text nested deeper is refused first
    if (const QString deep = QueryDepth::Refusal(sql); !deep.isEmpty())
        throw CDbException(deep);
    bool needsWork = false;
    const std::vector<Token> toks = Tokenize(sql, engine, needsWork);
    // Tokenize does not know the column names, so OrderDate + 7 without quotes or brackets looks
    // like plain arithmetic to it. One sign and one date column anywhere in the statement are
    // enough to translate; CombineConcat then finds out whether they belong together.
    if (!needsWork && !dateColumns.isEmpty()) {
        // a sum with a date column: its "+" and "-" follow the values' types
        bool sign = false, date = false;
        for (const Token& t : toks) {
            const QStringView text = QStringView(sql).mid(t.pos, t.len);
            sign = sign || (t.kind == Tk::Op && (text == u"+" || text == u"-"));
            date = date || ((t.kind == Tk::Word || t.kind == Tk::Name) && IsDateColumn(text, dateColumns));
        }
        needsWork = sign && date;
    }
    if (!needsWork)
        return sql;
    std::vector<Node> tree;
    size_t i = 0;
    while (i < toks.size()) {
        Parse(toks, i, tree, 0);
        if (i < toks.size()) { // a stray ')'
            Node stray;
            stray.tok = int(i++);
            tree.push_back(stray);
        }
    }
    Emitter emitter(sql, toks, engine, dateColumns);
    // The statement itself starts outside any function, so jetCtx is false, and topLevel is true
    // for this call alone.
    return emitter.Seq(tree, false, true);
}

} // namespace JetSql
