// A day of a branch made by the program's own saves (sales with a product on several lines,
// cash and bank postings, stock bills), uploaded and received twice at the head office: both
// sites end with the same stock, and at each site every balance of the journal totals is what
// its rows add up to. Then days of two branches whose rows carry the same keys, over several
// seeds: the head office's counts and totals move as both branches' own saves moved theirs.
#include "ExchangeSites.h"

#include "admin/BranchReceipt.h"
#include "admin/BranchUpload.h"
#include "core/Rights.h"
#include "core/SaveContext.h"
#include "purchasing/PurchaseBill.h"
#include "sales/SalesContinue.h"
#include "sales/SalesSave.h"
#include "save/BillHeader.h"
#include "save/JournalWriter.h"
#include "save/StockModel.h"
#include "stock/StockBill.h"
#include "support/TableDump.h"

#include <QDateTime>
#include <QHash>

#include <array>
#include <memory>
#include <random>

namespace {

class AllYes : public CSaveQuestions {
public:
    bool Confirm(const QString&) override { return true; }
};

const char* const kAccounts[] = {"现金", "活期", "定期", "信用卡", "银行1", "银行2", "债权", "债务"};
constexpr int kProducts = 6;

// The program's own saves of a branch's day, at the site of a save context.
class BranchDays : public ExchangeSites {
protected:
    static QString Today() { return QDate::currentDate().toString(U("yyyy-MM-dd")); }
    // The name the branch gives its product of code.
    QString NameOf(int code) const { return code == m_ownProduct ? U("分店自建椅子") : U("品"); }
    // The save context of the branch at site.
    static CSaveContext BranchContext(CDbConnection& site, const QString& branch)
    {
        CSaveContext ctx = theApp.SaveContext();
        ctx.connection = &site;
        ctx.warehouseName = branch;
        return ctx;
    }

    // A sale of lines (product, place, quantity): cash, into 活期 or 银行1, or on credit with an
    // advance.
    enum class Pay { Cash, Bank, Credit };
    void Sale(const CSaveContext& ctx, const QVector<std::tuple<int, const char*, int>>& lines, Pay pay, int price)
    {
        SalesSaveDoc doc;
        doc.mode = U("销售单");
        doc.billCode = SalesContinue::PrepareNext(ctx.Connection(), doc.mode, ctx.user, ctx.warehouseCode).billCode;
        doc.billDate = Today();
        doc.now = QDateTime::currentDateTime();
        doc.heldCategory = U("床");
        doc.credit = pay == Pay::Credit;
        doc.bank = pay == Pay::Bank;
        if (doc.bank) {
            doc.bankName = price % 2 ? U("活期") : U("银行1");
            doc.bankColumn = doc.bankName;
        }
        if (doc.credit)
            doc.customer = U("甲客户");
        doc.reduceStock = true;
        doc.autoStockOut = true;
        for (const auto& [code, place, qty] : lines) {
            SalesSaveLine line;
            line.SetCell(SalesField::Link, doc.billCode);
            line.SetCell(SalesField::Code, QString::number(code));
            line.SetCell(SalesField::Name, NameOf(code));
            line.SetCell(SalesField::Qty, QString::number(qty));
            line.SetCell(SalesField::Unit, U("个"));
            line.SetCell(SalesField::Price, QString::number(price));
            line.SetCell(SalesField::Place, U(place));
            line.SetCell(SalesField::Settle, doc.credit ? U("赊帐") : U("现金"));
            line.SetCell(SalesField::Customer, doc.customer);
            line.SetCell(SalesField::WarehouseCode, theApp.GetWarehouseCode(U(place)));
            line.SetCell(SalesField::Amount, QString::number(qty * price));
            doc.lines << line;
            doc.total += qty * price;
        }
        if (doc.credit)
            doc.advance = price;
        AllYes yes;
        const CSaveOutcome out = SalesSave::Save(ctx, doc, yes);
        ASSERT_TRUE(out.Saved()) << out.message.toStdString();
    }
    // A goods receipt of lines (product, place, quantity), paid in cash, from 活期 or on credit.
    void GoodsReceipt(const CSaveContext& ctx, const QVector<std::tuple<int, const char*, int>>& lines, Pay pay,
                         int price)
    {
        CDbConnection& c = ctx.Connection();
        CPurchaseBill bill;
        c.Execute(U("INSERT INTO 进货单 (进货日期, 经手人, 备注) VALUES (?, ?, '')"), {Today(), ctx.user});
        bill.m_strCode = QString::number(Last(c, U("进货单"), U("进货单编码")));
        bill.m_strDate = Today();
        bill.m_strBranch = ctx.warehouseName;
        bill.m_bRound = false;
        bill.m_bCredit = pay == Pay::Credit;
        bill.m_bCash = pay == Pay::Cash;
        bill.m_bBank = pay == Pay::Bank;
        if (bill.m_bBank)
            bill.m_strBankName = bill.m_strBankColumn = U("活期");
        bill.LoadLineFields(c);
        const PurchaseLayout lay = bill.Layout();
        for (const auto& [code, place, qty] : lines) {
            auto& l = bill.AppendLine();
            l.SetCell(lay.link, bill.m_strCode);
            l.SetCell(lay.code, QString::number(code));
            l.SetCell(lay.name, NameOf(code));
            l.SetCell(lay.qty, QString::number(qty));
            l.SetCell(lay.unit, U("个"));
            l.SetCell(lay.price, QString::number(price));
            l.SetCell(lay.store, U(place));
            l.SetCell(lay.supplier, U("甲供应商"));
            l.SetCell(lay.date, bill.m_strDate);
            l.SetCell(lay.settle, bill.m_bCredit ? U("赊帐") : U("现金"));
            if (lay.warehouse)
                l.SetCell(lay.warehouse, theApp.GetWarehouseCode(U(place)));
        }
        ASSERT_TRUE(Purchase::RecalcAmounts(bill));
        AllYes yes;
        const CSaveOutcome out = Purchase::SaveBill(ctx, bill, yes);
        ASSERT_TRUE(out.Saved()) << out.message.toStdString();
    }
    // A stock bill: stock-in (mode 1) or stock-out (mode 2) of lines (product, warehouse,
    // quantity, 库存余数); with other set, a transfer between warehouse and other.
    struct StockLine {
        int code;
        const char* warehouse;
        int qty;
        int balance = 0;
        const char* other = nullptr;
    };
    void StockBillOf(const CSaveContext& ctx, int mode, const QVector<StockLine>& lines, bool transfer)
    {
        StockBillData bill;
        bill.mode = mode;
        bill.stockChanges = !transfer;
        bill.billCode = TakeBillHeader(ctx.Connection(), BillHeaderKind::StockBill(),
                                       StockBillHeaderFields(mode, ctx.user, ctx.warehouseCode));
        bill.billDate = Today();
        bill.handler = U("张三");
        bill.docNo = U("D") + bill.billCode;
        for (const StockLine& s : lines) {
            StockBillLine l;
            l[SL_DATE] = Today();
            l[SL_CODE] = QString::number(s.code);
            l[SL_NAME] = NameOf(s.code);
            l[SL_QTY] = QString::number(s.qty);
            l[SL_UNIT] = U("个");
            l[SL_DIRECTION] = mode == 1 ? StockModel::kIn : StockModel::kOut;
            l[SL_REASON] = transfer ? StockModel::kTransfer : l[SL_DIRECTION];
            l[SL_INTERNAL] = transfer ? StockModel::kYes : StockModel::kNo;
            l[SL_WAREHOUSE] = U(s.warehouse);
            l[SL_WH_CODE] = theApp.GetWarehouseCode(U(s.warehouse));
            if (s.balance != 0)
                l[SL_BALANCE] = QString::number(s.balance);
            if (s.other)
                l[SL_OTHER] = U(s.other);
            bill.lines << l;
        }
        AllYes yes;
        const CSaveOutcome out = StockBill::Save(ctx, bill, yes);
        ASSERT_TRUE(out.Saved()) << out.message.toStdString();
    }

    int m_ownProduct = 0; // the branch's own product (0: none)
};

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

// The accounts of the journal totals the travelling rows move (债权 and 债务 also move by
// credit balances that no row carries, at the branch only).
const char* const kMoved[] = {"现金", "活期", "定期", "信用卡", "银行1", "银行2", "净资产"};
const char* const kCounts[] = {"门店数", "仓库数", "库存数"};
constexpr int kOwnProduct = 6; // at the branches "分店自建椅子", at the head office "总店新桌子"

// What a site holds of the figures an exchange moves: every product's counts and the totals.
struct Figures {
    QHash<int, std::array<double, 3>> counts;
    QHash<QString, double> totals;
};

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
            site->Execute(U("UPDATE 产品 SET 单位='个', 仓库代号='002', 零售价=1"));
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
    static Figures FiguresOf(CDbConnection& c)
    {
        Figures f;
        CRecordset rs;
        rs.Open(c, U("SELECT 产品编码, 门店数, 仓库数, 库存数 FROM 产品"));
        for (; !rs.IsEOF(); rs.MoveNext())
            f.counts.insert(rs.GetValue(0).toInt(),
                            {rs.GetValue(1).toDouble(), rs.GetValue(2).toDouble(), rs.GetValue(3).toDouble()});
        for (const char* a : kMoved)
            f.totals.insert(U(a), Num(c, U("SELECT %1 FROM 收支明细表0 WHERE 收支类别='合计项'").arg(U(a))));
        return f;
    }
    // after − before.
    static Figures Moved(const Figures& before, const Figures& after)
    {
        Figures d;
        for (auto it = after.counts.cbegin(); it != after.counts.cend(); ++it)
            for (int i = 0; i < 3; ++i)
                d.counts[it.key()][i] = it.value()[i] - before.counts.value(it.key())[i];
        for (auto it = after.totals.cbegin(); it != after.totals.cend(); ++it)
            d.totals[it.key()] = it.value() - before.totals.value(it.key());
        return d;
    }


    // A random day of the branch at ctx, begun by a sale and a stock bill of the branch's own
    // product 6 and a shop purchase; the figures its cash book's postings moved (which stay at
    // the branch) are taken out of the day's, so that the day's figures are what travels.
    Figures BranchDay(const CSaveContext& ctx, unsigned seed)
    {
        CDbConnection& c = ctx.Connection();
        const Figures start = FiguresOf(c);
        Figures cashBook;
        std::mt19937 random(seed);
        auto pick = [&random](int n) { return int(random() % unsigned(n)); };
        const char* const places[] = {"门店", "二仓", "现进现出"};
        const char* const stores[] = {"门店", "二仓"};
        const Pay pays[] = {Pay::Cash, Pay::Bank, Pay::Credit};
        Sale(ctx, {{kOwnProduct, "门店", 2}, {1, "门店", 1}}, Pay::Cash, 40);
        StockBillOf(ctx, 2, {{kOwnProduct, "门店", 1, 1}}, false);
        GoodsReceipt(ctx, {{2, "门店", 5}}, Pay::Cash, 10);
        for (int step = 0; step < 14 && !HasFatalFailure(); ++step) {
            switch (pick(6)) {
            case 0: {
                QVector<std::tuple<int, const char*, int>> lines;
                for (int n = 1 + pick(3); n > 0; --n)
                    lines.append({1 + pick(kProducts), places[pick(3)], 1 + pick(3)});
                Sale(ctx, lines, pays[pick(3)], 10 + pick(90));
                break;
            }
            case 1: {
                QVector<std::tuple<int, const char*, int>> lines;
                for (int n = 1 + pick(3); n > 0; --n)
                    lines.append({1 + pick(kProducts), stores[pick(2)], 1 + pick(5)});
                GoodsReceipt(ctx, lines, pays[pick(3)], 5 + pick(20));
                break;
            }
            case 2:
            case 3: { // ordinary lines in the shop or 二仓, a stock-out taking some back into the shop
                const int mode = 1 + pick(2);
                QVector<StockLine> lines;
                for (int n = 1 + pick(3); n > 0; --n)
                    lines.append({1 + pick(kProducts), stores[pick(2)], 1 + pick(5), mode == 2 ? pick(3) : 0});
                StockBillOf(ctx, mode, lines, false);
                break;
            }
            case 4: { // a transfer between the shop and 二仓, either way round
                const bool shopFirst = pick(2) == 0;
                StockBillOf(ctx, 1 + pick(2),
                            {{1 + pick(kProducts), shopFirst ? "门店" : "二仓", 1 + pick(4), 0, shopFirst ? "二仓" : "门店"}},
                            true);
                break;
            }
            default: {
                const Figures before = FiguresOf(c);
                CCashBookEntry e;
                e.kind = pick(2) == 0 ? CCashBookEntry::Income : CCashBookEntry::Expense;
                e.payWay = e.payColumn = pick(2) == 0 ? U("现金") : U("活期");
                e.amount = 1 + pick(200);
                e.date = Today();
                e.category = U("杂项");
                e.name = U("x");
                CJournalWriter(c).PostCashBook(e);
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
    // The branch's day at site uploaded; the dated copy's path.
    QString Upload(CDbConnection& site, const CTempHome& home, const QString& branch)
    {
        const CSaveOutcome out = BranchUpload::Upload(site, home.Dir(), branch, QDate::currentDate());
        EXPECT_TRUE(out.Saved()) << out.message.toStdString();
        return home.Dir() + Exchange::DatedName(branch, QDate::currentDate(), Exchange::kUploadTail);
    }
    CSaveOutcome ReceiveAtHeadOffice(const QString& path, BranchReceipt::Counts* counts)
    {
        return ReceiveAt(m_other, m_otherHome.Dir(), path, [counts](CDbConnection& main, CDbConnection& file) {
            return BranchReceipt::Receive(main, file, counts);
        });
    }

    CTempHome m_branchBHome;
    CDbConnection m_branchB;
};

} // namespace

TEST_P(TwoBranchesTest, TheHeadOfficeMovesWhatBothBranchesSavesMoved)
{
    const Figures headStart = FiguresOf(m_other);
    const Figures dayA = BranchDay(BranchContext(Db(), U("分店A")), GetParam());
    ASSERT_FALSE(HasFatalFailure());
    const Figures dayB = BranchDay(BranchContext(m_branchB, U("分店B")), GetParam() * 7 + 1);
    ASSERT_FALSE(HasFatalFailure());
    const QString fileA = Upload(Db(), m_home, U("分店A"));
    const QString fileB = Upload(m_branchB, m_branchBHome, U("分店B"));

    BranchReceipt::Counts a, b;
    const CSaveOutcome outA = ReceiveAtHeadOffice(fileA, &a);
    ASSERT_TRUE(outA.Saved()) << outA.message.toStdString();
    // the rows of 分店B carry the keys of 分店A's: they are 分店B's all the same
    const CSaveOutcome outB = ReceiveAtHeadOffice(fileB, &b);
    ASSERT_TRUE(outB.Saved()) << outB.message.toStdString();
    EXPECT_GT(b.bills, 0);
    EXPECT_GT(b.movements, 0);
    EXPECT_GT(b.journalRows, 0);
    const std::pair<const char*, const char*> branchColumns[] = {
        {"销货单", "销货分店"}, {"进货单", "进货分店"}, {"出入库单", "仓库名称"}, {"收支明细表", "分店名称"}};
    for (const auto& [table, column] : branchColumns) {
        const QString where = U("%1=?").arg(U(column));
        EXPECT_EQ(Count(m_other, U(table)),
                  Count(Db(), U(table), where, {U("分店A")}) + Count(m_branchB, U(table), where, {U("分店B")}))
            << table;
    }
    // both days moved the branches' own product 6; the head office's 6 is another product
    const QString listed = U("以下产品编码在总店是别的产品，分店这些产品的进出没有改变库存数：\n6");
    EXPECT_EQ(outA.message, listed);
    EXPECT_EQ(outB.message, listed);
    const QString once = DumpAllTables(m_other);
    BranchReceipt::Counts again;
    ASSERT_TRUE(ReceiveAtHeadOffice(fileA, &again).Saved());
    EXPECT_EQ(again.bills + again.lines + again.movements + again.journalRows, 0);
    EXPECT_EQ(DumpAllTables(m_other), once);

    const Figures head = Moved(headStart, FiguresOf(m_other));
    for (int code = 1; code <= kProducts; ++code)
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(head.counts.value(code)[i],
                        code == kOwnProduct ? 0.0 : dayA.counts.value(code)[i] + dayB.counts.value(code)[i], 1e-9)
                << "product " << code << " " << kCounts[i];
    EXPECT_NE(dayA.counts.value(kOwnProduct)[0], 0.0); // the own product did move at the branch
    for (const char* column : kMoved)
        EXPECT_NEAR(head.totals.value(U(column)), dayA.totals.value(U(column)) + dayB.totals.value(U(column)), 1e-6)
            << column;
}

INSTANTIATE_TEST_SUITE_P(Seeds, TwoBranchesTest, ::testing::Values(54u, 7u, 2026u));
