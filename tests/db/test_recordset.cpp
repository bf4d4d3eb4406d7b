/*
 * Runs recordsets, units of work and schema calls against a database file created anew for each
 * test. The fixture fills one table with three rows, and the keys, counts and column positions
 * expected by the tests follow from its script. Tests change data through a CRecordset or through
 * SQL on the same connection, then mostly ask the database itself with QueryValue, so that a value
 * held only in the recordset's memory cannot pass for a saved one.
 */
#include "db/Connection.h"
#include "db/Recordset.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

namespace {

class RecordsetTest : public ::testing::Test {
protected:
    // The INSERTs name no key, so the counter gives 沙发 1, 椅子 2 and O'Brien 3, and the next row
    // added gets 4. Column order matters too, since fields are also read by position, counted from
    // 0.
    void SetUp() override
    {
        conn.Create(home.File(QStringLiteral("t.db")));
        conn.ExecuteScript(QStringLiteral(
            "CREATE TABLE 产品 (产品编码 INTEGER PRIMARY KEY AUTOINCREMENT, 产品名称 VARCHAR(50), 数量 DOUBLE, "
            "小数 SMALLINT, 长数 INTEGER, 日期 DATETIME, 是否 BOOLEAN, 备注 TEXT, 默认 DOUBLE DEFAULT 0);"
            "INSERT INTO 产品 (产品名称, 数量, 日期) VALUES ('沙发', 2, '2011-03-05 00:00:00');"
            "INSERT INTO 产品 (产品名称, 数量, 日期) VALUES ('椅子', 5, '2011-03-06 10:00:00');"
            "INSERT INTO 产品 (产品名称, 数量, 日期) VALUES ('O''Brien', 7, '2011-04-01 00:00:00');"));
    }
    // Declared before conn: members are destroyed in reverse order, so the connection goes before
    // the home its file lies in.
    CTempHome home;
    CDbConnection conn;
};

} // namespace

TEST_F(RecordsetTest, ReadsFieldsByNameAndPositionInTableOrder)
{
    CRecordset rs;
    rs.Open(conn, QStringLiteral("SELECT * FROM 产品 order by 产品编码"));
    ASSERT_EQ(rs.GetRecordCount(), 3);
    ASSERT_EQ(rs.GetFieldCount(), 9);
    EXPECT_EQ(rs.GetFieldName(1), QStringLiteral("产品名称"));
    EXPECT_EQ(rs.GetField(0).type, adInteger);
    EXPECT_TRUE(rs.GetField(0).autoNumber);
    EXPECT_EQ(rs.GetField(1).type, adVarWChar);
    EXPECT_EQ(rs.GetField(1).definedSize, 50);
    EXPECT_EQ(rs.GetField(3).type, adSmallInt);
    EXPECT_EQ(rs.GetField(5).type, adDate);
    EXPECT_EQ(rs.GetField(6).type, adBoolean);
    EXPECT_EQ(rs.GetField(7).type, adLongVarWChar);
    EXPECT_EQ(rs.GetValue(1).toString(), QStringLiteral("沙发"));
    EXPECT_EQ(rs.GetValue(QStringLiteral("数量")).toDouble(), 2.0);
    QStringList names;
    // The first row is current right after Open, so no MoveFirst is needed. The loop ends past the
    // last row, where both another move and a read have to throw.
    for (; !rs.IsEOF(); rs.MoveNext())
        names << rs.GetValue(QStringLiteral("产品名称")).toString();
    EXPECT_EQ(names, (QStringList{QStringLiteral("沙发"), QStringLiteral("椅子"), QStringLiteral("O'Brien")}));
    EXPECT_THROW(rs.MoveNext(), CDbException);
    EXPECT_THROW(rs.GetValue(0), CDbException);
}

TEST_F(RecordsetTest, AddNewReadsBackTheCounterAndDefaults)
{
    CRecordset rs;
    // A condition no row meets still brings the columns, which is all AddNew needs.
    rs.Open(conn, QStringLiteral("SELECT * FROM 产品 where false"));
    EXPECT_TRUE(rs.IsEOF());
    EXPECT_EQ(rs.GetFieldCount(), 9);
    rs.AddNew();
    EXPECT_EQ(rs.GetValue(QStringLiteral("默认")).toDouble(), 0.0);
    rs.SetValue(QStringLiteral("产品名称"), QStringLiteral("柜子"));
    rs.SetValue(QStringLiteral("日期"), QStringLiteral("2012-1-2"));
    rs.SetValue(QStringLiteral("是否"), QStringLiteral("是"));
    rs.Update();
    // The recordset stays on the row it added, and the key the counter gave can be read there once
    // Update has run.
    EXPECT_EQ(rs.GetValue(0).toLongLong(), 4);
    EXPECT_EQ(conn.QueryValue(QStringLiteral("SELECT 日期 FROM 产品 WHERE 产品编码=4")).toString(),
              QStringLiteral("2012-01-02 00:00:00"));
    // A yes is stored as -1, not 1.
    EXPECT_EQ(conn.QueryValue(QStringLiteral("SELECT 是否 FROM 产品 WHERE 产品编码=4")).toInt(), -1);
}

TEST_F(RecordsetTest, UpdateAndDeleteTouchOnlyTheirRow)
{
    CRecordset rs;
    rs.Open(conn, QStringLiteral("SELECT * FROM 产品 WHERE 数量>?"), {3});
    ASSERT_EQ(rs.GetRecordCount(), 2);
    rs.SetValue(QStringLiteral("数量"), 50);
    rs.Update();
    rs.MoveNext();
    // The count falls at once, but the cursor leaves the deleted row only with the next MoveNext.
    // Of the two rows read (5 and 7) this was the last, so that move reaches the end.
    rs.Delete();
    EXPECT_EQ(rs.GetRecordCount(), 1);
    rs.MoveNext();
    EXPECT_TRUE(rs.IsEOF());
    EXPECT_EQ(conn.QueryValue(QStringLiteral("SELECT count(*) FROM 产品")).toInt(), 2);
    EXPECT_EQ(conn.QueryValue(QStringLiteral("SELECT 数量 FROM 产品 WHERE 产品名称='椅子'")).toDouble(), 50.0);
    EXPECT_EQ(conn.QueryValue(QStringLiteral("SELECT 数量 FROM 产品 WHERE 产品名称='沙发'")).toDouble(), 2.0);
}

TEST_F(RecordsetTest, MovingOffAnEditedRowSavesIt)
{
    CRecordset rs;
    rs.Open(conn, QStringLiteral("SELECT * FROM 产品 order by 产品编码"));
    rs.SetValue(QStringLiteral("备注"), QStringLiteral("改"));
    rs.MoveNext();
    EXPECT_EQ(conn.QueryValue(QStringLiteral("SELECT 备注 FROM 产品 WHERE 产品编码=1")).toString(), QStringLiteral("改"));
}

TEST_F(RecordsetTest, ConversionFailuresThrowAndChangeNothing)
{
    CRecordset rs;
    rs.Open(conn, QStringLiteral("SELECT * FROM 产品 order by 产品编码"));
    // Each value lies just outside what its column takes: a SMALLINT ends at -32768 and 32767, an
    // INTEGER at 2147483647, month 13 and 30 February do not exist, and the counter column accepts
    // no value at all.
    struct Case {
        const char* field;
        QVariant value;
    } cases[] = {
        {"数量", QStringLiteral("12a")},
        {"小数", 40000},
        {"小数", -32769},
        {"长数", QStringLiteral("3000000000")},
        {"日期", QStringLiteral("2011-13-01")},
        {"日期", QStringLiteral("2011-02-30")},
        {"产品编码", 9},
    };
    for (const Case& c : cases)
        EXPECT_THROW(rs.SetValue(QString::fromUtf8(c.field), c.value), CDbException) << c.field;
    // A refused value must not open an edit, or a later move would try to save the row.
    EXPECT_FALSE(rs.IsEditing());
    rs.SetValue(QStringLiteral("小数"), 32767);
    rs.Update();
    EXPECT_EQ(conn.QueryValue(QStringLiteral("SELECT 小数 FROM 产品 WHERE 产品编码=1")).toInt(), 32767);
}

TEST_F(RecordsetTest, QuotedFilterValueFindsItsRowAndChangesNothingElse)
{
    // Pasted into the statement, this text would close the quote and its OR would match every row.
    // Bound to the placeholder it is only a name that no row has, so the SELECT finds nothing and
    // the DELETE removes nothing.
    const QString typed = QStringLiteral("O'Brien' OR '1'='1");
    CRecordset rs;
    rs.Open(conn, QStringLiteral("SELECT * FROM 产品 WHERE 产品名称=?"), {typed});
    EXPECT_EQ(rs.GetRecordCount(), 0);
    rs.Open(conn, QStringLiteral("SELECT * FROM 产品 WHERE 产品名称 LIKE ?"), {QStringLiteral("%O'Brien%")});
    EXPECT_EQ(rs.GetRecordCount(), 1);
    conn.Execute(QStringLiteral("DELETE * FROM 产品 WHERE 产品名称=?"), {typed});
    EXPECT_EQ(conn.QueryValue(QStringLiteral("SELECT count(*) FROM 产品")).toInt(), 3);
}

TEST_F(RecordsetTest, JetDateLiteralsSelectTheRightRows)
{
    CRecordset rs;
    rs.Open(conn, QStringLiteral("SELECT * FROM 产品 WHERE (日期>=#2011-3-5 0:0:0#) AND (日期<=#2011-3-6 23:59:59#)"));
    EXPECT_EQ(rs.GetRecordCount(), 2);
    // A date without a time means midnight, so the row of 10:00 on 6 March is not before it and
    // only 5 March is left.
    rs.Open(conn, QStringLiteral("SELECT * FROM 产品 WHERE 日期<#2011-3-6#"));
    EXPECT_EQ(rs.GetRecordCount(), 1);
    EXPECT_EQ(conn.Execute(QStringLiteral("DELETE * FROM 产品 WHERE 日期>=#2011-4-1#")), 1);
}

TEST_F(RecordsetTest, UnitOfWorkIsAllOrNothing)
{
    try {
        CUnitOfWork work(conn);
        conn.Execute(QStringLiteral("DELETE FROM 产品 WHERE 产品编码=1"));
        {
            CUnitOfWork inner(conn); // joins the outer unit
            conn.Execute(QStringLiteral("DELETE FROM 产品 WHERE 产品编码=2"));
            // Committing the inner unit saves nothing by itself: when the outer one fails below,
            // this delete is undone with the first.
            inner.Commit();
        }
        conn.Execute(QStringLiteral("INSERT INTO 没有此表 VALUES (1)"));
        work.Commit();
        // Reached only if the bad INSERT did not throw.
        FAIL() << "expected an error";
    } catch (const CDbException&) {
    }
    EXPECT_EQ(conn.QueryValue(QStringLiteral("SELECT count(*) FROM 产品")).toInt(), 3);
    EXPECT_EQ(conn.WorkDepth(), 0);

    // an inner unit that gives up dooms the outer one
    {
        CUnitOfWork work(conn);
        conn.Execute(QStringLiteral("DELETE FROM 产品 WHERE 产品编码=1"));
        {
            CUnitOfWork inner(conn);
        }
        EXPECT_THROW(work.Commit(), CDbException);
    }
    EXPECT_EQ(conn.QueryValue(QStringLiteral("SELECT count(*) FROM 产品")).toInt(), 3);

    {
        CUnitOfWork work(conn);
        conn.Execute(QStringLiteral("DELETE FROM 产品 WHERE 产品编码=1"));
        work.Commit();
    }
    EXPECT_EQ(conn.QueryValue(QStringLiteral("SELECT count(*) FROM 产品")).toInt(), 2);
}

TEST_F(RecordsetTest, OpeningAMissingOrForeignFileFails)
{
    CDbConnection other;
    EXPECT_THROW(other.Open(home.File(QStringLiteral("missing.mdb"))), CDbException);
    // The file exists but its bytes are no database, so Open has to look at the content and not
    // just at the path.
    home.WriteBytes(QStringLiteral("junk.mdb"), QByteArray(4096, 'x'));
    EXPECT_THROW(other.Open(home.File(QStringLiteral("junk.mdb"))), CDbException);
    EXPECT_FALSE(other.IsOpen());
}

TEST_F(RecordsetTest, SchemaChangesAreSeenByLaterRecordsets)
{
    // Asked before the ALTER as well, so that a column list remembered from this call would show
    // up as out of date afterwards.
    EXPECT_EQ(conn.Columns(QStringLiteral("产品")).size(), 9);
    conn.Execute(QStringLiteral("ALTER   TABLE   产品   ADD   COLUMN 入库金额 double"));
    EXPECT_EQ(conn.Columns(QStringLiteral("产品")).size(), 10);
    EXPECT_EQ(conn.Columns(QStringLiteral("产品")).last().type, adDouble);
    EXPECT_TRUE(conn.TableExists(QStringLiteral("产品")));
    EXPECT_FALSE(conn.TableExists(QStringLiteral("产")));
}

TEST_F(RecordsetTest, WithoutAnOrderRowsComeInStoredOrder)
{
    // With this index the engine could answer the condition in name order, which would be O'Brien,
    // 椅子, 沙发. The rows must still come as they were inserted.
    conn.Execute(QStringLiteral("CREATE INDEX 名称索引 ON 产品 (产品名称)"));
    CRecordset rs;
    rs.Open(conn, QStringLiteral("SELECT * FROM 产品 WHERE 产品名称>''"));
    QStringList names;
    for (; !rs.IsEOF(); rs.MoveNext())
        names << rs.GetValue(QStringLiteral("产品名称")).toString();
    EXPECT_EQ(names, (QStringList{QStringLiteral("沙发"), QStringLiteral("椅子"), QStringLiteral("O'Brien")}));
}
