// The pie chart: percentages, slices, legend and turning by the mouse, checked on the
// picture it draws.
#include "common/PieChartCtrl.h"
#include "support/TempHome.h"

#include <QApplication>
#include <QMouseEvent>
#include <gtest/gtest.h>

namespace {

// The font of the labels and the title: Arial, 15 pixels.
QFont ChartFont()
{
    // Legend boxes and the title height are measured with this font below, so it has to match the
    // one the chart draws with; a size in pixels does not vary with the screen's DPI.
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(15);
    return f;
}

// sendEvent delivers before it returns, so the chart's state can be checked on the next line.
// button is the one that changed and buttons are those held down, so a drag move passes NoButton
// with LeftButton held.
void SendMouse(QWidget* w, QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    QMouseEvent e(type, QPointF(pos), QPointF(w->mapToGlobal(pos)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

} // namespace

// The limit is exclusive: 25 degrees gives no text, while 26 degrees is 7.2 percent and gives
// "7%". Zero and negative angles give an empty text too.
TEST(PieChart, PercentageOfASliceOnlyAbove25Degrees)
{
    const struct {
        int angle;
        const char* text;
    } cases[] = {{90, "25%"}, {25, ""}, {26, "7%"}, {0, ""}, {-40, ""}, {120, "33%"}, {180, "50%"}, {360, "100%"}};
    for (const auto& c : cases)
        EXPECT_EQ(PieChart::PercentText(c.angle), QString::fromLatin1(c.text)) << c.angle;
}

TEST(PieChart, AnglesRunClockwiseFromStraightUp)
{
    const QRect square(0, 0, 200, 200);
    EXPECT_EQ(PieChart::PointOnCircle(square, 0, 1.0), QPoint(100, 0));
    EXPECT_EQ(PieChart::PointOnCircle(square, 90, 1.0).x(), 200);
    EXPECT_EQ(PieChart::PointOnCircle(square, -90, 1.0).x(), 0);
    // The last argument is a share of the radius: 0.6 of 100 below the centre (100, 100) gives y =
    // 160.
    EXPECT_EQ(PieChart::PointOnCircle(square, 180, 0.6), QPoint(100, 160));
    // Whole turns are added or taken off until the angle lies in 0..359: -400 + 720 = 320 and 725
    // - 720 = 5.
    EXPECT_EQ(PieChart::NormalizeAngle(-400), 320);
    EXPECT_EQ(PieChart::NormalizeAngle(-1), 359);
    EXPECT_EQ(PieChart::NormalizeAngle(725), 5);
    // the square sits below twice the title height, centred, on the bottom edge
    EXPECT_EQ(PieChart::PieSquare(QRect(0, 0, 300, 200), 0), QRect(50, 0, 200, 200));
    // A title height of 20 takes 40 off the top, leaving a side of 160 and a left edge of (300 -
    // 160) / 2 = 70.
    EXPECT_EQ(PieChart::PieSquare(QRect(0, 0, 300, 200), 20), QRect(70, 40, 160, 160));
}

TEST(PieChart, DrawsSlicesLabelsAndLegendIntoAPng)
{
    CTempHome home;
    CPieChartCtrl chart;
    chart.resize(320, 220);
    const QColor red(220, 0, 0), green(0, 160, 0), yellow(230, 230, 0);
    ASSERT_TRUE(chart.AddPiece(red, Qt::white, 90, QStringLiteral("现金")));
    ASSERT_TRUE(chart.AddPiece(green, Qt::white, 25, QString()));
    ASSERT_TRUE(chart.AddPiece(yellow, Qt::black, 120, QStringLiteral("银行")));
    chart.RecalcLayout();

    const QList<CPieChartCtrl::PercentLabel> labels = chart.PercentLabels();
    ASSERT_EQ(labels.size(), 2); // the 25 degree slice shows none
    EXPECT_EQ(labels[0].text, QStringLiteral("25%"));
    // The slice runs from 0 to 90 degrees, so its label is centred at 45, at 0.6 of the radius.
    EXPECT_EQ(labels[0].centre, PieChart::PointOnCircle(chart.PieRect(), 45, 0.6));
    EXPECT_EQ(labels[1].text, QStringLiteral("33%"));

    const QImage image = chart.RenderToImage();
    const QRect pie = chart.PieRect();
    // Sampling at 0.85 of the radius stays outside the label centres at 0.6. The slices follow one
    // another from 0: red to 90, green to 115, yellow to 235.
    auto colourAt = [&](int angle) { return image.pixelColor(PieChart::PointOnCircle(pie, angle, 0.85)); };
    EXPECT_EQ(colourAt(30), red);
    EXPECT_EQ(colourAt(102), green);
    EXPECT_EQ(colourAt(200), yellow);
    EXPECT_EQ(colourAt(300), QColor(0, 0, 255)); // 235 degrees drawn: the rest of the disc stays blue
    // legend boxes at the right edge, one per labelled slice, without a gap for the unlabelled one
    const int box = QFontMetrics(ChartFont()).height();
    EXPECT_EQ(image.pixelColor(chart.width() - 4, 4), red);
    // The middle of the second row. Had the unlabelled green slice kept a row, yellow would start
    // one box lower.
    EXPECT_EQ(image.pixelColor(chart.width() - 4, box + box / 2), yellow);

    const QString png = home.File("pie.png");
    ASSERT_TRUE(image.save(png, "PNG"));
    // PNG is lossless, so the colour read back can be compared exactly.
    const QImage back(png);
    EXPECT_EQ(back.size(), chart.size());
    EXPECT_EQ(back.pixelColor(PieChart::PointOnCircle(pie, 30, 0.85)), red);
}

TEST(PieChart, AWholeTurnSliceCoversTheDisc)
{
    CPieChartCtrl chart;
    chart.resize(200, 200);
    // A full turn starts and ends at the same angle, which must not be taken for an empty slice;
    // the four angles sampled below lie one in each quarter.
    chart.AddPiece(QColor(0, 200, 0), Qt::black, 360, QString());
    chart.RecalcLayout();
    const QImage image = chart.RenderToImage();
    for (int angle : {10, 120, 250, 340})
        EXPECT_EQ(image.pixelColor(PieChart::PointOnCircle(chart.PieRect(), angle, 0.85)), QColor(0, 200, 0)) << angle;
}

TEST(PieChart, DraggingLeftTurnsThePieBackwards)
{
    CPieChartCtrl chart;
    chart.resize(200, 200);
    chart.AddPiece(Qt::red, Qt::white, 90, QStringLiteral("甲"));
    // Showing the chart delivers its pending resize event; RecalcLayout is not called in this
    // test.
    chart.show();
    QApplication::processEvents();
    SendMouse(&chart, QEvent::MouseButtonPress, QPoint(150, 100), Qt::LeftButton, Qt::LeftButton);
    SendMouse(&chart, QEvent::MouseMove, QPoint(100, 100), Qt::NoButton, Qt::LeftButton);
    SendMouse(&chart, QEvent::MouseMove, QPoint(-250, 100), Qt::NoButton, Qt::LeftButton);
    SendMouse(&chart, QEvent::MouseButtonRelease, QPoint(-250, 100), Qt::LeftButton, Qt::NoButton);
    // One degree per pixel, added up over both moves: 50 left, then 350 left, is -400. The stored
    // angle is not brought into 0..359, yet it draws at the same point as 320.
    EXPECT_EQ(chart.StartAngle(), -400);
    EXPECT_EQ(PieChart::PointOnCircle(chart.PieRect(), chart.StartAngle(), 1.0),
              PieChart::PointOnCircle(chart.PieRect(), 320, 1.0));
    SendMouse(&chart, QEvent::MouseMove, QPoint(0, 100), Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(chart.StartAngle(), -400); // released: moving no longer turns it
}

TEST(PieChart, TitleLowersThePie)
{
    CPieChartCtrl chart;
    chart.resize(300, 200);
    chart.RecalcLayout();
    EXPECT_EQ(chart.PieRect(), QRect(50, 0, 200, 200));
    chart.SetTitle(QStringLiteral("本月收支"));
    const int h = QFontMetrics(ChartFont()).height();
    // SetTitle lays the chart out again by itself. With h = 17, for example, the side would be
    // 166, the left edge 67 and the top 34.
    EXPECT_EQ(chart.PieRect(), QRect((300 - (200 - 2 * h)) / 2, 2 * h, 200 - 2 * h, 200 - 2 * h));
}
