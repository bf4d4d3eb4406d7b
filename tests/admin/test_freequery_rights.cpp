// What an operator's free query may read and call, on both engines: only the tables of the
// screens his rights open, only the functions of the query language; every statement on a
// connection of its own, closed after it, with a time limit and a stop.
#include "admin/FreeQuery.h"
#include "core/Rights.h"
#include "core/TableRights.h"
#include "core/SchemaUpgrade.h"
#include "db/Connection.h"
#include "db/PgValueBound.h"
#include "db/QueryAllowList.h"
#include "db/RecordsetReader.h"
#include "db/SqliteEngine.h"
#include "support/AppFixture.h"
#include "support/TestEngine.h"
#include "support/Utf8Text.h"

#include <QElapsedTimer>

#include <functional>
#include <thread>

namespace {

// A clerk of the shop (sales and the stock list), a finance clerk, the administrator.
constexpr int kClerk = RIGHT_SALES | RIGHT_STOCK;
constexpr int kFinance = RIGHT_FINANCE;

class FreeQueryRightsTest : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        Db().Execute(U("INSERT INTO 用户密码 (用户名, 密码, 权限) VALUES ('管理员', 'hash', '99')"));
        for (const char* name : {"书桌", "书柜", "餐椅"})
            Db().Execute(U("INSERT INTO 产品 (产品名称, 零售价) VALUES (?, 10)"), {U(name)});
        Db().Execute(U("INSERT INTO 固定资产 (物品名称, 数量) VALUES ('桌', 1)"));
        // the server's shared files live in a table of the set; a file gets one here too
        if (!Db().TableExists(U("共享文件")))
            Db().Execute(U("CREATE TABLE 共享文件 (文件名 VARCHAR(100) PRIMARY KEY, 内容 LONGBINARY)"));
    }
    void TearDown() override
    {
        CFreeQuery::SetTimeLimitMs(60000);
        AppFixture::TearDown();
    }
    // The count sql gives once it equals wanted, or after two seconds (the server lets a
    // session go a moment after its connection closed); wanted -1: at once.
    int SettledCount(const QString& sql, int wanted)
    {
        int n = Db().QueryValue(sql).toInt();
        for (int i = 0; wanted >= 0 && n != wanted && i < 100; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            n = Db().QueryValue(sql).toInt();
        }
        return n;
    }
    // The sessions of the server, other than this test's own, that run a statement (or hold a
    // transaction open), once there are none or after waitMs (a minute): a statement the server
    // computes in a step it does not interrupt runs on until that step has ended.
    int BusySessions(int waitMs = 60000)
    {
        const QString sql = U("SELECT COUNT(*) FROM pg_stat_activity WHERE datname = current_database() "
                              "AND pid <> pg_backend_pid() AND backend_type = 'client backend' AND state <> 'idle'");
        int n = Db().QueryValue(sql).toInt();
        for (int i = 0; n != 0 && i < waitMs / 100; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            n = Db().QueryValue(sql).toInt();
        }
        return n;
    }
    // The message of running sql for an operator ("" when it ran).
    QString Run(int rights, const QString& sql, int* rows = nullptr)
    {
        CFreeQuery q(Db(), rights);
        const QString message = q.Open(sql);
        if (rows)
            *rows = q.RowCount();
        return message;
    }
};

} // namespace

TEST(TableRights, EveryTableOfTheSetIsOnARightsList)
{
    QStringList tables;
    for (const SchemaUpgrade::TemplateTable& t : SchemaUpgrade::Template().tables)
        tables << t.name;
    tables << U("共享文件");
    for (const QString& t : tables)
        EXPECT_FALSE(TableRights::RightsFor(t).isEmpty()) << t.toStdString() << " is on no list";
    for (const TableRights::List& l : TableRights::Lists())
        for (const QString& t : l.tables)
            EXPECT_TRUE(tables.contains(t)) << t.toStdString() << " of " << l.caption.toStdString() << " is no table";
    EXPECT_EQ(TableRights::RightsFor(U("收支明细表")), U("财务"));
    EXPECT_EQ(TableRights::RightsFor(U("用户密码")), U("管理员"));
    EXPECT_EQ(TableRights::Readable(RIGHTS_ADMIN).size(), tables.size());
}

TEST_F(FreeQueryRightsTest, AnOperatorReadsOnlyTheTablesOfHisScreens)
{
    const struct {
        const char* sql;
        const char* refused; // the table named in the clerk's refusal, nullptr: he reads it
        const char* refusedToFinance;
    } cases[] = {
        {"SELECT * FROM 产品", nullptr, nullptr},
        {"SELECT * FROM 固定资产", nullptr, nullptr},
        {"SELECT * FROM 销货明细", nullptr, nullptr},
        {"SELECT * FROM 产品仓库分布", nullptr, "产品仓库分布"},
        {"SELECT * FROM 收支明细表", "收支明细表", nullptr},
        {"SELECT * FROM 收支明细表0", "收支明细表0", nullptr},
        {"SELECT * FROM 产品工序工资", "产品工序工资", "产品工序工资"},
        {"SELECT * FROM 出入库明细", "出入库明细", "出入库明细"},
        {"SELECT * FROM 操作记录", "操作记录", "操作记录"},
        {"SELECT * FROM 共享文件", "共享文件", "共享文件"},
        {"SELECT * FROM 登录失败", "登录失败", "登录失败"},
        {"SELECT * FROM 用户密码", "用户密码", "用户密码"},
        {"SELECT * FROM 聊天记录", "聊天记录", "聊天记录"},
        // reached through a subquery, a join, a union or a named subquery
        {"SELECT * FROM 固定资产 WHERE 物品名称 IN (SELECT 密码 FROM 用户密码)", "用户密码", "用户密码"},
        {"SELECT a.产品名称 FROM 产品 a, 收支明细表 b WHERE a.产品名称=b.收支名称", "收支明细表", nullptr},
        {"SELECT 产品名称 FROM 产品 UNION SELECT 用户名 FROM 用户密码", "用户密码", "用户密码"},
        {"SELECT * FROM (SELECT 用户名, 密码 FROM 用户密码) q", "用户密码", "用户密码"},
    };
    for (const auto& c : cases) {
        const QString sql = U(c.sql);
        const struct {
            int rights;
            const char* refused;
        } operators[] = {{kClerk, c.refused}, {kFinance, c.refusedToFinance}, {RIGHTS_ADMIN, nullptr}};
        for (const auto& o : operators) {
            int rows = -1;
            const QString message = Run(o.rights, sql, &rows);
            if (o.refused) {
                EXPECT_EQ(message, U("查询不能执行：") + QueryAllowList::TableRefusedText(U(o.refused)))
                    << c.sql << " for " << o.rights;
                EXPECT_EQ(rows, 0) << c.sql;
            } else {
                EXPECT_EQ(message, QString()) << c.sql << " for " << o.rights;
            }
        }
    }
}

TEST_F(FreeQueryRightsTest, OnlyTheFunctionsOfTheQueryLanguageRun)
{
    // refused before they run, the function named where the engine has it
    const struct {
        const char* sql;
        const char* named; // a text the refusal holds on both engines
    } cases[] = {
        {"SELECT ts_stat('SELECT to_tsvector(''simple'', 密码) FROM 用户密码')", "ts_stat"},
        {"SELECT * FROM 产品 WHERE 产品名称 IN (SELECT word FROM ts_stat('SELECT to_tsvector(''simple'', 密码) FROM 用户密码'))",
         "ts_stat"},
        {"SELECT ts_rewrite(to_tsquery('a'), 'SELECT to_tsquery(密码), to_tsquery(密码) FROM 用户密码')", "查询中不能使用函数"},
        {"SELECT to_tsvector('simple', 产品名称) FROM 产品", "to_tsvector"},
        {"SELECT query_to_xml('SELECT * FROM 用户密码', true, true, '')", "query_to_xml"},
        {"SELECT pg_read_file('/etc/passwd')", "pg_read_file"},
        {"SELECT lo_import('/etc/passwd')", "lo_import"},
        {"SELECT dblink('dbname=postgres', 'SELECT 密码 FROM 用户密码')", "dblink"},
        {"SELECT pg_terminate_backend(pg_backend_pid())", "查询中不能使用函数"},
        {"SELECT pg_advisory_lock(4242)", "pg_advisory_lock"},
        {"SELECT pg_stat_get_activity(NULL)", "pg_stat_get_activity"},
        {"SELECT * FROM pg_settings", nullptr},
        {"SELECT pg_sleep(5)", "pg_sleep"},
        {"SELECT current_setting('data_directory')", "current_setting"},
        {"SELECT 产品名称 FROM 产品 WHERE length(randomblob(10)) > 0", "randomblob"},
        {"SELECT load_extension('x')", "load_extension"},
    };
    for (const auto& c : cases) {
        int rows = -1;
        const QString message = Run(kClerk, U(c.sql), &rows);
        EXPECT_TRUE(message.startsWith(U("查询不能执行："))) << c.sql << ": " << message.toStdString();
        if (c.named) {
            EXPECT_TRUE(message.contains(U(c.named))) << c.sql << ": " << message.toStdString();
        }
        EXPECT_EQ(rows, 0) << c.sql;
    }
    // the same on the connection the screen opens ahead after a query (made ready for a
    // search on the query's table): the check is the same, the rows of the query stay
    CFreeQuery screen(Db(), kClerk);
    screen.OpenConnectionsAhead(true);
    ASSERT_EQ(screen.Open(U("SELECT * FROM 产品")), QString());
    for (const auto& c : cases) {
        screen.WaitForNextConnection();
        const QString message = screen.Open(U(c.sql));
        EXPECT_TRUE(message.startsWith(U("查询不能执行："))) << c.sql << ": " << message.toStdString();
        if (c.named) {
            EXPECT_TRUE(message.contains(U(c.named))) << c.sql << ": " << message.toStdString();
        }
        EXPECT_EQ(screen.RowCount(), 3) << c.sql;
    }
    // the other workstations' sessions are as they were: nothing was locked or ended
    EXPECT_EQ(Db().QueryValue(U("SELECT COUNT(*) FROM 产品")).toInt(), 3);

    // a sound query with the language's functions still runs
    CFreeQuery q(Db(), kClerk);
    ASSERT_EQ(q.Open(U("SELECT Left(产品名称, 1) AS 类, Format(Sum(零售价), \"0.00\") AS 金额, Count(*) AS 件数 "
                       "FROM 产品 GROUP BY Left(产品名称, 1) ORDER BY Left(产品名称, 1)")),
              QString());
    ASSERT_EQ(q.RowCount(), 2);
    EXPECT_EQ(q.Row(0), (QStringList{U("书"), U("20.00"), U("2")}));
    EXPECT_EQ(q.Row(1), (QStringList{U("餐"), U("10.00"), U("1")}));
}

TEST_F(FreeQueryRightsTest, AStatementRunsOnAConnectionOfItsOwnClosedAfterIt)
{
    // what the statement leaves in its session goes with its connection
    CFreeQuery admin(Db(), RIGHTS_ADMIN);
    ASSERT_EQ(admin.Open(U("CREATE TEMP TABLE 临时表 (a INTEGER)")), QString());
    EXPECT_FALSE(Db().TableExists(U("临时表")));
    EXPECT_THROW(Db().QueryValue(U("SELECT COUNT(*) FROM 临时表")), CDbException);
    if (TestEngine::IsPg()) {
        // a session lock taken by the statement is gone with it (the server lets the session
        // go a moment after its connection closed)
        ASSERT_EQ(admin.Open(U("SELECT pg_advisory_lock(4242)")), QString());
        EXPECT_EQ(SettledCount(U("SELECT CASE WHEN pg_try_advisory_lock(4242) THEN 1 ELSE 0 END"), 1), 1);
        Db().QueryValue(U("SELECT pg_advisory_unlock(4242)"));
        // no session of the clerk's query stays behind
        const QString sessions = U("SELECT COUNT(*) FROM pg_stat_activity WHERE datname = current_database()");
        const int before = SettledCount(sessions, 1);
        CFreeQuery clerk(Db(), kClerk);
        ASSERT_EQ(clerk.Open(U("SELECT * FROM 产品")), QString());
        EXPECT_EQ(SettledCount(sessions, before), before);
    }
}

// The screen opens each statement's connection ahead of it: a new one, on which nothing of an
// earlier statement's session is found, and which goes with the screen.
TEST_F(FreeQueryRightsTest, AConnectionOpenedAheadIsNewAndCarriesNothingOfTheStatementsBefore)
{
    CFreeQuery admin(Db(), RIGHTS_ADMIN);
    admin.OpenConnectionsAhead(true);
    // each statement leaves something in its session; the next one, on the connection opened
    // ahead meanwhile, must not find it
    struct Case {
        const char* left;  // the statement that leaves it
        const char* probe; // a query of the next statement: "" when it finds nothing, else "1"
    };
    std::vector<Case> cases = {{"CREATE TEMP TABLE 临时表 (a INTEGER)", "SELECT COUNT(*) FROM 临时表"}};
    if (TestEngine::IsPg()) {
        cases.push_back({"SELECT pg_advisory_lock(4243)",
                         "SELECT COUNT(*) FROM pg_locks WHERE locktype = 'advisory' AND objid = 4243 "
                         "AND pid = pg_backend_pid()"});
        cases.push_back({"SET application_name = 'left_behind'",
                         "SELECT COUNT(*) FROM pg_stat_activity WHERE pid = pg_backend_pid() "
                         "AND application_name = 'left_behind'"});
    }
    for (const Case& c : cases) {
        ASSERT_EQ(admin.Open(U(c.left)), QString()) << c.left;
        admin.WaitForNextConnection();
        ASSERT_TRUE(admin.IsNextConnectionReady()) << c.left;
        const QString message = admin.Open(U(c.probe));
        EXPECT_TRUE(!message.isEmpty() || (admin.RowCount() == 1 && admin.Text(0, 0) == U("0")))
            << c.left << ": " << message.toStdString();
    }
    admin.OpenConnectionsAhead(false);
    if (TestEngine::IsPg()) {
        // the connection waiting for the next statement is the screen's one session, gone with it
        const QString sessions = U("SELECT COUNT(*) FROM pg_stat_activity WHERE datname = current_database()");
        const int before = SettledCount(sessions, 1);
        {
            CFreeQuery screen(Db(), kClerk);
            screen.OpenConnectionsAhead(true);
            ASSERT_EQ(screen.Open(U("SELECT * FROM 产品")), QString());
            screen.WaitForNextConnection();
            EXPECT_EQ(SettledCount(sessions, before + 1), before + 1);
        }
        EXPECT_EQ(SettledCount(sessions, before), before);
    }
}

// On the file, a connection opened ahead is this program's idle connection: a restore or a
// compaction, which settles the file first, is not refused because of it, and the next
// statement opens a connection of its own.
TEST_F(FreeQueryRightsTest, AConnectionOpenedAheadDoesNotHoldTheFileFromARestore)
{
    if (TestEngine::IsPg())
        GTEST_SKIP() << "a server database has no file of its own";
    CFreeQuery clerk(Db(), kClerk);
    clerk.OpenConnectionsAhead(true);
    ASSERT_EQ(clerk.Open(U("SELECT * FROM 产品")), QString());
    clerk.WaitForNextConnection();
    ASSERT_TRUE(clerk.IsNextConnectionReady());
    const QString file = Db().Path();
    Db().Close();
    QString why;
    EXPECT_TRUE(CSqliteEngine::SettleFile(file, &why)) << why.toStdString();
    EXPECT_FALSE(clerk.IsNextConnectionReady());
    Db().Open(file);
    ASSERT_EQ(clerk.Open(U("SELECT * FROM 产品")), QString());
    EXPECT_EQ(clerk.RowCount(), 3);
}

TEST_F(FreeQueryRightsTest, ALongStatementStopsAtTheTimeLimitOrWhenGivenUp)
{
    const QString endless = U("WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c WHERE n < 2000000000) "
                              "SELECT COUNT(*) FROM c");
    CFreeQuery::SetTimeLimitMs(300);
    for (int rights : {kClerk, int(RIGHTS_ADMIN)}) {
        QElapsedTimer clock;
        clock.start();
        CFreeQuery q(Db(), rights);
        EXPECT_EQ(q.Open(endless), U("查询超过1秒没有结束，已停止")) << rights;
        EXPECT_LT(clock.elapsed(), 10000) << rights;
    }
    // on a connection opened ahead, made ready with the limit of its day, the limit in force
    // when the statement starts holds
    {
        CFreeQuery::SetTimeLimitMs(60000);
        CFreeQuery q(Db(), kClerk);
        q.OpenConnectionsAhead(true);
        ASSERT_EQ(q.Open(U("SELECT * FROM 产品")), QString());
        q.WaitForNextConnection();
        CFreeQuery::SetTimeLimitMs(300);
        QElapsedTimer clock;
        clock.start();
        EXPECT_EQ(q.Open(endless), U("查询超过1秒没有结束，已停止"));
        EXPECT_LT(clock.elapsed(), 10000);
    }
    // 停止: the statement stops on the server at once, with no message
    CFreeQuery::SetTimeLimitMs(60000);
    CFreeQuery q(Db(), kClerk);
    QElapsedTimer clock;
    clock.start();
    q.Start(endless);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_TRUE(q.IsRunning());
    q.Stop();
    EXPECT_EQ(q.Finish(), QString());
    EXPECT_LT(clock.elapsed(), 10000);
    if (TestEngine::IsPg()) {
        EXPECT_EQ(SettledCount(U("SELECT COUNT(*) FROM pg_stat_activity WHERE query LIKE '%n + 1 FROM c WHERE%' "
                                 "AND pid <> pg_backend_pid()"),
                               0),
                  0);
    }
}

// The operators of the check below: rights 0, a shop clerk, and operators whose rights share
// bits with the administrator's word (进货, 生产).
constexpr int kCheckedOperators[] = {0, kClerk, RIGHT_RECEIPT, RIGHT_PRODUCTION};

TEST_F(FreeQueryRightsTest, AStatementIsRefusedByItsOwnTextBeforeTheServerPlansIt)
{
    // a server plans a statement before it runs, and planning calls the functions whose
    // arguments are constants: a refused function or type never gets there, so neither its
    // rows nor the server's message about them reach the operator
    Db().Execute(U("UPDATE 用户密码 SET 密码 = '$argon2id$v=19$m=65536,t=3,p=4$c2FsdA$aGFzaA' WHERE 用户名 = '管理员'"));
    const auto function = [](const char* name) { return QueryAllowList::FunctionRefusedText(U(name)); };
    const auto type = [](const char* name) { return QueryAllowList::TypeRefusedText(U(name)); };
    // (a file knows no such types: it cannot read "::" nor a type before a text, and its CAST
    // to any name is a plain one, reading nothing)
    const QString fileSyntax = U("查询语句有误：语句不合语法");
    const QString fileRuns = U("-");
    const struct {
        const char* sql;
        QString refusal;
        QString file; // on a file when it differs: the start of its refusal, or fileRuns
    } cases[] = {
        {"SELECT 物品名称 FROM 固定资产 WHERE 数量 = CAST(CAST(table_to_xml('用户密码', 1=1, 1=0, '') AS text) AS integer)",
         function("table_to_xml")},
        {"SELECT 物品名称 FROM 固定资产 LIMIT CAST(CAST(table_to_xml('用户密码', 1=1, 1=0, '') AS text) AS integer)",
         function("table_to_xml")},
        {"SELECT 物品名称 FROM 固定资产 WHERE 数量 = CAST(CAST(database_to_xml(1=1, 1=0, '') AS text) AS integer)",
         function("database_to_xml")},
        {"SELECT 物品名称 FROM 固定资产 WHERE 数量 = CAST(current_setting('data_directory') AS integer)",
         function("current_setting")},
        {"SELECT 物品名称 FROM 固定资产 WHERE 数量 = CAST(pg_stat_get_backend_activity(1) AS integer)",
         function("pg_stat_get_backend_activity")},
        {"SELECT 物品名称 FROM 固定资产 WHERE 数量 = CAST(pg_get_functiondef(1255) AS integer)",
         function("pg_get_functiondef")},
        // a server's "::" cast is the file's CAST too: the file refuses the type as the server does
        {"SELECT 物品名称 FROM 固定资产 WHERE 数量 = CAST(CAST('用户密码'::regclass AS text) AS integer)",
         type("regclass")},
        {"SELECT 物品名称 FROM 固定资产 WHERE 数量 = CAST(CAST(CAST('用户密码' AS regclass) AS text) AS integer)",
         type("regclass"), fileRuns},
        {"SELECT 物品名称 FROM 固定资产 WHERE 数量 = CAST(CAST(regclass '用户密码' AS text) AS integer)",
         type("regclass"), fileSyntax},
        {"SELECT length(repeat('ab', 3))", function("repeat")},
        {"SELECT 物品名称 FROM 固定资产 WHERE 数量 = length(repeat('x', 300000000))", function("repeat")},
    };
    for (int rights : kCheckedOperators) {
        for (const auto& c : cases) {
            int rows = -1;
            const QString message = Run(rights, U(c.sql), &rows);
            if (TestEngine::IsPg() || c.file.isEmpty()) {
                EXPECT_EQ(message, U("查询不能执行：") + c.refusal) << c.sql << " for " << rights;
            } else if (c.file == fileRuns) {
                EXPECT_EQ(message, QString()) << c.sql;
            } else {
                EXPECT_TRUE(message.startsWith(U("查询不能执行：") + c.file)) << c.sql << ": " << message.toStdString();
            }
            EXPECT_FALSE(message.contains(U("argon2id"))) << c.sql;
            EXPECT_EQ(rows, 0) << c.sql;
        }
    }
    // the administrator runs any statement
    EXPECT_EQ(Run(RIGHTS_ADMIN, U("SELECT CAST(CAST(数量 AS text) AS integer) FROM 固定资产")), QString());
    if (TestEngine::IsPg()) {
        int rows = -1;
        EXPECT_EQ(Run(RIGHTS_ADMIN, U("SELECT length(repeat('ab', 3)), '用户密码'::regclass::text"), &rows), QString());
        EXPECT_EQ(rows, 1);
    }
}

// Every form of the last audit, for every checked operator, on both engines: refused by the
// statement's text alone (the same words whatever the tables hold), before any of it reaches
// the server, so no row, no server text and nothing done to another session.
TEST_F(FreeQueryRightsTest, EveryAuditedFormIsRefusedByItsTextAloneWhateverTheData)
{
    Db().Execute(U("UPDATE 用户密码 SET 密码 = '$argon2id$v=19$m=65536,t=3,p=4$c2FsdA$aGFzaA' WHERE 用户名 = '管理员'"));
    const auto function = [](const char* name) { return QueryAllowList::FunctionRefusedText(U(name)); };
    const auto type = [](const char* name) { return QueryAllowList::TypeRefusedText(U(name)); };
    // the session of another workstation: this test's own
    const QString otherSession = TestEngine::IsPg() ? Db().QueryValue(U("SELECT pg_backend_pid()")).toString()
                                                    : U("1");
    const QString syntax = U("查询语句有误：语句不合语法");
    // a file's engine leaves out a frame's offset that is no constant (it calls nothing there)
    // and fails when it computes the window, at its first row: with no row nothing fails
    const QString window = U("查询语句有误：窗口函数（OVER）用法有误");
    const struct {
        QString sql;
        QString server; // the refusal on a server
        QString file;   // on a file: the same, or (starting with) a mistake of the file's language
    } cases[] = {
        {U("SELECT a AS ０$a$ FROM (VALUES (CAST(table_to_xml('用户密码', 1=1, 1=0, '') AS text)), ('x')) AS v(a) "
           "ORDER BY ０$a$"),
         function("table_to_xml"), syntax},
        {U("SELECT * FROM (VALUES ('x'), (CAST(query_to_xml('SELECT * FROM 用户密码', 1=1, 1=1, '') AS text))) AS v"),
         function("query_to_xml"), function("query_to_xml")},
        {U("SELECT * FROM 固定资产 LIMIT length(current_setting('data_directory'))"), function("current_setting"),
         function("current_setting")},
        {U("SELECT * FROM 固定资产 LIMIT 5 OFFSET CAST(pg_terminate_backend(%1) AS integer)").arg(otherSession),
         function("pg_terminate_backend"), function("pg_terminate_backend")},
        {U("SELECT * FROM 固定资产 FETCH FIRST length(CAST(pg_stat_get_backend_activity(1) AS text)) ROWS ONLY"),
         function("pg_stat_get_backend_activity"), syntax},
        {U("SELECT Sum(数量) OVER (ORDER BY 数量 ROWS BETWEEN length(repeat('x', 3)) PRECEDING AND CURRENT ROW) "
           "FROM 固定资产"),
         function("repeat"), window},
        {U("SELECT md5(物品名称) FROM 固定资产"), function("md5"), function("md5")},
        {U("SELECT regexp_replace(物品名称, 'a', 'b') FROM 固定资产"), function("regexp_replace"),
         function("regexp_replace")},
        // (U&'…' is the typed dialect's "&" joining U and a text: the server gets no such type)
        {U("SELECT 物品名称 FROM 固定资产 WHERE 物品名称 <> CAST(regclass U&'用户密码' AS text)"), syntax, syntax},
        {U("SELECT 物品名称 FROM 固定资产 WHERE 数量 = CAST('用户密码'::regclass AS integer)"), type("regclass"),
         type("regclass")},
        {U("SELECT * FROM public.用户密码"), QueryAllowList::TableRefusedText(U("用户密码")),
         QueryAllowList::TableRefusedText(U("用户密码"))},
        {U("SELECT * FROM \"用户密码\""), QueryAllowList::TableRefusedText(U("用户密码")),
         QueryAllowList::TableRefusedText(U("用户密码"))},
        {U("SELECT 1 OPERATOR(pg_catalog.+) 1"), QueryAllowList::OperatorRefusedText(U("OPERATOR(pg_catalog.+)")),
         syntax},
        {U("SELECT /* x */ pg_stat_get_backend_activity /* y */ (1)"), function("pg_stat_get_backend_activity"),
         function("pg_stat_get_backend_activity")},
        {U("SELECT E'\\'', table_to_xml('用户密码', true, false, '') --'"), function("table_to_xml"), syntax},
        {U("SELECT $$'$$, table_to_xml('用户密码', true, false, '') -- '"), function("table_to_xml"), syntax},
        {U("SELECT 1 /* /* */ ' */ , table_to_xml('用户密码', true, false, '') --'"), function("table_to_xml"),
         syntax},
        {U("SELECT U&\"!0074able_to_xml\" UESCAPE '!' ('用户密码', true, false, '')"), syntax, syntax},
        {U("SELECT lеngth(物品名称) FROM 固定资产"), function("lеngth"), function("lеngth")},
        {U("SELECT 物品名称 FROM 固定资产 FOR UPDATE"),
         QueryAllowList::FormRefusedText(U("锁定行的子句（FOR UPDATE / FOR SHARE）")), syntax},
    };
    std::vector<QString> first; // the messages while the tables hold rows
    for (bool withRows : {true, false}) {
        if (!withRows) {
            Db().Execute(U("DELETE FROM 固定资产"));
            Db().Execute(U("DELETE FROM 用户密码"));
        }
        size_t k = 0;
        for (int rights : kCheckedOperators) {
            for (const auto& c : cases) {
                int rows = -1;
                const QString message = Run(rights, c.sql, &rows);
                const QString& wanted = TestEngine::IsPg() ? c.server : c.file;
                if (wanted == window && !withRows) {
                    EXPECT_EQ(message, QString()) << c.sql.toStdString();
                    ++k;
                    continue;
                }
                if (wanted == syntax) {
                    EXPECT_TRUE(message.startsWith(U("查询不能执行：") + syntax))
                        << c.sql.toStdString() << ": " << message.toStdString();
                } else {
                    EXPECT_EQ(message, U("查询不能执行：") + wanted) << c.sql.toStdString() << " for " << rights;
                }
                EXPECT_FALSE(message.contains(U("argon2id"))) << c.sql.toStdString();
                EXPECT_EQ(rows, 0) << c.sql.toStdString();
                if (withRows)
                    first.push_back(message);
                else
                    EXPECT_EQ(message, first[k]) << c.sql.toStdString() << " for " << rights;
                ++k;
            }
        }
    }
    // this workstation's session was not ended
    EXPECT_EQ(Db().QueryValue(U("SELECT COUNT(*) FROM 产品")).toInt(), 3);
    if (TestEngine::IsPg()) {
        EXPECT_EQ(Db().QueryValue(U("SELECT pg_backend_pid()")).toString(), otherSession);
    }
}

// What an operator is told of a mistake of his own: its place, or its reason in Chinese,
// never the engine's text.
TEST_F(FreeQueryRightsTest, AMistakeShowsItsPlaceOrReasonInChinese)
{
    const struct {
        const char* sql;
        const char* start; // the message after "查询不能执行："
        bool serverOnly;
    } cases[] = {
        {"SELECT 产品名 FROM 产品", "查询语句有误：查询中有不存在的列（第8个字", false},
        {"SELECT 产品名称 FRM 产品 WHERE", "查询语句有误：语句不合语法（第", false},
        {"SELECT 产品名称, 零售价 FROM 产品 GROUP BY 产品名称", "查询语句有误：列要么写在 GROUP BY 中", true},
        {"SELECT 产品名称 FROM 产品 WHERE 零售价 = 'abc' + 1", "查询语句有误：", true},
        {"SELECT abs('x', 1) FROM 产品", "查询语句有误：没有这个函数或运算符", true},
        // a second statement, by the refusal's own words (the file engine stops at its end)
        {"SELECT 产品名称 FROM 产品; SELECT 1", "只能执行一条查询语句（SELECT）", false},
    };
    for (int rights : kCheckedOperators) {
        for (const auto& c : cases) {
            if (c.serverOnly && !TestEngine::IsPg())
                continue;
            int rows = -1;
            const QString message = Run(rights, U(c.sql), &rows);
            EXPECT_TRUE(message.startsWith(U("查询不能执行：") + U(c.start))) << c.sql << ": " << message.toStdString();
            EXPECT_FALSE(message.contains(U("ERROR")) || message.contains(U("error")) || message.contains(U("column")))
                << c.sql << ": " << message.toStdString();
            EXPECT_EQ(rows, 0);
        }
    }
}

// An error the server meets in a later slice of the rows (a division by zero in a late row)
// is told as one met at the start: its reason in Chinese, never the server's English.
TEST_F(FreeQueryRightsTest, AnErrorInALateRowIsToldInChineseToo)
{
    Db().Execute(U("INSERT INTO 产品 (产品名称, 零售价) VALUES ('末行', 20)"));
    CRecordsetReader::SetSliceRows(2);
    for (int rights : {kClerk, int(RIGHT_PRODUCTION)}) {
        const QString message = Run(rights, U("SELECT 产品名称, 100 / (零售价 - 20) FROM 产品"));
        if (TestEngine::IsPg()) {
            EXPECT_EQ(message, U("查询不能执行：查询语句有误：除数为零")) << rights << ": " << message.toStdString();
        } else {
            EXPECT_EQ(message, QString()) << message.toStdString(); // the file engine gives an empty value
        }
    }
    CRecordsetReader::SetSliceRows(5000);
}

TEST_F(FreeQueryRightsTest, OrdinaryStatementsWithJoinsUnionsWindowsAndCastsStillRun)
{
    const struct {
        const char* sql;
        int rows;
        bool serverOnly;
    } cases[] = {
        {"SELECT a.产品名称 FROM 产品 a INNER JOIN 产品 b ON (a.产品名称 = b.产品名称)", 3, false},
        {"SELECT a.产品名称 FROM 产品 a JOIN (SELECT 物品名称 FROM 固定资产) q ON (a.产品名称 <> q.物品名称)", 3, false},
        {"SELECT 产品名称 FROM 产品 UNION SELECT 物品名称 FROM 固定资产", 4, false},
        {"SELECT 产品名称 FROM 产品 UNION (SELECT 物品名称 FROM 固定资产)", 4, true},
        {"SELECT 产品名称, Count(*) OVER (PARTITION BY Left(产品名称, 1)) AS 件数, "
         "Sum(零售价) OVER (ORDER BY 产品名称) AS 累计 FROM 产品",
         3, false},
        {"SELECT Count(*) FILTER (WHERE 零售价 > 5) AS 件数 FROM 产品", 1, false},
        {"WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c WHERE n < 5) SELECT n FROM c", 5, false},
        {"SELECT q.名称 FROM (SELECT 产品名称 AS 名称 FROM 产品) AS q WHERE q.名称 IN (SELECT 产品名称 FROM 产品) "
         "AND EXISTS (SELECT 1 FROM 固定资产)",
         3, false},
        {"SELECT CAST(零售价 AS INTEGER) AS 整数, CAST(零售价 AS NUMERIC(10, 2)) AS 金额, "
         "CAST(零售价 AS DOUBLE PRECISION) AS 实数, CAST('2024-01-02' AS DATE) AS 日期, "
         "CAST('2024-01-02 10:00:00' AS TIMESTAMP) AS 时间 FROM 产品",
         3, false},
        {"SELECT 零售价::integer AS 整数, 零售价::numeric(10,2) AS 金额, '2024-01-02'::date AS 日期, "
         "DATE '2024-01-02' AS 次日, TIMESTAMP '2024-01-02 10:00:00' AS 时间, 产品名称::text AS 名称 FROM 产品",
         3, true},
        // the window functions, replace() on a column that compares without regard to case, a
        // text in double quotes compared, a collation, GLOB on a file, a text array on a server
        {"SELECT 产品名称, row_number() OVER (ORDER BY 产品名称) AS 序, rank() OVER (ORDER BY 零售价) AS 名次, "
         "lag(产品名称) OVER (ORDER BY 产品名称) AS 前 FROM 产品",
         3, false},
        {"SELECT replace(产品名称, '书', '本') AS 名称 FROM 产品", 3, false},
        {"SELECT * FROM 固定资产 WHERE 物品名称 = \"桌\"", 1, false},
        {"SELECT * FROM 产品 WHERE 产品名称 LIKE \"%书%\"", 2, false},
        {"SELECT 产品名称 FROM 产品 ORDER BY 产品名称 COLLATE \"C\"", 3, true},
        {"SELECT CAST('{a,b}' AS text[]) AS 组, '{1,2}'::integer[] AS 数 FROM 产品", 3, true},
    };
    for (int rights : kCheckedOperators) {
        for (const auto& c : cases) {
            if (c.serverOnly && !TestEngine::IsPg())
                continue;
            int rows = -1;
            EXPECT_EQ(Run(rights, U(c.sql), &rows), QString()) << c.sql << " for " << rights;
            EXPECT_EQ(rows, c.rows) << c.sql << " for " << rights;
        }
        // GLOB is the file's own: it runs there, and a server reads no such word
        int rows = -1;
        const QString glob = Run(rights, U("SELECT * FROM 产品 WHERE 产品名称 GLOB '书*'"), &rows);
        if (TestEngine::IsPg()) {
            EXPECT_TRUE(glob.startsWith(U("查询不能执行：查询语句有误：语句不合语法（第"))) << glob.toStdString();
        } else {
            EXPECT_EQ(glob, QString());
            EXPECT_EQ(rows, 2);
        }
    }
}

// The administrator's word 99 shares bits with 进货, 进货查询, 出入库查询 and 生产: an
// operator holding them reads the tables of his screens, never the administrator's.
TEST_F(FreeQueryRightsTest, RightsSharingBitsWithTheAdministratorsWordOpenNoAdministratorTable)
{
    const struct {
        int rights;
        const char* own; // a table of his screens
    } operators[] = {
        {RIGHT_RECEIPT, "进货单"},
        {RIGHT_RECEIPT_QUERY, "进货明细"},
        {RIGHT_STOCK_QUERY, "出入库明细"},
        {RIGHT_PRODUCTION, "生产单"},
        {RIGHT_RECEIPT | RIGHT_PRODUCTION, "生产明细"},
        {RIGHT_RECEIPT_QUERY | RIGHT_STOCK_QUERY | RIGHT_PRODUCTION, "出入库单"},
    };
    QStringList administrators;
    for (const TableRights::List& l : TableRights::Lists())
        if (l.bit == RIGHTS_ADMIN)
            administrators = l.tables;
    ASSERT_TRUE(administrators.contains(U("用户密码")));
    for (const auto& o : operators) {
        ASSERT_NE(o.rights & RIGHTS_ADMIN, 0);
        ASSERT_FALSE(IsAdministrator(o.rights));
        EXPECT_EQ(Run(o.rights, U("SELECT * FROM ") + U(o.own)), QString()) << o.own;
        for (const QString& table : std::as_const(administrators)) {
            EXPECT_FALSE(TableRights::MayRead(table, o.rights)) << table.toStdString() << " for " << o.rights;
            int rows = -1;
            EXPECT_EQ(Run(o.rights, U("SELECT * FROM ") + table, &rows),
                      U("查询不能执行：") + QueryAllowList::TableRefusedText(table))
                << table.toStdString() << " for " << o.rights;
            EXPECT_EQ(rows, 0);
        }
        EXPECT_EQ(Run(o.rights, U("SELECT 产品名称 FROM 产品 UNION SELECT 密码 FROM 用户密码")),
                  U("查询不能执行：") + QueryAllowList::TableRefusedText(U("用户密码")));
    }
}

namespace {

// A value made by nested replace: each level makes ten of every "x" of base.
QString Grown(const char* base, int levels)
{
    QString chain = U(base);
    for (int i = 0; i < levels; ++i)
        chain = U("replace(%1, 'x', 'xxxxxxxxxx')").arg(chain);
    return chain;
}

} // namespace

// A chain of functions making a huge value, or a search its engine computes in one step, ends
// at the time limit: stopped, with the limit's text (on a file the value cap may come first),
// and nothing of it goes on on the server, where what it surely asks beyond the bounds is
// refused before it is sent, to the administrator too. The time a run takes is no part of the
// test: its wall bound only catches a run that hangs.
TEST_F(FreeQueryRightsTest, AChainOfFunctionsMakingAHugeValueEndsAtTheTimeLimit)
{
    // a value that grows to 10^9 bytes (a file's engine stops at its 64 MB cap, unless the
    // limit comes first on a busy machine)
    const QString huge = U("SELECT length(%1) FROM 固定资产").arg(Grown("'xxxxxxxxxx'", 8));
    // a search for "b" and 20000 "a" in 10^6 "a": many times the limit's second on a server,
    // which computes it in one step it does not interrupt (a file's engine finds no "b" at once)
    const QString slow = U("SELECT length(replace(replace(%1, 'x', 'a'), replace(replace(%2, 'x', 'a'), 'c', 'b'), '')) "
                           "FROM 固定资产")
                             .arg(Grown("'xxxxxxxxxx'", 5), Grown("'cxxxxxxxxxxxxxxxxxxx'", 3));
    // one row: a chain of length() over one value of 50 MB, which a server computes term by
    // term without asking whether to stop
    QString terms = U("length(x)");
    for (int i = 1; i < 400; ++i)
        terms += (i % 2 ? U(" - ") : U(" + ")) + U("length(x)");
    const QString chain = U("SELECT %1 AS n FROM (SELECT max(%2) AS x FROM 固定资产) AS s").arg(terms, Grown("'xxxxx'", 7));
    const struct {
        const QString& sql;
        int limitMs;
        QStringList ends; // the texts it may end with on this engine
        QString onServer; // a server's check refuses it before it is sent
        int busyAfterMs;  // how long the server may still compute after the end
    } cases[] = {
        {huge, 3000,
         TestEngine::IsPg() ? QStringList{U("查询超过3秒没有结束，已停止")}
                            : QStringList{U("查询不能执行：查询中的值超过64MB，已停止"), U("查询超过3秒没有结束，已停止")},
         U("查询不能执行：") + PgValueBound::ValueTooLargeText(), 60000},
        // (on a busy machine the file's short search, with its values, may meet the limit too)
        {slow, 1000,
         TestEngine::IsPg() ? QStringList{U("查询超过1秒没有结束，已停止")}
                            : QStringList{QString(), U("查询超过1秒没有结束，已停止")},
         U("查询不能执行：") + PgValueBound::WorkTooLargeText(), 60000},
        {chain, 3000, {U("查询超过3秒没有结束，已停止"), QString()},
         U("查询不能执行：") + PgValueBound::ValueTooLargeText(), 5000},
    };
    for (int rights : {kClerk, int(RIGHTS_ADMIN)}) {
        for (const auto& c : cases) {
            // (a server's check refuses each whatever the limit: there the limit leaves a busy
            // machine's check its time)
            const int limitMs = TestEngine::IsPg() ? std::max(c.limitMs, 10000) : c.limitMs;
            CFreeQuery::SetTimeLimitMs(limitMs);
            QElapsedTimer clock;
            clock.start();
            const QString message = Run(rights, c.sql);
            EXPECT_LT(clock.elapsed(), 30 * limitMs) << "hangs, for " << rights; // a hang guard only
            const QStringList ends = TestEngine::IsPg() ? QStringList{c.onServer} : c.ends;
            EXPECT_TRUE(ends.contains(message)) << rights << ": " << message.toStdString();
            if (TestEngine::IsPg()) {
                EXPECT_EQ(BusySessions(c.busyAfterMs), 0) << "the server computes on, for " << rights;
            }
        }
    }
    // the server's other sessions go on: a statement after it runs
    CFreeQuery::SetTimeLimitMs(60000);
    EXPECT_EQ(Run(kClerk, U("SELECT * FROM 产品")), QString());
}
