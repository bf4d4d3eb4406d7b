#pragma once
// Account sets: separate databases D + S + "Qelvo.mdb" (S the set's name; the default
// set has the empty name), each with its own copies of the working settings files.
//
// Working files: D + "产品类别.txt", "Info.txt", "银行名称.txt", "消费类别.txt", "客户类别.txt",
// "供应商类别.txt", "员工类别.txt" and P + "当前用户.txt". A named set keeps its copies as
// D + S + X (P + S + "当前用户.txt"); the default set as D + "Qelvo" + X (P + "Qelvo当前用户.txt").
// P + "当前套帐.txt" lists the set names, one per line ending CR CR LF.
//
// Switching the set changes m_strSetPrefix and reopens the application's connection,
// so that the connection, the prefix and the working files always agree.

#include <QByteArray>
#include <QDate>
#include <QPair>
#include <QVector>

#include <optional>
#include <QString>
#include <QStringList>

class CVendaronApp;

namespace AccountSets {

// The seven working files of the data folder, in the order given above.
QStringList DataFileNames();
QString CurrentUserFileName(); // "当前用户.txt", in the program folder
QString SetListFileName();     // "当前套帐.txt", in the program folder

// The set's copy of a working file (fileName one of DataFileNames or CurrentUserFileName).
// A set name that fails the file-name check (TextFile::IsSafeFileNamePart), whatever its
// source (a typed name, "当前套帐.txt", the owner file of the working files), gives the empty
// path, which no file has; so does DatabasePath.
QString SetCopyPath(const CVendaronApp& app, const QString& setName, const QString& fileName);
QString WorkingPath(const CVendaronApp& app, const QString& fileName);
QString DatabasePath(const CVendaronApp& app, const QString& setName);
// folder + setName + fileName (folder + fileName for the default set), the empty path when
// the set name fails the file-name check.
QString PrefixedPath(const QString& folder, const QString& setName, const QString& fileName);

// Longest set or operator name, in GBK bytes.
constexpr int MAX_NAME_BYTES = 40;
// Set and operator names become parts of file names. Returns the refusal text (empty
// when the name is acceptable): no "/", "\", ":", "..", control characters, at most
// MAX_NAME_BYTES bytes. what is the kind of name for the message ("套帐名称", "用户名").
QString CheckName(const QString& name, const QString& what);
// An account set's name: CheckName, and not the default set's copy prefix "Qelvo" (in any
// case), whose copies of the settings files are the default set's.
QString CheckSetName(const QString& name);
// Removes trailing blanks, tabs, CR and LF.
QString CleanName(const QString& name);

// True when file a was changed after file b (both exist).
bool IsNewer(const QString& a, const QString& b);

// The working files record the set they belong to (D + "工作文件所属套帐.txt": the set's
// name, "Qelvo" for the default set), so that one set's files never become another's.
QString OwnerFileName();
// The owner recorded; the default set (empty name) when nothing is recorded.
QString WorkingFilesOwner(const CVendaronApp& app);
bool SetWorkingFilesOwner(const CVendaronApp& app, const QString& setName);
// Before another set's copies are put in place: every working file of the data folder that
// differs from its owner's copy (or whose owner has none) is stored as the owner's copy.
// Nothing to do when nextSet owns them. False when a file could not be stored; the working
// files must then stay as they are.
bool StoreWorkingFilesIntoOwner(CVendaronApp& app, const QString& nextSet);
// The opening of the login box: the default set's copies become working files. When the
// working files are the default set's own: the category list and the title always, unless
// the working file is newer than the copy (its copy at exit failed); the others and the
// current operator only when the working file is missing. When they are another set's,
// they are first stored into that set (StoreWorkingFilesIntoOwner) and then every copy of
// the default set is put in place; when they cannot be stored, they stay.
void PutDefaultWorkingFiles(CVendaronApp& app);
// The default set's copies of all eight files over the working files.
void RestoreDefaultCopies(CVendaronApp& app);
// The named set's copies over the working files (those that exist); with keepNewer a
// working file newer than its copy stays. False when a copy failed.
bool CopySetCopiesToWorking(CVendaronApp& app, const QString& setName, bool keepNewer = false);

// The working files as they are (content, or missing), to put back after a failure.
using WorkingFilesSnapshot = QVector<QPair<QString, std::optional<QByteArray>>>;
WorkingFilesSnapshot TakeWorkingFiles(const CVendaronApp& app);
void PutBackWorkingFiles(const WorkingFilesSnapshot& snapshot);

// The set names of "当前套帐.txt" (blanks and CR/LF trimmed at both ends, empty lines
// skipped); without the file the one entry is the year before today's.
QStringList ReadSetList(const QString& appDir, const QDate& today = QDate::currentDate());
// Rewrites the list with first at the top followed by the other entries in order.
bool WriteSetListWithFirst(const QString& appDir, const QString& first, const QStringList& entries);
// Appends one name (with the file's line end) at the end of the list, creating it.
bool AppendToSetList(const QString& appDir, const QString& name);

enum class SwitchResult {
    Switched,        // the connection is on the chosen set
    Created,         // a new set was made from the template and is now open
    Declined,        // the set's database is missing and the operator chose not to create it
    TemplateMissing, // "Qelvo空.mdb文件不存在！" shown
    BadName,         // refusal shown, nothing changed
    Failed,          // the database could not be opened (message shown); the previous set is open again
};

// Makes the chosen set the working set: otherSet off means the default set. A missing
// database is offered for creation from the template (yes/no box). On Switched the set
// moves to the top of "当前套帐.txt" and its copies become the working files; on Created
// the name is appended to the list. lastUser receives the first line of the working
// "当前用户.txt" afterwards.
SwitchResult SwitchSet(CVendaronApp& app, bool otherSet, const QString& setName, const QStringList& setList,
                       QString* lastUser = nullptr);

// Leaves network mode: removes P + "服务器IP.txt", the data folder becomes the program
// folder and the connection is reopened there on the same set. False (message shown)
// when that database cannot be opened; the previous folder and connection stay then.
bool LeaveNetwork(CVendaronApp& app);
// Moves the data folder and reopens the connection; false (message shown) and nothing
// changed when it cannot be opened.
bool ChangeDataDir(CVendaronApp& app, const QString& dataDir);
// Network mode on another server (a server text changed in the login box): the same set's
// database there; false (message shown) and nothing changed when it cannot be opened.
bool ChangeServer(CVendaronApp& app, const QString& server);

} // namespace AccountSets
