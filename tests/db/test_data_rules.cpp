// Rules of the data-access layer that keep stored data right: dates bound as typed,
// optimistic updates, units of work, read-only queries, explicit keys, schema changes
// made by other workstations, amounts in cents and fields counted from 1.
#include "db/Connection.h"
#include "db/DbValues.h"
#include "db/Recordset.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

namespace {

// Checks the data-access layer by writing through CDbConnection::Execute or a CRecordset and then
// asking the database with a separate query what was really stored. Each fixture test gets its own
// file with a small stock schema and two products. The path is kept so that a test can open a
// second connection and act as another workstation. The DbValues tests need no database and check
// the rounding, the cents texts and the list of money columns that the recordset tests rely on.
class DataRulesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        path = home.File(QStringLiteral("rules.db"));
        conn.Create(path);
        // The tests count on these two rows: key 1 is 沙发 with count 10 and yes stored as -1, key 2
        // is 椅子 with count 5 and no. 备注 and 日期 start as null.
        conn.ExecuteScript(QStringLiteral(
            "CREATE TABLE 产品 (产品编码 INTEGER PRIMARY KEY AUTOINCREMENT, 产品名称 VARCHAR(50), 库存数 DOUBLE, "
            "是否 BOOLEAN, 日期 DATETIME, 备注 VARCHAR(50));"
            "INSERT INTO 产品 (产品名称, 库存数, 是否) VALUES ('沙发', 10, -1);"
            "INSERT INTO 产品 (产品名称, 库存数, 是否) VALUES ('椅子', 5, 0);"
            "CREATE TABLE 进货单 (进货单编码 INTEGER PRIMARY KEY AUTOINCREMENT, 进货日期 DATETIME, "
            "应付金额 DOUBLE, 已付金额 DOUBLE, 备注 VARCHAR(50));"
            "CREATE TABLE 进货明细 (序号 INTEGER PRIMARY KEY AUTOINCREMENT, 数量 DOUBLE, 单价 DOUBLE, 金额 DOUBLE);"
            "CREATE TABLE 采购单 (采购单编码 INTEGER PRIMARY KEY AUTOINCREMENT, 日期 DATETIME, 备注 VARCHAR(50));"));
    }
    // A table name cannot be bound as a parameter, so it is joined into the text; the callers pass
    // literals.
    int Count(const QString& table)
    {
        return conn.QueryValue(QStringLiteral("SELECT count(*) FROM ") + table).toInt();
    }
    // Declared before conn, so the connection is destroyed first and the home of its file after
    // it.
    CTempHome home;
    QString path;
    CDbConnection conn;
};

} // namespace

TEST_F(DataRulesTest, BoundDatesAreStoredNormalisedAndFoundByRange)
{
    // Missing time parts become zero, single digits are padded, and mixed separators and outer
    // blanks are accepted. A fraction of a second is cut off, not rounded: 23:59:59.5 stays on 9
    // March instead of moving to the next day.
    struct Case {
        QVariant bound;
        const char* stored;
    } cases[] = {
        {QStringLiteral("2011-3-5"), "2011-03-05 00:00:00"},
        {QStringLiteral("2011/3/6"), "2011-03-06 00:00:00"},
        {QStringLiteral("2011-03-07 8:5"), "2011-03-07 08:05:00"},
        {QStringLiteral(" 2011-3-8 8:05:09 "), "2011-03-08 08:05:09"},
        {QStringLiteral("2011/3-9T23:59:59.5"), "2011-03-09 23:59:59"},
        {QDate(2011, 3, 10), "2011-03-10 00:00:00"},
        {QDateTime(QDate(2011, 3, 31), QTime(18, 30)), "2011-03-31 18:30:00"},
    };
    for (const Case& c : cases) {
        conn.Execute(QStringLiteral("INSERT INTO 进货单 (进货日期, 备注) VALUES (?, 'x')"), {c.bound});
        // The descending key puts the row just inserted first, and QueryValue's result is compared
        // with that row's date.
        EXPECT_EQ(conn.QueryValue(QStringLiteral("SELECT 进货日期 FROM 进货单 ORDER BY 进货单编码 DESC")).toString(),
                  QString::fromUtf8(c.stored))
            << c.bound.toString().toStdString();
    }
    // through a recordset's field as well
    CRecordset rs;
    // The condition matches no row, so the recordset only supplies the table's fields for AddNew.
    rs.Open(conn, QStringLiteral("SELECT * FROM 进货单 where false"));
    rs.AddNew();
    // A dotted date is taken here because it goes into a date field. The same form bound to a
    // statement is no date, as the next test shows.
    rs.SetValue(QStringLiteral("进货日期"), QStringLiteral("2011.3.11"));
    rs.Update();
    rs.AddNew();
    rs.SetValue(QStringLiteral("进货日期"), QStringLiteral("2011-4-1"));
    rs.Update();

    // Eight rows fall in March: the seven bound above and 2011.3.11. The row of 1 April is
    // outside.
    rs.Open(conn, QStringLiteral("SELECT * FROM 进货单 WHERE 进货日期>=? AND 进货日期<=?"),
            {QStringLiteral("2011-3-1"), QStringLiteral("2011-3-31 23:59:59")});
    EXPECT_EQ(rs.GetRecordCount(), 8);
    // The bare end date means midnight, so the row of 31 March 18:30 drops out and seven remain.
    rs.Open(conn, QStringLiteral("SELECT * FROM 进货单 WHERE 进货日期>=? AND 进货日期<?"),
            {QStringLiteral("2011-3-1"), QStringLiteral("2011-3-31")});
    EXPECT_EQ(rs.GetRecordCount(), 7);
    // Three rows match: 6 March at midnight, 7 March 08:05 and 8 March 08:05:09. The slashed limit
    // without seconds has to be normalised for the comparison of texts to work.
    EXPECT_EQ(conn.QueryValue(QStringLiteral("SELECT count(*) FROM 进货单 WHERE 进货日期 BETWEEN ? AND ?"),
                              {QDate(2011, 3, 6), QStringLiteral("2011/3/8 23:59")}).toInt(), 3);
}

TEST_F(DataRulesTest, TextsThatAreNoDateAreBoundUnchanged)
{
    // Near misses of a date: a search pattern, dots, letters before or after, no separators, no
    // day, a time with a word in it, a two-digit year. Rewriting one of them would alter a remark
    // or a search text the user typed.
    const QString texts[] = {
        QStringLiteral("2011-3%"),      QStringLiteral("2011.3.5"),   QStringLiteral("A2011-3-5"),
        QStringLiteral("2011-3-5号"),   QStringLiteral("20110305"),   QStringLiteral("2011-3"),
        QStringLiteral("2011-3-5 8点"), QStringLiteral("11-3-5"),
    };
    for (const QString& t : texts) {
        EXPECT_FALSE(DbValues::HasDateShape(t)) << t.toStdString();
        conn.Execute(QStringLiteral("UPDATE 产品 SET 备注=? WHERE 产品编码=1"), {t});
        EXPECT_EQ(conn.QueryValue(QStringLiteral("SELECT 备注 FROM 产品 WHERE 产品编码=1")).toString(), t);
    }
    // The loop leaves 11-3-5, its last text, in row 1, and row 2 has no remark, so exactly one row
    // matches. The pattern itself must reach LIKE unchanged.
    EXPECT_EQ(conn.QueryValue(QStringLiteral("SELECT count(*) FROM 产品 WHERE 备注 LIKE ?"), {QStringLiteral("11-3%")})
                  .toInt(),
              1);
}

TEST_F(DataRulesTest, MalformedDatesAreRefusedAndNothingIsWritten)
{
    // These have the shape of a date but name an impossible day, month, hour or minute. They must
    // raise an error instead of being stored as plain text, which would break range searches.
    const QString bad[] = {QStringLiteral("2011-2-30"), QStringLiteral("2011-13-1"), QStringLiteral("2011/0/5"),
                           QStringLiteral("2011-3-5 25:00"), QStringLiteral("2011-3-5 8:61:00")};
    for (const QString& b : bad) {
        try {
            conn.Execute(QStringLiteral("INSERT INTO 进货单 (进货日期) VALUES (?)"), {b});
            ADD_FAILURE() << "accepted " << b.toStdString();
        } catch (const CDbException& e) {
            EXPECT_TRUE(e.Description().contains(QStringLiteral("日期无效"))) << e.Description().toStdString();
        }
        CRecordset rs;
        rs.Open(conn, QStringLiteral("SELECT * FROM 进货单 where false"));
        rs.AddNew();
        // A recordset refuses the value already when the field is set, not only at Update.
        EXPECT_THROW(rs.SetValue(QStringLiteral("进货日期"), b), CDbException) << b.toStdString();
    }
    // Neither the refused statements nor the new rows abandoned without Update left anything
    // behind.
    EXPECT_EQ(Count(QStringLiteral("进货单")), 0);
}

TEST_F(DataRulesTest, LostUpdateIsRefusedAndNothingIsWritten)
{
    CDbConnection other;
    other.Open(path);
    // An update is refused only if the field being changed no longer holds the value that was
    // read. Read 10, changed elsewhere to 7, set here to 15: refused, and 7 stays. Setting 10
    // again is no change, so it neither fails nor overwrites the 7. Changes to different fields
    // both survive, giving 7我. For a yes/no field -1 and 1 are both yes, so that difference is no
    // conflict.
    struct Case {
        const char* what;
        const char* otherSql;  // what the other workstation does meanwhile
        const char* field;     // what this one changes
        QVariant value;
        bool refused;
        const char* check;     // a query on the row afterwards
        QVariant expected;
    } cases[] = {
        {"same count", "UPDATE 产品 SET 库存数=7 WHERE 产品编码=1", "库存数", 15, true,
         "SELECT 库存数 FROM 产品 WHERE 产品编码=1", 7.0},
        {"yes/no field", "UPDATE 产品 SET 是否=0 WHERE 产品编码=1", "是否", false, true,
         "SELECT 是否 FROM 产品 WHERE 产品编码=1", 0},
        {"yes/no still yes", "UPDATE 产品 SET 是否=1 WHERE 产品编码=1", "是否", false, false,
         "SELECT 是否 FROM 产品 WHERE 产品编码=1", 0},
        {"set to the value read", "UPDATE 产品 SET 库存数=7 WHERE 产品编码=1", "库存数", 10, false,
         "SELECT 库存数 FROM 产品 WHERE 产品编码=1", 7.0},
        {"from null", "UPDATE 产品 SET 备注='别人' WHERE 产品编码=1", "备注", QStringLiteral("我"), true,
         "SELECT 备注 FROM 产品 WHERE 产品编码=1", QStringLiteral("别人")},
        {"row deleted", "DELETE FROM 产品 WHERE 产品编码=1", "库存数", 15, true,
         "SELECT count(*) FROM 产品 WHERE 产品编码=1", 0},
        {"another field", "UPDATE 产品 SET 库存数=7 WHERE 产品编码=1", "备注", QStringLiteral("我"), false,
         "SELECT CAST(库存数 AS INTEGER) || 备注 FROM 产品 WHERE 产品编码=1", QStringLiteral("7我")},
        {"same value written", "UPDATE 产品 SET 库存数=10 WHERE 产品编码=1", "库存数", 15, false,
         "SELECT 库存数 FROM 产品 WHERE 产品编码=1", 15.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Puts the row back to its start for each case. The key is given because a generated one
        // would not be 1 again, and the statements and checks all name row 1.
        conn.ExecuteScript(QStringLiteral("DELETE FROM 产品; INSERT INTO 产品 (产品编码, 产品名称, 库存数, 是否) "
                                          "VALUES (1, '沙发', 10, -1)"));
        CRecordset rs;
        rs.Open(conn, QStringLiteral("SELECT * FROM 产品 WHERE 产品编码=1"));
        // Must run between Open and Update: rs has read the old values by now and learns of this
        // change only when it saves.
        other.Execute(QString::fromUtf8(c.otherSql));
        rs.SetValue(QString::fromUtf8(c.field), c.value);
        if (c.refused) {
            try {
                rs.Update();
                ADD_FAILURE() << "update was not refused";
            } catch (const CDbException& e) {
                EXPECT_EQ(e.Description(), QStringLiteral("数据已被其他用户修改，请刷新后再试"));
            }
            rs.CancelUpdate();
        } else {
            EXPECT_NO_THROW(rs.Update());
        }
        EXPECT_EQ(conn.QueryValue(QString::fromUtf8(c.check)), c.expected);
    }
}

TEST_F(DataRulesTest, RowsReadAndWrittenInOneUnitOfWorkSave)
{
    CUnitOfWork work(conn);
    CRecordset rs;
    rs.Open(conn, QStringLiteral("SELECT * FROM 产品 order by 产品编码"));
    for (; !rs.IsEOF(); rs.MoveNext()) {
        // Each row is saved twice within one unit. The second Update has to compare with what the
        // first one wrote; compared with the values from Open, the row's own earlier save would
        // look like another user's change.
        rs.SetValue(QStringLiteral("库存数"), rs.GetValue(QStringLiteral("库存数")).toDouble() - 1);
        rs.Update();
        rs.SetValue(QStringLiteral("库存数"), rs.GetValue(QStringLiteral("库存数")).toDouble() - 1);
        // The text 否 is accepted for a yes/no field and stored as 0, which the last count relies
        // on.
        rs.SetValue(QStringLiteral("是否"), QStringLiteral("否"));
        rs.Update();
    }
    work.Commit();
    // Both rows lose 2: 10 - 2 plus 5 - 2 is 11.
    EXPECT_EQ(conn.QueryValue(QStringLiteral("SELECT sum(库存数) FROM 产品")).toDouble(), 11.0);
    EXPECT_EQ(conn.QueryValue(QStringLiteral("SELECT count(*) FROM 产品 WHERE 是否=0")).toInt(), 2);
}

TEST_F(DataRulesTest, CloseInsideAUnitOfWorkIsRefused)
{
    {
        CUnitOfWork work(conn);
        conn.Execute(QStringLiteral("DELETE FROM 产品 WHERE 产品编码=1"));
        try {
            // The refusal must leave the connection open and the unit intact, so that the Commit
            // below still keeps the delete.
            conn.Close();
            ADD_FAILURE() << "Close was not refused";
        } catch (const CDbException& e) {
            EXPECT_TRUE(e.Description().contains(QStringLiteral("工作单元"))) << e.Description().toStdString();
        }
        EXPECT_TRUE(conn.IsOpen());
        EXPECT_EQ(conn.WorkDepth(), 1);
        EXPECT_THROW(conn.Open(path), CDbException); // nor reopened underneath it
        work.Commit();
    }
    EXPECT_EQ(Count(QStringLiteral("产品")), 1);
    // Allowed now, because the unit ended with the block above.
    conn.Close();
    EXPECT_FALSE(conn.IsOpen());
    // A new connection shows that the delete reached the database and was not just visible to the
    // connection that made it.
    CDbConnection again;
    again.Open(path);
    EXPECT_EQ(again.QueryValue(QStringLiteral("SELECT count(*) FROM 产品")).toInt(), 1);
}

TEST_F(DataRulesTest, ReadOnlyOpenRefusesStatementsThatWrite)
{
    // Looking at the first word would not be enough: a WITH may end in a DELETE and a SELECT may
    // be followed by a second statement. Two statements are refused even if both only read.
    // Settings, transactions and attached files count as writes too.
    const char* refused[] = {
        "DELETE FROM 产品",
        "DELETE * FROM 产品 WHERE 产品编码=1",
        "UPDATE 产品 SET 库存数=0",
        "INSERT INTO 产品 (产品名称) VALUES ('x')",
        "REPLACE INTO 产品 (产品编码, 产品名称) VALUES (1, 'x')",
        "DROP TABLE 产品",
        "CREATE TABLE 新表 (a INTEGER)",
        "ALTER TABLE 产品 ADD COLUMN 新列 DOUBLE",
        "CREATE INDEX 索引1 ON 产品 (产品名称)",
        "ATTACH DATABASE 'other.db' AS other",
        "PRAGMA user_version=5",
        "PRAGMA journal_mode=WAL",
        "BEGIN",
        "VACUUM",
        "WITH t AS (SELECT 1) DELETE FROM 产品",
        "SELECT * FROM 产品; DELETE FROM 产品",
        "SELECT 1; SELECT 2",
    };
    for (const char* sql : refused) {
        CRecordset rs;
        EXPECT_THROW(rs.OpenReadOnly(conn, QString::fromUtf8(sql)), CDbException) << sql;
        // A refused open leaves the recordset closed, so no rows can be taken from it by mistake.
        EXPECT_FALSE(rs.IsOpen()) << sql;
    }
    EXPECT_EQ(Count(QStringLiteral("产品")), 2);
    EXPECT_EQ(conn.QueryValue(QStringLiteral("SELECT 库存数 FROM 产品 WHERE 产品编码=1")).toDouble(), 10.0);
    if (conn.Engine()->Kind() == DbEngineKind::Sqlite) { // the file's own settings
        EXPECT_EQ(conn.QueryValue(QStringLiteral("PRAGMA user_version")).toInt(), 0);
        EXPECT_EQ(conn.QueryValue(QStringLiteral("SELECT count(*) FROM pragma_database_list WHERE name='other'")).toInt(),
                  0);
    }
    // The BEGIN in the list must not have left a transaction open on the connection.
    EXPECT_FALSE(conn.InWork());
    EXPECT_FALSE(conn.TableExists(QStringLiteral("新表")));

    // Every query here yields exactly one row, which the shared check below needs: only 沙发 has a
    // count above 6 or a yes, and count(*) is a single row. A closing semicolon and trailing
    // comments do not make a second statement.
    const char* allowed[] = {
        "SELECT * FROM 产品 WHERE 库存数>6",
        "select 产品名称, 库存数*2 AS 双 from 产品 where 产品编码=1 -- a note",
        "SELECT count(*) FROM 产品; ",
        "SELECT * FROM 产品 WHERE 产品编码 IN (SELECT 产品编码 FROM 产品 WHERE 是否<>0) /* yes */",
    };
    for (const char* sql : allowed) {
        CRecordset rs;
        EXPECT_NO_THROW(rs.OpenReadOnly(conn, QString::fromUtf8(sql))) << sql;
        EXPECT_EQ(rs.GetRecordCount(), 1) << sql;
        // Changes are refused at the call itself, before any Update, while reading again with
        // Requery stays possible.
        EXPECT_THROW(rs.SetValue(0, 1), CDbException);
        EXPECT_THROW(rs.AddNew(), CDbException);
        EXPECT_THROW(rs.Delete(), CDbException);
        EXPECT_NO_THROW(rs.Requery());
        EXPECT_TRUE(rs.IsReadOnly());
    }
}

TEST_F(DataRulesTest, ReadOnlyOpenWithReadableTablesReadsNoOtherTable)
{
    // Three ways to reach a table that is not on the list: a UNION branch, an IN subquery and an
    // EXISTS. 进货明细 and 采购单 are empty here, so the refusal has to come from the tables the query
    // names, not from the rows it returns.
    const char* others[] = {
        "SELECT * FROM (SELECT 序号, 数量 FROM 进货明细 WHERE 1=0 UNION ALL SELECT 产品编码, 库存数 FROM 产品) q",
        "SELECT * FROM 进货明细 WHERE 数量 IN (SELECT 库存数 FROM 产品)",
        "SELECT * FROM (SELECT * FROM 进货明细) q WHERE EXISTS (SELECT 1 FROM 采购单)",
    };
    const QStringList readable{QStringLiteral("进货明细")};
    for (const char* sql : others) {
        CRecordset rs;
        // the file engine asks while it prepares, the server's plan names the tables read
        EXPECT_THROW(rs.OpenReadOnly(conn, QString::fromUtf8(sql), {}, readable), CDbException) << sql;
    }
    CRecordset rs;
    // Nesting is no reason for refusal as long as every level reads only the listed table.
    EXPECT_NO_THROW(rs.OpenReadOnly(conn, QStringLiteral("SELECT * FROM (SELECT * FROM 进货明细 WHERE 1=1) q "
                                                         "WHERE (数量*单价 > 0 OR 金额 IS NULL)"),
                                    {}, readable));
    // Requery runs the statement again and must still pass with the list given at the open.
    EXPECT_NO_THROW(rs.Requery());
    // without a list every table may be read, as before
    EXPECT_NO_THROW(rs.OpenReadOnly(conn, QString::fromUtf8(others[0])));
}

TEST_F(DataRulesTest, ExecuteRefusesASecondStatement)
{
    // The whole text is refused before its first part runs. Otherwise row 1 would be gone, and the
    // count of 2 below would fail.
    EXPECT_THROW(conn.Execute(QStringLiteral("DELETE FROM 产品 WHERE 产品编码=1; DELETE FROM 产品")), CDbException);
    EXPECT_THROW(conn.Execute(QStringLiteral("UPDATE 产品 SET 备注='a' WHERE 产品编码=?; DROP TABLE 产品"), {1}),
                 CDbException);
    // The rule also covers calls meant for reading, where the second statement would otherwise
    // slip in behind a SELECT.
    EXPECT_THROW(conn.QueryValue(QStringLiteral("SELECT 1; DELETE FROM 产品")), CDbException);
    CRecordset rs;
    EXPECT_THROW(rs.Open(conn, QStringLiteral("SELECT * FROM 产品; DELETE FROM 产品")), CDbException);
    EXPECT_EQ(Count(QStringLiteral("产品")), 2);
    EXPECT_TRUE(conn.QueryValue(QStringLiteral("SELECT 备注 FROM 产品 WHERE 产品编码=1")).isNull());
    // blanks, semicolons and comments after the statement are fine
    EXPECT_EQ(conn.Execute(QStringLiteral("DELETE FROM 产品 WHERE 产品编码=1 ;; -- the sofa\n /* gone */ ")), 1);
}

TEST_F(DataRulesTest, ExplicitKeyRecreatesRowOneAndLeavesTheNextKey)
{
    CRecordset rs;
    rs.Open(conn, QStringLiteral("SELECT * FROM 采购单 where false"));
    for (int i = 0; i < 3; ++i) {
        rs.AddNew();
        rs.SetValue(QStringLiteral("备注"), QStringLiteral("单%1").arg(i + 1));
        rs.Update();
    }
    // Frees key 1, while the highest key handed out stays 3.
    conn.Execute(QStringLiteral("DELETE * FROM 采购单 WHERE 采购单编码=1"));

    // An automatic key follows the highest key used so far. After 1 to 3 the explicit 1 fills its
    // gap and the next key is 4; an explicit 10 moves the next one to 11; an explicit 7 fills a
    // gap without lowering it, so 12 follows.
    struct Case {
        QVariant key;        // null: automatic
        qlonglong expected;  // the key the row got
    } cases[] = {{1, 1}, {QVariant(), 4}, {10, 10}, {QVariant(), 11}, {7, 7}, {QVariant(), 12}};
    rs.Open(conn, QStringLiteral("SELECT * FROM 采购单 where false"));
    for (const Case& c : cases) {
        rs.AddNew();
        if (!c.key.isNull())
            rs.SetValue(QStringLiteral("采购单编码"), c.key);
        rs.SetValue(QStringLiteral("日期"), QStringLiteral("2011-3-5"));
        rs.Update();
        // The recordset itself must know the key after Update, whether it was given or generated.
        EXPECT_EQ(rs.GetValue(QStringLiteral("采购单编码")).toLongLong(), c.expected);
        EXPECT_EQ(conn.QueryValue(QStringLiteral("SELECT count(*) FROM 采购单 WHERE 采购单编码=?"), {c.expected}).toInt(),
                  1);
    }
    // a key that exists is refused with a clear message and changes nothing
    rs.AddNew();
    // Field 1, counted from one, is the key column, and row 1 was recreated above, so this insert
    // has to collide.
    rs.SetValue1(1, 1);
    try {
        rs.Update();
        ADD_FAILURE() << "duplicate key accepted";
    } catch (const CDbException& e) {
        EXPECT_TRUE(e.Description().contains(QStringLiteral("已存在"))) << e.Description().toStdString();
    }
    rs.CancelUpdate();
    // Two rows were left after the delete and the cases added six; the refused duplicate added
    // none.
    EXPECT_EQ(Count(QStringLiteral("采购单")), 8);
    // an existing row's key stays unwritable
    rs.Open(conn, QStringLiteral("SELECT * FROM 采购单 WHERE 采购单编码=1"));
    // Rows are found again by their key, so it can be chosen only while the row is new.
    EXPECT_THROW(rs.SetValue(QStringLiteral("采购单编码"), 99), CDbException);
}

TEST_F(DataRulesTest, StaleColumnCacheRecoversWhenAnotherConnectionAddsAColumn)
{
    CRecordset rs;
    // Makes conn read the table's six columns before the change, so that a remembered list can go
    // stale.
    rs.Open(conn, QStringLiteral("SELECT * FROM 产品"));
    ASSERT_EQ(rs.GetFieldCount(), 6);
    {
        CDbConnection other;
        other.Open(path);
        // Runs on the other connection, so conn sees no statement of its own that would tell it to
        // drop what it remembers.
        other.Execute(QStringLiteral("ALTER   TABLE   产品   ADD   COLUMN 入库金额 double"));
    }
    rs.Open(conn, QStringLiteral("SELECT * FROM 产品"));
    EXPECT_EQ(rs.GetFieldCount(), 7);
    EXPECT_EQ(rs.GetRecordCount(), 2);
    EXPECT_EQ(rs.GetFieldName1(7), QStringLiteral("入库金额"));
    rs.Open(conn, QStringLiteral("SELECT * FROM 产品 where false"));
    rs.AddNew();
    // The new column is an amount, so 12.345 is stored as 12.35. The rounding has to work for a
    // column that appeared after the table was first read.
    rs.SetValue(QStringLiteral("入库金额"), 12.345);
    rs.Update();
    // Key 3, because SetUp stored two products.
    EXPECT_EQ(conn.QueryValue(QStringLiteral("SELECT 入库金额 FROM 产品 WHERE 产品编码=3")).toDouble(), 12.35);
    EXPECT_EQ(conn.Columns(QStringLiteral("产品")).size(), 7);
}

TEST_F(DataRulesTest, PaymentsInCentsSettleTheBill)
{
    CRecordset bill;
    bill.Open(conn, QStringLiteral("SELECT * FROM 进货单 where false"));
    bill.AddNew();
    bill.SetValue(QStringLiteral("应付金额"), 1.00);
    bill.SetValue(QStringLiteral("已付金额"), 0);
    bill.Update();
    // Added as plain doubles, 0.2 + 0.7 + 0.1 gives 0.9999999999999999, and the bill would stay
    // open for ever. Rounded to cents at each save, the paid amount goes 0.2, 0.9, 1.0 and settles
    // it.
    for (double paid : {0.2, 0.7, 0.1}) {
        bill.Open(conn, QStringLiteral("SELECT * FROM 进货单 WHERE 应付金额>已付金额"));
        // The bill has to be found as unpaid before each payment, the last one included.
        ASSERT_EQ(bill.GetRecordCount(), 1);
        bill.SetValue(QStringLiteral("已付金额"), bill.GetValue(QStringLiteral("已付金额")).toDouble() + paid);
        bill.Update();
    }
    EXPECT_EQ(conn.QueryValue(QStringLiteral("SELECT count(*) FROM 进货单 WHERE 应付金额>已付金额")).toInt(), 0);
    EXPECT_EQ(conn.QueryValue(QStringLiteral("SELECT 已付金额 FROM 进货单")).toDouble(), 1.0);

    // line amounts are rounded, unit prices and counts are not
    CRecordset line;
    line.Open(conn, QStringLiteral("SELECT * FROM 进货明细 where false"));
    line.AddNew();
    line.SetValue(QStringLiteral("数量"), 3.3333);
    line.SetValue(QStringLiteral("单价"), 12.3456);
    // Given as text, the amount is rounded to cents all the same: 41.1516 becomes 41.15.
    line.SetValue(QStringLiteral("金额"), QStringLiteral("41.1516"));
    line.Update();
    EXPECT_EQ(conn.QueryValue(QStringLiteral("SELECT 数量 FROM 进货明细")).toDouble(), 3.3333);
    EXPECT_EQ(conn.QueryValue(QStringLiteral("SELECT 单价 FROM 进货明细")).toDouble(), 12.3456);
    EXPECT_EQ(conn.QueryValue(QStringLiteral("SELECT 金额 FROM 进货明细")).toDouble(), 41.15);
}

TEST(DbValuesTest, RoundsToCents)
{
    // Halves go away from zero, judged by the decimal number meant and not by its binary form.
    // 1.005 is held slightly below the half, so multiplying by 100 and rounding would give 1.00
    // instead of 1.01. The tolerance has to stay small, though: 1.00499999 must still become 1.0
    // and 0.994999 must become 0.99.
    struct Case {
        double in, out;
    } cases[] = {{0.2 + 0.7 + 0.1, 1.0}, {0.1 + 0.2, 0.3}, {1.005, 1.01}, {-1.005, -1.01}, {2.675, 2.68},
                 {1234567.891, 1234567.89}, {-0.001, 0.0}, {12.34, 12.34}, {-0.125, -0.13}, {16.665, 16.67},
                 {1.00499999, 1.0}, {0.125, 0.13}, {8.345, 8.35}, {1.015, 1.02}, {123456789.125, 123456789.13},
                 {9999999999.995, 10000000000.0}, {0.994999, 0.99}};
    for (const Case& c : cases)
        EXPECT_EQ(DbValues::RoundCents(c.in), c.out) << c.in;
    // EXPECT_EQ treats -0.0 and 0.0 as equal, so the sign needs a check of its own; a negative
    // zero could be shown with a minus.
    EXPECT_FALSE(std::signbit(DbValues::RoundCents(-0.001)));

    // the two-decimal texts of every screen, print and message show the same cents
    const struct {
        double in;
        // The least width, filled with blanks on the left: 1.01 in width 8 gets four. 0 means no
        // filling.
        int width;
        const char* text;
    } texts[] = {{1.005, 8, "    1.01"}, {2.675, 0, "2.68"}, {-0.125, 0, "-0.13"}, {-0.001, 0, "0.00"},
                 {1234.5, 10, "   1234.50"}};
    for (const auto& t : texts)
        EXPECT_EQ(DbValues::CentsText(t.in, t.width), QString::fromUtf8(t.text)) << t.in;

    // remarks, printed lines and the simple tables leave a whole amount's ".00" out
    const struct {
        double in;
        // The value is rounded first and the decimals are dropped afterwards, so 0.999 becomes
        // 1.00 and then 1. They go only if both are zero: 12.5 stays 12.50.
        const char* text;
    } plain[] = {{12, "12"}, {12.5, "12.50"}, {1.005, "1.01"}, {0.999, "1"}, {-3.004, "-3"}, {-0.001, "0"},
                 {100.05, "100.05"}, {1000000, "1000000"}};
    for (const auto& t : plain)
        EXPECT_EQ(DbValues::PlainCentsText(t.in), QString::fromUtf8(t.text)) << t.in;
}

TEST(DbValuesTest, MoneyColumnsAreAmountsAndBalancesOnly)
{
    // Table and column decide together: 1月 is money in 月支出 but a count in 生产计划月表. Unit prices are
    // not money columns, because rounding them to cents would lose digits they need. 收支明细表0 is
    // treated like 收支明细表.
    struct Case {
        const char* table;
        const char* column;
        bool money;
    } cases[] = {
        {"销货明细", "金额", true},      {"销货明细", "单价", false},   {"销货明细", "进价", false},
        {"产品", "零售价", false},       {"产品", "批发价", false},     {"产品", "入库金额", true},
        {"进货单", "应付金额", true},    {"进货单", "已付金额", true},  {"销货单", "应收金额", true},
        {"客户", "应收款", true},        {"供应商", "应付款", true},    {"收支明细表", "现金", true},
        {"收支明细表0", "银行1", true},  {"收支明细表", "支付方式", false}, {"月支出", "1月", true},
        {"生产计划月表", "1月", false},  {"产品类别月销售统计", "5日", true}, {"生产计划表", "5日", false},
        {"员工工资表", "实发", true},    {"工作记录", "工资/工时", false}, {"出入库明细", "数量", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DbValues::IsMoneyColumn(QString::fromUtf8(c.table), QString::fromUtf8(c.column)), c.money)
            << c.table << "." << c.column;
    // the list can be changed in one place
    const QStringList saved = DbValues::MoneyColumns();
    // An entry names table and column joined by a dot. The list is shared by all callers, so the
    // saved one is put back below, or later tests would round by the changed list.
    DbValues::SetMoneyColumns(saved + QStringList{QStringLiteral("工序.半成品工资")});
    EXPECT_TRUE(DbValues::IsMoneyColumn(QStringLiteral("工序"), QStringLiteral("半成品工资")));
    DbValues::SetMoneyColumns(saved);
    EXPECT_FALSE(DbValues::IsMoneyColumn(QStringLiteral("工序"), QStringLiteral("半成品工资")));
}

TEST_F(DataRulesTest, FieldsCountedFromOne)
{
    CRecordset rs;
    rs.Open(conn, QStringLiteral("SELECT * FROM 产品 order by 产品编码"));
    // The calls ending in 1 count fields from one, the plain ones from zero, so field 6 here is
    // index 5.
    EXPECT_EQ(rs.GetValue1(1), rs.GetValue(0));
    EXPECT_EQ(rs.GetFieldName1(2), QStringLiteral("产品名称"));
    EXPECT_EQ(rs.GetValue1(2).toString(), QStringLiteral("沙发"));
    EXPECT_EQ(rs.GetField1(3).type, adDouble);
    rs.SetValue1(3, 4);
    rs.Update();
    EXPECT_EQ(conn.QueryValue(QStringLiteral("SELECT 库存数 FROM 产品 WHERE 产品编码=1")).toDouble(), 4.0);
    EXPECT_EQ(rs.GetValue1(6), rs.GetValue(5));
    // Valid numbers are 1 to 6. Both 0 and 7 must raise an error; 0 in particular must not pass on
    // as index -1.
    EXPECT_THROW(rs.GetValue1(0), CDbException);
    EXPECT_THROW(rs.GetValue1(7), CDbException);
    EXPECT_THROW(rs.SetValue1(0, 1), CDbException);
}
