#include "support/SourceDir.h"

#include <QDir>

namespace TestFiles {

QString SourceDir()
{
    QString dir = qEnvironmentVariable("VENDARON_SOURCE_DIR");
#ifdef VENDARON_BUILT_SOURCE_DIR
    if (dir.isEmpty())
        dir = QString::fromUtf8(VENDARON_BUILT_SOURCE_DIR);
#endif
    while (dir.size() > 1 && dir.endsWith(QLatin1Char('/')))
        dir.chop(1);
    return dir;
}

QString SourcePath(const QString& relative)
{
    return SourceDir() + QLatin1Char('/') + relative;
}

} // namespace TestFiles
