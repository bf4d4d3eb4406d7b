/*
 * Builds the filtered queries of the purchase plan editor, turns a product row into a new plan
 * line, and stores, deletes and exports plan lines. A query starts in WarehouseQuery, which gives
 * it a WHERE clause in each case, and the category, day and order filters append AND terms to it,
 * binding their values in the order of the question marks. Cell lists are indexed by field
 * position, so filling, checking and writing a line all depend on the same column order. SaveLines
 * turns a database exception into a failure outcome, while DeleteSavedLine catches none and leaves
 * it to its caller.
 */
#include "purchasing/PurchasePlanEdit.h"

#include "save/PlanOrder.h"
#include "save/Values.h"

#include "common/DetailListRules.h"
#include "common/OutputFailure.h"
#include "common/PlanExplosion.h"
#include "common/Spreadsheet.h"
#include "core/Gbk.h"
#include "core/LongJob.h"
#include "core/Rights.h"
#include "core/RecordFields.h"
#include "db/Connection.h"
#include "db/Recordset.h"

namespace PlanEdit {

namespace {

// 产品 positions the new line reads.
enum : int { PCode = 1, PCategory = 2, PName = 3, PModel = 6, PUnit = 7, PStock = 15, PColor = 26, PWarehouse = 27 };

// A row shorter than the table reads as blank cells past its end; pos itself must not be negative.
QString Cell(const QStringList& cells, int pos)
{
    return pos < cells.size() ? cells[pos] : QString();
}

// Both passes of SaveLines ask this, so a cell checked as a number is also written as one. Columns
// of other types are written as text, apart from the special handling of adDate.
bool IsNumberType(int type)
{
    return type == adSmallInt || type == adInteger || type == adBigInt || type == adSingle || type == adDouble ||
           type == adCurrency;
}

} // namespace

PlanQuery WarehouseQuery(const QString& table)
{
    PlanQuery q;
    // The condition 1=1 restricts nothing, but the filters appended later begin with AND and need
    // a WHERE before them.
    if (IsAdministrator() || g_nWarehouseCount <= 0) {
        q.sql = QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" WHERE 1=1 ");
        return q;
    }
    QStringList terms;
    // The lower of the two counts bounds the loop, so HasWarehouseRight is not asked for a slot
    // past RIGHTS_WAREHOUSE_SLOTS even when more warehouses are loaded.
    for (int i = 0; i < qMin(g_nWarehouseCount, int(RIGHTS_WAREHOUSE_SLOTS)); ++i)
        if (HasWarehouseRight(i)) {
            terms << QStringLiteral("仓库代号=?");
            q.params << g_strWarehouseCode[i];
        }
    // The brackets keep the warehouse terms together: AND binds tighter than OR, so without them
    // an appended day or category filter would apply to the last warehouse alone.
    q.sql = QStringLiteral("SELECT * FROM ") + table +
            (terms.isEmpty() ? QStringLiteral(" WHERE 1=0 ")
                             : QStringLiteral(" WHERE (") + terms.join(QStringLiteral(" OR ")) + QStringLiteral(") "));
    return q;
}

bool AddCategoryFilter(PlanQuery& q, const QString& path, QString* refusal)
{
    // The limit counts GBK bytes, not characters: 25 Chinese characters make 50 bytes and pass, 26
    // make 52 and are refused.
    if (Gbk::ByteLength(path) > 50) {
        if (refusal)
            *refusal = QStringLiteral("类别“") + path + QStringLiteral("”的长度不能大于50,请重新编辑类别");
        return false;
    }
    if (!path.isEmpty()) {
        // The trailing % makes this a prefix match, so products in the deeper categories of the
        // path are listed as well. The escape character named here has to agree with the one
        // EscapeLike uses.
        q.sql += QStringLiteral(" AND (产品类别 LIKE ? ESCAPE '!')");
        q.params << CDetailListRules::EscapeLike(path) + QStringLiteral("%");
    }
    return true;
}

void AddDayFilter(PlanQuery& q, const QDate& day)
{
    // The upper bound is the next midnight and is excluded, so any time of day is caught: for 31
    // March the range runs from 31 March 00:00:00 up to, but without, 1 April 00:00:00.
    q.sql += QStringLiteral(" AND (日期>=? AND 日期<?) ");
    q.params << day.toString(QStringLiteral("yyyy-MM-dd 00:00:00"))
             << day.addDays(1).toString(QStringLiteral("yyyy-MM-dd 00:00:00"));
}

void AddOrderFilter(PlanQuery& q, const QString& orderCode)
{
    bool ok = false;
    const qint64 code = orderCode.trimmed().toLongLong(&ok);
    // The impossible condition keeps the query valid and binds no value, so the parameter list
    // still matches the question marks.
    if (!ok) {
        q.sql += QStringLiteral(" AND 1=0");
        return;
    }
    q.sql += QStringLiteral(" AND 采购单编码=?");
    q.params << code;
}

QStringList NewLineFromProduct(const QStringList& product)
{
    QStringList cells;
    // Each position exists from the start, so the assignments below can index freely. The key cell
    // stays empty, and that is how SaveLines knows the line has to be added, not updated.
    for (int i = 0; i < PlanCol::Count; ++i)
        cells << QString();
    cells[PlanCol::Order] = QStringLiteral("1");
    cells[PlanCol::Code] = Cell(product, PCode);
    cells[PlanCol::Category] = Cell(product, PCategory);
    QString name = Cell(product, PName);
    const QString model = Cell(product, PModel);
    // Name "Bolt", model "M8" and colour "red" give "Bolt(M8) red"; a missing model or colour
    // leaves out its brackets or its space too.
    if (!model.trimmed().isEmpty())
        name += QStringLiteral("(") + model + QStringLiteral(")");
    const QString color = Cell(product, PColor);
    if (!color.isEmpty())
        name += QStringLiteral(" ") + color;
    // The cut comes after the parts are joined, so an overlong text loses the colour first, then
    // the model, and the beginning of the name is kept longest.
    cells[PlanCol::Name] = Gbk::LeftBytes(name, 30);
    cells[PlanCol::Unit] = Cell(product, PUnit);
    cells[PlanCol::OnHand] = Cell(product, PStock);
    cells[PlanCol::Warehouse] = Cell(product, PWarehouse);
    return cells;
}

CSaveOutcome SaveLines(CDbConnection& conn, const QVector<EditLine>& lines)
{
    try {
        const QVector<CDbField> fields = conn.Columns(QStringLiteral("采购明细"));
        for (const EditLine& line : lines) {
            if (!line.changed)
                continue;
            // This first pass covers each changed line before the unit of work opens, so a bad
            // cell in the last line still stops the save before the first is written. Positions
            // count from 1 and the fields list from 0, hence pos - 1; position 1 is not checked.
            for (int pos = 2; pos <= fields.size(); ++pos) {
                const QString text = Cell(line.cells, pos).trimmed();
                if (text.isEmpty())
                    continue;
                const CDbField& f = fields[pos - 1];
                bool ok = true;
                if (IsNumberType(f.type))
                    ok = Values::Number(text, Values::LimitOf(f.name)).has_value();
                else if (f.type == adDate)
                    ok = RecordFields::IsDateText(text);
                if (!ok)
                    return CSaveOutcome::Refusal(text + (f.type == adDate ? QStringLiteral("日期格式不对！")
                                                                          : QStringLiteral("数字中有非法字符！")),
                                                 -1, f.name);
            }
        }
        CUnitOfWork work(conn);
        CRecordset added;
        // No row matches 1=0: the recordset is opened for its columns, and the new lines are added
        // through it.
        added.Open(conn, QStringLiteral("SELECT * FROM 采购明细 WHERE 1=0"), {}, adOpenStatic);
        for (const EditLine& line : lines) {
            if (!line.changed)
                continue;
            const QString key = Cell(line.cells, PlanCol::Key).trimmed();
            if (key.isEmpty()) {
                AddPlanLine(added, line.cells);
                continue;
            }
            CRecordset rs;
            rs.Open(conn, QStringLiteral("SELECT * FROM 采购明细 WHERE 序号=?"), {key.toLongLong()}, adOpenStatic);
            if (rs.IsEOF())
                continue; // deleted on another workstation meanwhile: not brought back
            for (int pos = 2; pos <= rs.GetFieldCount(); ++pos) {
                const QString text = Cell(line.cells, pos).trimmed();
                const CDbField& f = rs.GetField1(pos);
                // An emptied integer cell is stored as 0, because converting an empty text gives
                // 0. Fractional and currency columns go through Values::Number with the limit of
                // the field, as in the check above, and fall back to 0 when it yields no value.
                if (IsNumberType(f.type))
                    rs.SetValue1(pos, f.type == adDouble || f.type == adSingle || f.type == adCurrency
                                          ? QVariant(Values::Number(text, Values::LimitOf(f.name)).value_or(0.0))
                                          : QVariant(text.toLongLong()));
                else if (f.type == adDate) {
                    // An emptied date cell leaves the stored date as it was, whereas an emptied
                    // text cell overwrites the stored text.
                    if (!text.isEmpty())
                        rs.SetValue1(pos, text);
                } else
                    rs.SetValue1(pos, text);
            }
            rs.Update();
        }
        // An exception raised above leaves the block before this line, so the unit of work ends
        // uncommitted and the added and updated lines are dropped together.
        work.Commit();
        return CSaveOutcome::Done();
    } catch (const CDbException& e) {
        return CSaveOutcome::Failure(e.Description());
    }
}

bool DeleteSavedLine(CDbConnection& conn, const QString& key, CSaveQuestions& ask)
{
    bool ok = false;
    const qint64 k = key.trimmed().toLongLong(&ok);
    // A key that is no number, such as the empty key of a line not saved yet, has no record to
    // delete. The answer is true so that the caller can still drop its grid row; a record already
    // gone is treated alike, and neither case asks a question.
    if (!ok)
        return true;
    if (!conn.QueryValue(QStringLiteral("SELECT 序号 FROM 采购明细 WHERE 序号=?"), {k}).isValid())
        return true;
    if (!ask.Confirm(QStringLiteral("确实要删除吗？")))
        return false;
    conn.Execute(QStringLiteral("DELETE FROM 采购明细 WHERE 序号=?"), {k});
    return true;
}

bool ExportLines(const QString& path, const QStringList& titles, const QVector<QStringList>& rows, QString* error)
{
    // The lambda refers to rows without copying them, which holds because the call finishes before
    // this function returns.
    return ExportLines(path, titles, int(rows.size()), [&rows](int r) { return rows[r]; }, error);
}

bool ExportLines(const QString& path, const QStringList& titles, int count,
                 const std::function<QStringList(int r)>& row, QString* error, CJobProgress* job)
{
    // row after row: the writer keeps no more than a row in memory
    CXlsxWriter out(path, CXlsxWriter::Order::RowByRow);
    // The writer works row by row, so cells have to be written in rising row order: the titles in
    // row 0 first, then line r in row r + 1.
    if (!out.AddSheet(QStringLiteral("Sheet1"))) {
        if (error)
            *error = QStringLiteral("Cannot   start   Excel.");
        return false;
    }
    if (job)
        job->SetStage(QStringLiteral("正在写Excel文件"), count);
    for (int c = 0; c < titles.size(); ++c)
        out.WriteText(0, c, titles[c]);
    for (int r = 0; r < count; ++r) {
        // Stop requests and progress are handled every 512 rows: an export of 1200 rows does it at
        // rows 0, 512 and 1024, and once more after the loop.
        if (job && r % 512 == 0) {
            job->ThrowIfStopAsked();
            job->SetProgress(r, count);
        }
        const QStringList cells = row(r);
        for (int c = 0; c < cells.size(); ++c) {
            const QString& text = cells[c];
            if (text.isEmpty())
                continue;
            // A code such as "0012" goes through WriteText so that its leading zeros survive;
            // other texts are left to WriteCellText.
            if (text.startsWith(QStringLiteral("00")))
                out.WriteText(r + 1, c, text);
            else
                out.WriteCellText(r + 1, c, text);
        }
    }
    if (job) {
        job->ThrowIfStopAsked();
        job->SetProgress(count, count);
        job->SetStoppable(false); // the file takes the old one's place
    }
    QString why;
    // The results of the single cell writes are not looked at; success or failure of the export is
    // decided here.
    if (!out.Close(&why)) {
        if (error)
            *error = WriteFailureText(OutputKind::Workbook, why);
        return false;
    }
    return true;
}

} // namespace PlanEdit
