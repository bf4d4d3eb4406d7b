// The catalogue pane: the operator's tree copy, the query per edition, rights and current
// warehouse, the category filter, middle-unit notes, 查找 with AND/OR terms, narrowing
// while typing, and 增加新名称.
#include "SalesFixture.h"

#include "core/Gbk.h"
#include "db/DbErrors.h"
#include "db/RecordsetReader.h"
#include "save/LineItemRecord.h"
#include "support/SessionEnd.h"

#include <QElapsedTimer>
#include <QItemSelectionModel>
#include <QTableView>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace {

class SalesCatalogueTest : public SalesFixture {
protected:
    void SetUp() override
    {
        SalesFixture::SetUp();
        Warehouses({{"001", "成品仓"}, {"002", "配件仓"}, {"003", "原料仓"}});
        Insert({{"产品类别", U("成品仓沙发")}, {"产品名称", U("布艺沙发")}, {"规格型号", U("三人位")},
                {"零售价", 3880.0}, {"仓库代号", U("001")}, {"序号", 10}});
        Insert({{"产品类别", U("成品仓沙发")}, {"产品名称", U("真皮沙发")}, {"规格型号", U("转角")},
                {"零售价", 8800.0}, {"仓库代号", U("001")}, {"序号", 11}});
        Insert({{"产品类别", U("成品仓柜类")}, {"产品名称", U("书柜")}, {"备注", U("沙发配套")},
                {"仓库代号", U("001")}, {"序号", 12}});
        Insert({{"产品类别", U("配件仓")}, {"产品名称", U("铰链")}, {"规格型号", U("不锈钢")}, {"仓库代号", U("002")},
                {"序号", 20}});
        Insert({{"产品类别", U("原料仓")}, {"产品名称", U("实木板")}, {"仓库代号", U("003")}, {"序号", 30}});
    }
    static QStringList Names(BareBill& b)
    {
        QStringList names;
        for (int r = 1; r < b.m_cat.m_nRows; ++r)
            names << b.m_cat.CellText(r, PF_NAME);
        return names;
    }
};

} // namespace

TEST_F(SalesCatalogueTest, OperatorTreeCopyKeepsHisWarehouses)
{
    m_home.WriteBytes(U("产品类别.txt"), Gbk::Encode(U("全部\r\n 成品仓\r\n  沙发\r\n\r\n 配件仓\r\n  螺丝\r\n"
                                                       " 原料仓\r\n  木板\r\n 其它\r\n")));
    g_nRights = RIGHT_SALES | WarehouseBit(0) | WarehouseBit(2);
    BareBill b;
    b.m_strMode = U("销售单");
    ASSERT_TRUE(b.CheckRightsAndWarehouses(g_nRights));
    const QString file = b.PrepareTreeFile();
    EXPECT_EQ(file, m_home.File(U("张三产品类别.txt")));
    EXPECT_EQ(m_home.ReadBytes(U("张三产品类别.txt")),
              Gbk::Encode(U("全部\r\n 成品仓\r\n  沙发\r\n 原料仓\r\n  木板\r\n 其它\r\n")));

    // a name that cannot stand in a file name: no copy file, the same lines
    theApp.m_strUser = U("../x");
    const QString aside = b.PrepareTreeFile();
    EXPECT_FALSE(aside.startsWith(m_home.Dir()));
    QFile f(aside);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), Gbk::Encode(U("全部\r\n 成品仓\r\n  沙发\r\n 原料仓\r\n  木板\r\n 其它\r\n")));
    EXPECT_FALSE(QFile::exists(m_home.Dir() + U("../x产品类别.txt")));

    // the administrator loads the whole file; without a file there is no tree
    g_nRights = RIGHTS_ADMIN;
    theApp.m_strUser = U("张三");
    EXPECT_EQ(b.PrepareTreeFile(), m_home.File(U("产品类别.txt")));
    QFile::remove(m_home.File(U("产品类别.txt")));
    EXPECT_EQ(b.PrepareTreeFile(), U(""));
}

TEST_F(SalesCatalogueTest, QueryFollowsEditionRightsAndCurrentWarehouse)
{
    const QStringList all{U("布艺沙发"), U("真皮沙发"), U("书柜"), U("铰链"), U("实木板")};
    const struct {
        int trading;
        int rights;
        const char* mode;
        const char* current;
        QStringList names;
    } cases[] = {
        {1, RIGHTS_ADMIN, "销售单", "", all},
        {1, RIGHT_SALES | WarehouseBit(0) | WarehouseBit(2), "销售单", "", all},
        {0, RIGHT_SALES | WarehouseBit(0) | WarehouseBit(2), "销售单", "", {U("布艺沙发"), U("真皮沙发"), U("书柜"), U("实木板")}},
        {0, RIGHTS_ADMIN, "生产单", "", {U("布艺沙发"), U("真皮沙发"), U("书柜")}},
        {0, RIGHT_PRODUCTION | WarehouseBit(0) | WarehouseBit(1), "配件单", "", {U("布艺沙发"), U("真皮沙发"), U("书柜")}},
        {1, RIGHTS_ADMIN, "销售单", "002", {U("铰链")}},
    };
    for (const auto& c : cases) {
        theApp.m_bTradingEdition = c.trading;
        g_nRights = c.rights;
        theApp.m_strWarehouseCode = U(c.current);
        BareBill b;
        ASSERT_TRUE(Open(b, c.mode)) << c.mode << c.rights;
        EXPECT_EQ(Names(b), c.names) << c.mode << c.rights << c.trading;
        // the catalogue is not editable, six fixed columns, name column titled by its field
        EXPECT_FALSE(b.catalogue.GetCellsEditable());
        EXPECT_EQ(b.catalogue.GetHeaderCols(), 6);
    }
}

TEST_F(SalesCatalogueTest, CategoryFilterTakesThePathLiterally)
{
    Insert({{"产品类别", U("成品仓沙发'皮")}, {"产品名称", U("单人沙发")}, {"仓库代号", U("001")}, {"序号", 13}});
    Insert({{"产品类别", U("成品仓%")}, {"产品名称", U("百分")}, {"仓库代号", U("001")}, {"序号", 14}});
    BareBill b;
    ASSERT_TRUE(Open(b, "销售单"));
    b.FilterCategory(U("成品仓沙发"));
    EXPECT_EQ(Names(b), (QStringList{U("布艺沙发"), U("真皮沙发"), U("单人沙发")}));
    EXPECT_EQ(b.m_cat.ChosenRow(), 0); // a category listed chooses no product
    b.FilterCategory(U("成品仓沙发'皮"));
    EXPECT_EQ(Names(b), QStringList{U("单人沙发")});
    b.FilterCategory(U("成品仓%"));
    EXPECT_EQ(Names(b), QStringList{U("百分")});
    b.FilterCategory(U("无此类"));
    EXPECT_EQ(b.m_cat.m_nRows, 1);
    EXPECT_EQ(b.m_cat.ChosenRow(), 0);
    b.FilterCategory(U(""));
    EXPECT_EQ(b.m_cat.m_nRows, 8);
}

TEST_F(SalesCatalogueTest, MiddleUnitNotes)
{
    const struct {
        const char* note;
        const char* mid;
        double count, base;
        const char* result;
        bool skipped;
    } cases[] = {
        {"3箱,急", "箱", 125, 10, "12箱,急", false}, {"急", "箱", 125, 10, "12箱,急", false},
        {"3箱,急", "箱", 5, 10, "急", false},        {"3箱,急", "箱", 125, 0, "3箱,急", true},
        {"3箱,急", "", 125, 10, "3箱,急", true},     {"箱,急", "箱", 30, 10, "3箱,箱,急", false},
    };
    for (const auto& c : cases) {
        bool skip = false;
        EXPECT_EQ(CSalesCatalogue::MiddleUnitNote(U(c.note), U(c.mid), c.count, c.base, &skip), U(c.result)) << c.note;
        EXPECT_EQ(skip, c.skipped) << c.note;
    }
    const QString boxed = Insert({{"产品名称", U("螺丝")}, {"中间单位", U("箱")}, {"系数2", 10}, {"库存数", 125.0},
                                  {"备注", U("3箱,急")}, {"仓库代号", U("002")}, {"序号", 40}});
    const QString zero = Insert({{"产品名称", U("螺母")}, {"中间单位", U("箱")}, {"系数2", 0}, {"库存数", 125.0},
                                 {"备注", U("3箱,急")}, {"仓库代号", U("002")}, {"序号", 41}});
    BareBill b;
    ASSERT_TRUE(Open(b, "销售单"));
    auto note = [&](const QString& code) {
        return Db().QueryValue(U("SELECT 备注 FROM 产品 WHERE 产品编码=?"), {code.toLongLong()}).toString();
    };
    EXPECT_EQ(note(boxed), U("12箱,急"));
    EXPECT_EQ(note(zero), U("3箱,急"));
    EXPECT_EQ(b.m_cat.CellText(CatRow(b, "螺丝"), U("备注")), U("12箱,急"));
    // a second fill finds nothing to change
    EXPECT_EQ(b.m_cat.ApplyMiddleUnitNotes(), 0);

    // a fill in steps writes the notes when its last step is done
    Db().Execute(U("UPDATE 产品 SET 备注='1箱,急' WHERE 产品编码=?"), {boxed.toLongLong()});
    ASSERT_TRUE(b.m_cat.StartFill(b.m_cat.CategoryQuery({}, false, true), 2));
    EXPECT_EQ(note(boxed), U("1箱,急"));
    while (b.m_cat.FillMore(2)) {
    }
    EXPECT_EQ(b.m_cat.m_nRows, 8);
    EXPECT_EQ(note(boxed), U("12箱,急"));
}

TEST_F(SalesCatalogueTest, FindWithAndOrTerms)
{
    const struct {
        const char* text;
        QStringList names;
    } cases[] = {
        {"沙发", {U("布艺沙发"), U("真皮沙发"), U("书柜")}},
        {"沙发，转角", {U("真皮沙发")}},
        {"沙发,三人", {U("布艺沙发")}},
        {"铰链;实木", {U("铰链"), U("实木板")}},
        {"铰链；书柜", {U("书柜"), U("铰链")}},
        {"沙发，转角;铰链", {U("铰链")}}, // "沙发，转角" or "铰链"
        {"  沙发", {U("布艺沙发"), U("真皮沙发"), U("书柜")}},
        {"无此物", {}},
    };
    for (const auto& c : cases) {
        BareBill b;
        ASSERT_TRUE(Open(b, "销售单"));
        b.m_bPopup = 0;
        b.m_cat.m_strCategory = U("成品仓");
        b.m_strFind = U(c.text);
        b.OnFind();
        QStringList names = Names(b);
        names.sort();
        QStringList expected = c.names;
        expected.sort();
        EXPECT_EQ(names, expected) << c.text;
        EXPECT_EQ(b.m_cat.m_strCategory, U(""));
        EXPECT_EQ(b.m_cat.ChosenRow(), 0) << c.text; // the products found: none chosen
    }
}

TEST_F(SalesCatalogueTest, FindOfALongCatalogueEndsWithEveryMatch)
{
    for (const char* text : {"沙发", "沙发，转角", "铰链;实木", "无此物"}) {
        BareBill b;
        ASSERT_TRUE(Open(b, "销售单"));
        b.m_cat.Search(U(text));
        const QStringList names = Names(b);
        const QString category = b.m_cat.m_strCategory;
        // a first screen of one product, the whole search beside the window
        b.m_cat.Search(U(text), 1);
        b.m_cat.FinishFill();
        EXPECT_FALSE(b.m_cat.IsFilling()) << text;
        EXPECT_EQ(Names(b), names) << text;
        EXPECT_EQ(b.m_cat.m_strCategory, category) << text;
    }
}

TEST_F(SalesCatalogueTest, TypingNarrowsAndNeverRestores)
{
    BareBill b;
    ASSERT_TRUE(Open(b, "销售单"));
    b.m_bPopup = 0;
    ASSERT_EQ(b.m_cat.m_nRows, 6);
    b.m_strFind = U("沙");
    b.OnFindTextChanged();
    EXPECT_EQ(Names(b), (QStringList{U("布艺沙发"), U("真皮沙发"), U("书柜")}));
    b.m_strFind = U("沙发配");
    b.OnFindTextChanged();
    EXPECT_EQ(Names(b), QStringList{U("书柜")});
    EXPECT_EQ(b.m_cat.CellText(1, U("产品类别")), U("成品仓柜类"));
    EXPECT_EQ(b.catalogue.GetCellText(1, 0), U("1"));
    b.m_strFind = U("沙");
    b.OnFindTextChanged();
    EXPECT_EQ(Names(b), QStringList{U("书柜")});
    // a blank at the end finds again
    b.m_strFind = U("铰链 ");
    b.OnFindTextChanged();
    EXPECT_EQ(Names(b), QStringList{U("铰链")});
    // a number does not narrow
    b.m_strFind = U("3880");
    b.OnFindTextChanged();
    EXPECT_EQ(Names(b), QStringList{U("铰链")});
}

TEST_F(SalesCatalogueTest, ANarrowingChoosesNoProductAndSellRefusesUntilOneIsChosen)
{
    BareBill b;
    ASSERT_TRUE(Open(b, "销售单"));
    b.m_bPopup = 0;
    // 布艺沙发 picked (its line added), then narrowed away: 书柜 now stands in its row, and
    // nothing is chosen or shown chosen
    Pick(b, "布艺沙发");
    ASSERT_EQ(b.m_cat.ChosenRow(), 1);
    const int lines = b.m_nBillRows;
    b.m_strFind = U("沙发配");
    b.OnFindTextChanged();
    ASSERT_EQ(Names(b), QStringList{U("书柜")});
    EXPECT_EQ(b.m_cat.ChosenRow(), 0);
    EXPECT_FALSE(b.catalogue.View()->selectionModel()->hasSelection());
    // 销售 refuses rather than selling 书柜 (or the product held by the pick)
    m_messages.clear();
    b.OnSell();
    EXPECT_EQ(m_messages, QStringList{CSalesLines::SelectProductText()});
    EXPECT_EQ(b.m_nBillRows, lines);
    // a product still listed is chosen no more after a narrowing either
    b.FilterCategory(U(""));
    Pick(b, "书柜");
    b.m_strFind = U("沙");
    b.OnFindTextChanged();
    ASSERT_EQ(Names(b), (QStringList{U("布艺沙发"), U("真皮沙发"), U("书柜")}));
    EXPECT_EQ(b.m_cat.ChosenRow(), 0);
    // 书柜 chosen again: 销售 sells it, the row shown chosen
    const int before = b.m_nBillRows;
    Pick(b, "书柜");
    ASSERT_EQ(b.m_nBillRows, before + 1);
    b.OnSell();
    ASSERT_EQ(b.m_nBillRows, before + 2);
    EXPECT_EQ(b.BillCell(before + 1, BillField::Name), U("书柜"));
}

// A blank typed after the find text with 弹出对话框 on: the product shown chosen goes through
// the line card; right after the search of that text, with none chosen, the first product
// found does and shows chosen; after a category was listed the text is searched (not the
// category's first product carded).
TEST_F(SalesCatalogueTest, ABlankAfterTheFindTextCardsTheChosenOrTheFirstFoundProduct)
{
    BareBill b;
    ASSERT_TRUE(Open(b, "销售单"));
    b.m_bPopup = 1;
    QStringList carded;
    b.m_pfnRunLineEditor = [&](CLineItemData& io) {
        carded << io.m_strName;
        return false;
    };
    // a category listed, then "沙发 ": the search, no card
    b.FilterCategory(U("成品仓柜类"));
    ASSERT_EQ(Names(b), QStringList{U("书柜")});
    b.m_strFind = U("沙发 ");
    b.OnFindTextChanged();
    QStringList found = Names(b);
    found.sort();
    EXPECT_EQ(found, (QStringList{U("书柜"), U("布艺沙发"), U("真皮沙发")}));
    EXPECT_EQ(carded, QStringList());
    EXPECT_EQ(b.m_cat.ChosenRow(), 0);
    // a second blank: the first product found, now shown chosen
    b.m_strFind = U("沙发  ");
    b.OnFindTextChanged();
    EXPECT_EQ(carded, QStringList{b.m_cat.CellText(1, PF_NAME)});
    EXPECT_EQ(b.m_cat.ChosenRow(), 1);
    EXPECT_TRUE(b.catalogue.View()->selectionModel()->isRowSelected(0));
    // 真皮沙发 chosen: a blank after its name (the find box shows it) cards it again
    carded.clear();
    Pick(b, "真皮沙发");
    EXPECT_EQ(carded, QStringList{U("真皮沙发")});
    b.m_strFind += U(" ");
    b.OnFindTextChanged();
    EXPECT_EQ(carded, (QStringList{U("真皮沙发"), U("真皮沙发")}));
    EXPECT_EQ(b.m_cat.ChosenRow(), CatRow(b, "真皮沙发"));
}

TEST_F(SalesCatalogueTest, NewProductFromTheScreen)
{
    BareBill b;
    ASSERT_TRUE(Open(b, "销售单"));
    b.m_bPopup = 0;
    CProductDetailData seen;
    const char* name = "沙发凳";
    const char* model = "";
    int runs = 0;
    b.m_pfnRunProductEditor = [&](CProductDetailData& d) {
        ++runs;
        seen = d;
        d.m_strName = U(name);
        d.m_strModel = U(model);
        d.m_strUnit = U("张");
        d.m_strRetailPrice = U("199");
        d.m_strWarehouseCode = U("001");
        d.m_strProductNo = U("N9");
        return true;
    };
    EXPECT_FALSE(b.OnNewProduct());
    EXPECT_EQ(m_messages.last(), U("请选择一个类别!"));
    EXPECT_EQ(runs, 0);

    b.FilterCategory(U("成品仓沙发"));
    b.m_cat.ChooseRow(2); // 真皮沙发, 序号 11
    ASSERT_TRUE(b.OnNewProduct());
    EXPECT_EQ(seen.m_strCategory, U("成品仓沙发"));
    EXPECT_EQ(seen.m_strName, U(""));
    EXPECT_EQ(seen.m_strCostPrice, U("1"));
    EXPECT_EQ(seen.m_strPinyin, theApp.GetPinyinCode(U("成品仓沙发")));
    EXPECT_EQ(b.m_strFind, U("成品仓沙发"));
    EXPECT_EQ(Db().QueryValue(U("SELECT 序号 FROM 产品 WHERE 产品名称=?"), {U("沙发凳")}).toInt(), 12);
    EXPECT_EQ(b.m_cat.CellText(3, PF_NAME), U("沙发凳"));
    EXPECT_EQ(b.m_cat.CellText(3, PF_ORDER), U("12"));
    ASSERT_EQ(b.m_nBillRows, 2);
    EXPECT_EQ(b.BillCell(1, BillField::Name), U("沙发凳"));
    EXPECT_EQ(b.BillCell(1, SalesField::Place), U("成品仓"));
    EXPECT_EQ(b.BillCell(1, SalesField::Settle), U("现金"));
    EXPECT_EQ(b.BillCell(1, SalesField::ProductNo), U("N9"));
    EXPECT_EQ(b.BillCell(1, BillField::Code), b.m_cat.CellText(3, PF_CODE));

    // the same name again: refused, with and without the model in brackets
    EXPECT_FALSE(b.OnNewProduct());
    EXPECT_EQ(m_messages.last(), U("“成品仓沙发”中已有“沙发凳”"));
    name = "真皮沙发";
    model = "转角";
    EXPECT_FALSE(b.OnNewProduct());
    EXPECT_EQ(m_messages.last(), U("“成品仓沙发”中已有“真皮沙发(转角)”"));
    EXPECT_EQ(Count(U("SELECT COUNT(*) FROM 产品")), 6);

    // an order gets an order line, a decoration order none
    for (const char* mode : {"生产单", "装修单"}) {
        BareBill o;
        ASSERT_TRUE(Open(o, mode));
        o.m_pfnRunProductEditor = b.m_pfnRunProductEditor;
        o.FilterCategory(U("配件仓"));
        name = mode;
        model = "";
        const int before = o.m_nBillRows;
        ASSERT_TRUE(o.OnNewProduct());
        EXPECT_EQ(o.m_nBillRows, before + (U(mode) == U("生产单") ? 1 : 0)) << mode;
        if (U(mode) == U("生产单")) {
            EXPECT_EQ(o.BillCell(1, OrderField::State), U("未下单"));
            EXPECT_EQ(o.BillCell(1, OrderField::WarehouseCode), U("001"));
            EXPECT_EQ(o.BillCell(1, OrderField::Date), o.m_strBillDate);
        }
    }
}

// Typing into the search box over a long list: the rows among the first ones shown are
// narrowed at once, the list read again beside the window narrowed by every text typed since
// it was listed; then the rows a narrowing of the whole list by each text in turn keeps, on
// the opening list, a category's list and a search's.
TEST_F(SalesCatalogueTest, ANarrowingBesideTheWindowEndsWithTheRowsOfTheNarrowingAtOnce)
{
    const struct {
        const char* list; // "" the opening list, "类别:…" a category, else a search
        std::vector<const char*> typed;
    } cases[] = {
        {"", {"沙"}},
        {"", {"沙", "沙发配"}},
        {"", {"沙发配", "沙"}}, // a narrowing never restores
        {"", {"发", "转角"}},
        {"", {"3880"}},
        {"", {"无此物"}},
        {"类别:成品仓", {"沙"}},
        {"沙发", {"转"}},
        {"铰链;实木", {"板"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.list) + " " + c.typed.front());
        BareBill atOnce, beside;
        ASSERT_TRUE(Open(atOnce, "销售单"));
        ASSERT_TRUE(Open(beside, "销售单"));
        for (BareBill* b : {&atOnce, &beside}) {
            const QString list = U(c.list);
            if (list.startsWith(U("类别:")))
                b->FilterCategory(list.mid(3));
            else if (!list.isEmpty())
                b->m_cat.Search(list);
        }
        beside.m_cat.m_nNarrowAtOnceRows = 0;
        for (const char* text : c.typed) {
            atOnce.m_cat.Narrow(U(text));
            const int before = beside.m_cat.m_nRows - 1;
            beside.m_cat.NarrowBeside(U(text), 1);
            if (beside.m_cat.IsFilling()) // the first row's narrowing at once
                EXPECT_LE(beside.m_cat.m_nRows - 1, std::min(before, 1));
        }
        beside.m_cat.FinishFill();
        EXPECT_FALSE(beside.m_cat.IsFilling());
        EXPECT_EQ(Names(beside), Names(atOnce));
        EXPECT_EQ(beside.m_cat.m_strCategory, atOnce.m_cat.m_strCategory);
    }
}

// The middle-unit notes of many products are written a few statements at a time: each
// product gets its own note, the others keep theirs.
TEST_F(SalesCatalogueTest, ManyMiddleUnitNotesAreWrittenEachToItsProduct)
{
    CSalesCatalogue::NoteWrites writes;
    QStringList untouched;
    for (int i = 0; i < 450; ++i) {
        const QString code = Insert({{"产品名称", U("螺丝%1").arg(i)}, {"备注", U("旧")}, {"仓库代号", U("002")}});
        if (i % 7 == 3)
            untouched << code;
        else
            writes.push_back({code.toLongLong(), U("%1箱,急'\\%").arg(i), U("旧")});
    }
    CSalesCatalogue::WriteMiddleUnitNotes(Db(), writes);
    for (const auto& w : writes)
        EXPECT_EQ(Db().QueryValue(U("SELECT 备注 FROM 产品 WHERE 产品编码=?"), {w.code}).toString(), w.note) << w.code;
    for (const QString& code : untouched)
        EXPECT_EQ(Db().QueryValue(U("SELECT 备注 FROM 产品 WHERE 产品编码=?"), {code.toLongLong()}).toString(), U("旧"));
}

// A fill in steps shows the whole list at once and goes through its middle-unit notes a few
// rows a step: the notes are written when the last step is done, and a narrowing typed while
// the steps run ends with the rows of the narrowing, each with its new note, every note written.
TEST_F(SalesCatalogueTest, TheNotesOfAFillInStepsAreGoneThroughAFewRowsAStep)
{
    QStringList boxed;
    for (int i = 0; i < 6; ++i)
        boxed << Insert({{"产品名称", U("螺丝%1").arg(i)}, {"中间单位", U("箱")}, {"系数2", 10},
                         {"库存数", 125.0 + 10 * i}, {"备注", U("1箱,急")}, {"仓库代号", U("002")}, {"序号", 40 + i}});
    auto note = [&](const QString& code) {
        return Db().QueryValue(U("SELECT 备注 FROM 产品 WHERE 产品编码=?"), {code.toLongLong()}).toString();
    };
    const QStringList all{U("布艺沙发"), U("真皮沙发"), U("书柜"), U("铰链"), U("实木板"), U("螺丝0"),
                          U("螺丝1"),   U("螺丝2"),   U("螺丝3"), U("螺丝4"), U("螺丝5")};
    enum Typed { Nothing, AtOnce, Beside };
    for (const Typed typed : {Nothing, AtOnce, Beside}) {
        SCOPED_TRACE(int(typed));
        BareBill b;
        ASSERT_TRUE(Open(b, "销售单"));
        Db().Execute(U("UPDATE 产品 SET 备注='1箱,急' WHERE 中间单位='箱'"));
        ASSERT_TRUE(b.m_cat.StartFill(b.m_cat.CategoryQuery({}, false, true), 2));
        int goneThrough = 0; // steps with the whole list shown and its notes still gone through
        while (b.m_cat.FillMore(2)) {
            if (b.m_cat.m_nRows - 1 != all.size())
                continue;
            if (++goneThrough > 1)
                continue;
            for (const QString& code : boxed) // nothing written before the last step
                EXPECT_EQ(note(code), U("1箱,急"));
            b.m_cat.m_nNarrowAtOnceRows = 0;
            if (typed == AtOnce)
                b.NarrowCatalogue(U("螺丝"));
            else if (typed == Beside)
                b.m_cat.NarrowBeside(U("螺丝"), 1);
        }
        b.m_cat.FinishFill();
        EXPECT_FALSE(b.m_cat.IsFilling());
        EXPECT_GE(goneThrough, 1);
        EXPECT_EQ(Names(b), typed == Nothing ? all : all.mid(5));
        for (int i = 0; i < boxed.size(); ++i) {
            const QString expected = U("%1箱,急").arg(12 + i);
            EXPECT_EQ(note(boxed[i]), expected) << i;
            int row = 0;
            for (int r = 1; r < b.m_cat.m_nRows; ++r)
                if (b.m_cat.CellText(r, PF_NAME) == U("螺丝%1").arg(i))
                    row = r;
            ASSERT_GT(row, 0) << i;
            EXPECT_EQ(b.m_cat.CellText(row, U("备注")), expected) << i;
        }
    }
}

// A note goes only over the 备注 it was made from: one saved on another workstation between
// the fill and the write stays; a product without a 备注 gets its note.
TEST_F(SalesCatalogueTest, ANoteGoesOnlyOverTheNoteItWasMadeFrom)
{
    auto boxed = [&](const char* name, int order) {
        return Insert({{"产品名称", U(name)}, {"中间单位", U("箱")}, {"系数2", 10}, {"库存数", 125.0},
                       {"备注", U("3箱,急")}, {"仓库代号", U("002")}, {"序号", order}});
    };
    const QString kept = boxed("螺丝", 40), edited = boxed("螺母", 41), none = boxed("垫片", 42);
    auto note = [&](const QString& code) {
        return Db().QueryValue(U("SELECT 备注 FROM 产品 WHERE 产品编码=?"), {code.toLongLong()});
    };
    BareBill b;
    ASSERT_TRUE(Open(b, "销售单"));
    Db().Execute(U("UPDATE 产品 SET 备注='3箱,急' WHERE 中间单位='箱'"));
    Db().Execute(U("UPDATE 产品 SET 备注=NULL WHERE 产品编码=?"), {none.toLongLong()});
    CSalesCatalogue::NoteWrites writes;
    b.m_cat.m_pfnWriteNotesLater = [&](CSalesCatalogue::NoteWrites w) { writes = std::move(w); };
    ASSERT_TRUE(b.m_cat.StartFill(b.m_cat.CategoryQuery({}, false, true), 2));
    while (b.m_cat.FillMore(2)) {
    }
    ASSERT_EQ(writes.size(), 3u);
    // another workstation saves a 备注 before the notes are written
    Db().Execute(U("UPDATE 产品 SET 备注=? WHERE 产品编码=?"), {U("客户自提"), edited.toLongLong()});
    CSalesCatalogue::WriteMiddleUnitNotes(Db(), writes);
    EXPECT_EQ(note(kept).toString(), U("12箱,急"));
    EXPECT_EQ(note(edited).toString(), U("客户自提"));
    EXPECT_EQ(note(none).toString(), CSalesCatalogue::MiddleUnitNote(QString(), U("箱"), 125, 10));
}

// The notes are written a short unit of work at a time: a save on another workstation between
// two units waits for none of them; a writing stopped between two units leaves the units
// written whole and the rest untouched.
TEST_F(SalesCatalogueTest, NotesAreWrittenInShortUnitsThatASaveNeverWaitsFor)
{
    CSalesCatalogue::NoteWrites writes;
    for (int i = 0; i < 300; ++i) {
        const QString code = Insert({{"产品名称", U("螺丝%1").arg(i)}, {"备注", U("旧")}, {"仓库代号", U("002")}});
        writes.push_back({code.toLongLong(), U("%1箱").arg(i), U("旧")});
    }
    auto note = [&](qlonglong code) {
        return Db().QueryValue(U("SELECT 备注 FROM 产品 WHERE 产品编码=?"), {code}).toString();
    };
    const int wait = DbLockWaitMs();
    DbSetLockWaitMs(1000); // a save that waits for the notes fails rather than hangs
    CDbConnection other;
    other.Open(Db().Path());
    int units = 0;
    QString saved;
    CSalesCatalogue::WriteMiddleUnitNotes(Db(), writes, [&] {
        if (++units == 1) {
            try {
                CUnitOfWork work(other);
                other.Execute(U("UPDATE 产品 SET 备注=? WHERE 产品编码=?"), {U("另存"), writes.front().code});
                work.Commit();
                saved = U("saved");
            } catch (const CDbException& e) {
                saved = e.Description();
            }
        }
        return true;
    });
    DbSetLockWaitMs(wait);
    EXPECT_EQ(saved, U("saved"));
    EXPECT_GE(units, 2);
    EXPECT_EQ(note(writes.front().code), U("另存"));
    for (size_t i = 1; i < writes.size(); ++i)
        EXPECT_EQ(note(writes[i].code), writes[i].note) << i;

    // stopped after the first unit
    Db().Execute(U("UPDATE 产品 SET 备注='旧'"));
    CSalesCatalogue::WriteMiddleUnitNotes(Db(), writes, [] { return false; });
    size_t written = 0;
    while (written < writes.size() && note(writes[written].code) == writes[written].note)
        ++written;
    EXPECT_GT(written, 0u);
    EXPECT_LT(written, writes.size());
    for (size_t i = written; i < writes.size(); ++i)
        EXPECT_EQ(note(writes[i].code), U("旧")) << i;
}

// The notes writer that loses its session tells the operator that the notes were not all
// written and come again, not to save again (he saved nothing); the next fill writes them.
TEST_F(SalesCatalogueTest, ANotesWriteThatLosesItsSessionAsksForNoSave)
{
    if (!Db().IsServer())
        GTEST_SKIP() << "a session ends on a server";
    const QString boxed = Insert({{"产品名称", U("螺丝")}, {"中间单位", U("箱")}, {"系数2", 10}, {"库存数", 125.0},
                                  {"备注", U("3箱,急")}, {"仓库代号", U("002")}, {"序号", 40}});
    BareBill b;
    ASSERT_TRUE(Open(b, "销售单"));
    Db().Execute(U("UPDATE 产品 SET 备注='3箱,急' WHERE 产品编码=?"), {boxed.toLongLong()});
    QString told;
    b.m_cat.m_pfnShowFailure = [&](const QString& message) { told = message; };
    {
        CSessionEndAtWrite end(Db(), 1);
        ASSERT_TRUE(b.m_cat.StartFill(b.m_cat.CategoryQuery({}, false, true), 2));
        while (b.m_cat.FillMore(2)) {
        }
    }
    ASSERT_FALSE(told.isEmpty());
    EXPECT_EQ(ToldOf(told), SessionEndTold::Other) << told.toStdString();
    EXPECT_FALSE(told.contains(U("保存"))) << told.toStdString();
    EXPECT_TRUE(told.contains(U("备注"))) << told.toStdString();
    ASSERT_TRUE(b.m_cat.StartFill(b.m_cat.CategoryQuery({}, false, true), 2));
    while (b.m_cat.FillMore(2)) {
    }
    EXPECT_EQ(Db().QueryValue(U("SELECT 备注 FROM 产品 WHERE 产品编码=?"), {boxed.toLongLong()}).toString(),
              U("12箱,急"));
}

// A narrowing of a search's list read again beside the window keeps the search's own terms:
// a product that the search's read finds (LIKE may ignore case) but the search does not show
// (its shown texts do not hold the term) stays out.
TEST_F(SalesCatalogueTest, ANarrowingBesideTheWindowKeepsTheSearchsOwnTerms)
{
    for (const char* name : {"AB螺丝", "ab螺丝", "ab螺母"})
        Insert({{"产品名称", U(name)}, {"仓库代号", U("002")}});
    BareBill b;
    ASSERT_TRUE(Open(b, "销售单"));
    b.m_cat.Search(U("ab"));
    ASSERT_EQ(Names(b), (QStringList{U("ab螺丝"), U("ab螺母")}));
    b.m_cat.m_nNarrowAtOnceRows = 0;
    ASSERT_TRUE(b.m_cat.NarrowBeside(U("螺"), 1));
    b.m_cat.FinishFill();
    EXPECT_EQ(Names(b), (QStringList{U("ab螺丝"), U("ab螺母")}));
}

// A list that goes while its read beside the window goes on (the read's search of the rows
// held up) does not wait for the read: it ends by itself.
TEST_F(SalesCatalogueTest, AListThatGoesWaitsForNoReadBesideTheWindow)
{
    struct HeldRead : CSalesCatalogue {
        void Read(std::function<Found(const CRecordset&)> find)
        {
            ShowFoundBeside({U("SELECT * FROM 产品"), {}}, std::move(find));
        }
    };
    ASSERT_TRUE(CRecordsetReader::CanReadBeside(Db()));
    auto entered = std::make_shared<std::atomic<bool>>(false);
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    auto list = std::make_unique<HeldRead>();
    list->Read([entered, released](const CRecordset&) {
        entered->store(true);
        released.wait_for(std::chrono::seconds(20));
        return CCatalogList::Found{};
    });
    QElapsedTimer clock;
    clock.start();
    while (!entered->load() && clock.elapsed() < 10000)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(entered->load());
    // the read is let go only after the list has gone: a list that waited for it would wait
    // the read's 20 s (a hang guard well below those, many times what going takes)
    clock.restart();
    list.reset();
    EXPECT_LT(clock.elapsed(), 10000) << "the list waited for its read";
    release.set_value();
    clock.restart();
    while (ThreadsLeftRunning() > 0 && clock.elapsed() < 20000)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(ThreadsLeftRunning(), 0);
}
