/*
 * Installs hooks that capture the fixture, resets the process-wide application state and opens a
 * new database before each test; teardown closes it and restores the hooks.
 */
#include "support/AppFixture.h"

#include "support/TestEngine.h"

#include <QDir>

void AppFixture::SetUp()
{
    // m_nAnswer is read at each call, so a test can change the reply between two boxes.
    m_oldHook = SetMessageBoxHook([this](const QString& text, unsigned) {
        m_messages << text;
        return m_nAnswer;
    });
    m_oldProgram = SetFileProgram({[this](const QString&) { return m_bFileProgram; },
                                   [this](const QString& path) {
                                       m_opened << path;
                                       return true;
                                   }});
    theApp.m_strAppDir = m_home.Dir();
    theApp.m_strDataDir = m_home.Dir();
    theApp.m_strSetPrefix.clear();
    theApp.m_strUser.clear();
    theApp.m_strWarehouseCode.clear();
    theApp.m_strWarehouseName.clear();
    theApp.m_bNetwork = 0;
    g_nRights = 0;
    g_nWarehouseCount = 0;
    TestEngine::CreateSchemaDatabase(m_home.File(QStringLiteral("Qelvo.mdb")));
    theApp.OpenConnection();
}

void AppFixture::TearDown()
{
    // Close is skipped when no connection is held.
    if (theApp.m_pConnection)
        theApp.m_pConnection->Close();
    theApp.m_pConnection.reset();
    // Both installed hooks point into this fixture, so they must go before it is destroyed.
    SetMessageBoxHook(m_oldHook);
    SetFileProgram(m_oldProgram);
    g_nWarehouseCount = 0;
    g_nRights = 0;
}
