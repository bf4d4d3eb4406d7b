// The data administration on the shop's account set (100,000 products, 8 warehouses,
// 1,000,000 stock movements): the clearing of the business data (orders included, the
// totals reset) against the same statements through the engine's own calls in one
// transaction (goal: under 10 s and within 2x). The free query has a bench of its own
// (freequery_bench).
#include "BenchApp.h"
#include "BenchData.h"
#include "BenchTimes.h"
#include "admin/ClearBusinessData.h"
#include "core/VendaronApp.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

namespace {

const BenchData::Spec kSpec;

BenchApp::CEnvOnce<QTemporaryDir> TheDir; // the working copies' folder

QString T(const char* s)
{
    return QString::fromUtf8(s);
}

void Reopen(BenchApp::Engine engine)
{
    BenchApp::OpenWorkingSet(engine, kSpec, TheDir().path());
}

void ClearRun(benchmark::State& state, BenchApp::Engine engine)
{
    for (auto _ : state) {
        state.PauseTiming();
        Reopen(engine);
        state.ResumeTiming();
        CYesQuestions yes;
        const CSaveOutcome out = ClearBusinessData::Run(*theApp.m_pConnection, yes, true, BenchData::Today());
        if (!out.Saved())
            state.SkipWithError(out.message.toStdString().c_str());
    }
}

// The same statements through the engine's own calls, in one transaction.
void ClearRaw(benchmark::State& state, BenchApp::Engine engine)
{
    using BenchApp::CRawStatement;
    const bool server = engine == BenchApp::Engine::Server;
    auto empty = [server](const QString& table) {
        CRawStatement((server ? T("TRUNCATE TABLE ") : T("DELETE FROM ")) + table).Exec();
    };
    for (auto _ : state) {
        state.PauseTiming();
        Reopen(engine);
        state.ResumeTiming();
        // deleted pages are not zeroed on a file, as in the clearing
        if (!server)
            BenchApp::RawExec("PRAGMA secure_delete=FAST");
        BenchApp::RawExec("BEGIN");
        // whole tables emptied as the clearing empties them: on the server the tables are
        // locked and those holding rows emptied by one TRUNCATE
        const QString journal = T("收支明细表"), movements = T("出入库明细");
        QStringList tables;
        for (const QString& t : ClearBusinessData::OrderTables() + ClearBusinessData::BusinessTables())
            if (t != journal && t != movements)
                tables << t;
        if (server) {
            CRawStatement(T("LOCK TABLE %1 IN ACCESS EXCLUSIVE MODE").arg(tables.join(T(", ")))).Exec();
            QStringList probes;
            for (int i = 0; i < tables.size(); ++i)
                probes << T("SELECT %1 AS n WHERE EXISTS (SELECT 1 FROM %2)").arg(i).arg(tables[i]);
            QStringList holding;
            CRawStatement(probes.join(T(" UNION ALL "))).Each({}, [&](const QVariantList& row) {
                holding << tables.value(row.value(0).toInt());
            });
            if (!holding.isEmpty())
                CRawStatement(T("TRUNCATE TABLE ") + holding.join(T(", "))).Exec();
        } else {
            for (const QString& t : tables)
                CRawStatement(T("DELETE FROM ") + t).Exec();
        }
        CRawStatement(T("DELETE FROM ") + journal).Exec();
        CRawStatement(T("INSERT INTO 采购单 (采购单编码) VALUES (1)")).Exec();
        empty(movements);
        const QString names = T("LEFT JOIN (SELECT 仓库代号, MIN(仓库名称) AS 名称 FROM 仓库 GROUP BY 仓库代号) w "
                                "ON w.仓库代号=p.仓库代号");
        const QString columns = T("编号, 产品类别, 产品名称, 产品规格, 仓库名称, 产品编码, 排序号, 仓库代号, 产品数量, 备注");
        for (const QString& sql :
             {T("UPDATE 产品 SET 仓库数=0 WHERE 仓库数<0"), T("UPDATE 产品 SET 门店数=0 WHERE 门店数<0"),
              T("CREATE TEMP TABLE 清零仓库分布 AS SELECT %1 FROM 产品仓库分布 d "
                "WHERE NOT EXISTS (SELECT 1 FROM 产品 p WHERE p.产品编码=d.产品编码) "
                "UNION ALL SELECT f.编号, p.产品类别, p.产品名称, p.规格型号, COALESCE(w.名称, ''), p.产品编码, p.序号, "
                "p.仓库代号, p.仓库数, '初始化' FROM 产品 p "
                "JOIN (SELECT 产品编码, MIN(编号) AS 编号 FROM 产品仓库分布 GROUP BY 产品编码) f ON f.产品编码=p.产品编码 "
                "%2 WHERE p.仓库数>0")
                  .arg(columns, names)}) {
            CRawStatement(sql).Exec();
        }
        empty(T("产品仓库分布"));
        for (const QString& sql :
             {T("INSERT INTO 产品仓库分布 (%1) SELECT %1 FROM 清零仓库分布 ORDER BY 编号").arg(columns),
              T("DROP TABLE 清零仓库分布"),
              T("INSERT INTO 产品仓库分布 (产品编码, 产品类别, 排序号, 产品名称, 产品规格, 仓库代号, 仓库名称, 产品数量, 备注) "
                "SELECT p.产品编码, p.产品类别, p.序号, p.产品名称, p.规格型号, p.仓库代号, COALESCE(w.名称, ''), "
                "p.仓库数, '初始化' FROM 产品 p %1 WHERE p.仓库数>0 AND NOT EXISTS "
                "(SELECT 1 FROM 产品仓库分布 d WHERE d.产品编码=p.产品编码) ORDER BY p.产品编码")
                  .arg(names)})
            CRawStatement(sql).Exec();
        CRawStatement(T("INSERT INTO 出入库明细 (产品编码, 产品类别, 产品名称, 单位, 仓库代号, 仓库名称, 数量, 库存余数, 理由, 出入库, "
                        "内部调整, 日期) SELECT p.产品编码, p.产品类别, p.产品名称, p.单位, p.仓库代号, COALESCE(w.名称, ''), "
                        "COALESCE(p.仓库数, 0), COALESCE(p.仓库数, 0), '初始化', '入库', '是', %2 FROM 产品 p %1 "
                        "WHERE COALESCE(p.仓库数, 0)+COALESCE(p.门店数, 0)<>0 ORDER BY p.产品编码")
                          .arg(names, server ? T("CAST(? AS timestamp)") : T("?")))
            .Exec({BenchData::Today().toString(T("yyyy-MM-dd 00:00:00"))});
        CRawStatement(T("UPDATE 产品 SET 库存数=COALESCE(仓库数, 0)+COALESCE(门店数, 0), 上期盘存=COALESCE(仓库数, 0), "
                        "入库数=0, 出库数=0"))
            .Exec();
        CRawStatement(T("UPDATE 收支明细表0 SET 收支名称='初始化', 收=0, 支=0, 支付方式='现金', 现金=0, 信用卡=0, 活期=0, "
                        "定期=0, 债权=0, 债务=0, 净资产=0, 备注=' ', 银行1=0, 银行2=0 WHERE 收支类别='合计项'"))
            .Exec();
        BenchApp::RawExec("COMMIT");
        if (!server)
            BenchApp::RawExec("PRAGMA secure_delete=1");
    }
}

} // namespace

int main(int argc, char** argv)
{
    return BenchApp::Run(
        argc, argv,
        [](const CTimesReporter& reporter) {
            std::printf("\nClearing of the business data on %d products, %d movements (server: %s):\n", kSpec.products,
                        kSpec.movements, BenchApp::ServerDurability().c_str());
            for (BenchApp::Engine e : BenchApp::Engines()) {
                const std::string n = BenchApp::EngineName(e);
                const double t = reporter.TimeOf("Clear/" + n), raw = reporter.TimeOf("ClearRaw/" + n);
                std::printf("  %-6s %9.1f ms, %.2fx the same statements raw (goal < 10 s, 2x)%s\n", n.c_str(), t,
                            raw > 0 ? t / raw : 0.0, t > 0 && t < 10000 && t <= 2 * raw ? "" : "   MISSED");
            }
        },
        [] { TheDir.Drop(); },
        [] {
            for (BenchApp::Engine e : BenchApp::Engines()) {
                const std::string n = BenchApp::EngineName(e);
                benchmark::RegisterBenchmark(("Clear/" + n).c_str(), [e](benchmark::State& s) { ClearRun(s, e); })
                    ->Unit(benchmark::kMillisecond)
                    ->Iterations(1);
                benchmark::RegisterBenchmark(("ClearRaw/" + n).c_str(), [e](benchmark::State& s) { ClearRaw(s, e); })
                    ->Unit(benchmark::kMillisecond)
                    ->Iterations(1);
            }
        });
}
