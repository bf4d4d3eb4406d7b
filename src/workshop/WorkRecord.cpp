// Work records: field names, kind marks and the wage rule.
#include "workshop/WorkRecord.h"

#include "save/Values.h"
#include "db/DbValues.h"

namespace WorkRecord {

// Position n - 1 of this list holds the name of field n, so its order must stay that of the Job
// enum: at(19) is 备注 because Job::Remark is 20. An entry moved or dropped here would make
// FieldName() give another field's name. The list is built once, on the first call.
const QStringList& FieldNames()
{
    static const QStringList names = {
        QStringLiteral("序号"),     QStringLiteral("工号"),     QStringLiteral("姓名"),
        QStringLiteral("生产单序号"), QStringLiteral("工序编码"), QStringLiteral("工序名称"),
        QStringLiteral("工资/工时"), QStringLiteral("工时"),     QStringLiteral("工资"),
        QStringLiteral("派工时间"),  QStringLiteral("验收时间"), QStringLiteral("半成品编码"),
        QStringLiteral("半成品名称"), QStringLiteral("产品总数"), QStringLiteral("合格数"),
        QStringLiteral("合格率"),    QStringLiteral("消耗数"),   QStringLiteral("工资/产品"),
        QStringLiteral("仓库代号"),  QStringLiteral("备注"),     QStringLiteral("成品名称"),
        QStringLiteral("成品规格"),  QStringLiteral("单据编号"), QStringLiteral("入库时间"),
        QStringLiteral("责任工序"),  QStringLiteral("不合格原因"), QStringLiteral("处理结果"),
    };
    return names;
}

QString FieldName(int n)
{
    // The range check comes before at(), which must not be called with an index outside the list;
    // 0, the row number's position, gives an empty name.
    return n >= 1 && n <= Job::kFields ? FieldNames().at(n - 1) : QString();
}

bool IsDispatchMode(int mode)
{
    return mode == 1 || mode == 3;
}

bool IsPartsMode(int mode)
{
    return mode == 3 || mode == 4;
}

QString KindWord(int mode)
{
    // Every mode other than 3 and 4, an unknown one included, falls to the 生产单 side.
    return IsPartsMode(mode) ? QStringLiteral("配件单") : QStringLiteral("生产单");
}

QString LineTable(int mode)
{
    return IsPartsMode(mode) ? QStringLiteral("配件明细") : QStringLiteral("生产明细");
}

QString LineOrderKey(int mode)
{
    return IsPartsMode(mode) ? QStringLiteral("配件单编码") : QStringLiteral("生产单编码");
}

} // namespace WorkRecord

JobRow EmptyJobRow()
{
    JobRow row;
    for (int i = 0; i <= Job::kFields; ++i)
        row << QString();
    return row;
}

QString FormatWage(double value)
{
    return DbValues::CentsText(value, 6);
}

void ApplyWageOnly(JobRow& row, bool countQualified)
{
    // Pads a short row so that the writes by index below stay inside the list; a longer row keeps
    // its extra texts.
    while (row.size() <= Job::kFields)
        row << QString();
    auto num = [&](int col) { return Values::Lenient(row[col]); };
    const double hourly = num(Job::HourlyRate) * num(Job::Hours);
    const double counted = countQualified ? num(Job::Passed) : num(Job::Total);
    // With 工资/产品 0.5, 40 counted pieces and 12 per hour for 1 hour: 0.5 × 40 + 12 = 32, stored as
    // " 32.00".
    row[Job::Wage] = FormatWage(num(Job::PieceRate) * counted + hourly);
}

void ApplyWageRule(JobRow& row, bool countQualified)
{
    ApplyWageOnly(row, countQualified);
    const double total = Values::Lenient(row[Job::Total]);
    // Guards the division: 36 passed of 40 gives 36 × 100 / 40 = " 90.00", while an empty, zero or
    // negative total leaves the old 合格率 text.
    if (total > 0)
        row[Job::PassRate] = FormatWage(Values::Lenient(row[Job::Passed]) * 100 / total);
}
