// No message box and no question while a unit of work is open: the call is refused with
// the answer that changes nothing, its text kept for the caller, and the tests' handler
// told (which fails the test that raised it everywhere but here).
#include "core/MessageBox.h"
#include "core/MessageGuard.h"
#include "db/Connection.h"
#include "db/OpenUnits.h"
#include "support/AppFixture.h"


#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

namespace {

class UnitMessages : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        m_oldHandler = SetOpenUnitHandler([this](const QString& text) { m_refused << text; });
        TakeRefusedMessages();
    }
    void TearDown() override
    {
        SetOpenUnitHandler(m_oldHandler);
        AppFixture::TearDown();
    }
    QStringList m_refused;
    OpenUnitHandler m_oldHandler;
};

} // namespace

TEST_F(UnitMessages, OutsideAUnitTheBoxIsShown)
{
    m_nAnswer = IDYES;
    EXPECT_FALSE(AnyUnitOfWorkOpen());
    EXPECT_TRUE(AfxAsk(QStringLiteral("确实要删除吗？")));
    EXPECT_EQ(m_messages, QStringList{QStringLiteral("确实要删除吗？")});
    EXPECT_TRUE(m_refused.isEmpty());
    EXPECT_TRUE(TakeRefusedMessages().isEmpty());
}

TEST_F(UnitMessages, InsideAUnitEveryKindOfBoxIsRefusedWithTheAnswerThatChangesNothing)
{
    m_nAnswer = IDYES; // what the operator would have said: never asked
    struct Case {
        unsigned type;
        int answer;
    };
    const Case cases[] = {{MB_OK, IDOK}, {MB_OKCANCEL, IDCANCEL}, {MB_YESNO, IDNO}, {MB_YESNOCANCEL, IDCANCEL}};
    {
        CUnitOfWork outer(Db());
        {
            CUnitOfWork inner(Db()); // a joined unit counts once
            EXPECT_TRUE(AnyUnitOfWorkOpen());
            EXPECT_FALSE(AfxAsk(QStringLiteral("确实收入5.00元现金吗?")));
        }
        for (const Case& c : cases)
            EXPECT_EQ(AfxMessageBox(QStringLiteral("框"), c.type), c.answer) << c.type;
    } // rolled back
    EXPECT_FALSE(AnyUnitOfWorkOpen());
    EXPECT_TRUE(m_messages.isEmpty()); // no box was shown
    const QStringList expected = {QStringLiteral("确实收入5.00元现金吗?"), QStringLiteral("框"), QStringLiteral("框"),
                                  QStringLiteral("框"), QStringLiteral("框")};
    EXPECT_EQ(m_refused, expected);
    EXPECT_EQ(TakeRefusedMessages(), expected);
    EXPECT_TRUE(TakeRefusedMessages().isEmpty());
}

TEST_F(UnitMessages, AfterACommitBoxesAreShownAgain)
{
    {
        CUnitOfWork unit(Db());
        unit.Commit();
    }
    EXPECT_FALSE(AnyUnitOfWorkOpen());
    AfxMessageBox(QStringLiteral("保存成功"));
    EXPECT_EQ(m_messages, QStringList{QStringLiteral("保存成功")});
    EXPECT_TRUE(m_refused.isEmpty());
}

// The test program's own handler fails the test that raised the box.
namespace {
void AskInsideAUnit()
{
    CUnitOfWork unit(*theApp.m_pConnection);
    AfxAsk(QStringLiteral("确实要退货吗？"));
}
class UnitMessagesInTests : public AppFixture {};
} // namespace

TEST_F(UnitMessagesInTests, TheTestThatRaisedItFails)
{
    EXPECT_NONFATAL_FAILURE(AskInsideAUnit(), "确实要退货吗？");
    TakeRefusedMessages();
}
