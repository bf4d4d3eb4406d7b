// The grid's row source: rows that take their texts from a function on demand, cells
// written afterwards that keep their own text, the source row kept through removals and
// dropped with the rows, and every reader of texts (view, headers, print source, editor)
// going through it.
#include "common/GridCtrl.h"
#include "common/GridModel.h"
#include "common/GridPrintAdapter.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTableView>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// "s<srcRow>:<col>", counting the calls.
struct Source {
    std::shared_ptr<int> calls = std::make_shared<int>(0);
    RowTextFn Fn() const
    {
        auto n = calls;
        return [n](int srcRow, int col) {
            ++*n;
            return QStringLiteral("s%1:%2").arg(srcRow).arg(col);
        };
    }
};

QString S(int srcRow, int col)
{
    return QStringLiteral("s%1:%2").arg(srcRow).arg(col);
}

// A grid of cols columns with a title row and a row-number column, the titles written.
void Titles(CGridCtrl& grid, int cols)
{
    grid.ResizeCols(cols);
    grid.SetHeaderRows(1);
    grid.SetHeaderCols(1);
    for (int c = 0; c < cols; ++c)
        grid.SetCellText(0, c, QStringLiteral("t%1").arg(c));
}

TEST(GridSource, RowsTakeTheirTextsFromTheSource)
{
    CGridCtrl grid;
    Titles(grid, 4);
    Source src;
    ASSERT_TRUE(grid.SetRowSource(1, 5, src.Fn()));
    EXPECT_EQ(grid.GetRows(), 6); // grown to firstRow + count
    EXPECT_EQ(*src.calls, 0);     // nothing is read ahead
    EXPECT_EQ(grid.GetCellText(0, 2), QStringLiteral("t2")); // rows before it keep their own
    EXPECT_EQ(grid.GetCellText(1, 0), S(0, 0));
    EXPECT_EQ(grid.GetCellText(5, 3), S(4, 3));
    EXPECT_EQ(grid.GetCellText(6, 0), QString()); // outside

    // the view and its header bars read the same texts
    grid.SyncView();
    EXPECT_EQ(grid.Model()->rowCount(), 5);
    EXPECT_EQ(grid.Model()->index(2, 1).data().toString(), S(2, 2));
    EXPECT_EQ(grid.Model()->headerData(4, Qt::Vertical, Qt::DisplayRole).toString(), S(4, 0));
    EXPECT_EQ(grid.Model()->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("t1"));
    GRID_CELL cell;
    cell.nRow = 3;
    cell.nCol = 1;
    cell.nMask = GRID_MASK_TEXT;
    ASSERT_TRUE(grid.GetCell(&cell));
    EXPECT_EQ(cell.strText, S(2, 1));

    // rows appended after the source are plain rows
    ASSERT_TRUE(grid.ResizeRows(8));
    EXPECT_EQ(grid.GetCellText(5, 1), S(4, 1));
    EXPECT_EQ(grid.GetCellText(7, 1), QString());
    EXPECT_FALSE(grid.SetRowSource(-1, 2, src.Fn()));
    EXPECT_FALSE(grid.SetRowSource(1, -2, src.Fn()));
    EXPECT_EQ(grid.GetCellText(5, 1), S(4, 1));
}

// A written cell keeps its own text, an empty one too, and its neighbours still read the
// source; formats and colours of sourced rows behave as on plain rows.
TEST(GridSource, WrittenCellsKeepTheirOwnText)
{
    CGridCtrl grid;
    Titles(grid, 4);
    Source src;
    grid.SetRowSource(1, 300, src.Fn());

    struct Case {
        int row, col;
        QString text;
    };
    const Case cases[] = {{2, 1, QStringLiteral("自己")}, {2, 2, QString()}, {200, 3, QStringLiteral("x")}};
    for (const Case& k : cases)
        ASSERT_TRUE(grid.SetCellText(k.row, k.col, k.text));
    for (const Case& k : cases)
        EXPECT_EQ(grid.GetCellText(k.row, k.col), k.text) << k.row << "," << k.col;
    EXPECT_EQ(grid.GetCellText(2, 3), S(1, 3));
    EXPECT_EQ(grid.GetCellText(201, 3), S(200, 3));
    EXPECT_EQ(grid.GetCellText(199, 3), S(198, 3));

    // an edit through the view (the in-place editor's path) and SetCell with a text
    grid.SyncView();
    ASSERT_TRUE(grid.Model()->setData(grid.Model()->index(9, 1), QStringLiteral("改"), Qt::EditRole));
    EXPECT_EQ(grid.GetCellText(10, 2), QStringLiteral("改"));
    GRID_CELL cell;
    cell.nRow = 11;
    cell.nCol = 1;
    cell.nMask = GRID_MASK_TEXT | GRID_MASK_FORMAT;
    cell.nFormat = DT_RIGHT;
    ASSERT_TRUE(grid.SetCell(&cell));
    EXPECT_EQ(grid.GetCellText(11, 1), QString());
    EXPECT_EQ(grid.GetCellFormat(11, 1), unsigned(DT_RIGHT));

    // attributes alone leave the source's text
    cell.nRow = 12;
    cell.nMask = GRID_MASK_FORMAT | GRID_MASK_BKCLR;
    cell.clrBack = Qt::red;
    ASSERT_TRUE(grid.SetCell(&cell));
    EXPECT_EQ(grid.GetCellText(12, 1), S(11, 1));
    EXPECT_EQ(grid.GetCellFormat(12, 1), unsigned(DT_RIGHT));
    EXPECT_EQ(grid.GetCellBkColor(12, 1), QColor(Qt::red));
    grid.SetColumnFormat(2, DT_CENTER);
    EXPECT_EQ(grid.GetCellFormat(250, 2), unsigned(DT_CENTER));
    ASSERT_TRUE(grid.SetRowBkColor(250, Qt::green));
    EXPECT_EQ(grid.GetCellBkColor(250, 2), QColor(Qt::green));
    EXPECT_EQ(grid.GetCellText(250, 2), S(249, 2));
}

TEST(GridSource, EditorOpensOnTheSourceTextAndStoresTheEdit)
{
    CGridCtrl grid;
    Titles(grid, 3);
    grid.SetRowSource(1, 3, Source().Fn());
    grid.show();
    grid.SyncView();
    ASSERT_TRUE(grid.EditCell(2, 1));
    QApplication::processEvents();
    auto* editor = qobject_cast<QLineEdit*>(
        grid.View()->viewport()->findChild<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), S(1, 1));
    editor->setText(QString());
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(editor, &press);
    QApplication::processEvents();
    EXPECT_EQ(grid.GetCellText(2, 1), QString()); // emptied by the operator, not the source's again
    EXPECT_EQ(grid.GetCellText(3, 1), S(2, 1));
}

// Removed rows take nothing of the source with them: the rows after them keep their
// source row, and written cells move with their rows.
TEST(GridSource, RemoveRowKeepsTheSourceRows)
{
    CGridCtrl grid;
    Titles(grid, 3);
    grid.SetRowSource(1, 400, Source().Fn());
    grid.SetCellText(300, 1, QStringLiteral("自己"));
    grid.SetRowBkColor(300, Qt::blue);
    ASSERT_TRUE(grid.RemoveRow(2));   // source row 1
    ASSERT_TRUE(grid.RemoveRow(150)); // source row 150
    EXPECT_EQ(grid.GetRows(), 399);
    EXPECT_EQ(grid.GetCellText(1, 1), S(0, 1));
    EXPECT_EQ(grid.GetCellText(2, 1), S(2, 1));
    EXPECT_EQ(grid.GetCellText(149, 2), S(149, 2));
    EXPECT_EQ(grid.GetCellText(150, 2), S(151, 2));
    EXPECT_EQ(grid.GetCellText(298, 1), QStringLiteral("自己"));
    EXPECT_EQ(grid.GetCellText(298, 2), S(299, 2));
    EXPECT_EQ(grid.GetRowBkColor(298), QColor(Qt::blue));
    EXPECT_EQ(grid.GetCellText(299, 1), S(300, 1));
    EXPECT_EQ(grid.GetCellText(398, 1), S(399, 1));
    grid.SyncView();
    EXPECT_EQ(grid.Model()->index(149, 1).data().toString(), S(151, 2)); // grid row 150
}

// A list whose rows are read when shown colours them from its source: a row's own colour
// wins, the row-number column keeps the grid's, the source row follows removals, and a new
// source drops the colours of the old one.
TEST(GridSource, RowsTakeTheirColourFromTheSource)
{
    CGridCtrl grid;
    Titles(grid, 3);
    grid.SetRowSource(1, 10, Source().Fn());
    grid.SetRowSourceColor([](int src) { return src % 2 ? QColor(Qt::red) : QColor(Qt::green); });
    grid.SetRowBkColor(4, Qt::blue);
    ASSERT_TRUE(grid.RemoveRow(2)); // source row 1
    const struct {
        int row;
        int src;
        QColor back;
    } cases[] = {{1, 0, Qt::green}, {2, 2, Qt::green}, {3, 3, Qt::blue}, {4, 4, Qt::green}, {9, 9, Qt::red}};
    for (const auto& c : cases) {
        EXPECT_EQ(grid.GetSourceRow(c.row), c.src) << c.row;
        EXPECT_EQ(grid.GetCellBkColor(c.row, 1), c.back) << c.row;
        EXPECT_FALSE(grid.GetCellBkColor(c.row, 0).isValid()) << c.row;
    }
    EXPECT_EQ(grid.GetSourceRow(0), -1);
    grid.SetRowSource(1, 9, Source().Fn());
    EXPECT_FALSE(grid.GetCellBkColor(1, 1).isValid());
}

// A list listed in slices: rows appended at the end show the next source rows, the rows
// before keep their own texts and colours, a removal does not shift the source rows given.
TEST(GridSource, AppendedRowsShowTheNextSourceRows)
{
    CGridCtrl grid;
    Titles(grid, 3);
    EXPECT_FALSE(grid.AppendSourceRows(2)); // no source yet
    grid.SetRowSource(1, 3, Source().Fn(), 18);
    grid.SetCellText(2, 1, QStringLiteral("自己"));
    grid.SetRowBkColor(2, Qt::blue);
    ASSERT_TRUE(grid.AppendSourceRows(2, 18));
    ASSERT_TRUE(grid.RemoveRow(1)); // source row 0
    ASSERT_TRUE(grid.AppendSourceRows(1));
    EXPECT_FALSE(grid.AppendSourceRows(-1));
    EXPECT_EQ(grid.GetRows(), 6);
    EXPECT_EQ(grid.GetCellText(1, 1), QStringLiteral("自己"));
    EXPECT_EQ(grid.GetRowBkColor(1), QColor(Qt::blue));
    EXPECT_EQ(grid.GetCellText(1, 2), S(1, 2));
    EXPECT_EQ(grid.GetCellText(3, 1), S(3, 1));
    EXPECT_EQ(grid.GetCellText(4, 2), S(4, 2));
    EXPECT_EQ(grid.GetRowPixels(4), 18);
    EXPECT_EQ(grid.GetCellText(5, 1), S(5, 1));
    EXPECT_EQ(grid.GetRowPixels(5), grid.GetDefaultRowPixels());
    grid.SyncView();
    EXPECT_EQ(grid.Model()->rowCount(), 5);
    EXPECT_EQ(grid.Model()->index(4, 0).data().toString(), S(5, 1));
}

// RemoveAll, a shrink and a later source drop the earlier source (and with it whatever the
// function refers to).
TEST(GridSource, DroppedWithTheRowsOrByANewSource)
{
    struct Case {
        const char* name;
        std::function<void(CGridCtrl&)> act;
        int row;       // a row to read afterwards
        QString text;  // its text in column 1
    };
    const Case cases[] = {
        {"shrink", [](CGridCtrl& g) { g.ResizeRows(3); }, 2, QString()},
        {"shrink and grow", [](CGridCtrl& g) { g.ResizeRows(1); g.ResizeRows(6); }, 2, QString()},
        {"new source", [](CGridCtrl& g) { g.SetRowSource(3, 2, [](int s, int c) { return QStringLiteral("n%1:%2").arg(s).arg(c); }); },
         3, QStringLiteral("n0:1")},
        {"new source, other rows", [](CGridCtrl& g) { g.SetRowSource(3, 2, [](int, int) { return QString(); }); }, 1,
         QString()},
        {"remove all", [](CGridCtrl& g) { g.RemoveAll(); g.ResizeCols(3); g.ResizeRows(6); }, 2, QString()},
    };
    for (const Case& k : cases) {
        CGridCtrl grid;
        Titles(grid, 3);
        auto alive = std::make_shared<int>(0);
        grid.SetRowSource(1, 5, [alive](int s, int c) { return S(s, c); });
        grid.SetCellText(3, 1, QStringLiteral("自己")); // a new source takes over written cells of its rows
        k.act(grid);
        EXPECT_EQ(alive.use_count(), 1) << k.name; // the function was let go
        EXPECT_EQ(grid.GetCellText(k.row, 1), k.text) << k.name;
    }
}

TEST(GridSource, PrintSourceReadsTheSourceTexts)
{
    CGridCtrl grid;
    Titles(grid, 3);
    grid.SetRowSource(1, 4, [](int s, int c) { return c == 0 ? QString::number(s + 1) : QStringLiteral("餐桌%1").arg(s); });
    grid.SetCellText(4, 2, QStringLiteral("改过"));
    const CGridCtrlPrintSource print(grid);
    EXPECT_EQ(print.GetRows(), 5);
    EXPECT_EQ(print.GetCellText(0, 1), QStringLiteral("t1"));
    EXPECT_EQ(print.GetCellText(2, 0), QStringLiteral("2"));
    EXPECT_EQ(print.GetCellText(3, 1), QStringLiteral("餐桌2"));
    EXPECT_EQ(print.GetCellText(4, 2), QStringLiteral("改过"));
}

// A million sourced rows: nothing is read or stored until asked, and the cells written far
// apart stay apart.
TEST(GridSource, MillionRowsReadOnlyWhatIsAsked)
{
    CGridCtrl grid;
    Titles(grid, 20);
    Source src;
    ASSERT_TRUE(grid.SetRowSource(1, 1000000, src.Fn()));
    grid.SyncView();
    EXPECT_EQ(grid.Model()->rowCount(), 1000000);
    EXPECT_EQ(grid.GetCellText(1000000, 19), S(999999, 19));
    grid.SetCellText(777777, 5, QStringLiteral("自己"));
    EXPECT_EQ(grid.GetCellText(777777, 5), QStringLiteral("自己"));
    EXPECT_EQ(grid.GetCellText(777778, 5), S(777777, 5));
    EXPECT_EQ(grid.GetCellText(777776, 5), S(777775, 5));
    EXPECT_EQ(*src.calls, 3);
    // removing a row near the top moves the one written cell, not a million empty ones
    ASSERT_TRUE(grid.RemoveRow(5));
    EXPECT_EQ(grid.GetCellText(777776, 5), QStringLiteral("自己"));
    EXPECT_EQ(grid.GetCellText(5, 1), S(5, 1));
}

} // namespace

TEST(GridRowSource, RowsTakeTheirHeightAndOneMarkedCellEach)
{
    CGridCtrl grid;
    Titles(grid, 3);
    Source src;
    ASSERT_TRUE(grid.SetRowSource(1, 4, src.Fn(), 18));
    EXPECT_EQ(grid.GetRowPixels(4), 18);

    // a mark per row, without a record per cell; a cell's own colour wins over it
    const QColor red(255, 0, 0), green(0, 160, 0), grey(233, 233, 233);
    ASSERT_TRUE(grid.SetCellMark(1, 2, red));
    ASSERT_TRUE(grid.SetCellMark(3, 2, green));
    grid.SetRowBkColor(3, grey);
    EXPECT_EQ(grid.GetCellBkColor(1, 2), red);
    EXPECT_FALSE(grid.GetCellBkColor(1, 1).isValid());
    EXPECT_EQ(grid.GetCellBkColor(3, 2), green);
    EXPECT_EQ(grid.GetCellBkColor(3, 1), grey);
    grid.SetCellBkColor(1, 2, green);
    EXPECT_EQ(grid.GetCellBkColor(1, 2), green);
    EXPECT_FALSE(grid.SetCellMark(9, 2, red));

    // the mark moves with its row and goes with it
    ASSERT_TRUE(grid.RemoveRow(2));
    EXPECT_EQ(grid.GetCellBkColor(2, 2), green);
    EXPECT_EQ(grid.GetCellText(2, 1), S(2, 1));
    grid.SetCellMark(2, 2, QColor());
    EXPECT_EQ(grid.GetCellBkColor(2, 2), grey);
    grid.ResizeRows(1);
    grid.ResizeRows(3);
    EXPECT_FALSE(grid.GetCellBkColor(2, 2).isValid());
}

// The cells taken for a job keep the texts of the moment they were taken, whatever the grid
// does afterwards; the grid shows its change.
TEST(GridCellsTaken, KeepTheirTextsWhileTheGridChanges)
{
    struct Change {
        const char* name;
        std::function<void(CGridCtrl&)> apply;
    };
    const Change changes[] = {
        {"a cell written", [](CGridCtrl& g) { g.SetCellText(200, 1, QStringLiteral("改")); }},
        {"a row removed", [](CGridCtrl& g) { g.RemoveRow(5); }},
        {"rows removed", [](CGridCtrl& g) { g.RemoveRows(3, 250); }},
        {"columns cut", [](CGridCtrl& g) { g.ResizeCols(2); }},
        {"columns added", [](CGridCtrl& g) { g.ResizeCols(6); }},
        {"rows cut", [](CGridCtrl& g) { g.ResizeRows(10); }},
        {"all removed", [](CGridCtrl& g) { g.RemoveAll(); }},
        {"a source over the rows", [](CGridCtrl& g) { g.SetRowSource(1, 300, Source().Fn()); }},
    };
    auto text = [](int r, int c) { return QStringLiteral("r%1c%2").arg(r).arg(c); };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        CGridCtrl grid;
        Titles(grid, 4);
        grid.ResizeRows(401);
        for (int r = 1; r <= 400; ++r)
            for (int c = 0; c < 4; ++c)
                grid.SetCellText(r, c, text(r, c));
        const CGridModel::CellsTaken taken = grid.Cells().TakeCells();
        const CGridModel::CellsTaken again = grid.Cells().TakeCells(); // a second taker
        change.apply(grid);
        for (const CGridModel::CellsTaken* t : {&taken, &again}) {
            ASSERT_EQ(t->Rows(), 401);
            EXPECT_EQ(t->Text(0, 3), QStringLiteral("t3"));
            for (int r = 1; r <= 400; ++r)
                for (int c = 0; c < 4; ++c)
                    ASSERT_EQ(t->Text(r, c), text(r, c)) << r << ":" << c;
            EXPECT_EQ(t->Text(401, 0), QString()); // outside
        }
    }
    // and the grid shows what was done to it
    CGridCtrl grid;
    Titles(grid, 3);
    grid.ResizeRows(3);
    grid.SetCellText(1, 1, QStringLiteral("旧"));
    grid.SetCellText(2, 1, QStringLiteral("二"));
    const CGridModel::CellsTaken taken = grid.Cells().TakeCells();
    grid.SetCellText(1, 1, QStringLiteral("新"));
    grid.RemoveRow(1);
    EXPECT_EQ(grid.GetCellText(1, 1), QStringLiteral("二"));
    EXPECT_EQ(taken.Text(1, 1), QStringLiteral("旧"));
    EXPECT_EQ(taken.Text(2, 1), QStringLiteral("二"));
}

// Rows removed across the edges of the blocks the cells are kept in (128 rows each), one by one
// or many at once, while a job holds the cells taken before: the held copy reads every row as
// it was, the grid the rows that are left in their order, and the views are told the rows the
// grid has.
TEST(GridCellsTaken, RemovalsAtTheBlockEdgesLeaveTheHeldCopyAndTellTheViews)
{
    struct Removal {
        int row, count; // RemoveRow(row) when count is 1
    };
    const Removal removals[] = {{1, 1}, {127, 1}, {128, 1}, {129, 1}, {255, 1}, {256, 1}, {400, 1},
                                {120, 10}, {127, 2}, {128, 128}, {100, 200}, {1, 399}, {250, 7}};
    auto text = [](int r, int c) { return QStringLiteral("r%1c%2").arg(r).arg(c); };
    for (const Removal& removal : removals) {
        SCOPED_TRACE(std::to_string(removal.row) + "+" + std::to_string(removal.count));
        CGridCtrl grid;
        Titles(grid, 3);
        grid.ResizeRows(401);
        for (int r = 1; r <= 400; ++r)
            for (int c = 0; c < 3; ++c)
                grid.SetCellText(r, c, text(r, c));
        QTableView view;
        view.setModel(const_cast<CGridModel*>(&grid.Cells()));
        const CGridModel::CellsTaken taken = grid.Cells().TakeCells();
        if (removal.count == 1)
            grid.RemoveRow(removal.row);
        else
            grid.RemoveRows(removal.row, removal.count);
        for (int r = 1; r <= 400; ++r)
            for (int c = 0; c < 3; ++c)
                ASSERT_EQ(taken.Text(r, c), text(r, c)) << "held " << r << ":" << c;
        ASSERT_EQ(grid.GetRows(), 401 - removal.count);
        for (int r = 1; r < grid.GetRows(); ++r) {
            const int was = r < removal.row ? r : r + removal.count;
            for (int c = 0; c < 3; ++c)
                ASSERT_EQ(grid.GetCellText(r, c), text(was, c)) << "grid " << r << ":" << c;
        }
        const QAbstractItemModel& model = grid.Cells();
        EXPECT_EQ(model.rowCount(), grid.GetRows() - 1);
        EXPECT_EQ(view.model()->rowCount(), grid.GetRows() - 1);
        // rows added afterwards reach the views as the rows they are
        grid.ResizeRows(grid.GetRows() + 3);
        const_cast<CGridModel&>(grid.Cells()).Publish();
        EXPECT_EQ(model.rowCount(), grid.GetRows() - 1);
    }
}
