#include "core/FreeMemory.h"

#include "db/RecordsetReader.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace FreeMemory {

namespace {
std::atomic<bool> g_waiting{false}; // a giving back asked for and not begun yet
std::atomic<int> g_given{0};
std::atomic<bool> g_exiting{false}; // the program ends: no more waiting, its end waits for nothing

// Made after the keeper of the threads left to end, so gone before it: the program's end
// stops the waiting before the keeper joins the thread.
struct ExitWatch {
    ~ExitWatch() { g_exiting.store(true); }
};

// Waits while more says so, up to the time given, unless the program ends.
template <typename More>
void WaitWhile(More more, std::chrono::milliseconds atMost)
{
    const auto until = std::chrono::steady_clock::now() + atMost;
    while (!g_exiting.load() && more() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
}
} // namespace

void GiveBackBeside()
{
    if (g_waiting.exchange(true))
        return;
    auto done = std::make_shared<std::atomic<bool>>(false);
    auto left = std::make_shared<std::atomic<bool>>(false);
    std::thread thread([done, left] {
        // the reads the screen gave up on free their rows when they end (a few seconds at most),
        // the grid's cells are freed on the pool's threads and what the screen left is deleted
        // by the event loop just after it has gone: their memory goes too
        while (!left->load(std::memory_order_acquire))
            std::this_thread::yield();
        WaitWhile([] { return ThreadsLeftRunning() > 1; }, std::chrono::seconds(3)); // this one is left too
        WaitWhile([] { return true; }, std::chrono::seconds(1));
        g_waiting.store(false);
        if (g_exiting.load()) {
            done->store(true, std::memory_order_release);
            return;
        }
#ifdef __GLIBC__
        ::malloc_trim(0);
#endif
        g_given.fetch_add(1);
        done->store(true, std::memory_order_release);
    });
    // joined once it has ended, on the keeper's thread: nobody waits for it
    LeaveToEnd(std::move(thread), done, [done] { return done->load(std::memory_order_acquire); });
    static ExitWatch exitWatch;
    left->store(true, std::memory_order_release);
}

int TimesGivenBack()
{
    return g_given.load();
}


} // namespace FreeMemory
