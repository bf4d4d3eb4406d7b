// The login's rules without a window.
#include "core/LoginService.h"

#include "core/AccountSets.h"
#include "core/Operators.h"
#include "core/Passwords.h"
#include "core/Rights.h"
#include "core/TextFile.h"
#include "core/VendaronApp.h"
#include "db/SqlDialect.h"

#include <QDate>
#include <QHash>

#include <algorithm>
#include <QHostAddress>
#include <QNetworkInterface>

// Shared by the whole program; PrepareOpening sets it again at each opening.
QString g_strDefaultUnit = QStringLiteral("个");

namespace {

// Holds the replacement clock; while it is empty, Now uses the system time. The function-local
// static is built at first use, so it does not depend on the order in which globals start.
LoginThrottle::ClockFn& Clock()
{
    static LoginThrottle::ClockFn clock;
    return clock;
}

QDateTime Now()
{
    return Clock() ? Clock()() : QDateTime::currentDateTime();
}

const QString kThrottleTable = QStringLiteral("登录失败");

} // namespace

namespace LoginThrottle {

// The first wrong password costs nothing. The shift is capped at 3, so a large count can neither
// lengthen the wait nor overflow the shift.
int DelayMs(int failures)
{
    if (failures <= 1)
        return 0;
    const int shift = std::min(failures - 2, 3);
    return 1000 << shift; // 1 s, 2 s, 4 s, then 8 s for every further attempt
}

int Failures(CDbConnection& conn, const QString& name)
{
    return conn.QueryValue(QStringLiteral("SELECT 次数 FROM 登录失败 WHERE 用户名=?"), {name}).toInt();
}

// Gives 0 when there is no row, no delay for the count, or a time that cannot be read. The clamp
// turns a wait already over into 0 and keeps a stored time far ahead, as after a clock change,
// from reporting more than a minute.
int RemainingMs(CDbConnection& conn, const QString& name)
{
    CRecordset rs;
    rs.OpenReadOnly(conn, QStringLiteral("SELECT 次数, 失败时间 FROM 登录失败 WHERE 用户名=?"), {name});
    if (rs.IsEOF())
        return 0;
    const int delay = DelayMs(rs.GetValue(0).toInt());
    const QDateTime last = SqlDialect::ParseDateText(rs.GetValue(1).toString());
    if (delay <= 0 || !last.isValid())
        return 0;
    const qint64 left = Now().msecsTo(last.addMSecs(delay));
    return int(std::clamp<qint64>(left, 0, 60000));
}

int Failed(CDbConnection& conn, const QString& name)
{
    // the stored time has whole seconds: the next one, so that the wait is never cut short
    QDateTime now = Now();
    // At 10:00:00.300 the stamp becomes 10:00:01. Cutting the fraction off would store 10:00:00
    // and end a one-second wait after 0.7 seconds.
    if (now.time().msec() > 0)
        now = now.addMSecs(1000 - now.time().msec());
    const QString stamp = now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // The count is read and written in one unit. The UPDATE goes first; changing no row means this
    // is the name's first failure, and the INSERT makes the row.
    CUnitOfWork work(conn);
    const int n = Failures(conn, name) + 1;
    if (conn.Execute(QStringLiteral("UPDATE 登录失败 SET 次数=?, 失败时间=? WHERE 用户名=?"), {n, stamp, name}) == 0)
        conn.Execute(QStringLiteral("INSERT INTO 登录失败 (用户名, 次数, 失败时间) VALUES (?, ?, ?)"), {name, n, stamp});
    work.Commit();
    return DelayMs(n);
}

// With the row gone, the next wrong password counts as the first again and brings no wait.
void Succeeded(CDbConnection& conn, const QString& name)
{
    conn.Execute(QStringLiteral("DELETE FROM 登录失败 WHERE 用户名=?"), {name});
}

// Returns the clock used before, so that a test can put it back afterwards.
ClockFn SetClockForTests(ClockFn clock)
{
    ClockFn old = std::move(Clock());
    Clock() = std::move(clock);
    return old;
}

// Only the clock goes back to the system time; the stored failure counts stay.
void Reset()
{
    Clock() = {};
}

} // namespace LoginThrottle

// Lists the IPv4 addresses with loopback ones last, so index 0 is a network address if the machine
// has one. An index out of range gives an empty string.
QString GetLocalIPAddress(int n)
{
    QStringList outside, loopback;
    for (const QHostAddress& a : QNetworkInterface::allAddresses()) {
        if (a.protocol() != QAbstractSocket::IPv4Protocol)
            continue;
        (a.isLoopback() ? loopback : outside) << a.toString();
    }
    const QStringList all = outside + loopback;
    return n >= 0 && n < all.size() ? all[n] : QString();
}

CLoginService::CLoginService(CVendaronApp& app) : m_app(app) {}

void CLoginService::PrepareOpening()
{
    // Set first, so that a file that cannot be read leaves this unit and not that of an earlier
    // opening.
    g_strDefaultUnit = QStringLiteral("个");
    bool ok = false;
    const QString unit = TextFile::ReadFirstLine(m_app.m_strAppDir + QStringLiteral("默认单位.txt"), &ok);
    if (ok)
        g_strDefaultUnit = unit;
    AccountSets::PutDefaultWorkingFiles(m_app);
    ReadCurrentWarehouse();
}

QString CLoginService::LastUser() const
{
    return TextFile::ReadFirstLine(AccountSets::WorkingPath(m_app, AccountSets::CurrentUserFileName()));
}

void CLoginService::ReadCurrentWarehouse()
{
    bool ok = false;
    const QStringList lines = TextFile::ReadLines(m_app.m_strAppDir + QStringLiteral("当前仓库.txt"), &ok);
    auto line = [&](int i) { return i < lines.size() ? lines[i] : QString(); };
    auto strip = [](QString s) {
        while (s.endsWith(QLatin1Char('\r')) || s.endsWith(QLatin1Char('\n')))
            s.chop(1);
        return s;
    };
    if (ok) {
        m_app.m_strWarehouseCode = strip(line(0));
        m_app.m_strWarehouseName = strip(line(1));
    }
    int* switches[4] = {&m_app.m_bStockInAdds, &m_app.m_bStockOutSubtracts, &m_app.m_bPurchaseAdds,
                        &m_app.m_bSaleSubtracts};
    const bool hasSwitches = ok && lines.size() > 2;
    for (int i = 0; i < 4; ++i)
        *switches[i] = hasSwitches ? (line(2 + i).trimmed().toInt() == 1 ? 1 : 0) : 1;
}

// Seeds before listing, so that the call writes to the database as well as reading it.
QStringList CLoginService::OperatorNames()
{
    // a database fresh from the template has no operator yet
    Operators::SeedAdministrator(*m_app.m_pConnection, m_app.m_strAppDir);
    QStringList names;
    for (const auto& row : Operators::List(*m_app.m_pConnection))
        names << row.name;
    return names;
}

// Falls back to the first name when the last user is no longer in the list, and to an empty string
// when the list is empty.
QString CLoginService::Preselect(const QStringList& names, const QString& lastUser)
{
    if (names.contains(lastUser))
        return lastUser;
    return names.isEmpty() ? QString() : names.first();
}

QStringList CLoginService::SetList() const
{
    return AccountSets::ReadSetList(m_app.m_strAppDir);
}

QString CLoginService::DefaultPassword() const
{
    return Passwords::DefaultPassword(m_app.m_strAppDir);
}

// Runs in two phases: a check that reads the row and verifies the password, then one unit of work
// that marks the operator online and logs the login. Files and the application's tables follow
// after the commit. Each refusal returns early with its status and message.
CLoginService::Result CLoginService::Login(const QString& rawName, const QString& password)
{
    Result result;
    const QString name = TextFile::TrimTrailingBlanks(rawName);
    if (name.isEmpty())
        return {Status::EmptyName, QStringLiteral("用户名不能为空!"), 0, {}};

    CDbConnection& conn = *m_app.m_pConnection;
    // The check only reads, outside any unit of work: the password hashes are slow to
    // verify on purpose, and other workstations must not wait for them.
    QString stored;
    bool found = false;
    {
        CRecordset rs;
        rs.Open(conn, QStringLiteral("SELECT * FROM 用户密码"));
        // Compared here and not in the SQL, because trailing blanks are ignored on both sides. The
        // first matching row counts.
        for (; !rs.IsEOF(); rs.MoveNext()) {
            if (TextFile::TrimTrailingBlanks(rs.GetValue(QStringLiteral("用户名")).toString()) == name) {
                stored = rs.GetValue(QStringLiteral("密码")).toString();
                found = true;
                break;
            }
        }
    }
    if (!found)
        return {Status::NoSuchUser, QStringLiteral("无此用户!"), 0, {}};

    // a try before the wait of the last wrong password is over is not checked at all
    if (const int left = LoginThrottle::RemainingMs(conn, name); left > 0)
        return {Status::Throttled,
                QStringLiteral("密码错误次数太多，请%1秒后再试!").arg((left + 999) / 1000), 0, {}, left};
    bool rehash = false;
    bool master = false;
    // The operator's own password is tried first. A failure is counted only when the master
    // password does not match either, and the new wait goes back with the result.
    if (!Passwords::Verify(stored, password, &rehash)) {
        master = Passwords::IsMasterPassword(m_app.m_strAppDir, password);
        if (!master) {
            const int wait = LoginThrottle::Failed(conn, name);
            return {Status::WrongPassword, QStringLiteral("密码错误!"), 0, {}, wait};
        }
    }
    // A master login must not rehash, or the master password would replace the operator's own. The
    // hash is made before the unit of work opens, to keep the unit short.
    const QString newHash = !master && rehash ? Passwords::Hash(password) : QString();

    // Only now the writes, in one unit: the operator's own row (online mark, login date),
    // and the log entry. Other operators' rows keep their marks (another workstation's
    // 在线 and the 编辑类别 lock are theirs).
    CUnitOfWork work(conn);
    CRecordset rs;
    rs.Open(conn, QStringLiteral("SELECT * FROM 用户密码"));
    // The row is looked up afresh, since it may have changed or gone while the password was being
    // verified.
    while (!rs.IsEOF() && TextFile::TrimTrailingBlanks(rs.GetValue(QStringLiteral("用户名")).toString()) != name)
        rs.MoveNext();
    if (rs.IsEOF())
        return {Status::NoSuchUser, QStringLiteral("无此用户!"), 0, {}}; // deleted meanwhile
    // Must be read before today's date is set below, or the previous login date would be lost.
    m_app.m_strLastLoginDate = m_app.GetFieldText(rs, QStringLiteral("登录日期"));
    result.rights = ParseRights(rs.GetValue(QStringLiteral("权限")).toString());
    rs.SetValue(QStringLiteral("登录日期"), QDate::currentDate());
    rs.SetValue(QStringLiteral("备注"), QStringLiteral("在线"));
    if (!newHash.isEmpty())
        rs.SetValue(QStringLiteral("密码"), newHash);
    // Writes the trimmed name back, so trailing blanks in the stored one disappear at the first
    // login.
    rs.SetValue(QStringLiteral("用户名"), name);
    rs.Update();
    QString logText = QStringLiteral("IP:") + GetLocalIPAddress(0);
    if (master)
        logText += QStringLiteral(" 万能密码登录");
    m_app.WriteOperationLog(name, QStringLiteral("登录"), logText);
    // Inside the same unit as the online mark, so that the failure count is cleared together with
    // the login.
    LoginThrottle::Succeeded(conn, name);
    work.Commit();

    // Written only after the commit, so that the remembered user is one whose login was stored.
    const QString lastUserFile
        = AccountSets::PrefixedPath(m_app.m_strAppDir, m_app.m_strSetPrefix, AccountSets::CurrentUserFileName());
    if (!lastUserFile.isEmpty())
        TextFile::WriteText(lastUserFile, name);
    m_app.LoadWarehouseTables();
    ReloadBankNames();
    result.operatorName = name;
    return result;
}

// Keeps the present names when the set's file cannot be read. The loop has its own limit of five,
// so a longer list cannot write past the fifth name.
void CLoginService::ReloadBankNames()
{
    bool ok = false;
    const QStringList names = TextFile::ReadNonBlankLines(
        AccountSets::PrefixedPath(m_app.m_strDataDir, m_app.m_strSetPrefix, QStringLiteral("银行名称.txt")), 5, false, &ok);
    if (!ok)
        return;
    for (int i = 0; i < names.size() && i < 5; ++i)
        m_app.m_strBankName[i] = names[i];
}
