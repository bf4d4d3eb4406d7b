// The stock list's save: only edited cells, paired by product code, all or nothing.
#include "StockListFixture.h"

#include "support/TestEngine.h"

namespace {

class StockListSaveTest : public StockListFixture {};

} // namespace

TEST_F(StockListSaveTest, WritesOnlyTheEditedCells)
{
    const QString a = Insert({{"产品名称", U("甲")}, {"零售价", 10.0}, {"仓库数", 5.0}, {"序号", 1}});
    const QString b = Insert({{"产品名称", U("乙")}, {"零售价", 20.0}, {"仓库数", 7.0}, {"序号", 2}});
    ListAll();
    EditCell(RowOf(a), SF_RETAIL, U("12.5"));
    // another workstation posts counts meanwhile
    auto other = OtherWorkstation();
    other->Execute(U("UPDATE 产品 SET 仓库数=9 WHERE 产品编码=?"), {b.toLongLong()});
    other->Execute(U("UPDATE 产品 SET 仓库数=6 WHERE 产品编码=?"), {a.toLongLong()});
    other.reset();

    const StockSaveResult r = list.Save();
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.rowsWritten, 1);
    EXPECT_EQ(Product(a, "零售价").toDouble(), 12.5);
    EXPECT_EQ(Product(a, "仓库数").toDouble(), 6);
    EXPECT_EQ(Product(b, "仓库数").toDouble(), 9);
    EXPECT_EQ(Count(U("SELECT COUNT(*) FROM 操作记录 WHERE 操作模块='库存' AND 操作内容='保存'")), 1);
    EXPECT_FALSE(list.HasEdits());
}

// An edited field that another workstation changed since the list was read: nothing is
// written, the message says so, the edits stay for after a refresh.
TEST_F(StockListSaveTest, AFieldChangedMeanwhileRefusesTheSave)
{
    const QString a = Insert({{"产品名称", U("甲")}, {"零售价", 10.0}, {"序号", 1}});
    const QString b = Insert({{"产品名称", U("乙")}, {"零售价", 20.0}, {"序号", 2}});
    ListAll();
    EditCell(RowOf(a), SF_RETAIL, U("12"));
    EditCell(RowOf(b), SF_RETAIL, U("22"));
    auto other = OtherWorkstation();
    other->Execute(U("UPDATE 产品 SET 零售价=25 WHERE 产品编码=?"), {b.toLongLong()});
    other.reset();
    m_messages.clear();
    const StockSaveResult r = list.Save();
    EXPECT_FALSE(r.ok);
    ASSERT_EQ(m_messages.size(), 1);
    EXPECT_TRUE(m_messages[0].contains(U("数据已被其他用户修改，请刷新后再试"))) << m_messages[0].toStdString();
    EXPECT_EQ(Product(a, "零售价").toDouble(), 10);
    EXPECT_EQ(Product(b, "零售价").toDouble(), 25);
    EXPECT_TRUE(list.HasEdits());
}

TEST_F(StockListSaveTest, ARefusedValueLeavesItsRowUnwritten)
{
    const QString a = Insert({{"产品名称", U("甲")}, {"零售价", 10.0}, {"序号", 1}});
    const QString b = Insert({{"产品名称", U("乙")}, {"零售价", 20.0}, {"序号", 2}});
    const QString c = Insert({{"产品名称", U("丙")}, {"零售价", 1.0}, {"序号", 3}});
    ListAll();
    // "abc" in 零售价, and a 备注 longer than the column holds
    const int rowC = RowOf(c);
    EditCell(RowOf(a), SF_RETAIL, U("abc"));
    EditCell(RowOf(a), SF_NAME, U("新名"));
    EditCell(RowOf(b), SF_REMARK, QString(51, QChar(u'x')));
    EditCell(rowC, SF_RETAIL, U(""));
    m_messages.clear();
    const StockSaveResult r = list.Save();
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.rowsRefused, 2);
    EXPECT_EQ(r.rowsWritten, 1);
    ASSERT_EQ(m_messages.size(), 2);
    EXPECT_TRUE(m_messages[0].contains(U("abc"))) << m_messages[0].toStdString();
    EXPECT_EQ(Product(a, "产品名称"), U("甲"));
    EXPECT_EQ(Product(a, "零售价").toDouble(), 10);
    EXPECT_TRUE(Product(b, "备注").isEmpty());
    // an emptied number is stored as 0
    EXPECT_EQ(Product(c, "零售价").toDouble(), 0);
    // the refused rows keep their edits for a correction
    EXPECT_TRUE(list.HasEdits());
}

TEST_F(StockListSaveTest, NothingIsWrittenWhenTheDatabaseRefuses)
{
    const QString a = Insert({{"产品名称", U("甲")}, {"零售价", 10.0}, {"序号", 1}});
    const QString b = Insert({{"产品名称", U("乙")}, {"零售价", 20.0}, {"序号", 2}});
    ListAll();
    EditCell(RowOf(a), SF_RETAIL, U("11"));
    EditCell(RowOf(b), SF_RETAIL, U("22"));
    TestEngine::RefuseWrites(Db(), U("产品"), U("UPDATE"), U("NEW.零售价 = 22"), U("拒绝"));
    m_messages.clear();
    const StockSaveResult r = list.Save();
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(Product(a, "零售价").toDouble(), 10);
    EXPECT_EQ(Product(b, "零售价").toDouble(), 20);
    EXPECT_EQ(m_messages.size(), 1);
}

// Texts written together keep every character as typed, and an emptied number is 0.
TEST_F(StockListSaveTest, TextsAreStoredAsTyped)
{
    const QString a = Insert({{"产品名称", U("甲")}, {"零售价", 10.0}, {"序号", 1}});
    const QString b = Insert({{"产品名称", U("乙")}, {"零售价", 20.0}, {"序号", 2}});
    const QString c = Insert({{"产品名称", U("丙")}, {"零售价", 30.0}, {"序号", 3}});
    ListAll();
    const QStringList texts = {U("引\"号\\斜{1,2}"), U("NULL"), U("")};
    const QStringList codes = {a, b, c};
    for (int i = 0; i < 3; ++i) {
        EditCell(RowOf(codes[i]), SF_REMARK, texts[i]);
        EditCell(RowOf(codes[i]), SF_RETAIL, i == 2 ? U("") : U("1.25"));
    }
    ASSERT_TRUE(list.Save().ok);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Product(codes[i], "备注"), texts[i]);
        EXPECT_EQ(Product(codes[i], "零售价").toDouble(), i == 2 ? 0 : 1.25);
    }
}
