// The libraries include one another one way only: db <- core <- common and save <- the
// business folders <- app. A file that reaches up the chain would tie a lower library to the window
// code above it (and the folders into a circle).
#include "support/SourceDir.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QVector>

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
    if (business.contains(folder)) // side by side: another folder's screen opens through common
        return QStringList{QStringLiteral("db"), QStringLiteral("core"), QStringLiteral("common"),
                           QStringLiteral("save")};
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
                if (QDir(src + QLatin1Char('/') + target).exists() && target != folder) {
                    EXPECT_TRUE(allowed.contains(target))
                        << f.fileName().toStdString() << " includes " << target.toStdString() << "/";
                }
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

// The business folders stand side by side: none includes another's header, not even to open
// one of its screens (that goes through common/ScreenOpeners, whose entries app registers).
// The rules two folders share live in the save layer (window-free) or in common.
TEST(Layering, BusinessFoldersIncludeNoOtherBusinessFolder)
{
    const QString src = TestFiles::SourcePath(QStringLiteral("src"));
    ASSERT_TRUE(QDir(src).exists()) << src.toStdString();
    static const QRegularExpression include(QStringLiteral("^\\s*#\\s*include\\s*[\"<](([A-Za-z_]+)/[^\">]+)[\">]"),
                                            QRegularExpression::MultilineOption);
    int checked = 0;
    for (const QString& folder : BusinessFolders()) {
        QDirIterator it(src + QLatin1Char('/') + folder, {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile f(it.next());
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            ++checked;
            const QString file = QDir(src).relativeFilePath(f.fileName());
            for (auto m = include.globalMatch(QString::fromUtf8(f.readAll())); m.hasNext();) {
                const auto hit = m.next();
                const QString target = hit.captured(2);
                if (target == folder || !BusinessFolders().contains(target))
                    continue;
                ADD_FAILURE() << file.toStdString() << " includes " << hit.captured(1).toStdString()
                              << ": open the folder's screen through common/ScreenOpeners.h, or move the shared "
                                 "rules to save/ or common/";
            }
        }
    }
    EXPECT_GT(checked, 0);
}

namespace {

// The libraries src/CMakeLists.txt declares (vendaron_library(name dir DEPS …)) by name:
// their folder and their dependencies; a variable set in the file (${_screen_deps}) is
// expanded. Comments are left out.
struct Library {
    QString folder; // the top folder of its sources
    QStringList deps;
};

QHash<QString, Library> DeclaredLibraries(const QString& cmake)
{
    QString text;
    for (const QString& line : cmake.split(QLatin1Char('\n')))
        text += line.section(QLatin1Char('#'), 0, 0) + QLatin1Char('\n');
    static const QRegularExpression space(QStringLiteral("\\s+"));
    QHash<QString, QStringList> variables;
    static const QRegularExpression set(QStringLiteral("\\bset\\(\\s*(\\w+)([^)]*)\\)"));
    for (auto m = set.globalMatch(text); m.hasNext();) {
        const auto hit = m.next();
        variables[hit.captured(1)] = hit.captured(2).split(space, Qt::SkipEmptyParts);
    }
    QHash<QString, Library> libraries;
    static const QRegularExpression library(QStringLiteral("\\bvendaron_library\\(\\s*(\\S+)\\s+(\\S+)([^)]*)\\)"));
    static const QRegularExpression variable(QStringLiteral("^\\$\\{(\\w+)\\}$"));
    for (auto m = library.globalMatch(text); m.hasNext();) {
        const auto hit = m.next();
        Library& lib = libraries[hit.captured(1)];
        lib.folder = hit.captured(2).section(QLatin1Char('/'), 0, 0);
        for (const QString& word : hit.captured(3).split(space, Qt::SkipEmptyParts)) {
            if (const auto v = variable.match(word); v.hasMatch())
                lib.deps += variables.value(v.captured(1));
            else if (word != QLatin1String("DEPS"))
                lib.deps << word;
        }
    }
    return libraries;
}

} // namespace

// The build says the same: no library of a business folder links a library of another
// business folder, and app links every business folder.
TEST(Layering, BusinessLibrariesDependOnNoOtherBusinessFolder)
{
    QFile f(TestFiles::SourcePath(QStringLiteral("src/CMakeLists.txt")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << f.fileName().toStdString();
    const QHash<QString, Library> libraries = DeclaredLibraries(QString::fromUtf8(f.readAll()));
    for (const QString& folder : BusinessFolders())
        ASSERT_TRUE(libraries.contains(folder)) << folder.toStdString() << " is not declared";
    for (auto lib = libraries.cbegin(); lib != libraries.cend(); ++lib) {
        if (!BusinessFolders().contains(lib->folder))
            continue;
        for (const QString& dep : lib->deps) {
            const QString depFolder = libraries.value(dep).folder;
            EXPECT_FALSE(BusinessFolders().contains(depFolder) && depFolder != lib->folder)
                << lib.key().toStdString() << " depends on " << dep.toStdString();
        }
    }
    for (const QString& folder : BusinessFolders())
        EXPECT_TRUE(libraries.value(QStringLiteral("app")).deps.contains(folder))
            << "app does not link " << folder.toStdString();
}

// The reading of the build file that the test above relies on.
TEST(Layering, DeclaredLibrariesAreReadWithTheirVariables)
{
    const QString cmake = QStringLiteral("set(_deps save common) # the shared ones\n"
                                         "vendaron_library(stock stock DEPS ${_deps})\n"
                                         "# vendaron_library(old old DEPS stock)\n"
                                         "vendaron_library(sales_rules sales/rules DEPS stock\n  ${_deps})\n");
    const QHash<QString, Library> libraries = DeclaredLibraries(cmake);
    EXPECT_EQ(libraries.size(), 2);
    EXPECT_EQ(libraries.value(QStringLiteral("stock")).deps, (QStringList{QStringLiteral("save"), QStringLiteral("common")}));
    EXPECT_EQ(libraries.value(QStringLiteral("sales_rules")).folder, QStringLiteral("sales"));
    EXPECT_EQ(libraries.value(QStringLiteral("sales_rules")).deps,
              (QStringList{QStringLiteral("stock"), QStringLiteral("save"), QStringLiteral("common")}));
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

namespace {

// The types a source file defines at namespace scope (or nested in such a type), with their
// qualified names: types in an unnamed namespace or inside a function are the file's own
// and left out. Comments, strings and preprocessor lines are skipped; braces give the scopes.
QStringList TypesDefinedIn(const QString& text)
{
    static const QRegularExpression token(QStringLiteral(
        R"re(//[^\n]*|/\*.*?\*/|R"([^(\s]*)\(.*?\)\1"|"(?:\\.|[^"\\\n])*"|'(?:\\.|[^'\\\n])*'|^[ \t]*#[^\n]*|[{}])re"),
        QRegularExpression::DotMatchesEverythingOption | QRegularExpression::MultilineOption);
    static const QRegularExpression nameSpace(QStringLiteral(R"re((?:^|[\s;}])namespace\s*([A-Za-z_][\w:]*)?\s*$)re"));
    static const QRegularExpression type(QStringLiteral(
        R"re((?:^|[\s;}>])(?:class|struct|union|enum\s+class|enum\s+struct|enum)\s+(?:\[\[[^\]]*\]\]\s*)?)re"
        R"re(([A-Za-z_]\w*(?:::[A-Za-z_]\w*)*)\s*(?:final\s*)?(:(?!:)[^{]*)?$)re"));
    static const QRegularExpression specialization(QStringLiteral(R"re(template\s*<\s*>)re"));
    enum Kind { Namespace, Unnamed, Type, Other };
    struct Scope {
        Kind kind;
        QString name;
    };
    QVector<Scope> stack;
    QStringList out;
    qsizetype last = 0;
    for (auto it = token.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        const QString t = m.captured(0);
        const QString before = text.mid(last, m.capturedStart() - last).simplified();
        last = m.capturedEnd();
        if (t == QLatin1String("}")) {
            if (!stack.isEmpty())
                stack.removeLast();
            continue;
        }
        if (t != QLatin1String("{"))
            continue; // a comment, a string or a preprocessor line
        if (const auto ns = nameSpace.match(before); ns.hasMatch()) {
            stack.append(Scope{ns.captured(1).isEmpty() ? Unnamed : Namespace, ns.captured(1)});
            continue;
        }
        const auto def = type.match(before);
        bool local = false;
        for (const Scope& s : stack)
            local = local || s.kind == Unnamed || s.kind == Other;
        if (def.hasMatch() && !def.captured(2).contains(QLatin1Char('('))) {
            if (!local && !specialization.match(before).hasMatch()) {
                QStringList parts;
                for (const Scope& s : stack)
                    parts << s.name;
                parts << def.captured(1);
                out << parts.join(QStringLiteral("::"));
            }
            stack.append(Scope{Type, def.captured(1)});
            continue;
        }
        stack.append(Scope{Other, QString()});
    }
    return out;
}

} // namespace

// One definition of each type in the whole program: two folders that each define a type of
// the same name (say ProcessDiagram::Box, with other members) build and link without a word,
// and the program then keeps one copy of the code made for both, which corrupts the memory
// of the other's objects. A type of the same name in two files fails here, naming both.
TEST(Layering, EachTypeIsDefinedOnceInTheWholeProgram)
{
    const QString src = TestFiles::SourcePath(QStringLiteral("src"));
    ASSERT_TRUE(QDir(src).exists()) << src.toStdString();
    QHash<QString, QStringList> files; // qualified type name -> files defining it
    QDirIterator it(src, {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QString relative = QDir(src).relativeFilePath(f.fileName());
        for (const QString& type : TypesDefinedIn(QString::fromUtf8(f.readAll())))
            if (!files[type].contains(relative))
                files[type] << relative;
    }
    EXPECT_GT(files.size(), 100);
    for (auto t = files.cbegin(); t != files.cend(); ++t)
        EXPECT_EQ(t.value().size(), 1) << t.key().toStdString() << " is defined in " << t.value().join(QStringLiteral(", ")).toStdString();
}

// The reading of type definitions that the test above relies on.
TEST(Layering, TypeDefinitionsAreReadWithTheirScopes)
{
    const QString text = QStringLiteral(R"src(
namespace A {
struct Box { int x; };            // A::Box
class C final : public B {        // A::C
    struct Inner {};              // A::C::Inner
    void f() { struct Local {}; } // a local type: none
};
namespace {
struct Hidden {};                 // the file's own: none
}
enum class Kind { One };          // A::Kind
struct C::Out { };                // A::C::Out, defined out of its class
class Fwd;                        // a declaration: none
template <> struct hash<Box> {};  // a specialization: none
} // namespace A
// struct Commented {};
const char* s = "struct Quoted {";
#define MACRO struct Defined {
)src");
    EXPECT_EQ(TypesDefinedIn(text), (QStringList{QStringLiteral("A::Box"), QStringLiteral("A::C"), QStringLiteral("A::C::Inner"),
                                                QStringLiteral("A::Kind"), QStringLiteral("A::C::Out")}));
}

// One definition of each function and variable across the libraries of the program: with
// static libraries the linker takes a name from the first library that has it and never looks
// at a second definition, so two would pass unseen. Every name defined for the linker (not
// the code a header's inline functions and templates make in each library) is in one object.
TEST(Layering, EachFunctionAndVariableIsDefinedOnceAcrossTheLibraries)
{
    const QDir libraries(QStringLiteral(VENDARON_LIBRARY_DIR));
    const QStringList archives = libraries.entryList({QStringLiteral("lib*.a")}, QDir::Files);
    ASSERT_GT(archives.size(), 10) << libraries.path().toStdString();
    QStringList arguments{QStringLiteral("--defined-only"), QStringLiteral("-A")};
    for (const QString& a : archives)
        arguments << libraries.filePath(a);
    QProcess nm;
    nm.start(QStringLiteral("nm"), arguments);
    ASSERT_TRUE(nm.waitForFinished(120000)) << "nm did not run";
    ASSERT_EQ(nm.exitCode(), 0) << nm.readAllStandardError().toStdString();
    QHash<QByteArray, QByteArrayList> where; // name -> "library:object"
    for (const QByteArray& line : nm.readAllStandardOutput().split('\n')) {
        // "/path/libstock.a:StockBill.cpp.o:0000000000000000 T _ZN…"
        const QByteArrayList parts = line.split(' ');
        if (parts.size() != 3 || parts[1].size() != 1 || !QByteArray("TDBR").contains(parts[1]))
            continue;
        const qsizetype colon = parts[0].lastIndexOf(':');
        where[parts[2]] << parts[0].left(colon).mid(parts[0].lastIndexOf('/') + 1);
    }
    EXPECT_GT(where.size(), 1000);
    for (auto w = where.cbegin(); w != where.cend(); ++w)
        EXPECT_EQ(w.value().size(), 1) << w.key().toStdString() << " is defined in " << w.value().join(", ").toStdString();
}
