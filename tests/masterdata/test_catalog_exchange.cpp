// Category renames with the tree file, the category-edit lock, Excel export and import,
// and 加入计划.
#include "CatalogFixture.h"

#include "common/Spreadsheet.h"
#include "core/Gbk.h"
#include "core/CategoryLock.h"
#include "support/FileSizeLimit.h"
#include "support/StatementsSent.h"
#include "db/Connection.h"
#include "db/DbErrors.h"

#include <QTreeWidget>


namespace {

class CatalogExchangeTest : public CatalogFixture {};

} // namespace

TEST_F(CatalogExchangeTest, RenameMovesTheProductsAndWritesTheFile)
{
    const QString a = Insert({{"产品类别", U("成品柜类")}, {"产品名称", U("柜")}, {"序号", 1}});
    const QString b = Insert({{"产品类别", U("成品柜类衣柜")}, {"产品名称", U("衣柜")}, {"序号", 2}});
    const QString c = Insert({{"产品类别", U("原材料成品柜类")}, {"产品名称", U("料")}, {"序号", 3}});
    ASSERT_TRUE(model.SelectCategory(U("成品")));

    QTreeWidget tree;
    auto* root = new QTreeWidgetItem(&tree, QStringList{U("全部")});
    auto* finished = new QTreeWidgetItem(root, QStringList{U("成品")});
    auto* cabinets = new QTreeWidgetItem(finished, QStringList{U("木柜类")}); // renamed from 柜类
    new QTreeWidgetItem(cabinets, QStringList{U("衣柜")});
    new QTreeWidgetItem(root, QStringList{U("原材料")});

    const QString file = m_home.File(U("产品类别.txt"));
    ASSERT_TRUE(model.RenameCategory(U("成品柜类"), U("成品木柜类"), root, file));
    EXPECT_EQ(Product(a, "产品类别"), U("成品木柜类"));
    EXPECT_EQ(Product(b, "产品类别"), U("成品木柜类衣柜"));
    EXPECT_EQ(Product(c, "产品类别"), U("原材料成品柜类")); // only a leading path is replaced
    EXPECT_EQ(model.m_strCategory, U("成品木柜类"));
    EXPECT_EQ(Names(), (QStringList{U("柜"), U("衣柜")}));
    EXPECT_EQ(m_home.ReadBytes(U("产品类别.txt")),
              Gbk::Encode(U("全部\r\n 成品\r\n  木柜类\r\n   衣柜\r\n 原材料\r\n")));

    // the file cannot be written: neither the products nor the file change
    const QString folder = m_home.File(U("产品类别dir"));
    QDir().mkpath(folder);
    ASSERT_TRUE(model.SelectCategory(U("成品")));
    m_messages.clear();
    EXPECT_FALSE(model.RenameCategory(U("成品木柜类"), U("成品铁柜类"), root, folder));
    EXPECT_EQ(m_messages.size(), 1);
    EXPECT_EQ(Product(a, "产品类别"), U("成品木柜类"));
}

// A full disk (writes failing past a few bytes) while the tree file is written: the rename is
// refused with the reason, the products keep their category and the file its old bytes.
TEST_F(CatalogExchangeTest, ARenameOnAFullDiskKeepsTheFileAndTheProducts)
{
    const QString a = Insert({{"产品类别", U("成品柜类")}, {"产品名称", U("柜")}, {"序号", 1}});
    ASSERT_TRUE(model.SelectCategory(U("成品")));
    QTreeWidget tree;
    auto* root = new QTreeWidgetItem(&tree, QStringList{U("全部")});
    auto* finished = new QTreeWidgetItem(root, QStringList{U("成品")});
    new QTreeWidgetItem(finished, QStringList{U("木柜类") + QString(2000, u'长')});
    const QByteArray old = Gbk::Encode(U("全部\r\n 成品\r\n  柜类\r\n"));
    m_home.WriteBytes(U("产品类别.txt"), old);
    m_messages.clear();
    bool renamed = true;
    {
        CFileSizeLimit limit(64);
        renamed = model.RenameCategory(U("成品柜类"), U("成品木柜类"), root, m_home.File(U("产品类别.txt")));
    }
    EXPECT_FALSE(renamed);
    ASSERT_EQ(m_messages.size(), 1);
    EXPECT_TRUE(m_messages[0].contains(U("磁盘已满"))) << m_messages[0].toStdString();
    EXPECT_EQ(m_home.ReadBytes(U("产品类别.txt")), old);
    EXPECT_EQ(Product(a, "产品类别"), U("成品柜类"));
}

TEST_F(CatalogExchangeTest, TheLockAdmitsOneWorkstation)
{
    Db().Execute(U("INSERT INTO 用户密码 (用户名, 备注) VALUES (?, '在线'), (?, '在线')"), {U("张三"), U("李四")});
    auto second = OtherWorkstation();
    QString holder;
    ASSERT_TRUE(TakeCategoryLock(Db(), U("张三"), &holder));
    EXPECT_FALSE(TakeCategoryLock(*second, U("李四"), &holder));
    EXPECT_EQ(CategoryLockedText(holder), U("张三正在编辑类别！请稍后再试！"));
    // one's own mark left behind counts as free
    EXPECT_TRUE(TakeCategoryLock(Db(), U("张三"), &holder));
    ReleaseCategoryLock(Db(), U("张三"));
    EXPECT_EQ(Db().QueryValue(U("SELECT 备注 FROM 用户密码 WHERE 用户名=?"), {U("张三")}).toString(), U("在线"));
    ASSERT_TRUE(TakeCategoryLock(*second, U("李四"), &holder));
    // an operator without a row of his own is not marked and may edit while nobody else does
    ReleaseCategoryLock(*second, U("李四"));
    EXPECT_TRUE(TakeCategoryLock(Db(), U("王五"), &holder));
    EXPECT_EQ(Db().QueryValue(U("SELECT COUNT(*) FROM 用户密码 WHERE 备注='编辑类别'")).toInt(), 0);
}

TEST_F(CatalogExchangeTest, ExportThenImportRoundTrips)
{
    Insert({{"产品类别", U("成品柜类")}, {"产品名称", U("衣柜")}, {"规格型号", U("007")}, {"零售价", 12.5},
            {"单位", U("个")}, {"序号", 1}});
    Insert({{"产品类别", U("成品柜类")}, {"产品名称", U("书柜")}, {"规格型号", U("120")}, {"颜色", U("白")},
            {"序号", 2}});
    Insert({{"产品类别", U("原材料")}, {"产品名称", U("板材")}, {"最后进价", 30.0}, {"序号", 3}});
    // a model that looks like a decimal (a bed width), texts that look like numbers
    Insert({{"产品类别", U("成品床")}, {"产品名称", U("床")}, {"规格型号", U("1.80")}, {"颜色", U("0.10")},
            {"备注", U("1E5")}, {"序号", 4}});
    ListAll();
    const QString path = m_home.File(U("产品.xlsx"));
    ASSERT_TRUE(model.ExportExcel(path));

    CWorkbook book;
    ASSERT_TRUE(ReadWorkbook(path, book));
    const CSheet* sheet = book.Find(U("sheet1"));
    ASSERT_NE(sheet, nullptr);
    QStringList titles;
    for (int c = 0; !sheet->Cell(0, c).isNull(); ++c)
        titles << CellText(sheet->Cell(0, c));
    EXPECT_EQ(titles, (QStringList{U("产品类别"), U("产品名称"), U("规格型号"), U("产品代号"), U("单位"),
                                   U("门店数"), U("仓库数"), U("库存数"), U("最后进价"), U("供应商"), U("颜色"),
                                   U("仓库代号"), U("备注"), U("序号"), U("备用")}));
    EXPECT_EQ(sheet->Cell(1, 2).typeId(), QMetaType::QString);
    EXPECT_EQ(CellText(sheet->Cell(1, 2)), U("007"));
    EXPECT_EQ(sheet->RowCount(), 5);
    int bed = 1;
    while (bed < sheet->RowCount() && CellText(sheet->Cell(bed, 1)) != U("床"))
        ++bed;
    EXPECT_EQ(sheet->Cell(bed, 2), QVariant(U("1.80")));
    EXPECT_EQ(sheet->Cell(bed, 10), QVariant(U("0.10")));
    EXPECT_EQ(sheet->Cell(bed, 12), QVariant(U("1E5")));

    // back into an empty table: the same products (the importer keeps only 14 columns)
    Db().Execute(U("DELETE FROM 产品"));
    ASSERT_EQ(model.ImportExcel(path), 4);
    EXPECT_EQ(Count("产品"), 4);
    EXPECT_EQ(Db().QueryValue(U("SELECT 规格型号 FROM 产品 WHERE 产品名称=?"), {U("衣柜")}).toString(), U("007"));
    EXPECT_EQ(Db().QueryValue(U("SELECT 规格型号 FROM 产品 WHERE 产品名称=?"), {U("床")}).toString(), U("1.80"));
    EXPECT_EQ(Db().QueryValue(U("SELECT 颜色 FROM 产品 WHERE 产品名称=?"), {U("床")}).toString(), U("0.10"));
    EXPECT_EQ(Db().QueryValue(U("SELECT 颜色 FROM 产品 WHERE 产品名称=?"), {U("书柜")}).toString(), U("白"));
    EXPECT_EQ(Db().QueryValue(U("SELECT 最后进价 FROM 产品 WHERE 产品名称=?"), {U("板材")}).toDouble(), 30.0);
    EXPECT_EQ(model.m_nRows, 5);

    // a second import matches the same products by category, name and model
    ASSERT_EQ(model.ImportExcel(path), 4);
    EXPECT_EQ(Count("产品"), 4);
}

// Texts stored with blanks around them come back through the sheet as the same products: an
// unchanged round trip adds none and leaves every stored text as it was.
TEST_F(CatalogExchangeTest, AnUnchangedRoundTripAddsNothing)
{
    Insert({{"产品类别", U("成品 ")}, {"产品名称", U("  12 ")}, {"规格型号", U("1.80 ")}, {"颜色", U(" 白 ")},
            {"序号", 1}});
    Insert({{"产品类别", U("成品")}, {"产品名称", U("12")}, {"序号", 2}});
    ListAll();
    const QString path = m_home.File(U("产品.xlsx"));
    ASSERT_TRUE(model.ExportExcel(path));
    const QString before = Db().QueryValue(U("SELECT COUNT(*) FROM 产品")).toString();
    ASSERT_EQ(model.ImportExcel(path), 2);
    EXPECT_EQ(Count("产品"), 2);
    CRecordset rs;
    rs.Open(Db(), U("SELECT 产品类别, 产品名称, 规格型号, 颜色 FROM 产品 ORDER BY 序号"));
    ASSERT_FALSE(rs.IsEOF());
    EXPECT_EQ(rs.GetValue(U("产品类别")).toString(), U("成品 "));
    EXPECT_EQ(rs.GetValue(U("产品名称")).toString(), U("  12 "));
    EXPECT_EQ(rs.GetValue(U("规格型号")).toString(), U("1.80 "));
    EXPECT_EQ(rs.GetValue(U("颜色")).toString(), U(" 白 "));
    rs.MoveNext();
    EXPECT_EQ(rs.GetValue(U("产品名称")).toString(), U("12"));
}

// Each row of the sheet finds its product without searching the whole catalogue: the work of an
// import does not grow with the products already stored. A product a sheet names twice is added
// once.
TEST_F(CatalogExchangeTest, AnImportDoesNotSearchTheCatalogueForEachRow)
{
    constexpr int kRows = 300;
    const QString path = m_home.File(U("新品.xlsx"));
    {
        CXlsxWriter out(path);
        out.AddSheet(U("sheet1"));
        const char* headers[] = {"产品类别", "产品名称", "规格型号"};
        for (int c = 0; c < 3; ++c)
            out.WriteText(0, c, U(headers[c]));
        for (int i = 1; i <= kRows; ++i) {
            out.WriteText(i, 0, U("新类"));
            out.WriteText(i, 1, U("新品%1").arg(i == kRows ? 1 : i)); // the last row names the first again
            out.WriteText(i, 2, U("M"));
        }
        ASSERT_TRUE(out.Close());
    }
    // the statements the import sends (its reads and writes, the list read again after it)
    const auto importStatements = [&] {
        quint64 sent = 0;
        {
            CStatementsSent statements(Db());
            EXPECT_EQ(model.ImportExcel(path), kRows);
            sent = statements.Count();
        }
        EXPECT_EQ(Db().QueryValue(U("SELECT COUNT(*) FROM 产品 WHERE 产品类别=?"), {U("新类")}).toInt(), kRows - 1);
        Db().Execute(U("DELETE FROM 产品 WHERE 产品类别=?"), {U("新类")});
        return sent;
    };
    importStatements(); // what the program reads once (the table's columns) read before
    const quint64 fewProducts = importStatements();
    Db().Execute(U("INSERT INTO 产品 (产品类别, 产品名称, 规格型号, 序号) "
                   "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000) "
                   "SELECT '成品', '产品' || CAST(i AS TEXT), 'X', i FROM n"));
    ASSERT_EQ(Count("产品"), 20000);
    const quint64 manyProducts = importStatements();
    // a row opens its product and writes it: no statement more per row, and none more for
    // the products already stored
    EXPECT_EQ(manyProducts, fewProducts);
    EXPECT_LE(fewProducts, quint64(2 * kRows + 20));
}

// 停止 while the workbook is still read ends the import there: nothing is checked or written.
TEST_F(CatalogExchangeTest, StopWhileTheWorkbookIsReadEndsTheImportThere)
{
    const QString path = m_home.File(U("停止.xlsx"));
    {
        CXlsxWriter out(path);
        out.AddSheet(U("sheet1"));
        out.WriteText(0, 0, U("产品名称"));
        for (int i = 1; i <= 3000; ++i)
            out.WriteText(i, 0, U("品%1").arg(i));
        ASSERT_TRUE(out.Close());
    }
    QString stage;
    int imported = 0;
    model.m_context = theApp.SaveContext(); // the operator's, as the screen's command takes it
    const CSaveOutcome outcome = model.CCatalogModel::ImportExcel(path, &imported, [&stage](const JobWork& work) {
        CJobProgress progress;
        progress.AskStop(); // pressed as the job begins
        const JobOutcome out = RunJobHere(work, &progress);
        stage = progress.Read().stage;
        return out;
    });
    EXPECT_EQ(outcome.status, SaveStatus::Stopped);
    EXPECT_EQ(imported, -1);
    EXPECT_EQ(stage, U("正在读取Excel文件")) << "the stop was heard only after the workbook was read";
    EXPECT_EQ(Count("产品"), 0);
}

// Of two products with the same category, name and model (stored with the same texts, or
// texts that differ only in the blanks a sheet loses or the case of A to Z), a row of the sheet
// updates the one with the lower key, whichever was stored first; the other stays as it was.
TEST_F(CatalogExchangeTest, AnImportUpdatesTheLowerKeyOfTwoProductsWithTheSameTexts)
{
    const struct {
        const char* name;
        const char* firstModel;  // the model of the product stored first (key 7)
        const char* secondModel; // the model of the product stored next (key 3)
        const char* sheetModel;
    } cases[] = {
        {"the same texts", "M1", "M1", "M1"},
        {"trailing blanks lost in the sheet", "M1 ", "M1 ", "M1"},
        {"letters in another case", "m1", "M1", "M1"},
    };
    const QString path = m_home.File(U("同名.xlsx"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Db().Execute(U("DELETE FROM 产品"));
        const QString later = U("7"), lower = U("3");
        Insert({{"产品编码", 7}, {"产品类别", U("成品")}, {"产品名称", U("椅")}, {"规格型号", U(c.firstModel)},
                {"零售价", 1.0}, {"序号", 1}});
        Insert({{"产品编码", 3}, {"产品类别", U("成品")}, {"产品名称", U("椅")}, {"规格型号", U(c.secondModel)},
                {"零售价", 1.0}, {"序号", 2}});
        ASSERT_EQ(Product(lower, "产品名称"), U("椅"));
        ASSERT_EQ(Product(later, "产品名称"), U("椅"));
        {
            CXlsxWriter out(path);
            out.AddSheet(U("sheet1"));
            const char* headers[] = {"产品类别", "产品名称", "规格型号", "零售价"};
            for (int col = 0; col < 4; ++col)
                out.WriteText(0, col, U(headers[col]));
            out.WriteText(1, 0, U("成品"));
            out.WriteText(1, 1, U("椅"));
            out.WriteText(1, 2, U(c.sheetModel));
            out.WriteNumber(1, 3, 88);
            ASSERT_TRUE(out.Close());
        }
        EXPECT_EQ(model.ImportExcel(path), 1);
        EXPECT_EQ(Count("产品"), 2) << "no product added";
        EXPECT_EQ(Product(lower, "零售价").toDouble(), 88.0);
        EXPECT_EQ(Product(later, "零售价").toDouble(), 1.0);
    }
}

// A sheet's texts find their product as the catalogue's columns compare them: without regard to
// the case of A to Z, and without the trailing blanks of a stored text; on either engine alike.
TEST_F(CatalogExchangeTest, AnImportFindsAProductWhateverTheCaseOfItsLetters)
{
    Insert({{"产品类别", U("Sofa")}, {"产品名称", U("Chair")}, {"规格型号", U("M1 ")}, {"零售价", 1.0}, {"序号", 1}});
    const QString path = m_home.File(U("大小写.xlsx"));
    {
        CXlsxWriter out(path);
        out.AddSheet(U("sheet1"));
        const char* headers[] = {"产品类别", "产品名称", "规格型号", "零售价"};
        for (int c = 0; c < 4; ++c)
            out.WriteText(0, c, U(headers[c]));
        out.WriteText(1, 0, U("SOFA"));
        out.WriteText(1, 1, U("chair"));
        out.WriteText(1, 2, U("m1"));
        out.WriteText(1, 3, U("2"));
        ASSERT_TRUE(out.Close());
    }
    ASSERT_EQ(model.ImportExcel(path), 1);
    EXPECT_EQ(Count("产品"), 1);
    EXPECT_EQ(Db().QueryValue(U("SELECT 零售价 FROM 产品")).toDouble(), 2.0);
    EXPECT_EQ(Db().QueryValue(U("SELECT 产品名称 FROM 产品")).toString(), U("chair")); // the sheet's text written
}

TEST_F(CatalogExchangeTest, ImportRules)
{
    const QString path = m_home.File(U("in.xlsx"));
    {
        CXlsxWriter out(path);
        out.AddSheet(U("其它"));
        out.WriteText(0, 0, U("不是这张"));
        out.AddSheet(U("SHEET1"));
        const char* headers[] = {"产品名称", "单价", "规格型号", "入库日期", "产品编码", "图片"};
        for (int c = 0; c < 6; ++c)
            out.WriteText(0, c, U(headers[c]));
        out.WriteText(1, 0, U("方桌"));
        out.WriteText(1, 1, U("99"));
        out.WriteText(1, 3, U("2010年5月1日"));
        out.WriteNumber(1, 4, 777);
        out.WriteText(1, 5, U("照片"));
        out.WriteText(2, 0, U("圆桌"));
        out.WriteText(4, 0, U("空行之后"));
        ASSERT_TRUE(out.Close());
    }
    ASSERT_EQ(model.ImportExcel(path), 2);
    EXPECT_EQ(Count("产品"), 2);
    const QString code = Db().QueryValue(U("SELECT 产品编码 FROM 产品 WHERE 产品名称=?"), {U("方桌")}).toString();
    EXPECT_NE(code, U("777"));
    EXPECT_EQ(Product(code, "入库日期"), U("2010-05-01 00:00:00"));
    EXPECT_EQ(Product(code, "产品类别"), U(""));
    EXPECT_TRUE(Db().QueryValue(U("SELECT 图片 FROM 产品 WHERE 产品编码=?"), {code.toLongLong()}).isNull());

    // a bad value fails the whole import and names the row
    {
        CXlsxWriter out(path);
        out.AddSheet(U("sheet1"));
        out.WriteText(0, 0, U("产品名称"));
        out.WriteText(0, 1, U("零售价"));
        out.WriteText(1, 0, U("新甲"));
        out.WriteText(2, 0, U("新乙"));
        out.WriteText(2, 1, U("贵"));
        ASSERT_TRUE(out.Close());
    }
    m_messages.clear();
    EXPECT_EQ(model.ImportExcel(path), -1);
    EXPECT_EQ(Count("产品"), 2);
    ASSERT_FALSE(m_messages.isEmpty());
    EXPECT_TRUE(m_messages.last().contains(U("第3行"))) << m_messages.last().toStdString();

    // every value is checked before anything is written: one message naming the row, nothing imported
    const struct {
        const char* field;
        const char* value;
    } bad[] = {{"零售价", "NaN"},     {"零售价", "1e309"},       {"零售价", "1.2.3"}, {"成本价", "99999999999999999999"},
               {"仓库数", "abc"},     {"门店数", "inf"},         {"入库日期", "2025-02-30"}, {"入库日期", "2025年13月1日"}};
    for (const auto& c : bad) {
        {
            CXlsxWriter out(path);
            out.AddSheet(U("sheet1"));
            out.WriteText(0, 0, U("产品名称"));
            out.WriteText(0, 1, U(c.field));
            out.WriteText(1, 0, U("新甲"));
            out.WriteText(1, 1, QString::fromUtf8(c.field).contains(U("日期")) ? U("2025年2月1日") : U("12.5"));
            out.WriteText(2, 0, U("新乙"));
            out.WriteText(2, 1, U(c.value));
            ASSERT_TRUE(out.Close());
        }
        m_messages.clear();
        EXPECT_EQ(model.ImportExcel(path), -1) << c.field << c.value;
        EXPECT_EQ(Count("产品"), 2) << c.field << c.value;
        ASSERT_EQ(m_messages.size(), 1) << c.field << c.value;
        EXPECT_TRUE(m_messages.last().contains(U("第3行"))) << m_messages.last().toStdString();
    }

    // only the administrator imports
    g_nRights = WarehouseBit(0);
    m_messages.clear();
    EXPECT_EQ(model.ImportExcel(path), -1);
    EXPECT_EQ(m_messages, QStringList{U("无此操作权限!")});

    // an old .xls file
    g_nRights = RIGHTS_ADMIN;
    const QString xls = qEnvironmentVariable("VENDARON_SOURCE_DIR") + U("/tests/common/data/catalog.xls");
    ASSERT_EQ(model.ImportExcel(xls), 2);
    EXPECT_EQ(Db().QueryValue(U("SELECT 规格型号 FROM 产品 WHERE 产品名称=?"), {U("衣柜")}).toString(), U("007"));
}

// An import that the database itself stops (another workstation holds the product the sheet
// changes) names no row of the sheet: the operator is told that nothing was imported, and why.
TEST_F(CatalogExchangeTest, AFailureOfTheDatabaseBlamesNoRowOfTheSheet)
{
    Insert({{"产品类别", U("成品")}, {"产品名称", U("方桌")}, {"规格型号", U("80")}, {"零售价", 10.0}, {"序号", 1}});
    const QString path = m_home.File(U("in.xlsx"));
    {
        CXlsxWriter out(path);
        out.AddSheet(U("sheet1"));
        const char* headers[] = {"产品类别", "产品名称", "规格型号", "零售价"};
        for (int c = 0; c < 4; ++c)
            out.WriteText(0, c, U(headers[c]));
        for (const char* name : {"方桌", "圆桌"}) {
            const int row = name == std::string("方桌") ? 1 : 2;
            out.WriteText(row, 0, U("成品"));
            out.WriteText(row, 1, U(name));
            out.WriteText(row, 2, U("80"));
            out.WriteText(row, 3, U("12"));
        }
        ASSERT_TRUE(out.Close());
    }
    const int wait = DbLockWaitMs();
    DbSetLockWaitMs(300);
    auto second = OtherWorkstation();
    m_messages.clear();
    int imported = 0;
    // the other workstation's transaction opened by hand: its unit of work is not this program's
    second->Execute(U("BEGIN"));
    second->Execute(U("UPDATE 产品 SET 零售价=11 WHERE 产品名称=?"), {U("方桌")});
    imported = model.ImportExcel(path);
    second->Execute(U("ROLLBACK"));
    DbSetLockWaitMs(wait);
    EXPECT_EQ(imported, -1);
    EXPECT_EQ(Count("产品"), 1);
    ASSERT_EQ(m_messages.size(), 1);
    EXPECT_FALSE(m_messages[0].contains(U("Excel表第"))) << m_messages[0].toStdString();
    EXPECT_TRUE(m_messages[0].contains(U("没有导入任何数据"))) << m_messages[0].toStdString();
}

TEST_F(CatalogExchangeTest, AddToPlanWritesBothTables)
{
    Insert({{"产品类别", U("成品柜类")}, {"产品名称", U("衣柜")}, {"序号", 5}});
    Insert({{"产品类别", U("成品柜类")}, {"产品名称", U("书柜")}, {"规格型号", U("120")}, {"序号", 6}});
    Insert({{"产品类别", U("原材料")}, {"产品名称", U("板")}, {"序号", 7}});
    ListAll();

    ASSERT_TRUE(model.AddToPlan(1));
    EXPECT_EQ(m_messages.last(), U("衣柜已成功加入生产计划表！"));
    ASSERT_TRUE(model.AddToPlan(2));
    EXPECT_EQ(m_messages.last(), U("书柜(120)已成功加入生产计划表！"));
    ASSERT_TRUE(model.AddToPlan(2));
    for (const char* table : {"生产计划表", "生产计划月表"}) {
        EXPECT_EQ(Count(table), 2) << table;
        EXPECT_EQ(Db().QueryValue(U("SELECT 排序号 FROM ") + U(table) + U(" WHERE 产品名称=?"), {U("书柜(120)")}).toInt(),
                  6);
    }
    m_messages.clear();
    EXPECT_FALSE(model.AddToPlan(3));
    EXPECT_EQ(m_messages, QStringList{U("只有成品类别的才能加入计划！")});
    m_messages.clear();
    EXPECT_FALSE(model.AddToPlan(0));
    EXPECT_EQ(m_messages, QStringList{U("请选择要加入计划的行！")});
}

// At a branch the counts the list's 存盘 and the import set are the branch's own changes,
// which the head office moves its counts by: what each moved 门店数, 仓库数 and 库存数 by.
TEST_F(CatalogExchangeTest, CountsSetAtABranchAreTheBranchsChanges)
{
    const QString code = Insert({{"产品类别", U("成品")}, {"产品名称", U("柜")}, {"门店数", 1.0}, {"仓库数", 4.0},
                                 {"库存数", 5.0}, {"序号", 1}});
    theApp.m_strWarehouseName = U("分店A");
    ListAll();
    EditCell(1, FieldPositionOf("门店数"), U("3"));
    EXPECT_EQ(model.Save().rowsWritten, 1);
    auto moved = [&](const char* field) {
        return Db().QueryValue(U("SELECT SUM(%1) FROM 分店变动 WHERE 分店名称='分店A' AND 产品编码=?").arg(U(field)),
                               {code.toLongLong()}).toDouble();
    };
    auto held = [&](const char* field) { return Product(code, field).toDouble(); };
    EXPECT_EQ(moved("门店数"), 2.0);
    EXPECT_EQ(moved("仓库数"), 0.0);
    const double gridTotal = held("库存数") - 5.0;
    EXPECT_EQ(moved("库存数"), gridTotal);

    // the sheet holds 门店数 3 and 仓库数 4; the product has moved since
    const QString path = m_home.File(U("产品.xlsx"));
    ASSERT_TRUE(model.ExportExcel(path));
    Db().Execute(U("UPDATE 产品 SET 门店数=0, 仓库数=1, 库存数=1"));
    ASSERT_EQ(model.ImportExcel(path), 1);
    EXPECT_EQ(held("门店数"), 3.0);
    EXPECT_EQ(held("仓库数"), 4.0);
    EXPECT_EQ(moved("门店数"), 2.0 + 3.0);
    EXPECT_EQ(moved("仓库数"), 0.0 + 3.0);
    EXPECT_EQ(moved("库存数"), gridTotal + held("库存数") - 1.0);
}
