// The free query screen: the stored query, the states of 存盘 and 删除 after the searches,
// query files for the administrator and for other operators, and the print.
#include "admin/MyQueryDlg.h"
#include "admin/QueryPrint.h"
#include "support/PrintIntoPdf.h"
#include "support/AppFixture.h"
#include "support/PdfText.h"
#include "support/TestEngine.h"
#include "support/Utf8Text.h"

#include "common/ChoiceGridCtrl.h"
#include "common/PrintGlobals.h"
#include "common/PrintParamDlg.h"
#include "core/Rights.h"
#include "core/TextFile.h"
#include "db/RecordsetReader.h"
#include "support/OnScreen.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QFileInfo>
#include <QFontMetrics>
#include <QLineEdit>
#include <QPrinter>
#include <QPushButton>
#include <QRegularExpression>
#include <QThread>

namespace {

class MyQueryDlgTest : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        g_nRights = RIGHTS_ADMIN;
        for (const char* name : {"张桌", "李椅", "王柜"})
            Db().Execute(U("INSERT INTO 固定资产 (购买日期, 物品名称, 数量) VALUES ('2008-03-05 10:20:30', ?, 1)"),
                         {U(name)});
    }
    void TearDown() override
    {
        CMyQueryDlg::s_pfnChooseQueryFile = {};
        CMyQueryDlg::s_pfnChooseExcelFile = {};
        CPrintParamDlg::SetModalHook({});
        SetPrinterDialogHook({});
        g_hPrintDC.reset();
        AppFixture::TearDown();
    }
    std::unique_ptr<CMyQueryDlg> Open()
    {
        auto dlg = std::make_unique<CMyQueryDlg>();
        dlg->m_nMode = 1;
        dlg->OnInitDialog();
        dlg->WaitForQuery();
        return dlg;
    }
    QString Count() { return Db().QueryValue(U("SELECT COUNT(*) FROM 固定资产")).toString(); }
};

} // namespace

TEST_F(MyQueryDlgTest, OpensTheStoredQueryAndTheWordSearchTakesSavingAway)
{
    ASSERT_TRUE(TextFile::WriteLines(m_home.File(U("我的查询.txt")), {U("SELECT * FROM 固定资产 WHERE 数量>0 ORDER BY 编号 DESC")},
                                     LineEnd::CrLf));
    auto dlg = Open();
    EXPECT_EQ(dlg->windowTitle(), U("我的查询"));
    ASSERT_EQ(dlg->m_grid->GetRows(), 4);
    EXPECT_EQ(dlg->m_grid->GetCellText(0, 0), U("序号"));
    EXPECT_TRUE(dlg->m_grid->GetCellText(1, 2).startsWith(U("2008-"))) << dlg->m_grid->GetCellText(1, 2).toStdString();
    EXPECT_EQ(dlg->m_grid->GetCellText(1, 3), U("王柜"));
    EXPECT_TRUE(dlg->Button(1)->isEnabled());
    // a picture of the screen for the eye, when asked for
    if (qEnvironmentVariableIsSet("VENDARON_KEEP_PNG")) {
        dlg->show();
        const QImage shot = dlg->grab().toImage();
        EXPECT_TRUE(OnScreen::ShowsItsLists(shot, dlg.get()));
        EXPECT_TRUE(shot.save(qEnvironmentVariable("VENDARON_KEEP_PNG"), "PNG"));
    }

    dlg->Edit(1098)->setText(U("张;李"));
    dlg->OnFuzzySearch();
    dlg->WaitForQuery();
    EXPECT_EQ(dlg->m_grid->GetRows(), 3);
    EXPECT_FALSE(dlg->Button(1)->isEnabled());
    EXPECT_TRUE(dlg->Button(1013)->isHidden());
    dlg->Edit(1098)->clear();
    dlg->OnFuzzySearch();
    dlg->WaitForQuery();
    EXPECT_EQ(dlg->m_grid->GetRows(), 4);
    EXPECT_TRUE(dlg->Button(1)->isEnabled());

    // entering cells fills the field boxes and keeps the last two cells as words
    dlg->OnGridEnterCell(1, 3);
    dlg->OnGridEnterCell(2, 3);
    EXPECT_EQ(dlg->Edit(1098)->text(), U("王柜,李椅"));
    EXPECT_EQ(dlg->Combo(1014)->currentText(), U("物品名称"));
    dlg->OnGridEnterCell(1, 2);
    EXPECT_EQ(dlg->Combo(1038)->currentText(), U("购买日期"));
    EXPECT_EQ(dlg->Edit(1009)->text(), dlg->Edit(1006)->text());
    dlg->OnExactSearch();
    dlg->WaitForQuery();
    EXPECT_EQ(dlg->m_grid->GetRows(), 4);
    EXPECT_TRUE(m_messages.isEmpty()) << m_messages.join(U("|")).toStdString();
}

TEST_F(MyQueryDlgTest, QueryFilesAreShownAndOnlyTheAdministratorsWrite)
{
    const QString file = m_home.File(U("改.Sql"));
    ASSERT_TRUE(TextFile::WriteLines(file, {U("DELETE FROM 固定资产")}, LineEnd::CrLf));
    CMyQueryDlg::s_pfnChooseQueryFile = [file] { return file; };
    m_nAnswer = IDYES;

    g_nRights = 3;
    auto clerk = Open();
    EXPECT_FALSE(clerk->Button(1)->isEnabled());
    EXPECT_TRUE(clerk->Button(1013)->isHidden());
    clerk->OnOpenQueryFile();
    clerk->WaitForQuery();
    ASSERT_EQ(m_messages.size(), 2);
    EXPECT_EQ(m_messages[0], U("要执行查询文件中的语句吗？\r\nDELETE FROM 固定资产"));
    EXPECT_TRUE(m_messages[1].startsWith(U("查询不能执行："))) << m_messages[1].toStdString();
    EXPECT_EQ(Count(), U("3"));
    // a typed SELECT is only words for him
    clerk->Edit(1098)->setText(U("SELECT * FROM 用户密码"));
    clerk->OnFuzzySearch();
    clerk->WaitForQuery();
    EXPECT_EQ(clerk->m_grid->GetRows(), 1);
    EXPECT_EQ(clerk->m_grid->GetCellText(0, 2), U("购买日期"));

    g_nRights = RIGHTS_ADMIN;
    ASSERT_TRUE(TextFile::WriteLines(file, {U("UPDATE 固定资产 SET 数量=5")}, LineEnd::CrLf));
    m_messages.clear();
    auto admin = Open();
    admin->OnOpenQueryFile();
    admin->WaitForQuery();
    EXPECT_EQ(m_messages.last(), U("语句已执行，共3行数据被修改"));
    EXPECT_EQ(Db().QueryValue(U("SELECT SUM(数量) FROM 固定资产")).toInt(), 15);
    admin->Edit(1098)->setText(U("SELECT 物品名称 FROM 固定资产"));
    admin->OnFuzzySearch();
    admin->WaitForQuery();
    EXPECT_EQ(admin->m_grid->GetCols(), 2);
    EXPECT_FALSE(admin->Button(1)->isEnabled()); // no key column to save by

    // deleting asks first
    admin->Edit(1098)->setText(U("SELECT * FROM 固定资产 ORDER BY 编号"));
    admin->OnFuzzySearch();
    admin->WaitForQuery();
    admin->m_grid->SetFocusCell(1, 3);
    m_nAnswer = IDNO;
    admin->OnDelete();
    EXPECT_EQ(m_messages.last(), U("确实要删除吗？"));
    EXPECT_EQ(Count(), U("3"));
    m_nAnswer = IDYES;
    admin->OnDelete();
    EXPECT_EQ(Count(), U("2"));
    EXPECT_EQ(admin->m_grid->GetRows(), 3);
}

TEST(QueryPrint, TitleAndSignatureOfTheDeliveryNote)
{
    EXPECT_EQ(QueryPrint::Title(U("Ostrel家具生产管理系统")), U("Ostrel家具批发送货单"));
    EXPECT_EQ(QueryPrint::Title(U("管理系统")), U("管理系统"));
    EXPECT_EQ(QueryPrint::Signature(U("木作"), {U("地址")}),
              U("制表人:            财务审核:         业务员：       提货人:"));
    EXPECT_EQ(QueryPrint::Signature(U("Ostrel家具批发送货单"), {U("人民路1号"), U("0571-8888")}),
              U("制单:      财务:        送货:        地址:人民路1号 电话/传真:0571-8888"));
}

TEST_F(MyQueryDlgTest, ThePrintOfTheDeliveryNoteCarriesTheAddressFile)
{
    ASSERT_TRUE(TextFile::WriteText(m_home.File(U("公司地址.txt")), U("人民路1号\r\n0571-8888")));
    for (const char* info : {"Ostrel家具生产管理系统", "木作家具"}) {
        ASSERT_TRUE(TextFile::WriteText(m_home.File(U("Info.txt")), U(info)));
        const QString pdf = m_home.File(U("query.pdf"));
        QFile::remove(pdf);
        g_hPrintDC.reset();
        CPrintParamDlg::SetModalHook([](CPrintParamDlg&) { return int(IDOK); });
        SetPrinterDialogHook([pdf](QPrinter& printer) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(pdf);
            return true;
        });
        auto dlg = Open();
        dlg->OnPrint();
        ASSERT_GT(QFileInfo(pdf).size(), 0) << info;
        const QString text = TestFiles::FromPdfGlyphs(TestFiles::PdfText(pdf)).normalized(QString::NormalizationForm_KC);
        const QString flat = QString(text).remove(QLatin1Char(' ')).remove(QLatin1Char('\n'));
        if (QueryPrint::IsDeliveryNote(U(info))) {
            EXPECT_TRUE(flat.contains(U("Ostrel家具批发送货单"))) << text.toStdString();
            EXPECT_TRUE(flat.contains(U("地址:人")) && flat.contains(U("路1号"))) << text.toStdString();
            EXPECT_TRUE(flat.contains(U("0571-8888"))) << text.toStdString();
        } else {
            EXPECT_TRUE(flat.contains(U("制表人:"))) << text.toStdString();
            EXPECT_FALSE(flat.contains(U("批发送货单"))) << text.toStdString();
        }
    }
}

TEST_F(MyQueryDlgTest, AStoredStatementThatWritesRunsOnlyWhenTheAdministratorSaysSo)
{
    ASSERT_TRUE(TextFile::WriteLines(m_home.File(U("我的查询.txt")), {U("DELETE FROM 固定资产")}, LineEnd::CrLf));
    m_nAnswer = IDNO;
    auto dlg = Open();
    EXPECT_EQ(m_messages, QStringList{U("要执行“我的查询.txt”中的语句吗？\r\nDELETE FROM 固定资产")});
    EXPECT_EQ(Count(), U("3"));
    EXPECT_EQ(dlg->Query()->Sql(), CFreeQuery::DefaultQuery());
    EXPECT_EQ(dlg->m_grid->GetRows(), 4);
    // another operator's stored statement is refused by the read-only open, unasked
    g_nRights = 3;
    m_messages.clear();
    auto clerk = Open();
    ASSERT_EQ(m_messages.size(), 1);
    EXPECT_TRUE(m_messages[0].startsWith(U("查询不能执行："))) << m_messages[0].toStdString();
    EXPECT_EQ(Count(), U("3"));
}

TEST_F(MyQueryDlgTest, AClerksQueryOnThePasswordsNamesTheTable)
{
    ASSERT_TRUE(TextFile::WriteLines(m_home.File(U("我的查询.txt")), {U("SELECT * FROM 用户密码")}, LineEnd::CrLf));
    g_nRights = RIGHT_SALES;
    auto dlg = Open();
    EXPECT_EQ(m_messages, QStringList{U("查询不能执行：无权查询表“用户密码”")});
    EXPECT_TRUE(dlg->Query()->Columns().isEmpty());
    EXPECT_LE(dlg->m_grid->GetRows(), 1);
}

TEST_F(MyQueryDlgTest, RowsShowWhileTheQueryRunsAndStopEndsIt)
{
    auto dlg = Open();
    dlg->Edit(1098)->setText(
        U("SELECT n FROM (WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c) SELECT n FROM c) q"));
    dlg->OnFuzzySearch();
    EXPECT_TRUE(dlg->IsQueryRunning());
    EXPECT_TRUE(dlg->Button(1191)->isVisibleTo(dlg.get()));
    EXPECT_FALSE(dlg->Button(1)->isEnabled());
    // the window's own loop takes the rows as they are read
    QElapsedTimer clock;
    clock.start();
    while (dlg->m_grid->GetRows() < 100 && clock.elapsed() < 20000) {
        QCoreApplication::processEvents();
        QThread::msleep(5);
    }
    ASSERT_GE(dlg->m_grid->GetRows(), 100);
    EXPECT_TRUE(dlg->IsQueryRunning());
    EXPECT_EQ(dlg->m_grid->GetCellText(1, 1), U("1"));
    EXPECT_EQ(dlg->m_grid->GetCellText(0, 1), U("n"));
    dlg->OnStop();
    dlg->WaitForQuery();
    EXPECT_FALSE(dlg->IsQueryRunning());
    EXPECT_FALSE(dlg->Button(1191)->isVisibleTo(dlg.get()));
    EXPECT_GE(dlg->m_grid->GetRows(), 100); // the rows read stay
    EXPECT_TRUE(m_messages.isEmpty()) << m_messages.join(U("|")).toStdString();
}

// 模糊查询 pressed while the screen's first statement has not shown its result searches that
// statement; 停止 before a statement has shown any result shows again the statement whose
// rows the grid holds, with the word that the other one stopped.
TEST_F(MyQueryDlgTest, ASearchOrAStopBeforeAStatementsResultKeepsTheScreenTrue)
{
    const QString slow = U("SELECT count(*) AS n FROM (WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c "
                           "WHERE n < 1000000000) SELECT n FROM c) q");
    ASSERT_TRUE(TextFile::WriteLines(m_home.File(U("我的查询.txt")), {slow}, LineEnd::CrLf));
    auto dlg = std::make_unique<CMyQueryDlg>();
    dlg->m_nMode = 1;
    dlg->OnInitDialog();
    ASSERT_TRUE(dlg->IsQueryRunning());
    dlg->Edit(1098)->setText(U("1"));
    dlg->OnFuzzySearch();
    EXPECT_TRUE(m_messages.isEmpty()) << m_messages.join(U("|")).toStdString();
    EXPECT_TRUE(dlg->IsQueryRunning());
    EXPECT_EQ(dlg->QueryText(), U("查询语句：") + slow);
    EXPECT_EQ(dlg->Query()->SearchBase(), slow);
    dlg->OnStop();
    dlg->WaitForQuery();
    EXPECT_TRUE(dlg->QueryText().contains(U("已停止"))) << dlg->QueryText().toStdString();
    EXPECT_TRUE(m_messages.isEmpty()) << m_messages.join(U("|")).toStdString();

    // a statement shows its rows; another, stopped before its result, leaves them
    dlg->Edit(1098)->setText(U("SELECT * FROM 固定资产"));
    dlg->OnFuzzySearch();
    dlg->WaitForQuery();
    ASSERT_EQ(dlg->m_grid->GetRows(), 4);
    EXPECT_EQ(dlg->QueryText(), U("查询语句：SELECT * FROM 固定资产"));
    dlg->Edit(1098)->setText(slow);
    dlg->OnFuzzySearch();
    EXPECT_EQ(dlg->QueryText(), U("查询语句：") + slow);
    dlg->OnStop();
    dlg->WaitForQuery();
    EXPECT_EQ(dlg->m_grid->GetRows(), 4);
    EXPECT_TRUE(dlg->QueryText().startsWith(U("查询语句：SELECT * FROM 固定资产　（已停止"))) << dlg->QueryText().toStdString();
    EXPECT_EQ(dlg->Query()->Sql(), U("SELECT * FROM 固定资产"));
    EXPECT_TRUE(m_messages.isEmpty()) << m_messages.join(U("|")).toStdString();
}

// A column is as wide as its title and its values: one titled with one letter shows its values
// whole (a computed column has no declared size to go by).
TEST_F(MyQueryDlgTest, AColumnShowsItsTitleAndItsValuesWhole)
{
    auto dlg = Open();
    dlg->Edit(1098)->setText(U("SELECT 物品名称 || '的桌面' AS a, 数量 * 1000000 AS b, 物品名称 AS 名称 FROM 固定资产"));
    dlg->OnFuzzySearch();
    dlg->WaitForQuery();
    ASSERT_EQ(dlg->m_grid->GetCols(), 4);
    ASSERT_EQ(dlg->m_grid->GetRows(), 4);
    const QFontMetrics metrics(dlg->m_grid->font());
    for (int c = 1; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            EXPECT_GE(dlg->m_grid->GetColPixels(c), metrics.horizontalAdvance(dlg->m_grid->GetCellText(r, c)))
                << dlg->m_grid->GetCellText(r, c).toStdString();
}

// A statement that writes, stopped while it runs, has written nothing and has no result of its
// own: the grid keeps the screen's query's columns and rows.
TEST_F(MyQueryDlgTest, AStoppedWritingStatementLeavesTheResultOnTheGrid)
{
    const QString file = m_home.File(U("改.Sql"));
    CMyQueryDlg::s_pfnChooseQueryFile = [file] { return file; };
    m_nAnswer = IDYES;
    auto dlg = Open();
    const int cols = dlg->m_grid->GetCols();
    ASSERT_GT(cols, 3);
    const QString title = dlg->m_grid->GetCellText(0, 2);
    const QString slow = U("UPDATE 固定资产 SET 数量 = (WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c "
                           "WHERE n < 2000000000) SELECT COUNT(*) FROM c)");
    ASSERT_TRUE(TextFile::WriteLines(file, {slow}, LineEnd::CrLf));
    dlg->OnOpenQueryFile();
    ASSERT_TRUE(dlg->IsQueryRunning());
    QThread::msleep(300);
    QCoreApplication::processEvents();
    dlg->OnStop();
    dlg->WaitForQuery();
    EXPECT_TRUE(dlg->QueryText().contains(U("已停止，没有写入任何数据"))) << dlg->QueryText().toStdString();
    EXPECT_EQ(dlg->m_grid->GetCols(), cols);
    EXPECT_EQ(dlg->m_grid->GetCellText(0, 2), title);
    EXPECT_EQ(dlg->m_grid->GetRows(), 4);
    EXPECT_EQ(Db().QueryValue(U("SELECT SUM(数量) FROM 固定资产")).toInt(), 3);
}

// The screen's stored statement that writes, stopped or done, has no result of its own: the
// screen shows its usual result, its columns and rows, with the word of what became of the
// statement; a statement that writes later leaves the result on the grid as it was.
TEST_F(MyQueryDlgTest, AStoredWritingStatementLeavesTheScreenItsUsualResult)
{
    const QString slow = U("UPDATE 固定资产 SET 数量 = (WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c "
                           "WHERE n < 2000000000) SELECT COUNT(*) FROM c)");
    ASSERT_TRUE(TextFile::WriteLines(m_home.File(U("我的查询.txt")), {slow}, LineEnd::CrLf));
    m_nAnswer = IDYES;
    auto dlg = std::make_unique<CMyQueryDlg>();
    dlg->m_nMode = 1;
    dlg->OnInitDialog();
    ASSERT_TRUE(dlg->IsQueryRunning());
    QThread::msleep(300);
    QCoreApplication::processEvents();
    dlg->OnStop();
    dlg->WaitForQuery();
    EXPECT_EQ(Db().QueryValue(U("SELECT SUM(数量) FROM 固定资产")).toInt(), 3);
    EXPECT_EQ(dlg->QueryText(), U("查询语句：%1　（%2）").arg(CFreeQuery::DefaultQuery(), CFreeQuery::WriteStoppedText(slow)));
    EXPECT_EQ(dlg->Query()->Sql(), CFreeQuery::DefaultQuery());
    ASSERT_EQ(dlg->m_grid->GetRows(), 4);
    const int cols = dlg->m_grid->GetCols();
    EXPECT_GT(cols, 3);
    EXPECT_EQ(dlg->m_grid->GetCellText(0, 2), U("购买日期"));

    // done, later: the notice, and the result stays
    const QString file = m_home.File(U("改.Sql"));
    ASSERT_TRUE(TextFile::WriteLines(file, {U("UPDATE 固定资产 SET 数量 = 2")}, LineEnd::CrLf));
    CMyQueryDlg::s_pfnChooseQueryFile = [file] { return file; };
    dlg->OnOpenQueryFile();
    dlg->WaitForQuery();
    EXPECT_EQ(m_messages.last(), U("语句已执行，共3行数据被修改"));
    EXPECT_EQ(dlg->m_grid->GetCols(), cols);
    EXPECT_EQ(dlg->m_grid->GetRows(), 4);
}

// 打印 pressed while a statement's rows are still arriving prints the rows shown at the press
// and says which (the rows that come meanwhile wait, and show once the print has ended);
// pressed before the first rows it says that there is nothing to print yet.
TEST_F(MyQueryDlgTest, APrintWhileTheRowsArrivePrintsTheRowsOfThePress)
{
    const QString pdf = m_home.File(U("query.pdf"));
    CPrintParamDlg::SetModalHook([](CPrintParamDlg& dlg) {
        dlg.m_nPageRows = 100;
        return int(IDOK);
    });
    // a server's rows come in small slices, as the rows of a file come
    const int slice = CRecordsetReader::SliceRows();
    CRecordsetReader::SetSliceRows(20);
    PrintIntoPdf(pdf);
    // rows without end, each made slowly enough that a print of those shown takes a while
    const QString endless = U("SELECT n, '行' || n AS 名称 FROM (WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL "
                              "SELECT n + 1 FROM c) SELECT n FROM c) q WHERE (SELECT count(*) FROM (WITH RECURSIVE "
                              "d(k) AS (SELECT q.n UNION ALL SELECT k + 1 FROM d WHERE k < q.n + 2000) SELECT k FROM d) z) > 0");
    ASSERT_TRUE(TextFile::WriteLines(m_home.File(U("我的查询.txt")), {endless}, LineEnd::CrLf));
    auto dlg = std::make_unique<CMyQueryDlg>();
    dlg->m_nMode = 1;
    dlg->OnInitDialog();
    ASSERT_TRUE(dlg->IsQueryRunning());
    if (dlg->m_grid->GetRows() < 2) {
        dlg->OnPrint();
        EXPECT_EQ(m_messages, QStringList{U("表中还没有可打印的行：表中的行还在读取，请稍后再打印。")});
        EXPECT_FALSE(QFile::exists(pdf));
    }
    int met = 0; // prints after which the grid took more rows
    for (int attempt = 0; attempt < 5 && met < 2; ++attempt) {
        QElapsedTimer clock;
        clock.start();
        while (dlg->m_grid->GetRows() < 2 && clock.elapsed() < 20000)
            QCoreApplication::processEvents();
        const int pressed = dlg->m_grid->GetRows() - 1;
        ASSERT_GT(pressed, 0);
        m_messages.clear();
        QFile::remove(pdf);
        g_hPrintDC.reset();
        dlg->OnPrint();
        ASSERT_TRUE(dlg->IsQueryRunning());
        // the rows that came during the print show after it
        clock.restart();
        while (dlg->m_grid->GetRows() - 1 <= pressed && clock.elapsed() < 20000)
            QCoreApplication::processEvents();
        if (dlg->m_grid->GetRows() - 1 > pressed)
            ++met;
        EXPECT_EQ(m_messages, QStringList{U("打印的是按下“打印”时表中已有的%1行；表中的行还在读取，之后读到的行没有打印。")
                                              .arg(pressed)});
        const QString text = TestFiles::PdfText(pdf);
        EXPECT_TRUE(text.contains(QRegularExpression(U("行%1(?!\\d)").arg(pressed)))) << pressed;
        EXPECT_FALSE(text.contains(QRegularExpression(U("行%1(?!\\d)").arg(pressed + 1)))) << pressed;
    }
    EXPECT_EQ(met, 2) << "the rows did not go on growing after a print";
    dlg->OnStop();
    dlg->WaitForQuery();
    CRecordsetReader::SetSliceRows(slice);
}

// EXCEL pressed while a statement's rows are still arriving writes the rows shown at the press
// and says which, as 打印 does; pressed once the statement has ended, it says only where the
// file was saved.
TEST_F(MyQueryDlgTest, AnExcelWhileTheRowsArriveSaysWhichRowsItWrote)
{
    const QString xlsx = m_home.File(U("query.xlsx"));
    CMyQueryDlg::s_pfnChooseExcelFile = [xlsx] { return xlsx; };
    const int slice = CRecordsetReader::SliceRows();
    CRecordsetReader::SetSliceRows(20);
    const QString endless = U("SELECT n, '行' || n AS 名称 FROM (WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL "
                              "SELECT n + 1 FROM c) SELECT n FROM c) q WHERE (SELECT count(*) FROM (WITH RECURSIVE "
                              "d(k) AS (SELECT q.n UNION ALL SELECT k + 1 FROM d WHERE k < q.n + 2000) SELECT k FROM d) z) > 0");
    ASSERT_TRUE(TextFile::WriteLines(m_home.File(U("我的查询.txt")), {endless}, LineEnd::CrLf));
    auto dlg = std::make_unique<CMyQueryDlg>();
    dlg->m_nMode = 1;
    dlg->OnInitDialog();
    ASSERT_TRUE(dlg->IsQueryRunning());
    QElapsedTimer clock;
    clock.start();
    while (dlg->m_grid->GetRows() < 2 && clock.elapsed() < 20000)
        QCoreApplication::processEvents();
    const int pressed = dlg->m_grid->GetRows() - 1;
    ASSERT_GT(pressed, 0);
    m_messages.clear();
    dlg->OnExcel();
    ASSERT_TRUE(dlg->IsQueryRunning());
    ASSERT_FALSE(m_messages.isEmpty());
    EXPECT_TRUE(m_messages[0].startsWith(U("文件已保存到："))) << m_messages[0].toStdString();
    EXPECT_TRUE(m_messages[0].contains(
        U("导出的是按下“EXCEL”时表中已有的%1行；表中的行还在读取，之后读到的行没有导出。").arg(pressed)))
        << m_messages[0].toStdString();
    dlg->OnStop();
    dlg->WaitForQuery();
    CRecordsetReader::SetSliceRows(slice);

    // a statement that has ended: only where the file went
    ASSERT_TRUE(TextFile::WriteLines(m_home.File(U("我的查询.txt")), {U("SELECT * FROM 固定资产")}, LineEnd::CrLf));
    auto done = Open();
    m_messages.clear();
    done->OnExcel();
    ASSERT_FALSE(m_messages.isEmpty());
    EXPECT_FALSE(m_messages[0].contains(U("按下"))) << m_messages[0].toStdString();
}
