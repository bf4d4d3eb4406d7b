// The movement query screen on a small fixture: controls after opening, a search through
// the boxes, printing "出入库单" to PDF. The disabled case saves a picture of the
// one-product screen with its monthly chart (VENDARON_SCREENSHOT) under a virtual X server.
#include "test_stock_query_fixture.h"

#include "common/GridPrint.h"
#include "common/PrintGlobals.h"
#include "common/PrintParamDlg.h"
#include "stock/StockQueryDlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>

namespace {

class StockQueryScreenTest : public StockQueryFixture {
protected:
    void TearDown() override
    {
        CPrintParamDlg::SetModalHook({});
        SetPrinterDialogHook({});
        g_hPrintDC.reset();
        StockQueryFixture::TearDown();
    }
    qlonglong Fixture()
    {
        const qlonglong p = Product(0, 12, "书柜");
        const int year = QDate::currentDate().year();
        for (int m = 1; m <= 12; ++m) {
            const QByteArray date = QStringLiteral("%1-%2-05").arg(year).arg(m, 2, 10, QLatin1Char('0')).toUtf8();
            Move(p, date.constData(), "入库", 5 + m, 120, "书柜");
            if (m % 2 == 0)
                Move(p, date.constData(), "出库", m, 260, "书柜");
        }
        return p;
    }
    void Setup(CStockQueryDlg& dlg, qlonglong p)
    {
        dlg.m_strProductCode = QString::number(p);
        dlg.m_strCategory = U("成品柜类");
        dlg.m_strProductName = U("书柜");
        dlg.m_strUnit = U("个");
        dlg.m_strWarehouseCode = U("001");
        dlg.m_dWarehouseCount = 12;
        dlg.m_dStoreBase = 20;
    }
    static void PrintToPdf(CStockQueryDlg& dlg, const QString& path)
    {
        CPrintParamDlg::SetModalHook([](CPrintParamDlg&) { return int(IDOK); });
        SetPrinterDialogHook([path](QPrinter& printer) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(path);
            return true;
        });
        dlg.OnPrint();
    }
};

TEST_F(StockQueryScreenTest, OpensSearchesAndPrints)
{
    const qlonglong p = Fixture();
    CStockQueryDlg dlg;
    Setup(dlg, p);
    ASSERT_TRUE(dlg.OnInitDialog());
    EXPECT_EQ(dlg.windowTitle(), U("出入库查询"));
    EXPECT_FALSE(dlg.Button(1172)->isHidden()); // 补平 for one product
    EXPECT_FALSE(dlg.Button(1013)->isHidden()); // 删除 for the administrator
    EXPECT_FALSE(dlg.Button(1002)->isEnabled());
    EXPECT_TRUE(qobject_cast<QCheckBox*>(dlg.GetDlgItem(1198))->isChecked());
    EXPECT_EQ(qobject_cast<QLineEdit*>(dlg.GetDlgItem(1113))->text(), U("138"));
    EXPECT_EQ(dlg.m_nRowCount, 19);

    // 出库 through its check box
    auto* out = qobject_cast<QCheckBox*>(dlg.GetDlgItem(1086));
    out->click();
    EXPECT_EQ(dlg.m_nRowCount, 7);
    out->click();
    EXPECT_EQ(dlg.m_nRowCount, 19);

    const QString pdf = m_home.File(U("出入库单.pdf"));
    PrintToPdf(dlg, pdf);
    ASSERT_GT(QFileInfo(pdf).size(), 0);
    if (!QStandardPaths::findExecutable(U("pdftotext")).isEmpty()) {
        QProcess text;
        text.start(U("pdftotext"), {pdf, U("-")});
        ASSERT_TRUE(text.waitForFinished(20000));
        // the PDF's text map may name a character by the radical that shares its glyph (⼊ for 入)
        const QString printed = QString::fromUtf8(text.readAllStandardOutput()).normalized(QString::NormalizationForm_KC);
        EXPECT_TRUE(printed.contains(U("出入库单"))) << printed.toStdString();
    }
    dlg.OnCancel();
    EXPECT_TRUE(QFile::exists(theApp.m_strAppDir + U("出入库查询列表宽.txt")));
}

TEST_F(StockQueryScreenTest, DISABLED_SavesAPictureOfOneProduct)
{
    const QString png = QString::fromLocal8Bit(qgetenv("VENDARON_SCREENSHOT"));
    ASSERT_FALSE(png.isEmpty()) << "VENDARON_SCREENSHOT names the picture file";
    const qlonglong p = Fixture();
    CStockQueryDlg dlg;
    Setup(dlg, p);
    ASSERT_TRUE(dlg.OnInitDialog());
    dlg.resize(1200, 700);
    dlg.show();
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    ASSERT_TRUE(dlg.grab().save(png));
    dlg.OnCancel();
}

} // namespace
