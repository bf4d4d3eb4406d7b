// Every screen of the navigation on a 1024×768 screen, in both editions: it opens within the
// screen (over the main window's pane, as the program opens it) and every control it shows (a
// button, a check box, a choice, an edit box, a list box) lies inside it, whole (at least as
// wide as its text needs: an edit box shows the whole of what it holds) and clear of the other
// controls. With VENDARON_SHOTS_DIR set, a picture of each screen as opened and at its smallest
// is kept there.
#include "app/Dispatcher.h"
#include "app/MainFrame.h"
#include "common/ResizableDlg.h"
#include "core/Rights.h"
#include "core/VendaronApp.h"
#include "support/AppFixture.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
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
        m_trading = theApp.m_bTradingEdition;
        theApp.UpgradeSchema();
        g_nRights = RIGHTS_ADMIN; // every button a screen can show is shown
        CResizableDlg::s_pfnAvailableArea = [](const QWidget*) { return kScreen; };
    }
    void TearDown() override
    {
        CResizableDlg::s_pfnAvailableArea = {};
        theApp.m_bTradingEdition = m_trading;
        AppFixture::TearDown();
    }
    // Opens every screen of the navigation as the edition set now shows it, and checks it.
    void CheckEveryScreen();
    int m_trading = 1;
};

// The width a control's text needs: a button's text with its margin and frame, a check box's
// or a choice's with its mark, an edit box's text with its frame and margins (0: no text).
int TextWidth(const QWidget& w)
{
    const QStyle* style = w.style();
    const int frame = style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, &w);
    if (const auto* b = qobject_cast<const QPushButton*>(&w)) {
        if (b->text().isEmpty())
            return 0;
        return b->fontMetrics().size(Qt::TextShowMnemonic, b->text()).width()
               + style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, b) + 2 * frame;
    }
    if (const auto* b = qobject_cast<const QAbstractButton*>(&w))
        return b->text().isEmpty() ? 0 : b->sizeHint().width();
    if (const auto* e = qobject_cast<const QLineEdit*>(&w)) {
        if (e->text().isEmpty() || e->echoMode() != QLineEdit::Normal)
            return 0;
        const QMargins m = e->textMargins();
        // (the edit's own margin of 2 on each side)
        return e->fontMetrics().horizontalAdvance(e->text()) + 2 * frame + 4 + m.left() + m.right();
    }
    return 0;
}

// The name of a control in a fault: its text, else its kind and id.
QString ControlName(const QWidget& w)
{
    QString text;
    if (const auto* b = qobject_cast<const QAbstractButton*>(&w))
        text = b->text();
    else if (const auto* e = qobject_cast<const QLineEdit*>(&w))
        text = e->text();
    const QString id = QString::number(w.property("dlgCtrlId").toInt());
    return text.isEmpty() ? QStringLiteral("%1 %2").arg(QString::fromLatin1(w.metaObject()->className()), id)
                          : QStringLiteral("%1 (%2)").arg(text, id);
}

// An edit box or a button inside another control (a list box's, a number box's, a grid's) is
// that control's.
bool IsPartOfAControl(const QWidget* w, const QWidget* screen)
{
    for (const QWidget* p = w->parentWidget(); p && p != screen; p = p->parentWidget())
        if (qobject_cast<const QComboBox*>(p) || qobject_cast<const QAbstractSpinBox*>(p)
            || qobject_cast<const QAbstractItemView*>(p) || qobject_cast<const QAbstractButton*>(p))
            return true;
    return false;
}

// What is wrong with the visible controls of a shown screen (empty when nothing is). An edit
// box narrower than what it holds is wrong as the screen opens (at its smallest what it holds
// may scroll).
QStringList ControlFaults(QWidget& screen, bool editsWhole)
{
    QStringList faults;
    QList<std::pair<QString, QRect>> seen;
    for (QWidget* w : screen.findChildren<QWidget*>()) {
        const bool control = qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w)
                             || qobject_cast<QComboBox*>(w);
        if (!control || !w->isVisibleTo(&screen) || w->window() != &screen || IsPartOfAControl(w, &screen))
            continue;
        const QRect r(w->mapTo(&screen, QPoint(0, 0)), w->size());
        const QString name = ControlName(*w);
        if (!screen.rect().contains(r))
            faults << QStringLiteral("%1 outside at (%2,%3)").arg(name).arg(r.x()).arg(r.y());
        if (w->width() < TextWidth(*w) && (editsWhole || !qobject_cast<QLineEdit*>(w)))
            faults << QStringLiteral("%1 clipped: %2 < %3").arg(name).arg(w->width()).arg(TextWidth(*w));
        for (const auto& [other, rect] : seen)
            if (rect.intersects(r))
                faults << QStringLiteral("%1 over %2 by %3×%4")
                              .arg(name, other)
                              .arg(rect.intersected(r).width())
                              .arg(rect.intersected(r).height());
        seen.append({name, r});
    }
    return faults;
}

} // namespace

TEST_F(ScreenSizeTest, EveryScreenFitsA1024By768ScreenWithEveryButtonReachable)
{
    for (int trading : {1, 0}) {
        SCOPED_TRACE(trading ? "the trading edition" : "the production edition");
        theApp.m_bTradingEdition = trading;
        if (!trading) {
            // the production edition's orders are taken for a finished-goods warehouse, its
            // parts orders for a semi-finished one
            Db().Execute(QStringLiteral("INSERT INTO 仓库 (仓库代号, 仓库名称) VALUES ('001', '成品仓'), ('002', '半成品仓')"));
            theApp.LoadWarehouseTables();
        }
        CheckEveryScreen();
    }
    m_nAnswer = IDYES;
}

void ScreenSizeTest::CheckEveryScreen()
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
            const QStringList faults = ControlFaults(dlg, true);
            EXPECT_TRUE(faults.isEmpty()) << (what + faults.join(QStringLiteral("; "))).toStdString();
            // as small as its controls allow, it still fits, its buttons still reachable
            dlg.resize(dlg.minimumSize());
            QApplication::processEvents();
            EXPECT_LE(dlg.frameGeometry().width(), kScreen.width()) << what.toStdString();
            EXPECT_LE(dlg.frameGeometry().height(), kScreen.height()) << what.toStdString();
            if (!shots.isEmpty())
                dlg.grab().save(shot + QStringLiteral("-smallest.png"), "PNG");
            const QStringList smallest = ControlFaults(dlg, false);
            EXPECT_TRUE(smallest.isEmpty())
                << (what + QStringLiteral("smallest: ") + smallest.join(QStringLiteral("; "))).toStdString();
            dlg.done(QDialog::Rejected);
        });
        return dlg.exec();
    });
    int screens = 0;
    QStringList notShown; // the captions whose screen did not open, with what was said
    for (const QString& caption : ScreenDispatcher::Captions()) {
        if (ScreenDispatcher::Create(caption, nullptr).dialog) {
            ++screens;
            const qsizetype before = shown.size();
            m_messages.clear();
            frame.OpenScreen(caption);
            if (shown.size() == before)
                notShown << caption + QLatin1Char('(') + m_messages.join(QLatin1Char('|')) + QLatin1Char(')');
        }
    }
    EXPECT_EQ(shown.size(), screens) << shown.join(QLatin1Char(' ')).toStdString() << "\nnot shown: "
                                     << notShown.join(QLatin1Char(' ')).toStdString();
}
