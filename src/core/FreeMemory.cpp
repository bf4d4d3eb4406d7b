#include "core/FreeMemory.h"

#include "db/RecordsetReader.h"

#include <atomic>
#include <memory>
#include <thread>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace FreeMemory {

namespace {
std::atomic<bool> g_waiting{false}; // a giving back asked for and not begun yet
std::atomic<int> g_given{0};
std::atomic<bool> g_beside{true};
} // namespace

void GiveBackBeside()
{
    if (g_waiting.exchange(true))
        return;
    auto done = std::make_shared<std::atomic<bool>>(false);
    const std::thread::id asker = std::this_thread::get_id();
    std::thread thread([done, asker] {
        g_waiting.store(false);
#ifdef __GLIBC__
        ::malloc_trim(0);
#endif
        if (std::this_thread::get_id() == asker)
            g_beside.store(false);
        g_given.fetch_add(1);
        done->store(true, std::memory_order_release);
    });
    // joined once it has ended, on the keeper's thread: nobody waits for it
    LeaveToEnd(std::move(thread), done, [done] { return done->load(std::memory_order_acquire); });
}

int TimesGivenBack()
{
    return g_given.load();
}

bool AlwaysBeside()
{
    return g_beside.load();
}

} // namespace FreeMemory
