#pragma once
// The monthly sales statistics (产品类别月销售统计) of the monthly table screen without its
// window: the recount 重新计算 from the sales lines, the subtotal 保存 recomputes and the
// percentage view. Grid columns (column = field + 1): 2 产品类别 (the product as sold),
// 3..33 the days 1日..31日, 34 小计, 35 合计.

#include <QString>
#include <QStringList>
#include <QVector>

class CDbConnection;

namespace SalesStat {

constexpr int kFirstDay = 3;
constexpr int kSubtotal = 34;

// The row text of a sold product: 产品, followed by "(" + 规格 + ")" when it has one, cut to
// 50 GBK bytes on a whole character.
QString KeyOf(const QString& product, const QString& spec);

// 小计 = the sum of the day cells ("%f" without ".000000"; empty for 0). With cents set,
// "%.2f" without ".00" instead.
void Subtotal(QStringList& row, bool cents);

// "月份不能大于13,13表示全年" above 13, "请填入一个在1和31之间的整数。" below 1, else empty.
QString MonthRefusal(int month);
// 重新计算: empties the days and 小计 of every row, then adds the quantity of every sales
// line of the month of year (13: the whole year, each day column adding that day of every
// month) to the row of its product (a product without a row gets a new row without a
// key, at the end), and computes 小计. Rows that sum to 0 stay, with empty cells, so that
// 保存 stores their zeros. Throws CDbException.
void Recount(CDbConnection& conn, int year, int month, QVector<QStringList>& rows, int columns);
// The recount's query: quantity per product, model (规格型号) and day of the month of the
// sales lines from the first bound date to before the second, products in the order they
// were first sold; server: for the server engine.
QString RecountSql(bool server);

// The percentage view: every day and total cell whose column's whole numbers sum above 0
// shows its share of the column, "%3.1f%%", a share of "0.0%" shown empty; the other
// columns keep their numbers. Only for showing: the rows keep their numbers.
QVector<QStringList> PercentRows(const QVector<QStringList>& rows);

} // namespace SalesStat
