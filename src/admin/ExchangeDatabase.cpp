// The exchange file: names, making and checking it, copying rows by position, compaction,
// the dated copy and the loading of a received copy.
#include "admin/ExchangeDatabase.h"

#include "admin/SqliteFileCheck.h"
#include "core/Backup.h"
#include "core/Gbk.h"
#include "core/SchemaUpgrade.h"
#include "db/Connection.h"
#include "db/SqliteEngine.h"
#include "db/DbErrors.h"
#include "db/Recordset.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>

namespace Exchange {

namespace {

QString T(const char* s)
{
    return QString::fromUtf8(s);
}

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

bool SameFile(const QString& a, const QString& b)
{
    const QString ca = QFileInfo(a).canonicalFilePath();
    return !ca.isEmpty() && ca == QFileInfo(b).canonicalFilePath();
}

} // namespace

const QStringList& Tables()
{
    static const QStringList tables{T("进货单"), T("进货明细"), T("销货单"),   T("销货明细"),
                                    T("出入库单"), T("出入库明细"), T("收支明细表"), T("产品")};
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

bool CheckExchangeFile(const QString& path, QString* why)
{
    static const SqliteFileKind kind{T("“%1”不是交换数据文件"), T("“%1”不是完好的交换数据文件(完整性检查未通过)"),
                                     T("“%1”不是交换数据文件：没有数据表“%2”"), "PRAGMA quick_check"};
    return CheckSqliteFile(path, Tables(), kind, why);
}

void CreateExchangeFile(const QString& path)
{
    if (QFileInfo::exists(path))
        return;
    // made beside under a temporary name and renamed into place, so that a half-made file
    // never stands as the exchange file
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
    for (const SchemaUpgrade::TemplateTable& t : SchemaUpgrade::Template().tables) {
        if (ok && Tables().contains(t.name))
            ok = Exec(db, T("CREATE TABLE ") + t.name + QLatin1Char(' ') + t.body, &why);
    }
    if (ok)
        ok = Exec(db, T("COMMIT"), &why);
    sqlite3_close(db);
    if (ok)
        CSqliteEngine::SettleFile(path); // the name is free: nothing left under it applies to the new file
    if (ok && !QFile::rename(tmp, path)) {
        ok = false;
        why = T("无法写入“%1”").arg(path);
    }
    if (!ok) {
        QFile::remove(tmp);
        throw CDbException(T("无法建立交换数据文件“%1”：%2").arg(path, why));
    }
}

std::unique_ptr<CDbConnection> OpenExchangeDatabase(const QString& appDir)
{
    const QString path = ExchangePath(appDir);
    CreateExchangeFile(path);
    QString why;
    if (!CheckExchangeFile(path, &why))
        throw CDbException(why);
    auto conn = std::make_unique<CDbConnection>();
    conn->Open(path);
    return conn;
}

void EmptyExchangeDatabase(CDbConnection& exchange)
{
    CUnitOfWork work(exchange);
    for (const QString& table : Tables())
        exchange.Execute(T("DELETE FROM ") + table);
    work.Commit();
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

QString FitRow(Row& row, const QVector<CDbField>& fields, const QString& table, int rowNumber)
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
            return T("接收的文件中数据表“%1”第%2行的数据有误：%3").arg(table).arg(rowNumber).arg(e.Description());
        }
        if (DbIsTextType(f.type) && f.definedSize > 0 && v.typeId() == QMetaType::QString
            && Gbk::ByteLength(v.toString()) > f.definedSize)
            v = Gbk::LeftBytes(v.toString(), f.definedSize);
    }
    return {};
}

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
    // a copy under a temporary name, renamed over the day's copy in one step
    const QString tmp = Backup::TemporaryNameBeside(target);
    QString why;
    if (!CSqliteEngine::SettleFile(source, &why)) {
        result.error = why;
        return result;
    }
    if (!QFile::copy(source, tmp)) {
        QFile::remove(tmp);
        result.error = T("无法复制“%1”到“%2”").arg(source, target);
        return result;
    }
    if (std::rename(QFile::encodeName(tmp).constData(), QFile::encodeName(target).constData()) != 0) {
        QFile::remove(tmp);
        result.error = T("无法写入“%1”").arg(target);
        return result;
    }
    result.ok = true;
    result.path = target;
    return result;
}

CSaveOutcome SendExchange(CDbConnection& main, const QString& appDir, const QString& prefix, const QString& tail,
                          const QDate& today, const Fill& fill)
{
    std::unique_ptr<CDbConnection> exchange;
    try {
        exchange = OpenExchangeDatabase(appDir);
        const QString layout = CheckExchangeLayout(main, *exchange);
        if (!layout.isEmpty())
            return CSaveOutcome::Refusal(layout);
        EmptyExchangeDatabase(*exchange);
        CUnitOfWork work(*exchange);
        fill(*exchange);
        work.Commit();
    } catch (const CDbException& e) {
        return CSaveOutcome::Failure(T("交换数据没有写成：") + e.Description());
    }
    const Compaction::Result compacted = CompactExchangeDatabase(*exchange);
    exchange.reset();
    if (!compacted.ok)
        return CSaveOutcome::Failure(T("压缩Qelvo2.mdb失败，没有保存今日数据：") + compacted.error);
    const CopyResult copy = SaveExchangeCopy(appDir, prefix, tail, today);
    if (!copy.ok)
        return CSaveOutcome::Failure(T("今日数据没有保存：") + copy.error);
    return CSaveOutcome::Done(SavedText(copy.path));
}

Loaded LoadExchangeFile(const QString& appDir, const QString& chosen)
{
    Loaded loaded;
    const QString live = ExchangePath(appDir);
    QString why;
    if (!CheckExchangeFile(chosen, &why)) {
        loaded.error = why;
        return loaded;
    }
    if (!SameFile(chosen, live)) {
        const QString tmp = Backup::TemporaryNameBeside(live);
        if (!QFile::copy(chosen, tmp)) {
            QFile::remove(tmp);
            loaded.error = T("无法复制“%1”").arg(chosen);
            return loaded;
        }
        // the copy is checked again: it is what will be read
        if (!CheckExchangeFile(tmp, &why)) {
            QFile::remove(tmp);
            loaded.error = why;
            return loaded;
        }
        QFile::setPermissions(tmp, QFile::ReadOwner | QFile::WriteOwner);
        // nothing the old file left in a log beside it applies to the new one
        if (!CSqliteEngine::SettleFile(live, &why)) {
            QFile::remove(tmp);
            loaded.error = why;
            return loaded;
        }
        if (std::rename(QFile::encodeName(tmp).constData(), QFile::encodeName(live).constData()) != 0) {
            QFile::remove(tmp);
            loaded.error = T("无法写入“%1”").arg(live);
            return loaded;
        }
    }
    try {
        loaded.conn = std::make_unique<CDbConnection>();
        loaded.conn->Open(live);
    } catch (const CDbException& e) {
        loaded.conn.reset();
        loaded.error = T("无法打开“%1”：").arg(chosen) + e.Description();
    }
    return loaded;
}

} // namespace Exchange
