// Operator rows: add, rename, delete, rights and password change.
#include "core/Operators.h"
#include "core/TextFile.h"

#include "core/AccountSets.h"
#include "core/Passwords.h"
#include "core/Rights.h"
#include "db/Connection.h"
#include "db/Recordset.h"

namespace {

// The functions below open the whole table with this query and then work on the row where the
// recordset's cursor stands.
const QString kSql = QStringLiteral("SELECT * FROM 用户密码");
const QString kNoAdmin = QStringLiteral("必须至少有一人具有管理员权限!");

// Padding blanks of the stored name are dropped here, so List and Find compare the same form. A
// searched name that itself ends in a blank matches no row.
QString NameOf(const CRecordset& rs)
{
    return TextFile::TrimTrailingBlanks(rs.GetValue(QStringLiteral("用户名")).toString());
}

// Moves to the first row with the name; false (at EOF) when there is none.
bool Find(CRecordset& rs, const QString& name)
{
    // The search rewinds first, so its result does not depend on where the cursor stood. On a
    // match the cursor stays there, and the callers' GetValue, SetValue and Delete act on that
    // row.
    for (rs.MoveFirst(); !rs.IsEOF(); rs.MoveNext())
        if (NameOf(rs) == name)
            return true;
    return false;
}

// Works on rows in memory, so a caller can apply its planned change to a List result and test the
// outcome before it touches the table. If A is the sole administrator and B is not one, removing A
// leaves B alone and gives false.
bool AnyAdministrator(const QVector<Operators::OperatorRow>& rows)
{
    for (const auto& r : rows)
        if (r.rights == RIGHTS_ADMIN)
            return true;
    return false;
}

} // namespace

namespace Operators {

QVector<OperatorRow> List(CDbConnection& conn)
{
    QVector<OperatorRow> rows;
    CRecordset rs;
    rs.Open(conn, kSql);
    // Rights are stored as text; ParseRights gives the number that AnyAdministrator compares with
    // RIGHTS_ADMIN.
    for (; !rs.IsEOF(); rs.MoveNext())
        rows.append({NameOf(rs), ParseRights(rs.GetValue(QStringLiteral("权限")).toString())});
    return rows;
}

int IndexOf(const QVector<OperatorRow>& rows, const QString& name)
{
    for (int i = 0; i < rows.size(); ++i)
        if (rows[i].name == name)
            return i;
    return -1;
}

bool SeedAdministrator(CDbConnection& conn, const QString& appDir)
{
    CUnitOfWork work(conn);
    CRecordset rs;
    rs.Open(conn, kSql);
    // Any existing row stops the seeding, whether or not it is an administrator.
    if (!rs.IsEOF())
        return false;
    rs.AddNew();
    rs.SetValue(QStringLiteral("用户名"), QStringLiteral("管理员"));
    rs.SetValue(QStringLiteral("权限"), RightsText(RIGHTS_ADMIN));
    rs.SetValue(QStringLiteral("密码"), Passwords::Hash(Passwords::DefaultPassword(appDir)));
    rs.SetValue(QStringLiteral("备注"), QStringLiteral("离线"));
    rs.Update();
    work.Commit();
    return true;
}

QString Add(CDbConnection& conn, const QString& rawName, int rights, const QString& appDir)
{
    // Cleaning comes before checking, so the check, the duplicate search and the stored row all
    // use the same text.
    const QString name = AccountSets::CleanName(rawName);
    QString refusal = AccountSets::CheckName(name, QStringLiteral("用户名"));
    if (!refusal.isEmpty())
        return refusal;
    CUnitOfWork work(conn);
    CRecordset rs;
    rs.Open(conn, kSql);
    if (Find(rs, name))
        return name + QStringLiteral("用户名已存在!");
    rs.AddNew();
    rs.SetValue(QStringLiteral("用户名"), name);
    rs.SetValue(QStringLiteral("权限"), RightsText(rights));
    // The table receives the hash, not the password itself.
    rs.SetValue(QStringLiteral("密码"), Passwords::Hash(Passwords::DefaultPassword(appDir)));
    rs.SetValue(QStringLiteral("备注"), QStringLiteral("离线")); // not online before his first login
    rs.Update();
    work.Commit();
    return {};
}

QString Modify(CDbConnection& conn, const QString& prevName, const QString& rawName, int rights)
{
    const QString name = AccountSets::CleanName(rawName);
    QString refusal = AccountSets::CheckName(name, QStringLiteral("用户名"));
    if (!refusal.isEmpty())
        return refusal;
    QVector<OperatorRow> rows = List(conn);
    const int at = IndexOf(rows, prevName);
    if (at < 0)
        return prevName + QStringLiteral("用户名不存在!");
    // Keeping the old name is no duplicate. Without the first test a change of rights alone would
    // be refused, because the operator's own row would be found.
    if (name != prevName && IndexOf(rows, name) >= 0)
        return name + QStringLiteral("用户名已存在!");
    // The change is tried on the list first, so demoting the sole administrator is refused before
    // the unit of work opens.
    rows[at] = {name, rights};
    if (!AnyAdministrator(rows))
        return kNoAdmin;
    CUnitOfWork work(conn);
    CRecordset rs;
    rs.Open(conn, kSql);
    // The index from List is no cursor position, so the row is looked up again, by its old name
    // because the new one is not stored yet.
    if (!Find(rs, prevName))
        return prevName + QStringLiteral("用户名不存在!");
    rs.SetValue(QStringLiteral("用户名"), name);
    rs.SetValue(QStringLiteral("权限"), RightsText(rights));
    rs.Update();
    work.Commit();
    return {};
}

QString Delete(CDbConnection& conn, const QString& rawName, const QString& currentUser)
{
    const QString name = AccountSets::CleanName(rawName);
    if (name == currentUser)
        return QStringLiteral("不能删除当前用户!");
    QVector<OperatorRow> rows = List(conn);
    const int at = IndexOf(rows, name);
    if (at < 0)
        return name + QStringLiteral("用户名不存在!");
    // Dropping the row from the list shows who would remain; the table row is deleted only after
    // that test.
    rows.remove(at);
    if (!AnyAdministrator(rows))
        return kNoAdmin;
    CUnitOfWork work(conn);
    CRecordset rs;
    rs.Open(conn, kSql);
    if (!Find(rs, name))
        return name + QStringLiteral("用户名不存在!");
    rs.Delete();
    work.Commit();
    return {};
}

QString SaveRights(CDbConnection& conn, const QString& rawName, int rights)
{
    const QString name = AccountSets::CleanName(rawName);
    QVector<OperatorRow> rows = List(conn);
    const int at = IndexOf(rows, name);
    if (at < 0)
        return name + QStringLiteral("用户名不存在!");
    // Same trial as in Modify: the new rights go into the list first and are written only if an
    // administrator remains.
    rows[at].rights = rights;
    if (!AnyAdministrator(rows))
        return kNoAdmin;
    CUnitOfWork work(conn);
    CRecordset rs;
    rs.Open(conn, kSql);
    if (Find(rs, name)) {
        rs.SetValue(QStringLiteral("权限"), RightsText(rights));
        rs.Update();
    }
    work.Commit();
    return {};
}

PasswordChange ChangePassword(CDbConnection& conn, const QString& user, const QString& oldPassword,
                              const QString& newPassword, const QString& confirm)
{
    CUnitOfWork work(conn);
    CRecordset rs;
    rs.Open(conn, kSql);
    const bool found = Find(rs, user);
    const QString stored = found ? rs.GetValue(QStringLiteral("密码")).toString() : QString();
    // An unknown operator and a wrong old password get the same refusal.
    if (!found || !Passwords::Verify(stored, oldPassword))
        return {QStringLiteral("原密码不对!"), PasswordField::Old};
    // Emptiness is tested before equality, since two empty entries equal each other and would pass
    // the comparison below.
    if (newPassword.isEmpty())
        return {QStringLiteral("新密码不能为空!"), PasswordField::New};
    if (newPassword != confirm)
        return {QStringLiteral("两次输入的新密码不一样!"), PasswordField::New};
    // The cursor still stands on the row Find stopped at, as nothing has moved it since.
    rs.SetValue(QStringLiteral("密码"), Passwords::Hash(newPassword));
    rs.Update();
    work.Commit();
    return {};
}

} // namespace Operators
