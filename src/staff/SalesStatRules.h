#pragma once
// The rules of the monthly sales statistics (产品类别月销售统计) that work on the grid's texts:
// the row of a product as sold, the subtotal 保存 recomputes and the month of 重新计算. The
// screen keeps the table's rows as numbers (SalesSheet.h: the recount, the percentage view,
// 保存). Grid columns (column = field + 1): 2 产品类别 (the product as sold), 3..33 the days
// 1日..31日, 34 小计, 35 合计.

#include <QString>
#include <QStringList>

namespace SalesStat {

constexpr int kFirstDay = 3;
constexpr int kSubtotal = 34;

// The row text of a sold product: 产品, followed by "(" + 规格 + ")" when it has one, cut to
// 50 GBK bytes on a whole character.
QString KeyOf(const QString& product, const QString& spec);

// 小计 = the sum of the day cells ("%f" without ".000000"; empty for 0).
void Subtotal(QStringList& row);

// "月份不能大于13,13表示全年" above 13, "请填入一个在1和31之间的整数。" below 1, else empty.
QString MonthRefusal(int month);

} // namespace SalesStat
