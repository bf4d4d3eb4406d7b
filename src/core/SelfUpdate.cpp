#include "core/SelfUpdate.h"

#include "core/AtomicFile.h"
#include "core/MessageBox.h"
#include "core/VendaronApp.h"
#include "db/QueryProcess.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <unistd.h>

namespace {

// the leading digits of a component (0 when it has none)
qlonglong ComponentValue(const QString& part)
{
    qsizetype n = 0;
    while (n < part.size() && part[n] >= QLatin1Char('0') && part[n] <= QLatin1Char('9'))
        ++n;
    if (n == 0)
        return 0;
    bool ok = false;
    const qlonglong v = part.left(std::min<qsizetype>(n, 18)).toLongLong(&ok);
    return ok ? v : 0;
}

QString UpdateFailedText(const QString& reason)
{
    return QStringLiteral("程序更新失败：") + reason + QStringLiteral("\r\n继续使用当前版本。");
}

} // namespace

int CompareVersions(const QString& a, const QString& b)
{
    const QStringList pa = a.trimmed().split(QLatin1Char('.'));
    const QStringList pb = b.trimmed().split(QLatin1Char('.'));
    const qsizetype n = std::max(pa.size(), pb.size());
    for (qsizetype i = 0; i < n; ++i) {
        const qlonglong va = i < pa.size() ? ComponentValue(pa[i]) : 0;
        const qlonglong vb = i < pb.size() ? ComponentValue(pb[i]) : 0;
        if (va != vb)
            return va < vb ? -1 : 1;
    }
    return 0;
}

bool CVersionInfo::Open(const QString& programPath)
{
    Close();
    QFile f(programPath + QStringLiteral(".manifest"));
    if (!f.open(QIODevice::ReadOnly) || f.size() > 64 * 1024)
        return false;
    for (const QByteArray& raw : f.readAll().split('\n')) {
        const QString line = QString::fromLatin1(raw).trimmed();
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')) || eq <= 0)
            continue;
        m_values.insert(line.left(eq).trimmed(), line.mid(eq + 1).trimmed());
    }
    if (GetProductVersion().isEmpty() && GetFileVersion().isEmpty()) {
        Close();
        return false;
    }
    return true;
}

bool IsUpdateDue(const QString& ownProduct, const QString& ownFile, const QString& sharedProduct,
                 const QString& sharedFile)
{
    const int c = CompareVersions(sharedProduct, ownProduct);
    return c > 0 || (c == 0 && CompareVersions(sharedFile, ownFile) > 0);
}

QString FileSha256(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&f))
        return {};
    return QString::fromLatin1(hash.result().toHex());
}

namespace {

// A copy of source beside target under a temporary name whose SHA-256 must equal
// expectedSha256, with target's permissions, its path in *copy. Empty on success, else the
// reason, naming the file; no copy is left then. The temporary name says which process writes
// it (AtomicFile::TemporaryPath): what a killed update left is removed at the next start.
QString CopyBeside(const QString& source, const QString& target, const QString& expectedSha256, QString* copy)
{
    const QString expected = expectedSha256.trimmed().toLower();
    if (expected.size() != 64)
        return QStringLiteral("更新程序“%1”的清单没有校验码").arg(source);
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return QStringLiteral("无法读取“%1”").arg(source);
    const QFileInfo targetInfo(target);
    QFile tmp;
    for (int attempt = 0; attempt < 100 && !tmp.isOpen(); ++attempt) {
        tmp.setFileName(AtomicFile::TemporaryPath(target));
        if (tmp.open(QIODevice::WriteOnly | QIODevice::NewOnly) || !tmp.exists())
            break;
    }
    if (!tmp.isOpen())
        return QStringLiteral("程序目录不能写入：%1").arg(targetInfo.absolutePath());
    const auto fail = [&tmp](const QString& why) {
        tmp.close();
        tmp.remove();
        return why;
    };
    // the bytes are hashed as they are copied, so what is checked is what gets installed
    QCryptographicHash hash(QCryptographicHash::Sha256);
    QByteArray buf;
    for (;;) {
        buf = in.read(1 << 20);
        if (buf.isEmpty())
            break;
        hash.addData(buf);
        if (tmp.write(buf) != buf.size())
            return fail(QStringLiteral("写入更新程序失败（磁盘已满？）"));
    }
    if (in.error() != QFileDevice::NoError)
        return fail(QStringLiteral("无法读取“%1”").arg(source));
    if (QString::fromLatin1(hash.result().toHex()) != expected)
        return fail(QStringLiteral("更新程序“%1”的校验码不符").arg(source));
    if (!tmp.flush() || ::fsync(tmp.handle()) != 0)
        return fail(QStringLiteral("写入更新程序失败（磁盘已满？）"));
    QFileDevice::Permissions perms = targetInfo.exists() ? QFile(target).permissions()
                                                          : QFileDevice::Permissions(0x7755);
    perms |= QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    tmp.setPermissions(perms);
    *copy = tmp.fileName();
    tmp.close();
    return {};
}

// rename(2): puts the new file in place in one step, also over a running program.
bool PutInPlace(const QString& from, const QString& to)
{
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

} // namespace

QString ReplaceProgramFile(const QString& source, const QString& target, const QString& expectedSha256)
{
    QString copy;
    const QString failed = CopyBeside(source, target, expectedSha256, &copy);
    if (!failed.isEmpty())
        return failed;
    if (!PutInPlace(copy, target)) {
        QFile::remove(copy);
        return QStringLiteral("无法替换“%1”").arg(target);
    }
    return {};
}

namespace {

std::function<void(UpdateStep)>& StepHook()
{
    static std::function<void(UpdateStep)> hook;
    return hook;
}

// The old companion's name while the two programs are swapped (a second link to its file):
// ".<name>.<pid>.previous", pid the process that swaps them.
QString AsidePath(const QString& companion, qint64 pid)
{
    const QFileInfo info(companion);
    return info.absolutePath() + QStringLiteral("/.") + info.fileName() + QLatin1Char('.') + QString::number(pid)
           + QStringLiteral(".previous");
}

// The program and its companion (the query program) from the update folder put in place
// together, or neither: each copied beside its own file and checked first, the companion's
// old file kept aside until the program is in place. Empty on success, else the reason.
QString ReplaceTogether(const QString& program, const QString& target, const QString& sum, const QString& companion,
                        const QString& companionTarget, const QString& companionSum)
{
    QString copy, companionCopy;
    QString failed = CopyBeside(program, target, sum, &copy);
    if (failed.isEmpty()) {
        failed = CopyBeside(companion, companionTarget, companionSum, &companionCopy);
        if (!failed.isEmpty())
            QFile::remove(copy);
    }
    if (!failed.isEmpty())
        return failed;
    const QFileInfo info(companionTarget);
    const QString aside = AsidePath(companionTarget, QCoreApplication::applicationPid());
    QFile::remove(aside);
    const bool held = info.exists();
    if (held && ::link(QFile::encodeName(companionTarget).constData(), QFile::encodeName(aside).constData()) != 0) {
        QFile::remove(copy);
        QFile::remove(companionCopy);
        return QStringLiteral("程序目录不能写入：%1").arg(info.absolutePath());
    }
    if (!PutInPlace(companionCopy, companionTarget)) {
        QFile::remove(copy);
        QFile::remove(companionCopy);
        QFile::remove(aside);
        return QStringLiteral("无法替换“%1”").arg(companionTarget);
    }
    if (StepHook())
        StepHook()(UpdateStep::BetweenTheRenames);
    if (!PutInPlace(copy, target)) {
        // the companion goes back to what it was
        if (held)
            PutInPlace(aside, companionTarget);
        else
            QFile::remove(companionTarget);
        QFile::remove(copy);
        return QStringLiteral("无法替换“%1”").arg(target);
    }
    QFile::remove(aside);
    return {};
}

} // namespace

void SetUpdateStepHookForTests(std::function<void(UpdateStep)> hook)
{
    StepHook() = std::move(hook);
}

void RemoveUpdateLeftovers(const QString& programPath, const QString& companionPath)
{
    // the copies a killed update was writing or had written
    AtomicFile::RemoveLeftovers(programPath);
    if (companionPath.isEmpty())
        return;
    AtomicFile::RemoveLeftovers(companionPath);
    // a swap killed between its two renames: the new query program beside the old program
    // goes back to the old query program kept aside; an aside whose swap ended (the program
    // is of the query program's version) goes
    const QFileInfo info(companionPath);
    static const QRegularExpression form(QStringLiteral("^\\.(.+)\\.(\\d+)\\.previous$"));
    const QDir dir = info.absoluteDir();
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        const QRegularExpressionMatch m = form.match(name);
        if (!m.hasMatch() || m.captured(1) != info.fileName() || !AtomicFile::WriterGone(m.captured(2).toLongLong()))
            continue;
        const QString aside = dir.filePath(name);
        const QString program = ProgramFileVersion(programPath);
        if (!program.isEmpty() && ProgramFileVersion(companionPath) != program
            && ProgramFileVersion(aside) == program && PutInPlace(aside, companionPath))
            continue;
        QFile::remove(aside);
    }
}

UpdateOutcome RunUpdateCheck(const UpdateRequest& r)
{
    if (r.justUpdated)
        return {}; // the program an update has just started: never a second one in a row
    const QString name = QFileInfo(r.runningPath).fileName();
    const QString shared = r.updateDir + name;
    if (QFileInfo(shared).canonicalFilePath() == QFileInfo(r.runningPath).canonicalFilePath())
        return {}; // running the published program itself
    CVersionInfo info;
    if (!info.Open(shared) || !QFileInfo(shared).isFile())
        return {};
    // The versions compared are those the program files carry (the manifest's may say
    // otherwise); the running program's own file, when it carries none, goes by the
    // request's versions. The same program (its checksum) is never installed again.
    const QString published = ProgramFileVersion(shared);
    if (published.isEmpty())
        return {};
    const QString own = ProgramFileVersion(r.runningPath);
    const QString ownProduct = own.isEmpty() ? r.ownProductVersion : own;
    const QString ownFile = own.isEmpty() ? r.ownFileVersion : own;
    if (!IsUpdateDue(ownProduct, ownFile, published, published))
        return {};
    if (!info.GetChecksum().isEmpty() && FileSha256(r.runningPath) == info.GetChecksum())
        return {};
    QString failed;
    if (r.companionPath.isEmpty()) {
        failed = ReplaceProgramFile(shared, r.runningPath, info.GetChecksum());
    } else {
        // the query program published with it, of the same version, is taken with it
        const QString companionName = QFileInfo(r.companionPath).fileName();
        const QString companion = r.updateDir + companionName;
        CVersionInfo companionInfo;
        const QString companionVersion = ProgramFileVersion(companion);
        if (!QFileInfo(companion).isFile() || !companionInfo.Open(companion))
            failed = QStringLiteral("更新目录中没有与程序一起发布的查询程序 %1").arg(companionName);
        else if (companionVersion.isEmpty() || CompareVersions(companionVersion, published) != 0)
            failed = QStringLiteral("更新目录中的查询程序 %1 的版本(%2)与程序的版本(%3)不同")
                         .arg(companionName, companionVersion.isEmpty() ? QStringLiteral("无") : companionVersion,
                              published);
        else
            failed = ReplaceTogether(shared, r.runningPath, info.GetChecksum(), companion, r.companionPath,
                                     companionInfo.GetChecksum());
    }
    if (!failed.isEmpty())
        return {UpdateResult::Refused, UpdateFailedText(failed)};
    std::function<bool(const QString&, const QStringList&)> start = r.startDetached;
    if (!start)
        start = [](const QString& program, const QStringList& args) {
            // the started program knows it comes from an update and checks for none
            QProcess p;
            p.setProgram(program);
            p.setArguments(args);
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("VENDARON_JUST_UPDATED"), QStringLiteral("1"));
            p.setProcessEnvironment(env);
            return p.startDetached();
        };
    if (!start(r.runningPath, r.arguments))
        return {UpdateResult::Replaced,
                QStringLiteral("程序已更新到 %1，但不能自动重新启动，请退出后重新运行。").arg(published)};
    return {UpdateResult::Restarted, {}};
}

QString UpdateFolder(const QString& setting, const QString& mirrorRoot)
{
    if (setting.trimmed().isEmpty())
        return {};
    QString folder = setting;
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    // the folders of network mode mirror rows of the servers' databases: never a program
    // from there, also when the setting names one (through a link or not)
    const auto inside = [](const QString& path, const QString& root) {
        return !path.isEmpty() && !root.isEmpty() && (path == root || path.startsWith(root + QLatin1Char('/')));
    };
    if (inside(QDir::cleanPath(QDir(folder).absolutePath()), QDir::cleanPath(QDir(mirrorRoot).absolutePath()))
        || inside(QFileInfo(folder).canonicalFilePath(), QFileInfo(mirrorRoot).canonicalFilePath()))
        return {};
    return folder;
}

QString CompanionPath()
{
    return QCoreApplication::applicationDirPath() + QLatin1Char('/') + QLatin1String(QueryProcess::kProgramName);
}

bool CVendaronApp::CheckForUpdate()
{
    // Only the folder the workstation's own setting names is looked at: without it there is
    // no update, and nothing that comes from the database is ever installed or run.
    const QString setting = QString::fromLocal8Bit(qgetenv("VENDARON_UPDATE_DIR"));
    UpdateRequest r;
    // the data folders of network mode lie side by side in one folder of the home
    r.updateDir = UpdateFolder(setting, QFileInfo(QDir::cleanPath(NetworkDataDir(m_strServer))).absolutePath());
    if (r.updateDir.isEmpty()) {
        if (!setting.trimmed().isEmpty())
            AfxMessageBox(UpdateFailedText(QStringLiteral("更新目录“%1”是服务器共享文件的本地副本，不能从那里安装程序").arg(setting)),
                          MB_OK | MB_ICONWARNING);
        return true;
    }
    r.runningPath = QCoreApplication::applicationFilePath();
    r.companionPath = CompanionPath();
    r.ownProductVersion = ProgramVersion();
    r.ownFileVersion = ProgramVersion();
    r.arguments = QCoreApplication::arguments().mid(1);
    r.justUpdated = qEnvironmentVariable("VENDARON_JUST_UPDATED") == QLatin1String("1");
    qunsetenv("VENDARON_JUST_UPDATED"); // not for the programs this one starts
    const UpdateOutcome out = RunUpdateCheck(r);
    if (!out.message.isEmpty())
        AfxMessageBox(out.message, MB_OK | MB_ICONWARNING);
    return out.result != UpdateResult::Restarted;
}
