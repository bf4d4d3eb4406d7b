// A restored server copy: its listing checked, its rows into a new database beside the set,
// then one rename.
#include "admin/DataBackupServer.h"

#include "core/Backup.h"
#include "core/LongJob.h"
#include "core/SchemaUpgrade.h"
#include "core/ServerFiles.h"
#include "core/ServerSets.h"
#include "core/SqliteSchema.h"
#include "db/Connection.h"
#include "db/ConnectionArchive.h"
#include "db/DbErrors.h"
#include "db/DbOpen.h"
#include "db/PgDialect.h"
#include "db/PgEngine.h"
#include "db/PgFunctions.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QHash>
#include <QRegularExpression>
#include <QSet>

namespace DataBackupServer {

namespace {

// Counted in UTF-8 bytes, not characters: a Chinese character takes three, so 63 bytes hold 21 of
// them. A longer name would lose its end on the server, and the end is where the time stamp of a
// kept set stands.
constexpr int kMaxNameBytes = 63; // longer database names are cut by the server

// What this version's set holds, by name (Latin letters folded as the server folds them).
struct SetObjects {
    // One table more than requiredTables: an archive may hold the server's own table or lack it,
    // and passes either way.
    QStringList tables;                    // the template's and the server's own
    QStringList requiredTables;            // the template's
    // Holds no entry for the server's own table, so Read does not compare that one's columns;
    // BuildFresh does, against the new database.
    QHash<QString, QStringList> columns;   // the template's tables' columns
    QStringList indexes;
    QStringList functions;
    QStringList extensions{QStringLiteral("citext"), QStringLiteral("pg_trgm"), QStringLiteral("plpgsql")};
};

// Built on the first call and kept for the whole run. The language lets only one thread initialise
// a local static, so a job's thread and the window's thread may both call this.
const SetObjects& Expected()
{
    static const SetObjects objects = [] {
        SetObjects o;
        const SqliteSchema::Objects schema = SqliteSchema::OfTemplate();
        for (const SqliteSchema::Table& t : schema.tables) {
            const QString name = PgDialect::FoldName(t.name);
            o.tables << name;
            o.requiredTables << name;
            QStringList cols;
            for (const QString& c : t.columns)
                cols << PgDialect::FoldName(c);
            o.columns.insert(name, cols);
        }
        o.tables << PgDialect::FoldName(ServerFiles::TableName());
        for (const SqliteSchema::Index& i : schema.indexes)
            o.indexes << PgDialect::FoldName(i.name);
        for (const SchemaUpgrade::TextSearchIndex& i : SchemaUpgrade::TextSearchIndexes())
            o.indexes << PgDialect::FoldName(i.name);
        for (const SchemaUpgrade::StartSearchIndex& i : SchemaUpgrade::StartSearchIndexes())
            o.indexes << PgDialect::FoldName(i.name);
        // Takes the identifier between the word FUNCTION and its opening parenthesis: "CREATE
        // FUNCTION abc(x integer)" gives abc. Overloads give the same name several times, which
        // removeDuplicates evens out below.
        static const QRegularExpression function(QStringLiteral("\\bFUNCTION\\s+([A-Za-z_][A-Za-z0-9_]*)\\s*\\("),
                                                 QRegularExpression::CaseInsensitiveOption);
        for (auto m = function.globalMatch(QString::fromUtf8(PgFunctions::CreateScript())); m.hasNext();)
            o.functions << PgDialect::FoldName(m.next().captured(1));
        // Added by name rather than read from the script; without it an archive holding this
        // function would be refused as foreign.
        o.functions << QStringLiteral("vendaron_key_sync");
        o.functions.removeDuplicates();
        return o;
    }();
    return objects;
}

// What the operator reads for a kind of the listing.
QString KindWord(const QString& kind)
{
    static const QHash<QString, QString> words = {
        {QStringLiteral("TABLE"), QStringLiteral("数据表")},          {QStringLiteral("TABLE DATA"), QStringLiteral("数据表")},
        {QStringLiteral("INDEX"), QStringLiteral("索引")},            {QStringLiteral("TRIGGER"), QStringLiteral("触发器")},
        {QStringLiteral("EVENT TRIGGER"), QStringLiteral("事件触发器")}, {QStringLiteral("VIEW"), QStringLiteral("视图")},
        {QStringLiteral("MATERIALIZED VIEW"), QStringLiteral("视图")}, {QStringLiteral("MATERIALIZED VIEW DATA"), QStringLiteral("视图")},
        {QStringLiteral("FUNCTION"), QStringLiteral("函数")},         {QStringLiteral("PROCEDURE"), QStringLiteral("函数")},
        {QStringLiteral("AGGREGATE"), QStringLiteral("函数")},        {QStringLiteral("RULE"), QStringLiteral("规则")},
        {QStringLiteral("POLICY"), QStringLiteral("行安全策略")},      {QStringLiteral("ROW SECURITY"), QStringLiteral("行安全策略")},
        {QStringLiteral("SEQUENCE"), QStringLiteral("序列")},         {QStringLiteral("SEQUENCE SET"), QStringLiteral("序列")},
        {QStringLiteral("SEQUENCE OWNED BY"), QStringLiteral("序列")}, {QStringLiteral("EXTENSION"), QStringLiteral("扩展")},
        {QStringLiteral("SCHEMA"), QStringLiteral("模式")},           {QStringLiteral("LARGE OBJECT"), QStringLiteral("大对象")},
        {QStringLiteral("BLOB"), QStringLiteral("大对象")},           {QStringLiteral("BLOBS"), QStringLiteral("大对象")},
    };
    // A kind not in the table still gets a word, so the refusal stays a readable sentence.
    return words.value(kind, QStringLiteral("对象"));
}

// The entry's name as the operator reads it: its rest without the owner at its end.
QString Named(const PgArchive::Entry& e)
{
    // For "orders admin" this gives "orders"; a rest without a blank is returned whole. The result
    // goes into messages only, no check depends on it.
    const qsizetype blank = e.rest.lastIndexOf(QLatin1Char(' '));
    return blank > 0 ? e.rest.left(blank) : e.rest;
}

[[noreturn]] void RefuseEntry(const PgArchive::Entry& e)
{
    throw CDbException(QStringLiteral("备份文件含有本程序不建立的%1“%2”").arg(KindWord(e.kind), Named(e)));
}

// Whether an entry is one of this version's set, by kind and name.
bool Known(const PgArchive::Entry& e)
{
    // Works as a list of what is allowed. Kinds judged without a look at e.schema come first, then
    // everything outside the public schema is refused, and only then are names compared by kind. A
    // new kind of object in the program's set needs a branch here, or its own backups will be
    // refused.
    const SetObjects& set = Expected();
    const QString& k = e.kind;
    // what pg_restore itself sets for its script, and texts that never run here
    if (k == QLatin1String("ENCODING") || k == QLatin1String("STDSTRINGS") || k == QLatin1String("SEARCHPATH")
        || k == QLatin1String("DATABASE PROPERTIES") || k == QLatin1String("DATABASE") || k == QLatin1String("COMMENT")
        || k == QLatin1String("ACL"))
        return true;
    if (k == QLatin1String("EXTENSION"))
        return !PgArchive::NameIn(e.rest, set.extensions).isEmpty();
    if (k == QLatin1String("SCHEMA"))
        return !PgArchive::NameIn(e.rest, {QStringLiteral("public")}).isEmpty();
    // A table of the right name in another schema must not count as one of the set's tables, so
    // this stands before the name checks.
    if (e.schema != QLatin1String("public"))
        return false;
    if (k == QLatin1String("TABLE") || k == QLatin1String("TABLE DATA") || k == QLatin1String("CONSTRAINT")
        || k == QLatin1String("DEFAULT"))
        return !PgArchive::NameIn(e.rest, set.tables).isEmpty();
    if (k == QLatin1String("INDEX"))
        return !PgArchive::NameIn(e.rest, set.indexes).isEmpty();
    // The rest reads table, trigger, owner. For "orders orders_keysync admin" the table is
    // "orders", six characters; mid(7) skips it and the blank, and what follows must begin with
    // "orders_keysync". A trigger of one table under another table's name is therefore refused.
    if (k == QLatin1String("TRIGGER")) {
        const QString table = PgArchive::NameIn(e.rest, set.tables);
        return !table.isEmpty()
               && !PgArchive::NameIn(e.rest.mid(table.size() + 1), {table + QStringLiteral("_keysync")}).isEmpty();
    }
    // The name ends at the parenthesis of the argument list, so the overloads of a function pass
    // alike.
    if (k == QLatin1String("FUNCTION"))
        return set.functions.contains(e.rest.section(QLatin1Char('('), 0, 0));
    if (k == QLatin1String("SEQUENCE") || k == QLatin1String("SEQUENCE OWNED BY") || k == QLatin1String("SEQUENCE SET")) {
        // "<table>_<column>_seq": the new set must hold one of that name (checked as its rows go in)
        const QString name = e.rest.section(QLatin1Char(' '), 0, 0);
        for (const QString& t : set.tables)
            if (name.startsWith(t + QLatin1Char('_')) && name.endsWith(QLatin1String("_seq")))
                return true;
        return false;
    }
    // Kinds without a branch end here: a view, a rule or a policy makes Read refuse the whole
    // archive, it is not skipped.
    return false;
}

// The archive as far as the restore uses it: the entries of its rows and its tables' columns.
struct Archive {
    QVector<PgArchive::Entry> data;       // TABLE DATA and SEQUENCE SET
    QHash<QString, QStringList> columns;  // table -> columns
};

// Throws at the first thing that does not fit, going from cheap to costly: the listing entry by
// entry, the required tables, then the columns, which need a second look into the file. Changes
// nothing on the server.
Archive Read(const QString& file, CJobProgress* job)
{
    if (job)
        job->SetStage(QStringLiteral("正在检查备份文件"));
    QVector<PgArchive::Entry> toc;
    QString why;
    if (!PgArchive::List(file, &toc, &why))
        throw CDbException(why);
    const SetObjects& set = Expected();
    Archive archive;
    QVector<PgArchive::Entry> tables;
    QSet<QString> seen;
    for (const PgArchive::Entry& e : std::as_const(toc)) {
        if (!Known(e))
            RefuseEntry(e);
        if (e.kind == QLatin1String("TABLE") || e.kind == QLatin1String("TABLE DATA")) {
            // The kind is part of the key, so "TABLE orders" and "TABLE DATA orders" stand side by
            // side, while a second "TABLE DATA orders" is refused before its rows could be loaded
            // twice.
            const QString key = e.kind + QLatin1Char(' ') + PgArchive::NameIn(e.rest, set.tables);
            if (seen.contains(key))
                throw CDbException(QStringLiteral("备份文件两次含有数据表“%1”").arg(Named(e)));
            seen.insert(key);
        }
        if (e.kind == QLatin1String("TABLE"))
            tables << e;
        else if (e.kind == QLatin1String("TABLE DATA") || e.kind == QLatin1String("SEQUENCE SET"))
            archive.data << e;
    }
    // Both the definition and the rows must be listed. pg_dump lists TABLE DATA for an empty table
    // too, so a missing entry means a partial copy, not a table without rows.
    for (const QString& t : set.requiredTables)
        if (!seen.contains(QStringLiteral("TABLE ") + t) || !seen.contains(QStringLiteral("TABLE DATA ") + t))
            throw CDbException(QStringLiteral("“%1”不是本版本程序的帐套备份：缺少数据表“%2”").arg(file, t));
    if (job)
        job->ThrowIfStopAsked();
    if (!PgArchive::TableColumns(file, tables, &archive.columns, &why))
        throw CDbException(why);
    // every column of the template's tables, and no other but the server's hidden row number
    const QString hidden = QString::fromLatin1(PgDialect::kRowIdColumn);
    // A table whose columns were not found gives an empty list here and is refused at its first
    // expected column.
    for (auto it = set.columns.cbegin(); it != set.columns.cend(); ++it) {
        const QStringList got = archive.columns.value(it.key());
        for (const QString& c : it.value())
            if (!got.contains(c))
                throw CDbException(QStringLiteral("“%1”不是本版本程序的帐套备份：数据表“%2”缺少列“%3”").arg(file, it.key(), c));
        for (const QString& c : got)
            if (c != hidden && !it.value().contains(c))
                throw CDbException(QStringLiteral("备份文件的数据表“%1”含有本程序不建立的列“%2”").arg(it.key(), c));
    }
    return archive;
}

// A name of at most kMaxNameBytes bytes: base cut (at a whole character) to leave room for tail.
QString Fit(const QString& base, const QString& tail)
{
    // Example: a tail of a colon and 14 digits is 15 bytes and leaves room for 48. A base of 20
    // Chinese characters, 60 bytes, is cut to 16 of them; the tail is never shortened.
    const int room = kMaxNameBytes - int(tail.toUtf8().size());
    if (base.toUtf8().size() <= room)
        return base + tail;
    QString cut;
    for (const QChar c : base) {
        if ((cut + c).toUtf8().size() > room)
            break;
        cut += c;
    }
    return cut + tail;
}

// PostgreSQL neither renames nor drops the database a session is connected to, so creating,
// dropping and swapping go through the server's "postgres" database.
QString MaintenanceOf(const QString& liveConninfo)
{
    return PgArchive::ConninfoFor(liveConninfo, QStringLiteral("postgres"));
}

} // namespace

// Also the text PutInPlace gives when sessions on the live set made the swap fail.
QString OthersText(int others)
{
    return QStringLiteral("有%1个其他工作站正在使用帐套：请让它们先退出程序，再恢复数据。").arg(others);
}

// The verdict is the exception: returning means the archive passed. What was read is dropped, and
// BuildFresh reads the file again for itself.
void CheckArchive(const QString& file, CJobProgress* job)
{
    Read(file, job);
}

// Fills a new database and returns its name; the live set is not changed. The caller then owns
// that database and hands it to PutInPlace or DropFresh. When this throws, the database has
// already been given to DropFresh.
QString BuildFresh(const QString& liveConninfo, const QString& file, CJobProgress* job)
{
    const Archive archive = Read(file, job);
    if (job) {
        job->ThrowIfStopAsked();
        job->SetStage(QStringLiteral("正在建立新的帐套"));
    }
    const QString maintenance = MaintenanceOf(liveConninfo);
    // what a restore killed halfway left on the server goes first
    Backup::RemoveLeftoverRestores(maintenance);
    const QString fresh = Backup::RestoreDatabaseName();
    // template0 is the server's untouched template, so nothing an administrator added to template1
    // gets into the set. The call stands before the try because there is nothing to drop when it
    // fails.
    CPgEngine::CreateDatabase(maintenance, fresh, QStringLiteral("template0"));
    try {
        // Declared inside the try so that unwinding destroys it before the handler runs: the
        // server refuses to drop a database that still has a session.
        CDbConnection target;
        target.Open(DbServerLocation(PgArchive::ConninfoFor(liveConninfo, fresh)));
        ServerSets::FillFromTemplate(target);
        // the archive's tables are exactly the new set's, column for column
        const QHash<QString, QStringList> made = PgArchive::TargetColumns(target);
        // Names are compared sorted, so the order of columns does not matter. This also covers the
        // server's own table and the hidden row number, which Read leaves open. A table the new
        // set lacks gives an empty list and is refused.
        for (auto it = archive.columns.cbegin(); it != archive.columns.cend(); ++it) {
            QStringList want = made.value(it.key()), got = it.value();
            want.sort();
            got.sort();
            if (want != got)
                throw CDbException(QStringLiteral("备份文件中数据表“%1”的列与本程序的不同").arg(it.key()));
        }
        if (job)
            job->ThrowIfStopAsked();
        // The value returned must reach FinishTarget after the rows are in; a step that needs the
        // finished set belongs after that call.
        const PgArchive::SetAside aside = PgArchive::PrepareTarget(target);
        const int tables = int(archive.columns.size());
        PgArchive::LoadCallbacks callbacks;
        if (job) {
            // The index counts from zero: the first of 12 tables shows as 1/12 while the progress
            // stands at 0 of 12, since that table is not done yet.
            callbacks.progress = [job, tables](const QString& table, int index, qint64 rows) {
                job->SetStage(QStringLiteral("正在读入数据“%1”(%2/%3，%4行)").arg(table).arg(index + 1).arg(tables).arg(rows));
                job->SetProgress(index, tables);
            };
            // A stop leaves LoadRows as an exception and takes the same way out as a failure,
            // through the catch below.
            callbacks.check = [job] { job->ThrowIfStopAsked(); };
        }
        PgArchive::LoadRows(target, file, archive.data, made, callbacks);
        if (job)
            job->SetStage(QStringLiteral("正在建立索引"));
        PgArchive::FinishTarget(target, aside, [job](int done, int total) {
            if (job) {
                job->ThrowIfStopAsked();
                job->SetProgress(done, total);
            }
        });
        // Closed before the name is handed on: PutInPlace renames this database, and the server
        // refuses that while a session is connected to it.
        target.Close();
    } catch (...) {
        // DropFresh swallows its own database error, so the throw below passes on the first cause,
        // be it a failure or a stop.
        DropFresh(liveConninfo, fresh);
        throw;
    }
    return fresh;
}

void DropFresh(const QString& liveConninfo, const QString& fresh)
{
    try {
        CPgEngine::DropDatabase(MaintenanceOf(liveConninfo), fresh);
    } catch (const CDbException&) {
        // a database left under the restore's own name holds nothing of the set
    }
}

// The program's own connection to the live set must be closed before this call, because the server
// does not rename a database in use. Returns the name under which the replaced set is kept.
QString PutInPlace(const QString& liveConninfo, const QString& fresh)
{
    const QString maintenance = MaintenanceOf(liveConninfo);
    const QString live = PgArchive::DatabaseOf(liveConninfo);
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmss"));
    QString kept = Fit(live, QLatin1Char(':') + stamp);
    // A taken name gets "-2", then "-3" after the stamp. Each try goes through Fit again, since
    // the longer tail leaves less room: with "-2" it is 17 bytes, leaving 46 for the set's name.
    for (int n = 2; CPgEngine::DatabaseExists(maintenance, kept); ++n)
        kept = Fit(live, QStringLiteral(":%1-%2").arg(stamp).arg(n));
    try {
        PgArchive::SwapDatabases(maintenance, live, fresh, kept);
    } catch (const CDbException& e) {
        // The swap's error is explained afterwards: if sessions are found on the live set, the
        // operator is told to close them. When none are found or the count itself fails, others
        // stays 0 and the swap's own description is given.
        int others = 0;
        try {
            others = PgArchive::SessionsOn(maintenance, live);
        } catch (const CDbException&) {
        }
        throw CDbException(others > 0 ? OthersText(others) : e.Description());
    }
    return kept;
}

} // namespace DataBackupServer
