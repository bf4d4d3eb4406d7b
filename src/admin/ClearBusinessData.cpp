// The clearing of the business data: questions first, then one unit of work.
#include "admin/ClearBusinessData.h"

#include "core/SchemaUpgrade.h"
#include "db/Connection.h"
#include "db/DbErrors.h"
#include "save/JournalWriter.h"
#include "save/StockWriter.h"

namespace {

QStringList Names(std::initializer_list<const char*> names)
{
    QStringList list;
    for (const char* n : names)
        list << QString::fromUtf8(n);
    return list;
}

} // namespace

namespace ClearBusinessData {

const QStringList& OrderTables()
{
    static const QStringList tables = Names({"生产单", "生产明细", "配件单", "配件明细", "生产计划单", "工序排单时间表",
                                             "售后登计表", "责任部门", "门窗尺寸"});
    return tables;
}

const QStringList& BusinessTables()
{
    static const QStringList tables =
        Names({"产品类别月销售统计", "进货单", "进货明细", "外购单", "外购明细", "采购单", "采购明细", "销货单",
               "销货明细", "操作记录", "工作记录", "出入库单", "出入库明细", "收支明细表"});
    return tables;
}

const QStringList& Stages()
{
    static const QStringList stages = Names({"月销售统计", "出入库明细", "产品(仓库)", "产品(门店)", "产品(盘存)", "收支明细0"});
    return stages;
}

namespace {

// Empties whole tables: DELETE on a file; on the server one TRUNCATE, which does not visit
// the rows and is undone with the transaction like a DELETE.
void EmptyTables(CDbConnection& conn, const QStringList& tables)
{
    QStringList present;
    for (const QString& table : tables)
        if (conn.TableExists(table))
            present << table;
    if (present.isEmpty())
        return;
    if (conn.IsServer()) {
        conn.Execute(QStringLiteral("TRUNCATE TABLE ") + present.join(QStringLiteral(", ")));
        return;
    }
    for (const QString& table : present)
        conn.Execute(QStringLiteral("DELETE FROM %1").arg(table));
}

} // namespace

CSaveOutcome Run(CDbConnection& conn, CSaveQuestions& questions, bool administrator, const QDate& today,
                 const std::function<void(const QString&)>& stage)
{
    if (!administrator)
        return CSaveOutcome::Refusal(QStringLiteral("无此操作权限!"));
    if (!questions.Confirm(QStringLiteral("删除所有进、出货记录，但库存记录不删除,确实要这样做吗？")))
        return CSaveOutcome::Stop();
    const bool orders = questions.Confirm(QStringLiteral("删除订单数据吗？"));
    const bool keepCash = questions.Confirm(QStringLiteral("保留现金和银行数据吗？"));
    const QString journal = QStringLiteral("收支明细表");
    const QString movements = QStringLiteral("出入库明细");
    auto tell = [&stage](const QString& name) {
        if (stage)
            stage(name);
    };
    try {
        CUnitOfWork work(conn);
        tell(Stages()[0]);
        // the journal goes through its writer, the movements through the stock writer
        QStringList tables = orders ? OrderTables() : QStringList();
        for (const QString& table : BusinessTables())
            if (table != journal && table != movements)
                tables << table;
        EmptyTables(conn, tables);
        CJournalWriter writer(conn);
        writer.DeleteAllRows();
        // the reserved purchase order that holds the generated purchase plans
        conn.Execute(QStringLiteral("INSERT INTO 采购单 (采购单编码) VALUES (%1)").arg(RESERVED_PURCHASE_ORDER_KEY));
        conn.AfterExplicitKey(QStringLiteral("采购单"), QStringLiteral("采购单编码"));
        StockWriter::RestartStockFromCounts(conn, today, stage);
        // a missing totals row is made with zero balances even when the cash is kept
        if (!keepCash || !writer.FindTotals()) {
            tell(Stages()[5]);
            writer.ResetTotals();
        }
        work.Commit();
    } catch (const CDbException& e) {
        return CSaveOutcome::Failure(e.Description());
    }
    return CSaveOutcome::Done();
}

} // namespace ClearBusinessData
