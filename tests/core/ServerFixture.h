#pragma once
// Network mode against the test server: a temporary home whose "服务器IP.txt" names the
// server of libpq's environment (PGHOST:PGPORT), and server databases named for this run
// only, dropped afterwards. Runs in the server engine's run of the tests.
#include "core/MessageBox.h"
#include "core/ServerFiles.h"
#include "core/ServerSets.h"
#include "core/VendaronApp.h"
#include "db/DbOpen.h"
#include "db/Recordset.h"
#include "db/PgEngine.h"
#include "support/TempHome.h"
#include "support/TestEngine.h"

#include <QDateTime>
#include <QStringList>

#include <unistd.h>

#include <gtest/gtest.h>

inline QString TestServerText()
{
    const QString host = QString::fromLocal8Bit(qgetenv("PGHOST"));
    if (host.isEmpty())
        return {};
    const QString port = QString::fromLocal8Bit(qgetenv("PGPORT"));
    return port.isEmpty() ? host : host + QLatin1Char(':') + port;
}

// Drops every database whose name starts with prefix.
inline void DropServerDatabases(const QString& server, const QString& prefix)
{
    const QString admin = ServerSets::Conninfo(server, QStringLiteral("postgres"));
    CDbConnection conn;
    conn.Open(DbServerLocation(admin));
    QStringList names;
    CRecordset rs;
    rs.OpenReadOnly(conn, QStringLiteral("SELECT datname FROM pg_database WHERE datname LIKE ?"),
                    {prefix + QStringLiteral("%")});
    for (; !rs.IsEOF(); rs.MoveNext())
        names << rs.GetValue(0).toString();
    rs.Close();
    conn.Close();
    for (const QString& n : names)
        CPgEngine::DropDatabase(admin, n);
}

class ServerFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // network mode is the server engine's: these run in the tests' server run only
        m_server = TestServerText();
        if (!TestEngine::IsPg() || m_server.isEmpty())
            GTEST_SKIP() << "network mode runs with --vendaron-engine=pg";
        m_prefix = QStringLiteral("vs%1_%2").arg(::getpid()).arg(QDateTime::currentMSecsSinceEpoch() % 1000000);
        ServerSets::SetDatabasePrefix(m_prefix);
        m_oldHook = SetMessageBoxHook([this](const QString& text, unsigned) {
            m_messages << text;
            return m_nAnswer;
        });
        theApp.m_strAppDir = m_home.Dir();
        theApp.m_strDataDir = m_home.Dir();
        theApp.m_strSetPrefix.clear();
        theApp.m_strServer.clear();
        theApp.m_bNetwork = 0;
        theApp.m_pfnNetworkSetup = nullptr;
        g_nRights = 0;
        m_bSetUp = true;
    }
    void TearDown() override
    {
        if (!m_bSetUp)
            return;
        theApp.ShutdownDatabase();
        ServerFiles::Detach();
        theApp.m_pConnection.reset();
        theApp.m_strServer.clear();
        theApp.m_bNetwork = 0;
        theApp.m_strSetPrefix.clear();
        theApp.m_pfnNetworkSetup = nullptr;
        SetMessageBoxHook(m_oldHook);
        DropServerDatabases(m_server, m_prefix);
        ServerSets::SetDatabasePrefix(QStringLiteral("qelvo"));
        g_nWarehouseCount = 0;
    }
    // Writes "服务器IP.txt" of a home folder.
    static void PointAt(const CTempHome& home, const QString& server) { home.WriteBytes("服务器IP.txt", server.toUtf8()); }

    QString m_server, m_prefix;
    CTempHome m_home;
    QStringList m_messages;
    int m_nAnswer = IDOK;
    MessageBoxHook m_oldHook;
    bool m_bSetUp = false;
};
