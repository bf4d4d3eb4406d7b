// 库存's 打印 of a long list: the rows the grid reads from the list recordset are taken at the
// press through the list's own snapshot (the recordset shared with the print's job), so that the
// window's thread holds no longer for 16,000 products than for 2,000; the job prints the rows of
// the press while the screen reads its list anew.
#include "StockListFixture.h"

#include "common/GridPrint.h"
#include "common/JobWindow.h"
#include "common/PrintGlobals.h"
#include "common/PrintParamDlg.h"
#include "support/PdfText.h"
#include "support/WindowThreadCpu.h"

#include <QPrinter>
#include <QRegularExpression>

namespace {

class StockListPrintTest : public StockListFixture {
protected:
    void TearDown() override
    {
        CPrintParamDlg::SetModalHook({});
        SetPrinterDialogHook({});
        g_hPrintDC.reset();
        StockListFixture::TearDown();
    }
    // products from … to named G, their stock their number, ordered by 序号
    void AddProducts(int from, int to)
    {
        Db().Execute(U("WITH RECURSIVE c(n) AS (SELECT CAST(? AS INTEGER) UNION ALL SELECT n + 1 FROM c WHERE n < CAST(? AS INTEGER)) "
                       "INSERT INTO 产品 (产品名称, 规格型号, 单位, 库存数, 序号) "
                       "SELECT 'G', '1.8米', '张', n, n FROM c"),
                     {from, to});
    }
    // The window's thread's longest hold at 打印 of the list, the parameters answered with Cancel.
    double HeldAtThePress()
    {
        ListAll();
        CPrintParamDlg::SetModalHook([](CPrintParamDlg&) { return int(IDCANCEL); });
        WindowThreadCpu watch;
        StockListPrintPress();
        return watch.LongestMs();
    }
    void StockListPrintPress()
    {
        grid.SetWindowText(U("库存"));
        std::fill(std::begin(g_nPrintColumn), std::end(g_nPrintColumn), 0);
        for (const char* field : {"产品名称", "规格型号", "单位", "库存数"})
            g_nPrintColumn[list.m_nFieldCol[list.FieldPosition(U(field))]] = 1;
        m_printed = PrintGrid(&grid, QString(), QString(), QString());
    }
    bool m_printed = false;
};

TEST_F(StockListPrintTest, APrintTakesTheListAtThePressWithoutCopyingIt)
{
    AddProducts(1, 2000);
    HeldAtThePress(); // the dialog's first build
    const double shortList = HeldAtThePress();
    AddProducts(2001, 16000);
    const double longList = HeldAtThePress();
    EXPECT_FALSE(m_printed);
    EXPECT_LT(longList - shortList, 50) << "打印 held the window's thread: " << longList << " ms against "
                                        << shortList << " ms";

    // printed: the rows of the press, while the screen reads another list at each refresh
    const QString pdf = m_home.File(U("库存.pdf"));
    SetPrinterDialogHook([pdf](QPrinter& printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        return true;
    });
    Db().Execute(U("DELETE FROM 产品 WHERE 序号 > 300"));
    ListAll();
    Db().Execute(U("UPDATE 产品 SET 产品名称='换过的'"));
    CPrintParamDlg::SetModalHook([](CPrintParamDlg& dlg) {
        dlg.m_nPageRows = 40;
        return int(IDOK);
    });
    int ticks = 0;
    const CJobDlg::TickHook previous = CJobDlg::SetTickHook([&](CJobDlg&) {
        ++ticks;
        ListAll();
    });
    StockListPrintPress();
    CJobDlg::SetTickHook(previous);
    ASSERT_TRUE(m_printed);
    const QString text = TestFiles::PdfText(pdf, true);
    for (int n : {1, 300})
        EXPECT_TRUE(text.contains(QRegularExpression(U("G\\s+1\\.8米\\s+张\\s+%1(?!\\d)").arg(n)))) << n;
    EXPECT_FALSE(text.contains(U("换过的")));
    EXPECT_EQ(list.CellText(1, SF_NAME), U("换过的"));
}

} // namespace
