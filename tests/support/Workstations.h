#pragma once
// Workstations as processes of their own: this test program started again to run one test,
// with variables of its own in its environment; the files by which two of them meet; the
// account set opened as the one operator.
#include "core/MessageBox.h"
#include "core/Rights.h"
#include "core/VendaronApp.h"
#include "db/Connection.h"
#include "save/SaveOutcome.h"

#include <QCoreApplication>
#include <QFile>
#include <QObject>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace Workstations {

inline QString Env(const char* name)
{
    return QString::fromUtf8(qgetenv(name));
}

inline void Touch(const QString& path)
{
    QFile f(path);
    f.open(QIODevice::WriteOnly);
}

// Waits (up to a minute) for a file another workstation makes.
inline void WaitFor(const QString& path)
{
    for (int i = 0; i < 1200 && !QFile::exists(path); ++i)
        QThread::msleep(50);
}

// The account set of home opened by 张三 with every right. A message box fails the test,
// except a question when yesToQuestions: it is answered Yes.
inline void Open(const QString& home, bool yesToQuestions = false)
{
    SetMessageBoxHook([yesToQuestions](const QString& text, unsigned type) {
        if (yesToQuestions && (type & MB_YESNO) == MB_YESNO)
            return int(IDYES);
        ADD_FAILURE() << text.toStdString();
        return int(IDYES);
    });
    theApp.m_strAppDir = theApp.m_strDataDir = home;
    theApp.OpenConnection();
    theApp.LoadWarehouseTables();
    theApp.m_strUser = QStringLiteral("张三");
    g_nRights = RIGHTS_ADMIN;
}

// The end of a workstation's work: its outcome into the file at path (the status, a tab and
// the message) and the account set closed.
inline void Finish(const QString& path, const CSaveOutcome& out)
{
    QFile result(path);
    ASSERT_TRUE(result.open(QIODevice::WriteOnly));
    result.write((QString::number(int(out.status)) + u'\t' + out.message).toUtf8());
    result.close();
    theApp.m_pConnection->Close();
}

// Starts this test program running the test filter, with env added to its environment; its
// output is kept for the report.
inline QProcess* Start(QObject& owner, const char* filter, const QList<std::pair<const char*, QString>>& env)
{
    auto* p = new QProcess(&owner);
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert(QStringLiteral("VENDARON_TEST_WORKSTATION"), QStringLiteral("1"));
    for (const auto& [name, value] : env)
        e.insert(QString::fromLatin1(name), value);
    p->setProcessEnvironment(e);
    p->setProcessChannelMode(QProcess::MergedChannels);
    p->start(QCoreApplication::applicationFilePath(),
             {QStringLiteral("--gtest_filter=") + QString::fromLatin1(filter), QStringLiteral("--gtest_brief=1")});
    return p;
}

// Waits for every workstation; each must end normally with exit code 0.
inline void Await(const std::vector<QProcess*>& stations)
{
    for (QProcess* p : stations) {
        const bool done = p->waitForFinished(180000);
        const QString out = QString::fromUtf8(p->readAll());
        EXPECT_TRUE(done && p->exitStatus() == QProcess::NormalExit && p->exitCode() == 0) << out.toStdString();
        if (!done)
            p->kill();
    }
}

} // namespace Workstations
