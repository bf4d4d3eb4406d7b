// The start-up upgrade: an account set made by the first template (with or without the
// old start-up additions) becomes the current template, with its rows kept and its values
// in the right columns, on every database the program connects to.
#include "core/AccountSets.h"
#include "core/SchemaUpgrade.h"
#include "core/SqliteSchema.h"
#include "support/TestEngine.h"

#include "LoginFixture.h"
#include "OldTemplate.h"

#include <QFile>
#include <QHash>

#include <algorithm>

namespace {

// What makes two account sets alike: every table's definition and every index.
QStringList DescribeSchema(CDbConnection& conn)
{
    QStringList out;
    // Going by the template's tables fixes the order of the list and makes a missing table show up
    // with an empty definition. A table the template does not know is not listed.
    for (const SchemaUpgrade::TemplateTable& t : SchemaUpgrade::Template().tables) {
        const QString sql =
            conn.QueryValue(QStringLiteral("SELECT sql FROM sqlite_master WHERE type='table' AND name=?"), {t.name}).toString();
        // The text before the first bracket holds the table's name, which may be written
        // differently after a rebuild, so only the column part is compared.
        out << t.name + QLatin1Char(' ') + SchemaUpgrade::NormalizeDefinition(sql.mid(sql.indexOf(QLatin1Char('('))));
    }
    CRecordset rs;
    // Indexes that SQLite makes itself for keys have no SQL text and are left out. Sorting by name
    // makes the order in which the indexes were created irrelevant.
    rs.Open(conn, QStringLiteral("SELECT tbl_name, name, sql FROM sqlite_master WHERE type='index' AND sql IS NOT NULL "
                                 "ORDER BY tbl_name, name"),
            {}, adOpenStatic, adLockReadOnly);
    for (; !rs.IsEOF(); rs.MoveNext())
        out << rs.GetValue(0).toString() + QLatin1Char(' ') + rs.GetValue(1).toString() + QLatin1Char(' ')
                   + SchemaUpgrade::NormalizeDefinition(rs.GetValue(2).toString().remove(QStringLiteral("IF NOT EXISTS ")));
    return out;
}

// A database made by the first template, as the program of that time left it: with the
// start-up's 入库金额 and 聊天记录 when started, without them when never opened.
void MakeOldSet(const QString& path, bool started)
{
    CDbConnection c;
    c.Create(path);
    // The whole old layout is written as one transaction, which must be committed before the
    // connection is closed.
    CUnitOfWork work(c);
    c.ExecuteScript(QString::fromUtf8(kOldTemplateSql));
    if (started) {
        // ADD COLUMN appends, so the amount becomes the last column of 产品.
        c.ExecuteScript(QStringLiteral("ALTER   TABLE   产品   ADD   COLUMN 入库金额 double"));
        c.ExecuteScript(QStringLiteral(
            "CREATE TABLE 聊天记录 (序号 INTEGER PRIMARY KEY AUTOINCREMENT, 时间 DATETIME, 发方 CHAR(10), "
            "收方 CHAR(10), 方式 CHAR(10), 内容 CHAR(50), 备注 CHAR(20))"));
    }
    work.Commit();
    c.Close();
}

// Rows in the old layout, written by column name.
void FillOldSet(const QString& path)
{
    CDbConnection c;
    c.Open(path);
    CUnitOfWork work(c);
    // The values are chosen so that a swapped column shows. 活期, 定期 and 信用卡 get 1, 2 and 3 in the
    // journal and a hundred times that in its totals row. Deleting order 4, the highest key,
    // leaves a gap that the next new order must not fill. The extra column and the extra index are
    // not part of the template.
    c.ExecuteScript(QStringLiteral(
        "INSERT INTO 收支明细表 (日期, 收支类别, 收支名称, 现金, 活期, 定期, 信用卡, 银行1) "
        "  VALUES ('2011-03-05 00:00:00', '收入', '货款', 10, 1, 2, 3, 4);"
        "UPDATE 收支明细表0 SET 活期=100, 定期=200, 信用卡=300 WHERE 收支类别='合计项';"
        "INSERT INTO 生产计划单 (生产明细序号, 下单人, 备注, 验收日期, 单位) VALUES (9, '张三', '加急', '2011-03-06 10:00:00', '套');"
        "INSERT INTO 员工考勤表 (工号, \"1日\", \"2日\", 合计) VALUES ('007', 2, 1, 3);"
        "INSERT INTO 产品 (产品名称, 产品类别, 库存数) VALUES ('abc沙发', '成品/沙发', 5);"
        "INSERT INTO 产品仓库分布 (产品编码, 仓库代号) VALUES (1, '001');"
        "INSERT INTO 配件单 (名称, 客户) VALUES ('拉手', '李四');"
        "INSERT INTO 采购单 (备注) VALUES ('无效'), ('无效'), ('无效');"
        "DELETE FROM 采购单 WHERE 采购单编码=4;"
        "ALTER TABLE 门窗尺寸 ADD COLUMN 附加 VARCHAR(20);"
        "INSERT INTO 门窗尺寸 (生产明细序号, 附加) VALUES (9, '保留');"
        "CREATE INDEX my_销货单_经手人 ON 销货单 (经手人);"
        "INSERT INTO 销货单 (经手人, 客户名) VALUES ('Wang', 'abc家具');"));
    // A set that was never started has no chat table, so the row is written only where the table
    // exists.
    if (c.TableExists(QStringLiteral("聊天记录")))
        c.Execute(QStringLiteral("INSERT INTO 聊天记录 (发方, 收方, 内容) VALUES ('系统', '大家', '你好')"));
    work.Commit();
    c.Close();
}

// Older account sets exist only as SQLite files: a server database is always made from
// the current template.
class SchemaUpgradeTest : public LoginFixture {
protected:
    void SetUp() override
    {
        // The base comes first even if the test is then skipped, since googletest still calls
        // TearDown after a skip in SetUp.
        LoginFixture::SetUp();
        if (TestEngine::IsPg())
            GTEST_SKIP() << "older account sets are SQLite files";
    }
};

} // namespace

TEST_F(SchemaUpgradeTest, OldSetsBecomeTheTemplate)
{
    const QString made = home.File(QStringLiteral("made.mdb"));
    CVendaronApp::CreateDatabaseFromSchema(made);
    CDbConnection current;
    current.Open(made);
    // The description of a newly made set is the yardstick for both upgraded ones.
    const QStringList wanted = DescribeSchema(current);
    // A new set needs no change, so the number of changes is 0.
    EXPECT_EQ(SchemaUpgrade::UpgradeSchema(current), 0);

    // A never started set lacks both 入库金额 and the chat table and has to end up the same as one
    // that has them.
    for (const bool started : {false, true}) {
        const QString path = home.File(started ? QStringLiteral("started.mdb") : QStringLiteral("never.mdb"));
        MakeOldSet(path, started);
        CDbConnection c;
        c.Open(path);
        // The old script sets no version, and SQLite reports 0 for a file without one.
        EXPECT_EQ(SchemaUpgrade::StoredVersion(c), 0);
        EXPECT_GT(SchemaUpgrade::UpgradeSchema(c), 0);
        EXPECT_EQ(SchemaUpgrade::StoredVersion(c), SCHEMA_VERSION);
        // Comparing the two lists covers column order, types and defaults as well as the indexes,
        // since all of these are in the stored definitions.
        EXPECT_EQ(DescribeSchema(c), wanted) << (started ? "started" : "never started");
        // the second time there is nothing to do
        EXPECT_EQ(SchemaUpgrade::UpgradeSchema(c), 0);
    }
}

TEST_F(SchemaUpgradeTest, RowsKeepTheirValuesInTheRightColumns)
{
    const QString path = home.File(QStringLiteral("old.mdb"));
    MakeOldSet(path, true);
    FillOldSet(path);
    CDbConnection c;
    c.Open(path);
    // Asserted because every check below reads the new layout.
    ASSERT_GT(SchemaUpgrade::UpgradeSchema(c), 0);

    CRecordset rs;
    // the journal: positions 9, 10, 11 now hold 信用卡, 活期, 定期 with the row's values
    for (const QString& table : {QStringLiteral("收支明细表"), QStringLiteral("收支明细表0")}) {
        rs.Open(c, QStringLiteral("SELECT * FROM %1").arg(table), {}, adOpenStatic);
        ASSERT_FALSE(rs.IsEOF());
        // FillOldSet wrote 100, 200 and 300 to the totals table and 1, 2 and 3 to the journal, so
        // one loop can check both with a factor.
        const double scale = table.endsWith(QLatin1Char('0')) ? 100 : 1;
        EXPECT_DOUBLE_EQ(rs.GetValue(8).toDouble(), 3 * scale) << table.toStdString(); // 信用卡
        EXPECT_DOUBLE_EQ(rs.GetValue(9).toDouble(), 1 * scale) << table.toStdString(); // 活期
        EXPECT_DOUBLE_EQ(rs.GetValue(10).toDouble(), 2 * scale) << table.toStdString(); // 定期
        rs.Close();
    }
    // Columns that kept their places are read by name, to show that the reordering did not disturb
    // the rest of the row.
    rs.Open(c, QStringLiteral("SELECT * FROM 收支明细表"), {}, adOpenStatic);
    EXPECT_DOUBLE_EQ(rs.GetValue(QStringLiteral("现金")).toDouble(), 10);
    EXPECT_DOUBLE_EQ(rs.GetValue(QStringLiteral("银行1")).toDouble(), 4);
    EXPECT_EQ(rs.GetValue(QStringLiteral("收支名称")).toString(), QStringLiteral("货款"));
    rs.Close();

    rs.Open(c, QStringLiteral("SELECT * FROM 生产计划单"), {}, adOpenStatic);
    ASSERT_FALSE(rs.IsEOF());
    // Field 12 from 0 held 下单人 in the old layout, so a copy by position would put 张三 here.
    EXPECT_EQ(rs.GetValue(12).toString(), QStringLiteral("加急")); // field 13
    EXPECT_EQ(rs.GetValue(7).toString(), QStringLiteral("套"));
    EXPECT_EQ(rs.GetValue(QStringLiteral("下单人")).toString(), QStringLiteral("张三"));
    // The time of day must survive the copy along with the date.
    EXPECT_EQ(theApp.GetFieldText(rs, QStringLiteral("验收日期")), QStringLiteral("2011-03-06 10:00:00"));
    EXPECT_EQ(rs.GetValue(QStringLiteral("生产明细序号")).toInt(), 9);
    rs.Close();

    rs.Open(c, QStringLiteral("SELECT * FROM 员工考勤表"), {}, adOpenStatic);
    // The first day is field 4 from 0. The old row held whole numbers, which must read the same
    // from the new columns.
    EXPECT_DOUBLE_EQ(rs.GetValue(4).toDouble(), 2);
    EXPECT_DOUBLE_EQ(rs.GetValue(5).toDouble(), 1);
    EXPECT_DOUBLE_EQ(rs.GetValue(QStringLiteral("合计")).toDouble(), 3);
    rs.Close();

    // stock counts never written become the 0 they always meant
    rs.Open(c, QStringLiteral("SELECT * FROM 产品"), {}, adOpenStatic);
    EXPECT_DOUBLE_EQ(rs.GetValue(QStringLiteral("库存数")).toDouble(), 5);
    EXPECT_EQ(rs.GetValue(QStringLiteral("门店数")), QVariant(0.0));
    EXPECT_EQ(rs.GetValue(QStringLiteral("入库金额")), QVariant(0.0));
    // Only the columns with a zero default are filled; a price that was never entered stays
    // unknown.
    EXPECT_TRUE(rs.GetValue(QStringLiteral("零售价")).isNull());
    rs.Close();
    EXPECT_EQ(c.QueryValue(QStringLiteral("SELECT count(*) FROM 产品仓库分布 WHERE 产品数量=0")).toInt(), 1);
    // names compare as before in Jet
    EXPECT_EQ(c.QueryValue(QStringLiteral("SELECT count(*) FROM 产品 WHERE 产品名称=?"), {QStringLiteral("ABC沙发")}).toInt(), 1);
    EXPECT_EQ(c.QueryValue(QStringLiteral("SELECT count(*) FROM 销货单 WHERE 客户名=?"), {QStringLiteral("ABC家具")}).toInt(), 1);

    // value() returns an empty field for a position that does not exist, so a table with too few
    // columns fails the comparison instead of reading past the end.
    EXPECT_EQ(c.Columns(QStringLiteral("配件单")).value(10).name, QStringLiteral("已收金额"));
    EXPECT_EQ(c.QueryValue(QStringLiteral("SELECT 客户 FROM 配件单")).toString(), QStringLiteral("李四"));

    // a column added later stays, last, with its value; an index of our own stays too
    EXPECT_EQ(c.Columns(QStringLiteral("门窗尺寸")).last().name, QStringLiteral("附加"));
    EXPECT_EQ(c.QueryValue(QStringLiteral("SELECT 附加 FROM 门窗尺寸")).toString(), QStringLiteral("保留"));
    // A rebuild drops the table together with its indexes, so an index the template does not know
    // has to be made again as well.
    EXPECT_FALSE(c.QueryValue(QStringLiteral("SELECT 1 FROM sqlite_master WHERE name='my_销货单_经手人'")).isNull());

    // keys handed out before are not handed out again; the reserved order stays
    c.Execute(QStringLiteral("INSERT INTO 采购单 (备注) VALUES ('无效')"));
    // Keys up to 4 had been used and 4 was deleted before the upgrade. If the rebuilt table
    // counted on from its highest remaining row, the new order would get 4 instead of 5.
    EXPECT_EQ(c.QueryValue(QStringLiteral("SELECT max(采购单编码) FROM 采购单")).toInt(), 5);
    EXPECT_EQ(c.QueryValue(QStringLiteral("SELECT count(*) FROM 采购单 WHERE 采购单编码=1")).toInt(), 1);
    EXPECT_EQ(c.QueryValue(QStringLiteral("SELECT 内容 FROM 聊天记录")).toString(), QStringLiteral("你好"));

    // every index of the template exists
    for (const QString& index : SchemaUpgrade::Template().indexes) {
        // Counted from 0, the name is word 5 of "CREATE INDEX IF NOT EXISTS name". A further word
        // before it, such as UNIQUE, would shift the position.
        const QString name = index.section(QLatin1Char(' '), 5, 5);
        EXPECT_FALSE(c.QueryValue(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type='index' AND name=?"), {name}).isNull())
            << name.toStdString();
    }
}

TEST_F(SchemaUpgradeTest, AFailedUpgradeChangesNothing)
{
    const QString path = home.File(QStringLiteral("old.mdb"));
    MakeOldSet(path, true);
    FillOldSet(path);
    CDbConnection c;
    c.Open(path);
    // an object in the way of the journal's rebuild, after several tables were rebuilt
    c.ExecuteScript(QStringLiteral("CREATE VIEW \"__升级_收支明细表\" AS SELECT 1"));
    // A view already has the name that the upgrade wants for its interim table, so the rebuild of
    // the journal fails.
    EXPECT_THROW(SchemaUpgrade::UpgradeSchema(c), CDbException);
    // The version is unchanged, so the next opening will try the upgrade again.
    EXPECT_EQ(SchemaUpgrade::StoredVersion(c), 0);
    EXPECT_EQ(c.Columns(QStringLiteral("产品")).size(), 34);
    // 下单人 is still at field 12, the old layout: tables rebuilt before the failure have been put
    // back too.
    EXPECT_EQ(c.Columns(QStringLiteral("生产计划单")).value(12).name, QStringLiteral("下单人"));
    // Still NULL, so the zero defaults were not kept either.
    EXPECT_EQ(c.QueryValue(QStringLiteral("SELECT 门店数 FROM 产品")), QVariant());
    // No index of the template may remain from the abandoned attempt.
    EXPECT_TRUE(c.QueryValue(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type='index' AND name LIKE 'ix_%'")).isNull());
    // once the obstacle is gone the upgrade goes through
    c.ExecuteScript(QStringLiteral("DROP VIEW \"__升级_收支明细表\""));
    // The same connection is used again, so the failed attempt must not have left a transaction
    // open.
    EXPECT_GT(SchemaUpgrade::UpgradeSchema(c), 0);
    EXPECT_EQ(c.Columns(QStringLiteral("生产计划单")).value(12).name, QStringLiteral("备注"));
}

TEST_F(SchemaUpgradeTest, SwitchingToAnOldSetUpgradesIt)
{
    // The file name begins with the set's name, which is how SwitchSet finds it when asked for
    // 2010.
    MakeOldSet(home.File(QStringLiteral("2010Qelvo.mdb")), false);
    FillOldSet(home.File(QStringLiteral("2010Qelvo.mdb")));
    // Switched, not Created: the existing file was opened and no new one was made.
    ASSERT_EQ(AccountSets::SwitchSet(theApp, true, QStringLiteral("2010"), {}), AccountSets::SwitchResult::Switched);
    // The upgrade runs without telling or asking the user anything.
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QStringLiteral("|")).toStdString();
    EXPECT_EQ(SchemaUpgrade::StoredVersion(Conn()), SCHEMA_VERSION);
    EXPECT_TRUE(Conn().TableExists(QStringLiteral("聊天记录")));
    // Field 8 from 0 is the ninth column, where the old layout had another one; the next line
    // checks that the value 3 moved with its column.
    EXPECT_EQ(Conn().Columns(QStringLiteral("收支明细表")).value(8).name, QStringLiteral("信用卡"));
    EXPECT_EQ(Conn().QueryValue(QStringLiteral("SELECT 信用卡 FROM 收支明细表")).toDouble(), 3);
}

TEST_F(SchemaUpgradeTest, ASetMadeFromAnOldTemplateIsUpgraded)
{
    // This old layout is given to the blank set from which new ones are made, and it is left
    // without rows of business data.
    MakeOldSet(home.File(QStringLiteral("Qelvo空.mdb")), false);
    // No set of this name exists, so the switch asks a question; the reply must be in place before
    // the call.
    answer = IDYES;
    ASSERT_EQ(AccountSets::SwitchSet(theApp, true, QStringLiteral("新公司"), {}), AccountSets::SwitchResult::Created);
    EXPECT_EQ(Conn().Path(), home.File(QStringLiteral("新公司Qelvo.mdb")));
    // The new set inherits the old layout from the blank one, so it must have been upgraded by the
    // time SwitchSet returns.
    EXPECT_EQ(SchemaUpgrade::StoredVersion(Conn()), SCHEMA_VERSION);
    EXPECT_TRUE(Conn().TableExists(QStringLiteral("聊天记录")));
    EXPECT_EQ(Conn().Columns(QStringLiteral("产品")).size(), 34);
}

TEST_F(SchemaUpgradeTest, ACurrentSetWithoutItsChatTableGetsItBack)
{
    // The version number stays current here, so the upgrade may not stop at the number alone; it
    // has to look at which tables exist.
    Conn().Execute(QStringLiteral("DROP TABLE 聊天记录"));
    EXPECT_EQ(theApp.UpgradeSchema(), 2); // the table and its index
    EXPECT_TRUE(Conn().TableExists(QStringLiteral("聊天记录")));
    EXPECT_EQ(theApp.UpgradeSchema(), 0);
}

namespace {

// A new set of the current version at path, open on conn.
void OpenCurrentSet(CDbConnection& conn, const QString& path)
{
    TestEngine::CreateSchemaDatabase(path);
    conn.Open(path);
    // The result is not checked, because the database may still need something after its creation.
    // Only the second call has to find nothing to do.
    SchemaUpgrade::UpgradeSchema(conn);
    // A failed ASSERT leaves only this helper, not the test that called it, so the caller goes on
    // even then.
    ASSERT_EQ(SchemaUpgrade::UpgradeSchema(conn), 0);
}

} // namespace

// A carry-forward stopped halfway leaves 出入库明细 without the indexes it set aside: the
// next start-up makes them again, on both engines.
TEST(SchemaUpgradeIndexes, ACurrentSetWithoutSomeIndexesGetsThemBack)
{
    // These tests use no fixture, so the skip of SchemaUpgradeTest does not apply and they run on
    // a server as well.
    CTempHome home;
    const QString path = home.File(QStringLiteral("Qelvo.mdb"));
    CDbConnection conn;
    OpenCurrentSet(conn, path);
    const QStringList dropped = {QStringLiteral("ix_出入库明细_日期_产品编码_序号"), QStringLiteral("ix_出入库明细_产品编码_日期"),
                                 QStringLiteral("ix_出入库明细_出入库单编码")};
    for (const QString& name : dropped)
        conn.Execute(QStringLiteral("DROP INDEX ") + name);
    // One change is counted for each index made again.
    EXPECT_EQ(SchemaUpgrade::UpgradeSchema(conn), 3);
    for (const QString& name : dropped) {
        // Each engine lists its indexes in a catalogue of its own.
        const QString sql = conn.IsServer()
            ? QStringLiteral("SELECT count(*) FROM pg_indexes WHERE indexname=?")
            : QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type='index' AND name=?");
        EXPECT_EQ(conn.QueryValue(sql, {name}).toInt(), 1) << name.toStdString();
    }
    EXPECT_EQ(SchemaUpgrade::UpgradeSchema(conn), 0);
    conn.Close();
}

// A set of the version before, with the two indexes of 出入库明细 it made that this version
// no longer makes: it is this version's set to the restore's check, and the upgrade drops
// them, on both engines.
TEST(SchemaUpgradeIndexes, AnOlderSetLosesTheRetiredIndexes)
{
    CTempHome home;
    const QString path = home.File(QStringLiteral("Qelvo.mdb"));
    CDbConnection conn;
    OpenCurrentSet(conn, path);
    // Put back by hand, as a current set no longer has them.
    conn.ExecuteScript(QStringLiteral("CREATE INDEX ix_出入库明细_日期 ON 出入库明细 (日期);"
                                      "CREATE INDEX ix_出入库明细_日期_产品编码_单据编号 ON 出入库明细 "
                                      "(日期, 产品编码, 单据编号, 仓库名称, 仓库代号)"));
    if (conn.IsServer())
        conn.Engine()->ExecRaw(QStringLiteral("DO $$ BEGIN EXECUTE format('COMMENT ON DATABASE %I IS %L', "
                                              "current_database(), 'vendaron schema 9 server %1'); END $$")
                                   .arg(SERVER_OBJECTS_VERSION));
    else
        conn.ExecuteScript(QStringLiteral("PRAGMA user_version=9"));
    // Used before and after the upgrade on either engine; each name can occur at most once, so 1
    // means present.
    const auto held = [&conn](const QString& name) {
        const QString sql = conn.IsServer()
            ? QStringLiteral("SELECT count(*) FROM pg_indexes WHERE indexname=?")
            : QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type='index' AND name=?");
        return conn.QueryValue(sql, {name}).toInt() == 1;
    };
    if (!conn.IsServer()) {
        // Difference is given the file's path and not the connection, so the connection is closed
        // for it and opened again afterwards.
        conn.Close();
        // An empty text means no difference that matters: neither the extra indexes nor the lower
        // version make the file unfit for a restore.
        EXPECT_EQ(SqliteSchema::Difference(path, SqliteSchema::OfTemplate()), QString());
        conn.Open(path);
    }
    // Exactly the two dropped indexes are counted; raising the version number adds nothing to the
    // result.
    EXPECT_EQ(SchemaUpgrade::UpgradeSchema(conn), 2);
    EXPECT_EQ(SchemaUpgrade::StoredVersion(conn), SCHEMA_VERSION);
    for (const SchemaUpgrade::RetiredIndex& index : SchemaUpgrade::RetiredIndexes())
        EXPECT_FALSE(held(index.name)) << index.name.toStdString();
    // This index begins with the same two columns as a retired one and must not be dropped along
    // with it.
    EXPECT_TRUE(held(QStringLiteral("ix_出入库明细_日期_产品编码_序号")));
    EXPECT_EQ(SchemaUpgrade::UpgradeSchema(conn), 0);
    conn.Close();
}

// A set made before the inspection figures of 员工 and 工序 held decimals (送检, 合格 and
// 不合格 declared INTEGER, and bigint on a server): the restore's check takes such a copy as
// it is, and its next opening makes them decimal columns with every value kept, on both
// engines, so that a statistic's 2.5 is stored.
TEST(SchemaUpgradeColumns, AnOlderSetsInspectionFiguresBecomeDecimals)
{
    CTempHome home;
    const QString path = home.File(QStringLiteral("Qelvo.mdb"));
    CDbConnection conn;
    OpenCurrentSet(conn, path);
    const QStringList tables = {QStringLiteral("员工"), QStringLiteral("工序")};
    const QStringList columns = {QStringLiteral("送检"), QStringLiteral("合格"), QStringLiteral("不合格")};
    // Written before the columns are turned back, so that the rows pass through the older form and
    // then through the upgrade.
    conn.Execute(QStringLiteral("INSERT INTO 员工 (工号, 送检, 合格, 不合格) VALUES ('7', 12, 10, 2)"));
    conn.Execute(QStringLiteral("INSERT INTO 工序 (名称, 送检, 合格, 不合格) VALUES ('打磨', 12, 10, 2)"));
    // the older form of both tables
    if (conn.IsServer()) {
        // On a server two things are turned back: the column's real type, and the comment on it
        // that holds the type as the template words it.
        for (const QString& t : tables)
            for (const QString& c : columns)
                conn.Engine()->ExecRaw(QStringLiteral("ALTER TABLE %1 ALTER COLUMN %2 TYPE bigint; "
                                                      "COMMENT ON COLUMN %1.%2 IS 'INTEGER'")
                                           .arg(DbQuoteName(t), DbQuoteName(c)));
        conn.Engine()->ExecRaw(QStringLiteral("DO $$ BEGIN EXECUTE format('COMMENT ON DATABASE %I IS %L', "
                                              "current_database(), 'vendaron schema 10 server %1'); END $$")
                                   .arg(SERVER_OBJECTS_VERSION));
    } else {
        // SQLite cannot change the type of a column, so each table is built anew from the
        // template's text with the older types, filled, and given the old name. SELECT * fits
        // because the order of the columns is the same.
        for (const SchemaUpgrade::TemplateTable& t : SchemaUpgrade::Template().tables) {
            if (!tables.contains(t.name))
                continue;
            QString body = t.body;
            // The four leading spaces matter: without them 合格 would also be found inside 不合格.
            for (const QString& c : columns)
                body.replace(QStringLiteral("    %1 DOUBLE").arg(c), QStringLiteral("    %1 INTEGER").arg(c));
            conn.ExecuteScript(QStringLiteral("CREATE TABLE older %1; INSERT INTO older SELECT * FROM %2; DROP TABLE %2; "
                                              "ALTER TABLE older RENAME TO %2")
                                   .arg(body, DbQuoteName(t.name)));
        }
        conn.ExecuteScript(QStringLiteral("PRAGMA user_version=10"));
        conn.Close();
        // The older types are accepted although the template now says DOUBLE, so a copy from that
        // time can still be restored.
        EXPECT_EQ(SqliteSchema::Difference(path, SqliteSchema::OfTemplate()), QString());
        conn.Open(path);
    }
    // The tables were changed by plain statements, so what the connection remembers of their
    // columns has to be thrown away before it is asked again.
    conn.ForgetSchema();
    // Gives an empty text for a column that does not exist, which then fails the comparison with a
    // type.
    const auto declared = [&conn](const QString& table, const QString& column) {
        for (const CDbField& f : conn.Columns(table))
            if (f.name.compare(column, Qt::CaseInsensitive) == 0)
                return f.declaredType;
        return QString();
    };
    // Makes sure that the older form is really in place; otherwise the test would pass without
    // anything having been converted.
    ASSERT_EQ(declared(QStringLiteral("员工"), QStringLiteral("送检")), QStringLiteral("INTEGER"));
    EXPECT_GT(SchemaUpgrade::UpgradeSchema(conn), 0);
    EXPECT_EQ(SchemaUpgrade::StoredVersion(conn), SCHEMA_VERSION);
    for (const QString& t : tables) {
        SCOPED_TRACE(t.toStdString());
        for (const QString& c : columns)
            EXPECT_EQ(declared(t, c), QStringLiteral("DOUBLE")) << c.toStdString();
        // The whole numbers from before the conversion come back unchanged.
        EXPECT_EQ(conn.QueryValue(QStringLiteral("SELECT 送检 FROM %1").arg(DbQuoteName(t))).toDouble(), 12.0);
        EXPECT_EQ(conn.QueryValue(QStringLiteral("SELECT 不合格 FROM %1").arg(DbQuoteName(t))).toDouble(), 2.0);
        // 2.5 and 0.5 have no exact form in an integer column, so reading them back shows that the
        // new type is used for storing and not only declared.
        conn.Execute(QStringLiteral("UPDATE %1 SET 送检=?, 合格=?, 不合格=?").arg(DbQuoteName(t)), {2.5, 2.0, 0.5});
        EXPECT_EQ(conn.QueryValue(QStringLiteral("SELECT 送检 FROM %1").arg(DbQuoteName(t))).toDouble(), 2.5);
        EXPECT_EQ(conn.QueryValue(QStringLiteral("SELECT 不合格 FROM %1").arg(DbQuoteName(t))).toDouble(), 0.5);
    }
    // The conversion must be recognised as done, or each start would rebuild the tables again.
    EXPECT_EQ(SchemaUpgrade::UpgradeSchema(conn), 0);
    conn.Close();
}

// A set that lacks a column of the template in every table (the last one no index names,
// as a column added since the set was made), stamped current or by the version before: its
// next opening adds each column with the template's kind and default, keeps the rows, and
// the set is then current, on both engines.
TEST(SchemaUpgradeColumns, ASetLackingColumnsOfTheTemplateGetsThem)
{
    // what names the case in the failure message; stamp is the version number written to the set
    // after its columns are dropped.
    struct Case {
        const char* what;
        int stamp;
    };
    CTempHome freshHome;
    CDbConnection fresh;
    // A second, untouched set supplies the types and sizes that the added columns are compared
    // with.
    OpenCurrentSet(fresh, freshHome.File(QStringLiteral("Qelvo.mdb")));
    // With the current number the upgrade has to find the gaps by looking at the columns; with the
    // older one it comes to them on its ordinary way.
    for (const Case& c : {Case{"stamped current", SCHEMA_VERSION}, Case{"stamped by the version before", SCHEMA_VERSION - 1}}) {
        SCOPED_TRACE(c.what);
        CTempHome home;
        const QString path = home.File(QStringLiteral("Qelvo.mdb"));
        CDbConnection conn;
        OpenCurrentSet(conn, path);
        // The rows are written first, so each goes through losing a column and getting it back.
        // The 库存数 of 2 is lost here, while 门店数 has to survive.
        conn.Execute(QStringLiteral("INSERT INTO 分店变动 (分店名称, 原编码, 产品编码, 门店数, 库存数) VALUES ('分店A', 7, 3, 2, 2)"));
        conn.Execute(QStringLiteral("INSERT INTO 员工 (工号, 姓名, 送检) VALUES ('7', '李四', 12)"));
        conn.Execute(QStringLiteral("INSERT INTO 产品 (产品名称, 库存数) VALUES ('椅子', 4)"));
        QHash<QString, QString> dropped; // table: column
        for (const SchemaUpgrade::TemplateTable& t : SchemaUpgrade::Template().tables) {
            if (t.name == QStringLiteral("聊天记录"))
                continue;
            // Goes from the last column towards the front and stops at the first that can be
            // dropped. Column 0 is not considered, and a table without a suitable column stays
            // whole.
            for (qsizetype i = t.columns.size() - 1; i > 0; --i) {
                const QString& column = t.columns[i];
                // SQLite refuses to drop a column that an index uses, and a server would drop the
                // index with it. The search is for plain text, so a name contained in a longer one
                // also counts as indexed; that only passes over a column that could have been
                // dropped.
                const bool indexed = std::any_of(
                    SchemaUpgrade::Template().indexes.cbegin(), SchemaUpgrade::Template().indexes.cend(),
                    [&](const QString& index) {
                        return index.contains(QStringLiteral(" ON %1 ").arg(t.name)) && index.contains(column);
                    });
                // nor a server's own index
                const bool searched =
                    std::any_of(SchemaUpgrade::TextSearchIndexes().cbegin(), SchemaUpgrade::TextSearchIndexes().cend(),
                                [&](const SchemaUpgrade::TextSearchIndex& index) {
                                    return index.table == t.name && index.columns.contains(column);
                                })
                    || std::any_of(SchemaUpgrade::StartSearchIndexes().cbegin(),
                                   SchemaUpgrade::StartSearchIndexes().cend(),
                                   [&](const SchemaUpgrade::StartSearchIndex& index) {
                                       return index.table == t.name && index.column == column;
                                   });
                if (indexed || searched)
                    continue;
                // Remembered per table, so that the checks after the upgrade know what to look
                // for.
                dropped.insert(t.name, column);
                conn.ExecuteScript(
                    QStringLiteral("ALTER TABLE %1 DROP COLUMN %2").arg(DbQuoteName(t.name), DbQuoteName(column)));
                break;
            }
        }
        // The rows checked at the end rely on this very column having been dropped. If the
        // template's layout changes, the test stops here instead of checking something else.
        ASSERT_EQ(dropped.value(QStringLiteral("分店变动")), QStringLiteral("库存数"));
        if (conn.IsServer())
            conn.Engine()->ExecRaw(QStringLiteral("DO $$ BEGIN EXECUTE format('COMMENT ON DATABASE %I IS %L', "
                                                  "current_database(), 'vendaron schema %1 server %2'); END $$")
                                       .arg(c.stamp)
                                       .arg(SERVER_OBJECTS_VERSION));
        else
            conn.ExecuteScript(QStringLiteral("PRAGMA user_version=%1").arg(c.stamp));
        // Without this the connection could still answer with the columns from before the drop,
        // and the upgrade would see no gap.
        conn.ForgetSchema();
        // At least one change for each dropped column; a lower bound, as an upgrade from the older
        // number may have more to do.
        EXPECT_GE(SchemaUpgrade::UpgradeSchema(conn), int(dropped.size()));
        EXPECT_EQ(SchemaUpgrade::StoredVersion(conn), SCHEMA_VERSION);
        for (const SchemaUpgrade::TemplateTable& t : SchemaUpgrade::Template().tables) {
            if (!dropped.contains(t.name))
                continue;
            const QString column = dropped.value(t.name);
            // Kept in a local variable because the iterator found below points into it.
            const QVector<CDbField> fields = conn.Columns(t.name);
            const auto f = std::find_if(fields.cbegin(), fields.cend(), [&](const CDbField& field) {
                return field.name.compare(column, Qt::CaseInsensitive) == 0;
            });
            // Has to stop the test here, since f is dereferenced below.
            ASSERT_NE(f, fields.cend()) << t.name.toStdString() << "." << column.toStdString();
            // of the template's kind, as a new set's
            const QVector<CDbField> made = fresh.Columns(t.name);
            const auto g = std::find_if(made.cbegin(), made.cend(), [&](const CDbField& field) {
                return field.name.compare(column, Qt::CaseInsensitive) == 0;
            });
            ASSERT_NE(g, made.cend());
            // Type and size are compared but not the position, so a column added back at the end
            // of its table is accepted.
            EXPECT_EQ(f->type, g->type) << t.name.toStdString() << "." << column.toStdString();
            EXPECT_EQ(f->definedSize, g->definedSize) << t.name.toStdString() << "." << column.toStdString();
        }
        // the rows kept, an added amount reading its default
        ASSERT_EQ(dropped.value(QStringLiteral("产品")), QStringLiteral("入库金额"));
        // The row was there before the column came back, so it must read the default. The
        // comparison with QVariant(0.0) would not accept a NULL.
        EXPECT_EQ(conn.QueryValue(QStringLiteral("SELECT 入库金额 FROM 产品 WHERE 产品名称='椅子'")), QVariant(0.0));
        EXPECT_EQ(conn.QueryValue(QStringLiteral("SELECT 库存数 FROM 产品 WHERE 产品名称='椅子'")).toDouble(), 4.0);
        // The other values of a row that lost a column are untouched.
        EXPECT_EQ(conn.QueryValue(QStringLiteral("SELECT 门店数 FROM 分店变动 WHERE 原编码=7")).toDouble(), 2.0);
        EXPECT_EQ(conn.QueryValue(QStringLiteral("SELECT 姓名 FROM 员工 WHERE 工号='7'")).toString(), QStringLiteral("李四"));
        // The returned column must also take new values, not only show its default.
        conn.Execute(QStringLiteral("UPDATE 分店变动 SET 库存数=5 WHERE 原编码=7"));
        EXPECT_EQ(conn.QueryValue(QStringLiteral("SELECT 库存数 FROM 分店变动 WHERE 原编码=7")).toDouble(), 5.0);
        // With every gap filled a further run finds nothing, whichever number the set started
        // with.
        EXPECT_EQ(SchemaUpgrade::UpgradeSchema(conn), 0);
        conn.Close();
    }
}
