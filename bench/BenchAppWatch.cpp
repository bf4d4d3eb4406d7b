/*
 * Watches a screen while a benchmark drives it: how long the window's thread was blocked, when
 * rows first appeared and when everything came to rest. A short timer turns late ticks into step
 * lengths per phase, an application-wide event filter notes first paints, and a monitor thread
 * samples other threads and the server. Settled combines these signs of activity, and WaitFor
 * keeps the event loop turning meanwhile. Start clears the screen, so SetScreen has to follow it.
 * SqlTrace separately keeps the slowest read since Reset, fed by SQLite's trace callback and by
 * the monitor, under one mutex.
 */
#include "BenchAppWatch.h"

#include "BenchData.h"
#include "common/GridCtrl.h"
#include "common/JobWindow.h"
#include "core/LongJob.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QEvent>
#include <QEventLoop>
#include <QFile>
#include <QTimer>
#include <QTreeView>

#include <libpq-fe.h>
#include <sqlite3.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <mutex>

namespace BenchApp {

namespace {

// The timer's interval, which Tick also subtracts from the time between ticks, so both uses must
// stay the same value.
constexpr int kTickMs = 2;
// A step longer than this counts as activity and puts off Settled.
constexpr double kLongStepMs = 20;

// The common zero point of all times here, on a clock that never jumps, so times from different
// threads can be compared.
const auto g_clockStart = std::chrono::steady_clock::now();

// Whether a thread of this process other than the window's and the watch's own runs (or
// waits on the disk) now.
bool OtherThreadRunning(long self)
{
    // On Linux the main thread's id equals the process id, which identifies the window's thread.
    const long main = ::getpid();
    const QStringList tasks = QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& task : tasks) {
        const long tid = task.toLong();
        if (tid == main || tid == self)
            continue;
        QFile stat(QStringLiteral("/proc/self/task/%1/stat").arg(task));
        // A thread can end between the listing and this open; it is then simply not running.
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        // The thread's name stands in parentheses and may contain some itself. In "812 (pool (1))
        // R 1" the last one closes the name, and the state R is two characters further on.
        const qsizetype close = text.lastIndexOf(')');
        if (close < 0 || close + 2 >= text.size())
            continue;
        const char state = text.at(close + 2);
        if (state == 'R' || state == 'D')
            return true;
    }
    return false;
}

} // namespace

double NowMs()
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - g_clockStart).count();
}

// Needs the QApplication to exist, for the filter on qApp. The thread starts last because it reads
// m_server and m_database, which must not change while it runs.
CScreenWatch::CScreenWatch(bool server, const QString& database)
    : m_server(server)
    , m_database(database)
{
    m_timer = new QTimer(this);
    m_timer->setTimerType(Qt::PreciseTimer);
    m_timer->setInterval(kTickMs);
    connect(m_timer, &QTimer::timeout, this, &CScreenWatch::Tick);
    qApp->installEventFilter(this);
    m_monitor = std::thread([this] { Monitor(); });
}

CScreenWatch::~CScreenWatch()
{
    qApp->removeEventFilter(this);
    // Set before the join, or the monitor's loop would never end. The join can wait for one query
    // and one sleep.
    m_stop = true;
    m_monitor.join();
}

void CScreenWatch::Start()
{
    std::fill(std::begin(m_longest), std::end(m_longest), 0.0);
    m_phase = Open;
    // The last tick is moved to now so that the time since an earlier Stop is not taken for one
    // enormous step.
    m_startMs = m_lastTickMs = NowMs();
    m_lastLongStepMs = m_sigChangedMs = m_startMs;
    // Negative means the screen has not been painted yet.
    m_shownMs = -1;
    m_rowsShownMs.clear();
    m_screen = nullptr;
    m_list = nullptr;
    m_sig = 0;
    m_closed.clear();
    m_foreign = nullptr;
    m_timer->start();
}

void CScreenWatch::Stop()
{
    // A last tick by hand counts the time since the previous one, which would otherwise be lost.
    Tick();
    m_timer->stop();
}

void CScreenWatch::SetPhase(Phase phase)
{
    Tick(); // what ran up to here belongs to the phase before
    m_phase = phase;
}

double CScreenWatch::LongestStep() const
{
    return *std::max_element(std::begin(m_longest), std::end(m_longest));
}

void CScreenWatch::SetScreen(QDialog* dlg)
{
    m_screen = dlg;
    m_list = nullptr;
    // The times are kept per list widget, so those of the previous screen mean nothing for the new
    // one.
    m_rowsShownMs.clear();
}

namespace {

// Counts data rows only: a grid of 12 rows with 2 header rows has 10. A widget of another kind, or
// a view without a model, counts as empty.
int RowsOf(QWidget* list)
{
    if (auto* grid = qobject_cast<CGridCtrl*>(list))
        return std::max(0, grid->GetRows() - grid->GetHeaderRows());
    if (auto* view = qobject_cast<QAbstractItemView*>(list))
        return view->model() ? view->model()->rowCount() : 0;
    return 0;
}

int Area(const QWidget* w)
{
    return w->width() * w->height();
}

} // namespace

std::vector<QWidget*> CScreenWatch::Lists() const
{
    std::vector<QWidget*> lists;
    if (!m_screen)
        return lists;
    for (CGridCtrl* grid : m_screen->findChildren<CGridCtrl*>())
        if (grid->isVisible())
            lists.push_back(grid);
    for (QAbstractItemView* view : m_screen->findChildren<QAbstractItemView*>()) {
        // the grids' own views count as their grids; category trees are no lists
        if (!view->isVisible() || qobject_cast<QTreeView*>(view))
            continue;
        bool inGrid = false;
        for (QWidget* p = view->parentWidget(); p && !inGrid; p = p->parentWidget())
            inGrid = qobject_cast<CGridCtrl*>(p) != nullptr;
        if (!inGrid)
            lists.push_back(view);
    }
    return lists;
}

// Climbs from the painted widget, often a view's inner viewport, to the list it belongs to. A grid
// found higher up replaces a view found earlier, so paints inside a grid count for the grid, as in
// Lists.
QWidget* CScreenWatch::ListOf(QWidget* w) const
{
    QWidget* list = nullptr;
    for (QWidget* p = w; p && p != m_screen; p = p->parentWidget()) {
        if (qobject_cast<CGridCtrl*>(p))
            list = p; // the outermost grid
        else if (!list && qobject_cast<QAbstractItemView*>(p) && !qobject_cast<QTreeView*>(p))
            list = p;
    }
    return list;
}

QWidget* CScreenWatch::List() const
{
    // The choice is kept while that list stays visible, so a second list growing larger does not
    // change which one is measured.
    if (m_list && m_list->isVisible())
        return m_list;
    m_list = nullptr;
    int best = 0;
    // The largest area wins: 800 x 300 = 240000 beats 400 x 500 = 200000. A list of no area is
    // never chosen.
    for (QWidget* w : Lists())
        if (Area(w) > best) {
            best = Area(w);
            m_list = w;
        }
    return m_list;
}

QWidget* CScreenWatch::ShownList() const
{
    QWidget* list = List();
    if (!list || RowsOf(list) > 0)
        return list;
    // the largest list is empty (the lines of a bill not yet entered): the largest with rows
    int best = 0;
    // The fallback is not stored in m_list, so the largest list is used again once it has rows. If
    // no list has rows, the empty one is returned.
    for (QWidget* w : Lists())
        if (RowsOf(w) > 0 && Area(w) > best) {
            best = Area(w);
            list = w;
        }
    return list;
}

// Milliseconds from Start to the list's first paint with rows, or -1 when there is no list or no
// such paint yet.
double CScreenWatch::FirstRowsMs() const
{
    QWidget* list = ShownList();
    const auto it = m_rowsShownMs.constFind(list);
    return list && it != m_rowsShownMs.constEnd() ? *it : -1;
}

int CScreenWatch::ListRows() const
{
    QWidget* list = ShownList();
    return list ? RowsOf(list) : 0;
}

// A fingerprint of what the lists show: the row count, some cells of the first data row and, for
// grids, one cell of the last. A change confined to the rows between goes unnoticed. Tick calls it
// every time in the window's thread, so reading more cells would itself lengthen the steps.
quint64 CScreenWatch::Signature() const
{
    if (!m_screen)
        return 0;
    quint64 sig = 0;
    for (CGridCtrl* grid : m_screen->findChildren<CGridCtrl*>()) {
        if (!grid->isVisible())
            continue;
        const int first = grid->GetHeaderRows();
        QString texts = QString::number(grid->GetRows());
        for (int c = 0; c < std::min(grid->GetCols(), 6); ++c)
            texts += QLatin1Char('|') + grid->GetCellText(first, c);
        if (grid->GetRows() > first)
            texts += QLatin1Char('|') + grid->GetCellText(grid->GetRows() - 1, std::min(1, grid->GetCols() - 1));
        // Multiplying before adding makes the order count, so two grids exchanging their contents
        // also change the result.
        sig = sig * 1000003u + qHash(texts);
    }
    for (QAbstractItemView* view : m_screen->findChildren<QAbstractItemView*>()) {
        if (!view->isVisible() || !view->model() || qobject_cast<QTreeView*>(view))
            continue;
        QString texts = QString::number(view->model()->rowCount());
        if (view->model()->rowCount() > 0)
            for (int c = 0; c < std::min(view->model()->columnCount(), 4); ++c)
                texts += QLatin1Char('|') + view->model()->index(0, c).data().toString();
        sig = sig * 1000003u + qHash(texts);
    }
    return sig;
}

double CScreenWatch::LastActivityMs() const
{
    // The busy time is loaded atomically because the monitor thread writes it; the other two
    // belong to the window's thread.
    return std::max({m_busyMs.load(), m_sigChangedMs, m_lastLongStepMs});
}

bool CScreenWatch::Settled(double quietMs) const
{
    // With the last activity at 1000 and quietMs 300 this holds from 1300 on, unless a job runs or
    // a foreign window is open. The monitor samples about every 20 ms, so quietMs should span
    // several samples.
    return NowMs() - LastActivityMs() >= quietMs && !LongJobRunning() && !m_foreign;
}

// Runs a nested event loop, so the screen, the ticks and the paints go on while waiting. pred is
// called again and again and should be cheap; it is asked before the deadline is checked, so
// success at the last poll still counts.
bool CScreenWatch::WaitFor(const std::function<bool()>& pred, double timeoutMs)
{
    if (pred())
        return true;
    const double deadline = NowMs() + timeoutMs;
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(5);
    bool met = false;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        met = pred();
        if (met || NowMs() > deadline)
            loop.quit();
    });
    poll.start();
    loop.exec();
    return met;
}

void CScreenWatch::Tick()
{
    const double now = NowMs();
    // Only the delay beyond the interval counts: a tick at 100 followed by one at 137 gives 35 ms.
    // A call by hand shortly after a tick would come out negative and is taken as 0.
    const double step = std::max(0.0, now - m_lastTickMs - kTickMs);
    m_lastTickMs = now;
    m_longest[m_phase] = std::max(m_longest[m_phase], step);
    m_sinceMark = std::max(m_sinceMark, step);
    if (step > kLongStepMs)
        m_lastLongStepMs = now;
    const quint64 sig = Signature();
    if (sig != m_sig) {
        m_sig = sig;
        m_sigChangedMs = now;
    }
    // a window over the screen that is neither the screen nor a job's (a file, font or
    // printer dialog opened past the bench's hooks) is closed as the operator would cancel it
    QWidget* modal = QApplication::activeModalWidget();
    if (modal && modal != m_screen && !qobject_cast<CJobDlg*>(modal)) {
        // A new foreign window only starts the clock. It is closed once it has stayed for more
        // than 300 ms, and until then it keeps Settled false.
        if (modal != m_foreign) {
            m_foreign = modal;
            m_foreignSinceMs = now;
        } else if (now - m_foreignSinceMs > 300) {
            m_closed << QString::fromLatin1(modal->metaObject()->className()) + QLatin1Char(' ') + modal->windowTitle();
            // If the window refuses to go, the next tick takes it as new and the wait starts over.
            m_foreign = nullptr;
            if (auto* dlg = qobject_cast<QDialog*>(modal))
                dlg->reject();
            else
                modal->close();
        }
    } else {
        m_foreign = nullptr;
    }
}

bool CScreenWatch::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Paint && m_screen && m_timer->isActive()) {
        // Only widgets of the watched screen count, not those of dialogs above it. The filter sees
        // the event before the widget handles it, so the time is the start of the paint.
        if (auto* w = qobject_cast<QWidget*>(watched); w && w->window() == m_screen) {
            const double now = NowMs();
            if (m_shownMs < 0)
                m_shownMs = now - m_startMs;
            // each list's first paint with rows
            if (QWidget* list = ListOf(w); list && !m_rowsShownMs.contains(list) && RowsOf(list) > 0)
                m_rowsShownMs.insert(list, now - m_startMs);
        }
    }
    return QObject::eventFilter(watched, event);
}

void CScreenWatch::Monitor()
{
    const long self = long(::syscall(SYS_gettid));
    PGconn* server = nullptr;
    QByteArray database = m_database.toUtf8();
    if (m_server) {
        // A connection of its own, since libpq does not allow two threads to use one at the same
        // time. It goes to the postgres database, so it is no session on the working set that
        // would hinder dropping it.
        server = PQconnectdb(BenchData::ServerConninfo(QStringLiteral("postgres")).toUtf8().constData());
        if (PQstatus(server) != CONNECTION_OK) {
            PQfinish(server);
            // Without a server connection the monitor goes on with the threads alone.
            server = nullptr;
        }
    }
    while (!m_stop) {
        bool busy = OtherThreadRunning(self);
        if (server) {
            // the statement running longest on the working set now, and for how long
            const char* values[] = {database.constData()};
            // The oldest active statement comes first, with its age in milliseconds: one begun 1.5
            // s ago gives 1500. A statement that starts and ends between two polls is missed.
            PGresult* r = PQexecParams(server,
                                       "SELECT extract(epoch FROM clock_timestamp() - query_start) * 1000, query "
                                       "FROM pg_stat_activity WHERE datname = $1 AND state = 'active' "
                                       "AND pid <> pg_backend_pid() ORDER BY query_start LIMIT 1",
                                       1, nullptr, values, nullptr, nullptr, 0);
            if (PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) > 0) {
                busy = true;
                SqlTrace::NoteServer(QString::fromUtf8(PQgetvalue(r, 0, 1)), QByteArray(PQgetvalue(r, 0, 0)).toDouble());
            }
            PQclear(r);
        }
        if (busy)
            m_busyMs = NowMs();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (server)
        PQfinish(server);
}

// ---- The file engine's statements -----------------------------------------------------------

namespace SqlTrace {

namespace {

// Guards the three variables below: the monitor thread writes through NoteServer, and SQLite calls
// OnStatement on whichever thread runs the statement.
std::mutex g_mutex;
Slowest g_slowest;
double g_resetMs = 0;
std::map<sqlite3_stmt*, double> g_running; // reads started and not yet ended, with their start

bool IsRead(sqlite3_stmt* st)
{
    // BEGIN and COMMIT count as read-only for SQLite too, but have no columns, which keeps them
    // out.
    return sqlite3_stmt_readonly(st) && sqlite3_column_count(st) > 0;
}

int OnStatement(unsigned type, void*, void* p, void* x)
{
    auto* st = static_cast<sqlite3_stmt*>(p);
    if (!IsRead(st))
        return 0;
    std::lock_guard<std::mutex> lock(g_mutex);
    // The start is noted so that SlowestRead can also see reads that have not ended; the profile
    // event below takes the entry out again.
    if (type == SQLITE_TRACE_STMT) {
        g_running.emplace(st, NowMs());
        return 0;
    }
    if (type != SQLITE_TRACE_PROFILE)
        return 0;
    g_running.erase(st);
    // For the profile event x points to the duration in nanoseconds: 2,500,000 gives 2.5 ms.
    const double ms = double(*static_cast<sqlite3_int64*>(x)) / 1e6;
    if (ms <= g_slowest.ms)
        return 0;
    // The text with the bound values filled in, so it can be run again by itself. It is built only
    // for a new slowest read and must be freed with sqlite3_free.
    char* sql = sqlite3_expanded_sql(st);
    if (!sql)
        return 0;
    g_slowest = {QString::fromUtf8(sql), ms, false};
    sqlite3_free(sql);
    return 0;
}

// SQLite calls this for each connection opened after the registration in Install, which puts the
// trace on connections the benchmark never sees being opened.
int OnOpen(sqlite3* db, const char**, const struct sqlite3_api_routines*)
{
    sqlite3_trace_v2(db, SQLITE_TRACE_STMT | SQLITE_TRACE_PROFILE, OnStatement, nullptr);
    return SQLITE_OK;
}

} // namespace

void Install(sqlite3* mainConnection)
{
    static const bool installed = [] {
        sqlite3_auto_extension(reinterpret_cast<void (*)()>(OnOpen));
        return true;
    }();
    Q_UNUSED(installed);
    // The main connection may have been opened before the registration, so it gets the trace
    // directly.
    if (mainConnection)
        sqlite3_trace_v2(mainConnection, SQLITE_TRACE_STMT | SQLITE_TRACE_PROFILE, OnStatement, nullptr);
}

void Reset()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_slowest = {};
    g_resetMs = NowMs();
    // a read still open from before (a list kept by a screen) counts from now on
    for (auto& [st, start] : g_running)
        start = NowMs();
}

// Called at each poll with the statement's age so far, so a long statement raises its own figure
// until it ends.
void NoteServer(const QString& sql, double ms)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    // A statement already 5000 ms old, seen 200 ms after Reset, counts as 200.
    ms = std::min(ms, NowMs() - g_resetMs); // a statement begun before the reset counts from it
    if (ms > g_slowest.ms)
        g_slowest = {sql.simplified(), ms, true};
}

// Works on a copy, so reads still open are weighed in without being recorded. Their time includes
// pauses between steps, as when a list keeps its cursor open.
Slowest SlowestRead()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    Slowest slowest = g_slowest;
    // a read still open (its rows kept by the screen's list) has run from its start to now
    const double now = NowMs();
    for (const auto& [st, start] : g_running) {
        if (now - start <= slowest.ms)
            continue;
        if (char* sql = sqlite3_expanded_sql(st)) {
            slowest = {QString::fromUtf8(sql), now - start, false};
            sqlite3_free(sql);
        }
    }
    return slowest;
}

// Returns the time from preparing to finalizing, or -1 when the text cannot be prepared. On a
// connection that Install covers, this run is traced as well, so take SlowestRead before it.
double RunRaw(sqlite3* db, const QString& sql, int* rows)
{
    *rows = 0;
    sqlite3_stmt* st = nullptr;
    const auto start = std::chrono::steady_clock::now();
    if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &st, nullptr) != SQLITE_OK || !st)
        return -1;
    // Being volatile, the sum forces the compiler to keep every column read.
    volatile double sink = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
        const int cols = sqlite3_column_count(st);
        for (int c = 0; c < cols; ++c) {
            if (sqlite3_column_type(st, c) == SQLITE_TEXT)
                sink = sink + double(reinterpret_cast<quintptr>(sqlite3_column_text16(st, c)) & 1);
            else
                sink = sink + sqlite3_column_double(st, c);
        }
        ++*rows;
    }
    sqlite3_finalize(st);
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

} // namespace SqlTrace

} // namespace BenchApp
