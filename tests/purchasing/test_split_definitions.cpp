// Split definitions in the 拆分 mode of the purchase screen: taking components, changing a
// quantity, deleting at once, one stored row per pair, the hidden controls and the rights.
#include "PurchaseFixture.h"

#include "core/TextFile.h"
#include "purchasing/PurchaseDlg.h"
#include "purchasing/SplitDefinitions.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>

#include <memory>

// Opens the purchase screen in 拆分 mode for one product, the sofa, and follows its component list
// between the grid and 产品拆分表. Click takes a component from the catalogue into m_lines, where it
// stays in memory until OnCancel closes the screen and stores the list. Deletion is the exception
// and reaches the table at once. Rows and Qty read the stored result, one row for each pair of
// product and component.
class SplitDefinitions : public PurchaseFixture {
protected:
    void SetUp() override
    {
        PurchaseFixture::SetUp();
        // The edition flag is global, so TearDown has to put it back to 1 for the tests that
        // follow.
        theApp.m_bTradingEdition = 0;
        // The leading spaces nest 家具 under 仓库1; the products below carry the two names joined,
        // 仓库1家具, as their category.
        TextFile::WriteLines(m_home.File(U("产品类别.txt")), {U("全部"), U(" 仓库1"), U("  家具")}, LineEnd::CrLf);
        m_sofa = Insert("产品", {{"产品类别", U("仓库1家具")}, {"产品名称", U("沙发")}, {"规格型号", U("A")},
                                 {"仓库代号", U("001")}, {"序号", 1}});
        m_leg = Insert("产品", {{"产品类别", U("仓库1家具")}, {"产品名称", U("腿")}, {"规格型号", U("L")},
                                {"仓库代号", U("001")}, {"序号", 2}});
        m_seat = Insert("产品", {{"产品类别", U("仓库1家具")}, {"产品名称", U("座")}, {"仓库代号", U("001")}, {"序号", 3}});
        m_back = Insert("产品", {{"产品类别", U("仓库1家具")}, {"产品名称", U("靠背")}, {"仓库代号", U("001")}, {"序号", 4}});
        m_nAnswer = IDYES;
    }
    void TearDown() override
    {
        theApp.m_bTradingEdition = 1;
        PurchaseFixture::TearDown();
    }
    std::unique_ptr<CPurchaseDlg> Open()
    {
        auto dlg = std::make_unique<CPurchaseDlg>();
        dlg->m_strMode = U("拆分");
        // The mode and the product have to be set before OnInitDialog, which loads the stored
        // components by them.
        dlg->m_strSplitCode = m_sofa;
        dlg->m_strSplitName = U("沙发(A)");
        dlg->OnInitDialog();
        return dlg;
    }
    void Click(CPurchaseDlg& dlg, const QString& code)
    {
        // Row 0 is the heading. The loop stops at the first match so that one call takes the
        // component once, and processEvents lets queued work finish before the lines are checked.
        // FAIL leaves only this helper; the calling test carries on.
        for (int r = 1; r < dlg.m_catalog.m_nRows; ++r)
            if (dlg.m_catalog.CellText(r, 1) == code) {
                dlg.OnCatalogCellEnter(r, 3);
                QCoreApplication::processEvents();
                return;
            }
        FAIL() << "not listed: " << code.toStdString();
    }
    int Rows() { return Count(U("产品拆分表"), U("大产品编码=?"), {m_sofa.toLongLong()}); }
    double Qty(const QString& part)
    {
        return Num(U("SELECT 数量 FROM 产品拆分表 WHERE 大产品编码=? AND 小产品编码=?"),
                   {m_sofa.toLongLong(), part.toLongLong()});
    }
    QString m_sofa, m_leg, m_seat, m_back;
};

TEST_F(SplitDefinitions, TakenComponentsAreStoredOnClosing)
{
    auto dlg = Open();
    EXPECT_EQ(dlg->windowTitle(), U("产品拆分"));
    EXPECT_TRUE(dlg->m_lines.isEmpty());
    Click(*dlg, m_leg);
    Click(*dlg, m_seat);
    Click(*dlg, m_back);
    ASSERT_EQ(dlg->m_lines.size(), 3);
    EXPECT_EQ(dlg->m_lines[0].Cell(3), U("沙发(A)"));
    EXPECT_EQ(dlg->m_lines[0].Cell(5), U("腿(L)"));
    EXPECT_EQ(dlg->m_lines[1].Cell(5), U("座")); // no brackets without a spec
    // Closing is the save here; no other call has written to the table so far.
    dlg->OnCancel();
    EXPECT_EQ(Rows(), 3);
    EXPECT_EQ(Qty(m_leg), 1);
    EXPECT_EQ(Value(U("SELECT 小产品名称 FROM 产品拆分表 WHERE 小产品编码=?"), {m_leg.toLongLong()}).toString(), U("腿(L)"));

    // reopened: the stored rows, 1 changed to 4 updates that row
    auto again = Open();
    ASSERT_EQ(again->m_lines.size(), 3);
    // m_nLineCol translates field 6, the quantity, into the grid column that shows it.
    const int col = again->m_nLineCol[6];
    again->m_wndLines->SetCellText(1, col, U("4"));
    // Changing the cell text is not enough: this handler is what carries the new value into the
    // line.
    again->OnLineEdited(1, col);
    again->OnCancel();
    EXPECT_EQ(Rows(), 3);
    EXPECT_EQ(Qty(m_leg), 4);
}

TEST_F(SplitDefinitions, ComponentTakenTwiceIsStoredOnce)
{
    auto dlg = Open();
    Click(*dlg, m_leg);
    Click(*dlg, m_leg);
    dlg->m_lines[1].SetCell(6, U("2"));
    dlg->OnCancel();
    EXPECT_EQ(Rows(), 1);
    // The quantities 1 and 2 are not added to 3; the second line overwrites the row written by the
    // first.
    EXPECT_EQ(Qty(m_leg), 2); // the later line last
}

TEST_F(SplitDefinitions, DeleteAsksThenRemovesTheStoredRowAtOnce)
{
    Db().Execute(U("INSERT INTO 产品拆分表 (大产品编码, 小产品编码, 数量) VALUES (?, ?, 2)"),
                 {m_sofa.toLongLong(), m_leg.toLongLong()});
    auto dlg = Open();
    ASSERT_EQ(dlg->m_lines.size(), 1);
    // Grid row 1 is m_lines[0], since row 0 holds the headings.
    dlg->m_wndLines->SetFocusCell(1, 5); // the operator chooses the line
    m_nAnswer = IDNO;
    dlg->OnDelete();
    EXPECT_TRUE(m_messages.contains(U("确实要删除吗？")));
    EXPECT_EQ(Rows(), 1);
    EXPECT_EQ(dlg->m_lines.size(), 1);
    m_nAnswer = IDYES;
    dlg->OnDelete();
    EXPECT_EQ(Rows(), 0); // before any save
    EXPECT_TRUE(dlg->m_lines.isEmpty());
    dlg->OnCancel();
    // Closing stores the remaining lines, so the deleted component must be gone from m_lines too
    // or it would be written back.
    EXPECT_EQ(Rows(), 0);
}

TEST_F(SplitDefinitions, BadQuantityKeepsTheScreenAndWritesNothing)
{
    auto dlg = Open();
    Click(*dlg, m_leg);
    Click(*dlg, m_seat);
    dlg->m_lines[1].SetCell(6, U("x2"));
    // The dialog is itself a CPurchaseBill, so the rules can be called on it directly and their
    // outcome inspected without closing the window.
    CPurchaseBill& bill = *dlg;
    CBoxQuestions ask;
    const CSaveOutcome o = SplitDefs::Save(Db(), bill, ask);
    EXPECT_EQ(o, SaveStatus::Refused);
    // The first line is valid, yet it is not stored either: one unreadable quantity refuses the
    // whole list.
    EXPECT_EQ(Rows(), 0);
    EXPECT_TRUE(o.message.contains(U("x2")));
}

TEST_F(SplitDefinitions, ControlsOfOtherModesAreHiddenAndNoPurchaseRightIsNeeded)
{
    g_nRights = WarehouseBit(0); // no 进货 / 采购 right
    auto dlg = Open();
    EXPECT_FALSE(m_messages.contains(U("无此操作权限!")));
    // The window is never shown, so isVisible would be false for every control; isVisibleTo tells
    // whether a control would appear together with its dialog.
    for (int id : {int(CPurchaseDlg::IDC_PRINT), int(CPurchaseDlg::IDC_CONTINUE), int(CPurchaseDlg::IDC_READ_ORDER),
                   int(CPurchaseDlg::IDC_READ_SUPPLIER), int(CPurchaseDlg::IDC_TRADE), int(CPurchaseDlg::IDC_CREDIT),
                   int(CPurchaseDlg::IDC_CASH), int(CPurchaseDlg::IDC_BANK), int(CPurchaseDlg::IDC_TOTAL),
                   int(CPurchaseDlg::IDC_DOC_NO), int(CPurchaseDlg::IDC_DATE)})
        EXPECT_FALSE(dlg->GetDlgItem(id)->isVisibleTo(dlg.get())) << id;
    EXPECT_TRUE(dlg->GetDlgItem(CPurchaseDlg::IDC_REMARK)->isVisibleTo(dlg.get()));
    // Less the heading row, the catalogue lists the four products of SetUp, including the sofa
    // itself.
    EXPECT_EQ(dlg->m_catalog.m_nRows - 1, 4);
}
