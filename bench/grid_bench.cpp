// The grid facade against a plain table model: 100,000 rows × 20 columns filled cell by
// cell and read back, both models shown by a table view. Prints the time per row and
// the ratio (goal: the facade within 2× of the plain model).
#include "BenchApp.h"
#include "BenchTimes.h"
#include "common/GridCtrl.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QTableView>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

namespace {

constexpr int kRows = 100000;
constexpr int kCols = 20;
// A pool of cell texts, so that both sides copy the same strings.
const std::vector<QString>& Texts()
{
    static const std::vector<QString> texts = [] {
        std::vector<QString> t;
        for (int i = 0; i < 997; ++i)
            t.push_back(QStringLiteral("沙发%1").arg(i));
        return t;
    }();
    return texts;
}

// The plain model: a flat vector of texts, reset around the fill.
class CPlainModel : public QAbstractTableModel {
public:
    int rowCount(const QModelIndex& p = QModelIndex()) const override { return p.isValid() ? 0 : m_nRows; }
    int columnCount(const QModelIndex& p = QModelIndex()) const override { return p.isValid() ? 0 : kCols; }
    QVariant data(const QModelIndex& i, int role) const override
    {
        if (role != Qt::DisplayRole || !i.isValid())
            return QVariant();
        return m_cells[size_t(i.row()) * kCols + size_t(i.column())];
    }
    void Fill(int rows)
    {
        const auto& texts = Texts();
        beginResetModel();
        m_nRows = rows;
        m_cells.assign(size_t(rows) * kCols, QString());
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < kCols; ++c)
                m_cells[size_t(r) * kCols + size_t(c)] = texts[size_t(r * kCols + c) % texts.size()];
        endResetModel();
    }

private:
    int m_nRows = 0;
    std::vector<QString> m_cells;
};

// Shows the grid and reads every cell back, as a screen that fills and then scans it.
void ReadBack(CGridCtrl& grid)
{
    grid.SyncView();
    qsizetype chars = 0;
    for (int r = 1; r <= kRows; ++r)
        for (int c = 1; c <= kCols; ++c)
            chars += grid.GetCellText(r, c).size();
    benchmark::DoNotOptimize(chars);
}

void CountPerRow(benchmark::State& state)
{
    state.counters["ns/row"] = benchmark::Counter(double(kRows) * 1e-9,
                                                  benchmark::Counter::kIsIterationInvariantRate
                                                      | benchmark::Counter::kInvert);
}

void GridFacade(benchmark::State& state)
{
    const auto& texts = Texts();
    for (auto _ : state) {
        CGridCtrl grid;
        grid.ResizeCols(kCols + 1);
        grid.SetHeaderRows(1);
        grid.SetHeaderCols(1);
        grid.ResizeRows(kRows + 1);
        for (int r = 1; r <= kRows; ++r)
            for (int c = 1; c <= kCols; ++c)
                grid.SetCellText(r, c, texts[size_t((r - 1) * kCols + (c - 1)) % texts.size()]);
        ReadBack(grid);
    }
    CountPerRow(state);
}

// The way the list screens fill: one appended row at a time, with its height.
void GridFacadeAppend(benchmark::State& state)
{
    const auto& texts = Texts();
    for (auto _ : state) {
        CGridCtrl grid;
        grid.ResizeCols(kCols + 1);
        grid.SetHeaderRows(1);
        grid.SetHeaderCols(1);
        for (int r = 1; r <= kRows; ++r) {
            grid.ResizeRows(r + 1);
            grid.SetRowPixels(r, 18);
            for (int c = 1; c <= kCols; ++c)
                grid.SetCellText(r, c, texts[size_t((r - 1) * kCols + (c - 1)) % texts.size()]);
        }
        ReadBack(grid);
    }
    CountPerRow(state);
}

void PlainModel(benchmark::State& state)
{
    for (auto _ : state) {
        CPlainModel model;
        QTableView view;
        view.setModel(&model);
        model.Fill(kRows);
        qsizetype chars = 0;
        for (int r = 0; r < kRows; ++r)
            for (int c = 0; c < kCols; ++c)
                chars += model.index(r, c).data().toString().size();
        benchmark::DoNotOptimize(chars);
    }
    CountPerRow(state);
}


} // namespace

BENCHMARK(GridFacade)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(GridFacadeAppend)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(PlainModel)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv)
{
    return BenchApp::Run(argc, argv, [](const CTimesReporter& reporter) {
        const double plain = reporter.Time("PlainModel");
        for (const char* name : {"GridFacade", "GridFacadeAppend"}) {
            const double s = reporter.Time(name);
            std::printf("%s: %.0f ns per row, %.2f x the plain model (goal <= 2)\n", name, s * 1e6 / kRows,
                        plain > 0 ? s / plain : 0.0);
        }
        std::printf("PlainModel: %.0f ns per row\n", plain * 1e6 / kRows);
    });
}
