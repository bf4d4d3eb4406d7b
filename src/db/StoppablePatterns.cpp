// LIKE and GLOB that a stop ends. The pattern is read once into single-character pieces
// separated by runs of "any"; every piece but the last is then found at its leftmost place
// after the one before it, and the last is laid against the text's end. As each piece is of
// a fixed number of characters, the leftmost place is always the best one, so this gives
// what trying every split gives, without recursion and with a question whether to stop
// every so many comparisons.
#include "db/StoppablePatterns.h"

#include <sqlite3.h>

#include <cstdint>
#include <vector>

namespace StoppableFunctions {

bool Stopped(sqlite3_context* ctx)
{
    const auto* s = static_cast<const Stop*>(sqlite3_user_data(ctx));
    if (!s->stopped(s->arg))
        return false;
    sqlite3_result_error_code(ctx, SQLITE_INTERRUPT);
    return true;
}

namespace {

// The value bits of a UTF-8 lead byte from 0xc0 on.
const unsigned char kLeadBits[] = {
    0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f,
    0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1a, 0x1b, 0x1c, 0x1d, 0x1e, 0x1f,
    0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f,
    0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x00, 0x01, 0x02, 0x03, 0x00, 0x01, 0x00, 0x00,
};

// One character at z, read as the engine reads it (a lead byte takes every continuation
// byte after it; what is no character reads as U+FFFD); z moves past it.
std::uint32_t ReadChar(const unsigned char*& z)
{
    std::uint32_t c = *z++;
    if (c >= 0xc0) {
        c = kLeadBits[c - 0xc0];
        while ((*z & 0xc0) == 0x80)
            c = (c << 6) + (0x3f & *z++);
        if (c < 0x80 || (c & 0xFFFFF800) == 0xD800 || (c & 0xFFFFFFFE) == 0xFFFE)
            c = 0xFFFD;
    }
    return c;
}

std::uint32_t Lower(std::uint32_t c)
{
    return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
}

struct Rules {
    std::uint32_t any;   // % or * (0: none)
    std::uint32_t one;   // _ or ? (0: none)
    std::uint32_t other; // the escape (LIKE) or [ (GLOB); 0: none
    bool set;            // other opens a set
    bool noCase;         // ASCII letters match either case
};

enum class Kind { Any, One, Char, Set };

struct Piece {
    Kind kind;
    std::uint32_t c;               // Char: the character
    const unsigned char* body;     // Set: what follows its [
    int bodyBytes;                 // Set: up to its ]
};

// The set that starts at body (after the [): whether c is in it. The set was seen closed.
bool InSet(const unsigned char* p, std::uint32_t c)
{
    std::uint32_t prior = 0;
    bool seen = false;
    bool invert = false;
    std::uint32_t c2 = ReadChar(p);
    if (c2 == '^') {
        invert = true;
        c2 = ReadChar(p);
    }
    if (c2 == ']') {
        if (c == ']')
            seen = true;
        c2 = ReadChar(p);
    }
    while (c2 && c2 != ']') {
        if (c2 == '-' && p[0] != ']' && p[0] != 0 && prior > 0) {
            c2 = ReadChar(p);
            if (c >= prior && c <= c2)
                seen = true;
            prior = 0;
        } else {
            if (c == c2)
                seen = true;
            prior = c2;
        }
        c2 = ReadChar(p);
    }
    return seen != invert;
}

// The end of the set whose body starts at p (just past its ]), or null when it never closes.
const unsigned char* SetEnd(const unsigned char* p)
{
    std::uint32_t prior = 0;
    if (*p == 0)
        return nullptr;
    std::uint32_t c2 = ReadChar(p);
    if (c2 == '^') {
        if (*p == 0)
            return nullptr;
        c2 = ReadChar(p);
    }
    if (c2 == ']') {
        if (*p == 0)
            return nullptr;
        c2 = ReadChar(p);
    }
    while (c2 && c2 != ']') {
        if (c2 == '-' && p[0] != ']' && p[0] != 0 && prior > 0) {
            ReadChar(p);
            prior = 0;
        } else {
            prior = c2;
        }
        if (*p == 0)
            return nullptr;
        c2 = ReadChar(p);
    }
    return c2 == ']' ? p : nullptr;
}

// The pattern as pieces; false when it can match nothing (an escape or a [ left open).
bool ReadPattern(const unsigned char* p, const Rules& rules, std::vector<Piece>& out)
{
    while (*p) {
        std::uint32_t c = ReadChar(p);
        if (c == rules.any) {
            out.push_back({Kind::Any, 0, nullptr, 0});
        } else if (c == rules.other) {
            if (!rules.set) {
                if (*p == 0)
                    return false;
                out.push_back({Kind::Char, ReadChar(p), nullptr, 0});
            } else {
                const unsigned char* end = SetEnd(p);
                if (!end)
                    return false;
                out.push_back({Kind::Set, 0, p, int(end - p)});
                p = end;
            }
        } else if (c == rules.one) {
            out.push_back({Kind::One, 0, nullptr, 0});
        } else {
            out.push_back({Kind::Char, c, nullptr, 0});
        }
    }
    return true;
}

class Matcher {
public:
    Matcher(sqlite3_context* ctx, const Rules& rules) : m_ctx(ctx), m_rules(rules) {}

    bool stopped() const { return m_stopped; }

    // Whether the pieces [first, last) match at z; z moves past what they took.
    bool MatchAt(const unsigned char*& z, const Piece* first, const Piece* last)
    {
        for (const Piece* p = first; p != last; ++p) {
            if (*z == 0)
                return false;
            const std::uint32_t c2 = ReadChar(z);
            if (!Tick(p->kind == Kind::Set ? 1 + p->bodyBytes : 1))
                return false;
            switch (p->kind) {
            case Kind::One:
                break;
            case Kind::Set:
                if (!InSet(p->body, c2))
                    return false;
                break;
            default:
                if (p->c != c2 && !(m_rules.noCase && p->c < 0x80 && c2 < 0x80 && Lower(p->c) == Lower(c2)))
                    return false;
            }
        }
        return true;
    }

    // Whether the whole text z matches the pieces.
    bool Match(const unsigned char* z, const std::vector<Piece>& pieces)
    {
        const Piece* begin = pieces.data();
        const Piece* end = begin + pieces.size();
        const Piece* cut = begin;
        while (cut != end && cut->kind != Kind::Any)
            ++cut;
        if (!MatchAt(z, begin, cut))
            return false;
        if (cut == end)
            return *z == 0;
        // the pieces between two runs of "any", each at its leftmost place
        for (;;) {
            const Piece* from = cut + 1;
            const Piece* to = from;
            while (to != end && to->kind != Kind::Any)
                ++to;
            if (to == end) {
                cut = from;
                break;
            }
            if (from != to) {
                for (;;) {
                    if (*z == 0)
                        return false;
                    const unsigned char* at = z;
                    if (MatchAt(at, from, to)) {
                        z = at;
                        break;
                    }
                    if (m_stopped)
                        return false;
                    ReadChar(z);
                }
            }
            cut = to;
        }
        // the last piece against the text's end
        const long long wanted = end - cut;
        long long left = 0;
        for (const unsigned char* y = z; *y; ++left) {
            ReadChar(y);
            if (!Tick(1))
                return false;
        }
        if (left < wanted)
            return false;
        for (long long skip = left - wanted; skip > 0; --skip)
            ReadChar(z);
        return MatchAt(z, cut, end);
    }

private:
    bool Tick(int steps)
    {
        m_ask -= steps;
        if (m_ask > 0)
            return true;
        m_ask = kAskEvery;
        m_stopped = Stopped(m_ctx);
        return !m_stopped;
    }

    sqlite3_context* m_ctx;
    Rules m_rules;
    int m_ask = kAskEvery;
    bool m_stopped = false;
};

int CharCount(const unsigned char* z)
{
    int n = 0;
    while (*z) {
        ReadChar(z);
        n++;
    }
    return n;
}

void Compare(sqlite3_context* ctx, int argc, sqlite3_value** argv, Rules rules)
{
    // an engine built so asks no blob a pattern
    static const bool blobsNeverMatch = sqlite3_compileoption_used("LIKE_DOESNT_MATCH_BLOBS") != 0;
    if (blobsNeverMatch
        && (sqlite3_value_type(argv[0]) == SQLITE_BLOB || sqlite3_value_type(argv[1]) == SQLITE_BLOB)) {
        sqlite3_result_int(ctx, 0);
        return;
    }
    const unsigned char* pattern = sqlite3_value_text(argv[0]);
    const unsigned char* text = sqlite3_value_text(argv[1]);
    const int nPattern = sqlite3_value_bytes(argv[0]);
    if (nPattern > sqlite3_limit(sqlite3_context_db_handle(ctx), SQLITE_LIMIT_LIKE_PATTERN_LENGTH, -1)) {
        sqlite3_result_error(ctx, "LIKE or GLOB pattern too complex", -1);
        return;
    }
    if (argc == 3) {
        const unsigned char* esc = sqlite3_value_text(argv[2]);
        if (!esc)
            return;
        if (CharCount(esc) != 1) {
            sqlite3_result_error(ctx, "ESCAPE expression must be a single character", -1);
            return;
        }
        rules.other = ReadChar(esc);
        if (rules.other == rules.any)
            rules.any = 0;
        if (rules.other == rules.one)
            rules.one = 0;
    }
    if (!text || !pattern)
        return;
    std::vector<Piece> pieces;
    if (!ReadPattern(pattern, rules, pieces)) {
        sqlite3_result_int(ctx, 0);
        return;
    }
    Matcher m(ctx, rules);
    const bool matched = m.Match(text, pieces);
    if (!m.stopped())
        sqlite3_result_int(ctx, matched ? 1 : 0);
}

} // namespace

void Like(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    Compare(ctx, argc, argv, Rules{'%', '_', 0, false, true});
}

void Glob(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    Compare(ctx, argc, argv, Rules{'*', '?', '[', true, false});
}

} // namespace StoppableFunctions
