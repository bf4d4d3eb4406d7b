// The cost screen's product list without its window: a category's products and a search read
// beside the window into the rows given, the composition files marking their products, and
// a read the database refuses handed to the screen with the rows shown left as they were.
#include "CostFixture.h"

#include "workshop/CostProductList.h"
#include "workshop/CostProducts.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <optional>

namespace {

// The rows the list shows, kept as plain data.
class ShownRows : public CCostProductList::CRows {
public:
    const CRecordset* Recordset() const override { return m_rs.get(); }
    SqlText Query() const override { return m_query; }
    std::unique_ptr<CRecordset> Show(std::unique_ptr<CRecordset> rs, const SqlText& query,
                                     const QVector<int>* found) override
    {
        std::unique_ptr<CRecordset> before = std::move(m_rs);
        m_rs = std::move(rs);
        m_query = query;
        m_found = found ? std::optional<QVector<int>>(*found) : std::nullopt;
        ++m_shows;
        return before;
    }
    void ShowAgain() override
    {
        m_found.reset();
        ++m_shows;
    }
    void SetShownText(std::function<QString(int, int, const QString&)> text) override { m_text = std::move(text); }

    // The codes shown, in order.
    QStringList Codes() const
    {
        QStringList codes;
        if (!m_rs)
            return codes;
        QVector<int> records = m_found.value_or(QVector<int>());
        if (!m_found)
            for (int r = 0; r < m_rs->GetRecordCount(); ++r)
                records << r;
        for (int r : records)
            codes << m_rs->GetValueAt(r, 0).toString();
        return codes;
    }
    // What column col shows for a record whose display text is text.
    QString Shown(int record, int col, const QString& text) const { return m_text ? m_text(record, col, text) : text; }

    std::unique_ptr<CRecordset> m_rs;
    SqlText m_query;
    std::optional<QVector<int>> m_found;
    int m_shows = 0;
    std::function<QString(int, int, const QString&)> m_text;
};

class CostProductListTest : public CostFixture {
protected:
    // Runs the window's event loop until the list is read.
    void WaitFor(CCostProductList& list)
    {
        for (int i = 0; i < 5000 && list.IsReading(); ++i) {
            QCoreApplication::processEvents();
            QThread::msleep(1);
        }
        ASSERT_FALSE(list.IsReading());
        QCoreApplication::processEvents();
    }
    ShownRows rows;
};

} // namespace

TEST_F(CostProductListTest, ListsACategoryAndASearchMarkingTheComposedProducts)
{
    Material(30, "好布", 12.5, 2.0);
    WriteFile(U("成本核算/沙发[1].txt"), U("沙发[1]\r\n面料\r\n 布料[3]:2"));
    const QStringList before = ProductRows();
    CCostProductList list(rows, Db());
    list.SetModeFolder(m_home.File(U("成本核算")));
    bool shown = false;
    list.List(CostProducts::CategoryQuery(U("成品沙发")), [&] { shown = true; });
    WaitFor(list);
    EXPECT_TRUE(shown);
    EXPECT_EQ(rows.Codes(), (QStringList{U("1"), U("2"), U("3"), U("4")}));
    EXPECT_EQ(rows.m_query.sql, CostProducts::CategoryQuery(U("成品沙发")).sql);
    // column 20: "有数据" for the product with a composition file, the display text otherwise
    EXPECT_EQ(rows.Shown(0, 20, U("备")), U("有数据"));
    EXPECT_EQ(rows.Shown(1, 20, U("备")), U("备"));
    EXPECT_EQ(rows.Shown(0, 19, U("备")), U("备"));

    // a search lists only the records found, in the list's order
    list.Find(U("好布"));
    WaitFor(list);
    EXPECT_EQ(rows.Codes(), QStringList{U("30")});
    ASSERT_TRUE(rows.m_found.has_value());

    // the rows as opened elsewhere, shown again: every record
    list.FillOpened();
    EXPECT_FALSE(rows.m_found.has_value());
    EXPECT_EQ(ProductRows(), before);
}

// A list the database refuses: its message goes to the screen, the rows shown and the
// database stay as they were.
TEST_F(CostProductListTest, AReadTheDatabaseRefusesLeavesTheRowsShown)
{
    CCostProductList list(rows, Db());
    list.List(CostProducts::CategoryQuery(U("成品沙发")));
    WaitFor(list);
    ASSERT_EQ(rows.Codes().size(), 4);
    const QStringList before = ProductRows();
    const int shows = rows.m_shows;
    const SqlText refused[] = {
        {U("SELECT * FROM 无此表"), {}},
        {U("SELECT * FROM 产品 WHERE 无此字段=?"), {1}},
        {U("SELECT * FROM 产品 WHERE"), {}},
    };
    for (const SqlText& query : refused) {
        SCOPED_TRACE(query.sql.toStdString());
        QStringList told;
        list.m_onFailure = [&](const QString& message) { told << message; };
        bool thrown = false;
        try {
            list.List(query); // read at once where the database cannot read beside the window
            WaitFor(list);
        } catch (const CDbException&) {
            thrown = true;
        }
        EXPECT_TRUE(thrown || (told.size() == 1 && !told[0].isEmpty())) << told.join(u'|').toStdString();
        EXPECT_EQ(rows.m_shows, shows);
        EXPECT_EQ(rows.Codes().size(), 4);
        EXPECT_EQ(ProductRows(), before);
    }
}

// A command that needs the whole list while it is still being read waits for it with the
// window's event loop running, then has every row.
TEST_F(CostProductListTest, FinishingAListStillReadKeepsTheWindowsLoopRunning)
{
    QStringList codes;
    for (int code = 101; code <= 120; ++code) {
        Material(code, "布", 1, 1);
        codes << QString::number(code);
    }
    const int before = int(Db().QueryValue(U("SELECT COUNT(*) FROM 产品 WHERE 产品编码<101")).toInt());
    CCostProductList list(rows, Db());
    // a list that takes a while to read: every product once, after a count over a large join
    const SqlText slow{U("SELECT * FROM 产品 WHERE (SELECT COUNT(*) FROM 产品 a, 产品 b, 产品 c, 产品 d, 产品 e) > 0 "
                         "ORDER BY 产品编码"),
                       {}};
    list.List(slow);
    if (!list.IsReading())
        GTEST_SKIP() << "this database is not read beside the window";
    int ticks = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
    tick.start(1);
    list.Finish();
    tick.stop();
    EXPECT_FALSE(list.IsReading());
    EXPECT_EQ(rows.Codes().mid(before), codes);
    EXPECT_GT(ticks, 0);
}
