// The production plan's fill: 500 plan rows released today (50 products, 10 rows each),
// each product with a composition of 30 items in 3 levels over 100,000 products; the rows
// read and every row checked against its composition (each file and product row read once
// per fill); against the raw engine reading the same plan rows and the same products by
// point queries, on the file and on the server. Goal: under 500 ms and within 2x.
#include "BenchApp.h"
#include "BenchData.h"
#include "BenchTimes.h"
#include "core/Gbk.h"
#include "core/Rights.h"
#include "core/VendaronApp.h"
#include "db/Connection.h"
#include "db/Recordset.h"
#include "production/MaterialCheck.h"
#include "production/ProductionPlan.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

constexpr int kProducts = 50;
constexpr int kRowsPerProduct = 10;
constexpr int kItems = 30; // 10 top items, each with a sub-item, each with a sub-sub-item

BenchData::Spec Spec()
{
    BenchData::Spec s;
    s.products = 100000;
    s.stockRows = 100000;
    s.movements = 0;
    s.stockBills = 0;
    s.salesBills = 0;
    s.categories = 100;
    return s;
}

QString U(const char* s)
{
    return QString::fromUtf8(s);
}

// The material of item i of product p: spread over the catalogue.
int Material(int p, int i)
{
    return 1000 + (p * 1931 + i * 3571) % 98000;
}

struct Env {
    QTemporaryDir dir;
    QVector<qint64> materials;
    Env()
    {
        BenchApp::OpenWorkingCopy(BenchData::CachedAccountSet(Spec()), dir.path());
        g_nRights = RIGHTS_ADMIN;
        QDir().mkpath(theApp.m_strDataDir + U("成本核算"));
        QSet<qint64> seen;
        for (int p = 1; p <= kProducts; ++p) {
            QStringList lines{U("成品%1").arg(p)};
            for (int i = 0; i < kItems; ++i) {
                const int level = i % 3;
                const int code = Material(p, i);
                lines << QString(level, QLatin1Char(' ')) + U("料%1[%2]:%3").arg(i).arg(code).arg(1 + i % 4);
                if (!seen.contains(code)) {
                    seen.insert(code);
                    materials << code;
                }
            }
            QFile f(theApp.m_strDataDir + U("成本核算/成品%1[%1].txt").arg(p));
            f.open(QIODevice::WriteOnly);
            f.write(Gbk::Encode(lines.join(U("\r\n"))));
        }
        BenchApp::CRawStatement row(U("INSERT INTO 生产计划单 (下单日期, 生产单编码, 产品编码, 型号, 数量, 完成情况) "
                                      "VALUES (?, ?, ?, ?, ?, '已下单')"));
        const QString today = BenchData::Today().toString(U("yyyy-MM-dd 00:00:00"));
        BenchApp::RawExec("BEGIN");
        for (int r = 0; r < kProducts * kRowsPerProduct; ++r) {
            const int p = 1 + r % kProducts;
            row.Exec({today, 1 + r, p, U("成品%1").arg(p), 1 + r % 3});
        }
        BenchApp::RawExec("COMMIT");
    }
};

BenchApp::CEnvOnce<Env> TheEnv;

void BM_PlanFill(benchmark::State& state)
{
    TheEnv();
    QStringList names;
    for (int k = 0; k < 7; ++k)
        names << theApp.m_strProcessName[k];
    const auto layout = ProductionPlan::PlanLayout(theApp.m_pConnection->Columns(U("生产计划单")), names);
    for (auto _ : state) {
        const SqlText q = ProductionPlan::DayRows(BenchData::Today(), ProductionPlan::DateKind::Release, true);
        CRecordset rs;
        rs.OpenReadOnly(*theApp.m_pConnection, q.sql, q.params);
        const auto rows = ProductionPlan::ReadRows(rs, layout);
        CMaterialCheck check(*theApp.m_pConnection, theApp.m_strDataDir, U("已下单"));
        int coloured = 0;
        for (const QStringList& r : rows)
            coloured += check.CheckRow(r.value(ProductionPlan::ColModel), r.value(ProductionPlan::ColProduct),
                                       r.value(ProductionPlan::ColQty), r.value(ProductionPlan::ColStatus)) !=
                        MaterialCheck::NoComposition;
        state.counters["rows"] = double(rows.size());
        state.counters["coloured"] = coloured;
    }
}

void BM_RawPlanFill(benchmark::State& state)
{
    const Env& env = TheEnv();
    for (auto _ : state) {
        // the same query, its days bound as the stored text
        SqlText q = ProductionPlan::DayRows(BenchData::Today(), ProductionPlan::DateKind::Release, true);
        for (QVariant& p : q.params)
            p = p.toDateTime().toString(U("yyyy-MM-dd HH:mm:ss"));
        state.counters["rows"] = BenchApp::RawRows(q);
        BenchApp::CRawStatement product(U("SELECT 产品编码, 库存数, 中间单位, 系数1, 系数2 FROM 产品 WHERE 产品编码=?"));
        int found = 0;
        for (qint64 code : env.materials)
            found += product.Rows({code});
        state.counters["products"] = found;
    }
}

BENCHMARK(BM_PlanFill)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_RawPlanFill)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    return BenchApp::RunOnEngines(
        argc, argv,
        [](const CTimesReporter& reporter) {
            const double t = reporter.TimeOf("BM_PlanFill");
            const double raw = reporter.TimeOf("BM_RawPlanFill");
            std::printf("\nplan fill of %d rows %.1f ms (goal < 500), %.3f ms per row, ratio to raw %.2f (goal <= 2)\n",
                        kProducts * kRowsPerProduct, t, t / (kProducts * kRowsPerProduct), raw == 0 ? 0.0 : t / raw);
        },
        [] { TheEnv.Drop(); });
}
