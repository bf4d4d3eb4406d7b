// 盘点表 over a long stock list: the codes, the repair, the sheet's rows and the workbook are read
// and written in the job beside the window. Pressed while the list is still read, on 2,000 and on
// 16,000 products, the window's thread works no longer at the larger size than a small constant
// over the smaller; 停止 repairs nothing and leaves the file written before as it was.
#include "StockListFixture.h"

#include "common/Spreadsheet.h"
#include "stock/CountSheetCommand.h"
#include "support/StopAtFirstTick.h"
#include "support/WindowThreadCpu.h"

#include <QFile>

namespace {

class CountSheetLongJobTest : public StockListFixture {
protected:
    // n products 品1 … 品n; every fourth one's 门店数 is -1 (a count the sheet repairs).
    void Products(int n)
    {
        Db().Execute(U("DELETE FROM 产品"));
        Db().Execute(U("INSERT INTO 产品 (产品类别, 产品名称, 门店数, 仓库数, 库存数, 成本价, 序号) "
                       "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                       "SELECT '成品', '品' || CAST(i AS TEXT), CASE WHEN i % 4 = 0 THEN -1 ELSE 1 END, 5, "
                       "CASE WHEN i % 4 = 0 THEN 4 ELSE 6 END, 2, i FROM n"),
                     {n});
    }
    int Broken() { return Count(U("SELECT COUNT(*) FROM 产品 WHERE 门店数<0")); }
    CSheet ReadBack(const QString& path)
    {
        CWorkbook book;
        EXPECT_TRUE(ReadWorkbook(path, book));
        return book.sheets.isEmpty() ? CSheet() : book.sheets.first();
    }
};

TEST_F(CountSheetLongJobTest, TheCountSheetHoldsTheWindowNoLongerForALongerList)
{
    const QString path = m_home.File(U("盘点表.xlsx"));
    double held[2] = {};
    const int sizes[2] = {2000, 16000};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(sizes[i]);
        Products(sizes[i]);
        ASSERT_EQ(Broken(), sizes[i] / 4);
        // the first screen shown, the rest still to be read
        list.BeginListFill(list.FilterQuery(), 200);
        m_messages.clear();
        WindowThreadCpu watch;
        ASSERT_TRUE(CountSheet::Make(list, path, U("张三")));
        held[i] = watch.LongestMs();
        EXPECT_EQ(m_messages, QStringList());
        EXPECT_EQ(Broken(), 0) << "every listed product repaired";
        // the list shows the repaired counts; the sheet has every product and the totals
        ASSERT_EQ(list.m_nRows, sizes[i] + 1);
        EXPECT_EQ(list.CellText(4, SF_NAME), U("品4"));
        EXPECT_EQ(list.CellText(4, SF_STORE), U("0"));
        EXPECT_EQ(list.CellText(4, SF_WAREHOUSE), U("4"));
        EXPECT_EQ(list.CellText(4, SF_STOCK), U("4"));
        EXPECT_EQ(list.CellText(5, SF_STOCK), U("6"));
        const CSheet sheet = ReadBack(path);
        ASSERT_EQ(sheet.RowCount(), sizes[i] + 2);
        EXPECT_EQ(CellText(sheet.Cell(4, 0)), U("品4"));
        EXPECT_EQ(CellText(sheet.Cell(4, 10)), U("4"));
        EXPECT_EQ(CellText(sheet.Cell(sizes[i] + 1, 1)), U("合计"));
        // 现有数: three of four products 6, the fourth 4
        EXPECT_EQ(sheet.Cell(sizes[i] + 1, 10).toDouble(), sizes[i] / 4 * (3 * 6 + 4));
    }
    if (qEnvironmentVariableIsSet("VENDARON_SCREEN_OUTPUTS_VERBOSE"))
        std::printf("held %.1f ms at the smaller size, %.1f ms at the larger\n", held[0], held[1]);
    EXPECT_LT(held[1], 2 * held[0] + 30) << "the smaller list held the window " << held[0] << " ms";
}

// 停止 as the job window opens, whether the list is read whole or still read: nothing is
// repaired, the workbook written before stays and nothing is said.
TEST_F(CountSheetLongJobTest, StopRepairsNothingAndKeepsTheOldFile)
{
    Products(3000);
    for (const bool stillRead : {false, true}) {
        SCOPED_TRACE(stillRead);
        if (stillRead)
            list.BeginListFill(list.FilterQuery(), 200);
        else
            ListAll();
        m_home.WriteBytes(U("盘点表.xlsx"), "an earlier file");
        m_messages.clear();
        bool made = true;
        EXPECT_GT(RunStoppedAtFirstTick([&] { made = CountSheet::Make(list, m_home.File(U("盘点表.xlsx")), U("张三")); }),
                  0)
            << "no job window";
        EXPECT_FALSE(made);
        EXPECT_EQ(m_home.ReadBytes(U("盘点表.xlsx")), QByteArray("an earlier file"));
        EXPECT_EQ(Broken(), 750);
        EXPECT_EQ(m_messages, QStringList());
    }
}

} // namespace
