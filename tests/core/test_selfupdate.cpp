// Self-update: numeric version comparison, the manifest, a checked and atomic replacement
// of a dummy program file, and the restart through an argument list.
#include "core/SelfUpdate.h"
#include "support/EndedProcess.h"
#include "support/SourceDir.h"
#include "support/TempHome.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

namespace {

// One row of the comparison table: two version texts and the sign CompareVersions(a, b) must have.
// The sign has to be -1, 0 or 1, because the test reduces the result to one of these before
// comparing.
struct VersionCase {
    const char* a;
    const char* b;
    int sign;
};

class VersionCompareTest : public ::testing::TestWithParam<VersionCase> {};

TEST_P(VersionCompareTest, ComparesComponentsAsNumbers)
{
    const VersionCase c = GetParam();
    const int r = CompareVersions(c.a, c.b);
    // The difference of the two tests turns a result of whatever size into its sign: 7 gives 1 - 0
    // = 1, -3 gives 0 - 1 = -1, and 0 stays 0. CompareVersions is therefore free to return more
    // than -1, 0 and 1.
    EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " vs " << c.b;
    // With the texts swapped the sign must flip, so a single row covers both orders. A row that
    // expects 0 expects 0 again.
    EXPECT_EQ((CompareVersions(c.b, c.a) > 0) - (CompareVersions(c.b, c.a) < 0), -c.sign) << "symmetric";
}

INSTANTIATE_TEST_SUITE_P(Table, VersionCompareTest,
                         ::testing::Values(VersionCase{"1.10", "1.9", 1}, VersionCase{"2.0.2", "2.0.1", 1},
                                           VersionCase{"2.0", "2", 0}, VersionCase{"2.0.0.0", "2", 0},
                                           VersionCase{"1.2.3", "1.2.3", 0}, VersionCase{"10.0", "9.99", 1},
                                           VersionCase{"1.02", "1.2", 0}, VersionCase{"1.0.1", "1.0", 1},
                                           VersionCase{"", "0.1", -1}, VersionCase{"", "", 0},
                                           VersionCase{"1.5beta", "1.4", 1}, VersionCase{" 3.1 ", "3.1", 0}));

// The arguments are the own product and file version, then the published product and file version.
// The product versions decide first, and the file versions count when those are equal.
TEST(SelfUpdateTest, UpdateIsDueByProductVersionThenFileVersion)
{
    EXPECT_TRUE(IsUpdateDue("1.9", "1.9", "1.10", "1.10")) << "1.10 is newer than 1.9";
    // The product versions tie at 2.0, so 2.0.2 against 2.0.1 decides.
    EXPECT_TRUE(IsUpdateDue("2.0", "2.0.1", "2.0", "2.0.2"));
    EXPECT_FALSE(IsUpdateDue("2.0", "2.0.2", "2.0", "2.0.1"));
    // The published file version 2.9 is higher than 2.1.0, yet it is not consulted, because
    // product version 2.0 is already below 2.1.
    EXPECT_FALSE(IsUpdateDue("2.1", "2.1.0", "2.0", "2.9")) << "an older product version never updates";
    // Equal versions must not count as due, or a program would replace itself with the same
    // version at every start.
    EXPECT_FALSE(IsUpdateDue("2.0", "2.0", "2.0", "2.0"));
    EXPECT_TRUE(IsUpdateDue("", "", "0.1", "")) << "a program without version takes any published one";
}

// Sets up an installed program in bin, an empty update folder share, and a request that joins
// them. A test publishes into share, runs RunUpdateCheck and then looks at the files in bin and at
// the recorded starts. No program is really started, because the request's start function just
// takes notes.
class ProgramUpdate : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QDir().mkpath(m_home.Dir() + "bin"));
        ASSERT_TRUE(QDir().mkpath(m_home.Dir() + "share"));
        m_running = m_home.Dir() + "bin/vendaron";
        m_home.WriteBytes("bin/vendaron", Program("old program", "1.9"));
        // Qt keeps these rights as hex digits for owner, current user, group and others, so 0x7755
        // is read, write and execute for the first two and read and execute for the rest. The
        // executable right checked after a replacement starts from here.
        QFile(m_running).setPermissions(QFileDevice::Permissions(0x7755));
        m_request.runningPath = m_running;
        m_request.ownProductVersion = "1.9";
        m_request.ownFileVersion = "1.9.0";
        m_request.updateDir = m_home.Dir() + "share/";
        // The blank inside the second argument would split it in two if the restart went through a
        // command line instead of a list.
        m_request.arguments = {"--home", "/data/shop one"};
        // The lambda reads m_startSucceeds when it is called, not when it is created, so a test
        // can still make the start fail after SetUp. It captures the fixture, so the request must
        // not be used beyond the fixture's life.
        m_request.startDetached = [this](const QString& program, const QStringList& args) {
            m_started << program;
            m_startedArgs = args;
            return m_startSucceeds;
        };
    }
    // Writes a program and its manifest into share, replacing what was published before. The
    // checksum is passed in rather than computed, so a test can publish one that does not match or
    // is empty. The file version is the product version with .0 added: 1.10 gives 1.10.0.
    void Publish(const QByteArray& program, const QString& product, const QString& checksum)
    {
        m_home.WriteBytes("share/vendaron", program);
        m_home.WriteBytes("share/vendaron.manifest", ("ProductVersion=" + product + "\nFileVersion=" + product
                                                      + ".0\nSHA256=" + checksum + "\n")
                                                         .toLatin1());
    }
    // A program file's bytes: a text and the version it carries.
    static QByteArray Program(const QByteArray& text, const QString& version)
    {
        // The mark stands between filler and a tail, so it has to be found inside the bytes and
        // not at either end. The same text and version give the same bytes again, which lets the
        // tests rebuild the expected content instead of storing it.
        return text + QByteArray(100, 'x') + ProgramVersionMark(version) + "tail";
    }
    static QString Sha(const QByteArray& b)
    {
        return QString::fromLatin1(QCryptographicHash::hash(b, QCryptographicHash::Sha256).toHex());
    }
    // Lists the files in bin, sorted by name. Hidden is needed because an update's temporary
    // copies have names that start with a dot; without it they would go unnoticed. Folders are not
    // listed.
    QStringList LeftOvers() const
    {
        return QDir(m_home.Dir() + "bin").entryList(QDir::Files | QDir::Hidden);
    }

    CTempHome m_home;
    QString m_running;
    UpdateRequest m_request;
    // Gets one entry per start, so its size tells how often the program was started, while
    // m_startedArgs keeps just the arguments of the last start.
    QStringList m_started;
    QStringList m_startedArgs;
    bool m_startSucceeds = true;
};

TEST_F(ProgramUpdate, MatchingChecksumReplacesTheProgramAndRestartsIt)
{
    // The 3 << 20 filler bytes are 3 MiB, so the version mark lies beyond that point and the file
    // is far larger than the other tests' programs.
    const QByteArray program = Program(QByteArray("new program ") + QByteArray(3 << 20, 'x'), "1.10");
    // The checksum is published in capitals while toHex gives small letters, so the comparison
    // must ignore the case of the hex digits.
    Publish(program, "1.10", Sha(program).toUpper());
    const UpdateOutcome out = RunUpdateCheck(m_request);
    EXPECT_EQ(out.result, UpdateResult::Restarted) << out.message.toStdString();
    EXPECT_EQ(m_home.ReadBytes("bin/vendaron"), program);
    EXPECT_EQ(LeftOvers(), QStringList{"vendaron"}) << "no temporary copy left";
    EXPECT_TRUE(QFile(m_running).permissions() & QFileDevice::ExeOwner) << "still executable";
    // The list must hold exactly one entry, the installed path: the replaced file in bin is
    // started, not the published one in share.
    EXPECT_EQ(m_started, QStringList{m_running});
    EXPECT_EQ(m_startedArgs, (QStringList{"--home", "/data/shop one"})) << "arguments passed as a list";
}

TEST_F(ProgramUpdate, WrongChecksumIsRefusedAndTheProgramStays)
{
    const QByteArray old = m_home.ReadBytes("bin/vendaron");
    // Both programs carry 1.10, as the manifest says, so the versions give no ground for refusal
    // and the differing bytes alone must cause it.
    Publish(Program("tampered program", "1.10"), "1.10", Sha(Program("the program that was published", "1.10")));
    const UpdateOutcome out = RunUpdateCheck(m_request);
    EXPECT_EQ(out.result, UpdateResult::Refused);
    EXPECT_TRUE(out.message.contains("校验码不符")) << out.message.toStdString();
    EXPECT_EQ(m_home.ReadBytes("bin/vendaron"), old);
    EXPECT_EQ(LeftOvers(), QStringList{"vendaron"});
    EXPECT_TRUE(m_started.isEmpty());

    // An empty checksum must lead to a refusal; it must not be taken as a wish to skip the check.
    Publish(Program("new program", "1.10"), "1.10", "");
    EXPECT_EQ(RunUpdateCheck(m_request).result, UpdateResult::Refused) << "a manifest without checksum";
    EXPECT_EQ(m_home.ReadBytes("bin/vendaron"), old);
}

TEST_F(ProgramUpdate, NothingHappensWithoutANewerPublishedProgram)
{
    const QByteArray old = m_home.ReadBytes("bin/vendaron");
    EXPECT_EQ(RunUpdateCheck(m_request).result, UpdateResult::NoUpdate) << "nothing published";
    Publish(Program("same", "1.9"), "1.9", Sha(Program("same", "1.9")));
    // Writes the same manifest once more, this time without a line end after the checksum, so its
    // last line ends with the file.
    m_home.WriteBytes("share/vendaron.manifest",
                      ("ProductVersion=1.9\nFileVersion=1.9.0\nSHA256=" + Sha(Program("same", "1.9"))).toLatin1());
    EXPECT_EQ(RunUpdateCheck(m_request).result, UpdateResult::NoUpdate) << "same version";
    Publish(Program("older", "1.8"), "1.8", Sha(Program("older", "1.8")));
    EXPECT_EQ(RunUpdateCheck(m_request).result, UpdateResult::NoUpdate);
    QFile::remove(m_home.File("share/vendaron"));
    Publish(Program("x", "2.0"), "2.0", Sha(Program("x", "2.0")));
    // The manifest still announces 2.0 but its program is gone. This counts as nothing published,
    // not as a refusal.
    QFile::remove(m_home.File("share/vendaron"));
    EXPECT_EQ(RunUpdateCheck(m_request).result, UpdateResult::NoUpdate) << "manifest without program";
    // The checksum matches and the manifest promises 2.0, but the file holds no version mark. The
    // outcome is NoUpdate, since the manifest's word is not enough.
    Publish("a file that carries no version", "2.0", Sha("a file that carries no version"));
    EXPECT_EQ(RunUpdateCheck(m_request).result, UpdateResult::NoUpdate) << "not a program of this system";
    EXPECT_EQ(m_home.ReadBytes("bin/vendaron"), old);
    EXPECT_TRUE(m_started.isEmpty());
}

TEST_F(ProgramUpdate, UnwritableProgramFolderRefusesAndAFailedStartIsReported)
{
    const QByteArray old = m_home.ReadBytes("bin/vendaron");
    const QByteArray program = Program("new program", "1.10");
    Publish(program, "1.10", Sha(program));
    // Without the write right on the folder no file can be created or renamed in it, even though
    // the program file itself stays writable.
    QFile(m_home.Dir() + "bin").setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    // Tries a real write instead of asking for the user, because root may write despite the
    // missing right. In that case the refusal cannot be provoked and this part is left out.
    if (QFile tryWrite(m_home.Dir() + "bin/probe"); tryWrite.open(QIODevice::WriteOnly)) {
        tryWrite.close();
        tryWrite.remove(); // running as root: the folder stays writable
    } else {
        EXPECT_EQ(RunUpdateCheck(m_request).result, UpdateResult::Refused);
        EXPECT_EQ(m_home.ReadBytes("bin/vendaron"), old);
    }
    // The folder must be writable again before the second part, which needs a replacement that
    // succeeds.
    QFile(m_home.Dir() + "bin").setPermissions(QFileDevice::Permissions(0x7700));

    // The start fails after the new program is already in place. The result is therefore Replaced
    // and not Refused: the file on disk is new, and the message tells that the restart did not
    // happen.
    m_startSucceeds = false;
    const UpdateOutcome out = RunUpdateCheck(m_request);
    EXPECT_EQ(out.result, UpdateResult::Replaced);
    EXPECT_FALSE(out.message.isEmpty());
    EXPECT_EQ(m_home.ReadBytes("bin/vendaron"), program);
}

TEST_F(ProgramUpdate, AProgramThatCarriesAnOlderVersionThanItsManifestIsNeverInstalled)
{
    // published as 0.2, the program itself says 0.1.0: the running 0.1.0 stays
    m_home.WriteBytes("bin/vendaron", Program("running", "0.1.0"));
    const QByteArray copy = Program("copy of the same build", "0.1.0");
    Publish(copy, "0.2", Sha(copy));
    // Repeated as if the program were started three times, because the danger here is a loop in
    // which every start finds the same update due again.
    for (int start = 0; start < 3; ++start)
        EXPECT_EQ(RunUpdateCheck(m_request).result, UpdateResult::NoUpdate) << start;
    EXPECT_EQ(m_home.ReadBytes("bin/vendaron"), Program("running", "0.1.0"));
    EXPECT_TRUE(m_started.isEmpty());
    // an older program announced as newer
    m_home.WriteBytes("bin/vendaron", Program("running", "1.9"));
    // By the manifest alone 1.10 against 1.9 would be due, and the checksum matches too. The 1.8
    // carried by the file itself has to stop it.
    const QByteArray older = Program("older", "1.8");
    Publish(older, "1.10", Sha(older));
    EXPECT_EQ(RunUpdateCheck(m_request).result, UpdateResult::NoUpdate);
    EXPECT_TRUE(m_started.isEmpty());
}

TEST_F(ProgramUpdate, AStartAfterAnUpdateNeverUpdatesAgain)
{
    const QByteArray program = Program("new program", "1.10");
    Publish(program, "1.10", Sha(program));
    // An ASSERT, because all the steps below rely on the new program being in bin.
    ASSERT_EQ(RunUpdateCheck(m_request).result, UpdateResult::Restarted);
    // the restarted program: its file now carries 1.10, and it was started by the update
    UpdateRequest restarted = m_request;
    // The copied request still names 1.9 as its own version, so by the version numbers alone the
    // published 1.10 would look due.
    restarted.justUpdated = true;
    EXPECT_EQ(RunUpdateCheck(restarted).result, UpdateResult::NoUpdate);
    // even without the mark of the update, its own file is the published one
    EXPECT_EQ(RunUpdateCheck(m_request).result, UpdateResult::NoUpdate);
    EXPECT_EQ(m_started.size(), 1);
    // the same build published again under a higher number is the same program
    Publish(program, "1.11", Sha(program));
    // The request says 1.9 and the manifest 1.11, yet nothing may happen: the installed file and
    // the published one are byte for byte the same.
    EXPECT_EQ(RunUpdateCheck(m_request).result, UpdateResult::NoUpdate);
    EXPECT_EQ(m_started.size(), 1);
}

// The query program beside the program travels with it: both published of one version and
// matching their manifests, both are put in place; otherwise neither, and the update is
// refused with the reason.
TEST_F(ProgramUpdate, TheQueryProgramIsTakenWithTheProgramOrNeitherIs)
{
    m_home.WriteBytes("bin/vendaron-query", Program("old query program", "1.9"));
    // Naming a companion makes the query program a condition of the update. The tests above leave
    // the path unset, and there a program published alone is taken.
    m_request.companionPath = m_home.Dir() + "bin/vendaron-query";
    const QByteArray program = Program("new program", "1.10"), query = Program("new query program", "1.10");
    // This one is published with its own correct checksum, so the version is the one thing wrong
    // with it.
    const QByteArray otherQuery = Program("query program of another build", "1.9.5");
    // The row that succeeds must stay last. It replaces both installed files and records a start,
    // while the refused rows expect the old files and an empty m_started.
    const struct {
        const char* what;
        QByteArray query;    // published (empty: none)
        QString querySum;    // in its manifest
        const char* refused; // the reason told (none: both taken)
    } cases[] = {
        {"without the query program", {}, {}, "没有与程序一起发布的查询程序 vendaron-query"},
        {"a query program of another version", otherQuery, Sha(otherQuery), "查询程序 vendaron-query 的版本(1.9.5)与程序的版本(1.10)不同"},
        {"a query program its manifest does not name", query, Sha(otherQuery), "校验码不符"},
        {"both of one version", query, Sha(query), nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears what the previous row published, so that a row without a query program really has
        // none. Removing a file that is not there merely returns false.
        QFile::remove(m_home.File("share/vendaron-query"));
        QFile::remove(m_home.File("share/vendaron-query.manifest"));
        if (!c.query.isEmpty()) {
            m_home.WriteBytes("share/vendaron-query", c.query);
            // The manifest says 1.10 in every row. The 1.9.5 expected in the second row's refusal
            // can therefore come only from the mark inside the published file.
            m_home.WriteBytes("share/vendaron-query.manifest",
                              ("ProductVersion=1.10\nFileVersion=1.10\nSHA256=" + c.querySum + "\n").toLatin1());
        }
        Publish(program, "1.10", Sha(program));
        const UpdateOutcome out = RunUpdateCheck(m_request);
        if (c.refused) {
            EXPECT_EQ(out.result, UpdateResult::Refused);
            EXPECT_TRUE(out.message.contains(QString::fromUtf8(c.refused))) << out.message.toStdString();
            EXPECT_EQ(m_home.ReadBytes("bin/vendaron"), Program("old program", "1.9"));
            EXPECT_EQ(m_home.ReadBytes("bin/vendaron-query"), Program("old query program", "1.9"));
            EXPECT_TRUE(m_started.isEmpty());
        } else {
            EXPECT_EQ(out.result, UpdateResult::Restarted) << out.message.toStdString();
            EXPECT_EQ(m_home.ReadBytes("bin/vendaron"), program);
            EXPECT_EQ(m_home.ReadBytes("bin/vendaron-query"), query);
            EXPECT_TRUE(QFile(m_request.companionPath).permissions() & QFileDevice::ExeOwner);
        }
        EXPECT_EQ(LeftOvers(), (QStringList{"vendaron", "vendaron-query"})) << "no temporary copy left";
    }
}

// A published file that does not match its manifest is named in the refusal, the program's
// and the query program's alike, and so is one whose manifest has no checksum.
TEST_F(ProgramUpdate, ARefusedFileIsNamed)
{
    m_home.WriteBytes("bin/vendaron-query", Program("old query program", "1.9"));
    m_request.companionPath = m_home.Dir() + "bin/vendaron-query";
    const QByteArray program = Program("new program", "1.10"), query = Program("new query program", "1.10");
    // Carries 1.10 like the genuine files, so it passes as the right version and just its checksum
    // gives it away.
    const QByteArray tampered = Program("tampered", "1.10");
    // Each row spoils one of the two files and leaves the other in order, so the refusal has
    // exactly one file to name. The path expected is the published one in share, not the installed
    // one.
    const struct {
        const char* what;
        QByteArray program, query;
        QString programSum, querySum;
        QString named; // the file the refusal names
    } cases[] = {
        {"a tampered program", tampered, query, Sha(program), Sha(query), m_home.Dir() + "share/vendaron"},
        {"a tampered query program", program, tampered, Sha(program), Sha(query), m_home.Dir() + "share/vendaron-query"},
        {"a query program's manifest without checksum", program, query, Sha(program), "", m_home.Dir() + "share/vendaron-query"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Publish(c.program, "1.10", c.programSum);
        m_home.WriteBytes("share/vendaron-query", c.query);
        m_home.WriteBytes("share/vendaron-query.manifest",
                          ("ProductVersion=1.10\nFileVersion=1.10\nSHA256=" + c.querySum + "\n").toLatin1());
        const UpdateOutcome out = RunUpdateCheck(m_request);
        EXPECT_EQ(out.result, UpdateResult::Refused);
        // The quotation marks around the path matter: share/vendaron is also the beginning of
        // share/vendaron-query, and without the closing mark the first row would accept a message
        // that names the wrong file.
        EXPECT_TRUE(out.message.contains(QStringLiteral("“%1”").arg(c.named))) << out.message.toStdString();
        EXPECT_EQ(m_home.ReadBytes("bin/vendaron"), Program("old program", "1.9"));
        EXPECT_EQ(m_home.ReadBytes("bin/vendaron-query"), Program("old query program", "1.9"));
        EXPECT_EQ(LeftOvers(), (QStringList{"vendaron", "vendaron-query"}));
    }
}

// The program's rename failing after the query program's: the old query program is put back
// beside the old program, and nothing is left.
TEST_F(ProgramUpdate, AFailedSwapPutsTheOldQueryProgramBack)
{
    m_home.WriteBytes("bin/vendaron-query", Program("old query program", "1.9"));
    m_request.companionPath = m_home.Dir() + "bin/vendaron-query";
    const QByteArray program = Program("new program", "1.10"), query = Program("new query program", "1.10");
    Publish(program, "1.10", Sha(program));
    m_home.WriteBytes("share/vendaron-query", query);
    m_home.WriteBytes("share/vendaron-query.manifest",
                      ("ProductVersion=1.10\nFileVersion=1.10\nSHA256=" + Sha(query) + "\n").toLatin1());
    // the program's place taken by a folder that is not empty: no file is renamed over it
    SetUpdateStepHookForTests([this](UpdateStep) {
        // The hook runs after the query program's rename and before the program's. Replacing the
        // program by a folder with a file in it makes the second rename fail, as the system does
        // not rename a file over a folder.
        QFile::remove(m_running);
        QDir().mkpath(m_running);
        m_home.WriteBytes("bin/vendaron/in the way", "x");
    });
    const UpdateOutcome out = RunUpdateCheck(m_request);
    // The hook outlives the test unless it is cleared, and it holds a pointer to this fixture. A
    // later update would then call into a destroyed object.
    SetUpdateStepHookForTests({});
    EXPECT_EQ(out.result, UpdateResult::Refused);
    EXPECT_EQ(m_home.ReadBytes("bin/vendaron-query"), Program("old query program", "1.9"));
    // The folder now standing at bin/vendaron does not appear, since LeftOvers lists files only.
    EXPECT_EQ(LeftOvers(), QStringList{"vendaron-query"}) << "no copy and no aside left";
    EXPECT_TRUE(m_started.isEmpty());
}

// An update killed halfway: the next start removes its copies and, killed between the two
// renames, puts the old query program back beside the old program; what a live update
// writes stays.
TEST_F(ProgramUpdate, TheNextStartRemovesWhatAKilledUpdateLeft)
{
    m_home.WriteBytes("bin/vendaron-query", Program("old query program", "1.9"));
    m_request.companionPath = m_home.Dir() + "bin/vendaron-query";
    const QByteArray program = Program("new program", "1.10"), query = Program("new query program", "1.10");
    Publish(program, "1.10", Sha(program));
    m_home.WriteBytes("share/vendaron-query", query);
    m_home.WriteBytes("share/vendaron-query.manifest",
                      ("ProductVersion=1.10\nFileVersion=1.10\nSHA256=" + Sha(query) + "\n").toLatin1());
    // the update killed between the query program's rename and the program's
    const pid_t child = ::fork();
    // The child works on the same folder on disk but on its own copy of the memory, so its hook
    // does not reach this process and needs no clearing here.
    if (child == 0) {
        // _exit runs no destructors, so the temporary files stay as they would after a kill. Exit
        // code 0 proves that the hook was reached; RunUpdateCheck returning without it would end
        // in 1.
        SetUpdateStepHookForTests([](UpdateStep) { ::_exit(0); });
        RunUpdateCheck(m_request);
        ::_exit(1);
    }
    int status = 0;
    // Waiting also reaps the child. Until then its process number would still be in use, and the
    // number in a leftover's name is what tells a dead update from a live one.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "killed between the renames";
    ASSERT_EQ(m_home.ReadBytes("bin/vendaron"), Program("old program", "1.9"));
    ASSERT_EQ(m_home.ReadBytes("bin/vendaron-query"), query) << "the new query program beside the old program";
    // a copy an update killed earlier left, and the copies of a live update (this process)
    m_home.WriteBytes(QStringLiteral(".vendaron-query.%1.5e.tmp").arg(EndedProcess()).prepend("bin/"), "killed copy");
    // The number in the name is the process that wrote the file. Using this test's own number
    // makes both files look like the work of an update still running.
    const QString live = QStringLiteral(".vendaron.%1.77.tmp").arg(QCoreApplication::applicationPid());
    const QString liveAside = QStringLiteral(".vendaron-query.%1.previous").arg(QCoreApplication::applicationPid());
    m_home.WriteBytes("bin/" + live, "live copy");
    m_home.WriteBytes("bin/" + liveAside, "live aside");
    // The two programs, the planted copy and the two live files already make five; what the child
    // left comes on top.
    ASSERT_GT(LeftOvers().size(), 4);

    // Has to do three things at once: delete the copies of ended processes, move the old query
    // program back over the new one, and leave alone the files that bear this process's number.
    RemoveUpdateLeftovers(m_running, m_request.companionPath);
    EXPECT_EQ(m_home.ReadBytes("bin/vendaron"), Program("old program", "1.9"));
    EXPECT_EQ(m_home.ReadBytes("bin/vendaron-query"), Program("old query program", "1.9"));
    // Both lists are sorted the same way before they are compared, so the order in which the
    // folder lists dotted names does not matter.
    QStringList left = LeftOvers(), kept{liveAside, live, "vendaron", "vendaron-query"};
    left.sort();
    kept.sort();
    EXPECT_EQ(left, kept);
    // The live files were rightly kept, so the test removes them itself; otherwise they would show
    // up in the last check of the folder.
    QFile::remove(m_home.File("bin/" + live));
    QFile::remove(m_home.File("bin/" + liveAside));

    // killed after both renames, before the aside went: the new programs stay
    EXPECT_EQ(RunUpdateCheck(m_request).result, UpdateResult::Restarted);
    m_home.WriteBytes(QStringLiteral("bin/.vendaron-query.%1.previous").arg(EndedProcess()),
                      Program("old query program", "1.9"));
    // The same kind of aside is treated in the opposite way here. The program is already the new
    // one, so putting the old query program back would pair two versions; the aside is just
    // deleted.
    RemoveUpdateLeftovers(m_running, m_request.companionPath);
    EXPECT_EQ(m_home.ReadBytes("bin/vendaron"), program);
    EXPECT_EQ(m_home.ReadBytes("bin/vendaron-query"), query);
    EXPECT_EQ(LeftOvers(), (QStringList{"vendaron", "vendaron-query"}));
}

// The publishing script publishes the query program built beside the program with it, both
// with their manifests, or nothing when it is missing or of another version; what it
// publishes a workstation takes whole.
TEST_F(ProgramUpdate, ThePublishingScriptPublishesBothProgramsOrNothing)
{
    const QString script = TestFiles::SourcePath("scripts/publish-update.sh");
    ASSERT_TRUE(QFile::exists(script)) << script.toStdString();
    ASSERT_TRUE(QDir().mkpath(m_home.Dir() + "build"));
    m_home.WriteBytes("bin/vendaron-query", Program("old query program", "1.9"));
    m_request.companionPath = m_home.Dir() + "bin/vendaron-query";
    const QString folder = m_home.Dir() + "published";
    // Builds a fresh pair in the build folder, runs the script on it and returns whether it
    // succeeded. An empty query stands for a missing file, and the one from the call before is
    // removed first.
    const auto publish = [&](const QByteArray& program, const QByteArray& query) {
        m_home.WriteBytes("build/vendaron", program);
        QFile::remove(m_home.File("build/vendaron-query"));
        if (!query.isEmpty())
            m_home.WriteBytes("build/vendaron-query", query);
        QProcess p;
        // The script is given the program and the target folder, not the query program, which it
        // has to find beside the program by itself.
        p.start("bash", {script, m_home.Dir() + "build/vendaron", folder});
        EXPECT_TRUE(p.waitForFinished(60000));
        // The exit code means something only after a normal exit, so a crashed script counts as
        // failed whatever its code.
        return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    };
    const QByteArray program = Program("new program", "1.10"), query = Program("new query program", "1.10");
    EXPECT_FALSE(publish(program, {})) << "without the query program";
    EXPECT_FALSE(publish(program, Program("query program of another build", "1.9.5")));
    // The folder may be absent or empty after the two failures, and both are fine. Hidden files
    // count as well, so a half-written copy with a dotted name would be noticed.
    EXPECT_FALSE(QDir(folder).exists() && !QDir(folder).isEmpty(QDir::Files | QDir::Hidden)) << "nothing published";
    ASSERT_TRUE(publish(program, query));
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden),
              (QStringList{"vendaron", "vendaron-query", "vendaron-query.manifest", "vendaron.manifest"}));
    // The script's output is used as the update folder unchanged, which shows that its manifests
    // and checksums are in the form RunUpdateCheck reads. The slash is added because updateDir
    // ends with one in SetUp too.
    m_request.updateDir = folder + "/";
    EXPECT_EQ(RunUpdateCheck(m_request).result, UpdateResult::Restarted);
    EXPECT_EQ(m_home.ReadBytes("bin/vendaron"), program);
    EXPECT_EQ(m_home.ReadBytes("bin/vendaron-query"), query);
}

TEST(SelfUpdateTest, TheProgramFileCarriesItsVersion)
{
    // Reads the running test program's own file, so the version found in the bytes on disk is
    // compared with the one the code reports.
    EXPECT_EQ(ProgramFileVersion(QCoreApplication::applicationFilePath()), ProgramVersion());
    // Two empty texts would also be equal, so without this line the check above could pass with no
    // version at all.
    EXPECT_FALSE(ProgramVersion().isEmpty());
    CTempHome home;
    // Puts 2 MiB of filler before the mark, so reading just the beginning of the file would not
    // find it.
    home.WriteBytes("p", QByteArray(2 << 20, 'a') + ProgramVersionMark("3.4.5") + QByteArray(10, 'b'));
    EXPECT_EQ(ProgramFileVersion(home.File("p")), QStringLiteral("3.4.5"));
    home.WriteBytes("q", "no version here");
    EXPECT_TRUE(ProgramFileVersion(home.File("q")).isEmpty());
    // A file that cannot be read gives the same empty text as one without a mark, so a caller
    // cannot tell the two apart by the result.
    EXPECT_TRUE(ProgramFileVersion(home.File("missing")).isEmpty());
}

// Only the folder the workstation's own setting names is an update folder; none without the
// setting, and never a folder of network mode's mirrors of the servers' files.
TEST(SelfUpdateTest, TheUpdateFolderIsOnlyTheOneTheSettingNames)
{
    CTempHome home;
    const QString mirrors = home.Dir() + "网络数据";
    ASSERT_TRUE(QDir().mkpath(mirrors + "/srv"));
    ASSERT_TRUE(QDir().mkpath(home.Dir() + "share"));
    // A link outside the mirrors that leads into them. Comparing the path texts would let it
    // through, so the folder it points to has to be looked at.
    ASSERT_TRUE(QFile::link(mirrors + "/srv", home.Dir() + "link"));
    // An empty folder means that there is no update folder. A setting of blanks counts as none,
    // and an accepted folder comes back with one slash at its end whether or not it was given with
    // one. The last row names a folder that does not exist, so it must be recognised as a mirror
    // without being resolved on disk.
    struct Case {
        QString setting;
        QString folder;
    } cases[] = {
        {QString(), QString()},
        {"  ", QString()},
        {home.Dir() + "share", home.Dir() + "share/"},
        {home.Dir() + "share/", home.Dir() + "share/"},
        {mirrors, QString()},
        {mirrors + "/srv/", QString()},
        {mirrors + "/srv/../srv", QString()},
        {home.Dir() + "link", QString()},
        {mirrors + "/not-yet-there/", QString()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UpdateFolder(c.setting, mirrors), c.folder) << c.setting.toStdString();
}

} // namespace
