// The journal writer: the postings with the balances after them, the lock on the totals
// row, the refusal without one, and the operations of the finance and administration
// screens (corrections, edits, branch rows, clearing).
#include "db/DbValues.h"
#include "save/JournalWriter.h"
#include "support/AppFixture.h"
#include "support/TestEngine.h"
#include "support/Utf8Text.h"

#include "db/Connection.h"
#include "db/DbOpen.h"
#include "db/Recordset.h"
#include "db/SqliteEngine.h"

#include <sqlite3.h>

#include <functional>

namespace {

class JournalWriterTest : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        Db().Execute(U("UPDATE 收支明细表0 SET 现金=500, 净资产=800, 活期=10, 定期=20, 信用卡=0, "
                       "银行1=0, 银行2=0, 债权=0, 债务=0 WHERE 收支类别='合计项'"));
    }
    double Total(const char* column)
    {
        return Db().QueryValue(U("SELECT %1 FROM 收支明细表0 WHERE 收支类别='合计项'").arg(U(column))).toDouble();
    }
    QVariant Row(const char* column, int nth = 0)
    {
        return Db().QueryValue(
            U("SELECT %1 FROM 收支明细表 ORDER BY 收支编码 DESC LIMIT 1 OFFSET %2").arg(U(column)).arg(nth));
    }
    int Rows() { return Db().QueryValue(U("SELECT COUNT(*) FROM 收支明细表")).toInt(); }
    // Every row of both tables as one text, to compare before and after.
    QString Snapshot()
    {
        QString s;
        for (const char* q : {"SELECT * FROM 收支明细表0 ORDER BY 1", "SELECT * FROM 收支明细表 ORDER BY 1"}) {
            CRecordset rs;
            rs.OpenReadOnly(Db(), U(q));
            for (; !rs.IsEOF(); rs.MoveNext())
                for (int i = 0; i < rs.GetFieldCount(); ++i)
                    s += rs.GetValue(i).toString() + U("|");
            s += U("\n");
        }
        return s;
    }
    // The application's posting routine as the order advance and partial settlement use it.
    void Post(std::optional<double> income, std::optional<double> expense, const char* payment,
              const char* bankName = "", const char* bankColumn = "", std::optional<double> amount = {},
              const char* date = "")
    {
        CJournalEntry e;
        e.date = U(date);
        e.category = U("销售");
        e.name = U("销售单[1]收款");
        e.income = income;
        e.expense = expense;
        e.payment = U(payment);
        e.bankName = U(bankName);
        e.bankColumn = U(bankColumn);
        e.bankAmount = amount;
        e.remark = U("备");
        CJournalWriter(Db()).PostEntry(e);
    }
    CJournalWriter Writer() { return CJournalWriter(Db()); }
};

} // namespace

// ---- the posting routine -------------------------------------------------------------------

TEST_F(JournalWriterTest, CashIncomeMovesCashAndNetAssets)
{
    Post(100, {}, "现金");
    EXPECT_EQ(Total("现金"), 600);
    EXPECT_EQ(Total("净资产"), 900);
    EXPECT_EQ(Row("收").toDouble(), 100);
    EXPECT_TRUE(Row("支").isNull());
    EXPECT_EQ(Row("现金").toDouble(), 600);
    EXPECT_EQ(Row("净资产").toDouble(), 630); // cash plus the five bank balances
    EXPECT_EQ(Row("备注").toString(), U("备"));
}

TEST_F(JournalWriterTest, NetAssetsOfTheRowCountEveryAccount)
{
    // each account its own power of two: a missing or doubled one shows in the sum
    Db().Execute(U("UPDATE 收支明细表0 SET 现金=512, 活期=1, 定期=2, 信用卡=4, 银行1=8, 银行2=16, 债权=32, "
                   "债务=-64 WHERE 收支类别='合计项'"));
    Post(0.25, {}, "现金");
    EXPECT_EQ(Row("现金").toDouble(), 512.25);
    EXPECT_EQ(Row("净资产").toDouble(), 543.25); // claims and debts are not part of it
}

TEST_F(JournalWriterTest, CreditExpenseLeavesCash)
{
    Post({}, 50, "赊帐");
    EXPECT_EQ(Total("现金"), 500);
    EXPECT_EQ(Total("净资产"), 750);
    EXPECT_EQ(Row("现金").toDouble(), 500);
}

TEST_F(JournalWriterTest, BankPostingWritesItsColumnAndRemark)
{
    Post({}, 30, "建行定期", "建行定期", "定期", 30);
    EXPECT_EQ(Row("定期").toDouble(), -30);
    EXPECT_EQ(Row("备注").toString(), U("建行定期余额：20.00,备"));
    EXPECT_EQ(Total("定期"), 20); // the routine never changes a bank balance itself

    // a signed amount is negated numerically
    Post({}, 30, "建行定期", "建行定期", "定期", -30);
    EXPECT_EQ(Row("定期").toDouble(), 30);
}

TEST_F(JournalWriterTest, CashColumnWritesNoBankColumn)
{
    Post({}, 30, "现金", "无此行", "现金", 30);
    EXPECT_EQ(Row("现金").toDouble(), 470);
    EXPECT_EQ(Row("备注").toString(), U("备"));
    for (const char* col : {"活期", "定期", "信用卡", "银行1", "银行2"})
        EXPECT_TRUE(Row(col).isNull()) << col;
}

TEST_F(JournalWriterTest, DateWithoutTimeGetsTheCurrentTime)
{
    Post(1, {}, "现金", "", "", {}, "2013-05-06");
    const QString d = Row("日期").toString();
    EXPECT_TRUE(d.startsWith(U("2013-05-06 "))) << d.toStdString();
    EXPECT_EQ(d.size(), 19);
}

TEST_F(JournalWriterTest, FailureLeavesBothTablesUnchanged)
{
    TestEngine::RefuseWrites(Db(), U("收支明细表"), U("INSERT"), QString(), U("写入失败"));
    const QString before = Snapshot();
    EXPECT_THROW(Post(100, {}, "现金"), CDbException);
    EXPECT_EQ(Snapshot(), before);
    EXPECT_EQ(Db().WorkDepth(), 0);
}

TEST_F(JournalWriterTest, PostingJoinsTheCallersUnitOfWork)
{
    {
        CUnitOfWork work(Db());
        Post(100, {}, "现金");
        EXPECT_EQ(Db().WorkDepth(), 1);
        // no commit: the caller's rollback takes the posting with it
    }
    EXPECT_EQ(Total("现金"), 500);
    EXPECT_EQ(Rows(), 0);
}

TEST_F(JournalWriterTest, BuildingBlocksNeedAUnitOfWork)
{
    EXPECT_THROW(Writer().LockTotals(), CDbException);
    CUnitOfWork work(Db());
    CJournalWriter journal(Db());
    CJournalTotals totals = journal.LockTotals();
    totals.Move(U("活期"), 5);
    journal.StoreTotals(totals);
    CJournalRow row;
    row.category = U("存款");
    row.cash = totals.Value(U("现金"));
    row.moved.push_back({U("活期"), 5.0});
    const qlonglong key = journal.AddRow(row);
    work.Commit();
    EXPECT_GT(key, 0);
    EXPECT_EQ(Total("活期"), 15);
    EXPECT_EQ(Row("活期").toDouble(), 5);
    EXPECT_EQ(Row("日期").toString().size(), 19); // an empty date is now
}

// ---- the totals row: missing, locked, cleared ------------------------------------------------

TEST_F(JournalWriterTest, MissingTotalsRowRefusesEveryPostingWithOneMessage)
{
    Db().Execute(U("DELETE FROM 收支明细表0"));
    const QString before = Snapshot();
    const std::pair<const char*, std::function<void()>> postings[] = {
        {"routine", [&] { Post(100, {}, "现金"); }},
        {"cash book",
         [&] {
             CCashBookEntry e;
             e.amount = 10;
             e.payWay = U("现金");
             Writer().PostCashBook(e);
         }},
        {"manual correction", [&] { Writer().SetBalancesByHand(CTypedBalances{}); }},
        {"branch row",
         [&] {
             Writer().MergeBranchRow({{U("分店名称"), U("二店")}, {U("原编码"), 7}, {U("收"), 5.0}});
         }},
        {"building blocks",
         [&] {
             CUnitOfWork work(Db());
             Writer().LockTotals();
         }},
    };
    for (const auto& [label, post] : postings) {
        SCOPED_TRACE(label);
        try {
            post();
            ADD_FAILURE() << "not refused";
        } catch (const CDbException& e) {
            EXPECT_EQ(e.Description(), CJournalWriter::MissingTotalsText());
            EXPECT_EQ(e.Description(), U("收支明细表0中没有合计项"));
        }
        EXPECT_EQ(Snapshot(), before);
    }
    EXPECT_FALSE(Writer().RoundBalances().has_value()); // nor is one made here
    EXPECT_EQ(Snapshot(), before);
}

TEST_F(JournalWriterTest, TheTotalsRowIsLockedUntilTheUnitEnds)
{
    CDbConnection other;
    other.Open(Db().Path());
    if (auto* file = dynamic_cast<CSqliteEngine*>(other.Engine()))
        sqlite3_busy_timeout(file->Handle(), 100);
    else
        other.Execute(U("SET lock_timeout = 200"));
    const QString change = U("UPDATE 收支明细表0 SET 现金=1 WHERE 收支类别='合计项'");
    {
        CUnitOfWork work(Db());
        CJournalWriter journal(Db());
        CJournalTotals totals = journal.LockTotals();
        EXPECT_THROW(other.Execute(change), CDbException); // another workstation waits, then gives up
        totals.Move(U("现金"), 100);
        journal.StoreTotals(totals);
        work.Commit();
    }
    EXPECT_EQ(Total("现金"), 600);
    EXPECT_EQ(other.Execute(change), 1);
    EXPECT_EQ(Total("现金"), 1);
    other.Close();
}

TEST_F(JournalWriterTest, ClearingEmptiesTheJournalAndResetsOrMakesTheTotalsRow)
{
    Post(100, {}, "现金");
    Db().Execute(U("UPDATE 收支明细表0 SET 银行1=3, 备注='x' WHERE 收支类别='合计项'"));
    for (bool missing : {false, true}) {
        SCOPED_TRACE(missing ? "missing totals row" : "totals row");
        if (missing)
            Db().Execute(U("DELETE FROM 收支明细表0"));
        {
            CUnitOfWork work(Db());
            Writer().DeleteAllRows();
            Writer().ResetTotals();
            work.Commit();
        }
        EXPECT_EQ(Rows(), 0);
        EXPECT_EQ(Db().QueryValue(U("SELECT COUNT(*) FROM 收支明细表0")).toInt(), 1);
        for (const char* c : {"现金", "活期", "定期", "信用卡", "银行1", "银行2", "债权", "债务", "净资产", "收", "支"})
            EXPECT_EQ(Db().QueryValue(U("SELECT %1 FROM 收支明细表0 WHERE 收支类别='合计项'").arg(U(c))),
                      QVariant(0.0))
                << c;
        EXPECT_EQ(Db().QueryValue(U("SELECT 收支名称 FROM 收支明细表0")).toString(), U("初始化"));
        EXPECT_EQ(Db().QueryValue(U("SELECT 支付方式 FROM 收支明细表0")).toString(), U("现金"));
        EXPECT_EQ(Db().QueryValue(U("SELECT 备注 FROM 收支明细表0")).toString(), U(" "));
    }
    Post(5, {}, "现金"); // postings work again on the new row
    EXPECT_EQ(Total("现金"), 5);
}

TEST_F(JournalWriterTest, CarryForwardDeletesOnlyOlderRows)
{
    Post(1, {}, "现金", "", "", {}, "2024-12-31 23:00:00");
    Post(2, {}, "现金", "", "", {}, "2025-01-01 08:00:00");
    EXPECT_EQ(Writer().DeleteRowsBefore(QDateTime(QDate(2025, 1, 1), QTime(0, 0))), 1);
    EXPECT_EQ(Rows(), 1);
    EXPECT_EQ(Row("收").toDouble(), 2);
    EXPECT_EQ(Total("现金"), 503); // the balances stay
}

// ---- the cash book -------------------------------------------------------------------------

TEST_F(JournalWriterTest, HalfCentsRoundAwayFromZeroInTheRowTheTotalsAndTheShownBalances)
{
    // 现金 500, 活期 10, 定期 20, stored 净资产 800; the amount's half cent is a hair low in binary
    const struct {
        double amount;
        double cash, storedNet;
    } cases[] = {{1.005, 501.01, 801.01}, {2.675, 503.69, 803.69}, {0.125, 503.82, 803.82}};
    for (const auto& c : cases) {
        CCashBookEntry e;
        e.kind = CCashBookEntry::Income;
        e.payWay = e.payColumn = U("现金");
        e.spendWay = e.spendColumn = U("现金");
        e.amount = c.amount;
        e.date = U("2025-03-01 09:00:00");
        e.category = U("类别");
        e.name = U("名称");
        const CJournalBalances shown = Writer().PostCashBook(e);
        EXPECT_EQ(Row("收").toDouble(), DbValues::RoundCents(c.amount)) << c.amount;
        EXPECT_EQ(Total("现金"), c.cash) << c.amount;
        EXPECT_EQ(Total("净资产"), c.storedNet) << c.amount;
        EXPECT_EQ(shown.cash, c.cash) << c.amount;
        EXPECT_EQ(shown.net, DbValues::RoundCents(c.cash + 30)) << c.amount;
    }
    EXPECT_EQ(DbValues::RoundCents(2.675), 2.68);
}

TEST_F(JournalWriterTest, CashBookPostingsOfEveryKind)
{
    // 现金 1000, 活期 200 (工行), 定期 0 (农行)
    struct Case {
        const char* label;
        CCashBookEntry entry;
        // the journal row
        double in, out, cash;
        const char* payment;
        const char* remark;
        std::vector<std::pair<const char*, double>> rowMoves; // other columns of the row
        double rowNet;
        // the totals row afterwards
        std::vector<std::pair<const char*, double>> totals;
    };
    auto entry = [](CCashBookEntry::Kind kind, const char* pay, const char* payCol, double a, const char* spend = "现金",
                    const char* spendCol = "现金", double b = 0, bool transfer = false, int loan = -1) {
        CCashBookEntry e;
        e.kind = kind;
        e.payWay = U(pay);
        e.payColumn = U(payCol);
        e.spendWay = U(spend);
        e.spendColumn = U(spendCol);
        e.amount = a;
        e.amount2 = transfer ? a : b;
        e.transfer = transfer;
        e.loan = loan;
        e.date = U("2025-03-01 09:00:00");
        e.category = U("类别");
        e.name = U("名称");
        return e;
    };
    const Case cases[] = {
        {"income in cash", entry(CCashBookEntry::Income, "现金", "现金", 100), 100, 0, 1100, "现金", "", {}, 1300,
         {{"现金", 1100}, {"净资产", 1300}, {"收", 100}, {"支", 0}}},
        {"expense from the bank", entry(CCashBookEntry::Expense, "工行", "活期", 30), 0, 30, 1000, "工行",
         "工行余额:170", {{"活期", -30}}, 1170, {{"活期", 170}, {"收", 0}, {"支", 30}, {"净资产", 1170}}},
        {"deposit", entry(CCashBookEntry::Both, "工行", "活期", 500, "现金", "现金", 0, true), 0, 0, 500, "工行",
         "工行余额:700", {{"活期", 500}}, 1200, {{"活期", 700}, {"现金", 500}, {"净资产", 1200}}},
        {"transfer between banks", entry(CCashBookEntry::Both, "农行", "定期", 100, "工行", "活期", 0, true), 0, 0,
         1000, "工行->农行", "农行余额:100,工行余额:100", {{"定期", 100}, {"活期", -100}}, 1200,
         {{"定期", 100}, {"活期", 100}, {"现金", 1000}}},
        {"income and expense in cash", entry(CCashBookEntry::Both, "现金", "现金", 100, "现金", "现金", 40), 100, 40,
         1060, "现金", "", {}, 1260, {{"现金", 1060}, {"净资产", 1260}}},
        {"loan given", entry(CCashBookEntry::Expense, "现金", "现金", 500, "现金", "现金", 0, false, 0), 0, 500, 500,
         "现金", "", {{"债权", 500}}, 1200, {{"现金", 500}, {"债权", 500}, {"净资产", 1200}}},
        {"loan taken", entry(CCashBookEntry::Income, "现金", "现金", 300, "现金", "现金", 0, false, 1), 300, 0, 1300,
         "现金", "", {{"债务", -300}}, 1200, {{"现金", 1300}, {"债务", -300}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Db().Execute(U("DELETE FROM 收支明细表"));
        Db().Execute(U("UPDATE 收支明细表0 SET 现金=1000, 活期=200, 定期=0, 债权=0, 债务=0, 净资产=1200"));
        const CJournalBalances after = Writer().PostCashBook(c.entry);
        ASSERT_EQ(Rows(), 1);
        EXPECT_EQ(Row("收").toDouble(), c.in);
        EXPECT_EQ(Row("支").toDouble(), c.out);
        EXPECT_EQ(Row("现金").toDouble(), c.cash);
        EXPECT_EQ(Row("支付方式").toString(), U(c.payment));
        EXPECT_EQ(Row("备注").toString(), U(c.remark));
        EXPECT_EQ(Row("净资产").toDouble(), c.rowNet);
        EXPECT_EQ(Row("日期").toString(), U("2025-03-01 09:00:00"));
        for (const auto& [column, value] : c.rowMoves)
            EXPECT_EQ(Row(column).toDouble(), value) << column;
        for (const auto& [column, value] : c.totals)
            EXPECT_EQ(Total(column), value) << column;
        EXPECT_EQ(after.cash, Total("现金"));
        EXPECT_EQ(after.net, after.cash + after.demand + after.fixed + after.card + after.bank1 + after.bank2);
    }
}

// Two workstations post in turn: each one's net assets move from the totals row as stored
// (under its lock), never from the balances its screen showed before the other's posting.
TEST_F(JournalWriterTest, CashBookNetAssetsMoveFromTheLockedRow)
{
    Db().Execute(U("UPDATE 收支明细表0 SET 现金=1000, 活期=200, 定期=0, 净资产=1200 WHERE 收支类别='合计项'"));
    CDbConnection other;
    other.Open(Db().Path());
    auto income = [](double amount) {
        CCashBookEntry e;
        e.kind = CCashBookEntry::Income;
        e.payWay = e.payColumn = U("现金");
        e.amount = amount;
        e.category = e.name = U("收入");
        e.date = U("2025-03-01 09:00:00");
        return e;
    };
    // both screens showed 净资产 1200; the other posts 500 first, then this one 100
    CJournalWriter(other).PostCashBook(income(500));
    const CJournalBalances after = Writer().PostCashBook(income(100));
    EXPECT_EQ(Total("现金"), 1600);
    EXPECT_EQ(Total("净资产"), 1800); // not 1300 (the shown 1200 + 100)
    EXPECT_EQ(Row("净资产").toDouble(), 1800);
    EXPECT_EQ(Row("净资产", 1).toDouble(), 1700);
    EXPECT_EQ(after.net, 1800);
    // a loan leaves the net assets as stored; income and expense together move them by a − b
    CCashBookEntry loan = income(50);
    loan.loan = 1;
    CJournalWriter(other).PostCashBook(loan);
    EXPECT_EQ(Total("净资产"), 1800);
    CCashBookEntry both = income(100);
    both.kind = CCashBookEntry::Both;
    both.spendWay = both.spendColumn = U("现金");
    both.amount2 = 30;
    Writer().PostCashBook(both);
    EXPECT_EQ(Total("净资产"), 1870);
    other.Close();
}

// The balances a posting returns to the screen count every account: with each of them
// holding money, a sum that leaves one out (银行2 say) cannot pass.
TEST_F(JournalWriterTest, CashBookBalancesCountEveryAccount)
{
    Db().Execute(U("UPDATE 收支明细表0 SET 现金=1000, 活期=200, 定期=30, 信用卡=4, 银行1=50, 银行2=600, "
                   "债权=70, 债务=-80, 净资产=1884 WHERE 收支类别='合计项'"));
    CCashBookEntry e;
    e.kind = CCashBookEntry::Expense;
    e.payWay = U("交行");
    e.payColumn = U("银行2");
    e.amount = 100;
    e.category = e.name = U("支出");
    e.date = U("2025-03-01 09:00:00");
    const CJournalBalances after = Writer().PostCashBook(e);
    EXPECT_EQ(after.cash, 1000);
    EXPECT_EQ(after.demand, 200);
    EXPECT_EQ(after.fixed, 30);
    EXPECT_EQ(after.card, 4);
    EXPECT_EQ(after.bank1, 50);
    EXPECT_EQ(after.bank2, 500);
    EXPECT_EQ(after.claims, 70);
    EXPECT_EQ(after.debts, -80);
    EXPECT_EQ(after.net, 1784);
    EXPECT_EQ(Total("银行2"), 500);
    EXPECT_EQ(Total("净资产"), 1784);
    EXPECT_EQ(Row("银行2").toDouble(), -100);
    EXPECT_EQ(Row("净资产").toDouble(), 1784);
    EXPECT_EQ(Row("备注").toString(), U("交行余额:500"));
}

// ---- the finance and administration screens ----------------------------------------------

TEST_F(JournalWriterTest, ManualCorrectionWritesARowOnlyForAWholeChangeOfCash)
{
    // every account holds money, so that a sum leaving one out cannot pass
    Db().Execute(U("UPDATE 收支明细表0 SET 信用卡=4, 银行1=50, 银行2=600 WHERE 收支类别='合计项'"));
    CTypedBalances typed;
    typed.cash = 1200;
    typed.demand = 10;
    typed.claims = 7;
    const CJournalBalances stored = Writer().SetBalancesByHand(typed);
    // the six accounts (定期 20, 信用卡, 银行1, 银行2 not typed keep theirs); claims and debts do not count
    EXPECT_EQ(stored.net, 1200 + 10 + 20 + 4 + 50 + 600);
    EXPECT_EQ(stored.bank2, 600);
    EXPECT_EQ(Total("现金"), 1200);
    EXPECT_EQ(Total("定期"), 20);
    EXPECT_EQ(Total("银行2"), 600);
    EXPECT_EQ(Total("净资产"), 1884);
    EXPECT_EQ(Total("债权"), 7);
    EXPECT_EQ(Db().QueryValue(U("SELECT 收支名称 FROM 收支明细表0")).toString(), U("更正"));
    ASSERT_EQ(Rows(), 1);
    EXPECT_EQ(Row("收支类别").toString(), U("手动修改"));
    EXPECT_EQ(Row("收支名称").toString(), U("现金从500.00变为1200.00")); // from the cash stored
    EXPECT_EQ(Row("现金").toDouble(), 1200);
    EXPECT_TRUE(Row("净资产").isNull());

    typed.cash = 1200.5;
    typed.bank2 = 0;
    EXPECT_EQ(Writer().SetBalancesByHand(typed).net, 1200.5 + 10 + 20 + 4 + 50);
    EXPECT_EQ(Rows(), 1);
    EXPECT_EQ(Total("现金"), 1200.5);
    EXPECT_EQ(Total("净资产"), 1284.5);
}

// Another workstation posts between this one's reading of the balances and its correction:
// the correction compares with the cash stored then and keeps the balances not typed.
TEST_F(JournalWriterTest, ManualCorrectionComparesWithTheBalancesStoredUnderTheLock)
{
    CDbConnection other;
    other.Open(Db().Path());
    CCashBookEntry e;
    e.kind = CCashBookEntry::Income;
    e.payWay = e.payColumn = U("现金");
    e.amount = 300; // cash 500 → 800 at the other workstation
    e.category = e.name = U("收入");
    e.date = U("2025-03-01 09:00:00");
    CJournalWriter(other).PostCashBook(e);
    CTypedBalances typed;
    typed.demand = 99; // the administrator typed 活期 only; this screen still shows cash 500
    Writer().SetBalancesByHand(typed);
    EXPECT_EQ(Total("现金"), 800);
    EXPECT_EQ(Total("活期"), 99);
    EXPECT_EQ(Total("净资产"), 800 + 99 + 20);
    EXPECT_EQ(Rows(), 1); // the other's posting only: the cash was not changed by the correction
    typed.cash = 500;     // typed back to what this screen showed: a change of the stored 800
    Writer().SetBalancesByHand(typed);
    ASSERT_EQ(Rows(), 2);
    EXPECT_EQ(Row("收支名称").toString(), U("现金从800.00变为500.00"));
    other.Close();
}

TEST_F(JournalWriterTest, RoundingRewritesTheBalancesInCents)
{
    Db().Execute(U("UPDATE 收支明细表0 SET 现金=NULL, 活期=10.004, 净资产=0 WHERE 收支类别='合计项'"));
    const auto b = Writer().RoundBalances();
    ASSERT_TRUE(b.has_value());
    EXPECT_EQ(b->cash, 0);
    EXPECT_EQ(b->net, 30);
    EXPECT_EQ(Total("净资产"), 30);
    EXPECT_EQ(Db().QueryValue(U("SELECT 现金 FROM 收支明细表0")), QVariant(0.0));
}

TEST_F(JournalWriterTest, RowTextsOriginKeyAndDeletion)
{
    Post(100, {}, "现金");
    const qlonglong key = Row("收支编码").toLongLong();
    EXPECT_TRUE(Writer().EditRowTexts(key, U("2011-3-5"), U("类"), U("名"), U("注")));
    EXPECT_EQ(Row("日期").toString(), U("2011-03-05 00:00:00"));
    EXPECT_EQ(Row("收支名称").toString(), U("名"));
    EXPECT_EQ(Row("收").toDouble(), 100); // amounts are not texts of the row
    EXPECT_THROW(Writer().EditRowTexts(key, U("2011-13-5"), U("类"), U("名"), U("注")), CDbException);
    EXPECT_EQ(Row("日期").toString(), U("2011-03-05 00:00:00"));

    EXPECT_TRUE(Writer().FillOriginKey(key));
    EXPECT_EQ(Row("原编码").toLongLong(), key);
    EXPECT_FALSE(Writer().FillOriginKey(key)); // filled already

    EXPECT_TRUE(Writer().DeleteRow(key));
    EXPECT_FALSE(Writer().DeleteRow(key));
    EXPECT_EQ(Rows(), 0);
    EXPECT_EQ(Total("现金"), 600); // the balances are not changed
}

TEST_F(JournalWriterTest, EditedFieldsAreWrittenOnlyWhenNobodyChangedThem)
{
    Post(100, {}, "现金", "", "", {}, "2011-03-01 08:30:00");
    const qlonglong key = Row("收支编码").toLongLong();
    using Edit = CJournalWriter::FieldEdit;
    const QVariant name = Row("收支名称");
    EXPECT_EQ(Writer().EditRowFields(key, {Edit{U("收支名称"), name, U("新")}, Edit{U("备注"), Row("备注"), QVariant()}}),
              CJournalWriter::EditResult::Done);
    EXPECT_EQ(Row("收支名称").toString(), U("新"));
    EXPECT_TRUE(Row("备注").isNull());
    // another workstation changed the name since it was read: nothing of the row is written
    EXPECT_EQ(Writer().EditRowFields(key, {Edit{U("备注"), QVariant(), U("注")}, Edit{U("收支名称"), name, U("再")}}),
              CJournalWriter::EditResult::Changed);
    EXPECT_EQ(Row("收支名称").toString(), U("新"));
    EXPECT_TRUE(Row("备注").isNull());
    EXPECT_THROW(Writer().EditRowFields(key, {Edit{U("收"), 100.0, 5.0}}), CDbException);
    EXPECT_EQ(Writer().EditRowFields(key + 1, {Edit{U("备注"), QVariant(), U("注")}}), CJournalWriter::EditResult::Gone);
}

TEST_F(JournalWriterTest, BranchRowsAreMergedOnce)
{
    // 50 in, 20 of it paid out of 活期 and 银行2 (5 and 15), 3 lent
    const QHash<QString, QVariant> row{
        {U("收支编码"), 99},     {U("日期"), U("2025-02-01 10:00:00")}, {U("收支类别"), U("销售")},
        {U("收"), 50.0},         {U("支"), 20.0},                         {U("现金"), 9999.0},
        {U("活期"), -5.0},       {U("银行2"), -15.0},                     {U("债权"), 3.0},
        {U("净资产"), 77.0},     {U("分店名称"), U("二店")},              {U("原编码"), 12},
    };
    EXPECT_TRUE(Writer().MergeBranchRow(row));
    EXPECT_EQ(Total("现金"), 550); // 收 − 支 less what the banks moved: 50 in cash
    EXPECT_EQ(Total("活期"), 5);
    EXPECT_EQ(Total("银行2"), -15);
    EXPECT_EQ(Total("债权"), 3);
    EXPECT_EQ(Total("净资产"), 800 + 50 - 5 - 15); // by what cash and the banks moved; not by 债权
    ASSERT_EQ(Rows(), 1);
    EXPECT_EQ(Row("现金").toDouble(), 550); // the head office's cash balance
    EXPECT_EQ(Row("净资产").toDouble(), 77); // as it came
    EXPECT_NE(Row("收支编码").toLongLong(), 99);

    const QString before = Snapshot();
    EXPECT_FALSE(Writer().MergeBranchRow(row)); // received a second time: nothing changes
    EXPECT_EQ(Snapshot(), before);
}

// Rows a posting shares, locked by key with the totals row, are written after it without a
// check of their own: on a server one that is not there (another workstation deleted it)
// fails the posting at the lock; on a file the unit of work holds the whole file.
TEST_F(JournalWriterTest, SharedRowsLockedWithTheTotalsAreThere)
{
    Db().Execute(U("INSERT INTO 员工 (姓名) VALUES ('张三')"));
    const qlonglong kept = Db().QueryValue(U("SELECT MIN(员工编码) FROM 员工")).toLongLong();
    {
        CUnitOfWork work(Db());
        CJournalWriter journal(Db());
        EXPECT_NO_THROW(journal.LockTotals({CRowLockRequest{U("员工"), U("员工编码"), {kept}, QString()}}));
    }
    if (!Db().IsServer())
        return;
    CUnitOfWork work(Db());
    CJournalWriter journal(Db());
    try {
        journal.LockTotals({CRowLockRequest{U("员工"), U("员工编码"), {kept, kept + 1000}, QString()}});
        ADD_FAILURE() << "a shared row that is not there was not refused";
    } catch (const CDbException& e) {
        EXPECT_EQ(e.Description(), RowChangedByOthersText());
    }
}

// A posting whose balances the server moves: the totals take the moves (a null balance counts
// as 0, a filled one becomes 0), the row its values and the balances after the moves; no
// totals row, or a shared row not there, refuses it before anything is written.
TEST_F(JournalWriterTest, PostingMovedByTheServerGivesTheRowTheBalancesAfterIt)
{
    Db().Execute(U("UPDATE 收支明细表0 SET 债务=NULL, 债权=NULL WHERE 收支类别='合计项'"));
    CTotalsPosting p;
    p.moves = {{U("现金"), 12.34}, {U("债权"), 0.1}};
    p.filled = {U("债务")};
    CJournalRow row;
    row.date = U("2026-12-14 10:30:00");
    row.category = U("销售");
    row.name = U("销售单[7]收款");
    row.income = 12.34;
    row.payment = U("现金");
    row.branch = U("二店");
    p.row = row;
    p.fromTotals = {{U("现金"), U("现金"), std::nullopt}, {U("净资产"), U("净资产"), 12.34}, {U("债权"), U("债权"), std::nullopt}};
    {
        CUnitOfWork work(Db());
        CJournalWriter journal(Db());
        journal.SendPosting(journal.KeepTotals(), p);
        work.Commit();
    }
    EXPECT_EQ(Total("现金"), 500 + 12.34);
    EXPECT_EQ(Total("债权"), 0.1);
    EXPECT_TRUE(Db().QueryValue(U("SELECT 债务 FROM 收支明细表0")).isValid());
    EXPECT_EQ(Total("债务"), 0);
    EXPECT_EQ(Total("净资产"), 800);
    ASSERT_EQ(Rows(), 1);
    EXPECT_EQ(Row("现金").toDouble(), 500 + 12.34);
    EXPECT_EQ(Row("净资产").toDouble(), 800 + 12.34);
    EXPECT_EQ(Row("债权").toDouble(), 0.1);
    EXPECT_EQ(Row("收").toDouble(), 12.34);
    EXPECT_TRUE(Row("支").isNull());
    EXPECT_EQ(Row("收支名称").toString(), U("销售单[7]收款"));
    EXPECT_EQ(Row("分店名称").toString(), U("二店"));
    EXPECT_EQ(Row("日期").toString(), U("2026-12-14 10:30:00"));

    // refused: a shared row that is not there, then no totals row
    const QString before = Snapshot();
    const struct {
        const char* label;
        QList<CRowLockRequest> together;
        QString message;
    } refusals[] = {
        {"salesperson gone", {CRowLockRequest{U("员工"), U("员工编码"), {424242}, QString()}}, RowChangedByOthersText()},
        {"no totals row", {}, CJournalWriter::MissingTotalsText()},
    };
    for (const auto& r : refusals) {
        SCOPED_TRACE(r.label);
        if (r.message == CJournalWriter::MissingTotalsText())
            Db().Execute(U("UPDATE 收支明细表0 SET 收支类别='x'"));
        CUnitOfWork work(Db());
        CJournalWriter journal(Db());
        try {
            journal.KeepTotals(r.together);
            ADD_FAILURE() << "not refused";
        } catch (const CDbException& e) {
            EXPECT_EQ(e.Description(), r.message);
        }
    }
    Db().Execute(U("UPDATE 收支明细表0 SET 收支类别='合计项'"));
    EXPECT_EQ(Snapshot(), before);
}
