// The synthesis tools' two generators on two threads at once: the game's
// side (a contact's pitch spread, drawn in a frame task) and the mixer's
// noise share no state, so neither races the other nor moves what the other
// draws.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/kernel/kernel_api.h"
#include "sound/dsp/detail/SNDsynth.h"
#include "sound/dsp/detail/SNDtool.h"

TEST(SoundRandomThreads, GameDrawsAndMixerNoiseShareNoGenerator) {
    constexpr int kDraws = 20000;
    constexpr unsigned int kSeed = 0xC0FFEEu;
    std::vector<float> expected;
    CRT_srand(kSeed);
    for (int i = 0; i < kDraws; ++i) expected.push_back(SND_fn_fNextRandomUnit());

    std::atomic<bool> go{false};
    std::vector<float> drawn(kDraws);
    std::thread game([&] {
        CRT_srand(kSeed);  // as a frame task seeds its thread in fixed steps
        while (!go) std::this_thread::yield();
        for (int i = 0; i < kDraws; ++i) drawn[size_t(i)] = SND_fn_fNextRandomUnit();
    });
    std::atomic<uint32_t> noisy{0};
    std::thread mixer([&] {
        TNoiseGenerator* noise = nullptr;
        if (TNoiseGenerator::Create(&noise, {SND_k_ulKindPcm16, 1, 22050}) != 0) return;
        noise->Trigger(0.5f, 0.0f);  // a steady level: every sample is a draw
        std::vector<int16_t> block(500);
        while (!go) std::this_thread::yield();
        for (int b = 0; b < kDraws / 500; ++b) {
            SND_tdstToolRequest request = {500, block.data()};
            uint32_t produced = 0;
            noise->Process(&request, &produced, nullptr);
            for (int16_t v : block) noisy += v != 0 ? 1u : 0u;
        }
        SND_fn_vDeleteToolOf(&noise);
    });
    go = true;
    game.join();
    mixer.join();
    EXPECT_GT(noisy.load(), uint32_t(kDraws) / 2) << "the mixer made its noise";
    EXPECT_EQ(drawn, expected) << "the game's draws follow its own seed alone";
}
