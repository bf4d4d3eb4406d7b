/*
 * Collects a product's stock-in and stock-out quantities by day, week and month of the year and
 * paints them as a chart, stock-in above a middle axis and stock-out below. Add sorts each
 * movement into its slots and keeps the highest total of each series, which PaintMovementChart
 * uses as the scale. Slot numbers and painted spans must agree: the week rule in WeekOfYear is
 * repeated in the painter's weekSpan, and months count from 1. Estimate works from the monthly
 * stock-in alone.
 */
#include "stock/MovementChart.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QRect>

#include <algorithm>
#include <cmath>

// Counts from 0 for 1 January, so 31 December is 364, or 365 in a leap year. An invalid date or
// one from an earlier year gives -1.
int DayOfYear(const QDate& t, int currentYear)
{
    if (!t.isValid() || t.year() < currentYear)
        return -1;
    return t.dayOfYear() - 1;
}

// 1 January stands alone as week 0; after it, week k holds days 7k-6 to 7k. Day 7 gives 13 / 7 =
// 1, day 8 gives 14 / 7 = 2, and day 365 gives week 53.
int WeekOfYear(const QDate& t, int currentYear)
{
    const int day = DayOfYear(t, currentYear);
    return day < 0 ? -1 : (day + 6) / 7;
}

void CMovementChart::Reset()
{
    *this = CMovementChart();
}

// Clears the day series only. Together with Add's daysOnly it lets the days be filled again
// without counting the same movements twice in the weeks and months.
void CMovementChart::ResetDays()
{
    m_dDayIn.fill(0);
    m_dDayOut.fill(0);
    m_dMaxDayIn = m_dMaxDayOut = 0;
}

// Movements dated before currentYear, or with a direction other than 入库 or 出库, are ignored.
void CMovementChart::Add(const QDate& date, const QString& direction, double qty, int currentYear, bool daysOnly)
{
    const int day = DayOfYear(date, currentYear);
    if (day < 0)
        return;
    const bool in = direction == QStringLiteral("入库");
    if (!in && direction != QStringLiteral("出库"))
        return;
    // The maximum follows the running total of a slot, not the single quantity: 5 and then 3 on
    // one day make it 8.
    auto add = [qty](double& cell, double& max) {
        cell += qty;
        if (cell > max)
            max = cell;
    };
    const int d = std::min(day, 365);
    add(in ? m_dDayIn[size_t(d)] : m_dDayOut[size_t(d)], in ? m_dMaxDayIn : m_dMaxDayOut);
    if (daysOnly)
        return;
    const int week = std::min(WeekOfYear(date, currentYear), 54);
    add(in ? m_dWeekIn[size_t(week)] : m_dWeekOut[size_t(week)], in ? m_dMaxWeekIn : m_dMaxWeekOut);
    const int month = date.month();
    add(in ? m_dMonthIn[size_t(month)] : m_dMonthOut[size_t(month)], in ? m_dMaxMonthIn : m_dMaxMonthOut);
}

// Average monthly stock-in over this month and the two before it, going from January back to
// December. Fractions are cut at each step: 10.9, 5.5 and 4.2 run 10, 15, 19, and 19 / 3 gives 6.
int CMovementChart::Estimate(const QDate& today) const
{
    int m = today.month();
    auto whole = [](double v) { return int(std::trunc(v)); };
    int e = whole(m_dMonthIn[size_t(m)]);
    for (int k = 0; k < 2; ++k) {
        m = m - 1 == 0 ? 12 : m - 1;
        e = whole(e + m_dMonthIn[size_t(m)]);
    }
    return e / 3;
}

namespace {

int DaysInChartYear(int year)
{
    return QDate(year, 1, 1).daysInYear();
}

// Day d of the year (0 = 1 January; the end of the year is d = days of the year) as x.
int DayX(double d, int days, int width)
{
    return int(std::trunc(d * width / days));
}

// Month 13 is accepted as the end of the year, which gives December its closing edge.
int MonthStartDay(int year, int month)
{
    return month > 12 ? DaysInChartYear(year) : int(QDate(year, 1, 1).daysTo(QDate(year, month, 1)));
}

} // namespace

// Without a width the chart counts as two pixels per day: February of a 365-day year then starts
// at 31 * 730 / 365 = 62.
int MovementChartMonthX(int year, int month, int width)
{
    const int days = DaysInChartYear(year);
    return DayX(MonthStartDay(year, month), days, width > 0 ? width : 2 * days);
}

QVector<QPair<int, QString>> MovementChartMonthLabels(int year, int width)
{
    QVector<QPair<int, QString>> labels;
    for (int m = 1; m <= 12; ++m)
        labels.append({MovementChartMonthX(year, m, width), QStringLiteral("%1月").arg(m)});
    return labels;
}

// Used for both measuring and painting, so the room kept free for labels matches the text drawn in
// it.
QFont MovementChartFont()
{
    QFont font(QStringLiteral("宋体"));
    font.setPixelSize(12);
    font.setWeight(QFont::Light);
    return font;
}

// Height of the strip at the top that holds the scale label, which is painted 2 pixels below the
// edge.
int MovementChartLabelBand()
{
    return QFontMetrics(MovementChartFont()).height() + 3;
}

void PaintMovementChart(QPainter& p, const QRect& rect, const CMovementChart& c, const MovementChartView& v)
{
    // Paired with the restore at the end, so the caller's origin, clip, pen and font come back
    // unchanged.
    p.save();
    p.translate(rect.topLeft());
    p.setClipRect(QRect(0, 0, rect.width(), rect.height()));
    const int L = 0, T = 0, R = rect.width(), B = rect.height();
    const int H = B - T, W = R - L;
    const int axis = (T + B) / 2;
    p.setPen(Qt::black);
    p.drawLine(L, axis, R, axis);
    const QFont font = MovementChartFont();
    p.setFont(font);
    const QFontMetrics fm(font);

    // the year across the whole width: days, weeks and months each over their own days
    const int year = v.year > 0 ? v.year : QDate::currentDate().year();
    const int days = DaysInChartYear(year);
    // Days past the end of the year are held at the right edge; the last week and day slot 365 of
    // a common year rely on this.
    auto x = [&](double day) { return L + DayX(std::min<double>(day, days), days, W); };
    // The inverse of WeekOfYear: week 0 is [0, 1), week 1 is [1, 8), week 2 is [8, 15). Each span
    // starts where the one before ends.
    auto weekSpan = [&](int k) { return std::make_pair(k == 0 ? 0 : 7 * k - 6, 7 * k + 1); };
    auto monthSpan = [&](int m) { return std::make_pair(MonthStartDay(year, m), MonthStartDay(year, m + 1)); };

    // The base stock joins the day scale so that its reference line stays inside the frame.
    const double sd = std::max({c.m_dMaxDayOut, c.m_dMaxDayIn, v.storeBase});
    const double sw = std::max(c.m_dMaxWeekOut, c.m_dMaxWeekIn);
    const double sm = std::max(c.m_dMaxMonthOut, c.m_dMaxMonthIn);
    // the highest bar ends inside the frame: above it a band for the scale label and a line
    // for the bar's own value; below the lowest a line for its value and the month labels
    const int inRoom = std::max(0, axis - (MovementChartLabelBand() + fm.height() + 2));
    // With a frame 300 high and a font height of 14, the axis is at 150, stock-in gets 150 - 33 =
    // 117 pixels and stock-out 269 - 150 = 119. A frame too low for the labels gives 0 and flat
    // bars.
    const int outRoom = std::max(0, (B - 15 - fm.height() - 2) - axis);
    // A series without quantities has scale 0 and stays on the axis instead of dividing by zero.
    // Otherwise 50 on a scale of 200 with 117 pixels of room gives 29.
    auto scaled = [](double value, double scale, int room) {
        return scale == 0 ? 0 : int(std::trunc(room * value / scale));
    };
    auto out = [&](double value, double scale) { return axis + scaled(value, scale, outRoom); };
    auto in = [&](double value, double scale) { return axis - scaled(value, scale, inRoom); };

    // the reference line runs as far as the last series drawn reaches at the chart's
    // natural size (13, 55 or 366 steps of one day)
    const int refDays = v.month ? 13 : v.week ? 55 : v.day ? 366 : 0;
    // Stock-out is drawn first in green, then stock-in in red, which therefore lies on top where
    // the two meet.
    for (int pass = 0; pass < 2; ++pass) {
        const bool inPass = pass == 1;
        p.setPen(QPen(inPass ? QColor(255, 0, 0) : QColor(70, 160, 80), 1));
        auto y = [&](double value, double scale) { return inPass ? in(value, scale) : out(value, scale); };
        const auto& day = inPass ? c.m_dDayIn : c.m_dDayOut;
        const auto& week = inPass ? c.m_dWeekIn : c.m_dWeekOut;
        const auto& month = inPass ? c.m_dMonthIn : c.m_dMonthOut;
        // Moves the end of a bar towards the axis, by one pixel for stock-in and two for
        // stock-out.
        const int barShift = inPass ? 1 : -2;
        if (v.day) {
            QPainterPath path(QPointF(x(0), y(day[0], sd)));
            for (int a = 1; a < 366; ++a)
                path.lineTo(x(a), y(day[size_t(a)], sd));
            p.drawPath(path);
        }
        if (v.week) {
            QPainterPath path(QPointF(x(0), y(week[0], sw)));
            for (int k = 0; k < 55; ++k) {
                const auto [first, end] = weekSpan(k);
                // Week 53 starts at day 365: a common year has no such day and stops here, a leap
                // year draws it one day wide.
                if (first >= days)
                    break;
                const int top = y(week[size_t(k)], sw) + barShift;
                path.lineTo(x(first), top);
                path.lineTo(x(end), top);
                // Back to the axis at the bar's right edge; the next bar rises from the same x, so
                // one path outlines them all.
                path.lineTo(x(end), B / 2);
            }
            p.drawPath(path);
        }
        if (v.month) {
            // Add fills month slots 1 to 12, so slot 0 serves only as the starting point of the
            // path.
            QPainterPath path(QPointF(x(0), y(month[0], sm)));
            for (int m = 1; m <= 12; ++m) {
                const auto [first, end] = monthSpan(m);
                const int top = y(month[size_t(m)], sm) + barShift;
                path.lineTo(x(first), top);
                path.lineTo(x(end), top);
                path.lineTo(x(end), B / 2);
            }
            p.drawPath(path);
        }
        // Placed on the day scale even when the bars shown are weeks or months, so it cannot be
        // read against their scale label.
        const int ref = y(v.storeBase, sd) + (inPass ? 1 : 0);
        if (refDays > 0)
            p.drawLine(L, ref, x(refDays), ref);
    }

    p.setPen(Qt::black);
    // top: the box of a text whose top-left corner is (tx, top)
    auto text = [&](int tx, int top, const QString& s) { p.drawText(tx, top + fm.ascent(), s); };
    // a text centred over the days [first, end)
    auto centred = [&](int first, int end, int top, const QString& s) {
        text((x(first) + x(end) - fm.horizontalAdvance(s)) / 2, top, s);
    };
    // a bar's value just beyond its end, kept clear of the frame's edge and of the month
    // labels along the bottom
    auto inTop = [&](double value, double scale) {
        // In the 300-pixel example the highest bar ends at 33 and its value goes to 18, just under
        // the label band of 17.
        return std::max(MovementChartLabelBand(), in(value, scale) - fm.height() - 1);
    };
    auto outTop = [&](double value, double scale) { return std::min(out(value, scale) + 1, B - 15 - fm.height()); };
    // The scale label belongs to the coarsest series shown: months before weeks before days.
    const double labelScale = v.month ? sm : v.week ? sw : sd;
    text(7, 2, QString::asprintf("%.0f", labelScale));
    text(5, B - H / 2 - 40, QStringLiteral("入库"));
    text(5, B - H / 2 + 30, QStringLiteral("出库"));
    // each month labelled under its bar, a tick where it starts
    for (int m = 1; m <= 12; ++m) {
        const auto [first, end] = monthSpan(m);
        centred(first, end, B - 15, QStringLiteral("%1月").arg(m));
        p.drawLine(x(first), B - 2, x(first), B - 5);
    }
    if (v.month)
        for (int m = 1; m <= 12; ++m) {
            const auto [first, end] = monthSpan(m);
            if (c.m_dMonthIn[size_t(m)] > 0)
                centred(first, end, inTop(c.m_dMonthIn[size_t(m)], sm),
                        QString::asprintf("%.0f", c.m_dMonthIn[size_t(m)]));
            if (c.m_dMonthOut[size_t(m)] > 0)
                centred(first, end, outTop(c.m_dMonthOut[size_t(m)], sm),
                        QString::asprintf("%.0f", c.m_dMonthOut[size_t(m)]));
        }
    if (v.week) {
        for (int w = 1; w <= 54; ++w) {
            const auto [first, end] = weekSpan(w);
            if (first >= days)
                break;
            // Odd week numbers go above the axis and even ones below, which gives neighbours twice
            // the width.
            centred(first, end, w % 2 ? B / 2 - 10 - fm.height() / 2 : B / 2 + 5, QString::number(w));
        }
        // Week values are left out while months are shown, since both would be written along the
        // ends of the bars.
        if (!v.month)
            for (int k = 0; k < 55; ++k) {
                const auto [first, end] = weekSpan(k);
                if (first >= days)
                    break;
                if (c.m_dWeekIn[size_t(k)] > 0)
                    centred(first, end, inTop(c.m_dWeekIn[size_t(k)], sw),
                            QString::asprintf("%.0f", c.m_dWeekIn[size_t(k)]));
                if (c.m_dWeekOut[size_t(k)] > 0)
                    centred(first, end, outTop(c.m_dWeekOut[size_t(k)], sw),
                            QString::asprintf("%.0f", c.m_dWeekOut[size_t(k)]));
            }
    }
    p.restore();
}
