// The staff screens' commands over a whole list: what grows with the list runs in the job
// beside the window. Pressed on a list of 2,000 and of 16,000 rows (and while the list is still
// read), the window's thread works no longer at the larger size than a small constant over the
// smaller; 停止 leaves the file written before as it was.
#include "StaffFixture.h"

#include "common/Spreadsheet.h"
#include "core/Rights.h"
#include "staff/MonthTableDlg.h"
#include "support/StopAtFirstTick.h"
#include "support/WindowThreadCpu.h"

#include <QFile>

namespace {

class StaffLongJobsTest : public StaffFixture {
protected:
    // The window thread's longest step, at either size, within a small constant of the smaller.
    static void ExpectNoGrowth(double small, double large)
    {
        if (qEnvironmentVariableIsSet("VENDARON_SCREEN_OUTPUTS_VERBOSE"))
            std::printf("held %.1f ms at the smaller size, %.1f ms at the larger\n", small, large);
        EXPECT_LT(large, 2 * small + 30) << "the smaller list held the window " << small << " ms";
    }
    // n rows of 产品类别月销售统计 (品1 … 品n), nothing else.
    void MonthlySales(int n)
    {
        Db().Execute(U("DELETE FROM 产品类别月销售统计"));
        Db().Execute(U("INSERT INTO 产品类别月销售统计 (产品类别, \"1日\", 小计) "
                       "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                       "SELECT '品' || CAST(i AS TEXT), i, i FROM n"),
                     {n});
    }
};

// 销售月查询's EXCEL导出, pressed as the screen opens (the whole list still read beside the
// window): every row is written, and the window's thread does not work longer for the longer list.
TEST_F(StaffLongJobsTest, TheMonthlySalesExportHoldsTheWindowNoLongerForALongerList)
{
    g_nRights = RIGHTS_ADMIN;
    const QString file = m_home.File(U("月销售.xlsx"));
    CMonthTableDlg::s_pfnChooseExport = [file](const QString&) { return file; };
    double held[2] = {};
    const int sizes[2] = {2000, 16000};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(sizes[i]);
        MonthlySales(sizes[i]);
        CMonthTableDlg dlg;
        dlg.m_strTable = U("产品类别月销售统计");
        ASSERT_TRUE(dlg.OnInitDialog());
        QFile::remove(file);
        m_messages.clear();
        WindowThreadCpu watch;
        dlg.OnExcelExport();
        held[i] = watch.LongestMs();
        EXPECT_EQ(m_messages.size(), 1) << m_messages.join(U("|")).toStdString(); // 文件已保存到…
        CWorkbook book;
        ASSERT_TRUE(ReadWorkbook(file, book));
        ASSERT_EQ(book.sheets.size(), 1);
        EXPECT_EQ(book.sheets[0].RowCount(), sizes[i] + 1);
        EXPECT_EQ(CellText(book.sheets[0].Cell(sizes[i], 0)), U("品%1").arg(sizes[i]));

        // 停止: the workbook written before stays
        const QByteArray before = m_home.ReadBytes(U("月销售.xlsx"));
        m_messages.clear();
        EXPECT_GT(RunStoppedAtFirstTick([&] { dlg.OnExcelExport(); }), 0) << "no job window";
        EXPECT_EQ(m_home.ReadBytes(U("月销售.xlsx")), before);
        EXPECT_EQ(m_messages, QStringList());
    }
    CMonthTableDlg::s_pfnChooseExport = nullptr;
    ExpectNoGrowth(held[0], held[1]);
}

} // namespace
