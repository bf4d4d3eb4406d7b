// The clearing of the business data: questions first, then one unit of work.
#include "admin/ClearBusinessData.h"

#include "admin/DataBackupStop.h"
#include "core/LongJob.h"
#include "core/SchemaUpgrade.h"
#include "db/Connection.h"
#include "db/DbErrors.h"
#include "db/Recordset.h"
#include "save/JournalWriter.h"
#include "save/StockWriter.h"

#include <algorithm>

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
// the rows and is undone with the transaction like a DELETE. A TRUNCATE makes new files for
// the table and each of its indexes, so the tables already empty are only locked, as the
// TRUNCATE would have locked them, and left as they are.
void EmptyTables(CDbConnection& conn, const QStringList& tables)
{
    QStringList present;
    for (const QString& table : tables)
        if (conn.TableExists(table))
            present << table;
    if (present.isEmpty())
        return;
    if (!conn.IsServer()) {
        for (const QString& table : present)
            conn.Execute(QStringLiteral("DELETE FROM %1").arg(table));
        return;
    }
    const QString list = present.join(QStringLiteral(", "));
    conn.Execute(QStringLiteral("LOCK TABLE %1 IN ACCESS EXCLUSIVE MODE").arg(list));
    QStringList probes;
    for (int i = 0; i < present.size(); ++i)
        probes << QStringLiteral("SELECT %1 AS n WHERE EXISTS (SELECT 1 FROM %2)").arg(i).arg(present[i]);
    QStringList holding;
    CRecordset rs;
    rs.Open(conn, probes.join(QStringLiteral(" UNION ALL ")));
    for (; !rs.IsEOF(); rs.MoveNext())
        holding << present.value(rs.GetValue(QStringLiteral("n")).toInt());
    rs.Close();
    if (!holding.isEmpty())
        conn.Execute(QStringLiteral("TRUNCATE TABLE ") + holding.join(QStringLiteral(", ")));
}

// On a file, deleted pages are not overwritten with zeros while the clearing runs (the
// library's default here): zeroing them would write the whole of every emptied table to the
// rollback journal and back. The compaction that follows the clearing leaves the freed pages
// behind. The former setting is back afterwards.
class CFastDelete {
public:
    explicit CFastDelete(CDbConnection& conn) : m_conn(conn)
    {
        if (conn.IsServer())
            return;
        m_old = conn.QueryValue(QStringLiteral("PRAGMA secure_delete")).toInt();
        conn.Execute(QStringLiteral("PRAGMA secure_delete=FAST"));
    }
    ~CFastDelete()
    {
        if (m_old < 0)
            return;
        try {
            m_conn.Execute(QStringLiteral("PRAGMA secure_delete=%1").arg(m_old));
        } catch (const CDbException&) {
        }
    }
    CFastDelete(const CFastDelete&) = delete;
    CFastDelete& operator=(const CFastDelete&) = delete;

private:
    CDbConnection& m_conn;
    int m_old = -1;
};

// The pages of the emptied tables, still in the file's write-ahead log after the commit, are
// copied into the file and the log is cut to nothing: the compaction that follows closes the
// connection on the window's thread, which would otherwise copy them there and then remove a
// log of that size. The clearing stays done when this fails (the close copies them then).
void TakeLogIntoFile(CDbConnection& conn)
{
    if (conn.IsServer() || !conn.IsOpen())
        return;
    try {
        conn.Eng().ExecRaw(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    } catch (const CDbException&) {
    }
}

} // namespace

CSaveOutcome Ask(CSaveQuestions& questions, bool administrator, Answers* answers)
{
    if (!administrator)
        return CSaveOutcome::Refusal(QStringLiteral("无此操作权限!"));
    if (!questions.Confirm(QStringLiteral("删除所有进、出货记录，但库存记录不删除,确实要这样做吗？")))
        return CSaveOutcome::Stop();
    answers->orders = questions.Confirm(QStringLiteral("删除订单数据吗？"));
    answers->keepCash = questions.Confirm(QStringLiteral("保留现金和银行数据吗？"));
    return CSaveOutcome::Done();
}

CSaveOutcome Clear(CDbConnection& conn, const Answers& answers, const QDate& today,
                   const std::function<void(const QString&)>& stage, CJobProgress* job)
{
    const QString journal = QStringLiteral("收支明细表");
    const QString movements = QStringLiteral("出入库明细");
    auto tell = [&stage, job](const QString& name) {
        if (job) {
            job->ThrowIfStopAsked();
            job->SetStage(name, Stages().size());
            job->SetProgress(std::max<qsizetype>(Stages().indexOf(name), 0), Stages().size());
        }
        if (stage)
            stage(name);
    };
    try {
        CFastDelete fastDelete(conn);
        CUnitOfWork work(conn);
        CJobStatementStop statementStop(conn, job);
        tell(Stages()[0]);
        // the journal goes through its writer, the movements through the stock writer
        QStringList tables = answers.orders ? OrderTables() : QStringList();
        for (const QString& table : BusinessTables())
            if (table != journal && table != movements)
                tables << table;
        EmptyTables(conn, tables);
        CJournalWriter writer(conn);
        writer.DeleteAllRows();
        // the reserved purchase order that holds the generated purchase plans
        conn.Execute(QStringLiteral("INSERT INTO 采购单 (采购单编码) VALUES (%1)").arg(RESERVED_PURCHASE_ORDER_KEY));
        conn.AfterExplicitKey(QStringLiteral("采购单"), QStringLiteral("采购单编码"));
        StockWriter::RestartStockFromCounts(conn, today, tell);
        // a missing totals row is made with zero balances even when the cash is kept
        if (!answers.keepCash || !writer.FindTotals()) {
            tell(Stages()[5]);
            writer.ResetTotals();
        }
        statementStop.End();
        if (job) {
            job->ThrowIfStopAsked();
            job->SetStoppable(false); // from here on the clearing stays
        }
        work.Commit();
    } catch (const CDbException& e) {
        // a statement cancelled by 停止: the unit of work is undone, as for a stop between two
        if (job && job->StopAsked())
            throw CJobStopped{};
        return CSaveOutcome::Failure(e.Description());
    }
    TakeLogIntoFile(conn);
    return CSaveOutcome::Done();
}

CSaveOutcome Run(CDbConnection& conn, CSaveQuestions& questions, bool administrator, const QDate& today,
                 const std::function<void(const QString&)>& stage)
{
    Answers answers;
    const CSaveOutcome asked = Ask(questions, administrator, &answers);
    if (!asked.Saved())
        return asked;
    return Clear(conn, answers, today, stage);
}

} // namespace ClearBusinessData
