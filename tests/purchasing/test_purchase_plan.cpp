// The explosion of bills of materials into purchase lines: netting against the stock still
// available in the run, middle units, merging, assemblies, and its messages.
#include "PlanFixture.h"

#include "purchasing/PurchasePlanGen.h"

// Runs CPlanExplosion over small trees of parts and checks the purchase lines in m_lines and the
// stock still available. Most tests build the tree in memory from texts of the form
// name[code]:quantity; the database test goes through a bill file and PlanGen::ComputePlan
// instead. One run carries the stock it has used from one Explode to the next, so the order of
// calls decides which product finds stock. The two plan variants differ in how they net middle
// units and in which faults they report.
class PurchasePlan : public PlanFixture {
protected:
    // Builds a flat tree with each item directly under the root. Deeper trees are built in the
    // tests by passing Add the address of a parent node.
    CBomTree Tree(const QString& root, std::initializer_list<QString> items)
    {
        CBomTree t(root);
        for (const QString& i : items)
            t.Add(i);
        return t;
    }
};

TEST_F(PurchasePlan, NettingTable)
{
    // Each row needs 3 × 4 = 12. A box holds ten base units, so on the screen a stock of 20 is 2
    // boxes, 10 are lacking and 100 base units are bought. A stock of 200 is 20 boxes; less 12 it
    // leaves 8, or 80 base units. The monthly variant compares the bare 12 with 20 and leaves 8.
    struct Case {
        const char* what;
        PlanVariant variant;
        const char* unitWord; // after the quantity 3
        double stock;
        const char* figures;  // need|on hand|to buy, "-" for no line
        double left;          // still available afterwards
    } cases[] = {
        {"stock covers", PlanVariant::Screen, "", 20, "-", 8},
        {"stock short", PlanVariant::Screen, "", 5, "12|5|7", 0},
        {"middle units, screen: 12 boxes against 2", PlanVariant::Screen, "箱", 20, "12|20|100", 0},
        {"middle units, monthly: 12 against 20", PlanVariant::Monthly, "箱", 20, "-", 8},
        {"middle units cover: remainder back in base units", PlanVariant::Screen, "箱", 200, "-", 80},
    };
    for (const Case& c : cases) {
        const QString m = Material("木板", c.stock, "箱", 10, 100);
        CPlanExplosion run(Db(), c.variant);
        run.Explode(Tree(U("柜"), {U("木板[") + m + U("]:3") + U(c.unitWord)}), 4);
        const QString key = c.variant == PlanVariant::Screen ? U("木板") : m;
        QVector<QStringList> lines = run.m_lines;
        // Monthly lines are looked up by code, while Figures searches the name column, so the code
        // is copied over the name in this local copy.
        if (c.variant == PlanVariant::Monthly)
            for (QStringList& l : lines) {
                ASSERT_GT(l.size(), std::max<int>(PlanCol::Name, PlanCol::Code)) << c.what;
                l[PlanCol::Name] = l[PlanCol::Code];
            }
        EXPECT_EQ(Figures(lines, key), U(c.figures)) << c.what;
        EXPECT_EQ(AvailableOf(run, m), c.left) << c.what;
    }
}

TEST_F(PurchasePlan, OneMaterialUnderTwoProductsMerges)
{
    const QString m = Material("螺丝", 5);
    CPlanExplosion run(Db(), PlanVariant::Screen);
    run.Explode(Tree(U("柜"), {U("螺丝[") + m + U("]:3")}), 4);
    // The first product takes all 5 and lacks 7; this one finds nothing and lacks 12. The merged
    // line buys 19, at the default price of 2.
    run.Explode(Tree(U("桌"), {U("螺丝[") + m + U("]:3")}), 4);
    ASSERT_EQ(run.m_lines.size(), 1);
    EXPECT_EQ(Figures(run.m_lines, U("螺丝")), U("24|5|19"));
    EXPECT_EQ(CellOf(run.m_lines[0], PlanCol::Amount), U("38"));
}

TEST_F(PurchasePlan, AssemblyShortOfStockGetsItsLineAndItsPartsAreExploded)
{
    const QString a = Material("抽屉", 1);
    const QString b = Material("滑轨", 0);
    CBomTree t(U("柜"));
    // Add returns the new node, and its address makes the drawer the parent of the rail.
    t.Add(U("滑轨[") + b + U("]:2"), &t.Add(U("抽屉[") + a + U("]:1")));
    CPlanExplosion run(Db(), PlanVariant::Screen);
    run.Explode(t, 4);
    EXPECT_EQ(Figures(run.m_lines, U("抽屉")), U("4|1|3"));
    EXPECT_EQ(CellOf(LineOf(run.m_lines, U("抽屉")), PlanCol::Remark), U("用子材料生产则采购数可减少"));
    // Only the 3 missing drawers are exploded, so the rails needed are 3 × 2 = 6, not 4 × 2 = 8.
    EXPECT_EQ(Figures(run.m_lines, U("滑轨")), U("6|0|6"));
    EXPECT_EQ(AvailableOf(run, a), 1) << "an assembly's own stock is not consumed";
}

TEST_F(PurchasePlan, PartsOfACoveredItemAreNotVisited)
{
    const QString a = Material("抽屉", 10);
    // With no stock, this part would get a line if it were visited at all.
    const QString b = Material("滑轨", 0);
    CBomTree t(U("柜"));
    t.Add(U("滑轨[") + b + U("]:2"), &t.Add(U("抽屉[") + a + U("]:1")));
    CPlanExplosion run(Db(), PlanVariant::Screen);
    run.Explode(t, 4);
    EXPECT_TRUE(run.m_lines.isEmpty());
    // A covered item does use up its stock, 10 - 4 = 6, unlike the short assembly in the test
    // above.
    EXPECT_EQ(AvailableOf(run, a), 6);
}

TEST_F(PurchasePlan, MessagesOfTheTwoVariants)
{
    // The bracket follows the quantity, so the item has no code. Only the monthly variant reports
    // that; only the screen variant reports the unknown product 999.
    const QString item = U("木板:3[注]");
    for (PlanVariant v : {PlanVariant::Screen, PlanVariant::Monthly}) {
        m_messages.clear();
        CPlanExplosion run(Db(), v);
        run.Explode(Tree(U("柜"), {item, U("铰链[999]:2")}), 1);
        EXPECT_TRUE(run.m_lines.isEmpty());
        if (v == PlanVariant::Monthly) {
            EXPECT_EQ(m_messages, QStringList{U("木板 中缺少[编码]")}) << "a missing product is skipped silently";
        } else {
            EXPECT_EQ(m_messages, QStringList{U("柜\r\n铰链[999]:2产品库中已无编码=999的产品！")});
        }
    }
}

TEST_F(PurchasePlan, ComputingChangesNoProductRowAndRepairsOldMarks)
{
    const QString m = Material("螺丝", 5);
    const QString old = Material("旧料", 1);
    // A marked row: its total is 0 while warehouse and shop hold 3 + 2. The repair restores 5 and
    // strips the mark, here present twice, from the remark.
    Db().Execute(U("UPDATE 产品 SET 库存数=0, 仓库数=3, 门店数=2, 备注=? WHERE 产品编码=?"),
                 {U("修改了库存数修改了库存数备注"), old.toLongLong()});
    const QString p = Insert("产品", {{"产品名称", U("柜")}, {"单位", U("个")}});
    WriteBom(U("柜"), p, {U("柜"), U(" 螺丝[") + m + U("]:3")});
    // A second connection checks what is committed, not what Db() might see within a transaction
    // of its own.
    CDbConnection other;
    other.Open(theApp.DatabasePath());
    auto snapshot = [&](CDbConnection& c) {
        QStringList s;
        CRecordset rs;
        rs.Open(c, U("SELECT 产品编码, 库存数, 备注 FROM 产品 WHERE 产品编码<>? ORDER BY 产品编码"), {old.toLongLong()});
        for (; !rs.IsEOF(); rs.MoveNext())
            s << rs.GetValue(0).toString() + U(":") + rs.GetValue(1).toString() + U(":") + rs.GetValue(2).toString();
        return s.join(U(","));
    };
    const QString before = snapshot(other);
    QStringList line(35);
    line[3] = p;
    line[5] = U("柜");
    line[7] = U("4");
    // The same order line twice needs 2 × 4 × 3 = 24 against a stock of 5.
    const QVector<QStringList> lines = PlanGen::ComputePlan(Db(), QString(), {line, line});
    EXPECT_EQ(Figures(lines, U("螺丝")), U("24|5|19"));
    EXPECT_EQ(snapshot(other), before);
    EXPECT_EQ(other.QueryValue(U("SELECT 库存数 FROM 产品 WHERE 产品编码=?"), {old.toLongLong()}).toDouble(), 5);
    EXPECT_EQ(other.QueryValue(U("SELECT 备注 FROM 产品 WHERE 产品编码=?"), {old.toLongLong()}).toString(), U("备注"));
}

TEST(PlanNumbers, TwoDecimalsWithoutTrailingZerosPaddedToEightOrNot)
{
    // Padding to eight comes before the zeros are cut: 1.5 becomes four spaces and 1.50, then
    // loses its last zero. Longer numbers are kept whole. The exact tie 0.125 goes to 0.13, while
    // -2.005 is stored slightly nearer zero and ends as -2.
    struct Case {
        double v;
        const char *padded, *shortText;
    } cases[] = {{0, "    0", "0"},          {1.5, "    1.5", "1.5"},     {12.25, "   12.25", "12.25"},
                 {0.125, "    0.13", "0.13"}, {-2.005, "   -2", "-2"},   {1234567.891, "1234567.89", "1234567.89"},
                 {100, "  100", "100"},       {-0.5, "   -0.5", "-0.5"}};
    for (const Case& c : cases) {
        EXPECT_EQ(PaddedNumber(c.v), QString::fromLatin1(c.padded)) << c.v;
        EXPECT_EQ(ShortNumber(c.v), QString::fromLatin1(c.shortText)) << c.v;
    }
}
