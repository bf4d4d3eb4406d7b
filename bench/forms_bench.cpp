// 打印流程卡 with 全部 for 200 production plan rows into a PDF: the rows read from the
// database by 编号, the parameters and printer answered, and the 200 pages of cards drawn
// through the form surface; against drawing the same texts and lines (recorded once from the
// same cards) straight with QPainter on a QPdfWriter, in the same run, on the file and on the
// server. Goal: within 1.5x and under 5 s.
#include "BenchApp.h"
#include "BenchData.h"
#include "BenchTimes.h"
#include "common/FormFrame.h"
#include "common/GridPrint.h"
#include "common/PrintGlobals.h"
#include "common/PrintParamDlg.h"
#include "core/MessageBox.h"
#include "core/VendaronApp.h"
#include "db/Connection.h"
#include "production/FlowCards.h"
#include "production/PlanForms.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

constexpr int kRows = 200;

// Both benchmarks work from this one fixture: FlowCardsAll prints from the keys, RawPdf replays
// the items. The constructor derives the items from those same keys, so the two sides draw the
// same cards.
struct Set {
    QTemporaryDir dir;
    std::vector<qlonglong> keys;
    QVector<CRecordingSurface::Item> items; // the cards of every row, as drawn
    Set();
};
// Each benchmark calls TheSet() ahead of its timing loop, which keeps the inserts and the
// recording out of the measured time.
BenchApp::CEnvOnce<Set> TheSet;

Set::Set()
{
    // Must come first: the line below dereferences the application's connection.
    BenchApp::OpenWorkingCopy(BenchData::CachedAccountSet(BenchData::SmallShop(), true), dir.path());
    CDbConnection& db = *theApp.m_pConnection;
    for (int i = 0; i < 8; ++i)
        theApp.m_strProcessName[i] = QStringLiteral("工序%1").arg(i + 1);
    for (int r = 0; r < kRows; ++r) {
        // The four placeholders vary by row: r = 0 gives order code 1, 客户0 and 三人沙发0, plus the
        // same long 技术要求 each time.
        db.Execute(QStringLiteral("INSERT INTO 生产计划单 (下单日期, 生产单编码, 订货单位, 型号, 规格, 数量, 颜色, 技术要求, "
                                  "备注, 预交期, 工序1, 工序2, 工序3, 工序4, 工序5, 工序6, 工序7) VALUES ('2024-04-01', ?, "
                                  "?, ?, '2000*1800', 2, '深胡桃木色', ?, '', '2024-05-01', '04-02', '04-03', '04-05', "
                                  "'04-08', '04-10', '04-12', '04-15')"),
                   {r + 1, QStringLiteral("客户%1").arg(r), QStringLiteral("三人沙发%1").arg(r),
                    QStringLiteral("加固框架，海绵加厚，面料整张裁剪不拼接，颜色与样板一致，包装加护角")});
        // Taking the highest 编号 as the new row's key relies on numbers that grow and on nobody
        // else inserting meanwhile.
        keys.push_back(db.QueryValue(QStringLiteral("SELECT MAX(编号) FROM 生产计划单")).toLongLong());
    }
    // Answers the parameter dialog with OK so that no run waits for a user. It stays installed
    // until main's last callback clears it.
    CPrintParamDlg::SetModalHook([](CPrintParamDlg&) { return int(IDOK); });
    CRecordingSurface rec(PRINT_DPI);
    // Same heights as the head and body fonts in RawPdf, and the same PRINT_DPI, so recorded
    // coordinates can be replayed unscaled.
    rec.SetFontHeights(50, 30);
    std::array<QString, 8> names;
    for (int i = 0; i < 8; ++i)
        names[size_t(i)] = theApp.m_strProcessName[i];
    DrawFlowCards(rec, QStringLiteral("XX家具"), PlanRowsOf(db, keys), 100, 50, names);
    items = rec.Items();
}

void FlowCardsAll(benchmark::State& state)
{
    const Set& set = TheSet();
    const QString pdf = set.dir.filePath(QStringLiteral("cards.pdf"));
    // The lambda holds a reference to the local pdf, so the hook has to be cleared before this
    // function returns.
    SetPrinterDialogHook([&pdf](QPrinter& printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        return true;
    });
    for (auto _ : state)
        if (!PrintFlowCards(nullptr, *theApp.m_pConnection, set.keys))
            state.SkipWithError("not printed");
    SetPrinterDialogHook({});
    g_hPrintDC.reset();
}

void RawPdf(benchmark::State& state)
{
    const Set& set = TheSet();
    const QString pdf = set.dir.filePath(QStringLiteral("raw.pdf"));
    for (auto _ : state) {
        // Writer and painter live inside the iteration, so finishing the PDF is timed too. The
        // painter is declared second and is therefore destroyed first, while its device still
        // exists.
        QPdfWriter writer(pdf);
        writer.setResolution(PRINT_DPI);
        QPainter p(&writer);
        const QFont head = PrintFont(50, true), body = PrintFont(30, false);
        // Measured against the writer, since metrics for the screen would give ascents at another
        // resolution.
        const QFontMetrics hm(head, &writer), bm(body, &writer);
        int page = 0;
        for (const CRecordingSurface::Item& i : set.items) {
            // A new writer already stands on page 0, so only later pages need newPage(). Going
            // from page 0 to an item on page 2 adds two pages. Items must come in ascending page
            // order, as there is no way back.
            while (page < i.page) {
                writer.newPage();
                ++page;
            }
            if (i.kind == CRecordingSurface::KText) {
                const bool isHead = i.font == FormFont::Head;
                p.setFont(isHead ? head : body);
                // drawText() takes the baseline while the replay treats y as the top of the text:
                // y 100 with an ascent of 40 draws at 140.
                p.drawText(i.x, i.y + (isHead ? hm : bm).ascent(), i.text);
            } else if (i.kind == CRecordingSurface::KLine) {
                p.drawLine(i.x, i.y, i.x2, i.y2);
            }
        }
    }
}

} // namespace

BENCHMARK(FlowCardsAll)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(RawPdf)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv)
{
    return BenchApp::RunOnEngines(
        argc, argv,
        [](const CTimesReporter& reporter) {
            const double cards = reporter.TimeOf("FlowCardsAll");
            const double raw = reporter.TimeOf("RawPdf");
            // Without a raw time the ratio is 0, which would pass the limit, so the verdict also
            // demands raw > 0. The limit is strict: 3000 ms against 2000 ms is 1.5 and prints
            // MISSED.
            const double ratio = raw > 0 ? cards / raw : 0.0;
            std::printf("\n打印流程卡 全部, %d plan rows into a PDF: %.1f ms; raw QPainter on QPdfWriter %.1f ms; ratio %.2f "
                        "(goal < 1.5, < 5000 ms) %s\n",
                        kRows, cards, raw, ratio, cards < 5000 && raw > 0 && ratio < 1.5 ? "ok" : "MISSED");
        },
        [] {
            CPrintParamDlg::SetModalHook({});
            TheSet.Drop();
        });
}
