// The grid facade: shape, cells outside the grid, hidden columns, row removal while
// read-only, and the order of the focus and edit notifications, driven offscreen.
#include "common/ChoiceGridCtrl.h"
#include "common/GridCtrl.h"
#include "common/GridView.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QImage>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTableView>

#include <gtest/gtest.h>

namespace {

// A grid of rows × cols with one title row and one row-number column, texts "r,c".
void Fill(CGridCtrl& grid, int rows, int cols)
{
    grid.ResizeCols(cols);
    grid.SetHeaderRows(1);
    grid.SetHeaderCols(1);
    grid.ResizeRows(rows);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            grid.SetCellText(r, c, QStringLiteral("%1,%2").arg(r).arg(c));
}

struct Recorder {
    explicit Recorder(CGridCtrl& grid)
    {
        QObject::connect(&grid, &CGridCtrl::GridNotify, [this, &grid](const GRID_NOTIFY& n) {
            QString s = QStringLiteral("%1@%2,%3").arg(Name(n.hdr.code)).arg(n.nRow).arg(n.nCol);
            if (n.hdr.code == GRIDN_ENDEDIT)
                s += QLatin1Char('=') + grid.GetCellText(n.nRow, n.nCol);
            log << s;
            EXPECT_EQ(n.hdr.hwndFrom, &grid);
            EXPECT_EQ(n.hdr.idFrom, grid.GetDlgCtrlID());
        });
    }
    static QString Name(int code)
    {
        switch (code) {
        case GRIDN_ENTERCELL: return QStringLiteral("enter");
        case GRIDN_LEAVECELL: return QStringLiteral("leave");
        case GRIDN_BEGINEDIT: return QStringLiteral("begin");
        case GRIDN_ENDEDIT: return QStringLiteral("end");
        default: return QString::number(code);
        }
    }
    QStringList log;
};

void Key(QWidget* target, int key, const QString& text = QString())
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &release);
}

QWidget* OpenEditor(CGridCtrl& grid)
{
    QApplication::processEvents();
    return grid.View()->viewport()->findChild<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
}

} // namespace

TEST(Grid, ResizeRowsOneEmptiesDownToTheTitleRow)
{
    CGridCtrl grid;
    Fill(grid, 6, 4);
    grid.SetFocusCell(4, 2);
    ASSERT_TRUE(grid.ResizeRows(1));
    EXPECT_EQ(grid.GetRows(), 1);
    EXPECT_EQ(grid.GetHeaderRows(), 1);
    EXPECT_EQ(grid.GetCellText(0, 2), QStringLiteral("0,2")); // titles stay
    EXPECT_EQ(grid.GetCellText(1, 2), QString());
    EXPECT_FALSE(grid.GetFocusedCell().IsValid());
    grid.SyncView();
    EXPECT_EQ(grid.Model()->rowCount(), 0);

    // grown again: new rows are empty and have the default height
    ASSERT_TRUE(grid.ResizeRows(3));
    EXPECT_EQ(grid.GetCellText(2, 1), QString());
    EXPECT_EQ(grid.GetRowPixels(2), grid.GetDefaultRowPixels());
    // fewer rows than header rows clips the header count
    ASSERT_TRUE(grid.ResizeRows(0));
    EXPECT_EQ(grid.GetHeaderRows(), 0);
    EXPECT_FALSE(grid.ResizeRows(-1));
    EXPECT_EQ(grid.GetRows(), 0);
}

// A long list cut back (its cells freed by a worker) and grown again: the rows kept keep
// their texts and formats, the new rows are empty and plain.
TEST(Grid, LongListCutAndGrownAgain)
{
    CGridCtrl grid;
    grid.ResizeCols(3);
    grid.ResizeRows(20001);
    grid.SetHeaderRows(1);
    GRID_CELL cell;
    cell.nMask = GRID_MASK_TEXT | GRID_MASK_FORMAT;
    cell.nFormat = DT_CENTER;
    for (int r = 1; r < 20001; ++r) {
        cell.nRow = r;
        for (int c = 0; c < 3; ++c) {
            cell.nCol = c;
            cell.strText = QString::number(r * 10 + c);
            grid.SetCell(&cell);
        }
    }
    grid.SetCellBkColor(15000, 1, Qt::red);
    ASSERT_TRUE(grid.ResizeRows(11));
    EXPECT_EQ(grid.GetCellText(10, 2), QStringLiteral("102"));
    EXPECT_EQ(grid.GetCellFormat(10, 2), unsigned(DT_CENTER));
    ASSERT_TRUE(grid.ResizeRows(20001));
    EXPECT_EQ(grid.GetCellText(11, 0), QString());
    EXPECT_EQ(grid.GetCellText(15000, 1), QString());
    EXPECT_EQ(grid.GetCellFormat(15000, 1), 0u);
    EXPECT_FALSE(grid.GetCellBkColor(15000, 1).isValid());
}

// Row colours: the row's data cells are drawn in it, the row-number column keeps the
// grid's colour, a cell's own colour wins; the colours move with removed rows and go with
// cut ones.
TEST(Grid, RowColoursUnderCellColours)
{
    CGridCtrl grid;
    Fill(grid, 6, 4);
    const QColor body(255, 255, 224), in(204, 232, 207), out(70, 160, 80);
    grid.SetBodyBkColor(body);
    for (int r = 1; r < 6; ++r)
        ASSERT_TRUE(grid.SetRowBkColor(r, r % 2 ? in : out));
    ASSERT_TRUE(grid.SetCellBkColor(3, 2, Qt::red));
    EXPECT_FALSE(grid.SetRowBkColor(6, in));
    EXPECT_FALSE(grid.SetRowBkColor(-1, in));
    EXPECT_FALSE(grid.GetRowBkColor(6).isValid());
    grid.SyncView();
    auto drawn = [&](int r, int c) {
        return grid.Model()->index(r - 1, c - 1).data(Qt::BackgroundRole).value<QColor>();
    };
    const struct {
        int r, c;
        QColor colour;
    } cases[] = {{1, 1, in}, {1, 3, in}, {2, 1, out}, {3, 1, in}, {3, 2, Qt::red}, {5, 3, in}};
    for (const auto& k : cases) {
        EXPECT_EQ(grid.GetCellBkColor(k.r, k.c), k.colour) << k.r << "," << k.c;
        EXPECT_EQ(drawn(k.r, k.c), k.colour) << k.r << "," << k.c;
    }
    EXPECT_FALSE(grid.GetCellBkColor(1, 0).isValid()); // the row numbers keep the grid's colour
    EXPECT_FALSE(grid.Model()->headerData(0, Qt::Vertical, Qt::BackgroundRole).value<QColor>().isValid());
    GRID_CELL cell;
    cell.nRow = 2;
    cell.nCol = 3;
    cell.nMask = GRID_MASK_BKCLR;
    ASSERT_TRUE(grid.GetCell(&cell));
    EXPECT_EQ(cell.clrBack, out);

    ASSERT_TRUE(grid.RemoveRow(2)); // row 3 (in, red cell) moves up
    EXPECT_EQ(grid.GetRowBkColor(2), in);
    EXPECT_EQ(grid.GetCellBkColor(2, 2), QColor(Qt::red));
    EXPECT_EQ(grid.GetRowBkColor(3), out);
    ASSERT_TRUE(grid.SetRowBkColor(3, QColor())); // back to the body colour
    grid.SyncView();
    EXPECT_EQ(drawn(3, 1), body);
    ASSERT_TRUE(grid.ResizeRows(2));
    ASSERT_TRUE(grid.ResizeRows(5));
    EXPECT_EQ(grid.GetRowBkColor(1), in);
    for (int r = 2; r < 5; ++r)
        EXPECT_FALSE(grid.GetRowBkColor(r).isValid()) << r;
}

TEST(Grid, SetHeaderRowsAndColsGrowTheGridFirst)
{
    CGridCtrl grid;
    EXPECT_EQ(grid.GetRows(), 0);
    ASSERT_TRUE(grid.SetHeaderRows(2));
    ASSERT_TRUE(grid.SetHeaderCols(3));
    EXPECT_EQ(grid.GetRows(), 2);
    EXPECT_EQ(grid.GetCols(), 3);
    EXPECT_EQ(grid.GetHeaderRows(), 2);
    EXPECT_EQ(grid.GetHeaderCols(), 3);
}

TEST(Grid, CellsOutsideTheGridAreNotTouched)
{
    CGridCtrl grid;
    Fill(grid, 3, 3);
    const struct { int r, c; } outside[] = {{-1, 0}, {0, -1}, {3, 0}, {0, 3}, {100, 100}};
    for (const auto& p : outside) {
        EXPECT_FALSE(grid.SetCellText(p.r, p.c, QStringLiteral("x"))) << p.r << "," << p.c;
        EXPECT_EQ(grid.GetCellText(p.r, p.c), QString());
        EXPECT_FALSE(grid.SetCellBkColor(p.r, p.c, Qt::red));
        EXPECT_FALSE(grid.RedrawCell(p.r, p.c));
        GRID_CELL cell;
        cell.nRow = p.r;
        cell.nCol = p.c;
        cell.nMask = GRID_MASK_TEXT;
        EXPECT_FALSE(grid.SetCell(&cell));
    }
    EXPECT_FALSE(grid.SetCell(nullptr));
    EXPECT_EQ(grid.GetRows(), 3);
    EXPECT_EQ(grid.GetCols(), 3);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(grid.GetCellText(r, c), QStringLiteral("%1,%2").arg(r).arg(c));
}

TEST(Grid, SetCellCopiesOnlyTheMaskedMembers)
{
    CGridCtrl grid;
    Fill(grid, 3, 3);
    GRID_CELL cell;
    cell.nRow = 0;
    cell.nCol = 1;
    cell.nMask = GRID_MASK_TEXT | GRID_MASK_FORMAT;
    cell.strText = QStringLiteral("产品名称");
    cell.nFormat = DT_CENTER | DT_WORDBREAK | DT_NOPREFIX;
    cell.clrBack = Qt::red; // not in the mask
    ASSERT_TRUE(grid.SetCell(&cell));
    EXPECT_EQ(grid.GetCellText(0, 1), QStringLiteral("产品名称"));
    EXPECT_EQ(grid.GetCellFormat(0, 1), unsigned(DT_CENTER | DT_WORDBREAK | DT_NOPREFIX));
    EXPECT_FALSE(grid.GetCellBkColor(0, 1).isValid());
    grid.SyncView();
    EXPECT_EQ(grid.Model()->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("产品名称"));
    EXPECT_EQ(grid.Model()->headerData(1, Qt::Vertical, Qt::DisplayRole).toString(), QStringLiteral("2,0"));

    GRID_CELL out;
    out.nRow = 0;
    out.nCol = 1;
    out.nMask = GRID_MASK_TEXT | GRID_MASK_FORMAT;
    ASSERT_TRUE(grid.GetCell(&out));
    EXPECT_EQ(out.strText, cell.strText);
    EXPECT_EQ(out.nFormat, cell.nFormat);
}

TEST(Grid, ColumnWidthsAndHiddenColumns)
{
    CGridCtrl grid;
    Fill(grid, 4, 5);
    EXPECT_EQ(grid.GetColPixels(2), grid.GetDefaultColPixels());
    ASSERT_TRUE(grid.SetColPixels(2, 0));
    ASSERT_TRUE(grid.SetColPixels(3, 120));
    EXPECT_FALSE(grid.SetColPixels(3, -1));
    EXPECT_FALSE(grid.SetColPixels(5, 10));
    EXPECT_EQ(grid.GetColPixels(-1), -1);
    EXPECT_EQ(grid.GetColPixels(5), -1);
    EXPECT_EQ(grid.GetColPixels(2), 0);
    EXPECT_TRUE(grid.IsColumnHidden(2));
    EXPECT_EQ(grid.GetColPixels(3), 120);
    grid.SyncView();
    // view column = grid column - the fixed column
    EXPECT_TRUE(grid.View()->isColumnHidden(1));
    EXPECT_FALSE(grid.View()->isColumnHidden(2));
    EXPECT_EQ(grid.View()->columnWidth(2), 120);
    // a hidden column keeps its text
    EXPECT_EQ(grid.GetCellText(1, 2), QStringLiteral("1,2"));
    ASSERT_TRUE(grid.SetColPixels(2, 60));
    grid.SyncView();
    EXPECT_FALSE(grid.View()->isColumnHidden(1));
    EXPECT_EQ(grid.View()->columnWidth(1), 60);

    EXPECT_TRUE(grid.SetRowPixels(1, 18));
    EXPECT_FALSE(grid.SetRowPixels(1, -1));
    EXPECT_FALSE(grid.SetRowPixels(4, 18));
    grid.SyncView();
    EXPECT_EQ(grid.View()->verticalHeader()->sectionSize(0), 18);
}

TEST(Grid, WidthsFollowTheTextsAndNeverShrink)
{
    CGridCtrl grid;
    grid.resize(800, 300);
    Fill(grid, 4, 4);
    grid.SetCellText(2, 2, QStringLiteral("2026-12-14"));
    grid.SetCellText(3, 3, QStringLiteral("12345678.90"));
    for (int c = 1; c < 4; ++c)
        grid.SetColPixels(c, 35); // a preset width in the old program's smaller font
    grid.show();
    grid.SyncView();
    const QFontMetrics fm(grid.View()->font());
    // the date and the amount show whole; the preset stays the width the screens read
    EXPECT_GT(grid.GetShownColPixels(2), fm.horizontalAdvance(QStringLiteral("2026-12-14")));
    EXPECT_GT(grid.GetShownColPixels(3), fm.horizontalAdvance(QStringLiteral("12345678.90")));
    EXPECT_EQ(grid.View()->columnWidth(1), grid.GetShownColPixels(2));
    EXPECT_EQ(grid.GetColPixels(2), 35);
    // a column whose texts fit keeps its width; a wide preset is never narrowed
    grid.SetColPixels(1, 300);
    grid.SyncView();
    EXPECT_EQ(grid.GetShownColPixels(1), 300);
    // a border the operator drags keeps where he puts it, until the screen sets the width again
    grid.View()->horizontalHeader()->resizeSection(1, 40);
    grid.SyncView();
    EXPECT_EQ(grid.GetShownColPixels(2), 40);
    EXPECT_EQ(grid.View()->columnWidth(1), 40);
    grid.SetColPixels(2, 35);
    EXPECT_GT(grid.GetShownColPixels(2), fm.horizontalAdvance(QStringLiteral("2026-12-14")));
    // a hidden column stays hidden
    grid.SetColPixels(3, 0);
    EXPECT_EQ(grid.GetShownColPixels(3), 0);
}

TEST(Grid, NarrowTitlesWrapAndFixedColumnsShowTheirTitles)
{
    CGridCtrl grid;
    grid.resize(800, 300);
    grid.ResizeCols(5);
    grid.SetHeaderRows(1);
    grid.SetHeaderCols(3);
    grid.ResizeRows(3);
    const char* titles[] = {"序号", "工号", "姓名", "产品名称规格型号", "数量"};
    for (int c = 0; c < 5; ++c)
        grid.SetCellText(0, c, QString::fromUtf8(titles[c]));
    for (int r = 1; r < 3; ++r)
        for (int c = 0; c < 5; ++c)
            grid.SetCellText(r, c, QString::number(r));
    grid.SetColPixels(0, 40);
    grid.SetColPixels(1, 50);
    grid.SetColPixels(2, 60);
    grid.SetColPixels(3, 40); // the title is four times as wide
    grid.SetColPixels(4, 60);
    grid.show();
    grid.SyncView();
    QApplication::processEvents();
    const QFontMetrics fm(grid.View()->horizontalHeader()->font());
    // the narrow column keeps its width and its title wraps: the title row grows
    EXPECT_EQ(grid.GetShownColPixels(3), 40);
    EXPECT_GE(grid.View()->horizontalHeader()->height(), 3 * fm.height());
    // the fixed columns: the bar of their cells as wide as they are, and the corner above it
    // as wide as the bar and as high as the title row, drawn with their titles
    QHeaderView* left = grid.View()->verticalHeader();
    EXPECT_EQ(left->width(), 40 + 50 + 60);
    auto* corner = static_cast<CGridView*>(grid.View())->Corner();
    ASSERT_NE(corner, nullptr);
    EXPECT_TRUE(corner->isVisible());
    EXPECT_EQ(corner->geometry(), QRect(left->x(), grid.View()->horizontalHeader()->y(), left->width(),
                                        grid.View()->horizontalHeader()->height()));
    auto inkOf = [](QWidget* w) {
        const QImage image = w->grab().toImage();
        int dark = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                dark += qGray(image.pixel(x, y)) < 100;
        return dark;
    };
    const int withTitles = inkOf(corner);
    for (int c = 0; c < 3; ++c)
        grid.SetCellText(0, c, QString());
    corner->update();
    EXPECT_GT(withTitles, inkOf(corner) + 20) << "the titles are drawn";
}

TEST(Grid, RemoveRowIsRefusedWhileCellsAreNotEditable)
{
    CGridCtrl grid;
    Fill(grid, 5, 3);
    grid.SetCellsEditable(false);
    EXPECT_FALSE(grid.RemoveRow(2));
    EXPECT_FALSE(grid.RemoveAll());
    EXPECT_EQ(grid.GetRows(), 5);
    EXPECT_EQ(grid.GetCellText(2, 1), QStringLiteral("2,1"));

    grid.SetCellsEditable(true);
    grid.SetFocusCell(4, 1);
    ASSERT_TRUE(grid.RemoveRow(2));
    EXPECT_EQ(grid.GetRows(), 4);
    EXPECT_EQ(grid.GetCellText(2, 1), QStringLiteral("3,1"));
    EXPECT_EQ(grid.GetFocusedCell(), CCellID(3, 1)); // focus after the row shifts down
    ASSERT_TRUE(grid.RemoveRow(3));
    EXPECT_FALSE(grid.GetFocusedCell().IsValid()); // focus on the removed row is cleared
    EXPECT_FALSE(grid.RemoveRow(3));                // outside
    ASSERT_TRUE(grid.RemoveRow(0));                 // a header row: the header count shifts
    EXPECT_EQ(grid.GetHeaderRows(), 0);
    ASSERT_TRUE(grid.RemoveAll());
    EXPECT_EQ(grid.GetRows(), 0);
    EXPECT_EQ(grid.GetCols(), 0);
}

TEST(Grid, FocusChangesSendLeaveThenEnter)
{
    CGridCtrl grid;
    grid.SetDlgCtrlID(1001);
    Fill(grid, 5, 4);
    Recorder rec(grid);
    EXPECT_EQ(grid.SetFocusRow(2, 1), CCellID());
    EXPECT_EQ(grid.SetFocusCell(3, 2), CCellID(2, 1));
    grid.SetFocusCell(3, 2); // no change, no notification
    grid.SetFocusCell(9, 9); // invalid: only the leave
    EXPECT_EQ(rec.log, QStringList({"enter@2,1", "leave@2,1", "enter@3,2", "leave@3,2"}));
    EXPECT_FALSE(grid.GetFocusedCell().IsValid());

    // a click in the view (the current index moves) notifies as well
    rec.log.clear();
    grid.View()->setCurrentIndex(grid.Model()->index(0, 0));
    EXPECT_EQ(rec.log, QStringList({"enter@1,1"}));
    EXPECT_EQ(grid.GetFocusedCell(), CCellID(1, 1));
}

TEST(Grid, TakingTheFocusEntersNoCell)
{
    CGridCtrl grid;
    Fill(grid, 4, 4);
    grid.show();
    grid.SyncView();
    Recorder rec(grid);
    // by Tab, at the window's activation, or back from a message box: no cell is entered
    for (Qt::FocusReason reason : {Qt::TabFocusReason, Qt::ActiveWindowFocusReason, Qt::OtherFocusReason}) {
        QFocusEvent in(QEvent::FocusIn, reason);
        QApplication::sendEvent(grid.View(), &in);
        QFocusEvent out(QEvent::FocusOut, reason);
        QApplication::sendEvent(grid.View(), &out);
    }
    EXPECT_TRUE(rec.log.isEmpty()) << rec.log.join(QLatin1Char(' ')).toStdString();
    EXPECT_FALSE(grid.GetFocusedCell().IsValid());
    EXPECT_FALSE(grid.View()->currentIndex().isValid());

    // the operator's first key enters the first cell
    Key(grid.View(), Qt::Key_Down);
    EXPECT_EQ(rec.log, QStringList({"enter@1,1"}));

    // a focus cell chosen before stays the view's current cell when the focus comes back
    rec.log.clear();
    grid.SetFocusCell(2, 3);
    QFocusEvent in(QEvent::FocusIn, Qt::ActiveWindowFocusReason);
    QApplication::sendEvent(grid.View(), &in);
    EXPECT_EQ(grid.GetFocusedCell(), CCellID(2, 3));
    EXPECT_EQ(rec.log, QStringList({"leave@1,1", "enter@2,3"}));
}

TEST(Grid, EndEditFollowsTheStoredTextAlsoAfterEscape)
{
    CGridCtrl grid;
    Fill(grid, 4, 4);
    grid.show();
    grid.SyncView();
    Recorder rec(grid);

    ASSERT_TRUE(grid.EditCell(1, 2));
    auto* editor = qobject_cast<QLineEdit*>(OpenEditor(grid));
    ASSERT_NE(editor, nullptr);
    editor->setText(QStringLiteral("新值"));
    Key(editor, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(grid.GetCellText(1, 2), QStringLiteral("新值"));

    ASSERT_TRUE(grid.EditCell(1, 2));
    editor = qobject_cast<QLineEdit*>(OpenEditor(grid));
    ASSERT_NE(editor, nullptr);
    editor->setText(QStringLiteral("丢弃"));
    Key(editor, Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_EQ(grid.GetCellText(1, 2), QStringLiteral("新值"));

    EXPECT_EQ(rec.log, QStringList({"enter@1,2", "begin@1,2", "end@1,2=新值", "begin@1,2", "end@1,2=新值"}));
}

TEST(Grid, EditEndsBeforeTheNextCellIsEntered)
{
    CGridCtrl grid;
    Fill(grid, 4, 4);
    grid.show();
    grid.SetFocusCell(1, 1);
    Recorder rec(grid);
    ASSERT_TRUE(grid.EditCell(1, 1));
    auto* editor = qobject_cast<QLineEdit*>(OpenEditor(grid));
    ASSERT_NE(editor, nullptr);
    editor->setText(QStringLiteral("7"));
    // the user clicks another cell while the editor is open
    grid.View()->setCurrentIndex(grid.Model()->index(1, 2));
    QApplication::processEvents();
    EXPECT_EQ(rec.log, QStringList({"begin@1,1", "end@1,1=7", "leave@1,1", "enter@2,3"}));
}

TEST(Grid, ReadOnlyAndFixedCellsOpenNoEditor)
{
    CGridCtrl grid;
    Fill(grid, 3, 3);
    grid.show();
    EXPECT_FALSE(grid.EditCell(0, 1)); // title row
    EXPECT_FALSE(grid.EditCell(1, 0)); // row numbers
    grid.SetCellsEditable(false);
    EXPECT_FALSE(grid.EditCell(1, 1));
    EXPECT_EQ(OpenEditor(grid), nullptr);
}

TEST(Grid, ManyAppendedRowsReachTheViewInOnePass)
{
    CGridCtrl grid;
    grid.ResizeCols(3);
    grid.SetHeaderRows(1);
    grid.SetHeaderCols(1);
    for (int r = 1; r <= 5000; ++r) {
        grid.ResizeRows(r + 1);
        grid.SetRowPixels(r, 18);
        grid.SetCellText(r, 0, QString::number(r));
        grid.SetCellText(r, 2, QStringLiteral("x%1").arg(r));
    }
    EXPECT_EQ(grid.GetRows(), 5001);
    QApplication::processEvents();
    EXPECT_EQ(grid.Model()->rowCount(), 5000);
    EXPECT_EQ(grid.Model()->index(4999, 1).data().toString(), QStringLiteral("x5000"));
    EXPECT_EQ(grid.Model()->headerData(4999, Qt::Vertical, Qt::DisplayRole).toString(), QStringLiteral("5000"));
    EXPECT_EQ(grid.View()->verticalHeader()->sectionSize(4999), 18);
}

// After each sync every row of the view is as high as the grid says (hidden at 0): rows
// taken in by the view at the default height, rows of other heights among them, rows sized
// before, and every row again when the commonest height changes.
TEST(Grid, RowsOfTheViewHaveTheGridsHeightsAfterEachSync)
{
    CGridCtrl grid;
    grid.ResizeCols(3);
    grid.SetHeaderRows(1);
    grid.SetHeaderCols(1);
    auto text = [](int src, int col) { return QStringLiteral("%1,%2").arg(src).arg(col); };
    QHeaderView* left = grid.View()->verticalHeader();
    auto check = [&](const char* when) {
        ASSERT_EQ(left->count(), grid.GetRows() - 1) << when;
        for (int r = 1; r < grid.GetRows(); ++r) {
            const int h = grid.GetRowPixels(r);
            ASSERT_EQ(left->isSectionHidden(r - 1), h == 0) << when << " row " << r;
            if (h > 0) {
                ASSERT_EQ(left->sectionSize(r - 1), h) << when << " row " << r;
            }
        }
    };
    grid.SetRowSource(1, 300, text, 18);
    grid.SetRowPixels(5, 40);
    grid.SetRowPixels(6, 0);
    grid.SyncView();
    check("a list taken in");
    // more rows of the source, some of another height or hidden, and an older row resized
    grid.AppendSourceRows(200, 18);
    grid.SetRowPixels(350, 30);
    grid.SetRowPixels(351, 0);
    grid.SetRowPixels(7, 25);
    grid.SetRowPixels(5, 18);
    grid.SyncView();
    check("rows appended");
    // most rows at another height: the default changes
    grid.AppendSourceRows(1000, 22);
    grid.SyncView();
    check("another commonest height");
    // a shorter list, then a long one again
    grid.ResizeRows(1);
    grid.SetRowSource(1, 50, text, 22);
    grid.SetRowPixels(2, 0);
    grid.SyncView();
    check("a new list");
    grid.AppendSourceRows(100, 22);
    grid.SetRowPixels(120, 60);
    grid.SyncView();
    check("the new list grown");
    // rows the view took in before the sync (a cell chosen in them), one of another height
    grid.AppendSourceRows(100, 22);
    grid.SetRowPixels(240, 35);
    grid.SetFocusCell(245, 1);
    grid.SyncView();
    check("rows taken in before the sync");
    // a row removed among the rows sized, then rows of the default height appended
    grid.RemoveRow(3);
    grid.AppendSourceRows(50, 22);
    grid.SyncView();
    check("a row removed");
    // a row sized before resized, with rows appended
    grid.SetRowPixels(10, 44);
    grid.AppendSourceRows(50, 22);
    grid.SyncView();
    check("an earlier row resized");
}

TEST(ChoiceGrid, EditorRule)
{
    static QString choices[CHOICE_COLUMNS][CHOICE_ENTRIES];
    choices[2][1] = QStringLiteral("件");
    choices[2][2] = QStringLiteral("套");
    choices[2][4] = QStringLiteral("张"); // after the first empty entry: not offered
    choices[3][1] = QStringLiteral("现金"); // second entry empty: one item
    choices[4][2] = QStringLiteral("赊帐"); // first entry empty: edit box
    choices[0][1] = QStringLiteral("x");  // column 0 carries no list
    choices[49][1] = QStringLiteral("末");
    struct Case {
        int col;
        CellEditorKind kind;
        QStringList items;
    } cases[] = {
        {2, CellEditorKind::DropDown, {"件", "套"}},
        {3, CellEditorKind::DropDown, {"现金"}},
        {4, CellEditorKind::EditBox, {}},
        {0, CellEditorKind::EditBox, {}},
        {1, CellEditorKind::EditBox, {}},
        {49, CellEditorKind::DropDown, {"末"}},
        {50, CellEditorKind::EditBox, {}},
        {120, CellEditorKind::EditBox, {}},
        {-1, CellEditorKind::EditBox, {}},
    };
    for (const Case& c : cases) {
        QStringList items;
        EXPECT_EQ(ChooseCellEditor(choices, c.col, &items), c.kind) << c.col;
        EXPECT_EQ(items, c.items) << c.col;
    }
}

TEST(ChoiceGrid, EditorsOverTheCell)
{
    CChoiceGridCtrl grid;
    EXPECT_EQ(grid.GetRows(), 0);
    EXPECT_EQ(grid.GetCols(), 0);
    EXPECT_EQ(grid.GetHeaderRows(), 0);
    Fill(grid, 3, 60);
    grid.m_strChoices[2][1] = QStringLiteral("件");
    grid.m_strChoices[2][2] = QStringLiteral("套");
    grid.show();
    Recorder rec(grid);

    ASSERT_TRUE(grid.EditCell(1, 2));
    auto* combo = qobject_cast<QComboBox*>(OpenEditor(grid));
    ASSERT_NE(combo, nullptr);
    EXPECT_TRUE(combo->isEditable());
    EXPECT_EQ(combo->count(), 2);
    EXPECT_EQ(combo->currentText(), QStringLiteral("1,2"));
    combo->setEditText(QStringLiteral("箱")); // a value not in the list is accepted
    Key(combo, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(grid.GetCellText(1, 2), QStringLiteral("箱"));

    ASSERT_TRUE(grid.EditCell(1, 55));
    auto* edit = qobject_cast<QLineEdit*>(OpenEditor(grid));
    ASSERT_NE(edit, nullptr);
    EXPECT_TRUE(edit->alignment() & Qt::AlignRight);
    Key(edit, Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_TRUE(rec.log.contains(QStringLiteral("end@1,2=箱")));
    EXPECT_EQ(rec.log.last(), QStringLiteral("end@1,55=1,55"));
}

// The chosen row is the grid's: the focus row when it is a data row. A refill (down to the
// title row), the removal of that row and ClearChoice leave none, each told once through
// ChoiceChanged; rows removed before it carry it along. ChooseFirstIfNone and ChooseRow
// choose without the focus notifications and highlight the whole row.
TEST(Grid, TheChosenRowGoesWithTheRowsAndIsTold)
{
    CGridCtrl grid;
    Fill(grid, 6, 4);
    Recorder rec(grid);
    QList<int> told;
    QObject::connect(&grid, &CGridCtrl::ChoiceChanged, [&told](int row) { told << row; });
    EXPECT_EQ(grid.GetChosenRow(), -1);

    grid.SetFocusCell(4, 2);
    EXPECT_EQ(grid.GetChosenRow(), 4);
    grid.RemoveRow(1); // a row before it
    EXPECT_EQ(grid.GetChosenRow(), 3);
    grid.ResizeRows(5); // the same rows: still chosen
    EXPECT_EQ(grid.GetChosenRow(), 3);
    grid.RemoveRow(3); // itself
    EXPECT_EQ(grid.GetChosenRow(), -1);
    grid.SetFocusCell(2, 1);
    grid.ResizeRows(1); // a refill
    grid.ResizeRows(5);
    EXPECT_EQ(grid.GetChosenRow(), -1);
    grid.SetFocusCell(3, 1);
    grid.ClearChoice();
    EXPECT_EQ(grid.GetChosenRow(), -1);
    EXPECT_EQ(grid.GetFocusedCell(), CCellID());
    EXPECT_EQ(told, (QList<int>{4, 3, -1, 2, -1, 3, -1}));

    rec.log.clear();
    EXPECT_EQ(grid.ChooseFirstIfNone(), 1);
    EXPECT_EQ(grid.ChooseFirstIfNone(), 1); // chosen now: kept
    EXPECT_TRUE(rec.log.isEmpty()) << rec.log.join(u' ').toStdString();
    EXPECT_TRUE(grid.View()->selectionModel()->isRowSelected(0));
    grid.ChooseRow(3, 2);
    EXPECT_EQ(grid.GetFocusedCell(), CCellID(3, 2));
    EXPECT_TRUE(grid.View()->selectionModel()->isRowSelected(2));
    grid.ChooseRow(0, 1); // the title row is no choice
    EXPECT_EQ(grid.GetChosenRow(), -1);
    grid.ResizeRows(1);
    EXPECT_EQ(grid.ChooseFirstIfNone(), -1); // no data row
    EXPECT_TRUE(rec.log.isEmpty()) << rec.log.join(u' ').toStdString();
}

// Cells a screen keeps from editing open no editor, whatever the editable switch says.
TEST(Grid, LockedCellsOpenNoEditor)
{
    CGridCtrl grid;
    Fill(grid, 4, 4);
    grid.SetCellsEditable(true);
    grid.SetCellLock([](int row, int col) { return row == 2 && col != 3; });
    EXPECT_FALSE(grid.IsCellEditable(2, 1));
    EXPECT_FALSE(grid.EditCell(2, 2));
    EXPECT_TRUE(grid.IsCellEditable(2, 3));
    EXPECT_TRUE(grid.IsCellEditable(1, 1));
    grid.SetCellLock({});
    EXPECT_TRUE(grid.IsCellEditable(2, 1));
}
