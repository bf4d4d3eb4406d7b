// The piece-rate wage rule and the quality rate of a job row.
#include "workshop/WorkRecord.h"
#include "support/Utf8Text.h"

#include <gtest/gtest.h>

namespace {

JobRow Row(const char* hourly, const char* hours, const char* piece, const char* total, const char* passed,
           const char* rate)
{
    JobRow r = EmptyJobRow();
    r[Job::HourlyRate] = U(hourly);
    r[Job::Hours] = U(hours);
    r[Job::PieceRate] = U(piece);
    r[Job::Total] = U(total);
    r[Job::Passed] = U(passed);
    r[Job::PassRate] = U(rate);
    return r;
}

} // namespace

TEST(WageRule, Table)
{
    struct Case {
        JobRow row;
        bool countQualified;
        const char* wage;
        const char* rate;
    } cases[] = {
        {Row("12", "1", "0.5", "40", "38", "100"), false, " 32.00", " 95.00"},
        {Row("12", "1", "0.5", "40", "38", "100"), true, " 31.00", " 95.00"},
        {Row("0", "0", "1234.5", "1", "1", "100"), false, "1234.50", "100.00"},
        // no pieces given: the rate keeps its text, the hourly part alone
        {Row("12", "2", "0.5", "0", "0", "100"), false, " 24.00", "100"},
        {Row("12", "2", "0.5", "", "", "0"), true, " 24.00", "0"},
        // texts that are no numbers count 0 for the shown figures; a leading number counts
        {Row("abc", "1", "2", "10件", "x", "100"), false, " 20.00", "  0.00"},
        {Row(" 12", "1.5", "", "4", "2", ""), false, " 18.00", " 50.00"},
    };
    for (Case& c : cases) {
        ApplyWageRule(c.row, c.countQualified);
        EXPECT_EQ(c.row[Job::Wage], U(c.wage)) << c.row.join(U("|")).toStdString();
        EXPECT_EQ(c.row[Job::PassRate], U(c.rate)) << c.row.join(U("|")).toStdString();
    }
}

TEST(WageRule, FieldsInTableOrder)
{
    EXPECT_EQ(WorkRecord::FieldNames().size(), Job::kFields);
    EXPECT_EQ(WorkRecord::FieldName(Job::Consumed), U("消耗数"));
    EXPECT_EQ(WorkRecord::FieldName(Job::PieceRate), U("工资/产品"));
    EXPECT_EQ(WorkRecord::FieldName(Job::Handling), U("处理结果"));
    EXPECT_EQ(WorkRecord::FieldName(0), QString());
    EXPECT_EQ(WorkRecord::KindWord(3), U("配件单"));
    EXPECT_EQ(WorkRecord::LineTable(2), U("生产明细"));
}
