// The login, rights and password boxes: what the windows add to the rules.
#include "app/ChangePasswordDlg.h"
#include "app/HoverButton.h"
#include "app/LoginDlg.h"
#include "app/RightsDlg.h"
#include "core/Operators.h"

#include "core/LoginFixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QFocusEvent>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

class LoginDlgTest : public LoginFixture {};

TEST_F(LoginDlgTest, WrongPasswordKeepsTheBoxOpenAndRightOneLogsIn)
{
    CLoginDlg dlg(theApp);
    dlg.OnInitDialog();
    EXPECT_EQ(dlg.LoginGroup()->title(), QStringLiteral("操作员登录(默认密码907281)"));
    ASSERT_EQ(dlg.OperatorList()->count(), 1); // the seeded administrator
    EXPECT_EQ(dlg.OperatorList()->currentText(), QStringLiteral("管理员"));

    dlg.PasswordEdit()->setText(QStringLiteral("1"));
    dlg.OnOK();
    EXPECT_EQ(messages, QStringList{QStringLiteral("密码错误!")});
    EXPECT_TRUE(dlg.PasswordEdit()->text().isEmpty());
    EXPECT_NE(dlg.result(), QDialog::Accepted);

    dlg.PasswordEdit()->setText(QStringLiteral("907281"));
    dlg.OnOK();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(dlg.m_nRights, RIGHTS_ADMIN);
    EXPECT_EQ(dlg.m_strOperator, QStringLiteral("管理员"));
    EXPECT_TRUE(dlg.m_strPassword.isEmpty());
}

// Repeated wrong passwords: the box answers at once and rests its button for the wait; the
// window goes on working meanwhile.
TEST_F(LoginDlgTest, TheWaitAfterWrongPasswordsDoesNotFreezeTheBox)
{
    CLoginDlg dlg(theApp);
    dlg.OnInitDialog();
    for (int i = 0; i < 2; ++i) {
        dlg.PasswordEdit()->setText(QStringLiteral("1"));
        dlg.OnOK();
    }
    EXPECT_EQ(messages, (QStringList{QStringLiteral("密码错误!"), QStringLiteral("密码错误!")}));
    // the second mistake's wait (a second): the button rests, and comes back from the loop
    EXPECT_FALSE(dlg.OkButton()->isEnabled());
    QElapsedTimer t;
    t.start();
    while (!dlg.OkButton()->isEnabled() && t.elapsed() < 30000) // a hang guard
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_TRUE(dlg.OkButton()->isEnabled());
    clockAhead += 3000;
    dlg.PasswordEdit()->setText(QStringLiteral("907281"));
    dlg.OnOK();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);

    // a mistake whose wait is eight seconds is answered long before those are over: the box
    // does not sleep through the wait
    CLoginService login(theApp);
    for (int i = 0; i < 4; ++i)
        clockAhead += login.Login(QStringLiteral("管理员"), QStringLiteral("1")).waitMs + 1000;
    CLoginDlg again(theApp);
    again.OnInitDialog();
    messages.clear();
    t.restart();
    again.PasswordEdit()->setText(QStringLiteral("1"));
    again.OnOK();
    EXPECT_LT(t.elapsed(), 4000) << "the box waited for the wait";
    EXPECT_EQ(messages, QStringList{QStringLiteral("密码错误!")});
    EXPECT_FALSE(again.OkButton()->isEnabled());
}

TEST_F(LoginDlgTest, RunLoginDialogHandsTheLoginToTheApplication)
{
    Operators::SeedAdministrator(Conn(), home.Dir());
    Operators::Add(Conn(), QStringLiteral("张三"), 4, home.Dir());
    home.WriteBytes(QStringLiteral("当前用户.txt"), QByteArray("\xd5\xc5\xc8\xfd")); // 张三
    theApp.m_strPassword = QStringLiteral("stale");
    QString preselected;
    QTimer::singleShot(0, [&] {
        auto* dlg = qobject_cast<CLoginDlg*>(QApplication::activeModalWidget());
        ASSERT_NE(dlg, nullptr);
        preselected = dlg->OperatorList()->currentText();
        dlg->PasswordEdit()->setText(QStringLiteral("907281"));
        dlg->OnOK();
    });
    ASSERT_TRUE(RunLoginDialog(theApp));
    EXPECT_EQ(preselected, QStringLiteral("张三"));
    EXPECT_EQ(theApp.m_strUser, QStringLiteral("张三"));
    EXPECT_EQ(g_nRights, 4);
    EXPECT_EQ(theApp.m_strDataDir, theApp.m_strAppDir);
    EXPECT_TRUE(theApp.m_strSetPrefix.isEmpty());
    EXPECT_TRUE(theApp.m_strPassword.isEmpty());

    QTimer::singleShot(0, [] { QApplication::activeModalWidget()->close(); });
    EXPECT_FALSE(RunLoginDialog(theApp));
}

TEST_F(LoginDlgTest, OtherSetTypedAtOkIsCreatedAndLoggedInto)
{
    CLoginDlg dlg(theApp);
    dlg.OnInitDialog();
    dlg.SetList()->setEditText(QStringLiteral("2012"));
    dlg.OtherSetBox()->setChecked(true);
    dlg.PasswordEdit()->setText(QStringLiteral("907281"));
    answer = IDYES;
    dlg.OnOK();
    ASSERT_EQ(messages.size(), 1); // create the missing set?
    EXPECT_EQ(theApp.m_strSetPrefix, QStringLiteral("2012"));
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(dlg.m_strSetName, QStringLiteral("2012"));
    EXPECT_TRUE(dlg.m_bOtherSet);
    EXPECT_EQ(home.ReadBytes(QStringLiteral("2012当前用户.txt")), QByteArray("\xb9\xdc\xc0\xed\xd4\xb1")); // 管理员
}

// On a fresh home the set list offers last year, but the field stays empty while
// 使用其它套帐 is off; choosing the entry ticks the box and names the set.
TEST_F(LoginDlgTest, TheOtherSetFieldIsEmptyWhileNoOtherSetIsUsed)
{
    CLoginDlg dlg(theApp);
    dlg.OnInitDialog();
    EXPECT_FALSE(dlg.OtherSetBox()->isChecked());
    ASSERT_EQ(dlg.SetList()->count(), 1);
    EXPECT_EQ(dlg.SetList()->itemText(0), QString::number(QDate::currentDate().year() - 1));
    EXPECT_TRUE(dlg.SetList()->currentText().isEmpty()) << dlg.SetList()->currentText().toStdString();
    // logging in uses the default set
    dlg.PasswordEdit()->setText(QStringLiteral("907281"));
    dlg.OnOK();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_TRUE(theApp.m_strSetPrefix.isEmpty());
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
}

// 离开网络 (the picture) asks before it removes the server's address; No leaves the box on
// the server, Yes goes to the local set and removes 服务器IP.txt.
TEST_F(LoginDlgTest, LeavingTheNetworkAsksFirst)
{
    home.WriteBytes(QStringLiteral("服务器IP.txt"), QByteArray("192.0.2.9"));
    CLoginDlg dlg(theApp);
    dlg.m_strServer = QStringLiteral("192.0.2.9");
    dlg.OnInitDialog();
    answer = IDNO;
    dlg.LeaveNetworkButton()->click();
    EXPECT_EQ(messages, QStringList{CLoginDlg::LeaveNetworkQuestion()});
    EXPECT_TRUE(QFileInfo::exists(home.File(QStringLiteral("服务器IP.txt"))));
    EXPECT_EQ(dlg.m_strServer, QStringLiteral("192.0.2.9"));

    messages.clear();
    answer = IDYES;
    dlg.LeaveNetworkButton()->click();
    EXPECT_EQ(messages, QStringList{CLoginDlg::LeaveNetworkQuestion()});
    EXPECT_FALSE(QFileInfo::exists(home.File(QStringLiteral("服务器IP.txt"))));
    EXPECT_TRUE(dlg.m_strServer.isEmpty());
    EXPECT_TRUE(CLoginDlg::LeaveNetworkQuestion().contains(QStringLiteral("服务器IP.txt")));
}

TEST(HoverButton, OnlyNormalBitmapShowsInEveryStateButDisabled)
{
    QPixmap normal(8, 8);
    normal.fill(Qt::red);
    CHoverButton b(QStringLiteral("登录"));
    EXPECT_FALSE(b.LoadBitmaps(QPixmap()));
    ASSERT_TRUE(b.LoadBitmaps(normal));
    EXPECT_EQ(b.Align(), 4);
    EXPECT_EQ(b.CurrentBitmap().cacheKey(), normal.cacheKey());
    QFocusEvent fe(QEvent::FocusIn);
    QApplication::sendEvent(&b, &fe);
    EXPECT_EQ(b.FrameKind(), CHoverButton::FrameRaised);
    EXPECT_EQ(b.CurrentBitmap().cacheKey(), normal.cacheKey());
    b.setEnabled(false);
    EXPECT_TRUE(b.CurrentBitmap().isNull());
}

class RightsDlgTest : public LoginFixture {};

TEST_F(RightsDlgTest, OnlyTheAdministratorOpensIt)
{
    g_nRights = RIGHT_SALES;
    CUserRightsDlg dlg(theApp);
    EXPECT_EQ(dlg.exec(), QDialog::Rejected);
    EXPECT_EQ(messages, QStringList{QStringLiteral("无设置权限!")});
    EXPECT_EQ(Count(QStringLiteral("用户密码")), 0);
}

TEST_F(RightsDlgTest, AdministratorBoxTicksEverythingAndEditionHidesProduction)
{
    AddWarehouses({QStringLiteral("001"), QStringLiteral("002")});
    g_nRights = RIGHTS_ADMIN;
    CUserRightsDlg dlg(theApp);
    ASSERT_TRUE(dlg.OnInitDialog());
    EXPECT_EQ(dlg.UserList()->currentText(), QStringLiteral("管理员"));
    EXPECT_EQ(dlg.Box(BoxWarehouse2)->text(), QStringLiteral("仓库002"));
    EXPECT_TRUE(dlg.Box(BoxWarehouse2)->isEnabled());
    EXPECT_FALSE(dlg.Box(BoxWarehouse3)->isEnabled());
    EXPECT_TRUE(dlg.Box(BoxSales)->isChecked());
    EXPECT_FALSE(dlg.Box(BoxWarehouse3)->isChecked());
    EXPECT_EQ(dlg.Box(BoxProduction)->isHidden(), theApp.m_bTradingEdition != 0);

    // a new operator with 销售 and the first warehouse: the boxes the administrator sees
    // clicked as he would
    dlg.Box(BoxAdmin)->click();
    for (int b = 0; b < RIGHTS_BOX_COUNT; ++b)
        if (dlg.Box(b)->isVisibleTo(&dlg) && dlg.Box(b)->isEnabled()
            && dlg.Box(b)->isChecked() != (b == BoxSales || b == BoxWarehouse1))
            dlg.Box(b)->click();
    dlg.UserList()->setEditText(QStringLiteral("张三"));
    dlg.OnAddUser();
    EXPECT_EQ(dlg.UserList()->currentText(), QStringLiteral("张三"));
    EXPECT_EQ(Field(QStringLiteral("张三"), QStringLiteral("权限")), QString::number(RIGHT_SALES | WarehouseBit(0)));

    dlg.Box(BoxAdmin)->click();
    EXPECT_TRUE(dlg.Box(BoxFinance)->isChecked());
    EXPECT_TRUE(dlg.Box(BoxWarehouse2)->isChecked());
    EXPECT_EQ(dlg.m_nRights, RIGHTS_ADMIN);
}

// The box opened on the administrator's row in the trading edition: the production boxes are
// hidden, and the operator made from what the box shows gets only the boxes shown ticked,
// however the box was opened.
TEST_F(RightsDlgTest, ANewOperatorGetsExactlyTheBoxesShown)
{
    struct Edition {
        int saved = theApp.m_bTradingEdition;
        ~Edition() { theApp.m_bTradingEdition = saved; }
    } edition;
    theApp.m_bTradingEdition = 1;
    AddWarehouses({QStringLiteral("001")});
    Operators::SeedAdministrator(Conn(), home.Dir());
    // an operator stored with hidden bits (given before the edition changed)
    Operators::Add(Conn(), QStringLiteral("王五"), RIGHT_STOCK | RIGHT_PURCHASE | RIGHT_COSTING, home.Dir());
    g_nRights = RIGHTS_ADMIN;
    CUserRightsDlg dlg(theApp);
    ASSERT_TRUE(dlg.OnInitDialog());
    dlg.show();
    ASSERT_EQ(dlg.UserList()->currentText(), QStringLiteral("管理员"));
    const int hidden[] = {BoxProduction, BoxProductionQuery, BoxPurchase, BoxDispatch, BoxCosting};
    for (int b : hidden)
        EXPECT_FALSE(dlg.Box(b)->isVisible()) << b;
    // 管理员 unticked, then every shown box but 销售 and 销售查询 unticked, one click each
    dlg.Box(BoxAdmin)->click();
    ASSERT_FALSE(dlg.Box(BoxAdmin)->isChecked());
    for (int b = 0; b < RIGHTS_BOX_COUNT; ++b)
        if (dlg.Box(b)->isVisible() && dlg.Box(b)->isEnabled() && dlg.Box(b)->isChecked() && b != BoxSales
            && b != BoxSalesQuery)
            dlg.Box(b)->click();
    dlg.UserList()->setEditText(QStringLiteral("李四"));
    dlg.OnAddUser();
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(Field(QStringLiteral("李四"), QStringLiteral("权限")), QString::number(RIGHT_SALES | RIGHT_SALES_QUERY));

    // the row with hidden bits shows only its shown boxes, and 确定 stores those
    const int at = dlg.UserList()->findText(QStringLiteral("王五"));
    ASSERT_GE(at, 0);
    dlg.UserList()->setCurrentIndex(at);
    dlg.OnSelectUser(at);
    EXPECT_TRUE(dlg.Box(BoxStock)->isChecked());
    EXPECT_FALSE(dlg.Box(BoxPurchase)->isChecked());
    dlg.OnOK();
    EXPECT_EQ(Field(QStringLiteral("王五"), QStringLiteral("权限")), QString::number(RIGHT_STOCK));
}

TEST_F(RightsDlgTest, PasswordBoxRefusesAndFocuses)
{
    Operators::SeedAdministrator(Conn(), home.Dir());
    theApp.m_strUser = QStringLiteral("管理员");
    CChangePasswordDlg dlg(theApp);
    dlg.OldEdit()->setText(QStringLiteral("907281"));
    dlg.NewEdit()->setText(QStringLiteral("a"));
    dlg.ConfirmEdit()->setText(QStringLiteral("b"));
    dlg.OnOK();
    EXPECT_EQ(messages, QStringList{QStringLiteral("两次输入的新密码不一样!")});
    EXPECT_NE(dlg.result(), QDialog::Accepted);
    dlg.ConfirmEdit()->setText(QStringLiteral("a"));
    dlg.OnOK();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_TRUE(Passwords::Verify(Field(QStringLiteral("管理员"), QStringLiteral("密码")), QStringLiteral("a")));
}
