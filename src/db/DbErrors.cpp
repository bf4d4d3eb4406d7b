/*
 * Sorts the failures of both database engines into a DbErrorKind and words them for the operator.
 * A server's SQLSTATE, the text of a failed connection or an SQLite result code goes through its
 * own classifier. The resulting kind picks a Chinese advice text, and DbEngineError puts that text
 * into the CDbException it returns. Separate texts cover a connection lost during work, during
 * commit or between operations. Two values are shared by the whole process: the lock wait time,
 * and the mutex-guarded list of servers reached without TLS.
 */
#include "db/DbErrors.h"

#include <QMutex>
#include <QSet>
#include <QStringList>

#include <sqlite3.h>

#include <atomic>
#include <cstring>

namespace {

// Atomic, so threads can read and set it without a lock; the starting value is 15 seconds.
std::atomic<int> g_lockWaitMs{15000};

struct PlainConnections {
    // Guards both collections below, which change together.
    QMutex mutex;
    QSet<QString> noted;  // every server noted in this process
    QStringList pending; // those not shown yet
};

PlainConnections& Plain()
{
    // Built on the first call, which C++ makes safe between threads and independent of the
    // initialisation order of other statics.
    static PlainConnections p;
    return p;
}

} // namespace

QString DbWorkLostText(const QString& engineText)
{
    return QStringLiteral("与数据库服务器的连接中断了，这次保存没有完成，所有修改都没有存入数据库。"
                          "请检查网络和服务器(服务器是否开机、PostgreSQL 是否在运行)，连接恢复后再保存一次。")
        + (engineText.isEmpty() ? QString() : QStringLiteral("\r\n错误信息:") + engineText);
}

// When the connection drops during commit, the client can't tell whether the server completed it,
// so the text asks for a check before saving again. DbNotSavedText recognises this message by its
// opening, so the fixed sentences must stay in front of the engine's words.
QString DbCommitUnknownText(const QString& engineText)
{
    return QStringLiteral("提交保存时与数据库服务器的连接中断了，这次保存可能已经完成，也可能没有完成。"
                          "请检查网络和服务器，连接恢复后先重新查询这张单据(或这些数据)，看是否已经保存，"
                          "再决定是否重新保存，以免重复。")
        + (engineText.isEmpty() ? QString() : QStringLiteral("\r\n错误信息:") + engineText);
}

QString DbNotSavedText(const QString& lead, const QString& description)
{
    // With an empty engine text the call gives just the fixed sentences, which begin every message
    // of this sort whatever error follows. Such a description goes back without lead, because a
    // lead saying "not saved" would contradict "may have been saved".
    if (description.startsWith(DbCommitUnknownText(QString())))
        return description;
    return lead + description;
}

QString DbSessionLostText(const QString& engineText)
{
    return QStringLiteral("与数据库服务器的连接中断了，这次操作(保存或查询)没有完成。连接已经恢复，请再做一次。")
        + (engineText.isEmpty() ? QString() : QStringLiteral("\r\n错误信息:") + engineText);
}

void DbNotePlainConnection(const QString& server)
{
    PlainConnections& p = Plain();
    QMutexLocker lock(&p.mutex);
    // A server stays in noted after its notice was taken, so reconnecting neither logs nor queues
    // it again.
    if (p.noted.contains(server))
        return;
    p.noted.insert(server);
    p.pending << server;
    qWarning("connection to the database server %s is not encrypted (no TLS)", qUtf8Printable(server));
}

QString DbTakePlainConnectionNotice()
{
    PlainConnections& p = Plain();
    QMutexLocker lock(&p.mutex);
    if (p.pending.isEmpty())
        return {};
    const QString servers = p.pending.join(QStringLiteral("、"));
    // Clears only what is waiting to be shown; a second call returns an empty string until a new
    // server is noted.
    p.pending.clear();
    return QStringLiteral("注意：与数据库服务器 %1 的连接没有加密(TLS)，密码和数据以明文在网络上传送，"
                          "服务器的身份也没有确认。请在本工作站设置 PGSSLMODE=verify-full 并放好服务器根证书 "
                          "~/.postgresql/root.crt(见使用说明)。")
        .arg(servers);
}

QString DbErrorAdvice(DbErrorKind kind)
{
    switch (kind) {
    case DbErrorKind::Locked:
        return QStringLiteral("数据正被其他工作站使用(已锁定)，这次操作没有完成。请稍候再试；"
                              "如果一直如此，请让其他工作站先完成或关闭正在保存的单据。");
    case DbErrorKind::Timeout:
        return QStringLiteral("数据库服务器没有及时响应，这次操作没有完成。请稍后再试；"
                              "如果一直如此，请检查网络和服务器。");
    case DbErrorKind::Unreachable:
        return QStringLiteral("无法连接数据库服务器。请检查服务器是否开机、PostgreSQL 是否在运行、网络是否连通，"
                              "以及“设置网络”中填写的地址和端口是否正确。");
    case DbErrorKind::Authentication:
        return QStringLiteral("数据库服务器拒绝了本工作站的登录。请检查本工作站 ~/.pgpass 中的用户和密码、"
                              "环境变量 PGUSER，以及服务器 pg_hba.conf 是否允许本机的地址。");
    case DbErrorKind::NoPassword:
        return QStringLiteral("数据库服务器要求密码，但本工作站没有找到。~/.pgpass 中的一行"
                              "(主机:端口:数据库:用户:密码)的主机必须与“设置网络”中填写的地址完全一致，"
                              "文件的权限必须是 600 (chmod 600 ~/.pgpass)；从桌面启动的程序还需要 PGUSER。");
    case DbErrorKind::Certificate:
        return QStringLiteral("无法确认数据库服务器的身份：服务器的证书没有通过本工作站的检查(或服务器不肯加密连接)。"
                              "对方可能不是真正的服务器，程序没有连接它，也没有发送密码。请不要继续，"
                              "请管理员检查本工作站的服务器根证书 ~/.postgresql/root.crt 是否就是服务器的证书"
                              "(或签发它的证书)，以及“设置网络”中的地址是否与证书上的名称一致。");
    case DbErrorKind::DiskFull:
        return QStringLiteral("磁盘已满，数据没有保存。请在数据库所在的磁盘(网络模式下是服务器的磁盘)上"
                              "腾出空间后再试。");
    // An empty advice is a signal to DbOperatorText and DbEngineError: the former then passes the
    // engine's text through unchanged, the latter may add the SQL. Giving another kind an advice
    // therefore also removes the statement from its messages.
    default:
        return {};
    }
}

QString DbOperatorText(DbErrorKind kind, const QString& engineText)
{
    const QString advice = DbErrorAdvice(kind);
    if (advice.isEmpty())
        return engineText;
    // A full disk is told whole by the advice: the engine's words ("database or disk is full",
    // "could not extend file") are English and add nothing the operator can act on.
    if (kind == DbErrorKind::DiskFull)
        return advice;
    return advice + QStringLiteral("\r\n错误信息:") + engineText;
}

CDbException DbEngineError(DbErrorKind kind, const QString& engineText, const QString& sql)
{
    // The statement is shown just for kinds without advice: a StaleSchema error reads "text
    // [sql]", while a Locked one gets the advice and the engine's words without the SQL.
    if (!sql.isEmpty() && DbErrorAdvice(kind).isEmpty())
        return CDbException(engineText + QStringLiteral(" [") + sql + QLatin1Char(']'), kind);
    return CDbException(DbOperatorText(kind, engineText), kind);
}

DbErrorKind DbServerErrorKind(const char* sqlState, const QString& message)
{
    if (sqlState && *sqlState) {
        const auto is = [sqlState](const char* s) { return std::strcmp(sqlState, s) == 0; };
        if (is("23505"))
            return DbErrorKind::DuplicateKey;
        if (is("42703"))
            return DbErrorKind::StaleSchema;
        if (is("55P03") || is("40P01")) // lock not available (lock_timeout), deadlock
            return DbErrorKind::Locked;
        if (is("57014")) // statement cancelled (statement_timeout)
            return DbErrorKind::Timeout;
        if (is("53100")) // disk full
            return DbErrorKind::DiskFull;
        // Must come before the test of the "08" prefix, which would otherwise report this living
        // session as Unreachable.
        if (is("08P01")) // a protocol error: the statement and its parameters do not fit, the session goes on
            return DbErrorKind::Other;
        if (std::strncmp(sqlState, "08", 2) == 0 || is("57P01") || is("57P02") || is("57P03"))
            return DbErrorKind::Unreachable;
        if (std::strncmp(sqlState, "28", 2) == 0)
            return DbErrorKind::Authentication;
    }
    // Also reached with a SQLSTATE that matched nothing above, so a full disk reported under
    // another code is still recognised by its text.
    if (message.contains(QLatin1String("No space left on device")))
        return DbErrorKind::DiskFull;
    return DbErrorKind::Other;
}

// Works on the message text alone, so the order of the tests decides: narrow phrases come before
// the broad words "SSL" and "certificate" further down. "server does not support SSL", for
// example, becomes Certificate and never reaches the Authentication list.
DbErrorKind DbConnectErrorKind(const QString& m)
{
    if (m.contains(QLatin1String("no password supplied")))
        return DbErrorKind::NoPassword;
    // the check of the server: its certificate, the workstation's root certificate, or a
    // server that will not encrypt where the workstation requires it
    for (const char* check : {"certificate verify failed", "server certificate", "root certificate",
                              "self-signed certificate", "self signed certificate", "does not support SSL",
                              "certificate has expired", "unable to get local issuer certificate",
                              "certificate is not yet valid", "certificate revoked"})
        if (m.contains(QLatin1String(check), Qt::CaseInsensitive))
            return DbErrorKind::Certificate;
    // Tested before the Authentication list, since a database name may itself contain one of its
    // words: database "ssl_test" does not exist would match "SSL" there.
    if (m.contains(QLatin1String("database \"")) && m.contains(QLatin1String("does not exist")))
        return DbErrorKind::Other;
    for (const char* auth : {"password authentication failed", "no pg_hba.conf entry", "authentication failed",
                             "role \"", "channel binding", "SSL", "certificate", "permission denied"})
        if (m.contains(QLatin1String(auth), Qt::CaseInsensitive))
            return DbErrorKind::Authentication;
    if (m.contains(QLatin1String("timeout expired")))
        return DbErrorKind::Timeout;
    if (m.contains(QLatin1String("too many clients")) || m.contains(QLatin1String("the database system is")))
        return DbErrorKind::Unreachable;
    return DbErrorKind::Unreachable; // refused, unknown host, no route, closed …
}

DbErrorKind DbSqliteErrorKind(int code)
{
    // The low byte of an extended result code is its primary code: SQLITE_BUSY_SNAPSHOT, 517,
    // gives 5, which is SQLITE_BUSY.
    switch (code & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return DbErrorKind::Locked;
    case SQLITE_FULL:
        return DbErrorKind::DiskFull;
    default:
        break;
    }
    // Compared with the whole code, because masked to the low byte these equal every other
    // constraint failure, such as NOT NULL. A caller passing just the primary SQLITE_CONSTRAINT
    // gets Other.
    if (code == SQLITE_CONSTRAINT_PRIMARYKEY || code == SQLITE_CONSTRAINT_UNIQUE)
        return DbErrorKind::DuplicateKey;
    if (code == SQLITE_SCHEMA)
        return DbErrorKind::StaleSchema;
    return DbErrorKind::Other;
}

int DbLockWaitMs()
{
    return g_lockWaitMs.load();
}

void DbSetLockWaitMs(int ms)
{
    g_lockWaitMs = ms;
}
