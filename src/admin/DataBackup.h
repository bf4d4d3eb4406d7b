#pragma once
// Backup and restore of the current account set's database, without a window: the
// commands of AdminCommands ask and report, these copy.
//
// A file database is copied with the consistent online copy (Backup::CopyDatabase: a
// temporary name beside the target, checked, then renamed into place); a server database
// with pg_dump into the chosen file and back with pg_restore in one transaction. A restore
// never leaves a half-written account set: the chosen file is copied beside the database
// and checked first, and only a good copy is renamed over it (the old file stays as
// <database>.bak); on a server the restore is one transaction.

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
// "Qelvo备份(2013).mdb" led by the prefix.
QString DefaultRestoreName(const QString& setPrefix, int year);

// The settings files copied beside a backup (source, destination), in their order: only
// when the chosen path holds "Qelvo.mdb" after its first character; the destinations share
// the part of the path before it. Empty otherwise.
QVector<std::pair<QString, QString>> SettingsCopies(const Folders& folders, const QString& chosen);

struct Result {
    bool ok = false;
    QString error;              // why the database copy failed (empty on success)
    QStringList settingsFailed; // settings files that could not be copied (the backup stands)
};

// Copies the database of conn to target, and the settings files when the name qualifies.
// An existing target is replaced only when replaceConfirmed (the operator was asked);
// the live database of this or another account set is never a target.
Result BackupDatabase(CDbConnection& conn, const Folders& folders, const QString& target, bool replaceConfirmed);

// True when an SQLite file passes integrity_check and holds the account set's tables;
// false with the reason.
bool CheckDatabaseFile(const QString& path, QString* why);

// Checks that a file may replace the database of conn: on a file database an SQLite file
// that passes integrity_check and holds the account set's tables; on a server a pg_dump
// copy. False with the reason.
bool CheckRestoreSource(const CDbConnection& conn, const QString& source, QString* why);

// Puts the backup at source in place of the database of conn. The connection is closed
// for the swap and reopened by reopen (the program's start-up routine; it may throw
// CDbException) on the restored file, or on the old one after a failure. The connection
// is open again when this returns, unless reopen failed (then error says so).
Result RestoreDatabase(CDbConnection& conn, const QString& source, const std::function<void()>& reopen);

} // namespace DataBackup
