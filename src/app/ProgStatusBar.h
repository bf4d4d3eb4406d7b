#pragma once
// The main window's status bar: the online operators (pane 0), the label pane (pane 1)
// and the keyboard indicators, with a progress bar that covers pane 0 while a screen
// reports the progress of a long list.

#include <QStatusBar>

class QLabel;
class QProgressBar;

class CProgStatusBar : public QStatusBar {
    Q_OBJECT
public:
    enum Pane { PaneOnline = 0, PaneLabel = 1, PaneCaps = 2, PaneNum = 3, PaneScroll = 4, PaneCount = 5 };

    explicit CProgStatusBar(QWidget* parent = nullptr);

    // n ≠ 0 shows the bar at n percent; 0 hides it.
    void ShowProgress(int n);
    void SetPaneText(int pane, const QString& text);
    QString PaneText(int pane) const;
    QLabel* PaneWidget(int pane) const;
    QProgressBar* ProgressBar() const { return m_wndProgress; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void PlaceProgress();

    QLabel* m_panes[PaneCount] = {};
    QProgressBar* m_wndProgress = nullptr;
};
