// The monthly table's shared rules: who opens which table, the category filter, 保存 of
// changed and new rows, 删除 and 清零.
#include "StaffFixture.h"

#include "core/Rights.h"
#include "db/Recordset.h"
#include "support/SessionEnd.h"
#include "support/TableDump.h"
#include "support/TestEngine.h"

namespace {

// Exercises the rules shared by the monthly tables, mostly through one path: rows are inserted,
// Load gives a Table of texts, a copy of its rows is edited as the grid, and Save gets both. The
// Table serves as the picture of what was read, so Save can tell the changed rows and notice
// changes made elsewhere. Cells are addressed by grid column, where 1 is the record's key, 2 the
// number and 4 the name. Rights are checked without a database, and deleting and clearing first
// ask through m_ask.
class MonthTableTest : public StaffFixture {};

// The refusal depends on the table, the rights bits and the edition together. With the finance
// right alone 生产计划表 opens in the trading edition, while 生产计划月表 in the production edition also
// needs a warehouse bit. A table name outside the known ones is refused even to an administrator.
TEST(MonthTableRights, TableOfCases)
{
    struct Case {
        const char* table;
        int rights;
        bool trading;
        bool open;
    } cases[] = {
        {"员工考勤表", 0, true, true},           {"员工工资表", 0, false, true},
        {"员工加班表", RIGHT_SALES, false, true}, {"生产计划表", 0, true, false},
        {"生产计划表", RIGHT_FINANCE, true, true}, {"产品类别月销售统计", RIGHTS_ADMIN, false, true},
        {"生产计划月表", RIGHT_FINANCE, false, false}, // production edition: a warehouse bit too
        {"生产计划月表", RIGHT_FINANCE | WarehouseBit(0), false, true},
        {"产品类别月销售统计", RIGHT_DISPATCH | WarehouseBit(2), true, false},
        {"其它表", RIGHTS_ADMIN, true, false},
    };
    for (const Case& c : cases) {
        const QString refusal = MonthTable::RightsRefusal(MonthTable::ModeOf(U(c.table)), c.rights, c.trading);
        // An empty refusal means the table may be opened, so the text must be empty exactly when
        // the case says open.
        EXPECT_EQ(refusal.isEmpty(), c.open) << c.table << " " << c.rights << " " << c.trading;
        if (!c.open) {
            EXPECT_EQ(refusal, U("无此操作权限!"));
        }
    }
}

// A category selects itself and whatever begins with its text, and every character of it counts
// literally.
TEST_F(MonthTableTest, CategoryPathWithQuoteAndWildcardsFilters)
{
    Insert(U("员工考勤表"), {{"工号", U("1")}, {"员工类别", U("木工'车间%A")}, {"姓名", U("甲")}});
    Insert(U("员工考勤表"), {{"工号", U("2")}, {"员工类别", U("木工'车间%A组")}, {"姓名", U("乙")}});
    // This row tells a literal % from a wildcard: as a LIKE pattern, 木工'车间%A would match 木工'车间XA
    // too.
    Insert(U("员工考勤表"), {{"工号", U("3")}, {"员工类别", U("木工'车间XA")}, {"姓名", U("丙")}});
    Insert(U("员工考勤表"), {{"工号", U("4")}, {"员工类别", U("油漆")}, {"姓名", U("丁")}});
    EXPECT_EQ(Load("员工考勤表").rows.size(), 4);
    const MonthTable::Table t = Load("员工考勤表", U("木工'车间%A"));
    ASSERT_EQ(t.rows.size(), 2);
    EXPECT_EQ(t.rows[0][4], U("甲"));
    EXPECT_EQ(t.rows[1][4], U("乙"));
    // As a wildcard the underscore would stand for the quote after 木工 and find three rows; taken
    // literally it finds none.
    EXPECT_EQ(Load("员工考勤表", U("木工_")).rows.size(), 0);
}

// Checks the layout that the column numbers used in these tests rely on.
TEST_F(MonthTableTest, ColumnsAndZeroCells)
{
    Insert(U("员工工资表"), {{"工号", U("7")}, {"姓名", U("甲")}, {"工资基数", 0}, {"工龄工资", 12.5}});
    const MonthTable::Table t = Load("员工工资表");
    EXPECT_EQ(t.titles[0], U("序号"));
    EXPECT_EQ(t.titles[2], U("工号"));
    // A column of width 0 is out of sight but keeps its place, so the indexes of the columns after
    // it still count it.
    EXPECT_EQ(t.widths[1], 0);
    EXPECT_EQ(t.widths[3], 0);
    EXPECT_EQ(t.widths[4], 80);
    EXPECT_EQ(t.widths[17], 60);
    ASSERT_EQ(t.rows.size(), 1);
    EXPECT_EQ(t.rows[0][5], QString()) << "a number 0 shows an empty cell";
    EXPECT_EQ(t.rows[0][6], U("12.5"));
}

// Follows a new row through two saves: the first adds it and puts its key into the grid, the
// second finds it by that key.
TEST_F(MonthTableTest, SecondSaveUpdatesAndOnlyChangedRowsAreWritten)
{
    const qlonglong a = Insert(U("员工工资表"), {{"工号", U("1")}, {"姓名", U("甲")}, {"其它", 5}});
    Insert(U("员工工资表"), {{"工号", U("2")}, {"姓名", U("乙")}});
    MonthTable::Table t = Load("员工工资表");
    QVector<QStringList> grid = t.rows;
    // The row is as wide as the table and its key column stays empty, which is what makes it a new
    // row to Save.
    QStringList added(t.Columns());
    added[2] = U("3");
    added[4] = U("丙");
    // Column 10 is 其它. It is the only amount in this row, so 应发 must come out as the same 100.
    added[10] = U("100");
    grid << added;
    ASSERT_TRUE(MonthTable::Save(Db(), t, grid, 3));
    EXPECT_EQ(Count(U("员工工资表")), 3);
    EXPECT_FALSE(grid[2][1].isEmpty()) << "the new key is shown";
    EXPECT_EQ(Num(U("SELECT 应发 FROM 员工工资表 WHERE 工号='3'")), 100);
    // Nobody typed in this row, but it was inserted with 其它 5 and no 应发. The save works out 应发 as
    // 5, which differs from what was read, so the row is written.
    EXPECT_EQ(Num(U("SELECT 应发 FROM 员工工资表 WHERE 编号=?"), {a}), 5) << "the recomputation counts as a change";

    // a second save of the same grid updates the same records
    t = Load("员工工资表");
    // The grid still has the key from the first save, while t has been loaded again and now knows
    // the third record. Without the key this edit would add a fourth row.
    grid[2][10] = U("150");
    ASSERT_TRUE(MonthTable::Save(Db(), t, grid, 3));
    EXPECT_EQ(Count(U("员工工资表")), 3);
    EXPECT_EQ(Num(U("SELECT 其它 FROM 员工工资表 WHERE 工号='3'")), 150);
}

// Save compares the fields it is about to change with the values read before, and one mismatch
// refuses the whole save.
TEST_F(MonthTableTest, RowChangedElsewhereIsRefusedAndNothingWritten)
{
    Insert(U("员工考勤表"), {{"工号", U("1")}, {"姓名", U("甲")}});
    Insert(U("员工考勤表"), {{"工号", U("2")}, {"姓名", U("乙")}});
    const MonthTable::Table t = Load("员工考勤表");
    QVector<QStringList> grid = t.rows;
    grid[0][5] = U("2");
    grid[1][5] = U("2");
    // Stands in for another workstation: the field that grid[1] changes no longer has the value t
    // was loaded with.
    Db().Execute(U("UPDATE 员工考勤表 SET \"1日\"=1 WHERE 工号='2'"));
    const CSaveOutcome o = MonthTable::Save(Db(), t, grid, 1);
    EXPECT_EQ(o.status, SaveStatus::Refused);
    EXPECT_EQ(o.message, U("数据已被其他用户修改，请刷新后再试"));
    // The line counts from 0, so 1 is the second row, 工号 2.
    EXPECT_EQ(o.line, 1);
    // The first row had no conflict of its own, yet it is not written either: a save goes through
    // whole or not at all.
    EXPECT_EQ(Num(U("SELECT \"1日\" FROM 员工考勤表 WHERE 工号='1'")), 0) << "nothing is written";
    // a change of another field of the row does not stand in the way
    Db().Execute(U("UPDATE 员工考勤表 SET \"1日\"=0, \"2日\"=1 WHERE 工号='2'"));
    // 1日 was left out when the row was inserted and is now 0; the save has to take that as the
    // value it read. The change to 2日 does not matter because the grid did not touch it.
    EXPECT_TRUE(MonthTable::Save(Db(), t, grid, 1));
    EXPECT_EQ(Num(U("SELECT \"1日\" FROM 员工考勤表 WHERE 工号='2'")), 2);
}

// A long table's changed rows are all written, and a row deleted elsewhere meanwhile is
// added again.
TEST_F(MonthTableTest, EveryChangedRowOfALongTableIsWritten)
{
    // An odd number of rows, so that the changed ones, every second row from the first, include
    // the last.
    const int rows = 1203;
    {
        // One unit of work around all the inserts. It ends with this block, before the table is
        // loaded.
        CUnitOfWork work(Db());
        for (int i = 1; i <= rows; ++i)
            Insert(U("员工考勤表"), {{"工号", QString::number(i)}, {"姓名", U("工%1").arg(i)}});
        work.Commit();
    }
    const MonthTable::Table t = Load("员工考勤表");
    ASSERT_EQ(t.rows.size(), rows);
    QVector<QStringList> grid = t.rows;
    for (int r = 0; r < rows; r += 2)
        grid[r][5] = U("2");
    // 工号 601 sits at index 600, one of the edited rows, so the save meets a changed row whose
    // record is gone.
    Db().Execute(U("DELETE FROM 员工考勤表 WHERE 工号='601'"));
    ASSERT_TRUE(MonthTable::Save(Db(), t, grid, 1));
    EXPECT_EQ(Count(U("员工考勤表")), rows);
    // Indexes 0, 2, … 1202 were edited, which makes (1203 + 1) / 2 = 602 rows, the one added again
    // among them.
    EXPECT_EQ(Count(U("员工考勤表"), U("\"1日\"=2")), (rows + 1) / 2);
    EXPECT_EQ(Num(U("SELECT \"1日\" FROM 员工考勤表 WHERE 工号='601'")), 2) << "added again";
    // 工号 1202 sits at the odd index 1201 and was not edited.
    EXPECT_EQ(Num(U("SELECT \"1日\" FROM 员工考勤表 WHERE 工号='1202'")), 0);
}

// The refusal carries the field's name and the text as typed, so the user can find the cell;
// column 11 is 扣费.
TEST_F(MonthTableTest, BadNumberIsRefusedWithItsRowAndField)
{
    Insert(U("员工工资表"), {{"工号", U("1")}, {"姓名", U("甲")}});
    const MonthTable::Table t = Load("员工工资表");
    QVector<QStringList> grid = t.rows;
    grid[0][11] = U("12a");
    const CSaveOutcome o = MonthTable::Save(Db(), t, grid, 1);
    EXPECT_EQ(o.status, SaveStatus::Refused);
    EXPECT_EQ(o.field, U("扣费"));
    EXPECT_TRUE(o.message.contains(U("12a")));
}

TEST_F(MonthTableTest, DeleteAsksAndDeletesTheRowsOwnRecord)
{
    Insert(U("员工考勤表"), {{"工号", U("1")}, {"姓名", U("甲")}});
    Insert(U("员工考勤表"), {{"工号", U("2")}, {"姓名", U("乙")}});
    const MonthTable::Table t = Load("员工考勤表");
    // Rows are counted here as the grid shows them, with the titles as row 0. Row 1 is therefore
    // t.rows[0], the record of 甲.
    EXPECT_EQ(MonthTable::DeleteRow(Db(), t, t.rows, 0, m_ask).message, U("请选择要删除的行！"));
    m_ask.answers = {IDNO};
    EXPECT_EQ(MonthTable::DeleteRow(Db(), t, t.rows, 1, m_ask).status, SaveStatus::Stopped);
    EXPECT_EQ(Count(U("员工考勤表")), 2);
    // No new answer is set after the IDNO above, so this deletion relies on m_ask agreeing once
    // its list is used up.
    EXPECT_TRUE(MonthTable::DeleteRow(Db(), t, t.rows, 1, m_ask));
    EXPECT_EQ(m_ask.asked.last(), U("确实要删除吗？"));
    // a second press on the same (unrefreshed) row deletes nothing more
    EXPECT_TRUE(MonthTable::DeleteRow(Db(), t, t.rows, 1, m_ask));
    // The old rows still show 甲 at row 1. The deletion goes by the key in that row; by position it
    // would now have taken 乙.
    EXPECT_EQ(Count(U("员工考勤表")), 1);
    EXPECT_EQ(Value(U("SELECT 姓名 FROM 员工考勤表")).toString(), U("乙"));
}

// Clearing is wider than one row but still bound twice: to the records under the table's category
// filter and to the fields its mode allows.
TEST_F(MonthTableTest, ClearSetsTheModesFieldsUnderTheFilter)
{
    Insert(U("员工工资表"), {{"工号", U("1")}, {"员工类别", U("木工")}, {"工资基数", 3000}, {"工龄工资", 10}, {"应发", 9}, {"实发", 8}});
    Insert(U("员工工资表"), {{"工号", U("2")}, {"员工类别", U("油漆")}, {"工龄工资", 10}});
    m_ask.answers = {IDYES};
    ASSERT_TRUE(MonthTable::Clear(Db(), Load("员工工资表", U("木工")), m_ask));
    EXPECT_EQ(m_ask.asked.last(), U("确实要清空所有数据吗？"));
    // The rate is a setting and not a month's figure, so clearing leaves it at 3000 while 工龄工资 and
    // 应发 go to 0.
    EXPECT_EQ(Num(U("SELECT 工资基数 FROM 员工工资表 WHERE 工号='1'")), 3000);
    EXPECT_EQ(Num(U("SELECT 工龄工资 FROM 员工工资表 WHERE 工号='1'")), 0);
    EXPECT_EQ(Num(U("SELECT 应发 FROM 员工工资表 WHERE 工号='1'")), 0);
    EXPECT_EQ(Num(U("SELECT 实发 FROM 员工工资表 WHERE 工号='1'")), 8) << "the last field stays";
    EXPECT_EQ(Num(U("SELECT 工龄工资 FROM 员工工资表 WHERE 工号='2'")), 10) << "outside the filter";

    // In the sales table the days and 小计 belong to the month and are cleared, while 合计 runs on and
    // keeps its 30.
    Insert(U("产品类别月销售统计"), {{"产品类别", U("桌")}, {"1日", 3}, {"小计", 3}, {"合计", 30}});
    ASSERT_TRUE(MonthTable::Clear(Db(), Load("产品类别月销售统计"), m_ask));
    EXPECT_EQ(Num(U("SELECT 小计 FROM 产品类别月销售统计")), 0);
    EXPECT_EQ(Num(U("SELECT 合计 FROM 产品类别月销售统计")), 30);
}

} // namespace

// The workstation's own server session ends before the payroll's save or in the middle of
// its writes: the save says in Chinese that it did not complete and changes nothing; saved
// again without a restart, it goes through.
TEST_F(MonthTableTest, AnEndedServerSessionIsToldInChineseAndTheNextSaveGoesThrough)
{
    // Skipping leaves the test at once; the steps below need a PostgreSQL session that can be
    // ended from outside.
    if (!TestEngine::IsPg())
        GTEST_SKIP() << "a server's session";
    Insert(U("员工工资表"), {{"工号", U("1")}, {"姓名", U("甲")}, {"其它", 5}});
    Insert(U("员工工资表"), {{"工号", U("2")}, {"姓名", U("乙")}});
    // the save's first statement is its unit of work's: it meets the ended session there
    for (auto [atWrite, told] : {std::pair{0, SessionEndTold::WorkLost}, {1, SessionEndTold::WorkLost},
                                 {2, SessionEndTold::WorkLost}}) {
        // Names the round in a failure message, as the checks are the same in all three.
        SCOPED_TRACE(atWrite);
        // Each round ends with a save that succeeds, so the next has to start from the rows as
        // they are then.
        const MonthTable::Table t = Load("员工工资表");
        QVector<QStringList> grid = t.rows;
        // Adding atWrite gives new amounts in each round: 100 and 200, then 101 and 201, then 102
        // and 202. With equal amounts the later rounds would have no changed rows to write.
        grid[0][10] = QString::number(100 + atWrite);
        grid[1][10] = QString::number(200 + atWrite);
        const QString before = DumpAllTables(Db());
        const CSaveOutcome out = WithSessionEnded(Db(), atWrite, [&] { return MonthTable::Save(Db(), t, grid, 3); });
        EXPECT_EQ(out.status, SaveStatus::Failed);
        EXPECT_EQ(ToldOf(out.message), told) << out.message.toStdString();
        // Even when the session ends after a row was written, that write must not remain.
        EXPECT_EQ(DumpAllTables(Db()), before);
        // The same t and grid are used again: the failed save left nothing behind that would make
        // them look out of date.
        const CSaveOutcome saved = MonthTable::Save(Db(), t, grid, 3);
        EXPECT_TRUE(saved.Saved()) << saved.message.toStdString();
        EXPECT_EQ(Num(U("SELECT 其它 FROM 员工工资表 WHERE 工号='2'")), 200 + atWrite);
    }
}
