/*
 * Splits a typed condition into words and accepts it only when each word is of a permitted kind.
 * IsAllowed has Tokenise make the token list, then walks it once with a stack of open parentheses;
 * the first word that fits no rule ends the check with false. It checks words and parentheses, not
 * grammar, so "a = = 1" passes when a is a column. ToSql works on the raw text by itself and
 * neither checks it nor calls IsAllowed. Both sides find the end of a quoted text with ReadQuoted,
 * so they agree on what lies inside it.
 */
#include "db/TypedCondition.h"

#include "db/QueryDepth.h"

#include <vector>

namespace TypedCondition {

namespace {

// Bracketed is kept apart from Name because a word in [ ] is looked up as a column and nothing
// else: [and] has to be a column, while a bare and is a keyword.
enum class Kind { Name, Bracketed, Literal, Operator, Open, Close, Comma };

struct Token {
    Kind kind;
    // A literal keeps its quotes or # signs here; a Bracketed token holds just what stood between
    // the brackets, ready for IsColumn.
    QString text;
};

bool IsNameStart(QChar ch)
{
    // isLetter goes by Unicode, so a Chinese column name may stand without brackets.
    return ch == QLatin1Char('_') || ch.isLetter();
}

bool IsNamePart(QChar ch)
{
    return ch == QLatin1Char('_') || ch.isLetterOrNumber();
}

// Reads a text in the given quotes (a doubled quote stands for one); false when it is left open.
bool ReadQuoted(const QString& s, qsizetype* i, QChar quote)
{
    for (qsizetype k = *i + 1; k < s.size(); ++k) {
        if (s[k] != quote)
            continue;
        // In 'a''b' the quotes at 2 and 3 are skipped as a pair, and the one at 5 ends the text
        // with *i = 6.
        if (k + 1 < s.size() && s[k + 1] == quote) {
            ++k;
            continue;
        }
        *i = k + 1;
        return true;
    }
    // *i stays where it was, so a caller that goes on after a failure has to choose the end
    // itself, as ToSql does.
    return false;
}

// The words of the condition; false for anything that is no word of a condition.
bool Tokenise(const QString& s, std::vector<Token>* out)
{
    static const QString dateChars = QStringLiteral("0123456789/-: .APMapm");
    qsizetype i = 0;
    while (i < s.size()) {
        const QChar ch = s[i];
        if (ch.isSpace()) {
            ++i;
            continue;
        }
        const qsizetype start = i;
        if (ch == QLatin1Char('\'') || ch == QLatin1Char('"')) {
            if (!ReadQuoted(s, &i, ch))
                return false;
            out->push_back({Kind::Literal, s.mid(start, i - start)});
        } else if (ch == QLatin1Char('#')) {
            const qsizetype end = s.indexOf(QLatin1Char('#'), i + 1);
            // The distance counts the opening #, so at most 31 characters may stand between the
            // two signs; #2024-01-31# has a distance of 11.
            if (end < 0 || end - i > 32)
                return false;
            for (qsizetype k = i + 1; k < end; ++k)
                if (!dateChars.contains(s[k]))
                    return false;
            i = end + 1;
            out->push_back({Kind::Literal, s.mid(start, i - start)});
        } else if (ch.isDigit() || (ch == QLatin1Char('.') && i + 1 < s.size() && s[i + 1].isDigit())) {
            // Only one point belongs to a number. 1.2.3 stops at its second point and is refused
            // after the loop, as 12ab and 1e5 are at their first letter.
            bool point = false;
            while (i < s.size() && (s[i].isDigit() || (s[i] == QLatin1Char('.') && !point))) {
                point = point || s[i] == QLatin1Char('.');
                ++i;
            }
            if (i < s.size() && (IsNamePart(s[i]) || s[i] == QLatin1Char('.')))
                return false;
            out->push_back({Kind::Literal, s.mid(start, i - start)});
        } else if (ch == QLatin1Char('[')) {
            const qsizetype end = s.indexOf(QLatin1Char(']'), i + 1);
            if (end < 0)
                return false;
            i = end + 1;
            out->push_back({Kind::Bracketed, s.mid(start + 1, end - start - 1)});
        } else if (IsNameStart(ch)) {
            while (i < s.size() && IsNamePart(s[i]))
                ++i;
            out->push_back({Kind::Name, s.mid(start, i - start)});
        } else if (ch == QLatin1Char('(')) {
            ++i;
            out->push_back({Kind::Open, QStringLiteral("(")});
        } else if (ch == QLatin1Char(')')) {
            ++i;
            out->push_back({Kind::Close, QStringLiteral(")")});
        } else if (ch == QLatin1Char(',')) {
            ++i;
            out->push_back({Kind::Comma, QStringLiteral(",")});
        } else {
            // The pairs are tested before the single characters, or "--" would pass as two minus
            // signs. So a--1 is refused too and has to be typed a - -1. At the last character mid
            // gives one character, which equals no pair.
            const QString two = s.mid(i, 2);
            if (two == QLatin1String("--") || two == QLatin1String("/*") || two == QLatin1String("*/"))
                return false; // a comment
            if (two == QLatin1String("<=") || two == QLatin1String(">=") || two == QLatin1String("<>")
                || two == QLatin1String("!=")) {
                i += 2;
                out->push_back({Kind::Operator, two});
                continue;
            }
            if (!QStringLiteral("=<>+-*/&").contains(ch))
                return false; // ";", ".", "|", ":", "$", "%" …
            ++i;
            out->push_back({Kind::Operator, QString(ch)});
        }
    }
    return true;
}

bool IsKeyword(const QString& lower)
{
    // "in" is not in this list: IsAllowed takes it first, since a list of literals must follow it.
    static const QStringList words = {QStringLiteral("and"),  QStringLiteral("or"),      QStringLiteral("not"),
                                      QStringLiteral("like"), QStringLiteral("between"), QStringLiteral("is"),
                                      QStringLiteral("mod")};
    return words.contains(lower);
}

bool IsLiteralWord(const QString& lower)
{
    return lower == QLatin1String("null") || lower == QLatin1String("true") || lower == QLatin1String("false");
}

bool IsColumn(const QString& name, const QStringList& columns)
{
    for (const QString& c : columns)
        if (c.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// IN ( literal [, literal …] ) from tokens[*i] (the opening parenthesis); moves past it.
bool ReadLiteralList(const std::vector<Token>& t, size_t* i)
{
    // *i moves only on success. For IN (1, -2, Null) k passes 1, the comma, the sign, 2, the comma
    // and Null, and the closing parenthesis then puts *i just after it.
    size_t k = *i;
    if (k >= t.size() || t[k].kind != Kind::Open)
        return false;
    ++k;
    for (;;) {
        if (k < t.size() && t[k].kind == Kind::Operator && (t[k].text == QLatin1String("-") || t[k].text == QLatin1String("+")))
            ++k;
        if (k >= t.size())
            return false;
        const bool literal = t[k].kind == Kind::Literal || (t[k].kind == Kind::Name && IsLiteralWord(t[k].text.toLower()));
        // This refuses IN (SELECT …), and also an empty list or one that ends in a comma, because
        // a literal must follow the parenthesis and every comma.
        if (!literal)
            return false;
        ++k;
        if (k < t.size() && t[k].kind == Kind::Comma) {
            ++k;
            continue;
        }
        if (k < t.size() && t[k].kind == Kind::Close) {
            *i = k + 1;
            return true;
        }
        return false;
    }
}

} // namespace

const QStringList& AllowedFunctions()
{
    // IsAllowed compares these without regard to case and does not count arguments, so a name
    // added here may be called with any number of them.
    static const QStringList names = {
        QStringLiteral("Nz"),    QStringLiteral("IIf"),   QStringLiteral("Left"),  QStringLiteral("Right"),
        QStringLiteral("Mid"),   QStringLiteral("Len"),   QStringLiteral("Trim"),  QStringLiteral("LTrim"),
        QStringLiteral("RTrim"), QStringLiteral("UCase"), QStringLiteral("LCase"), QStringLiteral("InStr"),
        QStringLiteral("Val"),   QStringLiteral("CStr"),  QStringLiteral("CDbl"),  QStringLiteral("CInt"),
        QStringLiteral("CLng"),  QStringLiteral("Int"),   QStringLiteral("Fix"),   QStringLiteral("Round"),
        QStringLiteral("Abs"),   QStringLiteral("Year"),  QStringLiteral("Month"), QStringLiteral("Day"),
        QStringLiteral("Date"),  QStringLiteral("Now"),   QStringLiteral("Format"), QStringLiteral("IsNull")};
    return names;
}

QString ToSql(const QString& condition)
{
    QString out;
    out.reserve(condition.size() + 8);
    qsizetype i = 0;
    while (i < condition.size()) {
        const QChar ch = condition[i];
        if (ch == QLatin1Char('\'') || ch == QLatin1Char('"') || ch == QLatin1Char('[')) {
            qsizetype end = i;
            bool closed = true;
            if (ch == QLatin1Char('[')) {
                end = condition.indexOf(QLatin1Char(']'), i + 1);
                end = end < 0 ? condition.size() : end + 1;
            } else if (!ReadQuoted(condition, &end, ch)) {
                end = condition.size();
                closed = false;
            }
            // Texts in single quotes and names in [ ] are copied whole, so a double quote inside
            // them does not start a text. What is left open is copied as typed up to the end.
            if (ch != QLatin1Char('"') || !closed) {
                out += condition.mid(i, end - i);
            } else {
                // For "a""b'c" the inside is a""b'c, then a"b'c, then a"b''c, and the result is
                // 'a"b''c'.
                QString text = condition.mid(i + 1, end - i - 2);
                text.replace(QLatin1String("\"\""), QLatin1String("\""));
                text.replace(QLatin1Char('\''), QLatin1String("''"));
                out += QLatin1Char('\'') + text + QLatin1Char('\'');
            }
            i = end;
            continue;
        }
        out += ch;
        ++i;
    }
    return out;
}

bool IsAllowed(const QString& condition, const QStringList& columns)
{
    std::vector<Token> t;
    // A condition that is blank gives no tokens and is refused.
    if (!QueryDepth::Refusal(condition).isEmpty() || !Tokenise(condition, &t) || t.empty())
        return false;
    // per open parenthesis: true when it holds a function's arguments (where commas go)
    std::vector<bool> open;
    // For Left(a, 2) = 'x' the name and its parenthesis are taken together and push true, the
    // comma is accepted because of it, and the closing parenthesis pops it.
    for (size_t i = 0; i < t.size();) {
        const Token& tok = t[i];
        switch (tok.kind) {
        case Kind::Literal:
        case Kind::Operator:
            ++i;
            break;
        case Kind::Bracketed:
            if (!IsColumn(tok.text, columns))
                return false;
            ++i;
            break;
        case Kind::Name: {
            // The order of these tests matters: a keyword wins over a column of the same name,
            // which then needs [ ], and a name before a parenthesis is a function even when a
            // column is called so.
            const QString lower = tok.text.toLower();
            const bool call = i + 1 < t.size() && t[i + 1].kind == Kind::Open;
            if (lower == QLatin1String("in")) {
                // ReadLiteralList takes both parentheses of the list, so they are never put on the
                // stack.
                ++i;
                if (!ReadLiteralList(t, &i))
                    return false;
            } else if (IsKeyword(lower) || IsLiteralWord(lower)) {
                ++i; // "NOT (" and "AND (" open a group, not a call
            } else if (call) {
                if (!AllowedFunctions().contains(tok.text, Qt::CaseInsensitive))
                    return false;
                open.push_back(true);
                i += 2;
            } else if (IsColumn(tok.text, columns)) {
                ++i;
            } else {
                return false; // another table, SELECT, UNION, a name the query does not have …
            }
            break;
        }
        case Kind::Open:
            open.push_back(false);
            ++i;
            break;
        case Kind::Close:
            if (open.empty())
                return false;
            open.pop_back();
            ++i;
            break;
        case Kind::Comma:
            // Only the innermost parenthesis counts: in Left((a, 2)) the comma stands in a plain
            // group and is refused.
            if (open.empty() || !open.back())
                return false;
            ++i;
            break;
        }
    }
    // A parenthesis still open at the end refuses the condition.
    return open.empty();
}

} // namespace TypedCondition
