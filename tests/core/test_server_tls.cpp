// The connection to the server leaves TLS and the check of the server to libpq's
// environment: a false server on the server's address that offers no TLS and asks for the
// password in clear text gets no password when the administrator asks for TLS
// (PGSSLMODE=require) or for channel binding (PGCHANNELBINDING=require). A server that fails
// the check is named as such, and a connection that ends up without TLS is noted for the
// administrator.
#include "core/ServerSets.h"
#include "db/Connection.h"
#include "db/DbErrors.h"
#include "db/DbOpen.h"
#include "db/PgEngine.h"
#include "support/TempHome.h"
#include "support/TestEngine.h"

#include <QByteArray>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <thread>

namespace {

// A listener on 127.0.0.1 for one connection at a time, served by talk (which closes the
// connection) on a thread of its own, for at most a few seconds.
class Listener {
public:
    explicit Listener(std::function<void(int fd)> talk) : m_talk(std::move(talk))
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (m_listen < 0 || ::bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0
            || ::listen(m_listen, 4) != 0)
            return;
        socklen_t len = sizeof addr;
        ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &len);
        m_port = ntohs(addr.sin_port);
        m_thread = std::thread([this] {
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (!m_stop && std::chrono::steady_clock::now() < until) {
                pollfd p{m_listen, POLLIN, 0};
                if (::poll(&p, 1, 100) <= 0)
                    continue;
                const int fd = ::accept(m_listen, nullptr, nullptr);
                if (fd >= 0)
                    m_talk(fd); // closes fd
            }
        });
    }
    ~Listener()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        if (m_listen >= 0)
            ::close(m_listen);
    }
    int Port() const { return m_port; }

private:
    std::function<void(int fd)> m_talk;
    int m_listen = -1;
    int m_port = 0;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
};

bool ReadExactly(int fd, char* buf, size_t n)
{
    size_t got = 0;
    while (got < n) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 3000) <= 0)
            return false;
        const ssize_t r = ::read(fd, buf + got, n - got);
        if (r <= 0)
            return false;
        got += size_t(r);
    }
    return true;
}

bool IsEncryptionRequest(const char* head)
{
    const quint32 code = (quint32(quint8(head[4])) << 24) | (quint32(quint8(head[5])) << 16)
                       | (quint32(quint8(head[6])) << 8) | quint32(quint8(head[7]));
    return head[0] == 0 && head[1] == 0 && head[2] == 0 && head[3] == 8 && (code == 80877103 || code == 80877104);
}

// A server without TLS that asks for a clear-text password, and notes whether a password
// came.
class FalseServer {
public:
    FalseServer() : m_listener([this](int fd) { Talk(fd); }) {}
    int Port() const { return m_listener.Port(); }
    bool GotPassword() const { return m_password; }
    bool GotStartup() const { return m_startup; }

private:
    void Talk(int fd)
    {
        char head[8];
        bool ok = ReadExactly(fd, head, 8);
        while (ok && IsEncryptionRequest(head)) // TLS or GSS request: declined
            ok = ::write(fd, "N", 1) == 1 && ReadExactly(fd, head, 8);
        const quint32 len = (quint32(quint8(head[0])) << 24) | (quint32(quint8(head[1])) << 16)
                          | (quint32(quint8(head[2])) << 8) | quint32(quint8(head[3]));
        QByteArray rest(ok && len >= 8 && len <= 10000 ? int(len - 8) : 0, '\0');
        if (ok && len >= 8 && len <= 10000 && ReadExactly(fd, rest.data(), size_t(rest.size()))) {
            m_startup = true;
            // AuthenticationCleartextPassword
            const char ask[] = {'R', 0, 0, 0, 8, 0, 0, 0, 3};
            char type = 0;
            if (::write(fd, ask, sizeof ask) == ssize_t(sizeof ask) && ReadExactly(fd, &type, 1) && type == 'p')
                m_password = true;
        }
        ::close(fd);
    }

    std::atomic<bool> m_password{false};
    std::atomic<bool> m_startup{false};
    Listener m_listener; // last: its thread ends before the flags go
};

// Sets environment variables for one test and restores them.
class ScopedEnv {
public:
    ScopedEnv(std::initializer_list<std::pair<const char*, const char*>> values)
    {
        for (const auto& [name, value] : values) {
            m_saved.push_back({name, qgetenv(name), qEnvironmentVariableIsSet(name)});
            if (value)
                qputenv(name, value);
            else
                qunsetenv(name);
        }
    }
    ~ScopedEnv()
    {
        for (const auto& s : m_saved) {
            if (s.set)
                qputenv(s.name, s.value);
            else
                qunsetenv(s.name);
        }
    }

private:
    struct Saved {
        const char* name;
        QByteArray value;
        bool set;
    };
    std::vector<Saved> m_saved;
};

bool Connects(int port)
{
    const QString info = ServerSets::Conninfo(QStringLiteral("127.0.0.1:%1").arg(port), QStringLiteral("qelvo"));
    try {
        CPgEngine engine(info);
        return true;
    } catch (const CDbException&) {
        return false;
    }
}

// A server certificate for 127.0.0.1 and an unrelated one, made once for these tests.
const char kServerCert[] = R"(-----BEGIN CERTIFICATE-----
MIIBkDCCATagAwIBAgIUJ9Vgn7xBA7l3C6EhYKoTThJTdjkwCgYIKoZIzj0EAwIw
FDESMBAGA1UEAwwJMTI3LjAuMC4xMCAXDTI2MTIxNjA1MzY0NFoYDzIxMjYxMTIy
MDUzNjQ0WjAUMRIwEAYDVQQDDAkxMjcuMC4wLjEwWTATBgcqhkjOPQIBBggqhkjO
PQMBBwNCAATA2H3kagj2YdoQA5HP8Ac7gXy4/IQLFj4GptvHDgGdsNG4e5Gc5lbR
4z40xjyDSUVvZmS5k1eyQZEEH13pDIh7o2QwYjAdBgNVHQ4EFgQUZQP5XvKtZDne
blvbUnGlm1R2lr4wHwYDVR0jBBgwFoAUZQP5XvKtZDneblvbUnGlm1R2lr4wDwYD
VR0TAQH/BAUwAwEB/zAPBgNVHREECDAGhwR/AAABMAoGCCqGSM49BAMCA0gAMEUC
IF8ySbvO1o1qKfcvb1INMeUDNkQlQnDOx/Le+EB95IutAiEAl4hH0+mjJxYM3A/8
mrnWCF3gjPvPBcMw/HfQgO9Xpks=
-----END CERTIFICATE-----
)";
const char kServerKey[] = R"(-----BEGIN PRIVATE KEY-----
MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQgAC6m89YbNwU+Ljds
ITcwUWzWZa3WaASL0RvZMiBoXmuhRANCAATA2H3kagj2YdoQA5HP8Ac7gXy4/IQL
Fj4GptvHDgGdsNG4e5Gc5lbR4z40xjyDSUVvZmS5k1eyQZEEH13pDIh7
-----END PRIVATE KEY-----
)";
const char kOtherCert[] = R"(-----BEGIN CERTIFICATE-----
MIIBfTCCASOgAwIBAgIUFPblzTQwaYMvgO69dHxFqSXevV8wCgYIKoZIzj0EAwIw
EzERMA8GA1UEAwwIT3RoZXIgQ0EwIBcNMjYxMjE2MDUzNjQ0WhgPMjEyNjExMjIw
NTM2NDRaMBMxETAPBgNVBAMMCE90aGVyIENBMFkwEwYHKoZIzj0CAQYIKoZIzj0D
AQcDQgAErZZU5UjQKQXZ6XswlZIzQr3LRgb5bfiIDUF3bpPfJqORn7BQy8GVoFbE
6IGsmfsyfzMYXkxEWsz1od1Rgb1YfKNTMFEwHQYDVR0OBBYEFNNx5wikf/Un5/Pd
IkBE2v1Ba3zEMB8GA1UdIwQYMBaAFNNx5wikf/Un5/PdIkBE2v1Ba3zEMA8GA1Ud
EwEB/wQFMAMBAf8wCgYIKoZIzj0EAwIDSAAwRQIgKI1ZudJNiNGsCYxBdJ31vwCx
6QvFWZEJ8gthCZD9OHoCIQC8IE9kdaFUceCuWBhjGzEYlhWf9vFIcjd5l+KELQAs
rg==
-----END CERTIFICATE-----
)";

// A server that agrees to TLS and shows the certificate above, then says nothing more.
void TalkTls(int fd)
{
    char head[8];
    if (ReadExactly(fd, head, 8) && IsEncryptionRequest(head) && ::write(fd, "S", 1) == 1) {
        QSslSocket tls;
        tls.setSocketDescriptor(fd);
        tls.setLocalCertificate(QSslCertificate(QByteArray(kServerCert)));
        tls.setPrivateKey(QSslKey(QByteArray(kServerKey), QSsl::Ec));
        tls.startServerEncryption();
        tls.waitForEncrypted(3000);
        tls.waitForReadyRead(1000);
        tls.abort();
        return; // the socket closed the descriptor
    }
    ::close(fd);
}

// Passes a connection on to the test server's local socket after declining encryption: a
// server reached over the network without TLS. The relay ends after 5 s of silence, or at
// once when cut (may be null) is set.
void RelayToTheTestServer(int fd, const std::atomic<bool>* cut)
{
    char head[8];
    bool ok = ReadExactly(fd, head, 8);
    while (ok && IsEncryptionRequest(head))
        ok = ::write(fd, "N", 1) == 1 && ReadExactly(fd, head, 8);
    const QByteArray socketPath = qgetenv("PGHOST") + "/.s.PGSQL." + qgetenv("PGPORT");
    const int up = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, socketPath.constData(), sizeof addr.sun_path - 1);
    if (ok && up >= 0 && ::connect(up, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0
        && ::write(up, head, 8) == 8) {
        char buf[8192];
        auto silentSince = std::chrono::steady_clock::now();
        while (!(cut && *cut) && std::chrono::steady_clock::now() - silentSince < std::chrono::seconds(5)) {
            pollfd p[2] = {{fd, POLLIN, 0}, {up, POLLIN, 0}};
            const int ready = ::poll(p, 2, 10);
            if (ready < 0)
                break;
            if (ready == 0)
                continue;
            silentSince = std::chrono::steady_clock::now();
            const int from = (p[0].revents & (POLLIN | POLLHUP)) ? fd : up;
            const int to = from == fd ? up : fd;
            const ssize_t n = ::read(from, buf, sizeof buf);
            if (n <= 0 || ::write(to, buf, size_t(n)) != n)
                break;
        }
    }
    if (up >= 0)
        ::close(up);
    ::close(fd);
}

void TalkPlainRelay(int fd)
{
    RelayToTheTestServer(fd, nullptr);
}

// A relay to the test server, as above, until Cut() drops every connection at once: the
// server lost as a machine or a network that dies loses it, with no word from the server.
class CutRelay {
public:
    CutRelay()
        : m_listener([this](int fd) {
              ++m_open;
              RelayToTheTestServer(fd, &m_cut);
              --m_open;
          })
    {
    }
    int Port() const { return m_listener.Port(); }
    // Drops the connections and returns once they are closed.
    void Cut()
    {
        m_cut = true;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (m_open > 0 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }

private:
    std::atomic<bool> m_cut{false};
    std::atomic<int> m_open{0};
    Listener m_listener; // last: its thread ends before the flags go
};

// Connects to 127.0.0.1:port; the failure's kind and text, or Other and "" when it connects.
std::pair<DbErrorKind, QString> ConnectFailure(int port, const QString& dbname = QStringLiteral("qelvo"))
{
    try {
        CPgEngine engine(QStringLiteral("host=127.0.0.1 port=%1 dbname=%2 connect_timeout=5").arg(port).arg(dbname));
        return {DbErrorKind::Other, QString()};
    } catch (const CDbException& e) {
        return {e.Kind(), e.Description()};
    }
}

} // namespace

TEST(ServerTlsTest, TheConnectionTextLeavesTlsToTheEnvironment)
{
    const QString info = ServerSets::Conninfo(QStringLiteral("192.168.1.10:5432"), QStringLiteral("qelvo"));
    EXPECT_FALSE(info.contains(QLatin1String("sslmode")));
    EXPECT_FALSE(info.contains(QLatin1String("channel_binding")));
}

TEST(ServerTlsTest, AServerWithoutTlsGetsNoPasswordWhenTlsIsRequired)
{
    ScopedEnv env({{"PGSSLMODE", "require"}, {"PGCHANNELBINDING", nullptr}, {"PGPASSWORD", "geheim"},
                   {"PGSERVICE", nullptr}, {"PGGSSENCMODE", "disable"}});
    FalseServer server;
    ASSERT_GT(server.Port(), 0);
    EXPECT_FALSE(Connects(server.Port()));
    EXPECT_FALSE(server.GotStartup());
    EXPECT_FALSE(server.GotPassword());
}

TEST(ServerTlsTest, AClearTextPasswordRequestGetsNothingWhenChannelBindingIsRequired)
{
    ScopedEnv env({{"PGSSLMODE", nullptr}, {"PGCHANNELBINDING", "require"}, {"PGPASSWORD", "geheim"},
                   {"PGSERVICE", nullptr}, {"PGGSSENCMODE", "disable"}});
    FalseServer server;
    ASSERT_GT(server.Port(), 0);
    EXPECT_FALSE(Connects(server.Port()));
    EXPECT_FALSE(server.GotPassword());
}

TEST(ServerTlsTest, WithoutEitherTheFalseServerWouldGetThePassword)
{
    // what the settings above guard against: libpq's default answers a clear-text request
    ScopedEnv env({{"PGSSLMODE", nullptr}, {"PGCHANNELBINDING", nullptr}, {"PGPASSWORD", "geheim"},
                   {"PGSERVICE", nullptr}, {"PGGSSENCMODE", "disable"}});
    FalseServer server;
    ASSERT_GT(server.Port(), 0);
    EXPECT_FALSE(Connects(server.Port()));
    EXPECT_TRUE(server.GotPassword());
}

// A server whose certificate the workstation cannot verify (the wrong root certificate, none
// where one is required, a server that will not encrypt): its own message, that the server
// may not be the real one, to check root.crt and not to go on; not the advice about .pgpass.
TEST(ServerTlsTest, ACertificateFailureSaysTheServerCouldNotBeVerified)
{
    CTempHome home;
    home.WriteBytes("other.crt", kOtherCert);
    home.WriteBytes("server.crt", kServerCert);
    Listener tls(TalkTls);
    FalseServer plain;
    ASSERT_GT(tls.Port(), 0);
    struct Case {
        const char* what;
        QByteArray root;
        int port;
    } cases[] = {
        {"another root certificate", home.File("other.crt").toLocal8Bit(), tls.Port()},
        {"no root certificate file", home.File("missing.crt").toLocal8Bit(), tls.Port()},
        {"a server that will not encrypt", home.File("server.crt").toLocal8Bit(), plain.Port()},
    };
    for (const Case& c : cases) {
        ScopedEnv env({{"PGSSLMODE", "verify-full"}, {"PGSSLROOTCERT", c.root.constData()}, {"PGPASSWORD", "geheim"},
                       {"PGSERVICE", nullptr}, {"PGGSSENCMODE", "disable"}, {"PGCHANNELBINDING", nullptr}});
        const auto [kind, text] = ConnectFailure(c.port);
        EXPECT_EQ(kind, DbErrorKind::Certificate) << c.what << ": " << text.toStdString();
        EXPECT_TRUE(text.startsWith(DbErrorAdvice(DbErrorKind::Certificate))) << c.what;
        EXPECT_TRUE(text.contains(QStringLiteral("root.crt"))) << c.what;
        EXPECT_TRUE(text.contains(QStringLiteral("可能不是真正的服务器"))) << c.what;
        EXPECT_TRUE(text.contains(QStringLiteral("不要继续"))) << c.what;
        EXPECT_FALSE(text.contains(QStringLiteral(".pgpass"))) << c.what;
    }
    EXPECT_FALSE(plain.GotPassword());
    // the right root certificate passes the check; what fails then is another matter
    ScopedEnv env({{"PGSSLMODE", "verify-full"}, {"PGSSLROOTCERT", home.File("server.crt").toLocal8Bit().constData()},
                   {"PGSERVICE", nullptr}, {"PGGSSENCMODE", "disable"}});
    EXPECT_NE(ConnectFailure(tls.Port()).first, DbErrorKind::Certificate);
}

// A connection over the network that ends up without TLS is noted once per server, for the
// administrator's window and the log; the local socket is no such connection.
TEST(ServerTlsTest, AConnectionWithoutTlsIsNotedOnce)
{
    if (!TestEngine::IsPg() || !qgetenv("PGHOST").startsWith('/'))
        GTEST_SKIP() << "needs the test server's local socket";
    DbTakePlainConnectionNotice();
    {
        CPgEngine local(QStringLiteral("dbname=postgres"));
    }
    EXPECT_TRUE(DbTakePlainConnectionNotice().isEmpty()) << "a local socket needs no encryption";
    Listener relay(TalkPlainRelay);
    ScopedEnv env({{"PGSSLMODE", "prefer"}, {"PGSERVICE", nullptr}, {"PGGSSENCMODE", "disable"}});
    for (int i = 0; i < 2; ++i) {
        const auto [kind, text] = ConnectFailure(relay.Port(), QStringLiteral("postgres"));
        ASSERT_TRUE(text.isEmpty()) << text.toStdString();
    }
    const QString notice = DbTakePlainConnectionNotice();
    EXPECT_TRUE(notice.contains(QStringLiteral("127.0.0.1:%1").arg(relay.Port()))) << notice.toStdString();
    EXPECT_TRUE(notice.contains(QStringLiteral("没有加密")));
    EXPECT_EQ(notice.count(QStringLiteral("127.0.0.1")), 1) << "noted once";
    EXPECT_TRUE(DbTakePlainConnectionNotice().isEmpty());
}

// The server is lost in the middle of a save, without a word (its machine or the network
// dies): the operator reads in Chinese that the save did not complete, or, when the COMMIT
// was on its way, that it may not have, and what to check; nothing of the save is stored.
TEST(ServerTlsTest, AServerLostDuringASaveSaysWhetherTheSaveCompleted)
{
    if (!TestEngine::IsPg() || !qgetenv("PGHOST").startsWith('/'))
        GTEST_SKIP() << "needs the test server's local socket";
    CTempHome home;
    const QString path = home.File(QStringLiteral("lost.db"));
    CDbConnection direct;
    direct.Create(path);
    direct.ExecuteScript(QStringLiteral("CREATE TABLE 产品 (产品编码 INTEGER PRIMARY KEY, 库存数 DOUBLE DEFAULT 0);"
                                        "INSERT INTO 产品 (产品编码, 库存数) VALUES (1, 0);"));
    const QString database = TestEngine::MarkerDatabase(path);
    ASSERT_FALSE(database.isEmpty());
    ScopedEnv env({{"PGSSLMODE", "prefer"}, {"PGSERVICE", nullptr}, {"PGGSSENCMODE", "disable"}});
    enum When { BeforeARead, BeforeTheCommit, AfterAReadBeforeTheCommit };
    struct Case {
        const char* what;
        When when;
        QString expected;
    } cases[] = {
        {"lost before a statement of the save", BeforeARead, DbWorkLostText(QString())},
        {"lost with the COMMIT on its way after writes sent ahead", BeforeTheCommit, DbCommitUnknownText(QString())},
        {"lost with the COMMIT on its way after a read", AfterAReadBeforeTheCommit, DbCommitUnknownText(QString())},
    };
    for (const Case& c : cases) {
        CutRelay relay;
        ASSERT_GT(relay.Port(), 0);
        CDbConnection conn;
        conn.Open(DbServerLocation(
            QStringLiteral("host=127.0.0.1 port=%1 dbname=%2 connect_timeout=5").arg(relay.Port()).arg(database)));
        try {
            CUnitOfWork work(conn);
            conn.Execute(QStringLiteral("UPDATE 产品 SET 库存数=5 WHERE 产品编码=1"));
            if (c.when != BeforeTheCommit)
                conn.QueryValue(QStringLiteral("SELECT count(*) FROM 产品"));
            relay.Cut();
            if (c.when == BeforeARead) {
                conn.QueryValue(QStringLiteral("SELECT 库存数 FROM 产品 WHERE 产品编码=1"));
                conn.Execute(QStringLiteral("UPDATE 产品 SET 库存数=6 WHERE 产品编码=1"));
            }
            work.Commit();
            ADD_FAILURE() << c.what << ": the save went on without its server";
        } catch (const CDbException& e) {
            EXPECT_TRUE(e.Description().startsWith(c.expected)) << c.what << ": " << e.Description().toStdString();
            EXPECT_EQ(e.Kind(), DbErrorKind::Unreachable) << c.what;
        }
        EXPECT_EQ(direct.QueryValue(QStringLiteral("SELECT 库存数 FROM 产品 WHERE 产品编码=1")).toDouble(), 0.0)
            << c.what;
    }
}
