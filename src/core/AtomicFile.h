#pragma once
// The one writer of the files the program keeps on disk: a file is written whole to a new
// file beside it, every write checked, flushed to the disk (fsync) and only then renamed
// over the old one in one step. A failure anywhere (a full disk, a quota, a file-size
// limit, no permission) removes the new file, leaves the old file as it was and returns
// false with the reason; a crash or kill halfway leaves the old file too.
//
// The new file takes the old file's permissions; a new one gets the usual 0666 less the
// umask, unless permissions are given. A path that is a symbolic link replaces the file
// the link points to.

#include <QByteArray>
#include <QString>

#include <utility>
#include <vector>

namespace AtomicFile {

// Writes bytes as the whole content of path. permissions: -1 keeps the old file's (the
// umask's for a new file), else the mode bits to give the file (e.g. 0600).
bool Write(const QString& path, const QByteArray& bytes, QString* error = nullptr, int permissions = -1);
// Whether the file at path already holds exactly bytes (false for a missing file): a writer
// that stores the same settings again may leave it as it is and wait for no disk.
bool Holds(const QString& path, const QByteArray& bytes);
// Copies the file from (a file of the disk or a resource ":/…") over to, the same way;
// the copy takes the source's permissions with the owner's write bit.
bool Copy(const QString& from, const QString& to, QString* error = nullptr);

// A file that a library writes itself (a workbook, an archive, a database copy): it writes
// under TemporaryPath(path), a new name beside path; Install then flushes that file to the
// disk and renames it over path in one step. Install removes the temporary file when it
// fails (the old file stays); a writer that failed removes it with Discard. permissions as
// for Write (-1: the old file's, or the temporary file's own for a new one). An Install that
// put its file in place removes what writers of path that were killed left beside it
// (RemoveLeftovers), so a killed export goes with the next write of its file.
QString TemporaryPath(const QString& path);
// permissions for a document the operator saves for others to open (a printed PDF, an exported
// workbook): the old file's, a new file the user's usual mode (0666 less the umask the program
// was started with, SetUsersUmask), not the owner-only mode the program makes its own files with.
constexpr int kUsersMode = -2;
bool Install(const QString& temporary, const QString& path, QString* error = nullptr, int permissions = -1);
void Discard(const QString& temporary);

// The temporaries' names say which process writes them (".<name>.<pid>.<random>.tmp", and
// "<name>.<pid>.<random>.tmp" of a database copy, with what SQLite and pg_dump add to such a
// name: "-journal", "-wal", "-shm", ".part"): the file name a temporary was given for and the
// process that writes it; {empty, 0} for any other name.
std::pair<QString, qint64> WriterOf(const QString& name);
// Whether pid is a process of this machine that no longer runs (never this process): a
// temporary of a live writer is never removed.
bool WriterGone(qint64 pid);
// Removes the temporaries that writers of path, now gone, left beside it; nothing while a set
// of files written together is unfinished in its folder (the next read of the folder or the
// next start finishes that first).
void RemoveLeftovers(const QString& path);

// Puts on the disk (fsync) what was written into the file at path without flushes (a file a
// library wrote with its flushes off): false, with the reason, when it could not.
bool Flush(const QString& path, QString* error = nullptr);
// Starts putting the file at path on the disk without waiting for it (a later Flush then has
// little left to wait for).
void StartFlush(const QString& path);

// Several files written as Write writes one, put on the disk together: each goes whole to a
// new file beside it; then one flush of their disk puts them all there (each file flushed
// on its own where that flush is not to be had), and only then each is renamed over its
// old file, each folder flushed once at the end. A file that fails stays as it was: its
// entry of *errors (one per file, empty when written) holds the reason. Returns how many
// were written.
struct FileContent {
    QString path;
    QByteArray bytes;
};
int WriteMany(const std::vector<FileContent>& files, std::vector<QString>* errors = nullptr);

// The umask the program was started with (before it made its own files owner-only): the mode
// of the documents the operator saves (kUsersMode). Unset, the process's umask counts.
void SetUsersUmask(unsigned mask);
// 0666 less that umask.
int UsersFileMode();

// The reason for a write that failed with errno err, in words the operator understands.
QString ErrorText(int err);

} // namespace AtomicFile
