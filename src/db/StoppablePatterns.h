#pragma once
// The parts the stoppable functions share: the stop a connection's functions ask, and LIKE
// and GLOB made again so that a stop ends them.

struct sqlite3_context;
struct sqlite3_value;

namespace StoppableFunctions {

// Bytes (or places compared) between two questions whether to stop.
constexpr int kAskEvery = 1 << 18;

struct Stop {
    bool (*stopped)(const void*);
    const void* arg;
};

// True, and the call failed with SQLITE_INTERRUPT, when the function's stop (its user data)
// says to stop.
bool Stopped(sqlite3_context* ctx);

// like(P, X) and like(P, X, E), the function behind X LIKE P [ESCAPE E]: ASCII letters in
// either case, _ one character, % any run.
void Like(sqlite3_context* ctx, int argc, sqlite3_value** argv);
// glob(P, X), behind X GLOB P: *, ?, [...] with ^ and ranges; letters as they are.
void Glob(sqlite3_context* ctx, int argc, sqlite3_value** argv);

} // namespace StoppableFunctions
