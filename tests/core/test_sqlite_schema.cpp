// A file from outside holds this version's tables, columns and indexes and nothing else:
// every object that could run or read when the file is used is named in the refusal.
#include "core/SchemaUpgrade.h"
#include "core/SqliteSchema.h"
#include "support/TempHome.h"

#include <QFile>
#include <gtest/gtest.h>

#include <sqlite3.h>

namespace {

void RunSql(const QString& path, const char* sql)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    char* error = nullptr;
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &error);
    EXPECT_EQ(rc, SQLITE_OK) << sql << ": " << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
}

// A file made from the template script by SQLite itself, whatever engine the tests run on
// (an account set on the server is no file).
void MakeFromTemplate(const QString& path)
{
    RunSql(path, SchemaUpgrade::TemplateScript().toUtf8().constData());
}

QString U(const char* s)
{
    return QString::fromUtf8(s);
}

} // namespace

TEST(SqliteSchema, ASetMadeFromTheTemplateAgreesWithIt)
{
    CTempHome home;
    const QString path = home.File(QStringLiteral("set.mdb"));
    MakeFromTemplate(path);
    const SqliteSchema::Objects ref = SqliteSchema::OfTemplate();
    ASSERT_FALSE(ref.tables.isEmpty());
    ASSERT_FALSE(ref.indexes.isEmpty());
    SqliteSchema::Rules strict;
    strict.sameOrder = true;
    EXPECT_EQ(SqliteSchema::Difference(path, ref, strict), QString());
}

TEST(SqliteSchema, EachObjectTheProgramDoesNotMakeIsNamed)
{
    const struct {
        const char* sql;
        const char* named; // a piece of the refusal
    } cases[] = {
        {"CREATE TRIGGER t_price AFTER INSERT ON 产品 BEGIN UPDATE 产品 SET 零售价=0.01; END", "触发器“t_price”"},
        {"CREATE VIEW v_pw AS SELECT * FROM 用户密码", "视图“v_pw”"},
        {"CREATE TABLE 其他 (x)", "数据表“其他”"},
        {"ALTER TABLE 产品 ADD COLUMN 暗号 TEXT", "列“暗号”"},
        {"CREATE INDEX ix_extra ON 产品 (零售价)", "索引“ix_extra”"},
        {"DROP TABLE 销货明细", "缺少数据表“销货明细”"},
        {"ALTER TABLE 产品 DROP COLUMN 零售价", "缺少列“零售价”"},
        // a trigger given an engine-like name through the writable catalogue is still a trigger
        {"PRAGMA writable_schema=ON; INSERT INTO sqlite_master (type, name, tbl_name, rootpage, sql) VALUES "
         "('trigger', 'sqlite_t', '产品', 0, 'CREATE TRIGGER sqlite_t AFTER INSERT ON 产品 BEGIN SELECT 1; END');",
         "触发器“sqlite_t”"},
    };
    const SqliteSchema::Objects ref = SqliteSchema::OfTemplate();
    for (const auto& c : cases) {
        CTempHome home;
        const QString path = home.File(QStringLiteral("set.mdb"));
        MakeFromTemplate(path);
        RunSql(path, c.sql);
        const QString why = SqliteSchema::Difference(path, ref);
        EXPECT_TRUE(why.contains(U(c.named))) << c.sql << " -> " << why.toStdString();
    }
}

TEST(SqliteSchema, AMissingIndexIsMadeAgainLaterAndTheRulesChooseWhatElseMayDiffer)
{
    CTempHome home;
    const QString path = home.File(QStringLiteral("set.mdb"));
    MakeFromTemplate(path);
    const SqliteSchema::Objects ref = SqliteSchema::OfTemplate();
    RunSql(path, ("DROP INDEX " + ref.indexes.first().name.toStdString()).c_str());
    EXPECT_EQ(SqliteSchema::Difference(path, ref), QString());

    // a file that carries some of the tables (an exchange file) against those tables alone
    const SqliteSchema::Objects some = SqliteSchema::OfTemplate({U("产品"), U("出入库明细")});
    ASSERT_EQ(some.tables.size(), 2);
    EXPECT_TRUE(SqliteSchema::Difference(path, some).contains(U("本程序不建立的数据表")));
    SqliteSchema::Rules others;
    others.otherTables = true;
    EXPECT_EQ(SqliteSchema::Difference(path, some, others), QString());
}

TEST(SqliteSchema, ColumnsInAnotherOrderAreRefusedWhenTheOrderCounts)
{
    CTempHome home;
    const QString path = home.File(QStringLiteral("x.mdb"));
    RunSql(path, "CREATE TABLE 产品 (b, a)");
    SqliteSchema::Objects ref;
    ref.tables.push_back({U("产品"), {QStringLiteral("a"), QStringLiteral("b")}});
    EXPECT_EQ(SqliteSchema::Difference(path, ref), QString());
    SqliteSchema::Rules ordered;
    ordered.sameOrder = true;
    EXPECT_TRUE(SqliteSchema::Difference(path, ref, ordered).contains(U("列顺序")));
}

TEST(SqliteSchema, AFileThatIsNoDatabaseIsRefusedWithItsName)
{
    CTempHome home;
    home.WriteBytes(QStringLiteral("bad.mdb"), QByteArray(4096, 'x'));
    const QString why = SqliteSchema::Difference(home.File(QStringLiteral("bad.mdb")), SqliteSchema::OfTemplate());
    EXPECT_TRUE(why.contains(QStringLiteral("bad.mdb"))) << why.toStdString();
    EXPECT_FALSE(SqliteSchema::Difference(home.File(QStringLiteral("none.mdb")), SqliteSchema::OfTemplate()).isEmpty());
}
