// A day of a branch made by the program's own saves (sales with a product on several lines,
// cash and bank postings, stock bills), uploaded and received twice at the head office: both
// sites end with the same stock, and at each site every balance of the journal totals is what
// its rows add up to. Then days of two branches whose rows carry the same keys, over several
// seeds, their files received in random order, some skipped at first and caught up later: the
// head office's counts and totals move as both branches' own saves moved theirs.
#include "BranchDays.h"

#include "admin/BranchReceipt.h"
#include "admin/BranchUpload.h"
#include "core/Rights.h"
#include "support/TableDump.h"

#include <QDateTime>
#include <QHash>

#include <algorithm>
#include <cstdio>
#include <array>
#include <functional>
#include <memory>
#include <random>
#include <vector>

namespace {

class BranchExchangeTest : public BranchDays {
protected:
    using BranchDays::Sale;
    using BranchDays::StockBillOf;
    void SetUp() override
    {
        ExchangeSites::SetUp();
        g_nRights = RIGHTS_ADMIN;
        theApp.m_strUser = U("张三");
        theApp.m_strWarehouseName = U("分店A");
        theApp.m_strWarehouseCode.clear();
        Db().Execute(U("INSERT INTO 仓库 (仓库代号, 仓库名称) VALUES ('002', '二仓')"));
        theApp.LoadWarehouseTables();
        // both sites: the same products and counts, the same balances
        for (CDbConnection* site : {&Db(), &m_other}) {
            for (int code = 1; code <= kProducts; ++code) {
                Product(*site, code, "品", 50, 80);
                site->Execute(U("UPDATE 产品 SET 单位='个', 仓库代号='002', 零售价=1 WHERE 产品编码=?"), {code});
            }
            site->Execute(U("UPDATE 收支明细表0 SET 现金=1000, 活期=500, 定期=0, 信用卡=0, 银行1=0, 银行2=0, 债权=0, "
                            "债务=0, 净资产=1500 WHERE 收支类别='合计项'"));
        }
    }
    // A cash or bank sale of lines (product, place, quantity) at the branch.
    void Sale(const QVector<std::tuple<int, const char*, int>>& lines, bool bank, int price)
    {
        Sale(theApp.SaveContext(), lines, bank ? Pay::Bank : Pay::Cash, price);
    }
    // A stock-in (mode 1) or stock-out (mode 2) bill of lines (product, quantity) in 二仓.
    void StockBillOf(int mode, const QVector<std::pair<int, int>>& lines)
    {
        QVector<StockLine> in;
        for (const auto& [code, qty] : lines)
            in.append({code, "二仓", qty});
        StockBillOf(theApp.SaveContext(), mode, in, false);
    }
    // A posting of the cash book: income or expense of amount in account (its column).
    void CashBook(bool income, const char* account, double amount)
    {
        CCashBookEntry e;
        e.kind = income ? CCashBookEntry::Income : CCashBookEntry::Expense;
        e.payWay = U(account);
        e.payColumn = U(account);
        e.amount = amount;
        e.date = Today();
        e.category = U("杂项");
        e.name = U("x");
        const double before = Total(Db(), "净资产");
        CJournalWriter(Db()).PostCashBook(e);
        m_cashBookNet += Total(Db(), "净资产") - before;
    }
    double m_cashBookNet = 0; // what the cash book's postings moved in 净资产

    // The balances a site's journal rows add up to, from its starting balances: each account
    // by the amounts the rows moved in it (cash as the rows' postings moved it); and the
    // totals row's balances.
    static QHash<QString, double> RowSums(CDbConnection& c)
    {
        QHash<QString, double> sums{{U("现金"), 1000}, {U("活期"), 500}};
        CRecordset rs;
        rs.Open(c, U("SELECT * FROM 收支明细表 WHERE 收支类别 IS NULL OR 收支类别<>'合计项' ORDER BY 收支编码"));
        for (; !rs.IsEOF(); rs.MoveNext())
            for (const auto& [column, amount] :
                 CJournalWriter::BranchRowMoves([&rs](const QString& f) { return rs.GetValue(f); }))
                sums[column] += amount;
        return sums;
    }
    static double Total(CDbConnection& c, const char* column)
    {
        return Num(c, U("SELECT %1 FROM 收支明细表0 WHERE 收支类别='合计项'").arg(U(column)));
    }
    static QString Stock(CDbConnection& c, int code)
    {
        CRecordset rs;
        rs.Open(c, U("SELECT 门店数, 仓库数, 库存数 FROM 产品 WHERE 产品编码=?"), {code});
        return U("%1/%2/%3").arg(rs.GetValue(0).toDouble()).arg(rs.GetValue(1).toDouble()).arg(rs.GetValue(2).toDouble());
    }
    void ExpectRowSums(CDbConnection& c, const char* site)
    {
        const QHash<QString, double> sums = RowSums(c);
        for (const char* a : kAccounts)
            EXPECT_NEAR(Total(c, a), sums.value(U(a)), 1e-6) << site << " " << a;
    }
};

} // namespace

TEST_F(BranchExchangeTest, ARandomDayEndsWithTheSameStockAndJournalsThatAddUp)
{
    std::mt19937 random(54);
    auto pick = [&random](int n) { return int(random() % unsigned(n)); };
    const char* const places[] = {"门店", "二仓", "现进现出"};
    const char* const accounts[] = {"现金", "活期", "银行1", "银行2"};
    // a sale with one product on two lines of one warehouse, then a random day
    Sale({{1, "二仓", 2}, {1, "二仓", 2}, {2, "门店", 1}}, false, 30);
    for (int step = 0; step < 30; ++step) {
        switch (pick(3)) {
        case 0: {
            QVector<std::tuple<int, const char*, int>> lines;
            for (int n = 1 + pick(4); n > 0; --n)
                lines.append({1 + pick(3), places[pick(3)], 1 + pick(3)}); // few products: they repeat
            Sale(lines, pick(3) == 0, 10 + pick(90));
            break;
        }
        case 1:
            CashBook(pick(2) == 0, accounts[pick(4)], 1 + pick(200));
            break;
        default: {
            QVector<std::pair<int, int>> lines;
            for (int n = 1 + pick(3); n > 0; --n)
                lines.append({1 + pick(kProducts), 1 + pick(5)});
            StockBillOf(1 + pick(2), lines);
            break;
        }
        }
        if (HasFatalFailure())
            return;
    }
    ASSERT_GT(Count(Db(), U("出入库明细"), U("出入库单编码=0")), 0);
    ASSERT_GT(Count(Db(), U("收支明细表"), U("分店名称='分店A'")), 0);

    const CSaveOutcome upload = BranchUpload::Upload(Db(), m_home.Dir(), U("分店A"), QDate::currentDate());
    ASSERT_TRUE(upload.Saved()) << upload.message.toStdString();
    const QString path = m_home.Dir() + Exchange::DatedName(U("分店A"), QDate::currentDate(), Exchange::kUploadTail);
    BranchReceipt::Counts counts;
    const auto receive = [&counts](CDbConnection& main, CDbConnection& file) {
        return BranchReceipt::Receive(main, file, &counts);
    };
    ASSERT_TRUE(ReceiveAt(m_other, m_otherHome.Dir(), path, receive).Saved());
    EXPECT_GT(counts.movements, 0);
    EXPECT_GT(Count(m_other, U("出入库单")), 0); // the stock bills travelled with their lines
    EXPECT_GT(Count(m_other, U("出入库明细"), U("出入库单编码<>0")), 0);
    const QString once = DumpAllTables(m_other);
    ASSERT_TRUE(ReceiveAt(m_other, m_otherHome.Dir(), path, receive).Saved());
    EXPECT_EQ(counts.bills + counts.lines + counts.movements + counts.journalRows, 0);
    EXPECT_EQ(DumpAllTables(m_other), once);

    for (int code = 1; code <= kProducts; ++code)
        EXPECT_EQ(Stock(m_other, code), Stock(Db(), code)) << code;
    ExpectRowSums(Db(), "branch");
    ExpectRowSums(m_other, "head office");
    // the sales' receipts left 净资产 as they were at the branch, and so at the head office:
    // both moved it by the rows that travelled (the cash book's did not)
    EXPECT_NEAR(Total(m_other, "净资产") - 1500, Total(Db(), "净资产") - 1500 - m_cashBookNet, 1e-6);
    // the sales' postings travelled; the cash book's stayed at the branch
    EXPECT_EQ(Count(m_other, U("收支明细表")), Count(Db(), U("收支明细表"), U("分店名称='分店A'")));
}

namespace {

constexpr int kOwnProduct = 6; // at the branches "分店自建椅子", at the head office "总店新桌子"
const QString kLongName = QString(18, QChar(0x5E8A)); // a name of 18 characters, 36 bytes

// Two branches (the program's own site, 分店A, and a site of its own, 分店B) each with a day
// of the program's own saves, started from the same state so that their bills, movements and
// journal rows carry the same keys; the head office (the second site) receives both days.
class TwoBranchesTest : public BranchDays, public ::testing::WithParamInterface<unsigned> {
protected:
    void SetUp() override
    {
        BranchDays::SetUp();
        m_ownProduct = kOwnProduct;
        TestEngine::CreateSchemaDatabase(m_branchBHome.File(U("Qelvo.mdb")));
        m_branchB.Open(m_branchBHome.File(U("Qelvo.mdb")));
        g_nRights = RIGHTS_ADMIN;
        theApp.m_strUser = U("张三");
        theApp.m_strWarehouseName = U("分店A");
        theApp.m_strWarehouseCode.clear();
        for (CDbConnection* site : {&Db(), &m_branchB, &m_other}) {
            site->Execute(U("INSERT INTO 仓库 (仓库代号, 仓库名称) VALUES ('002', '二仓')"));
            for (int code = 1; code <= kProducts; ++code)
                Product(*site, code, code == kOwnProduct ? (site == &m_other ? "总店新桌子" : "分店自建椅子") : "品",
                        50, 80);
            site->Execute(U("UPDATE 产品 SET 单位='个', 中间单位='盒', 最大单位='箱', 系数1=1, 系数2=6, 仓库代号='002', "
                            "零售价=1"));
            site->Execute(U("UPDATE 产品 SET 产品名称='品2', 规格型号='大号', 颜色='红' WHERE 产品编码=2"));
            site->Execute(U("UPDATE 产品 SET 产品名称=?, 规格型号='1.8米' WHERE 产品编码=3"), {kLongName});
            // each product's 库存数 set apart from 门店数 + 仓库数, by its own amount
            site->Execute(U("UPDATE 产品 SET 库存数=库存数+产品编码*3-10"));
            site->Execute(U("UPDATE 收支明细表0 SET 现金=1000, 活期=500, 定期=0, 信用卡=0, 银行1=0, 银行2=0, 债权=0, "
                            "债务=0, 净资产=1500 WHERE 收支类别='合计项'"));
        }
        theApp.LoadWarehouseTables();
    }
    void TearDown() override
    {
        m_branchB.Close();
        BranchDays::TearDown();
    }
    // The texts the lines of a save of kind give the products, as its screen names them:
    // product 2 has a 规格型号 and a colour, product 3 a name of 18 characters.
    enum class Screen { Sale, Receipt, StockBill };
    void NameLines(Screen screen)
    {
        m_lineNames.clear();
        for (int code : {2, 3}) {
            const QString name = code == 2 ? U("品2") : kLongName;
            const QString spec = code == 2 ? U("大号") : U("1.8米");
            m_lineNames[code] = screen == Screen::Sale      ? ProductLineName::Of(name)
                                : screen == Screen::Receipt ? ProductLineName::Of(name, spec, code == 2 ? U("红") : QString())
                                                            : ProductLineName::Of(name, spec, {}, false);
        }
    }
    // Lines (序号) of today's bills at c, in table with their 数量 of at least one.
    static QList<std::pair<qlonglong, QString>> OpenLines(CDbConnection& c, const char* lines, const char* link,
                                                          const char* head, const char* due)
    {
        QList<std::pair<qlonglong, QString>> out;
        CRecordset rs;
        rs.Open(c, U("SELECT l.序号, l.%2 FROM %1 l JOIN %3 h ON h.%2=l.%2 WHERE l.数量>=1 AND h.%4>0 ORDER BY l.序号")
                       .arg(U(lines), U(link), U(head), U(due)));
        for (; !rs.IsEOF(); rs.MoveNext())
            out.append({rs.GetValue(0).toLongLong(), rs.GetValue(1).toString()});
        return out;
    }
    // A random day of steps saves of the branch at ctx, begun by a sale and a stock bill of the
    // branch's own product 6 and a shop purchase: sales (cash, each bank, credit with an
    // advance), goods receipts with their switches and units, stock bills (ordinary, stock-outs
    // with 库存余数, transfers, the line editor's mixed lines), returns of sales, purchase and
    // stock-bill lines of any day, whole or in part, settlements (结帐, 结全部帐, 结部分帐,
    // 订单查询's 结帐), production orders' advances, 加货 on a bill of any day, split and
    // combine, the workshop's 验收, the saves that set counts (BranchDays::CountSave) and the
    // cash book, and once a credit sale the head office receives and settles before the branch
    // adds goods to it; midday, when given, is run at random
    // moments (an upload). The figures the cash book's postings moved (which stay at the
    // branch) are taken out of the day's, so that the day's figures are what travels.
    Figures BranchDay(const CSaveContext& ctx, unsigned seed, const std::function<void()>& midday = {}, int steps = 24)
    {
        CDbConnection& c = ctx.Connection();
        const Figures start = FiguresOf(c);
        Figures cashBook;
        std::mt19937 random(seed);
        auto pick = [&random](int n) { return int(random() % unsigned(n)); };
        const char* const places[] = {"门店", "二仓", "现进现出"};
        const char* const stores[] = {"门店", "二仓"};
        const char* const banks[] = {"活期", "定期", "信用卡", "银行1", "银行2"};
        const Pay pays[] = {Pay::Cash, Pay::Bank, Pay::Credit};
        QStringList credits; // credit sales not settled whole
        NameLines(Screen::Sale);
        Sale(ctx, {{kOwnProduct, "门店", 2}, {1, "门店", 1}}, Pay::Cash, 40);
        NameLines(Screen::StockBill);
        StockBillOf(ctx, 2, {{kOwnProduct, "门店", 1, 1}}, false);
        NameLines(Screen::Receipt);
        GoodsReceipt(ctx, {{2, "门店", 5}}, Pay::Cash, 10);
        m_ownStoreMoved = Moved(start, FiguresOf(c)).counts.value(kOwnProduct)[0];
        const auto bank = [&] { return pick(3) == 0 ? QString() : U(banks[pick(5)]); };
        const int headSettles = pick(steps); // the step at which the head office settles a credit sale before 加货
        const int returnsAndAdds = pick(steps); // the step of a received bill's returns and 加货 in turn
        for (int step = 0; step < steps && !HasFatalFailure(); ++step) {
            if (step == returnsAndAdds) {
                CTempHome& home = &c == &Db() ? m_home : m_branchBHome;
                ReturnsAndAddedGoods(ctx, pick, [&] {
                    ASSERT_TRUE(ReceiveAtHeadOffice(Upload(c, home, ctx.warehouseName), nullptr).Saved());
                });
            }
            if (step == headSettles) {
                CTempHome& home = &c == &Db() ? m_home : m_branchBHome;
                NameLines(Screen::Sale);
                SettledAtHeadThenAdded(
                    ctx, [&] { ASSERT_TRUE(ReceiveAtHeadOffice(Upload(c, home, ctx.warehouseName), nullptr).Saved()); },
                    pick(2) == 0 ? Settle::One : Settle::Part, {{1 + pick(kProducts), places[pick(3)], 2 + pick(2)}},
                    {{1 + pick(kProducts), places[pick(3)], 1 + pick(3)}}, 10 + pick(50));
            }
            switch (pick(18)) {
            case 0: { // a sale
                QVector<std::tuple<int, const char*, int>> lines;
                for (int n = 1 + pick(3); n > 0; --n)
                    lines.append({1 + pick(kProducts), places[pick(3)], 1 + pick(3)});
                NameLines(Screen::Sale);
                const Pay pay = pays[pick(3)];
                const QString code = Sale(ctx, lines, pay, 10 + pick(90), pay == Pay::Cash ? QString() : bank());
                if (pay == Pay::Credit)
                    credits << code;
                break;
            }
            case 1: { // a goods receipt with its switches, maybe in boxes
                QVector<std::tuple<int, const char*, int>> lines;
                for (int n = 1 + pick(3); n > 0; --n)
                    lines.append({1 + pick(kProducts), places[pick(3)], 1 + pick(5)});
                NameLines(Screen::Receipt);
                GoodsReceipt(ctx, lines, pays[pick(3)], 5 + pick(20),
                             {pick(4) != 0, pick(4) != 0, pick(4) == 0 ? "箱" : "个"});
                break;
            }
            case 2:
            case 3: { // ordinary lines in the shop or 二仓, a stock-out taking some back into the shop
                const int mode = 1 + pick(2);
                QVector<StockLine> lines;
                for (int n = 1 + pick(3); n > 0; --n)
                    lines.append({1 + pick(kProducts), stores[pick(2)], 1 + pick(5), mode == 2 ? pick(3) : 0});
                NameLines(Screen::StockBill);
                StockBillOf(ctx, mode, lines, false);
                break;
            }
            case 4: { // a transfer between the shop and 二仓, either way round
                const bool shopFirst = pick(2) == 0;
                NameLines(Screen::StockBill);
                StockBillOf(ctx, 1 + pick(2),
                            {{1 + pick(kProducts), shopFirst ? "门店" : "二仓", 1 + pick(4), 0, shopFirst ? "二仓" : "门店"}},
                            true);
                break;
            }
            case 5: { // the line editor: a transfer line, then ordinary lines
                const int mode = 1 + pick(2);
                NameLines(Screen::StockBill);
                StockBillOf(ctx, mode,
                            {{1 + pick(kProducts), "门店", 1 + pick(4), 0, "二仓", true},
                             {1 + pick(kProducts), stores[pick(2)], 1 + pick(4), mode == 2 ? pick(2) : 0}},
                            false);
                break;
            }
            case 6: { // a sales line returned, whole or in part, through cash or a bank
                const auto lines = OpenLines(c, "销货明细", "销货单编码", "销货单", "应收金额");
                if (lines.isEmpty())
                    break;
                const auto& [line, bill] = lines[pick(int(lines.size()))];
                if (pick(2) == 0)
                    ReturnLine(ctx, "销售单查询", line, bill, bank());
                else
                    ReturnPart(ctx, "销售单查询", line, bill, 1, bank());
                break;
            }
            case 7: { // a purchase line returned, whole or in part
                const auto lines = OpenLines(c, "进货明细", "进货单编码", "进货单", "应付金额");
                if (lines.isEmpty())
                    break;
                const auto& [line, bill] = lines[pick(int(lines.size()))];
                if (pick(2) == 0)
                    ReturnLine(ctx, "进货单查询", line, bill, bank());
                else
                    ReturnPart(ctx, "进货单查询", line, bill, 1, bank());
                break;
            }
            case 8: { // a credit sale settled: 结帐, 结全部帐, 结部分帐 or at the order query
                if (credits.isEmpty())
                    break;
                const QString bill = credits.takeAt(pick(int(credits.size())));
                const double open = Num(c, U("SELECT 应收金额-已收金额 FROM 销货单 WHERE 销货单编码=?"), {bill.toLongLong()});
                if (open < 1)
                    break;
                switch (pick(4)) {
                case 0:
                    SettleBills(ctx, "销售单查询", Settle::One, {bill}, bank());
                    break;
                case 1:
                    SettleBills(ctx, "销售单查询", Settle::All, {bill}, bank());
                    break;
                case 2:
                    SettleBills(ctx, "销售单查询", Settle::Part, {bill}, bank(), 1);
                    credits << bill;
                    break;
                default:
                    SettleOrderLines(ctx, LinesOf(c, "销货明细", "销货单编码", bill));
                    break;
                }
                break;
            }
            case 9: { // a stock-bill line returned
                const QList<qlonglong> lines = [&] {
                    QList<qlonglong> keys;
                    CRecordset rs;
                    rs.Open(c, U("SELECT 序号 FROM 出入库明细 WHERE 出入库单编码<>0 ORDER BY 序号"));
                    for (; !rs.IsEOF(); rs.MoveNext())
                        keys << rs.GetValue(0).toLongLong();
                    return keys;
                }();
                if (lines.isEmpty())
                    break;
                const qlonglong line = lines[pick(int(lines.size()))];
                ReturnLine(ctx, "出入库单查询", line,
                           c.QueryValue(U("SELECT 出入库单编码 FROM 出入库明细 WHERE 序号=?"), {line}).toString());
                break;
            }
            case 10: // a production order's advance
                OrderAdvance(ctx, 1 + pick(5), 5 + pick(50));
                break;
            case 11: { // a sale with a switch off
                m_reduceStock = pick(2) == 0;
                m_autoStockOut = !m_reduceStock || pick(2) == 0;
                NameLines(Screen::Sale);
                Sale(ctx, {{1 + pick(kProducts), places[pick(3)], 1 + pick(3)}, {1 + pick(kProducts), "门店", 1}},
                     Pay::Cash, 10 + pick(50));
                m_reduceStock = m_autoStockOut = true;
                break;
            }
            case 12:
                if (midday)
                    midday();
                break;
            case 14: { // 加货 on a paid sales bill of any day
                QList<qlonglong> bills;
                CRecordset rs;
                rs.Open(c, U("SELECT 销货单编码 FROM 销货单 WHERE 应收金额>0 AND 已收金额=应收金额 ORDER BY 销货单编码"));
                for (; !rs.IsEOF(); rs.MoveNext())
                    bills << rs.GetValue(0).toLongLong();
                if (bills.isEmpty())
                    break;
                NameLines(Screen::Sale);
                AddGoods(ctx, QString::number(bills[pick(int(bills.size()))]),
                         {{1 + pick(kProducts), places[pick(3)], 1 + pick(3)}}, 10 + pick(50));
                break;
            }
            case 15: // 产品拆分 or 组合
                SplitOrCombine(ctx, pick(2) == 0, 1 + pick(kProducts),
                               {{1 + pick(kProducts), 1 + pick(3)}, {1 + pick(kProducts), 1}});
                break;
            case 16: // the workshop's 验收, the job naming the product as the product's row or otherwise
                Accept(ctx, 1 + pick(kProducts), 1 + pick(4), pick(2) == 0 ? "品" : "木架(大)", pick(2) == 0 ? "002" : "000");
                break;
            case 17: // a save that sets counts: the stock list's or catalogue's, the card, 盘点表, 补平, a 外购单
                NameLines(Screen::Receipt);
                CountSave(ctx, pick(kCountSaves), 1 + pick(kProducts), 1 + pick(5));
                break;
            default: {
                const Figures before = FiguresOf(c);
                CashBook(c, pick(2) == 0, pick(2) == 0 ? U("现金") : U("活期"), 1 + pick(200));
                const Figures moved = Moved(before, FiguresOf(c));
                for (auto it = moved.totals.cbegin(); it != moved.totals.cend(); ++it)
                    cashBook.totals[it.key()] += it.value();
                break;
            }
            }
        }
        Figures day = Moved(start, FiguresOf(c));
        for (auto it = cashBook.totals.cbegin(); it != cashBook.totals.cend(); ++it)
            day.totals[it.key()] -= it.value();
        return day;
    }
    // A sale of two lines at the branch of ctx (cash or credit), received at the head office
    // (receive), then a line of it returned (whole or one of it), goods added, a line returned
    // again (the added one, maybe), goods added again.
    template <class Pick>
    void ReturnsAndAddedGoods(const CSaveContext& ctx, Pick& pick, const std::function<void()>& receive)
    {
        const char* const places[] = {"门店", "二仓", "现进现出"};
        CDbConnection& c = ctx.Connection();
        NameLines(Screen::Sale);
        const QString bill = Sale(ctx,
                                  {{1 + pick(kProducts), places[pick(3)], 2 + pick(2)},
                                   {1 + pick(kProducts), places[pick(3)], 2 + pick(2)}},
                                  pick(2) == 0 ? Pay::Cash : Pay::Credit, 10 + pick(50));
        receive();
        const auto returnOne = [&] {
            const QList<qlonglong> lines = LinesOf(c, "销货明细", "销货单编码", bill);
            const qlonglong line = lines.value(pick(int(lines.size())));
            if (pick(2) == 0 || Num(c, U("SELECT 数量 FROM 销货明细 WHERE 序号=?"), {line}) < 2)
                ReturnLine(ctx, "销售单查询", line, bill);
            else
                ReturnPart(ctx, "销售单查询", line, bill, 1);
        };
        returnOne();
        AddGoods(ctx, bill, {{1 + pick(kProducts), places[pick(3)], 1 + pick(3)}}, 10 + pick(50));
        returnOne();
        AddGoods(ctx, bill, {{1 + pick(kProducts), places[pick(3)], 1 + pick(3)}}, 10 + pick(50));
        ++m_returnedThenAdded;
    }
    // The branch's day at site uploaded; the dated copy's path.
    QString Upload(CDbConnection& site, const CTempHome& home, const QString& branch)
    {
        const CSaveOutcome out = BranchUpload::Upload(site, home.Dir(), branch, QDate::currentDate());
        EXPECT_TRUE(out.Saved()) << out.message.toStdString();
        const QString path = home.Dir() + Exchange::DatedName(branch, QDate::currentDate(), Exchange::kUploadTail);
        Sent(site, branch, path);
        return path;
    }
    // The same kept under a name of its own (n).
    QString Kept(CDbConnection& site, const CTempHome& home, const QString& branch, int n)
    {
        const QString path = KeptUpload(site, home, branch, n);
        Sent(site, branch, path);
        return path;
    }
    CSaveOutcome ReceiveAtHeadOffice(const QString& path, BranchReceipt::Counts* counts)
    {
        const CSaveOutcome out =
            ReceiveAt(m_other, m_otherHome.Dir(), path, [counts](CDbConnection& main, CDbConnection& file) {
                return BranchReceipt::Receive(main, file, counts);
            });
        if (out.Saved())
            m_received << m_sentAt.value(path, -1);
        return out;
    }

    // ---- every sales bill line for line ------------------------------------------------------
    // What an upload sent of the sales bills: each bill it carried (by its key at the branch),
    // with its lines (SalesLinesOf) and its 应收金额 as the branch held them then.
    struct SentFile {
        QString branch;
        int moment;
        QHash<qlonglong, std::pair<QStringList, double>> bills;
    };
    // The upload of branch at site just written at path.
    void Sent(CDbConnection& site, const QString& branch, const QString& path)
    {
        SentFile sent{branch, ++m_moment, {}};
        const QString copy = m_otherHome.File(U("读过.mdb"));
        QFile::remove(copy);
        EXPECT_TRUE(QFile::copy(path, copy));
        {
            CDbConnection file;
            file.Open(copy);
            CRecordset rs;
            rs.Open(file, U("SELECT 原编码 FROM 销货单"));
            for (; !rs.IsEOF(); rs.MoveNext()) {
                const qlonglong bill = rs.GetValue(0).toLongLong();
                sent.bills.insert(bill, {SalesLinesOf(site, bill),
                                         Num(site, U("SELECT 应收金额 FROM 销货单 WHERE 销货单编码=?"), {bill})});
            }
        }
        QFile::remove(copy);
        m_sentAt.insert(path, int(m_sent.size()));
        m_sent << sent;
    }
    // Every sales bill of branch at site, at the head office once every file is received: the
    // bill as the first file received that carried it held it, and each line every 加货 after
    // that upload added, as it added it, and its amount; the returns stay at the branch. Counts
    // the bills compared, those among them with goods added after they travelled and those whose
    // lines a return changed at the branch.
    struct Compared {
        int bills = 0, added = 0, returned = 0;
    };
    void ExpectSalesBillsAsSent(CDbConnection& site, const QString& branch, Compared& compared)
    {
        CRecordset rs;
        rs.Open(site, U("SELECT 销货单编码 FROM 销货单 ORDER BY 销货单编码"));
        for (; !rs.IsEOF(); rs.MoveNext()) {
            const qlonglong bill = rs.GetValue(0).toLongLong();
            const SentFile* first = nullptr;
            for (int f : std::as_const(m_received))
                if (f >= 0 && m_sent[f].branch == branch && m_sent[f].bills.contains(bill)) {
                    first = &m_sent[f];
                    break;
                }
            if (!first) {
                ADD_FAILURE() << branch.toStdString() << " " << bill << " never received";
                continue;
            }
            auto [lines, owed] = first->bills.value(bill);
            bool addedAfter = false;
            for (const AddedGoodsSave& added : std::as_const(m_addedGoods))
                if (added.branch == branch && added.bill == bill && added.moment > first->moment) {
                    lines += added.lines;
                    owed += added.owed;
                    addedAfter = true;
                }
            EXPECT_EQ(SalesLinesOf(m_other, bill, branch), lines) << branch.toStdString() << " " << bill;
            EXPECT_NEAR(Num(m_other, U("SELECT 应收金额 FROM 销货单 WHERE 销货分店=? AND 原编码=?"), {branch, bill}), owed,
                        1e-6)
                << branch.toStdString() << " " << bill;
            ++compared.bills;
            compared.added += int(addedAfter);
            compared.returned += int(SalesLinesOf(site, bill) != lines);
        }
    }
    QList<SentFile> m_sent;
    QHash<QString, int> m_sentAt; // the upload last written at each path
    QList<int> m_received;        // the uploads received, in their order
    int m_returnedThenAdded = 0;  // the bills ReturnsAndAddedGoods made

    CTempHome m_branchBHome;
    CDbConnection m_branchB;
    double m_ownStoreMoved = 0; // what the opening saves moved in the own product's 门店数
};

} // namespace

TEST_P(TwoBranchesTest, TheHeadOfficeMovesWhatBothBranchesSavesMoved)
{
    const Figures headStart = FiguresOf(m_other);
    // 分店A: three days, uploaded at random moments of each and at its end; 分店B: one day
    constexpr int kDays = 3;
    QStringList files;
    Figures dayA;
    for (int day = 0; day < kDays; ++day) {
        const auto midday = [&] { files << Kept(Db(), m_home, U("分店A"), int(files.size())); };
        const Figures moved = BranchDay(BranchContext(Db(), U("分店A")), GetParam() * kDays + day, midday, 14);
        ASSERT_FALSE(HasFatalFailure());
        for (auto it = moved.counts.cbegin(); it != moved.counts.cend(); ++it)
            for (int i = 0; i < 3; ++i)
                dayA.counts[it.key()][i] += it.value()[i];
        for (auto it = moved.totals.cbegin(); it != moved.totals.cend(); ++it)
            dayA.totals[it.key()] += it.value();
        files << Kept(Db(), m_home, U("分店A"), int(files.size()));
        EndDay(Db());
    }
    const Figures dayB = BranchDay(BranchContext(m_branchB, U("分店B")), GetParam() * 7 + 1, {}, 20);
    ASSERT_FALSE(HasFatalFailure());
    files << Kept(m_branchB, m_branchBHome, U("分店B"), int(files.size()));

    // the files received in random order, some skipped at first and caught up after
    std::mt19937 random(GetParam() * 13 + 5);
    QStringList first = files;
    std::shuffle(first.begin(), first.end(), random);
    first = first.mid(0, 1 + int(random() % unsigned(first.size())));
    QStringList caughtUp = files;
    std::shuffle(caughtUp.begin(), caughtUp.end(), random);
    QStringList notices;
    for (const QString& path : first + caughtUp) {
        const CSaveOutcome out = ReceiveAtHeadOffice(path, nullptr);
        ASSERT_TRUE(out.Saved()) << out.message.toStdString();
        notices << out.message;
    }
    const std::pair<const char*, const char*> branchColumns[] = {
        {"销货单", "销货分店"}, {"进货单", "进货分店"}, {"出入库单", "仓库名称"}, {"收支明细表", "分店名称"}};
    for (const auto& [table, column] : branchColumns) {
        const QString where = U("%1=?").arg(U(column));
        // beside the head office's own rows (its settlements of the branches' bills)
        EXPECT_EQ(Count(m_other, U(table)),
                  Count(Db(), U(table), where, {U("分店A")}) + Count(m_branchB, U(table), where, {U("分店B")})
                      + Count(m_other, U(table), U("%1 IS NULL OR %1=''").arg(U(column))))
            << table;
    }
    // the days moved the branches' own product 6; the head office's 6 is another product
    const QString listed = U("以下产品编码在总店是别的产品，分店这些产品的进出没有改变库存数：\n6");
    EXPECT_TRUE(notices.contains(listed)) << notices.join(U(" | ")).toStdString();
    for (const QString& notice : std::as_const(notices))
        EXPECT_TRUE(notice.isEmpty() || notice == listed) << notice.toStdString();
    // every file again changes nothing
    const QString once = DumpAllTables(m_other);
    for (const QString& path : std::as_const(files)) {
        BranchReceipt::Counts again;
        ASSERT_TRUE(ReceiveAtHeadOffice(path, &again).Saved());
        EXPECT_EQ(again.bills + again.lines + again.movements + again.journalRows + again.changes + again.addedGoods, 0);
    }
    EXPECT_EQ(DumpAllTables(m_other), once);

    const Figures head = Moved(headStart, FiguresOf(m_other));
    for (int code = 1; code <= kProducts; ++code)
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(head.counts.value(code)[i],
                        code == kOwnProduct ? 0.0 : dayA.counts.value(code)[i] + dayB.counts.value(code)[i], 1e-9)
                << "product " << code << " " << kCounts[i];
    EXPECT_NE(m_ownStoreMoved, 0.0); // the own product did move at the branch (its lines may be returned later)
    // beside the head office's own settlements of the branches' bills, which those keep
    for (const char* column : kMoved)
        EXPECT_NEAR(head.totals.value(U(column)),
                    dayA.totals.value(U(column)) + dayB.totals.value(U(column)) + m_headOwn.totals.value(U(column)), 1e-6)
            << column;
    EXPECT_FALSE(m_headSettled.isEmpty()); // the head office did settle a bill the branch added goods to later
    ExpectHeadSettlementsKept();
    // every sales bill of both branches line for line, the bills returned and added to among them
    Compared compared;
    ExpectSalesBillsAsSent(Db(), U("分店A"), compared);
    ExpectSalesBillsAsSent(m_branchB, U("分店B"), compared);
    EXPECT_EQ(m_returnedThenAdded, kDays + 1);
    EXPECT_GE(compared.added, m_returnedThenAdded);
    std::printf("[ seeds    ] seed %u (%s): %d sales bills compared line for line at the head office, %d of them "
                "with goods added after they travelled, %d with lines a return changed at the branch; %d 加货\n",
                GetParam(), TestEngine::Name().toUtf8().constData(), compared.bills, compared.added, compared.returned,
                int(m_addedGoods.size()));
}

// Three seeds in the suite; VENDARON_BRANCH_SEEDS=N runs the seeds 1 to N instead.
static std::vector<unsigned> BranchSeeds()
{
    const int n = qEnvironmentVariableIntValue("VENDARON_BRANCH_SEEDS");
    if (n <= 0)
        return {54u, 7u, 2026u};
    std::vector<unsigned> seeds;
    for (int i = 1; i <= n; ++i)
        seeds.push_back(unsigned(i));
    return seeds;
}

INSTANTIATE_TEST_SUITE_P(Seeds, TwoBranchesTest, ::testing::ValuesIn(BranchSeeds()));
