// The exchange file: names, making and checking it, copying rows by position, compaction,
// the dated copy and the loading of a received copy.
#include "admin/ExchangeDatabase.h"

#include "admin/SqliteFileCheck.h"
#include "core/AtomicFile.h"
#include "core/Backup.h"
#include "core/Gbk.h"
#include "core/LongJob.h"
#include "core/SchemaUpgrade.h"
#include "core/SqliteSchema.h"
#include "core/Utf8.h"
#include "db/Connection.h"
#include "db/SqliteEngine.h"
#include "db/DbErrors.h"
#include "db/Recordset.h"
#include "save/BoundWrites.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <thread>

namespace Exchange {

namespace {

// Runs one statement on a raw handle; false with the engine's text.
bool Exec(sqlite3* db, const QString& sql, QString* why)
{
    char* error = nullptr;
    if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &error) == SQLITE_OK)
        return true;
    if (why)
        *why = QString::fromUtf8(error ? error : sqlite3_errmsg(db));
    sqlite3_free(error);
    return false;
}

// A raw handle on a file of the program's making, nothing of which runs but what the program
// asks (no trigger, no view, no function a schema names).
sqlite3* OpenRaw(const QString& path, QString* why)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        *why = QString::fromUtf8(sqlite3_errmsg(db));
        sqlite3_close(db);
        return nullptr;
    }
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    return db;
}

bool Rename(const QString& from, const QString& to)
{
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

const QVector<SchemaUpgrade::TemplateTable>& ExchangeTemplate()
{
    static const QVector<SchemaUpgrade::TemplateTable> tables = [] {
        QVector<SchemaUpgrade::TemplateTable> out;
        for (const QString& name : Tables())
            for (const SchemaUpgrade::TemplateTable& t : SchemaUpgrade::Template().tables)
                if (t.name == name)
                    out << t;
        return out;
    }();
    return tables;
}

QString Quoted(const QString& name)
{
    return QLatin1Char('"') + name + QLatin1Char('"');
}

// Copies the rows of every exchange table of the checked file at from into the new file at
// to, a slice at a time, the keys kept. False with the engine's text.
bool CopyRows(const QString& from, const QString& to, CJobProgress* job, QString* why)
{
    sqlite3* db = OpenRaw(to, why);
    if (!db)
        return false;
    struct Stop {
        CJobProgress* job;
    } stop{job};
    if (job)
        sqlite3_progress_handler(
            db, 10000, [](void* p) { return static_cast<Stop*>(p)->job->StopAsked() ? 1 : 0; }, &stop);
    bool ok = true;
    sqlite3_stmt* attach = nullptr;
    if (sqlite3_prepare_v2(db, "ATTACH DATABASE ?1 AS received", -1, &attach, nullptr) != SQLITE_OK)
        ok = false;
    const QByteArray file = from.toUtf8();
    if (ok) {
        sqlite3_bind_text(attach, 1, file.constData(), int(file.size()), SQLITE_TRANSIENT);
        ok = sqlite3_step(attach) == SQLITE_DONE;
    }
    if (!ok)
        *why = QString::fromUtf8(sqlite3_errmsg(db));
    sqlite3_finalize(attach);

    // the rows to copy, for the progress
    qint64 total = 0, done = 0;
    for (const SchemaUpgrade::TemplateTable& t : ExchangeTemplate()) {
        sqlite3_stmt* count = nullptr;
        if (ok && sqlite3_prepare_v2(db, ("SELECT COUNT(*) FROM received." + Quoted(t.name)).toUtf8().constData(), -1,
                                     &count, nullptr)
                      == SQLITE_OK
            && sqlite3_step(count) == SQLITE_ROW)
            total += sqlite3_column_int64(count, 0);
        else if (ok) {
            ok = false;
            *why = QString::fromUtf8(sqlite3_errmsg(db));
        }
        sqlite3_finalize(count);
    }
    if (job)
        job->SetStage(T("正在读取接收的文件"), total);
    // The new file is private until Keep puts it on the disk and gives it the exchange file's
    // name; a copy that fails is removed: no journal, no flushes here.
    ok = ok && Exec(db, T("PRAGMA journal_mode=OFF"), why) && Exec(db, T("PRAGMA synchronous=OFF"), why);
    ok = ok && Exec(db, T("BEGIN"), why);
    // Each table in one statement of the engine's transfer form ("INSERT INTO t SELECT * FROM
    // t", into an empty table with the same columns): the stored rows are carried over as
    // they are, without taking each value apart and putting it together again, several
    // times faster than a copy row by row; the engine falls back to that copy by itself
    // where the two tables' columns are not alike. The checked file has exactly this
    // version's columns in their order (a computed column of its own is refused by the
    // check, as any other column). A stop asked ends the statement (the progress handler
    // above).
    for (const SchemaUpgrade::TemplateTable& t : ExchangeTemplate()) {
        if (!ok)
            break;
        ok = Exec(db, QStringLiteral("INSERT INTO main.%1 SELECT * FROM received.%1").arg(Quoted(t.name)), why);
        if (!ok)
            break;
        done += sqlite3_changes64(db);
        if (job)
            job->SetProgress(done, total);
    }
    // the template's index by which the receipt finds each movement's branch and key
    static const QRegularExpression onOrigins(QStringLiteral("\\bON\\s+%1\\s*\\(").arg(kMovementOrigins));
    for (const QString& index : SchemaUpgrade::Template().indexes)
        if (ok && index.contains(onOrigins))
            ok = Exec(db, index, why);
    ok = ok && Exec(db, T("COMMIT"), why);
    sqlite3_close(db);
    if (ok)
        AtomicFile::StartFlush(to); // on its way to the disk while the receipt runs
    if (!ok && job)
        job->ThrowIfStopAsked();
    return ok;
}

} // namespace

const QStringList& Tables()
{
    static const QStringList tables{T("进货单"),      T("进货明细"),     T("销货单"),      T("销货明细"),
                                    T("出入库单"),    T("出入库明细"),   kMovementOrigins, T("收支明细表"),
                                    kBranchChanges, kAddedGoodsBills, kAddedGoodsLines, T("产品")};
    return tables;
}

QString ExchangePath(const QString& appDir)
{
    return appDir + kFileName;
}

QString DatedName(const QString& prefix, const QDate& day, const QString& tail)
{
    return prefix + QLatin1Char('(') + day.toString(T("yyyy年MM月dd日")) + tail;
}

QString CheckNamePart(const QString& text)
{
    const QString refusal = T("仓库名称“%1”不能用作文件名").arg(text);
    if (text.isEmpty() || text == QLatin1String(".") || text == QLatin1String(".."))
        return refusal;
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c == QChar(0x7F) || QStringView(u"/\\:*?\"<>|").contains(c))
            return refusal;
    }
    return {};
}

QString NeedsUpdateText()
{
    return T("Qelvo2.mdb需要更新！");
}

QString SavedText(const QString& path)
{
    return T("今日数据已经保存到") + path + T("中!");
}

namespace {

// An exchange file for CheckSqliteFile, with the engine's check of the whole file or without.
SqliteFileKind ExchangeFileKind(bool wholeFile)
{
    return {T("“%1”不是交换数据文件"), T("“%1”不是完好的交换数据文件(完整性检查未通过)"),
            T("“%1”不是交换数据文件：没有数据表“%2”"), wholeFile ? "PRAGMA quick_check" : nullptr};
}

// The file's schema against this version's exchange file (its tables found already): the
// same tables with their columns in order, and nothing else.
bool SameSchemaAsThisVersion(const QString& path, QString* why)
{
    static const SqliteSchema::Objects reference = SqliteSchema::OfTemplate(Tables());
    SqliteSchema::Rules rules;
    rules.sameOrder = true;
    const QString difference = SqliteSchema::Difference(path, reference, rules);
    if (!difference.isEmpty()) {
        *why = T("“%1”不是本程序的交换数据文件：").arg(path) + difference;
        return false;
    }
    return true;
}

// CheckExchangeFile without the engine's check of the whole file.
bool CheckExchangeSchema(const QString& path, QString* why)
{
    return CheckSqliteFile(path, Tables(), ExchangeFileKind(false), why) && SameSchemaAsThisVersion(path, why);
}

} // namespace

bool CheckExchangeFile(const QString& path, QString* why)
{
    QString unused;
    if (!why)
        why = &unused;
    return CheckSqliteFile(path, Tables(), ExchangeFileKind(true), why) && SameSchemaAsThisVersion(path, why);
}

void CreateExchangeFile(const QString& path)
{
    if (QFileInfo::exists(path))
        throw CDbException(T("无法建立交换数据文件“%1”：文件已经存在").arg(path));
    // made beside under a temporary name and renamed into place, so that a half-made file
    // never stands under the name
    const QString tmp = Backup::TemporaryNameBeside(path);
    sqlite3* db = nullptr;
    QString why;
    bool ok = sqlite3_open_v2(QFile::encodeName(tmp).constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                              nullptr)
              == SQLITE_OK;
    if (!ok)
        why = QString::fromUtf8(sqlite3_errmsg(db));
    if (ok)
        ok = Exec(db, T("BEGIN"), &why);
    for (const SchemaUpgrade::TemplateTable& t : ExchangeTemplate()) {
        if (ok)
            ok = Exec(db, T("CREATE TABLE ") + Quoted(t.name) + QLatin1Char(' ') + t.body, &why);
    }
    if (ok)
        ok = Exec(db, T("COMMIT"), &why);
    sqlite3_close(db);
    if (ok)
        CSqliteEngine::SettleFile(path); // the name is free: nothing left under it applies to the new file
    if (ok && !Rename(tmp, path)) {
        ok = false;
        why = T("无法写入“%1”").arg(path);
    }
    if (!ok) {
        QFile::remove(tmp);
        throw CDbException(T("无法建立交换数据文件“%1”：%2").arg(path, why));
    }
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
}

QString CheckExchangeLayout(CDbConnection& main, CDbConnection& exchange)
{
    for (const QString& table : Tables()) {
        const QVector<CDbField> a = main.Columns(table);
        const QVector<CDbField> b = exchange.Columns(table);
        bool same = !a.isEmpty() && a.size() == b.size();
        for (int i = 0; same && i < a.size(); ++i)
            same = a[i].name == b[i].name;
        if (!same)
            return NeedsUpdateText();
    }
    return {};
}

// ---- CExchangeFile ---------------------------------------------------------------------------

CExchangeFile::CExchangeFile(QString appDir, QString path)
    : m_appDir(std::move(appDir)), m_path(std::move(path)), m_conn(std::make_unique<CDbConnection>())
{
    m_conn->Open(m_path);
}

CExchangeFile::~CExchangeFile()
{
    if (m_kept)
        return;
    m_conn.reset();
    CSqliteEngine::SettleFile(m_path);
    QFile::remove(m_path);
}

QString CExchangeFile::Keep()
{
    const QString live = ExchangePath(m_appDir);
    QString why;
    m_conn->Close();
    if (!CSqliteEngine::SettleFile(m_path, &why) || !CSqliteEngine::SettleFile(live, &why))
        return why;
    // a file of the program's making may have been written without flushes: every byte of it
    // on the disk before it takes the name
    if (!AtomicFile::Flush(m_path, &why))
        return why;
    if (!Rename(m_path, live))
        return T("无法写入“%1”").arg(live);
    m_kept = true;
    return {};
}

std::unique_ptr<CExchangeFile> NewExchangeFile(const QString& appDir)
{
    // what a run that did not end left beside the exchange file goes first
    Backup::RemoveLeftoverTemporaries(ExchangePath(appDir));
    const QString path = Backup::TemporaryNameBeside(ExchangePath(appDir));
    CreateExchangeFile(path);
    try {
        return std::unique_ptr<CExchangeFile>(new CExchangeFile(appDir, path));
    } catch (...) {
        QFile::remove(path);
        throw;
    }
}

// ---- Rows ------------------------------------------------------------------------------------

Rows ReadRows(CDbConnection& conn, const QString& sql, const QVariantList& params)
{
    Rows out;
    CRecordset rs;
    rs.Open(conn, sql, params);
    const int n = rs.GetFieldCount();
    out.fields.reserve(n);
    for (int i = 0; i < n; ++i)
        out.fields << rs.GetField(i);
    out.rows.reserve(rs.GetRecordCount());
    for (; !rs.IsEOF(); rs.MoveNext()) {
        Row row(n);
        for (int i = 0; i < n; ++i)
            row[i] = rs.GetValue(i);
        out.rows << std::move(row);
    }
    return out;
}

void ForSlices(CDbConnection& conn, const SliceRead& read, CJobProgress* job,
               const std::function<void(const QVector<Row>& slice, qlonglong first)>& each)
{
    const QVector<CDbField>& columns = conn.Columns(read.table);
    if (columns.isEmpty())
        throw CDbException(T("数据表“%1”不存在").arg(read.table));
    const QString key = (read.alias.isEmpty() ? QString() : read.alias + QLatin1Char('.')) + columns.first().name;
    const QString sql = (read.sql.isEmpty() ? T("SELECT * FROM ") + read.table : read.sql)
                        + (read.where.isEmpty() ? T(" WHERE ") : T(" WHERE (") + read.where + T(") AND "))
                        + T("%1>? ORDER BY %1 LIMIT %2").arg(key).arg(std::max(1, read.size));
    QVariant after = std::numeric_limits<qlonglong>::min();
    qlonglong first = 1;
    for (;;) {
        if (job)
            job->ThrowIfStopAsked();
        QVector<Row> slice;
        {
            CRecordset rs;
            rs.Open(conn, sql, read.params + QVariantList{after}, adOpenForwardOnly, adLockReadOnly);
            const int n = rs.GetFieldCount();
            for (; !rs.IsEOF(); rs.MoveNext()) {
                Row row(n);
                for (int i = 0; i < n; ++i)
                    row[i] = rs.GetValue(i);
                slice << std::move(row);
            }
        }
        if (slice.isEmpty())
            return;
        after = slice.constLast().constFirst();
        each(slice, first);
        first += slice.size();
        if (slice.size() < read.size)
            return;
    }
}

void CopyRowByPosition(const Row& source, CRecordset& target, int n, bool addNew, int from)
{
    if (addNew)
        target.AddNew();
    const int last = std::min({n, int(source.size()), target.GetFieldCount()});
    for (int i = from; i < last; ++i) {
        if (!source[i].isNull())
            target.SetValue(i, source[i]);
    }
}

QString FitRow(Row& row, const QVector<CDbField>& fields, const QString& table, qlonglong rowNumber)
{
    const QString reason = FitRowReason(row, fields);
    if (reason.isEmpty())
        return {};
    return T("接收的文件中数据表“%1”第%2行的数据有误：%3").arg(table).arg(rowNumber).arg(reason);
}

QString FitRowReason(Row& row, const QVector<CDbField>& fields)
{
    const int n = std::min(int(row.size()), int(fields.size()));
    for (int i = 0; i < n; ++i) {
        QVariant& v = row[i];
        if (v.isNull())
            continue;
        const CDbField& f = fields[i];
        try {
            v = CRecordset::ConvertForField(f, v);
        } catch (const CDbException& e) {
            return e.Description();
        }
        // a text of n characters takes at most 2n bytes: only a longer one is measured
        if (DbIsTextType(f.type) && f.definedSize > 0 && v.typeId() == QMetaType::QString
            && 2 * v.toString().size() > f.definedSize && Gbk::ByteLength(v.toString()) > f.definedSize)
            v = Gbk::LeftBytes(v.toString(), f.definedSize);
    }
    return {};
}

// ---- CRowsByPosition ---------------------------------------------------------------------------

CRowsByPosition::CRowsByPosition(CDbConnection& conn, const QString& table, int from)
    : m_conn(conn), m_table(table), m_from(from)
{
    const QVector<CDbField>& columns = conn.Columns(table);
    QStringList zeroDefaults;
    for (const SchemaUpgrade::TemplateTable& t : SchemaUpgrade::Template().tables)
        if (t.name == table)
            zeroDefaults = t.zeroDefaults;
    for (int i = from; i < columns.size(); ++i) {
        m_names << columns[i].name;
        m_defaults << (zeroDefaults.contains(columns[i].name) ? QVariant(0) : QVariant());
    }
}

QVariantList CRowsByPosition::Values(const Row& row) const
{
    QVariantList values;
    values.reserve(m_names.size());
    for (int i = 0; i < m_names.size(); ++i) {
        const int at = m_from + i;
        values << (at < row.size() && !row[at].isNull() ? row[at] : m_defaults[i]);
    }
    return values;
}

void CRowsByPosition::Add(const Row& row)
{
    m_held << Values(row);
    if (m_held.size() >= 1000)
        Send();
}

void CRowsByPosition::Send()
{
    if (m_held.isEmpty())
        return;
    BoundWrites::AddRows(m_conn, m_table, m_names, std::exchange(m_held, {}), BoundWrites::Answer::Ahead);
}

// ---- Steps of the commands ---------------------------------------------------------------------

Compaction::Result CompactExchangeDatabase(CDbConnection& exchange)
{
    const QString live = exchange.Path();
    const QString temporary = QFileInfo(live).absolutePath() + QLatin1Char('/') + kCompactName;
    return Compaction::CompactDatabase(exchange, temporary, [&exchange, live] { exchange.Open(live); },
                                       &CheckExchangeFile);
}

CopyResult SaveExchangeCopy(const QString& appDir, const QString& prefix, const QString& tail, const QDate& today)
{
    CopyResult result;
    const QString name = DatedName(prefix, today, tail);
    if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\'))) {
        result.error = T("文件名“%1”无效").arg(name);
        return result;
    }
    const QString source = ExchangePath(appDir);
    const QString target = appDir + name;
    // a copy written whole beside the day's copy, flushed and renamed over it in one step
    QString why;
    if (!CSqliteEngine::SettleFile(source, &why)) {
        result.error = why;
        return result;
    }
    if (!AtomicFile::Copy(source, target, &why)) {
        result.error = why;
        return result;
    }
    result.ok = true;
    result.path = target;
    return result;
}

CSaveOutcome SendExchange(CDbConnection& main, const QString& appDir, const QString& prefix, const QString& tail,
                          const QDate& today, const Fill& fill, CJobProgress* job)
{
    std::unique_ptr<CExchangeFile> file;
    try {
        file = NewExchangeFile(appDir);
        const QString layout = CheckExchangeLayout(main, file->Conn());
        if (!layout.isEmpty())
            return CSaveOutcome::Refusal(layout);
        CUnitOfWork work(file->Conn());
        fill(file->Conn());
        work.Commit();
    } catch (const CDbException& e) {
        return CSaveOutcome::Failure(T("交换数据没有写成：") + e.Description());
    }
    if (job) {
        job->ThrowIfStopAsked();
        job->SetStage(T("正在压缩交换数据文件"));
    }
    const Compaction::Result compacted = CompactExchangeDatabase(file->Conn());
    if (!compacted.ok)
        return CSaveOutcome::Failure(T("压缩Qelvo2.mdb失败，没有保存今日数据：") + compacted.error);
    if (job) {
        job->ThrowIfStopAsked();
        job->SetStoppable(false);
        job->SetStage(T("正在保存今日数据"));
    }
    const QString kept = file->Keep();
    if (!kept.isEmpty())
        return CSaveOutcome::Failure(T("今日数据没有保存：") + kept);
    const CopyResult copy = SaveExchangeCopy(appDir, prefix, tail, today);
    if (!copy.ok)
        return CSaveOutcome::Failure(T("今日数据没有保存：") + copy.error);
    return CSaveOutcome::Done(SavedText(copy.path));
}

Loaded LoadExchangeFile(const QString& appDir, const QString& chosen, CJobProgress* job)
{
    Loaded loaded;
    const QString live = ExchangePath(appDir);
    if (job)
        job->SetStage(T("正在检查接收的文件"));
    // the copy is what is checked and read: the chosen file may change meanwhile
    Backup::RemoveLeftoverTemporaries(live);
    const QString copy = Backup::TemporaryNameBeside(live);
    struct Removed {
        QString path;
        ~Removed()
        {
            CSqliteEngine::SettleFile(path);
            QFile::remove(path);
        }
    } removed{copy};
    QString why;
    if (!QFileInfo(chosen).isFile()) {
        loaded.error = T("文件“%1”不存在").arg(chosen);
        return loaded;
    }
    // a private copy, removed when the receipt ends whatever happens: nothing needs it on
    // the disk after a crash, so it is not flushed there (no fsync)
    if (!QFile::copy(chosen, copy)) {
        loaded.error = T("无法复制“%1”").arg(chosen);
        return loaded;
    }
    QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner);
    // The engine's check of the whole copy (CheckExchangeFile's read of every page) runs
    // beside the check of the copy's schema and the copy of its rows into the new file, which
    // only read the copy. Its refusal comes before any other, as when it ran first; nothing
    // is put in the exchange file's place before it has passed.
    bool sound = false;
    QString damaged;
    std::jthread whole([&] { sound = CheckSqliteFile(copy, Tables(), ExchangeFileKind(true), &damaged); });
    // false with the refusal when the whole copy did not pass (named by the file chosen, not
    // by the copy)
    const auto wholeCopyPassed = [&] {
        if (whole.joinable())
            whole.join();
        if (!sound)
            loaded.error = damaged.replace(copy, chosen);
        return sound;
    };
    if (!CheckExchangeSchema(copy, &why)) {
        if (wholeCopyPassed())
            loaded.error = why.replace(copy, chosen);
        return loaded;
    }
    try {
        const QString fresh = Backup::TemporaryNameBeside(live);
        CreateExchangeFile(fresh);
        std::unique_ptr<CExchangeFile> file;
        try {
            const bool copied = CopyRows(copy, fresh, job, &why);
            if (wholeCopyPassed()) {
                if (!copied)
                    throw CDbException(T("接收的文件无法读取：") + why);
                file.reset(new CExchangeFile(appDir, fresh));
            }
        } catch (...) {
            CSqliteEngine::SettleFile(fresh);
            QFile::remove(fresh);
            throw;
        }
        if (!file) {
            CSqliteEngine::SettleFile(fresh);
            QFile::remove(fresh);
            return loaded;
        }
        loaded.file = std::move(file);
    } catch (const CDbException& e) {
        if (wholeCopyPassed())
            loaded.error = T("无法打开“%1”：").arg(chosen) + e.Description();
    }
    return loaded;
}

} // namespace Exchange
