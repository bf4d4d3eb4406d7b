// Saving dispatched work with its stock-outs.
#include "workshop/JobSave.h"

#include "common/BomTree.h"
#include "core/Gbk.h"
#include "core/VendaronApp.h"
#include "db/Connection.h"
#include "db/Recordset.h"
#include "save/StockWriter.h"
#include "save/Values.h"
#include "workshop/RecordRows.h"
#include "workshop/Composition.h"
#include "workshop/WorkshopQueries.h"

#include <memory>

namespace JobSave {

namespace {

struct Material {
    qlonglong code = 0;
    QString category, name, unit, warehouseCode;
};

// The stock-out of one new record.
void StockOut(CDbConnection& conn, const Context& ctx, const JobRow& job, Result& result,
              std::unique_ptr<StockWriter::CMovementRows>& movements)
{
    if (!ctx.composition)
        return;
    const CBomNode* item =
        FindCompositionItem(ctx.composition->Root(), ProcessKey(job[Job::ProcessName], job[Job::ProcessCode]));
    if (!item)
        return;
    const std::optional<qlonglong> lineKey = ReadCode(job[Job::LineKey]);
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
        m.category = theApp.GetFieldText(prs, QStringLiteral("产品类别"));
        const QString spec = theApp.GetFieldText(prs, QStringLiteral("规格型号"));
        m.name = theApp.GetFieldText(prs, QStringLiteral("产品名称")) + (spec.isEmpty() ? QString() : u'(' + spec + u')');
        m.unit = theApp.GetFieldText(prs, QStringLiteral("单位"));
        m.warehouseCode = theApp.GetFieldText(prs, QStringLiteral("仓库代号"));
        result.lastMaterial = m.code;
        if (!ref.process || !lineKey)
            continue;

        SqlText jq = AppendWarehouseFilter(WorkRecord::Table(), ctx.rights);
        jq.sql += QStringLiteral(" AND 生产单序号=? AND 工序编码=? AND (备注 LIKE ? ESCAPE '!' OR 备注 IS NULL OR 备注='')"
                                 " ORDER BY 序号");
        jq.params << *lineKey << *ref.process << WorkRecord::KindWord(ctx.mode) + u'%';
        CRecordset jrs;
        jrs.Open(conn, jq.sql, jq.params);
        if (jrs.IsEOF())
            continue;
        const double c = jrs.GetValue(QStringLiteral("消耗数")).toDouble();
        if (!(c > 0))
            continue;

        StockWriter::CountChange change;
        change.warehouse = -c;
        change.stockOut = c;
        StockWriter::SendProductCounts(conn, m.code, change, StockWriter::TotalRule::AddSigned);
        StockWriter::MovementRow mv;
        mv.date = ctx.today.isEmpty() ? StockWriter::Today() : ctx.today;
        mv.productCode = m.code;
        mv.category = Gbk::LeftBytes(m.category, 50);
        mv.name = Gbk::LeftBytes(m.name, 50);
        mv.unit = Gbk::LeftBytes(m.unit, 6);
        mv.warehouseCode = m.warehouseCode;
        mv.warehouse = theApp.GetWarehouseName(m.warehouseCode);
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

} // namespace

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
        write[r] = RecordRows::RowChanged(row.cells, row.filled, 2, Job::kFields);
        if (!write[r])
            continue;
        if (const Values::CValueRefusal refusal =
                RecordRows::Check(conn, table, row.cells, row.filled, 2, Job::kFields, int(r)))
            return CSaveOutcome::Refusal(refusal.Text(), int(r), refusal.field);
    }

    // ---- write, all or nothing
    std::vector<qlonglong> newKeys(rows.size(), 0);
    try {
        CUnitOfWork work(conn);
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
                StockOut(conn, ctx, saved, result, movements);
            } else {
                if (!RecordRows::Update(conn, table, *RecordRows::Key(row.cells[Job::Key]), row.cells, row.filled, 2,
                                        Job::kFields))
                    return CSaveOutcome::Failure(RecordRows::ChangedText());
                ++result.written;
            }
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
