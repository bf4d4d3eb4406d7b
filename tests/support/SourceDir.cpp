#include "support/SourceDir.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

namespace TestFiles {

namespace {

// The source tree the build folder was configured from: CMAKE_HOME_DIRECTORY in the
// CMakeCache.txt of the first folder above the program that has one.
QString ConfiguredSourceDir()
{
    QDir dir(QCoreApplication::applicationDirPath());
    for (int up = 0; up < 4; ++up) {
        QFile cache(dir.filePath(QStringLiteral("CMakeCache.txt")));
        if (cache.open(QIODevice::ReadOnly)) {
            const QByteArray key("CMAKE_HOME_DIRECTORY:INTERNAL=");
            while (!cache.atEnd()) {
                const QByteArray line = cache.readLine().trimmed();
                if (line.startsWith(key))
                    return QString::fromUtf8(line.mid(key.size()));
            }
            return {};
        }
        if (!dir.cdUp())
            break;
    }
    return {};
}

} // namespace

QString SourceDir()
{
    QString dir = qEnvironmentVariable("VENDARON_SOURCE_DIR");
    if (dir.isEmpty())
        dir = ConfiguredSourceDir();
    while (dir.size() > 1 && dir.endsWith(QLatin1Char('/')))
        dir.chop(1);
    return dir;
}

QString SourcePath(const QString& relative)
{
    return SourceDir() + QLatin1Char('/') + relative;
}

} // namespace TestFiles
