#pragma once
// Work a screen runs beside the window on a connection of its own (a read of figures, a
// write of notes) that the screen never waits for: when the screen goes, each piece still
// running is asked to stop (its statement stopped where it runs) and is left to end by
// itself (LeaveToEnd); what it was given it owns, and it touches nothing of the screen.
//
//   m_beside.Start([location, request](CWorkBeside::Task& task) {
//       CDbConnection conn;
//       conn.Open(location);
//       CWorkBeside::Attached attached(task, conn);
//       … work, asking task.StopAsked() between steps …
//   });
//
// A result goes back to the window through a guard of the screen (a QPointer checked on the
// window's thread), never through the screen itself.

#include "db/RecordsetReader.h"

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

class CWorkBeside {
public:
    struct Task {
        std::atomic<bool> stop{false};
        std::atomic<bool> done{false};
        CStatementStop running; // the statement running now, stopped when the screen goes
        bool StopAsked() const { return stop.load(std::memory_order_relaxed); }
    };
    using Work = std::function<void(Task& task)>;
    // Lets task.running stop the statements of conn while it lives: declared after conn, it
    // goes before conn closes.
    class Attached {
    public:
        Attached(Task& task, CDbConnection& conn) : m_running(task.running) { m_running.Attach(conn); }
        ~Attached() { m_running.Detach(); }
        Attached(const Attached&) = delete;
        Attached& operator=(const Attached&) = delete;

    private:
        CStatementStop& m_running;
    };

    CWorkBeside() = default;
    // Asks every piece still running to stop and leaves it to end by itself.
    ~CWorkBeside();
    CWorkBeside(const CWorkBeside&) = delete;
    CWorkBeside& operator=(const CWorkBeside&) = delete;

    // Runs work in a thread of its own (exceptions it lets out are dropped: it reports its
    // own failures).
    void Start(Work work);
    // Pieces started here that have not ended yet.
    int Running() const;

private:
    struct Piece {
        Task task;
        std::thread thread;
    };
    std::vector<std::shared_ptr<Piece>> m_pieces;
};
