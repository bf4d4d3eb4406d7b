#pragma once
// Compaction of the current account set's database, without a window.
//
// A file database is written afresh with VACUUM INTO a temporary file beside it
// (<folder><prefix>Qelvo_1.mdb; a file of that name left by an earlier run is removed
// first), the copy is checked, the connection closed and the copy renamed over the
// database in one step; on a server the database runs the server's VACUUM. On failure
// the database file is as it was and the connection is open again.

#include <QString>

#include <functional>

class CDbConnection;

namespace Compaction {

// The temporary file of a file database's compaction.
QString TemporaryPath(const QString& dataDir, const QString& setPrefix);

struct Result {
    bool ok = false;
    QString error; // why it failed (empty on success); never a connection string
};

// Compacts the database of conn through temporary (unused on a server). reopen opens the
// program's connection again (its start-up routine; it may throw CDbException): after the
// swap on the compacted file, after a failure on the untouched one.
Result CompactDatabase(CDbConnection& conn, const QString& temporary, const std::function<void()>& reopen);
// The same with the check of the written copy given (true, or false with the reason): a
// database that is not an account set (the exchange file) has its own.
using FileCheck = std::function<bool(const QString& path, QString* why)>;
Result CompactDatabase(CDbConnection& conn, const QString& temporary, const std::function<void()>& reopen,
                       const FileCheck& check);

} // namespace Compaction
