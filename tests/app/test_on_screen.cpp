// The main window on a real window system: what it draws reaches the screen (a picture of a
// window that paints nothing would pass a check of the picture file alone).
#include "app/MainFrame.h"
#include "app/OutbarCtrl.h"
#include "app/VendaronView.h"
#include "core/TextFile.h"
#include "support/AppFixture.h"
#include "support/OnScreen.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QTableWidget>
#include <QStatusBar>
#include <QTimer>

using OnScreenMainWindow = AppFixture;

namespace {

// The main window the start-up makes, after the windows of earlier tests are gone.
QPointer<CMainFrame> NewMainWindow()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QList<CMainFrame*> before;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* f = qobject_cast<CMainFrame*>(w))
            before << f;
    if (!CreateMainWindow(theApp))
        return nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* f = qobject_cast<CMainFrame*>(w); f && !before.contains(f))
            return f;
    return nullptr;
}

} // namespace

TEST_F(OnScreenMainWindow, ItsOutlookBarHomeViewAndStatusBarAreDrawn)
{
    VENDARON_ON_SCREEN();
    theApp.UpgradeSchema();
    TextFile::WriteText(m_home.File(QStringLiteral("Info.txt")), QStringLiteral("示例家具有限公司"));
    theApp.m_strUser = QStringLiteral("李四");
    g_nRights = 1;
    theApp.LoadCaptionTable();
    const QPointer<CMainFrame> frame = NewMainWindow();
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

// The checks of the picture tests: what a window's lists and boxes draw, against a blank
// picture of the same window and a window with nothing in them.
TEST(PictureChecks, ListsAndTextsAreSeenOnlyWhereDrawn)
{
    QWidget window;
    window.resize(400, 300);
    auto* table = new QTableWidget(2, 2, &window);
    table->setGeometry(0, 0, 400, 200);
    table->setItem(0, 0, new QTableWidgetItem(QStringLiteral("沙发")));
    table->setItem(1, 1, new QTableWidgetItem(QStringLiteral("书柜")));
    auto* label = new QLabel(QStringLiteral("合计 1280.00"), &window);
    label->setGeometry(10, 220, 200, 24);
    window.show();
    QApplication::processEvents();
    const QImage drawn = window.grab().toImage();
    EXPECT_TRUE(OnScreen::ShowsItsLists(drawn, &window));
    EXPECT_TRUE(OnScreen::ShowsItsTexts(drawn, &window));
    QImage blank(drawn.size(), QImage::Format_RGB32);
    blank.fill(Qt::white);
    EXPECT_FALSE(OnScreen::ShowsItsLists(blank, &window));
    EXPECT_FALSE(OnScreen::ShowsItsTexts(blank, &window));
    // no rows and no text: nothing to see
    table->setRowCount(0);
    label->clear();
    QApplication::processEvents();
    const QImage empty = window.grab().toImage();
    EXPECT_FALSE(OnScreen::ShowsItsLists(empty, &window));
    EXPECT_FALSE(OnScreen::ShowsItsTexts(empty, &window));
}

// The outlook bar of the shown main window keeps its width when a screen closes, screen after
// screen: its entries stay where they were under the mouse.
TEST_F(OnScreenMainWindow, TheOutlookBarKeepsItsWidthAndItsEntriesWhenScreensClose)
{
    VENDARON_ON_SCREEN();
    theApp.UpgradeSchema();
    theApp.m_strUser = QStringLiteral("李四");
    g_nRights = 99;
    theApp.LoadCaptionTable();
    const QPointer<CMainFrame> frame = NewMainWindow();
    ASSERT_FALSE(frame.isNull());
    EXPECT_TRUE(OnScreen::ShowAndActivate(frame));
    OnScreen::Wait(200);
    CGfxOutBarCtrl* bar = frame->OutBar();
    const int width = bar->width();
    // where the first entry answers the mouse, in the window's coordinates
    auto entry = [&] {
        QRect r;
        for (int y = 0; y < bar->height(); y += 2)
            for (int x = 0; x < bar->width(); x += 2) {
                int index = -1;
                if (bar->HitTestBar(QPoint(x, y), index) == OBHT_ITEM && index == 0)
                    r |= QRect(bar->mapTo(frame, QPoint(x, y)), QSize(1, 1));
            }
        return r;
    };
    const QRect item = entry();
    ASSERT_FALSE(item.isEmpty());
    ASSERT_GT(width, OUTBAR_COLUMN_NARROW);
    // each screen shown as the operator meets it and closed a moment later
    frame->SetModalRunner([](QDialog& dlg) {
        QTimer::singleShot(200, &dlg, [&dlg] { dlg.reject(); });
        return dlg.exec();
    });
    for (const char* screen : {"库存", "员工考勤", "库存"}) {
        frame->OpenScreen(QString::fromUtf8(screen));
        OnScreen::Wait(200);
        EXPECT_EQ(bar->width(), width) << screen;
        EXPECT_EQ(entry(), item) << screen;
    }
    m_nAnswer = IDYES;
    frame->close();
    OnScreen::Wait(100);
    theApp.m_strUser.clear();
}
