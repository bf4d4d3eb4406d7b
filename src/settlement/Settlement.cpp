/*
 * Three entry functions settle bills of one kind, in cash or through a bank: SettleBill one bill,
 * SettleAll the listed bills under a single journal row, SettlePart a typed amount spread over the
 * bills in list order. Each checks mode, right, bank and the operator's answers before it opens a
 * CRowLockedWork. Inside it LockUnchanged comes first, then headers, lines, totals and journal are
 * written, then the operation log, with Commit last. KindOfMode supplies the table and field names
 * that the shared helpers put into their SQL. The three turn a CDbException into a failure
 * outcome.
 */
#include "settlement/Settlement.h"

#include "core/Rights.h"
#include "core/TextFile.h"
#include "core/Utf8.h"
#include "core/OperationLog.h"
#include "core/RecordFields.h"
#include "db/Connection.h"
#include "db/Recordset.h"
#include "db/RowLocks.h"
#include "db/ValueText.h"
#include "save/JournalWriter.h"
#include "save/Values.h"
#include "db/DbValues.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <optional>
#include <vector>

namespace Settlement {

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

// The only values of bankColumn accepted for a bank payment, since that text is used as a field
// name of the totals row.
const char* const kBankColumns[5] = {"活期", "定期", "信用卡", "银行1", "银行2"};

bool IsBankColumn(const QString& column)
{
    for (const char* c : kBankColumns)
        if (column == QString::fromUtf8(c))
            return true;
    return false;
}

// A bill code as the key it is stored under; nullopt for a text that is no code.
std::optional<qlonglong> CodeKey(const QString& code)
{
    // Eighteen digits at most, so toLongLong cannot overflow: the largest 64-bit value has
    // nineteen. Leading zeros are accepted and lost in the key, 007 giving 7.
    static const QRegularExpression digits(QStringLiteral("^\\d{1,18}$"));
    const QString c = code.trimmed();
    if (!digits.match(c).hasMatch())
        return std::nullopt;
    return c.toLongLong();
}

// A decimal amount typed by the operator: required, under the money rules of Values.
std::optional<double> Amount(const QString& text)
{
    return Values::Number(text, Values::Limit::Money, true);
}

struct Bill {
    QString code;
    qlonglong key = 0;
    QString docNo, remark, party;
    double due = 0, paid = 0;
    // Negative when more was paid than is due; SettleAll adds that as it is, while SettlePart
    // treats such a bill as having nothing open.
    double Open() const { return due - paid; }
};

// Keys go into "IN (…)" lists of a few fixed lengths, the last list filled up by repeating
// its last key, so that each length is prepared once and stays in the statement cache.
constexpr int kKeyChunks[] = {1, 8, 64, 512};

// Three keys go out as eight marks, the last key filling the five spare places; 600 keys go out as
// 512 and then 88 padded to 512. The padding changes no result because IN only tests membership,
// so run must not use the parameters for anything that counts them. An empty key list means that
// run is not called.
template <typename Run>
void ForKeyChunks(const std::vector<qlonglong>& keys, Run run)
{
    size_t at = 0;
    while (at < keys.size()) {
        const size_t left = keys.size() - at;
        int len = kKeyChunks[0];
        for (int c : kKeyChunks) {
            len = c;
            if (size_t(c) >= left)
                break;
        }
        QString marks;
        marks.reserve(2 * len);
        QVariantList params;
        params.reserve(len);
        for (int i = 0; i < len; ++i) {
            marks += i ? QStringLiteral(",?") : QStringLiteral("?");
            params << keys[std::min(at + size_t(i), keys.size() - 1)];
        }
        run(marks, params);
        at += std::min(left, size_t(len));
    }
}

// The bills of codes in their order, read by their keys in a few statements. A code that is
// no bill ends the list there; *complete tells whether every code was found.
std::vector<Bill> ReadBills(CDbConnection& conn, const KindInfo& info, const QStringList& codes,
                            bool* complete = nullptr)
{
    std::vector<qlonglong> keys;
    keys.reserve(size_t(codes.size()));
    for (const QString& code : codes) {
        const auto key = CodeKey(code);
        // Keys are collected up to the first text that is no code, so keys[i] always belongs to
        // codes[i].
        if (!key)
            break;
        keys.push_back(*key);
    }
    QHash<qlonglong, Bill> found;
    found.reserve(int(keys.size()));
    ForKeyChunks(keys, [&](const QString& marks, const QVariantList& params) {
        CRecordset rs;
        rs.Open(conn,
                T("SELECT ") + info.code + T(", 单据编号, 备注, ") + info.party + T(", ") + info.due + T(", ") +
                    info.paid + T(" FROM ") + info.head + T(" WHERE ") + info.code + T(" IN (") + marks + T(")"),
                params, adOpenStatic, adLockReadOnly);
        for (; !rs.IsEOF(); rs.MoveNext()) {
            Bill b;
            b.key = rs.GetValue(0).toLongLong();
            b.docNo = TextFile::TrimTrailingBlanks(RecordFields::Text(rs, 1));
            b.remark = TextFile::TrimTrailingBlanks(RecordFields::Text(rs, 2));
            b.party = TextFile::TrimTrailingBlanks(RecordFields::Text(rs, 3));
            const QVariant due = rs.GetValue(4), paid = rs.GetValue(5);
            b.due = due.isNull() ? 0.0 : due.toDouble();
            b.paid = paid.isNull() ? 0.0 : paid.toDouble();
            found.insert(b.key, b);
        }
    });
    // The query sets no row order, so the list is rebuilt in the order of the codes. For codes 5,
    // 6, 9 where 6 has no bill, only bill 5 is returned and *complete is false. A code given twice
    // yields its bill twice.
    std::vector<Bill> bills;
    bills.reserve(keys.size());
    for (size_t i = 0; i < keys.size(); ++i) {
        const auto it = found.constFind(keys[i]);
        if (it == found.cend())
            break;
        bills.push_back(*it);
        bills.back().code = codes[int(i)].trimmed();
    }
    if (complete)
        *complete = bills.size() == size_t(codes.size());
    return bills;
}

std::optional<Bill> ReadBill(CDbConnection& conn, const KindInfo& info, const QString& code)
{
    std::vector<Bill> bills = ReadBills(conn, info, {code});
    if (bills.empty())
        return std::nullopt;
    return bills.front();
}

// The first step of a settlement's unit of work beside other saves: locks the bills' headers
// by key and reads them again. A bill another user changed since it was read refuses the
// settlement with nothing written.
void LockUnchanged(CDbConnection& conn, const KindInfo& info, const std::vector<Bill>& bills)
{
    QList<qlonglong> keys;
    QStringList codes;
    for (const Bill& b : bills) {
        keys << b.key;
        codes << b.code;
    }
    // Locking comes before reading: a second read made without the lock could be out of date by
    // the time of the first write.
    DbLockRows(conn, info.head, info.code, keys);
    const std::vector<Bill> again = ReadBills(conn, info, codes);
    // Both reads take the figures from the same fields in the same way, so the doubles can be
    // compared exactly. The remark is compared because WriteOrderLink takes the order code from
    // it.
    bool same = again.size() == bills.size();
    for (size_t i = 0; same && i < bills.size(); ++i)
        same = again[i].key == bills[i].key && again[i].due == bills[i].due && again[i].paid == bills[i].paid
               && again[i].remark == bills[i].remark;
    if (!same)
        throw CDbException(T("请重新选择!"));
}

CSaveOutcome Refuse(const QString& text)
{
    return CSaveOutcome::Refusal(text);
}

QString Fmt(const char* format, double value)
{
    return QString::asprintf(format, DbValues::RoundCents(value));
}

// The format takes the bank name as %s first and the amount second. QString::asprintf reads %s as
// UTF-8, and the temporary byte array lives until the call is over.
QString FmtBank(const char* format, const QString& bank, double value)
{
    return QString::asprintf(format, bank.toUtf8().constData(), DbValues::RoundCents(value));
}

bool BankReady(const Context& ctx)
{
    if (!ctx.bank)
        return true;
    return !ctx.bankName.isEmpty() && IsBankColumn(ctx.bankColumn);
}

const char* const kChooseBank = "请选择一个银行";

// Each settlement calls this once and derives both the day and the time stamp from that value, so
// the two cannot disagree around midnight.
QDateTime Now(const Context& ctx)
{
    return ctx.now.isValid() ? ctx.now : QDateTime::currentDateTime();
}

QString Day(const QDateTime& t)
{
    return t.toString(QStringLiteral("yyyy-MM-dd"));
}

QString Stamp(const QDateTime& t)
{
    return t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// A production-order code named by "[n]" at the start of a sales bill's 备注, n all digits.
std::optional<qlonglong> OrderLink(const QString& remark)
{
    if (!remark.startsWith(QLatin1Char('[')))
        return std::nullopt;
    // For "[12] text" the bracket closes at 3 and the code is 12. A position below 2 means no
    // closing bracket (-1) or nothing between the two (1).
    const int close = remark.indexOf(QLatin1Char(']'));
    if (close < 2)
        return std::nullopt;
    return CodeKey(remark.mid(1, close - 1));
}

// The bill header: paid raised to `paid`, the settlement day in 退货情况.
void WriteHeader(CDbConnection& conn, const KindInfo& info, const Bill& bill, double paid, const QString& day)
{
    conn.Execute(T("UPDATE ") + info.head + T(" SET ") + info.paid + T("=?, 退货情况=? WHERE ") + info.code + T("=?"),
                 {paid, day, bill.key});
}

// A sales bill made from a production order passes its amount due to the order.
void WriteOrderLink(CDbConnection& conn, const KindInfo& info, const Bill& bill)
{
    if (info.kind != Kind::Sales)
        return;
    if (const auto order = OrderLink(bill.remark))
        conn.Execute(T("UPDATE 生产单 SET 已收金额=? WHERE 生产单编码=?"), {bill.due, *order});
}

// Every line of the bills paid in cash; in the production edition the order lines that
// sales lines came from record the payment too.
void MarkLines(CDbConnection& conn, const Context& ctx, const KindInfo& info, const std::vector<Bill>& bills)
{
    std::vector<qlonglong> keys;
    keys.reserve(bills.size());
    for (const Bill& b : bills)
        keys.push_back(b.key);
    if (info.kind == Kind::Sales && !ctx.tradingEdition) {
        // Gathered first and written afterwards, so that no update runs while a recordset is still
        // being read on the same connection.
        std::vector<std::pair<QVariant, QVariant>> links;
        ForKeyChunks(keys, [&](const QString& marks, const QVariantList& params) {
            CRecordset rs;
            rs.Open(conn, T("SELECT 生产单编码, 产品编码 FROM 销货明细 WHERE 销货单编码 IN (") + marks + T(")"), params,
                    adOpenStatic, adLockReadOnly);
            for (; !rs.IsEOF(); rs.MoveNext()) {
                const QVariant order = rs.GetValue(0);
                if (!order.isNull() && !order.toString().trimmed().isEmpty())
                    links.emplace_back(order, rs.GetValue(1));
            }
        });
        for (const auto& [order, product] : links)
            conn.Execute(T("UPDATE 生产明细 SET 收款记录='现金' WHERE 生产单编码=? AND 产品编码=?"), {order, product});
    }
    ForKeyChunks(keys, [&](const QString& marks, const QVariantList& params) {
        conn.Execute(T("UPDATE ") + info.lines + T(" SET 结帐情况='现金' WHERE ") + info.code + T(" IN (") + marks + T(")"),
                     params);
    });
}

void MarkLines(CDbConnection& conn, const Context& ctx, const KindInfo& info, const Bill& bill)
{
    MarkLines(conn, ctx, info, std::vector<Bill>{bill});
}

QString CategoryWord(const KindInfo& info)
{
    return info.kind == Kind::Sales ? T("销货") : T("进货");
}

QString PaymentWay(const Context& ctx)
{
    return ctx.bank ? ctx.bankName : T("现金");
}

CSaveOutcome ShowFailure(const CDbException& e)
{
    return CSaveOutcome::Failure(e.Description());
}

} // namespace

StepHook SetStepHook(StepHook hook)
{
    StepHook old = std::move(Hook());
    Hook() = std::move(hook);
    return old;
}

// The braces follow the field order of KindInfo, so reordering its fields would break all three.
// On an unknown mode the result is false and *info stays as it was; info may be null.
bool KindOfMode(const QString& mode, KindInfo* info)
{
    KindInfo k;
    if (mode == T("销售单查询"))
        k = {Kind::Sales, mode, T("销货单"), T("销货单编码"), T("销货明细"), T("应收金额"), T("已收金额"), T("客户名"),
             RIGHT_SALES_QUERY};
    else if (mode == T("进货单查询"))
        k = {Kind::Purchase, mode, T("进货单"), T("进货单编码"), T("进货明细"), T("应付金额"), T("已付金额"), T("供应商"),
             RIGHT_RECEIPT_QUERY};
    else if (mode == T("外购单查询"))
        k = {Kind::Outsourced, mode, T("外购单"), T("外购单编码"), T("外购明细"), T("应付金额"), T("已付金额"),
             T("供应商"), RIGHT_PURCHASE};
    else
        return false;
    if (info)
        *info = k;
    return true;
}

// Rounds each line to cents before adding, so two lines of 3 times 0.333 give 1.00 + 1.00. A line
// whose price times quantity is 0, as when either is empty, counts with its stored 金额. A text that
// is no code gives 0.
double LineAmountSum(CDbConnection& conn, const KindInfo& info, const QString& code)
{
    const auto key = CodeKey(code);
    if (!key)
        return 0;
    CRecordset rs;
    rs.OpenReadOnly(conn, T("SELECT 单价, 数量, 金额 FROM ") + info.lines + T(" WHERE ") + info.code + T("=?"), {*key});
    double sum = 0;
    for (; !rs.IsEOF(); rs.MoveNext()) {
        const double pq = rs.GetValue(0).toDouble() * rs.GetValue(1).toDouble();
        sum += pq != 0 ? DbValues::RoundCents(pq) : rs.GetValue(2).toDouble();
    }
    return sum;
}

// ---- 结帐 -------------------------------------------------------------------------------------

CSaveOutcome SettleBill(CDbConnection& conn, const Context& ctx, CSaveQuestions& ask, const QString& code,
                        const AmountPrompt& prompt, double* correctedDue)
{
    KindInfo info;
    if (!KindOfMode(ctx.mode, &info))
        return Refuse({});
    if (!HasRight(info.right))
        return Refuse(NoRightText());
    if (!BankReady(ctx))
        return Refuse(T(kChooseBank));
    const QDateTime now = Now(ctx);
    std::optional<Bill> found;
    try {
        found = ReadBill(conn, info, code);
    } catch (const CDbException& e) {
        return ShowFailure(e);
    }
    if (!found) {
        return Refuse(T("请重新选择!"));
    }
    Bill bill = *found;
    const bool sales = info.kind == Kind::Sales;

    // The advance already booked, and the correction of the amount due.
    if (info.kind != Kind::Outsourced && bill.paid > 0) {
        // Yes keeps the stored figures, and so does No to both questions. No and then Yes asks for
        // a new amount due, starting from the sum of the lines: with due 300, paid 100 and lines
        // of 280, accepting 280.00 leaves 180 to settle.
        const bool advance = ask.Confirm(Fmt(sales ? "此单已经预收%.2f元了吗?" : "此单已经预付%.2f元了吗?", bill.paid));
        if (!advance && ask.Confirm(sales ? T("应收金额与实际不符，是否更正？") : T("应付金额与实际不符，是否更正？"))) {
            QString text;
            try {
                text = DbValues::CentsText(LineAmountSum(conn, info, bill.code));
            } catch (const CDbException& e) {
                return ShowFailure(e);
            }
            if (!prompt || !prompt(&text))
                return CSaveOutcome::Stop();
            const auto due = Amount(text);
            if (!due) {
                return Refuse(T("数据中有非法字符!"));
            }
            // An amount due below what was already paid would make the open amount negative.
            if (*due < bill.paid) {
                return Refuse(sales ? T("应收金额不能小于已收金额！") : T("应付金额不能小于已付金额！"));
            }
            try {
                // Runs before the unit of work below is opened, so the corrected amount due is not
                // undone when the operator then declines the settlement; *correctedDue tells the
                // caller of it in that case too.
                conn.Execute(T("UPDATE ") + info.head + T(" SET ") + info.due + T("=? WHERE ") + info.code + T("=?"),
                             {*due, bill.key});
            } catch (const CDbException& e) {
                return ShowFailure(e);
            }
            // The copy must follow the stored value, since LockUnchanged compares it with a new
            // read and would otherwise refuse the settlement.
            bill.due = *due;
            if (correctedDue)
                *correctedDue = *due;
        }
    }

    const double O = bill.Open();
    const QString bankName = ctx.bankName;
    const QString bankColumn = ctx.bankColumn;
    QString confirm;
    if (!ctx.bank)
        confirm = Fmt(sales ? "确实收入%8.2f元吗？" : "确实支付%8.2f元吗？", O);
    else
        confirm = FmtBank(sales ? "确实“%s”入帐%8.2f元吗？" : "确实从“%s”支出%8.2f元吗？", bankName, O);
    if (!ask.Confirm(confirm))
        return CSaveOutcome::Stop();

    try {
        CRowLockedWork work(conn);
        // LockUnchanged must come before the writes, and the bill rows before the totals row. The
        // three settlements share this order; one that took the totals first could wait on another
        // that is waiting on it.
        LockUnchanged(conn, info, {bill});
        WriteHeader(conn, info, bill, bill.due, Day(now));
        WriteOrderLink(conn, info, bill);
        Step("header");
        MarkLines(conn, ctx, info, bill);
        Step("lines");

        // The sign lets one formula serve both directions. Cash 500 and O 200 give 700 for a sale
        // and 300 for a purchase, while 债权 falls or 债务 rises by 200.
        const double sign = sales ? 1.0 : -1.0;
        CJournalWriter journal(conn);
        CJournalTotals totals = journal.LockTotals();
        double cash = totals.Value(T("现金"));
        const double net = totals.Value(T("净资产"));
        double bankBalance = 0;
        if (ctx.bank) {
            // Value and Set are used instead of Move, as the new balance is needed again for the
            // remark of the journal row.
            bankBalance = totals.Value(bankColumn) + sign * O;
            totals.Set(bankColumn, bankBalance);
        } else {
            cash += sign * O;
            totals.Set(T("现金"), cash);
        }
        if (sales)
            totals.Move(T("债权"), -O);
        else
            totals.Move(T("债务"), O);
        totals.Set(T("收支名称"), sales ? T("销售结帐") : T("进货结帐"));
        totals.Set(T("收"), sales ? O : 0.0);
        totals.Set(T("支"), sales ? 0.0 : O);
        totals.Set(T("净资产"), net + sign * O);
        journal.StoreTotals(totals);
        Step("totals");

        CJournalRow row;
        row.date = Stamp(now);
        (sales ? row.income : row.expense) = O;
        row.category = bill.docNo + CategoryWord(info);
        if (sales)
            row.name = T("销售单[") + bill.code + T("](结帐收款)");
        else if (info.kind == Kind::Purchase)
            row.name = T("进货单[") + bill.code + T("](结帐付款)");
        else
            row.name = bill.party + T("(结帐付款)");
        row.payment = PaymentWay(ctx);
        if (ctx.bank) {
            row.moved.push_back({bankColumn, sign * O});
            if (info.kind != Kind::Outsourced)
                row.remark = FmtBank("%s余额:%.2f", bankName, bankBalance);
        }
        // Outsourced rows carry the bill code as remark, since their name holds the party and no
        // code; the balance text is left out for them above.
        if (info.kind == Kind::Outsourced)
            row.remark = bill.code;
        row.cash = cash;
        row.branch = ctx.save.warehouseName;
        row.net = net + sign * O;
        journal.AddRow(row);
        Step("journal");

        // Logged through the same connection before Commit, so the entry belongs to the same unit
        // of work as the settlement.
        WriteOperationLog(conn, ctx.save.user, ctx.mode, T("结帐"));
        work.Commit();
    } catch (const CDbException& e) {
        return ShowFailure(e);
    }
    return CSaveOutcome::Done();
}

// ---- 结全部帐 ---------------------------------------------------------------------------------

CSaveOutcome SettleAll(CDbConnection& conn, const Context& ctx, CSaveQuestions& ask, const QStringList& codes,
                       const QString& dateTo, double balanceBox)
{
    KindInfo info;
    if (!KindOfMode(ctx.mode, &info))
        return Refuse({});
    if (!HasRight(info.right))
        return Refuse(NoRightText());
    if (!ask.Confirm(T("选择全部结帐，财务表中将看不到收支明细，确定吗？")))
        return CSaveOutcome::Stop();
    if (!BankReady(ctx))
        return Refuse(T(kChooseBank));
    if (codes.isEmpty())
        return CSaveOutcome::Stop();
    const QDateTime now = Now(ctx);
    const bool sales = info.kind == Kind::Sales;
    const QString bankColumn = ctx.bankColumn;

    try {
        bool complete = false;
        const std::vector<Bill> bills = ReadBills(conn, info, codes, &complete);
        // One code without a bill refuses the whole run before anything is written; SettlePart, in
        // contrast, goes on with the bills read up to there.
        if (!complete) {
            return Refuse(T("请重新选择!"));
        }

        CRowLockedWork work(conn);
        LockUnchanged(conn, info, bills);
        double total = 0;
        const QString day = Day(now);
        for (const Bill& bill : bills) {
            // Bills open by 200 and 50 give 250. A bill overpaid by 20 lowers the total by 20, and
            // its paid amount is set back to the amount due.
            total += bill.Open();
            WriteOrderLink(conn, info, bill);
            WriteHeader(conn, info, bill, bill.due, day);
        }
        Step("header");
        MarkLines(conn, ctx, info, bills);
        Step("lines");

        const double sign = sales ? 1.0 : -1.0;
        CJournalWriter journal(conn);
        CJournalTotals totals = journal.LockTotals();
        double cash = totals.Value(T("现金"));
        if (ctx.bank) {
            totals.Move(bankColumn, sign * total);
        } else {
            cash += sign * total;
            totals.Set(T("现金"), cash);
        }
        if (sales)
            totals.Move(T("债权"), -total);
        else
            totals.Move(T("债务"), total);
        totals.Set(T("收支名称"), sales ? T("销售结帐") : T("进货结帐"));
        totals.Set(T("收"), sales ? balanceBox : 0.0);
        totals.Set(T("支"), sales ? 0.0 : total);
        journal.StoreTotals(totals);
        Step("totals");

        CJournalRow row;
        row.date = dateTo.trimmed().isEmpty() ? Stamp(now) : dateTo.trimmed();
        (sales ? row.income : row.expense) = total;
        row.category = CategoryWord(info);
        row.name = sales                            ? T("全部销售单(结帐收款)")
                   : info.kind == Kind::Purchase ? T("全部进货单(结帐付款)")
                                                 : T("全部外购单(结帐付款)");
        row.payment = PaymentWay(ctx);
        if (ctx.bank)
            row.moved.push_back({bankColumn, sign * total});
        row.cash = cash;
        // There is a last bill here: codes is not empty and each of them was found.
        row.remark = bills.back().code;
        row.branch = ctx.save.warehouseName;
        row.netMoved = 0.0; // the settlement of all bills leaves the net assets as they were
        journal.AddRow(row);
        Step("journal");

        WriteOperationLog(conn, ctx.save.user, ctx.mode, T("全部结帐"));
        work.Commit();
    } catch (const CDbException& e) {
        return ShowFailure(e);
    }
    return CSaveOutcome::Done();
}

// ---- 结部分帐 ---------------------------------------------------------------------------------

CSaveOutcome SettlePart(CDbConnection& conn, const Context& ctx, CSaveQuestions& ask, const QStringList& codes,
                        const AmountPrompt& prompt)
{
    KindInfo info;
    if (!KindOfMode(ctx.mode, &info))
        return Refuse({});
    if (!HasRight(info.right))
        return Refuse(NoRightText());
    QString text;
    if (!prompt || !prompt(&text))
        return CSaveOutcome::Stop();
    const auto amount = Amount(text);
    if (!amount || *amount <= 0) {
        return Refuse(T("请输入正确的金额！"));
    }
    if (!BankReady(ctx))
        return Refuse(T(kChooseBank));
    const double A = *amount;
    const bool sales = info.kind == Kind::Sales;
    const bool outsourced = info.kind == Kind::Outsourced;
    const QString bankName = ctx.bankName;
    const QString bankColumn = ctx.bankColumn;

    // The current bill and, but for outsourcing, the bills below it up to the first that is
    // not found; bills already settled take no money.
    std::vector<Bill> bills;
    try {
        bills = ReadBills(conn, info, outsourced ? codes.mid(0, 1) : codes);
    } catch (const CDbException& e) {
        return ShowFailure(e);
    }
    if (bills.empty()) {
        return Refuse(T("请重新选择!"));
    }

    if (outsourced) {
        // An outsourced bill must stay partly open here: with 100 open, 99 is accepted, while 100
        // is sent to the full settlement.
        if (!(bills.front().Open() > A)) {
            return Refuse(T("请选择全额结帐!"));
        }
    } else {
        double open = 0;
        // Overpaid bills count as 0, in step with the loop below, which skips them; otherwise the
        // limit would be lower than what the loop can place.
        for (const Bill& b : bills)
            open += std::max(0.0, b.Open());
        // Half a cent of tolerance, since a sum of binary fractions can come out a hair below the
        // amount typed.
        if (A > open + 0.005) {
            return Refuse(Fmt("金额大于未结金额合计%.2f元！", open));
        }
    }
    QString confirm;
    if (sales)
        confirm = ctx.bank ? FmtBank("确实“%s”收入%.2f元吗？", bankName, A) : Fmt("确实收入%8.2f元吗？", A);
    else
        confirm = ctx.bank ? FmtBank("确实从“%s”支付%8.2f元吗？", bankName, A) : Fmt("确实支付%8.2f元吗？", A);
    if (!ask.Confirm(confirm))
        return CSaveOutcome::Stop();

    const QDateTime now = Now(ctx);
    const QString day = Day(now);
    const QString stamp = Stamp(now);
    const double sign = sales ? 1.0 : -1.0;
    const QString way = PaymentWay(ctx);
    const QString branch = ctx.save.warehouseName;

    try {
        CRowLockedWork work(conn);
        LockUnchanged(conn, info, bills);
        CJournalWriter journal(conn);
        // Each journal row moves the bank by its own amount, so that its balance text holds.
        auto moveBank = [&](double amount) {
            if (!ctx.bank)
                return;
            // Locks and reads the totals anew for each amount, because earlier rows of this run
            // may have moved the bank already.
            CJournalTotals totals = journal.LockTotals();
            totals.Move(bankColumn, sign * amount);
            journal.StoreTotals(totals);
        };
        auto post = [&](const Bill& bill, double amount, const QString& remark) {
            moveBank(amount);
            CJournalEntry e;
            e.date = stamp;
            e.category = bill.docNo + (outsourced ? T("外购") : CategoryWord(info));
            if (sales)
                e.name = T("销售单[") + bill.code + T("](结帐收款)");
            else if (!outsourced)
                e.name = T("进货单[") + bill.code + T("](结帐付款)");
            else
                e.name = bill.party + T("外购单[") + bill.code + T("](结帐付款)");
            (sales ? e.income : e.expense) = amount;
            e.payment = way;
            if (ctx.bank) {
                e.bankName = bankName;
                e.bankColumn = bankColumn;
                e.bankAmount = amount;
            }
            e.remark = remark;
            e.branch = branch;
            journal.PostEntry(e);
        };

        // R is what is left to place. With A 150 and bills open by 100 and 80, the first is closed
        // and posted with 100, R falls to 50, and the second gets 50 on top of its paid amount and
        // stays open by 30.
        double R = A;
        const Bill* partial = nullptr;
        for (const Bill& bill : bills) {
            const double O = bill.Open();
            if (O <= 0.005)
                continue;
            const bool inPart = sales || outsourced ? R <= O : R < O;
            if (inPart) {
                WriteHeader(conn, info, bill, bill.paid + R, day);
                // The pointer stays valid because bills is not changed after it was read. The
                // lines of this bill are not marked, and its journal row waits until the totals
                // are stored.
                partial = &bill;
                break;
            }
            WriteHeader(conn, info, bill, bill.due, day);
            Step("header");
            MarkLines(conn, ctx, info, bill);
            Step("lines");
            post(bill, O, bill.code);
            Step("journal");
            R -= O;
            // A remainder under half a cent is rounding noise and must not reach the next bill as
            // a payment.
            if (R < 0.005) {
                R = 0;
                break;
            }
        }
        Step("header");

        // Read after the postings of the loop and stored before the one below, because post may
        // read and store the totals row itself through moveBank. A totals object held across a
        // post could write back an old bank balance.
        CJournalTotals totals = journal.LockTotals();
        if (sales)
            totals.Move(T("债权"), -A);
        else
            totals.Move(T("债务"), A);
        totals.Set(T("收支名称"), sales ? T("销售结帐") : outsourced ? T("外购结帐") : T("进货结帐"));
        totals.Set(T("收"), sales ? A : 0.0);
        totals.Set(T("支"), sales ? 0.0 : A);
        journal.StoreTotals(totals);
        Step("totals");

        // Posts what was left for the last bill, 50 in the example above; when no bill was paid in
        // part there is no such row.
        if (partial)
            post(*partial, R, sales ? QString() : partial->code);
        Step("journal");

        WriteOperationLog(conn, ctx.save.user, ctx.mode, T("结部分帐"));
        work.Commit();
    } catch (const CDbException& e) {
        return ShowFailure(e);
    }
    return CSaveOutcome::Done();
}

} // namespace Settlement
