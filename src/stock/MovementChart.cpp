#include "stock/MovementChart.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <QRect>

#include <algorithm>
#include <cmath>

int DayOfYear(const QDate& t, int currentYear)
{
    if (!t.isValid() || t.year() < currentYear)
        return -1;
    return t.dayOfYear() - 1;
}

int WeekOfYear(const QDate& t, int currentYear)
{
    const int day = DayOfYear(t, currentYear);
    return day < 0 ? -1 : (day + 6) / 7;
}

void CMovementChart::Reset()
{
    *this = CMovementChart();
}

void CMovementChart::ResetDays()
{
    m_dDayIn.fill(0);
    m_dDayOut.fill(0);
    m_dMaxDayIn = m_dMaxDayOut = 0;
}

void CMovementChart::Add(const QDate& date, const QString& direction, double qty, int currentYear, bool daysOnly)
{
    const int day = DayOfYear(date, currentYear);
    if (day < 0)
        return;
    const bool in = direction == QStringLiteral("入库");
    if (!in && direction != QStringLiteral("出库"))
        return;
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

QVector<QPair<int, QString>> MovementChartMonthLabels(int year)
{
    QVector<QPair<int, QString>> labels;
    for (int m = 1; m <= 12; ++m)
        labels.append({2 * int(QDate(year, 1, 1).daysTo(QDate(year, m, 1))), QStringLiteral("%1月").arg(m)});
    return labels;
}

void PaintMovementChart(QPainter& p, const QRect& rect, const CMovementChart& c, const MovementChartView& v)
{
    p.save();
    p.translate(rect.topLeft());
    p.setClipRect(QRect(0, 0, rect.width(), rect.height()));
    const int L = 0, T = 0, R = rect.width(), B = rect.height();
    const int H = B - T;
    p.setPen(Qt::black);
    p.drawLine(L, (T + B) / 2, R, (T + B) / 2);
    QFont font(QStringLiteral("宋体"));
    font.setPixelSize(12);
    font.setWeight(QFont::Light);
    p.setFont(font);

    const double sd = std::max({c.m_dMaxDayOut, c.m_dMaxDayIn, v.storeBase});
    const double sw = std::max(c.m_dMaxWeekOut, c.m_dMaxWeekIn);
    const double sm = std::max(c.m_dMaxMonthOut, c.m_dMaxMonthIn);
    auto scaled = [H](double value, double scale) {
        return scale == 0 ? 0 : int(std::trunc(H * value / scale));
    };
    auto out = [&](double value, double scale) { return (B + scaled(value, scale)) / 2; };
    auto in = [&](double value, double scale) { return (B - scaled(value, scale)) / 2; };

    // the reference line runs as far as the last series drawn reaches
    const int refEnd = 2 * (v.month ? 13 : v.week ? 55 : v.day ? 366 : 0);
    for (int pass = 0; pass < 2; ++pass) {
        const bool inPass = pass == 1;
        p.setPen(QPen(inPass ? QColor(255, 0, 0) : QColor(70, 160, 80), 1));
        auto y = [&](double value, double scale) { return inPass ? in(value, scale) : out(value, scale); };
        const auto& day = inPass ? c.m_dDayIn : c.m_dDayOut;
        const auto& week = inPass ? c.m_dWeekIn : c.m_dWeekOut;
        const auto& month = inPass ? c.m_dMonthIn : c.m_dMonthOut;
        const int barShift = inPass ? 1 : -2;
        if (v.day) {
            QPainterPath path(QPointF(L, y(day[0], sd)));
            for (int a = 1; a < 366; ++a)
                path.lineTo(L + 2 * a, y(day[size_t(a)], sd));
            p.drawPath(path);
        }
        if (v.week) {
            QPainterPath path(QPointF(L, y(week[0], sw)));
            for (int k = 0; k < 55; ++k) {
                const int top = y(week[size_t(k)], sw) + barShift;
                path.lineTo(L + 14 * k, top);
                path.lineTo(L + 14 * (k + 1), top);
                path.lineTo(L + 14 * (k + 1), B / 2);
            }
            p.drawPath(path);
        }
        if (v.month) {
            QPainterPath path(QPointF(L, y(month[0], sm)));
            for (int m = 1; m <= 12; ++m) {
                const int top = y(month[size_t(m)], sm) + barShift;
                path.lineTo(L + 60 * (m - 1), top);
                path.lineTo(L + 60 * m, top);
                path.lineTo(L + 60 * m, B / 2);
            }
            p.drawPath(path);
        }
        const int ref = y(v.storeBase, sd) + (inPass ? 1 : 0);
        if (refEnd > 0)
            p.drawLine(L, ref, L + refEnd, ref);
    }

    p.setPen(Qt::black);
    const double labelScale = v.month ? sm : v.week ? sw : sd;
    const QFontMetrics fm(font);
    auto text = [&](int x, int y, const QString& s) { p.drawText(x, y + fm.ascent(), s); };
    text(7, -5, QString::asprintf("%.0f", labelScale));
    text(5, B - H / 2 - 40, QStringLiteral("入库"));
    text(5, B - H / 2 + 30, QStringLiteral("出库"));
    for (const auto& [x, label] : MovementChartMonthLabels(v.year > 0 ? v.year : QDate::currentDate().year())) {
        text(x, B - 15, label);
        p.drawLine(x, B - 2, x, B - 5);
    }
    if (v.month)
        for (int m = 1; m <= 12; ++m) {
            const int x = 30 + 60 * (m - 1);
            if (c.m_dMonthIn[size_t(m)] > 0)
                text(x, in(c.m_dMonthIn[size_t(m)], sm) - 4, QString::asprintf("%.0f", c.m_dMonthIn[size_t(m)]));
            if (c.m_dMonthOut[size_t(m)] > 0)
                text(x, out(c.m_dMonthOut[size_t(m)], sm) - 7, QString::asprintf("%.0f", c.m_dMonthOut[size_t(m)]));
        }
    if (v.week) {
        for (int w = 1; w <= 54; ++w)
            text(14 * (w - 1), w % 2 ? B / 2 - 10 : B / 2 + 5, QString::number(w));
        if (!v.month)
            for (int k = 0; k < 55; ++k) {
                const int x = 14 * k - 7;
                if (c.m_dWeekIn[size_t(k)] > 0)
                    text(x, in(c.m_dWeekIn[size_t(k)], sw) - 4, QString::asprintf("%.0f", c.m_dWeekIn[size_t(k)]));
                if (c.m_dWeekOut[size_t(k)] > 0)
                    text(x, out(c.m_dWeekOut[size_t(k)], sw) - 7, QString::asprintf("%.0f", c.m_dWeekOut[size_t(k)]));
            }
    }
    p.restore();
}
