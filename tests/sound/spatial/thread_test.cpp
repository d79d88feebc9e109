// The propagation thread computing while the game updates, adds objects and
// moves the micro, and a debug reader reads paths from a thread of its own.
// Run under ThreadSanitizer too: no race and no lock-order report.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "sound/spatial/detail/VPSP_Interface.h"
#include "sound/spatial/detail/VPSP_Requests.h"

namespace {

std::atomic<float> g_spthMicroX{0.f};
SNDZone* g_spthZone = nullptr;

void spthMicro(float* xy, float* h, SNDZone** z) {
    xy[0] = g_spthMicroX.load();
    xy[1] = 0.f;
    *h = 1.f;
    *z = g_spthZone;
}

void spthObjectPosition(void* pGameObject, float* pXYH, SNDZone** ppZone) {
    const auto i = reinterpret_cast<intptr_t>(pGameObject) & 0xF;
    pXYH[0] = 3.f * float(i);
    pXYH[1] = 2.f;
    pXYH[2] = 1.f;
    *ppZone = g_spthZone;
}

TEST(PropagationThread, ComputesWhileTheGameUpdatesAndADebugReaderReads) {
    VPSP_DesinitSoundPropagation();
    ASSERT_TRUE(VPSP_InitSoundPropagation());
    VPSP_SetUpdateRate(200.f);
    SNDZoneDescription d{};
    d.lZoneId = 1;
    d.bIsExtern = 1;
    d.fTop = 3.f;
    d.lTopZoneId = d.lBottomZoneId = -1;
    g_spthZone = VPSP_AddZone(&d);
    ASSERT_NE(g_spthZone, nullptr);
    VPSP_SetMicroCallback(spthMicro);

    // The game's type record, as the propagated types keep it.
    VPSP_tdstSoundType type;
    type.stGame = {};
    type.stGame.pfnPosition = spthObjectPosition;
    alignas(16) static char gameObjects[4][16];

    std::atomic<bool> stop{false};
    std::atomic<uint32_t> reads{0};
    std::thread reader([&] {
        float points[16];
        while (!stop.load()) {
            for (auto& g : gameObjects) VPSP_GetSoundObjectPath(g, &type, points, 8);
            uint32_t n = 0;
            VPSP_GetPropagationLoad(&n);
            reads.fetch_add(1);
        }
    });

    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(400);
    uint32_t frames = 0;
    uint32_t computed = 0;
    while (std::chrono::steady_clock::now() < end) {
        // Objects that play nothing are deleted by the update; the game makes
        // new ones after it, so the thread always has some to compute and
        // sometimes finds its object gone when it copies back.
        VPSP_Manager* m = VPSP_fn_pEnterEntry();
        ASSERT_NE(m, nullptr);
        for (uint32_t i = 0; i < m->m_oObjects.GetCount(); ++i)
            if (m->m_oObjects[i]->m_oFirst.oNodes.GetCount() == 2) ++computed;  // the direct path
        VPSP_fn_vLeaveEntry();
        g_spthMicroX.store(float(frames % 3));  // moves by 1 each frame
        VPSP_UpdateSoundPropagation();
        m = VPSP_fn_pEnterEntry();
        for (auto& g : gameObjects) {
            if (m->FindObject(g, &type)) continue;
            auto* p = new SoundObjectDesc();
            p->m_pGameObject = g;
            p->m_pType = &type;
            p->m_pZone = g_spthZone;
            p->m_oNode.m_pZone = g_spthZone;
            m->m_oObjects.Append(p);
        }
        VPSP_fn_vLeaveEntry();
        ++frames;
        std::this_thread::sleep_for(std::chrono::milliseconds(8));
    }
    stop.store(true);
    reader.join();
    float load = VPSP_GetPropagationLoad(nullptr);
    EXPECT_GE(load, 0.f) << "cycles have ended";
    EXPECT_GT(reads.load(), 0u);
    EXPECT_GT(frames, 10u);
    EXPECT_GT(computed, 0u) << "the thread gave objects their paths";
    VPSP_DesinitSoundPropagation();
    EXPECT_EQ(VPSP_fn_pGetManager(), nullptr);
}

}  // namespace
