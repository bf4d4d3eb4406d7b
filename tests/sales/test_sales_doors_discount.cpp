// Door sizes from the size formulas, the summary of lengths, the formula file editing and
// the discount calculator with the 打折 command.
#include "SalesFixture.h"

#include "core/TextFile.h"
#include "sales/DiscountCalcDlg.h"
#include "sales/DoorSizes.h"

#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>

namespace {

// A door-size grid with the title row and rows data rows.
struct DoorGrid {
    CChoiceGridCtrl grid;
    // 29 columns give the indexes 0 to 28, enough for the formula in 25 and the row count in 26.
    // The extra row is the title, so door rows start at 1.
    explicit DoorGrid(int rows)
    {
        grid.ResizeCols(29);
        grid.ResizeRows(rows + 1);
        grid.SetHeaderRows(1);
    }
    void Set(int row, std::initializer_list<std::pair<int, const char*>> cells)
    {
        for (const auto& [col, text] : cells)
            grid.SetCellText(row, col, U(text));
    }
    QString operator()(int row, int col) const { return grid.GetCellText(row, col); }
};

// Adds nothing to the fixture; it gives these tests a suite name of their own.
class DoorSizeTest : public SalesFixture {};

} // namespace

TEST_F(DoorSizeTest, FormulaParsing)
{
    const struct {
        const char* formula;
        // F1 to F8 in order. F1 and F4 are added to the opening's width and height for the leaf,
        // F2 and F5 give the two values in column 14, and F3 and F6 are added to those for the
        // lengths in column 18.
        std::array<int, 8> f;
    } cases[] = {
        {"-50,-10,90,-80,-74,126", {{-50, -10, 90, -80, -74, 126, 126, 126}}},
        {"", {{-50, -10, 100, -80, 6, 200, 0, 0}}},
        {",-10,90", {{-50, -10, 100, -80, 6, 0, 0, 0}}},
        {"x,1,2,y,3,4,5,6", {{-900, 1, 2, -2100, 3, 4, 5, 6}}},
        {"-50,-10", {{-50, -10, 100, -80, 6, -10, -10, -10}}}, // the rest of the line
    };
    // The last text given runs on to F8, so 126 fills F6, F7 and F8. A first or fourth value that
    // is no number becomes minus the opening, here -900 or -2100, which brings the computed size
    // to 0.
    for (const auto& c : cases)
        EXPECT_EQ(DoorSizes::ParseFormula(U(c.formula), 900, 2100), c.f) << c.formula;
}

TEST_F(DoorSizeTest, WorkedExamples)
{
    const struct {
        const char* kind;
        const char* nextKind;
        const char* formula;
        // Put into column 9 before the computation; the 拉门 case starts from 400 there.
        const char* col9;
        std::vector<std::tuple<int, int, const char*>> expect; // row offset, column, text
    } cases[] = {
        {"单包", "", "-50,-10,90,-80,-74,126", "",
         {{0, 14, "890"}, {0, 18, "980"}, {0, 16, "25"}, {0, 17, "2"}, {0, 21, "2"}, {0, 15, "240"}, {0, 10, ""},
          {1, 9, "850"}, {1, 10, "2020"}, {1, 14, "2026"}, {1, 18, "2152"}, {1, 17, "1"}, {1, 21, "1"}, {1, 15, "240"}}},
        {"拉门", "", "-50,-10,90,-80,-74,126", "400", {{0, 10, "532"}, {1, 9, "415"}, {1, 10, "612"}}},
        {"子母门", "", "-50,-10,90,-80,-74,126", "", {{1, 10, "1356"}}},
        {"单包", "双包", "-50,-10,90,-80,-74,126", "", {{0, 21, "4"}, {1, 21, "2"}}},
        // the built-in values
        {"单包", "", "", "", {{0, 18, "990"}, {1, 14, "2106"}, {1, 18, "2306"}, {1, 10, "2020"}}},
        // a leading comma: F1 … F5 built in, F6 … F8 = 0
        {"单包", "", ",5,5", "", {{0, 14, "890"}, {1, 18, "2106"}}},
        // a first value that is no number empties the leaf width
        {"单包", "", "a,-10,90,-80,-74,126", "", {{1, 9, ""}}},
    };
    for (const auto& c : cases) {
        // A new grid for each case, so that no cell computed for one kind can satisfy the next.
        // The door takes rows 1 and 2.
        DoorGrid g(3);
        // Inputs by column: 5 the kind, 7 the count, 11 and 12 the opening's width and height, 13
        // the wall thickness, 25 the formula and 26 the number of rows the door takes.
        g.Set(1, {{5, c.kind}, {7, "1"}, {9, c.col9}, {11, "900"}, {12, "2100"}, {13, "240"}, {25, c.formula},
                  {26, "2"}});
        // 双包 in the door's second row doubles the pieces of both rows: 2 and 1 become 4 and 2.
        g.Set(2, {{5, c.nextKind}});
        // First case: 900 - 10 = 890 and 890 + 90 = 980 in the first row; 900 - 50 = 850, 2100 -
        // 80 = 2020, 2100 - 74 = 2026 and 2026 + 126 = 2152 in the second. With the built-in
        // values the lengths are 890 + 100 = 990 and 2106 + 200 = 2306.
        DoorSizes::ComputeDoor(g.grid, 1);
        for (const auto& [off, col, text] : c.expect)
            EXPECT_EQ(g(1 + off, col), U(text)) << c.kind << " " << c.formula << " row+" << off << " col " << col;
    }

    // more rows: the third and fourth rows' lengths; writes below the grid are ignored
    DoorGrid g(3);
    // With F1 to F5 at 0 the length in each later row is 2100 plus its own value: 2110 from F6,
    // then 2120 from F7. The fourth row would be grid row 4, which a title and three data rows do
    // not have.
    g.Set(1, {{5, "单包"}, {7, "1"}, {11, "900"}, {12, "2100"}, {25, "0,0,0,0,0,10,20,30"}, {26, "4"}});
    g.Set(3, {{6, "x"}});
    DoorSizes::ComputeDoor(g.grid, 1);
    EXPECT_EQ(g(2, 18), U("2110"));
    EXPECT_EQ(g(3, 18), U("2120"));
    // The computation must not grow the grid to make room for the fourth row.
    EXPECT_EQ(g.grid.GetRows(), 4);
}

TEST_F(DoorSizeTest, SummaryAndFocus)
{
    DoorGrid g(4);
    g.Set(1, {{18, "980"}, {21, "2"}});
    g.Set(2, {{18, "2152"}, {21, "1"}});
    g.Set(3, {{18, "980"}, {21, "2"}});
    g.Set(4, {{22, "old"}});
    // Equal texts in column 18 are merged and their pieces in column 21 added, so 980 gets 2 + 2 =
    // 4. The results go into column 22 from row 1 down in the order first met, and what stood
    // below them is cleared, such as "old".
    DoorSizes::WriteSummary(g.grid);
    EXPECT_EQ(g(1, 22), U("980*4"));
    EXPECT_EQ(g(2, 22), U("2152*1"));
    EXPECT_EQ(g(3, 22), U(""));
    EXPECT_EQ(g(4, 22), U(""));

    // a row without a text gives its pieces to the next new text
    DoorGrid h(3);
    h.Set(1, {{21, "3"}});
    h.Set(2, {{18, "700"}, {21, "1"}});
    h.Set(3, {{18, "700"}, {21, "1"}});
    DoorSizes::WriteSummary(h.grid);
    // 3 pieces from the row without a length, then 1 + 1 from the two rows of 700.
    EXPECT_EQ(h(1, 22), U("700*5"));

    // the focus: a door of one row changes only the summary; size columns only
    BareBill b;
    ASSERT_TRUE(Open(b, "装修单"));
    b.m_gridDoorSize->ResizeCols(29);
    b.AddDoorRow();
    b.AddDoorRow();
    for (auto [col, text] : std::initializer_list<std::pair<int, const char*>>{
             {5, "单包"}, {7, "1"}, {11, "900"}, {12, "2100"}, {18, "5"}, {21, "1"}, {26, "1"}})
        b.SetDoorCell(1, col, U(text));
    // Column 26 says one row, so the sizes stay as they are and the 5 entered by hand reaches the
    // summary.
    b.DoorSizeFocus(1, 12);
    EXPECT_EQ(b.DoorCell(1, 14), U(""));
    EXPECT_EQ(b.DoorCell(1, 22), U("5*1"));
    EXPECT_EQ(b.DoorSel(), 1);
    b.SetDoorCell(1, 26, U("2"));
    // Column 9 does not start the computation, even though the door now has two rows.
    b.DoorSizeFocus(1, 9);
    EXPECT_EQ(b.DoorCell(1, 14), U(""));
    // Column 25 is empty, so the built-in values apply: 900 - 10 = 890 and 890 + 100 = 990. The
    // pieces go from the 1 entered by hand to 2.
    b.DoorSizeFocus(1, 11);
    EXPECT_EQ(b.DoorCell(1, 14), U("890"));
    EXPECT_EQ(b.DoorCell(1, 22), U("990*2"));
}

TEST_F(DoorSizeTest, FormulaFileIsCreatedEditedAndReadAgain)
{
    QTemporaryDir dir;
    const QString script = dir.filePath(U("editor.sh"));
    QFile f(script);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The script plays the editor: it appends one line to the file named by its first argument and
    // exits, so the command returns without an operator.
    f.write("#!/bin/sh\nprintf '1,2,3,4,5,6\\r\\n' >> \"$1\"\n");
    // Closing writes out the buffered text; Linux also refuses to run a file that is still open
    // for writing.
    f.close();
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QByteArray oldVisual = qgetenv("VISUAL");
    qputenv("VISUAL", script.toLocal8Bit());

    const QString path = theApp.m_strDataDir + U("尺寸公式.txt");
    // With the file gone, OnSizeFormula has to create it with its default line before the editor
    // is started.
    QFile::remove(path);
    BareBill b;
    b.OnSizeFormula();
    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    // The first line comes from the command, the second from the script; both end in CR LF.
    EXPECT_EQ(written.readAll(), QByteArray("-50,-10,90,-80,-74,126\r\n1,2,3,4,5,6\r\n"));
    // Two formulas are known as soon as the call returns, so the file is read again after the
    // editor has finished.
    ASSERT_EQ(theApp.m_nSizeFormulaCount, 2);
    EXPECT_EQ(theApp.m_strSizeFormula[1], U("1,2,3,4,5,6"));

    // the picture beside the file opens with the desktop's handler, not waited on
    QFile picture(theApp.m_strDataDir + U("公式.jpg"));
    ASSERT_TRUE(picture.open(QIODevice::WriteOnly));
    picture.close();
    QString opened;
    // The comma expression notes the path and then returns true, which reports the picture as
    // opened.
    b.m_pfnOpenFile = [&](const QString& p) { return opened = p, true; };
    b.OnSizeFormula();
    EXPECT_TRUE(opened.endsWith(U("公式.jpg")));
    // The script ran a second time and added its line again: 2 + 1 = 3.
    EXPECT_EQ(theApp.m_nSizeFormulaCount, 3);
    // A null value means VISUAL was not set at all, which differs from being set to an empty text.
    if (oldVisual.isNull())
        qunsetenv("VISUAL");
    else
        qputenv("VISUAL", oldVisual);
}

TEST(DiscountCalc, Conversions)
{
    const struct {
        // 0.85, 8.5 and 85 are three ways to write the same discount, while 100 leaves the price
        // whole.
        double price, discount, discounted;
    } forward[] = {{100, 0.85, 85}, {100, 8.5, 85}, {100, 85, 85}, {100, 100, 100}};
    for (const auto& c : forward) {
        double out = -1;
        ASSERT_TRUE(DiscountCalc::Discounted(c.price, c.discount, &out));
        EXPECT_NEAR(out, c.discounted, 1e-9) << c.discount;
    }
    double out = -1;
    // Refused input returns false and leaves the output alone, which the -1 put there beforehand
    // shows.
    EXPECT_FALSE(DiscountCalc::Discounted(0, 85, &out));
    EXPECT_EQ(out, -1);
    // 8 counts in tenths, so the list price is 72 / 0.8 = 90.
    ASSERT_TRUE(DiscountCalc::ListPrice(72, 8, &out));
    EXPECT_NEAR(out, 90, 1e-9);
    out = -1;
    EXPECT_FALSE(DiscountCalc::ListPrice(72, 0, &out));
    EXPECT_EQ(out, -1);
    // A whole discount is written without decimals, any other with two. The blank at the end
    // separates it from the remark that follows.
    EXPECT_EQ(DiscountCalc::RemarkPrefix(85), U("85折 "));
    EXPECT_EQ(DiscountCalc::RemarkPrefix(8.5), U("8.50折 "));
}

TEST(DiscountCalc, ScaleBoundaries)
{
    // 1 is the first discount in tenths, 10 the first in hundredths; both ways
    const struct {
        double discount, discounted; // of a list price of 100
    } cases[] = {{0.99, 99}, {1, 10}, {9.99, 99.9}, {10, 10}, {99, 99}};
    // The result drops at the change of scale: 9.99 gives 99.9 but 10 gives 10, the same as 1
    // does. ListPrice has to choose the same scale to get back to 100.
    for (const auto& c : cases) {
        double out = -1;
        ASSERT_TRUE(DiscountCalc::Discounted(100, c.discount, &out));
        EXPECT_NEAR(out, c.discounted, 1e-9) << c.discount;
        ASSERT_TRUE(DiscountCalc::ListPrice(c.discounted, c.discount, &out));
        EXPECT_NEAR(out, 100, 1e-9) << c.discount;
    }
}

TEST(DiscountCalc, DialogComputesAsTheOperatorTypes)
{
    CDiscountCalcDlg dlg;
    dlg.m_dPrice = 100;
    dlg.m_dDiscount = 100;
    dlg.OnInitDialog();
    auto edit = [&](int id) { return qobject_cast<QLineEdit*>(dlg.GetDlgItem(id)); };
    // The handler is called by hand after the text is set; it reads the discount from the edit and
    // computes 100 × 0.85.
    edit(CDiscountCalcDlg::IDC_DISCOUNT)->setText(U("8.5"));
    dlg.OnDiscountChange();
    EXPECT_NEAR(dlg.m_dDiscounted, 85, 1e-9);
    edit(CDiscountCalcDlg::IDC_DISCOUNT)->setText(U("8"));
    // Editing the discounted price works backwards to the list price: 72 / 0.8 = 90.
    edit(CDiscountCalcDlg::IDC_DISCOUNTED)->setText(U("72"));
    dlg.OnDiscountedChange();
    EXPECT_NEAR(dlg.m_dPrice, 90, 1e-9);
    EXPECT_EQ(edit(CDiscountCalcDlg::IDC_PRICE)->text(), U("90"));
    edit(CDiscountCalcDlg::IDC_DISCOUNT)->setText(U("0"));
    dlg.OnDiscountedChange(); // no list price from a discount of 0
    EXPECT_NEAR(dlg.m_dPrice, 90, 1e-9);
}

TEST_F(DoorSizeTest, DiscountCommandRewritesTheLastLine)
{
    Insert({{"产品名称", U("椅子")}, {"零售价", 200.0}, {"备注", U("加急")}});
    // 90 changes the price and the remark. 100 shows that the line is still written again, with
    // the price as "  200.00", but without a prefix in the remark.
    for (double discount : {90.0, 100.0}) {
        BareBill b;
        ASSERT_TRUE(Open(b, "销售单"));
        b.m_bPopup = 0;
        b.m_strOrderCustomer = U("老王");
        Pick(b, "椅子");
        Pick(b, "椅子");
        b.SetBillCell(2, SalesField::Qty, U("2"));
        ASSERT_EQ(b.m_nBillRows, 3);
        double seenPrice = 0;
        // Takes the place of the dialog. The discount is offered as 100, and what is left in d and
        // discounted goes into the line once true is returned.
        b.m_pfnRunDiscount = [&](double price, double& d, double& discounted) {
            seenPrice = price;
            EXPECT_EQ(d, 100);
            d = discount;
            discounted = price * discount / 100;
            return true;
        };
        b.OnDiscount();
        EXPECT_EQ(seenPrice, 200);
        EXPECT_EQ(b.BillCell(2, SalesField::Price), discount == 90 ? U("  180.00") : U("  200.00"));
        EXPECT_EQ(b.BillCell(2, SalesField::Remark), discount == 90 ? U("90折 加急") : U("加急"));
        // The amount follows the quantity of 2: 2 × 180 = 360, or 2 × 200 = 400.
        EXPECT_EQ(b.BillCell(2, SalesField::Amount).trimmed(), discount == 90 ? U("360.00") : U("400.00"));
        EXPECT_EQ(b.BillCell(1, SalesField::Price), U("200")); // the last line only
    }
}
