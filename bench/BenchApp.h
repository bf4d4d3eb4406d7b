#pragma once
// What every benchmark program does around its measurements: the application object on a
// working copy of a cached account set, the raw SQLite read the measurements are set
// against, and the main() that runs the benchmarks and prints the ratios after them.
#include "BenchTimes.h"
#include "core/Rights.h"

#include <QString>

#include <functional>

struct sqlite3_stmt;

namespace BenchApp {

// Points the application at dir (program and data folder), copies the cached account set
// there as its database and opens the connection. Closes an open connection first, so a
// benchmark can start again from the untouched set.
void OpenWorkingCopy(const QString& cachedPath, const QString& dir);

// Steps st to its end, reading every column as the raw engine hands it out (text as UTF-16,
// else a number); returns the number of rows. The caller finalizes st.
int ReadAllRows(sqlite3_stmt* st);

// Prepares sql on the open connection's raw handle, after the connection's translation of
// the query dialect; the caller finalizes the statement.
sqlite3_stmt* Prepare(const QString& sql);
void BindText(sqlite3_stmt* st, int index, const QString& text);

// Every row of q (translated, its parameters bound as text) through raw SQLite.
int RawRows(const SqlText& q);

// Runs the registered benchmarks under an offscreen QApplication (QT_QPA_PLATFORM is
// respected when set), then calls report with their times and cleanup before the
// application goes; returns main()'s result.
int Run(int argc, char** argv, const std::function<void(const CTimesReporter&)>& report,
        const std::function<void()>& cleanup = {});

} // namespace BenchApp
