// The account-set layout: fields that screens address by position sit where they are read;
// names compare case-insensitively; fractions, zero defaults and the reserved purchase order.
#include "core/SchemaUpgrade.h"
#include "support/AppFixture.h"

namespace {
// Checks the database that AppFixture provides: column positions, first rows, comparison rules,
// stored fractions, defaults and the reserved purchase order. The tests go through Db(), and the
// counts they expect hold only for a set without other rows. To add a row through a recordset they
// open the table with "where false", which yields its columns but no rows, and then call AddNew,
// SetValue and Update. The purchase order test depends on its order of steps, because each key
// handed out moves the next one on.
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
        {"产品", 29, "入库数"},        {"产品", 31, "上期盘存"},    {"产品", 34, "入库金额"},
        {"出入库明细", 7, "数量"},     {"出入库明细", 14, "库存余数"}, {"出入库明细", 19, "对方仓库"},
        {"销货明细", 2, "销货单编码"}, {"销货明细", 6, "日期"},     {"销货明细", 9, "单价"},
        {"销货明细", 11, "结帐情况"},  {"销货明细", 20, "金额"},    {"销货明细", 25, "件数明细"},
        {"进货明细", 6, "日期"},       {"进货明细", 9, "单价"},
        {"外购明细", 8, "单价"},       {"外购明细", 18, "日期"},    {"外购明细", 20, "备注"},
        // the ledger grid reads 9, 10, 11 by position
        {"收支明细表", 2, "日期"},     {"收支明细表", 8, "现金"},   {"收支明细表", 9, "信用卡"},
        {"收支明细表", 10, "活期"},    {"收支明细表", 11, "定期"},  {"收支明细表", 12, "债权"},
        {"收支明细表", 14, "净资产"},  {"收支明细表", 18, "银行1"}, {"收支明细表", 19, "银行2"},
        {"收支明细表0", 9, "信用卡"},  {"收支明细表0", 10, "活期"}, {"收支明细表0", 11, "定期"},
        {"收支明细表0", 19, "银行2"},
        // the manufacturing sheet prints plan column 13 as the remark
        {"生产计划单", 8, "单位"},     {"生产计划单", 12, "订单日期"}, {"生产计划单", 13, "备注"},
        {"生产计划单", 14, "预交期"},  {"生产计划单", 23, "生产明细序号"},
        {"生产单", 11, "已收金额"},    {"配件单", 11, "已收金额"},
        {"生产明细", 25, "日期"},      {"生产明细", 34, "实交日期"}, {"配件明细", 34, "实交日期"},
        {"客户", 3, "客户名"},         {"客户", 17, "应收款"},      {"客户", 20, "期间收款"},
        {"供应商", 12, "应付款"},      {"供应商", 16, "期间付款"},
        {"产品仓库分布", 2, "产品类别"}, {"产品仓库分布", 9, "产品数量"},
        {"员工工资表", 2, "工号"},     {"员工工资表", 18, "实发"},
        {"员工考勤表", 5, "1日"},      {"员工考勤表", 36, "合计"},  {"员工加班表", 35, "31日"},
    };
    for (const Case& c : cases) {
        const QVector<CDbField>& cols = Db().Columns(QString::fromUtf8(c.table));
        // Guards the index on the next line; a table that is missing columns would otherwise be
        // read past its end.
        ASSERT_GE(cols.size(), c.position) << c.table;
        // Positions in the table count from 1, the column list from 0.
        EXPECT_EQ(cols[c.position - 1].name, QString::fromUtf8(c.field)) << c.table << " " << c.position;
    }
    EXPECT_TRUE(Db().Columns(QStringLiteral("产品仓库分布")).first().autoNumber);
    // The exact count also makes 入库金额, found at position 34 above, the last column.
    EXPECT_EQ(Db().Columns(QStringLiteral("产品")).size(), 34);
    EXPECT_EQ(Db().Columns(QStringLiteral("工作记录")).size(), 27);
    EXPECT_EQ(Db().Columns(QStringLiteral("生产计划单")).size(), 25);
    EXPECT_TRUE(Db().TableExists(QStringLiteral("聊天记录")));
}

TEST_F(SchemaTest, SeedRowsExist)
{
    // The totals rows must exist exactly once from the start, while users and warehouses begin
    // empty.
    EXPECT_EQ(Db().QueryValue(QStringLiteral("SELECT count(*) FROM 收支明细表0 WHERE 收支类别='合计项'")).toInt(), 1);
    EXPECT_EQ(Db().QueryValue(QStringLiteral("SELECT count(*) FROM 月支出 WHERE 支出名称='合计项'")).toInt(), 1);
    EXPECT_EQ(Db().QueryValue(QStringLiteral("SELECT count(*) FROM 用户密码")).toInt(), 0);
    EXPECT_EQ(Db().QueryValue(QStringLiteral("SELECT count(*) FROM 仓库")).toInt(), 0);
    EXPECT_EQ(Db().QueryValue(QStringLiteral("SELECT count(*) FROM 采购单 WHERE 采购单编码=1")).toInt(), 1);
    // A new set already carries the current version number.
    EXPECT_EQ(SchemaUpgrade::StoredVersion(Db()), SCHEMA_VERSION);
}

TEST_F(SchemaTest, NamesCodesAndCategoriesCompareWithoutLatinCase)
{
    // One row per table, so in the queries below a count of 1 means a match and 0 a miss.
    Db().Execute(QStringLiteral("INSERT INTO 供应商 (供应商, 供应商类别) VALUES ('abc家具', 'Abc类')"));
    Db().Execute(QStringLiteral("INSERT INTO 产品 (产品名称, 产品类别, 产品代号, 拼音码) VALUES ('Sofa沙发', '成品/SOFA', 'x-01', 'SF')"));
    Db().Execute(QStringLiteral("INSERT INTO 进货单 (供应商) VALUES ('abc家具')"));
    struct Case {
        const char* sql;
        const char* param;
    } cases[] = {
        {"SELECT count(*) FROM 供应商 WHERE 供应商=?", "ABC家具"},
        {"SELECT count(*) FROM 供应商 WHERE 供应商 LIKE ?", "ABC%"},
        {"SELECT count(*) FROM 供应商 WHERE 供应商 LIKE ?", "%C家%"},
        {"SELECT count(*) FROM 供应商 WHERE 供应商类别=?", "ABC类"},
        {"SELECT count(*) FROM 进货单 WHERE 供应商=?", "ABC家具"},
        {"SELECT count(*) FROM 产品 WHERE 产品名称=?", "SOFA沙发"},
        {"SELECT count(*) FROM 产品 WHERE 产品类别 LIKE ?", "成品/sofa%"},
        {"SELECT count(*) FROM 产品 WHERE 产品代号=?", "X-01"},
        {"SELECT count(*) FROM 产品 WHERE 拼音码 LIKE ?", "sf%"},
    };
    // The values are bound, so the case rule has to come from the columns and from LIKE, not from
    // the way the query is written.
    for (const Case& c : cases)
        EXPECT_EQ(Db().QueryValue(QString::fromUtf8(c.sql), {QString::fromUtf8(c.param)}).toInt(), 1)
            << c.sql << " " << c.param;
    // Chinese characters still compare exactly
    EXPECT_EQ(Db().QueryValue(QStringLiteral("SELECT count(*) FROM 供应商 WHERE 供应商=?"), {QStringLiteral("abc家")}).toInt(), 0);
    // the category prefix runs on the index
    CRecordset rs;
    // SQLite can serve a LIKE that ignores case from an index only if the indexed column ignores
    // case as well. A changed collation would still return the right rows, but by reading the
    // whole table, and only the plan shows that.
    rs.Open(Db(), QStringLiteral("EXPLAIN QUERY PLAN SELECT * FROM 产品 WHERE 产品类别 LIKE '成品%'"), {},
            adOpenStatic, adLockReadOnly);
    QString detail;
    for (; !rs.IsEOF(); rs.MoveNext())
        detail += rs.GetValue(rs.GetFieldCount() - 1).toString();
    EXPECT_TRUE(detail.contains(QStringLiteral("ix_产品_产品类别"))) << detail.toStdString();
}

TEST_F(SchemaTest, AttendanceDaysAndTotalsKeepFractions)
{
    // Attendance and overtime share the same layout, so both go through the same steps.
    for (const QString& table : {QStringLiteral("员工考勤表"), QStringLiteral("员工加班表")}) {
        CRecordset rs;
        rs.Open(Db(), QStringLiteral("SELECT * FROM %1 where false").arg(table));
        rs.AddNew();
        rs.SetValue(QStringLiteral("工号"), QStringLiteral("007"));
        rs.SetValue(QStringLiteral("1日"), 0.5);
        rs.SetValue(QStringLiteral("合计"), 12.5);
        rs.Update();
        rs.Close();
        // Opened again so that the values come from the table and not from the recordset that
        // wrote them.
        rs.Open(Db(), QStringLiteral("SELECT * FROM %1 where 工号='007'").arg(table));
        ASSERT_FALSE(rs.IsEOF());
        EXPECT_DOUBLE_EQ(rs.GetValue(4).toDouble(), 0.5) << table.toStdString(); // day 1 is field 4 from 0
        // The text shown to the user must keep the fraction too, without extra zeros.
        EXPECT_EQ(theApp.GetFieldText(rs, QStringLiteral("1日")), QStringLiteral("0.5"));
        EXPECT_EQ(theApp.GetFieldText(rs, QStringLiteral("合计")), QStringLiteral("12.5"));
    }
}

TEST_F(SchemaTest, UnwrittenStockCountsReadAsZero)
{
    CRecordset rs;
    rs.Open(Db(), QStringLiteral("SELECT * FROM 产品仓库分布 where false"));
    rs.AddNew();
    rs.SetValue(QStringLiteral("产品编码"), 7);
    rs.SetValue(QStringLiteral("仓库代号"), QStringLiteral("001"));
    rs.Update();
    rs.Close();
    Db().Execute(QStringLiteral("INSERT INTO 产品 (产品名称) VALUES ('桌')"));
    // A NULL never equals 0 in SQL, so a count of 1 proves that a real zero was stored for the
    // quantity left out above.
    EXPECT_EQ(Db().QueryValue(QStringLiteral("SELECT count(*) FROM 产品仓库分布 WHERE 产品数量=0")).toInt(), 1);
    // A column name cannot be bound as a value, so it is put into the text.
    for (const char* col : {"库存数", "门店数", "仓库数", "入库数", "出库数", "上期盘存", "出库金额", "入库金额"})
        EXPECT_EQ(Db().QueryValue(QStringLiteral("SELECT count(*) FROM 产品 WHERE %1=0").arg(QString::fromUtf8(col))).toInt(), 1)
            << col;
}

TEST_F(SchemaTest, ReservedPurchaseOrderComesBackWithKeyOne)
{
    // an empty set already has it, unmarked
    EXPECT_FALSE(SchemaUpgrade::EnsureReservedPurchaseOrder(Db()));
    // With the reserved order at key 1, these two take keys 2 and 3.
    Db().Execute(QStringLiteral("INSERT INTO 采购单 (备注) VALUES ('无效')"));
    Db().Execute(QStringLiteral("INSERT INTO 采购单 (备注) VALUES ('无效')"));
    // clearing the business data deletes every order
    Db().Execute(QStringLiteral("DELETE * FROM 采购单"));
    // True means that the row had to be made again.
    EXPECT_TRUE(SchemaUpgrade::EnsureReservedPurchaseOrder(Db()));
    // It must have no remark, since 无效 marks an order as free to be handed out.
    EXPECT_EQ(Db().QueryValue(QStringLiteral("SELECT count(*) FROM 采购单 WHERE 采购单编码=1 AND 备注 IS NULL")).toInt(), 1);
    // the next ordinary order continues after the keys handed out before
    CRecordset rs;
    rs.Open(Db(), QStringLiteral("SELECT * FROM 采购单 where false"));
    rs.AddNew();
    rs.SetValue(QStringLiteral("备注"), QStringLiteral("无效"));
    rs.Update();
    // Keys 2 and 3 were deleted but stay used up, and putting back key 1 must not set the counter
    // back, so the next key is 4.
    EXPECT_EQ(rs.GetValue(QStringLiteral("采购单编码")).toInt(), 4);
    rs.Close();
    EXPECT_FALSE(SchemaUpgrade::EnsureReservedPurchaseOrder(Db()));
    // a reserved order wrongly marked free is taken back, so no reservation hands it out
    Db().Execute(QStringLiteral("UPDATE 采购单 SET 备注='无效' WHERE 采购单编码=1"));
    // The result tells only whether a row was added. Here the row exists and merely loses its
    // mark, so the answer is false although something changed.
    EXPECT_FALSE(SchemaUpgrade::EnsureReservedPurchaseOrder(Db()));
    EXPECT_EQ(Db().QueryValue(QStringLiteral("SELECT count(*) FROM 采购单 WHERE 备注='无效'")).toInt(), 1);
    // The only free order left is key 4; were the reserved one still marked, the minimum would be
    // 1.
    EXPECT_EQ(Db().QueryValue(QStringLiteral("SELECT min(采购单编码) FROM 采购单 WHERE 备注='无效'")).toInt(), 4);
}
