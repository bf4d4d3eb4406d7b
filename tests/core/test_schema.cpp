// The account-set layout: fields that screens address by position sit where they are read.
#include "support/AppFixture.h"

namespace {
class SchemaTest : public AppFixture {};
} // namespace

TEST_F(SchemaTest, PositionalFieldsSitWhereTheyAreRead)
{
    struct Case {
        const char* table;
        int position; // counted from 1
        const char* field;
    } cases[] = {
        {"产品", 1, "产品编码"},       {"产品", 5, "拼音码"},       {"产品", 13, "零售价"},
        {"产品", 17, "仓库数"},        {"产品", 23, "产品编号"},    {"产品", 28, "序号"},
        {"产品", 29, "入库数"},        {"产品", 31, "上期盘存"},
        {"出入库明细", 7, "数量"},     {"出入库明细", 14, "库存余数"}, {"出入库明细", 19, "对方仓库"},
        {"销货明细", 2, "销货单编码"}, {"销货明细", 11, "结帐情况"}, {"销货明细", 20, "金额"},
        {"销货明细", 25, "件数明细"},
        {"收支明细表", 2, "日期"},     {"收支明细表", 9, "活期"},   {"收支明细表", 10, "定期"},
        {"收支明细表", 11, "信用卡"},  {"收支明细表", 12, "债权"},  {"收支明细表", 14, "净资产"},
        {"收支明细表", 18, "银行1"},   {"收支明细表", 19, "银行2"},
        {"收支明细表0", 11, "信用卡"}, {"收支明细表0", 19, "银行2"},
        {"客户", 3, "客户名"},         {"客户", 17, "应收款"},      {"客户", 20, "期间收款"},
        {"供应商", 12, "应付款"},      {"供应商", 16, "期间付款"},
        {"产品仓库分布", 2, "产品类别"},
        {"员工工资表", 2, "工号"},     {"员工工资表", 18, "实发"},
    };
    for (const Case& c : cases) {
        const QVector<CDbField>& cols = Db().Columns(QString::fromUtf8(c.table));
        ASSERT_GE(cols.size(), c.position) << c.table;
        EXPECT_EQ(cols[c.position - 1].name, QString::fromUtf8(c.field)) << c.table << " " << c.position;
    }
    EXPECT_TRUE(Db().Columns(QStringLiteral("产品仓库分布")).first().autoNumber);
    EXPECT_EQ(Db().Columns(QStringLiteral("工作记录")).size(), 27);
}

TEST_F(SchemaTest, SeedRowsExist)
{
    EXPECT_EQ(Db().QueryValue(QStringLiteral("SELECT count(*) FROM 收支明细表0 WHERE 收支类别='合计项'")).toInt(), 1);
    EXPECT_EQ(Db().QueryValue(QStringLiteral("SELECT count(*) FROM 月支出 WHERE 支出名称='合计项'")).toInt(), 1);
    EXPECT_EQ(Db().QueryValue(QStringLiteral("SELECT count(*) FROM 用户密码")).toInt(), 0);
    EXPECT_EQ(Db().QueryValue(QStringLiteral("SELECT count(*) FROM 仓库")).toInt(), 0);
}
