// A statement a person typed: its translation and its errors, the same on both engines.
#include "db/TypedStatements.h"

#include "db/Connection.h"
#include "db/PgEngine.h"
#include "db/SqliteEngine.h"

#include <QMutexLocker>

namespace TypedStatements {

namespace {

void Set(CDbConnection& conn, bool typed)
{
    CDbEngine* engine = conn.Engine();
    if (auto* file = dynamic_cast<CSqliteEngine*>(engine))
        file->SetTypedStatements(typed);
    else if (auto* server = dynamic_cast<CPgEngine*>(engine))
        server->SetTypedStatements(typed);
}

} // namespace

void Enter(CDbConnection& conn)
{
    Set(conn, true);
}

void Leave(CDbConnection& conn)
{
    Set(conn, false);
}

bool Entered(const CDbConnection& conn)
{
    const CDbEngine* engine = conn.Engine();
    if (const auto* file = dynamic_cast<const CSqliteEngine*>(engine))
        return file->TypedStatements();
    if (const auto* server = dynamic_cast<const CPgEngine*>(engine))
        return server->TypedStatements();
    return false;
}

QString Translate(CDbConnection& conn, const QString& sql)
{
    QMutexLocker lock(&conn.Mutex());
    CDbEngine& engine = conn.Eng();
    // (the date columns are looked up only for a statement that adds or subtracts at all)
    if (!sql.contains(QLatin1Char('+')) && !sql.contains(QLatin1Char('-')))
        return engine.Translate(sql);
    if (auto* file = dynamic_cast<CSqliteEngine*>(&engine))
        return file->Translate(sql, file->DateColumns());
    if (auto* server = dynamic_cast<CPgEngine*>(&engine))
        return server->Translate(sql, server->DateColumns());
    return engine.Translate(sql);
}

} // namespace TypedStatements
