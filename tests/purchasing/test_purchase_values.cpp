// The purchase bill and the 外购单 refuse every bad number and date of a line before they
// write anything (the cell's message, every table's rows the same), and the sound
// neighbours, the piece list among them, still save.
#include "PurchaseFixture.h"

#include "save/Values.h"
#include "support/TableDump.h"

namespace {

// Each text must be refused in both quantity and price. Some are no numbers at all, some are words
// that a lenient parser would accept, such as NaN and inf. 1e309 overflows a double, while 1e300
// fits in one and must still be refused.
const char* const kBadNumbers[] = {"NaN", "inf", "-inf", "1e309", "1e300", "1.2.3", "+5",
                                   "1-2", "abc", ".",   "-.",   "99999999999999999999"};
// Two dates have the right shape but name a day or month that does not exist, so checking the
// shape alone would let them through.
const char* const kBadDates[] = {"2025-02-30", "2025-13-01", "abc"};

class PurchaseValues : public PurchaseFixture {
protected:
    void SetUp() override
    {
        PurchaseFixture::SetUp();
        m_a = Insert("产品", {{"产品类别", U("五金")}, {"产品名称", U("螺丝")}, {"单位", U("个")}, {"仓库代号", U("001")}});
        Insert("供应商", {{"供应商", U("甲供应商")}});
        SetCash(1000);
        m_nAnswer = IDYES;
    }
    // Builds a sound cash bill with lines of 10 × 2.5 = 25 and 4 × 10 = 40, well within the 1000
    // in cash. The tests then spoil or vary the second line.
    CPurchaseBill Bill(const QString& mode)
    {
        CPurchaseBill bill = NewBill(mode);
        bill.m_bCredit = false;
        bill.m_bCash = true;
        AddLine(bill, m_a, U("10"), U("个"), U("2.5"));
        AddLine(bill, m_a, U("4"), U("个"), U("10"));
        Purchase::RecalcAmounts(bill);
        return bill;
    }
    // Spoils one cell of the second line and expects the save to refuse it. The first line stays
    // sound, so a save that wrote line by line would already have changed a table when it met the
    // bad cell; comparing dumps of the tables before and after exposes that.
    void ExpectRefused(const QString& mode, int cell, const QString& text, const QString& message)
    {
        SCOPED_TRACE((mode + U(" ") + text).toStdString());
        CPurchaseBill bill = Bill(mode);
        bill.m_lines[1].SetCell(cell, text);
        const QString before = DumpAllTables(Db());
        m_messages.clear();
        EXPECT_EQ(SaveBill(bill), 0);
        // refused before any question: the refusal is the only message
        EXPECT_EQ(m_messages, QStringList{message});
        EXPECT_EQ(m_outcome, SaveStatus::Refused);
        EXPECT_EQ(m_outcome.line, 1);
        // Cell positions count from 1 and the field list from 0.
        EXPECT_EQ(m_outcome.field, bill.m_fields[cell - 1].name);
        EXPECT_EQ(DumpAllTables(Db()), before);
    }
    QString m_a;
};

TEST_F(PurchaseValues, BadNumbersAndDatesAreRefusedBeforeAnyWrite)
{
    for (const QString& mode : {U("进货单"), U("外购单")}) {
        const PurchaseLayout lay = PurchaseLayout::For(mode);
        for (const char* text : kBadNumbers) {
            ExpectRefused(mode, lay.qty, U(text), Values::CellNumberMessage(U(text)));
            ExpectRefused(mode, lay.price, U(text), Values::CellNumberMessage(U(text)));
        }
        // Well formed but too large, so this tests the range and not the parsing.
        ExpectRefused(mode, lay.qty, U("1000000000"), Values::CellNumberMessage(U("1000000000")));
        ExpectRefused(mode, lay.qty, U(""), U("数量和单价中有非法数字!")); // the quantity is required
        for (const char* text : kBadDates)
            ExpectRefused(mode, lay.date, U(text), Values::CellDateMessage(U(text)));
    }
}

TEST_F(PurchaseValues, SoundNeighboursSave)
{
    // moved is the stock change expected from the second line; the first adds 10 more. For -3 the
    // stock therefore rises by 7. An empty price is accepted, unlike an empty quantity.
    struct Case {
        const char* qty;
        const char* price;
        double moved;
    } cases[] = {{"12.5", "2", 12.5}, {" 32.00 ", "2", 32}, {"-3", "2", -3}, {"0.01", "2", 0.01}, {"2", "", 2}};
    for (const QString& mode : {U("进货单"), U("外购单")}) {
        const PurchaseLayout lay = PurchaseLayout::For(mode);
        for (const Case& c : cases) {
            SCOPED_TRACE((mode + U(" ") + U(c.qty)).toStdString());
            CPurchaseBill bill = Bill(mode);
            bill.m_lines[1].SetCell(lay.qty, U(c.qty));
            bill.m_lines[1].SetCell(lay.price, U(c.price));
            Purchase::RecalcAmounts(bill);
            // Read anew for every case, because the saves add up on the same product.
            const double before = Product(m_a, "仓库数").toDouble();
            m_messages.clear();
            ASSERT_EQ(SaveBill(bill), 1) << m_messages.join(U(" / ")).toStdString();
            EXPECT_NEAR(Product(m_a, "仓库数").toDouble(), before + 10 + c.moved, 1e-9);
        }
    }
    // the piece list of a receipt line gives its quantity: 1.5 + 2
    CPurchaseBill bill = Bill(U("进货单"));
    const PurchaseLayout lay = bill.Layout();
    // The pieces sum to 3.5, which at the price of 10 gives 35.00. With the first line's 10, the
    // stock rises by 13.5.
    bill.m_lines[1].SetCell(lay.pieceDetail, U("1.5+2"));
    ASSERT_TRUE(Purchase::RecalcAmounts(bill));
    EXPECT_EQ(bill.m_lines[1].Cell(lay.qty), U("3.5"));
    EXPECT_EQ(bill.m_lines[1].Cell(lay.amount), U("35.00"));
    const double before = Product(m_a, "仓库数").toDouble();
    ASSERT_EQ(SaveBill(bill), 1);
    EXPECT_NEAR(Product(m_a, "仓库数").toDouble(), before + 13.5, 1e-9);
}

} // namespace

namespace {

// The save reads each line once into a typed row: numbers as numbers (a padded cell too),
// a dotted date as the date written with '-', texts as typed.
TEST_F(PurchaseValues, LineAmountsAndTheTotalRoundHalfCentsAwayFromZero)
{
    // The products lie on half a cent: 0.5 × 5.35 = 2.675 becomes 2.68, and -0.125 becomes -0.13.
    // Values such as 1.005 have no exact binary form, so plain rounding of the double could fall
    // to 1.00.
    const struct {
        const char *qty, *price;
        const char* amount;
        double total;
    } cases[] = {{"1", "1.005", "1.01", 1.01}, {"0.5", "5.35", "2.68", 2.68}, {"1", "-0.125", "-0.13", -0.13},
                 {"3", "0.335", "1.01", 1.01}};
    for (const auto& c : cases) {
        CPurchaseBill bill = NewBill(U("进货单"));
        bill.m_bRound = false;
        AddLine(bill, m_a, U(c.qty), U("个"), U(c.price));
        Purchase::RecalcAmounts(bill);
        EXPECT_EQ(bill.m_lines[0].Cell(bill.Layout().amount), U(c.amount)) << c.qty << " × " << c.price;
        // Compared exactly, so the total must be the double nearest to the rounded amount, without
        // a remainder from the calculation.
        EXPECT_EQ(bill.m_dTotal, c.total) << c.qty << " × " << c.price;
    }
}

TEST_F(PurchaseValues, LinesAreReadOnceIntoTypedRows)
{
    for (const QString& mode : {U("进货单"), U("外购单")}) {
        SCOPED_TRACE(mode.toStdString());
        CPurchaseBill bill = Bill(mode);
        const PurchaseLayout lay = bill.Layout();
        bill.m_lines[1].SetCell(lay.qty, U(" 32.00 "));
        bill.m_lines[1].SetCell(lay.date, U("2025.3.1"));
        QVector<CDocRow> rows;
        ASSERT_TRUE(Purchase::ReadLines(bill, &rows).Saved());
        ASSERT_EQ(rows.size(), 2);
        // Turns a layout position, counted from 1, into the field name by which the typed row is
        // read.
        const auto name = [&](int pos) { return bill.m_fields[pos - 1].name; };
        EXPECT_EQ(rows[1].Number(name(lay.qty)), 32.0);
        EXPECT_EQ(rows[0].Number(name(lay.price)), 2.5);
        // Just the separators change; month and day get no leading zeros.
        EXPECT_EQ(rows[1].Text(name(lay.date)), U("2025-3-1"));
        EXPECT_EQ(rows[1].Text(name(lay.unit)), U("个"));
        EXPECT_EQ(rows[1].Text(name(lay.code)), m_a);
    }
}

} // namespace
