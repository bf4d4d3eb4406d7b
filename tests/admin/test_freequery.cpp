// The free query's rules: the word search, the bound field conditions, who may run which
// query, and saving and deleting rows by their key.
#include "admin/FreeQuery.h"
#include "admin/QueryConditions.h"
#include "admin/QueryWords.h"
#include "core/Gbk.h"
#include "core/Rights.h"
#include "support/AppFixture.h"
#include "support/TestEngine.h"
#include "support/Utf8Text.h"

#include "db/DbTypes.h"
#include "db/Recordset.h"

#include <QDateTime>

namespace {

std::vector<int> Kept(const std::vector<QStringList>& rows, const QString& text, const QueryWords::Scope& scope = {})
{
    std::vector<int> kept;
    const QueryWords::Words words = QueryWords::Split(text);
    for (int i = 0; i < int(rows.size()); ++i)
        if (QueryWords::RowMatches(rows[size_t(i)], words, scope))
            kept.push_back(i);
    return kept;
}

} // namespace

TEST(QueryWords, SplitAndMatchAsTheSearchBoxReadsThem)
{
    const std::vector<QStringList> rows = {
        {U("张三"), U("北京")}, {U("李四"), U("上海")}, {U("张三"), U("李庄")}, {U("王五"), U("深圳")}, {U(",张"), U("x")},
    };
    const struct {
        const char* text;
        std::vector<int> kept;
    } cases[] = {
        {"张,李", {2}},
        {"张，李", {2}},
        {"张;李", {0, 1, 2, 4}},
        {"张；李", {0, 1, 2, 4}},
        {"张;", {0, 1, 2, 3, 4}}, // the empty second word is found everywhere
        {"张,", {0, 2, 4}},
        {",张", {4}},             // a leading comma is part of the one word
        {"张,李;王", {3}},        // split at the semicolon: "张,李" or "王"
        {"北京", {0}},
        {"Z", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Kept(rows, U(c.text)), c.kept) << c.text;

    // 精确查询 on a join: each word in its own column, or the first word in any column
    QueryWords::Scope columns;
    columns.columnMatch = true;
    columns.firstColumn = 0;
    columns.secondColumn = 1;
    EXPECT_EQ(Kept(rows, U("张,李"), columns), std::vector<int>{2});
    EXPECT_EQ(Kept(rows, U("李;上"), columns), (std::vector<int>{1}));
    QueryWords::Scope any;
    any.anyColumnFirstOnly = true;
    EXPECT_EQ(Kept(rows, U("李"), any), (std::vector<int>{1, 2}));
}

TEST(QueryConditions, ConditionsAreBoundAndGoWhereTheQueryHasWhere)
{
    using QueryConditions::Outcome;
    QueryConditions::Request dates;
    dates.field1 = dates.field2 = {U("购买日期"), adDate};
    dates.value1 = dates.value2 = U("2008-3-5 10:20:30");
    Outcome o = QueryConditions::Build(U("SELECT * FROM 固定资产"), dates);
    ASSERT_EQ(o.kind, Outcome::Query);
    EXPECT_EQ(o.sql, U("SELECT * FROM 固定资产 WHERE  (\"购买日期\">=?) AND (\"购买日期\"<?) "));
    EXPECT_EQ(o.params, (QVariantList{QDateTime(QDate(2008, 3, 5), QTime(0, 0)), QDateTime(QDate(2008, 3, 6), QTime(0, 0))}));
    EXPECT_EQ(o.value1, U("2008-3-5"));
    EXPECT_EQ(o.value2, U("2008-3-5"));

    QueryConditions::Request name;
    name.field1 = {U("物品名称"), adVarWChar};
    name.value1 = U("桌");
    o = QueryConditions::Build(U("SELECT * FROM 固定资产 WHERE 数量>1"), name);
    EXPECT_EQ(o.sql, U("SELECT * FROM 固定资产 WHERE  (\"物品名称\"=?)  AND  数量>1"));
    EXPECT_EQ(o.params, QVariantList{U("桌")});
    o = QueryConditions::Build(U("select * from 固定资产 where 数量>1"), name);
    EXPECT_EQ(o.sql, U("select * from 固定资产 WHERE  (\"物品名称\"=?)  AND  数量>1"));

    // the second value alone: the whole day of a date
    QueryConditions::Request second;
    second.field2 = {U("购买日期"), adDate};
    second.value2 = U("2008-3-5 10:20:30");
    o = QueryConditions::Build(U("SELECT * FROM 固定资产"), second);
    EXPECT_EQ(o.sql, U("SELECT * FROM 固定资产 WHERE  (\"购买日期\">=? AND \"购买日期\"<?) "));
    EXPECT_EQ(o.value2, U("2008-3-5 10:20:30"));

    QueryConditions::Request number;
    number.field1 = {U("数量"), adInteger};
    number.value1 = U("1;DELETE");
    o = QueryConditions::Build(U("SELECT * FROM 固定资产"), number);
    EXPECT_EQ(o.kind, Outcome::Refused);
    EXPECT_EQ(o.message, U("数量:1;DELETE数据中有非法字符!"));

    EXPECT_EQ(QueryConditions::Build(U("SELECT * FROM 固定资产"), {}).kind, Outcome::Nothing);

    // a join query gets no SQL: the values become words
    QueryConditions::Request join = name;
    join.field2 = {U("备注"), adVarWChar};
    join.value2 = U("旧");
    join.logic = U("OR");
    o = QueryConditions::Build(U("SELECT * FROM 固定资产 a inner join 仓库 b on a.备注=b.仓库名称"), join);
    ASSERT_EQ(o.kind, Outcome::Words);
    EXPECT_EQ(o.words, U("桌;旧"));
    EXPECT_TRUE(o.columnMatch);
}

TEST(QueryConditions, ConditionsGoWhereTheStatementsOwnWhereIs)
{
    QueryConditions::Request name;
    name.field1 = {U("物品名称"), adVarWChar};
    name.value1 = U("桌");
    QueryConditions::Request alias;
    alias.field1 = {U("名称"), adVarWChar};
    alias.value1 = U("桌");
    const struct {
        const char* query;
        const QueryConditions::Request& request;
        const char* sql;
    } cases[] = {
        // a WHERE in a quoted text, a quoted name, a comment or a subquery is not the statement's
        {"SELECT * FROM 固定资产 WHERE 物品名称 <> 'WHERE'", name,
         "SELECT * FROM 固定资产 WHERE  (\"物品名称\"=?)  AND  物品名称 <> 'WHERE'"},
        {"SELECT \"WHERE\" AS x, [where] FROM 固定资产 /* WHERE */", name,
         "SELECT \"WHERE\" AS x, [where] FROM 固定资产 /* WHERE */ WHERE  (\"物品名称\"=?) "},
        {"SELECT * FROM 固定资产 WHERE 数量 IN (SELECT 1 FROM 仓库 WHERE 1=1)", name,
         "SELECT * FROM 固定资产 WHERE  (\"物品名称\"=?)  AND  数量 IN (SELECT 1 FROM 仓库 WHERE 1=1)"},
        // before the clauses that follow the condition; a condition joined by OR keeps its own
        {"SELECT * FROM 固定资产 ORDER BY 编号", name, "SELECT * FROM 固定资产 WHERE  (\"物品名称\"=?)  ORDER BY 编号"},
        {"SELECT * FROM 固定资产 WHERE 数量=1 OR 数量=2 ORDER BY 编号", name,
         "SELECT * FROM 固定资产 WHERE  (\"物品名称\"=?)  AND (数量=1 OR 数量=2) ORDER BY 编号"},
        // a name the statement gives a column, and a statement of several parts: a subquery
        {"SELECT 物品名称 AS 名称 FROM 固定资产;", alias,
         "SELECT * FROM (SELECT 物品名称 AS 名称 FROM 固定资产) AS 查询结果 WHERE  (\"名称\"=?) "},
        // a statement that ends in a comment: the conditions after it
        {"SELECT * FROM 固定资产 -- WHERE x", name, "SELECT * FROM 固定资产 -- WHERE x\n WHERE  (\"物品名称\"=?) "},
        {"SELECT * FROM 固定资产 /* /* */ WHERE */", name,
         "SELECT * FROM 固定资产 /* /* */ WHERE */ WHERE  (\"物品名称\"=?) "},
        {"SELECT * FROM 固定资产 /* WHERE", name, "SELECT * FROM 固定资产 /* WHERE */ WHERE  (\"物品名称\"=?) "},
        {"SELECT 物品名称 AS 名称 FROM 固定资产 -- x", alias,
         "SELECT * FROM (SELECT 物品名称 AS 名称 FROM 固定资产 -- x\n) AS 查询结果 WHERE  (\"名称\"=?) "},
        // comments, quoted texts and a subquery that hold "where" before the statement's own
        {"SELECT 'where' AS w, (SELECT MAX(数量) FROM 固定资产 WHERE 数量>0) AS m -- where\r"
         "FROM 固定资产 WHERE 物品名称 <> ' where '",
         name,
         "SELECT 'where' AS w, (SELECT MAX(数量) FROM 固定资产 WHERE 数量>0) AS m -- where\r"
         "FROM 固定资产 WHERE  (\"物品名称\"=?)  AND  物品名称 <> ' where '"},
        {"SELECT 物品名称 FROM 固定资产 WHERE 数量=1 UNION SELECT 产品名称 FROM 产品", name,
         "SELECT * FROM (SELECT 物品名称 FROM 固定资产 WHERE 数量=1 UNION SELECT 产品名称 FROM 产品) AS 查询结果 "
         "WHERE  (\"物品名称\"=?) "},
    };
    for (const auto& c : cases) {
        const QueryConditions::Outcome o = QueryConditions::Build(U(c.query), c.request);
        EXPECT_EQ(o.sql, U(c.sql)) << c.query;
        EXPECT_EQ(o.params, QVariantList{U("桌")}) << c.query;
    }
}

namespace {

class FreeQueryTest : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        Asset("2008-03-04 23:59:59", "旧桌", 1);
        Asset("2008-03-05 10:20:30", "桌", 2);
        Asset("2008-03-05 00:00:00", "O'Brien桌", 3);
        Asset("2008-03-06 00:00:00", "椅", 4);
        Db().Execute(U("INSERT INTO 用户密码 (用户名, 密码, 权限) VALUES ('管理员', 'hash', '99')"));
    }
    void Asset(const char* date, const char* name, int count)
    {
        Db().Execute(U("INSERT INTO 固定资产 (购买日期, 物品名称, 数量, 单价) VALUES (?, ?, ?, 10)"),
                     {U(date), U(name), count});
    }
    QStringList Names(const CFreeQuery& q)
    {
        QStringList names;
        const int c = q.ColumnIndex(U("物品名称"));
        for (int r = 0; r < q.RowCount(); ++r)
            names << q.Row(r).value(c);
        return names;
    }
    QString Count() { return Db().QueryValue(U("SELECT COUNT(*) FROM 固定资产")).toString(); }
};

} // namespace

TEST_F(FreeQueryTest, TheFieldSearchExamplesRunAsBoundStatements)
{
    CFreeQuery q(Db(), 0);
    ASSERT_EQ(q.Open(CFreeQuery::DefaultQuery()), QString());
    ASSERT_EQ(q.RowCount(), 4);
    QueryConditions::Request dates;
    dates.field1 = dates.field2 = {U("购买日期"), q.Columns()[q.ColumnIndex(U("购买日期"))].type};
    dates.value1 = dates.value2 = U("2008-3-5 10:20:30");
    QString error;
    q.FieldSearch(dates, &error);
    ASSERT_EQ(error, QString());
    EXPECT_EQ(Names(q), (QStringList{U("桌"), U("O'Brien桌")}));
    EXPECT_EQ(q.Sql(), CFreeQuery::DefaultQuery()); // the next search starts from it again

    ASSERT_EQ(q.Open(U("SELECT * FROM 固定资产 where 数量>1")), QString());
    QueryConditions::Request name;
    name.field1 = {U("物品名称"), q.Columns()[q.ColumnIndex(U("物品名称"))].type};
    for (const char* value : {"O'Brien桌", "桌"}) {
        name.value1 = U(value);
        q.FieldSearch(name, &error);
        ASSERT_EQ(error, QString());
        EXPECT_EQ(Names(q), QStringList{U(value)});
    }
    name.value1 = U("x' OR '1'='1");
    q.FieldSearch(name, &error);
    EXPECT_EQ(q.RowCount(), 0);
}

// The field search finds the statement's own WHERE, on both engines: not one in a quoted
// text, and a column the statement names (AS 名称) is searched by that name.
TEST_F(FreeQueryTest, AFieldSearchConditionGoesWhereTheStatementsWhereIs)
{
    const struct {
        const char* query;
        const char* field;
        const char* value;
        QStringList names;
    } cases[] = {
        {"SELECT * FROM 固定资产 WHERE 物品名称 <> 'WHERE'", "物品名称", "桌", {U("桌")}},
        {"SELECT * FROM 固定资产 WHERE 数量=1 OR 数量=2 ORDER BY 编号", "物品名称", "椅", {}},
        {"SELECT * FROM 固定资产 ORDER BY 编号", "物品名称", "椅", {U("椅")}},
        {"SELECT 物品名称, 物品名称 AS 名称, 数量 FROM 固定资产 ORDER BY 数量", "名称", "桌", {U("桌")}},
        // "where" in comments, quoted texts and a subquery before the statement's own WHERE
        {"SELECT * FROM 固定资产 -- WHERE x", "物品名称", "椅", {U("椅")}},
        {"SELECT 物品名称, 'where' AS w, (SELECT MAX(数量) FROM 固定资产 WHERE 数量>0) AS m -- where\n"
         "FROM 固定资产 /* where */ WHERE 物品名称 <> ' where ' ORDER BY 物品名称",
         "物品名称", "桌", {U("桌")}},
    };
    for (int rights : {0, int(RIGHTS_ADMIN)}) {
        for (const auto& c : cases) {
            CFreeQuery q(Db(), rights);
            ASSERT_EQ(q.Open(U(c.query)), QString()) << c.query;
            QueryConditions::Request request;
            request.field1 = {U(c.field), q.Columns()[q.ColumnIndex(U(c.field))].type};
            request.value1 = U(c.value);
            QString error;
            q.FieldSearch(request, &error);
            EXPECT_EQ(error, QString()) << c.query << " for " << rights;
            EXPECT_EQ(Names(q), c.names) << c.query << " for " << rights;
        }
    }
}

// 我的查询.txt and a query file an editor saved as UTF-8 (with or without the mark) are read
// as UTF-8; a GBK file as before.
TEST_F(FreeQueryTest, QueryFilesSavedAsUtf8AreReadAsUtf8)
{
    const QString sql = U("SELECT * FROM 产品 WHERE 产品名称='沙发'");
    for (const QByteArray& bytes : {sql.toUtf8() + "\r\n", "\xEF\xBB\xBF" + sql.toUtf8(), Gbk::Encode(sql)}) {
        m_home.WriteBytes(U("我的查询.txt"), bytes);
        m_home.WriteBytes(U("查.Sql"), bytes);
        EXPECT_EQ(CFreeQuery::StoredQuery(m_home.Dir()), sql) << bytes.toHex().toStdString();
        EXPECT_EQ(CFreeQuery::QueryFileText(m_home.File(U("查.Sql"))), sql) << bytes.toHex().toStdString();
    }
}

TEST_F(FreeQueryTest, OnlyTheAdministratorWritesAndNobodyElseReadsThePasswords)
{
    CFreeQuery clerk(Db(), 0);
    for (const char* sql : {"DELETE FROM 固定资产", "UPDATE 固定资产 SET 数量=9",
                            "SELECT * FROM 用户密码",
                            "SELECT * FROM 固定资产 WHERE 物品名称 IN (SELECT 密码 FROM 用户密码)",
                            "SELECT 1; DELETE FROM 固定资产"}) {
        EXPECT_NE(clerk.Open(U(sql)), QString()) << sql;
        EXPECT_EQ(Count(), U("4"));
    }
    EXPECT_EQ(clerk.Open(U("SELECT 物品名称 FROM 固定资产 ORDER BY 编号")), QString());
    EXPECT_EQ(clerk.RowCount(), 4);
    EXPECT_EQ(clerk.KeyColumn(), -1);
    EXPECT_FALSE(clerk.CanEdit());

    CFreeQuery admin(Db(), RIGHTS_ADMIN);
    EXPECT_EQ(admin.Open(U("UPDATE 固定资产 SET 数量=9")), QString());
    EXPECT_EQ(admin.Notice(), U("语句已执行，共4行数据被修改"));
    EXPECT_EQ(Db().QueryValue(U("SELECT SUM(数量) FROM 固定资产")).toInt(), 36);
    // a statement that wrote is not the screen's query: searching again does not run it again
    EXPECT_EQ(admin.Open(U("UPDATE 固定资产 SET 数量=数量+1")), QString());
    admin.WordSearch(U("桌"));
    admin.Reopen();
    EXPECT_EQ(Db().QueryValue(U("SELECT SUM(数量) FROM 固定资产")).toInt(), 40);
    EXPECT_EQ(admin.Open(U("SELECT * FROM 用户密码")), QString());
    EXPECT_EQ(admin.RowCount(), 1);

    EXPECT_TRUE(CFreeQuery::IsTypedQuery(U("select 1")));
    EXPECT_TRUE(CFreeQuery::IsTypedQuery(U("SELECT 1")));
    EXPECT_FALSE(CFreeQuery::IsTypedQuery(U(" SELECT 1")));
    EXPECT_FALSE(CFreeQuery::IsTypedQuery(U("delete from 固定资产")));
}

TEST_F(FreeQueryTest, SavingWritesTheEditedCellsByKeyOrNothing)
{
    CFreeQuery q(Db(), RIGHTS_ADMIN);
    ASSERT_EQ(q.Open(U("SELECT * FROM 固定资产 ORDER BY 编号")), QString());
    ASSERT_EQ(q.KeyColumn(), 0);
    const int name = q.ColumnIndex(U("物品名称")), count = q.ColumnIndex(U("数量")), note = q.ColumnIndex(U("备注"));
    // a bad number: nothing written
    CSaveOutcome out = q.Save({{0, name, U("新桌")}, {1, count, U("x")}});
    EXPECT_EQ(out.status, SaveStatus::Refused);
    EXPECT_EQ(out.message, U("数量 x失败"));
    EXPECT_EQ(Db().QueryValue(U("SELECT 物品名称 FROM 固定资产 ORDER BY 编号")).toString(), U("旧桌"));

    // a long text is cut on whole characters to its column (255 bytes: 127 characters)
    const QString longText = QString(200, QChar(0x684C));
    out = q.Save({{0, name, U("新桌")}, {1, count, U("7")}, {1, note, longText}, {2, name, QString()}});
    ASSERT_TRUE(out.Saved()) << out.message.toStdString();
    EXPECT_EQ(Db().QueryValue(U("SELECT 物品名称 FROM 固定资产 ORDER BY 编号")).toString(), U("新桌"));
    EXPECT_EQ(Db().QueryValue(U("SELECT 数量 FROM 固定资产 WHERE 物品名称='桌'")).toInt(), 7);
    EXPECT_EQ(Db().QueryValue(U("SELECT 备注 FROM 固定资产 WHERE 物品名称='桌'")).toString().size(), 127);
    EXPECT_EQ(Db().QueryValue(U("SELECT 物品名称 FROM 固定资产 WHERE 数量=3")).toString(), U("O'Brien桌"));

    // a blank number or date cell is an empty one: the stored values stay (not 0)
    const int date = q.ColumnIndex(U("购买日期"));
    out = q.Save({{1, count, U(" ")}, {1, date, U("  ")}, {3, count, U("   ")}});
    ASSERT_TRUE(out.Saved()) << out.message.toStdString();
    EXPECT_EQ(Db().QueryValue(U("SELECT 数量 FROM 固定资产 WHERE 物品名称='桌'")).toInt(), 7);
    EXPECT_EQ(Db().QueryValue(U("SELECT 数量 FROM 固定资产 WHERE 物品名称='椅'")).toInt(), 4);
    EXPECT_FALSE(Db().QueryValue(U("SELECT 购买日期 FROM 固定资产 WHERE 物品名称='桌'")).isNull());

    // another workstation changed an edited cell: the whole save is refused
    Db().Execute(U("UPDATE 固定资产 SET 物品名称='别人改的' WHERE 数量=4"));
    out = q.Save({{2, count, U("30")}, {3, name, U("我的")}});
    EXPECT_EQ(out.message, U("数据已被其他用户修改，请刷新后再试"));
    EXPECT_EQ(Db().QueryValue(U("SELECT COUNT(*) FROM 固定资产 WHERE 数量=30")).toInt(), 0);

    // deleting by key
    ASSERT_TRUE(q.DeleteRow(0).Saved());
    EXPECT_EQ(Count(), U("3"));
    EXPECT_EQ(q.RowCount(), 3);
    EXPECT_EQ(Db().QueryValue(U("SELECT COUNT(*) FROM 固定资产 WHERE 物品名称='新桌'")).toInt(), 0);

    CFreeQuery clerk(Db(), 0);
    ASSERT_EQ(clerk.Open(CFreeQuery::DefaultQuery()), QString());
    EXPECT_EQ(clerk.Save({{0, name, U("x")}}).message, U("无此操作权限!"));
    EXPECT_EQ(clerk.DeleteRow(0).message, U("无此操作权限!"));
    EXPECT_EQ(Count(), U("3"));
}
