// Piece rates as a cross table: export, import in one unit of work, and the wage screen's
// two commands.
#include "WorkshopFixture.h"

#include "common/ChoiceGridCtrl.h"
#include "common/GridWorkbook.h"
#include "common/Spreadsheet.h"
#include "support/StopAtFirstTick.h"
#include "workshop/ProcessWageDlg.h"
#include "workshop/WageCrossTable.h"

#include <algorithm>

namespace {

class WageCrossTableTest : public WorkshopFixture {
protected:
    void SetUp() override
    {
        WorkshopFixture::SetUp();
        Insert("产品工序工资", {{"产品编码", 2}, {"产品名称", U("木架")}, {"规格", U("大")}, {"工序编码", 5},
                                {"工序名称", U("打磨")}, {"工时工资", 0.5}, {"计件工资", 1.5}, {"仓库代号", U("002")}});
    }
    std::vector<WageCrossTable::Process> m_processes{{U("3"), U("裁剪")}, {U("5"), U("打磨")}};
    double Rate(int product, int process)
    {
        return Number(U("SELECT 计件工资 FROM 产品工序工资 WHERE 产品编码=? AND 工序编码=?"), {product, process});
    }
    int Rows() { return Db().QueryValue(U("SELECT COUNT(*) FROM 产品工序工资")).toInt(); }
    // a sheet: row 1 the titles, then the rows given
    static CSheet Sheet(const std::vector<QStringList>& rows)
    {
        CSheet s;
        s.name = U("Sheet1");
        s.rows.push_back({U("产品名称"), U("规格型号"), U("单位"), U("裁剪"), U("打磨")});
        for (const QStringList& r : rows) {
            QVector<QVariant> cells;
            for (const QString& t : r)
                cells << (t.isEmpty() ? QVariant() : QVariant(t));
            s.rows.push_back(cells);
        }
        return s;
    }
    CSheet WrittenAndRead(const GridSheet& sheet)
    {
        const QString path = m_home.File(U("工资.xlsx"));
        EXPECT_TRUE(WriteGridWorkbook(path, {sheet}));
        CWorkbook book;
        EXPECT_TRUE(ReadWorkbook(path, book));
        return book.sheets.value(0);
    }
};

} // namespace

TEST_F(WageCrossTableTest, ExportThenImportKeepsThePieceRates)
{
    const GridSheet out = WageCrossTable::ExportSheet(
        Db(), {U("产品名称"), U("规格型号"), U("单位")},
        {{{U("沙发"), U(""), U("个")}, U("1")}, {{U("木架"), U("大"), U("个")}, U("2")}}, m_processes);
    const CSheet s = WrittenAndRead(out);
    EXPECT_EQ(CellText(s.Cell(0, 3)), U("裁剪"));
    EXPECT_EQ(CellText(s.Cell(0, 4)), U("打磨"));
    EXPECT_EQ(CellText(s.Cell(1, 3)), U("3"));
    EXPECT_EQ(CellText(s.Cell(1, 4)), QString()); // no rate: an empty cell
    EXPECT_EQ(CellText(s.Cell(2, 3)), QString());
    EXPECT_EQ(CellText(s.Cell(2, 4)), U("1.5"));

    WageCrossTable::ImportResult res;
    const CSaveOutcome in = WageCrossTable::Import(Db(), s, m_processes, &res);
    ASSERT_TRUE(in.Saved()) << in.message.toStdString();
    EXPECT_EQ(res.products, 2);
    EXPECT_EQ(res.rates, 2);
    EXPECT_EQ(Rows(), 2);
    EXPECT_DOUBLE_EQ(Rate(1, 3), 3);
    EXPECT_DOUBLE_EQ(Rate(2, 5), 1.5);
    // the hourly wage stays; the warehouse is the product's
    EXPECT_DOUBLE_EQ(Number(U("SELECT 工时工资 FROM 产品工序工资 WHERE 产品编码=2")), 0.5);
    EXPECT_EQ(Text(U("SELECT 仓库代号 FROM 产品工序工资 WHERE 产品编码=2")), U("001"));
}

// A model that looks like a decimal (a bed width "1.80") travels as a text: the sheet brought
// back, its rate edited, finds its product; a row whose product is not found is named.
TEST_F(WageCrossTableTest, AModelThatLooksLikeADecimalFindsItsProductAndRowsLeftAreNamed)
{
    Product(20, "床", "1.80", "002", 0);
    Product(21, "柜", "0.10", "002", 0);
    Insert("产品工序工资", {{"产品编码", 20}, {"产品名称", U("床")}, {"规格", U("1.80")}, {"工序编码", 3},
                            {"工序名称", U("裁剪")}, {"计件工资", 2.5}, {"仓库代号", U("002")}});
    const GridSheet out = WageCrossTable::ExportSheet(
        Db(), {U("产品名称"), U("规格型号"), U("单位"), U("入库金额")},
        {{{U("床"), U("1.80"), U("个"), U("0")}, U("20")}, {{U("柜"), U("0.10"), U("个"), U("12.50")}, U("21")}},
        m_processes);
    CSheet s = WrittenAndRead(out);
    EXPECT_EQ(s.Cell(1, 1), QVariant(U("1.80")));
    EXPECT_EQ(s.Cell(2, 1), QVariant(U("0.10")));
    EXPECT_EQ(s.Cell(2, 3).typeId(), QMetaType::Double) << "入库金额 stays a number";
    EXPECT_DOUBLE_EQ(s.Cell(1, 4).toDouble(), 2.5);
    // edited in a spreadsheet program: the bed's rate, and two rows whose products are unknown
    s.rows[1].resize(6);
    s.rows[2].resize(6);
    s.rows[1][4] = 4.0;
    s.rows[2][5] = 6.0;
    s.rows.push_back({U("床"), 1.8, U("个"), QVariant(), QVariant(), 7.0});
    s.rows.push_back({U("桌"), U("1.80"), U("个"), QVariant(), QVariant(), 8.0});
    const int rows = Rows();
    WageCrossTable::ImportResult res;
    const CSaveOutcome in = WageCrossTable::Import(Db(), s, m_processes, &res);
    ASSERT_TRUE(in.Saved()) << in.message.toStdString();
    EXPECT_EQ(res.products, 2);
    EXPECT_EQ(res.leftRows, (QVector<int>{4, 5}));
    EXPECT_EQ(in.message, U("第4、5行按产品名称和规格型号找不到产品，这些行没有导入。"));
    EXPECT_DOUBLE_EQ(Rate(20, 3), 4);
    EXPECT_DOUBLE_EQ(Rate(21, 5), 6);
    EXPECT_EQ(Text(U("SELECT 规格 FROM 产品工序工资 WHERE 产品编码=21")), U("0.10"));
    EXPECT_EQ(Rows(), rows + 1) << "the cabinet's new rate only";
}

// A long list is read as the workbook is written: a product is asked for only when its page of
// rows is reached (the rates of a page read in one query), so that memory does not grow with
// the list; every product finds its rates, on whichever page it lies.
TEST_F(WageCrossTableTest, TheExportReadsTheListAPageAtATime)
{
    constexpr int kProducts = 1000;
    for (const int code : {400, 999})
        Insert("产品工序工资", {{"产品编码", code}, {"产品名称", U("件%1").arg(code)}, {"工序编码", 3},
                                {"工序名称", U("裁剪")}, {"计件工资", code / 100.0}, {"仓库代号", U("002")}});
    int asked = 0, furthest = -1;
    const GridSheetRows rows = WageCrossTable::ExportRows(
        Db(), {U("产品名称"), U("规格型号")}, kProducts,
        [&](int i) {
            ++asked;
            furthest = std::max(furthest, i);
            return WageCrossTable::Product{{U("件%1").arg(i), U("")}, QString::number(i)};
        },
        m_processes);
    ASSERT_EQ(rows.count, kProducts);
    EXPECT_EQ(rows.row(0).value(0), U("件0"));
    EXPECT_LT(furthest, kProducts / 2) << "the whole list was read for the first row";
    for (int i = 1; i < kProducts; ++i) {
        const QStringList row = rows.row(i);
        ASSERT_EQ(row.value(0), U("件%1").arg(i));
        const QString cut = i == 1 ? U("3") : i == 400 ? U("4") : i == 999 ? U("9.99") : QString();
        EXPECT_EQ(row.value(2), cut) << i;
        EXPECT_EQ(row.value(3), i == 2 ? U("1.5") : QString()) << i;
    }
    EXPECT_EQ(asked, kProducts) << "each product asked for once";
}

TEST_F(WageCrossTableTest, TitlesGoOnPastAZ)
{
    std::vector<WageCrossTable::Process> many;
    for (int i = 1; i <= 60; ++i)
        many.push_back({QString::number(100 + i), U("工序%1").arg(i)});
    const GridSheet out =
        WageCrossTable::ExportSheet(Db(), {U("产品名称"), U("规格型号"), U("单位")}, {{{U("沙发"), U(""), U("个")}, U("1")}}, many);
    const CSheet s = WrittenAndRead(out);
    EXPECT_EQ(ColumnLetters(52), U("BA"));
    EXPECT_EQ(CellText(s.Cell(0, 51)), U("工序49")); // AZ
    EXPECT_EQ(CellText(s.Cell(0, 52)), U("工序50")); // BA
    EXPECT_EQ(CellText(s.Cell(0, 62)), U("工序60"));
    EXPECT_EQ(s.rows.value(0).size(), 63);
}

TEST_F(WageCrossTableTest, ThirtyProcessesAfterFourProductColumnsComeBackWhole)
{
    // the export of four product columns and thirty processes (E … AH), edited, imported
    std::vector<WageCrossTable::Process> thirty;
    for (int i = 1; i <= 30; ++i)
        thirty.push_back({QString::number(100 + i), U("工序%1").arg(i)});
    const GridSheet out = WageCrossTable::ExportSheet(Db(), {U("产品名称"), U("规格型号"), U("单位"), U("入库金额")},
                                                      {{{U("沙发"), U(""), U("个"), U("0")}, U("1")}}, thirty);
    CSheet s = WrittenAndRead(out);
    ASSERT_EQ(CellText(s.Cell(0, 33)), U("工序30")); // AH
    EXPECT_EQ(WageCrossTable::ImportColumns(s), 34);
    s.rows[1].resize(34);
    for (int i = 0; i < 30; ++i)
        s.rows[1][4 + i] = QString::number(i + 1);
    WageCrossTable::ImportResult res;
    const CSaveOutcome in = WageCrossTable::Import(Db(), s, thirty, &res);
    ASSERT_TRUE(in.Saved()) << in.message.toStdString();
    EXPECT_EQ(res.rates, 30);
    for (int i = 1; i <= 30; ++i)
        EXPECT_DOUBLE_EQ(Rate(1, 100 + i), i) << i;
}

TEST_F(WageCrossTableTest, ImportAddsRowsForNamesWithApostrophesAndStopsAtAnEmptyRow)
{
    Product(20, "O'Neil椅", "x'1", "002", 0);
    const CSheet s = Sheet({{U("O'Neil椅"), U("x'1"), U(""), U("2"), U("")},
                            {U("沙发"), U(""), U("个"), U("4"), U("")},
                            {},
                            {U("木架"), U("大"), U("个"), U(""), U("9")}});
    WageCrossTable::ImportResult res;
    const CSaveOutcome in = WageCrossTable::Import(Db(), s, m_processes, &res);
    ASSERT_TRUE(in.Saved()) << in.message.toStdString();
    EXPECT_DOUBLE_EQ(Rate(20, 3), 2);
    EXPECT_EQ(Text(U("SELECT 工序名称 FROM 产品工序工资 WHERE 产品编码=20")), U("裁剪"));
    EXPECT_EQ(Text(U("SELECT 规格 FROM 产品工序工资 WHERE 产品编码=20")), U("x'1"));
    EXPECT_DOUBLE_EQ(Rate(1, 3), 4);
    EXPECT_DOUBLE_EQ(Rate(2, 5), 1.5); // after the empty row: not read
    EXPECT_EQ(Rows(), 3);
}

TEST_F(WageCrossTableTest, ANonNumericRateImportsNothing)
{
    const CSheet s = Sheet({{U("沙发"), U(""), U("个"), U("4"), U("")}, {U("木架"), U("大"), U("个"), U(""), U("1,5")}});
    const CSaveOutcome in = WageCrossTable::Import(Db(), s, m_processes);
    EXPECT_EQ(in.status, SaveStatus::Refused);
    EXPECT_TRUE(in.message.contains(U("第3行E列"))) << in.message.toStdString();
    EXPECT_TRUE(in.message.contains(U("1,5")));
    EXPECT_DOUBLE_EQ(Rate(1, 3), 3);
    EXPECT_EQ(Rows(), 2);
}

// A blank cell is an empty one: the rate stays (not 0); a rate the workbook stores in the
// exponent form (0.00001 as 1e-05) is read.
TEST_F(WageCrossTableTest, BlankCellsKeepTheirRatesAndExponentFormsAreRead)
{
    CSheet s = Sheet({{U("沙发"), U(""), U("个"), U(" "), U("")}, {U("木架"), U("大"), U("个"), U(""), U(" ")}});
    s.rows[1][4] = 0.00001;
    const CSaveOutcome in = WageCrossTable::Import(Db(), s, m_processes);
    ASSERT_TRUE(in.Saved()) << in.message.toStdString();
    EXPECT_DOUBLE_EQ(Rate(1, 3), 3);
    EXPECT_DOUBLE_EQ(Rate(1, 5), 0.00001);
    EXPECT_DOUBLE_EQ(Rate(2, 5), 1.5);
}

TEST_F(WageCrossTableTest, TheScreenExportsTheListsAndImportsWithTheDispatchRight)
{
    CProcessWageDlg dlg;
    dlg.OnInitDialog();
    QString chosen = m_home.File(U("导出.xlsx"));
    CProcessWageDlg::s_pfnChooseFile = [&chosen](bool, const QString&) { return chosen; };
    m_bFileProgram = true;
    m_nAnswer = IDYES;
    dlg.OnExcelExport();
    EXPECT_EQ(m_opened, QStringList{chosen});
    m_messages.clear();
    m_nAnswer = IDOK;
    CWorkbook book;
    ASSERT_TRUE(ReadWorkbook(chosen, book));
    const CSheet& s = book.sheets[0];
    QStringList titles;
    for (int c = 0; c < s.rows[0].size(); ++c)
        titles << CellText(s.Cell(0, c));
    EXPECT_EQ(titles.mid(0, 3), (QStringList{U("产品名称"), U("规格型号"), U("单位")}));
    EXPECT_TRUE(titles.endsWith(U("打磨"))) << titles.join(U(",")).toStdString();

    // the rates changed in the workbook come back only with the dispatch right
    Db().Execute(U("UPDATE 产品工序工资 SET 计件工资=8"));
    g_nRights = RIGHT_STOCK;
    dlg.OnExcelImport();
    EXPECT_EQ(m_messages.value(0), NoDispatchRightText());
    EXPECT_DOUBLE_EQ(Rate(1, 3), 8);
    g_nRights = RIGHT_DISPATCH;
    dlg.OnExcelImport();
    EXPECT_DOUBLE_EQ(Rate(1, 3), 3);
    EXPECT_DOUBLE_EQ(Rate(2, 5), 1.5);
    EXPECT_EQ(m_messages.size(), 1);
    CProcessWageDlg::s_pfnChooseFile = {};
}

// 停止 on the screen's EXCEL导出: the workbook exported before stays as it was.
TEST_F(WageCrossTableTest, StopOnTheScreensExportKeepsTheOldFile)
{
    CProcessWageDlg dlg;
    dlg.OnInitDialog();
    const QString chosen = m_home.File(U("导出.xlsx"));
    CProcessWageDlg::s_pfnChooseFile = [&chosen](bool, const QString&) { return chosen; };
    m_home.WriteBytes(U("导出.xlsx"), "an earlier file");
    m_messages.clear();
    EXPECT_GT(RunStoppedAtFirstTick([&] { dlg.OnExcelExport(); }), 0) << "no job window";
    EXPECT_EQ(m_home.ReadBytes(U("导出.xlsx")), QByteArray("an earlier file"));
    EXPECT_EQ(m_messages, QStringList());
    CProcessWageDlg::s_pfnChooseFile = {};
}
