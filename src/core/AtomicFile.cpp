// Files written whole, checked and flushed, then renamed over the old ones.
#include "core/AtomicFile.h"

#include <QCoreApplication>
#include <QDir>
#include <atomic>

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <utility>
#include <sys/stat.h>
#include <unistd.h>

namespace AtomicFile {

namespace {

// The file the bytes go to: a link's target, so that the link stays.
QString FinalPath(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isSymLink())
        return path;
    // symLinkTarget gives an absolute path, so the temporary is made in the target's folder, not
    // the link's, and the rename stays within one folder.
    const QString target = info.symLinkTarget();
    return target.isEmpty() ? path : target;
}

// Writes all of it, as many write calls as it takes; false with errno set on failure.
bool WriteAll(int fd, const char* data, qint64 size)
{
    while (size > 0) {
        // One call is asked for at most 1 GiB and may write less than asked; the loop goes on from
        // where it stopped. 2.5 GiB thus takes at least three calls.
        const ssize_t n = ::write(fd, data, size_t(std::min<qint64>(size, qint64(1) << 30)));
        if (n < 0) {
            // A signal came before any byte was written, so the same piece is tried again.
            if (errno == EINTR)
                continue;
            return false;
        }
        // No progress without an error would loop forever; it is reported as a full disk, which
        // also gives the caller an errno to show.
        if (n == 0) {
            errno = ENOSPC;
            return false;
        }
        data += n;
        size -= n;
    }
    return true;
}

// Flushing a file does not cover its entry in the folder, so this runs after the rename. Nothing
// is returned: by then the new file is in place and the callers report success.
void SyncFolder(const QByteArray& folder)
{
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd); // the rename itself on the disk; a failure here loses nothing written
        ::close(fd);
    }
}

QString Failed(const QString& path, int err)
{
    return QStringLiteral("无法写入“%1”：%2").arg(path, ErrorText(err));
}

// A hidden name beside the file that says which process writes it
// (".<name>.<pid>.<random>.tmp"): what a killed writer left is known as its own and removed
// at the next start (Backup::RemoveLeftoverTemporariesIn), never a file another process
// still writes.
QByteArray TemporaryBeside(const QFileInfo& info)
{
    // The pid is written in decimal and the random number in hex because WriterOf parses exactly
    // this form; a change here needs the same change in its pattern.
    return QFile::encodeName(info.absolutePath()) + "/." + QFile::encodeName(info.fileName()) + "."
           + QByteArray::number(qint64(::getpid())) + "."
           + QByteArray::number(QRandomGenerator::global()->generate64(), 16) + ".tmp";
}

// Makes the new file beside target, lets fill write its content, flushes it and renames
// it over target. fill returns false with errno set (or 0 and its own reason in *why).
bool Replace(const QString& path, int permissions, const std::function<bool(int fd, QString* why)>& fill,
             QString* error)
{
    if (path.isEmpty() || path.endsWith(QLatin1Char('/'))) {
        if (error)
            *error = QStringLiteral("无法写入“%1”：不是文件名").arg(path);
        return false;
    }
    const QString target = FinalPath(path);
    const QFileInfo info(target);
    const QByteArray folder = QFile::encodeName(info.absolutePath());
    const QByteArray finalName = QFile::encodeName(info.absoluteFilePath());
    QByteArray tmp;
    int fd = -1;
    // O_EXCL refuses a name already in use, so no other file is overwritten. Just that case
    // (EEXIST) is tried again with a new random number; any other error, such as a missing folder,
    // ends the loop at once.
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        tmp = TemporaryBeside(info);
        fd = ::open(tmp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0) {
        if (error)
            *error = Failed(target, errno);
        return false;
    }
    // err is taken by value, so the caller's errno is read before close and unlink can change it.
    // A reason given in why wins over the text for err.
    const auto fail = [&](int err, const QString& why) {
        ::close(fd);
        ::unlink(tmp.constData());
        if (error)
            *error = why.isEmpty() ? Failed(target, err) : why;
        return false;
    };
    // The mode comes from permissions when it is 0 or more, else from the file being replaced.
    // With neither, the new file keeps what open gave it, 0666 less the umask. fchmod is used
    // because it is not subject to the umask.
    mode_t mode = 0;
    bool setMode = false;
    struct stat old {};
    if (permissions >= 0) {
        mode = mode_t(permissions) & 07777;
        setMode = true;
    } else if (::stat(finalName.constData(), &old) == 0) {
        mode = old.st_mode & 07777;
        setMode = true;
    }
    if (setMode && ::fchmod(fd, mode) != 0)
        return fail(errno, {});
    QString why;
    // Cleared so that an old error is not blamed for a failure of fill; a fill that fails without
    // setting errno is reported as EIO.
    errno = 0;
    if (!fill(fd, &why))
        return fail(errno ? errno : EIO, why);
    // every byte on the disk before the new file takes the old one's place
    if (::fsync(fd) != 0)
        return fail(errno, {});
    // Some file systems report a write error only at close. The descriptor is given up even then,
    // so this path removes the temporary itself instead of calling fail, which would close it a
    // second time.
    if (::close(fd) != 0) {
        const int err = errno;
        ::unlink(tmp.constData());
        if (error)
            *error = Failed(target, err);
        return false;
    }
    // The step that makes the change visible: readers find either the whole old file or the whole
    // new one. Until here a failure leaves the old file untouched.
    if (::rename(tmp.constData(), finalName.constData()) != 0) {
        const int err = errno;
        ::unlink(tmp.constData());
        if (error)
            *error = Failed(target, err);
        return false;
    }
    SyncFolder(folder);
    return true;
}

} // namespace

// The texts saying that the file has not changed hold because the bytes go to a temporary first; a
// caller that writes in place could not use them.
QString ErrorText(int err)
{
    switch (err) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return QStringLiteral("磁盘已满(或超出了磁盘配额、文件大小的限制)，文件没有改变");
    case EACCES:
    case EPERM:
    case EROFS:
        return QStringLiteral("没有写入权限，文件没有改变");
    case ENOENT:
    case ENOTDIR:
        return QStringLiteral("文件夹不存在");
    default:
        return QString::fromLocal8Bit(std::strerror(err));
    }
}

namespace {
// -1 means not set, which keeps it apart from a real mask of 0.
std::atomic<int> g_usersUmask{-1};

// The process's umask as the kernel reports it, without changing it (another thread may be
// making a file meanwhile).
int ProcessUmask()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly))
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("Umask:")) {
                bool ok = false;
                // The kernel prints the mask in octal: "0022" read with base 8 gives 022. When the
                // line or the file is absent, 022 is assumed.
                const int mask = line.mid(6).trimmed().toInt(&ok, 8);
                if (ok)
                    return mask & 0777;
            }
    return 022;
}
} // namespace

void SetUsersUmask(unsigned mask)
{
    g_usersUmask = int(mask & 0777);
}

// The mode for a new file under the mask set by SetUsersUmask, or under the process's own when
// none was set. A mask of 027 gives 0666 & ~027 = 0640.
int UsersFileMode()
{
    const int mask = g_usersUmask >= 0 ? int(g_usersUmask) : ProcessUmask();
    return 0666 & ~mask;
}

// Just makes up a name and creates nothing. It lies beside the final target, as Install needs,
// since a rename cannot cross file systems. The caller writes the file, then hands it to Install
// or Discard.
QString TemporaryPath(const QString& path)
{
    return QFile::decodeName(TemporaryBeside(QFileInfo(FinalPath(path))));
}

// Takes over the temporary: on success it becomes the target, and on each failure it is removed,
// so the caller has nothing to clean up. The temporary must be completely written and closed by
// its writer beforehand.
bool Install(const QString& temporary, const QString& path, QString* error, int permissions)
{
    const QString target = FinalPath(path);
    const QFileInfo info(target);
    const QByteArray tmp = QFile::encodeName(temporary);
    const QByteArray finalName = QFile::encodeName(info.absoluteFilePath());
    const auto fail = [&](int fd, int err) {
        if (fd >= 0)
            ::close(fd);
        ::unlink(tmp.constData());
        if (error)
            *error = Failed(target, err);
        return false;
    };
    if (path.isEmpty() || path.endsWith(QLatin1Char('/'))) {
        ::unlink(tmp.constData());
        if (error)
            *error = QStringLiteral("无法写入“%1”：不是文件名").arg(path);
        return false;
    }
    const int fd = ::open(tmp.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return fail(-1, errno);
    struct stat old {};
    // An explicit mode comes first, then that of the file being replaced. kUsersMode matters only
    // when there is no old file; with any other negative value a new file keeps the temporary's
    // own mode.
    if (permissions >= 0) {
        if (::fchmod(fd, mode_t(permissions) & 07777) != 0)
            return fail(fd, errno);
    } else if (::stat(finalName.constData(), &old) == 0) {
        if (::fchmod(fd, old.st_mode & 07777) != 0)
            return fail(fd, errno);
    } else if (permissions == kUsersMode && ::fchmod(fd, mode_t(UsersFileMode())) != 0) {
        return fail(fd, errno);
    }
    // every byte on the disk before the new file takes the old one's place
    if (::fsync(fd) != 0)
        return fail(fd, errno);
    ::close(fd);
    if (::rename(tmp.constData(), finalName.constData()) != 0)
        return fail(-1, errno);
    SyncFolder(QFile::encodeName(info.absolutePath()));
    // Done after the rename, when this call's own temporary is no longer under its old name.
    RemoveLeftovers(target);
    return true;
}

// Splits a temporary's name into the file it stands for and its writer's pid:
// ".a.txt.123.9f.tmp-wal" gives ".a.txt" and 123. Other names give an empty text and 0. So does a
// pid too long for the number type give 0, which WriterGone takes as not gone.
std::pair<QString, qint64> WriterOf(const QString& name)
{
    static const QRegularExpression form(
        QStringLiteral("^(.+)\\.(\\d+)\\.[0-9a-f]+\\.tmp(?:-journal|-wal|-shm|\\.part)?$"));
    const QRegularExpressionMatch m = form.match(name);
    if (!m.hasMatch())
        return {QString(), 0};
    return {m.captured(1), m.captured(2).toLongLong()};
}

bool WriterGone(qint64 pid)
{
    // For kill, 0 and negative numbers mean process groups, not one process, so they are turned
    // away first.
    if (pid <= 0 || pid == QCoreApplication::applicationPid())
        return false;
    // Signal 0 sends nothing and just tests whether the process exists. EPERM means it is there
    // under another user, so ESRCH alone counts as gone.
    return ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
}

void RemoveLeftovers(const QString& path)
{
    const QFileInfo fi(path);
    const QDir dir = fi.absoluteDir();
    // a set written together that a killed writer left is finished (or undone) from its
    // temporaries first: those stay until then
    if (QFileInfo::exists(dir.filePath(QStringLiteral(".together.journal"))))
        return;
    // TemporaryBeside puts a dot before the name, so for "a.txt" both "a.txt" and ".a.txt" are
    // accepted as the owner. The dot is also why hidden files have to be listed.
    const QString hidden = QLatin1Char('.') + fi.fileName();
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        const auto [of, pid] = WriterOf(name);
        if ((of == fi.fileName() || of == hidden) && WriterGone(pid))
            ::unlink(QFile::encodeName(dir.filePath(name)).constData());
    }
}

bool Flush(const QString& path, QString* error)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0 && ::fsync(fd) == 0) {
        ::close(fd);
        return true;
    }
    // Kept before close, which may change errno.
    const int err = errno;
    if (fd >= 0)
        ::close(fd);
    if (error)
        *error = Failed(path, err);
    return false;
}

// Starts writing the file's data to the disk without waiting for it, which shortens a later Flush
// or Install. It promises nothing about what is on the disk, and errors are ignored.
void StartFlush(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    ::close(fd);
}

void Discard(const QString& temporary)
{
    if (!temporary.isEmpty())
        ::unlink(QFile::encodeName(temporary).constData());
}

// The size is compared first, so a file of another length is not read. A missing file has size 0
// and would match empty bytes there, but then fails to open, giving false.
bool Holds(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return !path.isEmpty() && f.size() == bytes.size() && f.open(QIODevice::ReadOnly) && f.readAll() == bytes;
}

bool Write(const QString& path, const QByteArray& bytes, QString* error, int permissions)
{
    return Replace(
        path, permissions, [&](int fd, QString*) { return WriteAll(fd, bytes.constData(), bytes.size()); }, error);
}

// Each file succeeds or fails on its own, so some may be replaced while others keep their old
// content; the result counts those replaced. With errors given, it gets one entry per file, empty
// for success. When a path is listed twice, the later content wins.
int WriteMany(const std::vector<FileContent>& files, std::vector<QString>* errors)
{
    if (errors)
        errors->assign(files.size(), QString());
    // index leads back to the caller's list, since files that failed are not in pending: if file 1
    // of 0, 1, 2 fails, pending[1] has index 2.
    struct Pending {
        size_t index;
        QByteArray tmp, finalName, folder;
    };
    std::vector<Pending> pending;
    pending.reserve(files.size());
    const auto failed = [&](size_t i, const QString& why) {
        if (errors)
            (*errors)[i] = why;
    };
    // each file whole beside its old one, not yet flushed
    for (size_t i = 0; i < files.size(); ++i) {
        const QString& path = files[i].path;
        if (path.isEmpty() || path.endsWith(QLatin1Char('/'))) {
            failed(i, QStringLiteral("无法写入“%1”：不是文件名").arg(path));
            continue;
        }
        const QString target = FinalPath(path);
        const QFileInfo info(target);
        Pending p{i, {}, QFile::encodeName(info.absoluteFilePath()), QFile::encodeName(info.absolutePath())};
        int fd = -1;
        for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
            p.tmp = TemporaryBeside(info);
            fd = ::open(p.tmp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd < 0 && errno != EEXIST)
                break;
        }
        if (fd < 0) {
            failed(i, Failed(target, errno));
            continue;
        }
        struct stat old {};
        bool ok = (::stat(p.finalName.constData(), &old) != 0 || ::fchmod(fd, old.st_mode & 07777) == 0)
                  && WriteAll(fd, files[i].bytes.constData(), files[i].bytes.size());
        int err = ok ? 0 : errno;
        // Closed in either case, but a close error counts only when nothing failed before it, so
        // the first cause is the one reported.
        if (::close(fd) != 0 && ok) {
            ok = false;
            err = errno;
        }
        if (!ok) {
            ::unlink(p.tmp.constData());
            failed(i, Failed(target, err ? err : EIO));
            continue;
        }
        pending.push_back(std::move(p));
    }
    // one flush of each disk the new files are on; each file on its own where that fails
    std::vector<QByteArray> folders;
    for (const Pending& p : pending)
        if (std::find(folders.begin(), folders.end(), p.folder) == folders.end())
            folders.push_back(p.folder);
    // syncfs flushes the whole file system a folder is on, which spares an fsync for each file.
    // After one failure the remaining folders are skipped and each file is flushed by itself
    // below.
    bool together = true;
    for (const QByteArray& folder : folders) {
        const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        together = together && fd >= 0 && ::syncfs(fd) == 0;
        if (fd >= 0)
            ::close(fd);
    }
    int written = 0;
    for (const Pending& p : pending) {
        const QString target = QFile::decodeName(p.finalName);
        if (!together) {
            const int fd = ::open(p.tmp.constData(), O_RDONLY | O_CLOEXEC);
            const bool synced = fd >= 0 && ::fsync(fd) == 0;
            const int err = errno;
            if (fd >= 0)
                ::close(fd);
            if (!synced) {
                ::unlink(p.tmp.constData());
                failed(p.index, Failed(target, err));
                continue;
            }
        }
        // Reached only with the new content flushed, by syncfs or by the file's own fsync, so a
        // crash cannot leave the name on a half-written file.
        if (::rename(p.tmp.constData(), p.finalName.constData()) != 0) {
            const int err = errno;
            ::unlink(p.tmp.constData());
            failed(p.index, Failed(target, err));
            continue;
        }
        ++written;
    }
    for (const QByteArray& folder : folders)
        SyncFolder(folder);
    return written;
}

bool Copy(const QString& from, const QString& to, QString* error)
{
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("无法读取“%1”").arg(from);
        return false;
    }
    // the source's mode bits with the owner's write bit; a resource (a file of the
    // program's own) is written like a new file
    int mode = -1;
    if (!from.startsWith(QLatin1Char(':'))) {
        const QFileDevice::Permissions p = in.permissions();
        // The owner's write bit is set from the start and is therefore absent from the table: a
        // read-only source of 0444 gives a copy of 0644.
        mode = S_IWUSR;
        const std::pair<QFileDevice::Permission, int> bits[] = {
            {QFileDevice::ReadOwner, S_IRUSR}, {QFileDevice::ExeOwner, S_IXUSR},  {QFileDevice::ReadGroup, S_IRGRP},
            {QFileDevice::WriteGroup, S_IWGRP}, {QFileDevice::ExeGroup, S_IXGRP}, {QFileDevice::ReadOther, S_IROTH},
            {QFileDevice::WriteOther, S_IWOTH}, {QFileDevice::ExeOther, S_IXOTH}};
        for (const auto& [qt, bit] : bits)
            if (p & qt)
                mode |= bit;
    }
    return Replace(
        to, mode,
        [&](int fd, QString* why) {
            for (;;) {
                const QByteArray chunk = in.read(1 << 20);
                // read gives an empty chunk both at the end and on an error; the check of
                // in.error() after the loop tells them apart, so a source that broke off does not
                // replace the old file.
                if (chunk.isEmpty())
                    break;
                if (!WriteAll(fd, chunk.constData(), chunk.size()))
                    return false;
            }
            if (in.error() != QFileDevice::NoError) {
                *why = QStringLiteral("无法读取“%1”").arg(from);
                return false;
            }
            return true;
        },
        error);
}

} // namespace AtomicFile
