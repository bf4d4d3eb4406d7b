// A picture of today's accounts on a fixture year, for scripts/screenshot-today-accounts.sh.
// Disabled in the normal run; the script runs it under a virtual X server with
// VENDARON_SCREENSHOT naming the picture file.
#include "core/Rights.h"
#include "finance/TodayAccountDlg.h"
#include "support/AppFixture.h"
#include "support/OnScreen.h"

#include <QApplication>
#include <QImage>
#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>

using TodayAccountsPicture = AppFixture;

TEST_F(TodayAccountsPicture, DISABLED_SavesAPictureOfTheScreen)
{
    const QString path = QString::fromLocal8Bit(qgetenv("VENDARON_SCREENSHOT"));
    ASSERT_FALSE(path.isEmpty()) << "VENDARON_SCREENSHOT names the picture file";
    QFile::remove(path);
    // a year of bills: sales rising towards the end of the year, purchases early in each
    // month, a few returns and refunds
    const int year = QDate::currentDate().year();
    for (int d = 0; d < 365; d += 2) {
        const QDateTime at(QDate(year, 1, 1).addDays(d), QTime(10, 0));
        Db().Execute(QStringLiteral("INSERT INTO 销货单 (销货日期, 应收金额, 利润) VALUES (?, ?, ?)"),
                     {at, 800.0 + 6 * d + (d % 7) * 150.0, 120.0 + d});
        if (at.date().day() <= 6)
            Db().Execute(QStringLiteral("INSERT INTO 进货单 (进货日期, 应付金额, 其他支出) VALUES (?, ?, ?)"),
                         {at, 2500.0 + (d % 5) * 400.0, d % 3 ? QVariant() : QVariant(-50.0)});
        if (d % 60 == 30)
            Db().Execute(QStringLiteral("INSERT INTO 销货单 (销货日期, 应收金额) VALUES (?, ?)"), {at, -600.0});
    }
    const QDateTime today(QDate::currentDate(), QTime(9, 30));
    for (int i = 0; i < 3; ++i)
        Db().Execute(QStringLiteral("INSERT INTO 进货明细 (进货单编码, 产品, 日期, 数量, 单位, 单价, 金额) VALUES (1, ?, ?, ?, '件', 300, ?)"),
                     {QStringLiteral("实木书柜%1").arg(i + 1), today, i + 1, 300.0 * (i + 1)});
    Db().Execute(QStringLiteral("INSERT INTO 销货明细 (销货单编码, 产品, 日期, 数量, 单位, 单价, 金额) VALUES (1, ?, ?, 2, '件', 860, 1720)"),
                 {QStringLiteral("餐桌"), today});
    g_nRights = RIGHT_FINANCE;
    CTodayAccountDlg dlg;
    dlg.OnInitDialog();
    ASSERT_TRUE(m_messages.isEmpty());
    dlg.resize(1000, 760);
    dlg.show();
    QEventLoop loop;
    QTimer::singleShot(800, &loop, &QEventLoop::quit);
    loop.exec();
    {
        const QImage shot = dlg.grab().toImage();
        EXPECT_TRUE(OnScreen::ShowsItsLists(shot, &dlg)) << "the screen's lists are drawn";
        EXPECT_TRUE(shot.save(path, "PNG"));
    }
    EXPECT_GT(QFileInfo(path).size(), 0);
}
