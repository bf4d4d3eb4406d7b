// Process wage rates: the moves, the save in one unit of work and the labour cost file.
#include "WorkshopFixture.h"

#include "common/BomFile.h"
#include "workshop/ProcessWage.h"

#include <QDir>
#include <QFile>

namespace {

// Runs the process wage code against the fixture's database and its temporary home folder. Tests
// load a product's saved rates or add one new row per process, edit cells in memory, then call
// Save, RemoveRow or RemoveAll and check the table, the row list and the cost file. Row order
// matters, since cells and removals are addressed by index. The last test needs no rows: it checks
// how a rights mask and search texts narrow the queries.
class ProcessWageTest : public WorkshopFixture {
protected:
    // Cell 0 holds the line number counted from 1, so field i of the query lands in cell i + 1,
    // the layout the Rate indexes expect. Both halves of a Row start out equal.
    std::vector<ProcessWage::Row> Rates(const QString& code)
    {
        const SqlText q = ProcessWage::Rates(g_nRights, code);
        CRecordset rs;
        rs.Open(Db(), q.sql, q.params);
        std::vector<ProcessWage::Row> rows;
        for (int n = 1; !rs.IsEOF(); rs.MoveNext(), ++n) {
            QStringList cells{QString::number(n)};
            for (int i = 0; i < rs.GetFieldCount(); ++i)
                cells << theApp.GetFieldText(rs, i);
            rows.push_back({cells, cells});
        }
        return rows;
    }
    void AddAll(std::vector<ProcessWage::Row>& rows)
    {
        const SqlText q = ProcessWage::Processes(g_nRights);
        CRecordset rs;
        rs.Open(Db(), q.sql, q.params);
        for (; !rs.IsEOF(); rs.MoveNext()) {
            // The empty first cell shifts the process fields by one, as in Rates.
            QStringList proc{QString()};
            for (int i = 0; i < rs.GetFieldCount(); ++i)
                proc << theApp.GetFieldText(rs, i);
            // New rows belong to m_product whatever product the list was loaded for, so a list
            // read for product 1 becomes mixed. Numbering continues from the list's length: after
            // one loaded row the new ones are 2 and 3.
            rows.push_back(ProcessWage::NewRow(m_product, proc, int(rows.size()) + 1));
        }
    }
    int Count(const QString& where = QString())
    {
        return Db().QueryValue(U("SELECT COUNT(*) FROM 产品工序工资 ") + where).toInt();
    }
    ProcessWage::RateProduct m_product{U("2"), U("木架"), U("大")};
};

} // namespace

TEST_F(ProcessWageTest, AddAllTwiceSavesTwoRowsPerProcessAndTheLabourCost)
{
    std::vector<ProcessWage::Row> rows = Rates(U("2"));
    EXPECT_TRUE(rows.empty());
    AddAll(rows);
    AddAll(rows);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[1].cells[Rate::ProcessName], U("打磨"));
    EXPECT_EQ(rows[0].cells[Rate::HourlyWage], U("2"));
    EXPECT_EQ(rows[0].cells[Rate::PieceWage], U("0.5"));
    EXPECT_EQ(rows[0].cells[Rate::WarehouseCode], U("001"));
    // The total adds hourly and piece wages over all rows: rows 0 and 2 give 2.5 each, this cell
    // 29.5, and the other process's remaining wages 1, making 35.5.
    rows[3].cells[Rate::PieceWage] = U("29.5");
    ProcessWage::SaveResult res;
    const CSaveOutcome out = ProcessWage::Save(Db(), m_product, rows, m_home.Dir(), &res);
    ASSERT_TRUE(out.Saved()) << out.message.toStdString();
    EXPECT_TRUE(out.message.isEmpty());
    EXPECT_EQ(Count(U("WHERE 产品编码=2")), 4);
    EXPECT_DOUBLE_EQ(res.total, 35.5);
    // a new cost file: (35.5, 0, 0, 0)
    const CostRecord cost = ReadCostRecord(m_home.File(U("成本核算/木架[2].dat")));
    EXPECT_DOUBLE_EQ(cost.labour, 35.5);
    EXPECT_DOUBLE_EQ(cost.overhead + cost.other + cost.material, 0);
    // Save writes the new keys back into the caller's rows, so a later removal can find the stored
    // record.
    for (const auto& r : rows)
        EXPECT_FALSE(r.cells[Rate::Key].isEmpty());
}

TEST_F(ProcessWageTest, LabourCostKeepsTheOtherThreeValues)
{
    ASSERT_TRUE(WriteCostRecord(m_home.File(U("成本核算/沙发[1].dat")), {1, 2, 3, 4}));
    std::vector<ProcessWage::Row> rows = Rates(U("1"));
    ASSERT_EQ(rows.size(), 1u);
    // With the saved piece wage of 3 this gives 32.5 + 3 = 35.5, replacing only the first of the
    // four values.
    rows[0].cells[Rate::HourlyWage] = U("32.5");
    const ProcessWage::RateProduct sofa{U("1"), U("沙发"), QString()};
    ASSERT_TRUE(ProcessWage::Save(Db(), sofa, rows, m_home.Dir()).Saved());
    const CostRecord cost = ReadCostRecord(m_home.File(U("成本核算/沙发[1].dat")));
    EXPECT_DOUBLE_EQ(cost.labour, 35.5);
    EXPECT_DOUBLE_EQ(cost.overhead, 2);
    EXPECT_DOUBLE_EQ(cost.other, 3);
    EXPECT_DOUBLE_EQ(cost.material, 4);
    EXPECT_DOUBLE_EQ(Number(U("SELECT 工时工资 FROM 产品工序工资")), 32.5);
}

TEST_F(ProcessWageTest, RemovingRows)
{
    std::vector<ProcessWage::Row> rows = Rates(U("1"));
    AddAll(rows); // rows 2 and 3, new
    ASSERT_EQ(rows.size(), 3u);
    // a new row leaves a gap in the numbers
    ASSERT_TRUE(ProcessWage::RemoveRow(Db(), rows, 1).Saved());
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].cells[0], U("3"));
    // The removed row had never been saved, so the table still holds its one record.
    EXPECT_EQ(Count(), 1);
    // a saved row is deleted at once and the rows below are numbered again
    ASSERT_TRUE(ProcessWage::RemoveRow(Db(), rows, 0).Saved());
    EXPECT_EQ(Count(), 0);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].cells[0], U("1"));
    // One row is left, so index 5 selects nothing and is refused with a message.
    EXPECT_EQ(ProcessWage::RemoveRow(Db(), rows, 5).message, U("请选择要删除的行！"));

    // "<<" asks first; No keeps everything
    ASSERT_TRUE(ProcessWage::Save(Db(), {U("1"), U("沙发"), {}}, rows, m_home.Dir()).Saved());
    AddAll(rows);
    CTableQuestions no;
    no.answers = {IDNO};
    EXPECT_EQ(ProcessWage::RemoveAll(Db(), no, rows).status, SaveStatus::Stopped);
    EXPECT_EQ(no.asked, QStringList({U("确实要删除吗？")}));
    EXPECT_EQ(Count(), 1);
    // With no answers queued the question counts as accepted.
    CTableQuestions yes;
    ASSERT_TRUE(ProcessWage::RemoveAll(Db(), yes, rows).Saved());
    EXPECT_TRUE(rows.empty());
    EXPECT_EQ(Count(), 0);
}

TEST_F(ProcessWageTest, RefusalsWriteNothing)
{
    std::vector<ProcessWage::Row> rows = Rates(U("1"));
    EXPECT_EQ(ProcessWage::Save(Db(), {}, rows, m_home.Dir()).message, U("请在表中选择一种产品再按此按钮！"));
    AddAll(rows);
    rows[2].cells[Rate::PieceWage] = U("1.2.3");
    const CSaveOutcome out = ProcessWage::Save(Db(), m_product, rows, m_home.Dir());
    EXPECT_EQ(out.status, SaveStatus::Refused);
    // The line is the zero-based index into rows, not the number shown in cell 0.
    EXPECT_EQ(out.line, 2);
    EXPECT_EQ(out.field, U("计件工资"));
    // Row 1 was valid, yet it was not stored either: one bad cell stops the whole save.
    EXPECT_EQ(Count(), 1);
    EXPECT_FALSE(QFile::exists(m_home.File(U("成本核算/木架[2].dat"))));

    // a product name that is no file name: the rates are saved, the cost file is not
    rows[2].cells[Rate::PieceWage] = U("1");
    // The list holds product 1's saved row and two new ones, hence three records afterwards.
    const CSaveOutcome named = ProcessWage::Save(Db(), {U("2"), U("../木架"), {}}, rows, m_home.Dir());
    EXPECT_TRUE(named.Saved());
    EXPECT_FALSE(named.message.isEmpty());
    EXPECT_EQ(Count(), 3);
    // From the cost folder, "../" would lead to the home folder itself, so that is where a stray
    // file would appear.
    EXPECT_TRUE(QDir(m_home.Dir()).entryList({U("*.dat")}, QDir::Files).isEmpty());
}

TEST_F(ProcessWageTest, WarehousesAndRights)
{
    // warehouse 001 成品仓 holds "成品", 002 原料仓 does not
    const int rights = RIGHT_DISPATCH | 0x4000 | 0x8000;
    const auto allowed = ProcessWage::AllowedWarehouses(rights);
    EXPECT_TRUE(allowed[0]);
    EXPECT_FALSE(allowed[1]);
    EXPECT_EQ(ProcessWage::Refusal(rights), QString());
    // Each of the two masks lacks something different, and the message tells which: here the
    // dispatch right is present, in the next line it is missing.
    EXPECT_EQ(ProcessWage::Refusal(RIGHT_DISPATCH | 0x8000), U("无此操作权限!"));
    EXPECT_EQ(ProcessWage::Refusal(0x4000), U("无此操作权限(有派工权才行)!"));
    EXPECT_EQ(ProcessWage::Refusal(RIGHTS_ADMIN), QString());
    auto count = [&](const SqlText& q) {
        CRecordset rs;
        rs.Open(Db(), q.sql, q.params);
        return rs.GetRecordCount();
    };
    EXPECT_EQ(count(ProcessWage::Products(rights)), 2);            // 沙发, 木架
    EXPECT_EQ(count(ProcessWage::Products(rights, U("3"))), 0);    // 布料 lies in 002
    // The code is compared as a value, so this text matches no product instead of widening the
    // condition to all.
    EXPECT_EQ(count(ProcessWage::Products(rights, U("1 OR 1=1"))), 0);
    EXPECT_EQ(count(ProcessWage::Processes(rights)), 1);
    EXPECT_EQ(count(ProcessWage::Processes(RIGHTS_ADMIN, U("扪工"))), 1);
    // A wildcard is taken literally; as a pattern it would match every process name. "_品" below is
    // the same case for categories, where it would otherwise match 成品.
    EXPECT_EQ(count(ProcessWage::Processes(RIGHTS_ADMIN, U("%"))), 0);
    EXPECT_EQ(count(ProcessWage::ProductsOfCategory(QString())), 4);
    EXPECT_EQ(count(ProcessWage::ProductsOfCategory(U("成品"))), 4);
    EXPECT_EQ(count(ProcessWage::ProductsOfCategory(U("_品"))), 0);
}
