// The branch exchange at a head office of 100,000 products, 1,000,000 movements and 500,000
// sales lines, on both engines:
//   - the receipt of a branch's day: 2,000 bills, 20,000 lines, 5,000 automatic movements and
//     1,000 journal rows received (goal: under 5 s), received a second time with everything
//     skipped (goal: under 2 s), against inserting the same rows with raw prepared statements
//     in one transaction (goal: within 2x);
//   - the receipt of a file of 1,000,000 automatic movements, as the command runs it (the file
//     checked and copied, then merged), each in a fresh process for its peak memory, against
//     the same rows (each movement and its origin row) inserted the engine's fastest raw way
//     in a fresh process (goals: within 2x, under 30 s, under 300 MB);
//   - 库存数据下发 of the 100,000 products (goal: within 2x of reading them and writing them
//     into an exchange file raw) and 库存数据接收 of that file by a set of the same products
//     whose counts differ (goal: within 2x of reading the file and updating each product raw).
#include "BenchApp.h"
#include "BenchData.h"
#include "BenchTimes.h"
#include "admin/BranchReceipt.h"
#include "admin/ExchangeDatabase.h"
#include "admin/StockExchange.h"
#include "core/LongJob.h"
#include "core/Utf8.h"
#include "core/VendaronApp.h"
#include "db/Connection.h"
#include "db/DbErrors.h"
#include "db/PgEngine.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <sqlite3.h>

#include <cstdio>
#include <memory>
#include <string>

namespace {

// Only the number of sales bills differs from the default set. With 5 lines to a bill, 100,000
// bills make the 500,000 lines.
BenchData::Spec HeadOffice()
{
    BenchData::Spec spec;
    spec.salesBills = 100000; // 500,000 lines
    return spec;
}
// Every working set of this program is opened from this one specification, in the parent and in
// the fresh child processes alike, so all sides start from the same data.
const BenchData::Spec kSpec = HeadOffice();

// 500 + 1000 + 500 bills make 2,000, and with 10 lines each 20,000 lines. The report works its
// totals out from these constants.
constexpr int kPurchaseBills = 500, kSalesBills = 1000, kStockBills = 500, kLinesPerBill = 10;
constexpr int kMovements = 5000, kJournalRows = 1000;
constexpr int kLargeMovements = 1000000;

BenchApp::CEnvOnce<QTemporaryDir> TheDir; // the working copies' folder
std::unique_ptr<QTemporaryDir> g_fileDir;
// Empty until the file is made; DayFile and LargeFile use that as the sign that the work is still
// to be done.
QString g_file, g_largeFile;

// The exchange files have a folder of their own beside the working copies' folder, made on first
// use, so a child process that is given a path doesn't create it.
QString FileDir()
{
    if (!g_fileDir)
        g_fileDir = std::make_unique<QTemporaryDir>();
    return g_fileDir->path();
}

// The branch's day, made once.
const QString& DayFile()
{
    if (!g_file.isEmpty())
        return g_file;
    g_file = FileDir() + T("/分店A(day)上报数据Qelvo2.mdb");
    Exchange::CreateExchangeFile(g_file);
    CDbConnection c;
    c.Open(g_file);
    CUnitOfWork work(c);
    const QString day = BenchData::Today().toString(T("yyyy-MM-dd"));
    int product = 0;
    auto nextProduct = [&product] { return (product = product * 7 + 13) % kSpec.products + 1; };
    // the rows name the head office's products by their code and their name, as a branch's do
    auto nameOf = [](int code) { return T("沙发%1").arg(code); };
    // Writes the ten lines of one bill. Movements have their own columns and take the fixed first
    // statement; for the other two tables, link names the column that holds the bill's key.
    auto lines = [&](const char* table, const char* link, int bill) {
        for (int l = 0; l < kLinesPerBill; ++l) {
            const int code = nextProduct();
            if (QString::fromUtf8(table) == T("出入库明细"))
                c.Execute(T("INSERT INTO 出入库明细 (出入库单编码, 日期, 产品编码, 产品名称, 数量, 出入库, 仓库名称, 仓库代号, "
                            "内部调整, 理由, 单据编号) VALUES (?, ?, ?, ?, 2, '入库', '001仓', '001', '否', '入库', ?)"),
                          {bill, day + T(" 10:00:00"), code, nameOf(code), T("R%1").arg(bill)});
            else
                c.Execute(T("INSERT INTO %1 (%2, 产品编码, 产品, 数量, 单价, 存放地, 日期) VALUES (?, ?, ?, 1, 99, ?, ?)")
                              .arg(T(table), T(link)),
                          {bill, code, nameOf(code), l % 2 ? T("门店") : T("001仓"), day + T(" 10:00:00")});
        }
    };
    // One counter runs through all three kinds of bill: purchases get 1 to 500, sales 501 to 1500
    // and stock bills 1501 to 2000. No original key is therefore used twice in the file, whatever
    // the kind.
    int key = 0;
    for (int i = 0; i < kPurchaseBills; ++i, ++key) {
        c.Execute(T("INSERT INTO 进货单 (进货单编码, 进货日期, 应付金额, 进货分店, 原编码) VALUES (?, ?, 990, '分店A', ?)"),
                  {key + 1, day, key + 1});
        lines("进货明细", "进货单编码", key + 1);
    }
    for (int i = 0; i < kSalesBills; ++i, ++key) {
        c.Execute(T("INSERT INTO 销货单 (销货单编码, 销货日期, 应收金额, 销货分店, 原编码) VALUES (?, ?, 990, '分店A', ?)"),
                  {key + 1, day, key + 1});
        lines("销货明细", "销货单编码", key + 1);
    }
    for (int i = 0; i < kStockBills; ++i, ++key) {
        c.Execute(T("INSERT INTO 出入库单 (出入库单编码, 日期, 仓库名称, 原编码) VALUES (?, ?, '分店A', ?)"),
                  {key + 1, day, key + 1});
        lines("出入库明细", "", key + 1);
    }
    for (int i = 0; i < kMovements; ++i) {
        const int code = nextProduct();
        // The bill key 0 marks a movement without a bill. The insert after this loop picks exactly
        // these 5,000 by that 0, as the lines of stock bills carry 1501 to 2000. The time comes
        // from i: 4999 gives hour 8 + 8 and minute 19, so 16:19.
        c.Execute(T("INSERT INTO 出入库明细 (出入库单编码, 日期, 产品编码, 产品名称, 数量, 出入库, 仓库名称, 仓库代号, 内部调整, "
                    "理由, 单据编号) VALUES (0, ?, ?, ?, 1, '出库', ?, '001', '否', '销售自动出库', ?)"),
                  {day + T(" %1:%2:00").arg(8 + i / 600, 2, 10, QLatin1Char('0')).arg(i % 60, 2, 10, QLatin1Char('0')),
                   code, nameOf(code), i % 3 ? T("001仓") : T("门店"), T("S%1").arg(i)});
    }
    // each automatic movement named by its branch and key
    c.Execute(T("INSERT INTO 出入库明细原编码 (分店名称, 原编码) SELECT '分店A', 序号 FROM 出入库明细 WHERE 出入库单编码=0"));
    // The amounts run from 10 to 16 and the original keys from 1 to 1000.
    for (int i = 0; i < kJournalRows; ++i)
        c.Execute(T("INSERT INTO 收支明细表 (日期, 收支类别, 收支名称, 收, 支, 支付方式, 现金, 活期, 净资产, 分店名称, 原编码) "
                    "VALUES (?, '销售', '货款', ?, 0, '现金', 0, 0, 0, '分店A', ?)"),
                  {day + T(" 12:00:00"), 10 + i % 7, i + 1});
    work.Commit();
    // The benchmarks open the finished file through connections of their own, so this one is
    // closed after the commit.
    c.Close();
    return g_file;
}

// A file of 1,000,000 automatic movements of the head office's products (named by their code
// and their name, 沙发<code>), made once with SQLite's own calls.
const QString& LargeFile(const QString& path = {})
{
    // Once a file is made, later calls get the same one, even if they pass another path.
    if (!g_largeFile.isEmpty())
        return g_largeFile;
    g_largeFile = path.isEmpty() ? FileDir() + T("/分店A(large)上报数据Qelvo2.mdb") : path;
    Exchange::CreateExchangeFile(g_largeFile);
    sqlite3* db = nullptr;
    sqlite3_open(QFile::encodeName(g_largeFile).constData(), &db);
    // Without journal and syncing SQLite writes much faster but can't roll back or survive a
    // crash. That is acceptable for a generated file that can simply be made again.
    sqlite3_exec(db, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* movement = nullptr;
    sqlite3_stmt* origin = nullptr;
    // ?3 uses the product code a second time to build the name, so the name always fits the code.
    // SQLite numbers a plain ? one above the highest so far, so those after ?3 are 4 quantity, 5
    // direction, 6 warehouse name and 7 document number, the order of the binds below.
    sqlite3_prepare_v2(db,
                       "INSERT INTO 出入库明细 (序号, 出入库单编码, 日期, 产品编码, 产品类别, 产品名称, 数量, 单位, 理由, 出入库, "
                       "内部调整, 仓库名称, 仓库代号, 单据编号, 单价) VALUES (?, 0, ?, ?, '成品', '沙发' || ?3, ?, '个', '销售自动出库', ?, "
                       "'否', ?, '001', ?, 99)",
                       -1, &movement, nullptr);
    sqlite3_prepare_v2(db, "INSERT INTO 出入库明细原编码 (分店名称, 原编码) VALUES ('分店A', ?)", -1, &origin, nullptr);
    const QByteArray day = BenchData::Today().toString(T("yyyy-MM-dd")).toUtf8();
    // Encoded once, outside the loop. They are bound with SQLITE_STATIC, so they have to stay
    // alive and unchanged until the statements are finalized.
    const QByteArray out = T("出库").toUtf8(), in = T("入库").toUtf8();
    const QByteArray shop = T("门店").toUtf8(), warehouse = T("001仓").toUtf8();
    for (int i = 0; i < kLargeMovements; ++i) {
        const qlonglong key = 5000000 + qlonglong(i) * 3; // the branch's keys, not from 1
        // Spreads the rows over the hours 8 to 17. For i = 123456 the hour is 8 + 1, the minute
        // 123 % 60 = 3 and the second 36, giving 09:03:36.
        const QByteArray date = day + QByteArray(" %1:%2:%3")
                                          .replace("%1", QByteArray::number(8 + i / 100000).rightJustified(2, '0'))
                                          .replace("%2", QByteArray::number(i / 1000 % 60).rightJustified(2, '0'))
                                          .replace("%3", QByteArray::number(i % 60).rightJustified(2, '0'));
        // Three movements in a row share a document number: i = 3, 4 and 5 all give S1.
        const QByteArray docNo = "S" + QByteArray::number(i / 3);
        sqlite3_bind_int64(movement, 1, key);
        sqlite3_bind_text(movement, 2, date.constData(), int(date.size()), SQLITE_TRANSIENT);
        // Steps of 7 have no common factor with 100,000, so the codes pass through all products
        // before one repeats, and each gets ten movements. The first code is 14. The product i * 7
        // stays below 7,000,000, well within an int.
        sqlite3_bind_int(movement, 3, (i * 7 + 13) % kSpec.products + 1);
        sqlite3_bind_int(movement, 4, 1 + i % 3);
        // Every fourth movement is a receipt, the others are issues.
        const QByteArray& direction = i % 4 ? out : in;
        sqlite3_bind_text(movement, 5, direction.constData(), int(direction.size()), SQLITE_STATIC);
        const QByteArray& place = i % 3 ? warehouse : shop;
        sqlite3_bind_text(movement, 6, place.constData(), int(place.size()), SQLITE_STATIC);
        sqlite3_bind_text(movement, 7, docNo.constData(), int(docNo.size()), SQLITE_TRANSIENT);
        sqlite3_step(movement);
        sqlite3_reset(movement);
        // The origin row carries the key of the movement just written, so the file has exactly one
        // origin for each movement. RawLarge counts on that when it halves its total.
        sqlite3_bind_int64(origin, 1, key);
        sqlite3_step(origin);
        sqlite3_reset(origin);
    }
    sqlite3_finalize(movement);
    sqlite3_finalize(origin);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return g_largeFile;
}

// The value of column c of a row SQLite's own calls read.
QVariant ColumnValue(sqlite3_stmt* st, int c)
{
    switch (sqlite3_column_type(st, c)) {
    case SQLITE_NULL: return {};
    case SQLITE_INTEGER: return QVariant(qlonglong(sqlite3_column_int64(st, c)));
    case SQLITE_FLOAT: return QVariant(sqlite3_column_double(st, c));
    default: return QVariant(QString::fromUtf16(static_cast<const char16_t*>(sqlite3_column_text16(st, c))));
    }
}

// Called with the clock paused before every measured pass, since each receipt changes the set and
// the next one must not find its rows.
void Reopen(BenchApp::Engine engine)
{
    BenchApp::OpenWorkingSet(engine, kSpec, TheDir().path());
}

// ---- The day's receipt ---------------------------------------------------------------------

void ReceiveOnce(benchmark::State& state, CDbConnection& exchange)
{
    BranchReceipt::Counts counts;
    const CSaveOutcome out = BranchReceipt::Receive(*theApp.m_pConnection, exchange, &counts);
    if (!out.Saved())
        state.SkipWithError(out.message.toStdString().c_str());
    // The sum of what was really added. It tells a full receipt from a repeated one, where the
    // rows are expected to be skipped.
    state.counters["added"] = counts.bills + counts.lines + counts.movements + counts.journalRows;
}

void Receive(benchmark::State& state, BenchApp::Engine engine, bool again)
{
    CDbConnection exchange;
    exchange.Open(DayFile());
    for (auto _ : state) {
        state.PauseTiming();
        Reopen(engine);
        // For the repeated receipt the same file is received once before the clock starts again,
        // so the timed call meets a set that already has all its rows.
        if (again)
            BranchReceipt::Receive(*theApp.m_pConnection, exchange);
        state.ResumeTiming();
        ReceiveOnce(state, exchange);
    }
}

// The same rows inserted with raw prepared statements in one transaction.
void Raw(benchmark::State& state, BenchApp::Engine engine)
{
    CDbConnection exchange;
    exchange.Open(DayFile());
    // All rows are read into memory before the first pass, so the raw side is charged with
    // inserting only, not with reading the file.
    QVector<std::pair<QString, Exchange::Rows>> tables;
    for (const char* t : {"进货单", "进货明细", "销货单", "销货明细", "出入库单", "出入库明细", "收支明细表"})
        tables.append({T(t), Exchange::ReadRows(exchange, T("SELECT * FROM %1").arg(T(t)))});
    for (auto _ : state) {
        state.PauseTiming();
        Reopen(engine);
        state.ResumeTiming();
        BenchApp::RawExec("BEGIN");
        for (const auto& [table, rows] : tables) {
            QStringList names, marks;
            // Starts at 1 to leave out the first column, the row's own key, so the target table
            // assigns a new one.
            for (int i = 1; i < rows.fields.size(); ++i) {
                names << rows.fields[i].name;
                marks << T("?");
            }
            BenchApp::CRawStatement insert(
                T("INSERT INTO %1 (%2) VALUES (%3)").arg(table, names.join(T(",")), marks.join(T(","))));
            // Drops the first value of the row to match the names above; both must skip the same
            // column, or every value would land one column off.
            for (const Exchange::Row& row : rows.rows)
                insert.Exec(QVariantList(row.begin() + 1, row.end()));
        }
        BenchApp::RawExec("COMMIT");
    }
}

// ---- Stock dispatch and stock receipt ------------------------------------------------------

QString StockFile()
{
    return TheDir().path() + T("/") + Exchange::DatedName(Exchange::kHeadOffice, QDate::currentDate(), Exchange::kStockTail);
}

// The branch's set before a stock receipt: the head office's file of the same products made
// once, and the branch's counts other than the head office's.
void BranchStock()
{
    // The file has to be written before the update below, so that it holds the counts of the head
    // office. In the other order it would carry the raised counts, and the first receipt would
    // find nothing different.
    if (!QFile::exists(StockFile()))
        StockExchange::SendStock(*theApp.m_pConnection, theApp.m_strAppDir, T("总仓"), QDate::currentDate());
    // Raising both counts by one makes the products differ from the file, so the receipt has real
    // updates to do.
    theApp.m_pConnection->Execute(T("UPDATE 产品 SET 仓库数=仓库数+1, 库存数=库存数+1"));
}

void SendStock(benchmark::State& state, BenchApp::Engine engine)
{
    for (auto _ : state) {
        state.PauseTiming();
        Reopen(engine);
        state.ResumeTiming();
        const CSaveOutcome out = StockExchange::SendStock(*theApp.m_pConnection, theApp.m_strAppDir, T("总仓"),
                                                          QDate::currentDate());
        if (!out.Saved())
            state.SkipWithError(out.message.toStdString().c_str());
    }
}

// The products read raw and written into a new exchange file with SQLite's own calls.
void SendStockRaw(benchmark::State& state, BenchApp::Engine engine)
{
    const QString path = TheDir().path() + T("/raw.mdb");
    for (auto _ : state) {
        state.PauseTiming();
        Reopen(engine);
        // A file left by the pass before is removed first, so the inserts below always meet a new,
        // empty table.
        QFile::remove(path);
        Exchange::CreateExchangeFile(path);
        state.ResumeTiming();
        sqlite3* db = nullptr;
        sqlite3_open(QFile::encodeName(path).constData(), &db);
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        const QVector<CDbField>& fields = theApp.m_pConnection->Columns(T("产品"));
        // One mark for each column of the set. The insert names no columns, so the exchange file's
        // 产品 must have the same columns in the same order.
        QStringList marks(fields.size(), T("?"));
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(db, T("INSERT INTO 产品 VALUES (%1)").arg(marks.join(T(","))).toUtf8().constData(), -1,
                           &insert, nullptr);
        BenchApp::CRawStatement read(T("SELECT * FROM 产品"));
        // The rows are handed over one at a time and written at once, without first gathering the
        // 100,000 products in memory.
        read.Each({}, [&](const QVariantList& row) {
            for (int i = 0; i < row.size(); ++i) {
                const QVariant& v = row[i];
                if (v.isNull())
                    sqlite3_bind_null(insert, i + 1);
                else if (v.typeId() == QMetaType::QString)
                    sqlite3_bind_text16(insert, i + 1, v.toString().utf16(), int(v.toString().size() * 2),
                                        SQLITE_TRANSIENT);
                else
                    sqlite3_bind_double(insert, i + 1, v.toDouble());
            }
            sqlite3_step(insert);
            sqlite3_reset(insert);
        });
        sqlite3_finalize(insert);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        // Commit and close lie within the timed part, so the raw figure includes getting the file
        // finished.
        sqlite3_close(db);
    }
}

void ReceiveStock(benchmark::State& state, BenchApp::Engine engine)
{
    for (auto _ : state) {
        state.PauseTiming();
        Reopen(engine);
        BranchStock();
        state.ResumeTiming();
        // Loading is timed together with the receipt, as the raw side also opens and reads the
        // file while the clock runs.
        Exchange::Loaded loaded = Exchange::LoadExchangeFile(theApp.m_strAppDir, StockFile());
        if (!loaded.file) {
            state.SkipWithError(loaded.error.toStdString().c_str());
            continue;
        }
        StockExchange::Counts counts;
        const CSaveOutcome out = StockExchange::ReceiveStock(*theApp.m_pConnection, loaded.file->Conn(), &counts);
        if (!out.Saved())
            state.SkipWithError(out.message.toStdString().c_str());
        loaded.file->Keep();
        state.counters["updated"] = counts.updated;
    }
}

// The file's products read with SQLite's own calls and each product row updated raw, in one
// transaction.
void ReceiveStockRaw(benchmark::State& state, BenchApp::Engine engine)
{
    for (auto _ : state) {
        state.PauseTiming();
        Reopen(engine);
        BranchStock();
        state.ResumeTiming();
        const QVector<CDbField>& fields = theApp.m_pConnection->Columns(T("产品"));
        QStringList sets;
        // Starts at 1 because the key, column 0, isn't set but goes into the WHERE clause.
        for (int i = 1; i < fields.size(); ++i)
            sets << fields[i].name + T("=?");
        BenchApp::CRawStatement update(T("UPDATE 产品 SET %1 WHERE 产品编码=?").arg(sets.join(T(","))));
        sqlite3* db = nullptr;
        // The file is read through a handle of its own, apart from the set's connection, so its
        // cursor can stay open while the rows are updated.
        sqlite3_open_v2(QFile::encodeName(StockFile()).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt* read = nullptr;
        sqlite3_prepare_v2(db, "SELECT * FROM 产品", -1, &read, nullptr);
        BenchApp::RawExec("BEGIN");
        while (sqlite3_step(read) == SQLITE_ROW) {
            QVariantList values;
            // Runs from 1 to the number of columns and takes the remainder, which moves the key to
            // the end: with 4 columns the order is 1, 2, 3, 0. That fits the statement, whose last
            // mark is the key.
            for (int c = 1; c <= int(fields.size()); ++c)
                values << ColumnValue(read, c % int(fields.size())); // the key last
            update.Exec(values);
        }
        BenchApp::RawExec("COMMIT");
        sqlite3_finalize(read);
        sqlite3_close(db);
    }
}

// ---- 1,000,000 movements, each side in a fresh process ---------------------------------------

BenchApp::Engine EngineNamed(const char* name)
{
    return std::string(name) == BenchApp::EngineName(BenchApp::Engine::Server) ? BenchApp::Engine::Server
                                                                                 : BenchApp::Engine::File;
}

// The rows of the file, each movement and its origin row, inserted the fastest raw way of the
// engine, in one transaction: on a file one prepared statement a table, each value of the
// file's row bound as SQLite holds it; on a server one COPY a table, the values as text.
double RawLarge(const QString& file)
{
    const QVector<CDbField>& fields = theApp.m_pConnection->Columns(T("出入库明细"));
    QStringList names, marks;
    // The key of the movements is left out, so the target table numbers the new rows itself.
    for (int i = 1; i < fields.size(); ++i) {
        names << fields[i].name;
        marks << T("?");
    }
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    // Throws with SQLite's own message when a statement can't be prepared, so a wrong column ends
    // the run instead of giving a time for nothing.
    auto prepare = [](sqlite3* on, const QString& sql) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(on, sql.toUtf8().constData(), -1, &st, nullptr) != SQLITE_OK)
            throw CDbException(QString::fromUtf8(sqlite3_errmsg(on)));
        return st;
    };
    // Reads in key order, so the rows go in as the file holds them. The columns are named, in the
    // order of the insert, so the position in the file's table doesn't matter.
    sqlite3_stmt* read = prepare(db, T("SELECT %1 FROM 出入库明细 ORDER BY 序号").arg(names.join(T(","))));
    sqlite3_stmt* readOrigins = prepare(db, T("SELECT 分店名称, 原编码 FROM %1 ORDER BY 原编码").arg(Exchange::kMovementOrigins));
    double added = 0;
    // The engine behind the open set decides the way: COPY for PostgreSQL, otherwise prepared
    // inserts on the SQLite handle.
    if (CPgEngine* pg = dynamic_cast<CPgEngine*>(theApp.m_pConnection->Engine())) {
        PGconn* conn = pg->Handle();
        auto exec = [conn](const char* sql) {
            PGresult* r = PQexec(conn, sql);
            const auto status = PQresultStatus(r);
            // The message points into the result, so it is copied before PQclear frees it.
            const QString error = QString::fromUtf8(PQresultErrorMessage(r));
            PQclear(r);
            // COPY FROM STDIN answers with PGRES_COPY_IN, which means that the server is waiting
            // for data, not an error.
            if (status != PGRES_COMMAND_OK && status != PGRES_COPY_IN)
                throw CDbException(error);
        };
        // the rows of read, each column as COPY's text
        auto copy = [&](const QString& table, const QStringList& columns, sqlite3_stmt* from) {
            QStringList quoted;
            for (const QString& c : columns)
                quoted << DbQuoteName(c);
            exec(T("COPY %1 (%2) FROM STDIN").arg(DbQuoteName(table), quoted.join(T(","))).toUtf8().constData());
            QByteArray data;
            const int n = sqlite3_column_count(from);
            while (sqlite3_step(from) == SQLITE_ROW) {
                for (int c = 0; c < n; ++c) {
                    if (c)
                        data += '\t';
                    // COPY's text form writes a null as a backslash and N, which keeps it apart
                    // from an empty text.
                    if (sqlite3_column_type(from, c) == SQLITE_NULL) {
                        data += "\\N";
                        continue;
                    }
                    // SQLite converts numbers to text here, so every column can be sent the same
                    // way.
                    const char* text = reinterpret_cast<const char*>(sqlite3_column_text(from, c));
                    for (const char* p = text; *p; ++p) {
                        // Backslash, tab, newline and return have a meaning in COPY's text form.
                        // Sent as they are, a tab inside a name would begin a new column, and a
                        // newline would begin a new row.
                        switch (*p) {
                        case '\\': data += "\\\\"; break;
                        case '\t': data += "\\t"; break;
                        case '\n': data += "\\n"; break;
                        case '\r': data += "\\r"; break;
                        default: data += *p;
                        }
                    }
                }
                data += '\n';
                // Sent in pieces of a little over 256 KB, so the buffer doesn't grow with the
                // million rows; the peak memory of this process is one of the reported figures.
                if (data.size() > 256 * 1024) {
                    PQputCopyData(conn, data.constData(), int(data.size()));
                    data.clear();
                }
            }
            // Sends the last piece, which didn't reach the limit.
            PQputCopyData(conn, data.constData(), int(data.size()));
            PQputCopyEnd(conn, nullptr);
            // Results have to be read until null comes back; before that the connection doesn't
            // accept the second COPY. An error in the rows also shows only here.
            while (PGresult* r = PQgetResult(conn)) {
                if (PQresultStatus(r) != PGRES_COMMAND_OK)
                    throw CDbException(QString::fromUtf8(PQresultErrorMessage(r)));
                // The server reports the number of rows copied as text, and the two calls of copy
                // add up movements and origins.
                added += QByteArray(PQcmdTuples(r)).toDouble();
                PQclear(r);
            }
        };
        exec("BEGIN");
        copy(T("出入库明细"), names, read);
        copy(Exchange::kMovementOrigins, {T("分店名称"), T("原编码")}, readOrigins);
        exec("COMMIT");
    } else {
        sqlite3* main = theApp.m_pConnection->Handle();
        sqlite3_stmt* insert = prepare(main, T("INSERT INTO 出入库明细 (%1) VALUES (%2)").arg(names.join(T(",")), marks.join(T(","))));
        sqlite3_stmt* insertOrigin = prepare(main, T("INSERT INTO %1 (分店名称, 原编码) VALUES (?, ?)").arg(Exchange::kMovementOrigins));
        // the rows of from, each value bound as SQLite holds it
        auto copy = [&](sqlite3_stmt* from, sqlite3_stmt* into) {
            const int n = sqlite3_column_count(from);
            while (sqlite3_step(from) == SQLITE_ROW) {
                for (int c = 0; c < n; ++c)
                    sqlite3_bind_value(into, c + 1, sqlite3_column_value(from, c));
                if (sqlite3_step(into) != SQLITE_DONE)
                    throw CDbException(QString::fromUtf8(sqlite3_errmsg(main)));
                sqlite3_reset(into);
                ++added;
            }
        };
        // One transaction for both tables, as on the server side.
        sqlite3_exec(main, "BEGIN", nullptr, nullptr, nullptr);
        copy(read, insert);
        copy(readOrigins, insertOrigin);
        sqlite3_exec(main, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_finalize(insert);
        sqlite3_finalize(insertOrigin);
    }
    sqlite3_finalize(read);
    sqlite3_finalize(readOrigins);
    sqlite3_close(db);
    // Both tables were counted, and each movement has one origin row: 2,000,000 / 2 gives
    // 1,000,000.
    return added / 2; // movements
}

// "--fresh receive|raw <engine> <file>": the receipt as the command runs it, or the rows
// inserted raw; prints the time (ms), the peak memory (MB) and the rows added.
QList<double> FreshLarge(const std::string& what, BenchApp::Engine engine, const QString& file)
{
    QTemporaryDir dir;
    // The set is opened before the timer starts, so only the receipt or the raw insert is timed.
    BenchApp::OpenWorkingSet(engine, kSpec, dir.path());
    QElapsedTimer timer;
    timer.start();
    double added = 0;
    if (what == "receive") {
        CJobProgress job;
        Exchange::Loaded loaded = Exchange::LoadExchangeFile(theApp.m_strAppDir, file, &job);
        if (!loaded.file) {
            // The reason goes to stderr, apart from the figures, and the empty list makes
            // ReportLarge print that the run failed.
            std::fprintf(stderr, "%s\n", qPrintable(loaded.error));
            return {};
        }
        BranchReceipt::Counts counts;
        const CSaveOutcome out = BranchReceipt::Receive(*theApp.m_pConnection, loaded.file->Conn(), &counts, &job);
        if (!out.Saved()) {
            std::fprintf(stderr, "%s\n", qPrintable(out.message));
            return {};
        }
        loaded.file->Keep();
        added = counts.movements;
    } else {
        added = RawLarge(file);
    }
    const double ms = double(timer.elapsed());
    // The peak covers the whole life of the process and never falls again. That is why each side
    // runs in a fresh one: after the benchmarks it would show their peak instead.
    return {ms, BenchApp::PeakMemoryMb(), added};
}

void ReportLarge(BenchApp::Engine engine)
{
    const QString engineName = QString::fromLatin1(BenchApp::EngineName(engine));
    // LargeFile makes the file on the first call, here in the parent, and both children get the
    // same path. Making it therefore counts neither in their time nor in their memory.
    const QList<double> receipt = BenchApp::RunFresh({T("--fresh"), T("receive"), engineName, LargeFile()});
    const QList<double> raw = BenchApp::RunFresh({T("--fresh"), T("raw"), engineName, LargeFile()});
    // A child that failed gives fewer than three numbers, and reading them by index would then go
    // past the end.
    if (receipt.size() < 3 || raw.size() < 3) {
        std::printf("  %-6s 1,000,000 movements: failed\n", qPrintable(engineName));
        return;
    }
    // All three goals must hold. A receipt of 25 s against 12 s raw is under 30 s but over twice
    // the raw time of 24 s, so it is marked MISSED.
    const bool met = receipt[0] <= 2 * raw[0] && receipt[0] < 30000 && receipt[1] < 300;
    std::printf("  %-6s 1,000,000 movements received: %.1f s, peak %.0f MB (%.0f added); raw insert %.1f s, peak %.0f MB; "
                "%.2fx raw (goal 2x, < 30 s, < 300 MB)%s\n",
                qPrintable(engineName), receipt[0] / 1000, receipt[1], receipt[2], raw[0] / 1000, raw[1],
                raw[0] > 0 ? receipt[0] / raw[0] : 0.0, met ? "" : "   MISSED");
}

} // namespace

int main(int argc, char** argv)
{
    // "--large-file PATH": the file of 1,000,000 movements written at PATH, to run a receipt of
    // it by hand ("--fresh receive file PATH", under a profiler say)
    if (argc > 2 && std::string(argv[1]) == "--large-file") {
        LargeFile(QString::fromLocal8Bit(argv[2]));
        return 0;
    }
    // The mode in which RunFresh starts this program again, with four arguments: the switch,
    // receive or raw, the engine and the file. It is handled before anything else, so a child runs
    // its one task and no benchmarks.
    if (argc > 4 && std::string(argv[1]) == "--fresh") {
        const std::string what = argv[2];
        const BenchApp::Engine engine = EngineNamed(argv[3]);
        const QString file = QString::fromLocal8Bit(argv[4]);
        return BenchApp::RunChild(argc, argv, [&] { return FreshLarge(what, engine, file); });
    }
    // Gets three functions: the report over the finished times, the clean-up and the registration
    // of the benchmarks. The names formed in the registration and in the report must agree.
    return BenchApp::Run(
        argc, argv,
        [](const CTimesReporter& reporter) {
            std::printf("\nReceipt of a day of %d bills, %d lines, %d movements, %d journal rows into %d sales lines, "
                        "%d movements (server: %s):\n",
                        kPurchaseBills + kSalesBills + kStockBills,
                        (kPurchaseBills + kSalesBills + kStockBills) * kLinesPerBill, kMovements, kJournalRows,
                        kSpec.salesBills * kSpec.linesPerSalesBill, kSpec.movements,
                        BenchApp::ServerDurability().c_str());
            for (BenchApp::Engine e : BenchApp::Engines()) {
                const std::string n = BenchApp::EngineName(e);
                // The times are looked up by benchmark name and engine, the same strings that are
                // put together at registration.
                const double t = reporter.TimeOf("Receive/" + n), again = reporter.TimeOf("ReceiveAgain/" + n),
                             raw = reporter.TimeOf("Raw/" + n);
                // The test for t > 0 keeps a time of zero from passing as a goal that was met.
                std::printf("  %-6s first %9.1f ms, %.2fx the same rows raw (goal < 5 s, 2x)%s\n", n.c_str(), t,
                            raw > 0 ? t / raw : 0.0, t > 0 && t < 5000 && t <= 2 * raw ? "" : "   MISSED");
                std::printf("  %-6s again %9.1f ms (goal < 2 s)%s\n", n.c_str(), again,
                            again > 0 && again < 2000 ? "" : "   MISSED");
            }
            std::printf("\n库存数据下发 and 库存数据接收 of %d products:\n", kSpec.products);
            for (BenchApp::Engine e : BenchApp::Engines()) {
                const std::string n = BenchApp::EngineName(e);
                const double send = reporter.TimeOf("SendStock/" + n), sendRaw = reporter.TimeOf("SendStockRaw/" + n);
                const double take = reporter.TimeOf("ReceiveStock/" + n),
                             takeRaw = reporter.TimeOf("ReceiveStockRaw/" + n);
                std::printf("  %-6s 库存数据下发 %9.1f ms, %.2fx raw (%.1f ms) (goal 2x)%s\n", n.c_str(), send,
                            sendRaw > 0 ? send / sendRaw : 0.0, sendRaw, send > 0 && send <= 2 * sendRaw ? "" : "   MISSED");
                std::printf("  %-6s 库存数据接收 %9.1f ms, %.2fx raw (%.1f ms) (goal 2x)%s\n", n.c_str(), take,
                            takeRaw > 0 ? take / takeRaw : 0.0, takeRaw, take > 0 && take <= 2 * takeRaw ? "" : "   MISSED");
            }
            std::printf("\nReceipt of a file of %d automatic movements (a fresh process each):\n", kLargeMovements);
            // These runs aren't registered benchmarks; they start only when the report is printed,
            // after the others, each in its own process.
            for (BenchApp::Engine e : BenchApp::Engines())
                ReportLarge(e);
        },
        [] {
            // The open set is let go before the folder that holds its files is removed.
            BenchApp::DropWorkingSet();
            TheDir.Drop();
            g_fileDir.reset();
        },
        [] {
            for (BenchApp::Engine e : BenchApp::Engines()) {
                const std::string n = BenchApp::EngineName(e);
                // One iteration each, because every pass needs a newly opened set and the rows
                // handled are many enough to time.
                auto add = [](const std::string& name, auto f) {
                    benchmark::RegisterBenchmark(name.c_str(), f)->Unit(benchmark::kMillisecond)->Iterations(1);
                };
                // The engine is captured by value, since the function runs long after this loop
                // has ended.
                add("Receive/" + n, [e](benchmark::State& s) { Receive(s, e, false); });
                add("ReceiveAgain/" + n, [e](benchmark::State& s) { Receive(s, e, true); });
                add("Raw/" + n, [e](benchmark::State& s) { Raw(s, e); });
                add("SendStock/" + n, [e](benchmark::State& s) { SendStock(s, e); });
                add("SendStockRaw/" + n, [e](benchmark::State& s) { SendStockRaw(s, e); });
                add("ReceiveStock/" + n, [e](benchmark::State& s) { ReceiveStock(s, e); });
                add("ReceiveStockRaw/" + n, [e](benchmark::State& s) { ReceiveStockRaw(s, e); });
            }
        });
}
