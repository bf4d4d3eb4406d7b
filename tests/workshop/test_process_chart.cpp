// The process chart of a warehouse: its boxes, and the layer that draws them once until a
// repaint under a box erases them.
#include "WorkshopFixture.h"

#include "workshop/ProcessChart.h"

#include <QCoreApplication>
#include <QDialog>
#include <QImage>
#include <QLabel>

namespace {

class ProcessChartTest : public WorkshopFixture {
protected:
    void SetUp() override
    {
        WorkshopFixture::SetUp();
        Db().Execute(U("DELETE FROM 工序"));
        // warehouse 003: two processes on place 1 (the first one counts), one without wage, one
        // beyond place 31; warehouse 002: one process
        Proc(11, "裁剪", "003", 1, 0, 0, 2, 1, 2.0, 0);
        Proc(12, "重复", "003", 1, 3, 0, 2, 1, 2.0, 0);
        Proc(13, "打磨", "003", 2, 0, 2, 2, 1, 0, 0);
        Proc(14, "包装", "003", 32, 0, 4, 2, 1, 1.0, 0);
        Proc(15, "车位", "002", 1, 0, 0, 1, 1, 0, 1.0);
    }
    void Proc(int code, const char* name, const char* warehouse, int order, int x, int y, int w, int h, double hourly,
              double piece)
    {
        Insert("工序", {{"工序编码", code}, {"名称", U(name)}, {"仓库代号", U(warehouse)}, {"排序号", order}, {"x", x},
                        {"y", y}, {"w", w}, {"h", h}, {"工资/工时", hourly}, {"半成品工资", piece}});
    }
};

bool HasColour(const QImage& image, const QRect& area, const QColor& colour)
{
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (image.pixelColor(x, y) == colour)
                return true;
    return false;
}

} // namespace

TEST_F(ProcessChartTest, OstrelWarehouse002ShowsTheProcessesOf003)
{
    EXPECT_EQ(ProcessChart::WarehouseFor(U("002"), U("Ostrel家具")), U("003"));
    EXPECT_EQ(ProcessChart::WarehouseFor(U("002"), U("家具厂")), U("002"));
    EXPECT_EQ(ProcessChart::WarehouseFor(U("001"), U("Ostrel家具")), U("001"));

    const std::vector<ProcessChart::Box> boxes = ProcessChart::Load(Db(), U("003"));
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].label, U("裁剪[11]"));
    EXPECT_EQ(boxes[0].rect, QRect(352, 378, 140, 20));
    EXPECT_TRUE(boxes[0].paysWage);
    EXPECT_EQ(boxes[1].label, U("打磨[13]"));
    EXPECT_EQ(boxes[1].rect, QRect(352, 418, 140, 20));
    EXPECT_FALSE(boxes[1].paysWage);
    EXPECT_TRUE(ProcessChart::Load(Db(), U("009")).empty());
    EXPECT_EQ(ProcessChart::NoProcessText(U("009")), U("当前仓库的代号是009,工序中无此仓库代号的工序！"));
}

TEST_F(ProcessChartTest, TheOverlayDrawsTheBoxesOnceAndTheNextRepaintUnderABoxErasesThem)
{
    QDialog window;
    window.resize(900, 600);
    auto* label = new QLabel(U("产品构成"), &window);
    label->setGeometry(340, 370, 300, 100); // a widget under the boxes
    auto* beside = new QLabel(U("材料"), &window);
    beside->setGeometry(10, 10, 100, 20); // one away from them
    CProcessChartOverlay overlay(&window);
    overlay.SetBoxes(ProcessChart::Load(Db(), ProcessChart::WarehouseFor(U("002"), U("Ostrel家具"))));
    const QImage image = window.grab().toImage();
    if (qEnvironmentVariableIsSet("VENDARON_KEEP_PNG"))
        image.save(qEnvironmentVariable("VENDARON_KEEP_PNG"), "PNG");
    // the red label of 裁剪 in its box, the green one of 打磨 in its box, the frames black; the
    // places count from the window's frame
    const QPoint o = window.frameGeometry().topLeft() - window.geometry().topLeft();
    EXPECT_TRUE(HasColour(image, QRect(353, 379, 138, 18).translated(o), ProcessChart::WageColour()));
    EXPECT_TRUE(HasColour(image, QRect(353, 419, 138, 18).translated(o), ProcessChart::NoWageColour()));
    EXPECT_EQ(image.pixelColor(QPoint(352, 378) + o), QColor(Qt::black));
    EXPECT_FALSE(HasColour(image, QRect(0, 0, 340, 360), ProcessChart::WageColour()));

    // on the screen: drawn with the window, kept by a repaint beside the boxes
    window.show();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_TRUE(overlay.Shown());
    beside->setText(U("配件"));
    beside->repaint();
    QCoreApplication::processEvents();
    EXPECT_TRUE(overlay.Shown());
    // the list under the boxes repaints: the drawing goes, and the window shows the list again
    label->setText(U("沙发"));
    label->repaint();
    QCoreApplication::processEvents();
    EXPECT_FALSE(overlay.Shown());
    const QImage after = window.grab().toImage();
    EXPECT_FALSE(HasColour(after, QRect(353, 379, 138, 18).translated(o), ProcessChart::WageColour()));
    EXPECT_EQ(overlay.Boxes().size(), 2u);

    // drawn again; a resize keeps the layer over the whole window and erases the drawing
    overlay.SetBoxes(ProcessChart::Load(Db(), U("003")));
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_TRUE(overlay.Shown());
    window.resize(1000, 700);
    QCoreApplication::processEvents();
    EXPECT_EQ(overlay.geometry(), window.rect());
    EXPECT_FALSE(overlay.Shown());
    overlay.SetBoxes({});
    EXPECT_FALSE(overlay.isVisible());
}
