// Compositions from the stock-out records: new files, added lines, whole files kept, and
// entries matched as plain text.
#include "WorkshopFixture.h"

#include "core/Gbk.h"
#include "support/FileSizeLimit.h"
#include "workshop/StockOutAnalysis.h"

#include <QDir>
#include <QFile>

namespace {

class StockOutAnalysisTest : public WorkshopFixture {
protected:
    void Issue(int code, const char* name, double qty, const QString& reason, const char* direction = "出库")
    {
        Insert("出入库明细", {{"产品编码", code}, {"产品名称", U(name)}, {"数量", qty}, {"理由", reason},
                              {"出入库", U(direction)}});
    }
    QString File(const char* entry) const { return m_home.File(U("成本核算/") + U(entry) + U(".txt")); }
    QByteArray Bytes(const char* entry) const { return m_home.ReadBytes(U("成本核算/") + U(entry) + U(".txt")); }
    StockOutAnalysis::Result Run() { return StockOutAnalysis::Run(Db(), m_home.Dir(), U("成本核算")); }
};

} // namespace

TEST_F(StockOutAnalysisTest, NewFileTwoBlanksUpdateOneBlankListedMaterialLeft)
{
    Issue(3, "布料", 2.5, U("沙发[1]"));
    Issue(4, "木条", 3, U("生产单7 沙发[1]"));
    Issue(3, "布料", 9, U("沙发[1]"));          // listed already: left
    Issue(2, "木架", 1, U("沙发[1]"), "入库");   // not a stock-out
    Issue(4, "木条", 1, U("木架[2]"));
    QDir(m_home.Dir()).mkpath(U("成本核算"));
    m_home.WriteBytes(U("成本核算/木架[2].txt"), Gbk::Encode(U("木架[2]\r\n木工\r\n 木条[4]:2")));

    const StockOutAnalysis::Result r = Run();
    EXPECT_EQ(Bytes("沙发[1]"), Gbk::Encode(U("沙发[1]\r\n  布料[3]:2.5\r\n 木条[4]:3")));
    EXPECT_EQ(Bytes("木架[2]"), Gbk::Encode(U("木架[2]\r\n木工\r\n 木条[4]:2")));
    EXPECT_EQ(r.created, 1);
    EXPECT_EQ(r.updated, 1);
    EXPECT_EQ(r.products, 2);
    EXPECT_EQ(StockOutAnalysis::Message(r), U("共更新1个、新建1个产品成本核算数据！"));

    // a second run finds nothing new and changes no file
    const StockOutAnalysis::Result again = Run();
    EXPECT_EQ(again.created + again.updated, 0);
    EXPECT_TRUE(StockOutAnalysis::Message(again).startsWith(U("无数据更新！")));
    EXPECT_EQ(Bytes("沙发[1]"), Gbk::Encode(U("沙发[1]\r\n  布料[3]:2.5\r\n 木条[4]:3")));
}

TEST_F(StockOutAnalysisTest, NoMatchingRowsChangesNothing)
{
    Issue(3, "布料", 1, U("销售自动出库"));
    const StockOutAnalysis::Result r = Run();
    EXPECT_EQ(StockOutAnalysis::Message(r),
              U("无数据更新！\r\n说明：出库原材料时选择读生产单才能自动生成成本核算数据！"));
    EXPECT_FALSE(QFile::exists(File("沙发[1]")));
}

TEST_F(StockOutAnalysisTest, LongFileGrowsWithoutLosingBytes)
{
    QByteArray old = Gbk::Encode(U("沙发[1]\r\n面料"));
    for (int i = 0; old.size() <= 50000; ++i)
        old += Gbk::Encode(U("\r\n 配件%1[%2]:1").arg(i).arg(1000 + i));
    QDir(m_home.Dir()).mkpath(U("成本核算"));
    m_home.WriteBytes(U("成本核算/沙发[1].txt"), old);
    Issue(3, "布料", 2, U("沙发[1]"));
    const StockOutAnalysis::Result r = Run();
    EXPECT_EQ(r.updated, 1);
    EXPECT_EQ(Bytes("沙发[1]"), old + Gbk::Encode(U("\r\n 布料[3]:2")));
}

// An entry is plain text: "%", "_" and brackets match only themselves.
TEST_F(StockOutAnalysisTest, EntriesMatchAsPlainText)
{
    Product(10, "5%布", "", "001", 0);
    Product(11, "a_b", "", "001", 0);
    struct Case {
        const char* reason;
        const char* file; // the file that gets the line, or none
    } cases[] = {
        {"5%布[10]", "5%布[10]"}, {"5x布[10]", nullptr}, {"5布[10]", nullptr},
        {"a_b[11]", "a_b[11]"},   {"axb[11]", nullptr},  {"沙发[1 ]", nullptr},
        {"沙发1]", nullptr},      {"[沙发[1]]", "沙发[1]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        Db().Execute(U("DELETE FROM 出入库明细"));
        QDir(m_home.File(U("成本核算"))).removeRecursively();
        Issue(3, "布料", 1, U(c.reason));
        const StockOutAnalysis::Result r = Run();
        EXPECT_EQ(r.created, c.file ? 1 : 0);
        if (c.file) {
            EXPECT_TRUE(QFile::exists(File(c.file)));
        }
    }
}

TEST_F(StockOutAnalysisTest, OneRowNamingTwoProductsFeedsBoth)
{
    Issue(3, "布料", 4, U("沙发[1],木架[2]"));
    const StockOutAnalysis::Result r = Run();
    EXPECT_EQ(r.created, 2);
    EXPECT_EQ(Bytes("沙发[1]"), Gbk::Encode(U("沙发[1]\r\n  布料[3]:4")));
    EXPECT_EQ(Bytes("木架[2]"), Gbk::Encode(U("木架[2]\r\n  布料[3]:4")));
}

// A file that cannot be written (a full disk) stays whole and is named in the message; the
// other files are written.
TEST_F(StockOutAnalysisTest, AFileThatCannotBeWrittenStaysWholeAndIsReported)
{
    Issue(3, "布料", 2, U("沙发[1]"));
    QDir(m_home.Dir()).mkpath(U("成本核算"));
    const QByteArray old = Gbk::Encode(U("沙发[1]\r\n 木条[4]:2"));
    m_home.WriteBytes(U("成本核算/沙发[1].txt"), old);
    StockOutAnalysis::Result r;
    {
        CFileSizeLimit limit(8);
        r = Run();
    }
    EXPECT_EQ(Bytes("沙发[1]"), old);
    EXPECT_EQ(r.updated + r.created, 0);
    ASSERT_EQ(r.failed.size(), 1);
    EXPECT_TRUE(StockOutAnalysis::Message(r).contains(U("没有写入"))) << StockOutAnalysis::Message(r).toStdString();
    EXPECT_TRUE(StockOutAnalysis::Message(r).contains(File("沙发[1]"))) << StockOutAnalysis::Message(r).toStdString();
    EXPECT_EQ(QDir(m_home.File(U("成本核算"))).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

// The files are written a batch at a time and put on the disk together: a file of the batch
// that cannot be written stays whole and is reported, the others of the batch are written,
// and nothing is left beside them.
TEST_F(StockOutAnalysisTest, ABatchWritesItsOtherFilesWhenOneCannotBeWritten)
{
    Issue(3, "布料", 2, U("沙发[1]"));
    Issue(3, "布料", 5, U("木架[2]"));
    Issue(4, "木条", 1, U("木架[2]"));
    QDir(m_home.Dir()).mkpath(U("成本核算"));
    const QByteArray old = Gbk::Encode(U("沙发[1]\r\n 木条[4]:2\r\n 海绵[5]:1"));
    m_home.WriteBytes(U("成本核算/沙发[1].txt"), old);
    StockOutAnalysis::Result r;
    {
        CFileSizeLimit limit(old.size() + 4); // 沙发's file grows past it, 木架's new one does not
        r = Run();
    }
    EXPECT_EQ(Bytes("沙发[1]"), old);
    EXPECT_EQ(Bytes("木架[2]"), Gbk::Encode(U("木架[2]\r\n  布料[3]:5\r\n 木条[4]:1")));
    EXPECT_EQ(r.created, 1);
    EXPECT_EQ(r.updated, 1);
    ASSERT_EQ(r.failed.size(), 1);
    EXPECT_TRUE(r.failed[0].contains(File("沙发[1]"))) << r.failed[0].toStdString();
    EXPECT_EQ(QDir(m_home.File(U("成本核算"))).entryList(QDir::Files | QDir::Hidden).size(), 2);
}
