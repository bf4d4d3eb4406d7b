// The bill query screen offscreen: opening per mode and rights, the fills, button states
// after a bill or line click, the month buttons and the settlement commands.
#include "SettleFixture.h"

#include "common/DlgItem.h"
#include "common/GridCtrl.h"
#include "settlement/SlipQueryDlg.h"
#include "support/OnScreen.h"

#include <QApplication>
#include <QImage>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QThread>

// Opens the bill query dialog in its different modes and checks what it lists, sums, colours and
// enables. Tests set up bills and lines through the base fixture, call Open, and then call the
// same handlers a click or key would reach, reading back the grids, the public sums and the
// buttons. The user's rights come from the global g_nRights and the answers to questions from
// m_nAnswer, so both must be set before the call they should affect. Long lists are filled partly
// through the event loop, so a test of the complete list has to keep processing events.
class SlipQueryDlgTest : public SettleFixture {
protected:
    // Keeps the result of OnInitDialog in m_bOpened instead of expecting success, so that a
    // refused opening can be tested as well. The dialog is returned in both cases.
    std::unique_ptr<CSlipQueryDlg> Open(const char* mode, const char* filter = "")
    {
        auto dlg = std::make_unique<CSlipQueryDlg>();
        dlg->m_strMode = U(mode);
        dlg->m_strHeadTable = QString();
        dlg->m_strFilter = U(filter);
        m_bOpened = dlg->OnInitDialog();
        return dlg;
    }
    // Uses isHidden because the dialog is normally never shown: isVisible would then be false for
    // every button, while isHidden is true only for those explicitly hidden.
    bool Visible(CSlipQueryDlg& d, int id) { return !d.Button(id)->isHidden(); }
    bool Enabled(CSlipQueryDlg& d, int id) { return d.Button(id)->isEnabled(); }
    bool m_bOpened = false;
};

TEST_F(SlipQueryDlgTest, RefusedWithoutTheModesRight)
{
    // The user may query receipts but not sales, so a right for another mode must not open this
    // one.
    g_nRights = RIGHT_RECEIPT_QUERY;
    auto dlg = Open("销售单查询");
    EXPECT_FALSE(m_bOpened);
    // value(0) gives an empty string when no message came, so the test fails on the comparison
    // instead of on an index out of range.
    EXPECT_EQ(m_messages.value(0), U("无此操作权限!"));
}

TEST_F(SlipQueryDlgTest, SalesListSkipsReservedHeadersAndClickLoadsLines)
{
    const QString open = Bill("销货单", 500, 200);
    Bill("销货单", 0, 0, U("甲"), U("无效"));
    const QString settled = Bill("销货单", 80, 80);
    // The stored amount is 0 on purpose: after a bill click the screen shows 2 * 12.5 = 25.00, so
    // the figure comes from quantity and price.
    Line("销货明细", open, 2, 12.5, 0);
    Line("销货明细", settled, 1, 80, 80);
    auto dlg = Open("销售单查询");
    ASSERT_TRUE(m_bOpened);
    EXPECT_EQ(dlg->windowTitle(), U("销售单查询"));
    // The title row plus two bills; the one marked 无效 is left out. The balance is (500 - 200) +
    // (80 - 80) = 300.
    EXPECT_EQ(dlg->m_gridList->GetRows(), 3);
    EXPECT_EQ(dlg->m_dBalance, 300);
    EXPECT_TRUE(Visible(*dlg, 5));
    EXPECT_EQ(dlg->Button(5)->text(), U("客户查询"));
    EXPECT_FALSE(Enabled(*dlg, 1092));

    dlg->OnListSelChanged(1, 2);
    EXPECT_EQ(dlg->m_gridLines->GetRows(), 2);
    EXPECT_TRUE(Enabled(*dlg, 1092));
    EXPECT_TRUE(Enabled(*dlg, 1093));
    EXPECT_FALSE(Enabled(*dlg, 1094));
    EXPECT_TRUE(Visible(*dlg, 1178));
    EXPECT_TRUE(Visible(*dlg, 1012));
    // Clicking a bill loads its lines and their sum, but the balance remains that of the whole
    // list.
    EXPECT_EQ(dlg->m_dBalance, 300);
    EXPECT_EQ(dlg->m_dSumAmount, 25);
    // the grids' texts and the line colours
    EXPECT_EQ(dlg->m_gridList->GetCellText(1, 0), U("1"));
    EXPECT_EQ(dlg->m_gridList->GetCellText(1, 1), open);
    EXPECT_EQ(dlg->m_gridList->GetCellText(2, 3), U("80"));
    EXPECT_EQ(dlg->m_gridLines->GetCellText(1, 10), U("25.00"));
    EXPECT_EQ(dlg->m_gridLines->GetCellText(1, 9), U("12.50"));
    EXPECT_EQ(dlg->m_gridLines->GetCellBkColor(1, 1), SlipQuery::ColourOf(SlipQuery::LineColour::Credit));
    EXPECT_EQ(dlg->m_gridLines->GetCellBkColor(1, 10), SlipQuery::ColourOf(SlipQuery::LineColour::Credit));

    dlg->OnListSelChanged(2, 1);
    // A fully paid bill has nothing left to settle, and its price change button is hidden, not
    // just disabled.
    EXPECT_FALSE(Enabled(*dlg, 1092));
    EXPECT_FALSE(Visible(*dlg, 1178));

    // a credit line enables price change and audit only with the finance right
    dlg->OnListSelChanged(1, 1);
    dlg->OnLinesSelChanged(1, 1);
    EXPECT_TRUE(Enabled(*dlg, 1178));
    // Rights are looked at again on each line click, so the line is clicked anew after every
    // change of g_nRights.
    g_nRights = RIGHT_SALES_QUERY;
    dlg->OnLinesSelChanged(1, 1);
    EXPECT_FALSE(Enabled(*dlg, 1178));
    g_nRights = RIGHT_SALES_QUERY | RIGHT_FINANCE;
    dlg->OnLinesSelChanged(1, 1);
    EXPECT_TRUE(Enabled(*dlg, 1178));
}

TEST_F(SlipQueryDlgTest, ProfitSumShowsCentsAndDatesAndProfitsFitTheirColumns)
{
    const QString a = Bill("销货单", 900000, 0);
    const QString b = Bill("销货单", 10, 0);
    Db().Execute(U("UPDATE 销货单 SET 利润=? WHERE 销货单编码=?"), {742894.33, a.toLongLong()});
    // The odd tail makes the sum 742894.660001. It must show as 742894.66; Qt's default of six
    // significant digits would cut it to 742895.
    Db().Execute(U("UPDATE 销货单 SET 利润=? WHERE 销货单编码=?"), {0.330001, b.toLongLong()});
    Line("销货明细", a, 2, 12.5, 25);
    auto dlg = Open("销售单查询");
    ASSERT_TRUE(m_bOpened);
    auto* profit = qobject_cast<QLineEdit*>(FindDlgItem(dlg.get(), 1013));
    ASSERT_NE(profit, nullptr);
    EXPECT_EQ(profit->text(), U("742894.66"));
    EXPECT_GE(profit->minimumWidth(), profit->fontMetrics().horizontalAdvance(U("-99999999999.99")));
    // the preset widths hold a date, a profit and each title
    auto fits = [](CGridCtrl& grid, const QString& title, const QString& text) {
        for (int c = 0; c < grid.GetCols(); ++c)
            if (grid.GetCellText(0, c) == title) // (a hidden column stays hidden)
                return grid.GetColPixels(c) == 0 ||
                       grid.GetColPixels(c) >= grid.fontMetrics().horizontalAdvance(text) + 8;
        ADD_FAILURE() << "no column " << title.toStdString();
        return false;
    };
    EXPECT_TRUE(fits(*dlg->m_gridList, U("销货日期"), U("2026-12-01")));
    EXPECT_TRUE(fits(*dlg->m_gridList, U("利润"), U("742894.33")));
    EXPECT_TRUE(fits(*dlg->m_gridLines, U("日期"), U("2026-12-01")));
}

TEST_F(SlipQueryDlgTest, SettleFromTheScreenRefreshesBothGrids)
{
    const QString c = Bill("销货单", 300, 0);
    Line("销货明细", c, 1, 300, 300);
    auto dlg = Open("销售单查询");
    dlg->OnListSelChanged(1, 1);
    m_nAnswer = IDYES;
    dlg->OnSettle();
    // Columns 3 and 4 are the amount due and the amount received, equal once the bill is settled.
    // The line turns to 现金 and the 300 goes to the cash total.
    EXPECT_EQ(dlg->m_gridList->GetCellText(1, 3), dlg->m_gridList->GetCellText(1, 4));
    EXPECT_FALSE(Enabled(*dlg, 1092));
    EXPECT_EQ(Count(U("销货明细"), U("结帐情况='现金'")), 1);
    EXPECT_EQ(Totals("现金"), 300);
}

TEST_F(SlipQueryDlgTest, DateQueryWithOnlyCreditEnablesSettleAll)
{
    Bill("销货单", 100, 0);
    Bill("销货单", 50, 50);
    auto dlg = Open("销售单查询");
    auto* credit = qobject_cast<QCheckBox*>(FindDlgItem(dlg.get(), 1095));
    auto* from = qobject_cast<QLineEdit*>(FindDlgItem(dlg.get(), 1142));
    auto* to = qobject_cast<QLineEdit*>(FindDlgItem(dlg.get(), 1143));
    // Only the box's state is changed here; the date query reads it together with the two dates.
    // Of the two bills only the one owing 100 remains.
    credit->setChecked(true);
    from->setText(U("2026-12-1"));
    to->setText(U("2026-12-31"));
    dlg->OnDateQuery();
    EXPECT_EQ(dlg->m_gridList->GetRows(), 2) << dlg->m_strDateFrom.toStdString() << m_messages.join(U("|")).toStdString();
    EXPECT_TRUE(Enabled(*dlg, 1094));
    EXPECT_EQ(dlg->m_gridList->GetChosenRow(), 1) << "the first bill shows as chosen";

    m_nAnswer = IDYES;
    dlg->OnSettleAll();
    EXPECT_EQ(Count(U("销货单"), U("应收金额=已收金额")), 2);
    // No receivables total was set up in this test, so settling the open 100 takes it below zero.
    // The already paid bill adds nothing.
    EXPECT_EQ(Totals("债权"), -100);
    EXPECT_FALSE(Enabled(*dlg, 1094));

    // a malformed date stops the query
    from->setText(U("2026-13-1"));
    // Month 13 must be refused before the list is touched, so the row count is kept for
    // comparison.
    const int rows = dlg->m_gridList->GetRows();
    Bill("销货单", 10, 0);
    dlg->OnDateQuery();
    EXPECT_EQ(dlg->m_gridList->GetRows(), rows);
}

TEST_F(SlipQueryDlgTest, ContentSearchShowsStoredTextsInTheCashColour)
{
    const QString a = Bill("销货单", 500, 200, U("甲"));
    const QString reserved = Bill("销货单", 0, 0, U("乙"), U("无效"));
    Line("销货明细", a, 2, 12.5, 0);
    Line("销货明细", a, 1, 80, 80);
    auto dlg = Open("销售单查询");
    ASSERT_EQ(dlg->m_gridList->GetRows(), 2);
    auto* text = qobject_cast<QLineEdit*>(FindDlgItem(dlg.get(), 1098));
    // a reserved bill is found by its texts
    text->setText(U("乙"));
    // OnOK runs the content search on the text in field 1098.
    dlg->OnOK();
    ASSERT_EQ(dlg->m_gridList->GetRows(), 2);
    EXPECT_EQ(dlg->m_gridList->GetCellText(1, 1), reserved);
    text->setText(U("12.5"));
    dlg->OnOK();
    // 12.5 matches a line and no bill, so the list keeps only its title row while the lines grid
    // shows the one match.
    EXPECT_EQ(dlg->m_gridList->GetRows(), 1);
    ASSERT_EQ(dlg->m_gridLines->GetRows(), 2);
    // Found lines show the texts as stored, 12.5 and 0, not the 12.50 and computed 25.00 seen
    // after a bill click. They also take the cash colour although the line is not paid.
    EXPECT_EQ(dlg->m_gridLines->GetCellText(1, 9), U("12.5"));
    EXPECT_EQ(dlg->m_gridLines->GetCellText(1, 10), U("0"));
    EXPECT_EQ(dlg->m_gridLines->GetCellBkColor(1, 1), SlipQuery::ColourOf(SlipQuery::LineColour::Cash));
    EXPECT_EQ(dlg->m_dSumQty, 2);
}

// A month longer than a screen: its first screen at once, the rest walked beside the
// window; the sums show once the whole list is there, the rows shown are read by their keys.
TEST_F(SlipQueryDlgTest, ALongMonthShowsItsFirstScreenThenTheWholeList)
{
    {
        // One unit of work covers the 130 bills and their 260 lines, so they are committed
        // together instead of one by one.
        CUnitOfWork work(Db());
        for (int b = 0; b < 130; ++b) {
            // Even bills have 40 of 100 paid and odd ones are paid in full, so 65 bills owe 60
            // each, a balance of 3900.
            const QString code = Bill("销货单", 100, b % 2 ? 100 : 40);
            Line("销货明细", code, 2, 12.5, 25);
            Line("销货明细", code, 1, 10, 10);
        }
        work.Commit();
    }
    Db().Execute(U("UPDATE 销货明细 SET 结帐情况='现金' WHERE 单价=10"));
    auto dlg = Open("销售单查询");
    // Opening starts a fill of its own. It is completed first, so that the pending state checked
    // below belongs to the date query.
    dlg->FinishFill();
    auto* from = qobject_cast<QLineEdit*>(FindDlgItem(dlg.get(), 1142));
    auto* to = qobject_cast<QLineEdit*>(FindDlgItem(dlg.get(), 1143));
    auto* amount = qobject_cast<QLineEdit*>(FindDlgItem(dlg.get(), 1047));
    from->setText(U("2026-12-1"));
    to->setText(U("2026-12-31"));
    dlg->OnDateQuery();
    EXPECT_EQ(dlg->m_gridList->GetRows(), CSlipQueryDlg::kFirstRows + 1);
    EXPECT_EQ(dlg->m_gridLines->GetRows(), CSlipQueryDlg::kFirstRows + 1);
    ASSERT_TRUE(dlg->IsFillPending());
    EXPECT_EQ(amount->text(), QString()); // the sums come with the whole lists
    // The rest of the list arrives through the event loop, so events must be processed while
    // waiting. The 500 rounds of 5 ms bound the wait, and the assertion after the loop catches a
    // fill that never ends.
    for (int i = 0; i < 500 && dlg->IsFillPending(); ++i) {
        QCoreApplication::processEvents();
        QThread::msleep(5);
    }
    ASSERT_FALSE(dlg->IsFillPending());
    EXPECT_EQ(dlg->m_gridList->GetRows(), 131);
    // 260 lines and the title row. Each bill adds 25 + 10 = 35 in amount and 2 + 1 = 3 in
    // quantity, giving 4550 and 390.
    ASSERT_EQ(dlg->m_gridLines->GetRows(), 261);
    EXPECT_EQ(dlg->m_dBalance, 65 * 60);
    EXPECT_EQ(dlg->m_dSumAmount, 130 * 35);
    EXPECT_EQ(dlg->m_dSumQty, 130 * 3);
    EXPECT_EQ(amount->text(), QString::number(130 * 35));
    // the last rows, read by their keys, with their texts and colours
    EXPECT_EQ(dlg->m_gridLines->GetCellText(259, 10), U("25.00"));
    EXPECT_EQ(dlg->m_gridLines->GetCellText(260, 9), U("10.00"));
    EXPECT_EQ(dlg->m_gridLines->GetCellBkColor(259, 1), SlipQuery::ColourOf(SlipQuery::LineColour::Credit));
    EXPECT_EQ(dlg->m_gridLines->GetCellBkColor(260, 1), SlipQuery::ColourOf(SlipQuery::LineColour::Cash));
    EXPECT_EQ(dlg->m_gridList->GetCellText(130, 0), U("130"));
}

TEST_F(SlipQueryDlgTest, MonthButtonsSetTheRange)
{
    auto dlg = Open("进货单查询");
    auto* from = qobject_cast<QLineEdit*>(FindDlgItem(dlg.get(), 1142));
    auto* to = qobject_cast<QLineEdit*>(FindDlgItem(dlg.get(), 1143));
    from->setText(U("2024-1-1"));
    // January is the edge case: going back must also change the year, and going forward must
    // return to it. The end date is worked out from the start, as its field was never filled in.
    dlg->OnPrevMonth();
    EXPECT_EQ(from->text(), U("2023-12-1"));
    EXPECT_EQ(to->text(), U("2023-12-31"));
    dlg->OnNextMonth();
    EXPECT_EQ(from->text(), U("2024-1-1"));
    EXPECT_EQ(to->text(), U("2024-1-31"));
}

TEST_F(SlipQueryDlgTest, StockAndPurchaseOrderModesHideSettlement)
{
    // The filter picks the kind of stock bill and also shapes the window title, 入库单查询 instead of
    // the mode's own name.
    auto stock = Open("出入库单查询", "入库");
    ASSERT_TRUE(m_bOpened);
    EXPECT_EQ(stock->windowTitle(), U("入库单查询"));
    EXPECT_FALSE(Visible(*stock, 1092));
    EXPECT_FALSE(Visible(*stock, 5));
    auto orders = Open("采购单查询");
    // Purchase orders reuse the two return buttons: 1088 becomes delete and 1089 save.
    EXPECT_EQ(orders->Button(1088)->text(), U("删除"));
    EXPECT_EQ(orders->Button(1089)->text(), U("保存"));
    EXPECT_TRUE(Visible(*orders, 1089));
}

TEST_F(SlipQueryDlgTest, PartyQueryListsOnePartyAndEnablesPartSettlement)
{
    Bill("进货单", 100, 0, U("乙"));
    Bill("进货单", 40, 0, U("丙"));
    Bill("进货单", 60, 0, U("乙"));
    auto dlg = Open("进货单查询");
    qobject_cast<QLineEdit*>(FindDlgItem(dlg.get(), 1098))->setText(U("乙"));
    dlg->OnPartyQuery();
    EXPECT_EQ(dlg->m_gridList->GetRows(), 3);
    // Part settlement is available without clicking a bill, because the list now holds a single
    // party. Its balance is 100 + 60 = 160; the 40 owed to 丙 is not counted.
    EXPECT_TRUE(Enabled(*dlg, 1093));
    EXPECT_EQ(dlg->m_dBalance, 160);
}

// A picture of the screen after a bill click; run under a virtual X server with
// VENDARON_SCREENSHOT naming the picture file.
TEST_F(SlipQueryDlgTest, DISABLED_SavesAPictureAfterABillClick)
{
    const QString path = QString::fromLocal8Bit(qgetenv("VENDARON_SCREENSHOT"));
    ASSERT_FALSE(path.isEmpty()) << "VENDARON_SCREENSHOT names the picture file";
    const QString a = Bill("销货单", 1280, 500, U("王先生"), QString(), U("101"));
    Line("销货明细", a, 1, 980, 980);
    Line("销货明细", a, 2, 150, 300);
    Bill("销货单", 760, 760, U("李女士"), QString(), U("102"));
    Bill("销货单", 2400, 0, U("赵先生"), QString(), U("103"));
    // Line takes no product name, so the texts are filled in afterwards, with the two different
    // prices telling the lines apart.
    Db().Execute(U("UPDATE 销货明细 SET 产品='实木餐桌', 规格='1.4米', 单位='张' WHERE 单价=980"));
    Db().Execute(U("UPDATE 销货明细 SET 产品='餐椅', 规格='橡木', 单位='把', 结帐情况='现金' WHERE 单价=150"));
    auto dlg = Open("销售单查询");
    dlg->show();
    dlg->m_gridList->SetFocusCell(1, 1);
    dlg->OnListSelChanged(1, 1);
    QApplication::processEvents();
    {
        const QImage shot = dlg->grab().toImage();
        EXPECT_TRUE(OnScreen::ShowsItsLists(shot, dlg.get())) << "the screen's lists are drawn";
        ASSERT_TRUE(shot.save(path));
    }
}
