// Warehouses: at most eight, storing by key, the 门店 warning, the finished-goods rule of
// the production edition, and the current warehouse with "当前仓库.txt".
#include "masterdata/WarehouseDlg.h"
#include "masterdata/WarehouseRules.h"

#include "core/Gbk.h"
#include "core/WindowTitle.h"
#include "support/AppFixture.h"

#include <QFile>

using namespace Warehouses;

namespace {

class WarehouseTest : public AppFixture {
protected:
    // The application object is shared between tests, and one of them switches the edition to 0;
    // it is set back here even when that test stops early.
    void TearDown() override
    {
        theApp.m_bTradingEdition = 1;
        AppFixture::TearDown();
    }
    // Builds the sheet from the stored table: the columns come from the recordset first, then its
    // rows are filled in. Called on the table as the fixture leaves it, it gives a sheet for the
    // tests to add rows to.
    CBaseDataSheet Load()
    {
        CBaseDataSheet s;
        s.table = QStringLiteral("仓库");
        CRecordset rs;
        rs.Open(Db(), QStringLiteral("SELECT * FROM 仓库"));
        LoadColumns(s, rs);
        BaseData::FillRows(s, rs);
        return s;
    }
    // Column 1, the record's key, is left empty, which marks the row as not stored yet; columns 2
    // and 3 take the code and the name. Returns the index of the new row.
    int Add(CBaseDataSheet& s, const QString& code, const QString& name)
    {
        const int r = s.AppendRow();
        s.Cell(r, 2) = code;
        s.Cell(r, 3) = name;
        return r;
    }
};

TEST_F(WarehouseTest, ColumnsAndTheLimitOfEight)
{
    CBaseDataSheet s = Load();
    // Three fields although the name sits in column 3: column 0 is the running number and does not
    // count as a field.
    ASSERT_EQ(s.FieldCount(), 3);
    EXPECT_EQ(s.cols[0].title, QStringLiteral("序号"));
    EXPECT_EQ(s.cols[2].title, QStringLiteral("仓库代号"));
    EXPECT_EQ(s.cols[2].width, 150);
    // The argument is the number of warehouses already there, so with 7 an eighth may still be
    // added.
    EXPECT_TRUE(CanAdd(7));
    EXPECT_FALSE(CanAdd(8));
    EXPECT_EQ(TooManyText(), QStringLiteral("最多支持8个仓库！"));
}

TEST_F(WarehouseTest, SaveStoresByKeyAndReloadsTheTables)
{
    CBaseDataSheet s = Load();
    Add(s, QStringLiteral("001"), QStringLiteral("原料库"));
    Add(s, QStringLiteral("002"), QStringLiteral("成品库"));
    SaveAndReload(theApp, Db(), s);
    EXPECT_TRUE(m_messages.isEmpty());
    ASSERT_EQ(g_nWarehouseCount, 2);
    EXPECT_EQ(g_strWarehouseName[1], QStringLiteral("成品库"));
    // Saving must write the new key back into the sheet; the next save and the delete below find
    // the record by it.
    EXPECT_FALSE(s.Cell(0, 1).isEmpty());

    // an edit of the second row after deleting the first stays with its record
    BaseData::DeleteByKey(Db(), QStringLiteral("仓库"), s.KeyField(), s.Cell(0, 1));
    // The delete above works on the database, so the row is taken out of the sheet separately. The
    // second warehouse moves up to row 0 and brings its key along.
    s.RemoveRow(0);
    s.Cell(0, 3) = QStringLiteral("成品一库");
    SaveAndReload(theApp, Db(), s);
    // Had the save gone by row position or inserted the row again, the count or the code would be
    // wrong here.
    ASSERT_EQ(g_nWarehouseCount, 1);
    EXPECT_EQ(g_strWarehouseCode[0], QStringLiteral("002"));
    EXPECT_EQ(g_strWarehouseName[0], QStringLiteral("成品一库"));
}

// Both rules only warn: the names are stored and reloaded even when a message appears.
TEST_F(WarehouseTest, ShopNameAndFinishedGoodsWarnings)
{
    CBaseDataSheet s = Load();
    Add(s, QStringLiteral("001"), QStringLiteral("门店"));
    theApp.m_bTradingEdition = 1;
    SaveAndReload(theApp, Db(), s);
    EXPECT_EQ(m_messages, QStringList{QStringLiteral("仓库名称不能叫“门店”，请改为“门店仓库或门头”！")});
    EXPECT_EQ(g_strWarehouseName[0], QStringLiteral("门店"));

    m_messages.clear();
    // With the edition at 0 the sheet needs a finished-goods warehouse. A single 原料库 brings the
    // warning, and adding 成品库 below ends it.
    theApp.m_bTradingEdition = 0;
    s.Cell(0, 3) = QStringLiteral("原料库");
    SaveAndReload(theApp, Db(), s);
    EXPECT_EQ(m_messages, QStringList{QStringLiteral("必须至少有一个成品仓库")});
    EXPECT_EQ(g_strWarehouseName[0], QStringLiteral("原料库")); // stored all the same

    m_messages.clear();
    Add(s, QStringLiteral("002"), QStringLiteral("成品库"));
    SaveAndReload(theApp, Db(), s);
    EXPECT_TRUE(m_messages.isEmpty());
}

TEST_F(WarehouseTest, CurrentWarehouseFileAndTitle)
{
    g_nWarehouseCount = 2;
    g_strWarehouseCode[0] = QStringLiteral("001");
    g_strWarehouseName[0] = QStringLiteral("一号仓");
    g_strWarehouseCode[1] = QStringLiteral("002");
    g_strWarehouseName[1] = QStringLiteral("二号仓");
    theApp.m_strUser = QStringLiteral("张三");
    // The bit of index 1 gives the right to the second warehouse only, so the first must be
    // refused and the second accepted.
    const int rights = RIGHT_WAREHOUSE | WarehouseBit(1);
    const std::array<bool, 8> flags = WarehouseFlags(rights);

    EXPECT_FALSE(SetCurrentOf(theApp, QStringLiteral("一号仓"), flags, {1, 1, 0, 0}));
    EXPECT_EQ(m_messages, QStringList{QStringLiteral("无权设置“一号仓”为当前仓库！")});
    // The right is checked before the file is touched, so a refusal leaves no file behind.
    EXPECT_FALSE(QFile::exists(m_home.File(QStringLiteral("当前仓库.txt"))));

    ASSERT_TRUE(SetCurrentOf(theApp, QStringLiteral("二号仓"), flags, {1, 1, 0, 0}));
    // The file holds the code, the name in GBK and then the four switches, one to a line, each
    // line ending in two carriage returns and a line feed.
    EXPECT_EQ(m_home.ReadBytes(QStringLiteral("当前仓库.txt")),
              QByteArray("002\r\r\n") + Gbk::Encode(QStringLiteral("二号仓")) + QByteArray("\r\r\n1\r\r\n1\r\r\n0\r\r\n0\r\r\n"));
    EXPECT_EQ(theApp.m_strWarehouseCode, QStringLiteral("002"));
    // The switches passed as {1, 1, 0, 0} must reach the application's own members as well as the
    // file.
    EXPECT_EQ(theApp.m_bStockInAdds, 1);
    EXPECT_EQ(theApp.m_bPurchaseAdds, 0);
    EXPECT_TRUE(MainWindowTitle(theApp).contains(QStringLiteral("(当前仓库:二号仓) 当前操作员:张三")));

    // an empty name keeps the current code and drops the warehouse from the title
    ASSERT_TRUE(SetCurrentOf(theApp, QString(), flags, {0, 1, 1, 0}));
    // The second line is now empty while the code before it stays 002, and the new switches
    // follow.
    EXPECT_TRUE(m_home.ReadBytes(QStringLiteral("当前仓库.txt")).startsWith("002\r\r\n\r\r\n0\r\r\n1\r\r\n1"));
    EXPECT_FALSE(MainWindowTitle(theApp).contains(QStringLiteral("当前仓库")));
}

TEST_F(WarehouseTest, AFileThatCannotBeWrittenChangesNothing)
{
    g_nWarehouseCount = 1;
    g_strWarehouseCode[0] = QStringLiteral("001");
    g_strWarehouseName[0] = QStringLiteral("一号仓");
    // The folder does not exist, so opening the file for writing fails.
    theApp.m_strAppDir = m_home.File(QStringLiteral("missing/folder/"));
    m_messages.clear();
    EXPECT_FALSE(SetCurrentOf(theApp, QStringLiteral("一号仓"), WarehouseFlags(99), {1, 1, 0, 0}));
    ASSERT_EQ(m_messages.size(), 1);
    // The message must be the one about the file, which shows that the call got past the check of
    // rights.
    EXPECT_TRUE(m_messages[0].startsWith(QStringLiteral("文件存盘失败：")));
    // The application's current warehouse may change only after the file is written; otherwise the
    // title and the file would disagree.
    EXPECT_TRUE(theApp.m_strWarehouseName.isEmpty());
    theApp.m_strAppDir = m_home.Dir();
}

} // namespace
