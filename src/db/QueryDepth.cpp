// The depth of a statement's text, read once without recursion.
#include "db/QueryDepth.h"

#include <pg_query.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace QueryDepth {

namespace {

// The levels of brackets met so far. A level is a list of items, one after each comma (the
// columns of a query, the arguments of a call, the rows of VALUES): items stand side by side,
// so a level is as deep as its deepest item, each item as deep as the words and signs counted
// directly in it (weight) and the deepest level opened in it (below). Words that join what
// stands beside them into one list of their own (UNION, AND, JOIN …) stand above every item
// of their level, whichever item they follow (joining). A level is a bracket's, or a CASE's
// (to its END: the conditions within are its own).
class CLevels {
public:
    CLevels() : m_levels(1) {}
    void Open(bool isCase = false)
    {
        Count();
        m_levels.push_back({});
        m_levels.back().isCase = isCase;
        m_nDeepest = std::max(m_nDeepest, int(m_levels.size()) - 1);
    }
    // The innermost level closes (a CASE's at its END).
    void Close()
    {
        if (m_levels.size() < 2)
            return; // a stray closing bracket opens nothing
        const Level inner = m_levels.back();
        m_levels.pop_back();
        m_nPath -= inner.joining + inner.weight;
        m_levels.back().below = std::max(m_levels.back().below, inner.Depth());
    }
    // A closing bracket: the innermost bracket's level closes, with any CASE left open in it.
    void CloseBracket()
    {
        while (m_levels.size() > 1 && m_levels.back().isCase)
            Close();
        Close();
    }
    bool InCase() const { return m_levels.back().isCase; }
    // A comma (or the end of a statement, or a word that parts a list): the next item of the
    // level begins.
    void NextItem()
    {
        Level& level = m_levels.back();
        level.deepestItem = std::max(level.deepestItem, level.weight + level.below);
        m_nPath -= level.weight;
        level.weight = 0;
        level.below = 0;
    }
    void Count() { Add(&Level::weight); }
    void CountJoining() { Add(&Level::joining); }
    // BETWEEN's own AND (the next AND of its level) joins nothing.
    void NoteBetween() { ++m_levels.back().betweens; }
    bool TakeBetween()
    {
        if (m_levels.back().betweens == 0)
            return false;
        --m_levels.back().betweens;
        return true;
    }
    int Brackets() const { return m_nDeepest; }
    // The largest total along a path of levels so far (the levels and items still open count
    // what they hold so far): never more than Total at the end.
    int Longest() const { return m_nLongest; }
    // The depth at the end of the text.
    int Total()
    {
        while (m_levels.size() > 1)
            Close();
        return m_levels.front().Depth();
    }

private:
    struct Level {
        int joining = 0;     // the joining words, above every item
        int weight = 0;      // counted directly in the item open now
        int below = 0;       // the deepest level opened in the item open now
        int deepestItem = 0; // the deepest of the items ended
        int betweens = 0;    // the BETWEENs still waiting for their AND
        bool isCase = false;
        int Depth() const { return joining + std::max(deepestItem, weight + below); }
    };
    void Add(int Level::*count)
    {
        ++(m_levels.back().*count);
        ++m_nPath;
        m_nLongest = std::max(m_nLongest, m_nPath);
    }
    std::vector<Level> m_levels;
    int m_nDeepest = 0;
    int m_nPath = 0;
    int m_nLongest = 0;
};


// A protocol buffer's varint at *p (before end); false when it is cut short.
bool ReadVarint(const uint8_t*& p, const uint8_t* end, uint64_t* value)
{
    uint64_t v = 0;
    for (int shift = 0; p < end && shift < 64; shift += 7) {
        const uint8_t b = *p++;
        v |= uint64_t(b & 0x7f) << shift;
        if (!(b & 0x80)) {
            *value = v;
            return true;
        }
    }
    return false;
}

// Past a field of wire type `wire` at *p; false when it is cut short or of no known type.
bool SkipField(const uint8_t*& p, const uint8_t* end, uint64_t wire)
{
    uint64_t v = 0;
    switch (wire) {
    case 0:
        return ReadVarint(p, end, &v);
    case 1:
        if (end - p < 8)
            return false;
        p += 8;
        return true;
    case 2:
        if (!ReadVarint(p, end, &v) || v > uint64_t(end - p))
            return false;
        p += v;
        return true;
    case 5:
        if (end - p < 4)
            return false;
        p += 4;
        return true;
    default:
        return false;
    }
}

// The tokens of the server's lexer (libpg_query's ScanToken: its token and keyword kind).
struct ServerToken {
    int token = 0;
    int keyword = 0;
};

// The ScanResult message: field 2 holds each token (field 4 its kind, 5 its keyword kind).
bool ReadTokens(const uint8_t* p, const uint8_t* end, std::vector<ServerToken>* out)
{
    while (p < end) {
        uint64_t key = 0;
        if (!ReadVarint(p, end, &key))
            return false;
        if (key >> 3 != 2 || (key & 7) != 2) {
            if (!SkipField(p, end, key & 7))
                return false;
            continue;
        }
        uint64_t len = 0;
        if (!ReadVarint(p, end, &len) || len > uint64_t(end - p))
            return false;
        const uint8_t* t = p;
        const uint8_t* tokenEnd = p + len;
        p = tokenEnd;
        ServerToken token;
        while (t < tokenEnd) {
            uint64_t k = 0, v = 0;
            if (!ReadVarint(t, tokenEnd, &k))
                return false;
            if ((k & 7) != 0) {
                if (!SkipField(t, tokenEnd, k & 7))
                    return false;
                continue;
            }
            if (!ReadVarint(t, tokenEnd, &v))
                return false;
            if (k >> 3 == 4)
                token.token = int(v);
            else if (k >> 3 == 5)
                token.keyword = int(v);
        }
        out->push_back(token);
    }
    return true;
}

// What a server token adds to the depth (the values of pg_query.proto's Token).
enum ServerKind {
    Open,
    Close,
    Separator, // parts the items of a list: a comma, the end of a statement
    Parting,   // parts the items of a list and joins them: UNION, INTERSECT, EXCEPT, OR
    And,       // as Parting, but for BETWEEN's own
    Joining,   // joins one more to what stands before it, whatever its items: JOIN
    Between,
    Case,
    End,
    CaseItem, // WHEN, THEN, ELSE: in a CASE, parts its conditions and values
    Counted,
    Plain
};

ServerKind KindOf(const ServerToken& t)
{
    switch (t.token) {
    case 40: // (
    case 91: // [
        return Open;
    case 41: // )
    case 93: // ]
        return Close;
    case 44: // ,
    case 59: // ;
        return Separator;
    case 405: // EXCEPT
    case 471: // INTERSECT
    case 548: // OR
    case 689: // UNION
        return Parting;
    case 291: // AND
        return And;
    case 478: // JOIN
        return Joining;
    case 308: // BETWEEN
        return Between;
    case 321: // CASE
        return Case;
    case 401: // END
        return End;
    case 397: // ELSE
    case 669: // THEN
    case 712: // WHEN
        return CaseItem;
    case 258: // IDENT
    case 259: // UIDENT
    case 260: // FCONST
    case 261: // SCONST
    case 262: // USCONST
    case 263: // BCONST
    case 264: // XCONST
    case 266: // ICONST
    case 267: // PARAM
    case 275: // SQL_COMMENT
    case 276: // C_COMMENT
        return Plain;
    default:
        return Counted; // a sign, an operator or a keyword
    }
}

} // namespace

qsizetype PastQuoted(const QString& s, qsizetype i, QChar close, bool doubled)
{
    const qsizetype n = s.size();
    for (qsizetype j = i + 1; j < n; ++j) {
        if (s[j] != close)
            continue;
        if (doubled && j + 1 < n && s[j + 1] == close) {
            ++j;
            continue;
        }
        return j + 1;
    }
    return n;
}

QString BracketsText()
{
    return QStringLiteral("查询语句中的括号嵌套超过%1层，请简化查询").arg(kMaxBrackets);
}

QString ServerDepthText()
{
    return QStringLiteral("查询语句中的表达式太长或嵌套太深（超过%1层），请简化查询").arg(kMaxServerDepth);
}

QString Refusal(const QString& s)
{
    CLevels levels;
    const qsizetype n = s.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = s[i];
        const QChar next = i + 1 < n ? s[i + 1] : QChar();
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            i = PastQuoted(s, i, c, true);
        } else if (c == QLatin1Char('[')) {
            i = PastQuoted(s, i, QLatin1Char(']'), false);
        } else if (c == QLatin1Char('#')) {
            const qsizetype end = s.indexOf(QLatin1Char('#'), i + 1);
            i = end < 0 ? n : end + 1;
        } else if (c == QLatin1Char('-') && next == QLatin1Char('-')) {
            const qsizetype end = s.indexOf(QLatin1Char('\n'), i);
            i = end < 0 ? n : end;
        } else if (c == QLatin1Char('/') && next == QLatin1Char('*')) {
            const qsizetype end = s.indexOf(QLatin1String("*/"), i + 2);
            i = end < 0 ? n : end + 2;
        } else {
            if (c == QLatin1Char('(')) {
                levels.Open();
                if (levels.Brackets() > kMaxBrackets)
                    return BracketsText();
            } else if (c == QLatin1Char(')')) {
                levels.Close();
            }
            ++i;
        }
    }
    return {};
}

QString ServerRefusal(const QByteArray& utf8)
{
    PgQueryScanResult scanned = pg_query_scan(utf8.constData());
    std::vector<ServerToken> tokens;
    const auto* data = reinterpret_cast<const uint8_t*>(scanned.pbuf.data);
    const bool read = !scanned.error && data && ReadTokens(data, data + scanned.pbuf.len, &tokens);
    pg_query_free_scan_result(scanned);
    if (!read)
        return {};
    CLevels levels;
    for (const ServerToken& t : tokens) {
        switch (KindOf(t)) {
        case Open:
            levels.Open();
            break;
        case Close:
            levels.CloseBracket();
            break;
        case Separator:
            levels.NextItem();
            break;
        case And:
            if (levels.TakeBetween()) {
                levels.Count();
                break;
            }
            [[fallthrough]];
        case Parting:
            levels.NextItem();
            levels.CountJoining();
            break;
        case Joining:
            levels.CountJoining();
            break;
        case Between:
            levels.NoteBetween();
            levels.Count();
            break;
        case Case:
            levels.Open(true);
            break;
        case End:
            if (levels.InCase())
                levels.Close();
            else
                levels.Count();
            break;
        case CaseItem:
            if (levels.InCase())
                levels.NextItem();
            levels.Count();
            break;
        case Counted:
            levels.Count();
            break;
        case Plain:
            break;
        }
        if (levels.Longest() > kMaxServerDepth)
            return ServerDepthText();
    }
    return levels.Total() > kMaxServerDepth ? ServerDepthText() : QString();
}

} // namespace QueryDepth
