// The work-record card's rules.
#include "workshop/WorkRecordCard.h"

#include "save/Values.h"
#include "db/DbValues.h"

const CWorkRecordCard::Field* CWorkRecordCard::Fields()
{
    using C = CWorkRecordCard;
    // One table drives Read(), Write(), MayChange() and the dialog's controls. The dialog pairs
    // its edits and their places with these entries by index, so an entry added or moved here
    // needs the same change in the dialog's place list, and kFields must match. The spaces inside
    // the captions are part of the shown text.
    static const Field fields[kFields] = {
        {&C::m_strName, Job::WorkerName, 1183, "姓      名", false, true},
        {&C::m_strDispatchTime, Job::DispatchTime, 1024, "派工时间", false, false},
        {&C::m_strProcess, Job::ProcessName, 1184, "工      序", false, true},
        {&C::m_strHours, Job::Hours, 1018, "工    时", true, false},
        {&C::m_strSemiName, Job::SemiName, 1009, "半成品名称", false, false},
        {&C::m_strHourRate, Job::HourlyRate, 1008, "工资/工时", true, false},
        {&C::m_strPassed, Job::Passed, 1020, "产品合格数", true, false},
        {&C::m_strTotal, Job::Total, 1010, "产品总数", false, false},
        {&C::m_strPieceRate, Job::PieceRate, 1011, "工资 /产品", true, false},
        {&C::m_strConsumed, Job::Consumed, 1019, "消耗数量", false, false},
        {&C::m_strWage, Job::Wage, 1012, "工      资", false, true},
        {&C::m_strOrderNo, Job::OrderNo, 1022, "单 据 编号", false, false},
        {&C::m_strStockInTime, Job::StockInTime, 1014, "入库时间", false, false},
        {&C::m_strProductName, Job::ProductName, 1013, "成 品 名称", false, false},
        {&C::m_strProductSpec, Job::ProductSpec, 1021, "成品规格", false, false},
        {&C::m_strResponsible, Job::BlameProcess, 1015, "责 任 工序", false, false},
        {&C::m_strRejectReason, Job::RejectReason, 1016, "不合格原因", false, false},
        {&C::m_strHandling, Job::Handling, 1023, "处 理 结果", false, false},
        {&C::m_strRemark, Job::Remark, 1017, "备      注", false, false},
    };
    return fields;
}

int CWorkRecordCard::RowToShow(int dataRows, int focusRow, QString* message)
{
    if (dataRows <= 0)
        return 0;
    if (dataRows == 1)
        return 1;
    // Reached with two or more rows only, since a single row is shown wherever the focus is. With
    // 5 rows, focus 3 gives 3, while focus 0 or 6 gives 0 and the message.
    if (focusRow >= 1 && focusRow <= dataRows)
        return focusRow;
    if (message)
        *message = ChooseRowText();
    return 0;
}

void CWorkRecordCard::Read(const JobRow& row)
{
    // value() gives an empty text for a column the row does not have, so a short row can be read
    // as well.
    for (int i = 0; i < kFields; ++i)
        this->*Fields()[i].member = row.value(Fields()[i].column);
    // Blanks alone in 验收时间 count as not accepted. MayChange(), Write() and OnRecalcWage() all go
    // by this flag, so Read() has to run before them.
    m_bAccepted = !row.value(Job::AcceptTime).trimmed().isEmpty();
}

bool CWorkRecordCard::MayChange(const Field& field) const
{
    return !field.readOnly && (!m_bAccepted || WorkRecord::ChangeableWhenAccepted(field.column));
}

void CWorkRecordCard::Write(JobRow& row) const
{
    while (row.size() <= Job::kFields)
        row << QString();
    // For an accepted record only 责任工序, 不合格原因 and 处理结果 pass this test; the other cells of the row
    // keep what they held, whatever the card's members say.
    for (int i = 0; i < kFields; ++i)
        if (!m_bAccepted || WorkRecord::ChangeableWhenAccepted(Fields()[i].column))
            row[Fields()[i].column] = this->*Fields()[i].member;
    // Runs after the copy because it computes from the row's cells. It replaces the card's own 工资
    // text just written, so the row gets the padded form (" 42.00" for the card's "42.00") and a
    // 合格率 that fits the counts.
    if (!m_bAccepted)
        ApplyWageRule(row, m_bCountQualified);
}

void CWorkRecordCard::OnRecalcWage()
{
    if (m_bAccepted)
        return;
    const double hourly = Values::Lenient(m_strHourRate) * Values::Lenient(m_strHours);
    const double pieces = Values::Lenient(m_bCountQualified ? m_strPassed : m_strTotal);
    // For example 0.5 per piece × 36 pieces + 12 per hour × 2 hours = 18 + 24, shown as "42.00".
    m_strWage = DbValues::CentsText(Values::Lenient(m_strPieceRate) * pieces + hourly);
}
