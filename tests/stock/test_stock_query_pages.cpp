// All movements as a list read as it is looked at: the keys of the whole list first, the
// rows a page at a time when the grid shows them. The grid is the one a list read at once
// gives; edits, deletion, print and Excel work on every row.
#include "test_stock_query_fixture.h"

#include "common/Spreadsheet.h"

namespace {

class StockQueryPagesTest : public StockQueryFixture {
protected:
    // Twelve dated movements over four days and two products, in and out, and one without
    // a date (counted, not listed).
    void Movements()
    {
        const qlonglong p = Product();
        const qlonglong q = Product(0, 0, "桌子");
        for (int i = 1; i <= 12; ++i)
            Move(i % 2 ? p : q, QStringLiteral("2024-03-0%1 1%2:00:00").arg(1 + i % 4).arg(i % 10).toUtf8().constData(),
                 i % 3 ? "入库" : "出库", i, 2, i % 2 ? "椅子" : "桌子");
        Move(p, "", "入库", 99, 1);
    }
    // A model listing every row at once, for comparison.
    void OpenWhole()
    {
        m_whole.SetGrid(&m_wholeGrid);
        m_whole.m_today = m_model.m_today;
        ASSERT_TRUE(m_whole.Open());
    }
    // All movements read when shown, three rows a page, two rows at once.
    void OpenPaged()
    {
        m_model.m_nFirstScreen = 2;
        m_model.m_nPageRows = 3;
        ASSERT_TRUE(m_model.Open());
        m_model.FinishFill();
        ASSERT_TRUE(m_model.IsReadWhenShown());
    }
    static QString Row(const CGridCtrl& grid, int r)
    {
        QStringList cells;
        for (int c = 0; c < grid.GetCols(); ++c)
            cells << grid.GetCellText(r, c) + QLatin1Char('|') + grid.GetCellBkColor(r, c).name();
        return cells.join(QLatin1Char(';'));
    }
    static QStringList Rows(const CGridCtrl& grid)
    {
        QStringList out;
        for (int r = 0; r < grid.GetRows(); ++r)
            out << Row(grid, r);
        return out;
    }

    CStockQueryModel m_whole;
    CChoiceGridCtrl m_wholeGrid;
};

TEST_F(StockQueryPagesTest, ShowsTheRowsOfAListReadAtOnce)
{
    Movements();
    OpenWhole();
    OpenPaged();
    ASSERT_EQ(m_model.m_nRowCount, 13);
    // a jump to the end before any other row: the last rows, their texts and marks
    EXPECT_EQ(Row(m_grid, 12), Row(m_wholeGrid, 12));
    EXPECT_EQ(Row(m_grid, 11), Row(m_wholeGrid, 11));
    EXPECT_EQ(m_grid.GetCellBkColor(12, 3).isValid(), true);
    // every row, in the same order
    EXPECT_EQ(Rows(m_grid), Rows(m_wholeGrid));
    EXPECT_DOUBLE_EQ(m_model.m_dInQty, m_whole.m_dInQty);
    EXPECT_DOUBLE_EQ(m_model.m_dOutAmount, m_whole.m_dOutAmount);
}

TEST_F(StockQueryPagesTest, EditOnALateRowIsSaved)
{
    Movements();
    OpenWhole();
    OpenPaged();
    const int reasonCol = m_model.m_nFieldColumn[MS_REASON];
    const QString key = m_model.CellText(11, MS_KEY);
    m_grid.SetCellText(11, reasonCol, U("改了"));
    m_model.CellEdited(11, reasonCol);
    // reading other pages keeps the edited cell
    Rows(m_grid);
    EXPECT_EQ(m_grid.GetCellText(11, reasonCol), U("改了"));
    ASSERT_TRUE(m_model.Save());
    EXPECT_EQ(Db().QueryValue(U("SELECT 理由 FROM 出入库明细 WHERE 序号=?"), {key.toLongLong()}).toString(), U("改了"));
    EXPECT_EQ(Db().QueryValue(U("SELECT COUNT(*) FROM 出入库明细 WHERE 理由=?"), {U("改了")}).toInt(), 1);
    EXPECT_EQ(m_model.CellText(11, MS_KEY), key);
}

TEST_F(StockQueryPagesTest, DeletingARowInTheMiddle)
{
    Movements();
    OpenWhole();
    OpenPaged();
    const QStringList before = Rows(m_wholeGrid);
    const QString key = m_model.CellText(5, MS_KEY);
    Answer({IDYES});
    ASSERT_TRUE(m_model.DeleteRow(5));
    EXPECT_EQ(Db().QueryValue(U("SELECT COUNT(*) FROM 出入库明细 WHERE 序号=?"), {key.toLongLong()}).toInt(), 0);
    EXPECT_EQ(m_model.m_nRowCount, 12);
    EXPECT_EQ(m_grid.GetRows(), 12);
    // the rows after it move up, numbered on from the row before
    for (int r = 1; r < 12; ++r) {
        const int was = r < 5 ? r : r + 1;
        EXPECT_EQ(m_grid.GetCellText(r, 0), QString::number(r));
        EXPECT_EQ(Row(m_grid, r).section(QLatin1Char(';'), 1), before[was].section(QLatin1Char(';'), 1)) << r;
    }
    // an edit after the deleted row is saved on its own movement
    const int reasonCol = m_model.m_nFieldColumn[MS_REASON];
    const QString late = m_model.CellText(10, MS_KEY);
    m_grid.SetCellText(10, reasonCol, U("后面"));
    m_model.CellEdited(10, reasonCol);
    ASSERT_TRUE(m_model.Save());
    EXPECT_EQ(Db().QueryValue(U("SELECT 理由 FROM 出入库明细 WHERE 序号=?"), {late.toLongLong()}).toString(), U("后面"));
}

TEST_F(StockQueryPagesTest, PrintAndExcelHoldEveryRow)
{
    Movements();
    OpenWhole();
    OpenPaged();
    m_model.PreparePrint(); // every row read for the print
    EXPECT_EQ(Rows(m_grid), Rows(m_wholeGrid));
    m_model.ReleaseWholeList();
    EXPECT_EQ(Row(m_grid, 7), Row(m_wholeGrid, 7)); // read by pages again

    const QString path = m_home.File(U("q.xlsx"));
    ASSERT_TRUE(m_model.ExportExcel(path));
    CWorkbook book;
    ASSERT_TRUE(ReadWorkbook(path, book));
    const CSheet& s = book.sheets[0];
    int qtyCol = -1;
    for (int c = 0; c < s.rows[0].size(); ++c)
        if (CellText(s.Cell(0, c)) == U("数量"))
            qtyCol = c;
    ASSERT_GE(qtyCol, 0);
    QStringList sheet, grid;
    for (int r = 1; r < 13; ++r) {
        sheet << CellText(s.Cell(r, qtyCol));
        grid << m_wholeGrid.GetCellText(r, m_whole.m_nFieldColumn[MS_QTY]);
    }
    EXPECT_EQ(sheet, grid);
}

// Rows read after the list changed underneath: a movement gone since the keys were read
// shows empty cells, the others their movements.
TEST_F(StockQueryPagesTest, RowsGoneSinceTheKeysWereReadShowEmpty)
{
    Movements();
    OpenPaged();
    const QString key = m_model.CellText(12, MS_KEY);
    const QString qty = m_model.CellText(12, MS_QTY);
    Db().Execute(U("DELETE FROM 出入库明细 WHERE 序号=?"),
                 {Db().QueryValue(U("SELECT TOP 1 序号 FROM 出入库明细 WHERE 日期 IS NOT NULL ORDER BY 日期,产品编码,序号"))});
    // the last page was read before the deletion; the first page is read now
    EXPECT_EQ(m_model.CellText(12, MS_QTY), qty);
    EXPECT_EQ(m_model.CellText(1, MS_QTY), QString());
    EXPECT_EQ(m_model.CellText(2, MS_KEY).isEmpty(), false);
    EXPECT_EQ(m_model.CellText(12, MS_KEY), key);
}

} // namespace

// 内容查询 of a list longer than its first screen: the first screen's matches at once, then
// the whole list searched beside the window and its matches read by their keys: the rows,
// totals and days of the search of a list read at once.
TEST_F(StockQueryPagesTest, AContentSearchOfALongListShowsWhatTheSearchAtOnceShows)
{
    Movements();
    OpenWhole();
    OpenPaged();
    for (const char* text : {"桌子", "入库", "2024-03-02", "椅子；出库", "3，入库", "没有"}) {
        SCOPED_TRACE(text);
        m_whole.m_strQuery = m_model.m_strQuery = QString::fromUtf8(text);
        m_whole.m_strFrom = m_model.m_strFrom = QStringLiteral("2024-03-01");
        m_whole.m_strTo = m_model.m_strTo = QStringLiteral("2024-03-31");
        ASSERT_TRUE(m_whole.ContentQuery());
        ASSERT_TRUE(m_model.ContentQuery());
        EXPECT_LE(m_model.m_nRowCount, 3); // the first screen's matches
        m_model.FinishFill();
        EXPECT_FALSE(m_model.IsFillPending());
        EXPECT_EQ(Rows(m_grid), Rows(m_wholeGrid));
        EXPECT_DOUBLE_EQ(m_model.m_dInQty, m_whole.m_dInQty);
        EXPECT_DOUBLE_EQ(m_model.m_dOutQty, m_whole.m_dOutQty);
        EXPECT_DOUBLE_EQ(m_model.m_dInAmount, m_whole.m_dInAmount);
        EXPECT_DOUBLE_EQ(m_model.m_dOutAmount, m_whole.m_dOutAmount);
        EXPECT_EQ(m_model.m_chart.m_dDayIn, m_whole.m_chart.m_dDayIn);
        EXPECT_EQ(m_model.m_chart.m_dDayOut, m_whole.m_chart.m_dDayOut);
    }
}

// 内容查询 without a text over a list longer than its first screen lists the period as 日期查询
// does: the first screen at once, the rest read beside the window; then every row, the totals
// and the days of a list read at once.
TEST_F(StockQueryPagesTest, AnEmptyContentSearchListsThePeriodAsItsFirstScreenThenTheRest)
{
    Movements();
    OpenWhole();
    OpenPaged();
    m_whole.m_strQuery = m_model.m_strQuery = QString();
    m_whole.m_strFrom = m_model.m_strFrom = QStringLiteral("2024-03-01");
    m_whole.m_strTo = m_model.m_strTo = QStringLiteral("2024-03-31");
    ASSERT_TRUE(m_whole.ContentQuery());
    ASSERT_TRUE(m_model.ContentQuery());
    EXPECT_EQ(m_model.m_nRowCount, 3); // the first screen
    EXPECT_TRUE(m_model.IsFillPending());
    m_model.FinishFill();
    EXPECT_FALSE(m_model.IsFillPending());
    EXPECT_TRUE(m_model.IsReadWhenShown());
    ASSERT_EQ(m_whole.m_nRowCount, 13);
    EXPECT_EQ(Rows(m_grid), Rows(m_wholeGrid));
    EXPECT_DOUBLE_EQ(m_model.m_dInQty, m_whole.m_dInQty);
    EXPECT_DOUBLE_EQ(m_model.m_dOutQty, m_whole.m_dOutQty);
    EXPECT_DOUBLE_EQ(m_model.m_dInAmount, m_whole.m_dInAmount);
    EXPECT_DOUBLE_EQ(m_model.m_dOutAmount, m_whole.m_dOutAmount);
    EXPECT_EQ(m_model.m_chart.m_dDayIn, m_whole.m_chart.m_dDayIn);
    EXPECT_EQ(m_model.m_chart.m_dDayOut, m_whole.m_chart.m_dDayOut);
}
