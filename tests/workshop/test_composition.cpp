// Composition files as the workshop reads them, their quantities and the cost record.
#include "workshop/Composition.h"

#include "core/Gbk.h"
#include "support/TempHome.h"
#include "support/Utf8Text.h"

#include <QDir>

#include <gtest/gtest.h>

namespace {

// "root(a(b),c)": each node by its name before "[" (or its text).
QString Describe(const CBomNode& n)
{
    // The root keeps its whole text, code included, so a tree prints as 沙发[12](A(B,K)). Other
    // nodes are cut at the first "["; without one, indexOf gives -1 and the full text stays.
    const int open = int(n.text.indexOf(u'['));
    QString s = n.IsRoot() || open < 0 ? n.text : n.text.left(open);
    if (n.HasChildren()) {
        QStringList kids;
        for (const auto& c : n.children)
            kids << Describe(*c);
        s += u'(' + kids.join(u',') + u')';
    }
    return s;
}

class CompositionTest : public ::testing::Test {
protected:
    // The file is named name[code].txt, which is where Load looks, and holds GBK bytes. Writing
    // the same name and code again replaces the content, which the loop in TreeTable depends on.
    void Write(const QString& text, const QString& name = U("沙发"), const QString& code = U("12"))
    {
        QDir(m_home.Dir()).mkpath(U("产品构成"));
        m_home.WriteBytes(U("产品构成/") + name + u'[' + code + U("].txt"), Gbk::Encode(text));
    }
    CBomTree Load(BomItems* info = nullptr) { return LoadWorkshopComposition(m_home.Dir(), U("沙发"), U("12"), info); }
    CTempHome m_home;
};

} // namespace

TEST_F(CompositionTest, TreeTable)
{
    // Depth comes from comparing indents, not from a fixed step. In the first case A has 1 blank,
    // B 4 and K 2: K is less indented than B but more than A, so both hang below A.
    struct Case {
        const char* what;
        const char* text;
        const char* tree;
    } cases[] = {
        {"deeper after deeper: siblings under the nearest less indented",
         "沙发[12]\r\n A[1]:1\r\n    B[2]:1\r\n  K[3]:1\r\n", "沙发[12](A(B,K))"},
        {"a category line between items changes nothing", "沙发[12]\r\n A[1]:1\r\n海绵\r\n  X[2]:1\r\n",
         "沙发[12](A(X))"},
        {"two lines indented by one full-width blank are siblings", "沙发[12]\r\n　A[1]:1\r\n　B[2]:1\r\n",
         "沙发[12](A,B)"},
        {"blank lines are skipped, a line without ':' is a node", "沙发[12]\r\n\r\n 布料[31]\r\n　 \r\n  针[4]:2",
         "沙发[12](布料(针))"},
        {"root line only", "沙发[12]", "沙发[12]"},
        {"empty root line: the default root", "\r\n A[1]:1\r\n", "全部(A)"},
    };
    for (const Case& c : cases) {
        Write(U(c.text));
        EXPECT_EQ(Describe(Load().Root()), U(c.tree)) << c.what;
    }
}

TEST_F(CompositionTest, MissingOrUnsafeFileGivesTheDefaultRoot)
{
    EXPECT_EQ(Describe(Load().Root()), U("全部"));
    // With a[1].txt in place, "../产品构成/a" would lead back to a real file if the name were joined
    // to the folder unchecked, so the name itself has to be turned down.
    Write(U("x\r\n A[1]:1\r\n"), U("a"), U("1"));
    for (const char* name : {"../产品构成/a", "a/b", "a\\b", "..", "a\tb", ""}) {
        BomItems info;
        const CBomTree tree = LoadWorkshopComposition(m_home.Dir(), U(name), U("1"), &info);
        EXPECT_FALSE(info.found) << name;
        EXPECT_TRUE(tree.Root().children.empty()) << name;
    }
    EXPECT_TRUE(BomModeFilePath(m_home.Dir(), CompositionMode(), U("a"), U("1 OR 1")).endsWith(U("a[1 OR 1].txt")));
}

TEST_F(CompositionTest, HundredthCategoryStopsTheReading)
{
    QString text = U("沙发[12]\r\n A[1]:1\r\n");
    for (int i = 1; i <= 100; ++i)
        text += U("类") + QString::number(i) + U("\r\n B") + QString::number(i) + U("[2]:1\r\n");
    Write(text);
    BomItems info;
    const CBomTree tree = Load(&info);
    EXPECT_TRUE(info.categoryLimit);
    EXPECT_EQ(BomCategoryLimitText(), U("大类不能超过100！"));
    // The hundredth category is not stored and ends the reading, so B100 is not reached; what came
    // before stays in the tree.
    EXPECT_EQ(info.categories.size(), 99);
    EXPECT_EQ(info.categories.first().line, 2);
    EXPECT_EQ(info.categories.first().text, U("类1"));
    EXPECT_EQ(tree.Root().children.size(), 100u); // A and B1..B99
}

TEST(CompositionItems, QuantitiesAndUnits)
{
    // The number after the first colon is the quantity and the rest is the unit, so "2.5:裁剪[3]"
    // gives 2.5 and ":裁剪[3]" with its colon.
    struct Case {
        const char* line;
        double qty;
        const char* unit;
    } cases[] = {
        {" 布料[31]:2.5:裁剪[3]", 2.5, ":裁剪[3]"},
        {" 布料[31]:", 0, ""},
        {" 木条[41]:6盒", 6, "盒"},
    };
    for (const Case& c : cases) {
        BomItem item;
        ASSERT_TRUE(ParseBomLine(Gbk::Encode(U(c.line)), item)) << c.line;
        EXPECT_DOUBLE_EQ(item.quantity, c.qty) << c.line;
        EXPECT_EQ(item.unit, U(c.unit)) << c.line;
    }
    // Conversion needs equal units and both factors other than 0; then the first factor multiplies
    // the quantity, 6 * 10 = 60. Otherwise 6 comes back unchanged.
    EXPECT_DOUBLE_EQ(BomBaseQuantity(6, U("盒"), U("盒"), 10, 100), 60);
    EXPECT_DOUBLE_EQ(BomBaseQuantity(6, U("盒"), U("盒"), 0, 100), 6); // 系数 0: no conversion
    EXPECT_DOUBLE_EQ(BomBaseQuantity(6, U("盒"), U("盒"), 10, 0), 6);
    EXPECT_DOUBLE_EQ(BomBaseQuantity(6, U("张"), U("盒"), 10, 100), 6);
    for (auto [value, text] : {std::pair{3.0, "3"}, {2.5, "2.5"}, {0.125, "0.125"}, {10.0, "10"}, {0.0, "0"}})
        EXPECT_EQ(FormatBomQuantity(value), U(text)) << value;
}

TEST(CompositionItems, FindItemAndMaterials)
{
    CBomTree tree(U("沙发[12]"));
    CBomNode& frame = tree.AddIndented(U("木架[40]:1:裁剪[3]"), 1);
    tree.AddIndented(U("木条[41]:2:裁剪[3]"), 2);
    tree.AddIndented(U("裁剪[3]打头[5]:1"), 1); // the key at the start does not match
    // 木架 and its child 木条 both contain the key; the parent is the one returned.
    EXPECT_EQ(FindCompositionItem(tree.Root(), U("裁剪[3]")), &frame);
    EXPECT_EQ(FindCompositionItem(tree.Root(), U("打头[5]")), tree.Root().children[1].get());
    CBomTree other(U("x"));
    other.AddIndented(U("裁剪[3]:1"), 1);
    EXPECT_EQ(FindCompositionItem(other.Root(), U("裁剪[3]")), nullptr);
    EXPECT_EQ(FindCompositionItem(tree.Root(), QString()), nullptr);

    // Code and process are read independently: "4x" loses the code but keeps process 3, while "3
    // OR 1=1" loses the process but keeps code 41.
    struct Case {
        const char* text;
        qlonglong code; // -1: none
        qlonglong process;
    } cases[] = {
        {"木条[41]:2:裁剪[3]", 41, 3},
        {"木条[41]:2", 41, -1},
        {"木条[41]:2:裁剪", 41, -1},
        {"木条[4x]:2:裁剪[3]", -1, 3},
        {"木条[41]:2:裁剪[3 OR 1=1]", 41, -1},
    };
    for (const Case& c : cases) {
        const MaterialRef ref = ReadMaterialRef(U(c.text));
        EXPECT_EQ(ref.code.value_or(-1), c.code) << c.text;
        EXPECT_EQ(ref.process.value_or(-1), c.process) << c.text;
    }
}

TEST(CostRecord, BytesAndFiles)
{
    CTempHome home;
    const CostRecord rec{10, 2, 3, 85};
    EXPECT_DOUBLE_EQ(rec.Total(), 100);
    const QByteArray bytes = CostRecordBytes(rec);
    // Four doubles of 8 bytes each, in the order labour, overhead, other, material. The bytes
    // carry no field names, so another order would misread files already written.
    ASSERT_EQ(bytes.size(), 32);
    // 10.0 little-endian: 00 00 00 00 00 00 24 40
    EXPECT_EQ(bytes.left(8).toHex(), QByteArray("0000000000002440"));
    EXPECT_EQ(bytes.mid(24, 8).toHex(), QByteArray("0000000000405540")); // 85.0

    const QString path = BomModeFilePath(home.Dir(), CostingMode(), U("沙发"), U("12"), U(".dat"));
    ASSERT_TRUE(WriteCostRecord(path, rec)); // the folder is made when missing
    EXPECT_EQ(home.ReadBytes(U("成本核算/沙发[12].dat")), bytes);
    const CostRecord back = ReadCostRecord(path);
    EXPECT_DOUBLE_EQ(back.material, 85);

    // 16 bytes cover just labour and overhead; fields past the end of the file read as 0.
    home.WriteBytes(U("short.dat"), bytes.left(16));
    const CostRecord part = ReadCostRecord(home.File(U("short.dat")));
    EXPECT_DOUBLE_EQ(part.labour, 10);
    EXPECT_DOUBLE_EQ(part.overhead, 2);
    EXPECT_DOUBLE_EQ(part.other, 0);
    EXPECT_DOUBLE_EQ(part.material, 0);
    EXPECT_DOUBLE_EQ(ReadCostRecord(home.File(U("none.dat"))).Total(), 0);
    QString error;
    EXPECT_FALSE(WriteCostRecord(QString(), rec, &error));
    EXPECT_FALSE(error.isEmpty());
}
