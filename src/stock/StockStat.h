#pragma once
// 出入库统计 of the stock list: the period figures of the listed products recomputed from
// the stock movements (出入库明细), with the counts checked, the unit note written and the
// rows marked. The figures come from grouped queries over the period, not from one query
// per product. The cells whose figures change are marked for the list's save, which the
// caller runs.

#include <QDate>
#include <QHash>
#include <QString>

#include "core/Rights.h"

class CDbConnection;
class CStockList;

namespace StockStat {

// The movement sums of one product.
struct Sums {
    double qtyIn = 0, amtIn = 0;   // stock-in rows of the period: Σ 数量, Σ 数量 × 单价
    double qtyOut = 0, amtOut = 0; // stock-out rows of the period
    double opening = 0;            // Σ in − Σ out of the rows before the period
};

// The sums of every product that has movements; the period runs from 00:00 of from to the
// end of to.
QHash<qlonglong, Sums> PeriodSums(CDbConnection& conn, const QDate& from, const QDate& to);
// The grouped query PeriodSums reads (one row a product: 产品编码, the period's stock-in
// quantity and amount, its stock-out quantity and amount, the quantities in and out before
// the period).
SqlText PeriodSumsQuery(const QDate& from, const QDate& to);

// The 备注 after the unit note: an earlier note "n<unit>," (not at the very start) is
// removed, and "n<unit>," is put in front when stock / ratio2 is above 1 (n its whole
// part). Unchanged when ratio2 is 0. Cut to 50 bytes on a character boundary.
QString UnitNote(const QString& remark, const QString& unit, double stock, double ratio2);

// Recomputes the listed rows for the period of the texts from and to (refused with
// "日期1格式不对！" / "日期2格式不对！"): 入库数, 入库金额, 出库数, the stock-out amount,
// 上期盘存, 仓库数 in trimmed form, 库存数 = 门店数 + 仓库数 where it differs, the unit note
// and the green or grey mark. False when nothing was done (empty list or a refused period).
bool Recompute(CStockList& list, const QString& from, const QString& to);

// The same for the grid rows first .. end - 1 from the sums of the period (the steps of the
// statistics run beside the window).
void RecomputeRows(CStockList& list, const QHash<qlonglong, Sums>& sums, int first, int end);

} // namespace StockStat
