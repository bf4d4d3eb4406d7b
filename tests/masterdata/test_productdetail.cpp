// The product record editor's checks, unit list and default unit.
#include "core/Gbk.h"
#include "core/LoginService.h"
#include "masterdata/ProductDetailRules.h"
#include "support/AppFixture.h"
#include "support/TableQuestions.h"
#include "support/Utf8Text.h"

namespace {

// A card that passes the checks, so a test can spoil one member and know what caused the refusal.
// The warehouse code is filled because an empty one is refused when trading is false.
CProductDetailData Valid()
{
    CProductDetailData d;
    d.m_strCategory = U("成品柜类");
    d.m_strName = U("衣柜");
    d.m_strUnit = U("个");
    d.m_strWarehouseCode = U("001");
    d.m_strLastCost = U("10");
    return d;
}

using Member = QString CProductDetailData::*;

class ProductDetailTest : public AppFixture {
protected:
    // The checks as the editor shows them: the warnings asked through the questions, then the
    // outcome's notices and message, all in m_messages; true when they passed. A refusal
    // leaves the outcome Refused.
    bool Check(CProductDetailData& d, bool trading)
    {
        std::deque<int> answers;
        CTableQuestions ask(&m_messages, &answers, &m_nAnswer);
        const CSaveOutcome outcome = CheckProductDetail(d, trading, ask);
        // The questions have already put their warnings into m_messages during the check, so
        // appending the notices and then the message keeps the order in which the operator sees
        // them.
        m_messages << outcome.notices;
        if (!outcome.message.isEmpty())
            m_messages << outcome.message;
        // Guards against a third kind of outcome, which would otherwise pass for an ordinary
        // refusal because Check returns just true or false.
        EXPECT_TRUE(outcome.Saved() || outcome == SaveStatus::Refused);
        return outcome.Saved();
    }
};

} // namespace

TEST_F(ProductDetailTest, ChecksInOrderWithTheirMessages)
{
    // The limits count bytes, with two for a Chinese character: 25 × 2 + 1 = 51 is one over the
    // limit of 50, although it is only 26 characters.
    const QString c51 = QString(25, QChar(u'柜')) + U("a");  // 51 bytes
    const QString c52 = QString(26, QChar(u'柜'));            // 52 bytes
    // One spoiled member with the single message it must give. Lengths go by bytes here too:
    // eleven characters of colour make 22, over 20, and the four of the middle unit make 8, over
    // 6. Only the empty warehouse code needs trading false; the other cases run with it true.
    struct Case {
        Member member;
        QString value;
        const char* message;
        bool trading;
    } cases[] = {
        {&CProductDetailData::m_strWarehouseCode, U(""), "仓库代号不能为空！", false},
        {&CProductDetailData::m_strColor, QString(11, QChar(u'红')), "颜色长度不能大于20！", true},
        {&CProductDetailData::m_strCostPrice, U("1a"), "成本价中有非数字字符!", true},
        {&CProductDetailData::m_strStoreBase, U("x"), "门店基数中有非数字字符!", true},
        {&CProductDetailData::m_strCategory, c51, "类别长度不能大于50！", true},
        {&CProductDetailData::m_strName, U("衣:柜"), "名称中不能有冒号(:)！", true},
        {&CProductDetailData::m_strName, c52, "名称长度不能大于50！", true},
        {&CProductDetailData::m_strUnitMax, U("1234567"), "单位长度不能大于6！", true},
        {&CProductDetailData::m_strUnitMid, U("箱子箱子"), "单位长度不能大于6！", true},
        {&CProductDetailData::m_strUnit, U("1234567"), "单位长度不能大于6！", true},
        {&CProductDetailData::m_strAlias, U("12345678901"), "产品代号长度不能大于10！", true},
        {&CProductDetailData::m_strModel, c51, "规格型号长度不能大于50！", true},
        {&CProductDetailData::m_strMaker, c51, "生产厂家长度不能大于50！", true},
        {&CProductDetailData::m_strPinyin, QString(31, QLatin1Char('y')), "拼音码长度不能大于30！", true},
        {&CProductDetailData::m_strRemark, c51, "备注长度不能大于50！", true},
        {&CProductDetailData::m_strProductNo, QString(251, QLatin1Char('1')), "产品编号长度不能大于250！", true},
        {&CProductDetailData::m_strWarehouseQty, U("3件"), "仓库数中有非数字字符!", true},
        {&CProductDetailData::m_strLastCost, U("1.2.3"), "进价中有非数字字符!", true},
        {&CProductDetailData::m_strRetailPrice, U("abc"), "零售价中有非数字字符!", true},
        {&CProductDetailData::m_strStoreQty, U("2 3"), "门店数中有非数字字符!", true},
        {&CProductDetailData::m_strUnitMidQty, U("十"), "系数1中有非数字字符!", true},
        {&CProductDetailData::m_strUnitBaseQty, U("1/2"), "系数2中有非数字字符!", true},
    };
    for (const Case& c : cases) {
        // A fresh card for each case, so the fault of the case before cannot be the one reported.
        CProductDetailData d = Valid();
        d.*c.member = c.value;
        m_messages.clear();
        EXPECT_FALSE(Check(d, c.trading)) << c.message;
        EXPECT_EQ(m_messages, QStringList{U(c.message)});
    }
    // the first failing check is the one reported
    CProductDetailData d = Valid();
    // Two faults at once: the colour is checked before the factor, and the check stops there, so
    // the factor's message must not appear.
    d.m_strColor = QString(11, QChar(u'红'));
    d.m_strUnitBaseQty = U("x");
    m_messages.clear();
    EXPECT_FALSE(Check(d, true));
    EXPECT_EQ(m_messages, QStringList{U("颜色长度不能大于20！")});
}

// One card is carried through the whole test, so what an earlier step sets still counts in the
// later ones.
TEST_F(ProductDetailTest, WhatPasses)
{
    CProductDetailData d = Valid();
    // The check writes the trimmed name back into the card, which is why Check takes it by
    // reference and the name is compared afterwards.
    d.m_strName = U("  衣柜 ");
    d.m_strCategory = QString(25, QChar(u'柜')); // exactly 50 bytes
    d.m_strSupplier = QString(300, QChar(u'供'));   // no check
    // With trading true an empty warehouse code passes; the same value is refused when it is
    // false.
    d.m_strWarehouseCode.clear();
    // An empty number is accepted as well, and so is the negative fraction below.
    d.m_strLastCost.clear();
    d.m_strStoreQty = U("-2.5");
    EXPECT_TRUE(Check(d, true));
    EXPECT_EQ(d.m_strName, U("衣柜"));
    EXPECT_TRUE(m_messages.isEmpty());

    // a long picture path warns and goes on
    d.m_strPicturePath = U("/") + QString(50, QLatin1Char('p'));
    // The path is 51 characters, one over the advised 50, yet this only warns and the check still
    // passes.
    EXPECT_TRUE(Check(d, true));
    EXPECT_EQ(m_messages, QStringList{U("图片文件名最好不大于50！")});

    // a lone "-" shows the number test's message, then the field's
    m_messages.clear();
    d.m_strRetailPrice = U("-");
    EXPECT_FALSE(Check(d, true));
    // The first message is skipped because it is the picture warning again: the long path is still
    // in the card.
    EXPECT_EQ(m_messages.mid(1), (QStringList{U("数字中只有一个'-'号"), U("零售价中有非数字字符!")}));
}

TEST_F(ProductDetailTest, UnitListAndDefaultUnit)
{
    const QString path = m_home.File(U("计量单位.txt"));
    // A unit file that does not exist reads as an empty list, not as an error.
    EXPECT_TRUE(ReadUnitList(path).isEmpty());
    // The file is GBK. Reading trims the spaces and drops the blank line but keeps the repeated
    // unit, so three entries come back in file order.
    m_home.WriteBytes(U("计量单位.txt"), Gbk::Encode(U(" 个 \r\n\r\n箱\r\n个\r\n")));
    const QStringList units = ReadUnitList(path);
    EXPECT_EQ(units, (QStringList{U("个"), U("箱"), U("个")}));
    // A product's unit that is in the list leaves the choices unchanged; one that is missing, even
    // an empty one, is put at the end so that it can still be shown as selected.
    EXPECT_EQ(UnitChoices(units, U("箱")), units);
    EXPECT_EQ(UnitChoices(units, U("支")).last(), U("支"));
    EXPECT_EQ(UnitChoices(units, U("")).last(), U(""));
    ASSERT_TRUE(AppendUnit(path, U("支")));
    EXPECT_EQ(ReadUnitList(path).last(), U("支"));

    ASSERT_TRUE(SetDefaultUnit(m_home.Dir(), U("套")));
    // Setting the default changes both the global and the file, and the file holds the bare unit
    // without a line end.
    EXPECT_EQ(g_strDefaultUnit, U("套"));
    EXPECT_EQ(m_home.ReadBytes(U("默认单位.txt")), Gbk::Encode(U("套")));
    ASSERT_TRUE(SetDefaultUnit(m_home.Dir(), U("")));
    EXPECT_TRUE(m_home.ReadBytes(U("默认单位.txt")).isEmpty());
    // The global outlives this test, so a usual unit is put back for the tests that run after it.
    g_strDefaultUnit = U("个");
}
