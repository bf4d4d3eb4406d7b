// The work-record card: the live wage, the row written back on 确定, nothing on 取消.
#include "WorkshopFixture.h"

#include "common/ChoiceGridCtrl.h"
#include "workshop/WorkRecordDlg.h"
#include "workshop/WorkshopDlg.h"
#include "support/OnScreen.h"

#include <QCoreApplication>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>

namespace {

// Checks the work-record card by itself and through the workshop screen's details command. CardRow
// supplies a row whose stored wage of 0.00 does not fit its rates, so a recomputed wage is easy to
// tell apart. In the screen tests a modal hook takes the place of the user: it receives the card
// already filled from the row, edits its controls, and returns the dialog result on which the
// screen writes the row back or leaves it as it was.
JobRow CardRow()
{
    JobRow row = EmptyJobRow();
    row[Job::WorkerName] = U("李四");
    row[Job::ProcessName] = U("裁剪");
    row[Job::HourlyRate] = U("12");
    row[Job::Hours] = U("2");
    row[Job::PieceRate] = U("0.5");
    row[Job::Total] = U("40");
    row[Job::Passed] = U("36");
    row[Job::Wage] = U(" 0.00");
    row[Job::PassRate] = U("100");
    return row;
}

class WorkRecordCardTest : public WorkshopFixture {
protected:
    // The hook is set through a static function and would stay in force for later tests, so an
    // empty one replaces it before the fixture is taken down.
    void TearDown() override
    {
        CWorkRecordDlg::SetModalHook({});
        WorkshopFixture::TearDown();
    }
};

} // namespace

TEST_F(WorkRecordCardTest, WageFollowsRatesAndCountsNotTheTotal)
{
    for (const bool ticked : {false, true}) {
        CWorkRecordDlg card;
        card.m_bCountQualified = ticked;
        card.Read(CardRow());
        card.OnInitDialog();
        QLineEdit* wage = card.Edit(1012);
        ASSERT_NE(wage, nullptr);
        EXPECT_TRUE(wage->isReadOnly());
        EXPECT_EQ(wage->text(), ticked ? U("42.00") : U("44.00")); // 24 + 0.5 × (36 or 40)
        // If the total counted at once, the unticked wage would become 24 + 0.5 × 100 = 74.00.
        card.Edit(1010)->setText(U("100"));                        // 产品总数 alone: nothing
        EXPECT_EQ(wage->text(), ticked ? U("42.00") : U("44.00"));
        // The new hours also bring in the total typed above: unticked 12 × 1 + 0.5 × 100 = 62.00,
        // ticked 12 × 1 + 0.5 × 36 = 30.00. The total waited in its field until another one set
        // off the sum.
        card.Edit(1018)->setText(U("1"));                          // 工时: recomputed
        EXPECT_EQ(wage->text(), ticked ? U("30.00") : U("62.00"));
    }
    if (qEnvironmentVariableIsSet("VENDARON_KEEP_PNG")) {
        CWorkRecordDlg card;
        JobRow row = CardRow();
        row[Job::DispatchTime] = U("2026-12-15 08:30:00");
        row[Job::SemiName] = U("木架(大)");
        row[Job::Consumed] = U("40");
        row[Job::OrderNo] = U("7");
        row[Job::ProductName] = U("沙发");
        row[Job::ProductSpec] = U("三人");
        row[Job::RejectReason] = U("开裂");
        row[Job::Remark] = U("生产单");
        card.Read(row);
        card.OnInitDialog();
        card.show();
        QCoreApplication::processEvents();
        const QImage shot = card.grab().toImage();
        EXPECT_TRUE(OnScreen::ShowsItsTexts(shot, &card));
        EXPECT_TRUE(shot.save(qEnvironmentVariable("VENDARON_KEEP_PNG"), "PNG"));
    }
}

TEST_F(WorkRecordCardTest, RowToShow)
{
    // rows counts rows of data without the heading, and focus is -1 or 0 when no row of data is
    // chosen. A single row is shown even if unchosen, an empty table gives 0 with no message, and
    // with two rows a choice is required.
    struct {
        int rows, focus, shown;
        const char* message;
    } cases[] = {{0, -1, 0, ""}, {1, -1, 1, ""}, {2, -1, 0, "请选择要查看的行！"}, {2, 0, 0, "请选择要查看的行！"},
                 {2, 2, 2, ""}};
    for (const auto& c : cases) {
        QString message;
        EXPECT_EQ(CWorkRecordCard::RowToShow(c.rows, c.focus, &message), c.shown) << c.rows << " " << c.focus;
        EXPECT_EQ(message, U(c.message));
    }
}

TEST_F(WorkRecordCardTest, DetailsWritesTheRowOnOkAndKeepsItOnCancel)
{
    CWorkshopDlg dlg;
    dlg.m_nMode = 1;
    dlg.OnInitDialog();
    // Both counts include the heading row, so 2 means one row of data. The table and the grid are
    // sized together because the cells are set through the grid and read back through m_jobs.
    dlg.m_jobs.m_nRows = 2;
    dlg.m_gridJobs->ResizeRows(2);
    const JobRow row = CardRow();
    for (int c = 1; c <= Job::kFields; ++c)
        dlg.m_gridJobs->SetCellText(1, c, row[c]);
    auto shown = [&] { return dlg.m_jobs.RowCells(1); };

    // 取消 after edits: the row as it was
    CWorkRecordDlg::SetModalHook([](CWorkRecordDlg& card) {
        EXPECT_EQ(card.m_strName, U("李四"));
        // 1020 is 合格数 and 1016 is 不合格原因, as the checks after 确定 show. Returning Rejected without
        // calling OnOK leaves these edits in the card.
        card.Edit(1020)->setText(U("30"));
        card.Edit(1016)->setText(U("开裂"));
        return int(QDialog::Rejected);
    });
    const JobRow before = shown();
    dlg.OnJobDetails(); // the one row, not clicked
    EXPECT_EQ(shown(), before);
    EXPECT_EQ(dlg.m_gridJobs->GetChosenRow(), 1) << "the row the card showed is shown chosen";

    // 确定: the texts back, 工资 and 合格率 by the grid's rule
    dlg.m_bCountQualified = true;
    CWorkRecordDlg::SetModalHook([](CWorkRecordDlg& card) {
        EXPECT_TRUE(card.m_bCountQualified);
        card.Edit(1020)->setText(U("30"));
        card.Edit(1016)->setText(U("开裂"));
        card.OnOK();
        return int(QDialog::Accepted);
    });
    dlg.OnJobDetails();
    const JobRow after = shown();
    EXPECT_EQ(after[Job::Passed], U("30"));
    EXPECT_EQ(after[Job::RejectReason], U("开裂"));
    // The grid holds the wage padded with a blank to six characters, unlike the card, whose field
    // showed 42.00 without one.
    EXPECT_EQ(after[Job::Wage], U(" 39.00"));     // 24 + 0.5 × 30
    EXPECT_EQ(after[Job::PassRate], U(" 75.00")); // 30 × 100 / 40
    EXPECT_TRUE(m_messages.isEmpty());

    // two rows and none chosen
    dlg.m_gridJobs->ClearChoice();
    // 3 is the heading and two rows of data. Row 1 was still chosen from the calls above, so the
    // choice had to be cleared first for the message to appear.
    dlg.m_jobs.m_nRows = 3;
    dlg.m_gridJobs->ResizeRows(3);
    dlg.OnJobDetails();
    EXPECT_EQ(m_messages, QStringList{U("请选择要查看的行！")});
}

TEST_F(WorkRecordCardTest, AnAcceptedRecordTakesTypingInItsFollowUpFieldsOnly)
{
    // a record accepted with 产品总数 10 and 工资 23.5 (set at its acceptance, not 10 × 2 as the
    // rate would give), and one not yet accepted
    for (int key : {101, 102})
        Insert("工作记录", {{"序号", key}, {"工号", U("A01")}, {"姓名", U("李四")}, {"生产单序号", 10}, {"工序编码", 3},
                            {"工序名称", U("裁剪")}, {"工资/工时", 0.0}, {"工时", 0.0}, {"工资", 20.0},
                            {"派工时间", U("2010-05-01 08:30:00")}, {"产品总数", 10.0}, {"合格数", 10.0},
                            {"合格率", 100.0}, {"消耗数", 10.0}, {"工资/产品", 2.0}, {"仓库代号", U("001")},
                            {"备注", U("生产单")}});
    Db().Execute(U("UPDATE 工作记录 SET 验收时间='2026-12-01 10:00:00', 工资=23.5 WHERE 序号=101"));
    CWorkshopDlg dlg;
    dlg.m_nMode = 1;
    dlg.OnInitDialog();
    dlg.m_gridOrderLines->SetFocusCell(1, 5);
    ASSERT_EQ(dlg.m_gridJobs->GetRows(), 3);
    // The listing order is not assumed: the accepted record is found by its key, and as the two
    // rows of data are 1 and 2, the other one is 3 minus it.
    const int accepted = dlg.m_gridJobs->GetCellText(1, Job::Key).trimmed() == U("101") ? 1 : 2;
    const int open = 3 - accepted;

    // the grid: the wage, counts and rest of the accepted record open no editor
    for (int c : {int(Job::Wage), int(Job::Total), int(Job::Passed), int(Job::PieceRate), int(Job::Remark)}) {
        EXPECT_FALSE(dlg.m_gridJobs->IsCellEditable(accepted, c)) << c;
        EXPECT_FALSE(dlg.m_gridJobs->EditCell(accepted, c)) << c;
        EXPECT_TRUE(dlg.m_gridJobs->IsCellEditable(open, c)) << c;
    }
    for (int c : {int(Job::BlameProcess), int(Job::RejectReason), int(Job::Handling)})
        EXPECT_TRUE(dlg.m_gridJobs->IsCellEditable(accepted, c)) << c;

    // the card of the accepted record: its follow-up fields only, its wage as accepted
    dlg.m_gridJobs->SetFocusCell(accepted, 2);
    CWorkRecordDlg::SetModalHook([](CWorkRecordDlg& card) {
        EXPECT_TRUE(card.Edit(1010)->isReadOnly()); // 产品总数
        EXPECT_TRUE(card.Edit(1011)->isReadOnly()); // 工资 /产品
        EXPECT_FALSE(card.Edit(1016)->isReadOnly()); // 不合格原因
        EXPECT_EQ(card.Edit(1012)->text().trimmed().toDouble(), 23.5); // not recomputed
        // setText works on a read-only QLineEdit, which only stops typing, so the 99 reaches the
        // field and OnOK has to leave it out of the row.
        card.Edit(1010)->setText(U("99")); // as a program could; the card keeps it out
        card.Edit(1016)->setText(U("开裂"));
        card.OnOK();
        return int(QDialog::Accepted);
    });
    dlg.OnJobDetails();
    EXPECT_EQ(dlg.m_gridJobs->GetCellText(accepted, Job::RejectReason), U("开裂"));
    EXPECT_EQ(dlg.m_gridJobs->GetCellText(accepted, Job::Total).toDouble(), 10);
    EXPECT_EQ(dlg.m_gridJobs->GetCellText(accepted, Job::Wage).trimmed().toDouble(), 23.5);
    dlg.OnOK();
    EXPECT_EQ(Number(U("SELECT 产品总数 FROM 工作记录 WHERE 序号=101")), 10);
    EXPECT_EQ(Number(U("SELECT 工资 FROM 工作记录 WHERE 序号=101")), 23.5);
    EXPECT_EQ(Db().QueryValue(U("SELECT 不合格原因 FROM 工作记录 WHERE 序号=101")).toString(), U("开裂"));
    EXPECT_TRUE(m_messages.isEmpty()) << m_messages.join(u'|').toStdString();
}
