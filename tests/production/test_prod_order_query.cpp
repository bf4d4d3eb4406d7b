// The production order query: who sees which warehouses, the column arrangements, the
// queries, the door-size figures, saving and deleting (on both engines), the line card
// and the process diagram; and the screen on a small order book.
#include "common/ChoiceGridCtrl.h"
#include "core/Gbk.h"
#include "core/SchemaUpgrade.h"
#include "db/Connection.h"
#include "db/Recordset.h"
#include "production/ProcessDiagram.h"
#include "production/ProdLineDlg.h"
#include "production/ProdOrderQuery.h"
#include "production/ProdOrderQueryDlg.h"
#include "production/ProdOrderSave.h"
#include "support/AppFixture.h"
#include "support/ScreenOpenerScope.h"
#include "support/TestEngine.h"
#include "support/Utf8Text.h"
#include "support/OnScreen.h"

#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QCoreApplication>
#include <QEventLoop>
#include <QPushButton>
#include <QThread>
#include <QTimer>

#include <set>

namespace {

// Stands in for the person at the screen when a deletion asks for confirmation. The answer is
// fixed at construction and given to each question alike, and the question texts are kept so that
// a test can compare their exact wording.
class CTableAnswers : public CSaveQuestions {
public:
    explicit CTableAnswers(bool yes) : m_bYes(yes) {}
    bool Confirm(const QString& q) override
    {
        asked << q;
        return m_bYes;
    }
    // Grows over the life of the object, so value(0) is the first question asked. A test that
    // reuses one object for several deletions has to count its position from there.
    QStringList asked;
    bool m_bYes;
};

// Shared ground for the tests below: an administrator, eight warehouses, the edition flag at 0 and
// the three query modes. It also has helpers that write rows straight into the tables, so the
// queries and saves under test are not needed to prepare their own data. A test that wants fewer
// rights or another firm changes the globals itself before it builds a query or a screen.
class ProdOrderTest : public AppFixture {
protected:
    void SetUp() override
    {
        // The base set-up runs first, so the values assigned below are the ones in force when the
        // test body starts.
        AppFixture::SetUp();
        g_nWarehouseCount = 8;
        // Index i holds code i + 1, so index 0 is "001" and index 7 is "008".
        for (int i = 0; i < 8; ++i)
            g_strWarehouseCode[i] = QString::asprintf("%03d", i + 1);
        g_nRights = RIGHTS_ADMIN;
        theApp.m_strCompany = U("XX家具");
        theApp.m_bTradingEdition = 0;
        theApp.m_strUser = U("张三");
        // ModeOf fills the mode through the pointer. 生产单 and 装修单 work on the same tables, 生产单 and
        // 生产明细, and 装修单 also handles the rows of 门窗尺寸. 配件单 has its own pair, 配件单 and 配件明细.
        ProdOrderQuery::ModeOf(U("生产单"), &m_prod);
        ProdOrderQuery::ModeOf(U("装修单"), &m_deco);
        ProdOrderQuery::ModeOf(U("配件单"), &m_parts);
    }
    void TearDown() override
    {
        // theApp outlives the test, so the firm and the edition are put back here; otherwise the
        // next test would start with the firm rules of this one.
        theApp.m_strCompany.clear();
        theApp.m_bTradingEdition = 1;
        // The hook is static too. Left in place, it would answer the next line card that any later
        // test opens.
        CProdLineDlg::SetModalHook(nullptr);
        AppFixture::TearDown();
    }

    // Takes the highest key as that of the row just inserted. This holds while keys grow with each
    // insert and no other insert comes in between, so it must be called straight after the INSERT.
    // The names are joined into the text because identifiers cannot be bound as parameters.
    qlonglong Last(const QString& table, const QString& key)
    {
        return Db().QueryValue(U("SELECT MAX(") + key + U(") FROM ") + table).toLongLong();
    }
    // Adds an order with status 未下单 and returns its key. The date is stored as the text given, so
    // it may carry a time, which the date range tests need. A remark of 无效 turns the order into a
    // reserved header, which the valid-order lists leave out.
    qlonglong AddOrder(const QString& table, const QString& date, const QString& warehouse,
                       const QString& customer = U("老李"), const QString& remark = {}, const QString& number = {})
    {
        // The parts tables name their order key 配件单编码; both other modes use 生产单编码. AddLine makes
        // the same choice from the name of the line table.
        const QString key = table == U("配件单") ? U("配件单编码") : U("生产单编码");
        Db().Execute(U("INSERT INTO ") + table +
                         U(" (日期, 仓库代号, 客户, 备注, 单据编号, 完成情况, 名称) VALUES (?, ?, ?, ?, ?, '未下单', '订单')"),
                     {date, warehouse, customer, remark, number});
        return Last(table, key);
    }
    // A line carries its own warehouse and date. The tests give it the warehouse and day of its
    // order, so that an order query and its line query agree on what is in range. 金额 is left
    // unset, so an amount seen later was worked out by the code under test or written by the test.
    qlonglong AddLine(const QString& table, qlonglong order, const QString& product, double qty, double price,
                      const QString& warehouse, const QString& date)
    {
        const QString key = table == U("配件明细") ? U("配件单编码") : U("生产单编码");
        Db().Execute(U("INSERT INTO ") + table + U(" (") + key +
                         U(", 产品名称, 数量, 单价, 仓库代号, 日期, 完成情况) VALUES (?, ?, ?, ?, ?, ?, '未下单')"),
                     {order, product, qty, price, warehouse, date});
        return Last(table, U("序号"));
    }
    // The two numbers are a length and a count. Rows of 900 by 1 and 700 by 2 give the total 2.30
    // checked further down: 900 + 1400 = 2300, divided by 1000.
    qlonglong AddSize(qlonglong line, int c18, int c21)
    {
        Db().Execute(U("INSERT INTO 门窗尺寸 (生产明细序号, 名称, 套线长, 套线数量) VALUES (?, '门', ?, ?)"),
                     {line, c18, c21});
        return Last(U("门窗尺寸"), U("编号"));
    }
    int Count(const QString& sql, const QVariantList& params = {})
    {
        return Db().QueryValue(sql, params).toInt();
    }
    // Returns one field of the result as display text, in the order of the rows. The comparisons
    // made with it therefore check the sorting as well as the content.
    QStringList Column(const SqlText& q, const QString& field)
    {
        CRecordset rs;
        rs.Open(Db(), q.sql, q.params);
        QStringList out;
        for (; !rs.IsEOF(); rs.MoveNext())
            out << theApp.GetFieldText(rs, field);
        return out;
    }
    // Builds the filter from the firm set at the moment of the call, so a test that changes
    // m_strCompany must do so before calling. The rights passed here do not touch g_nRights, which
    // the screen reads for itself.
    ProdOrderQuery::Queries Queries(const ProdOrderQuery::Mode& mode, int rights = RIGHTS_ADMIN)
    {
        return ProdOrderQuery::Queries(mode, ProdOrderQuery::WarehouseFilter(rights, theApp.m_strCompany));
    }

    ProdOrderQuery::Mode m_prod, m_deco, m_parts;
    // Holds the functions through which a screen opens another one. A test replaces one of them to
    // see what it was called with, without a real window coming up.
    ScreenOpenerScope m_openers;
};

// ---- Who sees what -----------------------------------------------------------------------------

TEST_F(ProdOrderTest, WarehousesSeenFollowTheRightsAndTheOneWarehouseTable)
{
    // One order for each of six warehouses, dated in the same order as the codes, so the expected
    // lists can be written in ascending order.
    for (int i = 1; i <= 6; ++i)
        AddOrder(U("生产单"), U("2024-01-0%1").arg(i), QString::asprintf("%03d", i));
    const int w1 = WarehouseBit(0), w2 = WarehouseBit(1), w6 = WarehouseBit(5);
    struct Case {
        const char* company;
        int rights;
        QStringList seen;
    };
    // A single warehouse right goes through a table that differs by firm: bit 0 alone shows 002
    // for XX家具 but 003 for Ostrel家具, where bit 5 alone shows 004. Two rights together give their
    // own warehouses, 001 and 002, and the administrator sees all six.
    const Case cases[] = {
        {"XX家具", RIGHT_PRODUCTION_QUERY | w1, {"002"}},
        {"Ostrel家具", RIGHT_PRODUCTION_QUERY | w1, {"003"}},
        {"Ostrel家具", RIGHT_PRODUCTION_QUERY | w6, {"004"}},
        {"XX家具", RIGHT_PRODUCTION_QUERY | w1 | w2, {"001", "002"}},
        {"XX家具", RIGHTS_ADMIN, {"001", "002", "003", "004", "005", "006"}},
    };
    for (const Case& c : cases) {
        // Must be set before Queries is called in this pass, as the filter is built from it.
        theApp.m_strCompany = U(c.company);
        EXPECT_EQ(ProdOrderQuery::OpenRefusal(c.rights), QString());
        EXPECT_EQ(Column(Queries(m_prod, c.rights).Status(-1, false).first, U("仓库代号")), c.seen)
            << c.company << " " << c.rights;
    }
    // Opening needs both the query right and at least one warehouse. The first call lacks a
    // warehouse and the second has one but lacks the query right.
    EXPECT_EQ(ProdOrderQuery::OpenRefusal(RIGHT_PRODUCTION_QUERY), NoRightText());
    EXPECT_EQ(ProdOrderQuery::OpenRefusal(RIGHT_PRODUCTION | w1), NoRightText());
}

TEST_F(ProdOrderTest, ScreenRefusesAnOperatorWithoutWarehouseInBothEditions)
{
    for (int edition : {0, 1}) {
        theApp.m_bTradingEdition = edition;
        g_nRights = RIGHT_PRODUCTION_QUERY | RIGHT_PRODUCTION;
        // Cleared in each pass, since the comparison below expects exactly one message and the
        // second pass would otherwise find two.
        m_messages.clear();
        CProdOrderQueryDlg dlg;
        dlg.m_strMode = U("生产单");
        EXPECT_FALSE(dlg.OnInitDialog());
        EXPECT_EQ(m_messages, QStringList{NoRightText()});
    }
}

// ---- Columns -----------------------------------------------------------------------------------

TEST_F(ProdOrderTest, ColumnArrangementsFollowTheTables)
{
    // fieldAt runs from grid column to field index and ColumnOf runs the other way, while width is
    // indexed by field and not by column. Mixing the two numberings gives the wrong column without
    // any error.
    const auto lines = ProdOrderQuery::LineLayout(m_prod, Db().Columns(U("生产明细")), RIGHT_FINANCE, U("XX"));
    EXPECT_EQ(lines.fieldAt[4], 25);
    EXPECT_EQ(lines.fieldAt[30], 32);
    EXPECT_EQ(lines.fieldAt[10], 23);
    // Field 33, 尺寸, keeps a column although its width is 0. The line card writes into that cell
    // and saving reads it from there, so dropping the column would lose the value.
    EXPECT_GT(lines.ColumnOf(33), 0);
    EXPECT_EQ(lines.width[33], 0);
    // Fields 23 and 24 hold the price and the amount. The finance right shows the price at 80
    // pixels, and the production right alone brings it down to 0 below.
    EXPECT_EQ(lines.width[23], 80);
    EXPECT_EQ(lines.width[11], 50);
    // In the parts mode the amount stays hidden even from the administrator, so here the mode
    // decides and not the rights.
    EXPECT_EQ(ProdOrderQuery::LineLayout(m_parts, Db().Columns(U("配件明细")), RIGHTS_ADMIN, U("XX")).width[24], 0);
    EXPECT_EQ(ProdOrderQuery::LineLayout(m_prod, Db().Columns(U("生产明细")), RIGHT_PRODUCTION, U("XX")).width[23], 0);
    // The firm can hide columns as well: fields 11 to 13 have no width for this one, although the
    // rights are those of the administrator.
    const auto dorlun = ProdOrderQuery::LineLayout(m_prod, Db().Columns(U("生产明细")), RIGHTS_ADMIN, U("Dorlun"));
    for (int k : {11, 12, 13})
        EXPECT_EQ(dorlun.width[size_t(k)], 0);

    const auto orders = ProdOrderQuery::OrderLayout(m_prod, Db().Columns(U("生产单")));
    EXPECT_EQ(orders.Columns(), 12);
    // The last three columns are turned round: column 9 shows field 10, column 10 shows field 11
    // and column 11 shows field 9.
    EXPECT_EQ((std::vector<int>{orders.fieldAt[9], orders.fieldAt[10], orders.fieldAt[11]}),
              (std::vector<int>{10, 11, 9}));
    EXPECT_EQ(orders.width[4], 0);
    const auto parts = ProdOrderQuery::OrderLayout(m_parts, Db().Columns(U("配件单")));
    // Compared by name, because the parts table numbers its fields on its own. Column 8 has to be
    // 完成情况, since the order grid hangs its list of statuses on that column.
    EXPECT_EQ(parts.fields[parts.fieldAt[1]], U("配件单编码"));
    EXPECT_EQ(parts.fields[parts.fieldAt[7]], U("客户"));
    EXPECT_EQ(parts.fields[parts.fieldAt[8]], U("完成情况"));

    const auto sizes = ProdOrderQuery::SizeLayout(Db().Columns(U("门窗尺寸")));
    EXPECT_EQ(sizes.titles[15], U("宽"));
    EXPECT_EQ(sizes.titles[17], U("数"));
    EXPECT_EQ(sizes.width[5], 60);
    EXPECT_EQ(sizes.width[2], 0);
}

// ---- Queries -----------------------------------------------------------------------------------

TEST_F(ProdOrderTest, QueriesListWhatTheyShould)
{
    // Lies inside the date range and in a warehouse that is seen, so only its remark 无效 can keep
    // it out of the valid orders.
    const qlonglong reserved = AddOrder(U("生产单"), U("2024-03-02"), U("001"), U("王五"), U("无效"));
    const qlonglong a = AddOrder(U("生产单"), U("2024-03-01"), U("001"), U("老李"), {}, U("N1"));
    const qlonglong b = AddOrder(U("生产单"), U("2024-03-05 18:00:00"), U("002"), U("老张"), {}, U("N1"));
    const qlonglong la = AddLine(U("生产明细"), a, U("沙发"), 1, 100, U("001"), U("2024-03-01"));
    const qlonglong lb = AddLine(U("生产明细"), b, U("床"), 2, 50, U("002"), U("2024-03-05 18:00:00"));
    const ProdOrderQuery::Queries q = Queries(m_prod);
    // Collects the keys, taken from the first column of the result, into a set so that row order
    // plays no part. With valid set the reserved headers are dropped; line queries pass false
    // because their rows are not orders.
    auto shown = [&](const SqlText& s, bool valid) {
        CRecordset rs;
        rs.Open(Db(), s.sql, s.params);
        std::set<qlonglong> keys;
        for (int r : valid ? ProdOrderQuery::ValidOrders(rs) : ProdOrderQuery::AllRecords(rs))
            keys.insert(rs.GetValueAt(r, 0).toLongLong());
        return keys;
    };
    // Status -1 stands for all of them, 0 is the 未下单 that AddOrder writes, and 2 matches no order
    // here.
    EXPECT_EQ(shown(q.Status(-1, false).first, true), (std::set<qlonglong>{a, b}));
    EXPECT_EQ(shown(q.Status(0, true).first, true), (std::set<qlonglong>{a, b}));
    // No order has this status, so the result must be empty and not fall back to the full list.
    EXPECT_TRUE(shown(q.Status(2, false).first, true).empty());
    // the range runs through the whole last day
    const auto dates = q.Dates(QDate(2024, 3, 1), QDate(2024, 3, 5), {}, false);
    EXPECT_EQ(shown(dates.first, true), (std::set<qlonglong>{a, b}));
    EXPECT_EQ(shown(dates.second, false), (std::set<qlonglong>{la, lb}));
    const auto narrowed = q.Dates(QDate(2024, 3, 1), QDate(2024, 3, 5), U("002"), false);
    EXPECT_EQ(shown(narrowed.first, true), std::set<qlonglong>{b});
    EXPECT_EQ(shown(narrowed.second, false), std::set<qlonglong>{lb});
    // a reserved header is found by its content
    const auto content = q.Content(QDate(2024, 3, 1), QDate(2024, 3, 5), false);
    CRecordset rs;
    rs.Open(Db(), content.first.sql, content.first.params);
    const auto layout = ProdOrderQuery::OrderLayout(m_prod, Db().Columns(U("生产单")));
    // Returns row positions in the recordset and not keys, which is why the key is read from
    // column 0 of the row found.
    const auto found = ProdOrderQuery::ContentRecords(rs, layout, U("王五"));
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(rs.GetValueAt(found[0], 0).toLongLong(), reserved);
    // the number: a shared one lists both orders and their lines, an unknown one nothing
    EXPECT_EQ(shown(q.NumberOrders(U("N1")), true), (std::set<qlonglong>{a, b}));
    EXPECT_EQ(shown(q.NumberLines({a, b}, false), false), (std::set<qlonglong>{la, lb}));
    EXPECT_TRUE(shown(q.NumberOrders(U("N9")), true).empty());
    // An empty list of orders must give no lines. Without its own handling it could turn into a
    // missing condition, or into an empty list that SQL does not accept.
    EXPECT_TRUE(shown(q.NumberLines({}, false), false).empty());
    // a typed text is a value, never a condition
    EXPECT_TRUE(shown(q.NumberOrders(U("1' OR '1'='1")), true).empty());
    EXPECT_TRUE(shown(q.LinesOfOrder(U("1 OR 1=1")), false).empty());
    EXPECT_TRUE(shown(q.OneOrder(U("1 OR 1=1")), true).empty());
    EXPECT_EQ(shown(q.LinesOfOrder(QString::number(a)), false), std::set<qlonglong>{la});
}

// The content query's search runs in the statement and keeps exactly the rows the search
// over every row keeps: texts, numbers and dates as shown, the reserved header, the hidden
// prices skipped, wildcards and typed SQL taken as plain text.
TEST_F(ProdOrderTest, ContentSearchInTheStatementKeepsTheSameRows)
{
    const qlonglong reserved = AddOrder(U("生产单"), U("2024-03-02"), U("001"), U("王五"), U("无效"));
    // The texts carry characters with a meaning in some pattern language: * and ? and [1] for
    // GLOB, _ and % for LIKE. Each must be found as itself and must not match the other rows.
    const qlonglong a = AddOrder(U("生产单"), U("2024-03-01"), U("001"), U("老李*"), {}, U("N1_%"));
    const qlonglong b = AddOrder(U("生产单"), U("2024-03-05 18:00:00"), U("002"), U("Abc[1]"), {}, U("N2?"));
    AddOrder(U("生产单"), U("2024-04-01"), U("001"), U("王五")); // outside the dates
    const qlonglong la = AddLine(U("生产明细"), a, U("沙发"), 12.5, 77, U("001"), U("2024-03-01"));
    const qlonglong lb = AddLine(U("生产明细"), b, U("床"), 3, 100.25, U("002"), U("2024-03-05 18:00:00"));
    // Gives the line an amount smaller than the 0.0001 searched for below, which must not find it,
    // and a remark that looks like SQL, which must be found as plain text.
    Db().Execute(U("UPDATE 生产明细 SET 金额=?, 备注=? WHERE 序号=?"), {0.00004, U("b'1 OR 1=1'"), lb});
    const ProdOrderQuery::Queries q = Queries(m_prod);
    const auto orders = ProdOrderQuery::OrderLayout(m_prod, Db().Columns(U("生产单")));
    const auto lines = ProdOrderQuery::LineLayout(m_prod, Db().Columns(U("生产明细")), RIGHTS_ADMIN, QString());
    // The skip list holds grid columns, so the price fields go through ColumnOf first.
    const std::vector<int> prices{lines.ColumnOf(23), lines.ColumnOf(24)};
    const QDate from(2024, 3, 1), to(2024, 3, 5);
    // ContentRecords makes the final choice for both kinds of statement. A statement with the
    // search built in may therefore return a row too many here, but it must not lose one that
    // matches.
    auto keys = [&](const SqlText& sql, const ProdOrderQuery::Layout& layout, const QString& text,
                    const std::vector<int>& skip) {
        CRecordset rs;
        rs.Open(Db(), sql.sql, sql.params);
        std::set<qlonglong> out;
        for (int r : ProdOrderQuery::ContentRecords(rs, layout, text, skip))
            out.insert(rs.GetValueAt(r, 0).toLongLong());
        return out;
    };
    using Keys = std::set<qlonglong>;
    const struct {
        const char* text;
        // False leaves the price columns out of the search, as for an operator without the finance
        // right. 77 then finds nothing, though it is the price of the first line.
        bool prices;
        Keys orders, lines;
    } cases[] = {
        {"王五", true, {reserved}, {}},
        {"无效", true, {reserved}, {}},
        {"老李*", true, {a}, {}},
        {"*", true, {a}, {}},
        {"?", true, {b}, {}},
        {"[1]", true, {b}, {}},
        {"_%", true, {a}, {}},
        {"abc", true, {}, {}},
        {"Abc", true, {b}, {}},
        {"1 OR 1=1", true, {}, {lb}},
        {"1 OR 1=2", true, {}, {}},
        {"12.5", true, {}, {la}},
        {"12.50", true, {}, {}},
        {"77", true, {}, {la}},
        {"77", false, {}, {}},
        {"100.25", true, {}, {lb}},
        {"100.25", false, {}, {}},
        {"0.0001", true, {}, {}},
        {"2024-03-05", true, {b}, {lb}},
        {"18:00", true, {b}, {lb}},
        {"03-01 00", true, {a}, {la}}, // a date is searched in its stored text
        {"2024-03-0", true, {reserved, a, b}, {la, lb}},
        {"沙发", true, {}, {la}},
    };
    // The engine is passed on because the search condition is written in its SQL.
    const bool server = Db().IsServer();
    for (const auto& c : cases) {
        const QString text = U(c.text);
        const std::vector<int> skip = c.prices ? std::vector<int>{} : prices;
        // The plain form returns each row of the date range and leaves the search to
        // ContentRecords; the form below it puts the search into the statement too. Both are held
        // against the same expected keys.
        const auto all = q.Content(from, to, false);
        const auto found = q.Content(from, to, false, {text, &orders, &lines, skip, server});
        // No columns are skipped for orders: the price positions belong to the line layout and
        // would point at unrelated columns here.
        EXPECT_EQ(keys(all.first, orders, text, {}), c.orders) << c.text;
        EXPECT_EQ(keys(all.second, lines, text, skip), c.lines) << c.text;
        EXPECT_EQ(keys(found.first, orders, text, {}), c.orders) << c.text;
        EXPECT_EQ(keys(found.second, lines, text, skip), c.lines) << c.text;
    }
}

// On a server the search first asks the trigram index of the table's texts when every
// column it searches is one of the index's and the text gives a trigram; the rows kept stay
// exactly those of the search over every row: a text held across two columns, or in another
// case, is no match.
TEST_F(ProdOrderTest, ContentSearchThroughTheTextIndexKeepsTheSameRows)
{
    // The list is empty when the database is not a server, and the statement must then do without
    // the index.
    const QStringList orderIndex = ProdOrderQuery::TextIndexColumns(Db(), U("生产单"));
    const QStringList lineIndex = ProdOrderQuery::TextIndexColumns(Db(), U("生产明细"));
    EXPECT_EQ(orderIndex.isEmpty(), !Db().IsServer());
    EXPECT_EQ(lineIndex.isEmpty(), !Db().IsServer());
    // The first order holds 顾客17 in one field, the second has 顾 and 客17 in two. Joined without
    // care, the second would also match 顾客17. The numbers N1 and n1% differ in case, and one ends
    // in a wildcard.
    const qlonglong a = AddOrder(U("生产单"), U("2024-03-01"), U("001"), U("顾客17"), {}, U("N1"));
    const qlonglong b = AddOrder(U("生产单"), U("2024-03-02"), U("002"), U("顾"), U("客17"), U("n1%"));
    const qlonglong la = AddLine(U("生产明细"), a, U("沙发ABC"), 12, 100, U("001"), U("2024-03-01"));
    const qlonglong lb = AddLine(U("生产明细"), b, U("床"), 3, 50, U("002"), U("2024-03-02"));
    // 规格 ends in 顾客 and 客户 begins with 17号, so 顾客17号 exists only across the border of the two
    // fields and must find nothing.
    Db().Execute(U("UPDATE 生产明细 SET 规格=?, 客户=? WHERE 序号=?"), {U("规格顾客"), U("17号"), lb});
    const ProdOrderQuery::Queries q = Queries(m_prod);
    const auto orders = ProdOrderQuery::OrderLayout(m_prod, Db().Columns(U("生产单")));
    const auto lines = ProdOrderQuery::LineLayout(m_prod, Db().Columns(U("生产明细")), RIGHTS_ADMIN, QString());
    auto keys = [&](const SqlText& sql, const ProdOrderQuery::Layout& layout, const QString& text) {
        CRecordset rs;
        rs.Open(Db(), sql.sql, sql.params);
        std::set<qlonglong> out;
        for (int r : ProdOrderQuery::ContentRecords(rs, layout, text))
            out.insert(rs.GetValueAt(r, 0).toLongLong());
        return out;
    };
    using Keys = std::set<qlonglong>;
    const struct {
        const char* text;
        bool indexed; // the statement asks the index (on a server)
        Keys orders, lines;
    } cases[] = {
        {"顾客17", true, {a}, {}},
        {"客17", true, {a, b}, {}}, // b holds it in 备注
        {"顾客1717", true, {}, {}},
        {"顾客17号", true, {}, {}}, // 规格 and 客户 of lb one after the other
        {"17号", true, {}, {lb}},
        {"沙发ABC", true, {}, {la}},
        {"沙发abc", true, {}, {}},
        {"n1%", true, {b}, {}},
        {"顾客", false, {a}, {lb}}, // too short for a trigram
        {"顾", false, {a, b}, {lb}},
        {"100", false, {}, {la}},          // also searched in the numbers
        {"2024-03-02", false, {b}, {lb}}, // and in the dates
    };
    const QDate from(2024, 3, 1), to(2024, 3, 5);
    for (const auto& c : cases) {
        const QString text = U(c.text);
        const auto found = q.Content(from, to, false, {text, &orders, &lines, {}, Db().IsServer(), orderIndex, lineIndex});
        // Recognises use of the index by its expression, which has to stand in both statements.
        // The two lists are checked first because there is no expression to look for when they are
        // empty.
        const bool asked = !orderIndex.isEmpty() && !lineIndex.isEmpty() &&
                           found.first.sql.contains(SchemaUpgrade::TextSearchExpression(orderIndex)) &&
                           found.second.sql.contains(SchemaUpgrade::TextSearchExpression(lineIndex));
        // Off the server this has to be false for each text, while the rows below must be the same
        // on both engines.
        EXPECT_EQ(asked, c.indexed && Db().IsServer()) << c.text;
        EXPECT_EQ(keys(found.first, orders, text), c.orders) << c.text;
        EXPECT_EQ(keys(found.second, lines, text), c.lines) << c.text;
    }
}

TEST_F(ProdOrderTest, DayStepsAndDateBoxes)
{
    // Works on the text of the date box, without leading zeros. 2011 is no leap year, so one day
    // before 1 March is 28 February.
    EXPECT_EQ(ProdOrderQuery::StepDay(U("2011-3-1"), -1), U("2011-2-28"));
    EXPECT_EQ(ProdOrderQuery::StepDay(U("2011-2-28"), 1), U("2011-3-1"));
    // Text that is no date gives an empty result and no made-up day, so the caller has to test it
    // before use.
    EXPECT_FALSE(ProdOrderQuery::StepDay(U("abc"), 1));
    // An impossible day is refused and not rolled over into March, and a year alone is not
    // completed.
    EXPECT_FALSE(ProdOrderQuery::BoxDate(U("2011-2-30")));
    EXPECT_FALSE(ProdOrderQuery::BoxDate(U("2011")));
    EXPECT_EQ(ProdOrderQuery::BoxDate(U("2011-3-5")), QDate(2011, 3, 5));
    EXPECT_EQ(ProdOrderQuery::DayText(QDate(2011, 3, 5)), U("2011-3-5"));
}

TEST_F(ProdOrderTest, OpeningDateSkipsATrailingReservedHeader)
{
    const QDate today(2024, 5, 20);
    // With no orders at all the opening date is today.
    EXPECT_EQ(ProdOrderQuery::OpeningFromDate(Db(), Queries(m_prod), today), U("2024-5-20"));
    AddOrder(U("生产单"), U("2024-03-07"), U("001"));
    // This header is later than the real order but reserved, so the date has to go back past it to
    // 7 March.
    AddOrder(U("生产单"), U("2024-04-01"), U("001"), U("老李"), U("无效"));
    EXPECT_EQ(ProdOrderQuery::OpeningFromDate(Db(), Queries(m_prod), today), U("2024-3-7"));
}

// ---- Figures -----------------------------------------------------------------------------------

TEST_F(ProdOrderTest, AmountsSizeTotalsSummaryAndCuts)
{
    // 12.5 * 3 = 37.5, written with two decimals and padded on the left to eight characters so
    // that amounts line up.
    EXPECT_EQ(ProdOrderQuery::LineAmountText(U("12.5"), U("3")), U("   37.50"));
    // The last two texts of each row are the length and the count: 900 * 1 + 700 * 2 = 2300,
    // divided by 1000 gives 2.30. The blank texts before them count as zero, which gives the 0 and
    // 0.00 at the front of the box text.
    const auto totals = ProdOrderQuery::SizeTotalsOf({{{}, {}, {}, U("900"), U("1")}, {{}, {}, {}, U("700"), U("2")}});
    EXPECT_EQ(totals.quantity, U("2.30"));
    EXPECT_EQ(totals.box, U("0,  0.00,  2.30"));
    // Equal lengths are added up in the order they first appear: 900 has 2 + 1 = 3. The result
    // keeps one entry for each input row, so the third is blank once the groups run out.
    EXPECT_EQ(ProdOrderQuery::SizeSummary({{U("900"), U("2")}, {U("700"), U("1")}, {U("900"), U("1")}}),
              (QStringList{U("900*3"), U("700*1"), QString()}));
    const QString remark = U("a") + QString(30, QChar(0x6728)); // 61 bytes
    // The limit counts GBK bytes, two for such a character. Cutting 备注 at 50 would split one after
    // the leading letter, so the cut falls back to 1 + 24 * 2 = 49.
    const QString cut = ProdOrderQuery::CutLineText(U("备注"), remark);
    EXPECT_EQ(Gbk::ByteLength(cut), 49);
    EXPECT_TRUE(remark.startsWith(cut));
    // 技术要求 has a wider limit: 120 bytes come down to 100, which is 50 whole characters.
    EXPECT_EQ(Gbk::ByteLength(ProdOrderQuery::CutLineText(U("技术要求"), QString(60, QChar(0x6728)))), 100);
    // The first number counts the rows of the grid with its title row, the second is the focused
    // row or -1. A grid of two rows has a single line, which is taken without a selection; with
    // four rows and no focus the answer is -1 and the user has to choose.
    EXPECT_EQ(ProdOrderQuery::CardRow(1, -1), 0);
    EXPECT_EQ(ProdOrderQuery::CardRow(2, -1), 1);
    EXPECT_EQ(ProdOrderQuery::CardRow(4, -1), -1);
    EXPECT_EQ(ProdOrderQuery::CardRow(4, 3), 3);
}

// ---- Saving ------------------------------------------------------------------------------------

TEST_F(ProdOrderTest, SavingWritesEditedCellsOnlyAndNeverClears)
{
    const qlonglong a = AddOrder(U("生产单"), U("2024-03-01"), U("001"), U("老李"));
    Db().Execute(U("UPDATE 生产单 SET 名称='旧名', 经手人='甲' WHERE 生产单编码=?"), {a});
    ProdOrderSave::TableEdits edits{U("生产单"), U("生产单编码"), U("未找到生产单"), {}};
    // Each cell holds the field, the text first shown and the text now in the grid. 客户 was changed
    // and is written, while the emptied 名称 is left as stored.
    edits.rows.push_back({QString::number(a), 1, {{U("客户"), U("老李"), U("老王")}, {U("名称"), U("旧名"), QString()}}});
    // No order has this key. The save still goes through for the other row, and the missing one is
    // reported in the message.
    edits.rows.push_back({U("99999"), 2, {{U("客户"), U("x"), U("y")}}});
    const auto report = ProdOrderSave::SaveOrders(Db(), m_prod, edits, U("张三"));
    EXPECT_TRUE(report.outcome.Saved());
    EXPECT_EQ(report.outcome.message, U("未找到生产单"));
    EXPECT_EQ(Db().QueryValue(U("SELECT 客户 FROM 生产单 WHERE 生产单编码=?"), {a}).toString(), U("老王"));
    EXPECT_EQ(Db().QueryValue(U("SELECT 名称 FROM 生产单 WHERE 生产单编码=?"), {a}).toString(), U("旧名"));
    // One log entry for the whole save, not one for each row.
    EXPECT_EQ(Count(U("SELECT COUNT(*) FROM 操作记录 WHERE 操作内容='保存订单'")), 1);

    // a refused value stops the save before anything is written
    ProdOrderSave::TableEdits bad{U("生产明细"), U("序号"), U("未找到序号"), {}};
    const qlonglong line = AddLine(U("生产明细"), a, U("沙发"), 1, 10, U("001"), U("2024-03-01"));
    // The first cell is valid and the second is not. Since 产品名称 must still read 沙发 afterwards, the
    // values of a row are checked before its first cell is written.
    bad.rows.push_back({QString::number(line), 1, {{U("产品名称"), U("沙发"), U("椅")}, {U("数量"), U("1"), U("abc")}}});
    const auto refused = ProdOrderSave::SaveLines(Db(), m_prod, bad, {}, U("张三"));
    EXPECT_EQ(refused.outcome.status, SaveStatus::Refused);
    EXPECT_EQ(refused.outcome.field, U("数量"));
    EXPECT_EQ(Db().QueryValue(U("SELECT 产品名称 FROM 生产明细 WHERE 序号=?"), {line}).toString(), U("沙发"));
}

TEST_F(ProdOrderTest, SavingLinesCutsTextsAndRefusesRowsChangedMeanwhile)
{
    const qlonglong a = AddOrder(U("生产单"), U("2024-03-01"), U("001"));
    const qlonglong l1 = AddLine(U("生产明细"), a, U("沙发"), 1, 10, U("001"), U("2024-03-01"));
    const qlonglong l2 = AddLine(U("生产明细"), a, U("床"), 1, 10, U("001"), U("2024-03-01"));
    const qlonglong s1 = AddSize(l1, 900, 1);
    // another workstation changes line 1's 规格 (not edited here) and line 2's 颜色 (edited here)
    CDbConnection other;
    // A second connection on the same database plays the other workstation. It has written and
    // closed before the save begins, so the save finds the changed values in the tables.
    other.Open(Db().Path());
    other.Execute(U("UPDATE 生产明细 SET 规格='新规格' WHERE 序号=?"), {l1});
    other.Execute(U("UPDATE 生产明细 SET 颜色='红' WHERE 序号=?"), {l2});
    other.Close();
    const QString remark = QString(30, QChar(0x6728));
    ProdOrderSave::TableEdits lines{U("生产明细"), U("序号"), U("未找到序号"), {}};
    // The comparison covers the edited fields alone. 规格 of this line has changed meanwhile, but
    // only 备注 was edited, so the line is saved and the new 规格 stays.
    lines.rows.push_back({QString::number(l1), 1, {{U("备注"), QString(), remark}}});
    // This cell was shown empty and now holds 红 in the table, so the row is skipped and the other
    // value is not overwritten.
    lines.rows.push_back({QString::number(l2), 2, {{U("颜色"), QString(), U("蓝")}}});
    ProdOrderSave::TableEdits sizes{U("门窗尺寸"), U("编号"), U("未找到序号"), {}};
    sizes.rows.push_back({QString::number(s1), 1, {{U("汇总"), QString(), U("900*1")}}});
    const auto report = ProdOrderSave::SaveLines(Db(), m_deco, lines, sizes, U("张三"));
    EXPECT_TRUE(report.outcome.Saved());
    // A skipped row does not fail the save: the outcome is still Saved, with a message and the row
    // number, and the remaining rows are written.
    EXPECT_EQ(report.outcome.message, ProdOrderSave::ChangedMeanwhileText());
    EXPECT_EQ(report.skippedRows, std::vector<int>{2});
    // 30 characters are 60 GBK bytes; the limit of 50 leaves 25.
    EXPECT_EQ(Db().QueryValue(U("SELECT 备注 FROM 生产明细 WHERE 序号=?"), {l1}).toString(), QString(25, QChar(0x6728)));
    EXPECT_EQ(Db().QueryValue(U("SELECT 规格 FROM 生产明细 WHERE 序号=?"), {l1}).toString(), U("新规格"));
    EXPECT_EQ(Db().QueryValue(U("SELECT 颜色 FROM 生产明细 WHERE 序号=?"), {l2}).toString(), U("红"));
    EXPECT_EQ(Db().QueryValue(U("SELECT 汇总 FROM 门窗尺寸 WHERE 编号=?"), {s1}).toString(), U("900*1"));
}

// A cell saved once and edited again is no change by another workstation: "2.30" was
// stored as 2.3, a typed "2024-3-5" as 2024-03-05.
TEST_F(ProdOrderTest, SavingTheSameCellTwice)
{
    const qlonglong a = AddOrder(U("生产单"), U("2024-03-01"), U("001"));
    const qlonglong l1 = AddLine(U("生产明细"), a, U("沙发"), 1, 10, U("001"), U("2024-03-01"));
    // Plays one save from the grid. The shown text of the second call is what the user typed the
    // first time, not what the table holds, because the grid is not read again in between.
    auto save = [&](const QString& shownQty, const QString& qty, const QString& shownDate, const QString& date) {
        ProdOrderSave::TableEdits lines{U("生产明细"), U("序号"), U("未找到序号"), {}};
        lines.rows.push_back({QString::number(l1), 1, {{U("数量"), shownQty, qty}, {U("交货日期"), shownDate, date}}});
        return ProdOrderSave::SaveLines(Db(), m_prod, lines, {}, U("张三"));
    };
    // Counts rows and not cells: two fields change but one row is written.
    EXPECT_EQ(save(U("1"), U("2.30"), QString(), U("2024-3-5")).written, 1);
    // The shown text must be compared by value here. As plain text "2.30" differs from 2.3, and
    // the row would be skipped as changed by someone else.
    const auto again = save(U("2.30"), U("3"), U("2024-3-5"), U("2024-3-6"));
    EXPECT_EQ(again.written, 1);
    EXPECT_TRUE(again.outcome.message.isEmpty());
    EXPECT_EQ(Db().QueryValue(U("SELECT 数量 FROM 生产明细 WHERE 序号=?"), {l1}).toDouble(), 3.0);
}

// A blank cell is an empty one: the line's 数量 stays as it was, never written as 0.
TEST_F(ProdOrderTest, ABlankCellLeavesItsField)
{
    const qlonglong a = AddOrder(U("生产单"), U("2024-03-01"), U("001"));
    const qlonglong l1 = AddLine(U("生产明细"), a, U("沙发"), 4, 10, U("001"), U("2024-03-01"));
    ProdOrderSave::TableEdits lines{U("生产明细"), U("序号"), U("未找到序号"), {}};
    // A single space is tried in a number and in a date field. Taken as input it would be refused
    // or stored as something, so it has to be treated like a cell with nothing in it.
    lines.rows.push_back({QString::number(l1), 1, {{U("数量"), U("4"), U(" ")}, {U("交货日期"), QString(), U(" ")}}});
    const auto report = ProdOrderSave::SaveLines(Db(), m_prod, lines, {}, U("张三"));
    EXPECT_TRUE(report.outcome.Saved()) << report.outcome.message.toStdString();
    EXPECT_EQ(Db().QueryValue(U("SELECT 数量 FROM 生产明细 WHERE 序号=?"), {l1}).toDouble(), 4.0);
}

TEST_F(ProdOrderTest, AFailedWriteSavesNothing)
{
    const qlonglong a = AddOrder(U("生产单"), U("2024-03-01"), U("001"));
    const qlonglong l1 = AddLine(U("生产明细"), a, U("沙发"), 1, 10, U("001"), U("2024-03-01"));
    const qlonglong s1 = AddSize(l1, 900, 1);
    // Makes the update of the sizes fail while the lines could be written. Lines and sizes belong
    // to one save, so the failure of one must also undo the other.
    TestEngine::RefuseWrites(Db(), U("门窗尺寸"), U("UPDATE"), QString(), U("写入被拒绝"));
    ProdOrderSave::TableEdits lines{U("生产明细"), U("序号"), U("未找到序号"), {}};
    lines.rows.push_back({QString::number(l1), 1, {{U("备注"), QString(), U("改")}}});
    ProdOrderSave::TableEdits sizes{U("门窗尺寸"), U("编号"), U("未找到序号"), {}};
    sizes.rows.push_back({QString::number(s1), 1, {{U("汇总"), QString(), U("900*1")}}});
    const auto report = ProdOrderSave::SaveLines(Db(), m_deco, lines, sizes, U("张三"));
    EXPECT_EQ(report.outcome.status, SaveStatus::Failed);
    EXPECT_TRUE(Db().QueryValue(U("SELECT 备注 FROM 生产明细 WHERE 序号=?"), {l1}).toString().isEmpty());
    // The log entry shares the fate of the save, so a failed one leaves no trace there.
    EXPECT_EQ(Count(U("SELECT COUNT(*) FROM 操作记录 WHERE 操作内容='保存明细'")), 0);
}

// ---- Deletion ----------------------------------------------------------------------------------

TEST_F(ProdOrderTest, DeletingADecorationOrderTakesEveryLineAndSize)
{
    const qlonglong a = AddOrder(U("生产单"), U("2024-03-01"), U("001"));
    // A second order with a line and a size of its own, to show that the deletion stays within the
    // order asked for.
    const qlonglong keep = AddOrder(U("生产单"), U("2024-03-01"), U("001"));
    const qlonglong l1 = AddLine(U("生产明细"), a, U("装修工程"), 1, 10, U("001"), U("2024-03-01"));
    const qlonglong l2 = AddLine(U("生产明细"), a, U("装修工程"), 1, 10, U("001"), U("2024-03-01"));
    const qlonglong l3 = AddLine(U("生产明细"), keep, U("装修工程"), 1, 10, U("001"), U("2024-03-01"));
    AddSize(l1, 900, 1);
    AddSize(l2, 700, 1);
    AddSize(l3, 500, 1);
    CTableAnswers no(false);
    // A no ends in Stopped, which is neither success nor failure, and all three size rows are
    // still there.
    EXPECT_EQ(ProdOrderSave::DeleteOrder(Db(), m_deco, QString::number(a), U("老李"), U("订单"), U("张三"), no).status,
              SaveStatus::Stopped);
    EXPECT_EQ(no.asked.value(0), U("确实要删除“老李”的订单“订单”吗？\r\n注意:如果已派工,请先删除派工单!"));
    EXPECT_EQ(Count(U("SELECT COUNT(*) FROM 门窗尺寸")), 3);
    CTableAnswers yes(true);
    // Sizes hang on lines and lines on the order, so both levels have to go with it. From two
    // orders, three lines and three sizes, one of each is left.
    EXPECT_TRUE(ProdOrderSave::DeleteOrder(Db(), m_deco, QString::number(a), U("老李"), U("订单"), U("张三"), yes));
    EXPECT_EQ(Count(U("SELECT COUNT(*) FROM 生产单")), 1);
    EXPECT_EQ(Count(U("SELECT COUNT(*) FROM 生产明细")), 1);
    EXPECT_EQ(Count(U("SELECT COUNT(*) FROM 门窗尺寸")), 1);
    EXPECT_EQ(Count(U("SELECT COUNT(*) FROM 操作记录 WHERE 操作内容=?"), {U("删除订单:") + QString::number(a)}), 1);
    // The order is gone by now, so the same key is reported as not found. An empty key has a
    // message of its own below.
    EXPECT_EQ(ProdOrderSave::DeleteOrder(Db(), m_deco, QString::number(a), {}, {}, U("张三"), yes).message,
              U("未找到生产单"));
    EXPECT_EQ(ProdOrderSave::DeleteOrder(Db(), m_deco, QString(), {}, {}, U("张三"), yes).message,
              U("编码为空，请检查数据"));
}

TEST_F(ProdOrderTest, DeletingLinesAndSizeRows)
{
    const qlonglong p = AddOrder(U("配件单"), U("2024-03-01"), U("001"));
    const qlonglong pl1 = AddLine(U("配件明细"), p, U("把手"), 1, 10, U("001"), U("2024-03-01"));
    AddLine(U("配件明细"), p, U("铰链"), 1, 10, U("001"), U("2024-03-01"));
    CTableAnswers yes(true);
    EXPECT_TRUE(ProdOrderSave::DeleteLine(Db(), m_parts, QString::number(pl1), U("把手"), yes));
    EXPECT_EQ(yes.asked.value(0), U("确实要删除“把手”吗？\r\n注意:如果已派工,请先删除派工单!"));
    EXPECT_EQ(Column(Queries(m_parts).LinesOfOrder(QString::number(p)), U("产品名称")), QStringList{U("铰链")});

    const qlonglong a = AddOrder(U("生产单"), U("2024-03-01"), U("001"));
    const qlonglong l1 = AddLine(U("生产明细"), a, U("装修工程"), 1, 10, U("001"), U("2024-03-01"));
    const qlonglong s1 = AddSize(l1, 900, 1);
    AddSize(l1, 700, 1);
    // In mode 生产单 the call succeeds but leaves the size rows alone, as the count of 2 shows. The
    // same call in mode 装修单 removes the row.
    EXPECT_TRUE(ProdOrderSave::DeleteSize(Db(), m_prod, QString::number(s1), U("门"), yes));
    EXPECT_EQ(Count(U("SELECT COUNT(*) FROM 门窗尺寸")), 2);
    EXPECT_TRUE(ProdOrderSave::DeleteSize(Db(), m_deco, QString::number(s1), U("门"), yes));
    EXPECT_EQ(Count(U("SELECT COUNT(*) FROM 门窗尺寸")), 1);
    // Deleting the line also removes its last size row, which would otherwise point to a line that
    // no longer exists.
    EXPECT_TRUE(ProdOrderSave::DeleteLine(Db(), m_deco, QString::number(l1), U("装修工程"), yes));
    EXPECT_EQ(Count(U("SELECT COUNT(*) FROM 门窗尺寸")), 0);
}

// ---- The process diagram ---------------------------------------------------------------------------

class ProcessDiagramTest : public ProdOrderTest {
protected:
    // x, y, w and h are in grid units and not pixels. The name 工资/工时 needs its quotes in the SQL
    // because of the slash.
    void AddProcess(int position, const char* name, int x, int y, int w, int h, double wage,
                    const QString& warehouse = U("001"))
    {
        Db().Execute(U("INSERT INTO 工序 (名称, 排序号, 仓库代号, \"工资/工时\", 半成品工资, x, y, w, h) "
                       "VALUES (?, ?, ?, ?, 0, ?, ?, ?, ?)"),
                     {U(name), position, warehouse, wage, x, y, w, h});
    }
    // Adds three processes that are expected to be drawn and two that are not: one at position 32
    // and one that belongs to warehouse 002.
    void AddThree()
    {
        AddProcess(1, "裁剪", 0, 1, 1, 1, 0);
        AddProcess(2, "缝纫", 1, 1, 1, 1, 5);
        AddProcess(3, "组装", 2, 1, 1, 1, 0);
        AddProcess(32, "远处", 4, 1, 1, 1, 0);
        AddProcess(1, "别处", 0, 5, 1, 1, 0, U("002"));
    }
};

TEST_F(ProcessDiagramTest, BoxesOfTheWarehouseByMask)
{
    AddThree();
    // The mask has one bit for each position, starting with the lowest. 5 is binary 101, so
    // positions 1 and 3 are accepted and position 2 is not.
    const auto boxes = ProcessDiagram::ReadBoxes(Db(), 5, U("001"));
    ASSERT_EQ(boxes.size(), 3u);
    // One unit is 70 pixels across, counted from 380, and 20 pixels down. A box at 0, 1 of size 1
    // by 1 therefore starts at 380 + 0 * 70 and 1 * 20.
    EXPECT_EQ(boxes[0].rect, QRect(380, 20, 70, 20));
    EXPECT_TRUE(boxes[0].accepted);
    EXPECT_FALSE(boxes[1].accepted);
    EXPECT_TRUE(boxes[2].accepted);
    // An accepted process has a blue label. Of those still open, the one with a wage of 5 is red
    // and, with mask 0, the one without a wage is green.
    EXPECT_EQ(boxes[0].label, QColor(0, 0, 255));
    EXPECT_EQ(boxes[1].label, QColor(255, 0, 0));
    EXPECT_EQ(ProcessDiagram::ReadBoxes(Db(), 0, U("001"))[2].label, QColor(70, 160, 80));
    // Text that is no number gives mask 0, so no process counts as accepted.
    EXPECT_EQ(ProcessDiagram::MaskOf(U("abc")), 0);
    EXPECT_EQ(ProcessDiagram::MaskOf(U("5")), 5);
    EXPECT_TRUE(ProcessDiagram::ReadBoxes(Db(), 5, U("009")).empty());
}

TEST_F(ProcessDiagramTest, PaintedOnAnImage)
{
    AddThree();
    QImage img(1024, 300, QImage::Format_RGB32);
    // Grey is none of the colours the diagram uses, so a pixel that is still grey was not painted.
    img.fill(Qt::gray);
    {
        // The painter gets its own scope because it has to be finished before the image is read.
        QPainter p(&img);
        ProcessDiagram::Paint(p, ProcessDiagram::ReadBoxes(Db(), 5, U("001")), QFont());
    }
    EXPECT_EQ(img.pixelColor(382, 22), QColor(204, 232, 207)); // box 1 filled
    EXPECT_EQ(img.pixelColor(452, 22), QColor(Qt::white));      // box 2 not
    EXPECT_EQ(img.pixelColor(522, 22), QColor(204, 232, 207));  // box 3 filled
    EXPECT_EQ(img.pixelColor(380, 20), QColor(Qt::black));      // the border from (380, 20)
    // The last pixel of a box is one short of its far edge: 380 + 70 - 1 and 20 + 20 - 1.
    EXPECT_EQ(img.pixelColor(449, 39), QColor(Qt::black));      // to (450, 40)
    EXPECT_EQ(img.pixelColor(380, 41), QColor(Qt::gray));
    // The process at x = 4 would start at 380 + 4 * 70 = 660.
    EXPECT_EQ(img.pixelColor(660, 22), QColor(Qt::gray));       // position 32 is not drawn
    // Looks for a single pixel of exactly this colour. Letters are drawn with softened edges that
    // depend on the font, so neither their place nor their amount can be compared. The areas
    // passed in leave out the border.
    auto hasColour = [&](const QRect& r, QColor c) {
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                if (img.pixelColor(x, y) == c)
                    return true;
        return false;
    };
    EXPECT_TRUE(hasColour(QRect(381, 21, 68, 18), QColor(0, 0, 255)));
    EXPECT_TRUE(hasColour(QRect(451, 21, 68, 18), QColor(255, 0, 0)));
    EXPECT_FALSE(hasColour(QRect(451, 21, 68, 18), QColor(0, 0, 255)));
}

TEST_F(ProcessDiagramTest, LabelPlacement)
{
    // The text is centred and then shifted by a fixed 5 and 2: (70 - 30) / 2 = 20 across and (20 -
    // 12) / 2 = 4 down.
    EXPECT_EQ(ProcessDiagram::LabelOrigin(QRect(380, 20, 70, 20), 30, 12), QPoint(380 + 20 + 5, 20 + 4 + 2));
    // A text wider than the box would start left of it. It begins at the left edge instead,
    // without the shift.
    EXPECT_EQ(ProcessDiagram::LabelOrigin(QRect(380, 20, 70, 20), 100, 12).x(), 380);
}

TEST_F(ProcessDiagramTest, DrawnOnTheMainWindowUntilCleared)
{
    AddThree();
    QWidget main;
    main.resize(1024, 300);
    // Mask 1 accepts position 1, whose box becomes the filled one at the top.
    DrawProcessDiagram(&main, 1, U("001"));
    DrawProcessDiagram(&main, 0, U("002")); // another warehouse's boxes over the first
    QImage img = main.grab().toImage();
    EXPECT_EQ(img.pixelColor(382, 22), QColor(204, 232, 207));
    // The box of warehouse 002 lies at y = 5, so it starts at 5 * 20 = 100. Mask 0 leaves it
    // white, and the filled box above shows that the second call did not wipe out the first.
    EXPECT_EQ(img.pixelColor(382, 102), QColor(Qt::white));
    ClearProcessDiagram(&main);
    img = main.grab().toImage();
    EXPECT_NE(img.pixelColor(382, 22), QColor(204, 232, 207));
}

// ---- The line card ---------------------------------------------------------------------------------

TEST_F(ProdOrderTest, CardLabelsAreTheProcessNames)
{
    const char* names[] = {"裁剪", "缝纫", "下弯料", "下直料", "组装"};
    // The process names belong to theApp and TearDown does not restore them, so the test keeps the
    // old ones and writes them back at its end.
    QString old[5];
    for (int i = 0; i < 5; ++i) {
        old[i] = theApp.m_strProcessName[i];
        theApp.m_strProcessName[i] = U(names[i]);
    }
    CProdLineDlg dlg;
    dlg.OnInitDialog();
    // The control numbers do not follow the order of the names: the first name is on 1267 and the
    // second on 1266.
    const int labels[] = {1267, 1266, 1268, 1269, 1270};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(qobject_cast<QLabel*>(dlg.GetDlgItem(labels[i]))->text(), U(names[i]));
    EXPECT_EQ(dlg.windowTitle(), U("生产明细"));
    for (int i = 0; i < 5; ++i)
        theApp.m_strProcessName[i] = old[i];
}

// ---- The screen ------------------------------------------------------------------------------------

class ProdOrderScreenTest : public ProdOrderTest {
protected:
    // Fills a small order book around the current day, because the screen works out its opening
    // dates from today and fixed dates would fall out of its range. The second order of today's
    // has two lines, the third has one, and the tests use that difference for the case without a
    // selection.
    void Book()
    {
        const QString today = QDate::currentDate().toString(U("yyyy-MM-dd"));
        const QString earlier = QDate::currentDate().addDays(-3).toString(U("yyyy-MM-dd"));
        m_o1 = AddOrder(U("生产单"), earlier, U("001"), U("老李"));
        m_o2 = AddOrder(U("生产单"), today, U("001"), U("老张"));
        m_o3 = AddOrder(U("生产单"), today + U(" 18:00:00"), U("001"), U("老王"));
        // The latest header of all, but a reserved one. It must change neither the opening date
        // nor the row counts of the valid orders.
        AddOrder(U("生产单"), today + U(" 19:00:00"), U("001"), U("老赵"), U("无效"));
        m_l1 = AddLine(U("生产明细"), m_o2, U("装修工程"), 1, 10, U("001"), today);
        // 12.5 * 3 gives the amount 37.50. The two sizes attached to this line give the total
        // 2.30, so the two results cannot be confused.
        m_l2 = AddLine(U("生产明细"), m_o2, U("装修工程"), 12.5, 3, U("001"), today);
        AddLine(U("生产明细"), m_o3, U("装修工程"), 1, 10, U("001"), today);
        AddSize(m_l2, 900, 1);
        AddSize(m_l2, 700, 2);
        // In the form of the date box, without leading zeros, since it is compared with the text
        // of the screen.
        m_earlier = ProdOrderQuery::DayText(QDate::currentDate().addDays(-3));
    }
    // Finds the grid row through the key in field 1 of the order grid, which CellOfField knows as
    // grid 1; the line grid is 2. Row 0 holds the titles, so the search begins at 1, and -1 means
    // the order is not listed.
    int RowOfOrder(CProdOrderQueryDlg& dlg, qlonglong key)
    {
        for (int r = 1; r < dlg.m_wndOrderGrid->GetRows(); ++r)
            if (dlg.CellOfField(1, r, 1) == QString::number(key))
                return r;
        return -1;
    }
    qlonglong m_o1 = 0, m_o2 = 0, m_o3 = 0, m_l1 = 0, m_l2 = 0;
    QString m_earlier;
};

TEST_F(ProdOrderScreenTest, OpensOnTheLatestValidOrderToToday)
{
    Book();
    CProdOrderQueryDlg dlg;
    dlg.m_strMode = U("装修单");
    ASSERT_TRUE(dlg.OnInitDialog());
    EXPECT_EQ(dlg.m_strDateFrom, ProdOrderQuery::DayText(QDate::currentDate()));
    EXPECT_EQ(dlg.m_strDateTo, ProdOrderQuery::DayText(QDate::currentDate()));
    // The release date is set to tomorrow, one day past the range shown.
    EXPECT_EQ(dlg.m_strReleaseDate, ProdOrderQuery::DayText(QDate::currentDate().addDays(1)));
    EXPECT_EQ(dlg.m_wndOrderGrid->GetRows(), 3); // today's two valid orders (the 18:00 one included)
    EXPECT_EQ(dlg.windowTitle(), U("订单"));
    // Stays disabled until a row has been focused.
    EXPECT_FALSE(dlg.Button(1013)->isEnabled());
    // the earlier order by the day steps
    dlg.OnPrevDay();
    dlg.OnPrevDay();
    dlg.OnPrevDay();
    EXPECT_EQ(dlg.m_strDateFrom, m_earlier);
    // The title row and the one order of that day. A range that still ran on to today would give
    // four rows, so a day step lists a single day.
    EXPECT_EQ(dlg.m_wndOrderGrid->GetRows(), 2);
}

TEST_F(ProdOrderScreenTest, FocusFillsLinesSizesAndAmounts)
{
    Book();
    CProdOrderQueryDlg dlg;
    dlg.m_strMode = U("装修单");
    ASSERT_TRUE(dlg.OnInitDialog());
    const int row = RowOfOrder(dlg, m_o2);
    ASSERT_GT(row, 0);
    dlg.OnOrderFocus(row, 1);
    ASSERT_EQ(dlg.m_wndLineGrid->GetRows(), 3);
    dlg.OnLineFocus(2, 1);
    // The amount comes from the quantity the line was loaded with, 12.5 * 3. Field 7 then shows
    // the size total 2.30 in its place, and the amount is not worked out again from it.
    EXPECT_EQ(dlg.CellOfField(2, 2, 24), U("   37.50"));
    EXPECT_EQ(dlg.CellOfField(2, 2, 7), U("2.30"));
    EXPECT_EQ(dlg.m_strQuery, U("0,  0.00,  2.30"));
    EXPECT_EQ(dlg.m_wndSizeGrid->GetRows(), 3);
    EXPECT_EQ(dlg.m_wndSizeGrid->GetCellText(1, 17), QString()); // a zero cell shows blank
    EXPECT_TRUE(dlg.Button(1235)->isEnabled());
    EXPECT_TRUE(dlg.Button(1013)->isEnabled());
    dlg.OnLineFocus(0, 3); // a title cell
    EXPECT_FALSE(dlg.Button(1013)->isEnabled());

    // 保存明细 stores the totals into the second line and the summary into the sizes
    dlg.OnSaveLines();
    EXPECT_EQ(Db().QueryValue(U("SELECT 数量 FROM 生产明细 WHERE 序号=?"), {m_l2}).toDouble(), 2.3);
    // This line was not focused, so no size totals were worked out for it and its quantity stays
    // as stored.
    EXPECT_EQ(Db().QueryValue(U("SELECT 数量 FROM 生产明细 WHERE 序号=?"), {m_l1}).toDouble(), 1.0);
    // Sorted by 编号 so that the first value belongs to the size row of 900, which holds the first
    // entry of the summary.
    EXPECT_EQ(Db().QueryValue(U("SELECT 汇总 FROM 门窗尺寸 WHERE 生产明细序号=? ORDER BY 编号"), {m_l2}).toString(),
              U("900*1"));
}

TEST_F(ProdOrderScreenTest, CardWritesBackOnOkOnly)
{
    Book();
    CProdOrderQueryDlg dlg;
    dlg.m_strMode = U("生产单");
    ASSERT_TRUE(dlg.OnInitDialog());
    dlg.OnOrderFocus(RowOfOrder(dlg, m_o3), 1); // one line: no selection needed
    // The hook takes the place of the modal run of the card: it changes the fields as a user
    // would, and its return value counts as the button pressed.
    CProdLineDlg::SetModalHook([](CProdLineDlg& card) {
        card.m_strColor = U("蓝");
        card.m_strSize = U("2000*900");
        return int(IDOK);
    });
    dlg.OnLineDetail();
    EXPECT_EQ(dlg.CellOfField(2, 1, 11), U("蓝"));
    EXPECT_EQ(dlg.CellOfField(2, 1, 33), U("2000*900"));
    // The colour is changed before cancelling, so the test shows that the edit is dropped and not
    // merely that nothing was typed.
    CProdLineDlg::SetModalHook([](CProdLineDlg& card) {
        card.m_strColor = U("红");
        return int(IDCANCEL);
    });
    dlg.OnLineDetail();
    EXPECT_EQ(dlg.CellOfField(2, 1, 11), U("蓝"));
    dlg.OnSaveLines();
    // 尺寸 reaches the table through its column of zero width, which shows that saving does not pass
    // over hidden columns.
    EXPECT_EQ(Db().QueryValue(U("SELECT 尺寸 FROM 生产明细 WHERE 生产单编码=?"), {m_o3}).toString(), U("2000*900"));

    // Loading another order clears the focus on the lines. With two of them there is no obvious
    // choice, so the card does not open and the message asks for a row.
    dlg.OnOrderFocus(RowOfOrder(dlg, m_o2), 1); // two lines, none focused
    m_messages.clear();
    dlg.OnLineDetail();
    EXPECT_EQ(m_messages, QStringList{U("请选择要查看的行！")});
}

TEST_F(ProdOrderScreenTest, DeleteAndAddProducts)
{
    Book();
    CProdOrderQueryDlg dlg;
    dlg.m_strMode = U("生产单");
    ASSERT_TRUE(dlg.OnInitDialog());
    dlg.OnDelete(); // nothing clicked yet: only disables
    EXPECT_TRUE(m_messages.isEmpty());
    EXPECT_FALSE(dlg.Button(1013)->isEnabled());

    QString seenCode;
    // Replaces the order entry and records what it is given. The code comes by reference, so a
    // real entry screen could change it.
    m_openers->openOrderEntry = [&](QWidget*, const QString& mode, QString& code) { seenCode = mode + code; };
    dlg.m_wndOrderGrid->ChooseRow(RowOfOrder(dlg, m_o3), 1);
    // Answers the confirmation that OnAddProduct asks before it opens the entry.
    m_nAnswer = IDYES;
    dlg.OnAddProduct();
    EXPECT_EQ(seenCode, U("生产单") + QString::number(m_o3));
    EXPECT_EQ(m_messages.value(0), U("确实要在“生产单编码=") + QString::number(m_o3) + U("”的单子上加产品吗？"));
    // After the entry the screen shows this order alone: the title row and one order, with its one
    // line below.
    ASSERT_EQ(dlg.m_wndOrderGrid->GetRows(), 2);
    EXPECT_EQ(dlg.CellOfField(1, 1, 1), QString::number(m_o3));
    EXPECT_EQ(dlg.m_wndLineGrid->GetRows(), 2);

    // The rights change while the screen is open, and the deletion is still refused. The right is
    // therefore checked at the moment of the action and not only when the buttons are set up.
    g_nRights = RIGHT_PRODUCTION_QUERY | WarehouseBit(0) | WarehouseBit(1);
    m_messages.clear();
    dlg.OnDelete();
    EXPECT_EQ(m_messages, QStringList{NoRightText()});
}

TEST_F(ProdOrderScreenTest, EditionFirmAndRightsShapeTheScreen)
{
    Book();
    for (int edition : {0, 1}) {
        theApp.m_bTradingEdition = edition;
        CProdOrderQueryDlg dlg;
        dlg.m_strMode = U("生产单");
        ASSERT_TRUE(dlg.OnInitDialog());
        EXPECT_EQ(!dlg.Button(1235)->isHidden(), edition == 0);
        EXPECT_EQ(!dlg.Button(1020)->isHidden(), edition == 0);
        EXPECT_FALSE(dlg.Button(1013)->isHidden());
        EXPECT_TRUE(dlg.Button(1)->isEnabled());
        // The list is attached to column 8, the 完成情况 of the order grid.
        EXPECT_EQ(dlg.m_wndOrderGrid->m_strChoices[8][1], U("未下单"));
        EXPECT_EQ(dlg.m_wndOrderGrid->m_strChoices[8][2], U("已下料"));
        EXPECT_EQ(dlg.m_wndLineGrid->GetColPixels(dlg.LineLayout().ColumnOf(23)), 80);
        EXPECT_FALSE(dlg.m_wndLineGrid->GetColumnResize());
    }
    // Set before the dialog is initialised, because the layouts and lists are chosen then. The
    // loop has left the trading edition on, and the two screens below run with it.
    theApp.m_strCompany = U("Ostrel家具");
    CProdOrderQueryDlg ostrel;
    ostrel.m_strMode = U("配件单");
    ASSERT_TRUE(ostrel.OnInitDialog());
    EXPECT_TRUE(ostrel.m_wndOrderGrid->m_strChoices[8][1].isEmpty());
    EXPECT_TRUE(ostrel.Button(1235)->isHidden());
    EXPECT_FALSE(ostrel.Button(1022)->isHidden());
    EXPECT_EQ(ostrel.Button(1)->text(), U("保存配件单"));
    EXPECT_EQ(ostrel.windowTitle(), U("配件单"));
    EXPECT_EQ(ostrel.m_wndLineGrid->GetColPixels(ostrel.LineLayout().ColumnOf(23)), 0);

    // without the finance right: no amount sum in the box, the prices not searched
    theApp.m_strCompany = U("XX家具");
    // Two warehouses and the query right are enough to open the screen, but without the finance
    // right the price column has no width.
    g_nRights = RIGHT_PRODUCTION_QUERY | WarehouseBit(0) | WarehouseBit(1);
    CProdOrderQueryDlg plain;
    plain.m_strMode = U("生产单");
    ASSERT_TRUE(plain.OnInitDialog());
    EXPECT_TRUE(plain.Button(1013)->isHidden());
    EXPECT_FALSE(plain.Button(1)->isEnabled());
    EXPECT_EQ(plain.m_wndLineGrid->GetColPixels(plain.LineLayout().ColumnOf(23)), 0);
    // Focusing a cell puts its text into the query box, here the customer in column 7.
    plain.OnOrderFocus(RowOfOrder(plain, m_o2), 7);
    EXPECT_EQ(plain.m_strQuery, U("老张"));
    plain.OnLineFocus(1, 1);
    // The box still holds the customer: focusing a line does not put the amount there for this
    // operator.
    EXPECT_EQ(plain.m_strQuery, U("老张"));
}

TEST_F(ProdOrderScreenTest, QueriesOfTheScreen)
{
    Book();
    const QString today = QDate::currentDate().toString(U("yyyy-MM-dd"));
    // Two orders share the number N7 but lie in different warehouses, and only the first has a
    // line. This tells the warehouse filter and the number query apart.
    const qlonglong other = AddOrder(U("生产单"), today, U("002"), U("老周"), {}, U("N7"));
    AddOrder(U("生产单"), today, U("001"), U("老吴"), {}, U("N7"));
    AddLine(U("生产明细"), other, U("柜"), 1, 1, U("002"), today);
    CProdOrderQueryDlg dlg;
    dlg.m_strMode = U("生产单");
    ASSERT_TRUE(dlg.OnInitDialog());
    // The title row and today's four valid orders; the reserved one is missing.
    EXPECT_EQ(dlg.m_wndOrderGrid->GetRows(), 5);
    // a warehouse code in the box narrows the date query
    qobject_cast<QLineEdit*>(dlg.GetDlgItem(1098))->setText(U("002"));
    dlg.OnDateQuery();
    EXPECT_EQ(dlg.m_wndOrderGrid->GetRows(), 2);
    EXPECT_EQ(dlg.m_wndLineGrid->GetRows(), 2);
    // a bad date does nothing
    qobject_cast<QLineEdit*>(dlg.GetDlgItem(1142))->setText(U("2024-13-01"));
    qobject_cast<QLineEdit*>(dlg.GetDlgItem(1098))->clear();
    dlg.OnDateQuery();
    // Still the two rows of the query before. The box has been emptied, so a query that did run
    // would have listed more.
    EXPECT_EQ(dlg.m_wndOrderGrid->GetRows(), 2);
    // the number query: both orders of a shared number with their lines
    qobject_cast<QLineEdit*>(dlg.GetDlgItem(1098))->setText(U("N7"));
    // The date box still holds the invalid date, and the number query works all the same because
    // it does not depend on the range.
    dlg.OnNumberQuery();
    EXPECT_EQ(dlg.m_wndOrderGrid->GetRows(), 3);
    EXPECT_EQ(dlg.m_wndLineGrid->GetRows(), 2);
    // the content query finds the reserved header by its customer
    qobject_cast<QLineEdit*>(dlg.GetDlgItem(1142))->setText(ProdOrderQuery::DayText(QDate::currentDate()));
    qobject_cast<QLineEdit*>(dlg.GetDlgItem(1098))->setText(U("老赵"));
    dlg.OnContentQuery();
    // The search reads in the background, so the grids can be counted only after it has been
    // brought to its end.
    dlg.FinishFill();
    EXPECT_EQ(dlg.m_wndOrderGrid->GetRows(), 2);
    // Only the title row, as no line holds that customer.
    EXPECT_EQ(dlg.m_wndLineGrid->GetRows(), 1);
    // the status query leaves it out
    dlg.m_nStatus = 0;
    // Moves the new status from the member to the control, where OnStatus would otherwise find the
    // old choice.
    dlg.UpdateData(false);
    dlg.OnStatus();
    // The title row and all five valid orders, including the one from three days ago, so the
    // status query does not look at the dates.
    EXPECT_EQ(dlg.m_wndOrderGrid->GetRows(), 6);
}

// The content query reads and searches beside the window: the grids keep their rows until
// the found ones come in a step of the event loop; a query asked meanwhile replaces it.
TEST_F(ProdOrderScreenTest, AContentQueryShowsItsRowsFromBesideTheWindow)
{
    Book();
    CProdOrderQueryDlg dlg;
    dlg.m_strMode = U("生产单");
    ASSERT_TRUE(dlg.OnInitDialog());
    ASSERT_EQ(dlg.m_wndOrderGrid->GetRows(), 3);
    auto* from = qobject_cast<QLineEdit*>(dlg.GetDlgItem(1142));
    auto* box = qobject_cast<QLineEdit*>(dlg.GetDlgItem(1098));
    from->setText(m_earlier);
    box->setText(U("老张"));
    dlg.OnContentQuery();
    ASSERT_TRUE(dlg.IsFillPending());
    EXPECT_EQ(dlg.m_wndOrderGrid->GetRows(), 3);
    // Waits in small steps and stops as soon as the rows are in. The limit of 500 rounds keeps a
    // lost result from hanging the test, and the check after the loop then fails instead.
    for (int i = 0; i < 500 && dlg.IsFillPending(); ++i) {
        // The result is handed over through the event loop, so sleeping alone would wait in vain.
        QCoreApplication::processEvents();
        QThread::msleep(5);
    }
    ASSERT_FALSE(dlg.IsFillPending());
    ASSERT_EQ(dlg.m_wndOrderGrid->GetRows(), 2);
    EXPECT_EQ(dlg.CellOfField(1, 1, 1), QString::number(m_o2));
    EXPECT_EQ(dlg.m_wndLineGrid->GetRows(), 1); // no line holds the customer's name
    // a date query while a search is read: the search's rows never show
    box->setText(U("老李"));
    dlg.OnContentQuery();
    ASSERT_TRUE(dlg.IsFillPending());
    box->clear();
    // The newer query ends the pending one at once and fills the grid before it returns.
    dlg.OnDateQuery();
    EXPECT_FALSE(dlg.IsFillPending());
    const int dated = dlg.m_wndOrderGrid->GetRows();
    EXPECT_EQ(dated, 4); // the three valid orders since the earlier day
    // Leaves about a tenth of a second for the rows of the abandoned search to arrive, should they
    // still be on their way. The row count must not move.
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::processEvents();
        QThread::msleep(5);
    }
    EXPECT_EQ(dlg.m_wndOrderGrid->GetRows(), dated);
}

// Under a virtual X server VENDARON_PRODUCTION_SHOT names the picture of the screen in mode
// 装修单 with an order, its lines and door sizes.
TEST_F(ProdOrderScreenTest, PictureOfTheDecorationScreen)
{
    Book();
    CProdOrderQueryDlg dlg;
    dlg.m_strMode = U("装修单");
    ASSERT_TRUE(dlg.OnInitDialog());
    const QString png = QString::fromLocal8Bit(qgetenv("VENDARON_PRODUCTION_SHOT"));
    // Without the variable the test ends here, having shown only that the screen opens.
    if (png.isEmpty())
        return;
    // Runs the event loop for 400 milliseconds so that the window can be laid out and painted
    // before the next step.
    auto settle = [] {
        QEventLoop loop;
        QTimer::singleShot(400, &loop, &QEventLoop::quit);
        loop.exec();
    };
    dlg.show();
    settle();
    // Goes through the focus of the grid itself and not straight to OnOrderFocus, so the picture
    // shows the screen as it looks in use.
    dlg.m_wndOrderGrid->SetFocusCell(RowOfOrder(dlg, m_o2), 1);
    settle();
    dlg.m_wndLineGrid->SetFocusCell(2, 6);
    settle();
    // Confirms that both focus changes reached their handlers before the picture is taken, since
    // this total appears only once the sizes of the line are loaded.
    EXPECT_EQ(dlg.CellOfField(2, 2, 7), U("2.30"));
    {
        const QImage shot = dlg.grab().toImage();
        EXPECT_TRUE(OnScreen::ShowsItsLists(shot, &dlg)) << "the screen's lists are drawn";
        EXPECT_TRUE(shot.save(png));
    }
}

} // namespace
