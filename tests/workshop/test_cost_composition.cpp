// The composition box of the cost screen: insertion below a category, the template's last
// line, whole files byte for byte, the 成本价 question of the save.
#include "CostFixture.h"

#include "workshop/CostComposition.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

using namespace CostComposition;

namespace {

class CostCompositionTest : public CostFixture {
protected:
    // Labour, overhead and other are passed as typed text that Save has to parse; with material at
    // 0 they add up to 3. The composition starts with the entry itself as its root line.
    SaveRequest Request(const QString& entry, double costPrice)
    {
        SaveRequest r;
        r.dataDir = m_home.Dir();
        r.mode = CostingMode();
        r.entry = entry;
        r.composition = entry + U("\r\n 布料[3]:2");
        r.labour = U("1");
        r.overhead = U("2");
        r.other = U("0");
        r.material = 0;
        r.costPrice = costPrice;
        return r;
    }
};

} // namespace

TEST_F(CostCompositionTest, TwoMaterialsGoBelowTheirCategorySecondAboveFirst)
{
    const QList<BomCategory> table = {{U("面料"), 1}, {U("海绵"), 2}};
    const QString text = U("沙发[1]\r\n面料\r\n海绵\r\n");
    const Insertion first =
        InsertMaterial(text, 0, LineCount(text), table, U("原材料面料"), MaterialLine(U("布料"), U("3"), 2, U("米"), U("米")));
    EXPECT_EQ(first.text, U("沙发[1]\r\n面料\r\n 布料[3]:2\r\n海绵\r\n"));
    EXPECT_EQ(first.categories[1].line, 3);
    // Text, line count and category table of the first result go in again together, because the
    // table's line numbers hold only for that text. The unit 盒 is written out here since it
    // differs from 米.
    const Insertion second = InsertMaterial(first.text, 0, first.lineCount, first.categories, U("原材料面料"),
                                            MaterialLine(U("里布"), U("5"), 2.5, U("盒"), U("米")));
    EXPECT_EQ(second.text, U("沙发[1]\r\n面料\r\n 里布[5]:2.5盒\r\n 布料[3]:2\r\n海绵\r\n"));
    EXPECT_EQ(second.lineCount, 5);

    // a category path that starts with the entry's text does not match it: the line goes last
    const Insertion atStart =
        InsertMaterial(text, 0, LineCount(text), table, U("面料类"), MaterialLine(U("布料"), U("3"), 1, U("米"), U("米")));
    EXPECT_EQ(atStart.text, U("沙发[1]\r\n面料\r\n海绵\r\n 布料[3]:1\r\n"));
}

TEST_F(CostCompositionTest, TheTemplatesLastLineGetsItsLineEndBeforeTheNewLine)
{
    const NewComposition fresh = StartComposition(U("沙发[1]"), QByteArray(), U("Ostrel家具"));
    ASSERT_EQ(fresh.text, U("沙发[1]\r\n面料\r\n缝纫\r\n海绵\r\n木架\r\n扪工"));
    const Insertion ins = InsertMaterial(fresh.text, 5, LineCount(fresh.text), fresh.categories, U("原材料"),
                                         MaterialLine(U("布料"), U("3"), 1, U("米"), U("米")));
    // The template ends without CR LF; unless one is added first, the material would run on from
    // 扪工 in the same line.
    EXPECT_TRUE(ins.text.endsWith(U("扪工\r\n 布料[3]:1\r\n")));

    // without the company: the level-2 lines from 原材料 on, at most six
    const QByteArray file = Gbk::Encode(U("全部\r\n 成品\r\n  沙发\r\n 原材料\r\n  面料\r\n  海绵\r\n   厚海绵\r\n  木架\r\n"));
    // 沙发 comes before 原材料 and 厚海绵 is one level too deep, so three of the lines become categories.
    const NewComposition plain = StartComposition(U("沙发[1]"), file, U("家具厂"));
    EXPECT_EQ(plain.text, U("沙发[1]\r\n面料\r\n海绵\r\n木架\r\n"));
    ASSERT_EQ(plain.categories.size(), 3);
    EXPECT_EQ(plain.categories[2].line, 3);
}

TEST_F(CostCompositionTest, ALargeCompositionRoundTripsByteForByte)
{
    // GBK lines with CR LF, the last one without, exactly 50,000 bytes
    QByteArray bytes = Gbk::Encode(U("沙发[1]\r\n面料"));
    // Each round adds 12 bytes to the first 13, so the loop ends at 49,981. The closing line
    // brings 11 more, and eight digits "1" fill up to 50,000.
    for (int i = 0; bytes.size() < 49970; ++i)
        bytes += Gbk::Encode(U("\r\n 布料[3]:%1").arg(i % 7 + 1));
    bytes += Gbk::Encode(U("\r\n 布料[3]:"));
    bytes += QByteArray(50000 - bytes.size(), '1');
    ASSERT_EQ(bytes.size(), 50000);
    m_home.WriteBytes(U("成本核算/沙发[1].txt"), bytes);
    const Loaded loaded = ReadComposition(EntryPath(m_home.Dir(), CostingMode(), U("沙发[1]")));
    ASSERT_TRUE(loaded.found);

    CTableQuestions ask;
    SaveRequest r = Request(U("沙发[1]"), 0);
    // The text was decoded from GBK and Save encodes it again, so a character or line end lost on
    // either way would show in the bytes compared below.
    r.composition = loaded.text;
    ASSERT_TRUE(Save(Db(), ask, r).Saved());
    EXPECT_EQ(m_home.ReadBytes(U("成本核算/沙发[1].txt")), bytes);
    EXPECT_EQ(ReadCostRecord(m_home.File(U("成本核算/沙发[1].dat"))).Total(), 3.0);
}

// 保存 of what the files already hold leaves them as they are (no file written and flushed for
// nothing); a changed figure writes the cost file alone.
TEST_F(CostCompositionTest, ASaveOfWhatTheFilesHoldLeavesThemAsTheyAre)
{
    const QString text = m_home.File(U("成本核算/沙发[1].txt")), cost = m_home.File(U("成本核算/沙发[1].dat"));
    // A write would stamp the present time, so a day-old stamp that survives shows that the file
    // was left alone.
    const QDateTime before = QDateTime::currentDateTime().addDays(-1);
    // A failing ASSERT in here leaves only the lambda; the test itself runs on.
    auto age = [&](const QString& path) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(before, QFileDevice::FileModificationTime));
    };
    auto untouched = [&](const QString& path) { return QFileInfo(path).lastModified() == before; };
    CTableQuestions ask;
    SaveRequest r = Request(U("沙发[1]"), 0);
    ASSERT_TRUE(Save(Db(), ask, r).Saved());
    age(text);
    age(cost);
    ASSERT_TRUE(Save(Db(), ask, r).Saved());
    EXPECT_TRUE(untouched(text));
    EXPECT_TRUE(untouched(cost));
    r.labour = U("1.5");
    ASSERT_TRUE(Save(Db(), ask, r).Saved());
    EXPECT_TRUE(untouched(text));
    EXPECT_FALSE(untouched(cost));
    EXPECT_DOUBLE_EQ(ReadCostRecord(cost).labour, 1.5);
    r.composition += U("\r\n 木架[2]:1");
    ASSERT_TRUE(Save(Db(), ask, r).Saved());
    EXPECT_EQ(m_home.ReadBytes(U("成本核算/沙发[1].txt")), Gbk::Encode(r.composition));
    EXPECT_TRUE(ask.asked.isEmpty());
}

TEST_F(CostCompositionTest, CostPriceQuestion)
{
    // The steps share one database row, so their order matters: the price left by one is the old
    // price in the next. IDNO leaves 0, so the third step asks the same again; IDYES stores 123,
    // and the fourth finds nothing to change. Whole prices show without decimals, others with two:
    // 123 but 123.50.
    struct Step {
        double costPrice;
        int answer;
        const char* question; // nullptr: none asked
        double stored;
    };
    const Step steps[] = {
        {0, IDYES, nullptr, 0},
        {123.0, IDNO, "是否将“沙发”的成本价从0改为123?", 0},
        {123.0, IDYES, "是否将“沙发”的成本价从0改为123?", 123},
        {123.0, IDYES, nullptr, 123},
        {123.5, IDYES, "是否将“沙发”的成本价从123改为123.50?", 123.5},
    };
    Db().Execute(U("UPDATE 产品 SET 成本价=0 WHERE 产品编码=1"));
    for (const Step& s : steps) {
        SCOPED_TRACE(s.costPrice);
        CTableQuestions ask;
        ask.answers = {s.answer};
        // IDNO turns down just the new price; the save itself still succeeds.
        ASSERT_TRUE(Save(Db(), ask, Request(U("沙发[1]"), s.costPrice)).Saved());
        EXPECT_EQ(ask.asked, s.question ? QStringList{U(s.question)} : QStringList{});
        EXPECT_DOUBLE_EQ(Number(U("SELECT 成本价 FROM 产品 WHERE 产品编码=1")), s.stored);
    }
    // an entry without brackets writes its files and asks nothing
    CTableQuestions ask;
    EXPECT_TRUE(Save(Db(), ask, Request(U("沙发"), 50)).Saved());
    EXPECT_TRUE(ask.asked.isEmpty());
    EXPECT_TRUE(QFile::exists(m_home.File(U("成本核算/沙发.txt"))));
}

TEST_F(CostCompositionTest, SaveRefusesATypedCostThatIsNoNumberAndWritesNothing)
{
    CTableQuestions ask;
    SaveRequest r = Request(U("沙发[1]"), 10);
    // The figures have to be checked before the composition is written, or a refused save would
    // leave a text file behind.
    r.overhead = U("1,5");
    const CSaveOutcome out = Save(Db(), ask, r);
    EXPECT_EQ(out.status, SaveStatus::Refused);
    EXPECT_EQ(out.field, U("制造费用"));
    EXPECT_FALSE(QFile::exists(m_home.File(U("成本核算/沙发[1].txt"))));
    EXPECT_TRUE(ask.asked.isEmpty());
}

TEST_F(CostCompositionTest, ProductNamesThatCannotBeEntries)
{
    const struct {
        const char* name;
        bool refused;
    } cases[] = {{"沙发", false}, {"沙发(大)", true}, {"a/b", true}, {"a\\b", true}, {"..", true}, {"a\tb", true}};
    // An empty refusal text means the name is accepted. The name becomes part of a file name,
    // where a separator or ".." would lead to another path.
    for (const auto& c : cases)
        EXPECT_EQ(!ProductNameRefusal(U(c.name)).isEmpty(), c.refused) << c.name;
}

TEST_F(CostCompositionTest, TreeOfTheBoxAndTheLineJustAdded)
{
    const QString before = U("沙发[1]\r\n面料\r\n 布料[3]:2");
    const QString after = before + U("\r\n  里布[5]:1,海绵\r\n 木条[4]:3");
    // This will point into the tree returned below, so it is good only as long as that tree lives.
    const CBomNode* newest = nullptr;
    const CBomTree tree = TreeFromText(after, before, &newest);
    EXPECT_EQ(tree.Root().text, U("沙发[1]"));
    ASSERT_EQ(tree.Root().children.size(), 2u);
    EXPECT_EQ(tree.Root().children[0]->children.size(), 1u); // 里布 below 布料
    ASSERT_NE(newest, nullptr);
    // Three lines were added to the earlier text; the last item among them is reported.
    EXPECT_EQ(newest->text, U("木条[4]:3"));
    // CR LF alone gives five lines; the comma after 里布[5]:1 counts as one more break.
    EXPECT_EQ(LineCount(after), 6);
}

TEST_F(CostCompositionTest, CategoryTableIsReplacedByTheFileRead)
{
    WriteFile(U("成本核算/桌子[7].txt"), U("桌子[7]\r\n五金\r\n 螺丝[9]:4"));
    // The table is passed in filled and comes back holding the file's own categories. Entries kept
    // from before would carry line numbers that belong to another text.
    QList<BomCategory> table = {{U("面料"), 1}, {U("海绵"), 2}, {U("木架"), 3}};
    const CBomTree tree = TreeFromFile(m_home.File(U("成本核算/桌子[7].txt")), U("桌子[7]"), table);
    ASSERT_EQ(table.size(), 1); // nothing of the composition shown before stays
    EXPECT_EQ(table[0].text, U("五金"));
    EXPECT_EQ(table[0].line, 1);
    EXPECT_EQ(tree.Root().children.size(), 1u);
}
