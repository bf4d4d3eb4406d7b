// A long run of mixed documents (stock bills in, out and transfer; goods receipts and outsourced
// purchases; cash and credit sales; whole and partial returns; splits) saved through the
// program's own saves, checked against a small model of the stock rules: every count, every
// per-warehouse quantity and every kind of movement row, 库存数 = 仓库数 + 门店数, and the
// journal's balances against the sums of its rows.
#include "support/AppFixture.h"
#include "support/TableQuestions.h"
#include "support/Utf8Text.h"

#include "core/Rights.h"
#include "db/Connection.h"
#include "db/Recordset.h"
#include "purchasing/PurchaseBill.h"
#include "sales/SalesContinue.h"
#include "sales/SalesSave.h"
#include "save/BillHeader.h"
#include "settlement/OperatorContexts.h"
#include "settlement/SlipReturn.h"
#include "stock/SplitCombine.h"
#include "stock/StockBill.h"
#include "save/StockModel.h"

#include <QMap>

#include <cmath>
#include <random>

namespace {

// Runs a fixed-seed sequence of documents against the database and applies the expected effect of
// each one to Model, a plain in-memory copy of the stock figures. The document methods save first
// and touch the model only once the save succeeds, so the two sides stay in step. A refused save
// goes through Failed, and the test stops at that document. After the last document the product
// counts, the per-warehouse quantities and the movement rows are read back and compared with the
// model. The journal has no model: its running cash is recomputed from its own rows.
const QString kW1 = QStringLiteral("仓库1");
const QString kW2 = QStringLiteral("仓库2");
const QString kShop = QStringLiteral("门店");
const QString kPass = QStringLiteral("现进现出");

// The stock rules as the effect tables state them, on plain numbers.
struct Model {
    struct Counts {
        // In order these are 门店数, 仓库数, 库存数, 入库数 and 出库数. SetUp fills the struct by position with
        // {50, 100, 150, 0, 0}, so reordering the members would silently swap the expected counts.
        double store = 0, warehouse = 0, total = 0, in = 0, out = 0;
    };
    QMap<qlonglong, Counts> products;
    // Net change since the start, not stock on hand. SetUp gives a product 仓库数 100 but adds
    // nothing to 产品仓库分布, so a first stock-out of 7 from 仓库1 makes this -7.
    QMap<QPair<qlonglong, QString>, double> perWarehouse;
    // (product, reason, direction) -> number of rows and their quantity
    QMap<QString, QPair<int, double>> movements;

    // The final check builds the keys of the stored rows with this same function, so both sides
    // compare as identical text.
    static QString MoveKey(qlonglong p, const QString& reason, const QString& direction)
    {
        return QString::number(p) + QLatin1Char('|') + reason + QLatin1Char('|') + direction;
    }
    void Movement(qlonglong p, const QString& reason, const QString& direction, double qty)
    {
        // A missing key starts at {0, 0.0}. Rows of 3 and 4 under one key give {2, 7}; keeping the
        // row count beside the sum catches one row of 7 written in place of two.
        auto& m = movements[MoveKey(p, reason, direction)];
        ++m.first;
        m.second += qty;
    }
    void Identity(qlonglong p)
    {
        Counts& c = products[p];
        // Recomputed from both parts, so it has to run after the store or warehouse count has been
        // changed.
        c.total = c.warehouse + c.store;
    }
    // a trade movement by warehouse kind: the shop moves 门店数 without a row, the
    // pass-through store an in and an out row without counts, a warehouse 仓库数 with
    // 入库数 or 出库数, its per-warehouse row and one row
    void Trade(qlonglong p, const QString& place, double signedQty, const QString& reason,
               const QString& passIn, const QString& passOut)
    {
        Counts& c = products[p];
        // Rows and the in and out counters hold positive quantities; the direction carries the
        // sign. A sale of 3 from 仓库1 comes in as -3: 仓库数 goes from 100 to 97, 出库数 rises by 3, the
        // per-warehouse value drops by 3 and one out row of 3 is added.
        const double q = std::abs(signedQty);
        if (place == kShop) {
            c.store += signedQty;
        } else if (place == kPass) {
            // The goods arrive and leave at once, so the two rows cancel and the counts stay as
            // they were.
            Movement(p, passIn, StockModel::kIn, q);
            Movement(p, passOut, StockModel::kOut, q);
        } else {
            c.warehouse += signedQty;
            (signedQty > 0 ? c.in : c.out) += q;
            perWarehouse[{p, place}] += signedQty;
            Movement(p, reason, signedQty > 0 ? StockModel::kIn : StockModel::kOut, q);
        }
        Identity(p);
    }
    // returns and partial returns: counts only, 库存数 follows by the same amount
    void Return(qlonglong p, double warehouse, double in, double out, const QString& reason, const QString& direction,
                double q)
    {
        Counts& c = products[p];
        // The caller passes signed changes for each counter. The per-warehouse map is left alone
        // here, unlike in Trade, so a return must not move 产品仓库分布 for the final comparison to
        // hold.
        c.warehouse += warehouse;
        c.total += warehouse;
        c.in += in;
        c.out += out;
        Movement(p, reason, direction, q);
    }
};

class StockModelRun : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        g_nRights = RIGHTS_ADMIN;
        theApp.m_strUser = U("张三");
        theApp.m_strWarehouseCode.clear();
        theApp.m_strWarehouseName.clear();
        theApp.m_strBankName[0] = U("工行");
        Db().Execute(U("INSERT INTO 仓库 (仓库代号, 仓库名称) VALUES ('001', '仓库1')"));
        Db().Execute(U("INSERT INTO 仓库 (仓库代号, 仓库名称) VALUES ('002', '仓库2')"));
        theApp.LoadWarehouseTables();
        // This opening cash of 100000 is the figure the journal check at the end of the test
        // starts from; change both together.
        Db().Execute(U("UPDATE 收支明细表0 SET 现金=100000, 活期=0, 净资产=100000, 债权=0, 债务=0 "
                       "WHERE 收支类别='合计项'"));
        Db().Execute(U("INSERT INTO 客户 (客户名, 积分) VALUES ('老王', 0)"));
        Db().Execute(U("INSERT INTO 供应商 (供应商) VALUES ('甲供应商')"));
        for (int i = 0; i < 6; ++i) {
            // The opening counts satisfy 50 + 100 = 150, so the identity of the total holds before
            // the first document.
            Db().Execute(U("INSERT INTO 产品 (产品类别, 产品名称, 单位, 仓库代号, 门店数, 仓库数, 库存数, 入库数, 出库数, "
                           "零售价, 最后进价, 成本价, 序号) VALUES ('床', ?, '个', '001', 50, 100, 150, 0, 0, 10, 4, 4, ?)"),
                         {U("产品") + QString::number(i), i + 1});
            // Finds the code of the row just inserted, which relies on new products getting the
            // highest code.
            const qlonglong code = Db().QueryValue(U("SELECT MAX(产品编码) FROM 产品")).toLongLong();
            m_products << code;
            // Must repeat the numbers of the INSERT above, as the model is never loaded from the
            // database.
            m_model.products[code] = {50, 100, 150, 0, 0};
        }
        m_nAnswer = IDYES;
    }

    qlonglong AnyProduct() { return m_products[Pick(int(m_products.size()))]; }
    // n must be at least 1, because the distribution needs a range that is not empty. Every random
    // choice comes through here, so adding or removing one draw changes all later documents. The
    // same seed may give another sequence with a different standard library, since the
    // distribution's algorithm is not fixed by the standard.
    int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_random); }
    // Gives 1 to 9, so no document has a zero quantity.
    int Qty() { return 1 + Pick(9); }

    // ---- stock bills ----
    bool StockBill(int mode, bool stockChanges, const QString& a, const QString& b, qlonglong p, int q)
    {
        StockBillData bill;
        bill.mode = mode;
        bill.stockChanges = stockChanges;
        bill.billCode = TakeBillHeader(Db(), BillHeaderKind::StockBill(),
                                       StockBillHeaderFields(mode, theApp.m_strUser, QString()));
        bill.billDate = U("2026-12-14");
        StockBillLine l;
        // Mode 2 is the stock-out bill; the other mode used here, 1, is stock-in.
        const QString direction = mode == 2 ? StockModel::kOut : StockModel::kIn;
        l[SL_DATE] = bill.billDate;
        l[SL_CODE] = QString::number(p);
        l[SL_NAME] = U("产品");
        l[SL_QTY] = QString::number(q);
        l[SL_UNIT] = U("个");
        // With stockChanges the reason is the same text as the direction. Without it the line is a
        // transfer, and the internal mark below becomes Yes.
        l[SL_REASON] = stockChanges ? direction : StockModel::kTransfer;
        l[SL_DIRECTION] = direction;
        l[SL_INTERNAL] = stockChanges ? StockModel::kNo : StockModel::kYes;
        // a is the warehouse the bill is written for and b the opposite place, which stays empty
        // for a plain stock-in or stock-out.
        l[SL_WAREHOUSE] = a;
        l[SL_WH_CODE] = theApp.GetWarehouseCode(a);
        l[SL_OTHER] = b;
        bill.lines << l;
        return StockBill::Save(theApp.SaveContext(), bill, m_ask).Saved();
    }
    void StockIn()
    {
        const qlonglong p = AnyProduct();
        const int q = Qty();
        const QString w = Pick(2) ? kW1 : kW2;
        // Leaving before the model is touched keeps a refused bill out of the expected figures.
        if (!StockBill(1, true, w, QString(), p, q))
            return Failed("stock in");
        Model::Counts& c = m_model.products[p];
        c.warehouse += q;
        c.in += q;
        m_model.Identity(p);
        m_model.perWarehouse[{p, w}] += q;
        m_model.Movement(p, StockModel::kIn, StockModel::kIn, q);
    }
    void StockOut()
    {
        const qlonglong p = AnyProduct();
        const int q = Qty();
        const QString w = Pick(2) ? kW1 : kW2;
        if (!StockBill(2, true, w, QString(), p, q))
            return Failed("stock out");
        Model::Counts& c = m_model.products[p];
        c.warehouse -= q;
        // 出库数 counts upwards while 仓库数 falls: taking out 5 from the opening stock leaves 仓库数 95,
        // 库存数 145 and 出库数 5.
        c.out += q;
        m_model.Identity(p);
        m_model.perWarehouse[{p, w}] -= q;
        m_model.Movement(p, StockModel::kOut, StockModel::kOut, q);
    }
    // a transfer into a (stock-in bill) from b: between warehouses only the per-warehouse rows
    // move and no row is written; with the shop the quantity moves between 门店数 and 仓库数
    void Transfer()
    {
        const qlonglong p = AnyProduct();
        const int q = Qty();
        const bool shop = Pick(2);
        const QString a = Pick(2) ? kW1 : kW2;
        // b is the shop or the warehouse that is not a, so a transfer never has the same place on
        // both ends.
        const QString b = shop ? kShop : (a == kW1 ? kW2 : kW1);
        if (!StockBill(1, false, a, b, p, q))
            return Failed("transfer");
        // The receiving warehouse gains in both cases; only the giving side differs.
        m_model.perWarehouse[{p, a}] += q;
        if (shop) {
            Model::Counts& c = m_model.products[p];
            // Moving 4 from the shop at the opening counts gives 门店数 46 and 仓库数 104, with 库存数
            // still 150. 入库数 stays unchanged although an in row is written.
            c.store -= q;
            c.warehouse += q;
            m_model.Identity(p);
            m_model.Movement(p, StockModel::kTransfer, StockModel::kIn, q);
        } else {
            // 仓库数 covers both warehouses together, so only their shares move and the product's
            // counts are left alone.
            m_model.perWarehouse[{p, b}] -= q;
        }
    }

    // ---- purchases ----
    void Purchase(bool outsourced)
    {
        const QString mode = outsourced ? U("外购单") : U("进货单");
        CPurchaseBill bill;
        bill.m_strMode = mode;
        Db().Execute(U("INSERT INTO ") + mode + U(" (进货日期, 经手人, 备注) VALUES ('2026-12-14', ?, '')"),
                     {theApp.m_strUser});
        // The bill header is inserted first because its generated code has to go into the link
        // cell of each line. Table and column names are both built from mode.
        bill.m_strCode = Db().QueryValue(U("SELECT MAX(") + mode + U("编码) FROM ") + mode).toString();
        bill.m_strDate = U("2026-12-14");
        bill.m_bRound = false;
        bill.m_bCredit = false;
        bill.m_bCash = true;
        bill.LoadLineFields(Db());
        const PurchaseLayout lay = bill.Layout();
        struct Line {
            qlonglong p;
            int q;
            QString place;
        };
        QVector<Line> lines;
        const int n = 1 + Pick(3);
        for (int i = 0; i < n; ++i) {
            static const QString places[] = {kW1, kW2, kShop, kPass};
            // Braced initialisers are evaluated left to right, so product, quantity and place are
            // drawn in a fixed order. Function arguments would not guarantee that, and the run
            // would no longer be repeatable across compilers.
            Line line{AnyProduct(), Qty(), places[Pick(4)]};
            lines << line;
            PurchaseLine& l = bill.AppendLine();
            l.SetCell(lay.link, bill.m_strCode);
            l.SetCell(lay.code, QString::number(line.p));
            l.SetCell(lay.name, U("产品"));
            l.SetCell(lay.qty, QString::number(line.q));
            l.SetCell(lay.unit, U("个"));
            l.SetCell(lay.price, U("2"));
            l.SetCell(lay.store, line.place);
            l.SetCell(lay.supplier, U("甲供应商"));
            l.SetCell(lay.date, bill.m_strDate);
            l.SetCell(lay.settle, U("现金"));
            // A layout that gives 0 for this column has no cell for the warehouse code.
            if (lay.warehouse)
                l.SetCell(lay.warehouse, theApp.GetWarehouseCode(line.place));
        }
        // The lines carry only quantity and price so far; the amounts are worked out from them
        // before the save.
        Purchase::RecalcAmounts(bill);
        if (!Purchase::SaveBill(theApp.SaveContext(), bill, m_ask))
            return Failed(outsourced ? "outsourced purchase" : "purchase");
        using namespace StockModel::Reason;
        // A product may stand on several lines of one bill, so the effects are added line by line
        // rather than set once per product.
        for (const Line& l : lines)
            m_model.Trade(l.p, l.place, l.q, outsourced ? OutsourcedIn : PurchaseIn,
                          outsourced ? OutsourcedPassThroughIn : PassThroughIn,
                          outsourced ? OutsourcedPassThroughOut : PassThroughOut);
    }

    // ---- sales ----
    void Sale(bool credit)
    {
        SalesSaveDoc doc;
        doc.mode = U("销售单");
        // The bill code has to be known before the lines are built, because each line links to it.
        doc.billCode =
            SalesContinue::PrepareNext(Db(), doc.mode, theApp.m_strUser, theApp.m_strWarehouseCode).billCode;
        doc.billDate = U("2026-12-14");
        doc.now = QDateTime(QDate(2026, 12, 14), QTime(10, 30, 0));
        doc.heldCategory = U("床");
        doc.credit = credit;
        doc.customer = U("老王");
        doc.reduceStock = true;
        doc.autoStockOut = true;
        struct Line {
            qlonglong p;
            int q;
            QString place;
        };
        QVector<Line> lines;
        const int n = 1 + Pick(3);
        for (int i = 0; i < n; ++i) {
            static const QString places[] = {kW1, kW2, kShop, kPass};
            Line line{AnyProduct(), Qty(), places[Pick(4)]};
            lines << line;
            SalesSaveLine l;
            l.SetCell(SalesField::Link, doc.billCode);
            l.SetCell(SalesField::Code, QString::number(line.p));
            l.SetCell(SalesField::Name, U("产品"));
            l.SetCell(SalesField::Qty, QString::number(line.q));
            l.SetCell(SalesField::Unit, U("个"));
            l.SetCell(SalesField::Price, U("10"));
            l.SetCell(SalesField::Place, line.place);
            l.SetCell(SalesField::Settle, credit ? U("赊帐") : U("现金"));
            l.SetCell(SalesField::Customer, U("老王"));
            l.SetCell(SalesField::Employee, U("小李"));
            l.SetCell(SalesField::WarehouseCode, theApp.GetWarehouseCode(line.place));
            l.SetCell(SalesField::Amount, QString::number(line.q * 10.0, 'f', 2));
            doc.lines << l;
            // The total is kept in step with the line amounts: lines of 3 and 2 pieces at 10 make
            // 30.00 and 20.00, and a total of 50.
            doc.total += line.q * 10.0;
        }
        if (!SalesSave::Save(theApp.SaveContext(), doc, m_ask))
            return Failed(credit ? "credit sale" : "cash sale");
        using namespace StockModel::Reason;
        // The quantity is negated because goods leave. A pass-through sale writes its out row
        // under SalesOut, the same reason as a warehouse sale, so both add to one movement key.
        // Cash or credit makes no difference to stock.
        for (const Line& l : lines)
            m_model.Trade(l.p, l.place, -l.q, SalesOut, SalesPassThroughIn, SalesOut);
    }

    // ---- returns ----
    struct TradeLine {
        // key is the line's 序号 and bill the code of the bill it belongs to; a return needs both to
        // name its line.
        qlonglong key = 0, bill = 0, product = 0;
        double qty = 0;
    };
    bool PickLine(bool sales, double minQty, TradeLine& out)
    {
        const QString table = sales ? U("销货明细") : U("进货明细");
        const QString bill = sales ? U("销货单编码") : U("进货单编码");
        CRecordset rs;
        // Candidates come from the tables as they stand now, not from a remembered list, so
        // effects of earlier returns are taken into account. The ordering ties a drawn index to
        // the same line on every run.
        rs.Open(Db(), U("SELECT 序号, ") + bill + U(", 产品编码, 数量 FROM ") + table + U(" WHERE 数量>=? ORDER BY 序号"),
                {minQty}, adOpenStatic, adLockReadOnly);
        QVector<TradeLine> lines;
        for (; !rs.IsEOF(); rs.MoveNext())
            lines << TradeLine{rs.GetValue(0).toLongLong(), rs.GetValue(1).toLongLong(), rs.GetValue(2).toLongLong(),
                               rs.GetValue(3).toDouble()};
        // Has to come before the draw, since Pick cannot choose from zero lines.
        if (lines.isEmpty())
            return false;
        out = lines[Pick(int(lines.size()))];
        return true;
    }
    SlipReturn::Context Ctx(bool sales)
    {
        SlipReturn::Context c = OperatorReturnContext(sales ? U("销售单查询") : U("进货单查询"), false);
        // Later than the 10:30 at which the sales are saved, on the same day.
        c.now = QDateTime(QDate(2026, 12, 14), QTime(11, 0));
        return c;
    }
    void Return(bool sales)
    {
        TradeLine l;
        // With nothing to return yet, the step saves a purchase instead, so it still yields a
        // document.
        if (!PickLine(sales, 1, l))
            return Purchase(false);
        if (!SlipReturn::ReturnLine(Db(), Ctx(sales), m_ask, {l.key, l.bill}).Saved())
            return Failed(sales ? "sales return" : "receipt return");
        using namespace StockModel::Reason;
        // Returning a sold line of 3 adds 3 to 仓库数 and 库存数 and takes 3 off 出库数, rather than
        // raising 入库数. The place of the sale plays no part: a line sold from the shop also comes
        // back into 仓库数.
        if (sales)
            m_model.Return(l.product, l.qty, 0, -l.qty, SalesReturn, StockModel::kIn, l.qty);
        else
            m_model.Return(l.product, -l.qty, -l.qty, 0, ReceiptReturn, StockModel::kOut, l.qty);
    }
    void PartialReturn(bool sales)
    {
        TradeLine l;
        // At least 2, so that taking back one piece is truly a part of the line.
        if (!PickLine(sales, 2, l))
            return Sale(false);
        // The callback stands in for the quantity prompt: it answers one piece and returns true to
        // go on.
        const SlipReturn::Outcome o = SlipReturn::ReturnPart(
            Db(), Ctx(sales), m_ask, {l.key, l.bill}, [](QString* t) { *t = QStringLiteral("1"); return true; }, nullptr);
        if (!o.Saved())
            return Failed(sales ? "partial sales return" : "partial receipt return");
        using namespace StockModel::Reason;
        // The two sides differ: a partial sales return lowers 出库数 by 1, while a partial receipt
        // return leaves 入库数 as it is, although a whole receipt return lowers it.
        if (sales)
            m_model.Return(l.product, 1, 0, -1, SalesPartialReturn, StockModel::kIn, 1);
        else
            m_model.Return(l.product, -1, 0, 0, ReceiptPartialReturn, StockModel::kOut, 1);
    }

    // ---- splits ----
    void Split()
    {
        const int whole = Pick(int(m_products.size()));
        const qlonglong p = m_products[whole];
        // The modulo wraps round the list, so the whole and its two parts are three different
        // products: with six products, index 5 takes parts 0 and 1.
        const qlonglong a = m_products[(whole + 1) % m_products.size()];
        const qlonglong b = m_products[(whole + 2) % m_products.size()];
        QList<SplitCombine::Part> parts;
        // One part has a fractional quantity, so the run also covers counts that are not whole
        // numbers.
        parts << SplitCombine::Part{a, U("甲"), 2, U("2")} << SplitCombine::Part{b, U("乙"), 1.5, U("1.5")};
        // Apply reports trouble as text; an empty result means the split was done.
        if (!SplitCombine::Apply(theApp.SaveContext(), SplitCombine::Direction::Split, p, parts, U("2026-12-14")).isEmpty())
            return Failed("split");
        using namespace StockModel::Reason;
        // From the opening counts, 仓库数 of the whole becomes 99 and that of the parts 102 and
        // 101.5. 入库数, 出库数 and the per-warehouse quantities do not move, though rows are written.
        m_model.products[p].warehouse -= 1;
        m_model.Identity(p);
        m_model.Movement(p, SplitOut, StockModel::kOut, 1);
        for (const SplitCombine::Part& part : parts) {
            m_model.products[part.code].warehouse += part.qty;
            m_model.Identity(part.code);
            m_model.Movement(part.code, SplitIn, StockModel::kIn, part.qty);
        }
    }

    void Failed(const char* what)
    {
        // ADD_FAILURE records the failure without leaving the function; the HasFailure check in
        // the test's loop is what ends the run.
        ADD_FAILURE() << what << " was not saved: " << m_messages.join(U(" / ")).toStdString();
    }

    QList<qlonglong> m_products;
    Model m_model;
    CTableQuestions m_ask; // every question answered Yes
    std::mt19937 m_random{20261214};
};

} // namespace

TEST_F(StockModelRun, TwoHundredMixedDocumentsEndAsTheModelSays)
{
    for (int i = 0; i < 200; ++i) {
        // Cleared so that a failure quotes only the messages of its own document.
        m_messages.clear();
        switch (Pick(13)) {
        case 0: StockIn(); break;
        case 1: StockOut(); break;
        case 2: Transfer(); break;
        case 3: Purchase(false); break;
        case 4: Purchase(true); break;
        case 5: Sale(false); break;
        case 6: Sale(true); break;
        case 7: Return(true); break;
        case 8: Return(false); break;
        case 9: PartialReturn(true); break;
        case 10: PartialReturn(false); break;
        case 11: Split(); break;
        // Draw 12 lands here and makes one more sale, cash or credit by a second draw, so sales
        // are picked more often than other documents.
        default: Sale(Pick(2)); break;
        }
        // Going on after a failure would bury its cause under later mismatches.
        ASSERT_FALSE(HasFailure()) << "document " << i;
    }

    // the counts of every product, and the identity of the total
    for (qlonglong p : std::as_const(m_products)) {
        CRecordset rs;
        rs.Open(Db(), U("SELECT 门店数, 仓库数, 库存数, 入库数, 出库数 FROM 产品 WHERE 产品编码=?"), {p}, adOpenStatic,
                adLockReadOnly);
        ASSERT_FALSE(rs.IsEOF());
        const Model::Counts& c = m_model.products[p];
        SCOPED_TRACE(p);
        EXPECT_NEAR(rs.GetValue(0).toDouble(), c.store, 1e-9);
        EXPECT_NEAR(rs.GetValue(1).toDouble(), c.warehouse, 1e-9);
        EXPECT_NEAR(rs.GetValue(2).toDouble(), c.total, 1e-9);
        EXPECT_NEAR(rs.GetValue(3).toDouble(), c.in, 1e-9);
        EXPECT_NEAR(rs.GetValue(4).toDouble(), c.out, 1e-9);
        // Compares the stored numbers with each other, without the model, so it holds the database
        // itself to the identity.
        EXPECT_NEAR(rs.GetValue(2).toDouble(), rs.GetValue(0).toDouble() + rs.GetValue(1).toDouble(), 1e-9);
    }

    // the stock per warehouse
    QMap<QPair<qlonglong, QString>, double> stored;
    {
        CRecordset rs;
        rs.Open(Db(), U("SELECT 产品编码, 仓库名称, 产品数量 FROM 产品仓库分布"), {}, adOpenStatic, adLockReadOnly);
        for (; !rs.IsEOF(); rs.MoveNext())
            stored[{rs.GetValue(0).toLongLong(), rs.GetValue(1).toString()}] += rs.GetValue(2).toDouble();
    }
    // Keys from both sides are needed: a pair found on one side only reads as 0 on the other, so
    // an extra or a missing quantity shows up. Pairs present in both are merely checked twice.
    auto pairs = stored.keys() + m_model.perWarehouse.keys();
    for (const auto& pair : pairs)
        EXPECT_NEAR(stored.value(pair), m_model.perWarehouse.value(pair), 1e-9)
            << pair.first << " " << pair.second.toStdString();

    // the movement rows, by product, reason and direction
    QMap<QString, QPair<int, double>> rows;
    {
        CRecordset rs;
        rs.Open(Db(), U("SELECT 产品编码, 理由, 出入库, 数量 FROM 出入库明细"), {}, adOpenStatic, adLockReadOnly);
        for (; !rs.IsEOF(); rs.MoveNext()) {
            auto& r = rows[Model::MoveKey(rs.GetValue(0).toLongLong(), rs.GetValue(1).toString(),
                                          rs.GetValue(2).toString())];
            ++r.first;
            r.second += rs.GetValue(3).toDouble();
        }
    }
    for (const QString& key : rows.keys() + m_model.movements.keys()) {
        EXPECT_EQ(rows.value(key).first, m_model.movements.value(key).first) << key.toStdString();
        EXPECT_NEAR(rows.value(key).second, m_model.movements.value(key).second, 1e-9) << key.toStdString();
    }
    // Guards against a run that compares next to nothing; this counts distinct keys, not rows.
    EXPECT_GT(rows.size(), 20);

    // the journal: each cash row's balance is the opening cash plus the sum of the cash rows
    // up to it, and the totals row holds the last
    double cash = 100000;
    int cashRows = 0;
    {
        CRecordset rs;
        // A running balance only makes sense in the order the rows were written, hence the sort by
        // code.
        rs.Open(Db(), U("SELECT 收, 支, 现金, 支付方式 FROM 收支明细表 ORDER BY 收支编码"), {}, adOpenStatic, adLockReadOnly);
        for (; !rs.IsEOF(); rs.MoveNext()) {
            // Rows with another payment method do not change the cash balance.
            if (rs.GetValue(3).toString() != U("现金"))
                continue;
            // From 100000, a cash purchase of 3 pieces at 2 gives 99994, and a cash sale of 4 at
            // 10 then gives 100034.
            cash += rs.GetValue(0).toDouble() - rs.GetValue(1).toDouble();
            EXPECT_NEAR(rs.GetValue(2).toDouble(), cash, 1e-6) << "journal row " << cashRows;
            ++cashRows;
        }
    }
    EXPECT_GT(cashRows, 20);
    EXPECT_NEAR(Db().QueryValue(U("SELECT 现金 FROM 收支明细表0 WHERE 收支类别='合计项'")).toDouble(), cash, 1e-6);
}
