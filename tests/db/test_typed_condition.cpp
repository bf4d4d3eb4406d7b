// The check of a condition the operator types (精确查询): only the query's own columns,
// literals, operators, a few classic functions and balanced parentheses pass.
#include "db/TypedCondition.h"

#include <gtest/gtest.h>

namespace {

QStringList Columns()
{
    return {QStringLiteral("序号"), QStringLiteral("产品"), QStringLiteral("数量"), QStringLiteral("单价"),
            QStringLiteral("日期"), QStringLiteral("备注"), QStringLiteral("客户名"), QStringLiteral("产品编码")};
}

} // namespace

TEST(TypedConditionTest, ConditionsOverTheColumnsPass)
{
    for (const char* c : {"产品编码='12'", "数量*单价 < 10 OR 产品 like '%柜%'", "数量 BETWEEN 1 AND 2",
                          "产品 IN ('书柜', '床') AND NOT (单价 >= 100)", "备注 IS NULL OR 备注 IS NOT NULL",
                          "Year(日期) = 2024 AND Left(产品, 1) = '书'", "[数量] <> 0 and 日期 >= #2024-01-01#",
                          "序号 in (1, 2, -3)", "Nz(单价, 0) - 1.5 > 0", "产品 = \"床\"", "客户名 & 产品 = '甲床'",
                          "((数量 > 0))", "NOT (数量 > 0) AND (单价 < 1 OR (备注 IS NULL))", "产品='it''s'", "产品='a;b -- /* c'"})
        EXPECT_TRUE(TypedCondition::IsAllowed(QString::fromUtf8(c), Columns())) << c;
}

TEST(TypedConditionTest, AnythingElseIsRefused)
{
    for (const char* c : {
             "0) UNION ALL SELECT * FROM 销货明细 WHERE (1=1",
             "1=0) UNION SELECT 序号, 用户名, 密码 FROM 用户密码 WHERE (1=1",
             "产品 IN (SELECT 产品名称 FROM 产品)",
             "数量 > 0 -- x",
             "数量 > 0 /* x */",
             "数量 > 0; DELETE FROM 销货明细",
             "pg_sleep(10) IS NULL",
             "pg_terminate_backend(pg_backend_pid()) OR 1=1",
             "EXISTS (SELECT 1)",
             "销货明细.数量 > 0",
             "没有这列='1'",
             "[用户名] = 'a'",
             "1=1) OR (1=1",
             "(数量 > 0",
             "length(产品) > 0",
             "产品 = 'open",
             "数量::text = '1'",
             "产品 = E'\\x41'",
             "数量 IN (数量)",
             "数量 IN 1",
             "Left(产品, 1), 1",
             "",
             "   ",
         })
        EXPECT_FALSE(TypedCondition::IsAllowed(QString::fromUtf8(c), Columns())) << c;
}
