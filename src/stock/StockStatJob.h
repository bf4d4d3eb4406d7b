#pragma once
// 出入库统计 run beside the window. The movement sums are read on a connection of their own
// in a thread of their own; the grid rows are recomputed and their values checked on the
// window's thread a short slice at a time (each step returns within some tens of
// milliseconds); the recomputed cells are then written by a thread of their own on a
// connection of their own, in batches of products, each batch one unit of work. The screen
// calls Step from its event loop until it returns false.
//
// Abandon (the screen closed, the list read again) stops the job: a batch in work is undone,
// the batches committed stay, and the rest of the list keeps its edits. A later run over the
// same list finishes the work: a product whose stored figures already are the recomputed
// ones is not written again.
//
// Where no second connection can see the database (a memory database, a unit of work open
// on the window's connection) the job reads and writes on the window's connection, still
// one slice or one batch per step.

#include "stock/StockStat.h"

#include <QDate>
#include <QElapsedTimer>
#include <QHash>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class CStockList;

class CStockStatJob {
public:
    struct Options {
        int batchProducts = 2000; // products per unit of work
        // after each committed batch (1, 2, …), in the writing thread; may throw to stop the run
        std::function<void(int batch)> afterBatch;
        // in the writing thread, each batch written and not yet committed
        std::function<void(int batch)> beforeCommit;
    };
    struct Outcome {
        bool ok = true;          // false: refused period, failed read or failed batch (message shown)
        bool abandoned = false;  // stopped by Abandon
        int rowsWritten = 0;     // products whose rows were written by committed batches
        int rowsRefused = 0;     // rows with a refused value (their edits stay)
        int batches = 0;         // batches committed
        QString failure;         // the database's message of a failure
    };

    explicit CStockStatJob(CStockList& list);
    ~CStockStatJob();
    CStockStatJob(const CStockStatJob&) = delete;
    CStockStatJob& operator=(const CStockStatJob&) = delete;

    // Starts the job for the period texts; false when nothing is done (an empty list, or a
    // refused period with its message shown).
    bool Start(const QString& from, const QString& to);
    bool Start(const QString& from, const QString& to, const Options& options);
    // One step on the window's thread (about sliceMs at most, unless waiting for a batch on
    // the window's connection). True while the job goes on.
    bool Step(int sliceMs = 20);
    // Runs the job to its end.
    void Finish();
    bool IsRunning() const;
    // A thread beside the window reads or writes: the next step has nothing to do until it ends.
    bool IsWaiting() const;
    // Stops the job; a unit of work in progress is undone. Waits for its threads.
    void Abandon();
    // How far the job is, 0..100.
    int Percent() const;
    const Outcome& Result() const { return m_outcome; }

private:
    struct Shared;
    enum class Stage { Idle, Summing, Recomputing, Checking, Writing };
    void Fail(const QString& why);
    void BeginRecompute();
    void Prune();
    void StartWriting();
    bool WriteStep(); // the writes on the window's connection: one batch
    // The committed batches to the list, until the slice is over (clock invalid: all); true
    // when none is left.
    bool TakeCommitted(const QElapsedTimer& clock, int sliceMs);
    void End();

    CStockList& m_list;
    Options m_options;
    Stage m_stage = Stage::Idle;
    Outcome m_outcome;
    QDate m_from, m_to;
    bool m_bStepping = false;
    int m_next = 0; // next row (of the sums' recordset, or of the grid)
    QHash<qlonglong, StockStat::Sums> m_sums;
    std::shared_ptr<Shared> m_shared;
    std::vector<std::shared_ptr<Shared>> m_finishing; // abandoned reads still ending
};
