#pragma once
// What the screen bench measures on the window's thread while a command of the main window
// runs: the longest step of the event loop (a fine timer notes the gaps between its turns,
// in every loop that runs, the screens' own and the job windows' included), the moment the
// screen's list first shows rows (its first paint with rows), and whether the screen has
// settled (no thread of the program working, no statement running on the server, no job
// beside the window, the lists unchanged for a while). It also keeps the slowest read of
// the file's engine (the statements of every connection of the program, readers beside
// the window included) so that the bench can run it again raw.
#include <QDialog>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

class QTimer;
struct sqlite3;

namespace BenchApp {

// Milliseconds on the steady clock since the program started.
double NowMs();

// The steps and the lists of one command's run. Phases split the steps between the opening
// of a screen, its query, its save and its closing.
class CScreenWatch : public QObject {
    Q_OBJECT
public:
    enum Phase { Open, Query, Save, Close, Phases };

    // server: the working set is on the server, whose running statements count as work
    // (asked on a connection of its own to the database named database).
    CScreenWatch(bool server, const QString& database);
    ~CScreenWatch() override;

    // From the command on: steps are noted (into Open) until Stop.
    void Start();
    void Stop();
    void SetPhase(Phase phase);
    // Notes the step that ended now (a call that returned to the bench).
    void Poll() { Tick(); }
    // Counts now as a moment of work (a press: what it sets off may start a little later).
    void Touch() { m_lastLongStepMs = std::max(m_lastLongStepMs, NowMs()); }
    // The last moment something of the program worked or a list changed.
    double LastActivityMs() const;
    double LongestStep(Phase phase) const { return m_longest[phase]; }
    double LongestStep() const;
    double StartedMs() const { return m_startMs; }
    // The longest step since MarkStep (a button's press and what it set off).
    void MarkStep() { m_sinceMark = 0; }
    double LongestSinceMark() const { return m_sinceMark; }

    // The screen whose lists are watched; its list is its largest grid or table, or when
    // that is empty (a bill's lines before any is entered) its largest one with rows.
    void SetScreen(QDialog* dlg);
    QDialog* Screen() const { return m_screen; }
    // From the command to the first paint of the list with rows (-1: not yet), and to the
    // first paint of the screen.
    double FirstRowsMs() const;
    double ShownMs() const { return m_shownMs; }
    // The data rows of the list now.
    int ListRows() const;
    // The lists' rows and first cells in one number; it changes when a list shows other rows.
    quint64 Signature() const;
    double SignatureChangedMs() const { return m_sigChangedMs; }

    // True when nothing of the program has worked for quietMs: no thread but the window's
    // running, no statement on the server, no job beside the window, no long step, the
    // lists unchanged.
    bool Settled(double quietMs = 400) const;
    // Runs the event loop until pred holds or timeoutMs passes; false on the timeout.
    static bool WaitFor(const std::function<bool()>& pred, double timeoutMs);

    // The windows opened over the screen that the bench closed (a file or font dialog …).
    QStringList ClosedWindows() const { return m_closed; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Tick();
    void Monitor();
    QWidget* List() const;
    QWidget* ShownList() const;
    std::vector<QWidget*> Lists() const;
    QWidget* ListOf(QWidget* w) const;

    bool m_server;
    QString m_database;
    QTimer* m_timer = nullptr;
    Phase m_phase = Open;
    double m_longest[Phases] = {};
    double m_sinceMark = 0;
    double m_startMs = 0, m_lastTickMs = 0, m_lastLongStepMs = 0;
    QPointer<QDialog> m_screen;
    mutable QPointer<QWidget> m_list;
    double m_shownMs = -1;
    QHash<const QWidget*, double> m_rowsShownMs; // each list's first paint with rows
    quint64 m_sig = 0;
    double m_sigChangedMs = 0;
    QPointer<QWidget> m_foreign;
    double m_foreignSinceMs = 0;
    QStringList m_closed;
    std::atomic<bool> m_stop{false};
    std::atomic<double> m_busyMs{0};
    std::thread m_monitor;
};

// The slowest read-only statement of the file's engine since the last Reset, on any
// connection of the program (each connection is traced from its opening on). On the server,
// the statement seen running longest on the working set (the watch asks the server every
// 20 ms which statements run, so the figure is the server's own time to within that).
namespace SqlTrace {
void Install(sqlite3* mainConnection);
void Reset();
struct Slowest {
    QString sql; // with its values written in (on the server: as sent, with its parameters)
    double ms = 0;
    bool server = false;
};
// A statement seen running on the server for ms.
void NoteServer(const QString& sql, double ms);
Slowest SlowestRead();
// Runs sql on db through SQLite's own calls, reading every column of every row; returns
// the time in ms (-1 when it does not prepare) and the rows.
double RunRaw(sqlite3* db, const QString& sql, int* rows);
} // namespace SqlTrace

} // namespace BenchApp
