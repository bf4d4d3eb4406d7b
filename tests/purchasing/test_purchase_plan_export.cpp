// The plan editor's EXCEL over a long list of plan lines: the lines' grid is taken as it is at
// the press and the job reads each line's texts as it writes it. On 2,000 and on 16,000 lines the
// window's thread works no longer at the larger size than a small constant over the smaller; a
// line typed over goes out as typed; 停止 leaves the file written before as it was.
#include "PlanFixture.h"

#include "common/ChoiceGridCtrl.h"
#include "common/PlanExplosion.h"
#include "common/Spreadsheet.h"
#include "purchasing/PurchasePlanDlg.h"
#include "support/StopAtFirstTick.h"
#include "support/WindowThreadCpu.h"

#include <QFile>

namespace {

class PlanExportTest : public PlanFixture {};

TEST_F(PlanExportTest, ThePlansExcelHoldsTheWindowNoLongerForMoreLines)
{
    const QString path = m_home.File(U("采购明细.xlsx"));
    double held[2] = {};
    const int sizes[2] = {2000, 16000};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(sizes[i]);
        Db().Execute(U("DELETE FROM 采购明细"));
        Db().Execute(U("INSERT INTO 采购明细 (产品名称, 拟购数, 仓库代号) "
                       "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                       "SELECT '品' || CAST(i AS TEXT), i, '001' FROM n"),
                     {sizes[i]});
        CPurchasePlanDlg dlg;
        ASSERT_TRUE(dlg.OnInitDialog());
        ASSERT_EQ(dlg.m_nLineRows, sizes[i] + 1);
        const int name = dlg.LineColumn(PlanCol::Name);
        dlg.m_wndLines->SetCellText(1, name, U("改过的"));
        QFile::remove(path);
        m_messages.clear();
        WindowThreadCpu watch;
        dlg.OnExcel(path);
        held[i] = watch.LongestMs();
        EXPECT_EQ(m_messages.size(), 1) << m_messages.join(U("|")).toStdString(); // 文件已保存到…
        CWorkbook book;
        ASSERT_TRUE(ReadWorkbook(path, book));
        ASSERT_EQ(book.sheets.size(), 1);
        const CSheet& sheet = book.sheets[0];
        ASSERT_EQ(sheet.RowCount(), sizes[i] + 1);
        int nameColumn = -1;
        for (int c = 0; c < sheet.rows[0].size(); ++c)
            if (CellText(sheet.Cell(0, c)) == U("产品名称"))
                nameColumn = c;
        ASSERT_GE(nameColumn, 0);
        EXPECT_EQ(CellText(sheet.Cell(1, nameColumn)), U("改过的"));
        EXPECT_EQ(CellText(sheet.Cell(sizes[i], nameColumn)), dlg.m_wndLines->GetCellText(sizes[i], name));

        // 停止: the workbook written before stays
        const QByteArray before = m_home.ReadBytes(U("采购明细.xlsx"));
        m_messages.clear();
        EXPECT_GT(RunStoppedAtFirstTick([&] { dlg.OnExcel(path); }), 0) << "no job window";
        EXPECT_EQ(m_home.ReadBytes(U("采购明细.xlsx")), before);
        EXPECT_EQ(m_messages, QStringList());
    }
    if (qEnvironmentVariableIsSet("VENDARON_SCREEN_OUTPUTS_VERBOSE"))
        std::printf("held %.1f ms at the smaller size, %.1f ms at the larger\n", held[0], held[1]);
    EXPECT_LT(held[1], 2 * held[0] + 30) << "the smaller list held the window " << held[0] << " ms";
}

} // namespace
