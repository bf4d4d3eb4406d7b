// A statement typed into the free query means the same on both engines and is told the same:
// a date column's sums as the classic dialect reads them, and every mistake of the statement,
// the administrator's too, by its place or reason in Chinese, never in the engine's words.
#include "admin/FreeQuery.h"
#include "core/Rights.h"
#include "support/AppFixture.h"
#include "support/TestEngine.h"
#include "support/Utf8Text.h"

#include <QRegularExpression>

namespace {

constexpr int kClerk = RIGHT_SALES | RIGHT_STOCK;

class FreeQueryTypedTest : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        Asset("2008-03-04 23:59:59", "旧桌", 1);
        Asset("2008-03-05 10:20:30", "桌", 2);
        Asset("2008-03-06 00:00:00", "椅", 4);
        Db().Execute(U("INSERT INTO 销货单 (销货日期, 经手人) VALUES ('2008-02-28 08:00:00', '甲')"));
    }
    void Asset(const char* date, const char* name, int count)
    {
        Db().Execute(U("INSERT INTO 固定资产 (购买日期, 物品名称, 数量, 单价) VALUES (?, ?, ?, 10)"),
                     {U(date), U(name), count});
    }
    // The rows of sql for an operator with rights, each its cells joined by "|"; or its message.
    static QStringList Rows(CDbConnection& db, int rights, const QString& sql)
    {
        CFreeQuery q(db, rights);
        const QString message = q.Open(sql);
        if (!message.isEmpty())
            return {message};
        QStringList rows;
        for (int r = 0; r < q.RowCount(); ++r)
            rows << q.Row(r).join(QLatin1Char('|'));
        return rows;
    }
};

// The engine's own words in a message: English, or the engine's name for itself.
bool HoldsEnginesWords(const QString& message)
{
    static const QRegularExpression english(QStringLiteral("[A-Za-z]{3,}"));
    QString rest = message;
    // (what the message quotes of the statement itself)
    rest.remove(QRegularExpression(QStringLiteral("“[^”]*”")));
    return english.match(rest).hasMatch();
}

} // namespace

// "+" and "-" with a date column give a date and days, or the days between two dates, on a
// file as on a server, for a clerk and the administrator alike; the classic dialect's date
// functions give the same, and a function a file does not have fails in Chinese on both.
TEST_F(FreeQueryTypedTest, ADateColumnsSumsMeanTheSameOnBothEngines)
{
    const struct {
        const char* sql;
        QStringList rows;
    } cases[] = {
        {"SELECT 购买日期 + 30 AS d FROM 固定资产 ORDER BY 编号",
         {U("2008-04-03 23:59:59"), U("2008-04-04 10:20:30"), U("2008-04-05 00:00:00")}},
        {"SELECT 物品名称, 30 + 购买日期 - 1 AS d FROM 固定资产 WHERE 数量 = 2",
         {U("桌|2008-04-03 10:20:30")}},
        {"SELECT [购买日期] - 5 AS d FROM 固定资产 WHERE 数量 = 4", {U("2008-03-01 00:00:00")}},
        {"SELECT a.购买日期 + 1 AS d FROM 固定资产 AS a WHERE a.数量 = 1", {U("2008-03-05 23:59:59")}},
        {"SELECT 购买日期 - #2008-03-01# AS n FROM 固定资产 WHERE 数量 = 4", {U("5")}},
        {"SELECT 购买日期 - 购买日期 AS n FROM 固定资产 WHERE 数量 = 4", {U("0")}},
        {"SELECT 物品名称 FROM 固定资产 WHERE 购买日期 + 1 > #2008-03-06# ORDER BY 编号", {U("桌"), U("椅")}},
        {"SELECT 销货日期 + 2 AS d FROM 销货单", {U("2008-03-01 08:00:00")}},
        {"SELECT DateAdd('d', 30, 购买日期) AS d FROM 固定资产 WHERE 数量 = 2", {U("2008-04-04 10:20:30")}},
        {"SELECT Format(销货日期, 'yyyy-mm') AS m, Count(*) AS n FROM 销货单 GROUP BY Format(销货日期, 'yyyy-mm')",
         {U("2008-02|1")}},
        // a column that is no date adds as a number
        {"SELECT 数量 + 1 AS n FROM 固定资产 WHERE 数量 = 4", {U("5")}},
    };
    for (int rights : {kClerk, int(RIGHTS_ADMIN)}) {
        for (const auto& c : cases)
            EXPECT_EQ(Rows(Db(), rights, U(c.sql)), c.rows) << c.sql << " for " << rights;
        // a function the file does not have, on a text the server does not read as a date
        const QStringList truncated = Rows(Db(), rights, U("SELECT date_trunc('month', 销货日期) AS m FROM 销货单"));
        ASSERT_EQ(truncated.size(), 1);
        EXPECT_TRUE(truncated[0].startsWith(U("查询不能执行："))) << truncated[0].toStdString();
        EXPECT_FALSE(HoldsEnginesWords(QString(truncated[0]).remove(U("date_trunc")))) << truncated[0].toStdString();
    }
}

// The administrator's mistakes are told as an operator's are: by their place or reason in
// Chinese, on a file as on a server, never in the engine's words; a statement that writes too.
TEST_F(FreeQueryTypedTest, TheAdministratorsMistakeShowsItsPlaceOrReasonInChinese)
{
    const struct {
        const char* sql;
        const char* start; // the message after "查询不能执行："
    } cases[] = {
        {"SELECT * FROM", "查询语句有误：语句不合语法（"},
        {"SELECT 物品名称 FROM 固定资产 x x", "查询语句有误：语句不合语法（第"},
        {"SELECT * FROM nosuch", "查询语句有误：查询中有不存在的表（第15个字“nosuch"},
        {"SELECT nosuch FROM 固定资产", "查询语句有误：查询中有不存在的列（第8个字"},
        {"SELECT nosuch(1) FROM 固定资产", "查询语句有误：没有这个函数或运算符"},
        {"UPDATE nosuch SET a = 1", "查询语句有误：查询中有不存在的表（第8个字“nosuch SET a"},
        {"UPDATE 固定资产 SET nosuch = 1", "查询语句有误：查询中有不存在的列"},
        {"INSERT INTO 固定资产 (编号, 物品名称) VALUES (1, '重')", "查询语句有误：值与已有的行重复"},
    };
    for (const auto& c : cases) {
        const QStringList told = Rows(Db(), RIGHTS_ADMIN, U(c.sql));
        ASSERT_EQ(told.size(), 1) << c.sql;
        EXPECT_TRUE(told[0].startsWith(U("查询不能执行：") + U(c.start))) << c.sql << ": " << told[0].toStdString();
        EXPECT_FALSE(HoldsEnginesWords(told[0])) << c.sql << ": " << told[0].toStdString();
    }
    EXPECT_EQ(Db().QueryValue(U("SELECT COUNT(*) FROM 固定资产")).toInt(), 3);
}

// A result of more columns than the engine gives is told with the engine's limit: 1,664 on a
// server; a file gives 2,000 and no more.
TEST_F(FreeQueryTypedTest, TooManyResultColumnsAreToldWithTheEnginesLimit)
{
    const auto columns = [](int n) {
        QStringList list;
        for (int i = 0; i < n; ++i)
            list << U("数量 AS c%1").arg(i);
        return U("SELECT %1 FROM 固定资产").arg(list.join(U(", ")));
    };
    for (int rights : {kClerk, int(RIGHTS_ADMIN)}) {
        CFreeQuery q(Db(), rights);
        const QString twoThousand = q.Open(columns(2000));
        if (TestEngine::IsPg()) {
            EXPECT_TRUE(twoThousand.startsWith(U("查询不能执行：查询语句有误：结果的列太多，服务器上一个查询最多只能有 1664 列")))
                << twoThousand.left(200).toStdString();
            EXPECT_EQ(q.Open(columns(1664)), QString());
            EXPECT_EQ(q.Columns().size(), 1664);
        } else {
            EXPECT_EQ(twoThousand, QString()) << twoThousand.left(200).toStdString();
            EXPECT_EQ(q.Columns().size(), 2000);
            const QString more = q.Open(columns(2001));
            EXPECT_TRUE(more.startsWith(U("查询不能执行：查询语句有误：结果的列太多，一个查询最多只能有 2000 列")))
                << more.left(200).toStdString();
        }
    }
}
