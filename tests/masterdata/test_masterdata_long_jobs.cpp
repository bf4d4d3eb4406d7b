// The base-data screens' commands over a whole list: what grows with the list runs in the job
// beside the window. Pressed on a list of 2,000 and of 16,000 rows while the list is still read,
// the window's thread works no longer at the larger size than a small constant over the
// smaller; 停止 leaves the file written before as it was.
#include "masterdata/BasicDataDlg.h"
#include "masterdata/ExcelFileChoice.h"
#include "masterdata/ProductCatalogDlg.h"

#include "common/ChoiceGridCtrl.h"
#include "common/Spreadsheet.h"
#include "core/Rights.h"
#include "support/AppFixture.h"
#include "support/StopAtFirstTick.h"
#include "support/WindowThreadCpu.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

namespace {

class MasterdataLongJobsTest : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        g_nRights = RIGHTS_ADMIN;
    }
    void TearDown() override
    {
        ExcelFileChoice::SetHook({});
        AppFixture::TearDown();
    }
    // The window thread's longest step, at either size, within a small constant of the smaller.
    static void ExpectNoGrowth(double small, double large)
    {
        if (qEnvironmentVariableIsSet("VENDARON_SCREEN_OUTPUTS_VERBOSE"))
            std::printf("held %.1f ms at the smaller size, %.1f ms at the larger\n", small, large);
        EXPECT_LT(large, 2 * small + 30) << "the smaller list held the window " << small << " ms";
    }
    // Runs the window's loop until done (a hang guard of a minute).
    static void RunUntil(const std::function<bool()>& done)
    {
        QElapsedTimer guard;
        guard.start();
        while (!done() && guard.elapsed() < 60000) {
            QCoreApplication::processEvents();
            QThread::msleep(2);
        }
    }
};

// After 物品名称's Excel导入 the catalogue is read again as the screen opens it: its first screen
// at once, the rest beside the window; the window's thread does not work longer for a longer
// catalogue, and every product is listed in the end.
TEST_F(MasterdataLongJobsTest, AfterAnImportTheCatalogueIsReadAsTheScreenOpensIt)
{
    const QString path = m_home.File(QStringLiteral("新品.xlsx"));
    {
        CXlsxWriter out(path);
        out.AddSheet(QStringLiteral("sheet1"));
        out.WriteText(0, 0, QStringLiteral("产品类别"));
        out.WriteText(0, 1, QStringLiteral("产品名称"));
        out.WriteText(1, 0, QStringLiteral("成品"));
        out.WriteText(1, 1, QStringLiteral("新品"));
        ASSERT_TRUE(out.Close());
    }
    CProductCatalogDlg::s_pfnChooseFile = [path](bool) { return path; };
    double held[2] = {};
    const int sizes[2] = {2000, 16000};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(sizes[i]);
        Db().Execute(QStringLiteral("DELETE FROM 产品"));
        Db().Execute(QStringLiteral("INSERT INTO 产品 (产品类别, 产品名称, 规格型号, 序号) "
                                    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                                    "SELECT '成品', '品' || CAST(i AS TEXT), 'X', i FROM n"),
                     {sizes[i]});
        CProductCatalogDlg dlg;
        ASSERT_TRUE(dlg.OnInitDialog());
        RunUntil([&] { return dlg.m_nRows > 1 && !dlg.IsFilling(); }); // the opening list whole
        ASSERT_EQ(dlg.m_nRows, sizes[i] + 1);
        m_messages.clear();
        WindowThreadCpu watch;
        dlg.OnExcelImport();
        held[i] = watch.LongestMs();
        EXPECT_EQ(m_messages.size(), 1) << m_messages.join(QLatin1Char('|')).toStdString(); // the hint before
        EXPECT_EQ(Db().QueryValue(QStringLiteral("SELECT COUNT(*) FROM 产品 WHERE 产品名称='新品'")).toInt(), 1);
        EXPECT_LT(dlg.m_nRows, sizes[i] + 2) << "the first screen shows at once";
        RunUntil([&] { return !dlg.IsFilling(); });
        EXPECT_EQ(dlg.m_nRows, sizes[i] + 2) << "every product listed in the end";
    }
    CProductCatalogDlg::s_pfnChooseFile = {};
    ExpectNoGrowth(held[0], held[1]);
}

// 当前仓库's EXCEL导出 pressed as the screen opens (the rest of the list still read beside the
// window): every row goes out, a cell typed over as typed, and the window's thread does not work
// longer for the longer list.
TEST_F(MasterdataLongJobsTest, TheWarehouseListsExportHoldsTheWindowNoLongerForALongerList)
{
    const QString file = m_home.File(QStringLiteral("分布.xlsx"));
    ExcelFileChoice::SetHook([file](bool, const QString&) { return file; });
    double held[2] = {};
    const int sizes[2] = {2000, 16000};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(sizes[i]);
        Db().Execute(QStringLiteral("DELETE FROM 产品仓库分布"));
        Db().Execute(QStringLiteral("INSERT INTO 产品仓库分布 (产品名称, 排序号, 仓库代号) "
                                    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                                    "SELECT '品' || CAST(i AS TEXT), i, '001' FROM n"),
                     {sizes[i]});
        CBasicDataDlg dlg;
        dlg.m_strTable = QStringLiteral("产品仓库分布");
        ASSERT_TRUE(dlg.OnInitDialog());
        const int name = 3;
        ASSERT_EQ(dlg.m_grid->GetCellText(0, name), QStringLiteral("产品名称"));
        dlg.m_grid->SetCellText(1, name, QStringLiteral("改过的"));
        QFile::remove(file);
        m_messages.clear();
        WindowThreadCpu watch;
        dlg.OnExcelExport();
        held[i] = watch.LongestMs();
        EXPECT_EQ(m_messages.size(), 1) << m_messages.join(QLatin1Char('|')).toStdString(); // 文件已保存到…
        CWorkbook book;
        ASSERT_TRUE(ReadWorkbook(file, book));
        ASSERT_EQ(book.sheets.size(), 1);
        const CSheet& sheet = book.sheets[0];
        ASSERT_EQ(sheet.RowCount(), sizes[i] + 1);
        int nameColumn = -1;
        for (int c = 0; c < sheet.rows[0].size(); ++c)
            if (CellText(sheet.Cell(0, c)) == QStringLiteral("产品名称"))
                nameColumn = c;
        ASSERT_GE(nameColumn, 0);
        EXPECT_EQ(CellText(sheet.Cell(1, nameColumn)), QStringLiteral("改过的"));
        QStringList names;
        for (int r = 2; r <= sizes[i]; ++r)
            names << CellText(sheet.Cell(r, nameColumn));
        names.removeDuplicates();
        EXPECT_EQ(names.size(), sizes[i] - 1) << "every other row once";

        // 停止: the workbook written before stays
        const QByteArray before = m_home.ReadBytes(QStringLiteral("分布.xlsx"));
        m_messages.clear();
        EXPECT_GT(RunStoppedAtFirstTick([&] { dlg.OnExcelExport(); }), 0) << "no job window";
        EXPECT_EQ(m_home.ReadBytes(QStringLiteral("分布.xlsx")), before);
        EXPECT_EQ(m_messages, QStringList());
    }
    ExpectNoGrowth(held[0], held[1]);
}

// 物品名称's 清空 of the whole list (2,000 and 64,000 products), pressed while the list is still
// read: every product is deleted, and the window's thread does not work longer for the longer
// list.
TEST_F(MasterdataLongJobsTest, ClearingTheCatalogueHoldsTheWindowNoLongerForALongerList)
{
    double held[2] = {};
    const int sizes[2] = {2000, 64000};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(sizes[i]);
        Db().Execute(QStringLiteral("DELETE FROM 产品"));
        Db().Execute(QStringLiteral("INSERT INTO 产品 (产品类别, 产品名称, 规格型号, 序号) "
                                    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                                    "SELECT '成品', '品' || CAST(i AS TEXT), 'X', i FROM n"),
                     {sizes[i]});
        CProductCatalogDlg dlg;
        ASSERT_TRUE(dlg.OnInitDialog());
        RunUntil([&] { return dlg.m_nRows > 1; }); // the opening's first screen
        m_nAnswer = IDYES;
        m_messages.clear();
        WindowThreadCpu watch;
        dlg.OnClearRows();
        held[i] = watch.LongestMs();
        EXPECT_EQ(m_messages, QStringList{QStringLiteral("删除当前表中所有的数据吗？")});
        EXPECT_EQ(Db().QueryValue(QStringLiteral("SELECT COUNT(*) FROM 产品")).toInt(), 0);
        EXPECT_EQ(dlg.m_nRows, 1);
    }
    ExpectNoGrowth(held[0], held[1]);
}

} // namespace
