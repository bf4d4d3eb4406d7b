// The cost screen's tools driven through the screen: the process diagram at opening in
// 产品构成, the stock-out analysis and the cost sheet in 成本核算.
#include "CostFixture.h"

#include "common/JobWindow.h"
#include "common/Spreadsheet.h"
#include "support/SourceDir.h"
#include "workshop/CostSheetCommand.h"
#include "workshop/ProcessChart.h"
#include "workshop/ProductCostDlg.h"
#include "support/OnScreen.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QFile>
#include <QPushButton>

namespace {

// Drives the costing dialog's handlers directly and checks what they leave behind: diagram boxes,
// composition file, workbook, dialog fields and messages. SetUp writes one product's composition
// and cost record, which the analysis extends and the cost sheet then prices, so in the test that
// runs both the order decides the content. The company name and warehouse code live in the global
// application object and the file chooser in a static hook; TearDown puts them back so that they
// don't reach later tests.
class CostToolsTest : public CostFixture {
protected:
    void SetUp() override
    {
        CostFixture::SetUp();
        // Kept because the tests switch the company name, which changes both the overhead rule and
        // the warehouse of the diagram.
        m_company = theApp.m_strCompany;
        WriteFile(U("产品类别.txt"), U("全部\r\n 成品沙发\r\n"));
        WriteFile(U("成本核算/沙发[1].txt"), U("沙发[1]\r\n面料\r\n 布料[3]:2"));
        // The record supplies labour 3 and other costs 1 to the cost sheet; its overhead of 0 is
        // replaced when the sheet is made.
        WriteCostRecord(m_home.File(U("成本核算/沙发[1].dat")), {3, 0, 1, 0});
        Db().Execute(U("UPDATE 产品 SET 零售价=10 WHERE 产品编码=3"));
    }
    void TearDown() override
    {
        theApp.m_strCompany = m_company;
        theApp.m_strWarehouseCode.clear();
        CostSheet::Hooks::chooseFile = {};
        CostFixture::TearDown();
    }
    QString m_company;
};

} // namespace

TEST_F(CostToolsTest, CompositionModeOpensOnTheDiagramOfTheProcessWarehouse)
{
    theApp.m_strCompany = U("Ostrel家具");
    theApp.m_strWarehouseCode = U("002");
    // Puts the processes in 003 while the program's own code is 002. Using the process code for
    // both sort order and y gives a known sequence, 3 before 5, and boxes of height 1 that don't
    // overlap.
    Db().Execute(U("UPDATE 工序 SET 仓库代号='003', 排序号=工序编码, x=0, y=工序编码, w=2, h=1"));
    CProductCostDlg dlg;
    dlg.m_strMode = U("产品构成");
    dlg.resize(1100, 700);
    // Opening in this mode draws the diagram by itself; no separate call is made before the boxes
    // are checked.
    dlg.OnInitDialog();
    auto* overlay = dlg.findChild<CProcessChartOverlay*>();
    ASSERT_NE(overlay, nullptr);
    ASSERT_EQ(overlay->Boxes().size(), 2u);
    EXPECT_EQ(overlay->Boxes()[0].label, U("裁剪[3]"));
    EXPECT_EQ(overlay->Boxes()[1].label, U("打磨[5]"));
    EXPECT_TRUE(m_messages.isEmpty()) << qPrintable(m_messages.join(u'|'));
    // Optional picture for looking at by eye. The dialog must be shown and its events processed
    // before grabbing, so that it has been laid out and painted.
    if (qEnvironmentVariableIsSet("VENDARON_KEEP_PNG")) {
        dlg.show();
        QCoreApplication::processEvents();
        const QImage shot = dlg.grab().toImage();
        EXPECT_TRUE(OnScreen::ShowsItsLists(shot, &dlg));
        EXPECT_TRUE(shot.save(qEnvironmentVariable("VENDARON_KEEP_PNG"), "PNG"));
    }

    // a warehouse without processes: the message names it
    theApp.m_strCompany = U("家具厂");
    // Under this company name the program's own code 002 is looked up, and since SetUp's processes
    // were moved to 003 it finds none.
    dlg.OnProcessDiagram();
    EXPECT_EQ(m_messages, QStringList{ProcessChart::NoProcessText(U("002"))});
    EXPECT_FALSE(overlay->isVisible());
}

TEST_F(CostToolsTest, AnalysisAndCostSheetFromTheCostingScreen)
{
    CProductCostDlg dlg;
    dlg.m_strMode = U("成本核算");
    dlg.OnInitDialog();
    // A stock-out of 6 whose reason names 沙发[1], the same text as the composition's root and file
    // name; this ties the movement to the product.
    Insert("出入库明细", {{"产品编码", 4}, {"产品名称", U("木条")}, {"数量", 6.0}, {"理由", U("沙发[1]")},
                          {"出入库", U("出库")}});
    dlg.OnStockOutAnalysis();
    EXPECT_EQ(m_messages.value(0), U("共更新1个、新建0个产品成本核算数据！"));
    // The material is added as a new line after the existing one in the category. Comparing GBK
    // bytes checks the encoding and line breaks too.
    EXPECT_EQ(m_home.ReadBytes(U("成本核算/沙发[1].txt")), Gbk::Encode(U("沙发[1]\r\n面料\r\n 布料[3]:2\r\n 木条[4]:6")));

    theApp.m_strCompany = U("Ostrel家具");
    ASSERT_TRUE(QFile::copy(TestFiles::SourcePath(U("resources/成本核算表.xlsx")), CostSheet::TemplatePath(theApp.m_strAppDir)));
    const QString chosen = m_home.File(U("表.xlsx"));
    // The path is captured by value, since the hook stays in place until TearDown, after this
    // function's locals are gone.
    CostSheet::Hooks::chooseFile = [chosen](const QString&) { return chosen; };
    dlg.OnCostSheet();
    CWorkbook book;
    ASSERT_TRUE(ReadWorkbook(chosen, book));
    // material 20 + 木条 (no price), labour 3, other 1: 制造费用 (20 + 3 + 1) × 3 % = 0.72
    EXPECT_EQ(CellText(book.sheets[0].Cell(40, 11)), U("20"));
    // The sheet's result goes back into the dialog's fields: overhead 0.72 and cost 20 + 3 + 1 +
    // 0.72 = 24.72.
    EXPECT_DOUBLE_EQ(dlg.m_dOverhead, 0.72);
    EXPECT_DOUBLE_EQ(dlg.m_dCostPrice, 24.72);
    EXPECT_EQ(m_messages.size(), 2);
    EXPECT_EQ(m_messages.value(1), U("文件已保存到：") + QDir::toNativeSeparators(chosen));
}

// 自动分析出库单 runs to its end once begun: its job window never offers 停止, not even as it
// opens, before the job's first step.
TEST_F(CostToolsTest, TheAnalysisJobWindowNeverOffersStop)
{
    CProductCostDlg dlg;
    dlg.m_strMode = U("成本核算");
    dlg.OnInitDialog();
    Insert("出入库明细", {{"产品编码", 4}, {"产品名称", U("木条")}, {"数量", 6.0}, {"理由", U("沙发[1]")},
                          {"出入库", U("出库")}});
    int shown = 0, offered = 0;
    const CJobDlg::TickHook previous = CJobDlg::SetTickHook([&](CJobDlg& job) {
        ++shown;
        // isHidden is true only for a button hidden explicitly, so one waiting in a window not yet
        // on screen still counts as offered; isVisible would miss that moment.
        if (!job.StopButton()->isHidden() && job.StopButton()->isEnabled())
            ++offered;
    });
    dlg.OnStockOutAnalysis();
    CJobDlg::SetTickHook(previous);
    // Without at least one tick the zero below would prove nothing.
    EXPECT_GE(shown, 1);
    EXPECT_EQ(offered, 0);
    EXPECT_EQ(m_messages.value(0), U("共更新1个、新建0个产品成本核算数据！"));
}
