/*
 * Runs each piece of work on its own thread and follows it through a shared Piece with a done
 * flag. Start joins and drops ended pieces before adding one, and the destructor passes unjoined
 * threads to LeaveToEnd. The list has no lock, so calls on one object must not overlap.
 */
#include "core/WorkBeside.h"

#include <algorithm>

CWorkBeside::~CWorkBeside()
{
    for (std::shared_ptr<Piece>& piece : m_pieces) {
        if (!piece->thread.joinable())
            continue;
        piece->task.stop.store(true, std::memory_order_relaxed);
        piece->task.running.Stop();
        const Piece* raw = piece.get(); // alive while the keeper holds the piece
        std::thread thread = std::move(piece->thread);
        LeaveToEnd(std::move(thread), std::move(piece), [raw] { return raw->task.done.load(std::memory_order_acquire); });
    }
}

void CWorkBeside::Start(Work work)
{
    // the pieces that have ended are joined (at once: their threads are over)
    std::erase_if(m_pieces, [](const std::shared_ptr<Piece>& piece) {
        if (!piece->task.done.load(std::memory_order_acquire))
            return false;
        if (piece->thread.joinable())
            piece->thread.join();
        return true;
    });
    auto piece = std::make_shared<Piece>();
    Task* task = &piece->task;
    piece->thread = std::thread([task, work = std::move(work)] {
        try {
            work(*task);
        } catch (...) {
        }
        // done comes last, with release order: whoever reads it as true may drop the Piece, so the
        // thread must not touch the task afterwards.
        task->running.Detach();
        task->done.store(true, std::memory_order_release);
    });
    m_pieces.push_back(std::move(piece));
}

int CWorkBeside::Running() const
{
    return int(std::count_if(m_pieces.begin(), m_pieces.end(), [](const std::shared_ptr<Piece>& piece) {
        return !piece->task.done.load(std::memory_order_acquire);
    }));
}
