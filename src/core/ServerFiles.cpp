// The shared data folder's files kept in the server database, with a local mirror.
#include "core/ServerFiles.h"

#include "core/AtomicFile.h"
#include "core/TextFile.h"

#include "db/Connection.h"
#include "db/Recordset.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRecursiveMutex>

namespace ServerFiles {

namespace {

// The names mirrored from the server, so that the next attach removes them first (they may
// be another account set's files).
const QString kManifest = QStringLiteral(".共享文件清单");

struct State {
    QRecursiveMutex mutex;
    CDbConnection* conn = nullptr;
    std::weak_ptr<char> alive; // expires with the connection object
    QString folder;
    // name → digest of the bytes the mirror file holds as this module last left it: bytes on
    // disk that differ from it were written there by a writer outside this module
    QHash<QString, QByteArray> synced;
};

State& S()
{
    static State s;
    if (s.conn && s.alive.expired()) { // the connection object went away without Detach
        s.conn = nullptr;
        s.folder.clear();
        s.synced.clear();
    }
    return s;
}

QByteArray Digest(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Md5);
}

// Files that a writer outside this module may create in the folder and that belong to the
// server: settings texts, layout and font files, pictures.
bool IsSharedKind(const QString& name)
{
    const QString suffix = QFileInfo(name).suffix().toLower();
    return suffix == QLatin1String("txt") || suffix == QLatin1String("dat") || suffix == QLatin1String("bmp")
        || suffix == QLatin1String("jpg") || suffix == QLatin1String("png");
}

// A row's name that may become a file of the mirror: one plain file name of the folder.
bool IsMirrorName(const QString& name)
{
    return TextFile::IsSafeFileNamePart(name) && !name.startsWith(QLatin1Char('.')) && name != kManifest;
}

QString NameOf(const QString& path)
{
    State& s = S();
    if (!s.conn || s.folder.isEmpty() || !path.startsWith(s.folder))
        return {};
    const QString name = path.mid(s.folder.size());
    if (!IsMirrorName(name))
        return {};
    return name;
}

std::optional<QByteArray> DiskBytes(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    return f.readAll();
}

// The mirror's files are data from the database: written whole, the owner's only, and never
// executable, whatever file of that name was there before.
bool PutDisk(const QString& path, const QByteArray& bytes)
{
    return AtomicFile::Write(path, bytes, nullptr, 0600);
}

// A mirror file that could not take the server's bytes (a full disk) keeps what it held:
// that is recorded as what this module left there, so that the old bytes are never taken
// for a newer edit on disk, and the server's bytes win at the next read.
void KeepOldMirror(const QString& name)
{
    State& s = S();
    if (const std::optional<QByteArray> disk = DiskBytes(s.folder + name))
        s.synced.insert(name, Digest(*disk));
    else
        s.synced.remove(name);
}

// Puts the server's bytes into the mirror.
void Mirror(const QString& name, const QByteArray& bytes)
{
    State& s = S();
    if (PutDisk(s.folder + name, bytes))
        s.synced.insert(name, Digest(bytes));
    else
        KeepOldMirror(name);
}

void SaveManifest()
{
    State& s = S();
    QStringList names = s.synced.keys();
    names.sort();
    PutDisk(s.folder + kManifest, names.join(QLatin1Char('\n')).toUtf8());
}

void Store(const QString& name, const QByteArray& bytes)
{
    CDbConnection& conn = *S().conn;
    const qlonglong now = QDateTime::currentMSecsSinceEpoch();
    CUnitOfWork work(conn);
    if (conn.Execute(QStringLiteral("UPDATE 共享文件 SET 内容=?, 修改时间=? WHERE 文件名=?"), {bytes, now, name}) == 0)
        conn.Execute(QStringLiteral("INSERT INTO 共享文件 (文件名, 内容, 修改时间) VALUES (?, ?, ?)"), {name, bytes, now});
    work.Commit();
}

// A file changed on disk since it was last synced goes to the server (the writer on disk is
// the later one); a new file of a shared kind as well.
void FlushOne(const QString& name)
{
    State& s = S();
    const std::optional<QByteArray> disk = DiskBytes(s.folder + name);
    if (!disk)
        return;
    const auto it = s.synced.constFind(name);
    if (it != s.synced.constEnd() ? *it == Digest(*disk) : !IsSharedKind(name))
        return;
    Store(name, *disk);
    s.synced.insert(name, Digest(*disk));
    SaveManifest();
}

} // namespace

QString TableName()
{
    return QStringLiteral("共享文件");
}

QString CreateTableSql()
{
    return QStringLiteral("CREATE TABLE IF NOT EXISTS 共享文件 (文件名 text PRIMARY KEY, 内容 bytea NOT NULL, "
                          "修改时间 bigint NOT NULL)");
}

void Attach(CDbConnection* conn, const QString& folder)
{
    State& s = S();
    QMutexLocker lock(&s.mutex);
    Detach();
    QDir().mkpath(folder);
    // the previous session's mirror (perhaps another set's files)
    if (const std::optional<QByteArray> manifest = DiskBytes(folder + kManifest))
        for (const QByteArray& n : manifest->split('\n'))
            if (IsMirrorName(QString::fromUtf8(n)))
                QFile::remove(folder + QString::fromUtf8(n));
    s.conn = conn;
    s.alive = conn->AliveToken();
    s.folder = folder;
    s.synced.clear();
    CRecordset rs;
    rs.OpenReadOnly(*conn, QStringLiteral("SELECT 文件名, 内容 FROM 共享文件"));
    for (; !rs.IsEOF(); rs.MoveNext()) {
        const QString name = rs.GetValue(0).toString();
        const QByteArray bytes = rs.GetValue(1).toByteArray();
        if (!IsMirrorName(name))
            continue;
        Mirror(name, bytes);
    }
    rs.Close();
    SaveManifest();
}

void Detach()
{
    State& s = S();
    QMutexLocker lock(&s.mutex);
    if (!s.conn)
        return;
    try {
        if (s.conn->IsOpen())
            Flush();
    } catch (const CDbException&) {
        // the files stay on disk; the next attach of the same folder starts from the server
    }
    s.conn = nullptr;
    s.folder.clear();
    s.synced.clear();
}

bool IsAttached()
{
    return S().conn != nullptr;
}

QString Folder()
{
    return S().folder;
}

bool Handles(const QString& path)
{
    QMutexLocker lock(&S().mutex);
    return !NameOf(path).isEmpty();
}

std::optional<QByteArray> Read(const QString& path)
{
    State& s = S();
    QMutexLocker lock(&s.mutex);
    const QString name = NameOf(path);
    if (name.isEmpty())
        return std::nullopt;
    try {
        FlushOne(name);
        CRecordset rs;
        rs.OpenReadOnly(*s.conn, QStringLiteral("SELECT 内容 FROM 共享文件 WHERE 文件名=?"), {name});
        if (rs.IsEOF()) {
            if (s.synced.remove(name) > 0) { // removed by another workstation
                QFile::remove(path);
                SaveManifest();
            }
            return std::nullopt;
        }
        const QByteArray bytes = rs.GetValue(0).toByteArray();
        if (s.synced.value(name) != Digest(bytes)) {
            Mirror(name, bytes);
            SaveManifest();
        }
        return bytes;
    } catch (const CDbException&) {
        // the server cannot be reached: the mirror's copy
        return DiskBytes(path);
    }
}

bool Write(const QString& path, const QByteArray& bytes, QString* error)
{
    return WriteTogether({{path, bytes}}, error);
}

bool WriteTogether(const std::vector<std::pair<QString, QByteArray>>& files, QString* error)
{
    State& s = S();
    QMutexLocker lock(&s.mutex);
    struct Staged {
        QString path, name, temporary;
        const QByteArray* bytes;
    };
    std::vector<Staged> staged;
    const auto discard = [&] {
        for (const Staged& f : staged)
            AtomicFile::Discard(f.temporary);
    };
    for (const auto& [path, bytes] : files) {
        const QString name = NameOf(path);
        if (name.isEmpty()) {
            discard();
            return false;
        }
        // the mirror's new bytes are on the disk before the server takes them: a disk that
        // cannot hold them fails the save whole, the server's files unchanged
        const QString temporary = AtomicFile::TemporaryPath(path);
        if (!AtomicFile::Write(temporary, bytes, error, 0600)) {
            AtomicFile::Discard(temporary);
            discard();
            if (error)
                error->replace(temporary, path);
            return false;
        }
        staged.push_back({path, name, temporary, &bytes});
    }
    try {
        // every file or none on the server
        CUnitOfWork work(*s.conn);
        for (const Staged& f : staged)
            Store(f.name, *f.bytes);
        work.Commit();
    } catch (const CDbException&) {
        discard();
        if (error)
            *error = QStringLiteral("无法把“%1”存到数据库服务器").arg(staged.empty() ? QString() : staged.front().path);
        return false;
    }
    for (const Staged& f : staged) {
        if (AtomicFile::Install(f.temporary, f.path, nullptr, 0600))
            s.synced.insert(f.name, Digest(*f.bytes));
        else
            KeepOldMirror(f.name);
    }
    SaveManifest();
    return true;
}

bool Remove(const QString& path)
{
    State& s = S();
    QMutexLocker lock(&s.mutex);
    const QString name = NameOf(path);
    if (name.isEmpty())
        return false;
    try {
        s.conn->Execute(QStringLiteral("DELETE FROM 共享文件 WHERE 文件名=?"), {name});
    } catch (const CDbException&) {
        return false;
    }
    QFile::remove(path);
    s.synced.remove(name);
    SaveManifest();
    return true;
}

bool Exists(const QString& path)
{
    return Read(path).has_value();
}

QDateTime Modified(const QString& path)
{
    State& s = S();
    QMutexLocker lock(&s.mutex);
    const QString name = NameOf(path);
    if (name.isEmpty())
        return {};
    try {
        FlushOne(name);
        const QVariant ms = s.conn->QueryValue(QStringLiteral("SELECT 修改时间 FROM 共享文件 WHERE 文件名=?"), {name});
        return ms.isNull() ? QDateTime() : QDateTime::fromMSecsSinceEpoch(ms.toLongLong());
    } catch (const CDbException&) {
        return QFileInfo(path).lastModified();
    }
}

QStringList Names()
{
    State& s = S();
    QMutexLocker lock(&s.mutex);
    QStringList names;
    if (!s.conn)
        return names;
    CRecordset rs;
    rs.OpenReadOnly(*s.conn, QStringLiteral("SELECT 文件名 FROM 共享文件 ORDER BY 文件名"));
    for (; !rs.IsEOF(); rs.MoveNext())
        names << rs.GetValue(0).toString();
    return names;
}

void Flush()
{
    State& s = S();
    QMutexLocker lock(&s.mutex);
    if (!s.conn)
        return;
    const QStringList names = QDir(s.folder).entryList(QDir::Files | QDir::NoDotAndDotDot);
    for (const QString& name : names)
        if (!name.startsWith(QLatin1Char('.')))
            FlushOne(name);
}

} // namespace ServerFiles
