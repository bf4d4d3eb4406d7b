#include "core/SchemaUpgrade.h"

#include "core/ServerFiles.h"
#include "db/PgFunctions.h"
#include "db/Recordset.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace SchemaUpgrade {

namespace {

const QString kChatTable = QStringLiteral("聊天记录");
constexpr qint64 kUpgradeLockKey = 0x56454E4455504752LL; // "VENDUPGR"

QString Quote(const QString& name)
{
    QString q = name;
    q.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

QString Literal(const QString& text)
{
    QString q = text;
    q.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + q + QLatin1Char('\'');
}

// Splits a script into statements at ';' outside quotes, dropping "--" comments.
QStringList SplitStatements(const QString& script)
{
    QStringList out;
    QString cur;
    QChar quote;
    for (qsizetype i = 0; i < script.size(); ++i) {
        const QChar c = script[i];
        if (!quote.isNull()) {
            cur += c;
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == QLatin1Char('-') && i + 1 < script.size() && script[i + 1] == QLatin1Char('-')) {
            while (i < script.size() && script[i] != QLatin1Char('\n'))
                ++i;
            cur += QLatin1Char('\n');
            continue;
        }
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quote = c;
            cur += c;
            continue;
        }
        if (c == QLatin1Char(';')) {
            if (!cur.trimmed().isEmpty())
                out << cur.trimmed();
            cur.clear();
            continue;
        }
        cur += c;
    }
    if (!cur.trimmed().isEmpty())
        out << cur.trimmed();
    return out;
}

// The column definitions of a table body "( a INTEGER, b VARCHAR(5) … )", split at the
// commas of the outer level.
QStringList ColumnDefinitions(const QString& body)
{
    QStringList defs;
    int depth = 0;
    QString cur;
    QChar quote;
    for (const QChar c : body) {
        if (!quote.isNull()) {
            cur += c;
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            quote = c;
            cur += c;
        } else if (c == QLatin1Char('(')) {
            if (depth++ > 0)
                cur += c;
        } else if (c == QLatin1Char(')')) {
            if (--depth > 0)
                cur += c;
        } else if (c == QLatin1Char(',') && depth == 1) {
            defs << cur.trimmed();
            cur.clear();
        } else if (depth >= 1) {
            cur += c;
        }
    }
    if (!cur.trimmed().isEmpty())
        defs << cur.trimmed();
    return defs;
}

QString ColumnName(const QString& definition)
{
    if (definition.startsWith(QLatin1Char('"'))) {
        const qsizetype end = definition.indexOf(QLatin1Char('"'), 1);
        return definition.mid(1, end - 1);
    }
    return definition.section(QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty);
}

qsizetype IndexOfName(const QStringList& names, const QString& name)
{
    for (qsizetype i = 0; i < names.size(); ++i)
        if (names[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// Rows of a catalogue query, each as its columns' texts.
QVector<QStringList> CatalogueRows(CDbConnection& conn, const QString& sql, const QVariantList& params = {})
{
    QVector<QStringList> rows;
    CRecordset rs;
    rs.Open(conn, sql, params, adOpenStatic, adLockReadOnly);
    for (; !rs.IsEOF(); rs.MoveNext()) {
        QStringList row;
        for (int c = 0; c < rs.GetFieldCount(); ++c)
            row << rs.GetValue(c).toString();
        rows << row;
    }
    return rows;
}

QString StoredBody(CDbConnection& conn, const QString& table)
{
    const QString sql = conn.QueryValue(QStringLiteral("SELECT sql FROM sqlite_master WHERE type='table' AND name=?"),
                                        {table})
                            .toString();
    const qsizetype open = sql.indexOf(QLatin1Char('('));
    return open < 0 ? QString() : sql.mid(open);
}

// True when the stored table is the template's, possibly with further columns after the
// template's last one (columns the program's screens or an operator added).
bool MatchesTemplate(const QString& storedBody, const TemplateTable& t)
{
    const QString stored = NormalizeDefinition(storedBody);
    const QString wanted = NormalizeDefinition(t.body);
    if (stored == wanted)
        return true;
    const QString open = wanted.left(wanted.size() - 1) + QLatin1Char(',');
    return wanted.endsWith(QLatin1Char(')')) && stored.startsWith(open);
}

bool IndexExists(CDbConnection& conn, const QString& name)
{
    if (conn.IsServer())
        return !conn.QueryValue(QStringLiteral("SELECT 1 FROM pg_indexes WHERE indexname=?"),
                                {conn.Engine()->FoldName(name)})
                    .isNull();
    return !conn.QueryValue(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type='index' AND name=?"), {name})
                .isNull();
}

QString IndexName(const QString& statement)
{
    static const QRegularExpression re(
        QStringLiteral("^CREATE\\s+(?:UNIQUE\\s+)?INDEX\\s+(?:IF\\s+NOT\\s+EXISTS\\s+)?(\"[^\"]+\"|\\S+)"),
        QRegularExpression::CaseInsensitiveOption);
    QString name = re.match(statement).captured(1);
    if (name.startsWith(QLatin1Char('"')))
        name = name.mid(1, name.size() - 2);
    return name;
}

// Rebuilds a table as the template defines it: create the new form under a scratch
// name, copy the rows by column name, drop the old table, take over its name, keep its
// autonumber counter and re-create the indexes it had. Runs inside the caller's unit.
void RebuildTable(CDbConnection& conn, const TemplateTable& t)
{
    const QVector<CDbField> oldCols = conn.Columns(t.name); // a copy: DDL clears the cache
    const QString scratch = QStringLiteral("__升级_") + t.name;
    conn.ExecuteScript(QStringLiteral("DROP TABLE IF EXISTS %1").arg(Quote(scratch)));
    conn.ExecuteScript(QStringLiteral("CREATE TABLE %1 %2").arg(Quote(scratch), t.body));

    QStringList targets, sources;
    for (const CDbField& f : oldCols) {
        const qsizetype at = IndexOfName(t.columns, f.name);
        if (at < 0) {
            // a column the template does not know: kept, after the template's columns
            conn.ExecuteScript(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3")
                                   .arg(Quote(scratch), Quote(f.name), f.declaredType));
            targets << Quote(f.name);
            sources << Quote(f.name);
            continue;
        }
        const QString& name = t.columns[at];
        targets << Quote(name);
        // an unwritten stock count reads as 0 anyway; store it as the 0 it means
        sources << (t.zeroDefaults.contains(name) ? QStringLiteral("COALESCE(%1,0)").arg(Quote(f.name))
                                                   : Quote(f.name));
    }
    if (!targets.isEmpty())
        conn.ExecuteScript(QStringLiteral("INSERT INTO %1 (%2) SELECT %3 FROM %4")
                               .arg(Quote(scratch), targets.join(QLatin1Char(',')), sources.join(QLatin1Char(',')),
                                    Quote(t.name)));

    const QVariant counter =
        conn.QueryValue(QStringLiteral("SELECT seq FROM sqlite_sequence WHERE name=?"), {t.name});
    QStringList indexes;
    for (const QStringList& row : CatalogueRows(
             conn, QStringLiteral("SELECT sql FROM sqlite_master WHERE type='index' AND tbl_name=? AND sql IS NOT NULL"),
             {t.name}))
        indexes << row.value(0);

    conn.ExecuteScript(QStringLiteral("DROP TABLE %1").arg(Quote(t.name)));
    // The legacy rename leaves views and triggers of other tables alone: a view that names
    // the table would otherwise fail the rename while the name is briefly free.
    conn.ExecuteScript(QStringLiteral("PRAGMA legacy_alter_table=ON"));
    try {
        conn.ExecuteScript(QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(Quote(scratch), Quote(t.name)));
    } catch (...) {
        conn.ExecuteScript(QStringLiteral("PRAGMA legacy_alter_table=OFF"));
        throw;
    }
    conn.ExecuteScript(QStringLiteral("PRAGMA legacy_alter_table=OFF"));
    if (!counter.isNull()) {
        const qlonglong seq = counter.toLongLong();
        conn.ExecuteScript(QStringLiteral("INSERT INTO sqlite_sequence (name, seq) SELECT %1, 0 WHERE NOT EXISTS "
                                          "(SELECT 1 FROM sqlite_sequence WHERE name=%1);"
                                          "UPDATE sqlite_sequence SET seq=max(seq,%2) WHERE name=%1")
                               .arg(Literal(t.name))
                               .arg(seq));
    }
    for (const QString& sql : indexes)
        conn.ExecuteScript(sql);
}

// The type words of a column definition ("DOUBLE" of "库存数 DOUBLE DEFAULT 0").
QString TypeWords(const QString& definition)
{
    QString rest = definition.trimmed();
    if (rest.startsWith(QLatin1Char('"')))
        rest = rest.mid(rest.indexOf(QLatin1Char('"'), 1) + 1);
    else
        rest = rest.section(QLatin1Char(' '), 1, -1, QString::SectionSkipEmpty);
    static const QRegularExpression constraint(
        QStringLiteral("\\b(PRIMARY|NOT|NULL|DEFAULT|COLLATE|UNIQUE|CHECK|REFERENCES|CONSTRAINT|GENERATED)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    const auto m = constraint.match(rest);
    return (m.hasMatch() ? rest.left(m.capturedStart()) : rest).trimmed();
}

int KindOf(const QString& declared)
{
    int kind = 0, size = 0;
    DbClassifyDeclaredType(declared, kind, size);
    return kind;
}

// Whether the stored table (its columns) lacks a column of the template's table t.
bool LacksColumn(const QVector<CDbField>& stored, const TemplateTable& t)
{
    for (const QString& name : t.columns)
        if (std::none_of(stored.cbegin(), stored.cend(),
                         [&name](const CDbField& f) { return f.name.compare(name, Qt::CaseInsensitive) == 0; }))
            return true;
    return false;
}

// A server table made by an earlier template: each column of the template it lacks is added
// (with the template's type and default, so that its rows read the default), and each column
// whose kind of value differs from the template's (an INTEGER column the template now
// declares DOUBLE) takes the template's type in place, keeping its rows. Returns the number
// of columns added or changed.
int AlignServerColumns(CDbConnection& conn, const TemplateTable& t)
{
    const QVector<CDbField> stored = conn.Columns(t.name); // a copy: DDL clears the cache
    int changed = 0;
    for (const QString& def : ColumnDefinitions(t.body)) {
        const QString name = ColumnName(def);
        const auto f = std::find_if(stored.cbegin(), stored.cend(), [&name](const CDbField& field) {
            return field.name.compare(name, Qt::CaseInsensitive) == 0;
        });
        if (f == stored.cend()) {
            conn.ExecuteScript(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2").arg(Quote(t.name), def));
            ++changed;
        } else if (!f->autoNumber && KindOf(f->declaredType) != KindOf(TypeWords(def))) {
            conn.ExecuteScript(QStringLiteral("ALTER TABLE %1 ALTER COLUMN %2").arg(Quote(t.name), def));
            ++changed;
        }
    }
    return changed;
}

} // namespace

QString NormalizeDefinition(const QString& body)
{
    QString s;
    for (const QString& line : body.split(QLatin1Char('\n'))) {
        const qsizetype comment = line.indexOf(QLatin1String("--"));
        s += (comment < 0 ? line : line.left(comment)) + QLatin1Char(' ');
    }
    s = s.simplified();
    static const QRegularExpression aroundPunct(QStringLiteral("\\s*([(),])\\s*"));
    s.replace(aroundPunct, QStringLiteral("\\1"));
    return s;
}

TemplateSchema ParseScript(const QString& script)
{
    static const QRegularExpression createTable(QStringLiteral("^CREATE\\s+TABLE\\s+(\"[^\"]+\"|[^\\s(]+)\\s*(\\(.*)$"),
                                                QRegularExpression::CaseInsensitiveOption
                                                    | QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression createIndex(QStringLiteral("^CREATE\\s+(UNIQUE\\s+)?INDEX\\b"),
                                                QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression zeroDefault(QStringLiteral("\\bDEFAULT\\s+0\\b"),
                                                QRegularExpression::CaseInsensitiveOption);
    TemplateSchema schema;
    for (const QString& st : SplitStatements(script)) {
        const auto m = createTable.match(st);
        if (m.hasMatch()) {
            TemplateTable t;
            t.name = m.captured(1);
            if (t.name.startsWith(QLatin1Char('"')))
                t.name = t.name.mid(1, t.name.size() - 2);
            t.body = m.captured(2).trimmed();
            for (const QString& def : ColumnDefinitions(t.body)) {
                const QString name = ColumnName(def);
                t.columns << name;
                if (zeroDefault.match(def).hasMatch())
                    t.zeroDefaults << name;
            }
            schema.tables << t;
        } else if (createIndex.match(st).hasMatch()) {
            schema.indexes << st;
        } else {
            schema.rows << st;
        }
    }
    return schema;
}

QString TemplateScript()
{
    QFile res(QStringLiteral(":/schema/template.sql"));
    if (!res.open(QIODevice::ReadOnly))
        throw CDbException(QStringLiteral("缺少数据库结构资源"));
    return QString::fromUtf8(res.readAll());
}

const TemplateSchema& Template()
{
    static const TemplateSchema schema = ParseScript(TemplateScript());
    return schema;
}

const QVector<RetiredIndex>& RetiredIndexes()
{
    // each of the movements' writes kept two indexes nothing read any more: the five fields
    // by which received movements were once found, and 日期 alone, which the movement
    // query's index (日期, 产品编码, 序号, …) serves as well
    static const QVector<RetiredIndex> indexes = {
        {QStringLiteral("ix_出入库明细_日期_产品编码_单据编号"), QStringLiteral("出入库明细")},
        {QStringLiteral("ix_出入库明细_日期"), QStringLiteral("出入库明细")},
    };
    return indexes;
}

const QVector<TextSearchIndex>& TextSearchIndexes()
{
    static const QVector<TextSearchIndex> indexes = [] {
        const QStringList headers = {QStringLiteral("仓库代号"), QStringLiteral("经手人"), QStringLiteral("名称"),
                                     QStringLiteral("客户"),     QStringLiteral("完成情况"), QStringLiteral("备注"),
                                     QStringLiteral("单据编号")};
        QStringList lines;
        for (const char* c : {"产品类别", "产品名称", "单位", "完成情况", "备注", "规格", "颜色", "面料", "技术要求",
                              "车间1", "车间2", "车间3", "车间4", "车间5", "工序", "检验记录", "仓库代号", "收款记录",
                              "验收人", "客户", "主产品编码", "尺寸"})
            lines << QString::fromUtf8(c);
        return QVector<TextSearchIndex>{{QStringLiteral("生产单"), QStringLiteral("ix_生产单_内容"), headers},
                                        {QStringLiteral("配件单"), QStringLiteral("ix_配件单_内容"), headers},
                                        {QStringLiteral("生产明细"), QStringLiteral("ix_生产明细_内容"), lines},
                                        {QStringLiteral("配件明细"), QStringLiteral("ix_配件明细_内容"), lines}};
    }();
    return indexes;
}

QString TextSearchExpression(const QStringList& columns)
{
    QStringList parts;
    for (const QString& c : columns)
        parts << QStringLiteral("coalesce(CAST(%1 AS text), '')").arg(c);
    return parts.join(QStringLiteral(" || '\n' || "));
}

const QVector<StartSearchIndex>& StartSearchIndexes()
{
    static const QVector<StartSearchIndex> indexes = {
        {QStringLiteral("产品"), QStringLiteral("ix_产品_产品类别_开头"), QStringLiteral("产品类别")},
    };
    return indexes;
}

QString StartSearchExpression(const QString& column)
{
    return QStringLiteral("lower(CAST(%1 AS text))").arg(column);
}

QStringList TextSearchColumns(CDbConnection& conn, const QString& table)
{
    if (!conn.IsServer())
        return {};
    for (const TextSearchIndex& index : TextSearchIndexes())
        if (index.table == table)
            return IndexExists(conn, index.name) ? index.columns : QStringList();
    return {};
}

namespace {

// A server database keeps its schema version and the version of the server's own objects
// (the shared files' table, the helper functions of typed queries) in its comment:
// "vendaron schema 3 server 2". Older databases carry the first part only.
struct ServerStamp {
    int schema = 0;
    int objects = 0;
};

ServerStamp ReadServerStamp(CDbConnection& conn)
{
    const QString note = conn.QueryValue(QStringLiteral(
        "SELECT shobj_description(oid, 'pg_database') FROM pg_database WHERE datname=current_database()")).toString();
    static const QRegularExpression form(QStringLiteral("^vendaron schema (\\d+)(?: server (\\d+))?"));
    const auto m = form.match(note);
    if (!m.hasMatch())
        return {};
    return {m.captured(1).toInt(), m.captured(2).toInt()};
}

void WriteServerStamp(CDbConnection& conn, const ServerStamp& stamp)
{
    conn.Engine()->ExecRaw(QStringLiteral("DO $$ BEGIN EXECUTE format('COMMENT ON DATABASE %I IS %L', "
                                          "current_database(), 'vendaron schema %1 server %2'); END $$")
                               .arg(stamp.schema)
                               .arg(stamp.objects));
}

} // namespace

int StoredVersion(CDbConnection& conn)
{
    if (conn.IsServer())
        return ReadServerStamp(conn).schema;
    return conn.QueryValue(QStringLiteral("PRAGMA user_version")).toInt();
}

int StoredServerObjectsVersion(CDbConnection& conn)
{
    return conn.IsServer() ? ReadServerStamp(conn).objects : 0;
}

namespace {
void SetStoredVersion(CDbConnection& conn, int version)
{
    if (conn.IsServer()) {
        WriteServerStamp(conn, {version, SERVER_OBJECTS_VERSION});
        return;
    }
    conn.ExecuteScript(QStringLiteral("PRAGMA user_version=%1").arg(version));
}

// The schema of the server's pg_trgm extension, made here when the server offers it and the
// account may make it (a trusted extension: the owner of a database may); empty without it.
QString TrigramSchema(CDbConnection& conn)
{
    conn.Engine()->ExecRaw(QStringLiteral(
        "DO $$ BEGIN CREATE EXTENSION IF NOT EXISTS pg_trgm; "
        "EXCEPTION WHEN insufficient_privilege OR undefined_file OR feature_not_supported THEN NULL; END $$"));
    return conn.QueryValue(QStringLiteral("SELECT n.nspname FROM pg_extension e JOIN pg_namespace n ON n.oid=e.extnamespace "
                                          "WHERE e.extname=?"),
                           {QStringLiteral("pg_trgm")})
        .toString();
}

// The tables every stock save changes row by row in place (the products' counts, the stock per
// warehouse): their pages keep room for a changed row's new version, so that the server
// writes it beside the old one without touching the table's indexes. A table packed full
// before (a set made earlier) is written again once, in the order of its key; rewritten names
// it, for VACUUM after the unit of work (which makes its visibility map again).
constexpr int kInPlaceFillFactor = 90;
int LeaveRoomForChangedRows(CDbConnection& conn, QStringList* rewritten)
{
    int made = 0;
    const QString option = QStringLiteral("fillfactor=%1").arg(kInPlaceFillFactor);
    for (const QString& table : {QStringLiteral("产品"), QStringLiteral("产品仓库分布")}) {
        if (!conn.TableExists(table))
            continue;
        const QVariant key = conn.QueryValue(
            QStringLiteral("SELECT i.relname FROM pg_class c JOIN pg_index x ON x.indrelid=c.oid AND x.indisprimary "
                           "JOIN pg_class i ON i.oid=x.indexrelid WHERE c.oid=to_regclass(?) "
                           "AND (c.reloptions IS NULL OR NOT ?=ANY(c.reloptions))"),
            {Quote(table), option});
        if (key.isNull())
            continue;
        conn.Engine()->ExecRaw(QStringLiteral("ALTER TABLE %1 SET (%2)").arg(Quote(table), option));
        conn.Engine()->ExecRaw(QStringLiteral("CLUSTER %1 USING %2").arg(Quote(table), Quote(key.toString())));
        if (rewritten)
            *rewritten << table;
        ++made;
    }
    return made;
}

// Makes (or replaces) the server's own objects; they are the same for every schema version.
int MakeServerObjects(CDbConnection& conn, QStringList* rewritten)
{
    int made = LeaveRoomForChangedRows(conn, rewritten);
    if (!conn.TableExists(ServerFiles::TableName())) {
        conn.Engine()->ExecRaw(ServerFiles::CreateTableSql());
        conn.ForgetSchema();
        ++made;
    }
    conn.Engine()->ExecRaw(QString::fromUtf8(PgFunctions::CreateScript()));
    for (const StartSearchIndex& index : StartSearchIndexes()) {
        if (!conn.TableExists(index.table) || IndexExists(conn, index.name))
            continue;
        conn.Engine()->ExecRaw(QStringLiteral("CREATE INDEX %1 ON %2 ((%3) text_pattern_ops)")
                                   .arg(Quote(index.name), Quote(index.table), StartSearchExpression(Quote(index.column))));
        // the server weighs the index by the figures of its text, which only an analysis gathers
        if (rewritten && !rewritten->contains(index.table))
            *rewritten << index.table;
        ++made;
    }
    // without the extension the searches read every row, as they always did
    const QString trigram = TrigramSchema(conn);
    if (!trigram.isEmpty()) {
        for (const TextSearchIndex& index : TextSearchIndexes()) {
            if (!conn.TableExists(index.table) || IndexExists(conn, index.name))
                continue;
            conn.Engine()->ExecRaw(QStringLiteral("CREATE INDEX %1 ON %2 USING gin ((%3) %4.gin_trgm_ops)")
                                       .arg(Quote(index.name), Quote(index.table),
                                            TextSearchExpression(index.columns), Quote(trigram)));
            ++made;
        }
    }
    return made + 1;
}

// Tables rewritten by MakeServerObjects (or given a new index), vacuumed and analysed once its
// unit of work is committed.
void VacuumRewritten(CDbConnection& conn, const QStringList& tables)
{
    // only the speed of reads by index until the server's own vacuum comes depends on it
    for (const QString& table : tables) {
        try {
            conn.Engine()->ExecRaw(QStringLiteral("VACUUM (ANALYZE) %1").arg(Quote(table)));
        } catch (const CDbException&) {
        }
    }
}
} // namespace

int CreateServerObjects(CDbConnection& conn)
{
    if (!conn.IsServer())
        return 0;
    const ServerStamp stamp = ReadServerStamp(conn);
    if (stamp.objects >= SERVER_OBJECTS_VERSION)
        return 0;
    CUnitOfWork work(conn);
    conn.Engine()->ExecRaw(QStringLiteral("SELECT pg_advisory_xact_lock(%1)").arg(kUpgradeLockKey));
    // read again under the lock: another workstation may have made them meanwhile
    const ServerStamp now = ReadServerStamp(conn);
    int made = 0;
    QStringList rewritten;
    if (now.objects < SERVER_OBJECTS_VERSION) {
        made = MakeServerObjects(conn, &rewritten);
        WriteServerStamp(conn, {now.schema, SERVER_OBJECTS_VERSION});
    }
    work.Commit();
    if (!conn.InWork())
        VacuumRewritten(conn, rewritten);
    return made;
}

namespace {

int UpgradeInUnit(CDbConnection& conn, QStringList& rewritten)
{
    const TemplateSchema& schema = Template();
    CUnitOfWork work(conn);
    // On a server the first workstation upgrades while the others wait for its lock (held
    // to the end of the unit), then find the database current.
    if (conn.IsServer())
        conn.Engine()->ExecRaw(QStringLiteral("SELECT pg_advisory_xact_lock(%1)").arg(kUpgradeLockKey));
    // read again inside the unit: another workstation may have upgraded meanwhile
    const bool current = StoredVersion(conn) >= SCHEMA_VERSION;
    int changes = 0;
    for (const TemplateTable& t : schema.tables) {
        if (!conn.TableExists(t.name)) {
            conn.ExecuteScript(QStringLiteral("CREATE TABLE %1 %2").arg(Quote(t.name), t.body));
            ++changes;
            continue;
        }
        // an existing chat table stays as it is, whatever its columns; a table that holds
        // every column of the template stays as it is in a current set, while one that
        // lacks one is brought to the template whatever the stamp says. A server database
        // keeps its tables: the columns they lack are added, the kinds of their columns
        // follow the template.
        if (t.name == kChatTable || (current && !LacksColumn(conn.Columns(t.name), t)))
            continue;
        if (conn.IsServer()) {
            if (const int columns = AlignServerColumns(conn, t)) {
                changes += columns;
                conn.ForgetSchema();
            }
            continue;
        }
        if (MatchesTemplate(StoredBody(conn, t.name), t))
            continue;
        RebuildTable(conn, t);
        ++changes;
    }
    if (!current)
        for (const RetiredIndex& index : RetiredIndexes())
            if (IndexExists(conn, index.name)) {
                conn.ExecuteScript(QStringLiteral("DROP INDEX %1").arg(Quote(index.name)));
                ++changes;
            }
    for (const QString& index : schema.indexes) {
        const QString name = IndexName(index);
        if (!name.isEmpty() && IndexExists(conn, name))
            continue;
        conn.ExecuteScript(index);
        ++changes;
    }
    if (conn.IsServer() && StoredServerObjectsVersion(conn) < SERVER_OBJECTS_VERSION) {
        changes += MakeServerObjects(conn, &rewritten);
        WriteServerStamp(conn, {current ? StoredVersion(conn) : SCHEMA_VERSION, SERVER_OBJECTS_VERSION});
    } else if (!current) {
        SetStoredVersion(conn, SCHEMA_VERSION);
    }
    work.Commit();
    return changes;
}

} // namespace

namespace {

// True when every table of the template is in the database with every column of it (the
// chat table aside, which stays as it is): one read of the engine's catalogue.
bool HoldsEveryColumn(CDbConnection& conn)
{
    QSet<QString> held;
    CRecordset rs;
    rs.Open(conn,
            conn.IsServer()
                ? QStringLiteral("SELECT c.relname, a.attname FROM pg_attribute a JOIN pg_class c ON c.oid=a.attrelid "
                                 "WHERE c.relnamespace=to_regnamespace(current_schema()) AND c.relkind IN ('r','p') "
                                 "AND a.attnum>0 AND NOT a.attisdropped")
                : QStringLiteral("SELECT m.name, p.name FROM sqlite_master m JOIN pragma_table_info(m.name) p "
                                 "WHERE m.type='table'"),
            {}, adOpenForwardOnly, adLockReadOnly);
    for (; !rs.IsEOF(); rs.MoveNext())
        held.insert(rs.GetValue(0).toString().toLower() + QLatin1Char('\n') + rs.GetValue(1).toString().toLower());
    for (const TemplateTable& t : Template().tables) {
        if (t.name == kChatTable)
            continue;
        const QString table = (conn.IsServer() ? conn.Engine()->FoldName(t.name) : t.name).toLower();
        for (const QString& column : t.columns)
            if (!held.contains(table + QLatin1Char('\n')
                               + (conn.IsServer() ? conn.Engine()->FoldName(column) : column).toLower()))
                return false;
    }
    return true;
}

// True when the database holds every index of the template. A job stopped halfway (the
// year's carry-forward sets some indexes of 出入库明细 aside while it rewrites the table)
// may have left one missing under a current stamp.
bool HoldsEveryIndex(CDbConnection& conn)
{
    QStringList names;
    for (const QString& index : Template().indexes) {
        const QString name = IndexName(index);
        if (!name.isEmpty())
            names << (conn.IsServer() ? conn.Engine()->FoldName(name) : name);
    }
    if (names.isEmpty())
        return true;
    QStringList marks;
    QVariantList params;
    for (const QString& name : std::as_const(names)) {
        marks << QStringLiteral("?");
        params << name;
    }
    const QString sql = conn.IsServer()
        ? QStringLiteral("SELECT count(*) FROM pg_indexes WHERE schemaname=current_schema() AND indexname IN (%1)")
        : QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type='index' AND name IN (%1)");
    return conn.QueryValue(sql.arg(marks.join(QLatin1Char(','))), params).toLongLong() >= names.size();
}

} // namespace

int UpgradeSchema(CDbConnection& conn)
{
    // The everyday case costs three lookups on a server (its stamp, its indexes, its columns:
    // a set stamped current may still lack a column an earlier upgrade did not add) and four
    // on a file (the same and the chat table that a set stamped by hand may lack).
    if (conn.IsServer()) {
        const ServerStamp stamp = ReadServerStamp(conn);
        if (stamp.schema >= SCHEMA_VERSION && stamp.objects >= SERVER_OBJECTS_VERSION && HoldsEveryIndex(conn)
            && HoldsEveryColumn(conn))
            return 0;
    } else if (StoredVersion(conn) >= SCHEMA_VERSION && conn.TableExists(kChatTable) && HoldsEveryIndex(conn)
               && HoldsEveryColumn(conn)) {
        return 0;
    }
    try {
        QStringList rewritten;
        const int changes = UpgradeInUnit(conn, rewritten);
        conn.ForgetSchema();
        if (!conn.InWork())
            VacuumRewritten(conn, rewritten);
        return changes;
    } catch (...) {
        // the unit was rolled back: what was read about the tables meanwhile is void
        conn.ForgetSchema();
        throw;
    }
}

void CreateDatabase(const QString& path)
{
    CDbConnection conn;
    conn.Create(path);
    try {
        CUnitOfWork work(conn);
        conn.ExecuteScript(TemplateScript());
        CreateServerObjects(conn);
        SetStoredVersion(conn, SCHEMA_VERSION);
        work.Commit();
    } catch (...) {
        conn.Close();
        QFile::remove(path);
        throw;
    }
    conn.Close();
}

bool EnsureReservedPurchaseOrder(CDbConnection& conn)
{
    CUnitOfWork work(conn);
    const QVariant mark = conn.QueryValue(QStringLiteral("SELECT coalesce(备注,'') FROM 采购单 WHERE 采购单编码=?"),
                                          {RESERVED_PURCHASE_ORDER_KEY});
    bool written = false;
    if (mark.isNull()) {
        // An explicit key: the counter moves only when it was below 1, so later orders
        // keep their numbering.
        conn.Execute(QStringLiteral("INSERT INTO 采购单 (采购单编码) VALUES (?)"), {RESERVED_PURCHASE_ORDER_KEY});
        written = true;
    } else if (mark.toString() == QStringLiteral("无效")) {
        conn.Execute(QStringLiteral("UPDATE 采购单 SET 备注=NULL WHERE 采购单编码=?"), {RESERVED_PURCHASE_ORDER_KEY});
    }
    work.Commit();
    return written;
}

} // namespace SchemaUpgrade
