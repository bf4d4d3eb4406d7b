// What both engines must do alike, beyond the recordset and data-rule tests: names that
// compare without regard to Latin case, stored order, nested units of work, keys written
// by plain SQL, and saves from several connections at once that lose nothing.
#include "db/Connection.h"
#include "db/Recordset.h"
#include "support/TempHome.h"

#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <random>

namespace {

// Gives each test its own new database file path with the same tables. Only 供应商 and its two rows
// are filled; 仓库 has no key at all, while the other tables number their rows themselves. conn is
// declared after home and so is destroyed before it.
class EngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        path = home.File(QStringLiteral("e.db"));
        conn.Create(path);
        conn.ExecuteScript(QStringLiteral(
            "CREATE TABLE 供应商 (供应商编码 INTEGER PRIMARY KEY AUTOINCREMENT, 供应商 VARCHAR(50) COLLATE NOCASE, "
            "电话 VARCHAR(20));"
            "INSERT INTO 供应商 (供应商, 电话) VALUES ('abc家具', '1');"
            "INSERT INTO 供应商 (供应商, 电话) VALUES ('Xyz木业', '2');"
            "CREATE TABLE 仓库 (仓库代号 VARCHAR(10), 仓库名称 VARCHAR(20));"
            "CREATE TABLE 产品 (产品编码 INTEGER PRIMARY KEY AUTOINCREMENT, 产品名称 VARCHAR(50), 库存数 DOUBLE DEFAULT 0);"
            "CREATE TABLE 出入库明细 (序号 INTEGER PRIMARY KEY AUTOINCREMENT, 产品编码 INTEGER, 数量 DOUBLE);"));
    }
    // Reads one number through QueryValue; toInt turns a value that is null or not a number into
    // 0.
    int Count(const QString& sql, const QVariantList& params = {})
    {
        return conn.QueryValue(sql, params).toInt();
    }
    CTempHome home;
    QString path;
    CDbConnection conn;
};

} // namespace

TEST_F(EngineTest, NamesCompareWithoutLatinCase)
{
    // A null param marks a statement without a placeholder. Of the two suppliers, the `<>` case
    // must leave just Xyz木业, and a space inside the name still makes it a different name, hence 0
    // rows.
    struct Case {
        const char* sql;
        QVariant param;
        int rows;
    } cases[] = {
        {"SELECT count(*) FROM 供应商 WHERE 供应商=?", QStringLiteral("ABC家具"), 1},
        {"SELECT count(*) FROM 供应商 WHERE 供应商='ABC家具'", QVariant(), 1},
        {"SELECT count(*) FROM 供应商 WHERE 供应商 LIKE ?", QStringLiteral("xyz%"), 1},
        {"SELECT count(*) FROM 供应商 WHERE 供应商 LIKE '%家具'", QVariant(), 1},
        {"SELECT count(*) FROM 供应商 WHERE 供应商=?", QStringLiteral("ABC 家具"), 0},
        {"SELECT count(*) FROM 供应商 WHERE 供应商<>'ABC家具'", QVariant(), 1},
    };
    for (const Case& c : cases) {
        // A statement without a `?` gets an empty list, not a list holding one null value.
        const QVariantList params = c.param.isNull() ? QVariantList() : QVariantList{c.param};
        EXPECT_EQ(Count(QString::fromUtf8(c.sql), params), c.rows) << c.sql;
    }
    CRecordset rs;
    rs.Open(conn, QStringLiteral("SELECT * FROM 供应商 WHERE 供应商=?"), {QStringLiteral("XYZ木业")});
    ASSERT_EQ(rs.GetRecordCount(), 1);
    EXPECT_EQ(rs.GetValue(QStringLiteral("电话")).toString(), QStringLiteral("2"));
}

TEST_F(EngineTest, TablesWithoutAnOrderReadInKeyOrStoredOrder)
{
    // The keys go in as 9, 3, 5 and must be read back as 3, 5, 9, so neither the order of
    // insertion nor the later update of row 3 may show.
    conn.Execute(QStringLiteral("INSERT INTO 产品 (产品编码, 产品名称) VALUES (9, '九')"));
    conn.Execute(QStringLiteral("INSERT INTO 产品 (产品编码, 产品名称) VALUES (3, '三')"));
    conn.Execute(QStringLiteral("INSERT INTO 产品 (产品编码, 产品名称) VALUES (5, '五')"));
    conn.Execute(QStringLiteral("UPDATE 产品 SET 产品名称='三三' WHERE 产品编码=3"));
    for (const char* w : {"一", "二", "三"})
        conn.Execute(QStringLiteral("INSERT INTO 仓库 (仓库代号, 仓库名称) VALUES ('0', ?)"), {QString::fromUtf8(w)});
    // 仓库 has no key to sort by, so its rows must keep the order they were inserted in. PostgreSQL
    // writes an updated row as a new version, which could otherwise move 一 behind the other two.
    conn.Execute(QStringLiteral("UPDATE 仓库 SET 仓库代号='1' WHERE 仓库名称='一'"));
    CRecordset rs;
    rs.Open(conn, QStringLiteral("SELECT * FROM 产品"));
    QStringList names;
    for (; !rs.IsEOF(); rs.MoveNext())
        names << rs.GetValue(1).toString();
    EXPECT_EQ(names, (QStringList{QStringLiteral("三三"), QStringLiteral("五"), QStringLiteral("九")}));
    // Both codes are listed because the update moved 一 from '0' to '1'; the condition still
    // matches all three rows.
    rs.Open(conn, QStringLiteral("SELECT * FROM 仓库 WHERE 仓库代号 IN ('0','1')"));
    names.clear();
    for (; !rs.IsEOF(); rs.MoveNext())
        names << rs.GetValue(QStringLiteral("仓库名称")).toString();
    EXPECT_EQ(names, (QStringList{QStringLiteral("一"), QStringLiteral("二"), QStringLiteral("三")}));
    EXPECT_EQ(rs.GetFieldCount(), 2); // no column of the engine's own
}

TEST_F(EngineTest, KeysWrittenByPlainSqlMoveTheAutonumberOn)
{
    conn.Execute(QStringLiteral("INSERT INTO 产品 (产品编码, 产品名称) VALUES (40, '四十')"));
    CRecordset rs;
    // The condition matches no row: the recordset opens empty but with the table's columns, which
    // is enough for AddNew.
    rs.Open(conn, QStringLiteral("SELECT * FROM 产品 where false"));
    rs.AddNew();
    rs.SetValue(QStringLiteral("产品名称"), QStringLiteral("下一个"));
    rs.Update();
    // After Update the recordset stands on the new row and shows what the database filled in: key
    // 41, one past the 40 written by hand, and the default 0 for the 库存数 that was never set.
    EXPECT_EQ(rs.GetValue(0).toLongLong(), 41);
    EXPECT_EQ(rs.GetValue(QStringLiteral("库存数")).toDouble(), 0.0);
}

TEST_F(EngineTest, NestedUnitsJoinTheOutermostAndAnInnerRollbackDoomsIt)
{
    {
        CUnitOfWork outer(conn);
        conn.Execute(QStringLiteral("INSERT INTO 产品 (产品名称) VALUES ('外')"));
        {
            CUnitOfWork inner(conn);
            conn.Execute(QStringLiteral("INSERT INTO 产品 (产品名称) VALUES ('内')"));
            inner.Commit();
        }
        // The inner commit only steps the depth back from 2 to 1; the work is stored when the
        // outer unit commits.
        EXPECT_EQ(conn.WorkDepth(), 1);
        outer.Commit();
    }
    EXPECT_EQ(Count(QStringLiteral("SELECT count(*) FROM 产品")), 2);
    {
        CUnitOfWork outer(conn);
        conn.Execute(QStringLiteral("INSERT INTO 产品 (产品名称) VALUES ('外2')"));
        {
            CUnitOfWork inner(conn);
            conn.Execute(QStringLiteral("INSERT INTO 产品 (产品名称) VALUES ('内2')"));
        } // not committed
        // The inner unit ended without a commit, so the outer one can't store its own row either:
        // the count below stays at 2, without 外2 or 内2.
        EXPECT_THROW(outer.Commit(), CDbException);
    }
    EXPECT_EQ(Count(QStringLiteral("SELECT count(*) FROM 产品")), 2);
    EXPECT_FALSE(conn.InWork());
}

// Several connections (workstations) move stock of the same products at once, each move
// one unit of work that reads the count, writes it back and adds a movement row.
TEST_F(EngineTest, ConcurrentStockMovesLoseNothing)
{
    constexpr int kProducts = 10, kWorkers = 4, kMoves = 60;
    for (int p = 0; p < kProducts; ++p)
        conn.Execute(QStringLiteral("INSERT INTO 产品 (产品名称, 库存数) VALUES (?, 100)"), {QStringLiteral("品%1").arg(p)});
    std::atomic<int> failures{0};
    // One slot for each worker and product, at w * kProducts + product - 1: worker 2 with product
    // 3 uses slot 22. No two threads write the same slot, so the sums need no lock.
    std::vector<double> moved(kWorkers * kProducts, 0.0);
    std::vector<std::unique_ptr<QThread>> threads;
    for (int w = 0; w < kWorkers; ++w) {
        threads.emplace_back(QThread::create([&, w] {
            try {
                // Each thread opens its own connection, as a separate workstation would.
                CDbConnection mine;
                mine.Open(path);
                std::mt19937 rng(w);
                for (int i = 0; i < kMoves; ++i) {
                    const int product = int(rng() % kProducts) + 1;
                    // The remainder is cast to int before 3 is subtracted, since unsigned
                    // arithmetic would wrap below zero. Moves run from -3 to 3 in whole numbers,
                    // which doubles add exactly, so the totals can be compared with EXPECT_EQ.
                    const double qty = double(int(rng() % 7) - 3);
                    // The unit starts before the count is read, so the read and the write that
                    // depends on it belong together.
                    CUnitOfWork work(mine);
                    CRecordset rs;
                    rs.Open(mine, QStringLiteral("SELECT * FROM 产品 WHERE 产品编码=?"), {product});
                    rs.SetValue(QStringLiteral("库存数"), rs.GetValue(QStringLiteral("库存数")).toDouble() + qty);
                    rs.Update();
                    mine.Execute(QStringLiteral("INSERT INTO 出入库明细 (产品编码, 数量) VALUES (?, ?)"), {product, qty});
                    work.Commit();
                    // Counted only once Commit has returned, so a move that throws is not expected
                    // in the stock.
                    moved[size_t(w * kProducts + product - 1)] += qty;
                }
            } catch (const CDbException& e) {
                ADD_FAILURE() << e.Description().toStdString();
                ++failures;
            }
        }));
        threads.back()->start();
    }
    // The workers use path, moved and failures by reference, so all of them must have finished
    // before the sums are read.
    for (auto& t : threads)
        t->wait();
    // A worker stops at its first exception, so the 4 * 60 = 240 movement rows can be expected
    // only if none failed.
    ASSERT_EQ(failures.load(), 0);
    EXPECT_EQ(Count(QStringLiteral("SELECT count(*) FROM 出入库明细")), kWorkers * kMoves);
    for (int p = 0; p < kProducts; ++p) {
        double sum = 100;
        for (int w = 0; w < kWorkers; ++w)
            sum += moved[size_t(w * kProducts + p)];
        // The new table numbers its products from 1, so index p is key p + 1. An overwritten
        // update would leave the stock different from 100 plus the committed moves.
        EXPECT_EQ(conn.QueryValue(QStringLiteral("SELECT 库存数 FROM 产品 WHERE 产品编码=?"), {p + 1}).toDouble(), sum);
        EXPECT_EQ(conn.QueryValue(QStringLiteral("SELECT sum(数量) FROM 出入库明细 WHERE 产品编码=?"), {p + 1}).toDouble()
                      + 100,
                  sum);
    }
}
