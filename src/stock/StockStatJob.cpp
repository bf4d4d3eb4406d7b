#include "stock/StockStatJob.h"

#include "common/GridCtrl.h"
#include "core/MessageBox.h"
#include "core/Progress.h"
#include "core/VendaronApp.h"
#include "db/Connection.h"
#include "db/DbErrors.h"
#include "db/RecordsetReader.h"
#include "stock/StockList.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <exception>
#include <thread>

namespace {

QString T(const char* s)
{
    return QString::fromUtf8(s);
}

constexpr int kRowsPerCheck = 32; // rows between two looks at the clock

} // namespace

// What the window's thread and the writing thread share.
struct CStockStatJob::Shared {
    struct Batch {
        int begin = 0, end = 0; // the pending rows it wrote
        StockWriteResult written;
    };
    CRecordsetReader reader; // the sums, read beside the window
    std::unique_ptr<CRecordset> sumRows;
    StockSaveCheck check;
    // the rows to write, fixed once the writing starts
    std::shared_ptr<const QVector<StockPendingRow>> pending;
    std::thread writer;
    std::atomic<bool> abandoned{false};
    std::atomic<bool> done{false};
    std::atomic<int> rowsDone{0};
    QMutex mutex; // guards committed and failure
    QVector<Batch> committed;
    QString failure;
    int nextBatch = 0; // the writes on the window's connection: next pending row

    ~Shared()
    {
        abandoned = true;
        if (writer.joinable())
            writer.join();
    }

    void Write(const QString& location, int batchProducts, const std::function<void(int)>& afterBatch)
    {
        try {
            CDbConnection conn;
            conn.Open(location);
            const QVector<StockPendingRow>& rows = *pending;
            int batch = 0;
            for (int begin = 0; begin < rows.size() && !abandoned; begin += batchProducts) {
                const int end = int(std::min<qsizetype>(rows.size(), begin + batchProducts));
                Batch b{begin, end, {}};
                {
                    CUnitOfWork work(conn);
                    b.written = CStockList::WriteRows(conn, rows.mid(begin, end - begin));
                    if (abandoned)
                        break; // undone with the unit of work
                    work.Commit();
                }
                rowsDone = end;
                {
                    QMutexLocker lock(&mutex);
                    committed << std::move(b);
                }
                if (afterBatch)
                    afterBatch(++batch);
            }
            conn.Close();
        } catch (const CDbException& e) {
            QMutexLocker lock(&mutex);
            failure = e.Description();
        } catch (const std::exception& e) {
            QMutexLocker lock(&mutex);
            failure = QString::fromLocal8Bit(e.what());
        }
        done.store(true, std::memory_order_release);
    }
};

CStockStatJob::CStockStatJob(CStockList& list) : m_list(list) {}

CStockStatJob::~CStockStatJob()
{
    Abandon();
}

bool CStockStatJob::IsRunning() const
{
    return m_stage != Stage::Idle;
}

bool CStockStatJob::IsWaiting() const
{
    return m_stage == Stage::Summing || (m_stage == Stage::Writing && m_shared->writer.joinable());
}

bool CStockStatJob::Start(const QString& from, const QString& to)
{
    return Start(from, to, Options());
}

bool CStockStatJob::Start(const QString& fromText, const QString& toText, const Options& options)
{
    Abandon();
    m_outcome = {};
    if (m_list.m_nRowCount <= 1)
        return false;
    if (!CStockList::ParsePeriod(fromText, toText, m_from, m_to)) {
        m_outcome.ok = false;
        return false;
    }
    m_options = options;
    m_options.batchProducts = std::max(1, m_options.batchProducts);
    m_list.FinishFill();
    m_sums.clear();
    m_shared = std::make_shared<Shared>();
    CDbConnection& conn = *theApp.m_pConnection;
    const SqlText q = StockStat::PeriodSumsQuery(m_from, m_to);
    try {
        if (CRecordsetReader::CanReadBeside(conn)) {
            m_shared->reader.Start(conn, q.sql, q.params);
            m_stage = Stage::Summing;
        } else {
            m_shared->sumRows = std::make_unique<CRecordset>();
            m_shared->sumRows->Open(conn, q.sql, q.params, adOpenStatic, adLockReadOnly);
            m_stage = Stage::Tallying;
        }
    } catch (const CDbException& e) {
        m_stage = Stage::Summing; // running, for Fail to end it
        Fail(e.Description());
        return false;
    }
    return true;
}

bool CStockStatJob::Step(int sliceMs)
{
    if (m_stage == Stage::Idle)
        return false;
    QElapsedTimer clock;
    clock.start();
    const auto sliceOver = [&] { return clock.elapsed() >= sliceMs; };
    try {
        if (m_stage == Stage::Summing) {
            if (!m_shared->reader.IsReady())
                return true;
            m_shared->sumRows = m_shared->reader.Take(*theApp.m_pConnection);
            m_stage = Stage::Tallying;
        }
        if (m_stage == Stage::Tallying) {
            CRecordset& rs = *m_shared->sumRows;
            for (int n = 1; !rs.IsEOF(); rs.MoveNext(), ++n) {
                StockStat::AddSums(m_sums, rs);
                if (n % 256 == 0 && sliceOver()) {
                    rs.MoveNext();
                    return true;
                }
            }
            m_shared->sumRows.reset();
            m_stage = Stage::Recomputing;
            m_next = 1;
        }
        if (m_stage == Stage::Recomputing) {
            while (m_next < m_list.m_nRowCount) {
                const int end = std::min(m_list.m_nRowCount, m_next + kRowsPerCheck);
                StockStat::RecomputeRows(m_list, m_sums, m_next, end);
                m_next = end;
                if (sliceOver() && m_next < m_list.m_nRowCount) {
                    m_list.Grid()->Invalidate();
                    return true;
                }
            }
            m_list.Grid()->Invalidate();
            ReportProgress(0);
            m_sums.clear();
            m_sums.squeeze();
            m_list.BeginSaveCheck(m_shared->check);
            m_stage = Stage::Checking;
            m_next = 1;
            if (sliceOver())
                return true;
        }
        if (m_stage == Stage::Checking) {
            while (m_next < m_list.m_nRowCount) {
                const int end = std::min(m_list.m_nRowCount, m_next + kRowsPerCheck);
                m_list.CheckRows(m_shared->check, m_next, end);
                m_next = end;
                if (sliceOver() && m_next < m_list.m_nRowCount)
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
            TakeCommitted();
            if (!m_shared->done.load(std::memory_order_acquire))
                return true;
            m_shared->writer.join();
            TakeCommitted();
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
    m_shared->pending = std::make_shared<const QVector<StockPendingRow>>(std::move(m_shared->check.pending));
    m_shared->check.pending.clear();
    const CDbConnection& conn = *theApp.m_pConnection;
    if (m_shared->pending->isEmpty() || !CRecordsetReader::CanReadBeside(conn))
        return; // written by the next steps on the window's connection
    Shared* shared = m_shared.get();
    m_shared->writer = std::thread([shared, location = conn.Path(), batch = m_options.batchProducts,
                                    after = m_options.afterBatch] { shared->Write(location, batch, after); });
}

bool CStockStatJob::WriteStep()
{
    Shared& s = *m_shared;
    const QVector<StockPendingRow>& rows = *s.pending;
    if (s.nextBatch >= rows.size()) {
        End();
        return false;
    }
    const int end = int(std::min<qsizetype>(rows.size(), s.nextBatch + m_options.batchProducts));
    const QVector<StockPendingRow> batch = rows.mid(s.nextBatch, end - s.nextBatch);
    CDbConnection& conn = *theApp.m_pConnection;
    try {
        StockWriteResult written;
        {
            CUnitOfWork work(conn);
            written = CStockList::WriteRows(conn, batch);
            work.Commit();
        }
        s.nextBatch = end;
        s.rowsDone = end;
        m_list.KeepWritten(written, batch);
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

void CStockStatJob::TakeCommitted()
{
    QVector<Shared::Batch> batches;
    {
        QMutexLocker lock(&m_shared->mutex);
        batches.swap(m_shared->committed);
    }
    for (const Shared::Batch& b : std::as_const(batches)) {
        m_list.KeepWritten(b.written, m_shared->pending->mid(b.begin, b.end - b.begin));
        m_outcome.rowsWritten += b.written.rowsWritten;
        ++m_outcome.batches;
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
    const bool writing = m_stage == Stage::Writing || m_stage == Stage::Checking;
    m_stage = Stage::Idle;
    m_outcome.ok = false;
    m_outcome.failure = why;
    if (m_shared)
        m_list.EndSaveCheck(m_shared->check);
    m_shared.reset();
    ReportProgress(0);
    if (!writing)
        AfxMessageBox(why, MB_OK | MB_ICONWARNING);
    else if (m_outcome.batches == 0)
        AfxMessageBox(T("保存失败，数据没有改变：") + why, MB_OK | MB_ICONWARNING);
    else
        AfxMessageBox(T("保存没有做完，已保存的产品保留，再次统计即可保存其余的：") + why, MB_OK | MB_ICONWARNING);
    if (writing && m_outcome.batches > 0) {
        try {
            theApp.WriteOperationLog(theApp.m_strUser, T("库存"), T("保存"));
        } catch (const CDbException& e) {
            AfxMessageBox(e.Description(), MB_OK | MB_ICONWARNING);
        }
    }
}

void CStockStatJob::Abandon()
{
    if (m_stage == Stage::Idle)
        return;
    if (m_shared) {
        m_shared->abandoned = true;
        m_shared->reader.Abandon();
        if (m_shared->writer.joinable()) {
            m_shared->writer.join();
            TakeCommitted();
        }
        m_list.EndSaveCheck(m_shared->check);
    }
    m_outcome.abandoned = true;
    m_stage = Stage::Idle;
    m_shared.reset();
    ReportProgress(0);
}

void CStockStatJob::Finish()
{
    while (Step(1 << 30))
        if (m_stage == Stage::Summing || m_stage == Stage::Writing)
            QThread::msleep(1);
}

int CStockStatJob::Percent() const
{
    const int rows = std::max(1, m_list.m_nRowCount - 1);
    switch (m_stage) {
    case Stage::Idle:
        return 0;
    case Stage::Summing:
        return 5;
    case Stage::Tallying:
        return 10;
    case Stage::Recomputing:
        return 15 + 30 * (m_next - 1) / rows;
    case Stage::Checking:
        return 45 + 15 * (m_next - 1) / rows;
    case Stage::Writing: {
        const int n = std::max<qsizetype>(1, m_shared->pending->size());
        return 60 + int(40LL * m_shared->rowsDone.load() / n);
    }
    }
    return 0;
}
