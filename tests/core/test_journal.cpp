// Bank-account lookup and journal posting.
#include "support/AppFixture.h"
#include "support/TestEngine.h"

namespace {

// Posts income and expenses through the application object and checks the two tables it touches:
// the running totals in 收支明细表0 and the journal rows in 收支明细表. SetUp gives the five bank slots
// their names and the totals row known balances, so each test can work out its results from 500 in
// cash and 800 in net assets. The posting reads those totals, so they must be in place before the
// first call.
class JournalTest : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        const char* banks[5] = {"工行", "建行定期", "招行卡", "银行1", "银行2"};
        for (int i = 0; i < 5; ++i)
            theApp.m_strBankName[i] = QString::fromUtf8(banks[i]);
        // The stored net assets of 800 are deliberately not the sum of the accounts (530), so a
        // total that is carried forward can be told from one that is added up.
        Db().Execute(QStringLiteral("UPDATE 收支明细表0 SET 现金=500, 净资产=800, 活期=10, 定期=20, 信用卡=0, "
                                    "银行1=0, 银行2=0, 债权=0, 债务=0 WHERE 收支类别='合计项'"));
    }
    double Total(const char* column)
    {
        return Db().QueryValue(QStringLiteral("SELECT %1 FROM 收支明细表0 WHERE 收支类别='合计项'")
                                   .arg(QString::fromUtf8(column))).toDouble();
    }
    // Reads one column of the newest journal row, the one with the highest 收支编码.
    QVariant Row(const char* column)
    {
        return Db().QueryValue(QStringLiteral("SELECT %1 FROM 收支明细表 ORDER BY 收支编码 DESC LIMIT 1")
                                   .arg(QString::fromUtf8(column)));
    }
    void Post(const char* income, const char* expense, const char* payment, const char* bank = "",
              const char* amount = "", const char* date = "")
    {
        theApp.PostJournalEntry(QString::fromUtf8(date), QStringLiteral("销售"), QStringLiteral("销售单[1]收款"),
                                QString::fromUtf8(income), QString::fromUtf8(expense), QString::fromUtf8(payment),
                                QString::fromUtf8(bank), QString::fromUtf8(amount), QStringLiteral("备"),
                                QString(), QString());
    }
};

} // namespace

TEST_F(JournalTest, BankColumnLookup)
{
    // The name sits in slot 1, and that slot's column is 定期.
    EXPECT_EQ(theApp.GetBankColumn(QStringLiteral("建行定期")), QStringLiteral("定期"));
    EXPECT_EQ(theApp.m_strLastBankColumn, QStringLiteral("定期"));
    EXPECT_EQ(theApp.m_nLastBankIndex, 1);
    // This is no bank name, but it is a column of its own and is returned as it stands; a name
    // that matches nothing falls back to 现金.
    EXPECT_EQ(theApp.GetBankColumn(QStringLiteral("债权")), QStringLiteral("债权"));
    EXPECT_EQ(theApp.GetBankColumn(QStringLiteral("无此行")), QStringLiteral("现金"));
    EXPECT_EQ(theApp.m_strLastBankName, QStringLiteral("建行定期")); // unchanged by a miss
}

TEST_F(JournalTest, CashIncomeMovesCashAndNetAssets)
{
    Post("100", "", "现金");
    EXPECT_EQ(Total("现金"), 600);
    EXPECT_EQ(Total("净资产"), 900);
    EXPECT_EQ(Row("收").toDouble(), 100);
    EXPECT_TRUE(Row("支").isNull());
    EXPECT_EQ(Row("现金").toDouble(), 600);
    // 600 + 10 + 20, while the total above was carried forward from 800 to 900.
    EXPECT_EQ(Row("净资产").toDouble(), 630); // cash plus the five bank balances
    EXPECT_EQ(Row("备注").toString(), QStringLiteral("备"));
}

TEST_F(JournalTest, NetAssetsOfTheRowCountEveryAccount)
{
    // each account its own power of two: a missing or doubled one shows in the sum
    Db().Execute(QStringLiteral("UPDATE 收支明细表0 SET 现金=512, 活期=1, 定期=2, 信用卡=4, 银行1=8, 银行2=16, 债权=32, "
                                "债务=-64 WHERE 收支类别='合计项'"));
    // A quarter is exact in binary, so the sums can be compared for equality: 512.25 + 1 + 2 + 4 +
    // 8 + 16 = 543.25.
    Post("0.25", "", "现金");
    EXPECT_EQ(Row("现金").toDouble(), 512.25);
    EXPECT_EQ(Row("净资产").toDouble(), 543.25); // claims and debts are not part of it
}

TEST_F(JournalTest, CreditExpenseLeavesCash)
{
    // Paid on credit, the expense lowers net assets from 800 to 750 while cash stays at 500.
    Post("", "50", "赊帐");
    EXPECT_EQ(Total("现金"), 500);
    EXPECT_EQ(Total("净资产"), 750);
    EXPECT_EQ(Row("现金").toDouble(), 500);
}

TEST_F(JournalTest, BankPostingWritesItsColumnAndRemark)
{
    Post("", "30", "建行定期", "建行定期", "30");
    EXPECT_EQ(Row("定期").toDouble(), -30);
    // The balance in the remark is the stored 20, not reduced by this posting, and it goes in
    // front of the caller's own remark.
    EXPECT_EQ(Row("备注").toString(), QStringLiteral("建行定期余额：20.00,备"));
    EXPECT_EQ(Total("定期"), 20); // the routine never changes a bank balance itself

    // a signed amount is negated numerically, never "--30"
    Post("", "30", "建行定期", "建行定期", "-30");
    EXPECT_EQ(Row("定期").toDouble(), 30);
}

TEST_F(JournalTest, UnknownBankNameWritesNoBankColumn)
{
    // Cash still pays, 500 - 30 = 470, but the unknown name gets neither a bank column nor a
    // balance in the remark.
    Post("", "30", "现金", "无此行", "30");
    EXPECT_EQ(Row("现金").toDouble(), 470);
    EXPECT_EQ(Row("备注").toString(), QStringLiteral("备"));
    for (const char* col : {"活期", "定期", "信用卡", "银行1", "银行2"})
        EXPECT_TRUE(Row(col).isNull()) << col;
}

TEST_F(JournalTest, DateWithoutTimeGetsTheCurrentTime)
{
    Post("1", "", "现金", "", "", "2013-05-06");
    const QString d = Row("日期").toString();
    EXPECT_TRUE(d.startsWith(QStringLiteral("2013-05-06 "))) << d.toStdString();
    // Ten characters of date, a space and eight of time.
    EXPECT_EQ(d.size(), 19);
}

TEST_F(JournalTest, FailureLeavesBothTablesUnchanged)
{
    // the journal row cannot be written: the totals must stay as they were
    TestEngine::RefuseWrites(Db(), QStringLiteral("收支明细表"), QStringLiteral("INSERT"), QString(),
                             QStringLiteral("写入失败"));
    EXPECT_THROW(Post("100", "", "现金"), CDbException);
    EXPECT_EQ(Total("现金"), 500);
    EXPECT_EQ(Total("净资产"), 800);
    EXPECT_EQ(Db().QueryValue(QStringLiteral("SELECT count(*) FROM 收支明细表")).toInt(), 0);
    // No unit of work may stay open after the exception, or later writes would join it.
    EXPECT_EQ(Db().WorkDepth(), 0);
}

TEST_F(JournalTest, MissingTotalsRowIsAnError)
{
    Db().Execute(QStringLiteral("DELETE * FROM 收支明细表0"));
    EXPECT_THROW(Post("100", "", "现金"), CDbException);
    // The posting must fail before it leaves a journal row without totals behind it.
    EXPECT_EQ(Db().QueryValue(QStringLiteral("SELECT count(*) FROM 收支明细表")).toInt(), 0);
}
