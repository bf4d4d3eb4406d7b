// The base-data editor and the warehouse screen as windows (offscreen): the controls of
// each mode, read-only keys, 存盘 refusing a cell, the period figures written into the
// rows they belong to, the search of processes, and the warehouse screen's rights,
// deleting and viewing.
#include "masterdata/BasicDataDlg.h"
#include "masterdata/BaseDataRules.h"
#include "masterdata/NewPartyDlg.h"
#include "masterdata/WarehouseDlg.h"
#include "masterdata/WarehouseRules.h"

#include "common/ChoiceGridCtrl.h"
#include "common/DlgItem.h"
#include "common/TreeCtrlEx.h"
#include "core/Rights.h"
#include "core/TextFile.h"
#include "db/SqlDialect.h"
#include "support/AppFixture.h"
#include "support/ScreenOpenerScope.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QTreeWidgetItem>
#include <QPushButton>
#include <QThread>

#include <memory>

namespace {

// Runs each screen without clicks: a test fills the tables by SQL, sets m_strTable where the
// screen needs it, calls OnInitDialog and then the command handlers as plain functions. Results
// are read from the grid, from the database through Value, and from m_messages, the inherited list
// that collects the message texts. The table name has to be set before OnInitDialog, which builds
// the columns and controls from it.
class BaseDataScreenTest : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        // Set after the base set-up, so every test starts as administrator; tests of narrower
        // rights assign g_nRights themselves.
        g_nRights = RIGHTS_ADMIN;
    }
    void TearDown() override
    {
        // g_nRights is global: a test that narrowed it would otherwise hand its rights on to the
        // next one.
        g_nRights = RIGHTS_ADMIN;
        AppFixture::TearDown();
    }
    QString Value(const QString& sql, const QVariantList& params = {})
    {
        CRecordset rs;
        rs.Open(Db(), sql, params);
        return rs.IsEOF() ? QStringLiteral("<none>") : theApp.GetFieldText(rs, 0);
    }
    // The cast is unchecked, so the id must belong to a line edit; the same holds for Button and
    // push buttons.
    static QLineEdit* Edit(QWidget* dlg, int id) { return static_cast<QLineEdit*>(FindDlgItem(dlg, id)); }
    static QPushButton* Button(QWidget* dlg, int id) { return static_cast<QPushButton*>(FindDlgItem(dlg, id)); }
    // The grid row (from 1) whose column shows the text; -1 when none.
    static int RowOf(CGridCtrl* grid, int col, const QString& text)
    {
        // Row 0 holds the column headings and GetRows counts it, so n records make n + 1 rows. The
        // row checks in all these tests rely on this.
        for (int r = 1; r < grid->GetRows(); ++r)
            if (grid->GetCellText(r, col) == text)
                return r;
        return -1;
    }
    // The rows are written past the application, so its warehouse tables have to be loaded again.
    // 001 then goes with WarehouseBit(0) and 002 with WarehouseBit(1).
    void TwoWarehouses()
    {
        Db().Execute(QStringLiteral("INSERT INTO 仓库 (仓库代号, 仓库名称) VALUES ('001', '一号仓'), ('002', '二号仓')"));
        theApp.LoadWarehouseTables();
    }
};

TEST_F(BaseDataScreenTest, EachModeShowsItsCommands)
{
    // One line for each mode. A caption is left "" where its button is hidden, and is then not
    // compared.
    struct Case {
        const char* table;
        bool import, detail, compute, add;
        const char* detailCaption;
        const char* computeCaption;
    } cases[] = {
        {"客户", true, true, true, true, "查看交易", "算应收款"},
        {"供应商", true, true, true, true, "查看交易", "算应付款"},
        {"员工", false, false, true, true, "", "算业绩"}, // no bill query of employees
        {"工序", false, true, false, true, "查看工序", ""},
        {"产品仓库分布", false, false, false, false, "", ""},
    };
    for (const Case& c : cases) {
        CBasicDataDlg dlg;
        dlg.m_strTable = QString::fromUtf8(c.table);
        ASSERT_TRUE(dlg.OnInitDialog()) << c.table;
        // isHidden() and not isVisible(): the dialog is never shown here, so isVisible() would be
        // false for every control, while isHidden() still tells which ones were hidden on purpose.
        EXPECT_EQ(!Button(&dlg, CBasicDataDlg::IDC_IMPORT)->isHidden(), c.import) << c.table;
        EXPECT_EQ(!Button(&dlg, CBasicDataDlg::IDC_DETAIL)->isHidden(), c.detail) << c.table;
        EXPECT_EQ(!Button(&dlg, CBasicDataDlg::IDC_COMPUTE)->isHidden(), c.compute) << c.table;
        EXPECT_EQ(!Button(&dlg, CBasicDataDlg::IDC_ADD)->isHidden(), c.add) << c.table;
        if (c.detail) {
            EXPECT_EQ(Button(&dlg, CBasicDataDlg::IDC_DETAIL)->text(), QString::fromUtf8(c.detailCaption));
        }
        if (c.compute) {
            EXPECT_EQ(Button(&dlg, CBasicDataDlg::IDC_COMPUTE)->text(), QString::fromUtf8(c.computeCaption));
        }
        // The start date belongs to the compute command and comes and goes with it. The other date
        // box is not checked, as OnQuery also takes its search text from it.
        EXPECT_EQ(!Edit(&dlg, CBasicDataDlg::IDC_DATE_FROM)->isHidden(), c.compute) << c.table;
        EXPECT_TRUE(m_messages.isEmpty()) << m_messages.join(QLatin1Char('|')).toStdString();
    }
}

TEST_F(BaseDataScreenTest, ALongListShowsItsFirstRowsThenEveryRowOnce)
{
    // More rows than the first load takes, so that 30 remain to be read later.
    const int count = CBasicDataDlg::kFirstRows + 30;
    // Integer division makes groups with one sort number: rows 4 to 7 all get 1. If the first rows
    // and the rest broke such ties differently, a row could appear twice or not at all.
    for (int i = 1; i <= count; ++i)
        Db().Execute(QStringLiteral("INSERT INTO 产品仓库分布 (产品名称, 排序号, 仓库代号) VALUES (?, ?, '001')"),
                     {QStringLiteral("品%1").arg(i, 3, 10, QLatin1Char('0')), i / 4}); // ties in the order
    CBasicDataDlg dlg;
    dlg.m_strTable = QStringLiteral("产品仓库分布");
    ASSERT_TRUE(dlg.OnInitDialog());
    dlg.show(); // a shown grid reads its rows until the screen is gone
    const int name = 3;
    // Proves that the fixed column number 3 is the product name before the test builds on it.
    ASSERT_EQ(dlg.m_grid->GetCellText(0, name), QStringLiteral("产品名称"));
    QStringList first;
    for (int r = 1; r < dlg.m_grid->GetRows(); ++r)
        first << dlg.m_grid->GetCellText(r, name);
    EXPECT_EQ(first.size(), CBasicDataDlg::kFirstRows) << "the first rows at once";
    // Typed while the rest of the list is still outstanding; the later rows must not overwrite it.
    dlg.m_grid->SetCellText(1, 10, QStringLiteral("改过")); // 备注
    // Completes the list in this call, so the test need not run the event loop.
    dlg.FinishList();
    EXPECT_FALSE(dlg.IsListPending());
    ASSERT_EQ(dlg.m_grid->GetRows(), count + 1);
    QStringList names;
    for (int r = 1; r <= count; ++r) {
        // Column 0 is the running row number, which has to continue without a break from the first
        // rows into the later ones.
        EXPECT_EQ(dlg.m_grid->GetCellText(r, 0), QString::number(r));
        names << dlg.m_grid->GetCellText(r, name);
    }
    // the rows shown first stay where they were, with what was typed into them
    EXPECT_EQ(names.mid(0, first.size()), first);
    EXPECT_EQ(dlg.m_grid->GetCellText(1, 10), QStringLiteral("改过"));
    // The grid has exactly count rows, so count different names mean that none is doubled and none
    // is missing. removeDuplicates alone would do; sorting does not change the number.
    names.sort();
    names.removeDuplicates();
    EXPECT_EQ(names.size(), count);
    // the commands see every row
    EXPECT_EQ(dlg.Sheet().RowCount(), count);
}

TEST_F(BaseDataScreenTest, ALongListReadBesideShowsAndSavesItsLaterRows)
{
    const int count = CBasicDataDlg::kFirstRows + 30;
    for (int i = 1; i <= count; ++i)
        Db().Execute(QStringLiteral("INSERT INTO 产品仓库分布 (产品名称, 排序号, 仓库代号, 产品数量) VALUES (?, ?, '001', ?)"),
                     {QStringLiteral("品%1").arg(i, 3, 10, QLatin1Char('0')), i, i * 1.5});
    CBasicDataDlg dlg;
    dlg.m_strTable = QStringLiteral("产品仓库分布");
    ASSERT_TRUE(dlg.OnInitDialog());
    dlg.show();
    // the rest of the list comes in a step of the window's event loop
    QElapsedTimer clock;
    clock.start();
    // Events must be processed here or the rest would never arrive. The ten-second limit turns a
    // list that never completes into a failed assertion below instead of a hanging test.
    while (dlg.IsListPending() && clock.elapsed() < 10000) {
        QCoreApplication::processEvents();
        QThread::msleep(2);
    }
    ASSERT_FALSE(dlg.IsListPending());
    ASSERT_EQ(dlg.m_grid->GetRows(), count + 1);
    // A column number of the sheet is also the column number in the grid, so the lookups by field
    // name serve for both.
    const int name = dlg.m_sheet.ColumnOf(QStringLiteral("产品名称"));
    const int qty = dlg.m_sheet.ColumnOf(QStringLiteral("产品数量"));
    const int remark = dlg.m_sheet.ColumnOf(QStringLiteral("备注"));
    EXPECT_EQ(dlg.m_grid->GetCellText(count, 0), QString::number(count));
    // The names were padded to three digits; the plain number matches because count has three
    // digits itself.
    EXPECT_EQ(dlg.m_grid->GetCellText(count, name), QStringLiteral("品%1").arg(count));
    // The quantity is i * 1.5, and 130 * 1.5 = 195: with 30 rows beyond the first load, kFirstRows
    // is 100 here.
    EXPECT_EQ(dlg.m_grid->GetCellText(count, qty), QStringLiteral("195"));
    // a cell typed into a row read beside is saved into its record, and only that one
    dlg.m_grid->SetCellText(count, remark, QStringLiteral("后改"));
    dlg.OnOK();
    EXPECT_EQ(Value(QStringLiteral("SELECT 产品名称 FROM 产品仓库分布 WHERE 备注='后改'")), QStringLiteral("品%1").arg(count));
    // One record with a remark in the whole table shows that the save did not put the text into
    // any other row.
    EXPECT_EQ(Value(QStringLiteral("SELECT COUNT(*) FROM 产品仓库分布 WHERE 备注 IS NOT NULL AND 备注<>''")), QStringLiteral("1"));
}

TEST_F(BaseDataScreenTest, ASearchOfALongListShowsTheRowsFoundFirstThenEveryRowFoundOnce)
{
    const int count = 2 * CBasicDataDlg::kFirstRows + 30;
    // Every third row lies in warehouse 002, and sort numbers repeat in groups as i / 4. Row 7
    // alone has a remark, 品1号, containing a text that its own name 品007 lacks.
    for (int i = 1; i <= count; ++i)
        Db().Execute(QStringLiteral("INSERT INTO 产品仓库分布 (产品名称, 排序号, 仓库代号, 产品数量, 备注) VALUES (?, ?, ?, ?, ?)"),
                     {QStringLiteral("品%1").arg(i, 3, 10, QLatin1Char('0')), i / 4,
                      i % 3 ? QStringLiteral("001") : QStringLiteral("002"), i * 1.5,
                      i == 7 ? QStringLiteral("品1号") : QString()});
    CBasicDataDlg dlg;
    dlg.m_strTable = QStringLiteral("产品仓库分布");
    ASSERT_TRUE(dlg.OnInitDialog());
    dlg.show();
    const int cols = dlg.m_sheet.cols.size();
    // The empty text finds rows too. No quantity equals 2.5, but it is part of some, such as 15 *
    // 1.5 = 22.5. The last text finds nothing.
    for (const char* text : {"", "品1", "2.5", "没有"}) {
        const QString searched = QString::fromUtf8(text);
        // the rows the search showed when it filled the whole table and removed the others
        CBaseDataSheet whole;
        whole.table = dlg.m_sheet.table;
        whole.cols = dlg.m_sheet.cols;
        CRecordset rs;
        rs.Open(Db(), QStringLiteral("SELECT * FROM 产品仓库分布"));
        BaseData::FillRows(whole, rs);
        QStringList expected;
        for (int r : BaseData::SearchRows(whole, searched))
            expected << whole.rows[r].join(QLatin1Char('|'));
        // Guards against an empty comparison: if a search meant to find rows found none, the
        // checks below could pass without proving anything.
        ASSERT_EQ(expected.isEmpty(), searched == QStringLiteral("没有")) << text;

        Edit(&dlg, CBasicDataDlg::IDC_DATE_TO)->setText(searched);
        dlg.OnQuery();
        // at once: only the rows found among the first rows read, the rest read beside
        EXPECT_TRUE(dlg.IsListPending()) << text;
        // An upper limit and not an exact number, since rows among the first ones read that do not
        // match are left out.
        EXPECT_LE(dlg.m_grid->GetRows() - 1, CBasicDataDlg::kFirstRows) << text;
        // Column 1 identifies the rows shown at once, to compare them with the start of the
        // finished list.
        QStringList first;
        for (int r = 1; r < dlg.m_grid->GetRows(); ++r)
            first << dlg.m_grid->GetCellText(r, 1);
        dlg.FinishList();
        EXPECT_FALSE(dlg.IsListPending());
        QStringList shown, keys;
        for (int r = 1; r < dlg.m_grid->GetRows(); ++r) {
            QStringList row;
            // Starts at column 0, so the row numbers are compared as well; they must count the
            // rows found, not their places in the table.
            for (int c = 0; c < cols; ++c)
                row << dlg.m_grid->GetCellText(r, c);
            shown << row.join(QLatin1Char('|'));
            keys << row.value(1);
        }
        EXPECT_EQ(shown, expected) << text; // the same rows, order, texts and numbers
        // Rows already on the screen must keep their places when the later matches are added.
        EXPECT_EQ(keys.mid(0, first.size()), first) << text;
        EXPECT_EQ(dlg.Sheet().RowCount(), expected.size()) << text;
    }
    EXPECT_TRUE(m_messages.isEmpty()) << m_messages.join(QLatin1Char('|')).toStdString();
}

TEST_F(BaseDataScreenTest, SavingALongListStoresOnlyTheRowsTypedInto)
{
    const int count = CBasicDataDlg::kFirstRows + 30;
    for (int i = 1; i <= count; ++i)
        Db().Execute(QStringLiteral("INSERT INTO 产品仓库分布 (产品名称, 排序号, 仓库代号, 产品数量) VALUES (?, ?, '001', ?)"),
                     {QStringLiteral("品%1").arg(i, 3, 10, QLatin1Char('0')), i, i});
    CBasicDataDlg dlg;
    dlg.m_strTable = QStringLiteral("产品仓库分布");
    ASSERT_TRUE(dlg.OnInitDialog());
    dlg.show();
    // Makes sure that the later rows really come in by the event loop; otherwise the test would
    // not cover saving them.
    ASSERT_TRUE(dlg.IsListPending());
    QElapsedTimer clock;
    clock.start();
    while (dlg.IsListPending() && clock.elapsed() < 10000) {
        QCoreApplication::processEvents();
        QThread::msleep(2);
    }
    ASSERT_EQ(dlg.m_grid->GetRows(), count + 1);
    const int qty = dlg.m_sheet.ColumnOf(QStringLiteral("产品数量"));
    const int remark = dlg.m_sheet.ColumnOf(QStringLiteral("备注"));
    // Reads the stored remark of the i-th product, with the number padded as it was when inserted.
    auto remarkOf = [&](int i) {
        return Value(QStringLiteral("SELECT 备注 FROM 产品仓库分布 WHERE 产品名称=?"),
                     {QStringLiteral("品%1").arg(i, 3, 10, QLatin1Char('0'))});
    };
    // another workstation changes rows shown here as read: they are not written over
    Db().Execute(QStringLiteral("UPDATE 产品仓库分布 SET 备注='他改', 产品数量=0 WHERE 产品名称 IN ('品005', '品120')"));
    dlg.m_grid->SetCellText(count, remark, QStringLiteral("后改"));
    dlg.OnOK();
    EXPECT_TRUE(m_messages.isEmpty()) << m_messages.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(remarkOf(count), QStringLiteral("后改"));
    // 品005 is among the first rows and 品120 among those read later, so both ways a row reaches the
    // grid are covered.
    EXPECT_EQ(remarkOf(5), QStringLiteral("他改"));
    EXPECT_EQ(remarkOf(120), QStringLiteral("他改"));
    // Quantities were inserted as 1 and upwards, so zeros can only come from the update in
    // between. Two of them left means that the save wrote neither row back.
    EXPECT_EQ(Value(QStringLiteral("SELECT COUNT(*) FROM 产品仓库分布 WHERE 产品数量=0")), QStringLiteral("2"));
    // Reads m_sheet directly, because Sheet() is the call that must deliver every row and would
    // hide what is checked here.
    EXPECT_EQ(dlg.m_sheet.RowCount(), CBasicDataDlg::kFirstRows) << "the texts of the rows shown as read are not made";

    // the row typed into again: stored over what the last save stored
    dlg.m_grid->SetCellText(count, remark, QStringLiteral("再改"));
    dlg.OnOK();
    EXPECT_TRUE(m_messages.isEmpty()) << m_messages.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(remarkOf(count), QStringLiteral("再改"));

    // a refused cell stores no row
    dlg.m_grid->SetCellText(count, remark, QStringLiteral("三改"));
    // The row before the last gets a malformed number while the last row holds a good change; the
    // refusal must keep both out of the table.
    dlg.m_grid->SetCellText(count - 1, qty, QStringLiteral("3千"));
    dlg.OnOK();
    EXPECT_EQ(m_messages, QStringList{QStringLiteral("3千数字中有非法字符！")});
    EXPECT_EQ(remarkOf(count), QStringLiteral("再改"));
    EXPECT_EQ(Value(QStringLiteral("SELECT 产品数量 FROM 产品仓库分布 WHERE 产品名称=?"),
                    {QStringLiteral("品%1").arg(count - 1, 3, 10, QLatin1Char('0'))}),
              QString::number(count - 1));

    // the other commands still see every row, with what was typed
    EXPECT_EQ(dlg.Sheet().RowCount(), count);
    // Sheet rows count from 0, so count - 1 is grid row count. The refused save has not dropped
    // the typed text, and the user can correct the bad cell and save again.
    EXPECT_EQ(dlg.m_sheet.Cell(count - 1, remark), QStringLiteral("三改"));
}

TEST_F(BaseDataScreenTest, KeysAreNeverEditedInPlace)
{
    TwoWarehouses();
    // Each grid needs a data row, as the editors are asked for in row 1.
    Db().Execute(QStringLiteral("INSERT INTO 客户 (客户类别, 客户名) VALUES ('批发', '张三')"));
    CBasicDataDlg parties;
    parties.m_strTable = QStringLiteral("客户");
    ASSERT_TRUE(parties.OnInitDialog());
    CWarehouseDlg warehouses;
    ASSERT_TRUE(warehouses.OnInitDialog());
    for (CChoiceGridCtrl* grid : {parties.m_grid, warehouses.m_grid}) {
        QWidget parent;
        // Column 1 is the key in both grids: no editor means that it can't be typed over. Column 2
        // is the counter-check that the grid does hand out editors.
        EXPECT_EQ(grid->CreateCellEditor(&parent, 1, 1, QStringLiteral("1")), nullptr);
        // Declared after parent and therefore destroyed first. In the other order parent would
        // delete its child and the pointer would delete it again.
        std::unique_ptr<QWidget> editor(grid->CreateCellEditor(&parent, 1, 2, QStringLiteral("x")));
        EXPECT_NE(editor.get(), nullptr);
    }
}

TEST_F(BaseDataScreenTest, ARefusedCellStoresNoRow)
{
    // One case for each kind of refusal: a day that does not exist, a text that is not a number,
    // and an empty key.
    struct Case {
        const char* field;
        const char* text;
        const char* message;
    } cases[] = {
        {"出生日期", "1990-2-30", "1990-2-30日期格式不对！"},
        {"工资", "3千", "3千数字中有非法字符！"},
        {"工号", "", "工号不能为空！"},
    };
    for (const Case& c : cases) {
        // The cases share one database, so each begins with the same two employees.
        Db().Execute(QStringLiteral("DELETE FROM 员工"));
        Db().Execute(QStringLiteral("INSERT INTO 员工 (姓名, 工号, 仓库代号, 员工类别) VALUES "
                                    "('甲', '1', '001', '木工'), ('乙', '2', '001', '木工')"));
        m_messages.clear();
        CBasicDataDlg dlg;
        dlg.m_strTable = QStringLiteral("员工");
        ASSERT_TRUE(dlg.OnInitDialog());
        ASSERT_EQ(dlg.m_grid->GetRows(), 3);
        const int name = dlg.Sheet().ColumnOf(QStringLiteral("姓名"));
        const int bad = dlg.Sheet().ColumnOf(QString::fromUtf8(c.field));
        // The good change stands above the bad one on purpose: a save that checked and wrote row
        // by row would already have stored 甲改 when it reached the refusal in row 2.
        dlg.m_grid->SetCellText(1, name, QStringLiteral("甲改"));
        dlg.m_grid->SetCellText(2, bad, QString::fromUtf8(c.text));
        dlg.OnOK();
        EXPECT_EQ(m_messages, QStringList{QString::fromUtf8(c.message)}) << c.field;
        // the first row, checked and sound, is not written either
        EXPECT_EQ(Value(QStringLiteral("SELECT COUNT(*) FROM 员工 WHERE 姓名='甲'")), QStringLiteral("1")) << c.field;
        EXPECT_EQ(Value(QStringLiteral("SELECT 工号 FROM 员工 WHERE 姓名='乙'")), QStringLiteral("2")) << c.field;
    }
}

TEST_F(BaseDataScreenTest, FiguresGoIntoTheRowsTheyBelongTo)
{
    Db().Execute(QStringLiteral("INSERT INTO 客户 (客户类别, 客户名) VALUES ('批发', '甲'), ('批发', '乙')"));
    // 乙 has one bill before March, 500 due and 200 received, and one of 300 on the evening of 31
    // March. For March this gives an opening of 500 - 200 = 300, sales of 300, receipts of 0 and
    // 300 + 300 - 0 = 600 due. The bill at 18:00 counts, so the end date covers its whole day.
    const QVariantList bills{QStringLiteral("乙"), SqlDialect::ParseDateText(QStringLiteral("2011-02-10")), 500, 200,
                             QStringLiteral("乙"), SqlDialect::ParseDateText(QStringLiteral("2011-03-31 18:00:00")), 300, 0};
    Db().Execute(QStringLiteral("INSERT INTO 销货单 (客户名, 销货日期, 应收金额, 已收金额) VALUES (?, ?, ?, ?), (?, ?, ?, ?)"),
                 bills);
    CBasicDataDlg dlg;
    dlg.m_strTable = QStringLiteral("客户");
    ASSERT_TRUE(dlg.OnInitDialog());

    // a malformed date: the message, and no row changes
    Edit(&dlg, CBasicDataDlg::IDC_DATE_FROM)->setText(QStringLiteral("2011-3"));
    Edit(&dlg, CBasicDataDlg::IDC_DATE_TO)->setText(QStringLiteral("2011-3-31"));
    dlg.OnCompute();
    EXPECT_EQ(m_messages, QStringList{QStringLiteral("请输入正确格式的截止日期！")});
    // An empty result means that the field is still as inserted, without a computed figure.
    EXPECT_EQ(Value(QStringLiteral("SELECT 应收款 FROM 客户 WHERE 客户名='乙'")), QString());

    // after 查询 the grid holds only 乙, in the first row
    Edit(&dlg, CBasicDataDlg::IDC_DATE_TO)->setText(QStringLiteral("乙"));
    dlg.OnQuery();
    // 乙 is the second record but now the first grid row. Figures assigned by position in the table
    // would land on the wrong customer.
    ASSERT_EQ(dlg.m_grid->GetRows(), 2);
    m_messages.clear();
    Edit(&dlg, CBasicDataDlg::IDC_DATE_FROM)->setText(QStringLiteral("2011-3-1"));
    // The same box held the search text 乙, so it has to be given a date again before computing.
    Edit(&dlg, CBasicDataDlg::IDC_DATE_TO)->setText(QStringLiteral("2011-3-31"));
    dlg.OnCompute();
    EXPECT_TRUE(m_messages.isEmpty()) << m_messages.join(QLatin1Char('|')).toStdString();
    CBaseDataSheet& s = dlg.Sheet();
    EXPECT_EQ(dlg.m_grid->GetCellText(1, s.ColumnOf(QStringLiteral("应收款"))), QStringLiteral("600.00"));
    EXPECT_EQ(dlg.m_grid->GetCellText(1, s.ColumnOf(QStringLiteral("期初应收款"))), QStringLiteral("300.00"));
    EXPECT_EQ(dlg.m_grid->GetCellText(1, s.ColumnOf(QStringLiteral("期间销售款"))), QStringLiteral("300.00"));
    EXPECT_EQ(dlg.m_grid->GetCellText(1, s.ColumnOf(QStringLiteral("期间收款"))), QStringLiteral("0.00"));
    // The grid shows two decimals, the stored number reads back as plain 600; both are written by
    // OnCompute, without a save.
    EXPECT_EQ(Value(QStringLiteral("SELECT 应收款 FROM 客户 WHERE 客户名='乙'")), QStringLiteral("600"));
    // 甲 was not in the searched list and gets no figure.
    EXPECT_EQ(Value(QStringLiteral("SELECT 应收款 FROM 客户 WHERE 客户名='甲'")), QString());
}

TEST_F(BaseDataScreenTest, PerformanceSkipsARowNotYetStored)
{
    Db().Execute(QStringLiteral("INSERT INTO 员工 (姓名, 工号, 仓库代号) VALUES ('丁', '1', '001'), ('戊', '2', '001')"));
    // Sums for 戊: 100 + 50.5 = 150.50 and 2.5 + 3 = 5.5, which ends up as 5 in both the grid and
    // the table. The second sale, at 23:00 on the end date, is included.
    Db().Execute(QStringLiteral("INSERT INTO 销货明细 (员工, 日期, 金额, 数量) VALUES ('戊', ?, 100, 2.5), ('戊', ?, 50.5, 3)"),
                 {SqlDialect::ParseDateText(QStringLiteral("2011-03-01")),
                  SqlDialect::ParseDateText(QStringLiteral("2011-03-31 23:00:00"))});
    CBasicDataDlg dlg;
    dlg.m_strTable = QStringLiteral("员工");
    ASSERT_TRUE(dlg.OnInitDialog());
    Edit(&dlg, CBasicDataDlg::IDC_DATE_TO)->setText(QStringLiteral("2011-3-31"));
    dlg.OnAdd(); // a row in the grid only, above nothing in the table
    ASSERT_EQ(dlg.m_grid->GetRows(), 4);
    const int name = dlg.Sheet().ColumnOf(QStringLiteral("姓名"));
    // The new row takes the name of the stored employee in row 2, so a match by name alone would
    // put the figures into both rows.
    dlg.m_grid->SetCellText(3, name, QStringLiteral("戊"));
    Edit(&dlg, CBasicDataDlg::IDC_DATE_FROM)->setText(QStringLiteral("2011-3-1"));
    dlg.OnCompute();
    EXPECT_TRUE(m_messages.isEmpty()) << m_messages.join(QLatin1Char('|')).toStdString();
    const int amount = dlg.Sheet().ColumnOf(QStringLiteral("当月业绩"));
    const int count = dlg.Sheet().ColumnOf(QStringLiteral("业务量"));
    const int e = RowOf(dlg.m_grid, name, QStringLiteral("戊"));
    ASSERT_EQ(e, 2);
    EXPECT_EQ(dlg.m_grid->GetCellText(e, amount), QStringLiteral("150.50"));
    EXPECT_EQ(dlg.m_grid->GetCellText(e, count), QStringLiteral("5"));
    // An employee without sales gets 0, unlike the unsaved row, whose cell stays empty.
    EXPECT_EQ(dlg.m_grid->GetCellText(1, amount), QStringLiteral("0"));
    EXPECT_TRUE(dlg.m_grid->GetCellText(3, amount).isEmpty()); // the unsaved row
    EXPECT_EQ(Value(QStringLiteral("SELECT 业务量 FROM 员工 WHERE 姓名='戊'")), QStringLiteral("5"));
    // Computing must not store the added row as a side effect.
    EXPECT_EQ(Value(QStringLiteral("SELECT COUNT(*) FROM 员工")), QStringLiteral("2"));
}

TEST_F(BaseDataScreenTest, SearchingProcessesStaysInTheOperatorsWarehouses)
{
    TwoWarehouses();
    Db().Execute(QStringLiteral("INSERT INTO 工序 (工序类别, 名称, 仓库代号, 排序号) VALUES "
                                "('木工', '开料', '001', 1), ('木工', '开槽', '002', 2), ('油漆', '底漆', '002', 3)"));
    // An operator with the second warehouse only, who may see the processes of 002 but not those
    // of 001.
    g_nRights = RIGHT_DISPATCH | WarehouseBit(1);
    CBasicDataDlg dlg;
    dlg.m_strTable = QStringLiteral("工序");
    ASSERT_TRUE(dlg.OnInitDialog());
    EXPECT_EQ(dlg.m_grid->GetRows(), 3); // the processes of 002
    Edit(&dlg, CBasicDataDlg::IDC_DATE_TO)->setText(QStringLiteral("开"));
    dlg.OnQuery();
    // Both 开料 and 开槽 match the text, but 开料 belongs to 001. The search has to keep the limit that
    // the first listing had.
    ASSERT_EQ(dlg.m_grid->GetRows(), 2);
    EXPECT_EQ(RowOf(dlg.m_grid, dlg.Sheet().ColumnOf(QStringLiteral("名称")), QStringLiteral("开槽")), 1);
}

TEST_F(BaseDataScreenTest, WarehouseScreenRights)
{
    TwoWarehouses();
    struct Case {
        // Opening and editing are separate: the warehouse right opens the screen with the editing
        // buttons disabled, while the sales right does not open it at all.
        int rights;
        bool opens, edits;
    } cases[] = {
        {RIGHTS_ADMIN, true, true},
        {RIGHT_WAREHOUSE | WarehouseBit(1), true, false},
        {RIGHT_SALES | WarehouseBit(0), false, false},
    };
    for (const Case& c : cases) {
        g_nRights = c.rights;
        m_messages.clear();
        CWarehouseDlg dlg;
        EXPECT_EQ(dlg.OnInitDialog(), c.opens) << c.rights;
        if (!c.opens) {
            EXPECT_EQ(m_messages, QStringList{QStringLiteral("无此操作权限!")});
            // A refused screen has no list to examine.
            continue;
        }
        EXPECT_EQ(dlg.m_grid->GetRows(), 3);
        for (int id : {CWarehouseDlg::IDC_ADD, CWarehouseDlg::IDC_DELETE, CWarehouseDlg::IDC_SAVE})
            EXPECT_EQ(Button(&dlg, id)->isEnabled(), c.edits) << c.rights << " " << id;
    }
    // an operator with the second warehouse only may make it current, not the first
    g_nRights = RIGHT_WAREHOUSE | WarehouseBit(1);
    CWarehouseDlg dlg;
    ASSERT_TRUE(dlg.OnInitDialog());
    m_messages.clear();
    // The name is typed and not picked from the grid, so the right has to be checked when the
    // warehouse is set, whatever way the name got there.
    Edit(&dlg, CWarehouseDlg::IDC_CURRENT_NAME)->setText(QStringLiteral("一号仓"));
    dlg.OnSetCurrent();
    EXPECT_EQ(m_messages, QStringList{QStringLiteral("无权设置“一号仓”为当前仓库！")});
    // Entering a grid row copies its warehouse name into the box that OnSetCurrent reads.
    dlg.OnGridEnterCell(2);
    EXPECT_EQ(Edit(&dlg, CWarehouseDlg::IDC_CURRENT_NAME)->text(), QStringLiteral("二号仓"));
    dlg.OnSetCurrent();
    EXPECT_EQ(theApp.m_strWarehouseName, QStringLiteral("二号仓"));
    EXPECT_EQ(theApp.m_strWarehouseCode, QStringLiteral("002"));
}

TEST_F(BaseDataScreenTest, WarehouseDeleteWarnsAndViewOpensTheStock)
{
    TwoWarehouses();
    CWarehouseDlg dlg;
    ASSERT_TRUE(dlg.OnInitDialog());

    dlg.m_grid->SetFocusCell(1, 3);
    // The answer given to the next question. With IDNO the question is asked, but the record
    // stays.
    m_nAnswer = IDNO;
    dlg.OnDelete();
    EXPECT_EQ(m_messages, QStringList{Warehouses::DeleteQuestion(QStringLiteral("一号仓"))});
    EXPECT_TRUE(m_messages[0].startsWith(QStringLiteral("确实要删除吗？")));
    EXPECT_EQ(Value(QStringLiteral("SELECT COUNT(*) FROM 仓库")), QStringLiteral("2"));

    m_nAnswer = IDYES;
    dlg.OnDelete();
    EXPECT_EQ(Value(QStringLiteral("SELECT COUNT(*) FROM 仓库")), QStringLiteral("1"));
    ASSERT_EQ(dlg.m_grid->GetRows(), 2);
    // 二号仓 was row 2 and must be numbered 1 once the row above it is gone.
    EXPECT_EQ(dlg.m_grid->GetCellText(1, 0), QStringLiteral("1"));

    // a row added and not saved only leaves the grid, without a question
    dlg.OnAdd();
    ASSERT_EQ(dlg.m_grid->GetRows(), 3);
    m_messages.clear();
    dlg.m_grid->SetFocusCell(2, 3);
    dlg.OnDelete();
    EXPECT_TRUE(m_messages.isEmpty());
    EXPECT_EQ(dlg.m_grid->GetRows(), 2);

    // 查看: the stock of the focused warehouse, by its name and code
    QString name, code;
    {
        ScreenOpenerScope openers;
        // Catches the request instead of opening a stock screen. The two strings live outside this
        // block, so they can be checked after the scope has ended.
        openers->openWarehouseStock = [&](QWidget*, const QString& n, const QString& c) {
            name = n;
            code = c;
        };
        dlg.m_grid->SetFocusCell(1, 2);
        // In this screen OnOK is the view command; in the base-data editor the same handler saves.
        dlg.OnOK();
    }
    EXPECT_EQ(name, QStringLiteral("二号仓"));
    EXPECT_EQ(code, QStringLiteral("002"));
}

TEST_F(BaseDataScreenTest, RenamingACategoryRewritesRowsAndTreeForTheAdministratorOnly)
{
    // The category file keeps the tree by indentation, one space for each level, so 北京 lies below
    // 批发. A customer's category joins the names of the path without a separator: 批发北京.
    const QStringList lines{QStringLiteral("全部客户"), QStringLiteral(" 批发"), QStringLiteral("  北京"),
                            QStringLiteral(" 团购")};
    struct Case {
        int rights;
        bool written;
    } cases[] = {{RIGHT_SALES | WarehouseBit(0), false}, {RIGHTS_ADMIN, true}};
    for (const Case& c : cases) {
        Db().Execute(QStringLiteral("DELETE FROM 客户"));
        Db().Execute(QStringLiteral("INSERT INTO 客户 (客户类别, 客户名) VALUES ('批发北京', 'a'), ('批发', 'b'), ('团购', 'c')"));
        // Written before the dialog is opened, since OnInitDialog builds the tree from it, and
        // written anew for each case.
        ASSERT_TRUE(TextFile::WriteLines(m_home.File(QStringLiteral("客户类别.txt")), lines, LineEnd::CrLf));
        // Kept as bytes, so that even a rewrite with the same lines but other line ends would be
        // noticed in the refused case.
        const QByteArray before = m_home.ReadBytes(QStringLiteral("客户类别.txt"));
        g_nRights = c.rights;
        CBasicDataDlg dlg;
        dlg.m_strTable = QStringLiteral("客户");
        ASSERT_TRUE(dlg.OnInitDialog());
        ASSERT_NE(dlg.m_hRoot, nullptr);
        QTreeWidgetItem* wholesale = dlg.m_hRoot->child(0);
        dlg.m_tree->setCurrentItem(wholesale);
        ASSERT_EQ(dlg.m_grid->GetRows(), 3); // the rows of 批发 and below
        // The order matters: at the begin notice the item still has its old name, and by the end
        // notice it has only the new one. The rewrite needs both.
        dlg.OnTreeExNotify(TREEEX_BEGINEDIT);
        wholesale->setText(0, QStringLiteral("零售"));
        dlg.OnTreeExNotify(TREEEX_ENDEDIT);
        const QString categories = [&] {
            CRecordset rs;
            // Ordered by customer name, so the joined text lists the categories of a, b and c in
            // that order.
            rs.Open(Db(), QStringLiteral("SELECT 客户类别 FROM 客户 ORDER BY 客户名"));
            QStringList out;
            for (; !rs.IsEOF(); rs.MoveNext())
                out << theApp.GetFieldText(rs, 0);
            return out.join(QLatin1Char(','));
        }();
        if (c.written) {
            // The new name replaces the start of the path, so the customer below the renamed
            // category moves along: 批发北京 becomes 零售北京. 团购 is left alone.
            EXPECT_EQ(categories, QStringLiteral("零售北京,零售,团购"));
            EXPECT_EQ(TextFile::ReadLines(m_home.File(QStringLiteral("客户类别.txt"))),
                      (QStringList{QStringLiteral("全部客户"), QStringLiteral(" 零售"), QStringLiteral("  北京"),
                                   QStringLiteral(" 团购")}));
            EXPECT_TRUE(m_home.ReadBytes(QStringLiteral("客户类别.txt")).endsWith("\r\n"));
        } else {
            EXPECT_EQ(categories, QStringLiteral("批发北京,批发,团购"));
            EXPECT_EQ(m_home.ReadBytes(QStringLiteral("客户类别.txt")), before);
        }
    }
}

TEST_F(BaseDataScreenTest, BillsOfTheEnteredParty)
{
    QStringList opened;
    ScreenOpenerScope openers;
    // Records the three texts passed to the query screen, in place for both dialogs below.
    openers->openSlipQuery = [&](QWidget*, const QString& mode, const QString& table, const QString& filter) {
        opened << mode << table << filter;
    };
    {
        CBasicDataDlg dlg;
        dlg.m_strTable = QStringLiteral("供应商");
        ASSERT_TRUE(dlg.OnInitDialog());
        // No row has been entered yet, so there is no party to ask for.
        dlg.OnViewDetail();
        EXPECT_EQ(m_messages, QStringList{QStringLiteral("请选择一个用户!")});
    }
    Db().Execute(QStringLiteral("INSERT INTO 客户 (客户类别, 客户名) VALUES ('批发', '甲'), ('批发', '乙')"));
    {
        CBasicDataDlg dlg;
        dlg.m_strTable = QStringLiteral("客户");
        ASSERT_TRUE(dlg.OnInitDialog());
        // A hand-made notice for entering row 1, the step by which the dialog learns the party
        // whose bills are wanted.
        GRID_NOTIFY n;
        n.hdr.code = GRIDN_ENTERCELL;
        n.nRow = 1;
        n.nCol = 3;
        dlg.OnGridNotify(n);
        dlg.OnViewDetail();
    }
    // Comparing the whole list also proves that the first dialog, without a party, opened nothing.
    EXPECT_EQ(opened, (QStringList{QStringLiteral("销售单查询"), QStringLiteral("销货单"), QStringLiteral("甲")}));
}

TEST_F(BaseDataScreenTest, ZeroAmountsHiddenAndWidthsKeptOnReturn)
{
    // 甲 has zero in both amounts, 乙 a balance only and 丙 an opening amount only. One amount other
    // than zero is enough to keep a row, so just 甲 disappears.
    Db().Execute(QStringLiteral("INSERT INTO 客户 (客户类别, 客户名, 应收款, 期初应收款) VALUES "
                                "('批发', '甲', 0, 0), ('批发', '乙', 100, 0), ('批发', '丙', 0, 20)"));
    CBasicDataDlg dlg;
    dlg.m_strTable = QStringLiteral("客户");
    ASSERT_TRUE(dlg.OnInitDialog());
    ASSERT_EQ(dlg.m_grid->GetRows(), 4);
    static_cast<QCheckBox*>(FindDlgItem(&dlg, CBasicDataDlg::IDC_HIDE_ZERO))->setChecked(true);
    dlg.OnHideZero();
    EXPECT_EQ(dlg.m_grid->GetRows(), 3);
    EXPECT_EQ(RowOf(dlg.m_grid, 3, QStringLiteral("甲")), -1);
    static_cast<QCheckBox*>(FindDlgItem(&dlg, CBasicDataDlg::IDC_HIDE_ZERO))->setChecked(false);
    dlg.OnHideZero();
    // Hiding only affects the list shown: clearing the box brings the row back.
    EXPECT_EQ(dlg.m_grid->GetRows(), 4);

    dlg.m_grid->SetColPixels(3, 123);
    // Leaving the screen is what writes the widths, so the file is read after this call.
    dlg.OnCancel();
    const QByteArray widths = m_home.ReadBytes(QStringLiteral("客户列表宽.txt"));
    // One width on each line, in column order: 40 for the row numbers, then 0 for column 1, which
    // keeps the key out of sight.
    EXPECT_TRUE(widths.startsWith("40\r\r\n0\r\r\n"));
    EXPECT_TRUE(widths.contains("\r\r\n123\r\r\n"));
    // One line for each field and one for the row-number column.
    EXPECT_EQ(widths.count("\r\r\n"), dlg.Sheet().FieldCount() + 1);
}

TEST_F(BaseDataScreenTest, SupplierCardShowsEightRowsAndPassesItsTexts)
{
    CNewPartyDlg card;
    // The mode has to be set before OnInitDialog, which picks the rows and their labels by it.
    card.m_strMode = QStringLiteral("供应商");
    card.m_strCategory = QStringLiteral("新供应商");
    card.OnInitDialog();
    EXPECT_EQ(card.windowTitle(), QStringLiteral("供应商"));
    QStringList shown;
    // The card has places for eleven rows; those the mode does not use are hidden and left out of
    // the comparison.
    for (int i = 0; i < 11; ++i)
        if (!card.Edit(i)->isHidden())
            shown << card.Label(i)->text();
    EXPECT_EQ(shown.join(QLatin1Char(',')), QStringLiteral("供应商类别,供应商,电话,地址,联系人,职务,网址,备注"));
    EXPECT_EQ(card.Edit(0)->text(), QStringLiteral("新供应商"));
    card.Edit(1)->setText(QStringLiteral("赵六"));
    card.Edit(2)->setText(QStringLiteral("555")); // the row labelled 电话
    card.OnOK();
    EXPECT_EQ(card.m_strName, QStringLiteral("赵六"));
    // Texts are passed on by row position and not by label, so what is typed beside 电话 arrives in
    // m_strWorkUnit. Callers have to read it from there in this mode.
    EXPECT_EQ(card.m_strWorkUnit, QStringLiteral("555"));
}

} // namespace
