#include "stock/CountSheetCommand.h"

#include "common/GridCtrl.h"
#include "common/GridRowsTaken.h"
#include "common/GridWorkbook.h"
#include "common/JobWindow.h"
#include "common/OutputFailure.h"
#include "core/LongJob.h"
#include "core/MessageBox.h"
#include "core/VendaronApp.h"
#include "db/Connection.h"
#include "db/DbErrors.h"
#include "stock/CountSheet.h"
#include "stock/StockList.h"

#include <QHash>

#include <algorithm>
#include <array>
#include <chrono>
#include <memory>
#include <thread>

namespace CountSheet {

namespace {

// The grid columns of the fields a count sheet reads (0: the list does not show the field).
struct SheetColumns {
    int code = 0;
    std::array<int, 12> line{}; // SheetLine's order
};

SheetColumns ColumnsOf(const CStockList& list)
{
    SheetColumns cols;
    cols.code = list.m_nFieldCol[SF_CODE];
    const int fields[12] = {SF_COLOR, SF_NAME, SF_MODEL,      SF_UNIT, SF_COST,       SF_OPENING,
                            SF_IN,    SF_IN_AMOUNT, SF_OUT,   SF_OUT_AMOUNT, SF_STOCK, SF_REMARK};
    for (int i = 0; i < 12; ++i)
        cols.line[size_t(i)] = list.m_nFieldCol[fields[i]];
    return cols;
}

QString Cell(const CGridRowsTaken& rows, int row, int col)
{
    return col > 0 ? rows.GetCellText(row, col) : QString();
}

qlonglong CodeOf(const CGridRowsTaken& rows, int row, const SheetColumns& cols)
{
    bool ok = false;
    const qlonglong code = Cell(rows, row, cols.code).trimmed().toLongLong(&ok);
    return ok ? code : -1;
}

// The list whole before its rows are taken, waiting for nothing on the window's thread: a
// list still read beside the window is waited for beside it (停止 ends the command), and its
// rows then join the grid as the records read. False when stopped, or when the read failed
// (its reason shown).
bool WholeList(CStockList& list, QWidget* parent)
{
    try {
        if (list.IsFilling() && !list.IsReadingList())
            list.FillStep(1); // starts the read of a list that shows its first screen only
        if (list.IsReadingList()) {
            const JobOutcome read = RunBesideWindow(parent, QStringLiteral("盘点表"), [&list](CJobProgress& job) {
                job.SetStage(QStringLiteral("正在读取列表"));
                while (list.IsReadingList()) {
                    job.ThrowIfStopAsked();
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                }
            });
            if (!read.Done())
                return false;
            list.FillStep(1); // the list read; its marks and totals go on at the list's own steps
        }
    } catch (const CDbException& e) {
        AfxMessageBox(e.Description(), MB_OK | MB_ICONWARNING);
        return false;
    }
    return true;
}

// The listed products' codes (per grid row, -1 for none), read in the job.
std::vector<qlonglong> ListedCodes(const CGridRowsTaken& rows, const SheetColumns& cols, QSet<qlonglong>& codes,
                                   CJobProgress& job)
{
    const int n = std::max(0, rows.GetRows() - 1);
    job.SetStage(QStringLiteral("正在读取产品编码"), n);
    std::vector<qlonglong> rowCodes(size_t(n), -1);
    for (int r = 0; r < n; ++r) {
        if (r % 512 == 0) {
            job.ThrowIfStopAsked();
            job.SetProgress(r, n);
        }
        rowCodes[size_t(r)] = CodeOf(rows, r + 1, cols);
        if (rowCodes[size_t(r)] >= 0)
            codes.insert(rowCodes[size_t(r)]);
    }
    return rowCodes;
}

// The repair in the job: nothing written when stopped or refused (*refusal then holds the
// database's reason); the repaired counts by code.
QHash<qlonglong, CountFix> Repair(const QSet<qlonglong>& codes, CJobProgress& job, QString* refusal)
{
    job.SetStage(QStringLiteral("正在修复库存数"));
    QHash<qlonglong, CountFix> fixed;
    try {
        const QVector<CountFix> fixes =
            RepairProducts(theApp.SaveContext(), codes, [&job](qint64 done, qint64 total) {
                job.ThrowIfStopAsked();
                job.SetProgress(done, total);
            });
        for (const CountFix& f : fixes)
            fixed.insert(f.code, f);
    } catch (const CDbException& e) {
        *refusal = e.Description();
    }
    return fixed;
}

} // namespace

int RepairListed(CStockList& list)
{
    if (!list.Grid() || !WholeList(list, list.Grid()->window()))
        return -1;
    const auto rows = std::make_shared<CGridRowsTaken>(*list.Grid(), list.SourceRowReader());
    const SheetColumns cols = ColumnsOf(list);
    QHash<qlonglong, CountFix> fixed;
    QString refusal;
    const JobOutcome out = RunBesideWindow(list.Grid()->window(), QStringLiteral("盘点表"), [&](CJobProgress& job) {
        QSet<qlonglong> codes;
        ListedCodes(*rows, cols, codes, job);
        fixed = Repair(codes, job, &refusal);
    });
    if (out.Failed()) {
        AfxMessageBox(out.failure, MB_OK | MB_ICONWARNING);
        return -1;
    }
    if (!refusal.isEmpty()) {
        AfxMessageBox(DbNotSavedText(RepairFailedText(), refusal), MB_OK | MB_ICONWARNING);
        return -1;
    }
    if (!out.Done())
        return -1;
    const int repaired = int(fixed.size());
    list.ShowRepairedCounts(std::move(fixed));
    return repaired;
}

bool Make(CStockList& list, const QString& path, const QString& user)
{
    if (!list.Grid())
        return false;
    QWidget* parent = list.Grid()->window();
    if (!WholeList(list, parent))
        return false;
    // taken at the press: the grid's rows as they are (no text made); the codes, the repair,
    // the sheet's rows and the workbook are read and written in the job, with 停止 until the
    // file takes the old one's place (a repair already stored stays)
    const auto rows = std::make_shared<CGridRowsTaken>(*list.Grid(), list.SourceRowReader());
    const SheetColumns cols = ColumnsOf(list);
    const bool colourFirst = ColourFirst(user);
    QHash<qlonglong, CountFix> fixed;
    QString refusal, error;
    bool repaired = false, written = false;
    const JobOutcome out = RunBesideWindow(parent, QStringLiteral("盘点表"), [&](CJobProgress& job) {
        QSet<qlonglong> codes;
        const std::vector<qlonglong> rowCodes = ListedCodes(*rows, cols, codes, job);
        fixed = Repair(codes, job, &refusal);
        if (!refusal.isEmpty())
            return;
        repaired = true;
        codes = {};
        // the sheet row by row as it is written; the totals row after the last
        GridSheetRows sheet;
        sheet.titles = SheetTitles();
        const int n = int(rowCodes.size());
        sheet.count = n + 1;
        for (int c = 0; c < sheet.titles.size(); ++c)
            sheet.textColumns << IsTextColumn(c);
        sheet.dateCells = true;
        sheet.widths = {24, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 24};
        auto sums = std::make_shared<SheetSums>();
        sheet.row = [&, sums, n](int i) {
            if (i >= n)
                return TotalsRow(*sums);
            const int r = i + 1;
            QString texts[12];
            for (int k = 0; k < 12; ++k)
                texts[k] = Cell(*rows, r, cols.line[size_t(k)]);
            const auto fix = fixed.constFind(rowCodes[size_t(i)]);
            if (fix != fixed.constEnd())
                texts[10] = StockCountText(fix->stock); // 现有数 as repaired
            const SheetLine line{texts[0], texts[1], texts[2], texts[3], texts[4],  texts[5],
                                 texts[6], texts[7], texts[8], texts[9], texts[10], texts[11]};
            return SheetRow(line, colourFirst, *sums);
        };
        written = WriteGridWorkbook(path, std::vector<GridSheetRows>{sheet}, &error, &job);
    });
    if (repaired)
        list.ShowRepairedCounts(std::move(fixed));
    if (list.Grid())
        list.Grid()->Invalidate();
    if (!refusal.isEmpty()) {
        AfxMessageBox(DbNotSavedText(RepairFailedText(), refusal), MB_OK | MB_ICONWARNING);
        return false;
    }
    if (out.Stopped())
        return false;
    if (out.Failed() || !written) {
        AfxMessageBox(OutputFailureText(OutputKind::Workbook, out, written, WriteFailureText(OutputKind::Workbook, error)));
        return false;
    }
    return true;
}

} // namespace CountSheet
