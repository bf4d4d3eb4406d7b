// The production plan: releasing order lines (whole and split, one transaction), the plan
// screen's queries, saving and deleting, the process names, the process timetable with the
// automatic scheduling, and the material check of order lines and plan rows; on both engines.
#include "common/ChoiceGridCtrl.h"
#include "core/Gbk.h"
#include "db/Connection.h"
#include "db/Recordset.h"
#include "production/MaterialCheck.h"
#include "production/PlanRelease.h"
#include "production/ProcessSchedule.h"
#include "production/ProcessScheduleDlg.h"
#include "production/ProdOrderQueryDlg.h"
#include "production/ProductionPlan.h"
#include "production/ProductionPlanDlg.h"
#include "support/AppFixture.h"
#include "support/ScreenOpenerScope.h"
#include "support/TableQuestions.h"
#include "support/TestEngine.h"
#include "support/Utf8Text.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>

namespace {

// Puts the program's globals into a known state for each test and offers helpers that insert
// products, orders, order lines and plan rows straight into the tables. Tests then run the
// release, plan, schedule or material code, or drive a screen by calling its handlers, and read
// the tables back through Plan, LineStatus and Count. Questions are answered by a CTableQuestions
// object in direct calls, and by m_nAnswer or a message hook when a screen runs. Grid rows count
// from 1, because row 0 is the heading.
class PlanTest : public AppFixture {
protected:
    // The base set-up runs first, so the globals assigned after it are the ones a test sees.
    // Warehouse 001 matches the 仓库代号 that AddOrder and AddLine write.
    void SetUp() override
    {
        AppFixture::SetUp();
        g_nWarehouseCount = 1;
        g_strWarehouseCode[0] = U("001");
        g_nRights = RIGHTS_ADMIN;
        theApp.m_strCompany = U("XX家具");
        theApp.m_bTradingEdition = 0;
        theApp.m_strUser = U("张三");
        // The process names live in the global theApp and outlast a test. Two tests reload them
        // from a file, so all eight slots and the count are kept for TearDown.
        for (int i = 0; i < 8; ++i)
            m_oldNames[i] = theApp.m_strProcessName[i];
        m_oldCount = theApp.m_nProcessCount;
        const char* names[] = {"裁剪", "缝纫", "下弯料", "下直料", "组装", "打底", "扪工", "入库"};
        for (int i = 0; i < 8; ++i)
            theApp.m_strProcessName[i] = U(names[i]);
        // The count leaves out the closing 入库: seven real processes fill slots 0 to 6 and 入库
        // stands in slot 7, directly after the last counted name.
        theApp.m_nProcessCount = 7;
    }
    // Undoes what would leak into the next test. The two hooks matter most: they are static, and
    // some lambdas given to the schedule dialog capture locals of their test by reference, so a
    // hook left in place would reach dead variables.
    void TearDown() override
    {
        for (int i = 0; i < 8; ++i)
            theApp.m_strProcessName[i] = m_oldNames[i];
        theApp.m_nProcessCount = m_oldCount;
        theApp.m_strCompany.clear();
        theApp.m_bTradingEdition = 1;
        PlanRelease::AfterPlanRowsHook() = nullptr;
        CProcessScheduleDlg::SetModalHook(nullptr);
        AppFixture::TearDown();
    }

    // Returns the key of the row just inserted, provided keys ascend and nothing else was inserted
    // in between. Table and column names are joined into the text because SQL parameters can stand
    // for values only.
    qlonglong Last(const QString& table, const QString& key)
    {
        return Db().QueryValue(U("SELECT MAX(") + key + U(") FROM ") + table).toLongLong();
    }
    // midUnit, coef1 and coef2 matter only to the material check, where a composition may give its
    // quantity in the middle unit. With 米, 1 and 100, one 米 counts as 100 units of 库存数.
    qlonglong AddProduct(const QString& name, double stock, const QString& midUnit = {}, int coef1 = 0, int coef2 = 0)
    {
        Db().Execute(U("INSERT INTO 产品 (产品名称, 库存数, 中间单位, 系数1, 系数2) VALUES (?, ?, ?, ?, ?)"),
                     {name, stock, midUnit, coef1, coef2});
        return Last(U("产品"), U("产品编码"));
    }
    qlonglong AddOrder()
    {
        Db().Execute(U("INSERT INTO 生产单 (日期, 仓库代号, 客户, 完成情况, 名称) VALUES ('2024-03-01', '001', '老李', '未下单', '订单')"));
        return Last(U("生产单"), U("生产单编码"));
    }
    // The date 2024-03-01 is relied on by the order screen tests, which query 2024-02-28 to
    // 2024-03-01. Passing 已下单 as status gives a line that has already been released.
    qlonglong AddLine(qlonglong order, qlonglong product, const QString& name, double qty,
                      const QString& status = U("未下单"))
    {
        Db().Execute(U("INSERT INTO 生产明细 (生产单编码, 产品编码, 产品名称, 单位, 数量, 完成情况, 日期, 客户, 仓库代号) "
                       "VALUES (?, ?, ?, '套', ?, ?, '2024-03-01', '老李', '001')"),
                     {order, product, name, qty, status});
        return Last(U("生产明细"), U("序号"));
    }
    // The line as the grid shows it.
    PlanRelease::LineTexts Line(qlonglong key)
    {
        // Reads the row afresh at each call, so the result is a snapshot: later changes to the
        // table do not reach it.
        CRecordset rs;
        rs.Open(Db(), U("SELECT * FROM 生产明细 WHERE 序号=?"), {key});
        auto f = [&](const char* n) { return theApp.GetFieldText(rs, U(n)); };
        // The braces fill LineTexts by position, so this order has to follow the order of its
        // members; a swapped pair would still compile, since the values are all texts.
        return {f("序号"), f("生产单编码"), f("产品编码"), f("产品名称"), f("单位"), f("数量"),  f("完成情况"), f("备注"),
                f("规格"), f("颜色"),       f("面料"),     f("技术要求"), f("交货日期"), f("日期"), f("客户")};
    }
    // Builds what the order screen would hand over for these lines. focus is a grid row counted
    // from 1, with -1 for no focused row, and all stands for 全选. The line texts are taken now,
    // which lets a test change the table afterwards and release with stale texts.
    PlanRelease::Request Request(std::vector<qlonglong> keys, int focus = 1, bool all = false)
    {
        PlanRelease::Request r;
        r.mode = U("生产单");
        r.releaseDate = U("2024-03-02");
        r.user = U("张三");
        r.selectAll = all;
        r.focusRow = focus;
        for (qlonglong k : keys)
            r.lines.push_back(Line(k));
        return r;
    }
    int Count(const QString& sql, const QVariantList& params = {})
    {
        return Db().QueryValue(sql, params).toInt();
    }
    QString Plan(const char* field, const QString& where, const QVariantList& params)
    {
        CRecordset rs;
        rs.Open(Db(), U("SELECT * FROM 生产计划单 WHERE ") + where, params);
        return rs.IsEOF() ? U("<none>") : theApp.GetFieldText(rs, U(field));
    }
    QString LineStatus(qlonglong key)
    {
        return Db().QueryValue(U("SELECT 完成情况 FROM 生产明细 WHERE 序号=?"), {key}).toString();
    }
    // Inserts a plan row without 生产明细序号, so it belongs to no order line. The tests tell such rows
    // apart by 型号 or by the returned 编号.
    qlonglong AddPlanRow(const QString& released, qlonglong order, qlonglong product, const QString& model,
                         double qty, const QString& status = U("已下单"), const QVariant& accepted = {})
    {
        Db().Execute(U("INSERT INTO 生产计划单 (下单日期, 生产单编码, 产品编码, 型号, 数量, 完成情况, 验收日期) "
                       "VALUES (?, ?, ?, ?, ?, ?, ?)"),
                     {released, order, product, model, qty, status, accepted});
        return Last(U("生产计划单"), U("编号"));
    }
    // A composition file: the first line, then the item lines (GBK).
    void Composition(const QString& name, qlonglong code, const QStringList& lines)
    {
        QDir().mkpath(m_home.Dir() + U("成本核算"));
        // The material check finds a composition by name and code together: name 柜 with code 77
        // gives 柜[77].txt.
        QFile f(m_home.Dir() + U("成本核算/") + name + U("[") + QString::number(code) + U("].txt"));
        // A failing ASSERT_TRUE leaves only this helper, not the calling test, which would go on
        // and find no composition.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The last line gets no line end. The file is flushed and closed when f goes out of scope,
        // before the caller can start a check.
        f.write(Gbk::Encode(lines.join(U("\r\n"))));
    }

    QString m_oldNames[8];
    int m_oldCount = 8;
    // Tests replace its functions to record that a screen would open, and with which product code,
    // instead of opening it.
    ScreenOpenerScope m_openers;
};

// ---- Release --------------------------------------------------------------------------------------

TEST_F(PlanTest, WholeReleaseFillsTheRowAndMarksTheLineInOneStep)
{
    const qlonglong order = AddOrder();
    const qlonglong sofa = AddProduct(U("沙发"), 0);
    const qlonglong line = AddLine(order, sofa, U("沙发"), 5);
    // The stored 备注 comes out as 25 characters. At two GBK bytes each that is 50 bytes, so the
    // limit is one of bytes and a remark in plain ASCII could be longer in characters.
    const QString remark = QString(30, QChar(0x6728)); // 60 GBK bytes
    // The blanks after 红 are there on purpose: the plan row's 颜色 is the trimmed colour followed by
    // 面料, so 红 and 布 give 红布 with no gap.
    Db().Execute(U("UPDATE 生产明细 SET 颜色='红  ', 面料='布', 备注=?, 规格='2米', 技术要求='加厚' WHERE 序号=?"),
                 {remark.left(25), line});
    // With no answers set, the questions are answered so that the release goes ahead; asked
    // collects their texts in order.
    CTableQuestions ask;
    PlanRelease::Request r = Request({line});
    // Only the request carries all 30 characters, while the table holds 25, so the shortening has
    // to happen inside Release.
    r.lines[0].remark = remark;
    const auto result = PlanRelease::Release(Db(), r, ask);
    ASSERT_TRUE(result.outcome.Saved()) << result.outcome.message.toStdString();
    // One question only: the product has no rows in 产品拆分表, so nothing is asked about splitting.
    EXPECT_EQ(ask.asked, QStringList{U("确实要下2024-03-02的生产单吗?")});
    EXPECT_EQ(result.released, std::vector<int>{1});
    // 生产明细序号 ties a plan row to the order line it came from; the order's number would not be
    // enough, as an order can have several lines.
    const QString where = U("生产明细序号=?");
    EXPECT_EQ(Plan("颜色", where, {line}), U("红布"));
    EXPECT_EQ(Plan("备注", where, {line}), QString(25, QChar(0x6728)));
    EXPECT_EQ(Plan("下单人", where, {line}), U("张三"));
    EXPECT_EQ(Plan("订单日期", where, {line}), U("2024-03-01"));
    EXPECT_EQ(Plan("下单日期", where, {line}), U("2024-03-02"));
    EXPECT_EQ(Plan("预交期", where, {line}), QString()); // an empty 交货日期 is stored as NULL
    EXPECT_EQ(Plan("数量", where, {line}), U("5"));
    EXPECT_EQ(Plan("型号", where, {line}), U("沙发"));
    EXPECT_EQ(Plan("完成情况", where, {line}), U("已下单"));
    EXPECT_EQ(Plan("订货单位", where, {line}), U("老李"));
    EXPECT_EQ(LineStatus(line), U("已下单"));
    EXPECT_EQ(Db().QueryValue(U("SELECT COUNT(*) FROM 生产明细 WHERE 序号=? AND 下单日期 IS NOT NULL"), {line}).toInt(), 1);

    // set back to 未下单 and released again: the row is overwritten
    Db().Execute(U("UPDATE 生产明细 SET 完成情况='未下单', 面料='' WHERE 序号=?"), {line});
    // Request reads the line again and so picks up the 未下单 status and the emptied 面料. The plan row
    // for this line and product exists already, so it is updated and the count stays at 1.
    const auto again = PlanRelease::Release(Db(), Request({line}), ask);
    ASSERT_TRUE(again.outcome.Saved());
    EXPECT_EQ(Count(U("SELECT COUNT(*) FROM 生产计划单")), 1);
    EXPECT_EQ(Plan("颜色", where, {line}), U("红")); // an empty 面料 leaves 颜色
}

// Covers the ways a release ends before anything is written. Refused and Stopped differ for the
// caller: the case with no focused row is Refused and carries a message, while a wrong mode or an
// already released line is Stopped. In none of them has the question been asked yet, so the checks
// come before it.
TEST_F(PlanTest, ReleaseRefusesOrStopsWithoutWriting)
{
    const qlonglong order = AddOrder();
    const qlonglong a = AddLine(order, AddProduct(U("床"), 0), U("床"), 1);
    const qlonglong b = AddLine(order, AddProduct(U("柜"), 0), U("柜"), 1, U("已下单"));
    struct Case {
        const char* name;
        PlanRelease::Request request;
        SaveStatus status;
        QString message;
        int asked;
    };
    PlanRelease::Request parts = Request({a});
    parts.mode = U("配件单");
    PlanRelease::Request badDate = Request({a});
    // A text that is no date. It is refused before the question, which would otherwise show it to
    // the user.
    badDate.releaseDate = U("明天");
    // Row 2 in the third case is line b, which is 已下单. Without 全选 the focused row decides, so line
    // a in the same request is not released in its place.
    std::vector<Case> cases = {
        {"parts order", parts, SaveStatus::Stopped, {}, 0},
        {"several lines, none focused", Request({a, b}, -1), SaveStatus::Refused, U("请选择要加入的行！"), 0},
        {"a released line", Request({a, b}, 2), SaveStatus::Stopped, {}, 0},
        {"no date", badDate, SaveStatus::Refused, {}, 0},
    };
    for (const Case& c : cases) {
        CTableQuestions ask;
        const auto result = PlanRelease::Release(Db(), c.request, ask);
        EXPECT_EQ(result.outcome.status, c.status) << c.name;
        // An empty message in the table means that the wording is left open; the refused date is
        // checked by status only.
        if (!c.message.isEmpty()) {
            EXPECT_EQ(result.outcome.message, c.message) << c.name;
        }
        EXPECT_EQ(ask.asked.size(), c.asked) << c.name;
    }
    EXPECT_EQ(Count(U("SELECT COUNT(*) FROM 生产计划单")), 0);
    EXPECT_EQ(LineStatus(a), U("未下单"));

    // 全选 with no line 未下单 writes nothing and still succeeds (the lines are saved after)
    CTableQuestions ask;
    const auto none = PlanRelease::Release(Db(), Request({b}, -1, true), ask);
    EXPECT_TRUE(none.outcome.Saved());
    EXPECT_EQ(none.planRows, 0);
    // 全选 releases every 未下单 line
    const auto all = PlanRelease::Release(Db(), Request({a, b}, -1, true), ask);
    EXPECT_TRUE(all.outcome.Saved());
    // Line b in row 2 is already 已下单 and is passed over, so only row 1 is reported and one plan
    // row exists.
    EXPECT_EQ(all.released, std::vector<int>{1});
    EXPECT_EQ(Count(U("SELECT COUNT(*) FROM 生产计划单")), 1);
}

// A product with rows in 产品拆分表 brings a second question with three ways out: Yes writes a row per
// part, No writes the product whole, and Cancel gives up the release so that the split can be
// edited first.
TEST_F(PlanTest, SplitReleaseWritesOneRowPerPartAfterTheQuestion)
{
    const qlonglong order = AddOrder();
    const qlonglong set = AddProduct(U("组合柜"), 0);
    qlonglong parts[3];
    const char* names[] = {"顶柜", "底柜", "门板"};
    // Parts needed for one 组合柜. The line orders 5 of them, so the rows must hold 10, 5 and 15.
    const int per[] = {2, 1, 3};
    for (int i = 0; i < 3; ++i) {
        parts[i] = AddProduct(U(names[i]), 0);
        Db().Execute(U("INSERT INTO 产品拆分表 (大产品编码, 小产品编码, 小产品名称, 数量) VALUES (?, ?, ?, ?)"),
                     {set, parts[i], U(names[i]), per[i]});
    }
    const qlonglong line = AddLine(order, set, U("组合柜"), 5);
    // The question describes the split of a single cabinet, so it shows 2, 1 and 3 whatever the
    // line's 数量 is.
    const QString question = U("要把1个组合柜拆成：2个顶柜,1个底柜,3个门板下单吗?(点“取消”可修改拆分单)");

    // Cancel: nothing released, the split screen to open
    CTableQuestions cancel;
    // Answers are used up in the order of the questions: Yes to the release date, then Cancel to
    // the split.
    cancel.answers = {IDYES, IDCANCEL};
    const auto cancelled = PlanRelease::Release(Db(), Request({line}), cancel);
    EXPECT_EQ(cancelled.outcome.status, SaveStatus::Stopped);
    // splitRow tells the caller which grid row's product to open in the split screen; the order
    // screen acts on it.
    EXPECT_EQ(cancelled.splitRow, 1);
    // value(1) gives an empty text if no second question came, so the comparison fails cleanly
    // instead of reading past the end of the list.
    EXPECT_EQ(cancel.asked.value(1), question);
    EXPECT_EQ(Count(U("SELECT COUNT(*) FROM 生产计划单")), 0);
    EXPECT_EQ(LineStatus(line), U("未下单"));

    // Yes: three rows keyed by the parts, quantities per part times the line's 数量
    CTableQuestions yes;
    const auto split = PlanRelease::Release(Db(), Request({line}), yes);
    ASSERT_TRUE(split.outcome.Saved());
    EXPECT_EQ(split.planRows, 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Plan("数量", U("生产明细序号=? AND 产品编码=?"), {line, parts[i]}), QString::number(per[i] * 5));
        EXPECT_EQ(Plan("型号", U("生产明细序号=? AND 产品编码=?"), {line, parts[i]}), U(names[i]));
    }

    // 全选 after the split keeps the part rows and adds the whole product's row
    Db().Execute(U("UPDATE 生产明细 SET 完成情况='未下单' WHERE 序号=?"), {line});
    // 全选 releases the product whole even though it has a split. Rows are matched by line and
    // product, and the whole product's code differs from the codes of the parts, so nothing is
    // overwritten and 3 + 1 = 4 rows remain.
    const auto all = PlanRelease::Release(Db(), Request({line}, -1, true), yes);
    ASSERT_TRUE(all.outcome.Saved());
    EXPECT_EQ(Count(U("SELECT COUNT(*) FROM 生产计划单 WHERE 生产明细序号=?"), {line}), 4);

    // No: the product whole
    const qlonglong other = AddLine(order, set, U("组合柜"), 2);
    CTableQuestions no;
    no.answers = {IDYES, IDNO};
    ASSERT_TRUE(PlanRelease::Release(Db(), Request({other}), no).outcome.Saved());
    EXPECT_EQ(Count(U("SELECT COUNT(*) FROM 生产计划单 WHERE 生产明细序号=?"), {other}), 1);
    // The row carries the code of the cabinet itself, which shows that No does not fall back on
    // one of the parts.
    EXPECT_EQ(Plan("产品编码", U("生产明细序号=?"), {other}), QString::number(set));
}

// Plan rows and the status of the order line belong to one transaction. If they could part, a line
// might show 未下单 although its plan rows exist, or the other way round.
TEST_F(PlanTest, AFailureAfterThePlanRowsLeavesNothing)
{
    const qlonglong order = AddOrder();
    const qlonglong line = AddLine(order, AddProduct(U("床"), 0), U("床"), 1);
    // The hook runs once the plan rows are written but before the release is complete. Throwing
    // there stands for a database error at the worst moment, and the rows already written have to
    // be rolled back.
    PlanRelease::AfterPlanRowsHook() = [] { throw CDbException(U("磁盘已满")); };
    CTableQuestions ask;
    const auto result = PlanRelease::Release(Db(), Request({line}), ask);
    EXPECT_EQ(result.outcome.status, SaveStatus::Failed);
    EXPECT_EQ(Count(U("SELECT COUNT(*) FROM 生产计划单")), 0);
    EXPECT_EQ(LineStatus(line), U("未下单"));

    // a line another workstation released meanwhile refuses the release as a whole
    PlanRelease::AfterPlanRowsHook() = nullptr;
    // The snapshot still says 未下单 when the table changes beneath it. Release therefore cannot rely
    // on the texts it was given and has to compare with the stored status as well.
    const PlanRelease::Request stale = Request({line});
    Db().Execute(U("UPDATE 生产明细 SET 完成情况='已下单' WHERE 序号=?"), {line});
    EXPECT_EQ(PlanRelease::Release(Db(), stale, ask).outcome.status, SaveStatus::Failed);
    EXPECT_EQ(Count(U("SELECT COUNT(*) FROM 生产计划单")), 0);
}

// Follows the release from the order screen's side: the screen has to act on the returned splitRow
// after Cancel and show the new status after a successful release.
TEST_F(PlanTest, TheOrderScreenReleasesTheLineAndOpensTheSplitOnCancel)
{
    const qlonglong order = AddOrder();
    const qlonglong set = AddProduct(U("组合柜"), 0);
    // Part 99 has no row in 产品. The split table alone, with the name it holds, is enough to bring
    // up the question.
    Db().Execute(U("INSERT INTO 产品拆分表 (大产品编码, 小产品编码, 小产品名称, 数量) VALUES (?, 99, '门板', 2)"), {set});
    const qlonglong line = AddLine(order, set, U("组合柜"), 1);
    CProdOrderQueryDlg dlg;
    dlg.m_strMode = U("生产单");
    ASSERT_TRUE(dlg.OnInitDialog());
    dlg.m_strDateFrom = U("2024-02-28");
    dlg.m_strDateTo = U("2024-03-01");
    // Moves the two dates from the members into the controls before the query runs. The line is
    // dated 2024-03-01, so the upper date must count as included.
    dlg.UpdateData(false);
    dlg.OnDateQuery();
    // The heading row plus one order line.
    ASSERT_EQ(dlg.m_wndLineGrid->GetRows(), 2);
    QString opened;
    m_openers->openProductSplit = [&](QWidget*, const QString& code, const QString&) { opened = code; };
    m_messages.clear();
    int calls = 0; // Yes to the first question, then the split question's answer
    // A single m_nAnswer cannot serve here, because the two questions of one release need
    // different answers; the counter tells them apart and is set back before the second release.
    SetMessageBoxHook([&](const QString& text, unsigned) {
        m_messages << text;
        return ++calls == 1 ? IDYES : IDCANCEL;
    });
    dlg.OnRelease();
    EXPECT_EQ(opened, QString::number(set));
    EXPECT_EQ(LineStatus(line), U("未下单"));

    calls = 0;
    SetMessageBoxHook([&](const QString& text, unsigned) {
        m_messages << text;
        return ++calls == 1 ? IDYES : IDNO;
    });
    dlg.OnRelease();
    EXPECT_EQ(LineStatus(line), U("已下单"));
    // The grid shows the new status without another query, so the screen does not go on offering
    // the line as 未下单.
    EXPECT_EQ(dlg.CellOfField(2, 1, 8), U("已下单"));
    EXPECT_EQ(Count(U("SELECT COUNT(*) FROM 生产计划单 WHERE 产品编码=?"), {set}), 1);
}

// ---- Plan queries, saving, deleting --------------------------------------------------------------

TEST_F(PlanTest, QueriesListTheDayOrTheOrder)
{
    // Order 124 is inserted before 123, so a list in insertion order would give 甲 first; the
    // expected 乙, 甲 shows sorting by order number.
    AddPlanRow(U("2024-03-02"), 124, 1, U("甲"), 1);
    AddPlanRow(U("2024-03-02"), 123, 1, U("乙"), 1);
    // Released on the 3rd but accepted on the 2nd at 14:30. It has to be found by acceptance day,
    // so the comparison must cover the whole day and not just midnight.
    AddPlanRow(U("2024-03-03"), 123, 1, U("丙"), 1, U("已完成"), QDateTime(QDate(2024, 3, 2), QTime(14, 30)));
    // Runs a query with its parameters and returns the 型号 values in result order, so the
    // comparisons check sorting as well as content.
    auto models = [&](const SqlText& q) {
        CRecordset rs;
        rs.Open(Db(), q.sql, q.params);
        QStringList out;
        for (; !rs.IsEOF(); rs.MoveNext())
            out << theApp.GetFieldText(rs, U("型号"));
        return out;
    };
    using ProductionPlan::DateKind;
    const QDate day(2024, 3, 2);
    EXPECT_EQ(models(ProductionPlan::DayRows(day, DateKind::Release, true)), (QStringList{U("乙"), U("甲")}));
    EXPECT_EQ(models(ProductionPlan::DayRows(day, DateKind::Acceptance, true)), QStringList{U("丙")});
    // With no order number the search falls back on the day and the chosen kind of date.
    EXPECT_EQ(models(ProductionPlan::FindRows(QString(), day, DateKind::Acceptance)), QStringList{U("丙")});
    // With an order number the day no longer counts: 丙 is listed although it was released on the
    // 3rd.
    EXPECT_EQ(models(ProductionPlan::FindRows(U("123"), day, DateKind::Release)), (QStringList{U("乙"), U("丙")}));
    // The text has to be a number as a whole. 12a is not cut down to 12, and 1 or 1=1 does not
    // turn into a condition that would list all three rows.
    EXPECT_EQ(models(ProductionPlan::FindRows(U("12a"), day, DateKind::Release)), QStringList{});
    EXPECT_EQ(models(ProductionPlan::FindRows(U("1 or 1=1"), day, DateKind::Release)), QStringList{});
}

// Each edit carries the value the grid was filled with and the new one. A row is written only if
// its edited cells still hold the old values in the table, so two people can work on different
// cells of a row without losing either change.
TEST_F(PlanTest, SaveWritesOnlyEditedCellsOfRowsStillAsFilled)
{
    const qlonglong a = AddPlanRow(U("2024-03-02"), 1, 1, U("甲"), 1);
    const qlonglong b = AddPlanRow(U("2024-03-02"), 1, 1, U("乙"), 1);
    const qlonglong c = AddPlanRow(U("2024-03-02"), 1, 1, U("丙"), 1);
    // A second connection to the same database plays the other workstation. It is closed before
    // Save runs.
    CDbConnection other;
    other.Open(Db().Path());
    other.Execute(U("UPDATE 生产计划单 SET 备注='别人' WHERE 编号=?"), {a});   // a cell not edited here
    other.Execute(U("UPDATE 生产计划单 SET 完成情况='已取消' WHERE 编号=?"), {b}); // a cell edited here
    other.Execute(U("DELETE FROM 生产计划单 WHERE 编号=?"), {c});
    other.Close();
    // Each entry holds the 编号, the grid row and then field, old value and new value. Row 1 can be
    // written because the other user touched only 备注, which is not edited here; row 2 clashes on
    // 完成情况; row 3 is gone; row 4 has no 编号.
    std::vector<ProductionPlan::RowEdit> edits = {
        {QString::number(a), 1, {{U("完成情况"), U("已下单"), U("已下料")}, {U("工序1"), QString(), U("03-02")}}},
        {QString::number(b), 2, {{U("完成情况"), U("已下单"), U("已完成")}}},
        {QString::number(c), 3, {{U("完成情况"), U("已下单"), U("已完成")}}},
        {QString(), 4, {{U("完成情况"), U("已下单"), U("已完成")}}},
    };
    const auto report = ProductionPlan::Save(Db(), edits);
    ASSERT_TRUE(report.outcome.Saved());
    EXPECT_EQ(report.written, 1);
    // Rows 2 and 3 are reported as kept so that the user can look at them. Row 4 has no 编号 and is
    // passed over without being listed.
    EXPECT_EQ(report.keptRows, (std::vector<int>{2, 3}));
    EXPECT_TRUE(report.outcome.message.contains(RowChangedByOthersText()));
    EXPECT_TRUE(report.outcome.message.contains(U("未找到编号")));
    EXPECT_EQ(Plan("完成情况", U("编号=?"), {a}), U("已下料"));
    EXPECT_EQ(Plan("备注", U("编号=?"), {a}), U("别人"));
    EXPECT_EQ(Plan("完成情况", U("编号=?"), {b}), U("已取消"));
    EXPECT_EQ(Count(U("SELECT COUNT(*) FROM 生产计划单")), 2); // the deleted row is not recreated

    // A 数量 that is no number refuses the save and names the field, which lets the caller point at
    // the cell.
    const auto refused = ProductionPlan::Save(Db(), {{QString::number(a), 1, {{U("数量"), U("1"), U("两")}}}});
    EXPECT_EQ(refused.outcome.status, SaveStatus::Refused);
    EXPECT_EQ(refused.outcome.field, U("数量"));
}

TEST_F(PlanTest, TheScreenOpensOnTodaysRowsSavesAndDeletes)
{
    // The screen opens on the current day, so fixed dates would leave its grid empty.
    const QString today = QDate::currentDate().toString(U("yyyy-MM-dd"));
    AddPlanRow(today, 7, 1, U("甲"), 1);
    const qlonglong b = AddPlanRow(today, 5, 1, U("乙"), 1);
    AddPlanRow(today, 6, 1, U("丙"), 1);
    AddPlanRow(U("2020-01-01"), 1, 1, U("旧"), 1);
    CProductionPlanDlg dlg;
    ASSERT_TRUE(dlg.OnInitDialog());
    // The heading plus today's three rows; the row from 2020 is left out.
    ASSERT_EQ(dlg.m_nRows, 4);
    EXPECT_EQ(dlg.m_wndGrid->GetCellText(1, 6), U("乙")); // by 生产单编码
    EXPECT_EQ(dlg.m_wndGrid->GetCellText(0, 3), U("单号"));
    // The process columns start at 16, so slot k of the names stands in column 16 + k and seven
    // names reach column 22.
    EXPECT_EQ(dlg.m_wndGrid->GetCellText(0, 16), U("裁剪"));
    // Column 1 holds the 编号. It is hidden by a width of 0 but still needed, since saving finds the
    // table row by it.
    EXPECT_EQ(dlg.m_wndGrid->GetColPixels(1), 0);
    EXPECT_EQ(dlg.m_wndGrid->m_strChoices[15][1], U("已下单"));

    // 保存 writes the edited status only
    dlg.m_wndGrid->SetCellText(1, 15, U("已完成"));
    dlg.OnOK();
    EXPECT_EQ(Plan("完成情况", U("编号=?"), {b}), U("已完成"));

    // 删除 asks, removes and renumbers
    m_messages.clear();
    // No comes first, to show that the grid keeps its rows when the user declines.
    m_nAnswer = IDNO;
    dlg.m_wndGrid->SetFocusCell(1, 2);
    dlg.OnDelete();
    EXPECT_EQ(m_messages, QStringList{U("确实要删除吗？")});
    EXPECT_EQ(dlg.m_nRows, 4);
    m_nAnswer = IDYES;
    dlg.m_wndGrid->SetFocusCell(1, 2);
    dlg.OnDelete();
    EXPECT_EQ(dlg.m_nRows, 3);
    // Order 5 is gone, so order 6 with 丙 moves up to row 1. The numbers in column 0 are written
    // anew: the former row 3 now reads 2.
    EXPECT_EQ(dlg.m_wndGrid->GetCellText(1, 6), U("丙"));
    EXPECT_EQ(dlg.m_wndGrid->GetCellText(2, 0), U("2"));
    EXPECT_EQ(Count(U("SELECT COUNT(*) FROM 生产计划单 WHERE 编号=?"), {b}), 0);

    // 查找 by order number; a cleared 编号 is not written
    dlg.m_strFind = U("7");
    dlg.UpdateData(false);
    dlg.OnFind();
    ASSERT_EQ(dlg.m_nRows, 2);
    dlg.m_wndGrid->SetCellText(1, 1, QString());
    dlg.m_wndGrid->SetCellText(1, 15, U("已取消"));
    dlg.OnOK();
    EXPECT_EQ(Count(U("SELECT COUNT(*) FROM 生产计划单 WHERE 完成情况='已取消'")), 0);
}

// The cases pin down who may open the plan screen. With trading set to 0 the production right also
// needs a warehouse bit, with 1 it is enough alone; the query right does not open the screen even
// with a warehouse.
TEST_F(PlanTest, RightsAndTheStatusListFollowTheEditionAndTheFirm)
{
    struct Case {
        int rights;
        int trading;
        bool opens;
    };
    const Case cases[] = {
        {RIGHTS_ADMIN, 0, true},
        {RIGHT_PRODUCTION, 1, true},
        {RIGHT_PRODUCTION, 0, false},
        {RIGHT_PRODUCTION | WarehouseBit(0), 0, true},
        {RIGHT_PRODUCTION_QUERY | WarehouseBit(0), 1, false},
    };
    for (const Case& c : cases) {
        g_nRights = c.rights;
        theApp.m_bTradingEdition = c.trading;
        m_messages.clear();
        // A new dialog for each case, because the rights are checked in OnInitDialog.
        CProductionPlanDlg dlg;
        EXPECT_EQ(dlg.OnInitDialog(), c.opens) << c.rights << " " << c.trading;
        EXPECT_EQ(m_messages, c.opens ? QStringList{} : QStringList{NoRightText()});
    }
    // The last case left a user who may not open the screen, so full rights are needed before the
    // firm's effect on the status list can be looked at.
    g_nRights = RIGHTS_ADMIN;
    theApp.m_strCompany = U("Ostrel家具");
    CProductionPlanDlg dlg;
    ASSERT_TRUE(dlg.OnInitDialog());
    EXPECT_EQ(dlg.m_wndGrid->m_strChoices[15][1], QString());
}

// ---- Process names --------------------------------------------------------------------------------

TEST_F(PlanTest, ProcessNamesFillTheSlotsFromTheFile)
{
    const QString path = ProductionPlan::ProcessNamesPath(theApp.m_strDataDir);
    // The file is made from the names in use and ends before 入库, which is not the user's to edit:
    // the reload adds it again by itself.
    ASSERT_TRUE(ProductionPlan::EnsureProcessNamesFile(theApp.m_strDataDir));
    EXPECT_EQ(m_home.ReadBytes(U("工序名称.txt")),
              Gbk::Encode(U("裁剪\r\n缝纫\r\n下弯料\r\n下直料\r\n组装\r\n打底\r\n扪工\r\n")));
    // Marks the last two slots, to show which slots a shorter list leaves untouched.
    theApp.m_strProcessName[6] = U("旧六");
    theApp.m_strProcessName[7] = U("旧七");
    // The blank line is skipped and takes no slot, so six lines give five names. 入库 then goes into
    // slot 5 and slots 6 and 7 keep their old texts.
    m_home.WriteBytes(U("工序名称.txt"), Gbk::Encode(U("一\r\n二\r\n\r\n三\r\n四\r\n五\r\n")));
    ASSERT_TRUE(ProductionPlan::ReloadProcessNames(theApp.m_strDataDir, theApp.m_strProcessName, theApp.m_nProcessCount));
    EXPECT_EQ(theApp.m_nProcessCount, 5);
    EXPECT_EQ(theApp.m_strProcessName[4], U("五"));
    EXPECT_EQ(theApp.m_strProcessName[5], U("入库"));
    EXPECT_EQ(theApp.m_strProcessName[6], U("旧六"));
    EXPECT_EQ(theApp.m_strProcessName[7], U("旧七"));
    // Ten names, here with plain line feeds. Only seven are taken, because the eighth slot is
    // needed for 入库; reading on would run past the array.
    m_home.WriteBytes(U("工序名称.txt"), Gbk::Encode(U("1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n")));
    ASSERT_TRUE(ProductionPlan::ReloadProcessNames(theApp.m_strDataDir, theApp.m_strProcessName, theApp.m_nProcessCount));
    EXPECT_EQ(theApp.m_nProcessCount, 7);
    EXPECT_EQ(theApp.m_strProcessName[6], U("7"));
    EXPECT_EQ(theApp.m_strProcessName[7], U("入库"));
    EXPECT_TRUE(QFile::exists(path));
}

TEST_F(PlanTest, OnlyTheAdministratorEditsTheNamesAndTheEditorIsWaitedFor)
{
    CProductionPlanDlg dlg;
    ASSERT_TRUE(dlg.OnInitDialog());
    // The rights are lowered after the screen has opened, so the refusal has to come from
    // OnProcessNames itself. It comes before the names file is created.
    g_nRights = RIGHT_PRODUCTION;
    dlg.OnProcessNames();
    EXPECT_EQ(m_messages, QStringList{U("无操作权限！")});
    EXPECT_FALSE(QFile::exists(ProductionPlan::ProcessNamesPath(theApp.m_strDataDir)));

    // an editor that takes its time and writes three names
    g_nRights = RIGHTS_ADMIN;
    // The script sleeps before it writes. If OnProcessNames reloaded without waiting for the
    // editor to end, it would read the old file and the count would stay at 7 instead of 3.
    const QString script = m_home.File(U("editor.sh"));
    m_home.WriteBytes(U("editor.sh"), "#!/bin/sh\nsleep 1\nprintf 'A\\nB\\nC\\n' > \"$1\"\n");
    // Without the execute permission the script could not be started as a program.
    QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QByteArray oldVisual = qgetenv("VISUAL");
    // VISUAL names the editor to start, and the script gets the names file as its first argument.
    // The environment belongs to the whole process, so the former value is put back afterwards.
    qputenv("VISUAL", script.toLocal8Bit());
    dlg.OnProcessNames();
    qputenv("VISUAL", oldVisual);
    EXPECT_EQ(theApp.m_nProcessCount, 3);
    EXPECT_EQ(theApp.m_strProcessName[2], U("C"));
    EXPECT_EQ(theApp.m_strProcessName[3], U("入库"));
}

// ---- Timetable and automatic scheduling -------------------------------------------------------------

TEST_F(PlanTest, ScheduleDatesCountDaysFromTheRelease)
{
    // Each number is counted from the release day and not from the step before: 2024-12-30 plus 2
    // is 01-01 and plus 5 is 01-04. The year is dropped, even where the dates run into the next
    // one.
    EXPECT_EQ(ProductionPlan::ScheduleDates(QDate(2024, 12, 30), {0, 1, 1, 2, 3, 3, 5}),
              (QStringList{U("12-30"), U("12-31"), U("12-31"), U("01-01"), U("01-02"), U("01-02"), U("01-04")}));
    ProcessSchedule::Days days{};
    const QStringList names = {U("裁剪"), U("缝纫"), U("a"), U("b"), U("c"), U("d"), U("e")};
    // Blanks around a number and an empty box are both accepted.
    EXPECT_TRUE(ProcessSchedule::CheckDays({U("1"), U(" 2 "), U(""), U("0"), U("0"), U("0"), U("0")}, names, &days).Saved());
    EXPECT_EQ(days[1], 2);
    // Days are whole numbers, so 1.5 is refused. line is the index of the box counted from 0, here
    // 1, and the message opens with that process's name.
    const CSaveOutcome bad = ProcessSchedule::CheckDays({U("1"), U("1.5")}, names, &days);
    EXPECT_EQ(bad.status, SaveStatus::Refused);
    EXPECT_EQ(bad.line, 1);
    EXPECT_TRUE(bad.message.startsWith(U("缝纫")));
}

TEST_F(PlanTest, AutoScheduleWritesTheStartDatesIntoTheRow)
{
    const QString today = QDate::currentDate().toString(U("yyyy-MM-dd"));
    const qlonglong sofa = AddProduct(U("沙发"), 0);
    const qlonglong first = AddPlanRow(today, 1, sofa, U("沙发"), 1);
    // The timetable is kept per product and 规格, so the row needs a 规格 for the timetable entry to
    // be checked against.
    Db().Execute(U("UPDATE 生产计划单 SET 规格='三人' WHERE 编号=?"), {first});
    CProductionPlanDlg dlg;
    ASSERT_TRUE(dlg.OnInitDialog());
    ASSERT_EQ(dlg.m_nRows, 2);

    // the first opening creates the product's row; confirming 0 ×7 gives the release day
    CProcessScheduleDlg::SetModalHook([](CProcessScheduleDlg& d) {
        // The hook stands in for the modal loop, so it has to do what the loop would have led to:
        // initialise the dialog, press a button and hand back the result.
        d.OnInitDialog();
        d.OnOK();
        return d.m_nResult;
    });
    dlg.OnAutoSchedule();
    EXPECT_EQ(Count(U("SELECT COUNT(*) FROM 工序排单时间表 WHERE 产品编码=? AND 规格='三人'"), {sofa}), 1);
    const QString md = QDate::currentDate().toString(U("MM-dd"));
    for (int k = 0; k < 7; ++k)
        EXPECT_EQ(dlg.m_wndGrid->GetCellText(1, 16 + k), md);

    // five names: five boxes; the hidden days still apply; Cancel leaves the row
    theApp.m_nProcessCount = 5;
    // Days 6 and 7 have no box while there are five names. They are set in the table to show that
    // confirming the dialog neither clears nor ignores them.
    Db().Execute(U("UPDATE 工序排单时间表 SET 工序6=6, 工序7=7 WHERE 产品编码=?"), {sofa});
    int shown = -1;
    CProcessScheduleDlg::SetModalHook([&](CProcessScheduleDlg& d) {
        d.OnInitDialog();
        shown = 0;
        // isVisibleTo asks whether the label would show if the dialog did. The dialog is never
        // shown here, so isVisible would be false for every label.
        for (int k = 0; k < 7; ++k)
            shown += d.DayLabel(k)->isVisibleTo(&d) ? 1 : 0;
        d.DayBox(0)->setText(U("2"));
        d.OnOK();
        return d.m_nResult;
    });
    dlg.OnAutoSchedule();
    EXPECT_EQ(shown, 5);
    EXPECT_EQ(dlg.m_wndGrid->GetCellText(1, 16), QDate::currentDate().addDays(2).toString(U("MM-dd")));
    // Column 22 is the seventh process, 16 + 6. Its hidden value of 7 gives today plus 7, while
    // the first column follows the 2 typed into its box.
    EXPECT_EQ(dlg.m_wndGrid->GetCellText(1, 22), QDate::currentDate().addDays(7).toString(U("MM-dd")));
    CProcessScheduleDlg::SetModalHook([](CProcessScheduleDlg& d) {
        d.OnInitDialog();
        d.DayBox(0)->setText(U("9"));
        d.OnCancel();
        return d.m_nResult;
    });
    dlg.OnAutoSchedule();
    EXPECT_EQ(dlg.m_wndGrid->GetCellText(1, 16), QDate::currentDate().addDays(2).toString(U("MM-dd")));
    // a box that is no whole number is refused and the dialog stays
    CProcessScheduleDlg::SetModalHook([](CProcessScheduleDlg& d) {
        d.OnInitDialog();
        d.DayBox(1)->setText(U("x"));
        d.OnOK();
        // After a refused OK the result is still 0, as the dialog would stay open. The hook turns
        // that into a cancel so that the caller can end; an accepted OK would pass through and
        // change the row.
        return d.m_nResult == 0 ? IDCANCEL : d.m_nResult;
    });
    m_messages.clear();
    dlg.OnAutoSchedule();
    EXPECT_EQ(m_messages.size(), 1);
    dlg.OnOK();
    // Still today plus 2: neither the cancelled 9 nor the refused x reached the row that is saved.
    EXPECT_EQ(Plan("工序1", U("编号=?"), {first}), QDate::currentDate().addDays(2).toString(U("MM-dd")));
}

// Deleting a row moves the next one up, so anything remembered for grid row 1 would belong to the
// wrong plan row. The schedule must take date and product from the row that is there now.
TEST_F(PlanTest, AutoScheduleTakesTheRowsOwnReleaseDateAndNeedsAProduct)
{
    const QString today = QDate::currentDate().toString(U("yyyy-MM-dd"));
    const qlonglong sofa = AddProduct(U("沙发"), 0);
    AddPlanRow(today, 1, sofa, U("沙发"), 1);
    const qlonglong second = AddPlanRow(today, 2, 0, U("无编码"), 1);
    Db().Execute(U("UPDATE 生产计划单 SET 产品编码=NULL WHERE 编号=?"), {second});
    // Gives the sofa a timetable of 1 day. It must have no part in the result, because the row
    // scheduled below has no product code.
    Db().Execute(U("INSERT INTO 工序排单时间表 (产品编码, 工序1) VALUES (?, 1)"), {sofa});
    CProductionPlanDlg dlg;
    ASSERT_TRUE(dlg.OnInitDialog());
    ASSERT_EQ(dlg.m_nRows, 3);
    // the second row's release date differs from what the fill showed for row 1
    Db().Execute(U("UPDATE 生产计划单 SET 下单日期='2024-12-30' WHERE 编号=?"), {second});
    m_nAnswer = IDYES;
    dlg.m_wndGrid->SetFocusCell(1, 2);
    // Removes the sofa's row, so the row without a code becomes grid row 1.
    dlg.OnDelete();
    ASSERT_EQ(dlg.m_nRows, 2);
    dlg.m_wndGrid->ChooseRow(1, 2);
    CProcessScheduleDlg::SetModalHook([](CProcessScheduleDlg& d) {
        d.OnInitDialog();
        d.DayBox(0)->setText(U("2"));
        d.OnOK();
        return d.m_nResult;
    });
    const int before = Count(U("SELECT COUNT(*) FROM 工序排单时间表"));
    dlg.OnAutoSchedule();
    // 2024-12-30 plus 2 days. The grid was filled while the date was still today, so the release
    // date has to be read from the table.
    EXPECT_EQ(dlg.m_wndGrid->GetCellText(1, 16), U("01-01"));
    EXPECT_EQ(Count(U("SELECT COUNT(*) FROM 工序排单时间表")), before); // an empty code writes no timetable
}

// ---- Material check --------------------------------------------------------------------------------

TEST_F(PlanTest, MaterialCheckWalksTheCompositionTree)
{
    const qlonglong board = AddProduct(U("板材"), 10);
    // 1.5米 is 150 stock units for one piece. Two pieces need 300, exactly the stock, and that is
    // enough; three need 450 and are short.
    const qlonglong cloth = AddProduct(U("布"), 300, U("米"), 1, 100);
    // With 系数1 at 0 the conversion has no usable ratio. The check must still end normally and find
    // 1米 for two pieces covered by the stock.
    const qlonglong zero = AddProduct(U("皮"), 300, U("米"), 0, 100);
    const qlonglong wood = AddProduct(U("木料"), 1);
    const qlonglong nail = AddProduct(U("钉"), 0);
    const QString B = QString::number(board), C = QString::number(cloth), Z = QString::number(zero),
                  W = QString::number(wood), N = QString::number(nail);
    const QString fw = QString(QChar(0x3000)); // a full-width blank
    struct Case {
        const char* name;
        QStringList lines; // empty: no file
        double qty;
        int result;
    };
    // The lines are those of the composition file, the number is the pieces ordered. Two boards a
    // piece with 10 in stock cover 3 pieces (6) but not 7 (14). A code that is not found or is no
    // number counts as short, while a heading without brackets asks for nothing.
    const std::vector<Case> cases = {
        {"board", {U("柜"), U(" 板材[") + B + U("]:2")}, 3, MaterialCheck::Enough},
        {"board short", {U("柜"), U(" 板材[") + B + U("]:2")}, 7, MaterialCheck::Short},
        {"cloth in metres", {U("柜"), U("布[") + C + U("]:1.5米")}, 2, MaterialCheck::Enough},
        {"cloth too little", {U("柜"), U("布[") + C + U("]:1.5米")}, 3, MaterialCheck::Short},
        {"coefficient 0", {U("柜"), U("皮[") + Z + U("]:1米")}, 2, MaterialCheck::Enough},
        {"first line only", {U("柜")}, 5, MaterialCheck::Enough},
        {"headings only", {U("柜"), U("五金"), U(" 说明")}, 5, MaterialCheck::Enough},
        {"no file", {}, 1, MaterialCheck::NoComposition},
        {"code not found", {U("柜"), U("胶[999999]:1")}, 1, MaterialCheck::Short},
        {"code no number", {U("柜"), U("胶[abc]:1")}, 1, MaterialCheck::Short},
        {"no code", {U("柜"), U("胶[:1")}, 1, MaterialCheck::Enough},
        // short wood (need 2, stock 1) checks its sub-material for the missing 1 only
        {"sub-material", {U("柜"), U("木料[") + W + U("]:2"), U("  板材[") + B + U("]:10")}, 1, MaterialCheck::Short},
        // a full-width blank makes the nail a sub-material of the board, not visited
        {"full-width depth", {U("柜"), U("板材[") + B + U("]:1"), fw + U("钉[") + N + U("]:1")}, 1, MaterialCheck::Enough},
        // blanks at a line's end are no depth: the nail stays a top item, and short
        {"trailing blanks", {U("柜"), U("板材[") + B + U("]:1"), U("钉[") + N + U("]:1   ")}, 1, MaterialCheck::Short},
    };
    int i = 0;
    for (const Case& c : cases) {
        // Each case has its own name and code, from 柜1 with 5001 upwards, so the case without a
        // file cannot pick up the composition of an earlier one.
        const QString name = U("柜") + QString::number(++i);
        if (!c.lines.isEmpty())
            Composition(name, 5000 + i, c.lines);
        // A new object for each case, since a check carries quantities on from row to row.
        CMaterialCheck check(Db(), theApp.m_strDataDir, U("已下单"));
        EXPECT_EQ(check.CheckLine(name, QString::number(5000 + i), c.qty), c.result) << c.name;
    }
    // a name that would leave the folder has no composition
    CMaterialCheck check(Db(), theApp.m_strDataDir, U("已下单"));
    // The file 柜1[5001].txt was written by the first case. Going through ../ must not lead to any
    // file, whatever lies there.
    EXPECT_EQ(check.CheckLine(U("../柜1"), U("5001"), 1), MaterialCheck::NoComposition);
}

TEST_F(PlanTest, MaterialCheckCountsRowsAboveAndNamesParentsWithoutCode)
{
    const qlonglong board = AddProduct(U("板材"), 10);
    const qlonglong nail = AddProduct(U("钉"), 0);
    // Two boards a piece with 10 in stock, so five cabinets can be made.
    Composition(U("柜"), 77, {U("柜"), U(" 板材[") + QString::number(board) + U("]:2")});
    CMaterialCheck order(Db(), theApp.m_strDataDir, U("未下单"));
    // The status given to the constructor decides which rows use up stock for the rows below. The
    // 3 cabinets here are 未下单 and count, so the next row is checked for 3 + 4 = 7, which needs 14
    // boards.
    EXPECT_EQ(order.CheckRow(U("柜"), U("77"), U("3"), U("未下单")), MaterialCheck::Enough);
    EXPECT_EQ(order.CheckRow(U("柜"), U("77"), U("4"), U("未下单")), MaterialCheck::Short);
    EXPECT_EQ(order.LastQuantity(), 7);
    CMaterialCheck plan(Db(), theApp.m_strDataDir, U("已下单"));
    // A finished row does not count for the rows below. The next row is therefore checked for 4 (8
    // boards) and not 7, and the last one for 4 + 2 = 6, which needs 12 and is short.
    EXPECT_EQ(plan.CheckRow(U("柜"), U("77"), U("3"), U("已完成")), MaterialCheck::Enough);
    EXPECT_EQ(plan.CheckRow(U("柜"), U("77"), U("4"), U("已下单")), MaterialCheck::Enough);
    EXPECT_EQ(plan.CheckRow(U("柜"), U("77"), U("2"), U("已下单")), MaterialCheck::Short);

    // a depth jump counts one level; a short parent without a code is named for each child
    Composition(U("床"), 78, {U("床"), U("框架[]:1"), U("     钉[") + QString::number(nail) + U("]:1"),
                              U("     钉[") + QString::number(nail) + U("]:1")});
    CMaterialCheck named(Db(), theApp.m_strDataDir, U("已下单"));
    EXPECT_EQ(named.CheckLine(U("床"), U("78"), 1), MaterialCheck::Short);
    // The nail has no stock, so both of its lines are short. Each one names the parent, and the
    // message appears twice instead of being merged.
    EXPECT_EQ(named.Messages(), (QStringList{U("框架[] 中缺少[编码]"), U("框架[] 中缺少[编码]")}));
}

TEST_F(PlanTest, BothScreensPaintTheirRowsAndHandTheProductToTheCostScreen)
{
    const qlonglong board = AddProduct(U("板材"), 10);
    const qlonglong cabinet = AddProduct(U("柜"), 0);
    Composition(U("柜"), cabinet, {U("柜"), U(" 板材[") + QString::number(board) + U("]:2")});
    const QString today = QDate::currentDate().toString(U("yyyy-MM-dd"));
    AddPlanRow(today, 1, cabinet, U("柜"), 3);
    AddPlanRow(today, 2, cabinet, U("柜"), 4);
    AddPlanRow(today, 3, 424242, U("椅"), 4);
    int opened = 0;
    m_openers->openCostScreen = [&](QWidget*) { ++opened; };
    CProductionPlanDlg plan;
    ASSERT_TRUE(plan.OnInitDialog());
    // Two boards a cabinet with 10 in stock: row 1 needs 6 and is enough (3), row 2 is checked for
    // 3 + 4 = 7 and is short (1), row 3 has no composition (2). The row colours follow: green,
    // red, and none for the row that could not be checked.
    EXPECT_EQ(plan.MaterialResults(), (std::vector<int>{3, 1, 2}));
    EXPECT_EQ(plan.m_wndGrid->GetRowBkColor(2), QColor(255, 0, 0));
    EXPECT_EQ(plan.m_wndGrid->GetRowBkColor(1), QColor(70, 160, 80));
    EXPECT_FALSE(plan.m_wndGrid->GetRowBkColor(3).isValid());
    plan.m_wndGrid->ChooseRow(2, 1);
    plan.OnCalcMaterial();
    EXPECT_EQ(opened, 1);
    // The product reaches the cost screen through this file, as name and code in brackets, the
    // same form as a composition's file name.
    EXPECT_EQ(m_home.ReadBytes(U("成本核算名称.txt")), Gbk::Encode(U("柜[") + QString::number(cabinet) + U("]")));

    // the order screen counts the 未下单 lines above
    const qlonglong order = AddOrder();
    AddLine(order, cabinet, U("柜"), 3);
    AddLine(order, cabinet, U("柜"), 4);
    CProdOrderQueryDlg dlg;
    dlg.m_strMode = U("生产单");
    ASSERT_TRUE(dlg.OnInitDialog());
    dlg.m_strDateFrom = U("2024-02-28");
    dlg.m_strDateTo = U("2024-03-01");
    dlg.UpdateData(false);
    dlg.OnDateQuery();
    // The same quantities give the same results here, as 3 and then 7 cabinets. The plan rows
    // above are 已下单 and do not add to the count of the order screen.
    EXPECT_EQ(dlg.LineMaterialResults(), (std::vector<int>{3, 1}));

    // an empty grid writes nothing and still opens the cost screen
    QFile::remove(m_home.File(U("成本核算名称.txt")));
    plan.m_strFind = U("999");
    plan.UpdateData(false);
    plan.OnFind();
    plan.OnCalcMaterial();
    EXPECT_EQ(opened, 2);
    EXPECT_FALSE(QFile::exists(m_home.File(U("成本核算名称.txt"))));
}

} // namespace
