/*
 * Releases order lines in three stages: it chooses and checks the lines, asks the operator, then
 * writes. Release drives all of it; each chosen line becomes one or more PlanRow entries in
 * memory, and nothing is written until the last question is answered. Plan rows go first and the
 * status of the lines second, inside one unit of work, so a line that fails its status check takes
 * the plan rows down with it. Each CDbException caught on the way becomes a Failure outcome with
 * its description.
 */
#include "production/PlanRelease.h"

#include "core/Gbk.h"
#include "core/TextFile.h"
#include "core/Utf8.h"
#include "core/RecordFields.h"
#include "db/Connection.h"
#include "db/Recordset.h"
#include "db/ValueText.h"
#include "save/Values.h"

#include <optional>

namespace PlanRelease {

namespace {

// One plan row to write.
struct PlanRow {
    int line = 0; // index into the request's lines
    // Counts only when hasProduct is true; a line without a product code has 0 here and gets NULL
    // in 产品编码.
    qlonglong productCode = 0;
    bool hasProduct = false;
    QString model;
    double quantity = 0;
};

// The quantity is kept twice: the text as stored for the split question, the number for
// multiplying by the line's quantity.
struct Part {
    qlonglong code = 0;
    QString name;
    QString quantityText;
    double quantity = 0;
};

// Checking and writing read numbers through this same function, so a key that CheckLine accepted
// has a value when WritePlanRow and WriteLine dereference it untested.
std::optional<qlonglong> WholeNumber(const QString& text)
{
    return ValueText::ReadStoredInteger(QStringView(text));
}

// A date cell as stored: NULL when empty or no date.
QVariant DateOrNull(const QString& text)
{
    const auto d = Values::Date(text.trimmed());
    return d ? QVariant(*d) : QVariant();
}

// An empty or unreadable product code gives no parts, and Release then asks no split question.
std::vector<Part> PartsOf(CDbConnection& conn, const QString& productCode)
{
    std::vector<Part> parts;
    const auto code = WholeNumber(productCode);
    if (!code)
        return parts;
    CRecordset rs;
    rs.OpenReadOnly(conn, T("SELECT * FROM 产品拆分表 WHERE 大产品编码=? ORDER BY 编号"), {*code});
    for (; !rs.IsEOF(); rs.MoveNext()) {
        Part p;
        p.code = rs.GetValue(T("小产品编码")).toLongLong();
        p.name = RecordFields::Text(rs, T("小产品名称"));
        p.quantityText = RecordFields::Text(rs, T("数量"));
        // A quantity text that cannot be read counts as 0.
        p.quantity = ValueText::ReadStored(QStringView(p.quantityText)).value_or(0.0);
        parts.push_back(p);
    }
    return parts;
}

// For product A with parts 4 × B and 1 × C the text reads "要把1个A拆成：4个B,1个C下单吗?" followed by the
// hint about cancelling. The loop puts a comma after each part, so the trailing one is cut before
// the ending is added.
QString SplitQuestion(const QString& productName, const std::vector<Part>& parts)
{
    QString q = T("要把1个") + productName + T("拆成：");
    for (const Part& p : parts)
        q += p.quantityText + T("个") + p.name + T(",");
    while (q.endsWith(QLatin1Char(',')))
        q.chop(1);
    return q + T("下单吗?(点“取消”可修改拆分单)");
}

// The first refused value of a line to release.
CSaveOutcome CheckLine(const LineTexts& l, int line)
{
    if (!WholeNumber(l.key))
        return CSaveOutcome::Refusal(T("未找到序号"), line, T("序号"));
    // Order and product code may be blank and are then stored as NULL; text that is present must
    // be a whole number.
    if (!l.order.trimmed().isEmpty() && !WholeNumber(l.order))
        return CSaveOutcome::Refusal(Values::FieldNumberMessage(T("生产单编码"), l.order), line, T("生产单编码"));
    if (!l.productCode.trimmed().isEmpty() && !WholeNumber(l.productCode))
        return CSaveOutcome::Refusal(Values::FieldNumberMessage(T("产品编码"), l.productCode), line, T("产品编码"));
    // Release repeats this call with the same limit and dereferences the result, so the two must
    // stay alike.
    if (!Values::Number(l.quantity, Values::Limit::Quantity))
        return CSaveOutcome::Refusal(Values::FieldNumberMessage(T("数量"), l.quantity), line, T("数量"));
    return CSaveOutcome::Done();
}

void SetText(CRecordset& rs, const QString& field, const QString& text)
{
    rs.SetValue(field, text);
}

void WritePlanRow(CDbConnection& conn, const Request& r, const PlanRow& row)
{
    const LineTexts& l = r.lines[size_t(row.line)];
    const qlonglong key = *WholeNumber(l.key);
    CRecordset rs;
    rs.Open(conn, T("SELECT * FROM 生产计划单 WHERE 生产明细序号=? AND ") +
                      (row.hasProduct ? T("产品编码=?") : T("产品编码 IS NULL")),
            row.hasProduct ? QVariantList{key, row.productCode} : QVariantList{key});
    if (rs.IsEOF())
        rs.AddNew();
    SetText(rs, T("完成情况"), T("已下单"));
    rs.SetValue(T("下单日期"), DateOrNull(r.releaseDate));
    rs.SetValue(T("订单日期"), DateOrNull(l.orderDate));
    const auto order = WholeNumber(l.order);
    rs.SetValue(T("生产单编码"), order ? QVariant(*order) : QVariant());
    rs.SetValue(T("产品编码"), row.hasProduct ? QVariant(row.productCode) : QVariant());
    SetText(rs, T("订货单位"), l.customer);
    SetText(rs, T("型号"), row.model);
    SetText(rs, T("单位"), l.unit);
    rs.SetValue(T("数量"), row.quantity);
    // Colour and fabric share one column; the blanks after the colour are cut so that the fabric
    // follows directly.
    SetText(rs, T("颜色"), TextFile::TrimTrailingBlanks(l.color) + l.fabric);
    SetText(rs, T("规格"), l.spec);
    SetText(rs, T("技术要求"), l.techReq);
    rs.SetValue(T("预交期"), DateOrNull(l.deliveryDate));
    SetText(rs, T("下单人"), r.user);
    rs.SetValue(T("生产明细序号"), key);
    // The limit counts GBK bytes, and a Chinese character takes two, so 50 bytes hold 25 of them.
    SetText(rs, T("备注"), Gbk::LeftBytes(l.remark, 50));
    rs.Update();
}

// The line "已下单" with its release date; a line that is no longer "未下单" (released
// meanwhile elsewhere) stops the release.
void WriteLine(CDbConnection& conn, const Request& r, const LineTexts& l)
{
    CRecordset rs;
    rs.Open(conn, T("SELECT * FROM 生产明细 WHERE 序号=?"), {*WholeNumber(l.key)});
    // Throwing leaves the caller's block before Commit, which is how one bad line stops the whole
    // release.
    if (rs.IsEOF())
        throw CDbException(T("未找到序号"));
    // The status is read afresh from the database, since the request holds only what the grid
    // showed earlier.
    if (TextFile::TrimTrailingBlanks(RecordFields::Text(rs, T("完成情况"))) != T("未下单"))
        throw CDbException(RowChangedByOthersText());
    rs.SetValue(T("完成情况"), T("已下单"));
    rs.SetValue(T("下单日期"), DateOrNull(r.releaseDate));
    rs.Update();
}

} // namespace

QString ConfirmQuestion(const QString& releaseDate)
{
    return T("确实要下") + releaseDate + T("的生产单吗?");
}

QString ChooseLineText()
{
    return T("请选择要加入的行！");
}

// Returns a reference to one shared function object, so a caller installs a hook by assigning to
// the result; Release skips it while it is empty.
std::function<void()>& AfterPlanRowsHook()
{
    static std::function<void()> hook;
    return hook;
}

Result Release(CDbConnection& conn, const Request& r, CSaveQuestions& ask)
{
    Result result;
    if (r.mode != T("生产单") && r.mode != T("装修单")) {
        result.outcome = CSaveOutcome::Stop();
        return result;
    }
    const int n = int(r.lines.size());
    if (n == 0) {
        result.outcome = CSaveOutcome::Stop();
        return result;
    }
    const QString unreleased = T("未下单");

    // the lines to release
    std::vector<int> chosen;
    // With selectAll, lines of another status are passed over, while a single focused line of
    // another status stops the release. If no line qualifies, the date is not checked, but the
    // confirmation is still asked and the outcome is Done with 0 plan rows.
    if (r.selectAll) {
        for (int i = 0; i < n; ++i)
            if (r.lines[size_t(i)].status == unreleased)
                chosen.push_back(i);
    } else {
        // A lone line needs no focus. Rows count from 1 here as in the grid, the entries of chosen
        // from 0.
        const int row = n == 1 ? 1 : r.focusRow;
        if (row < 1 || row > n) {
            result.outcome = CSaveOutcome::Refusal(ChooseLineText());
            return result;
        }
        if (r.lines[size_t(row - 1)].status != unreleased) {
            result.outcome = CSaveOutcome::Stop();
            return result;
        }
        chosen.push_back(row - 1);
    }

    // check
    if (!chosen.empty() && !Values::Date(r.releaseDate.trimmed())) {
        result.outcome = CSaveOutcome::Refusal(Values::FieldDateMessage(T("下单日期"), r.releaseDate), -1, T("下单日期"));
        return result;
    }
    for (int i : chosen) {
        // The first refused line ends the loop, and its outcome is the one returned.
        result.outcome = CheckLine(r.lines[size_t(i)], i);
        if (!result.outcome.Saved())
            return result;
    }

    // ask
    if (!ask.Confirm(ConfirmQuestion(r.releaseDate))) {
        result.outcome = CSaveOutcome::Stop();
        return result;
    }
    // Rows are only collected here, so cancelling the split question of a later line also drops
    // the earlier ones without a trace in the database.
    std::vector<PlanRow> rows;
    try {
        for (int i : chosen) {
            const LineTexts& l = r.lines[size_t(i)];
            const double qty = *Values::Number(l.quantity, Values::Limit::Quantity);
            const auto code = WholeNumber(l.productCode);
            // With selectAll the parts are not looked up, so products go into the plan whole and
            // no split question appears.
            const std::vector<Part> parts = r.selectAll ? std::vector<Part>{} : PartsOf(conn, l.productCode);
            int choice = 0;
            if (!parts.empty()) {
                choice = ask.Choose(SplitQuestion(l.productName, parts));
                // A negative choice is Cancel, 1 is split, and other values, including the initial
                // 0 of a product without parts, keep the product whole.
                if (choice < 0) {
                    result.splitRow = i + 1;
                    result.outcome = CSaveOutcome::Stop();
                    return result;
                }
            }
            // The stored part quantity is per product: 4 legs each for a line of 3 tables gives
            // one row with 12.
            if (choice == 1) {
                for (const Part& p : parts)
                    rows.push_back({i, p.code, true, p.name, p.quantity * qty});
            } else {
                rows.push_back({i, code.value_or(0), code.has_value(), l.productName, qty});
            }
        }
    } catch (const CDbException& e) {
        result.outcome = CSaveOutcome::Failure(e.Description());
        return result;
    }

    // write
    try {
        // The hook and both kinds of writes run within this object's lifetime; Commit must stay
        // the last step.
        CUnitOfWork work(conn);
        for (const PlanRow& row : rows)
            WritePlanRow(conn, r, row);
        if (AfterPlanRowsHook())
            AfterPlanRowsHook()();
        for (int i : chosen)
            WriteLine(conn, r, r.lines[size_t(i)]);
        work.Commit();
    } catch (const CDbException& e) {
        result.outcome = CSaveOutcome::Failure(e.Description());
        return result;
    }
    // Filled only after the commit, so a failed release reports no released lines.
    for (int i : chosen)
        result.released.push_back(i + 1);
    result.planRows = int(rows.size());
    result.outcome = CSaveOutcome::Done();
    return result;
}

} // namespace PlanRelease
