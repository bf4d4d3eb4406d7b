/*
 * Drops the secondary indexes of the given tables on a server connection and builds them again
 * from their saved definitions. The constructor reads the catalog into a list of drops and
 * m_definitions, then runs the drops; Restore replays the definitions. Both must happen in the
 * same transaction, which has to be open before construction.
 */
#include "db/IndexesAside.h"

#include "db/Connection.h"
#include "db/DbErrors.h"

#include <memory>
#include <utility>

namespace {

// The secondary indexes of one table: neither the primary key, nor unique, nor the index of
// a constraint.
const char* const kSecondaryIndexes =
    "SELECT i.schemaname, i.indexname, i.indexdef FROM pg_indexes i "
    "JOIN pg_namespace n ON n.nspname = i.schemaname "
    "JOIN pg_class c ON c.relname = i.indexname AND c.relnamespace = n.oid "
    "JOIN pg_index x ON x.indexrelid = c.oid "
    "WHERE i.schemaname = current_schema() AND i.tablename = $1 AND NOT x.indisprimary AND NOT x.indisunique "
    "AND NOT EXISTS (SELECT 1 FROM pg_constraint k WHERE k.conindid = c.oid) ORDER BY i.indexname";

} // namespace

CIndexesAside::CIndexesAside(CDbConnection& conn, const QStringList& tables) : m_conn(conn)
{
    if (!conn.InWork())
        throw CDbException(QStringLiteral("索引只能在事务中暂时删除"));
    if (!conn.IsServer())
        return;
    CDbEngine& engine = conn.Eng();
    QStringList drops;
    for (const QString& table : tables) {
        std::unique_ptr<CDbStatement> st = engine.Prepare(QString::fromLatin1(kSecondaryIndexes));
        st->Bind(1, engine.FoldName(table));
        while (st->Step()) {
            drops << QStringLiteral("DROP INDEX %1.%2")
                         .arg(DbQuoteName(st->Value(0, adEmpty).toString()), DbQuoteName(st->Value(1, adEmpty).toString()));
            m_definitions << st->Value(2, adEmpty).toString();
        }
    }
    // Dropping starts only after every table has been read, so a failing catalog query leaves all
    // indexes in place.
    for (const QString& drop : drops)
        engine.ExecRaw(drop);
}

void CIndexesAside::Restore()
{
    if (m_definitions.isEmpty())
        return;
    // The list is emptied before anything runs, so a second call does nothing, even after a throw.
    const QStringList definitions = std::exchange(m_definitions, {});
    CDbEngine& engine = m_conn.Eng();
    for (const QString& definition : definitions)
        engine.ExecRaw(definition);
}
