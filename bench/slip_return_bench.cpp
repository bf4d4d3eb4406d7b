// The bill query's returns and its workbook on the shop's account set (100,000 products,
// 1,000,000 movements), on the file and on the server: a whole-line and a partial sales
// return, each against the raw engine (SQLite, libpq) doing the same keyed writes in one transaction (line, header, totals row, journal row,
// product counts, movement row, operation log); and the workbook of 10,000 bills with
// 10,000 lines against a plain libxlsxwriter loop writing the same cells.
// Goals: each return under 20 ms and within 3x; the export under 1 s and within 2x.
#include "BenchApp.h"
#include "BenchData.h"
#include "BenchTimes.h"
#include "common/GridWorkbook.h"
#include "core/MessageBox.h"
#include "core/Rights.h"
#include "core/VendaronApp.h"
#include "settlement/OperatorContexts.h"
#include "settlement/SlipPrint.h"
#include "settlement/SlipReturn.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <xlsxwriter.h>

#include <cstdio>
#include <iterator>
#include <utility>

namespace {

// Sizes both sheets of the workbook, so the header list and the bill lines get 10,000 rows each;
// the printed summary uses it for both counts.
constexpr int kExportRows = 10000;

// Every benchmark here fetches this shared state before its loop starts, so the time spent
// building it stays out of the measured iterations.
struct ReturnEnv {
    QTemporaryDir dir;
    BenchData::Spec spec;
    // The three return benchmarks share this counter. At 20 iterations each, one pass over all of
    // them uses bills 1 to 60, and none gets a line that another has already returned.
    int nextBill = 1; // each run returns from the next generated bill
    GridSheet lines, list;
    ReturnEnv()
    {
        BenchApp::OpenWorkingCopy(BenchData::CachedAccountSet(spec), dir.path());
        theApp.LoadWarehouseTables();
        g_nRights = RIGHTS_ADMIN;
        theApp.m_strUser = QStringLiteral("管理员");
        // Answers each message box with Yes through the hook, so a question raised during a timed
        // return does not wait for a user.
        SetMessageBoxHook([](const QString&, unsigned) { return int(IDYES); });
        for (int c = 0; c < 13; ++c)
            list.titles << QStringLiteral("字段%1").arg(c + 1);
        for (int c = 0; c < 25; ++c)
            lines.titles << QStringLiteral("字段%1").arg(c + 1);
        // Fills the cells once, in memory, so Export and ExportRaw write identical data and
        // neither is timed for making it. Columns mix numbers and text: for r = 2, list column 3
        // holds 2 * 13 + 3 = 29 and column 1 holds 客户2.
        for (int r = 0; r < kExportRows; ++r) {
            QStringList a, b;
            for (int c = 0; c < 13; ++c)
                a << (c % 3 == 0 ? QString::number(r * 13 + c) : QStringLiteral("客户%1").arg(r % 997));
            // Even columns hold numbers, for example 10 + 4 * 0.5 = 12 at r = 10, c = 4. Column 5
            // holds digits behind two zeros, such as 007 for r = 7, to exercise codes that must
            // stay text.
            for (int c = 0; c < 25; ++c)
                b << (c % 2 == 0 ? QString::number(r + c * 0.5) : c == 5 ? QStringLiteral("00%1").arg(r) : QStringLiteral("沙发%1").arg(r));
            list.rows.push_back(a);
            lines.rows.push_back(b);
        }
    }
    // The first line of the next bill (序号 and bill code).
    SlipReturn::LineRef NextLine()
    {
        const int b = nextBill++;
        // MIN picks one line however many the bill has. A bill without lines gives NULL, which
        // becomes 0 here.
        const qlonglong line =
            theApp.m_pConnection->QueryValue(QStringLiteral("SELECT MIN(序号) FROM 销货明细 WHERE 销货单编码=?"), {b})
                .toLongLong();
        return {line, b};
    }
};

BenchApp::CEnvOnce<ReturnEnv> Env;

void WholeReturn(benchmark::State& state)
{
    ReturnEnv& env = Env();
    const SlipReturn::Context ctx = OperatorReturnContext(QStringLiteral("销售单查询"), false);
    for (auto _ : state) {
        // Looking up the next line is preparation, so its query is kept out of the measured time.
        state.PauseTiming();
        const SlipReturn::LineRef ref = env.NextLine();
        state.ResumeTiming();
        CYesQuestions yes;
        if (!SlipReturn::ReturnLine(*theApp.m_pConnection, ctx, yes, ref).Saved())
            state.SkipWithError("return failed");
    }
}

void PartReturn(benchmark::State& state)
{
    ReturnEnv& env = Env();
    const SlipReturn::Context ctx = OperatorReturnContext(QStringLiteral("销售单查询"), false);
    for (auto _ : state) {
        state.PauseTiming();
        const SlipReturn::LineRef ref = env.NextLine();
        state.ResumeTiming();
        CYesQuestions yes;
        // The callback hands over the text 0.5 at once and returns true, so no typing is waited
        // for in the timed part.
        if (!SlipReturn::ReturnPart(*theApp.m_pConnection, ctx, yes, ref, [](QString* t) {
                 *t = QStringLiteral("0.5");
                 return true;
             }).Saved())
            state.SkipWithError("return failed");
    }
}

// The same keyed writes as a whole-line return, through the raw engine in one transaction.
void ReturnRaw(benchmark::State& state)
{
    ReturnEnv& env = Env();
    for (auto _ : state) {
        state.PauseTiming();
        const SlipReturn::LineRef ref = env.NextLine();
        state.ResumeTiming();
        // The transaction opens and commits inside the timed part, so the cost of the commit
        // counts in the raw figure too.
        BenchApp::RawExec("BEGIN");
        // read the line, the header and the product as the return does
        const std::pair<const char*, qlonglong> reads[] = {{"SELECT * FROM 销货明细 WHERE 序号=?", ref.line},
                                                           {"SELECT * FROM 销货单 WHERE 销货单编码=?", ref.bill},
                                                           {"SELECT * FROM 产品 WHERE 产品编码=?", 1}};
        for (const auto& [q, key] : reads)
            BenchApp::CRawStatement(QString::fromUtf8(q)).Rows({key});
        // The order matters: the loop below chooses the key by position, so a statement put before
        // the first two would shift their keys. Amounts and texts are fixed literals; only the
        // keys are bound.
        const char* writes[] = {
            "DELETE FROM 销货明细 WHERE 序号=?",
            "UPDATE 销货单 SET 应收金额=应收金额-250, 已收金额=已收金额-250, 利润=0, 退货情况='退货', 备注='退1件沙发' "
            "WHERE 销货单编码=?",
            "UPDATE 收支明细表0 SET 现金=现金-250, 支付方式='现金' WHERE 收支类别='合计项'",
            "INSERT INTO 收支明细表 (日期, 收支类别, 收支名称, 收, 支, 现金, 支付方式) VALUES "
            "('2026-12-14 10:00:00', '退销货', '退1件沙发', -250, 0, 0, '现金')",
            "UPDATE 产品 SET 仓库数=仓库数+1, 库存数=库存数+1, 出库数=出库数-1 WHERE 产品编码=?",
            "INSERT INTO 出入库明细 (出入库单编码, 日期, 产品编码, 产品类别, 产品名称, 数量, 单价, 单位, 理由, 出入库, "
            "内部调整, 仓库代号, 仓库名称) VALUES (0, '2026-12-14 00:00:00', ?, '成品', '沙发', 1, 250, '件', '销售退货', "
            "'入库', '否', '001', '成品仓库1')",
            "INSERT INTO 操作记录 (日期, 操作员, 操作模块, 操作内容) VALUES ('2026-12-14 00:00:00', '管理员', '销售单查询', "
            "'退货')",
        };
        for (int i = 0; i < int(std::size(writes)); ++i) {
            BenchApp::CRawStatement st(QString::fromUtf8(writes[i]));
            // The totals row, the journal row and the operation log have no placeholder and run
            // with an empty list. A question mark inside a literal would count as a key as well.
            const bool keyed = QByteArray(writes[i]).contains('?');
            // Statement 0 takes the line number, statement 1 the bill code, and the other keyed
            // ones product 1.
            st.Exec(keyed ? QVariantList{i == 0 ? ref.line : i == 1 ? ref.bill : 1} : QVariantList{});
        }
        BenchApp::RawExec("COMMIT");
    }
}

void Export(benchmark::State& state)
{
    ReturnEnv& env = Env();
    const QString path = env.dir.path() + QStringLiteral("/export.xlsx");
    for (auto _ : state)
        if (!WriteGridWorkbook(path, {env.lines, env.list}))
            state.SkipWithError("export failed");
}

// A plain libxlsxwriter loop writing the same cells.
void ExportRaw(benchmark::State& state)
{
    ReturnEnv& env = Env();
    // The named byte array keeps the path's UTF-8 bytes alive for as long as the loop uses the
    // pointer.
    const QByteArray path = (env.dir.path() + QStringLiteral("/raw.xlsx")).toUtf8();
    for (auto _ : state) {
        lxw_workbook* book = workbook_new(path.constData());
        for (const GridSheet* s : {&env.lines, &env.list}) {
            // A null name lets the library give the sheet its default name.
            lxw_worksheet* sheet = workbook_add_worksheet(book, nullptr);
            for (int c = 0; c < s->titles.size(); ++c)
                worksheet_write_string(sheet, 0, c, s->titles[c].toUtf8().constData(), nullptr);
            // Row 0 holds the titles, so data starts at row 1.
            int r = 1;
            for (const QStringList& row : s->rows) {
                for (int c = 0; c < row.size(); ++c) {
                    bool ok = false;
                    const double v = row[c].toDouble(&ok);
                    // Text that parses as a number is written as one unless it starts with 00: 29
                    // becomes a number, 007 stays text and keeps its zeros, and 客户2 fails the
                    // parse.
                    if (ok && !row[c].startsWith(QStringLiteral("00")))
                        worksheet_write_number(sheet, r, c, v, nullptr);
                    else
                        worksheet_write_string(sheet, r, c, row[c].toUtf8().constData(), nullptr);
                }
                ++r;
            }
        }
        // Closing assembles and writes the file and frees the workbook, so it belongs inside the
        // timed loop.
        workbook_close(book);
    }
}

} // namespace

// The fixed count also limits how many bills a benchmark uses up, since each iteration takes a new
// one.
BENCHMARK(WholeReturn)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(PartReturn)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(ReturnRaw)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(Export)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(ExportRaw)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv)
{
    // The first callback prints the summary from the collected times; the second drops the shared
    // environment.
    return BenchApp::RunOnEngines(
        argc, argv,
        [](const CTimesReporter& reporter) {
            // The names must match the registered functions, since times are looked up by these
            // strings.
            const double raw = reporter.TimeOf("ReturnRaw");
            const double whole = reporter.TimeOf("WholeReturn");
            const double part = reporter.TimeOf("PartReturn");
            // A raw time of zero prints as 0.00x instead of dividing by it; 12 ms against 6 ms
            // would print 2.00x.
            std::printf("\nWhole-line sales return:  %.2f ms, %.2fx the raw engine doing the same writes (goal < 20 ms, 3x)\n", whole,
                        raw ? whole / raw : 0.0);
            std::printf("Partial sales return:     %.2f ms, %.2fx the raw engine doing the same writes (goal < 20 ms, 3x)\n", part,
                        raw ? part / raw : 0.0);
            const double ex = reporter.TimeOf("Export");
            const double exRaw = reporter.TimeOf("ExportRaw");
            std::printf("Workbook, %d bills and %d lines: %.1f ms, %.2fx a plain libxlsxwriter loop (goal < 1000 ms, 2x)\n",
                        kExportRows, kExportRows, ex, exRaw ? ex / exRaw : 0.0);
        },
        [] { Env.Drop(); });
}
