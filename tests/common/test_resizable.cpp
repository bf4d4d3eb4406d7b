// Anchor rules of the resizable dialogs, their opening and minimum sizes, and the rows of
// buttons that wrap.
#include "common/AnchorRules.h"
#include "common/DlgItem.h"
#include "common/ResizableDlg.h"
#include "common/WrapRowLayout.h"

#include "core/MessageBox.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QTimer>

#include <gtest/gtest.h>

TEST(AnchorRules, EachKindMovesOrStretches)
{
    // Position, size, dx and dy all differ, so a rule that mixes up the axes, or moving with
    // stretching, gives a wrong rectangle.
    const QRect rc(10, 20, 100, 50);
    struct Case {
        int kind, percent, dx, dy;
        QRect expected;
    } cases[] = {
        {ANCHOR_MOVE_X, 100, 30, 40, QRect(40, 20, 100, 50)},
        {ANCHOR_MOVE_Y, 100, 30, 40, QRect(10, 60, 100, 50)},
        {ANCHOR_MOVE_XY, 100, 30, 40, QRect(40, 60, 100, 50)},
        {ANCHOR_SIZE_X, 100, 30, 40, QRect(10, 20, 130, 50)},
        {ANCHOR_SIZE_Y, 100, 30, 40, QRect(10, 20, 100, 90)},
        {ANCHOR_SIZE_XY, 100, 30, 40, QRect(10, 20, 130, 90)},
        {ANCHOR_SIZE_X_MOVE_Y, 100, 30, 40, QRect(10, 60, 130, 50)},
        {ANCHOR_MOVE_XY, 50, 33, -33, QRect(26, 4, 100, 50)},   // 16.5 → 16, -16.5 → -16
        {ANCHOR_SIZE_XY, 0, 30, 40, rc},
        {ANCHOR_MOVE_XY, 101, 30, 40, rc},                    // percent outside 0..100: skipped
        {ANCHOR_MOVE_XY, -1, 30, 40, rc},
        {7, 100, 30, 40, rc},                                  // unknown kinds: no change
        {-1, 100, 30, 40, rc},
    };
    // The percentage scales dx and dy before they are applied, and fractions are cut towards zero.
    // A percentage outside 0..100 is not clamped: 101 leaves the rectangle alone instead of moving
    // it by the full 30 and 40.
    for (const Case& c : cases)
        EXPECT_EQ(ApplyAnchorRule(rc, c.kind, c.percent, c.dx, c.dy), c.expected)
            << "kind " << c.kind << " percent " << c.percent;
}

TEST(AnchorRules, MinimiseAndRestoreMeasureFromTheSizeBefore)
{
    // AnchorDelta changes client: it returns the new size less the stored one, then stores the new
    // one. Minimising returns zero and keeps 450×320, so the restore measures no change and
    // maximising gives 800 - 450 = 350 and 600 - 320 = 280.
    QSize client(400, 300);
    EXPECT_EQ(AnchorDelta(SIZE_RESTORED, client, 450, 320), QSize(50, 20));
    EXPECT_EQ(AnchorDelta(SIZE_MINIMIZED, client, 0, 0), QSize(0, 0));
    EXPECT_EQ(client, QSize(450, 320));
    EXPECT_EQ(AnchorDelta(SIZE_RESTORED, client, 450, 320), QSize(0, 0));
    EXPECT_EQ(AnchorDelta(SIZE_MAXIMIZED, client, 800, 600), QSize(350, 280));
}

TEST(AnchorRules, MinimumTrackSize)
{
    const QSize min(300, 200);
    // the left edge dragged in below the minimum: the right edge moves out
    EXPECT_EQ(ApplyMinimumTrackSize(QRect(150, 100, 250, 200), min), QRect(150, 100, 300, 200));
    // Width and height are raised separately, and the top left corner stays: only the height goes
    // from 150 to 200 here.
    EXPECT_EQ(ApplyMinimumTrackSize(QRect(0, 0, 500, 150), min), QRect(0, 0, 500, 200));
    EXPECT_EQ(ApplyMinimumTrackSize(QRect(0, 0, 500, 400), min), QRect(0, 0, 500, 400));
}

namespace {
// A dialog without a Qt layout: its controls have fixed rectangles and ids, and only the anchor
// table moves them. The table also holds rows that must have no effect.
class CTestDlg : public CResizableDlg {
public:
    CTestDlg() : CResizableDlg(200)
    {
        // The size has to be set before OnInitDialog, which takes it as the base for later size
        // changes and as the minimum size.
        resize(400, 300);
        auto add = [this](int id, const QRect& r) {
            auto* b = new QPushButton(this);
            SetDlgCtrlID(b, id);
            b->setGeometry(r);
        };
        add(1, QRect(300, 260, 80, 24));  // OK: moves right and down
        add(1001, QRect(10, 10, 380, 240)); // grid: grows both ways
        add(1002, QRect(10, 260, 80, 24)); // percent 101: stays
        add(1003, QRect(100, 260, 80, 24)); // unknown kind: stays
    }
    bool OnInitDialog() override
    {
        CResizableDlg::OnInitDialog();
        // Static, so the table outlives this call and is still there when OnSize applies the rules
        // later.
        static const ANCHOR_RULE rules[] = {
            {1, ANCHOR_MOVE_XY, 100}, {1001, ANCHOR_SIZE_XY, 100}, {1002, ANCHOR_MOVE_XY, 101},
            {1003, 9, 100},           {4711, ANCHOR_MOVE_XY, 100}, // no such control: skipped
        };
        // Rows with a bad percentage, kind or id do not make SetLayout fail; they count among the
        // five rules and have no effect when the rules are applied.
        EXPECT_TRUE(SetLayout(rules, 5));
        return true;
    }
};
} // namespace

TEST(ResizableDlg, ControlsFollowTheTable)
{
    CTestDlg dlg;
    // A null table is refused whatever count comes with it.
    EXPECT_FALSE(dlg.SetLayout(nullptr, 3));
    dlg.OnInitDialog();
    static const ANCHOR_RULE other[] = {{1, ANCHOR_MOVE_X, 100}};
    EXPECT_FALSE(dlg.SetLayout(other, 0)); // refused: the table stays
    EXPECT_EQ(dlg.m_nRules, 5);
    EXPECT_EQ(dlg.m_sizeClient, QSize(400, 300));
    EXPECT_EQ(dlg.minimumSize(), QSize(400, 300));

    // OnSize is called directly, without resizing the window. The change from 400×300 is 100 and
    // 50, so the button goes from (300, 260) to (400, 310) and the grid grows from 380×240 to
    // 480×290.
    dlg.OnSize(SIZE_RESTORED, 500, 350);
    EXPECT_EQ(dlg.GetDlgItem(1)->geometry(), QRect(400, 310, 80, 24));
    EXPECT_EQ(dlg.GetDlgItem(1001)->geometry(), QRect(10, 10, 480, 290));
    EXPECT_EQ(dlg.GetDlgItem(1002)->geometry(), QRect(10, 260, 80, 24));
    EXPECT_EQ(dlg.GetDlgItem(1003)->geometry(), QRect(100, 260, 80, 24));

    // minimise and restore: nothing drifts
    dlg.OnSize(SIZE_MINIMIZED, 0, 0);
    dlg.OnSize(SIZE_RESTORED, 500, 350);
    EXPECT_EQ(dlg.GetDlgItem(1)->geometry(), QRect(400, 310, 80, 24));
    EXPECT_EQ(dlg.GetDlgItem(1001)->geometry(), QRect(10, 10, 480, 290));
    // The change is now -100 and -50, which brings the button back exactly to its first place.
    dlg.OnSize(SIZE_RESTORED, 400, 300);
    EXPECT_EQ(dlg.GetDlgItem(1)->geometry(), QRect(300, 260, 80, 24));
}

TEST(ResizableDlg, RealResizeMovesControls)
{
    CTestDlg dlg;
    // The timer fires once DoModal runs its event loop. The dialog is visible by then, so resize
    // delivers its event at once and the button can be checked straight away: 60 wider and 20
    // higher moves it to (360, 280).
    QTimer::singleShot(0, &dlg, [&] {
        dlg.resize(460, 320);
        EXPECT_EQ(dlg.GetDlgItem(1)->geometry(), QRect(360, 280, 80, 24));
        // Ends the loop; without it DoModal would not return.
        dlg.OnOK();
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
}

TEST(ResizableDlg, EndDialogDuringInitialisationNeverShows)
{
    struct CQuickDlg : CResizableDlg {
        CQuickDlg() : CResizableDlg(201) {}
        bool OnInitDialog() override
        {
            CResizableDlg::OnInitDialog();
            // DoModal has to notice that the dialog ended before its loop began. Nothing else here
            // closes it, so otherwise the test would hang.
            EndDialog(IDCANCEL);
            return true;
        }
    } dlg;
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_FALSE(dlg.isVisible());
}

namespace {
// A screen made with a layout: a grid over a row of buttons, opened at 1200×720.
class CLayoutDlg : public CResizableDlg {
public:
    // No anchor table here: the Qt layout places the controls. The grid has the only stretch in
    // the column and takes the spare height, while the row below wraps when it is too narrow.
    CLayoutDlg() : CResizableDlg(202)
    {
        auto* top = new QVBoxLayout(this);
        auto* grid = new QWidget(this);
        grid->setMinimumSize(300, 200);
        top->addWidget(grid, 1);
        m_row = new CWrapRowLayout;
        m_row->addWidget(new QLineEdit(this), 1);
        for (const char* caption : {"查询", "今天", "当月", "均摊成本", "打印表", "EXCEL", "修改银行", "增加收支"}) {
            auto* b = new QPushButton(QString::fromUtf8(caption), this);
            m_buttons << b;
            m_row->addWidget(b);
        }
        // Pushes the last two buttons to the right; it shares the spare width with the line edit,
        // which also has a stretch of 1.
        m_row->addStretch(1);
        m_buttons << new QPushButton(QString::fromUtf8("存取款/转帐"), this) << new QPushButton(QString::fromUtf8("返回"), this);
        m_row->addWidget(m_buttons[m_buttons.size() - 2]);
        m_row->addWidget(m_buttons.last());
        top->addLayout(m_row);
        // Wider than the 1024 pixels the test allows, so opening has to cut the width.
        resize(1200, 720);
    }
    CWrapRowLayout* m_row;
    QList<QPushButton*> m_buttons;
};

// Whether the buttons lie inside the dialog, whole and apart.
void ExpectButtonsReachable(const CLayoutDlg& dlg)
{
    for (int i = 0; i < dlg.m_buttons.size(); ++i) {
        const QPushButton* b = dlg.m_buttons[i];
        EXPECT_TRUE(dlg.rect().contains(b->geometry())) << b->text().toStdString();
        // A button narrower than its size hint would cut its caption.
        EXPECT_GE(b->width(), b->sizeHint().width()) << b->text().toStdString();
        // Comparing with the earlier buttons only is enough to test each pair once.
        for (int j = 0; j < i; ++j)
            EXPECT_FALSE(b->geometry().intersects(dlg.m_buttons[j]->geometry())) << b->text().toStdString();
    }
}
} // namespace

TEST(ResizableDlg, ALaidOutScreenOpensWithinTheScreenAndShrinksToWhatItsControlsNeed)
{
    // Stands in for the real screen, so the sizes below do not depend on the machine. The hook is
    // static and shared by all such dialogs, so it is cleared as soon as OnInitDialog has used it.
    CResizableDlg::s_pfnAvailableArea = [](const QWidget*) { return QRect(0, 0, 1024, 768); };
    CLayoutDlg dlg;
    dlg.OnInitDialog();
    CResizableDlg::s_pfnAvailableArea = {};
    // Only the width is cut, from 1200 to 1024; a height of 720 fits within 768.
    EXPECT_EQ(dlg.size(), QSize(1024, 720));
    EXPECT_EQ(dlg.m_sizeClient, dlg.size());
    // With a layout the minimum comes from what the controls need, not from the opening size as in
    // CTestDlg; the row can wrap, so it does not hold the width at that of a single line.
    EXPECT_LT(dlg.minimumWidth(), 700);
    EXPECT_LT(dlg.minimumHeight(), 400);
    dlg.show();

    // wide enough: one row, as a plain row lays it out (the stretch before 存取款/转帐)
    QApplication::processEvents();
    EXPECT_EQ(dlg.m_row->LineCount(dlg.m_row->geometry().width()), 1);
    // Kept for the last check, which wants the same rectangle after the row has wrapped and
    // unwrapped.
    const QRect back = dlg.m_buttons.last()->geometry();
    EXPECT_EQ(back.y(), dlg.m_buttons.first()->geometry().y());
    ExpectButtonsReachable(dlg);

    // narrower than the row: the buttons go on a second line, every one whole
    dlg.resize(dlg.minimumSize());
    // The layout settles when the events are processed, so geometry is read only after this.
    QApplication::processEvents();
    EXPECT_EQ(dlg.m_row->LineCount(dlg.m_row->geometry().width()), 2);
    EXPECT_GT(dlg.m_buttons.last()->geometry().y(), dlg.m_buttons.first()->geometry().y());
    ExpectButtonsReachable(dlg);

    // wide again: back on one row where it was
    dlg.resize(1024, 720);
    QApplication::processEvents();
    EXPECT_EQ(dlg.m_buttons.last()->geometry(), back);
}
