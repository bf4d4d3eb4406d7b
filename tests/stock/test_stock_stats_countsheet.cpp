// 盘点表: the repair of the counts and the count sheet workbook.
#include "StockListFixture.h"

#include "common/Spreadsheet.h"
#include "stock/CountSheet.h"
#include "stock/CountSheetCommand.h"

namespace {

// Checks the repair of stock counts and the workbook made from the listed products. The repair is
// tried on bare numbers, then on a list whose stored row has changed since it was read. The sheet
// is made from that same list afterwards, so its expected figures depend on the repair having run.
// Finished sheets are read back from disk, so the cells are compared as the file holds them.
class CountSheetTest : public StockListFixture {
protected:
    // A failed read is recorded without ending the test, and a book without sheets gives an empty
    // sheet, so first() is not called on an empty list.
    CSheet ReadBack(const QString& path)
    {
        CWorkbook book;
        QString error;
        EXPECT_TRUE(ReadWorkbook(path, book, &error)) << error.toStdString();
        return book.sheets.isEmpty() ? CSheet() : book.sheets.first();
    }
};

} // namespace

TEST_F(CountSheetTest, RepairsCounts)
{
    // A negative count is taken out of the other one: -2 and 5 give 0 and 3. When the sum is below
    // zero, as with 3 and -5, all three become 0. Otherwise only the total is corrected, 9 to 2 +
    // 5 = 7.
    struct Case {
        double store, warehouse, stock;
        double s, w, k;
        bool changed;
    } cases[] = {
        {-2, 5, 3, 0, 3, 3, true},
        {3, -5, -2, 0, 0, 0, true},
        {2, 5, 9, 2, 5, 7, true},
        {2, 5, 7, 2, 5, 7, false},
        {-1, -1, 0, 0, 0, 0, true},
    };
    for (const Case& c : cases) {
        // RepairCounts changes its arguments in place, so it gets copies and the const case stays
        // intact.
        double s = c.store, w = c.warehouse, k = c.stock;
        EXPECT_EQ(CountSheet::RepairCounts(s, w, k), c.changed) << c.store << " " << c.warehouse;
        EXPECT_EQ(s, c.s);
        EXPECT_EQ(w, c.w);
        EXPECT_EQ(k, c.k);
    }
}

TEST_F(CountSheetTest, RepairsTheListedProductsAndWritesTheSheet)
{
    const QString a = Insert({{"产品名称", U("甲")}, {"颜色", U("白")}, {"规格型号", U("1.8米")}, {"单位", U("张")},
                              {"门店数", -2.0}, {"仓库数", 5.0}, {"库存数", 3.0}, {"成本价", 10.0},
                              {"上期盘存", 1.0}, {"入库数", 4.0}, {"入库金额", 40.0}, {"出库数", 2.0},
                              {"出库金额", 30.0}, {"备注", U("样品")}, {"序号", 1}});
    const QString b = Insert({{"产品名称", U("乙")}, {"门店数", 3.0}, {"仓库数", -5.0}, {"库存数", -2.0},
                              {"成本价", 2.0}, {"序号", 2}});
    const QString hidden = Insert({{"产品类别", U("别类")}, {"产品名称", U("丙")}, {"门店数", -1.0}, {"序号", 3}});
    list.m_strCategory.clear();
    // This query replaces the category filter and leaves one product out, to show that the repair
    // keeps to the list.
    list.OpenList({U("SELECT * FROM 产品 where 产品编码<>?"), {hidden.toLongLong()}});
    list.FillGrid();
    // the list was read before another workstation changed a count
    Db().Execute(U("UPDATE 产品 SET 门店数=-1 WHERE 产品编码=?"), {a.toLongLong()});

    EXPECT_EQ(CountSheet::RepairListed(list), 2);
    EXPECT_EQ(Product(a, "门店数").toDouble(), 0);
    // The stored -1 counts here, not the -2 the list read: 5 - 1 = 4, where the listed value would
    // give 3.
    EXPECT_EQ(Product(a, "仓库数").toDouble(), 4);
    EXPECT_EQ(Product(a, "库存数").toDouble(), 4);
    EXPECT_EQ(Product(b, "门店数").toDouble(), 0);
    EXPECT_EQ(Product(b, "仓库数").toDouble(), 0);
    EXPECT_EQ(Product(b, "库存数").toDouble(), 0);
    EXPECT_EQ(Product(hidden, "门店数").toDouble(), -1); // not listed: untouched
    EXPECT_EQ(list.CellText(RowOf(a), SF_STOCK), U("4"));

    const QString path = m_home.File(U("盘点表.xlsx"));
    ASSERT_TRUE(CountSheet::Make(list, path, U("张三")));
    const CSheet sheet = ReadBack(path);
    const char* titles[] = {"产品名称", "规格型号", "单位",   "成本价", "上期盘存", "金额", "入库数",
                            "金额",     "出库数",   "金额",   "现有数", "金额",     "备注"};
    for (int c = 0; c < 13; ++c)
        EXPECT_EQ(CellText(sheet.Cell(0, c)), U(titles[c])) << c;
    // row 2: the repaired values; F = 4 × 10 − 40 + 30
    const QStringList row2 = {U("甲"), U("1.8米"), U("张"), U("10"), U("1"), U("30"), U("4"),
                              U("40"), U("2"),     U("30"), U("4"),  U("40"), U("样品")};
    for (int c = 0; c < 13; ++c)
        EXPECT_EQ(CellText(sheet.Cell(1, c)), row2[c]) << c;
    EXPECT_EQ(CellText(sheet.Cell(2, 0)), U("乙"));
    EXPECT_EQ(CellText(sheet.Cell(2, 10)), U("0"));
    // totals: F = ΣL − ΣH + ΣJ
    EXPECT_TRUE(CellText(sheet.Cell(3, 0)).isEmpty());
    EXPECT_EQ(CellText(sheet.Cell(3, 1)), U("合计"));
    // The second product's repaired stock is 0 and it adds nothing, so 40 − 40 + 30 = 30.
    EXPECT_EQ(CellText(sheet.Cell(3, 5)), U("30"));
    EXPECT_EQ(CellText(sheet.Cell(3, 11)), U("40"));
    EXPECT_EQ(CellText(sheet.Cell(3, 4)), U("1"));
    EXPECT_EQ(sheet.RowCount(), 4);

    // the colour comes first for the one operator only
    ASSERT_TRUE(CountSheet::Make(list, path, CountSheet::ColourFirstOperator()));
    EXPECT_EQ(CellText(ReadBack(path).Cell(1, 0)), U("白甲"));
    // A longer name that merely begins with the operator's must not bring the colour.
    ASSERT_TRUE(CountSheet::Make(list, path, CountSheet::ColourFirstOperator() + U("2")));
    EXPECT_EQ(CellText(ReadBack(path).Cell(1, 0)), U("甲"));
}

TEST_F(CountSheetTest, EmptyListAndUnwritableFile)
{
    list.m_strCategory = U("无");
    ListAll();
    const QString path = m_home.File(U("空.xlsx"));
    ASSERT_TRUE(CountSheet::Make(list, path, U("张三")));
    const CSheet sheet = ReadBack(path);
    EXPECT_EQ(CellText(sheet.Cell(0, 12)), U("备注"));
    EXPECT_EQ(CellText(sheet.Cell(1, 1)), U("合计"));
    EXPECT_EQ(CellText(sheet.Cell(1, 5)), U("0"));
    EXPECT_EQ(CellText(sheet.Cell(1, 10)), U("0"));

    // Cleared so that the comparison below sees only the message of the failed Make.
    m_messages.clear();
    EXPECT_FALSE(CountSheet::Make(list, m_home.File(U("无此目录/表.xlsx")), U("张三")));
    EXPECT_EQ(m_messages, QStringList{U("Cannot   start   Excel.")});
}
