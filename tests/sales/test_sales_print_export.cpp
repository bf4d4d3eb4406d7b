// The printed sales bill (title, customer line, amounts line, print widths, the PDF), the
// print messages of the order kinds and the bill grid's workbook.
#include "SalesFixture.h"

#include "common/Capitals.h"
#include "common/PrintFiles.h"
#include "common/PrintGlobals.h"
#include "common/PrintParamDlg.h"
#include "common/PrintTitle.h"
#include "common/Spreadsheet.h"
#include "core/Gbk.h"
#include "core/TextFile.h"
#include "sales/SalesPrint.h"
#include "support/PdfText.h"

#include <QFile>
#include <QPrinter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

// Holds the goods the print tests share: a desk at 200 with a 规格型号 and a bookcase at 50.5 without
// one, both stored under warehouse code 001. Tests pick them onto a BareBill by name, and hooks
// take the place of the dialogs.
class SalesPrintTest : public SalesFixture {
protected:
    void SetUp() override
    {
        SalesFixture::SetUp();
        Warehouses({{"001", "成品仓"}});
        Insert({{"产品名称", U("书桌")}, {"规格型号", U("1.2米")}, {"零售价", 200.0}, {"仓库代号", U("001")}});
        Insert({{"产品名称", U("书柜")}, {"零售价", 50.5}, {"仓库代号", U("001")}});
    }
    // A sales bill of three lines for 老王.
    void ThreeLines(BareBill& b)
    {
        ASSERT_TRUE(Open(b, "销售单"));
        b.m_bPopup = 0;
        b.m_strOrderCustomer = U("老王");
        // The same desk picked twice makes two separate lines, so the bill totals 200 + 200 + 50.5
        // = 450.5, the amount the PDF test looks for in capitals.
        Pick(b, "书桌");
        Pick(b, "书桌");
        Pick(b, "书柜");
        b.RecalcTotals();
    }
    static QString PdfText(const QString& path) { return TestFiles::PdfText(path); }
};

} // namespace

TEST_F(SalesPrintTest, TitlesAndTextLines)
{
    // The closing system words (进销存管理系统, 生产管理系统, 进销存系统) are dropped from the info text and the
    // order kind is put after the rest. 管理系统 at the front of a name stays, and an empty info text
    // leaves the order kind alone. One company's 销售单 turns into 批发送货单, while its 生产单 keeps its
    // name.
    const struct {
        const char* info;
        const char* mode;
        const char* title;
    } titles[] = {{"XX家具公司进销存管理系统", "销售单", "XX家具公司销售单"},
                  {"XX家具公司生产管理系统", "销售单", "XX家具公司销售单"},
                  {"管理系统公司", "销售单", "管理系统公司销售单"},
                  {"Ostrel家具进销存系统", "销售单", "Ostrel家具批发送货单"},
                  {"Ostrel家具进销存系统", "生产单", "Ostrel家具生产单"},
                  {"", "销售单", "销售单"}};
    for (const auto& t : titles)
        EXPECT_EQ(SalesPrint::BillTitle(CompanyTitle(U(t.info)), U(t.mode)), U(t.title)) << t.info;

    SalesPrint::CustomerLine line;
    line.customer = U("张三");
    line.deliver = true;
    line.settlement = U("现金");
    line.warehouseCode = U("001");
    line.docNo = U("15  ");
    line.billCode = U("23");
    // The customer part is filled with spaces to 30 GBK bytes, where a Chinese character takes
    // two: 1 + 4 + 1 + 4 + 6 = 16 bytes of text, then 14 spaces.
    const QString namePart = U(" 客户:张三(发货)") + QString(14, QLatin1Char(' '));
    ASSERT_EQ(Gbk::ByteLength(namePart), 30);
    // The number joins warehouse code, document number and bill code with dashes: the spaces after
    // 15 are trimmed and 23 is filled with zeros to six digits.
    EXPECT_EQ(SalesPrint::CustomerText(line, true), namePart + U("结账方式:现金   №:001-15-000023"));
    line.settlement = U("赊帐");
    EXPECT_TRUE(SalesPrint::CustomerText(line, true).contains(U("结账方式:月结   ")));
    // The bank flag wins over the settlement text, which still says 赊帐 here; without the flag 赊帐
    // is printed as 月结.
    line.bank = true;
    EXPECT_TRUE(SalesPrint::CustomerText(line, true).contains(U("结账方式:银行   ")));
    EXPECT_FALSE(SalesPrint::CustomerText(line, false).contains(U("结账方式")));
    // a long name is cut on a whole character
    line.customer = U("很长很长的客户名字很长很长的客户名字");
    line.deliver = false;
    line.warehouseCode.clear();
    line.docNo.clear();
    // The prefix takes 6 of the 30 bytes, which leaves 24 for the name: 12 of its 18 characters.
    // With the warehouse code and document number empty, their dashes go too.
    const QString cut = SalesPrint::CustomerText(line, false);
    EXPECT_EQ(cut, Gbk::LeftBytes(U(" 客户:") + line.customer, 30) + U("№:000023"));

    SalesPrint::Amounts a;
    a.handler = U("小李");
    a.deposit = 100;
    a.total = 250.5;
    const QString amounts = SalesPrint::AmountsText(a);
    EXPECT_TRUE(amounts.startsWith(U("制表人:小李  财务:")));
    // The deposit is printed without decimals, the balance with two: 250.5 - 100 = 150.50. Without
    // a deposit the balance is left out, as the last check shows.
    EXPECT_TRUE(amounts.contains(U(" 已收订金：100元")));
    EXPECT_TRUE(amounts.contains(U(" 余款：150.50元")));
    EXPECT_FALSE(amounts.contains(U("预收款")));
    a.deposit = 0;
    EXPECT_FALSE(SalesPrint::AmountsText(a).contains(U("余款")));
}

TEST_F(SalesPrintTest, WidthFile)
{
    const QString path = theApp.m_strAppDir + U("打印销售列表宽.txt");
    // Columns are numbered by the lines that hold a width, so the blank line and the comment line
    // use up no number: 80 goes to column 1, 0 to column 2 and 55 to column 3. A width of 0 is a
    // value and is kept.
    ASSERT_TRUE(TextFile::WriteText(path, U("80;c\r\n\r\n0\r\n  ;only a comment\r\n55\r\n")));
    QVector<std::pair<int, int>> widths;
    ASSERT_TRUE(SalesPrint::ReadWidthFile(path, &widths));
    EXPECT_EQ(widths, (QVector<std::pair<int, int>>{{1, 80}, {2, 0}, {3, 55}}));
    QFile::remove(path);
    EXPECT_FALSE(SalesPrint::ReadWidthFile(path, &widths));
    EXPECT_EQ(SalesPrint::DefaultWidths(false, true).back(), std::make_pair(25, 320));
}

TEST_F(SalesPrintTest, SalesBillPdfAndOrderMessages)
{
    ASSERT_TRUE(TextFile::WriteText(theApp.m_strDataDir + U("Info.txt"), U("XX家具公司进销存管理系统")));
    BareBill b;
    ThreeLines(b);
    ASSERT_EQ(b.m_nBillRows, 4);
    QTemporaryDir dir;
    const QString pdf = dir.filePath(U("bill.pdf"));
    // Both hooks replace a dialog that would wait for a person: the first answers OK, the second
    // points the printer at the PDF. The second holds a reference to the local pdf, so it must be
    // taken out again before this test returns.
    CPrintParamDlg::SetModalHook([](CPrintParamDlg&) { return int(IDOK); });
    SetPrinterDialogHook([&pdf](QPrinter& printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        return true;
    });
    // Drops a printer left in the global, so that this print goes through the printer hook; the
    // reset after the print keeps the PDF printer from later tests.
    g_hPrintDC.reset();
    b.m_strRemark = U("送货上门");
    b.OnPrint();
    EXPECT_TRUE(g_strPrintRemark.isEmpty());
    EXPECT_EQ(g_dPrintAmount, 0);
    EXPECT_EQ(b.m_gridBill->GetWindowText(), U("XX家具公司销售单"));
    ASSERT_TRUE(QFile::exists(pdf));
    {
        const QString text = PdfText(pdf);
        EXPECT_TRUE(text.contains(U("XX家具公司销售单"))) << text.toStdString();
        EXPECT_TRUE(text.contains(U(":老王"))) << text.toStdString();
        EXPECT_TRUE(text.contains(U("结账方式:现金"))) << text.toStdString();
        EXPECT_TRUE(text.contains(AmountInCapitals(450.5).left(6))) << text.toStdString();
    }
    CPrintParamDlg::SetModalHook({});
    SetPrinterDialogHook({});
    g_hPrintDC.reset();

    // orders: the messages; a production order asks before its sheet
    const struct {
        const char* mode;
        const char* message;
    } orders[] = {{"配件单", "请从配件单查询中打印"},
                  {"装修单", "请从装修单查询中打印"},
                  {"生产单", "如果需要保存后再打印，请从订单查询中打印！\r\n确实要现在打印吗？"}};
    for (const auto& o : orders) {
        BareBill ob;
        ASSERT_TRUE(Open(ob, o.mode));
        bool sheet = false;
        ob.m_pfnPrintSheet = [&](const PRODUCTION_SHEET_REQUEST&) { sheet = true; };
        // PrintProductionSheet does nothing on a bill without lines, so the production order needs
        // this row before its sheet can be asked for.
        ob.AddBillRow();
        m_messages.clear();
        m_nAnswer = IDYES;
        ob.OnPrint();
        ASSERT_FALSE(m_messages.isEmpty()) << o.mode;
        EXPECT_EQ(m_messages.front(), U(o.message));
        EXPECT_EQ(sheet, QString(U(o.mode)) == U("生产单")) << o.mode;
    }
}

TEST_F(SalesPrintTest, ProductionSheetRequestCarriesTheLine)
{
    BareBill b;
    ASSERT_TRUE(Open(b, "生产单"));
    PRODUCTION_SHEET_REQUEST seen;
    b.m_pfnPrintSheet = [&](const PRODUCTION_SHEET_REQUEST& r) { seen = r; };
    b.PrintProductionSheet(); // no line: nothing
    EXPECT_EQ(seen.grid, nullptr);
    b.AddBillRow();
    b.AddBillRow();
    b.SetBillCell(2, OrderField::Customer, U("老赵"));
    // The second of two rows is chosen, so row 2 in the request shows that it follows the
    // selection and not the first line.
    b.m_gridBill->ChooseRow(2, 1);
    b.m_strDocNo = U("7");
    // Without Info.txt the title takes a built-in company name; once the file is written, the next
    // request uses the name in it without its system words.
    QFile::remove(theApp.m_strDataDir + U("Info.txt"));
    b.PrintProductionSheet();
    EXPECT_EQ(seen.row, 2);
    EXPECT_EQ(seen.customer, U("老赵"));
    EXPECT_EQ(seen.noSuffix, U("7"));
    EXPECT_EQ(seen.title, U("Ostrel家具有限公司生产制造单"));
    EXPECT_EQ(seen.columnMap[29], b.m_nBillCol[29]);
    ASSERT_TRUE(TextFile::WriteText(theApp.m_strDataDir + U("Info.txt"), U("XX家具公司生产管理系统")));
    b.PrintProductionSheet();
    EXPECT_EQ(seen.title, U("XX家具公司生产制造单"));
}

TEST_F(SalesPrintTest, ExcelWorkbookOfTheBillGrid)
{
    BareBill b;
    ThreeLines(b);
    // Both texts would change if the workbook took them for something else: 0012 would become the
    // number 12 and =1+1 a formula. The type checks below make sure they stay strings.
    b.SetBillCell(1, SalesField::Spec, U("0012"));
    b.SetBillCell(2, SalesField::Remark, U("=1+1"));
    QTemporaryDir dir;
    const QString path = dir.filePath(U("bill.xlsx"));
    b.m_pfnChooseExcelFile = [&] { return path; };
    m_bFileProgram = true;
    m_nAnswer = IDYES;
    b.OnExcel();
    EXPECT_EQ(m_opened, QStringList{path});
    m_nAnswer = IDOK;
    CWorkbook book;
    QString error;
    ASSERT_TRUE(ReadWorkbook(path, book, &error)) << error.toStdString();
    ASSERT_FALSE(book.sheets.isEmpty());
    const CSheet& sheet = book.sheets.front();
    // row 1: the titles of the columns wider than 4, from column A
    QStringList titles;
    // The expected titles follow the grid's column order, with m_nBillOrder giving the field
    // behind a column. Skipped narrow columns leave no gap in the sheet, so the cells below are
    // found by title and not by grid column.
    for (int col = 1; col <= b.m_nBillFields; ++col)
        if (b.m_gridBill->GetColPixels(col) > 4)
            titles << b.m_szBillField[b.m_nBillOrder[col]];
    QStringList read;
    for (int c = 0; c < titles.size(); ++c)
        read << CellText(sheet.Cell(0, c));
    EXPECT_EQ(read, titles);
    ASSERT_EQ(sheet.RowCount(), 4);
    const int name = int(titles.indexOf(U("产品")));
    const int no = int(titles.indexOf(U("规格")));
    const int remark = int(titles.indexOf(U("备注")));
    const int price = int(titles.indexOf(U("单价")));
    ASSERT_GE(name, 0) << titles.join(U(",")).toStdString();
    ASSERT_GE(no, 0);
    ASSERT_GE(remark, 0);
    ASSERT_GE(price, 0);
    EXPECT_EQ(CellText(sheet.Cell(1, name)), U("书桌"));
    EXPECT_EQ(sheet.Cell(1, no).typeId(), QMetaType::QString);
    EXPECT_EQ(CellText(sheet.Cell(1, no)), U("0012"));
    EXPECT_EQ(sheet.Cell(2, remark).typeId(), QMetaType::QString);
    EXPECT_EQ(CellText(sheet.Cell(2, remark)), U("=1+1"));
    EXPECT_EQ(sheet.Cell(3, price).typeId(), QMetaType::Double);
    EXPECT_EQ(sheet.Cell(3, price).toDouble(), 50.5);

    // a file that cannot be written
    m_messages.clear();
    b.m_pfnChooseExcelFile = [&] { return dir.filePath(U("missing/folder/bill.xlsx")); };
    b.OnExcel();
    EXPECT_EQ(m_messages, QStringList{U("Cannot   start   Excel.")});
}

TEST_F(SalesPrintTest, AHundredLineBillPrintsEveryLineAndItsTotals)
{
    ASSERT_TRUE(TextFile::WriteText(theApp.m_strDataDir + U("Info.txt"), U("XX家具公司进销存管理系统")));
    BareBill b;
    ASSERT_TRUE(Open(b, "销售单"));
    b.m_bPopup = 0;
    b.m_strOrderCustomer = U("老王");
    for (int i = 0; i < 100; ++i)
        Pick(b, "书桌");
    b.RecalcTotals();
    ASSERT_EQ(b.m_nBillRows, 101);
    QTemporaryDir dir;
    const QString pdf = dir.filePath(U("bill.pdf"));
    ASSERT_FALSE(QFile::exists(PrintInfoPath()));
    CPrintParamDlg::SetModalHook([](CPrintParamDlg&) { return int(IDOK); }); // the preset parameters
    SetPrinterDialogHook([&pdf](QPrinter& printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        return true;
    });
    g_hPrintDC.reset();
    b.OnPrint();
    CPrintParamDlg::SetModalHook({});
    SetPrinterDialogHook({});
    g_hPrintDC.reset();

    const QString text = PdfText(pdf);
    EXPECT_EQ(text.count(U("书桌")), 100) << text.toStdString();
    // The extracted text marks page ends with form feeds; two or more mean that the bill ran past
    // its first page.
    EXPECT_GE(text.count(QLatin1Char('\f')), 2);
    // after the last line: the signature line and the total in capitals
    const qsizetype last = text.lastIndexOf(U("书桌"));
    // indexOf gives -1 for a text not found, which is below last, so a missing signature or total
    // fails as well. The total is 100 × 200 = 20000.
    EXPECT_GT(text.indexOf(U("制表人:"), last), last) << text.toStdString();
    EXPECT_GT(text.indexOf(AmountInCapitals(20000).left(3), last), last) << text.toStdString();
}
