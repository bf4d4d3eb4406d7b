// Server saves from several workstations at once: 1, 4 and 8 processes, each saving stock-in
// bills and cash sales one after another (a bill of each in turn, 4 lines each) on a working
// copy of the generator's set on the server (with an operation log past its retention, whose
// old rows the saves write over); first every process on products of its own,
// then every process on the same four products. Prints bills per second and the ratio to
// one process, and checks that no unit and no cent is lost: every product's counts and
// per-warehouse row moved by exactly its lines, the cash balance by exactly the sales, and
// no process was shown an error. Each kind of run is made three times and its median
// printed. Goal: 8 processes on different products >= 3x one.
//   parallel_save_bench            (the server of libpq's environment, see BenchData.h)
// A process started with VENDARON_PSAVE_LOCATION set is one workstation.
#include "BenchApp.h"
#include "BenchData.h"
#include "BenchStockBill.h"

#include "core/MessageBox.h"
#include "core/Rights.h"
#include "core/VendaronApp.h"
#include "db/Connection.h"
#include "sales/SalesContinue.h"
#include "sales/SalesSave.h"
#include "save/BillHeader.h"
#include "save/JournalWriter.h"
#include "stock/StockBill.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <vector>

namespace {

BenchData::Spec SmallSpec()
{
    BenchData::Spec s;
    s.products = 2000;
    s.stockRows = 4000;
    s.movements = 20000;
    s.stockBills = 200;
    s.salesBills = 200;
    return s;
}

constexpr int kBillsPerProcess = 200; // half stock-in bills, half cash sales; a run of seconds
constexpr int kLines = 4;
constexpr double kIn = 3, kOut = 1, kPrice = 12.34;
constexpr int kOldLogRows = 2000; // more than the saves of a run
constexpr int kRuns = 3;         // runs of each kind, their median printed

QString Env(const char* name)
{
    return QString::fromUtf8(qgetenv(name));
}

// The products of process `index`: four of its own, or the same four for every process.
QList<qlonglong> ProductsOf(int index, bool same)
{
    QList<qlonglong> codes;
    for (int i = 0; i < kLines; ++i)
        codes << (same ? 101 + i : 201 + index * kLines + i);
    return codes;
}

QString WarehouseOf(qlonglong code)
{
    return g_strWarehouseName[int(code % qMax(1, g_nWarehouseCount))];
}

SalesSaveDoc CashSale(const QList<qlonglong>& codes)
{
    SalesSaveDoc doc;
    doc.mode = QStringLiteral("销售单");
    doc.billCode = SalesContinue::PrepareNext(*theApp.m_pConnection, doc.mode, theApp.m_strUser, QString()).billCode;
    doc.billDate = BenchData::Today().toString(QStringLiteral("yyyy-MM-dd"));
    doc.customer = QStringLiteral("散客");
    doc.docNo = QStringLiteral("P") + doc.billCode;
    doc.credit = false;
    doc.reduceStock = true;
    doc.autoStockOut = true;
    for (const qlonglong code : codes) {
        const int wh = int(code % qMax(1, g_nWarehouseCount));
        SalesSaveLine line;
        line.SetCell(SalesField::Link, doc.billCode);
        line.SetCell(SalesField::Code, QString::number(code));
        line.SetCell(SalesField::Name, QStringLiteral("产品"));
        line.SetCell(SalesField::Qty, QString::number(kOut));
        line.SetCell(SalesField::Unit, QStringLiteral("个"));
        line.SetCell(SalesField::Price, QString::number(kPrice, 'f', 2));
        line.SetCell(SalesField::Place, WarehouseOf(code));
        line.SetCell(SalesField::Settle, QStringLiteral("现金"));
        line.SetCell(SalesField::Customer, doc.customer);
        line.SetCell(SalesField::WarehouseCode, g_strWarehouseCode[wh]);
        line.SetCell(SalesField::Amount, QString::number(kOut * kPrice, 'f', 2));
        doc.lines << line;
        doc.total += kOut * kPrice;
    }
    return doc;
}

// One workstation: its bills, then a line "<first ms> <last ms> <stock bills saved> <sales
// saved> <messages shown>".
int RunWorkstation()
{
    QTemporaryDir home;
    theApp.m_strAppDir = theApp.m_strDataDir = home.path() + QLatin1Char('/');
    theApp.m_pConnection = std::make_unique<CDbConnection>();
    theApp.m_pConnection->Open(Env("VENDARON_PSAVE_LOCATION"));
    theApp.LoadWarehouseTables();
    theApp.m_strUser = QStringLiteral("管理员");
    g_nRights = RIGHTS_ADMIN;
    static int messages = 0;
    static const char* saving = "";
    SetMessageBoxHook([](const QString& text, unsigned type) {
        if ((type & MB_YESNO) == MB_YESNO)
            return int(IDYES);
        ++messages;
        std::fprintf(stderr, "message (%s): %s\n", saving, text.toUtf8().constData());
        return int(IDOK);
    });
    // a save that is not stored is shown its message, as the screen shows it
    CYesQuestions yes;
    const auto Saved = [&](const CSaveOutcome& o) {
        if (o.Saved())
            return 1;
        ++messages;
        std::fprintf(stderr, "message (%s): %s\n", saving, o.message.toUtf8().constData());
        return 0;
    };
    const QList<qlonglong> codes = ProductsOf(Env("VENDARON_PSAVE_INDEX").toInt(), Env("VENDARON_PSAVE_SAME") == "1");
    // every workstation starts saving at the same moment, once all are open
    const qint64 start = Env("VENDARON_PSAVE_START").toLongLong();
    while (QDateTime::currentMSecsSinceEpoch() < start)
        QThread::msleep(2);
    const qint64 first = QDateTime::currentMSecsSinceEpoch();
    int stockBills = 0, sales = 0;
    // VENDARON_PSAVE_TIMES=1: where a workstation's time goes (bill headers, stock bills, sales)
    QElapsedTimer clock;
    clock.start();
    qint64 spent[3] = {0, 0, 0};
    const auto Lap = [&](int what) { spent[what] += clock.nsecsElapsed(); clock.restart(); };
    for (int b = 0; b < kBillsPerProcess; ++b) {
        if (b % 2 == 0) {
            clock.restart();
            StockBillData bill = BenchData::MakeStockInBill(*theApp.m_pConnection, QStringLiteral("PI%1").arg(b), kLines,
                                                            g_nWarehouseCount, [&](int i) { return int(codes[i]); });
            for (int i = 0; i < kLines; ++i) {
                bill.lines[i][SL_QTY] = QString::number(kIn);
                bill.lines[i][SL_WAREHOUSE] = WarehouseOf(codes[i]);
                bill.lines[i][SL_WH_CODE] = g_strWarehouseCode[int(codes[i] % g_nWarehouseCount)];
            }
            Lap(0);
            saving = "stock bill";
            stockBills += Saved(StockBill::Save(theApp.SaveContext(), bill, yes));
            Lap(1);
        } else {
            clock.restart();
            SalesSaveDoc sale = CashSale(codes);
            Lap(0);
            saving = "cash sale";
            sales += Saved(SalesSave::Save(theApp.SaveContext(), sale, yes));
            Lap(2);
        }
    }
    if (Env("VENDARON_PSAVE_TIMES") == QLatin1String("1"))
        std::fprintf(stderr, "times: headers %.1f ms, stock bills %.1f ms, sales %.1f ms a bill\n",
                     spent[0] / 1e6 / kBillsPerProcess, spent[1] / 1e6 / (kBillsPerProcess / 2),
                     spent[2] / 1e6 / (kBillsPerProcess / 2));
    const qint64 last = QDateTime::currentMSecsSinceEpoch();
    std::printf("%lld %lld %d %d %d\n", qlonglong(first), qlonglong(last), stockBills, sales, messages);
    theApp.m_pConnection->Close();
    return 0;
}

struct Figures {
    std::map<qlonglong, std::pair<double, double>> counts; // 仓库数, 库存数
    std::map<qlonglong, double> rows;                      // the per-warehouse rows' sum
    double cash = 0;
};

Figures Read(CDbConnection& conn, const QList<qlonglong>& codes)
{
    Figures f;
    for (const qlonglong c : codes) {
        f.counts[c] = {conn.QueryValue(QStringLiteral("SELECT COALESCE(仓库数,0) FROM 产品 WHERE 产品编码=?"), {c}).toDouble(),
                       conn.QueryValue(QStringLiteral("SELECT COALESCE(库存数,0) FROM 产品 WHERE 产品编码=?"), {c}).toDouble()};
        f.rows[c] = conn.QueryValue(QStringLiteral("SELECT COALESCE(SUM(产品数量),0) FROM 产品仓库分布 WHERE 产品编码=?"), {c})
                        .toDouble();
    }
    f.cash = conn.QueryValue(QStringLiteral("SELECT 现金 FROM 收支明细表0 WHERE 收支类别='合计项'")).toDouble();
    return f;
}

// One run: n processes; returns bills per second (0 when it failed).
double RunOnce(const QString& cached, int n, bool same, bool* exact)
{
    const QString copyName = QStringLiteral("vendaron_psave_%1").arg(QCoreApplication::applicationPid());
    const QString location = BenchData::ServerWorkingCopy(cached, copyName);
    QList<qlonglong> all;
    QSet<qlonglong> seen;
    for (int i = 0; i < n; ++i)
        for (const qlonglong c : ProductsOf(i, same)) {
            if (!seen.contains(c))
                all << c;
            seen.insert(c);
        }
    CDbConnection conn;
    conn.Open(location);
    if (conn.QueryValue(QStringLiteral("SELECT COUNT(*) FROM 收支明细表0 WHERE 收支类别='合计项'")).toInt() == 0)
        CJournalWriter(conn).ResetTotals();
    // an operation log run past its retention, as in a shop's database: every save writes
    // over one of its old rows
    {
        CUnitOfWork work(conn);
        const QString old = BenchData::Today().addDays(-60).toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 08:00:00");
        for (int i = 0; i < kOldLogRows; ++i)
            conn.ExecuteAhead(QStringLiteral("INSERT INTO 操作记录 (日期, 操作员, 操作模块, 操作内容) VALUES (?, '管理员', '入库', '旧')"),
                              {old});
        work.Commit();
    }
    const Figures before = Read(conn, all);
    std::vector<QProcess*> procs;
    QObject owner;
    const qint64 start = QDateTime::currentMSecsSinceEpoch() + 1500 + 250 * n;
    for (int i = 0; i < n; ++i) {
        auto* p = new QProcess(&owner);
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert(QStringLiteral("VENDARON_PSAVE_LOCATION"), location);
        e.insert(QStringLiteral("VENDARON_PSAVE_INDEX"), QString::number(i));
        e.insert(QStringLiteral("VENDARON_PSAVE_START"), QString::number(start));
        e.insert(QStringLiteral("VENDARON_PSAVE_SAME"), same ? QStringLiteral("1") : QStringLiteral("0"));
        p->setProcessEnvironment(e);
        p->start(QCoreApplication::applicationFilePath(), {});
        procs.push_back(p);
    }
    qint64 first = 0, last = 0;
    int saved = 0, messages = 0;
    double cash = 0;
    std::map<qlonglong, double> moved; // what the saved bills moved, product by product
    bool ok = true;
    for (int i = 0; i < n; ++i) {
        QProcess* p = procs[i];
        ok = p->waitForFinished(600000) && p->exitCode() == 0 && ok;
        const QList<QByteArray> f = p->readAllStandardOutput().trimmed().split(' ');
        std::fputs(p->readAllStandardError().constData(), stderr);
        if (f.size() < 5) {
            ok = false;
            continue;
        }
        first = first ? qMin(first, f[0].toLongLong()) : f[0].toLongLong();
        last = qMax(last, f[1].toLongLong());
        saved += f[2].toInt() + f[3].toInt();
        messages += f[4].toInt();
        for (const qlonglong c : ProductsOf(i, same))
            moved[c] += f[2].toInt() * kIn - f[3].toInt() * kOut;
        cash += f[3].toInt() * kLines * kOut * kPrice;
    }
    const Figures after = Read(conn, all);
    *exact = ok && messages == 0 && saved == n * kBillsPerProcess;
    if (!ok || saved != n * kBillsPerProcess)
        std::printf("  %d of %d bills saved\n", saved, n * kBillsPerProcess);
    for (const qlonglong c : all) {
        const double w = after.counts.at(c).first - before.counts.at(c).first;
        const double t = after.counts.at(c).second - before.counts.at(c).second;
        const double r = after.rows.at(c) - before.rows.at(c);
        if (w != moved[c] || t != moved[c] || r != moved[c]) {
            std::printf("  product %lld: 仓库数 %+g, 库存数 %+g, stock rows %+g, saved bills moved %+g\n", c, w, t, r,
                        moved[c]);
            *exact = false;
        }
    }
    if (std::fabs(after.cash - before.cash - cash) >= 0.005) {
        std::printf("  cash %+.2f, expected %+.2f\n", after.cash - before.cash, cash);
        *exact = false;
    }
    conn.Close();
    BenchData::DropServerCopy(copyName);
    if (messages)
        std::printf("  %d messages shown\n", messages);
    return last > first ? saved * 1000.0 / double(last - first) : 0;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    if (!Env("VENDARON_PSAVE_LOCATION").isEmpty())
        return RunWorkstation();
    QString why;
    if (!BenchData::ServerAvailable(&why)) {
        std::printf("parallel saves: no server (%s), skipped\n", why.toUtf8().constData());
        return 0;
    }
    const QString cached = BenchData::CachedServerAccountSet(SmallSpec());
    // VENDARON_PSAVE_RUNS="different:8" (or "same:4", …) runs that one run alone, to watch it
    const QStringList only = Env("VENDARON_PSAVE_RUNS").split(QLatin1Char(':'));
    int failures = 0;
    for (const bool same : {false, true}) {
        double one = 0;
        for (const int n : {1, 4, 8}) {
            if (only.size() == 2
                && (only[0] != (same ? QLatin1String("same") : QLatin1String("different")) || only[1].toInt() != n))
                continue;
            // the median of a few runs, so that one stall of the machine does not decide it
            std::vector<double> rates;
            bool exact = true;
            for (int run = 0; run < kRuns; ++run) {
                bool runExact = false;
                rates.push_back(RunOnce(cached, n, same, &runExact));
                exact = exact && runExact;
            }
            QStringList each;
            for (const double r : rates)
                each << QString::number(r, 'f', 1);
            std::sort(rates.begin(), rates.end());
            const double rate = rates[rates.size() / 2];
            if (n == 1)
                one = rate;
            std::printf("parallel-save/server/%s/%d: %.1f bills/s (%.2fx one process; median of %s), %s\n",
                        same ? "same-4-products" : "different-products", n, rate, one > 0 ? rate / one : 0.0,
                        each.join(QStringLiteral(", ")).toUtf8().constData(),
                        exact ? "no unit and no cent lost" : "NOT EXACT");
            std::fflush(stdout);
            failures += !exact;
        }
    }
    return failures ? 1 : 0;
}
