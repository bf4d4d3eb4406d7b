// The movement query screen on a small fixture: controls after opening, a search through
// the boxes, printing "出入库单" to PDF. The disabled case saves a picture of the
// one-product screen with its monthly chart (VENDARON_SCREENSHOT) under a virtual X server.
#include "test_stock_query_fixture.h"
#include "ReadsHeld.h"
#include "support/PdfText.h"

#include "common/GridPrint.h"
#include "common/PrintGlobals.h"
#include "common/PrintParamDlg.h"
#include "db/RecordsetReader.h"
#include "stock/StockQueryDlg.h"
#include "support/OnScreen.h"

#include <QApplication>
#include <QImage>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLineEdit>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>

#include <chrono>
#include <memory>
#include <thread>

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
    const QString printed = TestFiles::PdfText(pdf).normalized(QString::NormalizationForm_KC);
    EXPECT_TRUE(printed.contains(U("出入库单"))) << printed.toStdString();
    dlg.OnCancel();
    EXPECT_TRUE(QFile::exists(theApp.m_strAppDir + U("出入库查询列表宽.txt")));
}

// Opened from an order's lines: the sales screen gives its mode, the line's product, no
// counts and its line grid (titled by the fields of 生产明细). A production order shows
// the list without the counts and their repairs; a parts order, like the stock list,
// shows them.
TEST_F(StockQueryScreenTest, CallerModeDecidesTheCountsAndRepairs)
{
    const qlonglong first = Fixture();
    const qlonglong second = Product(0, 0, "书桌");
    Move(second, "2024-02-01", "入库", 4, 0, "书桌");
    Db().Execute(U("UPDATE 出入库明细 SET 产品类别=?"), {U("成品柜类")});
    CChoiceGridCtrl lines;
    const char* titles[] = {"序号", "生产单编码", "产品编码", "产品类别", "产品名称", "单位", "数量", "仓库代号"};
    lines.ResizeCols(8);
    lines.ResizeRows(3);
    for (int c = 0; c < 8; ++c)
        lines.SetCellText(0, c, U(titles[c]));
    const qlonglong codes[] = {first, second};
    for (int r = 1; r <= 2; ++r) {
        lines.SetCellText(r, 2, QString::number(codes[r - 1]));
        lines.SetCellText(r, 3, U("成品柜类"));
        lines.SetCellText(r, 4, r == 1 ? U("书柜") : U("书桌"));
        lines.SetCellText(r, 5, U("个"));
        lines.SetCellText(r, 7, U("001"));
    }
    const int oldEdition = theApp.m_bTradingEdition;
    theApp.m_bTradingEdition = 0;
    const struct {
        const char* mode;
        bool counts;
    } cases[] = {{"生产单", false}, {"配件单", true}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.mode);
        CStockQueryDlg dlg;
        Setup(dlg, first);
        dlg.m_strCallerMode = U(k.mode);
        dlg.m_dStoreBase = 0;
        dlg.m_dWarehouseCount = 0;
        dlg.m_pSourceGrid = &lines;
        lines.ChooseRow(1, 1);
        ASSERT_TRUE(dlg.OnInitDialog());
        EXPECT_EQ(dlg.m_nRowCount, 19);
        for (int id : {1113, 1114}) // 入库数, 出库数 in every mode
            EXPECT_FALSE(dlg.GetDlgItem(id)->isHidden()) << id;
        for (int id : {1170, 1171, 1124, 1125, 1172, 1173}) // 仓库数, 下一个, 上一个, 补平, 盘点(初始化)
            EXPECT_EQ(dlg.GetDlgItem(id)->isHidden(), !k.counts) << id;
        for (int id : {1174, 1175}) // no 门店数 from an order line
            EXPECT_TRUE(dlg.GetDlgItem(id)->isHidden()) << id;
        if (k.counts) {
            EXPECT_TRUE(dlg.Button(1172)->isEnabled()); // 0 counted against 96 listed
        }
        for (int id : {1181, 1130, 1199}) // 加入计划 for a finished product of the order
            EXPECT_FALSE(dlg.GetDlgItem(id)->isHidden()) << id;
        EXPECT_EQ(dlg.CellText(1, MS_BALANCE), U("6")); // the running balance of the list
        if (k.counts) {
            // 下一个 steps to the order's next line, read by the line grid's titles
            dlg.Button(1124)->click();
            EXPECT_EQ(dlg.m_strProductCode, QString::number(second));
            EXPECT_EQ(dlg.m_strProductName, U("书桌"));
            EXPECT_EQ(dlg.m_dWarehouseCount, 0);
            EXPECT_EQ(dlg.m_nRowCount, 2);
            EXPECT_FALSE(dlg.Button(1124)->isEnabled());
            EXPECT_TRUE(dlg.Button(1125)->isEnabled());
        }
        dlg.OnCancel();
    }
    theApp.m_bTradingEdition = oldEdition;
}

// All movements, more than a first screen: the rest of the list follows from the window's
// event loop in steps; closing the screen stops it.
TEST_F(StockQueryScreenTest, RestOfAllMovementsFollowsFromTheEventLoop)
{
    const qlonglong p = Product(0, 0, "书柜");
    for (int i = 0; i < 150; ++i)
        Move(p, QStringLiteral("2024-01-%1").arg(1 + i % 28, 2, 10, QLatin1Char('0')).toUtf8().constData(),
             i % 3 ? "入库" : "出库", 1 + i % 5, 10, "书柜");
    CStockQueryDlg dlg;
    ASSERT_TRUE(dlg.OnInitDialog());
    EXPECT_EQ(dlg.m_nRowCount, 101); // the first screen at once
    EXPECT_TRUE(dlg.IsFillPending());
    QElapsedTimer clock;
    clock.start();
    while (dlg.IsFillPending() && clock.elapsed() < 10000)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_FALSE(dlg.IsFillPending());
    EXPECT_EQ(dlg.m_nRowCount, 151);
    EXPECT_EQ(dlg.m_grid->GetRows(), 151);
    // the totals and the chart follow the list
    while (dlg.FiguresPending() && clock.elapsed() < 10000)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    double in = 0;
    for (int i = 0; i < 150; ++i)
        in += i % 3 ? 1 + i % 5 : 0;
    EXPECT_FALSE(dlg.FiguresPending());
    EXPECT_DOUBLE_EQ(dlg.m_dInQty, in);

    CStockQueryDlg closing;
    ASSERT_TRUE(closing.OnInitDialog());
    closing.OnCancel();
    EXPECT_FALSE(closing.IsFillPending());
    EXPECT_EQ(closing.m_nRowCount, 101);
}

// 返回 while the rest of the list or its totals are read beside the window, the reads held up
// by another connection: the screen goes at once, the reads stopped and left to end by
// themselves.
TEST_F(StockQueryScreenTest, ClosingWaitsForNoReadBesideTheWindow)
{
    const qlonglong p = Product(0, 0, "书柜");
    for (int i = 0; i < 150; ++i)
        Move(p, QStringLiteral("2024-01-%1").arg(1 + i % 28, 2, 10, QLatin1Char('0')).toUtf8().constData(),
             i % 3 ? "入库" : "出库", 1 + i % 5, 10, "书柜");
    for (const bool figures : {false, true}) {
        SCOPED_TRACE(figures ? "the totals" : "the rest of the list");
        auto dlg = std::make_unique<CStockQueryDlg>();
        ASSERT_TRUE(dlg->OnInitDialog());
        QElapsedTimer clock;
        clock.start();
        if (figures)
            while ((dlg->IsFillPending() || dlg->FiguresPending()) && clock.elapsed() < 10000)
                QApplication::processEvents(QEventLoop::AllEvents, 10);
        {
            // (a screen that waited for its reads would wait the lock's 30 s: the bound below is
            // a hang guard, many times what closing takes)
            CReadsHeld held(Db(), U("出入库明细"), 30000);
            if (figures)
                dlg->m_pfnFiguresLater({Db().Path(), U(" FROM 出入库明细 where 1=1 "), {}, {}, QDate(2024, 3, 9), 0});
            else
                ASSERT_TRUE(dlg->FillStep()); // the rest is read beside the window
            std::this_thread::sleep_for(std::chrono::milliseconds(300)); // the read waits for the lock
            clock.restart();
            dlg.reset();
            EXPECT_LT(clock.elapsed(), 10000) << "the screen waited for its reads";
        }
        // the reads left end by themselves
        clock.restart();
        while (ThreadsLeftRunning() > 0 && clock.elapsed() < 20000)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_EQ(ThreadsLeftRunning(), 0);
        QApplication::processEvents(); // a figure that came back after the screen went is dropped
    }
}

// 内容查询 without a text over a long period: the click returns with the first screen, the
// rest follows from the event loop, and a command given meanwhile (日期查询 of one day) is
// served at once and not undone by the rest.
TEST_F(StockQueryScreenTest, AnEmptyContentSearchListsTheRestBesideTheWindow)
{
    const qlonglong p = Product(0, 0, "书柜");
    for (int i = 0; i < 150; ++i)
        Move(p, QStringLiteral("2024-01-%1").arg(1 + i % 28, 2, 10, QLatin1Char('0')).toUtf8().constData(),
             i % 3 ? "入库" : "出库", 1 + i % 5, 10, "书柜");
    CStockQueryDlg dlg;
    ASSERT_TRUE(dlg.OnInitDialog());
    QElapsedTimer clock;
    clock.start();
    while (dlg.IsFillPending() && clock.elapsed() < 10000)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    const auto box = [&](int id) { return qobject_cast<QLineEdit*>(dlg.GetDlgItem(id)); };
    box(1098)->setText(QString());
    box(1142)->setText(U("2024-01-01"));
    box(1143)->setText(U("2024-01-31"));
    dlg.OnContentQuery();
    EXPECT_EQ(dlg.m_nRowCount, 101); // the first screen at once
    EXPECT_TRUE(dlg.IsFillPending());
    while (dlg.IsFillPending() && clock.elapsed() < 20000)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_FALSE(dlg.IsFillPending());
    EXPECT_EQ(dlg.m_nRowCount, 151);
    EXPECT_EQ(dlg.m_grid->GetRows(), 151);

    // again, and 日期查询 of one day given before the rest is there
    dlg.OnContentQuery();
    EXPECT_TRUE(dlg.IsFillPending());
    box(1142)->setText(U("2024-01-02"));
    box(1143)->setText(U("2024-01-02"));
    dlg.OnDateQuery();
    while (dlg.IsFillPending() && clock.elapsed() < 30000)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(dlg.m_nRowCount, 1 + 6); // the 2nd of January: i = 1, 29, 57, 85, 113, 141
    for (int r = 1; r < dlg.m_nRowCount; ++r)
        EXPECT_TRUE(dlg.CellText(r, MS_DATE).startsWith(U("2024-01-02"))) << r;
    dlg.OnCancel();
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
    {
        const QImage shot = dlg.grab().toImage();
        EXPECT_TRUE(OnScreen::ShowsItsLists(shot, &dlg)) << "the screen's lists are drawn";
        ASSERT_TRUE(shot.save(png));
    }
    dlg.OnCancel();
}

} // namespace

namespace {

// All movements on a generated set of this year (more rows than a first screen and many
// pages): the list as it opens, and after a jump to its middle (rows read when shown).
// VENDARON_SHOTS names the folder of the pictures.
TEST_F(StockQueryScreenTest, DISABLED_SavesPicturesOfAllMovements)
{
    const QString folder = QString::fromLocal8Bit(qgetenv("VENDARON_SHOTS"));
    ASSERT_FALSE(folder.isEmpty()) << "VENDARON_SHOTS names the folder of the pictures";
    const char* names[] = {"书柜", "餐椅", "茶几", "衣柜", "床头柜"};
    qlonglong products[5];
    for (int i = 0; i < 5; ++i)
        products[i] = Product(0, 0, names[i]);
    const QDate today = QDate::currentDate();
    {
        CUnitOfWork work(Db());
        for (int i = 0; i < 2000; ++i) {
            const QDate day = QDate(today.year(), 1, 1).addDays(i % today.dayOfYear());
            const QByteArray stamp =
                (day.toString(QStringLiteral("yyyy-MM-dd ")) + QStringLiteral("%1:00:00").arg(8 + i % 10, 2, 10, QLatin1Char('0')))
                    .toUtf8();
            Move(products[i % 5], stamp.constData(), i % 3 ? "入库" : "出库", 1 + i % 9, 40 + i % 50, names[i % 5],
                 i % 2 ? "001" : "002");
        }
        work.Commit();
    }
    CStockQueryDlg dlg;
    ASSERT_TRUE(dlg.OnInitDialog());
    dlg.resize(1200, 700);
    dlg.show();
    QElapsedTimer clock;
    clock.start();
    while ((dlg.IsFillPending() || dlg.FiguresPending()) && clock.elapsed() < 10000)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    {
        const QImage shot = dlg.grab().toImage();
        EXPECT_TRUE(OnScreen::ShowsItsLists(shot, &dlg)) << "the screen's lists are drawn";
        ASSERT_TRUE(shot.save(folder + U("/stock-query-all.png")));
    }
    dlg.m_grid->EnsureCellVisible(dlg.m_nRowCount / 2, 1);
    dlg.m_grid->SetFocusCell(dlg.m_nRowCount / 2, 6);
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    {
        const QImage shot = dlg.grab().toImage();
        EXPECT_TRUE(OnScreen::ShowsItsLists(shot, &dlg)) << "the screen's lists are drawn";
        ASSERT_TRUE(shot.save(folder + U("/stock-query-all-middle.png")));
    }
    dlg.OnCancel();
}

} // namespace
