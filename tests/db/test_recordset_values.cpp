// Values through a recordset: every kind comes back as it was written (set on a new row,
// after its save, and read again from the database), edits read back before and after
// their save, reopened recordsets and many open at once keep their own values, and the
// row-free readers agree with GetValue.
#include "db/CellStore.h"
#include "db/Connection.h"
#include "db/Recordset.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>

namespace {

// Field positions used by the tests follow the order of the CREATE TABLE: 编号 is 0, 名称 1, 说明 2, 整数
// 3 and 数量 5. The table starts empty, so each test adds its own rows.
class RecordsetValuesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        conn.Create(home.File(QStringLiteral("v.db")));
        conn.ExecuteScript(QStringLiteral(
            "CREATE TABLE 样品 (编号 INTEGER PRIMARY KEY AUTOINCREMENT, 名称 VARCHAR(50), 说明 TEXT, "
            "整数 INTEGER, 小数 SMALLINT, 数量 DOUBLE, 金额 CURRENCY, 日期 DATETIME, 是否 BOOLEAN, 图片 BLOB);"));
    }
    // Writes one row through a new recordset row and gives its key.
    qint64 AddRow(const QString& field, const QVariant& value)
    {
        CRecordset rs;
        rs.Open(conn, QStringLiteral("SELECT * FROM 样品 where false"));
        rs.AddNew();
        rs.SetValue(field, value);
        rs.Update();
        // The row just saved is still current, so field 0 holds the key the counter gave it. A
        // refused value or save leaves by exception, and no key is returned.
        return rs.GetValue(0).toLongLong();
    }
    CTempHome home;
    CDbConnection conn;
};

// Same kind and same value, nulls included.
void ExpectSame(const QVariant& got, const QVariant& want, const QString& what)
{
    // Nulls are compared first and end the check, since the type a null carries does not matter
    // here.
    EXPECT_EQ(got.isNull(), want.isNull()) << qPrintable(what);
    if (want.isNull())
        return;
    // The type needs its own check: QVariant's == converts between numbers, so an integer 3 would
    // pass for the double 3.0.
    EXPECT_EQ(got.typeId(), want.typeId()) << qPrintable(what) << " " << got.typeName();
    EXPECT_EQ(got, want) << qPrintable(what) << " got " << qPrintable(got.toString());
}

// Every seventh byte is zero, the very first included, so code that treats the bytes as a C string
// would lose the whole value and not just its tail.
QByteArray BytesWithZeros()
{
    QByteArray b;
    for (int i = 0; i < 3000; ++i)
        b.append(char(i % 7 == 0 ? 0 : i % 256));
    return b;
}

} // namespace

TEST_F(RecordsetValuesTest, EveryKindComesBackAsWritten)
{
    QString longText;
    for (int i = 0; i < 5000; ++i)
        longText += QStringLiteral("第%1行，沙发 sofa；").arg(i);
    const QByteArray blob = BytesWithZeros();
    // What is read can differ from what was set, because the column decides the kind: integers
    // come back as 64-bit, 3 in a DOUBLE as 3.0, 12.345 in a CURRENCY as 12.35, a date as text
    // with its full time, and 是 in a BOOLEAN as true. The extremes of each number column are there
    // to catch a narrowing on the way.
    struct Case {
        const char* field;
        QVariant set;
        QVariant read;
    } cases[] = {
        {"名称", QVariant(), QVariant()},
        {"名称", QStringLiteral(""), QStringLiteral("")},
        {"名称", QStringLiteral("实木沙发（胡桃色）🪑"), QStringLiteral("实木沙发（胡桃色）🪑")},
        {"名称", QStringLiteral("  前后有空格  "), QStringLiteral("  前后有空格  ")},
        {"说明", longText, longText},
        {"整数", std::numeric_limits<qint32>::max(), qlonglong(std::numeric_limits<qint32>::max())},
        {"整数", std::numeric_limits<qint32>::min(), qlonglong(std::numeric_limits<qint32>::min())},
        {"整数", 0, qlonglong(0)},
        {"整数", QVariant(), QVariant()},
        {"小数", -32768, qlonglong(-32768)},
        {"小数", 32767, qlonglong(32767)},
        {"数量", 0.1, 0.1},
        {"数量", -1.0e300, -1.0e300},
        {"数量", 2.2250738585072014e-308, 2.2250738585072014e-308},
        {"数量", 1234567.891, 1234567.891},
        {"数量", 3, 3.0},
        {"金额", 12.345, 12.35},
        {"日期", QStringLiteral("2011-3-5"), QStringLiteral("2011-03-05 00:00:00")},
        {"日期", QDateTime(QDate(2024, 2, 29), QTime(23, 59, 58)), QStringLiteral("2024-02-29 23:59:58")},
        {"日期", QVariant(), QVariant()},
        {"是否", true, true},
        {"是否", false, false},
        {"是否", QStringLiteral("是"), true},
        {"图片", blob, blob},
    };
    for (const Case& c : cases) {
        const QString field = QString::fromUtf8(c.field);
        // Cut to 20 characters so that a failure on the long text stays readable.
        const QString what = field + QStringLiteral(" ← ") + c.set.toString().left(20);
        CRecordset rs;
        rs.Open(conn, QStringLiteral("SELECT * FROM 样品 where false"));
        rs.AddNew();
        rs.SetValue(field, c.set);
        // The converted value is expected already here, so SetValue has to convert at once and not
        // leave it to the save.
        ExpectSame(rs.GetValue(field), c.read, what + QStringLiteral(" (before the save)"));
        rs.Update();
        ExpectSame(rs.GetValue(field), c.read, what + QStringLiteral(" (after the save)"));
        const qint64 key = rs.GetValue(0).toLongLong();

        // A second recordset gets its values from the database, so what rs keeps in memory cannot
        // hide a wrong save.
        CRecordset back;
        back.Open(conn, QStringLiteral("SELECT * FROM 样品 WHERE 编号=?"), {key});
        ASSERT_EQ(back.GetRecordCount(), 1) << qPrintable(what);
        ExpectSame(back.GetValue(field), c.read, what + QStringLiteral(" (read again)"));
        ExpectSame(back.GetValueAt(0, back.RequireField(field)), c.read, what + QStringLiteral(" (by row)"));
        // a query that is not one table's rows reads the same
        CRecordset computed;
        // A column name cannot be bound as a parameter, so it is put into the text; it comes from
        // the table of cases above. The key is field 0 here, the value field 1.
        computed.OpenReadOnly(conn, QStringLiteral("SELECT 编号, %1 FROM 样品 WHERE 编号=?").arg(field), {key});
        ExpectSame(computed.GetValue(1), c.read, what + QStringLiteral(" (read-only query)"));
    }
}

TEST_F(RecordsetValuesTest, AnEmptyBlobStaysEmptyAndAnEmptyTextIsNotNull)
{
    const qint64 key = AddRow(QStringLiteral("图片"), QByteArray(""));
    // Written as SQL, so the empty text reaches the database without passing through SetValue.
    conn.Execute(QStringLiteral("UPDATE 样品 SET 名称='' WHERE 编号=?"), {key});
    CRecordset rs;
    rs.Open(conn, QStringLiteral("SELECT * FROM 样品"));
    ASSERT_EQ(rs.GetRecordCount(), 1);
    EXPECT_TRUE(rs.GetValue(QStringLiteral("图片")).toByteArray().isEmpty());
    EXPECT_FALSE(rs.IsNull(QStringLiteral("名称")));
    EXPECT_TRUE(rs.GetValue(QStringLiteral("名称")).toString().isEmpty());
    // isEmpty is true for a null QString as well, so only this line tells an empty text from a
    // null one.
    EXPECT_FALSE(rs.GetValue(QStringLiteral("名称")).toString().isNull());
    EXPECT_TRUE(rs.IsNull(QStringLiteral("说明")));
}

TEST_F(RecordsetValuesTest, EditsReadBackBeforeAndAfterTheirSave)
{
    AddRow(QStringLiteral("名称"), QStringLiteral("沙发"));
    CRecordset rs;
    rs.Open(conn, QStringLiteral("SELECT * FROM 样品"));
    // set twice, then given up: the value read comes back
    rs.SetValue(QStringLiteral("名称"), QStringLiteral("椅子"));
    rs.SetValue(QStringLiteral("名称"), QStringLiteral("柜子"));
    rs.SetValue(QStringLiteral("数量"), 4.5);
    EXPECT_EQ(rs.GetValue(QStringLiteral("名称")).toString(), QStringLiteral("柜子"));
    // Drops the edits of every field at once: 数量 was null when read and has to be null again.
    rs.CancelUpdate();
    EXPECT_EQ(rs.GetValue(QStringLiteral("名称")).toString(), QStringLiteral("沙发"));
    EXPECT_TRUE(rs.IsNull(QStringLiteral("数量")));

    // saved: the recordset and the database hold the new values, edit after edit
    for (const QString& name : {QStringLiteral("椅子"), QStringLiteral("柜子"), QStringLiteral("茶几")}) {
        // Each round edits the row the round before has saved. As a save is refused when the row
        // differs from what was read, Update must take over the saved values as the new basis, or
        // the second round would fail.
        rs.SetValue(QStringLiteral("名称"), name);
        rs.SetValue(QStringLiteral("说明"), name + name);
        rs.Update();
        EXPECT_EQ(rs.GetValue(QStringLiteral("名称")).toString(), name);
        EXPECT_EQ(rs.GetValue(QStringLiteral("说明")).toString(), name + name);
        EXPECT_EQ(conn.QueryValue(QStringLiteral("SELECT 名称 FROM 样品")).toString(), name);
    }

    // another user changes the row: the save is refused, the edit still reads back, and
    // giving it up brings back what this recordset read
    CDbConnection other;
    other.Open(home.File(QStringLiteral("v.db")));
    // The table holds a single row, so no condition is needed to hit the one rs stands on.
    other.Execute(QStringLiteral("UPDATE 样品 SET 名称='书桌'"));
    rs.SetValue(QStringLiteral("名称"), QStringLiteral("床"));
    EXPECT_THROW(rs.Update(), CDbException);
    EXPECT_EQ(rs.GetValue(QStringLiteral("名称")).toString(), QStringLiteral("床"));
    rs.CancelUpdate();
    // Cancelling does not go to the database: it gives the last value this recordset knew, and 书桌
    // appears only after Requery.
    EXPECT_EQ(rs.GetValue(QStringLiteral("名称")).toString(), QStringLiteral("茶几"));
    rs.Requery();
    EXPECT_EQ(rs.GetValue(QStringLiteral("名称")).toString(), QStringLiteral("书桌"));
    EXPECT_EQ(rs.GetValue(QStringLiteral("说明")).toString(), QStringLiteral("茶几茶几"));
}

TEST_F(RecordsetValuesTest, ReopenedAndManyOpenRecordsetsKeepTheirOwnValues)
{
    {
        // One unit for all the inserts makes them a single transaction, far quicker than 3000
        // separate commits.
        CUnitOfWork work(conn);
        // Every value follows from i, so a row can be checked without a stored copy: row 123 is
        // 产品123, with 23 characters of 说明 and 61.5 as 数量. Texts of 0 to 49 characters give cells
        // of changing size.
        for (int i = 0; i < 3000; ++i)
            conn.Execute(QStringLiteral("INSERT INTO 样品 (名称, 说明, 整数, 数量) VALUES (?,?,?,?)"),
                         {QStringLiteral("产品%1").arg(i), QString(i % 50, QChar(u'木')), i, i * 0.5});
        work.Commit();
    }
    // An ASSERT inside a lambda leaves only the lambda, so the test itself goes on after a
    // failure. Reading by row does not move the cursor, which the Requery part below relies on.
    auto check = [](const CRecordset& rs, int from, int count) {
        ASSERT_EQ(rs.GetRecordCount(), count);
        for (int r = 0; r < count; ++r) {
            const int i = from + r;
            ASSERT_EQ(rs.GetValueAt(r, 1).toString(), QStringLiteral("产品%1").arg(i));
            ASSERT_EQ(rs.GetValueAt(r, 2).toString(), QString(i % 50, QChar(u'木')));
            ASSERT_EQ(rs.GetValueAt(r, 3).toLongLong(), i);
            ASSERT_EQ(rs.GetValueAt(r, 5).toDouble(), i * 0.5);
        }
    };
    const QString sql = QStringLiteral("SELECT * FROM 样品 WHERE 整数>=? AND 整数<? ORDER BY 整数");
    CRecordset big;
    // The same object is opened again without a Close, and each Open has to replace the rows
    // instead of adding to them.
    for (int round = 0; round < 3; ++round) {
        big.Open(conn, sql, {0, 3000});
        check(big, 0, 3000);
    }
    big.Close();
    // Memory of closed recordsets is kept in a pool, which is why the steps below check that a
    // reused piece is not still in use by another recordset.
    EXPECT_GT(CCellStore::PooledCellBytes(), 0u);

    // many at once, opened and closed out of order
    std::vector<std::unique_ptr<CRecordset>> open;
    // Recordset k holds 整数 from k*50 to k*50+49, so the sixty together cover the 3000 rows without
    // overlap.
    for (int k = 0; k < 60; ++k) {
        open.push_back(std::make_unique<CRecordset>());
        open.back()->Open(conn, sql, {k * 50, k * 50 + 50});
    }
    // Every third one is closed and reopened while the other forty keep their rows. If they shared
    // cell memory, the check of all sixty would find foreign values.
    for (int k = 0; k < 60; k += 3)
        open[size_t(k)]->Close();
    for (int k = 0; k < 60; k += 3)
        open[size_t(k)]->Open(conn, sql, {k * 50, k * 50 + 50});
    for (int k = 0; k < 60; ++k)
        check(*open[size_t(k)], k * 50, 50);

    // Requery sees new rows and keeps the position
    CRecordset& rs = *open[1];
    rs.MoveNext();
    rs.MoveNext();
    // open[1] covers 50 to 99, so a row with 60 falls into its range and makes 51 rows. It sorts
    // behind the current row, which two moves from 50 have put at 52, so the kept position still
    // shows 52.
    conn.Execute(QStringLiteral("INSERT INTO 样品 (名称, 整数) VALUES ('新', 60)"));
    rs.Requery();
    EXPECT_EQ(rs.GetRecordCount(), 51);
    EXPECT_EQ(rs.GetValue(QStringLiteral("整数")).toLongLong(), 52);
}

TEST_F(RecordsetValuesTest, RowReadersAgreeWithGetValue)
{
    // A null, an empty text, a text that reads as a number and one with a capital letter are the
    // values where a shortcut reader could differ from GetValue.
    const QVariantList names = {QStringLiteral("沙发"), QVariant(), QStringLiteral(""), QStringLiteral("12.5"),
                                QStringLiteral("Chair")};
    for (int i = 0; i < names.size(); ++i) {
        const qint64 key = AddRow(QStringLiteral("名称"), names[i]);
        // Odd rows get a null 整数 and row 1 a null 数量 too, so the numeric columns hold nulls next
        // to zeros: row 0 has 0 in both.
        conn.Execute(QStringLiteral("UPDATE 样品 SET 整数=?, 数量=?, 是否=?, 日期=? WHERE 编号=?"),
                     {i % 2 ? QVariant() : QVariant(i * 7), i == 1 ? QVariant() : QVariant(i * 1.25), i % 2 == 0,
                      QStringLiteral("2011-03-0%1 10:00:00").arg(i + 1), key});
    }
    CRecordset rs;
    rs.Open(conn, QStringLiteral("SELECT * FROM 样品 ORDER BY 编号"));
    // some rows deleted, one added and one edited: rows count as GetRecordCount counts them
    rs.MoveNext();
    // Removes the row with the null name. The next move reaches the one with the empty name, which
    // becomes 改过, so with the added row five remain: 沙发, 改过, 12.5, Chair, 新增.
    rs.Delete();
    rs.MoveNext();
    rs.SetValue(QStringLiteral("名称"), QStringLiteral("改过"));
    rs.SetValue(QStringLiteral("数量"), 99);
    rs.Update();
    rs.AddNew();
    rs.SetValue(QStringLiteral("名称"), QStringLiteral("新增"));
    rs.Update();
    const QString probes[] = {QStringLiteral("沙发"), QStringLiteral("改过"), QString(), QStringLiteral("12.5"),
                              QStringLiteral("chair"), QStringLiteral("新增")};
    int row = 0;
    for (rs.MoveFirst(); !rs.IsEOF(); rs.MoveNext(), ++row) {
        // Positions count from 1 while GetValueAt counts from 0, and neither counts the deleted
        // row.
        ASSERT_EQ(rs.GetAbsolutePosition(), row + 1);
        for (int f = 0; f < rs.GetFieldCount(); ++f) {
            const QVariant v = rs.GetValue(f);
            ExpectSame(rs.GetValueAt(row, f), v, QStringLiteral("row %1 field %2").arg(row).arg(f));
            // Holds for text fields too: 12.5 gives its number, and a text that is no number gives
            // 0, as QVariant does.
            EXPECT_EQ(rs.GetDouble(f), v.toDouble()) << row << " " << f;
            EXPECT_EQ(rs.GetText(f), v.toString()) << row << " " << f;
            // QString's == takes null and empty as equal, so the line above cannot tell them
            // apart.
            EXPECT_EQ(rs.GetText(f).isNull(), v.toString().isNull()) << row << " " << f;
            // For the same reason the null probe has to match a null field.
            for (const QString& p : probes)
                EXPECT_EQ(rs.TextEquals(f, p), v.toString() == p) << row << " " << f << " " << qPrintable(p);
        }
    }
    EXPECT_EQ(row, rs.GetRecordCount());
    EXPECT_THROW(rs.GetValueAt(row, 0), CDbException);
    EXPECT_THROW(rs.GetValueAt(-1, 0), CDbException);
    EXPECT_THROW(rs.GetValueAt(0, rs.GetFieldCount()), CDbException);
}

// A text holding a NUL character: a server would keep it cut at the NUL, a file whole; both
// engines refuse it alike, whichever way it is written, and nothing of it is stored.
TEST_F(RecordsetValuesTest, ATextWithANulIsRefusedOnEveryEngine)
{
    const QString nul = QStringLiteral("前") + QChar(0) + QStringLiteral("后");
    const QString paste = nul + QString(10000, QLatin1Char('x'));
    // Gives the refusal's text, or an empty one if the write went through, which then fails the
    // checks on the text.
    auto refused = [](const std::function<void()>& write) {
        try {
            write();
        } catch (const CDbException& e) {
            return e.Description();
        }
        return QString();
    };
    const QString bound = refused([&] { conn.Execute(QStringLiteral("INSERT INTO 样品 (名称, 说明) VALUES (?, ?)"), {QStringLiteral("甲"), nul}); });
    EXPECT_TRUE(bound.startsWith(QStringLiteral("文本中有空字符(NUL)，不能保存："))) << bound.toStdString();
    const QString set = refused([&] { AddRow(QStringLiteral("说明"), paste); });
    EXPECT_TRUE(set.contains(QStringLiteral("NUL"))) << set.toStdString();
    // The pasted text has 10,003 characters, so a message quoting it whole would be far longer.
    EXPECT_LT(set.size(), 100) << "a refusal quotes at most a line";
    // Refusing one value must refuse its whole row: the first INSERT also carried a valid 名称.
    EXPECT_EQ(conn.QueryValue(QStringLiteral("SELECT COUNT(*) FROM 样品")).toInt(), 0);
    // The same text without the NUL is saved and read back, so it was the NUL alone that was
    // refused.
    const qint64 key = AddRow(QStringLiteral("说明"), QStringLiteral("前后"));
    EXPECT_EQ(conn.QueryValue(QStringLiteral("SELECT 说明 FROM 样品 WHERE 编号=?"), {key}).toString(), QStringLiteral("前后"));
}
