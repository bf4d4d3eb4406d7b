// A restored file copy: checked once, then its rows only, into a set made from the template.
#include "admin/DataBackupFile.h"

#include "admin/SqliteFileCheck.h"
#include "core/AtomicFile.h"
#include "core/Backup.h"
#include "core/LongJob.h"
#include "core/SchemaUpgrade.h"
#include "db/DbErrors.h"

#include <QFile>
#include <QUrl>

#include <sqlite3.h>


namespace DataBackupFile {

namespace {

std::function<bool()> StopOf(CJobProgress* job)
{
    if (!job)
        return {};
    return [job] { return job->StopAsked(); };
}

QString Quote(const QString& name)
{
    QString q = name;
    q.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

// The new set's file, open for the copy of the rows; closed (and removed unless kept) at the end.
class CFreshFile {
public:
    CFreshFile(const QString& path, const QString& source, CJobProgress* job) : m_path(path), m_job(job)
    {
        const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db,
                                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI, nullptr);
        try {
            if (rc != SQLITE_OK)
                Fail(rc);
            Prepare(source);
        } catch (...) {
            sqlite3_close(m_db);
            m_db = nullptr;
            QFile::remove(m_path);
            throw;
        }
    }
    ~CFreshFile()
    {
        if (m_db)
            sqlite3_close(m_db);
        if (!m_keep)
            QFile::remove(m_path);
    }
    CFreshFile(const CFreshFile&) = delete;
    CFreshFile& operator=(const CFreshFile&) = delete;

    void Prepare(const QString& source)
    {
        // the copy is data only: no trigger, view or function of its schema runs
        sqlite3_db_config(m_db, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
        sqlite3_db_config(m_db, SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr);
        sqlite3_db_config(m_db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
        sqlite3_db_config(m_db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
        // a file nobody else knows yet: it is thrown away whole when anything fails, so its
        // writes go without a journal, and reach the disk once at the end
        Exec("PRAGMA journal_mode=OFF");
        Exec("PRAGMA synchronous=OFF");
        Exec("PRAGMA cache_size=-65536");
        const QByteArray uri = "file:" + QUrl::toPercentEncoding(source, "/") + "?mode=ro";
        Run(QStringLiteral("ATTACH ? AS src"), {QString::fromUtf8(uri)});
    }

    void Exec(const char* sql)
    {
        const int rc = sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK)
            Fail(rc);
    }
    // Runs one statement with text parameters, stoppable; returns its first value (or null).
    QVariant Run(const QString& sql, const QStringList& params = {})
    {
        CSqliteStopWhen watch(m_db, StopOf(m_job));
        sqlite3_stmt* stmt = nullptr;
        int rc = sqlite3_prepare_v2(m_db, sql.toUtf8().constData(), -1, &stmt, nullptr);
        for (int i = 0; rc == SQLITE_OK && i < params.size(); ++i) {
            const QByteArray v = params[i].toUtf8();
            sqlite3_bind_text(stmt, i + 1, v.constData(), int(v.size()), SQLITE_TRANSIENT);
        }
        QVariant value;
        if (rc == SQLITE_OK) {
            while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
                if (value.isNull() && sqlite3_column_type(stmt, 0) != SQLITE_NULL)
                    value = sqlite3_column_int64(stmt, 0);
        }
        sqlite3_finalize(stmt);
        if (rc != SQLITE_DONE)
            Fail(rc);
        return value;
    }
    // Closes the file and puts it on disk, private; it is kept from here on.
    void Finish()
    {
        const int rc = sqlite3_close(m_db);
        m_db = nullptr;
        if (rc != SQLITE_OK)
            throw CDbException(QStringLiteral("无法写入“%1”").arg(m_path));
        if (!AtomicFile::Flush(m_path) || !Backup::MakePrivate(m_path))
            throw CDbException(QStringLiteral("无法写入“%1”").arg(m_path));
        m_keep = true;
    }

private:
    [[noreturn]] void Fail(int rc)
    {
        if (rc == SQLITE_INTERRUPT && m_job && m_job->StopAsked())
            throw CJobStopped{};
        const QString text = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QString::fromUtf8(sqlite3_errstr(rc));
        throw CDbException(QStringLiteral("备份文件的数据不能复制：") + text);
    }

    QString m_path;
    CJobProgress* m_job;
    sqlite3* m_db = nullptr;
    bool m_keep = false;
};

const SqliteSchema::Table* FindTable(const SqliteSchema::Objects& objects, const QString& name)
{
    for (const SqliteSchema::Table& t : objects.tables)
        if (t.name.compare(name, Qt::CaseInsensitive) == 0)
            return &t;
    return nullptr;
}

} // namespace

SqliteSchema::Objects CheckCopy(const QString& path, CJobProgress* job)
{
    if (job)
        job->SetStage(QStringLiteral("正在检查备份文件"));
    SqliteSchema::Objects objects;
    QString why;
    if (!SqliteSchema::Read(path, &objects, &why))
        throw CDbException(why);
    const QString difference = SqliteSchema::Difference(objects, SqliteSchema::OfTemplate());
    if (!difference.isEmpty())
        throw CDbException(QStringLiteral("“%1”不是本版本程序的帐套备份：%2").arg(path, difference));
    bool stopped = false;
    if (!QuickCheckSqliteFile(path, StopOf(job), &why, &stopped)) {
        if (stopped)
            throw CJobStopped{};
        throw CDbException(why);
    }
    return objects;
}

void BuildFresh(const QString& source, const SqliteSchema::Objects& checked, const QString& stage, CJobProgress* job)
{
    if (job) {
        job->SetStage(QStringLiteral("正在建立新的帐套"));
        job->ThrowIfStopAsked();
    }
    if (QFile::exists(stage))
        throw CDbException(QStringLiteral("文件“%1”已经存在").arg(stage));
    try {
        SchemaUpgrade::CreateDatabase(stage);
    } catch (...) {
        QFile::remove(stage);
        throw;
    }
    CFreshFile fresh(stage, source, job);
    const QVector<SchemaUpgrade::TemplateTable>& tables = SchemaUpgrade::Template().tables;
    // the rows of each table, measured by its highest row number (one look at its key)
    QVector<qint64> sizes;
    qint64 total = 0;
    for (const SchemaUpgrade::TemplateTable& t : tables) {
        const qint64 n = fresh.Run(QStringLiteral("SELECT max(rowid) FROM src.%1").arg(Quote(t.name))).toLongLong();
        sizes << n;
        total += n;
    }
    fresh.Exec("BEGIN");
    // the template's own rows go: every row comes from the copy
    for (const SchemaUpgrade::TemplateTable& t : tables)
        fresh.Run(QStringLiteral("DELETE FROM main.%1").arg(Quote(t.name)));
    qint64 done = 0;
    for (int i = 0; i < tables.size(); ++i) {
        const SchemaUpgrade::TemplateTable& t = tables[i];
        if (job) {
            job->SetStage(QStringLiteral("正在复制数据“%1”(%2/%3)").arg(t.name).arg(i + 1).arg(tables.size()));
            job->SetProgress(done, total);
        }
        const SqliteSchema::Table* from = FindTable(checked, t.name);
        if (!from)
            throw CDbException(QStringLiteral("缺少数据表“%1”").arg(t.name));
        // the same columns in the same order: the engine copies the stored rows as they are
        bool sameOrder = from->columns.size() == t.columns.size();
        for (int c = 0; sameOrder && c < t.columns.size(); ++c)
            sameOrder = from->columns[c].compare(t.columns[c], Qt::CaseInsensitive) == 0;
        if (sameOrder) {
            fresh.Run(QStringLiteral("INSERT INTO main.%1 SELECT * FROM src.%1").arg(Quote(t.name)));
        } else {
            QStringList columns;
            for (const QString& c : t.columns)
                columns << Quote(c);
            const QString list = columns.join(QLatin1Char(','));
            fresh.Run(QStringLiteral("INSERT INTO main.%1 (%2) SELECT %2 FROM src.%1").arg(Quote(t.name), list));
        }
        done += sizes[i];
    }
    // the autonumber counters: the copy's, never below what the rows hold
    if (fresh.Run(QStringLiteral("SELECT 1 FROM src.sqlite_master WHERE type='table' AND name='sqlite_sequence'"))
            .isValid()) {
        fresh.Run(QStringLiteral("CREATE TEMP TABLE 恢复计数 AS SELECT name, max(seq) AS seq FROM "
                                 "(SELECT name, seq FROM main.sqlite_sequence UNION ALL "
                                 "SELECT name, CAST(seq AS INTEGER) FROM src.sqlite_sequence) "
                                 "WHERE name IN (SELECT name FROM main.sqlite_master WHERE type='table') GROUP BY name"));
        fresh.Run(QStringLiteral("DELETE FROM main.sqlite_sequence"));
        fresh.Run(QStringLiteral("INSERT INTO main.sqlite_sequence (name, seq) SELECT name, seq FROM temp.恢复计数"));
        fresh.Run(QStringLiteral("DROP TABLE temp.恢复计数"));
    }
    fresh.Exec("COMMIT");
    fresh.Exec("DETACH src");
    if (job)
        job->SetProgress(total, total);
    fresh.Finish();
}

} // namespace DataBackupFile
