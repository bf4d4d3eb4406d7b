// The libraries include one another one way only: db <- core <- common and save <- the
// business folders <- app. A file that reaches up the chain would tie a lower library to the window
// code above it (and the folders into a circle).
#include "support/SourceDir.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <utility>

#include <gtest/gtest.h>

namespace {

const QStringList& BusinessFolders()
{
    static const QStringList business = {QStringLiteral("masterdata"), QStringLiteral("stock"),
                                         QStringLiteral("purchasing"), QStringLiteral("sales"),
                                         QStringLiteral("settlement"), QStringLiteral("finance"),
                                         QStringLiteral("production"), QStringLiteral("workshop"),
                                         QStringLiteral("staff"),      QStringLiteral("admin")};
    return business;
}

// The folders a library may include from (besides its own).
QStringList AllowedBelow(const QString& folder)
{
    const QStringList& business = BusinessFolders();
    if (folder == QLatin1String("db"))
        return {};
    if (folder == QLatin1String("core"))
        return {QStringLiteral("db")};
    if (folder == QLatin1String("common") || folder == QLatin1String("save"))
        return {QStringLiteral("db"), QStringLiteral("core")};
    if (business.contains(folder)) // the business screens open one another's dialogs
        return QStringList{QStringLiteral("db"), QStringLiteral("core"), QStringLiteral("common"),
                           QStringLiteral("save")} + business;
    return {QStringLiteral("*")}; // app: everything
}

} // namespace

TEST(Layering, LibrariesIncludeOnlyTheLayersBelowThem)
{
    const QString src = TestFiles::SourcePath(QStringLiteral("src"));
    ASSERT_TRUE(QDir(src).exists()) << src.toStdString();
    static const QRegularExpression include(QStringLiteral("^\\s*#\\s*include\\s*\"([A-Za-z_]+)/"),
                                            QRegularExpression::MultilineOption);
    const QStringList folders = QDir(src).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    int checked = 0;
    for (const QString& folder : folders) {
        const QStringList allowed = AllowedBelow(folder);
        if (allowed.contains(QStringLiteral("*")))
            continue;
        QDirIterator it(src + QLatin1Char('/') + folder, {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile f(it.next());
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            const QString text = QString::fromUtf8(f.readAll());
            ++checked;
            for (auto m = include.globalMatch(text); m.hasNext();) {
                const QString target = m.next().captured(1);
                if (QDir(src + QLatin1Char('/') + target).exists() && target != folder)
                    EXPECT_TRUE(allowed.contains(target))
                        << f.fileName().toStdString() << " includes " << target.toStdString() << "/";
            }
        }
    }
    EXPECT_GT(checked, 0);
}

// The save layer runs without a window: no widget header, no message box. A save asks its
// questions through the screen's interface and returns its outcome for the screen to show.
TEST(Layering, TheSaveLayerShowsNoWindow)
{
    const QString dir = TestFiles::SourcePath(QStringLiteral("src/save"));
    ASSERT_TRUE(QDir(dir).exists()) << dir.toStdString();
    static const QRegularExpression window(
        QStringLiteral("#\\s*include\\s*[<\"](QtWidgets/|QWidget|QDialog|QMessageBox|QApplication|core/MessageBox\\.h)"
                       "|\\bAfx(MessageBox|Ask)\\s*\\(|\\bQMessageBox\\b"));
    QDirIterator it(dir, {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files);
    int checked = 0;
    while (it.hasNext()) {
        QFile f(it.next());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        ++checked;
        const auto m = window.match(QString::fromUtf8(f.readAll()));
        EXPECT_FALSE(m.hasMatch()) << f.fileName().toStdString() << ": " << m.captured(0).toStdString();
    }
    EXPECT_GT(checked, 0);
}

// A business folder includes another business folder only to open one of its screens: a
// dialog header (…Dlg.h) or a screen opener (…Hooks.h). The rules two folders share live in
// the save layer (window-free) or in common.
TEST(Layering, BusinessFoldersMeetOnlyAtScreens)
{
    const QString src = qEnvironmentVariable("VENDARON_SOURCE_DIR") + QStringLiteral("/src");
    ASSERT_TRUE(QDir(src).exists()) << src.toStdString();
    static const QRegularExpression include(QStringLiteral("^\\s*#\\s*include\\s*\"(([A-Za-z_]+)/[^\"]+)\""),
                                            QRegularExpression::MultilineOption);
    static const QRegularExpression screen(QStringLiteral("(Dlg|Hooks)\\.h$"));
    int checked = 0;
    for (const QString& folder : BusinessFolders()) {
        QDirIterator it(src + QLatin1Char('/') + folder, {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files);
        while (it.hasNext()) {
            QFile f(it.next());
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            ++checked;
            const QString file = folder + QLatin1Char('/') + QFileInfo(f.fileName()).fileName();
            for (auto m = include.globalMatch(QString::fromUtf8(f.readAll())); m.hasNext();) {
                const auto hit = m.next();
                const QString target = hit.captured(2), header = hit.captured(1);
                if (target == folder || !BusinessFolders().contains(target) || screen.match(header).hasMatch())
                    continue;
                ADD_FAILURE() << file.toStdString() << " includes the rules of " << header.toStdString()
                              << ": move them to save/ or common/, or open the folder's screen";
            }
        }
    }
    EXPECT_GT(checked, 0);
}

// Only the data layer knows which engine holds the data: the business folders, common and
// the save layer reach the database through db/'s engine-neutral calls, never through an
// engine's own header. (admin/ and core/ handle SQLite files as a file format: backups,
// exchange files.)
TEST(Layering, OnlyTheDataLayerKnowsItsEngine)
{
    const QString src = TestFiles::SourcePath(QStringLiteral("src"));
    ASSERT_TRUE(QDir(src).exists()) << src.toStdString();
    static const QRegularExpression engine(
        QStringLiteral("^\\s*#\\s*include\\s*[<\"](libpq-fe\\.h|sqlite3\\.h|db/PgEngine\\.h|db/SqliteEngine\\.h)[>\"]"),
        QRegularExpression::MultilineOption);
    QStringList folders = BusinessFolders();
    folders.removeAll(QStringLiteral("admin"));
    folders << QStringLiteral("common") << QStringLiteral("save");
    int checked = 0;
    for (const QString& folder : std::as_const(folders)) {
        QDirIterator it(src + QLatin1Char('/') + folder, {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile f(it.next());
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            ++checked;
            for (auto m = engine.globalMatch(QString::fromUtf8(f.readAll())); m.hasNext();)
                ADD_FAILURE() << f.fileName().toStdString() << " includes " << m.next().captured(1).toStdString()
                              << ": ask db/ through an engine-neutral call";
        }
    }
    EXPECT_GT(checked, 0);
}
