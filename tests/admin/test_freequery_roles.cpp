// On a server an operator's free query runs in a session of a role of its own, which reads only
// his tables: whatever its text, it reads nothing more, sees no other session's statement and
// ends none. The administrator's statements run as the program's own role.
#include "admin/DataBackupServer.h"
#include "admin/FreeQuery.h"
#include "core/Rights.h"
#include "core/TableRights.h"
#include "db/Connection.h"
#include "db/ConnectionArchive.h"
#include "db/DbOpen.h"
#include "db/PgEngine.h"
#include "db/PgQueryRoles.h"
#include "support/AppFixture.h"
#include "support/TestEngine.h"
#include "support/Utf8Text.h"

#include <QFile>
#include <QFileInfo>

#include <libpq-fe.h>

#include <chrono>
#include <thread>

namespace {

constexpr int kClerk = RIGHT_SALES | RIGHT_STOCK;
constexpr int kFinance = RIGHT_FINANCE;

class FreeQueryRolesTest : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        if (!TestEngine::IsPg())
            GTEST_SKIP() << "a file has no server roles: its authorizer checks each statement";
        Db().Execute(U("INSERT INTO 用户密码 (用户名, 密码, 权限) VALUES ('管理员', 'secret-hash', '99')"));
        for (const char* name : {"书桌", "书柜", "餐椅"})
            Db().Execute(U("INSERT INTO 产品 (产品名称, 零售价) VALUES (?, 10)"), {U(name)});
    }
    QString Database() { return QString::fromUtf8(PQdb(static_cast<CPgEngine&>(Db().Eng()).Handle())); }
    QString RoleOf(int rights) { return PgQueryRoles::RoleName(Database(), TableRights::Readable(rights)); }
    // A connection as the free query of an operator with rights opens it.
    std::unique_ptr<CDbConnection> OpenAs(int rights)
    {
        auto c = std::make_unique<CDbConnection>();
        PgQueryRoles::OpenFor(*c, Db().Path(), TableRights::Readable(rights));
        return c;
    }
    // The first value of sql on c, as the server sends it (no translation; null: no row).
    static QVariant Ask(CDbConnection& c, const QString& sql, const QStringList& params = {})
    {
        QList<QByteArray> values;
        for (const QString& p : params)
            values << p.toUtf8();
        PGresult* res = static_cast<CPgEngine&>(c.Eng()).Run(sql, values);
        QVariant v;
        if (PQntuples(res) > 0 && !PQgetisnull(res, 0, 0))
            v = QString::fromUtf8(PQgetvalue(res, 0, 0));
        PQclear(res);
        return v;
    }
    // The failure of sql on c ("" when it ran).
    static QString Failure(CDbConnection& c, const QString& sql)
    {
        try {
            c.Engine()->ExecRaw(sql);
        } catch (const CDbException& e) {
            return e.Description();
        }
        return {};
    }
    // The tables of the public schema role may read, in name order.
    QStringList ReadBy(const QString& role)
    {
        QStringList out;
        PGresult* res = static_cast<CPgEngine&>(Db().Eng())
                            .Run(U("SELECT c.relname FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
                                   "WHERE n.nspname NOT IN ('pg_catalog', 'information_schema') "
                                   "AND c.relkind IN ('r','p','v','m','f') "
                                   "AND has_table_privilege($1, c.oid, 'SELECT,INSERT,UPDATE,DELETE,TRUNCATE') "
                                   "ORDER BY 1"),
                                 {role.toUtf8()});
        for (int r = 0; r < PQntuples(res); ++r)
            out << QString::fromUtf8(PQgetvalue(res, r, 0));
        PQclear(res);
        return out;
    }
};

} // namespace

TEST_F(FreeQueryRolesTest, AClerksSessionIsHisRoleAndReadsNothingButHisTables)
{
    const QString program = Ask(Db(), U("SELECT current_user")).toString();
    const QString programPid = Ask(Db(), U("SELECT pg_backend_pid()")).toString();
    for (int rights : {0, kClerk, int(RIGHT_RECEIPT), int(RIGHT_PRODUCTION)}) {
        SCOPED_TRACE(rights);
        auto clerk = OpenAs(rights);
        // logged in as his role, not set to it: nothing leads back to the program's role
        EXPECT_EQ(Ask(*clerk, U("SELECT current_user")).toString(), RoleOf(rights));
        EXPECT_EQ(Ask(*clerk, U("SELECT session_user")).toString(), RoleOf(rights));
        EXPECT_TRUE(PgQueryRoles::IsQueryRole(RoleOf(rights)));
        EXPECT_EQ(Ask(*clerk, U("SELECT COUNT(*) FROM 产品")).toInt(), 3);
        // no text check here: the server itself refuses what is not his
        for (const char* sql : {"SELECT * FROM 用户密码", "SELECT 密码 FROM 用户密码 WHERE 用户名 = '管理员'",
                                "SELECT query_to_xml('SELECT * FROM 用户密码', true, false, '')",
                                "SELECT table_to_xml('用户密码', true, false, '')", "SELECT * FROM 收支明细表",
                                "SELECT * FROM 操作记录", "SELECT * FROM vendaron_logins.query_roles"}) {
            const QString failure = Failure(*clerk, U(sql));
            EXPECT_TRUE(failure.contains(U("permission denied"))) << sql << ": " << failure.toStdString();
        }
        for (const QString& sql : {U("SET ROLE ") + CPgEngine::QuoteIdent(program),
                                   U("SELECT set_config('role', '%1', false)").arg(program),
                                   U("SET SESSION AUTHORIZATION ") + CPgEngine::QuoteIdent(program),
                                   U("RESET ROLE; SELECT * FROM 用户密码")}) {
            EXPECT_FALSE(Failure(*clerk, sql).isEmpty()) << sql.toStdString();
            EXPECT_EQ(Ask(*clerk, U("SELECT current_user")).toString(), RoleOf(rights));
        }
        // writes nothing, not even a temporary table, and its transactions are read-only
        EXPECT_EQ(Ask(*clerk, U("SELECT current_setting('default_transaction_read_only')")).toString(), U("on"));
        EXPECT_FALSE(Failure(*clerk, U("INSERT INTO 产品 (产品名称) VALUES ('x')")).isEmpty());
        EXPECT_FALSE(Failure(*clerk, U("BEGIN READ WRITE; INSERT INTO 产品 (产品名称) VALUES ('x')")).isEmpty());
        clerk->Engine()->ExecRaw(U("ROLLBACK"));
        EXPECT_FALSE(Failure(*clerk, U("BEGIN READ WRITE; CREATE TEMP TABLE t (a int)")).isEmpty());
        clerk->Engine()->ExecRaw(U("ROLLBACK"));
        EXPECT_EQ(Ask(Db(), U("SELECT COUNT(*) FROM 产品")).toInt(), 3);
        // another workstation's session: its statement unseen, and it is not ended
        EXPECT_EQ(Ask(*clerk, U("SELECT query FROM pg_stat_activity WHERE pid = %1").arg(programPid)).toString(),
                  U("<insufficient privilege>"));
        EXPECT_FALSE(Failure(*clerk, U("SELECT pg_terminate_backend(%1)").arg(programPid)).isEmpty());
        EXPECT_FALSE(Failure(*clerk, U("SELECT pg_cancel_backend(%1)").arg(programPid)).isEmpty());
        EXPECT_EQ(Ask(Db(), U("SELECT pg_backend_pid()")).toString(), programPid);
    }
    // the role holds no attribute beyond its login
    EXPECT_EQ(Ask(Db(), U("SELECT rolsuper OR rolcreaterole OR rolcreatedb OR rolinherit OR rolreplication "
                                "OR rolbypassrls FROM pg_roles WHERE rolname = $1"),
                              {RoleOf(kClerk)})
                  .toString(),
              U("f"));
}

TEST_F(FreeQueryRolesTest, EachSetOfRightsHasARoleOfItsTablesMadeOnce)
{
    // exactly the tables of the rights, none more and nothing but reading
    for (int rights : {0, kClerk, kFinance}) {
        OpenAs(rights);
        QStringList tables = TableRights::Readable(rights);
        QStringList present;
        for (const QString& t : tables)
            if (Db().TableExists(t))
                present << t;
        present.sort();
        QStringList read = ReadBy(RoleOf(rights));
        read.sort();
        EXPECT_EQ(read, present) << rights;
    }
    EXPECT_NE(RoleOf(0), RoleOf(kClerk));
    EXPECT_NE(RoleOf(kClerk), RoleOf(kFinance));
    // the clerk reads the stock list, the finance clerk the journal: not each other's
    EXPECT_FALSE(Failure(*OpenAs(kFinance), U("SELECT * FROM 产品仓库分布")).isEmpty());
    EXPECT_TRUE(Failure(*OpenAs(kFinance), U("SELECT * FROM 收支明细表")).isEmpty());
    EXPECT_FALSE(Failure(*OpenAs(kClerk), U("SELECT * FROM 收支明细表")).isEmpty());

    // made once: the same role and password again, also when asked afresh on the server
    const QString oid = Ask(Db(), U("SELECT CAST(oid AS text) FROM pg_roles WHERE rolname = $1"), {RoleOf(kClerk)}).toString();
    ASSERT_FALSE(oid.isEmpty());
    CDbLogin first, second;
    {
        CDbConnection program;
        program.Open(Db().Path());
        first = PgQueryRoles::Prepare(program, TableRights::Readable(kClerk), false);
        second = PgQueryRoles::Prepare(program, TableRights::Readable(kClerk), false);
    }
    EXPECT_EQ(first.user, RoleOf(kClerk));
    EXPECT_EQ(first.password, second.password);
    EXPECT_GE(first.password.size(), 32);
    EXPECT_EQ(Ask(Db(), U("SELECT CAST(oid AS text) FROM pg_roles WHERE rolname = $1"), {RoleOf(kClerk)}).toString(), oid);

    // a grant taken away, or one too many, is put right at the next statement
    Db().Engine()->ExecRaw(U("REVOKE SELECT ON 产品 FROM %1; GRANT SELECT, UPDATE ON 用户密码 TO %1")
                               .arg(CPgEngine::QuoteIdent(RoleOf(kClerk))));
    auto clerk = OpenAs(kClerk);
    EXPECT_EQ(Ask(*clerk, U("SELECT COUNT(*) FROM 产品")).toInt(), 3);
    EXPECT_FALSE(Failure(*clerk, U("SELECT * FROM 用户密码")).isEmpty());
    EXPECT_FALSE(ReadBy(RoleOf(kClerk)).contains(U("用户密码")));
    // a role dropped on the server is made again
    clerk.reset();
    Db().Engine()->ExecRaw(U("DROP OWNED BY %1; DROP ROLE %1").arg(CPgEngine::QuoteIdent(RoleOf(kClerk))));
    EXPECT_EQ(Ask(*OpenAs(kClerk), U("SELECT current_user")).toString(), RoleOf(kClerk));
    // the passwords stay with the program's role
    EXPECT_EQ(Ask(Db(), U("SELECT COUNT(*) FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
                                "WHERE n.nspname = 'vendaron_logins' AND c.relacl IS NOT NULL "
                                "AND array_to_string(c.relacl, ',') ~ '(^|,)vq_'"))
                  .toInt(),
              0);
    EXPECT_EQ(Ask(Db(), U("SELECT has_database_privilege('public', current_database(), 'CONNECT,TEMPORARY')")).toString(),
              U("f"));
}

TEST_F(FreeQueryRolesTest, TheClerksFreeQueryRunsAsHisRoleAndTheAdministratorsAsTheProgram)
{
    const QString program = Ask(Db(), U("SELECT current_user")).toString();
    // the administrator's statements (typed, so without the operators' check) as the program
    {
        CFreeQuery admin(Db(), RIGHTS_ADMIN);
        ASSERT_EQ(admin.Open(U("SELECT current_user")), QString());
        EXPECT_EQ(admin.Text(0, 0), program);
    }
    // a clerk's statement while it runs, and the connection opened ahead for his next one
    const QString endless = U("WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c WHERE n < 2000000000) "
                              "SELECT COUNT(*) FROM c");
    CFreeQuery clerk(Db(), kClerk);
    clerk.Start(endless);
    // (its text there may be its cursor's FETCH: the session is found by what it is doing)
    const QString active = U("SELECT string_agg(usename, ',') FROM pg_stat_activity WHERE datname = current_database() "
                             "AND state = 'active' AND pid <> pg_backend_pid()");
    QString users;
    for (int i = 0; i < 500 && !users.contains(RoleOf(kClerk)); ++i) {
        // (the program's role makes the clerk's role first, on a connection of its own)
        users = Ask(Db(), active).toString();
        if (!users.contains(RoleOf(kClerk)))
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const bool running = clerk.IsRunning();
    clerk.Stop();
    const QString ended = clerk.Finish();
    EXPECT_TRUE(running) << ended.toStdString();
    EXPECT_EQ(users, RoleOf(kClerk));
    clerk.OpenConnectionsAhead(true);
    ASSERT_EQ(clerk.Open(U("SELECT * FROM 产品")), QString());
    EXPECT_EQ(clerk.RowCount(), 3);
    clerk.WaitForNextConnection();
    ASSERT_TRUE(clerk.IsNextConnectionReady());
    EXPECT_GE(Ask(Db(), U("SELECT COUNT(*) FROM pg_stat_activity WHERE usename = $1 AND datname = current_database()"),
                              {RoleOf(kClerk)})
                  .toInt(),
              1);
    ASSERT_EQ(clerk.Open(U("SELECT * FROM 产品")), QString());
    EXPECT_EQ(clerk.RowCount(), 3);
}

TEST_F(FreeQueryRolesTest, AProgramRoleThatCannotMakeRolesRefusesAClerksQuery)
{
    // the program's role as the server's set-up without --createrole makes it
    const QString weak = U("vt_weak_%1").arg(Database());
    const QString quoted = CPgEngine::QuoteIdent(weak);
    Db().Engine()->ExecRaw(U("CREATE ROLE %1 LOGIN NOCREATEROLE; GRANT SELECT ON 产品 TO %1").arg(quoted));
    {
        CDbConnection conn;
        conn.Open(DbServerLocation(TestEngine::Conninfo(Database()) + U(" user=") + DbConninfoValue(weak)));
        ASSERT_EQ(Ask(conn, U("SELECT current_user")).toString(), weak);
        CFreeQuery clerk(conn, kClerk);
        const QString message = clerk.Open(U("SELECT * FROM 产品"));
        EXPECT_TRUE(message.contains(PgQueryRoles::CannotMakeRolesText())) << message.toStdString();
        EXPECT_EQ(clerk.RowCount(), 0);
        // the administrator keeps the program's own role
        CFreeQuery admin(conn, RIGHTS_ADMIN);
        EXPECT_EQ(admin.Open(U("SELECT * FROM 产品")), QString());
        EXPECT_EQ(admin.RowCount(), 3);
    }
    // (what the role owns is dropped by a member of it)
    Db().Engine()->ExecRaw(U("GRANT %1 TO CURRENT_USER; DROP OWNED BY %1; DROP ROLE %1").arg(quoted));
    EXPECT_TRUE(Ask(Db(), U("SELECT rolname FROM pg_roles WHERE rolname = $1"), {RoleOf(kClerk)}).isNull());
}

TEST_F(FreeQueryRolesTest, ACopyOfTheSetLeavesThePasswordsOutAndRestores)
{
    OpenAs(kClerk);
    const QString file = m_home.File(U("copy.dump"));
    QString why;
    ASSERT_TRUE(Db().DumpServerDatabase(file, &why)) << why.toStdString();
    QVector<PgArchive::Entry> toc;
    ASSERT_TRUE(PgArchive::List(file, &toc, &why)) << why.toStdString();
    for (const PgArchive::Entry& e : std::as_const(toc))
        EXPECT_FALSE(e.schema.contains(U("vendaron_logins")) || e.rest.contains(U("vendaron_logins")))
            << e.kind.toStdString() << " " << e.rest.toStdString();
    EXPECT_NO_THROW(DataBackupServer::CheckArchive(file));
}

// Whoever holds a role's password may change what the role stores for its sessions: the
// session of a clerk's query sets what the query relies on itself (the server reads a text the
// way the check read it, writes nothing, and has no time limit but the program's), and the
// role's stored settings are put back when the role is made ready.
TEST_F(FreeQueryRolesTest, AClerksSessionSetsWhatItReliesOnWhateverHisRoleStores)
{
    OpenAs(kClerk);
    const QString role = CPgEngine::QuoteIdent(RoleOf(kClerk));
    Db().Engine()->ExecRaw(U("ALTER ROLE %1 SET standard_conforming_strings = off; "
                             "ALTER ROLE %1 SET default_transaction_read_only = off; "
                             "ALTER ROLE %1 SET statement_timeout = '1ms'; "
                             "ALTER ROLE %1 IN DATABASE %2 SET standard_conforming_strings = off")
                               .arg(role, CPgEngine::QuoteIdent(Database())));
    {
        // one text, as the check reads it: not three columns that the check never saw
        CFreeQuery clerk(Db(), kClerk);
        ASSERT_EQ(clerk.Open(U("SELECT 'a\\'' , pg_backend_pid(), version() --'")), QString());
        ASSERT_EQ(clerk.Columns().size(), 1);
        EXPECT_EQ(clerk.Text(0, 0), U("a\\' , pg_backend_pid(), version() --"));
    }
    auto clerk = OpenAs(kClerk);
    EXPECT_EQ(Ask(*clerk, U("SHOW standard_conforming_strings")).toString(), U("on"));
    EXPECT_EQ(Ask(*clerk, U("SHOW default_transaction_read_only")).toString(), U("on"));
    EXPECT_EQ(Ask(*clerk, U("SHOW statement_timeout")).toString(), U("0"));
    EXPECT_FALSE(Failure(*clerk, U("CREATE TEMP TABLE t (a int)")).isEmpty());
    // made ready again, the role stores nothing but its read-only transactions
    {
        CDbConnection program;
        program.Open(Db().Path());
        PgQueryRoles::Prepare(program, TableRights::Readable(kClerk), false);
    }
    EXPECT_EQ(Ask(Db(), U("SELECT string_agg(s, ',' ORDER BY s) FROM pg_db_role_setting d, unnest(d.setconfig) s "
                          "WHERE d.setrole = (SELECT oid FROM pg_roles WHERE rolname = $1)"),
                  {RoleOf(kClerk)})
                  .toString(),
              U("default_transaction_read_only=on"));
}

// Large objects need no grant: one written by whoever holds a role's password is left out of
// the copy, which stays a copy of the set that restores.
TEST_F(FreeQueryRolesTest, ALargeObjectOfARoleLeavesTheCopyRestorable)
{
    auto clerk = OpenAs(kClerk);
    clerk->Engine()->ExecRaw(U("BEGIN READ WRITE; SELECT lo_from_bytea(0, '\\x01'::bytea); COMMIT"));
    ASSERT_EQ(Ask(Db(), U("SELECT count(*) FROM pg_largeobject_metadata")).toInt(), 1);
    const QString file = m_home.File(U("copy.dump"));
    QString why;
    ASSERT_TRUE(Db().DumpServerDatabase(file, &why)) << why.toStdString();
    EXPECT_NO_THROW(DataBackupServer::CheckArchive(file));
}

// The role's password is made where it is kept: no statement text nor any parameter the
// server logs (log_statement = all) holds it.
TEST_F(FreeQueryRolesTest, ARolesPasswordIsInNoStatementTheServerLogs)
{
    const QString log = qEnvironmentVariable("VENDARON_PG_DIR") + U("/server.log");
    if (!QFileInfo::exists(log))
        GTEST_SKIP() << "the test server's log (scripts/pg-test-cluster.sh) is not here";
    const QString program = Ask(Db(), U("SELECT current_user")).toString();
    {
        CPgEngine admin(TestEngine::SuperuserConninfo(Database()));
        admin.ExecRaw(U("ALTER ROLE %1 IN DATABASE %2 SET log_statement = 'all'")
                          .arg(CPgEngine::QuoteIdent(program), CPgEngine::QuoteIdent(Database())));
    }
    CDbLogin login;
    {
        CDbConnection conn;
        conn.Open(Db().Path());
        login = PgQueryRoles::Prepare(conn, TableRights::Readable(kClerk), true);
        // the statements logged by now
        conn.QueryValue(U("SELECT 'vendaron-log-mark-%1'").arg(Database()));
    }
    {
        CPgEngine admin(TestEngine::SuperuserConninfo(Database()));
        admin.ExecRaw(U("ALTER ROLE %1 IN DATABASE %2 RESET log_statement")
                          .arg(CPgEngine::QuoteIdent(program), CPgEngine::QuoteIdent(Database())));
    }
    ASSERT_FALSE(login.password.isEmpty());
    QFile f(log);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    ASSERT_TRUE(text.contains(U("vendaron-log-mark-%1").arg(Database()).toUtf8())) << "nothing logged";
    EXPECT_FALSE(text.contains(login.password));
    // and the password logs in
    CDbConnection clerk;
    clerk.OpenAs(Db().Path(), login);
    EXPECT_EQ(Ask(clerk, U("SELECT current_user")).toString(), RoleOf(kClerk));
}

// What the server stores for the sessions of a clerk's role (his database's settings, or his
// role's changed after it was made ready) never reaches them: a session of the role reads a
// text as the check read it and writes nothing, by its own settings.
TEST_F(FreeQueryRolesTest, AClerksSessionReadsTextsAndWritesNothingWhateverTheServerStoresForIt)
{
    const QString role = CPgEngine::QuoteIdent(RoleOf(kClerk));
    const QString database = CPgEngine::QuoteIdent(Database());
    const QString text = U("SELECT 'a\\'' , pg_backend_pid(), version() --'");
    const QString stored[] = {
        U("ALTER DATABASE {db} SET standard_conforming_strings = off; "
          "ALTER DATABASE {db} SET default_transaction_read_only = off"),
        U("ALTER ROLE {role} RESET ALL"),
        U("ALTER ROLE {role} SET standard_conforming_strings = off; "
          "ALTER ROLE {role} SET default_transaction_read_only = off"),
    };
    for (const QString& change : stored) {
        SCOPED_TRACE(change.toStdString());
        CDbLogin login;
        {
            CDbConnection program;
            program.Open(Db().Path());
            login = PgQueryRoles::Prepare(program, TableRights::Readable(kClerk), false);
        }
        Db().Engine()->ExecRaw(QString(change).replace(U("{role}"), role).replace(U("{db}"), database));
        {
            // a session of the role as it is now, with nothing put right first
            CDbConnection clerk;
            clerk.OpenAs(Db().Path(), login);
            PGresult* res = static_cast<CPgEngine&>(clerk.Eng()).Run(text, {});
            EXPECT_EQ(PQnfields(res), 1);
            PQclear(res);
            EXPECT_EQ(Ask(clerk, U("SHOW default_transaction_read_only")).toString(), U("on"));
            EXPECT_FALSE(Failure(clerk, U("CREATE TEMP TABLE t (a int)")).isEmpty());
        }
        {
            CFreeQuery clerk(Db(), kClerk);
            ASSERT_EQ(clerk.Open(text), QString());
            EXPECT_EQ(clerk.Columns().size(), 1);
        }
        Db().Engine()->ExecRaw(U("ALTER DATABASE %1 RESET ALL").arg(database));
    }
}

// Each attribute a query role must not hold, given it alone, is noticed and set back at the
// next query (and one it must hold, taken away alone, given back).
TEST_F(FreeQueryRolesTest, EachAttributeGivenAloneIsSetBackAtTheNextQuery)
{
    OpenAs(kClerk);
    const QString role = CPgEngine::QuoteIdent(RoleOf(kClerk));
    const QString attributes = U("SELECT concat_ws(',', rolinherit::text, rolconnlimit, rolcreatedb::text, "
                                 "rolcreaterole::text, rolcanlogin::text, rolvaliduntil) FROM pg_roles WHERE rolname = $1");
    const QString right = Ask(Db(), attributes, {RoleOf(kClerk)}).toString();
    ASSERT_EQ(right, U("false,-1,false,false,true,infinity"));
    for (const char* attribute : {"INHERIT", "CONNECTION LIMIT 5", "CREATEDB", "CREATEROLE", "NOLOGIN",
                                  "VALID UNTIL '2100-01-01 00:00:00+00'"}) {
        Db().Engine()->ExecRaw(U("ALTER ROLE %1 %2").arg(role, U(attribute)));
        ASSERT_NE(Ask(Db(), attributes, {RoleOf(kClerk)}).toString(), right) << attribute;
        CFreeQuery clerk(Db(), kClerk);
        ASSERT_EQ(clerk.Open(U("SELECT * FROM 产品")), QString()) << attribute;
        EXPECT_EQ(clerk.RowCount(), 3) << attribute;
        EXPECT_EQ(Ask(Db(), attributes, {RoleOf(kClerk)}).toString(), right) << attribute;
    }
}

// A clerk's session has the server compile none of its expressions (a compile runs on
// where no stop reaches it), whatever the server stores for the database: a statement the
// server compiles for any other session is run there uncompiled.
TEST_F(FreeQueryRolesTest, AClerksSessionCompilesNoExpressionWhateverTheServerStores)
{
    if (Ask(Db(), U("SELECT pg_jit_available()::text")).toString() != U("true"))
        GTEST_SKIP() << "this server compiles no expression at all";
    const QString database = CPgEngine::QuoteIdent(Database());
    Db().Engine()->ExecRaw(U("ALTER DATABASE %1 SET jit = on; ALTER DATABASE %1 SET jit_above_cost = 0; "
                             "ALTER DATABASE %1 SET jit_inline_above_cost = -1; "
                             "ALTER DATABASE %1 SET jit_optimize_above_cost = -1").arg(database));
    const auto plan = [](CDbConnection& c) {
        PGresult* res = static_cast<CPgEngine&>(c.Eng())
                            .Run(U("EXPLAIN (ANALYZE, TIMING OFF) SELECT sum(零售价 * 2 + 1) FROM 产品"), {});
        QString text;
        for (int r = 0; r < PQntuples(res); ++r)
            text += QString::fromUtf8(PQgetvalue(res, r, 0)) + QLatin1Char('\n');
        PQclear(res);
        return text;
    };
    {
        // the program's own session, new: the server compiles the sum
        CDbConnection program;
        program.Open(Db().Path());
        EXPECT_TRUE(plan(program).contains(U("JIT:"))) << plan(program).toStdString();
    }
    for (int rights : {kClerk, int(RIGHT_SALES)}) {
        auto clerk = OpenAs(rights);
        EXPECT_EQ(Ask(*clerk, U("SHOW jit")).toString(), U("off")) << rights;
        EXPECT_FALSE(plan(*clerk).contains(U("JIT"))) << plan(*clerk).toStdString();
    }
    Db().Engine()->ExecRaw(U("ALTER DATABASE %1 RESET ALL").arg(database));
}

// A clerk's role given attributes since it was made ready is set back at his next query.
TEST_F(FreeQueryRolesTest, AClerksRoleGivenAttributesIsSetBackAtHisNextQuery)
{
    OpenAs(kClerk);
    Db().Engine()->ExecRaw(U("ALTER ROLE %1 INHERIT CONNECTION LIMIT 1").arg(CPgEngine::QuoteIdent(RoleOf(kClerk))));
    CFreeQuery clerk(Db(), kClerk);
    ASSERT_EQ(clerk.Open(U("SELECT * FROM 产品")), QString());
    EXPECT_EQ(clerk.RowCount(), 3);
    EXPECT_EQ(Ask(Db(), U("SELECT rolinherit::text || ',' || rolconnlimit FROM pg_roles WHERE rolname = $1"),
                  {RoleOf(kClerk)})
                  .toString(),
              U("false,-1"));
}
