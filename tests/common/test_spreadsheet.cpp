// Excel workbooks: writer, .xlsx reader (shared strings, rich text, numbers, dates,
// sheet lookup) and the .xls reader.
#include "common/Spreadsheet.h"
#include "common/XlsxTemplate.h"
#include "support/FileSizeLimit.h"
#include "support/SourceDir.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <zip.h>

#include <functional>
#include <map>

namespace {

// Writes workbooks with CXlsxWriter or packs them by hand with WriteZip, reads them back through
// ReadWorkbook and compares the cells, mostly as the text CellText gives. The hand-made package
// covers forms that the round trip does not, and a checked-in .xls file goes through the same
// reading call. The last tests cover refusals and failed writes, where the result, the error text
// and the files left in the folder all count. S turns UTF-8 literals into QString throughout.
QString S(const char* s)
{
    return QString::fromUtf8(s);
}

// A package made of the given parts, for workbooks that our writer would not produce.
void WriteZip(const QString& path, const std::map<std::string, std::string>& parts)
{
    int err = 0;
    // A failed ASSERT here leaves just this helper; the calling test goes on and fails at its own
    // checks.
    zip_t* z = zip_open(path.toLocal8Bit().constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    ASSERT_NE(z, nullptr);
    for (const auto& [name, text] : parts) {
        // The last argument 0 leaves the buffer with the caller: libzip neither copies nor frees
        // it and reads it in zip_close. The map must therefore outlive that call.
        zip_source_t* src = zip_source_buffer(z, text.data(), text.size(), 0);
        ASSERT_GE(zip_file_add(z, name.c_str(), src, ZIP_FL_ENC_UTF_8), 0);
    }
    ASSERT_EQ(zip_close(z), 0);
}

QString SourceFile(const char* rel)
{
    return TestFiles::SourcePath(QString::fromUtf8(rel));
}

} // namespace

TEST(Spreadsheet, ColumnLettersAndCellText)
{
    // Columns count from 0 and the letters have no zero digit: 26 single letters, then 26 * 26 =
    // 676 pairs, so 701 is the last pair and 702 the first triple.
    EXPECT_EQ(ColumnLetters(0), "A");
    EXPECT_EQ(ColumnLetters(25), "Z");
    EXPECT_EQ(ColumnLetters(26), "AA");
    EXPECT_EQ(ColumnLetters(51), "AZ");
    EXPECT_EQ(ColumnLetters(701), "ZZ");
    EXPECT_EQ(ColumnLetters(702), "AAA");

    // Text passes unchanged, numbers lose needless decimals, and a date at midnight is shown
    // without its time. Month, day and hour are not padded, minutes and seconds are.
    EXPECT_EQ(CellText({}), "");
    EXPECT_EQ(CellText(QVariant(12.0)), "12");
    EXPECT_EQ(CellText(QVariant(12.5)), "12.5");
    EXPECT_EQ(CellText(QVariant(-0.1)), "-0.1");
    EXPECT_EQ(CellText(QVariant(S("007"))), "007");
    EXPECT_EQ(CellText(QVariant(true)), "TRUE");
    EXPECT_EQ(CellText(QVariant(QDateTime(QDate(2010, 5, 1), QTime(0, 0)))), "2010-5-1");
    EXPECT_EQ(CellText(QVariant(QDateTime(QDate(2010, 5, 1), QTime(8, 5)))), "2010-5-1 8:05:00");

    // Whole days are the integer part of a serial and the time of day its fraction, so .5 is noon.
    // Excel counts a 29 February 1900 that never was, so serial 1 and modern dates need different
    // base days.
    EXPECT_EQ(ExcelSerialToDateTime(40299).date(), QDate(2010, 5, 1));
    EXPECT_EQ(ExcelSerialToDateTime(1).date(), QDate(1900, 1, 1));
    EXPECT_EQ(ExcelSerialToDateTime(40299.5).time(), QTime(12, 0));
    // The flag selects the 1904 date system, whose serials are 1462 lower: 38837 + 1462 = 40299,
    // the same day as above.
    EXPECT_EQ(ExcelSerialToDateTime(38837, true).date(), QDate(2010, 5, 1));
}

TEST(Spreadsheet, PlainNumbersOnly)
{
    // Text counts as a number only if storing it as one loses nothing: "007" would come back as 7.
    // Exponents, separators and a point without digits on both sides are refused as well.
    for (const char* yes : {"0", "12", "-3.5", "100.25"})
        EXPECT_TRUE(CXlsxWriter::IsPlainNumber(S(yes))) << yes;
    for (const char* no : {"007", "00", "1e3", "", "-", "12.", ".5", "1,000", "12a", "0012"})
        EXPECT_FALSE(CXlsxWriter::IsPlainNumber(S(no))) << no;
}

TEST(Spreadsheet, WriteThenReadXlsx)
{
    CTempHome home;
    const QString path = home.File(S("out.xlsx"));
    {
        CXlsxWriter out(path);
        ASSERT_TRUE(out.AddSheet(S("Sheet1")));
        out.WriteText(0, 0, S("产品名称"));
        out.WriteText(0, 1, S("规格型号"));
        out.WriteText(0, 27, S("AB列"));
        // Unlike WriteText, WriteCellText picks the cell's type from the text: "007" stays text,
        // "12.5" becomes a number and the two dates become date cells, as the type checks below
        // confirm.
        out.WriteCellText(1, 0, S("衣柜"));
        out.WriteCellText(1, 1, S("007"));
        out.WriteCellText(1, 2, S("12.5"));
        out.WriteCellText(1, 3, S("2010-05-01"));
        out.WriteCellText(1, 4, S("2010-05-01 08:30:00"));
        // Row 2 is never written, so the reader must place this row by its number and not by
        // counting rows.
        out.WriteCellText(3, 0, S("隔一行"));
        out.SetColumnWidth(0, 20);
        QString error;
        ASSERT_TRUE(out.Close(&error)) << error.toStdString();
    }
    CWorkbook book;
    QString error;
    ASSERT_TRUE(ReadWorkbook(path, book, &error)) << error.toStdString();
    // Sheets are found without regard to case; the writer named this one "Sheet1".
    const CSheet* sheet = book.Find(S("sheet1"));
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->Cell(0, 0).toString(), S("产品名称"));
    EXPECT_EQ(sheet->Cell(0, 27).toString(), S("AB列"));
    EXPECT_EQ(sheet->Cell(1, 1).typeId(), QMetaType::QString);
    EXPECT_EQ(CellText(sheet->Cell(1, 1)), "007");
    EXPECT_EQ(sheet->Cell(1, 2).typeId(), QMetaType::Double);
    EXPECT_EQ(CellText(sheet->Cell(1, 2)), "12.5");
    EXPECT_EQ(sheet->Cell(1, 3).typeId(), QMetaType::QDateTime);
    EXPECT_EQ(CellText(sheet->Cell(1, 3)), "2010-5-1");
    EXPECT_EQ(CellText(sheet->Cell(1, 4)), "2010-5-1 8:30:00");
    EXPECT_TRUE(sheet->Cell(2, 0).isNull());
    EXPECT_EQ(CellText(sheet->Cell(3, 0)), S("隔一行"));
    // A position outside the sheet gives a null value, so callers need no range check.
    EXPECT_TRUE(sheet->Cell(99, 99).isNull());
}

TEST(Spreadsheet, ReadsHandMadePackage)
{
    // Shared strings with rich-text runs and phonetic hints, an inline string, a custom
    // date format, a boolean, cells without references and a sheet named in upper case.
    CTempHome home;
    const QString path = home.File(S("hand.xlsx"));
    // The relationship ids are crossed, so a sheet's part must be found through its id and not by
    // order; one target is relative, the other starts at the package root. A cell's s attribute
    // counts within cellXfs; the entry in cellStyleXfs is there to upset a reader that counts
    // both. Format 171 holds a "d" inside [Red] and must still not pass for a date.
    WriteZip(path, {
        {"[Content_Types].xml", "<Types/>"},
        {"xl/workbook.xml",
         "<workbook xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
         "<workbookPr/><sheets><sheet name=\"Other\" sheetId=\"1\" r:id=\"rId2\"/>"
         "<sheet name=\"SHEET1\" sheetId=\"2\" r:id=\"rId1\"/></sheets></workbook>"},
        {"xl/_rels/workbook.xml.rels",
         "<Relationships><Relationship Id=\"rId1\" Target=\"worksheets/data.xml\"/>"
         "<Relationship Id=\"rId2\" Target=\"/xl/worksheets/other.xml\"/></Relationships>"},
        {"xl/sharedStrings.xml",
         "<sst><si><t>产品类别</t></si><si><r><t>衣</t></r><r><t xml:space=\"preserve\">柜 </t></r>"
         "<rPh><t>yi</t></rPh></si></sst>"},
        {"xl/styles.xml",
         "<styleSheet><numFmts><numFmt numFmtId=\"170\" formatCode=\"yyyy&quot;年&quot;m&quot;月&quot;d&quot;日&quot;\"/>"
         "<numFmt numFmtId=\"171\" formatCode=\"0.00_);[Red]\\(0.00\\)\"/></numFmts>"
         "<cellStyleXfs><xf numFmtId=\"14\"/></cellStyleXfs>"
         "<cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"170\"/><xf numFmtId=\"171\"/><xf numFmtId=\"14\"/></cellXfs></styleSheet>"},
        {"xl/worksheets/data.xml",
         "<worksheet><sheetData>"
         "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"C1\" t=\"inlineStr\"><is><t>内联</t></is></c></row>"
         "<row r=\"2\"><c t=\"s\"><v>1</v></c><c s=\"1\"><v>40299</v></c><c s=\"2\"><v>3.25</v></c>"
         "<c s=\"3\"><v>40299.25</v></c><c t=\"b\"><v>1</v></c><c t=\"str\"><v>公式</v></c></row>"
         "<row r=\"5\"><c r=\"B5\"><v>7</v></c></row>"
         "</sheetData></worksheet>"},
        {"xl/worksheets/other.xml", "<worksheet><sheetData/></worksheet>"},
    });
    CWorkbook book;
    QString error;
    ASSERT_TRUE(ReadWorkbook(path, book, &error)) << error.toStdString();
    ASSERT_EQ(book.sheets.size(), 2);
    const CSheet* sheet = book.Find(S("Sheet1"));
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->name, "SHEET1");
    EXPECT_EQ(CellText(sheet->Cell(0, 0)), S("产品类别"));
    EXPECT_EQ(CellText(sheet->Cell(0, 2)), S("内联"));
    // The text runs are joined with the trailing blank kept, and the phonetic hint is left out.
    // The cell has no reference, so it takes the next column, here the first.
    EXPECT_EQ(CellText(sheet->Cell(1, 0)), S("衣柜 "));
    // Style 1 leads to the custom format 170, which makes 40299 a date; style 2 below leaves 3.25
    // a number.
    EXPECT_EQ(CellText(sheet->Cell(1, 1)), "2010-5-1");
    EXPECT_EQ(CellText(sheet->Cell(1, 2)), "3.25");
    // The fraction .25 is a quarter of a day, 6 hours.
    EXPECT_EQ(CellText(sheet->Cell(1, 3)), "2010-5-1 6:00:00");
    EXPECT_EQ(CellText(sheet->Cell(1, 4)), "TRUE");
    EXPECT_EQ(CellText(sheet->Cell(1, 5)), S("公式"));
    EXPECT_EQ(CellText(sheet->Cell(4, 1)), "7");
    // The count reaches to the last row present, row 5, although rows 3 and 4 are missing from the
    // package.
    EXPECT_EQ(sheet->RowCount(), 5);
    EXPECT_EQ(book.Find(S("Missing")), nullptr);
}

TEST(Spreadsheet, ReadsOldXls)
{
    CWorkbook book;
    QString error;
    // The same call reads the older format, and the cells must give the same text as from .xlsx,
    // leading zeros and dates included.
    ASSERT_TRUE(ReadWorkbook(SourceFile("tests/common/data/catalog.xls"), book, &error)) << error.toStdString();
    const CSheet* sheet = book.Find(S("sheet1"));
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(CellText(sheet->Cell(0, 0)), S("产品类别"));
    EXPECT_EQ(CellText(sheet->Cell(1, 1)), S("衣柜"));
    EXPECT_EQ(CellText(sheet->Cell(1, 2)), "007");
    EXPECT_EQ(CellText(sheet->Cell(1, 3)), "12.5");
    EXPECT_EQ(CellText(sheet->Cell(1, 4)), "2010-5-1");
    EXPECT_EQ(CellText(sheet->Cell(2, 3)), "30");
    EXPECT_EQ(sheet->RowCount(), 3);
}

TEST(Spreadsheet, RefusesWhatIsNoWorkbook)
{
    CTempHome home;
    home.WriteBytes(S("plain.xlsx"), "just text");
    CWorkbook book;
    QString error;
    EXPECT_FALSE(ReadWorkbook(home.File(S("plain.xlsx")), book, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(ReadWorkbook(home.File(S("missing.xlsx")), book, &error));
    // a zip that is not a workbook
    WriteZip(home.File(S("other.xlsx")), {{"readme.txt", "x"}});
    EXPECT_FALSE(ReadWorkbook(home.File(S("other.xlsx")), book, &error));
    // the writer reports a folder it cannot write to
    CXlsxWriter out(home.File(S("no/such/dir/out.xlsx")));
    // The folder does not exist; the failure is reported by Close.
    out.WriteText(0, 0, S("x"));
    EXPECT_FALSE(out.Close(&error));
}

// A workbook written over an older one while writes fail past a few bytes (a full disk, a
// quota): the failure is reported, the old file stays as it was and nothing is left beside
// it; with room on the disk the same writer replaces it. A writer that goes away without
// Close writes nothing.
TEST(Spreadsheet, AWorkbookThatCannotBeWrittenWhollyLeavesTheOldFile)
{
    CTempHome home;
    // The template is made before any size limit applies, since the second case fills it.
    const QString templatePath = home.File(S("模板.xlsx"));
    {
        CXlsxWriter w(templatePath);
        ASSERT_TRUE(w.AddSheet(S("Sheet1")));
        w.WriteText(0, 0, S("标题"));
        ASSERT_TRUE(w.Close());
    }
    ASSERT_TRUE(QDir().mkpath(home.File(S("导出"))));
    const QString path = home.File(S("导出/表.xlsx"));
    // These bytes are no workbook, so a later successful read proves that the file was replaced.
    const QByteArray old = "the old workbook, whole";
    struct Case {
        const char* what;
        std::function<bool(QString* error)> write; // true when it reports success
    } cases[] = {
        {"the workbook writer",
         [&](QString* error) {
             CXlsxWriter out(path);
             out.AddSheet(S("Sheet1"));
             for (int r = 0; r < 300; ++r)
                 out.WriteText(r, 0, S("第%1行").arg(r));
             return out.Close(error);
         }},
        {"the template filler",
         [&](QString* error) { return FillXlsxTemplate(templatePath, path, S("Sheet1"), {{S("B2"), S("新值")}}, error); }},
    };
    // Hidden files are listed too, so a leftover temporary file whose name starts with a dot would
    // be noticed.
    const auto listing = [&] { return QDir(home.File(S("导出"))).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot); };
    for (const Case& c : cases) {
        home.WriteBytes(S("导出/表.xlsx"), old);
        QString error;
        // Starts as true so that the check below passes only if the writer itself reports failure.
        bool written = true;
        {
            // The limit covers this block alone; restoring the old file before it and the second
            // write after it need more than 16 bytes.
            CFileSizeLimit limit(16);
            written = c.write(&error);
        }
        EXPECT_FALSE(written) << c.what;
        EXPECT_FALSE(error.isEmpty()) << c.what;
        EXPECT_EQ(home.ReadBytes(S("导出/表.xlsx")), old) << c.what << ": the old file stays";
        EXPECT_EQ(listing(), QStringList{S("表.xlsx")}) << c.what << ": nothing is left beside it";
        // The same function runs again without the limit, which shows that the first failure came
        // from the limit and left nothing in the way.
        ASSERT_TRUE(c.write(&error)) << c.what << ": " << error.toStdString();
        CWorkbook book;
        EXPECT_TRUE(ReadWorkbook(path, book, &error)) << c.what << ": " << error.toStdString();
        EXPECT_EQ(listing(), QStringList{S("表.xlsx")}) << c.what;
    }
    // The loop left a real workbook here, so the old bytes are put back first.
    home.WriteBytes(S("导出/表.xlsx"), old);
    {
        CXlsxWriter unclosed(path);
        unclosed.WriteText(0, 0, S("x"));
    }
    EXPECT_EQ(home.ReadBytes(S("导出/表.xlsx")), old);
    EXPECT_EQ(listing(), QStringList{S("表.xlsx")});
}
