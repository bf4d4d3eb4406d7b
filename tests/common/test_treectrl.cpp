// The tree control: what a drop does to the tree, what its owner is told, label editing
// keys, refused selection changes, and the copy of branches with their state images.
#include "common/TreeCtrlEx.h"
#include "support/TreeDescribe.h"
#include "common/TreeDragRules.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {


// Builds small trees and drives the tree control through its drag, timer, mouse and key entry
// points, then compares the tree's shape, the current item and the notification codes. The drop
// and scrolling rules are first checked as plain functions and then through whole drags.
// TreeFixture holds a shown tree and records the codes it sends; its Drag calls BeginDrag, then
// DragMove for each point, then EndDrag. Time is not waited for: tests call the timer handlers
// themselves and ClockedTree supplies the clock.
QTreeWidgetItem* Add(QTreeWidgetItem* parent, const QString& text, int data)
{
    auto* item = new QTreeWidgetItem(parent, QStringList{text});
    item->setData(0, TVR_IMAGE, 0);
    item->setData(0, TVR_SELECTEDIMAGE, 1);
    item->setData(0, TVR_DATA, data);
    return item;
}

// Matches the whole text at any depth, so 沙发 does not find 布艺沙发. The texts in the fixture are
// unique, which makes the first match the right one.
QTreeWidgetItem* Find(QTreeWidget* tree, const QString& text)
{
    const QList<QTreeWidgetItem*> found = tree->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.first();
}

// A clock the test sets, for the delay between press and drag.
class ClockedTree : public CTreeCtrlEx {
public:
    qint64 now = 0;

protected:
    qint64 Ticks() const override { return now; }
};

// 全部 → 成品 → (沙发 → 布艺沙发, 皮沙发), 床; 全部 → 原材料
struct TreeFixture {
    ClockedTree tree;
    QList<int> codes;
    TreeFixture()
    {
        auto* root = new QTreeWidgetItem(&tree, QStringList{QStringLiteral("全部")});
        QTreeWidgetItem* goods = Add(root, QStringLiteral("成品"), 1);
        QTreeWidgetItem* sofa = Add(goods, QStringLiteral("沙发"), 2);
        Add(sofa, QStringLiteral("布艺沙发"), 3);
        Add(sofa, QStringLiteral("皮沙发"), 4);
        Add(goods, QStringLiteral("床"), 5);
        Add(root, QStringLiteral("原材料"), 6);
        // An item under a closed parent has no visible rectangle, so all branches are opened and
        // the tree is shown and laid out before a test asks for positions.
        tree.expandAll();
        tree.resize(300, 400);
        tree.show();
        QApplication::processEvents();
        // Connected after the tree is built, so the list holds just the codes caused by the test.
        QObject::connect(&tree, &CTreeCtrlEx::TreeExNotify, [this](int code) { codes << code; });
    }
    QTreeWidgetItem* Item(const char* text) { return Find(&tree, QString::fromUtf8(text)); }
    QPoint At(QTreeWidgetItem* item)
    {
        const QRect r = tree.visualItemRect(item);
        // Keeps the point at 60 or further right, clear of the left margin, where a drop means the
        // top level instead of the item.
        return QPoint(qMax(r.center().x(), 60), r.center().y());
    }
    // One whole drag: start on dragged, pass over each target in turn, release.
    void Drag(QTreeWidgetItem* dragged, const QList<QPoint>& path)
    {
        // If the drag does not start, this leaves Drag alone and the test carries on. An empty
        // path means a release without passing over anything.
        ASSERT_TRUE(tree.BeginDrag(dragged));
        for (const QPoint& p : path)
            tree.DragMove(p);
        tree.EndDrag();
    }
};

// The position is in the widget's own coordinates. For a tree, pass its viewport: that is the
// widget which gets the mouse events and to which item rectangles refer.
void SendMouse(QWidget* w, QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    QMouseEvent e(type, QPointF(pos), QPointF(w->mapToGlobal(pos)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// The events carry no text, so this suits command keys; typed text is set on the editor directly.
void SendKey(QWidget* w, int key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(w, &release);
}

} // namespace

TEST(TreeDragRules, DropOutcomes)
{
    // The items belong to no tree. The root on the stack deletes its descendants when the test
    // ends.
    QTreeWidgetItem root(QStringList{QStringLiteral("全部")});
    auto* a = new QTreeWidgetItem(&root, QStringList{QStringLiteral("甲")});
    auto* a1 = new QTreeWidgetItem(a, QStringList{QStringLiteral("甲一")});
    auto* a11 = new QTreeWidgetItem(a1, QStringList{QStringLiteral("甲一一")});
    auto* b = new QTreeWidgetItem(&root, QStringList{QStringLiteral("乙")});
    using TreeDrag::DropOutcome;
    // A null target stands for the top level, which is refused only when the tree is to keep a
    // single root. Dropping on the present parent is a move and not "no change", because the
    // branch then goes last among its siblings.
    const struct {
        const char* name;
        QTreeWidgetItem* dragged;
        QTreeWidgetItem* target;
        bool singleRoot;
        DropOutcome expected;
    } cases[] = {
        {"onto itself", a, a, true, DropOutcome::NoChange},
        {"nothing dragged", nullptr, b, true, DropOutcome::NoChange},
        {"onto its child", a, a1, true, DropOutcome::RefusedInside},
        {"onto a deeper descendant", a, a11, true, DropOutcome::RefusedInside},
        {"onto a sibling", a, b, true, DropOutcome::Move},
        {"onto its own parent", a1, a, true, DropOutcome::Move},
        {"onto the root", a11, &root, true, DropOutcome::Move},
        {"top level of a one-root tree", a, nullptr, true, DropOutcome::RefusedTopLevel},
        {"top level of a tree with several", a, nullptr, false, DropOutcome::Move},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TreeDrag::DecideDrop(c.dragged, c.target, c.singleRoot), c.expected) << c.name;
}

TEST(TreeDragRules, AutoScrollSpeedGrowsBeyondTheEdgeBand)
{
    // With edges 0 and 100 the band is 10 wide inside each edge. The step starts at 6 and drops by
    // one for each 20 pixels past the band, down to 1: y 130 is 40 past 90, so 6 - 2 = 4. A
    // smaller step means faster scrolling.
    const struct {
        int y;
        int direction;
        int step;
    } cases[] = {
        {50, 0, 0},   {10, 0, 0},   {90, 0, 0},   // inside: no scrolling
        {9, -1, 6},   {-10, -1, 5}, {-70, -1, 2}, {-90, -1, 1}, {-400, -1, 1},
        {91, 1, 6},   {130, 1, 4},  {190, 1, 1},
    };
    for (const auto& c : cases) {
        const TreeDrag::ScrollStep s = TreeDrag::AutoScrollStep(c.y, 0, 100);
        EXPECT_EQ(s.direction, c.direction) << c.y;
        EXPECT_EQ(s.step, c.step) << c.y;
    }
    const TreeDrag::ScrollStep edge = TreeDrag::AutoScrollStep(9, 0, 100);
    // The step is the number of ticks from one scroll to the next, so step 6 passes over tick 5
    // and scrolls on tick 6; with 240 ms in all, a tick is 40 ms.
    EXPECT_FALSE(TreeDrag::ScrollsOnTick(edge, 5));
    EXPECT_TRUE(TreeDrag::ScrollsOnTick(edge, 6)); // every 240 ms at the edge
}

TEST(TreeCtrlEx, BranchDroppedOnItsParentGoesLastKeepingItsChildrenAndData)
{
    TreeFixture f;
    // 沙发 starts as the first child of 成品 and ends behind 床, with its own children in their old
    // order.
    f.Drag(f.Item("沙发"), {f.At(f.Item("成品"))});
    EXPECT_EQ(DescribeTree(&f.tree),
              (QStringList{"全部", "成品<全部", "床<成品", "沙发<成品", "布艺沙发<沙发", "皮沙发<沙发", "原材料<全部"}));
    // Looked up again by text after the drop instead of relying on a pointer from before it.
    QTreeWidgetItem* moved = f.Item("沙发");
    EXPECT_EQ(f.tree.currentItem(), moved);
    EXPECT_EQ(moved->data(0, TVR_DATA).toInt(), 2);
    // The grandchild's data and images are checked as well, since the whole branch has to arrive
    // complete.
    EXPECT_EQ(moved->child(1)->data(0, TVR_DATA).toInt(), 4);
    EXPECT_EQ(moved->child(1)->data(0, TVR_SELECTEDIMAGE).toInt(), 1);
    EXPECT_EQ(f.codes, (QList<int>{TREEEX_BEGINDRAG, TREEEX_DROPPED}));
    EXPECT_FALSE(f.tree.IsDragging());
    EXPECT_FALSE(f.tree.IsScrollTimerActive());
}

TEST(TreeCtrlEx, DropOntoOwnDescendantIsRefusedAndTheOwnerToldTheDragEnded)
{
    TreeFixture f;
    const QStringList before = DescribeTree(&f.tree);
    QTreeWidgetItem* goods = f.Item("成品");
    QTreeWidgetItem* leather = f.Item("皮沙发");
    ASSERT_TRUE(f.tree.BeginDrag(goods));
    f.tree.DragMove(f.At(leather));
    f.tree.OnHoverTimer(); // resting there selects it during the drag
    EXPECT_EQ(f.tree.currentItem(), leather);
    f.tree.EndDrag();
    EXPECT_EQ(DescribeTree(&f.tree), before);
    EXPECT_EQ(f.tree.currentItem(), goods); // the owner's path before and after agree
    // The drop code comes even for a refused drop: it tells the owner that the drag is over, not
    // that the tree changed.
    EXPECT_EQ(f.codes, (QList<int>{TREEEX_BEGINDRAG, TREEEX_DROPPED}));
}

TEST(TreeCtrlEx, DropOnItselfOrBesideTheItemsOfAOneRootTreeChangesNothing)
{
    TreeFixture f;
    const QStringList before = DescribeTree(&f.tree);
    f.Drag(f.Item("床"), {f.At(f.Item("床"))});
    EXPECT_EQ(DescribeTree(&f.tree), before);
    // the left margin means the top level, even though the highlight stays on the item
    QPoint margin = f.At(f.Item("原材料"));
    // 5 lies inside the left margin that At keeps away from.
    margin.setX(5);
    ASSERT_TRUE(f.tree.BeginDrag(f.Item("床")));
    f.tree.DragMove(margin);
    // A null drop item means the top level here, so the highlight alone does not tell where the
    // drop will go.
    EXPECT_EQ(f.tree.DropItem(), nullptr);
    EXPECT_EQ(f.tree.DropHighlight(), f.Item("原材料"));
    f.tree.EndDrag();
    EXPECT_EQ(DescribeTree(&f.tree), before);
    f.Drag(f.Item("床"), {}); // released before passing over any item
    EXPECT_EQ(DescribeTree(&f.tree), before);
    // One code for each of the three drags, although none of them changed the tree.
    EXPECT_EQ(f.codes.count(TREEEX_DROPPED), 3);
}

TEST(TreeCtrlEx, EmptySpaceKeepsTheLastTargetAndSeveralRootsTakeATopLevelDrop)
{
    TreeFixture f;
    const QPoint below(60, f.tree.viewport()->height() - 3); // under the last item
    // Passing into empty space does not clear the target, so the branch still lands under 原材料.
    f.Drag(f.Item("床"), {f.At(f.Item("原材料")), below});
    EXPECT_EQ(f.Item("床")->parent(), f.Item("原材料"));

    // A second top-level item lifts the one-root restriction, so the same kind of margin drop now
    // succeeds.
    new QTreeWidgetItem(&f.tree, QStringList{QStringLiteral("其他")});
    f.Drag(f.Item("沙发"), {QPoint(5, f.At(f.Item("成品")).y())});
    EXPECT_EQ(f.Item("沙发")->parent(), nullptr);
    // The branch goes behind the existing top-level items, 全部 at 0 and 其他 at 1.
    EXPECT_EQ(f.tree.indexOfTopLevelItem(f.Item("沙发")), 2);
    EXPECT_EQ(f.Item("沙发")->childCount(), 2);
}

TEST(TreeCtrlEx, HoverOpensAnItemOnlyWhileDragging)
{
    TreeFixture f;
    QTreeWidgetItem* sofa = f.Item("沙发");
    sofa->setExpanded(false);
    f.tree.setCurrentItem(f.Item("原材料"));
    // A move with no button held and no drag running; the hover handler called next must neither
    // open nor select the item.
    SendMouse(f.tree.viewport(), QEvent::MouseMove, f.At(sofa), Qt::NoButton, Qt::NoButton);
    f.tree.OnHoverTimer();
    EXPECT_FALSE(sofa->isExpanded());
    EXPECT_EQ(f.tree.currentItem(), f.Item("原材料"));

    ASSERT_TRUE(f.tree.BeginDrag(f.Item("原材料")));
    f.tree.DragMove(f.At(sofa));
    // The same handler with a drag under way opens the item and makes it current.
    f.tree.OnHoverTimer();
    EXPECT_TRUE(sofa->isExpanded());
    EXPECT_EQ(f.tree.currentItem(), sofa);
    f.tree.EndDrag();
}

TEST(TreeCtrlEx, APressMovedSoonerThanTheDragDelayNeverStartsADrag)
{
    // The limit itself counts as long enough: 199 ms is too soon, 200 ms starts a drag.
    const struct {
        qint64 movedAfter;
        bool drags;
    } cases[] = {{0, false}, {199, false}, {200, true}, {800, true}};
    for (const auto& c : cases) {
        TreeFixture f;
        QWidget* vp = f.tree.viewport();
        const QPoint from = f.At(f.Item("床"));
        // Starting at 1000 instead of 0 shows that the time since the press counts and not the
        // clock's value.
        f.tree.now = 1000;
        SendMouse(vp, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
        f.tree.now = 1000 + c.movedAfter;
        // 30 pixels is well past Qt's usual drag distance, so the outcome depends on the delay
        // alone.
        SendMouse(vp, QEvent::MouseMove, from + QPoint(0, 30), Qt::NoButton, Qt::LeftButton);
        EXPECT_EQ(f.tree.IsDragging(), c.drags) << c.movedAfter;
        // The pointer goes on to another item in either case; a press that was moved too soon must
        // not turn into a drag later on.
        SendMouse(vp, QEvent::MouseMove, f.At(f.Item("原材料")), Qt::NoButton, Qt::LeftButton);
        SendMouse(vp, QEvent::MouseButtonRelease, f.At(f.Item("原材料")), Qt::LeftButton, Qt::NoButton);
        EXPECT_EQ(f.Item("床")->parent()->text(0), c.drags ? QStringLiteral("原材料") : QStringLiteral("成品"))
            << c.movedAfter;
        EXPECT_EQ(f.codes.isEmpty(), !c.drags) << c.movedAfter;
    }
}

TEST(TreeCtrlEx, AutoscrollMovesOneLineAndTargetsTheLastButOneVisibleRow)
{
    CTreeCtrlEx tree;
    auto* root = new QTreeWidgetItem(&tree, QStringList{QStringLiteral("全部")});
    // Far more rows than fit into 200 pixels, so there is room to scroll.
    for (int i = 0; i < 100; ++i)
        new QTreeWidgetItem(root, QStringList{QStringLiteral("类别%1").arg(i)});
    root->setExpanded(true);
    tree.resize(200, 200);
    tree.show();
    QApplication::processEvents();
    ASSERT_TRUE(tree.BeginDrag(root->child(0)));
    tree.DragMove(QPoint(50, tree.viewport()->height() + 150)); // far below: every tick
    const int rows = tree.viewport()->height() / tree.visualItemRect(root).height();
    ASSERT_GT(rows, 2);
    // After scrolling one line the top row is child 0, so row n shows child n. With 10 rows the
    // last is child 9 and the last but one child 8, that is rows - 2.
    QTreeWidgetItem* expected = root->child(rows - 2); // root is the first visible row
    const int before = tree.verticalScrollBar()->value();
    tree.OnScrollTimer();
    // The scroll bar counts lines, so one more means one row.
    EXPECT_EQ(tree.verticalScrollBar()->value(), before + 1);
    EXPECT_EQ(tree.DropItem(), expected);
    EXPECT_EQ(tree.DropHighlight(), expected);
    tree.DragMove(QPoint(50, tree.viewport()->height() / 2)); // back inside: no scrolling
    // The handler is called once more by hand: with the pointer inside the edges a tick must leave
    // the view alone.
    tree.OnScrollTimer();
    EXPECT_EQ(tree.verticalScrollBar()->value(), before + 1);
    tree.EndDrag();
}

TEST(TreeCtrlEx, LabelKeysStayInTheEditorAndOnlyAcceptedLabelsAreReported)
{
    // The end code is expected only where a new label is taken over. Escape and a label that is
    // empty after trimming leave the old text and send just the begin code.
    const struct {
        const char* name;
        int key;
        const char* typed;
        const char* result;
        QList<int> codes;
    } cases[] = {
        {"Enter accepts", Qt::Key_Return, "卧室家具", "卧室家具", {TREEEX_BEGINEDIT, TREEEX_ENDEDIT}},
        {"Insert accepts like Enter", Qt::Key_Insert, "卧室家具", "卧室家具", {TREEEX_BEGINEDIT, TREEEX_ENDEDIT}},
        {"Escape cancels", Qt::Key_Escape, "卧室家具", "成品", {TREEEX_BEGINEDIT}},
        {"blanks around are dropped", Qt::Key_Return, "  卧室 ", "卧室", {TREEEX_BEGINEDIT, TREEEX_ENDEDIT}},
        {"an empty label keeps the old one", Qt::Key_Return, "  ", "成品", {TREEEX_BEGINEDIT}},
    };
    for (const auto& c : cases) {
        QDialog dlg;
        auto* tree = new CTreeCtrlEx(&dlg);
        auto* ok = new QPushButton(QStringLiteral("确定"), &dlg);
        // With a default button, an Enter that got past the label editor would accept the dialog,
        // and a stray Escape would close it.
        ok->setDefault(true);
        QObject::connect(ok, &QPushButton::clicked, &dlg, &QDialog::accept);
        auto* layout = new QVBoxLayout(&dlg);
        layout->addWidget(tree);
        layout->addWidget(ok);
        auto* root = new QTreeWidgetItem(tree, QStringList{QStringLiteral("全部")});
        QTreeWidgetItem* item = Add(root, QStringLiteral("成品"), 1);
        root->setExpanded(true);
        QList<int> codes;
        QObject::connect(tree, &CTreeCtrlEx::TreeExNotify, [&](int code) { codes << code; });
        dlg.show();
        QApplication::processEvents();

        tree->EditLabel(item);
        ASSERT_TRUE(tree->IsEditingLabel()) << c.name;
        // The open editor is a line edit below the viewport, so it can be found and filled without
        // the tree's help.
        auto* editor = tree->viewport()->findChild<QLineEdit*>();
        ASSERT_NE(editor, nullptr) << c.name;
        editor->setText(QString::fromUtf8(c.typed));
        SendKey(editor, c.key);
        // Lets deferred work from closing the editor finish before the state is checked.
        QApplication::processEvents();
        EXPECT_EQ(item->text(0), QString::fromUtf8(c.result)) << c.name;
        EXPECT_EQ(codes, c.codes) << c.name;
        EXPECT_FALSE(tree->IsEditingLabel()) << c.name;
        EXPECT_TRUE(dlg.isVisible()) << c.name; // the dialog's buttons were not pressed
        // A rejected dialog also has the result 0, so the visibility check is the one that catches
        // a stray Escape; this one catches an accept.
        EXPECT_EQ(dlg.result(), 0) << c.name;
    }
}

TEST(TreeCtrlEx, OwnerMayRefuseASelectionChange)
{
    TreeFixture f;
    // Set before connecting: this change is not asked about, and the handler can count on a
    // previous item.
    f.tree.setCurrentItem(f.Item("成品"));
    bool refuse = true;
    QList<QString> asked;
    QObject::connect(&f.tree, &CTreeCtrlEx::SelChanging,
                     [&](QTreeWidgetItem* to, QTreeWidgetItem* from, bool* r) {
                         // The tree waits for the answer written through the pointer, so it is
                         // asked before the current item changes.
                         asked << from->text(0) + QStringLiteral("→") + to->text(0);
                         *r = refuse;
                     });
    SendKey(&f.tree, Qt::Key_Down);
    EXPECT_EQ(f.tree.currentItem(), f.Item("成品"));
    SendMouse(f.tree.viewport(), QEvent::MouseButtonPress, f.At(f.Item("原材料")), Qt::LeftButton, Qt::LeftButton);
    SendMouse(f.tree.viewport(), QEvent::MouseButtonRelease, f.At(f.Item("原材料")), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(f.tree.currentItem(), f.Item("成品"));
    refuse = false;
    // The refusals left 成品 current, so the same key again asks for 沙发 and now gets there.
    SendKey(&f.tree, Qt::Key_Down);
    EXPECT_EQ(f.tree.currentItem(), f.Item("沙发"));
    // One question for each attempt; the click with its press and release asks once.
    EXPECT_EQ(asked, (QList<QString>{"成品→沙发", "成品→原材料", "成品→沙发"}));
}

TEST(TreeCtrlEx, StateImagesSpreadToChildrenAndUpToParents)
{
    CTreeCtrlEx tree;
    auto* root = new QTreeWidgetItem(&tree, QStringList{QStringLiteral("全部")});
    QTreeWidgetItem* a = Add(root, QStringLiteral("甲"), 1);
    QTreeWidgetItem* a1 = Add(a, QStringLiteral("甲一"), 2);
    QTreeWidgetItem* b = Add(root, QStringLiteral("乙"), 3);

    // The last argument says whether the state spreads to the children. The macro shifts the image
    // number into the state bits, and StateImage gives the plain number back.
    tree.SetCheckState(b, INDEXTOSTATEIMAGEMASK(1), TVIS_STATEIMAGEMASK, false);
    EXPECT_EQ(CTreeCtrlEx::StateImage(root), 1); // all children of the root carry 1
    tree.SetCheckState(a, INDEXTOSTATEIMAGEMASK(1), TVIS_STATEIMAGEMASK, true);
    EXPECT_EQ(CTreeCtrlEx::StateImage(a1), 1);
    EXPECT_EQ(CTreeCtrlEx::StateImage(root), 1);
    // Now 甲 carries 3 and 乙 carries 1.
    tree.SetCheckState(a, INDEXTOSTATEIMAGEMASK(3), TVIS_STATEIMAGEMASK, true);
    EXPECT_EQ(CTreeCtrlEx::StateImage(a1), 3);
    EXPECT_EQ(CTreeCtrlEx::StateImage(root), 2); // children differ: the parent shows "mixed"

    // a copied branch keeps its state images and its data
    QTreeWidgetItem* copy = tree.CopyBranch(a, b);
    EXPECT_EQ(CTreeCtrlEx::StateImage(copy), 3);
    // The copy is deep: the child comes along with its own state and data.
    EXPECT_EQ(CTreeCtrlEx::StateImage(copy->child(0)), 3);
    EXPECT_EQ(copy->child(0)->data(0, TVR_DATA).toInt(), 2);
    // 乙 carried 1 until now; adding the copy made it take its state from its children again.
    EXPECT_EQ(CTreeCtrlEx::StateImage(b), 3); // its only child carries 3
}

TEST(TreeCtrlEx, LabelEditingByKeyWhenTheScreenAllowsIt)
{
    TreeFixture f;
    QTreeWidgetItem* bed = f.Item("床");
    f.tree.setCurrentItem(bed);
    SendKey(&f.tree, Qt::Key_F2);
    EXPECT_FALSE(f.tree.IsEditingLabel()); // off until the screen allows it
    f.tree.SetEditLabels(true);
    SendKey(&f.tree, Qt::Key_F2);
    EXPECT_TRUE(f.tree.IsEditingLabel());
    // A single begin code, from the second F2; the one pressed while editing was off told the
    // owner nothing.
    EXPECT_EQ(f.codes, (QList<int>{TREEEX_BEGINEDIT}));
    // a click on the selected item only arms the delayed edit: nothing is told yet
    TreeFixture g;
    // A fresh tree is used because the first one still has its editor open.
    g.tree.SetEditLabels(true);
    g.tree.setCurrentItem(g.Item("床"));
    SendMouse(g.tree.viewport(), QEvent::MouseButtonPress, g.At(g.Item("床")), Qt::LeftButton, Qt::LeftButton);
    SendMouse(g.tree.viewport(), QEvent::MouseButtonRelease, g.At(g.Item("床")), Qt::LeftButton, Qt::NoButton);
    // No event loop runs after the click, so the delayed edit has had no chance to begin.
    EXPECT_TRUE(g.codes.isEmpty());
}

TEST(TreeCtrlEx, ImageListFromABitmapStripWithAMaskColour)
{
    QImage strip(32, 16, QImage::Format_RGB32);
    strip.fill(Qt::white);
    strip.setPixelColor(3, 3, Qt::red);
    strip.setPixelColor(20, 5, Qt::blue);
    // A strip 32 wide cut at 16 gives two icons, and pixels in the mask colour become transparent.
    const QList<QIcon> icons = CTreeCtrlEx::MakeImageList(strip, 16, Qt::white);
    ASSERT_EQ(icons.size(), 2);
    const QImage first = icons[0].pixmap(16, 16).toImage();
    EXPECT_EQ(first.pixelColor(3, 3), QColor(Qt::red));
    EXPECT_EQ(first.pixelColor(0, 0).alpha(), 0);
    // Column 20 of the strip is column 20 - 16 = 4 of the second icon.
    EXPECT_EQ(icons[1].pixmap(16, 16).toImage().pixelColor(4, 5), QColor(Qt::blue));
}
