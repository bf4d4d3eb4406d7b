// Files written together, all of them or none, a kill at any step included: every new
// content is staged whole beside its file and every old file kept under a second name (a
// hard link); then a note of the set is written (from here on the set goes in), the files
// are replaced one by one, and the note and the kept files are removed. Whoever next reads
// a file of the folder, or the next start, finds a note a killed writer left and puts the
// rest of the files in (or, when the note says the set failed, the old files back).
#include "core/TextFile.h"

#include "core/AtomicFile.h"
#include "core/ServerFiles.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace TextFile {

namespace {

const QString kNote = QStringLiteral(".together.journal");
const QByteArray kForward = "forward";
const QByteArray kBack = "back";

std::function<void(int)>& StepHook()
{
    static std::function<void(int)> hook;
    return hook;
}

void Step(int* n)
{
    ++*n;
    if (StepHook())
        StepHook()(*n);
}

// The folder locked for the writers of sets (flock on the folder itself, let go when the
// process ends, killed or not).
class FolderLock {
public:
    explicit FolderLock(const QString& folder)
        : m_fd(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
        while (m_fd >= 0 && ::flock(m_fd, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    ~FolderLock()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
    int m_fd;
};

// One file of a set: its path, its new content staged, its old file kept (empty: it had none).
struct Entry {
    QString path, staged, old;
};

QString NotePath(const QString& folder)
{
    return folder + QLatin1Char('/') + kNote;
}

QByteArray NoteBytes(const QByteArray& direction, const std::vector<Entry>& entries)
{
    QByteArray bytes = direction + '\n';
    for (const Entry& e : entries)
        bytes += e.path.toUtf8() + '\t' + e.staged.toUtf8() + '\t' + e.old.toUtf8() + '\n';
    return bytes;
}

bool Gone(const QString& path)
{
    return !QFileInfo(path).exists() && !QFileInfo(path).isSymLink();
}

// The old files back: a file the set made is removed (its staged content gone means it was
// put in), a replaced one takes its kept file again. Then nothing of the set is left.
void PutBack(const std::vector<Entry>& entries)
{
    for (const Entry& e : entries) {
        if (e.old.isEmpty()) {
            if (Gone(e.staged))
                QFile::remove(e.path);
        } else if (!Gone(e.old)) {
            AtomicFile::Install(e.old, e.path);
        }
    }
    for (const Entry& e : entries) {
        AtomicFile::Discard(e.staged);
        AtomicFile::Discard(e.old);
    }
}

// The rest of the set put in; false (the note kept for the next try) when a file would not go.
bool PutIn(const std::vector<Entry>& entries)
{
    for (const Entry& e : entries)
        if (!Gone(e.staged) && !AtomicFile::Install(e.staged, e.path))
            return false;
    for (const Entry& e : entries)
        AtomicFile::Discard(e.old);
    return true;
}

// What a note left in the folder says, done; the caller holds the folder's lock.
void FinishLocked(const QString& folder)
{
    QFile note(NotePath(folder));
    if (!note.open(QIODevice::ReadOnly))
        return;
    const QList<QByteArray> lines = note.readAll().split('\n');
    note.close();
    std::vector<Entry> entries;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> f = lines[i].split('\t');
        if (f.size() == 3 && !f[0].isEmpty())
            entries.push_back({QString::fromUtf8(f[0]), QString::fromUtf8(f[1]), QString::fromUtf8(f[2])});
    }
    if (lines.value(0) == kBack)
        PutBack(entries);
    else if (!PutIn(entries))
        return;
    QFile::remove(NotePath(folder));
}

} // namespace

void SetTogetherStepHookForTests(std::function<void(int step)> hook)
{
    StepHook() = std::move(hook);
}

void FinishWritesTogether(const QString& folder)
{
    if (!QFileInfo::exists(NotePath(folder)))
        return;
    FolderLock lock(folder);
    FinishLocked(folder);
}

bool WriteTogether(const std::vector<std::pair<QString, QByteArray>>& files, QString* error)
{
    std::vector<std::pair<QString, QByteArray>> changed;
    bool server = false;
    for (const auto& file : files) {
        if (ServerFiles::Handles(file.first))
            server = true;
        else if (AtomicFile::Holds(file.first, file.second))
            continue;
        changed.push_back(file);
    }
    if (server)
        return ServerFiles::WriteTogether(changed, error);
    if (changed.empty())
        return true;
    const QString folder = QFileInfo(changed.front().first).absolutePath();
    FolderLock lock(folder);
    FinishLocked(folder); // a set a killed writer left goes first
    const auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    for (const auto& file : changed) {
        const QFileInfo info(file.first);
        if (info.exists() && !info.isFile())
            return fail(QStringLiteral("无法写入“%1”：不是文件").arg(file.first));
    }
    int step = 0;
    std::vector<Entry> entries;
    const auto discard = [&entries] {
        for (const Entry& e : entries) {
            AtomicFile::Discard(e.staged);
            AtomicFile::Discard(e.old);
        }
    };
    // each new content whole beside its file
    for (const auto& [path, bytes] : changed) {
        Step(&step);
        const QString staged = AtomicFile::TemporaryPath(path);
        if (!AtomicFile::Write(staged, bytes, error)) {
            AtomicFile::Discard(staged);
            discard();
            if (error)
                error->replace(staged, path);
            return false;
        }
        entries.push_back({path, staged, QString()});
    }
    // each old file kept under a second name (the same file, linked)
    for (Entry& e : entries) {
        const QFileInfo info(e.path);
        if (!info.exists())
            continue;
        Step(&step);
        e.old = AtomicFile::TemporaryPath(e.path);
        const QByteArray from = QFile::encodeName(info.absoluteFilePath());
        const QByteArray to = QFile::encodeName(e.old);
        if (::linkat(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), AT_SYMLINK_FOLLOW) != 0
            && !AtomicFile::Copy(e.path, e.old, error)) {
            discard();
            return false;
        }
    }
    // the note: from here on the set goes in, whatever stops this writer
    Step(&step);
    if (!AtomicFile::Write(NotePath(folder), NoteBytes(kForward, entries), error)) {
        discard();
        return false;
    }
    for (const Entry& e : entries) {
        Step(&step);
        if (!AtomicFile::Install(e.staged, e.path, error)) {
            // the old files back, the note saying so first
            AtomicFile::Write(NotePath(folder), NoteBytes(kBack, entries));
            PutBack(entries);
            QFile::remove(NotePath(folder));
            return false;
        }
    }
    Step(&step);
    for (const Entry& e : entries)
        AtomicFile::Discard(e.old);
    QFile::remove(NotePath(folder));
    return true;
}

} // namespace TextFile
