#pragma once
// A consistent copy of an open database, made while other workstations go on writing.
//
// The copy never reads the live file as plain bytes: a connection of its own reads the
// committed state in one read transaction (VACUUM INTO), so writers that commit meanwhile
// neither restart nor spoil it; it waits for a writer's lock only up to the wait limit.
// The copy is written under a name of its own beside the target (process and a random
// part, so two programs starting at once never share one), checked (the engine's quick
// check and the account set's tables), made private (0600) and only then renamed to the
// target; on any failure the partial file is removed and the target is left as it was
// (missing, when it was missing), so the next attempt starts afresh.
//
// The copy uses no handle of the connection: it may run on a thread of its own while the
// program goes on using the connection.

#include <QString>
#include <QStringList>

#include <functional>

class CDbConnection;

namespace Backup {

struct CopyOptions {
    int maxWaitMs = 30000; // longest wait for a writer's lock on the source
    // Asked now and then while the copy runs: true ends it (a failure, "已停止"; the partial
    // file is removed).
    std::function<bool()> stop;
    // Told now and then how far the copy is: bytes written of about total (the source's pages
    // in use).
    std::function<void(qint64 done, qint64 total)> progress;
    // The check of the written copy before it takes the target's name (true, or false with
    // the reason). Empty: HoldsAccountSet.
    std::function<bool(const QString& path, QString* why)> check;
};

// Copies the database of the connection to target (replacing it on success). Returns
// true on success; otherwise false with the reason in error (when given).
bool CopyDatabase(CDbConnection& conn, const QString& target, QString* error = nullptr,
                  const CopyOptions& options = {});
// The same from a database file's path.
bool CopyDatabaseFile(const QString& source, const QString& target, QString* error = nullptr,
                      const CopyOptions& options = {});

// True when the file is a database of an account set: it opens, passes the quick check and
// holds the account set's tables. A file of 0 bytes, a file that is no database and an
// empty database are none (why, when given, says which).
bool HoldsAccountSet(const QString& path, QString* why = nullptr);

// Ends the copies running in this process as soon as they can stop; each removes its
// partial file and reports failure.
void CancelRunningCopies();

// A name beside path for a file being written, unique to this process and call:
// path + "." + process id + "." + random + ".tmp".
QString TemporaryNameBeside(const QString& path);
// Removes the files that TemporaryNameBeside (or AtomicFile::TemporaryPath) gave for path in
// processes that are gone (with the files SQLite and pg_dump add to such a name: "-journal",
// "-wal", "-shm", ".part").
void RemoveLeftoverTemporaries(const QString& path);
// The same for every name in folder and its subfolders: what a copy, a compaction, a restore
// or a file written whole (AtomicFile) killed halfway (or cut by a power loss) left there.
void RemoveLeftoverTemporariesIn(const QString& folder);

// The name of the database a server restore fills before it takes the set's place:
// "vendaron_restore:<process id>:<random>" (':' is in no set's name).
QString RestoreDatabaseName();
// Drops the databases of that name on the server (maintenanceConninfo: its maintenance
// database) whose process is gone and that no session uses: what a restore killed halfway
// left there. A server that cannot be asked is left as it is.
void RemoveLeftoverRestores(const QString& maintenanceConninfo);
// Makes a file readable and writable by its owner only (0600); false on failure.
bool MakePrivate(const QString& path);

// Tests only: called once the copy statement has run, with its result code; the value
// returned replaces it, so a test can make the write fail (for example with a full disk).
// An empty hook is the default.
using StepHook = std::function<int(int step, int rc)>;
void SetStepHookForTests(StepHook hook);
// Tests only: called by RemoveLeftoverRestores with the databases it found unused, before it
// drops any of them. An empty hook is the default.
void SetLeftoverRestoresHookForTests(std::function<void(const QStringList& listed)> hook);

} // namespace Backup
