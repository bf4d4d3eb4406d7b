// Acceptance of process work on 500,000 work records and 20,000 order lines with their plan
// rows: 1,000 acceptances one after another, each of the ordered product (record, process
// bit, line and plan completion, product counts, movement, log entry in one unit of work),
// timed one by one; against the same statements on the raw engine, on the file and on the
// server. Goals: within 2x of raw, p95 under 20 ms.
#include "BenchApp.h"
#include "BenchData.h"
#include "BenchTimes.h"
#include "core/Rights.h"
#include "core/VendaronApp.h"
#include "db/Connection.h"
#include "db/Recordset.h"
#include "workshop/Acceptance.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

constexpr int kProcesses = 300;
constexpr int kLines = 20000;
constexpr int kRecords = 500000;
constexpr int kAcceptances = 1000;
constexpr int kProduct = 5; // the ordered product of every line

BenchData::Spec Spec()
{
    return BenchData::CatalogueOnly();
}

QString U(const char* s)
{
    return QString::fromUtf8(s);
}

struct Env {
    QTemporaryDir dir;
    qlonglong firstKey = 0; // the first of the records accepted (each on its own line)
    QHash<QString, QString> processes;
    Env()
    {
        BenchApp::OpenWorkingCopy(BenchData::CachedAccountSet(Spec()), dir.path());
        theApp.LoadWarehouseTables();
        theApp.m_strUser = U("张三");
        g_nRights = RIGHTS_ADMIN;
        BenchApp::RawExec("BEGIN");
        BenchApp::CRawStatement process(
            U("INSERT INTO 工序 (工序编码, 工序类别, 名称, \"工资/工时\", 仓库代号, 排序号, 车间号) VALUES (?, ?, ?, 1, '001', ?, 0)"));
        for (int p = 1; p <= kProcesses; ++p) {
            process.Exec({p, U("类%1").arg(p % 10), U("工序%1").arg(p), 1 + p % 32});
            processes.insert(QString::number(p), QString::number(1 + p % 32));
        }
        BenchApp::CRawStatement line(U("INSERT INTO 生产明细 (序号, 生产单编码, 产品编码, 产品名称, 数量, 完成情况, 仓库代号) "
                                       "VALUES (?, ?, ?, ?, 2, '未完成', '001')"));
        BenchApp::CRawStatement plan(U("INSERT INTO 生产计划单 (生产明细序号, 产品编码, 数量, 完成情况) VALUES (?, ?, 2, '未完成')"));
        for (int l = 1; l <= kLines; ++l) {
            line.Exec({l, 1 + l / 4, kProduct, U("产品%1").arg(kProduct)});
            plan.Exec({l, kProduct});
        }
        BenchApp::RawExec(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 500000) "
            "INSERT INTO 工作记录 (工号, 姓名, 生产单序号, 工序编码, 工序名称, \"工资/工时\", 工时, 工资, 派工时间, "
            "半成品编码, 半成品名称, 产品总数, 合格数, 合格率, 消耗数, \"工资/产品\", 仓库代号, 备注, 成品名称) "
            "SELECT 'G' || (i % 200), '员工', 1 + (i % 19999), 1 + (i % 300), '工序', 1, 1, 3, '2026-01-01 08:00:00', "
            "5, '产品5', 2, 2, 100, 0, 1, '001', '生产单', '产品5' FROM n");
        BenchApp::RawExec("COMMIT");
        firstKey = theApp.m_pConnection->QueryValue(U("SELECT MIN(序号) FROM 工作记录")).toLongLong();
    }
    // The record of acceptance i as the job grid lists it (half of them for the raw side).
    JobSave::Row Listed(int i) const
    {
        CRecordset rs;
        rs.OpenReadOnly(*theApp.m_pConnection, U("SELECT * FROM 工作记录 WHERE 序号=?"), {firstKey + i});
        JobRow row{QString()};
        for (int f = 0; f < rs.GetFieldCount(); ++f)
            row << theApp.GetFieldText(rs, f);
        return {row, row};
    }
};

BenchApp::CEnvOnce<Env> TheEnv;

std::vector<double> g_layer, g_raw; // milliseconds per acceptance

double P95(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[size_t(double(v.size() - 1) * 0.95)];
}

using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point from)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - from).count();
}

void BM_Accept(benchmark::State& state)
{
    Env& env = TheEnv();
    g_layer.clear();
    Acceptance::Context ctx;
    ctx.mode = 2;
    ctx.orderedCode = QString::number(kProduct);
    ctx.processes = env.processes;
    ctx.operatorName = theApp.m_strUser;
    int i = 0;
    for (auto _ : state) {
        std::vector<JobSave::Row> rows{env.Listed(i++)};
        CYesQuestions yes;
        const auto t = Clock::now();
        const CSaveOutcome out = Acceptance::Accept(*theApp.m_pConnection, ctx, rows, 0, yes);
        const double ms = Ms(t);
        state.SetIterationTime(ms / 1000);
        g_layer.push_back(ms);
        if (!out.Saved())
            state.SkipWithError(out.message.toStdString().c_str());
    }
}

// The same statements on the raw handle: the product's unit, the record's changed fields,
// the line's bits read and written over what was read, the line and its plan rows, the
// counts, the movement and the log entry.
void BM_RawAccept(benchmark::State& state)
{
    Env& env = TheEnv();
    g_raw.clear();
    BenchApp::CRawStatement unit(U("SELECT 单位 FROM 产品 WHERE 产品编码=?"));
    BenchApp::CRawStatement record(U("SELECT * FROM 工作记录 WHERE 序号=?"));
    BenchApp::CRawStatement write(U("UPDATE 工作记录 SET 工资=?, 验收时间=? WHERE 序号=? AND 验收时间 IS NULL"));
    BenchApp::CRawStatement bits(U("SELECT 工序 FROM 生产明细 WHERE 序号=?"));
    BenchApp::CRawStatement setBits(U("UPDATE 生产明细 SET 工序=? WHERE 序号=? AND 工序 IS NULL"));
    BenchApp::CRawStatement done(U("UPDATE 生产明细 SET 完成情况=?, 验收日期=?, 验收人=? WHERE 序号=?"));
    BenchApp::CRawStatement planDone(U("UPDATE 生产计划单 SET 完成情况=?, 验收日期=? WHERE 生产明细序号=?"));
    BenchApp::CRawStatement counts(
        U("UPDATE 产品 SET 仓库数=COALESCE(仓库数,0)+?, 库存数=COALESCE(库存数,0)+?, 入库数=COALESCE(入库数,0)+? WHERE 产品编码=?"));
    BenchApp::CRawStatement movement(U("INSERT INTO 出入库明细 (日期, 产品编码, 产品名称, 数量, 单位, 理由, 产品编号, 出入库, "
                                       "内部调整, 备注, 仓库名称, 仓库代号) VALUES (?, ?, ?, ?, ?, '验收入库', ?, '入库', '否', "
                                       "?, ?, ?)"));
    BenchApp::CRawStatement oldLog(U("SELECT * FROM 操作记录 WHERE 日期<? ORDER BY 日期"));
    BenchApp::CRawStatement log(U("INSERT INTO 操作记录 (日期, 操作员, 操作模块, 操作内容) VALUES (?, ?, '验收', '')"));
    int i = kAcceptances; // records after those the layer accepted
    for (auto _ : state) {
        const JobSave::Row row = env.Listed(i);
        const qlonglong key = env.firstKey + i++;
        const QString now = QDateTime::currentDateTime().toString(U("yyyy-MM-dd HH:mm:ss"));
        const QVariant line = row.cells[Job::LineKey].toLongLong();
        const auto t = Clock::now();
        unit.Rows({kProduct});
        BenchApp::RawExec("BEGIN");
        record.Rows({key});
        write.Exec({3.0, now, key});
        bits.Rows({line});
        setBits.Exec({U("1"), line});
        done.Exec({U("已完成"), now, U("张三"), line});
        planDone.Exec({U("已完成"), now, line});
        counts.Exec({2.0, 2.0, 2.0, kProduct});
        movement.Exec({now.left(10), kProduct, U("产品5"), 2.0, U("个"), U("G1"), U("工序[1]"), U("成品仓"), U("001")});
        oldLog.Rows({U("2020-01-01")});
        log.Exec({now, U("张三")});
        BenchApp::RawExec("COMMIT");
        const double ms = Ms(t);
        state.SetIterationTime(ms / 1000);
        g_raw.push_back(ms);
    }
}

BENCHMARK(BM_Accept)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(kAcceptances);
BENCHMARK(BM_RawAccept)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(kAcceptances);

} // namespace

int main(int argc, char** argv)
{
    return BenchApp::RunOnEngines(
        argc, argv,
        [](const CTimesReporter& reporter) {
            const double layer = reporter.TimeOf("BM_Accept"), raw = reporter.TimeOf("BM_RawAccept");
            std::printf("\nacceptance (%d on %d work records, %d lines) %.2f ms each, p95 %.2f ms (goal < 20), "
                        "ratio to raw %.2f (goal <= 2; raw %.2f ms, p95 %.2f ms)\n",
                        kAcceptances, kRecords, kLines, layer, P95(g_layer), raw == 0 ? 0.0 : layer / raw, raw,
                        P95(g_raw));
        },
        [] { TheEnv.Drop(); });
}
