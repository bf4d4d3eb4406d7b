#include "core/FileProgram.h"

#include <QDesktopServices>
#include <QMimeDatabase>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace {

CFileProgram& Program()
{
    static CFileProgram program;
    return program;
}

// The desktop's program for the MIME type, asked of xdg-mime.
bool DesktopHasProgramFor(const QString& mimeType)
{
    const QString xdgMime = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (xdgMime.isEmpty() || mimeType.isEmpty())
        return false;
    QProcess query;
    query.start(xdgMime, {QStringLiteral("query"), QStringLiteral("default"), mimeType});
    return query.waitForFinished(3000) && query.exitStatus() == QProcess::NormalExit && query.exitCode() == 0
           && !query.readAllStandardOutput().trimmed().isEmpty();
}

bool SpreadsheetProgramOnPath()
{
    for (const char* name : {"libreoffice", "soffice", "localc", "et", "wps", "gnumeric", "onlyoffice-desktopeditors"})
        if (!QStandardPaths::findExecutable(QString::fromLatin1(name)).isEmpty())
            return true;
    return false;
}

} // namespace

CFileProgram SetFileProgram(CFileProgram program)
{
    CFileProgram old = std::move(Program());
    Program() = std::move(program);
    return old;
}

bool HasFileProgram(const QString& path)
{
    if (Program().exists)
        return Program().exists(path);
    const QMimeType type = QMimeDatabase().mimeTypeForFile(path, QMimeDatabase::MatchExtension);
    if (DesktopHasProgramFor(type.name()))
        return true;
    const bool workbook = type.name().contains(QLatin1String("spreadsheet")) || type.name().contains(QLatin1String("excel"));
    return workbook && SpreadsheetProgramOnPath();
}

bool OpenWithFileProgram(const QString& path)
{
    if (Program().open)
        return Program().open(path);
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}
