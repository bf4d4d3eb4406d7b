#pragma once
// The file side of a restore: a copy of an account set (an SQLite file from outside) is
// checked once, then its rows go into a new set made from the program's own template. Only
// rows cross: no table, index, trigger or view of the copy is kept, and the copy is never
// written (it is opened read-only, with its triggers and views switched off).
//
// Both run beside the window: they report their stage and progress to job and stop when a
// stop is asked (CJobStopped), leaving nothing behind. A refusal or failure is a
// CDbException with its reason in the operator's words.

#include "core/SqliteSchema.h"

#include <QString>

class CJobProgress;

namespace DataBackupFile {

// Checks the copy at path: this version's tables with their columns (SqliteSchema's rules:
// nothing more, nothing less, no trigger, view or index the program does not make), then the
// engine's quick check of the whole file. Returns what was read of its schema.
SqliteSchema::Objects CheckCopy(const QString& path, CJobProgress* job);

// Makes the new set at stage (a name of its own beside the live database: it must not exist)
// from the template and copies the rows of every table of the checked copy into it, with its
// autonumber counters; the file is on disk and private (0600) when this returns. On any
// failure or stop the file at stage is removed.
void BuildFresh(const QString& source, const SqliteSchema::Objects& checked, const QString& stage,
                CJobProgress* job);

} // namespace DataBackupFile
