// The stock bill screen offscreen: opening in both modes, the background product list,
// 查找, lines by click and by the line editor, header-field edits, saving on closing with
// its settings file, 继续, printing to PDF, rights, and the category tree with its lock.
#include "StockFixture.h"
#include "support/AppScreenOpeners.h"
#include "support/PdfText.h"

#include "common/ChoiceGridCtrl.h"
#include "common/PrintGlobals.h"
#include "common/PrintParamDlg.h"
#include "common/TreeCtrlEx.h"
#include "common/TreeTextEditDlg.h"
#include "core/Gbk.h"
#include "masterdata/ProductDetailDlg.h"
#include "core/CategoryLock.h"
#include "stock/ProductFillWorker.h"
#include "stock/StockInOutDlg.h"
#include "stock/StockLineDlg.h"
#include "save/StockModel.h"
#include "support/OnScreen.h"

#include <QCheckBox>
#include <QImage>
#include <QComboBox>
#include <QEventLoop>
#include <QTimer>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QProcess>
#include <QRadioButton>
#include <QStandardPaths>
#include <QTreeWidgetItem>

using namespace StockModel;

namespace {

// Drives CStockInOutDlg without user input by calling its handlers and reading its grids, edits
// and database rows. Open() sets the mode, initialises the dialog and waits for the background
// product list, after which a test picks products, edits lines and ends with OnCancel or
// OnContinue, which save the bill. Child dialogs are replaced by static hooks that fill them in
// and return a result, and message boxes are answered with m_nAnswer and recorded in m_messages.
// Hooks and application globals outlive a dialog, so TearDown resets those it knows of.
class StockScreenTest : public StockFixture {
protected:
    void SetUp() override
    {
        StockFixture::SetUp();
        m_nAnswer = IDYES;
        // The category file has to exist before a screen opens, since its tree is built from it.
        // Depth is given by leading spaces: W1 and W2 lie under 全部, with one category below each.
        m_home.WriteBytes(U("产品类别.txt"), Gbk::Encode(U("全部\r\n W1\r\n  柜类\r\n W2\r\n  沙发\r\n")));
        // The base unit is 个 and 系数2 makes one 箱 equal 100 of them, which the unit conversion test
        // relies on. 拼音码 holds a text found in no other product, for the searches.
        chair = Insert({{"产品名称", U("椅子")}, {"产品类别", U("W1柜类")}, {"拼音码", U("yzqx")},
                        {"单位", U("个")}, {"最大单位", U("箱")}, {"系数1", 10}, {"系数2", 100},
                        {"仓库代号", U("001")}, {"序号", 1}, {"仓库数", 500}, {"库存数", 500},
                        {"产品编号", U("N1,N2")}, {"最后进价", 12}, {"成本价", 9}});
        sofa = Insert({{"产品名称", U("沙发")}, {"产品类别", U("W2沙发")}, {"规格型号", U("三人位")},
                       {"单位", U("套")}, {"仓库代号", U("002")}, {"序号", 2}, {"仓库数", 5}, {"库存数", 5}});
    }
    void TearDown() override
    {
        // The hooks are static, so one left set would answer the dialogs of the next test, with
        // references to locals that no longer exist.
        CStockLineDlg::SetModalHook({});
        CProductDetailDlg::SetModalHook({});
        CTreeTextEditDlg::SetModalHook({});
        CPrintParamDlg::SetModalHook({});
        SetPrinterDialogHook({});
        g_hPrintDC.reset();
        theApp.m_bNetwork = 0;
        StockFixture::TearDown();
    }
    std::unique_ptr<CStockInOutDlg> Open(int mode)
    {
        auto dlg = std::make_unique<CStockInOutDlg>();
        // The mode must be set before OnInitDialog, because captions, title and header depend on
        // it.
        dlg->m_nMode = mode;
        dlg->OnInitDialog();
        // Waits for the background fill, so callers see the whole product list and not just the
        // rows that happen to have arrived.
        dlg->FinishFill();
        return dlg;
    }
    // Starts at row 1 because row 0 holds the column titles.
    static QStringList Names(CStockInOutDlg& dlg)
    {
        QStringList names;
        for (int r = 1; r < dlg.m_ProductGrid->GetRows(); ++r)
            names << dlg.ProductCell(r, U("产品名称"));
        return names;
    }
    // Captions sit in different kinds of widget, so each kind is tried in turn. qobject_cast of a
    // null pointer gives null, so a missing control also ends in an empty text.
    static QString Text(CStockInOutDlg& dlg, int id)
    {
        QWidget* w = dlg.GetDlgItem(id);
        if (auto* l = qobject_cast<QLabel*>(w))
            return l->text();
        if (auto* b = qobject_cast<QCheckBox*>(w))
            return b->text();
        if (auto* g = qobject_cast<QGroupBox*>(w))
            return g->title();
        return {};
    }
    qlonglong chair = 0, sofa = 0;
    AppScreenOpeners m_openers; // the product card of 新产品
};

TEST_F(StockScreenTest, OpensAStockOutBillWithItsCaptionsListAndHeader)
{
    auto dlg = Open(2);
    EXPECT_EQ(dlg->windowTitle(), U("出库"));
    EXPECT_EQ(Text(*dlg, 1045), U("出库单编号:"));
    EXPECT_EQ(Text(*dlg, 1022), U("出库单"));
    EXPECT_EQ(Text(*dlg, 1102), U("出库日期:"));
    EXPECT_EQ(Text(*dlg, 1096), U("库存数减少"));
    EXPECT_TRUE(dlg->m_boxStockChanges->isChecked());
    EXPECT_EQ(Names(*dlg), (QStringList{U("椅子"), U("沙发")}));
    EXPECT_EQ(dlg->m_pProductGrid->GetChosenRow(), -1) << "a list filled chooses no product";
    // Line fields are not grid columns by number; fieldCol translates a field into the column
    // where it is shown.
    const int reasonCol = dlg->m_lineLayout.fieldCol[SL_REASON];
    EXPECT_EQ(dlg->m_LineGrid->m_strChoices[reasonCol][1], U("出库"));
    EXPECT_EQ(dlg->m_LineGrid->m_strChoices[reasonCol][2], U("调库"));
    EXPECT_EQ(dlg->m_LineGrid->m_strChoices[dlg->m_lineLayout.fieldCol[SL_OTHER]][2], U("W1"));
    EXPECT_FALSE(dlg->m_strBillCode.isEmpty());
    // The bill code is taken when the screen opens, before there is a line, and is shown in the
    // edit at once.
    EXPECT_EQ(dlg->Edit(1100)->text(), dlg->m_strBillCode);
    EXPECT_EQ(dlg->m_strHandler, U("张三"));
    // the visible product columns
    QStringList shown;
    // Hidden columns remain in the grid with a width of zero, so the width tells which ones the
    // user sees.
    for (int c = 1; c < dlg->m_ProductGrid->GetCols(); ++c)
        if (dlg->m_ProductGrid->GetColPixels(c) > 0)
            shown << dlg->m_ProductGrid->GetCellText(0, c);
    EXPECT_EQ(shown, (QStringList{U("产品名称"), U("规格型号"), U("单位"), U("仓库数"), U("门店数"), U("产品编号"),
                                  U("颜色"), U("备注")}));

    // closing at once frees the header again for the next opening, in the other mode
    const QString key = dlg->m_strBillCode;
    dlg->OnCancel();
    EXPECT_TRUE(m_messages.isEmpty()) << m_messages.join(U("|")).toStdString();
    auto again = Open(1);
    // The unused header was given back on closing, so the next bill gets the same code although
    // its mode differs.
    EXPECT_EQ(again->m_strBillCode, key);
    EXPECT_EQ(again->windowTitle(), U("入库"));
}

TEST_F(StockScreenTest, TheBackgroundFillComesInPagesAndStopsForARefill)
{
    for (int i = 0; i < 250; ++i)
        Insert({{"产品名称", U("件") + QString::number(i)}, {"仓库代号", U("001")}, {"序号", 10 + i}});
    // The page sizes are static and shared by later tests, so they are kept here and put back at
    // the end.
    const int first = CProductFillWorker::s_nFirstPage, page = CProductFillWorker::s_nPage;
    // With 7 rows first and 50 in each later page, 252 products leave a last page that is not
    // full: 7 + 4 × 50 = 207, and 45 remain.
    CProductFillWorker::s_nFirstPage = 7;
    CProductFillWorker::s_nPage = 50;
    auto dlg = Open(1);
    // 250 products added here, two from SetUp and the title row make 253.
    EXPECT_EQ(dlg->m_ProductGrid->GetRows(), 253);
    EXPECT_EQ(dlg->ProductCell(252, U("产品名称")), U("件249"));
    // a refill during a fill: the old rows never arrive after it
    dlg->StartFill(dlg->ProductQuery({}, true));
    // Selecting W2 while the first fill is still under way starts a second one for that category.
    dlg->m_Tree->setCurrentItem(dlg->m_hRoot->child(1));
    dlg->FinishFill();
    EXPECT_EQ(Names(*dlg), QStringList{U("沙发")});
    EXPECT_EQ(dlg->m_strCategory, U("W2"));
    CProductFillWorker::s_nFirstPage = first;
    CProductFillWorker::s_nPage = page;
    dlg->OnCancel();
}

TEST_F(StockScreenTest, AFilledRowShowsTheTextsAndFormatsOfAFoundOne)
{
    // A NULL remark and a price with a fraction are the values most easily shown differently by
    // the two ways of filling a row.
    Db().Execute(U("UPDATE 产品 SET 最后进价=12.5, 备注=NULL WHERE 产品编码=?"), {chair});
    auto dlg = Open(1);
    CGridCtrl& g = *dlg->m_ProductGrid;
    ASSERT_EQ(g.GetRows(), 3);
    ASSERT_EQ(dlg->ProductCell(1, U("产品名称")), U("椅子"));
    QStringList filled, found;
    QVector<unsigned> filledFormats, foundFormats;
    // Column 0 is compared too. It holds the row number, which agrees because the chair is the
    // first product both in the full list and in the search result.
    for (int c = 0; c < g.GetCols(); ++c) {
        filled << g.GetCellText(1, c);
        filledFormats << g.GetCellFormat(1, c);
    }
    const unsigned titleFormat = g.GetCellFormat(0, 1);
    EXPECT_EQ(dlg->ProductCell(1, U("最后进价")), U("12.5"));
    EXPECT_EQ(dlg->ProductCell(2, U("规格型号")), U("三人位"));
    EXPECT_EQ(g.GetCellText(2, 0), U("2"));
    dlg->Edit(1098)->setText(U("yzqx"));
    dlg->OnFind();
    ASSERT_EQ(g.GetRows(), 2);
    for (int c = 0; c < g.GetCols(); ++c) {
        found << g.GetCellText(1, c);
        foundFormats << g.GetCellFormat(1, c);
    }
    EXPECT_EQ(filled, found);
    EXPECT_EQ(filledFormats, foundFormats);
    // Refilling the grid must also leave the title row's format alone.
    EXPECT_EQ(g.GetCellFormat(0, 1), titleFormat);
    dlg->OnCancel();
}

TEST_F(StockScreenTest, FindLooksIntoHiddenColumns)
{
    auto dlg = Open(1);
    // Only part of the 拼音码 is typed, and that column is not among the visible ones, so the search
    // covers hidden columns and matches parts of a text.
    dlg->Edit(1098)->setText(U("yzq"));
    dlg->OnFind();
    EXPECT_EQ(Names(*dlg), QStringList{U("椅子")});
    EXPECT_EQ(dlg->m_pProductGrid->GetChosenRow(), -1) << "a list filled chooses no product";
    dlg->Edit(1098)->setText(U("没有的"));
    dlg->OnFind();
    EXPECT_TRUE(Names(*dlg).isEmpty());
    EXPECT_EQ(dlg->m_pProductGrid->GetChosenRow(), -1);
    dlg->OnCancel();
}

TEST_F(StockScreenTest, FindOfALongCatalogueEndsWithEveryMatch)
{
    auto dlg = Open(1);
    CDbConnection& conn = *theApp.m_pConnection;
    for (const char* text : {"椅子", "沙发", "三人位", "没有的"}) {
        dlg->m_strFind = U(text);
        // This search gives the reference result that the stepwise one has to equal, including the
        // order of the products.
        dlg->Find(conn);
        const QStringList names = Names(*dlg);
        // a first screen of one product, every product searched beside the window
        dlg->m_strFind = U(text);
        dlg->Find(conn, 1);
        // FindStep returns true as long as there is more to do, so the empty loop runs the search
        // to its end before the lists are compared.
        while (dlg->FindStep(conn, true)) {
        }
        EXPECT_FALSE(dlg->IsFindPending()) << text;
        EXPECT_EQ(Names(*dlg), names) << text;
    }
    dlg->OnCancel();
}

TEST_F(StockScreenTest, ClicksAddLinesAndClosingSavesThem)
{
    auto dlg = Open(1);
    // With this box off, entering a product adds its line directly and no line editor opens.
    dlg->m_boxLineDialog->setChecked(false);
    dlg->OnProductCellEnter(1);
    // Entering the same product again adds a second line; it does not raise the quantity of the
    // first.
    dlg->OnProductCellEnter(1);
    dlg->OnProductCellEnter(2);
    ASSERT_EQ(dlg->LineCount(), 3);
    EXPECT_EQ(dlg->LineCell(1, SL_QTY), U("1"));
    EXPECT_EQ(dlg->LineCell(1, SL_REASON), U("入库"));
    EXPECT_EQ(dlg->LineCell(1, SL_INTERNAL), U("否"));
    EXPECT_EQ(dlg->LineCell(1, SL_PRICE), U("12"));
    EXPECT_EQ(dlg->LineCell(1, SL_WAREHOUSE), U("W1")); // the product's warehouse without a current one
    EXPECT_EQ(dlg->LineCell(3, SL_NAME), U("沙发(三人位)"));
    dlg->OnLineCellEnter(3);
    // Edit 1009 shows the number of the line entered, here 3, and OnDeleteLine then removes that
    // line.
    EXPECT_EQ(dlg->Edit(1009)->text(), U("3"));
    dlg->OnDeleteLine();
    EXPECT_EQ(dlg->LineCount(), 2);

    // 单据编号: too long, then copied into the lines; the date follows the edit
    dlg->Edit(1107)->setText(U("12345678901"));
    // Eleven characters are one more than allowed, so the text is refused and the lines keep their
    // empty number.
    dlg->OnDocNoChange();
    EXPECT_EQ(m_messages.last(), U("单据编号长度不能大于10"));
    EXPECT_TRUE(dlg->LineCell(1, SL_DOC_NO).isEmpty());
    dlg->Edit(1107)->setText(U("5"));
    dlg->OnDocNoChange();
    EXPECT_EQ(dlg->LineCell(2, SL_DOC_NO), U("5"));
    dlg->m_boxOrderNo->setChecked(true);
    dlg->OnOrderNoClicked();
    // Marking the number as an order number pads it with zeros to three digits.
    EXPECT_EQ(dlg->Edit(1107)->text(), U("005"));

    // Emptied so that the check below sees just the messages of closing, which must be the single
    // question.
    m_messages.clear();
    const QString key = dlg->m_strBillCode;
    dlg->OnCancel();
    EXPECT_EQ(m_messages, QStringList{U("确实入到“W1”吗?(库存数增加)")});
    EXPECT_EQ(Count("出入库明细"), 2);
    // Two chair lines of 1 are left after the sofa was deleted, so 500 becomes 502.
    EXPECT_DOUBLE_EQ(Num(chair, "仓库数"), 502);
    EXPECT_EQ(Db().QueryValue(U("SELECT 原编码 FROM 出入库单 WHERE 出入库单编码=?"), {key.toLongLong()}).toString(),
              key);
    // The settings file is named after the mode. Its bytes are compared whole, so the line ends
    // \r\r\n belong to the expected format.
    EXPECT_EQ(m_home.ReadBytes(U("入库配置.txt")), QByteArray("1\r\r\n0\r\r\n"));
}

TEST_F(StockScreenTest, TheLineEditorConvertsUnitsAndKeepsTheTakenBack)
{
    auto dlg = Open(2);
    // The hook runs in place of the modal editor: it sees the dialog as prepared by the screen,
    // changes the controls as a user would, and its return value is taken as the dialog's result.
    CStockLineDlg::SetModalHook([](CStockLineDlg& line) {
        EXPECT_EQ(line.windowTitle(), U("出库明细"));
        EXPECT_EQ(line.Combo(1014)->currentText(), U("W1")); // the product's warehouse
        EXPECT_EQ(line.Edit(1107)->text(), U("N1,N2"));
        line.Edit(1009)->setText(U("2"));
        line.Combo(1048)->setCurrentText(U("箱"));
        // The quantity taken back is entered in the same unit as the line, so 3 means 3 箱.
        line.Edit(1010)->setText(U("3"));
        line.Edit(1107)->setText(U("N1"));
        return int(IDOK);
    });
    dlg->PickProduct(1);
    dlg->OnLineDialog();
    ASSERT_EQ(dlg->LineCount(), 1);
    // 2 箱 × 100 = 200, written in the base unit 个; the 3 箱 taken back become 300 in the remark in
    // the same way.
    EXPECT_EQ(dlg->LineCell(1, SL_QTY), U("200"));
    EXPECT_EQ(dlg->LineCell(1, SL_UNIT), U("个"));
    EXPECT_EQ(dlg->LineCell(1, SL_REMARK), U("回收:300"));
    EXPECT_EQ(dlg->LineCell(1, SL_BALANCE), U("300"));

    // 调库 in the editor: a transfer line, the box unticked
    CStockLineDlg::SetModalHook([](CStockLineDlg& line) {
        line.m_rbTransfer->setChecked(true);
        line.OnReasonKindClicked();
        EXPECT_EQ(line.m_lblStore->text(), U("调    出"));
        line.Combo(1015)->setCurrentText(U("W2"));
        return int(IDOK);
    });
    dlg->OnLineDialog();
    EXPECT_EQ(dlg->LineCell(2, SL_REASON), U("调库"));
    EXPECT_EQ(dlg->LineCell(2, SL_INTERNAL), U("是"));
    EXPECT_EQ(dlg->LineCell(2, SL_OTHER), U("W2"));
    EXPECT_FALSE(dlg->m_boxStockChanges->isChecked());

    // 继续 saves the bill and starts the next on a new header
    dlg->m_boxStockChanges->setChecked(true);
    // Setting the box from code does not stand for a click, so the handler is called as well; it
    // turns the transfer line back into an ordinary one.
    dlg->OnStockChangesClicked();
    dlg->Edit(1107)->setText(U("X1"));
    const QString first = dlg->m_strBillCode;
    dlg->OnContinue();
    EXPECT_NE(dlg->m_strBillCode, first);
    EXPECT_EQ(dlg->LineCount(), 0);
    EXPECT_TRUE(dlg->Edit(1107)->text().isEmpty());
    // both lines are ordinary stock-out lines now: 200 and the second line's 1
    EXPECT_DOUBLE_EQ(Num(chair, "仓库数"), 299);
    EXPECT_DOUBLE_EQ(Num(chair, "门店数"), 300);
    EXPECT_DOUBLE_EQ(Num(chair, "库存数"), 599);
    dlg->OnContinue(); // no lines: nothing happens
    // One header is the saved bill and the other belongs to the new, still empty one, so the
    // second OnContinue has taken no further header.
    EXPECT_EQ(Count("出入库单"), 2);
    dlg->OnCancel();
}

TEST_F(StockScreenTest, ANewProductOnTheSpotGetsALine)
{
    auto dlg = Open(1);
    // With no category selected the handler stops with a message, before the product card is
    // opened.
    dlg->OnNewProduct();
    EXPECT_EQ(m_messages.last(), U("请选择一个类别!"));
    dlg->m_Tree->setCurrentItem(dlg->m_hRoot->child(0));
    // Selecting the category starts a refill, which has to end before the new product is added to
    // the list.
    dlg->FinishFill();
    CProductDetailDlg::SetModalHook([](CProductDetailDlg& d) {
        d.m_strName = U("书桌");
        d.m_strModel = U("120");
        d.m_strWarehouseCode = U("001");
        // UpdateData(false) copies the members into the card's controls, so that the values set
        // here are not lost if the card reads its controls again.
        d.UpdateData(false);
        return int(IDOK);
    });
    dlg->OnNewProduct();
    ASSERT_EQ(dlg->LineCount(), 1);
    EXPECT_EQ(dlg->LineCell(1, SL_NAME), U("书桌(120)"));
    // The category comes from the tree selection; the hook sets none.
    EXPECT_EQ(dlg->LineCell(1, SL_CATEGORY), U("W1"));
    const QString code = dlg->LineCell(1, SL_CODE);
    EXPECT_EQ(Db().QueryValue(U("SELECT 产品名称 FROM 产品 WHERE 产品编码=?"), {code.toLongLong()}).toString(),
              U("书桌"));
    EXPECT_TRUE(dlg->LineCell(1, SL_BALANCE).isEmpty());
    // The new product is added at the end of the list already shown.
    EXPECT_EQ(Names(*dlg).last(), U("书桌"));
    dlg->OnCancel();
}

TEST_F(StockScreenTest, ClosingAStockOutBillWritesItsSettingsAsTheyStand)
{
    auto dlg = Open(2);
    dlg->m_boxLineDialog->setChecked(false);
    dlg->OnCancel();
    // The bill has no lines and nothing is saved to stock, yet closing still writes the settings.
    EXPECT_EQ(m_home.ReadBytes(U("出库配置.txt")), QByteArray("1\r\r\n0\r\r\n"));
    auto again = Open(2);
    EXPECT_FALSE(again->m_boxLineDialog->isChecked());
    again->OnCancel();
}

TEST_F(StockScreenTest, RightsOfTheScreenAndOfItsStockBox)
{
    g_nRights = 0;
    {
        CStockInOutDlg dlg;
        dlg.m_nMode = 1;
        // Without the right, DoModal returns by itself after the message, so no hook is needed to
        // close the screen.
        EXPECT_EQ(dlg.DoModal(), IDCANCEL);
        EXPECT_EQ(m_messages, QStringList{U("无此操作权限!")});
    }
    // no warehouse right: the screen opens on an empty list
    g_nRights = 0x10;
    {
        auto none = Open(1);
        // One row means the title row alone.
        EXPECT_EQ(none->m_ProductGrid->GetRows(), 1);
        none->OnCancel();
    }
    // an operator of W1 only: his products, his category section, a box he cannot change
    g_nRights = 0x10 | 0x4000;
    auto dlg = Open(1);
    EXPECT_EQ(Names(*dlg), QStringList{U("椅子")});
    ASSERT_NE(dlg->m_hRoot, nullptr);
    EXPECT_EQ(dlg->m_hRoot->childCount(), 1);
    EXPECT_EQ(dlg->m_hRoot->child(0)->text(0), U("W1"));
    EXPECT_FALSE(dlg->m_boxStockChanges->isEnabled());
    EXPECT_TRUE(dlg->m_boxStockChanges->isChecked());
    // A disabled box can still be changed from code. The handler must then tick it again, so the
    // rule does not rest on the disabled state alone.
    dlg->m_boxStockChanges->setChecked(false);
    dlg->OnStockChangesClicked();
    EXPECT_TRUE(dlg->m_boxStockChanges->isChecked());
    dlg->OnCancel();
}

TEST_F(StockScreenTest, AForbiddenSectionAfterAnEmptyLineStaysOutOfTheOperatorsTree)
{
    // The empty line stands directly before the forbidden W2 section, and 其他 after it is allowed
    // again, so the filter has to find both ends of the section.
    m_home.WriteBytes(U("产品类别.txt"), Gbk::Encode(U("全部\r\n W1\r\n  柜类\r\n\r\n W2\r\n  沙发\r\n 其他\r\n")));
    g_nRights = 0x10 | 0x4000;
    auto dlg = Open(1);
    // The operator gets a filtered copy under his own name. W2 is gone together with its child 沙发,
    // and so is the empty line.
    const QByteArray copy = m_home.ReadBytes(U("张三产品类别.txt"));
    EXPECT_EQ(copy, Gbk::Encode(U("全部\r\n W1\r\n  柜类\r\n 其他\r\n")));
    EXPECT_EQ(dlg->m_hRoot->childCount(), 2);
    dlg->OnCancel();
    g_nRights = RIGHTS_ADMIN;
    auto admin = Open(1);
    EXPECT_EQ(admin->m_hRoot->childCount(), 3); // the administrator's tree is the file itself
    admin->OnCancel();
}

TEST_F(StockScreenTest, EditingCategoriesUnderTheLock)
{
    // The lock is kept in the user's 备注, which normally reads 在线, so both users need a row.
    Db().Execute(U("INSERT INTO 用户密码 (用户名, 备注) VALUES (?, '在线'), (?, '在线')"), {U("张三"), U("李四")});
    theApp.m_bNetwork = 1;
    auto dlg = Open(1);
    auto other = OtherWorkstation();
    QString holder;
    // The second connection plays another workstation, whose user holds the lock when the screen
    // tries to take it.
    ASSERT_TRUE(TakeCategoryLock(*other, U("李四"), &holder));
    dlg->OnEditCategory();
    EXPECT_EQ(m_messages.last(), U("李四正在编辑类别！请稍后再试！"));
    // The other user has to let go first, or the next attempt would be refused like the one
    // before.
    ReleaseCategoryLock(*other, U("李四"));

    bool held = false;
    CTreeTextEditDlg::SetModalHook([&](CTreeTextEditDlg&) {
        // Read from inside the hook because the lock is held only while the editor is open; after
        // OnEditCategory returns it is already released.
        held = Db().QueryValue(U("SELECT 备注 FROM 用户密码 WHERE 用户名=?"), {U("张三")}).toString() == U("编辑类别");
        return int(IDCANCEL);
    });
    dlg->OnEditCategory();
    EXPECT_TRUE(held);
    // Cancelling the editor also has to restore the former status, or others would stay locked
    // out.
    EXPECT_EQ(Db().QueryValue(U("SELECT 备注 FROM 用户密码 WHERE 用户名=?"), {U("张三")}).toString(), U("在线"));
    other->Close();
    dlg->OnCancel();
}

TEST_F(StockScreenTest, PrintsTheBillToPdf)
{
    Db().Execute(U("INSERT INTO 出入库单 (出入库单编码, 备注) VALUES (41, '已用')"));
    // The row above was inserted with a key of its own choosing, so the key counter has to be
    // told; the next header is then 42 and the printed number can be foreseen.
    Db().AfterExplicitKey(U("出入库单"), U("出入库单编码"));
    m_home.WriteBytes(U("Info.txt"), Gbk::Encode(U("木作进销存管理系统\r\n")));
    auto dlg = Open(2);
    ASSERT_EQ(dlg->m_strBillCode, U("42"));
    dlg->m_boxLineDialog->setChecked(false);
    dlg->OnProductCellEnter(1);
    EXPECT_EQ(dlg->PrintTitle(theApp.m_strDataDir), U("木作出库单"));
    // The number is padded to six digits, so 42 prints as 000042.
    EXPECT_EQ(dlg->PrintText1(), U("仓库:W1 No:000042"));
    EXPECT_EQ(dlg->PrintText2(theApp.m_strDataDir), U("   制表人：张三             批准人：          经手人："));
    const QString pdf = m_home.File(U("出库单.pdf"));
    CPrintParamDlg::SetModalHook([](CPrintParamDlg&) { return int(IDOK); });
    // Stands in for the printer dialog: it sends the output to a PDF file and returns true so that
    // printing goes on.
    SetPrinterDialogHook([pdf](QPrinter& printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        return true;
    });
    dlg->OnPrint();
    // An assertion, because reading the text below makes no sense without the file.
    ASSERT_TRUE(QFile::exists(pdf));
    {
        const QString text = TestFiles::PdfText(pdf, true);
        EXPECT_TRUE(text.contains(U("出库单"))) << text.toStdString();
        // (the digits of that line come out of the PDF's Latin font without a text map, so
        // the number itself is checked on the text handed to the printer above)
        EXPECT_TRUE(text.contains(U("No:"))) << text.toStdString();
    }
    m_nAnswer = IDNO; // the save question declined: the screen stays open
    dlg->OnCancel();
    EXPECT_TRUE(dlg->IsOpen());
}

TEST_F(StockScreenTest, TheStockInFormOfOstrelCarriesTheFirmsTelephone)
{
    theApp.m_strCompany = U("山东Ostrel家具有限公司");
    // The number on the form is read from this file in the data directory, and the expected text
    // ends with exactly its line.
    m_home.WriteBytes(U("Ostrel电话.txt"), "0531-1234567\r\n");
    auto dlg = Open(1);
    EXPECT_EQ(dlg->PrintText2(theApp.m_strDataDir), U("采购：         财务：         制表人:张三        电话：0531-1234567"));
    // The company name belongs to the shared application object and TearDown does not reset it, so
    // it is emptied here for the tests that follow.
    theApp.m_strCompany.clear();
    dlg->OnCancel();
}

// GoogleTest skips tests whose name starts with DISABLED_ unless asked to run them; this one also
// needs the environment variable that names the picture.
TEST_F(StockScreenTest, DISABLED_SavesAPictureOfTheStockOutScreen)
{
    const QString png = QString::fromLocal8Bit(qgetenv("VENDARON_SCREENSHOT"));
    ASSERT_FALSE(png.isEmpty()) << "VENDARON_SCREENSHOT names the picture file";
    auto dlg = Open(2);
    dlg->show();
    dlg->m_boxLineDialog->setChecked(false);
    dlg->OnProductCellEnter(1);
    dlg->OnProductCellEnter(2);
    QEventLoop loop;
    // Half a second in a running event loop lets pending paint and layout events be handled before
    // the window is grabbed.
    QTimer::singleShot(500, &loop, &QEventLoop::quit);
    loop.exec();
    {
        const QImage shot = dlg->grab().toImage();
        EXPECT_TRUE(OnScreen::ShowsItsLists(shot, dlg.get())) << "the screen's lists are drawn";
        ASSERT_TRUE(shot.save(png));
    }
    // Answering No keeps the two lines from being saved.
    m_nAnswer = IDNO;
    dlg->OnCancel();
}

// The line editor's own rules.
TEST_F(StockScreenTest, LineEditorPiecesChecksAndPreselection)
{
    // The editor is used here without the stock screen, so the fields the screen would fill are
    // set by hand before OnInitDialog reads them.
    CStockLineDlg line;
    line.m_nMode = 1;
    line.m_strUnitBase = line.m_strUnit = U("个");
    line.m_strProductStore = U("009");
    line.OnInitDialog();
    EXPECT_EQ(line.Combo(1014)->currentText(), U("门店")); // no such warehouse, no current one
    // Base unit and current unit are the same, so the list offers it once.
    EXPECT_EQ(line.Combo(1048)->count(), 1);
    EXPECT_EQ(line.Edit(1009)->text(), U("1"));
    line.Edit(1254)->setText(U("3+2.5+4"));
    // Three parts are counted and added up: 3 + 2.5 + 4 = 9.5. The count, the sum with six
    // decimals and the remark are each written to their own edit.
    line.OnPiecesChange();
    EXPECT_EQ(line.Edit(1255)->text(), U("3"));
    EXPECT_EQ(line.Edit(1009)->text(), U("9.500000"));
    EXPECT_EQ(line.Edit(1066)->text(), U("3件：3+2.5+4"));
    line.Edit(1254)->setText(U("3++4"));
    line.OnPiecesChange();
    EXPECT_EQ(m_messages.last(), U("+4有非法数字！"));
    // A list with a mistake leaves the last good quantity in place.
    EXPECT_EQ(line.Edit(1009)->text(), U("9.500000"));

    theApp.m_strWarehouseCode = U("002");
    EXPECT_EQ(StockStorePreselection(U("009")), U("W2"));
    EXPECT_EQ(StockStorePreselection(U("001")), U("W1"));

    // Each text is one character over its limit of 10 or 50.
    const QString x11 = QString(11, QLatin1Char('x')), x51 = QString(51, QLatin1Char('x'));
    struct Case {
        int field;
        QString text;
        const char* message;
    } cases[] = {
        {0, x11, "货位号长度不能大于10！"}, {1, x51, "类别长度不能大于50！"},  {2, x51, "名称长度不能大于50！"},
        {3, U("箱子箱子"), "单位长度不能大于6！"}, {4, x51, "理由长度不能大于50！"},
        {5, QString(21, QLatin1Char('x')), "备注长度不能大于20！"},
        {6, QString(251, QLatin1Char('x')), "产品编号长度不能大于250！"},
    };
    for (const Case& k : cases) {
        // Seven empty texts with just one filled in, so the message can only come from the field
        // under test.
        QString f[7];
        f[k.field] = k.text;
        EXPECT_EQ(CheckStockLine(f[0], f[1], f[2], f[3], f[4], f[5], f[6]), U(k.message));
    }
    // Limits count two for a Chinese character: ten of them just reach the remark's 20 and pass,
    // while the four characters 箱子箱子 above count as 8 and exceed the unit's 6.
    EXPECT_TRUE(CheckStockLine({}, {}, {}, U("个"), {}, QString(10, QChar(0x6905)), {}).isEmpty());
}

} // namespace
