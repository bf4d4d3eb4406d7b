#pragma once
// Backup and restore of the current account set's database, without a window: the
// commands of AdminCommands ask and report, these copy. The long part of each runs as a job
// (core/LongJob.h) through the runner given: beside the window in the program, on the
// calling thread in tests; it shows its stage and progress and stops, losing nothing, while
// it may.
//
// Backup: a file database is copied with the consistent online copy (Backup::CopyDatabase: a
// temporary name beside the target, checked, then renamed into place); a server database
// with pg_dump into the chosen file.
//
// Restore: a copy is outside input. Before anything is copied the restore refuses while
// another workstation uses the set (a file: its database is open elsewhere; a server: the
// number of other sessions). The chosen copy is then checked once: this version's tables with
// exactly their columns, no trigger, view or other object the program does not make (a file
// also passes the engine's quick check). Only its rows are taken: they go into a new set made
// from the program's own template beside the live one, which takes the set's place in one
// step at the end. The replaced set is kept under a name of its own that no later restore
// takes (a file: "<database>.<yyyyMMdd-HHmmss>.bak" beside it; a server: the database
// "<set>:<yyyyMMddHHmmss>"). A refusal, a failure or a stop leaves the set as it was.

#include "core/LongJob.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>
#include <utility>

class CDbConnection;

namespace DataBackup {

// The folders and the account-set prefix of the running program (folders end with "/").
struct Folders {
    QString appDir;    // program folder: Config.txt, 字体.dat, 字体2.dat
    QString dataDir;   // database folder: the account set's category and bank files, Info.txt
    QString setPrefix; // account-set prefix of database and settings file names
};

// "Qelvo备份(2013年11月19日).mdb" led by the prefix.
QString DefaultBackupName(const QString& setPrefix, const QDate& today);
// A server set's backup is the server's archive (pg_dump), no SQLite file:
// "Qelvo服务器备份(2013年11月19日).dump" led by the prefix.
QString DefaultServerBackupName(const QString& setPrefix, const QDate& today);
// "Qelvo备份(2013).mdb" led by the prefix.
QString DefaultRestoreName(const QString& setPrefix, int year);

// The settings files copied beside a backup (source, destination), in their order: only
// when the chosen path holds "Qelvo.mdb" after its first character; the destinations share
// the part of the path before it. Empty otherwise.
QVector<std::pair<QString, QString>> SettingsCopies(const Folders& folders, const QString& chosen);

// Runs a job and returns how it ended: the program runs it beside the window
// (RunBesideWindow with the title), tests on the calling thread. Empty: RunJobHere.
using JobRunner = std::function<JobOutcome(const QString& title, const JobWork& work)>;

struct Result {
    bool ok = false;
    bool stopped = false;       // stopped by the operator: nothing changed, nothing to report
    QString error;              // why it failed (empty on success and after a stop)
    QStringList settingsFailed; // settings files that could not be copied (the backup stands)
    QString kept;               // restore: where the replaced set is kept (a path or a database)
};

// Copies the database of conn to target, and the settings files when the name qualifies.
// An existing target is replaced only when replaceConfirmed (the operator was asked);
// the live database of this or another account set is never a target.
Result BackupDatabase(CDbConnection& conn, const Folders& folders, const QString& target, bool replaceConfirmed,
                      const JobRunner& run = {});

// True when an SQLite file is an account set's database of this version (its tables and
// columns, nothing else) that passes the engine's quick check; false with the reason.
bool CheckDatabaseFile(const QString& path, QString* why);

// Checks that a file may replace the database of conn, as the restore checks it (a file
// database: CheckDatabaseFile; a server: the pg_dump archive's listing and its tables'
// columns). False with the reason.
bool CheckRestoreSource(const CDbConnection& conn, const QString& source, QString* why);

// The refusal while other workstations use the set (others < 0: their number is not known).
QString OthersUsingText(int others);

// The refusal while another workstation uses the set now, for the restore to give before it
// asks anything (empty: none seen). A file database is closed to be looked at and opened
// again by reopen; a server is asked for its other sessions. While the program's own copy of
// the day runs nothing is said here: the restore waits for it and then checks.
QString OthersUsingNow(CDbConnection& conn, const std::function<void()>& reopen);

// Puts the rows of the backup at source in place of the database of conn (see above). The
// connection is closed for the swap and reopened by reopen (the program's start-up routine;
// it may throw CDbException) on the restored set, or on the old one after a refusal, a
// failure or a stop. The connection is open again when this returns, unless reopen failed
// (then error says so).
Result RestoreDatabase(CDbConnection& conn, const QString& source, const std::function<void()>& reopen,
                       const JobRunner& run = {});

} // namespace DataBackup
