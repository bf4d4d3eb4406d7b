#include "common/RunAndWait.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

namespace {

// The desktop entry that opens plain text, as the desktop's MIME database says.
QString DefaultTextEditorEntry()
{
    const QString xdgMime = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (xdgMime.isEmpty())
        return {};
    QProcess query;
    query.start(xdgMime, {QStringLiteral("query"), QStringLiteral("default"), QStringLiteral("text/plain")});
    if (!query.waitForFinished(5000) || query.exitStatus() != QProcess::NormalExit || query.exitCode() != 0)
        return {};
    const QString id = QString::fromUtf8(query.readAllStandardOutput()).trimmed();
    if (id.isEmpty() || id.contains(QLatin1Char('/')))
        return {};
    return QStandardPaths::locate(QStandardPaths::ApplicationsLocation, id);
}

QString DesktopEntryExec(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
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
        if (!a.isEmpty())
            out << a;
    }
    if (out.isEmpty())
        return {};
    if (!fileGiven)
        out << filePath;
    return out;
}

QStringList EditorCommand(const QString& filePath)
{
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
        qint64 pid = 0;
        if (!QProcess::startDetached(program, arguments, QString(), &pid))
            return 0;
        return nWait == 0 || nWait == 2 ? quint32(pid) : 0;
    }

    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.setInputChannelMode(QProcess::ForwardedInputChannel);
    process.start(program, arguments);
    if (!process.waitForStarted(-1))
        return 0;
    if (process.state() != QProcess::NotRunning) {
        if (QCoreApplication::instance()) {
            // wait with the windows painting, but without their input
            QEventLoop loop;
            QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
            QObject::connect(&process, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
            if (process.state() != QProcess::NotRunning)
                loop.exec(QEventLoop::ExcludeUserInputEvents);
        }
        if (process.state() != QProcess::NotRunning)
            process.waitForFinished(-1);
    }
    if (process.exitStatus() != QProcess::NormalExit)
        return 0;
    return quint32(process.exitCode());
}

quint32 RunEditorAndWait(const QString& filePath, int nWait)
{
    const QStringList cmd = EditorCommand(filePath);
    if (cmd.isEmpty())
        return 0;
    return RunAndWait(cmd.first(), cmd.mid(1), nWait);
}
