// A branch's saves of every kind, uploaded and received at the head office, once at the end
// of the day, also in between, or on two days whose later file comes first: the head office
// moves every product's counts and the travelling balances of the journal (cash, the five
// bank accounts, 净资产) by what the branch's own saves moved there, whatever the switches,
// the places, the lines' names and the order of the saves, the uploads and the receipts.
#include "BranchDays.h"

#include "admin/BranchReceipt.h"
#include "admin/BranchUpload.h"
#include "core/Gbk.h"
#include "core/Rights.h"
#include "core/SchemaUpgrade.h"
#include "purchasing/PurchasePlanGen.h"
#include "save/ProductLineName.h"
#include "support/TableDump.h"
#include "workshop/Requirement.h"

#include <functional>

namespace {

// When the branch's day travels: once at its end; also in between; or the first save on one
// day and the second on the next, the next day's file received first.
enum class Schedule { Once, Between, NextDayFirst };

// The head office is the second site; the branch 分店A the program's own.
class BranchSavesTest : public BranchDays {
protected:
    void SetUp() override
    {
        ExchangeSites::SetUp();
        g_nRights = RIGHTS_ADMIN;
        theApp.m_strUser = U("张三");
        theApp.m_strWarehouseName = U("分店A");
        theApp.m_strWarehouseCode.clear();
        for (CDbConnection* site : {&Db(), &m_other}) {
            site->Execute(U("INSERT INTO 仓库 (仓库代号, 仓库名称) VALUES ('002', '二仓')"));
            for (int code = 1; code <= kProducts; ++code)
                Product(*site, code, "品", 50, 80);
            site->Execute(U("UPDATE 产品 SET 单位='个', 仓库代号='002', 零售价=1"));
            site->Execute(U("UPDATE 收支明细表0 SET 现金=1000, 活期=500, 定期=0, 信用卡=0, 银行1=0, 银行2=0, 债权=0, "
                            "债务=0, 净资产=1500 WHERE 收支类别='合计项'"));
        }
        theApp.LoadWarehouseTables();
    }
    CSaveContext Branch() { return BranchContext(Db(), U("分店A")); }
    // The branch's day uploaded and received at the head office; the receipt's notice.
    QString UploadAndReceive()
    {
        const CSaveOutcome up = BranchUpload::Upload(Db(), m_home.Dir(), U("分店A"), QDate::currentDate());
        EXPECT_TRUE(up.Saved()) << up.message.toStdString();
        const QString path = m_home.Dir() + Exchange::DatedName(U("分店A"), QDate::currentDate(), Exchange::kUploadTail);
        const CSaveOutcome out = ReceiveAt(m_other, m_otherHome.Dir(), path, [](CDbConnection& main, CDbConnection& f) {
            return BranchReceipt::Receive(main, f);
        });
        EXPECT_TRUE(out.Saved()) << out.message.toStdString();
        return out.message;
    }
    // The file at path received at the head office; the receipt's notice.
    QString ReceiveFile(const QString& path)
    {
        const CSaveOutcome out = ReceiveAt(m_other, m_otherHome.Dir(), path, [](CDbConnection& main, CDbConnection& f) {
            return BranchReceipt::Receive(main, f);
        });
        EXPECT_TRUE(out.Saved()) << out.message.toStdString();
        return out.message;
    }
    // Runs first, then second as schedule says, uploads and receives, and expects both sites to
    // have moved the same; a second receipt of the last file (of both files) changes nothing.
    void Expect(const std::function<void()>& first, const std::function<void()>& second, Schedule schedule,
                const std::string& what)
    {
        const Figures branchStart = FiguresOf(Db()), headStart = FiguresOf(m_other);
        first();
        if (schedule == Schedule::NextDayFirst) {
            const QString day1 = KeptUpload(Db(), m_home, U("分店A"), 1);
            EndDay(Db());
            if (second)
                second();
            const QString day2 = KeptUpload(Db(), m_home, U("分店A"), 2);
            EXPECT_EQ(ReceiveFile(day2), QString()) << what;
            EXPECT_EQ(ReceiveFile(day1), QString()) << what;
            ExpectSameMoves(Moved(branchStart, FiguresOf(Db())), Moved(headStart, FiguresOf(m_other)), what);
            const QString once = DumpAllTables(m_other);
            ReceiveFile(day1);
            ReceiveFile(day2);
            EXPECT_EQ(DumpAllTables(m_other), once) << what;
            return;
        }
        if (schedule == Schedule::Between) {
            EXPECT_EQ(UploadAndReceive(), QString()) << what;
        }
        if (second)
            second();
        EXPECT_EQ(UploadAndReceive(), QString()) << what;
        ExpectSameMoves(Moved(branchStart, FiguresOf(Db())), Moved(headStart, FiguresOf(m_other)), what);
        const QString once = DumpAllTables(m_other);
        UploadAndReceive();
        EXPECT_EQ(DumpAllTables(m_other), once) << what;
    }
    // A line (序号) of a bill: its index-th.
    qlonglong LineOf(const char* table, const char* link, const QString& bill, int index = 0)
    {
        const QList<qlonglong> lines = LinesOf(Db(), table, link, bill);
        EXPECT_GT(lines.size(), index);
        return lines.value(index);
    }
    // The lines of a sales bill: at the branch by its key, at the head office by the branch's key.
    static QStringList BillLines(CDbConnection& c, qlonglong bill, bool head)
    {
        return SalesLinesOf(c, bill, head ? U("分店A") : QString());
    }
    QString m_bill;
};

class BranchSaveCases;
// One save, or a save and a later command on its bill.
struct SaveCase {
    const char* name;
    std::function<void(BranchSaveCases&)> first, second;
};

class BranchSaveCases : public BranchSavesTest,
                        public ::testing::WithParamInterface<std::tuple<SaveCase, Schedule>> {
public:
    void SetUp() override
    {
        BranchSavesTest::SetUp();
        // at both sites each product's 库存数 was set apart from 门店数 + 仓库数, by its own amount
        for (CDbConnection* site : {&Db(), &m_other})
            site->Execute(U("UPDATE 产品 SET 库存数=库存数+产品编码*3-10"));
    }
    // friends of the fixture's helpers for the case table
    using BranchSavesTest::Accept;
    using BranchSavesTest::AddGoods;
    using BranchSavesTest::Branch;
    using BranchSavesTest::CardCounts;
    using BranchSavesTest::CatalogExchange;
    using BranchSavesTest::CatalogSave;
    using BranchSavesTest::NewProduct;
    using BranchSavesTest::ReconcileCounts;
    using BranchSavesTest::RepairCounts;
    using BranchSavesTest::DispatchWork;
    using BranchSavesTest::ListSave;
    using BranchSavesTest::GoodsReceipt;
    using BranchSavesTest::LineOf;
    using BranchSavesTest::LinesOf;
    using BranchSavesTest::OrderAdvance;
    using BranchSavesTest::ReturnLine;
    using BranchSavesTest::ReturnPart;
    using BranchSavesTest::Sale;
    using BranchSavesTest::SettleBills;
    using BranchSavesTest::SetCounts;
    using BranchSavesTest::SettleOrderLines;
    using BranchSavesTest::SplitOrCombine;
    using BranchSavesTest::StockBillOf;
    using BranchSavesTest::m_autoStockOut;
    using BranchSavesTest::m_bill;
    using BranchSavesTest::m_reduceStock;
    using BranchSavesTest::m_settingsDir;
    CDbConnection& Site() { return Db(); }
    CDbConnection& Head() { return m_other; }
};

using Case = BranchSaveCases;
const char* const kSales = "销售单查询";
const char* const kReceipts = "进货单查询";

void SalesReturn(Case& t) { t.ReturnLine(t.Branch(), kSales, t.LineOf("销货明细", "销货单编码", t.m_bill), t.m_bill); }
// Products left marked at the start of 备注 by an older program's run at the branch.
void MarkAtBranch(Case& t, const char* mark, std::initializer_list<int> products)
{
    for (int code : products)
        t.Site().Execute(U("UPDATE 产品 SET 备注=? WHERE 产品编码=?"), {U(mark) + U("点过"), code});
}

const SaveCase kCases[] = {
    {"a cash sale from the shop returned",
     [](Case& t) { t.m_bill = t.Sale(t.Branch(), {{1, "门店", 3}}, Pay::Cash, 10); }, SalesReturn},
    {"a cash sale from 二仓 returned",
     [](Case& t) { t.m_bill = t.Sale(t.Branch(), {{1, "二仓", 3}}, Pay::Cash, 10); }, SalesReturn},
    {"a sale into 银行1 returned in part through 银行1",
     [](Case& t) { t.m_bill = t.Sale(t.Branch(), {{1, "门店", 3}}, Pay::Bank, 10, U("银行1")); },
     [](Case& t) { t.ReturnPart(t.Branch(), kSales, t.LineOf("销货明细", "销货单编码", t.m_bill), t.m_bill, 1, U("银行1")); }},
    {"a cash purchase into the shop returned",
     [](Case& t) { t.m_bill = t.GoodsReceipt(t.Branch(), {{2, "门店", 3}}, Pay::Cash, 3); },
     [](Case& t) { t.ReturnLine(t.Branch(), kReceipts, t.LineOf("进货明细", "进货单编码", t.m_bill), t.m_bill); }},
    {"a purchase into 二仓 returned in part through 活期",
     [](Case& t) { t.m_bill = t.GoodsReceipt(t.Branch(), {{2, "二仓", 3}, {2, "门店", 2}}, Pay::Cash, 3); },
     [](Case& t) {
         t.ReturnPart(t.Branch(), kReceipts, t.LineOf("进货明细", "进货单编码", t.m_bill), t.m_bill, 2, U("活期"));
         t.ReturnPart(t.Branch(), kReceipts, t.LineOf("进货明细", "进货单编码", t.m_bill, 1), t.m_bill, 1, U("活期"));
     }},
    {"a credit sale settled with all bills",
     [](Case& t) { t.m_bill = t.Sale(t.Branch(), {{1, "门店", 3}}, Pay::Credit, 10); },
     [](Case& t) { t.SettleBills(t.Branch(), kSales, Settle::All, {t.m_bill}); }},
    {"a credit sale settled into 活期",
     [](Case& t) { t.m_bill = t.Sale(t.Branch(), {{1, "门店", 3}}, Pay::Credit, 10); },
     [](Case& t) { t.SettleBills(t.Branch(), kSales, Settle::One, {t.m_bill}, U("活期")); }},
    {"a credit sale settled in part",
     [](Case& t) { t.m_bill = t.Sale(t.Branch(), {{1, "门店", 3}}, Pay::Credit, 10); },
     [](Case& t) { t.SettleBills(t.Branch(), kSales, Settle::Part, {t.m_bill}, {}, 7); }},
    {"a credit sale settled at the order query",
     [](Case& t) { t.m_bill = t.Sale(t.Branch(), {{1, "门店", 3}, {2, "二仓", 1}}, Pay::Credit, 10); },
     [](Case& t) { t.SettleOrderLines(t.Branch(), t.LinesOf(t.Site(), "销货明细", "销货单编码", t.m_bill)); }},
    {"a product kept in the shop sold and returned",
     [](Case& t) {
         for (CDbConnection* site : {&t.Site(), &t.Head()})
             site->Execute(U("UPDATE 产品 SET 仓库代号='000' WHERE 产品编码=3"));
         t.m_bill = t.Sale(t.Branch(), {{3, "门店", 3}}, Pay::Cash, 10);
     },
     SalesReturn},
    {"a stock-out line with a balance returned",
     [](Case& t) { t.m_bill = t.StockBillOf(t.Branch(), 2, {{4, "二仓", 4, 1}, {5, "门店", 2}}, false); },
     [](Case& t) {
         t.ReturnLine(t.Branch(), "出入库单查询", t.LineOf("出入库明细", "出入库单编码", t.m_bill), t.m_bill);
     }},
    {"a stock bill of the line editor: a transfer line, then an ordinary line",
     [](Case& t) {
         t.StockBillOf(t.Branch(), 1, {{5, "门店", 4, 0, "二仓", true}, {5, "二仓", 2}}, false);
         t.StockBillOf(t.Branch(), 2, {{4, "二仓", 3, 0, "门店", true}, {4, "二仓", 2, 1}}, false);
     },
     nullptr},
    {"a purchase without 自动增加一条入库记录",
     [](Case& t) { t.GoodsReceipt(t.Branch(), {{2, "二仓", 2}, {2, "门店", 1}}, Pay::Cash, 3, {true, false}); }, nullptr},
    {"a purchase without 库存数增加",
     [](Case& t) { t.GoodsReceipt(t.Branch(), {{2, "二仓", 2}, {2, "门店", 1}}, Pay::Cash, 3, {false, true}); },
     nullptr},
    {"a purchase in boxes of six",
     [](Case& t) {
         for (CDbConnection* site : {&t.Site(), &t.Head()})
             site->Execute(U("UPDATE 产品 SET 中间单位='盒', 最大单位='箱', 系数1=1, 系数2=6 WHERE 产品编码=2"));
         t.m_bill = t.GoodsReceipt(t.Branch(), {{2, "门店", 2}, {2, "二仓", 1}}, Pay::Cash, 30, {true, true, "箱"});
     },
     [](Case& t) { t.ReturnLine(t.Branch(), kReceipts, t.LineOf("进货明细", "进货单编码", t.m_bill), t.m_bill); }},
    {"a purchase of 2 箱 into the shop returned in part by 1",
     [](Case& t) {
         for (CDbConnection* site : {&t.Site(), &t.Head()})
             site->Execute(U("UPDATE 产品 SET 中间单位='盒', 最大单位='箱', 系数1=1, 系数2=12 WHERE 产品编码=2"));
         t.m_bill = t.GoodsReceipt(t.Branch(), {{2, "门店", 2}}, Pay::Cash, 30, {true, true, "箱"});
     },
     [](Case& t) { t.ReturnPart(t.Branch(), kReceipts, t.LineOf("进货明细", "进货单编码", t.m_bill), t.m_bill, 1); }},
    {"a cash sale from the shop and 加货 from the shop and 二仓",
     [](Case& t) { t.m_bill = t.Sale(t.Branch(), {{1, "门店", 3}}, Pay::Cash, 10); },
     [](Case& t) { t.AddGoods(t.Branch(), t.m_bill, {{2, "门店", 2}, {3, "二仓", 1}}, 10); }},
    {"a split, then a combine",
     [](Case& t) { t.SplitOrCombine(t.Branch(), true, 1, {{2, 2}, {4, 1}}); },
     [](Case& t) { t.SplitOrCombine(t.Branch(), false, 5, {{3, 3}}); }},
    {"a 验收 of a product kept in the shop, named otherwise by the job",
     [](Case& t) {
         for (CDbConnection* site : {&t.Site(), &t.Head()})
             site->Execute(U("UPDATE 产品 SET 仓库代号='000' WHERE 产品编码=3"));
         t.Accept(t.Branch(), 3, 4, "木架(大)", "000");
     },
     [](Case& t) { t.Accept(t.Branch(), 4, 2, "品", "002"); }},
    {"the product card's counts set",
     [](Case& t) { t.SetCounts(t.Branch(), 5, "55", "70"); },
     [](Case& t) { t.SetCounts(t.Branch(), 4, "40", "81"); }},
    {"the stock list's save of counts, then of the shop's count alone",
     [](Case& t) {
         t.ListSave(t.Branch(), 1, {{"门店数", "7"}, {"仓库数", "90"}, {"库存数", "97"}, {"备注", "点过"}});
         t.ListSave(t.Branch(), 2, {{"库存数", "33"}});
     },
     [](Case& t) { t.ListSave(t.Branch(), 1, {{"门店数", "2.5"}, {"零售价", "3"}}); }},
    {"the workshop's dispatch takes its material from the warehouse",
     [](Case& t) { t.DispatchWork(t.Branch(), 3, "4"); }, [](Case& t) { t.DispatchWork(t.Branch(), 3, "1.5"); }},
    {"a production order's advance", [](Case& t) { t.OrderAdvance(t.Branch(), 1, 25); }, nullptr},
    {"a sale without 销货时减少库存 and without 自动补一条出库记录",
     [](Case& t) {
         t.m_reduceStock = false;
         t.Sale(t.Branch(), {{1, "门店", 2}, {1, "二仓", 1}}, Pay::Cash, 10);
         t.m_reduceStock = true;
         t.m_autoStockOut = false;
         t.Sale(t.Branch(), {{1, "门店", 2}, {1, "二仓", 1}}, Pay::Cash, 10);
     },
     nullptr},
    {"a sale, a purchase, a stock bill and a split after the stock list's save of 库存数 alone",
     [](Case& t) {
         t.ListSave(t.Branch(), 1, {{"库存数", "200"}});
         t.ListSave(t.Branch(), 2, {{"库存数", "90"}});
         t.Sale(t.Branch(), {{1, "门店", 1}, {2, "二仓", 1}, {1, "二仓", 2}}, Pay::Cash, 10);
         t.GoodsReceipt(t.Branch(), {{2, "二仓", 1}, {2, "门店", 1}}, Pay::Cash, 3);
     },
     [](Case& t) {
         t.ListSave(t.Branch(), 1, {{"库存数", "150"}});
         t.StockBillOf(t.Branch(), 2, {{1, "二仓", 2, 1}}, false);
         t.ListSave(t.Branch(), 2, {{"库存数", "10"}});
         t.SplitOrCombine(t.Branch(), true, 2, {{1, 1}});
     }},
    {"the count sheet's repair of a negative 门店数 and of 库存数",
     [](Case& t) {
         t.ListSave(t.Branch(), 2, {{"门店数", "-3"}});
         t.RepairCounts(t.Branch(), {1, 2, 3});
     },
     [](Case& t) { t.RepairCounts(t.Branch(), {4, 5}); }},
    {"补平 storing the warehouse count",
     [](Case& t) { t.ReconcileCounts(t.Branch(), 4, 100, 20); }, [](Case& t) { t.ReconcileCounts(t.Branch(), 5, 90, 0); }},
    {"a 外购单 into the shop and 二仓, then one without 自动增加一条入库记录",
     [](Case& t) { t.GoodsReceipt(t.Branch(), {{2, "门店", 3}, {4, "二仓", 2}}, Pay::Cash, 3, {true, true, "个", true}); },
     [](Case& t) { t.GoodsReceipt(t.Branch(), {{3, "二仓", 1}}, Pay::Cash, 3, {true, false, "个", true}); }},
    {"the product card's counts of products kept otherwise",
     [](Case& t) { t.CardCounts(t.Branch(), 1, U("50"), U("70")); },
     [](Case& t) { t.CardCounts(t.Branch(), 2, U("3"), U("80")); }},
    {"the catalogue's 存盘 of 门店数 and of 库存数 alone, then of 仓库数",
     [](Case& t) {
         t.CatalogSave(t.Branch(), 1, "门店数", U("44"));
         t.CatalogSave(t.Branch(), 2, "库存数", U("99"));
     },
     [](Case& t) { t.CatalogSave(t.Branch(), 3, "仓库数", U("60")); }},
    {"the catalogue's 导入 of the sheet its 导出 wrote before a sale",
     [](Case& t) {
         t.CatalogExchange(t.Branch(), t.m_settingsDir.File(U("产品.xlsx")), false);
         t.Sale(t.Branch(), {{1, "门店", 2}, {2, "二仓", 1}}, Pay::Cash, 10);
     },
     [](Case& t) { t.CatalogExchange(t.Branch(), t.m_settingsDir.File(U("产品.xlsx")), true); }},
    {"stock marked by planning repaired by 计算采购单 and by the monthly plan, then marked by costing by 计算",
     [](Case& t) {
         MarkAtBranch(t, "修改了库存数", {1, 2});
         PlanGen::ComputePlan(t.Site(), t.Branch().warehouseName, {});
         MarkAtBranch(t, "修改了库存数", {3});
         AllYes yes;
         const CSaveOutcome o = GenerateMonthlyPurchasePlan(t.Site(), {}, U("张三"), t.Branch().warehouseName, yes);
         EXPECT_TRUE(o.Saved()) << o.message.toStdString();
     },
     [](Case& t) {
         MarkAtBranch(t, "库存数变化", {4, 5});
         EXPECT_EQ(CRequirement(t.Site(), t.Branch().warehouseName).Compute(CBomTree(), 1, false, 0, 0, 0).repaired, 2);
     }},
    {"a new product on the product card, then on the stock bill's card",
     [](Case& t) { t.NewProduct(t.Branch(), false, U("方桌"), "2", "5", &t.Head()); },
     [](Case& t) { t.NewProduct(t.Branch(), true, U("圆桌"), "1", "4", &t.Head()); }},
};

} // namespace

TEST_P(BranchSaveCases, TheHeadOfficeMovesWhatTheBranchMoved)
{
    const auto& [c, schedule] = GetParam();
    const char* const how[] = {" (one upload)", " (uploaded in between)", " (the next day's file received first)"};
    Expect([&] { c.first(*this); }, c.second ? std::function<void()>([&] { c.second(*this); }) : nullptr, schedule,
           std::string(c.name) + how[int(schedule)]);
}

INSTANTIATE_TEST_SUITE_P(Saves, BranchSaveCases,
                         ::testing::Combine(::testing::ValuesIn(kCases),
                                            ::testing::Values(Schedule::Once, Schedule::Between,
                                                              Schedule::NextDayFirst)),
                         [](const auto& info) {
                             return "Case" + std::to_string(info.index);
                         });

// A line names its product as the screens name it: 名称(规格) cut to 30 bytes, " 颜色" after
// it on a goods receipt, a long name cut on the sales screen. Only a product that truly
// differs is left out and named.
TEST(ProductLineNameTest, ALineNamesTheProductAsEveryScreenNamesIt)
{
    const ProductLineName::Product chair{U("品3"), U("大号"), U("红")};
    const QString longName = QString(20, QChar(0x6905)); // 40 bytes
    const ProductLineName::Product bed{longName, U("1.8米"), {}};
    const struct {
        const ProductLineName::Product& product;
        QString text;
        int column;
        bool names;
    } cases[] = {
        {chair, U("品3"), 50, true},
        {chair, U("品3(大号)"), 50, true},
        {chair, U("品3(大号) 红"), 100, true},
        {chair, ProductLineName::Of(chair.name, chair.spec, chair.colour), 50, true},
        {chair, QString(), 50, true},
        {chair, U("品3(小号)"), 50, false},
        {chair, U("品"), 50, false},
        {chair, U("分店自建椅子"), 50, false},
        {bed, ProductLineName::Of(bed.name), 50, true},                  // the sales screen's cut name
        {bed, ProductLineName::Of(bed.name, bed.spec), 50, true},        // the stock bill's, cut
        {bed, ProductLineName::Of(bed.name, bed.spec, {}, false), 100, true},
        {bed, Gbk::LeftBytes(ProductLineName::Of(bed.name, bed.spec, {}, false), 20), 20, true}, // the column's cut
        {bed, QString(14, QChar(0x6905)), 50, false}, // a cut no screen makes
    };
    for (const auto& c : cases)
        EXPECT_EQ(ProductLineName::Names(c.product, c.text, c.column), c.names) << c.text.toStdString();
    EXPECT_EQ(ProductLineName::Of(U("品3 "), U("大号 "), U("红")), U("品3(大号) 红"));
    EXPECT_EQ(Gbk::ByteLength(ProductLineName::Of(longName, U("1.8米"))), 30);
}

// Products with a 规格型号, a colour and a name over 15 characters, each on the lines of every
// kind as the screens name them: the head office moves its product's counts.
TEST_F(BranchSavesTest, LinesNamedAsTheScreensNameThemMoveTheHeadOfficesProduct)
{
    const QString longName = QString(18, QChar(0x5E8A)); // 36 bytes
    for (CDbConnection* site : {&Db(), &m_other}) {
        site->Execute(U("UPDATE 产品 SET 产品名称='品3', 规格型号='大号', 颜色='红' WHERE 产品编码=3"));
        site->Execute(U("UPDATE 产品 SET 产品名称=?, 规格型号='1.8米' WHERE 产品编码=4"), {longName});
        site->Execute(U("UPDATE 产品 SET 产品名称='品5', 规格型号='A' WHERE 产品编码=5"));
    }
    const Figures branchStart = FiguresOf(Db()), headStart = FiguresOf(m_other);
    // the goods receipt: name(spec) colour, cut to 30 bytes
    m_lineNames = {{3, ProductLineName::Of(U("品3"), U("大号"), U("红"))},
                   {4, ProductLineName::Of(longName, U("1.8米"))},
                   {5, ProductLineName::Of(U("品5"), U("A"))}};
    GoodsReceipt(Branch(), {{3, "门店", 1}, {3, "二仓", 2}, {4, "门店", 1}, {5, "二仓", 3}}, Pay::Cash, 5);
    // the stock bill: name(spec), the long one cut
    m_lineNames = {{3, ProductLineName::Of(U("品3"), U("大号"))},
                   {4, ProductLineName::Of(longName, U("1.8米"))},
                   {5, ProductLineName::Of(U("品5"), U("A"), {}, false)}};
    StockBillOf(Branch(), 2, {{3, "二仓", 1}, {4, "门店", 1}, {5, "二仓", 1, 1}}, false);
    // the sales screen: the name cut
    m_lineNames = {{3, ProductLineName::Of(U("品3"))}, {4, ProductLineName::Of(longName)}, {5, U("品5")}};
    Sale(Branch(), {{3, "门店", 1}, {4, "二仓", 1}, {5, "门店", 1}}, Pay::Cash, 9);
    EXPECT_EQ(UploadAndReceive(), QString());
    const Figures branch = Moved(branchStart, FiguresOf(Db()));
    ExpectSameMoves(branch, Moved(headStart, FiguresOf(m_other)), "named lines");
    for (int code : {3, 4, 5})
        EXPECT_NE(branch.counts.value(code)[2], 0.0) << code; // each moved at the branch
}

// 加货 on a bill the head office has received, the same day and on a later day: the bill
// travels again with all its lines and amounts, and the goods added move the head office's
// counts as the branch's.
TEST_F(BranchSavesTest, GoodsAddedToAReceivedBillTravelWithTheBill)
{
    const Figures branchStart = FiguresOf(Db()), headStart = FiguresOf(m_other);
    for (bool nextDay : {false, true}) {
        const QString bill = Sale(Branch(), {{1, "门店", 3}}, Pay::Cash, 10);
        EXPECT_EQ(UploadAndReceive(), QString());
        if (nextDay)
            EndDay(Db());
        AddGoods(Branch(), bill, {{2, "门店", 2}, {3, "二仓", 1}}, 10);
        EXPECT_EQ(UploadAndReceive(), QString());
        const QVariantList key{bill.toLongLong()};
        const qlonglong held = Num(m_other, U("SELECT 销货单编码 FROM 销货单 WHERE 销货分店='分店A' AND 原编码=?"), key);
        EXPECT_EQ(Count(m_other, U("销货明细"), U("销货单编码=?"), {held}), 3) << nextDay;
        EXPECT_EQ(Num(m_other, U("SELECT 应收金额 FROM 销货单 WHERE 销货单编码=?"), {held}),
                  Num(Db(), U("SELECT 应收金额 FROM 销货单 WHERE 销货单编码=?"), key))
            << nextDay;
        EXPECT_EQ(Num(m_other, U("SELECT 应收金额 FROM 销货单 WHERE 销货单编码=?"), {held}), 60) << nextDay;
    }
    ExpectSameMoves(Moved(branchStart, FiguresOf(Db())), Moved(headStart, FiguresOf(m_other)), "加货");
    const QString once = DumpAllTables(m_other);
    UploadAndReceive();
    EXPECT_EQ(DumpAllTables(m_other), once);
}

static double HeadAmount(CDbConnection& head, const char* column, const QString& bill)
{
    return head.QueryValue(U("SELECT %1 FROM 销货单 WHERE 销货分店='分店A' AND 原编码=?").arg(U(column)),
                           {bill.toLongLong()})
        .toDouble();
}

// A customer returns a line of a received bill, whole or in part, and later buys more on it
// (cash and credit bills): the head office's copy takes the line added, as the branch's save
// wrote it, and the amounts it moved, whatever the return did to the branch's lines before;
// the return stays at the branch. A later 加货 brings only its own line, and a file received
// again changes nothing.
TEST_F(BranchSavesTest, GoodsAddedAfterAReturnReachTheHeadOfficeLineForLine)
{
    struct Case {
        const char* what;
        Pay pay;
        bool whole; // the return: the whole line of 品1, or one of it
    };
    const Case cases[] = {{"cash, the whole line returned", Pay::Cash, true},
                          {"credit, the whole line returned", Pay::Credit, true},
                          {"cash, one returned", Pay::Cash, false},
                          {"credit, one returned", Pay::Credit, false}};
    const Figures branchStart = FiguresOf(Db()), headStart = FiguresOf(m_other);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString bill = Sale(Branch(), {{1, "门店", 3}, {2, "二仓", 2}}, c.pay, 10);
        EXPECT_EQ(UploadAndReceive(), QString());
        const QStringList received = BillLines(m_other, bill.toLongLong(), true);
        ASSERT_EQ(received, (QStringList{U("1×3=30"), U("2×2=20")}));
        const double owed = HeadAmount(m_other, "应收金额", bill), paid = HeadAmount(m_other, "已收金额", bill);
        if (c.whole)
            ReturnLine(Branch(), "销售单查询", LinesOf(Db(), "销货明细", "销货单编码", bill).value(0), bill);
        else
            ReturnPart(Branch(), "销售单查询", LinesOf(Db(), "销货明细", "销货单编码", bill).value(0), bill, 1);
        AddGoods(Branch(), bill, {{3, "门店", 4}}, 10);
        EXPECT_EQ(UploadAndReceive(), QString());
        EXPECT_EQ(BillLines(m_other, bill.toLongLong(), true), (received + QStringList{U("3×4=40")}));
        EXPECT_EQ(BillLines(Db(), bill.toLongLong(), false).last(), U("3×4=40"));
        EXPECT_DOUBLE_EQ(HeadAmount(m_other, "应收金额", bill), owed + 40);
        EXPECT_DOUBLE_EQ(HeadAmount(m_other, "已收金额", bill), paid + 40);
        const QString once = DumpAllTables(m_other);
        UploadAndReceive();
        EXPECT_EQ(DumpAllTables(m_other), once);
        // a later 加货 brings its own line alone
        AddGoods(Branch(), bill, {{4, "二仓", 1}}, 10);
        EXPECT_EQ(UploadAndReceive(), QString());
        EXPECT_EQ(BillLines(m_other, bill.toLongLong(), true), (received + QStringList{U("3×4=40"), U("4×1=10")}));
        EXPECT_DOUBLE_EQ(HeadAmount(m_other, "应收金额", bill), owed + 50);
    }
    ExpectSameMoves(Moved(branchStart, FiguresOf(Db())), Moved(headStart, FiguresOf(m_other)), "returns and 加货");
}

// A file of the branch's 加货 (a received bill, goods added twice) changed as no upload makes
// it, received at the head office: taken whole, with a notice for what it left out, or
// refused whole with nothing written. The head office's bill then moves by the branch's
// changes alone, each once.
TEST_F(BranchSavesTest, AnAddedGoodsFileChangedByHandIsTakenWholeOrRefusedWhole)
{
    struct Case {
        const char* what;
        const char* change; // statements on the file; %1 the bill's key at the branch
        const char* notice; // of a file taken; nullptr: refused with a message of these words
        const char* refused;
        int lines;          // the head office's lines of the bill after it
        double owed;        // and its 应收金额
    };
    const Case cases[] = {
        {"as uploaded", "", "", nullptr, 3, 60},
        {"the bill's header twice, its amounts far above",
         "INSERT INTO 销货单 (销货日期, 应收金额, 已收金额, 利润, 服务费, 销货分店, 原编码, 备注) SELECT 销货日期, "
         "应收金额+1000, 已收金额+1000, 利润, 服务费, 销货分店, 原编码, 备注 FROM 销货单 WHERE 原编码=%1",
         "接收的文件中数据表“销货单”有1行的分店和原编码与前面的行相同，这些行没有接收。", nullptr, 3, 60},
        {"each change of the bill twice",
         "INSERT INTO 分店加货单 (日期, 分店名称, 原编码, 销货单编码, 应收金额, 已收金额, 利润, 服务费) SELECT 日期, "
         "分店名称, 原编码, 销货单编码, 应收金额, 已收金额, 利润, 服务费 FROM 分店加货单 WHERE 销货单编码=%1;"
         "INSERT INTO 分店加货明细 (销货单编码, 产品编码, 数量, 金额, 分店名称, 原编码) SELECT 销货单编码, 产品编码, "
         "数量, 金额, 分店名称, 原编码 FROM 分店加货明细 WHERE 销货单编码=%1",
         "接收的文件中数据表“分店加货单”有2行的分店和原编码与前面的行相同，这些行没有接收。\n"
         "接收的文件中数据表“分店加货明细”有2行的分店和原编码与前面的行相同，这些行没有接收。", nullptr, 3, 60},
        {"the bill's lines removed", "DELETE FROM 销货明细 WHERE 销货单编码=%1", "", nullptr, 3, 60},
        {"the bill's amounts moved backwards",
         "UPDATE 销货单 SET 应收金额=1, 已收金额=1, 利润=-100, 服务费=-5 WHERE 原编码=%1", "", nullptr, 3, 60},
        {"the changes naming a bill neither site holds",
         "UPDATE 分店加货单 SET 销货单编码=销货单编码+100000 WHERE 销货单编码=%1;"
         "UPDATE 分店加货明细 SET 销货单编码=销货单编码+100000 WHERE 销货单编码=%1",
         "接收的文件中数据表“分店加货单”有2行的销货单总店和文件中都没有，这些行没有接收。\n"
         "接收的文件中数据表“分店加货明细”有2行的销货单总店和文件中都没有，这些行没有接收。", nullptr, 1, 30},
        {"a line added without its key at the branch", "UPDATE 分店加货明细 SET 原编码=NULL WHERE 销货单编码=%1", nullptr,
         "接收的文件中数据表“分店加货明细”有原编码为空的行，没有接收任何数据！", 1, 30},
        {"changes moving 应收金额 past what the column keeps to cents",
         "UPDATE 分店加货单 SET 应收金额=1.5e306 WHERE 销货单编码=%1", nullptr,
         "行使销货单的“应收金额”超出数值范围，没有接收任何数据！", 1, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString bill = Sale(Branch(), {{1, "门店", 3}}, Pay::Cash, 10);
        EXPECT_EQ(UploadAndReceive(), QString());
        AddGoods(Branch(), bill, {{2, "门店", 2}}, 10);
        AddGoods(Branch(), bill, {{3, "二仓", 1}}, 10);
        const QString path = KeptUpload(Db(), m_home, U("分店A"), 1);
        {
            CDbConnection file;
            file.Open(path);
            if (*c.change)
                file.ExecuteScript(U(c.change).arg(bill));
        }
        const QString before = DumpAllTables(m_other);
        const CSaveOutcome out = ReceiveAt(m_other, m_otherHome.Dir(), path, [](CDbConnection& main, CDbConnection& f) {
            return BranchReceipt::Receive(main, f);
        });
        if (c.notice) {
            EXPECT_TRUE(out.Saved()) << out.message.toStdString();
            EXPECT_EQ(out.message, U(c.notice));
        } else {
            EXPECT_TRUE(out == SaveStatus::Refused) << out.message.toStdString();
            EXPECT_TRUE(out.message.contains(U(c.refused)) && out.message.contains(U("数据表“分店加货")))
                << out.message.toStdString();
            EXPECT_EQ(DumpAllTables(m_other), before);
        }
        EXPECT_EQ(Count(m_other, U("销货明细 l JOIN 销货单 h ON h.销货单编码=l.销货单编码"), U("h.原编码=?"),
                        {bill.toLongLong()}),
                  c.lines);
        EXPECT_DOUBLE_EQ(HeadAmount(m_other, "应收金额", bill), c.owed);
    }
}

// The head office settles a branch's credit sale it received (whole or in part), then the
// branch adds goods to the bill in cash: the head office's copy keeps its settlement and its
// own marks on the lines, and takes the goods added and what they moved onto them.
TEST_F(BranchSavesTest, GoodsAddedAfterTheHeadOfficeSettledTheBillKeepItsSettlement)
{
    struct Case {
        const char* what;
        Settle how;
        double paid; // 已收金额 at the head office: the sale's 30 settled or 10 + 5, then the 10 added
        const char* settled; // the sale's line at the head office, 结帐情况
    };
    const Case cases[] = {{"结帐", Settle::One, 30 + 10, "现金"}, {"结部分帐", Settle::Part, 10 + 5 + 10, "赊帐"}};
    const Figures branchStart = FiguresOf(Db()), headStart = FiguresOf(m_other);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString bill = SettledAtHeadThenAdded(
            Branch(), [this] { EXPECT_EQ(UploadAndReceive(), QString()); }, c.how, {{1, "门店", 3}}, {{2, "门店", 1}}, 10);
        EXPECT_EQ(UploadAndReceive(), QString());
        const qlonglong held =
            Num(m_other, U("SELECT 销货单编码 FROM 销货单 WHERE 销货分店='分店A' AND 原编码=?"), {bill.toLongLong()});
        EXPECT_EQ(Num(m_other, U("SELECT 应收金额 FROM 销货单 WHERE 销货单编码=?"), {held}), 40);
        EXPECT_EQ(Num(m_other, U("SELECT 已收金额 FROM 销货单 WHERE 销货单编码=?"), {held}), c.paid);
        EXPECT_EQ(Num(m_other, U("SELECT 利润 FROM 销货单 WHERE 销货单编码=?"), {held}),
                  Num(Db(), U("SELECT 利润 FROM 销货单 WHERE 销货单编码=?"), {bill.toLongLong()}));
        EXPECT_TRUE(m_other.QueryValue(U("SELECT 退货情况 FROM 销货单 WHERE 销货单编码=?"), {held})
                        .toString()
                        .startsWith(U("加货,")));
        const QList<qlonglong> lines = LinesOf(m_other, "销货明细", "销货单编码", QString::number(held));
        ASSERT_EQ(lines.size(), 2);
        EXPECT_EQ(m_other.QueryValue(U("SELECT 结帐情况 FROM 销货明细 WHERE 序号=?"), {lines[0]}).toString(), U(c.settled));
        EXPECT_EQ(m_other.QueryValue(U("SELECT 产品编码 FROM 销货明细 WHERE 序号=?"), {lines[1]}).toInt(), 2);
    }
    ExpectHeadSettlementsKept();
    // the head office's figures: the branch's and its own settlements'
    Figures head = Moved(headStart, FiguresOf(m_other));
    for (auto it = m_headOwn.totals.cbegin(); it != m_headOwn.totals.cend(); ++it)
        head.totals[it.key()] -= it.value();
    ExpectSameMoves(Moved(branchStart, FiguresOf(Db())), head, "加货 after the head office's settlement");
    const QString once = DumpAllTables(m_other);
    UploadAndReceive();
    EXPECT_EQ(DumpAllTables(m_other), once);
}

// The branch's and the head office's sets made by the versions before (without 分店加货单 and
// 分店加货明细, without 分店销货单 and without 分店变动.库存数), or lacking those under the current
// stamp: opened, they are upgraded with their rows, and the branch's sale travels and moves the
// head office's counts; goods added after its receipt to it and to a bill the head office
// received before the upgrade reach the head office's copies line for line.
TEST_F(BranchSavesTest, SetsLackingTheirNewestTablesAndColumnsAreUpgradedAndExchange)
{
    for (int stamp : {SCHEMA_VERSION - 2, SCHEMA_VERSION - 1, SCHEMA_VERSION}) {
        SCOPED_TRACE(stamp);
        const QString before = Sale(Branch(), {{4, "二仓", 2}}, Pay::Cash, 10); // received before the upgrade
        EXPECT_EQ(UploadAndReceive(), QString());
        for (CDbConnection* site : {&Db(), &m_other}) {
            site->ExecuteScript(U("ALTER TABLE 分店变动 DROP COLUMN 库存数; DROP TABLE 分店销货单; DROP TABLE 分店加货单; "
                                  "DROP TABLE 分店加货明细"));
            if (site->IsServer())
                site->Engine()->ExecRaw(U("DO $$ BEGIN EXECUTE format('COMMENT ON DATABASE %I IS %L', "
                                          "current_database(), 'vendaron schema %1 server %2'); END $$")
                                            .arg(stamp)
                                            .arg(SERVER_OBJECTS_VERSION));
            else
                site->ExecuteScript(U("PRAGMA user_version=%1").arg(stamp));
            site->ForgetSchema();
            EXPECT_GT(SchemaUpgrade::UpgradeSchema(*site), 0);
            EXPECT_EQ(SchemaUpgrade::UpgradeSchema(*site), 0);
        }
        const Figures branchStart = FiguresOf(Db()), headStart = FiguresOf(m_other);
        const int changes = Count(m_other, U("分店变动"));
        const QString bill = Sale(Branch(), {{1, "门店", 2}, {2, "二仓", 1}}, Pay::Cash, 10);
        EXPECT_EQ(UploadAndReceive(), QString());
        AddGoods(Branch(), bill, {{3, "门店", 1}}, 10);
        AddGoods(Branch(), before, {{5, "门店", 1}}, 10);
        EXPECT_EQ(UploadAndReceive(), QString());
        ExpectSameMoves(Moved(branchStart, FiguresOf(Db())), Moved(headStart, FiguresOf(m_other)), "a sale and 加货");
        EXPECT_GT(Count(m_other, U("分店变动")), changes); // the head office keeps the branch's rows
        for (const QString& b : {bill, before}) {
            EXPECT_EQ(BillLines(m_other, b.toLongLong(), true), BillLines(Db(), b.toLongLong(), false));
            EXPECT_EQ(BillLines(m_other, b.toLongLong(), true).size(), b == bill ? 3 : 2);
            EXPECT_DOUBLE_EQ(HeadAmount(m_other, "应收金额", b),
                             Num(Db(), U("SELECT 应收金额 FROM 销货单 WHERE 销货单编码=?"), {b.toLongLong()}));
        }
    }
}

// A return moves 仓库数 and never 门店数, a product kept in the shop too, and the head office
// moves the same.
TEST_F(BranchSavesTest, AReturnMovesTheWarehouseCountWhereverTheProductIsKept)
{
    for (CDbConnection* site : {&Db(), &m_other})
        site->Execute(U("UPDATE 产品 SET 仓库代号='000' WHERE 产品编码=3"));
    const Figures branchStart = FiguresOf(Db()), headStart = FiguresOf(m_other);
    const QString receipt = GoodsReceipt(Branch(), {{3, "二仓", 10}}, Pay::Cash, 5);
    ReturnLine(Branch(), "进货单查询", LinesOf(Db(), "进货明细", "进货单编码", receipt).value(0), receipt);
    const QString sale = Sale(Branch(), {{3, "二仓", 4}}, Pay::Cash, 10);
    ReturnPart(Branch(), "销售单查询", LinesOf(Db(), "销货明细", "销货单编码", sale).value(0), sale, 3);
    const Figures branch = Moved(branchStart, FiguresOf(Db()));
    EXPECT_EQ(branch.counts.value(3)[0], 0.0);      // 门店数
    EXPECT_EQ(branch.counts.value(3)[1], 10 - 10 - 4 + 3.0); // 仓库数: the receipt back out, the sale in part back in
    EXPECT_EQ(branch.counts.value(3)[2], -1.0);     // 库存数
    EXPECT_EQ(UploadAndReceive(), QString());
    ExpectSameMoves(branch, Moved(headStart, FiguresOf(m_other)), "returns of a product kept in the shop");
}

// The head office's own saves (no branch) write none of the branch's changes.
TEST_F(BranchSavesTest, TheHeadOfficesOwnSavesWriteNoBranchChange)
{
    theApp.m_strWarehouseName.clear();
    const CSaveContext head = BranchContext(m_other, QString());
    const Figures start = FiguresOf(m_other);
    const QString sale = Sale(head, {{1, "门店", 3}, {2, "二仓", 1}}, Pay::Cash, 10);
    AddGoods(head, sale, {{3, "门店", 1}}, 10);
    ReturnPart(head, "销售单查询", LinesOf(m_other, "销货明细", "销货单编码", sale).value(0), sale, 1);
    GoodsReceipt(head, {{2, "门店", 3}, {4, "二仓", 2}}, Pay::Cash, 5);
    StockBillOf(head, 2, {{4, "二仓", 2, 1}}, false);
    SplitOrCombine(head, true, 1, {{2, 2}});
    Accept(head, 5, 2, "品", "002");
    DispatchWork(head, 3, "2");
    ListSave(head, 4, {{"门店数", "9"}, {"库存数", "1"}});
    EXPECT_NE(Moved(start, FiguresOf(m_other)).counts.value(1)[0], 0.0); // the saves did move the counts
    EXPECT_EQ(Count(m_other, U("分店变动")), 0);
    EXPECT_EQ(Count(m_other, U("分店加货单")) + Count(m_other, U("分店加货明细")), 0);
}
