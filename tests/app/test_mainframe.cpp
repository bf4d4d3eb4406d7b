// The main window: the outlook-bar column around screens, the menu commands, progress,
// the exit sequence with its settings copies, the operator files at creation, the title.
#include "admin/AdminCommands.h"
#include "ScreenDescription.h"

#include "app/CompanyInfoDlg.h"
#include "app/MainFrame.h"
#include "app/OutbarCtrl.h"
#include "app/ProgStatusBar.h"
#include "app/ColorButton.h"
#include "app/VendaronView.h"
#include "purchasing/PurchaseDlg.h"
#include "sales/SalesDlg.h"
#include "core/FreeMemory.h"
#include "core/Manual.h"
#include "core/OutbarLayout.h"
#include "core/Rights.h"
#include "core/OperatorFiles.h"
#include "common/Placeholder.h"
#include "common/FontFileStyle.h"
#include "core/Progress.h"
#include "core/TextFile.h"
#include "core/WindowTitle.h"
#include "db/DbErrors.h"
#include "support/AppFixture.h"

#include <QAction>
#include <QCheckBox>
#include <QPushButton>
#include <QSplitter>
#include <QColorDialog>
#include <QFontDialog>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QSet>
#include <QProgressBar>

#include <memory>

namespace {

// Each test runs the real main window on the test database and a home folder of its own. The
// operator is 李四, online beside 张三 and 王五. SetUp builds no window: Frame() does so at its first
// call, so a test sets rights, account set and home files before it. Screens end at once through
// SetModalRunner, and message boxes are collected in m_messages.
class MainFrameTest : public AppFixture {
protected:
    void SetUp() override
    {
        // The base fixture comes first, since the rows below go into its database.
        AppFixture::SetUp();
        theApp.m_strUser = QStringLiteral("李四");
        // The table is created here only when the base fixture's set does not have it yet.
        if (!Db().TableExists(QStringLiteral("用户密码")))
            Db().Execute(QStringLiteral("CREATE TABLE 用户密码 (用户名 VARCHAR(255), 密码 VARCHAR(255), "
                                        "权限 VARCHAR(255), 备注 VARCHAR(255), 登录日期 DATETIME)"));
        // Three operators and not one: the exit tests must see that 李四 goes offline while the rows
        // of 张三 and 王五 stay as they are.
        for (const char* name : {"张三", "李四", "王五"})
            Db().Execute(QStringLiteral("INSERT INTO 用户密码 (用户名, 密码, 权限, 备注) VALUES (?, '', '1', '在线')"),
                         {QString::fromUtf8(name)});
    }
    void TearDown() override
    {
        // The window holds a reference to theApp and works on its connection, so it is destroyed
        // before the base fixture takes those down. The set prefix is cleared because an exit test
        // leaves "2010" in theApp, which outlives the test.
        m_frame.reset();
        theApp.m_strSetPrefix.clear();
        AppFixture::TearDown();
    }

    // Builds the window at the first call and returns the same one afterwards. Creation already
    // chooses the layout by g_nRights and copies the operator's files, so a later change of these
    // needs m_frame.reset() and another call to take effect.
    CMainFrame& Frame()
    {
        if (!m_frame) {
            m_frame = std::make_unique<CMainFrame>(theApp);
            m_frame->resize(1000, 700);
            // The window is really shown, because isVisible() of the progress bar and panes is
            // true only inside a visible window. The columns are set once the size is known: the
            // navigation column takes a fifth of the width, 200 of 1000 pixels.
            m_frame->show();
            m_frame->SetInitialColumns();
        }
        return *m_frame;
    }

    // Reads the 备注 column, which holds 在线 or 离线 for the operator.
    QString Remark(const char* user)
    {
        return Db().QueryValue(QStringLiteral("SELECT 备注 FROM 用户密码 WHERE 用户名=?"), {QString::fromUtf8(user)})
            .toString();
    }

    void WriteSettingsFiles()
    {
        // Each file's text carries the file's own name, so a copy made from the wrong source
        // differs and SameContent notices it. The two font files below differ in their fill letter
        // for the same reason.
        for (const QString& x : OperatorFiles::SetSettingsFiles())
            TextFile::WriteText(m_home.File(x), QStringLiteral("内容 ") + x);
        TextFile::WriteText(m_home.File(QStringLiteral("当前用户.txt")), QStringLiteral("李四"));
        m_home.WriteBytes(QStringLiteral("字体.dat"), QByteArray(68, 'T'));
        m_home.WriteBytes(QStringLiteral("字体2.dat"), QByteArray(68, 'B'));
    }

    // The names of the files of the home folder that hold the given content.
    bool SameContent(const QString& a, const QString& b) const
    {
        // The copy's existence is asked first, so a copy that was not made fails the check
        // whatever the source holds.
        return QFileInfo::exists(m_home.File(b)) && m_home.ReadBytes(a) == m_home.ReadBytes(b);
    }

    std::unique_ptr<CMainFrame> m_frame;
};

} // namespace

// ---- The outlook-bar column -----------------------------------------------------------------

TEST_F(MainFrameTest, OutBarColumnIsOnePixelWhileAScreenRunsAndAsWideAsBeforeAfter)
{
    CMainFrame& frame = Frame();
    const int before = frame.OutBarColumnWidth();
    EXPECT_EQ(before, frame.width() / 5);
    QList<int> during;
    QStringList screens;
    // The runner stands in for the modal loop: it is called with the screen already built and the
    // column already narrowed, notes both and returns as if the operator had cancelled. What is
    // measured after OpenScreen is then the restored column.
    frame.SetModalRunner([&](QDialog& dlg) {
        during << frame.OutBarColumnWidth();
        screens << DescribeScreen(&dlg);
        return int(QDialog::Rejected);
    });

    frame.OpenScreen(QStringLiteral("库存"));
    EXPECT_EQ(during, QList<int>{OUTBAR_COLUMN_NARROW});
    EXPECT_EQ(screens, QStringList{QStringLiteral("CStockDlg")});
    EXPECT_EQ(frame.OutBarColumnWidth(), before);
    EXPECT_EQ(frame.OutBar()->width(), before);

    // a width the operator gave the column stays, screen after screen; a column that was a
    // sliver before the screen comes back at 150 pixels
    for (int width : {230, 230, OUTBAR_COLUMN_NARROW}) {
        frame.findChild<QSplitter*>()->setSizes({width, frame.width() - width});
        // The width is read back instead of taken from the list, because a QSplitter fits the
        // wanted sizes to its handle and the minimum sizes of its parts. The expectation follows
        // from what the column really got: 230 comes back as given, the narrow width as
        // OUTBAR_COLUMN_WIDE.
        const int given = frame.OutBarColumnWidth();
        frame.OpenScreen(QStringLiteral("库存"));
        EXPECT_EQ(frame.OutBarColumnWidth(), given > OUTBAR_COLUMN_NARROW ? given : OUTBAR_COLUMN_WIDE) << width;
    }
}

// A closed screen's memory goes back to the system (what the allocator kept of its lists and
// reads), given back beside the window, after a screen of the navigation bar as after one of
// the menu.
TEST_F(MainFrameTest, AClosedScreenGivesItsFreeMemoryBackBesideTheWindow)
{
    CMainFrame& frame = Frame();
    frame.SetModalRunner([](QDialog&) { return int(QDialog::Rejected); });
    // Runs one closing and tells whether the count of give-backs rose afterwards. The count must
    // still be unchanged when the closing returns, which shows that the work was not done on the
    // window's time.
    const auto givenBackAfter = [](const std::function<void()>& close) {
        const int before = FreeMemory::TimesGivenBack();
        close();
        EXPECT_EQ(FreeMemory::TimesGivenBack(), before); // the window did not wait for it
        const QDeadlineTimer hangGuard(10000);
        // The loop sleeps and handles no events, so the count can rise here only through another
        // thread; work queued to the window's own event loop would run into the ten-second guard
        // and make the result false.
        while (FreeMemory::TimesGivenBack() == before && !hangGuard.hasExpired())
            QThread::msleep(5);
        return FreeMemory::TimesGivenBack() > before;
    };
    EXPECT_TRUE(givenBackAfter([&] { frame.OpenScreen(QStringLiteral("库存")); }));
    EXPECT_TRUE(givenBackAfter([&] { frame.OpenScreen(QStringLiteral("出入库查询")); }));
    EXPECT_TRUE(givenBackAfter([&] { frame.OnCommand(ID_SALES); }));
}

TEST_F(MainFrameTest, UnknownCaptionOpensNothingAndLeavesTheColumnAsItWas)
{
    CMainFrame& frame = Frame();
    const int before = frame.OutBarColumnWidth();
    // The test means something only if the column's width differs from the width a sliver is
    // widened to. At 200 against 150 pixels, an unknown caption that narrowed and then reset the
    // column would show.
    ASSERT_NE(before, OUTBAR_COLUMN_WIDE);
    int runs = 0;
    frame.SetModalRunner([&](QDialog&) { return ++runs; });
    // The caption ends in a space and matches no screen. The runner would count any dialog opened;
    // the column must not even pass through narrow and back to another width.
    frame.OpenScreen(QStringLiteral("仓库 "));
    EXPECT_EQ(runs, 0);
    EXPECT_TRUE(m_messages.isEmpty());
    EXPECT_EQ(frame.OutBarColumnWidth(), before);
}

TEST_F(MainFrameTest, AdministrationCaptionRunsItsCommandBetweenNarrowingAndWidening)
{
    CMainFrame& frame = Frame();
    const int before = frame.OutBarColumnWidth();
    int width = -1;
    // This hook replaces the plain collecting of messages, because the column must be measured
    // while the box is up. The width starts at -1, so the test also fails if no box comes at all.
    SetMessageBoxHook([&](const QString& text, unsigned) {
        m_messages << text;
        width = frame.OutBarColumnWidth();
        return IDOK;
    });
    // Without rights the restore command stops at its refusal. That gives a box in the middle of
    // the command, between narrowing and widening, and no data is touched.
    g_nRights = 0;
    frame.OpenScreen(QStringLiteral("数据恢复"));
    EXPECT_EQ(m_messages, QStringList{QStringLiteral("无此操作权限!")});
    EXPECT_EQ(width, OUTBAR_COLUMN_NARROW);
    EXPECT_EQ(frame.OutBarColumnWidth(), before);
}

// ---- Menu commands ----------------------------------------------------------------------

TEST_F(MainFrameTest, MenuCommandsOpenTheirScreensInTheScreenPattern)
{
    // The expected text is what DescribeScreen gives: the class name, then the members that set
    // the screen up as name=value, with nothing after the sign for an empty one.
    struct Case {
        int id;
        const char* expected;
    };
    // Several commands share a class and differ only in these members. Four open COrderQueryDlg,
    // and 进货查询 and 应付帐款 even read the same line table, 进货明细, so only m_strMode tells them apart; a
    // check of the class alone would let them be exchanged.
    const Case cases[] = {
        {ID_PRODUCTS, "CProductCatalogDlg"},
        {ID_SUPPLIERS, "CBasicDataDlg m_strTable=供应商"},
        {ID_CUSTOMERS, "CBasicDataDlg m_strTable=客户"},
        {ID_EMPLOYEES, "CBasicDataDlg m_strTable=员工"},
        {ID_PURCHASE, "CPurchaseDlg m_strMode=进货单 m_strSplitCode= m_strSplitName="},
        {ID_PURCHASE_QUERY, "COrderQueryDlg m_strMode=进货查询 m_strLineTable=进货明细"},
        {ID_PURCHASE_RETURN, "CSlipQueryDlg m_strMode=进货单查询 m_strHeadTable=进货单 m_strFilter="},
        {ID_PURCHASE_SETTLE, "COrderQueryDlg m_strMode=应付帐款 m_strLineTable=进货明细"},
        {ID_SALES, "CSalesDlg m_strMode=销售单 m_strEditCode="},
        {ID_SALES_QUERY, "COrderQueryDlg m_strMode=销售查询 m_strLineTable=销货明细"},
        {ID_SALES_RETURN, "CSlipQueryDlg m_strMode=销售单查询 m_strHeadTable=销货单 m_strFilter="},
        {ID_SALES_SETTLE, "COrderQueryDlg m_strMode=应收帐款 m_strLineTable=销货明细"},
        {ID_STOCK, "CStockDlg"},
        {ID_FINANCE, "CFinanceLedgerDlg"},
        {ID_FIXED_ASSETS, "CSimpleTableDlg m_strTable=固定资产"},
    };
    CMainFrame& frame = Frame();
    const int before = frame.OutBarColumnWidth();
    for (const Case& c : cases) {
        QString seen;
        int width = -1;
        // The runner is set again in each pass since it captures that pass's seen and width. Both
        // start empty, so a command that opens nothing cannot pass with the result of the one
        // before.
        frame.SetModalRunner([&](QDialog& dlg) {
            seen = DescribeScreen(&dlg);
            width = frame.OutBarColumnWidth();
            EXPECT_EQ(dlg.parentWidget(), &frame) << c.id;
            return int(QDialog::Rejected);
        });
        QAction* action = frame.CommandAction(c.id);
        ASSERT_NE(action, nullptr) << c.id;
        action->trigger();
        EXPECT_EQ(seen, QString::fromUtf8(c.expected)) << c.id;
        EXPECT_EQ(width, OUTBAR_COLUMN_NARROW) << c.id;
        EXPECT_EQ(frame.OutBarColumnWidth(), before) << c.id;
    }
}

TEST_F(MainFrameTest, CompanyCommandTakesTheTitleBackAfterOkWithoutNarrowing)
{
    CMainFrame& frame = Frame();
    theApp.m_strCompany = QStringLiteral("旧公司");
    const int before = frame.OutBarColumnWidth();
    QString shown;
    int width = -1;
    int answer = QDialog::Rejected;
    int runs = 0;
    // The cast is unchecked and holds only because the company command is the one command run
    // here. The runner types the new name every time and returns answer, so the same input is
    // first cancelled, leaving 旧公司, and then accepted, giving 新公司.
    frame.SetModalRunner([&](QDialog& dlg) {
        auto& company = static_cast<CCompanyInfoDlg&>(dlg);
        ++runs;
        shown = company.m_strCompanyName;
        width = frame.OutBarColumnWidth();
        company.m_strCompanyName = QStringLiteral("新公司");
        return answer;
    });
    // only the administrator may open it
    g_nRights = 0;
    frame.OnCommand(ID_COMPANY_INFO);
    EXPECT_EQ(runs, 0);
    EXPECT_TRUE(m_messages.contains(QStringLiteral("无此操作权限!")));
    g_nRights = RIGHTS_ADMIN;
    frame.OnCommand(ID_COMPANY_INFO);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(shown, QStringLiteral("旧公司"));
    // Unlike the screens in the test above, this dialog leaves the navigation column at its full
    // width.
    EXPECT_EQ(width, before);
    EXPECT_EQ(theApp.m_strCompany, QStringLiteral("旧公司"));
    answer = QDialog::Accepted;
    frame.OnCommand(ID_COMPANY_INFO);
    EXPECT_EQ(theApp.m_strCompany, QStringLiteral("新公司"));
    // theApp is shared with the tests that follow, so the company name is not left behind.
    theApp.m_strCompany.clear();
}

TEST_F(MainFrameTest, AdministrationMenuCommandsRunTheirCommands)
{
    CMainFrame& frame = Frame();
    g_nRights = 0;
    // The messages are cleared in each pass, so the comparison sees exactly one refusal per
    // command and nothing from the command before.
    for (int id : {ID_COMPACT, ID_RESTORE, ID_CLEAR_DATA}) {
        m_messages.clear();
        ASSERT_NE(frame.CommandAction(id), nullptr) << id;
        frame.CommandAction(id)->trigger();
        EXPECT_EQ(m_messages, QStringList{QStringLiteral("无此操作权限!")}) << id;
    }
    // the backup is every operator's: its file dialog comes (cancelled here)
    QStringList asked;
    // The chooser notes whether it was asked to save or open and which name was proposed. The
    // empty path it returns counts as a cancelled dialog, so no backup is written. g_nRights is
    // still 0, which is what shows that the backup asks for no right.
    AdminFileChooser() = [&asked](bool save, const QString& initial) {
        asked << (save ? QStringLiteral("save ") : QStringLiteral("open ")) + initial;
        return QString();
    };
    m_messages.clear();
    frame.CommandAction(ID_BACKUP)->trigger();
    // The chooser captures the local list by reference. It is taken out before the first ASSERT,
    // which could leave the test early and with the chooser still in place.
    AdminFileChooser() = {};
    EXPECT_TRUE(m_messages.isEmpty());
    ASSERT_EQ(asked.size(), 1);
    // a server set's copy is the server's archive, proposed beside the day's copies
    const bool server = theApp.m_pConnection->IsServer();
    // Only the beginning is compared, up to the opening bracket, because the rest of the name
    // varies. A server set is proposed in the data folder, a file set in the program folder, each
    // with its own wording.
    EXPECT_TRUE(asked[0].startsWith(QStringLiteral("save ")
                                    + (server ? theApp.m_strDataDir + QStringLiteral("Qelvo服务器备份(")
                                              : theApp.m_strAppDir + QStringLiteral("Qelvo备份("))))
        << asked[0].toStdString();
}

TEST_F(MainFrameTest, ToolbarAndMenuCarryTheCommandIds)
{
    CMainFrame& frame = Frame();
    const int ids[] = {ID_COMPANY_INFO, ID_USER_RIGHTS, ID_CHANGE_PASSWORD, ID_NETWORK_SETUP, ID_PRODUCTS,
                       ID_SUPPLIERS, ID_CUSTOMERS, ID_EMPLOYEES, ID_COMPACT, ID_BACKUP, ID_RESTORE,
                       ID_CLEAR_DATA, ID_TITLE_FONT, ID_BUTTON_FONT, ID_DEFAULT_PRINTER, ID_APP_EXIT,
                       ID_PURCHASE, ID_PURCHASE_QUERY, ID_PURCHASE_RETURN, ID_PURCHASE_SETTLE, ID_SALES,
                       ID_SALES_QUERY, ID_SALES_RETURN, ID_SALES_SETTLE, ID_STOCK, ID_FINANCE,
                       ID_FIXED_ASSETS, ID_ABOUT, ID_MANUAL, ID_CHAT};
    for (int id : ids) {
        QAction* a = frame.CommandAction(id);
        ASSERT_NE(a, nullptr) << id;
        // The action carries its id as data, so looking an action up by id and reading the id back
        // must agree; an action registered under a wrong id fails here.
        EXPECT_EQ(a->data().toInt(), id);
    }
    EXPECT_EQ(frame.CommandAction(ID_STOCK)->text(), QStringLiteral("库存"));
    // An id that belongs to no command is answered with false and not swallowed.
    EXPECT_FALSE(frame.OnCommand(12345));
}

// ---- Progress ------------------------------------------------------------------------------

TEST_F(MainFrameTest, ProgressReportedByAnyScreenShowsAndHidesTheBar)
{
    CMainFrame& frame = Frame();
    QProgressBar* bar = frame.StatusBar()->ProgressBar();
    // A report of 0 means no progress. It comes first here to show that it does not bring up a bar
    // that was hidden, then again after 37 to show that it takes the bar away.
    ReportProgress(0);
    EXPECT_FALSE(bar->isVisible());
    ReportProgress(37);
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->value(), 37);
    // The bar lies exactly over the online operators' pane, so a bar left standing would hide the
    // names.
    EXPECT_EQ(bar->geometry(), frame.StatusBar()->PaneWidget(CProgStatusBar::PaneOnline)->geometry());
    ReportProgress(0);
    EXPECT_FALSE(bar->isVisible());
}

// A screen closed while it filled its list (its last report not 0) leaves no bar over the
// online operators' pane: the pane shows the operators again.
TEST_F(MainFrameTest, AScreenClosedDuringItsListLeavesTheOperatorsPaneShown)
{
    CMainFrame& frame = Frame();
    QProgressBar* bar = frame.StatusBar()->ProgressBar();
    ASSERT_TRUE(frame.StatusBar()->PaneText(CProgStatusBar::PaneOnline).contains(QStringLiteral("李四")));
    frame.SetModalRunner([&](QDialog&) {
        ReportProgress(3); // the list is being filled …
        EXPECT_TRUE(bar->isVisible());
        return int(QDialog::Rejected); // … and the screen is closed
    });
    // The first caption opens a screen that ends at 3 percent, so hiding the bar is left to
    // OpenScreen. The second matches no screen and the runner is not called; the bar must stay
    // hidden and the pane shown on that path too.
    for (const char* caption : {"库存", "仓库 "}) {
        frame.OpenScreen(QString::fromUtf8(caption));
        EXPECT_FALSE(bar->isVisible()) << caption;
        EXPECT_TRUE(frame.StatusBar()->PaneWidget(CProgStatusBar::PaneOnline)->isVisible());
        EXPECT_TRUE(frame.StatusBar()->PaneText(CProgStatusBar::PaneOnline).contains(QStringLiteral("李四")));
    }
}

// An operator's name is shown as it is: text that looks like markup is not rendered.
TEST(ProgStatusBar, PanesShowTextsAsTheyAre)
{
    CProgStatusBar bar;
    const QString plain = QStringLiteral("在线用户: 张三");
    const QString marked = QStringLiteral("<h1>张三</h1><img src=\"x.png\">");
    for (int pane = 0; pane < CProgStatusBar::PaneCount; ++pane) {
        bar.SetPaneText(pane, plain);
        // The height of the plain text is taken from the same pane just before the marked text is
        // set, so font and margins are equal and a difference could only come from rendered
        // markup.
        const int plainHeight = bar.PaneWidget(pane)->sizeHint().height();
        bar.SetPaneText(pane, marked);
        QLabel* label = bar.PaneWidget(pane);
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << pane;
        EXPECT_EQ(bar.PaneText(pane), marked) << pane;
        // a heading would make the pane taller
        EXPECT_EQ(label->sizeHint().height(), plainHeight) << pane;
        // The pane must offer room for the whole text with its tags, as they are now ordinary
        // characters. A rendered text would need only the width of the name.
        EXPECT_GE(label->sizeHint().width(), label->fontMetrics().horizontalAdvance(marked)) << pane;
    }
}

// ---- Exit ----------------------------------------------------------------------------------

TEST_F(MainFrameTest, ExitAnsweredNoKeepsTheOperatorOnlineAndTheWindowOpen)
{
    WriteSettingsFiles();
    CMainFrame& frame = Frame();
    // IDNO is what the fixture answers to the question. The exit must then stop before its first
    // step: the checks below look at the database row, the window, and one copy each of the set's
    // and the operator's files.
    m_nAnswer = IDNO;
    frame.OnCommand(ID_APP_EXIT);
    EXPECT_EQ(m_messages, QStringList{QStringLiteral("确实要退出吗？")});
    EXPECT_EQ(Remark("李四"), QStringLiteral("在线"));
    EXPECT_TRUE(frame.isVisible());
    EXPECT_FALSE(QFileInfo::exists(m_home.File(QStringLiteral("QelvoInfo.txt"))));
    EXPECT_FALSE(QFileInfo::exists(m_home.File(QStringLiteral("李四字体.dat"))));
}

TEST_F(MainFrameTest, ExitAnsweredYesMarksOfflineAndStoresTheCopiesOfTheAccountSet)
{
    // One row per kind of account set. The default set has no prefix and its copies are named
    // Qelvo…; a named set uses its own prefix and makes no copy of 当前用户.txt.
    struct Case {
        const char* prefix;
        const char* storedPrefix; // the prefix after the exit
        const char* copyPrefix;   // name part of the set's copies
        bool copiesOperator;      // "当前用户.txt" → "Qelvo当前用户.txt"
    };
    // The second prefix carries a space and a line end, as text read from a file may. The exit
    // must trim it before it builds names: "2010 \r\n" becomes "2010", Info.txt is stored as
    // 2010Info.txt, and theApp keeps the trimmed form.
    const Case cases[] = {
        {"", "", "Qelvo", true},
        {"2010 \r\n", "2010", "2010", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.copyPrefix);
        WriteSettingsFiles();
        theApp.m_strSetPrefix = QString::fromUtf8(c.prefix);
        // The first pass leaves 李四 offline. All rows are set online again, so that 离线 after the
        // second exit is the work of that exit.
        Db().Execute(QStringLiteral("UPDATE 用户密码 SET 备注='在线'"));
        // The exit has closed the former window, so each case starts with a new one, built after
        // the prefix is set.
        m_frame.reset();
        CMainFrame& frame = Frame();
        m_messages.clear();
        m_nAnswer = IDYES;
        frame.OnCommand(ID_APP_EXIT);

        EXPECT_EQ(m_messages, QStringList{QStringLiteral("确实要退出吗？")});
        EXPECT_EQ(Remark("李四"), QStringLiteral("离线"));
        EXPECT_EQ(Remark("张三"), QStringLiteral("在线"));
        EXPECT_EQ(Remark("王五"), QStringLiteral("在线"));
        EXPECT_FALSE(frame.isVisible());
        EXPECT_EQ(theApp.m_strSetPrefix, QString::fromUtf8(c.storedPrefix));
        const QString set = QString::fromUtf8(c.copyPrefix);
        for (const QString& x : OperatorFiles::SetSettingsFiles())
            EXPECT_TRUE(SameContent(x, set + x)) << x.toStdString();
        EXPECT_EQ(QFileInfo::exists(m_home.File(QStringLiteral("Qelvo当前用户.txt"))), c.copiesOperator);
        // Says something only for the named set: there must be no 2010当前用户.txt. For the default
        // set the right side of the condition is false, and the line above has already asked for
        // the copy.
        EXPECT_FALSE(QFileInfo::exists(m_home.File(set + QStringLiteral("当前用户.txt"))) && !c.copiesOperator);
        EXPECT_TRUE(SameContent(QStringLiteral("字体.dat"), QStringLiteral("李四字体.dat")));
        EXPECT_TRUE(SameContent(QStringLiteral("字体2.dat"), QStringLiteral("李四字体2.dat")));
        // Removes the copies of the default set before the next case. Otherwise the Qelvo当前用户.txt
        // of the first pass would still be there when the second expects none.
        for (const QString& f : QDir(m_home.Dir()).entryList(QDir::Files))
            if (f.startsWith(QLatin1String("Qelvo")) && f.endsWith(QLatin1String(".txt")))
                QFile::remove(m_home.File(f));
    }
}

TEST_F(MainFrameTest, CloseBoxStoresTheSameCopiesWithoutAsking)
{
    WriteSettingsFiles();
    CMainFrame& frame = Frame();
    // Closing by the window's own box asks nothing, yet must store what the exit command stores.
    // The prefix is empty here, so the copies are the Qelvo… ones, including 当前用户.txt.
    frame.close();
    EXPECT_TRUE(m_messages.isEmpty());
    for (const QString& x : OperatorFiles::SetSettingsFiles())
        EXPECT_TRUE(SameContent(x, QStringLiteral("Qelvo") + x)) << x.toStdString();
    EXPECT_TRUE(SameContent(QStringLiteral("当前用户.txt"), QStringLiteral("Qelvo当前用户.txt")));
    EXPECT_TRUE(SameContent(QStringLiteral("字体.dat"), QStringLiteral("李四字体.dat")));
    EXPECT_TRUE(SameContent(QStringLiteral("字体2.dat"), QStringLiteral("李四字体2.dat")));
}

TEST_F(MainFrameTest, ExitCopiesSkipMissingWorkingFilesAndOverwriteOldCopies)
{
    TextFile::WriteText(m_home.File(QStringLiteral("Info.txt")), QStringLiteral("新"));
    TextFile::WriteText(m_home.File(QStringLiteral("QelvoInfo.txt")), QStringLiteral("旧"));
    TextFile::WriteText(m_home.File(QStringLiteral("Qelvo消费类别.txt")), QStringLiteral("留"));
    // Called directly, without a window. Info.txt exists and replaces its old copy, so 旧 becomes
    // 新; 消费类别.txt has no working file, and its old copy must be left alone, not emptied or
    // deleted.
    OperatorFiles::StoreSettingsCopies(theApp);
    EXPECT_EQ(TextFile::ReadFirstLine(m_home.File(QStringLiteral("QelvoInfo.txt"))), QStringLiteral("新"));
    EXPECT_EQ(TextFile::ReadFirstLine(m_home.File(QStringLiteral("Qelvo消费类别.txt"))), QStringLiteral("留"));
}

// ---- Operator files at creation ---------------------------------------------------------------

TEST_F(MainFrameTest, CreationCopiesTheCommonLayoutAndTheOperatorsFonts)
{
    // The two kinds of file go in opposite directions at creation. The common Config.txt is copied
    // to 李四Config.txt, while 李四字体.dat is copied over the working 字体.dat, so the bytes 'w' give way
    // to 'u'. 李四 has no 字体2.dat copy, so no working file of that name may appear.
    TextFile::WriteLines(m_home.File(QStringLiteral("Config.txt")), {QStringLiteral("进货"), QStringLiteral("  进货")},
                         LineEnd::CrLf);
    m_home.WriteBytes(QStringLiteral("字体.dat"), QByteArray(68, 'w'));
    m_home.WriteBytes(QStringLiteral("李四字体.dat"), QByteArray(68, 'u'));
    Frame();
    EXPECT_TRUE(SameContent(QStringLiteral("Config.txt"), QStringLiteral("李四Config.txt")));
    EXPECT_EQ(m_home.ReadBytes(QStringLiteral("字体.dat")), QByteArray(68, 'u'));
    EXPECT_FALSE(QFileInfo::exists(m_home.File(QStringLiteral("字体2.dat"))));

    // an operator who has a layout copy keeps it
    TextFile::WriteLines(m_home.File(QStringLiteral("Config.txt")), {QStringLiteral("销售")}, LineEnd::CrLf);
    // The preparation runs a second time with a changed common layout. The operator's copy still
    // begins with 进货, so his own arrangement is not overwritten at the next start.
    OperatorFiles::PrepareOperatorFiles(theApp);
    EXPECT_EQ(TextFile::ReadFirstLine(m_home.File(QStringLiteral("李四Config.txt"))), QStringLiteral("进货"));
}

TEST_F(MainFrameTest, AnOperatorNameWithAPathSeparatorGetsNoOperatorCopies)
{
    TextFile::WriteText(m_home.File(QStringLiteral("Config.txt")), QStringLiteral("进货"));
    m_home.WriteBytes(QStringLiteral("字体.dat"), QByteArray(68, 'w'));
    // The name is used as the beginning of file names, and "../x" would lead out of the home
    // folder. No creation copies are made for it; the exit list may still hold the set's copies,
    // so there only the targets are checked for the name.
    theApp.m_strUser = QStringLiteral("../x");
    EXPECT_TRUE(OperatorFiles::CreationCopies(theApp).isEmpty());
    for (const auto& [from, to] : OperatorFiles::ExitCopies(theApp))
        EXPECT_FALSE(to.contains(QLatin1String("../x"))) << to.toStdString();
}

// ---- Title ---------------------------------------------------------------------------------

TEST_F(MainFrameTest, TitleNamesTheWarehouseAndTheOperator)
{
    // With a warehouse, its bracket stands between two single spaces. Without one the bracket is
    // left out and both spaces remain, which is why the second text has two.
    EXPECT_EQ(MainWindowTitle(QStringLiteral("一号库"), QStringLiteral("李四")),
              QStringLiteral("Melcor专用进销存 (当前仓库:一号库) 当前操作员:李四"));
    EXPECT_EQ(MainWindowTitle(QString(), QStringLiteral("李四")), QStringLiteral("Melcor专用进销存  当前操作员:李四"));
}

TEST_F(MainFrameTest, CreateMainWindowShowsTheFrameWithItsTitle)
{
    // The title is made when the window is created, so the warehouse is named before the call.
    theApp.m_strWarehouseName = QStringLiteral("一号库");
    ASSERT_TRUE(CreateMainWindow(theApp));
    CMainFrame* created = nullptr;
    // CreateMainWindow returns only success, so the window is looked for among the top-level
    // widgets; the visible one is taken, as hidden windows may be in that list too.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* f = qobject_cast<CMainFrame*>(w); f && f->isVisible())
            created = f;
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(created->windowTitle(), QStringLiteral("Melcor专用进销存 (当前仓库:一号库) 当前操作员:李四"));
    EXPECT_TRUE(created->isMaximized());
    EXPECT_FALSE(created->windowFlags() & Qt::WindowMaximizeButtonHint);
    created->close(); // deletes itself
    // The deletion is only posted, and no event loop runs at this point to carry it out.
    // Delivering it here destroys the window while the database and theApp are still in place.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    theApp.m_strWarehouseName.clear();
}

// ---- Outlook bar and home view ------------------------------------------------------------------

TEST_F(MainFrameTest, AnItemClickInTheOutBarOpensItsScreen)
{
    g_nRights = RIGHTS_ADMIN; // the built-in layout of the trading edition
    CMainFrame& frame = Frame();
    const int before = frame.OutBarColumnWidth();
    QStringList screens;
    QList<int> widths;
    frame.SetModalRunner([&](QDialog& dlg) {
        screens << DescribeScreen(&dlg);
        widths << frame.OutBarColumnWidth();
        return int(QDialog::Rejected);
    });
    // The item clicked next is 进货 only while folder 0 is open, so this is made sure of first.
    ASSERT_EQ(frame.OutBar()->Model().OpenFolder(), 0);
    frame.OutBar()->Model().ClickItem(0); // 进货
    EXPECT_EQ(screens, QStringList{QStringLiteral("CPurchaseDlg m_strMode=进货单 m_strSplitCode= m_strSplitName=")});
    EXPECT_EQ(widths, QList<int>{OUTBAR_COLUMN_NARROW});
    EXPECT_EQ(frame.OutBarColumnWidth(), before);
}

TEST_F(MainFrameTest, OpeningAFolderGivesTheHomeButtonsItsCaptions)
{
    // The expected captions come from this table, so it is loaded before any comparison.
    theApp.LoadCaptionTable();
    CMainFrame& frame = Frame();
    for (int folder : {0, 2, 4}) {
        frame.OutBar()->SelectFolder(folder);
        for (int i = 0; i < 20; ++i) {
            // The table is flat with 20 places per folder: button 3 of folder 2 is entry 2 * 20 +
            // 3 = 43. An empty entry means a hidden button, whose text is then not compared.
            const QString caption = theApp.m_strOutbarItem[folder * 20 + i];
            EXPECT_EQ(frame.View()->Button(i)->isVisibleTo(frame.View()), !caption.isEmpty()) << folder << ":" << i;
            if (!caption.isEmpty()) {
                EXPECT_EQ(frame.View()->Button(i)->text(), caption);
            }
        }
    }
}

TEST_F(MainFrameTest, TheAdministratorGetsTheBuiltInLayoutAndOthersTheirLayoutFile)
{
    // In the layout file a line at the margin names a folder and a line indented by two spaces an
    // item in it. This file has one folder with two items.
    TextFile::WriteLines(m_home.File(QStringLiteral("李四Config.txt")),
                         {QStringLiteral("进货"), QStringLiteral("  进货"), QStringLiteral("  进货查询")}, LineEnd::CrLf);
    struct Case {
        int rights;
        int folders;
        const char* firstItem1; // first item of folder 1
    };
    // The administrator gets seven folders although the file for 李四 exists. With rights 1 the bar
    // has two folders, one more than the file names, and the first item of folder 1 reads as empty
    // text.
    const Case cases[] = {{RIGHTS_ADMIN, 7, "销售"}, {1, 2, ""}};
    for (const Case& c : cases) {
        // The rights are set before the window is built anew, because the choice between built-in
        // layout and file falls at creation.
        g_nRights = c.rights;
        m_frame.reset();
        CMainFrame& frame = Frame();
        EXPECT_EQ(frame.OutBar()->FolderCount(), c.folders) << c.rights;
        frame.OutBar()->SelectFolder(1);
        EXPECT_EQ(frame.OutBar()->GetFolderItemText(0), QString::fromUtf8(c.firstItem1)) << c.rights;
    }
}

// ---- Help and font commands ----------------------------------------------------------------

TEST_F(MainFrameTest, ManualCommandWritesTheShippedManualAndOpensIt)
{
    CMainFrame& frame = Frame();
    const QString name = theApp.m_bTradingEdition ? QStringLiteral("进销存使用说明.doc") : QStringLiteral("Qelvo使用说明.doc");
    const QString path = theApp.m_strDataDir + name;
    QStringList opened;
    bool openerThere = true;
    // The opener notes the path and starts no program. It reads openerThere at each call, so the
    // second half of the test can make it fail without setting another.
    frame.SetDocumentOpener([&](const QString& p) {
        opened << p;
        return openerThere;
    });
    m_messages.clear();
    frame.OnManual();
    EXPECT_TRUE(m_messages.isEmpty());
    EXPECT_EQ(opened, QStringList{path});
    const QByteArray doc = m_home.ReadBytes(name);
    // The manual is RTF despite its .doc name. RTF writes such characters as decimal numbers with
    // a fallback sign, so U+7BA1 is looked for as 31649 and U+7406 as 29702, each followed by a
    // question mark.
    EXPECT_TRUE(doc.startsWith("{\\rtf1")) << doc.left(20).toStdString();
    // the guide's first task: the first login as 管理员 ("管" is U+7BA1, "理" U+7406)
    EXPECT_TRUE(doc.contains("\\u31649?\\u29702?")) << "the manual names 管理员";

    // an operator's own manual stays as it is; without a program for it he is told
    m_home.WriteBytes(name, "own");
    openerThere = false;
    frame.OnManual();
    EXPECT_EQ(m_home.ReadBytes(name), QByteArray("own"));
    ASSERT_EQ(m_messages.size(), 1);
    EXPECT_TRUE(m_messages[0].startsWith(QStringLiteral("没有能打开"))) << m_messages[0].toStdString();
}

// The font command runs the font dialog and then two colour dialogs; each colour dialog says
// which colour it sets. A cancelled colour dialog keeps that colour.
TEST_F(MainFrameTest, FontCommandsNameTheColourEachColourDialogSets)
{
    struct Case {
        bool title;
        const char* first;
        const char* second;
    };
    const Case cases[] = {{true, "标题颜色", "标题阴影颜色"}, {false, "按钮文字颜色", "按钮文字颜色(鼠标指向时)"}};
    CMainFrame& frame = Frame();
    for (const Case& c : cases) {
        QStringList titles;
        QTimer driver;
        // The dialogs are modal and the font command returns only after the last one, so the test
        // cannot act in between. The timer fires inside their event loops and handles whichever
        // dialog is on top: the font dialog is accepted, the first colour is changed and accepted,
        // the second is cancelled after its new colour would have counted.
        QObject::connect(&driver, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (auto* font = qobject_cast<QFontDialog*>(modal)) {
                font->accept();
            } else if (auto* colour = qobject_cast<QColorDialog*>(modal)) {
                titles << colour->windowTitle();
                if (titles.size() == 1) {
                    colour->setCurrentColor(QColor(0, 0x80, 0xFF));
                    colour->accept();
                } else {
                    colour->reject();
                }
            }
        });
        driver.start(20);
        // File and defaults are picked to match the command, so each of the two font files is
        // checked against its own starting colours.
        const QString file = m_home.File(c.title ? FontFile::TitleFileName() : FontFile::ButtonFileName());
        const FontFileData defaults = c.title ? FontFile::TitleDefaults() : FontFile::ButtonDefaults();
        if (c.title)
            frame.OnTitleFont();
        else
            frame.OnButtonFont();
        driver.stop();
        EXPECT_EQ(titles, (QStringList{QString::fromUtf8(c.first), QString::fromUtf8(c.second)}));
        // Reading starts from the defaults and must succeed, so an unwritten file cannot pass. Of
        // the two colours only the first may differ from them.
        FontFileData saved = defaults;
        ASSERT_TRUE(FontFile::Read(file, saved)) << c.first;
        EXPECT_EQ(saved.colour1, FontFile::FromColor(QColor(0, 0x80, 0xFF)));
        EXPECT_EQ(saved.colour2, defaults.colour2) << "the cancelled dialog keeps its colour";
    }
}

// ---- A server connection without encryption -------------------------------------------------

// The administrator reads the notice once, in the status bar; a clerk's window takes nothing.
TEST_F(MainFrameTest, APlainServerConnectionIsShownOnceToTheAdministrator)
{
    // Takes away a notice that may still wait from earlier connections, so the one noted next is
    // the one shown.
    DbTakePlainConnectionNotice();
    DbNotePlainConnection(QStringLiteral("192.0.2.7:5432"));
    g_nRights = RIGHT_SALES;
    {
        // The clerk's window is created first and is gone before the administrator's. Had it taken
        // the notice, nothing would be left for the window below.
        CMainFrame clerk(theApp);
        EXPECT_FALSE(clerk.StatusBar()->currentMessage().contains(QStringLiteral("192.0.2.7")));
    }
    g_nRights = RIGHTS_ADMIN;
    CMainFrame& frame = Frame();
    EXPECT_TRUE(frame.StatusBar()->currentMessage().contains(QStringLiteral("192.0.2.7:5432")))
        << frame.StatusBar()->currentMessage().toStdString();
    EXPECT_TRUE(frame.StatusBar()->currentMessage().contains(QStringLiteral("没有加密")));
    // after the day's copy the notice stays; a second window does not show it again
    QEventLoop wait;
    // The event loop runs for 700 milliseconds so that work the window does shortly after its
    // start can happen; a status message from it must not replace the notice.
    QTimer::singleShot(700, &wait, &QEventLoop::quit);
    wait.exec();
    EXPECT_TRUE(frame.StatusBar()->currentMessage().contains(QStringLiteral("192.0.2.7:5432")));
    CMainFrame second(theApp);
    EXPECT_TRUE(second.StatusBar()->currentMessage().isEmpty());
    // Noting the same server again leaves nothing to take, so a reconnect does not bring the
    // notice back.
    DbNotePlainConnection(QStringLiteral("192.0.2.7:5432"));
    EXPECT_TRUE(DbTakePlainConnectionNotice().isEmpty()) << "once per server";
    g_nRights = 0;
}

// ---- The guide of 帮助 > 操作说明 ------------------------------------------------------------

// Every menu path the guide names (菜单“A > B”) is a command of the menu bar, and every place
// of the navigation bar it names (导航栏“A > B”) an entry of an edition's own layout.
TEST_F(MainFrameTest, TheGuideNamesOnlyMenusAndNavigationEntriesThatExist)
{
    QSet<QString> menus;
    // Collects the commands as the guide writes them, "menu > command". A top entry without a menu
    // is a command itself and counts by its bare text; separators have no text to name.
    for (QAction* top : Frame().menuBar()->actions()) {
        if (!top->menu()) {
            menus << top->text();
            continue;
        }
        for (QAction* a : top->menu()->actions())
            if (!a->isSeparator())
                menus << top->text() + QStringLiteral(" > ") + a->text();
    }
    QSet<QString> entries;
    // The entries of both editions are put into one set, because the guide is a single text and a
    // place it names may belong to either layout.
    for (bool trading : {true, false})
        for (const OutbarLayoutFolder& f : OutbarLayoutRules::BuiltInLayout(trading, QString()).folders)
            for (const OutbarLayoutItem& item : f.items)
                entries << f.name + QStringLiteral(" > ") + item.text;
    const QString guide = Manual::Text();
    // Group 1 is the kind, group 2 the first quoted path, group 3 any further quoted paths that
    // follow directly. With 导航栏“财务 > 应收帐款”“财务 > 应付帐款” group 2 holds the first, and the second is
    // taken out of group 3 by the pattern below.
    static const QRegularExpression named(QStringLiteral("(菜单|导航栏)“([^”]+)”((?:“[^”]+”)*)"));
    int menuPaths = 0, places = 0;
    for (auto it = named.globalMatch(guide); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        QStringList paths{m.captured(2)};
        // 导航栏“财务 > 应收帐款”“财务 > 应付帐款”: each quoted path after the first too
        static const QRegularExpression more(QStringLiteral("“([^”]+)”"));
        for (auto j = more.globalMatch(m.captured(3)); j.hasNext();)
            paths << j.next().captured(1);
        for (const QString& path : paths) {
            if (m.captured(1) == QStringLiteral("菜单")) {
                ++menuPaths;
                EXPECT_TRUE(menus.contains(path)) << "no menu command " << path.toStdString();
            } else {
                ++places;
                EXPECT_TRUE(entries.contains(path)) << "no navigation entry " << path.toStdString();
            }
        }
    }
    // If the guide's wording changed so that the pattern matched nothing, the loop would pass
    // without a check. At least eleven of each kind must have been found.
    EXPECT_GT(menuPaths, 10);
    EXPECT_GT(places, 10);
    // the sales screen saves with 继续 and 返回: the guide names no 保存 button for it
    const int sales = guide.indexOf(QStringLiteral("菜单“销售 > 销售”"));
    ASSERT_GE(sales, 0);
    // Cuts out the one line of the sales step: from its start to the next line end, so a line from
    // 100 to 180 gives 80 characters. Buttons named in other steps do not count.
    const QString step = guide.mid(sales, guide.indexOf(QLatin1Char('\n'), sales) - sales);
    EXPECT_FALSE(step.contains(QStringLiteral("按“保存”"))) << step.toStdString();
    EXPECT_TRUE(step.contains(QStringLiteral("按“继续”"))) << step.toStdString();
}

// The guide's purchase and sales steps name only the buttons and boxes the screens show: each
// 按“X” a button shown on the screen (or 确定 of the line card it opens), each 勾选“X” a box
// shown; the sales screen's hidden 销售 button is not named, and the purchase step does not
// have supplier and warehouse chosen for the whole bill.
TEST_F(MainFrameTest, TheGuideNamesWhatTheSalesAndPurchaseScreensShow)
{
    g_nRights = RIGHTS_ADMIN;
    const QString guide = Manual::Text();
    // Returns the guide's line from the given start. If the start is missing, the failure is
    // recorded and an empty text returned, so the test goes on and reports the rest.
    auto step = [&](const QString& start) {
        const int at = guide.indexOf(start);
        EXPECT_GE(at, 0) << start.toStdString();
        return at < 0 ? QString() : guide.mid(at, guide.indexOf(QLatin1Char('\n'), at) - at);
    };
    auto check = [&](QDialog& dlg, const QString& text) {
        // Shown before the widgets are read, since isVisible() is false for the children of a
        // hidden window and the sets would stay empty.
        dlg.show();
        // 确定 is put in by hand: it belongs to the line card, which is not open here and so is not
        // among the screen's own buttons.
        QSet<QString> buttons{QStringLiteral("确定")}, boxes;
        for (QPushButton* b : dlg.findChildren<QPushButton*>())
            if (b->isVisible())
                buttons << b->text().trimmed();
        for (QCheckBox* c : dlg.findChildren<QCheckBox*>())
            if (c->isVisible())
                boxes << c->text();
        static const QRegularExpression named(QStringLiteral("(按|勾选)“([^”]+)”"));
        int seen = 0;
        for (auto it = named.globalMatch(text); it.hasNext(); ++seen) {
            const QRegularExpressionMatch m = it.next();
            const bool button = m.captured(1) == QStringLiteral("按");
            EXPECT_TRUE((button ? buttons : boxes).contains(m.captured(2)))
                << DescribeScreen(&dlg).toStdString() << " shows no " << m.captured(0).toStdString();
        }
        // A step must name at least four buttons or boxes; this keeps the check from passing on an
        // empty or reworded line.
        EXPECT_GE(seen, 4) << text.toStdString();
        dlg.hide();
    };
    const QString sales = step(QStringLiteral("1. 菜单“销售 > 销售”"));
    EXPECT_FALSE(sales.contains(QStringLiteral("按“销售”"))) << sales.toStdString();
    EXPECT_TRUE(sales.contains(QStringLiteral("规格型号"))) << "which cells a click takes";
    const QString purchase = step(QStringLiteral("1. 菜单“进货 > 进货”"));
    EXPECT_FALSE(purchase.contains(QStringLiteral("选择供应商和仓库"))) << purchase.toStdString();
    EXPECT_TRUE(purchase.contains(QStringLiteral("每一行"))) << purchase.toStdString();
    // The guide is the same for both editions, so each step must fit the screens of both. The
    // edition is set before the dialogs are built and put back after they are destroyed.
    for (int trading : {1, 0}) {
        const int saved = theApp.m_bTradingEdition;
        theApp.m_bTradingEdition = trading;
        {
            CSalesDlg dlg;
            // The mode is set before OnInitDialog, as the application's commands set it for these
            // screens. OnInitDialog is called directly and the dialog shown without exec(), so no
            // modal loop holds up the test.
            dlg.m_strMode = QStringLiteral("销售单");
            dlg.OnInitDialog();
            check(dlg, sales);
        }
        {
            CPurchaseDlg dlg;
            dlg.m_strMode = QStringLiteral("进货单");
            dlg.OnInitDialog();
            check(dlg, purchase);
        }
        theApp.m_bTradingEdition = saved;
    }
}
