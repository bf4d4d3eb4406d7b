// A picture of the main window on a small fixture, for scripts/screenshot-main.sh. Disabled
// in the normal run; the script runs it under a virtual X server with VENDARON_SCREENSHOT
// naming the picture file.
#include "app/MainFrame.h"
#include "app/OutbarCtrl.h"
#include "common/MessageBoxWindow.h"
#include "core/MessageBox.h"
#include "core/TextFile.h"
#include "support/AppFixture.h"
#include "support/OnScreen.h"

#include <QApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QFileInfo>
#include <QMouseEvent>
#include <QScreen>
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

// Pictures of the main window with the outlook bar's context menu open, and of a message
// box with Qt's Chinese buttons, for checking by eye under a virtual X server:
//   VENDARON_SHOTS_DIR=/some/dir QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x800x24"
//       build/tests/test_app --gtest_also_run_disabled_tests --gtest_filter='ShellScreenshots.*'
using ShellScreenshots = AppFixture;

TEST_F(ShellScreenshots, DISABLED_ContextMenuAndMessageBox)
{
    const QString dir = QString::fromLocal8Bit(qgetenv("VENDARON_SHOTS_DIR"));
    ASSERT_FALSE(dir.isEmpty()) << "VENDARON_SHOTS_DIR names the folder of the pictures";
    qunsetenv("VENDARON_SCREENSHOT");
    InstallQtTranslations();
    theApp.UpgradeSchema();
    TextFile::WriteText(m_home.File(QStringLiteral("Info.txt")), QStringLiteral("示例家具有限公司"));
    theApp.m_strUser = QStringLiteral("李四");
    g_nRights = 1;
    theApp.LoadCaptionTable();
    ASSERT_TRUE(CreateMainWindow(theApp));
    QPointer<CMainFrame> frame;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* f = qobject_cast<CMainFrame*>(w))
            frame = f;
    ASSERT_FALSE(frame.isNull());
    auto wait = [](int ms) {
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
    };
    // the screen with shown (the menu, the box) open on it: its items or its text drawn
    auto shoot = [&](const QString& name, const QWidget* shown) {
        const QImage screen = QApplication::primaryScreen()->grabWindow(0).toImage();
        EXPECT_TRUE(shown && OnScreen::ShowsSomething(screen, shown->frameGeometry(), 0.02)) << name.toStdString();
        EXPECT_TRUE(screen.save(dir + QLatin1Char('/') + name, "PNG"));
    };
    wait(1500);

    // a right click on the first item of the outlook bar: the menu stays open until the
    // picture is taken
    CGfxOutBarCtrl* bar = frame->OutBar();
    const QPoint at(bar->width() / 2, 45);
    QTimer::singleShot(1000, [&] {
        shoot(QStringLiteral("outbar-context-menu.png"), QApplication::activePopupWidget());
        if (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
    });
    QMouseEvent right(QEvent::MouseButtonPress, QPointF(at), bar->mapToGlobal(QPointF(at)), Qt::RightButton,
                      Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(bar, &right);
    wait(300);

    // a yes/no message box as the exit asks it
    InstallMessageBoxWindow();
    SetMessageBoxHook({});
    QTimer::singleShot(1000, [&] {
        shoot(QStringLiteral("messagebox-chinese-buttons.png"), QApplication::activeModalWidget());
        if (QWidget* box = QApplication::activeModalWidget())
            box->close();
    });
    AfxMessageBox(QStringLiteral("确实要退出吗？"), MB_YESNO | MB_ICONINFORMATION);
    SetMessageBoxHook([this](const QString& text, unsigned) {
        m_messages << text;
        return m_nAnswer;
    });
    frame->close();
    wait(200);
    EXPECT_TRUE(QFileInfo::exists(dir + QStringLiteral("/outbar-context-menu.png")));
    EXPECT_TRUE(QFileInfo::exists(dir + QStringLiteral("/messagebox-chinese-buttons.png")));
    theApp.m_strUser.clear();
}
