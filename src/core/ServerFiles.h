#pragma once
// The files of the shared data folder in network mode: category trees, bank names, company
// information, layouts and the other settings files live in the account set's server
// database (table 共享文件: one row per file name with its exact bytes), so that a
// workstation needs nothing but the server's address and its credentials.
//
// The data folder of network mode is a local folder that mirrors those rows. TextFile (and
// the modules built on it) read and write a file of that folder through the server; the
// mirror keeps the files on disk for readers that open them directly, and a file changed on
// disk by such a reader's writer is sent to the server the next time it is read, and at the
// latest when the connection closes. Files in sub-folders (backups …) stay local.

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

class CDbConnection;

namespace ServerFiles {

// The table's name, and the statement that makes it on a server database.
QString TableName();
QString CreateTableSql();

// Serves the files of folder (ending with "/") from the connection's database: the previous
// folder's files are written back, the folder's mirror is refreshed from the server. The
// connection must stay alive until Detach.
void Attach(CDbConnection* conn, const QString& folder);
// Writes back what changed on disk and stops serving the folder (its files stay on disk).
void Detach();
bool IsAttached();
QString Folder();

// True when path is a file that the server serves (directly in the attached folder).
bool Handles(const QString& path);

// The file's bytes (nullopt when the server has no such file or cannot be reached).
std::optional<QByteArray> Read(const QString& path);
// Stores the bytes and the mirror copy. False, with the reason in *error, when the server
// refused or the mirror's disk could not take the bytes (the server's file then unchanged).
bool Write(const QString& path, const QByteArray& bytes, QString* error = nullptr);
// Several files stored together: every one or none (one transaction on the server, each
// mirror copy on the disk before it).
bool WriteTogether(const std::vector<std::pair<QString, QByteArray>>& files, QString* error = nullptr);
bool Remove(const QString& path);
bool Exists(const QString& path);
// When the file was last written (invalid when it does not exist).
QDateTime Modified(const QString& path);
// The names of the folder's files on the server, sorted.
QStringList Names();

// Sends the files changed on disk since they were last read or written to the server.
void Flush();

} // namespace ServerFiles
