// The staff screens' commands over a whole list: what grows with the list runs in the job
// beside the window. Pressed on a list of 2,000 and of 16,000 rows (and while the list is still
// read), the window's thread works no longer at the larger size than a small constant over the
// smaller; 停止 leaves the file written before as it was.
#include "StaffFixture.h"

#include "common/Spreadsheet.h"
#include "core/Rights.h"
#include "staff/EmployeeInfoDlg.h"
#include "staff/MonthTableDlg.h"
#include "support/StopAtFirstTick.h"
#include "support/WindowThreadCpu.h"

#include <QDateTime>
#include <QFile>
#include <QSet>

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
    // 50 employees E1 … E50 and n work records of today, each worth 1 of wage and passed.
    void WorkRecords(int n)
    {
        Db().Execute(U("DELETE FROM 工作记录"));
        Db().Execute(U("DELETE FROM 员工"));
        Db().Execute(U("DELETE FROM 工序"));
        Db().Execute(U("INSERT INTO 工序 (工序编码, 名称) VALUES (1, '打磨')"));
        Db().Execute(U("INSERT INTO 员工 (工号, 姓名) "
                       "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 50) "
                       "SELECT 'E' || CAST(i AS TEXT), '员工' || CAST(i AS TEXT) FROM n"));
        const QDateTime today = QDateTime(QDate::currentDate(), QTime(10, 0));
        Db().Execute(U("INSERT INTO 工作记录 (工号, 工序编码, 工序名称, 工资, 工时, 产品总数, 合格数, 派工时间, 验收时间) "
                       "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                       "SELECT 'E' || CAST(i % 50 + 1 AS TEXT), 1, '打磨', 1, 1, 1, 1, ?, ? FROM n"),
                     {n, today, today});
    }
    double Sum(const QString& sql) { return Db().QueryValue(sql).toDouble(); }
};

// 统计员工业绩 and 统计工序合格率 over 2,000 and over 32,000 work records: the records are
// read and the figures written beside the window, which works no longer for the longer list.
TEST_F(StaffLongJobsTest, TheStatisticsHoldTheWindowNoLongerForMoreWorkRecords)
{
    g_nRights = RIGHTS_ADMIN;
    m_nAnswer = IDYES;
    double employees[2] = {}, processes[2] = {};
    const int sizes[2] = {2000, 32000};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(sizes[i]);
        WorkRecords(sizes[i]);
        CEmployeeInfoDlg dlg;
        dlg.m_strTable = U("生产明细");
        ASSERT_TRUE(dlg.OnInitDialog());
        m_messages.clear();
        {
            WindowThreadCpu watch;
            dlg.OnEmployeeStatistics();
            employees[i] = watch.LongestMs();
        }
        EXPECT_EQ(Sum(U("SELECT SUM(当月业绩) FROM 员工")), sizes[i]);
        {
            WindowThreadCpu watch;
            dlg.OnProcessStatistics();
            processes[i] = watch.LongestMs();
        }
        EXPECT_EQ(Sum(U("SELECT 合格 FROM 工序 WHERE 工序编码=1")), sizes[i]);
        EXPECT_EQ(m_messages, (QStringList{U("确实要统计员工业绩吗？"), U("确实要统计工序合格率吗？")}));
    }
    ExpectNoGrowth(employees[0], employees[1]);
    ExpectNoGrowth(processes[0], processes[1]);
}

// 停止 while the records are read: nothing is asked and nothing written.
TEST_F(StaffLongJobsTest, StopOnAStatisticWritesNothing)
{
    g_nRights = RIGHTS_ADMIN;
    m_nAnswer = IDYES;
    WorkRecords(2000);
    Db().Execute(U("UPDATE 员工 SET 当月业绩=9"));
    CEmployeeInfoDlg dlg;
    dlg.m_strTable = U("生产明细");
    ASSERT_TRUE(dlg.OnInitDialog());
    m_messages.clear();
    EXPECT_GT(RunStoppedAtFirstTick([&] { dlg.OnEmployeeStatistics(); }), 0) << "no job window";
    EXPECT_EQ(m_messages, QStringList());
    EXPECT_EQ(Sum(U("SELECT SUM(当月业绩) FROM 员工")), 50 * 9);
    // 统计工序合格率 asks first; 停止 then undoes what its job wrote
    EXPECT_GT(RunStoppedAtFirstTick([&] { dlg.OnProcessStatistics(); }), 0) << "no job window";
    EXPECT_EQ(m_messages, QStringList{U("确实要统计工序合格率吗？")});
    EXPECT_EQ(Sum(U("SELECT COALESCE(合格, 0) FROM 工序 WHERE 工序编码=1")), 0);
}

// 销售月查询's EXCEL导出, pressed as the screen opens (the whole list still read beside the
// window): every row is written, and the window's thread does not work longer for the longer list.
TEST_F(StaffLongJobsTest, TheMonthlySalesExportHoldsTheWindowNoLongerForALongerList)
{
    g_nRights = RIGHTS_ADMIN;
    static QString file;
    file = m_home.File(U("月销售.xlsx"));
    CMonthTableDlg::s_pfnChooseExport = [](const QString&) { return file; };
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
        QSet<QString> names;
        for (int r = 1; r <= sizes[i]; ++r)
            names.insert(CellText(book.sheets[0].Cell(r, 0)));
        EXPECT_EQ(names.size(), sizes[i]) << "every category once";
        EXPECT_TRUE(names.contains(U("品1")) && names.contains(U("品%1").arg(sizes[i])));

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
