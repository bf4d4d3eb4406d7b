// length, instr, replace, substr, trim and the functions of one number that a stop ends.
#include "db/StoppableFunctions.h"

#include "db/StoppablePatterns.h"

#include <sqlite3.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace StoppableFunctions {

namespace {

// length(X): the characters of a text (up to a NUL), the bytes of a blob, the characters of
// a number's text; NULL for NULL.
void Length(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    switch (sqlite3_value_type(argv[0])) {
    case SQLITE_BLOB:
    case SQLITE_INTEGER:
    case SQLITE_FLOAT:
        sqlite3_result_int(ctx, sqlite3_value_bytes(argv[0]));
        return;
    case SQLITE_TEXT: {
        const unsigned char* z = sqlite3_value_text(argv[0]);
        if (!z)
            return;
        const unsigned char* z0 = z;
        int ask = kAskEvery;
        unsigned char c;
        while ((c = *z) != 0) {
            z++;
            if (c >= 0xc0) {
                while ((*z & 0xc0) == 0x80) {
                    z++;
                    z0++;
                }
            }
            if (--ask == 0) {
                if (Stopped(ctx))
                    return;
                ask = kAskEvery;
            }
        }
        sqlite3_result_int(ctx, int(z - z0));
        return;
    }
    default:
        sqlite3_result_null(ctx);
    }
}

// instr(X, Y): the place of the first Y in X counted from 1 (0: none), in characters for
// texts, in bytes for two blobs; NULL when either is NULL.
void Instr(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    const int typeHay = sqlite3_value_type(argv[0]);
    const int typeNeedle = sqlite3_value_type(argv[1]);
    if (typeHay == SQLITE_NULL || typeNeedle == SQLITE_NULL)
        return;
    int nHay = sqlite3_value_bytes(argv[0]);
    int nNeedle = sqlite3_value_bytes(argv[1]);
    int n = 1;
    sqlite3_value* c1 = nullptr;
    sqlite3_value* c2 = nullptr;
    if (nNeedle > 0) {
        const unsigned char* hay;
        const unsigned char* needle;
        bool text = true;
        if (typeHay == SQLITE_BLOB && typeNeedle == SQLITE_BLOB) {
            hay = static_cast<const unsigned char*>(sqlite3_value_blob(argv[0]));
            needle = static_cast<const unsigned char*>(sqlite3_value_blob(argv[1]));
            text = false;
        } else if (typeHay != SQLITE_BLOB && typeNeedle != SQLITE_BLOB) {
            hay = sqlite3_value_text(argv[0]);
            needle = sqlite3_value_text(argv[1]);
        } else {
            c1 = sqlite3_value_dup(argv[0]);
            hay = c1 ? sqlite3_value_text(c1) : nullptr;
            nHay = c1 ? sqlite3_value_bytes(c1) : 0;
            c2 = sqlite3_value_dup(argv[1]);
            needle = c2 ? sqlite3_value_text(c2) : nullptr;
            nNeedle = c2 ? sqlite3_value_bytes(c2) : 0;
        }
        if (!needle || (nHay && !hay)) {
            sqlite3_result_error_nomem(ctx);
            sqlite3_value_free(c1);
            sqlite3_value_free(c2);
            return;
        }
        const unsigned char first = needle[0];
        int ask = kAskEvery / (nNeedle / 64 + 1) + 1;
        while (nNeedle <= nHay && (hay[0] != first || std::memcmp(hay, needle, size_t(nNeedle)) != 0)) {
            n++;
            do {
                nHay--;
                hay++;
            } while (text && (hay[0] & 0xc0) == 0x80);
            if (--ask == 0) {
                if (Stopped(ctx)) {
                    sqlite3_value_free(c1);
                    sqlite3_value_free(c2);
                    return;
                }
                ask = kAskEvery / (nNeedle / 64 + 1) + 1;
            }
        }
        if (nNeedle > nHay)
            n = 0;
    }
    sqlite3_result_int(ctx, n);
    sqlite3_value_free(c1);
    sqlite3_value_free(c2);
}

// replace(X, Y, Z): X with every Y made Z; X itself for an empty Y; NULL when any is NULL.
void Replace(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    const unsigned char* str = sqlite3_value_text(argv[0]);
    if (!str)
        return;
    const int nStr = sqlite3_value_bytes(argv[0]);
    const unsigned char* pattern = sqlite3_value_text(argv[1]);
    if (!pattern)
        return;
    if (pattern[0] == 0) {
        sqlite3_result_value(ctx, argv[0]);
        return;
    }
    const int nPattern = sqlite3_value_bytes(argv[1]);
    const unsigned char* rep = sqlite3_value_text(argv[2]);
    if (!rep)
        return;
    const int nRep = sqlite3_value_bytes(argv[2]);
    const sqlite3_int64 limit = sqlite3_limit(sqlite3_context_db_handle(ctx), SQLITE_LIMIT_LENGTH, -1);
    sqlite3_int64 nOut = sqlite3_int64(nStr) + 1;
    if (nOut - 1 > limit) {
        sqlite3_result_error_toobig(ctx);
        return;
    }
    auto* out = static_cast<unsigned char*>(sqlite3_malloc64(sqlite3_uint64(nOut)));
    if (!out) {
        sqlite3_result_error_nomem(ctx);
        return;
    }
    const int loopLimit = nStr - nPattern;
    sqlite3_int64 j = 0;
    int i = 0;
    unsigned expanded = 0;
    int ask = kAskEvery / (nPattern / 64 + 1) + 1;
    for (; i <= loopLimit; i++) {
        if (--ask == 0) {
            if (Stopped(ctx)) {
                sqlite3_free(out);
                return;
            }
            ask = kAskEvery / (nPattern / 64 + 1) + 1;
        }
        if (str[i] != pattern[0] || std::memcmp(&str[i], pattern, size_t(nPattern)) != 0) {
            out[j++] = str[i];
            continue;
        }
        if (nRep > nPattern) {
            nOut += nRep - nPattern;
            if (nOut - 1 > limit) {
                sqlite3_result_error_toobig(ctx);
                sqlite3_free(out);
                return;
            }
            expanded++;
            if ((expanded & (expanded - 1)) == 0) {
                auto* grown = static_cast<unsigned char*>(
                    sqlite3_realloc64(out, sqlite3_uint64(nOut + (nOut - nStr - 1))));
                if (!grown) {
                    sqlite3_result_error_nomem(ctx);
                    sqlite3_free(out);
                    return;
                }
                out = grown;
            }
        }
        std::memcpy(&out[j], rep, size_t(nRep));
        j += nRep;
        i += nPattern - 1;
    }
    if (nStr > i) {
        std::memcpy(&out[j], &str[i], size_t(nStr - i));
        j += nStr - i;
    }
    out[j] = 0;
    sqlite3_result_text64(ctx, reinterpret_cast<const char*>(out), sqlite3_uint64(j), sqlite3_free, SQLITE_UTF8);
}

// substr(X, Y[, Z]): Z characters of X (bytes of a blob) from the Y-th, counted from the end
// for a negative Y, before it for a negative Z; all the rest without Z; NULL when Y or Z is
// NULL or X is. A text is walked character by character up to Y (and over all of it for a
// negative Y), so each call over a long text takes long even when it gives a short value.
void Substr(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[1]) == SQLITE_NULL || (argc == 3 && sqlite3_value_type(argv[2]) == SQLITE_NULL))
        return;
    const int type = sqlite3_value_type(argv[0]);
    sqlite3_int64 p1 = sqlite3_value_int(argv[1]);
    const unsigned char* z;
    sqlite3_int64 len = 0;
    int ask = kAskEvery;
    // false, the call failed, once stopped
    const auto step = [&] {
        if (--ask > 0)
            return true;
        ask = kAskEvery;
        return !Stopped(ctx);
    };
    const auto skipChar = [](const unsigned char*& at) {
        if (*at++ >= 0xc0) {
            while ((*at & 0xc0) == 0x80)
                at++;
        }
    };
    if (type == SQLITE_BLOB) {
        len = sqlite3_value_bytes(argv[0]);
        z = static_cast<const unsigned char*>(sqlite3_value_blob(argv[0]));
        if (!z)
            return;
    } else {
        z = sqlite3_value_text(argv[0]);
        if (!z)
            return;
        if (p1 < 0) {
            for (const unsigned char* z2 = z; *z2; len++) {
                skipChar(z2);
                if (!step())
                    return;
            }
        }
    }
    static const bool zeroIsOne = sqlite3_compileoption_used("SUBSTR_COMPATIBILITY") != 0;
    if (zeroIsOne && p1 == 0)
        p1 = 1;
    sqlite3_int64 p2;
    bool negP2 = false;
    if (argc == 3) {
        p2 = sqlite3_value_int(argv[2]);
        if (p2 < 0) {
            p2 = -p2;
            negP2 = true;
        }
    } else {
        p2 = sqlite3_limit(sqlite3_context_db_handle(ctx), SQLITE_LIMIT_LENGTH, -1);
    }
    if (p1 < 0) {
        p1 += len;
        if (p1 < 0) {
            p2 += p1;
            if (p2 < 0)
                p2 = 0;
            p1 = 0;
        }
    } else if (p1 > 0) {
        p1--;
    } else if (p2 > 0) {
        p2--;
    }
    if (negP2) {
        p1 -= p2;
        if (p1 < 0) {
            p2 += p1;
            p1 = 0;
        }
    }
    if (type != SQLITE_BLOB) {
        while (*z && p1) {
            skipChar(z);
            p1--;
            if (!step())
                return;
        }
        const unsigned char* z2 = z;
        for (; *z2 && p2; p2--) {
            skipChar(z2);
            if (!step())
                return;
        }
        sqlite3_result_text64(ctx, reinterpret_cast<const char*>(z), sqlite3_uint64(z2 - z), SQLITE_TRANSIENT,
                              SQLITE_UTF8);
    } else {
        if (p1 + p2 > len) {
            p2 = len - p1;
            if (p2 < 0)
                p2 = 0;
        }
        sqlite3_result_blob64(ctx, z + p1, sqlite3_uint64(p2), SQLITE_TRANSIENT);
    }
}

// abs(X) and the functions of one number (sign, sqrt, ceil, ceiling, floor, trunc): each
// reads a text as a number, which over a long text takes a moment, and a row may call them
// many times over one long value; so each asks the stop before it begins.
void Abs(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (Stopped(ctx))
        return;
    switch (sqlite3_value_type(argv[0])) {
    case SQLITE_INTEGER: {
        sqlite3_int64 v = sqlite3_value_int64(argv[0]);
        if (v < 0) {
            if (v == std::numeric_limits<sqlite3_int64>::min()) {
                sqlite3_result_error(ctx, "integer overflow", -1);
                return;
            }
            v = -v;
        }
        sqlite3_result_int64(ctx, v);
        return;
    }
    case SQLITE_NULL:
        sqlite3_result_null(ctx);
        return;
    default: {
        double r = sqlite3_value_double(argv[0]);
        if (r < 0)
            r = -r;
        sqlite3_result_double(ctx, r);
    }
    }
}

double Ceil(double v) { return std::ceil(v); }
double Floor(double v) { return std::floor(v); }
double Trunc(double v) { return std::trunc(v); }
double Sqrt(double v) { return std::sqrt(v); }

// ceil, floor, trunc: a whole number as it is, f of a real number, NULL for what is no number.
template <double (*f)(double)>
void Rounding(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (Stopped(ctx))
        return;
    switch (sqlite3_value_numeric_type(argv[0])) {
    case SQLITE_INTEGER:
        sqlite3_result_int64(ctx, sqlite3_value_int64(argv[0]));
        return;
    case SQLITE_FLOAT:
        sqlite3_result_double(ctx, f(sqlite3_value_double(argv[0])));
        return;
    default:
        return;
    }
}

// sqrt: f of the number as a real number, NULL for what is no number.
template <double (*f)(double)>
void OfOneNumber(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (Stopped(ctx))
        return;
    const int type = sqlite3_value_numeric_type(argv[0]);
    if (type != SQLITE_INTEGER && type != SQLITE_FLOAT)
        return;
    sqlite3_result_double(ctx, f(sqlite3_value_double(argv[0])));
}

// sign: -1, 0 or 1 as the number is below, at or above zero; NULL for what is no number.
void Sign(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (Stopped(ctx))
        return;
    const int type = sqlite3_value_numeric_type(argv[0]);
    if (type != SQLITE_INTEGER && type != SQLITE_FLOAT)
        return;
    const double x = sqlite3_value_double(argv[0]);
    sqlite3_result_int(ctx, x < 0.0 ? -1 : x > 0.0 ? 1 : 0);
}

// trim(X[, Y]), ltrim and rtrim: X without the characters of Y (a space when Y is not
// given) at its start (flags 1), its end (2) or both (3); NULL when either is NULL. Each
// place of X is held against every character of Y, so a long Y takes long over a long X.
template <int flags>
void Trim(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL)
        return;
    const unsigned char* in = sqlite3_value_text(argv[0]);
    if (!in)
        return;
    unsigned nIn = unsigned(sqlite3_value_bytes(argv[0]));
    std::vector<const unsigned char*> chars;
    std::vector<unsigned> lens;
    if (argc == 1) {
        chars.push_back(reinterpret_cast<const unsigned char*>(" "));
        lens.push_back(1);
    } else {
        const unsigned char* set = sqlite3_value_text(argv[1]);
        if (!set)
            return;
        for (const unsigned char* z = set; *z;) {
            const unsigned char* start = z;
            if (*z++ >= 0xc0) {
                while ((*z & 0xc0) == 0x80)
                    z++;
            }
            chars.push_back(start);
            lens.push_back(unsigned(z - start));
        }
    }
    const size_t nChar = chars.size();
    int ask = kAskEvery;
    // the index of the character of Y at (or, from the end, before) place at, or nChar
    auto findAt = [&](const unsigned char* at, bool before, unsigned& len) -> size_t {
        size_t i = 0;
        for (; i < nChar; i++) {
            len = lens[i];
            if (len <= nIn && std::memcmp(before ? at - len : at, chars[i], len) == 0)
                break;
        }
        ask -= int(i + 1);
        return i;
    };
    if (nChar > 0) {
        if (flags & 1) {
            while (nIn > 0) {
                unsigned len = 0;
                if (findAt(in, false, len) >= nChar)
                    break;
                in += len;
                nIn -= len;
                if (ask <= 0) {
                    if (Stopped(ctx))
                        return;
                    ask = kAskEvery;
                }
            }
        }
        if (flags & 2) {
            while (nIn > 0) {
                unsigned len = 0;
                if (findAt(in + nIn, true, len) >= nChar)
                    break;
                nIn -= len;
                if (ask <= 0) {
                    if (Stopped(ctx))
                        return;
                    ask = kAskEvery;
                }
            }
        }
    }
    sqlite3_result_text(ctx, reinterpret_cast<const char*>(in), int(nIn), SQLITE_TRANSIENT);
}

} // namespace

namespace {
thread_local Stop t_stop{nullptr, nullptr};
} // namespace

void StopThisThreadWhen(bool (*stopped)(const void*), const void* arg)
{
    t_stop = {stopped, arg};
}

bool StoppedHere(sqlite3_context* ctx)
{
    if (!t_stop.stopped || !t_stop.stopped(t_stop.arg))
        return false;
    sqlite3_result_error_code(ctx, SQLITE_INTERRUPT);
    return true;
}

bool Add(sqlite3* db, bool (*stopped)(const void*), const void* arg)
{
    using Fn = void (*)(sqlite3_context*, int, sqlite3_value**);
    struct Made {
        const char* name;
        int args;
        Fn fn;
        bool ofOneNumber; // only where the engine has its own (its functions of one number)
    };
    static const Made made[] = {
        {"instr", 2, Instr, false},        {"replace", 3, Replace, false},   {"substr", 2, Substr, false},
        {"substr", 3, Substr, false},      {"like", 2, Like, false},         {"like", 3, Like, false},
        {"glob", 2, Glob, false},          {"trim", 1, Trim<3>, false},      {"trim", 2, Trim<3>, false},
        {"ltrim", 1, Trim<1>, false},      {"ltrim", 2, Trim<1>, false},     {"rtrim", 1, Trim<2>, false},
        {"rtrim", 2, Trim<2>, false},      {"abs", 1, Abs, false},           {"ceil", 1, Rounding<Ceil>, true},
        {"ceiling", 1, Rounding<Ceil>, true}, {"floor", 1, Rounding<Floor>, true}, {"trunc", 1, Rounding<Trunc>, true},
        {"sqrt", 1, OfOneNumber<Sqrt>, true}, {"sign", 1, Sign, true},
    };
    auto* stop = new Stop{stopped, arg};
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    // the stop lives as long as the connection's length
    bool ok = sqlite3_create_function_v2(db, "length", 1, flags, stop, Length, nullptr, nullptr,
                                         [](void* p) { delete static_cast<Stop*>(p); })
              == SQLITE_OK;
    const bool oneNumber = sqlite3_compileoption_used("ENABLE_MATH_FUNCTIONS") != 0;
    for (const Made& m : made) {
        if (m.ofOneNumber && !oneNumber)
            continue;
        ok = sqlite3_create_function_v2(db, m.name, m.args, flags, stop, m.fn, nullptr, nullptr, nullptr) == SQLITE_OK
             && ok;
    }
    return ok;
}

} // namespace StoppableFunctions
