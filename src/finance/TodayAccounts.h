#pragma once
// Today's accounts without a window: the year figures (receipts, payments and profit of
// every day of the year from the purchase and sales bills), the day's purchase and sales
// lines, and the year chart drawn from them.
//
// The year figures fold the bills of every year into one year: a bill counts in the slot
// of its day of its own year (1 January is slot 0, 31 December slot 364 or 365). A
// purchase bill's positive 应付金额 is a payment, a negative one a receipt (a return); a
// sales bill's positive 应收金额 a receipt, a negative one a payment (a refund). A negative
// 其他支出 of a purchase bill adds its size to the profit, and a sales bill's 利润 is added
// as it is. Bills without a valid date are left out.

#include <QDate>
#include <QDateTime>
#include <QImage>
#include <QPoint>
#include <QString>
#include <QVariantList>
#include <QVector>

#include <array>

class CDbConnection;
class CRecordset;
class QFont;
class QPainter;
class QRect;
struct CDbField;

namespace TodayAccounts {

// Whole days from 1 January of the date's own year: 0 for 1 January.
int DayOfYear(const QDate& date);

struct CYearFigures {
    std::array<double, 366> receipt{}, payment{}, profit{};
    // the largest value a payment slot reached after purchase bills were added to it, and
    // a receipt slot after sales bills were added to it
    double maxPayment = 0, maxReceipt = 0;
    double totalReceipt = 0, totalPayment = 0, totalProfit = 0;

    // Purchase bills of slot d: the sum of their positive 应付金额 (payments), of the sizes
    // of their negative ones (receipts), and of the sizes of their negative 其他支出.
    void AddPurchases(int d, double payments, double receipts, double profit);
    // Sales bills of slot d: positive 应收金额, sizes of negative ones, and 利润.
    void AddSales(int d, double receipts, double payments, double profit);
    // The three totals over every slot; called after every bill was added.
    void Finish();
    // The full scale of the chart: the larger of the two maxima.
    double Scale() const { return std::max(maxPayment, maxReceipt); }
};

// The year figures of every purchase bill and then every sales bill, summed by day in the
// database.
CYearFigures ReadYearFigures(CDbConnection& conn);

// The same in its parts, for a read beside the window: the two queries (one row per day
// that has bills: the day and its three sums), the rows each gives, and the figures made
// from both (the purchase days first).
struct DaySums {
    int day = 0; // slot
    double sums[3] = {0, 0, 0};
};
QString PurchaseDaysQuery(const CDbConnection& conn);
QString SalesDaysQuery(const CDbConnection& conn);
QVector<DaySums> ReadDaySums(CRecordset& rs);
CYearFigures FiguresOf(const QVector<DaySums>& purchases, const QVector<DaySums>& sales);

// ---- the day's lines ---------------------------------------------------------------------
// The lines of 进货明细 or 销货明细 dated on that day (from its 00:00:00 to before the next
// day): the query and its bound values.
QString DayLinesQuery(const QString& table);
QVariantList DayLinesParams(const QDate& day);
// The width of each grid column for the line table's fields: column 0 (序号) 40 pixels,
// column i + 1 10 pixels per byte of the larger of the field's size and its name (at most
// 15); then columns 1 to 4, 6, 13 and 14 hidden (0) and column 12 90 pixels.
QVector<int> DayLineWidths(const QVector<CDbField>& fields);

// ---- the year chart ----------------------------------------------------------------------
struct ChartText {
    QPoint pos; // top left of the text
    QString text;
};

// The texts of the chart of a frame W × H showing the day, in drawing order: the day's
// cash figures, the receipts legend, the totals, the profit (only with receipts), the
// balance, the payments legend, the scale and the twelve month labels.
QVector<ChartText> ChartTexts(const CYearFigures& figures, const QDate& day, int W, int H);
// The x of the month labels and ticks: 2 × the slot of the first of each month of year.
QVector<int> MonthX(int year);
// The chart's font: 宋体 (or an installed CJK font in its place), 12 pixels, light.
QFont ChartFont();
// Draws the chart into rect (its own coordinates start at rect's top left): the axis, the
// payment curve below it, the receipt curve above it in red (no curves while the scale is
// 0), the texts, the legends, the marker of the day and the month ticks.
void PaintChart(QPainter& painter, const QRect& rect, const CYearFigures& figures, const QDate& day);
// The chart on a white image of that size, for tests and pictures.
QImage RenderChart(const CYearFigures& figures, const QDate& day, const QSize& size);

} // namespace TodayAccounts
