// Account sets: switching, creating from the template, the set list bytes, names.
#include "core/AccountSets.h"
#include "core/OperatorFiles.h"
#include "core/TextFile.h"
#include "support/TestEngine.h"

#include "LoginFixture.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

class AccountSetsTest : public LoginFixture {
protected:
    // A second set "2010" with its own database and copies of the settings files.
    void MakeSet2010()
    {
        CVendaronApp::CreateDatabaseFromSchema(home.File(QStringLiteral("2010Qelvo.mdb")));
        CDbConnection c;
        c.Open(home.File(QStringLiteral("2010Qelvo.mdb")));
        c.Execute(QStringLiteral("INSERT INTO 用户密码 (用户名, 权限) VALUES ('会计', '4096')"));
        c.Close();
        home.WriteBytes(QStringLiteral("2010产品类别.txt"), "set2010\r\n");
        home.WriteBytes(QStringLiteral("2010当前用户.txt"), "acc");
    }
    // Sets a file's modification time seconds from now.
    void Touch(const QString& name, int seconds)
    {
        QFile f(home.File(name));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addSecs(seconds), QFileDevice::FileModificationTime));
    }
    QString TableUserOf()
    {
        return Conn().QueryValue(QStringLiteral("SELECT 用户名 FROM 用户密码")).toString();
    }
};

TEST_F(AccountSetsTest, SwitchingCopiesTheSetsFilesAndMovesItToTheTop)
{
    MakeSet2010();
    home.WriteBytes(QStringLiteral("产品类别.txt"), "working\r\n");
    home.WriteBytes(QStringLiteral("Info.txt"), "title\r\n");
    home.WriteBytes(QStringLiteral("当前套帐.txt"), "2012\r\r\n2010\r\r\n 2011 \r\r\n\r\r\n");
    const QStringList list = AccountSets::ReadSetList(home.Dir());
    EXPECT_EQ(list, (QStringList{QStringLiteral("2012"), QStringLiteral("2010"), QStringLiteral("2011")}));

    QString lastUser;
    EXPECT_EQ(AccountSets::SwitchSet(theApp, true, QStringLiteral("2010 \r\n"), list, &lastUser),
              AccountSets::SwitchResult::Switched);
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_EQ(theApp.m_strSetPrefix, QStringLiteral("2010"));
    EXPECT_EQ(TableUserOf(), QStringLiteral("会计")); // the connection is on the set's database
    EXPECT_EQ(home.ReadBytes(QStringLiteral("产品类别.txt")), QByteArray("set2010\r\n"));
    EXPECT_EQ(home.ReadBytes(QStringLiteral("Info.txt")), QByteArray("title\r\n")); // the set has no copy
    EXPECT_EQ(lastUser, QStringLiteral("acc"));
    EXPECT_EQ(home.ReadBytes(QStringLiteral("当前套帐.txt")), QByteArray("2010\r\r\n2012\r\r\n2011\r\r\n"));
}

TEST_F(AccountSetsTest, ClearingTheBoxRestoresTheDefaultCopies)
{
    MakeSet2010();
    ASSERT_EQ(AccountSets::SwitchSet(theApp, true, QStringLiteral("2010"), {}), AccountSets::SwitchResult::Switched);
    QStringList files = AccountSets::DataFileNames();
    files << AccountSets::CurrentUserFileName();
    for (const QString& x : files)
        home.WriteBytes(QStringLiteral("Qelvo") + x, ("default " + x).toUtf8());
    home.WriteBytes(QStringLiteral("当前套帐.txt"), "2010\r\r\n");

    EXPECT_EQ(AccountSets::SwitchSet(theApp, false, QStringLiteral("2010"), {QStringLiteral("2010")}),
              AccountSets::SwitchResult::Switched);
    EXPECT_EQ(theApp.m_strSetPrefix, QString());
    EXPECT_EQ(TableUserOf(), QString()); // the default database has no operator yet
    for (const QString& x : files)
        EXPECT_EQ(home.ReadBytes(x), ("default " + x).toUtf8()) << x.toStdString();
    EXPECT_EQ(home.ReadBytes(QStringLiteral("当前套帐.txt")), QByteArray("2010\r\r\n")); // unchanged
}

TEST_F(AccountSetsTest, NewSetIsMadeFromTheTemplateAndAppended)
{
    home.WriteBytes(QStringLiteral("当前套帐.txt"), "2010\r\r\n");
    home.WriteBytes(QStringLiteral("产品类别.txt"), "working\r\n");
    answer = IDYES;
    EXPECT_EQ(AccountSets::SwitchSet(theApp, true, QStringLiteral("新公司"), {QStringLiteral("2010")}),
              AccountSets::SwitchResult::Created);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0], home.File(QStringLiteral("新公司Qelvo.mdb")) + QStringLiteral("文件不存在!\r\n\r\n是否新建空数据？"));
    EXPECT_TRUE(QFile::exists(home.File(QStringLiteral("新公司Qelvo.mdb"))));
    EXPECT_TRUE(QFile::exists(home.File(QStringLiteral("Qelvo空.mdb"))));
    EXPECT_EQ(theApp.m_strSetPrefix, QStringLiteral("新公司"));
    EXPECT_EQ(Conn().Path(), home.File(QStringLiteral("新公司Qelvo.mdb")));
    EXPECT_TRUE(Conn().TableExists(QStringLiteral("用户密码")));
    EXPECT_EQ(home.ReadBytes(QStringLiteral("当前套帐.txt")), QByteArray("2010\r\r\n\xd0\xc2\xb9\xab\xcb\xbe\r\r\n"));
    EXPECT_EQ(home.ReadBytes(QStringLiteral("产品类别.txt")), QByteArray("working\r\n"));
}

TEST_F(AccountSetsTest, DecliningLeavesEverythingAsItWas)
{
    answer = IDNO;
    const QString before = Conn().Path();
    EXPECT_EQ(AccountSets::SwitchSet(theApp, true, QStringLiteral("2009"), {}), AccountSets::SwitchResult::Declined);
    EXPECT_EQ(theApp.m_strSetPrefix, QString());
    EXPECT_EQ(Conn().Path(), before);
    EXPECT_FALSE(QFile::exists(home.File(QStringLiteral("2009Qelvo.mdb"))));
    EXPECT_FALSE(QFile::exists(home.File(QStringLiteral("当前套帐.txt"))));
}

TEST_F(AccountSetsTest, UnsafeNamesAreRefused)
{
    const QString cases[] = {QStringLiteral("../x"), QStringLiteral("a/b"), QStringLiteral("a\\b"), QStringLiteral("c:"),
                             QStringLiteral(".."), QStringLiteral("a\tb"), QStringLiteral("一二三四五六七八九十一二三四五六七八九十一"),
                             QStringLiteral("한국"), QStringLiteral("2011\U0001F600"),
                             // the default set's copy prefix: its copies would be the default set's
                             QStringLiteral("Qelvo"), QStringLiteral("qelvo ")};
    for (const QString& name : cases) {
        messages.clear();
        EXPECT_EQ(AccountSets::SwitchSet(theApp, true, name, {}), AccountSets::SwitchResult::BadName) << name.toStdString();
        ASSERT_EQ(messages.size(), 1);
        EXPECT_TRUE(messages[0].startsWith(QStringLiteral("套帐名称")));
    }
    EXPECT_EQ(theApp.m_strSetPrefix, QString());
    EXPECT_EQ(QDir(home.Dir()).entryList({QStringLiteral("*.mdb")}), QStringList{QStringLiteral("Qelvo.mdb")});
    EXPECT_TRUE(AccountSets::CheckName(QStringLiteral("2011年"), QStringLiteral("套帐名称")).isEmpty());
    EXPECT_TRUE(AccountSets::CheckName(QStringLiteral("一二三四五六七八九十一二三四五六七八九十"), QStringLiteral("x")).isEmpty());
}

TEST_F(AccountSetsTest, SetListWithoutFileOffersLastYear)
{
    EXPECT_EQ(AccountSets::ReadSetList(home.Dir(), QDate(2011, 6, 1)), QStringList{QStringLiteral("2010")});
}

TEST_F(AccountSetsTest, OpeningPutsTheDefaultCopiesInPlace)
{
    home.WriteBytes(QStringLiteral("Qelvo产品类别.txt"), "copy");
    home.WriteBytes(QStringLiteral("产品类别.txt"), "work");
    home.WriteBytes(QStringLiteral("Qelvo客户类别.txt"), "copy");
    home.WriteBytes(QStringLiteral("客户类别.txt"), "work");
    home.WriteBytes(QStringLiteral("Qelvo员工类别.txt"), "copy");
    home.WriteBytes(QStringLiteral("Qelvo当前用户.txt"), "copy");
    // the copies were stored after the working files were last changed
    Touch(QStringLiteral("产品类别.txt"), -60);
    Touch(QStringLiteral("客户类别.txt"), -60);
    AccountSets::PutDefaultWorkingFiles(theApp);
    EXPECT_EQ(home.ReadBytes(QStringLiteral("产品类别.txt")), QByteArray("copy")); // always
    EXPECT_EQ(home.ReadBytes(QStringLiteral("客户类别.txt")), QByteArray("work")); // only when missing
    EXPECT_EQ(home.ReadBytes(QStringLiteral("员工类别.txt")), QByteArray("copy"));
    EXPECT_EQ(home.ReadBytes(QStringLiteral("当前用户.txt")), QByteArray("copy"));
}

TEST_F(AccountSetsTest, LeavingTheNetworkReopensTheLocalDatabase)
{
    CTempHome share;
    CVendaronApp::CreateDatabaseFromSchema(share.File(QStringLiteral("Qelvo.mdb")));
    ASSERT_TRUE(AccountSets::ChangeDataDir(theApp, share.Dir()));
    theApp.m_bNetwork = 1;
    EXPECT_EQ(Conn().Path(), share.File(QStringLiteral("Qelvo.mdb")));
    home.WriteBytes(QStringLiteral("服务器IP.txt"), "server\r\n");

    EXPECT_TRUE(AccountSets::LeaveNetwork(theApp));
    EXPECT_EQ(theApp.m_strDataDir, home.Dir());
    EXPECT_EQ(Conn().Path(), home.File(QStringLiteral("Qelvo.mdb")));
    EXPECT_FALSE(QFile::exists(home.File(QStringLiteral("服务器IP.txt"))));
    EXPECT_EQ(theApp.m_bNetwork, 0);

    // a folder without the database: refused, the connection stays
    EXPECT_FALSE(AccountSets::ChangeDataDir(theApp, share.Dir() + QStringLiteral("nothing/")));
    EXPECT_EQ(theApp.m_strDataDir, home.Dir());
    EXPECT_EQ(Conn().Path(), home.File(QStringLiteral("Qelvo.mdb")));
    EXPECT_EQ(messages.size(), 1);
    Conn().Close();
}

// The exit copy of a 30,000-line category tree failed (disk full): the failure is
// reported, and the next login keeps the newer working file instead of the 2-line copy.
TEST_F(AccountSetsTest, FailedExitCopyIsReportedAndTheWorkingFileSurvivesTheNextLogin)
{
    home.WriteBytes(QStringLiteral("Qelvo产品类别.txt"), "root\r\n  old\r\n");
    Touch(QStringLiteral("Qelvo产品类别.txt"), -3600);
    QByteArray tree = "root\r\n";
    for (int i = 0; i < 30000; ++i)
        tree += "  item" + QByteArray::number(i) + "\r\n";
    home.WriteBytes(QStringLiteral("产品类别.txt"), tree);
    // the title's copy cannot be written
    ASSERT_TRUE(QDir().mkdir(home.File(QStringLiteral("QelvoInfo.txt"))));
    home.WriteBytes(QStringLiteral("Info.txt"), "title\r\n");
    theApp.m_strUser = QStringLiteral("张三");
    const QStringList failed = OperatorFiles::StoreSettingsCopies(theApp);
    EXPECT_EQ(failed, QStringList{home.File(QStringLiteral("QelvoInfo.txt"))});
    EXPECT_TRUE(OperatorFiles::FailedCopiesText(failed).contains(home.File(QStringLiteral("QelvoInfo.txt"))));
    EXPECT_TRUE(OperatorFiles::FailedCopiesText({}).isEmpty());
    EXPECT_EQ(home.ReadBytes(QStringLiteral("Qelvo产品类别.txt")), tree) << "the other copies were made";

    // now the tree's copy fails too: put the old copy back as it was
    home.WriteBytes(QStringLiteral("Qelvo产品类别.txt"), "root\r\n  old\r\n");
    Touch(QStringLiteral("Qelvo产品类别.txt"), -3600);
    AccountSets::PutDefaultWorkingFiles(theApp);
    EXPECT_EQ(home.ReadBytes(QStringLiteral("产品类别.txt")), tree) << "the newer working file survives";
}

// After a session on set 2010 the next start on the default set gets the default set's
// files, not 2010's (even though 2010's are newer); 2010's working files, changed and not
// stored at exit, go into 2010's copies first, and a later login on another set never
// overwrites them.
TEST_F(AccountSetsTest, WorkingFilesGoBackToTheSetThatOwnsThem)
{
    MakeSet2010();
    home.WriteBytes(QStringLiteral("Qelvo产品类别.txt"), "default tree\r\n");
    home.WriteBytes(QStringLiteral("QelvoInfo.txt"), "default title\r\n");
    home.WriteBytes(QStringLiteral("Qelvo银行名称.txt"), "工行\r\n");
    home.WriteBytes(QStringLiteral("2010Info.txt"), "title 2010\r\n");
    home.WriteBytes(QStringLiteral("2010银行名称.txt"), "农行\r\n");
    for (const char* f : {"Qelvo产品类别.txt", "QelvoInfo.txt", "Qelvo银行名称.txt", "2010产品类别.txt", "2010Info.txt"})
        Touch(QString::fromUtf8(f), -3600);
    AccountSets::PutDefaultWorkingFiles(theApp);
    ASSERT_EQ(AccountSets::SwitchSet(theApp, true, QStringLiteral("2010"), {QStringLiteral("2010")}),
              AccountSets::SwitchResult::Switched);
    EXPECT_EQ(home.ReadBytes(QStringLiteral("产品类别.txt")), QByteArray("set2010\r\n"));

    // a session on 2010 with nothing edited; the next start opens on the default set
    AccountSets::PutDefaultWorkingFiles(theApp);
    EXPECT_EQ(home.ReadBytes(QStringLiteral("产品类别.txt")), QByteArray("default tree\r\n"));
    EXPECT_EQ(home.ReadBytes(QStringLiteral("Info.txt")), QByteArray("default title\r\n"));
    EXPECT_EQ(home.ReadBytes(QStringLiteral("银行名称.txt")), QByteArray("工行\r\n"));
    EXPECT_EQ(home.ReadBytes(QStringLiteral("QelvoInfo.txt")), QByteArray("default title\r\n"));

    // a session on 2010 whose tree was edited and whose copy at exit failed
    ASSERT_EQ(AccountSets::SwitchSet(theApp, true, QStringLiteral("2010"), {QStringLiteral("2010")}),
              AccountSets::SwitchResult::Switched);
    home.WriteBytes(QStringLiteral("产品类别.txt"), "edited in 2010\r\n");
    AccountSets::PutDefaultWorkingFiles(theApp); // the next start
    EXPECT_EQ(home.ReadBytes(QStringLiteral("2010产品类别.txt")), QByteArray("edited in 2010\r\n")) << "stored into its set";
    EXPECT_EQ(home.ReadBytes(QStringLiteral("产品类别.txt")), QByteArray("default tree\r\n"));
    EXPECT_EQ(home.ReadBytes(QStringLiteral("Qelvo产品类别.txt")), QByteArray("default tree\r\n"));

    // the same with a switch to another set instead of a new start
    ASSERT_EQ(AccountSets::SwitchSet(theApp, true, QStringLiteral("2010"), {QStringLiteral("2010")}),
              AccountSets::SwitchResult::Switched);
    home.WriteBytes(QStringLiteral("产品类别.txt"), "edited again\r\n");
    ASSERT_EQ(AccountSets::SwitchSet(theApp, false, QString(), {QStringLiteral("2010")}), AccountSets::SwitchResult::Switched);
    EXPECT_EQ(home.ReadBytes(QStringLiteral("2010产品类别.txt")), QByteArray("edited again\r\n"));
    EXPECT_EQ(home.ReadBytes(QStringLiteral("产品类别.txt")), QByteArray("default tree\r\n"));
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
}

// A set whose database cannot be opened leaves the previous set's database and files.
TEST_F(AccountSetsTest, FailedSwitchLeavesTheSetsFilesAndDatabase)
{
    home.WriteBytes(QStringLiteral("2010Qelvo.mdb"), QByteArray(4096, 'x')); // not a database
    home.WriteBytes(QStringLiteral("2010产品类别.txt"), "B's tree\r\n");
    home.WriteBytes(QStringLiteral("2010Info.txt"), "B\r\n");
    home.WriteBytes(QStringLiteral("产品类别.txt"), "A's tree\r\n");
    home.WriteBytes(QStringLiteral("当前套帐.txt"), "2011\r\r\n2010\r\r\n");
    const QString before = Conn().Path();
    EXPECT_EQ(AccountSets::SwitchSet(theApp, true, QStringLiteral("2010"), {QStringLiteral("2011"), QStringLiteral("2010")}),
              AccountSets::SwitchResult::Failed);
    EXPECT_EQ(messages.size(), 1);
    EXPECT_EQ(theApp.m_strSetPrefix, QString());
    EXPECT_EQ(Conn().Path(), before);
    EXPECT_EQ(home.ReadBytes(QStringLiteral("产品类别.txt")), QByteArray("A's tree\r\n"));
    EXPECT_FALSE(QFile::exists(home.File(QStringLiteral("Info.txt"))));
    EXPECT_EQ(home.ReadBytes(QStringLiteral("当前套帐.txt")), QByteArray("2011\r\r\n2010\r\r\n"));
    // and the exit then stores A's tree as A's copy, not B's
    theApp.m_strUser = QStringLiteral("张三");
    OperatorFiles::StoreSettingsCopies(theApp);
    EXPECT_EQ(home.ReadBytes(QStringLiteral("Qelvo产品类别.txt")), QByteArray("A's tree\r\n"));
    EXPECT_EQ(home.ReadBytes(QStringLiteral("2010产品类别.txt")), QByteArray("B's tree\r\n"));
}

// The template a new set is made from holds nothing the program does not make: a trigger on
// 用户密码 (rights 99 at a clerk's next login), a view or a table of its own refuses the new
// set, naming it; the new set's file is not left behind and the current set stays open.
TEST_F(AccountSetsTest, ATemplateWithObjectsOfItsOwnMakesNoSet)
{
    if (TestEngine::IsPg())
        GTEST_SKIP() << "a set on the server is made from the server's template database";
    const struct {
        const char* sql;
        const char* named;
    } cases[] = {
        {"CREATE TRIGGER t_权限 AFTER INSERT ON 用户密码 BEGIN UPDATE 用户密码 SET 权限='99'; END", "触发器“t_权限”"},
        {"CREATE VIEW v_密码 AS SELECT 密码 FROM 用户密码", "视图“v_密码”"},
        {"CREATE TABLE 外来表 (a INTEGER)", "数据表“外来表”"},
    };
    const QString current = Conn().Path();
    for (const auto& c : cases) {
        const QString templatePath = home.File(QStringLiteral("Qelvo空.mdb"));
        QFile::remove(templatePath);
        CVendaronApp::CreateDatabaseFromSchema(templatePath);
        {
            CDbConnection t;
            t.Open(templatePath);
            t.Engine()->ExecRaw(QString::fromUtf8(c.sql));
            t.Close();
        }
        messages.clear();
        answer = IDYES;
        EXPECT_EQ(AccountSets::SwitchSet(theApp, true, QStringLiteral("新公司"), {}), AccountSets::SwitchResult::Failed)
            << c.sql;
        ASSERT_EQ(messages.size(), 2) << c.sql;
        EXPECT_TRUE(messages[1].contains(QString::fromUtf8(c.named))) << messages[1].toStdString();
        EXPECT_FALSE(QFile::exists(home.File(QStringLiteral("新公司Qelvo.mdb")))) << c.sql;
        EXPECT_EQ(Conn().Path(), current);
    }
    EXPECT_EQ(AccountSets::CheckTemplateFile(home.File(QStringLiteral("Qelvo.mdb"))), QString());
}
