#pragma once
// A long list read beside the window: the query runs in a thread of its own, on a
// connection of its own to the same database, and its rows are then handed to the
// caller's connection as an ordinary recordset (updatable as if it had been opened there).
// The window thread stays free while the rows are read; it asks IsReady() from its event
// loop and takes the rows when they are there (Take waits when they are not yet).
//
//   CRecordsetReader reader;
//   if (CRecordsetReader::CanReadBeside(conn)) reader.Start(conn, sql, params);
//   … later, from the window's event loop …
//   if (reader.IsReady()) std::unique_ptr<CRecordset> rs = reader.Take(conn);
//
// A read started while another runs abandons the other: its rows are dropped when it ends.
// The destructor waits for reads still running.

#include <QString>
#include <QVariant>

#include <atomic>
#include <memory>
#include <functional>
#include <vector>

class CDbConnection;
class CRecordset;

// Reads given up on: each is joined once its thread has ended (its `done` set), never
// waited for. Job has `std::atomic<bool> done` and `Join()`.
template <class Job>
void JoinEndedReads(std::vector<std::shared_ptr<Job>>& abandoned)
{
    std::erase_if(abandoned, [](const std::shared_ptr<Job>& job) {
        if (!job->done.load(std::memory_order_acquire))
            return false;
        job->Join();
        return true;
    });
}

class CRecordsetReader {
public:
    CRecordsetReader();
    ~CRecordsetReader();
    CRecordsetReader(const CRecordsetReader&) = delete;
    CRecordsetReader& operator=(const CRecordsetReader&) = delete;

    // Whether another connection sees what conn sees now: an open database that a second
    // connection can reach (a file or a server, not a memory database) and no unit of work
    // open on conn (its writes are not committed yet).
    static bool CanReadBeside(const CDbConnection& conn);

    // Starts reading sql (the classic dialect, '?' placeholders) with params on a
    // connection of its own to conn's database.
    void Start(const CDbConnection& conn, const QString& sql, const QVariantList& params = {});
    // A read was started and its rows not taken yet.
    bool IsStarted() const { return bool(m_job); }
    // The started read has ended (rows or failure).
    bool IsReady() const;
    // Waits for the started read and returns its rows, handed to conn. Throws the read's
    // CDbException when it failed, and when no read was started.
    std::unique_ptr<CRecordset> Take(CDbConnection& conn);
    // One step of a list read beside the window. True while the read goes on: it is started
    // now (unless wait, or conn cannot be read beside) or has not ended yet. Otherwise list
    // holds the rows read beside, handed to conn, or stays empty when none was started (the
    // caller reads the list itself). onFailure runs before a failed read's exception leaves.
    bool Step(CDbConnection& conn, const QString& sql, const QVariantList& params, bool wait,
              std::unique_ptr<CRecordset>& list, const std::function<void()>& onFailure);
    // Drops the started read (it ends in its thread; its rows are released there). A read
    // on a server stops at its next slice, one on a file within a moment.
    void Abandon();

    // Rows a read on a server takes at a time (5,000 unless set): only one slice of the
    // server's answer is held beside the recordset being filled.
    static void SetSliceRows(int rows);
    static int SliceRows();

private:
    struct Job;
    void Prune();
    std::shared_ptr<Job> m_job;
    std::vector<std::shared_ptr<Job>> m_abandoned;
};
