// The menu context's update runs in the AI task, on whichever worker thread
// the frame scheduler gives it, while the world manager takes worlds out
// (and purges the entries of their objects) on the main thread between
// frames. Nothing of the context is shared across threads at the same time.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "ai/runtime/AI_MenuContext.h"
#include "tests/ai/runtime/MenuKit.h"

namespace {

using menukit::MenuTest;
using menukit::Object;
using menukit::Rec;

// Two workers that each run the frames handed to them, one at a time.
class Workers {
public:
    explicit Workers(std::function<void(uint32_t)> frame) : m_frame(std::move(frame)) {
        for (uint32_t i = 0; i < 2; ++i) m_threads.emplace_back([this, i] { Loop(i); });
    }
    ~Workers() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_quit = true;
        }
        m_wake.notify_all();
        for (std::thread& t : m_threads) t.join();
    }
    // Runs frame n on worker n % 2 and waits for it.
    void Run(uint32_t n) {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_next = n;
        m_pending = true;
        m_wake.notify_all();
        m_done.wait(lock, [this] { return !m_pending; });
    }

private:
    void Loop(uint32_t me) {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [&] { return m_quit || (m_pending && m_next % 2 == me); });
            if (m_quit) return;
            lock.unlock();
            m_frame(m_next);
            lock.lock();
            m_pending = false;
            m_done.notify_all();
        }
    }

    std::function<void(uint32_t)> m_frame;
    std::mutex m_mutex;
    std::condition_variable m_wake, m_done;
    std::vector<std::thread> m_threads;
    uint32_t m_next = 0;
    bool m_pending = false;
    bool m_quit = false;
};

TEST_F(MenuTest, UpdatesOnWorkerThreadsAndPurgesOnTheMainThreadBetweenFrames) {
    constexpr uint32_t kFrames = 120;
    std::vector<Object> owners(4);
    const uint32_t added = AI_g_stMenuCounts.m_ulAdded;
    const uint32_t fired = AI_g_stMenuCounts.m_ulFired;
    {
        // Each frame the AI step adds a watch of two fires per owner, then
        // the update runs.
        Workers workers([&](uint32_t) {
            for (Object& o : owners) AI_fn_lAddMenuEntry(&o.o, 1, 2, menukit::kAlways, 0.0f, 2, 0);
            AI_fn_vUpdateMenuContext();
        });
        for (uint32_t n = 0; n < kFrames; ++n) {
            workers.Run(n);
            // A world goes every tenth frame: its objects leave.
            if (n % 10 == 9) {
                owners[n / 10 % owners.size()].o.m_ucRuntimeFlags |= OBJ_k_Rt_Detached;
                AI_fn_vPurgeMenuEntriesOfLeavingObjects();
            }
        }
    }
    EXPECT_EQ(AI_g_stMenuCounts.m_ulAdded - added, kFrames * owners.size());
    // Every watch fires in its frame and the next unless its owner left
    // in between.
    EXPECT_GT(AI_g_stMenuCounts.m_ulFired - fired, kFrames * owners.size());
    EXPECT_LE(Ctx()->m_lEntryCount, int32_t(owners.size()));
    EXPECT_EQ(Runs(), AI_g_stMenuCounts.m_ulFired - fired);
    for (const Object& o : owners) EXPECT_FALSE(o.o.m_ucRuntimeFlags & OBJ_k_Rt_Detached);
}

}  // namespace
