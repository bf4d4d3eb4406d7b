// A picture of the main window on a small fixture, for scripts/screenshot-main.sh. Disabled
// in the normal run; the script runs it under a virtual X server with VENDARON_SCREENSHOT
// naming the picture file.
#include "app/MainFrame.h"
#include "core/TextFile.h"
#include "support/AppFixture.h"

#include <QApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>

using MainWindowScreenshot = AppFixture;

TEST_F(MainWindowScreenshot, DISABLED_SavesAPictureOfTheMainWindow)
{
    const QString path = QString::fromLocal8Bit(qgetenv("VENDARON_SCREENSHOT"));
    ASSERT_FALSE(path.isEmpty()) << "VENDARON_SCREENSHOT names the picture file";
    QFile::remove(path);

    theApp.UpgradeSchema();
    for (const char* name : {"张三", "李四"})
        Db().Execute(QStringLiteral("INSERT INTO 用户密码 (用户名, 密码, 权限, 备注) VALUES (?, '', '1', '在线')"),
                     {QString::fromUtf8(name)});
    Db().Execute(QStringLiteral("INSERT INTO 聊天记录 (时间, 发方, 收方, 方式, 内容) VALUES (?, ?, ?, '', ?)"),
                 {QDateTime::currentDateTime(), QStringLiteral("张三"), QStringLiteral("大家"),
                  QStringLiteral("下午三点盘点一号库")});
    TextFile::WriteText(m_home.File(QStringLiteral("Info.txt")), QStringLiteral("示例家具有限公司"));
    theApp.m_strUser = QStringLiteral("李四");
    theApp.m_strWarehouseName = QStringLiteral("一号库");
    g_nRights = 1;
    theApp.LoadCaptionTable();

    ASSERT_TRUE(CreateMainWindow(theApp));
    QPointer<CMainFrame> frame;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* f = qobject_cast<CMainFrame*>(w))
            frame = f;
    ASSERT_FALSE(frame.isNull());
    // the window saves its picture and closes itself
    QEventLoop loop;
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(frame, &QObject::destroyed, &loop, &QEventLoop::quit);
    guard.start(15000);
    loop.exec();
    EXPECT_TRUE(frame.isNull());
    EXPECT_GT(QFileInfo(path).size(), 0);
    theApp.m_strWarehouseName.clear();
    theApp.m_strUser.clear();
}
