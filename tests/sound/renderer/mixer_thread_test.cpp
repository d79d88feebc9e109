#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "sound/include/SNDthread.h"
#include "tests/sound/renderer/RendererTestKit.h"

namespace {

using rendererkit::RendererTest;

std::atomic<int> g_threadCallbacks{0};
void threadCallback(void*) { g_threadCallbacks.fetch_add(1); }

uint32_t threadWritePosition(ZEZidar3E* renderer) {
    EnterCriticalSectionTool_();
    const uint32_t write = renderer->GetMixState().ulWrite;
    QuitCriticalSectionTool();
    return write;
}

TEST_F(RendererTest, TheMixerThreadTicksAndStopsWithinAPeriod) {
    ASSERT_TRUE(Create(true));
    ASSERT_NE(renderer->GetMixerThread(), nullptr);

    // Posted under the tool lock, as the voice manager does; run by the thread.
    g_threadCallbacks = 0;
    EnterCriticalSectionTool_();
    SND_fn_bPostMixerCallback(threadCallback, nullptr, 1);
    QuitCriticalSectionTool();

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while ((threadWritePosition(renderer) == 0 || g_threadCallbacks.load() == 0) &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_NE(threadWritePosition(renderer), 0u);
    EXPECT_EQ(g_threadCallbacks.load(), 1);

    // Stopped by a caller that holds the tool lock, as the voice manager
    // stops it: the tick waiting for the lock wakes on the stop event.
    EnterCriticalSectionTool_();
    const auto start = std::chrono::steady_clock::now();
    SND_fn_vStopDSRenderer(&renderer);
    const auto took = std::chrono::steady_clock::now() - start;
    QuitCriticalSectionTool();
    EXPECT_EQ(renderer, nullptr);
    // One 10 ms period, with room for a loaded machine under the sanitizers.
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(took).count(), 60);
}

TEST_F(RendererTest, StoppingWithoutTheToolLockWhileTicking) {
    for (int round = 0; round < 5; ++round) {
        ASSERT_TRUE(Create(true));
        std::this_thread::sleep_for(std::chrono::milliseconds(15 + 3 * round));
        SND_fn_vStopDSRenderer(&renderer);
        // Nobody is left holding the tool lock: it can be taken at once.
        EnterCriticalSectionTool_();
        QuitCriticalSectionTool();
    }
}

TEST(MixerToolLock, ASignalledStopEventLeavesTheToolLockFree) {
    // The tick's wait when the tool lock is free and the stop event set at
    // once: the tick leaves on the event, so the wait must not keep the lock.
    SND_Event stop;
    ASSERT_TRUE(stop.Create());
    stop.Set();
    std::thread tick([&] { SND_fn_vEnterCriticalSectionToolMultipleObjectSnd_(stop.GetHandle()); });
    tick.join();
    kit::DbgCapture capture;
    std::thread other([] {
        EnterCriticalSectionTool_();
        QuitCriticalSectionTool();
    });
    other.join();
    EXPECT_FALSE(capture.contains(DBG_k_Trace, "error 2"));
}

}  // namespace
