// The catalogue screen on a small fixture: opening, category tree, search, editing and
// saving through the grid, printing "产品清单" to PDF. The disabled case saves a picture of
// the window (VENDARON_SCREENSHOT) and the printed list (VENDARON_PDF) under a virtual X
// server.
#include "CatalogFixture.h"
#include "support/PdfText.h"

#include "common/DlgItem.h"
#include "common/PrintGlobals.h"
#include "common/PrintParamDlg.h"
#include "common/TreeCtrlEx.h"
#include "common/TreeTextEditDlg.h"
#include "core/Gbk.h"
#include "masterdata/BasicDataDlg.h"
#include "masterdata/ExcelFileChoice.h"
#include "masterdata/ProductCatalogDlg.h"
#include "masterdata/ProductDetailDlg.h"
#include "core/CategoryLock.h"
#include "support/FileSizeLimit.h"
#include "support/OnScreen.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QComboBox>
#include <QPrinter>
#include <QEventLoop>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QTimer>
#include <QTreeWidgetItem>

namespace {

class CatalogScreenTest : public CatalogFixture {
protected:
    void SetUp() override
    {
        CatalogFixture::SetUp();
        m_home.WriteBytes(U("产品类别.txt"),
                          Gbk::Encode(U("全部类别\r\n 成品\r\n  柜类\r\n  沙发\r\n 原材料\r\n")));
        const struct {
            const char* category;
            const char* name;
            const char* model;
            double price;
            double count;
        } rows[] = {
            {"成品柜类", "三门衣柜", "180*60", 2680, 3}, {"成品柜类", "书柜", "120*35", 1280, 5},
            {"成品柜类", "鞋柜", "0012", 560, 8},        {"成品沙发", "布艺沙发", "三人位", 3880, 2},
            {"成品沙发", "真皮沙发", "转角", 8800, 1},   {"原材料", "实木板", "18mm", 120, 300},
            {"原材料", "铰链", "不锈钢", 3.5, 2000},
        };
        int order = 10;
        for (const auto& r : rows)
            Insert({{"产品类别", U(r.category)}, {"产品名称", U(r.name)}, {"规格型号", U(r.model)},
                    {"零售价", r.price}, {"最后进价", r.price * 0.6}, {"仓库数", r.count}, {"库存数", r.count},
                    {"单位", U("件")}, {"颜色", U("胡桃色")}, {"仓库代号", U("001")}, {"序号", order++}});
    }
    void TearDown() override
    {
        CPrintParamDlg::SetModalHook({});
        SetPrinterDialogHook({});
        g_hPrintDC.reset();
        CatalogFixture::TearDown();
    }
    static QTreeWidgetItem* Find(QTreeWidgetItem* item, const QString& text)
    {
        if (item->text(0) == text)
            return item;
        for (int i = 0; i < item->childCount(); ++i)
            if (QTreeWidgetItem* found = Find(item->child(i), text))
                return found;
        return nullptr;
    }
    void PrintToPdf(CProductCatalogDlg& dlg, const QString& path)
    {
        CPrintParamDlg::SetModalHook([](CPrintParamDlg&) { return int(IDOK); });
        SetPrinterDialogHook([path](QPrinter& printer) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(path);
            return true;
        });
        dlg.OnPrint();
    }
    QStringList Shown(CProductCatalogDlg& dlg)
    {
        QStringList names;
        for (int r = 1; r < dlg.m_nRows; ++r)
            names << dlg.CellText(r, PF_NAME);
        return names;
    }
};

} // namespace

// The two Excel exports of the base data (客户 in the base-data editor, and 产品名称管理) propose
// one folder, the data folder, wherever the program was started from; so do their imports.
TEST_F(CatalogScreenTest, TheExcelExportsOfCustomersAndProductsProposeOneFolder)
{
    CProductCatalogDlg catalog;
    ASSERT_TRUE(catalog.OnInitDialog());
    CBasicDataDlg customers;
    customers.m_strTable = U("客户");
    ASSERT_TRUE(customers.OnInitDialog());
    // the data folder apart from the program's folder, and started from a third one
    const QString savedData = theApp.m_strDataDir;
    const QString savedCurrent = QDir::currentPath();
    QDir(m_home.Dir()).mkpath(U("data"));
    QDir(m_home.Dir()).mkpath(U("elsewhere"));
    theApp.m_strDataDir = m_home.File(U("data/"));
    QDir::setCurrent(m_home.File(U("elsewhere")));
    QStringList proposed;
    ExcelFileChoice::SetHook([&](bool save, const QString& path) {
        proposed << (save ? U("save:") : U("open:")) + path;
        return QString(); // cancelled
    });
    customers.OnExcelExport();
    catalog.OnExcelExport();
    customers.OnExcelImport();
    catalog.OnExcelImport();
    ExcelFileChoice::SetHook({});
    QDir::setCurrent(savedCurrent);
    theApp.m_strDataDir = savedData;
    ASSERT_EQ(proposed.size(), 4) << proposed.join(U("|")).toStdString();
    EXPECT_EQ(proposed[0], U("save:") + m_home.File(U("data/客户.xlsx")));
    EXPECT_EQ(proposed[1], U("save:") + m_home.File(U("data/产品清单.xlsx")));
    EXPECT_EQ(proposed[2], U("open:") + m_home.File(U("data/")));
    EXPECT_EQ(proposed[3], U("open:") + m_home.File(U("data/")));
}

TEST_F(CatalogScreenTest, OpensFiltersSearchesSavesAndPrints)
{
    CProductCatalogDlg dlg;
    ASSERT_TRUE(dlg.OnInitDialog());
    EXPECT_TRUE(QFile::exists(theApp.m_strDataDir + U("产品类别.txt")));
    EXPECT_EQ(dlg.m_Tree->topLevelItemCount(), 1);
    ASSERT_NE(dlg.m_hRoot, nullptr);
    EXPECT_EQ(dlg.m_hRoot->text(0), U("全部类别"));
    dlg.OnTimer();
    dlg.FinishFill();
    EXPECT_EQ(dlg.m_nRows, 8);
    EXPECT_EQ(Shown(dlg).first(), U("三门衣柜"));

    // choosing 成品 lists the products of its sub-categories too
    dlg.m_Tree->setCurrentItem(Find(dlg.m_hRoot, U("成品")));
    dlg.FinishFill();
    EXPECT_EQ(dlg.m_strCategory, U("成品"));
    EXPECT_EQ(dlg.m_nRows, 6);
    dlg.m_Tree->setCurrentItem(Find(dlg.m_hRoot, U("沙发")));
    dlg.FinishFill();
    EXPECT_EQ(Shown(dlg), (QStringList{U("布艺沙发"), U("真皮沙发")}));

    // an edited cell is saved by 存盘
    dlg.m_Grid->SetCellText(1, dlg.m_nFieldCol[FieldPositionOf("备注")], U("样品"));
    dlg.OnGridEndEdit(1, dlg.m_nFieldCol[FieldPositionOf("备注")]);
    dlg.OnOK();
    EXPECT_EQ(Db().QueryValue(U("SELECT 备注 FROM 产品 WHERE 产品名称=?"), {U("布艺沙发")}).toString(), U("样品"));

    // a search over every column
    dlg.findChild<QLineEdit*>()->setText(U("柜；铰链"));
    dlg.OnQuery();
    EXPECT_EQ(Shown(dlg), (QStringList{U("三门衣柜"), U("书柜"), U("鞋柜"), U("铰链")}));

    // printing "产品清单"
    const QString pdf = m_home.File(U("产品清单.pdf"));
    PrintToPdf(dlg, pdf);
    EXPECT_EQ(dlg.m_Grid->GetWindowText(), U("产品清单"));
    {
        const QString text = TestFiles::PdfText(pdf).normalized(QString::NormalizationForm_KC);
        EXPECT_TRUE(text.contains(U("产品清单"))) << text.toStdString();
        EXPECT_TRUE(text.contains(U("三门衣柜"))) << text.toStdString();
    }
    EXPECT_TRUE(QFile::exists(m_home.File(U("打印产品名称列表宽.txt"))));

    // closing keeps the column widths
    dlg.OnCancel();
    EXPECT_TRUE(QFile::exists(m_home.File(U("产品列表宽.txt"))));
}

// A search made before the opening list comes (just after the screen opens) stays.
TEST_F(CatalogScreenTest, ASearchMadeFirstIsNotReplacedByTheOpeningList)
{
    CProductCatalogDlg dlg;
    ASSERT_TRUE(dlg.OnInitDialog());
    dlg.findChild<QLineEdit*>()->setText(U("柜"));
    dlg.OnQuery();
    const QStringList found = Shown(dlg);
    ASSERT_EQ(found, (QStringList{U("三门衣柜"), U("书柜"), U("鞋柜")}));
    QEventLoop loop;
    QTimer::singleShot(1300, &loop, &QEventLoop::quit);
    loop.exec();
    dlg.FinishFill();
    EXPECT_EQ(Shown(dlg), found);
}

// The opening list waits for nothing but the screen: its rows are there at the event
// loop's first turns.
TEST_F(CatalogScreenTest, TheOpeningListShowsAsSoonAsTheScreenRuns)
{
    CProductCatalogDlg dlg;
    ASSERT_TRUE(dlg.OnInitDialog());
    EXPECT_EQ(dlg.m_nRows, 1);
    for (int turn = 0; turn < 5 && dlg.m_nRows == 1; ++turn)
        QCoreApplication::processEvents();
    dlg.FinishFill();
    EXPECT_EQ(Shown(dlg), (QStringList{U("三门衣柜"), U("书柜"), U("鞋柜"), U("布艺沙发"), U("真皮沙发"), U("实木板"),
                                       U("铰链")}));
}

TEST_F(CatalogScreenTest, EditCategoriesTakesAndReleasesTheLock)
{
    Db().Execute(U("INSERT INTO 用户密码 (用户名, 备注) VALUES (?, '在线'), (?, '在线')"), {U("张三"), U("李四")});
    theApp.m_bNetwork = 1;
    theApp.m_strUser = U("张三");
    CProductCatalogDlg dlg;
    ASSERT_TRUE(dlg.OnInitDialog());
    QString seenMark;
    auto old = CTreeTextEditDlg::SetModalHook([&](CTreeTextEditDlg&) {
        seenMark = Db().QueryValue(U("SELECT 备注 FROM 用户密码 WHERE 用户名=?"), {U("张三")}).toString();
        // meanwhile another workstation is refused
        auto second = OtherWorkstation();
        QString holder;
        EXPECT_FALSE(TakeCategoryLock(*second, U("李四"), &holder));
        EXPECT_EQ(holder, U("张三"));
        return int(IDCANCEL);
    });
    dlg.OnEditCategories();
    CTreeTextEditDlg::SetModalHook(old);
    EXPECT_EQ(seenMark, U("编辑类别"));
    EXPECT_EQ(Db().QueryValue(U("SELECT 备注 FROM 用户密码 WHERE 用户名=?"), {U("张三")}).toString(), U("在线"));

    // while 李四 holds it, 张三 is told so and the editor does not open
    ASSERT_TRUE(TakeCategoryLock(Db(), U("李四"), nullptr));
    bool opened = false;
    old = CTreeTextEditDlg::SetModalHook([&](CTreeTextEditDlg&) {
        opened = true;
        return int(IDCANCEL);
    });
    m_messages.clear();
    dlg.OnEditCategories();
    CTreeTextEditDlg::SetModalHook(old);
    EXPECT_FALSE(opened);
    EXPECT_EQ(m_messages, QStringList{U("李四正在编辑类别！请稍后再试！")});
    theApp.m_bNetwork = 0;
    theApp.m_strUser.clear();
}

// A new set has no category file: the tree shows its root "全部", a right-click on the tree
// offers 增加项, and 增加 puts the first category below the root instead of refusing.
TEST_F(CatalogScreenTest, ANewSetsTreeTakesItsFirstCategory)
{
    QFile::remove(theApp.m_strDataDir + U("产品类别.txt"));
    CProductCatalogDlg dlg;
    ASSERT_TRUE(dlg.OnInitDialog());
    ASSERT_NE(dlg.m_hRoot, nullptr);
    EXPECT_EQ(dlg.m_hRoot->text(0), U("全部"));
    QStringList offered;
    QTimer::singleShot(0, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* menu = qobject_cast<QMenu*>(w); menu && menu->isVisible()) {
                for (QAction* a : menu->actions())
                    if (!a->text().isEmpty() && a->isEnabled())
                        offered << a->text();
                menu->close();
            }
    });
    dlg.OnContextMenu(QPoint(5, dlg.m_Tree->viewport()->height() - 2)); // below the root
    EXPECT_EQ(offered, QStringList{U("增加项")});
    auto old = CProductDetailDlg::SetModalHook([](CProductDetailDlg&) { return int(IDCANCEL); });
    m_messages.clear();
    dlg.OnAdd();
    CProductDetailDlg::SetModalHook(old);
    EXPECT_TRUE(m_messages.isEmpty()) << m_messages.join(U("|")).toStdString();
    ASSERT_EQ(dlg.m_hRoot->childCount(), 1);
    EXPECT_EQ(dlg.m_hRoot->child(0)->text(0), U("新类别"));
}

// A category named in the tree on a full disk is refused with the reason: its tree file keeps
// what it held and the tree shows that again, so that the category is neither shown nor
// offered; in the catalogue (产品类别.txt) and in the base-data editor (客户类别.txt) alike.
TEST_F(CatalogScreenTest, ACategoryRefusedOnAFullDiskLeavesTheTreeAsItsFileHolds)
{
    m_home.WriteBytes(U("客户类别.txt"), Gbk::Encode(U("全部客户\r\n 批发\r\n 团购\r\n")));
    const auto texts = [](QTreeWidgetItem* root) {
        QStringList out;
        std::function<void(QTreeWidgetItem*, int)> add = [&](QTreeWidgetItem* item, int depth) {
            out << QString(depth, u' ') + item->text(0);
            for (int i = 0; i < item->childCount(); ++i)
                add(item->child(i), depth + 1);
        };
        if (root)
            add(root, 0);
        return out;
    };
    // names a new item under the root's first branch, the disk full meanwhile
    const auto nameOnAFullDisk = [&](QTreeWidget* tree, QTreeWidgetItem* root, const std::function<void(int)>& notify) {
        auto* added = new QTreeWidgetItem(root->child(0), QStringList{U("新项")});
        tree->setCurrentItem(added);
        notify(TREEEX_BEGINEDIT);
        added->setText(0, U("床") + QString(2000, u'长')); // past the limit below
        m_messages.clear();
        {
            CFileSizeLimit limit(64);
            notify(TREEEX_ENDEDIT);
        }
        QApplication::processEvents();
        EXPECT_EQ(m_messages.size(), 1);
        EXPECT_TRUE(m_messages.value(0).contains(U("磁盘已满"))) << m_messages.join(U("|")).toStdString();
    };
    {
        CProductCatalogDlg dlg;
        ASSERT_TRUE(dlg.OnInitDialog());
        const QByteArray before = m_home.ReadBytes(U("产品类别.txt"));
        nameOnAFullDisk(dlg.m_Tree, dlg.m_hRoot, [&](int code) { dlg.OnTreeExNotify(code); });
        EXPECT_EQ(m_home.ReadBytes(U("产品类别.txt")), before);
        EXPECT_EQ(texts(dlg.m_hRoot), (QStringList{U("全部类别"), U(" 成品"), U("  柜类"), U("  沙发"), U(" 原材料")}));
    }
    {
        CBasicDataDlg dlg;
        dlg.m_strTable = U("客户");
        ASSERT_TRUE(dlg.OnInitDialog());
        const QByteArray before = m_home.ReadBytes(U("客户类别.txt"));
        nameOnAFullDisk(dlg.m_tree, dlg.m_hRoot, [&](int code) { dlg.OnTreeExNotify(code); });
        EXPECT_EQ(m_home.ReadBytes(U("客户类别.txt")), before);
        EXPECT_EQ(texts(dlg.m_hRoot), (QStringList{U("全部客户"), U(" 批发"), U(" 团购")}));
        EXPECT_TRUE(dlg.m_strCategory.isEmpty()) << "the card would get " << dlg.m_strCategory.toStdString();
    }
}

TEST_F(CatalogScreenTest, RecordEditorConfirmsOnlyValidInput)
{
    CProductDetailData data;
    data.m_strName = U("  新衣柜 ");
    data.m_strUnit = U("樘");
    data.m_strCategory = U("成品柜类");
    auto old = CProductDetailDlg::SetModalHook([](CProductDetailDlg& dlg) {
        EXPECT_EQ(dlg.m_strUnitOne, U("1"));
        EXPECT_EQ(dlg.m_cbUnit->itemText(dlg.m_cbUnit->count() - 1), U("樘"));
        return int(IDOK);
    });
    ASSERT_TRUE(RunProductDetailEditor(data, nullptr));
    EXPECT_EQ(data.m_strName, U("新衣柜"));
    EXPECT_EQ(data.m_strPinyin, theApp.GetPinyinCode(U("新衣柜")));
    // the product's own unit is an entry of the list: confirming it adds nothing
    EXPECT_TRUE(ReadUnitList(m_home.File(U("计量单位.txt"))).isEmpty());
    // a unit typed into the field is added to the file once confirmed
    CProductDetailDlg::SetModalHook([](CProductDetailDlg& dlg) {
        qobject_cast<QLineEdit*>(FindDlgItem(&dlg, 1049))->setText(U("套件"));
        return int(IDOK);
    });
    ASSERT_TRUE(RunProductDetailEditor(data, nullptr));
    EXPECT_EQ(data.m_strUnit, U("套件"));
    EXPECT_EQ(ReadUnitList(m_home.File(U("计量单位.txt"))), QStringList{U("套件")});

    data.m_strRetailPrice = U("贵");
    m_messages.clear();
    EXPECT_FALSE(RunProductDetailEditor(data, nullptr));
    EXPECT_EQ(m_messages, QStringList{U("零售价中有非数字字符!")});
    CProductDetailDlg::SetModalHook(old);
}

TEST_F(CatalogScreenTest, DISABLED_SavesAPictureAndThePrintedList)
{
    const QString png = QString::fromLocal8Bit(qgetenv("VENDARON_SCREENSHOT"));
    const QString pdf = QString::fromLocal8Bit(qgetenv("VENDARON_PDF"));
    ASSERT_FALSE(png.isEmpty()) << "VENDARON_SCREENSHOT names the picture file";
    CProductCatalogDlg dlg;
    ASSERT_TRUE(dlg.OnInitDialog());
    dlg.show();
    dlg.m_hRoot->setExpanded(true);
    for (int i = 0; i < dlg.m_hRoot->childCount(); ++i)
        dlg.m_hRoot->child(i)->setExpanded(true);
    auto wait = [](int ms) {
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
    };
    wait(1300); // the opening load
    dlg.m_Tree->setCurrentItem(Find(dlg.m_hRoot, U("成品")));
    dlg.FinishFill();
    dlg.m_Grid->SetFocusCell(2, 3);
    wait(500);
    {
        const QImage shot = dlg.grab().toImage();
        EXPECT_TRUE(OnScreen::ShowsItsLists(shot, &dlg)) << "the screen's lists are drawn";
        ASSERT_TRUE(shot.save(png));
    }
    if (!pdf.isEmpty())
        PrintToPdf(dlg, pdf);
    dlg.OnCancel();
}
