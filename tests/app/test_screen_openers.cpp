// The screens one business folder opens in another go through common/ScreenOpeners: the
// application registers every entry with the real screen, and an entry not registered
// does nothing and answers "cancelled".
#include "app/ScreenOpenerRegistry.h"
#include "common/ScreenOpeners.h"
#include "finance/SelectBankDlg.h"
#include "masterdata/ProductDetailDlg.h"
#include "save/LineItemRecord.h"
#include "save/NewParty.h"
#include "save/ProductRecord.h"
#include "support/AppFixture.h"
#include "support/ScreenOpenerScope.h"
#include "support/Utf8Text.h"

#include <QRadioButton>

#include <functional>
#include <iterator>
#include <utility>

namespace {

class ScreenOpenersTest : public AppFixture {
protected:
    void TearDown() override
    {
        CProductDetailDlg::SetModalHook({});
        CSelectBankDlg::SetModalHook({});
        AppFixture::TearDown();
    }
    ScreenOpenerScope m_openers;
};

} // namespace

TEST_F(ScreenOpenersTest, TheApplicationRegistersEveryEntry)
{
    *m_openers = {};
    RegisterScreenOpeners();
    const ScreenOpeners::Entries& e = ScreenOpeners::Registered();
    const std::pair<const char*, bool> entries[] = {
        {"editProductCard", bool(e.editProductCard)},       {"editNewParty", bool(e.editNewParty)},
        {"openBaseTable", bool(e.openBaseTable)},           {"openSlipQuery", bool(e.openSlipQuery)},
        {"showProcessDiagram", bool(e.showProcessDiagram)}, {"showHomeView", bool(e.showHomeView)},
        {"openWarehouseStock", bool(e.openWarehouseStock)}, {"openStockQuery", bool(e.openStockQuery)},
        {"chooseBank", bool(e.chooseBank)},                 {"openSimpleTable", bool(e.openSimpleTable)},
        {"editLineItem", bool(e.editLineItem)},             {"openTradeHistory", bool(e.openTradeHistory)},
        {"openProductSplit", bool(e.openProductSplit)},     {"openOrderEntry", bool(e.openOrderEntry)},
        {"editProductionLine", bool(e.editProductionLine)}, {"printProductionSheet", bool(e.printProductionSheet)},
        {"openCostScreen", bool(e.openCostScreen)},
    };
    static_assert(sizeof(ScreenOpeners::Entries) == std::size(entries) * sizeof(std::function<void()>),
                  "a new entry is registered and listed here");
    for (const auto& [name, registered] : entries)
        EXPECT_TRUE(registered) << name;
}

// 新产品 of the stock bill (and of the purchase, sales and cost screens) asks for the
// product card of masterdata: the card opens on the values passed and hands back what was
// typed after OK, nothing after Cancel.
TEST_F(ScreenOpenersTest, TheProductCardRequestedReachesTheMasterdataCard)
{
    RegisterScreenOpeners();
    QString shownCategory;
    CProductDetailDlg::SetModalHook([&](CProductDetailDlg& card) {
        shownCategory = card.m_strCategory;
        card.m_strName = U("书桌");
        card.m_strWarehouseCode = U("001");
        card.UpdateData(false);
        return int(IDOK);
    });
    CProductDetailData product;
    product.m_strCategory = U("W1柜类");
    ASSERT_TRUE(ScreenOpeners::EditProductCard(nullptr, product));
    EXPECT_EQ(shownCategory, U("W1柜类"));
    EXPECT_EQ(product.m_strName, U("书桌"));

    CProductDetailDlg::SetModalHook([](CProductDetailDlg& card) {
        card.m_strName = U("椅子");
        return int(IDCANCEL);
    });
    EXPECT_FALSE(ScreenOpeners::EditProductCard(nullptr, product));
    EXPECT_EQ(product.m_strName, U("书桌"));
}

// 银行 of the purchase, sales and bill query screens: the chosen bank's index, -1 after Cancel.
TEST_F(ScreenOpenersTest, TheBankChoiceAnswersTheChosenBank)
{
    RegisterScreenOpeners();
    CSelectBankDlg::SetModalHook([](CSelectBankDlg& dlg) {
        dlg.Radio(2)->setChecked(true);
        return int(IDOK);
    });
    EXPECT_EQ(ScreenOpeners::ChooseBank(nullptr), 2);
    CSelectBankDlg::SetModalHook([](CSelectBankDlg&) { return int(IDCANCEL); });
    EXPECT_EQ(ScreenOpeners::ChooseBank(nullptr), -1);
}

// A program that links one folder alone registers nothing: every call does nothing and
// answers "cancelled", leaving what it was given as it was.
TEST_F(ScreenOpenersTest, AnEntryNotRegisteredAnswersCancelled)
{
    *m_openers = {};
    CProductDetailData product;
    product.m_strName = U("书桌");
    EXPECT_FALSE(ScreenOpeners::EditProductCard(nullptr, product));
    EXPECT_EQ(product.m_strName, U("书桌"));
    BaseData::NewParty party;
    EXPECT_FALSE(ScreenOpeners::EditNewParty(nullptr, U("客户"), U("新客户"), party));
    EXPECT_TRUE(party.name.isEmpty());
    EXPECT_FALSE(ScreenOpeners::OpenBaseTable(nullptr, U("客户")));
    EXPECT_FALSE(ScreenOpeners::OpenSlipQuery(nullptr, U("销售单查询"), U("销货单"), U("甲")));
    EXPECT_FALSE(ScreenOpeners::ShowProcessDiagram(nullptr));
    EXPECT_FALSE(ScreenOpeners::ShowHomeView(nullptr));
    EXPECT_FALSE(ScreenOpeners::OpenWarehouseStock(nullptr, U("一号仓"), U("001")));
    EXPECT_FALSE(ScreenOpeners::OpenStockQuery(nullptr, {}));
    EXPECT_EQ(ScreenOpeners::ChooseBank(nullptr), -1);
    EXPECT_FALSE(ScreenOpeners::OpenSimpleTable(nullptr, U("售后登计表")));
    CLineItemData line;
    line.m_dQuantity = 3;
    EXPECT_FALSE(ScreenOpeners::EditLineItem(nullptr, line));
    EXPECT_EQ(line.m_dQuantity, 3);
    EXPECT_FALSE(ScreenOpeners::OpenTradeHistory(nullptr, 7));
    EXPECT_FALSE(ScreenOpeners::OpenProductSplit(nullptr, U("7"), U("沙发")));
    QString code = U("42");
    EXPECT_FALSE(ScreenOpeners::OpenOrderEntry(nullptr, U("销售单"), code));
    EXPECT_EQ(code, U("42"));
    PROD_LINE_TEXTS texts;
    EXPECT_FALSE(ScreenOpeners::EditProductionLine(nullptr, texts));
    EXPECT_FALSE(ScreenOpeners::PrintProductionSheet(nullptr, {}));
    EXPECT_FALSE(ScreenOpeners::OpenCostScreen(nullptr));
}

// A bank entry that answers an index out of the five banks counts as cancelled.
TEST_F(ScreenOpenersTest, ABankOutOfRangeIsNoChoice)
{
    for (int answer : {-1, 5, 99}) {
        m_openers->chooseBank = [answer](QWidget*) { return answer; };
        EXPECT_EQ(ScreenOpeners::ChooseBank(nullptr), -1) << answer;
    }
}
