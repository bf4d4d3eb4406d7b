/*
 * Turns a location text into an open engine. A text with the server prefix goes to PostgreSQL;
 * another text is a file path, which an installed redirect may still send to a server before
 * SQLite gets it. The rest answers questions about a location: how to quote its conninfo values,
 * what filesystem it lies on, what host and port a typed text names. The redirect and the probe
 * are process-wide and have no lock, so set them while no other thread uses these functions.
 */
#include "db/DbOpen.h"

#include "db/PgEngine.h"
#include "db/SqliteEngine.h"

#include <QDir>
#include <QFileInfo>

#include <sys/vfs.h>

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

// Backslashes are doubled first; done second, that step would also double the ones put before the
// quotes. a'b\c becomes 'a\'b\\c'.
QString DbConninfoValue(const QString& value)
{
    QString v = value;
    v.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    v.replace(QLatin1Char('\''), QLatin1String("\\'"));
    return QLatin1Char('\'') + v + QLatin1Char('\'');
}

// Asks the redirect with create off, so that the question itself makes no database.
bool DbOpensServer(const QString& location)
{
    return DbIsServerLocation(location) || (Redirect() && !Redirect()(location, false).isEmpty());
}

std::unique_ptr<CDbEngine> DbOpenEngine(const QString& location, bool create, const CDbLogin& login)
{
    if (DbIsServerLocation(location)) {
        if (create)
            throw CDbException(QStringLiteral("服务器上的数据库由帐套模板建立"));
        return std::make_unique<CPgEngine>(DbServerConninfo(location), login);
    }
    if (Redirect()) {
        const QString conninfo = Redirect()(location, create);
        if (!conninfo.isEmpty())
            return std::make_unique<CPgEngine>(conninfo, login);
    }
    // Checked only after the redirect had its turn: a path sent to a server may carry a login.
    if (!login.IsEmpty())
        throw CDbException(QStringLiteral("数据库文件没有登录角色"));
    if (create) {
        // exists is also true for a folder and isFile is not, so a folder's name is refused both
        // here and below.
        if (QFileInfo::exists(location))
            throw CDbException(QStringLiteral("文件“%1”已存在。").arg(location));
    } else if (!QFileInfo(location).isFile()) {
        throw CDbException(QStringLiteral("找不到文件“%1”。").arg(location));
    }
    return std::make_unique<CSqliteEngine>(location, create);
}

namespace {
DbFilesystemProbe& Probe()
{
    static DbFilesystemProbe p;
    return p;
}
} // namespace

void DbSetFilesystemProbe(DbFilesystemProbe probe)
{
    Probe() = std::move(probe);
}

QString DbFilesystemKind(const QString& path)
{
    if (Probe())
        return Probe()(path);
    // The file itself, or the nearest folder that exists.
    QFileInfo fi(path);
    QString where = fi.exists() ? fi.absoluteFilePath() : fi.absolutePath();
    // Climbs until something exists, since statfs needs a real path: for /mnt/share/new/a.db
    // without the folder new it asks about /mnt/share.
    while (!QFileInfo::exists(where) && where != QDir::rootPath())
        where = QFileInfo(where).absolutePath();
    struct statfs st {};
    // A failed query counts as local, so "local" can also mean unknown.
    if (::statfs(QFile::encodeName(where).constData(), &st) != 0)
        return QStringLiteral("local");
    switch (static_cast<unsigned long>(st.f_type)) {
    case 0x6969UL: // NFS
        return QStringLiteral("nfs");
    case 0x517BUL:      // SMB
    case 0xFF534D42UL:  // CIFS
    case 0xFE534D42UL:  // SMB2
        return QStringLiteral("cifs");
    default:
        return QStringLiteral("local");
    }
}

bool DbIsNetworkFilesystem(const QString& path)
{
    const QString kind = DbFilesystemKind(path);
    return kind == QLatin1String("nfs") || kind == QLatin1String("cifs");
}

// Both results are emptied first and set only at the end, so a refused text leaves no half-filled
// pair.
bool DbParseServerText(const QString& textIn, QString& host, QString& port)
{
    const QString text = textIn.trimmed();
    host.clear();
    port.clear();
    if (text.isEmpty())
        return false;
    QString h = text, p;
    if (text.startsWith(QLatin1Char('['))) {
        const int close = text.indexOf(QLatin1Char(']'));
        if (close < 0)
            return false;
        // "[::1]:5433" has its bracket at 4, which gives the host "::1" and leaves ":5433" for the
        // port.
        h = text.mid(1, close - 1);
        const QString rest = text.mid(close + 1);
        if (!rest.isEmpty()) {
            if (!rest.startsWith(QLatin1Char(':')))
                return false;
            p = rest.mid(1);
        }
    } else if (text.count(QLatin1Char(':')) == 1) {
        h = text.section(QLatin1Char(':'), 0, 0);
        p = text.section(QLatin1Char(':'), 1);
    }
    if (h.isEmpty() || h.contains(QLatin1Char(' ')))
        return false;
    // An empty port, as in "srv:", passes and means the default.
    if (!p.isEmpty()) {
        bool ok = false;
        const int n = p.toInt(&ok);
        if (!ok || n < 1 || n > 65535)
            return false;
    }
    host = h;
    port = p;
    return true;
}
