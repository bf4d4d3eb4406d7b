#pragma once
// Self-update of a workstation in server mode: the packaging script publishes the
// program in the update folder, the folder the workstation's own setting VENDARON_UPDATE_DIR
// names (a share mounted on each workstation; without the setting no update is looked for,
// and the data folder, whose files come from the server's database, is never one), together
// with a manifest beside it
// (program file name + ".manifest"), GBK/ASCII lines "name=value":
//
//   ProductVersion=1.10
//   FileVersion=1.10.2
//   SHA256=<64 hexadecimal digits of the program file>
//
// Every program file carries its version in its bytes (ProgramVersionMark); the script
// takes the manifest's version from there. At start-up the running program compares the
// version its own file carries with the one the published file carries, numerically per
// component, and only when the published one is newer (and not the same file, by its
// SHA-256) copies it beside the running program while checking the manifest's SHA-256,
// renames the copy over the program in one step and starts the new program with the same
// arguments, which then checks for no update. Anything that fails leaves the running
// program as it was, with the reason naming the file (a checksum that does not match names
// the published file); the same or an older program is never installed.
//
// The query program (vendaron-query, db/QueryProcess.h) travels with it: published beside it
// with its own manifest and the same version, it is copied and checked with the program and
// both are put in place together, or neither (the update is refused when it is missing, of
// another version, or does not match its manifest).

#include "db/ProgramVersion.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>


// Compares two version texts numerically, component by component ("1.10" > "1.9",
// "2.0" == "2"); a component's leading digits count, anything after them is ignored.
// Negative, zero or positive like strcmp.
int CompareVersions(const QString& a, const QString& b);

// The version information of a published program file: the values of its manifest.
class CVersionInfo {
public:
    CVersionInfo() = default;
    ~CVersionInfo() { Close(); }
    // Loads path + ".manifest"; false when it is missing or holds no version.
    bool Open(const QString& programPath);
    void Close() { m_values.clear(); }
    bool IsOpen() const { return !m_values.isEmpty(); }
    // One value of the manifest; empty when nothing is loaded or the value is missing.
    QString QueryValue(const QString& name) const { return m_values.value(name); }
    QString GetFileVersion() const { return QueryValue(QStringLiteral("FileVersion")); }
    QString GetProductVersion() const { return QueryValue(QStringLiteral("ProductVersion")); }
    QString GetChecksum() const { return QueryValue(QStringLiteral("SHA256")).toLower(); }

private:
    QHash<QString, QString> m_values;
};

// True when (productVersion, fileVersion) of the published program is newer than the own.
bool IsUpdateDue(const QString& ownProduct, const QString& ownFile, const QString& sharedProduct,
                 const QString& sharedFile);

// The SHA-256 of a file as lower-case hex; empty when it cannot be read.
QString FileSha256(const QString& path);

// Replaces target by a copy of source whose SHA-256 must equal expectedSha256: the copy is
// written beside target under a temporary name, checked, given target's permissions and
// renamed over target in one step. Empty on success, else the reason; target is then
// unchanged and no temporary file is left.
QString ReplaceProgramFile(const QString& source, const QString& target, const QString& expectedSha256);

struct UpdateRequest {
    QString runningPath;        // the running program file
    QString companionPath;      // the query program beside it, replaced with it (empty: none)
    QString ownProductVersion;  // the running program's versions
    QString ownFileVersion;
    QString updateDir;          // folder of the published program, with a trailing "/"
    QStringList arguments;      // arguments for the restarted program
    bool justUpdated = false;   // started by an update just now: no check
    // starts the new program (default: QProcess::startDetached with an argument list)
    std::function<bool(const QString& program, const QStringList& arguments)> startDetached;
};

enum class UpdateResult {
    NoUpdate,   // nothing published, or not newer
    Refused,    // an update was due but failed or was refused; the program is unchanged
    Restarted,  // the program was replaced and the new one started: end this process
    Replaced,   // the program was replaced but could not be started: go on, restart by hand
};

struct UpdateOutcome {
    UpdateResult result = UpdateResult::NoUpdate;
    QString message; // for Refused and Replaced
};

UpdateOutcome RunUpdateCheck(const UpdateRequest& request);

// What an update killed halfway left beside the program (programPath) and the query program
// (companionPath; empty: none), removed at the next start: the copies whose writer is gone
// (".<name>.<pid>.<random>.tmp"), and after a kill between the two renames the old query
// program kept aside (".<name>.<pid>.previous") goes back in place when the program is still
// the old one (its version is the aside's, not the query program's), else it goes. A live
// update's files stay.
void RemoveUpdateLeftovers(const QString& programPath, const QString& companionPath);
// The query program beside the running program.
QString CompanionPath();

// A step of the swap, for tests: between the query program's rename and the program's.
enum class UpdateStep { BetweenTheRenames };
void SetUpdateStepHookForTests(std::function<void(UpdateStep)> hook);

// The update folder for the setting VENDARON_UPDATE_DIR (with a trailing "/"); empty when the
// setting is empty (no update is looked for) or names a folder in mirrorRoot, the folder of
// network mode's data folders, whose files are rows of the servers' databases.
QString UpdateFolder(const QString& setting, const QString& mirrorRoot);
