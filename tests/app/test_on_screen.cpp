// The main window on a real window system: what it draws reaches the screen (a picture of a
// window that paints nothing would pass a check of the picture file alone).
#include "app/MainFrame.h"
#include "app/OutbarCtrl.h"
#include "app/VendaronView.h"
#include "core/TextFile.h"
#include "support/AppFixture.h"
#include "support/OnScreen.h"

#include <QApplication>
#include <QPointer>
#include <QStatusBar>

using OnScreenMainWindow = AppFixture;

TEST_F(OnScreenMainWindow, ItsOutlookBarHomeViewAndStatusBarAreDrawn)
{
    VENDARON_ON_SCREEN();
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
    frame->resize(1024, 700);
    EXPECT_TRUE(OnScreen::ShowAndActivate(frame));
    const QImage shot = OnScreen::Shot(frame);
    ASSERT_FALSE(shot.isNull());
    // the outlook bar's folder buttons and item texts, the home view's buttons, the status panes
    EXPECT_TRUE(OnScreen::ShowsSomething(shot, OnScreen::AreaOf(frame, frame->OutBar())));
    EXPECT_TRUE(OnScreen::ShowsSomething(shot, OnScreen::AreaOf(frame, frame->View())));
    EXPECT_TRUE(OnScreen::ShowsSomething(shot, OnScreen::AreaOf(frame, frame->statusBar())));
    // a blank area reads as blank: the measure tells drawn from not drawn
    QImage blank(200, 100, QImage::Format_RGB32);
    blank.fill(Qt::white);
    EXPECT_FALSE(OnScreen::ShowsSomething(blank, blank.rect()));
    m_nAnswer = IDYES;
    frame->close();
    OnScreen::Wait(100);
    theApp.m_strUser.clear();
}
