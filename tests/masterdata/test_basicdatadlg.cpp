// The base-data editor and the warehouse screen as windows (offscreen): opening, editing a
// cell and 存盘, adding a customer through the card, the rights refusal and the title.
#include "masterdata/BasicDataDlg.h"
#include "masterdata/NewPartyDlg.h"
#include "masterdata/WarehouseDlg.h"

#include "common/ChoiceGridCtrl.h"
#include "common/DlgItem.h"
#include "core/Rights.h"
#include "support/AppFixture.h"

#include <QLineEdit>
#include <QImage>
#include <QMainWindow>
#include <QPushButton>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include "core/TextFile.h"
#include "support/OnScreen.h"

namespace {

// Drives the dialogs through their own handlers: a test names the table, calls OnInitDialog,
// changes the grid or a field, calls a handler and then reads back the grid and the database.
// Message texts collect in m_messages, and m_nAnswer is the reply to a question. SetUp gives full
// rights and two customers, so the customer grid opens with a heading row and two data rows.
// m_strTable has to be set before OnInitDialog, because it decides which table is loaded.
class BasicDataDlgTest : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        g_nRights = RIGHTS_ADMIN;
        Db().Execute(QStringLiteral("INSERT INTO 客户 (客户类别, 客户名, 电话) VALUES ('批发', '张三', '1'), ('零售', '李四', '2')"));
    }
    QString Value(const QString& sql)
    {
        CRecordset rs;
        rs.Open(Db(), sql);
        return rs.IsEOF() ? QStringLiteral("<none>") : theApp.GetFieldText(rs, 0);
    }
};

TEST_F(BasicDataDlgTest, OpensListsEditsAndStores)
{
    CBasicDataDlg dlg;
    dlg.m_strTable = QStringLiteral("客户");
    ASSERT_TRUE(dlg.OnInitDialog());
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("客户"));
    // Row 0 holds the headings, so two customers make three rows and 李四 is row 2.
    ASSERT_EQ(dlg.m_grid->GetRows(), 3);
    EXPECT_EQ(dlg.m_grid->GetCellText(0, 3), QStringLiteral("客户名"));
    // The key column stays in the grid with width 0, so the column numbers still count it: 客户名 is
    // column 3.
    EXPECT_EQ(dlg.m_grid->GetColPixels(1), 0);
    const int phone = dlg.Sheet().ColumnOf(QStringLiteral("电话"));
    dlg.m_grid->SetCellText(2, phone, QStringLiteral("999"));
    dlg.OnOK();
    EXPECT_TRUE(m_messages.isEmpty()) << m_messages.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(Value(QStringLiteral("SELECT 电话 FROM 客户 WHERE 客户名='李四'")), QStringLiteral("999"));

    // 查询 keeps the rows holding the text
    static_cast<QLineEdit*>(FindDlgItem(&dlg, CBasicDataDlg::IDC_DATE_TO))->setText(QStringLiteral("张"));
    dlg.OnQuery();
    // Only 张三 contains 张, which leaves the heading and one row.
    ASSERT_EQ(dlg.m_grid->GetRows(), 2);
    EXPECT_EQ(dlg.m_grid->GetCellText(1, 3), QStringLiteral("张三"));
}

TEST_F(BasicDataDlgTest, RefusedWithoutTheRight)
{
    // Replaces the full rights from SetUp with two that do not open the base data.
    g_nRights = RIGHT_RECEIPT | WarehouseBit(0);
    CBasicDataDlg dlg;
    dlg.m_strTable = QStringLiteral("客户");
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(m_messages, QStringList{QStringLiteral("无此操作权限!")});
}

TEST_F(BasicDataDlgTest, DeleteAsksFirst)
{
    CBasicDataDlg dlg;
    dlg.m_strTable = QStringLiteral("客户");
    ASSERT_TRUE(dlg.OnInitDialog());
    // Deletion works on the focused row, here 张三.
    dlg.m_grid->SetFocusCell(1, 3);
    m_nAnswer = IDNO;
    dlg.OnDelete();
    EXPECT_EQ(m_messages, QStringList{QStringLiteral("确实要删除吗？")});
    EXPECT_EQ(dlg.m_grid->GetRows(), 3);
    m_nAnswer = IDYES;
    dlg.OnDelete();
    EXPECT_EQ(dlg.m_grid->GetRows(), 2);
    // The record leaves the table at once, with no OnOK in between.
    EXPECT_EQ(Value(QStringLiteral("SELECT COUNT(*) FROM 客户")), QStringLiteral("1"));
    // 李四 moves up from row 2 and its number in column 0 is counted afresh.
    EXPECT_EQ(dlg.m_grid->GetCellText(1, 0), QStringLiteral("1"));
}

TEST_F(BasicDataDlgTest, WarehouseTitleFollowsTheCurrentWarehouse)
{
    Db().Execute(QStringLiteral("INSERT INTO 仓库 (仓库代号, 仓库名称) VALUES ('001', '一号仓')"));
    theApp.LoadWarehouseTables();
    theApp.m_strUser = QStringLiteral("管理员");
    QMainWindow frame;
    CWarehouseDlg dlg(&frame);
    ASSERT_TRUE(dlg.OnInitDialog());
    ASSERT_EQ(dlg.m_grid->GetRows(), 2);
    static_cast<QLineEdit*>(FindDlgItem(&dlg, CWarehouseDlg::IDC_CURRENT_NAME))->setText(QStringLiteral("一号仓"));
    dlg.OnSetCurrent();
    EXPECT_TRUE(frame.windowTitle().contains(QStringLiteral("(当前仓库:一号仓) 当前操作员:管理员")));
    EXPECT_EQ(theApp.m_strWarehouseCode, QStringLiteral("001"));
    for (int i = 0; i < 7; ++i)
        dlg.OnAdd();
    // One stored and seven added make eight warehouses; with the heading that is nine rows, and
    // the next add meets the limit.
    EXPECT_EQ(dlg.m_grid->GetRows(), 9);
    dlg.OnAdd();
    EXPECT_EQ(m_messages.last(), QStringLiteral("最多支持8个仓库！"));
}

} // namespace

// A picture of the customer editor on a small fixture. Disabled in the normal run; run it
// under a virtual X server with VENDARON_SCREENSHOT naming the picture file:
//   QT_QPA_PLATFORM=xcb VENDARON_SCREENSHOT=/tmp/customers.png xvfb-run -a
//     build/tests/test_masterdata --gtest_also_run_disabled_tests
//     --gtest_filter='*SavesAPictureOfTheCustomerEditor'
// (needs a CJK font such as fonts-noto-cjk).
TEST_F(BasicDataDlgTest, DISABLED_SavesAPictureOfTheCustomerEditor)
{
    const QString path = QString::fromLocal8Bit(qgetenv("VENDARON_SCREENSHOT"));
    ASSERT_FALSE(path.isEmpty()) << "VENDARON_SCREENSHOT names the picture file";
    // A picture left from an earlier run must not pass for the result of this one.
    QFile::remove(path);
    // The leading blanks give the depth in the category tree: 北京 under 批发 matches the customers
    // stored with 批发北京. The file has to exist before the dialog opens.
    ASSERT_TRUE(TextFile::WriteLines(m_home.File(QStringLiteral("客户类别.txt")),
                                     {QStringLiteral("全部客户"), QStringLiteral(" 批发"), QStringLiteral("  北京"),
                                      QStringLiteral("  上海"), QStringLiteral(" 零售"), QStringLiteral(" 团购")},
                                     LineEnd::CrLf));
    Db().Execute(QStringLiteral("INSERT INTO 客户 (客户类别, 客户名, 单位, 电话, 地址, 应收款, 期初应收款) VALUES "
                                "('批发北京', '北京恒达家居', '恒达家居', '010-6521 8876', '朝阳区建国路 88 号', 12800, 3000), "
                                "('批发上海', '上海明华木业', '明华木业', '021-5487 2210', '浦东新区张江路 12 号', 0, 0), "
                                "('零售', '王建国', '', '13912345678', '本市东城区和平街 5 号', 2350.5, 0), "
                                "('团购', '市第二中学', '后勤处', '0571-8802 1133', '教育路 3 号', 46000, 20000)"));
    CBasicDataDlg dlg;
    dlg.m_strTable = QStringLiteral("客户");
    ASSERT_TRUE(dlg.OnInitDialog());
    dlg.resize(1100, 560);
    dlg.show();
    QEventLoop loop;
    QTimer::singleShot(800, &loop, &QEventLoop::quit);
    // Runs the event loop for 800 ms so that the window is laid out and painted before it is
    // grabbed.
    loop.exec();
    {
        const QImage shot = dlg.grab().toImage();
        // An EXPECT, so the picture is still saved for a look when this check fails.
        EXPECT_TRUE(OnScreen::ShowsItsLists(shot, &dlg)) << "the screen's lists are drawn";
        ASSERT_TRUE(shot.save(path, "PNG"));
    }
    dlg.hide();
}
