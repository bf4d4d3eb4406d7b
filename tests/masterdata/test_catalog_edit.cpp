// The catalogue's writes: save of edited cells, moves, renumber, add and edit, delete, clear.
#include "CatalogFixture.h"

#include "core/LoginService.h"

namespace {

class CatalogEditTest : public CatalogFixture {
protected:
    // Products 甲.. with the given 序号 values, listed in 序号 order.
    QStringList Ordered(std::initializer_list<int> orders)
    {
        static const char16_t names[] = u"甲乙丙丁戊己庚辛";
        QStringList codes;
        int i = 0;
        for (int order : orders) {
            const QString name = QString(QChar(names[i++]));
            codes << Insert({{"产品类别", U("成品")}, {"产品名称", name}, {"序号", order}});
        }
        ListAll();
        return codes;
    }
    QStringList Orders()
    {
        QStringList list;
        for (int r = 1; r < model.m_nRows; ++r)
            list << model.CellText(r, PF_ORDER);
        return list;
    }
    // The editor answers with these texts (or cancels when accept is false).
    void Editor(std::function<void(CProductDetailData&)> fill, bool accept = true)
    {
        model.m_pfnRunEditor = [this, fill, accept](CProductDetailData& d) {
            m_seen = d;
            if (fill)
                fill(d);
            return accept;
        };
    }
    CProductDetailData m_seen;
};

} // namespace

TEST_F(CatalogEditTest, SaveWritesOnlyEditedCells)
{
    const QString code = Insert({{"产品名称", U("柜")}, {"库存数", 5.0}, {"零售价", 20.0}, {"最后进价", 10.0},
                                 {"序号", 1}});
    const QString other = Insert({{"产品名称", U("桌")}, {"零售价", 5.0}, {"最后进价", 8.0}, {"序号", 2}});
    ListAll();

    // another workstation posts stock after the list was loaded
    auto second = OtherWorkstation();
    second->Execute(U("UPDATE 产品 SET 库存数=42 WHERE 产品编码=?"), {code.toLongLong()});

    EditCell(1, FieldPositionOf("备注"), U("新备注"));
    const CatalogSaveResult r = model.Save();
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(Product(code, "备注"), U("新备注"));
    EXPECT_EQ(Product(code, "库存数").toDouble(), 42.0);
    // 零售价 below 最后进价 is raised, in the grid and the table
    EXPECT_EQ(model.CellText(2, PF_RETAIL), U("8"));
    EXPECT_EQ(Product(other, "零售价").toDouble(), 8.0);
    EXPECT_FALSE(model.HasEdits());

    // a refused value: reported, that row not written, the others are
    const QString storeBefore = Product(other, "门店数");
    EditCell(1, FieldPositionOf("备注"), U("再改"));
    EditCell(2, FieldPositionOf("门店数"), U("两个"));
    m_messages.clear();
    const CatalogSaveResult refused = model.Save();
    EXPECT_EQ(refused.rowsWritten, 1);
    EXPECT_EQ(refused.rowsRefused, 1);
    EXPECT_EQ(Product(code, "备注"), U("再改"));
    EXPECT_EQ(Product(other, "门店数"), storeBefore);
    ASSERT_EQ(m_messages.size(), 1);
    EXPECT_TRUE(m_messages[0].contains(U("数据中有非法字符!")));

    // a text longer than its column fails the whole save
    EditCell(1, FieldPositionOf("备注"), QString(51, QLatin1Char('x')));
    EditCell(2, PF_RETAIL, U("9"));
    m_messages.clear();
    EXPECT_FALSE(model.Save().ok);
    EXPECT_EQ(Product(code, "备注"), U("再改"));
    EXPECT_EQ(Product(other, "零售价").toDouble(), 8.0);
}

// A field edited here that another workstation changed since the list was read: the save is
// refused with the message, nothing is written, the edit stays; saved again after the
// other's change is listed, it goes through.
TEST_F(CatalogEditTest, AnEditOfAFieldChangedMeanwhileIsRefused)
{
    const QString code = Insert({{"产品名称", U("柜")}, {"零售价", 20.0}, {"序号", 1}});
    ListAll();
    auto second = OtherWorkstation();
    second->Execute(U("UPDATE 产品 SET 零售价=25, 备注='对方' WHERE 产品编码=?"), {code.toLongLong()});
    EditCell(1, PF_RETAIL, U("30"));
    EditCell(1, FieldPositionOf("规格型号"), U("大"));
    m_messages.clear();
    EXPECT_FALSE(model.Save().ok);
    ASSERT_EQ(m_messages.size(), 1);
    EXPECT_TRUE(m_messages[0].contains(U("数据已被其他用户修改，请刷新后再试"))) << m_messages[0].toStdString();
    EXPECT_EQ(Product(code, "零售价").toDouble(), 25.0);
    EXPECT_TRUE(Product(code, "规格型号").isEmpty());
    EXPECT_TRUE(model.HasEdits());
    // a second save of fields this screen stored itself is no conflict
    ListAll();
    EditCell(1, PF_RETAIL, U("30"));
    ASSERT_TRUE(model.Save().ok);
    EditCell(1, PF_RETAIL, U("31"));
    ASSERT_TRUE(model.Save().ok);
    EXPECT_EQ(Product(code, "零售价").toDouble(), 31.0);
    EXPECT_EQ(Product(code, "备注"), U("对方"));
}

TEST_F(CatalogEditTest, MovesExchangeProductsAndKeepTheNumbers)
{
    const QStringList codes = Ordered({10, 20, 30, 40});
    model.ChooseRow(4);
    ASSERT_TRUE(model.MoveUp());
    EXPECT_EQ(Orders(), (QStringList{U("10"), U("20"), U("30"), U("40")}));
    EXPECT_EQ(Names(), (QStringList{U("甲"), U("乙"), U("丁"), U("丙")}));
    EXPECT_EQ(model.ChosenRow(), 3);
    EXPECT_EQ(Product(codes[3], "序号"), U("30"));
    EXPECT_EQ(Product(codes[2], "序号"), U("40"));

    // the first row does not move up, the last not down
    model.ChooseRow(1);
    EXPECT_FALSE(model.MoveUp());
    model.ChooseRow(4);
    EXPECT_FALSE(model.MoveDown());

    model.ChooseRow(1);
    ASSERT_TRUE(model.MoveDown());
    EXPECT_EQ(Names(), (QStringList{U("乙"), U("甲"), U("丁"), U("丙")}));
    EXPECT_EQ(model.ChosenRow(), 2);
}

TEST_F(CatalogEditTest, EqualNumbersBecomeDistinct)
{
    Ordered({10, 20, 30, 30});
    const QString third = model.CellText(3, PF_CODE), fourth = model.CellText(4, PF_CODE);
    model.ChooseRow(4);
    ASSERT_TRUE(model.MoveUp());
    EXPECT_EQ(Orders(), (QStringList{U("10"), U("20"), U("30"), U("31")}));
    EXPECT_EQ(Product(third, "序号"), U("31"));
    EXPECT_EQ(Product(fourth, "序号"), U("30"));
}

TEST_F(CatalogEditTest, MoveToATargetRow)
{
    const QStringList codes = Ordered({1, 2, 3, 4, 5});
    model.ChooseRow(5);
    m_nAnswer = IDYES;
    ASSERT_TRUE(model.MoveUp(2));
    EXPECT_EQ(m_messages, QStringList{U("把第5行移到第2行去吗?")});
    EXPECT_EQ(Names(), (QStringList{U("甲"), U("戊"), U("乙"), U("丙"), U("丁")}));
    EXPECT_EQ(model.ChosenRow(), 2);
    EXPECT_EQ(Product(codes[4], "序号"), U("2"));
    EXPECT_EQ(Product(codes[1], "序号"), U("3"));

    m_nAnswer = IDNO;
    model.ChooseRow(1);
    EXPECT_FALSE(model.MoveDown(3));
    EXPECT_EQ(Names().first(), U("甲"));
}

TEST_F(CatalogEditTest, RenumberSuggestsTheNextStart)
{
    Ordered({7, 3, 9, 1, 5});
    EXPECT_EQ(model.Renumber(U("100")), U("120"));
    EXPECT_EQ(Orders(), (QStringList{U("100"), U("101"), U("102"), U("103"), U("104")}));
    EXPECT_EQ(Db().QueryValue(U("SELECT 序号 FROM 产品 WHERE 产品名称=?"), {U("丁")}).toInt(), 100);
    EXPECT_EQ(Db().QueryValue(U("SELECT 拼音码 FROM 产品 WHERE 产品名称=?"), {U("甲")}).toString(),
              theApp.GetPinyinCode(U("甲")));
    EXPECT_EQ(model.Renumber({}), U("20"));
    EXPECT_EQ(Orders().first(), U("1"));
}

TEST_F(CatalogEditTest, AddPlacesTheProductBelowTheCurrentRow)
{
    Ordered({1, 2, 3, 7});
    model.m_strCategory = U("成品");
    model.ChooseRow(3);
    Editor([](CProductDetailData& d) {
        d.m_strName = U("新柜");
        d.m_strStoreQty = U("2");
        d.m_strWarehouseQty = U("3.5");
    });
    ASSERT_TRUE(model.AddProduct());
    // the editor opened with the current row's name, the category, factors 1 and the default unit
    EXPECT_EQ(m_seen.m_strName, U("丙"));
    EXPECT_EQ(m_seen.m_strCategory, U("成品"));
    EXPECT_EQ(m_seen.m_strUnitMidQty, U("1"));
    EXPECT_EQ(m_seen.m_strUnit, g_strDefaultUnit);
    EXPECT_EQ(Names(), (QStringList{U("甲"), U("乙"), U("丙"), U("新柜"), U("丁")}));
    EXPECT_EQ(Orders(), (QStringList{U("1"), U("2"), U("3"), U("4"), U("8")}));
    EXPECT_EQ(model.ChosenRow(), 4);
    EXPECT_EQ(model.m_nRows, 6);
    EXPECT_EQ(model.CellText(4, PF_STOCK), U("5.5"));
    const QString code = model.CellText(4, PF_CODE);
    EXPECT_EQ(Product(code, "序号"), U("4"));
    EXPECT_EQ(Product(code, "库存数").toDouble(), 5.5);
    EXPECT_EQ(Product(code, "门店基数").toDouble(), 0.0);
    EXPECT_EQ(Product(code, "入库数").toDouble(), 0.0);
    EXPECT_EQ(Product(code, "产品类别"), U("成品"));
    EXPECT_EQ(model.m_strQuery, U("成品"));
}

TEST_F(CatalogEditTest, AddRules)
{
    ListAll();
    // no category chosen
    model.m_strCategory.clear();
    EXPECT_FALSE(model.AddProduct());
    EXPECT_EQ(m_messages, QStringList{U("请先选择一个类别或在类别栏按右键增加类别!")});

    // into an empty list: the product's own code becomes its 序号; 库存数 is the counts' sum,
    // below 0 too
    model.m_strCategory = U("成品");
    Editor([](CProductDetailData& d) {
        d.m_strName = U("柜");
        d.m_strStoreQty = U("-8");
        d.m_strWarehouseQty = U("3");
        d.m_strStoreBase = U("5");
    });
    ASSERT_TRUE(model.AddProduct());
    EXPECT_TRUE(m_seen.m_strName.isEmpty());
    const QString code = model.CellText(1, PF_CODE);
    EXPECT_EQ(Product(code, "序号"), code);
    EXPECT_EQ(model.CellText(1, PF_ORDER), code);
    EXPECT_EQ(Product(code, "库存数").toDouble(), -5.0);
    EXPECT_EQ(Product(code, "门店基数").toDouble(), 5.0);

    // cancelled: nothing added
    Editor({}, false);
    EXPECT_FALSE(model.AddProduct());
    EXPECT_EQ(Count("产品"), 1);

    // a database refusal is reported and leaves grid and table as they were
    Editor([](CProductDetailData& d) { d.m_strSupplier = QString(256, QLatin1Char('s')); });
    m_messages.clear();
    EXPECT_FALSE(model.AddProduct());
    EXPECT_EQ(m_messages.size(), 1);
    EXPECT_EQ(Count("产品"), 1);
    EXPECT_EQ(model.m_nRows, 2);
}

TEST_F(CatalogEditTest, EditKeepsStoredNumbersLeftEmpty)
{
    const QString code = Insert({{"产品类别", U("成品")}, {"产品名称", U("柜")}, {"最后进价", 9.0},
                                 {"门店数", 2.0}, {"仓库数", 3.0}, {"库存数", 5.0}, {"序号", 1}});
    ListAll();
    Editor([](CProductDetailData& d) {
        d.m_strName = U("大柜");
        d.m_strLastCost.clear();
        d.m_strStoreQty.clear();
        d.m_strWarehouseQty = U("10");
    });
    ASSERT_TRUE(model.EditProduct(1));
    EXPECT_EQ(m_seen.m_strCode, code);
    EXPECT_EQ(m_seen.m_strLastCost, U("9"));
    EXPECT_EQ(Product(code, "产品名称"), U("大柜"));
    EXPECT_EQ(Product(code, "最后进价").toDouble(), 9.0);
    EXPECT_EQ(Product(code, "门店数").toDouble(), 2.0);
    EXPECT_EQ(Product(code, "库存数").toDouble(), 12.0);
    EXPECT_EQ(model.CellText(1, PF_STOCK), U("12"));
    EXPECT_EQ(model.CellText(1, PF_LAST_COST), U("9"));

    Editor([](CProductDetailData& d) {
        d.m_strStoreQty = U("0");
        d.m_strWarehouseQty = U("0");
    });
    ASSERT_TRUE(model.EditProduct(1));
    EXPECT_EQ(Product(code, "库存数").toDouble(), 0.0);
    // a stock below 0 stays the counts' sum
    Editor([](CProductDetailData& d) { d.m_strWarehouseQty = U("-5"); });
    ASSERT_TRUE(model.EditProduct(1));
    EXPECT_EQ(Product(code, "库存数").toDouble(), -5.0);
    EXPECT_EQ(model.CellText(1, PF_STOCK), U("-5"));

    m_messages.clear();
    EXPECT_FALSE(model.EditProduct(0));
    EXPECT_EQ(m_messages, QStringList{U("请选择要编辑的行！")});
}

TEST_F(CatalogEditTest, NoRowIsCurrentAfterADeletion)
{
    Ordered({1, 2, 3, 4, 5});
    m_nAnswer = IDYES;
    // the list filled again after 删除: none current, so 上移 moves nothing (not the product
    // now in the row that was current)
    model.ChooseRow(4);
    ASSERT_TRUE(model.DeleteRow(1));
    EXPECT_EQ(model.ChosenRow(), 0);
    EXPECT_FALSE(model.MoveUp());
    EXPECT_EQ(Names(), (QStringList{U("乙"), U("丙"), U("丁"), U("戊")}));
    // 清空 of rows above the current one: it follows its product; of itself: none is current
    model.ChooseRow(3); // 丁
    EXPECT_EQ(model.ClearRows(U("1-2")), 2);
    EXPECT_EQ(model.ChosenRow(), 1);
    EXPECT_EQ(model.CellText(1, PF_NAME), U("丁"));
    EXPECT_EQ(model.ClearRows(U("1-1")), 1);
    EXPECT_EQ(model.ChosenRow(), 0);
}

TEST_F(CatalogEditTest, DeleteAndClear)
{
    Ordered({1, 2, 3, 4, 5});
    m_nAnswer = IDYES;
    ASSERT_TRUE(model.DeleteRow(2));
    EXPECT_EQ(m_messages.last(), U("确实要删除“乙”吗？"));
    EXPECT_EQ(Names(), (QStringList{U("甲"), U("丙"), U("丁"), U("戊")}));
    EXPECT_EQ(Count("产品"), 4);

    m_messages.clear();
    EXPECT_FALSE(model.DeleteRow(0));
    EXPECT_EQ(m_messages, QStringList{U("请选择要删除的行！")});

    // a range that ends before it starts deletes nothing; 2-3 deletes rows 2 and 3 from the bottom up
    EXPECT_EQ(model.ClearRows(U("3-2")), 0);
    EXPECT_EQ(model.ClearRows(U("2-3")), 2);
    EXPECT_EQ(Names(), (QStringList{U("甲"), U("戊")}));
    EXPECT_EQ(Count("产品"), 2);
    // a start at or after the last row falls back to 1
    m_messages.clear();
    EXPECT_EQ(model.ClearRows(U("5-9")), 2);
    EXPECT_EQ(m_messages, QStringList{U("删除当前表中第1行到第2行的数据吗？")});
    EXPECT_EQ(Count("产品"), 0);

    g_nRights = RIGHT_SALES;
    m_messages.clear();
    EXPECT_EQ(model.ClearRows({}), 0);
    EXPECT_EQ(m_messages, QStringList{U("无此操作权限!")});
}
