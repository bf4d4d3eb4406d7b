// Without the journal's totals row every save that moves money is refused with the one
// message, and no table changes: sales (cash, bank, credit), goods receipt, settlement,
// order settlement, whole and partial returns, price change.
#include "OrderQueryFixture.h"

#include "purchasing/PurchaseBill.h"
#include "sales/SalesContinue.h"
#include "sales/SalesSave.h"
#include "save/JournalWriter.h"
#include "settlement/OperatorContexts.h"
#include "settlement/OrderSettle.h"
#include "settlement/Settlement.h"
#include "settlement/SlipReturn.h"
#include "save/StockModel.h"
#include "support/TableQuestions.h"

#include <functional>

namespace {

// Supplies the master data and the document builders for the refusal test. The builders write or
// prepare documents that agree with one another (same product, warehouse and amounts), so that the
// absent totals row is the condition under test. Times are fixed values, so the documents do not
// depend on the clock.
class JournalRefusal : public OrderQueryFixture {
protected:
    void SetUp() override
    {
        OrderQueryFixture::SetUp();
        // The row has to exist before LoadWarehouseTables runs, because the sales and receipt
        // lines below refer to it by both its name 仓库1 and its code 001.
        Db().Execute(U("INSERT INTO 仓库 (仓库代号, 仓库名称) VALUES ('001', '仓库1')"));
        theApp.LoadWarehouseTables();
        Db().Execute(U("INSERT INTO 客户 (客户名, 积分) VALUES ('老王', 0)"));
        Db().Execute(U("INSERT INTO 供应商 (供应商) VALUES ('甲供应商')"));
        // The stock of 100 in the shop plus 100 in the warehouse gives the 200 in 库存数, far more
        // than the 2 pieces a test sale takes.
        Db().Execute(U("INSERT INTO 产品 (产品类别, 产品名称, 单位, 仓库代号, 门店数, 仓库数, 库存数, 入库数, 出库数, "
                       "零售价, 最后进价, 序号) VALUES ('床', '床垫', '个', '001', 100, 100, 200, 50, 50, 10, 4, 7)"));
        m_product = Value(U("SELECT MAX(产品编码) FROM 产品")).toString();
        theApp.m_strBankName[0] = U("工行");
        ChooseBank(0);
    }
    // Every row of every table, to compare before and after.
    QString AllRows()
    {
        // Wider than Snapshot: the tables come from the database itself, so a write to a table
        // outside the settlement list is noticed, and log entries are compared by content and not
        // just counted.
        QString s;
        QStringList tables = Db().TableNames();
        tables.sort();
        for (const QString& t : tables) {
            CRecordset rs;
            rs.OpenReadOnly(Db(), U("SELECT ") + t + U(".* FROM ") + t);
            QStringList rows;
            for (; !rs.IsEOF(); rs.MoveNext()) {
                QString r;
                for (int i = 0; i < rs.GetFieldCount(); ++i)
                    r += rs.GetValue(i).toString() + U("|");
                rows << r;
            }
            // Rows are sorted as text because the tables share no known key column to order by.
            // Duplicates stay in the list, so one more identical row still changes the result.
            rows.sort();
            s += t + U(":") + rows.join(U("\n")) + U("\n");
        }
        return s;
    }
    SalesSaveDoc SalesDoc(bool credit, bool bank)
    {
        SalesSaveDoc doc;
        doc.mode = U("销售单");
        // This call works on the database, so the document has to be built before the comparison
        // text is taken.
        doc.billCode = SalesContinue::PrepareNext(Db(), doc.mode, theApp.m_strUser, theApp.m_strWarehouseCode).billCode;
        doc.billDate = U("2026-12-14");
        doc.now = QDateTime(QDate(2026, 12, 14), QTime(10, 30, 0));
        doc.heldCategory = U("床");
        doc.credit = credit;
        doc.bank = bank;
        if (bank) {
            doc.bankName = U("工行");
            doc.bankColumn = U("活期");
        }
        SalesSaveLine line;
        line.SetCell(SalesField::Link, doc.billCode);
        line.SetCell(SalesField::Code, m_product);
        line.SetCell(SalesField::Name, U("床垫"));
        line.SetCell(SalesField::Qty, U("2"));
        line.SetCell(SalesField::Unit, U("个"));
        line.SetCell(SalesField::Price, U("50"));
        line.SetCell(SalesField::Place, U("仓库1"));
        // A bank sale is also marked 现金 on its line; only the document's bank fields set it apart
        // from a cash sale.
        line.SetCell(SalesField::Settle, credit ? U("赊帐") : U("现金"));
        line.SetCell(SalesField::Customer, U("老王"));
        line.SetCell(SalesField::WarehouseCode, U("001"));
        line.SetCell(SalesField::Amount, U("100.00"));
        doc.lines << line;
        // Must agree with the line: 2 pieces at 50 give the 100.00 in its amount cell.
        doc.total = 100;
        return doc;
    }
    CPurchaseBill Receipt()
    {
        CPurchaseBill bill;
        bill.m_strMode = U("进货单");
        // The header is inserted here because the bill needs an existing code, which is read back
        // as the highest one and then linked from the line.
        Db().Execute(U("INSERT INTO 进货单 (进货日期, 经手人, 备注) VALUES ('2026-12-14', ?, '')"), {theApp.m_strUser});
        bill.m_strCode = Value(U("SELECT MAX(进货单编码) FROM 进货单")).toString();
        bill.m_strDate = U("2026-12-14");
        bill.m_bRound = false;
        bill.m_bCredit = false;
        bill.m_bCash = true;
        bill.LoadLineFields(Db());
        // Taken after LoadLineFields; the cells below are addressed by the positions in this
        // layout, not by fixed numbers.
        const PurchaseLayout lay = bill.Layout();
        PurchaseLine& l = bill.AppendLine();
        l.SetCell(lay.link, bill.m_strCode);
        l.SetCell(lay.code, m_product);
        l.SetCell(lay.name, U("床垫"));
        l.SetCell(lay.qty, U("10"));
        l.SetCell(lay.unit, U("个"));
        l.SetCell(lay.price, U("2.5"));
        l.SetCell(lay.store, U("仓库1"));
        l.SetCell(lay.supplier, U("甲供应商"));
        l.SetCell(lay.date, bill.m_strDate);
        l.SetCell(lay.settle, U("现金"));
        // A layout without a warehouse column has zero here, and the cell is then skipped.
        if (lay.warehouse)
            l.SetCell(lay.warehouse, U("001"));
        // Comes after the cells are filled, since no amount is set by hand for the quantity 10 and
        // price 2.5.
        Purchase::RecalcAmounts(bill);
        return bill;
    }
    // A sales line of a bill; returns its 序号.
    qlonglong SalesLine(const QString& bill, double qty, double price, const char* settle)
    {
        // The amount is calculated from the arguments, so 5 pieces at 40 store 200, which matches
        // the 200 due on the header used for partial returns.
        Db().Execute(U("INSERT INTO 销货明细 (销货单编码, 进价, 产品编码, 产品, 数量, 单位, 单价, 金额, 结帐情况, 日期) "
                       "VALUES (?, 0, ?, '床垫', ?, '个', ?, ?, ?, '2026-12-01')"),
                     {bill.toLongLong(), m_product.toLongLong(), qty, price, qty * price, U(settle)});
        return Value(U("SELECT MAX(序号) FROM 销货明细")).toLongLong();
    }
    SlipReturn::Context ReturnCtx()
    {
        SlipReturn::Context c = OperatorReturnContext(U("销售单查询"), false);
        c.now = QDateTime(QDate(2026, 12, 14), QTime(10, 0));
        return c;
    }
    QString m_product;
};

} // namespace

// Deletes the totals row once, then takes each case through the same steps: prepare the documents,
// record all rows, run the save, compare. Rows prepared by earlier cases stay in the database,
// which does no harm because the comparison text is taken afresh for each case.
TEST_F(JournalRefusal, EveryPostingIsRefusedWithOneMessageAndNothingWritten)
{
    using Act = std::function<bool()>; // true: the save reported that it did not save
    struct Case {
        const char* label;
        // Split in two so that the rows a case needs are already in place when the comparison text
        // is taken; only what the returned Act writes counts as a change.
        std::function<Act()> prepare; // makes the documents, returns the save
    };
    // The query screen shows a failed outcome's message after the save returned.
    auto failed = [this](const CSaveOutcome& o) {
        // Any status other than Failed yields false and fails the case. Adding the message here
        // puts it in the same list as the message boxes, so a save that also showed it itself
        // would be counted twice.
        if (o == SaveStatus::Failed)
            m_messages << o.message;
        return o == SaveStatus::Failed;
    };
    auto sale = [&](bool credit, bool bank) {
        // Captures by value because the returned function outlives the call to sale, whose
        // parameters are gone by the time prepare runs.
        return [=, this]() -> Act {
            // Shared ownership keeps the document alive after prepare returns and leaves the
            // lambda copyable, as std::function requires.
            auto doc = std::make_shared<SalesSaveDoc>(SalesDoc(credit, bank));
            return [doc, failed] {
                CTableQuestions ask;
                return failed(SalesSave::Save(theApp.SaveContext(), *doc, ask));
            };
        };
    };
    auto part = [&](const char* settle, double paid) {
        return [=, this]() -> Act {
            const QString b = Bill("销货单", 200, paid);
            const qlonglong l = SalesLine(b, 5, 40, settle);
            return [=, this] {
                CTableQuestions ask;
                // The callback stands in for the quantity prompt: it enters 2 of the line's 5
                // pieces, and true confirms the entry.
                return failed(SlipReturn::ReturnPart(Db(), ReturnCtx(), ask, {l, b.toLongLong()}, [](QString* t) {
                    *t = U("2");
                    return true;
                }));
            };
        };
    };
    const Case cases[] = {
        {"sale in cash", sale(false, false)},
        {"sale through the bank", sale(false, true)},
        {"sale on credit", sale(true, false)},
        {"goods receipt",
         [&]() -> Act {
             auto bill = std::make_shared<CPurchaseBill>(Receipt());
             return [bill, failed] {
                 CTableQuestions ask;
                 return failed(Purchase::SaveBill(theApp.SaveContext(), *bill, ask));
             };
         }},
        {"settlement",
         [&]() -> Act {
             // Header and line agree: 80 due, nothing paid, and one piece at 80.
             const QString c = Bill("销货单", 80, 0);
             Line("销货明细", c, 1, 80, 80);
             return [=, this] {
                 Settlement::Context ctx = OperatorSettleContext(U("销售单查询"), false);
                 ctx.now = QDateTime(QDate(2026, 12, 14), QTime(10, 30));
                 CTableQuestions ask;
                 return failed(Settlement::SettleBill(Db(), ctx, ask, c, {}));
             };
         }},
        {"order settlement",
         [&]() -> Act {
             const QString b = Bill("销货单", 15, 0);
             // The bill code is the last parameter of Sale, so the defaults before it are written
             // out. The amount of 10 × 1.5 equals the 15 due on the header.
             const qlonglong l = Sale("书柜", 10, 1.5, 0, "赊帐", "2026-12-01", "甲", "", "001", b.toLongLong());
             return [=, this] {
                 // SettleLines reports a refusal by throwing, not through an outcome, so the catch
                 // turns it into the same result as the other cases: message recorded, true
                 // returned.
                 try {
                     OrderSettle::SettleLines(Db(), Mode("应收帐款"), {{l, b, U("书柜"), U("10"), U("1.5")}},
                                              QDateTime(QDate(2026, 12, 14), QTime(9, 15)));
                 } catch (const CDbException& e) {
                     m_messages << e.Description(); // the query screen shows it
                     return true;
                 }
                 return false;
             };
         }},
        {"return",
         [&]() -> Act {
             // The bill is paid in full, and the returned line covers 2 × 50 = 100 of its 300.
             const QString b = Bill("销货单", 300, 300);
             const qlonglong l = SalesLine(b, 2, 50, "现金");
             return [=, this] {
                 CTableQuestions ask;
                 return failed(SlipReturn::ReturnLine(Db(), ReturnCtx(), ask, {l, b.toLongLong()}));
             };
         }},
        {"partial return", part("现金", 200)},
        {"partial return on credit", part("赊帐", 0)},
        {"price change",
         [&]() -> Act {
             const QString b = Bill("销货单", 100, 0);
             const qlonglong l = SalesLine(b, 5, 10, "赊帐");
             return [=, this] {
                 // The first argument of the prompt is ignored; the entry raises the price from 10
                 // to 12, so the save has a real change to post.
                 return failed(SlipReturn::ChangePrice(Db(), ReturnCtx(), {l, b.toLongLong()},
                                                       [](const QString&, QString* typed) {
                                                           *typed = U("12");
                                                           return true;
                                                       }));
             };
         }},
    };
    const QString missing = CJournalWriter::MissingTotalsText();
    // Runs before every prepare, so the documents too are built without the totals row.
    Db().Execute(U("DELETE FROM 收支明细表0"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const Act save = c.prepare();
        m_nAnswer = IDYES;
        // Cleared after prepare, so that only messages from the save itself are judged.
        m_messages.clear();
        const QString before = AllRows();
        EXPECT_TRUE(save());
        EXPECT_EQ(AllRows(), before);
        // Stops the test here on an empty list, because last() needs at least one element.
        ASSERT_FALSE(m_messages.isEmpty());
        EXPECT_EQ(m_messages.last(), missing);
        // Other messages may come before the refusal, but its text must appear once and, by the
        // check above, as the last.
        EXPECT_EQ(m_messages.filter(missing).size(), 1);
        // No unit of work may stay open after a refusal; one left over would also enclose the
        // statements of the next case.
        EXPECT_EQ(Db().WorkDepth(), 0);
    }
}
