// 计算采购单 for 1,000 order lines, each product with a three-level bill of materials of 50
// items (5 parts of 3 sub-parts of 2 materials), over 100,000 products: the whole
// computation (files read, trees built, stock netted, lines merged), against the same
// product lookups (one per item) with a raw prepared SQLite statement on the same file.
#include "BenchData.h"
#include "BenchTimes.h"
#include "common/PlanExplosion.h"
#include "core/Gbk.h"
#include "core/VendaronApp.h"
#include "db/Connection.h"
#include "purchasing/PurchasePlanGen.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <memory>

namespace {

BenchData::Spec PlanSpec()
{
    BenchData::Spec s;
    s.stockRows = 0;
    s.movements = 0;
    s.stockBills = 0;
    s.salesBills = 0;
    return s;
}
const BenchData::Spec kSpec = PlanSpec();
constexpr int kOrderLines = 1000;

struct Set {
    QTemporaryDir dir;
    sqlite3* raw = nullptr;
    QVector<QStringList> orderLines;
    QVector<qint64> itemCodes; // every item of every order line, in walk order
    ~Set()
    {
        if (raw)
            sqlite3_close(raw);
    }
};
std::unique_ptr<Set> g_set;

qint64 ItemCode(int line, int k)
{
    return qint64(line * 50 + k) * 7919 % kSpec.products + 1;
}

void MakeFiles()
{
    const QString folder = theApp.m_strDataDir + QStringLiteral("成本核算/");
    QDir().mkpath(folder);
    for (int line = 0; line < kOrderLines; ++line) {
        const QString name = QStringLiteral("成品%1").arg(line);
        const QString code = QString::number(line + 1);
        QStringList text{name};
        int k = 0;
        auto item = [&](int indent) {
            const qint64 c = ItemCode(line, k++);
            g_set->itemCodes << c;
            text << QString(indent, QLatin1Char(' ')) + QStringLiteral("料%1[%2]:%3").arg(c).arg(c).arg(1 + k % 3);
        };
        for (int a = 0; a < 5; ++a) {
            item(1);
            for (int b = 0; b < 3; ++b) {
                item(2);
                for (int m = 0; m < 2; ++m)
                    item(3);
            }
        }
        QFile f(folder + name + QLatin1Char('[') + code + QStringLiteral("].txt"));
        f.open(QIODevice::WriteOnly);
        f.write(Gbk::Encode(text.join(QStringLiteral("\r\n"))));
        QStringList cells(35);
        cells[3] = code;
        cells[5] = name;
        cells[7] = QString::number(1 + line % 5);
        g_set->orderLines << cells;
    }
}

void ComputePlan(benchmark::State& state)
{
    long lines = 0;
    for (auto _ : state)
        lines = long(PlanGen::ComputePlan(*theApp.m_pConnection, g_set->orderLines).size());
    state.counters["purchase lines"] = double(lines);
}

void RawLookups(benchmark::State& state)
{
    sqlite3_stmt* stmt = nullptr;
    const QByteArray sql = theApp.m_pConnection
                               ->Translate(QStringLiteral("SELECT 产品编码, 产品类别, 产品名称, 规格型号, 单位, 中间单位, 系数1, "
                                                          "系数2, 最后进价, 库存数, 仓库代号, 供应商, 颜色 FROM 产品 "
                                                          "WHERE 产品编码=?"))
                               .toUtf8();
    sqlite3_prepare_v2(g_set->raw, sql.constData(), -1, &stmt, nullptr);
    for (auto _ : state) {
        for (qint64 code : g_set->itemCodes) {
            sqlite3_bind_int64(stmt, 1, code);
            while (sqlite3_step(stmt) == SQLITE_ROW)
                for (int c = 0; c < 13; ++c)
                    benchmark::DoNotOptimize(sqlite3_column_text(stmt, c));
            sqlite3_reset(stmt);
        }
    }
    sqlite3_finalize(stmt);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    g_set = std::make_unique<Set>();
    const QString path = BenchData::WorkingCopy(BenchData::CachedAccountSet(kSpec, true), g_set->dir.path());
    theApp.m_pConnection = std::make_unique<CDbConnection>();
    theApp.m_pConnection->Open(path);
    theApp.m_strDataDir = g_set->dir.path() + QLatin1Char('/');
    theApp.m_strAppDir = theApp.m_strDataDir;
    // little stock, so that every level of every bill of materials is walked
    theApp.m_pConnection->Execute(QStringLiteral("UPDATE 产品 SET 库存数=产品编码 % 3"));
    sqlite3_open_v2(path.toUtf8().constData(), &g_set->raw, SQLITE_OPEN_READONLY, nullptr);
    MakeFiles();

    benchmark::RegisterBenchmark("ComputePlan1000", ComputePlan)->Unit(benchmark::kMillisecond)->Iterations(3);
    benchmark::RegisterBenchmark("RawProductLookups", RawLookups)->Unit(benchmark::kMillisecond)->Iterations(3);
    CTimesReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    const double plan = reporter.TimeOf("ComputePlan1000");
    const double raw = reporter.TimeOf("RawProductLookups");
    std::printf("\n计算采购单, %d order lines x 50 items: %.1f ms; raw lookups %.1f ms; ratio %.2f (goal < 3, < 2000 ms) %s\n",
                kOrderLines, plan, raw, raw > 0 ? plan / raw : 0.0, plan < 2000 && raw > 0 && plan / raw < 3 ? "ok" : "MISSED");
    benchmark::Shutdown();
    theApp.m_pConnection.reset();
    g_set.reset();
    return 0;
}
