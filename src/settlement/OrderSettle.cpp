/*
 * Settle puts the money question to the operator and hands the lines to SettleLines, which does
 * the writing and may also be called directly. Each line is read again by its key, turned to cash
 * and added to its bill's paid amount; the running total then moves the totals row and fills one
 * journal row. The writes share the CUnitOfWork opened before the loop, so Commit must stay last,
 * and a thrown database error skips it. The step hook is one static object for the whole process.
 */
#include "settlement/OrderSettle.h"

#include "core/Utf8.h"
#include "db/ValueText.h"

#include "core/Gbk.h"
#include "core/RecordFields.h"
#include "db/Connection.h"
#include "db/Recordset.h"
#include "save/JournalWriter.h"
#include "db/DbValues.h"

#include <QRegularExpression>

namespace OrderSettle {

namespace {

StepHook& Hook()
{
    static StepHook hook;
    return hook;
}

void Step(const char* name)
{
    if (Hook())
        Hook()(QString::fromUtf8(name));
}

double Num(const CRecordset& rs, const QString& field)
{
    const QVariant v = rs.GetValue(field);
    return v.isNull() ? 0.0 : v.toDouble();
}

} // namespace

StepHook SetStepHook(StepHook hook)
{
    StepHook old = Hook();
    Hook() = std::move(hook);
    return old;
}

double Atof(const QString& text)
{
    return ValueText::Leading(text);
}

double LineAmount(const Line& line)
{
    return Atof(line.quantity) * Atof(line.price);
}

QString ConfirmText(const OrderQuery::ModeInfo& info, double amount)
{
    return QString::asprintf(info.sales ? "确实收入%.2f元现金吗?" : "确实支出%.2f元现金吗?", amount);
}

Result SettleLines(CDbConnection& conn, const OrderQuery::ModeInfo& info, const std::vector<Line>& lines,
                   const QDateTime& now, const QString& branch)
{
    Result result;
    if (!info.settles)
        return result;
    const QString head = info.sales ? T("销货单") : T("进货单");
    const QString paidField = info.sales ? T("已收金额") : T("已付金额");
    QString lastBill, lastProduct;
    CUnitOfWork work(conn);
    for (size_t i = 0; i < lines.size(); ++i) {
        const Line& line = lines[i];
        CRecordset rs;
        // The status test also takes care of a key listed twice: the first pass turned the row to
        // 现金, so the second finds nothing and adds nothing to the total.
        rs.Open(conn, T("SELECT * FROM ") + info.lines + T(" WHERE 序号=? AND 结帐情况='赊帐'"), {line.key});
        if (rs.IsEOF())
            continue;
        const double amount = LineAmount(line);
        const QString amountText = DbValues::CentsText(amount, 8);
        rs.SetValue(T("结帐情况"), T("现金"));
        rs.SetValue(T("金额"), ValueText::ReadStored(amountText).value_or(0.0));
        rs.Update();
        Step("line");
        result.total += amount;
        bool isCode = false;
        const qlonglong code = line.billCode.trimmed().toLongLong(&isCode);
        // A line whose bill code is not a whole number still settles and counts in the total; only
        // the bill update is left out.
        if (isCode) {
            CRecordset bill;
            bill.Open(conn, T("SELECT * FROM ") + head + T(" WHERE ") + info.billCode + T("=?"), {code});
            if (!bill.IsEOF()) {
                bill.SetValue(paidField, Num(bill, paidField) + ValueText::ReadStored(amountText).value_or(0.0));
                bill.Update();
                Step("bill");
            }
        }
        result.settled.push_back(i);
        lastBill = line.billCode.trimmed();
        lastProduct = line.productName;
    }
    if (result.settled.empty())
        return result;

    CJournalWriter journal(conn);
    CJournalTotals totals = journal.LockTotals();
    const double total = result.total;
    // A sale with cash 500 and total 120 gives 620 and lowers 债权 by 120; a purchase gives 380 and
    // raises 债务 by 120. Either way the sum of the two figures stays the same.
    const double cash = totals.Value(T("现金")) + (info.sales ? total : -total);
    totals.Set(T("现金"), cash);
    if (info.sales)
        totals.Move(T("债权"), -total);
    else
        totals.Move(T("债务"), total);
    journal.StoreTotals(totals);
    Step("totals");

    // With several lines settled, the text names the bill and product of the last one.
    const QString name = info.sales ? T("销售单[") + lastBill + T("]收款:") + lastProduct
                                    : T("进货单[") + lastBill + T("]付款:") + lastProduct;
    CJournalRow row;
    row.date = now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    row.category = info.sales ? T("应收款") : T("付款");
    row.name = Gbk::LeftBytes(name, 30);
    row.income = info.sales ? total : 0.0;
    row.expense = info.sales ? 0.0 : total;
    row.cash = cash;
    row.payment = T("现金");
    row.branch = branch;
    row.netMoved = 0.0; // cash against 债权 or 债务: the net assets stay
    journal.AddRow(row);
    Step("journal");
    work.Commit();
    return result;
}

CSaveOutcome Settle(CDbConnection& conn, const OrderQuery::ModeInfo& info, const std::vector<Line>& lines,
                    double amount, CSaveQuestions& ask, const QDateTime& now, Result* result,
                    const QString& branch)
{
    if (!ask.Confirm(ConfirmText(info, amount)))
        return CSaveOutcome::Stop();
    try {
        Result r = SettleLines(conn, info, lines, now, branch);
        // Assigned only after SettleLines has returned, so on a failure the caller's object keeps
        // its former content.
        if (result)
            *result = std::move(r);
    } catch (const CDbException& e) {
        return CSaveOutcome::Failure(e.Description());
    }
    return CSaveOutcome::Done();
}

} // namespace OrderSettle
