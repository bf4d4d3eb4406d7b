// Secondary indexes set aside for a bulk write: on the server dropped and made again in the
// same unit of work (primary key and unique index kept), as they were after a rollback; on a
// file nothing changes; refused outside a unit of work.
#include "db/Connection.h"
#include "db/DbErrors.h"
#include "db/IndexesAside.h"
#include "db/Recordset.h"
#include "support/TempHome.h"
#include "support/TestEngine.h"

#include <gtest/gtest.h>

namespace {

QString U(const char* s)
{
    return QString::fromUtf8(s);
}

class IndexesAsideTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        conn.Create(home.File(QStringLiteral("i.db")));
        conn.ExecuteScript(U("CREATE TABLE 货 (编码 INTEGER PRIMARY KEY AUTOINCREMENT, 名称 VARCHAR(50) COLLATE NOCASE, "
                             "条码 VARCHAR(20), 数量 DOUBLE);"
                             "CREATE UNIQUE INDEX ux_货_条码 ON 货 (条码);"
                             "CREATE INDEX ix_货_名称 ON 货 (名称);"
                             "CREATE INDEX ix_货_数量 ON 货 (数量);"));
    }
    // Both queries sort by name, so two lists taken at different times can be compared whole. The
    // server gives full definitions, so an index made again with other columns or options would
    // show there; the file gives names only.
    QStringList Indexes()
    {
        CRecordset rs;
        rs.Open(conn, conn.IsServer() ? U("SELECT indexdef AS n FROM pg_indexes WHERE tablename=? ORDER BY indexname")
                                      : U("SELECT name AS n FROM sqlite_master WHERE type='index' AND tbl_name=? ORDER BY name"),
                {U("货")});
        QStringList list;
        for (; !rs.IsEOF(); rs.MoveNext())
            list << rs.GetValue(U("n")).toString();
        return list;
    }
    void Write()
    {
        // The barcodes are c0, c1 and c2, all different, so the kept unique index accepts every
        // row.
        for (int i = 0; i < 3; ++i)
            conn.Execute(U("INSERT INTO 货 (名称, 条码, 数量) VALUES (?, ?, ?)"), {U("货%1").arg(i), U("c%1").arg(i), i});
    }
    CTempHome home;
    CDbConnection conn;
};

} // namespace

TEST_F(IndexesAsideTest, SetAsideAndMadeAgainInTheUnitOfWork)
{
    const QStringList before = Indexes();
    // The script names three indexes. The server adds one for the primary key, while SQLite keeps
    // an INTEGER PRIMARY KEY as the row id and lists no index for it.
    ASSERT_EQ(before.size(), conn.IsServer() ? 4 : 3);
    {
        CUnitOfWork work(conn);
        CIndexesAside aside(conn, {U("货")});
        if (conn.IsServer()) {
            // The two ix_ indexes are set aside, which leaves two of the four: the primary key's
            // and the unique one.
            EXPECT_EQ(aside.Definitions().size(), 2);
            const QStringList during = Indexes();
            ASSERT_EQ(during.size(), 2);
            EXPECT_TRUE(during.join(U("|")).contains(U("ux_货_条码")));
        } else {
            EXPECT_TRUE(aside.Definitions().isEmpty());
            EXPECT_EQ(Indexes(), before);
        }
        Write();
        // Restore runs before Commit, so the indexes are made again within the same unit of work
        // as the rows.
        aside.Restore();
        work.Commit();
    }
    EXPECT_EQ(Indexes(), before);
    EXPECT_EQ(conn.QueryValue(U("SELECT COUNT(*) FROM 货 WHERE 名称='货1'")).toInt(), 1);
    // the unique index still holds
    EXPECT_THROW(conn.Execute(U("INSERT INTO 货 (条码) VALUES ('c1')")), CDbException);
}

TEST_F(IndexesAsideTest, ARollbackLeavesThemAsTheyWereAndNoneOutsideWork)
{
    const QStringList before = Indexes();
    {
        CUnitOfWork work(conn);
        CIndexesAside aside(conn, {U("货")});
        // Neither Restore nor Commit follows, so leaving the block undoes the rows and the
        // dropping of the indexes together.
        Write();
    }
    EXPECT_EQ(Indexes(), before);
    EXPECT_EQ(conn.QueryValue(U("SELECT COUNT(*) FROM 货")).toInt(), 0);
    EXPECT_THROW(CIndexesAside(conn, {U("货")}), CDbException);
    EXPECT_EQ(Indexes(), before);
}
