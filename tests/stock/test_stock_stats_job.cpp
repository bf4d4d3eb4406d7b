// 出入库统计 run beside the window: the same cells, marks and stored figures as the direct run,
// batches that are all or nothing when the run stops, and the screen's command.
#include "StockListFixture.h"

#include "save/StockModel.h"
#include "stock/StockDlg.h"
#include "stock/StockStat.h"
#include "stock/StockStatJob.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QThread>

#include <atomic>
#include <stdexcept>

namespace {

const int kFigures[] = {SF_IN, SF_IN_AMOUNT, SF_OUT, SF_OUT_AMOUNT, SF_OPENING, SF_WAREHOUSE, SF_STOCK, SF_REMARK};
const char* const kFields[] = {"入库数", "入库金额", "出库数", "出库金额", "上期盘存", "仓库数", "库存数", "备注"};

class StockStatsJobTest : public StockListFixture {
protected:
    // Products whose figures the statistics of March 2026 all change, one of them with a
    // unit note and one whose counts differ.
    QStringList MakeProducts(int n)
    {
        QStringList codes;
        for (int i = 1; i <= n; ++i) {
            const QString code = Insert({{"产品名称", U("产品%1").arg(i)},
                                         {"中间单位", i == 2 ? U("箱") : QString()},
                                         {"系数2", 10},
                                         {"门店数", i == 3 ? 2.0 : 0.0},
                                         {"仓库数", 10.0 * i},
                                         {"库存数", 10.0 * i},
                                         {"备注", U("旧")},
                                         {"序号", i}});
            Move(code, "2026-02-10", "入库", i, 2);
            Move(code, "2026-03-05", "入库", 2 * i, 1.5);
            Move(code, "2026-03-20", "出库", 0.5 * i, 4, "调库");
            codes << code;
        }
        return codes;
    }
    // What the direct run gives: the cells of the recomputed fields and the mark, row by row.
    QStringList DirectCells()
    {
        CChoiceGridCtrl otherGrid;
        CStockList other;
        other.SetGrid(&otherGrid);
        other.InitRights(RIGHTS_ADMIN);
        other.BuildBaseQuery(RIGHTS_ADMIN);
        other.LoadFields();
        other.ReadWidthFile(m_home.File(U("库存产品列表宽.txt")), false, true);
        other.SetUpGrid();
        other.OpenList(other.FilterQuery());
        other.FillGrid();
        EXPECT_TRUE(StockStat::Recompute(other, U("2026-3-1"), U("2026-3-31")));
        return Cells(other, otherGrid);
    }
    static QStringList Cells(CStockList& l, CGridCtrl& g)
    {
        QStringList cells;
        for (int r = 1; r < l.m_nRows; ++r) {
            QStringList row{l.CellText(r, SF_CODE)};
            for (int f : kFigures)
                row << l.CellText(r, f);
            row << g.GetCellBkColor(r, l.m_nFieldCol[SF_NAME]).name();
            cells << row.join(U("|"));
        }
        return cells;
    }
    // The stored figures of a product, as the list shows them.
    QStringList Stored(const QString& code)
    {
        QStringList values;
        for (const char* f : kFields)
            values << Product(code, f);
        return values;
    }
};

} // namespace

// The run beside the window, in batches of two products, leaves the cells, the marks and the
// stored figures the direct run gives.
TEST_F(StockStatsJobTest, GivesTheCellsAndFiguresOfTheDirectRun)
{
    const QStringList codes = MakeProducts(5);
    const QStringList expected = DirectCells();
    ListAll();
    CStockStatJob job(list);
    CStockStatJob::Options options;
    options.batchProducts = 2;
    ASSERT_TRUE(job.Start(U("2026-3-1"), U("2026-3-31"), options));
    job.Finish();
    EXPECT_FALSE(job.IsRunning());
    EXPECT_TRUE(job.Result().ok);
    EXPECT_EQ(job.Result().rowsWritten, 5);
    EXPECT_EQ(job.Result().batches, 3);
    EXPECT_EQ(Cells(list, grid), expected);
    EXPECT_FALSE(list.HasEdits());
    EXPECT_EQ(list.CellText(RowOf(codes[1]), SF_REMARK), U("2箱,旧"));
    for (int i = 0; i < codes.size(); ++i) {
        const double n = i + 1;
        EXPECT_EQ(Stored(codes[i]).mid(0, 5), (QStringList{QString::number(2 * n), QString::number(3 * n),
                                                         QString::number(0.5 * n), QString::number(2 * n),
                                                         QString::number(n)}))
            << i;
    }
    EXPECT_EQ(Product(codes[1], "备注"), U("2箱,旧"));
    EXPECT_EQ(Product(codes[2], "库存数").toDouble(), 32);
}

// A run stopped after its second batch leaves those batches whole and the rest untouched;
// running again finishes the work with the figures of one uninterrupted run.
TEST_F(StockStatsJobTest, AStoppedRunLeavesWholeBatches)
{
    const QStringList codes = MakeProducts(7);
    QList<QStringList> before;
    for (const QString& code : codes)
        before << Stored(code);
    ListAll();
    CStockStatJob job(list);
    CStockStatJob::Options options;
    options.batchProducts = 2;
    options.afterBatch = [](int batch) {
        if (batch == 2)
            throw std::runtime_error("stopped");
    };
    m_messages.clear();
    ASSERT_TRUE(job.Start(U("2026-3-1"), U("2026-3-31"), options));
    job.Finish();
    EXPECT_FALSE(job.Result().ok);
    EXPECT_EQ(job.Result().batches, 2);
    EXPECT_EQ(job.Result().rowsWritten, 4);
    ASSERT_EQ(m_messages.size(), 1);
    EXPECT_TRUE(m_messages[0].startsWith(U("保存没有做完"))) << m_messages[0].toStdString();
    QStringList done;
    for (int i = 0; i < codes.size(); ++i) {
        const QStringList now = Stored(codes[i]);
        if (i < 4) {
            EXPECT_EQ(now[0].toDouble(), 2.0 * (i + 1)) << i; // 入库数 of the period
            EXPECT_EQ(now[4].toDouble(), i + 1.0) << i;       // 上期盘存
        } else {
            EXPECT_EQ(now, before[i]) << i;
        }
    }

    // an abandoned run writes nothing more
    ListAll();
    CStockStatJob abandoned(list);
    ASSERT_TRUE(abandoned.Start(U("2026-3-1"), U("2026-3-31")));
    abandoned.Step(1);
    abandoned.Abandon();
    EXPECT_FALSE(abandoned.IsRunning());
    EXPECT_TRUE(abandoned.Result().abandoned);
    EXPECT_EQ(Stored(codes[6]), before[6]);

    // again: the rest is written, the batches done before are not written again
    ListAll();
    CStockStatJob again(list);
    ASSERT_TRUE(again.Start(U("2026-3-1"), U("2026-3-31")));
    again.Finish();
    EXPECT_TRUE(again.Result().ok);
    for (int i = 0; i < codes.size(); ++i) {
        EXPECT_EQ(Product(codes[i], "入库数").toDouble(), 2.0 * (i + 1)) << i;
        EXPECT_EQ(Product(codes[i], "出库数").toDouble(), 0.5 * (i + 1)) << i;
        EXPECT_EQ(Product(codes[i], "上期盘存").toDouble(), i + 1.0) << i;
    }
}

// While a batch is written beside the window, the window's connection reads the products
// as they were, without failing; the batch shows once it is committed.
TEST_F(StockStatsJobTest, TheWindowReadsWhileABatchIsWritten)
{
    const QStringList codes = MakeProducts(3);
    ListAll();
    std::atomic<int> phase{0}; // 1: the first batch written, not committed; 2: the window has read
    CStockStatJob job(list);
    CStockStatJob::Options options;
    options.batchProducts = 2;
    options.beforeCommit = [&](int batch) {
        if (batch != 1)
            return;
        phase = 1;
        QElapsedTimer waited;
        waited.start();
        while (phase != 2 && waited.elapsed() < 10000)
            QThread::msleep(1);
    };
    ASSERT_TRUE(job.Start(U("2026-3-1"), U("2026-3-31"), options));
    QElapsedTimer clock;
    clock.start();
    while (job.IsRunning() && phase != 1 && clock.elapsed() < 10000) {
        job.Step();
        QThread::msleep(1);
    }
    ASSERT_EQ(phase, 1);
    QString during;
    EXPECT_NO_THROW(during = Product(codes[0], "入库数"));
    phase = 2;
    EXPECT_EQ(during.toDouble(), 0);
    job.Finish();
    EXPECT_TRUE(job.Result().ok);
    EXPECT_EQ(Product(codes[0], "入库数").toDouble(), 2);
}

// The screen's command: it runs while the window goes on, holds the list's commands while
// it runs, and shows the list read again when it ends; closing the screen stops it.
TEST_F(StockStatsJobTest, TheScreenRunsItBesideTheWindow)
{
    const QStringList codes = MakeProducts(6);
    auto run = [&](CStockDlg& dlg) {
        EXPECT_TRUE(dlg.OnInitDialog());
        dlg.OnTimer();
        dlg.FinishFill();
        qobject_cast<QLineEdit*>(FindDlgItem(&dlg, 1021))->setText(U("2026-3-1"));
        qobject_cast<QLineEdit*>(FindDlgItem(&dlg, 1022))->setText(U("2026-3-31"));
        qobject_cast<QPushButton*>(FindDlgItem(&dlg, 1))->click();
    };
    {
        CStockDlg closed;
        run(closed);
        EXPECT_TRUE(closed.IsStatisticsRunning());
        closed.OnCancel();
        EXPECT_FALSE(closed.IsStatisticsRunning());
        EXPECT_TRUE(qobject_cast<QPushButton*>(FindDlgItem(&closed, 1))->isEnabled());
    }
    CStockDlg dlg;
    run(dlg);
    ASSERT_TRUE(dlg.IsStatisticsRunning());
    EXPECT_FALSE(qobject_cast<QPushButton*>(FindDlgItem(&dlg, 1))->isEnabled());
    EXPECT_FALSE(dlg.m_grid->GetCellsEditable());
    QElapsedTimer clock;
    clock.start();
    while (dlg.IsStatisticsRunning() && clock.elapsed() < 30000) {
        QCoreApplication::processEvents();
        QThread::msleep(1);
    }
    ASSERT_FALSE(dlg.IsStatisticsRunning());
    EXPECT_TRUE(qobject_cast<QPushButton*>(FindDlgItem(&dlg, 1))->isEnabled());
    EXPECT_TRUE(dlg.m_grid->GetCellsEditable());
    QCoreApplication::processEvents(); // the list is read again
    EXPECT_TRUE(dlg.IsFilling() || !dlg.HasEdits());
    dlg.FinishFill();
    EXPECT_EQ(dlg.m_nRows, 7);
    for (int i = 0; i < codes.size(); ++i) {
        EXPECT_EQ(Product(codes[i], "入库数").toDouble(), 2.0 * (i + 1)) << i;
        EXPECT_EQ(dlg.CellText(i + 1, SF_IN), QString::number(2 * (i + 1))) << i;
    }
}
