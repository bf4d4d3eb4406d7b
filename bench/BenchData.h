#pragma once
// The one generator of benchmark account sets: a database made from the template and filled
// with a shop's worth of rows (products in several warehouses, their stock rows, stock
// movements, stock bills and sales bills with lines). Generation runs in one unit of work
// with prepared statements and takes a while at full size, so the result is kept in a
// cache folder (VENDARON_BENCH_CACHE, else "bench-data" beside the benchmark program) and
// reused by every later run with the same sizes and schema version.
#include "db/Connection.h"

#include <QDate>
#include <QString>

namespace BenchData {

struct Spec {
    int products = 100000;
    int warehouses = 8;         // at most 8; codes "001".."008"
    int stockRows = 250000;     // 产品仓库分布 rows; at most products * warehouses
    int movements = 1000000;    // 出入库明细 rows, dated over the three years up to today
    int stockBills = 20000;     // 出入库单; the first stockBills * 10 movements belong to them
    int salesBills = 20000;     // 销货单, each with linesPerSalesBill 销货明细 rows
    int linesPerSalesBill = 5;
    int categories = 400;       // leaf categories "成品/沙发/型号017" and the like
    int journalRows = 0;        // 收支明细表 rows, dated over the three years up to today (a
                                // run of rows every day, today's included), with their balances
    int purchaseBills = 0;      // 进货单 headers (no lines), dated over the three years up to today
    int workRecords = 0;        // 工作记录 rows (FillWorkRecords), dispatched over the three years up to
                                // today, the latest OpenWorkRecords(spec) of them not accepted yet
    // A production shop's records (FullShop); each fill stands alone:
    int employees = 0;          // 员工 "员工1".. with 工号 "G001".., in the warehouses in turn
    int orders = 0;             // 生产单 headers dated over the three years up to today, each with
    int linesPerOrder = 0;      // this many 生产明细 lines and their 生产计划单 rows (the newest
                                // tenth of the orders open, the others 已完成)
    int openOrders = 0;         // when above 0, the newest this many orders open instead of a tenth
    int ordersToday = 0;        // the newest this many orders dated today (their lines released today)
    int processes = 0;          // 工序 "工序1".. in ten kinds, workshops 1..5
    int monthlySalesRows = 0;   // 产品类别月销售统计 rows of one month: one product each, with its days
    int afterSalesRows = 0;     // 售后登计表 rows (taken over the three years up to today) and as many
                                // 责任部门 rows
};

// The work records of a spec name processes 1 to kWorkProcesses (工序编码) and lines 1 to
// kWorkLines of 生产明细 (序号), warehouse "001", kind 生产单; the benchmark adds the
// processes and lines it needs. The records not accepted yet are the latest, 8,960 of
// 300,000 in that proportion.
int OpenWorkRecords(const Spec& spec);
constexpr int kWorkProcesses = 300;
constexpr int kWorkLines = 6000;

// The catalogue alone: 100,000 products in 50 categories, 1,000 stock rows, `movements`
// stock movements and no bills (the workshop's and the costing's benches).
Spec CatalogueOnly(int movements = 0);
// The products alone: `products` products in 400 categories, without stock rows, movements
// or bills (the catalogue screens' and the purchase plan's benches).
Spec ProductsOnly(int products = 100000);
// The full size of a production shop that has run for three years: 100,000 products in 8
// warehouses (250,000 stock rows), 1,000,000 movements, 54,096 sales bills of 6 lines
// (324,576 lines, a third of them this year), 5,000 purchase bills, 150,000 journal rows,
// 200 employees, 6,000 orders of 3 lines, 300 processes, 300,000 work records (8,960 of
// them open) and 64,906 rows of the monthly sales statistics (the screen bench's set).
Spec FullShop();
// A small shop: 200 products, each with one stock row, in 10 categories, without movements
// or bills (the production screens' benches).
Spec SmallShop();

// Fills an empty account set made from the template (one unit of work).
void Fill(CDbConnection& conn, const Spec& spec);

// The cached account set for spec, generated on first use. withIndexes = false gives the
// same rows in a database from which the template's indexes were dropped.
QString CachedAccountSet(const Spec& spec = {}, bool withIndexes = true);

// The generator sizes a path given by CachedAccountSet was made with (false for another path).
bool SpecOf(const QString& cachedPath, Spec* spec);

// Copies a cached set into dir for benchmarks that write, and returns the copy's path.
QString WorkingCopy(const QString& cachedPath, const QString& dir);

// Every dated row lies in the three years up to the day of the run: FirstDay() .. Today()
// (Days() days), so that the paths of this year, this month and today find rows.
QDate Today();
QDate FirstDay();
int Days();

// Values of the generated rows that benchmarks look up.
QString Category(const Spec& spec, int product);   // leaf category path of a product
QString CategoryPrefix(const Spec& spec, int leaf);  // the path of leaf category `leaf`
QString WarehouseCode(int index);                    // "001" for index 0
int ProductOfMovement(const Spec& spec, int movement); // 1-based product key
QString MovementDate(const Spec& spec, int movement);  // stored form "yyyy-MM-dd HH:mm:ss"

// The server (PostgreSQL) side: the server of libpq's own environment (PGHOST, PGPORT,
// PGUSER, ~/.pgpass), as the tests use it. ServerAvailable tells why not when it cannot be
// reached, so that a benchmark skips its server part cleanly.
bool ServerAvailable(QString* why = nullptr);
// The conninfo of a database on that server.
QString ServerConninfo(const QString& database);
// The same account set as CachedAccountSet, on the server: a database made from the
// template and filled by Fill, kept on the server for later runs (named for the sizes and
// schema version). Returns its location for CDbConnection::Open ("pgsql:…").
QString CachedServerAccountSet(const Spec& spec = {});
// A working copy of a server set (CREATE DATABASE … TEMPLATE) for benchmarks that write;
// DropServerCopy removes it.
QString ServerWorkingCopy(const QString& cachedLocation, const QString& copyName);
void DropServerCopy(const QString& copyName);

// Saves stock-in bill number `bill` of `lines` lines as the stock bill screen saves it: the
// header, then per line the product's counts, its stock row in the warehouse (added when
// missing) and the movement, all in one unit of work.
void SaveStockBill(CDbConnection& conn, const Spec& spec, int bill, int lines = 100);

} // namespace BenchData
