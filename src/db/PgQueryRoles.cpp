// The server roles an operator's typed query runs as.
#include "db/PgQueryRoles.h"

#include "db/Connection.h"
#include "db/DbOpen.h"
#include "db/PgEngine.h"

#include <QCryptographicHash>
#include <QHash>
#include <QMutex>
#include <QRegularExpression>

#include <libpq-fe.h>

#include <iterator>
#include <optional>

namespace {

// The lock (of the account set's database) held while a role is made or brought up to date.
constexpr qint64 kRoleLockKey = 0x56454E44524F4C45LL; // "VENDROLE"

// The readable tables once each, in one order: the same set gives the same role.
QStringList Wanted(const QStringList& readable)
{
    QStringList w = readable;
    w.removeDuplicates();
    w.sort();
    return w;
}

QByteArray Joined(const QStringList& names)
{
    return names.join(QLatin1Char('\n')).toUtf8();
}

// Logins known to work, by location and table set.
QMutex g_knownMutex;
QHash<QString, CDbLogin>& Known()
{
    static QHash<QString, CDbLogin> known;
    return known;
}

QString KeyOf(const QString& location, const QStringList& readable)
{
    return location + QChar(0) + Wanted(readable).join(QLatin1Char('\n'));
}

CPgEngine& Server(const CDbConnection& conn)
{
    return static_cast<CPgEngine&>(conn.Eng());
}

// The first value of the first row of a query with text parameters (nullopt: no row or null).
std::optional<QString> Value(CPgEngine& pg, const char* sql, const QList<QByteArray>& params = {})
{
    PGresult* res = pg.Run(QString::fromUtf8(sql), params);
    std::optional<QString> v;
    if (PQntuples(res) > 0 && PQnfields(res) > 0 && !PQgetisnull(res, 0, 0))
        v = QString::fromUtf8(PQgetvalue(res, 0, 0));
    PQclear(res);
    return v;
}

QStringList Column(CPgEngine& pg, const char* sql, const QList<QByteArray>& params)
{
    PGresult* res = pg.Run(QString::fromUtf8(sql), params);
    QStringList out;
    for (int r = 0; r < PQntuples(res); ++r)
        out << QString::fromUtf8(PQgetvalue(res, r, 0));
    PQclear(res);
    return out;
}

bool True(const std::optional<QString>& v)
{
    return v && *v == QLatin1String("t");
}

// Whether the query role named role (any session may ask) is all a query role is: it reads
// exactly the tables of its set (tables, one name a line) and writes none, it stores for its
// sessions nothing but their read-only transactions, it holds no attribute beyond its login
// (no INHERIT, no connection limit), and it connects to this database, which nobody else
// connects to or makes a temporary table in, and no one makes an object in its public schema.
bool IsAsItShouldBe(CPgEngine& pg, const QByteArray& role, const QByteArray& tables)
{
    const std::optional<QString> wrong = Value(
        pg,
        "SELECT (SELECT count(*) FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
        "        WHERE n.nspname NOT IN ('pg_catalog', 'information_schema') AND c.relkind IN ('r','p','v','m','f') "
        "        AND (has_table_privilege(r.oid, c.oid, 'INSERT,UPDATE,DELETE,TRUNCATE,REFERENCES,TRIGGER') "
        "             OR has_table_privilege(r.oid, c.oid, 'SELECT') "
        "                <> (n.nspname = 'public' AND c.relname = ANY(string_to_array($2, chr(10)))))) "
        "     + CASE WHEN (SELECT coalesce(string_agg(s, ',' ORDER BY s), '') FROM pg_db_role_setting d, "
        "                  unnest(d.setconfig) s WHERE d.setrole = r.oid AND d.setdatabase IN "
        "                  (0, (SELECT oid FROM pg_database WHERE datname = current_database()))) "
        "                 = 'default_transaction_read_only=on' THEN 0 ELSE 1 END "
        "     + CASE WHEN r.rolsuper OR r.rolreplication OR r.rolbypassrls OR r.rolcreatedb OR r.rolcreaterole "
        "                 OR r.rolinherit OR NOT r.rolcanlogin OR r.rolconnlimit <> -1 "
        "                 OR r.rolvaliduntil IS DISTINCT FROM 'infinity' THEN 1 ELSE 0 END "
        "     + CASE WHEN has_database_privilege('public', current_database(), 'CONNECT,TEMPORARY') "
        "                 OR has_schema_privilege('public', 'public', 'CREATE') "
        "                 OR NOT has_database_privilege(r.oid, current_database(), 'CONNECT') THEN 1 ELSE 0 END "
        "FROM pg_roles r WHERE r.rolname = $1",
        {role, tables});
    return wrong && *wrong == QLatin1String("0");
}

// The password's SCRAM verifier as an SQL literal: what the server stores and all it receives.
QString Verifier(CPgEngine& pg, const QString& role, const QByteArray& password)
{
    char* verifier = PQencryptPasswordConn(pg.Handle(), password.constData(), role.toUtf8().constData(),
                                           "scram-sha-256");
    if (!verifier)
        throw CDbException(QStringLiteral("无法为查询角色设置密码"));
    char* literal = PQescapeLiteral(pg.Handle(), verifier, strlen(verifier));
    PQfreemem(verifier);
    if (!literal)
        throw CDbException(QStringLiteral("无法为查询角色设置密码"));
    const QString text = QString::fromUtf8(literal);
    PQfreemem(literal);
    return text;
}

// The group every query role is a member of. Made outside any transaction: two databases may
// make it at once, and the loser finds it made.
void EnsureGroup(CPgEngine& pg)
{
    const QByteArray group(PgQueryRoles::kGroup);
    if (Value(pg, "SELECT 1 FROM pg_roles WHERE rolname = $1", {group}))
        return;
    try {
        pg.ExecRaw(QStringLiteral("CREATE ROLE %1 NOLOGIN NOINHERIT").arg(CPgEngine::QuoteIdent(QString::fromUtf8(group))));
    } catch (const CDbException&) {
        if (!Value(pg, "SELECT 1 FROM pg_roles WHERE rolname = $1", {group}))
            throw;
    }
}

// What a new query role is (the attributes not named are a new role's defaults: no superuser,
// no replication, no bypassing of row security).
QString Attributes()
{
    return QStringLiteral("LOGIN NOINHERIT NOCREATEDB NOCREATEROLE CONNECTION LIMIT -1 VALID UNTIL 'infinity'");
}

// The clauses of ALTER ROLE that make an existing role what a query role is (empty: it is).
// The superuser, replication and bypassrls attributes are named only when the role has them:
// only a superuser may name them at all, and the program's role is none.
QString WrongAttributes(CPgEngine& pg, const QByteArray& role)
{
    PGresult* res = pg.Run(QStringLiteral("SELECT rolsuper, rolreplication, rolbypassrls, rolcreatedb, rolcreaterole, "
                                          "rolinherit, NOT rolcanlogin, rolconnlimit <> -1, "
                                          "rolvaliduntil IS DISTINCT FROM 'infinity' FROM pg_roles WHERE rolname = $1"),
                           {role});
    static const char* const fixes[] = {"NOSUPERUSER", "NOREPLICATION", "NOBYPASSRLS", "NOCREATEDB", "NOCREATEROLE",
                                        "NOINHERIT", "LOGIN", "CONNECTION LIMIT -1", "VALID UNTIL 'infinity'"};
    QStringList wrong;
    for (int c = 0; PQntuples(res) > 0 && c < int(std::size(fixes)) && c < PQnfields(res); ++c)
        if (!PQgetisnull(res, 0, c) && qstrcmp(PQgetvalue(res, 0, c), "t") == 0)
            wrong << QLatin1String(fixes[c]);
    PQclear(res);
    return wrong.join(QLatin1Char(' '));
}

// What a query role stores for its sessions (they are read-only by default), whatever it was
// made to store since. Every session sets what the query relies on itself as well
// (CPgEngine's sessions of a login of their own).
void PutBackSettings(CPgEngine& pg, const QString& quotedRole, const QString& database)
{
    pg.ExecRaw(QStringLiteral("ALTER ROLE %1 RESET ALL; ALTER ROLE %1 IN DATABASE %2 RESET ALL; "
                              "ALTER ROLE %1 SET default_transaction_read_only = on")
                   .arg(quotedRole, CPgEngine::QuoteIdent(database)));
}

} // namespace

namespace PgQueryRoles {

QString RoleName(const QString& database, const QStringList& readable)
{
    const QByteArray text = database.toUtf8() + '\0' + Joined(Wanted(readable));
    return QStringLiteral("vq_")
           + QString::fromLatin1(QCryptographicHash::hash(text, QCryptographicHash::Sha256).toHex().left(32));
}

bool IsQueryRole(const QString& user)
{
    static const QRegularExpression name(QStringLiteral("^vq_[0-9a-f]{32}$"));
    return name.match(user).hasMatch();
}

QString CannotMakeRolesText()
{
    return QStringLiteral("服务器上本程序的数据库角色不能建立角色（CREATEROLE），非管理员的查询不能执行："
                          "请按说明书让这个角色可以建立角色。");
}

CDbLogin Prepare(CDbConnection& program, const QStringList& readable, bool newPassword)
{
    CPgEngine& pg = Server(program);
    const QString database = QString::fromUtf8(PQdb(pg.Handle()));
    const QString role = RoleName(database, readable);
    const QString quoted = CPgEngine::QuoteIdent(role);
    const QByteArray roleUtf8 = role.toUtf8(), tables = Joined(Wanted(readable));
    const bool mayMake = True(Value(pg, "SELECT rolsuper OR rolcreaterole FROM pg_roles WHERE rolname = current_user"));
    if (mayMake)
        EnsureGroup(pg);
    CDbLogin login;
    login.user = role;
    login.application = QLatin1String(kApplication);
    pg.ExecRaw(QStringLiteral("BEGIN; SELECT pg_advisory_xact_lock(%1)").arg(kRoleLockKey));
    try {
        const QString store = QStringLiteral("%1.query_roles").arg(QLatin1String(kSchema));
        if (!True(Value(pg, "SELECT to_regclass($1) IS NOT NULL", {store.toUtf8()}))) {
            if (!mayMake)
                throw CDbException(CannotMakeRolesText());
            pg.ExecRaw(QStringLiteral("CREATE SCHEMA IF NOT EXISTS %1; REVOKE ALL ON SCHEMA %1 FROM PUBLIC; "
                                      "CREATE TABLE IF NOT EXISTS %2 (role text PRIMARY KEY, password text NOT NULL); "
                                      "REVOKE ALL ON %2 FROM PUBLIC")
                           .arg(QLatin1String(kSchema), store));
        }
        const bool exists = Value(pg, "SELECT 1 FROM pg_roles WHERE rolname = $1", {roleUtf8}).has_value();
        const std::optional<QString> stored =
            Value(pg, qPrintable(QStringLiteral("SELECT password FROM %1 WHERE role = $1").arg(store)), {roleUtf8});
        if (exists && stored && !newPassword) {
            login.password = stored->toUtf8();
        } else {
            // a new role, or a new password for one whose password is not known here (a
            // restored set: a copy leaves the passwords out)
            if (!mayMake)
                throw CDbException(CannotMakeRolesText());
            // The password is made where it is kept, from the server's strong random numbers:
            // no statement text and no parameter holds it (a server that logs every statement
            // logs none of it), and the server receives it only as its SCRAM verifier.
            const std::optional<QString> made = Value(
                pg,
                qPrintable(QStringLiteral("INSERT INTO %1 (role, password) VALUES ($1, "
                                          "replace(gen_random_uuid()::text || gen_random_uuid()::text, '-', '')) "
                                          "ON CONFLICT (role) DO UPDATE SET password = EXCLUDED.password "
                                          "RETURNING password")
                               .arg(store)),
                {roleUtf8});
            if (!made || made->size() < 32)
                throw CDbException(QStringLiteral("无法为查询角色设置密码"));
            login.password = made->toUtf8();
            const QString verifier = Verifier(pg, role, login.password);
            const QString group = CPgEngine::QuoteIdent(QLatin1String(kGroup));
            if (exists)
                pg.ExecRaw(QStringLiteral("ALTER ROLE %1 WITH %2 PASSWORD %3; GRANT %4 TO %1")
                               .arg(quoted, WrongAttributes(pg, roleUtf8), verifier, group));
            else
                pg.ExecRaw(QStringLiteral("CREATE ROLE %1 WITH %2 PASSWORD %3 IN ROLE %4")
                               .arg(quoted, Attributes(), verifier, group));
            PutBackSettings(pg, quoted, database);
            // the program's role is the role's member, so that it may cancel and end the
            // role's statements (停止, the time limit), which a server lets only a member do
            pg.ExecRaw(QStringLiteral("GRANT %1 TO CURRENT_USER").arg(quoted));
        }
        if (!IsAsItShouldBe(pg, roleUtf8, tables)) {
            const QStringList grant = Column(pg,
                                             "SELECT format('%I.%I', n.nspname, c.relname) FROM pg_class c "
                                             "JOIN pg_namespace n ON n.oid = c.relnamespace WHERE n.nspname = 'public' "
                                             "AND c.relkind IN ('r','p','v','m','f') "
                                             "AND c.relname = ANY(string_to_array($1, chr(10)))",
                                             {tables});
            const QStringList schemas = Column(pg,
                                               "SELECT format('%I', nspname) FROM pg_namespace WHERE nspname "
                                               "NOT IN ('pg_catalog', 'information_schema') AND nspname NOT LIKE 'pg\\_%'",
                                               {});
            for (const QString& schema : schemas)
                pg.ExecRaw(QStringLiteral("REVOKE ALL ON ALL TABLES IN SCHEMA %1 FROM %2").arg(schema, quoted));
            if (!grant.isEmpty())
                pg.ExecRaw(QStringLiteral("GRANT SELECT ON TABLE %1 TO %2").arg(grant.join(QStringLiteral(", ")), quoted));
            if (const QString attributes = WrongAttributes(pg, roleUtf8); !attributes.isEmpty())
                pg.ExecRaw(QStringLiteral("ALTER ROLE %1 WITH %2").arg(quoted, attributes));
            PutBackSettings(pg, quoted, database);
            const QString db = CPgEngine::QuoteIdent(database);
            pg.ExecRaw(QStringLiteral("REVOKE CONNECT, TEMPORARY ON DATABASE %1 FROM PUBLIC; "
                                      "REVOKE CREATE ON SCHEMA public FROM PUBLIC; "
                                      "GRANT CONNECT ON DATABASE %1 TO %2")
                           .arg(db, quoted));
        }
        pg.ExecRaw(QStringLiteral("COMMIT"));
    } catch (...) {
        try {
            pg.ExecRaw(QStringLiteral("ROLLBACK"));
        } catch (const CDbException&) {
        }
        throw;
    }
    return login;
}

void OpenFor(CDbConnection& conn, const QString& location, const QStringList& readable)
{
    if (!DbOpensServer(location)) {
        conn.Open(location);
        return;
    }
    if (readable.isEmpty()) {
        CDbLogin program;
        program.application = QLatin1String(kApplication);
        conn.OpenAs(location, program);
        return;
    }
    const QString key = KeyOf(location, readable);
    std::optional<CDbLogin> known;
    {
        QMutexLocker lock(&g_knownMutex);
        const auto it = Known().constFind(key);
        if (it != Known().constEnd())
            known = *it;
    }
    if (known) {
        // the login that worked before, as long as it still logs in and its role is as it was
        // made (what was changed since is put right by Prepare)
        try {
            conn.OpenAs(location, *known);
            if (IsAsItShouldBe(Server(conn), known->user.toUtf8(), Joined(Wanted(readable))))
                return;
        } catch (const CDbException&) {
        }
        conn.Close();
        QMutexLocker lock(&g_knownMutex);
        Known().remove(key);
    }
    auto prepare = [&](bool newPassword) {
        CDbConnection program;
        program.Open(location);
        return Prepare(program, readable, newPassword);
    };
    CDbLogin login = prepare(false);
    try {
        conn.OpenAs(location, login);
    } catch (const CDbException&) {
        // the stored password no longer logs in (the role was changed elsewhere): a new one
        login = prepare(true);
        conn.OpenAs(location, login);
    }
    QMutexLocker lock(&g_knownMutex);
    Known().insert(key, login);
}

bool IsOpenFor(const CDbConnection& conn, const QStringList& readable)
{
    if (!conn.IsServer())
        return true;
    PGconn* handle = Server(conn).Handle();
    const QString user = QString::fromUtf8(PQuser(handle));
    if (readable.isEmpty())
        return !IsQueryRole(user);
    return user == RoleName(QString::fromUtf8(PQdb(handle)), readable);
}

} // namespace PgQueryRoles
