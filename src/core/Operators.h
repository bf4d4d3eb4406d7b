#pragma once
// The operator table 用户密码 (用户名, 密码, 权限, 备注, 登录日期): the rules of the rights
// screen (add, rename, delete, save rights) and of the password change, without a window.
// Each function returns the refusal text to show (empty when it succeeded); a refusal
// writes nothing.

#include <QString>
#include <QVector>

class CDbConnection;

namespace Operators {

struct OperatorRow {
    QString name; // trailing blanks removed
    int rights = 0;
};

// All operators in table order.
QVector<OperatorRow> List(CDbConnection& conn);
// Index of the first operator with that name, or -1.
int IndexOf(const QVector<OperatorRow>& rows, const QString& name);

// Puts the administrator (管理员, rights 99, the default password of the password settings in
// the program folder appDir) into an empty table. Returns true when it added the row.
bool SeedAdministrator(CDbConnection& conn, const QString& appDir);

// 增加: a new operator with the default password (of the settings in appDir).
QString Add(CDbConnection& conn, const QString& name, int rights, const QString& appDir);
// 修改: the operator chosen before (prevName) gets the name and the rights word.
QString Modify(CDbConnection& conn, const QString& prevName, const QString& name, int rights);
// 删除: never the operator who is logged in, nor the last administrator.
QString Delete(CDbConnection& conn, const QString& name, const QString& currentUser);
// 确定: the operator's rights word; refused when no administrator would remain.
QString SaveRights(CDbConnection& conn, const QString& name, int rights);

// The password change of the logged-in operator. field tells which edit gets the focus
// after a refusal.
enum class PasswordField { None, Old, New };
struct PasswordChange {
    QString refusal;
    PasswordField field = PasswordField::None;
};
PasswordChange ChangePassword(CDbConnection& conn, const QString& user, const QString& oldPassword,
                              const QString& newPassword, const QString& confirm);

} // namespace Operators
