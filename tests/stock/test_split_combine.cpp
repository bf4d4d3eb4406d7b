// Split and combine by the split definitions: counts, movement rows, the questions, and a
// missing part refused before anything is written.
#include "StockFixture.h"

#include "stock/SplitCombine.h"

using namespace SplitCombine;

// Splits one whole product into its parts and combines the parts again, following the definition
// table. SetUp creates a sofa made of two legs and four seats, and Define stores those lines. Each
// test reads them with ReadDefinition and passes the list to Question for the wording or to Apply
// for the change. Apply moves the counts and writes one movement per product; it returns an empty
// text on success and the refusal otherwise.
class SplitCombineTest : public StockFixture {
protected:
    void SetUp() override
    {
        StockFixture::SetUp();
        // The sofa has stock in the shop but none in the warehouse, so a split has to take its
        // warehouse count below zero.
        m_sofa = Insert({{"产品名称", U("沙发")}, {"产品类别", U("家具")}, {"规格型号", U("A")}, {"单位", U("套")},
                         {"仓库代号", U("001")}, {"仓库数", 0.0}, {"门店数", 3.0}, {"库存数", 3.0}});
        m_leg = Insert({{"产品名称", U("腿")}, {"产品类别", U("配件")}, {"规格型号", U("L")}, {"单位", U("个")},
                        {"仓库代号", U("002")}, {"仓库数", 10.0}, {"库存数", 10.0}});
        m_seat = Insert({{"产品名称", U("座")}, {"产品类别", U("配件")}, {"单位", U("个")}, {"仓库代号", U("001")},
                         {"仓库数", 10.0}, {"库存数", 10.0}});
        Define(m_leg, U("腿"), 2);
        Define(m_seat, U("座"), 4);
    }
    // Doesn't look whether the part exists, which lets a test define a part without a product row.
    void Define(qlonglong part, const QString& name, double qty)
    {
        Db().Execute(U("INSERT INTO 产品拆分表 (大产品编码, 大产品名称, 小产品编码, 小产品名称, 数量) VALUES (?, '沙发(A)', ?, ?, ?)"),
                     {m_sofa, part, name, qty});
    }
    // Returns the first movement found, which is enough where a product has been split or combined
    // once, and "none" if there isn't one.
    QString Row(qlonglong code, const char* fields)
    {
        CRecordset rs;
        rs.Open(Db(), U("SELECT ") + U(fields) + U(" FROM 出入库明细 WHERE 产品编码=?"), {code}, adOpenStatic);
        if (rs.IsEOF())
            return U("none");
        QStringList v;
        for (int i = 0; i < rs.GetFieldCount(); ++i)
            v << theApp.GetFieldText(rs, i);
        return v.join(U("|"));
    }
    qlonglong m_sofa = 0, m_leg = 0, m_seat = 0;
};

TEST_F(SplitCombineTest, SplitMovesOneWholeIntoItsParts)
{
    const QList<Part> parts = ReadDefinition(Db(), m_sofa);
    ASSERT_EQ(parts.size(), 2);
    EXPECT_EQ(Question(Direction::Split, U("沙发"), U("A"), parts), U("确实要把1个沙发(A)拆成：2个腿,4个座吗?"));
    EXPECT_EQ(Question(Direction::Combine, U("沙发"), U("A"), parts), U("确实要把:2个腿,4个座,组合成1个沙发(A)吗?"));
    ASSERT_EQ(Apply(theApp.SaveContext(), Direction::Split, m_sofa, parts, U("2026-12-14")), QString());
    // 0 - 1: lack of warehouse stock doesn't stop a split.
    EXPECT_EQ(Num(m_sofa, "仓库数"), -1);
    EXPECT_EQ(Num(m_sofa, "库存数"), 2); // 仓库数 + 门店数
    // 10 + 2 legs; the seats go from 10 to 14 likewise.
    EXPECT_EQ(Num(m_leg, "仓库数"), 12);
    EXPECT_EQ(Num(m_seat, "仓库数"), 14);
    EXPECT_EQ(Num(m_seat, "库存数"), 14);
    const char* fields = "产品名称, 数量, 理由, 出入库, 内部调整, 单价, 仓库名称, 仓库代号, 日期";
    // The whole is written as name(spec), the parts by name alone: the leg's spec L doesn't
    // appear. Each row names the warehouse of its own product.
    EXPECT_EQ(Row(m_sofa, fields), U("沙发(A)|1|拆分出库|出库|是|0|W1|001|2026-12-14"));
    EXPECT_EQ(Row(m_leg, fields), U("腿|2|拆分入库|入库|是|0|W2|002|2026-12-14"));
    EXPECT_EQ(Row(m_seat, fields), U("座|4|拆分入库|入库|是|0|W1|001|2026-12-14"));
}

TEST_F(SplitCombineTest, CombineIsTheMirror)
{
    // Combining takes 2 legs and 4 seats from the 10 of each and adds one sofa, so the counts end
    // at 8, 6 and 1.
    ASSERT_EQ(Apply(theApp.SaveContext(), Direction::Combine, m_sofa, ReadDefinition(Db(), m_sofa), U("2026-12-14")),
              QString());
    EXPECT_EQ(Num(m_sofa, "仓库数"), 1);
    EXPECT_EQ(Num(m_leg, "仓库数"), 8);
    EXPECT_EQ(Num(m_seat, "仓库数"), 6);
    EXPECT_EQ(Row(m_sofa, "理由, 出入库, 数量"), U("组合入库|入库|1"));
    EXPECT_EQ(Row(m_leg, "理由, 出入库, 数量"), U("组合出库|出库|2"));
}

TEST_F(SplitCombineTest, FractionsStayAndAnEmptySpecGivesTheBareName)
{
    // A null spec leaves empty brackets in the question, but the movement row gets the name
    // without brackets.
    Db().Execute(U("UPDATE 产品 SET 规格型号=NULL WHERE 产品编码=?"), {m_sofa});
    // A quantity of 1.5 must come through unrounded in the question, the count (10 + 1.5) and the
    // movement.
    Db().Execute(U("UPDATE 产品拆分表 SET 数量=1.5 WHERE 小产品编码=?"), {m_leg});
    const QList<Part> parts = ReadDefinition(Db(), m_sofa);
    EXPECT_EQ(Question(Direction::Split, U("沙发"), QString(), parts), U("确实要把1个沙发()拆成：1.5个腿,4个座吗?"));
    ASSERT_EQ(Apply(theApp.SaveContext(), Direction::Split, m_sofa, parts, U("2026-12-14")), QString());
    EXPECT_EQ(Num(m_leg, "仓库数"), 11.5);
    EXPECT_EQ(Row(m_leg, "数量"), U("1.5"));
    EXPECT_EQ(Row(m_sofa, "产品名称"), U("沙发"));
}

TEST_F(SplitCombineTest, MissingPartIsRefusedBeforeAnyWrite)
{
    // The definition still lists 999 beside two good parts, so a check made while writing would
    // leave their counts changed.
    Define(999, U("不存在"), 1);
    const QString refusal =
        Apply(theApp.SaveContext(), Direction::Split, m_sofa, ReadDefinition(Db(), m_sofa), U("2026-12-14"));
    EXPECT_EQ(refusal, U("产品库中无999产品!"));
    EXPECT_EQ(Num(m_sofa, "仓库数"), 0);
    // Still 10: the valid leg line wasn't applied before the missing part was noticed.
    EXPECT_EQ(Num(m_leg, "仓库数"), 10);
    EXPECT_EQ(Count("出入库明细"), 0);
}
