/*
 * Keeps two tables in step: the journal rows of 收支明细表 and the running balances in the 合计项 row of
 * 收支明细表0. A typical posting joins the caller's unit of work or opens its own, locks and reads the
 * totals row, changes the copy in memory, then stores the changed columns and adds the journal row
 * before it commits. KeepTotals and SendPosting form a second path that sends relative changes
 * without reading the balances first. Rows from a branch are merged by working out from their
 * amounts what each one moves, and a pair of branch and origin key already held is skipped.
 */
#include "save/JournalWriter.h"

#include "core/Utf8.h"
#include "save/BoundWrites.h"
#include "save/BranchChanges.h"

#include "core/Gbk.h"
#include "db/Connection.h"
#include "db/Recordset.h"
#include "db/RowLocks.h"
#include "db/DbValues.h"

#include <QSet>

#include <cmath>

namespace {

// The columns Funds adds up: cash and the five accounts of BankColumns. The two lists must agree,
// because BranchRowMoves takes its accounts from the other one. 债权 and 债务 are in neither, so they
// do not count as funds.
const char* const kFunds[] = {"现金", "活期", "定期", "信用卡", "银行1", "银行2"};

double NumberOf(const QVariant& v)
{
    return v.isNull() ? 0.0 : v.toDouble();
}

QString Stamp(const QDateTime& t)
{
    return t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// A date as typed: with its time when it has one, else with the current time of day.
QString WithTime(const QString& date)
{
    const QDateTime now = QDateTime::currentDateTime();
    if (date.isEmpty())
        return Stamp(now);
    // A colon after the first character means that the text carries a time already, so it is kept
    // as typed. A bare day gets the current time appended, which lets rows of the same day sort in
    // the order they were entered.
    if (date.indexOf(QLatin1Char(':'), 1) > 0)
        return date;
    return date.trimmed() + now.toString(QStringLiteral(" HH:mm:ss"));
}

// A unit of work of the writer's own, only when the caller has none open. A posting locks
// the one row it reads and changes (the totals row), so it runs beside other saves.
class OwnUnit {
public:
    enum Locks { Whole, Rows };
    explicit OwnUnit(CDbConnection& conn, Locks locks = Whole)
    {
        // With work already open neither member is filled, so Commit below does nothing and the
        // caller's own commit decides when the posting becomes final.
        if (conn.InWork())
            return;
        if (locks == Rows)
            m_rows.emplace(conn);
        else
            m_unit.emplace(conn);
    }
    void Commit()
    {
        if (m_unit)
            m_unit->Commit();
        if (m_rows)
            m_rows->Commit();
    }

private:
    std::optional<CUnitOfWork> m_unit;
    std::optional<CRowLockedWork> m_rows;
};

// The values a journal row sets, column by column.
QVector<std::pair<QString, QVariant>> RowValues(const CJournalRow& j)
{
    // The date goes in first and is present for every row, the current time standing in for an
    // empty one; WriteNetDifference relies on that when it takes the front value. Null values and
    // empty texts are left out altogether, so the statement does not name their columns.
    QVector<std::pair<QString, QVariant>> v;
    v.append({T("日期"), j.date.isEmpty() ? Stamp(QDateTime::currentDateTime()) : j.date});
    if (!j.category.isNull())
        v.append({T("收支类别"), j.category});
    if (!j.name.isNull())
        v.append({T("收支名称"), j.name});
    if (!j.income.isNull())
        v.append({T("收"), j.income});
    if (!j.expense.isNull())
        v.append({T("支"), j.expense});
    if (!j.payment.isNull())
        v.append({T("支付方式"), j.payment});
    if (!j.cash.isNull())
        v.append({T("现金"), j.cash});
    for (const auto& [column, amount] : j.moved)
        v.append({column, amount});
    if (!j.net.isNull())
        v.append({T("净资产"), j.net});
    if (!j.remark.isEmpty())
        v.append({T("备注"), j.remark});
    if (!j.branch.isEmpty())
        v.append({T("分店名称"), j.branch});
    if (!j.originKey.isNull() && !j.originKey.toString().isEmpty())
        v.append({T("原编码"), j.originKey});
    return v;
}

// The 分店变动 row of a branch's journal row whose posting moved 净资产 otherwise than its
// amounts say (CJournalRow::netMoved), written beside it.
void WriteNetDifference(CDbConnection& conn, const CJournalRow& j, double netMoved)
{
    if (j.branch.isEmpty())
        return;
    const QVector<std::pair<QString, QVariant>> values = RowValues(j);
    // The row's amounts go through BranchRowMoves, the same rule a merge applies, and only the
    // remainder is recorded. With an income of 100 and no account moves the rule gives 100; if the
    // posting really moved 60, the change written is 60 - 100 = -40, and both together give 60
    // again.
    double rowNet = 0;
    for (const auto& [column, amount] : CJournalWriter::BranchRowMoves([&values](const QString& c) {
             for (const auto& [name, value] : values)
                 if (name == c)
                     return value;
             return QVariant();
         }))
        if (column == T("净资产"))
            rowNet = amount;
    CBranchChange change;
    change.branch = j.branch;
    change.date = values.front().second;
    change.net = netMoved - rowNet;
    change.reason = j.name;
    BranchChanges::Write(conn, change);
}

QString Quoted(const QString& column)
{
    return QLatin1Char('"') + column + QLatin1Char('"');
}

const QString& TotalsSql()
{
    static const QString sql = T("SELECT * FROM 收支明细表0 where 收支类别='合计项'");
    return sql;
}

} // namespace

// ---- CJournalTotals ------------------------------------------------------------------------

CJournalTotals::CJournalTotals(std::unique_ptr<CRecordset> rs) : m_rs(std::move(rs)) {}
// Defaulted here, where CRecordset is a complete type, because the unique_ptr member needs that to
// delete it.
CJournalTotals::CJournalTotals(CJournalTotals&&) noexcept = default;
CJournalTotals& CJournalTotals::operator=(CJournalTotals&&) noexcept = default;
CJournalTotals::~CJournalTotals() = default;

double CJournalTotals::Value(const QString& column) const
{
    return NumberOf(m_rs->GetValue(column));
}

bool CJournalTotals::HasColumn(const QString& column) const
{
    return m_rs->HasField(column);
}

double CJournalTotals::Funds() const
{
    double sum = 0;
    for (const char* c : kFunds)
        sum += Value(T(c));
    return sum;
}

void CJournalTotals::Move(const QString& column, double delta)
{
    // Works on the value in memory, so several moves of one column add up: from 100, moves of +30
    // and -10 leave 120, and StoreTotals writes that one figure.
    Set(column, Value(column) + delta);
}

void CJournalTotals::Set(const QString& column, const QVariant& value)
{
    // Nothing reaches the database here. The column's name is noted once, however often it is set,
    // so that StoreTotals can name it once in its UPDATE.
    m_rs->SetValue(column, value);
    if (!m_changed.contains(column))
        m_changed << column;
}

// ---- CJournalWriter ------------------------------------------------------------------------

CJournalWriter::CJournalWriter(CDbConnection& conn) : m_conn(conn) {}

QString CJournalWriter::MissingTotalsText()
{
    return T("收支明细表0中没有合计项");
}

const QStringList& CJournalWriter::BankColumns()
{
    // The order here is also the order of the account moves that BranchRowMoves returns.
    static const QStringList columns{T("活期"), T("定期"), T("信用卡"), T("银行1"), T("银行2")};
    return columns;
}

bool CJournalWriter::IsFundsColumn(const QString& column)
{
    return column == T("现金") || BankColumns().contains(column);
}

std::optional<CJournalTotals> CJournalWriter::FindTotals(const QList<CRowLockRequest>& together)
{
    if (!m_conn.InWork())
        throw CDbException(T("收支明细只能在一个事务中写入"));
    // The server holds the row until the transaction ends; a file database is locked for
    // writing by the whole transaction already.
    RowTable();
    QList<CRowLockRequest> locks = together;
    // The totals row is asked for in the same call as the caller's rows, after them, so that
    // everything a posting needs is locked together.
    locks << CRowLockRequest{T("收支明细表0"), T("收支编码"), {}, T("收支类别='合计项'")};
    DbLockRowsTogether(m_conn, locks);
    // the shared rows asked by key are written by the caller without a check of their own:
    // one another workstation deleted meanwhile fails the posting here
    for (const CRowLockRequest& r : together)
        if (!r.keys.isEmpty() && !DbHoldsRows(m_conn, r.table, r.keys))
            throw CDbException(RowChangedByOthersText());
    auto rs = std::make_unique<CRecordset>();
    // Read only once the lock is held. StoreTotals writes absolute values back, so balances read
    // earlier could overwrite what another workstation posted in between.
    rs->Open(m_conn, TotalsSql());
    // A missing totals row is not an error at this level: LockTotals throws for it, RoundBalances
    // returns nothing, and ResetTotals creates the row.
    if (rs->IsEOF())
        return std::nullopt;
    return CJournalTotals(std::move(rs));
}

qlonglong CJournalWriter::KeepTotals(const QList<CRowLockRequest>& together)
{
    if (!m_conn.InWork())
        throw CDbException(T("收支明细只能在一个事务中写入"));
    QList<CRowLockRequest> rows = together;
    rows << CRowLockRequest{T("收支明细表0"), T("收支编码"), {}, T("收支类别='合计项'")};
    // The answer is matched to the requests by index: found[i] holds the keys for rows[i], and the
    // totals request, appended last, is read from found.last().
    const QVector<QList<qlonglong>> found = DbKeepRows(m_conn, rows);
    // Every key the caller named must have come back, else the posting fails. A request without
    // keys has nothing to compare and passes.
    for (qsizetype i = 0; i < together.size(); ++i)
        for (const qlonglong key : together[i].keys)
            if (!found[i].contains(key))
                throw CDbException(RowChangedByOthersText());
    if (found.last().isEmpty())
        throw CDbException(MissingTotalsText());
    return found.last().first(); // the first totals row, as the stored order reads it
}

void CJournalWriter::SendPosting(qlonglong totalsKey, const CTotalsPosting& p)
{
    // answers the server owes are settled first, so that these writes go with the commit
    DbSettleCheckedWrites(m_conn);
    QStringList sets;
    QVariantList values;
    // The changes are relative, so the balance need not be known here: a column holding 200 with a
    // move of 50 becomes 250, and one holding NULL becomes 50, because COALESCE reads it as 0.
    for (const auto& [column, amount] : p.moves) {
        sets << Quoted(column) + T("=COALESCE(") + Quoted(column) + T(",0)+?");
        values << amount;
    }
    // These columns only have NULL turned into 0. They bind no value, so the list of values stays
    // in step with the question marks.
    for (const QString& column : p.filled)
        sets << Quoted(column) + T("=COALESCE(") + Quoted(column) + T(",0)");
    // Bound last, as the WHERE placeholder follows those of the SET list.
    values << totalsKey;
    if (!sets.isEmpty())
        m_conn.ExecuteAhead(T("UPDATE 收支明细表0 SET ") + sets.join(QLatin1Char(',')) + T(" WHERE 收支编码=?"), values);
    if (!p.row)
        return;
    QStringList columns, placed;
    values.clear();
    for (const auto& [column, value] : RowValues(*p.row)) {
        // A column that takes its value from the totals row is skipped here and added by the loop
        // below; otherwise the INSERT would name it twice.
        bool fromTotals = false;
        for (const CTotalsValue& t : p.fromTotals)
            fromTotals = fromTotals || t.rowColumn == column;
        if (fromTotals)
            continue;
        columns << Quoted(column);
        placed << T("?");
        values << value;
    }
    // The subselect comes after the UPDATE above and so reads the balance with this posting in it.
    // If 200 was stored and the move is 50, the row gets 250, or 260 when plus is 10. For each
    // column the value of plus is bound before the key, in the order of their placeholders.
    for (const CTotalsValue& t : p.fromTotals) {
        columns << Quoted(t.rowColumn);
        placed << T("(SELECT COALESCE(") + Quoted(t.totalsColumn) + (t.plus ? T(",0)+?") : T(",0)"))
                      + T(" FROM 收支明细表0 WHERE 收支编码=?)");
        if (t.plus)
            values << *t.plus;
        values << totalsKey;
    }
    m_conn.ExecuteAhead(T("INSERT INTO 收支明细表 (") + columns.join(QLatin1Char(',')) + T(") VALUES (")
                            + placed.join(QLatin1Char(',')) + T(")"),
                        values);
    // the posting's own move of 净资产 (none when it names none), against what the row's amounts say
    double netMoved = 0;
    for (const auto& [column, amount] : p.moves)
        if (column == T("净资产"))
            netMoved += amount;
    // A netMoved stated on the row takes precedence over the sum of the moves.
    WriteNetDifference(m_conn, *p.row, p.row->netMoved.value_or(netMoved));
}

CJournalTotals CJournalWriter::LockTotals(const QList<CRowLockRequest>& together)
{
    std::optional<CJournalTotals> totals = FindTotals(together);
    if (!totals)
        throw CDbException(MissingTotalsText());
    return std::move(*totals);
}

void CJournalWriter::StoreTotals(CJournalTotals& totals)
{
    if (totals.m_changed.isEmpty())
        return;
    // The row is locked until the unit of work ends (on a file the whole file is): no other
    // workstation changed it since it was read, so the write needs no check of the values
    // read and no answer before the commit. The values are the row's own, as it converted
    // them for their columns.
    QStringList sets;
    QVariantList values;
    for (const QString& column : std::as_const(totals.m_changed)) {
        sets << QLatin1Char('"') + column + QStringLiteral("\"=?");
        values << totals.m_rs->GetValue(column);
    }
    values << totals.m_rs->GetValue(T("收支编码"));
    BoundWrites::Run(m_conn, T("UPDATE 收支明细表0 SET ") + sets.join(QLatin1Char(',')) + T(" WHERE 收支编码=?"), values,
                     BoundWrites::Answer::Ahead);
    // Emptied so that a later call on the same totals writes only what was set after this one, and
    // sends nothing if there was no further change.
    totals.m_changed.clear();
}

CRecordset& CJournalWriter::RowTable()
{
    // The condition false reads no rows and yields just the columns, which is enough for adding.
    // The recordset is kept for the writer's next rows, and FindTotals calls this ahead of its
    // lock, so a posting usually finds it open when it adds its row.
    if (!m_rows || !m_rows->IsOpen()) {
        m_rows = std::make_shared<CRecordset>();
        m_rows->Open(m_conn, T("SELECT * FROM 收支明细表 where false"));
    }
    return *m_rows;
}

void CJournalWriter::FillRow(CRecordset& row, const CJournalRow& j)
{
    row.AddNew();
    for (const auto& [column, value] : RowValues(j))
        row.SetValue(column, value);
    row.Update();
    // Only a row that states netMoved is compared here; one without it is taken to move net assets
    // as its amounts say. SendPosting, in contrast, makes the comparison for each row it sends.
    if (j.netMoved)
        WriteNetDifference(m_conn, j, *j.netMoved);
}

qlonglong CJournalWriter::AddRow(const CJournalRow& j)
{
    CRecordset& row = RowTable();
    FillRow(row, j);
    // The key is read from the recordset after its Update. SendRow adds the row in the same way
    // for callers that do not need the key.
    return row.GetValue(T("收支编码")).toLongLong();
}

void CJournalWriter::SendRow(const CJournalRow& j)
{
    FillRow(RowTable(), j);
}

// ---- postings ------------------------------------------------------------------------------

void CJournalWriter::PostEntry(const CJournalEntry& e)
{
    OwnUnit unit(m_conn, OwnUnit::Rows);
    CJournalTotals totals = LockTotals();
    double cash = totals.Value(T("现金"));
    const double in = e.income.value_or(0.0);
    const double out = e.expense.value_or(0.0);
    // Net assets move whatever the payment way, while 现金 moves only for a cash payment. An amount
    // that is not given counts as 0 here but stays null in the journal row.
    totals.Set(T("净资产"), totals.Value(T("净资产")) + in - out);
    if (e.payment == T("现金")) {
        cash += in - out;
        totals.Set(T("现金"), cash);
    }
    const bool bank = !e.bankColumn.isEmpty() && e.bankColumn != T("现金");
    // The account's balance is only read, for the text in the remark. The columns this method
    // changes on the totals row are 净资产 and 现金.
    const double balance = bank ? totals.Value(e.bankColumn) : 0.0;
    StoreTotals(totals);

    CJournalRow row;
    row.date = WithTime(e.date);
    row.category = e.category;
    row.name = e.name;
    if (e.income)
        row.income = *e.income;
    if (e.expense)
        row.expense = *e.expense;
    row.payment = e.payment;
    row.cash = cash;
    // Summed from the funds columns after the cash change above, not copied from the 净资产 column,
    // so the two figures have different sources.
    row.net = DbValues::RoundCents(totals.Funds());
    row.remark = e.remark;
    if (bank && e.bankAmount) {
        // The sign follows the direction, so that BranchRowMoves can tell the account's part from
        // cash. An expense of 80 paid from an account is recorded as -80: cash then works out as 0
        // - 80 - (-80) = 0, and net assets as -80.
        row.moved.push_back({e.bankColumn, e.expense ? -*e.bankAmount : *e.bankAmount});
        // The account's balance is put in front of the typed remark. asprintf reads %s as UTF-8,
        // hence the conversions.
        row.remark = QString::asprintf("%s余额：%.2f,%s", e.bankName.toUtf8().constData(), DbValues::RoundCents(balance),
                                       e.remark.toUtf8().constData());
    }
    row.branch = e.branch;
    row.originKey = e.originKey;
    SendRow(row);
    unit.Commit();
}

CJournalBalances CJournalWriter::PostCashBook(const CCashBookEntry& e)
{
    OwnUnit unit(m_conn, OwnUnit::Rows);
    CJournalTotals totals = LockTotals();
    const QString cashCol = T("现金");
    const bool both = e.kind == CCashBookEntry::Both;
    const double a = e.amount, b = both ? e.amount2 : 0.0;
    // The signed amount of the first side: an expense of 30 gives -30, the other kinds keep the
    // amount as it is. For Both, a is the side coming in and b the side going out.
    const double s = e.kind == CCashBookEntry::Expense ? -a : a;
    const double oldCash = totals.Value(cashCol);
    const double oldNet = totals.Value(T("净资产"));
    const QString colP = e.payColumn.isEmpty() ? cashCol : e.payColumn;
    const QString colS = e.spendColumn.isEmpty() ? cashCol : e.spendColumn;
    // Only a one-sided entry can be a loan: 0 moves 债权 and 1 moves 债务. Other values make it a
    // plain entry.
    const bool loan = !both && (e.loan == 0 || e.loan == 1);

    // the account notes, from the balances before the posting
    QStringList notes;
    if (!e.note.isEmpty())
        notes << e.note;
    // The note gives the balance as it will be after the posting, though the totals are not moved
    // yet: an expense of 30 from an account holding 100 is noted as 70.
    if (e.payWay != cashCol)
        notes << e.payWay + T("余额:") + DbValues::PlainCentsText(totals.Value(colP) + s);
    if (both && e.spendWay != cashCol)
        notes << e.spendWay + T("余额:") + DbValues::PlainCentsText(totals.Value(colS) - b);

    // the net assets move from the locked row's (never from a balance a screen showed: another
    // workstation may have posted since)
    double netAfter = oldNet;
    // A loan leaves net assets alone, since 债权 or 债务 takes the opposite move. Lending 500 in cash
    // is an expense with s = -500: 现金 falls by 500 and 债权 rises by 500. Borrowing 500 raises the
    // funds and moves 债务 by -500.
    if (!both && !loan)
        netAfter += s;
    else if (both)
        netAfter += a - b;

    CJournalRow row;
    row.date = WithTime(e.date);
    row.category = e.category;
    row.name = e.name;
    row.payment = e.payWay;
    // The limit counts bytes in GBK, where a Chinese character takes two. The typed note stands
    // first, so a long one pushes the balance notes out.
    row.remark = Gbk::LeftBytes(notes.join(QLatin1Char(',')), 50);
    row.net = netAfter;
    if (!both) {
        if (e.kind == CCashBookEntry::Income)
            row.income = a;
        else
            row.expense = a;
        // The row's cash is the balance after the posting, not the amount moved. When an account
        // pays, cash stays as it was and the amount goes under the account's column instead.
        if (colP == cashCol) {
            row.cash = oldCash + s;
        } else {
            row.cash = oldCash;
            row.moved.push_back({colP, s});
        }
        if (e.loan == 0)
            row.moved.push_back({T("债权"), -s});
        else if (e.loan == 1)
            row.moved.push_back({T("债务"), -s});
        totals.Move(colP, s);
        // The totals row also carries the particulars of this entry beside its balances. A signed
        // amount of -30 is stored as 收 0 and 支 30.
        totals.Set(T("日期"), e.date);
        totals.Set(T("收支名称"), T("增加收支"));
        totals.Set(T("收"), s > 0 ? s : 0.0);
        totals.Set(T("支"), s > 0 ? 0.0 : -s);
        totals.Set(T("净资产"), netAfter);
        if (e.loan == 0)
            totals.Move(T("债权"), -s);
        else if (e.loan == 1)
            totals.Move(T("债务"), -s);
    } else {
        // Equal sides are a plain shift between accounts and count as neither income nor expense:
        // 200 against 200 is recorded as 0 and 0, while 200 against 150 keeps both figures.
        row.income = a == b ? 0.0 : a;
        row.expense = a == b ? 0.0 : b;
        // Both sides on one account, and not marked as a transfer, become one move of the
        // difference: 200 in and 150 out move the column by 50.
        if (colP == colS && !e.transfer) {
            const double d = DbValues::RoundCents(a - b);
            if (colP == cashCol) {
                row.cash = DbValues::RoundCents(oldCash + d);
            } else {
                row.moved.push_back({colP, d});
                row.cash = oldCash;
            }
            totals.Move(colP, d);
        } else {
            // Each side goes either into the cash balance or into the moves of its account. Taking
            // 300 from 活期 into cash raises cash by 300 and records 活期 as -300, and the totals get
            // the same two moves.
            double cash = oldCash;
            if (colP == cashCol)
                cash += a;
            else
                row.moved.push_back({colP, a});
            if (colS == cashCol)
                cash -= b;
            else
                row.moved.push_back({colS, -b});
            row.cash = cash;
            // The payment way set earlier names the incoming side. When the outgoing side is an
            // account it is named instead, or both are, joined by an arrow and cut to 10 bytes in
            // GBK. With cash going out the earlier text stays.
            if (colS != cashCol)
                row.payment = colP != cashCol ? Gbk::LeftBytes(e.spendWay + T("->") + e.payWay, 10) : e.spendWay;
            row.net = oldNet + a - b;
            totals.Move(colP, a);
            totals.Move(colS, -b);
        }
        totals.Set(T("净资产"), netAfter);
    }
    SendRow(row);
    StoreTotals(totals);

    CJournalBalances out;
    out.cash = DbValues::RoundCents(totals.Value(cashCol));
    out.card = DbValues::RoundCents(totals.Value(T("信用卡")));
    out.demand = DbValues::RoundCents(totals.Value(T("活期")));
    out.fixed = DbValues::RoundCents(totals.Value(T("定期")));
    out.claims = DbValues::RoundCents(totals.Value(T("债权")));
    out.debts = DbValues::RoundCents(totals.Value(T("债务")));
    out.bank1 = totals.Value(T("银行1"));
    out.bank2 = totals.Value(T("银行2"));
    // The net figure handed back is the sum of the six funds, whereas the 净资产 column was moved
    // from its own stored value.
    out.net = DbValues::RoundCents(out.bank2 + out.fixed + out.cash + out.card + out.bank1 + out.demand);
    unit.Commit();
    return out;
}

// ---- the finance and administration screens ----------------------------------------------

bool CJournalWriter::EditRowTexts(qlonglong key, const QString& date, const QString& category, const QString& name,
                                  const QString& remark)
{
    OwnUnit unit(m_conn);
    CRecordset row;
    row.Open(m_conn, T("SELECT * FROM 收支明细表 WHERE 收支编码=?"), {key});
    if (row.IsEOF())
        return false;
    // A blank date keeps the stored one, because a journal row is ordered and cleared by it. The
    // three texts differ: an empty one is stored as NULL.
    if (!date.trimmed().isEmpty())
        row.SetValue(T("日期"), date.trimmed());
    auto text = [](const QString& t) { return t.isEmpty() ? QVariant() : QVariant(t); };
    row.SetValue(T("收支类别"), text(category));
    row.SetValue(T("收支名称"), text(name));
    row.SetValue(T("备注"), text(remark));
    row.Update();
    unit.Commit();
    return true;
}

CJournalWriter::EditResult CJournalWriter::EditRowFields(qlonglong key, const QVector<FieldEdit>& edits)
{
    // Amounts are barred because the totals row is not touched here, and a changed amount would no
    // longer agree with the balances. The check runs before any work is opened, so a forbidden
    // column fails the call with nothing read or written.
    static const QStringList editable = {T("日期"), T("收支类别"), T("收支名称"), T("备注")};
    for (const FieldEdit& e : edits)
        if (!editable.contains(e.column))
            throw CDbException(T("收支明细的") + e.column + T("不能在此修改"));
    OwnUnit unit(m_conn);
    CRecordset row;
    row.Open(m_conn, T("SELECT * FROM 收支明细表 WHERE 收支编码=?"), {key});
    if (row.IsEOF())
        return EditResult::Gone;
    // All expected values are compared before the first one is set, so the edits go in together or
    // not at all. Null matches only null: an expected empty text against a stored NULL counts as
    // changed. Other values are compared by their text.
    for (const FieldEdit& e : edits) {
        const QVariant now = row.GetValue(e.column);
        const bool same = (now.isNull() && e.expected.isNull()) ||
                          (!now.isNull() && !e.expected.isNull() && now.toString() == e.expected.toString());
        if (!same)
            return EditResult::Changed;
    }
    for (const FieldEdit& e : edits)
        row.SetValue(e.column, e.value);
    row.Update();
    unit.Commit();
    return EditResult::Done;
}

bool CJournalWriter::DeleteRow(qlonglong key)
{
    // The test for NULL is needed because a comparison with NULL is not true in SQL, and a row
    // without a category could otherwise not be deleted. The balances stay as they are.
    return m_conn.Execute(T("DELETE FROM 收支明细表 WHERE 收支编码=? AND (收支类别 IS NULL OR 收支类别<>'合计项')"),
                          {key}) > 0;
}

bool CJournalWriter::FillOriginKey(qlonglong key)
{
    // Only an empty or zero origin key is filled, so a key already given, such as one brought from
    // a branch, is kept, and a second call for the same row returns false.
    return m_conn.Execute(T("UPDATE 收支明细表 SET 原编码=收支编码 WHERE 收支编码=? AND (原编码 IS NULL OR 原编码=0)"),
                          {key}) > 0;
}

std::optional<CJournalBalances> CJournalWriter::RoundBalances()
{
    OwnUnit unit(m_conn, OwnUnit::Rows);
    std::optional<CJournalTotals> totals = FindTotals();
    if (!totals)
        return std::nullopt;
    CJournalBalances out;
    const std::pair<const char*, double*> columns[] = {
        {"现金", &out.cash},   {"信用卡", &out.card},  {"活期", &out.demand}, {"定期", &out.fixed},
        {"债权", &out.claims}, {"债务", &out.debts}, {"银行1", &out.bank1}, {"银行2", &out.bank2},
    };
    // Each balance is rounded by itself first and net assets are then built from the rounded
    // funds, without 债权 and 债务. This replaces the running 净资产 figure, so the stored columns and
    // the result returned agree.
    for (const auto& [column, value] : columns) {
        *value = DbValues::RoundCents(totals->Value(T(column)));
        totals->Set(T(column), *value);
    }
    out.net = DbValues::RoundCents(out.bank2 + out.bank1 + out.card + out.cash + out.demand + out.fixed);
    totals->Set(T("净资产"), out.net);
    StoreTotals(*totals);
    unit.Commit();
    return out;
}

CJournalBalances CJournalWriter::SetBalancesByHand(const CTypedBalances& typed)
{
    OwnUnit unit(m_conn, OwnUnit::Rows);
    CJournalTotals totals = LockTotals();
    // the cash as stored now, under the lock: the change recorded is the change made
    const double oldCash = totals.Value(T("现金"));
    CJournalBalances out;
    const std::pair<const char*, std::pair<const std::optional<double>*, double*>> balances[] = {
        {"现金", {&typed.cash, &out.cash}},     {"活期", {&typed.demand, &out.demand}}, {"定期", {&typed.fixed, &out.fixed}},
        {"信用卡", {&typed.card, &out.card}},   {"债权", {&typed.claims, &out.claims}}, {"债务", {&typed.debts, &out.debts}},
        {"银行1", {&typed.bank1, &out.bank1}},  {"银行2", {&typed.bank2, &out.bank2}},
    };
    totals.Set(T("收支名称"), T("更正"));
    totals.Set(T("支付方式"), T("现金"));
    totals.Set(T("收"), 0.0);
    totals.Set(T("支"), 0.0);
    for (const auto& [column, value] : balances) {
        // a balance not typed keeps the stored one
        *value.second = value.first->has_value() ? **value.first : totals.Value(T(column));
        totals.Set(T(column), *value.second);
    }
    out.net = out.bank2 + out.bank1 + out.card + out.demand + out.fixed + out.cash;
    totals.Set(T("净资产"), out.net);
    StoreTotals(totals);
    // The balances are stored in any case, but a journal row is added only when cash changed by at
    // least one whole unit: from 100.00 to 100.90 truncates to 0 and adds none, to 101.00 adds
    // one.
    if (std::trunc(out.cash - oldCash) != 0) {
        CJournalRow row;
        row.date = Stamp(QDateTime::currentDateTime());
        row.category = T("手动修改");
        row.name = QString::asprintf("现金从%.2f变为%.2f", DbValues::RoundCents(oldCash), DbValues::RoundCents(out.cash));
        row.payment = T("现金");
        row.cash = out.cash;
        SendRow(row);
    }
    unit.Commit();
    return out;
}

bool CJournalWriter::MergeBranchRow(const QHash<QString, QVariant>& fields)
{
    // The origin key together with the branch name identifies a branch's row. Without it a
    // repeated merge could not be recognized and would move the balances again.
    const QVariant origin = fields.value(T("原编码"));
    if (origin.isNull() || origin.toString().trimmed().isEmpty())
        throw CDbException(T("分店的收支明细没有原编码"));
    const QVariant branch = fields.value(T("分店名称"));
    OwnUnit unit(m_conn);
    // An equality test does not match NULL, so a row without a branch name needs a statement of
    // its own, with one parameter fewer.
    const QString held = branch.isNull() || branch.toString().isEmpty()
                             ? T("SELECT COUNT(*) FROM 收支明细表 WHERE 分店名称 IS NULL AND 原编码=?")
                             : T("SELECT COUNT(*) FROM 收支明细表 WHERE 分店名称=? AND 原编码=?");
    const QVariantList params = branch.isNull() || branch.toString().isEmpty() ? QVariantList{origin}
                                                                               : QVariantList{branch, origin};
    if (m_conn.QueryValue(held, params).toInt() > 0)
        return false;

    CJournalTotals totals = LockTotals();
    for (const auto& [column, amount] : BranchRowMoves([&fields](const QString& c) { return fields.value(c); }))
        totals.Move(column, amount);
    StoreTotals(totals);

    CRecordset row;
    row.Open(m_conn, T("SELECT * FROM 收支明细表 where false"));
    row.AddNew();
    // Fields are matched by name, and those the table does not have are ignored. The automatic
    // number is left out so that the merged row gets a key of this table; the branch's key lives
    // on in 原编码.
    for (int i = 0; i < row.GetFieldCount(); ++i) {
        const CDbField& f = row.GetField(i);
        if (f.autoNumber || !fields.contains(f.name))
            continue;
        row.SetValue(i, fields.value(f.name));
    }
    // This replaces the cash balance copied from the branch with the one here after the move; it
    // must follow both the moves and the copying loop.
    row.SetValue(T("现金"), totals.Value(T("现金")));
    row.Update();
    unit.Commit();
    return true;
}

int CJournalWriter::MergeBranchRows(const QVector<QVector<QVariant>>& rows)
{
    const QVector<CDbField>& columns = m_conn.Columns(T("收支明细表"));
    auto at = [&columns](const QString& name) {
        for (int i = 0; i < columns.size(); ++i)
            if (columns[i].name == name)
                return i;
        throw CDbException(T("收支明细表没有字段“%1”").arg(name));
    };
    const int branchAt = at(T("分店名称")), originAt = at(T("原编码"));
    // Rows hold their values in the table's column order; a row shorter than that reads as null
    // for the rest.
    auto value = [](const QVector<QVariant>& row, int i) { return i < row.size() ? row[i] : QVariant(); };
    auto originOf = [&](const QVector<QVariant>& row, bool* ok) {
        return value(row, originAt).toString().trimmed().toLongLong(ok);
    };
    // The whole batch is checked before any work is opened, so a single row without a whole-number
    // origin key stops the merge before anything is written.
    for (const QVector<QVariant>& row : rows) {
        bool ok = false;
        originOf(row, &ok);
        if (!ok)
            throw CDbException(T("分店的收支明细没有原编码"));
    }
    if (rows.isEmpty())
        return 0;

    OwnUnit unit(m_conn);
    // the pairs held already, for each branch of the rows
    QHash<QString, QSet<qlonglong>> held;
    // One query per distinct branch, instead of one per row. NULL and empty branch names both
    // become the empty key and are read together.
    for (const QVector<QVariant>& row : rows) {
        const QString branch = value(row, branchAt).toString();
        if (held.contains(branch))
            continue;
        QSet<qlonglong>& keys = held[branch];
        CRecordset rs;
        if (branch.isEmpty())
            rs.Open(m_conn, T("SELECT 原编码 FROM 收支明细表 WHERE (分店名称 IS NULL OR 分店名称='') AND 原编码 IS NOT NULL"));
        else
            rs.Open(m_conn, T("SELECT 原编码 FROM 收支明细表 WHERE 分店名称=? AND 原编码 IS NOT NULL"), {branch});
        for (; !rs.IsEOF(); rs.MoveNext())
            keys.insert(rs.GetValue(0).toLongLong());
    }

    QVector<QVector<QVariant>> added;
    for (const QVector<QVariant>& row : rows) {
        bool ok = false;
        const qlonglong origin = originOf(row, &ok);
        QSet<qlonglong>& keys = held[value(row, branchAt).toString()];
        if (keys.contains(origin))
            continue;
        // Adding the key at once also catches repeats within the batch. With 7 already held, rows
        // with the keys 5, 5 and 7 add one row, and the result is 1.
        keys.insert(origin);
        added << row;
    }
    if (!added.isEmpty())
        AddBranchRows(added);
    unit.Commit();
    return int(added.size());
}

// The 现金 column of a journal row is a balance, so the cash moved has to be derived: income less
// expense less what the accounts took. With no income or expense and 活期 at -300, cash is 0 - 0 -
// (-300) = +300 and net assets do not move. 债权 and 债务 are passed on with their own amounts and do
// not enter the net figure.
QVector<std::pair<QString, double>> CJournalWriter::BranchRowMoves(
    const std::function<QVariant(const QString&)>& value)
{
    QVector<std::pair<QString, double>> moves;
    double banks = 0;
    for (const QString& column : BankColumns()) {
        const double amount = NumberOf(value(column));
        banks += amount;
        moves.append({column, amount});
    }
    for (const char* column : {"债权", "债务"})
        moves.append({T(column), NumberOf(value(T(column)))});
    // A row on credit moves no cash whatever its income or expense says; amounts under the account
    // columns still count.
    const bool credit = value(T("支付方式")).toString().trimmed() == T("赊帐");
    const double cash = credit ? 0.0 : NumberOf(value(T("收"))) - NumberOf(value(T("支"))) - banks;
    moves.prepend({T("现金"), cash});
    // net assets by what the row moved in cash and the bank accounts together; a posting that
    // moved them otherwise wrote the difference into 分店变动 (CJournalRow::netMoved)
    moves.append({T("净资产"), cash + banks});
    return moves;
}

void CJournalWriter::MoveNetAssets(double amount)
{
    // Refused outside a unit of work because this method commits nothing itself; the change
    // becomes final with the caller's transaction.
    if (!m_conn.InWork())
        throw CDbException(T("收支明细只能在一个事务中写入"));
    CJournalTotals totals = LockTotals();
    totals.Move(T("净资产"), amount);
    StoreTotals(totals);
}

void CJournalWriter::AddBranchRows(const QVector<QVector<QVariant>>& rows)
{
    if (rows.isEmpty())
        return;
    // Repeated rows are not looked for here; MergeBranchRows filters them before it calls.
    if (!m_conn.InWork())
        throw CDbException(T("收支明细只能在一个事务中写入"));
    const QVector<CDbField>& columns = m_conn.Columns(T("收支明细表"));
    QHash<QString, int> at;
    QStringList names;
    for (int i = 0; i < columns.size(); ++i) {
        at.insert(columns[i].name, i);
        // The first column is left out of the insert, and the loop that gathers the values starts
        // at 1 as well, which keeps names and values aligned.
        if (i > 0)
            names << columns[i].name;
    }
    const int cashAt = at.value(T("现金"), -1);
    // Covers both a missing column (-1) and one in first place, which the insert would leave out.
    if (cashAt < 1)
        throw CDbException(T("收支明细表没有字段“现金”"));
    CJournalTotals totals = LockTotals();
    QList<QVariantList> values;
    values.reserve(rows.size());
    for (const QVector<QVariant>& row : rows) {
        const auto field = [&](const QString& c) {
            const int i = at.value(c, -1);
            return i >= 0 && i < row.size() ? row[i] : QVariant();
        };
        // The moves come before the row's values are gathered, so each row carries the cash
        // balance as of itself. From 100, rows moving +20 and -5 get 120 and 115, and the totals
        // row is stored once, with 115.
        for (const auto& [column, amount] : BranchRowMoves(field))
            totals.Move(column, amount);
        QVariantList v;
        v.reserve(names.size());
        for (int i = 1; i < columns.size(); ++i)
            v << (i == cashAt ? QVariant(totals.Value(T("现金"))) : i < row.size() ? row[i] : QVariant());
        values << std::move(v);
    }
    StoreTotals(totals);
    BoundWrites::AddRows(m_conn, T("收支明细表"), names, values, BoundWrites::Answer::Ahead);
}

// ---- clearing and carry-forward ----------------------------------------------------------

void CJournalWriter::DeleteAllRows()
{
    // Clears the journal only; the balances live in the other table and are set to zero by
    // ResetTotals.
    m_conn.Execute(T("DELETE FROM 收支明细表"));
}

void CJournalWriter::ResetTotals()
{
    OwnUnit unit(m_conn);
    std::optional<CJournalTotals> found = FindTotals();
    CRecordset fresh;
    CRecordset* rs = nullptr;
    // A totals row already there is reused under its lock, otherwise a new one is begun. Update is
    // called on the recordset directly, since StoreTotals can only change an existing row.
    if (found) {
        rs = found->m_rs.get();
    } else {
        fresh.Open(m_conn, T("SELECT * FROM 收支明细表0 where false"));
        fresh.AddNew();
        rs = &fresh;
    }
    // The category is what FindTotals looks the row up by, so a new row must carry it to be found
    // by later postings.
    rs->SetValue(T("收支类别"), T("合计项"));
    rs->SetValue(T("收支名称"), T("初始化"));
    rs->SetValue(T("收"), 0.0);
    rs->SetValue(T("支"), 0.0);
    rs->SetValue(T("支付方式"), T("现金"));
    for (const char* column : {"现金", "信用卡", "活期", "定期", "债权", "债务", "净资产"})
        rs->SetValue(T(column), 0.0);
    rs->SetValue(T("备注"), T(" "));
    rs->SetValue(T("银行1"), 0.0);
    rs->SetValue(T("银行2"), 0.0);
    rs->Update();
    unit.Commit();
}

int CJournalWriter::DeleteRowsBefore(const QDateTime& cutoff)
{
    // A row dated exactly at the cutoff stays. The balances are not changed, so they still include
    // the amounts of the rows removed.
    return m_conn.Execute(T("DELETE FROM 收支明细表 WHERE 收支类别<>'合计项' AND 日期<?"), {cutoff});
}
