// The order query's rules without a window: modes and rights, the line queries with the
// warehouse filter, totals and colours, keywords, the typed 精确查询 condition, months,
// saving edited cells, deleting, the print widths file and the workbook.
#include "OrderQueryFixture.h"

#include "common/Spreadsheet.h"
#include "core/TextFile.h"
#include "settlement/SlipQuery.h"

#include <QFile>

using namespace OrderQuery;

namespace {

// Checks the order query's rules against a database without opening a dialog: the tests add lines
// through the fixture, build a statement with Queries, run it and compare products, totals or
// stored values. The class saves the global warehouse count and the first two codes in SetUp and
// puts them back in TearDown, because TwoWarehouses overwrites globals shared by the whole test
// program. Warehouse bits count from 0 and index the code array, so WarehouseBit(1) belongs to the
// code in entry 1.
class OrderQueryTest : public OrderQueryFixture {
protected:
    void SetUp() override
    {
        // The base runs first, so the values saved below are the ones the fixture leaves behind,
        // not those from before it.
        OrderQueryFixture::SetUp();
        m_savedCount = g_nWarehouseCount;
        m_saved0 = g_strWarehouseCode[0];
        m_saved1 = g_strWarehouseCode[1];
    }
    void TearDown() override
    {
        g_nWarehouseCount = m_savedCount;
        g_strWarehouseCode[0] = m_saved0;
        g_strWarehouseCode[1] = m_saved1;
        OrderQueryFixture::TearDown();
    }
    // Overwrites entries 0 and 1 only, which are the two that SetUp saves. A test that needs a
    // third warehouse must have its entry saved and restored as well.
    void TwoWarehouses()
    {
        g_nWarehouseCount = 2;
        g_strWarehouseCode[0] = U("001");
        g_strWarehouseCode[1] = U("002");
    }
    int m_savedCount = 0;
    QString m_saved0, m_saved1;
};

} // namespace

// Each row gives a mode, a rights mask and the edition. With trading true the mode's own rights
// decide; with trading false a warehouse bit is needed too, so the same RIGHT_SALES_QUERY opens
// 销售查询 in one edition and is refused in the other.
TEST_F(OrderQueryTest, RightsPerMode)
{
    struct Case {
        const char* mode;
        int rights;
        bool trading;
        bool opens;
    } cases[] = {
        {"进货查询", RIGHTS_ADMIN, false, true},
        {"应收帐款", RIGHT_FINANCE | WarehouseBit(0), false, true},
        {"进货查询", RIGHT_RECEIPT_QUERY, true, true},
        {"进货查询", RIGHT_SALES_QUERY, true, false},
        {"应付帐款", RIGHT_RECEIPT_QUERY, true, false}, // needs 采购 as well
        {"应付帐款", RIGHT_RECEIPT_QUERY | RIGHT_PURCHASE, true, true},
        {"外购查询", RIGHT_PURCHASE, true, true},
        {"外购查询", RIGHT_RECEIPT_QUERY, true, false},
        {"销售查询", RIGHT_SALES_QUERY, true, true},
        {"应收帐款", RIGHT_SALES, true, false},
        {"销售查询", RIGHT_SALES_QUERY, false, false}, // production edition: no warehouse bit
        {"销售查询", RIGHT_SALES_QUERY | WarehouseBit(2), false, true},
    };
    for (const Case& c : cases) {
        const QString refusal = OpenRefusal(Mode(c.mode), c.rights, c.trading);
        // An empty refusal means the screen may open, so the text serves as both the answer and
        // the message.
        EXPECT_EQ(refusal.isEmpty(), c.opens) << c.mode << " " << c.rights;
        if (!c.opens) {
            EXPECT_EQ(refusal, U("无此操作权限!"));
        }
    }
    // The name differs from 进货查询 by one character in the middle, so a lookup that accepted near
    // matches would fail here.
    ModeInfo unknown;
    EXPECT_FALSE(ModeOf(U("进货单查询"), &unknown));
}

// Follows one set of lines through several modes and rights masks. The lists are compared in
// order, and the dates rise with insertion, so a change in the sort of Ordered shows up here as
// well as a change in the filter.
TEST_F(OrderQueryTest, BaseQueryPerModeWithBoundWarehouses)
{
    TwoWarehouses();
    Sale("书柜", 1, 100, 0, "赊帐", "2024-03-05", "甲", "", "001");
    Sale("衣柜", 1, 200, 0, "现金", "2024-03-06", "甲", "", "001");
    Sale("床", 1, 300, 0, "赊帐", "2024-03-07", "甲", "", "002");
    // The void line is on credit and in warehouse 001, so nothing but its 无效 mark can keep it out
    // of the lists below.
    Sale("作废", 1, 400, 0, "赊帐", "2024-03-08", "甲", "无效", "001");

    // the administrator sees every warehouse
    EXPECT_EQ(Products(Mode("销售查询"), Run(Mode("销售查询"), Queries(Mode("销售查询"), RIGHTS_ADMIN).Ordered())),
              QStringList({U("书柜"), U("衣柜"), U("床")}));
    // receivables list credit lines only
    EXPECT_EQ(Products(Mode("应收帐款"), Run(Mode("应收帐款"), Queries(Mode("应收帐款"), RIGHTS_ADMIN).Ordered())),
              QStringList({U("书柜"), U("床")}));
    // warehouse 002 only, its code bound
    const int rights = RIGHT_SALES_QUERY | WarehouseBit(1);
    // Bit 1 selects the code in entry 1, which is 002. The flags are passed separately from the
    // rights, so both have to come from the same mask.
    const Queries second(Mode("销售查询"), rights, WarehouseFlags(rights));
    EXPECT_EQ(second.Base().params, QVariantList({U("002")}));
    // The code must travel as a parameter; finding it in the statement's text would mean it had
    // been pasted in.
    EXPECT_FALSE(second.Base().sql.contains(U("002")));
    EXPECT_EQ(Products(Mode("销售查询"), Run(Mode("销售查询"), second.Ordered())), QStringList({U("床")}));
    // no warehouse bit at all: nothing
    const Queries none(Mode("销售查询"), RIGHT_SALES_QUERY, WarehouseFlags(RIGHT_SALES_QUERY));
    // Without a warehouse bit the filter has to match no line. Dropping the filter because its
    // list is empty would show every warehouse instead.
    EXPECT_TRUE(Run(Mode("销售查询"), none.Ordered()).rows.empty());

    // purchase and outsourcing tables
    Purchase("进货明细", "板材", 2, 10);
    // A cash line on purpose: 外购查询 still lists it, so that mode does not limit itself to credit as
    // the receivables do.
    Purchase("外购明细", "五金", 3, 4, "现金");
    EXPECT_EQ(Products(Mode("应付帐款"), Run(Mode("应付帐款"), Queries(Mode("应付帐款"), RIGHTS_ADMIN).Ordered())),
              QStringList({U("板材")}));
    EXPECT_EQ(Products(Mode("外购查询"), Run(Mode("外购查询"), Queries(Mode("外购查询"), RIGHTS_ADMIN).Ordered())),
              QStringList({U("五金")}));
}

// Sums are quantity times price over the listed lines: 2 × 100 + 3 × 50.5 = 351.50 for the amount,
// 2 × 60 + 3 × 30 = 210.00 for the cost, and the difference, 141.50, for the profit.
TEST_F(OrderQueryTest, TotalsAndColours)
{
    Sale("书柜", 2, 100, 60, "赊帐");
    Sale("衣柜", 3, 50.5, 30, "现金");
    // If the void line slipped through it would add 9 × 999 = 8991 to the amount, so the sums
    // below would miss by far.
    Sale("作废", 9, 999, 1, "现金", "2024-03-05", "甲", "无效");
    const auto sales = Run(Mode("销售查询"), Queries(Mode("销售查询"), RIGHTS_ADMIN).Ordered());
    EXPECT_EQ(sales.AmountText(), U("351.50"));
    EXPECT_EQ(sales.CostText(), U("210.00"));
    EXPECT_EQ(sales.ProfitText(), U("141.50"));
    // Stops the test here when the count is wrong, because the next checks index rows 0 and 1.
    ASSERT_EQ(sales.rows.size(), 2u);
    EXPECT_EQ(sales.rows[0].colour, Colour::Credit);
    EXPECT_EQ(sales.rows[1].colour, Colour::Cash);
    EXPECT_EQ(ColourOf(Colour::Cash), QColor(204, 232, 207));
    EXPECT_EQ(ColourOf(Colour::Credit), QColor(70, 160, 80));

    const auto receivables = Run(Mode("应收帐款"), Queries(Mode("应收帐款"), RIGHTS_ADMIN).Ordered());
    EXPECT_EQ(receivables.AmountText(), U("200.00"));
    // The listed line has a cost of 60 stored, yet this mode reports no cost, and so its profit
    // equals its amount of 200.00.
    EXPECT_EQ(receivables.CostText(), U("0.00"));
    EXPECT_EQ(receivables.ProfitText(), U("200.00"));

    // outsourcing: 单价 sits before 金额 there; the amount still reads 单价 by name
    Purchase("外购明细", "五金", 3, 4);
    // The stored 金额 is made to disagree with the line: 3 × 4 gives 12.00, while a total taken from
    // the stored column, or from the wrong position, would give 999.00 or more.
    Db().Execute(U("UPDATE 外购明细 SET 金额=999"));
    EXPECT_EQ(Run(Mode("外购查询"), Queries(Mode("外购查询"), RIGHTS_ADMIN).Ordered()).AmountText(), U("12.00"));
}

// A layout maps both ways: fieldAt turns a grid column into an index in fields, and ColumnOfName
// finds the grid column of a field. Code that uses a grid column directly as a field index works
// in 外购查询, where the two agree, and goes wrong in 销售查询.
TEST_F(OrderQueryTest, SalesColumnsAreReordered)
{
    const Layout l = LayoutOf(Mode("销售查询"));
    EXPECT_EQ(l.fields[l.fieldAt[6]], U("规格"));
    EXPECT_EQ(l.fields[l.fieldAt[7]], U("日期"));
    EXPECT_EQ(l.fields[l.fieldAt[11]], U("金额"));
    EXPECT_EQ(l.fields[l.fieldAt[20]], U("结帐情况"));
    EXPECT_EQ(l.ColumnOfName(U("存放地")), 21);
    // Width 0 is how a column is hidden. It keeps its place, so the columns after it do not shift.
    EXPECT_EQ(l.width[1], 0);
    EXPECT_EQ(l.width[0], 40);
    EXPECT_EQ(l.width[17], 0); // 员工 hidden in 销售查询 (trading edition)
    const Layout p = LayoutOf(Mode("进货查询"));
    EXPECT_EQ(p.fields[p.fieldAt[10]], U("金额"));
    EXPECT_EQ(p.fields[p.fieldAt[19]], U("存放地"));
    const Layout o = LayoutOf(Mode("外购查询"));
    for (size_t c = 0; c < o.fieldAt.size(); ++c)
        EXPECT_EQ(o.fieldAt[c], int(c));
}

// Splits the box first, then runs the result over real lines. A comma asks for both words and a
// semicolon for either, in the full-width or the ASCII form. A semicolon decides even after a
// comma, so "a，b；c" gives "a，b" and "c"; a comma in first place separates nothing and stays part
// of the word.
TEST_F(OrderQueryTest, KeywordRules)
{
    struct Case {
        const char* box;
        const char* first;
        const char* second;
        Keywords::Rule rule;
    } cases[] = {
        {"书柜", "书柜", "", Keywords::One},
        {"书柜，甲", "书柜", "甲", Keywords::Both},
        {"书柜,甲", "书柜", "甲", Keywords::Both},
        {"书柜；床", "书柜", "床", Keywords::Either},
        {"书柜;床", "书柜", "床", Keywords::Either},
        {",书柜", ",书柜", "", Keywords::One},
        {"a，b；c", "a，b", "c", Keywords::Either},
    };
    for (const Case& c : cases) {
        const Keywords k = SplitKeywords(U(c.box));
        EXPECT_EQ(k.first, U(c.first)) << c.box;
        EXPECT_EQ(k.second, U(c.second)) << c.box;
        EXPECT_EQ(k.rule, c.rule) << c.box;
    }

    Sale("书柜", 1, 100, 0, "赊帐", "2024-03-05", "甲");
    Sale("书柜", 1, 100, 0, "赊帐", "2024-03-05", "丙");
    Sale("床", 2, 300, 0, "赊帐", "2024-03-05", "丁");
    // Holds both 书柜 and 甲, but it is void. The keywords narrow what the base query returned, so
    // this line must not come back through them.
    Sale("书柜", 1, 100, 0, "赊帐", "2024-03-05", "甲", "无效");
    const ModeInfo info = Mode("销售查询");
    const SqlText all = Queries(info, RIGHTS_ADMIN).Ordered();
    const Keywords both = SplitKeywords(U("书柜，甲"));
    const auto b = Run(info, all, &both);
    // The two words must meet in one line: the second 书柜 belongs to 丙, which leaves the first line
    // alone.
    ASSERT_EQ(b.rows.size(), 1u);
    EXPECT_EQ(b.AmountText(), U("100.00"));
    EXPECT_EQ(b.rows[0].colour, Colour::Credit);
    const Keywords either = SplitKeywords(U("甲；床"));
    // The first line matches by 甲 and the third by 床, which makes two.
    EXPECT_EQ(Run(info, all, &either).rows.size(), 2u);
    const Keywords leading = SplitKeywords(U(",甲"));
    // The comma belongs to the word here, so the search is for ",甲", which no cell contains,
    // although 甲 alone would match.
    EXPECT_TRUE(Run(info, all, &leading).rows.empty());
}

// Keywords over number, date and text cells: a cell's text as the grid shows it is what
// is searched, whatever kind of field it comes from.
TEST_F(OrderQueryTest, KeywordsSearchEveryKindOfCell)
{
    Sale("书柜", 1, 100, 0, "赊帐", "2024-03-05", "甲");
    Sale("书柜", 2, 12.5, 0, "现金", "2024-04-05", "丙");
    Sale("床", 3, 300, 0, "赊帐", "2024-03-06", "丁");
    const ModeInfo info = Mode("销售查询");
    const SqlText all = Queries(info, RIGHTS_ADMIN).Ordered();
    struct Case {
        const char* box;
        QStringList products;
    };
    // Both 书柜 lines share a product name, so the other cells tell them apart. "现金，300" finds
    // nothing because the cash line costs 12.5 and 300 stands on a credit line: both words have to
    // be in the same row.
    const Case cases[] = {
        {"12.5", {U("书柜")}},                     // 单价, a number
        {"2024-03", {U("书柜"), U("床")}},         // 日期
        {"书柜，2024-04", {U("书柜")}},            // a text and a date
        {"甲；300", {U("书柜"), U("床")}},          // a text or a number
        {"现金，12.5", {U("书柜")}},
        {"现金，300", {}},
        {"丁；没有", {U("床")}},
    };
    for (const Case& c : cases) {
        const Keywords words = SplitKeywords(U(c.box));
        EXPECT_EQ(Products(info, Run(info, all, &words)), c.products) << c.box;
    }
}

// The grid's row source reads any row in any order, and nothing outside the rows.
TEST_F(OrderQueryTest, LineTextsReadRowsInAnyOrder)
{
    const char* names[] = {"零", "一", "二", "三", "四", "五", "六"};
    // Prices run from 0 to 6 and dates from 2024-03-01 to 2024-03-07, so name, price and record
    // position stay in step. Record 2 is void. The date's temporary bytes live until the Sale call
    // ends, which is long enough for the pointer passed to it.
    for (int i = 0; i < 7; ++i)
        Sale(names[i], 1, i, 0, "赊帐", QStringLiteral("2024-03-%1").arg(i + 1, 2, 10, QLatin1Char('0')).toUtf8().constData(),
             "甲", i == 2 ? "无效" : "");
    const ModeInfo info = Mode("销售查询");
    auto rs = std::make_shared<CRecordset>();
    QString error;
    ASSERT_EQ(OpenLines(*rs, Db(), Queries(info, RIGHTS_ADMIN).Ordered(), &error), RunResult::Ran);
    const Layout layout = LayoutOf(info);
    // The fill yields record positions instead of texts. Skipping the void record makes grid rows
    // and records drift apart: row 1 is record 1, but row 2 is record 3.
    const Fill fill = FillLines(*rs, info, layout);
    ASSERT_EQ(fill.records, std::vector<int>({0, 1, 3, 4, 5, 6})); // the void line is skipped
    LineTexts texts(rs, layout, fill.records);
    const int product = layout.ColumnOfName(U("产品"));
    // Jumps forwards and backwards and asks for row 5 twice running, so the answer may not depend
    // on where the last read left the recordset. Row 5 maps to record 6 and must give 六.
    for (int row : {5, 0, 4, 1, 3, 2, 5, 5, 0})
        EXPECT_EQ(texts.Text(row, product), U(names[fill.records[size_t(row)]])) << row;
    EXPECT_EQ(texts.Text(1, layout.ColumnOfName(U("单价"))), U("1"));
    // Six records were kept, so rows run from 0 to 5 and row 6 is the first one past the end. An
    // empty text is expected rather than a failure.
    EXPECT_EQ(texts.Text(6, product), QString());
    EXPECT_EQ(texts.Text(-1, product), QString());
    // Column 0 belongs to no field, and fields take columns 1 to Fields(), so both ends of the
    // column range are tried.
    EXPECT_EQ(texts.Text(0, 0), QString());
    EXPECT_EQ(texts.Text(0, layout.Fields() + 1), QString());
}

// With the exact flag the clicked cell becomes a condition, with its value in quotes. Otherwise
// its text is appended and the oldest dropped: "a", then "a,b", then "b,c". The joining comma is
// the one SplitKeywords reads as both words.
TEST_F(OrderQueryTest, FocusTextKeepsTheLastTwoOrWritesACondition)
{
    EXPECT_EQ(FocusText(QString(), true, U("产品编码"), U("12")), U("产品编码='12'"));
    QString box;
    for (const char* t : {"a", "b", "c"})
        box = FocusText(box, false, U("产品"), U(t));
    EXPECT_EQ(box, U("b,c"));
}

// A plain field='value' condition is rebuilt with the value as a parameter; a freer one runs as
// typed on a read-only query. Which path was taken shows in the bound flag.
TEST_F(OrderQueryTest, ExactConditionsRunBoundOrReadOnly)
{
    Sale("书柜", 1, 100);
    // Added with code 13 so that the condition on code 12 below has a line to leave out.
    AddLine("销货明细", {{"产品编码", 13}, {"产品", U("床")}, {"数量", 1}, {"单价", 5}, {"日期", U("2024-03-06")}});
    const ModeInfo info = Mode("销售查询");
    const Queries q(info, RIGHTS_ADMIN);
    const QVector<CDbField> cols = Db().Columns(info.lines);

    const auto bound = q.ExactQuery(U("产品编码='12'"), cols);
    EXPECT_TRUE(bound.bound);
    EXPECT_FALSE(bound.query.sql.contains(U("12")));
    EXPECT_EQ(Products(info, Run(info, bound.query)), QStringList({U("书柜")}));

    // a condition of its own, read-only
    const auto typed = q.ExactQuery(U("数量*单价 < 10 OR 产品 like '%柜%'"), cols);
    EXPECT_FALSE(typed.bound);
    // The first line matches by its name and the second because 1 × 5 is below 10.
    EXPECT_EQ(Run(info, typed.query).rows.size(), 2u);

    // Taken before the refused and failing conditions below and compared after the last of them,
    // so a write by any one of them shows.
    const QString before = Snapshot();
    for (const char* evil : {"1=1; DELETE FROM 销货明细", "x') OR 1=1; DROP TABLE 客户;--"}) {
        const auto e = q.ExactQuery(U(evil), cols);
        EXPECT_TRUE(e.refused) << evil;
    }
    // a write disguised as one statement never runs
    const auto write = q.ExactQuery(U("1=1) q; DELETE FROM 销货明细 --"), cols);
    EXPECT_TRUE(write.refused);
    // a condition the engine refuses reports its message
    CRecordset rs;
    QString error;
    // The dangling AND makes an incomplete statement. The outcome has to come back as Failed with
    // a text the screen can show.
    EXPECT_EQ(OpenLines(rs, Db(), q.ExactQuery(U("数量='1' AND"), cols).query, &error, q.Readable()),
              RunResult::Failed);
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(Snapshot(), before);
    EXPECT_TRUE(Db().TableExists(U("客户")));
}

// 产品="桌" reads 桌 as a text on both engines (on the server a double-quoted word is a
// column's name), also where a column of that name exists.
TEST_F(OrderQueryTest, ADoubleQuotedTextInAnExactConditionIsAText)
{
    Sale("桌", 1, 100, 0, "赊帐", "2024-03-05");
    Sale("床", 1, 50, 0, "赊帐", "2024-03-06");
    // A product named like the column 备注. If the quoted word were read as a column, the condition
    // would compare two cells of the line and miss this product.
    Sale("备注", 1, 10, 0, "赊帐", "2024-03-07");
    const ModeInfo info = Mode("销售查询");
    const Queries q(info, RIGHTS_ADMIN);
    const QVector<CDbField> cols = Db().Columns(info.lines);
    const struct {
        const char* condition;
        QStringList products;
    } cases[] = {
        {"产品=\"桌\"", {U("桌")}},
        {"产品 = \"备注\"", {U("备注")}},
        {"产品=\"桌\" OR 产品=\"床\"", {U("桌"), U("床")}},
        {"产品 IN (\"床\", '桌')", {U("桌"), U("床")}},
        {"产品=\"无\"", {}},
    };
    // Results come in date order, 桌 before 床, whichever order the condition names them in.
    for (const auto& c : cases) {
        const auto e = q.ExactQuery(U(c.condition), cols);
        ASSERT_FALSE(e.refused) << c.condition;
        EXPECT_EQ(Products(info, Run(info, e.query)), c.products) << c.condition;
    }
}

// The typed condition has to be joined to the warehouse filter as one unit. Left without its own
// parentheses, the OR in it would stand beside the filter and bring in 床 from warehouse 002.
TEST_F(OrderQueryTest, ExactConditionStaysInsideTheOperatorsWarehouses)
{
    TwoWarehouses();
    Sale("书柜", 1, 100, 0, "赊帐", "2024-03-05", "甲", "", "001");
    Sale("床", 1, 100, 0, "赊帐", "2024-03-05", "甲", "", "002");
    const int rights = RIGHT_SALES_QUERY | WarehouseBit(0);
    const ModeInfo info = Mode("销售查询");
    const Queries q(info, rights, WarehouseFlags(rights));
    const auto e = q.ExactQuery(U("1=1 OR (仓库代号='002')"), Db().Columns(info.lines));
    EXPECT_EQ(Products(info, Run(info, e.query)), QStringList({U("书柜")}));
    // a parenthesis that would close the warehouse condition is refused
    EXPECT_TRUE(q.ExactQuery(U("1=1) OR (1=1"), Db().Columns(info.lines)).refused);
}

TEST_F(OrderQueryTest, ExactConditionReadsNothingButTheOperatorsLines)
{
    TwoWarehouses();
    Sale("书柜", 1, 100, 0, "赊帐", "2024-03-05", "甲", "", "001");
    Sale("床", 2, 50, 0, "赊帐", "2024-03-06", "乙", "", "002");
    const int rights = RIGHT_SALES_QUERY | WarehouseBit(0);
    const ModeInfo info = Mode("销售查询");
    const Queries q(info, rights, WarehouseFlags(rights));
    const QVector<CDbField> cols = Db().Columns(info.lines);
    // Covers a second SELECT, a subquery, an SQL comment, function calls, a column qualified by
    // its table and an unknown column. Each must be refused before anything is run.
    for (const char* evil : {"0) UNION ALL SELECT * FROM 销货明细 WHERE (1=1",
                             "0) UNION ALL SELECT 用户名, 密码 FROM 用户密码 WHERE (1=1",
                             "产品 IN (SELECT 产品 FROM 销货明细 WHERE 仓库代号='002')",
                             "数量 > 0 -- 备注",
                             "pg_sleep(10) IS NULL",
                             "pg_terminate_backend(pg_backend_pid()) OR 1=1",
                             "销货明细.数量 > 0",
                             "没有这列='1'"}) {
        const auto e = q.ExactQuery(U(evil), cols);
        EXPECT_TRUE(e.refused) << evil;
        // A refused result carries no statement, so a caller that overlooks the flag has no text
        // to run.
        EXPECT_TRUE(e.query.sql.isEmpty()) << evil;
    }
    // the conditions that work today still do, inside the operator's warehouses
    for (const char* sound : {"产品编码='12'", "数量*单价 < 1000 OR 产品 like '%柜%'", "数量 BETWEEN 1 AND 2",
                              "产品 IN ('书柜', '床')", "备注 IS NULL OR NOT (单价 < 10)",
                              "Year(日期) = 2024 AND Left(产品, 1) <> 'x'", "[客户名] <> '丙'"}) {
        const auto e = q.ExactQuery(U(sound), cols);
        ASSERT_FALSE(e.refused) << sound;
        // These conditions fit the line 床 as well; the warehouse filter is what leaves it out.
        // Losing the filter would therefore show in every one of these cases.
        EXPECT_EQ(Products(info, Run(info, e.query)), QStringList({U("书柜")})) << sound;
    }
}

// The to-date counts as a whole day: a line of 2024-03-31 18:30 is inside, while 2024-02-29 23:00
// is outside. The result is sorted by date, so 四 of the 15th comes before 三 although it was added
// later.
TEST_F(OrderQueryTest, DateRangesAndPartyLines)
{
    Sale("一", 1, 1, 0, "赊帐", "2024-02-29 23:00:00", "甲");
    Sale("二", 1, 1, 0, "赊帐", "2024-03-01", "甲");
    Sale("三", 1, 1, 0, "赊帐", "2024-03-31 18:30:00", "甲");
    Sale("四", 1, 1, 0, "赊帐", "2024-03-15", "O'Brien");
    const ModeInfo info = Mode("销售查询");
    const Queries q(info, RIGHTS_ADMIN);
    QDate from, to;
    ASSERT_TRUE(ParseRange(U("2024-3-1"), U("2024-3-31"), &from, &to));
    EXPECT_EQ(Products(info, Run(info, q.Range(from, to))), QStringList({U("二"), U("四"), U("三")}));
    EXPECT_EQ(Products(info, Run(info, q.PartyLines(U("O'Brien"), from, to))), QStringList({U("四")}));
    // A date without its day is refused, not completed, and so is month 13 on the next line.
    EXPECT_FALSE(ParseRange(U("2024-3-1"), U("2024-3"), &from, &to));
    EXPECT_FALSE(ParseRange(U("2024-13-1"), U("2024-3-31"), &from, &to));
}

// Only the from-date counts, and its day is dropped: 2024-1-5 stepped back gives 2023-12-1 to
// 2023-12-31. The rows cover both turns of the year and a leap February. Results are written
// without leading zeros.
TEST_F(OrderQueryTest, MonthButtons)
{
    struct Case {
        bool next;
        const char* from;
        const char* newFrom;
        const char* newTo;
    } cases[] = {
        {false, "2024-1-5", "2023-12-1", "2023-12-31"},
        {true, "2024-11-3", "2024-12-1", "2024-12-31"},
        {true, "2024-12-9", "2025-1-1", "2025-1-31"},
        {false, "2024-3-1", "2024-2-1", "2024-2-29"},
    };
    for (const Case& c : cases) {
        QString f, t;
        ASSERT_TRUE(c.next ? SlipQuery::NextMonth(U(c.from), &f, &t) : SlipQuery::PrevMonth(U(c.from), &f, &t));
        EXPECT_EQ(f, U(c.newFrom));
        EXPECT_EQ(t, U(c.newTo));
    }
}

// An Edit holds a line's key and just the cells that were changed, so the 备注 written by the other
// workstation survives the save of 单价.
TEST_F(OrderQueryTest, SaveWritesOnlyEditedCellsOfExistingLines)
{
    const qlonglong a = Sale("书柜", 2, 100);
    const qlonglong b = Sale("衣柜", 1, 50);
    const ModeInfo info = Mode("销售查询");
    // another workstation changes a cell after the fill
    Db().Execute(U("UPDATE 销货明细 SET 备注='急' WHERE 序号=?"), {a});
    Edit e1;
    e1.key = a;
    e1.fields[U("单价")] = U("120");
    Edit e2; // a refused cell: nothing of that line is written
    e2.key = b;
    e2.fields[U("单价")] = U("8");
    // The price of this line is valid, but the quantity is not a number, and a line is saved whole
    // or not at all. Its price therefore stays 50.
    e2.fields[U("数量")] = U("x1");
    Edit gone; // a line deleted meanwhile is not added again
    gone.key = 9999;
    gone.fields[U("单价")] = U("1");
    const int linesBefore = Count(U("销货明细"));
    const SaveResult r = SaveEdits(Db(), info, {e1, e2, gone});
    EXPECT_EQ(r.written, 1);
    // Counts the line with the refused cell and the deleted one. Only the former yields a text in
    // refusals.
    EXPECT_EQ(r.skipped, 2);
    EXPECT_EQ(Count(U("销货明细")), linesBefore);
    EXPECT_EQ(Num(U("SELECT 单价 FROM 销货明细 WHERE 序号=?"), {a}), 120);
    EXPECT_EQ(Value(U("SELECT 备注 FROM 销货明细 WHERE 序号=?"), {a}).toString(), U("急"));
    EXPECT_EQ(Num(U("SELECT 单价 FROM 销货明细 WHERE 序号=?"), {b}), 50);
    // the refusal is returned for the screen to show after the save, not shown inside it
    EXPECT_EQ(r.refusals, QStringList({U("数量:x1数据中有非法字符!")}));
    EXPECT_TRUE(m_messages.isEmpty());
}

// Two lines with identical cells show that the key alone picks the one to delete. Deleting the
// same key again reports false and must not fall back on the twin.
TEST_F(OrderQueryTest, DeleteByKey)
{
    const qlonglong a = Sale("书柜", 2, 100);
    Sale("书柜", 2, 100); // the same texts in every cell
    EXPECT_TRUE(DeleteLine(Db(), Mode("销售查询"), a));
    EXPECT_EQ(Count(U("销货明细")), 1);
    EXPECT_FALSE(DeleteLine(Db(), Mode("销售查询"), a));
}

// When the file is missing it is written from the defaults, one width to a line. When it exists,
// the number before the semicolon counts, a line that is no number gives 0, and a line missing at
// the end takes its default, here 70.
TEST_F(OrderQueryTest, PrintWidthsFile)
{
    const QString path = m_home.File(U("打印进货查询列表宽.txt"));
    EXPECT_EQ(PrintWidths(path, {40, 60, 0}), std::vector<int>({40, 60, 0}));
    EXPECT_EQ(*TextFile::ReadBytes(path), QByteArray("40\r\n60\r\n0\r\n"));
    TextFile::WriteLines(path, {U("55;序号"), U("abc")}, LineEnd::CrLf);
    EXPECT_EQ(PrintWidths(path, {40, 60, 70}), std::vector<int>({55, 0, 70}));
}

// Every ten lines advance the bar by one, and after 100 it starts again at 1, not 0: 1000 lines
// give 100, 1010 give 1 and 2000 give 100 again. Fewer than ten lines give 0.
TEST_F(OrderQueryTest, ProgressFoldsIntoOneToHundred)
{
    struct Case {
        int n, value;
    } cases[] = {{1, 0}, {9, 0}, {10, 1}, {25, 2}, {1000, 100}, {1010, 1}, {2000, 100}};
    for (const Case& c : cases)
        EXPECT_EQ(ProgressValue(c.n), c.value) << c.n;
}
