#pragma once
// The movement chart of the stock movement query: the quantities moved in and out during
// the year by day, week and month, the next-month production estimate from the monthly
// stock-in, and the drawing (stock-in above the middle axis in red, stock-out below it in
// green, with a reference line at the product's 门店基数).

#include <QDate>
#include <QPair>
#include <QString>
#include <QVector>

#include <array>

class QFont;
class QPainter;
class QRect;

// Whole days from 1 January of t's own year to t; -1 when t's year is before currentYear.
int DayOfYear(const QDate& t, int currentYear);
// (DayOfYear + 6) / 7: 1 January is week 0, 2 to 8 January week 1; -1 as DayOfYear.
int WeekOfYear(const QDate& t, int currentYear);

struct CMovementChart {
    std::array<double, 366> m_dDayIn{}, m_dDayOut{};
    std::array<double, 55> m_dWeekIn{}, m_dWeekOut{};
    std::array<double, 13> m_dMonthIn{}, m_dMonthOut{}; // entry 0 unused
    double m_dMaxDayIn = 0, m_dMaxDayOut = 0, m_dMaxWeekIn = 0, m_dMaxWeekOut = 0;
    double m_dMaxMonthIn = 0, m_dMaxMonthOut = 0;

    // Every array and maximum to 0 (a full fill).
    void Reset();
    // The daily arrays and their maxima to 0 (a text search keeps weeks and months).
    void ResetDays();
    // One movement of a date: qty added at its day, week and month (days only when
    // daysOnly), in or out by direction ("入库" / "出库"; other texts add nothing). A
    // date before currentYear adds nothing.
    void Add(const QDate& date, const QString& direction, double qty, int currentYear, bool daysOnly = false);
    // Stock-in of the month of today and the two before it (by month number), each
    // added as a whole number, divided by 3.
    int Estimate(const QDate& today) const;
};

// What the chart shows besides the arrays.
struct MovementChartView {
    bool day = false, week = false, month = true; // 日线, 周线, 月线
    double storeBase = 0;                         // 门店基数 (0: none)
    int year = 0;                                 // the year whose months are labelled
};

// The chart spreads the year over its whole width: day d of the year (0 = 1 January) starts
// at x = d × width / (days of the year); a week's bar covers its days, a month's bar its
// days, and each month is labelled under its bar.
// Where month m (1..12) of the year starts: the x of its first day on a chart that wide.
int MovementChartMonthX(int year, int month, int width);
// The month ticks along the bottom: x of each month's first day and the text "%d月". The
// default width is the chart's natural size of 2 pixels per day.
QVector<QPair<int, QString>> MovementChartMonthLabels(int year, int width = 0);

// The chart's text font, and the band along the top that holds only the scale label (the
// largest value): no bar and no bar's value reaches into it.
QFont MovementChartFont();
int MovementChartLabelBand();

// Draws the chart into rect (its own coordinates start at rect's top left).
void PaintMovementChart(QPainter& painter, const QRect& rect, const CMovementChart& chart,
                        const MovementChartView& view);
