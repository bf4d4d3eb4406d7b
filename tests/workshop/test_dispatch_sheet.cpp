// The dispatch sheet: its layout on a recording surface, and the printed PDF of the
// workshop screen's 打印 at 300 and 600 dots per inch read back with pdftotext.
#include "WorkshopFixture.h"

#include "common/ChoiceGridCtrl.h"
#include "common/DlgItem.h"
#include "common/FormSurface.h"
#include "common/PrintGlobals.h"
#include "common/PrintParamDlg.h"
#include "core/Gbk.h"
#include "core/TextFile.h"
#include "support/PdfText.h"
#include "workshop/DispatchSheet.h"
#include "workshop/WorkshopDlg.h"

#include <QCheckBox>
#include <QPrinter>
#include <QPushButton>

namespace {

// Checks how a dispatch sheet is laid out and printed. The rule tests call the sheet functions
// directly and draw the sample sheet on a recording surface, where texts and lines can be looked
// up by position. The fixture tests drive the workshop screen instead: seeded work records fill
// the job grid, hooks answer the parameter and printer dialogs, and the outcome is read from the
// PDF, the grid, the database and PrintInfo.txt. The hooks and the held printer outlive a dialog,
// so the fixture resets them around each test.
DispatchSheet SampleSheet(bool acceptance)
{
    DispatchSheet sheet;
    sheet.title = U("木作家具派工单");
    sheet.today = QDate(2026, 12, 15);
    sheet.operatorName = U("张三");
    sheet.acceptance = acceptance;
    DispatchBlock block;
    block.job = EmptyJobRow();
    block.job[Job::WorkerName] = U("李四");
    block.job[Job::ProcessName] = U("裁剪");
    block.job[Job::Passed] = U("7.5");
    // The leading blank is deliberate: the drawn text must keep it and gain a percent sign, "
    // 93.75%".
    block.job[Job::PassRate] = U(" 93.75");
    block.job[Job::DispatchTime] = U("2010-05-01 08:30:00");
    block.job[Job::AcceptTime] = U("2010-05-03 17:00:00");
    block.line = QStringList(15);
    block.line[5] = U("沙发");
    sheet.blocks = {block};
    return sheet;
}

class DispatchSheetPrintTest : public WorkshopFixture {
protected:
    void SetUp() override
    {
        WorkshopFixture::SetUp();
        // Only 103 belongs to 王五, so his name on paper proves that the last row was printed. The
        // 08:30 and the 75.0 are there to be missed: neither may appear on a sheet in dispatch
        // mode.
        for (int key : {101, 102, 103})
            Insert("工作记录", {{"序号", key}, {"工号", U("A01")}, {"姓名", key == 103 ? U("王五") : U("李四")},
                                {"生产单序号", 10}, {"工序编码", 3}, {"工序名称", U("裁剪")}, {"工资", 12.0},
                                {"派工时间", U("2010-05-01 08:30:00")}, {"产品总数", 4.0}, {"合格数", 3.0},
                                {"合格率", 75.0}, {"仓库代号", U("001")}, {"备注", U("生产单")},
                                {"单据编号", U("D-9")}});
        // The title comes from this line with 生产管理系统 replaced by 派工单, giving 木作家具派工单.
        m_home.WriteBytes(U("Info.txt"), Gbk::Encode(U("木作家具生产管理系统\r\n")));
        // Accepts the parameter dialog without showing it, since a modal dialog would block the
        // test. The previous hook is kept for TearDown.
        m_oldParams = CPrintParamDlg::SetModalHook([](CPrintParamDlg&) { return int(IDOK); });
        g_hPrintDC.reset();
    }
    void TearDown() override
    {
        CPrintParamDlg::SetModalHook(m_oldParams);
        SetPrinterDialogHook({});
        g_hPrintDC.reset();
        WorkshopFixture::TearDown();
    }
    // the next print goes to a PDF at that resolution
    QString PrintTo(int dpi)
    {
        const QString pdf = m_home.File(QStringLiteral("sheet%1.pdf").arg(dpi));
        // Captures by value because the hook runs after PrintTo has returned.
        SetPrinterDialogHook([pdf, dpi](QPrinter& printer) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(pdf);
            printer.setResolution(dpi);
            return true;
        });
        return pdf;
    }
    CPrintParamDlg::ModalHook m_oldParams;
};

} // namespace

TEST(DispatchSheetRules, DatePartBlockCountAndMark)
{
    struct DateCase {
        const char* text;
        const char* date;
    };
    for (const DateCase& c : std::initializer_list<DateCase>{{"2010-05-01 08:30:00", "2010-05-01"},
                                                             {"  2010-05-01 08:30:00", "2010-05-01"},
                                                             {"2010-05-01", "2010-05-01"},
                                                             {"", ""}})
        EXPECT_EQ(DatePartOf(U(c.text)), U(c.date)) << c.text;
    struct CountCase {
        int jobRow, jobRows;
        bool four;
        int blocks;
    };
    // Row 0 of the grid is its header, so jobRows - jobRow rows remain, capped at four: row 2 of 4
    // gives 2 blocks, row 1 of 7 has 6 left and gives 4. Without the four-row option it is one
    // block.
    for (const CountCase& c : std::initializer_list<CountCase>{
             {2, 4, true, 2}, {1, 7, true, 4}, {2, 4, false, 1}, {1, 1, true, 1}, {3, 4, true, 1}})
        EXPECT_EQ(DispatchBlockCount(c.jobRow, c.jobRows, c.four), c.blocks) << c.jobRow << " " << c.jobRows;
    EXPECT_EQ(MarkPrinted(QString()), U("已打印"));
    EXPECT_EQ(MarkPrinted(U("返工已打印")), U("返工已打印"));
}

TEST(DispatchSheetRules, ColumnsScaleWithTheResolutionAndModesHideAcceptance)
{
    struct Case {
        int dpi;
        int label;     // x of 型号
        int wageLine;  // the line before 工资/产品
        int width;
    };
    // The 600 dpi figures are the 300 dpi ones times 10/3, not 2, with the fraction cut off: 140
    // becomes 466 and 1390 becomes 4633.
    for (const Case& c : {Case{300, 40, 140, 1390}, Case{600, 133, 466, 4633}}) {
        CRecordingSurface s(c.dpi);
        s.SetFontHeights(50, 30);
        DrawDispatchSheet(s, SampleSheet(false));
        ASSERT_NE(s.Find(U("型号")), nullptr);
        EXPECT_EQ(s.Find(U("型号"))->x, c.label) << c.dpi;
        EXPECT_EQ(DispatchSheetWidth(c.dpi), c.width);
        const CRecordingSurface::Item* header = s.Find(U("工序名称 "), true);
        ASSERT_NE(header, nullptr);
        bool found = false;
        // Equal x and x2 mean a vertical line, so a horizontal one that merely starts there does
        // not count.
        for (const auto& item : s.Items())
            found = found || (item.kind == CRecordingSurface::KLine && item.x == c.wageLine && item.x2 == c.wageLine);
        EXPECT_TRUE(found) << c.dpi;
    }
    for (bool acceptance : {false, true}) {
        CRecordingSurface s(300);
        s.SetFontHeights(50, 30);
        DrawDispatchSheet(s, SampleSheet(acceptance));
        const QStringList texts = s.Texts();
        EXPECT_TRUE(texts.contains(U("2010-05-01")));
        // The quality figures and the acceptance date must be present in acceptance mode and
        // absent otherwise, so each check compares with the flag itself.
        EXPECT_EQ(texts.contains(U(" 93.75%")), acceptance);
        EXPECT_EQ(texts.contains(U("7.5")), acceptance);
        EXPECT_EQ(texts.contains(U("2010-05-03")), acceptance);
        EXPECT_TRUE(texts.contains(U("姓名：李四   工号：")));
        EXPECT_TRUE(texts.contains(U("日期:2026年12月15日 ")));
    }
}

TEST_F(DispatchSheetPrintTest, TitleAndCompanyDefault)
{
    EXPECT_EQ(DispatchSheetTitle(), U("木作家具派工单"));
    QFile::remove(m_home.File(U("Info.txt")));
    EXPECT_EQ(DispatchSheetTitle(), U("Ostrel家具有限公司派工单"));
}

TEST_F(DispatchSheetPrintTest, FourRowsFromTheSecondOfThreeAtBothResolutions)
{
    for (int dpi : {300, 600}) {
        SCOPED_TRACE(dpi);
        CWorkshopDlg dlg;
        dlg.m_nMode = 1;
        dlg.OnInitDialog();
        dlg.m_gridOrderLines->SetFocusCell(1, 5);
        // The header and the three seeded records; row n holds record 100 + n.
        ASSERT_EQ(dlg.m_gridJobs->GetRows(), 4);
        dlg.m_gridJobs->SetFocusCell(2, 3);
        QPushButton* print = dlg.Button(CWorkshopDlg::IDC_PRINT);
        ASSERT_TRUE(print->isEnabled());
        qobject_cast<QCheckBox*>(FindDlgItem(&dlg, CWorkshopDlg::IDC_FOUR_ROWS))->setChecked(true);

        const QString pdf = PrintTo(dpi);
        dlg.OnPrintDispatchSheet();
        EXPECT_FALSE(print->isEnabled());
        ASSERT_TRUE(QFile::exists(pdf));
        EXPECT_TRUE(g_hPrintDC != nullptr);
        // Both the PDF text and the words sought are normalized to NFKC, which folds the
        // full-width colon to ":" among others. Normalizing one side alone would make 姓名：李四
        // impossible to find.
        const QString text = TestFiles::FromPdfGlyphs(TestFiles::PdfText(pdf)).normalized(QString::NormalizationForm_KC);
        auto count = [&text](const char* word) { return text.count(U(word).normalized(QString::NormalizationForm_KC)); };
        // One title for each block: the print starts at row 2, so rows 2 and 3 give two.
        EXPECT_EQ(count("木作家具派工单"), 2) << text.toStdString();
        for (const char* word : {"姓名：李四", "姓名：王五", "单据编号：", "工序名称", "制单人：张三", "2010-05-01"})
            EXPECT_GE(count(word), 1) << word << text.toStdString();
        EXPECT_EQ(count("08:30"), 0);
        EXPECT_EQ(count("75%"), 0); // dispatch mode: no quality figures

        // the rows printed are marked once, however often they are printed
        dlg.m_gridJobs->SetFocusCell(2, 3);
        dlg.OnPrintDispatchSheet();
        EXPECT_EQ(dlg.m_gridJobs->GetCellText(1, Job::Handling), QString());
        EXPECT_EQ(dlg.m_gridJobs->GetCellText(2, Job::Handling), U("已打印"));
        EXPECT_EQ(dlg.m_gridJobs->GetCellText(3, Job::Handling), U("已打印"));
        dlg.OnOK(); // the next save stores the mark
        // The 600 dpi pass opens a new screen on records this save has already marked, so the
        // exact match also shows that a stored mark is not added to.
        EXPECT_EQ(Text(U("SELECT 处理结果 FROM 工作记录 WHERE 序号=103")), U("已打印"));
        EXPECT_EQ(Text(U("SELECT 处理结果 FROM 工作记录 WHERE 序号=101")), QString());
    }
    // The accepted dialog changed nothing, so these are the values it came with. The last line has
    // no line break, and a missing file compares as empty.
    EXPECT_EQ(TextFile::ReadBytes(m_home.File(U("PrintInfo.txt"))).value_or(QByteArray()),
              QByteArray("100\r\n50\r\n50\r\n50\r\n30\r\n0"));
}

TEST_F(DispatchSheetPrintTest, NothingWithoutProcessesOrWhenThePrinterIsCancelled)
{
    CWorkshopDlg dlg;
    dlg.m_nMode = 1;
    dlg.OnInitDialog();
    dlg.m_gridOrderLines->SetFocusCell(1, 5);
    dlg.m_gridJobs->SetFocusCell(1, 3);
    SetPrinterDialogHook([](QPrinter&) { return false; });
    dlg.OnPrintDispatchSheet();
    EXPECT_FALSE(dlg.Button(CWorkshopDlg::IDC_PRINT)->isEnabled());
    // A cancelled printer leaves the row unmarked, though the button is disabled as after a real
    // print.
    EXPECT_EQ(dlg.m_gridJobs->GetCellText(1, Job::Handling), QString());
    EXPECT_TRUE(QFile::exists(m_home.File(U("PrintInfo.txt")))); // the parameters were kept

    // The second screen is opened after the deletion so that it finds no processes.
    Db().Execute(U("DELETE FROM 工序"));
    CWorkshopDlg empty;
    empty.m_nMode = 1;
    empty.OnInitDialog();
    int asked = 0;
    // Counts the calls and still answers IDOK. A count of 0 means printing stopped before the
    // parameters were even asked for.
    CPrintParamDlg::SetModalHook([&asked](CPrintParamDlg&) { return ++asked, int(IDOK); });
    empty.OnPrintDispatchSheet();
    EXPECT_EQ(asked, 0);
}
