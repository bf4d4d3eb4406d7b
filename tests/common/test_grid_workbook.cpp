// The one export of grids to a workbook: sheets in order, titles in row 1, numbers as
// number cells by the writer's rule, every other text (codes with leading zeros, "=1+1")
// kept as a string, the refusal's text when the file cannot be written.
#include "common/GridWorkbook.h"

#include "common/Spreadsheet.h"
#include "common/XlsxTemplate.h"
#include "support/TempHome.h"
#include "support/Utf8Text.h"

#include <gtest/gtest.h>

#include <iterator>

TEST(GridWorkbook, WorkbookHoldsLinesThenListWithTextsKept)
{
    // sheet 1 the first grid, sheet 2 the second
    GridSheet lines{{U("序号"), U("产品"), U("数量")}, {{U("1"), U("餐桌"), U("2")}, {U("2"), U("=1+1"), U("")}}};
    GridSheet list{{U("销货单编码"), U("单据编号")}, {{U("12"), U("00123")}}};
    CTempHome home;
    const QString path = home.File(U("导出.xlsx"));
    ASSERT_TRUE(WriteGridWorkbook(path, {lines, list}));
    CWorkbook book;
    ASSERT_TRUE(ReadWorkbook(path, book));
    ASSERT_EQ(book.sheets.size(), 2);
    const CSheet& s1 = book.sheets[0];
    const CSheet& s2 = book.sheets[1];
    EXPECT_EQ(CellText(s1.Cell(0, 1)), U("产品"));
    EXPECT_EQ(s1.Cell(1, 2).typeId(), QMetaType::Double);
    EXPECT_EQ(s1.Cell(2, 1), QVariant(U("=1+1"))); // a text, never a formula
    EXPECT_EQ(CellText(s2.Cell(0, 0)), U("销货单编码"));
    EXPECT_EQ(s2.Cell(1, 1), QVariant(U("00123")));
    EXPECT_EQ(s2.Cell(1, 0).toDouble(), 12);

    QString error;
    EXPECT_FALSE(WriteGridWorkbook(home.File(U("无此目录/x.xlsx")), {lines, list}, &error));
    EXPECT_EQ(error, U("Cannot   start   Excel."));
}

TEST(GridWorkbook, WorkbookNumbersFollowTheWritersRule)
{
    GridSheet list{{U("a")}, {}};
    const char* texts[] = {"0", "12", "-3.5", "0.25", "007", "00", "1e3", "12.", ".5", "1.12345678901", "123456789012345",
                           "1234567890123456", "-", "１２"};
    for (const char* t : texts)
        list.rows.push_back({U(t)});
    CTempHome home;
    const QString path = home.File(U("numbers.xlsx"));
    ASSERT_TRUE(WriteGridWorkbook(path, {GridSheet{}, list}));
    CWorkbook book;
    ASSERT_TRUE(ReadWorkbook(path, book));
    for (int i = 0; i < int(std::size(texts)); ++i) {
        const QVariant v = book.sheets[1].Cell(i + 1, 0);
        EXPECT_EQ(v.typeId() == QMetaType::Double, CXlsxWriter::IsPlainNumber(U(texts[i]))) << texts[i];
    }
}

// Every way the program writes a workbook (the grids' export, the writer's cell rule that
// the catalogue, stock and purchase exports use, the template filler of the cost sheet and
// the cutting list) reads a code with a leading zero back as it was written, and a number
// as the same number.
TEST(GridWorkbook, CodesWithALeadingZeroReadBackAsWrittenInEveryExport)
{
    const struct {
        const char* written;
        const char* read; // the text the import reads back
        bool number;
    } cases[] = {
        {"0158", "0158", false}, {"03", "03", false},     {"0012", "0012", false},  {"00", "00", false},
        {"0001.5", "0001.5", false}, {"07-12", "07-12", false}, {"0", "0", true},  {"0.5", "0.5", true},
        {"158", "158", true},     {"-3.5", "-3.5", true},   {"12.50", "12.5", true}, {"=1+1", "=1+1", false},
    };
    CTempHome home;
    std::vector<QStringList> rows;
    QVector<CTemplateCell> cells;
    {
        CXlsxWriter cellRule(home.File(U("cells.xlsx")));
        cellRule.AddSheet(U("Sheet1"));
        int r = 0;
        for (const auto& c : cases) {
            rows.push_back({U(c.written)});
            cellRule.WriteCellText(r, 0, U(c.written));
            cells.push_back({U("A%1").arg(r + 1), U(c.written)});
            ++r;
        }
        ASSERT_TRUE(cellRule.Close());
    }
    ASSERT_TRUE(WriteGridWorkbook(home.File(U("grid.xlsx")), {GridSheet{{U("工号")}, rows}}));
    {
        CXlsxWriter blank(home.File(U("template.xlsx")));
        blank.AddSheet(U("Sheet1"));
        blank.WriteText(0, 1, U("模板"));
        ASSERT_TRUE(blank.Close());
    }
    ASSERT_TRUE(FillXlsxTemplate(home.File(U("template.xlsx")), home.File(U("filled.xlsx")), U("Sheet1"), cells));
    const struct {
        const char* file;
        int firstRow;
    } exports[] = {{"grid.xlsx", 1}, {"cells.xlsx", 0}, {"filled.xlsx", 0}};
    for (const auto& e : exports) {
        CWorkbook book;
        ASSERT_TRUE(ReadWorkbook(home.File(U(e.file)), book)) << e.file;
        const CSheet& sheet = book.sheets.first();
        for (int i = 0; i < int(std::size(cases)); ++i) {
            const QVariant v = sheet.Cell(e.firstRow + i, 0);
            EXPECT_EQ(CellText(v), U(cases[i].read)) << e.file << " " << cases[i].written;
            EXPECT_EQ(v.typeId() == QMetaType::Double, cases[i].number) << e.file << " " << cases[i].written;
        }
    }
}
