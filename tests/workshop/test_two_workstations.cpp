// Two workstations doing the same work at one moment, each its own process: the dispatch of
// one process of one order line, the acceptance of one work record and the release of one
// order line are each done once, and the second workstation is told why not. This test
// program started again with VENDARON_TW_HOME set is one workstation
// (TwoWorkstations.Workstation).
#include "WorkshopFixture.h"

#include "core/Gbk.h"
#include "production/PlanRelease.h"
#include "workshop/Acceptance.h"
#include "workshop/Composition.h"
#include "workshop/Dispatch.h"
#include "workshop/JobSave.h"

#include "support/Workstations.h"

#include <QDir>

#include <memory>

using namespace Workstations;

namespace {

// The line, the record and the composition both workstations work on.
constexpr int kLine = 10, kProcess = 3, kRecord = 500;

// A row as the job grid lists it (index = field position).
JobRow Listed(qlonglong key)
{
    CRecordset rs;
    rs.Open(*theApp.m_pConnection, QStringLiteral("SELECT * FROM 工作记录 WHERE 序号=?"), {key});
    JobRow row{QString()};
    for (int i = 0; i < rs.GetFieldCount(); ++i)
        row << theApp.GetFieldText(rs, i);
    return row;
}

QStringList GridRowOf(const QString& sql, qlonglong key)
{
    CRecordset rs;
    rs.Open(*theApp.m_pConnection, sql, {key});
    QStringList row{QString()};
    for (int i = 0; i < rs.GetFieldCount(); ++i)
        row << theApp.GetFieldText(rs, i);
    return row;
}

// The work of one workstation: VENDARON_TW_WORK is dispatch, accept or release. The first
// dispatches to employee 1 (A01), the second to employee 2 (A02).
CSaveOutcome DoTheWork(const QString& work, bool first)
{
    CDbConnection& conn = *theApp.m_pConnection;
    CTableQuestions yes;
    if (work == QLatin1String("dispatch")) {
        Dispatch::Context ctx;
        bool hint = true;
        const Dispatch::Result click = Dispatch::ClickWorker(
            conn, ctx,
            {GridRowOf(QStringLiteral("SELECT * FROM 生产明细 WHERE 序号=?"), kLine),
             GridRowOf(QStringLiteral("SELECT * FROM 工序 WHERE 工序编码=?"), kProcess),
             GridRowOf(QStringLiteral("SELECT * FROM 员工 WHERE 员工编码=?"), first ? 1 : 2), {}},
            hint);
        if (!click.dispatched)
            return CSaveOutcome::Refusal(click.notices.join(u' '));
        const CBomTree tree = LoadWorkshopComposition(theApp.m_strDataDir, QStringLiteral("沙发"), QStringLiteral("1"));
        JobSave::Context save;
        save.rights = g_nRights;
        save.composition = &tree;
        std::vector<JobSave::Row> rows{{click.job, {}}};
        return JobSave::Save(conn, save, rows);
    }
    if (work == QLatin1String("accept")) {
        Acceptance::Context ctx;
        ctx.mode = 2;
        ctx.orderedCode = QStringLiteral("1");
        ctx.processes = {{QString::number(kProcess), QStringLiteral("3")}};
        ctx.operatorName = theApp.m_strUser;
        const JobRow row = Listed(kRecord);
        std::vector<JobSave::Row> rows{{row, row}};
        return Acceptance::Accept(conn, ctx, rows, 0, yes);
    }
    PlanRelease::Request r;
    r.mode = QStringLiteral("生产单");
    r.releaseDate = QStringLiteral("2026-12-15");
    r.user = theApp.m_strUser;
    r.focusRow = 1;
    const QStringList line = GridRowOf(QStringLiteral("SELECT * FROM 生产明细 WHERE 序号=?"), kLine);
    PlanRelease::LineTexts l;
    l.key = QString::number(kLine);
    l.order = QStringLiteral("7");
    l.productCode = QStringLiteral("1");
    l.productName = QStringLiteral("沙发");
    l.quantity = QStringLiteral("4");
    l.status = QStringLiteral("未下单");
    r.lines.push_back(l);
    return PlanRelease::Release(conn, r, yes).outcome;
}

} // namespace

// One workstation on the account set of VENDARON_TW_HOME doing VENDARON_TW_WORK. The first
// (VENDARON_TW_FIRST=1) stops inside its unit of work, once its check is done, until the
// second has begun the same work (the file "go"), and a moment longer; the second begins
// once the first has stopped (the file "held"). Each writes its outcome to "result-first"
// or "result-second": the status, a tab and the message.
TEST(TwoWorkstations, Workstation)
{
    const QString home = Env("VENDARON_TW_HOME");
    if (home.isEmpty())
        GTEST_SKIP() << "one workstation of the two-workstation tests";
    Open(home);
    const QString work = Env("VENDARON_TW_WORK");
    const bool first = Env("VENDARON_TW_FIRST") == QLatin1String("1");
    bool held = false;
    auto hold = [&] {
        if (!first || held)
            return;
        held = true;
        Touch(home + QStringLiteral("held"));
        WaitFor(home + QStringLiteral("go"));
        QThread::msleep(1500); // the second is waiting for the unit of work by now
    };
    JobSave::SetWriteProbe([&](const QString& step) {
        if (step == QStringLiteral("检查"))
            hold();
    });
    Acceptance::SetWriteProbe([&](const QString& step) {
        if (step == QStringLiteral("记录"))
            hold();
    });
    PlanRelease::AfterPlanRowsHook() = hold;
    if (!first) {
        WaitFor(home + QStringLiteral("held"));
        Touch(home + QStringLiteral("go"));
    }
    const CSaveOutcome out = DoTheWork(work, first);
    JobSave::SetWriteProbe({});
    Acceptance::SetWriteProbe({});
    PlanRelease::AfterPlanRowsHook() = {};
    Finish(home + (first ? QStringLiteral("result-first") : QStringLiteral("result-second")), out);
}

namespace {

class TwoWorkstationsTest : public WorkshopFixture {
protected:
    void SetUp() override
    {
        WorkshopFixture::SetUp();
        Db().Execute(QStringLiteral("UPDATE 工序 SET 排序号=3 WHERE 工序编码=3"));
        Db().Execute(QStringLiteral("UPDATE 生产明细 SET 完成情况='未下单', 工序='1'"));
        QDir(m_home.Dir()).mkpath(U("产品构成"));
        m_home.WriteBytes(U("产品构成/沙发[1].txt"), Gbk::Encode(U("沙发[1]\r\n 木架[2]:1:裁剪[3]\r\n  布料[3]:2:裁剪[3]\r\n")));
    }
    // Both workstations at once; their outcomes (status, message), the first's first.
    std::pair<QStringList, QStringList> Run(const char* work)
    {
        Db().Close(); // the workstations open it themselves
        QObject owner;
        std::vector<QProcess*> stations;
        for (const char* first : {"1", "0"})
            stations.push_back(Start(owner, "TwoWorkstations.Workstation",
                                     {{"VENDARON_TW_HOME", m_home.Dir()},
                                      {"VENDARON_TW_WORK", U(work)},
                                      {"VENDARON_TW_FIRST", U(first)}}));
        Await(stations);
        theApp.OpenConnection();
        auto read = [this](const char* name) {
            return QString::fromUtf8(m_home.ReadBytes(U(name))).split(u'\t');
        };
        return {read("result-first"), read("result-second")};
    }
    static QString Status(SaveStatus s) { return QString::number(int(s)); }
    int Count(const QString& sql) { return Db().QueryValue(sql).toInt(); }
};

} // namespace

TEST_F(TwoWorkstationsTest, OneProcessOfOneLineIsDispatchedOnce)
{
    const auto [first, second] = Run("dispatch");
    EXPECT_EQ(first.value(0), Status(SaveStatus::Saved)) << first.join(u' ').toStdString();
    EXPECT_EQ(second.value(0), Status(SaveStatus::Refused)) << second.join(u' ').toStdString();
    EXPECT_EQ(second.value(1), U("“裁剪”这道工序已派过，不能重复派！"));
    EXPECT_EQ(Count(U("SELECT COUNT(*) FROM 工作记录 WHERE 生产单序号=10 AND 工序编码=3")), 1);
    // the material left stock once: 2 … of the line's 4 pieces
    EXPECT_EQ(Count(U("SELECT COUNT(*) FROM 出入库明细 WHERE 理由='派工出库'")), 1);
    EXPECT_DOUBLE_EQ(Number(U("SELECT 仓库数 FROM 产品 WHERE 产品编码=3")), 96);
    // the line names the worker who got the work
    EXPECT_EQ(Text(U("SELECT 车间3 FROM 生产明细 WHERE 序号=10")), U("A01"));
}

TEST_F(TwoWorkstationsTest, OneRecordIsAcceptedOnce)
{
    Insert("工作记录", {{"序号", kRecord}, {"工号", U("A01")}, {"姓名", U("李四")}, {"生产单序号", kLine},
                        {"工序编码", kProcess}, {"工序名称", U("裁剪")}, {"工资/工时", 0.0}, {"工时", 0.0},
                        {"工资", 4.0}, {"派工时间", U("2026-12-14 08:00:00")}, {"半成品编码", 2},
                        {"半成品名称", U("木架(大)")}, {"产品总数", 4.0}, {"合格数", 4.0}, {"合格率", 100.0},
                        {"消耗数", 0.0}, {"工资/产品", 1.0}, {"仓库代号", U("001")}, {"备注", U("生产单")}});
    const double before = Number(U("SELECT 仓库数 FROM 产品 WHERE 产品编码=2"));
    const auto [first, second] = Run("accept");
    EXPECT_EQ(first.value(0), Status(SaveStatus::Saved)) << first.join(u' ').toStdString();
    EXPECT_EQ(second.value(0), Status(SaveStatus::Failed)) << second.join(u' ').toStdString();
    EXPECT_EQ(second.value(1), U("数据已被其他用户修改，请刷新后再试"));
    EXPECT_EQ(Count(U("SELECT COUNT(*) FROM 工作记录 WHERE 验收时间 IS NOT NULL")), 1);
    EXPECT_DOUBLE_EQ(Number(U("SELECT 仓库数 FROM 产品 WHERE 产品编码=2")), before + 4);
    EXPECT_EQ(Count(U("SELECT COUNT(*) FROM 出入库明细 WHERE 理由='验收入库'")), 1);
    EXPECT_EQ(Text(U("SELECT 工序 FROM 生产明细 WHERE 序号=10")), U("5"));
}

TEST_F(TwoWorkstationsTest, OneLineIsReleasedOnce)
{
    const auto [first, second] = Run("release");
    EXPECT_EQ(first.value(0), Status(SaveStatus::Saved)) << first.join(u' ').toStdString();
    EXPECT_EQ(second.value(0), Status(SaveStatus::Failed)) << second.join(u' ').toStdString();
    EXPECT_EQ(second.value(1), RowChangedByOthersText());
    EXPECT_EQ(Count(U("SELECT COUNT(*) FROM 生产计划单 WHERE 生产明细序号=10")), 1);
    EXPECT_EQ(Text(U("SELECT 完成情况 FROM 生产明细 WHERE 序号=10")), U("已下单"));
}
