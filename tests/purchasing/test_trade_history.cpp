// A product's trade history: both lists with totals, the period, the 外购 switch, the
// rights of each half, deleting cash lines by key, and the print preparation.
#include "purchasing/TradeHistoryDlg.h"
#include "support/PdfText.h"

#include "common/ChoiceGridCtrl.h"
#include "common/GridPrint.h"
#include "common/PrintGlobals.h"
#include "common/PrintParamDlg.h"
#include "core/Rights.h"
#include "support/AppFixture.h"
#include "support/TableQuestions.h"
#include "support/Utf8Text.h"

#include <QFile>
#include <QPrinter>
#include <QProcess>
#include <QStandardPaths>
#include <QPushButton>

namespace {

// Fills a purchase grid and a sales grid for product 7 and checks totals, period, deletion and
// printing at three levels: the plain CTradeHistory rules, the model with its grids, and the
// dialog. Purchase and Sale insert detail lines and return their key, which identifies a line when
// it is deleted. Opening loads both lists and derives the period; Query and DeleteLine then
// refresh the lists and totals. Rights come from the global g_nRights, except in the plain rules,
// where they are an argument.
class TradeHistoryTest : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        g_nRights = RIGHTS_ADMIN;
        // The grids must be attached before Open, which writes the lists into them.
        m_model.SetGrids(&m_purchases, &m_sales);
        m_model.m_nProductCode = 7;
        // A fixed day keeps the default period the same whenever the tests run.
        m_model.m_today = QDate(2024, 3, 9);
        // The sales order holds amounts so that the deletion test can show they stay as they are
        // when a line goes.
        Db().Execute(U("INSERT INTO 销货单 (销货单编码, 应收金额, 已收金额) VALUES (1, 100, 100)"));
    }
    qlonglong Purchase(const char* date, double qty, double price, const char* settled, qlonglong code = 7)
    {
        Db().Execute(U("INSERT INTO 进货明细 (进货单编码, 产品编码, 产品, 日期, 数量, 单价, 结帐情况) VALUES (1,?,?,?,?,?,?)"),
                     {code, U("书柜"), U(date), qty, price, U(settled)});
        // The newest key is the line just added, as each test inserts its lines one after another.
        return Db().QueryValue(U("SELECT MAX(序号) FROM 进货明细")).toLongLong();
    }
    qlonglong Sale(const char* date, double qty, double price, const char* settled)
    {
        Db().Execute(U("INSERT INTO 销货明细 (销货单编码, 产品编码, 产品, 日期, 数量, 单价, 结帐情况) VALUES (1,7,?,?,?,?,?)"),
                     {U("书柜"), U(date), qty, price, U(settled)});
        return Db().QueryValue(U("SELECT MAX(序号) FROM 销货明细")).toLongLong();
    }
    int Count(const char* table) { return Db().QueryValue(U("SELECT COUNT(*) FROM ") + U(table)).toInt(); }

    CChoiceGridCtrl m_purchases, m_sales;
    CTradeHistoryModel m_model;
};

TEST_F(TradeHistoryTest, OpensBothListsWithTotalsAndTheSalesPeriod)
{
    Purchase("2024-01-05", 3, 10, "现金");
    Purchase("2024-02-05", 2, 12.5, "赊帐");
    Purchase("2024-02-05", 9, 1, "现金", 8); // another product
    Sale("2024-01-20 10:15:00", 1, 99, "现金");
    Sale("2024-02-28 16:00:00", 2, 100, "赊帐");
    m_model.Open();
    // The count includes the heading row: 1 + the two lines of product 7.
    EXPECT_EQ(m_model.m_nPurchaseRows, 3);
    EXPECT_DOUBLE_EQ(m_model.m_dPurchaseQty, 5);
    // 3 × 10 + 2 × 12.5 = 55; the line of product 8 would have made it 64.
    EXPECT_DOUBLE_EQ(m_model.m_dPurchaseAmount, 55);
    EXPECT_DOUBLE_EQ(m_model.m_dSalesQty, 3);
    EXPECT_DOUBLE_EQ(m_model.m_dSalesAmount, 299);
    // The period runs from the first to the last sale with the time cut off. The purchase of
    // 2024-01-05 lies before it and does not widen it.
    EXPECT_EQ(m_model.m_strFrom, U("2024-01-20"));
    EXPECT_EQ(m_model.m_strTo, U("2024-02-28"));
    // hidden fields and the purchase grid's swap of columns 10 and 19
    EXPECT_EQ(m_purchases.GetColPixels(1), 0);
    EXPECT_EQ(m_purchases.GetColPixels(4), 0);
    EXPECT_EQ(m_purchases.GetCellText(0, 10), U("金额"));
    EXPECT_EQ(m_purchases.GetCellText(0, 19), U("存放地"));
    EXPECT_EQ(m_sales.GetCellText(0, 6), U("日期"));

    CTradeHistoryModel none;
    CChoiceGridCtrl a, b;
    none.SetGrids(&a, &b);
    none.m_nProductCode = 99;
    none.m_today = QDate(2024, 3, 9);
    none.Open();
    // Without sales the period is the current month up to today. The month is written without
    // padding, the first day as 01 and today's day as plain 9.
    EXPECT_EQ(none.m_strFrom, U("2024-3-01"));
    EXPECT_EQ(none.m_strTo, U("2024-3-9"));
}

TEST_F(TradeHistoryTest, PeriodAndOutsourcedSwitch)
{
    Purchase("2024-01-05", 3, 10, "现金");
    Purchase("2024-02-05", 2, 10, "现金");
    Sale("2024-02-29 23:30:00", 1, 99, "现金");
    // The outsourced line is dated 2023, outside the period of the sales, and still has to be
    // listed when the switch is turned on.
    Db().Execute(U("INSERT INTO 外购明细 (外购单编码, 产品编码, 日期, 数量, 单价) VALUES (1, 7, '2023-05-01', 4, 5)"));
    m_model.Open();
    m_model.OutsourcedSwitch(true);
    // One heading row and one outsourced line, worth 4 × 5 = 20; the ordinary purchases are no
    // longer shown.
    EXPECT_EQ(m_model.m_nPurchaseRows, 2);
    EXPECT_DOUBLE_EQ(m_model.m_dPurchaseAmount, 20);
    // Unpadded dates are accepted, so they must be compared as dates: as plain text, "2024-02-05"
    // would sort before "2024-2-1".
    m_model.m_strFrom = U("2024-2-1");
    m_model.m_strTo = U("2024-2-29");
    ASSERT_TRUE(m_model.Query());
    EXPECT_EQ(m_model.m_nPurchaseRows, 2); // the ordinary lines of the period
    EXPECT_DOUBLE_EQ(m_model.m_dPurchaseQty, 2);
    // The sale at 23:30 on the 29th counts, so the end of the period cannot be midnight at the
    // start of that day.
    EXPECT_EQ(m_model.m_nSalesRows, 2); // the whole last day
    m_model.m_strTo = U("2024-2-30");
    // 30 February does not exist, and the query is refused.
    EXPECT_FALSE(m_model.Query());
}

TEST_F(TradeHistoryTest, OnlyCashLinesAreDeletedByTheirKey)
{
    Purchase("2024-01-05", 3, 10, "赊帐");
    const qlonglong cash = Purchase("2024-01-06", 2, 10, "现金");
    Sale("2024-01-07", 1, 99, "现金");
    Db().Execute(U("INSERT INTO 产品 (产品编码, 产品名称, 仓库数, 库存数) VALUES (7, '书柜', 5, 5)"));
    m_model.Open();
    // The arguments are the chosen rows of the purchase and the sales grid; 0 is the heading and
    // means nothing is chosen.
    EXPECT_FALSE(m_model.DeleteLine(0, 0));
    EXPECT_EQ(m_messages.last(), U("请选择要删除的行！"));
    // Sales row 1 is a cash line that could be deleted, so the refusal comes from the credit line
    // in purchase row 1.
    EXPECT_FALSE(m_model.DeleteLine(1, 1)); // the purchase grid's line wins
    EXPECT_EQ(m_messages.last(), U("未结帐，不能删除！"));
    m_nAnswer = IDNO;
    EXPECT_FALSE(m_model.DeleteLine(2, 0));
    EXPECT_EQ(Count("进货明细"), 2);
    m_nAnswer = IDYES;
    ASSERT_TRUE(m_model.DeleteLine(2, 0));
    EXPECT_EQ(m_messages.last(), U("确实要删除吗？"));
    EXPECT_EQ(Db().QueryValue(U("SELECT COUNT(*) FROM 进货明细 WHERE 序号=?"), {cash}).toInt(), 0);
    // The heading and the credit line remain; the list was reloaded after the deletion.
    EXPECT_EQ(m_model.m_nPurchaseRows, 2);
    // Deleting from the history removes the line alone: stock stays at 5 and the amount due on the
    // sales order at 100.
    EXPECT_DOUBLE_EQ(Db().QueryValue(U("SELECT 仓库数 FROM 产品 WHERE 产品编码=7")).toDouble(), 5);
    EXPECT_DOUBLE_EQ(Db().QueryValue(U("SELECT 应收金额 FROM 销货单")).toDouble(), 100);

    // a sales line needs 销售查询
    g_nRights = RIGHT_RECEIPT_QUERY;
    m_messages.clear();
    EXPECT_FALSE(m_model.DeleteLine(0, 1));
    EXPECT_EQ(m_messages, QStringList{U("无此操作权限!")});
    // The right is looked up for the kind of line, so the sales right is enough without the one
    // for receipts.
    g_nRights = RIGHT_SALES_QUERY;
    ASSERT_TRUE(m_model.DeleteLine(0, 1));
    EXPECT_EQ(Count("销货明细"), 0);
}

// The deletion without a window: each refusal and stop leaves the lines, the question comes
// last, and the totals follow a deletion.
TEST_F(TradeHistoryTest, DeletingALineWithoutTheWindow)
{
    const qlonglong credit = Purchase("2024-01-05", 3, 10, "赊帐");
    const qlonglong cash = Purchase("2024-01-06", 2, 10, "现金");
    const qlonglong sale = Sale("2024-01-07", 1, 99, "现金");
    CTradeHistory history;
    history.m_nProductCode = 7;
    history.m_today = QDate(2024, 3, 9);
    history.OpenLists(Db());
    EXPECT_DOUBLE_EQ(history.m_dPurchaseQty, 5);
    // Refused carries a message for the operator, while Stopped is silent: the key no longer
    // exists or the answer was No. The last column shows that the question is reached only after
    // rights, existence and settlement have been checked.
    const struct {
        const char* name;
        bool purchase;
        qlonglong key;
        int rights;
        int answer;
        SaveStatus status;
        const char* message;
        bool asked;
    } cases[] = {
        {"no right for purchases", true, cash, RIGHT_SALES_QUERY, IDYES, SaveStatus::Refused, "无此操作权限!", false},
        {"no right for sales", false, sale, RIGHT_RECEIPT_QUERY, IDYES, SaveStatus::Refused, "无此操作权限!", false},
        {"no such key", true, 999999, RIGHTS_ADMIN, IDYES, SaveStatus::Stopped, "", false},
        {"a credit line", true, credit, RIGHTS_ADMIN, IDYES, SaveStatus::Refused, "未结帐，不能删除！", false},
        {"answered No", true, cash, RIGHTS_ADMIN, IDNO, SaveStatus::Stopped, "", true},
    };
    for (const auto& c : cases) {
        CTableQuestions ask;
        ask.otherwise = c.answer;
        const CSaveOutcome o = history.DeleteLine(c.purchase, QString::number(c.key), c.rights, ask);
        EXPECT_EQ(o.status, c.status) << c.name;
        EXPECT_EQ(o.message, U(c.message)) << c.name;
        EXPECT_EQ(ask.asked, c.asked ? QStringList{U("确实要删除吗？")} : QStringList()) << c.name;
        // Two purchases and one sale were inserted, and no case may remove one of them.
        EXPECT_EQ(Count("进货明细") + Count("销货明细"), 3) << c.name;
    }
    CTableQuestions yes;
    ASSERT_EQ(history.DeleteLine(true, QString::number(cash), RIGHT_RECEIPT_QUERY, yes), SaveStatus::Saved);
    EXPECT_EQ(Db().QueryValue(U("SELECT COUNT(*) FROM 进货明细 WHERE 序号=?"), {cash}).toInt(), 0);
    // The totals follow without reopening: 5 - 2 = 3 pieces, and 3 × 10 = 30 is left.
    EXPECT_DOUBLE_EQ(history.m_dPurchaseQty, 3);
    EXPECT_DOUBLE_EQ(history.m_dPurchaseAmount, 30);
    EXPECT_TRUE(m_messages.isEmpty()) << "the rules show nothing";
}

TEST_F(TradeHistoryTest, RightsHideEachHalf)
{
    g_nRights = RIGHT_RECEIPT_QUERY;
    {
        // The inner block destroys the first dialog before the second is opened with other rights.
        CProductTradeDlg dlg;
        dlg.m_nProductCode = 7;
        ASSERT_TRUE(dlg.OnInitDialog());
        EXPECT_FALSE(dlg.m_gridPurchase->isHidden());
        EXPECT_TRUE(dlg.m_gridSales->isHidden());
        EXPECT_TRUE(dlg.Button(1148)->isHidden());
    }
    g_nRights = RIGHT_SALES_QUERY;
    CProductTradeDlg dlg;
    dlg.m_nProductCode = 7;
    ASSERT_TRUE(dlg.OnInitDialog());
    EXPECT_TRUE(dlg.m_gridPurchase->isHidden());
    EXPECT_FALSE(dlg.m_gridSales->isHidden());
}

TEST_F(TradeHistoryTest, PrintsMarkTheirColumnsAndTheSalesWidthFile)
{
    Purchase("2024-01-05", 3, 10, "现金");
    Sale("2024-01-07", 1, 99, "现金");
    m_model.Open();
    m_model.PreparePurchasePrint();
    EXPECT_EQ(m_purchases.GetWindowText(), U("进货单明细"));
    EXPECT_EQ(g_nPrintColumn[5], 1);
    // The print flags follow the grid column, not the field, so the swap of 10 and 19 moves the
    // mark as well.
    EXPECT_EQ(g_nPrintColumn[10], 1); // field 19 is shown in column 10
    EXPECT_EQ(g_nPrintColumn[19], 0);
    const QString widthFile = theApp.m_strDataDir + U("打印销货查询列表宽.txt");
    EXPECT_FALSE(QFile::exists(widthFile));
    // Preparing the sales print creates the width file when it is missing; the purchase print
    // before it did not.
    m_model.PrepareSalesPrint();
    EXPECT_TRUE(QFile::exists(widthFile));
    EXPECT_EQ(m_sales.GetWindowText(), U("销货单明细"));
    EXPECT_EQ(g_nPrintColumn[18], 1);
    EXPECT_EQ(g_nPrintColumn[20], 1);
}

TEST_F(TradeHistoryTest, BothListsPrintToPdf)
{
    Purchase("2024-01-05", 3, 10, "现金");
    Sale("2024-01-07", 1, 99, "现金");
    CProductTradeDlg dlg;
    dlg.m_nProductCode = 7;
    ASSERT_TRUE(dlg.OnInitDialog());
    // Both hooks answer in place of windows that would otherwise wait for the operator.
    CPrintParamDlg::SetModalHook([](CPrintParamDlg&) { return int(IDOK); });
    QString target;
    // The target is captured by reference, so each pass of the loop prints to the file name set
    // just before it.
    SetPrinterDialogHook([&target](QPrinter& printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(target);
        return true;
    });
    const struct {
        const char* file;
        void (CProductTradeDlg::*print)();
        const char* title;
    } prints[] = {{"进货.pdf", &CProductTradeDlg::OnPrintPurchases, "进货单明细"},
                  {"销货.pdf", &CProductTradeDlg::OnPrintSales, "销货单明细"}};
    for (const auto& p : prints) {
        target = m_home.File(U(p.file));
        g_hPrintDC.reset(); // a new printer (file) for each list
        (dlg.*p.print)();
        ASSERT_TRUE(QFile::exists(target)) << p.file;
        // Text taken from a PDF can contain compatibility forms of Chinese characters; KC
        // normalization folds them to the ordinary ones so that the title can be found.
        const QString printed = TestFiles::PdfText(target).normalized(QString::NormalizationForm_KC);
        EXPECT_TRUE(printed.contains(U(p.title))) << printed.toStdString();
    }
    CPrintParamDlg::SetModalHook({});
    // This hook refers to the local variable target and must not outlive the test.
    SetPrinterDialogHook({});
    g_hPrintDC.reset();
}

} // namespace
