// The income and expense entry without its window: the postings of every kind (journal row
// and totals row field by field), loans, the rules of the entry's boxes, the checks and the
// question of 确定, all or nothing, and the dates.
#include "PostingFixture.h"

#include "finance/AddIncomeRules.h"
#include "support/SessionEnd.h"
#include "support/TableDump.h"
#include "support/TableQuestions.h"
#include "support/TestEngine.h"

#include "core/Gbk.h"

#include <functional>
#include <vector>

namespace {

using Fields = std::vector<std::pair<const char*, QVariant>>;

// Builds entries, posts them and compares what the tables hold afterwards. Open starts a form, the
// test fills it, Post takes it through Accept and AddIncome::Post, and ExpectRow and ExpectTotals
// read the result back. ExpectRow looks at the journal row with the highest key, so it has to
// follow its own posting before the next one is made.
class AddIncomeTest : public PostingFixture {
protected:
    CAddIncomeForm Open(int mode = CAddIncomeForm::Ordinary, const char* user = "张三")
    {
        CAddIncomeForm f;
        // The fixed day lets a test compare a stored date, such as the purchase date of an asset,
        // without reading the clock.
        f.Open(mode, theApp.m_strBankName, U(user), QDate(2025, 3, 1));
        return f;
    }
    // 确定 answered Yes, then the posting.
    CSaveOutcome Post(CAddIncomeForm& f, CJournalBalances* after = nullptr)
    {
        CTableQuestions ask;
        const CSaveOutcome accepted = f.Accept(ask);
        // An entry that is refused or stopped comes back with its own status and message, and
        // nothing has been written for it.
        if (!accepted)
            return accepted;
        return AddIncome::Post(Db(), f, after);
    }
    // A field compared by the kind of the expected value: a number, a text ("" also for
    // a null field).
    void Expect(const QVariant& actual, const QVariant& expected, const char* column)
    {
        // The expected value's type decides how both sides are read. A null field reads as 0 in
        // the numeric branch, so an expected 0 also passes for a null.
        if (expected.typeId() == QMetaType::QString)
            EXPECT_EQ(actual.toString(), expected.toString()) << column;
        else
            EXPECT_DOUBLE_EQ(actual.toDouble(), expected.toDouble()) << column;
    }
    void ExpectRow(const Fields& fields)
    {
        for (const auto& [column, value] : fields)
            Expect(Row(column), value, column);
    }
    void ExpectTotals(const Fields& fields)
    {
        for (const auto& [column, value] : fields)
            Expect(Total(column), value, column);
    }
};

QString DatePart(const QVariant& v)
{
    return v.toString().left(10);
}

} // namespace

// ---- the postings ------------------------------------------------------------------------

TEST_F(AddIncomeTest, WorkedPostingsWriteTheJournalRowAndTheTotalsRow)
{
    struct Case {
        const char* label;
        // A function and not a finished form, so that the loop builds each entry afresh after
        // Reset.
        std::function<CAddIncomeForm()> entry;
        Fields row, totals;
    };
    // The journal row and the totals row count differently. In the journal 现金 is the balance after
    // the posting, while 活期 and 定期 hold the amount moved; in the totals row all three are
    // balances. An expense of 30 from 工行 therefore gives 活期 -30 in the journal and 200 - 30 = 170
    // in the totals.
    const Case cases[] = {
        {"cash income",
         [&] {
             // No account is chosen here: the form starts with 现金, and 1000 + 100 gives the 1100
             // in both rows.
             CAddIncomeForm f = Open();
             f.SelectCategory({U("收入"), U("工资")});
             f.ChangeAmount(U("100"));
             return f;
         },
         {{"收支类别", U("收入")}, {"收支名称", U("工资")}, {"收", 100}, {"支", 0}, {"支付方式", U("现金")},
          {"现金", 1100}, {"活期", 0}, {"净资产", 1300}, {"备注", U("")}},
         {{"现金", 1100}, {"活期", 200}, {"收支名称", U("增加收支")}, {"收", 100}, {"支", 0}, {"净资产", 1300}}},
        {"expense from 工行",
         [&] {
             CAddIncomeForm f = Open();
             f.ChangeKind(CAddIncomeForm::Expense);
             f.ChangeAccounts(U("工行"), U("现金"));
             f.ChangeAmount(U("30"));
             return f;
         },
         {{"收支类别", U("支出")}, {"收支名称", U("支出")}, {"收", 0}, {"支", 30}, {"支付方式", U("工行")},
          {"现金", 1000}, {"活期", -30}, {"净资产", 1170}, {"备注", U("工行余额:170")}},
         {{"现金", 1000}, {"活期", 170}, {"收", 0}, {"支", 30}, {"净资产", 1170}}},
        {"deposit 现金 → 工行",
         [&] {
             // The first account receives and the second pays, so this moves 500 from cash to the
             // bank: 1000 - 500 = 500 and 200 + 500 = 700. The net assets stay at 1200 and 收 and 支
             // stay 0, because money between own accounts is neither income nor expense.
             CAddIncomeForm f = Open(CAddIncomeForm::Transfer);
             f.ChangeAccounts(U("工行"), U("现金"));
             f.ChangeAmount(U("500"));
             return f;
         },
         {{"收支类别", U("存款")}, {"收支名称", U("工行存款500")}, {"收", 0}, {"支", 0}, {"支付方式", U("工行")},
          {"活期", 500}, {"现金", 500}, {"净资产", 1200}, {"备注", U("工行余额:700")}},
         {{"活期", 700}, {"现金", 500}, {"净资产", 1200}, {"收支名称", U("初始化")}}},
        {"transfer 工行 → 农行",
         [&] {
             // Two banks move at once, 农行 from 0 to 100 and 工行 from 200 to 100. The remark gives
             // both new balances, the receiving account first.
             CAddIncomeForm f = Open(CAddIncomeForm::Transfer);
             f.ChangeAccounts(U("农行"), U("工行"));
             f.ChangeAmount(U("100"));
             return f;
         },
         {{"收支类别", U("转帐")}, {"收支名称", U("工行->农行转账100")}, {"收", 0}, {"支", 0}, {"定期", 100},
          {"活期", -100}, {"现金", 1000}, {"支付方式", U("工行->农行")}, {"备注", U("农行余额:100,工行余额:100")}},
         {{"定期", 100}, {"活期", 100}, {"现金", 1000}, {"净资产", 1200}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Every case starts again from cash 1000 and 活期 200; without this the expected balances
        // would depend on the order of the cases.
        Reset();
        CAddIncomeForm f = c.entry();
        CJournalBalances after;
        ASSERT_EQ(Post(f, &after), SaveStatus::Saved);
        ASSERT_EQ(Rows(), 1);
        ExpectRow(c.row);
        ExpectTotals(c.totals);
        // The balances handed back to the caller have to agree with the stored row. Their net is
        // the sum of the six accounts, without claims and debts. Exact comparison works because
        // the amounts are whole numbers.
        EXPECT_EQ(after.cash, Total("现金").toDouble());
        EXPECT_EQ(after.net, after.cash + after.demand + after.fixed + after.card + after.bank1 + after.bank2);
    }
}

TEST_F(AddIncomeTest, LoansMoveClaimsOrDebtsAndKeepTheNetAssets)
{
    // Lending 500 takes cash from 1000 to 500 and raises 债权 from 0 to 500, so 500 + 200 + 500
    // keeps the net assets at 1200. The two loan captions depend on the direction of the money: an
    // expense offers lending and paying back.
    CAddIncomeForm lend = Open();
    lend.SelectCategory({U("支出"), U("借款")});
    ASSERT_TRUE(lend.m_bLoanShown);
    EXPECT_EQ(lend.m_strLoanCaption[0], U("我借钱给别人"));
    EXPECT_EQ(lend.m_strLoanCaption[1], U("我还钱给别人"));
    lend.ChooseLoan(0);
    EXPECT_EQ(lend.m_strNote, U("我借钱给别人"));
    lend.ChangeAmount(U("500"));
    CJournalBalances after;
    ASSERT_EQ(Post(lend, &after), SaveStatus::Saved);
    ExpectRow({{"支", 500}, {"现金", 500}, {"债权", 500}, {"净资产", 1200}, {"备注", U("我借钱给别人")}});
    ExpectTotals({{"债权", 500}, {"净资产", 1200}, {"现金", 500}});
    EXPECT_EQ(after.net, 700); // the six accounts
    // The caption adds claims and debts to the six accounts: 700 + 500 = 1200.
    EXPECT_EQ(AddIncome::NetAssetsCaption(after), U("净资产1200"));

    CAddIncomeForm borrow = Open();
    borrow.SelectCategory({U("收入"), U("借款")});
    EXPECT_EQ(borrow.m_strLoanCaption[0], U("别人还钱给我"));
    EXPECT_EQ(borrow.m_strLoanCaption[1], U("别人借钱给我"));
    // Debts are kept as a negative number, so borrowing 300 gives 债务 -300 and cash 500 + 300 =
    // 800. The claim of the first loan stays at 500, since the tables are not reset in between.
    borrow.ChooseLoan(1);
    borrow.ChangeAmount(U("300"));
    ASSERT_EQ(Post(borrow, &after), SaveStatus::Saved);
    ExpectRow({{"收", 300}, {"现金", 800}, {"债务", -300}, {"备注", U("别人借钱给我")}});
    ExpectTotals({{"债务", -300}, {"债权", 500}});

    // a loan option counts only when clicked after the last change of kind or category
    CAddIncomeForm later = Open();
    later.SelectCategory({U("支出"), U("借款")});
    later.ChooseLoan(0);
    later.ChangeKind(CAddIncomeForm::Expense);
    EXPECT_EQ(later.m_nLoanKind, -1);
}

TEST_F(AddIncomeTest, NetAssetsCaptionOnlyWithClaimsOrDebts)
{
    CJournalBalances b;
    // Without claims and debts the caption is empty, whatever the net is. The fractions are chosen
    // to show the rounding: 700.9 - 1000 is -299.1, which rounding down would turn into -300.
    b.net = 700.9;
    EXPECT_EQ(AddIncome::NetAssetsCaption(b), QString());
    b.debts = -300.5;
    EXPECT_EQ(AddIncome::NetAssetsCaption(b), U("净资产400")); // 400.4 toward zero
    b.debts = -1000;
    EXPECT_EQ(AddIncome::NetAssetsCaption(b), U("净资产-299")); // -299.1 toward zero
}

TEST_F(AddIncomeTest, IncomeAndExpenseInOnePosting)
{
    CAddIncomeForm f = Open();
    f.SelectCategory({U("有收有支"), U("杂项")});
    EXPECT_EQ(f.m_nKind, CAddIncomeForm::Both);
    EXPECT_TRUE(f.m_bSpendShown);
    f.ChangeAmount(U("100"));
    // This has to come after ChangeAmount, which copies the amount into the expense box and would
    // overwrite the 40. The journal keeps both amounts, while cash moves by the difference, 1000 +
    // 100 - 40 = 1060.
    f.m_strAmount2 = U("40"); // typed into the expense box afterwards
    ASSERT_EQ(Post(f), SaveStatus::Saved);
    ExpectRow({{"收", 100}, {"支", 40}, {"现金", 1060}, {"净资产", 1260}, {"支付方式", U("现金")}});
    ExpectTotals({{"现金", 1060}, {"净资产", 1260}});

    // equal amounts: 收 = 支 = 0 while both accounts move
    CAddIncomeForm same = Open();
    // This goes on from the balances above: 工行 receives 100 and goes from 200 to 300, cash pays
    // 100 and goes from 1060 to 960.
    same.ChangeKind(CAddIncomeForm::Both);
    same.ChangeAccounts(U("工行"), U("现金"));
    same.ChangeAmount(U("100"));
    ASSERT_EQ(Post(same), SaveStatus::Saved);
    ExpectRow({{"收", 0}, {"支", 0}, {"活期", 100}, {"现金", 960}, {"收支类别", U("有收有支")}});
    ExpectTotals({{"现金", 960}, {"活期", 300}});

    // a transfer between one account and itself is refused
    CAddIncomeForm transfer = Open(CAddIncomeForm::Transfer);
    // A transfer opens with 现金 on both sides, so leaving the accounts alone is enough to be
    // refused. The ordinary entry above was posted with the same account on both sides: the rule
    // holds for transfers.
    transfer.ChangeAmount(U("10"));
    CTableQuestions ask;
    const CSaveOutcome o = transfer.Accept(ask);
    EXPECT_EQ(o, SaveStatus::Refused);
    EXPECT_EQ(o.message, U("收支方式不能相同！"));
    EXPECT_TRUE(ask.asked.isEmpty());
}

// ---- the entry's boxes -------------------------------------------------------------------

TEST_F(AddIncomeTest, ChecksComeInTheirOrderBeforeTheQuestion)
{
    // a complete 有收有支 entry, then one change each
    struct Case {
        const char* label;
        std::function<void(CAddIncomeForm&)> change;
        const char* message; // empty: accepted
    };
    const Case cases[] = {
        {"complete", [](CAddIncomeForm&) {}, ""},
        {"no kind, nothing typed",
         [](CAddIncomeForm& f) {
             // Three things are missing at once and the message is the one about the kind, which
             // shows that this check comes before those of amount and category.
             f.m_nKind = -1;
             f.m_strAmount.clear();
             f.m_strCategory.clear();
         },
         "请选择收入/支出/有收有支!"},
        {"no amount", [](CAddIncomeForm& f) { f.m_strAmount.clear(); }, "请输入金额!"},
        {"amount not a number", [](CAddIncomeForm& f) { f.m_strAmount = U("abc"); }, "请输入金额!"},
        {"amount with a tail", [](CAddIncomeForm& f) { f.m_strAmount = U("12a"); }, "请输入金额!"},
        {"no expense amount", [](CAddIncomeForm& f) { f.m_strAmount2.clear(); }, "请输入支出金额!"},
        {"expense amount not a number", [](CAddIncomeForm& f) { f.m_strAmount2 = U("1.2.3"); }, "请输入支出金额!"},
        {"expense amount of an income is not read",
         [](CAddIncomeForm& f) {
             // The expense box is read for an entry with both sides; here the x in it does not
             // matter because the kind is an income.
             f.m_nKind = CAddIncomeForm::Income;
             f.m_strAmount2 = U("x");
         },
         ""},
        {"no category", [](CAddIncomeForm& f) { f.m_strCategory.clear(); }, "请选择类别!"},
        {"no name", [](CAddIncomeForm& f) { f.m_strName.clear(); }, "请输入名称!"},
        {"no date", [](CAddIncomeForm& f) { f.m_strDate.clear(); },
         "日期:日期中有非法字符,正确的格式是2000-01-01 00:00:00!"},
        {"no calendar date", [](CAddIncomeForm& f) { f.m_strDate = U("2024-02-30"); },
         "日期:2024-02-30日期中有非法字符,正确的格式是2000-01-01 00:00:00!"},
        {"no month 13", [](CAddIncomeForm& f) { f.m_strDate = U("2024/13/1"); },
         "日期:2024/13/1日期中有非法字符,正确的格式是2000-01-01 00:00:00!"},
        {"a word after the date", [](CAddIncomeForm& f) { f.m_strDate = U("2024-5-1 noon"); },
         "日期:2024-5-1 noon日期中有非法字符,正确的格式是2000-01-01 00:00:00!"},
        {"date with points, as the field routines read it", [](CAddIncomeForm& f) { f.m_strDate = U("2024.5.1"); },
         ""},
        {"date with a time", [](CAddIncomeForm& f) { f.m_strDate = U("2024-5-1 08:30"); }, ""},
        {"amount with blanks", [](CAddIncomeForm& f) { f.m_strAmount = U(" 32.50"); }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The starting entry is complete: the category fills kind, category and name, and
        // ChangeAmount puts 100 into both amount boxes. Each change then breaks one point of it.
        CAddIncomeForm f = Open();
        f.SelectCategory({U("有收有支"), U("杂项")});
        f.ChangeAmount(U("100"));
        c.change(f);
        CTableQuestions ask;
        // Answering No separates the two outcomes without posting anything. Stopped after one
        // question means that every check passed, while Refused with no question asked means that
        // a check came first.
        ask.answers = {IDNO};
        const CSaveOutcome o = f.Accept(ask);
        if (*c.message) {
            EXPECT_EQ(o, SaveStatus::Refused);
            EXPECT_EQ(o.message, U(c.message));
            EXPECT_TRUE(ask.asked.isEmpty());
        } else {
            EXPECT_EQ(o, SaveStatus::Stopped); // asked, answered No
            EXPECT_EQ(ask.asked.size(), 1);
        }
    }
}

TEST_F(AddIncomeTest, QuestionsByKindAndNoLeavesTheEntry)
{
    // The same form goes through all three kinds. A change of kind keeps the accounts and the
    // amount, so the three texts differ by the kind alone, apart from the expense of 3 typed for
    // the last one.
    CAddIncomeForm f = Open();
    f.ChangeKind(CAddIncomeForm::Income);
    f.ChangeAccounts(U("工行"), U("现金"));
    f.ChangeAmount(U("12.5"));
    EXPECT_EQ(f.Question(), U("确实“工行”收入12.5元吗?"));
    f.ChangeKind(CAddIncomeForm::Expense);
    EXPECT_EQ(f.Question(), U("确实“工行”支出12.5元吗?"));
    f.ChangeKind(CAddIncomeForm::Both);
    f.m_strAmount2 = U("3");
    EXPECT_EQ(f.Question(), U("确实“工行”收入12.5元，“现金”支出3元吗?"));

    CAddIncomeForm t = Open(CAddIncomeForm::Transfer);
    // Cash receives and 工行 pays, which makes the entry a withdrawal and names it.
    t.ChangeAccounts(U("现金"), U("工行"));
    t.ChangeAmount(U("200"));
    CTableQuestions no;
    no.answers = {IDNO};
    EXPECT_EQ(t.Accept(no), SaveStatus::Stopped);
    // The amount joins the name after a Yes. If it were added before the question, a No followed
    // by a second try would add it twice.
    EXPECT_EQ(t.m_strName, U("从工行取现")); // as it was
    CTableQuestions yes;
    EXPECT_EQ(t.Accept(yes), SaveStatus::Saved);
    EXPECT_EQ(t.m_strName, U("从工行取现200"));
    // Accept reports Saved here although the journal is empty: it settles the entry, and the
    // writing is left to AddIncome::Post.
    EXPECT_EQ(Rows(), 0);
}

TEST_F(AddIncomeTest, TheCategoryTreeSetsKindCategoryAndName)
{
    struct Case {
        QStringList path;
        int kindBefore;
        int kind;
        const char* category;
        bool spendShown;
    };
    // The first level gives the kind if it is one of the three kind words; under 其他 the kind stays
    // as it was. The last level is the name, and the levels before it joined together are the
    // category: 支出, 办公, 纸张 gives category 支出办公 and name 纸张.
    const Case cases[] = {
        {{U("支出"), U("餐费")}, -1, CAddIncomeForm::Expense, "支出", false},
        {{U("收入"), U("工资")}, CAddIncomeForm::Expense, CAddIncomeForm::Income, "收入", false},
        {{U("有收有支"), U("杂项")}, -1, CAddIncomeForm::Both, "有收有支", true},
        {{U("支出"), U("办公"), U("纸张")}, -1, CAddIncomeForm::Expense, "支出办公", false},
        {{U("其他"), U("杂项")}, CAddIncomeForm::Income, CAddIncomeForm::Income, "其他", false},
        {{U("其他"), U("杂项")}, -1, -1, "其他", false},
        // a first-level item: no category, the kind as it was
        {{U("工资")}, CAddIncomeForm::Expense, CAddIncomeForm::Expense, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.join(U("/")).toStdString());
        CAddIncomeForm f = Open();
        // Set directly and not through ChangeKind, which would also fill the category and the
        // name.
        f.m_nKind = c.kindBefore;
        f.SelectCategory(c.path);
        EXPECT_EQ(f.m_nKind, c.kind);
        EXPECT_EQ(f.m_strCategory, U(c.category));
        EXPECT_EQ(f.m_strName, c.path.last());
        EXPECT_EQ(f.m_bSpendShown, c.spendShown);
        EXPECT_EQ(f.m_nLoanKind, -1);
    }

    // the root changes nothing
    CAddIncomeForm f = Open();
    f.SelectCategory({U("支出"), U("餐费")});
    f.SelectCategory({});
    EXPECT_EQ(f.m_strName, U("餐费"));

    // a first-level item without a kind: the kind first, then the category
    CAddIncomeForm g = Open();
    g.SelectCategory({U("工资")});
    // One question object serves both calls, since a refused entry asks nothing.
    g.ChangeAmount(U("5"));
    CTableQuestions ask;
    EXPECT_EQ(g.Accept(ask).message, U("请选择收入/支出/有收有支!"));
    g.m_nKind = CAddIncomeForm::Income;
    EXPECT_EQ(g.Accept(ask).message, U("请选择类别!"));
    // a kind radio fills the empty category and keeps the name
    g.ChangeKind(CAddIncomeForm::Income);
    EXPECT_EQ(g.m_strCategory, U("收入"));
    EXPECT_EQ(g.m_strName, U("工资"));
}

TEST_F(AddIncomeTest, KindRadiosSetLabelsAndSwapTheKindWords)
{
    CAddIncomeForm f = Open();
    EXPECT_EQ(f.m_strNoteLabel, U("备    注"));
    // ChangeKind writes its word into an empty category or name and replaces the opposite word, as
    // 支出 becomes 收入 in the next step. A name typed or chosen otherwise, like 工资 in the test
    // before, is kept.
    f.ChangeKind(CAddIncomeForm::Expense);
    EXPECT_EQ(f.m_strCategory, U("支出"));
    EXPECT_EQ(f.m_strName, U("支出"));
    EXPECT_EQ(f.m_strAmountLabel, U("支出金额"));
    EXPECT_EQ(f.m_strPayLabel, U("付款方式"));
    EXPECT_FALSE(f.m_bSpendShown);
    f.ChangeKind(CAddIncomeForm::Income);
    EXPECT_EQ(f.m_strCategory, U("收入"));
    EXPECT_EQ(f.m_strName, U("收入"));
    EXPECT_EQ(f.m_strAmountLabel, U("收入金额"));
    f.ChangeKind(CAddIncomeForm::Both);
    EXPECT_EQ(f.m_strCategory, U("收入")); // not empty: kept
    EXPECT_EQ(f.m_strPayLabel, U("收款方式"));
    EXPECT_EQ(f.m_strSpendLabel, U("支出方式"));
    EXPECT_TRUE(f.m_bSpendShown);

    // the expense box follows the amount
    f.ChangeAmount(U("75"));
    EXPECT_EQ(f.m_strAmount2, U("75"));

    // the operator Tavrel gets another note label, nothing else
    CAddIncomeForm t = Open(CAddIncomeForm::Ordinary, "Tavrel");
    EXPECT_EQ(t.m_strNoteLabel, U("单位名称"));
    EXPECT_EQ(t.m_strPayLabel, U("付款方式"));
}

TEST_F(AddIncomeTest, FixedAssetOptionFollowsTheCategoryOrName)
{
    CAddIncomeForm f = Open();
    // Either text can bring up the option: here the category becomes 支出固定资产, further down the name
    // 买固定资产 does it under the plain category 支出.
    f.SelectCategory({U("支出"), U("固定资产"), U("电脑")});
    EXPECT_TRUE(f.m_bFixedAssetShown);
    // The tick must go when the option is hidden; otherwise a meal chosen next would be posted as
    // an asset as well.
    f.m_bFixedAsset = true;
    f.SelectCategory({U("支出"), U("餐费")});
    EXPECT_FALSE(f.m_bFixedAssetShown);
    EXPECT_FALSE(f.m_bFixedAsset);
    f.SelectCategory({U("支出"), U("买固定资产")});
    EXPECT_TRUE(f.m_bFixedAssetShown);
    f.m_bFixedAsset = true;
    f.ChangeAmount(U("2500"));
    ASSERT_EQ(Post(f), SaveStatus::Saved);
    ASSERT_EQ(Rows("固定资产"), 1);
    CRecordset asset;
    asset.OpenReadOnly(Db(), U("SELECT * FROM 固定资产"));
    // The asset takes its name from the entry and counts as one piece, so unit price, amount and
    // present value are all the 2500 paid.
    EXPECT_EQ(asset.GetValue(U("物品名称")).toString(), U("买固定资产"));
    EXPECT_EQ(asset.GetValue(U("数量")).toInt(), 1);
    for (const char* c : {"单价", "金额", "现价"})
        EXPECT_EQ(asset.GetValue(U(c)).toDouble(), 2500) << c;
    EXPECT_EQ(DatePart(asset.GetValue(U("购买日期"))), U("2025-03-01"));
    // Cash may go below zero: 1000 - 2500 is stored as -1500 and the posting is not refused.
    ExpectRow({{"支", 2500}, {"现金", -1500}});
}

TEST_F(AddIncomeTest, TransferEntryIsNamedAfterItsAccounts)
{
    CAddIncomeForm f = Open(CAddIncomeForm::Transfer);
    EXPECT_EQ(f.m_nKind, CAddIncomeForm::Both);
    EXPECT_EQ(f.m_strCategory, U("转帐"));
    EXPECT_EQ(f.m_strName, U("转帐"));
    EXPECT_EQ(f.m_strPayLabel, U("转入"));
    EXPECT_EQ(f.m_strSpendLabel, U("转出"));
    EXPECT_TRUE(f.m_bSpendShown);
    EXPECT_EQ(f.m_strPayWay, U("现金"));
    EXPECT_EQ(f.m_strSpendWay, U("现金"));
    // Cash comes first, then the five bank names in the order of the application's array.
    EXPECT_EQ(f.m_accounts, (QStringList{U("现金"), U("工行"), U("农行"), U("建行"), U("中行"), U("交行")}));

    struct Case {
        const char *pay, *spend, *category, *name;
    };
    // The side that holds 现金 decides the category: cash received is a withdrawal, cash paid is a
    // deposit, and with a bank on both sides it stays 转帐. The name puts the paying account before
    // the arrow.
    const Case cases[] = {
        {"现金", "工行", "取款", "从工行取现200"},
        {"工行", "现金", "存款", "工行存款200"},
        {"农行", "工行", "转帐", "工行->农行转账200"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CAddIncomeForm t = Open(CAddIncomeForm::Transfer);
        t.ChangeAccounts(U(c.pay), U(c.spend));
        t.ChangeAmount(U("200"));
        EXPECT_EQ(t.m_strAmount2, U("200"));
        CTableQuestions ask;
        ASSERT_EQ(t.Accept(ask), SaveStatus::Saved);
        EXPECT_EQ(t.m_strCategory, U(c.category));
        EXPECT_EQ(t.m_strName, U(c.name));
    }
}

// ---- all or nothing ------------------------------------------------------------------------

TEST_F(AddIncomeTest, AFailedTotalsWriteLeavesNoRowAndNoAsset)
{
    // From here on updates of the totals table fail with this text. It has to be set after SetUp,
    // whose Reset updates that same table.
    TestEngine::RefuseWrites(Db(), U("收支明细表0"), U("UPDATE"), QString(), U("写入失败"));
    const QString before = Snapshot();
    CAddIncomeForm f = Open();
    f.SelectCategory({U("支出"), U("固定资产")});
    // With the asset ticked, the posting has two inserts that must be undone when the totals fail,
    // not just the journal row.
    f.m_bFixedAsset = true;
    f.ChangeAmount(U("2500"));
    const CSaveOutcome o = Post(f);
    EXPECT_EQ(o, SaveStatus::Failed);
    EXPECT_TRUE(o.message.contains(U("写入失败"))) << o.message.toStdString();
    EXPECT_EQ(Snapshot(), before);
    // No unit of work may stay open after the failure, or later writes on this connection would
    // still belong to it.
    EXPECT_EQ(Db().WorkDepth(), 0);
}

TEST_F(AddIncomeTest, ANonNumberIsRefusedBeforeTheQuestionAndNothingIsWritten)
{
    const QString before = Snapshot();
    // a blank amount is none (never a row of 0); a number beyond any field is none either
    const QString huge = U("1") + QString(309, QLatin1Char('0'));
    // The two long numbers are 1 followed by 309 zeros and 400 nines. Both lie above the largest
    // double, about 1.8e308, so they cannot be read as a finite amount.
    for (const QString& amount : {U("abc"), U(" "), huge, QString(400, QLatin1Char('9'))}) {
        SCOPED_TRACE(amount.left(10).toStdString());
        CAddIncomeForm f = Open();
        f.ChangeKind(CAddIncomeForm::Income);
        f.ChangeAmount(amount);
        CTableQuestions ask;
        EXPECT_EQ(f.Accept(ask).message, U("请输入金额!"));
        EXPECT_TRUE(ask.asked.isEmpty());
        // posting it anyway is refused as well
        EXPECT_EQ(AddIncome::Post(Db(), f), SaveStatus::Refused);
    }
    CAddIncomeForm both = Open();
    both.ChangeKind(CAddIncomeForm::Both);
    both.ChangeAmount(U("100"));
    // ChangeAmount has just filled this box with 100, so the blank has to be set afterwards.
    both.m_strAmount2 = U(" ");
    CTableQuestions ask;
    EXPECT_EQ(both.Accept(ask).message, U("请输入支出金额!"));
    // One comparison at the end covers every attempt above, those through Accept and those
    // straight through Post.
    EXPECT_EQ(Snapshot(), before);
}

// A NUL in a text is refused before the question, with its field named, and nothing is
// written (not an error of the database's in the middle of the posting).
TEST_F(AddIncomeTest, ANulInATextIsRefusedWithItsFieldBeforeTheQuestion)
{
    const QString before = Snapshot();
    // The NUL is added as a QChar because a C string literal would end at it.
    const QString nul = U("桌") + QChar(0) + U("椅");
    const struct {
        const char* field;
        QString CAddIncomeForm::*text;
    } cases[] = {{"收支类别", &CAddIncomeForm::m_strCategory}, {"收支名称", &CAddIncomeForm::m_strName},
                 {"备注", &CAddIncomeForm::m_strNote}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        CAddIncomeForm f = Open();
        f.SelectCategory({U("支出"), U("固定资产")});
        f.m_bFixedAsset = true;
        f.ChangeAmount(U("2500"));
        // The text goes in last, since SelectCategory sets category and name and would overwrite
        // it.
        f.*c.text = nul;
        CTableQuestions ask;
        const CSaveOutcome o = f.Accept(ask);
        EXPECT_EQ(o, SaveStatus::Refused);
        EXPECT_EQ(o.field, U(c.field));
        EXPECT_TRUE(o.message.startsWith(U(c.field) + U(":文本中有空字符(NUL)"))) << o.message.toStdString();
        EXPECT_TRUE(ask.asked.isEmpty());
        // Post makes the same check itself and names the same field, so a caller that skips Accept
        // is stopped as well.
        EXPECT_EQ(AddIncome::Post(Db(), f).field, U(c.field));
    }
    EXPECT_EQ(Snapshot(), before);
}

TEST_F(AddIncomeTest, ALongNoteIsCutOnWholeCharacters)
{
    CAddIncomeForm f = Open(CAddIncomeForm::Transfer);
    f.ChangeAccounts(U("农行"), U("工行"));
    f.ChangeAmount(U("100"));
    // 20 characters of two bytes and xx make 42, and the comma that follows makes 43. From an odd
    // count the limit of 50 falls in the middle of a two-byte character, which is the case to
    // test: three more characters reach 49 and the next one is left out whole.
    const QString note = QString(20, QChar(0x5907)) + U("xx"); // 42 bytes
    f.m_strNote = note;
    ASSERT_EQ(Post(f), SaveStatus::Saved);
    const QString remark = Row("备注").toString();
    EXPECT_EQ(remark, note + U(",农行余")); // 49 bytes: 额 would make 51
    EXPECT_LE(Gbk::ByteLength(remark), 50);
}

// ---- dates ---------------------------------------------------------------------------------

TEST_F(AddIncomeTest, DatesAreStoredAsTypedOrGetTheCurrentTime)
{
    CAddIncomeForm f = Open();
    f.ChangeKind(CAddIncomeForm::Income);
    f.ChangeAmount(U("1"));
    // With a time typed, both the journal and the totals row keep it as it stands.
    f.m_strDate = U("2024-05-01 08:30:00");
    ASSERT_EQ(Post(f), SaveStatus::Saved);
    EXPECT_EQ(Row("日期").toString(), U("2024-05-01 08:30:00"));
    EXPECT_EQ(Total("日期").toString(), U("2024-05-01 08:30:00"));

    CAddIncomeForm g = Open();
    g.ChangeKind(CAddIncomeForm::Expense);
    g.ChangeAmount(U("1"));
    g.m_strDate = U("2024-05-01");
    // One second is taken off because the stored time is read in whole seconds and could otherwise
    // seem to lie before the posting.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    ASSERT_EQ(Post(g), SaveStatus::Saved);
    const QDateTime stored =
        QDateTime::fromString(Row("日期").toString().left(19), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    ASSERT_TRUE(stored.isValid()) << Row("日期").toString().toStdString();
    EXPECT_EQ(stored.date(), QDate(2024, 5, 1));
    // The second range covers a run across midnight: from 23:59:59 to 00:00:01 the difference is
    // -86398 seconds, although two seconds have passed.
    const int off = std::abs(before.time().secsTo(stored.time())); // the current time of day
    EXPECT_TRUE(off <= 5 || off >= 86395) << off;
    // the totals row takes the date as typed, without a time
    const QString total = Total("日期").toString();
    EXPECT_EQ(DatePart(total), U("2024-05-01"));
    // The two forms allow for how an engine returns a date without a time: ten characters, or the
    // date followed by midnight.
    EXPECT_TRUE(total.size() == 10 || total.endsWith(U("00:00:00"))) << total.toStdString();
}

// The workstation's own server session ends before the posting or in the middle of its
// writes: the posting says in Chinese that it did not complete and changes nothing; posted
// again without a restart, it goes through.
TEST_F(AddIncomeTest, AnEndedServerSessionIsToldInChineseAndTheNextPostingGoesThrough)
{
    if (!TestEngine::IsPg())
        GTEST_SKIP() << "a server's session";
    // (the posting's writes travel with its COMMIT in one request: the server's end of the
    // session on one of them says that the COMMIT never ran)
    // (the posting's first statement is its unit of work's: a session ended before it is met
    // there too)
    for (auto [atWrite, told] : {std::pair{0, SessionEndTold::WorkLost}, {1, SessionEndTold::WorkLost},
                                 {2, SessionEndTold::WorkLost}}) {
        SCOPED_TRACE(atWrite);
        CAddIncomeForm f = Open();
        f.SelectCategory({U("收入"), U("工资")});
        f.ChangeAmount(U("100"));
        // Taken anew in each pass, because the successful posting at the end of the pass before
        // stays in the tables.
        const QString before = DumpAllTables(Db());
        const CSaveOutcome out = WithSessionEnded(Db(), atWrite, [&] { return Post(f); });
        EXPECT_EQ(out.status, SaveStatus::Failed);
        EXPECT_EQ(ToldOf(out.message), told) << out.message.toStdString();
        // This dump already runs on the connection whose session was ended, so it also shows that
        // the connection can be used again.
        EXPECT_EQ(DumpAllTables(Db()), before);
        CAddIncomeForm again = Open();
        again.SelectCategory({U("收入"), U("工资")});
        again.ChangeAmount(U("100"));
        const CSaveOutcome saved = Post(again);
        EXPECT_TRUE(saved.Saved()) << saved.message.toStdString();
        // The tables must differ now; a report of success alone would not prove that the second
        // posting was written.
        EXPECT_NE(DumpAllTables(Db()), before);
    }
}
