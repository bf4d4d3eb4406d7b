// The party tables to an .xlsx workbook and back.
#include "masterdata/BaseDataExcel.h"

#include "common/Spreadsheet.h"
#include "support/AppFixture.h"

#include <ctime>

namespace {

// Checks that a party table survives the way out to a workbook and back. Load reads a table into a
// CBaseDataSheet, Export writes the columns that have a width, and Import matches the workbook's
// rows to stored parties by name, updating those it finds and adding the others. Import returns
// the number of rows it took, or -1 when the sheet cannot be opened. Some tests write the workbook
// directly with CXlsxWriter to control what Import meets.
class BasicDataExcelTest : public AppFixture {
protected:
    CBaseDataSheet Load(const QString& table)
    {
        CBaseDataSheet sheet;
        sheet.table = table;
        CRecordset rs;
        // The table name is put into the text because SQL cannot bind an identifier as a
        // parameter. Ordering by the first column, the key, keeps rows in a fixed order, so a test
        // can address them by index.
        rs.Open(Db(), QStringLiteral("SELECT * FROM %1 ORDER BY 1").arg(table));
        // The columns come first, since the rows are filled into the columns described here.
        BaseData::LoadColumns(sheet, rs, theApp.m_strAppDir);
        BaseData::FillRows(sheet, rs);
        return sheet;
    }
    // Gives one width per column in the order of cols, so an index into the result is also a
    // column index of the sheet.
    static QVector<int> Widths(const CBaseDataSheet& s)
    {
        QVector<int> w;
        for (const BaseDataColumn& c : s.cols)
            w << c.width;
        return w;
    }
};

TEST_F(BasicDataExcelTest, ExportWritesVisibleColumnsFromA1AndKeepsTexts)
{
    Db().Execute(QStringLiteral("INSERT INTO 供应商 (供应商类别, 供应商, 电话, 地址, 联系人) VALUES ('木材', '甲', '007', '北京', '张')"));
    const CBaseDataSheet s = Load(QStringLiteral("供应商"));
    const QString path = m_home.File(QStringLiteral("out.xlsx"));
    QString error;
    ASSERT_TRUE(BaseDataExcel::Export(s, Widths(s), path, &error)) << error.toStdString();
    CWorkbook book;
    ASSERT_TRUE(ReadWorkbook(path, book, &error)) << error.toStdString();
    const CSheet* sheet = book.Find(QStringLiteral("sheet1"));
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(CellText(sheet->Cell(0, 0)), QStringLiteral("供应商类别")); // the key column is not written
    EXPECT_EQ(CellText(sheet->Cell(0, 1)), QStringLiteral("供应商"));
    EXPECT_EQ(CellText(sheet->Cell(1, 1)), QStringLiteral("甲"));
    // The type is checked besides the text: stored as a number, 007 would lose its zeros.
    EXPECT_EQ(sheet->Cell(1, 2).typeId(), QMetaType::QString);
    EXPECT_EQ(CellText(sheet->Cell(1, 2)), QStringLiteral("007"));
}

TEST_F(BasicDataExcelTest, RoundTripUpdatesMatchesAndAddsTheRest)
{
    Db().Execute(QStringLiteral("INSERT INTO 客户 (客户类别, 客户名, 电话) VALUES ('批发', '张三', '1'), ('零售', '李四', '2')"));
    CBaseDataSheet s = Load(QStringLiteral("客户"));
    QVector<int> widths = Widths(s);
    // A column of width 0 is not exported. Raising each width to at least 40 brings in the hidden
    // columns too, after which only the key is set back to 0.
    for (int& w : widths)
        w = qMax(w, 40); // every column shown but the key
    widths[1] = 0;
    // These edits change the sheet in memory only; the table still holds 1 and 2, so the new
    // values can reach it only through the workbook.
    s.Cell(0, s.ColumnOf(QStringLiteral("电话"))) = QStringLiteral("007");
    s.Cell(1, s.ColumnOf(QStringLiteral("电话"))) = QStringLiteral("12.50"); // a text that looks like a number
    // The new row has no key yet. Columns 2 and 3 are the category and the name, after the key in
    // column 1.
    const int added = s.AppendRow();
    s.Cell(added, 2) = QStringLiteral("团购");
    s.Cell(added, 3) = QStringLiteral("王五");
    const QString path = m_home.File(QStringLiteral("parties.xlsx"));
    ASSERT_TRUE(BaseDataExcel::Export(s, widths, path, nullptr));

    // Two rows update 张三 and 李四 and one adds 王五, which makes 3.
    EXPECT_EQ(BaseDataExcel::Import(Db(), s, path, nullptr), 3);
    EXPECT_TRUE(m_messages.isEmpty()) << m_messages.join(QLatin1Char('|')).toStdString();
    CRecordset rs;
    rs.Open(Db(), QStringLiteral("SELECT * FROM 客户 ORDER BY 客户编码"));
    // Three and not five: the matched rows did not become new parties.
    ASSERT_EQ(rs.GetRecordCount(), 3);
    EXPECT_EQ(theApp.GetFieldText(rs, QStringLiteral("电话")), QStringLiteral("007"));
    rs.MoveNext();
    EXPECT_EQ(theApp.GetFieldText(rs, QStringLiteral("电话")), QStringLiteral("12.50"));
    rs.MoveLast();
    EXPECT_EQ(theApp.GetFieldText(rs, QStringLiteral("客户名")), QStringLiteral("王五"));
    EXPECT_EQ(theApp.GetFieldText(rs, QStringLiteral("客户类别")), QStringLiteral("团购"));
}

// A party stored with blanks around its name is the same party when its sheet comes back:
// an unchanged round trip adds none and leaves the stored texts as they were.
TEST_F(BasicDataExcelTest, AnUnchangedRoundTripAddsNoParty)
{
    // The name and phone are digits with blanks around them, so both trimming and reading them as
    // numbers would show in the stored text.
    Db().Execute(QStringLiteral("INSERT INTO 客户 (客户类别, 客户名, 电话) VALUES ('批发', '  12 ', ' 007 '), ('批发', '13', '1')"));
    const CBaseDataSheet s = Load(QStringLiteral("客户"));
    QVector<int> widths = Widths(s);
    for (int& w : widths)
        w = qMax(w, 40);
    widths[1] = 0;
    const QString path = m_home.File(QStringLiteral("parties.xlsx"));
    ASSERT_TRUE(BaseDataExcel::Export(s, widths, path, nullptr));
    // Matched rows count even when nothing in them changes.
    EXPECT_EQ(BaseDataExcel::Import(Db(), s, path, nullptr), 2);
    CRecordset rs;
    rs.Open(Db(), QStringLiteral("SELECT 客户名, 电话 FROM 客户 ORDER BY 客户编码"));
    ASSERT_EQ(rs.GetRecordCount(), 2);
    EXPECT_EQ(rs.GetValue(QStringLiteral("客户名")).toString(), QStringLiteral("  12 "));
    EXPECT_EQ(rs.GetValue(QStringLiteral("电话")).toString(), QStringLiteral(" 007 "));
}

// The program's own CPU time in ms, the database engine's threads included (a busy machine that
// takes the program away does not count).
double ProcessCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    // Seconds and nanoseconds are joined into milliseconds: 2 s and 500000000 ns give 2500.
    return double(t.tv_sec) * 1000.0 + double(t.tv_nsec) / 1e6;
}

// Each row of a sheet finds its party without searching the whole table: the work of an import
// does not grow with the parties already stored. A party a sheet names twice (whatever the case
// of its letters) is added once.
TEST_F(BasicDataExcelTest, AnImportDoesNotSearchThePartiesForEachRow)
{
    constexpr int kRows = 300;
    const CBaseDataSheet s = Load(QStringLiteral("客户"));
    const QString path = m_home.File(QStringLiteral("新客户.xlsx"));
    {
        // The block ends the writer's life before Import opens the same file.
        CXlsxWriter out(path);
        ASSERT_TRUE(out.AddSheet(QStringLiteral("Sheet1")));
        // The headings are taken from the loaded columns, so that they are the titles Import looks
        // for.
        out.WriteText(0, 0, s.cols[s.ColumnOf(QStringLiteral("客户类别"))].title);
        out.WriteText(0, 1, s.cols[s.ColumnOf(QStringLiteral("客户名"))].title);
        for (int i = 1; i <= kRows; ++i) {
            out.WriteText(i, 0, QStringLiteral("新类"));
            // the last row names the first again
            out.WriteText(i, 1, i == kRows ? QStringLiteral("new1") : QStringLiteral("New%1").arg(i));
        }
        ASSERT_TRUE(out.Close());
    }
    const auto importCpuMs = [&] {
        // Only Import lies between the two clock readings; the count and the clean-up are not
        // measured.
        const double before = ProcessCpuMs();
        EXPECT_EQ(BaseDataExcel::Import(Db(), s, path, nullptr), kRows);
        const double spent = ProcessCpuMs() - before;
        EXPECT_EQ(Db().QueryValue(QStringLiteral("SELECT COUNT(*) FROM 客户 WHERE 客户类别=?"), {QStringLiteral("新类")}).toInt(),
                  kRows - 1);
        // Removes the added parties, so that the second run again has 299 to add and the two times
        // compare equal work.
        Db().Execute(QStringLiteral("DELETE FROM 客户 WHERE 客户类别=?"), {QStringLiteral("新类")});
        return spent;
    };
    const double fewParties = importCpuMs();
    // The recursive query counts from 1 to 20000 and stores 客户1 to 客户20000. Their category is 批发,
    // so the clean-up in importCpuMs leaves them alone.
    Db().Execute(QStringLiteral("INSERT INTO 客户 (客户类别, 客户名) "
                                "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000) "
                                "SELECT '批发', '客户' || CAST(i AS TEXT) FROM n"));
    ASSERT_EQ(Db().QueryValue(QStringLiteral("SELECT COUNT(*) FROM 客户")).toInt(), 20000);
    const double manyParties = importCpuMs();
    // If the first run took 50 ms, the second may take 4 * 50 + 250 = 450 ms. The fixed part
    // absorbs noise when the first time is tiny. Searching the table for each row would mean up to
    // 300 * 20000 = 6 million comparisons.
    EXPECT_LT(manyParties, 4 * fewParties + 250) << fewParties;
}

TEST_F(BasicDataExcelTest, ASheetWithoutPartiesChangesNothing)
{
    const CBaseDataSheet s = Load(QStringLiteral("客户"));
    const QString path = m_home.File(QStringLiteral("empty.xlsx"));
    {
        CXlsxWriter out(path);
        ASSERT_TRUE(out.AddSheet(QStringLiteral("Sheet1")));
        out.WriteText(0, 0, QStringLiteral("客户名"));
        ASSERT_TRUE(out.Close());
    }
    // A sheet with a heading and no rows gives 0, which is distinct from the -1 of a failure.
    EXPECT_EQ(BaseDataExcel::Import(Db(), s, path, nullptr), 0);
    EXPECT_EQ(Db().QueryValue(QStringLiteral("SELECT COUNT(*) FROM 客户")).toInt(), 0);

    const QString other = m_home.File(QStringLiteral("other.xlsx"));
    {
        CXlsxWriter out(other);
        ASSERT_TRUE(out.AddSheet(QStringLiteral("数据")));
        ASSERT_TRUE(out.Close());
    }
    QString message;
    // The workbook is valid but has no sheet1. The text goes to the caller through the last
    // argument, and no message box is raised.
    EXPECT_EQ(BaseDataExcel::Import(Db(), s, other, &message), -1);
    EXPECT_EQ(message, QStringLiteral("打开 sheet1 失败!"));
    EXPECT_TRUE(m_messages.isEmpty()) << "the screen shows it";
}

} // namespace
