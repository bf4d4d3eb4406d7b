#pragma once
// Whether a file is a sound SQLite database holding certain tables, before the program
// restores or merges it. The texts name the kind of file in the reason given.

#include <QString>
#include <QStringList>

struct SqliteFileKind {
    QString notDatabase;  // "%1": the path
    QString damaged;      // "%1": the path
    QString missingTable; // "%1": the path, "%2": the table
    const char* check;    // "PRAGMA integrity_check" or "PRAGMA quick_check"
};

// True when the file exists, is not empty, opens read-only, passes the check and has every
// table; otherwise false with the reason in *why.
bool CheckSqliteFile(const QString& path, const QStringList& tables, const SqliteFileKind& kind, QString* why);
