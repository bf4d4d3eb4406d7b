// The stock model: counts, per-warehouse rows, unit-number lists, units, movement rows,
// the return of a stock-bill line and the piece breakdown.
#include "save/StockModel.h"

#include "core/Gbk.h"
#include "core/TextFile.h"
#include "StockFixture.h"

using namespace StockModel;

namespace {

class StockModelTest : public StockFixture {};

TEST_F(StockModelTest, WarehouseRowIsAddedWithTheProductsOwnCodeAndThenGrows)
{
    const qlonglong p = Product();
    // The row is found by product and warehouse name: the first call inserts it with 5, the second
    // adds 3 to that same row, so one row of 8 remains.
    AddToWarehouseRow(Db(), p, U("W2"), 5);
    AddToWarehouseRow(Db(), p, U("W2"), 3);
    EXPECT_EQ(Count("产品仓库分布"), 1);
    EXPECT_DOUBLE_EQ(WarehouseRowQuantity(Db(), p, U("W2")), 8);
    CRecordset rs;
    rs.Open(Db(), U("SELECT * FROM 产品仓库分布"));
    // the product's own warehouse, not the code of the row's warehouse name
    EXPECT_EQ(rs.GetValue(U("仓库代号")).toString(), U("001"));
    EXPECT_EQ(rs.GetValue(U("产品名称")).toString(), U("椅子"));
    EXPECT_EQ(rs.GetValue(U("产品规格")).toString(), U("A1"));
    EXPECT_EQ(rs.GetValue(U("产品类别")).toString(), U("家具"));
    EXPECT_EQ(rs.GetValue(U("排序号")).toInt(), 7);

    // stock-out without a row: a row of −2; an empty quantity counts as 0
    AddToWarehouseRow(Db(), p, U("W1"), -2);
    EXPECT_DOUBLE_EQ(WarehouseRowQuantity(Db(), p, U("W1")), -2);
    // In SQL, NULL plus 4 would stay NULL, so the empty quantity has to be read as 0 before the
    // addition. The row's earlier −2 is gone: the result is 4, not 2.
    Db().Execute(U("UPDATE 产品仓库分布 SET 产品数量=NULL WHERE 仓库名称='W1'"));
    AddToWarehouseRow(Db(), p, U("W1"), 4);
    EXPECT_DOUBLE_EQ(WarehouseRowQuantity(Db(), p, U("W1")), 4);
    // The product has no row for this warehouse; reading the quantity gives 0 instead of failing.
    EXPECT_DOUBLE_EQ(WarehouseRowQuantity(Db(), p, U("门店")), 0);
}

TEST_F(StockModelTest, CountsKeepTheTotalOrAddToIt)
{
    const qlonglong p = Product(1, 2);
    // 门店数 is 1 and 仓库数 is 2, so a total of 99 is out of step on purpose: it shows whether the
    // change recomputes the total or adds to it. The NULL in 入库数 must count as 0 for the 5 to
    // arrive.
    Db().Execute(U("UPDATE 产品 SET 库存数=99, 入库数=NULL WHERE 产品编码=?"), {p});
    CountChange c;
    c.warehouse = 5;
    c.stockIn = 5;
    ASSERT_TRUE(ChangeProductCounts(Db(), p, c));
    EXPECT_DOUBLE_EQ(Num(p, "仓库数"), 7);
    EXPECT_DOUBLE_EQ(Num(p, "入库数"), 5);
    EXPECT_DOUBLE_EQ(Num(p, "库存数"), 8); // 仓库数 + 门店数, whatever it was before

    // Out of step again, now for the other rule: AddSigned moves the stored total by the signed
    // change, 99 − 2 = 97, and does not recompute it from the two counts.
    Db().Execute(U("UPDATE 产品 SET 库存数=99 WHERE 产品编码=?"), {p});
    CountChange back;
    back.warehouse = -2;
    back.stockOut = -1;
    ASSERT_TRUE(ChangeProductCounts(Db(), p, back, TotalRule::AddSigned));
    EXPECT_DOUBLE_EQ(Num(p, "库存数"), 97);
    // A cumulative count may fall below zero; it is not held at 0.
    EXPECT_DOUBLE_EQ(Num(p, "出库数"), -1);
    // No product has this code, and the caller learns it from the return value.
    EXPECT_FALSE(ChangeProductCounts(Db(), 4711, c));
}

TEST_F(StockModelTest, TradeMovementsMoveTheCountOfTheirWarehouseKind)
{
    // The sign of qty gives the direction: −2 lowers the warehouse count by 2 but raises stockOut
    // by a positive 2. Without cumulative the count still moves, while stockIn and stockOut stay
    // 0. 门店 moves the store count alone, 现进现出 moves nothing, and another name such as 其他 is
    // treated as a warehouse.
    struct Case {
        const char* warehouse;
        double qty;
        bool cumulative;
        double store, warehouse_, in, out;
    } cases[] = {
        {"门店", 3, true, 3, 0, 0, 0},    {"现进现出", 3, true, 0, 0, 0, 0}, {"W1", 3, true, 0, 3, 3, 0},
        {"W1", -2, true, 0, -2, 0, 2},    {"W1", -2, false, 0, -2, 0, 0},   {"其他", 1, true, 0, 1, 1, 0},
    };
    for (const Case& k : cases) {
        const CountChange c = TradeCountChange(U(k.warehouse), k.qty, k.cumulative);
        EXPECT_EQ(c.store, k.store) << k.warehouse;
        EXPECT_EQ(c.warehouse, k.warehouse_) << k.warehouse;
        EXPECT_EQ(c.stockIn, k.in) << k.warehouse;
        EXPECT_EQ(c.stockOut, k.out) << k.warehouse;
    }
    // The second argument is the code used for 门店. W1 has its own code, so the 002 passed with it
    // is not used, and 现进现出 has the fixed code 000.
    EXPECT_EQ(MovementWarehouseCode(U("门店"), U("002")), U("002"));
    EXPECT_EQ(MovementWarehouseCode(U("W1"), U("002")), U("001"));
    EXPECT_EQ(MovementWarehouseCode(U("现进现出"), QString()), U("000"));
}

TEST(StockUnitNumbers, AppendAndRemove)
{
    // With in set, number is appended to the list, otherwise removed from it. Both directions also
    // tidy the list: empty entries, outer commas and trailing blanks disappear. A removal may name
    // several numbers in another order than the list's, and a number that is not there changes
    // nothing.
    struct Case {
        const char* list;
        const char* number;
        bool in;
        const char* result;
    } cases[] = {
        {"A1,A2,A3", "A2", false, "A1,A3"},
        {"A1,A3", "A4", true, "A1,A3,A4"},
        {"A1,A3", "A1", true, "A1,A3"},
        {"A1,A3", "", true, "A1,A3"},
        {"AB", "A", true, "AB"}, // a substring test
        {",A1,", "A2", true, "A1,A2"},
        {"", "A2", true, "A2"},
        {"A1,A2,A3", "A3,A1", false, "A2"},
        {"A1,A1,A2", "A1", false, "A1,A2"}, // once each
        {",A1,,A2,  ", "", false, "A1,A2"},
        {"", "A1", false, ""},
        {"A1", "A9", false, "A1"},
    };
    for (const Case& k : cases) {
        const QString got = k.in ? AppendUnitNumber(U(k.list), U(k.number)) : RemoveUnitNumbers(U(k.list), U(k.number));
        EXPECT_EQ(got, U(k.result)) << k.list << (k.in ? " + " : " - ") << k.number;
    }
    // The receipt variant does not look for the number first: A1 is added a second time, where
    // AppendUnitNumber would leave the list as it is.
    EXPECT_EQ(AppendUnitNumberReceipt(U("A1,A2"), U("A1")), U("A1,A2,A1"));
    EXPECT_EQ(AppendUnitNumberReceipt(U(""), U("B")), U("B"));
}

TEST(StockUnitNumbers, TheFiftyByteCutNeverSplitsACharacter)
{
    // 24 characters of two bytes each, then one more: 48 + "," + 2 bytes would be 51
    const QString list = QString(24, QChar(0x6905));
    // The new character would need bytes 50 and 51, so it is dropped whole. The comma before it
    // still fits and stays at the end, which makes 49 bytes.
    const QString got = AppendUnitNumber(list, U("桌"));
    EXPECT_EQ(Gbk::ByteLength(got), 49);
    EXPECT_EQ(got, list + U(","));
    // The limit holds on removal too: 30 characters are 60 bytes, and they are cut though no
    // number is taken out.
    EXPECT_LE(Gbk::ByteLength(RemoveUnitNumbers(QString(30, QChar(0x6905)), U(""))), 50);
    // 25 characters fill the 50 bytes exactly, so the comma and the new number are both lost and
    // the list comes back unchanged.
    EXPECT_EQ(AppendUnitNumberReceipt(QString(25, QChar(0x6905)), U("x")), QString(25, QChar(0x6905)));
}

TEST(StockUnits, RatiosToTheBaseUnit)
{
    // Both factors count base units: one 箱 is 100 个, not 100 盒, so 2 箱 are 200.
    const UnitSystem u{U("个"), U("盒"), U("箱"), 10, 100};
    EXPECT_DOUBLE_EQ(ToBaseUnits(2, U("盒"), u), 20);
    EXPECT_DOUBLE_EQ(ToBaseUnits(2, U("箱"), u), 200);
    EXPECT_DOUBLE_EQ(ToBaseUnits(2, U("个"), u), 2);
    EXPECT_DOUBLE_EQ(ToBaseUnits(2, U(""), u), 2);
    // A unit the product does not know is taken as the base unit, like the empty one above.
    EXPECT_DOUBLE_EQ(ToBaseUnits(2, U("吨"), u), 2);
    // A price goes the other way from a quantity and is divided by the factor: 50 / 100 = 0.5.
    EXPECT_DOUBLE_EQ(PriceInBaseUnit(50, U("箱"), u), 0.5);
    // a zero or empty factor means no conversion
    const UnitSystem z{U("个"), U("盒"), U("箱"), 0, 0};
    EXPECT_DOUBLE_EQ(ToBaseUnits(2, U("盒"), z), 2);
    EXPECT_DOUBLE_EQ(ToBaseUnits(2, U("箱"), z), 2);
}

TEST(StockNumbers, TextsAndValues)
{
    EXPECT_DOUBLE_EQ(Atof(U("12.5kg")), 12.5);
    EXPECT_DOUBLE_EQ(Atof(U("")), 0);
    EXPECT_DOUBLE_EQ(Atof(U("abc")), 0);
    EXPECT_DOUBLE_EQ(NumberOf(QVariant()), 0);
    EXPECT_EQ(TrimNumber(3), U("3"));
    EXPECT_EQ(TrimNumber(2.5), U("2.5"));
    // Whole quantities are written without decimals, others with six; TrimNumber drops the
    // trailing zeros instead.
    EXPECT_EQ(FormatQuantity(3), U("3"));
    EXPECT_EQ(FormatQuantity(9.5), U("9.500000"));
}

TEST(StockPieces, Breakdown)
{
    Pieces p = ParsePieces(U("3+2.5+4"));
    EXPECT_TRUE(p.ok);
    EXPECT_EQ(p.count, 3);
    EXPECT_EQ(p.QtyText(), U("9.500000"));
    EXPECT_EQ(p.remark, U("3件：3+2.5+4"));

    // One plus at the end is allowed and adds no piece, but the remark keeps the text as typed.
    p = ParsePieces(U("3+2+"));
    EXPECT_EQ(p.count, 2);
    EXPECT_EQ(p.QtyText(), U("5"));
    EXPECT_EQ(p.remark, U("2件：3+2+"));

    // The second plus is taken as part of the next piece, which is why the message names +4.
    p = ParsePieces(U("3++4"));
    EXPECT_FALSE(p.ok);
    EXPECT_EQ(BadPieceText(p.badToken), U("+4有非法数字！"));

    p = ParsePieces(U(""));
    EXPECT_EQ(p.count, 0);
    EXPECT_EQ(p.QtyText(), U("0"));
    EXPECT_EQ(p.remark, U("0件："));
    EXPECT_FALSE(ParsePieces(U("2+x")).ok);
    EXPECT_FALSE(ParsePieces(U("-")).ok);
}

TEST_F(StockModelTest, MovementRowCarriesItsFields)
{
    const qlonglong p = Product();
    MovementRow r;
    r.date = U("2026-03-04");
    r.productCode = p;
    r.name = U("椅子");
    r.qty = 4;
    r.unit = U("个");
    r.reason = Reason::PurchaseReturn;
    r.remark = Reason::PurchaseReturnRemark;
    r.direction = kOut;
    r.warehouse = U("W1");
    r.warehouseCode = U("001");
    r.price = 12.5;
    // The returned key is the new row's 序号. billKey was left unset, so the row belongs to no bill
    // and stores 0 as 出入库单编码.
    const qlonglong key = WriteMovementRow(Db(), r);
    CRecordset rs;
    rs.Open(Db(), U("SELECT * FROM 出入库明细 WHERE 序号=?"), {key});
    ASSERT_FALSE(rs.IsEOF());
    EXPECT_EQ(rs.GetValue(U("出入库单编码")).toInt(), 0);
    EXPECT_EQ(theApp.GetFieldText(rs, U("日期")), U("2026-03-04"));
    EXPECT_EQ(rs.GetValue(U("理由")).toString(), U("退货"));
    EXPECT_EQ(rs.GetValue(U("备注")).toString(), U("退货自动减少"));
    EXPECT_EQ(rs.GetValue(U("内部调整")).toString(), U("否"));
    EXPECT_DOUBLE_EQ(rs.GetValue(U("单价")).toDouble(), 12.5);
    // The balance stays NULL, not 0, when the row is written.
    EXPECT_TRUE(rs.GetValue(U("库存余数")).isNull());
}

class StockReturnTest : public StockFixture {
protected:
    // A saved stock bill of one line of 3 箱 from W1; returns the line's 序号.
    qlonglong Bill(const QString& direction, const QString& remark)
    {
        Db().Execute(U("INSERT INTO 出入库单 (出入库, 备注) VALUES (?, ?)"), {direction, remark});
        const qlonglong bill = Db().QueryValue(U("SELECT MAX(出入库单编码) FROM 出入库单")).toLongLong();
        MovementRow r;
        r.billKey = bill;
        r.productCode = product;
        r.name = U("椅子(A1)");
        r.qty = 3;
        r.unit = U("箱");
        r.direction = direction;
        r.warehouse = U("W1");
        return WriteMovementRow(Db(), r);
    }
    QString HeaderRemark() { return Db().QueryValue(U("SELECT MAX(备注) FROM 出入库单")).toString(); }
    // Set this before calling Bill, which writes it into the line.
    qlonglong product = 0;
};

TEST_F(StockReturnTest, ReturnDeletesTheLineNotesItAndReversesTheCounts)
{
    // The first character of the direction's settings file decides whether the counts are
    // reversed: 1 does, 0 does not, even with a 1 on the second line. A missing file means
    // reversed, an empty one not reversed.
    struct Case {
        const char* direction;
        const char* settings; // nullptr: no file
        bool reversed;
    } cases[] = {
        {"入库", nullptr, true}, {"入库", "1\r\r\n1\r\r\n", true}, {"入库", "0\r\r\n1\r\r\n", false},
        {"出库", nullptr, true}, {"出库", "0\r\n", false},         {"出库", "", false},
    };
    for (const Case& k : cases) {
        product = Product(1, 10);
        Db().Execute(U("UPDATE 产品 SET 入库数=5, 出库数=5 WHERE 产品编码=?"), {product});
        // A file left by the previous round would decide this one, and the nullptr cases need it
        // absent.
        QFile::remove(m_home.File(U("入库配置.txt")));
        QFile::remove(m_home.File(U("出库配置.txt")));
        const QString dir = U(k.direction);
        if (k.settings)
            m_home.WriteBytes(dir == kIn ? U("入库配置.txt") : U("出库配置.txt"), k.settings);
        AddToWarehouseRow(Db(), product, U("W1"), 7);
        const qlonglong line = Bill(dir, U("急"));
        ASSERT_TRUE(ReturnStockBillLine(Db(), line, m_home.Dir()));
        EXPECT_EQ(Count("出入库明细", "序号>0"), 0) << k.direction;
        EXPECT_EQ(HeaderRemark(), U("急,退3箱椅子(A1)"));
        // Returning a stock-in takes the 3 out of the warehouse count (10 to 7), returning a
        // stock-out puts them back (10 to 13).
        const double sign = !k.reversed ? 0 : (dir == kIn ? -1 : 1);
        EXPECT_DOUBLE_EQ(Num(product, "仓库数"), 10 + sign * 3) << k.direction << k.settings;
        EXPECT_DOUBLE_EQ(Num(product, "库存数"), 11 + sign * 3);
        // The cumulative count of the line's own direction goes down in both cases, 5 − 3 = 2.
        EXPECT_DOUBLE_EQ(Num(product, dir == kIn ? "入库数" : "出库数"), k.reversed ? 2 : 5);
        EXPECT_DOUBLE_EQ(Num(product, "门店数"), 1);
        // The per-warehouse row keeps its 7: a return changes the product's counts but not this
        // row.
        EXPECT_DOUBLE_EQ(WarehouseRowQuantity(Db(), product, U("W1")), 7);
        EXPECT_FALSE(ReturnStockBillLine(Db(), line, m_home.Dir())); // gone
    }
}

TEST_F(StockReturnTest, ReturnRemarkIsCutToFiftyBytes)
{
    product = Product();
    // 23 characters are 46 bytes; ",退" brings them to 49, so the old remark and the start of the
    // note fit and the rest of the note is cut.
    const qlonglong line = Bill(kOut, QString(23, QChar(0x6905)));
    ASSERT_TRUE(ReturnStockBillLine(Db(), line, m_home.Dir()));
    const QString remark = HeaderRemark();
    EXPECT_LE(Gbk::ByteLength(remark), 50);
    EXPECT_TRUE(remark.startsWith(QString(23, QChar(0x6905)) + U(",退")));
}

} // namespace
