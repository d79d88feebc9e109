// Frames on four threads: "AI" adds and removes marks, then "Impact
// manager" runs the deferred cuts, then "Special FX" the vertex pass, then
// "Draw" reads what the pass wrote, each on its own thread and handed on in
// the frame graph's order. The manager takes no lock: the hand-over is what
// keeps them apart, and the pool stays consistent.
#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "tests/engine/rendering/driver/DriverKit.h"
#include "tests/engine/game/impacts/ImpactKit.h"

namespace {

// The baton of the frame graph: stage s runs when the turn is s.
class Baton {
public:
    void Wait(uint32_t stage) {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_turn.wait(lock, [&] { return m_stage == stage; });
    }
    void Pass(uint32_t next) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stage = next;
        }
        m_turn.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_turn;
    uint32_t m_stage = 0;
};

class ImpactThreads : public driverkit::DriverTest {};

TEST_F(ImpactThreads, FourFrameThreadsInTheGraphsOrderKeepThePoolConsistent) {
    ASSERT_TRUE(create());
    impactkit::Surface surface;
    impactkit::Manager k;
    const int32_t type = k.Type(0.5f, 0.2f, 0.1f);
    constexpr uint32_t kFrames = 60;
    Baton baton;
    uint32_t drawn = 0;
    const std::vector<std::function<void(uint32_t)>> stages = {
        [&](uint32_t frame) {   // AI: a row of marks, and every third frame the oldest chain goes
            for (uint32_t i = 0; i < 4; ++i) {
                const PHY_st_RaycastHit hit = surface.Hit(1.0f + 2.0f * float(i), 0.4f + 0.1f * float(frame % 5), 0);
                IMP_fn_ulAddImpactAtHit(k.m, &hit, type, uint8_t(frame & 1), nullptr);
            }
            if (frame % 3 == 2) IMP_fn_vRemoveImpactsOfKind(surface.visual->m_lImpactChain, 0);
        },
        [&](uint32_t) { IMP_fn_vUpdate(); },
        [&](uint32_t) { IMP_fn_vBuildImpactVertices(0.05f); },
        [&](uint32_t) { drawn += IMP_fn_ulGetTypeTriangleCount(k.m, uint32_t(type)); },
    };
    std::vector<std::thread> threads;
    for (uint32_t s = 0; s < stages.size(); ++s)
        threads.emplace_back([&, s] {
            for (uint32_t frame = 0; frame < kFrames; ++frame) {
                const uint32_t stage = frame * uint32_t(stages.size()) + s;
                baton.Wait(stage);
                stages[s](frame);
                baton.Pass(stage + 1);
            }
        });
    for (std::thread& t : threads) t.join();
    uint32_t live = 0;
    for (uint32_t i = 0; i < k.m->m_stImpacts.m_ulCount; ++i) live += k.Record(int32_t(i))->m_pstOwner != nullptr;
    EXPECT_EQ(live, k.m->m_ulLive);
    const std::vector<int32_t> free = k.FreeList();
    for (size_t i = 1; i < free.size(); ++i) EXPECT_LT(free[i - 1], free[i]) << "the free list in index order";
    EXPECT_EQ(free.size() + live, k.m->m_stImpacts.m_ulCount);
    EXPECT_GT(drawn, 0u);
}

}  // namespace
