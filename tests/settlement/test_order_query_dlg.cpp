// The order query screen offscreen: opening per mode, the query box and its searches, the
// buttons' states, saving and deleting from the grid, 结帐 with its scope and question,
// the balance button and printing to PDF.
#include "OrderQueryFixture.h"
#include "support/PdfText.h"

#include "common/ChoiceGridCtrl.h"
#include "common/GridPrint.h"
#include "common/PrintGlobals.h"
#include "common/PrintParamDlg.h"
#include "common/Spreadsheet.h"
#include "settlement/OrderQueryDlg.h"
#include "settlement/SettleScopeDlg.h"
#include "core/TextFile.h"
#include "support/QtPrinters.h"
#include "support/OnScreen.h"

#include <QApplication>
#include <QImage>
#include <QCheckBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QThread>

// Drives the real dialog without showing it: a test stores its lines, opens the screen in a mode,
// calls the button handlers directly and then reads the controls, the grids and the database.
// Rights and data must be in place before Open, which fills the grid. Message boxes are recorded
// in m_messages and answered from m_answers, while the other dialogs are replaced by static hooks
// that TearDown clears. Grid row 0 is the heading, so m_nLineRows is one more than the lines
// listed.
class OrderQueryDlgTest : public OrderQueryFixture {
protected:
    void TearDown() override
    {
        // The hooks are static and outlive the dialog, so one left in place would answer for the
        // next test. They are cleared before the fixture is taken down.
        CSettleScopeDlg::SetModalHook({});
        CPrintParamDlg::SetModalHook({});
        SetPrinterDialogHook({});
        g_hPrintDC.reset();
        COrderQueryDlg::s_pfnChooseFile = {};
        OrderQueryFixture::TearDown();
    }
    // The mode is set before OnInitDialog because opening depends on it. The dialog is returned
    // even when it refuses to open; the outcome is kept in m_bOpened.
    std::unique_ptr<COrderQueryDlg> Open(const char* mode)
    {
        auto dlg = std::make_unique<COrderQueryDlg>();
        dlg->m_strMode = U(mode);
        m_bOpened = dlg->OnInitDialog();
        return dlg;
    }
    // Gives null when the control is missing or of another kind, and the tests use the result
    // unchecked, so a wrong id ends in a crash instead of a failed check.
    QLineEdit* Edit(COrderQueryDlg& d, int id) { return qobject_cast<QLineEdit*>(d.GetDlgItem(id)); }
    QCheckBox* Check(COrderQueryDlg& d, int id) { return qobject_cast<QCheckBox*>(d.GetDlgItem(id)); }
    // Looks the column up by field name because the order of columns differs between modes.
    int Column(COrderQueryDlg& d, const char* field) { return d.LineLayout().ColumnOfName(U(field)); }
    QString Cell(COrderQueryDlg& d, int row, const char* field) { return d.m_gridLines->GetCellText(row, Column(d, field)); }
    bool m_bOpened = false;
};

TEST_F(OrderQueryDlgTest, RefusedWithoutTheModesRight)
{
    g_nRights = RIGHT_SALES_QUERY;
    auto dlg = Open("应付帐款");
    EXPECT_FALSE(m_bOpened);
    EXPECT_EQ(m_messages.value(0), U("无此操作权限!"));
}

// Starts from one credit and one cash line. Receivables list just the credit one, which gives two
// rows with the heading and 2 × 100 = 200.00. The cost box shows 0.00 although a cost of 60 is
// stored.
TEST_F(OrderQueryDlgTest, ReceivablesOpenWithTotalsAndButtons)
{
    Sale("书柜", 2, 100, 60);
    Sale("衣柜", 1, 50, 30, "现金");
    Insert("客户", {{"客户名", U("甲")}});
    auto dlg = Open("应收帐款");
    ASSERT_TRUE(m_bOpened);
    EXPECT_EQ(dlg->windowTitle(), U("应收帐款"));
    EXPECT_EQ(dlg->m_nLineRows, 2);
    EXPECT_EQ(Edit(*dlg, 1047)->text(), U("200.00"));
    EXPECT_EQ(Edit(*dlg, 1050)->text(), U("0.00"));
    EXPECT_EQ(Edit(*dlg, 1051)->text(), U("200.00"));
    EXPECT_FALSE(dlg->Button(1)->isHidden());
    // Settling needs a line, so its button is visible but disabled until one has the focus, as the
    // end of this test shows.
    EXPECT_FALSE(dlg->Button(1)->isEnabled());
    EXPECT_FALSE(dlg->Button(1210)->isHidden());
    EXPECT_EQ(dlg->Button(1210)->text(), U("算应收款"));
    EXPECT_FALSE(dlg->Button(1002)->isEnabled());
    EXPECT_EQ(dlg->m_gridLines->GetCellBkColor(1, Column(*dlg, "产品")), QColor(70, 160, 80));
    EXPECT_EQ(dlg->m_gridParties->GetCellText(1, 3), U("甲"));
    EXPECT_EQ(dlg->m_nPartyRows, 2);

    // Calls the handler directly. Besides enabling the button it copies the clicked text into the
    // query box.
    dlg->OnLineFocusChanged(1, Column(*dlg, "产品"));
    EXPECT_TRUE(dlg->Button(1)->isEnabled());
    EXPECT_EQ(Edit(*dlg, 1006)->text(), U("书柜"));
}

// Runs the query box through its modes on one open dialog, so each step starts from the state the
// one before left behind: the check boxes stay set and the order of the steps matters. Cost is 2 ×
// 60 + 60 + 200 = 380.00, against an amount of 600, which leaves 220.00.
TEST_F(OrderQueryDlgTest, SalesQueryShowsCostAndSearches)
{
    Sale("书柜", 2, 100, 60, "赊帐", "2024-03-05", "甲");
    Sale("书柜", 1, 100, 60, "现金", "2024-03-06", "丙");
    Sale("床", 1, 300, 200, "赊帐", "2024-03-07", "甲");
    auto dlg = Open("销售查询");
    ASSERT_TRUE(m_bOpened);
    EXPECT_TRUE(dlg->Button(1210)->isHidden());
    EXPECT_EQ(Edit(*dlg, 1050)->text(), U("380.00"));
    EXPECT_EQ(Edit(*dlg, 1051)->text(), U("220.00"));
    EXPECT_EQ(dlg->m_gridLines->GetCellBkColor(2, Column(*dlg, "产品")), QColor(204, 232, 207));

    // keywords: both words
    Edit(*dlg, 1006)->setText(U("书柜，甲"));
    dlg->OnQuery();
    ASSERT_EQ(dlg->m_nLineRows, 2);
    EXPECT_EQ(Edit(*dlg, 1047)->text(), U("200.00"));
    // The colours have to be set again with each fill. Row 1 holds a credit line here, while the
    // cash line seen before is no longer listed.
    EXPECT_EQ(dlg->m_gridLines->GetCellBkColor(1, Column(*dlg, "产品")), QColor(70, 160, 80));
    // either word
    Edit(*dlg, 1006)->setText(U("丙；床"));
    dlg->OnQuery();
    EXPECT_EQ(dlg->m_nLineRows, 3);

    // a focus click with 精确查询 writes the condition, which then runs bound
    Check(*dlg, 1095)->setChecked(true);
    // Brings back the whole list first; the rows still on the grid come from the keyword search.
    dlg->OnShowAll();
    dlg->OnLineFocusChanged(1, Column(*dlg, "产品编码"));
    EXPECT_EQ(Edit(*dlg, 1006)->text(), U("产品编码='12'"));
    dlg->OnQuery();
    // All three sales share this code, so the exact query lists every one of them, plus the
    // heading.
    EXPECT_EQ(dlg->m_nLineRows, 4);
    Edit(*dlg, 1006)->setText(U("产品='床'"));
    dlg->OnQuery();
    EXPECT_EQ(dlg->m_nLineRows, 2);

    // refused conditions change nothing, the grid keeps its rows
    const QString before = Snapshot();
    for (const char* evil : {"1=1; DELETE FROM 销货明细", "x') OR 1=1; DROP TABLE 客户;--"}) {
        m_messages.clear();
        Edit(*dlg, 1006)->setText(U(evil));
        dlg->OnQuery();
        EXPECT_EQ(m_messages, QStringList({U("请输入精确查询条件!")})) << evil;
        // Still the heading and the single line that 产品='床' found, so a refused condition neither
        // empties nor refills the grid.
        EXPECT_EQ(dlg->m_nLineRows, 2);
    }
    m_messages.clear();
    // A text without any comparison gets the same message as the refused conditions instead of
    // being searched as a keyword.
    Edit(*dlg, 1006)->setText(U("没有等号"));
    dlg->OnQuery();
    EXPECT_EQ(m_messages, QStringList({U("请输入精确查询条件!")}));
    EXPECT_EQ(Snapshot(), before);
    EXPECT_TRUE(Db().TableExists(U("客户")));

    // 日期范围 with an empty to-date lists the whole base query, ignoring the condition
    Check(*dlg, 1075)->setChecked(true);
    Edit(*dlg, 1143)->setText(QString());
    Edit(*dlg, 1006)->setText(U("产品='床'"));
    dlg->OnQuery();
    EXPECT_EQ(dlg->m_nLineRows, 4);
}

// The box grows to 书柜, then 书柜,甲; the third click drops the oldest and leaves 甲,2. The quantity
// goes in as the text its cell shows.
TEST_F(OrderQueryDlgTest, FocusClicksKeepTheLastTwoTexts)
{
    Sale("书柜", 2, 100, 60, "赊帐", "2024-03-05", "甲");
    auto dlg = Open("销售查询");
    for (const char* f : {"产品", "客户名", "数量"})
        dlg->OnLineFocusChanged(1, Column(*dlg, f));
    EXPECT_EQ(Edit(*dlg, 1006)->text(), U("甲,2"));
}

// The month is worked out from the from-date box, and both boxes are written. The buttons follow
// on from each other: from 2024-3-1 back to 2024-2-1, then forward again to 2024-3-1.
TEST_F(OrderQueryDlgTest, MonthButtonsAndDateQuery)
{
    Sale("二月", 1, 1, 0, "赊帐", "2024-02-10");
    Sale("三月", 1, 1, 0, "赊帐", "2024-03-10");
    auto dlg = Open("销售查询");
    Edit(*dlg, 1142)->setText(U("2024-3-1"));
    dlg->OnPrevMonth();
    EXPECT_EQ(Edit(*dlg, 1142)->text(), U("2024-2-1"));
    EXPECT_EQ(Edit(*dlg, 1143)->text(), U("2024-2-29"));
    // The month button fills the boxes; the list is read again by this call. Only the February
    // line lies inside the new range.
    dlg->OnDateQuery();
    ASSERT_EQ(dlg->m_nLineRows, 2);
    EXPECT_EQ(Cell(*dlg, 1, "产品"), U("二月"));
    dlg->OnNextMonth();
    EXPECT_EQ(Edit(*dlg, 1142)->text(), U("2024-3-1"));
}

TEST_F(OrderQueryDlgTest, PartyClickListsItsLinesOfThePeriod)
{
    Sale("书柜", 1, 1, 0, "赊帐", "2024-03-10", "甲");
    Sale("床", 1, 1, 0, "赊帐", "2024-03-10", "O'Neil");
    Sale("桌", 1, 1, 0, "赊帐", "2024-04-10", "O'Neil");
    Insert("客户", {{"客户名", U("甲")}});
    Insert("客户", {{"客户名", U("O'Neil")}});
    auto dlg = Open("销售查询");
    Edit(*dlg, 1142)->setText(U("2024-3-1"));
    Edit(*dlg, 1143)->setText(U("2024-3-31"));
    // Row 2 is the second customer, whose name contains a quote. Of its two lines the one in April
    // lies outside the period, so a single line is listed.
    dlg->OnPartyFocusChanged(2, 3);
    ASSERT_EQ(dlg->m_nLineRows, 2);
    EXPECT_EQ(Cell(*dlg, 1, "产品"), U("床"));
    Edit(*dlg, 1143)->setText(U("2024-3"));
    dlg->OnPartyFocusChanged(1, 3);
    EXPECT_EQ(dlg->m_nLineRows, 2); // an invalid date: nothing happens
}

// Mixes three changes on one grid: a line settled from the screen, a cell changed by another
// connection and a cell edited here. The save may write just the last of these.
TEST_F(OrderQueryDlgTest, SaveWritesTheEditedCellOnlyAndInsertsNothing)
{
    const qlonglong a = Sale("书柜", 2, 100);
    Sale("衣柜", 1, 50);
    auto dlg = Open("应收帐款");
    ASSERT_EQ(dlg->m_nLineRows, 3);
    // settle the second line first; the grid keeps both rows
    CSettleScopeDlg::SetModalHook([](CSettleScopeDlg& s) {
        s.m_nScope = 0;
        return int(IDOK);
    });
    dlg->m_gridLines->SetFocusCell(2, 1);
    dlg->OnOK();
    // Receivables list credit lines, yet the settled row stays on the grid with its new state, so
    // the row numbers used below still hold.
    EXPECT_EQ(Cell(*dlg, 2, "结帐情况"), U("现金"));
    // another connection changes a cell after the fill
    Db().Execute(U("UPDATE 销货明细 SET 备注='急' WHERE 序号=?"), {a});
    const int col = Column(*dlg, "单价");
    dlg->m_gridLines->SetCellText(1, col, U("120"));
    // Changing the cell's text is not enough in itself; the end of an edit is what records the
    // cell as changed and enables the save button.
    dlg->OnLineEditEnded(1, col);
    EXPECT_TRUE(dlg->Button(1002)->isEnabled());
    // The settled line no longer fits the query behind the grid. The count shows that the save
    // does not take its row for a new line.
    const int lines = Count(U("销货明细"));
    dlg->OnSave();
    EXPECT_EQ(Count(U("销货明细")), lines);
    EXPECT_EQ(Num(U("SELECT 单价 FROM 销货明细 WHERE 序号=?"), {a}), 120);
    EXPECT_EQ(Value(U("SELECT 备注 FROM 销货明细 WHERE 序号=?"), {a}).toString(), U("急"));
    // This is 2 × 120. The settled line is now cash and no longer counts; with its 50 the box
    // would show 290.00.
    EXPECT_EQ(Edit(*dlg, 1047)->text(), U("240.00"));
}

// The line to delete is found by the key behind its grid row. The right is checked when the button
// is used and not just at opening, so taking it away while the screen is open stops the second
// delete.
TEST_F(OrderQueryDlgTest, DeleteIsForTheAdministratorAndUsesTheKey)
{
    Sale("书柜", 2, 100, 0, "赊帐", "2024-03-05");
    const qlonglong b = Sale("床", 1, 300, 0, "赊帐", "2024-03-06");
    auto dlg = Open("销售查询");
    ASSERT_EQ(dlg->m_nLineRows, 3);
    EXPECT_FALSE(dlg->Button(1013)->isHidden());
    dlg->m_gridLines->SetFocusCell(2, Column(*dlg, "单价"));
    // Row 2 holds the later sale. The key is compared before deleting, so that a wrong row is
    // noticed here and not by the loss of the other line.
    EXPECT_EQ(dlg->LineKey(2), b);
    m_answers = {IDYES};
    dlg->OnDelete();
    EXPECT_EQ(Count(U("销货明细")), 1);
    EXPECT_EQ(Count(U("销货明细"), U("序号=?"), {b}), 0);
    EXPECT_EQ(dlg->m_nLineRows, 2);

    g_nRights = RIGHT_SALES_QUERY;
    m_messages.clear();
    dlg->m_gridLines->SetFocusCell(1, 1);
    dlg->OnDelete();
    // The refusal is the only message, so the operator is not asked to confirm something that will
    // not be done.
    EXPECT_EQ(m_messages, QStringList({U("无此操作权限!")}));
    EXPECT_EQ(Count(U("销货明细")), 1);
}

// Takes settling through its three outcomes in turn: no row chosen, the question declined, and the
// question accepted. The line and its bill both come to 20 × 2.5 = 50, the sum named in the
// question.
TEST_F(OrderQueryDlgTest, SettleNeedsAFocusedRowAndAsks)
{
    const QString b = Bill("进货单", 50, 0);
    Purchase("进货明细", "板材", 20, 2.5, "赊帐", "2024-03-05", "乙", b.toLongLong());
    SetTotals("现金", 100);
    SetTotals("债务", -50);
    auto dlg = Open("应付帐款");
    ASSERT_EQ(dlg->m_nLineRows, 2);
    EXPECT_EQ(dlg->Button(1210)->text(), U("算应付款"));
    dlg->OnOK();
    EXPECT_EQ(m_messages.value(0), U("请选择要操作的行！"));

    dlg->m_gridLines->SetFocusCell(1, 1);
    m_messages.clear();
    m_answers = {IDNO};
    dlg->OnOK();
    EXPECT_EQ(m_messages, QStringList({U("确实支出50.00元现金吗?")}));
    // After a No the cash total must be untouched; the amount is moved only once the question has
    // been accepted.
    EXPECT_EQ(Totals("现金"), 100);

    m_answers = {IDYES};
    dlg->OnOK();
    // Paying takes 50 from the cash total, 100 to 50, and clears the debt, which is kept as a
    // negative figure: -50 + 50 = 0.
    EXPECT_EQ(Totals("现金"), 50);
    EXPECT_EQ(Totals("债务"), 0);
    EXPECT_EQ(Cell(*dlg, 1, "结帐情况"), U("现金"));
    // A line settled on the grid gets a colour of its own, different from the one cash lines have
    // after a fill. The operator can so tell what was settled just now.
    EXPECT_EQ(dlg->m_gridLines->GetCellBkColor(1, Column(*dlg, "产品")), QColor(255, 255, 224));
    EXPECT_FALSE(dlg->Button(1)->isEnabled());
}

// Both lines belong to the same bill: 10 × 1.5 + 3 × 2.25 = 15 + 6.75 = 21.75. The settled sum is
// added up over the lines and booked on that bill as received.
TEST_F(OrderQueryDlgTest, SettleAllShownLines)
{
    const QString b = Bill("销货单", 21.75, 0);
    Sale("书柜", 10, 1.5, 0, "赊帐", "2024-03-05", "甲", "", "001", b.toLongLong());
    Sale("床", 3, 2.25, 0, "赊帐", "2024-03-06", "甲", "", "001", b.toLongLong());
    auto dlg = Open("应收帐款");
    CSettleScopeDlg::SetModalHook([](CSettleScopeDlg& s) {
        // The scope dialog starts with 0, the focused line. Setting 1 takes every listed line, so
        // row 1 is settled too although the focus is on row 2.
        EXPECT_EQ(s.m_nScope, 0);
        s.m_nScope = 1;
        return int(IDOK);
    });
    dlg->m_gridLines->SetFocusCell(2, 1);
    m_messages.clear();
    dlg->OnOK();
    EXPECT_EQ(m_messages, QStringList({U("确实收入21.75元现金吗?")}));
    EXPECT_EQ(Count(U("销货明细"), U("结帐情况='现金'")), 2);
    EXPECT_EQ(Num(U("SELECT 已收金额 FROM 销货单 WHERE 销货单编码=?"), {b.toLongLong()}), 21.75);
}

TEST_F(OrderQueryDlgTest, BalancesButtonFillsThePartyGrid)
{
    Insert("客户", {{"客户名", U("甲")}});
    Insert("销货单", {{"客户名", U("甲")}, {"应收金额", 100}, {"已收金额", 40}, {"销货日期", U("2024-02-01")}});
    Insert("销货单", {{"客户名", U("甲")}, {"应收金额", 80}, {"已收金额", 0}, {"销货日期", U("2024-03-02")}});
    auto dlg = Open("应收帐款");
    Edit(*dlg, 1142)->setText(U("2024-3-1"));
    Edit(*dlg, 1143)->setText(U("2024-3-31"));
    dlg->OnCalcBalances();
    for (auto [col, text] : {std::pair{17, "140.00"}, {18, "60.00"}, {19, "80.00"}, {20, "0.00"}})
        EXPECT_EQ(dlg->m_gridParties->GetCellText(1, col), U(text)) << col;
    // The button does more than fill the grid: it also stores the sum in the customer's record.
    EXPECT_EQ(Num(U("SELECT 应收款 FROM 客户 WHERE 客户名='甲'")), 140);

    // an invalid date writes nothing
    Db().Execute(U("UPDATE 客户 SET 应收款=1"));
    Edit(*dlg, 1143)->setText(U("2024-3"));
    dlg->OnCalcBalances();
    // The 1 written beforehand is a marker. Had the calculation run despite the bad date, 140
    // would stand here again.
    EXPECT_EQ(Num(U("SELECT 应收款 FROM 客户 WHERE 客户名='甲'")), 1);
    EXPECT_FALSE(m_messages.isEmpty());

    g_nRights = RIGHT_SALES; // lost the right while the screen was open
    m_messages.clear();
    dlg->OnCalcBalances();
    EXPECT_EQ(m_messages, QStringList({U("无此操作权限!")}));
}

TEST_F(OrderQueryDlgTest, PrintsTheModeTitleWithTheWidthsOfItsFile)
{
    Sale("实木书柜", 2, 100, 60, "赊帐", QDate::currentDate().toString(U("yyyy-MM-dd")).toUtf8().constData());
    auto dlg = Open("应收帐款");
    ASSERT_EQ(dlg->m_nLineRows, 2);
    // Setting the variable keeps the PDF at a path of one's choice for looking at it; otherwise it
    // goes to the fixture's own folder.
    const QString pdf = qEnvironmentVariableIsSet("VENDARON_KEEP_PDF") ? QString::fromLocal8Bit(qgetenv("VENDARON_KEEP_PDF")) : m_home.File(U("应收帐款.pdf"));
    CPrintParamDlg::SetModalHook([](CPrintParamDlg&) { return int(IDOK); });
    // Stands in for the printer dialog and turns the output into a PDF file. The path is captured
    // by value because the hook stays set until TearDown, after the test's own variables are gone.
    SetPrinterDialogHook([pdf](QPrinter& printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        return true;
    });
    // the operator keeps the columns to print in the widths file
    QStringList widths;
    // Writes one entry per grid column, including column 0, since the file is read by position.
    // The number before the semicolon is the width, and 0 hides the column, so the five named
    // fields and the row number are left to print.
    for (int c = 0; c <= dlg->m_nLineFields; ++c) {
        const QString f = dlg->LineLayout().fields[dlg->LineLayout().fieldAt[c]];
        widths << (c == 0 ? U("40") : QStringList({U("产品"), U("日期"), U("数量"), U("单价"), U("金额")}).contains(f) ? U("90;") + f : U("0"));
    }
    // This must be on disk before OnPrint, which reads it. The name mentions 进货查询, but 应收帐款 uses
    // the same file.
    ASSERT_TRUE(TextFile::WriteLines(theApp.m_strDataDir + U("打印进货查询列表宽.txt"), widths, LineEnd::CrLf));
    dlg->OnPrint();
    // The widths are applied to the grid on screen as well, so the hidden columns can be checked
    // without opening the PDF.
    EXPECT_EQ(dlg->m_gridLines->GetColPixels(Column(*dlg, "客户名")), 0);
    EXPECT_EQ(dlg->m_gridLines->GetColPixels(Column(*dlg, "产品")), 90);
    ASSERT_GT(QFileInfo(pdf).size(), 0);
    // Text taken from a PDF can hold compatibility forms of Chinese characters. The normalization
    // turns them into the ordinary ones, without which the comparison could fail on text that
    // looks the same.
    const QString out = TestFiles::PdfText(pdf).normalized(QString::NormalizationForm_KC);
    EXPECT_TRUE(out.contains(U("应收帐款"))) << out.toStdString();
    EXPECT_TRUE(out.contains(U("实木书柜"))) << out.toStdString();
}

TEST_F(OrderQueryDlgTest, ExcelExportsBothGrids)
{
    Sale("书柜", 2, 100);
    Insert("客户", {{"客户名", U("甲")}});
    auto dlg = Open("销售查询");
    const QString path = m_home.File(U("销售查询.xlsx"));
    // Replaces the file chooser, which would otherwise wait for an operator.
    COrderQueryDlg::s_pfnChooseFile = [path] { return path; };
    dlg->OnExcel();
    CWorkbook book;
    ASSERT_TRUE(ReadWorkbook(path, book));
    ASSERT_EQ(book.sheets.size(), 2);
    EXPECT_TRUE(book.sheets[0].rows.value(0).contains(QVariant(U("产品"))));
    // The heading and one sale. The second sheet holds the customers, with its first record in row
    // 1 below its own heading.
    EXPECT_EQ(book.sheets[0].RowCount(), 2);
    EXPECT_TRUE(book.sheets[1].rows.value(1).contains(QVariant(U("甲"))));
}

// A picture of 应收帐款 after 算应收款; run under a virtual X server with
// VENDARON_SCREENSHOT naming the picture file.
TEST_F(OrderQueryDlgTest, DISABLED_SavesAPictureAfterTheBalances)
{
    // The test framework skips tests whose name starts with DISABLED_ unless told to run them, so
    // the variable is needed only when a picture is wanted.
    const QString path = QString::fromLocal8Bit(qgetenv("VENDARON_SCREENSHOT"));
    ASSERT_FALSE(path.isEmpty()) << "VENDARON_SCREENSHOT names the picture file";
    const QDate today = QDate::currentDate();
    const QByteArray day = today.toString(U("yyyy-MM-dd")).toUtf8();
    const QByteArray before = today.addMonths(-2).toString(U("yyyy-MM-dd")).toUtf8();
    for (const char* name : {"王先生", "李女士", "赵先生"})
        Insert("客户", {{"客户名", U(name)}, {"电话", U("13800000000")}});
    const QString a = Bill("销货单", 1280, 500, U("王先生"));
    const QString b = Bill("销货单", 2400, 0, U("赵先生"));
    // Has no WHERE clause and dates every bill present, so it must come before the next insert,
    // whose bill is meant to stay two months old.
    Db().Execute(U("UPDATE 销货单 SET 销货日期=?"), {U(day.constData())});
    Insert("销货单", {{"客户名", U("李女士")}, {"应收金额", 760}, {"已收金额", 160}, {"销货日期", U(before.constData())}});
    Sale("实木餐桌", 1, 980, 600, "赊帐", day.constData(), "王先生", "", "001", a.toLongLong());
    Sale("餐椅", 2, 150, 80, "赊帐", day.constData(), "王先生", "", "001", a.toLongLong());
    Sale("衣柜", 1, 2400, 1500, "赊帐", day.constData(), "赵先生", "", "001", b.toLongLong());
    auto dlg = Open("应收帐款");
    dlg->show();
    dlg->OnCalcBalances();
    dlg->m_gridLines->SetFocusCell(1, 8);
    dlg->OnLineFocusChanged(1, 8);
    // Lets the pending paint events run; without this the picture could show the screen before the
    // balances and the focus are drawn.
    QApplication::processEvents();
    {
        const QImage shot = dlg->grab().toImage();
        EXPECT_TRUE(OnScreen::ShowsItsLists(shot, dlg.get())) << "the screen's lists are drawn";
        ASSERT_TRUE(shot.save(path));
    }
}

TEST_F(OrderQueryDlgTest, EveryRowOfALongListIsColouredAtTheFill)
{
    {
        // One unit of work around all inserts avoids a commit for each line. Its block ends before
        // the dialog opens.
        CUnitOfWork work(Db());
        for (int i = 0; i < 1010; ++i)
            Sale("书柜", 1, 1, 0, i % 2 ? "现金" : "赊帐");
        work.Commit();
    }
    auto dlg = Open("销售查询");
    // the first screen at once, its totals once the whole list is read beside the window
    ASSERT_EQ(dlg->m_nLineRows, COrderQueryDlg::kFirstRows + 1);
    // While the rest is being read the amount box stays empty, so no partial sum is taken for the
    // total.
    EXPECT_TRUE(dlg->IsFillPending());
    EXPECT_EQ(Edit(*dlg, 1047)->text(), QString());
    // Completes the fill at once instead of waiting for the event loop; the row count and total
    // below hold from here on.
    dlg->FinishFill();
    EXPECT_FALSE(dlg->IsFillPending());
    ASSERT_EQ(dlg->m_nLineRows, 1011);
    EXPECT_EQ(Edit(*dlg, 1047)->text(), U("1010.00"));
    const int col = Column(*dlg, "产品");
    // Line i stands in grid row i + 1, and odd values of i are cash. Row 1000 is i = 999, cash;
    // row 1005 is i = 1004, credit; row 1010 is i = 1009, cash.
    EXPECT_EQ(dlg->m_gridLines->GetCellBkColor(1000, col), QColor(204, 232, 207));
    EXPECT_EQ(dlg->m_gridLines->GetCellBkColor(1005, col), QColor(70, 160, 80));
    EXPECT_EQ(dlg->m_gridLines->GetCellBkColor(1010, col), QColor(204, 232, 207));
    // texts and row numbers of the far rows, read on demand
    EXPECT_EQ(dlg->m_gridLines->GetCellText(1010, col), U("书柜"));
    EXPECT_EQ(dlg->m_gridLines->GetCellText(1010, 0), U("1010"));
    EXPECT_EQ(dlg->m_gridLines->GetCellText(3, Column(*dlg, "结帐情况")), U("赊帐"));
    EXPECT_EQ(dlg->m_gridLines->GetRowPixels(1010), 18);
}

TEST_F(OrderQueryDlgTest, AnEditInTheFirstScreenOutlivesTheWholeListAndIsSaved)
{
    {
        CUnitOfWork work(Db());
        // 250 lines are more than the first screen holds, so a second stage of the fill is sure to
        // follow. Two dates with many lines each leave the order within a day open.
        for (int i = 0; i < 250; ++i)
            Sale("书柜", 1, 10, 0, "赊帐", i < 100 ? "2024-03-05" : "2024-03-06");
        work.Commit();
    }
    auto dlg = Open("应收帐款");
    ASSERT_TRUE(dlg->IsFillPending());
    const int col = Column(*dlg, "单价");
    // The key is noted while the first screen is up, because the same line may have another row
    // number once the whole list has arrived.
    const qlonglong key = dlg->LineKey(3);
    // Repeats the notices of a real edit: begin, new text, end. The end is compared with the text
    // at the beginning, so leaving one out would change what counts as an edit.
    dlg->m_gridLines->NotifyParent(3, col, GRIDN_BEGINEDIT);
    dlg->m_gridLines->SetCellText(3, col, U("12"));
    dlg->m_gridLines->NotifyParent(3, col, GRIDN_ENDEDIT);
    // the whole list comes in a step of the event loop, as the open window takes it
    for (int i = 0; i < 500 && dlg->IsFillPending(); ++i) {
        QCoreApplication::processEvents();
        // Gives the reading beside the window time to finish. The loop makes at most 500 rounds of
        // 5 ms, so a fill that hangs fails the check below after a few seconds instead of blocking
        // the run.
        QThread::msleep(5);
    }
    ASSERT_FALSE(dlg->IsFillPending());
    EXPECT_EQ(dlg->m_nLineRows, 251);
    int row = 1; // the edited line's row in the whole list (lines of one day may come in another order)
    while (row < 251 && dlg->LineKey(row) != key)
        ++row;
    EXPECT_EQ(dlg->m_gridLines->GetCellText(row, col), U("12"));
    // 250 × 10 = 2500.00. The edit is still unsaved; counting it would give 2502.00.
    EXPECT_EQ(Edit(*dlg, 1047)->text(), U("2500.00")); // the stored prices
    dlg->OnSave();
    EXPECT_EQ(Value(U("SELECT 单价 FROM 销货明细 WHERE 序号=?"), {key}).toDouble(), 12.0);
    // Exactly one line may carry the new price. A save that went by row number could have written
    // it to another line, or to two.
    EXPECT_EQ(Value(U("SELECT COUNT(*) FROM 销货明细 WHERE 单价=12")).toInt(), 1);
}

// The grid still shows 100 while the database already holds 130. An edit that begins and ends on
// the same text is no change, so saving must not write the old 100 back over the newer price.
TEST_F(OrderQueryDlgTest, AnEditEndingOnItsOldTextIsNotSaved)
{
    const qlonglong a = Sale("书柜", 2, 100);
    auto dlg = Open("应收帐款");
    const int col = Column(*dlg, "单价");
    Db().Execute(U("UPDATE 销货明细 SET 单价=130 WHERE 序号=?"), {a}); // another workstation
    dlg->m_gridLines->NotifyParent(1, col, GRIDN_BEGINEDIT);
    dlg->m_gridLines->NotifyParent(1, col, GRIDN_ENDEDIT);
    // The button is enabled by the end of any edit, changed or not; whether there is something to
    // write is decided in the save.
    EXPECT_TRUE(dlg->Button(1002)->isEnabled());
    dlg->OnSave();
    EXPECT_EQ(Num(U("SELECT 单价 FROM 销货明细 WHERE 序号=?"), {a}), 130);
}
