// Today's accounts: the year figures from the bills (signs, profit, slots of every year,
// 1 January, leap years, empty dates, the maxima of the scale), the chart's texts and
// drawing, the day's line grids and stepping the day, and the rights test.
#include "common/ChoiceGridCtrl.h"
#include "core/Rights.h"
#include "finance/TodayAccountDlg.h"
#include "finance/TodayAccounts.h"
#include "support/AppFixture.h"
#include "support/Utf8Text.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QThread>

using namespace TodayAccounts;

namespace {

QDateTime At(const char* text)
{
    return QDateTime::fromString(U(text), U("yyyy-MM-dd HH:mm:ss"));
}

class TodayAccountsTest : public AppFixture {
protected:
    void Purchase(const char* date, QVariant payable, QVariant other = {})
    {
        Db().Execute(U("INSERT INTO 进货单 (进货日期, 应付金额, 其他支出) VALUES (?, ?, ?)"),
                     {date ? QVariant(At(date)) : QVariant(), payable, other});
    }
    void Sale(const char* date, QVariant receivable, QVariant profit = {})
    {
        Db().Execute(U("INSERT INTO 销货单 (销货日期, 应收金额, 利润) VALUES (?, ?, ?)"),
                     {date ? QVariant(At(date)) : QVariant(), receivable, profit});
    }
};

bool IsDark(QRgb c)
{
    return qGray(c) < 160 || (qRed(c) > 200 && qGreen(c) < 100);
}

} // namespace

TEST(TodayAccountsRules, DayOfYearCountsFromTheFirstOfJanuary)
{
    EXPECT_EQ(DayOfYear(QDate(2024, 1, 1)), 0);
    EXPECT_EQ(DayOfYear(QDate(2023, 3, 5)), 63);
    EXPECT_EQ(DayOfYear(QDate(2024, 3, 5)), 64);
    EXPECT_EQ(DayOfYear(QDate(2023, 12, 31)), 364);
    EXPECT_EQ(DayOfYear(QDate(2024, 12, 31)), 365);
}

TEST_F(TodayAccountsTest, YearFiguresFromBothKindsOfBills)
{
    Purchase("2024-03-05 09:00:00", -50.0);        // a return: a receipt of 50
    Purchase("2024-03-07 10:00:00", 100.0, -20.0); // a payment, and 20 of profit
    Purchase("2024-03-08 00:00:00", 10.0, 20.0);   // a positive 其他支出 adds nothing
    Purchase("2025-01-01 08:00:00", 7.0);          // 1 January: slot 0
    Purchase("2024-06-01 00:00:00", -500.0);       // a receipt, but no sales bill in its slot
    Purchase(nullptr, 999.0);                      // no date: left out
    Sale("2024-03-06 11:00:00", -300.0);           // a refund: a payment of 300
    Sale("2023-03-05 10:00:00", 140.0, 5.0);       // two years' 5 March in one slot
    Sale("2025-03-05 16:00:00", 60.0, 6.0);
    Sale("2024-03-05 12:00:00", 1.0);              // leap year: the next slot
    Sale(nullptr, 1000.0, 100.0);

    const CYearFigures f = ReadYearFigures(Db());
    EXPECT_DOUBLE_EQ(f.receipt[64], 51);
    EXPECT_DOUBLE_EQ(f.payment[65], 300);
    EXPECT_DOUBLE_EQ(f.payment[66], 100);
    EXPECT_DOUBLE_EQ(f.profit[66], 20);
    EXPECT_DOUBLE_EQ(f.profit[67], 0);
    EXPECT_DOUBLE_EQ(f.payment[0], 7);
    EXPECT_DOUBLE_EQ(f.receipt[63], 200);
    EXPECT_DOUBLE_EQ(f.profit[63], 11);
    EXPECT_DOUBLE_EQ(f.receipt[152], 500);
    EXPECT_DOUBLE_EQ(f.totalReceipt, 50 + 500 + 200 + 1);
    EXPECT_DOUBLE_EQ(f.totalPayment, 100 + 10 + 7 + 300);
    EXPECT_DOUBLE_EQ(f.totalProfit, 20 + 11);
    // payments after purchase bills only (the refund's 300 is not in it), receipts after
    // sales bills only (the return's 500 is not in it)
    EXPECT_DOUBLE_EQ(f.maxPayment, 100);
    EXPECT_DOUBLE_EQ(f.maxReceipt, 200);
    EXPECT_DOUBLE_EQ(f.Scale(), 200);
}

TEST(TodayAccountsRules, ChartTextsInTheirFormatsAndPlaces)
{
    CYearFigures f;
    f.AddPurchases(64, 20, 0, 0);
    f.AddSales(64, 150.5, 0, 30);
    f.Finish();
    const int W = 800, H = 300;
    const QVector<ChartText> texts = ChartTexts(f, QDate(2024, 3, 5), W, H);
    QStringList all;
    for (const ChartText& t : texts)
        all << t.text;
    EXPECT_EQ(texts[0].text, U("(现金)150.50-20.00=130.50元"));
    EXPECT_EQ(texts[0].pos, QPoint(2 * 64 + 5, H / 4));
    EXPECT_TRUE(all.contains(U("    150.50元")));
    EXPECT_TRUE(all.contains(U("    -20.00元")));
    EXPECT_TRUE(all.contains(U("利润( 19.9%)=     30.00元")));
    EXPECT_TRUE(all.contains(U("余额=    130.50元")));
    EXPECT_TRUE(all.contains(U("150.50元")));
    EXPECT_EQ(texts.last().text, U("12月"));
    EXPECT_EQ(texts.last().pos, QPoint(2 * 335, H - 15));

    // no receipts: no profit text, the balance is minus the payments
    CYearFigures p;
    p.AddPurchases(10, 80, 0, 0);
    p.Finish();
    QStringList none;
    for (const ChartText& t : ChartTexts(p, QDate(2024, 1, 11), W, H))
        none << t.text;
    EXPECT_FALSE(none.join(U("|")).contains(U("利润")));
    EXPECT_TRUE(none.contains(U("余额=    -80.00元")));
}

TEST(TodayAccountsRules, ChartDrawsMarkerTicksAndCurves)
{
    CYearFigures f;
    f.AddPurchases(100, 50, 0, 0);
    f.AddSales(200, 100, 0, 0);
    f.Finish();
    const int W = 800, H = 300;
    const QImage image = RenderChart(f, QDate(2023, 3, 5), QSize(W, H));
    // the marker of 5 March (slot 63) over the whole height
    int dark = 0;
    for (int y = 0; y < H; ++y)
        dark += IsDark(image.pixel(126, y));
    EXPECT_EQ(dark, H);
    // month ticks at 2 × the slot of each first of the month
    for (int x : MonthX(2023))
        EXPECT_TRUE(IsDark(image.pixel(x, H - 3))) << x;
    EXPECT_EQ(MonthX(2023)[2], 118);
    EXPECT_EQ(MonthX(2024)[2], 120);
    // the receipt peak reaches the top edge in red, the payment dip goes half way down
    EXPECT_EQ(image.pixel(400, 0), qRgb(255, 0, 0));
    EXPECT_TRUE(IsDark(image.pixel(200, (H + H / 2) / 2)));

    // no amounts at all: axis, texts and month labels, no curve and no crash
    CYearFigures empty;
    empty.Finish();
    const QImage blank = RenderChart(empty, QDate(2024, 1, 1), QSize(W, H));
    EXPECT_TRUE(IsDark(blank.pixel(500, H / 2)));
    int red = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W - 80; ++x)
            red += blank.pixel(x, y) == qRgb(255, 0, 0);
    EXPECT_EQ(red, 0);
}

TEST_F(TodayAccountsTest, WithoutFinanceRightTheScreenRefusesBeforeLoading)
{
    g_nRights = RIGHT_SALES;
    CTodayAccountDlg dlg;
    dlg.OnInitDialog();
    EXPECT_EQ(m_messages, QStringList{U("无此操作权限!")});
    EXPECT_EQ(dlg.m_strDay, QString());
}

TEST_F(TodayAccountsTest, DayGridsListTheLinesOfTheShownDayAndStepTheDay)
{
    Db().Execute(U("INSERT INTO 进货明细 (产品, 日期, 数量) VALUES (?, ?, ?)"), {U("书柜"), At("2024-03-05 14:20:00"), 2});
    Db().Execute(U("INSERT INTO 进货明细 (产品, 日期, 数量) VALUES (?, ?, ?)"), {U("衣柜"), At("2024-03-06 00:00:00"), 1});
    Db().Execute(U("INSERT INTO 销货明细 (产品, 日期, 数量) VALUES (?, ?, ?)"), {U("餐桌"), At("2024-03-05 23:59:59"), 3});
    Sale("2023-12-31 10:00:00", 10.0);
    g_nRights = RIGHT_FINANCE;
    CTodayAccountDlg dlg;
    dlg.OnInitDialog();
    dlg.FinishFigures();
    ASSERT_TRUE(m_messages.isEmpty()) << m_messages.join(U("|")).toStdString();
    dlg.ShowDay(At("2024-03-05 09:00:00"));
    CChoiceGridCtrl& purchase = *dlg.m_wndPurchaseGrid;
    CChoiceGridCtrl& sales = *dlg.m_wndSalesGrid;
    EXPECT_EQ(dlg.m_nPurchaseRows, 2);
    EXPECT_EQ(dlg.m_nSalesRows, 2);
    EXPECT_EQ(purchase.GetCellText(1, 5), U("书柜"));
    EXPECT_EQ(purchase.GetCellText(1, 0), U("1"));
    EXPECT_EQ(sales.GetCellText(1, 5), U("餐桌"));
    EXPECT_EQ(purchase.GetCellText(0, 0), U("序号"));
    EXPECT_EQ(purchase.GetCellText(0, 6), U("日期"));
    for (int c : {1, 2, 3, 4, 6, 13, 14}) {
        EXPECT_EQ(purchase.GetColPixels(c), 0) << c;
        EXPECT_EQ(sales.GetColPixels(c), 0) << c;
    }
    EXPECT_EQ(purchase.GetColPixels(12), 90);
    EXPECT_EQ(purchase.GetColPixels(0), 40);
    EXPECT_EQ(purchase.GetRowPixels(1), 18);
    EXPECT_FALSE(purchase.IsCellEditable(1, 5));
    EXPECT_TRUE(sales.IsCellEditable(1, 5));
    // typing into the sales grid writes nothing
    sales.SetCellText(1, 7, U("99"));
    EXPECT_EQ(Db().QueryValue(U("SELECT 数量 FROM 销货明细")).toDouble(), 3);

    dlg.OnNextDay();
    EXPECT_EQ(dlg.m_strDay, U("2024-03-06"));
    EXPECT_EQ(purchase.GetCellText(1, 5), U("衣柜"));
    EXPECT_EQ(dlg.m_nSalesRows, 1);
    EXPECT_EQ(dlg.findChild<QLineEdit*>()->text(), U("2024-03-06"));

    // 前一天 on 1 January: 31 December of the year before, marker at its slot
    for (const auto& [start, expected, slot] :
         {std::tuple{"2024-01-01 08:00:00", "2023-12-31", 364}, std::tuple{"2025-01-01 08:00:00", "2024-12-31", 365}}) {
        dlg.ShowDay(At(start));
        dlg.OnOK();
        EXPECT_EQ(dlg.m_strDay, U(expected));
        EXPECT_EQ(DayOfYear(dlg.m_tDay.date()), slot);
        const QImage image = RenderChart(dlg.m_figures, dlg.m_tDay.date(), QSize(800, 200));
        int dark = 0;
        for (int y = 0; y < 200; ++y)
            dark += IsDark(image.pixel(2 * slot, y));
        EXPECT_EQ(dark, 200) << expected;
    }
    EXPECT_DOUBLE_EQ(dlg.m_figures.receipt[364], 10); // read once at opening
}

// The screen shows the day's lines at once; the year figures come from beside the window in
// a later step of its event loop, the same as read on the window's own connection.
TEST_F(TodayAccountsTest, TheYearFiguresComeFromBesideTheWindowAfterTheDaysLines)
{
    Purchase("2024-03-07 10:00:00", 100.0, -20.0);
    Purchase("2024-06-01 00:00:00", -500.0);
    Sale("2024-03-06 11:00:00", -300.0);
    Sale("2023-03-05 10:00:00", 140.0, 5.0);
    const QDateTime today(QDate::currentDate(), QTime(9, 30));
    Db().Execute(U("INSERT INTO 销货明细 (产品, 日期, 数量) VALUES (?, ?, ?)"), {U("餐桌"), today, 3});
    const CYearFigures read = ReadYearFigures(Db());
    g_nRights = RIGHT_FINANCE;
    CTodayAccountDlg dlg;
    dlg.OnInitDialog();
    ASSERT_TRUE(m_messages.isEmpty()) << m_messages.join(U("|")).toStdString();
    EXPECT_EQ(dlg.m_nSalesRows, 2);
    ASSERT_TRUE(dlg.IsFiguresPending());
    for (int i = 0; i < 500 && dlg.IsFiguresPending(); ++i) {
        QCoreApplication::processEvents();
        QThread::msleep(5);
    }
    ASSERT_FALSE(dlg.IsFiguresPending());
    EXPECT_EQ(dlg.m_figures.receipt, read.receipt);
    EXPECT_EQ(dlg.m_figures.payment, read.payment);
    EXPECT_EQ(dlg.m_figures.profit, read.profit);
    EXPECT_DOUBLE_EQ(dlg.m_figures.Scale(), read.Scale());
    EXPECT_DOUBLE_EQ(dlg.m_figures.totalReceipt, 500 + 140);
    EXPECT_DOUBLE_EQ(dlg.m_figures.totalPayment, 100 + 300);
}
