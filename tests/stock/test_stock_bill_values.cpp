// The stock bill save refuses every bad number and date before it writes anything (the
// field's message, the other lines unchanged, every table's rows the same), and the sound
// neighbours still save.
#include "stock/StockBill.h"

#include "save/Values.h"
#include "save/BillHeader.h"
#include "save/StockModel.h"
#include "support/TableDump.h"
#include "StockFixture.h"

using namespace StockModel;

namespace {

const char* const kBadNumbers[] = {"NaN", "inf",  "-inf", "1e309", "1e300", "1.2.3", "+5",
                                   "1-2", "abc", ".",    "-.",    "99999999999999999999", "1000000000"};
const char* const kBadDates[] = {"2025-02-30", "2025-13-01", "abc"};

class StockBillValuesTest : public StockFixture {
protected:
    void SetUp() override
    {
        StockFixture::SetUp();
        m_nAnswer = IDYES;
        m_p = Product(0, 100);
    }
    StockBillData Bill(int mode)
    {
        StockBillData b;
        b.mode = mode;
        b.stockChanges = true;
        b.billCode = TakeBillHeader(Db(), BillHeaderKind::StockBill(), StockBillHeaderFields(mode, U("张三"), U("")));
        b.billDate = U("2026-05-06");
        b.handler = U("张三");
        // a sound first line, the second one to be spoilt
        for (int i = 0; i < 2; ++i) {
            StockBillLine l;
            l[SL_DATE] = U("2026-05-06");
            l[SL_CODE] = QString::number(m_p);
            l[SL_NAME] = U("椅子");
            l[SL_QTY] = U("2");
            l[SL_PRICE] = U("10");
            l[SL_REASON] = mode == 2 ? kOut : kIn;
            l[SL_DIRECTION] = mode == 2 ? kOut : kIn;
            l[SL_INTERNAL] = kNo;
            l[SL_WAREHOUSE] = U("W1");
            l[SL_WH_CODE] = U("001");
            b.lines << l;
        }
        return b;
    }
    // Saves the bill with cell p of the second line set to text: refused, with message,
    // and nothing changed in any table.
    void ExpectRefused(int mode, int p, const QString& text, const QString& message)
    {
        SCOPED_TRACE((QString::number(mode) + U(" ") + text).toStdString());
        StockBillData bill = Bill(mode);
        bill.lines[1][p] = text;
        const QString before = DumpAllTables(Db());
        m_messages.clear();
        EXPECT_EQ(SaveStock(bill), 0);
        EXPECT_EQ(m_messages, QStringList{message}); // refused before the confirmation
        EXPECT_EQ(m_outcome, SaveStatus::Refused);
        EXPECT_EQ(m_outcome.line, 1);
        EXPECT_EQ(m_outcome.field, Db().Columns(U("出入库明细"))[p - 1].name);
        EXPECT_EQ(DumpAllTables(Db()), before);
    }
    qlonglong m_p = 0;
};

TEST_F(StockBillValuesTest, BadNumbersAndDatesAreRefusedBeforeAnyWrite)
{
    for (int mode : {1, 2}) {
        for (const char* text : kBadNumbers) {
            ExpectRefused(mode, SL_QTY, U(text), Values::FieldNumberMessage(U("数量"), U(text)));
            if (QByteArray(text) != "1000000000") // a price may be that large
                ExpectRefused(mode, SL_PRICE, U(text), Values::FieldNumberMessage(U("单价"), U(text)));
        }
        ExpectRefused(mode, SL_QTY, U(""), Values::FieldNumberMessage(U("数量"), U(""))); // required
        ExpectRefused(mode, SL_QTY, U("  "), Values::FieldNumberMessage(U("数量"), U("  ")));
        for (const char* text : kBadDates)
            ExpectRefused(mode, SL_DATE, U(text), Values::FieldDateMessage(U("日期"), U(text)));
    }
}

TEST_F(StockBillValuesTest, SoundNeighboursSave)
{
    struct Case {
        const char* qty;
        const char* price;
        double moved; // the second line's quantity
    } cases[] = {{"12.5", "10", 12.5}, {" 32.00 ", "10", 32}, {"-3", "10", -3}, {"0.01", "10", 0.01},
                 {"2", "", 2}, {"2", " 32.00 ", 2}};
    double warehouse = Num(m_p, "仓库数");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.qty);
        StockBillData bill = Bill(1);
        bill.lines[1][SL_QTY] = U(c.qty);
        bill.lines[1][SL_PRICE] = U(c.price);
        m_messages.clear();
        ASSERT_EQ(SaveStock(bill), 1);
        warehouse += 2 + c.moved;
        EXPECT_NEAR(Num(m_p, "仓库数"), warehouse, 1e-9);
        EXPECT_NEAR(Num(m_p, "库存数"), Num(m_p, "仓库数") + Num(m_p, "门店数"), 1e-9);
        EXPECT_NEAR(Db().QueryValue(U("SELECT SUM(数量) FROM 出入库明细 WHERE 出入库单编码=?"), {bill.billCode.toLongLong()})
                        .toDouble(),
                    2 + c.moved, 1e-9);
    }
    // a bill with an empty optional price leaves that price empty
    EXPECT_EQ(Count("出入库明细", "单价 IS NULL"), 1);
}

} // namespace
