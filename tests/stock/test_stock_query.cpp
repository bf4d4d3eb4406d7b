// The movement query list: opening and rights, totals and the rows listed, searches,
// switches, months, saving, deleting, progress, print and Excel.
#include "test_stock_query_fixture.h"

#include "common/PrintGlobals.h"
#include "common/Spreadsheet.h"
#include "core/TextFile.h"

namespace {

// Drives the query model as its screen would: a test inserts movements, puts search values into
// the model's fields and calls an action such as Open, ContentQuery or DateQuery, then checks the
// grid, totals, button states, messages and stored rows. Today is fixed at 9 March 2024, so day
// positions in the chart are known. Row counts include the title row, so n listed movements give n
// + 1. A long list can arrive in parts: the first rows at once, the rest through FinishFill, the
// totals and chart through ApplyFigures.
class StockQueryTest : public StockQueryFixture {};

TEST_F(StockQueryTest, EmptyResultGivesTheTitleRowAndNoTotals)
{
    const qlonglong p = Product(0, 0.5);
    ASSERT_TRUE(OpenProduct(p, 0.5));
    EXPECT_EQ(m_model.m_nRowCount, 1);
    EXPECT_EQ(m_grid.GetRows(), 1);
    EXPECT_EQ(m_model.m_dInQty + m_model.m_dOutQty + m_model.m_dInAmount + m_model.m_dOutAmount, 0);
    // Without movements the balance is 0 against 0.5 in the warehouse; the difference truncates to
    // 0, so there is nothing to reconcile.
    EXPECT_FALSE(m_model.m_ctl.reconcileEnabled);
    EXPECT_TRUE(m_model.m_ctl.reconcileVisible);
    EXPECT_EQ(m_model.m_strQuery, U("")); // the balance clears it
    EXPECT_EQ(m_grid.GetCellText(0, 3), U("日期"));
}

TEST_F(StockQueryTest, RowWithoutADateIsCountedButNotListed)
{
    const qlonglong p = Product();
    Move(p, "2024-03-01", "入库", 10, 2.5);
    Move(p, "", "入库", 4, 1);
    Move(p, "2024-03-02", "出库", 3, 2);
    Move(p, "2024-03-03", "调库", 7, 1); // neither in nor out: listed, not totalled
    ASSERT_TRUE(OpenProduct(p, 11));
    // The title row and three dated movements make 4. The undated one still counts in the totals:
    // 10 + 4 = 14 pieces in, worth 10 × 2.5 + 4 × 1 = 29.
    EXPECT_EQ(m_model.m_nRowCount, 4);
    EXPECT_DOUBLE_EQ(m_model.m_dInQty, 14);
    EXPECT_DOUBLE_EQ(m_model.m_dInAmount, 29);
    EXPECT_DOUBLE_EQ(m_model.m_dOutQty, 3);
    EXPECT_DOUBLE_EQ(m_model.m_dOutAmount, 6);
    // the rows of stock-in are light green, the others dark green; the row number column keeps its colour
    EXPECT_EQ(m_grid.GetCellBkColor(1, 3), QColor(204, 232, 207));
    EXPECT_EQ(m_grid.GetCellBkColor(2, 3), QColor(70, 160, 80));
    EXPECT_FALSE(m_grid.GetCellBkColor(1, 0).isValid());
}

TEST_F(StockQueryTest, ReconcileSwitchTruncatesTheDifference)
{
    // Each product has 10 pieces moved in, and the switch is on when the whole part of the
    // difference is not 0. 10.6 gives 0.6 and 9.5 gives -0.5, both cut to 0; 11 gives 1, and 8.9
    // gives -1.1, cut to -1. Rounding 0.6 up or -0.5 down would turn the switch on for less than
    // one piece.
    const struct {
        double warehouse;
        bool enabled;
    } cases[] = {{10.6, false}, {9.5, false}, {11, true}, {8.9, true}};
    for (const auto& c : cases) {
        CStockQueryModel model;
        CChoiceGridCtrl grid;
        model.SetGrid(&grid);
        const qlonglong p = Product(0, c.warehouse);
        Move(p, "2024-03-01", "入库", 10);
        model.m_strProductCode = QString::number(p);
        model.m_dWarehouseCount = c.warehouse;
        ASSERT_TRUE(model.Open());
        EXPECT_EQ(model.m_ctl.reconcileEnabled, c.enabled) << c.warehouse;
    }
}

TEST_F(StockQueryTest, RightsAndWarehousesDecideWhatIsListed)
{
    const qlonglong p = Product();
    Move(p, "2024-03-01", "入库", 1, 0, "椅子", "001");
    Move(p, "2024-03-01", "入库", 2, 0, "椅子", "002");
    g_nRights = RIGHT_STOCK_BILLS | WarehouseBit(0);
    EXPECT_FALSE(m_model.Open());
    EXPECT_EQ(m_messages.last(), U("无此操作权限!"));

    g_nRights = RIGHT_STOCK_QUERY;
    m_messages.clear();
    theApp.m_bTradingEdition = false;
    EXPECT_FALSE(m_model.Open()); // no warehouse, production edition
    theApp.m_bTradingEdition = true;
    ASSERT_TRUE(m_model.Open()); // the trading edition lets him in: an empty list
    EXPECT_EQ(m_model.m_nRowCount, 1);

    g_nRights = RIGHT_STOCK_QUERY | WarehouseBit(1);
    ASSERT_TRUE(m_model.Open());
    EXPECT_EQ(Column(MS_QTY), QStringList{U("2")});
    EXPECT_FALSE(m_model.m_ctl.deleteVisible);
    g_nRights = RIGHTS_ADMIN;
    ASSERT_TRUE(m_model.Open());
    EXPECT_EQ(m_model.m_nRowCount, 3);
    EXPECT_TRUE(m_model.m_ctl.deleteVisible);
}

TEST_F(StockQueryTest, ContentQuerySplitsAtItsSeparators)
{
    const qlonglong p = Product();
    Move(p, "2024-03-01", "入库", 1, 0, "红木椅");
    Move(p, "2024-03-02", "入库", 2, 0, "红木桌");
    Move(p, "2024-03-03", "入库", 3, 0, "松木椅");
    Move(p, "2024-03-04", "入库", 4, 0, "松木柜");
    Move(p, "2024-03-05", "入库", 5, 0, ",椅");
    ASSERT_TRUE(m_model.Open());
    // A comma joins words that must both occur, a full-width semicolon separates alternatives. A
    // comma at the very start is searched as an ordinary character, hence the name ",椅" alone.
    // With both signs the semicolon alone splits: "红木，桌；椅" looks for the literal text "红木，桌",
    // which no name holds, or for 椅, so 红木桌 is missing from the result.
    const struct {
        const char* text;
        QStringList names;
    } cases[] = {
        {"红木，椅", {U("红木椅")}},
        {"红木；椅", {U("红木椅"), U("红木桌"), U("松木椅"), U(",椅")}},
        {",椅", {U(",椅")}},
        {"红木，桌；椅", {U("红木椅"), U("松木椅"), U(",椅")}},
        {"红木,桌", {U("红木桌")}},
    };
    m_model.m_strFrom = U("2024-3-01");
    m_model.m_strTo = U("2024-3-9");
    for (const auto& c : cases) {
        m_model.m_strQuery = U(c.text);
        ASSERT_TRUE(m_model.ContentQuery());
        EXPECT_EQ(Column(MS_NAME), c.names) << c.text;
    }
    // kept rows only are totalled; the buttons of the one-product repairs are off
    m_model.m_strQuery = U("松木");
    ASSERT_TRUE(m_model.ContentQuery());
    EXPECT_DOUBLE_EQ(m_model.m_dInQty, 7);
    EXPECT_FALSE(m_model.m_ctl.saveBalanceEnabled);
}

TEST_F(StockQueryTest, DateBoxesAreStrictAndTheRangeIncludesItsLastDay)
{
    const qlonglong p = Product();
    Move(p, "2024-03-01", "入库", 1);
    // A movement in the evening of the last day lies after its midnight, so a comparison with the
    // bare date 2024-3-9 would lose it.
    Move(p, "2024-03-09 18:30:00", "出库", 2);
    Move(p, "2024-03-10", "入库", 4);
    ASSERT_TRUE(m_model.Open());
    m_model.m_strFrom = U("2024-3-01");
    m_model.m_strTo = U("2024-3-9");
    ASSERT_TRUE(m_model.DateQuery());
    EXPECT_EQ(Column(MS_QTY), (QStringList{U("1"), U("2")}));
    EXPECT_FALSE(m_model.m_ctl.stocktakeEnabled);

    // The switch is set directly, without OutOnly, to show that DateQuery itself heeds it together
    // with the range.
    m_model.m_bOutOnly = true;
    ASSERT_TRUE(m_model.DateQuery());
    EXPECT_EQ(Column(MS_QTY), QStringList{U("2")});
    m_model.m_bOutOnly = false;

    // The flag picks the query to run, since the two word their messages differently: DateQuery
    // says 日期1格式不对！ and ContentQuery 日期格1式不对！. The bad values are trailing text, a day that
    // February 2024 lacks, a year in last place and a trailing quote.
    const struct {
        const char* from;
        const char* to;
        bool content;
        const char* message;
    } bad[] = {{"2024-3-1 x", "2024-3-9", false, "日期1格式不对！"},
               {"2024-3-1", "2024-2-30", false, "日期2格式不对！"},
               {"3-1-2024", "2024-3-9", true, "日期格1式不对！"},
               {"2024-3-1", "2024-3-9'", true, "日期格2式不对！"}};
    for (const auto& b : bad) {
        m_messages.clear();
        m_model.m_strFrom = U(b.from);
        m_model.m_strTo = U(b.to);
        EXPECT_FALSE(b.content ? m_model.ContentQuery() : m_model.DateQuery());
        EXPECT_EQ(m_messages, QStringList{U(b.message)});
    }
    // Slashes, one-digit parts and a time are accepted, but an hour of 25 is not.
    EXPECT_TRUE(ParseBoxDate(U("2024/3/9 8:05")).isValid());
    EXPECT_FALSE(ParseBoxDate(U("2024-3-9 25:00")).isValid());
}

TEST_F(StockQueryTest, ClickedCellsBuildAnAndPair)
{
    const qlonglong p = Product();
    Move(p, "2024-03-01", "入库", 1, 0, "桌");
    Move(p, "2024-03-02", "入库", 1, 0, "椅");
    Move(p, "2024-03-03", "入库", 1, 0, "柜");
    ASSERT_TRUE(m_model.Open());
    const int col = m_model.m_nFieldColumn[MS_NAME];
    m_model.m_strQuery.clear();
    m_model.CellEntered(0, col); // the title row does nothing
    EXPECT_FALSE(m_model.m_ctl.deleteEnabled);
    m_model.CellEntered(1, col);
    m_model.CellEntered(2, col);
    EXPECT_EQ(m_model.m_strQuery, U("桌,椅"));
    // The query keeps the last two clicks, so the third pushes 桌 out. The comma between them makes
    // ContentQuery look for rows with both words.
    m_model.CellEntered(3, col);
    EXPECT_EQ(m_model.m_strQuery, U("椅,柜"));
    EXPECT_TRUE(m_model.m_ctl.deleteEnabled);
}

TEST_F(StockQueryTest, InAndOutSwitchesExcludeEachOther)
{
    const qlonglong p = Product();
    Move(p, "2023-03-01", "入库", 1);
    Move(p, "2024-03-02", "出库", 2);
    ASSERT_TRUE(m_model.Open());
    m_model.OutOnly(true);
    EXPECT_EQ(Column(MS_QTY), QStringList{U("2")});
    m_model.InOnly(true);
    // Setting one switch clears the other; with both on, no movement could match.
    EXPECT_FALSE(m_model.m_bOutOnly);
    EXPECT_EQ(Column(MS_QTY), QStringList{U("1")}); // no date range
    m_model.InOnly(false);
    EXPECT_EQ(m_model.m_nRowCount, 3);
}

TEST_F(StockQueryTest, MonthButtons)
{
    // The year and month of the from box decide and its day is dropped: 2024-12-5 goes to
    // 2025-1-1. The cases cross the year in both directions and reach February with 29 days in
    // 2024 and 28 in 2023. Results carry no leading zeros.
    const struct {
        const char* from;
        bool next;
        const char* newFrom;
        const char* newTo;
    } cases[] = {{"2024-1-01", false, "2023-12-1", "2023-12-31"},
                 {"2024-11-01", true, "2024-12-1", "2024-12-31"},
                 {"2024-3-01", false, "2024-2-1", "2024-2-29"},
                 {"2024-12-5", true, "2025-1-1", "2025-1-31"},
                 {"2023-3-1", false, "2023-2-1", "2023-2-28"}};
    for (const auto& c : cases) {
        m_model.m_strFrom = U(c.from);
        c.next ? m_model.NextMonth() : m_model.PrevMonth();
        EXPECT_EQ(m_model.m_strFrom, U(c.newFrom)) << c.from;
        EXPECT_EQ(m_model.m_strTo, U(c.newTo)) << c.from;
    }
}

TEST_F(StockQueryTest, SaveWritesEditedCellsOnlyAndNeedsTheStockRight)
{
    const qlonglong p = Product();
    const qlonglong a = Move(p, "2024-03-01", "入库", 5);
    Move(p, "2024-03-02", "入库", 6);
    ASSERT_TRUE(m_model.Open());
    const int reasonCol = m_model.m_nFieldColumn[MS_REASON];
    const int qtyCol = m_model.m_nFieldColumn[MS_QTY];
    m_grid.SetCellText(1, reasonCol, U("改了"));
    m_model.CellEdited(1, reasonCol);
    m_grid.SetCellText(1, qtyCol, QString()); // cleared: the stored value stays
    m_model.CellEdited(1, qtyCol);
    EXPECT_TRUE(m_model.m_ctl.saveEnabled);
    // another workstation changes the quantity of the second row meanwhile
    Db().Execute(U("UPDATE 出入库明细 SET 数量=9 WHERE 序号<>?"), {a});

    // Without the stock bill right Save refuses and the stored reason stays 测试, which Move wrote;
    // the pending edit survives for the second attempt.
    g_nRights = RIGHT_STOCK_QUERY | WarehouseBit(0);
    EXPECT_FALSE(m_model.Save());
    EXPECT_EQ(m_messages.last(), U("无此操作权限!"));
    EXPECT_EQ(Db().QueryValue(U("SELECT 理由 FROM 出入库明细 WHERE 序号=?"), {a}).toString(), U("测试"));

    g_nRights = RIGHT_STOCK_QUERY | RIGHT_STOCK_BILLS | WarehouseBit(0);
    ASSERT_TRUE(m_model.Save());
    EXPECT_EQ(Db().QueryValue(U("SELECT 理由 FROM 出入库明细 WHERE 序号=?"), {a}).toString(), U("改了"));
    EXPECT_DOUBLE_EQ(Db().QueryValue(U("SELECT 数量 FROM 出入库明细 WHERE 序号=?"), {a}).toDouble(), 5);
    // The list was read while this row held 6; the stored 9 proves that cells nobody edited are
    // not written back over another workstation's change.
    EXPECT_DOUBLE_EQ(Db().QueryValue(U("SELECT 数量 FROM 出入库明细 WHERE 序号<>?"), {a}).toDouble(), 9);
    EXPECT_FALSE(m_model.m_ctl.saveEnabled);
}

TEST_F(StockQueryTest, DeleteAsksAndRemovesTheRowByItsKey)
{
    const qlonglong p = Product();
    Move(p, "2024-03-01", "入库", 5);
    const qlonglong b = Move(p, "2024-03-02", "入库", 6);
    ASSERT_TRUE(m_model.Open());
    EXPECT_FALSE(m_model.DeleteRow(0));
    EXPECT_EQ(m_messages.last(), U("请选择要删除的行！"));
    // The message hook returns IDOK when no answer is queued, so a yes or no has to be queued
    // before the call that asks.
    Answer({IDNO});
    EXPECT_FALSE(m_model.DeleteRow(2));
    EXPECT_EQ(Count("出入库明细"), 2);
    Answer({IDYES});
    ASSERT_TRUE(m_model.DeleteRow(2));
    EXPECT_EQ(m_messages.last(), U("删除数据后会导致统计不正确，确实要删除吗？"));
    EXPECT_EQ(Count("出入库明细"), 1);
    EXPECT_EQ(Db().QueryValue(U("SELECT COUNT(*) FROM 出入库明细 WHERE 序号=?"), {b}).toInt(), 0);
    EXPECT_EQ(m_model.m_nRowCount, 2);
    g_nRights = RIGHT_STOCK_QUERY | RIGHT_STOCK_BILLS;
    EXPECT_FALSE(m_model.DeleteRow(1));
    EXPECT_EQ(Count("出入库明细"), 1);
}

TEST_F(StockQueryTest, RowsAfterADeletedOneKeepShowingAndSavingTheirOwnMovements)
{
    const qlonglong p = Product();
    const qlonglong a = Move(p, "2024-03-01", "入库", 1);
    Move(p, "2024-03-02", "出库", 2);
    const qlonglong c = Move(p, "2024-03-03", "入库", 3);
    ASSERT_TRUE(m_model.Open());
    Answer({IDYES});
    ASSERT_TRUE(m_model.DeleteRow(2));
    // c has moved up from row 3 to row 2, and its key, quantity, row number and colour must move
    // with it; before, row 2 was a 出库 row with the other colour.
    EXPECT_EQ(Column(MS_KEY), (QStringList{QString::number(a), QString::number(c)}));
    EXPECT_EQ(Column(MS_QTY), (QStringList{U("1"), U("3")}));
    EXPECT_EQ(m_grid.GetCellText(2, 0), U("2"));
    EXPECT_EQ(m_grid.GetRowBkColor(2), m_grid.GetRowBkColor(1)); // both 入库

    const int reasonCol = m_model.m_nFieldColumn[MS_REASON];
    m_grid.SetCellText(2, reasonCol, U("改了"));
    // An edit in row 2 must now be saved under the key of c; a key remembered by the old row
    // position would belong to the deleted movement.
    m_model.CellEdited(2, reasonCol);
    ASSERT_TRUE(m_model.Save());
    EXPECT_EQ(Db().QueryValue(U("SELECT 理由 FROM 出入库明细 WHERE 序号=?"), {c}).toString(), U("改了"));
    Answer({IDYES});
    ASSERT_TRUE(m_model.DeleteRow(1));
    EXPECT_EQ(Column(MS_KEY), QStringList{QString::number(c)});
    EXPECT_EQ(Column(MS_REASON), QStringList{U("改了")});
}

TEST_F(StockQueryTest, ProgressWrapsAboveAThousandRows)
{
    const qlonglong p = Product();
    {
        CUnitOfWork work(Db());
        for (int i = 0; i < 1030; ++i)
            Move(p, "2024-03-01", "入库", 1);
        work.Commit();
    }
    QVector<int> seen;
    m_model.m_pfnProgress = [&](int percent) { seen << percent; };
    ASSERT_TRUE(m_model.Open());
    ASSERT_FALSE(seen.isEmpty());
    EXPECT_EQ(seen.last(), 0);
    // 100 itself is still reported and wrapping starts above it: row 1019 divided by 10 is 101 in
    // whole numbers, and less 100 that gives 1.
    EXPECT_EQ(*std::max_element(seen.begin(), seen.end()), 100);
    EXPECT_EQ(seen[1019], 1); // row 1019: 101 wraps to 1
    EXPECT_EQ(m_model.m_nRowCount, 1031);
}

TEST_F(StockQueryTest, PrintMarksItsColumnsAndExcelSkipsHiddenOnes)
{
    const qlonglong p = Product();
    Move(p, "2024-03-01", "入库", 5);
    Db().Execute(U("UPDATE 出入库明细 SET 单据编号='007'"));
    ASSERT_TRUE(m_model.Open());
    // PreparePrint leaves its results in shared places: the grid's window text as the title,
    // g_nPrintColumn for each grid column, with 0 where a column is not marked, and a file of
    // widths in the data folder.
    m_model.PreparePrint();
    EXPECT_EQ(m_grid.GetWindowText(), U("出入库单"));
    EXPECT_EQ(g_nPrintColumn[m_model.m_nFieldColumn[MS_DATE]], 300);
    EXPECT_EQ(g_nPrintColumn[m_model.m_nFieldColumn[MS_UNIT]], 1);
    EXPECT_EQ(g_nPrintColumn[m_model.m_nFieldColumn[MS_KEY]], 0);
    EXPECT_TRUE(QFile::exists(theApp.m_strDataDir + U("打印出入库查询列表宽.txt")));

    const QString path = m_home.File(U("q.xlsx"));
    ASSERT_TRUE(m_model.ExportExcel(path));
    CWorkbook book;
    ASSERT_TRUE(ReadWorkbook(path, book));
    const CSheet& s = book.sheets[0];
    EXPECT_EQ(CellText(s.Cell(0, 0)), U("日期")); // 序号, 出入库单编码 hidden
    // Hidden columns are left out of the sheet, so grid positions do not fit it and the column is
    // found by its title; -1 stays if it is missing.
    int docCol = -1;
    for (int c = 0; c < s.rows[0].size(); ++c)
        if (CellText(s.Cell(0, c)) == U("单据编号"))
            docCol = c;
    ASSERT_GE(docCol, 0);
    EXPECT_EQ(s.Cell(1, docCol).toString(), U("007"));

    EXPECT_FALSE(m_model.ExportExcel(m_home.File(U("no/such/folder/q.xlsx"))));
    EXPECT_EQ(m_messages.last(), U("Cannot   start   Excel."));
}

} // namespace

namespace {

TEST_F(StockQueryTest, FirstScreenAtOnceTheRestAfterwardsWithEdits)
{
    const qlonglong p = Product();
    for (int i = 1; i <= 5; ++i)
        Move(p, QStringLiteral("2024-03-0%1").arg(i).toUtf8().constData(), "入库", i, 2);
    Move(p, "2024-03-09", "出库", 100, 1);
    // Two rows are listed at once, which with the title row makes 3, while the totals cover all
    // six movements: 1 + 2 + 3 + 4 + 5 = 15 in, at price 2 worth 30.
    m_model.m_nFirstScreen = 2;
    ASSERT_TRUE(m_model.Open());
    EXPECT_TRUE(m_model.IsFillPending());
    EXPECT_EQ(m_model.m_nRowCount, 3);
    // the totals and the chart are those of the whole list
    EXPECT_DOUBLE_EQ(m_model.m_dInQty, 15);
    EXPECT_DOUBLE_EQ(m_model.m_dInAmount, 30);
    EXPECT_DOUBLE_EQ(m_model.m_dOutQty, 100);
    // Months are indexed by their number, so March is 3, whereas the chart's days count from 0 for
    // 1 January.
    EXPECT_EQ(m_model.m_chart.m_dMonthIn[3], 15);
    const int reasonCol = m_model.m_nFieldColumn[MS_REASON];
    // Row 2 holds quantity 2. The edit is made before the other rows arrive, and completing the
    // list must not overwrite it.
    m_grid.SetCellText(2, reasonCol, U("改了"));
    m_model.CellEdited(2, reasonCol);
    ASSERT_TRUE(m_model.Save()); // completes the list first, keeping the edit
    EXPECT_FALSE(m_model.IsFillPending());
    EXPECT_EQ(m_model.m_nRowCount, 7);
    EXPECT_EQ(Column(MS_QTY), (QStringList{U("1"), U("2"), U("3"), U("4"), U("5"), U("100")}));
    EXPECT_EQ(Db().QueryValue(U("SELECT COUNT(*) FROM 出入库明细 WHERE 理由=?"), {U("改了")}).toInt(), 1);
    EXPECT_EQ(Db().QueryValue(U("SELECT 数量 FROM 出入库明细 WHERE 理由=?"), {U("改了")}).toInt(), 2);
}

TEST_F(StockQueryTest, ChartOfThisYearHasOnePointPerDayWithMovements)
{
    const qlonglong p = Product();
    // several movements a day at different times, in and out, on five days of this year
    const char* stamps[] = {"2024-01-02 08:00:00", "2024-01-02 09:30:00", "2024-01-02 17:45:10",
                            "2024-02-29 10:00:00", "2024-02-29 10:00:01", "2024-03-01 00:00:00",
                            "2024-03-08 23:59:59", "2024-03-08 12:00:00", "2024-03-09 07:00:00"};
    int n = 0;
    for (const char* stamp : stamps) {
        ++n;
        // n is both the position and the quantity. Every third movement goes out, so 3, 6 and 9
        // are out and the other six in.
        Move(p, stamp, n % 3 ? "入库" : "出库", n);
    }
    Move(p, "2023-12-31 10:00:00", "入库", 50); // last year: counted, not charted
    m_model.m_nFirstScreen = 2;
    ASSERT_TRUE(m_model.Open());
    // The condition is empty, so the whole table is read: nine stamps of this year fall on five
    // days and give five points, while the one of 2023 gives none.
    const MovementFigures f = ReadMovementFigures(Db(), U(" FROM 出入库明细 where 1=1 "), {}, {}, m_model.m_today);
    EXPECT_EQ(f.points, 5);
    int days = 0;
    for (size_t d = 0; d < f.chart.m_dDayIn.size(); ++d)
        days += f.chart.m_dDayIn[d] != 0 || f.chart.m_dDayOut[d] != 0;
    EXPECT_EQ(days, 5);
    EXPECT_EQ(m_model.m_chart.m_dDayIn[1], 1 + 2);  // 2 January: in 1, 2; out 3
    EXPECT_EQ(m_model.m_chart.m_dDayOut[1], 3);
    EXPECT_EQ(m_model.m_chart.m_dMonthIn[2], 4 + 5); // 29 February: in 4, 5
    // January has 31 days and February 29, so 8 March is at 31 + 29 + 7 = 67.
    EXPECT_EQ(m_model.m_chart.m_dDayIn[67], 7 + 8);  // 8 March, at two times of day
    EXPECT_DOUBLE_EQ(m_model.m_dInQty, 1 + 2 + 4 + 5 + 7 + 8 + 50);
}

TEST_F(StockQueryTest, FirstRowsComeBeforeTheFiguresThatFollowWithoutHoldingTheList)
{
    const qlonglong p = Product();
    for (int i = 1; i <= 5; ++i)
        Move(p, QStringLiteral("2024-03-0%1 10:00:00").arg(i).toUtf8().constData(), "入库", i, 2);
    m_model.m_nFirstScreen = 2;
    std::vector<CStockQueryModel::FiguresRequest> asked;
    // With this callback set, Open hands out a request instead of reading the figures itself; the
    // test keeps it and plays the reader later.
    m_model.m_pfnFiguresLater = [&](const CStockQueryModel::FiguresRequest& r) { asked.push_back(r); };
    ASSERT_TRUE(m_model.Open());
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(m_model.m_nRowCount, 3); // the first rows are listed
    EXPECT_TRUE(m_model.FiguresPending());
    EXPECT_EQ(m_model.m_dInQty, 0);
    // the rest of the same list keeps the figures on their way
    m_model.FinishFill();
    EXPECT_EQ(m_model.m_nRowCount, 6);
    EXPECT_TRUE(m_model.FiguresPending());
    // read elsewhere (the screen: on a thread with a connection of its own) and handed back
    const CStockQueryModel::FiguresRequest r = asked[0]; // a copy: the next request may move the vector
    CDbConnection other;
    other.Open(r.location);
    const MovementFigures f = ReadMovementFigures(other, r.from, r.condition, r.params, r.today);
    other.Close();
    // The generation ties the figures to the list they were asked for; ApplyFigures returns false
    // when another list has been opened since.
    EXPECT_TRUE(m_model.ApplyFigures(r.generation, f));
    EXPECT_DOUBLE_EQ(m_model.m_dInQty, 15);
    EXPECT_EQ(m_model.m_chart.m_dMonthIn[3], 15);
    EXPECT_EQ(f.points, 5);
    // figures of a list opened before another one are dropped
    m_model.m_bInOnly = true;
    m_model.InOnly(true);
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_FALSE(m_model.ApplyFigures(r.generation, f));
    // The same figures pass with the newer number: the generation decides, not the contents.
    EXPECT_TRUE(m_model.ApplyFigures(asked[1].generation, f));
}

} // namespace

namespace {

// 内容查询 pressed while the opening's figures are still on their way: the search does not
// read them itself (the window's thread would wait for them); the weeks and months it keeps
// are the opening's, taken when they come.
TEST_F(StockQueryTest, ContentQueryGivenBeforeTheFiguresTakesTheirWeeksWhenTheyCome)
{
    const qlonglong p = Product();
    Move(p, "2024-01-10 10:00:00", "入库", 1, 0, "红木椅");
    Move(p, "2024-02-10 10:00:00", "入库", 2, 0, "松木桌");
    Move(p, "2024-03-02 10:00:00", "入库", 4, 0, "红木柜");
    Move(p, "2024-03-03 10:00:00", "出库", 8, 0, "松木柜");
    m_model.m_nFirstScreen = 2;
    std::vector<CStockQueryModel::FiguresRequest> asked;
    m_model.m_pfnFiguresLater = [&](const CStockQueryModel::FiguresRequest& r) { asked.push_back(r); };
    ASSERT_TRUE(m_model.Open());
    ASSERT_EQ(asked.size(), 1u);
    ASSERT_TRUE(m_model.FiguresPending());

    m_model.m_strFrom = U("2024-1-01");
    m_model.m_strTo = U("2024-3-9");
    m_model.m_strQuery = U("红木");
    ASSERT_TRUE(m_model.ContentQuery());
    // The search sends no second request, so the one from the opening has to stay valid.
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_EQ(m_model.m_chart.m_dMonthIn[2], 0); // not read by the search
    m_model.FinishFill();
    EXPECT_EQ(Column(MS_NAME), (QStringList{U("红木椅"), U("红木柜")}));
    EXPECT_DOUBLE_EQ(m_model.m_dInQty, 5);

    const CStockQueryModel::FiguresRequest r = asked[0];
    CDbConnection other;
    other.Open(r.location);
    const MovementFigures f = ReadMovementFigures(other, r.from, r.condition, r.params, r.today);
    other.Close();
    EXPECT_TRUE(m_model.ApplyFigures(r.generation, f));
    // the opening's weeks and months, the search's days and totals
    EXPECT_EQ(m_model.m_chart.m_dMonthIn[1], 1);
    // The 2 belongs to 松木桌, which the search leaves out: the months count the whole list of the
    // opening.
    EXPECT_EQ(m_model.m_chart.m_dMonthIn[2], 2);
    EXPECT_EQ(m_model.m_chart.m_dMonthOut[3], 8);
    EXPECT_EQ(m_model.m_chart.m_dWeekIn, f.chart.m_dWeekIn);
    // 10 February is day 31 + 9 = 40 counted from 0, and 10 January is day 9.
    EXPECT_EQ(m_model.m_chart.m_dDayIn[40], 0); // 10 February: not a match
    EXPECT_EQ(m_model.m_chart.m_dDayIn[9], 1);  // 10 January: a match
    // The opening's own total in is 1 + 2 + 4 = 7; it must not replace the 5 of the search.
    EXPECT_DOUBLE_EQ(m_model.m_dInQty, 5);
    // taken once
    EXPECT_FALSE(m_model.ApplyFigures(r.generation, f));
}

} // namespace
