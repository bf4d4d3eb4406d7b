// The cost screen driven through its controls: rights at opening, 计算 and its print, a part
// chosen in 产品构成, 另存为 and 用记事本编辑.
#include "CostFixture.h"

#include "common/ChoiceGridCtrl.h"
#include "common/PrintGlobals.h"
#include "common/PrintParamDlg.h"
#include "common/Spreadsheet.h"
#include "masterdata/ProductDetailDlg.h"
#include "support/AppScreenOpeners.h"
#include "support/PdfText.h"
#include "workshop/CostProductList.h"
#include "workshop/ProductCostDlg.h"
#include "support/OnScreen.h"
#include "support/WindowThreadCpu.h"

#include <QCoreApplication>
#include <QImage>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QThread>
#include <QTreeWidget>

namespace {

// Drives the cost screen by setting its members, calling its command handlers and reading its
// grids, trees and files. SetUp stores a category tree, one composed product with its cost record,
// and the prices behind the expected totals. Dialogs that would wait for a user are answered by
// static hooks, which TearDown clears again. A test sets the mode before OnInitDialog, which opens
// the screen on a product, and calls commands after that. Product lists may still be read beside
// the window when a command returns, so tests wait for them before looking at the rows.
class CostScreenTest : public CostFixture {
protected:
    void SetUp() override
    {
        // The base comes first, since the files and prices below go into the home folder and
        // database of the fixture.
        CostFixture::SetUp();
        // The number of leading blanks gives the level, so 面料 and 木架 lie under 原材料.
        WriteFile(U("产品类别.txt"), U("全部\r\n 成品沙发\r\n 原材料\r\n  面料\r\n  木架\r\n"));
        // 木条 is indented below 木架[2] and so is a part of it: 6 for each 木架.
        WriteFile(U("成本核算/沙发[1].txt"), U("沙发[1]\r\n面料\r\n 布料[3]:2\r\n木架\r\n 木架[2]:1\r\n  木条[4]:6"));
        // The first figure is the labour cost, shown as 3. The four sum to 4.5, which the cost
        // price adds to the material.
        WriteCostRecord(m_home.File(U("成本核算/沙发[1].dat")), {3, 1, 0.5, 0});
        Db().Execute(U("UPDATE 产品 SET 零售价=10 WHERE 产品编码=3"));
        Db().Execute(U("UPDATE 产品 SET 零售价=30 WHERE 产品编码=2"));
        Db().Execute(U("UPDATE 产品 SET 零售价=1.5 WHERE 产品编码=4"));
    }
    void TearDown() override
    {
        // The hooks are static and may capture a test object, so one left set would be called by a
        // later test after that object is gone.
        CProductCostDlg::SetChooseFileHook({});
        CProductDetailDlg::SetModalHook({});
        CPrintParamDlg::SetModalHook({});
        SetPrinterDialogHook({});
        // The print settings are globals; cleared, they cannot carry over into the next test that
        // prints.
        std::fill(std::begin(g_nPrintColumn), std::end(g_nPrintColumn), 0);
        g_hPrintDC.reset();
        // Set by the notepad test; left in place it would name a script in that test's folder.
        qunsetenv("VISUAL");
        CostFixture::TearDown();
    }
    // Does nothing unless the variable names a file to write. Callers share that one name, so a
    // later picture replaces an earlier one.
    static void KeepPicture(QWidget& dlg)
    {
        if (!qEnvironmentVariableIsSet("VENDARON_KEEP_PNG"))
            return;
        dlg.show();
        // Lets the pending layout and paint events run, so that the picture shows a finished
        // window.
        QCoreApplication::processEvents();
        const QImage shot = dlg.grab().toImage();
        EXPECT_TRUE(OnScreen::ShowsItsLists(shot, &dlg));
        EXPECT_TRUE(shot.save(qEnvironmentVariable("VENDARON_KEEP_PNG"), "PNG"));
    }
    QString Cell(CChoiceGridCtrl* grid, int row, int col) { return grid->GetCellText(row, col).trimmed(); }
    AppScreenOpeners m_openers; // the product card
};

} // namespace

TEST_F(CostScreenTest, OpensOnlyWithTheCostingRight)
{
    for (int rights : {RIGHT_DISPATCH, RIGHT_COSTING, RIGHTS_ADMIN}) {
        SCOPED_TRACE(rights);
        // Messages add up over the rounds, so they are emptied before each right is tried.
        m_messages.clear();
        g_nRights = rights;
        CProductCostDlg dlg;
        dlg.m_strMode = U("成本核算");
        dlg.OnInitDialog();
        const bool refused = rights == RIGHT_DISPATCH;
        EXPECT_EQ(m_messages, refused ? QStringList{U("无此操作权限!")} : QStringList{});
        // A refused screen also loads no product, so its entry stays empty.
        EXPECT_EQ(dlg.m_strProductEntry.isEmpty(), refused);
    }
}

TEST_F(CostScreenTest, ComputeListsTheBatchAndPrintsThePurchaseList)
{
    CProductCostDlg dlg;
    dlg.m_strMode = U("成本核算");
    dlg.OnInitDialog();
    EXPECT_EQ(dlg.windowTitle(), U("成本核算"));
    EXPECT_EQ(dlg.m_strProductEntry, U("沙发[1]"));
    // The title row and four products.
    EXPECT_EQ(dlg.m_gridProducts->GetRows(), 5);
    EXPECT_EQ(Cell(dlg.m_gridProducts, 1, 20), U("有数据"));
    EXPECT_DOUBLE_EQ(dlg.m_dLabour, 3.0);
    ASSERT_NE(dlg.m_hCompositionRoot, nullptr);
    // The headings 面料 and 木架; the materials hang below them and are not counted here.
    EXPECT_EQ(dlg.m_hCompositionRoot->childCount(), 2);
    EXPECT_EQ(dlg.m_categories.size(), 2);

    dlg.m_nBatch = 10;
    // A batch of 10 needs 10 木架. With 5 in stock, 5 are short, which brings its parts into the
    // list.
    Db().Execute(U("UPDATE 产品 SET 库存数=5 WHERE 产品编码=2"));
    // Carries the member into its control, as if 10 had been typed; a command that reads the
    // controls would otherwise get the old batch.
    dlg.UpdateData(false);
    dlg.OnCompute();
    // The title row, 布料, 木架 and the part 木条, of which the 5 missing 木架 need 30.
    ASSERT_EQ(dlg.m_gridNeeds->GetRows(), 4);
    EXPECT_EQ(Cell(dlg.m_gridNeeds, 1, 1), U("布料"));
    EXPECT_EQ(Cell(dlg.m_gridNeeds, 2, 1), U("木架"));
    EXPECT_EQ(Cell(dlg.m_gridNeeds, 2, 5), U("5"));
    EXPECT_EQ(Cell(dlg.m_gridNeeds, 2, 7), U("用子材料生产则采购数可减少"));
    EXPECT_EQ(Cell(dlg.m_gridNeeds, 3, 1), U("木条"));
    // (20 × 10 + 10 × 30 + 30 × 1.5) / 10
    EXPECT_DOUBLE_EQ(dlg.m_dMaterial, 54.5);
    // 54.5 of material and the 4.5 of the cost record.
    EXPECT_DOUBLE_EQ(dlg.m_dCostPrice, 59.0);
    KeepPicture(dlg);

    CPrintParamDlg::SetModalHook([](CPrintParamDlg&) { return int(IDOK); });
    // Stands in for the printer dialog: the pages go to a PDF, whose text can be searched
    // afterwards.
    SetPrinterDialogHook([this](QPrinter& printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(m_home.File(U("list.pdf")));
        return true;
    });
    dlg.OnPrint();
    const QString text = TestFiles::PdfText(m_home.File(U("list.pdf")), true);
    EXPECT_TRUE(text.contains(U("采购产品清单"))) << qPrintable(text);
    EXPECT_TRUE(text.contains(U("用子材料生产"))) << qPrintable(text); // the note wraps in its column
    EXPECT_TRUE(text.contains(U("木条"))) << qPrintable(text);

    // the list as a workbook: titles of the shown columns, numbers as numbers
    CProductCostDlg::SetChooseFileHook([this](const QString&, const QString&, bool) {
        return m_home.File(U("list.xlsx"));
    });
    dlg.OnExcel();
    CWorkbook book;
    ASSERT_TRUE(ReadWorkbook(m_home.File(U("list.xlsx")), book));
    ASSERT_EQ(book.sheets.size(), 1);
    // The row number is not exported, so workbook columns lie one to the left of the grid's: the
    // purchase moves from 5 to 4, the remark from 7 to 6.
    EXPECT_EQ(CellText(book.sheets[0].Cell(0, 0)), U("产品名称"));
    EXPECT_EQ(CellText(book.sheets[0].Cell(2, 0)), U("木架"));
    EXPECT_DOUBLE_EQ(book.sheets[0].Cell(2, 4).toDouble(), 5.0);
    EXPECT_EQ(CellText(book.sheets[0].Cell(2, 6)), U("用子材料生产则采购数可减少"));

    // only the missing materials, numbered again
    dlg.m_bOnlyMissing = true;
    dlg.UpdateData(false);
    dlg.OnOnlyMissing();
    // The title row and 木架, the one material still to be bought; its number changes from 2 to 1.
    ASSERT_EQ(dlg.m_gridNeeds->GetRows(), 2);
    EXPECT_EQ(Cell(dlg.m_gridNeeds, 1, 0), U("1"));
    EXPECT_EQ(Cell(dlg.m_gridNeeds, 1, 1), U("木架"));
}

// 计算 runs beside the window: with 2,000 and with 64,000 further products stored (among which
// the marked counts are looked for), the window's thread works no longer than a small constant
// over the smaller, and the batch's list is the same.
TEST_F(CostScreenTest, ComputeHoldsTheWindowNoLongerForMoreProducts)
{
    double held[2] = {};
    const int sizes[2] = {2000, 64000};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(sizes[i]);
        // Removes the products of the first round, so that the second has 64,000 and not 66,000 of
        // them.
        Db().Execute(U("DELETE FROM 产品 WHERE 产品类别='原材料其他'"));
        // The recursive query counts from 1 to the size given and inserts the rows in one
        // statement, which keeps 64,000 of them quick to make.
        Db().Execute(U("INSERT INTO 产品 (产品类别, 产品名称, 备注, 序号) "
                       "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                       "SELECT '原材料其他', '料' || CAST(i AS TEXT), '备注', 1000 + i FROM n"),
                     {sizes[i]});
        CProductCostDlg dlg;
        dlg.m_strMode = U("成本核算");
        dlg.OnInitDialog();
        dlg.m_nBatch = 10;
        dlg.UpdateData(false);
        // Started after the screen has opened, so that only 计算 is measured.
        WindowThreadCpu watch;
        dlg.OnCompute();
        held[i] = watch.LongestMs();
        // Read right after OnCompute, which therefore has to return with the list filled even
        // though the work runs beside the window.
        ASSERT_EQ(dlg.m_gridNeeds->GetRows(), 4);
        EXPECT_DOUBLE_EQ(dlg.m_dMaterial, 54.5);
    }
    if (qEnvironmentVariableIsSet("VENDARON_SCREEN_OUTPUTS_VERBOSE"))
        std::printf("held %.1f ms at the smaller size, %.1f ms at the larger\n", held[0], held[1]);
    // 32 times the products may take at most twice the time plus 30 ms: 10 ms at the smaller size
    // allows less than 50. The fixed part keeps very short times from failing on noise.
    EXPECT_LT(held[1], 2 * held[0] + 30) << "the smaller list held the window " << held[0] << " ms";
}

TEST_F(CostScreenTest, APartChosenInCompositionModeRecordsTheProduct)
{
    CProductCostDlg dlg;
    dlg.m_strMode = U("产品构成");
    dlg.OnInitDialog();
    // Row 0 holds the titles, so row 1 is the first product. Choosing it makes it the one whose
    // parts are then picked.
    dlg.m_gridProducts->SetFocusCell(1, 3);
    dlg.OnSelectProduct();
    EXPECT_EQ(dlg.m_strProductEntry, U("沙发[1]"));
    dlg.m_gridProducts->SetFocusCell(2, 3); // 木架
    dlg.OnSelectMaterial();
    // The part's 产品代号 takes the code of the product it was chosen for, here 1 for 沙发.
    EXPECT_EQ(Text(U("SELECT 产品代号 FROM 产品 WHERE 产品编码=2")), U("1"));
    // The part is added as a whole line with a leading blank, quantity 1 and a line end, so the
    // next one starts on a line of its own.
    EXPECT_TRUE(dlg.m_strComposition.endsWith(U(" 木架[2]:1\r\n"))) << qPrintable(dlg.m_strComposition);
    ASSERT_NE(dlg.m_treeComposition->currentItem(), nullptr);
    EXPECT_EQ(dlg.m_treeComposition->currentItem()->text(0), U("木架[2]:1"));
    KeepPicture(dlg);

    dlg.OnOK();
    // The file holds the text in GBK, so the bytes are compared with the encoded text.
    EXPECT_EQ(m_home.ReadBytes(U("产品构成/沙发[1].txt")), Gbk::Encode(dlg.m_strComposition));
    // 产品构成 keeps compositions without costs, so no .dat appears beside the file.
    EXPECT_FALSE(QFile::exists(m_home.File(U("产品构成/沙发[1].dat"))));
}

TEST_F(CostScreenTest, SaveAsKeepsTheEntryAndNotepadReloadsTheFile)
{
    CProductCostDlg dlg;
    dlg.m_strMode = U("成本核算");
    dlg.OnInitDialog();
    const QString copy = m_home.File(U("副本 1.txt"));
    // Answers a save with the copy's path and an open with an empty one, so the test can tell
    // which kind was asked for.
    CProductCostDlg::SetChooseFileHook([copy](const QString&, const QString&, bool save) {
        return save ? copy : QString();
    });
    dlg.OnSaveAs();
    // The copy is written elsewhere, but the screen stays on its product; a later save still goes
    // to 沙发[1].
    EXPECT_EQ(dlg.m_strProductEntry, U("沙发[1]"));
    EXPECT_EQ(m_home.ReadBytes(U("副本 1.txt")), m_home.ReadBytes(U("成本核算/沙发[1].txt")));

    // the editor gets the file as one argument and appends a line to it
    const QString script = m_home.File(U("edit.sh"));
    // The octal escapes put the name in as GBK bytes, the encoding of the composition file. "$1"
    // is quoted because a path may contain blanks.
    m_home.WriteBytes(U("edit.sh"), "#!/bin/sh\nprintf '\\r\\n \\262\\274\\301\\317[3]:1' >> \"$1\"\n");
    // Without the execute permission the script could not be started as an editor.
    QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("VISUAL", script.toLocal8Bit());
    dlg.OnNotepad();
    // Checked straight after OnNotepad, which thus has to wait for the editor to end before it
    // loads the file again.
    EXPECT_TRUE(dlg.m_strComposition.endsWith(U("\r\n 布料[3]:1"))) << qPrintable(dlg.m_strComposition);
    // The edit control gives its lines back with \n alone, while the composition text keeps \r\n.
    EXPECT_TRUE(dlg.m_editComposition->toPlainText().endsWith(U("\n 布料[3]:1")));
}

TEST_F(CostScreenTest, SaveAndProductEditsCheckTheRightAgain)
{
    CProductCostDlg dlg;
    dlg.m_strMode = U("成本核算");
    dlg.OnInitDialog();
    g_nRights = RIGHT_DISPATCH; // taken away while the screen is open
    m_messages.clear();
    const QByteArray before = m_home.ReadBytes(U("成本核算/沙发[1].txt"));
    // An unsaved change, so that a save slipping past the check would alter the file.
    dlg.m_strComposition += U("\r\n 木条[4]:1");
    dlg.OnOK();
    dlg.OnNewProduct();
    dlg.m_gridProducts->SetFocusCell(1, 3);
    dlg.OnEditProduct();
    // One refusal for each command: saving, adding and editing. The right is looked up at the
    // command, not remembered from the opening.
    EXPECT_EQ(m_messages, QStringList({U("无此操作权限!"), U("无此操作权限!"), U("无此操作权限!")}));
    EXPECT_EQ(m_home.ReadBytes(U("成本核算/沙发[1].txt")), before);
}

TEST_F(CostScreenTest, NewProductInTheChosenCategoryJoinsTheList)
{
    CProductCostDlg dlg;
    dlg.m_strMode = U("成本核算");
    dlg.OnInitDialog();
    dlg.OnNewProduct();
    // The list already shows products, yet without a category chosen in the tree a new one has no
    // place to go.
    EXPECT_EQ(m_messages, QStringList{U("请先选择一个类别!")});

    QTreeWidgetItem* sofas = dlg.m_hCategoryRoot->child(0);
    ASSERT_NE(sofas, nullptr);
    // Changing the current item runs the screen's own handler, which sets m_strCategory.
    dlg.m_treeCategory->setCurrentItem(sofas);
    EXPECT_EQ(dlg.m_strCategory, U("成品沙发"));
    CProductDetailDlg::SetModalHook([](CProductDetailDlg& editor) {
        editor.m_strName = U("躺椅");
        // Puts the name into the control, so that it is not lost when the editor's fields are read
        // back on OK.
        editor.UpdateData(false);
        return int(IDOK);
    });
    dlg.OnNewProduct();
    // The title row, the four products and the new one.
    ASSERT_EQ(dlg.m_gridProducts->GetRows(), 6);
    // 序号 follows the row chosen (沙发, 序号 1): the new product is listed after 木架 (序号 2)
    const int row = dlg.m_gridProducts->GetFocusedCell().row;
    EXPECT_EQ(row, 3);
    EXPECT_EQ(Cell(dlg.m_gridProducts, row, 3), U("躺椅"));
    EXPECT_EQ(dlg.m_gridProducts->GetChosenRow(), row);
    EXPECT_DOUBLE_EQ(Number(U("SELECT 序号 FROM 产品 WHERE 产品名称=?"), {U("躺椅")}), 2.0);
    EXPECT_DOUBLE_EQ(Number(U("SELECT 成本价 FROM 产品 WHERE 产品名称=?"), {U("躺椅")}), 1.0);
    EXPECT_EQ(Text(U("SELECT 产品类别 FROM 产品 WHERE 产品名称=?"), {U("躺椅")}), U("成品沙发"));
}

TEST_F(CostScreenTest, ANewProductAfterAFindFollowsTheFirstRowNotAnEarlierChoice)
{
    CProductCostDlg dlg;
    dlg.m_strMode = U("成本核算");
    dlg.OnInitDialog();
    dlg.m_treeCategory->setCurrentItem(dlg.m_hCategoryRoot->child(0));
    // Waits until the category's list is complete; row 3 might not be there before.
    ASSERT_TRUE(dlg.ProductListRead());
    // a product of row 3 looked at, then the products found listed: none of them is chosen
    CProductDetailDlg::SetModalHook([](CProductDetailDlg&) { return int(IDCANCEL); });
    dlg.m_gridProducts->SetFocusCell(3, 3);
    // Cancelled by the hook, so nothing is stored, but row 3 has now been the product worked on.
    dlg.OnEditProduct();
    dlg.m_strFind = U("沙发");
    dlg.UpdateData(false);
    dlg.OnFind();
    ASSERT_TRUE(dlg.ProductListRead());
    ASSERT_GE(dlg.m_gridProducts->GetRows(), 4);
    // Filling the list drops the earlier choice, so row 3 must not decide where the new product
    // goes.
    EXPECT_EQ(dlg.m_gridProducts->GetChosenRow(), -1);
    CProductDetailDlg::SetModalHook([](CProductDetailDlg& editor) {
        editor.m_strName = U("躺椅");
        editor.UpdateData(false);
        return int(IDOK);
    });
    // Both are read before the new product is added, while the rows still show the list as found.
    const double first = Number(U("SELECT 序号 FROM 产品 WHERE 产品编码=?"), {Cell(dlg.m_gridProducts, 1, 1).toInt()});
    const double third = Number(U("SELECT 序号 FROM 产品 WHERE 产品编码=?"), {Cell(dlg.m_gridProducts, 3, 1).toInt()});
    // If the two were equal, the last check could not tell which row was followed.
    ASSERT_NE(first, third);
    dlg.OnNewProduct();
    EXPECT_DOUBLE_EQ(Number(U("SELECT 序号 FROM 产品 WHERE 产品名称=?"), {U("躺椅")}), first + 1);
}

TEST_F(CostScreenTest, FindAndCategoryListsAreReadBesideTheWindow)
{
    // The two names differ in case and the prices in value, while 好布 stands only in the supplier
    // of 30. Each search below can therefore hit one of them and miss the other.
    Insert("产品", {{"产品编码", 30}, {"产品类别", U("原材料面料")}, {"产品名称", U("AB绒")}, {"零售价", 12.5},
                    {"供应商", U("好布行")}, {"序号", 30}});
    Insert("产品", {{"产品编码", 31}, {"产品类别", U("原材料面料")}, {"产品名称", U("ab绸")}, {"零售价", 12.0},
                    {"序号", 31}});
    CProductCostDlg dlg;
    dlg.m_strMode = U("成本核算");
    dlg.OnInitDialog();
    auto listed = [&] {
        QStringList codes;
        // Starts at 1 to leave out the title row.
        for (int r = 1; r < dlg.m_gridProducts->GetRows(); ++r)
            codes << Cell(dlg.m_gridProducts, r, 1);
        return codes;
    };
    auto find = [&](const char* text) {
        dlg.m_strFind = U(text);
        dlg.UpdateData(false);
        dlg.OnFind();
        // the window goes on while the list is read; it is shown when read
        for (int i = 0; i < 2000 && dlg.m_list->IsReading(); ++i) {
            QCoreApplication::processEvents();
            QThread::msleep(1);
        }
        // The wait ends after 2,000 rounds, so a read that hangs fails here instead of blocking
        // the test.
        EXPECT_FALSE(dlg.m_list->IsReading());
        return listed();
    };
    // as typed: a hidden field counts, the case counts, a number as it is shown
    EXPECT_EQ(find("好布"), QStringList{U("30")});
    EXPECT_EQ(find("AB"), QStringList{U("30")});
    EXPECT_EQ(find("ab"), QStringList{U("31")});
    EXPECT_EQ(find("12.5"), QStringList{U("30")});
    // The price of 31 is stored as 12.0 but is not shown that way, and the search compares the
    // shown text.
    EXPECT_EQ(find("12.0"), QStringList());
    EXPECT_EQ(find("沙发"), QStringList({U("1"), U("2"), U("3"), U("4")})); // 成品沙发
    EXPECT_EQ(Cell(dlg.m_gridProducts, 1, 20), U("有数据")); // 沙发[1] has its composition file
    EXPECT_EQ(Cell(dlg.m_gridProducts, 2, 20), QString());

    // the root category: every product, by 序号; a command waits for the list being read
    dlg.m_treeCategory->setCurrentItem(dlg.m_hCategoryRoot->child(0));
    // The list of the child may still be being read at this point; the root's list takes its
    // place, and no rows of the two are mixed.
    dlg.m_treeCategory->setCurrentItem(dlg.m_hCategoryRoot);
    EXPECT_EQ(dlg.m_strCategory, QString());
    ASSERT_TRUE(dlg.ProductListRead());
    EXPECT_EQ(listed(), QStringList({U("1"), U("2"), U("3"), U("4"), U("30"), U("31")}));
    EXPECT_EQ(dlg.m_gridProducts->GetChosenRow(), -1) << "a list filled again chooses no product";
    // The code field holds the last product listed, although none is chosen.
    EXPECT_EQ(dlg.m_strCode, U("31"));
    EXPECT_TRUE(m_messages.isEmpty()) << m_messages.join(u'|').toStdString();
}

// A long list opens on its first products; the rest is read beside the window and then shows
// the same rows as a list read at once. Leaving the screen writes the last-product file only
// when it shows another product than the next opening would.
TEST_F(CostScreenTest, OpensOnItsFirstProductsThenListsTheRestAndKeepsAnUnchangedNameFile)
{
    const QString nameFile = m_home.File(U("成本核算名称.txt"));
    {
        // no file: the screen opens on its first product, and leaving it there writes none
        CProductCostDlg first;
        first.m_strMode = U("成本核算");
        first.OnInitDialog();
        EXPECT_EQ(first.m_strProductEntry, U("沙发[1]"));
        first.OnCancel();
        EXPECT_FALSE(QFileInfo::exists(nameFile));
    }
    WriteFile(U("成本核算名称.txt"), U("沙发[1]"));
    // Joins row number, code and the 有数据 mark, so that a row added later with a wrong number or a
    // missing mark makes the lists differ.
    auto listed = [this](CProductCostDlg& dlg) {
        QStringList rows;
        for (int r = 1; r < dlg.m_gridProducts->GetRows(); ++r)
            rows << dlg.m_gridProducts->GetCellText(r, 0) + u'|' + Cell(dlg.m_gridProducts, r, 1) + u'|'
                        + Cell(dlg.m_gridProducts, r, 20);
        return rows;
    };
    // The yardstick: its four rows are read at once, and the screen opened in two steps must end
    // up the same.
    CProductCostDlg whole;
    whole.m_strMode = U("成本核算");
    whole.OnInitDialog();
    ASSERT_FALSE(whole.m_list->IsReading());
    ASSERT_EQ(listed(whole).size(), 4);

    CProductCostDlg dlg;
    dlg.m_strMode = U("成本核算");
    // Set before the opening, which then shows two of the four products and leaves the rest to be
    // read.
    dlg.m_nFirstRows = 2;
    dlg.OnInitDialog();
    EXPECT_EQ(listed(dlg), listed(whole).mid(0, 2));
    EXPECT_EQ(dlg.m_strProductEntry, whole.m_strProductEntry);
    // Nothing has run the event loop since the opening, so the remaining rows cannot have been
    // shown yet.
    EXPECT_TRUE(dlg.m_list->IsReading());
    for (int i = 0; i < 2000 && dlg.m_list->IsReading(); ++i) {
        QCoreApplication::processEvents();
        QThread::msleep(1);
    }
    ASSERT_FALSE(dlg.m_list->IsReading());
    EXPECT_EQ(listed(dlg), listed(whole));
    EXPECT_EQ(dlg.m_strCode, whole.m_strCode);

    // the file as written a day ago: leaving with the same product keeps it as it is
    const QDateTime before = QDateTime::currentDateTime().addDays(-1);
    {
        QFile f(nameFile);
        // A file's time can be set only while it is open. ReadWrite leaves the contents alone,
        // where WriteOnly would empty them.
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(before, QFileDevice::FileModificationTime));
    }
    dlg.OnCancel();
    // A rewrite with the same text would pass the check of the bytes, but would move this time to
    // today.
    EXPECT_EQ(QFileInfo(nameFile).lastModified(), before);
    EXPECT_EQ(m_home.ReadBytes(U("成本核算名称.txt")), Gbk::Encode(U("沙发[1]")));
    whole.m_strProductEntry = U("木架[2]");
    // Puts the other product into its control before leaving, so that member and control agree
    // when the name is written.
    whole.UpdateData(false);
    whole.OnCancel();
    EXPECT_EQ(m_home.ReadBytes(U("成本核算名称.txt")), Gbk::Encode(U("木架[2]")));
    EXPECT_TRUE(m_messages.isEmpty()) << m_messages.join(u'|').toStdString();
}

TEST_F(CostScreenTest, OnASetWithoutFinishedProductsItOpensOnNoProduct)
{
    // 半成品沙发 contains 成品 but does not start with it, so the opening finds nothing to list.
    Db().Execute(U("UPDATE 产品 SET 产品类别='半成品沙发'"));
    CProductCostDlg dlg;
    dlg.m_strMode = U("成本核算");
    dlg.OnInitDialog();
    EXPECT_EQ(dlg.m_gridProducts->GetRows(), 1); // the titles only
    // With no first rows there is no rest either, so no read is left running.
    EXPECT_FALSE(dlg.m_list->IsReading());
    EXPECT_TRUE(dlg.m_strProductEntry.isEmpty());
    EXPECT_TRUE(m_messages.isEmpty()) << m_messages.join(u'|').toStdString();
    // Leaving has to work without a product as well.
    dlg.OnCancel();
}
