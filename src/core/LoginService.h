#pragma once
// The rules of the login box that need no window: what the box reads when it opens, the
// password check, and everything a successful login writes (online mark, 登录日期, the
// last operator's file, the operation log entry) and reloads (warehouse tables, bank
// names). A refused login writes nothing.

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>

class CVendaronApp;

// Repeated wrong passwords for one operator name are answered more and more slowly: the
// first try after a wrong one at once, then after 1 s, 2 s, 4 s and 8 s for every further
// one; a successful login clears the count. The count and the time of the last wrong
// password are kept in the database (table 登录失败), so every workstation and every new
// start sees them. Nothing sleeps: a try before the wait is over is refused at once, and
// the login box keeps its button off for the wait while the window goes on working.
class CDbConnection;
namespace LoginThrottle {
// The wait after the n-th wrong password in a row.
int DelayMs(int failures);
// The wrong passwords in a row stored for the name.
int Failures(CDbConnection& conn, const QString& name);
// What is left of the wait before the name may try again (0: now).
int RemainingMs(CDbConnection& conn, const QString& name);
// Counts a wrong password (its own short unit of work); returns the wait before the next try.
int Failed(CDbConnection& conn, const QString& name);
// Clears the name's count (inside the caller's unit of work).
void Succeeded(CDbConnection& conn, const QString& name);
// Tests move the clock instead of waiting; returns the previous clock (empty = the real one).
using ClockFn = std::function<QDateTime()>;
ClockFn SetClockForTests(ClockFn clock);
void Reset(); // the real clock again
} // namespace LoginThrottle

// The default unit offered by the product editor ("个" unless "默认单位.txt" says otherwise).
extern QString g_strDefaultUnit;

// The workstation's n-th IPv4 address as "a.b.c.d" (addresses other than loopback
// first); empty when there is none at that index.
QString GetLocalIPAddress(int n);

class CLoginService {
public:
    explicit CLoginService(CVendaronApp& app);

    // The opening of the box: default unit, the default set's working files, the last
    // operator, the current warehouse with its switches.
    void PrepareOpening();
    // The operators of the connection's database in table order, trailing blanks removed;
    // an empty operator table first gets the administrator (管理员, 99, default password).
    QStringList OperatorNames();
    // The operator to preselect: the last one when he is in the list, else the first.
    static QString Preselect(const QStringList& names, const QString& lastUser);
    // First line of the working "当前用户.txt".
    QString LastUser() const;
    // Reads "当前仓库.txt" into the current warehouse and its four switches.
    void ReadCurrentWarehouse();
    // The set names for the set list.
    QStringList SetList() const;
    // The default password, for the box's caption.
    QString DefaultPassword() const;

    enum class Status { Ok, EmptyName, NoSuchUser, WrongPassword, Throttled };
    struct Result {
        Status status = Status::Ok;
        QString message; // the refusal to show; empty on success
        int rights = 0;
        QString operatorName;
        int waitMs = 0; // WrongPassword, Throttled: the wait before the next try
    };
    // Checks the name and password against the connection's operator table (reading
    // only) and, when they match, completes the login on the set that is open
    // (m_strSetPrefix): the operator's own row, the log entry (a login through the
    // master password is logged as such), the last operator's file.
    Result Login(const QString& name, const QString& password);

    // After a successful check: the bank names of the set.
    void ReloadBankNames();

private:
    CVendaronApp& m_app;
};
