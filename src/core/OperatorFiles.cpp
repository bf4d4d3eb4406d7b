/*
 * Works out which per-operator and per-set files are copied when the main window is created and
 * when it exits, and makes those copies. CreationCopies and ExitCopies only plan, returning (from,
 * to) pairs; PrepareOperatorFiles and StoreSettingsCopies carry the plans out through
 * TextFile::CopyFile. The font files travel both ways: from the operator's copy to the working
 * file at creation, and back at exit. Paths are joined without a separator, so the folder strings
 * held by the application object must already end with one.
 */
#include "core/OperatorFiles.h"

#include "core/TextFile.h"
#include "core/VendaronApp.h"
#include "db/Recordset.h"

#include <QFileInfo>

namespace OperatorFiles {

namespace {

const QString kFontFiles[2] = {QStringLiteral("字体.dat"), QStringLiteral("字体2.dat")};

// Blanks inside the prefix stay. A prefix of nothing but blanks becomes empty, which ExitCopies
// treats as the default set.
QString TrimSetPrefix(const QString& prefix)
{
    // blanks and line ends in any order: "2010 \r\n" is the set "2010", as the login reads it
    QString s = prefix;
    while (!s.isEmpty() && (s.back() == QLatin1Char(' ') || s.back() == QLatin1Char('\r') || s.back() == QLatin1Char('\n')))
        s.chop(1);
    return s;
}

} // namespace

QStringList SetSettingsFiles()
{
    // ExitCopies takes entries 0 and 1 by index and loops over the rest from 2, so reordering this
    // list changes its copy order.
    return {QStringLiteral("产品类别.txt"), QStringLiteral("Info.txt"),     QStringLiteral("银行名称.txt"),
            QStringLiteral("消费类别.txt"), QStringLiteral("客户类别.txt"), QStringLiteral("供应商类别.txt"),
            QStringLiteral("员工类别.txt")};
}

bool IsFileNameSafe(const QString& user)
{
    return TextFile::IsSafeFileNamePart(user);
}

QVector<QPair<QString, QString>> CreationCopies(const CVendaronApp& app)
{
    QVector<QPair<QString, QString>> copies;
    const QString& p = app.m_strAppDir;
    const QString& u = app.m_strUser;
    if (!IsFileNameSafe(u))
        return copies;
    const QString layout = p + u + QStringLiteral("Config.txt");
    const QString common = p + QStringLiteral("Config.txt");
    // Only a missing layout is made, so a layout the operator already has is not overwritten.
    if (!QFileInfo::exists(layout) && QFileInfo::exists(common))
        copies.append({common, layout});
    for (const QString& font : kFontFiles) {
        if (QFileInfo::exists(p + u + font))
            copies.append({p + u + font, p + font});
    }
    return copies;
}

void PrepareOperatorFiles(const CVendaronApp& app)
{
    for (const auto& [from, to] : CreationCopies(app))
        TextFile::CopyFile(from, to);
}

QVector<QPair<QString, QString>> ExitCopies(const CVendaronApp& app)
{
    QVector<QPair<QString, QString>> copies;
    const QString& d = app.m_strDataDir;
    const QString& p = app.m_strAppDir;
    const QString s = TrimSetPrefix(app.m_strSetPrefix);
    const QStringList files = SetSettingsFiles();
    if (!s.isEmpty() && !TextFile::IsSafeFileNamePart(s)) {
        // a set name that is no file name part gets no copies
    } else if (!s.isEmpty()) {
        for (const QString& x : files)
            copies.append({d + x, d + s + x});
    } else {
        const QString qelvo = QStringLiteral("Qelvo");
        copies.append({d + files[0], d + qelvo + files[0]});
        copies.append({d + files[1], d + qelvo + files[1]});
        // This extra pair comes third. The default set thus gives ten pairs with the two fonts, a
        // named set nine.
        copies.append({p + QStringLiteral("当前用户.txt"), p + qelvo + QStringLiteral("当前用户.txt")});
        for (int i = 2; i < files.size(); ++i)
            copies.append({d + files[i], d + qelvo + files[i]});
    }
    if (IsFileNameSafe(app.m_strUser)) {
        for (const QString& font : kFontFiles)
            copies.append({p + font, p + app.m_strUser + font});
    }
    return copies;
}

QStringList StoreSettingsCopies(CVendaronApp& app)
{
    // The trimmed prefix is written back, so code that reads it later sees the set name the copies
    // were made under.
    app.m_strSetPrefix = TrimSetPrefix(app.m_strSetPrefix);
    QStringList failed;
    // A failed copy does not end the loop; the remaining pairs are still tried.
    for (const auto& [from, to] : ExitCopies(app)) {
        // a working file that does not exist has nothing to store
        if (QFileInfo(from).isFile() && !TextFile::CopyFile(from, to))
            failed << to;
    }
    return failed;
}

QString FailedCopiesText(const QStringList& failed)
{
    if (failed.isEmpty())
        return {};
    return QStringLiteral("以下设置文件的副本没有保存成功（磁盘已满或无写入权限？）：\r\n") + failed.join(QStringLiteral("\r\n"))
           + QStringLiteral("\r\n工作文件保留不变，下次登录不会被旧副本覆盖。");
}

} // namespace OperatorFiles
