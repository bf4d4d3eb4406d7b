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

namespace AtomicFile {

// Writes bytes as the whole content of path. permissions: -1 keeps the old file's (the
// umask's for a new file), else the mode bits to give the file (e.g. 0600).
bool Write(const QString& path, const QByteArray& bytes, QString* error = nullptr, int permissions = -1);
// Copies the file from (a file of the disk or a resource ":/…") over to, the same way;
// the copy takes the source's permissions with the owner's write bit.
bool Copy(const QString& from, const QString& to, QString* error = nullptr);

// The reason for a write that failed with errno err, in words the operator understands.
QString ErrorText(int err);

} // namespace AtomicFile
