// The line-item card: amount recalculation, units, 件数明细, length checks, parties and
// the points that a confirmed line gives its party.
#include "PurchaseFixture.h"

#include "purchasing/LineItemDlg.h"
#include "purchasing/LineItemRules.h"

#include <QComboBox>
#include <QLineEdit>

using namespace LineItem;

namespace {

// Tests the rules behind a line-item card in two layers. The first group calls free functions on a
// plain CLineItemData, which Recalc, StartRecord and SwitchUnit change in place, so no account set
// is needed. The LineItemDb group runs on the purchase fixture's database and follows a party from
// lookup, through its points and discount, to the dialog. Confirming a card only leaves a credit
// in m_credit; points reach the party's row through a separate ApplyPartyCredit.
CLineItemData Line(int keep, double q, double p, double a, double discount = 0)
{
    CLineItemData d;
    d.m_nKeepMode = keep;
    d.m_dQuantity = q;
    d.m_dPrice = p;
    d.m_dAmount = a;
    d.m_dDiscount = discount;
    return d;
}

} // namespace

TEST(LineItemRules, RecalculationFollowsTheKeepMode)
{
    // Each row holds the values before, the field typed into and the values after. A discount is
    // in tenths and 0 means none: 3 × 10 with 8 gives 24, without it 30. Modes 0 and 1 let an
    // edited amount drive price or quantity; mode 2 holds the amount, so 50 over quantity 4 gives
    // price 12.5.
    struct Case {
        int keep;
        double q, p, a, discount;
        Edited field;
        double q2, p2, a2;
    } cases[] = {
        {0, 2, 10, 30, 0, Edited::Amount, 2, 15, 30},   // 金额 30 gives 单价 15
        {0, 2, 10, 32, 8, Edited::Amount, 2, 20, 32},   // with 打折 8: 32 / (2 × 0.8)
        {1, 2, 10, 35, 0, Edited::Amount, 3.5, 10, 35}, // 金额 35 gives 数量 3.5
        {2, 4, 10, 50, 0, Edited::Quantity, 4, 12.5, 50}, // 数量 4 gives 单价 12.5
        {0, 3, 10, 0, 0, Edited::Quantity, 3, 10, 30},
        {0, 3, 10, 0, 8, Edited::Price, 3, 10, 24},
        {0, 0, 10, 30, 0, Edited::Amount, 0, 10, 30},   // a zero divisor keeps the values
        {2, 4, 0, 50, 0, Edited::Price, 4, 0, 50},
    };
    for (const Case& c : cases) {
        CLineItemData d = Line(c.keep, c.q, c.p, c.a, c.discount);
        // Recalc overwrites its argument, so all three numbers are compared, including those that
        // must not move.
        Recalc(d, c.field);
        EXPECT_DOUBLE_EQ(d.m_dQuantity, c.q2) << c.keep << " " << int(c.field);
        EXPECT_DOUBLE_EQ(d.m_dPrice, c.p2) << c.keep << " " << int(c.field);
        EXPECT_DOUBLE_EQ(d.m_dAmount, c.a2) << c.keep << " " << int(c.field);
    }
}

TEST(LineItemRules, PartlyTypedDecimalsDoNotRecalculate)
{
    EXPECT_FALSE(TextTriggersRecalc(Edited::Price, U("12.")));
    // 1.05 passes through this text while it is typed, so acting on it would recalculate too
    // early.
    EXPECT_FALSE(TextTriggersRecalc(Edited::Quantity, U("1.0")));
    EXPECT_TRUE(TextTriggersRecalc(Edited::Quantity, U("1.05")));
    EXPECT_FALSE(TextTriggersRecalc(Edited::Amount, U("-")));
    EXPECT_TRUE(TextTriggersRecalc(Edited::Quantity, U("3-")));
    EXPECT_FALSE(TextTriggersRecalc(Edited::Quantity, U("")));
}

TEST(LineItemRules, OpeningSetsOneAtThePriceAndUnitsConvertFromTheBase)
{
    CLineItemData d;
    // StartRecord discards this 7: the card opens at quantity 1, with amount 1 × 2.
    d.m_dQuantity = 7;
    d.m_dPrice = 2;
    d.m_strUnit1 = U("个");
    d.m_strUnit2 = U("盒");
    d.m_strUnit3 = U("箱");
    d.m_dUnitRate2 = 10;
    d.m_dUnitRate3 = 120;
    StartRecord(d);
    EXPECT_EQ(d.m_dQuantity, 1);
    EXPECT_EQ(d.m_dAmount, 2);
    SwitchUnit(d, U("箱"));
    EXPECT_DOUBLE_EQ(d.m_dPrice, 240);
    // Conversion starts from the base price, not the price shown: 2 × 10 = 24 would need a base of
    // 2.4, so the amounts below pin the factor actually applied to the opening price.
    SwitchUnit(d, U("盒"));
    // The middle unit's price comes from both factors: 2 × 120 / 10 = 24, so 10 counts middle
    // units in a large one, not base units in a middle one.
    EXPECT_DOUBLE_EQ(d.m_dPrice, 24);
    EXPECT_DOUBLE_EQ(d.m_dAmount, 24);
    SwitchUnit(d, U("个"));
    EXPECT_DOUBLE_EQ(d.m_dPrice, 2);

    d.m_dUnitRate2 = 0; // a zero factor converts nothing
    SwitchUnit(d, U("盒"));
    EXPECT_DOUBLE_EQ(d.m_dPrice, 2);
}

TEST(LineItemRules, BadPiecesMessageNamesThePart)
{
    EXPECT_EQ(BadPiecesText(U("x")), U("x有非法数字！\r\n\r\n“件数明细”中只能输入类似“1+2+3+”这样的内容！"));
}

TEST(LineItemRules, LengthChecksComeInTheirOrder)
{
    CLineItemData d;
    EXPECT_TRUE(CheckLengths(d).isEmpty());
    d.m_strEmployee = U("12345678901");
    EXPECT_EQ(CheckLengths(d), U("员工姓名长度不能大于10！"));
    // The employee set above is still too long, so this also shows that the unit is checked first.
    d.m_strUnit = U("立方米x"); // 7 bytes
    EXPECT_EQ(CheckLengths(d), U("单位长度不能大于6！"));
    // The reset removes the earlier faults, leaving only the party's length to be reported.
    d = {};
    d.m_strParty = U("一二三四五六七八九十一"); // 22 bytes
    EXPECT_EQ(CheckLengths(d), U("供应商长度不能大于20！"));
}

TEST(LineItemRules, SalesPassThroughQuestionNamesTheCost)
{
    CLineItemData d;
    d.m_bSalesMode = 1;
    d.m_strStore = U("现进现出");
    // The sum in the question is cost times quantity, 3.5 × 4 = 14.
    d.m_dCost = 3.5;
    d.m_dQuantity = 4;
    EXPECT_EQ(PassThroughQuestion(d), U("确实付出14元现金进货吗?\r\n\r\n如果不是的话，请重新选择存放地！"));
    d.m_bSalesMode = 0;
    EXPECT_TRUE(PassThroughQuestion(d).isEmpty());
}

// Adds nothing to PurchaseFixture, whose SetUp leaves warehouse 001 loaded and administrator
// rights in force.
class LineItemDb : public PurchaseFixture {};

TEST_F(LineItemDb, PartiesByCategoryAndPinyinTakeTheTextLiterally)
{
    Insert("供应商", {{"供应商类别", U("木材/松木")}, {"供应商", U("甲")}, {"拼音码", U("ja")}});
    // The underscore is the point of this code: read as an SQL wildcard, y_ would also find yb
    // below, and y% would find both.
    Insert("供应商", {{"供应商类别", U("木材/杉木")}, {"供应商", U("乙")}, {"拼音码", U("y_")}});
    Insert("供应商", {{"供应商类别", U("五金")}, {"供应商", U("丙")}, {"拼音码", U("yb")}});
    // A category takes in its subcategories, and an empty one takes in every supplier.
    EXPECT_EQ(PartiesOfCategory(Db(), false, U("木材")), (QStringList{U("甲"), U("乙")}));
    EXPECT_EQ(PartiesOfCategory(Db(), false, {}).size(), 3);
    EXPECT_EQ(PartiesOfPinyin(Db(), false, U("y_")), QStringList{U("乙")});
    EXPECT_EQ(PartiesOfPinyin(Db(), false, U("y%")), QStringList{});
}

TEST_F(LineItemDb, CreditOfAChosenSupplierIsWrittenOnlyWhenApplied)
{
    Insert("供应商", {{"供应商", U("甲")}, {"积分", 5.0}, {"打折", 8.0}});
    double points = 0, discount = 0;
    ASSERT_TRUE(LoadPartyTerms(Db(), false, U("甲"), &points, &discount));
    EXPECT_EQ(points, 5);
    EXPECT_EQ(discount, 8);

    CLineItemData d;
    d.m_strParty = U("甲");
    d.m_dQuantity = 2;
    d.m_dPrice = 10;
    d.m_dDiscount = discount;
    Recalc(d, Edited::Quantity);
    EXPECT_DOUBLE_EQ(d.m_dAmount, 16);
    // Only builds the credit. The 16 of the line is added to the stored 5 when it is applied,
    // giving 21.
    const PartyCredit c = MakeCredit(d);
    EXPECT_EQ(Num(U("SELECT 积分 FROM 供应商 WHERE 供应商='甲'")), 5);
    ApplyPartyCredit(Db(), c);
    EXPECT_EQ(Num(U("SELECT 积分 FROM 供应商 WHERE 供应商='甲'")), 21);

    // an unknown name becomes a bare row
    ApplyPartyCredit(Db(), PartyCredit{true, U("新客"), 30, 9});
    // The true flag sends the credit to the customer table instead of the suppliers.
    EXPECT_EQ(Num(U("SELECT 积分 FROM 客户 WHERE 客户名='新客'")), 30);
    EXPECT_EQ(Num(U("SELECT 打折 FROM 客户 WHERE 客户名='新客'")), 9);
}

TEST_F(LineItemDb, CardOpensAtOneAndConfirmsWithoutWriting)
{
    Insert("供应商", {{"供应商", U("甲")}, {"积分", 1.0}});
    Insert("员工", {{"姓名", U("李四")}, {"顺序", 1}});
    CLineItemDlg dlg;
    dlg.m_strParty = U("甲");
    dlg.m_dPrice = 2;
    dlg.m_dQuantity = 9;
    dlg.m_strUnit1 = U("个");
    dlg.m_strUnit = U("个");
    dlg.m_strDefaultStore = U("仓库1");
    // The hook plays the operator inside DoModal: it edits, tries an OK that is refused, corrects
    // the name and ends with IDOK.
    CLineItemDlg::SetModalHook([](CLineItemDlg& d) {
        EXPECT_EQ(d.Edit(CLineItemDlg::IDC_QUANTITY)->text(), U("1"));
        EXPECT_EQ(d.Combo(CLineItemDlg::IDC_STORE)->currentText(), U("仓库1"));
        EXPECT_EQ(d.Combo(CLineItemDlg::IDC_PARTY)->currentText(), U("甲"));
        d.Edit(CLineItemDlg::IDC_QUANTITY)->setText(U("3"));
        d.OnQuantityChange();
        EXPECT_EQ(d.Edit(CLineItemDlg::IDC_AMOUNT)->text(), U("6"));
        d.Combo(CLineItemDlg::IDC_EMPLOYEE)->setEditText(U("12345678901"));
        d.OnOK(); // refused: the employee is too long
        d.Combo(CLineItemDlg::IDC_EMPLOYEE)->setEditText(U("李四"));
        return IDOK;
    });
    const int result = dlg.DoModal();
    // The hook is static, so it would otherwise stay in place for later dialogs.
    CLineItemDlg::SetModalHook({});
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(m_messages, QStringList{U("员工姓名长度不能大于10！")});
    EXPECT_EQ(dlg.m_dQuantity, 3);
    EXPECT_EQ(dlg.m_strStore, U("仓库1"));
    EXPECT_EQ(dlg.m_credit.party, U("甲"));
    EXPECT_EQ(dlg.m_credit.amount, 6);
    EXPECT_EQ(Num(U("SELECT 积分 FROM 供应商 WHERE 供应商='甲'")), 1); // nothing written yet
}

TEST_F(LineItemDb, SalesCardWithoutWarehousesStartsOnTheShopUnlessPellor)
{
    Db().Execute(U("DELETE FROM 仓库"));
    // The warehouse tables are held in theApp, so deleting the rows needs a reload to take effect.
    theApp.LoadWarehouseTables();
    for (const auto& [company, expected] : {std::pair{U("某公司"), U("门店")}, std::pair{U("Pellor家具"), U("仓库")}}) {
        theApp.m_strCompany = company;
        CLineItemDlg dlg;
        dlg.m_bSalesMode = 1;
        dlg.OnInitDialog();
        EXPECT_EQ(dlg.Combo(CLineItemDlg::IDC_STORE)->currentText(), expected);
        EXPECT_EQ(dlg.windowTitle(), U("销货明细"));
    }
    theApp.m_strCompany.clear();
}

TEST_F(LineItemDb, CostShowsForAnOperatorOnlyOnPassThroughLines)
{
    g_nRights = RIGHT_RECEIPT;
    CLineItemDlg dlg;
    dlg.OnInitDialog();
    QWidget* cost = dlg.Item(CLineItemDlg::IDC_COST);
    // isHidden reports the item's own state; isVisible would also need the dialog on screen.
    EXPECT_TRUE(cost->isHidden());
    EXPECT_TRUE(dlg.Item(CLineItemDlg::IDC_PROFIT)->isHidden());
    QComboBox* store = dlg.Combo(CLineItemDlg::IDC_STORE);
    store->setCurrentIndex(store->findText(U("现进现出")));
    dlg.OnStoreChange();
    EXPECT_FALSE(cost->isHidden());
    store->setCurrentIndex(store->findText(U("仓库1")));
    dlg.OnStoreChange();
    // Leaving the pass-through store hides the cost again.
    EXPECT_TRUE(cost->isHidden());
}
