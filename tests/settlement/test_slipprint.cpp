// The bill query's printed forms and workbook without a window: the title base, the bill
// form of each mode, the sales widths file, the list print and the two-sheet workbook.
#include "SettleFixture.h"

#include "common/Spreadsheet.h"
#include "core/Gbk.h"
#include "settlement/SlipPrint.h"

#include <QFile>
#include <map>

namespace {

// Builds the input of a form from the fields of a bill and, by field number, those of its first
// line. Anything not set here, such as the folder of the widths file, keeps its default.
SlipPrint::BillFormInput Input(const char* mode, QStringList bill, std::map<int, QString> first = {})
{
    SlipPrint::BillFormInput in;
    in.mode = U(mode);
    // The empty entry in front makes the index equal the field number: 1 is the bill's number and
    // 2 its date for the modes tested here.
    bill.prepend(QString());
    in.bill = bill;
    // The map is captured by copy because the function outlives this call. A field that isn't in
    // the map reads as empty text.
    in.firstLine = [first](int f) {
        auto it = first.find(f);
        return it == first.end() ? QString() : it->second;
    };
    in.titleBase = U("木作");
    in.warehouseName = [](const QString& code) { return code == U("001") ? U("总仓") : QString(); };
    return in;
}

} // namespace

TEST(SlipPrintRules, BillFormPerMode)
{
    // Each row gives a mode's raw fields and the exact texts expected from them, blanks included.
    // In the receipt row 1000 less 400 paid gives the rest of 600.00, and number 7 with field 11
    // "A1" gives A1-000007. The stock bill takes its number from the first line's field 1, so 41
    // and "R9" give 000041-R9. The outside purchase prints its 8 without padding.
    struct Case {
        const char* mode;
        QStringList bill; // fields 1 …
        std::map<int, QString> first;
        const char* title;
        const char* party;
        const char* signature;
        double amount;
        const char* remark;
        // Pairs of field number and width. The vectors are compared whole, so the order of the
        // pairs counts too.
        std::vector<std::pair<int, int>> widths;
    } cases[] = {
        {"进货单查询",
         {U("7"), U("2026-12-01"), U("1000"), U("400"), U("张三"), U(""), U("电汇"), U(""), U("甲木材"), U(""), U("A1")},
         {{2, U("7")}, {11, U("赊帐")}},
         "木作进货单",
         "供应商:甲木材 结账方式:月结   №:A1-000007",
         "采购：         财务：         制表人:张三  已付金额:400元  余款:600.00元",
         1000,
         "",
         {{5, 400}, {7, 150}, {8, 100}, {9, 150}, {17, 300}, {19, 150}}},
        {"外购单查询",
         {U("8"), U("2026-12-02"), U("300"), U("0"), U("李四"), U(""), U("x"), U(""), U("乙"), U(""), U("")},
         {{2, U("8")}},
         "木作外购单",
         " 供应商:乙                    No:8",
         "制表人:李四 复核:     批准:",
         300,
         "",
         {{5, 1}, {6, 1}, {7, 1}, {8, 1}, {9, 1}, {13, 1}, {16, 1}, {17, 1}, {20, 1}}},
        {"销售单查询",
         {U("12"), U("2026-12-03"), U("500"), U("0"), U("王五"), U(""), U("送货上门"), U(""), U(""), U("赵先生"), U(""),
          U("")},
         {{2, U("12")}, {11, U("现金")}},
         "木作销售单",
         " 客户:赵先生                  结账方式:现金   №:000012",
         "制表人:王五 财务审核:        业务员:         提货人：     ",
         500,
         "备注：送货上门",
         {{5, 200}, {21, 200}, {7, 100}, {8, 100}, {9, 150}, {20, 150}, {18, 400}}},
        {"出入库单查询",
         {U("3"), U("2026-12-04"), U("张三"), U("李四"), U("入库"), U("001"), U("总仓"), U("R9")},
         {{1, U("41")}},
         "木作入库单",
         "仓库:总仓 No:000041-R9",
         " 批准人：李四        制表人:张三       经手人：",
         0,
         "",
         {{6, 350}, {7, 1}, {8, 100}, {13, 350}}},
        {"采购单查询",
         {U("5"), U("2026-12-05"), U("001"), U("赵六"), U("丙"), U(""), U("加急")},
         {},
         "木作采购单",
         "",
         "制表人:赵六    审核:         业务员:             提货人：",
         0,
         "备注：加急",
         {{5, 400}, {6, 80}, {7, 100}, {8, 100}, {9, 100}, {11, 120}, {15, 100}, {16, 150}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        auto in = Input(c.mode, c.bill, c.first);
        // Every mode gets this filter, yet only the stock bill's expected title contains the word.
        in.filter = U("入库");
        const SlipPrint::BillForm f = SlipPrint::MakeBillForm(in);
        EXPECT_EQ(f.title, U(c.title));
        EXPECT_EQ(f.party, U(c.party));
        EXPECT_EQ(f.signature, U(c.signature));
        EXPECT_DOUBLE_EQ(f.amount, c.amount);
        EXPECT_EQ(f.remark, U(c.remark));
        EXPECT_EQ(f.widths, c.widths);
        // The case's own list has no empty entry in front, so the date stands at index 1 here and
        // at 2 in the input.
        EXPECT_EQ(f.date, U("日期:") + c.bill.value(1));
    }
}

TEST(SlipPrintRules, RemarksOnlyCreditAndTheFirmsForm)
{
    // Field 7 holds a remark and field 4 a paid amount of 0. A receipt form made without the
    // credit option is expected to leave the remark out.
    QStringList bill{U("7"), U("2026-12-01"), U("1000"), U("0"), U("张三"), U(""), U("[12]定金"), U(""), U("甲"),
                     U(""), U("")};
    auto in = Input("进货单查询", bill);
    SlipPrint::BillForm f = SlipPrint::MakeBillForm(in);
    EXPECT_EQ(f.remark, QString());
    EXPECT_EQ(f.signature, U("采购：         财务：         制表人:张三")); // nothing paid: no paid part
    // The input holds its own copy of the list, so it has to be built again after these changes.
    // Index 6 is field 7 and index 3 is field 4.
    bill[6] = U("货到付款");
    bill[3] = U("250");
    in = Input("进货单查询", bill);
    // With only credit asked for, the amount becomes what is still owed, 1000 less 250, and the
    // remark is printed.
    in.onlyCredit = true;
    f = SlipPrint::MakeBillForm(in);
    EXPECT_EQ(f.remark, U("备注：货到付款"));
    EXPECT_DOUBLE_EQ(f.amount, 750);

    // This title base changes the bill's name as well: a receipt ends in 入库单 instead of 进货单, and a
    // sale in 批发送货单 instead of 销售单.
    in.titleBase = U("山东Ostrel家具有限公司");
    EXPECT_EQ(SlipPrint::MakeBillForm(in).title, U("山东Ostrel家具有限公司入库单"));
    in.mode = U("销售单查询");
    EXPECT_EQ(SlipPrint::MakeBillForm(in).title, U("山东Ostrel家具有限公司批发送货单"));
}

class SlipPrintFiles : public SettleFixture {};

TEST_F(SlipPrintFiles, SalesWidthsFileSetsTheFieldsInOrder)
{
    QFile f(theApp.m_strAppDir + U("打印销售列表宽.txt"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Line n sets the width of field n, and the number ends at the semicolon, so the fifth line
    // gives {5, 180}. The blank line at the end adds no field.
    f.write("0\r\n0\r\n0\r\n0\r\n180;name\r\n\r\n");
    f.close();
    auto in = Input("销售单查询", {U("1")});
    in.appDir = theApp.m_strAppDir;
    const auto widths = SlipPrint::MakeBillForm(in).widths;
    const std::vector<std::pair<int, int>> expected{{1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 180}};
    EXPECT_EQ(widths, expected);

    // An empty file yields no widths at all, not the built-in sales widths that the form has when
    // no folder is given.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.close();
    EXPECT_TRUE(SlipPrint::MakeBillForm(in).widths.empty());
}

TEST_F(SlipPrintFiles, TitleBaseReadsInfoTxt)
{
    // Without the file the title base is empty text, not an error.
    EXPECT_EQ(SlipPrint::ReadTitleBase(theApp.m_strDataDir), QString());
    QFile f(theApp.m_strDataDir + U("Info.txt"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The file is read as GBK. Only the first line counts, and its ending 进销存系统 is cut off, which
    // leaves 木作.
    f.write(Gbk::Encode(U("木作进销存系统\r\n第二行\r\n")));
    f.close();
    EXPECT_EQ(SlipPrint::ReadTitleBase(theApp.m_strDataDir), U("木作"));
}

TEST(SlipPrintRules, ListFormPerMode)
{
    // The column numbers line up with the bill fields counted from 1 in the form test above: 9 is
    // the supplier of a receipt, 10 the customer of a sale. The order of the columns is compared
    // too.
    const std::pair<const char*, std::pair<const char*, std::vector<int>>> cases[] = {
        {"进货单查询", {"木作进货清单", {1, 2, 3, 4, 9, 11}}},
        {"外购单查询", {"木作外购清单", {1, 2, 3, 4, 8, 9, 11}}},
        {"销售单查询", {"木作销售清单", {1, 2, 3, 4, 10, 12}}},
        {"出入库单查询", {"木作出入库清单", {1, 2, 7, 8}}},
        {"采购单查询", {"木作采购清单", {1, 2, 5, 7}}},
    };
    for (const auto& [mode, expected] : cases) {
        const SlipPrint::ListForm f = SlipPrint::MakeListForm(U(mode), U("木作"));
        EXPECT_EQ(f.title, U(expected.first));
        EXPECT_EQ(f.columns, expected.second);
    }
}

