// Reading production orders into bills: the order number, the sales conversion with the
// marks its save writes, copies into orders (with door sizes), parts splits, the customer
// lookups and the looks at one line.
#include "SalesFixture.h"

#include "sales/SalesContinue.h"
#include "sales/SalesSave.h"
#include "support/TableQuestions.h"

namespace {

// Runs the bill's order reading against a test database and checks what lands in the grid, the
// deposit, the messages and the tables. A test inserts an order header first and then its lines,
// which carry the header's key; it opens a bill in one mode and puts the order number in the find
// text before the read. SetUp puts one product in the catalogue for the lines to match, and
// installs a message box hook that records each text and answers the questions. Reads append to
// the bill, so row counts build up within one bill. Tests that save call RecalcTotals between the
// read and SaveBill, then query the tables for the marks.
class OrderReadTest : public SalesFixture {
protected:
    // The base SetUp runs first because everything after it already writes to the database.
    void SetUp() override
    {
        SalesFixture::SetUp();
        Warehouses({{"001", "成品仓"}});
        // Loaded after the warehouse row is inserted, so that code 001 can come out as 成品仓 in the
        // Place cell.
        theApp.LoadWarehouseTables();
        Db().Execute(U("UPDATE 收支明细表0 SET 现金=1000, 净资产=1000, 债权=0, 债务=0 WHERE 收支类别='合计项'"));
        // 产品编号 is a comma list with a leading comma: from ",A1,B2" the conversion is expected to
        // show A1, the first entry that is not empty.
        m_sofa = Insert({{"产品类别", U("沙发")}, {"产品名称", U("三人沙发")}, {"规格型号", U("布艺")}, {"单位", U("套")},
                         {"零售价", 1280.0}, {"产品编号", U(",A1,B2")}, {"仓库代号", U("001")}, {"库存数", 10.0},
                         {"仓库数", 10.0}});
        // The hook reads m_no at each call, so a test can change its answers between two reads. An
        // entry matches as part of the question's text; an empty entry would match every question.
        SetMessageBoxHook([this](const QString& text, unsigned type) {
            m_messages << text;
            // Compared under the mask because the type may carry icon or default-button flags
            // besides the buttons.
            if ((type & MB_YESNO) != MB_YESNO)
                return int(IDOK);
            for (const QString& no : m_no)
                if (text.contains(no))
                    return int(IDNO);
            return int(IDYES);
        });
    }
    // An order with its header values; returns its 生产单编码.
    qlonglong Order(const QString& docNo, double received = 0, const QString& handler = U("王五"))
    {
        Db().Execute(U("INSERT INTO 生产单 (单据编号, 已收金额, 经手人, 客户, 完成情况) VALUES (?, ?, ?, ?, ?)"),
                     {docNo, received, handler, U("老李"), U("未下单")});
        // The highest key is the row just inserted, as long as keys ascend and nothing else
        // inserts in between. Line relies on the same rule.
        return Db().QueryValue(U("SELECT MAX(生产单编码) FROM 生产单")).toLongLong();
    }
    // A line of an order: field name → value; returns its 序号.
    qlonglong Line(qlonglong order, std::initializer_list<std::pair<const char*, QVariant>> values)
    {
        // Names, marks and parameters grow in step, starting with the order key. One pair {"数量",
        // 2.0} gives the columns 生产单编码,数量 and VALUES (?,?). The names go into the SQL text itself,
        // so they must be real column names; the values are bound.
        QStringList names{U("生产单编码")}, marks{U("?")};
        QVariantList params{order};
        for (const auto& [name, value] : values) {
            names << U(name);
            marks << U("?");
            params << value;
        }
        Db().Execute(U("INSERT INTO 生产明细 (") + names.join(U(",")) + U(") VALUES (") + marks.join(U(",")) + U(")"),
                     params);
        return Db().QueryValue(U("SELECT MAX(序号) FROM 生产明细")).toLongLong();
    }
    // 数量 and 单价 are left unset on purpose: the conversion test expects 0 and the retail price for
    // them. Passing another name keeps the product code but makes the line disagree with the
    // catalogue.
    qlonglong SofaLine(qlonglong order, const char* name = "三人沙发")
    {
        return Line(order, {{"产品编码", m_sofa.toLongLong()}, {"产品类别", U("沙发")}, {"产品名称", U(name)},
                            {"规格", U("布艺")}, {"单位", U("套")}, {"面料", U("棉")}, {"技术要求", U("加厚")},
                            {"备注", U("急")}, {"仓库代号", U("001")}, {"客户", U("老李")}});
    }
    void Read(BareBill& b, const QString& text)
    {
        b.m_strFind = text;
        b.OnReadOrder();
    }
    // Row 0 is the heading and m_nBillRows counts it, so the lines run from 1 and a bill with one
    // line has 2 rows.
    QStringList Column(BareBill& b, int field)
    {
        QStringList texts;
        for (int r = 1; r < b.m_nBillRows; ++r)
            texts << b.BillCell(r, field);
        return texts;
    }

    // The catalogue key as text, the form in which a grid cell shows it; inserts into 生产明细 convert
    // it to a number.
    QString m_sofa;
    QStringList m_no; // questions answered No
};

} // namespace

// The three orders cover a hit by key, a numeric document number that is no order's key, and a
// document number with a letter.
TEST_F(OrderReadTest, OrderNumberFindsByCodeThenByDocumentNumber)
{
    const qlonglong byCode = Order(U("X1"));
    SofaLine(byCode);
    const qlonglong byNo = Order(U("9999"));
    SofaLine(byNo);
    const qlonglong byText = Order(U("A12"));
    SofaLine(byText);
    // A leading 0 is accepted before a document number (09999 finds 9999) and before a key as
    // well. The two misses differ in wording: digits alone could be either kind, so 98765 gets the
    // message naming both, while X77 can only be a document number.
    const struct {
        QString find;
        qlonglong order;   // read order (0: none)
        const char* message;
    } cases[] = {
        {U("0") + QString::number(byCode), byCode, nullptr},
        {QString::number(byCode), byCode, nullptr},
        {U("09999"), byNo, nullptr},
        {U("A12"), byText, nullptr},
        {U("0"), 0, "请输入生产单编码或单据编号(单据编号前面请多加一个0)!"},
        {U(""), 0, "请输入生产单编码"},
        {U("98765"), 0, "生产单中没有这个生产单编码或单据编号！"},
        {U("X77"), 0, "生产单中没有这个单据编号！"},
    };
    for (const auto& c : cases) {
        // A new bill for each case, since lines of an earlier read would stay and spoil the row
        // count.
        BareBill b;
        ASSERT_TRUE(Open(b, "销售单"));
        // The hook's list runs on through the cases; without clearing it, the second refusal would
        // find more than one message.
        m_messages.clear();
        Read(b, c.find);
        if (c.order) {
            ASSERT_EQ(b.m_nBillRows, 2) << c.find.toStdString();
            EXPECT_EQ(b.BillCell(1, SalesField::OrderCode), QString::number(c.order)) << c.find.toStdString();
        } else {
            EXPECT_EQ(b.m_nBillRows, 1) << c.find.toStdString();
            ASSERT_EQ(m_messages.size(), 1) << c.find.toStdString();
            EXPECT_EQ(m_messages.front(), U(c.message));
        }
    }
    // "0" alone also clears the find box
    BareBill b;
    ASSERT_TRUE(Open(b, "销售单"));
    Read(b, U("0"));
    EXPECT_TRUE(b.m_strFind.isEmpty());
}

TEST_F(OrderReadTest, SalesConversionFillsTheLinesAndWritesOnlyWithTheSave)
{
    const qlonglong c = Order(U("77"), 500);
    const qlonglong first = SofaLine(c);
    // Same product code under an old name, so the read has to ask before it takes the line.
    const qlonglong renamed = SofaLine(c, "旧沙发");
    BareBill b;
    ASSERT_TRUE(Open(b, "销售单"));
    // Set before the read, whose lines then show 赊帐 in the Settle cell; the save writes that same
    // text as 收款记录.
    b.m_bCredit = 1;
    Read(b, QString::number(c));
    ASSERT_EQ(b.m_nBillRows, 3);
    // the renamed product was asked about and read under the catalogue's name
    ASSERT_TRUE(m_messages.join(U("|")).contains(U("订单中的产品已与产品库中的产品不符！")));
    EXPECT_EQ(Column(b, SalesField::Name), QStringList({U("三人沙发"), U("三人沙发")}));
    // The line links to the sales bill's own code, not to the order; the order's key goes into
    // OrderCode.
    EXPECT_EQ(b.BillCell(1, SalesField::Link), b.m_strBillCode);
    EXPECT_EQ(b.BillCell(1, SalesField::Code), m_sofa);
    EXPECT_EQ(b.BillCell(1, SalesField::Price), U("1280")); // empty 单价: the 零售价
    EXPECT_EQ(b.BillCell(1, SalesField::Qty), U("0"));    // empty 数量
    // The remark is the order key in brackets followed by 面料, 技术要求 and 备注 joined with spaces. For
    // key 1 it reads "[1]棉 加厚 急".
    EXPECT_EQ(b.BillCell(1, SalesField::Remark), QString::asprintf("[%lld]", c) + U("棉 加厚 急"));
    EXPECT_EQ(b.BillCell(1, SalesField::OrderCode), QString::number(c));
    EXPECT_EQ(b.BillCell(1, SalesField::Employee), U("王五"));
    EXPECT_EQ(b.BillCell(1, SalesField::ProductNo), U("A1"));
    EXPECT_EQ(b.BillCell(1, SalesField::Customer), U("老李"));
    EXPECT_EQ(b.BillCell(1, SalesField::Place), U("成品仓"));
    EXPECT_EQ(b.BillCell(1, SalesField::Settle), U("赊帐"));
    EXPECT_EQ(b.BillCell(1, SalesField::Date), b.m_strBillDate);
    EXPECT_EQ(b.m_dDeposit, 500.0);

    // nothing reached the database yet
    const QString headRemark = U("SELECT 备注 FROM 销货单 WHERE 销货单编码=?");
    EXPECT_TRUE(Db().QueryValue(headRemark, {b.m_strBillCode.toLongLong()}).toString().isEmpty());
    EXPECT_EQ(Count(U("SELECT COUNT(*) FROM 生产明细 WHERE 收款记录 IS NOT NULL")), 0);

    // a second read asks first: No keeps the bill, Yes appends the lines again
    m_messages.clear();
    m_no = QStringList{U("这个生产单已经读入")};
    Read(b, QString::number(c));
    EXPECT_EQ(b.m_nBillRows, 3);
    ASSERT_FALSE(m_messages.isEmpty());
    EXPECT_EQ(m_messages.front(), U("这个生产单已经读入，还要再读入吗？"));
    m_no.clear();
    Read(b, QString::number(c));
    EXPECT_EQ(b.m_nBillRows, 5);
    // The second read's copies are rows 3 and 4. Deleting from the bottom keeps the other index
    // valid; after deleting row 3 first, row 4 would no longer exist.
    b.m_gridBill->ChooseRow(4, 1);
    b.OnDelete();
    b.m_gridBill->ChooseRow(3, 1);
    b.OnDelete();

    // the save writes the header mark and the read lines' 收款记录
    b.RecalcTotals();
    ASSERT_EQ(SalesContinue::SaveBill(b), 1) << m_messages.join(U("|")).toStdString();
    // Compared by its start, because the header remark may hold more text after the bracketed key.
    EXPECT_TRUE(Db().QueryValue(headRemark, {b.m_strBillCode.toLongLong()})
                    .toString()
                    .startsWith(QString::asprintf("[%lld]", c)));
    for (qlonglong key : {first, renamed})
        EXPECT_EQ(Db().QueryValue(U("SELECT 收款记录 FROM 生产明细 WHERE 序号=?"), {key}).toString(), U("赊帐"));
}

// The second name differs from the catalogue only in letter case and must still match. The product
// has no 规格型号 and the lines no 规格, so two missing specifications must count as equal too.
TEST_F(OrderReadTest, LinesFindTheirProductsAsTheCatalogueComparesNames)
{
    const QString plain = Insert({{"产品名称", U("Sofa X")}, {"单位", U("套")}, {"零售价", 99.0}, {"产品编号", U(",C3")}});
    const qlonglong c = Order(U("78"));
    const struct {
        const char* name; // the line's 产品名称 (its 规格 left empty; the product has no 规格型号)
    } cases[] = {{"Sofa X"}, {"SOFA x"}};
    for (const auto& k : cases)
        Line(c, {{"产品编码", plain.toLongLong()}, {"产品名称", U(k.name)}, {"单位", U("套")}});
    BareBill b;
    ASSERT_TRUE(Open(b, "销售单"));
    Read(b, QString::number(c));
    // The hook would answer Yes to a mismatch question and the read would go on, so the messages
    // have to be searched to prove that none was asked.
    EXPECT_FALSE(m_messages.join(U("|")).contains(U("不符"))) << m_messages.join(U("|")).toStdString();
    ASSERT_EQ(b.m_nBillRows, 3);
    // A line that matches keeps its own spelling; the catalogue's name replaces it only after a
    // mismatch answered Yes, as with 旧沙发.
    EXPECT_EQ(Column(b, SalesField::Name), QStringList({U("Sofa X"), U("SOFA x")}));
    EXPECT_EQ(Column(b, SalesField::Price), QStringList({U("99"), U("99")}));
    EXPECT_EQ(Column(b, SalesField::ProductNo), QStringList({U("C3"), U("C3")}));
}

TEST_F(OrderReadTest, MismatchAnsweredNoSkipsAndDepositCountsInEveryMode)
{
    const qlonglong c = Order(U("5"), 500);
    SofaLine(c);
    SofaLine(c, "旧沙发");
    // Part of the mismatch question is enough to match. It stays in force for the whole test, so
    // the loop over the modes answers No as well.
    m_no = QStringList{U("不符")};
    BareBill sale;
    ASSERT_TRUE(Open(sale, "销售单"));
    Read(sale, QString::number(c));
    // Heading plus the matching line; the line under the old name was left out.
    EXPECT_EQ(sale.m_nBillRows, 2);

    for (const char* mode : {"销售单", "生产单", "装修单", "配件单"}) {
        BareBill b;
        ASSERT_TRUE(Open(b, mode));
        // Starts from zero so that the 500 must come from this read.
        b.m_dDeposit = 0;
        Read(b, QString::number(c));
        EXPECT_EQ(b.m_dDeposit, 500.0) << mode;
    }
    // a bill left unsaved leaves the order as it was
    EXPECT_EQ(Count(U("SELECT COUNT(*) FROM 生产明细 WHERE 收款记录 IS NOT NULL")), 0);
}

TEST_F(OrderReadTest, CopyTakesFieldsByTitleAndDropsTheProductionProgress)
{
    const qlonglong c = Order(U("8"));
    // Fills descriptive fields, which the copy must keep, together with workshops, process,
    // inspection, receipt and dates, which belong to the old order's progress and must not reach
    // the new one.
    const qlonglong first =
        Line(c, {{"产品编码", m_sofa.toLongLong()}, {"产品名称", U("三人沙发")}, {"规格", U("布艺")}, {"数量", 2.0},
                 {"颜色", U("红")}, {"面料", U("棉")}, {"备注", U("b")}, {"交货日期", U("2026-12-20")},
                 {"车间1", U("甲")}, {"车间5", U("戊")}, {"工序", U("裁")}, {"检验记录", U("合格")},
                 {"收款记录", U("现金")}, {"验收人", U("丙")}, {"主产品编码", U("9")}, {"客户", U("老李")},
                 {"尺寸", U("900*2100")}, {"入库日期", U("2026-12-01")}, {"下单日期", U("2026-11-01")},
                 {"实交日期", U("2026-12-02")}, {"验收日期", U("2026-12-03")}});
    // The name disagrees with the product behind the code. A copy is expected to keep 门 as
    // written, where a sales conversion would put the catalogue's name in its place.
    Line(c, {{"产品编码", m_sofa.toLongLong()}, {"产品名称", U("门")}});
    BareBill b;
    ASSERT_TRUE(Open(b, "生产单"));
    // The customer held by the bill takes precedence over the line's own 老李.
    b.m_held.recordedCustomer = U("新客户");
    Read(b, QString::number(c));
    ASSERT_EQ(b.m_nBillRows, 3);
    EXPECT_TRUE(b.BillCell(1, 1).isEmpty());
    EXPECT_EQ(b.BillCell(1, OrderField::Name), U("三人沙发"));
    EXPECT_EQ(b.BillCell(1, OrderField::Color), U("红"));
    EXPECT_EQ(b.BillCell(1, OrderField::Fabric), U("棉"));
    EXPECT_EQ(b.BillCell(1, OrderField::Size), U("900*2100"));
    EXPECT_EQ(b.BillCell(1, OrderField::State), U("未下单"));
    EXPECT_EQ(b.BillCell(1, OrderField::Date), b.m_strBillDate);
    // The old 现金 gives way to a single space, not to an empty text, so this cell cannot join the
    // emptiness check below.
    EXPECT_EQ(b.BillCell(1, OrderField::Receipt), U(" "));
    EXPECT_EQ(b.BillCell(1, OrderField::Customer), U("新客户"));
    for (int k : {14, 15, 19, 20, 21, 27, 28, 30, 31, 32, 34})
        EXPECT_TRUE(b.BillCell(1, k).isEmpty()) << k;
    EXPECT_EQ(b.BillCell(2, OrderField::Name), U("门"));

    // a decoration order takes the first line's door sizes, or says there are none
    BareBill d;
    ASSERT_TRUE(Open(d, "装修单"));
    m_messages.clear();
    Read(d, QString::number(c));
    EXPECT_EQ(d.m_nBillRows, 3);
    ASSERT_FALSE(m_messages.isEmpty());
    // The last message is taken because others may come before it. Missing door sizes do not stop
    // the read: both lines are on the bill.
    EXPECT_EQ(m_messages.back(), U("门窗尺寸中没有这个生产明细序号！"));
    // Both sizes hang on the order's first line through 生产明细序号, which is why that line's key was
    // kept.
    for (const char* kind : {"单包", "双包"})
        Db().Execute(U("INSERT INTO 门窗尺寸 (生产明细序号, 名称, 样式, 洞口宽, 行数) VALUES (?, ?, ?, ?, ?)"),
                     {first, U("门"), U(kind), 900, 2});
    BareBill d2;
    ASSERT_TRUE(Open(d2, "装修单"));
    Read(d2, QString::number(c));
    ASSERT_EQ(d2.m_nDoorRows, 3);
    // Door columns go by number here: 5 holds 名称, 6 样式, 11 洞口宽 and 26 行数. Rows follow the order of
    // insertion, so 双包 is row 2.
    EXPECT_EQ(d2.DoorCell(1, 5), U("门"));
    EXPECT_EQ(d2.DoorCell(2, 6), U("双包"));
    EXPECT_EQ(d2.DoorCell(1, 11), U("900"));
    EXPECT_EQ(d2.DoorCell(1, 26), U("2"));
    EXPECT_TRUE(d2.DoorCell(1, 1).isEmpty());
}

// Reading does not change the order, so the same one serves both the Yes pass and the No pass.
TEST_F(OrderReadTest, PartsSplitGivesOneRowPerPartWhenAnsweredYes)
{
    const QString big = Insert({{"产品名称", U("组合柜")}, {"规格型号", U("大")}, {"单位", U("套")}});
    QStringList parts;
    // The order line's 数量 is 1, so each part's quantity is expected just as the split table gives
    // it: 2, 4 and 1.
    const struct {
        const char* name;
        double qty;
    } defs[] = {{"门板", 2}, {"侧板", 4}, {"顶板", 1}};
    for (const auto& p : defs) {
        const QString code = Insert({{"产品类别", U("板材")}, {"产品名称", U(p.name)}, {"规格型号", U("18mm")},
                                     {"单位", U("块")}});
        parts << code;
        Db().Execute(U("INSERT INTO 产品拆分表 (大产品编码, 小产品编码, 数量) VALUES (?, ?, ?)"),
                     {big.toLongLong(), code.toLongLong(), p.qty});
    }
    const qlonglong c = Order(U("9"));
    Line(c, {{"产品编码", big.toLongLong()}, {"产品类别", U("柜")}, {"产品名称", U("组合柜")}, {"规格", U("大")},
             {"数量", 1.0}, {"单位", U("套")}, {"客户", U("老李")}, {"车间2", U("乙")}});
    for (bool yes : {true, false}) {
        m_no = yes ? QStringList{} : QStringList{U("是否拆开下单？")};
        BareBill b;
        ASSERT_TRUE(Open(b, "配件单"));
        Read(b, QString::number(c));
        if (!yes) {
            ASSERT_EQ(b.m_nBillRows, 2);
            EXPECT_EQ(b.BillCell(1, OrderField::Name), U("组合柜"));
            // A line left whole names itself as its main product; split rows carry the big
            // product's code there, which ties the parts back to it.
            EXPECT_EQ(b.BillCell(1, OrderField::MainCode), big);
            continue;
        }
        ASSERT_EQ(b.m_nBillRows, 4);
        EXPECT_EQ(Column(b, OrderField::Code), parts);
        EXPECT_EQ(Column(b, OrderField::Name), QStringList({U("门板"), U("侧板"), U("顶板")}));
        EXPECT_EQ(Column(b, OrderField::Qty), QStringList({U("2"), U("4"), U("1")}));
        EXPECT_EQ(Column(b, OrderField::MainCode), QStringList({big, big, big}));
        // Specification comes from each part's catalogue entry (18mm, not the cabinet's 大), while
        // the customer comes from the order line.
        EXPECT_EQ(Column(b, OrderField::Spec), QStringList({U("18mm"), U("18mm"), U("18mm")}));
        EXPECT_EQ(Column(b, OrderField::Customer), QStringList({U("老李"), U("老李"), U("老李")}));
        EXPECT_EQ(Column(b, OrderField::State), QStringList({U("未下单"), U("未下单"), U("未下单")}));
        // Work is the first workshop's column, so Work + 1 is 车间2. The source line's 乙 must not
        // pass to the parts.
        EXPECT_TRUE(b.BillCell(1, OrderField::Work + 1).isEmpty());
    }
}

TEST_F(OrderReadTest, CustomerListsEditorAndLineLooks)
{
    const qlonglong c = Order(U("3"));
    SofaLine(c);
    // the combo's customer: the list's choice is read
    BareBill b;
    ASSERT_TRUE(Open(b, "销售单"));
    QList<int> modes;
    // Takes the place of the list window: it records the mode it was opened in and hands back the
    // order's key as the chosen code. Returning true counts as a choice made, and the order is
    // then read.
    b.m_pfnRunDetailList = [&](int mode, QString& name, QString& code) {
        modes << mode;
        name = U("老李");
        code = QString::number(c);
        return true;
    };
    b.OnOrderCustomerChange(U("老李"));
    EXPECT_EQ(b.m_nBillRows, 2);
    EXPECT_EQ(b.m_strOrderCustomer, U("老李"));
    b.m_strOrderCustomer = U("李");
    b.OnQueryCustomer();
    // A choice in the combo opens the list in mode 0, the query button in mode 1.
    EXPECT_EQ(modes, QList<int>({0, 1}));

    // 进销明细 opens the product's trade history; 详细 does nothing in a sales bill
    qlonglong traded = 0;
    b.m_pfnOpenTradeHistory = [&](qlonglong code) { traded = code; };
    // Row 0 is the heading, so choosing it counts as no line chosen.
    b.m_gridBill->ChooseRow(0, 1);
    m_messages.clear();
    b.OnTradeHistory();
    EXPECT_EQ(m_messages, QStringList{U("请选择要查看的行！")});
    // Row 2 exists because the query above read the same order again, with the hook answering Yes
    // to the repeat question.
    b.m_gridBill->ChooseRow(2, 1);
    b.OnTradeHistory();
    EXPECT_EQ(traded, m_sofa.toLongLong());
    bool carded = false;
    // The assignment is also the return value: if the card did open, it would raise the flag and
    // report an accepted edit.
    b.m_pfnRunLineCard = [&](PROD_LINE_TEXTS&) { return carded = true; };
    b.OnLineDetail();
    EXPECT_FALSE(carded);

    // orders: 编辑 opens the customer table, then the first customer shows; a choice in the
    // combo does nothing
    Db().Execute(U("INSERT INTO 客户 (客户名) VALUES ('赵六')"));
    Db().Execute(U("INSERT INTO 客户 (客户名) VALUES ('钱七')"));
    BareBill o;
    ASSERT_TRUE(Open(o, "生产单"));
    bool edited = false;
    o.m_pfnEditCustomers = [&] { edited = true; };
    // The comma records the failure and still gives the lambda the bool it must return.
    o.m_pfnRunDetailList = [&](int, QString&, QString&) { return ADD_FAILURE(), false; };
    o.OnOrderCustomerChange(U("钱七"));
    o.OnQueryCustomer();
    EXPECT_TRUE(edited);
    EXPECT_EQ(o.m_strOrderCustomer, U("赵六"));

    // 出入库明细 of an order line opens the stock query; the card edits the line in place
    Read(o, QString::number(c));
    ASSERT_EQ(o.m_nBillRows, 2);
    int queried = 0;
    o.m_pfnOpenStockQuery = [&](int row) { queried = row; };
    o.OnTradeHistory();
    // No row is chosen in this test; row 1 is the current line after the read.
    EXPECT_EQ(queried, 1);
    // The card receives the line's texts already filled in, and returning true writes its changes
    // back to the grid. The work array counts from 0, so work[4] lands in column Work + 4.
    o.m_pfnRunLineCard = [](PROD_LINE_TEXTS& t) {
        EXPECT_EQ(t.productName, U("三人沙发"));
        EXPECT_EQ(t.fabric, U("棉"));
        t.color = U("蓝");
        t.work[4] = U("五");
        return true;
    };
    o.OnLineDetail();
    EXPECT_EQ(o.BillCell(1, OrderField::Color), U("蓝"));
    EXPECT_EQ(o.BillCell(1, OrderField::Work + 4), U("五"));

    // a decoration order's 出入库明细 opens nothing
    BareBill d;
    ASSERT_TRUE(Open(d, "装修单"));
    d.m_pfnOpenStockQuery = [&](int) { ADD_FAILURE(); };
    d.m_pfnOpenTradeHistory = [&](qlonglong) { ADD_FAILURE(); };
    d.OnTradeHistory();
}

// First a save is broken off after its mark was written, then the same order is read into another
// bill and saved, which also shows that the failed attempt left it open for sale.
TEST_F(OrderReadTest, SaveMarksOnlyTheLinesStillOnTheBillAllOrNothing)
{
    const qlonglong a = Order(U("A"));
    const qlonglong lineA = SofaLine(a);
    const qlonglong b2 = Order(U("B"));
    const qlonglong lineB = SofaLine(b2);
    const QString headRemark = U("SELECT 备注 FROM 销货单 WHERE 销货单编码=?");
    const QString received = U("SELECT 收款记录 FROM 生产明细 WHERE 序号=?");

    // a save that fails part-way leaves the order lines unmarked
    BareBill failed;
    ASSERT_TRUE(Open(failed, "销售单"));
    failed.m_bCredit = 0;
    Read(failed, QString::number(a));
    failed.SetBillCell(1, SalesField::Settle, U("现金"));
    failed.RecalcTotals();
    // (the failure comes after the order line was marked, inside the save)
    bool thrown = false;
    // Runs during the save's writes and throws at the first call that finds the line marked. The
    // flag limits it to one throw and later proves that the failure came after the mark; without
    // it, an earlier failure would pass the test too.
    SalesSave::SetWriteProbe([&] {
        if (!thrown && !Db().QueryValue(received, {lineA}).isNull()) {
            thrown = true;
            throw CDbException(U("磁盘已满"));
        }
    });
    EXPECT_EQ(SalesContinue::SaveBill(failed), 0);
    // Removed before anything else is saved: the probe refers to local variables and would
    // otherwise outlive them.
    SalesSave::SetWriteProbe({});
    EXPECT_TRUE(thrown);
    EXPECT_TRUE(Db().QueryValue(received, {lineA}).isNull());

    // the order read last whose lines stay on the bill marks the header
    BareBill bill;
    ASSERT_TRUE(Open(bill, "销售单"));
    bill.m_bCredit = 0;
    Read(bill, QString::number(a));
    // Order B is read last but loses its line below, so the header mark must fall back to order A.
    Read(bill, QString::number(b2));
    ASSERT_EQ(bill.m_nBillRows, 3);
    bill.m_gridBill->ChooseRow(2, 1);
    bill.OnDelete();
    // The Settle text is what the save copies into 收款记录, so 现金 is expected there for line A.
    for (int r = 1; r < bill.m_nBillRows; ++r)
        bill.SetBillCell(r, SalesField::Settle, U("现金"));
    bill.RecalcTotals();
    ASSERT_EQ(SalesContinue::SaveBill(bill), 1) << m_messages.join(U("|")).toStdString();
    EXPECT_TRUE(Db().QueryValue(headRemark, {bill.m_strBillCode.toLongLong()})
                    .toString()
                    .startsWith(QString::asprintf("[%lld]", a)));
    EXPECT_EQ(Db().QueryValue(received, {lineA}).toString(), U("现金"));
    EXPECT_TRUE(Db().QueryValue(received, {lineB}).isNull());
}

TEST_F(OrderReadTest, ASoldOrderIsNeverSoldAgainNorItsAdvanceTakenTwice)
{
    // An advance of 50 against five lines of 100 each, so one sale can take the whole advance.
    const qlonglong c = Order(U("S1"), 50);
    for (int i = 0; i < 5; ++i)
        Line(c, {{"产品编码", m_sofa.toLongLong()}, {"产品类别", U("沙发")}, {"产品名称", U("三人沙发")},
                 {"规格", U("布艺")}, {"单位", U("套")}, {"数量", 1.0}, {"单价", 100.0}, {"仓库代号", U("001")},
                 {"客户", U("老李")}});
    // Counts the ledger entries that deduct an advance; the count must stay at 1 through every
    // later attempt.
    const QString deducted = U("SELECT COUNT(*) FROM 收支明细表 WHERE 备注 LIKE '扣除预收款%'");
    // One complete cash sale that also reduces stock. It returns SaveBill's result: 1 when saved,
    // 0 when not.
    const auto sell = [&](BareBill& b) {
        b.m_bCredit = 0;
        b.m_bReduceStock = 1;
        Read(b, QString::number(c));
        b.RecalcTotals();
        return SalesContinue::SaveBill(b);
    };
    // two workstations read the order before either saves
    BareBill first, second;
    ASSERT_TRUE(Open(first, "销售单"));
    ASSERT_TRUE(Open(second, "销售单"));
    second.m_bCredit = 0;
    // Read by hand instead of through sell, because the save must come after the first bill's.
    // That way the refusal has to come from the save, since the order was still open when it was
    // read.
    Read(second, QString::number(c));
    ASSERT_EQ(second.m_nBillRows, 6);
    ASSERT_EQ(sell(first), 1) << m_messages.join(U("|")).toStdString();
    EXPECT_EQ(first.m_dDeposit, 50.0);
    EXPECT_EQ(Count(deducted), 1);
    const QString stock = U("SELECT 库存数 + 仓库数 FROM 产品 WHERE 产品编码=?");
    // Taken after the first sale as the baseline for the refused one. Both stock fields are
    // summed, so a change to either one shows.
    const double before = Db().QueryValue(stock, {m_sofa}).toDouble();
    const int sold = Count(U("SELECT COUNT(*) FROM 销货明细"));

    // the late save is refused and writes nothing
    m_messages.clear();
    // Same stock setting as the first sale, so an unchanged stock is due to the refusal and not to
    // a switched-off reduction.
    second.m_bReduceStock = 1;
    second.RecalcTotals();
    EXPECT_EQ(SalesContinue::SaveBill(second), 0);
    EXPECT_TRUE(m_messages.join(U("|")).contains(U("已经销售过，不能再次销售！"))) << m_messages.join(U("|")).toStdString();
    EXPECT_EQ(Count(deducted), 1);
    EXPECT_EQ(Db().QueryValue(stock, {m_sofa}).toDouble(), before);
    EXPECT_EQ(Count(U("SELECT COUNT(*) FROM 销货明细")), sold);

    // a new read of the sold order is refused: no lines, no deposit
    BareBill again;
    ASSERT_TRUE(Open(again, "销售单"));
    m_messages.clear();
    Read(again, QString::number(c));
    EXPECT_EQ(again.m_nBillRows, 1);
    EXPECT_EQ(again.m_dDeposit, 0.0);
    ASSERT_FALSE(m_messages.isEmpty());
    EXPECT_EQ(m_messages.front(), U("这个生产单已经销售过，不能再读入！"));

    // an order partly sold gives only its open lines, without the advance taken before
    const qlonglong open = Line(c, {{"产品编码", m_sofa.toLongLong()}, {"产品类别", U("沙发")},
                                    {"产品名称", U("三人沙发")}, {"规格", U("布艺")}, {"单位", U("套")},
                                    {"数量", 1.0}, {"仓库代号", U("001")}, {"客户", U("老李")}});
    BareBill rest;
    ASSERT_TRUE(Open(rest, "销售单"));
    m_messages.clear();
    ASSERT_EQ(sell(rest), 1) << m_messages.join(U("|")).toStdString();
    // Heading plus the open line; the five sold lines are passed over without refusing the order.
    EXPECT_EQ(rest.m_nBillRows, 2);
    EXPECT_EQ(rest.m_dDeposit, 0.0);
    EXPECT_EQ(Count(deducted), 1);
    EXPECT_EQ(Db().QueryValue(U("SELECT 收款记录 FROM 生产明细 WHERE 序号=?"), {open}).toString(), U("现金"));
}

// The read asks its questions through the screen's interface and tells its refusals by its
// outcome: no message box of its own.
TEST_F(OrderReadTest, ReadingAsksThroughTheQuestionsAndShowsNoBox)
{
    const qlonglong c = Order(U("R1"));
    SofaLine(c);
    BareBill b;
    ASSERT_TRUE(Open(b, "销售单"));
    m_messages.clear();
    // Records the questions asked and answers them from its list, which shows that the read puts
    // them to this object and not to a message box.
    CTableQuestions ask;
    b.m_strFind = QString::number(c);
    // Saved means here that the read went through; nothing is written to the order.
    EXPECT_EQ(b.ReadOrder(ask), SaveStatus::Saved);
    EXPECT_EQ(b.m_nBillRows, 2);
    ask.answers = {IDNO};
    // A question answered No ends as Stopped, apart from Refused, which carries a message for the
    // screen to show. In both cases the bill keeps its rows.
    EXPECT_EQ(b.ReadOrder(ask), SaveStatus::Stopped);
    // Exactly one entry: the first read had nothing to ask.
    EXPECT_EQ(ask.asked, QStringList{U("这个生产单已经读入，还要再读入吗？")});
    EXPECT_EQ(b.m_nBillRows, 2);
    b.m_strFind = U("98765");
    const CSaveOutcome refused = b.ReadOrder(ask);
    EXPECT_EQ(refused, SaveStatus::Refused);
    EXPECT_EQ(refused.message, U("生产单中没有这个生产单编码或单据编号！"));
    EXPECT_EQ(b.m_nBillRows, 2);
    EXPECT_TRUE(m_messages.isEmpty()) << m_messages.join(U("|")).toStdString();
}
