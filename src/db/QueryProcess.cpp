// The process an operator's statement on a file runs in: its program, its start, its stream.
#include "db/QueryProcess.h"

#include "db/IdleConnections.h"
#include "db/ProgramVersion.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDateTime>
#include <QFileInfo>
#include <QIODevice>

#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>
#include <cstring>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace QueryProcess {

namespace {

// No frame of a run is longer (a slice is sent in parts well under it).
constexpr quint32 kMaxQueryFrame = 0x7ff00000u;
constexpr quint32 kQueryRequestVersion = 2;

bool IsQueryProgram(const QString& path)
{
    const QFileInfo info(path);
    return !path.isEmpty() && info.isFile() && info.isExecutable();
}

// Sends the parts whole, in as few steps as the socket takes them.
bool FrameSendAll(int fd, iovec* parts, int count)
{
    while (count > 0) {
        msghdr msg{};
        msg.msg_iov = parts;
        msg.msg_iovlen = size_t(count);
        ssize_t sent = ::sendmsg(fd, &msg, MSG_NOSIGNAL);
        if (sent < 0 && errno == ENOTSOCK)
            sent = ::writev(fd, parts, count);
        if (sent < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        while (count > 0 && size_t(sent) >= parts->iov_len) {
            sent -= ssize_t(parts->iov_len);
            ++parts;
            --count;
        }
        if (count > 0) {
            parts->iov_base = static_cast<char*>(parts->iov_base) + sent;
            parts->iov_len -= size_t(sent);
        }
    }
    return true;
}

bool FrameReceiveAll(int fd, char* data, size_t n)
{
    while (n > 0) {
        const ssize_t got = ::read(fd, data, n);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        data += got;
        n -= size_t(got);
    }
    return true;
}

template <typename T>
void FramePut(QByteArray& out, T v)
{
    out.append(reinterpret_cast<const char*>(&v), sizeof v);
}

void FramePutText(QByteArray& out, const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    FramePut<quint32>(out, quint32(utf8.size()));
    out.append(utf8);
}

// Reads a frame's bytes in order, never beyond them.
class FrameReader {
public:
    explicit FrameReader(const QByteArray& bytes) : m_p(bytes.constData()), m_left(size_t(bytes.size())) {}
    template <typename T>
    bool Get(T* v)
    {
        if (m_left < sizeof(T))
            return false;
        std::memcpy(v, m_p, sizeof(T));
        Skip(sizeof(T));
        return true;
    }
    bool Bytes(size_t n, const char** at)
    {
        if (m_left < n)
            return false;
        *at = m_p;
        Skip(n);
        return true;
    }
    bool Text(QString* text)
    {
        quint32 n = 0;
        const char* at = nullptr;
        if (!Get(&n) || !Bytes(n, &at))
            return false;
        *text = QString::fromUtf8(at, qsizetype(n));
        return true;
    }
    bool AtEnd() const { return m_left == 0; }

private:
    void Skip(size_t n)
    {
        m_p += n;
        m_left -= n;
    }
    const char* m_p;
    size_t m_left;
};

// The kinds of a cell in the stream.
enum : quint8 { kCellNull, kCellInteger, kCellDouble, kCellBool, kCellText, kCellBlob, kCellEmptyBlob };

} // namespace

QString Program()
{
    // a program named in the variable is the one, also when one lies beside this program
    // (set, even empty, the variable alone decides)
    if (qEnvironmentVariableIsSet(kProgramVariable)) {
        const QString named = qEnvironmentVariable(kProgramVariable);
        return IsQueryProgram(named) ? named : QString();
    }
    if (QCoreApplication::instance()) {
        const QString beside = QCoreApplication::applicationDirPath() + QLatin1Char('/') + QLatin1String(kProgramName);
        if (IsQueryProgram(beside))
            return beside;
    }
    return QString();
}

QString NotStartedText()
{
    return QStringLiteral("找不到或不能启动查询程序 %1（应在本程序旁边），查询没有执行").arg(QLatin1String(kProgramName));
}

QString ProgramVersionOf(const QString& program)
{
    // read again only when the file changed
    static std::mutex mutex;
    static QString readPath, readVersion;
    static QDateTime readAt;
    static qint64 readSize = -1;
    const QFileInfo file(program);
    const std::lock_guard<std::mutex> lock(mutex);
    if (program != readPath || file.lastModified() != readAt || file.size() != readSize) {
        readPath = program;
        readAt = file.lastModified();
        readSize = file.size();
        readVersion = ProgramFileVersion(program);
    }
    return readVersion;
}

QString OtherVersionText(const QString& program)
{
    const QString version = ProgramVersionOf(program), own = ProgramVersion();
    if (version == own)
        return {};
    if (version.isEmpty())
        return QStringLiteral("查询程序 %1 不是本程序这一版本(%2)的，请把查询程序与本程序更新到同一版本")
            .arg(QLatin1String(kProgramName), own);
    return QStringLiteral("查询程序 %1 的版本是 %2，本程序的版本是 %3，请把查询程序与本程序更新到同一版本")
        .arg(QLatin1String(kProgramName), version, own);
}

bool CarriesOtherVersion(const QString& program)
{
    const QString version = ProgramVersionOf(program);
    return !version.isEmpty() && version != ProgramVersion();
}

QByteArray Encode(const Request& request)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_0);
    out << kQueryRequestVersion << request.location << request.sql << request.translated << request.params
        << request.readable << request.readOnly << request.write << request.orderKnown << request.storedOrder;
    return bytes;
}

bool Decode(const QByteArray& bytes, Request* request)
{
    QDataStream in(bytes);
    in.setVersion(QDataStream::Qt_6_0);
    quint32 version = 0;
    in >> version;
    if (version != kQueryRequestVersion)
        return false;
    in >> request->location >> request->sql >> request->translated >> request->params >> request->readable
        >> request->readOnly >> request->write >> request->orderKnown >> request->storedOrder;
    return in.status() == QDataStream::Ok;
}

QByteArray EncodeColumns(const QVector<ColumnInfo>& columns, const QString& table)
{
    QByteArray out;
    FramePutText(out, table);
    FramePut<quint32>(out, quint32(columns.size()));
    for (const ColumnInfo& c : columns) {
        FramePut<qint32>(out, c.type);
        FramePut<qint32>(out, c.definedSize);
        FramePutText(out, c.name);
    }
    return out;
}

bool DecodeColumns(const QByteArray& bytes, QVector<ColumnInfo>* columns, QString* table)
{
    FrameReader in(bytes);
    quint32 n = 0;
    if (!in.Text(table) || !in.Get(&n) || n > quint32(bytes.size()))
        return false;
    columns->clear();
    for (quint32 i = 0; i < n; ++i) {
        ColumnInfo c;
        qint32 type = 0, size = 0;
        if (!in.Get(&type) || !in.Get(&size) || !in.Text(&c.name))
            return false;
        c.type = type;
        c.definedSize = size;
        columns->push_back(c);
    }
    return in.AtEnd();
}

QByteArray EncodeCells(const CCellStore& cells, size_t first, size_t count, int rows)
{
    // sized once and written in place: a slice has millions of values
    size_t bytes = sizeof(qint32) + sizeof(quint64);
    for (size_t i = first; i < first + count; ++i) {
        const CCell& c = cells[i];
        switch (c.kind) {
        case CCell::Integer:
        case CCell::Double: bytes += 1 + 8; break;
        case CCell::Bool: bytes += 1 + 1; break;
        case CCell::Text:
        case CCell::Blob: bytes += (c.kind == CCell::Blob && !c.p) ? 1 : 1 + 4 + size_t(c.size); break;
        default: bytes += 1; break;
        }
    }
    QByteArray out(qsizetype(bytes), Qt::Uninitialized);
    char* at = out.data();
    const auto put = [&at](const auto& v) {
        std::memcpy(at, &v, sizeof v);
        at += sizeof v;
    };
    put(qint32(rows));
    put(quint64(count));
    for (size_t i = first; i < first + count; ++i) {
        const CCell& c = cells[i];
        switch (c.kind) {
        case CCell::Integer: *at++ = char(kCellInteger); put(qint64(c.i)); break;
        case CCell::Double: *at++ = char(kCellDouble); put(c.d); break;
        case CCell::Bool: *at++ = char(kCellBool); *at++ = char(c.b ? 1 : 0); break;
        case CCell::Text:
        case CCell::Blob:
            if (c.kind == CCell::Blob && !c.p) {
                *at++ = char(kCellEmptyBlob);
                break;
            }
            *at++ = char(c.kind == CCell::Text ? kCellText : kCellBlob);
            put(quint32(c.size));
            std::memcpy(at, c.p, c.size);
            at += c.size;
            break;
        default: *at++ = char(kCellNull); break; // (no value a statement reads lives in the side table)
        }
    }
    return out;
}

bool DecodeCells(const QByteArray& bytes, CCellStore* cells, int* rows)
{
    FrameReader in(bytes);
    qint32 r = 0;
    quint64 n = 0;
    if (!in.Get(&r) || r < 0 || !in.Get(&n) || n > quint64(bytes.size()))
        return false;
    for (quint64 i = 0; i < n; ++i) {
        quint8 kind = 0;
        if (!in.Get(&kind))
            return false;
        CDbRawValue v;
        switch (kind) {
        case kCellNull: break;
        case kCellInteger: v.kind = CDbRawValue::Integer; if (!in.Get(&v.i)) return false; break;
        case kCellDouble: v.kind = CDbRawValue::Double; if (!in.Get(&v.d)) return false; break;
        case kCellBool: {
            quint8 b = 0;
            if (!in.Get(&b))
                return false;
            v.kind = CDbRawValue::Bool;
            v.b = b != 0;
            break;
        }
        case kCellText:
        case kCellBlob: {
            quint32 size = 0;
            if (!in.Get(&size) || !in.Bytes(size, &v.data))
                return false;
            v.kind = kind == kCellText ? CDbRawValue::Text : CDbRawValue::Blob;
            v.size = qsizetype(size);
            break;
        }
        case kCellEmptyBlob: v.kind = CDbRawValue::Blob; break;
        default: return false;
        }
        cells->Append(v);
    }
    *rows = int(r);
    return in.AtEnd();
}

QByteArray EncodeEnd(bool done, const QString& failure, int changed)
{
    QByteArray out;
    FramePut<quint8>(out, done ? 1 : 0);
    FramePutText(out, failure);
    FramePut<qint32>(out, qint32(changed));
    return out;
}

bool DecodeEnd(const QByteArray& bytes, bool* done, QString* failure, int* changed)
{
    FrameReader in(bytes);
    quint8 d = 0;
    qint32 n = 0;
    if (!in.Get(&d) || !in.Text(failure) || !in.Get(&n))
        return false;
    *done = d != 0;
    *changed = n;
    return in.AtEnd();
}

bool WriteFrame(int fd, char kind, const QByteArray& bytes)
{
    char head[5];
    const quint32 n = quint32(bytes.size());
    std::memcpy(head, &n, 4);
    head[4] = kind;
    iovec parts[2] = {{head, sizeof head}, {const_cast<char*>(bytes.constData()), size_t(bytes.size())}};
    return FrameSendAll(fd, parts, bytes.isEmpty() ? 1 : 2);
}

bool ReadFrame(int fd, char* kind, QByteArray* bytes)
{
    char head[5];
    if (!FrameReceiveAll(fd, head, sizeof head))
        return false;
    quint32 n = 0;
    std::memcpy(&n, head, 4);
    if (n > kMaxQueryFrame)
        return false;
    *kind = head[4];
    bytes->resize(qsizetype(n));
    return FrameReceiveAll(fd, bytes->data(), n);
}

bool WriteRequest(int fd, const QByteArray& bytes)
{
    return WriteFrame(fd, 'Q', bytes);
}


pid_t Start(const QString& program, int* socket)
{
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        return -1;
    // slices of many rows pass in few steps
    const int buffer = 4 << 20;
    for (int side : pair) {
        ::setsockopt(side, SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
        ::setsockopt(side, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
    }
    const QByteArray path = program.toLocal8Bit();
    // the program checks that its parent is still this process (it dies with it)
    const QByteArray parent = QByteArray::number(qint64(::getpid()));
    char* argv[] = {const_cast<char*>(path.constData()), const_cast<char*>(parent.constData()), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pair[1], 0);
    posix_spawn_file_actions_adddup2(&actions, pair[1], 1);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, path.constData(), &actions, &attr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    ::close(pair[1]);
    if (rc != 0) {
        ::close(pair[0]);
        errno = rc;
        return -1;
    }
    *socket = pair[0];
    return pid;
}

} // namespace QueryProcess

namespace QueryProcess {

namespace {

// The process started ahead, and the thread that starts it.
struct Ahead {
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable reaped;
    QString wanted;         // the program to start ahead (empty: none)
    QString wantedLocation; // the file it is to open (empty: none)
    QString program;        // of the process started ahead
    QDateTime programTime;  // its program file as it was when it started (a file replaced
    qint64 programSize = -1; // since is another program, perhaps of another version)
    QString location;       // the file it was told to open
    pid_t pid = -1;
    int socket = -1;
    bool started = false;     // the thread is there
    std::vector<pid_t> ended; // killed, to be waited for
    int reaping = 0;          // killed, being waited for by the thread
};

Ahead& TheAhead()
{
    static Ahead* ahead = new Ahead; // lives as long as the program, as its thread does
    return *ahead;
}

void EndProcess(pid_t pid, int socket)
{
    if (socket >= 0)
        ::close(socket);
    if (pid > 0) {
        ::kill(pid, SIGKILL);
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
}

// Whether path names the file at location (by its name, or as the same file on disk).
bool SameFile(const QString& location, const QString& path)
{
    if (location.isEmpty() || path.isEmpty())
        return false;
    if (location == path)
        return true;
    const QString a = QFileInfo(location).canonicalFilePath(), b = QFileInfo(path).canonicalFilePath();
    return !a.isEmpty() && a == b;
}

// The file at path is to be taken whole: the process waiting with it open ends now, none is
// started ahead with it until a query asks again, and the processes killed a moment ago have
// ended when this returns (none of them is another workstation).
void Released(const QString& path)
{
    Ahead& a = TheAhead();
    pid_t pid = -1;
    int socket = -1;
    std::vector<pid_t> ended;
    {
        std::unique_lock<std::mutex> lock(a.mutex);
        if (a.pid > 0 && SameFile(a.location, path)) {
            std::swap(pid, a.pid);
            std::swap(socket, a.socket);
            a.location.clear();
        }
        if (SameFile(a.wantedLocation, path))
            a.wantedLocation.clear();
        ended.swap(a.ended);
        a.reaped.wait(lock, [&a] { return a.reaping == 0; });
    }
    EndProcess(pid, socket);
    for (const pid_t p : ended)
        EndProcess(p, -1);
}

// The starting thread: it lasts as long as the program, and its processes die with it.
void StartingThread()
{
    Ahead& a = TheAhead();
    std::unique_lock<std::mutex> lock(a.mutex);
    for (;;) {
        const auto toStart = [&a] {
            return !a.wanted.isEmpty() && (a.pid <= 0 || a.program != a.wanted || a.location != a.wantedLocation);
        };
        a.wake.wait(lock, [&a, &toStart] { return !a.ended.empty() || toStart(); });
        // the next query's process first: the ended ones are waited for after it
        if (!toStart()) {
            std::vector<pid_t> ended;
            ended.swap(a.ended);
            a.reaping += int(ended.size());
            lock.unlock();
            for (const pid_t pid : ended)
                EndProcess(pid, -1);
            lock.lock();
            a.reaping -= int(ended.size());
            a.reaped.notify_all();
            continue;
        }
        const QString program = a.wanted;
        const pid_t old = a.pid;
        const int oldSocket = a.socket;
        a.pid = -1;
        a.socket = -1;
        a.location.clear();
        lock.unlock();
        EndProcess(old, oldSocket);
        int socket = -1;
        // (a program of another version is never started: it would wait with the file open
        // for a run that refuses it)
        const QFileInfo file(program);
        const QDateTime time = file.lastModified();
        const qint64 size = file.size();
        const pid_t pid = CarriesOtherVersion(program) ? -1 : Start(program, &socket);
        lock.lock();
        if (pid < 0) {
            a.wanted.clear(); // (a run starts its own, and says why it could not)
            continue;
        }
        a.pid = pid;
        a.socket = socket;
        a.program = program;
        a.programTime = time;
        a.programSize = size;
        // the file it opens while it waits (not one released meanwhile); told once: one that
        // cannot hear it has ended, which its Take sees
        if (!a.wantedLocation.isEmpty())
            WriteFrame(socket, 'O', a.wantedLocation.toUtf8());
        a.location = a.wantedLocation;
    }
}

// The starting thread is there (and it hears of a file released), and wakes (under a.mutex).
void Wake(Ahead& a)
{
    if (!a.started) {
        IdleConnections::AddReleaser(Released);
        std::thread(StartingThread).detach();
        a.started = true;
    }
    a.wake.notify_all();
}

void Want(Ahead& a, const QString& program, const QString& location)
{
    a.wanted = program;
    a.wantedLocation = location;
    Wake(a);
}

} // namespace

pid_t Take(const QString& program, const QString& location, int* socket)
{
    Ahead& a = TheAhead();
    pid_t pid = -1;
    {
        std::lock_guard<std::mutex> lock(a.mutex);
        if (a.pid > 0 && a.program == program) {
            pid = a.pid;
            *socket = a.socket;
            a.pid = -1;
            a.socket = -1;
            a.location.clear();
        }
        Want(a, program, location);
    }
    if (pid > 0) {
        // still waiting for its request (not ended by itself meanwhile)
        if (::waitpid(pid, nullptr, WNOHANG) == 0)
            return pid;
        ::close(*socket);
        *socket = -1;
    }
    return Start(program, socket);
}

void End(pid_t pid)
{
    if (pid <= 0)
        return;
    ::kill(pid, SIGKILL);
    Ahead& a = TheAhead();
    std::lock_guard<std::mutex> lock(a.mutex);
    a.ended.push_back(pid);
    Wake(a);
}

void StartAhead(const QString& program, const QString& location)
{
    if (program.isEmpty())
        return;
    const QFileInfo file(program);
    const QDateTime time = file.lastModified();
    const qint64 size = file.size();
    Ahead& a = TheAhead();
    std::lock_guard<std::mutex> lock(a.mutex);
    if (a.pid > 0 && a.program == program && (a.programTime != time || a.programSize != size)) {
        // the file it was started from is another now: it ends, and the program as the file
        // now is (if it is of this version) waits in its place
        ::close(a.socket);
        ::kill(a.pid, SIGKILL);
        a.ended.push_back(a.pid);
        a.pid = -1;
        a.socket = -1;
        a.location.clear();
    }
    if (a.wanted != program || a.wantedLocation != location || a.pid <= 0)
        Want(a, program, location);
}

bool StartsAhead(const QString& program)
{
    return !program.isEmpty() && !CarriesOtherVersion(program);
}

bool HoldsAhead(const QString& location)
{
    Ahead& a = TheAhead();
    std::lock_guard<std::mutex> lock(a.mutex);
    if (a.pid <= 0 || !SameFile(a.location, location))
        return false;
    // its first word is that the file is open
    char head[5];
    return ::recv(a.socket, head, sizeof head, MSG_PEEK | MSG_DONTWAIT) == ssize_t(sizeof head) && head[4] == 'A';
}

} // namespace QueryProcess
