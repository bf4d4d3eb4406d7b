// The outlook bar window and its context menu: mouse clicks become the owner's events.
#include "app/OutbarCtrl.h"
#include "app/PopupMenu.h"

#include <QApplication>
#include <QMouseEvent>
#include <gtest/gtest.h>

namespace {

// Drives the outlook bar by sending mouse events straight to the widget, then checks hit tests,
// model state and the codes that arrive through OutBarEvent. The fixture fills a bar with three
// folders of three items and gives it a fixed size, so the tests can aim at fixed pixels. Events
// gather in one list that starts empty, and a test clears it between steps when it wants to count
// afresh. The menu tests check pictures, sizes and which entries are greyed.
class OutbarCtrlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        bar.CreateBar(OBF_ALL);
        // No slide delay: the tests read the open folder right after a click, without waiting.
        bar.m_nSlideDelay = 0;
        bar.AttachImageList(CGfxOutBarCtrl::StandardImageList(2), 2);
        bar.AttachImageList(CGfxOutBarCtrl::StandardImageList(1), 1);
        for (int f = 0; f < 3; ++f) {
            // Names carry their place, so "item2-1" can only be the second item of the third
            // folder.
            bar.AppendFolder(QStringLiteral("F%1").arg(f), f);
            for (int i = 0; i < 3; ++i)
                bar.InsertFolderItem(f, -1, QStringLiteral("item%1-%2").arg(f).arg(i), i, 0);
        }
        // The hit points below, such as y = 400 - 30, count on this height.
        bar.resize(150, 400);
        // Only code and param are kept; the two pointers are ignored, so the bar's default
        // handling stands.
        QObject::connect(&bar, &CGfxOutBarCtrl::OutBarEvent,
                         [this](int code, int param, OutBarEventInfo*, long*) { events.push_back({code, param}); });
        bar.SelectFolder(0);
        // Drops whatever the filling and the folder selection sent, so a test counts its own
        // events only.
        events.clear();
    }
    // sendEvent delivers at once, so the resulting events are in the list when this returns. The
    // release names no held button, because Qt reports the state after the event there.
    void Click(const QPoint& at)
    {
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), bar.mapToGlobal(QPointF(at)), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&bar, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), bar.mapToGlobal(QPointF(at)), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&bar, &release);
    }
    CGfxOutBarCtrl bar;
    std::vector<std::pair<int, int>> events;
};

TEST_F(OutbarCtrlTest, HitTestFindsFoldersAndItems)
{
    int index = -1;
    // folder 0 at the top (rows -1..20), folders 1 and 2 at the bottom
    EXPECT_EQ(bar.HitTestBar({75, 10}, index), OBHT_FOLDER);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(bar.HitTestBar({75, 400 - 30}, index), OBHT_FOLDER);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(bar.HitTestBar({75, 400 - 5}, index), OBHT_FOLDER);
    EXPECT_EQ(index, 2);
    // the first large icon: 8 + 21 − 3 = 26 pixels down, centred
    EXPECT_EQ(bar.HitTestBar({75, 40}, index), OBHT_ITEM);
    EXPECT_EQ(index, 0);
    // Below the three items, left of the centred icons and above the lower folder buttons.
    EXPECT_EQ(bar.HitTestBar({5, 300}, index), OBHT_NOWHERE);
}

TEST_F(OutbarCtrlTest, ClickOnItemSendsItsIndexAndClickOnFolderOpensIt)
{
    Click({75, 40});
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0], std::make_pair(int(OBE_ITEMCLICK), 0));
    EXPECT_EQ(bar.Model().SelectedItem(), 0);

    events.clear();
    Click({75, 10}); // the open folder's own button: nothing
    EXPECT_TRUE(events.empty());

    Click({75, 400 - 5});
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0], std::make_pair(int(OBE_FOLDERSELECTED), 2));
    EXPECT_EQ(bar.Model().OpenFolder(), 2);
    // The call takes an item index only and reads the open folder, so this text proves the switch.
    EXPECT_EQ(bar.GetFolderItemText(1), "item2-1");
}

TEST_F(OutbarCtrlTest, RenameBoxWithEmptyTextOrEscapeChangesNothing)
{
    bar.show();
    bar.BeginItemRename(1);
    auto* edit = bar.findChild<COutBarLabelEdit*>();
    ASSERT_NE(edit, nullptr);
    edit->setPlainText(QString());
    // Finish(false) accepts the text and Finish(true) gives it up; an empty text is refused even
    // when accepted.
    edit->Finish(false);
    EXPECT_EQ(bar.GetFolderItemText(1), "item0-1");

    bar.BeginFolderRename(0);
    edit = nullptr;
    // Searches by kind, since the finished item box may still be among the bar's children.
    for (auto* e : bar.findChildren<COutBarLabelEdit*>())
        if (e->Kind_() == COutBarLabelEdit::KindFolder)
            edit = e;
    ASSERT_NE(edit, nullptr);
    edit->setPlainText("新名");
    edit->Finish(true);
    EXPECT_EQ(bar.Model().GetFolderName(0), "F0");
    EXPECT_TRUE(events.empty());

    bar.BeginItemRename(2);
    edit = nullptr;
    for (auto* e : bar.findChildren<COutBarLabelEdit*>())
        if (e->Index() == 2 && e->isVisible())
            edit = e;
    ASSERT_NE(edit, nullptr);
    edit->setPlainText("销售");
    edit->Finish(false);
    EXPECT_EQ(bar.GetFolderItemText(2), "销售") << "the bar applies the rename by default";
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].first, OBE_ITEMRENAMED);
}

TEST(OutbarPopupMenu, ToolbarPicturesAndEntrySizes)
{
    COutBarPopupMenu menu;
    menu.AppendCommand(ID_OUTBAR_SMALLICONS, "小图标");
    menu.AppendCommand(ID_OUTBAR_LARGEICONS, "大图标");
    menu.AppendSeparator();
    menu.AppendCommand(ID_OUTBAR_DELETE, "删除");
    EXPECT_FALSE(menu.LoadToolbarImages(5));
    ASSERT_TRUE(menu.LoadToolbarImages(128));
    menu.MakeOwnerDraw();
    // The separator counts as an entry, so 删除 has index 3 here and in actions() below.
    ASSERT_EQ(menu.Entries().size(), 4);
    EXPECT_EQ(menu.Entries()[0].picture, 9);
    EXPECT_EQ(menu.Entries()[1].picture, 8);
    EXPECT_EQ(menu.Entries()[2].id, COutBarPopupMenu::kSeparatorId);
    EXPECT_EQ(menu.Entries()[3].picture, -1) << "a command not on the toolbar has no picture";
    EXPECT_EQ(menu.MeasureItem(menu.Entries()[2]), QSize(10, 6));
    const QSize entry = menu.MeasureItem(menu.Entries()[0]);
    EXPECT_GE(entry.height(), menu.PictureSize().height() + 5);

    // The answer has three values: false greys an entry, true enables it, and no value means no
    // handler, which greys it too.
    menu.UpdateCommandStates([](int id) -> std::optional<bool> {
        if (id == ID_OUTBAR_LARGEICONS)
            return false;
        if (id == ID_OUTBAR_SMALLICONS)
            return true;
        return std::nullopt;
    });
    const QList<QAction*> actions = menu.actions();
    EXPECT_TRUE(actions[0]->isEnabled());
    EXPECT_FALSE(actions[1]->isEnabled());
    EXPECT_FALSE(actions[3]->isEnabled()) << "a command without a handler is greyed";
}


// The bar's own context menu, painted as it opens: in the large-icon view 大图标 is greyed,
// in the small-icon view 小图标; both carry a toolbar picture drawn in the disabled look.
TEST_F(OutbarCtrlTest, ContextMenuPaintsGreyedEntriesInBothViews)
{
    for (const bool small : {false, true}) {
        bar.SetSmallIcons(small);
        int index = -1;
        const int kind = bar.HitTestBar({75, 40}, index);
        std::unique_ptr<COutBarPopupMenu> menu = bar.BuildContextMenu(kind);
        const QList<QAction*> actions = menu->actions();
        ASSERT_GE(actions.size(), 2);
        // In the large view greyed is 1 and 1 - greyed is 0; in the small view they swap.
        const int greyed = small ? 0 : 1; // 小图标 first, 大图标 second
        EXPECT_FALSE(actions[greyed]->isEnabled());
        EXPECT_TRUE(actions[1 - greyed]->isEnabled());
        ASSERT_GE(menu->Entries()[greyed].picture, 0) << "the greyed entry has a picture";
        menu->resize(menu->sizeHint());
        // grab() runs the paint code without popping the menu up. Comparing sizes holds at a
        // device pixel ratio of 1.
        const QPixmap painted = menu->grab();
        EXPECT_FALSE(painted.isNull());
        EXPECT_EQ(painted.size(), menu->size());
    }
}

} // namespace
