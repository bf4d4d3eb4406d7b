// The check of a condition the operator types (精确查询): only the query's own columns,
// literals, operators, a few classic functions and balanced parentheses pass; a text in
// double quotes goes into the statement as a text.
#include "db/TypedCondition.h"

#include "db/Connection.h"
#include "db/Recordset.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

namespace {

// 用户名 is left out although 客户名 is in, so a condition on [用户名] has to fail on the name alone. 产品 is
// also the beginning of 产品编码, so names have to be matched whole.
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
    // 1=1) OR (1=1 has as many opening as closing parentheses, so a plain count would let it
    // through. The depth falls below zero at the first closing one, and that would end the
    // parentheses which a query puts around the condition. An IN list takes literals but not a
    // column, and an empty or blank condition is refused too, not taken as no filter.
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

TEST(TypedConditionTest, TextsInDoubleQuotesGoInAsTexts)
{
    // A doubled double quote stands for one such character, and an apostrophe is doubled because
    // the result is delimited by apostrophes. Double quotes inside a text in single quotes stay as
    // they are, and a text that is never closed comes back unchanged.
    const struct {
        const char* typed;
        const char* sql;
    } cases[] = {
        {"产品=\"桌\"", "产品='桌'"},
        {"产品 = \"it's\" OR 备注 = 'x'", "产品 = 'it''s' OR 备注 = 'x'"},
        {"产品 = \"a\"\"b\"", "产品 = 'a\"b'"},
        {"产品 = '\"桌\"'", "产品 = '\"桌\"'"},
        {"[产品] = \"床\" AND 日期 >= #2024-01-01#", "[产品] = '床' AND 日期 >= #2024-01-01#"},
        {"产品 = \"open", "产品 = \"open"},
        {"数量 > 1", "数量 > 1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TypedCondition::ToSql(QString::fromUtf8(c.typed)).toStdString(), std::string(c.sql)) << c.typed;
}

// 产品="桌" in a typed condition finds the rows whose 产品 is 桌 in a file, also where a
// column of that name exists (the order query's tests run it on the test engine).
TEST(TypedConditionTest, ADoubleQuotedTextIsAText)
{
    CTempHome home;
    CDbConnection conn;
    conn.Create(home.File(QStringLiteral("typed.db")));
    conn.ExecuteScript(QStringLiteral("CREATE TABLE 明细 (序号 INTEGER PRIMARY KEY, 产品 VARCHAR(50), 备注 VARCHAR(50));"
                                      "INSERT INTO 明细 VALUES (1, '桌', '备注');"
                                      "INSERT INTO 明细 VALUES (2, '椅', '椅');"
                                      "INSERT INTO 明细 VALUES (3, '备注', '');"));
    const QStringList columns = {QStringLiteral("序号"), QStringLiteral("产品"), QStringLiteral("备注")};
    const struct {
        const char* condition;
        int rows;
    } cases[] = {{"产品=\"桌\"", 1}, {"产品 = \"备注\"", 1}, {"产品=\"桌\" OR 产品=\"椅\"", 2}, {"产品=\"无\"", 0}};
    for (const auto& c : cases) {
        const QString condition = QString::fromUtf8(c.condition);
        // The condition is spliced into the statement and not bound as a parameter, so the check
        // has to come before the query is built.
        ASSERT_TRUE(TypedCondition::IsAllowed(condition, columns)) << c.condition;
        CRecordset rs;
        try {
            // The parentheses around %1 keep an OR inside the condition from mixing with anything
            // else in the WHERE.
            rs.OpenReadOnly(conn,
                            QStringLiteral("SELECT * FROM (SELECT * FROM 明细 WHERE 1=1) q WHERE (%1) ORDER BY 序号")
                                .arg(TypedCondition::ToSql(condition)),
                            {}, {QStringLiteral("明细")});
        } catch (const CDbException& e) {
            // An error of the engine is recorded with its condition and the loop goes on, so one
            // bad case does not hide the others.
            ADD_FAILURE() << c.condition << ": " << e.Description().toStdString();
            continue;
        }
        EXPECT_EQ(rs.GetRecordCount(), c.rows) << c.condition;
    }
}
