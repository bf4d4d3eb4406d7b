// The administrator's correction of the balances: the totals row takes the typed balances,
// a change of cash by 1 or more gets one 手动修改 row, claims and debts stay out of the net
// assets, and a missing right or a box without a number stops it before anything is written.
#include "PostingFixture.h"

#include "finance/ManualCorrection.h"
#include "support/TestEngine.h"

namespace {

// Each test hands Run two sets of box texts, the typed ones and those the screen showed, and then
// checks the totals row, the journal rows and the outcome. A box whose text differs from the shown
// one is a change; an equal one keeps the stored balance. Run parses the boxes and checks the
// right first, then writes the totals and, if cash moved enough, the journal row. The refusal and
// failure tests compare snapshots taken before and after to show that nothing was left behind.
class ManualCorrectionTest : public PostingFixture {
protected:
    // The boxes as the fixture's totals show them: 现金 1000, 活期 200, the rest 0.
    static CBalanceTexts Shown()
    {
        // These are texts, not numbers, because Run is given the boxes' contents and has to find
        // out for itself whether they are numbers.
        return {U("1000"), U("200"), U("0"), U("0"), U("0"), U("0"), U("0"), U("0")};
    }
    // The shown side is fixed to Shown(), so a test varies only the typed texts and, where needed,
    // the stored balances. stored may stay null; when given, it receives the balances after the
    // correction.
    CSaveOutcome Run(const CBalanceTexts& typed, int rights = RIGHTS_ADMIN, CJournalBalances* stored = nullptr)
    {
        return ManualCorrection::Run(Db(), rights, typed, Shown(), stored);
    }
};

} // namespace

TEST_F(ManualCorrectionTest, AWholeChangeOfCashIsRecorded)
{
    CBalanceTexts typed = Shown();
    typed.cash = U("1200");
    CJournalBalances stored;
    ASSERT_EQ(Run(typed, RIGHTS_ADMIN, &stored), SaveStatus::Saved);
    // 1200 cash + 200 demand; the other balances are 0.
    EXPECT_EQ(stored.net, 1400);
    EXPECT_EQ(Total("现金").toDouble(), 1200);
    EXPECT_EQ(Total("收支名称").toString(), U("更正"));
    EXPECT_EQ(Total("支付方式").toString(), U("现金"));
    // The totals row shows the correction as its last entry, with income and expense 0: a
    // corrected balance is neither.
    EXPECT_EQ(Total("收").toDouble(), 0);
    EXPECT_EQ(Total("支").toDouble(), 0);
    EXPECT_EQ(Total("净资产").toDouble(), 1400);
    ASSERT_EQ(Rows(), 1);
    EXPECT_EQ(Row("收支类别").toString(), U("手动修改"));
    // The name records the old and the new cash with two decimals.
    EXPECT_EQ(Row("收支名称").toString(), U("现金从1000.00变为1200.00"));
    EXPECT_EQ(Row("支付方式").toString(), U("现金"));
    EXPECT_EQ(Row("现金").toDouble(), 1200);
    // The journal row holds the new cash only. The other amounts stay NULL rather than 0, so the
    // row makes no statement about them.
    for (const char* empty : {"收", "支", "活期", "债权", "债务", "净资产", "备注"})
        EXPECT_TRUE(Row(empty).isNull()) << empty;
}

TEST_F(ManualCorrectionTest, SmallCashChangesBanksClaimsAndDebtsWriteNoRow)
{
    // The expected totals after the correction; net is cash plus demand here and must not move
    // with claims or debts.
    struct Case {
        const char* label;
        CBalanceTexts typed;
        double cash, demand, claims, debts, net;
    };
    // Starts from the shown texts, so a case differs from the screen only in the boxes it changes.
    auto with = [](std::function<void(CBalanceTexts&)> change) {
        CBalanceTexts t = Shown();
        change(t);
        return t;
    };
    // The limit for a row is a change of 1 in either direction: 1000.5 is off by 0.5 and 999.01 by
    // 0.99, so both only update the totals. Claims of 80 and debts of -30 leave the net at 1200,
    // not 1250.
    const Case cases[] = {
        {"cash by half a yuan", with([](CBalanceTexts& t) { t.cash = U("1000.5"); }), 1000.5, 200, 0, 0, 1200.5},
        {"cash down by less than 1", with([](CBalanceTexts& t) { t.cash = U("999.01"); }), 999.01, 200, 0, 0, 1199.01},
        {"a bank box only", with([](CBalanceTexts& t) { t.demand = U("350"); }), 1000, 350, 0, 0, 1350},
        {"claims and debts", with([](CBalanceTexts& t) {
             t.claims = U("80");
             t.debts = U("-30");
         }),
         1000, 200, 80, -30, 1200},
        {"nothing changed", Shown(), 1000, 200, 0, 0, 1200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Needed before each case: the cash stored by the previous one would otherwise stay, since
        // an unchanged box keeps the stored balance.
        Reset();
        ASSERT_EQ(Run(c.typed), SaveStatus::Saved);
        EXPECT_EQ(Rows(), 0);
        EXPECT_DOUBLE_EQ(Total("现金").toDouble(), c.cash);
        EXPECT_DOUBLE_EQ(Total("活期").toDouble(), c.demand);
        EXPECT_DOUBLE_EQ(Total("债权").toDouble(), c.claims);
        EXPECT_DOUBLE_EQ(Total("债务").toDouble(), c.debts);
        EXPECT_DOUBLE_EQ(Total("净资产").toDouble(), c.net);
        // The totals row is marked as corrected even where no box changed.
        EXPECT_EQ(Total("收支名称").toString(), U("更正"));
    }
}

TEST_F(ManualCorrectionTest, NoRightOrABoxWithoutANumberStopsIt)
{
    const QString before = Snapshot();
    CBalanceTexts typed = Shown();
    typed.cash = U("1200");
    // The typed texts are valid, so only the rights can cause this refusal.
    const CSaveOutcome noRight = Run(typed, 0x1000);
    EXPECT_EQ(noRight, SaveStatus::Refused);
    EXPECT_EQ(noRight.message, U("无此操作权限!"));

    struct Case {
        const char* label;
        // A pointer to member lets the table name the box that each case spoils.
        QString CBalanceTexts::*box;
        const char* text;
        const char* message;
    };
    // The message joins the box's label, the text as typed and a fixed ending; for an empty box
    // the ending follows the label directly.
    const Case cases[] = {
        {"letters after the cash", &CBalanceTexts::cash, "12a", "现金:12a数据中有非法字符!"},
        {"an empty bank box", &CBalanceTexts::bank2, "", "银行2:数据中有非法字符!"},
        {"two points in the debts", &CBalanceTexts::debts, "1.2.3", "债务:1.2.3数据中有非法字符!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The copy keeps the valid cash change to 1200, so the bank and debts cases also show that
        // one bad box stops the good ones.
        CBalanceTexts bad = typed;
        bad.*c.box = U(c.text);
        const CSaveOutcome o = Run(bad);
        EXPECT_EQ(o, SaveStatus::Refused);
        EXPECT_EQ(o.message, U(c.message));
    }
    EXPECT_EQ(Snapshot(), before);
}

// The screen showed cash 1000 while another workstation posted 200 into it: the row records
// the change from the cash stored then, and the boxes left as shown keep the stored balances.
TEST_F(ManualCorrectionTest, TheChangeIsTakenFromTheStoredBalances)
{
    // The net stays consistent with the new balances: 1200 + 200 + 600 = 2000.
    Db().Execute(U("UPDATE 收支明细表0 SET 现金=1200, 银行2=600, 净资产=2000 WHERE 收支类别='合计项'"));
    CBalanceTexts typed = Shown();
    // The boxes still say cash 1000 and 银行2 0. Storing them as they stand would wipe out the other
    // posting.
    ASSERT_EQ(Run(typed), SaveStatus::Saved); // nothing typed
    EXPECT_EQ(Rows(), 0);
    EXPECT_EQ(Total("现金").toDouble(), 1200);
    EXPECT_EQ(Total("银行2").toDouble(), 600);
    EXPECT_EQ(Total("净资产").toDouble(), 2000);

    typed.cash = U("1500");
    typed.bank1 = U("40");
    CJournalBalances stored;
    ASSERT_EQ(Run(typed, RIGHTS_ADMIN, &stored), SaveStatus::Saved);
    // Cash and 银行1 come from the boxes, 活期 and 银行2 from the stored record: 2340 in all.
    EXPECT_EQ(stored.net, 1500 + 200 + 40 + 600);
    EXPECT_EQ(Total("净资产").toDouble(), 2340);
    ASSERT_EQ(Rows(), 1);
    // The row starts from the stored 1200, not from the 1000 on the screen.
    EXPECT_EQ(Row("收支名称").toString(), U("现金从1200.00变为1500.00"));
}

// A blank box is no number; numbers beyond any field's range are refused, never read as 0.
TEST_F(ManualCorrectionTest, BlankOrOutOfRangeBoxesAreRefused)
{
    const QString before = Snapshot();
    // 1 followed by 309 zeros is 1E309, just above the largest double of about 1.8E308.
    const QString huge = U("1") + QString(309, QLatin1Char('0'));
    const QString nines(400, QLatin1Char('9'));
    // As long as an accidental paste; it also tests the length of the message.
    const QString paste(10000, QLatin1Char('7'));
    for (const QString& text : {U(" "), huge, nines, paste}) {
        // Only the start of the text goes into the trace, which keeps a failure readable.
        SCOPED_TRACE(text.left(12).toStdString());
        CBalanceTexts typed = Shown();
        typed.cash = text;
        const CSaveOutcome o = Run(typed);
        EXPECT_EQ(o, SaveStatus::Refused);
        EXPECT_TRUE(o.message.startsWith(U("现金:"))) << o.message.toStdString();
        EXPECT_LE(o.message.size(), 80) << "a refusal quotes at most a line";
    }
    EXPECT_EQ(Snapshot(), before);
}

TEST_F(ManualCorrectionTest, AFailedRowLeavesTheTotalsAsTheyWere)
{
    // Makes the insert of the journal row fail with this text, while the totals row can still be
    // updated.
    TestEngine::RefuseWrites(Db(), U("收支明细表"), U("INSERT"), QString(), U("写入失败"));
    const QString before = Snapshot();
    CBalanceTexts typed = Shown();
    // A change of 500 is large enough to need a row, so the insert is reached.
    typed.cash = U("1500");
    const CSaveOutcome o = Run(typed);
    // A database error gives Failed, unlike Refused, which the checks before writing return.
    EXPECT_EQ(o, SaveStatus::Failed);
    EXPECT_TRUE(o.message.contains(U("写入失败"))) << o.message.toStdString();
    // The update of the totals is undone with the failed insert: both are stored or neither.
    EXPECT_EQ(Snapshot(), before);
}
