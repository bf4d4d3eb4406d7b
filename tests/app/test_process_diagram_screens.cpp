// The process diagrams of the whole program: the order query's line diagram and the plan
// screen's, drawn on a main window in the program that links every library (the production
// and the workshop diagrams side by side), and the composition screen's warehouse diagram.
// Under a virtual X server VENDARON_SHOTS_DIR keeps the pictures:
//   VENDARON_SHOTS_DIR=/some/dir QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x800x24"
//       build/tests/test_app --gtest_filter='ProcessDiagramScreens.*'
#include "common/ChoiceGridCtrl.h"
#include "db/Connection.h"
#include "production/ProcessDiagram.h"
#include "production/ProdOrderQueryDlg.h"
#include "production/ProductionPlanDlg.h"
#include "support/AppFixture.h"
#include "support/Utf8Text.h"
#include "workshop/ProcessChart.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QImage>

namespace {

const QColor kAccepted(204, 232, 207);

class ProcessDiagramScreens : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        g_nWarehouseCount = 8;
        for (int i = 0; i < 8; ++i)
            g_strWarehouseCode[i] = QString::asprintf("%03d", i + 1);
        g_nRights = RIGHTS_ADMIN;
        theApp.m_strUser = U("张三");
        theApp.m_bTradingEdition = 0;
        m_main.resize(1100, 700);
        m_main.show();
        // three processes of warehouse 001 in a row, the first and the third passed by the line
        const char* names[] = {"裁剪", "缝纫", "组装"};
        for (int k = 1; k <= 3; ++k)
            Db().Execute(U("INSERT INTO 工序 (名称, 排序号, 仓库代号, \"工资/工时\", 半成品工资, x, y, w, h) "
                           "VALUES (?, ?, '001', ?, 0, ?, 1, 1, 1)"),
                         {U(names[k - 1]), k, k == 2 ? 5 : 0, k - 1});
        const QString today = QDate::currentDate().toString(U("yyyy-MM-dd"));
        Db().Execute(U("INSERT INTO 生产单 (日期, 仓库代号, 客户, 完成情况, 名称) VALUES (?, '001', '老李', '未下单', '订单')"),
                     {today});
        m_order = Db().QueryValue(U("SELECT MAX(生产单编码) FROM 生产单")).toLongLong();
        Db().Execute(U("INSERT INTO 生产明细 (生产单编码, 产品名称, 数量, 单价, 仓库代号, 日期, 完成情况, 工序) "
                       "VALUES (?, '沙发', 1, 10, '001', ?, '未下单', '5')"),
                     {m_order, today});
        m_line = Db().QueryValue(U("SELECT MAX(序号) FROM 生产明细")).toLongLong();
    }
    void TearDown() override
    {
        theApp.m_bTradingEdition = 1;
        AppFixture::TearDown();
    }
    // The main window as drawn now (the diagram's layer included).
    QImage Picture(const char* name)
    {
        QApplication::processEvents();
        const QImage img = m_main.grab().toImage();
        const QString dir = QString::fromLocal8Bit(qgetenv("VENDARON_SHOTS_DIR"));
        if (!dir.isEmpty())
            img.save(QDir(dir).filePath(U(name)));
        return img;
    }
    // Boxes 1 and 3 filled, box 2 not: the line's diagram as its mask 5 gives it.
    void ExpectLineDiagram(const QImage& img)
    {
        EXPECT_EQ(img.pixelColor(382, 22), kAccepted);
        EXPECT_EQ(img.pixelColor(452, 22), QColor(Qt::white));
        EXPECT_EQ(img.pixelColor(522, 22), kAccepted);
    }
    QWidget m_main;
    qlonglong m_order = 0, m_line = 0;
};

TEST_F(ProcessDiagramScreens, AnOrderLineDrawsItsProcessesOnTheMainWindow)
{
    CProdOrderQueryDlg dlg(&m_main);
    dlg.m_strMode = U("生产单");
    ASSERT_TRUE(dlg.OnInitDialog());
    int row = -1;
    for (int r = 1; r < dlg.m_wndOrderGrid->GetRows(); ++r)
        if (dlg.CellOfField(1, r, 1) == QString::number(m_order))
            row = r;
    ASSERT_GT(row, 0);
    dlg.OnOrderFocus(row, 1);
    ASSERT_EQ(dlg.m_wndLineGrid->GetRows(), 2);
    for (int i = 0; i < 3; ++i) // again and again: each drawing reads the boxes anew
        dlg.OnLineFocus(1, 1);
    ExpectLineDiagram(Picture("order-line-diagram.png"));
    EXPECT_TRUE(m_messages.isEmpty()) << m_messages.join(u'\n').toStdString();
}

TEST_F(ProcessDiagramScreens, ThePlanScreenDrawsTheDiagramOfItsRowsLine)
{
    Db().Execute(U("INSERT INTO 生产计划单 (下单日期, 生产单编码, 产品编码, 型号, 数量, 完成情况, 生产明细序号) "
                   "VALUES (?, ?, 0, '沙发', 1, '已下单', ?)"),
                 {QDate::currentDate().toString(U("yyyy-MM-dd")), m_order, m_line});
    CProductionPlanDlg plan(&m_main);
    ASSERT_TRUE(plan.OnInitDialog());
    ASSERT_GE(plan.m_nRows, 2);
    plan.OnGridFocus(1, 1);
    plan.OnGridFocus(1, 2);
    ExpectLineDiagram(Picture("plan-diagram.png"));
    EXPECT_TRUE(m_messages.isEmpty()) << m_messages.join(u'\n').toStdString();
}

TEST_F(ProcessDiagramScreens, BothDiagramsReadTheirBoxesInOneProgram)
{
    // the line diagram's boxes and the warehouse chart's boxes, one after the other
    for (int i = 0; i < 3; ++i) {
        const std::vector<ProcessDiagram::Box> line = ProcessDiagram::ReadBoxes(Db(), 5, U("001"));
        ASSERT_EQ(line.size(), 3u);
        EXPECT_EQ(line[1].name, U("缝纫"));
        EXPECT_EQ(line[2].rect, QRect(520, 20, 70, 20));
        const std::vector<ProcessChart::Box> chart = ProcessChart::Load(Db(), U("001"));
        ASSERT_EQ(chart.size(), 3u);
        EXPECT_TRUE(chart[1].paysWage);
        EXPECT_EQ(chart[2].rect, QRect(352 + 140, 378 + 20, 70, 20));
    }
}

} // namespace
