/*
 * Sends the tests' database files to PostgreSQL when the pg engine is chosen. Install registers a
 * redirect that turns a path into a conninfo: a path being created gets a copy of the empty
 * template and a marker file, a marker is read back, and a copied marker gets a copied database.
 * CreateSchemaDatabase writes such a marker from the schema template. g_templateMutex guards the
 * cached template names and g_created, the list DropAll works through; it is not recursive, so
 * code holding it must not call a function that locks it.
 */
#include "support/TestEngine.h"

#include "core/SchemaUpgrade.h"
#include "core/VendaronApp.h"
#include "db/Connection.h"
#include "db/DbOpen.h"
#include "db/PgEngine.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSet>

#include <libpq-fe.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QByteArray kMarker = QByteArrayLiteral("VENDARON-PG ");
QAtomicInt g_counter;
QMutex g_templateMutex;
QString g_emptyTemplate, g_schemaTemplate;

// Joins the process id, the clock and a counter, as in vt_4321_56789012_0. The clock part repeats
// after 100000 seconds; the counter keeps apart names made in the same millisecond, the process id
// those of programs running side by side.
QString UniqueName(const char* prefix)
{
    return QStringLiteral("%1_%2_%3_%4")
        .arg(QLatin1String(prefix))
        .arg(::getpid())
        .arg(QDateTime::currentMSecsSinceEpoch() % 100000000)
        .arg(g_counter.fetchAndAddRelaxed(1));
}

// Builds a template database once per server: made under a temporary name, filled, then
// renamed, so that test programs starting side by side never copy a half-made one.
QString EnsureTemplate(const QString& name, const QString& base,
                       const std::function<void(const QString& conninfo)>& fill)
{
    const QString admin = TestEngine::AdminConninfo();
    // Only the rename below gives a database this name, so finding it means it was completely
    // filled.
    if (CPgEngine::DatabaseExists(admin, name))
        return name;
    const QString tmp = UniqueName("vtbuild");
    CPgEngine::CreateDatabase(admin, tmp, base);
    try {
        fill(TestEngine::Conninfo(tmp));
        // The rename runs from the maintenance database, because PostgreSQL does not rename the
        // database a session is connected to. It also refuses while other sessions use it, so fill
        // must leave none open.
        CPgEngine engine(admin);
        engine.ExecRaw(QStringLiteral("ALTER DATABASE %1 RENAME TO %2")
                           .arg(CPgEngine::QuoteIdent(tmp), CPgEngine::QuoteIdent(name)));
    } catch (const CDbException&) {
        // Reached when the filling failed or another program renamed its own build first. The
        // half-made database goes either way; if the wanted name exists by now it is used,
        // otherwise the error goes on to the caller.
        CPgEngine::DropDatabase(admin, tmp);
        if (!CPgEngine::DatabaseExists(admin, name))
            throw;
    }
    return name;
}

QString EmptyTemplate()
{
    // Held through the whole build, so a second thread waits and then finds the name cached.
    QMutexLocker lock(&g_templateMutex);
    if (g_emptyTemplate.isEmpty())
        g_emptyTemplate = EnsureTemplate(QStringLiteral("vendaron_empty"), QStringLiteral("template0"), [](const QString& conninfo) {
            CPgEngine engine(conninfo);
            engine.ExecRaw(QStringLiteral("CREATE EXTENSION IF NOT EXISTS citext"));
        });
    return g_emptyTemplate;
}

QString SchemaTemplate()
{
    QMutexLocker lock(&g_templateMutex);
    if (g_schemaTemplate.isEmpty()) {
        QFile res(QStringLiteral(":/schema/template.sql"));
        if (!res.open(QIODevice::ReadOnly))
            throw CDbException(QStringLiteral("缺少数据库结构资源"));
        const QByteArray script = res.readAll();
        // the name changes with the script and with the versions the upgrade stamps
        const QByteArray versions = QByteArray::number(SCHEMA_VERSION) + '.' +
                                    QByteArray::number(SERVER_OBJECTS_VERSION);
        // Twelve hex digits keep the name short: 16 characters of prefix and 12 of hash make 28,
        // well under PostgreSQL's limit of 63 bytes.
        const QString hash = QString::fromLatin1(
            QCryptographicHash::hash(script + versions, QCryptographicHash::Sha1).toHex().left(12));
        // EmptyTemplate locks the same mutex, so holding it here would deadlock. A thread that
        // gets in between arrives at the same hash, and EnsureTemplate then finds the database by
        // its name.
        lock.unlock();
        const QString empty = EmptyTemplate();
        lock.relock();
        g_schemaTemplate = EnsureTemplate(QStringLiteral("vendaron_schema_") + hash, empty, [&](const QString& conninfo) {
            CDbConnection conn;
            conn.Open(DbServerLocation(conninfo));
            CUnitOfWork work(conn);
            conn.ExecuteScript(QString::fromUtf8(script));
            work.Commit();
            // made as a server account set is made: its own objects and the version stamp,
            // which every copy keeps, so a test's first open finds its database current
            SchemaUpgrade::UpgradeSchema(conn);
            // Closed before EnsureTemplate renames the database, which an open session would
            // prevent.
            conn.Close();
        });
    }
    return g_schemaTemplate;
}

// A marker names its database and the file's inode when it was written: a marker in
// another file (another inode) is a copy of the file and gets a database of its own,
// while a renamed file keeps its inode and its database.
quint64 InodeOf(const QString& path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? quint64(st.st_ino) : 0;
}

// Writes two lines: the prefix with the database name, then the file's inode number. Truncating a
// file keeps its inode, so a marker rewritten in place still matches itself.
void WriteMarker(const QString& path, const QString& database)
{
    for (int pass = 0; pass < 2; ++pass) {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw CDbException(QStringLiteral("无法写入“%1”").arg(path));
        f.write(kMarker + database.toUtf8() + '\n' + QByteArray::number(InodeOf(path)) + '\n');
    }
}

// The inode on the marker's second line, or 0 when the file can't be opened or has one line only.
// The read stops at 4000 bytes, so a large file is not loaded whole.
quint64 MarkerInode(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> lines = f.read(4000).split('\n');
    return lines.size() > 1 ? lines[1].toULongLong() : 0;
}

QStringList g_created; // databases this process made and has not dropped yet

// The name is recorded only after the database exists, so a failed creation leaves nothing for
// DropAll to drop.
QString NewDatabase(const QString& templateName)
{
    const QString name = UniqueName("vt");
    CPgEngine::CreateDatabase(TestEngine::AdminConninfo(), name, templateName);
    QMutexLocker lock(&g_templateMutex);
    g_created << name;
    return name;
}

// Failures are logged and not thrown, since this also runs from the destructor of CTempHome. The
// name leaves g_created even then, so DropAll does not try it again.
void Drop(const QString& name)
{
    try {
        CPgEngine::DropDatabase(TestEngine::AdminConninfo(), name);
    } catch (const CDbException& e) {
        qWarning("%s", qPrintable(e.Description()));
    }
    QMutexLocker lock(&g_templateMutex);
    g_created.removeAll(name);
}

} // namespace

namespace TestEngine {

bool IsPg()
{
    // Read once per process: the variable must be set before the first call, and a later change
    // has no effect.
    static const bool pg = qgetenv("VENDARON_TEST_ENGINE") == "pg";
    return pg;
}

QString Name()
{
    return IsPg() ? QStringLiteral("pg") : QStringLiteral("sqlite");
}

QString AdminConninfo()
{
    return Conninfo(QStringLiteral("postgres"));
}

QString Conninfo(const QString& database)
{
    return QStringLiteral("dbname=") + DbConninfoValue(database);
}

QString SuperuserConninfo(const QString& database)
{
    const QByteArray user = qgetenv("VENDARON_PG_ADMIN_USER");
    if (user.isEmpty())
        throw CDbException(QStringLiteral("VENDARON_PG_ADMIN_USER names no superuser of the test server "
                                          "(scripts/pg-test-cluster.sh start prints it)"));
    // A user given in the conninfo takes precedence over PGUSER, so only these connections log in
    // as the superuser.
    return Conninfo(database) + QStringLiteral(" user=") + DbConninfoValue(QString::fromUtf8(user));
}

void LetSetParameter(const QString& role, const QString& parameter)
{
    static QMutex mutex;
    static QSet<QString> done;
    QMutexLocker lock(&mutex);
    // The null character keeps pairs apart that would otherwise join to the same text, such as
    // "ab" with "c" and "a" with "bc".
    const QString key = role + QChar(0) + parameter;
    if (done.contains(key))
        return;
    CPgEngine admin(SuperuserConninfo(QStringLiteral("postgres")));
    admin.ExecRaw(QStringLiteral("GRANT SET ON PARAMETER %1 TO %2").arg(parameter, CPgEngine::QuoteIdent(role)));
    // Recorded after the grant, so a grant that throws is tried again at the next call.
    done.insert(key);
}

// Empty for a file that is absent, unreadable or does not begin with the prefix; callers take all
// three as no marker.
QString MarkerDatabase(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray head = f.read(4000);
    if (!head.startsWith(kMarker))
        return {};
    return QString::fromUtf8(head.mid(kMarker.size()).split('\n').first().trimmed());
}

void Install()
{
    if (!IsPg())
        return;
    if (qgetenv("PGHOST").isEmpty()) {
        qFatal("VENDARON_TEST_ENGINE=pg needs a PostgreSQL server: run the tests through ./test.sh, or "
               "eval \"$(scripts/pg-test-cluster.sh start)\" first");
    }
    DbSetRedirect([](const QString& path, bool create) -> QString {
        if (create) {
            // A file already at the path is left as it is and gets no server database from here.
            if (QFileInfo::exists(path))
                return {};
            const QString name = NewDatabase(EmptyTemplate());
            WriteMarker(path, name);
            return Conninfo(name);
        }
        const QString name = MarkerDatabase(path);
        if (name.isEmpty())
            return {};
        // A copy made by the file system has the same text but another inode. The database is
        // cloned and the copy's marker rewritten, so later opens of the copy match and clone
        // nothing more.
        if (MarkerInode(path) != InodeOf(path)) {
            // the file was copied: the copy gets a database of its own
            const QString copy = NewDatabase(name);
            WriteMarker(path, copy);
            return Conninfo(copy);
        }
        return Conninfo(name);
    });
}

void CreateSchemaDatabase(const QString& path)
{
    if (!IsPg()) {
        CVendaronApp::CreateDatabaseFromSchema(path);
        return;
    }
    // The old database is dropped first, because the new marker overwrites the only record of its
    // name in the folder.
    const QString old = MarkerDatabase(path);
    if (!old.isEmpty())
        Drop(old);
    WriteMarker(path, NewDatabase(SchemaTemplate()));
}

QStringList DatabasesUnder(const QString& dir)
{
    QStringList names;
    if (!IsPg() || dir.isEmpty())
        return names;
    QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString name = MarkerDatabase(it.next());
        // A marker copied but never opened still names the original's database, so one name can
        // turn up twice.
        if (!name.isEmpty() && !names.contains(name))
            names << name;
    }
    return names;
}

void DropDatabasesUnder(const QString& dir)
{
    for (const QString& name : DatabasesUnder(dir))
        Drop(name);
}

void RefuseWrites(CDbConnection& conn, const QString& table, const QString& event, const QString& condition,
                  const QString& message)
{
    if (conn.IsServer()) {
        // The texts go into the SQL unescaped: message must hold no single quote and, for RAISE,
        // no percent sign. The function and trigger are named after the table, so a table can take
        // one refusal per database.
        conn.Engine()->ExecRaw(
            QStringLiteral("CREATE FUNCTION 拒绝_%1() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN RAISE EXCEPTION '%2'; "
                           "END $$; CREATE TRIGGER 拒绝_%1 BEFORE %3 ON %1 FOR EACH ROW %4 EXECUTE FUNCTION 拒绝_%1()")
                .arg(table, message, event,
                     condition.isEmpty() ? QString() : QStringLiteral("WHEN (%1)").arg(condition)));
    } else {
        // SQLite needs no function: the trigger's body raises the error itself, and ABORT undoes
        // the statement that fired it.
        conn.Execute(QStringLiteral("CREATE TRIGGER 拒绝_%1 BEFORE %2 ON %1 %3 BEGIN SELECT RAISE(ABORT, '%4'); END")
                         .arg(table, event,
                              condition.isEmpty() ? QString() : QStringLiteral("WHEN %1").arg(condition), message));
    }
}

void DropAll()
{
    QStringList names;
    {
        // Works on a copy, because Drop locks this mutex and removes names from g_created while
        // the loop runs.
        QMutexLocker lock(&g_templateMutex);
        names = g_created;
    }
    for (const QString& name : names)
        Drop(name);
    if (!IsPg())
        return;
    // the free query's server roles (db/PgQueryRoles.h) whose databases are gone: a role is
    // cluster-wide, and one of a database still in use holds its grants there
    try {
        CPgEngine admin(AdminConninfo());
        // quote_ident makes the names ready to be put into DROP ROLE below as they come. A role
        // that pg_shdepend still mentions is left out, since some database holds objects or grants
        // of it.
        PGresult* res = admin.Run(
            QStringLiteral("SELECT quote_ident(r.rolname) FROM pg_roles r WHERE r.rolname ~ '^vq_[0-9a-f]{32}$' "
                           "AND NOT EXISTS (SELECT 1 FROM pg_shdepend d WHERE d.refclassid = 'pg_authid'::regclass "
                           "AND d.refobjid = r.oid)"),
            {});
        QStringList roles;
        for (int r = 0; r < PQntuples(res); ++r)
            roles << QString::fromUtf8(PQgetvalue(res, r, 0));
        PQclear(res);
        for (const QString& role : roles) {
            try {
                admin.ExecRaw(QStringLiteral("DROP ROLE IF EXISTS %1").arg(role));
            } catch (const CDbException&) {
                // taken meanwhile by another test program's database
            }
        }
    } catch (const CDbException& e) {
        qWarning("%s", qPrintable(e.Description()));
    }
}

} // namespace TestEngine
