// Large reads on a server come a slice at a time (a cursor of a read-only transaction),
// so that the server's answer is never held whole beside the recordset it fills. The rows,
// their kinds and nulls, the failures and the connection afterwards are those of a read
// taken whole.
#include "db/Connection.h"
#include "db/DbErrors.h"
#include "db/PgEngine.h"
#include "db/Recordset.h"
#include "db/RecordsetReader.h"
#include "support/TempHome.h"

#include <QThread>

#include <gtest/gtest.h>
#include <libpq-fe.h>

namespace {

constexpr int kRows = 10;
constexpr int kSlice = 3; // kRows is more than three slices, the last one short

class SlicedReadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        conn.Create(home.File(QStringLiteral("t.db")));
        conn.ExecuteScript(QStringLiteral(
            "CREATE TABLE 产品 (产品编码 INTEGER PRIMARY KEY AUTOINCREMENT, 产品名称 VARCHAR(50), 数量 DOUBLE, "
            "件数 INTEGER, 停用 BIT, 日期 DATETIME, 备注 MEMO);"));
        CUnitOfWork work(conn);
        for (int i = 1; i <= kRows; ++i)
            conn.Execute(QStringLiteral("INSERT INTO 产品 (产品名称, 数量, 件数, 停用, 日期, 备注) VALUES (?, ?, ?, ?, ?, ?)"),
                         {QStringLiteral("产品%1").arg(i), i % 3 == 0 ? QVariant() : QVariant(i * 1.25),
                          i % 4 == 0 ? QVariant() : QVariant(i), i % 2 == 0,
                          QStringLiteral("2026-03-%1 08:30:00").arg(i, 2, 10, QLatin1Char('0')),
                          i % 5 == 0 ? QVariant() : QVariant(QString(i * 40, QChar(u'长')))});
        work.Commit();
        CRecordsetReader::SetSliceRows(kSlice);
    }
    void TearDown() override { CRecordsetReader::SetSliceRows(5000); }

    // On the server: the test's own connection reads in slices from now on.
    CPgEngine* Slices(std::function<bool()> stop = {})
    {
        if (!conn.IsServer())
            return nullptr;
        auto& pg = static_cast<CPgEngine&>(conn.Eng());
        pg.ReadInSlices(kSlice, std::move(stop));
        return &pg;
    }
    static bool Idle(CPgEngine* pg) { return !pg || PQtransactionStatus(pg->Handle()) == PQTRANS_IDLE; }

    // Every value of every row, with its kind.
    static QStringList Dump(CRecordset& rs)
    {
        QStringList out;
        for (int r = 0; r < rs.GetRecordCount(); ++r)
            for (int c = 0; c < rs.GetFieldCount(); ++c) {
                const QVariant v = rs.GetValueAt(r, c);
                out << QStringLiteral("%1:%2").arg(v.isNull() ? QStringLiteral("null") : QString::fromLatin1(v.typeName()),
                                                   v.toString());
            }
        return out;
    }

    CTempHome home;
    CDbConnection conn;
};

const QString kAll = QStringLiteral("SELECT * FROM 产品");
const QString kComputed = QStringLiteral("SELECT 产品编码, 产品名称, 数量 * 2 AS 两倍, 件数 + 1 AS 加一 FROM 产品 "
                                         "WHERE 产品编码 > ? ORDER BY 产品编码 DESC");

} // namespace

TEST_F(SlicedReadTest, ReadBesideInSlicesGivesTheRowsOfAWholeRead)
{
    for (const auto& [sql, params] : {std::pair{kAll, QVariantList{}}, std::pair{kComputed, QVariantList{1}}}) {
        CRecordset whole;
        whole.Open(conn, sql, params);
        ASSERT_EQ(whole.GetRecordCount(), sql == kAll ? kRows : kRows - 1);

        CRecordsetReader reader;
        reader.Start(conn, sql, params);
        std::unique_ptr<CRecordset> rs = reader.Take(conn);
        EXPECT_EQ(Dump(*rs), Dump(whole)) << qPrintable(sql);
        for (int c = 0; c < rs->GetFieldCount(); ++c)
            EXPECT_EQ(rs->GetField(c).type, whole.GetField(c).type) << qPrintable(rs->GetFieldName(c));
    }
}

TEST_F(SlicedReadTest, ReadInSlicesOnTheConnectionItselfAndUpdatesAfterwards)
{
    CRecordset whole;
    whole.Open(conn, kAll);
    const QStringList expected = Dump(whole);
    whole.Close();

    CPgEngine* pg = Slices();
    CRecordset rs;
    rs.Open(conn, kAll);
    EXPECT_EQ(Dump(rs), expected);
    EXPECT_TRUE(Idle(pg)); // the read's transaction ended with its last slice

    CUnitOfWork work(conn);
    rs.MoveLast();
    rs.SetValue(QStringLiteral("件数"), 99);
    rs.Update();
    work.Commit();
    EXPECT_EQ(conn.QueryValue(QStringLiteral("SELECT 件数 FROM 产品 WHERE 产品编码=?"), {kRows}).toLongLong(), 99);
}

TEST_F(SlicedReadTest, FailureInALaterSliceIsTheQuerysOwnAndTheConnectionGoesOn)
{
    if (!conn.IsServer())
        GTEST_SKIP() << "the file engine reads no slices and divides by zero without failing";
    // the eighth row fails, in the third slice
    const QString failing = QStringLiteral("SELECT 产品编码, 10 / (产品编码 - 8) AS 商 FROM 产品");
    QString wholeFailure;
    try {
        CRecordset whole;
        whole.Open(conn, failing);
        FAIL() << "a division by zero reads";
    } catch (const CDbException& e) {
        wholeFailure = e.Description();
    }

    CPgEngine* pg = Slices();
    try {
        CRecordset rs;
        rs.Open(conn, failing);
        FAIL() << "a division by zero reads in slices";
    } catch (const CDbException& e) {
        EXPECT_EQ(e.Description(), wholeFailure);
    }
    EXPECT_TRUE(Idle(pg));

    // the same failure comes through a read beside the window
    CRecordsetReader reader;
    reader.Start(conn, failing);
    try {
        reader.Take(conn);
        FAIL() << "a division by zero reads beside";
    } catch (const CDbException& e) {
        EXPECT_EQ(e.Description(), wholeFailure);
    }

    // the connection reads and writes as before
    CRecordset rs;
    rs.Open(conn, kAll);
    EXPECT_EQ(rs.GetRecordCount(), kRows);
    CUnitOfWork work(conn);
    conn.Execute(QStringLiteral("DELETE FROM 产品 WHERE 产品编码=8"));
    work.Commit();
    EXPECT_EQ(conn.QueryValue(QStringLiteral("SELECT COUNT(*) FROM 产品")).toInt(), kRows - 1);
}

TEST_F(SlicedReadTest, ReadLeftHalfwayOrStoppedEndsItsTransaction)
{
    if (!conn.IsServer())
        GTEST_SKIP() << "the file engine reads no slices";
    CPgEngine* pg = Slices();
    const QString sql = conn.Translate(QStringLiteral("SELECT 产品编码 FROM 产品 ORDER BY 产品编码"));
    CDbStatement* stmt = conn.PrepareTranslated(sql);
    for (int i = 1; i <= kSlice + 1; ++i) {
        ASSERT_TRUE(conn.Step(stmt));
        EXPECT_EQ(stmt->Value(0, adInteger).toInt(), i);
    }
    EXPECT_FALSE(Idle(pg)); // the cursor is open in the middle of the second slice
    conn.ReleaseStatement(stmt);
    EXPECT_TRUE(Idle(pg));

    // a reader that is told to stop fails at its next slice and lets its transaction go
    int asked = 0;
    Slices([&asked] { return ++asked > 1; });
    CRecordset rs;
    EXPECT_THROW(rs.Open(conn, kAll), CDbException);
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(Idle(pg));
    pg->ReadInSlices(0);
    CUnitOfWork work(conn);
    conn.Execute(QStringLiteral("UPDATE 产品 SET 件数=0"));
    work.Commit();
    EXPECT_EQ(conn.QueryValue(QStringLiteral("SELECT SUM(件数) FROM 产品")).toInt(), 0);
}

TEST_F(SlicedReadTest, AbandonedReadsBesideEndWithoutTheirRows)
{
    CRecordsetReader::SetSliceRows(1);
    {
        CRecordsetReader reader;
        for (int i = 0; i < 5; ++i)
            reader.Start(conn, kAll); // each abandons the one before
        EXPECT_EQ(reader.Take(conn)->GetRecordCount(), kRows);
        reader.Start(conn, kAll);
        reader.Abandon();
    } // waits for the abandoned reads
    if (!conn.IsServer())
        return;
    // their connections are gone (the server ends a session a moment after its client)
    int others = -1;
    for (int i = 0; i < 100 && others != 0; ++i) {
        if (i > 0)
            QThread::msleep(20);
        others = conn.QueryValue(QStringLiteral("SELECT COUNT(*) FROM pg_stat_activity WHERE datname=current_database() "
                                                "AND pid<>pg_backend_pid()"))
                     .toInt();
    }
    EXPECT_EQ(others, 0);
}

TEST_F(SlicedReadTest, TheReadsOfOneListKeepOneServerConnectionAndReplaceALostOne)
{
    std::shared_ptr<CKeptConnection> kept = NewKeptConnection();
    auto read = [&](const QString& sql, const QVariantList& params = {}) {
        CRecordsetReader reader;
        CReadBesideOptions options;
        options.kept = kept;
        reader.Start(conn, sql, params, options);
        return reader.Take(conn);
    };
    CRecordset whole;
    whole.Open(conn, kComputed, {1});
    const QStringList expected = Dump(whole);
    whole.Close();
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(Dump(*read(kComputed, {1})), expected) << i; // the rows of a read on a new connection
    if (!conn.IsServer())
        return;
    // the same server session for every read of the list, not the caller's
    auto session = [&] { return read(QStringLiteral("SELECT pg_backend_pid()"))->GetValueAt(0, 0).toLongLong(); };
    const qlonglong first = session();
    EXPECT_EQ(session(), first);
    EXPECT_NE(first, conn.QueryValue(QStringLiteral("SELECT pg_backend_pid()")).toLongLong());
    // ended by the server meanwhile: the next read opens another and reads as usual
    auto settled = [&](qlonglong pid) {
        int n = -1;
        for (int i = 0; i < 100 && n != 0; ++i) {
            if (i > 0)
                QThread::msleep(20);
            n = conn.QueryValue(QStringLiteral("SELECT COUNT(*) FROM pg_stat_activity WHERE pid=%1").arg(pid)).toInt();
        }
        return n == 0;
    };
    conn.QueryValue(QStringLiteral("SELECT pg_terminate_backend(%1)").arg(first));
    ASSERT_TRUE(settled(first));
    EXPECT_EQ(Dump(*read(kComputed, {1})), expected);
    const qlonglong second = session();
    EXPECT_NE(second, first);
    // a read given up does not give its connection back; the list's last holder closes it
    {
        CRecordsetReader reader;
        CReadBesideOptions options;
        options.kept = kept;
        reader.Start(conn, kAll, {}, options);
        reader.Abandon();
    }
    kept.reset();
    EXPECT_TRUE(settled(second));
}
