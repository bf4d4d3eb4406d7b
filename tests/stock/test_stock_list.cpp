// The stock list: layout and width file, queries, totals and marks, search, period boxes.
#include "StockListFixture.h"
#include "ReadsHeld.h"

#include "core/Gbk.h"
#include "stock/StockPeriod.h"

namespace {

// Checks the stock list by inserting products, running a query or search on the fixture's list,
// and reading back names, cell texts, colours and totals. Product names identify the rows, so they
// are chosen to tell the cases apart, while 序号 sets the order where the query sorts by it. A
// filled list carries one heading row, which is why an empty result still has a row count of 1. A
// fill given a row limit shows a first screen at once and must be completed with FinishFill before
// its final rows and totals are compared. The date helpers are checked without a grid.
class StockListTest : public StockListFixture {};

} // namespace

TEST_F(StockListTest, DisplayOrderAndDefaultWidths)
{
    // The highest index is 34, not the count: with the row number in column 0 there are 35
    // columns, which is why the loop below runs up to and including m_nFields.
    ASSERT_EQ(list.m_nFields, 34);
    const char* titles[] = {"序号",   "产品编码", "产品类别", "产品名称", "规格型号", "单位",   "门店数",
                            "仓库数", "库存数",   "产品编号", "颜色",     "门店基数", "上期盘存", "入库数",
                            "入库金额", "出库数", "出库金额", "备用",     "拼音码"};
    for (int c = 0; c < int(std::size(titles)); ++c)
        EXPECT_EQ(grid.GetCellText(0, c), U(titles[c])) << c;
    EXPECT_EQ(grid.GetCellText(0, 34), U("备注"));
    // The two maps must be exact inverses. Widths and marks are addressed by field slot while the
    // grid is addressed by display column, so one wrong pair would put a value under another
    // title.
    for (int c = 0; c <= list.m_nFields; ++c)
        EXPECT_EQ(list.m_nFieldCol[list.m_nColField[c]], c);

    // trading edition, no material warehouse
    auto width = [&](int slot) { return grid.GetColPixels(list.m_nFieldCol[slot]); };
    EXPECT_EQ(width(0), 40);
    // A width of 0 keeps the column in the grid but out of sight, so the column numbers of the
    // fields after it do not shift.
    EXPECT_EQ(width(SF_CODE), 0);
    EXPECT_EQ(width(SF_NAME), 150);
    EXPECT_EQ(width(SF_MODEL), 140);
    EXPECT_EQ(width(SF_UNIT), 40);
    EXPECT_EQ(width(SF_STOCK), 60);
    EXPECT_EQ(width(12), 0);
    EXPECT_EQ(width(SF_COLOR), 0);
    EXPECT_EQ(width(SF_IN), 80); // a double is 8 bytes

    // a material warehouse shows 最后进价; the production edition keeps computed widths
    CStockList other;
    // This second list has no grid behind it here, so its widths are read from m_nColWidth, which
    // is indexed by field slot and not by display column.
    other.LoadFields();
    other.ReadWidthFile(m_home.File(U("none.txt")), true, false);
    EXPECT_EQ(other.m_nColWidth[12], 80);
    EXPECT_EQ(other.m_nColWidth[SF_MODEL], 150);
    EXPECT_EQ(other.m_nColWidth[SF_CODE], 0);

    // a widths line "80;note" reads 80; closing writes plain numbers
    m_home.WriteBytes(U("w.txt"), Gbk::Encode(U("44\r\n80;产品编码\r\nx\r\n")));
    ASSERT_TRUE(other.ReadWidthFile(m_home.File(U("w.txt")), false, true));
    EXPECT_EQ(other.m_nColWidth[0], 44);
    EXPECT_EQ(other.m_nColWidth[1], 80);
    EXPECT_EQ(other.m_nColWidth[2], 0);
    grid.SetColPixels(list.m_nFieldCol[SF_NAME], 123);
    ASSERT_TRUE(list.WriteWidthFile(m_home.File(U("out.txt"))));
    const QList<QByteArray> lines = m_home.ReadBytes(U("out.txt")).split('\n');
    // 35 widths each end in CR LF, so splitting at the line feed gives 35 pieces plus an empty one
    // after the last. The carriage return stays on each piece, hence "123\r" below.
    ASSERT_EQ(lines.size(), 36);
    // The file is written in slot order: the width set on the grid column showing SF_NAME comes
    // back at line index SF_NAME, wherever that column is displayed.
    EXPECT_EQ(lines[SF_NAME], QByteArray("123\r"));
    EXPECT_EQ(lines[0], QByteArray("40\r"));
}

// Red compares 库存数 with 门店数 + 仓库数; green compares 仓库数 with 上期盘存 + 入库数 − 出库数. The first row differs
// by 7.5 − 7 = 0.5, too little for red, and the second by 8 − 7 = 1, which is enough. For the
// third the movements give 2 + 4 − 1 = 5, equal to its warehouse quantity; the fourth has 6
// against the same 5.
TEST_F(StockListTest, TotalsAndMarks)
{
    // 库存数, 门店数, 仓库数, 成本价, 零售价
    const QString a = Insert({{"产品名称", U("差半个")}, {"库存数", 7.5}, {"门店数", 3.0}, {"仓库数", 4.0},
                              {"成本价", 2.0}, {"零售价", 3.0}, {"出库金额", 1.239}, {"序号", 1}});
    const QString b = Insert({{"产品名称", U("差一个")}, {"库存数", 8.0}, {"门店数", 3.0}, {"仓库数", 4.0},
                              {"成本价", 1.0}, {"序号", 2}});
    const QString c = Insert({{"产品名称", U("对得上")}, {"库存数", 5.0}, {"仓库数", 5.0}, {"上期盘存", 2.0},
                              {"入库数", 4.0}, {"出库数", 1.0}, {"序号", 3}});
    const QString d = Insert({{"产品名称", U("流水不符")}, {"库存数", 6.0}, {"仓库数", 6.0}, {"上期盘存", 2.0},
                              {"入库数", 4.0}, {"出库数", 1.0}, {"序号", 4}});
    ListAll();
    ASSERT_EQ(Names(), (QStringList{U("差半个"), U("差一个"), U("对得上"), U("流水不符")}));
    const int nameCol = list.m_nFieldCol[SF_NAME];
    // the differences 0.5 of the first and 3 = opening + in − out of the third raise no mark
    EXPECT_FALSE(list.RowMark(RowOf(c)).isValid());
    // This row meets both conditions, since its warehouse quantity is 4 while its movements give
    // 0. Red therefore takes precedence over green.
    EXPECT_EQ(list.RowMark(RowOf(b)), StockRedMark());
    EXPECT_EQ(grid.GetCellBkColor(RowOf(b), nameCol), StockRedMark());
    EXPECT_EQ(list.RowMark(RowOf(d)), StockGreenMark());
    EXPECT_EQ(list.RowMark(RowOf(a)), StockGreenMark()); // 仓库数 4, movements say 0
    EXPECT_EQ(list.ChosenRow(), 0) << "a list filled chooses no product";
    // data cells centred, the text columns left-aligned
    EXPECT_EQ(grid.GetCellFormat(1, nameCol) & DT_CENTER, 0u);
    EXPECT_EQ(grid.GetCellFormat(1, list.m_nFieldCol[SF_STOCK]) & DT_CENTER, unsigned(DT_CENTER));
    EXPECT_EQ(grid.GetCellFormat(RowOf(b), nameCol) & DT_CENTER, 0u); // also where a mark is

    // 7.5 + 8 + 5 + 6. Rows without a cost or retail price still count towards the quantity.
    EXPECT_DOUBLE_EQ(list.m_dQuantity, 26.5);
    EXPECT_DOUBLE_EQ(list.m_dCost, 23);      // 7.5 × 2 + 8 × 1
    // 7.5 × 3. The second product has a cost but no retail price, so it adds 8 to the cost and
    // nothing here, which makes the profit 22.5 − 23 negative.
    EXPECT_DOUBLE_EQ(list.m_dMarketValue, 22.5);
    EXPECT_DOUBLE_EQ(list.m_dProfit, -0.5);
    EXPECT_DOUBLE_EQ(list.m_dProfitPercent, -2.17); // "%.2f" of −2.1739…
    EXPECT_TRUE(list.m_bProfitPercent);
    // The total is rounded to two places, 1.239 becoming 1.24.
    EXPECT_DOUBLE_EQ(list.m_dOutAmount, 1.24);
    (void)d;

    // no cost: % stays empty
    list.m_strCategory = U("无此类");
    ListAll();
    // Just the heading row is left. With a cost of 0 there is nothing to divide by, so the flag
    // says that no percentage is to be shown.
    EXPECT_EQ(list.m_nRows, 1);
    EXPECT_FALSE(list.m_bProfitPercent);
}

TEST_F(StockListTest, CategoryAndZeroSwitches)
{
    const QString a = Insert({{"产品类别", U("成品沙发")}, {"产品名称", U("甲")}, {"入库数", 1.0}, {"库存数", 1.0},
                              {"仓库数", 1.0}, {"序号", 2}});
    Insert({{"产品类别", U("成品床")}, {"产品名称", U("乙")}, {"出库数", 2.0}, {"序号", 1}});
    Insert({{"产品类别", U("成_品")}, {"产品名称", U("丙")}, {"序号", 3}});
    list.m_strCategory = U("成品");
    ListAll();
    EXPECT_EQ(Names(), (QStringList{U("乙"), U("甲")}));
    // The underscore must be matched as a plain character. As an SQL LIKE wildcard it would also
    // let 成品沙发 and 成品床 through.
    list.m_strCategory = U("成_");
    ListAll();
    EXPECT_EQ(Names(), QStringList{U("丙")});

    // the switches are appended in their order
    list.m_strCategory.clear();
    list.m_bHideZeroIn = list.m_bHideZeroStock = list.m_bHideZeroOut = list.m_bHideZeroWarehouse = true;
    // The comparison is on the exact text, including the double space after the first condition,
    // so a change in spacing or order in the query builder fails here.
    EXPECT_TRUE(list.FilterQuery().sql.endsWith(
        U(" AND 入库数<>0  AND 库存数<>0 AND 出库数<>0 AND 仓库数<>0 order by 序号")));
    // 甲 has no outgoing quantity and would be dropped by the 出库数 condition. With that one off it
    // passes the other three, while 乙 fails for want of an incoming quantity.
    list.m_bHideZeroOut = false;
    ListAll();
    EXPECT_EQ(Names(), QStringList{U("甲")});
    list.m_bHideZeroIn = list.m_bHideZeroStock = list.m_bHideZeroWarehouse = false;
    list.m_bHideZeroOut = true;
    ListAll();
    EXPECT_EQ(Names(), QStringList{U("乙")});
    (void)a;
}

TEST_F(StockListTest, OpeningListStaysWithinTheWarehouseRights)
{
    // The bit number is the index into the code table: WarehouseBit(0) grants 001, so 002 stays
    // out of reach for this user.
    g_nWarehouseCount = 2;
    g_strWarehouseCode[0] = U("001");
    g_strWarehouseCode[1] = U("002");
    Insert({{"产品名称", U("一号")}, {"仓库代号", U("001")}, {"序号", 1}});
    Insert({{"产品名称", U("二号")}, {"仓库代号", U("002")}, {"序号", 2}});

    list.InitRights(RIGHT_STOCK | WarehouseBit(0));
    list.BuildBaseQuery(RIGHT_STOCK | WarehouseBit(0));
    // Asking for a warehouse outside the rights must give an empty list. The rights are part of
    // the base query, so the requested code can narrow the result but not widen it.
    list.OpenList(list.OpeningQuery(U("002")));
    list.FillGrid();
    EXPECT_TRUE(Names().isEmpty());
    list.OpenList(list.OpeningQuery(U("001")));
    list.FillGrid();
    EXPECT_EQ(Names(), QStringList{U("一号")});
    ListAll();
    EXPECT_EQ(Names(), QStringList{U("一号")});

    // without any warehouse right the list is empty
    EXPECT_FALSE(list.InitRights(RIGHT_STOCK));
    list.BuildBaseQuery(RIGHT_STOCK);
    ListAll();
    EXPECT_TRUE(Names().isEmpty());

    // the administrator's first list is the current warehouse's
    list.InitRights(RIGHTS_ADMIN);
    list.BuildBaseQuery(RIGHTS_ADMIN);
    list.OpenList(list.OpeningQuery(U("002")));
    list.FillGrid();
    EXPECT_EQ(Names(), QStringList{U("二号")});
}

TEST_F(StockListTest, SearchesTheShownTexts)
{
    Insert({{"产品名称", U("柜子")}, {"颜色", U("白色")}, {"库存数", 2.0}, {"成本价", 10.0}, {"零售价", 15.0},
            {"产品类别", U("成品")}, {"序号", 3}});
    Insert({{"产品名称", U("柜子")}, {"颜色", U("红色")}, {"库存数", -1.0}, {"成本价", 10.0}, {"零售价", 15.0},
            {"序号", 2}});
    Insert({{"产品名称", U("桌子")}, {"备注", U("白色")}, {"零售价", 12.5}, {"序号", 1}});
    // A comma asks for both words and a semicolon for either, in full-width or plain form. In the
    // mixed case the part "柜子,白色" stays one literal text that no cell contains, so 桌 alone finds a
    // row. Likewise ",柜子" is searched with its comma. 白色 finds 桌子 through its 备注, and "12.5"
    // through its retail price.
    struct Case {
        const char* text;
        QStringList names;
    } cases[] = {
        {"柜子，白色", {U("柜子")}},
        {"柜子,白色", {U("柜子")}},
        {"柜子；白色", {U("柜子"), U("柜子"), U("桌子")}},
        {"柜子;白色", {U("柜子"), U("柜子"), U("桌子")}},
        {"柜子,白色;桌", {U("桌子")}},   // both separators: split at the semicolon
        {",柜子", {}},                    // a separator at the start is none
        {"12.5", {U("桌子")}},
        {"无此物", {}},
    };
    for (const Case& c : cases) {
        list.Search(U(c.text));
        EXPECT_EQ(Names(), c.names) << c.text;
    }
    // the search clears the category; cost and value count only for stock above 0
    list.m_strCategory = U("成品");
    list.Search(U("柜子"));
    EXPECT_TRUE(list.m_strCategory.isEmpty());
    // 2 + (−1): negative stock lowers the quantity, but cost and value come from the first product
    // alone, 2 × 10 and 2 × 15.
    EXPECT_DOUBLE_EQ(list.m_dQuantity, 1);
    EXPECT_DOUBLE_EQ(list.m_dCost, 20);
    EXPECT_DOUBLE_EQ(list.m_dMarketValue, 30);
    // no marks and no alignment on searched rows
    EXPECT_FALSE(grid.GetCellBkColor(1, list.m_nFieldCol[SF_NAME]).isValid());

    // an empty search refills from the list as it is (in table order here)
    EXPECT_EQ(list.Search({}), 3);
    EXPECT_EQ(Names().size(), 3);
}

TEST_F(StockListTest, SearchOfALongListEndsWithEveryMatchAndItsTotals)
{
    Insert({{"产品名称", U("柜子")}, {"库存数", 2.0}, {"成本价", 10.0}, {"零售价", 15.0}, {"序号", 1}});
    Insert({{"产品名称", U("桌子")}, {"库存数", 4.0}, {"成本价", 3.0}, {"序号", 2}});
    Insert({{"产品名称", U("柜子")}, {"颜色", U("红色")}, {"库存数", 1.0}, {"成本价", 10.0}, {"序号", 3}});
    Insert({{"产品名称", U("柜子")}, {"库存数", -1.0}, {"成本价", 10.0}, {"序号", 4}});
    for (const char* text : {"柜子", "桌子", "柜子,红色", "无此物"}) {
        list.Search(U(text));
        const QStringList names = Names();
        // The results of the unlimited search are kept before the same list object is searched
        // again, as the second search overwrites them. For 柜子 they are quantity 2 + 1 − 1 = 2 and
        // cost 20 + 10 = 30.
        const double quantity = list.m_dQuantity, cost = list.m_dCost, value = list.m_dMarketValue;
        // a first screen of one product, the rest searched beside the window
        list.Search(U(text), 1);
        list.FinishFill();
        EXPECT_FALSE(list.IsFilling()) << text;
        EXPECT_EQ(Names(), names) << text;
        EXPECT_DOUBLE_EQ(list.m_dQuantity, quantity) << text;
        EXPECT_DOUBLE_EQ(list.m_dCost, cost) << text;
        EXPECT_DOUBLE_EQ(list.m_dMarketValue, value) << text;
    }
    // The return value counts the matches found so far, not the final number: the first product
    // matches, and the other two arrive with FinishFill.
    EXPECT_EQ(list.Search(U("柜子"), 1), 1); // the first screen's match at once
    list.FinishFill();
    EXPECT_EQ(Names().size(), 3);
}

TEST_F(StockListTest, ClickPreparesAnAndSearch)
{
    EXPECT_EQ(CStockList::ClickSearchText({}, U("柜子")), U("柜子"));
    EXPECT_EQ(CStockList::ClickSearchText(U("柜子"), U("白色")), U("柜子,白色"));
    // The search keeps at most two words. A third click drops the older one and joins the newer to
    // the clicked text.
    EXPECT_EQ(CStockList::ClickSearchText(U("柜子,白色"), U("红色")), U("白色,红色"));
}

TEST_F(StockListTest, MonthSteps)
{
    // The day in the starting date does not matter: 2026-12-5 steps to the whole of January 2027.
    // Results are written without leading zeros, even from "2026-01-15", and the last day follows
    // the calendar, 29 in February 2024.
    struct Case {
        const char* from;
        bool next;
        const char* newFrom;
        const char* newTo;
    } cases[] = {
        {"2026-1-1", false, "2025-12-1", "2025-12-31"},
        {"2026-2-1", true, "2026-3-1", "2026-3-31"},
        {"2026-12-5", true, "2027-1-1", "2027-1-31"},
        {"2026-11-1", true, "2026-12-1", "2026-12-31"},
        {"2024-3-1", false, "2024-2-1", "2024-2-29"},
        {"2026-01-15", false, "2025-12-1", "2025-12-31"},
    };
    for (const Case& c : cases) {
        QString from = U(c.from), to = U("x");
        ASSERT_TRUE(c.next ? StockPeriod::NextMonth(from, to) : StockPeriod::PrevMonth(from, to)) << c.from;
        EXPECT_EQ(from, U(c.newFrom)) << c.from;
        EXPECT_EQ(to, U(c.newTo)) << c.from;
    }
    // A text without separators is not read as a date. Both steps return false and must leave the
    // two boxes' texts untouched.
    QString from = U("20260101"), to = U("t");
    EXPECT_FALSE(StockPeriod::PrevMonth(from, to));
    EXPECT_FALSE(StockPeriod::NextMonth(from, to));
    EXPECT_EQ(from, U("20260101"));
    EXPECT_EQ(to, U("t"));
}

TEST_F(StockListTest, StockInDateQueryTakesWholeDays)
{
    Insert({{"产品名称", U("三月底")}, {"库存数", 1.0}, {"入库日期", U("2026-03-31 18:00:00")}, {"序号", 1}});
    Insert({{"产品名称", U("四月")}, {"库存数", 1.0}, {"入库日期", U("2026-04-01")}, {"序号", 2}});
    Insert({{"产品名称", U("无库存")}, {"库存数", 0.0}, {"入库日期", U("2026-03-10")}, {"序号", 3}});
    QDate from, to;
    ASSERT_TRUE(CStockList::ParsePeriod(U("2026-3-1"), U("2026-3-31"), from, to));
    // The end date includes its whole day, so 18:00 on 31 March is inside and 1 April is outside.
    // The third product lies within the period but is left out because its stock is 0.
    list.OpenList(list.StockInDateQuery(from, to));
    list.FillGrid();
    EXPECT_EQ(Names(), QStringList{U("三月底")});

    m_messages.clear();
    // Each refused call adds one message, and the text tells which of the two dates could not be
    // read.
    EXPECT_FALSE(CStockList::ParsePeriod(U("2026-13-1"), U("2026-3-31"), from, to));
    EXPECT_FALSE(CStockList::ParsePeriod(U("2026-3-1"), U("三月"), from, to));
    EXPECT_EQ(m_messages, (QStringList{U("日期1格式不对！"), U("日期2格式不对！")}));
}

TEST_F(StockListTest, PeriodCheckReturnsItsRefusalWithoutAMessage)
{
    struct Case {
        const char* from;
        const char* to;
        const char* refusal; // empty: both dates read
    } cases[] = {
        {"2026-3-1", " 2026-3-31 ", ""},
        {"2026-13-1", "2026-3-31", "日期1格式不对！"},
        {"", "2026-3-31", "日期1格式不对！"},
        {"2026-3-1", "三月", "日期2格式不对！"},
    };
    for (const Case& c : cases) {
        m_messages.clear();
        QDate from(2000, 1, 1), to(2000, 1, 2);
        EXPECT_EQ(StockPeriod::Parse(U(c.from), U(c.to), from, to), U(c.refusal)) << c.from << c.to;
        EXPECT_TRUE(m_messages.isEmpty());
        if (*c.refusal == 0) {
            EXPECT_EQ(from, QDate(2026, 3, 1));
            EXPECT_EQ(to, QDate(2026, 3, 31));
        } else {
            // Neither date may be stored until both are read: in the last case the first date is
            // sound, yet it must not reach the caller.
            EXPECT_EQ(from, QDate(2000, 1, 1)) << "the dates stay as they were";
            EXPECT_EQ(to, QDate(2000, 1, 2));
        }
    }
}

TEST_F(StockListTest, FirstScreenThenTheWholeList)
{
    for (int i = 1; i <= 5; ++i)
        Insert({{"产品名称", U("品%1").arg(i)}, {"序号", i}});
    ASSERT_TRUE(list.BeginListFill(list.OpeningQuery({}), 2));
    EXPECT_EQ(Names(), (QStringList{U("品1"), U("品2")}));
    list.FinishFill();
    EXPECT_FALSE(list.IsFilling());
    EXPECT_EQ(Names().size(), 5);
    EXPECT_EQ(grid.GetRows(), 6);
    // No product carries this warehouse code, so the fill reports false and leaves the heading row
    // alone.
    EXPECT_FALSE(list.BeginListFill(list.OpeningQuery(U("无")), 80));
    EXPECT_EQ(list.m_nRows, 1);
}

// 查询 given while the list is still read beside the window does not wait for that read:
// the window's thread returns while it is held up, with the first screen's matches, and the
// search read beside the window ends with every match and its totals.
TEST_F(StockListTest, SearchGivenWhileTheListIsReadDoesNotWaitForIt)
{
    Insert({{"产品名称", U("柜子")}, {"库存数", 2.0}, {"成本价", 10.0}, {"零售价", 15.0}, {"序号", 1}});
    Insert({{"产品名称", U("桌子")}, {"库存数", 4.0}, {"成本价", 3.0}, {"序号", 2}});
    Insert({{"产品名称", U("柜子")}, {"库存数", 1.0}, {"成本价", 10.0}, {"序号", 3}});
    {
        // The inner block limits how long the reads are held. FinishFill has to come after it,
        // because it waits for the very read that is being held up.
        CReadsHeld held(Db(), U("产品"));
        list.BeginListFill(list.FilterQuery(), 1);
        ASSERT_TRUE(list.FillStep(100)); // the whole list's read starts, and waits
        // The match must come from the one row already on screen, so the first product inserted
        // has to be a 柜子.
        EXPECT_EQ(list.Search(U("柜子"), 1), 1);
        EXPECT_EQ(Names(), QStringList{U("柜子")});
    }
    list.FinishFill();
    EXPECT_EQ(Names(), (QStringList{U("柜子"), U("柜子")}));
    EXPECT_DOUBLE_EQ(list.m_dQuantity, 3);
    EXPECT_DOUBLE_EQ(list.m_dCost, 30);
}
