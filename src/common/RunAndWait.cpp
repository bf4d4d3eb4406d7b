/*
 * Starts outside programs through QProcess and builds the command for the user's text editor.
 * RunEditorAndWait gets that command from EditorCommand, which tries the environment, then the
 * desktop entry from DefaultTextEditorEntry, then xdg-open, and passes it to RunAndWait.
 * WaitForEnd serves both the waited run and the xdg-mime query. The desktop's answer is kept in
 * one KeptEditor, shared under its mutex until ForgetDesktopTextEditor drops it.
 */
#include "common/RunAndWait.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

#include <mutex>

namespace {

// Waits until the started process has ended, or msTimeout has passed (-1: no limit). On the
// window's thread the wait runs the event loop (the windows keep painting, their input is held
// back): no outside program holds the window. True when the process has ended.
bool WaitForEnd(QProcess& process, int msTimeout)
{
    // waitForFinished answers false for a process that is no longer running, so an ended one is
    // reported here first.
    if (process.state() == QProcess::NotRunning)
        return true;
    QCoreApplication* app = QCoreApplication::instance();
    if (app && QThread::currentThread() == app->thread()) {
        QEventLoop loop;
        QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
        // An error such as a crash also leaves the loop; the state check after it decides whether
        // the process is really gone.
        QObject::connect(&process, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
        QTimer limit;
        limit.setSingleShot(true);
        QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
        if (msTimeout >= 0)
            limit.start(msTimeout);
        // With no limit, only a signal of a running process ends this loop, so it is not entered
        // for one that has already stopped.
        if (process.state() != QProcess::NotRunning)
            loop.exec(QEventLoop::ExcludeUserInputEvents);
        if (process.state() == QProcess::NotRunning)
            return true;
        // A single-shot timer is inactive once it has fired. If it is still active, something else
        // ended the loop and the blocking wait below takes over.
        if (msTimeout >= 0 && !limit.isActive())
            return false; // timed out
    }
    return process.waitForFinished(msTimeout);
}

// The desktop's text editor, asked once per run (the question may take seconds).
struct KeptEditor {
    std::mutex mutex;
    // Kept apart from entry because an empty answer counts too: a desktop without an editor is not
    // asked again.
    bool known = false;
    QString entry;
};

KeptEditor& Kept()
{
    static KeptEditor kept;
    return kept;
}

// The desktop entry that opens plain text, as the desktop's MIME database says.
QString AskDesktopTextEditor()
{
    const QString xdgMime = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (xdgMime.isEmpty())
        return {};
    QProcess query;
    // On success this prints the file name of a desktop entry, such as "editor.desktop", not a
    // path.
    query.start(xdgMime, {QStringLiteral("query"), QStringLiteral("default"), QStringLiteral("text/plain")});
    if (!query.waitForStarted(5000))
        return {};
    if (!WaitForEnd(query, 5000)) {
        // kill only requests the end; the short wait lets the process go before query is
        // destroyed.
        query.kill();
        query.waitForFinished(1000);
        return {};
    }
    if (query.exitStatus() != QProcess::NormalExit || query.exitCode() != 0)
        return {};
    const QString id = QString::fromUtf8(query.readAllStandardOutput()).trimmed();
    // A slash would let the lookup leave the applications folders, so only a bare file name is
    // accepted.
    if (id.isEmpty() || id.contains(QLatin1Char('/')))
        return {};
    return QStandardPaths::locate(QStandardPaths::ApplicationsLocation, id);
}

QString DefaultTextEditorEntry()
{
    KeptEditor& kept = Kept();
    {
        const std::lock_guard lock(kept.mutex);
        if (kept.known)
            return kept.entry;
    }
    // The wait may run the event loop, and a handler there can come back into this function.
    // Holding the non-recursive mutex would then block the thread on itself. Two callers may
    // therefore both ask, and the later answer is the one kept.
    const QString entry = AskDesktopTextEditor(); // outside the lock: it waits
    const std::lock_guard lock(kept.mutex);
    kept.known = true;
    kept.entry = entry;
    return entry;
}

QString DesktopEntryExec(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    // Other groups, such as one for an extra action of the program, can have an Exec line of their
    // own; only the one under [Desktop Entry] counts.
    bool inEntry = false;
    while (!f.atEnd()) {
        const QString line = QString::fromUtf8(f.readLine()).trimmed();
        if (line.startsWith(QLatin1Char('[')))
            inEntry = line == QLatin1String("[Desktop Entry]");
        else if (inEntry && line.startsWith(QLatin1String("Exec=")))
            return line.mid(5);
    }
    return {};
}

} // namespace

QStringList DesktopExecCommand(const QString& exec, const QString& filePath)
{
    QStringList out;
    bool fileGiven = false;
    // Example: "editor --new %U" with /tmp/a.txt gives editor, --new, /tmp/a.txt. The value is
    // split before the path goes in, so blanks in the path cannot split it.
    for (const QString& arg : QProcess::splitCommand(exec)) {
        if (arg == QLatin1String("%f") || arg == QLatin1String("%F") || arg == QLatin1String("%u")
            || arg == QLatin1String("%U")) {
            out << filePath;
            fileGiven = true;
            continue;
        }
        QString a;
        for (int i = 0; i < arg.size(); ++i) {
            if (arg[i] == QLatin1Char('%') && i + 1 < arg.size()) {
                if (arg[i + 1] == QLatin1Char('%'))
                    a += QLatin1Char('%');
                ++i; // any other field code is dropped
                continue;
            }
            a += arg[i];
        }
        // An argument that held only a dropped code, such as "%i", vanishes instead of reaching
        // the program as an empty string.
        if (!a.isEmpty())
            out << a;
    }
    // Tested before the path is appended; otherwise an empty Exec value would make the file itself
    // the program to run.
    if (out.isEmpty())
        return {};
    if (!fileGiven)
        out << filePath;
    return out;
}

QStringList EditorCommand(const QString& filePath)
{
    // A variable that is unset, blank or splits into nothing passes the choice on to the next
    // source.
    for (const char* var : {"VISUAL", "EDITOR"}) {
        const QString value = qEnvironmentVariable(var).trimmed();
        if (value.isEmpty())
            continue;
        QStringList cmd = QProcess::splitCommand(value);
        if (cmd.isEmpty())
            continue;
        cmd << filePath;
        return cmd;
    }
    const QString entry = DefaultTextEditorEntry();
    if (!entry.isEmpty()) {
        const QStringList cmd = DesktopExecCommand(DesktopEntryExec(entry), filePath);
        if (!cmd.isEmpty())
            return cmd;
    }
    // the desktop's opener as the last resort (it may return before the editor ends)
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (!opener.isEmpty())
        return {opener, filePath};
    return {};
}

quint32 RunAndWait(const QString& program, const QStringList& arguments, int nWait)
{
    if (program.isEmpty())
        return 0;
    if (nWait != 1) {
        // A detached program outlives this one and its exit code is never seen, so only the
        // process id can be returned.
        qint64 pid = 0;
        if (!QProcess::startDetached(program, arguments, QString(), &pid))
            return 0;
        return nWait == 0 || nWait == 2 ? quint32(pid) : 0;
    }

    QProcess process;
    // The program shares this one's console for output and input, which an editor running in a
    // terminal needs.
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.setInputChannelMode(QProcess::ForwardedInputChannel);
    process.start(program, arguments);
    if (!process.waitForStarted(-1))
        return 0;
    WaitForEnd(process, -1);
    // A crash gives 0, the same value as a normal exit with code 0 or a failed start; callers
    // cannot tell these apart.
    if (process.exitStatus() != QProcess::NormalExit)
        return 0;
    return quint32(process.exitCode());
}

void ForgetDesktopTextEditor()
{
    KeptEditor& kept = Kept();
    const std::lock_guard lock(kept.mutex);
    kept.known = false;
    kept.entry.clear();
}

quint32 RunEditorAndWait(const QString& filePath, int nWait)
{
    const QStringList cmd = EditorCommand(filePath);
    if (cmd.isEmpty())
        return 0;
    return RunAndWait(cmd.first(), cmd.mid(1), nWait);
}
