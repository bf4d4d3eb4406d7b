#pragma once
// The server side of a restore: a pg_dump copy of a set (an archive from outside) is listed
// and checked against this version's set before anything of it is used; its rows then go
// into a new database made from the program's own template beside the set, which takes the
// set's name in one step at the end while the replaced database keeps its rows under a name
// of its own ("<set>:<date and time>", a name no set and no later restore takes).
//
// Nothing of the archive runs on the server: neither its definitions (tables, functions,
// triggers) nor its statements; only its rows are read (see db/ConnectionArchive.h).
//
// CheckArchive and BuildFresh run beside the window (they report to job and stop when a stop
// is asked, CJobStopped, leaving nothing behind); a refusal or failure is a CDbException with
// its reason in the operator's words.

#include <QString>

class CDbConnection;
class CJobProgress;

namespace DataBackupServer {

// Checks the archive at file: pg_dump's format; only the kinds of objects a set holds
// (tables, their rows, keys, indexes, sequences, the program's own functions and triggers,
// comments), each of them this version's by name; every table of this version's set with
// exactly its columns. Throws CDbException naming the first difference.
void CheckArchive(const QString& file, CJobProgress* job = nullptr);

// Checks the archive, then makes the new database beside the set of liveConninfo and puts
// the archive's rows into it. Returns its name.
QString BuildFresh(const QString& liveConninfo, const QString& file, CJobProgress* job);
// Removes a new database that is not used (after a failure or a stop).
void DropFresh(const QString& liveConninfo, const QString& fresh);

// The new database takes the set's name, the set's database a name of its own, in one step
// (nothing changes when it fails: a workstation connected meanwhile is named in the
// refusal, any other session still on the set as CPgEngine::DatabaseInUseText tells it).
// The program's own connection to the set must be closed. Returns the name the replaced
// database keeps.
QString PutInPlace(const QString& liveConninfo, const QString& fresh);

// "有N个其他工作站正在使用帐套…" for N others.
QString OthersText(int others);

} // namespace DataBackupServer
