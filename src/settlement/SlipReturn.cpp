/*
 * Takes back or corrects what saved bills hold: a line returned in full or in part, the price of a
 * credit line, the audit mark, and the edited cells of purchase orders. A return checks mode,
 * right, chosen line and bank, reads the line with its bill where money moves, and puts its
 * questions to the user before any lock is held. Then one unit of work changes line, header,
 * totals row, journal, product counts and movement, so they stand or fall together. Its locks go
 * in a fixed order: product, bill header, totals row. Database errors leave as a failure outcome,
 * not as an exception.
 */
#include "settlement/SlipReturn.h"

#include "core/Utf8.h"
#include "db/ValueText.h"

#include "save/Values.h"

#include "core/Gbk.h"
#include "core/Rights.h"
#include "core/TextFile.h"
#include "core/OperationLog.h"
#include "core/RecordFields.h"
#include "core/WarehouseCodes.h"
#include "db/Connection.h"
#include "db/Recordset.h"
#include "db/RowLocks.h"
#include "save/JournalWriter.h"
#include "save/SaveLocks.h"
#include "settlement/SlipQuery.h"
#include "save/StockWriter.h"
#include "save/StockModel.h"
#include "db/DbValues.h"

#include <algorithm>
#include <optional>

namespace SlipReturn {

namespace {

double Num(const CRecordset& rs, const QString& field)
{
    return StockModel::NumberOf(rs.GetValue(field));
}

// Trailing blanks are cut because the results are compared exactly: Line::Cash would take a padded
// 现金 for a credit line.
QString Text(const CRecordset& rs, const QString& field)
{
    return TextFile::TrimTrailingBlanks(rs.GetValue(field).toString());
}

// The format must hold exactly one conversion for a double. The value is rounded to cents first,
// so the amount the user confirms follows the same rounding as LineAmount.
QString Fmt(const char* format, double value)
{
    return QString::asprintf(format, DbValues::RoundCents(value));
}

// The format must name the bank (%s) before the amount, in the order the arguments are passed; the
// bank goes in as UTF-8, which asprintf expects for %s.
QString FmtBank(const char* format, const QString& bank, double value)
{
    return QString::asprintf(format, bank.toUtf8().constData(), DbValues::RoundCents(value));
}

// The name of a settings file is appended directly to this result, so the directory has to end
// with its own separator.
QString AppDir(const Context& ctx)
{
    return ctx.appDir.isEmpty() ? ctx.save.appDir : ctx.appDir;
}

// A caller can fix the time of a return through ctx.now; an invalid value means the present
// moment.
QDateTime Now(const Context& ctx)
{
    return ctx.now.isValid() ? ctx.now : QDateTime::currentDateTime();
}

Outcome Refuse(const QString& text)
{
    return CSaveOutcome::Refusal(text);
}

Outcome ShowFailure(const CDbException& e)
{
    return CSaveOutcome::Failure(e.Description());
}

// The columns of the totals row that may stand for a bank. MoveMoney and WriteJournal use
// ctx.bankColumn as a column name, so BankReady lets no other name through.
const char* const kBankColumns[5] = {"活期", "定期", "信用卡", "银行1", "银行2"};

// Cash needs no choice and passes at once. With a bank, both parts must be there: a column from
// the list above and a name that isn't empty, since the name is written as 支付方式 and in the
// journal.
bool BankReady(const Context& ctx)
{
    if (!ctx.bank)
        return true;
    for (const char* c : kBankColumns)
        if (ctx.bankColumn == QString::fromUtf8(c) && !ctx.bankName.isEmpty())
            return true;
    return false;
}

Outcome ChooseBank()
{
    return Refuse(QStringLiteral("请选择一个银行"));
}

// The tables of a mode.
struct Tables {
    SlipQuery::ModeInfo info;
    bool sales = false, receipt = false, stock = false, order = false, outsourced = false;
};

// Fills the table names of a mode and marks its kind by the header table, not by the mode's text.
// As the header is one name, at most one flag is set; an unknown mode gives false.
bool TablesOf(const QString& mode, Tables* t)
{
    if (!SlipQuery::ModeOf(mode, &t->info))
        return false;
    t->sales = t->info.head == T("销货单");
    t->receipt = t->info.head == T("进货单");
    t->stock = t->info.head == T("出入库单");
    t->order = t->info.head == T("采购单");
    t->outsourced = t->info.head == T("外购单");
    return true;
}

// One line of a sales bill or goods receipt, read by its 序号 and bill code.
struct Line {
    qlonglong key = 0, bill = 0, product = 0;
    double qty = 0, price = 0, cost = 0;
    QString settle, unit, name;
    // The returns branch on this alone: any other text, an empty one included, is handled as
    // credit, which moves 债权 or 债务 instead of money.
    bool Cash() const { return settle == QStringLiteral("现金"); }
};

// The line has to match both its own key and the bill's, so a key paired with the wrong bill finds
// nothing. The detail tables differ in their columns: a missing price, cost or settlement column
// leaves 0 or an empty text.
std::optional<Line> ReadLine(CDbConnection& conn, const Tables& t, const LineRef& ref)
{
    CRecordset rs;
    rs.OpenReadOnly(conn, T("SELECT * FROM ") + t.info.lines + T(" WHERE 序号=? AND ") + t.info.code + T("=?"),
                    {ref.line, ref.bill});
    if (rs.IsEOF())
        return std::nullopt;
    Line l;
    l.key = ref.line;
    l.bill = ref.bill;
    l.product = rs.GetValue(T("产品编码")).toLongLong();
    l.qty = Num(rs, T("数量"));
    l.price = rs.HasField(T("单价")) ? Num(rs, T("单价")) : 0;
    l.cost = rs.HasField(T("进价")) ? Num(rs, T("进价")) : 0;
    l.settle = rs.HasField(T("结帐情况")) ? Text(rs, T("结帐情况")) : QString();
    l.unit = Text(rs, T("单位"));
    l.name = Text(rs, rs.HasField(T("产品")) ? T("产品") : T("产品名称"));
    return l;
}

struct Header {
    double due = 0, paid = 0, profit = 0;
    QString remark;
};

// The amounts are read only where the mode names a due column; otherwise due and paid stay 0. The
// same holds for 利润 in tables without that field.
std::optional<Header> ReadHeader(CDbConnection& conn, const Tables& t, qlonglong bill)
{
    CRecordset rs;
    rs.OpenReadOnly(conn, T("SELECT * FROM ") + t.info.head + T(" WHERE ") + t.info.code + T("=?"), {bill});
    if (rs.IsEOF())
        return std::nullopt;
    Header h;
    if (!t.info.due.isEmpty()) {
        h.due = Num(rs, t.info.due);
        h.paid = Num(rs, t.info.paid);
    }
    if (rs.HasField(T("利润")))
        h.profit = Num(rs, T("利润"));
    h.remark = Text(rs, T("备注"));
    return h;
}

// Reads the chosen line and its bill's header; the outcome when either can't be read (already told).
std::optional<Outcome> ReadLineAndHeader(CDbConnection& conn, const Tables& t, const LineRef& ref,
                                         std::optional<Line>* line, std::optional<Header>* head)
{
    try {
        *line = ReadLine(conn, t, ref);
        // The header is not looked for when the line is gone; the check below then refuses for
        // either one missing. An empty result of this function means success, with both values
        // filled.
        if (*line)
            *head = ReadHeader(conn, t, ref.bill);
    } catch (const CDbException& e) {
        return ShowFailure(e);
    }
    if (!*line || !*head)
        return Refuse(T("请重新选择!"));
    return std::nullopt;
}

// The first step of a return's unit of work beside other saves: locks the line's product and
// its bill's header, in that order, and reads both again. A line or bill another user changed
// since they were read refuses the return with nothing written.
void LockUnchanged(CDbConnection& conn, const Tables& t, const LineRef& ref, const Line& line, const Header& head)
{
    // Must run inside an open unit of work, so that the locks last until its end. ReturnStockLine
    // takes product and header in the same order; two returns locking in opposite orders could
    // wait for each other forever.
    SaveLocks::LockProducts(conn, {line.product});
    DbLockRows(conn, t.info.head, t.info.code, {ref.bill});
    // The user confirmed figures read before the locks. If the line held 10 then and another
    // workstation has since taken back 3, it now holds 7, and the return stops here instead of
    // writing sums worked out from 10. Comparing doubles exactly works because both readings
    // convert the same stored value in the same way.
    const std::optional<Line> l = ReadLine(conn, t, ref);
    const std::optional<Header> h = ReadHeader(conn, t, ref.bill);
    if (!l || !h || l->product != line.product || l->qty != line.qty || l->price != line.price
        || l->cost != line.cost || l->settle != line.settle || h->due != head.due || h->paid != head.paid
        || h->profit != head.profit || h->remark != head.remark)
        throw CDbException(T("请重新选择!"));
}

// Moves money on the totals row by delta: in the last bank used, or in cash; the row's
// 支付方式 names where it went.
void MoveMoney(CJournalTotals& totals, const Context& ctx, double delta)
{
    // A positive delta is money coming in and a negative one money paid out: sales returns pass
    // -A, receipt returns A. The caller stores the row with StoreTotals afterwards.
    const QString column = ctx.bank ? ctx.bankColumn : T("现金");
    totals.Move(column, delta);
    totals.Set(T("支付方式"), ctx.bank ? ctx.bankName : T("现金"));
}

// The counts and the movement row of a returned quantity in the line's unit.
struct ProductMove {
    // The quantity and price stay in the line's unit here and MoveProduct converts them. The signs
    // in perUnit tell what one base unit does: a sales return sets warehouse 1 and stockOut -1,
    // putting goods back and taking them off what went out.
    qlonglong product = 0;
    double qty = 0;         // in the line's unit
    QString unit;           // the line's unit
    double price = 0;       // the line's price
    bool writePrice = true; // the movement row carries the base price
    bool testPrice = false; // counts only when the base price is not negative
    StockWriter::CountChange perUnit; // the count change of one base unit
    QString reason, direction;
    QString date;
};

// Moves the product's counts and writes its movement as the flags say. A return moves 仓库数
// (never 门店数, wherever the product is kept); the count moved is written as the branch's own
// change beside it.
void MoveProduct(CDbConnection& conn, const Context& ctx, const StockFlags& flags, const ProductMove& m)
{
    CRecordset p;
    p.OpenReadOnly(conn, T("SELECT 产品编码, 产品类别, 产品名称, 单位, 中间单位, 最大单位, 系数1, 系数2, 仓库代号 FROM 产品 "
                           "WHERE 产品编码=?"),
                   {m.product});
    // With no product row there are no counts or units to work with, so this step does nothing and
    // the rest of the return goes on.
    if (p.IsEOF())
        return;
    StockModel::UnitSystem units;
    units.base = Text(p, T("单位"));
    units.mid = Text(p, T("中间单位"));
    units.max = Text(p, T("最大单位"));
    units.factor1 = Num(p, T("系数1"));
    units.factor2 = Num(p, T("系数2"));
    // F is the number of base units in one of the line's unit. With F = 12, a line of 2 at 120
    // becomes Q = 24 at U = 10, so the value stays 240. Counts and movement are both kept in base
    // units.
    const double F = StockModel::UnitRatio(m.unit, units);
    const double Q = m.qty * F;
    const double U = m.price / F;
    const QString place = WarehouseNameOf(Text(p, T("仓库代号")), ctx.save.warehouseName);
    // With testPrice a negative base price leaves the counts alone; the movement row below depends
    // on its own flag and is still written.
    if (flags.counts && !(m.testPrice && U < 0)) {
        StockWriter::CountChange c;
        // The factors carry the sign. For Q = 24 a sales return gives warehouse +24 and stockOut
        // -24, a full receipt return warehouse -24 and stockIn -24.
        c.warehouse = m.perUnit.warehouse * Q;
        c.stockIn = m.perUnit.stockIn * Q;
        c.stockOut = m.perUnit.stockOut * Q;
        // at a branch the count moved is the branch's own change, which the head office moves by
        StockWriter::ChangeProductCounts(conn, m.product, c, StockWriter::TotalRule::AddSigned,
                                         {ctx.save.warehouseName, m.reason});
    }
    // The quantity goes in without the sign of perUnit; direction alone tells whether the goods
    // came in or went out. The bill key is 0, so the row points to no bill.
    if (flags.movement) {
        StockWriter::MovementRow r;
        r.billKey = 0;
        r.date = m.date;
        r.productCode = m.product;
        r.category = Text(p, T("产品类别"));
        r.name = Text(p, T("产品名称"));
        r.qty = Q;
        r.unit = units.base;
        r.reason = m.reason;
        r.direction = m.direction;
        r.internal = StockModel::kNo;
        r.warehouseCode = Text(p, T("仓库代号"));
        r.warehouse = place;
        if (m.writePrice)
            r.price = U;
        StockWriter::WriteMovementRow(conn, r);
    }
}

// Journal rows carry the time of day, movement rows only the date from Day.
QString Stamp(const QDateTime& t)
{
    return t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString Day(const QDateTime& t)
{
    return t.toString(QStringLiteral("yyyy-MM-dd"));
}

// A journal row of money paid back or received back.
struct JournalRow {
    // A return is booked as a negative amount on the side of the original trade: a sales return
    // has in = -A, a receipt return out = -A. cash is the balance after the move, while bankAmount
    // is the signed change of the bank column.
    QString category, name;
    double in = 0, out = 0, cash = 0;
    bool bank = false;
    double bankAmount = 0;
};

void WriteJournal(CJournalWriter& journal, const Context& ctx, const QDateTime& now, const JournalRow& j)
{
    // The cash balance is written for bank payments too; the bank's column and its change are
    // added only when a bank was used.
    CJournalRow row;
    row.date = Stamp(now);
    row.category = j.category;
    row.name = j.name;
    row.income = j.in;
    row.expense = j.out;
    row.cash = j.cash;
    if (j.bank) {
        row.payment = ctx.bankName;
        row.moved.push_back({ctx.bankColumn, j.bankAmount});
    } else {
        row.payment = T("现金");
    }
    row.branch = ctx.save.warehouseName;
    row.netMoved = 0.0; // a return moves money back, not the net assets
    journal.AddRow(row);
}

bool ReturnRight(const Tables& t)
{
    return HasRight(t.info.right);
}

// ---- 退货 ------------------------------------------------------------------------------------

Outcome ReturnSalesLine(CDbConnection& conn, const Context& ctx, CSaveQuestions& ask, const Tables& t, const LineRef& ref)
{
    // The time is taken once, before the questions, so the journal and the movement of one return
    // agree even if the user takes a while to answer.
    const QDateTime now = Now(ctx);
    std::optional<Line> line;
    std::optional<Header> head;
    if (const auto failed = ReadLineAndHeader(conn, t, ref, &line, &head))
        return *failed;
    double A = LineAmount(line->price, line->qty);
    const QString R = ReturnText(line->qty, line->unit, line->name);
    if (!ask.Confirm(T("确实要") + R + T("吗？")))
        return CSaveOutcome::Stop();
    double D = head->due;
    if (line->Cash()) {
        // The question names the smaller of the line's amount and what is due on the bill, the
        // same limit that is applied to A further down. For a line of 100 on a bill with 80 due it
        // asks about 80.
        QString q;
        if (ctx.bank)
            q = FmtBank(D >= A ? "确实从“%s”支付%8.2f元吗？" : "确实从“%s”支付%.2f元吗？", ctx.bankName,
                        D >= A ? A : D);
        else
            q = Fmt("确实支出%.2f元现金吗?", D >= A ? A : D);
        if (!ask.Confirm(q))
            return CSaveOutcome::Stop();
    }
    // With nothing due there is no amount the line could be taken off, so neither goods nor money
    // move.
    if (D == 0)
        return Refuse(T("应收金额等于0,无法退货!"));

    // Limits A to what was due. With 80 due and A = 100, D becomes -20, A drops to 80 and D ends
    // at 0, so cash, bank or 债权 moves by 80.
    D -= A;
    if (D < 0) {
        A += D;
        D = 0;
    }
    // A cash line lowers what was paid by the money given back. A credit line leaves the paid sum
    // alone, which can then exceed the new due: with 100 due, 60 paid and a line of 50, 50 stays
    // due against 60 paid, and the user is told about the deposit.
    double paid = head->paid;
    bool depositWarning = false;
    if (line->Cash())
        paid = std::max(0.0, paid - A);
    else
        depositWarning = paid > D;
    // The profit falls by the margin of the whole quantity, whatever limit was put on A: price 12,
    // cost 9 and quantity 5 take off 15. It stops at 0.
    double profit = head->profit - (line->price - line->cost) * line->qty;
    profit = DbValues::RoundCents(std::max(0.0, profit));

    try {
        // Opened only after the last question, so no row stays locked while a dialog waits for its
        // answer. Leaving before Commit, as an exception does, keeps none of the writes below.
        CRowLockedWork work(conn);
        LockUnchanged(conn, t, ref, *line, *head);
        conn.Execute(T("DELETE FROM 销货明细 WHERE 序号=?"), {line->key});
        conn.Execute(T("UPDATE 销货单 SET 应收金额=?, 已收金额=?, 利润=?, 退货情况=?, 备注=? WHERE 销货单编码=?"),
                     {D, paid, profit, T("退货"), AppendRemark(head->remark, R), ref.bill});

        CJournalWriter journal(conn);
        // The totals row is locked last, after product and header; the receipt and partial returns
        // follow the same order.
        CJournalTotals totals = journal.LockTotals();
        // On credit no money changes hands: what the customers owe goes down and no journal row is
        // written.
        if (!line->Cash()) {
            totals.Move(T("债权"), -A);
            totals.Set(T("支付方式"), T("赊帐"));
            journal.StoreTotals(totals);
        } else {
            MoveMoney(totals, ctx, -A);
            journal.StoreTotals(totals);
            JournalRow j;
            j.category = T("退销货");
            j.name = R;
            j.in = -A;
            // Read after MoveMoney, so the journal shows the cash that remains once the money is
            // paid back.
            j.cash = totals.Value(T("现金"));
            j.bank = ctx.bank;
            j.bankAmount = -A;
            WriteJournal(journal, ctx, now, j);
        }

        ProductMove m;
        m.product = line->product;
        m.qty = line->qty;
        m.unit = line->unit;
        m.price = line->price;
        m.perUnit.warehouse = 1;
        m.perUnit.stockOut = -1;
        m.reason = StockModel::Reason::SalesReturn;
        m.direction = StockModel::kIn;
        m.date = Day(now);
        MoveProduct(conn, ctx, ReadTradeFlags(AppDir(ctx) + T("销售配置.txt")), m);
        // Logged on the same connection before Commit, so that the entry stands only together with
        // the return.
        WriteOperationLog(conn, ctx.save.user, ctx.mode, T("退货"));
        work.Commit();
    } catch (const CDbException& e) {
        return ShowFailure(e);
    }
    // The return is already committed here; the text only asks the user to deal with the deposit,
    // and nothing is taken back because of it.
    if (depositWarning)
        return CSaveOutcome::Done(T("已收金额大于应收金额，如果要退订金，请到财务中增加收支！"));
    return CSaveOutcome::Done();
}

Outcome ReturnReceiptLine(CDbConnection& conn, const Context& ctx, CSaveQuestions& ask, const Tables& t, const LineRef& ref)
{
    const QDateTime now = Now(ctx);
    std::optional<Line> line;
    std::optional<Header> head;
    if (const auto failed = ReadLineAndHeader(conn, t, ref, &line, &head))
        return *failed;
    double A = LineAmount(line->price, line->qty);
    const QString R = ReturnText(line->qty, line->unit, line->name);
    if (!ask.Confirm(T("    如果需要保留进货记录，请选择进货，\r\n然后将数量填写成负数作为退货处理！\r\n否则将删除进货记录！"
                  "\r\n\r\n\r\n确实要") +
                R + T("吗？")))
        return CSaveOutcome::Stop();
    const double D = head->due;
    if (line->Cash()) {
        // For the question the amount is limited to what is still due on the receipt: a line of
        // 100 against 80 due asks about 80.
        const double X = A > D ? D : A;
        const QString q = ctx.bank ? FmtBank("确实“%s”收入%.2f元吗？", ctx.bankName, X)
                                   : Fmt("确实收入%.2f元现金吗?", X);
        if (!ask.Confirm(q))
            return CSaveOutcome::Stop();
    }
    // The due amount stops at 0 when the line is worth more than the bill still holds.
    const double due = std::max(0.0, D - A);
    double paid = head->paid;
    bool warning = false;
    if (line->Cash()) {
        // A cash line brings back no more than was paid. With 60 paid and A = 100, paid falls to
        // -40, so A becomes 60 and paid 0; totals row and journal below then use 60.
        paid -= A;
        if (paid < 0) {
            A = head->paid;
            paid = 0;
        }
    } else {
        // Goods taken on credit leave the paid sum as it is. If nothing is due any more but
        // something was paid, the user has to correct the money by hand, and is told so after the
        // commit.
        warning = due == 0 && paid > 0;
    }

    try {
        CRowLockedWork work(conn);
        LockUnchanged(conn, t, ref, *line, *head);
        conn.Execute(T("DELETE FROM 进货明细 WHERE 序号=?"), {line->key});
        conn.Execute(T("UPDATE 进货单 SET 应付金额=?, 已付金额=?, 退货情况=?, 备注=? WHERE 进货单编码=?"),
                     {due, paid, T("退货"), AppendRemark(head->remark, R), ref.bill});
        const StockFlags flags = ReadTradeFlags(AppDir(ctx) + T("进货配置.txt"));
        CJournalWriter journal(conn);
        CJournalTotals totals = journal.LockTotals();
        // A already carries the limit set for cash lines, so 收 shows the amount that really moves.
        totals.Set(T("收"), A);
        totals.Set(T("支"), 0.0);
        if (line->Cash()) {
            MoveMoney(totals, ctx, A);
            journal.StoreTotals(totals);
            JournalRow j;
            j.category = T("进货退货");
            j.name = T("退货:") + R;
            j.out = -A;
            j.cash = totals.Value(T("现金"));
            j.bank = ctx.bank;
            j.bankAmount = A;
            WriteJournal(journal, ctx, now, j);
        } else {
            // 债务 is held negative: taking goods back brings it toward zero
            totals.Move(T("债务"), A);
            totals.Set(T("支付方式"), T("赊帐"));
            journal.StoreTotals(totals);
        }
        ProductMove m;
        m.product = line->product;
        m.qty = line->qty;
        m.unit = line->unit;
        m.price = line->price;
        // A receipt line with a negative price leaves the product counts as they are; its movement
        // can still be written.
        m.testPrice = true;
        // The reverse of a receipt: the goods leave the warehouse and are taken off the quantity
        // that came in.
        m.perUnit.warehouse = -1;
        m.perUnit.stockIn = -1;
        m.reason = StockModel::Reason::ReceiptReturn;
        m.direction = StockModel::kOut;
        m.date = Day(now);
        MoveProduct(conn, ctx, flags, m);
        WriteOperationLog(conn, ctx.save.user, ctx.mode, T("退货"));
        work.Commit();
    } catch (const CDbException& e) {
        return ShowFailure(e);
    }
    if (warning)
        return CSaveOutcome::Done(T("已付金额大于应付金额，请手动修改收支明细表！"));
    return CSaveOutcome::Done();
}

Outcome ReturnStockLine(CDbConnection& conn, const Context& ctx, CSaveQuestions& ask, const Tables& t, const LineRef& ref)
{
    // Only the line is read, for the question and for the product to lock: no due, paid or profit
    // figures are changed here, and the stock work itself is left to
    // StockModel::ReturnStockBillLine.
    std::optional<Line> line;
    try {
        line = ReadLine(conn, t, ref);
    } catch (const CDbException& e) {
        return ShowFailure(e);
    }
    if (!line)
        return Refuse(T("请重新选择!"));
    if (!ask.Confirm(T("确实要") + ReturnText(line->qty, line->unit, line->name) + T("吗？")))
        return CSaveOutcome::Stop();
    try {
        // beside other saves: the product, then the bill's header; the line is read again
        CRowLockedWork work(conn);
        SaveLocks::LockProducts(conn, {line->product});
        DbLockRows(conn, t.info.head, t.info.code, {ref.bill});
        // A false result is turned into an exception so that Commit is skipped and the user is
        // asked to choose again.
        if (!StockModel::ReturnStockBillLine(conn, line->key, AppDir(ctx)))
            throw CDbException(T("请重新选择!"));
        WriteOperationLog(conn, ctx.save.user, ctx.mode, T("退货"));
        work.Commit();
    } catch (const CDbException& e) {
        return ShowFailure(e);
    }
    return CSaveOutcome::Done();
}

// The order that holds the generated purchase plans keeps its header.
constexpr qlonglong kPlanOrder = 1;

// Removes a line of a purchase order. It touches neither stock nor money, so a plain unit of work
// without product or header locks is enough.
Outcome DeleteOrderLine(CDbConnection& conn, const Context& ctx, CSaveQuestions& ask, const LineRef& ref)
{
    try {
        if (conn.QueryValue(T("SELECT COUNT(*) FROM 采购明细 WHERE 序号=? AND 采购单编码=?"), {ref.line, ref.bill})
                .toInt() == 0)
            return Refuse(T("请重新选择!"));
    } catch (const CDbException& e) {
        return ShowFailure(e);
    }
    if (!ask.Confirm(T("确实要删除吗？")))
        return CSaveOutcome::Stop();
    try {
        CUnitOfWork work(conn);
        conn.Execute(T("DELETE FROM 采购明细 WHERE 序号=?"), {ref.line});
        // Counted after the delete and in the same unit of work, so the removed line no longer
        // counts. When an order loses its last line its header stays and gets the invalid mark in
        // 备注; the plan order is left out, as it may be empty between plans.
        if (ref.bill != kPlanOrder &&
            conn.QueryValue(T("SELECT COUNT(*) FROM 采购明细 WHERE 采购单编码=?"), {ref.bill}).toInt() == 0)
            conn.Execute(T("UPDATE 采购单 SET 备注=? WHERE 采购单编码=?"), {StockModel::kInvalid, ref.bill});
        WriteOperationLog(conn, ctx.save.user, ctx.mode, T("退货"));
        work.Commit();
    } catch (const CDbException& e) {
        return ShowFailure(e);
    }
    return CSaveOutcome::Done();
}

// ---- 退部分货 --------------------------------------------------------------------------------

// The quantity typed for a partial return: required, under the quantity rules of Values.
std::optional<double> Quantity(const QString& text)
{
    return Values::Number(text, Values::Limit::Quantity, true);
}

} // namespace

// ---- Shared rules --------------------------------------------------------------------------

QString ReturnText(double qty, const QString& unit, const QString& product)
{
    // The same wording serves the question to the user, the bill's remark and the name in most
    // journal rows, so a change here shows in all three.
    return T("退") + StockModel::TrimNumber(qty) + unit + product;
}

// Rounded once on the product, not on the price: 3 at 0.333 is 0.999 and gives 1.00.
double LineAmount(double price, double qty)
{
    return DbValues::RoundCents(price * qty);
}

// The length is counted in GBK bytes, where a Chinese character takes two, so 50 bytes hold 25 of
// them. The older remark comes first and the new text is what gets cut: after 40 bytes and the
// comma, 9 bytes are left for it.
QString AppendRemark(const QString& remark, const QString& text)
{
    QString r = remark;
    if (!r.isEmpty())
        r += QLatin1Char(',');
    return Gbk::LeftBytes(r + text, 50);
}

// The third line of the file switches the counts and the fourth the movement. A file that can't be
// read gives the defaults of StockFlags; one too short for a line turns that flag off. The number
// is cut to an integer first, so 0.5 counts as off.
StockFlags ReadTradeFlags(const QString& path)
{
    bool ok = false;
    const QStringList lines = TextFile::ReadLines(path, &ok);
    StockFlags f;
    if (!ok)
        return f;
    f.counts = lines.size() > 2 && int(Values::Lenient(lines[2])) != 0;
    f.movement = lines.size() > 3 && int(Values::Lenient(lines[3])) != 0;
    return f;
}

// ---- Commands ------------------------------------------------------------------------------

Outcome ReturnLine(CDbConnection& conn, const Context& ctx, CSaveQuestions& ask, const LineRef& ref)
{
    Tables t;
    // An empty text is the refusal for a mode this command doesn't serve.
    if (!TablesOf(ctx.mode, &t))
        return Refuse({});
    if (t.outsourced)
        return Refuse(T("请选择外购，然后将数量填写成负数作为退货处理！"));
    if (!ReturnRight(t))
        return Refuse(NoRightText());
    // Keys start above 0; 0 means that no line is chosen in the grid. The test comes before any
    // reading or question.
    if (ref.line <= 0)
        return Refuse(t.receipt ? T("请选择要退货的行！") : t.order ? T("请选择要删除的行！") : T("请选择要操作的行！"));
    // Only these two kinds can move money, so stock bills and purchase orders need no bank.
    if ((t.sales || t.receipt) && !BankReady(ctx))
        return ChooseBank();
    if (t.sales)
        return ReturnSalesLine(conn, ctx, ask, t, ref);
    if (t.receipt)
        return ReturnReceiptLine(conn, ctx, ask, t, ref);
    if (t.stock)
        return ReturnStockLine(conn, ctx, ask, t, ref);
    // The other header tables known to TablesOf have been dealt with above, which leaves purchase
    // orders.
    return DeleteOrderLine(conn, ctx, ask, ref);
}

Outcome ReturnPart(CDbConnection& conn, const Context& ctx, CSaveQuestions& ask, const LineRef& ref,
                   const QuantityPrompt& prompt, PartCells* cells)
{
    Tables t;
    if (!TablesOf(ctx.mode, &t))
        return Refuse({});
    if (t.outsourced)
        return Refuse(T("请选择外购，然后将数量填写成负数作为退货处理！"));
    // Partial returns exist for sales bills and goods receipts only; in the purchase order mode
    // the same button saves instead.
    if (!t.sales && !t.receipt)
        return Refuse({});
    if (!ReturnRight(t))
        return Refuse(NoRightText());
    const QDateTime now = Now(ctx);
    QString text;
    // A missing prompt counts as cancelled. The text is only taken here and is judged once the
    // line is read, because its upper limit is the line's quantity.
    if (!prompt || !prompt(&text))
        return CSaveOutcome::Stop();
    if (ref.line <= 0)
        return Refuse(t.sales ? T("请选择要操作的行！") : T("请选择要退货的行！"));
    if (!BankReady(ctx))
        return ChooseBank();
    std::optional<Line> line;
    std::optional<Header> head;
    if (const auto failed = ReadLineAndHeader(conn, t, ref, &line, &head))
        return *failed;
    // The full quantity is allowed: the line then stays on the bill with quantity 0, where
    // ReturnLine would delete it. A line whose quantity is 0 or negative can't be returned in
    // part, as no number is both above 0 and within it.
    const auto qr = Quantity(text);
    if (!qr || *qr <= 0 || *qr > line->qty)
        return Refuse(T("退货数量必须大于0且不大于原数量！"));
    const double Qr = *qr;
    const QString R = ReturnText(Qr, line->unit, line->name);
    if (!ask.Confirm(T("确实要") + R + T("吗？")))
        return CSaveOutcome::Stop();
    const double A = LineAmount(line->price, Qr);
    if (line->Cash()) {
        QString q;
        if (t.sales)
            q = ctx.bank ? FmtBank("确实从“%s”支付%.2f元吗？", ctx.bankName, A)
                         : Fmt("确实从支出%.2f元现金吗?", A);
        else
            q = ctx.bank ? FmtBank("确实“%s”收入%.2f元吗？", ctx.bankName, line->price * Qr)
                         : Fmt("确实收入%.2f元现金吗?", line->price * Qr);
        if (!ask.Confirm(q))
            return CSaveOutcome::Stop();
    }
    // What stays on the line. Taking 4 from 10 at 12.5 gives A = 50 and M = 6, and a sales line is
    // then stored with an amount of 75.
    const double M = line->qty - Qr;

    try {
        CRowLockedWork work(conn);
        LockUnchanged(conn, t, ref, *line, *head);
        ProductMove m;
        m.product = line->product;
        m.qty = Qr;
        m.unit = line->unit;
        m.price = line->price;
        m.date = Day(now);
        if (t.sales) {
            conn.Execute(T("UPDATE 销货明细 SET 数量=?, 金额=? WHERE 序号=?"), {M, M * line->price, line->key});
            // Only a cash line gives money back, so only there does the paid sum fall; a credit
            // line lowers just what is due.
            const double paid = line->Cash() ? head->paid - A : head->paid;
            double profit = head->profit - (line->price - line->cost) * Qr;
            profit = DbValues::RoundCents(std::max(0.0, profit));
            conn.Execute(T("UPDATE 销货单 SET 应收金额=?, 已收金额=?, 利润=?, 退货情况=?, 备注=? WHERE 销货单编码=?"),
                         {head->due - A, paid, profit, T("退部分货"), AppendRemark(head->remark, R), ref.bill});
            // without a totals row the whole return is refused: the goods never move alone
            CJournalWriter journal(conn);
            CJournalTotals totals = journal.LockTotals();
            totals.Set(T("收支名称"), T("退部分货"));
            totals.Set(T("支"), A);
            totals.Set(T("收"), 0.0);
            if (!line->Cash()) {
                totals.Move(T("债权"), -A);
                totals.Set(T("支付方式"), T("赊帐"));
            } else {
                MoveMoney(totals, ctx, -A);
            }
            journal.StoreTotals(totals);
            // The journal records money that moved, so a credit return leaves no row. It follows
            // StoreTotals and carries the cash balance after the move.
            if (line->Cash()) {
                JournalRow j;
                j.category = T("退货");
                j.name = T("销售退部分货");
                j.in = -A;
                j.cash = totals.Value(T("现金"));
                j.bank = ctx.bank;
                j.bankAmount = -A;
                WriteJournal(journal, ctx, now, j);
            }
            m.perUnit.warehouse = 1;
            m.perUnit.stockOut = -1;
            m.reason = StockModel::Reason::SalesPartialReturn;
            m.direction = StockModel::kIn;
            MoveProduct(conn, ctx, ReadTradeFlags(AppDir(ctx) + T("销售配置.txt")), m);
            // The new texts for the grid, if the caller wants them. They are set before Commit, so
            // they hold only when the outcome is done.
            if (cells) {
                cells->quantity = StockModel::TrimNumber(M);
                cells->amount = StockModel::TrimNumber(M * line->price);
            }
        } else {
            conn.Execute(T("UPDATE 进货明细 SET 数量=? WHERE 序号=?"), {M, line->key});
            // Both sums stop at 0, so a return worth more than the bill still holds can't make
            // them negative.
            const double due = std::max(0.0, head->due - A);
            const double paid = std::max(0.0, line->Cash() ? head->paid - A : head->paid);
            conn.Execute(T("UPDATE 进货单 SET 应付金额=?, 已付金额=?, 退货情况=?, 备注=? WHERE 进货单编码=?"),
                         {due, paid, T("退部分货"), AppendRemark(head->remark, R), ref.bill});
            CJournalWriter journal(conn);
            CJournalTotals totals = journal.LockTotals();
            totals.Set(T("收支名称"), T("退部分货"));
            // Shown as a negative expense, where a full receipt return puts its amount under 收.
            totals.Set(T("支"), -A);
            totals.Set(T("收"), 0.0);
            if (line->Cash()) {
                MoveMoney(totals, ctx, A);
                journal.StoreTotals(totals);
                JournalRow j;
                j.category = T("进货退部分货");
                j.name = R;
                j.out = -A;
                j.cash = totals.Value(T("现金"));
                j.bank = ctx.bank;
                j.bankAmount = A;
                WriteJournal(journal, ctx, now, j);
            } else {
                // 债务 is held negative: taking goods back brings it toward zero
                totals.Move(T("债务"), A);
                totals.Set(T("支付方式"), T("赊帐"));
                journal.StoreTotals(totals);
            }
            // Differs from the full return: only the warehouse count moves, not the quantity that
            // came in, and the movement row carries no price.
            m.perUnit.warehouse = -1;
            m.writePrice = false;
            m.reason = StockModel::Reason::ReceiptPartialReturn;
            m.direction = StockModel::kOut;
            MoveProduct(conn, ctx, ReadTradeFlags(AppDir(ctx) + T("进货配置.txt")), m);
            if (cells) {
                cells->quantity = StockModel::FormatQuantity(M);
                cells->amount = StockModel::FormatQuantity(M * line->price);
            }
        }
        WriteOperationLog(conn, ctx.save.user, ctx.mode, T("退部分货"));
        work.Commit();
    } catch (const CDbException& e) {
        return ShowFailure(e);
    }
    return CSaveOutcome::Done();
}

// ---- 改单价 and 审核 --------------------------------------------------------------------------

const QString kCreditLine = QStringLiteral("赊帐");

Outcome ChangePrice(CDbConnection& conn, const Context& ctx, const LineRef& ref, const PricePrompt& prompt,
                    PriceCells* cells)
{
    if (ctx.mode != T("销售单查询"))
        return Refuse({});
    if (!HasRight(RIGHT_FINANCE))
        return Refuse(NoRightText());
    Tables t;
    TablesOf(ctx.mode, &t);
    std::optional<Line> line;
    std::optional<Header> head;
    QString oldText;
    try {
        line = ReadLine(conn, t, ref);
        if (line) {
            head = ReadHeader(conn, t, ref.bill);
            // The price is read once more as the text the prompt shows. The difference is later
            // worked out from that text and not from the stored number, so confirming the shown
            // price unchanged gives no difference, even if the display rounds.
            CRecordset rs;
            rs.OpenReadOnly(conn, T("SELECT 单价 FROM 销货明细 WHERE 序号=?"), {ref.line});
            oldText = SlipQuery::MoneyText(RecordFields::Text(rs, 0));
        }
    } catch (const CDbException& e) {
        return ShowFailure(e);
    }
    if (!line || !head)
        return Refuse(T("请重新选择!"));
    // A settled line has its money booked already. On a credit line a new price changes only what
    // is owed, so due and 债权 are the sums to correct.
    if (line->settle.trimmed() != kCreditLine)
        return Refuse(T("只有赊帐的行才能改单价!"));
    QString newText = oldText;
    if (!prompt || !prompt(oldText, &newText))
        return CSaveOutcome::Stop();
    newText = newText.trimmed();
    const std::optional<double> typed = Values::Number(newText, Values::Limit::Money, true);
    if (!typed)
        return Refuse(T("数据中有非法字符!"));
    const double newPrice = *typed;
    const double oldPrice = Values::Lenient(oldText); // the shown price
    // The change in value of the whole line. Going from 12 to 11.5 on a quantity of 10 gives -5: a
    // bill with 300 due falls to 295, and 债权 falls by 5 as well.
    const double d = (newPrice - oldPrice) * line->qty;
    const QString amount = QString::asprintf("%f", newPrice * line->qty);
    const double due = head->due + d;
    try {
        CUnitOfWork work(conn);
        // With no difference the sums and the totals row stay untouched, but the line is still
        // written and marked with the user. The condition on that last UPDATE guards the sums too:
        // its exception skips the Commit for them as well.
        if (d != 0) {
            conn.Execute(T("UPDATE 销货单 SET 应收金额=? WHERE 销货单编码=?"), {due, ref.bill});
            CJournalWriter journal(conn);
            CJournalTotals totals = journal.LockTotals();
            totals.Move(T("债权"), d);
            journal.StoreTotals(totals);
        }
        // settled meanwhile by another workstation: nothing is changed
        if (conn.Execute(T("UPDATE 销货明细 SET 单价=?, 金额=?, 审核=? WHERE 序号=? AND 结帐情况=?"),
                         {newPrice, newPrice * line->qty, ctx.save.user, line->key, kCreditLine}) == 0)
            throw CDbException(T("只有赊帐的行才能改单价!"));
        work.Commit();
    } catch (const CDbException& e) {
        return ShowFailure(e);
    }
    if (cells) {
        cells->price = newText;
        cells->amount = amount;
        cells->auditor = ctx.save.user;
        // An empty due tells the caller that the bill's amount didn't change.
        cells->due = d != 0 ? QString::asprintf("%f", due) : QString();
    }
    return CSaveOutcome::Done();
}

// Marks the given lines with the user's name, replacing an earlier mark. All of them go in one
// unit of work, so an error leaves none marked; a key without a row changes nothing, and an empty
// list ends as done.
Outcome Audit(CDbConnection& conn, const Context& ctx, const std::vector<qlonglong>& lines)
{
    if (ctx.mode != T("销售单查询"))
        return Refuse({});
    if (!HasRight(RIGHT_FINANCE))
        return Refuse(NoRightText());
    try {
        CUnitOfWork work(conn);
        for (qlonglong key : lines)
            conn.Execute(T("UPDATE 销货明细 SET 审核=? WHERE 序号=?"), {ctx.save.user, key});
        work.Commit();
    } catch (const CDbException& e) {
        return ShowFailure(e);
    }
    return CSaveOutcome::Done();
}

// ---- 保存 of purchase orders ----------------------------------------------------------------

namespace {

// The edits of one record (its header flag and key), in their order.
struct RecordEdits {
    // Headers and lines come from different tables whose keys can be equal, so the flag is part of
    // the record's identity. The cells point into the caller's vector, which must stay alive and
    // unchanged while these groups are used.
    bool header = false;
    qlonglong key = 0;
    std::vector<const CellEdit*> cells;
};

std::vector<RecordEdits> GroupByRecord(const std::vector<CellEdit>& edits)
{
    std::vector<RecordEdits> records;
    for (const CellEdit& e : edits) {
        auto it = std::find_if(records.begin(), records.end(),
                               [&](const RecordEdits& r) { return r.header == e.header && r.key == e.key; });
        if (it == records.end()) {
            records.push_back({e.header, e.key, {}});
            // push_back may move the elements, which makes the old iterator invalid, so it is set
            // again to the new group.
            it = records.end() - 1;
        }
        it->cells.push_back(&e);
    }
    return records;
}

// Sets the record's edited cells through SetFieldValue; false when one was refused (the
// record is then left as it was). With write, a record whose cells all passed is stored.
bool ApplyRecord(CDbConnection& conn, const RecordEdits& r, bool write, QStringList* refusals = nullptr)
{
    // Runs in two passes: with write false it only tries the values, with write true it stores
    // them. A record that has been deleted since the fill counts as passed and writes nothing.
    CRecordset rs;
    rs.Open(conn, r.header ? T("SELECT * FROM 采购单 WHERE 采购单编码=?") : T("SELECT * FROM 采购明细 WHERE 序号=?"),
            {r.key});
    if (rs.IsEOF())
        return true;
    // The loop goes on after a refusal, so the user learns of every bad cell of the record at
    // once.
    bool refused = false;
    for (const CellEdit* e : r.cells) {
        if (!rs.HasField(e->field))
            continue;
        const QString refusal = RecordFields::Set(rs, e->field, e->text);
        if (!refusal.isEmpty()) {
            if (refusals)
                *refusals << refusal;
            refused = true;
        }
    }
    // One refused cell drops the whole record, its good cells included. Update is called only if a
    // cell really put the recordset into editing, which isn't so when all the fields were unknown.
    if (refused || !write)
        rs.CancelUpdate();
    else if (rs.IsEditing())
        rs.Update();
    return !refused;
}

} // namespace

Outcome SaveOrders(CDbConnection& conn, const Context& ctx, const std::vector<CellEdit>& edits)
{
    Tables t;
    if (!TablesOf(ctx.mode, &t) || !t.order)
        return Refuse({});
    if (!HasRight(t.info.right))
        return Refuse(NoRightText());
    try {
        // every cell is checked first, outside the unit of work; the refusals are told with
        // the outcome, the records without one are written
        std::vector<RecordEdits> records = GroupByRecord(edits);
        std::vector<RecordEdits> passed;
        QStringList refusals;
        // Records are judged one by one: of three with one refused, the other two are written and
        // the outcome is still done, with the refusal among its notices. An error in the database,
        // by contrast, stops the whole save.
        for (const RecordEdits& r : records)
            if (ApplyRecord(conn, r, false, &refusals))
                passed.push_back(r);
        CUnitOfWork work(conn);
        for (const RecordEdits& r : passed)
            ApplyRecord(conn, r, true);
        work.Commit();
        CSaveOutcome saved = CSaveOutcome::Done();
        saved.notices = refusals;
        return saved;
    } catch (const CDbException& e) {
        return ShowFailure(e);
    }
}

} // namespace SlipReturn
