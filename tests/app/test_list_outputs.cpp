// 打印, EXCEL and Excel导出 of the long lists (出入库查询, 销售查询, 进货查询, 我的查询, 物品名称): each
// runs as a job beside the window, whose small window shows while the list is read and
// written; 停止 leaves the file that was there as it was, and no other file; a workbook holds
// every row of the list. A print asks for its parameters first: the list is read after them,
// by the print's job. 物品名称's Excel导入 runs beside the window too, and 停止 imports nothing.
// The workbook commands of a sales bill, the bill lists, the cash book, the one-table editor
// and the orders do the same, and none holds the window's thread while its rows are written.
#include "support/AppFixture.h"
#include "support/StopAtFirstTick.h"
#include "support/WindowThreadCpu.h"
#include "support/InsertRow.h"
#include "support/PdfText.h"
#include "support/Utf8Text.h"

#include "admin/MyQueryDlg.h"
#include "common/ChoiceGridCtrl.h"
#include "common/GridWorkbook.h"
#include "common/JobWindow.h"
#include "common/PrintGlobals.h"
#include "common/PrintParamDlg.h"
#include "common/Spreadsheet.h"
#include "finance/FinanceLedgerDlg.h"
#include "finance/SimpleTableDlg.h"
#include "masterdata/ProductCatalogDlg.h"
#include "production/CuttingListWorkbook.h"
#include "production/OrderExcel.h"
#include "sales/SalesBill.h"
#include "settlement/OrderQueryDlg.h"
#include "settlement/SlipQueryDlg.h"
#include "stock/StockQueryDlg.h"
#include "support/SourceDir.h"

#include <QDate>
#include <QDialog>
#include <QDir>
#include <QPrinter>
#include <QTimer>

#include <algorithm>
#include <ctime>
#include <functional>
#include <memory>

namespace {

constexpr int kRows = 2048; // rows of every list: enough that a job outlasts its window's opening

class ListOutputsTest : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        Db().Execute(U("INSERT INTO 仓库 (仓库代号, 仓库名称) VALUES ('001','W1')"));
        theApp.LoadWarehouseTables();
        theApp.m_strUser = U("张三");
        g_nRights = RIGHTS_ADMIN;
    }
    // kRows rows in every list.
    void FillLists()
    {
        const QString today = QDate::currentDate().toString(U("yyyy-MM-dd"));
        Fill(U("出入库明细"), U("日期, 产品编码, 产品名称, 数量, 单价, 出入库, 仓库代号, 理由"), [&] {
            InsertRow(Db(), U("出入库明细"),
                      {{"日期", today + U(" 10:00:00")}, {"产品编码", 1}, {"产品名称", U("书柜")}, {"数量", 2},
                       {"单价", 100}, {"出入库", U("入库")}, {"仓库代号", U("001")}, {"理由", U("测试")}});
        });
        for (const char* table : {"销货明细", "进货明细"})
            Fill(U(table), U("产品编码, 产品, 数量, 单价, 金额, 结帐情况, 日期, 仓库代号"), [&] {
                InsertRow(Db(), U(table),
                          {{"产品编码", 1}, {"产品", U("书柜")}, {"数量", 2}, {"单价", 100}, {"金额", 200},
                           {"结帐情况", U("赊帐")}, {"日期", today}, {"仓库代号", U("001")}});
            });
        Fill(U("固定资产"), U("购买日期, 物品名称, 数量"), [&] {
            InsertRow(Db(), U("固定资产"), {{"购买日期", today}, {"物品名称", U("书柜")}, {"数量", 1}});
        });
        Fill(U("产品"), U("产品类别, 产品名称, 规格型号, 单位, 仓库代号, 序号"), [&] {
            InsertRow(Db(), U("产品"),
                      {{"产品类别", U("成品柜类")}, {"产品名称", U("书柜")}, {"规格型号", U("1.80")},
                       {"单位", U("个")}, {"仓库代号", U("001")}, {"序号", 1}});
        });
    }
    void TearDown() override
    {
        CJobDlg::SetTickHook({});
        CPrintParamDlg::SetModalHook({});
        SetPrinterDialogHook({});
        g_hPrintDC.reset();
        CStockQueryDlg::s_pfnChooseFile = {};
        COrderQueryDlg::s_pfnChooseFile = {};
        CMyQueryDlg::s_pfnChooseExcelFile = {};
        CProductCatalogDlg::s_pfnChooseFile = {};
        CSlipQueryDlg::s_pfnChooseFile = nullptr;
        CFinanceLedgerDlg::s_pfnChooseFile = nullptr;
        CSimpleTableDlg::s_pfnChooseExport = nullptr;
        OrderExcelHooks::chooseFile = nullptr;
        AppFixture::TearDown();
    }
    // kRows rows in table: one put in by first, then doubled a statement at a time.
    void Fill(const QString& table, const QString& columns, const std::function<void()>& first)
    {
        CUnitOfWork work(Db());
        first();
        for (int n = 1; n < kRows; n *= 2)
            Db().Execute(U("INSERT INTO ") + table + U(" (") + columns + U(") SELECT ") + columns + U(" FROM ") + table);
        work.Commit();
    }
    QStringList Leftovers() const
    {
        return QDir(m_home.Dir()).entryList({U("*.tmp"), U("*.part")}, QDir::Files | QDir::Hidden);
    }
};

// A screen opened on its whole list, and its command writing into file.
struct Opened {
    std::shared_ptr<QWidget> screen;
    std::function<void()> command;
};

struct OutputCase {
    const char* name;
    bool print; // a PDF through 打印; else a workbook
    std::function<Opened(const QString& file)> open;
};

Opened StockQuery(const QString& file, bool print)
{
    auto dlg = std::make_shared<CStockQueryDlg>();
    EXPECT_TRUE(dlg->OnInitDialog());
    dlg->FinishFill();
    EXPECT_EQ(dlg->m_nRowCount, kRows + 1);
    CStockQueryDlg::s_pfnChooseFile = [file] { return file; };
    CStockQueryDlg* d = dlg.get();
    return {dlg, [d, print] { print ? d->OnPrint() : d->OnExcel(); }};
}

Opened OrderQuery(const QString& file, const char* mode, bool print)
{
    auto dlg = std::make_shared<COrderQueryDlg>();
    dlg->m_strMode = U(mode);
    EXPECT_TRUE(dlg->OnInitDialog());
    dlg->FinishFill();
    EXPECT_EQ(dlg->m_nLineRows, kRows + 1);
    COrderQueryDlg::s_pfnChooseFile = [file] { return file; };
    COrderQueryDlg* d = dlg.get();
    return {dlg, [d, print] { print ? d->OnPrint() : d->OnExcel(); }};
}

Opened MyQuery(const QString& file)
{
    auto dlg = std::make_shared<CMyQueryDlg>();
    dlg->m_nMode = 1;
    dlg->OnInitDialog();
    dlg->WaitForQuery();
    EXPECT_EQ(dlg->m_grid->GetRows(), kRows + 1);
    CMyQueryDlg::s_pfnChooseExcelFile = [file] { return file; };
    CMyQueryDlg* d = dlg.get();
    return {dlg, [d] { d->OnExcel(); }};
}

Opened Catalog(const QString& file)
{
    auto dlg = std::make_shared<CProductCatalogDlg>();
    EXPECT_TRUE(dlg->OnInitDialog());
    dlg->OnTimer();
    dlg->FinishFill();
    EXPECT_EQ(dlg->m_nRows, kRows + 1);
    CProductCatalogDlg::s_pfnChooseFile = [file](bool) { return file; };
    CProductCatalogDlg* d = dlg.get();
    return {dlg, [d] { d->OnExcelExport(); }};
}

const OutputCase kCases[] = {
    {"出入库查询 EXCEL", false, [](const QString& f) { return StockQuery(f, false); }},
    {"销售查询 EXCEL", false, [](const QString& f) { return OrderQuery(f, "销售查询", false); }},
    {"进货查询 EXCEL", false, [](const QString& f) { return OrderQuery(f, "进货查询", false); }},
    {"我的查询 Excel", false, [](const QString& f) { return MyQuery(f); }},
    {"物品名称 Excel导出", false, [](const QString& f) { return Catalog(f); }},
    // the prints last: each renames a line while its parameters are asked
    {"出入库查询 打印", true, [](const QString& f) { return StockQuery(f, true); }},
    {"销售查询 打印", true, [](const QString& f) { return OrderQuery(f, "销售查询", true); }},
};

// Every command: the job window shows while the job runs, and the workbook holds every row; a
// print, whose list is read after its parameters are asked, prints the rows as they are then.
TEST_F(ListOutputsTest, EachRunsBesideTheWindowWithEveryRow)
{
    FillLists();
    for (const OutputCase& c : kCases) {
        SCOPED_TRACE(c.name);
        const QString file = m_home.File(c.print ? U("列表.pdf") : U("列表.xlsx"));
        QFile::remove(file);
        const Opened opened = c.open(file);
        int ticks = 0;
        CJobDlg::SetTickHook([&](CJobDlg&) { ++ticks; });
        // the parameters asked; meanwhile the last line's product gets a name of the case's own
        const QString renamed = U("改名书柜%1").arg(int(&c - kCases));
        CPrintParamDlg::SetModalHook([this, renamed](CPrintParamDlg&) {
            for (const char* table : {"出入库明细", "销货明细"}) {
                const QString t = U(table), name = t == U("销货明细") ? U("产品") : U("产品名称");
                Db().Execute(U("UPDATE ") + t + U(" SET ") + name + U("=? WHERE 序号=(SELECT MAX(序号) FROM ") + t +
                                 U(")"),
                             {renamed});
            }
            return int(IDOK);
        });
        SetPrinterDialogHook([file](QPrinter& printer) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(file);
            return true;
        });
        opened.command();
        CJobDlg::SetTickHook({});
        EXPECT_GT(ticks, 0) << "no job window";
        if (c.print) {
            const QString text = TestFiles::PdfText(file);
            EXPECT_TRUE(text.contains(renamed)) << "the list was read before the parameters";
        } else {
            CWorkbook book;
            ASSERT_TRUE(ReadWorkbook(file, book));
            ASSERT_FALSE(book.sheets.isEmpty());
            const CSheet& sheet = book.sheets.first();
            EXPECT_EQ(sheet.RowCount(), kRows + 1);
            EXPECT_TRUE(sheet.rows.value(kRows).contains(QVariant(U("书柜"))));
        }
        EXPECT_EQ(Leftovers(), QStringList());
        g_hPrintDC.reset();
    }
}

// 停止 as the job window opens: the file written before stays whole, and nothing else is left.
TEST_F(ListOutputsTest, StopKeepsTheOldFileWhole)
{
    FillLists();
    for (const OutputCase& c : kCases) {
        SCOPED_TRACE(c.name);
        const QString name = c.print ? U("列表.pdf") : U("列表.xlsx");
        m_home.WriteBytes(name, "an earlier file");
        const Opened opened = c.open(m_home.File(name));
        CPrintParamDlg::SetModalHook([](CPrintParamDlg&) { return int(IDOK); });
        SetPrinterDialogHook([file = m_home.File(name)](QPrinter& printer) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(file);
            return true;
        });
        m_messages.clear();
        EXPECT_GT(RunStoppedAtFirstTick(opened.command), 0) << "no job window";
        EXPECT_EQ(m_home.ReadBytes(name), QByteArray("an earlier file"));
        EXPECT_EQ(Leftovers(), QStringList());
        EXPECT_EQ(m_messages, QStringList());
        g_hPrintDC.reset();
    }
}

// Excel导入 of 物品名称: the sheet read, checked and written beside the window; 停止 leaves the
// products as they were.
TEST_F(ListOutputsTest, CatalogImportRunsBesideTheWindowAndStopImportsNothing)
{
    const QString path = m_home.File(U("导入.xlsx"));
    GridSheet sheet;
    sheet.titles = {U("产品类别"), U("产品名称"), U("规格型号")};
    constexpr int kImported = 300; // past the import's first point of stopping (row 256)
    for (int i = 0; i < kImported; ++i)
        sheet.rows.push_back({U("成品柜类"), U("新柜%1").arg(i), U("A")});
    ASSERT_TRUE(WriteGridWorkbook(path, {sheet}));
    auto products = [this] { return Db().QueryValue(U("SELECT COUNT(*) FROM 产品")).toInt(); };
    const int before = products();
    CProductCatalogDlg::s_pfnChooseFile = [path](bool) { return path; };
    for (const bool stop : {true, false}) {
        SCOPED_TRACE(stop ? "停止" : "whole");
        CProductCatalogDlg dlg;
        ASSERT_TRUE(dlg.OnInitDialog());
        dlg.OnTimer();
        dlg.FinishFill();
        int ticks = 0;
        CJobDlg::SetTickHook([&](CJobDlg& job) {
            if (ticks++ == 0 && stop)
                job.close(); // the close box: 停止
        });
        dlg.OnExcelImport();
        CJobDlg::SetTickHook({});
        EXPECT_GT(ticks, 0) << "no job window";
        EXPECT_EQ(products(), stop ? before : before + kImported);
    }
}

// ---- the workbooks of a bill, the bill lists, the cash book, the one-table editor and the orders ----

// Rows of each long list below: enough that writing them on the window's thread holds it.
constexpr int kLongRows = 32768;

// A sales bill on bare grids, opened through the screen's steps.
struct BareBill : CSalesBill {
    CChoiceGridCtrl catalogue, bill, door;
    BareBill()
    {
        m_gridCatalogue = &catalogue;
        m_gridBill = &bill;
        m_gridDoorSize = &door;
    }
};

// A command's long list: the sheet that holds it (-1: a form, no list), each of its rows
// holding the text "书柜".
struct SheetCase {
    const char* name;
    int sheet;
    std::function<Opened(const QString& file)> open;
};

class SheetCommandsTest : public ListOutputsTest {
protected:
    void SetUp() override
    {
        ListOutputsTest::SetUp();
        m_firstWait = CSalesBill::s_nFirstWaitMs;
        m_picture = CSalesBill::s_bProductPicture;
        CSalesBill::s_nFirstWaitMs = 0;
        CSalesBill::s_bProductPicture = false;
        const QString today = QDate::currentDate().toString(U("yyyy-MM-dd"));
        InsertRow(Db(), U("产品"),
                  {{"产品类别", U("成品柜类")}, {"产品名称", U("书柜")}, {"规格型号", U("1.80")}, {"单位", U("个")},
                   {"零售价", 100}, {"仓库代号", U("001")}});
        LongFill(U("销货单"), U("销货日期, 应收金额, 已收金额, 客户名, 单据编号, 仓库代号"), [&] {
            InsertRow(Db(), U("销货单"),
                      {{"销货日期", today}, {"应收金额", 200}, {"已收金额", 0}, {"客户名", U("书柜")},
                       {"单据编号", U("0012")}, {"仓库代号", U("001")}});
        });
        LongFill(U("固定资产"), U("购买日期, 物品名称, 数量"), [&] {
            InsertRow(Db(), U("固定资产"), {{"购买日期", today}, {"物品名称", U("书柜")}, {"数量", 1}});
        });
        LongFill(U("收支明细表"), U("日期, 收支类别, 收支名称, 收, 支付方式, 现金, 原编码"), [&] {
            InsertRow(Db(), U("收支明细表"),
                      {{"日期", today + U(" 08:00:00")}, {"收支类别", U("收入")}, {"收支名称", U("书柜")}, {"收", 1},
                       {"支付方式", U("现金")}, {"现金", 1}, {"原编码", 1}});
        });
        ASSERT_TRUE(QFile::copy(TestFiles::SourcePath(U("resources/尺寸模板.xlsx")),
                                CuttingList::TemplatePath(theApp.m_strAppDir)));
    }
    void TearDown() override
    {
        CSalesBill::s_nFirstWaitMs = m_firstWait;
        CSalesBill::s_bProductPicture = m_picture;
        ListOutputsTest::TearDown();
    }
    // kLongRows rows in table: one put in by first, then doubled a statement at a time.
    void LongFill(const QString& table, const QString& columns, const std::function<void()>& first)
    {
        CUnitOfWork work(Db());
        first();
        for (int n = 1; n < kLongRows; n *= 2)
            Db().Execute(U("INSERT INTO ") + table + U(" (") + columns + U(") SELECT ") + columns + U(" FROM ") + table);
        work.Commit();
    }
    int m_firstWait = 0;
    bool m_picture = false;
};

Opened SalesBill(const QString& file)
{
    auto b = std::make_shared<BareBill>();
    b->m_strMode = U("销售单");
    EXPECT_TRUE(b->CheckRightsAndWarehouses(g_nRights));
    b->OpenCatalogue();
    b->PrepareHeader();
    b->PrepareBillGrid();
    b->FillChoiceLists();
    b->PrepareDefaults();
    b->m_bPopup = 0;
    b->m_strOrderCustomer = U("老王");
    b->PickCatalogueRow(1);
    EXPECT_EQ(b->m_nBillRows, 2);
    // the line picked, kLongRows times
    CGridCtrl& grid = *b->m_gridBill;
    grid.ResizeRows(kLongRows + 1);
    for (int r = 2; r <= kLongRows; ++r)
        for (int c = 0; c < grid.GetCols(); ++c)
            grid.SetCellText(r, c, grid.GetCellText(1, c));
    b->m_nBillRows = kLongRows + 1;
    b->m_pfnChooseExcelFile = [file] { return file; };
    BareBill* bill = b.get();
    // the bill's grid stands for its screen (and keeps the bill)
    return {std::shared_ptr<QWidget>(b, &b->bill), [bill] { bill->OnExcel(); }};
}

Opened SlipList(const QString& file)
{
    // the bills a sales bill opened before keeps out of the list
    theApp.m_pConnection->Execute(U("DELETE FROM 销货单 WHERE 客户名 IS NULL OR 客户名<>?"), {U("书柜")});
    auto dlg = std::make_shared<CSlipQueryDlg>();
    dlg->m_strMode = U("销售单查询");
    EXPECT_TRUE(dlg->OnInitDialog());
    dlg->FinishFill();
    EXPECT_EQ(dlg->m_gridList->GetRows(), kLongRows + 1);
    static QString chosen;
    chosen = file;
    CSlipQueryDlg::s_pfnChooseFile = [] { return chosen; };
    CSlipQueryDlg* d = dlg.get();
    return {dlg, [d] { d->OnExportExcel(); }};
}

Opened Ledger(const QString& file)
{
    auto dlg = std::make_shared<CFinanceLedgerDlg>();
    dlg->OnInitDialog();
    dlg->FinishQuery();
    EXPECT_EQ(dlg->m_nRows, kLongRows + 1);
    static QString chosen;
    chosen = file;
    CFinanceLedgerDlg::s_pfnChooseFile = [] { return chosen; };
    CFinanceLedgerDlg* d = dlg.get();
    return {dlg, [d] { d->OnExcel(); }};
}

Opened FixedAssets(const QString& file)
{
    auto dlg = std::make_shared<CSimpleTableDlg>();
    dlg->m_strTable = U("固定资产");
    EXPECT_TRUE(dlg->OnInitDialog());
    EXPECT_EQ(dlg->m_nRows, kLongRows + 1);
    static QString chosen;
    chosen = file;
    CSimpleTableDlg::s_pfnChooseExport = [] { return chosen; };
    CSimpleTableDlg* d = dlg.get();
    return {dlg, [d] { d->OnExportExcel(); }};
}

// The order query screen's grids as RunOrderExcel gets them: kLongRows lines of a
// production order, or a decoration order's one line and its door size.
Opened Order(const QString& file, bool decoration)
{
    auto screen = std::make_shared<QDialog>();
    auto* lines = new CChoiceGridCtrl(screen.get());
    auto* sizes = new CChoiceGridCtrl(screen.get());
    const int rows = decoration ? 1 : kLongRows;
    lines->ResizeCols(40);
    lines->ResizeRows(rows + 1);
    for (int c = 0; c < 40; ++c) {
        lines->SetColPixels(c, 60);
        lines->SetCellText(0, c, U("字段%1").arg(c));
    }
    for (int r = 1; r <= rows; ++r)
        for (int c = 1; c < 6; ++c)
            lines->SetCellText(r, c, c == 3 ? U("书柜") : QString::number(r * 10 + c));
    sizes->ResizeCols(29);
    sizes->ResizeRows(2);
    for (int k = 0; k < 4; ++k)
        sizes->SetCellText(1, k, QStringList{U("单开门"), U("1"), U("100"), U("10")}[k]);
    OrderExcelHooks::chooseFile = [file](const QString&) { return file; };
    ORDER_EXCEL_REQUEST request;
    request.mode = decoration ? U("装修单") : U("生产单");
    request.lines = lines;
    request.sizes = decoration ? sizes : nullptr;
    request.columnOfField = [](int field) { return field + 3; };
    request.lineFieldCount = 39;
    QDialog* parent = screen.get();
    return {screen, [parent, request] { RunOrderExcel(parent, request); }};
}

const SheetCase kSheetCases[] = {
    {"销售单 EXCEL", 0, SalesBill},
    {"销售单查询 EXCEL导出", 1, SlipList},
    {"收支明细 EXCEL", 0, Ledger},
    {"固定资产 导出EXCEL", 0, FixedAssets},
    {"生产单 EXCEL", 0, [](const QString& f) { return Order(f, false); }},
    {"装修单 EXCEL", -1, [](const QString& f) { return Order(f, true); }},
};

// The job window shows while the workbook is written, and the workbook holds every row.
TEST_F(SheetCommandsTest, EachWritesItsWorkbookBesideTheWindow)
{
    for (const SheetCase& c : kSheetCases) {
        SCOPED_TRACE(c.name);
        const QString file = m_home.File(U("表.xlsx"));
        QFile::remove(file);
        const Opened opened = c.open(file);
        int ticks = 0;
        CJobDlg::SetTickHook([&](CJobDlg&) { ++ticks; });
        m_messages.clear();
        opened.command();
        CJobDlg::SetTickHook({});
        EXPECT_GT(ticks, 0) << "no job window";
        EXPECT_EQ(m_messages, QStringList{U("文件已保存到：") + QDir::toNativeSeparators(file)});
        CWorkbook book;
        ASSERT_TRUE(ReadWorkbook(file, book));
        ASSERT_FALSE(book.sheets.isEmpty());
        if (c.sheet >= 0) {
            ASSERT_GT(book.sheets.size(), c.sheet);
            const CSheet& sheet = book.sheets[c.sheet];
            EXPECT_EQ(sheet.RowCount(), kLongRows + 1);
            EXPECT_TRUE(sheet.rows.value(kLongRows).contains(QVariant(U("书柜"))));
        }
        EXPECT_EQ(Leftovers(), QStringList());
    }
}

// 停止 as the job window opens: the file written before stays whole, nothing else is left and
// nothing is said. (A form of one order is written at once: no list to stop in.)
TEST_F(SheetCommandsTest, StopKeepsTheOldFileWhole)
{
    for (const SheetCase& c : kSheetCases) {
        if (c.sheet < 0)
            continue;
        SCOPED_TRACE(c.name);
        m_home.WriteBytes(U("表.xlsx"), "an earlier file");
        const Opened opened = c.open(m_home.File(U("表.xlsx")));
        m_messages.clear();
        EXPECT_GT(RunStoppedAtFirstTick(opened.command), 0) << "no job window";
        EXPECT_EQ(m_home.ReadBytes(U("表.xlsx")), QByteArray("an earlier file"));
        EXPECT_EQ(Leftovers(), QStringList());
        EXPECT_EQ(m_messages, QStringList());
    }
}

// From the press until the saved message, the window's thread never works long without a turn
// of its event loop: the rows are taken at the press and written by the job.
TEST_F(SheetCommandsTest, NoneHoldsTheWindowThread)
{
    constexpr double kHeldMs = 250;
    for (const SheetCase& c : kSheetCases) {
        SCOPED_TRACE(c.name);
        const QString file = m_home.File(U("表.xlsx"));
        const Opened opened = c.open(file);
        WindowThreadCpu watch;
        opened.command();
        const double held = watch.LongestMs();
        if (qEnvironmentVariableIsSet("VENDARON_SCREEN_OUTPUTS_VERBOSE"))
            std::printf("%s: held %.0f ms\n", c.name, held);
        EXPECT_LT(held, kHeldMs);
        EXPECT_TRUE(QFile::exists(file));
    }
}

} // namespace
