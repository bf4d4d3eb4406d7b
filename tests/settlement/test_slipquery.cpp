// The bill query's rules: who may open a mode, the list and line queries, the month buttons
// and the rows of both grids.
#include "SettleFixture.h"

#include "core/RowStream.h"
#include "db/KeyedPages.h"
#include "settlement/SlipQuery.h"

using namespace SlipQuery;

namespace {
// Looks up a mode that must exist. An unknown name marks the test as failed but still returns a
// default ModeInfo, since ASSERT can't be used in a function that returns a value.
ModeInfo Mode(const char* mode)
{
    ModeInfo info;
    EXPECT_TRUE(ModeOf(QString::fromUtf8(mode), &info)) << mode;
    return info;
}

// The leading true switches the bounds on, while a default Range leaves the dates open. Both days
// belong to the range.
Range Days(QDate from, QDate to)
{
    return Range{true, from, to};
}

// Turns slot numbers into the array of allowed warehouses; the slots not listed stay false. Slots
// count from 0, so slot 0 is warehouse 001. The index isn't checked and must stay below
// RIGHTS_WAREHOUSE_SLOTS.
std::array<bool, RIGHTS_WAREHOUSE_SLOTS> Slots(std::initializer_list<int> on)
{
    std::array<bool, RIGHTS_WAREHOUSE_SLOTS> a{};
    for (int i : on)
        a[i] = true;
    return a;
}
} // namespace

class SlipQueryTest : public SettleFixture {
protected:
    // Adds warehouses 001 to n. The application's tables are loaded again afterwards, as the new
    // rows went straight into the database.
    void Warehouses(int n)
    {
        for (int i = 1; i <= n; ++i)
            Db().Execute(U("INSERT INTO 仓库 (仓库代号, 仓库名称) VALUES (?, ?)"),
                         {QString::asprintf("%03d", i), U("仓库") + QString::number(i)});
        theApp.LoadWarehouseTables();
    }
    // Runs a query with its bound values and returns one column, whichever is named, in the order
    // of the rows. Comparing the list therefore checks the order as well as the contents.
    QStringList Codes(const SqlText& q, const char* column)
    {
        CRecordset rs;
        rs.OpenReadOnly(Db(), q.sql, q.params);
        QStringList out;
        for (; !rs.IsEOF(); rs.MoveNext())
            out << rs.GetValue(U(column)).toString();
        return out;
    }
};

TEST(SlipQueryRules, OpeningNeedsTheModesRight)
{
    // The administrator needs no warehouse bit. For others the mode's own right must be there: the
    // receipt right doesn't open sales. The same receipt right without a warehouse bit is enough
    // when trading is true and refused when it is false.
    struct Case {
        const char* mode;
        int rights;
        bool trading;
        bool refused;
    } cases[] = {
        {"销售单查询", RIGHTS_ADMIN, false, false},
        {"销售单查询", RIGHT_SALES_QUERY | WarehouseBit(0), false, false},
        {"销售单查询", RIGHT_RECEIPT_QUERY | WarehouseBit(0), true, true},
        {"进货单查询", RIGHT_RECEIPT_QUERY, true, false},
        {"进货单查询", RIGHT_RECEIPT_QUERY, false, true}, // production edition: no warehouse bit
        {"外购单查询", RIGHT_PURCHASE, true, false},
        {"采购单查询", RIGHT_PURCHASE, true, false},
        {"出入库单查询", RIGHT_STOCK_QUERY, true, false},
        {"出入库单查询", RIGHT_STOCK_BILLS, true, true},
    };
    for (const Case& c : cases) {
        const QString r = OpenRefusal(Mode(c.mode), c.rights, c.trading);
        EXPECT_EQ(r, c.refused ? U("无此操作权限!") : QString()) << c.mode << " " << c.rights;
    }
    // The name is unknown, so a null target is fine here.
    EXPECT_FALSE(ModeOf(U("订单查询"), nullptr));
}

TEST_F(SlipQueryTest, QueryTexts)
{
    // Slots 0 and 2 of these three warehouses give the two placeholders of the restricted receipt
    // list.
    Warehouses(3);
    const Range range = Days(QDate(2024, 1, 1), QDate(2024, 1, 31));
    // The texts are compared exactly, double blanks included. An administrator gets 1=1 whatever
    // the slots say, while an operator with no slot gets 1=0 and so no rows instead of all of
    // them.
    struct Case {
        const char* mode;
        const char* filter;
        int rights;
        std::array<bool, RIGHTS_WAREHOUSE_SLOTS> allowed;
        int which; // 0 opening, 1 content, 2 credit, 3 date, 4 party, 5 lines of a bill
        // The modes differ in what credit means. Sales compare with <>, so an overpaid bill stays
        // listed, while receipts and outside purchases use > and drop it. Purchase orders get no
        // such condition even when this is true.
        bool credit;
        const char* sql;
        // Must equal the number of placeholders in the text. A party list with a range has three:
        // the first day, the day after the last, and the name.
        int params;
    } cases[] = {
        {"销售单查询", "", RIGHTS_ADMIN, {}, 0, false, "SELECT * FROM 销货单 WHERE 1=1 ORDER BY 销货单编码", 0},
        {"销售单查询", "张三", RIGHTS_ADMIN, {}, 0, false,
         "SELECT * FROM 销货单 WHERE 1=1 AND 客户名=? ORDER BY 销货单编码", 1},
        {"进货单查询", "", RIGHT_RECEIPT_QUERY, Slots({0, 2}), 0, false,
         "SELECT * FROM 进货单 WHERE (仓库代号=?  OR 仓库代号=? )  ORDER BY 进货单编码", 2},
        {"进货单查询", "", RIGHT_RECEIPT_QUERY, Slots({}), 0, false,
         "SELECT * FROM 进货单 WHERE 1=0 ORDER BY 进货单编码", 0},
        {"销售单查询", "", RIGHTS_ADMIN, {}, 1, true,
         "SELECT * FROM 销货单 WHERE 1=1 AND (销货日期>=? AND 销货日期<?)  AND 应收金额<>已收金额", 2},
        {"外购单查询", "", RIGHTS_ADMIN, {}, 2, true,
         "SELECT * FROM 外购单 WHERE 1=1 AND (进货日期>=? AND 进货日期<?)  AND 应付金额>已付金额 ORDER BY 进货日期, "
         "外购单编码",
         2},
        {"进货单查询", "", RIGHTS_ADMIN, {}, 3, true,
         "SELECT * FROM 进货单 WHERE 1=1 AND 应付金额>已付金额 AND (进货日期>=? AND 进货日期<?)  ORDER BY 进货日期, "
         "进货单编码",
         2},
        {"采购单查询", "", RIGHTS_ADMIN, {}, 3, true,
         "SELECT * FROM 采购单 WHERE 1=1 AND (日期>=? AND 日期<?)  ORDER BY 日期, 采购单编码", 2},
        {"销售单查询", "", RIGHTS_ADMIN, {}, 4, true,
         "SELECT * FROM 销货单 WHERE 1=1 AND (销货日期>=? AND 销货日期<?)  AND 客户名=? AND 应收金额<>已收金额 ORDER BY "
         "销货日期, 销货单编码",
         3},
        {"出入库单查询", "入库", RIGHTS_ADMIN, {}, 5, false,
         "SELECT * FROM 出入库明细 WHERE 1=1 AND 出入库=? AND 出入库单编码>0  AND 出入库单编码=?", 2},
    };
    for (const Case& c : cases) {
        const Queries q(Mode(c.mode), U(c.filter), c.rights, c.allowed);
        SqlText s;
        switch (c.which) {
        case 0: s = q.OpeningList(); break;
        case 1: s = q.ContentList(range, c.credit); break;
        case 2: s = q.CreditList(range, c.credit); break;
        case 3: s = q.DateList(range, c.credit); break;
        case 4: s = q.PartyList(range, U("王五"), c.credit); break;
        default: s = q.BillLines(U("12")); break;
        }
        EXPECT_EQ(s.sql, U(c.sql)) << c.mode << " " << c.which;
        EXPECT_EQ(s.params.size(), c.params) << c.mode << " " << c.which;
    }
}

TEST_F(SlipQueryTest, RangesIncludeTheWholeLastDayAndPartiesAreBound)
{
    Bill("销货单", 10, 0, U("O'Neil"));
    // No WHERE is needed yet, because this is the only bill. The time lies late on the last day of
    // the range, where a comparison with the bare date 2024-01-31 would lose it.
    Db().Execute(U("UPDATE 销货单 SET 销货日期='2024-01-31 18:30:00'"));
    const QString other = Bill("销货单", 10, 10, U("甲"));
    // Midnight of the next day is the first moment outside January, so this bill must be missing
    // from the list.
    Db().Execute(U("UPDATE 销货单 SET 销货日期='2024-02-01 00:00:00' WHERE 销货单编码=?"), {other.toLongLong()});
    const Queries q(Mode("销售单查询"), QString(), RIGHTS_ADMIN, {});
    const Range jan = Days(QDate(2024, 1, 1), QDate(2024, 1, 31));
    EXPECT_EQ(Codes(q.DateList(jan, false), "客户名"), QStringList({U("O'Neil")}));
    EXPECT_EQ(Codes(q.PartyList({}, U("O'Neil"), false), "客户名"), QStringList({U("O'Neil")}));
    // The whole text is bound as one name, so its quotes don't change the query and no customer
    // matches.
    EXPECT_TRUE(Codes(q.PartyList({}, U("x' OR '1'='1"), false), "客户名").isEmpty());
    const Range dec = Days(QDate(2026, 12, 1), QDate(2026, 12, 31));
    // The two earlier bills were moved to 2024, so this one is alone in December 2026. It is
    // unpaid and must survive the credit condition.
    Bill("销货单", 100, 0, U("丁"));
    EXPECT_EQ(Codes(q.DateList(dec, true), "客户名"), QStringList({U("丁")})) << q.DateList(dec, true).sql.toStdString();
    const Queries filtered(Mode("销售单查询"), U("甲"), RIGHTS_ADMIN, {});
    EXPECT_EQ(Codes(filtered.OpeningList(), "客户名"), QStringList({U("甲")}));
}

TEST_F(SlipQueryTest, OperatorWithoutWarehouseBitsListsNothing)
{
    Warehouses(2);
    Bill("销货单", 10, 0);
    // The sales right alone opens no warehouse: with every slot off the list is empty although a
    // bill exists.
    const Queries none(Mode("销售单查询"), QString(), RIGHT_SALES_QUERY, Slots({}));
    EXPECT_TRUE(Codes(none.OpeningList(), "客户名").isEmpty());
    const Queries first(Mode("销售单查询"), QString(), RIGHT_SALES_QUERY, Slots({0}));
    EXPECT_EQ(Codes(first.OpeningList(), "客户名").size(), 1); // the bill is in warehouse 001
}

TEST(SlipQueryRules, DatesMustBeRealDays)
{
    QDate d;
    // Months and days may have one digit, and 2024 is a leap year. The same day in 2023 is
    // refused, as are a two-digit year and any text after the date.
    EXPECT_TRUE(ParseDay(U("2024-2-29"), &d));
    EXPECT_EQ(d, QDate(2024, 2, 29));
    for (const char* bad : {"2023-2-29", "2024-13-1", "24-1-1", "2024-1-1' --", "abc"})
        EXPECT_FALSE(ParseDay(U(bad), &d)) << bad;
}

TEST(SlipQueryRules, MonthButtons)
{
    // Only the month of the start date counts, not its day: the next month from 2024-1-5 is
    // 2024-2-1 to 2024-2-29. The year rolls over at both ends, and the results carry no leading
    // zeros even when the input has them.
    struct Case {
        bool next;
        const char *from, *newFrom, *newTo;
    } cases[] = {
        {false, "2024-1-1", "2023-12-1", "2023-12-31"},
        {true, "2024-11-1", "2024-12-1", "2024-12-31"},
        {true, "2024-1-5", "2024-2-1", "2024-2-29"},
        {true, "2024-12-01", "2025-1-1", "2025-1-31"},
        {false, "2023-03-15", "2023-2-1", "2023-2-28"},
    };
    for (const Case& c : cases) {
        QString f, t;
        ASSERT_TRUE(c.next ? NextMonth(U(c.from), &f, &t) : PrevMonth(U(c.from), &f, &t)) << c.from;
        EXPECT_EQ(f, U(c.newFrom));
        EXPECT_EQ(t, U(c.newTo));
    }
    QString f, t;
    // A start date that can't be read returns false, so callers have to check the result before
    // using the two texts.
    EXPECT_FALSE(NextMonth(U("1.1.2024"), &f, &t));
}

TEST(SlipQueryRules, MoneyTextsAndProgress)
{
    EXPECT_EQ(MoneyText(U("7")), U("7.00"));
    EXPECT_EQ(MoneyText(U("7.5")), U("7.50"));
    EXPECT_EQ(MoneyText(U("7.25")), U("7.25"));
    // An empty amount stays empty and doesn't turn into 0.00.
    EXPECT_EQ(MoneyText(QString()), QString());
    EXPECT_EQ(ProgressValue(1), 1);
    EXPECT_EQ(ProgressValue(100), 100);
    // The progress runs from 1 to 100 and starts over at 1, never at 0: 250 is two full rounds and
    // 50.
    EXPECT_EQ(ProgressValue(101), 1);
    EXPECT_EQ(ProgressValue(250), 50);
}

TEST_F(SlipQueryTest, ListFillSkipsReservedHeadersAndSumsTheBalance)
{
    Bill("销货单", 100, 40.5);
    // The reserved header, marked 无效: the plain list leaves it out, but a search for the mark
    // finds it.
    Bill("销货单", 0, 0, U("甲"), U("无效"));
    Bill("销货单", 20, 20, U("乙"));
    Db().Execute(U("UPDATE 销货单 SET 利润=5"));
    const ModeInfo sales = Mode("销售单查询");
    const Queries q(sales, QString(), RIGHTS_ADMIN, {});
    CRecordset rs;
    rs.OpenReadOnly(Db(), q.OpeningList().sql, q.OpeningList().params);
    const ListFill fill = FillList(rs, sales);
    ASSERT_EQ(fill.Count(), 2);
    // 100 less 40.5 is 59.5, and the settled third bill adds 0. The profit is 5 + 5: all three
    // bills have 5, but the reserved one isn't counted.
    EXPECT_EQ(fill.balance, 59.5);
    EXPECT_EQ(fill.profit, 10);
    EXPECT_EQ(fill.Code(0), fill.Text(0, 0));
    EXPECT_EQ(fill.Cells(1).size(), rs.GetFieldCount());
    EXPECT_EQ(fill.Text(1, 2), U("20")); // the third bill: the reserved one is skipped
    EXPECT_EQ(fill.Text(0, 3), U("40.5"));
    // The recordset has already been read through by the fill, so the search has to start again
    // from the first row by itself.
    const ListFill found = SearchList(rs, sales, U("无效"), false);
    ASSERT_EQ(found.Count(), 1);
    EXPECT_EQ(found.Text(0, 6), U("无效"));
    EXPECT_EQ(SearchList(rs, sales, U("乙"), true).Count(), 0); // settled
}

TEST_F(SlipQueryTest, FillRowsReadInAnyOrder)
{
    // the grid asks for rows as it scrolls: forwards, backwards, from either end
    QStringList codes;
    // Each bill's amount is 10 plus its row, so a row served from the wrong place shows in the
    // text as well as in the code.
    for (int i = 0; i < 7; ++i)
        codes << Bill("销货单", 10 + i, 0);
    const ModeInfo sales = Mode("销售单查询");
    const Queries q(sales, QString(), RIGHTS_ADMIN, {});
    CRecordset rs;
    rs.OpenReadOnly(Db(), q.OpeningList().sql, q.OpeningList().params);
    const ListFill fill = FillList(rs, sales);
    ASSERT_EQ(fill.Count(), 7);
    // The order mixes jumps from end to end, single steps both ways, and rows asked for again,
    // once directly after themselves.
    for (int r : {6, 0, 5, 1, 2, 6, 3, 3, 4, 0}) {
        EXPECT_EQ(fill.Code(r), codes[r]) << r;
        EXPECT_EQ(fill.Text(r, 2), QString::number(10 + r)) << r;
    }
}

TEST_F(SlipQueryTest, SumsAreThoseOfTheShownTexts)
{
    // numbers that their texts round: the sums add what the grids show
    const QString a = Bill("销货单", 100.123456, 0.1);
    // A third has no exact decimal text, so a sum of the stored doubles could differ from a sum of
    // the shown texts.
    const QString b = Bill("销货单", 1.0 / 3, 0);
    Bill("销货单", 0.03125, 0.00005);
    // The last three arguments are quantity, price and amount. With a price the shown amount is
    // quantity x price, whatever is stored: 3 x 0.1 shows 0.30, and 7 x 1.15 shows 8.05 and not
    // 99. With price 0 the stored amount is shown.
    Line("销货明细", a, 3, 0.1, 0);
    Line("销货明细", a, 1.0 / 3, 0, 1.0 / 3);
    Line("销货明细", b, 0.03125, 2, 0);
    Line("销货明细", b, 7, 1.15, 99);
    Line("销货明细", b, 2, 0, 0.015625);
    const ModeInfo sales = Mode("销售单查询");
    const Queries q(sales, QString(), RIGHTS_ADMIN, {});
    CRecordset rs;
    rs.OpenReadOnly(Db(), q.OpeningList().sql, q.OpeningList().params);
    const ListFill list = FillList(rs, sales);
    // Adds up the shown texts again and rounds the way the fill must. The comparison is exact, so
    // a fill that summed the raw values could fail in the last digit.
    double balance = 0;
    for (int r = 0; r < list.Count(); ++r)
        balance += list.Text(r, 2).toDouble() - list.Text(r, 3).toDouble();
    EXPECT_EQ(list.balance, QString::asprintf("%.2f", balance).toDouble());

    CRecordset lines;
    lines.OpenReadOnly(Db(), U("SELECT * FROM 销货明细 ORDER BY 序号"));
    const LineLayout layout = MakeLineLayout(sales, lines, true);
    const LineFill fill = FillLines(lines, sales, layout);
    ASSERT_EQ(fill.Count(), 5);
    // columnOf leads from a field number to its grid column: field 20 is the amount and field 7
    // the quantity. The display order can move them, so a fixed column number would be wrong.
    const int amount = layout.columnOf[20], qty = layout.columnOf[7];
    EXPECT_EQ(fill.Text(0, amount), U("0.30"));
    EXPECT_EQ(fill.Text(3, amount), U("8.05"));
    double sumAmount = 0, sumQty = 0;
    for (int r = 0; r < fill.Count(); ++r) {
        sumAmount += fill.Text(r, amount).toDouble();
        sumQty += fill.Text(r, qty).toDouble();
    }
    // Line sums are rounded to four decimals, where the list's balance has two.
    EXPECT_EQ(fill.amount, QString::asprintf("%.4f", sumAmount).toDouble());
    EXPECT_EQ(fill.quantity, QString::asprintf("%.4f", sumQty).toDouble());
}

TEST_F(SlipQueryTest, LineFillFormatsAmountsAndColours)
{
    const QString c = Bill("销货单", 100, 0);
    // The stored amount 1 gives way to 2 x 12.5 = 25. The other two lines have no price and keep
    // their 7 and 7.5, so the sum is 39.5 and the quantity 4.
    Line("销货明细", c, 2, 12.5, 1);
    Line("销货明细", c, 1, 0, 7);
    Line("销货明细", c, 1, 0, 7.5);
    // Only the second line stores exactly 7, so it becomes the one cash line among credit lines.
    Db().Execute(U("UPDATE 销货明细 SET 结帐情况='现金' WHERE 金额=7"));
    const ModeInfo sales = Mode("销售单查询");
    const Queries q(sales, QString(), RIGHTS_ADMIN, {});
    CRecordset rs;
    const SqlText s = q.BillLines(c);
    rs.OpenReadOnly(Db(), s.sql, s.params);
    const LineLayout layout = MakeLineLayout(sales, rs, true);
    // the display order moves the amount (field 20) to column 10, left of which stand price
    // and quantity
    EXPECT_EQ(layout.fieldAt[10], 20);
    // columnOf is the inverse of fieldAt, and both must change together when the display order
    // does.
    EXPECT_EQ(layout.columnOf[20], 10);
    EXPECT_EQ(layout.width[11], 0);
    std::vector<int> progress;
    const LineFill fill = FillLines(rs, sales, layout, [&](int n) { progress.push_back(n); });
    ASSERT_EQ(fill.Count(), 3);
    const int amount = layout.columnOf[20];
    EXPECT_EQ(fill.Text(0, amount), U("25.00"));
    EXPECT_EQ(fill.Text(1, amount), U("7.00"));
    EXPECT_EQ(fill.Text(2, amount), U("7.50"));
    EXPECT_EQ(fill.Text(0, layout.columnOf[9]), U("12.50"));
    // Cells leaves out the grid's first column, so column 10 is found at index 9.
    EXPECT_EQ(fill.Cells(2).value(amount - 1), U("7.50"));
    EXPECT_EQ(fill.amount, 39.5);
    EXPECT_EQ(fill.quantity, 4);
    EXPECT_EQ(fill.Colour(0), LineColour::Credit);
    EXPECT_EQ(fill.Colour(1), LineColour::Cash);
    EXPECT_EQ(ColourOf(LineColour::Cash), QColor(204, 232, 207));
    EXPECT_EQ(ColourOf(LineColour::Credit), QColor(70, 160, 80));
    // One call per row with its running number, then a final 0 that tells the window the work is
    // over.
    EXPECT_EQ(progress, (std::vector<int>{1, 2, 3, 0}));
    EXPECT_EQ(fill.Code(0), c);
    // The key is the line's own 序号, which grows with each insert. The code is the bill's and is
    // the same for all its lines.
    EXPECT_GT(fill.Key(2), fill.Key(0));

    const LineFill search = SearchLines(rs, sales, layout, U("7"), true);
    ASSERT_EQ(search.Count(), 1); // 7.5 on credit; the cash 7 is left out
    EXPECT_EQ(search.Text(0, amount), U("7.5")); // the search shows the stored texts
}

// A long list is walked beside the window and its rows read by their keys when shown: the
// walk keeps the rows, sums and colours the fills of a recordset keep, and the rows read
// by their keys show the same texts.
TEST_F(SlipQueryTest, WalkedListsAreTheFillsOfTheirRows)
{
    const QString a = Bill("销货单", 100.123456, 0.1, U("甲"));
    const QString b = Bill("销货单", 1.0 / 3, 0, U("乙"), U("无效"));
    const QString c = Bill("销货单", 20, 20, U("丙"));
    // The reserved bill gets a profit too, so a walk that counted it would show a different sum.
    Db().Execute(U("UPDATE 销货单 SET 利润=5"));
    Line("销货明细", a, 3, 0.1, 0);
    Line("销货明细", a, 1.0 / 3, 0, 1.0 / 3);
    Line("销货明细", b, 7, 1.15, 99);
    Line("销货明细", c, 2, 0, 0.015625);
    // The line with quantity 7 turns to cash, so the searches for "7" with and without the credit
    // condition don't take the same path.
    Db().Execute(U("UPDATE 销货明细 SET 结帐情况='现金' WHERE 数量=7"));
    const ModeInfo sales = Mode("销售单查询");
    const Queries q(sales, QString(), RIGHTS_ADMIN, {});
    CRecordset shape;
    // Only the columns are needed for the layout, so the query returns no rows.
    shape.OpenReadOnly(Db(), U("SELECT * FROM 销货明细 WHERE 1=0"));
    const LineLayout layout = MakeLineLayout(sales, shape, true);
    // A default range puts no bounds on the dates, so the content queries run over all bills.
    const Range all;
    struct Case {
        // The empty text stands for the plain fills, the others for a search. Each case runs for
        // the list and then for the lines.
        const char* search;
        bool onlyCredit;
    } cases[] = {{"", false}, {"甲", false}, {"7", true}, {"7", false}, {"0.1", false}, {"无效", false}};
    for (const Case& k : cases) {
        const QString search = U(k.search);
        SCOPED_TRACE(k.search);
        CRecordset rs;
        const SqlText lq = search.isEmpty() ? q.OpeningList() : q.ContentList(all, k.onlyCredit);
        rs.OpenReadOnly(Db(), lq.sql, lq.params);
        const ListFill list = search.isEmpty() ? FillList(rs, sales) : SearchList(rs, sales, search, k.onlyCredit);
        // The walker takes one raw row at a time, and its result is asked for only after the
        // stream has ended.
        ListWalker listWalk(sales, search, k.onlyCredit);
        StreamRows(Db(), lq, sales.head, [&](const CRawRow& row) { listWalk.Add(row); });
        ListFill walkedList = listWalk.Result();
        auto listPages = std::make_shared<CKeyedPages>();
        // The walk's keys are the bill codes here, so rows are fetched by the code column. The
        // lines further down use 序号, because a bill code repeats on each line of its bill.
        listPages->SetKeys(Db(), sales.head, sales.code, walkedList.keys, 2);
        // The source has to be attached before any cell is asked for: the walk keeps the keys and
        // sums, and the texts come from the pages.
        walkedList.source = RowSource(listPages);
        // The loop below indexes both results by row, so a different count must end the test here.
        ASSERT_EQ(walkedList.Count(), list.Count());
        // Exact equality: the walk must round each value and the total in the same way as the
        // fill.
        EXPECT_EQ(walkedList.balance, list.balance);
        EXPECT_EQ(walkedList.profit, list.profit);
        for (int r = 0; r < list.Count(); ++r)
            EXPECT_EQ(walkedList.Cells(r), list.Cells(r)) << r;

        CRecordset lines;
        // The lines need their own pair of queries: all lines for the plain fill, and for a search
        // those matching the range and the credit choice.
        const SqlText sq = search.isEmpty() ? q.LineBase() : q.ContentLines(all, k.onlyCredit);
        lines.OpenReadOnly(Db(), sq.sql, sq.params);
        const LineFill fill = search.isEmpty() ? FillLines(lines, sales, layout)
                                               : SearchLines(lines, sales, layout, search, k.onlyCredit);
        LineWalker lineWalk(sales, layout, search, k.onlyCredit);
        StreamRows(Db(), sq, sales.lines, [&](const CRawRow& row) { lineWalk.Add(row); });
        LineFill walked = lineWalk.Result();
        auto pages = std::make_shared<CKeyedPages>();
        pages->SetKeys(Db(), sales.lines, U("序号"), walked.keys, 2);
        walked.source = RowSource(pages);
        ASSERT_EQ(walked.Count(), fill.Count());
        EXPECT_EQ(walked.amount, fill.amount);
        EXPECT_EQ(walked.quantity, fill.quantity);
        EXPECT_EQ(walked.colours, fill.colours);
        for (int r = 0; r < fill.Count(); ++r) {
            EXPECT_EQ(walked.Cells(r), fill.Cells(r)) << r;
            EXPECT_EQ(walked.Key(r), fill.Key(r)) << r;
            EXPECT_EQ(walked.Code(r), fill.Code(r)) << r;
        }
    }
}
