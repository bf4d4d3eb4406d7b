// Every screen whose command acts on one row of a list: the operator chooses a row, the list
// is filled again, and the command acts only on the row the screen then shows as chosen. A
// refill chooses none (and shows none highlighted), so the command refuses with the screen's
// "请选择…" text and writes nothing; where the screen takes the first row when none is chosen
// (the prints, the lookups), that row acts and shows as chosen; where a deletion passes the
// choice to the row that moved into the place (the bill lines), that row shows as chosen and
// is the one the next 删除 removes. Never the row number kept from the list before the refill.
#include "support/AppFixture.h"
#include "support/InsertRow.h"
#include "support/PdfText.h"
#include "support/ScreenOpenerScope.h"
#include "support/TableDump.h"
#include "support/Utf8Text.h"

#include "common/AmountDlg.h"
#include "common/ChoiceGridCtrl.h"
#include "common/DlgItem.h"
#include "common/PrintGlobals.h"
#include "common/PrintParamDlg.h"
#include "core/Rights.h"
#include "core/TextFile.h"
#include "core/VendaronApp.h"
#include "finance/FinanceLedgerDlg.h"
#include "masterdata/BasicDataDlg.h"
#include "masterdata/ProductCatalogDlg.h"
#include "masterdata/WarehouseDlg.h"
#include "production/ProdOrderQueryDlg.h"
#include "production/ProductionPlan.h"
#include "production/ProductionPlanDlg.h"
#include "purchasing/PurchaseDlg.h"
#include "sales/SalesDlg.h"
#include "settlement/OrderQueryDlg.h"
#include "settlement/SettleScopeDlg.h"
#include "settlement/SlipQueryDlg.h"
#include "staff/MonthTableDlg.h"
#include "stock/StockDlg.h"
#include "stock/StockInOutDlg.h"
#include "workshop/Dispatch.h"
#include "save/LineItemRecord.h"
#include "workshop/ProcessWageDlg.h"
#include "workshop/WorkRecord.h"
#include "workshop/WorkshopDlg.h"

#include <QDate>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QCheckBox>
#include <QCoreApplication>
#include <QItemSelectionModel>
#include <QPrinter>
#include <QTableView>

#include <functional>
#include <memory>
#include <tuple>
#include <vector>

namespace {

// One screen's walk: its rows, the screen opened on them, the grid and the row the operator
// chooses, the refill, the command; then the command's one message ("" = none: the refusal,
// or the question naming the row it acts on), the row the grid shows as chosen afterwards
// (-1: none) and, for a command that acts, a check of what it did.
struct Walk {
    const char* screen;
    std::function<void()> rows;
    std::function<std::unique_ptr<QDialog>()> open;
    std::function<CGridCtrl*(QDialog&)> grid;
    int chosen;
    std::function<void(QDialog&)> refill;
    std::function<void(QDialog&)> act;
    std::function<QString(QDialog&)> said;
    int shownAfter;
    std::function<void(QDialog&)> acted;
    // the row shown chosen after the refill: none (-1), or the row a deletion passed it to
    int keptAfterRefill = -1;
};

template <class D>
D& As(QDialog& d)
{
    return static_cast<D&>(d);
}

QString Label(QDialog& d)
{
    return qobject_cast<QLabel*>(FindDlgItem(&d, 1281))->text();
}

std::unique_ptr<QDialog> MonthTable(const char* table)
{
    auto dlg = std::make_unique<CMonthTableDlg>();
    dlg->m_strTable = U(table);
    EXPECT_TRUE(dlg->OnInitDialog());
    return dlg;
}

// The sales bills' query, bill 1 chosen (its lines listed).
std::unique_ptr<QDialog> SalesQuery()
{
    auto dlg = std::make_unique<CSlipQueryDlg>();
    dlg->m_strMode = U("销售单查询");
    EXPECT_TRUE(dlg->OnInitDialog());
    dlg->m_gridList->SetFocusCell(1, 1);
    return dlg;
}

std::unique_ptr<QDialog> Customers()
{
    auto dlg = std::make_unique<CBasicDataDlg>();
    dlg->m_strTable = U("客户");
    EXPECT_TRUE(dlg->OnInitDialog());
    return dlg;
}

// The stock-in bill with three lines, one for each click on a product.
std::unique_ptr<QDialog> StockInBill()
{
    auto dlg = std::make_unique<CStockInOutDlg>();
    dlg->m_nMode = 1;
    dlg->OnInitDialog();
    dlg->FinishFill();
    dlg->m_boxLineDialog->setChecked(false);
    for (int row : {1, 2, 1})
        dlg->OnProductCellEnter(row);
    EXPECT_EQ(dlg->LineCount(), 3);
    return dlg;
}

// The dispatch screen with its one order line chosen.
std::unique_ptr<QDialog> Dispatching()
{
    auto dlg = std::make_unique<CWorkshopDlg>();
    dlg->m_nMode = 1;
    dlg->OnInitDialog();
    dlg->m_gridOrderLines->SetFocusCell(1, 5);
    return dlg;
}

std::unique_ptr<QDialog> ProdOrders()
{
    auto dlg = std::make_unique<CProdOrderQueryDlg>();
    dlg->m_strMode = U("生产单");
    EXPECT_TRUE(dlg->OnInitDialog());
    return dlg;
}

// A bill of the entry screen in that mode with four lines 甲, 乙, 丙, 丁 (a decoration order:
// its one line and four door-size rows of those names).
std::unique_ptr<QDialog> BillOfFour(const char* mode)
{
    auto dlg = std::make_unique<CSalesDlg>();
    dlg->m_strMode = U(mode);
    EXPECT_TRUE(dlg->OnInitDialog());
    const bool doors = dlg->IsDecoration();
    if (doors)
        dlg->AddBillRow();
    for (const char* name : {"甲", "乙", "丙", "丁"}) {
        if (doors)
            dlg->SetDoorCell(dlg->AddDoorRow(), 5, U(name));
        else
            dlg->m_gridBill->SetCellText(dlg->AddBillRow(), dlg->m_nBillCol[5], U(name));
    }
    return dlg;
}

QStringList BillNames(QDialog& d)
{
    auto& dlg = static_cast<CSalesDlg&>(d);
    QStringList names;
    if (dlg.IsDecoration())
        for (int r = 1; r < dlg.m_nDoorRows; ++r)
            names << dlg.DoorCell(r, 5);
    else
        for (int r = 1; r < dlg.m_nBillRows; ++r)
            names << dlg.m_gridBill->GetCellText(r, dlg.m_nBillCol[5]);
    return names;
}

// The decoration orders' query with the order's two lines listed (the first line's sizes).
std::unique_ptr<QDialog> DecorationOrders()
{
    auto dlg = std::make_unique<CProdOrderQueryDlg>();
    dlg->m_strMode = U("装修单");
    EXPECT_TRUE(dlg->OnInitDialog());
    dlg->m_wndOrderGrid->SetFocusCell(1, 1);
    EXPECT_EQ(dlg->m_wndLineGrid->GetRows(), 3);
    return dlg;
}

// The warehouse screen's 当前仓库 box.
QLineEdit* NameBox(QDialog& d)
{
    return qobject_cast<QLineEdit*>(FindDlgItem(&d, CWarehouseDlg::IDC_CURRENT_NAME));
}

QString Refusal(const char* text)
{
    return U(text);
}

// The entry screen's catalogue read to its end (a list, a search, a narrowing beside the window).
void FinishCatalogue(CSalesDlg& dlg)
{
    for (int turn = 0; turn < 20000 && dlg.m_cat.IsFilling(); ++turn)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_FALSE(dlg.m_cat.IsFilling());
}

// The entry screen in that mode with its whole catalogue listed, 弹出对话框 off (a pick adds
// its line at once).
std::unique_ptr<QDialog> SalesScreen(const char* mode)
{
    auto dlg = std::make_unique<CSalesDlg>();
    dlg->m_strMode = U(mode);
    dlg->m_bWaited = true;
    EXPECT_TRUE(dlg->OnInitDialog());
    FinishCatalogue(*dlg);
    qobject_cast<QCheckBox*>(FindDlgItem(dlg.get(), 1201))->setChecked(false);
    dlg->m_bPopup = 0;
    return dlg;
}

QLineEdit* FindBox(QDialog& d)
{
    return qobject_cast<QLineEdit*>(FindDlgItem(&d, 1023));
}

class RowChoiceTest : public AppFixture, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        g_nRights = RIGHTS_ADMIN;
        g_nWarehouseCount = 8;
        for (int i = 0; i < 8; ++i)
            g_strWarehouseCode[i] = QString::asprintf("%03d", i + 1);
        theApp.m_strUser = U("张三");
        theApp.m_strCompany = U("XX家具");
        m_nAnswer = IDYES;
        CPrintParamDlg::SetModalHook([](CPrintParamDlg&) { return int(IDCANCEL); });
        SetPrinterDialogHook([this](QPrinter& printer) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(m_pdf);
            return true;
        });
        m_openers->openCostScreen = [](QWidget*) {};
        m_openers->openSlipQuery = [this](QWidget*, const QString& mode, const QString&, const QString& party) {
            m_messages << mode + U(" ") + party;
        };
        // the scope of a settlement is asked only for a line that acts
        CSettleScopeDlg::SetModalHook([this](CSettleScopeDlg&) {
            m_messages << U("结帐范围");
            return int(IDCANCEL);
        });
        // so is an amount
        CAmountDlg::SetModalHook([this](CAmountDlg&) {
            m_messages << U("金额");
            return int(IDCANCEL);
        });
    }
    void TearDown() override
    {
        CPrintParamDlg::SetModalHook({});
        CSettleScopeDlg::SetModalHook({});
        CAmountDlg::SetModalHook({});
        SetPrinterDialogHook({});
        g_hPrintDC.reset();
        theApp.m_strCompany.clear();
        theApp.m_bTradingEdition = 1;
        g_bSelectHint = true;
        AppFixture::TearDown();
    }
    void Execute(const char* sql, const QVariantList& params = {}) { Db().Execute(U(sql), params); }
    void Employees()
    {
        const char* names[] = {"张三", "李四", "王五"};
        for (int i = 0; i < 3; ++i)
            Execute("INSERT INTO 员工考勤表 (工号, 姓名) VALUES (?, ?)", {QString::asprintf("%03d", i + 1), U(names[i])});
    }
    // Orders of today, each with two lines.
    void Orders(int orders)
    {
        for (int i = 0; i < orders; ++i) {
            Execute("INSERT INTO 生产单 (日期, 仓库代号, 客户, 完成情况, 名称) VALUES (?, '001', ?, '未下单', '订单')",
                    {m_today, U("客户%1").arg(i + 1)});
            const qlonglong order = Db().QueryValue(U("SELECT MAX(生产单编码) FROM 生产单")).toLongLong();
            for (const char* p : {"书桌", "书柜"})
                Execute("INSERT INTO 生产明细 (生产单编码, 产品名称, 产品编码, 数量, 单价, 仓库代号, 日期, 完成情况) "
                        "VALUES (?, ?, 7, 1, 10, '001', ?, '未下单')",
                        {order, U(p), m_today});
        }
    }
    // Two sales bills on credit, each with two lines.
    void SalesBills()
    {
        for (const char* customer : {"甲", "乙"}) {
            Execute("INSERT INTO 销货单 (销货日期, 应收金额, 已收金额, 客户名, 仓库代号) VALUES (?, 20, 0, ?, '001')",
                    {m_today, U(customer)});
            const qlonglong bill = Db().QueryValue(U("SELECT MAX(销货单编码) FROM 销货单")).toLongLong();
            for (const char* p : {"书桌", "书柜"})
                Execute("INSERT INTO 销货明细 (销货单编码, 产品编码, 产品, 数量, 单价, 金额, 结帐情况, 客户名, 日期, 仓库代号) "
                        "VALUES (?, 7, ?, 1, 10, 10, '赊帐', ?, ?, '001')",
                        {bill, U(p), U(customer), m_today});
        }
    }
    void CustomerRows()
    {
        for (const char* c : {"甲", "乙", "丙"})
            Execute("INSERT INTO 客户 (客户类别, 客户名) VALUES ('批发', ?)", {U(c)});
    }
    // The workshop's rows: processes 裁剪 and 打磨, employee 李四, order line 10.
    void WorkshopRows()
    {
        g_bSelectHint = true;
        TextFile::WriteLines(m_home.File(U("工序类别.txt")), {U("全部"), U(" 木工")}, LineEnd::CrLf);
        for (auto [code, name] : {std::pair{3, "裁剪"}, std::pair{5, "打磨"}})
            InsertRow(Db(), U("工序"), {{"工序编码", code}, {"工序类别", U("木工")}, {"名称", U(name)}, {"仓库代号", U("001")}},
                      true);
        InsertRow(Db(), U("员工"), {{"员工编码", 1}, {"姓名", U("李四")}, {"工号", U("A01")}, {"仓库代号", U("001")}}, true);
        InsertRow(Db(), U("生产明细"),
                  {{"序号", 10}, {"生产单编码", 7}, {"产品编码", 1}, {"产品名称", U("沙发")}, {"数量", 4.0},
                   {"完成情况", U("未完成")}, {"仓库代号", U("001")}},
                  true);
    }
    // One decoration order of today with two lines (装修工程, 数量 1), each with two door sizes.
    void DecorationOrder()
    {
        Execute("INSERT INTO 生产单 (日期, 仓库代号, 客户, 完成情况) VALUES (?, '001', '老张', '未下单')", {m_today});
        const qlonglong order = Db().QueryValue(U("SELECT MAX(生产单编码) FROM 生产单")).toLongLong();
        for (int i = 0; i < 2; ++i) {
            Execute("INSERT INTO 生产明细 (生产单编码, 产品名称, 数量, 单价, 仓库代号, 日期, 完成情况) "
                    "VALUES (?, '装修工程', 1, 10, '001', ?, '未下单')",
                    {order, m_today});
            const qlonglong line = Db().QueryValue(U("SELECT MAX(序号) FROM 生产明细")).toLongLong();
            for (auto [length, count] : {std::pair{900, 1}, std::pair{700, 2}})
                Execute("INSERT INTO 门窗尺寸 (生产明细序号, 名称, 套线长, 套线数量) VALUES (?, '门', ?, ?)",
                        {line, length, count});
        }
    }
    // Warehouse 001 and products 甲沙发, 乙沙发, 丙沙发 of category 成品 in it.
    void Sofas()
    {
        Execute("INSERT INTO 仓库 (仓库代号, 仓库名称) VALUES ('001', '成品库')");
        theApp.LoadWarehouseTables();
        TextFile::WriteLines(m_home.File(U("产品类别.txt")), {U("全部"), U(" 成品库"), U("  成品")}, LineEnd::CrLf);
        int n = 0;
        for (const char* name : {"甲沙发", "乙沙发", "丙沙发"})
            InsertRowKey(Db(), U("产品"), U("产品编码"),
                         {{"产品类别", U("成品")}, {"产品名称", U(name)}, {"仓库代号", U("001")}, {"序号", ++n}});
    }
    std::vector<Walk> Walks();

    const QString m_today = QDate::currentDate().toString(U("yyyy-MM-dd"));
    const QString m_pdf = m_home.File(U("voucher.pdf"));
    ScreenOpenerScope m_openers;
};

std::vector<Walk> RowChoiceTest::Walks()
{
    auto monthGrid = [](QDialog& d) -> CGridCtrl* { return &As<CMonthTableDlg>(d).m_grid; };
    std::vector<Walk> walks{
        // 员工考勤: 删除 deletes the chosen employee and fills the list again; the label then
        // names nobody, and a second 删除 without a choice deletes nobody
        {"员工考勤 删除", [this] { Employees(); }, [] { return MonthTable("员工考勤表"); }, monthGrid, 2,
         [](QDialog& d) {
             EXPECT_EQ(Label(d), U("李四"));
             As<CMonthTableDlg>(d).OnDelete();
             EXPECT_EQ(Label(d), QString()) << "the label names nobody after the refill";
         },
         [](QDialog& d) { As<CMonthTableDlg>(d).OnDelete(); }, [](QDialog&) { return Refusal("请选择要删除的行！"); }, -1,
         {}},
        // 员工考勤: 全天 after the refill writes to nobody (not to the employee now in row 2)
        {"员工考勤 全天", [this] { Employees(); }, [] { return MonthTable("员工考勤表"); }, monthGrid, 2,
         [](QDialog& d) { As<CMonthTableDlg>(d).OnDelete(); },
         [](QDialog& d) {
             qobject_cast<QLineEdit*>(FindDlgItem(&d, 1090))->setText(U("18"));
             As<CMonthTableDlg>(d).OnEntryRadio(2);
         },
         [](QDialog&) { return Refusal("请选择要操作的行！"); }, -1,
         [](QDialog& d) {
             const CGridCtrl& grid = As<CMonthTableDlg>(d).m_grid;
             for (int r = 1; r < grid.GetRows(); ++r)
                 EXPECT_EQ(grid.GetCellText(r, 18 + 4), QString()) << r;
         }},
        // 销售月查询: 删除 twice
        {"销售月查询 删除",
         [this] {
             for (const char* c : {"床", "柜", "桌"})
                 Execute("INSERT INTO 产品类别月销售统计 (产品类别) VALUES (?)", {U(c)});
         },
         [] { return MonthTable("产品类别月销售统计"); }, monthGrid, 2,
         [](QDialog& d) { As<CMonthTableDlg>(d).OnDelete(); }, [](QDialog& d) { As<CMonthTableDlg>(d).OnDelete(); },
         [](QDialog&) { return Refusal("请选择要删除的行！"); }, -1, {}},
        // 应收帐款: 结算 after the list was filled again
        {"应收帐款 结算",
         [this] {
             for (const char* p : {"书柜", "床"})
                 Execute("INSERT INTO 销货明细 (产品编码, 产品, 数量, 单价, 结帐情况, 日期, 客户名, 仓库代号, 金额) "
                         "VALUES (12, ?, 1, 10, '赊帐', '2024-03-05', '甲', '001', 10)",
                         {U(p)});
         },
         [] {
             auto dlg = std::make_unique<COrderQueryDlg>();
             dlg->m_strMode = U("应收帐款");
             EXPECT_TRUE(dlg->OnInitDialog());
             return std::unique_ptr<QDialog>(std::move(dlg));
         },
         [](QDialog& d) -> CGridCtrl* { return As<COrderQueryDlg>(d).m_gridLines; }, 2,
         [](QDialog& d) { As<COrderQueryDlg>(d).OnShowAll(); }, [](QDialog& d) { As<COrderQueryDlg>(d).OnOK(); },
         [](QDialog&) { return Refusal("请选择要操作的行！"); }, -1, {}},
        // 现金帐 打印凭证: with no row chosen the first row is printed, and shows as chosen
        {"现金帐 打印凭证",
         [this] {
             for (auto [time, name, in] : {std::tuple{"08:00:00", "货款", 100}, std::tuple{"09:00:00", "租金", 300}})
                 Execute("INSERT INTO 收支明细表 (日期, 收支类别, 收支名称, 收, 支付方式, 现金) "
                         "VALUES (?, '收入', ?, ?, '现金', ?)",
                         {m_today + U(" ") + U(time), U(name), in, in});
         },
         [] {
             auto dlg = std::make_unique<CFinanceLedgerDlg>();
             dlg->OnInitDialog();
             return std::unique_ptr<QDialog>(std::move(dlg));
         },
         [](QDialog& d) -> CGridCtrl* { return &As<CFinanceLedgerDlg>(d).m_wndGrid; }, 2,
         [](QDialog& d) { As<CFinanceLedgerDlg>(d).FillGrid(); },
         [](QDialog& d) { As<CFinanceLedgerDlg>(d).OnPrintVoucher(); }, [](QDialog&) { return QString(); }, 1,
         [this](QDialog& d) {
             const CGridCtrl& grid = As<CFinanceLedgerDlg>(d).m_wndGrid;
             QString first;
             for (int c = 1; c < grid.GetCols(); ++c)
                 if (grid.GetCellText(0, c) == U("收支名称"))
                     first = grid.GetCellText(1, c);
             ASSERT_FALSE(first.isEmpty());
             const QString text =
                 TestFiles::FromPdfGlyphs(TestFiles::PdfText(m_pdf)).normalized(QString::NormalizationForm_KC);
             const bool rent = first == U("租金");
             EXPECT_TRUE(text.contains(rent ? U("叁佰元整") : U("壹佰元整"))) << text.toStdString();
             EXPECT_FALSE(text.contains(rent ? U("壹佰元整") : U("叁佰元整"))) << text.toStdString();
         }},
        // 生产单查询 增加产品: the order asked about is the first one, now chosen
        {"生产单查询 增加产品", [this] { Orders(2); }, [] { return ProdOrders(); },
         [](QDialog& d) -> CGridCtrl* { return As<CProdOrderQueryDlg>(d).m_wndOrderGrid; }, 2,
         [](QDialog& d) { As<CProdOrderQueryDlg>(d).FillOrderGrid(); },
         [this](QDialog& d) {
             m_nAnswer = IDNO;
             As<CProdOrderQueryDlg>(d).OnAddProduct();
         },
         [](QDialog& d) {
             return U("确实要在“生产单编码=") + As<CProdOrderQueryDlg>(d).CellOfField(1, 1, 1) + U("”的单子上加产品吗？");
         },
         1, {}},
        // 生产单查询 用料计算: the line handed over is the first one, now chosen
        {"生产单查询 用料计算", [this] { Orders(1); },
         [] {
             auto dlg = ProdOrders();
             As<CProdOrderQueryDlg>(*dlg).m_wndOrderGrid->SetFocusCell(1, 1); // the order's lines
             return dlg;
         },
         [](QDialog& d) -> CGridCtrl* { return As<CProdOrderQueryDlg>(d).m_wndLineGrid; }, 2,
         [](QDialog& d) { As<CProdOrderQueryDlg>(d).FillLineGrid(); },
         [](QDialog& d) { As<CProdOrderQueryDlg>(d).OnCalcMaterial(); }, [](QDialog&) { return QString(); }, 1,
         [this](QDialog& d) {
             EXPECT_EQ(TextFile::ReadFirstLine(m_home.File(U("成本核算名称.txt"))),
                       As<CProdOrderQueryDlg>(d).CellOfField(2, 1, 5) + U("[7]"));
         }},
        // 产品拆分: 删除 deletes the chosen part and its stored row; a second 删除 deletes nothing
        {"产品拆分 删除",
         [this] {
             Execute("INSERT INTO 仓库 (仓库代号, 仓库名称) VALUES ('001', '仓库1')");
             theApp.LoadWarehouseTables();
             TextFile::WriteLines(m_home.File(U("产品类别.txt")), {U("全部"), U(" 仓库1"), U("  家具")}, LineEnd::CrLf);
             int n = 0;
             for (const char* name : {"沙发", "腿", "座", "靠背"})
                 InsertRowKey(Db(), U("产品"), U("产品编码"),
                              {{"产品类别", U("仓库1家具")}, {"产品名称", U(name)}, {"仓库代号", U("001")}, {"序号", ++n}});
             const qlonglong sofa = Db().QueryValue(U("SELECT 产品编码 FROM 产品 WHERE 产品名称='沙发'")).toLongLong();
             for (const char* part : {"腿", "座", "靠背"})
                 Execute("INSERT INTO 产品拆分表 (大产品编码, 小产品编码, 数量) "
                         "SELECT ?, 产品编码, 1 FROM 产品 WHERE 产品名称=?",
                         {sofa, U(part)});
             theApp.m_bTradingEdition = 0;
         },
         [] {
             auto dlg = std::make_unique<CPurchaseDlg>();
             dlg->m_strMode = U("拆分");
             dlg->m_strSplitCode =
                 theApp.m_pConnection->QueryValue(U("SELECT 产品编码 FROM 产品 WHERE 产品名称='沙发'")).toString();
             dlg->m_strSplitName = U("沙发");
             dlg->OnInitDialog();
             EXPECT_EQ(dlg->m_lines.size(), 3);
             return std::unique_ptr<QDialog>(std::move(dlg));
         },
         [](QDialog& d) -> CGridCtrl* { return As<CPurchaseDlg>(d).m_wndLines; }, 2,
         [](QDialog& d) { As<CPurchaseDlg>(d).OnDelete(); }, [](QDialog& d) { As<CPurchaseDlg>(d).OnDelete(); },
         [](QDialog&) { return Refusal("请选择要删除的行！"); }, -1, {}},
        // 销售单查询 退货: the lines listed again (as after a settlement) choose none, and the
        // return refuses rather than taking back the line that now stands in the chosen row
        {"销售单查询 退货", [this] { SalesBills(); }, [] { return SalesQuery(); },
         [](QDialog& d) -> CGridCtrl* { return As<CSlipQueryDlg>(d).m_gridLines; }, 2,
         [](QDialog& d) { As<CSlipQueryDlg>(d).FillLines(); }, [](QDialog& d) { As<CSlipQueryDlg>(d).OnReturn(); },
         [](QDialog&) { return Refusal("请选择要操作的行！"); }, -1, {}},
        // 销售单查询 结帐 and 结部分帐: after the bills are listed again no bill is settled
        {"销售单查询 结帐", [this] { SalesBills(); }, [] { return SalesQuery(); },
         [](QDialog& d) -> CGridCtrl* { return As<CSlipQueryDlg>(d).m_gridList; }, 2,
         [](QDialog& d) { As<CSlipQueryDlg>(d).FillList(); }, [](QDialog& d) { As<CSlipQueryDlg>(d).OnSettle(); },
         [](QDialog&) { return Refusal("请重新选择!"); }, -1, {}},
        {"销售单查询 结部分帐", [this] { SalesBills(); }, [] { return SalesQuery(); },
         [](QDialog& d) -> CGridCtrl* { return As<CSlipQueryDlg>(d).m_gridList; }, 2,
         [](QDialog& d) { As<CSlipQueryDlg>(d).FillList(); }, [](QDialog& d) { As<CSlipQueryDlg>(d).OnSettlePart(); },
         [](QDialog&) { return Refusal("请重新选择!"); }, -1, {}},
        // 生产计划 用料计算 after a deletion: not the plan that moved up into the deleted row's
        // place, but the first one, now chosen
        {"生产计划 用料计算",
         [this] {
             int order = 0;
             for (const char* model : {"甲柜", "乙柜", "丙柜"}) {
                 ++order;
                 Execute("INSERT INTO 生产计划单 (下单日期, 生产单编码, 产品编码, 型号, 数量, 完成情况) "
                         "VALUES (?, ?, ?, ?, 1, '已下单')",
                         {m_today, order, order, U(model)});
             }
         },
         [] {
             auto dlg = std::make_unique<CProductionPlanDlg>();
             EXPECT_TRUE(dlg->OnInitDialog());
             return std::unique_ptr<QDialog>(std::move(dlg));
         },
         [](QDialog& d) -> CGridCtrl* { return As<CProductionPlanDlg>(d).m_wndGrid; }, 2,
         [](QDialog& d) { As<CProductionPlanDlg>(d).OnDelete(); },
         [](QDialog& d) { As<CProductionPlanDlg>(d).OnCalcMaterial(); }, [](QDialog&) { return QString(); }, 1,
         [this](QDialog& d) {
             const CGridCtrl& grid = *As<CProductionPlanDlg>(d).m_wndGrid;
             EXPECT_EQ(grid.GetCellText(1, ProductionPlan::ColModel), U("甲柜"));
             EXPECT_EQ(TextFile::ReadFirstLine(m_home.File(U("成本核算名称.txt"))), U("甲柜[1]"));
         }},
        // 客户 删除 twice: the second deletes nobody (not the customer moved up into the row)
        {"客户 删除",
         [this] { CustomerRows(); },
         [] { return Customers(); }, [](QDialog& d) -> CGridCtrl* { return As<CBasicDataDlg>(d).m_grid; }, 2,
         [](QDialog& d) { As<CBasicDataDlg>(d).OnDelete(); }, [](QDialog& d) { As<CBasicDataDlg>(d).OnDelete(); },
         [](QDialog&) { return Refusal("请选择要删除的行！"); }, -1, {}},
        // 客户 查看 after the list was filled again: no party's bills (not the last one's)
        {"客户 查看",
         [this] { CustomerRows(); },
         [] { return Customers(); }, [](QDialog& d) -> CGridCtrl* { return As<CBasicDataDlg>(d).m_grid; }, 2,
         [](QDialog& d) { As<CBasicDataDlg>(d).FillGrid(); }, [](QDialog& d) { As<CBasicDataDlg>(d).OnViewDetail(); },
         [](QDialog&) { return Refusal("请选择一个用户!"); }, -1, {}},
        // 入库 删除 of a line twice: the second deletes no line (not the one moved up)
        {"入库 删除",
         [this] {
             Execute("INSERT INTO 仓库 (仓库代号, 仓库名称) VALUES ('001', '仓库1')");
             theApp.LoadWarehouseTables();
             int n = 0;
             for (const char* name : {"椅子", "沙发"})
                 InsertRowKey(Db(), U("产品"), U("产品编码"),
                              {{"产品类别", U("仓库1家具")}, {"产品名称", U(name)}, {"单位", U("个")},
                               {"仓库代号", U("001")}, {"序号", ++n}});
         },
         [] { return StockInBill(); }, [](QDialog& d) -> CGridCtrl* { return As<CStockInOutDlg>(d).m_LineGrid; }, 2,
         [](QDialog& d) { As<CStockInOutDlg>(d).OnDeleteLine(); }, [](QDialog& d) { As<CStockInOutDlg>(d).OnDeleteLine(); },
         [](QDialog&) { return Refusal("请选择要删除的行！"); }, -1,
         [](QDialog& d) { EXPECT_EQ(As<CStockInOutDlg>(d).LineCount(), 2); }},
        // 派工: the processes listed again by their category; a click on an employee then
        // dispatches no process (not the first one, which nobody chose) and asks for one
        {"派工 员工", [this] { WorkshopRows(); },
         [] { return Dispatching(); }, [](QDialog& d) -> CGridCtrl* { return As<CWorkshopDlg>(d).m_gridProcesses; }, 2,
         [](QDialog& d) { As<CWorkshopDlg>(d).OnProcessCategorySelChanging(As<CWorkshopDlg>(d).m_hProcessRoot); },
         [](QDialog& d) {
             As<CWorkshopDlg>(d).OnWorkerEnterCell(1);
             QCoreApplication::processEvents(); // its notices
         },
         [](QDialog&) { return Refusal("请先选择一个工序!"); }, -1,
         [](QDialog& d) { EXPECT_EQ(As<CWorkshopDlg>(d).m_gridJobs->GetRows(), 1) << "no work dispatched"; }},
    };
    // 销售/订单/装修单/配件单 删除: the choice passes to the line that moved into the place and
    // shows there; the second 删除 removes that line, the one seen chosen
    for (const char* mode : {"销售单", "生产单", "配件单", "装修单"}) {
        const bool doors = QString::fromUtf8(mode) == U("装修单");
        walks.push_back(
            {mode, [] {}, [mode] { return BillOfFour(mode); },
             [doors](QDialog& d) -> CGridCtrl* {
                 return doors ? As<CSalesDlg>(d).m_gridDoorSize : As<CSalesDlg>(d).m_gridBill;
             },
             2,
             [](QDialog& d) {
                 As<CSalesDlg>(d).OnDelete();
                 EXPECT_EQ(BillNames(d), (QStringList{U("甲"), U("丙"), U("丁")}));
             },
             [](QDialog& d) { As<CSalesDlg>(d).OnDelete(); }, [](QDialog&) { return QString(); }, 2,
             [](QDialog& d) { EXPECT_EQ(BillNames(d), (QStringList{U("甲"), U("丁")})); }, 2});
    }
    walks.insert(walks.end(), {
        // 装修单 order query: the lines listed again drop the sizes of the line chosen before, so
        // that no size command writes a door-size total into the line now in its row
        {"装修单查询 尺寸", [this] { DecorationOrder(); }, [] { return DecorationOrders(); },
         [](QDialog& d) -> CGridCtrl* { return As<CProdOrderQueryDlg>(d).m_wndLineGrid; }, 2,
         [](QDialog& d) {
             auto& dlg = As<CProdOrderQueryDlg>(d);
             EXPECT_EQ(dlg.m_wndSizeGrid->GetRows(), 3) << "the second line's sizes";
             dlg.FillLineGrid();
             EXPECT_EQ(dlg.m_wndSizeGrid->GetRows(), 1) << "no sizes of a line nobody chose";
         },
         [](QDialog& d) { As<CProdOrderQueryDlg>(d).OnDelete(); }, [](QDialog&) { return Refusal("请选择要删除的行！"); },
         -1,
         [this](QDialog& d) {
             auto& dlg = As<CProdOrderQueryDlg>(d);
             for (int r = 1; r < dlg.m_wndLineGrid->GetRows(); ++r)
                 EXPECT_EQ(dlg.CellOfField(2, r, 7).toDouble(), 1.0) << r;
             // the sizes of a line chosen again: 删除 of one asks about it by its name
             dlg.m_wndLineGrid->SetFocusCell(2, 3);
             dlg.m_wndSizeGrid->SetFocusCell(1, 5);
             m_messages.clear();
             m_nAnswer = IDNO;
             dlg.OnDelete();
             EXPECT_EQ(m_messages, QStringList{U("确实要删除“门”吗？")});
         }},
        // 装修单 order query: 删除 of a size lists the sizes again; a second 删除 removes none
        {"装修单查询 尺寸删除", [this] { DecorationOrder(); }, [] { return DecorationOrders(); },
         [](QDialog& d) -> CGridCtrl* { return As<CProdOrderQueryDlg>(d).m_wndSizeGrid; }, 1,
         [](QDialog& d) { As<CProdOrderQueryDlg>(d).OnDelete(); },
         [](QDialog& d) { As<CProdOrderQueryDlg>(d).OnDelete(); }, [](QDialog&) { return Refusal("请选择要删除的行！"); },
         -1, {}},
        // 工序-工资 增加 after the processes were listed again: no process (not the first one)
        {"工序工资 增加",
         [this] {
             WorkshopRows();
             InsertRow(Db(), U("产品"), {{"产品编码", 1}, {"产品类别", U("成品")}, {"产品名称", U("沙发")}, {"仓库代号", U("001")}},
                       true);
         },
         [] {
             auto dlg = std::make_unique<CProcessWageDlg>();
             dlg->OnInitDialog();
             return std::unique_ptr<QDialog>(std::move(dlg));
         },
         [](QDialog& d) -> CGridCtrl* { return As<CProcessWageDlg>(d).m_gridProcesses; }, 2,
         [](QDialog& d) { As<CProcessWageDlg>(d).OnProcessCategorySelChanging(As<CProcessWageDlg>(d).m_hProcessRoot); },
         [](QDialog& d) { As<CProcessWageDlg>(d).OnAddProcess(); },
         [](QDialog&) { return Refusal("请选择要加入的行！"); }, -1,
         [](QDialog& d) { EXPECT_EQ(As<CProcessWageDlg>(d).m_gridRates->GetRows(), 1) << "no rate row added"; }},
        // 仓库设置: the deleted warehouse leaves the name box with its row, and its name typed
        // again is no warehouse to make current
        {"仓库 设为当前仓库",
         [this] {
             Execute("INSERT INTO 仓库 (仓库代号, 仓库名称) VALUES ('001', '成品库'), ('002', '原料库'), ('003', '配件库')");
             theApp.LoadWarehouseTables();
             theApp.m_strWarehouseCode = U("001");
         },
         [] {
             auto dlg = std::make_unique<CWarehouseDlg>();
             EXPECT_TRUE(dlg->OnInitDialog());
             return std::unique_ptr<QDialog>(std::move(dlg));
         },
         [](QDialog& d) -> CGridCtrl* { return As<CWarehouseDlg>(d).m_grid; }, 2,
         [](QDialog& d) {
             auto& dlg = As<CWarehouseDlg>(d);
             EXPECT_EQ(NameBox(d)->text(), U("原料库"));
             dlg.OnDelete();
             EXPECT_EQ(NameBox(d)->text(), QString()) << "the box names no deleted warehouse";
         },
         [](QDialog& d) {
             NameBox(d)->setText(U("原料库"));
             As<CWarehouseDlg>(d).OnSetCurrent();
         },
         [](QDialog&) { return Refusal("没有名为“原料库”的仓库！"); }, -1,
         [this](QDialog&) {
             EXPECT_EQ(theApp.m_strWarehouseCode, U("001"));
             EXPECT_FALSE(QFile::exists(theApp.m_strAppDir + U("当前仓库.txt")));
         }},
        // 库存 拆分 after the list was filled again: no product (not the first one)
        {"库存 拆分", [this] { Sofas(); },
         [] {
             auto dlg = std::make_unique<CStockDlg>();
             EXPECT_TRUE(dlg->OnInitDialog());
             dlg->OnTimer();
             dlg->FinishFill();
             return std::unique_ptr<QDialog>(std::move(dlg));
         },
         [](QDialog& d) -> CGridCtrl* { return As<CStockDlg>(d).m_grid; }, 3,
         [](QDialog& d) {
             As<CStockDlg>(d).OnCategorySelChanging(As<CStockDlg>(d).m_hRoot);
             As<CStockDlg>(d).FinishFill();
         },
         [](QDialog& d) { As<CStockDlg>(d).OnSplitProduct(); }, [](QDialog&) { return Refusal("请选择要拆分的行！"); },
         -1, {}},
        // 库存 进销明细 with no product chosen: the first one's, which then shows as chosen
        {"库存 进销明细", [this] { Sofas(); },
         [] {
             auto dlg = std::make_unique<CStockDlg>();
             EXPECT_TRUE(dlg->OnInitDialog());
             dlg->OnTimer();
             dlg->FinishFill();
             return std::unique_ptr<QDialog>(std::move(dlg));
         },
         [](QDialog& d) -> CGridCtrl* { return As<CStockDlg>(d).m_grid; }, 3,
         [](QDialog& d) {
             As<CStockDlg>(d).OnCategorySelChanging(As<CStockDlg>(d).m_hRoot);
             As<CStockDlg>(d).FinishFill();
         },
         [this](QDialog& d) {
             m_openers->openTradeHistory = [this](QWidget*, int code) { m_messages << QString::number(code); };
             As<CStockDlg>(d).OnTradeHistory();
         },
         [](QDialog& d) { return As<CStockDlg>(d).CellText(1, SF_CODE).trimmed(); }, 1, {}},
        // 产品目录 拆分 after another category was listed: no product (not the first one)
        {"产品目录 拆分", [this] { Sofas(); },
         [] {
             auto dlg = std::make_unique<CProductCatalogDlg>();
             EXPECT_TRUE(dlg->OnInitDialog());
             dlg->OnTimer();
             dlg->FinishFill();
             return std::unique_ptr<QDialog>(std::move(dlg));
         },
         [](QDialog& d) -> CGridCtrl* { return As<CProductCatalogDlg>(d).m_Grid; }, 3,
         [](QDialog& d) {
             As<CProductCatalogDlg>(d).OnTreeSelChanged(As<CProductCatalogDlg>(d).m_hRoot);
             As<CProductCatalogDlg>(d).FinishFill();
         },
         [this](QDialog& d) {
             m_openers->openProductSplit = [this](QWidget*, const QString&, const QString& name) { m_messages << name; };
             As<CProductCatalogDlg>(d).OnSplitProduct();
         },
         [](QDialog&) { return Refusal("请选择要拆分的行！"); }, -1, {}},
        // 派工: a new order line chosen shows no process chosen any more (none highlighted), and
        // a click on an employee then dispatches none
        {"派工 新生产明细",
         [this] {
             WorkshopRows();
             InsertRow(Db(), U("生产明细"),
                       {{"序号", 11}, {"生产单编码", 7}, {"产品编码", 1}, {"产品名称", U("沙发床")}, {"数量", 1.0},
                        {"完成情况", U("未完成")}, {"仓库代号", U("001")}},
                       true);
         },
         [] { return Dispatching(); }, [](QDialog& d) -> CGridCtrl* { return As<CWorkshopDlg>(d).m_gridProcesses; }, 2,
         [](QDialog& d) { As<CWorkshopDlg>(d).m_gridOrderLines->SetFocusCell(2, 5); },
         [](QDialog& d) {
             As<CWorkshopDlg>(d).OnWorkerEnterCell(1);
             QCoreApplication::processEvents(); // its notices
         },
         [](QDialog&) { return Refusal("请先选择一个工序!"); }, -1,
         [](QDialog& d) { EXPECT_EQ(As<CWorkshopDlg>(d).m_gridJobs->GetRows(), 1) << "no work dispatched"; }},
        // 派工 打印派工单: the work of another order line listed, none chosen; the sheet is the
        // first record's, which then shows as chosen (and marked printed), not the one chosen
        // before in the list of the other line
        {"派工 打印派工单",
         [this] {
             WorkshopRows();
             InsertRow(Db(), U("生产明细"),
                       {{"序号", 11}, {"生产单编码", 7}, {"产品编码", 1}, {"产品名称", U("沙发床")}, {"数量", 1.0},
                        {"完成情况", U("未完成")}, {"仓库代号", U("001")}},
                       true);
             for (auto [key, line, name] : {std::tuple{101, 10, "赵一"}, std::tuple{102, 10, "钱二"},
                                            std::tuple{103, 11, "孙三"}, std::tuple{104, 11, "周四"}})
                 InsertRow(Db(), U("工作记录"),
                           {{"序号", key}, {"工号", U("A01")}, {"姓名", U(name)}, {"生产单序号", line},
                            {"工序编码", 3}, {"工序名称", U("裁剪")}, {"派工时间", m_today + U(" 08:30:00")},
                            {"仓库代号", U("001")}, {"备注", U("生产单")}});
         },
         [] { return Dispatching(); }, [](QDialog& d) -> CGridCtrl* { return As<CWorkshopDlg>(d).m_gridJobs; }, 2,
         [](QDialog& d) {
             As<CWorkshopDlg>(d).m_gridOrderLines->SetFocusCell(2, 5);
             EXPECT_EQ(As<CWorkshopDlg>(d).m_gridJobs->GetRows(), 3) << "the other line's work";
         },
         [](QDialog& d) { As<CWorkshopDlg>(d).OnPrintDispatchSheet(); }, [](QDialog&) { return QString(); }, 1,
         [this](QDialog& d) {
             const CGridCtrl& jobs = *As<CWorkshopDlg>(d).m_gridJobs;
             const QString first = jobs.GetCellText(1, Job::WorkerName);
             const QString second = jobs.GetCellText(2, Job::WorkerName);
             ASSERT_FALSE(first.isEmpty());
             const QString text =
                 TestFiles::FromPdfGlyphs(TestFiles::PdfText(m_pdf)).normalized(QString::NormalizationForm_KC);
             EXPECT_TRUE(text.contains(first)) << text.toStdString();
             EXPECT_FALSE(text.contains(second)) << text.toStdString();
             EXPECT_EQ(jobs.GetCellText(1, Job::Handling), U("已打印"));
             EXPECT_EQ(jobs.GetCellText(2, Job::Handling), QString());
         }},
        // 销售/订单 catalogue: a product chosen (its line added), then a category listed: 销售
        // sells no product (not the first one, nor the one now standing in the chosen row)
        {"配件单 类别 销售", [this] { Sofas(); }, [] { return SalesScreen("配件单"); },
         [](QDialog& d) -> CGridCtrl* { return As<CSalesDlg>(d).m_gridCatalogue; }, 2,
         [](QDialog& d) {
             auto& dlg = As<CSalesDlg>(d);
             EXPECT_EQ(BillNames(d), QStringList{U("乙沙发")}) << "the chosen product's line";
             dlg.FilterCategory(U("成品"));
             FinishCatalogue(dlg);
         },
         [](QDialog& d) { As<CSalesDlg>(d).OnSell(); }, [](QDialog&) { return Refusal("请选择要销售的行！"); }, -1,
         [](QDialog& d) { EXPECT_EQ(BillNames(d), QStringList{U("乙沙发")}) << "no line sold"; }},
        // the products with a text typed narrowed: another product stands in the chosen row, and
        // 销售 sells none
        {"生产单 输入查找内容 销售", [this] { Sofas(); }, [] { return SalesScreen("生产单"); },
         [](QDialog& d) -> CGridCtrl* { return As<CSalesDlg>(d).m_gridCatalogue; }, 1,
         [](QDialog& d) {
             auto& dlg = As<CSalesDlg>(d);
             FindBox(d)->setText(U("乙"));
             emit FindBox(d)->textEdited(U("乙"));
             FinishCatalogue(dlg);
             EXPECT_EQ(dlg.CatCell(1, "产品名称"), U("乙沙发")) << "another product in the chosen row";
         },
         [](QDialog& d) { As<CSalesDlg>(d).OnSell(); }, [](QDialog&) { return Refusal("请选择要销售的行！"); }, -1,
         [](QDialog& d) { EXPECT_EQ(BillNames(d), QStringList{U("甲沙发")}) << "no line sold"; }},
        // the products found by 查找: a blank after the text (弹出对话框 on) takes the first one
        // found, which shows chosen, through the line card into the bill
        {"销售单 查找 弹出对话框", [this] { Sofas(); }, [] { return SalesScreen("销售单"); },
         [](QDialog& d) -> CGridCtrl* { return As<CSalesDlg>(d).m_gridCatalogue; }, 2,
         [](QDialog& d) {
             auto& dlg = As<CSalesDlg>(d);
             FindBox(d)->setText(U("沙发"));
             dlg.OnFind();
             FinishCatalogue(dlg);
         },
         [this](QDialog& d) {
             auto& dlg = As<CSalesDlg>(d);
             dlg.m_pfnRunLineEditor = [this](CLineItemData& io) {
                 m_messages << io.m_strName;
                 return true;
             };
             qobject_cast<QCheckBox*>(FindDlgItem(&d, 1201))->setChecked(true);
             FindBox(d)->setText(U("沙发 "));
             emit FindBox(d)->textEdited(U("沙发 "));
             QCoreApplication::processEvents(); // the line card, posted
         },
         [](QDialog& d) { return As<CSalesDlg>(d).CatCell(1, "产品名称"); }, 1,
         [](QDialog& d) {
             EXPECT_EQ(BillNames(d), (QStringList{U("乙沙发"), As<CSalesDlg>(d).CatCell(1, "产品名称")}));
         }},
    });
    return walks;
}

constexpr int kWalks = 32;

} // namespace

TEST_P(RowChoiceTest, ACommandAfterARefillActsOnTheShownRowOrRefuses)
{
    std::vector<Walk> walks = Walks();
    ASSERT_EQ(int(walks.size()), kWalks);
    const Walk& w = walks[size_t(GetParam())];
    SCOPED_TRACE(w.screen);
    w.rows();
    std::unique_ptr<QDialog> dlg = w.open();
    CGridCtrl* grid = w.grid(*dlg);
    ASSERT_GT(grid->GetRows(), w.chosen) << "the row to choose is listed";
    grid->SetFocusCell(w.chosen, std::max(1, grid->GetHeaderCols()));
    ASSERT_EQ(grid->GetChosenRow(), w.chosen);

    w.refill(*dlg);
    ASSERT_GT(grid->GetRows(), w.chosen) << "a row stands where the chosen one stood";
    EXPECT_EQ(grid->GetChosenRow(), w.keptAfterRefill) << "a refill chooses no row";
    QItemSelectionModel* shown = grid->View()->selectionModel();
    if (w.keptAfterRefill < 0)
        EXPECT_FALSE(shown->hasSelection()) << "nor shows one highlighted";
    else
        EXPECT_TRUE(shown->isRowSelected(w.keptAfterRefill - grid->GetHeaderRows())) << "the row chosen shows";
    const QString before = DumpAllTables(Db());
    m_messages.clear();
    w.act(*dlg);
    const QString said = w.said(*dlg);
    EXPECT_EQ(m_messages, said.isEmpty() ? QStringList() : QStringList{said});
    EXPECT_EQ(grid->GetChosenRow(), w.shownAfter);
    if (w.shownAfter > 0) {
        EXPECT_TRUE(grid->View()->selectionModel()->isRowSelected(w.shownAfter - grid->GetHeaderRows()))
            << "the row acted on shows as chosen";
    }
    if (w.acted)
        w.acted(*dlg);
    EXPECT_EQ(DumpAllTables(Db()), before) << "nothing written";
}

INSTANTIATE_TEST_SUITE_P(Screens, RowChoiceTest, ::testing::Range(0, kWalks));
