// 读采购单 and 读供应商: purchase-order lines copied onto a goods receipt, the refusals, and
// the order lines marked by the receipt's save only.
#include "PurchaseFixture.h"

#include "purchasing/ReadPurchaseOrders.h"

// Reads stored purchase orders into a receipt held in memory and checks the copied cells, the
// refusals and the moment the order lines get marked. SetUp stores three orders: one without
// lines, m_order with two, and m_other, whose document number equals the code of m_order. Both
// readers take a typed key, append to bill.m_lines and report through OrderReadResult. Reading
// leaves 进货单编码 empty in 采购明细; SaveBill fills it for the lines still on the receipt, which is why
// Mark is queried on both sides of a save.
class ReadPurchaseOrders : public PurchaseFixture {
protected:
    // The login's warehouse tables, as the screen passes them.
    static QString WarehouseName(const QString& code) { return theApp.GetWarehouseName(code); }
    void SetUp() override
    {
        PurchaseFixture::SetUp();
        m_a = Insert("产品", {{"产品类别", U("五金")}, {"产品名称", U("螺丝")}, {"单位", U("个")}, {"仓库代号", U("001")}});
        m_b = Insert("产品", {{"产品类别", U("五金")}, {"产品名称", U("螺母")}, {"单位", U("个")}, {"仓库代号", U("001")}});
        Insert("供应商", {{"供应商", U("甲")}});
        // order 2 (document number 7) and order 3 (document number 2)
        Insert("采购单", {{"日期", U("2026-12-01")}, {"单据编号", U("9")}});
        m_order = Insert("采购单", {{"日期", U("2026-12-01")}, {"单据编号", U("7")}});
        // The code of m_order serves as this order's document number, so the key "2" fits one
        // order by code and another by number.
        m_other = Insert("采购单", {{"日期", U("2026-12-01")}, {"单据编号", m_order}});
        m_l1 = AddOrderLine(m_order, m_a, U("螺丝(M4)"), QVariant(10.0), 2.5, U("甲"));
        // The null quantity is stored as NULL, the case in which a copied line must show 0 rather
        // than an empty cell.
        m_l2 = AddOrderLine(m_order, m_b, U("螺母"), QVariant(), 3.0, U("乙"));
        AddOrderLine(m_other, m_b, U("螺母"), QVariant(1.0), 3.0, U("甲"));
        SetCash(1000);
    }
    QString AddOrderLine(const QString& order, const QString& code, const QString& name, const QVariant& qty,
                         double price, const QString& supplier)
    {
        Db().Execute(U("INSERT INTO 采购明细 (采购单编码, 产品编码, 产品类别, 产品名称, 单位, 拟购数, 单价, 仓库代号, 供应商)"
                       " VALUES (?, ?, '五金', ?, '个', ?, ?, '001', ?)"),
                     {order.toLongLong(), code.toLongLong(), name, qty, price, supplier});
        // The highest 序号 belongs to the row just inserted, because nothing else writes to the
        // table in between.
        return Value(U("SELECT MAX(序号) FROM 采购明细")).toString();
    }
    QVariant Mark(const QString& line)
    {
        // A null result means no saved receipt has taken this order line yet.
        return Value(U("SELECT 进货单编码 FROM 采购明细 WHERE 序号=?"), {line.toLongLong()});
    }
    QString m_a, m_b, m_order, m_other, m_l1, m_l2;
};

TEST_F(ReadPurchaseOrders, RefusalsTable)
{
    struct Case {
        const char* key;
        bool supplier;
        const char* message;
        bool clear;
    };
    // The digits decide the path: "055" starts with 0 and is looked up by document number alone,
    // "55" is tried both ways and has its own message, and "1" finds an order that has no lines.
    // Text that is not a number is refused before any lookup, and for suppliers the part before
    // the comma is held to the same rule. Only "0" asks the screen to clear its find box.
    const Case cases[] = {
        {"", false, "请输入采购单编码!", false},
        {"12a", false, "请输入采购单编码(数字)!", false},
        {"1 OR 1=1", false, "请输入采购单编码(数字)!", false},
        {"0", false, "请输入采购单编码或单据编号", true},
        {"055", false, "采购单中没有这个单据编号！", false},
        {"55", false, "采购单中没有这个采购单编码或单据号！", false},
        {"1", false, "采购明细中没有这个采购单编码！", false},
        {"", true, "请输入采购单编码,供应商名称!", false},
        {"2 甲", true, "请输入采购单编码,供应商名称(购单编码和供应商名称之间用逗号隔开)!", false},
        {"1 OR 1=1,x", true, "请输入采购单编码(数字)!", false},
        {"x,甲", true, "请输入采购单编码(数字)!", false},
    };
    for (const Case& c : cases) {
        CPurchaseBill bill = NewBill();
        const QString key = U(c.key);
        const OrderReadResult r = c.supplier ? Purchase::ReadSupplierLines(Db(), bill, key, WarehouseName)
                                             : Purchase::ReadPurchaseOrder(Db(), bill, key, WarehouseName);
        EXPECT_FALSE(r.ok) << c.key;
        EXPECT_EQ(r.message, U(c.message)) << c.key;
        EXPECT_EQ(r.clearFind, c.clear) << c.key;
        EXPECT_TRUE(bill.m_lines.isEmpty()) << c.key;
    }
    CPurchaseBill bill = NewBill();
    // Order and key are valid here, but no line of the order names 丙, so the message repeats both
    // parts of the key.
    const OrderReadResult none = Purchase::ReadSupplierLines(Db(), bill, m_order + U(",丙"), WarehouseName);
    EXPECT_EQ(none.message, U("采购明细中没有采购单编码为") + m_order + U(",供应商名称为“丙”的可读数据！"));
    EXPECT_EQ(Count(U("采购明细"), U("进货单编码 IS NOT NULL")), 0);
}

TEST_F(ReadPurchaseOrders, ReadsAllLinesOfTheOrderByCodeBeforeDocumentNumber)
{
    CPurchaseBill bill = NewBill();
    // The document number and the credit flag are set before reading because they end up in each
    // copied line, as cells 15 and 11.
    bill.m_strDocNo = U("33");
    bill.m_bCredit = true;
    // m_order is the code of one order and the document number of the other: the code wins
    const OrderReadResult r = Purchase::ReadPurchaseOrder(Db(), bill, m_order, WarehouseName);
    ASSERT_TRUE(r.ok) << r.message.toStdString();
    ASSERT_EQ(bill.m_lines.size(), 2);
    const PurchaseLine& first = bill.m_lines[0];
    EXPECT_EQ(first.Cell(3), m_a);
    EXPECT_EQ(first.Cell(5), U("螺丝(M4)"));
    // The receipt line does not take over the order's own date, 2026-12-01.
    EXPECT_EQ(first.Cell(6), U("2026-12-14"));
    EXPECT_EQ(first.Cell(7), U("10"));
    EXPECT_EQ(first.Cell(9), U("2.5"));
    // The order stores warehouse code 001; the WarehouseName callback turns it into the name,
    // while cell 18 keeps the code.
    EXPECT_EQ(first.Cell(10), U("仓库1"));
    EXPECT_EQ(first.Cell(11), U("赊帐"));
    EXPECT_EQ(first.Cell(12), U("甲"));
    EXPECT_EQ(first.Cell(15), U("33"));
    EXPECT_EQ(first.Cell(18), U("001"));
    // 10 × 2.5 gives 25.00. The second line has quantity 0 and adds nothing, so the bill total is
    // 25 as well.
    EXPECT_EQ(first.Cell(19), U("25.00"));
    EXPECT_EQ(bill.m_lines[1].Cell(7), U("0")); // empty 拟购数
    EXPECT_EQ(bill.m_lines[1].Cell(19), U("0.00"));
    EXPECT_DOUBLE_EQ(bill.m_dTotal, 25);
    EXPECT_TRUE(Mark(m_l1).isNull()); // marked only by the save

    // a leading "0" reads by document number only: "07" is the order with number 7
    CPurchaseBill byNumber = NewBill();
    ASSERT_TRUE(Purchase::ReadPurchaseOrder(Db(), byNumber, U("0") + U("7"), WarehouseName).ok);
    EXPECT_EQ(byNumber.m_lines.size(), 2);
    // read twice: appended twice
    ASSERT_TRUE(Purchase::ReadPurchaseOrder(Db(), byNumber, m_order, WarehouseName).ok);
    EXPECT_EQ(byNumber.m_lines.size(), 4);
}

TEST_F(ReadPurchaseOrders, SupplierLinesHaveNoPriceAndLeaveTheTotal)
{
    CPurchaseBill bill = NewBill();
    bill.m_dTotal = 5;
    // The key becomes "2,甲". Order 2 has one line from 甲 and one from 乙, and the 甲 line of m_other
    // must stay out, so a single line is expected.
    const OrderReadResult r = Purchase::ReadSupplierLines(Db(), bill, m_order + U(",甲"), WarehouseName);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.find, U("甲"));
    ASSERT_EQ(bill.m_lines.size(), 1);
    EXPECT_EQ(bill.m_lines[0].Cell(9), U("0"));
    EXPECT_EQ(bill.m_lines[0].Cell(19), QString());
    // The preset 5 survives: without a price the line has an empty amount, and the total is not
    // recalculated.
    EXPECT_EQ(bill.m_dTotal, 5);
    // an apostrophe in the supplier is ordinary data
    CPurchaseBill quoted = NewBill();
    EXPECT_FALSE(Purchase::ReadSupplierLines(Db(), quoted, m_order + U(",O'Neil"), WarehouseName).ok);
}

TEST_F(ReadPurchaseOrders, SaveMarksTheCopiedLinesStillOnTheReceipt)
{
    m_nAnswer = IDYES;
    CPurchaseBill bill = NewBill();
    bill.m_bCredit = false;
    bill.m_bCash = true;
    ASSERT_TRUE(Purchase::ReadPurchaseOrder(Db(), bill, m_order, WarehouseName).ok);
    bill.m_lines.removeAt(1); // the second line deleted before saving
    // The total still includes the removed line until it is recalculated, so this has to come
    // before the save.
    Purchase::RecalcAmounts(bill);
    ASSERT_EQ(SaveBill(bill), 1);
    EXPECT_EQ(Mark(m_l1).toLongLong(), bill.m_strCode.toLongLong());
    EXPECT_TRUE(Mark(m_l2).isNull());

    // a receipt given back empty marks nothing
    CPurchaseBill empty = NewBill();
    ASSERT_TRUE(Purchase::ReadPurchaseOrder(Db(), empty, m_order, WarehouseName).ok);
    empty.m_lines.clear();
    ASSERT_EQ(SaveBill(empty), 1);
    // m_l1 already carries the code of the first receipt, so m_l2 is the line that would reveal a
    // stray mark.
    EXPECT_TRUE(Mark(m_l2).isNull());
}
