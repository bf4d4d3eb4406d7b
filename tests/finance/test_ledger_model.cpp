// The cash book's rules without a window: the view's sums, loan sums and consistency marks,
// the 原编码 fill, the balances of the totals row, the pie, the bill link, the words of
// 查询 and its queries, 删除 and 保存 through the journal writer.
#include "LedgerFixture.h"

#include "core/Rights.h"
#include "db/Recordset.h"
#include "finance/LedgerModel.h"
#include "finance/LedgerQuery.h"

#include <QDateTime>
#include <QTime>

namespace {

// Row 0 of a view is its title line and data rows count from 1, while Rows() counts data rows
// only. The tests look columns up by field name through Col, so they do not depend on the column
// order.
class LedgerModelTest : public LedgerFixture {
protected:
    // The view holds the rows as they were at this call. A test that changes the table afterwards
    // keeps the old texts in its view until it opens another, which is what the save test relies
    // on.
    CLedgerView Open(const LedgerSql& q = LedgerQuery::All())
    {
        CLedgerView v;
        v.Open(Db(), q);
        return v;
    }
    int Col(const CLedgerView& v, const char* field) { return v.Columns().ColOf(U(field)); }
};

// Each expected cash starts from the cash stored in the row before, not from a running sum: row 3
// is judged from 79.98, so the shortfall of row 2 does not carry over into the rows after it.
TEST_F(LedgerModelTest, SumsLoansAndMarks)
{
    Add({.date = "2024-03-05 08:00:00", .name = "货款", .in = 100, .cash = 100});
    // expected 100 - 20 = 80; cash 79.98 is 0.02 short: marked
    Add({.date = "2024-03-05 09:00:00", .category = "支出", .name = "借款给张三", .out = 20, .cash = 79.98});
    // expected 79.98 + 10 = 89.98; 90 is 0.02 over: not marked
    Add({.date = "2024-03-05 10:00:00", .name = "借入", .in = 10, .cash = 90});
    // expected 90 - 5 (into 活期) = 85; 84.99 is exactly 0.01 short: not marked
    Add({.date = "2024-03-05 11:00:00", .category = "存款", .name = "存", .cash = 84.99, .demand = 5});
    CLedgerView v = Open();
    ASSERT_EQ(v.Rows(), 4);
    EXPECT_DOUBLE_EQ(v.m_dIncome, 110);
    EXPECT_DOUBLE_EQ(v.m_dExpense, 20);
    EXPECT_DOUBLE_EQ(v.m_dBalance, 90);
    // Loans are recognised by the wording of the name and stay part of the ordinary sums: the 10
    // borrowed is also within the income of 110.
    EXPECT_DOUBLE_EQ(v.m_dBorrowIn, 10);
    EXPECT_DOUBLE_EQ(v.m_dBorrowOut, 20);
    EXPECT_FALSE(v.Marked(1));
    EXPECT_TRUE(v.Marked(2));
    EXPECT_FALSE(v.Marked(3));
    EXPECT_FALSE(v.Marked(4));
    EXPECT_EQ(v.Text(1, Col(v, "日期")), U("2024-03-05"));
    EXPECT_EQ(v.Text(2, 0), U("2"));

    // the first row shown is never marked, and a filtered view marks nothing
    CLedgerView from2 = Open(LedgerQuery::Range(QDateTime::fromString(U("2024-03-05T08:30:00"), Qt::ISODate),
                                                QDateTime::fromString(U("2024-03-05T23:59:59"), Qt::ISODate)));
    // The range starts at 08:30 and drops the 08:00 row. The row that was 0.02 short is now the
    // first one and loses its mark, having no predecessor to be compared with.
    ASSERT_EQ(from2.Rows(), 3);
    EXPECT_FALSE(from2.Marked(1));
    // Filter gets no database: it narrows the rows this view has already read. The row marked
    // above is the first of the two left.
    v.Filter(LedgerQuery::SplitTerms(U("借")));
    ASSERT_EQ(v.Rows(), 2);
    EXPECT_FALSE(v.Marked(1));
    EXPECT_FALSE(v.Marked(2));
    EXPECT_EQ(v.Text(1, Col(v, "日期")), U("2024-03-05 09:00:00")); // full texts when filtered
}

TEST_F(LedgerModelTest, AnEmptyOriginKeyIsFilledWithTheRowsKey)
{
    // Both 0 and NULL count as empty, while the 5 of the third row is kept, hence two filled rows.
    // The keys 18 and 19 used below rely on the numbering going on from 17.
    const qlonglong key = Add({.key = 17, .name = "a", .origin = 0});
    Add({.name = "b", .origin = QVariant()});
    Add({.name = "c", .origin = 5});
    CLedgerView v = Open();
    EXPECT_EQ(v.FillOriginKeys(Db()), 2);
    EXPECT_EQ(Field(key, "原编码").toLongLong(), 17);
    EXPECT_EQ(Field(18, "原编码").toLongLong(), 18);
    EXPECT_EQ(Field(19, "原编码").toLongLong(), 5);
    // The fill changes the open view as well as the table, so no second Open is needed to see the
    // key.
    EXPECT_EQ(v.Text(1, Col(v, "原编码")), U("17"));
}

TEST_F(LedgerModelTest, BalancesAreRoundedAndWrittenBack)
{
    Db().Execute(U("UPDATE 收支明细表0 SET 现金=100.004, 活期=10.006, 定期=1, 信用卡=2, 银行1=3, 银行2=4, "
                   "债权=500.001, 债务=-200, 净资产=0 WHERE 收支类别='合计项'"));
    // Load also writes. Each amount is rounded to cents first, then the net is summed without
    // claims and debts: 100 + 10.01 + 1 + 2 + 3 + 4 = 120.01. The stored 净资产 was 0 before, so
    // finding 120.01 there proves the write.
    const CLedgerBalances b = CLedgerBalances::Load(Db());
    ASSERT_TRUE(b.found);
    EXPECT_DOUBLE_EQ(b.cash, 100);
    EXPECT_DOUBLE_EQ(b.demand, 10.01);
    EXPECT_DOUBLE_EQ(b.claims, 500);
    EXPECT_DOUBLE_EQ(b.net, 120.01);
    EXPECT_DOUBLE_EQ(Value(U("SELECT 净资产 FROM 收支明细表0 WHERE 收支类别='合计项'")).toDouble(), 120.01);
    EXPECT_DOUBLE_EQ(Value(U("SELECT 活期 FROM 收支明细表0 WHERE 收支类别='合计项'")).toDouble(), 10.01);
    EXPECT_EQ(b.NetLabel(), U("净资产420")); // 120.01 - 200 + 500
}

TEST_F(LedgerModelTest, NoTotalsRowGivesZerosAndCreatesNone)
{
    Db().Execute(U("DELETE FROM 收支明细表0"));
    const CLedgerBalances b = CLedgerBalances::Load(Db());
    // The found flag tells a missing totals row from one whose balances are all zero; the label
    // then carries no number.
    EXPECT_FALSE(b.found);
    EXPECT_EQ(b.cash, 0);
    EXPECT_EQ(b.NetLabel(), U("净资产"));
    EXPECT_EQ(Value(U("SELECT COUNT(*) FROM 收支明细表0")).toInt(), 0);
}

TEST(LedgerPie, Angles)
{
    // The circle is shared out by size, with debts counted as positive: of 1000 + 500 + 500 =
    // 2000, each 500 gets 90 degrees and the 1000 gets 180.
    const auto a = Ledger::PieSlices(1000, 500, -500);
    ASSERT_EQ(a.size(), 3);
    EXPECT_EQ(a[0].label, U("债务"));
    EXPECT_EQ(a[0].angle, 90);
    EXPECT_EQ(a[1].angle, 90);
    EXPECT_EQ(a[2].angle, 180);
    // A negative first amount counts as nothing, not by its size: the debt of 100 fills all 360
    // degrees, where counting the 300 would leave it 90.
    const auto b = Ledger::PieSlices(-300, 0, -100);
    ASSERT_EQ(b.size(), 3);
    EXPECT_EQ(b[0].angle, 360);
    EXPECT_EQ(b[1].angle, 0);
    EXPECT_EQ(b[2].angle, 0);
    EXPECT_TRUE(Ledger::PieSlices(0.5, 0, 0).isEmpty());
}

TEST(LedgerBill, LinksOnlyAWholeNumberAtTheStart)
{
    // Mode 0 stands for no link. The bill word must open the name, and the brackets must be closed
    // and hold digits only, at least one.
    const struct {
        const char* name;
        int mode;
        const char* code;
    } cases[] = {
        {"进货单[123]现金支付", 2, "123"}, {"销售单[7]", 3, "7"}, {"进货单[12", 0, ""},
        {"付进货单[1]", 0, ""},            {"进货单[1 or 1=1]", 0, ""}, {"销售单[]", 0, ""},
    };
    for (const auto& c : cases) {
        const auto link = Ledger::BillOf(U(c.name));
        EXPECT_EQ(link ? link->mode : 0, c.mode) << c.name;
        if (link) {
            EXPECT_EQ(link->code, U(c.code));
        }
    }
}

TEST(LedgerBill, TheReopenGuardKeepsTheLastRowForTheRun)
{
    // The remembered row is a global that outlives a single test or window, so it has to be reset
    // before the first call.
    g_nLastDetailRow = 0;
    EXPECT_TRUE(Ledger::TakeBillRequest(3, true));
    // A request from another cell is turned down but does not clear the remembered row; otherwise
    // the next call would open the bill again. Only taking row 4 frees row 3.
    EXPECT_FALSE(Ledger::TakeBillRequest(3, false)); // another cell of row 3
    EXPECT_FALSE(Ledger::TakeBillRequest(3, true));  // back to its 收支名称
    EXPECT_TRUE(Ledger::TakeBillRequest(4, true));
    EXPECT_TRUE(Ledger::TakeBillRequest(3, true));
}

TEST(LedgerQueryTerms, Splits)
{
    using LedgerQuery::Terms;
    // A semicolon wins over a comma, so "a,b;c" splits once and keeps its comma in the first word.
    // A separator with nothing before it does not split, and the text is searched for as written.
    const struct {
        const char* text;
        Terms::Mode mode;
        const char* a;
        const char* b;
    } cases[] = {
        {"工行，利息", Terms::And, "工行", "利息"}, {"工行；利息", Terms::Or, "工行", "利息"},
        {"a,b;c", Terms::Or, "a,b", "c"},           {",工行", Terms::One, ",工行", ""},
        {"工行", Terms::One, "工行", ""},
    };
    for (const auto& c : cases) {
        const Terms t = LedgerQuery::SplitTerms(U(c.text));
        EXPECT_EQ(t.mode, c.mode) << c.text;
        EXPECT_EQ(t.a, U(c.a)) << c.text;
        EXPECT_EQ(t.b, U(c.b)) << c.text;
    }
    const Terms both = LedgerQuery::SplitTerms(U("工行，利息"));
    EXPECT_TRUE(both.Matches({U("工行"), U("存款利息")})); // in different fields
    EXPECT_FALSE(both.Matches({U("工行"), U("存款")}));
    EXPECT_TRUE(LedgerQuery::SplitTerms(U("工行；利息")).Matches({U("利息")}));
}

TEST_F(LedgerModelTest, QueriesListTheRightRows)
{
    Add({.date = "2011-03-01 08:00:00", .name = "工行利息", .in = 5, .payment = "工行"});
    Add({.date = "2011-03-02 08:00:00", .name = "现金收入", .in = 7});
    Add({.date = "2011-03-09 08:00:00", .category = "存款", .name = "工行", .payment = "工行"});
    Add({.date = "2011-03-10 08:00:00", .name = "工行费", .out = 3, .payment = "工行"});
    QString refusal;
    // "现金" lists the cash rows whatever the date range
    auto cash = LedgerQuery::ForQuery(U("现金"), true, U("2011-3-1"), U("2011-3-1"), &refusal);
    ASSERT_TRUE(cash);
    EXPECT_EQ(Open(*cash).Rows(), 2);
    // The last day counts in full: the row of 2011-03-02 at 08:00 is listed. Dates may be typed
    // without leading zeros.
    auto range = LedgerQuery::ForQuery(U(""), true, U("2011-3-1"), U("2011-3-2"), &refusal);
    ASSERT_TRUE(range);
    EXPECT_EQ(Open(*range).Rows(), 2);
    auto all = LedgerQuery::ForQuery(U(""), false, U(""), U(""), &refusal);
    EXPECT_EQ(Open(*all).Rows(), 4);

    CLedgerView v = Open(*all);
    const struct {
        const char* words;
        int rows;
    } filters[] = {{"工行，利息", 1}, {"工行；利息", 3}, {",工行", 0}, {"工行", 3}, {"7", 1}, {"03-09 08", 1},
                   {"工行，2011-03-1", 1}};
    for (const auto& f : filters) {
        // Each filter starts again from all rows read, or the count could not rise from 0 back to
        // 3. Words are looked for inside the full stored texts: "03-09 08" reaches into the time,
        // and "2011-03-1" finds only the 10th.
        v.Filter(LedgerQuery::SplitTerms(U(f.words)));
        EXPECT_EQ(v.Rows(), f.rows) << f.words;
    }
    v.Filter(LedgerQuery::SplitTerms(U("工行；利息")));
    EXPECT_DOUBLE_EQ(v.m_dIncome, 5);
    EXPECT_DOUBLE_EQ(v.m_dExpense, 3);

    // A text that is not a date yields no query at all, and the refusal quotes it.
    EXPECT_FALSE(LedgerQuery::ForQuery(U(""), true, U("2011-3-1#) or (1=1"), U("2011-3-2"), &refusal));
    EXPECT_TRUE(refusal.contains(U("2011-3-1#) or (1=1"))) << refusal.toStdString();
}

class LedgerWriteTest : public LedgerModelTest {
protected:
    // Answers are set before the call that asks; the questions asked pile up over the calls, so
    // the second one is at index 1.
    CTableQuestions m_questions;
};

TEST_F(LedgerWriteTest, DeleteAsksTheRightFormAndLeavesTheTotals)
{
    Add({.name = "房租", .out = 800, .cash = -800});
    const qlonglong key = Add({.name = "货款", .in = 50, .cash = -750});
    const QVariant cashBefore = Value(U("SELECT 现金 FROM 收支明细表0"));
    CLedgerView v = Open();
    m_questions.answers = {IDNO};
    EXPECT_EQ(Ledger::DeleteRow(Db(), RIGHTS_ADMIN, v, 1, m_questions).status, SaveStatus::Stopped);
    EXPECT_EQ(m_questions.asked.value(0), U("删除后会导致数据不准，确实要删除:房租支800元吗?"));
    m_questions.answers = {IDYES};
    EXPECT_TRUE(Ledger::DeleteRow(Db(), RIGHTS_ADMIN, v, 2, m_questions).Saved());
    EXPECT_EQ(m_questions.asked.value(1), U("删除后会导致数据不准，确实要删除:货款收50元吗?"));
    EXPECT_TRUE(Field(key, "收").isNull());
    EXPECT_EQ(Value(U("SELECT COUNT(*) FROM 收支明细表")).toInt(), 1);
    // Deleting a row does not take its 50 back out of the balances, which is why the question
    // warns about the figures.
    EXPECT_EQ(Value(U("SELECT 现金 FROM 收支明细表0")), cashBefore);

    // The finance right alone is not enough to delete.
    const CSaveOutcome refused = Ledger::DeleteRow(Db(), RIGHT_FINANCE, v, 1, m_questions);
    EXPECT_EQ(refused.status, SaveStatus::Refused);
    EXPECT_EQ(refused.message, U("无此操作权限!"));
    EXPECT_EQ(Value(U("SELECT COUNT(*) FROM 收支明细表")).toInt(), 1);
    EXPECT_EQ(Ledger::DeleteRow(Db(), RIGHTS_ADMIN, v, 0, m_questions).message, U("请选择要删除的行！"));
}

TEST_F(LedgerWriteTest, SaveWritesOnlyEditedCells)
{
    const qlonglong a = Add({.date = "2011-03-01 08:30:00", .name = "甲", .remark = "旧"});
    const qlonglong b = Add({.date = "2011-03-02 08:30:00", .name = "乙"});
    CLedgerView v = Open();
    QHash<std::pair<int, int>, QString> typed;
    // Cells nobody typed into fall back to the text of the view, so only real edits differ from
    // what was read. The typed texts are captured by reference, so later entries count in the next
    // save.
    auto cell = [&](int r, int c) { return typed.value({r, c}, v.Text(r, c)); };
    const int date = Col(v, "日期"), name = Col(v, "收支名称"), remark = Col(v, "备注");

    // a bad date refuses before anything is written
    typed[{1, name}] = U("甲2");
    typed[{2, date}] = U("2011-2-30");
    CSaveOutcome o = Ledger::SaveEdits(Db(), v, cell);
    EXPECT_EQ(o.status, SaveStatus::Refused);
    // The line counts from 0, so 1 means grid row 2, whereas the message further down names rows
    // from 1.
    EXPECT_EQ(o.line, 1);
    // Row 1 had a valid edit and still was not written: all dates are checked before the first
    // write.
    EXPECT_EQ(Field(a, "收支名称").toString(), U("甲"));

    // another workstation changes 备注 of row 1 (not edited here) and 收支名称 of row 2
    Db().Execute(U("UPDATE 收支明细表 SET 备注='别人改的' WHERE 收支编码=?"), {a});
    Db().Execute(U("UPDATE 收支明细表 SET 收支名称='别人' WHERE 收支编码=?"), {b});
    typed[{2, date}] = U("2011-3-5");
    typed[{2, name}] = U("乙2");
    o = Ledger::SaveEdits(Db(), v, cell);
    // Saved() is true although row 2 was refused, so a caller must read the message too. Only
    // edited cells are compared with the table: the foreign 备注 does not stop row 1, but the clash
    // on 收支名称 holds back the whole of row 2, its date included.
    EXPECT_TRUE(o.Saved());
    EXPECT_TRUE(o.message.contains(U("数据已被其他用户修改，请刷新后再试"))) << o.message.toStdString();
    EXPECT_TRUE(o.message.contains(U("第2行")));
    EXPECT_EQ(Field(a, "收支名称").toString(), U("甲2"));
    EXPECT_EQ(Field(a, "备注").toString(), U("别人改的"));
    EXPECT_EQ(Field(a, "日期").toString().right(8), U("08:30:00")); // unchanged row keeps its time
    EXPECT_EQ(Field(b, "收支名称").toString(), U("别人"));          // refused row untouched
    EXPECT_EQ(Field(b, "日期").toString().left(10), U("2011-03-02"));

    // the date cell stored at midnight
    CLedgerView again = Open();
    typed.clear();
    // The fallback must be the new view. With the old one, cells changed since it was read would
    // pass for edits.
    auto cell2 = [&](int r, int c) { return typed.value({r, c}, again.Text(r, c)); };
    typed[{2, date}] = U("2011-3-5");
    typed[{1, remark}] = U("新备注");
    EXPECT_TRUE(Ledger::SaveEdits(Db(), again, cell2).Saved());
    EXPECT_EQ(Field(b, "日期").toString(), U("2011-03-05 00:00:00"));
    EXPECT_EQ(Field(a, "日期").toString(), U("2011-03-01 08:30:00"));
    EXPECT_EQ(Field(a, "备注").toString(), U("新备注"));
}

TEST(LedgerFiles, WidthsFilesAndPrintTexts)
{
    CTempHome home;
    const QString path = home.File(U("w.txt"));
    home.WriteBytes(U("w.txt"), QByteArray("75;\xc8\xd5\xc6\xda\r\n30\r\n"));
    QVector<int> w{1, 2, 3};
    ASSERT_TRUE(Ledger::ReadWidths(path, w));
    // Whatever follows a semicolon on a line is ignored, and a column without a line keeps the
    // width passed in, here 3.
    EXPECT_EQ(w, (QVector<int>{75, 30, 3}));
    ASSERT_TRUE(Ledger::WriteWidths(path, {40, 0, 75}));
    EXPECT_EQ(home.ReadBytes(U("w.txt")), QByteArray("40\r\n0\r\n75\r\n"));
    EXPECT_EQ(Ledger::PrintTitle(U("XX公司进销存管理系统")), U("XX公司收支明细表"));
    // The balance is worked out from the first two amounts, 100 - 30.5 = 69.50; the cash is
    // printed as given.
    EXPECT_EQ(Ledger::PrintLine(100, 30.5, 12, QTime(8, 5, 0)),
              U(" 收:  100.00  支:   30.50  余:   69.50  现金:   12.00      08:05:00打印"));
}

} // namespace
