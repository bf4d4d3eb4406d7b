#pragma once
// The engine's own functions that read a whole value in one step (length, instr, replace,
// substr, like, glob, trim, ltrim, rtrim, and abs, sign, sqrt, ceil, ceiling, floor, trunc,
// which read a text as a number), made again for a connection that runs an operator's
// statement, so that 停止 ends them: a file's engine asks whether to stop only between the
// steps of its program, and a statement that makes a long value once and then reads it in
// many functions of one row (a sum of length(x) over a value of 50 MB), or one LIKE of a long
// pattern over a long text, would compute on for minutes after the stop. These do what the
// engine's own do, and give up with SQLITE_INTERRUPT once stopped(arg) is true, which they
// ask every few hundred thousand steps (the functions of one number: before each call).

struct sqlite3;
struct sqlite3_context;

namespace StoppableFunctions {

// Puts them on db in place of the engine's own; false when the engine refused one.
bool Add(sqlite3* db, bool (*stopped)(const void*), const void* arg);

// The stop of the statements this thread runs (stopped null: none): the program's own
// functions of the classic dialect (jet_*), which read their values whole, ask it before they
// begin. Only the thread that runs an operator's statement sets it.
void StopThisThreadWhen(bool (*stopped)(const void*), const void* arg);
// True, and the function's call failed with SQLITE_INTERRUPT, when this thread's statement
// has been stopped.
bool StoppedHere(sqlite3_context* ctx);

} // namespace StoppableFunctions
