// The save and 继续 on the entry screen's state: a bill opened and filled as the screen does,
// stored, and the screen prepared for the next document.
#include "SalesFixture.h"

#include "core/TextFile.h"
#include "sales/SalesContinue.h"
#include "sales/SalesSave.h"

namespace {

class SalesSaveScreenTest : public SalesFixture {
protected:
    void SetUp() override
    {
        SalesFixture::SetUp();
        Warehouses({{"001", "成品仓"}});
        Insert({{"产品类别", U("沙发")}, {"产品名称", U("三人沙发")}, {"单位", U("套")}, {"零售价", 100.0},
                {"最后进价", 60.0}, {"门店数", 2.0}, {"仓库数", 3.0}, {"仓库代号", U("001")}, {"序号", 1}});
        m_nAnswer = IDYES;
    }
};

} // namespace

TEST_F(SalesSaveScreenTest, ContinueStoresTheBillAndPreparesTheNext)
{
    TextFile::WriteText(SalesSave::NumberFilePath(theApp.m_strAppDir, U("销售单")), U("40"));
    BareBill b;
    ASSERT_TRUE(Open(b, "销售单"));
    b.m_bPopup = 0;
    b.m_bCredit = 0;
    b.m_bReduceStock = 1;
    b.m_bAutoStockOut = 1;
    Pick(b, "三人沙发");
    ASSERT_EQ(b.m_nBillRows, 2);
    ASSERT_TRUE(b.RecalcTotals());
    b.m_strDocNo = U("41");
    b.m_dOtherExpense = 2;
    b.m_dDeposit = 0;
    const QString first = b.m_strBillCode;

    ASSERT_TRUE(SalesContinue::ContinueBill(b));
    EXPECT_EQ(Count(U("SELECT COUNT(*) FROM 销货明细 WHERE 销货单编码=?"), {first.toLongLong()}), 1);
    EXPECT_EQ(Count(U("SELECT COUNT(*) FROM 收支明细表")), 1);
    EXPECT_EQ(Count(U("SELECT 仓库数 FROM 产品")), 2);
    EXPECT_NE(b.m_strBillCode, first);
    EXPECT_EQ(b.m_nBillRows, 1);
    EXPECT_EQ(b.m_strDocNo, U("42"));
    EXPECT_EQ(b.m_dTotal, 0);
    EXPECT_EQ(b.m_dOtherIncome, 0);
    EXPECT_EQ(b.m_dAdvance, 0);
    EXPECT_EQ(b.m_dDeposit, 0);
    EXPECT_EQ(b.m_dOtherExpense, 2);
    EXPECT_EQ(b.m_strHandler, theApp.m_strUser);

    // a second 继续 on the empty bill does nothing
    const QString second = b.m_strBillCode;
    EXPECT_FALSE(SalesContinue::ContinueBill(b));
    EXPECT_EQ(b.m_strBillCode, second);
}

TEST_F(SalesSaveScreenTest, DecorationOrderLeavesBothGridsEmpty)
{
    BareBill b;
    ASSERT_TRUE(Open(b, "装修单"));
    ASSERT_GE(b.m_nBillRows, 2);
    b.m_strOrderCustomer = U("赵六");
    b.AddDoorRow();
    b.SetDoorCell(1, 5, U("门"));
    ASSERT_TRUE(SalesContinue::ContinueBill(b));
    EXPECT_EQ(b.m_nBillRows, 1);
    EXPECT_EQ(b.m_nDoorRows, 1);
    EXPECT_EQ(Count(U("SELECT COUNT(*) FROM 门窗尺寸")), 1);
    EXPECT_EQ(b.m_strOrderCustomer, U("赵六"));
}

// The screen's own entry points: 返回's save and the 继续 button store the bill through the
// same save (no longer refusing a bill with lines).
TEST_F(SalesSaveScreenTest, ReturnAndContinueEntryPointsSave)
{
    TextFile::WriteText(SalesSave::NumberFilePath(theApp.m_strAppDir, U("销售单")), U("40"));
    BareBill b;
    ASSERT_TRUE(Open(b, "销售单"));
    b.m_bPopup = 0;
    b.m_bCredit = 0;
    b.m_bReduceStock = 1;
    Pick(b, "三人沙发");
    b.m_strDocNo = U("41");
    const QString first = b.m_strBillCode;
    b.OnContinue();
    EXPECT_EQ(Count(U("SELECT COUNT(*) FROM 销货明细 WHERE 销货单编码=?"), {first.toLongLong()}), 1);
    EXPECT_NE(b.m_strBillCode, first);

    Pick(b, "三人沙发");
    const QString second = b.m_strBillCode;
    ASSERT_TRUE(b.CloseWithSave());
    EXPECT_EQ(Count(U("SELECT COUNT(*) FROM 销货明细 WHERE 销货单编码=?"), {second.toLongLong()}), 1);
    EXPECT_EQ(Count(U("SELECT 仓库数 FROM 产品")), 1);
}

// After 继续 the catalogue shows the counts the set holds now, not those read at the opening.
TEST_F(SalesSaveScreenTest, AfterContinueTheCatalogueShowsTheStoredCounts)
{
    BareBill b;
    ASSERT_TRUE(Open(b, "销售单"));
    b.m_bPopup = 0;
    b.m_bCredit = 0;
    b.m_bReduceStock = 1;
    b.m_bAutoStockOut = 1;
    const int row = CatRow(b, "三人沙发");
    ASSERT_GE(row, 1);
    EXPECT_EQ(b.m_cat.CellText(row, U("仓库数")), U("3"));
    Pick(b, "三人沙发");
    b.m_strDocNo = U("41");
    b.OnContinue();
    ASSERT_EQ(b.m_nBillRows, 1) << "stored and emptied";
    EXPECT_EQ(Count(U("SELECT 仓库数 FROM 产品")), 2);
    for (const char* field : {"仓库数", "门店数", "库存数"}) {
        const QVariant stored = Db().QueryValue(U("SELECT %1 FROM 产品").arg(U(field)));
        EXPECT_EQ(b.m_cat.CellText(row, U(field)), theApp.FieldValueText(stored, adDouble)) << field;
    }
    EXPECT_EQ(b.m_cat.CellText(row, U("仓库数")), U("2"));
}
