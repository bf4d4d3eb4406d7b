/*
 * Writes edited grid cells back to their tables and deletes orders, lines and door sizes.
 * SaveOrders and SaveLines hand their table edits to one Save, which checks the cells of every
 * table before it opens a unit of work, so a refusal leaves the data untouched. Inside the unit
 * Write reads the records again, compares them with what the grid showed and updates only rows
 * where both agree. Rows left out do not stop the save; they come back as grid rows and as notices
 * in the outcome. The deletions check the key, ask, and then remove dependent rows before the rows
 * they hang on.
 */
#include "production/ProdOrderSave.h"

#include "core/Utf8.h"
#include "core/RecordFields.h"
#include "core/OperationLog.h"
#include "db/Connection.h"
#include "db/DbErrors.h"
#include "db/Recordset.h"
#include "db/ValueText.h"
#include "save/Values.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <unordered_map>

namespace ProdOrderSave {

// Compares names exactly. The pointer leads into the caller's vector, so it is valid only while
// that vector lives unchanged; null means the table has no such column, and Check and Write pass
// over such cells.
const CDbField* FieldOf(const QVector<CDbField>& columns, const QString& name)
{
    for (const CDbField& f : columns)
        if (f.name == name)
            return &f;
    return nullptr;
}

// The stored text is what the grid showed: the same text, a blank for 0, the same number
// ("2.3" and "2.30" after a save) or the same date ("2024-3-5" and "2024-03-05").
bool SameAsShown(const QString& stored, const QString& shown)
{
    // The blank rule works one way only: stored "0" matches an empty shown text, but a stored
    // blank against a shown "0" goes on and counts as changed.
    if (stored == shown || (shown.isEmpty() && stored == QLatin1String("0")))
        return true;
    // A blank on one side only is a difference, so it must not reach the number and date readers.
    if (shown.trimmed().isEmpty() || stored.trimmed().isEmpty())
        return false;
    // Once both texts read as numbers the number decides alone and no date is tried. The tolerance
    // absorbs binary rounding: "2.3" and "2.30" match, "2.3" and "2.31" do not.
    const auto a = ValueText::Decimal(stored), b = ValueText::Decimal(shown);
    if (a && b)
        return std::abs(*a - *b) < 1e-9;
    const auto da = ValueText::ReadDate(QStringView(stored).trimmed());
    const auto db = ValueText::ReadDate(QStringView(shown).trimmed());
    return da && db && *da == *db;
}

namespace {

// The first refused cell of the edits, with its grid row.
CSaveOutcome Check(CDbConnection& conn, const TableEdits& edits)
{
    const QVector<CDbField>& columns = conn.Columns(edits.table);
    for (const RowEdit& r : edits.rows)
        for (const CellEdit& c : r.cells) {
            // Passes over the cells that Write also skips (unknown column, blank text, key field),
            // so a cell that will not be stored cannot refuse the save.
            const CDbField* f = FieldOf(columns, c.field);
            if (!f || ValueText::IsBlank(c.text) || f->name == edits.keyField)
                continue;
            // Rows go out counted from 0 without the header: grid row 1 is reported as 0.
            const Values::CValueRefusal refusal = Values::CheckColumn(*f, c.text, r.row - 1);
            if (refusal)
                return CSaveOutcome::Refusal(refusal.message, r.row - 1, f->name);
        }
    return CSaveOutcome::Done();
}

// Writes the rows of one table; the notices of rows left go into notices. The rows are
// read together (one statement per up to 200 keys), each row found by its key; a row's
// changed fields are written by one prepared UPDATE, reused from row to row.
void Write(CDbConnection& conn, const TableEdits& edits, SaveReport& report, QStringList& notices)
{
    const QVector<CDbField>& columns = conn.Columns(edits.table);
    // Runs parallel to edits.rows, with an empty entry where the key text cannot be read; wanted
    // holds the readable keys only.
    std::vector<std::optional<qlonglong>> keys;
    std::vector<qlonglong> wanted;
    keys.reserve(edits.rows.size());
    for (const RowEdit& r : edits.rows) {
        keys.push_back(ProdOrderQuery::KeyOf(r.key));
        if (keys.back())
            wanted.push_back(*keys.back());
    }
    // unique removes only neighbouring duplicates, so the sort has to come first.
    std::sort(wanted.begin(), wanted.end());
    wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
    // Bounds the parameters of one statement: 450 keys are read as 200, 200 and 50.
    constexpr size_t kChunk = 200;
    // Owns the recordsets that found points into. The unique_ptr keeps each address fixed while
    // the vector grows, and reads must live until the last row is written.
    std::vector<std::unique_ptr<CRecordset>> reads;
    std::unordered_map<qlonglong, std::pair<CRecordset*, int>> found; // key: its read, its row (1-based)
    for (size_t from = 0; from < wanted.size(); from += kChunk) {
        const size_t n = std::min(kChunk, wanted.size() - from);
        QVariantList params;
        QStringList marks;
        for (size_t i = 0; i < n; ++i) {
            params << wanted[from + i];
            marks << T("?");
        }
        auto rs = std::make_unique<CRecordset>();
        // There is one mark for each parameter, in the same order. Table and key field are names
        // and cannot be bound, so they are joined into the text.
        rs->Open(conn,
                 T("SELECT * FROM ") + edits.table + T(" WHERE ") + edits.keyField + T(" IN (") + marks.join(T(",")) +
                     T(")"),
                 params);
        const int keyIndex = rs->RequireField(edits.keyField);
        // GetValueAt counts from 0 but SetAbsolutePosition from 1, hence i + 1. emplace keeps the
        // first record if a key came up twice.
        for (int i = 0; i < rs->GetRecordCount(); ++i)
            found.emplace(rs->GetValueAt(i, keyIndex).toLongLong(), std::make_pair(rs.get(), i + 1));
        reads.push_back(std::move(rs));
    }
    for (size_t i = 0; i < edits.rows.size(); ++i) {
        const RowEdit& r = edits.rows[i];
        // An unreadable key is treated like a record that no longer exists.
        const auto it = keys[i] ? found.find(*keys[i]) : found.end();
        if (it == found.end()) {
            // The text is added once however many rows are missing; the row numbers are recorded
            // one by one.
            if (!notices.contains(edits.notFoundText))
                notices << edits.notFoundText;
            report.skippedRows.push_back(r.row);
            continue;
        }
        CRecordset& rs = *it->second.first;
        rs.SetAbsolutePosition(it->second.second);
        bool changed = false;
        // Compares every edited cell that is a column, also blank ones that would not be written.
        // One difference leaves the whole row, so a record never mixes two operators' edits.
        for (const CellEdit& c : r.cells)
            if (FieldOf(columns, c.field) && !SameAsShown(RecordFields::Text(rs, c.field), c.original))
                changed = true;
        if (changed) {
            if (!notices.contains(ChangedMeanwhileText()))
                notices << ChangedMeanwhileText();
            report.skippedRows.push_back(r.row);
            continue;
        }
        bool any = false;
        for (const CellEdit& c : r.cells) {
            if (ValueText::IsBlank(c.text) || c.field == edits.keyField || !FieldOf(columns, c.field))
                continue; // an empty (or blank) cell leaves its field as it is
            RecordFields::Write(rs, c.field, c.text);
            any = true;
        }
        // A row whose cells were all blank sends no UPDATE but still counts as written below.
        if (any && rs.IsEditing())
            rs.Update();
        ++report.written;
    }
}

// Runs the tables in the order given: all checks first, then all writes in a single unit of work.
// The pointers need to stay valid only during the call.
SaveReport Save(CDbConnection& conn, const std::vector<const TableEdits*>& tables, const QString& user,
                const QString& logText)
{
    SaveReport report;
    for (const TableEdits* t : tables) {
        report.outcome = Check(conn, *t);
        if (!report.outcome.Saved())
            return report;
    }
    QStringList notices;
    try {
        CUnitOfWork work(conn);
        // The log row belongs to the same unit, so it is committed together with the changes. It
        // is written even if every row is then skipped.
        WriteOperationLog(conn, user, T("订单"), logText);
        for (const TableEdits* t : tables)
            Write(conn, *t, report, notices);
        work.Commit();
    } catch (const CDbException& e) {
        // The exception skipped Commit, so rows counted before it no longer count as written, and
        // the skipped ones are dropped with them.
        report.written = 0;
        report.skippedRows.clear();
        report.outcome = CSaveOutcome::Failure(e.Description());
        return report;
    }
    // Skipped rows still end in Done; the caller learns of them from the notices, one on each
    // line, and from skippedRows.
    report.outcome = CSaveOutcome::Done(notices.join(QLatin1Char('\n')));
    return report;
}

} // namespace

QString ChangedMeanwhileText()
{
    return RowChangedByOthersText();
}

SaveReport SaveOrders(CDbConnection& conn, const ProdOrderQuery::Mode& /*mode*/, const TableEdits& orders,
                      const QString& user)
{
    return Save(conn, {&orders}, user, T("保存订单"));
}

SaveReport SaveLines(CDbConnection& conn, const ProdOrderQuery::Mode& /*mode*/, const TableEdits& lines,
                     const TableEdits& sizes, const QString& user)
{
    // Cuts a copy, so the caller's edits stay whole. Only text is cut, never original, because the
    // comparison needs the text as shown. It happens before Save, so the check judges the text
    // that will be stored.
    TableEdits cut = lines;
    for (RowEdit& r : cut.rows)
        for (CellEdit& c : r.cells)
            c.text = ProdOrderQuery::CutLineText(c.field, c.text);
    return Save(conn, {&cut, &sizes}, user, T("保存明细"));
}

void FillLineCustomers(CDbConnection& conn, const ProdOrderQuery::Mode& mode, const QString& orderKey,
                       const QString& customer)
{
    const auto key = ProdOrderQuery::KeyOf(orderKey);
    // An empty customer would only replace blanks with blanks.
    if (!key || customer.isEmpty())
        return;
    // Touches only lines without a customer, so a line's own customer stays. The parameters follow
    // the marks: the customer for SET, then the key. A database error goes through to the caller.
    conn.Execute(T("UPDATE ") + mode.lines + T(" SET 客户=? WHERE ") + mode.key +
                     T("=? AND (客户 IS NULL OR 客户='')"),
                 {customer, *key});
}

// ---- Deletion -------------------------------------------------------------------------------

CSaveOutcome DeleteOrder(CDbConnection& conn, const ProdOrderQuery::Mode& mode, const QString& orderKey,
                         const QString& customer, const QString& name, const QString& user, CSaveQuestions& ask)
{
    if (orderKey.trimmed().isEmpty())
        return CSaveOutcome::Refusal(T("编码为空，请检查数据"));
    const auto key = ProdOrderQuery::KeyOf(orderKey);
    // The test of key comes first because *key may only be read when there is one. The count runs
    // before the question, so nobody confirms a deletion that cannot happen.
    if (!key || conn.QueryValue(T("SELECT COUNT(*) FROM ") + mode.orders + T(" WHERE ") + mode.key + T("=?"), {*key})
                        .toLongLong() == 0)
        return CSaveOutcome::Refusal(T("未找到生产单"));
    // Asked before the unit of work opens, so no transaction waits for the operator's answer.
    if (!ask.Confirm(T("确实要删除“") + customer + T("”的订单“") + name +
                     T("”吗？\r\n注意:如果已派工,请先删除派工单!")))
        return CSaveOutcome::Stop();
    try {
        CUnitOfWork work(conn);
        WriteOperationLog(conn, user, T("订单"), T("删除订单:") + QString::number(*key));
        // The sizes go first: the subquery finds them through the order's lines and would find
        // none once those are deleted.
        if (!mode.parts)
            conn.Execute(T("DELETE FROM 门窗尺寸 WHERE 生产明细序号 IN (SELECT 序号 FROM 生产明细 WHERE 生产单编码=?)"),
                         {*key});
        conn.Execute(T("DELETE FROM ") + mode.lines + T(" WHERE ") + mode.key + T("=?"), {*key});
        conn.Execute(T("DELETE FROM ") + mode.orders + T(" WHERE ") + mode.key + T("=?"), {*key});
        work.Commit();
    } catch (const CDbException& e) {
        return CSaveOutcome::Failure(e.Description());
    }
    return CSaveOutcome::Done();
}

CSaveOutcome DeleteLine(CDbConnection& conn, const ProdOrderQuery::Mode& mode, const QString& lineKey,
                        const QString& productName, CSaveQuestions& ask)
{
    const auto key = ProdOrderQuery::KeyOf(lineKey);
    if (!key)
        return CSaveOutcome::Refusal(T("未找到序号"));
    if (!ask.Confirm(T("确实要删除“") + productName + T("”吗？\r\n注意:如果已派工,请先删除派工单!")))
        return CSaveOutcome::Stop();
    try {
        CUnitOfWork work(conn);
        // Sizes and line go in one unit, so a failure between the two statements does not commit
        // the first alone.
        if (!mode.parts)
            conn.Execute(T("DELETE FROM 门窗尺寸 WHERE 生产明细序号=?"), {*key});
        conn.Execute(T("DELETE FROM ") + mode.lines + T(" WHERE 序号=?"), {*key});
        work.Commit();
    } catch (const CDbException& e) {
        return CSaveOutcome::Failure(e.Description());
    }
    return CSaveOutcome::Done();
}

CSaveOutcome DeleteSize(CDbConnection& conn, const ProdOrderQuery::Mode& mode, const QString& sizeKey,
                        const QString& text, CSaveQuestions& ask)
{
    if (!ask.Confirm(T("确实要删除“") + text + T("”吗？")))
        return CSaveOutcome::Stop();
    const auto key = ProdOrderQuery::KeyOf(sizeKey);
    // The question has been asked by now. Done here means that there was nothing to delete in the
    // database.
    if (!mode.decoration || !key)
        return CSaveOutcome::Done();
    try {
        // A single statement, so it needs no unit of work of its own.
        conn.Execute(T("DELETE FROM 门窗尺寸 WHERE 编号=?"), {*key});
    } catch (const CDbException& e) {
        return CSaveOutcome::Failure(e.Description());
    }
    return CSaveOutcome::Done();
}

QString AddProductQuestion(const ProdOrderQuery::Mode& mode, const QString& orderKey)
{
    // The mode's text runs straight into 编码=: a mode text 装修单 with key 12 gives “装修单编码=12”.
    return T("确实要在“") + mode.mode + T("编码=") + orderKey + T("”的单子上加产品吗？");
}

} // namespace ProdOrderSave
