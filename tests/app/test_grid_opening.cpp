// Screens shown as the operator meets them, in a real window that takes the keyboard focus:
// a grid that receives the focus at opening shows a cell as current but acts on no row until
// the operator enters one. The attendance table keeps "所有人" (a day entry then goes to
// everybody), 员工信息 keeps its lower grid of the opening query, 订单查询 keeps its order
// lines of the opening query and an empty query box.
//
// The normal run shows the windows on the offscreen platform; the OnScreen… suite runs the same
// checks on a virtual X server (the xvfb ctest entries), where the window system gives the
// focus, and checks that each screen's grids are drawn; scripts/screenshot-grid-opening.sh
// keeps a picture of each screen.
#include "support/AppFixture.h"
#include "support/OnScreen.h"
#include "support/Utf8Text.h"

#include "common/ChoiceGridCtrl.h"
#include "common/DlgItem.h"
#include "core/Rights.h"
#include "core/VendaronApp.h"
#include "production/ProdOrderQueryDlg.h"
#include "staff/EmployeeInfoDlg.h"
#include "staff/MonthTableDlg.h"

#include <QApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QTimer>

namespace {

class GridOpeningTest : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        g_nRights = RIGHTS_ADMIN;
        g_nWarehouseCount = 8;
        for (int i = 0; i < 8; ++i)
            g_strWarehouseCode[i] = QString::asprintf("%03d", i + 1);
    }
    void TearDown() override
    {
        theApp.m_bTradingEdition = 1;
        AppFixture::TearDown();
    }
    void Execute(const char* sql, const QVariantList& params = {}) { Db().Execute(U(sql), params); }

    // Shows the screen as the opening does, activates its window and lets the event loop run
    // until the window has the focus (and a little longer); keeps a picture when asked. On a
    // real window system the grids must show on the screen: their titles and cells drawn.
    void ShowAsOpened(QWidget& w, const char* picture, std::initializer_list<const QWidget*> grids)
    {
        w.resize(1100, 660);
        w.show();
        QApplication::setActiveWindow(&w);
        if (OnAScreen()) {
            EXPECT_TRUE(OnScreen::ShowAndActivate(&w));
        } else {
            w.activateWindow();
            QElapsedTimer t;
            t.start();
            while (t.elapsed() < 3000 && !(w.isActiveWindow() && QApplication::focusWidget()))
                QApplication::processEvents(QEventLoop::AllEvents, 50);
            QEventLoop settle;
            QTimer::singleShot(300, &settle, &QEventLoop::quit);
            settle.exec();
        }
        const QString dir = qEnvironmentVariable("VENDARON_SHOTS_DIR");
        if (!dir.isEmpty())
            w.grab().save(dir + QLatin1Char('/') + QString::fromUtf8(picture), "PNG");
        if (OnAScreen()) {
            const QImage shot = OnScreen::Shot(&w);
            ASSERT_FALSE(shot.isNull());
            for (const QWidget* grid : grids)
                EXPECT_TRUE(OnScreen::ShowsSomething(shot, OnScreen::AreaOf(&w, grid))) << picture;
        }
    }
    static bool OnAScreen() { return QGuiApplication::platformName() == QLatin1String("xcb"); }
    void CheckAttendance();
    void CheckEmployeeInfo();
    void CheckOrderQuery();
    // Whether the focus lies in the grid (so that the test shows what it says).
    static bool FocusIn(const CGridCtrl& grid)
    {
        QWidget* f = QApplication::focusWidget();
        return f && (f == &grid || grid.isAncestorOf(f));
    }
};

void GridOpeningTest::CheckAttendance()
{
    const char* names[] = {"张三", "李四", "王五"};
    for (int i = 0; i < 3; ++i)
        Execute("INSERT INTO 员工考勤表 (工号, 姓名) VALUES (?, ?)", {QString::asprintf("%03d", i + 1), U(names[i])});
    CMonthTableDlg dlg;
    dlg.m_strTable = U("员工考勤表");
    ASSERT_TRUE(dlg.OnInitDialog());
    ShowAsOpened(dlg, "grid-opening-attendance.png", {&dlg.m_grid});
    EXPECT_TRUE(FocusIn(dlg.m_grid)) << "the grid is the first control to take the focus";
    auto* name = qobject_cast<QLabel*>(FindDlgItem(&dlg, 1281));
    ASSERT_TRUE(name);
    EXPECT_EQ(name->text(), U("所有人"));
    EXPECT_EQ(dlg.m_grid.GetFocusedCell(), CCellID());

    // a day entry at opening goes to everybody
    qobject_cast<QLineEdit*>(FindDlgItem(&dlg, 1090))->setText(U("7"));
    dlg.OnEntryRadio(2);
    for (int r = 1; r <= 3; ++r)
        EXPECT_EQ(dlg.m_grid.GetCellText(r, 11), U("2")) << r;

    // the operator's own choice of a row still reaches the screen
    dlg.m_grid.SetFocusCell(2, 5);
    EXPECT_EQ(name->text(), U("李四"));
}

void GridOpeningTest::CheckEmployeeInfo()
{
    const QDate today = QDate::currentDate();
    for (int i = 0; i < 2; ++i) {
        const QString number = QString::asprintf("%03d", i + 1);
        Execute("INSERT INTO 员工 (工号, 姓名) VALUES (?, ?)", {number, U("员工%1").arg(i + 1)});
        Execute("INSERT INTO 工作记录 (工号, 姓名, 工序名称, 工资, 派工时间, 验收时间) VALUES (?, ?, ?, 10, ?, ?)",
                {number, U("员工%1").arg(i + 1), U("打磨"), today.startOfDay(), today.startOfDay().addSecs(3600)});
    }
    CEmployeeInfoDlg dlg;
    dlg.m_strTable = U("生产明细");
    ASSERT_TRUE(dlg.OnInitDialog());
    ASSERT_EQ(dlg.m_gridMain.GetRows(), 3);
    ShowAsOpened(dlg, "grid-opening-employees.png", {&dlg.m_gridMain});
    EXPECT_TRUE(m_messages.isEmpty()) << m_messages.join(U("|")).toStdString();
    EXPECT_EQ(dlg.m_gridWork.GetRows(), 1) << "the opening query shows no work records";
    EXPECT_EQ(dlg.m_gridMain.GetFocusedCell(), CCellID());
    dlg.m_gridMain.SetFocusCell(1, 2);
    EXPECT_EQ(dlg.m_gridWork.GetRows(), 2) << "an entered row shows its records";
}

void GridOpeningTest::CheckOrderQuery()
{
    theApp.m_bTradingEdition = 0;
    const QString today = QDate::currentDate().toString(U("yyyy-MM-dd"));
    for (const char* customer : {"老李", "老张"}) {
        Execute("INSERT INTO 生产单 (日期, 仓库代号, 客户, 完成情况, 名称) VALUES (?, '001', ?, '未下单', '订单')",
                {today, U(customer)});
        const qlonglong order = Db().QueryValue(U("SELECT MAX(生产单编码) FROM 生产单")).toLongLong();
        Execute("INSERT INTO 生产明细 (生产单编码, 产品名称, 数量, 单价, 仓库代号, 日期, 完成情况) "
                "VALUES (?, ?, 1, 10, '001', ?, '未下单')",
                {order, U("书桌"), today});
    }
    CProdOrderQueryDlg dlg;
    dlg.m_strMode = U("生产单");
    ASSERT_TRUE(dlg.OnInitDialog());
    ASSERT_EQ(dlg.m_wndOrderGrid->GetRows(), 3);
    const int lines = dlg.m_wndLineGrid->GetRows();
    ShowAsOpened(dlg, "grid-opening-orders.png", {dlg.m_wndOrderGrid, dlg.m_wndLineGrid});
    EXPECT_EQ(dlg.m_wndOrderGrid->GetChosenRow(), -1);
    EXPECT_EQ(dlg.m_nActiveGrid, 0);
    EXPECT_EQ(dlg.m_strQuery, QString()) << "no cell text copied into the query";
    EXPECT_EQ(dlg.m_wndLineGrid->GetRows(), lines) << "the lines of the opening query stay";
    EXPECT_EQ(dlg.m_wndOrderGrid->GetFocusedCell(), CCellID());
    EXPECT_EQ(dlg.m_wndLineGrid->GetFocusedCell(), CCellID());
}

using OnScreenGridOpening = GridOpeningTest;

TEST_F(GridOpeningTest, AttendanceKeepsEverybodyUntilARowIsEntered)
{
    CheckAttendance();
}

TEST_F(GridOpeningTest, EmployeeInfoKeepsTheOpeningQuery)
{
    CheckEmployeeInfo();
}

TEST_F(GridOpeningTest, OrderQueryKeepsTheOpeningQuery)
{
    CheckOrderQuery();
}

// The same on a real window system: the window manager activates the window and gives the
// grid the focus as it does for the operator.
TEST_F(OnScreenGridOpening, AttendanceKeepsEverybodyUntilARowIsEntered)
{
    VENDARON_ON_SCREEN();
    CheckAttendance();
}

TEST_F(OnScreenGridOpening, EmployeeInfoKeepsTheOpeningQuery)
{
    VENDARON_ON_SCREEN();
    CheckEmployeeInfo();
}

TEST_F(OnScreenGridOpening, OrderQueryKeepsTheOpeningQuery)
{
    VENDARON_ON_SCREEN();
    CheckOrderQuery();
}

} // namespace
