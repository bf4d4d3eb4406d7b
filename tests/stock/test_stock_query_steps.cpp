// The rest of a long movement list after its first screen: read beside the window and
// listed in steps, giving the same grid as listing it at once; a new list or closing the
// screen while it is read drops the read.
#include "test_stock_query_fixture.h"

#include <thread>

namespace {

class StockQueryStepsTest : public StockQueryFixture {
protected:
    // Six dated movements (five in, one out), and one without a date (counted, not listed).
    void Movements(bool withoutDate = true)
    {
        const qlonglong p = Product();
        for (int i = 1; i <= 5; ++i)
            Move(p, QStringLiteral("2024-03-0%1").arg(i).toUtf8().constData(), "入库", i, 2);
        if (withoutDate)
            Move(p, "", "入库", 4, 1);
        Move(p, "2024-03-09", "出库", 100, 1);
    }
    // Steps the rest of the list to its end as the screen does; returns the steps taken.
    static int StepToEnd(CStockQueryModel& model)
    {
        int steps = 0;
        while (model.FillStep()) {
            ++steps;
            if (model.IsReadingList())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return steps + 1;
    }
    // Waits until the read beside the window has ended (its outcome is there to be taken).
    static void WaitForTheRead(const CStockQueryModel& model)
    {
        for (int i = 0; i < 20000 && model.IsReadingList(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_FALSE(model.IsReadingList());
    }
    static QStringList Cells(const CGridCtrl& grid)
    {
        QStringList out;
        for (int r = 0; r < grid.GetRows(); ++r)
            for (int c = 0; c < grid.GetCols(); ++c)
                out << grid.GetCellText(r, c) + QLatin1Char('|') + grid.GetCellBkColor(r, c).name();
        return out;
    }
    // The same list listed at once, into a grid of its own.
    void ListAtOnce(CStockQueryModel& atOnce, CChoiceGridCtrl& atOnceGrid)
    {
        atOnce.SetGrid(&atOnceGrid);
        atOnce.m_today = m_model.m_today;
        atOnce.m_nFirstScreen = 2;
        ASSERT_TRUE(atOnce.Open());
        atOnce.FinishFill();
    }
};

TEST_F(StockQueryStepsTest, RestReadBesideTheWindowListsAsAtOnceAndKeepsEdits)
{
    Movements();
    // the list as listed at once
    CStockQueryModel atOnce;
    CChoiceGridCtrl atOnceGrid;
    ASSERT_NO_FATAL_FAILURE(ListAtOnce(atOnce, atOnceGrid));

    m_model.m_nFirstScreen = 2;
    ASSERT_TRUE(m_model.Open());
    const int reasonCol = m_model.m_nFieldColumn[MS_REASON];
    m_grid.SetCellText(1, reasonCol, U("改了"));
    m_model.CellEdited(1, reasonCol);
    EXPECT_GE(StepToEnd(m_model), 2); // the read started, then its rows taken
    EXPECT_FALSE(m_model.IsFillPending());
    EXPECT_EQ(m_model.m_nRowCount, 7);
    EXPECT_EQ(Column(MS_QTY), (QStringList{U("1"), U("2"), U("3"), U("4"), U("5"), U("100")}));
    EXPECT_EQ(m_grid.GetCellText(1, reasonCol), U("改了"));
    m_grid.SetCellText(1, reasonCol, atOnceGrid.GetCellText(1, reasonCol));
    EXPECT_EQ(Cells(m_grid), Cells(atOnceGrid));
    m_grid.SetCellText(1, reasonCol, U("改了"));
    EXPECT_DOUBLE_EQ(m_model.m_dInQty, 19);

    // the rows read beside the window are saved and deleted through the screen's connection
    ASSERT_TRUE(m_model.Save());
    EXPECT_EQ(Db().QueryValue(U("SELECT 数量 FROM 出入库明细 WHERE 理由=?"), {U("改了")}).toInt(), 1);
    Answer({IDYES});
    ASSERT_TRUE(m_model.DeleteRow(6));
    EXPECT_EQ(Db().QueryValue(U("SELECT COUNT(*) FROM 出入库明细 WHERE 数量=100")).toInt(), 0);
}

// The grid takes a long list's rows a slice at each step (no step takes in all of a long
// list), ending with the grid of the list listed at once; a command before the last slice
// gives the rest at once.
TEST_F(StockQueryStepsTest, RowsGoToTheGridASliceAStep)
{
    Movements();
    CStockQueryModel atOnce;
    CChoiceGridCtrl atOnceGrid;
    ASSERT_NO_FATAL_FAILURE(ListAtOnce(atOnce, atOnceGrid));

    m_model.m_nFirstScreen = 2;
    m_model.m_nRowsPerStep = 2;
    ASSERT_TRUE(m_model.Open());
    const int reasonCol = m_model.m_nFieldColumn[MS_REASON];
    m_grid.SetCellText(1, reasonCol, U("改了"));
    m_model.CellEdited(1, reasonCol);
    // the first step starts reading the keys; the steps after the read has ended take them
    ASSERT_TRUE(m_model.FillStep());
    WaitForTheRead(m_model);
    std::vector<int> rows; // the grid's rows after each step once the keys are in
    while (m_model.FillStep())
        rows.push_back(m_grid.GetRows());
    rows.push_back(m_grid.GetRows());
    EXPECT_EQ(rows, (std::vector<int>{3, 5, 7}));
    EXPECT_EQ(m_model.m_nRowCount, 7);
    EXPECT_EQ(m_grid.GetCellText(1, reasonCol), U("改了"));
    const QStringList unedited = Cells(atOnceGrid);
    atOnceGrid.SetCellText(1, reasonCol, U("改了"));
    EXPECT_EQ(Cells(m_grid), Cells(atOnceGrid));

    // 保存 with rows still to come: the whole list first
    CStockQueryModel early;
    CChoiceGridCtrl earlyGrid;
    early.SetGrid(&earlyGrid);
    early.m_today = m_model.m_today;
    early.m_nFirstScreen = 2;
    early.m_nRowsPerStep = 2;
    ASSERT_TRUE(early.Open());
    while (early.FillStep() && earlyGrid.GetRows() < 3)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(earlyGrid.GetRows(), 3);
    ASSERT_TRUE(early.IsFillPending());
    ASSERT_TRUE(early.Save());
    EXPECT_FALSE(early.IsFillPending());
    EXPECT_EQ(early.m_nRowCount, 7);
    EXPECT_EQ(Cells(earlyGrid), unedited);
}

TEST_F(StockQueryStepsTest, CommandsWhileTheRestIsReadWaitForIt)
{
    Movements();
    m_model.m_nFirstScreen = 2;
    ASSERT_TRUE(m_model.Open());
    ASSERT_TRUE(m_model.FillStep()); // reading
    Answer({IDYES});
    ASSERT_TRUE(m_model.DeleteRow(1)); // the whole list first
    EXPECT_FALSE(m_model.IsFillPending());
    EXPECT_FALSE(m_model.FillStep());
    EXPECT_EQ(Column(MS_QTY), (QStringList{U("2"), U("3"), U("4"), U("5"), U("100")}));
}

TEST_F(StockQueryStepsTest, NewListOrClosingWhileReadingDropsTheRead)
{
    Movements();
    m_model.m_nFirstScreen = 2;
    ASSERT_TRUE(m_model.Open());
    ASSERT_TRUE(m_model.FillStep());
    m_model.m_bInOnly = true;
    m_model.InOnly(true); // a list of its own: the read of the list before is dropped
    StepToEnd(m_model);
    EXPECT_EQ(Column(MS_QTY), (QStringList{U("1"), U("2"), U("3"), U("4"), U("5")}));
    EXPECT_EQ(m_model.m_nRowCount, 6);

    auto closing = std::make_unique<CStockQueryModel>();
    CChoiceGridCtrl grid;
    closing->SetGrid(&grid);
    closing->m_nFirstScreen = 2;
    ASSERT_TRUE(closing->Open());
    ASSERT_TRUE(closing->FillStep());
    closing.reset(); // the screen goes while its list is read
    EXPECT_EQ(Db().QueryValue(U("SELECT COUNT(*) FROM 出入库明细")).toInt(), 7);
}

// A cell edited in a row past the first slice of rows the grid takes when the keys come is
// shown again in that slice, and saved.
TEST_F(StockQueryStepsTest, AnEditedRowPastTheFirstSliceIsShownAgain)
{
    Movements(false);
    m_model.m_nFirstScreen = 4;
    m_model.m_nRowsPerStep = 1;
    ASSERT_TRUE(m_model.Open());
    ASSERT_EQ(m_model.m_nRowCount, 5);
    const int reasonCol = m_model.m_nFieldColumn[MS_REASON];
    m_grid.SetCellText(4, reasonCol, U("改了"));
    m_model.CellEdited(4, reasonCol);
    ASSERT_TRUE(m_model.FillStep());
    WaitForTheRead(m_model);
    ASSERT_TRUE(m_model.FillStep()); // the keys taken: the first slice in the grid
    EXPECT_EQ(m_grid.GetCellText(4, reasonCol), U("改了"));
    StepToEnd(m_model);
    EXPECT_EQ(m_model.m_nRowCount, 7);
    EXPECT_EQ(m_grid.GetCellText(4, reasonCol), U("改了"));
    ASSERT_TRUE(m_model.Save());
    EXPECT_EQ(Db().QueryValue(U("SELECT 数量 FROM 出入库明细 WHERE 理由=?"), {U("改了")}).toInt(), 4);
}

// Movements removed elsewhere between the first screen and the whole list: the grid ends at
// the rows the whole list has, the cells edited in them kept.
TEST_F(StockQueryStepsTest, WholeListShorterThanTheRowsShown)
{
    Movements(false);
    m_model.m_nFirstScreen = 4;
    ASSERT_TRUE(m_model.Open());
    ASSERT_EQ(m_model.m_nRowCount, 5);
    const int reasonCol = m_model.m_nFieldColumn[MS_REASON];
    m_grid.SetCellText(1, reasonCol, U("改了"));
    m_model.CellEdited(1, reasonCol);
    Db().Execute(U("DELETE FROM 出入库明细 WHERE 数量 IN (3, 4, 5)"));
    StepToEnd(m_model);
    EXPECT_EQ(m_model.m_nRowCount, 4);
    EXPECT_EQ(m_grid.GetRows(), 4);
    EXPECT_EQ(Column(MS_QTY), (QStringList{U("1"), U("2"), U("100")}));
    EXPECT_EQ(m_grid.GetCellText(1, reasonCol), U("改了"));
    EXPECT_EQ(m_grid.GetCellBkColor(3, 3), QColor(70, 160, 80));
}

} // namespace
