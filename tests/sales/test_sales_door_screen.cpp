// The decoration order screen with an order read into it and its door sizes computed as the
// focus enters a size cell; under a virtual X server it also saves a picture.
#include "SalesFixture.h"

#include "sales/SalesDlg.h"
#include "support/OnScreen.h"

#include <QEventLoop>
#include <QImage>
#include <QTimer>

namespace {

// Adds one seeded order to the sales fixture, so the screen has to read its doors back from the
// tables instead of finding them already in the grid.
class DoorScreenTest : public SalesFixture {
protected:
    // An order whose first line has a door of two rows and a window of two rows.
    qlonglong DoorOrder()
    {
        const QString door = Insert({{"产品类别", U("门窗")}, {"产品名称", U("实木门")}, {"单位", U("樘")}});
        Db().Execute(U("INSERT INTO 生产单 (单据编号, 经手人, 客户) VALUES ('D1', '王五', '老李')"));
        const qlonglong order = Db().QueryValue(U("SELECT MAX(生产单编码) FROM 生产单")).toLongLong();
        Db().Execute(U("INSERT INTO 生产明细 (生产单编码, 产品编码, 产品名称, 数量, 单位, 客户) VALUES (?, ?, ?, 2, ?, ?)"),
                     {order, door.toLongLong(), U("实木门"), U("樘"), U("老李")});
        // The new line's key is read back as the highest 序号. Another line inserted between the two
        // statements would make the door rows hang on the wrong one.
        const qlonglong line = Db().QueryValue(U("SELECT MAX(序号) FROM 生产明细")).toLongLong();
        const struct {
            const char* name;
            const char* kind;
            // A 0 in w, h or rows is stored as NULL. rows is 2 on the first row of a door and 0 on
            // its second, which also gets 数量 0.
            int w, h, rows;
            const char* formula;
        } doors[] = {{"卧室门单包", "单包", 900, 2100, 2, "-50,-10,90,-80,-74,126"},
                     {"双包", "", 0, 0, 0, ""},
                     {"推拉门", "拉门", 1600, 2200, 2, "-50,-10,90,-80,-74,126"},
                     {"", "", 0, 0, 0, ""}};
        for (const auto& d : doors)
            Db().Execute(U("INSERT INTO 门窗尺寸 (生产明细序号, 名称, 样式, 数量, 洞口宽, 洞口高, 墙厚, 尺寸公式, 行数, "
                           "门扇宽) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                         {line, U(d.name), U(d.kind), d.rows ? 1 : 0, d.w ? QVariant(d.w) : QVariant(),
                          d.h ? QVariant(d.h) : QVariant(), d.rows ? QVariant(240) : QVariant(), U(d.formula),
                          d.rows ? QVariant(d.rows) : QVariant(), QString(U(d.name)) == U("推拉门") ? 400 : QVariant()});
        return order;
    }
};

} // namespace

TEST_F(DoorScreenTest, ReadOrderAndComputeSizesOnTheScreen)
{
    const qlonglong order = DoorOrder();
    CSalesDlg dlg;
    dlg.m_strMode = U("装修单");
    dlg.OnInitDialog();
    ASSERT_TRUE(dlg.m_bOpened);
    dlg.m_strFind = QString::number(order);
    dlg.UpdateData(false);
    dlg.OnReadOrder();
    // The title row plus the four rows stored in 门窗尺寸.
    ASSERT_EQ(dlg.m_nDoorRows, 5);
    // Each call names the first row of a door: 1 and 3. Rows 2 and 4 are filled as part of those
    // doors.
    dlg.OnDoorSizeFocus(1, 11);
    dlg.OnDoorSizeFocus(3, 12);
    // 900 - 10 + 90 = 980 across; one row down, 2100 - 74 + 126 = 2152.
    EXPECT_EQ(dlg.DoorCell(1, 18), U("980"));
    EXPECT_EQ(dlg.DoorCell(2, 18), U("2152"));
    EXPECT_EQ(dlg.DoorCell(2, 21), U("2")); // 双包 doubles the pieces
    EXPECT_EQ(dlg.DoorCell(3, 10), U("557"));
    EXPECT_EQ(dlg.DoorCell(1, 22), U("980*4"));

    const QString png = QString::fromLocal8Bit(qgetenv("VENDARON_DOOR_SHOT"));
    // Without a file name in the variable the test ends here, with the sizes checked and no window
    // shown.
    if (png.isEmpty())
        return;
    dlg.show();
    dlg.resize(1200, 720);
    // Show, resize and paint events need a running event loop; 600 ms of it lets them be handled
    // before the grab.
    QEventLoop loop;
    QTimer::singleShot(600, &loop, &QEventLoop::quit);
    loop.exec();
    {
        const QImage shot = dlg.grab().toImage();
        EXPECT_TRUE(OnScreen::ShowsItsLists(shot, &dlg)) << "the screen's lists are drawn";
        EXPECT_TRUE(shot.save(png));
    }
}
