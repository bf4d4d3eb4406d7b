// Bill lines: picks of each kind, the line card pass, 销售, 删除, selection, door-size rows,
// totals with piece lists, the settlement boxes and header fields copied into the lines.
#include "SalesFixture.h"

#include "core/Gbk.h"
#include "purchasing/LineItemRules.h"

namespace {

class SalesLinesTest : public SalesFixture {
protected:
    // The two products differ where the tests need it. 三人沙发 has a last purchase price, a list of
    // product numbers and stock in two places; 单人椅 has a last purchase price of 0, so its cost
    // must come from elsewhere.
    void SetUp() override
    {
        SalesFixture::SetUp();
        Warehouses({{"001", "成品仓"}, {"002", "配件仓"}});
        Insert({{"产品类别", U("成品仓沙发")}, {"产品名称", U("三人沙发")}, {"规格型号", U("布艺")}, {"单位", U("套")},
                {"拼音码", U("srsf")}, {"产品代号", U("SF3")}, {"产品编号", U(",A12,B7")}, {"零售价", 1280.0},
                {"最后进价", 800.0}, {"门店数", 2.0}, {"仓库数", 3.0}, {"备注", U("样品")}, {"颜色", U("米白")},
                {"仓库代号", U("001")}, {"序号", 10}});
        Insert({{"产品类别", U("成品仓沙发")}, {"产品名称", U("单人椅")}, {"单位", U("把")}, {"零售价", 10.0},
                {"最后进价", 0.0}, {"成本价", 6.5}, {"产品编号", U("A12")}, {"仓库代号", U("002")}, {"序号", 20}});
    }
    QStringList Column(BareBill& b, int field)
    {
        QStringList texts;
        // Row 0 is the title and m_nBillRows counts it, so the lines are rows 1 to m_nBillRows -
        // 1.
        for (int r = 1; r < b.m_nBillRows; ++r)
            texts << b.BillCell(r, field);
        return texts;
    }
};

} // namespace

TEST_F(SalesLinesTest, DirectSalesPickFormsTheLine)
{
    BareBill b;
    ASSERT_TRUE(Open(b, "销售单"));
    // With m_bPopup at 0 the pick forms the line directly, without the line card.
    b.m_bPopup = 0;
    b.m_bCredit = 1;
    // An empty customer on the first line has no earlier line to be filled from, so the cell stays
    // empty.
    b.m_strOrderCustomer.clear();
    Pick(b, "三人沙发");
    ASSERT_EQ(b.m_nBillRows, 2);
    EXPECT_EQ(b.BillCell(1, SalesField::Link), b.m_strBillCode);
    EXPECT_EQ(b.BillCell(1, SalesField::Name), U("三人沙发"));
    EXPECT_EQ(b.BillCell(1, SalesField::Qty), U("1"));
    EXPECT_EQ(b.BillCell(1, SalesField::Price), U("1280"));
    EXPECT_EQ(b.BillCell(1, SalesField::Amount), U("1280"));
    EXPECT_EQ(b.BillCell(1, SalesField::Settle), U("赊帐"));
    // The catalogue holds ",A12,B7"; the empty part before the first comma is skipped and the
    // first number is taken.
    EXPECT_EQ(b.BillCell(1, SalesField::ProductNo), U("A12"));
    EXPECT_EQ(b.BillCell(1, SalesField::Cost), U("800"));
    EXPECT_EQ(b.BillCell(1, SalesField::Pinyin), U("srsf"));
    EXPECT_EQ(b.BillCell(1, SalesField::Spec), U("布艺"));
    EXPECT_EQ(b.BillCell(1, SalesField::Place), U("成品仓"));
    EXPECT_EQ(b.BillCell(1, SalesField::WarehouseCode), U("001"));
    EXPECT_EQ(b.BillCell(1, SalesField::Date), b.m_strBillDate);
    EXPECT_EQ(b.BillCell(1, SalesField::Customer), U(""));
    EXPECT_EQ(b.m_strFind, U("三人沙发"));
    // The held product keeps 2 + 3 = 5 for the 销售 button, while the line formed by the pick has a
    // quantity of 1.
    EXPECT_EQ(b.m_held.quantity, 5.0); // 门店数 + 仓库数
    EXPECT_EQ(b.m_held.productNo, U("A12"));

    // cash; the customer of line 1 for a later line when the combo is empty
    b.SetBillCell(1, SalesField::Customer, U("李四"));
    b.m_bCredit = 0;
    Pick(b, "单人椅");
    EXPECT_EQ(b.BillCell(2, SalesField::Settle), U("现金"));
    EXPECT_EQ(b.BillCell(2, SalesField::Customer), U("李四"));
    EXPECT_EQ(b.BillCell(2, SalesField::ProductNo), U("A12"));
    EXPECT_EQ(b.BillCell(2, SalesField::Cost), U("6.5")); // no 最后进价: the 成本价
    EXPECT_EQ(b.m_gridBill->GetCellText(2, 0), U("2"));
}

TEST_F(SalesLinesTest, LongNamesAreCutOnWholeCharacters)
{
    // The limit is 30 bytes in GBK, where each of these Chinese characters takes two and x takes
    // one. In the second name byte 30 is the first half of the last character, so the cut falls
    // back to 29.
    const struct {
        const char* name;
        int bytes;
    } cases[] = {
        {"一二三四五六七八九十一二三四五x", 30}, // 31 bytes: the last byte goes
        {"x一二三四五六七八九十一二三四五", 29}, // 31 bytes: a split character goes whole
        {"一二三四五六七八九十一二三四五", 30},  // 30 bytes: whole
    };
    for (const auto& c : cases)
        Insert({{"产品名称", U(c.name)}, {"仓库代号", U("001")}, {"序号", 30}});
    BareBill b;
    ASSERT_TRUE(Open(b, "销售单"));
    b.m_bPopup = 0;
    for (const auto& c : cases) {
        Pick(b, c.name);
        const QString shown = b.BillCell(b.m_nBillRows - 1, SalesField::Name);
        EXPECT_EQ(Gbk::ByteLength(shown), c.bytes) << c.name;
        // Checks that the cut leaves a true beginning of the name, with no broken character at its
        // end.
        EXPECT_TRUE(U(c.name).startsWith(shown)) << c.name;
    }
    // the 销售 button adds the held product with its whole name
    b.OnSell();
    EXPECT_EQ(b.BillCell(b.m_nBillRows - 1, SalesField::Name), U(cases[2].name));
}

TEST_F(SalesLinesTest, SellButtonFormatsPerKind)
{
    BareBill sales;
    ASSERT_TRUE(Open(sales, "销售单"));
    sales.m_bPopup = 0;
    Pick(sales, "三人沙发");
    sales.OnSell();
    // The title, the line from the pick and the one that 销售 adds from the same held product.
    ASSERT_EQ(sales.m_nBillRows, 3);
    // The quantity is the stock held from the pick, 2 + 3; "  5.0000" loses its zeros and its
    // point but keeps the padding in front.
    EXPECT_EQ(sales.BillCell(2, BillField::Qty), U("  5")); // "%8.4f" trimmed: leading blanks stay
    EXPECT_EQ(sales.BillCell(2, SalesField::Price), U(" 1280.00"));
    EXPECT_EQ(sales.BillCell(2, SalesField::Pieces), U("0"));
    EXPECT_EQ(sales.BillCell(2, BillField::Name), U("三人沙发"));
    EXPECT_TRUE(sales.m_strFind.isEmpty());

    BareBill order;
    ASSERT_TRUE(Open(order, "生产单"));
    Pick(order, "三人沙发");
    // Changing the held quantity between the pick and the button shows that OnSell reads it at
    // that moment: 2.5 × 1280 = 3200.
    order.m_held.quantity = 2.5;
    order.OnSell();
    // An order writes the quantity with three decimals and no padding, unlike the sales bill
    // above.
    EXPECT_EQ(order.BillCell(2, BillField::Qty), U("2.500"));
    EXPECT_EQ(order.BillCell(2, OrderField::Price), U("1280"));
    EXPECT_EQ(order.BillCell(2, OrderField::Amount), U("3200"));
    EXPECT_EQ(order.BillCell(2, OrderField::State), U("未下单"));

    // nothing picked: nothing added
    BareBill none;
    ASSERT_TRUE(Open(none, "生产单"));
    none.OnSell();
    // The one row left is the title.
    EXPECT_EQ(none.m_nBillRows, 1);
}

TEST_F(SalesLinesTest, OrderPicksCarryTheirFields)
{
    BareBill parts;
    ASSERT_TRUE(Open(parts, "配件单"));
    // Customer and delivery date are set before the pick, because the new line takes them from the
    // header as it is formed.
    parts.m_strOrderCustomer = U("王五");
    parts.m_strDeliveryDate = U("2026-12-30");
    Pick(parts, "三人沙发");
    // 产品代号 reaches the line in a 配件单; the 生产单 at the end of this test leaves the same field empty.
    EXPECT_EQ(parts.BillCell(1, OrderField::MainCode), U("SF3"));
    EXPECT_EQ(parts.BillCell(1, OrderField::Customer), U("王五"));
    EXPECT_EQ(parts.BillCell(1, OrderField::Delivery), U("2026-12-30"));
    EXPECT_EQ(parts.BillCell(1, OrderField::State), U("未下单"));
    EXPECT_EQ(parts.BillCell(1, OrderField::Price), U("1280"));
    EXPECT_EQ(parts.BillCell(1, OrderField::WarehouseCode), U("001"));
    EXPECT_EQ(parts.BillCell(1, OrderField::Color), U("米白"));
    // an empty combo takes line 1's customer for a later line
    parts.m_strOrderCustomer.clear();
    Pick(parts, "单人椅");
    EXPECT_EQ(parts.BillCell(2, OrderField::Customer), U("王五"));

    BareBill production;
    ASSERT_TRUE(Open(production, "生产单"));
    Pick(production, "三人沙发");
    EXPECT_EQ(production.BillCell(1, OrderField::MainCode), U(""));
}

TEST_F(SalesLinesTest, LineCardFormsTheLineAndKeepsTheCredit)
{
    BareBill b;
    ASSERT_TRUE(Open(b, "销售单"));
    b.m_bPopup = 1;
    b.m_bCredit = 1;
    CLineItemData seen;
    bool answer = false;
    // Runs in place of the line card. It copies what the card was given before changing it, so
    // seen shows the defaults and io carries the answers. answer is captured by reference, so one
    // hook serves both the cancelled and the accepted pass.
    b.m_pfnRunLineEditor = [&](CLineItemData& io) {
        seen = io;
        io.m_dQuantity = 2;
        io.m_dPrice = 1200;
        io.m_strParty = U("赵六");
        io.m_strStore = U("成品仓");
        io.m_strSettle = U("现金");
        // The plus sign at the end adds no third piece: 1+1+ counts as 2 pieces with a sum of 2.
        io.m_strPieces = U("1+1+");
        io.m_nPieces = 2;
        io.m_strProductNoChoice = U("B7");
        io.m_credit = {true, U("赵六"), 2160, 9};
        return answer;
    };
    Pick(b, "三人沙发");
    // The hook has filled in io here as well, but returned false, so none of it may reach the
    // bill.
    EXPECT_EQ(b.m_nBillRows, 1); // cancelled: nothing changes
    EXPECT_EQ(seen.m_dPrice, 1280.0);
    EXPECT_EQ(seen.m_dCost, 800.0);
    // The card opens with the settlement that m_bCredit asks for.
    EXPECT_EQ(seen.m_nSettleSel, 1);
    EXPECT_EQ(seen.m_strDefaultStore, U("成品仓"));
    EXPECT_EQ(seen.m_strParty, U(""));

    answer = true;
    Pick(b, "三人沙发");
    ASSERT_EQ(b.m_nBillRows, 2);
    EXPECT_EQ(b.BillCell(1, SalesField::Qty), U("2")); // the totals read the piece list 1+1+
    EXPECT_EQ(b.BillCell(1, SalesField::Pieces), U("2"));
    EXPECT_EQ(b.BillCell(1, SalesField::Price), U(" 1200.00"));
    // 2 × 1200 with the price from the card, not the 1280 of the catalogue.
    EXPECT_EQ(b.BillCell(1, SalesField::Amount), U(" 2400.00")); // the totals ran after the card
    EXPECT_EQ(b.BillCell(1, SalesField::Customer), U("赵六"));
    EXPECT_EQ(b.BillCell(1, SalesField::Settle), U("现金"));
    // The store chosen by name on the card is turned into its warehouse code.
    EXPECT_EQ(b.BillCell(1, SalesField::WarehouseCode), U("001"));
    EXPECT_EQ(b.m_dTotal, 2400.0);
    // The credits run parallel to the grid rows: index 0 belongs to the title and index 1 to the
    // first line.
    ASSERT_EQ(b.m_lineCredit.size(), 2u);
    EXPECT_EQ(b.m_lineCredit[1].party, U("赵六"));
    EXPECT_EQ(b.m_lineCredit[1].amount, 2160.0);
    // The number chosen on the card replaces A12, which a direct pick would take.
    EXPECT_EQ(b.BillCell(1, SalesField::ProductNo), U("B7"));
    EXPECT_EQ(b.m_lineCredit[1].discount, 9.0);
    // the card writes no points: the customer table is untouched
    EXPECT_EQ(Count(U("SELECT COUNT(*) FROM 客户")), 0);
    // the next card gets line 1's customer
    Pick(b, "单人椅");
    // The customer combo was not filled; the name comes from the line formed by the card before.
    EXPECT_EQ(seen.m_strParty, U("赵六"));
}

TEST_F(SalesLinesTest, DeleteKeepsASensibleSelection)
{
    BareBill b;
    ASSERT_TRUE(Open(b, "销售单"));
    b.m_bPopup = 0;
    for (int i = 0; i < 3; ++i)
        Pick(b, i == 1 ? "单人椅" : "三人沙发");
    ASSERT_EQ(b.m_nBillRows, 4);
    // The last of the three lines is deleted first, so the selection has to move up to a row that
    // still exists.
    b.OnBillGridFocus(3);
    b.OnDelete();
    EXPECT_EQ(b.m_nBillRows, 3);
    EXPECT_EQ(b.BillSel(), 2); // the new last line
    b.OnBillGridFocus(1);
    b.OnDelete();
    // The middle line has moved up to row 1, and the number in column 0 is written anew to match.
    EXPECT_EQ(b.BillCell(1, SalesField::Name), U("单人椅"));
    EXPECT_EQ(b.m_gridBill->GetCellText(1, 0), U("1"));
    // No focus call is needed here: the selection stayed on row 1 after the deletion before.
    b.OnDelete();
    EXPECT_EQ(b.m_nBillRows, 1);
    EXPECT_EQ(b.BillSel(), 0);
    // With no line left the selection rests on the title row and the button is switched off.
    EXPECT_FALSE(b.IsEnabled(IDC_SALES_DELETE));
    // a selection naming no row and the title row are ignored
    b.m_gridBill->ChooseRow(5, 1);
    b.OnDelete();
    b.OnBillGridFocus(0);
    b.OnDelete();
    EXPECT_EQ(b.m_nBillRows, 1);
    EXPECT_EQ(b.m_gridBill->GetRows(), 1);
    // The title text is still there, so the title row was neither deleted nor cleared.
    EXPECT_EQ(b.m_gridBill->GetCellText(0, b.m_nBillCol[5]), U("产品"));
}

TEST_F(SalesLinesTest, ProductionOrderClickRecomputesAmounts)
{
    BareBill b;
    ASSERT_TRUE(Open(b, "生产单"));
    Pick(b, "三人沙发");
    Pick(b, "单人椅");
    b.SetBillCell(1, OrderField::Qty, U("2"));
    b.SetBillCell(1, OrderField::Price, U("10"));
    b.SetBillCell(2, OrderField::Qty, U("3"));
    b.SetBillCell(2, OrderField::Price, U("1.5"));
    // A click on one line recomputes the amounts of both: 2 × 10 = 20 in row 1 and 3 × 1.5 = 4.5
    // in row 2, which add up to 24.5.
    b.OnBillGridFocus(2);
    EXPECT_EQ(b.BillCell(1, OrderField::Amount), U("   20.00"));
    EXPECT_EQ(b.BillCell(2, OrderField::Amount), U("    4.50"));
    EXPECT_DOUBLE_EQ(b.m_dTotal, 24.5);
    EXPECT_EQ(b.BillSel(), 2);
}

TEST_F(SalesLinesTest, DecorationPicksBecomeDoorSizeRows)
{
    Insert({{"产品名称", U("套线-门-单包(左)")}, {"规格型号", U("80×20")}, {"单位", U("樘")}, {"仓库代号", U("001")},
            {"序号", 40}});
    Insert({{"产品名称", U("门-单包")}, {"规格型号", U("90")}, {"单位", U("樘")}, {"仓库代号", U("001")}, {"序号", 41}});
    Insert({{"产品名称", U("门－双包")}, {"规格型号", U("70")}, {"仓库代号", U("001")}, {"序号", 42}});
    BareBill b;
    ASSERT_TRUE(Open(b, "装修单"));
    ASSERT_EQ(b.m_nBillRows, 2); // the standing first line
    EXPECT_EQ(b.BillCell(1, OrderField::Name), U("装修工程"));

    // row texts of columns 5, 6, 7, 8, 19, 20, 26
    const int cols[] = {5, 6, 7, 8, 19, 20, 26};
    auto rowText = [&](int r) {
        QStringList t;
        for (int c : cols)
            t << b.DoorCell(r, c);
        return t.join(U("|"));
    };
    Pick(b, "套线-门-单包(左)");
    // The title and four rows for this door.
    ASSERT_EQ(b.m_nDoorRows, 5);
    // 80×20 is split at the sign: 80 goes into column 19 of the first two rows and 20 into column
    // 20 of the second to fourth. The first row has 15 in column 20.
    EXPECT_EQ(rowText(1), U("套线-门||1|樘|80|15|4"));
    EXPECT_EQ(rowText(2), U("单包||||80|20|"));
    EXPECT_EQ(rowText(3), U("|左||||20|"));
    EXPECT_EQ(rowText(4), U("|||||20|"));
    // The fourth row shows no name, but it carries the product key as well.
    EXPECT_EQ(b.DoorCell(4, 3), b.CatCell(CatRow(b, "套线-门-单包(左)"), "产品编码"));

    Pick(b, "门-单包");
    ASSERT_EQ(b.m_nDoorRows, 7);
    EXPECT_EQ(rowText(5), U("门||1|樘|90|15|2"));
    // A specification without × leaves 15 in column 20 of both rows.
    EXPECT_EQ(rowText(6), U("单包||||90|15|"));

    Pick(b, "门－双包"); // a full-width hyphen counts as "-"
    EXPECT_EQ(b.DoorCell(7, 5), U("门"));
    EXPECT_EQ(b.DoorCell(8, 5), U("双包"));
    // The three picks went to the door-size grid; the bill still has the title and its standing
    // line.
    EXPECT_EQ(b.m_nBillRows, 2);

    // the 销售 button adds nothing in a decoration order but clears the find text
    b.m_strFind = U("门");
    b.OnSell();
    EXPECT_EQ(b.m_nBillRows, 2);
    EXPECT_TRUE(b.m_strFind.isEmpty());

    // 删除 of a door-size row
    b.m_gridBill->ChooseRow(0, 1);
    b.m_gridDoorSize->ChooseRow(9, 1); // no such row: ignored
    b.OnDelete();
    EXPECT_EQ(b.m_nDoorRows, 9);
    // Row 8 is the second row of the last door. One row goes, not the whole door, and the
    // selection moves up to row 7.
    b.m_gridDoorSize->ChooseRow(8, 1);
    b.OnDelete();
    EXPECT_EQ(b.m_nDoorRows, 8);
    EXPECT_EQ(b.DoorSel(), 7);
}

TEST_F(SalesLinesTest, TotalsGuardOnOtherIncome)
{
    const struct {
        const char* text;
        // Tells whether RecalcTotals gets as far as the lines with this text in the box.
        bool runs;
        double total;
    } cases[] = {
        {"-", false, 0}, {"-5", true, 5}, {"-10", false, 0}, {"2.", false, 0},
        {"2.0", false, 0}, {"2.50", true, 12.5}, {"", false, 0}, {"0", true, 10},
    };
    for (const auto& c : cases) {
        BareBill b;
        ASSERT_TRUE(Open(b, "销售单"));
        b.m_bPopup = 0;
        Pick(b, "单人椅"); // 10
        // A mark that a recalculation overwrites. If the guard stops it, the x stays and the total
        // is still 0, because a direct pick does not compute it.
        b.SetBillCell(1, SalesField::Amount, U("x"));
        b.m_strOtherIncomeText = U(c.text);
        b.RecalcTotals();
        EXPECT_EQ(b.BillCell(1, SalesField::Amount) != U("x"), c.runs) << c.text;
        // Other income is added to the line's 10: -5 gives 5 and 2.50 gives 12.5.
        EXPECT_DOUBLE_EQ(b.m_dTotal, c.total) << c.text;
    }
}

TEST_F(SalesLinesTest, LineAmountsAndTheTotalRoundHalfCentsAwayFromZero)
{
    const struct {
        // 1.005 has no exact binary form and is stored a little below, so plain rounding would
        // give 1.00. The other two products, 2.675 and 16.685, also lie on half a cent.
        const char *qty, *price, *amount;
        double total;
    } cases[] = {{"1", "1.005", "    1.01", 1.01}, {"0.5", "5.35", "    2.68", 2.68}, {"2", "8.3425", "   16.69", 16.69}};
    for (const auto& c : cases) {
        BareBill b;
        ASSERT_TRUE(Open(b, "销售单"));
        b.m_bPopup = 0;
        Pick(b, "单人椅");
        b.SetBillCell(1, SalesField::Qty, U(c.qty));
        b.SetBillCell(1, SalesField::Price, U(c.price));
        b.m_strOtherIncomeText = U("0");
        ASSERT_TRUE(b.RecalcTotals());
        EXPECT_EQ(b.BillCell(1, SalesField::Amount), U(c.amount)) << c.qty << " × " << c.price;
        // EXPECT_EQ, not a near comparison: the total itself must be rounded to cents, not just
        // its display.
        EXPECT_EQ(b.m_dTotal, c.total) << c.qty << " × " << c.price;
    }
}

TEST_F(SalesLinesTest, PieceListsSetCountQuantityAndAmount)
{
    BareBill b;
    ASSERT_TRUE(Open(b, "销售单"));
    b.m_bPopup = 0;
    Pick(b, "单人椅");
    Pick(b, "单人椅");
    b.SetBillCell(1, SalesField::Price, U("2.5"));
    // The parts of a list give the count and their sum the quantity, here 3 pieces and 1 + 2 + 3 =
    // 6, so the 1 from the pick is replaced.
    b.SetBillCell(1, SalesField::PieceList, U("1+2+3"));
    b.SetBillCell(2, SalesField::PieceList, U("1+2.5"));
    b.m_strOtherIncomeText = U("0");
    ASSERT_TRUE(b.RecalcTotals());
    EXPECT_EQ(b.BillCell(1, SalesField::Pieces), U("3"));
    EXPECT_EQ(b.BillCell(1, SalesField::Qty), U("6"));
    EXPECT_EQ(b.BillCell(1, SalesField::Amount), U("   15.00"));
    EXPECT_EQ(b.BillCell(2, SalesField::Pieces), U("2"));
    EXPECT_EQ(b.BillCell(2, SalesField::Qty), U("3.5"));
    // 6 × 2.5 = 15 and 3.5 × 10 = 35.
    EXPECT_DOUBLE_EQ(b.m_dTotal, 50);

    // an illegal part stops the recalculation; 合计金额 stays
    b.SetBillCell(2, SalesField::PieceList, U("2+x"));
    b.m_strOtherExpenseText = U("5");
    m_messages.clear();
    // The call returns false and the message names the part that is no number. The expense of 5
    // just entered does not reach the total.
    EXPECT_FALSE(b.RecalcTotals());
    EXPECT_EQ(m_messages, QStringList{U("x有非法数字！")});
    EXPECT_DOUBLE_EQ(b.m_dTotal, 50);
    // the 其它支出 handler leaves the piece lists alone
    EXPECT_TRUE(b.RecalcTotalsPlain());
    EXPECT_DOUBLE_EQ(b.m_dTotal, 45);
}

TEST_F(SalesLinesTest, SettlementBoxesAsAStateTable)
{
    // Bank 1 needs a name before the clicks, since the caption and the last bank used are taken
    // from this entry.
    theApp.m_strBankName[1] = U("工行");
    // clicks in order; the bank answer; then 赊帐, 现金, 银行, 现金 enabled, 预收款 shown, the lines' text
    const struct {
        // One letter for each click: C for 赊帐, K for 现金 and B for 银行.
        const char* clicks;
        // The index into the bank names that the chooser returns; -1 means it was cancelled.
        int bank;
        int credit, cash, bankOn;
        bool cashEnabled, advance;
        const char* settle;
    } cases[] = {
        {"C", -1, 1, 0, 0, true, true, "赊帐"},  // 赊帐 ticked
        {"K", -1, 1, 0, 0, true, true, "赊帐"},  // 现金 unticked
        {"CK", -1, 0, 1, 0, true, false, "现金"}, // 赊帐 then 现金
        {"B", 1, 0, 1, 1, false, false, "现金"},  // a bank chosen
        {"B", -1, 0, 1, 0, false, false, "现金"}, // the choice cancelled
        {"CB", 1, 0, 1, 1, false, false, "现金"}, // 银行 switches 赊帐 off
    };
    for (const auto& c : cases) {
        BareBill b;
        ASSERT_TRUE(Open(b, "销售单"));
        b.m_bPopup = 0;
        Pick(b, "单人椅");
        // The cases depend on this start: one K unticks 现金, which switches 赊帐 on in its place.
        ASSERT_EQ(b.m_bCredit, 0); // trading defaults: 现金
        ASSERT_EQ(b.m_bCash, 1);
        b.m_pfnChooseBank = [&] { return c.bank; };
        for (const char* k = c.clicks; *k; ++k) {
            if (*k == 'C') {
                // A real check box has changed its state before its handler runs, so the test
                // flips the member first and then calls the handler.
                b.m_bCredit = !b.m_bCredit;
                b.OnCreditClicked();
            } else if (*k == 'K') {
                b.m_bCash = !b.m_bCash;
                b.OnCashClicked();
            } else {
                b.m_bBank = !b.m_bBank;
                b.OnBankClicked();
            }
        }
        EXPECT_EQ(b.m_bCredit, c.credit) << c.clicks << c.bank;
        EXPECT_EQ(b.m_bCash, c.cash) << c.clicks << c.bank;
        EXPECT_EQ(b.m_bBank, c.bankOn) << c.clicks << c.bank;
        // 现金 is ticked but locked after a click on 银行, and stays locked when the choice of bank is
        // cancelled.
        EXPECT_EQ(b.IsEnabled(IDC_SALES_CASH), c.cashEnabled) << c.clicks << c.bank;
        // 预收款 is shown while 赊帐 is on and hidden otherwise.
        EXPECT_EQ(b.IsShown(IDC_SALES_ADVANCE), c.advance) << c.clicks << c.bank;
        // Each click also rewrites the settlement of lines already picked; a bank payment still
        // reads 现金 there.
        EXPECT_EQ(b.BillCell(1, SalesField::Settle), U(c.settle)) << c.clicks << c.bank;
        if (c.bankOn) {
            EXPECT_EQ(b.m_strBankCaption, U("工行"));
            EXPECT_EQ(theApp.m_strLastBankName, U("工行"));
        } else {
            // Without a bank the caption is the plain word, also after a cancelled choice.
            EXPECT_EQ(b.m_strBankCaption, U("银行"));
        }
    }
}

TEST_F(SalesLinesTest, HeaderDatesReachTheLines)
{
    BareBill b;
    ASSERT_TRUE(Open(b, "销售单"));
    b.m_bPopup = 0;
    // Three lines, so that a handler changing just the first or the selected one would be caught.
    for (int i = 0; i < 3; ++i)
        Pick(b, i == 0 ? "三人沙发" : "单人椅");
    b.m_strBillDate = U("2026-11-02");
    b.OnBillDateChanged();
    // The new date replaces the one that each line took when it was picked.
    EXPECT_EQ(Column(b, SalesField::Date), QStringList(3, U("2026-11-02")));
    b.m_strDeliveryDate = U("2026-12-01");
    b.OnDeliveryDateChanged();
    EXPECT_EQ(Column(b, SalesField::Pinyin).first(), U("srsf")); // 拼音码 of a sales line stays
    b.m_strDocNo = U(" 12 3 ");
    b.OnDocNoChanged();
    // Blanks at both ends are cut off. The one inside stays in the text and brings up the message.
    EXPECT_EQ(b.m_strDocNo, U("12 3"));
    EXPECT_EQ(m_messages.last(), U("单据编号中不能有空格"));
    EXPECT_EQ(Column(b, SalesField::ProductNo).first(), U("A12")); // the number is not written into the lines

    for (const char* mode : {"生产单", "装修单", "配件单"}) {
        BareBill o;
        ASSERT_TRUE(Open(o, mode));
        Pick(o, "单人椅");
        o.m_strBillDate = U("2026-11-03");
        o.OnBillDateChanged();
        o.m_strDeliveryDate = U("2026-12-02");
        o.OnDeliveryDateChanged();
        EXPECT_EQ(o.BillCell(1, OrderField::Date), U("2026-11-03")) << mode;
        EXPECT_EQ(o.BillCell(1, OrderField::Delivery), U("2026-12-02")) << mode;
    }
}
