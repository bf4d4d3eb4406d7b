// A document line read once into a typed row: each field by name with its column's type,
// through the mapping of the stored field order; a bad or missing value refused with its
// message, line and field.
#include "save/Document.h"
#include "save/Values.h"
#include "support/Utf8Text.h"

#include <gtest/gtest.h>

namespace {

// The order of the fields is what the tests rest on: Cells fills positions 1 to 7 in the same
// order, so a field moved here has to move there too.
CTableMap LineTable()
{
    auto field = [](const char* name, int type, int size = 0) {
        CDbField f;
        f.name = U(name);
        f.type = type;
        f.definedSize = size;
        return f;
    };
    return CTableMap({field("序号", adInteger), field("单编码", adInteger), field("产品编码", adInteger),
                      field("日期", adDate), field("数量", adDouble), field("单位", adVarWChar, 6),
                      field("单价", adDouble)});
}

// cells by position, index 0 unused
QStringList Cells(const char* code, const char* date, const char* qty, const char* unit, const char* price)
{
    // The null string in front makes a cell's index equal to its field's position in the map. 序号
    // and 单编码 are fixed at 1 and 7, so the cases vary only the other five.
    return {QString(), U("1"), U("7"), U(code), U(date), U(qty), U(unit), U(price)};
}

} // namespace

TEST(Document, TheMapFollowsTheStoredFieldOrder)
{
    const CTableMap map = LineTable();
    EXPECT_EQ(map.Count(), 7);
    // Positions count from 1, which leaves 0 free to mean that the table has no such field, as
    // with 金额 below.
    EXPECT_EQ(map.Position(U("数量")), 5);
    EXPECT_EQ(map.Position(U("金额")), 0);
    EXPECT_EQ(map.Field(6).name, U("单位"));
}

TEST(Document, ALineIsReadOnceIntoTypedValuesByName)
{
    CDocRow row;
    // The list names the fields that may not be empty, here 数量 alone, so the empty 单价 is accepted.
    // The blanks around 32.00 do not stop it from being read as a number.
    ASSERT_TRUE(Document::ReadRow(LineTable(), Cells("12", "2026-12-14", " 32.00 ", "个", ""), 0, {U("数量")}, &row));
    EXPECT_EQ(row.Whole(U("产品编码")), 12);
    EXPECT_EQ(row.Value(U("产品编码")).typeId(), QMetaType::LongLong);
    EXPECT_DOUBLE_EQ(row.Number(U("数量")), 32.0);
    EXPECT_EQ(row.Text(U("单位")), U("个"));
    EXPECT_EQ(row.Text(U("日期")), U("2026-12-14"));
    EXPECT_TRUE(row.IsNull(U("单价"))); // an empty optional number
    // A null number also reads as 0, so only IsNull tells an empty price from a real zero.
    EXPECT_DOUBLE_EQ(row.Number(U("单价")), 0.0);
}

TEST(Document, TheFirstBadValueIsRefusedWithItsLineAndField)
{
    // Each case spoils one cell and leaves the others valid, so the reported field can only come
    // from that cell. 2025-02-30 has the right shape but is no calendar day, and 1e300 fits a
    // double yet is still refused.
    const struct {
        QStringList cells;
        const char* field;
        QString message;
    } cases[] = {
        {Cells("12", "2025-02-30", "1", "个", "1"), "日期", Values::CellDateMessage(U("2025-02-30"))},
        {Cells("12", "2026-12-14", "NaN", "个", "1"), "数量", Values::CellNumberMessage(U("NaN"))},
        {Cells("12", "2026-12-14", "", "个", "1"), "数量", Values::CellNumberMessage(U(""))},
        {Cells("12", "2026-12-14", "1", "个", "1e300"), "单价", Values::CellNumberMessage(U("1e300"))},
        {Cells("x", "2026-12-14", "1", "个", "1"), "产品编码", Values::CellNumberMessage(U("x"))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        CDocRow row;
        const CSaveOutcome o = Document::ReadRow(LineTable(), c.cells, 3, {U("数量")}, &row);
        EXPECT_EQ(o.status, SaveStatus::Refused);
        EXPECT_EQ(o.message, c.message);
        EXPECT_EQ(o.line, 3);
        EXPECT_EQ(o.field, U(c.field));
    }
}
