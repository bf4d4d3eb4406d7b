#include "stock/CountSheetCommand.h"

#include "common/GridCtrl.h"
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

namespace CountSheet {

int RepairListed(CStockList& list)
{
    list.FinishFill();
    QHash<qlonglong, QVector<int>> rowsOf;
    for (int r = 1; r < list.m_nRows; ++r) {
        bool ok = false;
        const qlonglong code = list.CellText(r, SF_CODE).trimmed().toLongLong(&ok);
        if (ok)
            rowsOf[code] << r;
    }
    QSet<qlonglong> codes;
    for (auto it = rowsOf.cbegin(); it != rowsOf.cend(); ++it)
        codes.insert(it.key());
    QVector<CountFix> fixes;
    try {
        fixes = RepairProducts(theApp.SaveContext(), codes);
    } catch (const CDbException& e) {
        AfxMessageBox(DbNotSavedText(RepairFailedText(), e.Description()), MB_OK | MB_ICONWARNING);
        return -1;
    }
    for (const CountFix& f : fixes) {
        for (int r : rowsOf.value(f.code)) {
            list.SetCellText(r, SF_STORE, StockCountText(f.store));
            list.SetCellText(r, SF_WAREHOUSE, StockCountText(f.warehouse));
            list.SetCellText(r, SF_STOCK, StockCountText(f.stock));
        }
    }
    return int(fixes.size());
}

bool Make(CStockList& list, const QString& path, const QString& user)
{
    if (RepairListed(list) < 0)
        return false;
    QVector<SheetLine> lines;
    for (int r = 1; r < list.m_nRows; ++r)
        lines << SheetLine{list.CellText(r, SF_COLOR),     list.CellText(r, SF_NAME),   list.CellText(r, SF_MODEL),
                           list.CellText(r, SF_UNIT),      list.CellText(r, SF_COST),   list.CellText(r, SF_OPENING),
                           list.CellText(r, SF_IN),        list.CellText(r, SF_IN_AMOUNT), list.CellText(r, SF_OUT),
                           list.CellText(r, SF_OUT_AMOUNT), list.CellText(r, SF_STOCK), list.CellText(r, SF_REMARK)};
    // the workbook is written beside the window
    const QVector<QStringList> rows = SheetRows(lines, user);
    QString error;
    bool written = false;
    const JobOutcome out = RunBesideWindow(list.Grid() ? list.Grid()->window() : nullptr, QStringLiteral("盘点表"),
                                           [&](CJobProgress& job) {
                                               job.SetStage(QStringLiteral("正在写Excel文件"));
                                               job.SetStoppable(false);
                                               written = WriteWorkbook(path, rows, &error);
                                           });
    if (out.Failed() || !written) {
        AfxMessageBox(OutputFailureText(OutputKind::Workbook, out, written, WriteFailureText(OutputKind::Workbook, error)));
        return false;
    }
    return true;
}

} // namespace CountSheet
