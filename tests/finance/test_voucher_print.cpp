// The receipt and payment voucher of a journal row: its kind and amount, the bill's party and
// date, the positions on the recording surface, and 打印单 of the cash book to PDF.
#include "LedgerFixture.h"

#include "common/Capitals.h"
#include "common/PrintGlobals.h"
#include "common/PrintParamDlg.h"
#include "core/Rights.h"
#include "finance/FinanceLedgerDlg.h"
#include "finance/VoucherPrint.h"
#include "support/PdfText.h"

#include <QPrinter>

namespace {

// These tests follow one journal row through its voucher. Row builds the row by hand, VoucherOf
// turns it into title and amount, ReadVoucherBill adds party and date from the bill named in the
// row, and DrawVoucher puts the result on a recording surface whose texts and lines are compared.
// The last test takes the whole path from the cash book's grid to a PDF. It sets dialog hooks that
// outlive a test, so TearDown clears them before the base fixture goes down.
class VoucherTest : public LedgerFixture {
protected:
    void TearDown() override
    {
        CPrintParamDlg::SetModalHook({});
        // The cash book test hands over a lambda that holds its local file name by reference, so a
        // hook left standing would read a dead string at the next print.
        SetPrinterDialogHook({});
        g_hPrintDC.reset();
        LedgerFixture::TearDown();
    }
    // Only amounts, demand and name vary between the cases. The amounts are texts, as in the row
    // itself, so a case can also pass one with letters in it or an empty one.
    static VOUCHER_ROW Row(const char* in, const char* out, const char* demand = "0", const char* name = "货款")
    {
        VOUCHER_ROW r;
        r.date = U("2024-03-05 08:30:00");
        r.category = U("收入");
        r.name = U(name);
        r.income = U(in);
        r.expense = U(out);
        r.card = U("0");
        r.demand = U(demand);
        r.fixed = U("");
        return r;
    }
    static const CRecordingSurface::Item* Find(const CRecordingSurface& s, const QString& prefix)
    {
        return s.Find(prefix, true);
    }
};

} // namespace

TEST_F(VoucherTest, KindAmountAndTexts)
{
    // Income makes a receipt and an expense a payment with a negative amount. With both at 0 the
    // demand decides, and its sign works the other way: 800 gives a payment, -800 a receipt, both
    // printed as positive 800. Capitals cover whole yuan only, so 12.5 reads as twelve and 0.4
    // gets none. The figure in brackets is padded to 8 places.
    const struct {
        const char *in, *out, *demand;
        const char* title;
        double amount;
        const char* money; // the 金额 line
        const char* party; // the start of the party line
    } cases[] = {
        {"500", "0", "0", "XX收款单", 500, "金    额：伍佰元整(  500.00元)", "客户："},
        {"0", "300", "0", "XX付款单", -300, "金    额：叁佰元整( -300.00元)", "供应商："},
        {"0", "0", "800", "XX付款单", 800, "金    额：捌佰元整(  800.00元)", "客户："},
        {"0", "0", "-800", "XX收款单", 800, "金    额：捌佰元整(  800.00元)", "客户："},
        {"0", "0", "0", "XX收款单", 0, "金    额：(    0.00元)", "客户："},
        {"12.5kg", "", "0", "XX收款单", 12.5, "金    额：壹拾贰元整(   12.50元)", "客户："},
        {"0.4", "0", "0", "XX收款单", 0.4, "金    额：(    0.40元)", "客户："},
    };
    for (const auto& c : cases) {
        const VOUCHER v = VoucherOf(Row(c.in, c.out, c.demand), U("XX"));
        EXPECT_EQ(v.title, U(c.title)) << c.in << c.out << c.demand;
        EXPECT_DOUBLE_EQ(v.amount, c.amount) << c.in << c.out << c.demand;
        CRecordingSurface s(300);
        s.SetFontHeights(50, 30);
        DrawVoucher(s, v, 0, 0, U("张三"), QDateTime(QDate(2024, 3, 5), QTime(9, 0, 0)));
        EXPECT_NE(s.Find(U(c.money)), nullptr) << c.money << s.Texts().join(U("|")).toStdString();
        EXPECT_NE(Find(s, U(c.party)), nullptr) << c.party;
    }
    EXPECT_EQ(VoucherOf(Row("500", "0"), QString()).title, U("收款单"));
    EXPECT_EQ(AmountInCapitals(300), U("叁佰元整"));
}

TEST_F(VoucherTest, PositionsAtTheScale)
{
    VOUCHER v = VoucherOf(Row("500", "0"), U("XX"));
    v.party = U("老李");
    v.billDate = U("2024-03-01");
    // At 180 dpi the layout's steps come out as whole numbers. Each text in the table stands 20
    // right of and 20 below its cell's corner, such as 30 + 20 = 50 and 125 + 20 = 145.
    CRecordingSurface s(180);
    s.SetFontHeights(50, 30);
    DrawVoucher(s, v, 0, 0, U("张三"), QDateTime(QDate(2024, 3, 5), QTime(9, 0, 0)));
    // x2 195, x3 540, x4 635, x5 1035; y2 = 60, y3 125, y4 195, y5 275, y6 350, y7 425, y8 495
    const struct {
        const char* prefix;
        int x, y;
    } at[] = {{"客户：老李        收款日期：2024-03-05 08:30:00", 50, 80},
              {"收支类别：收入", 50, 145},
              {"单据日期：2024-03-01", 685, 145},
              {"收支名称：货款", 50, 215},
              {"金    额：", 50, 295},
              {"备    注：", 50, 370},
              {"制表人：张三          经手人：           审核：", 50, 435},
              {"打印时间:2024年03月05日 09:00:00", 50, 505}};
    for (const auto& a : at) {
        const CRecordingSurface::Item* i = Find(s, U(a.prefix));
        ASSERT_NE(i, nullptr) << a.prefix;
        EXPECT_EQ(QPoint(i->x, i->y), QPoint(a.x, a.y)) << a.prefix;
    }
    const CRecordingSurface::Item* title = s.Find(U("XX收款单"));
    ASSERT_NE(title, nullptr);
    // The title counts as 8 half-width units, 2 for XX and 6 for the three Chinese characters.
    // Each is 25 wide, half the font height of 50, so x is (1035 - 200) / 2 = 417 in whole
    // numbers.
    EXPECT_EQ(QPoint(title->x, title->y), QPoint((1035 - 8 * 25) / 2, 0));
    for (int y : {125, 195, 275, 350, 425})
        EXPECT_TRUE(s.HasLine(30, y, 1035, y)) << y;
    for (int x : {30, 195, 1035})
        EXPECT_TRUE(s.HasLine(x, 125, x, 425)) << x;
    // These two lines divide the first table row only, which holds category and bill date side by
    // side.
    EXPECT_TRUE(s.HasLine(665, 125, 665, 195));
    EXPECT_TRUE(s.HasLine(830, 125, 830, 195));

    // at 600 dpi the steps scale, the font heights do not
    CRecordingSurface fine(600);
    fine.SetFontHeights(50, 30);
    DrawVoucher(fine, v, 0, 0, U("张三"), QDateTime::currentDateTime());
    EXPECT_EQ(Find(fine, U("收支类别："))->y, 60 + 216 + 66); // y3 = trunc(60 + 216.6), + trunc(66.6)
    // An x of 50 at 180 dpi becomes 50 × 600 / 180 = 166.6 and is cut, not rounded.
    EXPECT_EQ(Find(fine, U("收支类别："))->x, 166);
}

TEST_F(VoucherTest, PartyAndDateOfTheBill)
{
    Db().Execute(U("INSERT INTO 进货单 (进货单编码, 进货日期, 供应商) VALUES (25, '2024-02-01', '木材厂')"));
    Db().Execute(U("INSERT INTO 销货单 (销货单编码, 销货日期, 客户名) VALUES (7, '2024-02-03', '老王')"));
    // The word before the bracket picks the bill table and the number inside picks the bill. An
    // unknown number, an open bracket or anything but digits leaves party and date empty. Each row
    // is an expense, yet the sales bill still gives its customer: the name decides, not the
    // amount.
    const struct {
        const char* name;
        const char* party;
        const char* date;
    } cases[] = {{"进货单[25]木料", "木材厂", "2024-02-01"}, {"销售单[7]", "老王", "2024-02-03"},
                 {"销售单[8]", "", ""},                     {"销售单[7", "", ""},
                 {"销售单[7 or 1=1]", "", ""},              {"工资", "", ""}};
    for (const auto& c : cases) {
        VOUCHER v = VoucherOf(Row("0", "10", "0", c.name), QString());
        ReadVoucherBill(Db(), v);
        EXPECT_EQ(v.party, U(c.party)) << c.name;
        EXPECT_EQ(v.billDate, U(c.date)) << c.name;
    }
}

TEST_F(VoucherTest, PrintedFromTheCashBook)
{
    g_nRights = RIGHTS_ADMIN;
    theApp.m_strUser = U("张三");
    m_home.WriteBytes(U("Info.txt"), QByteArray("XX\xb9\xab\xcb\xbe\xbd\xf8\xcf\xfa\xb4\xe6\xb9\xdc\xc0\xed\xcf\xb5\xcd\xb3\r\n"));
    Db().Execute(U("INSERT INTO 进货单 (进货单编码, 进货日期, 供应商) VALUES (25, '2024-02-01', '木材厂')"));
    // Add takes bare character pointers, so the bytes need a variable that lives until the call is
    // over.
    const QByteArray d = QDate::currentDate().toString(U("yyyy-MM-dd 08:00:00")).toUtf8();
    Add({.date = d.constData(), .category = "进货", .name = "进货单[25]", .out = 300, .cash = -300});
    CFinanceLedgerDlg dlg;
    dlg.OnInitDialog();
    ASSERT_GE(dlg.m_nRows, 2);
    // Cancelling the parameter dialog does not stop the print; it only keeps the settings from
    // being saved, as the check on PrintInfo.txt shows.
    CPrintParamDlg::SetModalHook([](CPrintParamDlg&) { return int(IDCANCEL); });
    const QString pdf = m_home.File(U("voucher.pdf"));
    SetPrinterDialogHook([&pdf](QPrinter& printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        return true;
    });
    // With no row chosen, printing has to pick one itself; row 1 is the first below the header.
    dlg.m_wndGrid.ClearChoice();
    dlg.OnPrintVoucher();
    EXPECT_EQ(dlg.m_wndGrid.GetChosenRow(), 1);
    ASSERT_TRUE(QFile::exists(pdf));
    // The KC form turns full-width signs into plain ones, which is why the date below is looked
    // for with an ASCII colon although the voucher is drawn with a full-width one.
    const QString text = TestFiles::FromPdfGlyphs(TestFiles::PdfText(pdf)).normalized(QString::NormalizationForm_KC);
    for (const char* word : {"XX公司付款单", "木材厂", "叁佰元整", "-300.00元", "单据日期:2024-02-01", "张三"})
        EXPECT_TRUE(text.contains(U(word))) << word << text.toStdString();
    EXPECT_FALSE(QFile::exists(m_home.File(U("PrintInfo.txt")))); // cancelled: nothing saved
    EXPECT_TRUE(m_messages.isEmpty());
}
