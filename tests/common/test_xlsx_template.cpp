// The template filler on a workbook made by the spreadsheet writer (shared strings, two
// sheets): cells replaced, added before, between and after others and in new rows, numbers
// and texts, an empty text clearing a cell, the style of a replaced cell kept, the other
// sheet and cells untouched, and the refusals of a missing template or sheet.
#include "common/Spreadsheet.h"
#include "common/XlsxTemplate.h"
#include "support/TempHome.h"
#include "support/Utf8Text.h"

#include <QFile>
#include <gtest/gtest.h>

#include <zip.h>

namespace {

QByteArray Part(const QString& path, const char* name)
{
    int err = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &err);
    if (!z)
        return {};
    QByteArray bytes;
    if (zip_file_t* f = zip_fopen(z, name, 0)) {
        char buf[4096];
        zip_int64_t n = 0;
        while ((n = zip_fread(f, buf, sizeof buf)) > 0)
            bytes.append(buf, qsizetype(n));
        zip_fclose(f);
    }
    zip_discard(z);
    return bytes;
}

} // namespace

TEST(XlsxTemplate, SetsTheListedCellsAndKeepsEverythingElse)
{
    CTempHome home;
    const QString tpl = home.File(U("模板.xlsx"));
    {
        CXlsxWriter w(tpl);
        w.AddSheet(U("Sheet1"));
        w.WriteText(0, 0, U("标题"));
        w.WriteText(2, 0, U("客户:"));
        w.WriteText(2, 3, U("电话:"));
        w.WriteText(4, 1, U("旧值"));
        w.AddSheet(U("其他"));
        w.WriteText(0, 0, U("不动"));
        ASSERT_TRUE(w.Close());
    }
    const QVector<CTemplateCell> cells{
        {U("B3"), U("张三")},   // between two cells of a row
        {U("F3"), U("12")},     // after them, a number
        {U("A2"), U("007")},    // a new row between rows, a text with leading zeros
        {U("B5"), QString()},   // cleared
        {U("AA9"), U("a<b&c")}, // a new last row, far column, characters XML escapes
        {U("A1"), U("下料单")},
        {U("C3"), U("先")},
        {U("C3"), U("后")},     // listed twice: the later wins
    };
    const QString out = home.File(U("结果.xlsx"));
    QString error;
    ASSERT_TRUE(FillXlsxTemplate(tpl, out, U("sheet1"), cells, &error)) << error.toStdString();

    CWorkbook book;
    ASSERT_TRUE(ReadWorkbook(out, book, &error)) << error.toStdString();
    const CSheet& s = *book.Find(U("Sheet1"));
    EXPECT_EQ(CellText(s.Cell(0, 0)), U("下料单"));
    EXPECT_EQ(s.Cell(1, 0), QVariant(U("007")));
    EXPECT_EQ(CellText(s.Cell(2, 0)), U("客户:"));
    EXPECT_EQ(CellText(s.Cell(2, 1)), U("张三"));
    EXPECT_EQ(CellText(s.Cell(2, 2)), U("后"));
    EXPECT_EQ(CellText(s.Cell(2, 3)), U("电话:"));
    EXPECT_EQ(s.Cell(2, 5).typeId(), QMetaType::Double);
    EXPECT_EQ(s.Cell(2, 5).toDouble(), 12);
    EXPECT_EQ(CellText(s.Cell(4, 1)), QString());
    EXPECT_EQ(CellText(s.Cell(8, 26)), U("a<b&c"));
    EXPECT_EQ(CellText(book.Find(U("其他"))->Cell(0, 0)), U("不动"));
    // every other part of the package is the template's own
    for (const char* part : {"xl/styles.xml", "xl/workbook.xml", "xl/worksheets/sheet2.xml", "xl/sharedStrings.xml"})
        EXPECT_EQ(Part(out, part), Part(tpl, part)) << part;
}

TEST(XlsxTemplate, ReplacedCellKeepsItsStyle)
{
    CTempHome home;
    const QString tpl = home.File(U("t.xlsx"));
    const QByteArray sheet =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/"
        "2006/main\"><sheetData><row r=\"3\" spans=\"1:4\"><c r=\"A3\" t=\"inlineStr\"><is><t>\xF0\x9F\x98\x80&amp;</t>"
        "</is></c><c r=\"B3\" s=\"2\"/><c r=\"D3\" s=\"5\" t=\"s\"><v>0</v>"
        "</c></row><row r=\"4\"/></sheetData></worksheet>";
    {
        CXlsxWriter w(tpl);
        w.AddSheet(U("Sheet1"));
        w.WriteText(0, 0, U("x"));
        ASSERT_TRUE(w.Close());
        int err = 0;
        zip_t* z = zip_open(QFile::encodeName(tpl).constData(), 0, &err);
        ASSERT_NE(z, nullptr);
        zip_source_t* src = zip_source_buffer(z, sheet.constData(), zip_uint64_t(sheet.size()), 0);
        ASSERT_EQ(zip_file_add(z, "xl/worksheets/sheet1.xml", src, ZIP_FL_OVERWRITE), zip_name_locate(z, "xl/worksheets/sheet1.xml", 0));
        ASSERT_EQ(zip_close(z), 0);
    }
    const QString out = home.File(U("o.xlsx"));
    ASSERT_TRUE(FillXlsxTemplate(tpl, out, U("Sheet1"), {{U("B3"), U("值")}, {U("C4"), U("新")}}));
    const QString xml = QString::fromUtf8(Part(out, "xl/worksheets/sheet1.xml"));
    EXPECT_TRUE(xml.contains(U("<c r=\"B3\" s=\"2\" t=\"inlineStr\"><is><t xml:space=\"preserve\">值</t></is></c>")))
        << xml.toStdString();
    EXPECT_TRUE(xml.contains(U("<c r=\"D3\" s=\"5\" t=\"s\"><v>0</v></c>")));
    // a character outside the basic plane and an entity before the cell change nothing of it
    EXPECT_TRUE(xml.contains(U("<c r=\"A3\" t=\"inlineStr\"><is><t>\xF0\x9F\x98\x80&amp;</t></is></c><c r=\"B3\"")));
    EXPECT_TRUE(xml.contains(U("<row r=\"4\"><c r=\"C4\"")));
    EXPECT_FALSE(xml.contains(U("spans=")));
}

TEST(XlsxTemplate, MissingTemplateOrSheetIsRefusedAndNoFileIsLeft)
{
    CTempHome home;
    const QString out = home.File(U("o.xlsx"));
    QString error;
    EXPECT_FALSE(FillXlsxTemplate(home.File(U("尺寸模板.xlsx")), out, U("Sheet1"), {}, &error));
    EXPECT_TRUE(error.contains(U("尺寸模板.xlsx")));
    EXPECT_TRUE(error.contains(U("不存在")));
    const QString tpl = home.File(U("t.xlsx"));
    {
        CXlsxWriter w(tpl);
        w.AddSheet(U("数据"));
        ASSERT_TRUE(w.Close());
    }
    EXPECT_FALSE(FillXlsxTemplate(tpl, out, U("Sheet1"), {}, &error));
    EXPECT_TRUE(error.contains(U("Sheet1")));
    home.WriteBytes(U("坏.xlsx"), "not a zip");
    EXPECT_FALSE(FillXlsxTemplate(home.File(U("坏.xlsx")), out, U("Sheet1"), {}, &error));
    EXPECT_FALSE(FillXlsxTemplate(tpl, out, U("数据"), {{U("1A"), U("x")}}, &error));
    EXPECT_FALSE(QFile::exists(out));

    // a sheet without any cell takes them
    ASSERT_TRUE(FillXlsxTemplate(tpl, out, U("数据"), {{U("B2"), U("x")}}, &error)) << error.toStdString();
    CWorkbook book;
    ASSERT_TRUE(ReadWorkbook(out, book));
    EXPECT_EQ(CellText(book.sheets[0].Cell(1, 1)), U("x"));
}
