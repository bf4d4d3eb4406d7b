// The stock list on 100,000 products and 1,000,000 stock movements: the list fill (first
// screen of rows, then the whole list) and 出入库统计 over every product, each against the
// raw engine doing the same work (SQLite, libpq), on the file and on the server. Prints the
// times and the ratios (goals: first rows within 200 ms, whole fill within 3x of the raw
// query; statistics under 10 s and within 3x of raw). 出入库统计 runs as the screen runs it,
// beside the window (the sums read and the rows written on connections of their own, in
// batches of products); its raw side is the same grouped read, then per batch one
// transaction that reads the stored figures of its products and writes the changed ones by
// prepared statements; one raw grouped query of the sums is printed as a second reference.
// The year-end carry-forward has a bench of its own.
// Then, each in a fresh process: the screen opened on the whole list (its longest step on
// the window's thread while the list fills, goal under 100 ms, and the process's peak
// memory, goal under 150 MB) against the raw query of the whole list (its time, as one
// step would take it, and the peak memory of a process that reads it); and 出入库统计 clicked
// on the screen and run from the event loop to the refilled list (its longest step on the
// window's thread, goal under 100 ms).
#include "BenchApp.h"
#include "BenchData.h"
#include "BenchTimes.h"
#include "common/ChoiceGridCtrl.h"
#include "common/DlgItem.h"
#include "core/VendaronApp.h"
#include "stock/StockDlg.h"
#include "stock/StockList.h"
#include "stock/StockStat.h"
#include "stock/StockStatJob.h"
#include "save/StockModel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QVector>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

namespace {

constexpr int kFirstScreen = 80;
// this month up to today
const QString kFrom = BenchData::Today().toString(QStringLiteral("yyyy-M-1"));
const QString kTo = BenchData::Today().toString(QStringLiteral("yyyy-M-d"));

struct StockEnv {
    QTemporaryDir dir;
    QString cached;
    CChoiceGridCtrl grid;
    CStockList list;
    StockEnv()
    {
        cached = BenchData::CachedAccountSet(BenchData::Spec{});
        Reopen();
        g_nRights = RIGHTS_ADMIN;
        list.SetGrid(&grid);
        list.InitRights(g_nRights);
        list.BuildBaseQuery(g_nRights);
        list.LoadFields();
        list.ReadWidthFile(theApp.m_strAppDir + QStringLiteral("库存产品列表宽.txt"), false, true);
        list.SetUpGrid();
    }
    // A fresh copy of the generated account set (the statistics and the carry-forward write).
    void Reopen() { BenchApp::OpenWorkingCopy(cached, dir.path()); }
};

// Made on first use, gone before the application object (its grid is a widget).
StockEnv* g_env = nullptr;

StockEnv& Env()
{
    if (!g_env)
        g_env = new StockEnv;
    return *g_env;
}

using BenchApp::RawRows;

void FirstScreen(benchmark::State& state)
{
    StockEnv& env = Env();
    for (auto _ : state)
        env.list.BeginListFill(env.list.OpeningQuery({}), kFirstScreen);
    env.list.FinishFill();
    state.counters["rows"] = env.list.m_nRows - 1;
}

void FirstScreenRaw(benchmark::State& state)
{
    SqlText q = Env().list.OpeningQuery({});
    q.sql = QStringLiteral("SELECT TOP %1 ").arg(kFirstScreen) + q.sql.mid(7);
    int rows = 0;
    for (auto _ : state)
        rows = RawRows(q);
    state.counters["rows"] = rows;
}

void WholeFill(benchmark::State& state)
{
    StockEnv& env = Env();
    for (auto _ : state) {
        env.list.OpenList(env.list.OpeningQuery({}));
        env.list.FillGrid();
    }
    state.counters["rows"] = env.list.m_nRows - 1;
}

// The list's recordset alone (the data layer's share of the whole fill).
void ListRecordset(benchmark::State& state)
{
    StockEnv& env = Env();
    for (auto _ : state)
        env.list.OpenList(env.list.OpeningQuery({}));
}

void WholeFillRaw(benchmark::State& state)
{
    int rows = 0;
    for (auto _ : state)
        rows = RawRows(Env().list.OpeningQuery({}));
    state.counters["rows"] = rows;
}

// 出入库统计 on the whole list as the screen runs it (beside the window): the sums, the
// recomputed cells and marks, the checks and the batches of writes.
void Statistics(benchmark::State& state)
{
    StockEnv& env = Env();
    int written = 0;
    for (auto _ : state) {
        state.PauseTiming();
        env.Reopen();
        env.list.OpenList(env.list.OpeningQuery({}));
        env.list.FillGrid();
        state.ResumeTiming();
        CStockStatJob job(env.list);
        job.Start(kFrom, kTo);
        job.Finish();
        written = job.Result().rowsWritten;
    }
    state.counters["rows"] = written;
}

// The period's bounds as the raw statements bind them.
const QString kRawFrom = BenchData::Today().toString(QStringLiteral("yyyy-MM-01 00:00:00"));
const QString kRawEnd = BenchData::Today().addDays(1).toString(QStringLiteral("yyyy-MM-dd 00:00:00"));

// The figures the statistics stores for a product: 入库数, 入库金额, 出库数, 出库金额, 上期盘存,
// 仓库数, 库存数 (numbers) and 备注.
struct RawFigures {
    double numbers[7] = {};
    QString remark;
    bool operator==(const RawFigures& o) const
    {
        return std::equal(std::begin(numbers), std::end(numbers), std::begin(o.numbers)) && remark == o.remark;
    }
};
const char* const kRawFields = "入库数, 入库金额, 出库数, 出库金额, 上期盘存, 仓库数, 库存数, 备注";

// A product as the list read it: its figures and what the new ones are made from.
struct RawProduct {
    qlonglong code = 0;
    RawFigures shown;
    double store = 0, ratio2 = 0;
    QString unit;
};

// The list's products read raw (what the job finds in the list's grid).
QVector<RawProduct> RawListedProducts()
{
    QVector<RawProduct> products;
    const SqlText list = Env().list.OpeningQuery({});
    const QString from = list.sql.mid(list.sql.indexOf(QStringLiteral(" FROM ")));
    BenchApp::CRawStatement st(QStringLiteral("SELECT 产品编码, %1, 门店数, 中间单位, 系数2").arg(QString::fromUtf8(kRawFields))
                               + from);
    st.Each(list.params, [&](const QVariantList& row) {
        RawProduct p;
        p.code = row[0].toLongLong();
        for (int i = 0; i < 7; ++i)
            p.shown.numbers[i] = row[i + 1].toDouble();
        p.shown.remark = row[8].toString();
        p.store = row[9].toDouble();
        p.unit = row[10].toString();
        p.ratio2 = row[11].toDouble();
        products << p;
    });
    return products;
}

QString RawArrayElement(const QVariant& v)
{
    if (v.typeId() == QMetaType::Double)
        return QString::number(v.toDouble(), 'g', 17);
    if (v.typeId() == QMetaType::LongLong)
        return QString::number(v.toLongLong());
    QString text = v.toString();
    text.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('"'), QStringLiteral("\\\""));
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// The same work raw: the grouped read of the sums, the new figures of each listed product,
// then per batch of the job's size one transaction that reads the stored figures of its
// products (in lists of 500 codes, as the job) and writes the products whose figures change
// by prepared statements (on the file one UPDATE per product, on the server one UPDATE of
// the batch from arrays).
void StatisticsRaw(benchmark::State& state)
{
    Env();
    const int batchProducts = CStockStatJob::Options().batchProducts;
    const bool server = BenchApp::CurrentEngine() == BenchApp::Engine::Server;
    int written = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Env().Reopen();
        const QVector<RawProduct> listed = RawListedProducts();
        state.ResumeTiming();
        QHash<qlonglong, StockStat::Sums> sums;
        {
            const SqlText q = StockStat::PeriodSumsQuery(BenchData::Today().addDays(1 - BenchData::Today().day()),
                                                         BenchData::Today());
            BenchApp::CRawStatement st(q.sql);
            st.Each({kRawFrom, kRawFrom, kRawFrom, kRawFrom, kRawFrom, kRawFrom, kRawEnd}, [&](const QVariantList& row) {
                StockStat::Sums& s = sums[row[0].toLongLong()];
                s.qtyIn = row[1].toDouble();
                s.amtIn = row[2].toDouble();
                s.qtyOut = row[3].toDouble();
                s.amtOut = row[4].toDouble();
                s.opening = row[5].toDouble() - row[6].toDouble();
            });
        }
        // the products whose figures change, with their new figures
        QVector<QPair<qlonglong, RawFigures>> pending;
        for (const RawProduct& p : listed) {
            const StockStat::Sums s = sums.value(p.code);
            RawFigures f = p.shown;
            f.numbers[0] = s.qtyIn;
            f.numbers[1] = s.amtIn;
            f.numbers[2] = s.qtyOut;
            f.numbers[3] = s.amtOut;
            f.numbers[4] = s.opening;
            const double w = f.numbers[5];
            if (f.numbers[6] != p.store + w)
                f.numbers[6] = p.store + w;
            if (!p.unit.isEmpty())
                f.remark = StockStat::UnitNote(f.remark, p.unit, f.numbers[6], p.ratio2);
            if (!(f == p.shown))
                pending.append({p.code, f});
        }
        written = 0;
        constexpr int kReadChunk = 500;
        std::unique_ptr<BenchApp::CRawStatement> read, readRest, update;
        for (qsizetype b = 0; b < pending.size(); b += batchProducts) {
            const qsizetype bEnd = std::min<qsizetype>(pending.size(), b + batchProducts);
            BenchApp::RawExec("BEGIN");
            QHash<qlonglong, RawFigures> stored;
            for (qsizetype i = b; i < bEnd; i += kReadChunk) {
                const qsizetype n = std::min<qsizetype>(kReadChunk, bEnd - i);
                std::unique_ptr<BenchApp::CRawStatement>& st = n == kReadChunk ? read : readRest;
                if (!st || n != kReadChunk)
                    st = std::make_unique<BenchApp::CRawStatement>(
                        QStringLiteral("SELECT 产品编码, %1 FROM 产品 WHERE 产品编码 IN (").arg(QString::fromUtf8(kRawFields))
                        + QStringList(n, QStringLiteral("?")).join(QLatin1Char(',')) + QLatin1Char(')'));
                QVariantList codes;
                for (qsizetype j = i; j < i + n; ++j)
                    codes << pending[j].first;
                st->Each(codes, [&](const QVariantList& row) {
                    RawFigures& f = stored[row[0].toLongLong()];
                    for (int k = 0; k < 7; ++k)
                        f.numbers[k] = row[k + 1].toDouble();
                    f.remark = row[8].toString();
                });
            }
            if (server) {
                QStringList lists[9];
                for (qsizetype i = b; i < bEnd; ++i) {
                    if (stored.value(pending[i].first) == pending[i].second)
                        continue;
                    lists[0] << QString::number(pending[i].first);
                    for (int k = 0; k < 7; ++k)
                        lists[k + 1] << RawArrayElement(pending[i].second.numbers[k]);
                    lists[8] << RawArrayElement(pending[i].second.remark);
                    ++written;
                }
                if (!update)
                    update = std::make_unique<BenchApp::CRawStatement>(QStringLiteral(
                        "UPDATE 产品 SET 入库数=v.c1, 入库金额=v.c2, 出库数=v.c3, 出库金额=v.c4, 上期盘存=v.c5, 仓库数=v.c6, "
                        "库存数=v.c7, 备注=v.c8 FROM unnest(CAST(? AS _int8), CAST(? AS _float8), "
                        "CAST(? AS _float8), CAST(? AS _float8), CAST(? AS _float8), "
                        "CAST(? AS _float8), CAST(? AS _float8), CAST(? AS _float8), "
                        "CAST(? AS _text)) AS v(k, c1, c2, c3, c4, c5, c6, c7, c8) WHERE 产品编码=v.k"));
                QVariantList arrays;
                for (const QStringList& l : lists)
                    arrays << QLatin1Char('{') + l.join(QLatin1Char(',')) + QLatin1Char('}');
                update->Exec(arrays);
            } else {
                if (!update)
                    update = std::make_unique<BenchApp::CRawStatement>(QStringLiteral(
                        "UPDATE 产品 SET 入库数=?, 入库金额=?, 出库数=?, 出库金额=?, 上期盘存=?, 仓库数=?, 库存数=?, 备注=? "
                        "WHERE 产品编码=?"));
                for (qsizetype i = b; i < bEnd; ++i) {
                    if (stored.value(pending[i].first) == pending[i].second)
                        continue;
                    const RawFigures& f = pending[i].second;
                    update->Exec({f.numbers[0], f.numbers[1], f.numbers[2], f.numbers[3], f.numbers[4], f.numbers[5],
                                  f.numbers[6], f.remark, pending[i].first});
                    ++written;
                }
            }
            BenchApp::RawExec("COMMIT");
        }
    }
    state.counters["rows"] = written;
}

// The same sums in one grouped raw query (a second reference: the read alone).
void StatisticsQueryRaw(benchmark::State& state)
{
    Env();
    BenchApp::CRawStatement st(QStringLiteral(
        "SELECT 产品编码, SUM(CASE WHEN 日期>=? AND 出入库='入库' THEN 数量 END), "
        "SUM(CASE WHEN 日期>=? AND 出入库='入库' THEN 数量*单价 END), "
        "SUM(CASE WHEN 日期>=? AND 出入库='出库' THEN 数量 END), "
        "SUM(CASE WHEN 日期>=? AND 出入库='出库' THEN 数量*单价 END), "
        "SUM(CASE WHEN 日期<? AND 出入库='入库' THEN 数量 WHEN 日期<? AND 出入库='出库' THEN -数量 END) "
        "FROM 出入库明细 WHERE 日期<? GROUP BY 产品编码"));
    int products = 0;
    for (auto _ : state)
        products = st.Rows({kRawFrom, kRawFrom, kRawFrom, kRawFrom, kRawFrom, kRawFrom, kRawEnd});
    state.counters["products"] = products;
}

// The screen on a working copy in dir, opened as the operator opens it, its list filled from
// the event loop; the longest step on the window's thread (ms).
double OpenScreen(CStockDlg& dlg, const QString& dir)
{
    BenchApp::OpenWorkingCopy(BenchData::CachedAccountSet(BenchData::Spec{}), dir);
    g_nRights = RIGHTS_ADMIN;
    dlg.OnInitDialog();
    dlg.show();
    bool started = false;
    return BenchApp::LongestStep([&] {
        started = started || dlg.IsFilling();
        return started && !dlg.IsFilling();
    });
}

// A fresh process: the screen with its whole list, then 出入库统计 clicked and run from the
// event loop to the refilled list; prints the longest step on the window's thread (ms), the
// time of the whole command (ms) and the products written.
QList<double> StatisticsOnScreen()
{
    QTemporaryDir dir;
    CStockDlg dlg;
    OpenScreen(dlg, dir.path());
    qobject_cast<QLineEdit*>(FindDlgItem(&dlg, 1021))->setText(kFrom);
    qobject_cast<QLineEdit*>(FindDlgItem(&dlg, 1022))->setText(kTo);
    QElapsedTimer clock;
    clock.start();
    qobject_cast<QPushButton*>(FindDlgItem(&dlg, 1))->click(); // the click is a step of its own
    double longest = double(clock.nsecsElapsed()) / 1e6;
    if (!dlg.IsStatisticsRunning())
        return {};
    bool ended = false;
    longest = std::max(longest, BenchApp::LongestStep([&] {
                           ended = ended || !dlg.IsStatisticsRunning();
                           return ended && !dlg.IsFilling();
                       }));
    const double total = double(clock.nsecsElapsed()) / 1e6;
    const CStockStatJob::Outcome* done = dlg.StatisticsJob() ? &dlg.StatisticsJob()->Result() : nullptr;
    if (!done || !done->ok || done->abandoned)
        return {};
    return {longest, total, double(done->rowsWritten)};
}

// A fresh process: the screen opened as the operator opens it, its list filled from the
// event loop; prints the longest step (ms) and the peak memory (MB).
QList<double> ScreenInFreshProcess()
{
    QTemporaryDir dir;
    CStockDlg dlg;
    const double longest = OpenScreen(dlg, dir.path());
    if (dlg.m_nRows != BenchData::Spec{}.products + 1)
        return {};
    return {longest, BenchApp::PeakMemoryMb()};
}

// A fresh process that reads the same list through the raw engine: its time and peak memory.
QList<double> RawInFreshProcess()
{
    QTemporaryDir dir;
    BenchApp::OpenWorkingCopy(BenchData::CachedAccountSet(BenchData::Spec{}), dir.path());
    g_nRights = RIGHTS_ADMIN;
    CStockList list;
    list.InitRights(g_nRights);
    list.BuildBaseQuery(g_nRights);
    QElapsedTimer clock;
    clock.start();
    const int rows = RawRows(list.OpeningQuery({}));
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    if (rows != BenchData::Spec{}.products)
        return {};
    return {ms, BenchApp::PeakMemoryMb()};
}

} // namespace

BENCHMARK(FirstScreen)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(FirstScreenRaw)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(WholeFill)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(WholeFillRaw)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(ListRecordset)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(Statistics)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(StatisticsRaw)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(StatisticsQueryRaw)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv)
{
    if (argc > 2 && std::string(argv[1]) == "--fresh")
        return BenchApp::RunChild(argc, argv,
                                  std::string(argv[2]) == "screen"      ? ScreenInFreshProcess
                                  : std::string(argv[2]) == "statistics" ? StatisticsOnScreen
                                                                         : RawInFreshProcess);
    return BenchApp::RunOnEngines(
        argc, argv,
        [](const CTimesReporter& reporter) {
            std::printf("\nFirst screen of %d rows:        %.1f ms, %.2fx the raw query of the same rows (goal < 200 ms)\n",
                        kFirstScreen, reporter.Time("FirstScreen"), reporter.Ratio("FirstScreen", "FirstScreenRaw"));
            std::printf("Whole list in the grid:          %.1f ms, %.2fx the raw query (goal <= 2x)\n", reporter.Time("WholeFill"),
                        reporter.Ratio("WholeFill", "WholeFillRaw"));
            std::printf("  of which the list's recordset: %.1f ms, %.2fx the raw query\n", reporter.Time("ListRecordset"),
                        reporter.Ratio("ListRecordset", "WholeFillRaw"));
            std::printf("出入库统计 over every product:    %.1f ms, %.2fx raw doing the same work (%.1f ms: the grouped read, "
                        "then per batch of %d products one transaction reading their stored figures and writing the "
                        "changed ones by prepared statements) (goal < 10 s, 3x)\n",
                        reporter.Time("Statistics"), reporter.Ratio("Statistics", "StatisticsRaw"),
                        reporter.Time("StatisticsRaw"), CStockStatJob::Options().batchProducts);
            std::printf("  against one raw grouped query of the sums alone (%.1f ms): %.2fx\n",
                        reporter.Time("StatisticsQueryRaw"), reporter.Ratio("Statistics", "StatisticsQueryRaw"));
            if (reporter.Time("Statistics") > 0) {
                const QList<double> onScreen = BenchApp::RunFresh({QStringLiteral("--fresh"), QStringLiteral("statistics")});
                if (onScreen.size() < 3)
                    std::printf("出入库统计 on the screen: failed\n");
                else
                    std::printf("出入库统计 on the screen, longest window step: %.1f ms while the command ran %.1f ms to the "
                                "refilled list, %.0f products written (goal < 100 ms)\n",
                                onScreen[0], onScreen[1], onScreen.value(2));
            }
            BenchApp::ReportFreshScreen();
        },
        [] {
            delete g_env;
            g_env = nullptr;
        });
}
