// The stock list screen and the stock of one warehouse as windows (offscreen), and a
// picture of the list for checking by eye:
//   VENDARON_SHOTS_DIR=/some/dir QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x800x24"
//       build/tests/test_stock --gtest_also_run_disabled_tests --gtest_filter='*Picture*'
#include "StockListFixture.h"

#include "core/TextFile.h"
#include "stock/StockDlg.h"
#include "stock/WarehouseStockDlg.h"
#include "support/OnScreen.h"
#include "support/PrintIntoPdf.h"
#include "common/PrintParamDlg.h"

#include <QCheckBox>
#include <QImage>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QDir>
#include <QFileInfo>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QThread>
#include <QTreeWidget>

namespace {

class StockListScreenTest : public StockListFixture {
protected:
    void SetUp() override
    {
        StockListFixture::SetUp();
        TextFile::WriteLines(m_home.File(U("产品类别.txt")), {U("全部"), U(" 成品"), U("  沙发"), U(" 材料")},
                             LineEnd::CrLf);
        for (int i = 1; i <= 120; ++i)
            Insert({{"产品类别", i % 2 ? U("成品沙发") : U("材料")},
                    {"产品名称", U("产品%1").arg(i)},
                    {"规格型号", U("%1米").arg(i)},
                    {"单位", U("件")},
                    {"门店数", 1.0},
                    {"仓库数", double(i)},
                    {"库存数", double(i + (i == 3 ? 2 : 1))},
                    {"成本价", 10.0},
                    {"零售价", 15.0},
                    {"序号", i}});
    }
    static QPushButton* Button(QWidget& dlg, int id) { return qobject_cast<QPushButton*>(FindDlgItem(&dlg, id)); }
};

} // namespace

TEST_F(StockListScreenTest, ListsFiltersAndSaves)
{
    CStockDlg dlg;
    ASSERT_TRUE(dlg.OnInitDialog());
    EXPECT_FALSE(Button(dlg, 1192)->isHidden()); // 上年度盘点 for the administrator
    EXPECT_TRUE(Button(dlg, 1035)->isHidden());
    ASSERT_NE(dlg.m_hRoot, nullptr);
    EXPECT_EQ(dlg.m_hRoot->childCount(), 2);
    dlg.OnTimer();
    dlg.FinishFill();
    EXPECT_EQ(dlg.m_nRows, 121);
    EXPECT_EQ(dlg.CellText(3, SF_NAME), U("产品3"));
    EXPECT_EQ(dlg.m_grid->GetCellBkColor(3, 3), StockRedMark());
    EXPECT_DOUBLE_EQ(dlg.m_dQuantity, 120 * 121 / 2 + 121);

    // a category, then a switch with the stored category
    dlg.OnCategorySelChanging(dlg.m_hRoot->child(0));
    dlg.FinishFill();
    EXPECT_EQ(dlg.m_strCategory, U("成品"));
    EXPECT_EQ(dlg.m_nRows, 61);
    qobject_cast<QCheckBox*>(FindDlgItem(&dlg, 1097))->setChecked(true);
    dlg.OnHideZeroCheck();
    dlg.FinishFill();
    EXPECT_EQ(dlg.m_nRows, 61);

    // a click prepares the search; an edit shows 保存, which writes it
    dlg.m_grid->SetFocusCell(2, dlg.m_nFieldCol[SF_NAME]);
    auto* search = qobject_cast<QLineEdit*>(FindDlgItem(&dlg, 1006));
    EXPECT_EQ(search->text(), U("产品3"));
    const QString code = dlg.CellText(2, SF_CODE);
    dlg.SetCellText(2, SF_RETAIL, U("18"));
    dlg.OnGridEndEdit(2, dlg.m_nFieldCol[SF_RETAIL]);
    EXPECT_FALSE(Button(dlg, 1035)->isHidden());
    dlg.OnSave();
    dlg.FinishFill();
    EXPECT_EQ(Product(code, "零售价").toDouble(), 18);
    EXPECT_EQ(dlg.m_nRows, 61);

    // EXCEL writes the listed rows into the chosen workbook
    const QString book = m_home.File(U("库存.xlsx"));
    CStockDlg::s_pfnChooseExcelFile = [&] { return book; };
    m_messages.clear();
    Button(dlg, 1036)->click();
    CStockDlg::s_pfnChooseExcelFile = nullptr;
    // the operator is told where the workbook is
    EXPECT_EQ(m_messages, QStringList{U("文件已保存到：") + QDir::toNativeSeparators(book)});
    EXPECT_TRUE(QFileInfo(book).size() > 0);
}

// A list asked for before the opening list comes (just after the screen opens) stays:
// the opening list does not replace it, nor stop a 出入库统计 started on it.
TEST_F(StockListScreenTest, AListAskedForFirstIsNotReplacedByTheOpeningList)
{
    CStockDlg dlg;
    ASSERT_TRUE(dlg.OnInitDialog());
    qobject_cast<QLineEdit*>(FindDlgItem(&dlg, 1006))->setText(U("产品3"));
    dlg.OnQuery();
    dlg.FinishFill();
    const int searched = dlg.m_nRows;
    ASSERT_GT(searched, 1);
    ASSERT_LT(searched, 121);
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 1300) {
        QCoreApplication::processEvents();
        QThread::msleep(5);
    }
    dlg.FinishFill();
    EXPECT_EQ(dlg.m_nRows, searched);
}

// The opening list waits for nothing but the screen: its first screen of rows is there at
// the event loop's first turns, the rest follows from the loop.
TEST_F(StockListScreenTest, TheOpeningListShowsItsFirstRowsAsSoonAsTheScreenRuns)
{
    CStockDlg dlg;
    ASSERT_TRUE(dlg.OnInitDialog());
    EXPECT_EQ(dlg.m_nRows, 1);
    for (int turn = 0; turn < 5 && dlg.m_nRows == 1; ++turn)
        QCoreApplication::processEvents();
    EXPECT_GT(dlg.m_nRows, 1);
    EXPECT_EQ(dlg.CellText(1, SF_NAME), U("产品1"));
    dlg.FinishFill();
    EXPECT_EQ(dlg.m_nRows, 121);
    EXPECT_EQ(dlg.CellText(120, SF_NAME), U("产品120"));
}

TEST_F(StockListScreenTest, MoneyTotalsShowTwoDecimalsInBoxesWideEnough)
{
    // a market value of ten digits with a fraction
    Insert({{"产品类别", U("成品沙发")}, {"产品名称", U("贵重品")}, {"单位", U("件")}, {"门店数", 0.0},
            {"仓库数", 3.0}, {"库存数", 3.0}, {"成本价", 1234567.1234}, {"零售价", 3327191207.8002}, {"序号", 121}});
    CStockDlg dlg;
    ASSERT_TRUE(dlg.OnInitDialog());
    dlg.OnTimer();
    dlg.FinishFill();
    dlg.ShowTotals();
    auto* market = qobject_cast<QLineEdit*>(FindDlgItem(&dlg, 1010));
    auto* cost = qobject_cast<QLineEdit*>(FindDlgItem(&dlg, 1009));
    ASSERT_TRUE(market && cost);
    ASSERT_GT(dlg.m_dMarketValue, 9.9e9);
    EXPECT_EQ(market->text(), QString::asprintf("%.2f", dlg.m_dMarketValue));
    EXPECT_EQ(cost->text(), QString::asprintf("%.2f", dlg.m_dCost));
    for (QLineEdit* box : {market, cost})
        EXPECT_EQ(box->text().size() - box->text().indexOf(QLatin1Char('.')), 3) << box->text().toStdString();
    for (QLineEdit* box : {market, cost}) {
        box->adjustSize();
        EXPECT_GE(box->minimumWidth(), box->fontMetrics().horizontalAdvance(box->text()) + 8)
            << box->text().toStdString();
    }
}

// The period boxes hold a whole date in the font used ("2026-12-1" was cut at its right).
TEST_F(StockListScreenTest, ThePeriodBoxesHoldAWholeDateInTheFontUsed)
{
    const QFont old = QApplication::font();
    QFont big = old;
    big.setPixelSize(20);
    QApplication::setFont(big);
    CStockDlg dlg;
    const bool opened = dlg.OnInitDialog();
    QApplication::setFont(old);
    ASSERT_TRUE(opened);
    for (int id : {1021, 1022}) {
        auto* box = qobject_cast<QLineEdit*>(FindDlgItem(&dlg, id));
        ASSERT_NE(box, nullptr) << id;
        EXPECT_FALSE(box->text().isEmpty()) << id;
        const int need = box->fontMetrics().horizontalAdvance(U("2026-12-31")) + 8;
        EXPECT_GE(box->minimumWidth(), need) << id;
        EXPECT_GE(box->maximumWidth(), need) << id;
    }
}

TEST_F(StockListScreenTest, RefusesWithoutTheStockRight)
{
    g_nRights = RIGHT_SALES;
    CStockDlg dlg;
    m_messages.clear();
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(m_messages, QStringList{U("无此操作权限!")});

    // a stock right without warehouse rights: the production edition refuses, the trading
    // edition lists nothing
    g_nWarehouseCount = 1;
    g_strWarehouseCode[0] = U("001");
    g_nRights = RIGHT_STOCK;
    theApp.m_bTradingEdition = 0;
    CStockDlg production;
    m_messages.clear();
    EXPECT_EQ(production.DoModal(), IDCANCEL);
    EXPECT_EQ(m_messages.size(), 1);
    theApp.m_bTradingEdition = 1;
    CStockDlg trading;
    ASSERT_TRUE(trading.OnInitDialog());
    EXPECT_TRUE(Button(trading, 1192)->isHidden());
    trading.OnTimer();
    trading.FinishFill();
    EXPECT_EQ(trading.m_nRows, 1);
}

TEST_F(StockListScreenTest, WarehouseStockWindow)
{
    InsertInto("产品仓库分布", {{"产品编码", 1}, {"产品名称", U("产品1")}, {"仓库代号", U("001")}, {"产品数量", 2.0}});
    CWarehouseStockDlg dlg;
    dlg.m_strWarehouseName = U("一号库");
    dlg.m_strWarehouseCode = U("001");
    ASSERT_TRUE(dlg.OnInitDialog());
    EXPECT_EQ(dlg.windowTitle(), U("一号库"));
    EXPECT_EQ(dlg.m_nRowCount, 2);
    EXPECT_TRUE(Button(dlg, 1)->isHidden());
    auto* hide = qobject_cast<QCheckBox*>(FindDlgItem(&dlg, 1152));
    auto* only = qobject_cast<QCheckBox*>(FindDlgItem(&dlg, 1076));
    only->click();
    EXPECT_EQ(dlg.m_nRowCount, 1);
    hide->click();
    EXPECT_FALSE(only->isChecked());
    EXPECT_EQ(dlg.m_nRowCount, 2);
    m_messages.clear();
    Button(dlg, 1013)->click();
    EXPECT_EQ(m_messages, QStringList{U("请选择要删除的行！")});
}

TEST_F(StockListScreenTest, DISABLED_PictureOfTheList)
{
    const QString dir = QString::fromLocal8Bit(qgetenv("VENDARON_SHOTS_DIR"));
    ASSERT_FALSE(dir.isEmpty()) << "VENDARON_SHOTS_DIR names the folder of the picture";
    CStockDlg dlg;
    ASSERT_TRUE(dlg.OnInitDialog());
    dlg.resize(1200, 620);
    dlg.show();
    dlg.OnTimer();
    dlg.FinishFill();
    dlg.ShowTotals();
    dlg.m_grid->SetFocusCell(3, dlg.m_nFieldCol[SF_NAME]);
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    {
        const QImage shot = dlg.grab().toImage();
        EXPECT_TRUE(OnScreen::ShowsItsLists(shot, &dlg)) << "the screen's lists are drawn";
        EXPECT_TRUE(shot.save(dir + U("/stock-list.png")));
    }
}

// 打印 while the list is still being read prints the rows there are, and says so.
TEST_F(StockListScreenTest, APrintWhileTheListIsStillReadSaysWhichRowsItPrinted)
{
    PrintIntoPdf(m_home.File(U("库存.pdf")));
    CPrintParamDlg::SetModalHook([](CPrintParamDlg&) { return int(IDOK); });
    CStockDlg dlg;
    ASSERT_TRUE(dlg.OnInitDialog());
    for (int turn = 0; turn < 5 && dlg.m_nRows == 1; ++turn)
        QCoreApplication::processEvents();
    const int shown = dlg.m_nRows - 1;
    ASSERT_GT(shown, 0);
    ASSERT_LT(shown, 120) << "the list was read whole before the press";
    m_messages.clear();
    Button(dlg, 1034)->click();
    CPrintParamDlg::SetModalHook({});
    SetPrinterDialogHook({});
    g_hPrintDC.reset();
    EXPECT_TRUE(QFileInfo::exists(m_home.File(U("库存.pdf"))));
    EXPECT_EQ(m_messages,
              QStringList{U("打印的是按下“打印”时表中已有的%1行；表中的行还在读取，之后读到的行没有打印。").arg(shown)});
}
