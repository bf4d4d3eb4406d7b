// The connection to the server leaves TLS and the check of the server to libpq's
// environment: a false server on the server's address that offers no TLS and asks for the
// password in clear text gets no password when the administrator asks for TLS
// (PGSSLMODE=require) or for channel binding (PGCHANNELBINDING=require).
#include "core/ServerSets.h"
#include "db/PgEngine.h"

#include <QByteArray>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

// A listener on 127.0.0.1 that answers like a server without TLS asking for a clear-text
// password, and notes whether a password came. Serves for at most a few seconds.
class FalseServer {
public:
    FalseServer()
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = 0;
        if (m_listen < 0 || ::bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0
            || ::listen(m_listen, 4) != 0)
            return;
        socklen_t len = sizeof addr;
        ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &len);
        m_port = ntohs(addr.sin_port);
        m_thread = std::thread([this] { Serve(); });
    }
    ~FalseServer()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        if (m_listen >= 0)
            ::close(m_listen);
    }
    int Port() const { return m_port; }
    bool GotPassword() const { return m_password; }
    bool GotStartup() const { return m_startup; }

private:
    static bool ReadAll(int fd, char* buf, size_t n)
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
    static quint32 Int32(const char* p)
    {
        return (quint32(quint8(p[0])) << 24) | (quint32(quint8(p[1])) << 16) | (quint32(quint8(p[2])) << 8)
             | quint32(quint8(p[3]));
    }
    void Serve()
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(8);
        while (!m_stop && std::chrono::steady_clock::now() < until) {
            pollfd p{m_listen, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0)
                continue;
            const int fd = ::accept(m_listen, nullptr, nullptr);
            if (fd < 0)
                continue;
            Talk(fd);
            ::close(fd);
        }
    }
    void Talk(int fd)
    {
        for (;;) {
            char head[8];
            if (!ReadAll(fd, head, 8))
                return;
            const quint32 len = Int32(head);
            const quint32 code = Int32(head + 4);
            if (len == 8 && (code == 80877103 || code == 80877104)) { // TLS or GSS request
                if (::write(fd, "N", 1) != 1)
                    return;
                continue;
            }
            if (len < 8 || len > 10000)
                return;
            QByteArray rest(int(len - 8), '\0');
            if (!ReadAll(fd, rest.data(), size_t(rest.size())))
                return;
            m_startup = true;
            // AuthenticationCleartextPassword
            const char ask[] = {'R', 0, 0, 0, 8, 0, 0, 0, 3};
            if (::write(fd, ask, sizeof ask) != ssize_t(sizeof ask))
                return;
            char type = 0;
            if (ReadAll(fd, &type, 1) && type == 'p')
                m_password = true;
            return;
        }
    }

    int m_listen = -1;
    int m_port = 0;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_password{false};
    std::atomic<bool> m_startup{false};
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
