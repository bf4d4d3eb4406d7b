// The one-table editor's rules: 存盘 by key, the totals records, the profit texts, the
// label blanks, the rights of 固定资产, the workbook export and the import.
#include "LedgerFixture.h"

#include "common/GridWorkbook.h"
#include "common/Spreadsheet.h"
#include "core/Rights.h"
#include "finance/SimpleTableRules.h"
#include "support/TableDump.h"

namespace {

// Most tests load a table, edit a copy of its rows as the grid would and pass both to Save, which
// compares the grid with what was loaded. Grid column 0 is no field; column 1 holds the key 编号 and
// the other fields follow. Save recalculates the totals and profits and puts them into the grid it
// was given, so tests check the grid as well as the database. ExportSheet and Import carry the
// same rows through a workbook, and Import reports errors by sheet row.
class SimpleTableTest : public LedgerFixture {
protected:
    SimpleTable::Table Load(const char* table) { return SimpleTable::Load(Db(), U(table)); }
    // Counts the totals record too, where the table has one.
    int Count(const char* table) { return Value(U("SELECT COUNT(*) FROM %1").arg(U(table))).toInt(); }
};

TEST_F(SimpleTableTest, SaveAfterRemovingARowKeepsTheOtherKeys)
{
    for (int i = 1; i <= 10; ++i)
        Db().Execute(U("INSERT INTO 固定资产 (物品名称, 单价, 数量) VALUES (?, ?, 1)"), {U("物品%1").arg(i), i});
    const SimpleTable::Table t = Load("固定资产");
    ASSERT_EQ(t.rows.size(), 10);
    QVector<QStringList> grid = t.rows;
    // The key must be read before the row is removed, as the following rows then move up.
    const QString removedKey = grid[2][1];
    grid.removeAt(2);
    grid[0][3] = U("改名");
    // Rows have to be matched by key. By position, 物品4 would now be written into the record of
    // 物品3, and the last record would be the one deleted.
    ASSERT_TRUE(SimpleTable::Save(Db(), t, grid).Saved());
    EXPECT_EQ(Count("固定资产"), 9);
    EXPECT_EQ(Value(U("SELECT COUNT(*) FROM 固定资产 WHERE 编号=?"), {removedKey.toLongLong()}).toInt(), 0);
    const SimpleTable::Table after = Load("固定资产");
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(after.rows[i][1], grid[i][1]);
        EXPECT_EQ(after.rows[i][3], grid[i][3]);
    }
    EXPECT_EQ(after.rows[0][3], U("改名"));
    // Index 2 held 物品3 before the removal; its successor moved up with its own key.
    EXPECT_EQ(after.rows[2][3], U("物品4"));
}

TEST_F(SimpleTableTest, MonthExpenseTotals)
{
    Db().Execute(U("INSERT INTO 月支出 (支出名称, \"1月\") VALUES ('房租', 1000)"));
    const SimpleTable::Table t = Load("月支出");
    QVector<QStringList> grid = t.rows;
    // A row of empty cells; the key in column 1 stays empty, which makes Save insert it as a new
    // record.
    QStringList salary(grid[0].size());
    salary[2] = U("工资");
    // Column 4 is 1月 and column 5 is 2月.
    salary[4] = U("500");
    salary[5] = U("200");
    grid << salary;
    ASSERT_TRUE(SimpleTable::Save(Db(), t, grid).Saved());
    // Record 1 holds the totals: 1000 for 房租 plus 500 for 工资.
    EXPECT_DOUBLE_EQ(Value(U("SELECT \"1月\" FROM 月支出 WHERE 编号=1")).toDouble(), 1500);
    EXPECT_DOUBLE_EQ(Value(U("SELECT \"2月\" FROM 月支出 WHERE 编号=1")).toDouble(), 200);
    EXPECT_DOUBLE_EQ(Value(U("SELECT \"3月\" FROM 月支出 WHERE 编号=1")).toDouble(), 0);
    // The totals come back in the grid, right-aligned to 8 characters.
    EXPECT_EQ(grid[0][4], U(" 1500.00"));
    // The totals record, 房租 and 工资.
    EXPECT_EQ(Count("月支出"), 3);
}

// The totals of every month, December (grid column 15, the last) included, over every item
// row, the last one included.
TEST_F(SimpleTableTest, MonthExpenseTotalsCoverEveryMonthAndItem)
{
    const SimpleTable::Table t = Load("月支出");
    // Fields() does not count grid column 0, so the last field has index 15, not 14.
    ASSERT_EQ(t.Fields(), 15);
    ASSERT_EQ(t.titles[15], U("12月"));
    QVector<QStringList> grid = t.rows;
    for (int item = 1; item <= 3; ++item) {
        QStringList row(grid[0].size());
        row[2] = U("项目%1").arg(item);
        // Month m is in column m + 3.
        for (int c = 4; c <= 15; ++c)
            row[c] = QString::number(item * 100 + c); // a distinct amount in every cell
        grid << row;
    }
    ASSERT_TRUE(SimpleTable::Save(Db(), t, grid).Saved());
    for (int c = 4; c <= 15; ++c) {
        // Column 15, for example, adds up to 115 + 215 + 315 = 645. The sums differ from column to
        // column, so a month written to its neighbour's field shows up.
        const double sum = (100 + c) + (200 + c) + (300 + c);
        EXPECT_EQ(grid[0][c], QString::asprintf("%8.2f", sum)) << c;
        EXPECT_DOUBLE_EQ(Value(U("SELECT \"%1月\" FROM 月支出 WHERE 编号=1").arg(c - 3)).toDouble(), sum) << c;
    }
}

// The totals record of 月报表 sums every day row: the 31st (the row just above it) included.
TEST_F(SimpleTableTest, ReportTotalsIncludeTheLastDayRow)
{
    for (const char* table : {"月报表", "年报表"}) {
        SCOPED_TRACE(table);
        const SimpleTable::Table t = Load(table);
        QVector<QStringList> grid = t.rows;
        // Twelve months and the totals are the smaller of the two tables.
        ASSERT_GE(grid.size(), 13);
        // Here the totals record is the last grid row although its key is 1; in 月支出 it is the
        // first. In a grid of 32 rows the last day is therefore index 30.
        const int last = int(grid.size()) - 2; // the last day (month) row; the totals record is below it
        grid[0][3] = U("10");
        grid[last][3] = U("1000");
        grid[last][4] = U("300");
        grid[last][5] = U("20");
        ASSERT_TRUE(SimpleTable::Save(Db(), t, grid).Saved());
        // 1000 - 300 - 20 = 680. The test never fills the profit cell; Save works it out, and a
        // whole result carries no decimals.
        EXPECT_EQ(grid[last][6], U("680"));
        EXPECT_EQ(grid.last()[3], U("1010.00"));
        EXPECT_EQ(grid.last()[4], U("300.00"));
        EXPECT_EQ(grid.last()[5], U("20.00"));
        // The first row's profit of 10 plus 680; totals carry two decimals even when whole.
        EXPECT_EQ(grid.last()[6], U("690.00"));
        EXPECT_DOUBLE_EQ(Value(U("SELECT 收入 FROM %1 WHERE 编号=1").arg(U(table))).toDouble(), 1010);
        EXPECT_DOUBLE_EQ(Value(U("SELECT 利润 FROM %1 WHERE 编号=1").arg(U(table))).toDouble(), 690);
    }
}

TEST_F(SimpleTableTest, ReportProfitAndLabels)
{
    // 100 - 30.5 - 20 = 49.5 is shown with two decimals, while the whole 50 on the next line has
    // none.
    EXPECT_EQ(SimpleTable::ProfitText(U("100"), U("30.5"), U("20")), U("49.50"));
    EXPECT_EQ(SimpleTable::ProfitText(U("100"), U("30.5"), U("19.5")), U("50"));
    // A one-digit label gets a leading blank to match the two-digit ones; a label already padded
    // is left alone, so padding twice does no harm.
    EXPECT_EQ(SimpleTable::PaddedLabel(U("7日")), U(" 7日"));
    EXPECT_EQ(SimpleTable::PaddedLabel(U("17日")), U("17日"));
    EXPECT_EQ(SimpleTable::PaddedLabel(U(" 7日")), U(" 7日"));
    EXPECT_EQ(SimpleTable::PaddedLabel(U("7月")), U(" 7月"));

    // 编号 8 is day 7, since the totals record takes 编号 1.
    Db().Execute(U("UPDATE 月报表 SET 日期='7日' WHERE 编号=8"));
    ASSERT_TRUE(SimpleTable::PadLabels(Db(), U("月报表")).Saved());
    EXPECT_EQ(Value(U("SELECT 日期 FROM 月报表 WHERE 编号=8")).toString(), U(" 7日"));

    const SimpleTable::Table t = Load("月报表");
    // 31 days and the totals record.
    ASSERT_EQ(t.rows.size(), 32);
    EXPECT_EQ(t.rows.last()[2], U("合计")); // the totals record sorts last
    QVector<QStringList> grid = t.rows;
    grid[0][3] = U("100");
    grid[0][4] = U("30.5");
    grid[0][5] = U("20");
    ASSERT_TRUE(SimpleTable::Save(Db(), t, grid).Saved());
    EXPECT_EQ(grid[0][6], U("49.50"));
    // Grid row 0 is day 1 and is stored under 编号 2; the totals under 编号 1 equal it, as no other
    // day has figures.
    EXPECT_DOUBLE_EQ(Value(U("SELECT 利润 FROM 月报表 WHERE 编号=2")).toDouble(), 49.5);
    EXPECT_DOUBLE_EQ(Value(U("SELECT 收入 FROM 月报表 WHERE 编号=1")).toDouble(), 100);
    EXPECT_DOUBLE_EQ(Value(U("SELECT 利润 FROM 月报表 WHERE 编号=1")).toDouble(), 49.5);
}

TEST_F(SimpleTableTest, DeleteMessagesAndRights)
{
    // Grid rows count from 1 here, so 0 means that nothing is selected.
    EXPECT_EQ(SimpleTable::DeleteRefusal(U("月支出"), 0), U("请选择要删除的行！"));
    EXPECT_EQ(SimpleTable::DeleteRefusal(U("月支出"), 1), U("月支出第一行是合计项，不能删除！"));
    // A null text means that the row may be deleted: 固定资产 has no totals record to protect.
    EXPECT_EQ(SimpleTable::DeleteRefusal(U("固定资产"), 1), QString());
    // Only 固定资产 asks for the finance or administrator's right; 月支出 can be changed with the sales
    // right.
    EXPECT_FALSE(SimpleTable::CanChange(U("固定资产"), RIGHT_SALES));
    EXPECT_TRUE(SimpleTable::CanChange(U("固定资产"), RIGHT_FINANCE));
    EXPECT_TRUE(SimpleTable::CanChange(U("固定资产"), RIGHTS_ADMIN));
    EXPECT_TRUE(SimpleTable::CanChange(U("月支出"), RIGHT_SALES));
    EXPECT_FALSE(SimpleTable::IsKnownTable(U("用户密码")));
    // A table outside the editor's list raises an exception instead of loading as an empty table.
    EXPECT_THROW(SimpleTable::Load(Db(), U("用户密码")), CDbException);
}

TEST_F(SimpleTableTest, ExportKeepsLeadingZeroTexts)
{
    Db().Execute(U("INSERT INTO 固定资产 (物品名称, 备注) VALUES ('0012', '012')"));
    const SimpleTable::Table t = Load("固定资产");
    const QString path = m_home.File(U("out.xlsx"));
    ASSERT_TRUE(WriteGridWorkbook(path, {SimpleTable::ExportSheet(t, t.rows)}));
    CWorkbook book;
    ASSERT_TRUE(ReadWorkbook(path, book));
    const CSheet* s = book.Find(U("sheet1"));
    ASSERT_NE(s, nullptr);
    // The sheet leaves out grid column 0, so its columns are one lower than the grid's: 物品名称 is 3
    // in the grid and 2 here.
    EXPECT_EQ(s->Cell(0, 0).toString(), U("编号"));
    // Read as a number, 0012 would come back as 12.
    EXPECT_EQ(s->Cell(1, 2), QVariant(U("0012")));
    EXPECT_EQ(s->Cell(1, 7), QVariant(U("012")));
}

// The sheet of an unchanged table brought back changes nothing: texts that look like numbers
// (a size "1.80", "0.10", an exponent form, leading zeros) stay as typed.
TEST_F(SimpleTableTest, AnUnchangedSheetComesBackUnchanged)
{
    Db().Execute(U("INSERT INTO 固定资产 (购买日期, 物品名称, 单价, 数量, 金额, 备注) VALUES (?, '1.80', 12.5, 2, 25, '0.10')"),
                 {QDateTime(QDate(2024, 1, 2), QTime(0, 0))});
    Db().Execute(U("INSERT INTO 固定资产 (物品名称, 单价, 备注) VALUES ('1E5', 0.5, '0012')"));
    Db().Execute(U("INSERT INTO 固定资产 (物品名称, 现价, 备注) VALUES ('-2.50', 3, '1e-3')"));
    // Every table is dumped, so a side effect outside 固定资产 would be noticed too.
    const QString before = DumpAllTables(Db());
    const SimpleTable::Table t = Load("固定资产");
    const QString path = m_home.File(U("out.xlsx"));
    ASSERT_TRUE(WriteGridWorkbook(path, {SimpleTable::ExportSheet(t, t.rows)}));
    CWorkbook book;
    ASSERT_TRUE(ReadWorkbook(path, book));
    // The sheet carries the keys, so the three rows update their own records; without them they
    // would be added a second time.
    const CSaveOutcome o = SimpleTable::Import(Db(), t, book);
    ASSERT_TRUE(o.Saved()) << o.message.toStdString();
    EXPECT_EQ(DumpAllTables(Db()), before);
    // Asks for the exact texts as well: 1.8 or 0.1 would not match.
    EXPECT_EQ(Db().QueryValue(U("SELECT COUNT(*) FROM 固定资产 WHERE 物品名称='1.80' AND 备注='0.10'")).toInt(), 1);
}

// A NUL in a text cell is refused before anything is written, with its field and row, on 存盘
// and on an import alike.
TEST_F(SimpleTableTest, ANulInATextCellIsRefusedWithItsField)
{
    Db().Execute(U("INSERT INTO 固定资产 (物品名称, 单价) VALUES ('桌子', 10)"));
    const QString before = DumpAllTables(Db());
    const SimpleTable::Table t = Load("固定资产");
    const QString nul = U("椅") + QChar(0) + U("子");
    QVector<QStringList> grid = t.rows;
    // A valid new row goes along with the bad cell; the dump compared at the end shows that it was
    // not stored on its own.
    grid << QStringList{U("2"), QString(), QString(), U("凳子")};
    grid[0][t.titles.indexOf(U("备注"))] = nul;
    const CSaveOutcome saved = SimpleTable::Save(Db(), t, grid);
    EXPECT_EQ(saved, SaveStatus::Refused);
    EXPECT_EQ(saved.field, U("备注"));
    // line is the index of the grid row, counted from 0.
    EXPECT_EQ(saved.line, 0);
    EXPECT_TRUE(saved.message.contains(U("备注:文本中有空字符(NUL)"))) << saved.message.toStdString();

    CWorkbook book;
    CSheet s;
    s.name = U("Sheet1");
    // The empty key makes this a row to be added. The titles are row 1 of the sheet, so the
    // message names row 2.
    s.rows = {{U("编号"), U("购买日期"), U("物品名称")}, {QVariant(), QVariant(), nul}};
    book.sheets << s;
    const CSaveOutcome imported = SimpleTable::Import(Db(), t, book);
    EXPECT_EQ(imported, SaveStatus::Refused);
    EXPECT_EQ(imported.field, U("物品名称"));
    EXPECT_TRUE(imported.message.contains(U("第2行"))) << imported.message.toStdString();
    EXPECT_EQ(DumpAllTables(Db()), before);
}

// A text's blanks at both ends are part of it: exported and imported, it is stored as it was.
TEST_F(SimpleTableTest, ATextComesBackWithItsBlanks)
{
    // The name is both padded and numeric; trimming or converting it would lose the blanks.
    Db().Execute(U("INSERT INTO 固定资产 (物品名称, 备注, 单价) VALUES ('  12 ', ' 旧 ', 10)"));
    const QString before = DumpAllTables(Db());
    const SimpleTable::Table t = Load("固定资产");
    const QString path = m_home.File(U("固定资产.xlsx"));
    ASSERT_TRUE(WriteGridWorkbook(path, {SimpleTable::ExportSheet(t, t.rows)}));
    CWorkbook book;
    ASSERT_TRUE(ReadWorkbook(path, book));
    ASSERT_TRUE(SimpleTable::Import(Db(), t, book));
    EXPECT_EQ(Value(U("SELECT 物品名称 FROM 固定资产")).toString(), U("  12 "));
    EXPECT_EQ(DumpAllTables(Db()), before);
}

TEST_F(SimpleTableTest, ImportAddsUpdatesAndStops)
{
    Db().Execute(U("INSERT INTO 固定资产 (编号, 物品名称, 单价) VALUES (5, '桌子', 10)"));
    const SimpleTable::Table t = Load("固定资产");
    // Wraps the rows in a workbook with one sheet; the first row must hold the titles.
    auto sheetOf = [](QVector<QVector<QVariant>> rows) {
        CWorkbook book;
        CSheet s;
        s.name = U("Sheet1");
        s.rows = std::move(rows);
        book.sheets << s;
        return book;
    };
    // Only the first four fields are present: a sheet need not carry every column of the table.
    QVector<QVariant> titles{U("编号"), U("购买日期"), U("物品名称"), U("单价")};
    // "abc" in 单价: nothing imported, the row named
    CSaveOutcome o = SimpleTable::Import(
        Db(), t, sheetOf({titles, {QVariant(), U("2024-1-2"), U("椅子"), 5.0}, {5.0, {}, U("大桌"), U("abc")}}));
    // The faulty row comes after a valid one, and still 椅子 is not added: a sheet is imported whole
    // or not at all.
    EXPECT_EQ(o.status, SaveStatus::Refused);
    EXPECT_TRUE(o.message.contains(U("第3行"))) << o.message.toStdString();
    EXPECT_EQ(Count("固定资产"), 1);

    // The row without a key is added and the one with key 5 updates 桌子. The empty row ends the
    // reading, so 不读 below it is ignored and two records remain.
    o = SimpleTable::Import(Db(), t,
                            sheetOf({titles,
                                     {QVariant(), U("2024-1-2"), U("椅子"), 5.0},
                                     {5.0, {}, U("大桌"), 12.5},
                                     {},
                                     {QVariant(), {}, U("不读"), 1.0}}));
    ASSERT_TRUE(o.Saved()) << o.message.toStdString();
    EXPECT_EQ(Count("固定资产"), 2);
    EXPECT_EQ(Value(U("SELECT 物品名称 FROM 固定资产 WHERE 编号=5")).toString(), U("大桌"));
    EXPECT_DOUBLE_EQ(Value(U("SELECT 单价 FROM 固定资产 WHERE 编号=5")).toDouble(), 12.5);
    EXPECT_EQ(Value(U("SELECT COUNT(*) FROM 固定资产 WHERE 物品名称='椅子'")).toInt(), 1);

    // A workbook without the sheet is answered with a message, not an exception.
    EXPECT_EQ(SimpleTable::Import(Db(), t, CWorkbook{}).message, U("打开 sheet1 失败!"));
}

} // namespace

// A number the workbook stores in the exponent form (0.00001 as 1e-05) is imported; a blank
// cell leaves its field as it is, as an empty one does.
TEST_F(SimpleTableTest, ImportReadsExponentFormsAndSkipsBlankCells)
{
    Db().Execute(U("INSERT INTO 固定资产 (编号, 物品名称, 单价, 现价) VALUES (5, '桌子', 10, 8)"));
    const SimpleTable::Table t = Load("固定资产");
    CWorkbook book;
    CSheet s;
    s.name = U("Sheet1");
    // The key arrives as the number 5.0 and must still find record 5. The blank cells cover a
    // date, a text and a number field.
    s.rows = {{U("编号"), U("购买日期"), U("物品名称"), U("单价"), U("数量"), U("金额"), U("现价")},
              {5.0, U(" "), U(" "), 0.00001, {}, {}, U(" ")}};
    book.sheets << s;
    const CSaveOutcome o = SimpleTable::Import(Db(), t, book);
    ASSERT_TRUE(o.Saved()) << o.message.toStdString();
    EXPECT_DOUBLE_EQ(Value(U("SELECT 单价 FROM 固定资产 WHERE 编号=5")).toDouble(), 0.00001);
    // The blank is neither refused as a bad number nor stored as 0.
    EXPECT_DOUBLE_EQ(Value(U("SELECT 现价 FROM 固定资产 WHERE 编号=5")).toDouble(), 8);
    EXPECT_EQ(Value(U("SELECT 物品名称 FROM 固定资产 WHERE 编号=5")).toString(), U("桌子"));
}
