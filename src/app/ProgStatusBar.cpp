/*
 * Builds five sunken label panes and a percentage bar that lies over the first pane while it is
 * shown. The bar belongs to no layout, so PlaceProgress copies the pane's geometry to it, before
 * each showing and again whenever the event filter sees the pane move or change size. Pane numbers
 * outside the range are ignored or answered with an empty result.
 */
#include "app/ProgStatusBar.h"

#include <QEvent>
#include <QLabel>
#include <QProgressBar>

CProgStatusBar::CProgStatusBar(QWidget* parent)
    : QStatusBar(parent)
{
    // Each pane is as wide as its resource text; the keyboard indicators show their names.
    const QString widthTexts[PaneCount] = {
        QStringLiteral("在线用户") + QString(109, QLatin1Char(' ')),
        QStringLiteral("说明") + QString(8, QLatin1Char(' ')),
        QStringLiteral("大写"),
        QStringLiteral("数字"),
        QStringLiteral("滚动"),
    };
    for (int i = 0; i < PaneCount; ++i) {
        auto* pane = new QLabel(this);
        pane->setFrameShape(QFrame::Panel);
        pane->setFrameShadow(QFrame::Sunken);
        // the panes show operators' names and other texts as they are, never as markup
        pane->setTextFormat(Qt::PlainText);
        pane->setMinimumWidth(pane->fontMetrics().horizontalAdvance(widthTexts[i]) + 8);
        if (i >= PaneCaps) {
            pane->setText(widthTexts[i]);
            pane->setEnabled(false);
        }
        // permanent panes: the menu prompts have no pane to appear in
        addPermanentWidget(pane, i == PaneOnline ? 1 : 0);
        m_panes[i] = pane;
    }
    m_wndProgress = new QProgressBar(this);
    m_wndProgress->setRange(0, 100);
    m_wndProgress->setTextVisible(false);
    m_wndProgress->hide();
    m_panes[PaneOnline]->installEventFilter(this);
}

void CProgStatusBar::ShowProgress(int n)
{
    const bool show = n != 0;
    // isVisibleTo does not depend on the window being on screen, so repeated calls before the
    // first show still count as no change.
    if (m_wndProgress->isVisibleTo(this) != show) {
        if (show) {
            PlaceProgress();
            m_wndProgress->show();
            // The pane is a sibling widget in the same place; the bar must stand above it in the
            // stacking order to be seen.
            m_wndProgress->raise();
        } else {
            m_wndProgress->hide();
        }
    }
    // Every value but 0 shows the bar, so out-of-range input is clamped: -5 gives an empty bar,
    // 250 a full one.
    m_wndProgress->setValue(qBound(0, n, 100));
}

void CProgStatusBar::SetPaneText(int pane, const QString& text)
{
    if (pane >= 0 && pane < PaneCount)
        m_panes[pane]->setText(text);
}

QString CProgStatusBar::PaneText(int pane) const
{
    return pane >= 0 && pane < PaneCount ? m_panes[pane]->text() : QString();
}

QLabel* CProgStatusBar::PaneWidget(int pane) const
{
    return pane >= 0 && pane < PaneCount ? m_panes[pane] : nullptr;
}

bool CProgStatusBar::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_panes[PaneOnline] && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        PlaceProgress();
    return QStatusBar::eventFilter(watched, event);
}

void CProgStatusBar::PlaceProgress()
{
    m_wndProgress->setGeometry(m_panes[PaneOnline]->geometry());
}
