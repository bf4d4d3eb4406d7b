#pragma once
// Progress of a screen that fills a long list, shown by the main window's status bar.
//
// Any screen reports through ReportProgress (or the notifier's Report) without knowing
// the main window: a percentage 1..100 shows the bar at that position, 0 hides it again.
// The main window connects to the notifier's signal when it is created.

#include <QObject>

// The window message of the classic program, kept for reference: wParam = percentage.
constexpr unsigned WM_PROGRESS = 0x0483;

class CProgressNotifier : public QObject {
    Q_OBJECT
public:
    static CProgressNotifier& Instance();
    // Sends Progress(percent) to whoever listens (synchronously, on the caller's thread).
    void Report(int percent);

signals:
    void Progress(int percent);

private:
    CProgressNotifier() = default;
};

// The same as CProgressNotifier::Instance().Report(percent).
void ReportProgress(int percent);
