/*
 * Keeps the one-holder lock as a mark on the operator's own row, so taking and releasing it are
 * plain updates of 用户密码.
 */
#include "core/CategoryLock.h"

#include "db/Connection.h"

bool TakeCategoryLock(CDbConnection& conn, const QString& user, QString* holder)
{
    const int taken = conn.Execute(
        QStringLiteral("UPDATE 用户密码 SET 备注='编辑类别' WHERE 用户名=? AND NOT EXISTS "
                       "(SELECT 1 FROM 用户密码 WHERE 备注='编辑类别' AND 用户名<>?)"),
        {user, user});
    // A count of 0 has two causes, another holder or no row for this user; the query below tells
    // them apart.
    if (taken > 0)
        return true;
    const QVariant other = conn.QueryValue(
        QStringLiteral("SELECT 用户名 FROM 用户密码 WHERE 备注='编辑类别' AND 用户名<>?"), {user});
    if (other.isNull())
        return true; // no row of one's own: no mark, the editor opens anyway
    if (holder)
        *holder = other.toString();
    return false;
}

void ReleaseCategoryLock(CDbConnection& conn, const QString& user)
{
    // The test on 备注 leaves a row with a different mark as it is.
    conn.Execute(QStringLiteral("UPDATE 用户密码 SET 备注='在线' WHERE 用户名=? AND 备注='编辑类别'"), {user});
}

QString CategoryLockedText(const QString& holder)
{
    return holder + QStringLiteral("正在编辑类别！请稍后再试！");
}
