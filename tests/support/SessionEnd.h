#pragma once
// Ends a connection's own server session in the middle of a save, as a network cut or the
// administrator (pg_terminate_backend) does: the nth statement from now that writes into a
// table of the set makes the server end the session that runs it, once. The session ends
// while that statement runs, inside the save's unit of work. Server engine only; the
// triggers go when the object does.
#include "db/Connection.h"
#include "db/DbEngine.h"
#include "db/DbErrors.h"
#include "db/PgEngine.h"
#include "support/TestEngine.h"

#include <chrono>
#include <cstring>
#include <memory>
#include <ostream>
#include <thread>

#include <QStringList>
#include <QVariant>

#include <libpq-fe.h>

class CSessionEndAtWrite {
public:
    CSessionEndAtWrite(CDbConnection& conn, int nth)
    {
        m_admin.Open(conn.Path());
        m_tables = conn.TableNames();
        m_admin.Engine()->ExecRaw(QStringLiteral(
            "DROP SEQUENCE IF EXISTS vendaron_end_at; CREATE SEQUENCE vendaron_end_at; "
            "CREATE OR REPLACE FUNCTION vendaron_end_at() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
            "IF nextval('vendaron_end_at') = %1 THEN PERFORM pg_terminate_backend(pg_backend_pid()); "
            "PERFORM pg_sleep(5); END IF; RETURN NULL; END $$")
                                          .arg(nth));
        for (const QString& t : m_tables)
            m_admin.Engine()->ExecRaw(QStringLiteral("CREATE TRIGGER vendaron_end_at AFTER INSERT OR UPDATE OR DELETE ON "
                                                     "%1 FOR EACH STATEMENT EXECUTE FUNCTION vendaron_end_at()")
                                          .arg(DbQuoteName(t)));
    }
    ~CSessionEndAtWrite()
    {
        for (const QString& t : m_tables)
            m_admin.Engine()->ExecRaw(QStringLiteral("DROP TRIGGER IF EXISTS vendaron_end_at ON %1").arg(DbQuoteName(t)));
        m_admin.Engine()->ExecRaw(QStringLiteral("DROP FUNCTION vendaron_end_at(); DROP SEQUENCE vendaron_end_at"));
    }
    // How many writing statements ran since (the session ended at the nth).
    int Writes()
    {
        return m_admin.QueryValue(QStringLiteral("SELECT CASE WHEN is_called THEN last_value ELSE 0 END FROM vendaron_end_at"))
            .toInt();
    }
    // Ends the connection's session now, from another session, and waits until it is gone (as
    // between the opening of a screen and its save).
    static void EndNow(CDbConnection& conn)
    {
        const QVariant pid = conn.QueryValue(QStringLiteral("SELECT pg_backend_pid()"));
        CDbConnection other;
        other.Open(conn.Path());
        other.QueryValue(QStringLiteral("SELECT pg_terminate_backend(?, 10000)"), {pid});
    }
    CSessionEndAtWrite(const CSessionEndAtWrite&) = delete;
    CSessionEndAtWrite& operator=(const CSessionEndAtWrite&) = delete;

private:
    CDbConnection m_admin;
    QStringList m_tables;
};

// Ends a connection's own server session right after the nth read of a unit of work has
// been answered, before anything else of the unit reaches the server: the read has its rows,
// and the next statement of the unit (the read's own clean-up, or the unit's next write)
// finds the session gone. The server tells the session the end of each statement it runs
// (its statement statistics, sent as a message); the message of a read inside a unit of work
// (a session holding the units' advisory lock) stops the workstation, while the server goes
// idle, the session is ended from another one, and the workstation goes on. Server engine
// only; once only (the new session sends no such messages).
class CSessionEndAfterRead {
public:
    CSessionEndAfterRead(CDbConnection& conn, int nth)
        : m_nth(nth)
    {
        m_admin.Open(conn.Path());
        m_pid = conn.QueryValue(QStringLiteral("SELECT pg_backend_pid()"));
        // the statistics are a superuser's setting, which the program's role is let set
        TestEngine::LetSetParameter(conn.QueryValue(QStringLiteral("SELECT current_user")).toString(),
                                    QStringLiteral("log_statement_stats"));
        conn.Engine()->ExecRaw(QStringLiteral("SET log_statement_stats = on; SET client_min_messages = log"));
        m_handle = static_cast<CPgEngine*>(conn.Engine())->Handle();
        m_old = PQsetNoticeReceiver(m_handle, &CSessionEndAfterRead::Receive, this);
    }
    ~CSessionEndAfterRead()
    {
        PQsetNoticeReceiver(m_handle, m_old, nullptr);
        if (!m_bEnded && PQstatus(m_handle) == CONNECTION_OK && PQtransactionStatus(m_handle) == PQTRANS_IDLE)
            if (PGresult* res = PQexec(m_handle, "SET log_statement_stats = off; SET client_min_messages = warning"))
                PQclear(res);
    }
    CSessionEndAfterRead(const CSessionEndAfterRead&) = delete;
    CSessionEndAfterRead& operator=(const CSessionEndAfterRead&) = delete;
    // Whether the nth read came and the session was ended after it.
    bool Ended() const { return m_bEnded; }
    // The read after which the session ended.
    const QString& Read() const { return m_strRead; }

private:
    static void Receive(void* self, const PGresult* res)
    {
        static_cast<CSessionEndAfterRead*>(self)->Take(res);
    }
    void Take(const PGresult* res)
    {
        const char* message = PQresultErrorField(res, PG_DIAG_MESSAGE_PRIMARY);
        if (m_bEnded || !message || std::strcmp(message, "EXECUTE MESSAGE STATISTICS") != 0)
            return;
        const QVariant query = m_admin.QueryValue(
            QStringLiteral("SELECT a.query FROM pg_stat_activity a WHERE a.pid=? AND EXISTS (SELECT 1 FROM pg_locks l "
                           "WHERE l.pid=a.pid AND l.locktype='advisory' AND l.granted)"),
            {m_pid});
        const QString sql = query.toString().trimmed();
        if (query.isNull() || !sql.startsWith(QLatin1String("SELECT"), Qt::CaseInsensitive)
            || sql.contains(QLatin1String("pg_advisory")) || ++m_nReads < m_nth)
            return;
        // the server ends the statement and waits for the next one: then the session ends
        for (int i = 0; i < 5000; ++i) {
            if (m_admin.QueryValue(QStringLiteral("SELECT state FROM pg_stat_activity WHERE pid=?"), {m_pid}).toString()
                == QLatin1String("idle in transaction"))
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        m_admin.QueryValue(QStringLiteral("SELECT pg_terminate_backend(?, 10000)"), {m_pid});
        m_strRead = sql;
        m_bEnded = true;
    }

    CDbConnection m_admin;
    QVariant m_pid;
    pg_conn* m_handle = nullptr;
    PQnoticeReceiver m_old = nullptr;
    int m_nth = 1;
    int m_nReads = 0;
    bool m_bEnded = false;
    QString m_strRead;
};

// Runs save with the connection's session ended at its atWrite-th writing statement, or
// before it begins when atWrite is 0 (as between the opening of a screen and its save).
template <class Save>
auto WithSessionEnded(CDbConnection& conn, int atWrite, Save save)
{
    std::unique_ptr<CSessionEndAtWrite> end;
    if (atWrite == 0)
        CSessionEndAtWrite::EndNow(conn);
    else
        end = std::make_unique<CSessionEndAtWrite>(conn, atWrite);
    return save();
}

// Runs save with the connection's session ended right after the nth read inside the save's
// unit of work (see CSessionEndAfterRead); *ended tells whether that read came.
template <class Save>
auto WithSessionEndedAfterRead(CDbConnection& conn, int nth, bool* ended, Save save)
{
    CSessionEndAfterRead end(conn, nth);
    auto result = save();
    *ended = end.Ended();
    return result;
}

// What a save's message tells about an ended session, in the operator's words.
enum class SessionEndTold {
    WorkLost,      // inside the unit of work, before its COMMIT: the save did not complete
    CommitUnknown, // with the COMMIT on its way: the save may or may not have completed
    SessionLost,   // outside a unit (the save's checks): the connection was lost and is back
    Unreachable,   // the server cannot be reached at all
    Other,         // anything else
};

inline SessionEndTold ToldOf(const QString& message)
{
    if (message.startsWith(DbWorkLostText(QString())))
        return SessionEndTold::WorkLost;
    if (message.startsWith(DbCommitUnknownText(QString())))
        return SessionEndTold::CommitUnknown;
    if (message.startsWith(DbSessionLostText(QString())))
        return SessionEndTold::SessionLost;
    if (message.startsWith(DbErrorAdvice(DbErrorKind::Unreachable)))
        return SessionEndTold::Unreachable;
    return SessionEndTold::Other;
}

inline const char* ToldName(SessionEndTold told)
{
    switch (told) {
    case SessionEndTold::WorkLost: return "the save did not complete";
    case SessionEndTold::CommitUnknown: return "the save may have completed";
    case SessionEndTold::SessionLost: return "the connection was lost and is back";
    case SessionEndTold::Unreachable: return "the server cannot be reached";
    default: return "something else";
    }
}

// gtest prints the kind by name
inline void PrintTo(SessionEndTold told, std::ostream* os)
{
    *os << ToldName(told);
}
