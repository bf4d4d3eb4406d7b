// The workbook exports of every screen that builds its sheet apart from its window (the
// monthly tables, the one-table editor, the workshop's order lines and jobs, the process
// wage table, the cutting list's lines, the purchase plan's lines): a text column reads back
// as it was written, whatever it looks like; a code with a leading zero ("0158", "03")
// arrives as a text everywhere; a number stays a number.
#include "support/AppFixture.h"
#include "support/Utf8Text.h"

#include "common/GridCtrl.h"
#include "common/GridRowsTaken.h"
#include "common/GridWorkbook.h"
#include "common/Spreadsheet.h"
#include "db/ValueText.h"
#include "finance/SimpleTableRules.h"
#include "purchasing/PurchasePlanEdit.h"
#include "production/CuttingListGrids.h"
#include "staff/MonthTableExcel.h"
#include "staff/MonthTableRules.h"
#include "workshop/WageCrossTable.h"
#include "workshop/WorkshopCommands.h"

#include <QSet>

#include <functional>

namespace {

class WorkbookExportsTest : public AppFixture {
protected:
    QStringList m_column; // the texts of one sheet column read back, below its title
};

// Every export, every kind of text: a column that holds texts (a name, a model number, a code)
// gives back exactly what was written, as a text, however it looks (a bed width "1.80",
// "0.10", an exponent form, leading zeros); elsewhere a number comes back as the same number
// and a code with a leading zero as the text it was.
TEST_F(WorkbookExportsTest, TextColumnsComeBackAsWrittenInEverySheet)
{
    const char* const cases[] = {"1.80", "0.10", "12.50", "1E5", "1e-3", "2E3", "0158", "03", "0012",
                                 "007.5", "0", "0.5", "158", "-3.5", "-2.50"};
    constexpr int kCols = 4; // every data column of a row holds the case's text
    auto rowOf = [&](const char* text, int width) {
        QStringList row;
        for (int c = 0; c < width; ++c)
            row << U(text);
        return row;
    };
    // the key, then a text field and a number field twice
    QVector<CDbField> fields(kCols + 1);
    fields[0].name = U("编号");
    fields[0].type = adInteger;
    QStringList titles{U("序号"), fields[0].name};
    QSet<QString> textFields;
    for (int c = 1; c <= kCols; ++c) {
        const bool text = c % 2 == 1;
        fields[c].name = (text ? U("文本%1") : U("数值%1")).arg(c);
        fields[c].type = text ? adVarWChar : adDouble;
        if (text)
            textFields << fields[c].name;
        titles << fields[c].name;
    }
    const QStringList productTitles{U("产品名称"), U("规格型号"), U("单位"), U("入库金额")};
    CGridCtrl lines;
    lines.ResizeCols(kCols + 1);
    lines.ResizeRows(int(std::size(cases)) + 1);
    for (int c = 0; c <= kCols; ++c)
        lines.SetColPixels(c, 60);

    struct Export {
        const char* name;
        QSet<QString> textTitles; // the titles of the columns that hold texts
        std::function<bool(const QString& path, const char* text, int r)> write;
    };
    auto grid = [](std::function<GridSheet(const char*, int)> build) {
        return [build](const QString& path, const char* text, int r) { return WriteGridWorkbook(path, {build(text, r)}); };
    };
    // the workshop's sheet (0 the order lines, 1 the jobs) of a grid showing titles and one row
    auto workshop = [&](size_t which) {
        return [&, which](const QString& path, const char* text, int) {
            CGridCtrl shown;
            shown.ResizeCols(int(titles.size()));
            shown.ResizeRows(2);
            for (int c = 0; c < titles.size(); ++c) {
                shown.SetColPixels(c, 60);
                shown.SetCellText(0, c, titles[c]);
                shown.SetCellText(1, c, U(text));
            }
            const CGridRowsTaken taken(shown);
            return WriteGridWorkbook(path, {WorkshopCommands::WorkbookSheets(taken, taken).at(which)}, nullptr, nullptr);
        };
    };
    const std::vector<Export> exports = {
        {"月表", textFields, grid([&](const char* text, int) {
             MonthTable::Table t;
             t.fields = fields;
             t.titles = titles;
             return MonthTableExcel::ExportSheet(t, {rowOf(text, kCols + 2)});
         })},
        {"单表", textFields, grid([&](const char* text, int) {
             SimpleTable::Table t;
             t.fields = fields;
             t.titles = titles;
             return SimpleTable::ExportSheet(t, {rowOf(text, kCols + 2)});
         })},
        {"工序工资", {U("产品名称"), U("规格型号"), U("单位")}, grid([&](const char* text, int) {
             return WageCrossTable::ExportSheet(Db(), productTitles, {{rowOf(text, kCols), U("1")}}, {});
         })},
        // the sheets nothing reads back: their numbers are number cells
        {"派工明细", {}, workshop(0)},
        {"派工记录", {}, workshop(1)},
        {"下料明细", {}, grid([&](const char* text, int r) {
             for (int c = 1; c <= kCols; ++c)
                 lines.SetCellText(r, c, U(text));
             GridSheet s = CuttingList::LinesSheet(lines, kCols, [&](int c) { return titles.value(c + 1); });
             s.rows = {s.rows.at(size_t(r - 1))};
             return s;
         })},
        // the purchase plan's lines write their workbook themselves
        {"采购计划", {}, [&](const QString& path, const char* text, int) {
             return PlanEdit::ExportLines(path, titles.mid(2), {rowOf(text, kCols)}, nullptr);
         }},
    };
    for (const Export& e : exports) {
        for (int i = 0; i < int(std::size(cases)); ++i) {
            const QString written = U(cases[i]);
            const QString path = m_home.File(U("导出.xlsx"));
            ASSERT_TRUE(e.write(path, cases[i], i + 1)) << e.name;
            CWorkbook book;
            ASSERT_TRUE(ReadWorkbook(path, book)) << e.name;
            const CSheet& s = book.sheets.first();
            ASSERT_EQ(s.RowCount(), 2) << e.name << " " << cases[i];
            int texts = 0, others = 0;
            for (int c = 0; c < s.rows[1].size(); ++c) {
                const QVariant v = s.Cell(1, c);
                if (v.isNull())
                    continue;
                const QString title = CellText(s.Cell(0, c));
                const std::string where = std::string(e.name) + " " + title.toStdString() + " " + cases[i];
                if (e.textTitles.contains(title) || !CXlsxWriter::IsPlainNumber(written)) {
                    ++(e.textTitles.contains(title) ? texts : others);
                    EXPECT_EQ(v.typeId(), QMetaType::QString) << where;
                    EXPECT_EQ(CellText(v), written) << where;
                    continue;
                }
                ++others;
                EXPECT_EQ(v.typeId(), QMetaType::Double) << where;
                EXPECT_EQ(ValueText::ReadStored(CellText(v)), ValueText::ReadStored(written)) << where;
            }
            EXPECT_EQ(texts > 0, !e.textTitles.isEmpty()) << e.name << " " << cases[i];
            EXPECT_GT(others, 0) << e.name << " " << cases[i];
        }
    }
}

// A text stored with blanks around it ("  12 ") goes out as it is stored from the monthly
// tables and the one-table editor, whose grids show it without its trailing blanks; a cell typed
// over goes out as typed.
TEST_F(WorkbookExportsTest, AStoredTextGoesOutWithItsBlanks)
{
    Db().Execute(U("INSERT INTO 员工考勤表 (工号, 姓名) VALUES ('007', '  12 '), ('008', '王五')"));
    Db().Execute(U("INSERT INTO 固定资产 (物品名称, 备注) VALUES ('  12 ', ' 旧 '), ('桌', '新')"));
    const QString path = m_home.File(U("导出.xlsx"));
    auto sheetColumn = [&](const GridSheet& sheet, const QString& title) {
        ASSERT_TRUE(WriteGridWorkbook(path, {sheet}));
        CWorkbook book;
        ASSERT_TRUE(ReadWorkbook(path, book));
        const CSheet& s = book.sheets.first();
        int c = 0;
        while (c < 60 && CellText(s.Cell(0, c)) != title)
            ++c;
        ASSERT_LT(c, 60) << title.toStdString();
        m_column.clear();
        for (int r = 1; r < s.RowCount(); ++r)
            m_column << CellText(s.Cell(r, c));
    };

    const MonthTable::Table month = MonthTable::Load(Db(), U("员工考勤表"));
    ASSERT_EQ(month.rows.size(), 2);
    const int name = month.Column(U("姓名"));
    EXPECT_EQ(month.rows[0].value(name), U("  12")) << "shown without its trailing blank";
    QVector<QStringList> shown = month.rows;
    shown[1][name] = U("赵六"); // typed over
    sheetColumn(MonthTableExcel::ExportSheet(month, shown), month.titles.value(name));
    EXPECT_EQ(m_column, (QStringList{U("  12 "), U("赵六")}));

    const SimpleTable::Table assets = SimpleTable::Load(Db(), U("固定资产"));
    ASSERT_EQ(assets.rows.size(), 2);
    int item = 0, remark = 0;
    for (int c = 1; c <= assets.Fields(); ++c) {
        if (assets.fields[c - 1].name == U("物品名称"))
            item = c;
        if (assets.fields[c - 1].name == U("备注"))
            remark = c;
    }
    ASSERT_GT(item, 0);
    ASSERT_GT(remark, 0);
    sheetColumn(SimpleTable::ExportSheet(assets, assets.rows), assets.titles.value(item));
    EXPECT_EQ(m_column, (QStringList{U("  12 "), U("桌")}));
    sheetColumn(SimpleTable::ExportSheet(assets, assets.rows), assets.titles.value(remark));
    EXPECT_EQ(m_column, (QStringList{U(" 旧 "), U("新")}));
}

} // namespace
