#include "db/DbOpen.h"

#include "db/PgEngine.h"
#include "db/SqliteEngine.h"

#include <QFileInfo>

namespace {
DbRedirect& Redirect()
{
    static DbRedirect r;
    return r;
}
} // namespace

bool DbIsServerLocation(const QString& location)
{
    return location.startsWith(QLatin1String(kDbServerPrefix));
}

QString DbServerLocation(const QString& conninfo)
{
    return QLatin1String(kDbServerPrefix) + conninfo;
}

QString DbServerConninfo(const QString& location)
{
    return DbIsServerLocation(location) ? location.mid(int(qstrlen(kDbServerPrefix))) : QString();
}

void DbSetRedirect(DbRedirect redirect)
{
    Redirect() = std::move(redirect);
}

QString DbConninfoValue(const QString& value)
{
    QString v = value;
    v.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    v.replace(QLatin1Char('\''), QLatin1String("\\'"));
    return QLatin1Char('\'') + v + QLatin1Char('\'');
}

std::unique_ptr<CDbEngine> DbOpenEngine(const QString& location, bool create)
{
    if (DbIsServerLocation(location)) {
        if (create)
            throw CDbException(QStringLiteral("服务器上的数据库由帐套模板建立"));
        return std::make_unique<CPgEngine>(DbServerConninfo(location));
    }
    if (Redirect()) {
        const QString conninfo = Redirect()(location, create);
        if (!conninfo.isEmpty())
            return std::make_unique<CPgEngine>(conninfo);
    }
    if (create) {
        if (QFileInfo::exists(location))
            throw CDbException(QStringLiteral("文件“%1”已存在。").arg(location));
    } else if (!QFileInfo(location).isFile()) {
        throw CDbException(QStringLiteral("找不到文件“%1”。").arg(location));
    }
    return std::make_unique<CSqliteEngine>(location, create);
}
