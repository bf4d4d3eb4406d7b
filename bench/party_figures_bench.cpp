// Receivables of every customer over one month (算应收款 of the base-data editor): 997
// customers and 20,000 sales bills, a third of them open, figures computed and stored in
// one unit of work, on the file and on the server; against the same three sums per
// customer read through raw prepared statements (raw SQLite, raw libpq). Prints the time
// and the ratio (goal: under 2 s, within 2x).
#include "BenchApp.h"
#include "BenchData.h"
#include "BenchTimes.h"
#include "core/VendaronApp.h"
#include "save/PartyFigures.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

constexpr int kCustomers = 997; // the generator's customers "客户0" .. "客户996"
// this month up to today
const QDate kFrom(BenchData::Today().year(), BenchData::Today().month(), 1), kTo = BenchData::Today();

BenchData::Spec FiguresSpec()
{
    BenchData::Spec spec;
    spec.products = 2000;
    spec.stockRows = 0;
    spec.movements = 0;
    spec.stockBills = 0;
    spec.salesBills = 20000;
    spec.linesPerSalesBill = 5;
    return spec;
}

struct FiguresEnv {
    QTemporaryDir dir;
    QVector<PartyFigures::Party> parties;
    FiguresEnv()
    {
        BenchApp::OpenWorkingCopy(BenchData::CachedAccountSet(FiguresSpec()), dir.path());
        CDbConnection& conn = *theApp.m_pConnection;
        {
            CUnitOfWork work(conn);
            for (int i = 0; i < kCustomers; ++i)
                conn.Execute(QStringLiteral("INSERT INTO 客户 (客户类别, 客户名) VALUES ('批发', ?)"),
                             {QStringLiteral("客户%1").arg(i)});
            // a third of the bills still open
            conn.Execute(QStringLiteral("UPDATE 销货单 SET 已收金额=0 WHERE 销货单编码 % 3 = 0"));
            work.Commit();
        }
        CRecordset rs;
        rs.Open(conn, QStringLiteral("SELECT 客户编码, 客户名 FROM 客户 ORDER BY 客户编码"));
        for (; !rs.IsEOF(); rs.MoveNext())
            parties << PartyFigures::Party{theApp.GetFieldText(rs, 0), theApp.GetFieldText(rs, 1)};
    }
};

BenchApp::CEnvOnce<FiguresEnv> Env;

void Receivables(benchmark::State& state)
{
    FiguresEnv& env = Env();
    double sum = 0;
    for (auto _ : state) {
        const QVector<PartyFigures::Figures> f = PartyFigures::ComputeAndStore(
            *theApp.m_pConnection, PartyFigures::Kind::Receivables, kFrom, kTo, env.parties);
        sum = 0;
        for (const PartyFigures::Figures& one : f)
            sum += one.value(QStringLiteral("应收款")).toDouble();
    }
    state.counters["parties"] = env.parties.size();
    state.counters["owed"] = sum;
}

// The three sums of every customer through prepared raw statements (no storing).
void ReceivablesRaw(benchmark::State& state)
{
    FiguresEnv& env = Env();
    const char* sql[3] = {
        "SELECT SUM(应收金额-已收金额) FROM 销货单 WHERE 客户名=? AND 销货日期<=? AND 应收金额>已收金额",
        "SELECT SUM(应收金额-已收金额) FROM 销货单 WHERE 应收金额>已收金额 AND 客户名=? AND 销货日期<?",
        "SELECT SUM(应收金额), SUM(已收金额) FROM 销货单 WHERE 应收金额>已收金额 AND 客户名=? AND 销货日期>=? AND 销货日期<=?",
    };
    BenchApp::CRawStatement owed(QString::fromUtf8(sql[0])), before(QString::fromUtf8(sql[1])),
        within(QString::fromUtf8(sql[2]));
    const QString end = kTo.toString(QStringLiteral("yyyy-MM-dd 23:59:59"));
    const QString start = kFrom.toString(QStringLiteral("yyyy-MM-dd 00:00:00"));
    double sum = 0;
    for (auto _ : state) {
        sum = 0;
        for (const PartyFigures::Party& p : env.parties) {
            sum += owed.Value({p.name, end}).toDouble();
            before.Rows({p.name, start});
            within.Rows({p.name, start, end});
        }
    }
    state.counters["parties"] = env.parties.size();
    state.counters["owed"] = sum;
}

} // namespace

BENCHMARK(Receivables)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(ReceivablesRaw)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv)
{
    return BenchApp::RunOnEngines(
        argc, argv,
        [](const CTimesReporter& reporter) {
            std::printf("\nReceivables of %d customers, computed and stored: %.1f ms, %.2fx the raw sums (goal < 2 s, 2x)\n",
                        kCustomers, reporter.Time("Receivables"), reporter.Ratio("Receivables", "ReceivablesRaw"));
        },
        [] { Env.Drop(); });
}
