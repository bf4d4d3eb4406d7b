// The EXCEL command of the order query screen, read back from the workbooks it writes: the
// cutting list's head, item blocks, part counts and totals in the template, the customer
// looked up by a bound name, the template's own cells kept; and the order-lines grid copy.
#include "common/ChoiceGridCtrl.h"
#include "common/Spreadsheet.h"
#include "production/CuttingListGrids.h"
#include "production/OrderExcel.h"
#include "support/AppFixture.h"
#include "support/SourceDir.h"
#include "support/Utf8Text.h"

#include <QDir>
#include <QFile>
#include <QSet>

#include <map>

namespace {

// The tests write into the template from the source tree, so the cell addresses below are tied to
// its real layout; moving a cell there means changing them here.
QString TemplateSource()
{
    return TestFiles::SourcePath(U("resources/尺寸模板.xlsx"));
}

// A door-size row: size column k → text (columns not given are empty).
QStringList SizeRow(const std::map<int, const char*>& texts)
{
    QStringList row;
    // The row gets all 29 columns, 0 to 28, so any size column can be read by its index; a column
    // missing from the map becomes an empty text.
    for (int k = 0; k <= 28; ++k)
        row << (texts.count(k) ? U(texts.at(k)) : QString());
    return row;
}

// A part with its two products' factors and its part count.
QStringList Part(const char* style, const char* count, const char* a14 = "0", const char* a17 = "0",
                 const char* b18 = "0", const char* b21 = "0")
{
    // Columns 14 and 17 are the factors of the first product, 18 and 21 those of the second:
    // "100", "10", "200", "10" give 1000 and 2000. Left at "0", they add nothing to the totals.
    // Column 13 carries a recognisable text, so a test can see when it is printed in place of a
    // product.
    return SizeRow({{5, "名称"}, {6, style}, {7, "1"}, {13, "墙13"}, {14, a14}, {17, a17}, {18, b18}, {21, b21},
                    {CuttingList::kPartCountColumn, count}});
}

class CuttingListTest : public AppFixture {
protected:
    // Writes the cutting list and reads its sheet back.
    CSheet Write(const std::optional<CuttingList::OrderHead>& head, const std::optional<CuttingList::CustomerCard>& card,
                 const QVector<QStringList>& rows)
    {
        // Every call writes to the same file name, but the sheet is returned by value, so a sheet
        // read earlier stays usable after a second call.
        const QString out = m_home.File(U("下料单.xlsx"));
        QString error;
        EXPECT_TRUE(CuttingList::WriteCuttingList(TemplateSource(), out, CuttingList::Cells(head, card, rows), &error))
            << error.toStdString();
        CWorkbook book;
        EXPECT_TRUE(ReadWorkbook(out, book, &error)) << error.toStdString();
        const CSheet* sheet = book.Find(U("Sheet1"));
        // Without a Sheet1 the caller gets an empty sheet, so the comparisons fail instead of a
        // null pointer being followed.
        return sheet ? *sheet : CSheet{};
    }
    static QString At(const CSheet& s, const char* ref)
    {
        // ParseCellRef counts from 1 and the sheet from 0: "J8" gives row 8 and column 10, read as
        // Cell(7, 9).
        int r = 0, c = 0;
        EXPECT_TRUE(ParseCellRef(U(ref), &r, &c));
        return CellText(s.Cell(r - 1, c - 1));
    }
};

} // namespace

// The first item starts in sheet row 7. Its products stand one row lower, in the row left spare
// after a single part, and the totals follow in row 9.
TEST_F(CuttingListTest, SinglePartItemThenTotalsBelowItsSpareRow)
{
    const CSheet s = Write(std::nullopt, std::nullopt, {Part("单开门", "1", "100", "10", "200", "10")});
    EXPECT_EQ(At(s, "A1"), U("Lumeo家居下料单"));
    EXPECT_EQ(At(s, "A7"), U("1"));
    EXPECT_EQ(At(s, "B7"), U("单开门"));
    EXPECT_EQ(At(s, "G7"), U("×"));
    EXPECT_EQ(At(s, "Q7"), U("="));
    EXPECT_EQ(At(s, "J8"), U("1000"));
    EXPECT_EQ(At(s, "L8"), U("2000"));
    EXPECT_EQ(At(s, "C9"), U("合计"));
    EXPECT_EQ(At(s, "D9"), U("1"));
    EXPECT_EQ(At(s, "L9"), U("1000"));
    // The factor 0.0005 gives 1000 × 0.0005 = 0.5 for the first total and 2000 × 0.0005 = 1 for
    // the second. The amounts are texts padded to eight characters with two decimals.
    EXPECT_EQ(At(s, "N9"), U("0.5"));
    EXPECT_EQ(At(s, "P9"), U("    0.50")); // total × 0.0005, shown as "× 0.5"
    EXPECT_EQ(At(s, "T9"), U("2000"));
    EXPECT_EQ(At(s, "X9"), U("    1.00"));
}

TEST_F(CuttingListTest, TwoPartItemTakesTwoRowsAndASpareOne)
{
    // The second part leaves its own count empty; the count "2" of the first part is what draws it
    // into the item.
    QStringList second = Part("门套", "", "7", "2", "3", "3");
    second[9] = U("门扇宽");
    second[10] = U("门扇高");
    const CSheet s = Write(std::nullopt, std::nullopt,
                           {Part("单开门", "2", "100", "10", "200", "10"), second, Part("窗", "1", "1", "1", "1", "1")});
    EXPECT_EQ(At(s, "A7"), U("1"));
    EXPECT_EQ(At(s, "B8"), U("门套"));
    EXPECT_EQ(At(s, "D8"), U("门扇宽"));
    EXPECT_EQ(At(s, "E8"), U("门扇高"));
    EXPECT_EQ(At(s, "J8"), U("墙13")); // the second part's own size columns replace the products
    EXPECT_EQ(At(s, "L8"), U("7"));
    EXPECT_EQ(At(s, "A8"), QString());
    EXPECT_EQ(At(s, "A9"), QString()); // the spare row
    // Item 2 starts at 7 + 2 parts + 1 spare row = 10, and its own part and spare row put the
    // totals in row 12.
    EXPECT_EQ(At(s, "A10"), U("2"));
    EXPECT_EQ(At(s, "B10"), U("窗"));
    EXPECT_EQ(At(s, "C12"), U("合计"));
    EXPECT_EQ(At(s, "D12"), U("2")); // only first parts count
    EXPECT_EQ(At(s, "L12"), U("1015")); // 1000 + 7×2 + 1
    // 2000 from the first part, 3 × 3 from the second and 1 × 1 from the window make 2010.
    EXPECT_EQ(At(s, "T12"), U("2010"));
}

// An item takes its part count plus one spare row, so the next starts at 7 + count + 1, and the
// totals stand two rows below that because the second item has one part. With "3" this gives rows
// 11 and 13.
TEST_F(CuttingListTest, PartCountsDecideWhereTheNextItemStarts)
{
    struct Case {
        const char* count;
        int rows;       // door-size rows given
        int secondItem; // sheet row of item 2 (0: none)
        int totals;
    } cases[] = {
        {"1", 2, 9, 11},   // two single items
        {"", 3, 10, 12},   // empty counts as 2
        {"0", 3, 10, 12},  // 0 acts as 2
        {"-3", 3, 10, 12}, // and so does a negative count
        {"3", 4, 11, 13},
        {"4", 5, 12, 14},
        {"5", 5, 12, 14},  // at most four parts: the fifth row is a new item
        {"2.9", 3, 10, 12}, // the leading whole number
    };
    // Each case gives one row more than the first item takes, so the last row opens item 2. The
    // rows in between also say "1", which must have no effect, as only an item's first row sets
    // its count.
    for (const Case& c : cases) {
        QVector<QStringList> rows{Part("甲", c.count)};
        for (int i = 1; i < c.rows; ++i)
            rows << Part("乙", "1");
        const CSheet s = Write(std::nullopt, std::nullopt, rows);
        // The pointer into the temporary byte array stays valid because At finishes within the
        // same expression.
        EXPECT_EQ(At(s, QStringLiteral("A%1").arg(c.secondItem).toUtf8().constData()), U("2")) << c.count;
        EXPECT_EQ(At(s, QStringLiteral("C%1").arg(c.totals).toUtf8().constData()), U("合计")) << c.count;
        // TotalsRow works the row out from the rows alone and has to agree with where the writer
        // really puts the totals.
        EXPECT_EQ(CuttingList::TotalsRow(rows), c.totals) << c.count;
    }
}

// All four parts belong to one item, in rows 7 to 10. Only the third has its style in column S
// instead of B; the fourth is back in B, so the move depends on the place within the item and not
// on the style alone.
TEST_F(CuttingListTest, FlatPanelMovesOnlyOnTheThirdPart)
{
    const CSheet s = Write(std::nullopt, std::nullopt,
                           {Part("平板", "4"), Part("平板", ""), Part("平板", ""), Part("平板", "")});
    EXPECT_EQ(At(s, "B7"), U("平板"));
    EXPECT_EQ(At(s, "B8"), U("平板"));
    EXPECT_EQ(At(s, "B9"), QString());
    EXPECT_EQ(At(s, "S9"), U("平板"));
    EXPECT_EQ(At(s, "B10"), U("平板"));
    EXPECT_EQ(At(s, "S10"), QString());
}

TEST_F(CuttingListTest, NoDoorRowsTotalsInRowSevenAndHeadCells)
{
    // Each field has a text of its own, so two head cells written the wrong way round would show.
    CuttingList::OrderHead head;
    head.orderCode = U("12");
    head.remark = U("加急");
    head.colour = U("胡桃");
    head.fabric = U("色板3");
    head.requirement = U("封边");
    head.delivery = U("2024-04-01");
    head.orderDate = U("2024-03-05");
    head.customer = U("张三");
    const CSheet s = Write(head, CuttingList::CustomerCard{U("139"), U("北街")}, {});
    EXPECT_EQ(At(s, "B3"), U("张三"));
    EXPECT_EQ(At(s, "D3"), U("139"));
    EXPECT_EQ(At(s, "I3"), U("北街"));
    EXPECT_EQ(At(s, "T3"), U("胡桃"));
    EXPECT_EQ(At(s, "AA3"), U("加急"));
    EXPECT_EQ(At(s, "C4"), U("色板3"));
    EXPECT_EQ(At(s, "L4"), U("2024-03-05"));
    EXPECT_EQ(At(s, "Q4"), U("2024-04-01"));
    EXPECT_EQ(At(s, "U4"), U("12"));
    EXPECT_EQ(At(s, "D5"), U("封边"));
    // With no items the totals take row 7, where the first item would have started, and the sums
    // are written as zeros rather than left empty.
    EXPECT_EQ(At(s, "C7"), U("合计"));
    EXPECT_EQ(At(s, "D7"), U("0"));
    EXPECT_EQ(At(s, "L7"), U("0"));
    EXPECT_EQ(At(s, "P7"), U("    0.00"));
    EXPECT_EQ(At(s, "X7"), U("    0.00"));

    // a customer not found leaves the block as the template has it
    const CSheet t = Write(head, std::nullopt, {});
    // The head still names the customer, so an empty B3 shows that the name is written along with
    // the card and not from the head alone.
    EXPECT_EQ(At(t, "B3"), QString());
    EXPECT_EQ(At(t, "T3"), U("胡桃"));
}

TEST_F(CuttingListTest, TemplateCellsOtherThanTheWrittenOnesAreKept)
{
    CWorkbook before;
    ASSERT_TRUE(ReadWorkbook(TemplateSource(), before));
    const CSheet* tpl = before.Find(U("Sheet1"));
    ASSERT_NE(tpl, nullptr);
    const QVector<QStringList> rows{Part("单开门", "2"), Part("门套", "")};
    // The addresses come from the same call and the same rows that Write uses below, so the set
    // matches what is written; cells left out of it must equal the template's.
    const QVector<CTemplateCell> cells = CuttingList::Cells(std::nullopt, std::nullopt, rows);
    QSet<QString> written;
    for (const CTemplateCell& c : cells)
        written.insert(c.ref);
    const CSheet s = Write(std::nullopt, std::nullopt, rows);
    int kept = 0;
    for (int r = 0; r < tpl->RowCount(); ++r)
        for (int c = 0; c < tpl->rows[r].size(); ++c) {
            // Builds the address in the form used by the set: a column counted from 0 turned into
            // letters and a row counted from 1.
            if (written.contains(ColumnLetters(c) + QString::number(r + 1)))
                continue;
            EXPECT_EQ(CellText(s.Cell(r, c)), CellText(tpl->Cell(r, c))) << r << "," << c;
            // Adds one for each template cell that holds text, so the test cannot pass by
            // comparing nothing but empty cells.
            kept += !CellText(tpl->Cell(r, c)).isEmpty();
        }
    EXPECT_GT(kept, 10); // the labels are there
    EXPECT_EQ(At(s, "A6"), U("序号"));
}

TEST_F(CuttingListTest, CustomerWithAQuoteIsFound)
{
    Db().Execute(U("INSERT INTO 客户 (客户名, 电话, 地址) VALUES (?, ?, ?)"), {U("木'艺坊"), U("0571-1"), U("东路1号")});
    const auto card = CuttingList::FindCustomer(Db(), U("木'艺坊"));
    ASSERT_TRUE(card.has_value());
    EXPECT_EQ(card->phone, U("0571-1"));
    EXPECT_EQ(card->address, U("东路1号"));
    // The name has to match in full: a beginning of it finds nobody, and neither does an empty
    // name.
    EXPECT_FALSE(CuttingList::FindCustomer(Db(), U("木")).has_value());
    EXPECT_FALSE(CuttingList::FindCustomer(Db(), QString()).has_value());
}

TEST_F(CuttingListTest, DecorationOrderFromTheScreensGridsIntoTheChosenFile)
{
    Db().Execute(U("INSERT INTO 客户 (客户名, 电话, 地址) VALUES (?, ?, ?)"), {U("木'艺坊"), U("88"), U("西路")});
    // The command looks for the template in the application's folder, so it is put there first.
    // QFile::copy does not overwrite, so this would fail if one were already there.
    ASSERT_TRUE(QFile::copy(TemplateSource(), CuttingList::TemplatePath(theApp.m_strAppDir)));
    CChoiceGridCtrl lines, sizes;
    // Wide enough for the fields' shifted columns; row 0 is the heading and row 1 the order line
    // that is read.
    lines.ResizeCols(40);
    lines.ResizeRows(2);
    // the screen's columns: field f shown in column f + 3
    auto columnOf = [](int field) { return field + 3; };
    lines.SetCellText(1, columnOf(CuttingList::kFieldCustomer), U("木'艺坊"));
    lines.SetCellText(1, columnOf(CuttingList::kFieldOrderCode), U("77"));
    sizes.ResizeCols(29);
    sizes.ResizeRows(2);
    const QStringList part = Part("单开门", "1", "100", "10");
    for (int k = 0; k < part.size(); ++k)
        sizes.SetCellText(1, k, part[k]);

    QString chosen = m_home.File(U("装修单.xlsx"));
    // The hook takes chosen by reference, so giving the variable another path later redirects it
    // without setting the hook again.
    OrderExcelHooks::chooseFile = [&](const QString&) { return chosen; };
    m_bFileProgram = true; // a spreadsheet program, and the operator opens the file in it
    m_nAnswer = IDYES;
    ORDER_EXCEL_REQUEST request;
    request.mode = U("装修单");
    request.lines = &lines;
    request.sizes = &sizes;
    // The command finds the customer and the order code through this function, so it must be the
    // same mapping the cells were filled with.
    request.columnOfField = columnOf;
    RunOrderExcel(nullptr, request);
    EXPECT_EQ(m_opened, QStringList{chosen});
    EXPECT_EQ(m_messages, QStringList{U("文件已保存到：") + QDir::toNativeSeparators(chosen) + U("\n是否现在打开？")});
    CWorkbook book;
    ASSERT_TRUE(ReadWorkbook(chosen, book));
    EXPECT_EQ(CellText(book.Find(U("Sheet1"))->Cell(2, 1)), U("木'艺坊"));  // B3
    EXPECT_EQ(CellText(book.Find(U("Sheet1"))->Cell(2, 3)), U("88"));       // D3
    EXPECT_EQ(CellText(book.Find(U("Sheet1"))->Cell(3, 20)), U("77"));      // U4
    EXPECT_EQ(CellText(book.Find(U("Sheet1"))->Cell(7, 9)), U("1000"));     // J8

    // without the template: the message, and no file is asked for
    QFile::remove(CuttingList::TemplatePath(theApp.m_strAppDir));
    m_opened.clear();
    m_messages.clear();
    // A new name, because the workbook from the first run still exists and would make the check
    // for a missing file fail.
    chosen = m_home.File(U("其他.xlsx"));
    RunOrderExcel(nullptr, request);
    ASSERT_EQ(m_messages.size(), 1);
    EXPECT_TRUE(m_messages[0].contains(U("尺寸模板.xlsx")));
    EXPECT_TRUE(m_opened.isEmpty());
    EXPECT_FALSE(QFile::exists(chosen));
    // The hook is global and refers to a local variable of this test, so it must be cleared before
    // the test returns.
    OrderExcelHooks::chooseFile = nullptr;
}

TEST_F(CuttingListTest, GridCopySkipsHiddenColumnsAndKeepsLeadingZeros)
{
    CChoiceGridCtrl lines;
    lines.ResizeCols(6);
    lines.ResizeRows(3);
    const char* titles[] = {"序号", "生产单编码", "产品编码", "产品名称", "数量", "备注"};
    for (int c = 0; c < 6; ++c) {
        lines.SetCellText(0, c, U(titles[c]));
        // Wide enough to count as shown; the narrow width set for one column below then makes the
        // only hidden one.
        lines.SetColPixels(c, 60);
    }
    lines.SetColPixels(2, 4); // under 5 pixels: left out
    const char* row1[] = {"1", "001", "X", "书柜", "100", "0012"};
    const char* row2[] = {"2", "7", "Y", "餐桌", "2.5", ""};
    for (int c = 0; c < 6; ++c) {
        lines.SetCellText(1, c, U(row1[c]));
        lines.SetCellText(2, c, U(row2[c]));
    }
    QString chosen = m_home.File(U("生产单.xlsx"));
    OrderExcelHooks::chooseFile = [&](const QString&) { return chosen; };
    ORDER_EXCEL_REQUEST request;
    request.mode = U("生产单");
    request.lines = &lines;
    // The count starts after the running number, so 4 covers columns 1 to 4; with column 2 hidden,
    // three columns are written.
    request.lineFieldCount = 4; // the last column is no field of the line table
    RunOrderExcel(nullptr, request);
    OrderExcelHooks::chooseFile = nullptr;
    EXPECT_EQ(m_messages, QStringList{U("文件已保存到：") + QDir::toNativeSeparators(chosen)}) << "no program: no offer";

    CWorkbook book;
    ASSERT_TRUE(ReadWorkbook(chosen, book));
    const CSheet& s = book.sheets[0];
    EXPECT_EQ(CellText(s.Cell(0, 0)), U("生产单编码"));
    EXPECT_EQ(CellText(s.Cell(0, 1)), U("产品名称"));
    EXPECT_EQ(CellText(s.Cell(0, 2)), U("数量"));
    EXPECT_EQ(CellText(s.Cell(0, 3)), QString());
    // A leading zero keeps the code as text, since as a number "001" would become 1; the quantity
    // "100" is stored as a real number.
    EXPECT_EQ(s.Cell(1, 0), QVariant(U("001")));
    EXPECT_EQ(s.Cell(1, 2).typeId(), QMetaType::Double);
    EXPECT_EQ(s.Cell(1, 2).toDouble(), 100);
    EXPECT_EQ(CellText(s.Cell(2, 1)), U("餐桌"));

    // With 5 fields the remark column is included, to check its leading zeros. rows[0] is the
    // first order line here, as the titles are kept apart from the rows.
    const GridSheet zeros = CuttingList::LinesSheet(lines, 5);
    EXPECT_EQ(zeros.rows[0].last(), U("0012"));
    const QString path = m_home.File(U("zeros.xlsx"));
    ASSERT_TRUE(WriteGridWorkbook(path, {zeros}));
    ASSERT_TRUE(ReadWorkbook(path, book));
    // Row 0 of the workbook holds the titles, so the same line is now row 1; the remark is the
    // fourth column written and must come back as text.
    EXPECT_EQ(book.sheets[0].Cell(1, 3), QVariant(U("0012")));
}
