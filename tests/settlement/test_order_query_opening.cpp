// 销售查询's opening over many customers: the first screen of parties at once, the rest read
// beside the window, and the grid shows them from their recordset as it draws them (no cell
// written per party). Opened with 2,000 and with 16,000 customers, the
// window's thread works no longer at the larger size than a small constant over the smaller,
// and every customer is listed.
#include "OrderQueryFixture.h"

#include "common/ChoiceGridCtrl.h"
#include "settlement/OrderQueryDlg.h"
#include "support/WindowThreadCpu.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

namespace {

class OrderQueryOpeningTest : public OrderQueryFixture {};

TEST_F(OrderQueryOpeningTest, TheSalesQueryOpensNoLongerForMoreCustomers)
{
    double held[2] = {};
    const int sizes[2] = {2000, 16000};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(sizes[i]);
        Db().Execute(U("DELETE FROM 客户"));
        Db().Execute(U("INSERT INTO 客户 (客户类别, 客户名, 电话) "
                       "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                       "SELECT '零售', '客' || CAST(i AS TEXT), CAST(i AS TEXT) FROM n"),
                     {sizes[i]});
        auto dlg = std::make_unique<COrderQueryDlg>();
        dlg->m_strMode = U("销售查询");
        WindowThreadCpu watch;
        ASSERT_TRUE(dlg->OnInitDialog());
        // the first screen at once, every customer once the rest is read beside the window
        EXPECT_LT(dlg->m_nPartyRows, sizes[i] + 1);
        QElapsedTimer guard; // a hang guard
        guard.start();
        while (dlg->m_nPartyRows != sizes[i] + 1 && guard.elapsed() < 60000) {
            QCoreApplication::processEvents();
            QThread::msleep(2);
        }
        held[i] = watch.LongestMs();
        ASSERT_EQ(dlg->m_nPartyRows, sizes[i] + 1);
        QStringList last;
        for (int c = 0; c < dlg->m_gridParties->GetCols(); ++c)
            last << dlg->m_gridParties->GetCellText(sizes[i], c);
        EXPECT_EQ(last.value(0), QString::number(sizes[i]));
        EXPECT_TRUE(last.contains(U("客%1").arg(sizes[i])) || last.contains(U("客1")))
            << last.join(U("|")).toStdString();
    }
    if (qEnvironmentVariableIsSet("VENDARON_SCREEN_OUTPUTS_VERBOSE"))
        std::printf("held %.1f ms at the smaller size, %.1f ms at the larger\n", held[0], held[1]);
    EXPECT_LT(held[1], 2 * held[0] + 30) << "the smaller list held the window " << held[0] << " ms";
}

} // namespace
