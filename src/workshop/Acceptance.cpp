// Accepting process work.
#include "workshop/Acceptance.h"

#include "core/Gbk.h"
#include "core/RecordFields.h"
#include "core/OperationLog.h"
#include "core/WarehouseCodes.h"
#include "db/Connection.h"
#include "db/Recordset.h"
#include "db/SqlDialect.h"
#include "save/StockWriter.h"
#include "save/Values.h"
#include "workshop/Composition.h"
#include "workshop/RecordRows.h"

#include <cmath>

namespace Acceptance {

namespace {

// A function-local static handed out by reference, so Wrote and SetWriteProbe work on the same
// probe.
WriteProbe& Probe()
{
    static WriteProbe probe;
    return probe;
}

// Called after each write step inside the unit of work; with no probe set it does nothing.
void Wrote(const QString& step)
{
    if (Probe())
        Probe()(step);
}

QString SemiOutName()
{
    return QStringLiteral("半成品出库");
}

// A count of the row as checked: empty or refused texts are 0 (the checks ran before).
double Count(const JobRow& row, int field)
{
    return Values::Number(row.value(field), Values::Limit::Quantity).value_or(0.0);
}

// The process bit of a 排序号 text: 2^(排序号 − 1) in 32 bits; 0 for none.
quint32 ProcessBit(const QString& sortNo)
{
    const std::optional<double> n = Values::Number(sortNo, Values::Limit::Quantity);
    // The limits keep the shift within 0 to 31, as a shift by 32 is undefined. 排序号 3 gives 1 << 2
    // = 4, 32 gives the top bit, and a fraction is cut, so 2.7 counts as 2.
    if (!n || *n < 1 || *n > 32)
        return 0;
    return quint32(1) << (int(*n) - 1);
}

// The accepted-process bits as stored: the decimal text of a 32-bit integer.
qint32 ReadBits(const QString& text)
{
    const std::optional<double> n = Values::Number(text.trimmed(), Values::Limit::Money);
    if (!n)
        return 0;
    // Goes through 64 bits because converting an out-of-range double straight to 32 bits is
    // undefined. "2147483648" keeps its bit pattern and becomes -2147483648.
    return qint32(quint32(qint64(*n)));
}

// What the checks decided, worked out in full before the first write so that the write phase asks
// nothing more. row is a copy, and the caller's row takes it over only after the commit.
struct Plan {
    JobRow row;
    bool withLine = false;      // the record names an order line
    qlonglong lineKey = 0;
    quint32 bit = 0;            // the process bit to set (0: none)
    bool finished = false;      // the work made the ordered product
    double quantity = 0;        // the signed quantity to post
    bool post = false;          // post it (the product exists)
    qlonglong product = 0;
    QString unit;
};

} // namespace

QString OrderedCode(const QString& rootText)
{
    // The search starts at the second character, so a text that opens with its only bracket has no
    // code: "桌子[ 1024 ]" gives "1024", "[1024]" gives an empty text, and so does a bracket left
    // open.
    const qsizetype open = rootText.indexOf(u'[', 1);
    if (open < 0)
        return {};
    const qsizetype close = rootText.indexOf(u']', open + 1);
    if (close < 0)
        return {};
    return rootText.mid(open + 1, close - open - 1).trimmed();
}

QString ZeroWageQuestion(const JobRow& row)
{
    return row.value(Job::WorkerName) + QStringLiteral("“") + row.value(Job::ProcessName)
           + QStringLiteral("” 工资数为0,要验收吗?");
}

QString StockQuestion(double quantity, const QString& madeName)
{
    // The sign only chooses the word: -3 asks about 3 pieces and 出库. Name and word go in through
    // one arg call, so a "%3" inside the name isn't replaced.
    const qlonglong pieces = qlonglong(std::fabs(quantity));
    return QStringLiteral("要将%1个“%2”%3吗？")
        .arg(pieces)
        .arg(madeName, quantity > 0 ? QStringLiteral("入库") : QStringLiteral("出库"));
}

QString NoProductText(const QString& code)
{
    return QStringLiteral("产品库中无产品编码为:“") + code + QStringLiteral("”的产品。");
}

// Hands back the previous probe so that the caller can put it back.
WriteProbe SetWriteProbe(WriteProbe probe)
{
    WriteProbe old = Probe();
    Probe() = std::move(probe);
    return old;
}

// Keeps a just accepted record in the list even when the shown query no longer selects it. The
// shown query becomes a subquery and must deliver 序号; the record key is appended last because its
// placeholder follows the subquery's.
SqlText ListedWith(const SqlText& shown, qlonglong recordKey)
{
    SqlText q;
    q.sql = QStringLiteral("SELECT * FROM 工作记录 WHERE 序号 IN (SELECT s.序号 FROM (") + shown.sql
            + QStringLiteral(") s) OR 序号=? ORDER BY 序号");
    q.params = shown.params;
    q.params << recordKey;
    return q;
}

namespace {

// Works in three phases: checks that refuse, then notices and questions, then the writes in one
// unit of work. Until the commit the caller's row isn't changed apart from being padded with empty
// cells, so a refusal, a declined question or a database error leaves its contents as they were.
// resultOut may be null and is filled only on success.
CSaveOutcome AcceptRow(CDbConnection& conn, const Context& ctx, std::vector<JobSave::Row>& rows, int selected,
                       CSaveQuestions& questions, Result* resultOut)
{
    Result result;
    const QDateTime now = ctx.clock ? ctx.clock() : QDateTime::currentDateTime();
    const QString stamp = now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    const QString table = WorkRecord::Table();
    // A single row is taken whatever the selection says.
    if (rows.size() == 1)
        selected = 0;
    // Without a valid row the checks and record writes are skipped, and only the log entry is
    // written.
    const bool any = selected >= 0 && selected < int(rows.size());

    // ---- checks: everything that refuses comes first
    Plan plan;
    if (any) {
        JobSave::Row& src = rows[size_t(selected)];
        // Fields are read by index up to kFields, so a shorter row is padded first.
        while (src.cells.size() <= Job::kFields)
            src.cells << QString();
        plan.row = src.cells;
        JobRow& row = plan.row;
        // Comes before the wage is read, so the zero test sees the row as the rule leaves it.
        ApplyWageRule(row, ctx.countQualified);
        const bool zeroWage = Values::Lenient(row[Job::Wage]) == 0;
        const bool accepted = !row[Job::AcceptTime].trimmed().isEmpty();
        const QString name = row[Job::WorkerName];
        // A zero wage is treated by who did the work: a real worker leads to a question further
        // down, while an empty name or 半成品出库 needs a consumed count above 0.
        const bool named = !name.isEmpty() && name != SemiOutName();
        if (zeroWage && !named) {
            // Ends without a message here; the other accepted rows get the refusal below.
            if (accepted)
                return CSaveOutcome::Stop();
            if (!(Count(row, Job::Consumed) > 0))
                return CSaveOutcome::Refusal(QStringLiteral("“半成品出库时，") + row[Job::ProcessName]
                                                 + QStringLiteral("”消耗数为0不能验收！"),
                                             selected, WorkRecord::FieldName(Job::Consumed));
        }
        if (accepted)
            return CSaveOutcome::Refusal(QStringLiteral("已经验收过了！"), selected,
                                         WorkRecord::FieldName(Job::AcceptTime));
        // Set before the cell check, so the acceptance time is checked and written with the other
        // fields.
        row[Job::AcceptTime] = stamp;
        // Also guarantees the key that the write phase dereferences without asking again.
        if (!src.IsNew() && !RecordRows::Key(row[Job::Key]))
            return CSaveOutcome::Refusal(RecordRows::ChangedText(), selected, WorkRecord::FieldName(Job::Key));
        if (const Values::CValueRefusal refusal =
                RecordRows::Check(conn, table, row, src.filled, 2, Job::kFields, selected))
            return CSaveOutcome::Refusal(refusal.Text(), selected, refusal.field);

        // the order line and the process bit
        const QString lineText = row[Job::LineKey].trimmed();
        const std::optional<qlonglong> lineKey = ReadCode(lineText);
        // Empty, "0" and unreadable texts all mean that the record belongs to no order line.
        plan.withLine = !lineText.isEmpty() && lineText != QStringLiteral("0") && lineKey && *lineKey != 0;
        plan.lineKey = plan.withLine ? *lineKey : 0;

        // the made product and its quantity
        const QString madeCode = row[Job::SemiCode].trimmed();
        const QString madeName = row[Job::SemiName];
        // The empty test keeps a blank made code from matching a blank ordered code.
        plan.finished = !madeCode.isEmpty() && madeCode == ctx.orderedCode.trimmed();
        // For the ordered product the consumed count is taken off: 10 passed and 3 consumed post
        // 7, while 2 passed and 5 consumed give -3, a movement out of stock. Other products post
        // the full count.
        double q = ctx.countQualified ? Count(row, Job::Passed) : Count(row, Job::Total);
        if (plan.finished)
            q -= Count(row, Job::Consumed);
        plan.quantity = q;
        const bool wantsPost = q != 0 && !madeName.isEmpty();

        // ---- notices and questions, before anything is written
        if (zeroWage && named && !questions.Confirm(ZeroWageQuestion(row)))
            return CSaveOutcome::Stop();
        // An empty or unknown process code brings a notice but doesn't stop the acceptance; the
        // bit stays 0 and the line's 工序 isn't touched.
        if (plan.withLine) {
            const QString process = row[Job::ProcessCode].trimmed();
            if (process.isEmpty())
                questions.Notify(QStringLiteral("工序编码为空,忽略"));
            else if (!ctx.processes.contains(process))
                questions.Notify(QStringLiteral("工序表中无此编码,忽略"));
            else
                plan.bit = ProcessBit(ctx.processes.value(process));
        }
        if (wantsPost) {
            const std::optional<qlonglong> code = ReadCode(madeCode);
            CRecordset prs;
            if (code) {
                prs.OpenReadOnly(conn, QStringLiteral("SELECT 单位 FROM 产品 WHERE 产品编码=?"), {*code});
            }
            // A missing product is told and only the stock posting is dropped; the record is still
            // accepted.
            if (!code || prs.IsEOF()) {
                questions.Notify(NoProductText(madeCode));
            } else {
                plan.product = *code;
                plan.unit = RecordFields::Text(prs, QStringLiteral("单位"));
                // Only the ordered product is asked about; semi-finished goods are posted without
                // a question.
                plan.post = !plan.finished || questions.Confirm(StockQuestion(q, madeName));
            }
        }
        result.row = selected;
    }
    // True only when the user said no to the stock question: product is set but post isn't. A zero
    // quantity, an empty name or a missing product also prevents the posting but doesn't count as
    // declined.
    const bool stockDeclined = any && plan.quantity != 0 && !plan.row[Job::SemiName].isEmpty() && plan.product != 0
                               && !plan.post;

    // ---- write, all or nothing
    try {
        // Each return or exception before Commit gives up everything written from here on.
        CUnitOfWork work(conn);
        if (any) {
            JobSave::Row& src = rows[size_t(selected)];
            JobRow& row = plan.row;
            if (src.IsNew()) {
                result.recordKey = RecordRows::Add(conn, table, row, 2, Job::kFields);
            } else {
                result.recordKey = *RecordRows::Key(row[Job::Key]);
                // False means the record could not be updated as expected, and the acceptance ends
                // as changed by someone else.
                if (!RecordRows::Update(conn, table, result.recordKey, row, src.filled, 2, Job::kFields))
                    return CSaveOutcome::Failure(RecordRows::ChangedText());
            }
            result.accepted = true;
            Wrote(QStringLiteral("记录"));

            const QString lineTable = WorkRecord::LineTable(ctx.mode);
            if (plan.withLine && plan.bit) {
                CRecordset line;
                line.OpenReadOnly(conn, QStringLiteral("SELECT 工序 FROM ") + lineTable + QStringLiteral(" WHERE 序号=?"),
                                  {plan.lineKey});
                // A line that no longer exists is passed over and the acceptance goes on.
                if (!line.IsEOF()) {
                    const QVariant old = line.GetValue(QStringLiteral("工序"));
                    // Combined as unsigned so that the 32nd process can use the sign bit. Stored 1
                    // with the third process's bit 4 gives 5; a bit already set changes nothing.
                    const qint32 bits = qint32(quint32(ReadBits(old.toString())) | plan.bit);
                    // written only over what was read: another workstation's bit is never lost
                    const int changed = old.isNull()
                        ? conn.Execute(QStringLiteral("UPDATE ") + lineTable
                                           + QStringLiteral(" SET 工序=? WHERE 序号=? AND 工序 IS NULL"),
                                       {QString::number(bits), plan.lineKey})
                        : conn.Execute(QStringLiteral("UPDATE ") + lineTable
                                           + QStringLiteral(" SET 工序=? WHERE 序号=? AND 工序=?"),
                                       {QString::number(bits), plan.lineKey, old.toString()});
                    // NULL has an UPDATE of its own because "=" never matches it in SQL. No row
                    // changed means the value moved on since it was read, and the whole acceptance
                    // is given up.
                    if (changed != 1)
                        return CSaveOutcome::Failure(RecordRows::ChangedText());
                    Wrote(QStringLiteral("工序"));
                }
            }

            if (plan.finished && plan.withLine) {
                const QVariant at = SqlDialect::NormalizeDateText(stamp);
                // Records whether the line was there to be completed; a missing one isn't a
                // failure.
                result.lineCompleted =
                    conn.Execute(QStringLiteral("UPDATE ") + lineTable
                                     + QStringLiteral(" SET 完成情况=?, 验收日期=?, 验收人=? WHERE 序号=?"),
                                 {QStringLiteral("已完成"), at, ctx.operatorName, plan.lineKey})
                    > 0;
                // Outside parts mode the plan rows of this line are closed too; their number isn't
                // checked, so a line without a plan is fine.
                if (!WorkRecord::IsPartsMode(ctx.mode))
                    conn.Execute(QStringLiteral("UPDATE 生产计划单 SET 完成情况=?, 验收日期=? WHERE 生产明细序号=?"),
                                 {QStringLiteral("已完成"), at, plan.lineKey});
                Wrote(QStringLiteral("完成"));
            }

            if (plan.post) {
                const double q = plan.quantity;
                // The warehouse count takes the signed quantity, the in and out counts its size: 7
                // gives warehouse 7 and stockIn 7, -3 gives warehouse -3 and stockOut 3.
                StockWriter::CountChange change;
                change.warehouse = q;
                if (q > 0)
                    change.stockIn = q;
                else
                    change.stockOut = -q;
                // at a branch the count moved is the branch's own change, which the head office moves by
                if (!StockWriter::ChangeProductCounts(conn, plan.product, change, StockWriter::TotalRule::AddSigned,
                                                      {ctx.warehouseName, q > 0 ? StockWriter::Reason::AcceptIn
                                                                                : StockWriter::Reason::ProductionUseOut}))
                    return CSaveOutcome::Failure(RecordRows::ChangedText());
                Wrote(QStringLiteral("产品"));
                StockWriter::MovementRow mv;
                mv.date = now.toString(QStringLiteral("yyyy-MM-dd"));
                mv.productCode = plan.product;
                // Cut by GBK bytes, not characters: 50 bytes hold 25 Chinese characters, and the 6
                // bytes of the unit hold 3.
                mv.name = Gbk::LeftBytes(row[Job::SemiName], 50);
                mv.internal = StockWriter::kNo;
                mv.warehouseCode = row[Job::WarehouseCode];
                mv.warehouse = WarehouseNameOf(row[Job::WarehouseCode], ctx.warehouseName);
                mv.unit = Gbk::LeftBytes(plan.unit, 6);
                // Written without its sign, since direction and reason already say which way the
                // goods went.
                mv.qty = std::fabs(q);
                mv.reason = q > 0 ? StockWriter::Reason::AcceptIn : StockWriter::Reason::ProductionUseOut;
                mv.direction = q > 0 ? StockWriter::kIn : StockWriter::kOut;
                mv.productNo = row[Job::WorkerNo];
                mv.remark = JobSave::MovementRemark(row);
                StockWriter::WriteMovementRow(conn, mv);
                result.stockPosted = true;
                result.productShown = plan.product;
                Wrote(QStringLiteral("明细"));
            }
        }
        // Declining the stock question also leaves out the log entry, though the record itself is
        // accepted. The entry is part of the unit of work, so a failed commit leaves no trace of
        // an acceptance.
        if (!stockDeclined) {
            WriteOperationLog(conn, ctx.operatorName, QStringLiteral("验收"), QString());
            result.logged = true;
            Wrote(QStringLiteral("日志"));
        }
        work.Commit();
    } catch (const CDbException& e) {
        return CSaveOutcome::Failure(e.Description());
    }
    if (any) {
        JobSave::Row& src = rows[size_t(selected)];
        // Only now, with the commit done, does the caller's row take the accepted values.
        src.cells = plan.row;
        if (src.IsNew())
            src.cells[Job::Key] = QString::number(result.recordKey);
        // Comes after the key is filled in, so the row's new baseline includes it.
        src.filled = src.cells;
    }
    if (resultOut)
        *resultOut = result;
    return CSaveOutcome::Done();
}

} // namespace

CSaveOutcome Accept(CDbConnection& conn, const Context& ctx, std::vector<JobSave::Row>& rows, int selected,
                    CSaveQuestions& questions, Result* resultOut)
{
    // the checks read before anything is written: a failure there (a lost server session)
    // is told as the writes' own are, never thrown past the screen
    try {
        return AcceptRow(conn, ctx, rows, selected, questions, resultOut);
    } catch (const CDbException& e) {
        return CSaveOutcome::Failure(e.Description());
    }
}

} // namespace Acceptance
