/*
 * Gives login tests a working application state without a user or a shared database. SetUp first
 * saves the globals, then redirects the folders, creates and opens the database, writes the
 * password settings and installs a clock and a message box hook. Tests fill tables through the
 * helpers, which all go through the connection on theApp, and steer the run with clockAhead and
 * answer. TearDown removes the hooks before anything else, then closes the connection and restores
 * the globals.
 */
#pragma once
// A temporary home with a fresh database, the application object pointed at it, and
// the message boxes recorded. Everything changed on theApp is put back afterwards.
#include "core/LoginService.h"
#include "core/MessageBox.h"
#include "core/Passwords.h"
#include "core/TextFile.h"
#include "core/VendaronApp.h"
#include "support/TempHome.h"

#include <QStringList>

#include <array>
#include <iterator>
#include <gtest/gtest.h>

class LoginFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A process-wide switch, set before any password work and turned off again in TearDown, so
        // that other tests get the normal strength.
        Passwords::UseMinimalStrengthForTests(true);
        m_savedAppDir = theApp.m_strAppDir;
        m_savedDataDir = theApp.m_strDataDir;
        m_savedPrefix = theApp.m_strSetPrefix;
        m_savedUser = theApp.m_strUser;
        m_savedRights = g_nRights;
        m_savedNetwork = theApp.m_bNetwork;
        m_savedWarehouse = {theApp.m_strWarehouseCode, theApp.m_strWarehouseName};
        m_savedSwitches = {theApp.m_bStockInAdds, theApp.m_bStockOutSubtracts, theApp.m_bPurchaseAdds,
                           theApp.m_bSaleSubtracts};
        // Copies the whole array in order, so TearDown can put each name back by its index.
        m_savedBanks = QStringList(std::begin(theApp.m_strBankName), std::end(theApp.m_strBankName));
        m_savedLastLogin = theApp.m_strLastLoginDate;
        theApp.m_strAppDir = home.Dir();
        theApp.m_strDataDir = home.Dir();
        theApp.m_strSetPrefix.clear();
        // The folders must already point at the temporary home, and the file must exist before
        // OpenConnection is called.
        CVendaronApp::CreateDatabaseFromSchema(home.File(QStringLiteral("Qelvo.mdb")));
        theApp.OpenConnection();
        // a master password of the minimal strength, so that tests run fast
        WriteSettings(QStringLiteral("729154802"), QStringLiteral("907281"));
        LoginThrottle::Reset();
        // The lambda reads clockAhead at every call, so a test moves time by changing the member:
        // 60000 puts the login one minute ahead without waiting.
        m_prevClock = LoginThrottle::SetClockForTests([this] { return QDateTime::currentDateTime().addMSecs(clockAhead); });
        // Both hooks capture this fixture, so they must be gone before it is destroyed. The answer
        // is read when a box is shown and can be changed between steps.
        m_prevHook = SetMessageBoxHook([this](const QString& text, unsigned) {
            messages << text;
            return answer;
        });
    }

    void TearDown() override
    {
        SetMessageBoxHook(m_prevHook);
        LoginThrottle::SetClockForTests(m_prevClock);
        // A test may have dropped the connection itself, hence the check. Closing comes here
        // because home is destroyed only after TearDown, and the database file should not be open
        // by then.
        if (theApp.m_pConnection)
            theApp.m_pConnection->Close();
        theApp.m_pConnection.reset();
        theApp.m_strAppDir = m_savedAppDir;
        theApp.m_strDataDir = m_savedDataDir;
        theApp.m_strSetPrefix = m_savedPrefix;
        theApp.m_strUser = m_savedUser;
        theApp.m_bNetwork = m_savedNetwork;
        g_nRights = m_savedRights;
        theApp.m_strWarehouseCode = m_savedWarehouse[0];
        theApp.m_strWarehouseName = m_savedWarehouse[1];
        theApp.m_bStockInAdds = m_savedSwitches[0];
        theApp.m_bStockOutSubtracts = m_savedSwitches[1];
        theApp.m_bPurchaseAdds = m_savedSwitches[2];
        theApp.m_bSaleSubtracts = m_savedSwitches[3];
        for (int i = 0; i < 5; ++i)
            theApp.m_strBankName[i] = m_savedBanks[i];
        theApp.m_strLastLoginDate = m_savedLastLogin;
        // The warehouse tables are emptied, not restored, so whatever AddWarehouses loaded does
        // not reach the next test.
        g_nWarehouseCount = 0;
        for (int i = 0; i < MAX_WAREHOUSES; ++i) {
            g_strWarehouseCode[i].clear();
            g_strWarehouseName[i].clear();
        }
        Passwords::UseMinimalStrengthForTests(false);
    }

    // The password settings file as an administrator would write it by hand (GBK).
    void WriteSettings(const QString& master, const QString& defaultPassword)
    {
        TextFile::WriteLines(home.File(Passwords::SettingsFileName()),
                             {QStringLiteral("万能密码=") + master, QStringLiteral("默认密码=") + defaultPassword},
                             LineEnd::CrLf);
    }

    // Usable only between SetUp and TearDown, while theApp holds a connection.
    CDbConnection& Conn() { return *theApp.m_pConnection; }

    void AddOperator(const QString& name, const QString& password, const QString& rights,
                     const QString& remark = QString())
    {
        // The password goes into the row exactly as given, with no hashing on the way, so the
        // caller decides which stored form the login meets.
        Conn().Execute(QStringLiteral("INSERT INTO 用户密码 (用户名, 密码, 权限, 备注) VALUES (?, ?, ?, ?)"),
                       {name, password, rights, remark});
    }
    QString Field(const QString& name, const QString& column)
    {
        // A placeholder can stand for a value but not for a column, so the column name is put into
        // the SQL text and the user name is bound.
        return Conn()
            .QueryValue(QStringLiteral("SELECT %1 FROM 用户密码 WHERE 用户名=?").arg(column), {name})
            .toString();
    }
    int Count(const QString& table)
    {
        return Conn().QueryValue(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)).toInt();
    }
    void AddWarehouses(const QStringList& codes)
    {
        // The name is made from the code: "01" is stored as 仓库01.
        for (const QString& c : codes)
            Conn().Execute(QStringLiteral("INSERT INTO 仓库 (仓库代号, 仓库名称) VALUES (?, ?)"),
                           {c, QStringLiteral("仓库") + c});
        // Reloads the application's tables, since the inserts above change only the database.
        theApp.LoadWarehouseTables();
    }

    CTempHome home;
    QStringList messages;
    qint64 clockAhead = 0; // ms the login's clock runs ahead of the real one
    int answer = IDYES;

private:
    MessageBoxHook m_prevHook;
    LoginThrottle::ClockFn m_prevClock;
    QString m_savedAppDir, m_savedDataDir, m_savedPrefix, m_savedUser;
    int m_savedRights = 0;
    int m_savedNetwork = 0;
    std::array<QString, 2> m_savedWarehouse;
    std::array<int, 4> m_savedSwitches{};
    QStringList m_savedBanks;
    QString m_savedLastLogin;
};
