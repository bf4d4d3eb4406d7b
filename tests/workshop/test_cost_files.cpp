// Composition files by hand on the cost screen and the labour cost from the wage rates.
#include "CostFixture.h"

#include "workshop/CostComposition.h"
#include "workshop/CostFiles.h"
#include "support/FileSizeLimit.h"

#include <QDir>

using namespace CostFiles;

namespace {
// Checks how composition files and cost records are read and written, and how the labour cost is
// summed from stored wages. The file tests work in the fixture's home folder, where the mode gives
// the subfolder and an entry such as 桌子[7] gives the names of its .txt composition and .dat cost
// record. The last test writes both under a size limit and compares the bytes on disk with those
// from before.
class CostFilesTest : public CostFixture {};
} // namespace

TEST_F(CostFilesTest, OpenReadsTheModeFoldersFileOfTheEntry)
{
    QDir(m_home.Dir()).mkpath(U("别处"));
    WriteFile(U("别处/桌子[7].txt"), U("桌子[7]\r\n 别的[1]:1"));
    WriteFile(U("成本核算/桌子[7].txt"), U("桌子[7]\r\n 布料[3]:2"));
    ASSERT_TRUE(WriteCostRecord(m_home.File(U("成本核算/桌子[7].dat")), {1, 2, 3, 4}));

    const QString entry = EntryOfFile(m_home.File(U("别处/桌子[7].txt")));
    // The entry is the file name without folder and extension, so a file picked in 别处 still leads
    // to the one in 成本核算.
    EXPECT_EQ(entry, U("桌子[7]"));
    const Opened opened = OpenEntry(m_home.Dir(), CostingMode(), entry);
    ASSERT_TRUE(opened.found);
    EXPECT_EQ(opened.text, U("桌子[7]\r\n 布料[3]:2"));
    // 1 + 2 + 3 + 4, from the .dat beside the composition.
    EXPECT_DOUBLE_EQ(opened.costs.Total(), 10.0);
    // in the other mode there is no such file
    EXPECT_FALSE(OpenEntry(m_home.Dir(), CompositionMode(), entry).found);
}

TEST_F(CostFilesTest, ImportPutsTheEntryInFrontUnlessTheTextBeginsWithIt)
{
    EXPECT_EQ(ImportedText(U("椅子[8]\r\n 布料[3]:2"), U("桌子[7]")), U("桌子[7]\r\n椅子[8]\r\n 布料[3]:2"));
    EXPECT_EQ(ImportedText(U("桌子[7]\r\n 布料[3]:2"), U("桌子[7]")), U("桌子[7]\r\n 布料[3]:2"));
}

TEST_F(CostFilesTest, LabourCostSumsPieceAndTimeWages)
{
    Db().Execute(U("DELETE FROM 产品工序工资"));
    // Without wage rows there is no value, which keeps "no wages stored" apart from a cost of 0.
    EXPECT_FALSE(LabourCost(Db(), U("1")).has_value());
    Insert("产品工序工资", {{"产品编码", 1}, {"工序编码", 3}, {"计件工资", 3.5}, {"工时工资", 0.0}});
    Insert("产品工序工资", {{"产品编码", 1}, {"工序编码", 5}, {"计件工资", 2.0}, {"工时工资", 1.5}});
    Insert("产品工序工资", {{"产品编码", 2}, {"工序编码", 5}, {"计件工资", 9.0}, {"工时工资", 9.0}});
    // Step 3 gives 3.5 + 0 and step 5 gives 2 + 1.5; the 18 of product 2 stays out.
    EXPECT_DOUBLE_EQ(LabourCost(Db(), U("1")).value_or(-1), 7.0);
    EXPECT_FALSE(LabourCost(Db(), U("1 OR 1=1")).has_value());
}

// A full disk (writes failing past a few bytes): the composition and the cost record keep
// their old files whole, and the failure is reported with its reason.
TEST_F(CostFilesTest, AFullDiskKeepsTheOldCompositionAndCostRecord)
{
    QString old;
    // 300 lines make the text far longer than the 16 bytes allowed below.
    for (int i = 0; i < 300; ++i)
        old += U("\r\n 布料[%1]:2").arg(i);
    old = U("桌子[7]") + old;
    ASSERT_TRUE(CostComposition::WriteComposition(m_home.File(U("成本核算/桌子[7].txt")), old));
    ASSERT_TRUE(WriteCostRecord(m_home.File(U("成本核算/桌子[7].dat")), {1, 2, 3, 4}));
    const QByteArray oldText = m_home.ReadBytes(U("成本核算/桌子[7].txt"));
    const QByteArray oldCosts = m_home.ReadBytes(U("成本核算/桌子[7].dat"));
    QString textError, costError;
    // Both start as true, so the checks for false prove that the calls reported the failure.
    bool textWritten = true, costsWritten = true;
    {
        CFileSizeLimit limit(16);
        textWritten = CostComposition::WriteComposition(m_home.File(U("成本核算/桌子[7].txt")), old + U("\r\n 木条[9]:1"),
                                                        &textError);
        costsWritten = WriteCostRecord(m_home.File(U("成本核算/桌子[7].dat")), {5, 6, 7, 8}, &costError);
    }
    EXPECT_FALSE(textWritten);
    EXPECT_FALSE(costsWritten);
    EXPECT_TRUE(textError.contains(U("磁盘已满"))) << textError.toStdString();
    EXPECT_TRUE(costError.contains(U("磁盘已满"))) << costError.toStdString();
    EXPECT_EQ(m_home.ReadBytes(U("成本核算/桌子[7].txt")), oldText);
    EXPECT_EQ(m_home.ReadBytes(U("成本核算/桌子[7].dat")), oldCosts);
    // Hidden files are counted too, so a half-written temporary file would show as a third.
    EXPECT_EQ(QDir(m_home.File(U("成本核算"))).entryList(QDir::Files | QDir::Hidden).size(), 2) << "no new file left";
}
