// A clerk's ordinary statements of a shop's figures (sums, averages, quotients and roots of
// stored numbers read as exact numbers) run on both engines with the same figures: a column
// is as long as its declared type lets it be, so a server's check lets them through. The
// server's own spelling of a cast, "x::numeric", runs on a file too.
#include "admin/FreeQuery.h"
#include "core/Rights.h"
#include "support/AppFixture.h"
#include "support/TestEngine.h"
#include "support/Utf8Text.h"


namespace {

constexpr int kClerk = RIGHT_SALES | RIGHT_STOCK;

class FreeQueryReportsTest : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        Db().Execute(U("INSERT INTO 固定资产 (物品名称, 数量, 单价, 金额) VALUES ('桌', 1, 2.5, 2.5)"));
        Db().Execute(U("INSERT INTO 固定资产 (物品名称, 数量, 单价, 金额) VALUES ('椅', 3, 7, 21)"));
        Db().Execute(U("INSERT INTO 产品 (产品名称, 零售价, 最后进价) VALUES ('书桌', 10, 6)"));
        Db().Execute(U("INSERT INTO 产品 (产品名称, 零售价, 最后进价) VALUES ('书柜', 20, 15)"));
    }
};

} // namespace

TEST_F(FreeQueryReportsTest, OrdinaryFiguresRunWithTheSameValuesOnBothEngines)
{
    const struct {
        const char* sql;
        std::vector<double> values; // the first column, row by row
    } cases[] = {
        {"SELECT SUM(数量::numeric * 单价::numeric) AS n FROM 固定资产", {23.5}},
        {"SELECT round(CAST(金额 AS numeric) / CAST(数量 AS numeric), 2) AS n FROM 固定资产 ORDER BY 编号", {2.5, 7}},
        {"SELECT (零售价 - 最后进价)::numeric / 零售价::numeric AS n FROM 产品 ORDER BY 零售价", {0.4, 0.25}},
        {"SELECT round(sqrt(数量::numeric), 4) AS n FROM 固定资产 ORDER BY 编号", {1, 1.7321}},
        {"SELECT round(sqrt(CAST(单价 AS numeric) * CAST(数量 AS numeric)), 3) AS n FROM 固定资产 ORDER BY 编号",
         {1.581, 4.583}},
        {"SELECT round(avg(单价::numeric), 2) AS n FROM 固定资产", {4.75}},
        {"SELECT SUM(CAST(金额 AS numeric)) / SUM(CAST(数量 AS numeric)) AS n FROM 固定资产", {5.875}},
        {"SELECT round(SUM(零售价::numeric * 1.17), 2) AS n FROM 产品", {35.1}},
        {"SELECT 数量::numeric * 单价::numeric - 金额::numeric AS n FROM 固定资产 ORDER BY 编号", {0, 0}},
        {"SELECT round((零售价::numeric - 最后进价::numeric) * 100 / 零售价::numeric, 1) AS n FROM 产品 ORDER BY 零售价",
         {40, 25}},
        {"SELECT abs(CAST(最后进价 AS numeric) - CAST(零售价 AS numeric)) AS n FROM 产品 ORDER BY 零售价", {4, 5}},
        {"SELECT MAX(数量::numeric * 单价::numeric) AS n FROM 固定资产", {21}},
    };
    for (const auto& c : cases) {
        CFreeQuery q(Db(), kClerk);
        const QString sql = U(c.sql);
        ASSERT_EQ(q.Open(sql), QString()) << sql.toStdString();
        ASSERT_EQ(q.RowCount(), int(c.values.size())) << c.sql;
        for (int r = 0; r < q.RowCount(); ++r) {
            bool number = false;
            const double value = q.Text(r, 0).toDouble(&number);
            EXPECT_TRUE(number) << c.sql << ": " << q.Text(r, 0).toStdString();
            EXPECT_NEAR(value, c.values[size_t(r)], 1e-9) << c.sql << ", row " << r;
        }
    }
}
