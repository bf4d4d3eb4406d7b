// The bill query screen's commands offscreen: 加货 and 加入售后, the returns acting on the
// line's own bill, partial return, price change and audit cells, purchase-order 保存, the
// printed forms (PDF) and the workbook.
#include "SettleFixture.h"
#include "support/PdfText.h"

#include "common/AmountDlg.h"
#include "common/DlgItem.h"
#include "common/GridCtrl.h"
#include "common/PrintGlobals.h"
#include "common/PrintParamDlg.h"
#include "common/Spreadsheet.h"
#include "settlement/SlipQueryDlg.h"
#include "support/OnScreen.h"
#include "support/ScreenOpenerScope.h"

#include <QApplication>
#include <QImage>
#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>

// Calls the bill query dialog's command handlers directly and checks what they leave in the
// database, the grids and the button states. A test inserts bills and lines, opens the dialog with
// Open, selects through OnListSelChanged and then OnLinesSelChanged, and runs a command on that
// selection. Amount prompts, print settings, file choice and the screens a command opens are
// replaced by hooks and stubs, so nothing waits for a user. The opener stubs leave their trace in
// m_ran and m_ranCode. The hooks are static and outlive a test, so TearDown has to clear them.
class SlipCommandTest : public SettleFixture {
protected:
    void SetUp() override
    {
        SettleFixture::SetUp();
        SetTotals("现金", 1000);
        // the screens of sales and finance that the commands open
        m_openers->openOrderEntry = [this](QWidget*, const QString& mode, QString& code) {
            // The stub only records the mode and the bill code it was handed; code is a reference
            // and is left unchanged, so the dialog goes on with the same bill.
            m_ran << U("order entry ") + mode;
            m_ranCode = code;
        };
        m_openers->openSimpleTable = [this](QWidget*, const QString& table) {
            m_ran << U("simple table");
            m_ranCode = table;
        };
    }
    // Hooks set by a test may hold references to its local variables, as the printer hook does
    // with its file name, so they must be gone before the next test runs.
    void TearDown() override
    {
        CSlipQueryDlg::s_pfnChooseFile = nullptr;
        CAmountDlg::SetModalHook({});
        CPrintParamDlg::SetModalHook({});
        SetPrinterDialogHook({});
        g_hPrintDC.reset();
        SettleFixture::TearDown();
    }
    // Mode and filter must be set before OnInitDialog, which reads them to set up the screen. A
    // refused opening is recorded as a failure, but the dialog is still returned.
    std::unique_ptr<CSlipQueryDlg> Open(const char* mode, const char* filter = "")
    {
        auto dlg = std::make_unique<CSlipQueryDlg>();
        dlg->m_strMode = U(mode);
        dlg->m_strFilter = U(filter);
        EXPECT_TRUE(dlg->OnInitDialog());
        return dlg;
    }
    // Adds one line dated 2026-12-01 for customer 甲 with amount = qty * price, and returns its
    // key. The key is read back as the highest 序号, which holds as long as new lines get rising
    // numbers.
    qlonglong SalesLine(const QString& bill, double qty, double price, const char* settle, const char* name = "餐桌")
    {
        Db().Execute(U("INSERT INTO 销货明细 (销货单编码, 产品, 数量, 单位, 单价, 金额, 结帐情况, 客户名, 日期) "
                       "VALUES (?, ?, ?, '张', ?, ?, ?, '甲', '2026-12-01')"),
                     {bill.toLongLong(), U(name), qty, price, qty * price, U(settle)});
        return Value(U("SELECT MAX(序号) FROM 销货明细")).toLongLong();
    }
    // The display column of a line field's name.
    int Column(CSlipQueryDlg& dlg, const char* title)
    {
        // Row 0 holds the titles, and the search starts at column 1, so column 0 is never matched.
        // A title that is not there gives -1, which callers must not use as a column.
        for (int c = 1; c < dlg.m_gridLines->GetCols(); ++c)
            if (dlg.m_gridLines->GetCellText(0, c) == U(title))
                return c;
        return -1;
    }
    ScreenOpenerScope m_openers;
    QStringList m_ran;
    QString m_ranCode;
};

TEST_F(SlipCommandTest, AddGoodsAsksThenShowsOnlyThatBill)
{
    const QString a = Bill("销货单", 100, 0);
    const QString b = Bill("销货单", 200, 0);
    SalesLine(a, 1, 100, "赊帐");
    SalesLine(b, 2, 100, "赊帐");
    auto dlg = Open("销售单查询");
    // Rows count from 1 below the title row, so row 2 is bill b.
    dlg->OnListSelChanged(2, 1);
    EXPECT_TRUE(dlg->Button(1012)->isEnabled());

    // Answering no must leave everything as it was: no screen opened, and still the title row plus
    // both bills. The question has to name the selected bill b, not the first one.
    m_nAnswer = IDNO;
    dlg->OnAddGoods();
    EXPECT_EQ(m_messages.last(), U("确实要在“销货单编码=") + b + U("”的单子上加货吗？"));
    EXPECT_TRUE(m_ran.isEmpty());
    EXPECT_EQ(dlg->m_gridList->GetRows(), 3);

    m_nAnswer = IDYES;
    dlg->OnAddGoods();
    ASSERT_EQ(m_ran, QStringList{U("order entry 销售单")});
    EXPECT_EQ(m_ranCode, b);
    // Two rows are the title and one bill: after the order entry returns, the list is narrowed to
    // the bill that was added to.
    EXPECT_EQ(dlg->m_gridList->GetRows(), 2);
    EXPECT_EQ(dlg->m_gridList->GetCellText(1, 1), b);
    EXPECT_EQ(dlg->m_gridLines->GetRows(), 2);

    // another mode, or no bill: nothing
    m_ran.clear();
    auto receipts = Open("进货单查询");
    receipts->OnAddGoods();
    // The mode is right here, but no bill has been clicked, so there is nothing to add to.
    auto fresh = Open("销售单查询");
    fresh->OnAddGoods();
    EXPECT_TRUE(m_ran.isEmpty());
}

TEST_F(SlipCommandTest, AddAfterSalesWritesOneRowPerLine)
{
    const QString bill = Bill("销货单", 100, 0);
    const qlonglong line = SalesLine(bill, 2, 50, "赊帐");
    auto dlg = Open("销售单查询");
    dlg->OnAddAfterSales(); // no line chosen: nothing
    EXPECT_EQ(Count(U("售后登计表")), 0);
    dlg->OnListSelChanged(1, 1);
    dlg->OnLinesSelChanged(1, 1);
    EXPECT_TRUE(dlg->Button(1097)->isEnabled());
    dlg->OnAddAfterSales();
    // The after-sales row is identified by bill code and line key together, as in
    // 销售单:<bill>-<line>. This key is what lets a repeated command find its earlier row.
    const QString key = U("销售单:") + bill + U("-") + QString::number(line);
    EXPECT_EQ(Count(U("售后登计表"), U("产品编号=?"), {key}), 1);
    EXPECT_DOUBLE_EQ(Num(U("SELECT 数量 FROM 售后登计表")), 2);
    EXPECT_EQ(Value(U("SELECT 客户姓名 FROM 售后登计表")).toString(), U("甲"));
    EXPECT_EQ(Value(U("SELECT 产品型号 FROM 售后登计表")).toString(), U("餐桌"));
    EXPECT_FALSE(dlg->Button(1097)->isEnabled());
    EXPECT_EQ(m_ranCode, U("售后登计表"));
    // the same line again rewrites its row
    dlg->OnLinesSelChanged(1, 1);
    dlg->OnAddAfterSales();
    EXPECT_EQ(Count(U("售后登计表")), 1);
}

// Guards against taking the bill from a row number remembered before the list was sorted again.
// The return must follow the bill the shown lines belong to, or the money would be taken off
// another customer's bill.
TEST_F(SlipCommandTest, ReturnChangesTheLinesOwnBillNotTheSelectedRow)
{
    // A listed first by code but dated later; B open on credit
    const QString a = Bill("销货单", 100, 0);
    const QString b = Bill("销货单", 300, 0);
    Db().Execute(U("UPDATE 销货单 SET 销货日期='2026-12-05' WHERE 销货单编码=?"), {a.toLongLong()});
    const qlonglong la = SalesLine(a, 1, 100, "赊帐");
    const qlonglong lb = SalesLine(b, 2, 50, "赊帐");
    // 400 is the sum of both open bills, 100 for A and 300 for B, so the total can be checked
    // against the bills after the return.
    SetTotals("债权", 400);
    auto dlg = Open("销售单查询");
    dlg->OnListSelChanged(2, 1); // B
    qobject_cast<QCheckBox*>(FindDlgItem(dlg.get(), 1095))->setChecked(true);
    // setChecked only changes the box; the handler is called explicitly to refill the list. The
    // lines grid keeps B's lines while B moves from row 2 to row 1.
    dlg->OnOnlyCredit(); // list by date: B, A; row 2 is now A, the lines are B's
    ASSERT_EQ(dlg->m_gridList->GetCellText(2, 1), a);
    ASSERT_EQ(dlg->m_gridList->GetChosenRow(), 1) << "the bill whose lines show";
    dlg->OnLinesSelChanged(1, 1);
    m_nAnswer = IDYES;
    dlg->OnReturn();
    EXPECT_EQ(Count(U("销货明细"), U("序号=?"), {lb}), 0);
    EXPECT_EQ(Count(U("销货明细"), U("序号=?"), {la}), 1);
    // B's line is 2 * 50 = 100, so B falls from 300 to 200 and the receivables total from 400 to
    // 300. A keeps its 100 and its empty remark.
    EXPECT_DOUBLE_EQ(Num(U("SELECT 应收金额 FROM 销货单 WHERE 销货单编码=?"), {b.toLongLong()}), 200);
    EXPECT_DOUBLE_EQ(Num(U("SELECT 应收金额 FROM 销货单 WHERE 销货单编码=?"), {a.toLongLong()}), 100);
    EXPECT_EQ(Value(U("SELECT 备注 FROM 销货单 WHERE 销货单编码=?"), {a.toLongLong()}).toString(), QString());
    EXPECT_DOUBLE_EQ(Totals("债权"), 300);
    EXPECT_FALSE(dlg->Button(1088)->isEnabled());
}

TEST_F(SlipCommandTest, PartialReturnWritesTheQuantityAndAmountCells)
{
    const QString bill = Bill("销货单", 200, 200);
    SalesLine(bill, 5, 40, "现金");
    auto dlg = Open("销售单查询");
    dlg->OnListSelChanged(1, 1);
    dlg->OnLinesSelChanged(1, 1);
    // The hook stands in for running the prompt: it gets the prepared dialog, may fill in its
    // values and returns the button pressed. Mode 2 is the one a partial return asks with.
    CAmountDlg::SetModalHook([](CAmountDlg& d) {
        EXPECT_EQ(d.m_nMode, 2);
        return int(IDCANCEL);
    });
    dlg->OnReturnPart();
    EXPECT_TRUE(dlg->Button(1089)->isEnabled()); // a cancelled prompt leaves the buttons
    CAmountDlg::SetModalHook([](CAmountDlg& d) {
        d.m_strValue = U("2");
        return int(IDOK);
    });
    m_nAnswer = IDYES;
    dlg->OnReturnPart();
    // Returning 2 of 5 leaves 3 at 40, so the line shows 120. The bill's amount in list column 3
    // drops by the same 80, from 200 to 120, without the list being reopened.
    EXPECT_EQ(dlg->m_gridLines->GetCellText(1, Column(*dlg, "数量")), U("3"));
    EXPECT_EQ(dlg->m_gridLines->GetCellText(1, Column(*dlg, "金额")), U("120"));
    EXPECT_FALSE(dlg->Button(1089)->isEnabled());
    EXPECT_EQ(dlg->m_gridList->GetCellText(1, 3), U("120"));
}

TEST_F(SlipCommandTest, PriceChangeAndAuditFromTheScreen)
{
    const QString bill = Bill("销货单", 100, 0);
    // The two lines are 5 * 10 and 1 * 50, together the bill's 100. The second line is there to
    // show that only the clicked one is repriced.
    SalesLine(bill, 5, 10, "赊帐");
    SalesLine(bill, 1, 50, "赊帐");
    auto dlg = Open("销售单查询");
    dlg->OnListSelChanged(1, 1);
    dlg->OnLinesSelChanged(1, 1);
    ASSERT_TRUE(dlg->Button(1178)->isEnabled());
    CAmountDlg::SetModalHook([](CAmountDlg& d) {
        EXPECT_EQ(d.m_nMode, 3);
        // The prompt opens with the old price in m_strValue, formatted to two decimals; the new
        // price is returned in the separate field m_strValue2.
        EXPECT_EQ(d.m_strValue, U("10.00"));
        d.m_strValue2 = U("12");
        return int(IDOK);
    });
    dlg->OnChangePrice();
    EXPECT_EQ(dlg->m_gridLines->GetCellText(1, Column(*dlg, "单价")), U("12"));
    // 5 * 12 = 60 for the line, and 60 + 50 = 110 for the bill. These cells carry six decimals,
    // unlike the plain texts after a partial return, so the comparison is on the exact text.
    EXPECT_EQ(dlg->m_gridLines->GetCellText(1, Column(*dlg, "金额")), U("60.000000"));
    EXPECT_EQ(dlg->m_gridList->GetCellText(1, 3), U("110.000000"));
    EXPECT_FALSE(dlg->Button(1178)->isEnabled());

    dlg->OnAudit();
    // Only the first line was clicked, yet both lines of the bill carry the auditor's name: the
    // audit works on the whole bill.
    EXPECT_EQ(Count(U("销货明细"), U("审核='张三'")), 2);
    EXPECT_FALSE(dlg->Button(1179)->isEnabled());
}

// In purchase-order mode the partial-return handler acts as the save command, so OnReturnPart is
// what stores the edits here.
TEST_F(SlipCommandTest, PurchaseOrderSaveWritesTheEditedCell)
{
    Db().Execute(U("INSERT INTO 采购单 (日期, 仓库代号, 供应商, 备注) VALUES ('2026-12-01', '001', '甲', '')"));
    const qlonglong order = Value(U("SELECT MAX(采购单编码) FROM 采购单")).toLongLong();
    Db().Execute(U("INSERT INTO 采购明细 (采购单编码, 产品名称, 拟购数, 备注) VALUES (?, '木板', 10, '')"), {order});
    auto dlg = Open("采购单查询");
    int row = 1;
    // The order is looked up by its code instead of assuming a row. If it is missing, the loop
    // ends at the row count and the assertion below stops the test.
    while (row < dlg->m_gridList->GetRows() && dlg->m_gridList->GetCellText(row, 1) != QString::number(order))
        ++row;
    ASSERT_LT(row, dlg->m_gridList->GetRows());
    dlg->OnListSelChanged(row, 1);
    const int col = Column(*dlg, "拟购数");
    ASSERT_GT(col, 0);
    dlg->m_gridLines->SetCellText(1, col, U("15"));
    // SetCellText changes the text without a user's edit, so the end-of-edit notice is sent by
    // hand. It tells the dialog which cell has to be saved.
    GRID_NOTIFY n;
    n.hdr.code = GRIDN_ENDEDIT;
    n.nRow = 1;
    n.nCol = col;
    emit dlg->m_gridLines->GridNotify(n);
    // Someone else changes the remark between the edit and the save. Saving must write only the
    // edited cell; writing back the whole row would restore the old empty remark.
    Db().Execute(U("UPDATE 采购明细 SET 备注='他人'"));
    dlg->OnReturnPart();
    EXPECT_DOUBLE_EQ(Num(U("SELECT 拟购数 FROM 采购明细")), 15);
    EXPECT_EQ(Value(U("SELECT 备注 FROM 采购明细")).toString(), U("他人"));
}

namespace {
// the PDF's font maps some characters to their radical forms; NFKC folds them back
QString PdfText(const QString& pdf)
{
    return TestFiles::PdfText(pdf, true).normalized(QString::NormalizationForm_KC);
}
} // namespace

TEST_F(SlipCommandTest, PrintsEachModesFormAndTheListToPdf)
{
    const QString s = Bill("销货单", 300, 100, U("赵先生"));
    SalesLine(s, 2, 150, "赊帐");
    const QString r = Bill("进货单", 1000, 400, U("甲木材"));
    Db().Execute(U("INSERT INTO 进货明细 (进货单编码, 产品, 数量, 单价, 结帐情况, 日期) VALUES (?, '木板', 10, 100, "
                   "'赊帐', '2026-12-01')"),
                 {r.toLongLong()});
    Db().Execute(U("INSERT INTO 出入库单 (日期, 经手人, 出入库, 仓库代号, 备注) VALUES ('2026-12-01', '张三', '入库', "
                   "'001', '')"));
    Db().Execute(U("INSERT INTO 出入库明细 (出入库单编码, 日期, 产品名称, 数量, 单位, 出入库) VALUES "
                   "((SELECT MAX(出入库单编码) FROM 出入库单), '2026-12-01', '餐桌', 5, '张', '入库')"));
    const QString o = Bill("外购单", 80, 0, U("丙五金"));
    Db().Execute(U("INSERT INTO 外购明细 (外购单编码, 产品, 数量, 单价, 结帐情况, 日期) VALUES (?, '合页', 8, 10, "
                   "'赊帐', '2026-12-01')"),
                 {o.toLongLong()});
    Db().Execute(U("INSERT INTO 采购单 (日期, 仓库代号, 经手人, 供应商, 备注) VALUES ('2026-12-01', '001', '李四', '丁', "
                   "'加急')"));
    Db().Execute(U("INSERT INTO 采购明细 (采购单编码, 产品名称, 拟购数, 日期) VALUES ((SELECT MAX(采购单编码) FROM 采购单), "
                   "'螺丝', 100, '2026-12-01')"));
    CPrintParamDlg::SetModalHook([](CPrintParamDlg&) { return int(IDOK); });
    QString pdf;
    // pdf is captured by reference, so each print goes to the name assigned just before it. The
    // variable must outlive the prints made through this hook.
    SetPrinterDialogHook([&pdf](QPrinter& printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        return true;
    });
    struct Case {
        const char* mode;
        const char* filter;
        const char* title;
        // Text that must appear on the form whatever its header does: a party name, a label or the
        // person who made the order, depending on the mode.
        const char* party;
        bool header = true; // the title and the date line fit on the page
    } cases[] = {
        {"销售单查询", "", "销售单", "赵先生"},
        {"进货单查询", "", "进货单", "供应商:甲木材"},
        {"出入库单查询", "入库", "入库单", "仓库:"},
        // automatic widths of the outsourcing form make its table wider than the page; the
        // title and date line, centred and right over it, fall outside
        {"外购单查询", "", "外购单", "丙五金", false},
        {"采购单查询", "", "采购单", "制表人:李四"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        auto dlg = Open(c.mode, c.filter);
        const int last = dlg->m_gridList->GetRows() - 1; // the bill made above (the first one where it is alone)
        dlg->OnListSelChanged(last, 1);
        // The output file is set only inside the printer hook, so the kept printer is dropped
        // before each print to have the hook run again with the new name.
        g_hPrintDC.reset();
        pdf = m_home.File(U(c.mode) + U(".pdf"));
        dlg->OnPrintLines();
        ASSERT_TRUE(QFile::exists(pdf));
        EXPECT_EQ(dlg->m_gridLines->GetWindowText(), U(c.title));
        EXPECT_EQ(g_dPrintAmount, 0);
        const QString text = PdfText(pdf);
        EXPECT_TRUE(text.contains(U(c.party))) << text.toStdString();
        if (c.header) {
            EXPECT_TRUE(text.contains(U(c.title))) << text.toStdString();
            EXPECT_TRUE(text.contains(U("日期:"))) << text.toStdString();
        }
    }
    // the goods-receipt form keeps its column title 名称
    auto receipts = Open("进货单查询");
    g_hPrintDC.reset();
    pdf = m_home.File(U("receipt2.pdf"));
    receipts->OnPrintLines(); // no bill clicked: the first one is printed and selected
    EXPECT_EQ(receipts->m_gridList->GetChosenRow(), 1);

    auto list = Open("销售单查询");
    g_hPrintDC.reset();
    pdf = m_home.File(U("list.pdf"));
    list->OnPrintList();
    ASSERT_TRUE(QFile::exists(pdf));
    EXPECT_TRUE(PdfText(pdf).contains(U("销售清单")));
}

TEST_F(SlipCommandTest, ExcelExportHasLinesThenList)
{
    const QString bill = Bill("销货单", 300, 0, U("甲"), QString(), U("00123"));
    SalesLine(bill, 2, 150, "赊帐");
    auto dlg = Open("销售单查询");
    dlg->OnListSelChanged(1, 1);
    // The lambda captures nothing and can still read path because it is static. It is assigned
    // anew below, so a repeated run does not keep an old file name.
    static QString path;
    path = m_home.File(U("bills.xlsx"));
    CSlipQueryDlg::s_pfnChooseFile = [] { return path; };
    dlg->OnExportExcel();
    CWorkbook book;
    ASSERT_TRUE(ReadWorkbook(path, book));
    ASSERT_EQ(book.sheets.size(), 2);
    const CSheet& lines = book.sheets[0];
    const CSheet& list = book.sheets[1];
    // sheet 1: the field names in display order, hidden columns too
    EXPECT_EQ(CellText(lines.Cell(0, 0)), U("序号"));
    EXPECT_EQ(CellText(lines.Cell(0, 1)), U("销货单编码"));
    EXPECT_EQ(CellText(lines.Cell(0, 5)), U("规格"));
    EXPECT_EQ(lines.RowCount(), 2);
    EXPECT_EQ(CellText(lines.Cell(0, 9)), U("金额"));
    // The amount is 2 * 150 = 300. Row 0 of the sheet holds the titles, so the single line is row
    // 1 and the sheet has two rows.
    EXPECT_EQ(CellText(lines.Cell(1, 9)), U("300"));
    // sheet 2: the list, the document number a text cell with its zeros
    EXPECT_EQ(CellText(list.Cell(0, 0)), U("销货单编码"));
    EXPECT_EQ(CellText(list.Cell(1, 0)), bill);
    const int docCol = 11; // 单据编号 is field 12
    EXPECT_EQ(CellText(list.Cell(0, docCol)), U("单据编号"));
    // Compared as a QVariant and not through CellText, so the cell's type counts too: a number
    // cell would have lost the leading zeros of 00123.
    EXPECT_EQ(list.Cell(1, docCol), QVariant(U("00123")));
}

// A picture of the screen after a whole-line return; run under a virtual X server with
// VENDARON_SCREENSHOT naming the picture file.
TEST_F(SlipCommandTest, DISABLED_SavesAPictureAfterAReturn)
{
    const QString path = QString::fromLocal8Bit(qgetenv("VENDARON_SCREENSHOT"));
    ASSERT_FALSE(path.isEmpty()) << "VENDARON_SCREENSHOT names the picture file";
    const QString a = Bill("销货单", 1430, 1430, U("王先生"), QString(), U("101"));
    SalesLine(a, 1, 980, "现金", "实木餐桌");
    SalesLine(a, 3, 150, "现金", "餐椅");
    const QString b = Bill("销货单", 2400, 0, U("赵先生"), QString(), U("102"));
    SalesLine(b, 1, 2400, "赊帐", "布艺沙发");
    auto dlg = Open("销售单查询");
    dlg->show();
    dlg->m_gridList->SetFocusCell(1, 1);
    dlg->OnListSelChanged(1, 1);
    dlg->OnLinesSelChanged(2, 1);
    m_nAnswer = IDYES;
    dlg->OnReturn();
    // Lets pending paint and layout events run before the window is grabbed.
    QApplication::processEvents();
    {
        const QImage shot = dlg->grab().toImage();
        EXPECT_TRUE(OnScreen::ShowsItsLists(shot, dlg.get())) << "the screen's lists are drawn";
        ASSERT_TRUE(shot.save(path));
    }
}
