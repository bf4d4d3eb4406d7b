// The purchase screen: settings file, lines per mode, switches, 继续, quick find, new
// products, the line card path, and the printed forms.
#include "PurchaseFixture.h"
#include "support/AppScreenOpeners.h"
#include "support/PdfText.h"

#include "common/PrintGlobals.h"
#include "common/PrintParamDlg.h"
#include "core/TextFile.h"
#include "finance/SelectBankDlg.h"
#include "masterdata/ProductDetailDlg.h"
#include "purchasing/LineItemDlg.h"
#include "purchasing/PurchaseDlg.h"
#include "purchasing/PurchaseLines.h"
#include "purchasing/PurchasePrint.h"
#include "support/OnScreen.h"

#include <QCheckBox>
#include <QImage>
#include <QCoreApplication>
#include <QFile>
#include <QLineEdit>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QThread>

using namespace PurchaseLines;

// Writes the switches to a temporary home and reads them into a fresh bill, so the values compared
// came through the file. The bank switch is the exception: it is stored as 1 and comes back false.
TEST(PurchaseSettings, EightLinesRoundTrip)
{
    CTempHome home;
    const QString path = home.File(U("进货配置.txt"));
    CPurchaseBill bill;
    bill.m_bCredit = false;
    bill.m_bCash = true;
    bill.m_bBank = true;
    bill.m_bPopup = true;
    ASSERT_TRUE(Purchase::WriteSettings(path, bill));
    // Raw bytes are compared because the writer ends a line with two carriage returns and a line
    // feed. The reader has to accept this ending as well as the plain one used for the seven-line
    // file below.
    EXPECT_EQ(home.ReadBytes(U("进货配置.txt")), QByteArray("0\r\r\n1\r\r\n1\r\r\n1\r\r\n1\r\r\n1\r\r\n0\r\r\n1\r\r\n"));
    CPurchaseBill read;
    ASSERT_TRUE(Purchase::ReadSettings(path, read));
    EXPECT_FALSE(read.m_bCredit);
    EXPECT_TRUE(read.m_bCash);
    EXPECT_FALSE(read.m_bBank); // line 6 is ignored
    EXPECT_TRUE(read.m_bPopup);

    // A file of seven lines, one short. m_bPopup is set to true beforehand so that a reader that
    // reset it to false for want of a line would be noticed.
    home.WriteBytes(U("进货配置.txt"), "1\r\n0\r\n0\r\n1\r\n0\r\n1\r\n1\r\n");
    CPurchaseBill seven;
    seven.m_bPopup = true;
    ASSERT_TRUE(Purchase::ReadSettings(path, seven));
    EXPECT_TRUE(seven.m_bPopup); // a missing eighth line keeps it
    EXPECT_FALSE(seven.m_bStockUp);
    EXPECT_TRUE(seven.m_bOrderNo);
    // A path with no file behind it makes the read return false.
    EXPECT_FALSE(Purchase::ReadSettings(home.File(U("none.txt")), seven));
}

// Two limits meet here: at most six characters, counted from the left, and at least three, filled
// with zeros in front. So 1234567 loses its 7, and 5 becomes 005.
TEST(PurchaseLinesRules, OrderNumberIsCutAndPadded)
{
    EXPECT_EQ(OrderNumber(U("1234567")), U("123456"));
    EXPECT_EQ(OrderNumber(U("5")), U("005"));
    EXPECT_EQ(OrderNumber(U("12")), U("012"));
}

// Adds nothing to PurchaseFixture; it gives the tests that need the database but no screen a suite
// name of their own.
class PurchaseLinesDb : public PurchaseFixture {};

// Runs one catalogue product through AddDirectLine for the three bill modes. The cell numbers mean
// different things per mode: the price 2.5 sits in cell 9 of a receipt but in cell 8 of an 外购单,
// where cell 19 holds the warehouse code and not the amount. Code that fills cells by number must
// therefore know the mode first.
TEST_F(PurchaseLinesDb, DirectLinePerMode)
{
    CatalogProduct p;
    p.code = U("7");
    p.category = U("五金");
    p.name = U("一二三四五六七八九十一二");
    p.spec = U("大号");
    p.color = U("红");
    p.unit1 = U("个");
    p.unit2 = U("盒");
    p.priceText = U("2.5");
    p.price = 2.5;
    p.warehouseCode = U("001");
    p.store = U("仓库1");
    p.warehouseQty = U("8");
    CPurchaseBill receipt = NewBill();
    receipt.m_strDocNo = U("9");
    // Null is accepted for the unit list, and a product with no fields set is accepted two lines
    // further on. Nothing is compared on this bill; both calls just have to return.
    AddDirectLine(receipt, p, nullptr);
    p.supplier.clear();
    AddDirectLine(receipt, CatalogProduct{}, nullptr);
    QStringList units;
    CPurchaseBill r2 = NewBill();
    p.supplier = U("甲");
    AddDirectLine(r2, p, &units);
    CatalogProduct q = p;
    // Without a supplier of its own, this second line has to take 甲 from the line before it, which
    // is why the order of the two calls matters.
    q.supplier.clear();
    AddDirectLine(r2, q, &units);
    const PurchaseLine& a = r2.m_lines[0];
    // Twelve characters of two bytes make 24, and (大号) adds 6, which fills the 30 exactly; 红 would
    // need two more.
    EXPECT_EQ(a.Cell(5), U("一二三四五六七八九十一二(大号)")); // 30 bytes: the colour is cut off
    EXPECT_EQ(a.Cell(7), U("1"));
    EXPECT_EQ(a.Cell(9), U("2.5"));
    EXPECT_EQ(a.Cell(19), U("2.5"));
    EXPECT_EQ(a.Cell(11), U("赊帐"));
    EXPECT_EQ(a.Cell(10), U("仓库1"));
    EXPECT_EQ(a.Cell(18), U("001"));
    EXPECT_EQ(r2.m_lines[1].Cell(12), U("甲")); // the supplier of the line above
    // Two calls with the same product units leave two entries, not four, with unit2 ahead of
    // unit1.
    EXPECT_EQ(units, (QStringList{U("盒"), U("个")}));
    EXPECT_DOUBLE_EQ(r2.m_dTotal, 5);

    p.name = U("桌");
    CPurchaseBill out = NewBill(U("外购单"));
    AddDirectLine(out, p, nullptr);
    EXPECT_EQ(out.m_lines[0].Cell(5), U("桌(大号)")); // no colour on other bills
    EXPECT_EQ(out.m_lines[0].Cell(8), U("2.5"));
    EXPECT_EQ(out.m_lines[0].Cell(19), U("001"));
    CPurchaseBill order = NewBill(U("采购单"));
    AddDirectLine(order, p, nullptr);
    // On an order, cell 8 shows the stock of the warehouse (8) and the ordered quantity is in cell
    // 9, starting at 1.
    EXPECT_EQ(order.m_lines[0].Cell(8), U("8"));
    EXPECT_EQ(order.m_lines[0].Cell(9), U("1"));
    EXPECT_EQ(order.m_lines[0].Cell(10), U("0"));
    EXPECT_EQ(order.m_lines[0].Cell(13), U("甲"));
    // Changing the cell does not touch the amounts, so the recalculation has to follow: 4 × 2.5
    // gives the text 10.00 in cell 16 and the number 10 in the total.
    order.m_lines[0].SetCell(9, U("4"));
    Purchase::RecalcOrderAmounts(order);
    EXPECT_EQ(order.m_lines[0].Cell(16), U("10.00"));
    EXPECT_DOUBLE_EQ(order.m_dTotal, 10);
}

// MakeForm turns a bill into finished text lines without a printer, so the wording can be compared
// exactly. It is called again after each change to the bill, because the form returned is a copy
// of the state at that moment.
TEST_F(PurchaseLinesDb, PrintedFormsOfTheThreeBills)
{
    CPurchaseBill r = NewBill();
    r.m_strCode = U("12");
    r.m_dDeposit = 100;
    r.m_dTotal = 350;
    PurchaseLine& l = AddLine(r, U("1"), U("1"), U("个"), U("350"));
    l.SetCell(11, U("现金"));
    PurchasePrintForm f = PurchasePrint::MakeForm(r, U("某家具"), U("张三"), U("李四"));
    EXPECT_EQ(f.title, U("某家具进货单"));
    // The payment method comes from cell 11 of the line, and the bill code 12 is filled with zeros
    // to six digits.
    EXPECT_EQ(f.text1, U("供应商:甲供应商 结账方式:现金   №:001-000012"));
    // The rest is worked out on the form: 350 less the deposit of 100 leaves 250.
    EXPECT_EQ(f.text3, U("采购员：         财务：        制表人:李四 已付款：100元 余款：250元"));
    // With no deposit the remaining sum disappears from the last line, and a remark on the bill
    // takes the place of the payment method from the line.
    r.m_dDeposit = 0;
    r.m_strRemark = U("电汇");
    f = PurchasePrint::MakeForm(r, U("某家具"), U("张三"), U("李四"));
    EXPECT_TRUE(f.text1.contains(U("结账方式:电汇")));
    EXPECT_FALSE(f.text3.contains(U("余款")));
    // The first name passed in can change the wording of the form: this one is titled 入库单 instead
    // of 进货单.
    f = PurchasePrint::MakeForm(r, U("Ostrel家具"), U("张三"), U("李四"));
    EXPECT_EQ(f.title, U("山东Ostrel家具有限公司入库单"));
    EXPECT_EQ(f.productTitle, U("名称"));

    CPurchaseBill o = NewBill(U("外购单"));
    o.m_strCode = U("3");
    AddLine(o, U("1"), U("1"), U("个"), U("1"), U("仓库1"), U("很长很长很长很长很长很长很长很长很长的供应商"));
    f = PurchasePrint::MakeForm(o, U("某家具"), U("张三"), U("李四"));
    // The supplier takes a field of 32 bytes: sixteen characters of two bytes fit and the rest is
    // cut. A short name is filled up with blanks instead, so 短 (2 bytes) is followed by 30 of
    // them, and No: starts at the same place both times.
    EXPECT_EQ(f.text1, U(" 供应商:很长很长很长很长很长很长很长很长") + U("No:3"));
    o.m_lines[0].SetCell(12, U("短"));
    f = PurchasePrint::MakeForm(o, U("某家具"), U("张三"), U("李四"));
    EXPECT_EQ(f.text1, U(" 供应商:短") + QString(30, QLatin1Char(' ')) + U("No:3"));
    EXPECT_EQ(f.text3, U("制表人:张三 复核:     批准:"));
}

// The screen on a small catalogue: three products of warehouse 1, one of warehouse 2.
class PurchaseScreen : public PurchaseFixture {
protected:
    // The base set-up comes first because the database and m_home are used right after it. The
    // second warehouse is inserted directly into its table, so the application's warehouse tables
    // have to be loaded again before a screen opens.
    void SetUp() override
    {
        PurchaseFixture::SetUp();
        Db().Execute(U("INSERT INTO 仓库 (仓库代号, 仓库名称) VALUES ('002', '仓库2')"));
        theApp.LoadWarehouseTables();
        theApp.m_bTradingEdition = 1;
        m_home.WriteBytes(U("产品类别.txt"), QString::fromUtf8("全部\r\n 仓库1\r\n  五金\r\n 仓库2\r\n  木材\r\n").toLocal8Bit());
        // Leading blanks give the depth: one for a warehouse, two for a category below it. A
        // product refers to its category by both names joined without blanks, such as 仓库1五金.
        TextFile::WriteLines(m_home.File(U("产品类别.txt")), {U("全部"), U(" 仓库1"), U("  五金"), U(" 仓库2"), U("  木材")},
                             LineEnd::CrLf);
        // The 序号 values are ten apart, which leaves room for a new product between two rows.
        // Details of the products matter to later tests: this one alone has a supplier, and the
        // next one alone has the note 红色.
        m_a = Insert("产品", {{"产品类别", U("仓库1五金")}, {"产品名称", U("螺丝")}, {"规格型号", U("M4")}, {"单位", U("个")},
                              {"最后进价", 2.0}, {"仓库代号", U("001")}, {"序号", 10}, {"供应商", U("甲供应商")}});
        m_b = Insert("产品", {{"产品类别", U("仓库1五金")}, {"产品名称", U("螺母")}, {"单位", U("个")}, {"最后进价", 3.0},
                              {"仓库代号", U("001")}, {"序号", 20}, {"备注", U("红色")}});
        m_c = Insert("产品", {{"产品类别", U("仓库1五金")}, {"产品名称", U("垫片")}, {"单位", U("个")}, {"最后进价", 1.0},
                              {"仓库代号", U("001")}, {"序号", 30}});
        m_d = Insert("产品", {{"产品类别", U("仓库2木材")}, {"产品名称", U("松木")}, {"单位", U("根")}, {"最后进价", 9.0},
                              {"仓库代号", U("002")}, {"序号", 40}});
        m_nAnswer = IDYES;
    }
    // The modal hooks are static and would otherwise answer the cards of the next test. They and
    // the edition are put back before the base tears down its part.
    void TearDown() override
    {
        theApp.m_bTradingEdition = 1;
        CLineItemDlg::SetModalHook({});
        CProductDetailDlg::SetModalHook({});
        PurchaseFixture::TearDown();
    }
    // The mode must be set before OnInitDialog, which opens the screen for that kind of bill. The
    // window is not shown; tests drive its handlers directly.
    std::unique_ptr<CPurchaseDlg> Open(const QString& mode = U("进货单"))
    {
        auto dlg = std::make_unique<CPurchaseDlg>();
        dlg->m_strMode = mode;
        dlg->OnInitDialog();
        return dlg;
    }
    // Row 0 is the heading, so the search starts at 1 and 0 can stand for a code that is not
    // listed. Column 1 holds the product code.
    int RowOf(CPurchaseDlg& dlg, const QString& code)
    {
        for (int r = 1; r < dlg.m_catalog.m_nRows; ++r)
            if (dlg.m_catalog.CellText(r, 1) == code)
                return r;
        return 0;
    }
    // Enters the product's cell as the grid would, then runs the pending events, since the tests
    // look at the lines or the card's result straight afterwards.
    void Click(CPurchaseDlg& dlg, const QString& code)
    {
        dlg.OnCatalogCellEnter(RowOf(dlg, code), 3);
        QCoreApplication::processEvents();
    }
    QString m_a, m_b, m_c, m_d;
    AppScreenOpeners m_openers; // the product card and the bank choice
};

// With the card switched off, one click makes one line of quantity 1. Closing the screen is what
// saves, so the database is looked at only after OnCancel.
TEST_F(PurchaseScreen, ClickAddsADirectLineAndCloseSaves)
{
    auto dlg = Open();
    dlg->Check(CPurchaseDlg::IDC_POPUP)->setChecked(false);
    // Copies the state of the controls into the dialog's members; a changed check box has to reach
    // m_bPopup before the click is handled.
    dlg->UpdateData(true);
    // Four products and the heading row.
    EXPECT_EQ(dlg->m_catalog.m_nRows, 5);
    Click(*dlg, m_a);
    Click(*dlg, m_b);
    ASSERT_EQ(dlg->m_lines.size(), 2);
    EXPECT_EQ(dlg->m_lines[0].Cell(5), U("螺丝(M4)"));
    // 螺母 has no supplier, so its line inherits the one of 螺丝 above it.
    EXPECT_EQ(dlg->m_lines[1].Cell(12), U("甲供应商"));
    EXPECT_EQ(dlg->m_wndLines->GetRows(), 3);
    EXPECT_EQ(dlg->Edit(CPurchaseDlg::IDC_TOTAL)->text(), U("5.00"));
    const QString code = dlg->m_strCode;
    dlg->OnCancel();
    EXPECT_EQ(Count(U("进货明细"), U("进货单编码=?"), {code.toLongLong()}), 2);
    EXPECT_EQ(Product(m_a, "仓库数").toDouble(), 1);
    EXPECT_TRUE(QFile::exists(m_home.File(U("进货配置.txt"))));
}

// The hook stands in for the user at the card: first it cancels, which must add nothing, then it
// edits and accepts, and the line must carry the edited values.
TEST_F(PurchaseScreen, PopupCardAddsTheEditedLineOrNothing)
{
    auto dlg = Open();
    ASSERT_TRUE(dlg->m_bPopup); // the trading edition's default
    CLineItemDlg::SetModalHook([](CLineItemDlg&) { return IDCANCEL; });
    Click(*dlg, m_a);
    EXPECT_TRUE(dlg->m_lines.isEmpty());
    CLineItemDlg::SetModalHook([](CLineItemDlg& d) {
        // Setting a text is followed by the matching change handler so that the card recalculates.
        // The pieces 1+3 are two pieces with a sum of 4, which agrees with the quantity; at a
        // price of 2 the total becomes 8.
        d.Edit(CLineItemDlg::IDC_QUANTITY)->setText(U("4"));
        d.OnQuantityChange();
        d.Edit(CLineItemDlg::IDC_PIECES)->setText(U("1+3"));
        d.OnPiecesChange();
        d.Edit(CLineItemDlg::IDC_PRODUCT_NO)->setText(U("A7"));
        return IDOK;
    });
    Click(*dlg, m_a);
    ASSERT_EQ(dlg->m_lines.size(), 1);
    const PurchaseLine& l = dlg->m_lines[0];
    EXPECT_EQ(l.Cell(7), U("4"));
    EXPECT_EQ(l.Cell(9), U("2"));
    EXPECT_EQ(l.Cell(20), U("2"));
    EXPECT_EQ(l.Cell(21), U("1+3"));
    EXPECT_EQ(l.Cell(15), U("A7"));
    EXPECT_EQ(l.Cell(10), U("仓库1"));
    EXPECT_EQ(l.Cell(12), U("甲供应商"));
    EXPECT_EQ(l.credit.party, U("甲供应商"));
    EXPECT_EQ(dlg->m_dTotal, 8);
}

// Follows two bills through one window: the first is stored by 继续 and the second is left empty and
// given up on closing. The code is remembered before each step because m_strCode moves on to the
// new bill.
TEST_F(PurchaseScreen, ContinueSavesAndStartsTheNextBill)
{
    auto dlg = Open();
    dlg->Check(CPurchaseDlg::IDC_POPUP)->setChecked(false);
    dlg->Edit(CPurchaseDlg::IDC_DOC_NO)->setText(U("41"));
    dlg->Edit(CPurchaseDlg::IDC_PREPAY)->setText(U("1"));
    dlg->UpdateData(true);
    const QString first = dlg->m_strCode;
    dlg->OnContinue(); // nothing without a line
    EXPECT_EQ(dlg->m_strCode, first);
    Click(*dlg, m_a);
    dlg->OnContinue();
    EXPECT_NE(dlg->m_strCode, first);
    EXPECT_EQ(dlg->Edit(CPurchaseDlg::IDC_CODE)->text(), dlg->m_strCode);
    // The document number counts on from the one just saved, while the advance belongs to the old
    // bill and goes back to 0.
    EXPECT_EQ(dlg->Edit(CPurchaseDlg::IDC_DOC_NO)->text(), U("42"));
    EXPECT_EQ(dlg->Edit(CPurchaseDlg::IDC_PREPAY)->text(), U("0"));
    EXPECT_TRUE(dlg->m_lines.isEmpty());
    EXPECT_EQ(Value(U("SELECT 单据编号 FROM 进货单 WHERE 进货单编码=?"), {first.toLongLong()}).toString(), U("41"));
    dlg->OnCancel(); // the empty bill gives its header back
    EXPECT_EQ(Value(U("SELECT 备注 FROM 进货单 WHERE 进货单编码=?"), {dlg->m_strCode.toLongLong()}).toString(), U("无效"));
}

// A full-width comma narrows the search and a full-width semicolon widens it. 螺 finds 螺丝 and 螺母;
// adding 红色 leaves 螺母, whose note has that word; 螺丝；垫片 finds one product for either key.
TEST_F(PurchaseScreen, QuickFindAndOrAndTrailingBlank)
{
    auto dlg = Open();
    dlg->Check(CPurchaseDlg::IDC_POPUP)->setChecked(false);
    auto find = [&](const QString& key) {
        dlg->Edit(CPurchaseDlg::IDC_FIND)->setText(key);
        dlg->OnFind();
        // The heading row is not a hit, so it is taken off the count.
        return dlg->m_catalog.m_nRows - 1;
    };
    EXPECT_EQ(find(U("螺")), 2);
    EXPECT_EQ(find(U("螺，红色")), 1);
    EXPECT_EQ(find(U("螺丝；垫片")), 2);
    EXPECT_EQ(find(U("，螺")), 0); // searched as a whole
    // a blank after the key takes the selected product when the card pops up
    dlg->Check(CPurchaseDlg::IDC_POPUP)->setChecked(true);
    CLineItemDlg::SetModalHook([](CLineItemDlg&) { return IDOK; });
    // This find leaves 垫片 as the selected row; the text with the blank at its end then only has to
    // take it.
    find(U("垫片"));
    dlg->Edit(CPurchaseDlg::IDC_FIND)->setText(U("垫片 "));
    dlg->OnFindChange();
    QCoreApplication::processEvents();
    ASSERT_EQ(dlg->m_lines.size(), 1);
    EXPECT_EQ(dlg->m_lines[0].Cell(3), m_c);
}

// With a first screen of one product, the opening and every find show that screen's rows
// at once and the whole list (or search) through the screen's later steps: the same rows,
// in the same order, as a find run whole on the window's thread.
TEST_F(PurchaseScreen, FindAndOpeningShowTheFirstScreenThenEveryRowFromBesideTheWindow)
{
    auto codes = [](CPurchaseDlg& dlg) {
        QStringList list;
        for (int r = 1; r < dlg.m_catalog.m_nRows; ++r)
            list << dlg.m_catalog.CellText(r, 1);
        return list;
    };
    // Lets the window's events run until the catalogue is complete. The limit of 20000 rounds with
    // a millisecond of sleep turns a fill that does not end into a failed test after some twenty
    // seconds.
    auto settle = [](CPurchaseDlg& dlg) {
        for (int i = 0; i < 20000 && dlg.IsCatalogFilling(); ++i) {
            QCoreApplication::processEvents();
            QThread::msleep(1);
        }
        return !dlg.IsCatalogFilling();
    };
    CPurchaseDlg dlg;
    dlg.m_strMode = U("进货单");
    // Has to be set before OnInitDialog, because the opening itself already fills the catalogue in
    // two stages.
    dlg.m_nFirstCatalogRows = 1;
    dlg.OnInitDialog();
    EXPECT_EQ(codes(dlg), QStringList{m_a});
    EXPECT_TRUE(dlg.IsCatalogFilling());
    ASSERT_TRUE(settle(dlg));
    EXPECT_EQ(codes(dlg), (QStringList{m_a, m_b, m_c, m_d}));

    auto whole = Open();
    // Zero switches the first screen off: a find on this window is complete when OnFind returns,
    // and serves as the reference for the other one.
    whole->m_nFirstCatalogRows = 0;
    // The first screen consists of 螺丝 alone, so firstScreen says whether that product matches.
    // 螺，红色 gives 0 since its note is empty, and 个 gives 1 since that is its unit.
    const struct {
        const char* key;
        int firstScreen; // rows found among the first screen's product
    } cases[] = {{"螺", 1}, {"螺，红色", 0}, {"垫片；松木", 0}, {"没有", 0}, {"个", 1}};
    for (const auto& c : cases) {
        whole->Edit(CPurchaseDlg::IDC_FIND)->setText(U(c.key));
        whole->OnFind();
        ASSERT_FALSE(whole->IsCatalogFilling()) << c.key;
        dlg.Edit(CPurchaseDlg::IDC_FIND)->setText(U(c.key));
        dlg.OnFind();
        EXPECT_EQ(dlg.m_catalog.m_nRows - 1, c.firstScreen) << c.key;
        EXPECT_TRUE(dlg.IsCatalogFilling()) << c.key;
        ASSERT_TRUE(settle(dlg)) << c.key;
        EXPECT_EQ(codes(dlg), codes(*whole)) << c.key;
        // A find with hits selects the first row; with none, no row below the heading is chosen.
        EXPECT_EQ(dlg.m_catalog.ChosenRow(), codes(*whole).isEmpty() ? 0 : 1) << c.key;
    }
    // a product taken from the search's rows makes its line
    dlg.Check(CPurchaseDlg::IDC_POPUP)->setChecked(false);
    dlg.UpdateData(true);
    // The last search was 个, which also finds 垫片. That row was not on the first screen, so the
    // click proves that rows added later can be taken too.
    Click(dlg, m_c);
    ASSERT_EQ(dlg.m_lines.size(), 1);
    EXPECT_EQ(dlg.m_lines[0].Cell(3), m_c);
}

TEST_F(PurchaseScreen, OperatorSeesOnlyHisWarehouses)
{
    // The warehouse bits count from 0, so bit 1 is 仓库2 and 松木 is the single product left.
    g_nRights = RIGHT_RECEIPT | WarehouseBit(1);
    theApp.m_strUser = U("王五");
    auto dlg = Open();
    EXPECT_EQ(dlg->m_catalog.m_nRows - 1, 1);
    EXPECT_EQ(dlg->m_catalog.CellText(1, 1), m_d);
    EXPECT_FALSE(dlg->Check(CPurchaseDlg::IDC_STOCK_UP)->isEnabled());
    // The operator gets a category file under his own name, with the branch of the other warehouse
    // removed.
    const QStringList copy = TextFile::ReadLines(m_home.File(U("王五产品类别.txt")));
    EXPECT_EQ(copy, (QStringList{U("全部"), U(" 仓库2"), U("  木材")}));

    // current warehouse outside his rights: nothing
    theApp.m_strWarehouseCode = U("001");
    // The rights cover 仓库2 and the current warehouse is 仓库1; the list shows what satisfies both,
    // which is nothing.
    auto other = Open();
    EXPECT_EQ(other->m_catalog.m_nRows - 1, 0);
    theApp.m_strWarehouseCode.clear();

    g_nRights = RIGHT_SALES;
    auto refused = Open();
    EXPECT_TRUE(m_messages.contains(U("无此操作权限!")));
}

// OnOK is the button for a new product here, not a way to close. It needs a category, asks before
// adding a second product of the same name and specification, and then puts the new product on the
// bill.
TEST_F(PurchaseScreen, NewProductGoesAfterTheSelectedRow)
{
    auto dlg = Open();
    dlg->OnOK();
    EXPECT_EQ(m_messages.value(0), U("请选择一个类别!"));
    dlg->m_strCurCategory = U("仓库1五金");
    dlg->m_catalog.ChooseRow(RowOf(*dlg, m_a));
    CProductDetailDlg::SetModalHook([](CProductDetailDlg& d) {
        qobject_cast<QLineEdit*>(FindDlgItem(&d, 1052))->setText(U("螺丝"));
        qobject_cast<QLineEdit*>(FindDlgItem(&d, 1053))->setText(U("M4"));
        return int(IDOK);
    });
    m_nAnswer = IDNO;
    dlg->OnOK();
    EXPECT_TRUE(m_messages.contains(U("“仓库1五金”中已有“螺丝M4”,还要增加吗?")));
    EXPECT_EQ(Count(U("产品")), 4);
    m_nAnswer = IDYES;
    dlg->OnOK();
    EXPECT_EQ(Count(U("产品")), 5);
    // The newest product has the highest code. Its 序号 is 11, one more than the selected row's 10,
    // so it sorts before 螺母 with 20.
    EXPECT_EQ(Value(U("SELECT 序号 FROM 产品 ORDER BY 产品编码 DESC")).toInt(), 11);
    ASSERT_EQ(dlg->m_lines.size(), 1);
    EXPECT_EQ(dlg->m_lines[0].Cell(5), U("螺丝(M4)"));
    EXPECT_EQ(dlg->m_lines[0].Cell(9), QString()); // no price
}

// The boxes are set first and the handler is called afterwards, as a click would do. Cash reaches
// back into lines already on the bill, releases credit and locks the advance.
TEST_F(PurchaseScreen, PaymentSwitches)
{
    auto dlg = Open();
    dlg->Check(CPurchaseDlg::IDC_POPUP)->setChecked(false);
    Click(*dlg, m_a);
    dlg->Check(CPurchaseDlg::IDC_CASH)->setChecked(true);
    dlg->OnCash();
    EXPECT_EQ(dlg->m_lines[0].Cell(11), U("现金"));
    EXPECT_FALSE(dlg->Check(CPurchaseDlg::IDC_CREDIT)->isChecked());
    EXPECT_FALSE(dlg->Edit(CPurchaseDlg::IDC_PREPAY)->isEnabled());
    dlg->Edit(CPurchaseDlg::IDC_DOC_NO)->setText(U("1234567"));
    dlg->Check(CPurchaseDlg::IDC_ORDER_NO)->setChecked(true);
    // Switching to order numbers cuts a number that is already there without a word; the message
    // further down comes when a long one is entered while the switch is on.
    dlg->OnOrderNo();
    EXPECT_EQ(dlg->Edit(CPurchaseDlg::IDC_DOC_NO)->text(), U("123456"));
    dlg->Edit(CPurchaseDlg::IDC_DOC_NO)->setText(U("1234567"));
    dlg->OnDocNoChange();
    EXPECT_EQ(m_messages.value(m_messages.size() - 1), U("订单号长度不能大于6"));
}

TEST_F(PurchaseScreen, PrintsTheThreeFormsToPdf)
{
    CPrintParamDlg::SetModalHook([](CPrintParamDlg&) { return int(IDOK); });
    auto pdfText = [&](const QString& name) { return TestFiles::PdfText(m_home.File(name), true); };
    struct Form {
        const char* mode;
        const char* file;
    } forms[] = {{"进货单", "receipt.pdf"}, {"外购单", "outsourced.pdf"}, {"采购单", "order.pdf"}};
    for (const Form& f : forms) {
        // The printer is kept in a global. Dropping it makes each form ask the dialog hook again,
        // which names a new output file.
        g_hPrintDC.reset();
        SetPrinterDialogHook([this, f](QPrinter& printer) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(m_home.File(U(f.file)));
            return true;
        });
        auto dlg = Open(U(f.mode));
        dlg->Check(CPurchaseDlg::IDC_POPUP)->setChecked(false);
        dlg->Check(CPurchaseDlg::IDC_ROUND)->setChecked(false);
        dlg->UpdateData(true);
        Click(*dlg, m_a);
        // The column of the quantity depends on the mode, so it is taken from the layout. 175 × 2
        // is 350, and the deposit of 100 leaves the 250 expected on the receipt.
        dlg->m_lines[0].SetCell(dlg->Layout().qty, U("175"));
        dlg->RefreshLineGrid();
        dlg->Edit(CPurchaseDlg::IDC_DEPOSIT)->setText(U("100"));
        dlg->OnPrint();
        ASSERT_TRUE(QFile::exists(m_home.File(U(f.file)))) << f.mode;
        const QString text = pdfText(U(f.file));
        if (QString::fromUtf8(f.mode) == U("进货单")) {
            EXPECT_TRUE(text.contains(U("已付款：100元"))) << text.toStdString();
            EXPECT_TRUE(text.contains(U("余款：250元"))) << text.toStdString();
            EXPECT_TRUE(text.contains(U("№:001-") + dlg->m_strCode.rightJustified(6, QLatin1Char('0'))))
                << text.toStdString();
        } else {
            // the printer clips the text line to the table's width
            EXPECT_TRUE(text.contains(U("供应商:甲供应商")) && text.contains(U("No:"))) << text.toStdString();
        }
        // The remark and amount handed to the printing code through globals must be empty again,
        // or they would show up on the next form.
        EXPECT_TRUE(g_strPrintRemark.isEmpty());
        EXPECT_EQ(g_dPrintAmount, 0);
    }
    SetPrinterDialogHook({});
    CPrintParamDlg::SetModalHook({});
    g_hPrintDC.reset();
}

// A picture of the goods-receipt screen with two lines, for a run under a virtual X server
// with VENDARON_SCREENSHOT naming the picture file (disabled in the normal run).
TEST_F(PurchaseScreen, DISABLED_SavesAPictureOfTheReceiptScreen)
{
    const QString path = QString::fromLocal8Bit(qgetenv("VENDARON_SCREENSHOT"));
    ASSERT_FALSE(path.isEmpty()) << "VENDARON_SCREENSHOT names the picture file";
    auto dlg = Open();
    dlg->Check(CPurchaseDlg::IDC_POPUP)->setChecked(false);
    Click(*dlg, m_a);
    Click(*dlg, m_b);
    dlg->resize(1100, 700);
    dlg->show();
    // Several rounds of events, because one round of painting and layout can queue the next.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    {
        const QImage shot = dlg->grab().toImage();
        EXPECT_TRUE(OnScreen::ShowsItsLists(shot, dlg.get())) << "the screen's lists are drawn";
        ASSERT_TRUE(shot.save(path));
    }
    dlg->hide();
}

TEST_F(PurchaseScreen, BankPaymentIsPostedAndTheNextOpeningStartsWithoutBank)
{
    SetCash(1000);
    Db().Execute(U("UPDATE 收支明细表0 SET 活期=500 WHERE 收支类别='合计项'"));
    auto dlg = Open();
    dlg->Check(CPurchaseDlg::IDC_POPUP)->setChecked(false);
    Click(*dlg, m_a);
    // A cancelled bank choice must undo the tick and free the cash box again; otherwise the bill
    // would claim a bank payment without a bank.
    CSelectBankDlg::SetModalHook([](CSelectBankDlg&) { return IDCANCEL; });
    dlg->Check(CPurchaseDlg::IDC_BANK)->setChecked(true);
    dlg->OnBank();
    EXPECT_FALSE(dlg->Check(CPurchaseDlg::IDC_BANK)->isChecked());
    EXPECT_TRUE(dlg->Check(CPurchaseDlg::IDC_CASH)->isEnabled());
    CSelectBankDlg::SetModalHook([](CSelectBankDlg& b) {
        b.Radio(0)->setChecked(true);
        return IDOK;
    });
    dlg->Check(CPurchaseDlg::IDC_BANK)->setChecked(true);
    dlg->OnBank();
    CSelectBankDlg::SetModalHook({});
    EXPECT_EQ(dlg->Check(CPurchaseDlg::IDC_BANK)->text(), U("工行"));
    // The line still says 现金 although a bank pays; the bank is named on the check box and in the
    // journal.
    EXPECT_EQ(dlg->m_lines[0].Cell(11), U("现金"));
    dlg->OnCancel();
    EXPECT_TRUE(m_messages.contains(U("确实从“工行”支出2.00元吗?")));
    // The bank balance of 500 pays the one line of 2.00.
    EXPECT_EQ(Num(U("SELECT 活期 FROM 收支明细表0")), 498);
    EXPECT_EQ(Value(U("SELECT 备注 FROM 收支明细表 ORDER BY 收支编码 DESC")).toString(), U("工行余额:498.00"));
    const QByteArray settings = m_home.ReadBytes(U("进货配置.txt"));
    EXPECT_EQ(settings.split('\n').value(5), QByteArray("1\r\r")); // 银行 as it was
    auto next = Open();
    EXPECT_FALSE(next->Check(CPurchaseDlg::IDC_BANK)->isChecked());
    EXPECT_TRUE(next->Check(CPurchaseDlg::IDC_CASH)->isChecked());
}
