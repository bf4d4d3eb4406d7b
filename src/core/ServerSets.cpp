// Account sets on a database server: names, connection texts, making a set from the template.
#include "core/ServerSets.h"

#include "core/SchemaUpgrade.h"
#include "db/Connection.h"
#include "db/DbOpen.h"
#include "db/PgEngine.h"

#include <QCryptographicHash>

namespace ServerSets {

namespace {

QString& Prefix()
{
    static QString prefix = QStringLiteral("qelvo");
    return prefix;
}
// The key of the server-wide lock held while databases are made (an advisory lock of the
// maintenance database, so that two workstations starting at once make each one once).
constexpr qint64 kCreateLockKey = 0x56454E4443524541LL; // "VENDCREA"
constexpr int kMaxNameBytes = 63;                        // longer names are cut by the server

QString MaintenanceConninfo(const QString& serverText)
{
    return Conninfo(serverText, QStringLiteral("postgres"));
}

void MakeTemplate(const QString& serverText)
{
    const QString admin = MaintenanceConninfo(serverText);
    const QString name = TemplateDatabaseName();
    if (CPgEngine::DatabaseExists(admin, name))
        return;
    // Filled under another name and renamed when complete, so that a set is never made from
    // a half-made template.
    const QString building = name + QStringLiteral("_new");
    CPgEngine::DropDatabase(admin, building);
    CPgEngine::CreateDatabase(admin, building, QStringLiteral("template0"));
    try {
        CDbConnection conn;
        conn.Open(DbServerLocation(Conninfo(serverText, building)));
        FillFromTemplate(conn);
        conn.Close();
        CPgEngine::RenameDatabases(admin, {{building, name}});
    } catch (const CDbException&) {
        try {
            CPgEngine::DropDatabase(admin, building);
        } catch (const CDbException&) {
        }
        throw;
    }
}

} // namespace

void FillFromTemplate(CDbConnection& conn)
{
    conn.Engine()->ExecRaw(QStringLiteral("CREATE EXTENSION IF NOT EXISTS citext"));
    {
        CUnitOfWork work(conn);
        conn.ExecuteScript(SchemaUpgrade::TemplateScript());
        work.Commit();
    }
    SchemaUpgrade::UpgradeSchema(conn); // version stamp and the server's own objects
}

void SetDatabasePrefix(const QString& prefix)
{
    Prefix() = prefix;
}

QString DatabaseName(const QString& setName)
{
    if (setName.isEmpty())
        return Prefix();
    const QString name = Prefix() + QLatin1Char('_') + setName;
    if (name.toUtf8().size() <= kMaxNameBytes)
        return name;
    return Prefix() + QStringLiteral("_")
         + QString::fromLatin1(QCryptographicHash::hash(setName.toUtf8(), QCryptographicHash::Sha1).toHex().left(32));
}

QString TemplateDatabaseName()
{
    return Prefix() + QStringLiteral("_template");
}

QString Conninfo(const QString& serverText, const QString& database)
{
    QString host, port;
    if (!DbParseServerText(serverText, host, port))
        throw CDbException(QStringLiteral("服务器地址“%1”不正确").arg(serverText));
    QString info = QStringLiteral("host=") + DbConninfoValue(host);
    if (!port.isEmpty())
        info += QStringLiteral(" port=") + port;
    info += QStringLiteral(" dbname=") + DbConninfoValue(database);
    // No sslmode or channel_binding here: a setting in the text would override the
    // administrator's PGSSLMODE, PGCHANNELBINDING and service file (see the README).
    info += QStringLiteral(" connect_timeout=10 application_name=vendaron");
    return info;
}

QString Location(const QString& serverText, const QString& setName)
{
    return DbServerLocation(Conninfo(serverText, DatabaseName(setName)));
}

QString Describe(const QString& serverText, const QString& setName)
{
    return QStringLiteral("%1 (数据库 %2)").arg(serverText, DatabaseName(setName));
}

bool Exists(const QString& serverText, const QString& setName)
{
    return CPgEngine::DatabaseExists(MaintenanceConninfo(serverText), DatabaseName(setName));
}

void Create(const QString& serverText, const QString& setName)
{
    CPgEngine lock(MaintenanceConninfo(serverText));
    // another workstation making a set holds the lock for as long as that takes: a longer
    // wait than a save's, but not for ever
    lock.ExecRaw(QStringLiteral("SET lock_timeout='120s'"));
    lock.ExecRaw(QStringLiteral("SELECT pg_advisory_lock(%1)").arg(kCreateLockKey));
    try {
        MakeTemplate(serverText);
        const QString admin = MaintenanceConninfo(serverText);
        const QString name = DatabaseName(setName);
        if (!CPgEngine::DatabaseExists(admin, name))
            CPgEngine::CreateDatabase(admin, name, TemplateDatabaseName());
    } catch (...) {
        lock.ExecRaw(QStringLiteral("SELECT pg_advisory_unlock(%1)").arg(kCreateLockKey));
        throw;
    }
    lock.ExecRaw(QStringLiteral("SELECT pg_advisory_unlock(%1)").arg(kCreateLockKey));
}

} // namespace ServerSets
