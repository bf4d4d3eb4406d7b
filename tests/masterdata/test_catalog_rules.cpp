// The catalogue's commands without a window: each asks through the questions it is given and
// returns what the operator is to be told; a refusal or a stop writes nothing, and none
// shows a message box.
#include "CatalogFixture.h"

#include "support/TableQuestions.h"

#include <QDir>

namespace {

// Holds three products in a known order and gives the tests two helpers: a text snapshot of the
// tables and a lookup from product code to grid row. The commands run on the fixture's model, so a
// test sets up a situation by changing that model's cells, rights or category first.
class CatalogRulesTest : public CatalogFixture {
protected:
    void SetUp() override
    {
        // The base set-up has to come first, because the inserts and the listing below need its
        // database and model. After ListAll the rows are 1 甲, 2 乙 and 3 丙, and the tests use these
        // numbers directly.
        CatalogFixture::SetUp();
        m_first = Insert({{"产品类别", U("成品柜类")}, {"产品名称", U("甲")}, {"序号", 1}});
        m_second = Insert({{"产品类别", U("成品柜类")}, {"产品名称", U("乙")}, {"规格型号", U("大")}, {"序号", 2}});
        m_material = Insert({{"产品类别", U("原材料")}, {"产品名称", U("丙")}, {"序号", 3}});
        ListAll();
        model.m_context = theApp.SaveContext();
    }
    // Every row of the tables the commands write, as text.
    QStringList Tables()
    {
        // One line per record, led by its table's name, so equal rows of two tables stay distinct
        // and an empty table adds no line. Sorting by the first column keeps the snapshot
        // independent of the order in which the database returns the rows.
        QStringList rows;
        for (const char* table : {"产品", "生产计划表", "生产计划月表"}) {
            CRecordset rs;
            rs.Open(Db(), U("SELECT * FROM ") + U(table) + U(" ORDER BY 1"));
            for (; !rs.IsEOF(); rs.MoveNext()) {
                QStringList cells{U(table)};
                for (int i = 0; i < rs.GetFieldCount(); ++i)
                    cells << rs.GetValue(i).toString();
                rows << cells.join(u'|');
            }
        }
        return rows;
    }
    // Looks in the listed grid, not in the database, so a product deleted elsewhere is still found
    // until the list is read again. Row 0 is skipped because products start at row 1; a code that
    // is not listed gives -1.
    int RowOf(const QString& code)
    {
        for (int r = 1; r < model.m_nRows; ++r)
            if (model.CellText(r, PF_CODE) == code)
                return r;
        return -1;
    }
    QString m_first, m_second, m_material;
    // A reference to the same object, so what a test changes through model is what the commands
    // see.
    CCatalogModel& rules = model; // the window-free commands
};

} // namespace

// Each refusal or stop: its status and message, the questions asked before it, and the
// tables and the operator's boxes untouched.
TEST_F(CatalogRulesTest, RefusalsAndStopsWriteNothing)
{
    // The order of the cases matters: the deletion through the other workstation is not undone.
    // From that case on 甲 is gone and the list is 1 乙, 2 丙, so a case that names 甲 or counts on it
    // in row 1 belongs before it.
    const struct Case {
        const char* name;
        std::function<void()> prepare; // after the list is read again
        std::deque<int> answers;
        std::function<CSaveOutcome(CTableQuestions&)> run;
        SaveStatus status;
        const char* message;
        // Compared as a whole list, so an extra, missing or reordered question fails the case.
        QStringList asked;
    } cases[] = {
        {"删除 without a row", {}, {}, [&](CTableQuestions& a) { return rules.DeleteRow(0, a); }, SaveStatus::Refused,
         "请选择要删除的行！", {}},
        {"删除 answered No", {}, {IDNO}, [&](CTableQuestions& a) { return rules.DeleteRow(1, a); }, SaveStatus::Stopped, "",
         {U("确实要删除“甲”吗？")}},
        {"删除 of a row without a code", [&] { model.SetCellText(1, PF_CODE, {}); }, {IDYES},
         [&](CTableQuestions& a) { return rules.DeleteRow(1, a); }, SaveStatus::Refused, "编码为空，请检查数据",
         {U("确实要删除“甲”吗？")}},
        {"清空 by an operator", [&] { model.m_context.rights = RIGHT_SALES; }, {},
         [&](CTableQuestions& a) { return rules.ClearRows({}, a, nullptr); }, SaveStatus::Refused, "无此操作权限!", {}},
        {"清空 answered No", {}, {IDNO}, [&](CTableQuestions& a) { return rules.ClearRows(U("1-2"), a, nullptr); },
         SaveStatus::Stopped, "", {U("删除当前表中第1行到第2行的数据吗？")}},
        {"清空 stopped while it deletes", {}, {IDYES},
         [&](CTableQuestions& a) {
             // The last argument takes over running the deletes. It passes them a job whose stop
             // is already requested, so the command has its Yes and still ends as Stopped. The job
             // is a local, and its address is good just until RunJobHere returns.
             return rules.ClearRows({}, a, nullptr, [](const QString&, const JobWork& work) {
                 CJobProgress job;
                 job.AskStop(); // 停止 pressed as the deletes begin
                 return RunJobHere(work, &job);
             });
         },
         SaveStatus::Stopped, "", {U("删除当前表中所有的数据吗？")}},
        {"加入计划 without a row", {}, {}, [&](CTableQuestions&) { return rules.AddToPlan(0); }, SaveStatus::Refused,
         "请选择要加入计划的行！", {}},
        {"加入计划 of a material", {}, {}, [&](CTableQuestions&) { return rules.AddToPlan(RowOf(m_material)); },
         SaveStatus::Refused, "只有成品类别的才能加入计划！", {}},
        {"加入计划 of a row without a code", [&] { model.SetCellText(1, PF_CODE, {}); }, {},
         [&](CTableQuestions&) { return rules.AddToPlan(1); }, SaveStatus::Refused, "编码为空，请检查数据", {}},
        {"加入计划 of a product deleted meanwhile",
         [&] { OtherWorkstation()->Execute(U("DELETE FROM 产品 WHERE 产品编码=?"), {m_first.toLongLong()}); }, {},
         [&](CTableQuestions&) { return rules.AddToPlan(RowOf(m_first)); }, SaveStatus::Refused, "没找到编码，请检查数据",
         {}},
        {"增加 without a category", [&] { model.m_strCategory.clear(); }, {},
         [&](CTableQuestions&) { return rules.AddProduct(); }, SaveStatus::Refused,
         "请先选择一个类别或在类别栏按右键增加类别!", {}},
        {"增加 cancelled in the editor",
         [&] {
             model.m_strCategory = U("成品柜类");
             model.m_pfnRunEditor = [](CProductDetailData&) { return false; };
         },
         {}, [&](CTableQuestions&) { return rules.AddProduct(); }, SaveStatus::Stopped, "", {}},
        {"修改 without a row", {}, {}, [&](CTableQuestions&) { return rules.EditProduct(0); }, SaveStatus::Refused,
         "请选择要编辑的行！", {}},
        {"修改 of a row without a code", [&] { model.SetCellText(2, PF_CODE, {}); }, {},
         [&](CTableQuestions&) { return rules.EditProduct(2); }, SaveStatus::Refused, "编码为空，请检查数据", {}},
        {"导入 by an operator", [&] { model.m_context.rights = WarehouseBit(0); }, {},
         [&](CTableQuestions&) { return rules.ImportExcel(m_home.File(U("无.xlsx")), nullptr); }, SaveStatus::Refused,
         "无此操作权限!", {}},
        {"导入 of a missing file", {}, {},
         [&](CTableQuestions&) { return rules.ImportExcel(m_home.File(U("无.xlsx")), nullptr); }, SaveStatus::Refused,
         "打开Excel文件失败!", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Reading the list again brings back the codes that an earlier case blanked in the grid.
        // Rights, editor hook and category are reset next, and prepare runs last so that its
        // changes are not overwritten.
        ListAll();
        model.m_context = theApp.SaveContext();
        model.m_pfnRunEditor = {};
        model.m_strCategory = U("成品柜类");
        if (c.prepare)
            c.prepare();
        // Taken after prepare, so a row that prepare itself deletes is not counted as a change
        // made by the command.
        const QStringList before = Tables();
        CTableQuestions ask;
        ask.answers = c.answers;
        m_messages.clear();
        const CSaveOutcome outcome = c.run(ask);
        EXPECT_EQ(outcome.status, c.status);
        EXPECT_EQ(outcome.message, U(c.message));
        EXPECT_EQ(ask.asked, c.asked);
        EXPECT_TRUE(m_messages.isEmpty()) << m_messages.join(u'|').toStdString();
        EXPECT_EQ(Tables(), before);
    }
}

// A move to a target row answered No, a category rename whose file cannot be written and a
// save of a refused value write nothing either; the failure carries the database's message.
TEST_F(CatalogRulesTest, AStoppedMoveAFailedRenameAndARefusedValueLeaveTheTables)
{
    // Compared at the very end, so one snapshot covers the move, the rename and the save together.
    const QStringList before = Tables();
    CTableQuestions ask;
    ask.answers = {IDNO};
    model.ChooseRow(3);
    CatalogSaveResult saved;
    // A value no save would report; finding it unchanged below shows that the result was not
    // filled in.
    saved.rowsWritten = -1;
    EXPECT_FALSE(rules.MoveUp(1, ask, &saved));
    EXPECT_EQ(ask.asked, QStringList{U("把第3行移到第1行去吗?")});
    EXPECT_EQ(saved.rowsWritten, -1); // no save ran
    EXPECT_EQ(Names(), (QStringList{U("甲"), U("乙"), U("丙")}));

    ASSERT_TRUE(model.SelectCategory(U("成品")));
    // The target's folder does not exist, so writing the category file fails, and the rename must
    // then leave the products' categories as they were.
    const CSaveOutcome renamed = rules.RenameCategory(U("成品柜类"), U("成品木柜类"), QByteArray("全部\r\n"),
                                                      m_home.File(U("无此目录/产品类别.txt")));
    EXPECT_EQ(renamed.status, SaveStatus::Failed);
    EXPECT_TRUE(renamed.message.startsWith(U("保存失败，数据没有改变："))) << renamed.message.toStdString();
    EXPECT_FALSE(QDir(m_home.File(U("无此目录"))).exists());

    // The category chosen above narrowed the list; the full list puts 甲 in row 1 again for the
    // edit.
    ListAll();
    EditCell(1, FieldPositionOf("门店数"), U("两个"));
    const CatalogSaveResult refused = rules.Save();
    // A refused value does not make the save fail: ok stays true, the row is counted in
    // rowsRefused and the reason arrives as a notice.
    EXPECT_TRUE(refused.ok);
    EXPECT_EQ(refused.rowsRefused, 1);
    ASSERT_EQ(refused.outcome.notices.size(), 1);
    EXPECT_TRUE(refused.outcome.notices[0].contains(U("数据中有非法字符!")));
    EXPECT_TRUE(m_messages.isEmpty());
    EXPECT_EQ(Tables(), before);
}

// The main paths answered Yes: what is written, and what the operator is told, in order.
TEST_F(CatalogRulesTest, CommandsAnsweredYesWriteAndTellTheirOutcome)
{
    // No answers are queued, and the questions below still count as answered Yes.
    CTableQuestions ask;
    const CSaveOutcome planned = rules.AddToPlan(RowOf(m_second));
    EXPECT_TRUE(planned.Saved());
    // The message joins name and specification: 乙 with 大 reads 乙(大).
    EXPECT_EQ(planned.message, U("乙(大)已成功加入生产计划表！"));
    EXPECT_EQ(Count("生产计划表"), 1);
    EXPECT_EQ(Count("生产计划月表"), 1);

    const CSaveOutcome deleted = rules.DeleteRow(RowOf(m_first), ask);
    EXPECT_TRUE(deleted.Saved());
    EXPECT_EQ(ask.asked, QStringList{U("确实要删除“甲”吗？")});
    EXPECT_EQ(Product(m_first, "产品名称"), QString());
    EXPECT_EQ(Names(), (QStringList{U("乙"), U("丙")}));

    // a row without a code is left and told; the others go
    model.SetCellText(1, PF_CODE, {});
    // Drops the delete question, so that the next comparison sees just what ClearRows asks.
    ask.asked.clear();
    int removed = -1;
    const CSaveOutcome cleared = rules.ClearRows({}, ask, &removed);
    EXPECT_TRUE(cleared.Saved());
    EXPECT_EQ(ask.asked, QStringList{U("删除当前表中所有的数据吗？")});
    EXPECT_EQ(cleared.notices, QStringList{U("第1行编码为空，请检查数据")});
    // Two rows were listed: 乙 in row 1 lost its code in the grid and is kept, 丙 is deleted, which
    // makes one removed and one left.
    EXPECT_EQ(removed, 1);
    EXPECT_EQ(Count("产品"), 1);
    EXPECT_EQ(Product(m_second, "产品名称"), U("乙"));

    // Starts as a failure, so Saved() below can hold only if Renumber filled in the outcome.
    CSaveOutcome renumbered = CSaveOutcome::Failure(U("未运行"));
    // Restores the code of 乙, which was blanked in the grid but not in the table.
    ListAll();
    EXPECT_EQ(rules.Renumber(U("5"), &renumbered), U("20"));
    EXPECT_TRUE(renumbered.Saved());
    EXPECT_EQ(Product(m_second, "序号"), U("5"));
    EXPECT_TRUE(m_messages.isEmpty()) << m_messages.join(u'|').toStdString();
}
