// The stock list's 拆分, 组合 and 初始化 commands on the screen (offscreen).
#include "StockListFixture.h"

#include "stock/StockDlg.h"
#include "support/ScreenOpenerScope.h"

namespace {

// Runs the split, combine and reinitialise commands of CStockDlg and checks that the grid and the
// database agree afterwards. SetUp stores a sofa without stock and one leg, and puts a recorder in
// place of the definition screen. The test fills the dialog, chooses the sofa and calls the
// command handlers one after another, so each step starts from the counts the step before it left.
class StockOperationsScreen : public StockListFixture {
protected:
    void SetUp() override
    {
        StockListFixture::SetUp();
        m_sofa = Insert({{"产品类别", U("成品")}, {"产品名称", U("沙发")}, {"规格型号", U("A")}, {"仓库代号", U("001")},
                         {"仓库数", 0.0}, {"门店数", 0.0}, {"库存数", 0.0}, {"序号", 1}}).toLongLong();
        m_leg = Insert({{"产品类别", U("成品")}, {"产品名称", U("腿")}, {"仓库代号", U("001")}, {"仓库数", 1.0},
                        {"库存数", 1.0}, {"序号", 2}}).toLongLong();
        // The standing answer to a question; the test switches it to No for a single step.
        m_nAnswer = IDYES;
        // Records code and name where the real opener would show a screen, so the test can count
        // how often it was asked for.
        m_openers->openProductSplit = [this](QWidget*, const QString& code, const QString& name) {
            m_opened << code + U("|") + name;
        };
    }
    // Data rows start at 1, so 0 means the product isn't listed.
    int RowOf(CStockDlg& dlg, qlonglong code)
    {
        for (int r = 1; r < dlg.m_nRows; ++r)
            if (dlg.CellText(r, SF_CODE) == QString::number(code))
                return r;
        return 0;
    }
    int Rows() { return Db().QueryValue(U("SELECT COUNT(*) FROM 出入库明细")).toInt(); }
    ScreenOpenerScope m_openers;
    qlonglong m_sofa = 0, m_leg = 0;
    QStringList m_opened;
};

} // namespace

TEST_F(StockOperationsScreen, SplitShowsTheNewCountsOfEveryProductTouched)
{
    CStockDlg dlg;
    ASSERT_TRUE(dlg.OnInitDialog());
    // The list isn't complete after OnInitDialog alone; the timer step and FinishFill come before
    // any row is looked up.
    dlg.OnTimer();
    dlg.FinishFill();
    dlg.ChooseRow(RowOf(dlg, m_sofa));

    // no definition: the definition screen opens, nothing else happens
    dlg.OnSplitProduct();
    EXPECT_EQ(m_opened, QStringList{QString::number(m_sofa) + U("|沙发(A)")});
    EXPECT_EQ(Rows(), 0);

    Db().Execute(U("INSERT INTO 产品拆分表 (大产品编码, 小产品编码, 小产品名称, 数量) VALUES (?, ?, '腿', 4)"),
                 {m_sofa, m_leg});
    // A definition exists now, so the question is asked; No must lead to the definition screen
    // without writing.
    m_nAnswer = IDNO; // declined: the definition screen again, nothing changes
    dlg.OnSplitProduct();
    EXPECT_EQ(m_opened.size(), 2);
    EXPECT_EQ(m_messages.last(), U("确实要把1个沙发(A)拆成：4个腿吗?"));
    EXPECT_EQ(Rows(), 0);

    m_nAnswer = IDYES;
    dlg.OnSplitProduct();
    // 0 - 1 for the sofa, and 1 + 4 = 5 for the leg, though only the sofa's row was chosen.
    EXPECT_EQ(dlg.CellText(RowOf(dlg, m_sofa), SF_WAREHOUSE), U("-1"));
    EXPECT_EQ(dlg.CellText(RowOf(dlg, m_sofa), SF_STOCK), U("-1"));
    EXPECT_EQ(dlg.CellText(RowOf(dlg, m_leg), SF_WAREHOUSE), U("5"));
    // Works on the row still chosen and takes the split back: the sofa returns to 0 and the leg to
    // 1.
    dlg.OnCombineProduct();
    EXPECT_EQ(dlg.CellText(RowOf(dlg, m_sofa), SF_WAREHOUSE), U("0"));
    EXPECT_EQ(dlg.CellText(RowOf(dlg, m_leg), SF_WAREHOUSE), U("1"));
    // Both commands write one movement for the sofa and one for the leg, 2 x 2 = 4; undoing the
    // counts doesn't remove movements.
    EXPECT_EQ(Rows(), 4);

    // 初始化 on the listed rows
    dlg.OnReinitialise();
    EXPECT_EQ(Rows(), 1); // the leg's 仓库数 1; the sofa's 0 leaves none
    EXPECT_EQ(Db().QueryValue(U("SELECT 理由 FROM 出入库明细")).toString(), U("重新初始化"));
}
