/*
 * Builds two lists of schema objects and compares them in memory: one from the template that
 * SchemaUpgrade holds, one from a file's catalogue. Read opens the file through OpenUntrusted,
 * walks sqlite_master once, then asks for the columns of each ordinary table it found. The path
 * form of Difference chains Read and the comparison, so a file that cannot be read and a file with
 * a foreign object both come back as one non-empty sentence. The comparison stops at the first
 * difference, so the order of its checks decides which message is shown.
 */
#include "core/SqliteSchema.h"

#include "core/SchemaUpgrade.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <sqlite3.h>

namespace SqliteSchema {

namespace {

// A NULL column gives a null QString instead of a crash; sqlite_master holds NULL as the sql of a
// key's automatic index, which EnginesOwn relies on.
QString Text(sqlite3_stmt* stmt, int column)
{
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
    return p ? QString::fromUtf8(p) : QString();
}

// The name a CREATE INDEX statement gives its index.
QString IndexName(const QString& statement)
{
    // Skips the optional UNIQUE and IF NOT EXISTS and a leading quote: CREATE UNIQUE INDEX IF NOT
    // EXISTS "ix_a" ON "t" (c) gives ix_a. A name that itself holds a blank or "(" would be cut
    // there.
    static const QRegularExpression name(
        QStringLiteral("^\\s*CREATE\\s+(?:UNIQUE\\s+)?INDEX\\s+(?:IF\\s+NOT\\s+EXISTS\\s+)?\"?([^\\s\"(]+)\"?"),
        QRegularExpression::CaseInsensitiveOption);
    const auto m = name.match(statement);
    return m.hasMatch() ? m.captured(1) : QString();
}

// SQLite's own objects: the keys' indexes (without a statement), the sequence and statistics
// tables. A trigger or view is never the engine's own, whatever its name.
bool EnginesOwn(const QString& type, const QString& name, const QString& sql)
{
    // Both conditions are needed: an index with a statement is treated as declared by the schema
    // even when its name carries the engine's prefix.
    if (type == QLatin1String("index"))
        return sql.isEmpty() && name.startsWith(QLatin1String("sqlite_autoindex_"));
    if (type == QLatin1String("table"))
        return name == QLatin1String("sqlite_sequence") || name == QLatin1String("sqlite_stat1")
               || name == QLatin1String("sqlite_stat2") || name == QLatin1String("sqlite_stat3")
               || name == QLatin1String("sqlite_stat4");
    return false;
}

bool Contains(const QStringList& names, const QString& name)
{
    return names.contains(name, Qt::CaseInsensitive);
}

// Names compare without case, as SQLite itself treats them. The pointer leads into the caller's
// vector, so it is valid only until that vector changes; null means no such table.
const Table* Find(const QVector<Table>& tables, const QString& name)
{
    for (const Table& t : tables)
        if (t.name.compare(name, Qt::CaseInsensitive) == 0)
            return &t;
    return nullptr;
}

} // namespace

Objects OfTemplate(const QStringList& tables)
{
    Objects out;
    const SchemaUpgrade::TemplateSchema& schema = SchemaUpgrade::Template();
    for (const SchemaUpgrade::TemplateTable& t : schema.tables) {
        // This filter compares with case, unlike Find, so callers pass the names exactly as the
        // template spells them. A name the template lacks adds nothing.
        if (tables.isEmpty() || tables.contains(t.name))
            out.tables.push_back({t.name, t.columns});
    }
    // Takes the table name between ON and the opening bracket, so that an index can be tied to its
    // table.
    static const QRegularExpression on(QStringLiteral("\\bON\\s+\"?([^\\s\"(]+)\"?\\s*\\("),
                                       QRegularExpression::CaseInsensitiveOption);
    for (const QString& statement : schema.indexes) {
        const auto m = on.match(statement);
        // An index is taken over only when its table passed the filter above, hence the tables
        // must be collected first. With OfTemplate({"t"}), an index on another table stays out of
        // the reference.
        if (m.hasMatch() && Find(out.tables, m.captured(1)))
            out.indexes.push_back({IndexName(statement), m.captured(1)});
    }
    // a copy an older version made may hold them still; the upgrade drops them
    for (const SchemaUpgrade::RetiredIndex& index : SchemaUpgrade::RetiredIndexes())
        if (Find(out.tables, index.table))
            out.indexes.push_back({index.name, index.table});
    return out;
}

sqlite3* OpenUntrusted(const QString& path, QString* why)
{
    sqlite3* db = nullptr;
    // Read-only mode also keeps SQLite from creating an empty file when the path does not exist.
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        if (why)
            *why = QStringLiteral("“%1”不是数据库文件").arg(path);
        // SQLite usually hands back a connection object even when opening fails, and it must be
        // closed all the same; closing null does nothing.
        sqlite3_close(db);
        return nullptr;
    }
    // These settings must come before the first statement, since SQLite parses the file's schema
    // at that point. TRUSTED_SCHEMA off also keeps expressions in the schema, such as defaults and
    // computed columns, from calling SQL functions that are not marked harmless.
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    return db;
}

// Fills *objects only when the whole catalogue and every column list were read; on failure it
// stays untouched and *why holds the reason. Either pointer may be null.
bool Read(const QString& path, Objects* objects, QString* why)
{
    QString unused;
    if (!why)
        why = &unused;
    if (!QFileInfo(path).isFile()) {
        *why = QStringLiteral("文件“%1”不存在").arg(path);
        return false;
    }
    // read-only, and no trigger or view of the file runs while its catalogue is read
    sqlite3* db = OpenUntrusted(path, why);
    if (!db)
        return false;
    Objects out;
    sqlite3_stmt* stmt = nullptr;
    // SQLite reads the file's header lazily, so a file that is no database at all usually opens
    // without error and fails here.
    bool ok = sqlite3_prepare_v2(db, "SELECT type, name, sql, tbl_name FROM sqlite_master ORDER BY rowid", -1, &stmt,
                                 nullptr)
              == SQLITE_OK;
    int rc = SQLITE_DONE;
    while (ok && (rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        const QString type = Text(stmt, 0), name = Text(stmt, 1), sql = Text(stmt, 2);
        if (EnginesOwn(type, name, sql))
            continue;
        if (type == QLatin1String("table")) {
            // A virtual table has type "table" in the catalogue too; only its statement tells it
            // apart. It is kept out of out.tables, so its columns are never asked for.
            if (sql.contains(QRegularExpression(QStringLiteral("^\\s*CREATE\\s+VIRTUAL\\b"),
                                                QRegularExpression::CaseInsensitiveOption)))
                out.virtualTables << name;
            else
                out.tables.push_back({name, {}});
        } else if (type == QLatin1String("index")) {
            out.indexes.push_back({name, Text(stmt, 3)});
        } else if (type == QLatin1String("trigger")) {
            out.triggers << name;
        } else if (type == QLatin1String("view")) {
            out.views << name;
        }
    }
    // The loop also ends on an error such as a damaged page. Without this check a half-read
    // catalogue would pass for a complete one with fewer objects.
    if (ok && rc != SQLITE_DONE)
        ok = false;
    sqlite3_finalize(stmt);
    // The columns are read in a second pass, after the catalogue statement is finalized; the first
    // table that fails ends it.
    for (int i = 0; ok && i < out.tables.size(); ++i) {
        Table& t = out.tables[i];
        stmt = nullptr;
        // every column, the computed ones too (which table_info leaves out, though "SELECT *"
        // reads them)
        ok = sqlite3_prepare_v2(db, "SELECT name FROM pragma_table_xinfo(?) ORDER BY cid", -1, &stmt, nullptr)
             == SQLITE_OK;
        const QByteArray name = t.name.toUtf8();
        // The table name is bound as a value, so quotes or other odd characters in it cannot
        // change the statement.
        if (ok)
            sqlite3_bind_text(stmt, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        while (ok && (rc = sqlite3_step(stmt)) == SQLITE_ROW)
            t.columns << Text(stmt, 0);
        if (ok && rc != SQLITE_DONE)
            ok = false;
        sqlite3_finalize(stmt);
    }
    // The message belongs to the connection, so it must be copied before sqlite3_close.
    if (!ok)
        *why = QStringLiteral("“%1”不是完好的数据库文件：%2").arg(path, QString::fromUtf8(sqlite3_errmsg(db)));
    sqlite3_close(db);
    if (ok && objects)
        *objects = std::move(out);
    return ok;
}

// Triggers, views and virtual tables are tested before any rule is looked at, so no setting of
// Rules lets them through.
QString Difference(const Objects& file, const Objects& reference, const Rules& rules)
{
    if (!file.triggers.isEmpty())
        return QStringLiteral("含有本程序不建立的触发器“%1”").arg(file.triggers.first());
    if (!file.views.isEmpty())
        return QStringLiteral("含有本程序不建立的视图“%1”").arg(file.views.first());
    if (!file.virtualTables.isEmpty())
        return QStringLiteral("含有本程序不建立的虚拟表“%1”").arg(file.virtualTables.first());
    for (const Table& t : file.tables) {
        const Table* ref = Find(reference.tables, t.name);
        if (!ref) {
            if (!rules.otherTables)
                return QStringLiteral("含有本程序不建立的数据表“%1”").arg(t.name);
            // A permitted extra table has no counterpart, so the column checks are skipped for it.
            continue;
        }
        if (!rules.otherColumns)
            for (const QString& c : t.columns)
                if (!Contains(ref->columns, c))
                    return QStringLiteral("数据表“%1”含有本程序不建立的列“%2”").arg(t.name, c);
        if (rules.everyColumn)
            for (const QString& c : ref->columns)
                if (!Contains(t.columns, c))
                    return QStringLiteral("数据表“%1”缺少列“%2”").arg(t.name, c);
        // Only columns present on both sides are compared, so a missing or extra column does not
        // count as a wrong order. With file columns a, c, b and reference a, b, c, d, common is a,
        // c, b and expected is a, b, c; the message names column 2, "c". The number counts shared
        // columns.
        if (rules.sameOrder) {
            QStringList common;
            for (const QString& c : t.columns)
                if (Contains(ref->columns, c))
                    common << c;
            QStringList expected;
            for (const QString& c : ref->columns)
                if (Contains(t.columns, c))
                    expected << c;
            // Indexing expected by common's length needs both lists to be equally long, which
            // holds as long as no column name repeats within a table.
            for (int i = 0; i < common.size(); ++i)
                if (common[i].compare(expected[i], Qt::CaseInsensitive) != 0)
                    return QStringLiteral("数据表“%1”的列顺序与本程序的不同(第%2列“%3”)").arg(t.name).arg(i + 1).arg(common[i]);
        }
    }
    if (rules.everyTable)
        for (const Table& t : reference.tables)
            if (!Find(file.tables, t.name))
                return QStringLiteral("缺少数据表“%1”").arg(t.name);
    for (const Index& index : file.indexes) {
        bool known = false;
        // An index is recognized by its name alone; its table and columns are not compared.
        for (const Index& r : reference.indexes)
            known = known || r.name.compare(index.name, Qt::CaseInsensitive) == 0;
        // An unknown index passes only when other tables are allowed and it sits on one of them;
        // on a table of the reference it is refused under every setting.
        if (!known && !(rules.otherTables && !Find(reference.tables, index.table)))
            return QStringLiteral("含有本程序不建立的索引“%1”").arg(index.name);
    }
    return {};
}

QString Difference(const QString& path, const Objects& reference, const Rules& rules)
{
    Objects objects;
    QString why;
    if (!Read(path, &objects, &why))
        return why;
    return Difference(objects, reference, rules);
}

} // namespace SqliteSchema
