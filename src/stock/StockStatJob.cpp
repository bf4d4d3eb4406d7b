/*
 * Runs the stock statistics and the save of their results in short steps, so that the window stays
 * usable. Start begins a job and repeated calls of Step take it through summing, recomputing,
 * checking and writing, until Step returns false. Where the database can be read beside the
 * window's connection, the sums and the writes run on threads with connections of their own;
 * otherwise they run on the window's connection. The threads and the window's thread meet only in
 * Shared, through its atomics, its mutex and the joins. Grid and list are touched by the window's
 * thread alone, which takes over each committed batch in TakeCommitted or WriteStep.
 */
#include "stock/StockStatJob.h"

#include "common/GridCtrl.h"
#include "core/MessageBox.h"
#include "core/Progress.h"
#include "core/Utf8.h"
#include "core/VendaronApp.h"
#include "db/Connection.h"
#include "db/DbErrors.h"
#include "db/RecordsetReader.h"
#include "stock/StockList.h"
#include "stock/StockListWrite.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QScopeGuard>
#include <QSet>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <exception>
#include <thread>

namespace {

constexpr int kRowsPerCheck = 32; // rows between two looks at the clock

} // namespace

// What the window's thread and the writing thread share.
struct CStockStatJob::Shared {
    struct Batch {
        QStringList keys; // of the rows it wrote
        StockWriteResult written;
    };
    // the sums, read beside the window
    std::thread summer;
    QHash<qlonglong, StockStat::Sums> sums;
    StockSaveCheck check;
    // the rows to write, fixed once the writing starts
    QVector<StockPendingRow> pending;
    // Kept apart from pending, which the writing thread empties while Percent still needs the
    // total.
    int pendingRows = 0;
    QSet<QString> seen; // the checks' codes, let go by the writing thread
    std::thread writer;
    std::atomic<bool> abandoned{false};
    // Used by one thread after the other: Step sets it back to false after joining the summer,
    // before a writer can start.
    std::atomic<bool> done{false};
    std::atomic<int> rowsDone{0};
    QMutex mutex; // guards committed and failure
    QVector<Batch> committed;
    QString failure;
    int nextBatch = 0; // the writes on the window's connection: next pending row

    ~Shared()
    {
        // Set before the joins so that a running thread stops early. Destroying a std::thread that
        // is still joinable would end the program, so the destructor waits for both.
        abandoned = true;
        if (summer.joinable())
            summer.join();
        if (writer.joinable())
            writer.join();
    }

    // In a catch block of the thread: the failure, for the window's thread to show.
    void KeepFailure()
    {
        // Rethrows the exception being handled to find its type, so it may only be called while
        // one is being handled.
        QString why;
        try {
            throw;
        } catch (const CDbException& e) {
            why = e.Description();
        } catch (const std::exception& e) {
            why = QString::fromLocal8Bit(e.what());
        }
        QMutexLocker lock(&mutex);
        failure = why;
    }

    void Sum(const QString& location, const QDate& from, const QDate& to)
    {
        try {
            // The thread opens its own connection and leaves the window's alone.
            CDbConnection conn;
            conn.Open(location);
            StopReadsWhen(conn, abandoned, CRecordsetReader::SliceRows()); // an abandoned read stops early
            sums = StockStat::PeriodSums(conn, from, to);
            conn.Close();
        } catch (const std::exception&) {
            KeepFailure();
        }
        // Must come last: the release store pairs with the acquire load in Step, which reads sums
        // and failure once it sees true.
        done.store(true, std::memory_order_release);
    }

    void Write(const QString& location, const QString& branch, int batchProducts,
               const std::function<void(int)>& afterBatch,
               const std::function<void(int)>& beforeCommit)
    {
        try {
            CDbConnection conn;
            conn.Open(location);
            const QVector<StockPendingRow>& rows = pending;
            int batch = 0;
            // Each batch is a transaction of its own. With 250 rows and batches of 100 the ranges
            // are 0-99, 100-199 and 200-249, and a failure in the third leaves the first two
            // saved.
            for (int begin = 0; begin < rows.size() && !abandoned; begin += batchProducts) {
                const int end = int(std::min<qsizetype>(rows.size(), begin + batchProducts));
                Batch b;
                for (int i = begin; i < end; ++i)
                    b.keys << rows[i].key;
                {
                    CUnitOfWork work(conn);
                    b.written = StockListWrite::WriteRows(conn, branch, rows.mid(begin, end - begin));
                    if (beforeCommit)
                        beforeCommit(batch + 1);
                    if (abandoned)
                        break; // undone with the unit of work
                    work.Commit();
                }
                rowsDone = end;
                {
                    // Queued only after the commit, so the list never takes over rows that the
                    // database has not kept.
                    QMutexLocker lock(&mutex);
                    committed << std::move(b);
                }
                if (afterBatch)
                    afterBatch(++batch);
            }
            conn.Close();
        } catch (const std::exception&) {
            KeepFailure();
        }
        // the rows are let go here, not on the window's thread
        QVector<StockPendingRow>().swap(pending);
        QSet<QString>().swap(seen);
        done.store(true, std::memory_order_release);
    }
};

CStockStatJob::CStockStatJob(CStockList& list) : m_list(list) {}

CStockStatJob::~CStockStatJob()
{
    // Abandon first ends a running job and may move its Shared into m_finishing; the clear then
    // joins what is left there.
    Abandon();
    m_finishing.clear(); // waits for reads still ending
}

bool CStockStatJob::IsRunning() const
{
    return m_stage != Stage::Idle;
}

bool CStockStatJob::IsWaiting() const
{
    // True while a thread has the work and a step can do little but look. Writing without a writer
    // is not waiting, since each step then writes a batch itself.
    return m_stage == Stage::Summing || (m_stage == Stage::Writing && m_shared->writer.joinable());
}

bool CStockStatJob::Start(const QString& from, const QString& to)
{
    return Start(from, to, Options());
}

bool CStockStatJob::Start(const QString& fromText, const QString& toText, const Options& options)
{
    Abandon();
    // Reset after Abandon, which sets the abandoned flag of the old outcome.
    m_outcome = {};
    if (m_list.m_nRows <= 1)
        return false;
    if (!CStockList::ParsePeriod(fromText, toText, m_from, m_to)) {
        m_outcome.ok = false;
        return false;
    }
    m_options = options;
    // A batch size of 0 would keep the writing loops from ever moving on.
    m_options.batchProducts = std::max(1, m_options.batchProducts);
    m_list.FinishFill();
    m_sums.clear();
    m_shared = std::make_shared<Shared>();
    CDbConnection& conn = *theApp.m_pConnection;
    if (CRecordsetReader::CanReadBeside(conn)) {
        m_stage = Stage::Summing;
        // The thread gets a plain pointer, which stays valid because the destructor of Shared
        // joins it. With a shared_ptr the thread could become the last owner and would then have
        // to join itself.
        Shared* shared = m_shared.get();
        m_shared->summer = std::thread([shared, location = conn.Path(), from = m_from, to = m_to] {
            shared->Sum(location, from, to);
        });
        return true;
    }
    // Without a second reader the sums are read here at once, and Start returns only when they are
    // complete.
    try {
        m_sums = StockStat::PeriodSums(conn, m_from, m_to);
    } catch (const CDbException& e) {
        m_stage = Stage::Summing; // running, for Fail to end it
        Fail(e.Description());
        return false;
    }
    BeginRecompute();
    return true;
}

void CStockStatJob::BeginRecompute()
{
    m_stage = Stage::Recomputing;
    // Row 0 is left out of every pass, which is why a list with m_nRows of 1 counts as empty.
    m_next = 1;
    m_list.ReserveEdits(m_list.m_nRows);
}

bool CStockStatJob::Step(int sliceMs)
{
    if (m_stage == Stage::Idle)
        return false;
    // a message box of a step runs the event loop, which must not step again meanwhile
    if (m_bStepping)
        return true;
    m_bStepping = true;
    // Clears the flag on every way out, exceptions included.
    const auto stepped = qScopeGuard([this] { m_bStepping = false; });
    QElapsedTimer clock;
    clock.start();
    const auto sliceOver = [&] { return clock.elapsed() >= sliceMs; };
    try {
        if (m_stage == Stage::Summing) {
            if (!m_shared->done.load(std::memory_order_acquire))
                return true;
            // The thread has nothing left to do after setting done, so the join hardly waits;
            // after it failure and sums can be read without the mutex.
            m_shared->summer.join();
            m_shared->done = false;
            if (!m_shared->failure.isEmpty()) {
                Fail(m_shared->failure);
                return false;
            }
            m_sums = std::move(m_shared->sums);
            BeginRecompute();
        }
        if (m_stage == Stage::Recomputing) {
            while (m_next < m_list.m_nRows) {
                const int end = std::min(m_list.m_nRows, m_next + kRowsPerCheck);
                StockStat::RecomputeRows(m_list, m_sums, m_next, end);
                m_next = end;
                // The clock is looked at after each block of rows, so a step can overrun by one
                // block. Once the last row is done the step goes on to the closing work below
                // whatever the time. With m_nRows at 100 the blocks start at 1, 33, 65 and 97.
                if (sliceOver() && m_next < m_list.m_nRows)
                    return true; // the grid shows the rows written so far when it syncs
            }
            m_list.Grid()->Invalidate();
            ReportProgress(0);
            // The sums are not needed again, so their memory is given back before the check
            // collects its rows.
            m_sums.clear();
            m_sums.squeeze();
            m_list.BeginSaveCheck(m_shared->check);
            m_stage = Stage::Checking;
            m_next = 1;
            if (sliceOver())
                return true;
        }
        if (m_stage == Stage::Checking) {
            while (m_next < m_list.m_nRows) {
                const int end = std::min(m_list.m_nRows, m_next + kRowsPerCheck);
                m_list.CheckRows(m_shared->check, m_next, end);
                m_next = end;
                if (sliceOver() && m_next < m_list.m_nRows)
                    return true;
            }
            m_list.EndSaveCheck(m_shared->check);
            m_outcome.rowsRefused = m_shared->check.rowsRefused;
            StartWriting();
            return true;
        }
        if (m_stage == Stage::Writing) {
            if (!m_shared->writer.joinable())
                return WriteStep();
            // every batch committed before the end was told is queued by then
            const bool ended = m_shared->done.load(std::memory_order_acquire);
            // The end flag has to be read before the queue is emptied. Read afterwards, it could
            // report the end of a batch queued in between, and that batch would be lost to the
            // list. A false from TakeCommitted means batches are left for the next step.
            if (!TakeCommitted(clock, sliceMs) || !ended)
                return true;
            m_shared->writer.join();
            const QString failure = m_shared->failure;
            if (!failure.isEmpty()) {
                Fail(failure);
                return false;
            }
            End();
            return false;
        }
    } catch (const CDbException& e) {
        Fail(e.Description());
        return false;
    }
    return true;
}

void CStockStatJob::StartWriting()
{
    m_stage = Stage::Writing;
    // From here the rows belong to Shared; once the writer runs, the window's thread must not
    // touch pending or seen.
    m_shared->pending = std::move(m_shared->check.pending);
    m_shared->check.pending.clear();
    m_shared->pendingRows = int(m_shared->pending.size());
    m_shared->seen = std::move(m_shared->check.seen);
    // room for what the batches store, so that taking them never grows the table at once
    qsizetype texts = m_list.m_storedTexts.size();
    for (const StockPendingRow& p : std::as_const(m_shared->pending))
        texts += p.fields.size();
    m_list.m_storedTexts.reserve(texts);
    m_shared->check.seen.clear();
    const CDbConnection& conn = *theApp.m_pConnection;
    // With nothing to write no thread is started, and the next step finds no batch left and ends
    // the job.
    if (m_shared->pending.isEmpty() || !CRecordsetReader::CanReadBeside(conn))
        return; // written by the next steps on the window's connection
    Shared* shared = m_shared.get();
    // The thread gets copies of the path, the branch and the options, so it reads nothing of the
    // job or the application while it runs.
    m_shared->writer = std::thread([shared, location = conn.Path(), branch = theApp.SaveContext().warehouseName,
                                    batch = m_options.batchProducts, after = m_options.afterBatch,
                                    before = m_options.beforeCommit] {
        shared->Write(location, branch, batch, after, before);
    });
}

bool CStockStatJob::WriteStep()
{
    Shared& s = *m_shared;
    const QVector<StockPendingRow>& rows = s.pending;
    // End and Fail let go of Shared, so s and rows must not be used after either call.
    if (s.nextBatch >= rows.size()) {
        End();
        return false;
    }
    // One batch a call, which gives the window a turn between batches. nextBatch moves on only
    // after the commit.
    const int end = int(std::min<qsizetype>(rows.size(), s.nextBatch + m_options.batchProducts));
    const QVector<StockPendingRow> batch = rows.mid(s.nextBatch, end - s.nextBatch);
    CDbConnection& conn = *theApp.m_pConnection;
    try {
        StockWriteResult written;
        {
            CUnitOfWork work(conn);
            written = StockListWrite::WriteRows(conn, theApp.SaveContext().warehouseName, batch);
            work.Commit();
        }
        s.nextBatch = end;
        s.rowsDone = end;
        QStringList keys;
        for (const StockPendingRow& p : batch)
            keys << p.key;
        m_list.KeepWritten(written, keys);
        m_outcome.rowsWritten += written.rowsWritten;
        ++m_outcome.batches;
        if (m_options.afterBatch)
            m_options.afterBatch(m_outcome.batches);
    } catch (const CDbException& e) {
        Fail(e.Description());
        return false;
    } catch (const std::exception& e) {
        Fail(QString::fromLocal8Bit(e.what()));
        return false;
    }
    return true;
}

bool CStockStatJob::TakeCommitted(const QElapsedTimer& clock, int sliceMs)
{
    // The lock is held only to take a batch out, not while the list takes it over, so the writer
    // can go on queuing. At least one waiting batch is taken however short the slice.
    for (;;) {
        Shared::Batch b;
        {
            QMutexLocker lock(&m_shared->mutex);
            if (m_shared->committed.isEmpty())
                return true;
            b = m_shared->committed.takeFirst();
        }
        m_list.KeepWritten(b.written, b.keys);
        m_outcome.rowsWritten += b.written.rowsWritten;
        ++m_outcome.batches;
        // An invalid clock means no time limit: Abandon passes one to empty the queue completely.
        if (clock.isValid() && clock.elapsed() >= sliceMs) {
            QMutexLocker lock(&m_shared->mutex);
            return m_shared->committed.isEmpty();
        }
    }
}

void CStockStatJob::End()
{
    m_list.EndSave(m_shared->check.refused);
    m_stage = Stage::Idle;
    m_shared.reset();
}

void CStockStatJob::Fail(const QString& why)
{
    // Worked out before the stage is reset, as it chooses the message and whether a save is
    // logged.
    const bool writing = m_stage == Stage::Writing || m_stage == Stage::Checking;
    m_stage = Stage::Idle;
    m_outcome.ok = false;
    m_outcome.failure = why;
    // Done whatever stage failed, so EndSaveCheck has to cope with a check that was never begun or
    // has already ended.
    if (m_shared)
        m_list.EndSaveCheck(m_shared->check);
    m_shared.reset();
    ReportProgress(0);
    AfxMessageBox(writing ? StockListWrite::BatchFailureText(m_outcome.batches, why) : why, MB_OK | MB_ICONWARNING);
    // Batches committed before the failure stay in the database, so the save is logged for them
    // even though the job failed.
    if (writing && m_outcome.batches > 0) {
        const CSaveOutcome logged = StockListWrite::LogSave(theApp.SaveContext());
        if (!logged)
            AfxMessageBox(logged.message, MB_OK | MB_ICONWARNING);
    }
}

void CStockStatJob::Abandon()
{
    // Done even when no job runs, so each Start also clears away abandoned reads that have ended.
    Prune();
    if (m_stage == Stage::Idle)
        return;
    if (m_shared) {
        m_shared->abandoned = true;
        // A batch already past its last look at the flag still commits and is queued, so the queue
        // is emptied after the join to keep the list in line with the database.
        if (m_shared->writer.joinable()) {
            // the batch in work is undone; the committed ones are the list's
            m_shared->writer.join();
            TakeCommitted(QElapsedTimer(), 0);
        }
        m_list.EndSaveCheck(m_shared->check);
        if (m_shared->summer.joinable())
            m_finishing.push_back(std::move(m_shared)); // its read ends soon; not waited for here
    }
    m_outcome.abandoned = true;
    m_stage = Stage::Idle;
    m_shared.reset();
    m_sums.clear();
    ReportProgress(0);
}

void CStockStatJob::Prune()
{
    // A Shared is erased only once its thread has set done, its last action, so the join in the
    // destructor doesn't hold up the window.
    for (auto it = m_finishing.begin(); it != m_finishing.end();)
        it = (*it)->done.load(std::memory_order_acquire) ? m_finishing.erase(it) : std::next(it);
}

void CStockStatJob::Finish()
{
    // The slice of 2^30 ms is over 12 days, so in practice no step stops for time. The short sleep
    // keeps the loop from spinning while a thread works.
    while (Step(1 << 30))
        if (m_stage == Stage::Summing || m_stage == Stage::Writing)
            QThread::msleep(1);
}

int CStockStatJob::Percent() const
{
    // At least 1, to avoid dividing by zero. With 1000 product rows and m_next at 501, recomputing
    // gives 15 + 30 * 500 / 1000 = 30.
    const int rows = std::max(1, m_list.m_nRows - 1);
    switch (m_stage) {
    case Stage::Idle:
        return 0;
    case Stage::Summing:
        return 5;
    case Stage::Recomputing:
        return 15 + 30 * (m_next - 1) / rows;
    case Stage::Checking:
        return 45 + 15 * (m_next - 1) / rows;
    case Stage::Writing: {
        const int n = std::max(1, m_shared->pendingRows);
        // Counts committed rows only: 50 of 200 gives 70. The product is worked out in 64 bits so
        // that it can't overflow.
        return 60 + int(40LL * m_shared->rowsDone.load() / n);
    }
    }
    return 0;
}
