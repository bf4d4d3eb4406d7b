#pragma once
// Ends a connection's own server session in the middle of a save, as a network cut or the
// administrator (pg_terminate_backend) does: the nth statement from now that writes into a
// table of the set makes the server end the session that runs it, once. The session ends
// while that statement runs, inside the save's unit of work. Server engine only; the
// triggers go when the object does.
#include "db/Connection.h"
#include "db/DbEngine.h"
#include "db/DbErrors.h"

#include <memory>

#include <QStringList>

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

// True when a save's message tells, in the operator's words, that the session ended: the
// save did not complete, the server could not be reached, or the commit may not have arrived.
inline bool ToldAsEndedSession(const QString& message)
{
    return message.startsWith(DbWorkLostText(QString())) || message.startsWith(DbErrorAdvice(DbErrorKind::Unreachable))
        || message.startsWith(DbCommitUnknownText(QString()));
}
