#pragma once
// Which tables of an account set an operator may read in the free query (我的查询): the
// tables of the screens his rights open. Every table of the set is on the list of at least
// one right; an operator reads the tables of every list whose right his word holds, and
// every operator the tables of the screens that ask for no right. The administrator reads
// every table. A table on no list (one a later version adds before it is listed here) is
// read by the administrator only.
//
//   rs.OpenReadOnly(conn, sql, {}, TableRights::Readable(g_nRights));

#include <QString>
#include <QStringList>
#include <QVector>

namespace TableRights {

struct List {
    int bit = 0;     // the right (a bit of the rights word); 0: every operator; RIGHTS_ADMIN: the administrator
    QString caption; // the right's box on the rights screen ("财务"), or "所有操作员", "管理员"
    QStringList tables;
};

// The lists, in the order of the boxes of the rights screen.
const QVector<List>& Lists();

// The tables the rights word may read (every listed table for the administrator), each once.
QStringList Readable(int rights);
bool MayRead(const QString& table, int rights);

// The captions of the rights whose lists hold table, joined by "、" ("销售、销售查询、财务");
// empty for a table on no list.
QString RightsFor(const QString& table);

} // namespace TableRights
