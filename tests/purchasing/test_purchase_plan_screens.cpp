// The two planning screens: generation (orders, computation, deletion, save, printing) and
// the plan editor (appending, saving, deleting, day filter, category filter, workbook).
#include "PlanFixture.h"
#include "support/PdfText.h"

#include "common/ChoiceGridCtrl.h"
#include "common/PrintGlobals.h"
#include "common/PrintParamDlg.h"
#include "common/Spreadsheet.h"
#include "purchasing/PurchasePlanDlg.h"
#include "purchasing/PurchasePlanGen.h"
#include "purchasing/PurchasePlanGenDlg.h"
#include "db/Recordset.h"
#include "support/OnScreen.h"

#include <QCoreApplication>
#include <QImage>
#include <QDateEdit>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>

// Screens tests for plan generation share one small scenario: a cabinet made of boards, a reserved
// order header and one open order for the cabinet. A test opens the dialog, enters an order row to
// fill the line grid, computes the plan and then deletes, saves or prints it. The dialog's
// handlers are called directly, so a test has to keep this order itself: a computation takes its
// input from the lines then shown.
class PlanScreens : public PlanFixture {
protected:
    // The figures fix the expected plan: 4 cabinets at 3 boards each need 12, and with 5 in stock
    // 7 remain to buy. Changing the stock, the parts list or the ordered quantity changes the 7
    // that the first test expects.
    void SetUp() override
    {
        PlanFixture::SetUp();
        m_board = Material("木板", 5);
        m_cabinet = Insert("产品", {{"产品名称", U("柜")}, {"单位", U("个")}});
        // The parts list refers to the board by the code that the insert returned, so the material
        // and the cabinet must exist before it is written.
        WriteBom(U("柜"), m_cabinet, {U("柜"), U(" 木板[") + m_board + U("]:3")});
        // a reserved header comes first by date
        Insert("生产单", {{"日期", U("2026-12-01")}, {"备注", U("无效")}, {"仓库代号", U("001")}});
        // Dated one day after the reserved header, this order sorts behind it. That is why the
        // tests enter order row 1 before they expect any lines.
        m_order = Insert("生产单", {{"日期", U("2026-12-02")}, {"备注", U("")}, {"仓库代号", U("001")},
                                    {"完成情况", U("未下单")}});
        InsertLine("生产明细", {{"生产单编码", m_order.toLongLong()}, {"产品编码", m_cabinet.toLongLong()},
                            {"产品名称", U("柜")}, {"数量", 4}, {"完成情况", U("未下单")}, {"仓库代号", U("001")}});
    }
    // Calls the initialisation directly instead of running the dialog modally. A refusal does not
    // show in the return value: the dialog comes back anyway, with m_bEndedEarly set.
    std::unique_ptr<CPurchasePlanGenDlg> OpenGen()
    {
        auto dlg = std::make_unique<CPurchasePlanGenDlg>();
        dlg->OnInitDialog();
        return dlg;
    }
    QString m_board, m_cabinet, m_order;
};

TEST_F(PlanScreens, GenerationListsOrdersComputesDeletesAndSaves)
{
    auto dlg = OpenGen();
    ASSERT_FALSE(dlg->m_bEndedEarly);
    // Row counts include the title row, so 2 means one order and 1 means an empty grid.
    EXPECT_EQ(dlg->m_wndOrders->GetRows(), 2) << "the reserved header shows no row";
    EXPECT_EQ(dlg->m_wndLines->GetRows(), 1) << "the first order by date is the reserved header's, without lines";
    dlg->OnOrderGridEnterCell(1);
    ASSERT_EQ(dlg->m_wndLines->GetRows(), 2);
    EXPECT_FALSE(dlg->m_btnSavePlan->isEnabled());
    dlg->OnComputePlan();
    ASSERT_EQ(dlg->m_nPlanRows, 2);
    EXPECT_EQ(dlg->m_wndPlan->GetCellText(1, PlanCol::Name), U("木板"));
    EXPECT_EQ(dlg->m_wndPlan->GetCellText(1, PlanCol::Buy), U("7"));
    EXPECT_TRUE(dlg->m_btnSavePlan->isEnabled());

    // Row 0 is the title row, so the deletion has no line to work on and must answer with a
    // message instead of removing something.
    dlg->m_wndPlan->SetFocusCell(0, 1);
    dlg->OnDeleteLine();
    EXPECT_EQ(m_messages.value(m_messages.size() - 1), U("请选择要删除的行！"));

    dlg->OnSavePlan();
    ASSERT_FALSE(dlg->m_strPlanCode.isEmpty());
    // Counting by the new order's code ties the row to this save.
    EXPECT_EQ(Count(U("采购明细"), U("采购单编码=?"), {dlg->m_strPlanCode.toLongLong()}), 1);
    EXPECT_FALSE(dlg->m_btnSavePlan->isEnabled());
    EXPECT_FALSE(dlg->m_btnDelete->isEnabled());

    // Computing again after a save starts a fresh plan. Its single line is deleted, so the second
    // save has nothing to store and the whole table still holds just the row of the first save.
    dlg->OnComputePlan();
    dlg->m_wndPlan->SetFocusCell(1, 5);
    dlg->OnDeleteLine();
    EXPECT_EQ(dlg->m_nPlanRows, 1);
    dlg->OnSavePlan();
    EXPECT_EQ(Count(U("采购明细")), 1) << "nothing to save";
}

TEST_F(PlanScreens, ComputedLinesShowAsComputedTellTheirNoticesAfterwardsAndSaveAsShown)
{
    const QString hinge = Material("铰链", 0);
    // Of the three parts, board and hinge give plan lines. The handle's code 99999 belongs to no
    // product inserted here, so it yields a notice in place of a line: two lines and one notice.
    WriteBom(U("柜"), m_cabinet, {U("柜"), U(" 木板[") + m_board + U("]:3"), U(" 铰链[") + hinge + U("]:2"),
                                  U(" 拉手[99999]:1")});
    auto dlg = OpenGen();
    dlg->OnOrderGridEnterCell(1);
    ASSERT_EQ(dlg->m_wndLines->GetRows(), 2);
    QVector<QStringList> orderLines;
    QStringList shown;
    for (int c = 0; c < dlg->m_wndLines->GetCols(); ++c)
        shown << dlg->m_wndLines->GetCellText(1, c);
    // The reference plan is computed from the texts of the order line as the grid shows them,
    // which makes the later comparison one between the dialog and PlanGen::ComputePlan for the
    // same input.
    orderLines << shown;
    QStringList notices;
    const QVector<QStringList> expected = PlanGen::ComputePlan(Db(), QString(), orderLines, nullptr, &notices);
    ASSERT_EQ(expected.size(), 2);
    ASSERT_EQ(notices.size(), 1);

    // Emptied so that the comparison below sees just what the dialog's own computation reports; a
    // notice shown twice would fail it.
    m_messages.clear();
    dlg->OnComputePlan();
    EXPECT_EQ(m_messages, notices) << "the notice once, after the computation";
    ASSERT_EQ(dlg->m_nPlanRows, 3);
    // Grid row r matches expected[r - 1], because the grid has a title row and the computed list
    // has none.
    for (int r = 1; r <= 2; ++r)
        for (int c = 0; c < PlanCol::Count; ++c)
            EXPECT_EQ(dlg->m_wndPlan->GetCellText(r, c), expected[r - 1][c]) << r << "," << c;

    // the first line deleted and a quantity typed in: the save stores what the grid shows
    dlg->m_wndPlan->SetFocusCell(1, PlanCol::Name);
    dlg->OnDeleteLine();
    ASSERT_EQ(dlg->m_nPlanRows, 2);
    // The hinge line moves up from row 2 to row 1 and must be renumbered to 1, while in the
    // untouched reference list it is still expected[1].
    EXPECT_EQ(dlg->m_wndPlan->GetCellText(1, PlanCol::RowNo), U("1"));
    EXPECT_EQ(dlg->m_wndPlan->GetCellText(1, PlanCol::Name), expected[1][PlanCol::Name]);
    // The order needs 4 × 2 = 8 hinges, so a stored 9 can come only from the typed cell and not
    // from the computed plan.
    dlg->m_wndPlan->SetCellText(1, PlanCol::Buy, U("9"));
    dlg->OnSavePlan();
    ASSERT_FALSE(dlg->m_strPlanCode.isEmpty());
    CRecordset rs;
    rs.Open(Db(), U("SELECT 产品名称, 拟购数 FROM 采购明细 WHERE 采购单编码=?"), {dlg->m_strPlanCode.toLongLong()},
            adOpenStatic, adLockReadOnly);
    ASSERT_FALSE(rs.IsEOF());
    EXPECT_EQ(rs.GetValue(0).toString(), expected[1][PlanCol::Name]);
    EXPECT_EQ(rs.GetValue(1).toDouble(), 9);
    // Reaching the end after one row proves that the deleted board line was not stored along with
    // the hinge.
    rs.MoveNext();
    EXPECT_TRUE(rs.IsEOF());
    EXPECT_EQ(dlg->m_wndPlan->GetCellText(1, PlanCol::Order), dlg->m_strPlanCode) << "the saved line shows its order";
}

TEST_F(PlanScreens, GenerationRefusesWithoutRights)
{
    // The rights must be set before the dialog opens, since the check runs during initialisation.
    g_nRights = RIGHT_PURCHASE;
    auto dlg = OpenGen();
    EXPECT_TRUE(dlg->m_bEndedEarly);
    EXPECT_EQ(m_messages, QStringList{U("无此操作权限!")});
}

TEST_F(PlanScreens, StatusFilterRefillsBothGrids)
{
    auto dlg = OpenGen();
    // This choice matches no order here, so both grids must shrink to their title rows; lines left
    // from the earlier selection would fail the test.
    dlg->OnStatusRadio(1);
    EXPECT_EQ(dlg->m_wndOrders->GetRows(), 1);
    EXPECT_EQ(dlg->m_wndLines->GetRows(), 1);
    // Here the order's line appears without entering a cell, unlike on opening, where the reserved
    // header comes first and has no lines.
    dlg->OnStatusRadio(6);
    EXPECT_EQ(dlg->m_wndOrders->GetRows(), 2);
    EXPECT_EQ(dlg->m_wndLines->GetRows(), 2);
}

TEST_F(PlanScreens, CodeAndDateColumnsFitTheirTitlesAndTexts)
{
    auto dlg = OpenGen();
    ASSERT_FALSE(dlg->m_bEndedEarly);
    int checked = 0;
    // The casts give both pointers the common base type that the braced list needs.
    for (CGridCtrl* grid : {static_cast<CGridCtrl*>(dlg->m_wndLines), static_cast<CGridCtrl*>(dlg->m_wndPlan)})
        for (int c = 1; c < grid->GetCols(); ++c) {
            const QString title = grid->GetCellText(0, c);
            // A width of 0 marks a hidden column, which has no text to fit.
            if (grid->GetColPixels(c) == 0 ||
                !(title == U("生产单编码") || title == U("采购单编码") || title == U("日期")))
                continue;
            ++checked;
            // The column must hold the wider of its title and a full ten-character date, measured
            // in the grid's own font.
            const int need = std::max(grid->fontMetrics().horizontalAdvance(title),
                                      grid->fontMetrics().horizontalAdvance(U("2026-12-14")));
            EXPECT_GE(grid->GetColPixels(c), need) << title.toStdString();
        }
    // Guards against an empty pass: if the titles were renamed, the loop would skip every column
    // and check nothing.
    EXPECT_GE(checked, 2);
}

TEST_F(PlanScreens, PrintsThePurchaseListToPdf)
{
    // Both dialogs are answered by hooks, as a modal window would block the test run. The print
    // context is dropped first so that one left from earlier printing cannot take the place of the
    // PDF printer set up below.
    CPrintParamDlg::SetModalHook([](CPrintParamDlg&) { return int(IDOK); });
    g_hPrintDC.reset();
    const QString pdf = m_home.File(U("plan.pdf"));
    SetPrinterDialogHook([pdf](QPrinter& printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        return true;
    });
    auto dlg = OpenGen();
    dlg->OnOrderGridEnterCell(1);
    dlg->OnComputePlan();
    dlg->OnPrint();
    // The hooks and the print context outlive this test's dialog, so they are cleared here;
    // otherwise later printing would still go to this PDF.
    SetPrinterDialogHook({});
    CPrintParamDlg::SetModalHook({});
    g_hPrintDC.reset();
    const QString text = TestFiles::PdfText(pdf, true);
    EXPECT_TRUE(text.contains(U("采购产品清单"))) << text.toStdString();
    EXPECT_TRUE(text.contains(U("拟购数"))) << text.toStdString();
    EXPECT_TRUE(text.contains(U("木板"))) << "the computed line prints: " << text.toStdString();
}

// A picture of 生成采购计划 after a computation, for a run under a virtual X server with
// VENDARON_SCREENSHOT naming the picture file (disabled in the normal run).
TEST_F(PlanScreens, DISABLED_SavesAPictureOfTheGenerationScreen)
{
    const QString path = QString::fromLocal8Bit(qgetenv("VENDARON_SCREENSHOT"));
    ASSERT_FALSE(path.isEmpty()) << "VENDARON_SCREENSHOT names the picture file";
    auto dlg = OpenGen();
    dlg->OnOrderGridEnterCell(1);
    dlg->OnComputePlan();
    dlg->resize(1100, 700);
    dlg->show();
    // Showing a window only queues its layout and paint work. Several rounds of event processing
    // let that work, and whatever events it posts in turn, run before the picture is taken.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    {
        const QImage shot = dlg->grab().toImage();
        EXPECT_TRUE(OnScreen::ShowsItsLists(shot, dlg.get())) << "the screen's lists are drawn";
        ASSERT_TRUE(shot.save(path));
    }
    dlg->hide();
}

// ---- The plan editor ----------------------------------------------------------------------

class PlanEditor : public PlanFixture {
protected:
    // As with the generation screen, a refused start still returns a dialog, so a test that needs
    // the grids should look at m_bEndedEarly first.
    std::unique_ptr<CPurchasePlanDlg> OpenEditor()
    {
        auto dlg = std::make_unique<CPurchasePlanDlg>();
        dlg->OnInitDialog();
        return dlg;
    }
    // Returns the first row whose product name equals the given one, or -1 if there is none. It
    // sees just the rows already filled in, so with a long product list the fill has to be
    // finished first.
    int Row(CPurchasePlanDlg& dlg, const QString& name)
    {
        const int c = dlg.ProductColumn(3);
        for (int r = 1; r < dlg.m_wndProducts->GetRows(); ++r)
            if (dlg.m_wndProducts->GetCellText(r, c) == name)
                return r;
        return -1;
    }
    // Takes a PlanCol position, not a grid column; LineColumn translates between the two, and the
    // tests must use the same translation when they write a cell.
    QString LineCell(CPurchasePlanDlg& dlg, int row, int pos) { return dlg.m_wndLines->GetCellText(row, dlg.LineColumn(pos)); }
};

TEST_F(PlanEditor, AppendSaveEditAndDelete)
{
    // The 14 characters of the name take 28 bytes at two bytes each. The opening bracket makes 29,
    // and the two-byte 大 would make 31, over the limit of 30, so the line's name ends with the
    // bracket.
    const QString a = Insert("产品", {{"产品名称", U("一二三四五六七八九十一二三四")}, {"规格型号", U("大")},
                                      {"颜色", U("红")}, {"库存数", 6}, {"单位", U("张")}, {"仓库代号", U("001")}});
    auto dlg = OpenEditor();
    ASSERT_FALSE(dlg->m_bEndedEarly);
    // Entering a product row appends a line for that product, with its stock and code copied into
    // the line.
    dlg->OnProductGridEnterCell(Row(*dlg, U("一二三四五六七八九十一二三四")));
    ASSERT_EQ(dlg->m_nLineRows, 2);
    EXPECT_EQ(LineCell(*dlg, 1, PlanCol::Order), U("1"));
    EXPECT_EQ(LineCell(*dlg, 1, PlanCol::Name), U("一二三四五六七八九十一二三四(") ) << "cut within 30 bytes";
    EXPECT_EQ(LineCell(*dlg, 1, PlanCol::OnHand), U("6"));
    EXPECT_EQ(LineCell(*dlg, 1, PlanCol::Code), a);
    dlg->m_wndLines->SetCellText(1, dlg->LineColumn(PlanCol::Buy), U("3"));
    dlg->OnSaveLines();
    ASSERT_EQ(Count(U("采购明细")), 1);
    EXPECT_EQ(Num(U("SELECT 拟购数 FROM 采购明细")), 3);
    // The key is read after the save because the database assigns it; it later identifies this row
    // whatever its place in the grid.
    const QString key = LineCell(*dlg, 1, PlanCol::Key);
    ASSERT_FALSE(key.isEmpty()) << "the grid is filled again from the database";

    // an edit is saved; a line deleted elsewhere meanwhile is not brought back
    dlg->OnProductGridEnterCell(Row(*dlg, U("一二三四五六七八九十一二三四")));
    dlg->OnSaveLines();
    ASSERT_EQ(Count(U("采购明细")), 2);
    dlg->m_wndLines->SetCellText(1, dlg->LineColumn(PlanCol::Buy), U("8"));
    // Setting a cell's text from code is followed by the notice that ends an edit, so that the
    // dialog handles the change as typed input.
    dlg->m_wndLines->NotifyParent(1, dlg->LineColumn(PlanCol::Buy), GRIDN_ENDEDIT);
    dlg->m_wndLines->SetCellText(2, dlg->LineColumn(PlanCol::Buy), U("9"));
    dlg->m_wndLines->NotifyParent(2, dlg->LineColumn(PlanCol::Buy), GRIDN_ENDEDIT);
    // A second connection plays another workstation. It removes the record of row 2 while the grid
    // still holds an edited copy, so the save must update row 1 and must not insert row 2 again.
    CDbConnection other;
    other.Open(theApp.DatabasePath());
    other.Execute(U("DELETE FROM 采购明细 WHERE 序号=?"), {LineCell(*dlg, 2, PlanCol::Key).toLongLong()});
    dlg->OnSaveLines();
    EXPECT_EQ(Count(U("采购明细")), 1);
    EXPECT_EQ(Num(U("SELECT 拟购数 FROM 采购明细 WHERE 序号=?"), {key.toLongLong()}), 8);

    // deleting a saved line asks first
    m_nAnswer = IDNO;
    dlg->m_wndLines->SetFocusCell(1, 5);
    dlg->OnDeleteLine();
    EXPECT_EQ(m_messages.value(m_messages.size() - 1), U("确实要删除吗？"));
    EXPECT_EQ(Count(U("采购明细")), 1);
    m_nAnswer = IDYES;
    dlg->OnDeleteLine();
    EXPECT_EQ(Count(U("采购明细")), 0);
    EXPECT_EQ(dlg->m_nLineRows, 1);
}

TEST_F(PlanEditor, LongProductListShowsItsFirstRowsThenTheWholeList)
{
    // Twenty products more than the first portion, so that the rest has to be read separately. The
    // zero-padded numbers make names sort in the order of insertion.
    const int products = CPurchasePlanDlg::kFirstProductRows + 20;
    for (int i = 1; i <= products; ++i)
        Insert("产品", {{"产品名称", U("品%1").arg(i, 3, 10, QLatin1Char('0'))}, {"仓库代号", U("001")}});
    auto dlg = OpenEditor();
    dlg->show(); // a shown grid reads its rows until the screen is gone
    EXPECT_EQ(dlg->m_wndProducts->GetRows(), CPurchasePlanDlg::kFirstProductRows + 1) << "the first rows at once";
    dlg->FinishProductFill();
    EXPECT_FALSE(dlg->IsProductFillPending());
    ASSERT_EQ(dlg->m_wndProducts->GetRows(), products + 1);
    const int name = dlg->ProductColumn(3);
    // The rows checked are the first, the last of the first portion and the last of the whole
    // list, where a lost, doubled or misnumbered row at the seam would show.
    for (int r : {1, CPurchasePlanDlg::kFirstProductRows, products}) {
        EXPECT_EQ(dlg->m_wndProducts->GetCellText(r, 0), QString::number(r));
        EXPECT_EQ(dlg->m_wndProducts->GetCellText(r, name), U("品%1").arg(r, 3, 10, QLatin1Char('0')));
    }
    // a product of the rows read beside the window becomes a line as any other
    dlg->OnProductGridEnterCell(products);
    ASSERT_EQ(dlg->m_nLineRows, 2);
    // The number is not padded here, so it matches the padded name only while there are at least
    // 100 products.
    EXPECT_TRUE(LineCell(*dlg, 1, PlanCol::Name).startsWith(U("品%1").arg(products)));
}

// The lines show as stored (texts as the field texts, the sum of 金额), and a line typed
// into is saved while the others, never rewritten, keep what another workstation stored.
TEST_F(PlanEditor, LinesShowAsStoredAndOnlyALineTypedIntoIsSaved)
{
    const QString order = Insert("采购单", {{"日期", U("2026-12-10 15:00:00")}, {"备注", U("")}, {"仓库代号", U("001")}});
    for (int i = 1; i <= 3; ++i)
        InsertLine("采购明细", {{"采购单编码", order.toLongLong()}, {"产品名称", U("甲%1").arg(i)}, {"拟购数", i},
                                 {"金额", 12.5 * i}, {"日期", U("2026-12-10 15:00:00")}, {"仓库代号", U("001")}});
    auto dlg = OpenEditor();
    ASSERT_EQ(dlg->m_nLineRows, 4);
    // The amounts are 12.5, 25 and 37.5, which add up to 75.
    EXPECT_DOUBLE_EQ(dlg->m_dAmount, 75);
    CRecordset stored;
    stored.OpenReadOnly(Db(), U("SELECT * FROM 采购明细 ORDER BY 序号"));
    // The recordset advances in step with the grid rows, both in key order. PlanCol positions
    // count from 1 and fields from 0, hence pos - 1.
    for (int r = 1; r <= 3; ++r, stored.MoveNext()) {
        EXPECT_EQ(dlg->m_wndLines->GetCellText(r, 0), QString::number(r));
        for (int pos : {int(PlanCol::Key), int(PlanCol::Name), int(PlanCol::Buy)})
            EXPECT_EQ(LineCell(*dlg, r, pos), theApp.GetFieldText(stored, pos - 1)) << r << " " << pos;
    }
    EXPECT_EQ(LineCell(*dlg, 2, PlanCol::Name), U("甲2"));
    const qlonglong third = LineCell(*dlg, 3, PlanCol::Key).toLongLong();
    dlg->m_wndLines->SetCellText(2, dlg->LineColumn(PlanCol::Buy), U("7"));
    dlg->m_wndLines->NotifyParent(2, dlg->LineColumn(PlanCol::Buy), GRIDN_ENDEDIT);
    CDbConnection other;
    other.Open(theApp.DatabasePath());
    // The grid still shows 3 for this line. If the save rewrote unedited lines, it would put that
    // 3 back over the 30; the refill after the save then brings the 30 into the grid.
    other.Execute(U("UPDATE 采购明细 SET 拟购数=30 WHERE 序号=?"), {third});
    dlg->OnSaveLines();
    EXPECT_EQ(Num(U("SELECT 拟购数 FROM 采购明细 WHERE 产品名称=?"), {U("甲2")}), 7);
    EXPECT_EQ(Num(U("SELECT 拟购数 FROM 采购明细 WHERE 序号=?"), {third}), 30);
    EXPECT_EQ(LineCell(*dlg, 2, PlanCol::Buy), U("7"));
    EXPECT_EQ(LineCell(*dlg, 3, PlanCol::Buy), U("30"));
}

TEST_F(PlanEditor, DayWithoutOrdersEmptiesTheLines)
{
    const QString order = Insert("采购单", {{"日期", U("2026-12-10 15:00:00")}, {"备注", U("")}, {"仓库代号", U("001")}});
    InsertLine("采购明细", {{"采购单编码", order.toLongLong()}, {"产品名称", U("甲")}, {"仓库代号", U("001")}});
    auto dlg = OpenEditor();
    EXPECT_EQ(dlg->m_nLineRows, 2);
    // The order is stored with the time 15:00, so the filter has to match the whole day and not
    // just midnight.
    dlg->m_wndDay->setDate(QDate(2026, 12, 10));
    EXPECT_EQ(dlg->m_nOrderRows, 2);
    EXPECT_EQ(dlg->m_nLineRows, 2);
    // With no order on this day, both grids fall back to the title row; the lines of the order
    // shown before must not stay.
    dlg->m_wndDay->setDate(QDate(2026, 12, 11));
    EXPECT_EQ(dlg->m_nOrderRows, 1);
    EXPECT_EQ(dlg->m_nLineRows, 1);
}

TEST_F(PlanEditor, CategoryPathLimit)
{
    // This category has 25 characters of two bytes each, exactly the 50 allowed; the same text
    // with an A added has 51 and is refused.
    Insert("产品", {{"产品类别", U("一二三四五六七八九十一二三四五六七八九十一二三四五")}, {"产品名称", U("甲")}});
    Insert("产品", {{"产品类别", U("乙类")}, {"产品名称", U("乙")}});
    PlanQuery q = PlanEdit::WarehouseQuery(U("产品"));
    QString refusal;
    EXPECT_FALSE(PlanEdit::AddCategoryFilter(q, U("一二三四五六七八九十一二三四五六七八九十一二三四五A"), &refusal));
    EXPECT_EQ(refusal, U("类别“一二三四五六七八九十一二三四五六七八九十一二三四五A”的长度不能大于50,请重新编辑类别"));
    // Uses the same query that was just refused. The one row found below shows that the refusal
    // left no condition behind in it.
    ASSERT_TRUE(PlanEdit::AddCategoryFilter(q, U("一二三四五六七八九十一二三四五六七八九十一二三四五"), nullptr));
    CRecordset rs;
    rs.Open(Db(), q.sql, q.params);
    EXPECT_EQ(rs.GetRecordCount(), 1);
    PlanQuery wild = PlanEdit::WarehouseQuery(U("产品"));
    // Taken as a pattern, the percent sign would match both products; as plain text it matches
    // neither.
    ASSERT_TRUE(PlanEdit::AddCategoryFilter(wild, U("%"), nullptr));
    rs.Open(Db(), wild.sql, wild.params);
    EXPECT_EQ(rs.GetRecordCount(), 0) << "the path is a text, not a pattern";
}

TEST_F(PlanEditor, WorkbookKeepsLeadingZeros)
{
    const QString path = m_home.File(U("plan.xlsx"));
    ASSERT_TRUE(PlanEdit::ExportLines(path, {U("产品名称"), U("拟购数")}, {{U("007"), U("3")}}, nullptr));
    CWorkbook book;
    ASSERT_TRUE(ReadWorkbook(path, book));
    ASSERT_FALSE(book.sheets.isEmpty());
    EXPECT_EQ(book.sheets[0].Cell(0, 0).toString(), U("产品名称"));
    // Stored as a number, 007 would come back as 7, so the cell must keep its text.
    EXPECT_EQ(book.sheets[0].Cell(1, 0), QVariant(U("007")));
    EXPECT_EQ(book.sheets[0].Cell(1, 1).toDouble(), 3);
    QString error;
    // The target folder does not exist, so the file cannot be written. The repeated spaces belong
    // to the expected message.
    EXPECT_FALSE(PlanEdit::ExportLines(m_home.File(U("no/such/folder/x.xlsx")), {U("a")}, {}, &error));
    EXPECT_EQ(error, U("Cannot   start   Excel."));
}

TEST_F(PlanEditor, EditorNeedsThePurchaseRight)
{
    g_nRights = RIGHT_PRODUCTION_QUERY;
    auto dlg = OpenEditor();
    EXPECT_TRUE(dlg->m_bEndedEarly);
    EXPECT_EQ(m_messages, QStringList{U("无此操作权限(有采购权才行)!")});
}
