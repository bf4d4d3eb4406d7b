// Opening the entry: rights and warehouses per kind and edition, the header reservation,
// adding goods to an existing document, the decoration order's first line, the settings,
// number and customer files; and the screen itself, offscreen: open, refuse, pick, the
// queued line card, 返回.
#include "SalesFixture.h"

#include "common/DlgItem.h"
#include "common/TreeCtrlEx.h"
#include "common/TreeTextEditDlg.h"
#include "core/Gbk.h"
#include "finance/SelectBankDlg.h"
#include "purchasing/LineItemDlg.h"
#include "sales/SalesDlg.h"
#include "sales/SalesHeader.h"
#include "support/AppScreenOpeners.h"
#include "support/OnScreen.h"
#include "stock/ReadsHeld.h"

#include <QApplication>
#include <QImage>
#include <QBuffer>
#include <QEventLoop>
#include <QTimer>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTreeWidgetItem>

namespace {

class SalesOpenTest : public SalesFixture {
protected:
    void TearDown() override
    {
        CLineItemDlg::SetModalHook({});
        CSelectBankDlg::SetModalHook({});
        CTreeTextEditDlg::SetModalHook({});
        SalesFixture::TearDown();
    }
    int Headers(const char* table) { return Count(U("SELECT COUNT(*) FROM ") + U(table)); }
    static QLineEdit* EditOf(CSalesDlg& dlg, int id) { return qobject_cast<QLineEdit*>(dlg.GetDlgItem(id)); }
    AppScreenOpeners m_openers; // the line card and the bank choice
};

} // namespace

TEST_F(SalesOpenTest, RightsPerKind)
{
    const struct {
        int rights;
        const char* mode;
        bool opens;
    } cases[] = {
        {RIGHT_SALES, "销售单", true},         {RIGHT_SALES, "生产单", false},
        {RIGHT_SALES, "配件单", false},        {RIGHT_PRODUCTION, "销售单", false},
        {RIGHT_PRODUCTION, "生产单", true},    {RIGHT_PRODUCTION, "装修单", true},
        {RIGHT_PRODUCTION, "配件单", true},    {RIGHTS_ADMIN, "销售单", true},
        {RIGHTS_ADMIN, "装修单", true},        {RIGHTS_ADMIN, "配件单", true},
    };
    for (const auto& c : cases) {
        g_nRights = c.rights;
        m_messages.clear();
        const int before = Headers("销货单") + Headers("生产单") + Headers("配件单");
        CSalesDlg dlg;
        dlg.m_strMode = U(c.mode);
        dlg.OnInitDialog();
        EXPECT_EQ(dlg.m_bOpened, c.opens) << c.mode << c.rights;
        const int after = Headers("销货单") + Headers("生产单") + Headers("配件单");
        EXPECT_EQ(after - before, c.opens ? 1 : 0) << c.mode << c.rights;
        if (!c.opens) {
            EXPECT_EQ(m_messages, QStringList{U("无此操作权限!")});
        }
    }
}

TEST_F(SalesOpenTest, ProductionEditionNarrowsTheWarehouses)
{
    theApp.m_bTradingEdition = 0;
    Warehouses({{"001", "成品仓"}, {"002", "半成品仓"}, {"003", "原料仓"}});
    const struct {
        int rights;
        const char* mode;
        const char* refusal; // nullptr: opens
        std::array<bool, 8> allowed;
    } cases[] = {
        {RIGHTS_ADMIN, "生产单", nullptr, {true}},
        {RIGHTS_ADMIN, "配件单", nullptr, {true, true}},
        {RIGHTS_ADMIN, "装修单", nullptr, {true, true, true, true, true, true, true, true}},
        {RIGHT_PRODUCTION | WarehouseBit(2), "生产单", "没有成品仓库", {}},
        {RIGHT_PRODUCTION | WarehouseBit(2), "配件单", "没有半成品仓库", {}},
        {RIGHT_PRODUCTION | WarehouseBit(1), "生产单", "没有成品仓库", {}},
        {RIGHT_PRODUCTION | WarehouseBit(1), "配件单", nullptr, {false, true}},
        {RIGHT_SALES, "销售单", "无此操作权限!", {}},
    };
    for (const auto& c : cases) {
        g_nRights = c.rights;
        m_messages.clear();
        BareBill b;
        b.m_strMode = U(c.mode);
        const bool opens = b.CheckRightsAndWarehouses(g_nRights);
        EXPECT_EQ(opens, c.refusal == nullptr) << c.mode << c.rights;
        if (c.refusal)
            EXPECT_EQ(m_messages, QStringList{U(c.refusal)}) << c.mode;
        else
            EXPECT_EQ(b.m_bWarehouseAllowed, c.allowed) << c.mode << c.rights;
    }
    // the trading edition lets an operator without warehouses in
    theApp.m_bTradingEdition = 1;
    g_nRights = RIGHT_SALES;
    BareBill b;
    b.m_strMode = U("销售单");
    EXPECT_TRUE(b.CheckRightsAndWarehouses(g_nRights));
}

TEST_F(SalesOpenTest, HeaderIsReservedOrReused)
{
    theApp.m_strWarehouseCode = U("002");
    Db().Execute(U("INSERT INTO 销货单 (备注, 单据编号, 应收金额) VALUES ('无效', 'X9', 12.5)"));
    const QString freeKey = Db().QueryValue(U("SELECT MAX(销货单编码) FROM 销货单")).toString();
    BareBill reused;
    ASSERT_TRUE(Open(reused, "销售单"));
    EXPECT_EQ(reused.m_strBillCode, freeKey);
    EXPECT_EQ(Db().QueryValue(U("SELECT 备注 FROM 销货单 WHERE 销货单编码=?"), {freeKey.toLongLong()}).toString(), U(""));
    EXPECT_TRUE(Db().QueryValue(U("SELECT 单据编号 FROM 销货单 WHERE 销货单编码=?"), {freeKey.toLongLong()}).isNull());
    EXPECT_EQ(Db().QueryValue(U("SELECT 经手人 FROM 销货单 WHERE 销货单编码=?"), {freeKey.toLongLong()}).toString(),
              U("张三"));

    BareBill added;
    ASSERT_TRUE(Open(added, "销售单"));
    EXPECT_NE(added.m_strBillCode, freeKey);
    EXPECT_EQ(Db().QueryValue(U("SELECT 仓库代号 FROM 销货单 WHERE 销货单编码=?"), {added.m_strBillCode.toLongLong()})
                  .toString(),
              U("002"));
    EXPECT_EQ(added.m_held.warehouseCode, U("002"));

    BareBill order;
    ASSERT_TRUE(Open(order, "配件单"));
    EXPECT_EQ(Db().QueryValue(U("SELECT 完成情况 FROM 配件单 WHERE 配件单编码=?"), {order.m_strBillCode.toLongLong()})
                  .toString(),
              U("未下单"));
    EXPECT_EQ(order.m_strHandler, U("张三"));

    // two workstations at once never share a free row
    Db().Execute(U("UPDATE 生产单 SET 备注='无效'"));
    Db().Execute(U("INSERT INTO 生产单 (备注) VALUES ('无效')"));
    CDbConnection other;
    other.Open(Db().Path());
    const QString a = ReserveSalesHeader(Db(), U("生产单"), U("甲"), {});
    const QString b = ReserveSalesHeader(other, U("装修单"), U("乙"), {});
    EXPECT_NE(a, b);
    other.Close();

    // adding goods to an existing document reserves nothing
    const int before = Headers("销货单");
    BareBill edit;
    ASSERT_TRUE(Open(edit, "销售单", freeKey));
    EXPECT_EQ(edit.m_strBillCode, freeKey);
    EXPECT_EQ(Headers("销货单"), before);
    EXPECT_EQ(edit.m_nBillRows, 1);
    EXPECT_FALSE(edit.m_bHeaderReserved);
}

TEST_F(SalesOpenTest, DecorationOrderStartsWithItsStandingLine)
{
    BareBill b;
    ASSERT_TRUE(Open(b, "装修单"));
    ASSERT_EQ(b.m_nBillRows, 2);
    EXPECT_EQ(b.BillCell(1, OrderField::Name), U("装修工程"));
    EXPECT_EQ(b.BillCell(1, OrderField::Category), U("装修类"));
    EXPECT_EQ(b.BillCell(1, OrderField::Qty), U("1"));
    EXPECT_EQ(b.BillCell(1, OrderField::State), U("未下单"));
    EXPECT_EQ(b.BillCell(1, OrderField::Link), b.m_strBillCode);
    EXPECT_EQ(Count(U("SELECT COUNT(*) FROM 产品 WHERE 产品名称=? AND 产品类别=?"), {U("装修工程"), U("装修类")}), 1);
    EXPECT_EQ(b.door.GetCellText(0, 0), U("序号"));
    EXPECT_EQ(b.door.GetColPixels(3), 0);
    // the product is made once
    BareBill again;
    ASSERT_TRUE(Open(again, "装修单", b.m_strBillCode));
    EXPECT_EQ(again.m_nBillRows, 2);
    EXPECT_EQ(Count(U("SELECT COUNT(*) FROM 产品 WHERE 产品名称=?"), {U("装修工程")}), 1);
}

TEST_F(SalesOpenTest, SettingsNumberAndCustomerFiles)
{
    m_home.WriteBytes(U("销售配置.txt"), QByteArray("1\r\r\n0\r\r\n1\r\r\n1\r\r\n0\r\r\n1\r\r\n1\r\r\n"));
    m_home.WriteBytes(U("销售单单据编号.txt"), QByteArray("57\r\n"));
    m_home.WriteBytes(U("销售单默认销售客户.txt"), Gbk::Encode(U("老客户\r\n")));
    m_home.WriteBytes(U("生产单单据编号.txt"), QByteArray("A57\r\n"));
    BareBill b;
    ASSERT_TRUE(Open(b, "销售单"));
    EXPECT_EQ(b.m_bCredit, 1);
    EXPECT_EQ(b.m_bCash, 0);
    EXPECT_EQ(b.m_bBank, 0);
    EXPECT_EQ(b.m_bPopup, 1);
    EXPECT_EQ(b.m_bReduceStock, 1);
    EXPECT_EQ(b.m_strDocNo, U("58"));
    EXPECT_EQ(b.m_strOrderCustomer, U("老客户"));
    BareBill order;
    ASSERT_TRUE(Open(order, "生产单"));
    EXPECT_EQ(order.m_strDocNo, U(""));

    // the states written back byte for byte
    b.m_bCash = 1;
    b.m_bDeliver = 1;
    ASSERT_TRUE(b.CloseWithSave());
    EXPECT_EQ(m_home.ReadBytes(U("销售配置.txt")), QByteArray("1\r\r\n1\r\r\n1\r\r\n1\r\r\n1\r\r\n0\r\r\n1\r\r\n"));

    // six lines leave 弹出对话框 as it was; a non-administrator gets the stock boxes disabled
    theApp.m_bTradingEdition = 0;
    g_nRights = RIGHT_SALES | WarehouseBit(0);
    Warehouses({{"001", "成品仓"}});
    m_home.WriteBytes(U("销售配置.txt"), QByteArray("0\r\r\n1\r\r\n0\r\r\n0\r\r\n0\r\r\n0\r\r\n"));
    BareBill six;
    ASSERT_TRUE(Open(six, "销售单"));
    EXPECT_EQ(six.m_bPopup, 0);
    EXPECT_EQ(six.m_bCredit, 0);
    EXPECT_FALSE(six.IsShown(IDC_SALES_ADVANCE));
    EXPECT_FALSE(six.IsEnabled(IDC_SALES_REDUCE));
    EXPECT_FALSE(six.IsEnabled(IDC_SALES_AUTOOUT));
    QFile::remove(m_home.File(U("销售配置.txt")));
    BareBill none;
    ASSERT_TRUE(Open(none, "销售单"));
    EXPECT_TRUE(none.IsEnabled(IDC_SALES_REDUCE));
}

TEST_F(SalesOpenTest, ScreenOpensPicksAndReturns)
{
    m_home.WriteBytes(U("产品类别.txt"), Gbk::Encode(U("全部\r\n 成品仓\r\n  沙发\r\n")));
    Insert({{"产品类别", U("成品仓沙发")}, {"产品名称", U("布艺沙发")}, {"零售价", 3880.0}, {"序号", 1}});
    Insert({{"产品类别", U("成品仓柜类")}, {"产品名称", U("书柜")}, {"零售价", 1280.0}, {"序号", 2}});
    CSalesDlg dlg;
    dlg.m_strMode = U("销售单");
    dlg.OnInitDialog();
    ASSERT_TRUE(dlg.m_bOpened);
    EXPECT_EQ(EditOf(dlg, 1009)->text(), dlg.m_strBillCode);
    EXPECT_EQ(EditOf(dlg, 1013)->text(), U("张三"));
    ASSERT_NE(dlg.m_hTreeRoot, nullptr);
    EXPECT_EQ(dlg.m_hTreeRoot->text(0), U("全部"));
    EXPECT_EQ(dlg.m_cat.m_nRows, 3);
    EXPECT_TRUE(qobject_cast<QCheckBox*>(dlg.GetDlgItem(1201))->isChecked());

    // a pick with 弹出对话框: the line card runs from the event loop
    int cards = 0;
    CLineItemDlg::SetModalHook([&](CLineItemDlg& card) {
        ++cards;
        EXPECT_EQ(card.m_strName, U("书柜"));
        return int(IDOK);
    });
    dlg.m_gridCatalogue->SetFocusCell(2, 3);
    EXPECT_EQ(cards, 0);
    QApplication::processEvents();
    EXPECT_EQ(cards, 1);
    ASSERT_EQ(dlg.m_nBillRows, 2);
    EXPECT_EQ(dlg.BillCell(1, SalesField::Name), U("书柜"));
    EXPECT_EQ(EditOf(dlg, 1023)->text(), U(""));

    // the tree filters the catalogue
    dlg.m_tree->setCurrentItem(dlg.m_hTreeRoot->child(0)->child(0));
    EXPECT_EQ(dlg.m_cat.m_strCategory, U("成品仓沙发"));
    EXPECT_EQ(dlg.m_cat.m_nRows, 2);

    // 返回 with a line is refused until the kinds' saves exist; without lines the header is
    // given back and the settings are written
    m_messages.clear();
    dlg.OnCancel();
    EXPECT_EQ(m_messages.size(), 1);
    EXPECT_FALSE(QFile::exists(m_home.File(U("销售配置.txt"))));
    dlg.m_gridBill->ChooseRow(1, 1);
    dlg.OnDelete();
    EXPECT_FALSE(dlg.GetDlgItem(4)->isEnabled());
    dlg.OnCancel();
    EXPECT_EQ(Db().QueryValue(U("SELECT 备注 FROM 销货单 WHERE 销货单编码=?"), {dlg.m_strBillCode.toLongLong()}).toString(),
              U("无效"));
    EXPECT_EQ(m_home.ReadBytes(U("销售配置.txt")).size(), 7 * 4);
}

TEST_F(SalesOpenTest, OrderScreenRelabelsAndBankChoiceRuns)
{
    CSalesDlg parts;
    parts.m_strMode = U("配件单");
    parts.OnInitDialog();
    ASSERT_TRUE(parts.m_bOpened);
    EXPECT_EQ(parts.windowTitle(), U("配件单"));
    EXPECT_TRUE(parts.GetDlgItem(1075)->isHidden());
    EXPECT_FALSE(parts.GetDlgItem(1146)->isHidden());
    EXPECT_EQ(parts.m_gridBill->GetHeaderCols(), 8);

    theApp.m_strBankName[0] = U("建行");
    CSelectBankDlg::SetModalHook([](CSelectBankDlg& d) {
        d.Radio(0)->setChecked(true);
        return int(IDOK);
    });
    CSalesDlg sales;
    sales.m_strMode = U("销售单");
    sales.OnInitDialog();
    auto* bank = qobject_cast<QCheckBox*>(sales.GetDlgItem(1098));
    bank->click();
    EXPECT_EQ(bank->text(), U("建行"));
    EXPECT_FALSE(sales.GetDlgItem(1095)->isEnabled());
    EXPECT_EQ(theApp.m_strLastBankName, U("建行"));

    // adding goods: the passed code, no 继续
    CSalesDlg edit;
    edit.m_strMode = U("销售单");
    edit.m_strEditCode = sales.m_strBillCode;
    edit.OnInitDialog();
    EXPECT_EQ(EditOf(edit, 1009)->text(), sales.m_strBillCode);
    EXPECT_TRUE(edit.GetDlgItem(6)->isHidden());
}

TEST_F(SalesOpenTest, CategoryEditHoldsTheNetworkLock)
{
    Db().Execute(U("INSERT INTO 用户密码 (用户名, 备注) VALUES (?, '在线'), (?, '在线')"), {U("张三"), U("李四")});
    theApp.m_bNetwork = 1;
    CSalesDlg dlg;
    dlg.m_strMode = U("销售单");
    dlg.OnInitDialog();
    QString during;
    CTreeTextEditDlg::SetModalHook([&](CTreeTextEditDlg&) {
        during = Db().QueryValue(U("SELECT 备注 FROM 用户密码 WHERE 用户名=?"), {U("张三")}).toString();
        return int(IDCANCEL);
    });
    dlg.OnEditCategories();
    EXPECT_EQ(during, U("编辑类别"));
    EXPECT_EQ(Db().QueryValue(U("SELECT 备注 FROM 用户密码 WHERE 用户名=?"), {U("张三")}).toString(), U("在线"));

    Db().Execute(U("UPDATE 用户密码 SET 备注='编辑类别' WHERE 用户名=?"), {U("李四")});
    during.clear();
    dlg.OnEditCategories();
    EXPECT_TRUE(during.isEmpty());
    EXPECT_EQ(m_messages.last(), U("李四正在编辑类别！请稍后再试！"));
    theApp.m_bNetwork = 0;
}

// Under a virtual X server: VENDARON_SCREENSHOT names the picture of a sales bill with two
// lines; the decoration order's picture (door-size rows) goes beside it with "-装修单".
TEST_F(SalesOpenTest, DISABLED_SavesPicturesOfTheScreen)
{
    const QString png = QString::fromLocal8Bit(qgetenv("VENDARON_SCREENSHOT"));
    ASSERT_FALSE(png.isEmpty()) << "VENDARON_SCREENSHOT names the picture file";
    Warehouses({{"001", "成品仓"}, {"002", "门窗仓"}});
    m_home.WriteBytes(U("产品类别.txt"), Gbk::Encode(U("全部类别\r\n 成品仓\r\n  沙发\r\n  柜类\r\n 门窗仓\r\n  套线\r\n")));
    const struct {
        const char* category;
        const char* name;
        const char* model;
        double price;
    } rows[] = {
        {"成品仓沙发", "布艺沙发", "三人位", 3880}, {"成品仓沙发", "真皮沙发", "转角", 8800},
        {"成品仓柜类", "三门衣柜", "180*60", 2680}, {"成品仓柜类", "书柜", "120*35", 1280},
        {"门窗仓套线", "套线-门-单包(左)", "80×20", 360}, {"门窗仓套线", "门-单包", "90", 420},
    };
    int order = 1;
    for (const auto& r : rows)
        Insert({{"产品类别", U(r.category)}, {"产品名称", U(r.name)}, {"规格型号", U(r.model)}, {"零售价", r.price},
                {"单位", U("件")}, {"仓库数", 5.0}, {"仓库代号", U(order <= 4 ? "001" : "002")}, {"序号", order++}});
    auto wait = [](int ms) {
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
    };
    auto shoot = [&](const char* mode, const QStringList& picks, const QString& file) {
        CSalesDlg dlg;
        dlg.m_strMode = U(mode);
        dlg.OnInitDialog();
        ASSERT_TRUE(dlg.m_bOpened);
        dlg.m_bPopup = 0;
        dlg.UpdateData(false);
        dlg.show();
        for (int i = 0; i < dlg.m_hTreeRoot->childCount(); ++i)
            dlg.m_hTreeRoot->child(i)->setExpanded(true);
        for (const QString& name : picks)
            for (int r = 1; r < dlg.m_cat.m_nRows; ++r)
                if (dlg.m_cat.CellText(r, PF_NAME) == name)
                    dlg.m_gridCatalogue->SetFocusCell(r, 3);
        dlg.m_strOtherIncomeText = U("0");
        dlg.RecalcTotals();
        wait(500);
        {
            const QImage shot = dlg.grab().toImage();
            EXPECT_TRUE(OnScreen::ShowsItsLists(shot, &dlg)) << "the screen's lists are drawn";
            ASSERT_TRUE(shot.save(file));
        }
        dlg.m_gridBill->ChooseRow(0, 1);
        dlg.m_gridDoorSize->ChooseRow(0, 1);
    };
    shoot("销售单", {U("布艺沙发"), U("书柜")}, png);
    QString second = png;
    second.insert(second.lastIndexOf(QLatin1Char('.')), U("-装修单"));
    shoot("装修单", {U("套线-门-单包(左)"), U("门-单包")}, second);
}

TEST_F(SalesOpenTest, SplitterBarsMoveThePanesAndPicturesShow)
{
    QImage red(8, 8, QImage::Format_RGB32);
    red.fill(Qt::red);
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        red.save(&buffer, "PNG");
    }
    Insert({{"产品名称", U("带图")}, {"图片", png}, {"序号", 1}});
    Insert({{"产品名称", U("无图")}, {"序号", 2}});
    CSalesDlg dlg;
    dlg.m_strMode = U("销售单");
    dlg.OnInitDialog();
    ASSERT_TRUE(dlg.m_bOpened);
    const QRect tree = dlg.m_tree->geometry();
    const QRect cat = dlg.m_gridCatalogue->geometry();
    const QRect bill = dlg.m_gridBill->geometry();
    dlg.OnVertBarMoved(50);
    EXPECT_EQ(dlg.m_tree->geometry().width(), tree.width() + 50);
    EXPECT_EQ(dlg.m_gridCatalogue->geometry().width(), cat.width() - 50);
    EXPECT_EQ(dlg.m_gridBill->geometry().width(), bill.width() - 50);
    EXPECT_EQ(dlg.m_gridBill->geometry().right(), bill.right());
    dlg.OnHorzBarMoved(30);
    EXPECT_EQ(dlg.m_gridCatalogue->geometry().height(), cat.height() + 30);
    EXPECT_EQ(dlg.m_gridBill->geometry().top(), bill.top() + 30);

    // a product's picture replaces the logo; a product without one brings the logo back
    dlg.m_bPopup = 0;
    dlg.UpdateData(false);
    dlg.PickCatalogueRow(1);
    EXPECT_TRUE(CSalesBill::s_bProductPicture);
    EXPECT_EQ(dlg.m_picture.pixelColor(0, 0), QColor(Qt::red));
    dlg.PickCatalogueRow(2);
    EXPECT_FALSE(CSalesBill::s_bProductPicture);
    EXPECT_NE(dlg.m_picture.pixelColor(0, 0), QColor(Qt::red));
    EXPECT_EQ(dlg.m_nBillRows, 3);
}

// 查找 and typing pressed while the catalogue's whole list is still read beside the window do
// not wait for it: the window's thread returns while that read is held up, the find reads its
// own search beside the window, and a narrowing typed meanwhile narrows the whole list once
// it is there. 增加新名称 likewise (the list is read again and holds the new product).
TEST_F(SalesOpenTest, CommandsGivenWhileTheCatalogueIsReadDoNotWaitForIt)
{
    // more products than the first screen shows
    for (int i = 1; i <= 120; ++i)
        Insert({{"产品类别", U("成品仓")}, {"产品名称", (i % 2 ? U("沙发%1") : U("书柜%1")).arg(i)}, {"序号", i}});
    const auto names = [](CSalesDlg& dlg) {
        QStringList out;
        for (int r = 1; r < dlg.m_cat.m_nRows; ++r)
            out << dlg.m_cat.CellText(r, U("产品名称"));
        return out;
    };
    const auto fillEnds = [](CSalesDlg& dlg) {
        for (int turn = 0; turn < 20000 && dlg.m_cat.IsFilling(); ++turn)
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        return !dlg.m_cat.IsFilling();
    };
    QStringList odd, evenTwelve;
    for (int i = 1; i <= 120; ++i) {
        if (i % 2)
            odd << U("沙发%1").arg(i);
        if (i % 2 == 0 && QString::number(i).startsWith(U("12")))
            evenTwelve << U("书柜%1").arg(i);
    }

    // 查找
    {
        CSalesDlg dlg;
        dlg.m_strMode = U("销售单");
        dlg.OnInitDialog();
        ASSERT_TRUE(dlg.m_bOpened);
        ASSERT_TRUE(dlg.m_cat.IsFilling());
        CReadsHeld held(Db(), U("产品"));
        QApplication::processEvents(); // the whole list's read starts, and waits
        EditOf(dlg, 1023)->setText(U("沙发"));
        qobject_cast<QPushButton*>(dlg.GetDlgItem(1025))->click();
        EXPECT_EQ(names(dlg).size(), 40); // the first screen's matches at once
        held.Release();
        ASSERT_TRUE(fillEnds(dlg));
        EXPECT_EQ(names(dlg), odd);
        EXPECT_EQ(dlg.m_cat.ChosenRow(), 0); // the products found: none chosen
    }
    // typing narrows the rows shown now and the whole list when it is there
    {
        CSalesDlg dlg;
        dlg.m_strMode = U("销售单");
        dlg.OnInitDialog();
        dlg.m_bPopup = 0;
        qobject_cast<QCheckBox*>(dlg.GetDlgItem(1201))->setChecked(false);
        CReadsHeld held(Db(), U("产品"));
        QApplication::processEvents();
        EditOf(dlg, 1023)->setText(U("书"));
        emit EditOf(dlg, 1023)->textEdited(U("书"));
        EXPECT_EQ(names(dlg).size(), 40);
        EditOf(dlg, 1023)->setText(U("书柜12"));
        emit EditOf(dlg, 1023)->textEdited(U("书柜12"));
        EXPECT_EQ(names(dlg), QStringList{U("书柜12")}); // of the first screen
        held.Release();
        ASSERT_TRUE(fillEnds(dlg));
        EXPECT_EQ(names(dlg), evenTwelve);
    }
    // 增加新名称 while the list is read: the product is stored, its line added, and the list
    // read again holds it
    {
        CSalesDlg dlg;
        dlg.m_strMode = U("销售单");
        dlg.OnInitDialog();
        QApplication::processEvents();
        ASSERT_TRUE(dlg.m_cat.IsFilling());
        dlg.m_cat.m_strCategory = U("成品仓");
        dlg.m_pfnRunProductEditor = [](CProductDetailData& d) {
            d.m_strName = U("沙发凳");
            d.m_strUnit = U("张");
            return true;
        };
        ASSERT_TRUE(dlg.OnNewProduct());
        ASSERT_EQ(dlg.m_nBillRows, 2);
        EXPECT_EQ(dlg.BillCell(1, SalesField::Name), U("沙发凳"));
        ASSERT_TRUE(fillEnds(dlg));
        EXPECT_EQ(names(dlg).size(), 121);
        EXPECT_TRUE(names(dlg).contains(U("沙发凳")));
    }
}

// Typing into the search box over a long catalogue that is complete: the window's thread
// returns at once with the first rows' narrowing (the catalogue's read again held up meanwhile),
// a pick given then adds its line, and the whole narrowing follows.
TEST_F(SalesOpenTest, TypingOverALongCatalogueNarrowsBesideTheWindow)
{
    for (int i = 1; i <= 120; ++i)
        Insert({{"产品类别", U("成品仓")}, {"产品名称", (i % 2 ? U("沙发%1") : U("书柜%1")).arg(i)}, {"序号", i}});
    const auto names = [](CSalesDlg& dlg) {
        QStringList out;
        for (int r = 1; r < dlg.m_cat.m_nRows; ++r)
            out << dlg.m_cat.CellText(r, U("产品名称"));
        return out;
    };
    const auto fillEnds = [](CSalesDlg& dlg) {
        for (int turn = 0; turn < 20000 && dlg.m_cat.IsFilling(); ++turn)
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        return !dlg.m_cat.IsFilling();
    };
    CSalesDlg dlg;
    dlg.m_strMode = U("销售单");
    dlg.OnInitDialog();
    dlg.m_bPopup = 0;
    qobject_cast<QCheckBox*>(dlg.GetDlgItem(1201))->setChecked(false);
    ASSERT_TRUE(fillEnds(dlg));
    ASSERT_EQ(names(dlg).size(), 120);
    dlg.m_cat.m_nNarrowAtOnceRows = 0; // this list stands for a long one
    {
        CReadsHeld held(Db(), U("产品"));
        EditOf(dlg, 1023)->setText(U("书"));
        emit EditOf(dlg, 1023)->textEdited(U("书"));
        EditOf(dlg, 1023)->setText(U("书柜12"));
        emit EditOf(dlg, 1023)->textEdited(U("书柜12"));
        EXPECT_EQ(names(dlg), QStringList{U("书柜12")}); // of the first rows, at once
        EXPECT_TRUE(dlg.m_cat.IsFilling());
        dlg.m_gridCatalogue->SetFocusCell(1, 3);
        ASSERT_EQ(dlg.m_nBillRows, 2);
        EXPECT_EQ(dlg.BillCell(1, SalesField::Name), U("书柜12"));
        held.Release();
    }
    ASSERT_TRUE(fillEnds(dlg));
    EXPECT_EQ(names(dlg), (QStringList{U("书柜12"), U("书柜120")}));
    // the product picked on the first rows shows chosen where it now stands
    EXPECT_EQ(dlg.m_cat.ChosenRow(), 1);
    EXPECT_TRUE(dlg.m_gridCatalogue->View()->selectionModel()->isRowSelected(0));
}

// The middle-unit notes a fill finds changed show at once and are written beside the window:
// while another connection holds the product's row the fill returns and a pick is served; the
// note is stored once the row is free.
TEST_F(SalesOpenTest, MiddleUnitNotesAreWrittenBesideTheWindow)
{
    const QString boxed = Insert({{"产品类别", U("成品仓")}, {"产品名称", U("螺丝")}, {"中间单位", U("箱")},
                                  {"系数2", 10}, {"库存数", 125.0}, {"备注", U("3箱,急")}, {"序号", 1}});
    Insert({{"产品类别", U("成品仓")}, {"产品名称", U("书柜")}, {"序号", 2}});
    const auto stored = [&] {
        return Db().QueryValue(U("SELECT 备注 FROM 产品 WHERE 产品编码=?"), {boxed.toLongLong()}).toString();
    };
    const auto storedBecomes = [&](const QString& note) {
        QElapsedTimer clock;
        clock.start();
        while (stored() != note && clock.elapsed() < 30000)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        return stored() == note;
    };
    CSalesDlg dlg;
    dlg.m_strMode = U("销售单");
    dlg.OnInitDialog();
    dlg.m_bPopup = 0;
    qobject_cast<QCheckBox*>(dlg.GetDlgItem(1201))->setChecked(false);
    EXPECT_TRUE(storedBecomes(U("12箱,急")));

    // stale again; the product's row held by another connection while the list is filled
    Db().Execute(U("UPDATE 产品 SET 备注='1箱,急' WHERE 产品编码=?"), {boxed.toLongLong()});
    const int wait = DbLockWaitMs();
    DbSetLockWaitMs(30000);
    auto other = std::make_unique<CDbConnection>();
    other->Open(Db().Path());
    auto holding = std::make_unique<CUnitOfWork>(*other);
    other->Execute(U("UPDATE 产品 SET 零售价=1 WHERE 产品编码=?"), {boxed.toLongLong()});
    QElapsedTimer clock;
    clock.start();
    dlg.FilterCategory(U("成品仓"));
    EXPECT_LT(clock.elapsed(), 10000); // not the lock's wait
    const int row = [&] {
        for (int r = 1; r < dlg.m_cat.m_nRows; ++r)
            if (dlg.m_cat.CellText(r, U("产品名称")) == U("螺丝"))
                return r;
        return 0;
    }();
    ASSERT_GT(row, 0);
    EXPECT_EQ(dlg.m_cat.CellText(row, U("备注")), U("12箱,急")); // shown at once
    EXPECT_EQ(stored(), U("1箱,急"));                           // not written yet
    dlg.m_gridCatalogue->SetFocusCell(row, 3);
    EXPECT_EQ(dlg.m_nBillRows, 2);
    holding.reset(); // the other connection lets its row go
    other->Close();
    EXPECT_TRUE(storedBecomes(U("12箱,急")));
    DbSetLockWaitMs(wait);
    EXPECT_TRUE(m_messages.isEmpty()) << qPrintable(m_messages.join(u'|'));
}
