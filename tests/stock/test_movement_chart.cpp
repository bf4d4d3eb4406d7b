// The movement chart: day and week numbers, accumulation, the estimate, the text search
// keeping weeks and months, and the drawing.
#include "test_stock_query_fixture.h"

#include <QImage>
#include <QFontMetrics>
#include <QPainter>

namespace {

TEST(MovementChart, DayAndWeekOfYear)
{
    const struct {
        QDate date;
        int day, week;
    } cases[] = {{QDate(2024, 1, 1), 0, 0},   {QDate(2024, 1, 2), 1, 1},    {QDate(2024, 1, 8), 7, 1},
                 {QDate(2024, 1, 9), 8, 2},   {QDate(2024, 12, 31), 365, 53}, {QDate(2023, 12, 31), -1, -1},
                 {QDate(2025, 1, 1), 0, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(DayOfYear(c.date, 2024), c.day) << c.date.toString().toStdString();
        EXPECT_EQ(WeekOfYear(c.date, 2024), c.week) << c.date.toString().toStdString();
    }
}

TEST(MovementChart, AccumulationAndEstimate)
{
    CMovementChart chart;
    chart.Add(QDate(2024, 1, 1), QStringLiteral("入库"), 5, 2024);
    chart.Add(QDate(2024, 1, 2), QStringLiteral("入库"), 5, 2024);
    chart.Add(QDate(2024, 1, 2), QStringLiteral("出库"), 2, 2024);
    chart.Add(QDate(2023, 6, 1), QStringLiteral("入库"), 100, 2024); // an earlier year
    chart.Add(QDate(2024, 1, 3), QStringLiteral("调库"), 100, 2024);
    EXPECT_EQ(chart.m_dDayIn[0], 5);
    EXPECT_EQ(chart.m_dDayIn[1], 5);
    EXPECT_EQ(chart.m_dWeekIn[0], 5);
    EXPECT_EQ(chart.m_dWeekIn[1], 5);
    EXPECT_EQ(chart.m_dMonthIn[1], 10);
    EXPECT_EQ(chart.m_dMonthOut[1], 2);
    EXPECT_EQ(chart.m_dMaxMonthIn, 10);
    EXPECT_EQ(chart.m_dMaxDayOut, 2);

    CMovementChart e;
    e.m_dMonthIn[1] = 10;
    e.m_dMonthIn[2] = 20;
    e.m_dMonthIn[3] = 35.6;
    EXPECT_EQ(e.Estimate(QDate(2024, 3, 20)), 21);
    e.m_dMonthIn[11] = 30;
    e.m_dMonthIn[12] = 20;
    EXPECT_EQ(e.Estimate(QDate(2024, 1, 5)), 20); // January, December, November
}

TEST(MovementChart, MonthlyRenderHasBarsOnBothSidesAndMonthLabels)
{
    CMovementChart chart;
    chart.Add(QDate(2024, 2, 10), QStringLiteral("入库"), 40, 2024);
    chart.Add(QDate(2024, 5, 10), QStringLiteral("出库"), 20, 2024);
    chart.Add(QDate(2024, 12, 10), QStringLiteral("入库"), 30, 2024);
    QImage image(800, 200, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter p(&image);
        MovementChartView view;
        view.year = 2024;
        PaintMovementChart(p, image.rect(), chart, view);
    }
    auto count = [&](QColor colour, int x0, int x1, int y0, int y1) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                n += QColor(image.pixel(x, y)) == colour;
        return n;
    };
    const QColor red(255, 0, 0), green(70, 160, 80);
    EXPECT_GT(count(red, 0, 800, 0, 99), 20);      // stock-in above the axis
    EXPECT_GT(count(green, 0, 800, 101, 200), 20); // stock-out below it
    EXPECT_EQ(count(red, 0, 800, 102, 200), 0);    // empty months lie on the axis

    // the natural size is 2 pixels a day; drawn, the year fills the whole width
    const auto natural = MovementChartMonthLabels(2024);
    ASSERT_EQ(natural.size(), 12);
    EXPECT_EQ(natural.first(), qMakePair(0, QStringLiteral("1月")));
    EXPECT_EQ(natural[2], qMakePair(2 * 60, QStringLiteral("3月"))); // 2024 is a leap year
    EXPECT_EQ(natural.last().second, QStringLiteral("12月"));
    const auto labels = MovementChartMonthLabels(2024, 800);
    EXPECT_EQ(labels[2].first, 60 * 800 / 366);
    EXPECT_GT(labels.last().first, 800 * 9 / 10);
    // each month's bar lies over its own days: February's red top and December's
    const int feb0 = labels[1].first, feb1 = labels[2].first, dec0 = labels[11].first;
    EXPECT_GT(count(red, feb0 + 2, feb1 - 2, 0, 60), 10);
    EXPECT_EQ(count(red, 0, 800, 0, MovementChartLabelBand()), 0); // the highest bar stays inside
    EXPECT_GT(count(red, dec0 + 2, 798, 0, 99), 10);
    EXPECT_EQ(count(red, labels[3].first + 2, labels[10].first - 2, 0, 99), 0);
    // each label under its bar: dark pixels along the bottom between its tick and the next
    for (int m = 0; m < 12; ++m) {
        const int x0 = labels[m].first + 2, x1 = m < 11 ? labels[m + 1].first - 2 : 798;
        int dark = 0;
        for (int y = 185; y < 198; ++y)
            for (int x = x0; x < x1; ++x)
                dark += qGray(image.pixel(x, y)) < 128;
        EXPECT_GT(dark, 0) << labels[m].second.toStdString();
    }
}

class MovementChartQueryTest : public StockQueryFixture {};

TEST(MovementChart, TheScaleLabelAndTheHighestBarsKeepClearOfEachOtherAndTheFrame)
{
    // January's value is the scale: its label must not fall on the scale label, and the
    // bars end inside the frame with their values
    auto render = [](double january) {
        CMovementChart chart;
        if (january > 0)
            chart.Add(QDate(2024, 1, 10), QStringLiteral("入库"), january, 2024);
        chart.Add(QDate(2024, 3, 10), QStringLiteral("入库"), 8888, 2024);
        chart.Add(QDate(2024, 1, 12), QStringLiteral("出库"), 8888, 2024);
        QImage image(800, 200, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter p(&image);
        MovementChartView view;
        view.year = 2024;
        PaintMovementChart(p, image.rect(), chart, view);
        return image;
    };
    const QImage with = render(8888), without = render(0);
    const int band = MovementChartLabelBand();
    for (int y = 0; y < band; ++y)
        for (int x = 0; x < 120; ++x)
            ASSERT_EQ(with.pixel(x, y), without.pixel(x, y)) << "January's value reaches the scale label at " << x
                                                             << "," << y;
    // every coloured pixel lies inside the frame, clear of its edges and the month labels
    const QFontMetrics fm(MovementChartFont());
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 800; ++x) {
            const QColor c(with.pixel(x, y));
            if (c == QColor(255, 0, 0) || c == QColor(70, 160, 80)) {
                ASSERT_GE(y, band) << x;
                ASSERT_LT(y, 200 - 15 - fm.height()) << x;
            }
        }
}

TEST_F(MovementChartQueryTest, TextSearchKeepsWeeksAndMonths)
{
    const qlonglong p = Product();
    Move(p, "2024-02-01", "入库", 10, 0, "红木椅");
    Move(p, "2024-02-20", "入库", 5, 0, "松木椅");
    ASSERT_TRUE(m_model.Open());
    EXPECT_EQ(m_model.m_chart.m_dMonthIn[2], 15);
    EXPECT_EQ(m_model.m_nPlanNextMonth, 5);
    m_model.m_strFrom = U("2024-1-1");
    m_model.m_strTo = U("2024-3-9");
    m_model.m_strQuery = U("红木");
    ASSERT_TRUE(m_model.ContentQuery());
    EXPECT_EQ(m_model.m_chart.m_dMonthIn[2], 15);
    EXPECT_EQ(m_model.m_chart.m_dMaxWeekIn, 10); // weeks as after the full fill
    EXPECT_EQ(m_model.m_chart.m_dDayIn[31], 10);
    EXPECT_EQ(m_model.m_chart.m_dDayIn[50], 0); // days from the kept rows only
    EXPECT_EQ(m_model.m_nPlanNextMonth, 5);
}

} // namespace
