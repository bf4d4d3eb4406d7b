// The workbook exports of every screen that builds its sheet apart from its window (the
// monthly tables, the one-table editor, the workshop's order lines and jobs, the process
// wage table, the cutting list's lines): a code with a leading zero ("0158", "03") arrives
// as a text and reads back as it was written; a number stays a number.
#include "support/AppFixture.h"
#include "support/Utf8Text.h"

#include "common/GridCtrl.h"
#include "common/GridWorkbook.h"
#include "common/Spreadsheet.h"
#include "finance/SimpleTableRules.h"
#include "purchasing/PurchasePlanEdit.h"
#include "production/CuttingListGrids.h"
#include "staff/MonthTableExcel.h"
#include "staff/MonthTableRules.h"
#include "workshop/WageCrossTable.h"
#include "workshop/WorkshopCommands.h"

#include <functional>

namespace {

using WorkbookExportsTest = AppFixture;

TEST_F(WorkbookExportsTest, CodesWithALeadingZeroStayTextsInEverySheet)
{
    const struct {
        const char* text;
        bool number;
    } cases[] = {{"0158", false}, {"03", false}, {"0012", false}, {"007.5", false},
                 {"0", true},     {"0.5", true}, {"158", true},   {"-3.5", true}};
    constexpr int kCols = 4; // every data column of a row holds the case's text
    auto rowOf = [&](const char* text, int width) {
        QStringList row;
        for (int c = 0; c < width; ++c)
            row << U(text);
        return row;
    };
    QVector<CDbField> fields(kCols);
    QStringList titles{U("序号")};
    for (int c = 0; c < kCols; ++c) {
        fields[c].name = U("字段%1").arg(c);
        titles << fields[c].name;
    }
    CGridCtrl lines;
    lines.ResizeCols(kCols + 1);
    lines.ResizeRows(int(std::size(cases)) + 1);
    for (int c = 0; c <= kCols; ++c)
        lines.SetColPixels(c, 60);

    const std::vector<std::pair<const char*, std::function<GridSheet(const char* text, int r)>>> sheets = {
        {"月表",
         [&](const char* text, int) {
             MonthTable::Table t;
             t.fields = fields;
             t.titles = titles;
             return MonthTableExcel::ExportSheet(t, {rowOf(text, kCols + 1)});
         }},
        {"单表",
         [&](const char* text, int) {
             SimpleTable::Table t;
             t.fields = fields;
             t.titles = titles;
             return SimpleTable::ExportSheet(t, {rowOf(text, kCols + 1)});
         }},
        {"派工明细",
         [&](const char* text, int) {
             return WorkshopCommands::OrderLinesSheet({titles, QVector<int>(kCols + 1, 60), {rowOf(text, kCols + 1)}});
         }},
        {"派工记录",
         [&](const char* text, int) {
             return WorkshopCommands::JobsSheet({titles, QVector<int>(kCols + 1, 60), {rowOf(text, kCols + 1)}});
         }},
        {"工序工资",
         [&](const char* text, int) {
             return WageCrossTable::ExportSheet(Db(), titles.mid(1), {{rowOf(text, kCols), U("1")}}, {});
         }},
        {"下料明细",
         [&](const char* text, int r) {
             for (int c = 1; c <= kCols; ++c)
                 lines.SetCellText(r, c, U(text));
             GridSheet s = CuttingList::LinesSheet(lines, kCols, [&](int c) { return titles.value(c); });
             s.rows = {s.rows.at(size_t(r - 1))};
             return s;
         }},
    };
    // the purchase plan's lines write their workbook themselves
    const std::vector<std::pair<const char*, std::function<bool(const QString&, const char*)>>> writers = {
        {"采购计划",
         [&](const QString& path, const char* text) {
             return PlanEdit::ExportLines(path, titles.mid(1), {rowOf(text, kCols)}, nullptr);
         }},
    };
    std::vector<std::pair<const char*, std::function<bool(const QString&, const char*, int)>>> exports;
    for (const auto& [name, build] : sheets)
        exports.push_back({name, [build](const QString& path, const char* text, int r) {
                               return WriteGridWorkbook(path, {build(text, r)});
                           }});
    for (const auto& [name, write] : writers)
        exports.push_back({name, [write](const QString& path, const char* text, int) { return write(path, text); }});
    for (const auto& [name, write] : exports) {
        for (int i = 0; i < int(std::size(cases)); ++i) {
            const QString path = m_home.File(U("导出.xlsx"));
            ASSERT_TRUE(write(path, cases[i].text, i + 1)) << name;
            CWorkbook book;
            ASSERT_TRUE(ReadWorkbook(path, book)) << name;
            const CSheet& s = book.sheets.first();
            ASSERT_EQ(s.RowCount(), 2) << name << " " << cases[i].text;
            int seen = 0;
            for (int c = 0; c < s.rows[1].size(); ++c) {
                const QVariant v = s.Cell(1, c);
                if (v.isNull())
                    continue;
                ++seen;
                EXPECT_EQ(CellText(v), U(cases[i].text)) << name << " column " << c;
                EXPECT_EQ(v.typeId() == QMetaType::Double, cases[i].number) << name << " " << cases[i].text;
            }
            EXPECT_GT(seen, 0) << name;
        }
    }
}

} // namespace
