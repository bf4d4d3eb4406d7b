// Saving a goods receipt of 100 lines into an account set of 100,000 products and 1,000,000
// stock movements: the lines, the product updates (cost, prices, counts, unit numbers), the
// movement and per-warehouse rows, the header, the journal's totals row and its journal row,
// all in one unit of work; against the same writes with raw prepared SQLite statements in
// one transaction. Prints the time per bill and the ratio (goal: under 50 ms, within 3x).
#include "BenchApp.h"
#include "BenchData.h"
#include "BenchTimes.h"
#include "core/MessageBox.h"
#include "core/VendaronApp.h"
#include "purchasing/PurchaseBill.h"
#include "save/BillHeader.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>

namespace {

constexpr int kLines = 100;

struct PurchaseEnv {
    QTemporaryDir dir;
    BenchData::Spec spec;
    PurchaseEnv()
    {
        BenchApp::OpenWorkingCopy(BenchData::CachedAccountSet(spec), dir.path());
        theApp.LoadWarehouseTables();
        theApp.m_strUser = QStringLiteral("bench");
        g_nRights = RIGHTS_ADMIN;
        SetMessageBoxHook([](const QString&, unsigned) { return int(IDYES); });
    }
};

PurchaseEnv& Env()
{
    static PurchaseEnv env;
    return env;
}

// A cash receipt of kLines lines over products spread through the catalogue.
CPurchaseBill Receipt(int round)
{
    CPurchaseBill bill;
    bill.m_bCredit = false;
    bill.m_bCash = true;
    bill.m_bRound = false;
    bill.m_strDate = QStringLiteral("2012-06-01");
    bill.m_strCode = TakeBillHeader(*theApp.m_pConnection, BillHeaderKind::Receipt(),
                                    {{QStringLiteral("进货日期"), bill.m_strDate}});
    bill.LoadLineFields(*theApp.m_pConnection);
    const PurchaseLayout lay = bill.Layout();
    for (int i = 0; i < kLines; ++i) {
        const int product = 1 + (round * 7919 + i * 997) % Env().spec.products;
        PurchaseLine& l = bill.AppendLine();
        l.SetCell(lay.link, bill.m_strCode);
        l.SetCell(lay.code, QString::number(product));
        l.SetCell(lay.name, QStringLiteral("产品%1").arg(product));
        l.SetCell(lay.date, bill.m_strDate);
        l.SetCell(lay.qty, QStringLiteral("3"));
        l.SetCell(lay.price, QStringLiteral("12.5"));
        l.SetCell(lay.store, g_strWarehouseName[i % std::max(1, g_nWarehouseCount)]);
        l.SetCell(lay.warehouse, BenchData::WarehouseCode(i % std::max(1, g_nWarehouseCount)));
        l.SetCell(lay.settle, QStringLiteral("现金"));
        l.SetCell(lay.supplier, QStringLiteral("供应商"));
        l.SetCell(lay.productNo, QStringLiteral("N%1").arg(i));
    }
    Purchase::RecalcAmounts(bill);
    return bill;
}

void SaveReceipt(benchmark::State& state)
{
    Env();
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        CPurchaseBill bill = Receipt(round++);
        state.ResumeTiming();
        if (Purchase::SaveBill(bill) != 1)
            state.SkipWithError("save refused");
    }
}

void Exec(sqlite3* db, const char* sql)
{
    sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
}

sqlite3_stmt* Prepare(sqlite3* db, const char* sql)
{
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
    return st;
}

void BindText(sqlite3_stmt* st, int i, const QString& s)
{
    sqlite3_bind_text16(st, i, s.utf16(), int(s.size() * 2), SQLITE_TRANSIENT);
}

void Run(sqlite3_stmt* st)
{
    sqlite3_step(st);
    sqlite3_reset(st);
}

// The same rows written with prepared statements in one transaction.
void SaveReceiptRaw(benchmark::State& state)
{
    Env();
    sqlite3* db = theApp.m_pConnection->Handle();
    sqlite3_stmt* line = Prepare(db, "INSERT INTO 进货明细 (进货单编码, 产品编码, 产品, 日期, 数量, 单价, 存放地, 结帐情况, "
                                     "供应商, 产品编号, 仓库代号, 金额) VALUES (?,?,?,?,?,?,?,?,?,?,?,?)");
    sqlite3_stmt* product = Prepare(db, "SELECT 成本价, 最后进价, 仓库数, 门店数, 产品编号, 单位 FROM 产品 WHERE 产品编码=?");
    sqlite3_stmt* prices = Prepare(db, "UPDATE 产品 SET 成本价=?, 最后进价=?, 入库日期=?, 产品编号=? WHERE 产品编码=?");
    sqlite3_stmt* counts = Prepare(db, "UPDATE 产品 SET 仓库数=COALESCE(仓库数,0)+?, 入库数=COALESCE(入库数,0)+?, "
                                       "库存数=COALESCE(仓库数,0)+?+COALESCE(门店数,0) WHERE 产品编码=?");
    sqlite3_stmt* move = Prepare(db, "INSERT INTO 出入库明细 (出入库单编码, 日期, 产品编码, 产品名称, 数量, 单位, 理由, 出入库, "
                                     "内部调整, 仓库名称, 仓库代号, 单据编号, 单价) VALUES (0,?,?,?,?,?,?,?,?,?,?,?,?)");
    sqlite3_stmt* stock = Prepare(db, "UPDATE 产品仓库分布 SET 产品数量=COALESCE(产品数量,0)+? WHERE 编号=(SELECT MIN(编号) "
                                      "FROM 产品仓库分布 WHERE 产品编码=? AND 仓库名称=?)");
    sqlite3_stmt* stockAdd = Prepare(db, "INSERT INTO 产品仓库分布 (产品编码, 仓库名称, 产品数量) VALUES (?,?,?)");
    sqlite3_stmt* header = Prepare(db, "UPDATE 进货单 SET 应付金额=?, 已付金额=?, 其他支出=?, 备注=?, 供应商=?, 原编码=?, "
                                       "仓库代号=? WHERE 进货单编码=?");
    sqlite3_stmt* totals = Prepare(db, "UPDATE 收支明细表0 SET 现金=现金-?, 净资产=净资产-? WHERE 收支类别='合计项'");
    sqlite3_stmt* journal = Prepare(db, "INSERT INTO 收支明细表 (日期, 收支类别, 收支名称, 收, 支, 支付方式, 现金, 净资产) "
                                        "VALUES (?,?,?,0,?,?,?,?)");
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        CPurchaseBill bill = Receipt(round++);
        const PurchaseLayout lay = bill.Layout();
        state.ResumeTiming();
        Exec(db, "BEGIN IMMEDIATE");
        double total = 0;
        for (const PurchaseLine& l : bill.m_lines) {
            const qlonglong code = l.Cell(lay.code).toLongLong();
            const double q = l.Cell(lay.qty).toDouble(), p = l.Cell(lay.price).toDouble();
            sqlite3_bind_int64(line, 1, bill.m_strCode.toLongLong());
            sqlite3_bind_int64(line, 2, code);
            for (int k : {3, 4})
                BindText(line, k, l.Cell(k == 3 ? lay.name : lay.date));
            sqlite3_bind_double(line, 5, q);
            sqlite3_bind_double(line, 6, p);
            BindText(line, 7, l.Cell(lay.store));
            BindText(line, 8, l.Cell(lay.settle));
            BindText(line, 9, l.Cell(lay.supplier));
            BindText(line, 10, l.Cell(lay.productNo));
            BindText(line, 11, l.Cell(lay.warehouse));
            sqlite3_bind_double(line, 12, q * p);
            Run(line);
            sqlite3_bind_int64(product, 1, code);
            double c = 0, w = 0, m = 0;
            QString list;
            if (sqlite3_step(product) == SQLITE_ROW) {
                c = sqlite3_column_double(product, 0);
                if (c == 0)
                    c = sqlite3_column_double(product, 1);
                w = sqlite3_column_double(product, 2);
                m = sqlite3_column_double(product, 3);
                list = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(product, 4)));
            }
            sqlite3_reset(product);
            c = (q * p + (w + m) * c) / (q + w + m);
            sqlite3_bind_double(prices, 1, c);
            sqlite3_bind_double(prices, 2, p);
            BindText(prices, 3, bill.m_strDate);
            BindText(prices, 4, (list + QLatin1Char(',') + l.Cell(lay.productNo)).left(50));
            sqlite3_bind_int64(prices, 5, code);
            Run(prices);
            sqlite3_bind_double(counts, 1, q);
            sqlite3_bind_double(counts, 2, q);
            sqlite3_bind_double(counts, 3, q);
            sqlite3_bind_int64(counts, 4, code);
            Run(counts);
            BindText(move, 1, bill.m_strDate);
            sqlite3_bind_int64(move, 2, code);
            BindText(move, 3, l.Cell(lay.name));
            sqlite3_bind_double(move, 4, q);
            BindText(move, 5, QString());
            BindText(move, 6, QStringLiteral("进货增加"));
            BindText(move, 7, QStringLiteral("入库"));
            BindText(move, 8, QStringLiteral("否"));
            BindText(move, 9, l.Cell(lay.store));
            BindText(move, 10, l.Cell(lay.warehouse));
            BindText(move, 11, bill.m_strCode);
            sqlite3_bind_double(move, 12, p);
            Run(move);
            sqlite3_bind_double(stock, 1, q);
            sqlite3_bind_int64(stock, 2, code);
            BindText(stock, 3, l.Cell(lay.store));
            Run(stock);
            if (sqlite3_changes(db) == 0) {
                sqlite3_bind_int64(stockAdd, 1, code);
                BindText(stockAdd, 2, l.Cell(lay.store));
                sqlite3_bind_double(stockAdd, 3, q);
                Run(stockAdd);
            }
            total += q * p;
        }
        sqlite3_bind_double(header, 1, total);
        sqlite3_bind_double(header, 2, total);
        sqlite3_bind_double(header, 3, 0);
        BindText(header, 4, QString());
        BindText(header, 5, bill.m_lines[0].Cell(lay.supplier));
        sqlite3_bind_int64(header, 6, bill.m_strCode.toLongLong());
        BindText(header, 7, bill.m_lines[0].Cell(lay.warehouse));
        sqlite3_bind_int64(header, 8, bill.m_strCode.toLongLong());
        Run(header);
        sqlite3_bind_double(totals, 1, total);
        sqlite3_bind_double(totals, 2, total);
        Run(totals);
        BindText(journal, 1, QStringLiteral("2012-06-01 10:00:00"));
        BindText(journal, 2, QStringLiteral("进货"));
        BindText(journal, 3, QStringLiteral("进货单[%1]现金支付").arg(bill.m_strCode));
        sqlite3_bind_double(journal, 4, total);
        BindText(journal, 5, QStringLiteral("现金"));
        sqlite3_bind_double(journal, 6, -total);
        sqlite3_bind_double(journal, 7, -total);
        Run(journal);
        Exec(db, "COMMIT");
    }
    for (sqlite3_stmt* st : {line, product, prices, counts, move, stock, stockAdd, header, totals, journal})
        sqlite3_finalize(st);
}

} // namespace

BENCHMARK(SaveReceipt)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(SaveReceiptRaw)->Unit(benchmark::kMillisecond)->Iterations(10);

int main(int argc, char** argv)
{
    return BenchApp::Run(
        argc, argv,
        [](const CTimesReporter& reporter) {
            std::printf("\nGoods receipt of %d lines saved: %.1f ms per bill, %.2fx the raw prepared writes (goal < 50 ms, 3x)\n",
                        kLines, reporter.TimeOf("SaveReceipt"), reporter.TimeOf("SaveReceipt") / reporter.TimeOf("SaveReceiptRaw"));
        },
        [] {
            SetMessageBoxHook({});
        });
}
