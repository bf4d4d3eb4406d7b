// Every screen of the navigation on a 1024×768 screen: it opens within the screen (over the
// main window's pane, as the program opens it) and every button it shows lies inside it,
// whole (at least as wide as its text needs) and clear of the other buttons. With
// VENDARON_SHOTS_DIR set, a picture of each screen as opened and at its smallest is kept there.
#include "app/Dispatcher.h"
#include "app/MainFrame.h"
#include "common/ResizableDlg.h"
#include "core/Rights.h"
#include "core/VendaronApp.h"
#include "support/AppFixture.h"

#include <QApplication>
#include <QPushButton>
#include <QSplitter>
#include <QStyle>
#include <QTimer>

namespace {

const QRect kScreen(0, 0, 1024, 768);

class ScreenSizeTest : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        theApp.UpgradeSchema();
        g_nRights = RIGHTS_ADMIN; // every button a screen can show is shown
        CResizableDlg::s_pfnAvailableArea = [](const QWidget*) { return kScreen; };
    }
    void TearDown() override
    {
        CResizableDlg::s_pfnAvailableArea = {};
        AppFixture::TearDown();
    }
};

// The width a button's text needs: the text and the button's margin and frame.
int TextWidth(const QPushButton& b)
{
    if (b.text().isEmpty())
        return 0;
    const QStyle* style = b.style();
    return b.fontMetrics().size(Qt::TextShowMnemonic, b.text()).width()
           + style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, &b)
           + 2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, &b);
}

// What is wrong with the visible buttons of a shown screen (empty when nothing is).
QStringList ButtonFaults(QWidget& screen)
{
    QStringList faults;
    QList<std::pair<QString, QRect>> seen;
    for (QPushButton* b : screen.findChildren<QPushButton*>()) {
        if (!b->isVisibleTo(&screen) || b->window() != &screen)
            continue;
        const QRect r(b->mapTo(&screen, QPoint(0, 0)), b->size());
        const QString name = b->text().isEmpty() ? QString::number(b->property("dlgCtrlId").toInt()) : b->text();
        if (!screen.rect().contains(r))
            faults << QStringLiteral("%1 outside at (%2,%3)").arg(name).arg(r.x()).arg(r.y());
        if (b->width() < TextWidth(*b))
            faults << QStringLiteral("%1 clipped: %2 < %3").arg(name).arg(b->width()).arg(TextWidth(*b));
        for (const auto& [other, rect] : seen)
            if (rect.intersects(r))
                faults << QStringLiteral("%1 over %2").arg(name, other);
        seen.append({name, r});
    }
    return faults;
}

} // namespace

TEST_F(ScreenSizeTest, EveryScreenFitsA1024By768ScreenWithEveryButtonReachable)
{
    // the main window filling the screen opens each screen as the operator does
    CMainFrame frame(theApp);
    frame.setGeometry(kScreen);
    frame.show();
    frame.SetInitialColumns();
    QApplication::processEvents();
    QStringList shown;
    frame.SetModalRunner([&](QDialog& dlg) {
        QTimer::singleShot(0, &dlg, [&] {
            const QString caption = dlg.windowTitle();
            shown << caption;
            const QString what = caption + QStringLiteral(": ");
            EXPECT_TRUE(kScreen.contains(dlg.frameGeometry()))
                << (what + QStringLiteral("opens at %1,%2 %3×%4")
                               .arg(dlg.x()).arg(dlg.y()).arg(dlg.width()).arg(dlg.height())).toStdString();
            const QString shots = qEnvironmentVariable("VENDARON_SHOTS_DIR");
            const QString shot = shots + QStringLiteral("/size-%1").arg(shown.size(), 2, 10, QLatin1Char('0'));
            if (!shots.isEmpty())
                dlg.grab().save(shot + QStringLiteral("-opened.png"), "PNG");
            const QStringList faults = ButtonFaults(dlg);
            EXPECT_TRUE(faults.isEmpty()) << (what + faults.join(QStringLiteral("; "))).toStdString();
            // as small as its controls allow, it still fits, its buttons still reachable
            dlg.resize(dlg.minimumSize());
            QApplication::processEvents();
            EXPECT_LE(dlg.frameGeometry().width(), kScreen.width()) << what.toStdString();
            EXPECT_LE(dlg.frameGeometry().height(), kScreen.height()) << what.toStdString();
            if (!shots.isEmpty())
                dlg.grab().save(shot + QStringLiteral("-smallest.png"), "PNG");
            const QStringList smallest = ButtonFaults(dlg);
            EXPECT_TRUE(smallest.isEmpty())
                << (what + QStringLiteral("smallest: ") + smallest.join(QStringLiteral("; "))).toStdString();
            dlg.done(QDialog::Rejected);
        });
        return dlg.exec();
    });
    int screens = 0;
    for (const QString& caption : ScreenDispatcher::Captions()) {
        if (ScreenDispatcher::Create(caption, nullptr).dialog) {
            ++screens;
            frame.OpenScreen(caption);
        }
    }
    EXPECT_EQ(shown.size(), screens) << shown.join(QLatin1Char(' ')).toStdString();
    m_nAnswer = IDYES;
}
