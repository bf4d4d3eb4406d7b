// The workshop on 100,000 products, 300 processes, 200 employees, 20,000 open order lines and
// 500,000 work records: the opening's five queries and fills, the selection of an order line
// (its work records, its product, its composition) and the save of 20 dispatched jobs with
// their stock-outs; each against the raw engine running the same statements, on the file and
// on the server. Goals: reads within 2x, the save within 2x; opening < 500 ms, selection
// < 50 ms, save < 50 ms.
#include "BenchApp.h"
#include "BenchData.h"
#include "BenchTimes.h"
#include "common/BomFile.h"
#include "common/ChoiceGridCtrl.h"
#include "core/Gbk.h"
#include "core/Rights.h"
#include "core/VendaronApp.h"
#include "db/Connection.h"
#include "db/Recordset.h"
#include "workshop/Composition.h"
#include "workshop/GridBinding.h"
#include "workshop/JobSave.h"
#include "workshop/WorkshopQueries.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

namespace {

constexpr int kProcesses = 300;
constexpr int kWorkers = 200;
constexpr int kLines = 20000;
// The recursive insert in Env writes 500000, and likewise 200 workers, 300 processes and 19999
// lines, as literals, so a size changed here has to be changed in that SQL too.
constexpr int kRecords = 500000;
// Also the number of processes written to the composition file, so that each saved job finds its
// own process there.
constexpr int kSavedJobs = 20;
constexpr int kLineProduct = 5; // the product of every line: its composition lists 20 processes

BenchData::Spec Spec()
{
    return BenchData::CatalogueOnly();
}

QString U(const char* s)
{
    return QString::fromUtf8(s);
}

// The data the benchmarks share: the constructor opens a working copy, adds the workshop's rows to
// it and writes one composition file into its data directory. The order matters, because the
// inserts and the file both go to the place OpenWorkingCopy has made current.
struct Env {
    QTemporaryDir dir;
    QString productName;
    qlonglong selectedLine = 0;
    // Counts the saves of both sides together, so that BM_Save and BM_RawSave do not reuse a line
    // number.
    int round = 0;
    Env()
    {
        BenchApp::OpenWorkingCopy(BenchData::CachedAccountSet(Spec()), dir.path());
        theApp.LoadWarehouseTables();
        g_nRights = RIGHTS_ADMIN;
        // One transaction holds all 520,800 rows; without it each single insert would be committed
        // on its own and the set-up would take far longer.
        BenchApp::RawExec("BEGIN");
        // The column name 工资/工时 has to stay in double quotes, or SQL would read the slash as a
        // division.
        BenchApp::CRawStatement process(U("INSERT INTO 工序 (工序编码, 工序类别, 名称, \"工资/工时\", 仓库代号, 半成品工资, 车间号) "
                                          "VALUES (?, ?, ?, ?, ?, ?, ?)"));
        for (int p = 1; p <= kProcesses; ++p)
            process.Exec({p, U("类%1").arg(p % 10), U("工序%1").arg(p), p % 3, BenchData::WarehouseCode(p % 8), 0.5,
                          p % 6});
        // The staff number is padded to four digits: worker 1 becomes G0001, the number NewJobs
        // puts on its jobs.
        BenchApp::CRawStatement worker(U("INSERT INTO 员工 (员工编码, 姓名, 工号, 仓库代号) VALUES (?, ?, ?, ?)"));
        for (int w = 1; w <= kWorkers; ++w)
            worker.Exec({w, U("员工%1").arg(w), U("G%1").arg(w, 4, 10, QLatin1Char('0')), BenchData::WarehouseCode(w % 8)});
        BenchApp::CRawStatement line(U("INSERT INTO 生产明细 (序号, 生产单编码, 产品编码, 产品名称, 数量, 完成情况, 规格, 仓库代号) "
                                       "VALUES (?, ?, ?, ?, ?, '未完成', ?, ?)"));
        for (int l = 1; l <= kLines; ++l)
            line.Exec({l, 1 + l / 4, kLineProduct, U("产品%1").arg(kLineProduct), 1 + l % 5, U("规格%1").arg(l % 7),
                       BenchData::WarehouseCode(l % 8)});
        // The rates 1 and 2 and warehouse 001 are the same figures NewJobs writes into its jobs.
        BenchApp::CRawStatement rate(U("INSERT INTO 产品工序工资 (产品编码, 工序编码, 工时工资, 计件工资, 仓库代号) "
                                       "VALUES (?, ?, 1, 2, '001')"));
        for (int p = 1; p <= kProcesses; ++p)
            rate.Exec({kLineProduct, p});
        // the work records, spread over the lines (none on the line the save uses)
        BenchApp::RawExec(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 500000) "
            "INSERT INTO 工作记录 (工号, 姓名, 生产单序号, 工序编码, 工序名称, \"工资/工时\", 工时, 工资, 派工时间, "
            "产品总数, 合格数, 合格率, 消耗数, \"工资/产品\", 仓库代号, 备注, 成品名称) "
            "SELECT 'G' || (i % 200), '员工', 1 + (i % 19999), 1 + (i % 300), '工序', 1, 1, 3, '2026-01-01 08:00:00', "
            "2, 2, 100, 2, 1, '00' || (1 + i % 8), '生产单', '产品' FROM n");
        // Has to come before the benchmarks run: BM_RawSave issues a BEGIN of its own, which
        // SQLite refuses inside an open transaction.
        BenchApp::RawExec("COMMIT");
        selectedLine = kLines; // no records yet
        // the composition: 20 processes, each with one material
        productName = U("产品%1").arg(kLineProduct);
        // QFile::open does not create missing folders, so the folder has to exist before the file
        // is opened.
        QDir(theApp.m_strDataDir).mkpath(U("产品构成"));
        QString text = productName + U("[%1]\r\n").arg(kLineProduct);
        // Each pass adds two lines, the part indented by one space and its material by two. For p
        // = 1 they are " 件1[101]:1:工序1[1]" and "  料1[201]:2:工序1[1]"; the materials 201 to 220 are
        // the products BM_RawSave takes out of stock as 200 + p.
        for (int p = 1; p <= kSavedJobs; ++p)
            text += U(" 件%1[%2]:1:工序%1[%1]\r\n  料%1[%3]:2:工序%1[%1]\r\n").arg(p).arg(100 + p).arg(200 + p);
        // The name comes out as 产品5[5].txt; BM_RawSelectLine builds the same path by hand, so the
        // two have to change together.
        QFile f(theApp.m_strDataDir + U("产品构成/") + productName + U("[%1].txt").arg(kLineProduct));
        f.open(QIODevice::WriteOnly);
        // The text goes out as GBK, the encoding of the composition files. The file is flushed and
        // closed when f goes out of scope at the end of the constructor, before a benchmark reads
        // it.
        f.write(Gbk::Encode(text));
    }
};

// The first call builds the data. The benchmarks make that call ahead of their loops, which keeps
// the building out of the measured time.
BenchApp::CEnvOnce<Env> TheEnv;

// One opening of the five queries and fills; the counts of lines and jobs shown.
std::pair<int, int> OpenWorkshop(CChoiceGridCtrl (&grids)[4])
{
    CGridBinding lines, processes, workers, jobs;
    // Same order as the caller's grids. The fifth binding, semi, is left out because it has no
    // grid: its query is opened but not filled.
    CGridBinding* b[] = {&lines, &processes, &workers, &jobs};
    for (int i = 0; i < 4; ++i)
        b[i]->m_pGrid = &grids[i];
    lines.Open(*theApp.m_pConnection, WorkshopQueries::OrderLinesSorted(1, g_nRights));
    processes.Open(*theApp.m_pConnection, WorkshopQueries::Processes(g_nRights));
    workers.Open(*theApp.m_pConnection, WorkshopQueries::WorkersSorted(g_nRights));
    jobs.Open(*theApp.m_pConnection, WorkshopQueries::JobsAtOpening(1, g_nRights));
    SqlText none = WorkshopQueries::Products(g_nRights);
    // Makes the query run but return no rows. The text is simply appended, so the SQL from
    // Products has to end inside its WHERE clause; a closing ORDER BY would break the statement.
    none.sql += U(" AND 1=0");
    CGridBinding semi;
    semi.Open(*theApp.m_pConnection, none);
    for (CGridBinding* x : b) {
        x->SetUpColumns();
        x->Fill();
    }
    // The counts are taken before the bindings are cleared below.
    const std::pair<int, int> shown{lines.DataRows(), jobs.DataRows()};
    // The grids belong to the caller and are used again on the next pass, so they are emptied
    // here; this is part of the measured time.
    for (CGridBinding* x : b)
        x->Clear();
    return shown;
}

// Both sides are timed warm: one untimed pass first (the connection's column lists, the
// engine's pages), so that neither pays the first read for the other.
void BM_Opening(benchmark::State& state)
{
    TheEnv();
    CChoiceGridCtrl grids[4];
    OpenWorkshop(grids);
    for (auto _ : state) {
        const auto [lines, jobs] = OpenWorkshop(grids);
        state.counters["lines"] = lines;
        state.counters["jobs"] = jobs;
    }
}

// Runs the same five queries as OpenWorkshop without grids. A query changed there has to be
// changed here, or the ratio compares different work.
std::pair<int, int> RawOpenWorkshop()
{
    SqlText none = WorkshopQueries::Products(g_nRights);
    none.sql += U(" AND 1=0");
    const int lines = BenchApp::RawRows(WorkshopQueries::OrderLinesSorted(1, g_nRights));
    BenchApp::RawRows(WorkshopQueries::Processes(g_nRights));
    BenchApp::RawRows(WorkshopQueries::WorkersSorted(g_nRights));
    const int jobs = BenchApp::RawRows(WorkshopQueries::JobsAtOpening(1, g_nRights));
    BenchApp::RawRows(none);
    return {lines, jobs};
}

void BM_RawOpening(benchmark::State& state)
{
    TheEnv();
    RawOpenWorkshop();
    for (auto _ : state) {
        const auto [lines, jobs] = RawOpenWorkshop();
        state.counters["lines"] = lines;
        state.counters["jobs"] = jobs;
    }
}

void BM_SelectLine(benchmark::State& state)
{
    TheEnv();
    CChoiceGridCtrl grids[2];
    // the columns are set up once, when the screen opens
    CGridBinding jobs, semi;
    jobs.m_pGrid = &grids[0];
    semi.m_pGrid = &grids[1];
    // These two queries just give the grids their columns; the loop opens others on the same
    // bindings without setting up columns again.
    jobs.Open(*theApp.m_pConnection, WorkshopQueries::JobsAtOpening(1, g_nRights));
    jobs.SetUpColumns();
    semi.Open(*theApp.m_pConnection, WorkshopQueries::Product(g_nRights, 0));
    semi.SetUpColumns();
    // the program's first GBK text builds the decoding table once; not a selection's work
    Gbk::Decode(QByteArrayLiteral("\xb2\xfa"));
    for (auto _ : state) {
        jobs.Open(*theApp.m_pConnection, WorkshopQueries::JobsOfLine(1, g_nRights, 100));
        jobs.Fill();
        semi.Open(*theApp.m_pConnection, WorkshopQueries::Product(g_nRights, kLineProduct));
        semi.Fill();
        // Read from disk on each pass, since loading the composition is part of a selection.
        const CBomTree tree = LoadWorkshopComposition(theApp.m_strDataDir, TheEnv().productName,
                                                      QString::number(kLineProduct));
        state.counters["jobs"] = jobs.DataRows();
        state.counters["items"] = double(tree.Items().size());
        jobs.Clear();
        semi.Clear();
    }
}

void BM_RawSelectLine(benchmark::State& state)
{
    TheEnv();
    for (auto _ : state) {
        state.counters["jobs"] = BenchApp::RawRows(WorkshopQueries::JobsOfLine(1, g_nRights, 100));
        BenchApp::RawRows(WorkshopQueries::Product(g_nRights, kLineProduct));
        // the composition parsed by its one reader, as the screen must (without the tree)
        const BomItems items = ReadBomItemsFile(theApp.m_strDataDir + U("产品构成/") + TheEnv().productName
                                                + U("[%1].txt").arg(kLineProduct));
        // The reader returns items and categories in separate lists, so they are added up for the
        // counter.
        state.counters["items"] = double(items.items.size() + items.categories.size());
    }
}

// Makes one job per process of the composition, all for the same worker and line. The process
// codes 1 to 20 match the codes in the composition file.
std::vector<JobSave::Row> NewJobs(qlonglong line)
{
    std::vector<JobSave::Row> rows;
    for (int p = 1; p <= kSavedJobs; ++p) {
        JobRow j = EmptyJobRow();
        j[Job::WorkerNo] = U("G0001");
        j[Job::WorkerName] = U("员工1");
        j[Job::LineKey] = QString::number(line);
        j[Job::ProcessCode] = QString::number(p);
        j[Job::ProcessName] = U("工序%1").arg(p);
        j[Job::HourlyRate] = U("1");
        j[Job::Hours] = U("1");
        // The cells are text, here with leading blanks; the raw insert binds the same wage as the
        // number 5.0.
        j[Job::Wage] = U("  5.00");
        j[Job::DispatchTime] = U("2026-12-15 08:00:00");
        j[Job::Total] = j[Job::Passed] = j[Job::Consumed] = U("2");
        j[Job::PassRate] = U("100");
        j[Job::PieceRate] = U("2");
        j[Job::WarehouseCode] = U("001");
        j[Job::Remark] = U("生产单");
        // Spells out the name of product kLineProduct, so it has to follow a change of that
        // constant.
        j[Job::ProductName] = U("产品5");
        rows.push_back({j, {}});
    }
    return rows;
}

void BM_Save(benchmark::State& state)
{
    TheEnv();
    // Loaded once, outside the measured time. The context keeps just a pointer to it, so it has to
    // outlive the loop.
    const CBomTree tree =
        LoadWorkshopComposition(theApp.m_strDataDir, TheEnv().productName, QString::number(kLineProduct));
    for (auto _ : state) {
        state.PauseTiming();
        // Line numbers start at 20001, past the generated lines, and rise with each save, so a
        // save does not meet jobs of an earlier one.
        std::vector<JobSave::Row> rows = NewJobs(kLines + 1 + TheEnv().round++);
        state.ResumeTiming();
        JobSave::Context ctx;
        ctx.mode = 1;
        ctx.rights = g_nRights;
        ctx.composition = &tree;
        JobSave::Result result;
        const CSaveOutcome out = JobSave::Save(*theApp.m_pConnection, ctx, rows, &result);
        // A refused save could end early and pass for a fast one, so the run is marked as failed
        // with the save's own message.
        if (!out.Saved())
            state.SkipWithError(out.message.toStdString().c_str());
        state.counters["movements"] = result.movements;
    }
}

void BM_RawSave(benchmark::State& state)
{
    TheEnv();
    for (auto _ : state) {
        state.PauseTiming();
        const std::vector<JobSave::Row> rows = NewJobs(kLines + 1 + TheEnv().round++);
        state.ResumeTiming();
        // The five statements are made anew for each save, inside the measured time, and then
        // reused for its 20 jobs.
        BenchApp::CRawStatement insert(
            U("INSERT INTO 工作记录 (工号, 姓名, 生产单序号, 工序编码, 工序名称, \"工资/工时\", 工时, 工资, 派工时间, 产品总数, "
              "合格数, 合格率, 消耗数, \"工资/产品\", 仓库代号, 备注, 成品名称) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
              "?, ?, ?, ?)"));
        BenchApp::CRawStatement product(U("SELECT * FROM 产品 WHERE 产品编码=?"));
        BenchApp::CRawStatement job(U("SELECT * FROM 工作记录 WHERE 生产单序号=? AND 工序编码=? ORDER BY 序号"));
        BenchApp::CRawStatement counts(U("UPDATE 产品 SET 仓库数=仓库数-?, 库存数=库存数-?, 出库数=出库数+? WHERE 产品编码=?"));
        BenchApp::CRawStatement movement(U("INSERT INTO 出入库明细 (日期, 产品编码, 产品名称, 数量, 单位, 理由, 产品编号, 出入库, "
                                           "内部调整, 备注, 仓库名称, 仓库代号, 单价) VALUES (?, ?, ?, ?, ?, '派工出库', ?, "
                                           "'出库', '是', ?, ?, ?, 0)"));
        BenchApp::RawExec("BEGIN");
        // Runs in step with the rows: job p has process code p and takes material 200 + p, so the
        // first job uses product 201.
        int p = 0;
        for (const JobSave::Row& r : rows) {
            ++p;
            const JobRow& j = r.cells;
            // The cells are picked by position, while NewJobs fills them by their Job names. If
            // the order of Job changes, these numbers have to follow, or values land in the wrong
            // columns.
            insert.Exec({j[2], j[3], j[4].toLongLong(), j[5].toLongLong(), j[6], 1.0, 1.0, 5.0, j[10], 2.0, 2.0, 100.0,
                         2.0, 2.0, j[19], j[20], j[21]});
            product.Rows({200 + p});
            // Finds the row inserted just above, as it runs in the same transaction.
            job.Rows({j[4].toLongLong(), p});
            counts.Exec({2.0, 2.0, 2.0, 200 + p});
            movement.Exec({U("2026-12-15"), 200 + p, U("料"), 2.0, U("个"), j[2], U("工序[1]"), U("仓库"), U("001")});
        }
        // The commit is measured too, because writing the data out is part of a save.
        BenchApp::RawExec("COMMIT");
        state.counters["movements"] = p;
    }
}

// The benchmarks run in this order, so the opening and the selection are timed before the saves
// add rows. The fixed iteration counts also make both save benchmarks add the same number of jobs,
// 10 times 20.
BENCHMARK(BM_Opening)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RawOpening)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SelectLine)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_RawSelectLine)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_Save)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_RawSave)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char** argv)
{
    return BenchApp::RunOnEngines(
        argc, argv,
        [](const CTimesReporter& reporter) {
            // The results are looked up by these texts, which have to match the function names
            // registered above.
            std::printf("\nopening (five queries and fills) %.0f ms (goal < 500), ratio to raw %.2f (goal <= 2)\n",
                        reporter.TimeOf("BM_Opening"), reporter.RatioOf("BM_Opening", "BM_RawOpening"));
            std::printf("line selection %.1f ms (goal < 50), ratio to raw %.2f (goal <= 2)\n",
                        reporter.TimeOf("BM_SelectLine"), reporter.RatioOf("BM_SelectLine", "BM_RawSelectLine"));
            std::printf("save of %d jobs with their stock-outs %.1f ms (goal < 50), ratio to raw %.2f (goal <= 2)\n",
                        kSavedJobs, reporter.TimeOf("BM_Save"), reporter.RatioOf("BM_Save", "BM_RawSave"));
        },
        [] { TheEnv.Drop(); });
}
