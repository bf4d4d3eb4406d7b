// The free query's own length, instr and replace give what the file engine's own give, and
// end at the stop.
#include "db/StoppableFunctions.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>

namespace {

// The first value of sql on db as text ("NULL" for none, "error <code>" for a failure).
std::string First(sqlite3* db, const char* sql)
{
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK)
        return "prepare failed";
    std::string out;
    const int rc = sqlite3_step(st);
    if (rc == SQLITE_ROW) {
        const unsigned char* t = sqlite3_column_text(st, 0);
        out = t ? std::string(reinterpret_cast<const char*>(t), size_t(sqlite3_column_bytes(st, 0))) : "NULL";
        out += " ";
        out += std::to_string(sqlite3_column_type(st, 0));
    } else {
        out = "error " + std::to_string(sqlite3_extended_errcode(db));
    }
    sqlite3_finalize(st);
    return out;
}

bool g_stop = false;

} // namespace

TEST(StoppableFunctionsTest, TheyGiveWhatTheEnginesOwnGiveAndEndAtTheStop)
{
    sqlite3* own = nullptr;
    sqlite3* engine = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &own), SQLITE_OK);
    ASSERT_EQ(sqlite3_open(":memory:", &engine), SQLITE_OK);
    g_stop = false;
    ASSERT_TRUE(StoppableFunctions::Add(own, [](const void*) { return g_stop; }, nullptr));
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
    EXPECT_EQ(First(own, "SELECT replace(hex(zeroblob(40)), '0', 'xx')"), "error " + std::to_string(SQLITE_TOOBIG));
    sqlite3_limit(own, SQLITE_LIMIT_LENGTH, 1 << 30);
    // stopped: each ends with the engine's interruption
    g_stop = true;
    const std::string interrupted = "error " + std::to_string(SQLITE_INTERRUPT);
    for (const char* sql : {"SELECT length(hex(zeroblob(1000000)))", "SELECT instr(hex(zeroblob(1000000)), 'x')",
                            "SELECT replace(hex(zeroblob(1000000)), 'x', 'y')"})
        EXPECT_EQ(First(own, sql), interrupted) << sql;
    g_stop = false;
    sqlite3_close(own);
    sqlite3_close(engine);
}
