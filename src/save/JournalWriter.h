#pragma once
// The one writer of the finance journal: the rows of 收支明细表 and the totals row of
// 收支明细表0 (the row whose 收支类别 is '合计项', which holds the current balances of cash,
// the five bank accounts, claims, debts (kept negative) and the net assets).
//
// Every posting reads the totals row locked (no other workstation changes it until the
// unit of work ends), moves its balances, stores it and adds its journal rows with the
// balances after the change. A posting runs inside the caller's unit of work; the
// operations that are one posting by themselves open one of their own only when none is
// open. Without a totals row every posting is refused with MissingTotalsText() (a
// CDbException) before anything is written: only the clearing of the business data
// makes a new totals row.
//
// Reading the journal (lists, sums, the balances shown) is plain SELECT anywhere; writing
// it is only here.

#include "db/RowLocks.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class CDbConnection;
class CRecordset;

// The totals row as read for one posting. Values are read and set by column name; a null
// balance reads as 0. Changes are kept until CJournalWriter::StoreTotals.
class CJournalTotals {
public:
    CJournalTotals(CJournalTotals&&) noexcept;
    CJournalTotals& operator=(CJournalTotals&&) noexcept;
    ~CJournalTotals();

    // A balance (现金, 活期, 定期, 信用卡, 银行1, 银行2, 债权, 债务, 净资产); 0 when null.
    double Value(const QString& column) const;
    bool HasColumn(const QString& column) const;
    // Cash plus the five bank accounts (claims and debts are not funds).
    double Funds() const;
    // column = its value + delta.
    void Move(const QString& column, double delta);
    // Any column of the row: a balance, or 日期, 收支名称, 收, 支, 支付方式, 备注.
    void Set(const QString& column, const QVariant& value);

private:
    friend class CJournalWriter;
    explicit CJournalTotals(std::unique_ptr<CRecordset> rs);
    std::unique_ptr<CRecordset> m_rs;
    QStringList m_changed; // the columns set since the row was read or last stored
};

// One journal row. Only what is set is written; the rest stays empty.
struct CJournalRow {
    QString date; // stored date text; empty: now ("yyyy-MM-dd HH:mm:ss")
    QString category, name, payment;
    QVariant income, expense; // 收, 支
    QVariant cash;            // 现金: the cash balance after the row
    QVariant net;             // 净资产
    // amounts the row moves: 活期, 定期, 信用卡, 银行1, 银行2, 债权, 债务
    QVector<std::pair<QString, double>> moved;
    QString remark, branch;
    QVariant originKey; // 原编码
    // What the posting moved in the totals' 净资产 when the row's own amounts do not say it
    // (CJournalWriter::BranchRowMoves): a row of a branch then has a 分店变动 row of the
    // difference written beside it, so that the head office moves its net assets as the
    // posting did. Empty: as the row's amounts say.
    std::optional<double> netMoved;
};

// A balance of a journal row taken from the totals row after a posting's moves: the totals
// column (a null balance counts as 0), plus an amount when one is given.
struct CTotalsValue {
    QString rowColumn, totalsColumn;
    std::optional<double> plus;
};

// A posting whose balances the server moves itself (CJournalWriter::SendPosting): the
// totals row is read by no one, so it is held only from that statement to the commit.
struct CTotalsPosting {
    QVector<std::pair<QString, double>> moves; // totals column += amount (a null balance counts as 0)
    QStringList filled;                        // totals columns whose null balance becomes 0
    std::optional<CJournalRow> row;            // the journal row: its values as set, and
    QVector<CTotalsValue> fromTotals;          // these balances from the totals after the moves
};

// A posting of the application's routine: the totals' cash (when paid in cash) and net
// assets move by income − expense; the row shows the cash after it and, as its net
// assets, the funds after it brought to cents. A bank account named by its column also
// gets the amount (negative for an expense) in the row and its balance in the remark; the
// caller moves that account's balance itself.
struct CJournalEntry {
    QString date; // empty: now; a day without a time of day gets the current time
    QString category, name;
    std::optional<double> income, expense; // empty amounts stay empty in the row
    QString payment;                       // "现金" moves the cash balance
    QString bankName, bankColumn;          // the account display name and its column (empty: none)
    std::optional<double> bankAmount;
    QString remark, branch;
    QVariant originKey;
};

// One posting of the cash book: income, expense, both (two accounts) or a transfer
// between accounts, optionally a loan.
struct CCashBookEntry {
    enum Kind { Income = 0, Expense = 1, Both = 2 };
    Kind kind = Income;
    bool transfer = false;        // a transfer between accounts (kind Both, equal amounts)
    int loan = -1;                // Income or Expense under 借款: 0 claims, 1 debts, -1 none
    QString payWay, spendWay;     // account display names: the one paid into (out of for
                                  // Expense) and, for Both, the one paid from
    QString payColumn, spendColumn; // their columns (现金, 活期 …)
    double amount = 0, amount2 = 0; // a, and b for Both
    QString date;                 // as typed; a day without ":" gets the current time
    QString category, name, note;
};

// The balances of the totals row after a posting or a correction.
struct CJournalBalances {
    double cash = 0, demand = 0, fixed = 0, card = 0, bank1 = 0, bank2 = 0, claims = 0, debts = 0;
    double net = 0; // the funds: the six accounts (set by the writer)
};

// The balances the administrator typed for the manual correction; one not typed (left as
// the screen showed it) keeps the balance stored when the correction runs.
struct CTypedBalances {
    std::optional<double> cash, demand, fixed, card, bank1, bank2, claims, debts;
};

class CJournalWriter {
public:
    explicit CJournalWriter(CDbConnection& conn);

    // The refusal of every posting when the totals row is missing.
    static QString MissingTotalsText();
    // The journal columns of the five bank accounts in display-name order.
    static const QStringList& BankColumns();
    // 现金 and the five bank columns.
    static bool IsFundsColumn(const QString& column);

    // ---- building blocks of a posting (a unit of work must be open) ---------------------
    // The totals row, locked until the unit of work ends. Throws MissingTotalsText().
    // together: other rows the postings share (a sale's salespeople), locked just before it
    // in the same round trip, so that they are held no longer than the totals row; a row of
    // them asked by key that is not there (deleted meanwhile) fails with
    // RowChangedByOthersText(), so that the caller's writes to them need no check.
    CJournalTotals LockTotals(const QList<CRowLockRequest>& together = {});
    // The same, or nothing when there is no totals row.
    std::optional<CJournalTotals> FindTotals(const QList<CRowLockRequest>& together = {});
    // The totals row kept there (not locked) until the unit of work ends, with other rows the
    // postings share (as LockTotals; a row of them asked by key that is not there fails with
    // RowChangedByOthersText()), in one round trip; returns the totals row's key for
    // SendPosting. Throws MissingTotalsText().
    qlonglong KeepTotals(const QList<CRowLockRequest>& together = {});
    // Moves the totals row's balances and adds the posting's journal row with the balances
    // after the moves, each by a statement of its own on the row of totalsKey (KeepTotals),
    // sent without waiting for an answer: on a server they go with the commit, so the totals
    // row is locked by this unit of work from that moment on only. Send it last, after every
    // other write of the save that changes a shared row (see RowLocks.h).
    void SendPosting(qlonglong totalsKey, const CTotalsPosting& posting);
    // Stores what was set on the totals row. The row is held locked, so the write is sent
    // without waiting for its answer: on a server it goes with the commit.
    void StoreTotals(CJournalTotals& totals);
    // Adds one journal row; returns its 收支编码.
    qlonglong AddRow(const CJournalRow& row);
    // The same without waiting for its key: on a server the row goes with the next
    // statement that waits (at the latest the commit), and a failure throws there.
    void SendRow(const CJournalRow& row);

    // ---- postings ------------------------------------------------------------------------
    // The application's posting routine (order advances, partial settlements).
    void PostEntry(const CJournalEntry& entry);
    // A posting of the cash book (income, expense, loans, deposits, withdrawals,
    // transfers). The row's and the totals' net assets move from the locked totals row's
    // 净资产 (not from a value a screen showed). Returns the totals afterwards (for the
    // screen's boxes; net the six accounts).
    CJournalBalances PostCashBook(const CCashBookEntry& entry);

    // ---- the finance and administration screens ------------------------------------------
    // Writes a row's texts back (日期, 收支类别, 收支名称, 备注); false when the row is gone.
    bool EditRowTexts(qlonglong key, const QString& date, const QString& category, const QString& name,
                      const QString& remark);
    // Writes edited texts of one row (日期, 收支类别, 收支名称, 备注 only), each with the value
    // the screen read before the edit: when another workstation changed one of those fields
    // meanwhile nothing of the row is written (Changed). Gone when the row was deleted.
    struct FieldEdit {
        QString column;
        QVariant expected; // the stored value as read when the row was listed
        QVariant value;    // the new value (a date as its stored text); null empties the field
    };
    enum class EditResult { Done, Gone, Changed };
    EditResult EditRowFields(qlonglong key, const QVector<FieldEdit>& edits);
    // Deletes one row; the balances are not changed. False when the row is gone.
    bool DeleteRow(qlonglong key);
    // Fills an empty (or "0") 原编码 with the row's own key; true when it did.
    bool FillOriginKey(qlonglong key);
    // Brings the eight balances of the totals row to cents and its net assets to the sum
    // of the six accounts, and stores them. Nothing when there is no totals row.
    std::optional<CJournalBalances> RoundBalances();
    // The administrator's correction: the totals row takes the typed balances (those not
    // typed keep theirs; net assets = the six accounts) and a change of its cash by 1 or
    // more, against the cash stored under the lock, gets a 手动修改 row. Returns the
    // balances stored. Refused (MissingTotalsText) without a totals row.
    CJournalBalances SetBalancesByHand(const CTypedBalances& typed);
    // A row received from a branch, its fields by name (its own 收支编码 is not kept).
    // False (nothing written) when a row of that 分店名称 and 原编码 is held already;
    // otherwise the totals take its amounts and the row the head office's cash balance.
    bool MergeBranchRow(const QHash<QString, QVariant>& fields);
    // Rows received from a branch in their order, each its values by the position of
    // 收支明细表's columns (its own 收支编码 at position 0 is not kept): a row whose 分店名称 and
    // 原编码 are held already, or came earlier in rows, is skipped; for each other row the
    // totals move by the row's BranchRowMoves, and the row is added with the head office's cash balance after it in 现金. The totals row is
    // read locked once and stored once. Refused (CDbException, nothing written) when a row
    // has no 原编码, or with MissingTotalsText() when a row is to be added and there is no
    // totals row. Joins the caller's unit of work. Returns the number of rows added.
    int MergeBranchRows(const QVector<QVector<QVariant>>& rows);
    // What a journal row received from a branch moves in the totals: each bank account (活期,
    // 定期, 信用卡, 银行1, 银行2), 债权 and 债务 by the row's own amount in it, cash by 收 − 支
    // less what the row moved in the bank accounts (nothing when the row was 赊帐), and 净资产
    // by what the row moved in cash and the bank accounts together; a null amount counts as 0.
    // value gives the row's field by its column name. A posting that moved 净资产 otherwise
    // says so by its row's netMoved, and the difference travels as a 分店变动 row.
    static QVector<std::pair<QString, double>> BranchRowMoves(const std::function<QVariant(const QString&)>& value);
    // Moves the totals' 净资产 by amount (the 分店变动 rows received from a branch). Only
    // inside a unit of work; MissingTotalsText() without a totals row.
    void MoveNetAssets(double amount);
    // Adds rows received from a branch as they are, in their order, each its values by the
    // position of 收支明细表's columns (its own 收支编码 at position 0 is not kept): the caller
    // has left out those held already. The totals row is read locked and stored once and
    // moves by each row's BranchRowMoves; each row is added with the head office's cash
    // balance after it in 现金, the rows in statements of many rows. Only inside a unit of
    // work; MissingTotalsText() (a CDbException) without a totals row.
    void AddBranchRows(const QVector<QVector<QVariant>>& rows);

    // ---- clearing and carry-forward ------------------------------------------------------
    // Empties the journal (the clearing of the business data).
    void DeleteAllRows();
    // Resets the totals row to zero balances ("初始化"); makes it when there is none.
    void ResetTotals();
    // Deletes the journal rows dated before cutoff (the carry-forward); returns how many.
    int DeleteRowsBefore(const QDateTime& cutoff);

private:
    // The journal's rows, opened once (before the totals row is locked, so that adding a
    // row after it waits for nothing); a new row is added to it.
    CRecordset& RowTable();
    void FillRow(CRecordset& rows, const CJournalRow& row);

    CDbConnection& m_conn;
    std::shared_ptr<CRecordset> m_rows;
};
