// The free query's own length, instr, replace, substr, like, glob, trim and functions of one
// number give what the file engine's own give, and end at the stop; so does the classic InStr
// within one long search.
#include "db/JetFunctions.h"
#include "db/StoppableFunctions.h"

#include <QString>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <random>
#include <string>
#include <vector>

namespace {

// The first value of sql on db as text ("NULL" for none, "error <code>" for a failure).
std::string First(sqlite3* db, const char* sql)
{
    // A failed prepare leaves st null, so the early return has nothing to finalize.
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK)
        return "prepare failed";
    std::string out;
    const int rc = sqlite3_step(st);
    if (rc == SQLITE_ROW) {
        const unsigned char* t = sqlite3_column_text(st, 0);
        // The length is asked after the text, so it counts the bytes of the text just read. Taking
        // it from there and not from a closing zero keeps a value such as 'a' || char(0) || 'b'
        // whole.
        out = t ? std::string(reinterpret_cast<const char*>(t), size_t(sqlite3_column_bytes(st, 0))) : "NULL";
        out += " ";
        out += std::to_string(sqlite3_column_type(st, 0));
    } else {
        // Read before the finalize, while the connection's last error is still that of the step.
        out = "error " + std::to_string(sqlite3_extended_errcode(db));
    }
    sqlite3_finalize(st);
    return out;
}

// The first value of sql with a bound to each ? (all texts), or the error with its message.
std::string Outcome(sqlite3* db, const char* sql, const std::vector<std::string>& args)
{
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK)
        return "prepare failed";
    // SQLite numbers its parameters from 1, the vector from 0. The explicit size lets a text hold
    // zero bytes, and with no args nothing is bound.
    for (size_t i = 0; i < args.size(); i++)
        sqlite3_bind_text(st, int(i + 1), args[i].data(), int(args[i].size()), SQLITE_TRANSIENT);
    std::string out;
    if (sqlite3_step(st) == SQLITE_ROW) {
        const unsigned char* t = sqlite3_column_text(st, 0);
        out = t ? std::string(reinterpret_cast<const char*>(t), size_t(sqlite3_column_bytes(st, 0))) : "NULL";
    } else {
        // The message is part of the result, so two connections that both refuse an ESCAPE of two
        // characters must also refuse it in the same words.
        out = "error " + std::to_string(sqlite3_extended_errcode(db)) + " " + sqlite3_errmsg(db);
    }
    sqlite3_finalize(st);
    return out;
}

// The stop callbacks are plain function pointers and capture nothing, so what they read has to
// live outside the tests. It is shared by them and must be false again when a test ends.
bool g_stop = false;

// Two databases in memory for the same SQL: own has the stoppable functions added, engine keeps
// SQLite's built-in ones and serves as the measure.
struct Connections {
    sqlite3* own = nullptr;
    sqlite3* engine = nullptr;
    Connections()
    {
        sqlite3_open(":memory:", &own);
        sqlite3_open(":memory:", &engine);
        g_stop = false;
        // A constructor can't use ASSERT_TRUE, which returns from its function, so the result is
        // kept for the test to assert.
        added = StoppableFunctions::Add(own, [](const void*) { return g_stop; }, nullptr);
    }
    ~Connections()
    {
        // Runs also when an ASSERT leaves the test early, so a stop set there does not reach the
        // next test.
        g_stop = false;
        sqlite3_close(own);
        sqlite3_close(engine);
    }
    bool added = false;
};

} // namespace

// Each statement runs on both connections and the two results are compared, so no expected values
// are written down. The value limit and the stop are then tried on own alone, against fixed
// errors.
TEST(StoppableFunctionsTest, TheyGiveWhatTheEnginesOwnGiveAndEndAtTheStop)
{
    sqlite3* own = nullptr;
    sqlite3* engine = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &own), SQLITE_OK);
    ASSERT_EQ(sqlite3_open(":memory:", &engine), SQLITE_OK);
    g_stop = false;
    ASSERT_TRUE(StoppableFunctions::Add(own, [](const void*) { return g_stop; }, nullptr));
    // Edges among these: length stops at a zero character (1 for 'a', zero, 'b') but counts all 3
    // bytes of x'00ff00'; instr of two blobs counts bytes (3 for x'0304'); numbers are searched as
    // their text (34 in 12345 is at 3); replace does not overlap its finds ('aaaa' becomes 'aa').
    const char* cases[] = {
        "SELECT length('书桌abc')", "SELECT length(NULL)", "SELECT length(12.50)", "SELECT length(123)",
        "SELECT length(x'00ff00')", "SELECT length('a' || char(0) || 'b')", "SELECT length('')",
        "SELECT instr('书桌书柜', '书柜')", "SELECT instr('abc', '')", "SELECT instr('abc', 'd')",
        "SELECT instr(NULL, 'a')", "SELECT instr('a', NULL)", "SELECT instr(x'0102030405', x'0304')",
        "SELECT instr(x'616263', 'c')", "SELECT instr(12345, 34)", "SELECT instr('', 'a')",
        "SELECT replace('书桌书柜', '书', '木')", "SELECT replace('aaa', 'a', 'bb')", "SELECT replace('abc', '', 'x')",
        "SELECT replace('abc', 'abc', '')", "SELECT replace(NULL, 'a', 'b')", "SELECT replace('a', NULL, 'b')",
        "SELECT replace('a', 'a', NULL)", "SELECT replace(12345, 3, 'x')", "SELECT replace('abcabc', 'bc', 'BC')",
        "SELECT replace(x'616263', 'b', 'x')", "SELECT replace('aaaa', 'aa', 'a')", "SELECT typeof(replace(1, 'x', 'y'))",
    };
    for (const char* sql : cases)
        EXPECT_EQ(First(own, sql), First(engine, sql)) << sql;
    // the value limit holds for the replace of its own too
    sqlite3_limit(own, SQLITE_LIMIT_LENGTH, 100);
    // hex gives 80 zeros, which is within the limit of 100; doubling each makes 160, so it is the
    // replace that fails and not its argument.
    EXPECT_EQ(First(own, "SELECT replace(hex(zeroblob(40)), '0', 'xx')"), "error " + std::to_string(SQLITE_TOOBIG));
    // The limit has to go up again before the stop cases, whose hex texts are 2000000 characters
    // long.
    sqlite3_limit(own, SQLITE_LIMIT_LENGTH, 1 << 30);
    // stopped: each ends with the engine's interruption
    g_stop = true;
    const std::string interrupted = "error " + std::to_string(SQLITE_INTERRUPT);
    // 'x' does not occur in hex digits, so without a stop instr and replace would have to go
    // through the whole text.
    for (const char* sql : {"SELECT length(hex(zeroblob(1000000)))", "SELECT instr(hex(zeroblob(1000000)), 'x')",
                            "SELECT replace(hex(zeroblob(1000000)), 'x', 'y')"})
        EXPECT_EQ(First(own, sql), interrupted) << sql;
    g_stop = false;
    sqlite3_close(own);
    sqlite3_close(engine);
}

// Compared through Outcome, so a failure must agree in its message as well as its code. The limit
// on pattern length is lowered last, because it would make longer patterns of the earlier cases
// fail.
TEST(StoppableFunctionsTest, PatternsAndTrimsGiveWhatTheEnginesOwnGive)
{
    Connections c;
    ASSERT_TRUE(c.added);
    // The less obvious ones: an escape that is itself a wildcard loses that meaning, so 'a%%b'
    // ESCAPE '%' matches only a%b; a ']' placed first in a GLOB set is a member of it; in
    // '[a-c-e]' the second hyphen stands for itself, so 'd' does not match.
    const char* cases[] = {
        "SELECT 'abc' LIKE 'ABC'", "SELECT '书桌' LIKE '书_'", "SELECT '书桌' LIKE '_'", "SELECT 'Ä' LIKE 'ä'",
        "SELECT 'a%b' LIKE 'a\\%b' ESCAPE '\\'", "SELECT 'axb' LIKE 'a\\%b' ESCAPE '\\'",
        "SELECT 'a_b' LIKE 'a#_b' ESCAPE '#'", "SELECT 'ab' LIKE 'ab#' ESCAPE '#'", "SELECT 'ab' LIKE 'a%#' ESCAPE '#'",
        "SELECT 'a%b' LIKE 'a%%b' ESCAPE '%'", "SELECT 'axb' LIKE 'a%b' ESCAPE '%'", "SELECT 'ab' LIKE 'a__' ESCAPE '_'",
        "SELECT 'a书b' LIKE 'a书书b' ESCAPE '书'", "SELECT 'ab' LIKE 'ab' ESCAPE 'xy'", "SELECT 'ab' LIKE 'ab' ESCAPE ''",
        "SELECT 'ab' LIKE NULL ESCAPE 'xy'", "SELECT NULL LIKE 'a'", "SELECT 'a' LIKE NULL", "SELECT 'a' LIKE 'a' ESCAPE NULL",
        "SELECT 12.5 LIKE '12.5'", "SELECT 125 LIKE '1_5'", "SELECT x'616263' LIKE 'a%'", "SELECT 'abc' GLOB x'616263'", "SELECT x'61' LIKE NULL", "SELECT '' LIKE '%'",
        "SELECT '' LIKE '_'", "SELECT 'aaa' LIKE '%a%a%a%'", "SELECT 'aa' LIKE '%a%a%a%'", "SELECT 'abcabd' LIKE '%abd'",
        "SELECT 'xyz' LIKE '%_%_%_%'", "SELECT 'xy' LIKE '%_%_%_%'", "SELECT 'a' || char(0) || 'b' LIKE 'a'",
        "SELECT 'abc' GLOB 'ABC'", "SELECT 'abc' GLOB 'a*'", "SELECT 'abc' GLOB '?b?'", "SELECT 'b' GLOB '[abc]'",
        "SELECT 'b' GLOB '[^abc]'", "SELECT ']' GLOB '[]a]'", "SELECT ']' GLOB '[^]a]'", "SELECT '-' GLOB '[a-]'",
        "SELECT '-' GLOB '[]-a]'", "SELECT 'b' GLOB '[]-c]'", "SELECT 'c' GLOB '[a-c-e]'", "SELECT 'd' GLOB '[a-c-e]'",
        "SELECT 'x' GLOB '[a'", "SELECT 'x' GLOB '*[a'", "SELECT 'ab' GLOB '*[b]'", "SELECT 'a[' GLOB 'a['",
        "SELECT '书' GLOB '[一-龥]'", "SELECT 'x书' GLOB '*[书]'", "SELECT 'abc' GLOB '*[a-c]*[a-c]'", "SELECT NULL GLOB '*'",
        "SELECT 'a' GLOB NULL", "SELECT 'x' GLOB '[^'", "SELECT '^' GLOB '[]^]'",
        "SELECT trim('  书桌  ')", "SELECT ltrim('  a  ')", "SELECT rtrim('  a  ')", "SELECT trim('xyabcyx', 'xy')",
        "SELECT ltrim('书书桌书', '书')", "SELECT rtrim('书书桌书', '书')", "SELECT trim('abc', '')", "SELECT trim(NULL, 'a')",
        "SELECT trim('a', NULL)", "SELECT trim(NULL)", "SELECT trim(12300, '0')", "SELECT trim(x'20612020')",
        "SELECT typeof(trim(5))", "SELECT ltrim('aaa', 'a')", "SELECT rtrim(char(0) || 'a' || char(0), char(0))",
        "SELECT trim('ab', 'a' || char(0) || 'b')", "SELECT length(rtrim('a' || char(0) || ' ', ' '))",
    };
    for (const char* sql : cases)
        EXPECT_EQ(Outcome(c.own, sql, {}), Outcome(c.engine, sql, {})) << sql;
    // substr of a text, a blob, a number and NULL from every place, with and without a length
    for (const char* value : {"'书a桌bc'", "x'0102030405'", "12.5", "NULL", "''"}) {
        // The longest values have 5 characters or bytes, so these places run past both ends and
        // include 0. A negative length takes what stands before the place: from 4 with -2 the text
        // gives 'a桌'.
        for (int from = -8; from <= 8; from++) {
            for (const char* length : {"", ", -7", ", -2", ", -1", ", 0", ", 1", ", 3", ", 9", ", NULL"}) {
                // quote keeps the kinds apart, which Outcome alone does not: a text comes in
                // quotes, a blob as X'..', and NULL bare.
                const std::string sql = "SELECT quote(substr(" + std::string(value) + ", " + std::to_string(from)
                                        + length + "))";
                EXPECT_EQ(Outcome(c.own, sql.c_str(), {}), Outcome(c.engine, sql.c_str(), {})) << sql;
            }
        }
    }
    // Starts that need converting: 2.7 and 1.9 are cut to 2 and 1, giving 'b'. 4294967298 is 2^32
    // + 2, which tells a start cut to 32 bits from one read whole.
    for (const char* sql : {"SELECT substr('abc', NULL)", "SELECT substr('abc', '2')", "SELECT substr('abc', 2.7, 1.9)",
                            "SELECT substr('a' || char(0) || 'b', 1)", "SELECT substr('abc', 4294967298)"})
        EXPECT_EQ(Outcome(c.own, sql, {}), Outcome(c.engine, sql, {})) << sql;
    // abs and the functions of one number over every kind of value
    for (const char* fn : {"abs", "sign", "sqrt", "ceil", "ceiling", "floor", "trunc"}) {
        // Includes the ends of the 64-bit range: -9223372036854775808 has no positive counterpart,
        // so abs must fail on it as the engine's does. The texts try leading numbers, spaces and
        // no number at all, and 1e400 overflows to infinity.
        for (const char* value : {"-2", "7", "-2.5", "2.5", "'-3a'", "' 4.5 '", "'abc'", "''", "x'3132'", "NULL",
                                  "9223372036854775807", "-9223372036854775808", "-1e400", "'1e400'", "0.0"}) {
            const std::string sql = "SELECT quote(" + std::string(fn) + "(" + value + "))";
            EXPECT_EQ(Outcome(c.own, sql.c_str(), {}), Outcome(c.engine, sql.c_str(), {})) << sql;
        }
    }
    // a pattern over the engine's length limit fails as the engine's does
    for (sqlite3* db : {c.own, c.engine})
        sqlite3_limit(db, SQLITE_LIMIT_LIKE_PATTERN_LENGTH, 8);
    // Nine bytes are one over the limit of 8 and fail; the last pattern has exactly 8 and is still
    // accepted.
    for (const char* sql : {"SELECT 'a' LIKE 'aaaaaaaaa'", "SELECT 'a' GLOB 'aaaaaaaaa'", "SELECT 'a' LIKE 'aaaaaaaa'"})
        EXPECT_EQ(Outcome(c.own, sql, {}), Outcome(c.engine, sql, {})) << sql;
}

// Random texts and patterns go through every form on both connections. They reach combinations the
// written cases miss, and again the engine's answer is the expected one.
TEST(StoppableFunctionsTest, PatternsAndTrimsAgreeWithTheEnginesOwnOnGeneratedTexts)
{
    Connections c;
    ASSERT_TRUE(c.added);
    // Wildcards of LIKE and GLOB, the escape, letters in both cases, and one character of three
    // bytes, so that counting bytes for characters shows up.
    const std::vector<std::string> alphabet = {"%", "_", "*", "?", "[", "]", "^", "-", "#",
                                               "a", "A", "b", "B", "z", "书", "\\"};
    // The fixed seed gives the same texts in every run, so a reported difference can be repeated.
    std::mt19937 random(20261217);
    auto text = [&](int most) {
        std::string s;
        for (int n = int(random() % unsigned(most + 1)); n > 0; n--)
            s += alphabet[random() % alphabet.size()];
        return s;
    };
    // half the texts are made from their pattern, each symbol kept or put in other words, so
    // that many match
    auto near = [&](const std::string& pattern) {
        std::string s;
        for (size_t i = 0; i < pattern.size();) {
            // A lead byte from 0xc0 up is taken as a character of three bytes, which holds only
            // while '书' is the alphabet's one symbol beyond ASCII. A symbol of two or four bytes
            // would be cut wrongly here.
            const size_t n = (static_cast<unsigned char>(pattern[i]) >= 0xc0) ? 3 : 1;
            s += random() % 3 ? pattern.substr(i, n) : text(2);
            i += n;
        }
        return s;
    };
    // The pattern has 0 to 6 characters, so the two substr forms start anywhere from -3 to 3,
    // before, at and after place 0.
    const char* forms[] = {"SELECT ?1 LIKE ?2", "SELECT ?1 LIKE ?2 ESCAPE '#'", "SELECT ?1 LIKE ?2 ESCAPE '%'",
                           "SELECT ?1 LIKE ?2 ESCAPE '_'", "SELECT ?1 GLOB ?2", "SELECT trim(?1, ?2)",
                           "SELECT ltrim(?1, ?2)", "SELECT rtrim(?1, ?2)", "SELECT substr(?1, length(?2) - 3, 2)",
                           "SELECT substr(?1, 3 - length(?2))"};
    int differ = 0;
    for (int i = 0; i < 4000; i++) {
        const std::string pattern = text(6);
        const std::vector<std::string> args = {i % 2 ? text(8) : near(pattern), pattern};
        for (const char* sql : forms) {
            const std::string own = Outcome(c.own, sql, args);
            const std::string engine = Outcome(c.engine, sql, args);
            // The count goes on after the first 20 reports, so a broad failure does not flood the
            // output but its size still shows below.
            if (own != engine && ++differ <= 20)
                ADD_FAILURE() << sql << " with '" << args[0] << "', '" << args[1] << "': " << own << " / " << engine;
        }
    }
    EXPECT_EQ(differ, 0);
}

// The stop is set before the first call, so each function must end at the first question it asks.
// Only own is run, since the engine's functions know nothing of g_stop.
TEST(StoppableFunctionsTest, PatternsAndTrimsEndAtTheStop)
{
    Connections c;
    ASSERT_TRUE(c.added);
    g_stop = true;
    const std::string interrupted = "error " + std::to_string(SQLITE_INTERRUPT) + " interrupted";
    const std::string longText = std::string(1000000, 'a');
    // At nearly every place of the long text 2000 letters match before the 'b' fails, about
    // 2000000000 comparisons for a plain search.
    const std::string longPattern = "%" + std::string(2000, 'a') + "b%";
    // The one symbol that matches stands last, so a trim that goes through the set in order makes
    // 2001 comparisons for each character removed.
    std::string longSet(2001, 'x');
    longSet.back() = 'a';
    // The last three have inputs of a few bytes: even a function with hardly any work must ask
    // about the stop at least once.
    const std::pair<const char*, std::vector<std::string>> cases[] = {
        {"SELECT ?1 LIKE ?2", {longText, longPattern}},
        {"SELECT ?1 LIKE ?2 ESCAPE '#'", {longText, longPattern}},
        {"SELECT ?1 GLOB ?2", {longText, "*" + std::string(2000, 'a') + "b*"}},
        {"SELECT ?1 GLOB ?2", {longText, "*[a][a][a]b*"}},
        {"SELECT trim(?1, ?2)", {longText, longSet}},
        {"SELECT ltrim(?1, ?2)", {longText, longSet}},
        {"SELECT rtrim(?1, ?2)", {longText, longSet}},
        {"SELECT substr(?1, 900000, 1)", {longText}},
        {"SELECT substr(?1, -1)", {longText}},
        {"SELECT abs(?1)", {"-1"}},
        {"SELECT sqrt(?1)", {"4"}},
        {"SELECT floor(?1)", {"4.5"}},
    };
    for (const auto& [sql, args] : cases)
        EXPECT_EQ(Outcome(c.own, sql, args), interrupted) << sql;
}

// The classic InStr searches a long text slice by slice: a part across the slices' bounds is
// found where a search of the whole text finds it, and a stop between two slices ends it.
TEST(StoppableFunctionsTest, TheClassicInStrFindsAcrossItsSlicesAndEndsAtTheStop)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    ASSERT_TRUE(JetSql::RegisterSqliteFunctions(db));
    // 4194304 / 3 = 1398101. The cases below are placed around multiples of it; if the search's
    // slices change, they would still pass but no longer cross a bound.
    const int slice3 = (1 << 22) / 3; // a part of three characters is searched in slices of this many
    // partAt counts from 0 and start from 1; a partAt of -1 leaves the part out. With partAt
    // slice3 - 1 the part covers 1398100 to 1398102 and so lies across the first bound. With
    // partAt 4 and start 6 the search begins after the part's first letter and finds nothing.
    const struct {
        int textLength, partAt, start;
        const char* part;
    } cases[] = {
        {10, 4, 1, "bcd"},           {10, 4, 6, "bcd"},           {10, 8, 1, "bcd"},
        {slice3 + 10, slice3 - 1, 1, "bcd"}, {slice3 + 10, slice3, 1, "bcd"}, {slice3 + 10, slice3 + 7, 1, "bcd"},
        {3 * slice3 + 2, 3 * slice3 - 1, 2, "bcd"}, {slice3 + 2, 0, 1, "书桌椅"}, {slice3 + 2, slice3 - 1, 1, "书桌椅"},
        {slice3 + 2, -1, 1, "bcd"},  {(1 << 22) + 5, (1 << 22) - 1, 1, "b"}, {(1 << 22) + 5, 3, 9, ""},
    };
    for (const auto& k : cases) {
        QString text(k.textLength, QLatin1Char('a'));
        const QString part = QString::fromUtf8(k.part);
        if (k.partAt >= 0)
            text.replace(k.partAt, part.size(), part);
        const std::string sql = "SELECT jet_instr(" + std::to_string(k.start) + ", ?1, ?2)";
        // indexOf counts from 0 and gives -1 for not found, so adding 1 yields InStr's place, or
        // 0. An empty part is found at the start itself: 9 for start 9.
        const qsizetype wanted = text.indexOf(part, k.start - 1) + 1;
        EXPECT_EQ(Outcome(db, sql.c_str(), {text.toStdString(), part.toStdString()}), std::to_string(wanted))
            << k.textLength << " " << k.partAt << " " << k.start << " " << k.part;
    }
    // stopped while it searches (the second question): it ends with the engine's interruption
    static int asked = 0;
    // The static keeps its value between runs, so a repeated run in one process would otherwise
    // begin beyond the first question.
    asked = 0;
    // The first question is answered with go on and the second with stop, so the search has to be
    // under way when it ends.
    StoppableFunctions::StopThisThreadWhen([](const void*) { return ++asked > 1; }, nullptr);
    const std::string hay(4000000, 'a');
    const std::string needle = "b" + std::string(2000, 'a');
    EXPECT_EQ(Outcome(db, "SELECT jet_instr(1, ?1, ?2)", {hay, needle}),
              "error " + std::to_string(SQLITE_INTERRUPT) + " interrupted");
    // The stop belongs to the thread and not to db, so closing db would not remove it. asked is
    // already over 1, and later searches on this thread would end at once.
    StoppableFunctions::StopThisThreadWhen(nullptr, nullptr);
    sqlite3_close(db);
}
