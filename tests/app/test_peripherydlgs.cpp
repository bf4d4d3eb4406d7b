// The network settings box, the company information dialog, the about box and the chat
// window, offscreen: rights, files written, the Enter key, sending and refreshing.
#include "app/AboutDlg.h"
#include "app/ChatDlg.h"
#include "app/CompanyInfoDlg.h"
#include "app/NetworkSetupDlg.h"
#include "common/TreeCtrlEx.h"
#include "common/TreeTextEditDlg.h"
#include "core/OutbarLayout.h"
#include "core/Rights.h"
#include "core/TextFile.h"
#include "support/AppFixture.h"
#include "support/OnScreen.h"

#include <QApplication>
#include <QImage>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QRegularExpression>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>

namespace {

// Runs the network, company, about and chat boxes mostly without showing them: a test sets the
// rights and files, calls OnInitDialog and OnOK itself, then reads result(), the files under
// m_home and the texts gathered in m_messages. The fixture logs in 张三 as administrator, and tests
// lower g_nRights or clear the user to reach the other cases. User, rights and edition live in
// globals shared by all tests, so they are set anew or put back. The last test saves pictures and
// is disabled by default.
class PeripheryDlgTest : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        theApp.UpgradeSchema();
        theApp.m_strUser = QStringLiteral("张三");
        theApp.m_strLastLoginDate.clear();
        // Set for each test, because several of them lower the global rights and do not restore
        // them.
        g_nRights = RIGHTS_ADMIN;
    }
    void TearDown() override
    {
        // The user is a member of the global theApp; left set, it would make a later test look
        // logged in.
        theApp.m_strUser.clear();
        AppFixture::TearDown();
    }
    // Sends the press alone, straight to the widget, so neither focus nor a shown window is
    // needed.
    static void Key(QWidget* w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QKeyEvent press(QEvent::KeyPress, key, mods);
        QApplication::sendEvent(w, &press);
    }
};

TEST_F(PeripheryDlgTest, CompanyInfoRefusedToANonAdministratorBeforeItShows)
{
    g_nRights = RIGHT_SALES;
    CCompanyInfoDlg dlg;
    dlg.m_strCompanyName = QStringLiteral("旧公司");
    // exec() has to come back by itself: nobody is there to close the box, so one that opened
    // would wait here.
    EXPECT_EQ(dlg.exec(), QDialog::Rejected);
    EXPECT_EQ(m_messages, QStringList{QStringLiteral("无此操作权限!")});
    EXPECT_FALSE(QFileInfo::exists(m_home.File(QStringLiteral("Info.txt"))));
}

TEST_F(PeripheryDlgTest, CompanyInfoShowsAndSavesBothFiles)
{
    m_home.WriteBytes(QStringLiteral("Info.txt"), QByteArray("ACME"));
    m_home.WriteBytes(QStringLiteral("公司地址.txt"), QByteArray("line 1\r\n\r\nline 2"));
    CCompanyInfoDlg dlg;
    // A name unlike the file's, to show that the text in "Info.txt" wins over the one the opener
    // passed.
    dlg.m_strCompanyName = QStringLiteral("opener");
    ASSERT_TRUE(dlg.OnInitDialog());
    EXPECT_EQ(dlg.NameEdit()->text(), QStringLiteral("ACME"));
    // The blank line is dropped, CR LF becomes a plain line feed and each line gets one at its
    // end, the last included.
    EXPECT_EQ(dlg.AddressEdit()->toPlainText(), QStringLiteral("line 1\nline 2\n"));

    // Enter adds no line and does not close; Ctrl+Enter breaks the line
    dlg.AddressEdit()->moveCursor(QTextCursor::End);
    Key(dlg.AddressEdit(), Qt::Key_Return);
    EXPECT_EQ(dlg.AddressEdit()->toPlainText(), QStringLiteral("line 1\nline 2\n"));
    dlg.AddressEdit()->insertPlainText(QStringLiteral("line 3"));
    Key(dlg.AddressEdit(), Qt::Key_Return, Qt::ControlModifier);
    dlg.AddressEdit()->insertPlainText(QStringLiteral("line 4"));
    Key(dlg.NameEdit(), Qt::Key_Return);
    // 0 is also the value of Rejected, so this shows that the box was not accepted; the file check
    // below covers the saving.
    EXPECT_EQ(dlg.result(), 0) << "Enter neither closes nor saves";
    EXPECT_FALSE(QFileInfo::exists(m_home.File(QStringLiteral("公司地址.txt.new"))));

    dlg.NameEdit()->setText(QStringLiteral("新公司"));
    dlg.OnOK();
    EXPECT_EQ(dlg.result(), int(QDialog::Accepted));
    EXPECT_EQ(dlg.m_strCompanyName, QStringLiteral("新公司"));
    // Three characters in six bytes: the file is written in a two-byte Chinese code page, not in
    // UTF-8, which would take nine.
    EXPECT_EQ(m_home.ReadBytes(QStringLiteral("Info.txt")), QByteArray("\xD0\xC2\xB9\xAB\xCB\xBE"));
    EXPECT_EQ(m_home.ReadBytes(QStringLiteral("公司地址.txt")), QByteArray("line 1\r\nline 2\r\nline 3\r\nline 4"));
}

TEST_F(PeripheryDlgTest, NetworkSettingsNeedTheAdministratorOnceLoggedIn)
{
    m_home.WriteBytes(QStringLiteral("服务器IP.txt"), QByteArray("oldserver"));
    g_nRights = RIGHT_SALES;
    {
        CNetworkSetupDlg dlg;
        dlg.OnInitDialog();
        EXPECT_EQ(dlg.ServerEdit()->text(), QStringLiteral("oldserver"));
        // isHidden() reports an explicit hide. isVisible() would be false for both kinds of user,
        // as the box is never shown.
        EXPECT_TRUE(dlg.LayoutButton()->isHidden()) << "界面设置 only for the administrator";
        dlg.ServerEdit()->setText(QStringLiteral("other"));
        // The box opens and shows the address without the right; the refusal comes on saving and
        // leaves box and file as they were.
        dlg.OnOK();
        EXPECT_EQ(dlg.result(), 0);
        EXPECT_EQ(m_messages, QStringList{QStringLiteral("无此操作权限!")});
        EXPECT_EQ(m_home.ReadBytes(QStringLiteral("服务器IP.txt")), QByteArray("oldserver"));
    }
    g_nRights = RIGHTS_ADMIN;
    m_messages.clear();
    CNetworkSetupDlg dlg;
    dlg.OnInitDialog();
    EXPECT_FALSE(dlg.LayoutButton()->isHidden());
    // An address with a space in it is refused with one message, and the box stays open for
    // another try.
    dlg.ServerEdit()->setText(QStringLiteral("bad server"));
    dlg.OnOK();
    EXPECT_EQ(dlg.result(), 0);
    EXPECT_EQ(m_messages.size(), 1);
    dlg.ServerEdit()->setText(QStringLiteral("192.168.1.5"));
    // Clears the refusal, so the list compared below holds only what the accepted save says.
    m_messages.clear();
    dlg.OnOK();
    EXPECT_EQ(dlg.result(), int(QDialog::Accepted));
    EXPECT_EQ(m_home.ReadBytes(QStringLiteral("服务器IP.txt")), QByteArray("192.168.1.5"));
    // FF FE is the byte order mark of UTF-16 little endian, so saving the address also writes this
    // file, in that encoding.
    EXPECT_TRUE(m_home.ReadBytes(QStringLiteral("DataSql.UDL")).startsWith("\xFF\xFE"));
    // the running program is told when the new address counts
    EXPECT_EQ(m_messages, QStringList{CNetworkSetupDlg::NextStartText()});
    EXPECT_TRUE(CNetworkSetupDlg::NextStartText().contains(QStringLiteral("下次启动")));

    // the same address again changes nothing: nothing to say
    m_messages.clear();
    CNetworkSetupDlg again;
    again.OnInitDialog();
    again.OnOK();
    EXPECT_EQ(again.result(), int(QDialog::Accepted));
    EXPECT_TRUE(m_messages.isEmpty()) << m_messages.join(QLatin1Char('|')).toStdString();
}

// 界面设置 without a "Config.txt" opens on the bar in use, the edition's built-in layout:
// 返回 writes nothing, and an item added is saved with all the others.
TEST_F(PeripheryDlgTest, LayoutSetupOpensOnTheBarInUse)
{
    g_nRights = RIGHTS_ADMIN;
    // Kept for the end of the test, since the edition is a global that other tests read.
    const int edition = theApp.m_bTradingEdition;
    const QString config = m_home.File(QStringLiteral("Config.txt"));
    // Flattens a layout to a list that can be compared: a folder gives its bare name, an item its
    // text behind one space. A folder A with items b and c gives "A", " b", " c".
    const auto captions = [](const OutbarLayout& layout) {
        QStringList out;
        for (const OutbarLayoutFolder& f : layout.folders) {
            out << f.name;
            for (const OutbarLayoutItem& i : f.items)
                out << QStringLiteral(" ") + i.text;
        }
        return out;
    };
    for (int trading : {1, 0}) {
        SCOPED_TRACE(trading);
        theApp.m_bTradingEdition = trading;
        // The round before saved a "Config.txt"; it has to go, or this edition would open on that
        // layout instead of the built-in one.
        QFile::remove(config);
        const QStringList inUse = captions(OutbarLayoutRules::BuiltInLayout(trading != 0, theApp.m_strCompany));
        ASSERT_FALSE(inUse.isEmpty());
        QString shown;
        QStringList previewRoots;
        // The hook stands in for the operator: it runs in place of the modal box, notes the text
        // and the preview's top level, and answers with 返回. The hook in force before is kept for
        // restoring.
        auto old = CTreeTextEditDlg::SetModalHook([&](CTreeTextEditDlg& d) {
            shown = d.Edit()->toPlainText();
            for (int i = 0; i < d.m_wndTree->topLevelItemCount(); ++i)
                previewRoots << d.m_wndTree->topLevelItem(i)->text(0);
            return int(IDCANCEL);
        });
        CNetworkSetupDlg dlg;
        dlg.OnInitDialog();
        dlg.OnLayoutSetup();
        // The text shown is parsed back before comparing, so the check is on folders and items and
        // not on the exact layout of the text.
        EXPECT_EQ(captions(OutbarLayoutRules::ParseLayoutLines(shown.split(QLatin1Char('\n')))), inUse);
        // the preview shows every folder of the bar, not only the first
        QStringList folders;
        for (const OutbarLayoutFolder& f : OutbarLayoutRules::BuiltInLayout(trading != 0, theApp.m_strCompany).folders)
            folders << f.name;
        EXPECT_EQ(previewRoots, folders);
        EXPECT_FALSE(QFileInfo::exists(config)) << "返回 writes nothing";
        // The hook returned here is the cancelling one above, so it is ignored; old already holds
        // the one to restore.
        CTreeTextEditDlg::SetModalHook([&](CTreeTextEditDlg& d) {
            // The leading space makes the new line an item, so it joins the last folder. It is
            // therefore expected at the very end of the list.
            d.SetEditText(d.Edit()->toPlainText() + QStringLiteral("\n 我的查询"));
            return int(IDOK);
        });
        dlg.OnLayoutSetup();
        // Restored before the check, so that no later test runs into a hook whose captured locals
        // are gone.
        CTreeTextEditDlg::SetModalHook(old);
        EXPECT_EQ(captions(OutbarLayoutRules::ParseLayoutLines(TextFile::ReadLines(config))),
                  inUse + QStringList{QStringLiteral(" 我的查询")});
    }
    theApp.m_bTradingEdition = edition;
    QFile::remove(config);
}

TEST_F(PeripheryDlgTest, NetworkSettingsAtStartUpNeedNoLogin)
{
    // No user marks the start-up: the box sets m_bStartup in its constructor, and saving then asks
    // for no rights, even with g_nRights at 0.
    theApp.m_strUser.clear();
    g_nRights = 0;
    CNetworkSetupDlg dlg;
    EXPECT_TRUE(dlg.m_bStartup);
    dlg.OnInitDialog();
    dlg.ServerEdit()->setText(QStringLiteral("dbhost"));
    dlg.OnOK();
    EXPECT_EQ(dlg.result(), int(QDialog::Accepted));
    EXPECT_EQ(m_home.ReadBytes(QStringLiteral("服务器IP.txt")), QByteArray("dbhost"));
    EXPECT_TRUE(m_messages.isEmpty()) << "the start-up tries the address at once";
}

TEST_F(PeripheryDlgTest, AboutBoxShowsNameAndVersion)
{
    CAboutDlg dlg;
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("关于本软件"));
    QStringList texts;
    // The labels are there without OnInitDialog, so the constructor alone builds this box.
    for (QLabel* l : dlg.findChildren<QLabel*>())
        texts << l->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("Melcor专版")));
    EXPECT_TRUE(texts.contains(CAboutDlg::VersionText()));
    EXPECT_TRUE(CAboutDlg::VersionText().contains(QRegularExpression(QStringLiteral("\\d+\\.\\d+"))));
}

TEST_F(PeripheryDlgTest, ChatSendsShowsNewRowsAndShowAllStopsSending)
{
    Db().Execute(QStringLiteral("INSERT INTO 用户密码 (用户名, 密码, 权限, 备注) VALUES ('李四', '', '1', '在线')"));
    // Three days old and addressed to everyone: too old for the normal view, but found again by
    // the show-all box further down.
    Db().Execute(QStringLiteral("INSERT INTO 聊天记录 (时间, 发方, 收方, 方式, 内容) VALUES (?, '李四', '大家', '公开', 'old')"),
                 {QDateTime::currentDateTime().addDays(-3)});
    CChatDlg dlg;
    ASSERT_TRUE(dlg.OnInitDialog());
    EXPECT_TRUE(dlg.Timer().isActive());
    EXPECT_EQ(dlg.Timer().interval(), 3000);
    EXPECT_EQ(dlg.ReceiverBox()->itemText(0), QStringLiteral("大家"));
    EXPECT_EQ(dlg.ReceiverBox()->currentText(), QStringLiteral("大家"));
    // Index 1, right after 大家; the selection by index below relies on it.
    EXPECT_EQ(dlg.ReceiverBox()->findText(QStringLiteral("李四")), 1);
    EXPECT_FALSE(dlg.MessagePane()->toPlainText().contains(QStringLiteral("old")));

    dlg.ReceiverBox()->setCurrentIndex(1);
    dlg.PrivateBox()->setChecked(true);
    // Quotes have to reach the table and come back as plain text, unchanged.
    dlg.InputBox()->setPlainText(QStringLiteral("it's 'quoted'"));
    Key(dlg.InputBox(), Qt::Key_Return); // Enter sends
    EXPECT_TRUE(dlg.InputBox()->toPlainText().isEmpty());
    EXPECT_EQ(Db().QueryValue(QStringLiteral("SELECT 内容 FROM 聊天记录 WHERE 收方='李四' AND 方式='私聊'")).toString(),
              QStringLiteral("it's 'quoted'"));
    // Called by hand: no event loop runs here, so the 3000 ms timer would not fire by itself.
    dlg.OnTimer();
    EXPECT_TRUE(dlg.MessagePane()->toPlainText().contains(QStringLiteral("张三对李四说[")));
    EXPECT_TRUE(dlg.MessagePane()->toPlainText().contains(QStringLiteral("  it's 'quoted'")));
    // A second pass with no new row must add nothing, so the pane has to remember what it has
    // already shown.
    dlg.OnTimer();
    EXPECT_EQ(dlg.MessagePane()->toPlainText().count(QStringLiteral("quoted")), 1) << "a row is shown once";

    // One character past 50: the text is refused and stays in the input box, so the operator can
    // shorten it.
    dlg.InputBox()->setPlainText(QString(51, QLatin1Char('x')));
    dlg.OnOK();
    EXPECT_EQ(m_messages.size(), 1) << "too long: refused with a message";
    EXPECT_EQ(dlg.InputBox()->toPlainText().size(), 51) << "the text stays";

    // click() toggles the box and runs its handler. The full history appears at once, while
    // sending and the timer stop until the box is cleared.
    dlg.ShowAllBox()->click();
    EXPECT_FALSE(dlg.SendButton()->isEnabled());
    EXPECT_FALSE(dlg.Timer().isActive());
    EXPECT_TRUE(dlg.MessagePane()->toPlainText().contains(QStringLiteral("old")));
    dlg.ShowAllBox()->click();
    EXPECT_TRUE(dlg.SendButton()->isEnabled());
    EXPECT_TRUE(dlg.Timer().isActive());
    // The next refresh fills the pane with recent rows only, so the three-day-old one disappears
    // again.
    dlg.OnTimer();
    EXPECT_FALSE(dlg.MessagePane()->toPlainText().contains(QStringLiteral("old"))) << "back to the recent ones";
}

// Pictures of the four boxes for a person to look at; run under a virtual X server with
// VENDARON_SHOTS naming the folder (scripts/screenshot-periphery.sh).
TEST_F(PeripheryDlgTest, DISABLED_SavesPicturesOfTheBoxes)
{
    const QString dir = QString::fromLocal8Bit(qgetenv("VENDARON_SHOTS"));
    ASSERT_FALSE(dir.isEmpty()) << "VENDARON_SHOTS names the folder";
    QDir().mkpath(dir);
    // Shows a box, lets it settle, checks that its texts are drawn, and saves the picture under
    // the given name.
    auto shoot = [&](QDialog& dlg, const QString& name) {
        dlg.show();
        dlg.raise();
        // Several rounds, then 300 ms of a real event loop: painting can post further events, and
        // a grab taken too early could miss them.
        for (int i = 0; i < 20; ++i)
            QApplication::processEvents();
        QEventLoop loop;
        QTimer::singleShot(300, &loop, &QEventLoop::quit);
        loop.exec();
        {
            const QImage shot = dlg.grab().toImage();
            EXPECT_TRUE(OnScreen::ShowsItsTexts(shot, &dlg)) << "the box's texts are drawn";
            EXPECT_TRUE(shot.save(dir + QLatin1Char('/') + name)) << name.toStdString();
        }
        dlg.hide();
    };
    m_home.WriteBytes(QStringLiteral("服务器IP.txt"), QByteArray("192.168.1.10"));
    m_home.WriteBytes(QStringLiteral("Info.txt"), QByteArray("\xCA\xBE\xC0\xFD\xBC\xD2\xBE\xDF"));
    // The literal is split before the 1, because a hex escape takes every hex digit that follows
    // and would read \xB71 as one value.
    m_home.WriteBytes(QStringLiteral("公司地址.txt"), QByteArray("\xD2\xBB\xC2\xB7" "1\xBA\xC5\r\n\xB6\xFE\xC2\xA5"));
    Db().Execute(QStringLiteral("INSERT INTO 用户密码 (用户名, 密码, 权限, 备注) VALUES ('李四', '', '1', '在线')"));
    // One time for all three messages, set 120, 60 and 0 seconds back: their order is fixed and
    // they are recent enough to be shown.
    const QDateTime now = QDateTime::currentDateTime();
    Db().Execute(QStringLiteral("INSERT INTO 聊天记录 (时间, 发方, 收方, 方式, 内容) VALUES (?, '李四', '大家', '公开', ?)"),
                 {now.addSecs(-120), QStringLiteral("下午三点盘点一号库")});
    Db().Execute(QStringLiteral("INSERT INTO 聊天记录 (时间, 发方, 收方, 方式, 内容) VALUES (?, '李四', '张三', '私聊', ?)"),
                 {now.addSecs(-60), QStringLiteral("张三，明天的货单放在你桌上了")});
    Db().Execute(QStringLiteral("INSERT INTO 聊天记录 (时间, 发方, 收方, 方式, 内容) VALUES (?, '张三', '李四', '私聊', ?)"),
                 {now, QStringLiteral("收到，谢谢！")});
    {
        // Each box lives in its own block and is gone before the next one is pictured.
        CNetworkSetupDlg dlg;
        dlg.OnInitDialog();
        shoot(dlg, QStringLiteral("network-setup.png"));
    }
    {
        CCompanyInfoDlg dlg;
        ASSERT_TRUE(dlg.OnInitDialog());
        shoot(dlg, QStringLiteral("company-info.png"));
    }
    {
        CAboutDlg dlg;
        shoot(dlg, QStringLiteral("about.png"));
    }
    {
        CChatDlg dlg;
        dlg.OnInitDialog();
        // Left unsent, so the picture shows text in the input box as well as messages in the pane.
        dlg.InputBox()->setPlainText(QStringLiteral("下班前把单据交给我"));
        shoot(dlg, QStringLiteral("chat.png"));
    }
}

} // namespace
