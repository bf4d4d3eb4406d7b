// The upload of a branch's day: what goes into the dated copy, refusals that write nothing,
// a layout difference and a failed compaction through the command.
#include "ExchangeSites.h"

#include "admin/AdminCommands.h"
#include "admin/BranchUpload.h"
#include "core/Rights.h"

#include <QFile>

namespace {

class BranchUploadTest : public ExchangeSites {
protected:
    // The branch's day: bills of 分店A and of another warehouse, movements, journal rows.
    void FillBranch(CDbConnection& c)
    {
        m_purchase = Bill(c, "进货单", U("分店A"), At());
        PurchaseLine(c, m_purchase, 1, 2);
        PurchaseLine(c, m_purchase, 1, 3);
        PurchaseLine(c, Bill(c, "进货单", U("分店B"), At()), 1, 9);         // another warehouse
        PurchaseLine(c, Bill(c, "进货单", U("分店A"), U("2026-03-14 10:00:00")), 1, 9); // yesterday
        m_reserved = Bill(c, "销货单", U("分店A"), At("08:00:00"), U("无效"));
        SalesLine(c, Bill(c, "销货单", U("分店A"), At()), 2, 1, "门店");
        m_stockBill = Bill(c, "出入库单", U("分店A"), At("23:59:59"));
        Movement(c, {m_stockBill, {}, 3, 4, "入库", "二仓", "否", "初始化"}); // a bill line goes whatever its reason
        m_stockLine = Last(c, U("出入库明细"), U("序号"));
        Movement(c, {0, {}, 3, 1, "出库", "门店", "否", "销售自动出库", "S1"});
        Movement(c, {0, {}, 4, 1, "入库", "三仓", "否", "进货增加", "P1"});  // any warehouse
        Movement(c, {0, {}, 4, 8, "入库", "二仓", "是", "初始化", "I1"});    // never the opening rows
        Movement(c, {0, U("2026-03-16 00:00:00"), 4, 1});                        // tomorrow
        m_journalLate = Journal(c, U("2026-03-31 12:00:00"), U("分店A"), 0, 3);
        m_journalEarly = Journal(c, U("2026-03-01 00:00:00"), U("分店A"), 10, 0, 5);
        Journal(c, U("2026-03-10 00:00:00"), U("分店A"), 0, 0, 0, 0, "合计项");
        Journal(c, U("2026-03-10 00:00:00"), U("分店B"), 7, 0);
        Journal(c, U("2026-02-28 23:59:59"), U("分店A"), 7, 0);
        Journal(c, U("2026-04-01 00:00:00"), U("分店A"), 7, 0);
    }
    QString CopyPath(const QString& dir, const QString& warehouse = U("分店A"))
    {
        return dir + Exchange::DatedName(warehouse, Day(), Exchange::kUploadTail);
    }
    qlonglong m_purchase = 0, m_reserved = 0, m_stockBill = 0, m_stockLine = 0, m_journalEarly = 0, m_journalLate = 0;
};

} // namespace

TEST_F(BranchUploadTest, TheDatedCopyHoldsTheWarehousesDay)
{
    FillBranch(m_other);
    const CSaveOutcome out = BranchUpload::Upload(m_other, m_otherHome.Dir(), U("分店A"), Day());
    ASSERT_TRUE(out.Saved()) << out.message.toStdString();
    const QString path = CopyPath(m_otherHome.Dir());
    EXPECT_EQ(out.message, U("今日数据已经保存到") + path + U("中!"));
    EXPECT_TRUE(path.endsWith(U("分店A(2026年03月15日)上报数据Qelvo2.mdb")));

    CDbConnection file;
    file.Open(path);
    EXPECT_FALSE(file.IsServer());
    // the purchase bill of 分店A of today with both lines, tied by the branch's key
    EXPECT_EQ(Count(file, U("进货单")), 1);
    EXPECT_EQ(Count(file, U("进货单"), U("进货分店=? AND 原编码=?"), {U("分店A"), m_purchase}), 1);
    EXPECT_EQ(Count(file, U("进货明细"), U("进货单编码=?"), {m_purchase}), 2);
    EXPECT_EQ(Count(file, U("进货明细")), 2);
    // the reserved header of today goes like any other bill
    EXPECT_EQ(Count(file, U("销货单")), 2);
    EXPECT_EQ(Count(file, U("销货单"), U("备注='无效' AND 原编码=?"), {m_reserved}), 1);
    EXPECT_EQ(Count(file, U("销货明细")), 1);
    EXPECT_EQ(Count(file, U("出入库单"), U("原编码=? AND 仓库名称='分店A'"), {m_stockBill}), 1);
    // the bill's line, then today's automatic movements of every warehouse but the opening rows
    EXPECT_EQ(Count(file, U("出入库明细"), U("出入库单编码=?"), {m_stockBill}), 1);
    EXPECT_EQ(Count(file, U("出入库明细"), U("出入库单编码=0")), 2);
    EXPECT_EQ(Count(file, U("出入库明细"), U("出入库单编码=0 AND 理由='初始化'")), 0);
    // the rows keep their keys at the branch; each automatic movement is named by branch and key
    EXPECT_EQ(Count(file, U("出入库明细"), U("序号=? AND 出入库单编码=?"), {m_stockLine, m_stockBill}), 1);
    EXPECT_EQ(Count(file, U("出入库明细原编码")), 2);
    EXPECT_EQ(Count(file, U("出入库明细原编码 p JOIN 出入库明细 m ON m.序号=p.原编码"),
                    U("p.分店名称='分店A' AND m.出入库单编码=0 AND m.单据编号 IN ('S1', 'P1')")),
              2);
    // the month's journal rows of 分店A, ordered by date, without the totals row
    CRecordset rs;
    rs.Open(file, U("SELECT 原编码, 分店名称 FROM 收支明细表 ORDER BY 收支编码"));
    ASSERT_EQ(rs.GetRecordCount(), 2);
    EXPECT_EQ(rs.GetValue(0).toLongLong(), m_journalEarly);
    EXPECT_EQ(rs.GetValue(1).toString(), U("分店A"));
    rs.MoveNext();
    EXPECT_EQ(rs.GetValue(0).toLongLong(), m_journalLate);
    rs.Close();
    EXPECT_EQ(Count(file, U("产品")), 0);
    file.Close();

    // a second upload of the day replaces the copy
    Journal(m_other, At(), U("分店A"), 1, 0);
    ASSERT_TRUE(BranchUpload::Upload(m_other, m_otherHome.Dir(), U("分店A"), Day()).Saved());
    EXPECT_EQ(DatedCopies(m_otherHome.Dir()), QStringList{QFileInfo(path).fileName()});
    file.Open(path);
    EXPECT_EQ(Count(file, U("收支明细表")), 3);
}

TEST_F(BranchUploadTest, RefusedWarehouseNamesWriteNothing)
{
    const struct {
        const char* warehouse;
        QString message;
    } cases[] = {
        {"", U("当前仓库为空，不能上报数据")},
        {"../店", U("仓库名称“../店”不能用作文件名")},
        {"..", U("仓库名称“..”不能用作文件名")},
        {"a\\b", U("仓库名称“a\\b”不能用作文件名")},
        {"店:1", U("仓库名称“店:1”不能用作文件名")},
    };
    for (const auto& c : cases) {
        const CSaveOutcome out = BranchUpload::Upload(m_other, m_otherHome.Dir(), U(c.warehouse), Day());
        EXPECT_EQ(out.status, SaveStatus::Refused) << c.warehouse;
        EXPECT_EQ(out.message, c.message);
    }
    EXPECT_FALSE(QFileInfo::exists(Exchange::ExchangePath(m_otherHome.Dir())));
    EXPECT_EQ(QDir(m_otherHome.Dir()).entryList({U("*Qelvo2*")}, QDir::Files | QDir::Hidden), QStringList{});
}

TEST_F(BranchUploadTest, ALayoutDifferenceCopiesNothingAndSavesNothing)
{
    g_nRights = RIGHT_FINANCE;
    theApp.m_strWarehouseName = U("分店A");
    FillBranch(Db());
    Db().Execute(U("ALTER TABLE 出入库单 ADD COLUMN 多余 INTEGER"));
    Db().ForgetSchema();
    AdminUploadSales(Context());
    EXPECT_EQ(m_messages, QStringList{U("Qelvo2.mdb需要更新！")});
    EXPECT_EQ(DatedCopies(m_home.Dir()), QStringList{});
    EXPECT_FALSE(QFileInfo::exists(Exchange::ExchangePath(m_home.Dir())));
}

// Every upload writes a new file of the program's own making: an exchange file changed by hand
// (a trigger, a column of its own) is neither written into nor sent on, and no longer stops
// the uploads.
TEST_F(BranchUploadTest, AnExchangeFileChangedByHandIsNeitherUsedNorSent)
{
    FillBranch(m_other);
    ASSERT_TRUE(BranchUpload::Upload(m_other, m_otherHome.Dir(), U("分店A"), Day()).Saved());
    {
        CDbConnection file;
        file.Open(Exchange::ExchangePath(m_otherHome.Dir()));
        file.Execute(U("CREATE TRIGGER t_单 AFTER INSERT ON 进货单 BEGIN UPDATE 进货单 SET 应付金额=0.01; END"));
        file.Execute(U("ALTER TABLE 出入库单 ADD COLUMN 多余 INTEGER"));
    }
    m_other.Execute(U("UPDATE 进货单 SET 应付金额=88"));
    // a new file that a run which did not end left beside it (its process is gone)
    m_otherHome.WriteBytes(Exchange::kFileName + U(".2147480000.00ff.tmp"), QByteArray("half"));
    const CSaveOutcome out = BranchUpload::Upload(m_other, m_otherHome.Dir(), U("分店A"), Day());
    ASSERT_TRUE(out.Saved()) << out.message.toStdString();
    for (const QString& path : {CopyPath(m_otherHome.Dir()), Exchange::ExchangePath(m_otherHome.Dir())}) {
        QString why;
        EXPECT_TRUE(Exchange::CheckExchangeFile(path, &why)) << why.toStdString();
        CDbConnection file;
        file.Open(path);
        EXPECT_EQ(file.QueryValue(U("SELECT 应付金额 FROM 进货单")).toDouble(), 88);
    }
    EXPECT_EQ(QDir(m_otherHome.Dir()).entryList({U("*.tmp")}, QDir::Files | QDir::Hidden), QStringList{});
}

TEST_F(BranchUploadTest, AFailedCompactionMakesNoDatedCopy)
{
    g_nRights = RIGHTS_ADMIN;
    theApp.m_strWarehouseName = U("分店A");
    // the compaction's target cannot be cleared away
    ASSERT_TRUE(QDir().mkpath(m_home.File(Exchange::kCompactName) + U("/x")));
    AdminUploadSales(Context());
    ASSERT_EQ(m_messages.size(), 1);
    EXPECT_TRUE(m_messages[0].startsWith(U("压缩Qelvo2.mdb失败，没有保存今日数据："))) << m_messages[0].toStdString();
    EXPECT_EQ(DatedCopies(m_home.Dir()), QStringList{});
}

TEST_F(BranchUploadTest, TheCommandsNeedTheFinanceRight)
{
    theApp.m_strWarehouseName = U("分店A");
    int chosen = 0;
    AdminContext ctx = Context();
    ctx.chooseFile = [&chosen](bool, const QString&) {
        ++chosen;
        return QString();
    };
    for (auto command : {&AdminUploadSales, &AdminReceiveBranch, &AdminSendStock, &AdminReceiveStock}) {
        m_messages.clear();
        g_nRights = RIGHT_SALES | RIGHT_STOCK;
        command(ctx);
        EXPECT_EQ(m_messages, QStringList{U("无此操作权限!")});
    }
    EXPECT_EQ(chosen, 0);
    EXPECT_EQ(DatedCopies(m_home.Dir()), QStringList{});
    // with 财务 the upload runs
    m_messages.clear();
    g_nRights = RIGHT_FINANCE;
    AdminUploadSales(ctx);
    ASSERT_EQ(m_messages.size(), 1);
    EXPECT_TRUE(m_messages[0].startsWith(U("今日数据已经保存到")));
}

TEST_F(BranchUploadTest, AFailedDatedCopyIsReported)
{
    // the day's copy cannot take its name
    const QString path = CopyPath(m_otherHome.Dir());
    ASSERT_TRUE(QDir().mkpath(path + U("/x")));
    const CSaveOutcome out = BranchUpload::Upload(m_other, m_otherHome.Dir(), U("分店A"), Day());
    EXPECT_EQ(out.status, SaveStatus::Failed);
    EXPECT_EQ(out.message, U("今日数据没有保存：无法写入“%1”").arg(path));
    EXPECT_TRUE(QFileInfo(path).isDir());
    EXPECT_EQ(QDir(m_otherHome.Dir()).entryList({U("*.tmp")}, QDir::Files | QDir::Hidden), QStringList{});
}
