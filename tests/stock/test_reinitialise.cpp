// Reinitialisation of listed products: one per-warehouse row, at most one movement row.
#include "StockFixture.h"

#include "stock/Reinitialise.h"
#include "save/StockModel.h"

// Checks that reinitialising a product replaces its stock history with its listed count. ListRow
// builds the input as the list would give it, Move and AddToWarehouseRow lay down the old rows,
// and Rows reads the result back as text to compare. The first tests follow a single product
// through Reinitialise::Product, or a short list through Products, for positive, zero and negative
// counts and for missing rows. The last two compare whole runs: an interrupted and resumed run
// must end like an uninterrupted one, and the batched way must leave the same rows as product by
// product.
class ReinitialiseTest : public StockFixture {
protected:
    // Quantities and prices are text here. Warehouse 001 is the one the tests see as W1, and order
    // 7 and price 8.5 reappear in the rows written.
    ReinitRow ListRow(qlonglong code, const char* qty, const char* spec = "A1")
    {
        ReinitRow r;
        r.code = QString::number(code);
        r.category = U("家具");
        r.name = U("椅子");
        r.spec = U(spec);
        r.unit = U("个");
        r.order = U("7");
        r.warehouseCode = U("001");
        r.warehouseQty = U(qty);
        r.costPrice = U("8.5");
        return r;
    }
    // Writes an old row with a name, document number and header key of its own, so that a test can
    // see which of them survive the reinitialisation.
    void Move(qlonglong code, double qty, const QString& dir, const QString& reason)
    {
        StockModel::MovementRow m;
        m.date = U("2026-01-05");
        m.productCode = code;
        m.name = U("旧名");
        m.qty = qty;
        m.direction = dir;
        m.reason = reason;
        m.docNo = U("X1");
        m.billKey = 4;
        m.internal = StockModel::kYes;
        StockModel::WriteMovementRow(Db(), m);
    }
    // Fields are joined by a bar and rows by a semicolon. Sorting is by the first field asked for,
    // so that field decides the order of the expected text; no rows give an empty string.
    QString Rows(qlonglong code, const QString& table, const char* fields)
    {
        CRecordset rs;
        rs.Open(Db(), U("SELECT ") + U(fields) + U(" FROM ") + table + U(" WHERE 产品编码=? ORDER BY 1"), {code},
                adOpenStatic);
        QStringList rows;
        for (; !rs.IsEOF(); rs.MoveNext()) {
            QStringList v;
            for (int i = 0; i < rs.GetFieldCount(); ++i)
                v << theApp.GetFieldText(rs, i);
            rows << v.join(U("|"));
        }
        return rows.join(U(";"));
    }
};

TEST_F(ReinitialiseTest, PositiveCountKeepsOneRowOfEachKind)
{
    const qlonglong p = Product(3, 12);
    Move(p, 5, StockModel::kIn, U("进货增加"));
    Move(p, 2, StockModel::kOut, U("销售自动出库"));
    Move(p, 1, StockModel::kIn, StockModel::Reason::Reinitialised); // an older one goes too
    // 7 in W1 and 5 in W2 are to become one W1 row of 12.
    StockModel::AddToWarehouseRow(Db(), p, U("W1"), 7);
    StockModel::AddToWarehouseRow(Db(), p, U("W2"), 5);
    Reinitialise::Product(theApp.SaveContext(), ListRow(p, "12"), U("2026-12-31"));
    // One old row is reused and not replaced: its name 旧名 and its internal mark stay, while
    // quantity, balance, reason, date and price are set and the document number and header key are
    // cleared.
    EXPECT_EQ(Rows(p, U("出入库明细"),
                   "数量, 库存余数, 理由, 日期, 单据编号, 备注, 出入库单编码, 单价, 出入库, 产品名称, 内部调整"),
              U("12|12|重新初始化|2026-12-31|||0|8.5|入库|旧名|是"));
    EXPECT_EQ(Rows(p, U("产品仓库分布"), "仓库名称, 产品数量, 备注"), U("W1|12|重新初始化"));
    EXPECT_EQ(Num(p, "仓库数"), 12); // 产品 untouched
    EXPECT_EQ(Num(p, "门店数"), 3);
}

TEST_F(ReinitialiseTest, ZeroOrNegativeCountLeavesNoMovement)
{
    const qlonglong p = Product(0, 0);
    Move(p, 5, StockModel::kIn, U("进货增加"));
    Move(p, 9, StockModel::kIn, StockModel::Reason::Reinitialised);
    // A zero count drops the movements, including the one already marked as reinitialised, but
    // still leaves a warehouse row of 0 with the list's spec and order number.
    Reinitialise::Product(theApp.SaveContext(), ListRow(p, "0"), U("2026-12-31"));
    EXPECT_EQ(Rows(p, U("出入库明细"), "序号"), QString());
    EXPECT_EQ(Rows(p, U("产品仓库分布"), "仓库名称, 产品数量, 备注, 产品规格, 排序号"), U("W1|0|重新初始化|A1|7"));

    const qlonglong q = Product(0, -2, "桌子");
    // A negative count is kept in the warehouse row as -2 and gives no movement.
    Reinitialise::Product(theApp.SaveContext(), ListRow(q, "-2"), U("2026-12-31"));
    EXPECT_EQ(Rows(q, U("产品仓库分布"), "产品数量"), U("-2"));
    EXPECT_EQ(Rows(q, U("出入库明细"), "序号"), QString());
}

TEST_F(ReinitialiseTest, NewMovementRowForAProductWithoutMovements)
{
    const qlonglong p = Product(3, 5);
    const qlonglong hidden = Product(0, 4, "柜子");
    Move(hidden, 4, StockModel::kIn, U("进货增加"));
    int last = -1, calls = 0;
    Reinitialise::Products(theApp.SaveContext(), {ListRow(p, "5")}, U("2026-12-31"), [&](int pos) {
        last = pos;
        ++calls;
    });
    // One call for the product and one at the end, which passes 0.
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(last, 0);
    // No old row exists to take texts from, so the row is built from the list: the name becomes
    // name plus spec, 椅子A1, and W1 is found from the code 001.
    EXPECT_EQ(Rows(p, U("出入库明细"), "产品名称, 产品类别, 单位, 仓库代号, 仓库名称, 数量, 出入库"),
              U("椅子A1|家具|个|001|W1|5|入库"));
    // a product not listed is untouched
    EXPECT_EQ(Rows(hidden, U("出入库明细"), "理由"), U("进货增加"));
}

TEST_F(ReinitialiseTest, ProductGoneFromTheCatalogueKeepsItsWarehouseRows)
{
    const qlonglong p = Product(0, 5);
    StockModel::AddToWarehouseRow(Db(), p, U("W2"), 5);
    // Deleted before the run, so the product has stock rows but no catalogue row.
    Db().Execute(U("DELETE FROM 产品 WHERE 产品编码=?"), {p});
    Move(p, 2, StockModel::kOut, U("销售自动出库"));
    Reinitialise::Product(theApp.SaveContext(), ListRow(p, "5"), U("2026-12-31"));
    // Without a catalogue row the warehouse rows are left alone: W2 keeps its 5 and no W1 row
    // appears.
    EXPECT_EQ(Rows(p, U("产品仓库分布"), "仓库名称, 产品数量"), U("W2|5"));
    // The movement side still runs; the old stock-out of 2 is turned into a stock-in of 5.
    EXPECT_EQ(Rows(p, U("出入库明细"), "数量, 理由, 出入库"), U("5|重新初始化|入库"));
}

TEST_F(ReinitialiseTest, StoppedAfterTheSecondBatchAndRunAgainEndsAsOneRun)
{
    // seven listed products: batches of two give four batches
    QList<ReinitRow> rows;
    QList<qlonglong> codes;
    for (int i = 0; i < 7; ++i) {
        const qlonglong p = Product(0, i);
        codes << p;
        // Product i gets i + 1 movements, alternating in and out, so the seven differ in how many
        // rows have to go.
        for (int m = 0; m <= i; ++m)
            Move(p, 1 + m, m % 2 ? StockModel::kOut : StockModel::kIn, U("进货增加"));
        StockModel::AddToWarehouseRow(Db(), p, U("W2"), 3);
        // Products 0, 3 and 6 are listed with 0, the others with 2, 4, 8 and 10. The temporary
        // byte array lives until the end of this statement, long enough for ListRow to copy the
        // text.
        rows << ListRow(p, i % 3 ? QByteArray::number(i * 2).constData() : "0");
    }
    // Leaves out the row keys, which can differ between two runs that are otherwise equal.
    auto state = [&] {
        QString s;
        for (qlonglong p : codes)
            s += Rows(p, U("出入库明细"), "数量, 库存余数, 理由, 日期, 单价, 出入库") + U("/")
                 + Rows(p, U("产品仓库分布"), "仓库名称, 产品数量, 备注") + U("\n");
        return s;
    };
    Reinitialise::Batches batches;
    batches.products = 2;
    QString once;
    {
        CUnitOfWork all(Db()); // one uninterrupted run, then rolled back
        Reinitialise::Products(theApp.SaveContext(), rows, U("2026-12-31"), {}, batches);
        // Read inside the block, because leaving it without a commit rolls the run back.
        once = state();
    }
    const QString before = state();
    // If the run changed nothing, the comparison at the end would pass without proving anything.
    ASSERT_NE(once, before);
    EXPECT_TRUE(Reinitialise::DoneProducts(Db(), rows, U("2026-12-31")).isEmpty());

    // Throws after the second batch. What the hook finds is already stored: two batches of two
    // leave four products done.
    batches.afterBatch = [](int batch) {
        if (batch == 2)
            throw CDbException(U("停止"));
    };
    EXPECT_THROW(Reinitialise::Products(theApp.SaveContext(), rows, U("2026-12-31"), {}, batches), CDbException);
    // the first two batches are done, the rest untouched
    EXPECT_EQ(Reinitialise::DoneProducts(Db(), rows, U("2026-12-31")),
              (QSet<qlonglong>{codes[0], codes[1], codes[2], codes[3]}));
    // The untouched products still hold their i + 1 movements, 5, 6 and 7. Splitting an empty text
    // would also give one piece, but counts this high can't be mistaken for it.
    for (int i = 4; i < 7; ++i)
        EXPECT_EQ(Rows(codes[i], U("出入库明细"), "序号").split(U(";")).size(), i + 1);

    // Without the hook the second run goes to the end, passing over the four that are done.
    batches.afterBatch = {};
    int calls = 0;
    Reinitialise::Products(theApp.SaveContext(), rows, U("2026-12-31"), [&](int) { ++calls; }, batches);
    // Seven products plus the end make 8, so products that were already done are reported as
    // progress too.
    EXPECT_EQ(calls, 8); // each product and the end
    EXPECT_EQ(state(), once);
    EXPECT_EQ(Reinitialise::DoneProducts(Db(), rows, U("2026-12-31")).size(), 7);
}

TEST_F(ReinitialiseTest, BatchesLeaveTheRowsProductByProductWouldLeave)
{
    // every kind of product in one list: rows to keep and rows to drop, no rows at all, a
    // count of 0, one already done, one gone from the catalogue, texts that look like dates
    // or are empty, and a code listed twice
    const qlonglong many = Product(0, 12), none = Product(0, 5), zero = Product(0, 0), done = Product(0, 4),
                    gone = Product(0, 3), dated = Product(0, 2), twice = Product(0, 6);
    // These four have movements and rows in two warehouses; the others start without either.
    for (qlonglong p : {many, zero, gone, twice}) {
        Move(p, 5, StockModel::kIn, U("进货增加"));
        Move(p, 2, StockModel::kOut, U("销售自动出库"));
        StockModel::AddToWarehouseRow(Db(), p, U("W2"), 5);
        StockModel::AddToWarehouseRow(Db(), p, U("W1"), 1);
    }
    Db().Execute(U("DELETE FROM 产品 WHERE 产品编码=?"), {gone});
    // Reinitialised beforehand for the same date, so DoneProducts has something to report in the
    // second batch.
    Reinitialise::Product(theApp.SaveContext(), ListRow(done, "4"), U("2026-12-31"));
    // Spec and name look like dates, and category, order and price are empty: texts a bulk write
    // could convert or store as null where the single write doesn't.
    ReinitRow datedRow = ListRow(dated, "2", "2026-01-05");
    datedRow.name = U("2026-1-5");
    datedRow.category.clear();
    datedRow.order.clear();
    datedRow.costPrice.clear();
    // The repeat asks for 0 in warehouse 002. It stands fifth and the first entry third, so with
    // batches of three they fall into different batches and the repeat meets a product already
    // handled.
    ReinitRow twiceAgain = ListRow(twice, "0");
    twiceAgain.warehouseCode = U("002");
    const QList<ReinitRow> rows{ListRow(many, "12"), ListRow(none, "5"),  ListRow(twice, "6"), ListRow(zero, "0"),
                                twiceAgain,          ListRow(done, "4"),  ListRow(gone, "3"),  datedRow};
    // The type name goes in beside each value and null is spelled out, so 2 as a number, 2 as text
    // and a missing value all count as different.
    auto dump = [&] {
        QString s;
        for (const char* table : {"产品仓库分布", "出入库明细"}) {
            CRecordset rs;
            rs.Open(Db(), U("SELECT * FROM ") + U(table) + U(" ORDER BY 1"), {}, adOpenStatic);
            for (; !rs.IsEOF(); rs.MoveNext()) { // in key order; the keys themselves differ on the
                for (int i = 1; i < rs.GetFieldCount(); ++i) { // server, whose counters no rollback resets
                    const QVariant v = rs.GetValue(i);
                    s += v.isNull() ? U("null") : U(v.typeName()) + U(":") + v.toString();
                    s += U("|");
                }
                s += U("\n");
            }
        }
        return s;
    };
    QString oneByOne;
    {
        CUnitOfWork all(Db()); // the product by product way, batches of three, then rolled back
        // Steps of three, the same as the batch size below: which products count as done is asked
        // once per batch, so unequal steps could skip different rows.
        for (qsizetype first = 0; first < rows.size(); first += 3) {
            const QList<ReinitRow> part = rows.mid(first, 3);
            const QSet<qlonglong> already = Reinitialise::DoneProducts(Db(), part, U("2026-12-31"));
            for (const ReinitRow& row : part)
                if (!already.contains(row.code.toLongLong()))
                    Reinitialise::Product(theApp.SaveContext(), row, U("2026-12-31"));
        }
        oneByOne = dump();
    }
    Reinitialise::Batches batches;
    batches.products = 3;
    Reinitialise::Products(theApp.SaveContext(), rows, U("2026-12-31"), {}, batches);
    EXPECT_EQ(dump(), oneByOne);
}
