// The catalogue list: layout and width files, base query, category lists, search.
#include "CatalogFixture.h"

#include "core/Gbk.h"

namespace {

class CatalogListTest : public CatalogFixture {};

} // namespace

TEST_F(CatalogListTest, LayoutAndWidthFiles)
{
    EXPECT_EQ(model.m_nFields, Db().Columns(U("产品")).size());
    EXPECT_EQ(model.m_strFieldName[0], U("序号"));
    EXPECT_EQ(model.m_strFieldName[model.m_nColField[4]], U("规格型号"));
    EXPECT_EQ(model.m_strFieldName[model.m_nColField[27]], U("序号"));
    for (int j = 0; j <= model.m_nFields; ++j)
        EXPECT_EQ(model.m_nFieldCol[model.m_nColField[j]], j);
    // without a width file: code hidden, 最后进价 80, counts 50, the name computed
    EXPECT_EQ(grid.GetColPixels(model.m_nFieldCol[PF_CODE]), 0);
    EXPECT_EQ(grid.GetColPixels(model.m_nFieldCol[PF_LAST_COST]), 80);
    EXPECT_EQ(grid.GetColPixels(model.m_nFieldCol[PF_STOCK]), 50);
    EXPECT_EQ(grid.GetColPixels(model.m_nFieldCol[PF_NAME]), 150);
    EXPECT_EQ(grid.GetCellText(0, model.m_nFieldCol[PF_NAME]), U("产品名称"));

    // a width file line may carry a comment after ";"; a short file keeps the rest
    m_home.WriteBytes(U("产品列表宽.txt"), Gbk::Encode(U("44\r\r\n120;产品编码\r\r\n  -x\r\r\n")));
    CCatalogModel other;
    other.LoadFields();
    ASSERT_TRUE(other.ReadWidthFile(m_home.File(U("产品列表宽.txt"))));
    EXPECT_EQ(other.m_nColWidth[0], 44);
    EXPECT_EQ(other.m_nColWidth[1], 120);
    EXPECT_EQ(other.m_nColWidth[2], 0);
    EXPECT_EQ(other.m_nColWidth[3], 150);

    // closing writes the shown widths by field position, CR CR LF
    grid.SetColPixels(model.m_nFieldCol[PF_NAME], 123);
    ASSERT_TRUE(model.WriteWidthFile(m_home.File(U("w.txt"))));
    const QList<QByteArray> lines = m_home.ReadBytes(U("w.txt")).split('\n');
    EXPECT_EQ(lines[PF_NAME], QByteArray("123\r\r"));
    EXPECT_EQ(lines[PF_CODE], QByteArray("0\r\r"));
}

TEST_F(CatalogListTest, BaseQueryFollowsTheWarehouses)
{
    g_nWarehouseCount = 3;
    g_strWarehouseCode[0] = U("001");
    g_strWarehouseCode[1] = U("002");
    g_strWarehouseCode[2] = U("003");
    Insert({{"产品名称", U("甲")}, {"仓库代号", U("001")}, {"序号", 1}});
    Insert({{"产品名称", U("乙")}, {"仓库代号", U("002")}, {"序号", 2}});
    Insert({{"产品名称", U("丙")}, {"仓库代号", U("003")}, {"序号", 3}});

    const int rights = WarehouseBit(0) | WarehouseBit(2);
    ASSERT_TRUE(model.InitRights(rights));
    model.BuildBaseQuery(rights);
    EXPECT_EQ(model.m_strBaseSql, U("SELECT * FROM 产品 Where (仓库代号=?  OR 仓库代号=? ) "));
    EXPECT_EQ(model.m_baseParams, (QVariantList{U("001"), U("003")}));
    ListAll();
    EXPECT_EQ(Names(), (QStringList{U("甲"), U("丙")}));

    // the current warehouse's products only at the opening, even for the administrator
    model.InitRights(RIGHTS_ADMIN);
    model.BuildBaseQuery(RIGHTS_ADMIN);
    EXPECT_EQ(model.m_strBaseSql, U("SELECT * FROM 产品 Where 1=1 "));
    model.OpenList(model.OpeningQuery(U("002")));
    model.FillGrid();
    EXPECT_EQ(Names(), QStringList{U("乙")});

    // no warehouse at all: nothing listed, no malformed query
    EXPECT_FALSE(model.InitRights(RIGHT_SALES));
    model.BuildBaseQuery(RIGHT_SALES);
    ListAll();
    EXPECT_EQ(model.m_nRows, 1);
    EXPECT_EQ(model.ChosenRow(), 0);
}

TEST_F(CatalogListTest, CategoryExactOrPrefix)
{
    Insert({{"产品类别", U("成品柜类")}, {"产品名称", U("柜2")}, {"序号", 2}});
    Insert({{"产品类别", U("成品")}, {"产品名称", U("成1")}, {"序号", 1}});
    Insert({{"产品类别", U("成品柜类衣柜")}, {"产品名称", U("柜3")}, {"序号", 3}});
    Insert({{"产品类别", U("原材料")}, {"产品名称", U("板")}, {"序号", 0}});
    Insert({{"产品类别", U("成_品")}, {"产品名称", U("下划线")}, {"序号", 5}});
    Insert({{"产品类别", U("张's柜")}, {"产品名称", U("引号")}, {"序号", 6}});

    ASSERT_TRUE(model.SelectCategory(U("成品")));
    EXPECT_EQ(Names(), (QStringList{U("成1"), U("柜2"), U("柜3")}));
    EXPECT_EQ(model.ChosenRow(), 0) << "a category listed chooses no product";
    model.ApplyExactFilter(true);
    EXPECT_EQ(Names(), QStringList{U("成1")});
    // clearing 精确分类 lists again in table order
    model.ApplyExactFilter(false);
    EXPECT_EQ(Names(), (QStringList{U("柜2"), U("成1"), U("柜3")}));

    // "_" and "%" are no wildcards, a quote is only a character
    ASSERT_TRUE(model.SelectCategory(U("成_")));
    EXPECT_EQ(Names(), QStringList{U("下划线")});
    ASSERT_TRUE(model.SelectCategory(U("%")));
    EXPECT_TRUE(Names().isEmpty());
    EXPECT_EQ(model.ChosenRow(), 0);
    ASSERT_TRUE(model.SelectCategory(U("张's柜")));
    EXPECT_EQ(Names(), QStringList{U("引号")});

    // the root lists every product in 序号 order
    ASSERT_TRUE(model.SelectCategory({}));
    EXPECT_EQ(Names().first(), U("板"));
    EXPECT_EQ(Names().size(), 6);

    // 50 bytes list, 51 bytes are refused and the list stays
    const QString p50 = QString(25, QChar(u'类'));
    Insert({{"产品类别", p50}, {"产品名称", U("长")}});
    ASSERT_TRUE(model.SelectCategory(p50));
    EXPECT_EQ(Names(), QStringList{U("长")});
    m_messages.clear();
    EXPECT_FALSE(model.SelectCategory(p50 + U("a")));
    EXPECT_EQ(m_messages, QStringList{U("类别“") + p50 + U("a”的长度不能大于50,请重新编辑类别")});
    EXPECT_EQ(Names(), QStringList{U("长")});
}

TEST_F(CatalogListTest, SplitsTheSearchText)
{
    struct Case {
        const char* query;
        const char* f;
        const char* g;
        CatalogSearchTerms::Op op;
    } cases[] = {
        {"柜子", "柜子", "", CatalogSearchTerms::None},
        {"柜子，白色", "柜子", "白色", CatalogSearchTerms::And},
        {"柜子,白色", "柜子", "白色", CatalogSearchTerms::And},
        {"柜子；白色", "柜子", "白色", CatalogSearchTerms::Or},
        {"柜子;白色", "柜子", "白色", CatalogSearchTerms::Or},
        {"柜子,白色;红", "柜子,白色", "红", CatalogSearchTerms::Or},
        {",柜子", ",柜子", "", CatalogSearchTerms::None},
        {"，柜子,白", "，柜子", "白", CatalogSearchTerms::And},
    };
    for (const Case& c : cases) {
        const CatalogSearchTerms t = CCatalogModel::SplitQuery(U(c.query));
        EXPECT_EQ(t.f, U(c.f)) << c.query;
        EXPECT_EQ(t.g, U(c.g)) << c.query;
        EXPECT_EQ(t.op, c.op) << c.query;
    }
}

TEST_F(CatalogListTest, SearchesEveryColumnOfTheShownTexts)
{
    Insert({{"产品类别", U("成品")}, {"产品名称", U("柜子")}, {"颜色", U("白色")}, {"序号", 3}});
    Insert({{"产品类别", U("成品")}, {"产品名称", U("柜子")}, {"颜色", U("红色")}, {"序号", 2}});
    Insert({{"产品类别", U("成品")}, {"产品名称", U("桌子")}, {"备注", U("白色")}, {"零售价", 12.5}});
    Insert({{"产品类别", U("辅料")}, {"产品名称", U("Glue")}, {"拼音码", U("jiao%_")}, {"最后进价", 3.0}});

    struct Case {
        const char* query;
        QStringList names;
    } cases[] = {
        {"柜子，白色", {U("柜子")}},
        {"柜子；白色", {U("柜子"), U("柜子"), U("桌子")}},
        {"柜子,白色", {U("柜子")}},
        {"白色", {U("柜子"), U("桌子")}},
        {"12.5", {U("桌子")}},
        {"glue", {}},               // case-sensitive
        {"Glue", {U("Glue")}},
        {"%_", {U("Glue")}},        // hidden columns count, wildcards are characters
        {"3.0", {}},                // the shown text is "3"
        {"辅料", {U("Glue")}},
        {"无此物", {}},
    };
    for (const Case& c : cases) {
        model.Search(U(c.query));
        EXPECT_EQ(Names(), c.names) << c.query;
    }
    // the category of the first match becomes the chosen category
    model.Search(U("Glue"));
    EXPECT_EQ(model.m_strCategory, U("辅料"));
    // an empty search lists everything in table order
    EXPECT_EQ(model.Search({}), 4);
    EXPECT_EQ(Names().first(), U("柜子"));
}

// 查询 on a list longer than the first screen: the first screen's matches at once, then the
// same rows and chosen category as a search read whole; an empty text lists every product
// the same way.
TEST_F(CatalogListTest, ASearchFromTheFirstScreenEndsAsTheWholeSearch)
{
    Insert({{"产品类别", U("成品")}, {"产品名称", U("柜子")}, {"序号", 1}});
    Insert({{"产品类别", U("辅料")}, {"产品名称", U("桌子")}, {"序号", 2}});
    Insert({{"产品类别", U("配件")}, {"产品名称", U("柜子")}, {"颜色", U("红色")}, {"序号", 3}});
    Insert({{"产品类别", U("辅料")}, {"产品名称", U("胶水")}, {"序号", 4}});
    for (const char* text : {"柜子", "桌子", "柜子,红色", "无此物", ""}) {
        model.Search(U(text));
        const QStringList names = Names();
        const QString category = model.m_strCategory;
        model.Search(U(text), 1);
        model.FinishFill();
        EXPECT_FALSE(model.IsFilling()) << text;
        EXPECT_EQ(Names(), names) << text;
        EXPECT_EQ(model.m_strCategory, category) << text;
    }
    // the first screen's match at once
    EXPECT_EQ(model.Search(U("柜子"), 1), 1);
    EXPECT_TRUE(model.IsFilling());
    model.FinishFill();
    EXPECT_EQ(Names(), (QStringList{U("柜子"), U("柜子")}));
    EXPECT_EQ(model.m_strCategory, U("成品"));
    // every product: the first one at once, the others read beside the window
    EXPECT_EQ(model.Search({}, 1), 1);
    EXPECT_TRUE(model.IsFilling());
    model.FinishFill();
    EXPECT_EQ(Names().size(), 4);
}

TEST_F(CatalogListTest, FirstScreenThenTheWholeList)
{
    for (int i = 1; i <= 5; ++i)
        Insert({{"产品名称", U("品%1").arg(i)}, {"序号", i}});
    ASSERT_TRUE(model.BeginListFill(model.OpeningQuery({}), 2));
    EXPECT_EQ(Names(), (QStringList{U("品1"), U("品2")}));
    EXPECT_TRUE(model.IsFilling());
    // a product added meanwhile comes with the whole list
    Insert({{"产品名称", U("品0")}, {"序号", 0}});
    model.FinishFill();
    EXPECT_FALSE(model.IsFilling());
    EXPECT_EQ(Names(), (QStringList{U("品0"), U("品1"), U("品2"), U("品3"), U("品4"), U("品5")}));
    EXPECT_EQ(grid.GetRows(), 7);

    // a list shorter than the first screen is complete at once
    EXPECT_FALSE(model.BeginListFill(model.CategoryQuery(U("无"), false, true), 80));
    EXPECT_EQ(model.m_nRows, 1);
    EXPECT_FALSE(model.IsFilling());
}
