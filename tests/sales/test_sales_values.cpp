// The sales bill (cash and credit) and the order with an advance refuse every bad number and
// date of a line before they write anything (the cell's message, every table's rows the
// same), and the sound neighbours still save.
#include "test_sales_save_fixture.h"

#include "save/Values.h"
#include "support/TableDump.h"

namespace {

// Puts one bad cell at a time into the second line of a two-line document, saves it, and compares
// a dump of all tables from before and after. The second test saves close neighbours of those
// values and checks the stock moved. 1e300 and the twenty-digit number are finite, so being
// readable as a number is not enough to pass.
const char* const kBadNumbers[] = {"NaN", "inf", "-inf", "1e309", "1e300", "1.2.3", "+5",
                                   "1-2", "abc", ".",   "-.",   "99999999999999999999"};
const char* const kBadDates[] = {"2025-02-30", "2025-13-01", "abc"};

class SalesValues : public SalesSaveFixture {
protected:
    // The customer and product exist and each question gets Yes, so a refusal can only come from
    // the cell under test.
    void SetUp() override
    {
        SalesSaveFixture::SetUp();
        Insert("客户", "客户编码", {{"客户名", U("老王")}, {"积分", 0}});
        m_p = Product("床垫");
        AnswerNoAt({});
    }
    // Cell numbers start at 1, so the first column of the table gives 1, and 0 is left to mean not
    // found.
    int Column(const QString& table, const char* field)
    {
        const QVector<CDbField>& fields = Db().Columns(table);
        for (int i = 0; i < fields.size(); ++i)
            if (fields[i].name == U(field))
                return i + 1;
        ADD_FAILURE() << field;
        return 0;
    }
    // The first line stays sound: a save that checked and wrote line by line would already have
    // stored it when it met the bad second line.
    SalesSaveDoc Bill(bool credit)
    {
        SalesSaveDoc doc = NewDoc();
        doc.credit = credit;
        doc.reduceStock = true;
        doc.autoStockOut = true;
        AddLine(doc, m_p, U("2"), U("50"));
        AddLine(doc, m_p, U("1"), U("50"));
        for (SalesSaveLine& l : doc.lines)
            l.SetCell(Column(U("销货明细"), "日期"), U("2026-12-14"));
        return doc;
    }
    // Lines are filled here and not by AddLine, which sets cells by the sales bill's columns.
    SalesSaveDoc Order()
    {
        SalesSaveDoc doc = NewDoc(U("生产单"));
        doc.customer = U("老王");
        doc.deliveryDate = U("2026-12-30");
        doc.advance = 30;
        for (int i = 0; i < 2; ++i) {
            SalesSaveLine line;
            line.SetCell(OrderField::Link, doc.billCode);
            line.SetCell(OrderField::Code, m_p);
            line.SetCell(Column(U("生产明细"), "数量"), U("2"));
            line.SetCell(OrderField::WarehouseCode, U("001"));
            doc.lines << line;
        }
        return doc;
    }
    void ExpectRefused(SalesSaveDoc doc, int cell, const QString& text, const QString& message)
    {
        SCOPED_TRACE((doc.mode + U(" ") + QString::number(cell) + U(" ") + text).toStdString());
        doc.lines[1].SetCell(cell, text);
        // Taken after the document is built, since reserving its header already writes a row that
        // must not count as a change.
        const QString before = DumpAllTables(Db());
        m_messages.clear();
        EXPECT_EQ(Save(doc), 0);
        // refused before any question: the refusal is the only message
        EXPECT_EQ(m_messages, QStringList{message});
        EXPECT_EQ(m_outcome, SaveStatus::Refused);
        // Lines count from 0, so 1 is the second line, while cells count from 1, hence the cell -
        // 1 below.
        EXPECT_EQ(m_outcome.line, 1);
        EXPECT_EQ(m_outcome.field, Db().Columns(doc.LineTable())[cell - 1].name);
        EXPECT_EQ(DumpAllTables(Db()), before);
    }
    QString m_p;
};

TEST_F(SalesValues, BadNumbersAndDatesAreRefusedBeforeAnyWrite)
{
    const int qty = Column(U("销货明细"), "数量"), price = Column(U("销货明细"), "单价");
    const int date = Column(U("销货明细"), "日期");
    const int orderQty = Column(U("生产明细"), "数量"), orderDate = Column(U("生产明细"), "交货日期");
    for (const char* text : kBadNumbers) {
        for (bool credit : {false, true}) {
            ExpectRefused(Bill(credit), qty, U(text), Values::CellNumberMessage(U(text)));
            ExpectRefused(Bill(credit), price, U(text), Values::CellNumberMessage(U(text)));
        }
        ExpectRefused(Order(), orderQty, U(text), Values::CellNumberMessage(U(text)));
    }
    for (bool credit : {false, true}) {
        ExpectRefused(Bill(credit), qty, U(""), Values::CellNumberMessage(U(""))); // the quantity is required
        // Plain digits, refused for size alone.
        ExpectRefused(Bill(credit), qty, U("1000000000"), Values::CellNumberMessage(U("1000000000")));
        for (const char* text : kBadDates)
            ExpectRefused(Bill(credit), date, U(text), Values::CellDateMessage(U(text)));
    }
    ExpectRefused(Order(), orderQty, U(""), Values::CellNumberMessage(U("")));
    for (const char* text : kBadDates)
        ExpectRefused(Order(), orderDate, U(text), Values::CellDateMessage(U(text)));
}

TEST_F(SalesValues, SoundNeighboursSave)
{
    const int qty = Column(U("销货明细"), "数量"), price = Column(U("销货明细"), "单价");
    // moved is what the second line takes from stock; the first always takes 2. So "12.5" lowers
    // the count by 14.5, and "-3" raises it by 1. Spaces around a number are accepted, and so is
    // an empty price, unlike an empty quantity.
    struct Case {
        const char* qty;
        const char* price;
        double moved;
    } cases[] = {{"12.5", "50", 12.5}, {" 32.00 ", "50", 32}, {"-3", "50", -3}, {"0.01", "50", 0.01}, {"1", "", 1}};
    for (bool credit : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.qty);
            SalesSaveDoc doc = Bill(credit);
            doc.lines[1].SetCell(qty, U(c.qty));
            doc.lines[1].SetCell(price, U(c.price));
            // Read again for each case, because every save changes the same product's count: 100
            // becomes 85.5 after the first.
            const double before = Field(m_p, "仓库数");
            m_messages.clear();
            ASSERT_EQ(Save(doc), 1) << m_messages.join(U(" / ")).toStdString();
            EXPECT_NEAR(Field(m_p, "仓库数"), before - 2 - c.moved, 1e-9);
        }
    }
    SalesSaveDoc order = Order();
    order.lines[1].SetCell(Column(U("生产明细"), "数量"), U(" 32.00 "));
    order.lines[1].SetCell(Column(U("生产明细"), "交货日期"), U(""));
    ASSERT_EQ(Save(order), 1);
    // The only order saved in this test, so the table's sum is its two lines, 2 + 32. Its empty
    // delivery date did not stop the save.
    EXPECT_DOUBLE_EQ(Num(U("SELECT SUM(数量) FROM 生产明细")), 34);
}

} // namespace
