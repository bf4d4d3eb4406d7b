// Bank-account lookup (the postings themselves: tests/save/test_journal_writer.cpp).
#include "support/AppFixture.h"

namespace {

class JournalTest : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        const char* banks[5] = {"工行", "建行定期", "招行卡", "银行1", "银行2"};
        for (int i = 0; i < 5; ++i)
            theApp.m_strBankName[i] = QString::fromUtf8(banks[i]);
    }
};

} // namespace

TEST_F(JournalTest, BankColumnLookup)
{
    EXPECT_EQ(theApp.GetBankColumn(QStringLiteral("建行定期")), QStringLiteral("定期"));
    EXPECT_EQ(theApp.m_strLastBankColumn, QStringLiteral("定期"));
    EXPECT_EQ(theApp.m_nLastBankIndex, 1);
    EXPECT_EQ(theApp.GetBankColumn(QStringLiteral("债权")), QStringLiteral("债权"));
    EXPECT_EQ(theApp.GetBankColumn(QStringLiteral("无此行")), QStringLiteral("现金"));
    EXPECT_EQ(theApp.m_strLastBankName, QStringLiteral("建行定期")); // unchanged by a miss
}
