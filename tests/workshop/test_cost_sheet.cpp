// The cost sheet: the composition's blocks, prices and totals written into the template and
// read back from the workbook.
#include "WorkshopFixture.h"

#include "common/JobWindow.h"
#include "common/Spreadsheet.h"
#include "common/XlsxTemplate.h"
#include "support/SourceDir.h"
#include "workshop/CostSheetCommand.h"

#include <QDir>
#include <QFile>

namespace {

// Checks the cost sheet from composition text to saved workbook. SetUp gives four products known
// prices; the cell tests then build the figures, write them into the shipped template, read the
// file back and compare single cells by their spreadsheet reference, so positions, number text and
// totals are tested together with the writer. The last test runs the operator's command instead,
// with a hook in place of the file dialog. Its steps must keep their order, because messages and
// opened files pile up from one run to the next and are checked by index and count.
class CostSheetTest : public WorkshopFixture {
protected:
    void SetUp() override
    {
        // The base fixture goes first, because the updates below change product rows that must
        // already be there.
        WorkshopFixture::SetUp();
        Db().Execute(U("UPDATE 产品 SET 零售价=10, 规格型号='三人' WHERE 产品编码=1"));
        // 布料 is the product with two units: 4 per 米, and 系数1=10 makes a 盒 cost 40. 系数2 differs
        // from 系数1 so that using the wrong factor would show in the price.
        Db().Execute(U("UPDATE 产品 SET 零售价=4, 单位='米', 中间单位='盒', 系数1=10, 系数2=100 WHERE 产品编码=3"));
        Db().Execute(U("UPDATE 产品 SET 零售价=2.5 WHERE 产品编码=4"));
        Db().Execute(U("UPDATE 产品 SET 零售价=20 WHERE 产品编码=2"));
    }
    static QString Template() { return TestFiles::SourcePath(U("resources/成本核算表.xlsx")); }

    // The sheet written for the composition, read back.
    CSheet Sheet(const QString& composition, CostSheet::Sheet* figures = nullptr, double overhead = 0,
                 const char* company = "家具厂")
    {
        // Labour 10 and other costs 5 are fixed, so the cost price a test expects is material + 15
        // + overhead.
        CostSheet::Input in;
        in.composition = composition;
        in.labour = 10;
        in.overhead = overhead;
        in.other = 5;
        in.company = U(company);
        const CostSheet::Sheet s = CostSheet::Build(Db(), in);
        if (figures)
            *figures = s;
        const QString out = m_home.File(U("out.xlsx"));
        QString message;
        EXPECT_TRUE(CostSheet::Write(Template(), out, s.cells, &message)) << message.toStdString();
        CWorkbook book;
        EXPECT_TRUE(ReadWorkbook(out, book));
        const CSheet* sheet = book.Find(U("Sheet1"));
        // The sheet is copied out because the workbook is local. If Sheet1 is missing, an empty
        // sheet goes back and the cell checks fail without a null pointer being read.
        return sheet ? *sheet : CSheet{};
    }
    static QString At(const CSheet& s, const char* ref)
    {
        // References count from 1 and Cell counts from 0, so "C3" is read as Cell(2, 2).
        int row = 0, col = 0;
        EXPECT_TRUE(ParseCellRef(U(ref), &row, &col));
        return CellText(s.Cell(row - 1, col - 1));
    }
    // a category with n lines of 木条 (1 each)
    static QString Block(const char* category, int n)
    {
        // Each line brings its own line break in front, so blocks can be appended straight to a
        // root line that has none at its end. The single space before 木条 puts it one level below
        // the category.
        QString text = U("\r\n") + U(category);
        for (int i = 0; i < n; ++i)
            text += U("\r\n 木条[4]:1");
        return text;
    }
};

} // namespace

TEST_F(CostSheetTest, FiveCategoriesFillTheFiveBlocksAndTheTotals)
{
    CostSheet::Sheet f;
    // One product line per category. The first three blocks start in column B at rows 5, 18 and
    // 26, the last two in column J at rows 5 and 19.
    const CSheet s = Sheet(U("沙发[1]\r\n面料\r\n 布料[3]:2\r\n缝纫\r\n 布料[3]:1\r\n海绵\r\n 木条[4]:1\r\n木架\r\n 木架[2]:1\r\n扪工\r\n"
                            " 木条[4]:2"),
                          &f);
    EXPECT_EQ(At(s, "C3"), U("沙发"));
    EXPECT_EQ(At(s, "K3"), U("三人"));
    EXPECT_EQ(At(s, "B5"), U("布料"));
    EXPECT_EQ(At(s, "D5"), U("米"));
    EXPECT_EQ(At(s, "E5"), U("2"));
    EXPECT_EQ(At(s, "F5"), U("4"));
    EXPECT_EQ(At(s, "G5"), U("8"));
    // The subtotal follows the last line of a block directly: one line in row 5 puts it in row 6.
    EXPECT_EQ(At(s, "F6"), U("小计"));
    EXPECT_EQ(At(s, "B18"), U("布料"));
    EXPECT_EQ(At(s, "B26"), U("木条"));
    EXPECT_EQ(At(s, "J5"), U("木架"));
    EXPECT_EQ(At(s, "O5"), U("20"));
    EXPECT_EQ(At(s, "J19"), U("木条"));
    // The fifth block's subtotal, one row below its single line: 2 × 2.5 = 5.
    EXPECT_EQ(At(s, "O20"), U("5"));
    // material 8 + 4 + 2.5 + 20 + 5 = 39.5
    EXPECT_EQ(At(s, "L41"), U("39.5"));
    EXPECT_EQ(At(s, "L42"), U("10"));
    EXPECT_EQ(At(s, "G46"), U("10"));
    EXPECT_EQ(At(s, "L43"), U("0"));
    EXPECT_EQ(At(s, "L44"), U("5"));
    // 39.5 material + 10 labour + 0 overhead + 5 other = 54.5.
    EXPECT_EQ(At(s, "L45"), U("54.5"));
    EXPECT_DOUBLE_EQ(f.costPrice, 54.5);
    EXPECT_EQ(At(s, "K41"), U("材料费用")); // the template's own labels stay
}

TEST_F(CostSheetTest, ALongFirstBlockPushesTheSecondBelowItsSubtotal)
{
    // The first block starts in row 5, so 14 lines fill rows 5 to 18, the subtotal takes 19 and
    // the second block moves to 20. With 12 lines the subtotal is in row 17 and the second block
    // keeps its usual row 18; 13 lines is the first count that pushes it.
    struct Case {
        int lines, subtotalRow, secondRow;
    } cases[] = {{14, 19, 20}, {13, 18, 19}, {12, 17, 18}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        const CSheet s = Sheet(U("沙发[1]") + Block("面料", c.lines) + Block("缝纫", 1));
        EXPECT_EQ(At(s, QString(U("F%1").arg(c.subtotalRow)).toUtf8().constData()), U("小计"));
        EXPECT_EQ(At(s, QString(U("B%1").arg(c.secondRow)).toUtf8().constData()), U("木条"));
        // The pushed block has one line, so its own subtotal must move along to the row after it.
        EXPECT_EQ(At(s, QString(U("F%1").arg(c.secondRow + 1)).toUtf8().constData()), U("小计"));
    }
}

TEST_F(CostSheetTest, MiddleUnitPricesTheBoxOtherUnitsTheBaseUnit)
{
    const CSheet s = Sheet(U("沙发[1]\r\n面料\r\n 布料[3]:2.5盒\r\n 布料[3]:3卷\r\n 无码料\r\n 旧料[999]:2"));
    EXPECT_EQ(At(s, "D5"), U("盒"));
    // The price of a 盒 is 4 × 10, written as text with two decimals and padded to ten characters,
    // unlike the plain "4" of the base unit below. The amount is 2.5 × 40 = 100.
    EXPECT_EQ(At(s, "F5"), U("     40.00"));
    EXPECT_EQ(At(s, "G5"), U("100"));
    EXPECT_EQ(At(s, "D6"), U("米")); // a unit other than the middle unit: the base unit and price
    EXPECT_EQ(At(s, "F6"), U("4"));
    EXPECT_EQ(At(s, "G6"), U("12"));
    EXPECT_EQ(At(s, "B7"), U("无码料"));
    EXPECT_EQ(At(s, "B8"), U("旧料")); // not in 产品: name and quantity only
    EXPECT_EQ(At(s, "E8"), U("2"));
    EXPECT_EQ(At(s, "C8"), QString());
    EXPECT_EQ(At(s, "G8"), U("0"));
    // Four lines fill rows 5 to 8, so the subtotal is in row 9: 100 + 12, with nothing added by
    // the two lines that have no price.
    EXPECT_EQ(At(s, "G9"), U("112"));
    EXPECT_EQ(At(s, "L41"), U("112"));
}

TEST_F(CostSheetTest, OverheadIsThreePercentForOstrelAndTwoDecimalsAlways)
{
    CostSheet::Sheet f;
    // material 8, labour 10, other 5: 23 × 3 % = 0.69
    Sheet(U("沙发[1]\r\n面料\r\n 布料[3]:2"), &f, 7, "Ostrel家具");
    // The overhead of 7 passed in is replaced by the percentage when the company has this name.
    EXPECT_DOUBLE_EQ(f.overhead, 0.69);
    EXPECT_DOUBLE_EQ(f.costPrice, 23.69);
    // With the default company the overhead passed in counts, rounded to 1.23 before it is added:
    // 8 + 10 + 1.23 + 5 = 24.23.
    const CSheet s = Sheet(U("沙发[1]\r\n面料\r\n 布料[3]:2"), &f, 1.234);
    EXPECT_DOUBLE_EQ(f.overhead, 1.23);
    EXPECT_EQ(At(s, "L43"), U("1.23"));
    EXPECT_EQ(At(s, "L45"), U("24.23"));
}

TEST_F(CostSheetTest, RootWithoutBracketsIsTheName)
{
    const CSheet s = Sheet(U("新沙发\r\n面料\r\n 布料[3]:1"));
    EXPECT_EQ(At(s, "C3"), U("新沙发"));
    EXPECT_EQ(At(s, "K3"), QString());
    const CSheet unknown = Sheet(U("旧沙发[999]\r\n面料\r\n 布料[3]:1"));
    // The code 999 has no product row, so the whole root text stands where the specification would
    // be.
    EXPECT_EQ(At(unknown, "K3"), U("旧沙发[999]"));
}

TEST_F(CostSheetTest, TheCommandWritesTheChosenFileAndSaysWhere)
{
    CostSheet::Input in;
    in.composition = U("沙发[1]\r\n面料\r\n 布料[3]:2");
    const QString chosen = m_home.File(U("选的.xlsx"));
    // Stands in for the file dialog: the path returned is taken as the operator's choice.
    CostSheet::Hooks::chooseFile = [&chosen](const QString&) { return chosen; };
    m_bFileProgram = true; // a spreadsheet program, and the operator opens the sheet in it
    m_nAnswer = IDYES;
    // no template in the program folder: the message names it, nothing is written
    EXPECT_FALSE(CostSheet::Run(nullptr, Db(), in));
    ASSERT_EQ(m_messages.size(), 1);
    EXPECT_TRUE(m_messages[0].contains(U("成本核算表.xlsx")));
    EXPECT_FALSE(QFile::exists(m_home.File(U("选的.xlsx"))));

    // From here on the command finds its template, so the same input that failed above succeeds.
    ASSERT_TRUE(QFile::copy(Template(), CostSheet::TemplatePath(theApp.m_strAppDir)));
    int ticks = 0; // the workbook is written beside the window
    CJobDlg::SetTickHook([&ticks](CJobDlg&) { ++ticks; });
    const auto sheet = CostSheet::Run(nullptr, Db(), in);
    // The hook holds a reference to the local counter, so it is taken out as soon as the run is
    // over.
    CJobDlg::SetTickHook({});
    EXPECT_GT(ticks, 0) << "no job window";
    ASSERT_TRUE(sheet);
    EXPECT_DOUBLE_EQ(sheet->material, 8);
    EXPECT_EQ(m_opened, QStringList{chosen});
    EXPECT_EQ(m_messages.value(1), U("文件已保存到：") + QDir::toNativeSeparators(chosen) + U("\n是否现在打开？"));

    // no spreadsheet program: where the sheet was saved, and no failure
    m_bFileProgram = false;
    // Not being able to open the sheet doesn't make the run fail; the message just leaves out the
    // question.
    EXPECT_TRUE(CostSheet::Run(nullptr, Db(), in));
    EXPECT_EQ(m_messages.value(2), U("文件已保存到：") + QDir::toNativeSeparators(chosen));
    EXPECT_EQ(m_messages.size(), 3);
    EXPECT_EQ(m_opened.size(), 1);

    // the file proposed is the product's; the template itself is refused and stays whole
    QString proposed;
    // Keeps the suggested name for checking and then picks the template itself as the output file.
    CostSheet::Hooks::chooseFile = [&proposed](const QString& suggested) {
        proposed = suggested;
        return CostSheet::TemplatePath(theApp.m_strAppDir);
    };
    // Taken before the refused runs, so that any write to the template shows as a difference.
    const QByteArray templateBytes = m_home.ReadBytes(CostSheet::TemplateName());
    theApp.m_strDataDir = theApp.m_strAppDir; // the data and program folders are one folder
    EXPECT_FALSE(CostSheet::Run(nullptr, Db(), in));
    EXPECT_EQ(proposed, theApp.m_strDataDir + U("沙发.xlsx"));
    EXPECT_EQ(m_messages.value(3), TemplateAsOutputText(CostSheet::TemplatePath(theApp.m_strAppDir)));
    EXPECT_EQ(m_home.ReadBytes(CostSheet::TemplateName()), templateBytes);
    // the same file by another spelling, and by the common writer of templates
    const QString other = theApp.m_strAppDir + U("./") + CostSheet::TemplateName();
    EXPECT_TRUE(IsTemplateFile(CostSheet::TemplatePath(theApp.m_strAppDir), other));
    QString error;
    EXPECT_FALSE(FillXlsxTemplate(CostSheet::TemplatePath(theApp.m_strAppDir), other, U("Sheet1"), {{U("C3"), U("x")}}, &error));
    EXPECT_EQ(error, TemplateAsOutputText(other));
    EXPECT_EQ(m_home.ReadBytes(CostSheet::TemplateName()), templateBytes);
    // a product name that is no file name proposes the plain name
    in.composition = U("../沙发[1]\r\n面料");
    // An empty path means that the operator cancelled, and the run then returns no sheet.
    CostSheet::Hooks::chooseFile = [&proposed](const QString& suggested) {
        proposed = suggested;
        return QString();
    };
    EXPECT_FALSE(CostSheet::Run(nullptr, Db(), in));
    EXPECT_EQ(proposed, theApp.m_strDataDir + U("成本核算.xlsx"));
    // The hook is static and refers to a local string, so it must not outlive this test.
    CostSheet::Hooks::chooseFile = {};
}
