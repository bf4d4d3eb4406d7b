// A day of a branch made by the program's own saves (sales with a product on several lines,
// cash and bank postings, stock bills), uploaded and received twice at the head office: both
// sites end with the same stock, and at each site every balance of the journal totals is what
// its rows add up to.
#include "ExchangeSites.h"

#include "admin/BranchReceipt.h"
#include "admin/BranchUpload.h"
#include "core/Rights.h"
#include "sales/SalesContinue.h"
#include "sales/SalesSave.h"
#include "save/BillHeader.h"
#include "save/JournalWriter.h"
#include "save/StockModel.h"
#include "stock/StockBill.h"
#include "support/TableDump.h"

#include <QDateTime>
#include <QHash>

#include <random>

namespace {

class AllYes : public CSaveQuestions {
public:
    bool Confirm(const QString&) override { return true; }
};

const char* const kAccounts[] = {"现金", "活期", "定期", "信用卡", "银行1", "银行2", "债权", "债务"};
const char* const kFunds[] = {"现金", "活期", "定期", "信用卡", "银行1", "银行2"};
constexpr int kProducts = 6;

class BranchExchangeTest : public ExchangeSites {
protected:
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
    static QString Today() { return QDate::currentDate().toString(U("yyyy-MM-dd")); }

    // A cash or bank sale of lines (product, place, quantity) at the branch.
    void Sale(const QVector<std::tuple<int, const char*, int>>& lines, bool bank, int price)
    {
        SalesSaveDoc doc;
        doc.mode = U("销售单");
        doc.billCode = SalesContinue::PrepareNext(Db(), doc.mode, theApp.m_strUser, theApp.m_strWarehouseCode).billCode;
        doc.billDate = Today();
        doc.now = QDateTime::currentDateTime();
        doc.heldCategory = U("床");
        doc.credit = false;
        doc.bank = bank;
        if (bank) {
            doc.bankName = U("活期");
            doc.bankColumn = U("活期");
        }
        doc.reduceStock = true;
        doc.autoStockOut = true;
        for (const auto& [code, place, qty] : lines) {
            SalesSaveLine line;
            line.SetCell(SalesField::Link, doc.billCode);
            line.SetCell(SalesField::Code, QString::number(code));
            line.SetCell(SalesField::Name, U("品"));
            line.SetCell(SalesField::Qty, QString::number(qty));
            line.SetCell(SalesField::Unit, U("个"));
            line.SetCell(SalesField::Price, QString::number(price));
            line.SetCell(SalesField::Place, U(place));
            line.SetCell(SalesField::Settle, U("现金"));
            line.SetCell(SalesField::WarehouseCode, theApp.GetWarehouseCode(U(place)));
            line.SetCell(SalesField::Amount, QString::number(qty * price));
            doc.lines << line;
            doc.total += qty * price;
        }
        AllYes yes;
        const CSaveOutcome out = SalesSave::Save(theApp.SaveContext(), doc, yes);
        ASSERT_TRUE(out.Saved()) << out.message.toStdString();
    }
    // A stock-in (mode 1) or stock-out (mode 2) bill of lines (product, quantity) in 二仓.
    void StockBillOf(int mode, const QVector<std::pair<int, int>>& lines)
    {
        StockBillData bill;
        bill.mode = mode;
        bill.billCode = TakeBillHeader(Db(), BillHeaderKind::StockBill(),
                                       StockBillHeaderFields(mode, theApp.m_strUser, theApp.m_strWarehouseCode));
        bill.billDate = Today();
        bill.handler = U("张三");
        bill.docNo = U("D") + bill.billCode;
        for (const auto& [code, qty] : lines) {
            StockBillLine l;
            l[SL_DATE] = Today();
            l[SL_CODE] = QString::number(code);
            l[SL_NAME] = U("品");
            l[SL_QTY] = QString::number(qty);
            l[SL_UNIT] = U("个");
            l[SL_DIRECTION] = mode == 1 ? StockModel::kIn : StockModel::kOut;
            l[SL_REASON] = l[SL_DIRECTION];
            l[SL_INTERNAL] = StockModel::kNo;
            l[SL_WAREHOUSE] = U("二仓");
            l[SL_WH_CODE] = theApp.GetWarehouseCode(U("二仓"));
            bill.lines << l;
        }
        AllYes yes;
        const CSaveOutcome out = StockBill::Save(theApp.SaveContext(), bill, yes);
        ASSERT_TRUE(out.Saved()) << out.message.toStdString();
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
        CJournalWriter(Db()).PostCashBook(e);
    }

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
    // 净资产 is the six fund accounts together.
    void ExpectNetIsFunds(CDbConnection& c, const char* site)
    {
        double funds = 0;
        for (const char* a : kFunds)
            funds += Total(c, a);
        EXPECT_NEAR(Total(c, "净资产"), funds, 1e-6) << site;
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
    ExpectNetIsFunds(m_other, "head office");
    // the sales' postings travelled; the cash book's stayed at the branch
    EXPECT_EQ(Count(m_other, U("收支明细表")), Count(Db(), U("收支明细表"), U("分店名称='分店A'")));
}
