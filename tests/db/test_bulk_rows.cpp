// Rows added in one stream (the server's COPY, the file's one prepared INSERT): every value
// comes back exactly as given, whatever its text holds, and a failure fails the unit of work
// with nothing written.
#include "db/BulkRows.h"
#include "db/Connection.h"
#include "db/DbErrors.h"
#include "db/Recordset.h"
#include "support/TempHome.h"
#include "support/TestEngine.h"

#include <gtest/gtest.h>

namespace {

// Adds rows through DbBulk::AddRows to a table built afresh for each test and reads them back with
// ordinary queries on the same connection. SetUp creates a new database file, so generated keys
// start at 1 and the tests can name the key a row must have. Where rows are meant to stay, AddRows
// runs inside a CUnitOfWork that is committed before anything is checked. In the failure test an
// exception leaves the unit uncommitted, and the table must look as it did before.
class BulkRowsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        conn.Create(home.File(QStringLiteral("b.db")));
        conn.ExecuteScript(QStringLiteral(
            "CREATE TABLE 明细 (序号 INTEGER PRIMARY KEY AUTOINCREMENT, 名称 VARCHAR(255), 备注 VARCHAR(255) COLLATE NOCASE, "
            "数量 DOUBLE, 编码 INTEGER, 日期 DATETIME, 说明 TEXT, 内部调整 VARCHAR(10) DEFAULT '否');"));
    }
    int Count() { return conn.QueryValue(QStringLiteral("SELECT COUNT(*) FROM 明细")).toInt(); }

    // Declared before conn, so it is destroyed after it: the connection ends before the home its
    // file lives in.
    CTempHome home;
    CDbConnection conn;
};

// The order of the values in every row passed to AddRows. 序号 and 内部调整 are left out on purpose, so
// the database has to supply the key and the default.
const QStringList kColumns = {QStringLiteral("名称"), QStringLiteral("备注"), QStringLiteral("数量"),
                              QStringLiteral("编码"), QStringLiteral("日期"), QStringLiteral("说明")};

TEST_F(BulkRowsTest, EveryValueComesBackExactly)
{
    // 9007199254740993 is 2^53 + 1, which a double cannot hold, so a detour through double would
    // return a different number. \N and \. are the null mark and the end mark of COPY's text
    // format; as data they must come back as plain text.
    const QList<QVariantList> rows = {
        {QStringLiteral("O'Brien \"沙发\" 'x''y'"), QStringLiteral("a\\b\\N\\\\"), 0.1, qlonglong(9007199254740993LL),
         QStringLiteral("2026-12-16 10:00:00"), QStringLiteral("行一\n行二\r\n\t制表")},
        {QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant()},
        {QStringLiteral("红木餐桌；规格1.8米×0.9米"), QStringLiteral(""), 1.7976931348623157e308, qlonglong(-9223372036854775807LL),
         QStringLiteral("2026-01-01 00:00:00"), QStringLiteral("\\.")},
        {QStringLiteral("\\N"), QStringLiteral("NULL"), -123456789.123456789, qlonglong(0), QVariant(),
         QStringLiteral("'); DROP TABLE 明细; --")},
        {QStringLiteral("短")}, // a short row: the rest null
    };
    {
        CUnitOfWork work(conn);
        DbBulk::AddRows(conn, QStringLiteral("明细"), kColumns, rows);
        work.Commit();
    }
    CRecordset rs;
    rs.Open(conn, QStringLiteral("SELECT 名称, 备注, 数量, 编码, 日期, 说明, 内部调整 FROM 明细 ORDER BY 序号"));
    for (const QVariantList& row : rows) {
        ASSERT_FALSE(rs.IsEOF());
        for (int c = 0; c < kColumns.size(); ++c) {
            // The last row has one value, so columns 1 to 5 are expected to be null for it.
            const QVariant want = c < row.size() ? row[c] : QVariant();
            const QVariant got = rs.GetValue(c);
            SCOPED_TRACE(kColumns[c].toStdString());
            if (want.isNull()) {
                EXPECT_TRUE(got.isNull()) << got.toString().toStdString();
            } else if (c == 2) {
                EXPECT_EQ(got.toDouble(), want.toDouble());
            } else if (c == 3) {
                EXPECT_EQ(got.toLongLong(), want.toLongLong());
            } else {
                EXPECT_EQ(got.toString(), want.toString());
            }
        }
        EXPECT_EQ(rs.GetValue(6).toString(), QStringLiteral("否")); // a column not named: its default
        rs.MoveNext();
    }
    EXPECT_TRUE(rs.IsEOF());
}

TEST_F(BulkRowsTest, ManyRowsKeepTheirOrderAndKeys)
{
    QList<QVariantList> rows;
    // Four values for six columns, so 日期 and 说明 stay null. Quarters are exact in binary.
    for (int i = 0; i < 20000; ++i)
        rows << QVariantList{QStringLiteral("品%1").arg(i), QVariant(), double(i) / 4, qlonglong(i)};
    {
        CUnitOfWork work(conn);
        DbBulk::AddRows(conn, QStringLiteral("明细"), kColumns, rows);
        // A second stream in the same unit continues after the first: 20000 + 3 rows.
        DbBulk::AddRows(conn, QStringLiteral("明细"), kColumns, rows.mid(0, 3));
        work.Commit();
    }
    EXPECT_EQ(Count(), 20003);
    // Keys count from 1 and i from 0, so key 20000 belongs to i = 19999.
    EXPECT_EQ(conn.QueryValue(QStringLiteral("SELECT 名称 FROM 明细 WHERE 序号=?"), {20000}).toString(),
              QStringLiteral("品19999"));
    // 0 to 19999 add up to 199990000, and the three repeated rows add 0 + 1 + 2.
    EXPECT_EQ(conn.QueryValue(QStringLiteral("SELECT SUM(编码) FROM 明细")).toLongLong(), 19999LL * 20000 / 2 + 3);
    // keys given afterwards follow the rows added
    conn.Execute(QStringLiteral("INSERT INTO 明细 (名称) VALUES ('后')"));
    EXPECT_EQ(conn.QueryValue(QStringLiteral("SELECT 序号 FROM 明细 WHERE 名称='后'")).toLongLong(), 20004);
}

TEST_F(BulkRowsTest, AFailureWritesNothing)
{
    conn.Execute(QStringLiteral("INSERT INTO 明细 (名称) VALUES ('在')"));
    const QList<QVariantList> rows = {{QStringLiteral("一"), QVariant(), 1.0, qlonglong(1)},
                                      {QStringLiteral("二"), QVariant(), QStringLiteral("不是数"), qlonglong(2)}};
    bool failed = false;
    try {
        CUnitOfWork work(conn);
        // Sent before the rows, so the failure has to undo this write too; 备注 is checked to be
        // null at the end.
        conn.ExecuteAhead(QStringLiteral("UPDATE 明细 SET 备注='改' WHERE 名称='在'"));
        DbBulk::AddRows(conn, QStringLiteral("明细"), kColumns, rows);
        // With the file engine the text is accepted, so the exception is raised by hand inside the
        // unit, and the same rollback is checked for both engines.
        if (!conn.IsServer())
            throw CDbException(QStringLiteral("the file takes any text in a number column"));
        work.Commit();
    } catch (const CDbException&) {
        failed = true;
    }
    EXPECT_TRUE(failed);
    EXPECT_EQ(Count(), 1);
    EXPECT_TRUE(conn.QueryValue(QStringLiteral("SELECT 备注 FROM 明细")).isNull());
}

TEST_F(BulkRowsTest, AnUnknownColumnIsRefused)
{
    CUnitOfWork work(conn);
    EXPECT_THROW(DbBulk::AddRows(conn, QStringLiteral("明细"), {QStringLiteral("无此列")}, {{1}}), CDbException);
}

} // namespace
