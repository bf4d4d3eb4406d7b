// The libraries include one another one way only: db <- core <- common and save <- the
// business folders <- app. A file that reaches up the chain would tie a lower library to the window
// code above it (and the folders into a circle).
#include "support/SourceDir.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLibraryInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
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

namespace {

// The code of a source file: comments and string literals blanked out (a comment may name a
// widget or the application object to say that the file does not use it).
QString CodeOf(const QString& text)
{
    static const QRegularExpression noise(
        QStringLiteral(R"re(^[ \t]*#[^\n]*|//[^\n]*|/\*.*?\*/|R"([^(\s]*)\(.*?\)\1"|"(?:\\.|[^"\\\n])*"|'(?:\\.|[^'\\\n])*')re"),
        QRegularExpression::DotMatchesEverythingOption | QRegularExpression::MultilineOption);
    QString code = text;
    for (auto it = noise.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        if (m.captured(0).trimmed().startsWith(QLatin1Char('#')))
            continue; // a preprocessor line (an include) is kept as written
        code.replace(m.capturedStart(), m.capturedLength(), QString(m.capturedLength(), QLatin1Char(' ')));
    }
    return code;
}

// A Qt Widgets header included, or a widget type named in code.
const QRegularExpression& WidgetUse()
{
    static const QRegularExpression widget(QStringLiteral(
        "#\\s*include\\s*[<\"](QtWidgets\\b|Q(Widget|Dialog|MessageBox|Application|TreeWidget|TreeWidgetItem|TreeView|"
        "TableWidget|TableView|ListWidget|Label|PushButton|LineEdit|ComboBox|CheckBox|MainWindow|Menu|FileDialog|"
        "ProgressDialog|InputDialog|AbstractButton|Frame|ScrollArea|Splitter|Layout|BoxLayout|GridLayout|"
        "HeaderView|StatusBar|ToolBar|TabWidget|TextEdit|PlainTextEdit|SpinBox|DateEdit|Style)[>\"])"
        "|\\bQ(Widget|Dialog|MessageBox|Application|TreeWidget|TreeWidgetItem|TreeView|TableWidget|TableWidgetItem|"
        "ListWidget|ListWidgetItem|Label|PushButton|LineEdit|ComboBox|CheckBox|MainWindow|FileDialog|ProgressDialog|"
        "InputDialog|AbstractButton|HeaderView)\\b"));
    return widget;
}

// Every source of the folder whose code matches pattern fails, naming the file and the match.
int ExpectNoMatchIn(const QString& folder, const QRegularExpression& pattern, const char* why)
{
    const QString dir = TestFiles::SourcePath(QStringLiteral("src/") + folder);
    EXPECT_TRUE(QDir(dir).exists()) << dir.toStdString();
    QDirIterator it(dir, {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files, QDirIterator::Subdirectories);
    int checked = 0;
    while (it.hasNext()) {
        QFile f(it.next());
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << f.fileName().toStdString();
        ++checked;
        const QString code = CodeOf(QString::fromUtf8(f.readAll()));
        if (const auto m = pattern.match(code); m.hasMatch())
            ADD_FAILURE() << f.fileName().toStdString() << ": " << m.captured(0).toStdString() << " (" << why << ")";
    }
    return checked;
}

} // namespace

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
    // nor any widget, whatever its kind
    EXPECT_GT(ExpectNoMatchIn(QStringLiteral("save"), WidgetUse(), "the save layer runs without a window"), 0);
}

// The window-free services (core) include no widget header and name no widget type: the
// message box's window, the tree widgets and the fonts of the window live in common.
TEST(Layering, TheCoreShowsNoWindow)
{
    EXPECT_GT(ExpectNoMatchIn(QStringLiteral("core"), WidgetUse(), "core is window-free: move it to common"), 0);
    EXPECT_GT(ExpectNoMatchIn(QStringLiteral("db"), WidgetUse(), "the data layer is window-free"), 0);
}

// The save layer never reaches the application object: what it needs of the logged-in
// operator comes in as arguments (CSaveContext, a connection, a code), so that a save runs
// the same for a screen, a test or a second workstation's thread.
TEST(Layering, TheSaveLayerNeverReachesTheApplicationObject)
{
    static const QRegularExpression app(
        QStringLiteral("\\btheApp\\b|#\\s*include\\s*\"core/VendaronApp\\.h\""));
    EXPECT_GT(ExpectNoMatchIn(QStringLiteral("save"), app, "pass what the save needs as an argument (CSaveContext)"), 0);
    // comments too: an example in a header shows the call as callers write it
    const QString dir = TestFiles::SourcePath(QStringLiteral("src/save"));
    QDirIterator it(dir, {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files);
    while (it.hasNext()) {
        QFile f(it.next());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_FALSE(QString::fromUtf8(f.readAll()).contains(QRegularExpression(QStringLiteral("\\btheApp\\b"))))
            << f.fileName().toStdString();
    }
}

// The reading of code that the tests above rely on: comments and texts are no code, an
// include keeps its name.
TEST(Layering, CodeIsReadWithoutCommentsAndTexts)
{
    const QString text = QStringLiteral("#include <QWidget>\n#include \"core/VendaronApp.h\"\n"
                                        "// a QTreeWidget in common\nconst char* s = \"QMessageBox theApp\"; /* QDialog */ int theApp2;\n");
    const QString code = CodeOf(text);
    EXPECT_TRUE(WidgetUse().match(code).hasMatch());
    EXPECT_TRUE(code.contains(QStringLiteral("\"core/VendaronApp.h\"")));
    EXPECT_FALSE(code.contains(QStringLiteral("QTreeWidget")));
    EXPECT_FALSE(code.contains(QStringLiteral("QMessageBox")));
    EXPECT_FALSE(code.contains(QStringLiteral("QDialog")));
    EXPECT_FALSE(WidgetUse().match(CodeOf(QStringLiteral("// QWidget\nint x; // QDialog\n"))).hasMatch());
    EXPECT_TRUE(WidgetUse().match(CodeOf(QStringLiteral("QTreeWidgetItem* root = nullptr;\n"))).hasMatch());
}

// The window-free libraries link no Qt Widgets: the build's link interface of db, core and
// save (with everything they link in turn) holds no Widgets and no PrintSupport (which
// needs Widgets), and their objects call nothing of a widget.
TEST(Layering, TheWindowFreeLibrariesLinkNoWidgets)
{
    // "name=lib lib …" per library, from the build
    const QStringList entries = QStringLiteral(VENDARON_WINDOW_FREE_LINKS).split(QLatin1Char('|'), Qt::SkipEmptyParts);
    QHash<QString, QStringList> links;
    for (const QString& e : entries) {
        const qsizetype eq = e.indexOf(QLatin1Char('='));
        ASSERT_GT(eq, 0) << e.toStdString();
        links[e.left(eq).trimmed()] = e.mid(eq + 1).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    }
    ASSERT_TRUE(links.contains(QStringLiteral("core")) && links.contains(QStringLiteral("save"))
                && links.contains(QStringLiteral("vdb")));
    for (const QString& library : {QStringLiteral("core"), QStringLiteral("save")}) {
        QStringList pending{library}, seen;
        while (!pending.isEmpty()) {
            const QString name = pending.takeFirst();
            if (seen.contains(name))
                continue;
            seen << name;
            for (const QString& linked : links.value(name)) {
                EXPECT_FALSE(linked.contains(QStringLiteral("Widgets")) || linked.contains(QStringLiteral("PrintSupport")))
                    << library.toStdString() << " links " << linked.toStdString() << " (through " << name.toStdString() << ")";
                if (links.contains(linked))
                    pending << linked;
            }
        }
        EXPECT_TRUE(seen.contains(QStringLiteral("vdb"))) << library.toStdString();
    }

    // the objects: no call into a widget
    const QDir libraries(QStringLiteral(VENDARON_LIBRARY_DIR));
    for (const QString& archive : {QStringLiteral("libcore.a"), QStringLiteral("libsave.a"), QStringLiteral("libvdb.a")}) {
        ASSERT_TRUE(libraries.exists(archive)) << archive.toStdString();
        QProcess nm;
        nm.start(QStringLiteral("nm"), {QStringLiteral("-C"), QStringLiteral("-u"), libraries.filePath(archive)});
        ASSERT_TRUE(nm.waitForFinished(120000)) << "nm did not run";
        ASSERT_EQ(nm.exitCode(), 0) << nm.readAllStandardError().toStdString();
        const QString undefined = QString::fromUtf8(nm.readAllStandardOutput());
        const auto m = WidgetUse().match(undefined);
        EXPECT_FALSE(m.hasMatch()) << archive.toStdString() << " calls " << m.captured(0).toStdString();
        EXPECT_FALSE(undefined.contains(QStringLiteral("QWidget"))) << archive.toStdString();
    }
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

namespace {

// A rules library as src/CMakeLists.txt declares it: vendaron_rules(<name> <folder> DEPS …
// FILES …), the set() variables of its lines expanded.
struct RulesLibrary {
    QString name, folder;
    QStringList deps, files;
};

QString WithoutComments(QString text, const QString& line)
{
    static const QRegularExpression block(QStringLiteral("/\\*.*?\\*/"), QRegularExpression::DotMatchesEverythingOption);
    text.remove(block);
    return text.remove(QRegularExpression(line + QStringLiteral("[^\\n]*")));
}

QVector<RulesLibrary> RulesLibraries(const QString& cmakeText)
{
    const QString text = WithoutComments(cmakeText, QStringLiteral("#"));
    static const QRegularExpression set(QStringLiteral("\\bset\\(\\s*(\\w+)\\s+([^)]*)\\)"));
    static const QRegularExpression rules(QStringLiteral("\\bvendaron_rules\\(\\s*(\\w+)\\s+(\\w+)([^)]*)\\)"));
    static const QRegularExpression space(QStringLiteral("\\s+"));
    QHash<QString, QStringList> variables;
    for (auto m = set.globalMatch(text); m.hasNext();) {
        const auto hit = m.next();
        variables[hit.captured(1)] = hit.captured(2).split(space, Qt::SkipEmptyParts);
    }
    QVector<RulesLibrary> out;
    for (auto m = rules.globalMatch(text); m.hasNext();) {
        const auto hit = m.next();
        RulesLibrary library{hit.captured(1), hit.captured(2), {}, {}};
        QStringList* list = nullptr;
        for (const QString& word : hit.captured(3).split(space, Qt::SkipEmptyParts)) {
            if (word == QLatin1String("DEPS") || word == QLatin1String("FILES")) {
                list = word == QLatin1String("DEPS") ? &library.deps : &library.files;
            } else if (list) {
                if (word.startsWith(QLatin1String("${")) && word.endsWith(QLatin1Char('}')))
                    *list += variables.value(word.mid(2, word.size() - 3), {word});
                else
                    *list << word;
            }
        }
        out << library;
    }
    return out;
}

// Whether a file is window code: the first widget header it reaches (itself, or through the
// headers of common/ and of the business folders it includes), the first message box it
// shows, or a screen's header it includes. The headers of core/ are left to core's own
// test; of them only the message box is window code here.
class CWindowCode {
public:
    explicit CWindowCode(QString src) : m_src(std::move(src))
    {
        const QString headers = QLibraryInfo::path(QLibraryInfo::HeadersPath);
        for (const QString& module : {QStringLiteral("QtWidgets"), QStringLiteral("QtPrintSupport")})
            for (const QString& name : QDir(headers + QLatin1Char('/') + module).entryList(QDir::Files))
                m_widgetHeaders.insert(name);
    }

    bool KnowsTheWidgetHeaders() const { return m_widgetHeaders.contains(QStringLiteral("QWidget")); }

    // The reason the text of a file of a rules library (in folder, of the rules named ownRules)
    // is window code; empty when it is not.
    QString In(const QString& text, const QString& folder, const QStringList& ownRules)
    {
        const QString code = WithoutComments(text, QStringLiteral("//"));
        static const QRegularExpression messageBox(QStringLiteral("\\b(Afx(MessageBox\\w*|Ask)|QMessageBox)\\b"));
        if (const auto m = messageBox.match(code); m.hasMatch())
            return QStringLiteral("shows a message box (%1)").arg(m.captured(1));
        // what a rule needs of the logged-in operator comes as an argument (CSaveContext)
        static const QRegularExpression app(QStringLiteral("\\btheApp\\b|#\\s*include\\s*\"core/VendaronApp\\.h\""));
        if (app.match(code).hasMatch())
            return QStringLiteral("reaches the application object");
        for (const Include& include : Includes(code)) {
            if (include.project) {
                const QString target = include.path.section(QLatin1Char('/'), 0, 0);
                const QString name = QFileInfo(include.path).completeBaseName();
                if (target == folder && !ownRules.contains(name))
                    return QStringLiteral("includes %1, which is not a rule of its folder").arg(include.path);
                if (target != folder && BusinessFolders().contains(target))
                    return QStringLiteral("includes %1 of another folder").arg(include.path);
            }
            if (QString why = Reached(include); !why.isEmpty())
                return why;
        }
        return {};
    }

private:
    struct Include {
        QString path;
        bool project; // "folder/File.h" of the source tree
    };

    QVector<Include> Includes(const QString& code) const
    {
        static const QRegularExpression include(QStringLiteral("^\\s*#\\s*include\\s*([<\"])([^\">]+)[\">]"),
                                                QRegularExpression::MultilineOption);
        QVector<Include> out;
        for (auto m = include.globalMatch(code); m.hasNext();) {
            const auto hit = m.next();
            const QString path = hit.captured(2);
            const QString top = path.section(QLatin1Char('/'), 0, 0);
            out << Include{path, hit.captured(1) == QLatin1String("\"") && path.contains(QLatin1Char('/')) &&
                                     QDir(m_src + QLatin1Char('/') + top).exists()};
        }
        return out;
    }

    // The widget header or message box an include reaches; empty when none.
    QString Reached(const Include& include)
    {
        if (!include.project) {
            const QString module = include.path.section(QLatin1Char('/'), 0, 0);
            if (module == QLatin1String("QtWidgets") || module == QLatin1String("QtPrintSupport") ||
                m_widgetHeaders.contains(include.path.section(QLatin1Char('/'), -1)))
                return QStringLiteral("includes the widget header <%1>").arg(include.path);
            return {};
        }
        if (include.path == QLatin1String("core/MessageBox.h"))
            return QStringLiteral("includes core/MessageBox.h");
        const QString top = include.path.section(QLatin1Char('/'), 0, 0);
        if (top != QLatin1String("common") && !BusinessFolders().contains(top))
            return {};
        if (const auto known = m_reached.constFind(include.path); known != m_reached.cend())
            return known.value();
        m_reached.insert(include.path, QString()); // a header that includes itself round a circle
        QFile f(m_src + QLatin1Char('/') + include.path);
        QString why;
        if (f.open(QIODevice::ReadOnly)) {
            for (const Include& next : Includes(WithoutComments(QString::fromUtf8(f.readAll()), QStringLiteral("//")))) {
                why = Reached(next);
                if (!why.isEmpty()) {
                    why = include.path + QStringLiteral(" → ") + why;
                    break;
                }
            }
        }
        m_reached.insert(include.path, why);
        return why;
    }

    QString m_src;
    QSet<QString> m_widgetHeaders;
    QHash<QString, QString> m_reached; // project header -> what it reaches
};

} // namespace

// Each business folder keeps its window-free rules in a library of their own, which the
// folder's screens link: the rules include no widget header (nor a header that brings one),
// include no screen, show no message box (they ask through CSaveQuestions and return their
// outcome), and their library links no Qt Widgets.
TEST(Layering, EachFolderKeepsItsRulesFreeOfWindows)
{
    const QString src = TestFiles::SourcePath(QStringLiteral("src"));
    QFile cmake(src + QStringLiteral("/CMakeLists.txt"));
    ASSERT_TRUE(cmake.open(QIODevice::ReadOnly)) << cmake.fileName().toStdString();
    const QVector<RulesLibrary> libraries = RulesLibraries(QString::fromUtf8(cmake.readAll()));
    CWindowCode window(src);
    ASSERT_TRUE(window.KnowsTheWidgetHeaders()) << "Qt's widget headers not found under "
                                                << QLibraryInfo::path(QLibraryInfo::HeadersPath).toStdString();
    QStringList folders;
    int checked = 0;
    for (const RulesLibrary& library : libraries) {
        folders << library.folder;
        EXPECT_EQ(library.name, library.folder + QStringLiteral("_rules"));
        EXPECT_FALSE(library.files.isEmpty()) << library.name.toStdString();
        for (const QString& dep : library.deps) {
            EXPECT_FALSE(dep.contains(QLatin1String("Widgets")) || dep.contains(QLatin1String("PrintSupport")) ||
                         BusinessFolders().contains(dep) || dep == QLatin1String("app"))
                << library.name.toStdString() << " links " << dep.toStdString();
        }
        for (const QString& name : library.files) {
            bool found = false;
            for (const QString& ext : {QStringLiteral(".h"), QStringLiteral(".cpp")}) {
                QFile f(src + QLatin1Char('/') + library.folder + QLatin1Char('/') + name + ext);
                if (!f.open(QIODevice::ReadOnly))
                    continue;
                found = true;
                ++checked;
                const QString why = window.In(QString::fromUtf8(f.readAll()), library.folder, library.files);
                EXPECT_TRUE(why.isEmpty()) << library.folder.toStdString() << '/' << name.toStdString()
                                           << ext.toStdString() << ' ' << why.toStdString() << " (" << library.name.toStdString()
                                           << " is window-free: move the window part beside the screens)";
            }
            EXPECT_TRUE(found) << library.name.toStdString() << " names " << name.toStdString() << ", which is not in "
                               << library.folder.toStdString() << '/';
        }
    }
    for (const QString& folder : BusinessFolders())
        EXPECT_TRUE(folders.contains(folder)) << folder.toStdString() << " has no rules library (vendaron_rules)";
    EXPECT_GT(checked, 50);

    // the function that makes them adds no widget module of its own
    QFile function(TestFiles::SourcePath(QStringLiteral("cmake/Vendaron.cmake")));
    ASSERT_TRUE(function.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(function.readAll());
    const qsizetype begin = text.indexOf(QStringLiteral("function(vendaron_rules"));
    ASSERT_GE(begin, 0);
    const QString body = text.mid(begin, text.indexOf(QStringLiteral("endfunction()"), begin) - begin);
    EXPECT_FALSE(body.contains(QLatin1String("Widgets")) || body.contains(QLatin1String("VENDARON_QT_LIBS")) ||
                 body.contains(QLatin1String("PrintSupport")) || body.contains(QLatin1String("vendaron_pch")))
        << body.toStdString();
}

// What the test above counts as window code, on small texts.
TEST(Layering, WindowCodeInARuleIsFound)
{
    CWindowCode window(TestFiles::SourcePath(QStringLiteral("src")));
    ASSERT_TRUE(window.KnowsTheWidgetHeaders());
    const QStringList rules{QStringLiteral("StockBill")};
    const auto in = [&](const char* text) { return window.In(QString::fromUtf8(text), QStringLiteral("stock"), rules); };
    EXPECT_EQ(in("#include \"stock/StockBill.h\"\n#include \"save/Values.h\"\n#include <QDate>\n#include \"common/LikePattern.h\"\n"),
              QString());
    EXPECT_EQ(in("// AfxMessageBox(\"no\") in a comment\n/* QMessageBox */\nint f();\n"), QString());
    EXPECT_NE(in("#include <QWidget>\n"), QString());
    EXPECT_NE(in("#include <QtWidgets/QLabel>\n"), QString());
    EXPECT_NE(in("#include <QPrinter>\n"), QString());
    EXPECT_NE(in("#include \"core/MessageBox.h\"\n"), QString());
    EXPECT_NE(in("void f() { AfxMessageBox(QStringLiteral(\"x\")); }\n"), QString());
    EXPECT_NE(in("void f() { AfxMessageBoxAfterUnit(QStringLiteral(\"x\")); }\n"), QString());
    EXPECT_NE(in("bool f() { return AfxAsk(QStringLiteral(\"x\")); }\n"), QString());
    EXPECT_NE(in("void f() { QMessageBox::warning(nullptr, {}, {}); }\n"), QString());
    EXPECT_NE(in("#include \"common/GridCtrl.h\"\n"), QString());  // a widget header through common/
    EXPECT_NE(in("#include \"stock/StockDlg.h\"\n"), QString());    // a screen of its own folder
    EXPECT_NE(in("#include \"sales/SalesSave.h\"\n"), QString());   // another folder
    EXPECT_NE(in("void f() { theApp.m_pConnection->Close(); }\n"), QString()); // the application object
    EXPECT_NE(in("#include \"core/VendaronApp.h\"\n"), QString());
    EXPECT_EQ(in("// theApp in a comment\nint f(const CSaveContext& context);\n"), QString());
    const QVector<RulesLibrary> parsed = RulesLibraries(QStringLiteral(
        "set(_d save core)\n# vendaron_rules(x_rules x FILES Commented)\n"
        "vendaron_rules(stock_rules stock DEPS ${_d} Qt6::Widgets\n  FILES A B)\n"));
    ASSERT_EQ(parsed.size(), 1);
    EXPECT_EQ(parsed[0].name, QStringLiteral("stock_rules"));
    EXPECT_EQ(parsed[0].deps, (QStringList{QStringLiteral("save"), QStringLiteral("core"), QStringLiteral("Qt6::Widgets")}));
    EXPECT_EQ(parsed[0].files, (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
}
