// The Excel exchange of the monthly tables.
#include "StaffFixture.h"

#include "common/GridWorkbook.h"
#include "common/Spreadsheet.h"
#include "staff/MonthTableExcel.h"

namespace {

class MonthExcelTest : public StaffFixture {};

TEST_F(MonthExcelTest, ExportThenImportAddsNothingAndKeepsLeadingZeros)
{
    Insert(U("员工考勤表"), {{"工号", U("0012")}, {"姓名", U("甲")}, {"3日", 2}, {"合计", 2}});
    Insert(U("员工考勤表"), {{"工号", U("13")}, {"姓名", U("乙")}});
    const MonthTable::Table t = Load("员工考勤表");
    const QString path = m_home.File(U("考勤.xlsx"));
    ASSERT_TRUE(WriteGridWorkbook(path, {MonthTableExcel::ExportSheet(t, t.rows)}));
    CWorkbook book;
    ASSERT_TRUE(ReadWorkbook(path, book));
    ASSERT_FALSE(book.sheets.isEmpty());
    const CSheet& s = book.sheets.first();
    EXPECT_EQ(CellText(s.Cell(0, 0)), U("工号"));
    EXPECT_EQ(s.Cell(1, 0), QVariant(U("0012"))) << "a text beginning with 00 stays a text";
    int added = -1;
    m_ask.answers = {IDYES};
    ASSERT_TRUE(MonthTableExcel::Import(Db(), t, book, m_ask, &added));
    EXPECT_EQ(added, 0);
    EXPECT_EQ(Count(U("员工考勤表")), 2);
    EXPECT_EQ(Value(U("SELECT 工号 FROM 员工考勤表 WHERE 姓名='甲'")).toString(), U("0012"));
    EXPECT_EQ(Num(U("SELECT \"3日\" FROM 员工考勤表 WHERE 姓名='甲'")), 2);
}

TEST_F(MonthExcelTest, ImportAddsUpdatesAndStopsOnABadCellWithoutWriting)
{
    Insert(U("员工工资表"), {{"工号", U("1")}, {"姓名", U("甲")}, {"其它", 7}});
    const MonthTable::Table t = Load("员工工资表");
    CWorkbook book;
    CSheet sheet;
    sheet.name = U("SHEET1");
    sheet.rows = {{U("工号"), U("员工类别"), U("姓名"), U("工资基数")},
                  {U("1"), QVariant(), U("甲改"), 3000.0},
                  {U("2"), QVariant(), U("乙"), 2000.0},
                  {},
                  {U("3"), QVariant(), U("丙"), 1.0}};
    book.sheets << sheet;
    m_ask.answers = {IDYES};
    int added = 0;
    ASSERT_TRUE(MonthTableExcel::Import(Db(), t, book, m_ask, &added));
    EXPECT_EQ(added, 1) << "rows end at the first empty row";
    EXPECT_EQ(Value(U("SELECT 姓名 FROM 员工工资表 WHERE 工号='1'")).toString(), U("甲改"));
    EXPECT_EQ(Num(U("SELECT 其它 FROM 员工工资表 WHERE 工号='1'")), 7) << "an empty cell never clears a field";
    EXPECT_EQ(Num(U("SELECT 工资基数 FROM 员工工资表 WHERE 工号='2'")), 2000);

    book.sheets[0].rows[1][3] = U("三千");
    book.sheets[0].rows[2][0] = U("4");
    const CSaveOutcome o = MonthTableExcel::Import(Db(), Load("员工工资表"), book, m_ask);
    EXPECT_EQ(o.status, SaveStatus::Refused);
    EXPECT_TRUE(o.message.startsWith(U("第2行第D列："))) << o.message.toStdString();
    EXPECT_EQ(Count(U("员工工资表")), 2) << "nothing is imported";

    book.sheets[0].name = U("其它");
    EXPECT_EQ(MonthTableExcel::Import(Db(), t, book, m_ask).message, U("打开 sheet1 失败!"));
}

// A blank cell leaves its field as an empty one does (a rate is not cleared); a number the
// workbook stores in the exponent form (0.00001 as 1e-05) is read.
TEST_F(MonthExcelTest, ImportSkipsBlankCellsAndReadsExponentForms)
{
    Insert(U("员工工资表"), {{"工号", U("1")}, {"姓名", U("甲")}, {"工资基数", 3000}, {"其它", 7}});
    const MonthTable::Table t = Load("员工工资表");
    CWorkbook book;
    CSheet sheet;
    sheet.name = U("Sheet1");
    sheet.rows = {{U("工号"), U("员工类别"), U("姓名"), U("工资基数")}, {U("1"), U(" "), U(" "), U(" ")}};
    book.sheets << sheet;
    m_ask.answers = {IDYES};
    ASSERT_TRUE(MonthTableExcel::Import(Db(), t, book, m_ask));
    EXPECT_EQ(Num(U("SELECT 工资基数 FROM 员工工资表 WHERE 工号='1'")), 3000);
    EXPECT_EQ(Value(U("SELECT 姓名 FROM 员工工资表 WHERE 工号='1'")).toString(), U("甲"));
    book.sheets[0].rows[1][3] = 0.00001;
    m_ask.answers = {IDYES};
    const CSaveOutcome o = MonthTableExcel::Import(Db(), Load("员工工资表"), book, m_ask);
    ASSERT_TRUE(o.Saved()) << o.message.toStdString(); // not "1e-05数字中有非法字符！"
    EXPECT_EQ(Num(U("SELECT 工资基数 FROM 员工工资表 WHERE 工号='1'")), 0); // an amount: to the cent
}

} // namespace
