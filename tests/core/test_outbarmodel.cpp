// The outlook bar's model: content, open folder, renames, moves, events, animation phases.
#include "core/OutbarModel.h"

#include <gtest/gtest.h>

namespace {

// Drives COutbarModel with no window behind it and checks what each call returns, what state it
// leaves and which events it sends. SetUp installs a sink that copies every event into events and
// replies with answer, so a test plays the owner and can refuse a change by setting answer to 0.
// Fill puts its items into folder 0, while a new model has folder 1 open, so a test selects folder
// 0 before it reads or clicks items there. SelectFolder itself sends an event, which is why tests
// clear events between the preparation and the call they examine. The tables of folder deletions
// and item moves build a fresh model for each case.
struct Event {
    int code;
    int param;
    OutBarEventInfo info;
};

class OutbarModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        model.SetFlags(OBF_ALL);
        // The lambda reads answer at the moment of the call, so a test can switch between consent
        // and refusal without installing the sink again.
        model.SetEventSink([this](int code, int param, OutBarEventInfo* info) -> long {
            // The info is copied because the tests look at it after the call has returned; an
            // event without info is stored with a default one.
            events.push_back({code, param, info ? *info : OutBarEventInfo{}});
            return answer;
        });
    }
    // Folders "F0".."F<n-1>", folder 0 with the given items.
    void Fill(int folders, const QStringList& items)
    {
        for (int f = 0; f < folders; ++f)
            model.AppendFolder(QStringLiteral("F%1").arg(f), f);
        // Folders must exist before this loop: an insert into a missing folder returns -1, which
        // is not looked at here.
        for (const QString& item : items)
            model.InsertFolderItem(0, -1, item, 0, 0);
    }
    // Reads the open folder only, since ItemCount and GetFolderItemText take no folder index.
    QStringList Captions() const
    {
        QStringList out;
        for (int i = 0; i < model.ItemCount(); ++i)
            out << model.GetFolderItemText(i);
        return out;
    }
    COutbarModel model;
    std::vector<Event> events;
    // Nonzero lets a move or rename go ahead; 0 refuses it.
    long answer = 1;
};

TEST_F(OutbarModelTest, InsertTakesPositionOrEnd)
{
    // Folder 0 starts empty, so the returned positions count from 0.
    Fill(2, {});
    struct Case {
        int position;
        QString text;
        int expectedPosition;
    };
    // A negative position or one past the end appends. The list grows as a; a b; c a b; c a b d; c
    // a e b d, so -7 returns 3 and the final 2 lands before "b".
    const Case cases[] = {{-1, "a", 0}, {5, "b", 1}, {0, "c", 0}, {-7, "d", 3}, {2, "e", 2}};
    for (const Case& c : cases)
        EXPECT_EQ(model.InsertFolderItem(0, c.position, c.text, 0, 0), c.expectedPosition) << c.text.toStdString();
    // The inserts named folder 0 explicitly, but Captions needs it open.
    model.SelectFolder(0);
    EXPECT_EQ(Captions(), (QStringList{"c", "a", "e", "b", "d"}));
    // Five items make 5 the first index past the end; like -1 it gives an empty text.
    EXPECT_EQ(model.GetFolderItemText(5), QString());
    EXPECT_EQ(model.GetFolderItemText(-1), QString());
    EXPECT_EQ(model.InsertFolderItem(9, 0, "x", 0, 0), -1) << "a folder that does not exist gets nothing";
}

TEST_F(OutbarModelTest, NewBarStartsWithFolderOneOpen)
{
    // The open index is 1 although no folder exists yet, so the item calls must cope with an open
    // folder that is not there.
    EXPECT_EQ(model.OpenFolder(), 1);
    EXPECT_EQ(model.ItemCount(), 0);
    EXPECT_EQ(model.GetFolderItemText(0), QString());
}

TEST_F(OutbarModelTest, SelectFolderSendsEventFiveAndResetsSelection)
{
    Fill(3, {"a", "b", "c"});
    model.SelectFolder(0);
    // Scrolling and selecting first gives both values something to be reset from.
    model.SetFirstVisible(2);
    model.ClickItem(1);
    events.clear();

    model.SelectFolder(2);
    // Asserted rather than expected, because the next lines index into events.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].code, OBE_FOLDERSELECTED);
    EXPECT_EQ(events[0].param, 2);
    EXPECT_EQ(model.OpenFolder(), 2);
    EXPECT_EQ(model.FirstVisible(), 0);
    EXPECT_EQ(model.SelectedItem(), -1);

    model.SelectFolder(2); // already open: the owner still hears of it
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].code, OBE_FOLDERSELECTED);
}

TEST_F(OutbarModelTest, ClickSelectsAndSendsEventOne)
{
    Fill(2, {"a", "b"});
    model.SelectFolder(0);
    events.clear();
    // Selecting the folder left nothing selected, hence -1 as the previous selection.
    EXPECT_EQ(model.ClickItem(1), -1);
    EXPECT_EQ(model.ClickItem(0), 1) << "returns the previous selection";
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].code, OBE_ITEMCLICK);
    EXPECT_EQ(events[0].param, 1);
    EXPECT_EQ(model.SelectedItem(), 0);
}

TEST_F(OutbarModelTest, DeleteFolderBeforeOpenOneOpensTheFolderBeforeTheDeleted)
{
    struct Case {
        int open;
        int deleted;
        int expectedOpen;
        QString expectedOpenName;
    };
    // Deleting index d at or before the open one opens d - 1, but not less than 0. With 3 open and
    // 1 deleted the bar goes to F0; it does not follow F3 to its new index 2.
    const Case cases[] = {
        {3, 1, 0, "F0"}, // before the open one: the folder before the deleted one
        {3, 3, 2, "F2"}, // the open one itself
        {0, 0, 0, "F1"}, // the first one while open: the new first folder
        {1, 3, 1, "F1"}, // after the open one: nothing moves
    };
    for (const Case& c : cases) {
        COutbarModel m;
        for (int f = 0; f < 4; ++f)
            m.AppendFolder(QStringLiteral("F%1").arg(f), f);
        int sent = 0;
        m.SetEventSink([&](int, int, OutBarEventInfo*) -> long {
            ++sent;
            return 1;
        });
        m.SelectFolder(c.open);
        // The sink also counted the event of SelectFolder, so the count restarts before the
        // deletion.
        sent = 0;
        EXPECT_TRUE(m.DeleteFolder(c.deleted));
        EXPECT_EQ(m.FolderCount(), 3);
        EXPECT_EQ(m.OpenFolder(), c.expectedOpen) << c.open << "/" << c.deleted;
        // The index alone is not enough: deleting folder 0 while it is open leaves the index at 0,
        // but the folder there is now F1.
        EXPECT_EQ(m.GetFolderName(m.OpenFolder()), c.expectedOpenName);
        EXPECT_EQ(sent, 0) << "deleting a folder sends no event";
    }
}

TEST_F(OutbarModelTest, DeleteFolderRemovesItsItemsAndIgnoresBadIndex)
{
    Fill(2, {"a", "b"});
    model.InsertFolderItem(1, -1, "z", 0, 0);
    EXPECT_FALSE(model.DeleteFolder(5));
    EXPECT_TRUE(model.DeleteFolder(0));
    // Folder 1 was open and folder 0 went, so index 0 is now the former F1, which holds "z".
    EXPECT_EQ(model.OpenFolder(), 0);
    EXPECT_EQ(Captions(), QStringList{"z"});
}

TEST_F(OutbarModelTest, DeleteItemKeepsTheSelectionOnItsItem)
{
    Fill(2, {"a", "b", "c", "d"});
    model.SelectFolder(0);
    model.ClickItem(2); // "c"
    EXPECT_TRUE(model.DeleteItem(0));
    // An item before the selected one went, so the index drops from 2 to 1 and still means "c".
    EXPECT_EQ(model.SelectedItem(), 1);
    EXPECT_EQ(model.GetFolderItemText(model.SelectedItem()), "c");
    EXPECT_TRUE(model.DeleteItem(1));
    EXPECT_EQ(model.SelectedItem(), -1) << "the selected item itself went";
    EXPECT_FALSE(model.DeleteItem(7));
    EXPECT_EQ(Captions(), (QStringList{"b", "d"}));
}

TEST_F(OutbarModelTest, MoveItemTakesOutAndInsertsBeforeTarget)
{
    struct Case {
        int item;
        int target;
        QStringList expected;
    };
    // The target counts positions before the item is taken out, so a move down inserts at target -
    // 1. For 0 to 2, taking out "a" leaves b c d and inserting at 1 gives b a c d; a move up uses
    // the target as it is.
    const Case cases[] = {
        {0, 1, {"a", "b", "c", "d"}}, // onto the next item: back at its own place
        {0, 2, {"b", "a", "c", "d"}},
        {3, 0, {"d", "a", "b", "c"}},
        {2, 1, {"a", "c", "b", "d"}},
        {0, 4, {"b", "c", "d", "a"}}, // below the last item: to the end
        {3, 4, {"a", "b", "c", "d"}},
    };
    for (const Case& c : cases) {
        COutbarModel m;
        std::vector<Event> sent;
        m.SetEventSink([&](int code, int param, OutBarEventInfo* info) -> long {
            sent.push_back({code, param, info ? *info : OutBarEventInfo{}});
            return 1;
        });
        // The items sit in folder 1, so info.folder is checked against something other than 0.
        m.AppendFolder("F0", 0);
        m.AppendFolder("F1", 1);
        for (const char* t : {"a", "b", "c", "d"})
            m.InsertFolderItem(1, -1, QString::fromLatin1(t), 0, 0);
        m.SelectFolder(1);
        sent.clear();
        // The move counts as done, and the owner is asked, even where the order ends up the same,
        // as for 0 to 1.
        EXPECT_TRUE(m.MoveItem(c.item, c.target));
        QStringList order;
        for (int i = 0; i < m.ItemCount(); ++i)
            order << m.GetFolderItemText(i);
        EXPECT_EQ(order, c.expected) << c.item << "->" << c.target;
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].code, OBE_ITEMMOVE);
        EXPECT_EQ(sent[0].info.folder, 1);
        // The event carries the item's index from before the move.
        EXPECT_EQ(sent[0].info.item, c.item);
    }
}

TEST_F(OutbarModelTest, MoveRefusedOrOntoItselfChangesNothing)
{
    Fill(2, {"a", "b", "c"});
    model.SelectFolder(0);
    model.ClickItem(0);
    events.clear();
    EXPECT_FALSE(model.MoveItem(1, 1));
    EXPECT_TRUE(events.empty()) << "dropping on the dragged item asks nothing";
    answer = 0;
    EXPECT_FALSE(model.MoveItem(0, 3));
    // The owner was asked once, and the zero answer came before anything was changed.
    EXPECT_EQ(events.size(), 1u);
    EXPECT_EQ(Captions(), (QStringList{"a", "b", "c"}));
    answer = 1;
    EXPECT_TRUE(model.MoveItem(0, 3));
    // The order is now b c a: index 0 stays selected, but it means "b" instead of "a".
    EXPECT_EQ(model.SelectedItem(), 0) << "a move does not adjust the selection";
}

TEST_F(OutbarModelTest, RenameWithEmptyTextChangesNothingAndSendsNothing)
{
    Fill(2, {"a"});
    model.SelectFolder(0);
    events.clear();
    // An empty text is turned down before the owner is asked, although answer would consent.
    EXPECT_FALSE(model.RenameItem(0, QString()));
    EXPECT_FALSE(model.RenameFolder(0, QString()));
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(model.GetFolderItemText(0), "a");
    EXPECT_EQ(model.GetFolderName(0), "F0");
}

TEST_F(OutbarModelTest, RenameAsksTheOwner)
{
    Fill(2, {"a"});
    model.SelectFolder(0);
    events.clear();
    EXPECT_TRUE(model.RenameItem(0, "进货"));
    // A folder is renamed by its own index, whether open or not: folder 0 is the open one here.
    EXPECT_TRUE(model.RenameFolder(1, "系统"));
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].code, OBE_ITEMRENAMED);
    EXPECT_EQ(events[0].info.index, 0);
    EXPECT_EQ(events[0].info.text, "进货");
    EXPECT_EQ(events[1].code, OBE_FOLDERRENAMED);
    EXPECT_EQ(events[1].info.index, 1);
    EXPECT_EQ(model.GetFolderItemText(0), "进货");
    EXPECT_EQ(model.GetFolderName(1), "系统");

    answer = 0;
    EXPECT_FALSE(model.RenameItem(0, "销售"));
    EXPECT_EQ(model.GetFolderItemText(0), "进货") << "a zero answer leaves the bar unchanged";
}

TEST_F(OutbarModelTest, SmallIconsFlipTheFlagAndResetScrolling)
{
    Fill(2, {"a", "b"});
    model.SelectFolder(0);
    model.SetFirstVisible(1);
    EXPECT_TRUE(model.SetSmallIcons(true));
    EXPECT_TRUE(model.HasSmallIcons());
    EXPECT_EQ(model.FirstVisible(), 0);
    // The enabled command is the one that would change something, so with small icons on only the
    // large one is offered.
    EXPECT_TRUE(model.IsCommandEnabled(ID_OUTBAR_LARGEICONS));
    EXPECT_FALSE(model.IsCommandEnabled(ID_OUTBAR_SMALLICONS));
    // The result says whether the size changed, not whether small icons are on.
    EXPECT_FALSE(model.SetSmallIcons(true));
    EXPECT_TRUE(model.SetSmallIcons(false));
    EXPECT_FALSE(model.IsCommandEnabled(ID_OUTBAR_LARGEICONS));
    EXPECT_TRUE(model.IsCommandEnabled(ID_OUTBAR_SMALLICONS));
}

TEST_F(OutbarModelTest, AnimationJigglesFourTicksOutOfTwelve)
{
    Fill(2, {"a", "b"});
    model.SelectFolder(0);
    int dx = 0, dy = 0;
    // Without a selection a tick draws nothing and leaves the phase at 0.
    EXPECT_FALSE(model.TickAnimation(dx, dy)) << "nothing selected";
    EXPECT_EQ(model.AnimationPhase(), 0);
    model.ClickItem(1);
    // phase after each tick: 1 2 … 10 -1 0 1 …
    std::vector<std::tuple<bool, int, int>> seen;
    // Twelve ticks make a full cycle; the thirteenth shows that it starts again.
    for (int i = 0; i < 13; ++i) {
        const bool draw = model.TickAnimation(dx, dy);
        seen.emplace_back(draw, dx, dy);
    }
    // Each result belongs to the phase before its tick: phase 0 draws at (0, 0), 1 at (1, 1), 2
    // back at (0, 0), 3 to 10 draw nothing, and -1 draws at (-1, 1).
    const std::vector<std::tuple<bool, int, int>> expected{
        {true, 0, 0},   {true, 1, 1},   {true, 0, 0},   {false, 0, 0}, {false, 0, 0},
        {false, 0, 0},  {false, 0, 0},  {false, 0, 0},  {false, 0, 0}, {false, 0, 0},
        {false, 0, 0},  {true, -1, 1},  {true, 0, 0}};
    EXPECT_EQ(seen, expected);
}

TEST(OutbarMenu, EntriesFollowHitAndFlags)
{
    // A separator is an entry with command 0 and no text.
    const OutBarMenuEntry sep{0, QString()}, del{ID_OUTBAR_DELETE, "删除"}, ren{ID_OUTBAR_RENAME, "改名"};
    const OutBarMenuEntry small{ID_OUTBAR_SMALLICONS, "小图标"}, large{ID_OUTBAR_LARGEICONS, "大图标"};
    struct Case {
        int hit;
        unsigned flags;
        QVector<OutBarMenuEntry> expected;
    };
    // The two icon sizes appear on any hit. The separator comes only when a delete or rename entry
    // follows it, and those depend on the flags of the kind that was hit: item flags add nothing
    // to a folder's menu.
    const Case cases[] = {
        {OBHT_ITEM, OBF_ALL, {small, large, sep, del, ren}},
        {OBHT_FOLDER, OBF_ALL, {small, large, sep, del, ren}},
        {OBHT_NOWHERE, OBF_ALL, {small, large}},
        {OBHT_UPARROW, OBF_ALL, {small, large}},
        {OBHT_ITEM, OBF_RENAMEITEMS, {small, large, sep, ren}},
        {OBHT_FOLDER, OBF_DELETEFOLDERS, {small, large, sep, del}},
        {OBHT_FOLDER, OBF_DELETEITEMS | OBF_RENAMEITEMS, {small, large}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(COutbarModel::ContextMenuEntries(c.hit, c.flags), c.expected) << c.hit << " " << c.flags;
}

} // namespace
