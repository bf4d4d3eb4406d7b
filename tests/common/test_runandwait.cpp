// Running the user's editor on a settings file: the editor from $VISUAL / $EDITOR, an
// argument list without a shell, waiting for the editor, the file's GBK bytes kept.
#include "core/Gbk.h"
#include "common/RunAndWait.h"
#include "support/TempHome.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Sets environment variables for one test and puts the old values back.
class EnvScope {
public:
    void Set(const char* name, const QString& value)
    {
        Remember(name);
        qputenv(name, value.toLocal8Bit());
    }
    void Unset(const char* name)
    {
        Remember(name);
        qunsetenv(name);
    }
    ~EnvScope()
    {
        for (const auto& [name, value] : m_saved) {
            if (value.isNull())
                qunsetenv(name.constData());
            else
                qputenv(name.constData(), value);
        }
    }

private:
    void Remember(const char* name)
    {
        for (const auto& s : m_saved)
            if (s.first == name)
                return;
        m_saved.push_back({QByteArray(name), qEnvironmentVariableIsSet(name) ? qgetenv(name) : QByteArray()});
    }
    std::vector<std::pair<QByteArray, QByteArray>> m_saved;
};

// The longest time the window's thread went without running its event loop while it lives.
class WindowWatch {
public:
    WindowWatch()
    {
        m_clock.start();
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            m_longest = std::max(m_longest, m_clock.restart());
        });
        m_timer.start(10);
    }
    qint64 LongestGapMs()
    {
        m_longest = std::max(m_longest, m_clock.elapsed());
        return m_longest;
    }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_longest = 0;
};

} // namespace

TEST(RunAndWait, FakeEditorFromVisualEditsTheFileAndItsExitCodeComesBack)
{
    CTempHome home;
    EnvScope env;
    // the editor appends a line of GBK bytes to its last argument and notes its arguments
    const QString script = home.File("fake editor.sh");
    home.WriteBytes("fake editor.sh",
                    "#!/bin/sh\n"
                    "printf '%s\\n' \"$#\" \"$1\" > \"$(dirname \"$0\")/args.txt\"\n"
                    "for last; do :; done\n"
                    "printf '\\040\\323\\315\\306\\341\\r\\n' >> \"$last\"\n"
                    "exit 7\n");
    QFile::setPermissions(script, QFile::permissions(script) | QFileDevice::ExeOwner);
    env.Set("VISUAL", QLatin1Char('"') + script + QStringLiteral("\" --wait"));
    env.Set("EDITOR", QStringLiteral("/nonexistent/editor"));

    // a file name a shell would take apart
    const QString name = QStringLiteral("工序名称 a;b'$(touch pwned).txt");
    const QByteArray original = Gbk::Encode(QStringLiteral("全部\r\n 木工\r\n"));
    home.WriteBytes(name, original);

    EXPECT_EQ(EditorCommand(home.File(name)), (QStringList{script, "--wait", home.File(name)}));
    EXPECT_EQ(RunEditorAndWait(home.File(name), 1), 7u);
    EXPECT_EQ(home.ReadBytes(name), original + Gbk::Encode(QStringLiteral(" 油漆\r\n")));
    EXPECT_EQ(home.ReadBytes("args.txt"), QByteArray("2\n--wait\n"));
    EXPECT_FALSE(QFileInfo::exists(home.File("pwned")));
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("pwned")));
}

TEST(RunAndWait, EditorChoice)
{
    EnvScope env;
    env.Unset("VISUAL");
    env.Set("EDITOR", QStringLiteral("nano -w"));
    EXPECT_EQ(EditorCommand(QStringLiteral("/d/a b.txt")), (QStringList{"nano", "-w", "/d/a b.txt"}));
    env.Set("VISUAL", QStringLiteral("gvim -f"));
    EXPECT_EQ(EditorCommand(QStringLiteral("/d/a b.txt")), (QStringList{"gvim", "-f", "/d/a b.txt"}));
}

TEST(RunAndWait, DesktopEntryCommand)
{
    const QString file = QStringLiteral("/home/u/类别 1.txt");
    const struct {
        const char* exec;
        QStringList expected;
    } cases[] = {
        {"gedit %U", {"gedit", file}},
        {"kate -b %u", {"kate", "-b", file}},
        {"\"/opt/my ed/ed\" --new-window %F %i", {"/opt/my ed/ed", "--new-window", file}},
        {"mousepad", {"mousepad", file}},
        {"ed --rate=100%%", {"ed", "--rate=100%", file}},
        {"", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DesktopExecCommand(QString::fromUtf8(c.exec), file), c.expected) << c.exec;
}

TEST(RunAndWait, ProgramThatCannotStartGivesZero)
{
    EXPECT_EQ(RunAndWait(QStringLiteral("/nonexistent/editor"), {QStringLiteral("x.txt")}, 1), 0u);
    EXPECT_EQ(RunAndWait(QStringLiteral("/nonexistent/editor"), {QStringLiteral("x.txt")}, 2), 0u);
    EXPECT_EQ(RunAndWait(QString(), {}, 1), 0u);
}

// Without $VISUAL and $EDITOR the desktop names the text editor; its answer is slow here. The
// question is asked once for every press, and the window keeps running its event loop while
// it waits for the answer and for the editor.
TEST(RunAndWait, TheDesktopsSlowEditorAnswerIsAskedOnceAndHoldsNoWindow)
{
    CTempHome home;
    EnvScope env;
    ASSERT_TRUE(QDir(home.Dir()).mkpath(QStringLiteral("bin")));
    ASSERT_TRUE(QDir(home.Dir()).mkpath(QStringLiteral("share/applications")));
    auto executable = [&](const QString& name, const QByteArray& text) {
        home.WriteBytes(name, text);
        QFile::setPermissions(home.File(name), QFile::permissions(home.File(name)) | QFileDevice::ExeOwner);
    };
    executable(QStringLiteral("bin/xdg-mime"), "#!/bin/sh\n"
                                              "echo \"$*\" >> \"$(dirname \"$0\")/../asked.txt\"\n"
                                              "sleep 3\n"
                                              "echo slow-editor.desktop\n");
    executable(QStringLiteral("editor.sh"), "#!/bin/sh\necho edited >> \"$1\"\nexit 3\n");
    home.WriteBytes(QStringLiteral("share/applications/slow-editor.desktop"),
                    "[Desktop Entry]\nType=Application\nName=Editor\nExec=\"" + home.File("editor.sh").toUtf8()
                        + "\" %f\n");
    env.Unset("VISUAL");
    env.Unset("EDITOR");
    env.Set("XDG_DATA_HOME", home.File(QStringLiteral("share")));
    env.Set("PATH", home.File(QStringLiteral("bin")) + QLatin1Char(':') + qEnvironmentVariable("PATH"));
    ForgetDesktopTextEditor();

    const QString file = home.File(QStringLiteral("工序名称.txt"));
    home.WriteBytes(QStringLiteral("工序名称.txt"), "");
    WindowWatch watch;
    EXPECT_EQ(RunEditorAndWait(file, 1), 3u);
    EXPECT_EQ(EditorCommand(file), (QStringList{home.File("editor.sh"), file}));
    EXPECT_EQ(RunEditorAndWait(file, 1), 3u);
    EXPECT_EQ(home.ReadBytes(QStringLiteral("工序名称.txt")), QByteArray("edited\nedited\n"));
    EXPECT_EQ(home.ReadBytes(QStringLiteral("asked.txt")), QByteArray("query default text/plain\n"));
    EXPECT_LT(watch.LongestGapMs(), 1500); // the answer alone takes 3 s
    ForgetDesktopTextEditor();
}
