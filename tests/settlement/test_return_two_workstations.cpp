// One sales line returned from two workstations at one moment, each its own process: the
// line comes back once, its money is refunded once and its goods counted in once; the other
// workstation is told to choose again. This test program started again with
// VENDARON_RT_HOME set is one workstation (ReturnTwoWorkstations.Workstation).
#include "SettleFixture.h"

#include "settlement/OperatorContexts.h"
#include "settlement/SlipReturn.h"
#include "support/Workstations.h"

using namespace Workstations;

namespace {

// Every question answered Yes; the last one, asked when the line and its bill are read and
// nothing is written yet, waits until the other workstation has come as far.
class CMeetingQuestions : public CSaveQuestions {
public:
    CMeetingQuestions(QString mine, QString other) : m_mine(std::move(mine)), m_other(std::move(other)) {}
    bool Confirm(const QString& question) override
    {
        if (question.contains(QStringLiteral("现金"))) {
            Touch(m_mine);
            WaitFor(m_other);
        }
        return true;
    }
    int Choose(const QString&) override { return 1; }
    void Notify(const QString&) override {}

private:
    QString m_mine, m_other;
};

} // namespace

// One workstation on the account set of VENDARON_RT_HOME returning line VENDARON_RT_LINE of
// bill VENDARON_RT_BILL; VENDARON_RT_NAME (a or b) names it. It writes its outcome to
// "result-<name>": the status, a tab and the message.
TEST(ReturnTwoWorkstations, Workstation)
{
    const QString home = Env("VENDARON_RT_HOME");
    if (home.isEmpty())
        GTEST_SKIP() << "one workstation of the two-workstation return test";
    Open(home);
    const QString name = Env("VENDARON_RT_NAME");
    const QString other = name == QLatin1String("a") ? QStringLiteral("b") : QStringLiteral("a");
    CMeetingQuestions ask(home + QStringLiteral("asked-") + name, home + QStringLiteral("asked-") + other);
    const SlipReturn::Context ctx = OperatorReturnContext(QStringLiteral("销售单查询"), false);
    const CSaveOutcome out = SlipReturn::ReturnLine(*theApp.m_pConnection, ctx, ask,
                                                    {Env("VENDARON_RT_LINE").toLongLong(), Env("VENDARON_RT_BILL").toLongLong()});
    Finish(home + QStringLiteral("result-") + name, out);
}

namespace {
class ReturnTwoWorkstationsTest : public SettleFixture {};
} // namespace

TEST_F(ReturnTwoWorkstationsTest, ASalesLineComesBackOnce)
{
    SetTotals("现金", 1000);
    const QString bill = Bill("销货单", 300, 300);
    Db().Execute(U("INSERT INTO 产品 (产品编码, 产品类别, 产品名称, 单位, 仓库数, 库存数, 入库数, 出库数, 仓库代号) "
                   "VALUES (7, '家具', '餐桌', '张', 100, 100, 50, 50, '001')"));
    Db().Execute(U("INSERT INTO 销货明细 (销货单编码, 进价, 产品编码, 产品, 数量, 单位, 单价, 金额, 结帐情况, 日期) "
                   "VALUES (?, 30, 7, '餐桌', 2, '张', 50, 100, '现金', '2026-12-01')"),
                 {bill.toLongLong()});
    const QString line = Value(U("SELECT MAX(序号) FROM 销货明细")).toString();
    Db().Close(); // the workstations open it themselves
    QObject owner;
    std::vector<QProcess*> stations;
    for (const char* name : {"a", "b"})
        stations.push_back(Start(owner, "ReturnTwoWorkstations.Workstation",
                                 {{"VENDARON_RT_HOME", m_home.Dir()},
                                  {"VENDARON_RT_NAME", U(name)},
                                  {"VENDARON_RT_LINE", line},
                                  {"VENDARON_RT_BILL", bill}}));
    Await(stations);
    theApp.OpenConnection();
    QStringList statuses;
    for (const char* name : {"result-a", "result-b"})
        statuses << QString::fromUtf8(m_home.ReadBytes(U(name))).split(u'\t');
    // one Saved, one Failed with "请重新选择!"
    const QString saved = QString::number(int(SaveStatus::Saved)), failed = QString::number(int(SaveStatus::Failed));
    EXPECT_EQ(statuses.count(saved), 1) << statuses.join(u' ').toStdString();
    EXPECT_EQ(statuses.count(failed), 1) << statuses.join(u' ').toStdString();
    EXPECT_TRUE(statuses.contains(U("请重新选择!"))) << statuses.join(u' ').toStdString();
    // refunded, counted and written once
    EXPECT_DOUBLE_EQ(Totals("现金"), 900);
    EXPECT_EQ(Count(U("收支明细表"), U("收支类别='退销货'")), 1);
    EXPECT_DOUBLE_EQ(Num(U("SELECT 仓库数 FROM 产品 WHERE 产品编码=7")), 102);
    EXPECT_EQ(Count(U("出入库明细"), U("理由='销售退货'")), 1);
    EXPECT_DOUBLE_EQ(Num(U("SELECT 应收金额 FROM 销货单 WHERE 销货单编码=?"), {bill.toLongLong()}), 200);
    EXPECT_DOUBLE_EQ(Num(U("SELECT 已收金额 FROM 销货单 WHERE 销货单编码=?"), {bill.toLongLong()}), 200);
    EXPECT_EQ(Count(U("操作记录"), U("操作内容='退货'")), 1);
}
