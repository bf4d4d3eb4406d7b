// 计算采购单 for 1,000 order lines, each product with a three-level bill of materials of 50
// items (5 parts of 3 sub-parts of 2 materials), over 100,000 products: the whole
// computation (files read, trees built, stock netted, lines merged), against the same
// product lookups (one per item) with a raw prepared statement (SQLite, libpq); on the file
// and on the server.
#include "BenchApp.h"
#include "BenchData.h"
#include "BenchTimes.h"
#include "common/PlanExplosion.h"
#include "core/Gbk.h"
#include "core/VendaronApp.h"
#include "db/Connection.h"
#include "purchasing/PurchasePlanGen.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

const BenchData::Spec kSpec = BenchData::ProductsOnly();
constexpr int kOrderLines = 1000;

struct Set {
    QTemporaryDir dir;
    QVector<QStringList> orderLines;
    QVector<qint64> itemCodes; // every item of every order line, in walk order
    Set();
};
BenchApp::CEnvOnce<Set> TheSet;

qint64 ItemCode(int line, int k)
{
    return qint64(line * 50 + k) * 7919 % kSpec.products + 1;
}

void MakeFiles(Set& set)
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
            set.itemCodes << c;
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
        set.orderLines << cells;
    }
}

Set::Set()
{
    BenchApp::OpenWorkingCopy(BenchData::CachedAccountSet(kSpec, true), dir.path());
    // little stock, so that every level of every bill of materials is walked
    theApp.m_pConnection->Execute(QStringLiteral("UPDATE 产品 SET 库存数=产品编码 % 3"));
    MakeFiles(*this);
}

void ComputePlan(benchmark::State& state)
{
    const Set& set = TheSet();
    long lines = 0;
    for (auto _ : state)
        lines = long(PlanGen::ComputePlan(*theApp.m_pConnection, QString(), set.orderLines).size());
    state.counters["purchase lines"] = double(lines);
}

void RawLookups(benchmark::State& state)
{
    const Set& set = TheSet();
    BenchApp::CRawStatement st(QStringLiteral("SELECT 产品编码, 产品类别, 产品名称, 规格型号, 单位, 中间单位, 系数1, "
                                              "系数2, 最后进价, 库存数, 仓库代号, 供应商, 颜色 FROM 产品 WHERE 产品编码=?"));
    for (auto _ : state)
        for (qint64 code : set.itemCodes)
            st.Rows({code});
}

} // namespace

BENCHMARK(ComputePlan)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(RawLookups)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv)
{
    return BenchApp::RunOnEngines(
        argc, argv,
        [](const CTimesReporter& reporter) {
            const double plan = reporter.TimeOf("ComputePlan");
            const double raw = reporter.TimeOf("RawLookups");
            std::printf("\n计算采购单, %d order lines x 50 items: %.1f ms; raw lookups %.1f ms; ratio %.2f (goal <= 2, < 2000 ms) "
                        "%s\n",
                        kOrderLines, plan, raw, raw > 0 ? plan / raw : 0.0,
                        plan < 2000 && raw > 0 && plan / raw <= 2 ? "ok" : "MISSED");
        },
        [] { TheSet.Drop(); });
}
