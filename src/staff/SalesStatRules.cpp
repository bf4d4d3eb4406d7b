/*
 * Builds the row name of a product as sold, recomputes a grid row's 小计 text in place and words the
 * refusal of a month number, each function working on its arguments alone.
 */
#include "staff/SalesStatRules.h"

#include "core/Gbk.h"
#include "core/TextFile.h"
#include "core/Utf8.h"
#include "staff/MonthTableRules.h"

namespace SalesStat {

QString KeyOf(const QString& product, const QString& spec)
{
    QString key = TextFile::TrimTrailingBlanks(product);
    const QString s = TextFile::TrimTrailingBlanks(spec);
    if (!s.isEmpty())
        key += T("(") + s + T(")");
    return Gbk::LeftBytes(key, 50);
}

void Subtotal(QStringList& row)
{
    // A short row is padded up to 小计, so that the day cells and 小计 can be indexed.
    while (row.size() <= kSubtotal)
        row << QString();
    double sum = 0;
    for (int c = kFirstDay; c < kFirstDay + 31; ++c)
        sum += MonthTable::CellValue(row[c]);
    const QString text = MonthTable::Sixths(sum);
    row[kSubtotal] = text == T("0") ? QString() : text;
}

QString MonthRefusal(int month)
{
    if (month > 13)
        return T("月份不能大于13,13表示全年");
    if (month < 1)
        return T("请填入一个在1和31之间的整数。");
    return {};
}

} // namespace SalesStat
