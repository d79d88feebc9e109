// The engine's random generator is one word that frame tasks advance on
// several threads: emitters spawning on one thread while another draws
// random ranges must not race, and no draw may be lost or repeated.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "engine/rendering/particles/effects/detail/PAR_EffectEmitter.h"
#include "engine/rendering/particles/effects/detail/PAR_EffectParams.h"
#include "engine/foundation/math/MATH.h"

namespace {

TEST(EffectRandomThreads, OneThreadAloneKeepsTheSequence) {
    MATH_fn_vSeedRandom17(MATH_k_Random17Seed);
    uint32_t x = MATH_k_Random17Seed;
    for (int i = 0; i < 1000; ++i) {
        x = MATH_fn_ulRandom17Step(x);
        ASSERT_EQ(MATH_fn_ulNextRandom17(), x) << i;
    }
}

TEST(EffectRandomThreads, SpawnsAndRangeDrawsShareTheGenerator) {
    MATH_fn_vSeedRandom17(MATH_k_Random17Seed);
    PAR_st_EffectParticleParams* params = PAR_fn_pstNewEffectParticleParams();
    params->m_fRate = 200.0f;
    params->m_fLifetime = 0.1f;
    params->m_fLifetimeVariation = 0.05f;
    PAR_st_EffectEmitter* emitter = PAR_fn_pstNewEffectEmitter();
    PAR_fn_vSetEffectParams(emitter, params);
    PAR_fn_vStartEffectEmitter(emitter);
    ASSERT_TRUE(PAR_fn_bRestartEffectEmitter(emitter));

    constexpr int kDraws = 20000;
    std::vector<float> drawn(kDraws);
    std::thread other([&] {
        for (int i = 0; i < kDraws; ++i) drawn[i] = MATH_fn_fRandomRange(-1.0f, 1.0f);
    });
    uint32_t most = 0;
    for (int frame = 0; frame < 400; ++frame) {
        PAR_fn_vUpdateEffectEmitter(emitter, 0.02f, false, false);
        most = std::max<uint32_t>(most, emitter->m_uwLiveCount);
    }
    other.join();
    EXPECT_GT(most, 0u);
    for (float f : drawn) {
        EXPECT_GE(f, -1.0f);
        EXPECT_LT(f, 1.0f);
    }
    PAR_fn_vDeleteEffectEmitter(emitter);
}

TEST(EffectRandomThreads, NoDrawIsLostOrRepeated) {
    // The generator runs through all 131072 states in one cycle: 4 threads
    // drawing a quarter each see every state exactly once.
    MATH_fn_vSeedRandom17(MATH_k_Random17Seed);
    constexpr uint32_t kStates = 131072;
    std::vector<std::vector<uint32_t>> seen(4);
    std::vector<std::thread> threads;
    for (uint32_t t = 0; t < 4; ++t)
        threads.emplace_back([&seen, t] {
            seen[t].reserve(kStates / 4);
            for (uint32_t i = 0; i < kStates / 4; ++i) seen[t].push_back(MATH_fn_ulNextRandom17());
        });
    for (std::thread& th : threads) th.join();
    std::vector<uint8_t> hits(kStates, 0);
    for (const auto& list : seen)
        for (uint32_t v : list) ++hits[v];
    EXPECT_EQ(std::count(hits.begin(), hits.end(), uint8_t(1)), std::ptrdiff_t(kStates));
}

}  // namespace
