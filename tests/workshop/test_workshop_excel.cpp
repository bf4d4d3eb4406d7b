// EXCEL of the workshop screen: the order lines and the shown job columns as a workbook,
// read back with the project's reader.
#include "WorkshopFixture.h"

#include "common/ChoiceGridCtrl.h"
#include "common/Spreadsheet.h"
#include "workshop/WorkshopDlg.h"

#include <QDir>

namespace {

class WorkshopExcelTest : public WorkshopFixture {
protected:
    void SetUp() override
    {
        WorkshopFixture::SetUp();
        Insert("工作记录", {{"序号", 101}, {"工号", U("A01")}, {"姓名", U("李四")}, {"生产单序号", 10}, {"工序编码", 3},
                            {"工序名称", U("裁剪")}, {"产品总数", 4.0}, {"仓库代号", U("001")}, {"备注", U("生产单")}});
        m_oldChoose = CWorkshopDlg::SetChooseWorkbookHook([this] { return m_path; });
        m_bFileProgram = true;
        m_nAnswer = IDYES;
    }
    void TearDown() override
    {
        CWorkshopDlg::SetChooseWorkbookHook(m_oldChoose);
        WorkshopFixture::TearDown();
    }

    QString m_path;
    CWorkshopDlg::ChooseWorkbookHook m_oldChoose;
};

} // namespace

TEST_F(WorkshopExcelTest, LinesAndShownJobColumnsWithCodesAsText)
{
    CWorkshopDlg dlg;
    dlg.m_nMode = 1;
    dlg.OnInitDialog();
    dlg.m_gridOrderLines->SetFocusCell(1, 5);
    ASSERT_EQ(dlg.m_gridJobs->GetRows(), 2);
    ASSERT_EQ(dlg.m_gridJobs->GetColPixels(Job::Key), 0);
    ASSERT_EQ(dlg.m_gridJobs->GetColPixels(Job::WorkerNo), 40);

    m_path = m_home.File(U("车间.xlsx"));
    dlg.OnExcel();
    EXPECT_EQ(m_messages, QStringList({U("文件已保存到：") + QDir::toNativeSeparators(m_path) + U("\n是否现在打开？")}));
    EXPECT_EQ(m_opened, QStringList({m_path}));
    CWorkbook book;
    QString error;
    ASSERT_TRUE(ReadWorkbook(m_path, book, &error)) << error.toStdString();
    ASSERT_EQ(book.sheets.size(), 2);

    // sheet 1: every field of the lines, titles in row 1, values from row 2
    const CSheet& lines = book.sheets[0];
    const int lineFields = dlg.m_orderLines.m_nCols;
    EXPECT_EQ(CellText(lines.Cell(0, 0)), U("序号"));
    EXPECT_EQ(CellText(lines.Cell(0, lineFields - 1)), dlg.m_orderLines.m_szTitle[lineFields]);
    EXPECT_EQ(CellText(lines.Cell(1, 0)), U("10"));
    EXPECT_EQ(CellText(lines.Cell(1, 4)), U("沙发"));
    const int warehouse = dlg.m_orderLines.Column(U("仓库代号")) - 1;
    EXPECT_EQ(lines.Cell(1, warehouse), QVariant(U("001"))); // a text cell, zeros kept
    EXPECT_EQ(lines.Cell(1, 6).typeId(), QMetaType::Double);  // 数量

    // sheet 2: the job columns at least 5 pixels wide, 工号 first
    const CSheet& jobs = book.sheets[1];
    QStringList titles;
    for (int c = 0; !CellText(jobs.Cell(0, c)).isEmpty(); ++c)
        titles << CellText(jobs.Cell(0, c));
    EXPECT_EQ(titles.value(0), U("工号"));
    EXPECT_FALSE(titles.contains(U("序号")));
    EXPECT_FALSE(titles.contains(U("生产单序号"))); // hidden
    int shown = 0;
    for (int c = 1; c <= Job::kFields; ++c)
        shown += dlg.m_gridJobs->GetColPixels(c) >= 5;
    EXPECT_EQ(titles.size(), shown);
    EXPECT_EQ(CellText(jobs.Cell(1, 0)), U("A01"));
    EXPECT_EQ(CellText(jobs.Cell(1, 1)), U("李四"));
}

TEST_F(WorkshopExcelTest, OnlyAFailureToWriteSaysExcelCannotStart)
{
    CWorkshopDlg dlg;
    dlg.m_nMode = 1;
    dlg.OnInitDialog();
    m_path = m_home.File(U("missing/folder/车间.xlsx"));
    dlg.OnExcel();
    EXPECT_EQ(m_messages, QStringList({U("Cannot   start   Excel.")}));
    EXPECT_TRUE(m_opened.isEmpty());

    // written, and no program for workbooks: where it was saved, nothing else
    m_messages.clear();
    m_path = m_home.File(U("车间.xlsx"));
    m_bFileProgram = false;
    dlg.OnExcel();
    EXPECT_EQ(m_messages, QStringList({U("文件已保存到：") + QDir::toNativeSeparators(m_path)}));
    EXPECT_TRUE(m_opened.isEmpty());

    // a program, and the operator keeps the file closed
    m_messages.clear();
    m_bFileProgram = true;
    m_nAnswer = IDNO;
    dlg.OnExcel();
    EXPECT_EQ(m_messages, QStringList({U("文件已保存到：") + QDir::toNativeSeparators(m_path) + U("\n是否现在打开？")}));
    EXPECT_TRUE(m_opened.isEmpty());

    m_messages.clear();
    m_path.clear(); // the file choice cancelled
    dlg.OnExcel();
    EXPECT_TRUE(m_messages.isEmpty());
}
