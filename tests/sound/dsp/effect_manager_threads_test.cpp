// The effect manager is made on first use; two threads that ask for it at
// once get the same one, constructed once.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "sound/dsp/detail/SNDeffect.h"

TEST(SoundEffectManagerThreads, FirstUseFromTwoThreadsMakesOneManager) {
    std::atomic<bool> go{false};
    CEffectManager* seen[2] = {};
    std::thread a([&] {
        while (!go) std::this_thread::yield();
        seen[0] = CEffectManager::GetInstance();
    });
    std::thread b([&] {
        while (!go) std::this_thread::yield();
        seen[1] = CEffectManager::GetInstance();
    });
    go = true;
    a.join();
    b.join();
    ASSERT_NE(seen[0], nullptr);
    EXPECT_EQ(seen[0], seen[1]);
    EXPECT_EQ(seen[0]->GetRegisteredCount(), 0u);
}
