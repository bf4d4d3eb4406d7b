/*
 * Brings a product's stored counts and its movements into agreement, or replaces its movements by
 * a single opening one. Reconcile first collects bill headers that lack a warehouse, then compares
 * counts with movement totals, and asks its questions before it opens a unit of work. The
 * collected repairs are written on every path after that check, together with the main change
 * where there is one. Both functions build new movements from RowOf and turn database exceptions
 * into failure outcomes.
 */
#include "stock/ProductReconcile.h"

#include "core/Utf8.h"
#include "db/Connection.h"
#include "db/DbValues.h"
#include "save/StockWriter.h"
#include "save/StockModel.h"
#include "core/SaveContext.h"
#include "core/WarehouseCodes.h"

#include <vector>

namespace ProductReconcile {

namespace {

// A stock bill header without a warehouse, and what its movement says of it.
struct HeaderRepair {
    qlonglong key = 0;
    QString direction, warehouseCode;
};

// Opens no unit of work itself, so the caller must hold one. When several movements name the same
// bill, the repairs run in list order and the last one stands.
void WriteRepairs(CDbConnection& conn, const std::vector<HeaderRepair>& repairs)
{
    for (const HeaderRepair& r : repairs)
        conn.Execute(T("UPDATE 出入库单 SET 出入库=?, 仓库代号=? WHERE 出入库单编码=?"),
                     {r.direction, r.warehouseCode, r.key});
}

// Fills what both kinds of new movement share; the caller still has to set reason, quantity and
// direction.
StockWriter::MovementRow RowOf(const CSaveContext& context, const Product& p)
{
    StockWriter::MovementRow row;
    row.productCode = p.code;
    row.category = p.category;
    row.name = p.name;
    row.unit = p.unit;
    row.warehouse = WarehouseNameOf(p.warehouseCode, context.warehouseName);
    row.warehouseCode = p.warehouseCode;
    row.internal = StockModel::kYes;
    row.date = p.today.toString(QStringLiteral("yyyy-MM-dd"));
    return row;
}

} // namespace

Result Reconcile(const CSaveContext& context, const Product& p, CSaveQuestions& ask)
{
    CDbConnection& conn = context.Connection();
    Result result;
    try {
        // every listed movement's header first: a missing one stops before any question
        std::vector<HeaderRepair> repairs;
        for (const ListedBill& b : p.bills) {
            const QString c = b.bill.trimmed();
            // An empty code or "0" names no bill, so there is no header to look for.
            if (c.isEmpty() || c == T("0"))
                continue;
            bool ok = false;
            const qlonglong key = c.toLongLong(&ok);
            // A NULL 仓库代号 does not satisfy <>'' in SQL, so such a header counts as lacking its
            // warehouse, just like an empty one.
            if (ok && conn.QueryValue(T("SELECT COUNT(*) FROM 出入库单 WHERE 出入库单编码=? AND 仓库代号<>''"),
                                      {key}).toInt() > 0)
                continue;
            if (!ok || conn.QueryValue(T("SELECT COUNT(*) FROM 出入库单 WHERE 出入库单编码=?"), {key}).toInt() == 0) {
                result.outcome =
                    CSaveOutcome::Refusal(QString::asprintf("第%d行，出入库单编码为", b.row) + c + T("的记录有问题(建议删除)！"));
                return result;
            }
            repairs.push_back({key, b.direction, b.warehouseCode});
        }
        // For the exits that write nothing else. The branches that store counts or add a movement
        // put the repairs into their own unit of work instead, so both succeed or fail together.
        auto repairOnly = [&] {
            if (repairs.empty())
                return;
            CUnitOfWork work(conn);
            WriteRepairs(conn, repairs);
            work.Commit();
        };
        const double balance = p.inQty - p.outQty;
        // Positive when the counts exceed the movements. With 100 in, 30 out, 50 in the warehouse
        // and 15 in the shop, the balance is 70 and d is 65 - 70 = -5.
        const double d = (p.warehouseCount + p.shopCount) - balance;
        if (d == 0) {
            repairOnly();
            result.outcome = CSaveOutcome::Done(T("不需要补平"));
            result.done = Done::NotNeeded;
            return result;
        }
        // Tested after the comparison, so figures that agree end as not needed even with a switch
        // ticked.
        if (p.inOnly || p.outOnly) {
            repairOnly();
            result.outcome = CSaveOutcome::Stop(T("请去掉出库入库选择后再补平"));
            return result;
        }
        // The shop count is held fixed and the warehouse takes the whole difference: 70 - 15 = 55
        // in the example above. Only the question shows it rounded; the unrounded value is stored.
        const double newWarehouse = balance - p.shopCount;
        if (ask.Confirm(QString::asprintf("把仓库数改成%8.2f吗？", DbValues::RoundCents(newWarehouse)))) {
            CUnitOfWork work(conn);
            WriteRepairs(conn, repairs);
            StockWriter::CountValues counts;
            counts.warehouse = newWarehouse;
            counts.totalFollows = true;
            const int n = StockWriter::SetProductCounts(conn, p.code, counts, context.warehouseName, T("补平"));
            work.Commit();
            result.outcome = CSaveOutcome::Done();
            // With no product changed the outcome is still Done, but result.done stays Nothing,
            // which tells the caller that no new count was stored.
            if (n > 0) {
                result.done = Done::CountsStored;
                result.warehouseCount = newWarehouse;
            }
            return result;
        }
        const QString question = d > 0 ? QString::asprintf("增加一条入库%8.2f的记录吗？", DbValues::RoundCents(d))
                                       : QString::asprintf("增加一条出库%8.2f的记录吗？", DbValues::RoundCents(-d));
        if (!ask.Confirm(question)) {
            repairOnly();
            result.outcome = CSaveOutcome::Stop();
            return result;
        }
        StockWriter::MovementRow row = RowOf(context, p);
        row.reason = StockModel::Reason::ReconcileFill;
        // The quantity is kept positive and the direction carries the sign: d = -5 becomes a
        // stock-out of 5.
        row.qty = d > 0 ? d : -d;
        row.direction = d > 0 ? StockModel::kIn : StockModel::kOut;
        {
            CUnitOfWork work(conn);
            WriteRepairs(conn, repairs);
            StockWriter::WriteMovementRow(conn, row);
            work.Commit();
        }
        result.outcome = CSaveOutcome::Done();
        result.done = Done::MovementAdded;
        return result;
    } catch (const CDbException& e) {
        result.outcome = CSaveOutcome::Failure(e.Description());
        result.done = Done::Nothing;
        return result;
    }
}

CSaveOutcome Stocktake(const CSaveContext& context, const Product& p, CSaveQuestions& ask)
{
    if (!ask.Confirm(T("盘点后将删除现有的出入库记录，确定吗？")))
        return CSaveOutcome::Stop();
    if (p.inOnly || p.outOnly)
        return CSaveOutcome::Refusal(T("请去掉出库入库选择后再盘点"));
    CDbConnection& conn = context.Connection();
    try {
        // Deletion and new stock-in share one unit of work, so a failed insert brings the old
        // movements back.
        CUnitOfWork work(conn);
        // every movement of the product, in every warehouse and of every date
        StockWriter::DeleteMovementsOf(conn, p.code);
        // With a count of zero or less the product is left without movements.
        if (p.warehouseCount > 0) {
            StockWriter::MovementRow row = RowOf(context, p);
            row.reason = StockModel::Reason::Stocktake;
            row.qty = p.warehouseCount;
            // This is the product's only movement now, so the balance after it equals its
            // quantity: a count of 40 gives 40 for both.
            row.balance = p.warehouseCount;
            row.direction = StockModel::kIn;
            StockWriter::WriteMovementRow(conn, row);
        }
        work.Commit();
    } catch (const CDbException& e) {
        return CSaveOutcome::Failure(e.Description());
    }
    return CSaveOutcome::Done();
}

} // namespace ProductReconcile
