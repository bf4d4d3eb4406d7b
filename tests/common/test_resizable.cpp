// Anchor rules of the resizable dialogs and the minimum size.
#include "common/AnchorRules.h"
#include "common/DlgItem.h"
#include "common/ResizableDlg.h"

#include "core/MessageBox.h"

#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

TEST(AnchorRules, EachKindMovesOrStretches)
{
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
    for (const Case& c : cases)
        EXPECT_EQ(ApplyAnchorRule(rc, c.kind, c.percent, c.dx, c.dy), c.expected)
            << "kind " << c.kind << " percent " << c.percent;
}

TEST(AnchorRules, MinimiseAndRestoreMeasureFromTheSizeBefore)
{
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
    EXPECT_EQ(ApplyMinimumTrackSize(QRect(0, 0, 500, 150), min), QRect(0, 0, 500, 200));
    EXPECT_EQ(ApplyMinimumTrackSize(QRect(0, 0, 500, 400), min), QRect(0, 0, 500, 400));
}

namespace {
class CTestDlg : public CResizableDlg {
public:
    CTestDlg() : CResizableDlg(200)
    {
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
        static const ANCHOR_RULE rules[] = {
            {1, ANCHOR_MOVE_XY, 100}, {1001, ANCHOR_SIZE_XY, 100}, {1002, ANCHOR_MOVE_XY, 101},
            {1003, 9, 100},           {4711, ANCHOR_MOVE_XY, 100}, // no such control: skipped
        };
        EXPECT_TRUE(SetLayout(rules, 5));
        return true;
    }
};
} // namespace

TEST(ResizableDlg, ControlsFollowTheTable)
{
    CTestDlg dlg;
    EXPECT_FALSE(dlg.SetLayout(nullptr, 3));
    dlg.OnInitDialog();
    static const ANCHOR_RULE other[] = {{1, ANCHOR_MOVE_X, 100}};
    EXPECT_FALSE(dlg.SetLayout(other, 0)); // refused: the table stays
    EXPECT_EQ(dlg.m_nRules, 5);
    EXPECT_EQ(dlg.m_sizeClient, QSize(400, 300));
    EXPECT_EQ(dlg.minimumSize(), QSize(400, 300));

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
    dlg.OnSize(SIZE_RESTORED, 400, 300);
    EXPECT_EQ(dlg.GetDlgItem(1)->geometry(), QRect(300, 260, 80, 24));
}

TEST(ResizableDlg, RealResizeMovesControls)
{
    CTestDlg dlg;
    QTimer::singleShot(0, &dlg, [&] {
        dlg.resize(460, 320);
        EXPECT_EQ(dlg.GetDlgItem(1)->geometry(), QRect(360, 280, 80, 24));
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
            EndDialog(IDCANCEL);
            return true;
        }
    } dlg;
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_FALSE(dlg.isVisible());
}
