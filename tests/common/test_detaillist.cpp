// The multi-mode list dialog on a small database: a purchase bill's lines (mode 2), the
// stock of a product per warehouse saved back (mode 4), a customer's purchase history
// (mode 9), the empty cases and the bound parameters.
#include "common/DetailListDlg.h"
#include "common/DetailListRules.h"

#include "core/MessageBox.h"
#include "core/VendaronApp.h"
#include "db/Connection.h"
#include "db/Recordset.h"
#include "support/TempHome.h"
#include "support/TestEngine.h"

#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Field order as the program's tables have them.
const char* const kSchema[] = {
    "CREATE TABLE 进货明细 (序号 INTEGER PRIMARY KEY AUTOINCREMENT, 进货单编码 INTEGER, 产品编码 INTEGER,"
    " 产品类别 VARCHAR(50), 产品 VARCHAR(100), 日期 DATETIME, 数量 DOUBLE, 单位 VARCHAR(6), 单价 DOUBLE,"
    " 存放地 VARCHAR(255), 结帐情况 VARCHAR(4), 供应商 VARCHAR(255), 审核 VARCHAR(255), 拼音码 VARCHAR(30),"
    " 产品编号 VARCHAR(250), 员工 VARCHAR(255), 备注 VARCHAR(50), 仓库代号 VARCHAR(255), 金额 DOUBLE,"
    " 件数 INTEGER, 件数明细 VARCHAR(255), 规格 VARCHAR(50))",
    "CREATE TABLE 销货明细 (序号 INTEGER PRIMARY KEY AUTOINCREMENT, 销货单编码 INTEGER, 产品编码 INTEGER,"
    " 产品类别 VARCHAR(50), 产品 VARCHAR(50), 日期 DATETIME, 数量 DOUBLE, 单位 VARCHAR(6), 单价 DOUBLE,"
    " 存放地 VARCHAR(255), 结帐情况 VARCHAR(4), 客户名 VARCHAR(255), 备用 VARCHAR(255), 拼音码 VARCHAR(30),"
    " 进价 DOUBLE, 产品编号 VARCHAR(250), 员工 VARCHAR(255), 备注 VARCHAR(50), 仓库代号 VARCHAR(255),"
    " 金额 DOUBLE, 规格 VARCHAR(50), 审核 VARCHAR(255), 生产单编码 INTEGER, 件数 INTEGER, 件数明细 VARCHAR(255))",
    "CREATE TABLE 产品仓库分布 (编号 INTEGER PRIMARY KEY AUTOINCREMENT, 产品类别 VARCHAR(255),"
    " 产品名称 VARCHAR(255), 产品规格 VARCHAR(255), 仓库名称 VARCHAR(255), 产品编码 INTEGER, 排序号 INTEGER,"
    " 仓库代号 VARCHAR(255), 产品数量 DOUBLE, 备注 VARCHAR(255))",
};

// Each test gets a fresh database in a temporary home, held by theApp.m_pConnection, because the
// dialogs are not handed a connection of their own. Message boxes are caught by a hook and
// collected in m_messages, so a test can check their texts without a user.
class DetailList : public ::testing::Test {
protected:
    void SetUp() override
    {
        theApp.m_pConnection = std::make_unique<CDbConnection>();
        Conn().Create(m_home.File(QStringLiteral("list.db")));
        for (const char* sql : kSchema)
            Conn().Execute(QString::fromUtf8(sql));
        // Bill 7 gets two lines and bill 8 one. 金额 is left unset, so a total can come only from
        // quantity and price.
        auto buy = [&](int bill, int product, const char* date, double qty, double price, const char* supplier) {
            Conn().Execute(QStringLiteral("INSERT INTO 进货明细 (进货单编码, 产品编码, 产品, 日期, 数量, 单位, 单价, 供应商)"
                                          " VALUES (?, ?, '沙发', ?, ?, '套', ?, ?)"),
                           {bill, product, QString::fromUtf8(date), qty, price, QString::fromUtf8(supplier)});
        };
        buy(7, 11, "2012-05-01", 2, 1500, "华美");
        buy(7, 12, "2012-05-01", 3, 120.5, "华美");
        buy(8, 11, "2012-06-01", 1, 1400, "宏达");
        // The keys count up from 1 in a new table, so in these rows 序号 equals the bill number. For
        // 张三 and product 21 the order by date, then 序号, is 800, 880, 900.
        auto sell = [&](int bill, int product, const char* date, double price, const char* customer) {
            Conn().Execute(QStringLiteral("INSERT INTO 销货明细 (销货单编码, 产品编码, 产品, 日期, 数量, 单价, 客户名)"
                                          " VALUES (?, ?, '茶几', ?, 1, ?, ?)"),
                           {bill, product, QString::fromUtf8(date), price, QString::fromUtf8(customer)});
        };
        sell(1, 21, "2013-03-05", 880, "张三");
        sell(2, 21, "2013-01-10", 800, "张三");
        sell(3, 21, "2013-03-05", 900, "张三"); // same day as the first: 序号 decides
        sell(4, 21, "2013-02-01", 950, "李四");
        sell(5, 22, "2013-02-01", 300, "张三");
        // The three rows get 编号 1, 2 and 3, which the stock tests use to look them up: 1 and 2
        // belong to product 31, 3 to product 32.
        auto stock = [&](int product, const char* warehouse, double qty) {
            Conn().Execute(QStringLiteral("INSERT INTO 产品仓库分布 (产品类别, 产品名称, 产品规格, 仓库名称, 产品编码,"
                                          " 排序号, 仓库代号, 产品数量) VALUES ('成品', '衣柜', '2门', ?, ?, 1, '001', ?)"),
                           {QString::fromUtf8(warehouse), product, qty});
        };
        stock(31, "总仓", 5);
        stock(31, "门店", 2);
        stock(32, "总仓", 9);
        // Answers at once with IDOK, so no message box stops the run waiting for a click.
        m_oldHook = SetMessageBoxHook([this](const QString& text, unsigned) {
            m_messages << text;
            return IDOK;
        });
    }
    void TearDown() override
    {
        // The hook captures this fixture, so it must be gone before the fixture is destroyed.
        SetMessageBoxHook(m_oldHook);
        // Closes the database while the temporary home still exists; m_home is destroyed only
        // after TearDown.
        theApp.m_pConnection.reset();
    }
    static CDbConnection& Conn() { return *theApp.m_pConnection; }
    // Opens the dialog's list without showing it.
    static void Init(CDetailListDlg& dlg, int mode, const QString& name, const QString& code)
    {
        // The mode, name and code must be in place first, because OnInitDialog builds and runs the
        // query from them.
        dlg.m_nMode = mode;
        dlg.m_strName = name;
        dlg.m_strCode = code;
        dlg.OnInitDialog();
    }
    // Finds a column by its title in the header row, so a test need not count fields; gives -1
    // when no title matches, which callers must rule out before using the result as a column.
    static int Column(const CGridCtrl& grid, const QString& title)
    {
        for (int c = 0; c < grid.GetCols(); ++c)
            if (grid.GetCellText(0, c) == title)
                return c;
        return -1;
    }

    CTempHome m_home;
    QStringList m_messages;
    MessageBoxHook m_oldHook;
};

} // namespace

TEST_F(DetailList, QueriesBindEveryOutsideValue)
{
    // The SQL is compared to the letter, down to the closing blank where modes 8 and 9 have only a
    // product code. Those two modes use whichever of code and name is given: both make two
    // parameters, one makes one. The date order of mode 9 appears only when both are given.
    struct Case {
        int mode;
        const char* name;
        const char* code;
        const char* sql;
        int params;
        const char* title;
    } cases[] = {
        {0, "张三", "", "SELECT * FROM 生产明细 where 客户=? AND 完成情况<>'已发货' AND 完成情况<>'已取消' AND 日期>=#2011-3-1#", 1, ""},
        {1, "张", "", "SELECT * FROM 生产明细 where 客户 LIKE ? ESCAPE '!' AND 完成情况<>'已发货' AND 完成情况<>'已取消' AND 日期>=#2011-3-1#", 1, ""},
        {2, "", "7", "SELECT * FROM 进货明细 where 进货单编码=?", 1, "进货明细单:7"},
        {3, "", "7", "SELECT * FROM 销货明细 where 销货单编码=?", 1, "销售明细单:7"},
        {4, "", "31", "SELECT * FROM 产品仓库分布 where 产品编码=?", 1, "仓库分布:31"},
        {5, "", "总仓", "SELECT * FROM 产品仓库分布 where 仓库名称=?", 1, "仓库分布:总仓"},
        {6, "", "5", "SELECT * FROM 工作记录 where 生产单序号=? and 备注 LIKE '生产单%'", 1, "派工情况:5"},
        {7, "", "5", "SELECT * FROM 工作记录 where 生产单序号=? and 备注 LIKE '配件单%'", 1, "配件派工情况:5"},
        {8, "华美", "11", "SELECT * FROM 进货明细 where 产品编码=? and 供应商=?", 2, "进货记录:华美"},
        {8, "", "11", "SELECT * FROM 进货明细 where 产品编码=? ", 1, "进货记录:"},
        {8, "华美", "", "SELECT * FROM 进货明细 where 供应商=?", 1, "进货记录:华美"},
        {9, "张三", "21", "SELECT * FROM 销货明细 where 产品编码=? and 客户名=? order by 日期,序号", 2, "客户购物记录:张三"},
        {9, "", "21", "SELECT * FROM 销货明细 where 产品编码=? ", 1, "客户购物记录:"},
        {9, "张三", "", "SELECT * FROM 销货明细 where 客户名=?", 1, "客户购物记录:张三"},
    };
    for (const Case& c : cases) {
        DetailListQuery q;
        ASSERT_TRUE(CDetailListRules::BuildQuery(c.mode, QString::fromUtf8(c.name), QString::fromUtf8(c.code), &q));
        EXPECT_EQ(q.sql, QString::fromUtf8(c.sql)) << c.mode;
        EXPECT_EQ(q.params.size(), c.params) << c.mode;
        EXPECT_EQ(q.title, QString::fromUtf8(c.title)) << c.mode;
    }
    DetailListQuery q;
    // With neither code nor name there is nothing to filter by, so no query is built rather than
    // one that lists the whole table.
    EXPECT_FALSE(CDetailListRules::BuildQuery(8, QString(), QString(), &q));
    EXPECT_FALSE(CDetailListRules::BuildQuery(9, QString(), QString(), &q));
}

TEST_F(DetailList, Mode1MatchesWildcardsInTheNameLiterally)
{
    // 生产明细 is not part of the common schema. The rows below share an open state and a date after
    // 2011-3-1, so they pass the other conditions and the name alone decides.
    Conn().Execute(QStringLiteral("CREATE TABLE 生产明细 (序号 INTEGER PRIMARY KEY AUTOINCREMENT, 客户 VARCHAR(50), "
                                  "完成情况 VARCHAR(255), 日期 DATETIME)"));
    for (const char* customer : {"100%好", "100x好", "a_b店", "axb店", "c!d", "cd"})
        Conn().Execute(QStringLiteral("INSERT INTO 生产明细 (客户, 完成情况, 日期) VALUES (?, '未完成', '2012-01-01')"),
                       {QString::fromUtf8(customer)});
    // Each special character has a rival that would also be found if it acted as a wildcard: "a_b"
    // must not find axb店, nor "100%" find 100x好. The plain "x" shows that the name may stand
    // anywhere in the customer's text.
    const struct {
        const char* name;
        const char* found;
    } cases[] = {{"100%", "100%好"}, {"a_b", "a_b店"}, {"c!", "c!d"}, {"x", "100x好,axb店"}};
    for (const auto& c : cases) {
        DetailListQuery q;
        ASSERT_TRUE(CDetailListRules::BuildQuery(1, QString::fromUtf8(c.name), QString(), &q));
        CRecordset rs;
        rs.Open(Conn(), q.sql, q.params);
        QStringList found;
        for (; !rs.IsEOF(); rs.MoveNext())
            found << rs.GetValue(QStringLiteral("客户")).toString();
        EXPECT_EQ(found.join(QLatin1Char(',')), QString::fromUtf8(c.found)) << c.name;
    }
}

TEST_F(DetailList, ColumnWidthFromFieldSizeAndTitle)
{
    // Size 3 gives 40 and size 6 gives 60, while 255 stops at 150. A date reports size 0 and still
    // gets 150, so its width comes from the type.
    EXPECT_EQ(CDetailListRules::FieldColumnWidth(3, adVarWChar, QStringLiteral("单位")), 40);
    EXPECT_EQ(CDetailListRules::FieldColumnWidth(0, adDate, QStringLiteral("日期")), 150);
    EXPECT_EQ(CDetailListRules::FieldColumnWidth(255, adVarWChar, QStringLiteral("供应商")), 150);
    EXPECT_EQ(CDetailListRules::FieldColumnWidth(6, adVarWChar, QStringLiteral("单位")), 60);
}

TEST_F(DetailList, Mode2ListsTheBillLinesWithTheirTotal)
{
    CDetailListDlg dlg;
    Init(dlg, 2, QString(), QStringLiteral("7"));
    EXPECT_TRUE(m_messages.isEmpty());
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("进货明细单:7"));
    const CGridCtrl& grid = dlg.m_wndGrid;
    // 进货明细 has 22 fields; the grid adds column 0 for the row numbers, so field n stands in column
    // n. The two lines of bill 7 and the header make three rows.
    EXPECT_EQ(dlg.m_nFields, 22);
    EXPECT_EQ(grid.GetCols(), 23);
    EXPECT_EQ(grid.GetRows(), 3);
    EXPECT_EQ(dlg.m_nRows, 2);
    EXPECT_EQ(grid.GetHeaderRows(), 1);
    EXPECT_EQ(grid.GetHeaderCols(), 1);
    EXPECT_FALSE(grid.GetCellsEditable());
    EXPECT_EQ(grid.GetBodyBkColor(), QColor(255, 255, 224));
    EXPECT_EQ(grid.GetCellText(0, 0), QStringLiteral("序号"));
    EXPECT_EQ(grid.GetCellText(0, 7), QStringLiteral("数量"));
    EXPECT_EQ(grid.GetCellText(2, 0), QStringLiteral("2"));
    EXPECT_EQ(grid.GetCellText(2, 9), QStringLiteral("120.5"));
    EXPECT_EQ(grid.GetCellText(1, 6), QStringLiteral("2012-05-01"));
    EXPECT_EQ(grid.GetRowPixels(1), 18);
    // 3000 + 361.5 = 3361.5, the sum of quantity times price over the lines of bill 7 alone.
    EXPECT_DOUBLE_EQ(dlg.m_dTotal, 2 * 1500 + 3 * 120.5);
    // widths: row numbers 40, columns 1-4 and the mode's own hidden, a date 150, after the 14th 0
    EXPECT_EQ(grid.GetColPixels(0), 40);
    for (int c : {1, 2, 3, 4, 10, 11, 13, 14, 16, 18, 15, 22})
        EXPECT_EQ(grid.GetColPixels(c), 0) << c;
    EXPECT_EQ(grid.GetColPixels(6), 150);
    EXPECT_EQ(grid.GetColPixels(8), 60);
    EXPECT_EQ(grid.GetColPixels(12), 150);

    // a chosen row hands its column 2 back
    dlg.m_wndGrid.SetFocusCell(2, 5);
    EXPECT_EQ(dlg.m_nRows, 2);
    EXPECT_EQ(dlg.m_strCode, QStringLiteral("7"));
}

TEST_F(DetailList, AnEmptyListSaysSoAndCancels)
{
    // No bill 99 exists, so DoModal tells the user and returns IDCANCEL without waiting for input.
    // The message carries the name with its outer blanks trimmed.
    CDetailListDlg dlg;
    dlg.m_nMode = 2;
    dlg.m_strName = QStringLiteral("  华美 ");
    dlg.m_strCode = QStringLiteral("99");
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(m_messages, QStringList({QStringLiteral("华美无数据！")}));

    // a code that tries to widen the query is only a value
    CDetailListDlg other;
    other.m_nMode = 2;
    // Bill 7 does exist, so an empty result shows that the whole text was compared as one value
    // and its condition never ran.
    other.m_strCode = QStringLiteral("7 or 1=1");
    EXPECT_EQ(other.DoModal(), IDCANCEL);
    CDetailListDlg empty;
    // An empty code matches no bill either; this is the third list to report that it has no data.
    empty.m_nMode = 2;
    EXPECT_EQ(empty.DoModal(), IDCANCEL);
    EXPECT_EQ(m_messages.size(), 3);

    // history without code or name: closes with IDOK, nothing asked
    CDetailListDlg history;
    history.m_nMode = 9;
    // A name of blanks counts as no name, so mode 9 has no query to run. This is a different
    // outcome from an empty list: IDOK and no message.
    history.m_strName = QStringLiteral("   ");
    EXPECT_EQ(history.DoModal(), IDOK);
    EXPECT_EQ(m_messages.size(), 3);
}

TEST_F(DetailList, Mode9HandsBackThePriceOfTheLatestPurchase)
{
    CDetailListDlg dlg;
    dlg.m_nMode = 9;
    dlg.m_strName = QStringLiteral("张三");
    dlg.m_strCode = QStringLiteral("21");
    // Queued before DoModal and run once its event loop turns, when the list is already filled.
    // The OnOK at the end is what closes the dialog; without it the modal run would not return.
    QTimer::singleShot(0, &dlg, [&] {
        const CGridCtrl& grid = dlg.m_wndGrid;
        // Three purchases and the header: the sale to 李四 and the one of product 22 are filtered
        // out.
        EXPECT_EQ(grid.GetRows(), 4);
        // date order, then 序号
        EXPECT_EQ(grid.GetCellText(1, 9), QStringLiteral("800"));
        EXPECT_EQ(grid.GetCellText(2, 9), QStringLiteral("880"));
        EXPECT_EQ(grid.GetCellText(3, 9), QStringLiteral("900"));
        dlg.m_wndGrid.SetFocusCell(1, 3); // another row clicked first
        // Row 1 is the purchase of 2013-01-10, and its column 2 holds bill number 2.
        EXPECT_EQ(dlg.m_strCode, QStringLiteral("2"));
        dlg.OnOK();
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("客户购物记录:张三"));
    // m_strCode changes its meaning on the way: product code 21 going in, bill number 2 after the
    // click, and the price from the last row after OnOK. The row clicked before does not matter,
    // so a caller that still needs the product code must keep its own copy.
    EXPECT_EQ(dlg.m_strCode, QStringLiteral("900"));
}

TEST_F(DetailList, Mode4SavesTheEditedStockInOneUnit)
{
    CDetailListDlg dlg;
    Init(dlg, 4, QString(), QStringLiteral("31"));
    CGridCtrl& grid = dlg.m_wndGrid;
    ASSERT_EQ(grid.GetRows(), 3);
    EXPECT_TRUE(grid.GetCellsEditable());
    // Mode 4 sets its own widths: product name and specification 100, warehouse 80, and the
    // product code hidden with width 0.
    EXPECT_EQ(grid.GetColPixels(3), 100);
    EXPECT_EQ(grid.GetColPixels(4), 100);
    EXPECT_EQ(grid.GetColPixels(5), 80);
    EXPECT_EQ(grid.GetColPixels(6), 0);
    const int qty = Column(grid, QStringLiteral("产品数量"));
    const int note = Column(grid, QStringLiteral("备注"));
    ASSERT_GT(qty, 0);

    // Row 1 is 编号 1 with a stock of 5, row 2 is 编号 2 with a stock of 2.
    grid.SetCellText(1, qty, QStringLiteral("7"));
    grid.SetCellText(1, note, QStringLiteral("盘点"));
    grid.SetCellText(2, qty, QStringLiteral("abc")); // refused: the whole row stays
    grid.SetCellText(2, note, QStringLiteral("不应写入"));
    dlg.OnSave();
    // One message names the column and the refused text. A bad number holds back only its own row:
    // row 1 is still saved with 7 and its note, while row 2 keeps 2 and gets no note.
    EXPECT_EQ(m_messages, QStringList({QStringLiteral("产品数量:abc数据中有非法字符!")}));
    EXPECT_EQ(Conn().QueryValue(QStringLiteral("SELECT 产品数量 FROM 产品仓库分布 WHERE 编号=1")).toDouble(), 7.0);
    EXPECT_EQ(Conn().QueryValue(QStringLiteral("SELECT 备注 FROM 产品仓库分布 WHERE 编号=1")).toString(),
              QStringLiteral("盘点"));
    EXPECT_EQ(Conn().QueryValue(QStringLiteral("SELECT 产品数量 FROM 产品仓库分布 WHERE 编号=2")).toDouble(), 2.0);
    EXPECT_TRUE(Conn().QueryValue(QStringLiteral("SELECT 备注 FROM 产品仓库分布 WHERE 编号=2")).toString().isEmpty());
    // Product 32 was not in the list, so its row must not change.
    EXPECT_EQ(Conn().QueryValue(QStringLiteral("SELECT 产品数量 FROM 产品仓库分布 WHERE 编号=3")).toDouble(), 9.0);
}

TEST_F(DetailList, Mode4DatabaseErrorLeavesEveryRowAsItWas)
{
    // Makes the database itself refuse an update that sets 备注 to 坏, an error that the check of the
    // typed numbers cannot foresee.
    TestEngine::RefuseWrites(Conn(), QStringLiteral("产品仓库分布"), QStringLiteral("UPDATE"),
                             QStringLiteral("NEW.备注='坏'"), QStringLiteral("写入被拒绝"));
    CDetailListDlg dlg;
    Init(dlg, 4, QString(), QStringLiteral("31"));
    CGridCtrl& grid = dlg.m_wndGrid;
    const int qty = Column(grid, QStringLiteral("产品数量"));
    const int note = Column(grid, QStringLiteral("备注"));
    grid.SetCellText(1, qty, QStringLiteral("8"));   // written first …
    grid.SetCellText(2, note, QStringLiteral("坏")); // … then the second row fails
    // Called directly rather than through OnSave, so that the result can be looked at.
    const DetailListSaveResult r = CDetailListRules::SaveStock(grid, *dlg.m_pRecordset, Conn());
    EXPECT_FALSE(r.bSaved);
    ASSERT_EQ(m_messages.size(), 1);
    EXPECT_TRUE(m_messages[0].contains(QStringLiteral("写入被拒绝"))) << m_messages[0].toStdString();
    // Row 1 was already updated to 8 when row 2 failed; reading 5 again shows that the rows are
    // saved together or not at all.
    EXPECT_EQ(Conn().QueryValue(QStringLiteral("SELECT 产品数量 FROM 产品仓库分布 WHERE 编号=1")).toDouble(), 5.0);
    // The failed save must also end its unit of work, or later writes on this connection would
    // fall into it.
    EXPECT_FALSE(Conn().InWork());
}

TEST_F(DetailList, Mode4SkipsRowsWhoseKeyIsGone)
{
    CDetailListDlg dlg;
    Init(dlg, 4, QString(), QStringLiteral("31"));
    CGridCtrl& grid = dlg.m_wndGrid;
    // Column 1 holds 编号, the key by which a row is found again when saving; 999 belongs to no
    // record, as if the row had been deleted meanwhile.
    grid.SetCellText(1, 1, QStringLiteral("999"));
    grid.SetCellText(2, Column(grid, QStringLiteral("产品数量")), QStringLiteral("4"));
    const DetailListSaveResult r = CDetailListRules::SaveStock(grid, *dlg.m_pRecordset, Conn());
    // A missing key is counted, not treated as an error: the save goes through and row 2 still
    // gets its 4, unlike the database error above, which undoes everything.
    EXPECT_TRUE(r.bSaved);
    EXPECT_EQ(r.nNotFound, 1);
    EXPECT_EQ(r.nUpdated, 1);
    EXPECT_EQ(Conn().QueryValue(QStringLiteral("SELECT 产品数量 FROM 产品仓库分布 WHERE 编号=2")).toDouble(), 4.0);
}
