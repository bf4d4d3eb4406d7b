#pragma once
// Compaction of the current account set's database, without a window. The long part runs as
// a job (core/LongJob.h) through the runner given: beside the window in the program, on the
// calling thread in tests; it shows its stage and progress and may be stopped, losing nothing.
//
// A file database is refused at once while another workstation has it open (the compacted
// file takes its name). Otherwise it is written afresh with VACUUM INTO a temporary file
// beside it (<folder><prefix>Qelvo_1.mdb; a file of that name left by an earlier run is
// removed first), the copy is checked, and renamed over the database in one step. On a
// server each table of the set is vacuumed by the server in turn. On failure or a stop the
// database file is as it was and the connection is open again.

#include "core/LongJob.h"

#include <QString>

#include <functional>

class CDbConnection;

namespace Compaction {

// The temporary file of a file database's compaction.
QString TemporaryPath(const QString& dataDir, const QString& setPrefix);

struct Result {
    bool ok = false;
    bool stopped = false; // stopped by the operator: the database as it was
    QString error; // why it failed (empty on success); never a connection string
};

// Runs a job and returns how it ended (see DataBackup::JobRunner); empty: RunJobHere.
using JobRunner = std::function<JobOutcome(const QString& title, const JobWork& work)>;

// Compacts the database of conn through temporary (unused on a server). reopen opens the
// program's connection again (its start-up routine; it may throw CDbException): after the
// swap on the compacted file, after a failure on the untouched one.
Result CompactDatabase(CDbConnection& conn, const QString& temporary, const std::function<void()>& reopen,
                       const JobRunner& run = {});
// The same with the check of the written copy given (true, or false with the reason): a
// database that is not an account set (the exchange file) has its own.
using FileCheck = std::function<bool(const QString& path, QString* why)>;
Result CompactDatabase(CDbConnection& conn, const QString& temporary, const std::function<void()>& reopen,
                       const FileCheck& check, const JobRunner& run = {});

} // namespace Compaction
