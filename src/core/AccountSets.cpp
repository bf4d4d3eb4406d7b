// Account sets: their databases, their copies of the settings files and the set list.
#include "core/AccountSets.h"

#include "core/Backup.h"
#include "db/SqliteEngine.h"
#include "core/Gbk.h"
#include "core/MessageBox.h"
#include "core/ServerFiles.h"
#include "core/ServerSets.h"
#include "core/TextFile.h"
#include "core/VendaronApp.h"

#include <QFile>
#include <QFileInfo>

namespace {

const QString kDefaultSetCopyPrefix = QStringLiteral("Qelvo");

QString ConnectFailedText(const CDbException& e)
{
    return QStringLiteral("连接数据库失败!\r\n错误信息:%1").arg(e.Description());
}

// Reopens the connection on the app's current folder and prefix; on failure puts back
// the previous folder and prefix, reopens that database and shows the error.
bool Reconnect(CVendaronApp& app, const QString& prevDataDir, const QString& prevPrefix)
{
    try {
        app.OpenConnection();
        return true;
    } catch (const CDbException& e) {
        AfxMessageBox(ConnectFailedText(e), MB_OK | MB_ICONERROR);
        app.m_strDataDir = prevDataDir;
        app.m_strSetPrefix = prevPrefix;
        try {
            app.OpenConnection();
        } catch (const CDbException&) {
            // the previous database vanished too; the login will report the database error
        }
        return false;
    }
}

} // namespace

namespace AccountSets {

QString CleanName(const QString& name)
{
    return TextFile::TrimRight(name);
}

QStringList DataFileNames()
{
    return {QStringLiteral("产品类别.txt"), QStringLiteral("Info.txt"),     QStringLiteral("银行名称.txt"),
            QStringLiteral("消费类别.txt"), QStringLiteral("客户类别.txt"), QStringLiteral("供应商类别.txt"),
            QStringLiteral("员工类别.txt")};
}

QString CurrentUserFileName()
{
    return QStringLiteral("当前用户.txt");
}

QString SetListFileName()
{
    return QStringLiteral("当前套帐.txt");
}

QString WorkingPath(const CVendaronApp& app, const QString& fileName)
{
    return (fileName == CurrentUserFileName() ? app.m_strAppDir : app.m_strDataDir) + fileName;
}

QString SetCopyPath(const CVendaronApp& app, const QString& setName, const QString& fileName)
{
    const QString folder = fileName == CurrentUserFileName() ? app.m_strAppDir : app.m_strDataDir;
    return TextFile::NamedFilePath(folder, setName.isEmpty() ? kDefaultSetCopyPrefix : setName, fileName);
}

QString DatabasePath(const CVendaronApp& app, const QString& setName)
{
    if (app.IsServerMode())
        return ServerSets::Location(app.m_strServer, setName);
    return PrefixedPath(app.m_strDataDir, setName, QStringLiteral("Qelvo.mdb"));
}

QString PrefixedPath(const QString& folder, const QString& setName, const QString& fileName)
{
    return setName.isEmpty() ? folder + fileName : TextFile::NamedFilePath(folder, setName, fileName);
}


QString CheckName(const QString& name, const QString& what)
{
    if (name.trimmed().isEmpty())
        return what + QStringLiteral("不能为空!");
    // the file-name check of every name put into a path, and no ":" (a drive on the old system)
    if (!TextFile::IsSafeFileNamePart(name) || name.contains(QLatin1Char(':')))
        return what + QStringLiteral("不能含有“/”、“\\”、“:”、“..”或控制字符!");
    if (!Gbk::CanEncode(name))
        return what + QStringLiteral("中有不能存盘的字符!");
    if (Gbk::ByteLength(name) > MAX_NAME_BYTES)
        return what + QStringLiteral("不能超过%1个字节(一个汉字算两个字节)!").arg(MAX_NAME_BYTES);
    return {};
}

QString CheckSetName(const QString& name)
{
    const QString refusal = CheckName(name, QStringLiteral("套帐名称"));
    if (!refusal.isEmpty())
        return refusal;
    if (name.trimmed().compare(kDefaultSetCopyPrefix, Qt::CaseInsensitive) == 0)
        return QStringLiteral("套帐名称不能叫“%1”：默认套帐的设置文件副本用这个名字！").arg(kDefaultSetCopyPrefix);
    return {};
}

bool IsNewer(const QString& a, const QString& b)
{
    const QDateTime ta = TextFile::LastModified(a), tb = TextFile::LastModified(b);
    return ta.isValid() && tb.isValid() && ta > tb;
}

QString OwnerFileName()
{
    return QStringLiteral("工作文件所属套帐.txt");
}

QString WorkingFilesOwner(const CVendaronApp& app)
{
    const QString owner = CleanName(TextFile::ReadFirstLine(app.m_strDataDir + OwnerFileName())).trimmed();
    // only a name that can be a set's is one (the file may come from the server)
    return owner == kDefaultSetCopyPrefix || !TextFile::IsSafeFileNamePart(owner) ? QString() : owner;
}

bool SetWorkingFilesOwner(const CVendaronApp& app, const QString& setName)
{
    return TextFile::WriteText(app.m_strDataDir + OwnerFileName(),
                               setName.isEmpty() ? kDefaultSetCopyPrefix : setName);
}

bool StoreWorkingFilesIntoOwner(CVendaronApp& app, const QString& nextSet)
{
    const QString owner = WorkingFilesOwner(app);
    if (owner == nextSet)
        return true;
    bool ok = true;
    for (const QString& x : DataFileNames()) {
        const std::optional<QByteArray> work = TextFile::ReadBytes(WorkingPath(app, x));
        if (!work)
            continue;
        const QString copy = SetCopyPath(app, owner, x);
        if (TextFile::ReadBytes(copy) == work)
            continue;
        if (!TextFile::WriteBytes(copy, *work))
            ok = false;
    }
    return ok;
}

void PutDefaultWorkingFiles(CVendaronApp& app)
{
    if (!WorkingFilesOwner(app).isEmpty()) {
        // another set's files: into that set first, then the default set's copies in place
        if (!StoreWorkingFilesIntoOwner(app, QString()))
            return;
        CopySetCopiesToWorking(app, QString());
        SetWorkingFilesOwner(app, QString());
        return;
    }
    for (const QString& x : DataFileNames()) {
        const QString copy = SetCopyPath(app, QString(), x);
        const QString work = WorkingPath(app, x);
        if (!TextFile::Exists(copy))
            continue;
        const bool always = x == QStringLiteral("产品类别.txt") || x == QLatin1String("Info.txt");
        // a working file changed after its copy was stored (the copy at exit failed) is
        // newer than the copy and stays
        if ((always && !IsNewer(work, copy)) || !TextFile::Exists(work))
            TextFile::CopyFile(copy, work);
    }
    const QString userCopy = SetCopyPath(app, QString(), CurrentUserFileName());
    const QString userWork = WorkingPath(app, CurrentUserFileName());
    if (TextFile::Exists(userCopy) && !TextFile::Exists(userWork))
        TextFile::CopyFile(userCopy, userWork);
}

void RestoreDefaultCopies(CVendaronApp& app)
{
    CopySetCopiesToWorking(app, QString());
}

bool CopySetCopiesToWorking(CVendaronApp& app, const QString& setName, bool keepNewer)
{
    QStringList files = DataFileNames();
    files << CurrentUserFileName();
    bool ok = true;
    for (const QString& x : files) {
        const QString copy = SetCopyPath(app, setName, x);
        const QString work = WorkingPath(app, x);
        if (!TextFile::Exists(copy) || (keepNewer && IsNewer(work, copy)))
            continue;
        if (!TextFile::CopyFile(copy, work))
            ok = false;
    }
    return ok;
}

WorkingFilesSnapshot TakeWorkingFiles(const CVendaronApp& app)
{
    WorkingFilesSnapshot snap;
    QStringList files = DataFileNames();
    files << CurrentUserFileName();
    for (const QString& x : files) {
        const QString work = WorkingPath(app, x);
        snap.append({work, TextFile::ReadBytes(work)});
    }
    return snap;
}

void PutBackWorkingFiles(const WorkingFilesSnapshot& snap)
{
    for (const auto& [path, bytes] : snap) {
        if (!bytes) {
            TextFile::Remove(path);
            continue;
        }
        TextFile::WriteBytes(path, *bytes);
    }
}

QStringList ReadSetList(const QString& appDir, const QDate& today)
{
    bool ok = false;
    const QStringList lines = TextFile::ReadLines(appDir + SetListFileName(), &ok);
    if (!ok)
        return {QString::number(today.year() - 1)};
    QStringList names;
    for (const QString& line : lines) {
        const QString name = line.trimmed();
        if (!name.isEmpty())
            names << name;
    }
    return names;
}

bool WriteSetListWithFirst(const QString& appDir, const QString& first, const QStringList& entries)
{
    QStringList lines{first};
    for (const QString& e : entries)
        if (e != first)
            lines << e;
    return TextFile::WriteLines(appDir + SetListFileName(), lines, LineEnd::CrCrLf);
}

bool AppendToSetList(const QString& appDir, const QString& name)
{
    // the whole list written anew with the name at its end, so that a failure keeps the old list
    const QString path = appDir + SetListFileName();
    const std::optional<QByteArray> old = TextFile::ReadBytes(path);
    if (!old && TextFile::Exists(path))
        return false;
    QByteArray bytes = old.value_or(QByteArray());
    if (!bytes.isEmpty() && !bytes.endsWith('\n') && !bytes.endsWith('\r'))
        bytes += "\r\r\n"; // a last line without its end stays a line of its own
    return TextFile::WriteBytes(path, bytes + Gbk::Encode(name) + QByteArrayLiteral("\r\r\n"));
}

SwitchResult SwitchSet(CVendaronApp& app, bool otherSet, const QString& setName, const QStringList& setList,
                       QString* lastUser)
{
    const QString name = otherSet ? CleanName(setName) : QString();
    if (!name.isEmpty()) {
        const QString refusal = CheckSetName(name);
        if (!refusal.isEmpty()) {
            AfxMessageBox(refusal);
            return SwitchResult::BadName;
        }
    }
    const QString prevPrefix = app.m_strSetPrefix;

    const QString dbPath = DatabasePath(app, name);
    const bool server = app.IsServerMode();
    bool exists = false;
    try {
        // an emptied file (0 bytes) is no account set: it is offered for creation like a missing one
        exists = server ? ServerSets::Exists(app.m_strServer, name) : QFileInfo(dbPath).size() > 0;
    } catch (const CDbException& e) {
        AfxMessageBox(ConnectFailedText(e), MB_OK | MB_ICONERROR);
        return SwitchResult::Failed;
    }
    bool created = false;
    if (!exists) {
        const QString shown = server ? ServerSets::Describe(app.m_strServer, name) : dbPath;
        if (AfxMessageBox(shown + QStringLiteral("文件不存在!\r\n\r\n是否新建空数据？"), MB_YESNO | MB_ICONQUESTION)
            != IDYES)
            return SwitchResult::Declined;
        if (server) {
            // the server's template database plays the part of the empty template file
            try {
                ServerSets::Create(app.m_strServer, name);
            } catch (const CDbException& e) {
                AfxMessageBox(ConnectFailedText(e), MB_OK | MB_ICONERROR);
                return SwitchResult::Failed;
            }
        } else {
            QString templatePath;
            try {
                templatePath = app.TemplatePath();
            } catch (const CDbException&) {
            }
            if (templatePath.isEmpty() || !QFileInfo::exists(templatePath)) {
                AfxMessageBox(QStringLiteral("Qelvo空.mdb文件不存在！"));
                return SwitchResult::TemplateMissing;
            }
            // nothing a former file of this name left beside it applies to the new one
            CSqliteEngine::SettleFile(dbPath);
            if (!TextFile::CopyFile(templatePath, dbPath)) {
                AfxMessageBox(QStringLiteral("无法写入“%1”！").arg(dbPath), MB_OK | MB_ICONERROR);
                return SwitchResult::Failed;
            }
            Backup::MakePrivate(dbPath); // it will hold the operators' password hashes
        }
        created = true;
    }

    // A new set on the server starts with the data folder's files as they are, as a new
    // set in a local folder does (there the folder is shared by all sets): the category
    // trees, the company title, the bank names and the other settings.
    QVector<QPair<QString, QByteArray>> folderFiles;
    if (created && server && ServerFiles::IsAttached())
        for (const QString& file : ServerFiles::Names()) {
            const QString path = ServerFiles::Folder() + file;
            if (const std::optional<QByteArray> bytes = ServerFiles::Read(path))
                folderFiles.append({path, *bytes});
        }

    // The working files of the set they belong to go into that set before another set's
    // take their place (a copy at exit that failed left them there).
    if (!server && !StoreWorkingFilesIntoOwner(app, name)) {
        AfxMessageBox(QStringLiteral("工作文件无法存入套帐“%1”的副本，仍使用原来的套帐。")
                          .arg(WorkingFilesOwner(app).isEmpty() ? kDefaultSetCopyPrefix : WorkingFilesOwner(app)),
                      MB_OK | MB_ICONERROR);
        return SwitchResult::Failed;
    }

    // The chosen set's database first: its files come into place only once it is open,
    // so that a set that cannot be opened leaves the previous set's database and files.
    app.m_strSetPrefix = name;
    if (!Reconnect(app, app.m_strDataDir, prevPrefix))
        return SwitchResult::Failed;

    if (created) {
        for (const auto& [path, bytes] : std::as_const(folderFiles))
            if (!TextFile::Exists(path))
                TextFile::WriteBytes(path, bytes);
        if (!name.isEmpty())
            AppendToSetList(app.m_strAppDir, name);
        SetWorkingFilesOwner(app, name);
    } else if (!name.isEmpty() || !otherSet) {
        const WorkingFilesSnapshot before = TakeWorkingFiles(app);
        // the set's own working files: one newer than its copy is kept
        if (!CopySetCopiesToWorking(app, name, WorkingFilesOwner(app) == name)) {
            PutBackWorkingFiles(before);
            AfxMessageBox(QStringLiteral("套帐的设置文件复制失败，仍使用原来的套帐。"), MB_OK | MB_ICONERROR);
            app.m_strSetPrefix = prevPrefix;
            Reconnect(app, app.m_strDataDir, prevPrefix);
            return SwitchResult::Failed;
        }
        SetWorkingFilesOwner(app, name);
        if (!name.isEmpty())
            WriteSetListWithFirst(app.m_strAppDir, name, setList);
    }
    if (lastUser)
        *lastUser = TextFile::ReadFirstLine(WorkingPath(app, CurrentUserFileName()));
    return created ? SwitchResult::Created : SwitchResult::Switched;
}

bool ChangeDataDir(CVendaronApp& app, const QString& dataDir)
{
    const QString prevDir = app.m_strDataDir;
    app.m_strDataDir = dataDir;
    return Reconnect(app, prevDir, app.m_strSetPrefix);
}

bool LeaveNetwork(CVendaronApp& app)
{
    const QString prevDir = app.m_strDataDir;
    const QString prevServer = app.m_strServer;
    const int prevNetwork = app.m_bNetwork;
    app.m_strDataDir = app.m_strAppDir;
    app.m_strServer.clear();
    app.m_bNetwork = 0;
    try {
        app.OpenConnection();
    } catch (const CDbException& e) {
        AfxMessageBox(ConnectFailedText(e), MB_OK | MB_ICONERROR);
        app.m_strDataDir = prevDir;
        app.m_strServer = prevServer;
        app.m_bNetwork = prevNetwork;
        try {
            app.OpenConnection();
        } catch (const CDbException&) {
            // the server is gone too; the login will report the database error
        }
        return false;
    }
    QFile::remove(app.m_strAppDir + QStringLiteral("服务器IP.txt"));
    return true;
}

bool ChangeServer(CVendaronApp& app, const QString& server)
{
    const QString prevDir = app.m_strDataDir;
    const QString prevServer = app.m_strServer;
    const int prevNetwork = app.m_bNetwork;
    app.m_strServer = server;
    app.m_bNetwork = 1;
    app.m_strDataDir = CVendaronApp::NetworkDataDir(server);
    try {
        app.OpenConnection();
        return true;
    } catch (const CDbException& e) {
        AfxMessageBox(ConnectFailedText(e), MB_OK | MB_ICONERROR);
        app.m_strDataDir = prevDir;
        app.m_strServer = prevServer;
        app.m_bNetwork = prevNetwork;
        try {
            app.OpenConnection();
        } catch (const CDbException&) {
        }
        return false;
    }
}

} // namespace AccountSets
