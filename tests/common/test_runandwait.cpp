// Running the user's editor on a settings file: the editor from $VISUAL / $EDITOR, an
// argument list without a shell, waiting for the editor, the file's GBK bytes kept.
#include "core/Gbk.h"
#include "common/RunAndWait.h"
#include "support/TempHome.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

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
