// The Excel exchange of the monthly tables.
#include "StaffFixture.h"

#include "common/GridWorkbook.h"
#include "common/Spreadsheet.h"
#include "staff/MonthTableExcel.h"
#include "support/TableDump.h"

namespace {

// Sends monthly tables to a workbook and back, and checks that the database ends up right. In the
// round trips, inserted rows are loaded as a MonthTable::Table, turned into a sheet, written to a
// file, read again and imported into the database they came from. The other tests build a
// CWorkbook in memory, so they can hold cells an export would not give. Import asks through m_ask,
// whose answers are set beforehand, and needs the loaded table as well as the book.
class MonthExcelTest : public StaffFixture {};

// The stored text "0012" is the delicate case: read back as the number 12 it would no longer match
// its own record, and the import could add a third row.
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
    // Starting at -1 tells a count of 0 written by Import from a variable it never touched.
    int added = -1;
    m_ask.answers = {IDYES};
    ASSERT_TRUE(MonthTableExcel::Import(Db(), t, book, m_ask, &added));
    EXPECT_EQ(added, 0);
    EXPECT_EQ(Count(U("员工考勤表")), 2);
    EXPECT_EQ(Value(U("SELECT 工号 FROM 员工考勤表 WHERE 姓名='甲'")).toString(), U("0012"));
    EXPECT_EQ(Num(U("SELECT \"3日\" FROM 员工考勤表 WHERE 姓名='甲'")), 2);
}

// Row i holds i % 3 on day 1, 2 on day 31 and their sum plus a half, so "0158" has 2, 2 and 4.5.
// The half makes sure that fractions survive the trip too.
TEST_F(MonthExcelTest, AnUnchangedTableComesBackUnchanged)
{
    // 200 employees numbered "0000".."0199" ("0158" among them), day codes and totals
    for (int i = 0; i < 200; ++i)
        Insert(U("员工考勤表"), {{"工号", QString::asprintf("%04d", i)}, {"员工类别", U("03")},
                                 {"姓名", U("员工%1").arg(i)}, {"1日", i % 3}, {"31日", 2}, {"合计", 2 + i % 3 + 0.5}});
    // "0158" and "158" are two keys as texts but one as numbers, so an import that compared them
    // as numbers would merge the two rows.
    Insert(U("产品类别月销售统计"), {{"产品类别", U("0158")}, {"1日", 2.5}, {"小计", 2.5}});
    Insert(U("产品类别月销售统计"), {{"产品类别", U("158")}, {"2日", 1}, {"小计", 1}});
    // texts that look like numbers (a bed width "1.80", "0.10", an exponent form) stay as typed
    Insert(U("员工加班表"), {{"工号", U("1.80")}, {"员工类别", U("0.10")}, {"姓名", U("1E5")}, {"1日", 1.5}});
    Insert(U("员工加班表"), {{"工号", U("0158")}, {"员工类别", U("1e-3")}, {"姓名", U("-2.50")}, {"2日", 0.25}});
    // 产品编码 is a real number here while its neighbours are texts that look like numbers, so each
    // cell has to keep its own kind.
    Insert(U("生产计划表"), {{"产品编码", 7}, {"产品类别", U("0.10")}, {"产品名称", U("1.80")}, {"月计划", 12.5}});
    Insert(U("生产计划表"), {{"产品编码", 8}, {"产品类别", U("2E3")}, {"产品名称", U("007")}, {"3日", 2}});
    for (const char* table : {"员工考勤表", "产品类别月销售统计", "员工加班表", "生产计划表"}) {
        // The dump covers the whole database, so a stray write to another table fails the
        // comparison as well.
        const QString before = DumpAllTables(Db());
        const MonthTable::Table t = Load(table);
        // Each round writes to the same file name, so a table must be read back before the next
        // one is exported.
        const QString path = m_home.File(U("导出.xlsx"));
        ASSERT_TRUE(WriteGridWorkbook(path, {MonthTableExcel::ExportSheet(t, t.rows)}));
        CWorkbook book;
        ASSERT_TRUE(ReadWorkbook(path, book));
        int added = -1;
        m_ask.answers = {IDYES};
        ASSERT_TRUE(MonthTableExcel::Import(Db(), t, book, m_ask, &added)) << table;
        EXPECT_EQ(added, 0) << table;
        EXPECT_EQ(DumpAllTables(Db()), before) << table;
    }
    EXPECT_EQ(Count(U("员工考勤表")), 200);
    // Checks the texts by exact value, on top of the dump: 工号 158 without its zero would not be
    // found.
    EXPECT_EQ(Count(U("员工考勤表"), U("工号='0158' AND 员工类别='03'")), 1);
    EXPECT_EQ(Count(U("员工加班表"), U("工号='1.80' AND 员工类别='0.10' AND 姓名='1E5'")), 1);
    EXPECT_EQ(Count(U("生产计划表"), U("产品名称='1.80' AND 产品类别='0.10'")), 1);
}

// A text's blanks at both ends are part of it: exported and imported, it is stored as it was.
TEST_F(MonthExcelTest, ATextComesBackWithItsBlanks)
{
    // Trimmed, "  12 " would become a text that reads as the number 12, and "03 " would turn into
    // another category.
    Insert(U("员工考勤表"), {{"工号", U("07")}, {"姓名", U("  12 ")}, {"员工类别", U("03 ")}});
    const QString before = DumpAllTables(Db());
    const MonthTable::Table t = Load("员工考勤表");
    const QString path = m_home.File(U("考勤.xlsx"));
    ASSERT_TRUE(WriteGridWorkbook(path, {MonthTableExcel::ExportSheet(t, t.rows)}));
    CWorkbook book;
    ASSERT_TRUE(ReadWorkbook(path, book));
    m_ask.answers = {IDYES};
    ASSERT_TRUE(MonthTableExcel::Import(Db(), t, book, m_ask));
    EXPECT_EQ(Value(U("SELECT 姓名 FROM 员工考勤表")).toString(), U("  12 "));
    EXPECT_EQ(DumpAllTables(Db()), before);
}

// The first import changes one record and adds another; the second meets a bad cell and must leave
// both as they are.
TEST_F(MonthExcelTest, ImportAddsUpdatesAndStopsOnABadCellWithoutWriting)
{
    Insert(U("员工工资表"), {{"工号", U("1")}, {"姓名", U("甲")}, {"其它", 7}});
    const MonthTable::Table t = Load("员工工资表");
    CWorkbook book;
    CSheet sheet;
    // The sheet is found whatever the letter case of its name: SHEET1 here, Sheet1 in the next
    // test.
    sheet.name = U("SHEET1");
    // The first row names the fields and the data follows. The empty row ends the reading, so 工号 3
    // below it is never imported and only 工号 2 counts as added.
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

    // Row index 1 and column index 3 are cell D2 in the workbook's own counting, which is how the
    // refusal must name it.
    book.sheets[0].rows[1][3] = U("三千");
    // This row is good and new. If rows were written as they are read, or bad ones merely skipped,
    // it would show as a third record.
    book.sheets[0].rows[2][0] = U("4");
    // The table is loaded again because t still holds the rows from before the first import.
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
    // These cells hold one blank each, which is not the same as an empty QVariant; written as they
    // are they would wipe the name and the rate.
    sheet.rows = {{U("工号"), U("员工类别"), U("姓名"), U("工资基数")}, {U("1"), U(" "), U(" "), U(" ")}};
    book.sheets << sheet;
    m_ask.answers = {IDYES};
    ASSERT_TRUE(MonthTableExcel::Import(Db(), t, book, m_ask));
    EXPECT_EQ(Num(U("SELECT 工资基数 FROM 员工工资表 WHERE 工号='1'")), 3000);
    EXPECT_EQ(Value(U("SELECT 姓名 FROM 员工工资表 WHERE 工号='1'")).toString(), U("甲"));
    // As a double this value turns into the text "1e-05", whose letter a plain digit check would
    // reject.
    book.sheets[0].rows[1][3] = 0.00001;
    m_ask.answers = {IDYES};
    const CSaveOutcome o = MonthTableExcel::Import(Db(), Load("员工工资表"), book, m_ask);
    ASSERT_TRUE(o.Saved()) << o.message.toStdString(); // not "1e-05数字中有非法字符！"
    // The 0 also proves that the cell was written, since the rate was 3000 before and a skipped
    // cell would have left it.
    EXPECT_EQ(Num(U("SELECT 工资基数 FROM 员工工资表 WHERE 工号='1'")), 0); // an amount: to the cent
}

} // namespace
