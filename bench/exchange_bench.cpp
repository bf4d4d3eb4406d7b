// The receipt of a branch's day at a head office of 500,000 sales lines and 1,000,000
// movements: a file of 2,000 bills, 20,000 lines, 5,000 automatic movements and 1,000
// journal rows received (goal: under 5 s), received a second time with everything skipped
// (goal: under 2 s), against inserting the same rows with raw prepared statements in one
// transaction (goal: within 2x).
#include "BenchApp.h"
#include "BenchData.h"
#include "BenchTimes.h"
#include "admin/BranchReceipt.h"
#include "admin/ExchangeDatabase.h"
#include "core/VendaronApp.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

namespace {

BenchData::Spec HeadOffice()
{
    BenchData::Spec spec;
    spec.salesBills = 100000; // 500,000 lines
    return spec;
}
const BenchData::Spec kSpec = HeadOffice();

constexpr int kPurchaseBills = 500, kSalesBills = 1000, kStockBills = 500, kLinesPerBill = 10;
constexpr int kMovements = 5000, kJournalRows = 1000;

BenchApp::CEnvOnce<QTemporaryDir> TheDir; // the working copies' folder
std::unique_ptr<QTemporaryDir> g_fileDir;
QString g_file;

QString T(const char* s)
{
    return QString::fromUtf8(s);
}

// The branch's day, made once.
const QString& DayFile()
{
    if (!g_file.isEmpty())
        return g_file;
    g_fileDir = std::make_unique<QTemporaryDir>();
    g_file = g_fileDir->path() + T("/分店A(day)上报数据Qelvo2.mdb");
    Exchange::CreateExchangeFile(g_file);
    CDbConnection c;
    c.Open(g_file);
    CUnitOfWork work(c);
    const QString day = BenchData::Today().toString(T("yyyy-MM-dd"));
    int product = 0;
    auto nextProduct = [&product] { return (product = product * 7 + 13) % kSpec.products + 1; };
    auto lines = [&](const char* table, const char* link, int bill) {
        for (int l = 0; l < kLinesPerBill; ++l) {
            if (QString::fromUtf8(table) == T("出入库明细"))
                c.Execute(T("INSERT INTO 出入库明细 (出入库单编码, 日期, 产品编码, 数量, 出入库, 仓库名称, 仓库代号, 内部调整, 理由, "
                            "单据编号) VALUES (?, ?, ?, 2, '入库', '001仓', '001', '否', '入库', ?)"),
                          {bill, day + T(" 10:00:00"), nextProduct(), T("R%1").arg(bill)});
            else
                c.Execute(T("INSERT INTO %1 (%2, 产品编码, 产品, 数量, 单价, 存放地, 日期) VALUES (?, ?, '沙发', 1, 99, ?, ?)")
                              .arg(T(table), T(link)),
                          {bill, nextProduct(), l % 2 ? T("门店") : T("001仓"), day + T(" 10:00:00")});
        }
    };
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
    for (int i = 0; i < kMovements; ++i)
        c.Execute(T("INSERT INTO 出入库明细 (出入库单编码, 日期, 产品编码, 数量, 出入库, 仓库名称, 仓库代号, 内部调整, 理由, "
                    "单据编号) VALUES (0, ?, ?, 1, '出库', ?, '001', '否', '销售自动出库', ?)"),
                  {day + T(" %1:%2:00").arg(8 + i / 600, 2, 10, QLatin1Char('0')).arg(i % 60, 2, 10, QLatin1Char('0')),
                   nextProduct(), i % 3 ? T("001仓") : T("门店"), T("S%1").arg(i)});
    for (int i = 0; i < kJournalRows; ++i)
        c.Execute(T("INSERT INTO 收支明细表 (日期, 收支类别, 收支名称, 收, 支, 支付方式, 现金, 活期, 净资产, 分店名称, 原编码) "
                    "VALUES (?, '销售', '货款', ?, 0, '现金', 0, 0, 0, '分店A', ?)"),
                  {day + T(" 12:00:00"), 10 + i % 7, i + 1});
    work.Commit();
    c.Close();
    return g_file;
}

void Reopen(BenchApp::Engine engine)
{
    BenchApp::OpenWorkingSet(engine, kSpec, TheDir().path());
}

void ReceiveOnce(benchmark::State& state, CDbConnection& exchange)
{
    BranchReceipt::Counts counts;
    const CSaveOutcome out = BranchReceipt::Receive(*theApp.m_pConnection, exchange, &counts);
    if (!out.Saved())
        state.SkipWithError(out.message.toStdString().c_str());
    state.counters["added"] = counts.bills + counts.lines + counts.movements + counts.journalRows;
}

void Receive(benchmark::State& state, BenchApp::Engine engine, bool again)
{
    CDbConnection exchange;
    exchange.Open(DayFile());
    for (auto _ : state) {
        state.PauseTiming();
        Reopen(engine);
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
            for (int i = 1; i < rows.fields.size(); ++i) {
                names << rows.fields[i].name;
                marks << T("?");
            }
            BenchApp::CRawStatement insert(
                T("INSERT INTO %1 (%2) VALUES (%3)").arg(table, names.join(T(",")), marks.join(T(","))));
            for (const Exchange::Row& row : rows.rows)
                insert.Exec(QVariantList(row.begin() + 1, row.end()));
        }
        BenchApp::RawExec("COMMIT");
    }
}

} // namespace

int main(int argc, char** argv)
{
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
                const double t = reporter.TimeOf("Receive/" + n), again = reporter.TimeOf("ReceiveAgain/" + n),
                             raw = reporter.TimeOf("Raw/" + n);
                std::printf("  %-6s first %9.1f ms, %.2fx the same rows raw (goal < 5 s, 2x)%s\n", n.c_str(), t,
                            raw > 0 ? t / raw : 0.0, t > 0 && t < 5000 && t <= 2 * raw ? "" : "   MISSED");
                std::printf("  %-6s again %9.1f ms (goal < 2 s)%s\n", n.c_str(), again,
                            again > 0 && again < 2000 ? "" : "   MISSED");
            }
        },
        [] {
            BenchApp::DropWorkingSet();
            TheDir.Drop();
            g_fileDir.reset();
        },
        [] {
            for (BenchApp::Engine e : BenchApp::Engines()) {
                const std::string n = BenchApp::EngineName(e);
                benchmark::RegisterBenchmark(("Receive/" + n).c_str(),
                                             [e](benchmark::State& s) { Receive(s, e, false); })
                    ->Unit(benchmark::kMillisecond)
                    ->Iterations(1);
                benchmark::RegisterBenchmark(("ReceiveAgain/" + n).c_str(),
                                             [e](benchmark::State& s) { Receive(s, e, true); })
                    ->Unit(benchmark::kMillisecond)
                    ->Iterations(1);
                benchmark::RegisterBenchmark(("Raw/" + n).c_str(), [e](benchmark::State& s) { Raw(s, e); })
                    ->Unit(benchmark::kMillisecond)
                    ->Iterations(1);
            }
        });
}
