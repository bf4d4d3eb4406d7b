#pragma once
// Whether a file is a sound SQLite database holding certain tables, before the program
// restores or merges it. The texts name the kind of file in the reason given.

#include <QString>
#include <QStringList>

#include <functional>

struct SqliteFileKind {
    QString notDatabase;  // "%1": the path
    QString damaged;      // "%1": the path
    QString missingTable; // "%1": the path, "%2": the table
    const char* check;    // "PRAGMA integrity_check" or "PRAGMA quick_check"; null: none
};

// True when the file exists, is not empty, opens read-only, passes the check (when kind has
// one) and has every table; otherwise false with the reason in *why.
bool CheckSqliteFile(const QString& path, const QStringList& tables, const SqliteFileKind& kind, QString* why);

struct sqlite3;

// While it lives, a long statement of db is interrupted (SQLITE_INTERRUPT) as soon as stop
// returns true; stop is asked every few thousand steps of the engine.
class CSqliteStopWhen {
public:
    CSqliteStopWhen(sqlite3* db, std::function<bool()> stop);
    ~CSqliteStopWhen();
    CSqliteStopWhen(const CSqliteStopWhen&) = delete;
    CSqliteStopWhen& operator=(const CSqliteStopWhen&) = delete;

private:
    static int Tick(void* self);
    sqlite3* m_db;
    std::function<bool()> m_stop;
};

// The engine's quick check of the whole file at path, opened read-only (no trigger or view
// of it runs). stop, when set, is asked while it runs: true ends the check with *stopped set.
// False with the reason when the file fails it.
bool QuickCheckSqliteFile(const QString& path, const std::function<bool()>& stop, QString* why, bool* stopped);

// What tells whether a database file at rest was written: its file (inode), size and time of
// its last change. A job that replaces the file takes it first and compares before the swap:
// a workstation that wrote into the file meanwhile (and has closed it again) makes it differ.
struct SqliteFileStamp {
    qint64 inode = -1, size = -1, changedNs = -1;
    bool operator==(const SqliteFileStamp&) const = default;
};
SqliteFileStamp StampOf(const QString& path);
