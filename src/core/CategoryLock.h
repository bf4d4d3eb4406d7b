#pragma once
// The category-edit lock: the mark "编辑类别" in 备注 of the operator's 用户密码 row says
// that this operator edits a category file with the tree-file editor. Only one operator
// may hold it; an operator's own mark left behind counts as free for him.

#include <QString>

class CDbConnection;

// Takes the lock for user with one conditional UPDATE, so that two workstations cannot
// both pass. True when the editor may open (also when user has no 用户密码 row); false
// with the holder's name in *holder when another operator holds it.
bool TakeCategoryLock(CDbConnection& conn, const QString& user, QString* holder);
// Gives the lock back ("在线" again), when user holds it.
void ReleaseCategoryLock(CDbConnection& conn, const QString& user);
// The refusal shown while another operator holds the lock.
QString CategoryLockedText(const QString& holder);
