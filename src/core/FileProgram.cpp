/*
 * Finds out whether a file can be opened on this desktop, and opens it. A path is reduced to its
 * MIME type by name, and the answer for that type is kept in one shared state behind a mutex.
 * Functions set through SetFileProgram take precedence over the desktop, for asking and for
 * opening separately. The mutex is never held while a process or a replaceable function runs.
 */
#include "core/FileProgram.h"

#include <QDesktopServices>
#include <QHash>
#include <QMimeDatabase>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#include <mutex>

namespace {

// The mutex guards both other members; they are read and changed only while it is held.
struct Kept {
    std::mutex mutex;
    CFileProgram program;
    QHash<QString, bool> answers; // the desktop's, by MIME type
};

Kept& State()
{
    // Built on first use, which C++ makes safe even when several threads arrive together.
    static Kept kept;
    return kept;
}

// The desktop's program for the MIME type, asked of xdg-mime.
bool DesktopHasProgramFor(const QString& mimeType)
{
    const QString xdgMime = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (xdgMime.isEmpty() || mimeType.isEmpty())
        return false;
    QProcess query;
    query.start(xdgMime, {QStringLiteral("query"), QStringLiteral("default"), mimeType});
    const bool answered = query.waitForFinished(3000);
    // A process that could not be started ends here as well. One that hangs is killed and given
    // another second to end, so the wait is limited to about four seconds.
    if (!answered) {
        query.kill();
        query.waitForFinished(1000);
        return false;
    }
    // Success with empty output means that no default program is set, so the exit code alone is
    // not enough.
    return query.exitStatus() == QProcess::NormalExit && query.exitCode() == 0
           && !query.readAllStandardOutput().trimmed().isEmpty();
}

bool SpreadsheetProgramOnPath()
{
    for (const char* name : {"libreoffice", "soffice", "localc", "et", "wps", "gnumeric", "onlyoffice-desktopeditors"})
        if (!QStandardPaths::findExecutable(QString::fromLatin1(name)).isEmpty())
            return true;
    return false;
}

QString MimeTypeOf(const QString& path)
{
    // Only the name is matched, so the file need not exist or be readable.
    return QMimeDatabase().mimeTypeForFile(path, QMimeDatabase::MatchExtension).name();
}

bool IsWorkbook(const QString& mimeType)
{
    // Matches "application/vnd.ms-excel" for .xls, and for .xlsx and .ods the types that contain
    // "spreadsheet".
    return mimeType.contains(QLatin1String("spreadsheet")) || mimeType.contains(QLatin1String("excel"));
}

// The desktop's answer for the type, asked now when it is not kept (outside the lock: the
// question may take seconds).
bool DesktopAnswer(const QString& mimeType)
{
    Kept& s = State();
    {
        const std::lock_guard lock(s.mutex);
        const auto kept = s.answers.constFind(mimeType);
        if (kept != s.answers.constEnd())
            return *kept;
    }
    // Two threads may ask about the same type at once; both get an answer and the later one is
    // kept.
    bool has = DesktopHasProgramFor(mimeType);
    if (!has && IsWorkbook(mimeType))
        has = SpreadsheetProgramOnPath();
    const std::lock_guard lock(s.mutex);
    // A "no" is kept like a "yes", so a program installed later goes unnoticed until
    // SetFileProgram clears the answers or the program restarts.
    s.answers.insert(mimeType, has);
    return has;
}

} // namespace

CFileProgram SetFileProgram(CFileProgram program)
{
    Kept& s = State();
    const std::lock_guard lock(s.mutex);
    CFileProgram old = std::move(s.program);
    s.program = std::move(program);
    s.answers.clear();
    return old;
}

bool HasFileProgram(const QString& path)
{
    std::function<bool(const QString&)> exists;
    {
        Kept& s = State();
        const std::lock_guard lock(s.mutex);
        // The function is copied under the lock and called after it: it may then call into this
        // module without a deadlock, and a replacement meanwhile does not destroy it.
        exists = s.program.exists;
    }
    if (exists)
        return exists(path);
    return DesktopAnswer(MimeTypeOf(path));
}

bool FileProgramKnown(const QString& path)
{
    const QString type = MimeTypeOf(path);
    Kept& s = State();
    const std::lock_guard lock(s.mutex);
    return bool(s.program.exists) || s.answers.contains(type);
}

void LearnFileProgram(const QString& path)
{
    // The result is dropped; what counts is the answer that DesktopAnswer keeps on the way.
    HasFileProgram(path);
}

bool OpenWithFileProgram(const QString& path)
{
    std::function<bool(const QString&)> open;
    {
        Kept& s = State();
        const std::lock_guard lock(s.mutex);
        open = s.program.open;
    }
    if (open)
        return open(path);
    // fromLocalFile keeps characters such as '#' and '%' as part of the file name, where parsing
    // the path as a URL would give them a meaning.
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}
