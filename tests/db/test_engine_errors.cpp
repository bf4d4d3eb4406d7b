// The engine errors an operator meets come with a Chinese message that says what to do,
// followed by the engine's text; a save waits for another connection's lock only a
// bounded time.
#include "db/Connection.h"
#include "db/DbErrors.h"
#include "db/PgEngine.h"
#include "db/Recordset.h"
#include "support/FileSizeLimit.h"
#include "support/SessionEnd.h"
#include "support/TempHome.h"
#include "support/TestEngine.h"

#include <QElapsedTimer>
#include <chrono>
#include <thread>
#include <gtest/gtest.h>

#include <libpq-fe.h>

namespace {

class EngineErrorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_savedWait = DbLockWaitMs();
        DbSetLockWaitMs(400);
        path = home.File(QStringLiteral("e.db"));
        conn.Create(path);
        conn.ExecuteScript(QStringLiteral(
            "CREATE TABLE 产品 (产品编码 INTEGER PRIMARY KEY AUTOINCREMENT, 产品名称 VARCHAR(50), 库存数 DOUBLE DEFAULT 0);"
            "INSERT INTO 产品 (产品名称) VALUES ('床');"));
    }
    void TearDown() override { DbSetLockWaitMs(m_savedWait); }
    CTempHome home;
    QString path;
    CDbConnection conn;
    int m_savedWait = 0;
};

} // namespace

TEST(DbErrorsTest, EveryKindTheOperatorMeetsSaysWhatToDoThenTheEnginesText)
{
    struct Case {
        DbErrorKind kind;
        const char* advice;
    } cases[] = {
        {DbErrorKind::Locked, "数据正被其他工作站使用"},
        {DbErrorKind::Timeout, "数据库服务器没有及时响应"},
        {DbErrorKind::Unreachable, "无法连接数据库服务器。"},
        {DbErrorKind::Authentication, "数据库服务器拒绝了本工作站的登录"},
        {DbErrorKind::NoPassword, "“设置网络”中填写的地址完全一致"},
        {DbErrorKind::Certificate, "可能不是真正的服务器"},
    };
    for (const Case& c : cases) {
        const QString text = DbOperatorText(c.kind, QStringLiteral("engine says"));
        EXPECT_TRUE(text.startsWith(DbErrorAdvice(c.kind))) << c.advice;
        EXPECT_TRUE(text.contains(QString::fromUtf8(c.advice))) << c.advice;
        EXPECT_TRUE(text.endsWith(QStringLiteral("\r\n错误信息:engine says"))) << c.advice;
    }
    // A full disk is told in Chinese alone: the engine's English adds nothing to act on.
    EXPECT_EQ(DbOperatorText(DbErrorKind::DiskFull, QStringLiteral("database or disk is full")),
              DbErrorAdvice(DbErrorKind::DiskFull));
    EXPECT_TRUE(DbErrorAdvice(DbErrorKind::DiskFull).startsWith(QStringLiteral("磁盘已满")));
    EXPECT_TRUE(DbOperatorText(DbErrorKind::NoPassword, QString()).contains(QStringLiteral("600")));
    EXPECT_EQ(DbOperatorText(DbErrorKind::Other, QStringLiteral("x")), QStringLiteral("x"));
    EXPECT_EQ(DbOperatorText(DbErrorKind::DuplicateKey, QStringLiteral("x")), QStringLiteral("x"));
}

TEST(DbErrorsTest, KindsOfServerAndFileErrors)
{
    EXPECT_EQ(DbServerErrorKind("55P03", QStringLiteral("canceling statement due to lock timeout")), DbErrorKind::Locked);
    EXPECT_EQ(DbServerErrorKind("57014", QString()), DbErrorKind::Timeout);
    EXPECT_EQ(DbServerErrorKind("53100", QString()), DbErrorKind::DiskFull);
    EXPECT_EQ(DbServerErrorKind("08006", QString()), DbErrorKind::Unreachable);
    // a protocol error is the statement's (its parameters do not fit it), not a lost connection
    EXPECT_EQ(DbServerErrorKind("08P01", QStringLiteral("bind message supplies 2 parameters, but prepared statement "
                                                         "\"\" requires 0")),
              DbErrorKind::Other);
    EXPECT_EQ(DbServerErrorKind("28P01", QString()), DbErrorKind::Authentication);
    EXPECT_EQ(DbServerErrorKind("23505", QString()), DbErrorKind::DuplicateKey);
    EXPECT_EQ(DbServerErrorKind("42601", QString()), DbErrorKind::Other);
    struct Connect {
        const char* text;
        DbErrorKind kind;
    } connects[] = {
        {"connection to server at \"10.0.0.9\", port 5432 failed: Connection refused", DbErrorKind::Unreachable},
        {"could not translate host name \"srv\" to address: Name or service not known", DbErrorKind::Unreachable},
        {"connection to server at \"10.0.0.9\", port 5432 failed: timeout expired", DbErrorKind::Timeout},
        {"connection to server at \"10.0.0.9\", port 5432 failed: fe_sendauth: no password supplied",
         DbErrorKind::NoPassword},
        {"FATAL:  password authentication failed for user \"vendaron\"", DbErrorKind::Authentication},
        {"FATAL:  no pg_hba.conf entry for host \"10.0.0.7\"", DbErrorKind::Authentication},
        // a server that cannot be verified is not a login refused: its own message
        {"server does not support SSL, but SSL was required", DbErrorKind::Certificate},
        {"connection to server at \"10.0.0.9\", port 5432 failed: SSL error: certificate verify failed",
         DbErrorKind::Certificate},
        {"server certificate for \"srv\" does not match host name \"10.0.0.9\"", DbErrorKind::Certificate},
        {"root certificate file \"/home/x/.postgresql/root.crt\" does not exist", DbErrorKind::Certificate},
        {"FATAL:  connection requires a valid client certificate", DbErrorKind::Authentication},
        {"FATAL:  database \"qelvo_x\" does not exist", DbErrorKind::Other},
    };
    for (const Connect& c : connects)
        EXPECT_EQ(DbConnectErrorKind(QString::fromUtf8(c.text)), c.kind) << c.text;
    EXPECT_EQ(DbSqliteErrorKind(5), DbErrorKind::Locked);   // SQLITE_BUSY
    EXPECT_EQ(DbSqliteErrorKind(6), DbErrorKind::Locked);   // SQLITE_LOCKED
    EXPECT_EQ(DbSqliteErrorKind(13), DbErrorKind::DiskFull); // SQLITE_FULL
    EXPECT_EQ(DbSqliteErrorKind(1), DbErrorKind::Other);
}

// A write that the disk will not take (here a file-size limit, as a full disk or a quota)
// is told as a full disk whichever error SQLite gives for it, and the unit leaves nothing.
TEST_F(EngineErrorTest, AFullDiskUnderAFilesSaveIsToldAsSuch)
{
    if (TestEngine::IsPg())
        GTEST_SKIP() << "the disk of a file's set";
    CDbException failure(QString{});
    bool failed = false;
    {
        const CFileSizeLimit full(1);
        try {
            CUnitOfWork unit(conn);
            for (int i = 0; i < 200; ++i)
                conn.Execute(QStringLiteral("INSERT INTO 产品 (产品名称) VALUES (?)"), {QString(20, u'床')});
            unit.Commit();
        } catch (const CDbException& e) {
            failure = e;
            failed = true;
        }
    }
    ASSERT_TRUE(failed);
    EXPECT_EQ(failure.Kind(), DbErrorKind::DiskFull) << failure.Description().toStdString();
    EXPECT_EQ(failure.Description(), DbErrorAdvice(DbErrorKind::DiskFull));
    EXPECT_EQ(conn.QueryValue(QStringLiteral("SELECT COUNT(*) FROM 产品")).toInt(), 1);
}

TEST_F(EngineErrorTest, ASaveWaitsForAnotherConnectionsLockOnlyABoundedTime)
{
    CUnitOfWork holding(conn);
    conn.Execute(QStringLiteral("UPDATE 产品 SET 库存数=1 WHERE 产品编码=1"));
    conn.QueryValue(QStringLiteral("SELECT count(*) FROM 产品")); // the lock is held now
    CDbConnection other;
    other.Open(path);
    QElapsedTimer timer;
    timer.start();
    try {
        CUnitOfWork work(other);
        other.Execute(QStringLiteral("UPDATE 产品 SET 库存数=2 WHERE 产品编码=1"));
        work.Commit();
        ADD_FAILURE() << "the second save did not wait for the lock";
    } catch (const CDbException& e) {
        EXPECT_EQ(e.Kind(), DbErrorKind::Locked) << e.Description().toStdString();
        EXPECT_TRUE(e.Description().startsWith(DbErrorAdvice(DbErrorKind::Locked))) << e.Description().toStdString();
        EXPECT_TRUE(e.Description().contains(QStringLiteral("错误信息:")));
    }
    EXPECT_LT(timer.elapsed(), 10000);
    EXPECT_FALSE(other.InWork());
    holding.Commit();
    // once the lock is gone the same save goes through
    CUnitOfWork again(other);
    other.Execute(QStringLiteral("UPDATE 产品 SET 库存数=2 WHERE 产品编码=1"));
    again.Commit();
    EXPECT_EQ(conn.QueryValue(QStringLiteral("SELECT 库存数 FROM 产品 WHERE 产品编码=1")).toDouble(), 2.0);
}

// The server ends the session in the middle of a save: the operator reads in Chinese that the
// save did not complete (or, when the COMMIT itself got no answer, that it may not have) and
// what to check, not libpq's English text alone; nothing of the save is stored.
TEST_F(EngineErrorTest, AServerThatDiesDuringASaveSaysTheSaveDidNotComplete)
{
    if (!TestEngine::IsPg())
        GTEST_SKIP() << "a server's session";
    CDbConnection killer;
    killer.Open(path);
    QVariant pid;
    const auto endSession = [&] { killer.QueryValue(QStringLiteral("SELECT pg_terminate_backend(?)"), {pid}); };
    const QString lost = DbWorkLostText(QString());
    const QString unknown = DbCommitUnknownText(QString());
    ASSERT_TRUE(lost.contains(QStringLiteral("保存没有完成")));
    ASSERT_TRUE(unknown.contains(QStringLiteral("可能已经完成，也可能没有完成")));

    // a statement of the save finds the session gone
    pid = conn.QueryValue(QStringLiteral("SELECT pg_backend_pid()"));
    try {
        CUnitOfWork work(conn);
        conn.Execute(QStringLiteral("UPDATE 产品 SET 库存数=5 WHERE 产品编码=1"));
        conn.QueryValue(QStringLiteral("SELECT count(*) FROM 产品"));
        endSession();
        conn.QueryValue(QStringLiteral("SELECT 库存数 FROM 产品 WHERE 产品编码=1"));
        conn.Execute(QStringLiteral("UPDATE 产品 SET 库存数=6 WHERE 产品编码=1"));
        work.Commit();
        ADD_FAILURE() << "the save went on without its session";
    } catch (const CDbException& e) {
        EXPECT_TRUE(e.Description().startsWith(lost)) << e.Description().toStdString();
        EXPECT_EQ(e.Kind(), DbErrorKind::Unreachable);
    }
    EXPECT_EQ(conn.QueryValue(QStringLiteral("SELECT 库存数 FROM 产品 WHERE 产品编码=1")).toDouble(), 0.0);

    // the session ends with the COMMIT on its way (written ahead or sent alone)
    for (bool readFirst : {false, true}) {
        pid = conn.QueryValue(QStringLiteral("SELECT pg_backend_pid()"));
        try {
            CUnitOfWork work(conn);
            conn.Execute(QStringLiteral("UPDATE 产品 SET 库存数=7 WHERE 产品编码=1"));
            if (readFirst)
                conn.QueryValue(QStringLiteral("SELECT count(*) FROM 产品"));
            endSession();
            work.Commit();
            ADD_FAILURE() << "a commit without a session";
        } catch (const CDbException& e) {
            EXPECT_TRUE(e.Description().startsWith(unknown)) << readFirst << e.Description().toStdString();
            EXPECT_EQ(e.Kind(), DbErrorKind::Unreachable);
        }
        EXPECT_EQ(conn.QueryValue(QStringLiteral("SELECT 库存数 FROM 产品 WHERE 产品编码=1")).toDouble(), 0.0);
    }
}

// The workstation's own server session ends (the server stays up) at any point of a save, or
// between two saves: the save that meets it says in Chinese that it did not complete and
// stores nothing; the session is replaced, so the next save goes through without a restart.
TEST_F(EngineErrorTest, AnEndedSessionIsReplacedAndTheNextSaveGoesThrough)
{
    if (!TestEngine::IsPg())
        GTEST_SKIP() << "a server's session";
    CDbConnection killer;
    killer.Open(path);
    enum Point { BeforeSave, AfterBegin, WhileAWriteSentAheadRuns, AfterWriteAhead, WhileAReadRuns, AfterRead,
                 AfterCountedWrite, BeforeCommit };
    const char* const names[] = {"before the save",       "after its begin",     "while a write sent ahead runs",
                                 "after a write sent ahead", "while a read runs", "after a read",
                                 "after a counted write", "before its commit"};
    const QString lost = DbWorkLostText(QString());
    const QString unknown = DbCommitUnknownText(QString());
    double stored = 0;
    for (Point point : {BeforeSave, AfterBegin, WhileAWriteSentAheadRuns, AfterWriteAhead, WhileAReadRuns, AfterRead,
                        AfterCountedWrite, BeforeCommit}) {
        SCOPED_TRACE(names[point]);
        const QVariant pid = conn.QueryValue(QStringLiteral("SELECT pg_backend_pid()"));
        // ends the session and waits until it is gone
        const auto end = [&killer, pid] {
            killer.QueryValue(QStringLiteral("SELECT pg_terminate_backend(?, 10000)"), {pid});
        };
        // ends the session while it waits in a statement that sleeps
        std::thread during;
        const auto endDuring = [&killer, pid, &during] {
            during = std::thread([&killer, pid] {
                for (int i = 0; i < 5000; ++i) {
                    if (killer.QueryValue(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE pid=? "
                                                         "AND wait_event='PgSleep'"),
                                          {pid})
                            .toInt()
                        > 0)
                        break;
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
                killer.QueryValue(QStringLiteral("SELECT pg_terminate_backend(?, 10000)"), {pid});
            });
        };
        const double value = stored + 1;
        const auto save = [&](bool withEnd) {
            const auto at = [&](Point p) { return withEnd && point == p; };
            if (at(BeforeSave))
                end();
            CUnitOfWork work(conn);
            if (at(AfterBegin))
                end();
            if (at(WhileAWriteSentAheadRuns)) {
                endDuring();
                conn.ExecuteAhead(QStringLiteral("UPDATE 产品 SET 库存数=? WHERE 产品编码=1 AND pg_sleep(5) IS NOT NULL"),
                                  {value});
            } else {
                conn.ExecuteAhead(QStringLiteral("UPDATE 产品 SET 库存数=? WHERE 产品编码=1"), {value});
            }
            if (at(AfterWriteAhead))
                end();
            if (at(WhileAReadRuns)) {
                endDuring();
                conn.QueryValue(QStringLiteral("SELECT count(*) FROM 产品 WHERE pg_sleep(5) IS NOT NULL"));
            } else {
                conn.QueryValue(QStringLiteral("SELECT count(*) FROM 产品"));
            }
            if (at(AfterRead))
                end();
            conn.Execute(QStringLiteral("INSERT INTO 产品 (产品名称) VALUES ('椅')"));
            if (at(AfterCountedWrite))
                end();
            conn.Execute(QStringLiteral("DELETE FROM 产品 WHERE 产品名称='椅'"));
            if (at(BeforeCommit))
                end();
            work.Commit();
        };
        try {
            save(true);
            ADD_FAILURE() << "the save went on without its session";
        } catch (const CDbException& e) {
            EXPECT_TRUE(e.Description().startsWith(point == BeforeCommit ? unknown : lost))
                << e.Description().toStdString();
            EXPECT_EQ(e.Kind(), DbErrorKind::Unreachable);
        }
        if (during.joinable())
            during.join();
        EXPECT_FALSE(conn.InWork());
        // nothing of it stored; the same save again, without a restart
        EXPECT_NO_THROW({
            EXPECT_EQ(conn.QueryValue(QStringLiteral("SELECT 库存数 FROM 产品 WHERE 产品编码=1")).toDouble(), stored);
            EXPECT_EQ(conn.QueryValue(QStringLiteral("SELECT count(*) FROM 产品")).toInt(), 1);
            save(false);
            stored = value;
            EXPECT_EQ(conn.QueryValue(QStringLiteral("SELECT 库存数 FROM 产品 WHERE 产品编码=1")).toDouble(), stored);
        });
    }
}

// The same with the session ended from outside at any moment of a stream of saves, as a
// network cut or the administrator does: no save after it stays stuck, each failure says in
// Chinese what happened, and no save is stored halfway.
TEST_F(EngineErrorTest, ASessionEndedAtAnyMomentNeverLeavesTheConnectionStuck)
{
    if (!TestEngine::IsPg())
        GTEST_SKIP() << "a server's session";
    CDbConnection killer;
    killer.Open(path);
    const QString lost = DbWorkLostText(QString());
    const QString unknown = DbCommitUnknownText(QString());
    const auto save = [&] {
        CUnitOfWork work(conn);
        for (int i = 0; i < 5; ++i) {
            conn.ExecuteAhead(QStringLiteral("UPDATE 产品 SET 库存数=库存数+1 WHERE 产品编码=1"));
            conn.QueryValue(QStringLiteral("SELECT count(*) FROM 产品"));
            conn.Execute(QStringLiteral("INSERT INTO 产品 (产品名称) VALUES ('椅')"));
        }
        conn.Execute(QStringLiteral("DELETE FROM 产品 WHERE 产品名称='椅'"));
        work.Commit();
    };
    for (int round = 0; round < 150; ++round) {
        SCOPED_TRACE(round);
        QVariant pid;
        ASSERT_NO_THROW(pid = conn.QueryValue(QStringLiteral("SELECT pg_backend_pid()")));
        // the moment moves through the saves from round to round
        std::thread end([&killer, pid, round] {
            std::this_thread::sleep_for(std::chrono::microseconds((round * 137) % 3000));
            killer.QueryValue(QStringLiteral("SELECT pg_terminate_backend(?)"), {pid});
        });
        for (int s = 0; s < 3; ++s) {
            try {
                save();
            } catch (const CDbException& e) {
                EXPECT_TRUE(e.Description().startsWith(lost) || e.Description().startsWith(unknown))
                    << e.Description().toStdString();
            }
        }
        end.join();
        // gone by now (a session already gone is only warned about)
        killer.QueryValue(QStringLiteral("SELECT pg_terminate_backend(?, 10000)"), {pid});
        // at most the first save after the end fails; the next one goes through
        bool saved = false;
        for (int attempt = 0; attempt < 2 && !saved; ++attempt) {
            try {
                save();
                saved = true;
            } catch (const CDbException& e) {
                if (attempt == 1)
                    ADD_FAILURE() << "stuck: " << e.Description().toStdString();
            }
        }
        ASSERT_TRUE(saved);
        EXPECT_EQ(conn.QueryValue(QStringLiteral("SELECT count(*) FROM 产品")).toInt(), 1);
    }
}


// The session ends right after a read inside a unit of work has been answered (its rows are
// at the workstation, the unit's next statement not yet at the server). Nothing the unit sends
// afterwards reaches the session that replaced it: every later statement of the unit, the
// read's own clean-up included, throws the loss, also when the caller takes the read's failure
// and goes on writing; the commit is refused, nothing of the unit is stored, and the next unit
// goes through.
TEST_F(EngineErrorTest, ASessionEndedAfterAReadInsideAUnitLetsNoLaterStatementOfItThrough)
{
    if (!TestEngine::IsPg())
        GTEST_SKIP() << "a server's session";
    const QString lost = DbWorkLostText(QString());
    struct Case {
        const char* name;
        bool readOnly;  // the read runs as a read-only query (a recordset opened read-only)
        bool goesOn;    // the caller takes a failure of the read and writes on
        bool alone = false; // the read-only query stepped as a statement, nothing sent after it
    };
    const Case cases[] = {
        {"read-only read", true, false},
        {"read-only read, failure taken", true, true},
        {"read-only statement, failure taken", true, true, true},
        {"plain read", false, false},
        {"plain read, failure taken", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList thrown;
        {
            CSessionEndAfterRead end(conn, 1);
            try {
                CUnitOfWork work(conn);
                conn.ExecuteAhead(QStringLiteral("UPDATE 产品 SET 库存数=5 WHERE 产品编码=1"));
                const auto read = [&] {
                    if (c.alone) {
                        CDbStatement* stmt = conn.PrepareReadOnly(QStringLiteral("SELECT 产品名称 FROM 产品 WHERE 产品编码=1"));
                        try {
                            conn.Step(stmt);
                        } catch (...) {
                            conn.ReleaseStatement(stmt);
                            throw;
                        }
                        conn.ReleaseStatement(stmt);
                    } else if (c.readOnly) {
                        CRecordset rs;
                        rs.OpenReadOnly(conn, QStringLiteral("SELECT 产品名称 FROM 产品 WHERE 产品编码=?"), {1});
                    } else {
                        conn.QueryValue(QStringLiteral("SELECT 产品名称 FROM 产品 WHERE 产品编码=?"), {1});
                    }
                };
                if (c.goesOn) {
                    bool readThrew = false;
                    try {
                        read();
                    } catch (const CDbException& e) {
                        thrown << e.Description();
                        readThrew = true;
                    }
                    // a read-only read undoes its read-only stretch after its rows, which
                    // meets the loss: the read itself fails
                    if (c.readOnly) {
                        EXPECT_TRUE(readThrew) << "the read-only read returned without its session";
                    }
                    for (const QString& sql : {QStringLiteral("INSERT INTO 产品 (产品名称) VALUES ('椅')"),
                                               QStringLiteral("UPDATE 产品 SET 库存数=6 WHERE 产品编码=1")}) {
                        try {
                            conn.Execute(sql);
                        } catch (const CDbException& e) {
                            thrown << e.Description();
                        }
                    }
                    try {
                        conn.ExecuteAhead(QStringLiteral("INSERT INTO 产品 (产品名称) VALUES ('凳')"));
                    } catch (const CDbException& e) {
                        thrown << e.Description();
                    }
                    try {
                        CRecordset rs;
                        rs.OpenReadOnly(conn, QStringLiteral("SELECT count(*) FROM 产品"));
                    } catch (const CDbException& e) {
                        thrown << e.Description();
                    }
                } else {
                    read();
                    conn.Execute(QStringLiteral("INSERT INTO 产品 (产品名称) VALUES ('椅')"));
                    conn.Execute(QStringLiteral("UPDATE 产品 SET 库存数=6 WHERE 产品编码=1"));
                }
                work.Commit();
                ADD_FAILURE() << "the unit went on without its session";
            } catch (const CDbException& e) {
                thrown << e.Description();
            }
            EXPECT_TRUE(end.Ended());
        }
        ASSERT_FALSE(thrown.isEmpty());
        if (c.goesOn) { // every statement after the loss (the read's own when it met it), and the commit
            EXPECT_GE(thrown.size(), 5) << thrown.join(u'|').toStdString();
        }
        for (const QString& t : std::as_const(thrown))
            EXPECT_TRUE(t.startsWith(lost)) << t.toStdString();
        EXPECT_FALSE(conn.InWork());
        EXPECT_EQ(conn.QueryValue(QStringLiteral("SELECT count(*) FROM 产品")).toInt(), 1);
        EXPECT_EQ(conn.QueryValue(QStringLiteral("SELECT 库存数 FROM 产品 WHERE 产品编码=1")).toDouble(), 0.0);
        // the next unit goes through
        {
            CUnitOfWork work(conn);
            conn.Execute(QStringLiteral("UPDATE 产品 SET 库存数=7 WHERE 产品编码=1"));
            work.Commit();
        }
        EXPECT_EQ(conn.QueryValue(QStringLiteral("SELECT 库存数 FROM 产品 WHERE 产品编码=1")).toDouble(), 7.0);
        conn.Execute(QStringLiteral("UPDATE 产品 SET 库存数=0 WHERE 产品编码=1"));
    }
}

// The session ends right after a read inside a unit of work, and the workstation has already
// seen it go when the unit's next write is sent ahead (a statement met before, or a new one):
// the write says in Chinese that the save did not complete, not libpq's "no connection to the
// server"; nothing is stored and the next unit goes through.
TEST_F(EngineErrorTest, AWriteSentAheadOnASessionSeenEndedSaysTheSaveDidNotComplete)
{
    if (!TestEngine::IsPg())
        GTEST_SKIP() << "a server's session";
    CDbConnection killer;
    killer.Open(path);
    const QString lost = DbWorkLostText(QString());
    const QString update = QStringLiteral("UPDATE 产品 SET 库存数=? WHERE 产品编码=1");
    for (bool metBefore : {false, true}) {
        SCOPED_TRACE(metBefore ? "a write met before" : "a new write");
        const QVariant pid = conn.QueryValue(QStringLiteral("SELECT pg_backend_pid()"));
        try {
            CUnitOfWork work(conn);
            conn.ExecuteAhead(update, {3});
            conn.QueryValue(QStringLiteral("SELECT count(*) FROM 产品"));
            killer.QueryValue(QStringLiteral("SELECT pg_terminate_backend(?, 10000)"), {pid});
            PGconn* handle = static_cast<CPgEngine*>(conn.Engine())->Handle();
            for (int i = 0; i < 2000 && PQstatus(handle) == CONNECTION_OK; ++i) {
                PQconsumeInput(handle);
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            ASSERT_EQ(PQstatus(handle), CONNECTION_BAD);
            if (metBefore)
                conn.ExecuteAhead(update, {4});
            else
                conn.ExecuteAhead(QStringLiteral("UPDATE 产品 SET 库存数=? WHERE 产品编码=1 AND 库存数>=-1"), {4});
            work.Commit();
            ADD_FAILURE() << "the save went on without its session";
        } catch (const CDbException& e) {
            EXPECT_TRUE(e.Description().startsWith(lost)) << e.Description().toStdString();
            EXPECT_EQ(e.Kind(), DbErrorKind::Unreachable);
        }
        EXPECT_FALSE(conn.InWork());
        EXPECT_EQ(conn.QueryValue(QStringLiteral("SELECT 库存数 FROM 产品 WHERE 产品编码=1")).toDouble(), 0.0);
        {
            CUnitOfWork work(conn);
            conn.ExecuteAhead(update, {5});
            work.Commit();
        }
        EXPECT_EQ(conn.QueryValue(QStringLiteral("SELECT 库存数 FROM 产品 WHERE 产品编码=1")).toDouble(), 5.0);
        conn.Execute(QStringLiteral("UPDATE 产品 SET 库存数=0 WHERE 产品编码=1"));
    }
}

// A statement outside a unit of work (a save's checks, a read) whose session has ended says
// that the connection was lost and what it was part of did not complete, not that the server
// cannot be reached: the server took the new session, and the same statement then runs.
TEST_F(EngineErrorTest, ASessionEndedBeforeAStatementOutsideAUnitIsToldAsALostConnection)
{
    if (!TestEngine::IsPg())
        GTEST_SKIP() << "a server's session";
    for (bool readOnly : {false, true}) {
        SCOPED_TRACE(readOnly);
        CSessionEndAtWrite::EndNow(conn);
        const auto read = [&] {
            CRecordset rs;
            if (readOnly)
                rs.OpenReadOnly(conn, QStringLiteral("SELECT 产品名称 FROM 产品 WHERE 产品编码=?"), {1});
            else
                rs.Open(conn, QStringLiteral("SELECT 产品名称 FROM 产品 WHERE 产品编码=?"), {1});
            return rs.GetValue(0).toString();
        };
        try {
            read();
            ADD_FAILURE() << "a read without its session";
        } catch (const CDbException& e) {
            EXPECT_EQ(ToldOf(e.Description()), SessionEndTold::SessionLost) << e.Description().toStdString();
            EXPECT_EQ(e.Kind(), DbErrorKind::Unreachable);
        }
        EXPECT_EQ(read(), QStringLiteral("床"));
        // the new session has the program's settings: a lock is waited for a bounded time
        EXPECT_EQ(conn.QueryValue(QStringLiteral("SELECT current_setting('lock_timeout')")).toString(),
                  QStringLiteral("400ms"));
    }
}

// On a file, a failure after which the file undoes the whole unit of work by itself (here a
// full disk) is the unit's end: a caller that takes the failure and writes on has every later
// statement of the unit refused with it, and nothing of the unit is stored.
TEST_F(EngineErrorTest, AUnitTheFileUndidByItselfLetsNoLaterStatementOfItThrough)
{
    if (TestEngine::IsPg())
        GTEST_SKIP() << "a file's own undoing";
    const int pages = conn.QueryValue(QStringLiteral("PRAGMA page_count")).toInt();
    conn.Engine()->ExecRaw(QStringLiteral("PRAGMA max_page_count=%1").arg(pages + 2));
    QStringList thrown;
    try {
        CUnitOfWork work(conn);
        conn.Execute(QStringLiteral("UPDATE 产品 SET 库存数=5 WHERE 产品编码=1"));
        try {
            conn.Execute(QStringLiteral("INSERT INTO 产品 (产品名称) VALUES (?)"), {QString(200000, QChar(u'床'))});
            ADD_FAILURE() << "the disk was not full";
        } catch (const CDbException& e) {
            thrown << e.Description();
        }
        for (const QString& sql : {QStringLiteral("INSERT INTO 产品 (产品名称) VALUES ('椅')"),
                                   QStringLiteral("UPDATE 产品 SET 库存数=6 WHERE 产品编码=1")}) {
            try {
                conn.Execute(sql);
            } catch (const CDbException& e) {
                thrown << e.Description();
            }
        }
        work.Commit();
        ADD_FAILURE() << "the unit went on after the file undid it";
    } catch (const CDbException& e) {
        thrown << e.Description();
    }
    conn.Engine()->ExecRaw(QStringLiteral("PRAGMA max_page_count=1073741823"));
    ASSERT_EQ(thrown.size(), 4) << thrown.join(u'|').toStdString();
    for (const QString& t : std::as_const(thrown))
        EXPECT_TRUE(t.startsWith(DbErrorAdvice(DbErrorKind::DiskFull))) << t.toStdString();
    EXPECT_EQ(conn.QueryValue(QStringLiteral("SELECT count(*) FROM 产品")).toInt(), 1);
    EXPECT_EQ(conn.QueryValue(QStringLiteral("SELECT 库存数 FROM 产品 WHERE 产品编码=1")).toDouble(), 0.0);
    {
        CUnitOfWork work(conn);
        conn.Execute(QStringLiteral("UPDATE 产品 SET 库存数=7 WHERE 产品编码=1"));
        work.Commit();
    }
    EXPECT_EQ(conn.QueryValue(QStringLiteral("SELECT 库存数 FROM 产品 WHERE 产品编码=1")).toDouble(), 7.0);
}
