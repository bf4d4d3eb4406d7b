// The server's types of a database's columns, read once and kept.
#include "db/PgColumnTypes.h"

#include "db/DbErrors.h"
#include "db/PgEngine.h"

#include <libpq-fe.h>

#include <QHash>

#include <mutex>

namespace PgColumnTypes {

namespace {

// Each table (lower case): its columns' names (lower case) and types.
using Tables = QHash<QString, QList<QPair<QString, QString>>>;

// Guards the map below; it is held only to look up, insert or remove an entry, not during the
// catalogue query.
std::mutex g_mutex;
QHash<QString, std::shared_ptr<const Tables>>& KeptTables()
{
    static QHash<QString, std::shared_ptr<const Tables>> kept;
    return kept;
}

// Merges the readable tables by column name alone: if one table has "no" as bigint and another as
// text, "no" lists both types. Tables not found add nothing.
PgValueBound::ColumnTypes Readable(const Tables& tables, const QStringList& readable)
{
    PgValueBound::ColumnTypes types;
    for (const QString& table : readable) {
        const auto it = tables.constFind(table.toLower());
        if (it == tables.constEnd())
            continue;
        for (const auto& [column, type] : *it) {
            QStringList& of = types[column];
            if (!of.contains(type))
                of << type;
        }
    }
    return types;
}

} // namespace

PgValueBound::ColumnTypes Of(CPgEngine& engine, const QStringList& readable)
{
    PgValueBound::ColumnTypes types;
    if (Kept(engine.Location(), readable, &types))
        return types;
    auto tables = std::make_shared<Tables>();
    try {
        // Ordinary and partitioned tables on the search path, without system or dropped columns;
        // format_type keeps the declared length with the type.
        PGresult* res = engine.Run(
            QStringLiteral("SELECT c.relname, a.attname, format_type(a.atttypid, a.atttypmod) FROM pg_attribute a "
                           "JOIN pg_class c ON c.oid = a.attrelid WHERE c.relkind IN ('r', 'p') "
                           "AND pg_table_is_visible(c.oid) AND a.attnum > 0 AND NOT a.attisdropped"),
            {});
        const int rows = PQntuples(res);
        for (int r = 0; r < rows; ++r)
            (*tables)[QString::fromUtf8(PQgetvalue(res, r, 0)).toLower()].append(
                {QString::fromUtf8(PQgetvalue(res, r, 1)).toLower(), QString::fromUtf8(PQgetvalue(res, r, 2))});
        PQclear(res);
    } catch (const CDbException&) {
        // Nothing is stored on failure, so the next call asks the server again.
        return {}; // (every column a text)
    }
    {
        // Two threads may both have read the catalogue by now; the later insert simply replaces
        // the earlier one.
        std::lock_guard<std::mutex> lock(g_mutex);
        KeptTables().insert(engine.Location(), tables);
    }
    return Readable(*tables, readable);
}

bool Kept(const QString& location, const QStringList& readable, PgValueBound::ColumnTypes* types)
{
    std::shared_ptr<const Tables> tables;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        // The copied pointer keeps this set of tables alive after the lock is released, even if
        // Forget removes the entry meanwhile.
        tables = KeptTables().value(location);
    }
    if (!tables)
        return false;
    *types = Readable(*tables, readable);
    return true;
}

void Forget(const QString& location)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    KeptTables().remove(location);
}

} // namespace PgColumnTypes
