// Several workstations on one server database, each its own process: this test program
// started again with a role (VENDARON_WS_ROLE) runs one workstation.
//   online  logs in, saves a sales bill, and waits to see the other's bill and online mark
//   stock   moves the stock of ten products many times, each move one read-modify-write
#include "ServerFixture.h"

#include "core/HomeViewRules.h"
#include "core/LoginService.h"
#include "core/Operators.h"
#include "core/Passwords.h"
#include "db/Recordset.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <map>

namespace {

// Runs several processes against one server database and checks that they see each other's work
// and lose no update. A WorkstationsTest test prepares the database, starts this same program
// through StartWorkstation and waits for it in Finish; in the child, Workstation.Role reads its
// orders through Env and runs RunOnline or RunStock. The child answers with its exit code and
// output, and in the stock role also with a file of the moves it made. An unset variable reads as
// an empty text, by which Workstation.Role knows an ordinary run and skips itself.
QString Env(const char* name)
{
    return QString::fromUtf8(qgetenv(name));
}

// Starts this program as one workstation; the environment says what it does.
QProcess* StartWorkstation(QObject* parent, const QMap<QString, QString>& env)
{
    // The parent object owns the process: when it goes, QProcess kills a child still running, so a
    // test that returns early leaves none behind.
    auto* p = new QProcess(parent);
    // setProcessEnvironment replaces the whole environment, so the child's variables are added to
    // a copy of this program's own.
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    for (auto it = env.begin(); it != env.end(); ++it)
        e.insert(it.key(), it.value());
    p->setProcessEnvironment(e);
    p->setProcessChannelMode(QProcess::MergedChannels);
    // Without the filter the child would run the whole program, including the tests that start
    // children.
    p->start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=Workstation.Role"),
                                                        QStringLiteral("--gtest_brief=1")});
    return p;
}

// A workstation that has not ended by then hangs: generous, because a loaded two-core machine
// running the sanitized programs side by side is many times slower than a desk.
constexpr int kHangMs = 300000;

// True only if the child ended by itself with code 0. A failed check in the child makes its exit
// code non-zero, so it fails the parent too. The output is collected even after a timeout, for the
// parent's message.
bool Finish(QProcess* p, int ms, QString* output)
{
    const bool done = p->waitForFinished(ms);
    *output = QString::fromUtf8(p->readAll());
    if (!done)
        p->kill();
    return done && p->exitStatus() == QProcess::NormalExit && p->exitCode() == 0;
}

// The test runs before the clock is read, so it is tried at least once, and once more after a
// sleep that passed the limit. A slow test is not cut short.
bool SeenWithin(int ms, const std::function<bool()>& test)
{
    QElapsedTimer t;
    t.start();
    while (!test()) {
        if (t.elapsed() > ms)
            return false;
        QThread::msleep(50);
    }
    return true;
}

// Queries anew on each call, so that polling picks up bills committed in the meantime.
bool BillExists(CDbConnection& conn, const QString& number)
{
    CRecordset rs;
    rs.OpenReadOnly(conn, QStringLiteral("SELECT * FROM 销货单 WHERE 单据编号=?"), {number});
    return !rs.IsEOF();
}

// ---- the roles --------------------------------------------------------------------------

void RunOnline()
{
    const QString me = Env("VENDARON_WS_USER"), other = Env("VENDARON_WS_OTHER");
    // The parent's setting does not reach a new process, so it is made here again.
    Passwords::UseMinimalStrengthForTests(true);
    // Nobody can answer a box in this process, so a box counts as a failure and gets IDOK.
    SetMessageBoxHook([](const QString& text, unsigned) {
        ADD_FAILURE() << text.toStdString();
        return IDOK;
    });
    // Has to come before StartupBeforeLogin: this role is given no server name, only a home folder
    // prepared by PointAt.
    theApp.m_strAppDir = Env("VENDARON_WS_HOME");
    ASSERT_TRUE(theApp.StartupBeforeLogin());
    CDbConnection& conn = *theApp.m_pConnection;
    ASSERT_TRUE(conn.IsServer());
    // the second workstation logs in once the first is online (a login marks the operators
    // listed before the one logging in offline)
    if (Env("VENDARON_WS_WAIT") == QLatin1String("1")) {
        // Half of kHangMs, so that a wait that runs out can still be reported before the parent
        // gives up.
        ASSERT_TRUE(SeenWithin(kHangMs / 2, [&] { return HomeViewRules::OnlineOperatorsText(conn, true).contains(other); }));
    }
    CLoginService login(theApp);
    const CLoginService::Result r = login.Login(me, QStringLiteral("907281"));
    ASSERT_EQ(r.status, CLoginService::Status::Ok) << r.message.toStdString();
    {
        CUnitOfWork work(conn);
        CRecordset rs;
        rs.Open(conn, QStringLiteral("SELECT * FROM 销货单 where false"));
        rs.AddNew();
        // The number is built from the user name (甲 saves 甲-1), so the other workstation and the
        // parent know it without being told.
        rs.SetValue(QStringLiteral("单据编号"), me + QStringLiteral("-1"));
        rs.SetValue(QStringLiteral("经手人"), me);
        rs.SetValue(QStringLiteral("应收金额"), 100.0);
        rs.Update();
        work.Commit();
    }
    EXPECT_TRUE(SeenWithin(kHangMs / 2, [&] { return BillExists(conn, other + QStringLiteral("-1")); }));
    EXPECT_TRUE(SeenWithin(kHangMs / 2, [&] {
        const QString online = HomeViewRules::OnlineOperatorsText(conn, true);
        return online.contains(me) && online.contains(other);
    }));
    // The connection is closed without a logout here: the parent still expects both operators
    // online after the processes have ended.
    theApp.m_pConnection->Close();
}

// Makes each move in a transaction of its own and writes the net sum per product, committed moves
// only, for the parent to add to the starting stock.
void RunStock()
{
    CDbConnection conn;
    conn.Open(ServerSets::Location(Env("VENDARON_WS_SERVER"), QString()));
    const int seed = Env("VENDARON_WS_SEED").toInt();
    const int moves = Env("VENDARON_WS_MOVES").toInt();
    QVector<qlonglong> keys;
    for (const QString& k : Env("VENDARON_WS_KEYS").split(QLatin1Char(',')))
        keys << k.toLongLong();
    std::map<qlonglong, double> moved;
    int retries = 0;
    for (int i = 0; i < moves; ++i) {
        const qlonglong key = keys[(seed + i) % keys.size()];
        // Seed 3 starts with product index 3 and +4, then index 4 and -1. With ten products and
        // 250 moves, a product keeps its sign within one process, so its moves do not cancel out:
        // seed 0 gives product 0 thirteen times +1 and twelve times +3, 49 in all.
        const double delta = double((seed + i) % 4 + 1) * (i % 2 ? -1 : 1);
        for (;;) {
            try {
                CUnitOfWork work(conn);
                CRecordset rs;
                rs.Open(conn, QStringLiteral("SELECT * FROM 产品 WHERE 产品编码=?"), {key});
                ASSERT_FALSE(rs.IsEOF());
                // The new stock is computed here from the value read, so a change by another
                // process in between would be overwritten if the conflict went unnoticed.
                rs.SetValue(QStringLiteral("仓库数"), rs.GetValue(QStringLiteral("仓库数")).toDouble() + delta);
                rs.Update();
                rs.Close();
                work.Commit();
                break;
            } catch (const CDbException& e) {
                // another workstation changed the row first, or the server chose this
                // transaction to give way: the whole move again
                const QString why = e.Description();
                // Conflicts are told apart by the text of the error alone; any other error fails
                // the role at once. Each new attempt opens a new unit and reads the stock again.
                const bool retry = why.contains(QStringLiteral("其他用户修改")) || why.contains(QLatin1String("could not serialize"))
                                || why.contains(QLatin1String("deadlock"));
                ASSERT_TRUE(retry) << why.toStdString();
                // Counts the retries of all moves together, so processes that block each other
                // forever end in a failure.
                ASSERT_LT(++retries, 10000);
            }
        }
        // Reached only after the commit, so an attempt that was rolled back is not counted.
        moved[key] += delta;
    }
    QByteArray out;
    // 17 significant digits bring a double back unchanged.
    for (const auto& [key, sum] : moved)
        out += QByteArray::number(key) + ' ' + QByteArray::number(sum, 'g', 17) + '\n';
    QFile f(Env("VENDARON_WS_OUT"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(out);
    conn.Close();
}

class WorkstationsTest : public ServerFixture {};

} // namespace

TEST(Workstation, Role)
{
    const QString role = Env("VENDARON_WS_ROLE");
    if (role.isEmpty())
        GTEST_SKIP() << "one workstation of the multi-process tests";
    // Must be set before a role opens a database, and match the parent's prefix, or the child
    // would look for other databases.
    ServerSets::SetDatabasePrefix(Env("VENDARON_WS_PREFIX"));
    if (role == QLatin1String("online"))
        RunOnline();
    else if (role == QLatin1String("stock"))
        RunStock();
    else
        FAIL() << role.toStdString();
}

TEST_F(WorkstationsTest, TwoWorkstationsSeeEachOtherOnlineAndEachOthersBills)
{
    Passwords::UseMinimalStrengthForTests(true);
    PointAt(m_home, m_server);
    ASSERT_TRUE(theApp.StartupBeforeLogin());
    CDbConnection& conn = *theApp.m_pConnection;
    Operators::SeedAdministrator(conn, theApp.m_strDataDir);
    ASSERT_EQ(Operators::Add(conn, QStringLiteral("甲"), 1, theApp.m_strDataDir), QString());
    ASSERT_EQ(Operators::Add(conn, QStringLiteral("乙"), 1, theApp.m_strDataDir), QString());

    // A home folder for each process, so they share only the server. Both outlive the processes,
    // since owner is declared later and destroyed first.
    CTempHome homeA, homeB;
    PointAt(homeA, m_server);
    PointAt(homeB, m_server);
    QObject owner;
    const QMap<QString, QString> common{{QStringLiteral("VENDARON_WS_ROLE"), QStringLiteral("online")},
                                        {QStringLiteral("VENDARON_WS_PREFIX"), m_prefix}};
    QMap<QString, QString> a = common, b = common;
    // 乙 comes after 甲 in the operator table, so 乙 logs in first
    a.insert(QStringLiteral("VENDARON_WS_HOME"), homeA.Dir());
    a.insert(QStringLiteral("VENDARON_WS_USER"), QStringLiteral("乙"));
    a.insert(QStringLiteral("VENDARON_WS_OTHER"), QStringLiteral("甲"));
    b.insert(QStringLiteral("VENDARON_WS_HOME"), homeB.Dir());
    b.insert(QStringLiteral("VENDARON_WS_USER"), QStringLiteral("甲"));
    b.insert(QStringLiteral("VENDARON_WS_OTHER"), QStringLiteral("乙"));
    // Only 甲 waits: it sees 乙 online, then logs in, which marks only operators listed before 甲 as
    // offline. The other way round, 乙 would mark 甲 offline.
    b.insert(QStringLiteral("VENDARON_WS_WAIT"), QStringLiteral("1"));
    // Both must be started before either is waited for, since each looks for the other's bill
    // before it ends.
    QProcess* pa = StartWorkstation(&owner, a);
    QProcess* pb = StartWorkstation(&owner, b);
    QString outA, outB;
    EXPECT_TRUE(Finish(pa, kHangMs, &outA)) << outA.toStdString();
    EXPECT_TRUE(Finish(pb, kHangMs, &outB)) << outB.toStdString();
    EXPECT_TRUE(BillExists(conn, QStringLiteral("甲-1")));
    EXPECT_TRUE(BillExists(conn, QStringLiteral("乙-1")));
    const QString online = HomeViewRules::OnlineOperatorsText(conn, true);
    EXPECT_TRUE(online.contains(QStringLiteral("甲")) && online.contains(QStringLiteral("乙"))) << online.toStdString();
}

TEST_F(WorkstationsTest, EightWorkstationsMovingTheSameStockLoseNoUpdate)
{
    // 2,000 moves of ten products by eight processes at once: enough for any lost update to show
    constexpr int kWorkstations = 8, kMoves = 250, kProducts = 10;
    ServerSets::Create(m_server, QString());
    CDbConnection conn;
    conn.Open(ServerSets::Location(m_server, QString()));
    QStringList keys;
    for (int i = 0; i < kProducts; ++i) {
        CRecordset rs;
        rs.Open(conn, QStringLiteral("SELECT * FROM 产品 where false"));
        rs.AddNew();
        rs.SetValue(QStringLiteral("产品名称"), QStringLiteral("沙发%1").arg(i));
        rs.SetValue(QStringLiteral("仓库数"), 1000.0);
        rs.Update();
        // The key is not set above; it is read back from the row after Update.
        keys << rs.GetValue(QStringLiteral("产品编码")).toString();
    }
    QObject owner;
    QVector<QProcess*> procs;
    for (int w = 0; w < kWorkstations; ++w)
        procs << StartWorkstation(&owner, {{QStringLiteral("VENDARON_WS_ROLE"), QStringLiteral("stock")},
                                           {QStringLiteral("VENDARON_WS_PREFIX"), m_prefix},
                                           {QStringLiteral("VENDARON_WS_SERVER"), m_server},
                                           {QStringLiteral("VENDARON_WS_SEED"), QString::number(w)},
                                           {QStringLiteral("VENDARON_WS_MOVES"), QString::number(kMoves)},
                                           {QStringLiteral("VENDARON_WS_KEYS"), keys.join(QLatin1Char(','))},
                                           {QStringLiteral("VENDARON_WS_OUT"), m_home.File(QString::number(w))}});
    std::map<qlonglong, double> expected;
    for (const QString& k : keys)
        expected[k.toLongLong()] = 1000.0;
    for (int w = 0; w < kWorkstations; ++w) {
        QString out;
        // The child writes its file last, so it may be read only after a good end.
        ASSERT_TRUE(Finish(procs[w], kHangMs, &out)) << out.toStdString();
        // The file ends with a line break, so split gives an empty last piece, which is skipped.
        for (const QByteArray& line : m_home.ReadBytes(QString::number(w)).split('\n'))
            if (!line.isEmpty())
                expected[line.split(' ')[0].toLongLong()] += line.split(' ')[1].toDouble();
    }
    // All moves are whole numbers, so the sums are exact and a difference means a lost or doubled
    // move.
    for (const auto& [key, count] : expected)
        EXPECT_DOUBLE_EQ(conn.QueryValue(QStringLiteral("SELECT 仓库数 FROM 产品 WHERE 产品编码=?"), {key}).toDouble(),
                         count)
            << key;
    conn.Close();
}
