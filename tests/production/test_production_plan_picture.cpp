// A picture of the production plan screen on a small plan (scripts/screenshot-production-plan.sh):
// rows in stock green, short rows red, rows without a composition plain, the process
// columns titled with the process names.
#include "core/Gbk.h"
#include "db/Connection.h"
#include "production/ProductionPlanDlg.h"
#include "support/AppFixture.h"
#include "support/OnScreen.h"

#include <QDate>
#include <QImage>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

using ProductionPlanPicture = AppFixture;

// GoogleTest skips tests whose name begins with DISABLED_, so an ordinary run passes over this
// one; it has to be asked for with --gtest_also_run_disabled_tests.
TEST_F(ProductionPlanPicture, DISABLED_SavesAPictureOfTheScreen)
{
    const QString path = QString::fromLocal8Bit(qgetenv("VENDARON_SCREENSHOT"));
    ASSERT_FALSE(path.isEmpty()) << "VENDARON_SCREENSHOT names the picture file";
    // An older picture must go first, or the size check at the end could pass on a leftover file.
    QFile::remove(path);
    auto U = [](const char* s) { return QString::fromUtf8(s); };
    Db().Execute(U("INSERT INTO 产品 (产品名称, 库存数) VALUES ('板材', 8)"));
    const qlonglong board = Db().QueryValue(U("SELECT MAX(产品编码) FROM 产品")).toLongLong();
    QDir().mkpath(m_home.Dir() + U("成本核算"));
    const char* products[] = {"实木衣柜", "书柜", "餐桌"};
    // Only products 100 and 101 get a composition file; 102 gets none, which gives the plan its
    // plain rows. For p = 0 the file is 实木衣柜[100].txt and its second line gives the board's code
    // with the figure 2.
    for (int p = 0; p < 2; ++p) {
        QFile f(m_home.Dir() + U("成本核算/") + U(products[p]) + U("[%1].txt").arg(100 + p));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(Gbk::Encode(U(products[p]) + U("\r\n 板材[%1]:%2").arg(board).arg(p + 2)));
    }
    const QString today = QDate::currentDate().toString(U("yyyy-MM-dd"));
    // Product and quantity both follow r % 3: rows 0, 3 and 6 are product 100 with quantity 1,
    // rows 2, 5 and 8 are product 102 with quantity 3.
    for (int r = 0; r < 9; ++r)
        Db().Execute(U("INSERT INTO 生产计划单 (下单日期, 生产单编码, 产品编码, 订货单位, 型号, 规格, 单位, 数量, 颜色, "
                       "预交期, 完成情况, 工序1, 工序2) VALUES (?, ?, ?, ?, ?, '1.8米', '件', ?, '胡桃色', ?, '已下单', ?, ?)"),
                     {today, 2401 + r, 100 + r % 3, U("客户%1").arg(r + 1), U(products[r % 3]), 1 + r % 3,
                      QDate::currentDate().addDays(15), QDate::currentDate().toString(U("MM-dd")),
                      QDate::currentDate().addDays(1).toString(U("MM-dd"))});
    g_nRights = RIGHTS_ADMIN;
    theApp.m_strCompany = U("XX家具");
    // The process names live in the global theApp, so they are kept here and put back at the end.
    QString oldNames[8];
    const char* names[] = {"裁剪", "缝纫", "下弯料", "下直料", "组装", "打底", "扪工", "入库"};
    for (int i = 0; i < 8; ++i) {
        oldNames[i] = theApp.m_strProcessName[i];
        theApp.m_strProcessName[i] = U(names[i]);
    }
    CProductionPlanDlg dlg;
    ASSERT_TRUE(dlg.OnInitDialog());
    ASSERT_TRUE(m_messages.isEmpty());
    dlg.resize(1200, 520);
    dlg.show();
    // The local event loop runs for 800 ms so that pending paint and timer events are handled
    // before the grab.
    QEventLoop loop;
    QTimer::singleShot(800, &loop, &QEventLoop::quit);
    loop.exec();
    {
        const QImage shot = dlg.grab().toImage();
        EXPECT_TRUE(OnScreen::ShowsItsLists(shot, &dlg)) << "the screen's lists are drawn";
        EXPECT_TRUE(shot.save(path, "PNG"));
    }
    EXPECT_GT(QFileInfo(path).size(), 0);
    theApp.m_strCompany.clear();
    for (int i = 0; i < 8; ++i)
        theApp.m_strProcessName[i] = oldNames[i];
}
