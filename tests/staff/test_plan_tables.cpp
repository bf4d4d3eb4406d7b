// The production plan tables: 自动分配, the week shading, the plan marks, the month carried
// over between the two tables at 保存, and 生成采购计划.
#include "StaffFixture.h"

#include "core/Gbk.h"
#include "core/VendaronApp.h"
#include "staff/PlanRules.h"

#include <QDir>
#include <QFile>

namespace {

// Checks the plan rules at two levels. AutoSpread, DayShaded and PlanDiffers work on plain rows or
// dates and need no database; the tests on PlanTest save tables, carry a month between them and
// generate a purchase plan. A day plan row has 37 columns, with the product key in 2, the name in
// 4, the month's plan in 5 and days 1 to 31 in 6 to 36. A month plan row has 18, with the year's
// plan in 5 and the months in 6 to 17.
class PlanTest : public StaffFixture {};

// Draws the 31 day cells as one text with a dot for an empty day, so a whole spread can be
// compared at a glance. It reads clearly only while each value has one character.
QString Days(const QStringList& row)
{
    QStringList d;
    for (int c = 6; c <= 36; ++c)
        d << (row.value(c).isEmpty() ? U(".") : row.value(c));
    return d.join(QString());
}

// A plan above 31 gives every day the whole part and the first days one more: 40 is 31 + 9, so
// nine days get 2 and the rest 1. A smaller plan puts ones at a step of 31 / plan: 10 steps by 3,
// and 5 steps by 6, giving days 3, 9, 15, 21 and 27 when the start is day 3.
TEST(AutoSpread, TableOfCases)
{
    // plans in column 5, row by row; the start day moves on per row with a plan of 1..31
    const char* plans[] = {"62", "40", "10", "10", "0", "", "5", "31", "3", "2", "1", "10"};
    QVector<QStringList> rows;
    for (const char* p : plans) {
        QStringList r(37);
        r[5] = U(p);
        r[20] = U("9"); // an old day value
        rows << r;
    }
    PlanRules::AutoSpread(rows);
    EXPECT_EQ(Days(rows[0]), U("2222222222222222222222222222222"));
    EXPECT_EQ(Days(rows[1]), U("2222222221111111111111111111111"));
    EXPECT_EQ(Days(rows[2]), U("1..1..1..1..1..1..1..1..1..1..."));
    EXPECT_EQ(Days(rows[3]), U(".1..1..1..1..1..1..1..1..1..1.."));
    EXPECT_EQ(Days(rows[4]), U("...............................")) << "a plan of 0 leaves the days empty";
    EXPECT_EQ(rows[5][20], U("9")) << "a row without a plan is left alone";
    EXPECT_EQ(Days(rows[6]), U("..1.....1.....1.....1.....1...."));
    EXPECT_EQ(Days(rows[7]), U("1111111111111111111111111111111"));
    // The start day runs through 1 to 7. Rows 2, 3, 6, 7, 8, 9 and 10 use it up, while the plans
    // 62, 40, 0 and the empty one do not move it on.
    EXPECT_EQ(Days(rows[11]), Days(rows[2])) << "the eighth row with a plan starts on day 1 again";
    // Whatever the spread, the days must add up to the plan, otherwise the row would carry the
    // mark for a difference at once.
    for (const QStringList& r : rows) {
        if (!r[5].isEmpty()) {
            EXPECT_FALSE(PlanRules::PlanDiffers(r, true)) << r[5].toStdString();
        }
    }
}

// The second argument counts months from 1 and the third is a grid column, hence day + 5. Shading
// changes on Sundays, so the first band is cut short to Wednesday to Saturday.
TEST(PlanShading, JanuaryStartingOnAWednesday)
{
    // 1 January 2025 is a Wednesday: 1–4 shaded, 5–11 plain, 12–18 shaded
    for (int day = 1; day <= 18; ++day)
        EXPECT_EQ(PlanRules::DayShaded(2025, 1, day + 5), day <= 4 || day >= 12) << day;
    // a day beyond the month's length is the next month's
    EXPECT_EQ(PlanRules::DayShaded(2025, 2, 29 + 5), PlanRules::DayShaded(2025, 3, 1 + 5));
}

// The flag chooses which cells are added up: true for the 31 days, false for the 12 months.
TEST(PlanMark, PlanDiffersFromItsDays)
{
    QStringList r(37);
    r[5] = U("40");
    for (int c = 6; c <= 36; ++c)
        r[c] = c < 6 + 4 ? U("2") : U("1");
    EXPECT_TRUE(PlanRules::PlanDiffers(r, true)); // 8 + 27 = 35
    QStringList m(18);
    m[5] = U("12");
    for (int c = 6; c <= 17; ++c)
        m[c] = U("1");
    // Twelve months of 1 make 12, equal to the plan, so there is no mark.
    EXPECT_FALSE(PlanRules::PlanDiffers(m, false));
}

// Both saves are given month 3, which decides the column that is read from the month table and
// later written back to it.
TEST_F(PlanTest, SavingEitherPlanCarriesTheMonthOver)
{
    const qlonglong p = Insert(U("产品"), {{"产品名称", U("柜")}});
    // The plan's name differs from the product's own 柜, which shows below that the carried row
    // takes its name from the plan.
    Insert(U("生产计划月表"), {{"产品编码", p}, {"产品类别", U("成品柜")}, {"产品名称", U("柜(大)")}, {"排序号", 4}, {"3月", 7}});
    Insert(U("生产计划月表"), {{"产品名称", U("无编码")}, {"3月", 5}});
    MonthTable::Table t = Load("生产计划月表");
    QVector<QStringList> grid = t.rows;
    // The grid is saved just as loaded: carrying the month over does not depend on a changed cell.
    ASSERT_TRUE(MonthTable::Save(Db(), t, grid, 3));
    EXPECT_EQ(Count(U("生产计划表")), 1) << "a row without a whole 产品编码 is skipped";
    EXPECT_EQ(Num(U("SELECT 月计划 FROM 生产计划表 WHERE 产品编码=?"), {p}), 7);
    EXPECT_EQ(Value(U("SELECT 产品名称 FROM 生产计划表")).toString(), U("柜(大)"));
    EXPECT_EQ(Num(U("SELECT 排序号 FROM 生产计划表")), 4);

    t = Load("生产计划表");
    grid = t.rows;
    grid[0][5] = U("9");
    ASSERT_TRUE(MonthTable::Save(Db(), t, grid, 3));
    EXPECT_EQ(Num(U("SELECT \"3月\" FROM 生产计划月表 WHERE 产品编码=?"), {p}), 9);
    // Only the saved month is written back; its neighbour stays at 0.
    EXPECT_EQ(Num(U("SELECT \"4月\" FROM 生产计划月表 WHERE 产品编码=?"), {p}), 0);
    EXPECT_EQ(Count(U("生产计划月表")), 2);
}

// The needed material comes from a cost file for each product, and the purchase plan orders what
// the stock does not cover.
TEST_F(PlanTest, PurchasePlanFillsOrderOneAndLeavesProductsUnchanged)
{
    const qlonglong screw = Insert(U("产品"), {{"产品类别", U("材料")}, {"产品名称", U("螺丝")}, {"单位", U("个")},
                                              {"最后进价", 2}, {"库存数", 5}, {"仓库数", 5}, {"门店数", 0}, {"备注", U("")}});
    const qlonglong cabinet = Insert(U("产品"), {{"产品类别", U("成品")}, {"产品名称", U("柜")}});
    QDir().mkpath(theApp.m_strDataDir + U("成本核算"));
    // The file is looked up by product name and key, in the form 柜[key].txt, so the real key of
    // the inserted record has to go in.
    QFile f(theApp.m_strDataDir + U("成本核算/柜[") + QString::number(cabinet) + U("].txt"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The text is GBK with Windows line ends. The second line, set in by a blank, says that one
    // cabinet takes 3 of the screw with this key.
    f.write(Gbk::Encode(U("柜\r\n 螺丝[") + QString::number(screw) + U("]:3\r\n")));
    f.close();
    const auto products = [&] {
        return Value(U("SELECT 库存数 FROM 产品 WHERE 产品编码=?"), {screw}).toString() + U("|") +
               Value(U("SELECT 备注 FROM 产品 WHERE 产品编码=?"), {screw}).toString();
    };
    const QString before = products();
    QVector<QStringList> rows;
    QStringList a(37), b(37);
    a[2] = QString::number(cabinet);
    a[4] = U("柜(大)");
    a[5] = U("4");
    // Product 777 has no cost file. Its row must be reported without stopping the other one.
    b[2] = U("777");
    b[4] = U("桌");
    b[5] = U("2");
    rows << a << b;
    m_ask.answers = {IDNO};
    // Declining the question leaves the purchase lines as they are.
    EXPECT_EQ(PlanRules::GeneratePurchasePlan(Db(), rows, m_ask, theApp.m_strUser, QString()).status, SaveStatus::Stopped);
    EXPECT_EQ(Count(U("采购明细")), 0);
    const CSaveOutcome o = PlanRules::GeneratePurchasePlan(Db(), rows, m_ask, theApp.m_strUser, QString());
    ASSERT_TRUE(o.Saved()) << o.message.toStdString();
    // The outcome is saved and still carries a message, naming the row that was passed over.
    EXPECT_EQ(o.message, U("桌:无成本核算数据！"));
    EXPECT_EQ(m_ask.asked.last(), U("此操作将删除采购明细中编码为1的记录，确定吗？"));
    EXPECT_EQ(Count(U("采购单"), U("采购单编码=1")), 1);
    // 4 cabinets at 3 screws need 12; with 5 in stock, 7 are left to buy.
    EXPECT_EQ(Num(U("SELECT 需求量 FROM 采购明细 WHERE 采购单编码=1")), 12);
    EXPECT_EQ(Num(U("SELECT 拟购数 FROM 采购明细 WHERE 采购单编码=1")), 7);
    EXPECT_EQ(products(), before);
}

} // namespace
