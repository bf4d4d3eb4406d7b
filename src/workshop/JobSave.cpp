// Saving dispatched work with its stock-outs.
#include "workshop/JobSave.h"

#include "common/BomTree.h"
#include "core/Gbk.h"
#include "core/RecordFields.h"
#include "core/WarehouseCodes.h"
#include "db/Connection.h"
#include "db/Recordset.h"
#include "save/StockWriter.h"
#include "save/Values.h"
#include "workshop/RecordRows.h"
#include "workshop/Composition.h"
#include "workshop/Dispatch.h"
#include "workshop/WorkshopQueries.h"

#include "db/RowLocks.h"

#include <QMap>

#include <memory>
#include <tuple>

namespace JobSave {

namespace {

WriteProbe& Probe()
{
    static WriteProbe probe;
    return probe;
}

void Wrote(const QString& step)
{
    if (Probe())
        Probe()(step);
}

// The columns of a row that a save writes: all from 工号 on, or for a record accepted when
// filled its three follow-up fields only (its wage and counts stay as accepted).
std::pair<int, int> Columns(const Row& row)
{
    if (!row.IsNew() && !row.filled.value(Job::AcceptTime).trimmed().isEmpty())
        return {Job::BlameProcess, Job::Handling};
    return {2, Job::kFields};
}

// The mode whose kind mark a record's 备注 begins with (1 生产单, 3 配件单); 0 for none.
int KindModeOf(const QString& remark)
{
    if (remark.startsWith(WorkRecord::KindWord(1)))
        return 1;
    if (remark.startsWith(WorkRecord::KindWord(3)))
        return 3;
    return 0;
}

// A process dispatched on an order line: what the duplicate check looks for.
struct Dispatched {
    int mode = 0;
    qlonglong line = 0, process = 0;
    bool operator<(const Dispatched& o) const
    {
        return std::tie(mode, line, process) < std::tie(o.mode, o.line, o.process);
    }
};

// Inside the unit of work: the order lines of the new rows locked (生产明细 before 配件明细,
// each by key), then each process looked for on its line. The first new row whose process
// is dispatched there already gives the refusal.
CSaveOutcome CheckNotDispatched(CDbConnection& conn, const std::vector<Row>& rows, const std::vector<bool>& write)
{
    QMap<Dispatched, int> wanted; // → the first row
    for (size_t r = 0; r < rows.size(); ++r) {
        if (!write[r] || !rows[r].IsNew())
            continue;
        const JobRow& cells = rows[r].cells;
        const int mode = KindModeOf(cells[Job::Remark]);
        const std::optional<qlonglong> line = ReadCode(cells[Job::LineKey]);
        const std::optional<qlonglong> process = ReadCode(cells[Job::ProcessCode]);
        if (mode && line && *line > 0 && process && !wanted.contains({mode, *line, *process}))
            wanted.insert({mode, *line, *process}, int(r));
    }
    if (wanted.isEmpty())
        return CSaveOutcome::Done();
    for (const int mode : {1, 3}) {
        QList<qlonglong> lines;
        for (auto it = wanted.cbegin(); it != wanted.cend(); ++it)
            if (it.key().mode == mode && !lines.contains(it.key().line))
                lines << it.key().line;
        if (!lines.isEmpty())
            DbLockRows(conn, WorkRecord::LineTable(mode), QStringLiteral("序号"), lines);
    }
    for (auto it = wanted.cbegin(); it != wanted.cend(); ++it) {
        const SqlText q = WorkshopQueries::Dispatched(it.key().mode, it.key().line, it.key().process);
        if (!conn.QueryValue(q.sql, q.params).isNull())
            return CSaveOutcome::Refusal(Dispatch::AlreadyDispatchedText(rows[size_t(it.value())].cells[Job::ProcessName]),
                                         it.value(), WorkRecord::FieldName(Job::ProcessName));
    }
    return CSaveOutcome::Done();
}

struct Material {
    qlonglong code = 0;
    QString category, name, unit, warehouseCode;
};

// Work without an order: the 消耗数 of the first row the grid lists (a saved one, or a new one
// up to row `at`, which the save has written by now) without an order on the process, of the
// mode's kind or without a kind mark. Records of other work without an order are not listed
// and do not count.
std::optional<double> ConsumedWithoutOrder(const std::vector<Row>& rows, size_t at, int mode, qlonglong process)
{
    for (size_t r = 0; r < rows.size(); ++r) {
        if (r > at && rows[r].IsNew())
            continue;
        const JobRow& cells = rows[r].cells;
        const QString remark = cells.value(Job::Remark);
        if (ReadCode(cells.value(Job::LineKey)) == 0 && ReadCode(cells.value(Job::ProcessCode)) == process
            && (remark.isEmpty() || remark.startsWith(WorkRecord::KindWord(mode))))
            return Values::Number(cells.value(Job::Consumed), Values::Limit::Quantity).value_or(0.0);
    }
    return std::nullopt;
}

// The stock-out of the new record of row `at`.
void StockOut(CDbConnection& conn, const Context& ctx, const std::vector<Row>& rows, size_t at, const JobRow& job,
              Result& result, std::unique_ptr<StockWriter::CMovementRows>& movements)
{
    if (!ctx.composition)
        return;
    const CBomNode* item =
        FindCompositionItem(ctx.composition->Root(), ProcessKey(job[Job::ProcessName], job[Job::ProcessCode]));
    if (!item)
        return;
    const std::optional<qlonglong> lineKey = ReadCode(job[Job::LineKey]);
    const std::optional<qlonglong> ownProcess = ReadCode(job[Job::ProcessCode]);
    for (const auto& child : item->children) {
        const MaterialRef ref = ReadMaterialRef(child->text);
        if (!ref.code)
            continue;
        // the program's own reads inside the unit of work: a plain open (the read-only open,
        // for typed queries, costs the server two more exchanges per read)
        const SqlText pq = WorkshopQueries::Product(ctx.rights, *ref.code);
        CRecordset prs;
        prs.Open(conn, pq.sql, pq.params);
        if (prs.IsEOF())
            continue;
        Material m;
        m.code = *ref.code;
        m.category = RecordFields::Text(prs, QStringLiteral("产品类别"));
        const QString spec = RecordFields::Text(prs, QStringLiteral("规格型号"));
        m.name = RecordFields::Text(prs, QStringLiteral("产品名称")) + (spec.isEmpty() ? QString() : u'(' + spec + u')');
        m.unit = RecordFields::Text(prs, QStringLiteral("单位"));
        m.warehouseCode = RecordFields::Text(prs, QStringLiteral("仓库代号"));
        result.lastMaterial = m.code;
        if (!ref.process)
            continue;
        double c = 0;
        if (ref.process == ownProcess) {
            // a material of the record's own process: its own 消耗数
            c = Values::Number(job[Job::Consumed], Values::Limit::Quantity).value_or(0.0);
        } else if (!lineKey) {
            continue;
        } else if (*lineKey == 0) {
            // one of another process, for work without an order: the grid's row of it
            const std::optional<double> other = ConsumedWithoutOrder(rows, at, ctx.mode, *ref.process);
            if (!other)
                continue;
            c = *other;
        } else {
            // one of another process: that process's record of the line
            SqlText jq = AppendWarehouseFilter(WorkRecord::Table(), ctx.rights);
            jq.sql += QStringLiteral(" AND 生产单序号=? AND 工序编码=? AND (备注 LIKE ? ESCAPE '!' OR 备注 IS NULL OR 备注='')"
                                     " ORDER BY 序号");
            jq.params << *lineKey << *ref.process << WorkRecord::KindWord(ctx.mode) + u'%';
            CRecordset jrs;
            jrs.Open(conn, jq.sql, jq.params);
            if (jrs.IsEOF())
                continue;
            c = jrs.GetValue(QStringLiteral("消耗数")).toDouble();
        }
        if (!(c > 0))
            continue;

        StockWriter::CountChange change;
        change.warehouse = -c;
        change.stockOut = c;
        // at a branch the count moved is the branch's own change, which the head office moves by
        StockWriter::SendProductCounts(conn, m.code, change, StockWriter::TotalRule::AddSigned,
                                       {ctx.warehouseName, StockWriter::Reason::DispatchOut});
        StockWriter::MovementRow mv;
        mv.date = ctx.today.isEmpty() ? StockWriter::Today() : ctx.today;
        mv.productCode = m.code;
        mv.category = Gbk::LeftBytes(m.category, 50);
        mv.name = Gbk::LeftBytes(m.name, 50);
        mv.unit = Gbk::LeftBytes(m.unit, 6);
        mv.warehouseCode = m.warehouseCode;
        mv.warehouse = WarehouseNameOf(m.warehouseCode, ctx.warehouseName);
        mv.qty = c;
        mv.reason = StockWriter::Reason::DispatchOut;
        mv.direction = StockWriter::kOut;
        mv.internal = StockWriter::kYes;
        mv.price = 0.0;
        mv.productNo = job[Job::WorkerNo];
        mv.remark = MovementRemark(job);
        if (!movements)
            movements = std::make_unique<StockWriter::CMovementRows>(conn);
        movements->AddRow(mv);
        ++result.movements;
    }
}

// A new record on an order line: its worker into the line's field of the process's workshop.
void WriteWorkerOnLine(CDbConnection& conn, const JobRow& job, Result& result)
{
    const int mode = KindModeOf(job[Job::Remark]);
    const std::optional<qlonglong> line = ReadCode(job[Job::LineKey]);
    const std::optional<qlonglong> process = ReadCode(job[Job::ProcessCode]);
    if (!mode || !line || *line <= 0 || !process)
        return;
    const QVariant workshop = conn.QueryValue(QStringLiteral("SELECT 车间号 FROM 工序 WHERE 工序编码=?"), {*process});
    const int n = workshop.isNull() ? 0 : workshop.toInt();
    if (Dispatch::WriteLineWorker(conn, mode, *line, n, job[Job::WorkerNo]))
        result.lineWorkers.push_back({mode, *line, 14 + n, job[Job::WorkerNo]});
}

} // namespace

WriteProbe SetWriteProbe(WriteProbe probe)
{
    WriteProbe old = Probe();
    Probe() = std::move(probe);
    return old;
}

QString MovementRemark(const JobRow& job)
{
    return Gbk::LeftBytes(job.value(Job::ProcessName) + u'[' + job.value(Job::LineKey) + u']', 20);
}

CSaveOutcome Save(CDbConnection& conn, const Context& ctx, std::vector<Row>& rows, Result* resultOut)
{
    Result result;
    const QString table = WorkRecord::Table();
    // ---- check every value that is written
    std::vector<bool> write(rows.size(), false);
    for (size_t r = 0; r < rows.size(); ++r) {
        Row& row = rows[r];
        while (row.cells.size() <= Job::kFields)
            row.cells << QString();
        if (!row.IsNew() && !RecordRows::Key(row.cells[Job::Key]))
            return CSaveOutcome::Refusal(RecordRows::ChangedText(), int(r), WorkRecord::FieldName(Job::Key));
        const auto [first, last] = Columns(row);
        write[r] = RecordRows::RowChanged(conn, table, row.cells, row.filled, first, last);
        if (!write[r])
            continue;
        if (const Values::CValueRefusal refusal =
                RecordRows::Check(conn, table, row.cells, row.filled, first, last, int(r)))
            return CSaveOutcome::Refusal(refusal.Text(), int(r), refusal.field);
    }

    // ---- write, all or nothing
    std::vector<qlonglong> newKeys(rows.size(), 0);
    try {
        CUnitOfWork work(conn);
        // the same work from another workstation meanwhile: checked again under the lines' lock
        if (const CSaveOutcome refused = CheckNotDispatched(conn, rows, write); !refused.Saved())
            return refused;
        Wrote(QStringLiteral("检查"));
        std::unique_ptr<CRecordset> added;
        std::unique_ptr<StockWriter::CMovementRows> movements;
        for (size_t r = 0; r < rows.size(); ++r) {
            if (!write[r])
                continue;
            Row& row = rows[r];
            if (row.IsNew()) {
                if (!added) {
                    added = std::make_unique<CRecordset>();
                    added->Open(conn, QStringLiteral("SELECT * FROM 工作记录 WHERE 1=0"));
                }
                newKeys[r] = RecordRows::AddTo(*added, row.cells, 2, Job::kFields);
                ++result.written;
                JobRow saved = row.cells;
                saved[Job::Key] = QString::number(newKeys[r]);
                WriteWorkerOnLine(conn, saved, result);
                StockOut(conn, ctx, rows, r, saved, result, movements);
            } else {
                const auto [first, last] = Columns(row);
                if (!RecordRows::Update(conn, table, *RecordRows::Key(row.cells[Job::Key]), row.cells, row.filled, first,
                                        last))
                    return CSaveOutcome::Failure(RecordRows::ChangedText());
                ++result.written;
            }
            Wrote(QStringLiteral("记录"));
        }
        work.Commit();
    } catch (const CDbException& e) {
        return CSaveOutcome::Failure(e.Description());
    }
    RecordRows::MarkWritten(rows, write, newKeys, Job::Key);
    if (resultOut)
        *resultOut = result;
    return CSaveOutcome::Done();
}

} // namespace JobSave
