#pragma once
// The secondary indexes of some tables set aside for a bulk write inside a unit of work:
// on the server their definitions are read and the indexes dropped, and Restore makes them
// again from those definitions once the rows are written, so that the server builds each
// index once instead of keeping it up row by row. Primary keys, unique constraints and
// unique indexes stay. The data definitions are part of the unit of work: when it does not
// commit, the indexes are as they were. On a file nothing is set aside (a no-op).
//
//   CUnitOfWork work(conn);
//   CIndexesAside aside(conn, {table, ...});
//   ... the writes ...
//   aside.Restore();
//   work.Commit();

#include <QString>
#include <QStringList>

class CDbConnection;

class CIndexesAside {
public:
    // Throws CDbException outside a unit of work, or when the server refuses a drop.
    CIndexesAside(CDbConnection& conn, const QStringList& tables);
    CIndexesAside(const CIndexesAside&) = delete;
    CIndexesAside& operator=(const CIndexesAside&) = delete;

    // Makes the indexes again (once); throws when the server refuses one, and the unit of
    // work then cannot commit.
    void Restore();
    // The definitions set aside, in the server's own words.
    const QStringList& Definitions() const { return m_definitions; }

private:
    CDbConnection& m_conn;
    QStringList m_definitions;
};
