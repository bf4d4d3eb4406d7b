// Postings of the cash book on a journal of 200,000 rows, on the file and on the server:
// 1,000 postings of mixed kinds (cash income, bank expense, deposit, transfer between banks,
// income and expense in one, loan given), each followed by the reading of today's rows as
// the ledger's day view shows them after a posting. Prints the time per posting, its 95th
// percentile, and the ratio of the write step (the checked posting in its unit of work) to
// the same journal row and totals row written through the engine's own calls (one insert
// and one update in one transaction). Goal: p95 under 50 ms; the write step within 2x.
#include "BenchApp.h"
#include "BenchData.h"
#include "BenchTimes.h"
#include "core/Utf8.h"
#include "core/VendaronApp.h"
#include "db/Recordset.h"
#include "finance/AddIncomeRules.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr int kJournalRows = 200000;
constexpr int kPostings = 1000;

BenchData::Spec JournalSpec()
{
    BenchData::Spec spec;
    spec.products = 100;
    spec.stockRows = 0;
    spec.movements = 0;
    spec.stockBills = 0;
    spec.salesBills = 0;
    spec.categories = 10;
    return spec;
}

struct PostingEnv {
    QTemporaryDir dir;
    std::vector<double> times; // ms per posting with its view
    PostingEnv()
    {
        BenchApp::OpenWorkingCopy(BenchData::CachedAccountSet(JournalSpec()), dir.path());
        const char* names[5] = {"工行", "农行", "建行", "中行", "交行"};
        for (int i = 0; i < 5; ++i)
            theApp.m_strBankName[i] = T(names[i]);
        CDbConnection& conn = *theApp.m_pConnection;
        CUnitOfWork work(conn);
        conn.Execute(T("UPDATE 收支明细表0 SET 现金=100000, 活期=50000, 定期=50000, 信用卡=0, 银行1=0, 银行2=0, "
                       "债权=0, 债务=0, 净资产=200000 WHERE 收支类别='合计项'"));
        // three years of rows up to yesterday, about 180 a day
        const QDateTime start(BenchData::Today().addDays(-3 * 365), QTime(8, 0));
        const qint64 span = qint64(3 * 365 - 1) * 86400;
        for (int i = 0; i < kJournalRows; ++i) {
            const QDateTime at = start.addSecs(span * i / kJournalRows);
            conn.ExecuteAhead(T("INSERT INTO 收支明细表 (日期, 收支类别, 收支名称, 收, 支, 支付方式, 现金, 净资产, 备注) "
                                "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                              {at, i % 2 ? T("支出") : T("收入"), T("名称%1").arg(i % 97), i % 2 ? 0.0 : 10.0,
                               i % 2 ? 10.0 : 0.0, T("现金"), 100000.0, 200000.0, QString()});
        }
        work.Commit();
    }
};

BenchApp::CEnvOnce<PostingEnv> Env;

// The n-th posting of the mix.
CAddIncomeForm Entry(int n)
{
    CAddIncomeForm f;
    const int kind = n % 6;
    f.Open(kind == 2 || kind == 3 ? CAddIncomeForm::Transfer : CAddIncomeForm::Ordinary, theApp.m_strBankName,
           T("bench"), BenchData::Today());
    switch (kind) {
    case 0:
        f.SelectCategory({T("收入"), T("工资")});
        f.ChangeAmount(T("100"));
        break;
    case 1:
        f.ChangeKind(CAddIncomeForm::Expense);
        f.ChangeAccounts(T("工行"), T("现金"));
        f.ChangeAmount(T("30.5"));
        break;
    case 2:
        f.ChangeAccounts(T("工行"), T("现金"));
        f.ChangeAmount(T("500"));
        break;
    case 3:
        f.ChangeAccounts(T("农行"), T("工行"));
        f.ChangeAmount(T("100"));
        break;
    case 4:
        f.SelectCategory({T("有收有支"), T("杂项")});
        f.ChangeAmount(T("100"));
        f.m_strAmount2 = T("40");
        break;
    default:
        f.SelectCategory({T("支出"), T("借款")});
        f.ChooseLoan(0);
        f.ChangeAmount(T("50"));
        break;
    }
    f.Confirmed();
    return f;
}

// Today's rows as the day view reads them.
int TodayRows(CDbConnection& conn)
{
    const QDateTime day(BenchData::Today(), QTime(0, 0));
    CRecordset rs;
    rs.OpenReadOnly(conn, T("SELECT * FROM 收支明细表 WHERE 日期>=? AND 日期<? AND 收支类别<>'合计项' "
                            "ORDER BY 日期,收支编码"),
                    {day, day.addDays(1)});
    int rows = 0;
    for (; !rs.IsEOF(); rs.MoveNext())
        for (int i = 0; i < rs.GetFieldCount(); ++i, ++rows)
            rs.GetValue(i);
    return rows;
}

void PostingWithView(benchmark::State& state)
{
    PostingEnv& env = Env();
    CDbConnection& conn = *theApp.m_pConnection;
    env.times.clear();
    int n = 0, cells = 0;
    for (auto _ : state) {
        const CAddIncomeForm f = Entry(n++);
        QElapsedTimer t;
        t.start();
        CJournalBalances after;
        if (!AddIncome::Post(conn, f, &after)) {
            state.SkipWithError("posting refused");
            break;
        }
        cells = TodayRows(conn);
        env.times.push_back(t.nsecsElapsed() / 1e6);
    }
    state.counters["view_cells"] = cells;
}

// The write step alone.
void PostingWrite(benchmark::State& state)
{
    Env();
    CDbConnection& conn = *theApp.m_pConnection;
    int n = 0;
    for (auto _ : state) {
        const CAddIncomeForm f = Entry(n++);
        if (!AddIncome::Post(conn, f))
            state.SkipWithError("posting refused");
    }
}

// The same two rows through the engine's own calls: one insert of the journal row and one
// update of the totals row in one transaction.
void PostingRaw(benchmark::State& state)
{
    Env();
    BenchApp::CRawStatement insert(
        T("INSERT INTO 收支明细表 (日期, 收支类别, 收支名称, 收, 支, 支付方式, 现金, 活期, 净资产, 备注) "
          "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    BenchApp::CRawStatement update(T("UPDATE 收支明细表0 SET 活期=活期+?, 收=?, 支=?, 日期=?, 收支名称=?, 净资产=? "
                                     "WHERE 收支类别='合计项'"));
    // the totals row read locked, as the writer reads it (the file is locked by the transaction)
    const bool server = BenchApp::CurrentEngine() == BenchApp::Engine::Server;
    BenchApp::CRawStatement lock(server ? T("SELECT * FROM 收支明细表0 WHERE 收支类别='合计项' FOR UPDATE")
                                        : T("SELECT * FROM 收支明细表0 WHERE 收支类别='合计项'"));
    const QString date = BenchData::Today().toString(QStringLiteral("yyyy-MM-dd 10:00:00"));
    for (auto _ : state) {
        BenchApp::RawExec("BEGIN");
        lock.Rows();
        insert.Exec({date, T("支出"), T("支出"), 0.0, 30.5, T("工行"), 100000.0, -30.5, 199969.5, T("工行余额:100")});
        update.Exec({-30.5, 0.0, 30.5, date, T("增加收支"), 199969.5});
        BenchApp::RawExec("COMMIT");
    }
}

} // namespace

BENCHMARK(PostingWithView)->Unit(benchmark::kMillisecond)->Iterations(kPostings);
BENCHMARK(PostingWrite)->Unit(benchmark::kMillisecond)->Iterations(300);
BENCHMARK(PostingRaw)->Unit(benchmark::kMillisecond)->Iterations(300);

int main(int argc, char** argv)
{
    return BenchApp::RunOnEngines(
        argc, argv,
        [](const CTimesReporter& reporter) {
            std::vector<double> times = Env.Made() ? Env.Made()->times : std::vector<double>{};
            double p95 = 0;
            if (!times.empty()) {
                std::sort(times.begin(), times.end());
                p95 = times[std::min(times.size() - 1, size_t(times.size() * 0.95))];
            }
            const double raw = reporter.TimeOf("PostingRaw");
            std::printf("\nPosting with today's view on a journal of %d rows: %.2f ms each, p95 %.2f ms (goal < 50 ms); "
                        "write step %.2f ms, %.2fx the raw insert and update (goal 2x)\n",
                        kJournalRows, reporter.TimeOf("PostingWithView"), p95, reporter.TimeOf("PostingWrite"),
                        raw == 0 ? 0.0 : reporter.TimeOf("PostingWrite") / raw);
        },
        [] { Env.Drop(); });
}
