// The workshop screen and the process wage screen driven through their grids.
#include "WorkshopFixture.h"

#include "common/BomFile.h"
#include "common/ChoiceGridCtrl.h"
#include "core/Gbk.h"
#include "workshop/CostProductList.h"
#include "workshop/Dispatch.h"
#include "workshop/ProcessWageDlg.h"
#include "workshop/WorkshopDlg.h"
#include "support/OnScreen.h"

#include <QCoreApplication>
#include <QImage>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QGroupBox>
#include <QPushButton>
#include <QThread>
#include <QTreeWidget>

namespace {

// Adds a composition file for product 1 to the base fixture's home, then lets each test build a
// dialog on the stack and drive it by calling its handlers and moving the grids' focus cell.
// Dialog text lands in m_messages and saved data is read back through SQL or from the cost files,
// so a test can follow a click from the grid to what is stored.
class WorkshopScreenTest : public WorkshopFixture {
protected:
    void SetUp() override
    {
        WorkshopFixture::SetUp();
        g_bSelectHint = true;
        QDir(m_home.Dir()).mkpath(U("产品构成"));
        // Leading spaces give the depth: 木架 with one space hangs under 沙发, 布料 with two hangs under
        // 木架. That is why the composition root has a single child in the dispatch test.
        m_home.WriteBytes(U("产品构成/沙发[1].txt"),
                          Gbk::Encode(U("沙发[1]\r\n 木架[2]:1:裁剪[3]\r\n  布料[3]:2.5:裁剪[3]\r\n")));
    }
    // Runs the events waiting in the queue. What a click on a worker brings about shows up after
    // this, not on return from SetFocusCell.
    void Pump() { QCoreApplication::processEvents(); }
    // a picture of the screen for the eye, when asked for
    static void KeepPicture(QWidget& dlg)
    {
        // The variable is both the switch and the path of the picture, so with several tests in
        // one run the last one to get here overwrites the others.
        if (!qEnvironmentVariableIsSet("VENDARON_KEEP_PNG"))
            return;
        dlg.show();
        // Lets the shown window lay itself out and paint before it is grabbed.
        QCoreApplication::processEvents();
        const QImage shot = dlg.grab().toImage();
        EXPECT_TRUE(OnScreen::ShowsItsLists(shot, &dlg));
        EXPECT_TRUE(shot.save(qEnvironmentVariable("VENDARON_KEEP_PNG"), "PNG"));
    }
};

} // namespace

TEST_F(WorkshopScreenTest, DispatchOnALineAndAProcessThenSave)
{
    CWorkshopDlg dlg;
    dlg.m_nMode = 1;
    dlg.OnInitDialog();
    // Row counts include the heading row: 2 means one order line, and 1 means an empty grid.
    EXPECT_EQ(dlg.m_gridOrderLines->GetRows(), 2);
    EXPECT_EQ(dlg.m_gridJobs->GetRows(), 1); // empty until a line is chosen
    EXPECT_EQ(dlg.m_gridJobs->GetCols(), Job::kFields + 1);
    EXPECT_FALSE(dlg.Button(CWorkshopDlg::IDC_DISPATCH)->isEnabled());

    // an employee clicked before anything: the line hint, after the click
    dlg.m_gridWorkers->SetFocusCell(1, 2);
    EXPECT_TRUE(m_messages.isEmpty());
    Pump();
    EXPECT_EQ(m_messages, QStringList({U("请先选择一个生产单!")}));

    dlg.m_gridOrderLines->SetFocusCell(1, 5);
    EXPECT_EQ(dlg.ChosenOrderLine(), 1);
    ASSERT_NE(dlg.m_hCompositionRoot, nullptr);
    EXPECT_EQ(dlg.m_hCompositionRoot->childCount(), 1);
    // The order of the two processes is not relied on: the row whose column 1 holds 3 is taken,
    // and row 2 is assumed when row 1 does not match.
    const int processRow = dlg.m_gridProcesses->GetCellText(1, 1) == U("3") ? 1 : 2;
    dlg.m_gridProcesses->SetFocusCell(processRow, 4);
    EXPECT_TRUE(dlg.Button(CWorkshopDlg::IDC_DISPATCH)->isEnabled());
    EXPECT_EQ(dlg.m_nSemiRows, 1); // 木架, found through the composition
    EXPECT_EQ(dlg.m_gridSemiProducts->GetCellText(1, 3), U("木架"));

    // With a line and a process chosen, the worker click adds a job row to the grid, and nothing
    // reaches the order line until OnDispatch.
    dlg.m_gridWorkers->SetFocusCell(1, 3);
    Pump();
    ASSERT_EQ(dlg.m_gridJobs->GetRows(), 2);
    EXPECT_EQ(dlg.m_gridJobs->GetCellText(1, Job::WorkerNo), U("A01"));
    EXPECT_EQ(dlg.m_gridJobs->GetCellText(1, Job::SemiName), U("木架(大)"));
    EXPECT_EQ(dlg.m_gridJobs->GetCellText(1, Job::Wage), U(" 12.00"));
    EXPECT_TRUE(dlg.m_gridOrderLines->GetCellText(1, 17).isEmpty()); // named on the line when saved
    KeepPicture(dlg);

    // One save touches several places, each checked below: the worker on the order line, the work
    // record, the stock with its outgoing entry, and the operation log. The job grid then falls
    // back to its heading.
    dlg.OnDispatch();
    EXPECT_EQ(dlg.m_gridOrderLines->GetCellText(1, 17), U("A01"));
    EXPECT_EQ(Text(U("SELECT 车间3 FROM 生产明细 WHERE 序号=10")), U("A01"));
    EXPECT_EQ(Db().QueryValue(U("SELECT COUNT(*) FROM 工作记录")).toInt(), 1);
    EXPECT_DOUBLE_EQ(Number(U("SELECT 仓库数 FROM 产品 WHERE 产品编码=3")), 96);
    EXPECT_EQ(Text(U("SELECT 理由 FROM 出入库明细")), U("派工出库"));
    EXPECT_EQ(dlg.m_gridJobs->GetRows(), 1);
    EXPECT_EQ(Text(U("SELECT 操作模块 FROM 操作记录 WHERE 操作模块=?"), {U("派工")}), U("派工"));

    // the line chosen again lists the saved record; a third click is refused
    dlg.m_gridOrderLines->SetFocusCell(1, 6);
    EXPECT_EQ(dlg.m_gridJobs->GetRows(), 2);
    dlg.m_gridProcesses->SetFocusCell(processRow, 5);
    // Drops earlier messages so that the comparison below sees the refusal alone.
    m_messages.clear();
    dlg.m_gridWorkers->SetFocusCell(1, 4);
    Pump();
    EXPECT_EQ(m_messages, QStringList({U("“裁剪”这道工序已派过，不能重复派！")}));
    EXPECT_EQ(dlg.m_gridJobs->GetRows(), 2);
}

TEST_F(WorkshopScreenTest, RefusedWithoutRightsAndNarrowedByWarehouse)
{
    g_nRights = 0x8000;
    {
        CWorkshopDlg dlg;
        dlg.m_nMode = 1;
        // Run through exec, because the refusal is seen in the dialog's result as well as in the
        // message.
        EXPECT_EQ(dlg.exec(), IDCANCEL);
        EXPECT_EQ(m_messages, QStringList({U("无此操作权限!")}));
    }
    // The earlier bit stays set, so RIGHT_DISPATCH is the one right added since the refusal.
    g_nRights = RIGHT_DISPATCH | 0x8000;
    CWorkshopDlg dlg;
    dlg.m_nMode = 2;
    dlg.OnInitDialog();
    EXPECT_EQ(dlg.m_gridOrderLines->GetRows(), 1); // the line lies in 001
    EXPECT_EQ(dlg.m_gridProcesses->GetRows(), 2);
    EXPECT_EQ(dlg.m_gridProcesses->GetCellText(1, 4), U("打磨"));
    // The dialog is never shown, so isVisible would be false for any button; isVisibleTo tells
    // whether this one would appear along with its dialog.
    EXPECT_FALSE(dlg.Button(CWorkshopDlg::IDC_DISPATCH)->isVisibleTo(&dlg));
}

// The path joins the names below the root with no separator, 扪工 and 车位 giving 扪工车位. The root's own
// name is left out, so the root itself yields an empty string.
TEST_F(WorkshopScreenTest, CategoryPathOfTheProcessTree)
{
    m_home.WriteBytes(U("工序类别.txt"), Gbk::Encode(U("全部\r\n 扪工\r\n  车位\r\n")));
    CWorkshopDlg dlg;
    dlg.m_nMode = 1;
    dlg.OnInitDialog();
    ASSERT_NE(dlg.m_hProcessRoot, nullptr);
    QTreeWidgetItem* upholstery = dlg.m_hProcessRoot->child(0);
    ASSERT_NE(upholstery, nullptr);
    EXPECT_EQ(dlg.GetCategoryPath(upholstery->child(0)), U("扪工车位"));
    EXPECT_EQ(dlg.GetCategoryPath(dlg.m_hProcessRoot), QString());
}

TEST_F(WorkshopScreenTest, WageScreenOnOneProductAndItsCostFile)
{
    CProcessWageDlg dlg;
    // Set before OnInitDialog, which then lists this one product instead of all four.
    dlg.m_strProductCode = U("1");
    dlg.OnInitDialog();
    EXPECT_EQ(dlg.m_gridProducts->GetRows(), 2);
    ASSERT_EQ(dlg.m_gridRates->GetRows(), 2); // its rows at once
    EXPECT_EQ(dlg.m_gridRates->GetCellText(1, Rate::ProcessName), U("裁剪"));
    EXPECT_EQ(dlg.m_gridProducts->GetChosenRow(), 1) << "the product whose rates show is shown chosen";

    // Brings the rates from one row to three; the heading makes the count 4.
    dlg.OnAddAllProcesses();
    ASSERT_EQ(dlg.m_gridRates->GetRows(), 4);
    dlg.m_gridRates->SetCellText(3, Rate::HourlyWage, U("30.5"));
    KeepPicture(dlg);
    // a find lists other products; the total still goes to the product shown
    dlg.m_findText->setText(U("木条"));
    dlg.OnFind();
    // Waits by pumping events, for at most 2000 turns of about a millisecond, so a read that never
    // ends fails the checks below instead of hanging the test.
    for (int i = 0; i < 2000 && dlg.m_list->IsReading(); ++i) { // found beside the window
        Pump();
        QThread::msleep(1);
    }
    EXPECT_EQ(dlg.m_gridProducts->GetRows(), 2);
    EXPECT_EQ(dlg.m_gridProducts->GetCellText(1, 3), U("木条"));
    // Saves while the product grid shows 木条, yet the three rates and the cost file must go to
    // product 1, whose rates are still on screen.
    dlg.OnOK();
    EXPECT_EQ(Db().QueryValue(U("SELECT COUNT(*) FROM 产品工序工资 WHERE 产品编码=1")).toInt(), 3);
    // The labour comes to 37, of which 30.5 is the hourly wage typed into row 3 above.
    EXPECT_DOUBLE_EQ(ReadCostRecord(m_home.File(U("成本核算/沙发[1].dat"))).labour, 3 + 2 + 0.5 + 30.5 + 1);
    EXPECT_FALSE(QFile::exists(m_home.File(U("成本核算/木条[4].dat"))));
}

// The wage screen opens on its first products and lists the rest once read beside the window;
// a search asked for meanwhile gives that read up, and its own rows stay.
TEST_F(WorkshopScreenTest, WageScreenOpensOnItsFirstProductsThenListsTheRest)
{
    // Turns each product row into one string of columns 0, 1 and 3, skipping the heading, so whole
    // lists can be compared at once.
    auto listed = [](CProcessWageDlg& dlg) {
        QStringList rows;
        for (int r = 1; r < dlg.m_gridProducts->GetRows(); ++r)
            rows << dlg.m_gridProducts->GetCellText(r, 0) + u'|' + dlg.m_gridProducts->GetCellText(r, 1) + u'|'
                        + dlg.m_gridProducts->GetCellText(r, 3);
        return rows;
    };
    auto settle = [this](CProcessWageDlg& dlg) {
        for (int i = 0; i < 2000 && dlg.m_list->IsReading(); ++i) {
            Pump();
            QThread::msleep(1);
        }
        for (int i = 0; i < 20; ++i) { // a read given up would show by now
            Pump();
            QThread::msleep(1);
        }
        return !dlg.m_list->IsReading();
    };
    // Left at its default first-row count, this dialog lists all four products at once and serves
    // as the reference for the two below.
    CProcessWageDlg whole;
    whole.OnInitDialog();
    ASSERT_EQ(listed(whole).size(), 4);

    CProcessWageDlg dlg;
    // Has to be set before OnInitDialog fills the list; 2 is less than the four products, so a
    // rest remains to be read.
    dlg.m_nFirstRows = 2;
    dlg.OnInitDialog();
    EXPECT_EQ(listed(dlg), listed(whole).mid(0, 2));
    EXPECT_EQ(dlg.m_gridProducts->GetChosenRow(), 1);
    ASSERT_EQ(dlg.m_gridRates->GetRows(), 2); // the first product's rates at once
    EXPECT_EQ(dlg.m_rateProduct.code, U("1"));
    EXPECT_TRUE(dlg.m_list->IsReading());
    ASSERT_TRUE(settle(dlg));
    EXPECT_EQ(listed(dlg), listed(whole));
    // Filling in the rest must not move the rates to another product.
    EXPECT_EQ(dlg.m_rateProduct.code, U("1"));

    CProcessWageDlg found;
    found.m_nFirstRows = 2;
    found.OnInitDialog();
    found.m_findText->setText(U("木条"));
    // Called with no wait after opening, so the search meets the read of the remaining products.
    // Rows from that read would make the list longer than the single match.
    found.OnFind();
    ASSERT_TRUE(settle(found));
    EXPECT_EQ(listed(found), QStringList{U("1|4|木条")});
    // the root category: every product again, read beside the window as well
    found.OnProductCategorySelChanging(found.m_hProductRoot);
    ASSERT_TRUE(settle(found));
    EXPECT_EQ(listed(found), listed(whole));
    EXPECT_EQ(found.m_gridProducts->GetChosenRow(), -1) << "a list filled again chooses no product";
    EXPECT_TRUE(m_messages.isEmpty()) << m_messages.join(u'|').toStdString();
}
