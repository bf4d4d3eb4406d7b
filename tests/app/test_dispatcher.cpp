// The screen dispatcher: every caption opens its screen class with its mode members, the
// data-administration captions run their commands, anything else opens nothing.
#include "ScreenDescription.h"

#include "app/Dispatcher.h"
#include "app/CompanyInfoDlg.h"
#include "db/DbErrors.h"
#include "db/DbOpen.h"
#include "support/AppFixture.h"
#include "support/TestEngine.h"

#include <QFile>
#include <QStringList>
#include <QTimer>

#include <sqlite3.h>

namespace {

// Both fields are UTF-8 literals that the tests decode with QString::fromUtf8, and expected is
// compared as a whole string. A member left empty still has to appear, as in "m_strEditCode=" with
// nothing after the sign.
struct ScreenCase {
    const char* caption;
    const char* expected; // DescribeScreen of the screen built
};

// Row order matters here, because the order test below builds its expected caption list from this
// table. A caption need not equal the mode it sets: 订单 opens CSalesDlg with mode 生产单, while 生产单查询
// opens CProductionPlanDlg. Two captions may also share one screen and mode, as 员工 and 人力资源 do.
const ScreenCase kScreens[] = {
    {"成本核算", "CProductCostDlg m_strMode=成本核算"},
    {"产品构成", "CProductCostDlg m_strMode=产品构成"},
    {"生产计划日表", "CMonthTableDlg m_strTable=生产计划表"},
    {"生产计划月表", "CMonthTableDlg m_strTable=生产计划月表"},
    {"订单", "CSalesDlg m_strMode=生产单 m_strEditCode="},
    {"装修单", "CSalesDlg m_strMode=装修单 m_strEditCode="},
    {"装修单查询", "CProdOrderQueryDlg m_strMode=装修单"},
    {"配件单", "CSalesDlg m_strMode=配件单 m_strEditCode="},
    {"订单查询", "CProdOrderQueryDlg m_strMode=生产单"},
    {"生产单查询", "CProductionPlanDlg"},
    {"配件单查询", "CProdOrderQueryDlg m_strMode=配件单"},
    {"生成采购计划", "CPurchasePlanGenDlg"},
    {"修改采购计划", "CPurchasePlanDlg"},
    {"进货", "CPurchaseDlg m_strMode=进货单 m_strSplitCode= m_strSplitName="},
    {"采购", "CPurchaseDlg m_strMode=采购单 m_strSplitCode= m_strSplitName="},
    {"外购", "CPurchaseDlg m_strMode=外购单 m_strSplitCode= m_strSplitName="},
    {"销售", "CSalesDlg m_strMode=销售单 m_strEditCode="},
    {"售后登记", "CSimpleTableDlg m_strTable=售后登计表"},
    {"售后统计", "CSimpleTableDlg m_strTable=责任部门"},
    {"库存", "CStockDlg"},
    {"当前仓库", "CBasicDataDlg m_strTable=产品仓库分布"},
    {"入库", "CStockInOutDlg m_nMode=1"},
    {"出库", "CStockInOutDlg m_nMode=2"},
    {"出入库查询", "CStockQueryDlg"},
    {"物品名称", "CProductCatalogDlg"},
    {"客户", "CBasicDataDlg m_strTable=客户"},
    {"员工", "CBasicDataDlg m_strTable=员工"},
    {"人力资源", "CBasicDataDlg m_strTable=员工"},
    {"工序", "CBasicDataDlg m_strTable=工序"},
    {"工序-工资", "CProcessWageDlg"},
    {"我的查询", "CMyQueryDlg m_nMode=1"},
    {"派工", "CWorkshopDlg m_nMode=1"},
    {"验收", "CWorkshopDlg m_nMode=2"},
    {"配件派工", "CWorkshopDlg m_nMode=3"},
    {"配件验收", "CWorkshopDlg m_nMode=4"},
    {"统计", "CEmployeeInfoDlg"},
    {"配件统计", "CEmployeeInfoDlg"},
    {"仓库", "CWarehouseDlg"},
    {"供应商", "CBasicDataDlg m_strTable=供应商"},
    {"应付帐款", "COrderQueryDlg m_strMode=应付帐款 m_strLineTable=进货明细"},
    {"应收帐款", "COrderQueryDlg m_strMode=应收帐款 m_strLineTable=销货明细"},
    {"今日明细", "CTodayAccountDlg"},
    {"消费明细", "CFinanceLedgerDlg"},
    {"进货查询", "COrderQueryDlg m_strMode=进货查询 m_strLineTable=进货明细"},
    {"外购查询", "COrderQueryDlg m_strMode=外购查询 m_strLineTable=外购明细"},
    {"销售查询", "COrderQueryDlg m_strMode=销售查询 m_strLineTable=销货明细"},
    {"销售结单/退货", "CSlipQueryDlg m_strMode=销售单查询 m_strHeadTable=销货单 m_strFilter="},
    {"进货结单/退货", "CSlipQueryDlg m_strMode=进货单查询 m_strHeadTable=进货单 m_strFilter="},
    {"外购结单/退货", "CSlipQueryDlg m_strMode=外购单查询 m_strHeadTable=外购单 m_strFilter="},
    {"采购单查询", "CSlipQueryDlg m_strMode=采购单查询 m_strHeadTable=采购单 m_strFilter="},
    {"入库单查询", "CSlipQueryDlg m_strMode=出入库单查询 m_strHeadTable=出入库单 m_strFilter=入库"},
    {"出库单查询", "CSlipQueryDlg m_strMode=出入库单查询 m_strHeadTable=出入库单 m_strFilter=出库"},
    {"销售月查询", "CMonthTableDlg m_strTable=产品类别月销售统计"},
    {"员工考勤", "CMonthTableDlg m_strTable=员工考勤表"},
    {"员工加班", "CMonthTableDlg m_strTable=员工加班表"},
    {"员工工资", "CMonthTableDlg m_strTable=员工工资表"},
    {"公司信息", "CCompanyInfoDlg m_strCompanyName=示例家具"},
};

// Pairs a caption with the single command it must run. A row here stands for a caption that builds
// no dialog, so it belongs in this table and not in kScreens.
struct CommandCase {
    const char* caption;
    AdminCommand command;
};

// These rows follow the screens in the expected caption order, so moving one here requires the
// same move in the dispatcher's table.
const CommandCase kCommands[] = {
    {"数据备份", AdminCommand::Backup},           {"数据恢复", AdminCommand::Restore},
    {"初始化数据", AdminCommand::ClearData},      {"进销数据上报", AdminCommand::UploadSales},
    {"分店数据接收", AdminCommand::ReceiveBranch}, {"库存数据下发", AdminCommand::SendStock},
    {"库存数据接收", AdminCommand::ReceiveStock},
};

// Fixes the two globals the dispatcher's results depend on here, the company title and the
// operator's rights, so that the expected strings hold whatever ran before.
class DispatcherTest : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        // theApp outlives the test, so its title is kept before being overwritten and put back in
        // TearDown; otherwise the title set by a test would reach later ones.
        m_oldCompany = theApp.m_strCompany;
        // The 公司信息 row of kScreens expects exactly this name in m_strCompanyName.
        theApp.m_strCompany = QStringLiteral("示例家具");
        g_nRights = RIGHTS_ADMIN; // 公司信息 is the administrator's
    }
    void TearDown() override
    {
        theApp.m_strCompany = m_oldCompany;
        AppFixture::TearDown();
    }
    QString m_oldCompany;
};

} // namespace

TEST_F(DispatcherTest, EveryCaptionBuildsItsScreenWithItsMode)
{
    for (const ScreenCase& c : kScreens) {
        const QString caption = QString::fromUtf8(c.caption);
        // The target holds the dialog, so each screen is destroyed at the end of its turn, before
        // the next caption's is built. Nothing is shown in this test.
        DispatchTarget target = ScreenDispatcher::Create(caption, nullptr);
        EXPECT_EQ(target.command, AdminCommand::None) << c.caption;
        EXPECT_EQ(DescribeScreen(target.dialog.get()), QString::fromUtf8(c.expected)) << c.caption;
    }
}

TEST_F(DispatcherTest, RunHandsTheSameScreenToTheModalRunner)
{
    for (const ScreenCase& c : kScreens) {
        QString seen;
        int commands = 0;
        const bool ran = ScreenDispatcher::Run(
            QString::fromUtf8(c.caption), nullptr,
            [&](QDialog& dlg) {
                // The description is taken as text inside the runner, while the dialog certainly
                // exists; keeping a pointer to look at after Run returns would depend on how long
                // Run keeps the dialog.
                seen = DescribeScreen(&dlg);
                return int(QDialog::Rejected);
            },
            [&](AdminCommand) { ++commands; });
        // The runner answered Rejected, yet Run must return true: its result tells that the
        // caption was handled, not that the operator pressed OK.
        EXPECT_TRUE(ran) << c.caption;
        EXPECT_EQ(seen, QString::fromUtf8(c.expected)) << c.caption;
        EXPECT_EQ(commands, 0) << c.caption;
    }
}

TEST_F(DispatcherTest, AdministrationCaptionsRunTheirCommandWithoutAScreen)
{
    for (const CommandCase& c : kCommands) {
        DispatchTarget target = ScreenDispatcher::Create(QString::fromUtf8(c.caption), nullptr);
        EXPECT_EQ(target.dialog, nullptr) << c.caption;
        EXPECT_EQ(target.command, c.command) << c.caption;

        // Collecting the commands in a list catches a repeated call as well as a wrong one: a
        // command run twice gives two entries and no longer equals the one-element list.
        QList<AdminCommand> ran;
        int screens = 0;
        EXPECT_TRUE(ScreenDispatcher::Run(
            QString::fromUtf8(c.caption), nullptr, [&](QDialog&) { return ++screens; },
            [&](AdminCommand command) { ran << command; }));
        EXPECT_EQ(ran, QList<AdminCommand>{c.command}) << c.caption;
        EXPECT_EQ(screens, 0) << c.caption;
    }
}

TEST_F(DispatcherTest, TheTableHoldsExactlyTheseCaptionsInOrder)
{
    // The expected order is the screens, then 公司信息, then the commands. The company caption is
    // skipped in the loop and appended after it, so it stays last among the screens wherever its
    // row stands in kScreens.
    QStringList expected;
    for (const ScreenCase& c : kScreens)
        if (QString::fromUtf8(c.caption) != QStringLiteral("公司信息"))
            expected << QString::fromUtf8(c.caption);
    expected << QStringLiteral("公司信息");
    for (const CommandCase& c : kCommands)
        expected << QString::fromUtf8(c.caption);
    EXPECT_EQ(ScreenDispatcher::Captions(), expected);
    // 57 screens and 7 commands make 64. The fixed number also fails when a caption is added to or
    // dropped from both the dispatcher and these tables, which the list comparison alone would let
    // pass.
    EXPECT_EQ(ScreenDispatcher::Captions().size(), 64);
}

TEST_F(DispatcherTest, CaptionsNotInTheTableOpenNothing)
{
    // Captions must match exactly, with no trimming: 仓库 is known, but not with a space before or
    // after it, nor with a full-width space.
    const char* const unknown[] = {"仓库 ", " 仓库", "仓库　", "", "销售 ", "Warehouse", "设置公司", "系统"};
    for (const char* caption : unknown) {
        const QString text = QString::fromUtf8(caption);
        EXPECT_FALSE(ScreenDispatcher::IsKnownCaption(text)) << caption;
        EXPECT_TRUE(ScreenDispatcher::Create(text, nullptr).IsEmpty()) << caption;
        // One counter serves both callbacks, so a call to either the screen runner or the command
        // runner fails the check.
        int calls = 0;
        EXPECT_FALSE(ScreenDispatcher::Run(
            text, nullptr, [&](QDialog&) { return ++calls; }, [&](AdminCommand) { ++calls; }))
            << caption;
        EXPECT_EQ(calls, 0) << caption;
    }
}

TEST_F(DispatcherTest, CompanyInfoOpensOnlyForTheAdministrator)
{
    g_nRights = 0x1FFFFFF & ~RIGHTS_ADMIN; // every bit, but not the administrator
    int shown = 0;
    // The refusal still returns true, since the caption is known and was dealt with by a message.
    // The runner would answer Accepted, so a dialog opened by mistake would show up in the
    // counter.
    EXPECT_TRUE(ScreenDispatcher::Run(QStringLiteral("公司信息"), nullptr, [&](QDialog&) { ++shown; return int(QDialog::Accepted); }, {}));
    EXPECT_EQ(shown, 0);
    EXPECT_EQ(m_messages, QStringList{QStringLiteral("无此操作权限!")});
    EXPECT_EQ(theApp.m_strCompany, QStringLiteral("示例家具"));
    g_nRights = RIGHTS_ADMIN;
    EXPECT_TRUE(ScreenDispatcher::Run(QStringLiteral("公司信息"), nullptr, [&](QDialog&) { ++shown; return int(QDialog::Rejected); }, {}));
    EXPECT_EQ(shown, 1);
}

TEST_F(DispatcherTest, CompanyInfoTakesTheTitleBackOnlyAfterOk)
{
    // Both runs type the same new name into the dialog and differ only in the answer, so a changed
    // title can come from nothing but the OK. The cast relies on this caption building a
    // CCompanyInfoDlg.
    auto run = [](int answer) {
        return ScreenDispatcher::Run(
            QStringLiteral("公司信息"), nullptr,
            [answer](QDialog& dlg) {
                static_cast<CCompanyInfoDlg&>(dlg).m_strCompanyName = QStringLiteral("新公司");
                return answer;
            },
            {});
    };
    // The rejected run has to come first: after an accepted one the title would already be 新公司 and
    // the old name could not be checked.
    ASSERT_TRUE(run(QDialog::Rejected));
    EXPECT_EQ(theApp.m_strCompany, QStringLiteral("示例家具"));
    ASSERT_TRUE(run(QDialog::Accepted));
    EXPECT_EQ(theApp.m_strCompany, QStringLiteral("新公司"));
}

namespace {

// Makes the account set's database unusable for the application's connection until the
// object ends: on a file another connection holds it locked; on the server the database
// refuses connections and the application's session is ended.
class DatabaseOutOfReach {
public:
    explicit DatabaseOutOfReach(CDbConnection& app) : m_app(app)
    {
        if (TestEngine::IsPg()) {
            // The name and the session's process id are asked for while the application's
            // connection still works; the destructor needs the name when that connection can no
            // longer be asked.
            m_database = app.QueryValue(QStringLiteral("SELECT current_database()")).toString();
            const qlonglong pid = app.QueryValue(QStringLiteral("SELECT pg_backend_pid()")).toLongLong();
            // The change is made from the postgres database, because PostgreSQL does not let a
            // session forbid connections to the database it is itself connected to.
            m_admin.Open(DbServerLocation(QStringLiteral("dbname=postgres")));
            // Connections are refused before the session is ended. In the other order the
            // application could reconnect in between, and refusing new connections does not by
            // itself end a session already open.
            m_admin.Engine()->ExecRaw(QStringLiteral("ALTER DATABASE %1 ALLOW_CONNECTIONS false").arg(DbQuoteName(m_database)));
            m_admin.QueryValue(QStringLiteral("SELECT pg_terminate_backend(?)"), {pid});
        } else {
            // A statement that meets the lock gives up after 200 ms, so the test gets its error
            // soon.
            sqlite3_busy_timeout(app.Handle(), 200);
            // readers beside a write-ahead log are never kept out: the file goes back to the
            // rollback journal's mode, where another connection's exclusive lock does
            app.Engine()->ExecRaw(QStringLiteral("PRAGMA journal_mode=DELETE"));
            sqlite3_open(QFile::encodeName(app.Path()).constData(), &m_file);
            // The transaction is left open on purpose: its exclusive lock is what keeps the
            // application out until the destructor rolls it back.
            sqlite3_exec(m_file, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr);
        }
        app.ForgetSchema();
    }
    ~DatabaseOutOfReach()
    {
        if (TestEngine::IsPg()) {
            m_admin.Engine()->ExecRaw(QStringLiteral("ALTER DATABASE %1 ALLOW_CONNECTIONS true").arg(DbQuoteName(m_database)));
            // the connection comes back at the next statement
            for (int attempt = 0; attempt < 2; ++attempt) {
                // The first statement may still fail on the ended session, so a second try is
                // allowed. The exception is caught here because one leaving a destructor would end
                // the program.
                try {
                    m_app.QueryValue(QStringLiteral("SELECT 1"));
                    break;
                } catch (const CDbException&) {
                }
            }
        } else {
            sqlite3_exec(m_file, "ROLLBACK", nullptr, nullptr, nullptr);
            sqlite3_close(m_file);
        }
    }

private:
    // Held by reference and used again in the destructor, so the connection must outlive this
    // object.
    CDbConnection& m_app;
    // Opened on the server branch alone and kept open for the object's life, since the destructor
    // lifts the refusal through it.
    CDbConnection m_admin;
    sqlite3* m_file = nullptr;
    QString m_database;
};

} // namespace

TEST_F(DispatcherTest, ADatabaseErrorWhileAScreenOpensIsShownAndTheScreenDoesNotOpen)
{
    // Lives until the end of the test body, so the database is reachable again before TearDown
    // runs.
    DatabaseOutOfReach outage(Db());
    const QString advice = DbErrorAdvice(TestEngine::IsPg() ? DbErrorKind::Unreachable : DbErrorKind::Locked);
    for (const char* caption : {"物品名称", "客户"}) {
        m_messages.clear();
        bool shown = false;
        const bool ran = ScreenDispatcher::Run(
            QString::fromUtf8(caption), nullptr,
            [&](QDialog& d) {
                // Queued before exec, which blocks, and run by the dialog's own loop. If a screen
                // does open, this records that it was visible and closes it, so a failure is
                // reported instead of the test hanging.
                QTimer::singleShot(0, &d, [&] {
                    shown = d.isVisible();
                    d.reject();
                });
                return d.exec();
            },
            {});
        EXPECT_TRUE(ran) << caption;
        EXPECT_FALSE(shown) << caption;
        // An assertion that stops the test, because the checks after it read m_messages[0].
        ASSERT_EQ(m_messages.size(), 1) << caption << " " << m_messages.join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(m_messages[0].contains(advice)) << m_messages[0].toStdString();
        // The operator is to see advice and not the failed statement's text.
        EXPECT_FALSE(m_messages[0].contains(QLatin1String("SELECT"), Qt::CaseInsensitive)) << m_messages[0].toStdString();
    }
}

// An exception a screen's step lets out (a slot of its own, not a command's: those show their
// failures themselves) is shown, the screen stays and goes on, and closes as any screen does:
// the dialog's own loop is never unwound under it.
TEST_F(DispatcherTest, AnExceptionLeftInAScreenIsShownAndTheScreenStays)
{
    bool stayed = false;
    const bool ran = ScreenDispatcher::Run(
        QStringLiteral("仓库"), nullptr,
        [&](QDialog& d) {
            // Thrown from a timer slot, so the exception starts inside the event loop that exec
            // runs, not in code called directly by the runner.
            QTimer::singleShot(0, &d, [] { throw CDbException(QStringLiteral("列表没有读完。")); });
            // Runs about 100 ms later in the same loop. That it runs at all shows the loop
            // survived the exception; it then notes whether the dialog is still visible and closes
            // it so that exec returns.
            QTimer::singleShot(100, &d, [&] {
                stayed = d.isVisible();
                d.reject();
            });
            return d.exec();
        },
        {});
    EXPECT_TRUE(ran);
    EXPECT_TRUE(stayed);
    EXPECT_EQ(m_messages, QStringList{QStringLiteral("列表没有读完。")});
}
