// The game's low-pass effect: its coefficients and output against a
// double-precision biquad, the cases where it must leave samples alone, its
// parameter checks and the channel limit of its history.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "engine/audio/gamesound/detail/SND_Effect.h"

namespace {

// The same second-order Butterworth low-pass, entirely in doubles.
struct EffectReferenceBiquad {
    // a0 to a2 weigh the inputs, c1 and c2 the earlier outputs. The minus signs of the feedback
    // are already inside c1 and c2, so Step only adds.
    double a0, a1, a2, c1, c2;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    EffectReferenceBiquad(double fc, double fs) {
        // The tangent bends the cutoff to fit the sampled filter. 1000 Hz at 48000 gives C of
        // about 15.26 and a0 of about 0.0039. fc has to be above 0, or this divides by zero.
        const double C = 1.0 / std::tan(3.14159265358979323846 * fc / fs);
        a0 = 1.0 / (C * C + std::sqrt(2.0) * C + 1.0);
        a1 = 2.0 * a0;
        a2 = a0;
        // The weights give a constant input a gain of 4 * a0 / (1 - c1 - c2) = 1, which is why a
        // steady 1.0 settles at 1.0.
        c1 = -2.0 * a0 * (1.0 - C * C);
        c2 = -a0 * (1.0 - std::sqrt(2.0) * C + C * C);
    }
    double Step(double x) {
        const double y = a0 * x + a1 * x1 + a2 * x2 + c1 * y1 + c2 * y2;
        // The older value moves first; the other way round x2 would receive the new sample and the
        // one before it would be lost.
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }
};

// f lives only as long as this call, so SetParameter has to take the value out before it returns.
HRESULT effectSetCutoff(BombEffect& e, float f) { return e.SetParameter(0, SND_k_ulEffectValueFloat, &f); }

void effectRun(BombEffect& e, std::vector<float>& samples, uint32_t ulChannels, uint32_t ulRate) {
    // Channels lie one after another, so the frame count is the size divided by the channels: 864
    // samples in nine channels are 96 frames. The samples are filtered in place, so callers keep a
    // copy of the input.
    SND_tdstEffectBlock b{0, uint8_t(ulChannels), ulRate, uint32_t(samples.size() / ulChannels), samples.data()};
    ASSERT_EQ(e.Process(&b), S_OK);
}

std::vector<float> effectNoise(size_t n, uint32_t seed, float amplitude = 0.5f) {
    // A fixed seed gives the same samples on every run. The default amplitude of 0.5 leaves room
    // for overshoot below the limit of 1.0; tests that want to reach the limit pass more.
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> d(-amplitude, amplitude);
    std::vector<float> v(n);
    for (auto& f : v) f = d(rng);
    return v;
}

TEST(BombEffect, CoefficientsFollowTheButterworthFormula) {
    struct Case {
        float fc;
        uint32_t fs;
    };
    for (const Case& c : {Case{1000.0f, 48000}, Case{250.0f, 22050}, Case{8000.0f, 44100}, Case{1.0f, 96000}}) {
        SCOPED_TRACE(c.fc);
        BombEffect e;
        ASSERT_EQ(effectSetCutoff(e, c.fc), S_OK);
        // Setting the cutoff only stores it; Prepare works out the coefficients for the given rate
        // and returns the filter's state.
        auto* s = static_cast<UserEffects::tdstButterworthState*>(e.Prepare(c.fs));
        ASSERT_TRUE(s->ulFlags & UserEffects::k_ulButterworthActive);
        const EffectReferenceBiquad r(c.fc, c.fs);
        // The tolerance is relative because a0 can be tiny: 1 Hz at 96000 gives about 1e-9, and a
        // fixed tolerance of 1e-6 would accept 0 there.
        EXPECT_NEAR(s->a0, r.a0, std::abs(r.a0) * 1e-6);
        EXPECT_NEAR(s->a1, r.a1, std::abs(r.a1) * 1e-6);
        EXPECT_NEAR(s->a2, r.a2, std::abs(r.a2) * 1e-6);
        EXPECT_NEAR(s->c1, r.c1, std::abs(r.c1) * 1e-6);
        EXPECT_NEAR(s->c2, r.c2, std::abs(r.c2) * 1e-6);
        EXPECT_EQ(s->fGain, 1.0f);
    }
}

TEST(BombEffect, OneKilohertzAtFortyEightMatchesTheReference) {
    BombEffect e;
    ASSERT_EQ(effectSetCutoff(e, 1000.0f), S_OK);
    std::vector<float> v = effectNoise(4800, 11);
    const std::vector<float> in = v;
    effectRun(e, v, 1, 48000);
    EffectReferenceBiquad r(1000.0, 48000.0);
    double dWorst = 0;
    // The reference carries its own history, so it must be stepped exactly once per sample and in
    // order.
    for (size_t i = 0; i < in.size(); ++i) dWorst = std::max(dWorst, std::abs(double(v[i]) - r.Step(in[i])));
    EXPECT_LT(dWorst, 1e-5);

    // A silent input stays silent, a full-scale constant settles at 1.0.
    BombEffect quiet;
    ASSERT_EQ(effectSetCutoff(quiet, 1000.0f), S_OK);
    std::vector<float> zero(1024, 0.0f);
    effectRun(quiet, zero, 1, 48000);
    for (float f : zero) ASSERT_EQ(f, 0.0f);
    std::vector<float> one(4800, 1.0f);
    effectRun(quiet, one, 1, 48000);
    EXPECT_NEAR(one.back(), 1.0f, 1e-5);
    // Without the limiter the overshoot of the step response would go above 1.0 here.
    for (float f : one) ASSERT_LE(f, 1.0f);
}

TEST(BombEffect, InactiveSettingsPassSamplesBitExact) {
    struct Case {
        const char* what;
        float fc;  // 0: the default cutoff
        uint32_t fs;
    };
    // Being under half the rate is not enough to filter: 20,000 Hz at 96,000 is far below 48,000
    // and still inactive, and 23,998.5 is 1.5 Hz short of half of 48,000. Rate 0 must not reach
    // the division by the rate.
    for (const Case& c : {Case{"half the rate", 24000.0f, 48000}, Case{"half of 44.1 kHz", 22050.0f, 44100},
                          Case{"default cutoff", 0.0f, 48000}, Case{"20 kHz at unity gain", 20000.0f, 96000},
                          Case{"a hair past the limit", 23998.5f, 48000}, Case{"rate 0", 1000.0f, 0}}) {
        SCOPED_TRACE(c.what);
        BombEffect e;
        if (c.fc > 0) {
            ASSERT_EQ(effectSetCutoff(e, c.fc), S_OK);
        }
        // Amplitude 1.5 goes past full scale, so an inactive filter that still limited its output
        // would be caught. 257 samples are 64 groups of four and one left over.
        std::vector<float> v = effectNoise(257, 3, 1.5f);
        const std::vector<float> in = v;
        effectRun(e, v, 1, c.fs);
        EXPECT_EQ(std::memcmp(v.data(), in.data(), v.size() * sizeof(float)), 0);
        EXPECT_FALSE(e.GetFilter().GetState()->ulFlags & UserEffects::k_ulButterworthActive);
    }
}

TEST(BombEffect, ParameterChecks) {
    struct Case {
        uint8_t id;
        uint32_t kind;
        float value;
        HRESULT hr;
    };
    // NaN fails every comparison, so a check that only refuses values below 1 or above 24,000
    // would let it through.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Both ends of the range, 1 and 24,000, are accepted. Ids 1 and 2 are refused, so the gain
    // stays at 0 dB, and kind 7 is refused even with a good cutoff.
    for (const Case& c : {Case{0, SND_k_ulEffectValueFloat, 0.5f, E_FAIL},
                          Case{0, SND_k_ulEffectValueFloat, 1.0f, S_OK},
                          Case{0, SND_k_ulEffectValueFloat, 24000.0f, S_OK},
                          Case{0, SND_k_ulEffectValueFloat, 24000.5f, E_FAIL},
                          Case{0, SND_k_ulEffectValueFloat, -1000.0f, E_FAIL},
                          Case{0, SND_k_ulEffectValueFloat, nan, E_FAIL},
                          Case{1, SND_k_ulEffectValueFloat, -6.0f, E_FAIL},
                          Case{2, SND_k_ulEffectValueFloat, 500.0f, E_FAIL}, Case{0, 7, 500.0f, E_FAIL}}) {
        SCOPED_TRACE(::testing::Message() << int(c.id) << " " << c.value);
        BombEffect e;
        // 700 differs from the default cutoff, so a refused value that reset the cutoff would
        // show.
        ASSERT_EQ(effectSetCutoff(e, 700.0f), S_OK);
        e.Prepare(48000);
        EXPECT_EQ(e.SetParameter(c.id, c.kind, &c.value), c.hr);
        EXPECT_EQ(e.GetCutoff(), c.hr == S_OK ? c.value : 700.0f);
        EXPECT_EQ(e.GetGainDb(), 0.0f);
        // Only an accepted value makes the coefficients stale.
        const float a0 = e.GetFilter().GetState()->a0;
        e.Prepare(48000);
        if (c.hr != S_OK) {
            EXPECT_EQ(e.GetFilter().GetState()->a0, a0);
        }
    }
    BombEffect e;
    EXPECT_EQ(e.SetParameter(0, SND_k_ulEffectValueFloat, nullptr), E_FAIL);
    const int32_t l = 1500;
    // The kind decides how the bytes behind the pointer are read: the integer 1500 becomes
    // 1500.0f.
    EXPECT_EQ(e.SetParameter(0, SND_k_ulEffectValueInteger, &l), S_OK);
    EXPECT_EQ(e.GetCutoff(), 1500.0f);
}

TEST(BombEffect, DataLayoutIsWrittenOnlyForThePlanarWord) {
    BombEffect e;
    for (uint32_t ulWord : {0u, 1u, 2u, 7u}) {
        // Loaded before the call, because the call may succeed without writing to it.
        uint32_t ul = ulWord;
        EXPECT_EQ(e.GetDataLayout(&ul), S_OK);
        EXPECT_EQ(ul, ulWord);
    }
    EXPECT_EQ(e.GetDataLayout(nullptr), E_POINTER);
}

TEST(BombEffect, DisabledPassesSamplesAndKeepsItsHistory) {
    BombEffect e;
    ASSERT_EQ(effectSetCutoff(e, 2000.0f), S_OK);
    EffectReferenceBiquad r(2000.0, 48000.0);
    std::vector<float> a = effectNoise(100, 5);
    // The reference has to run first, since effectRun overwrites a with the filtered samples.
    for (float f : a) r.Step(f);
    effectRun(e, a, 1, 48000);
    // A copy, not a reference, because GetState gives the live state that later runs change.
    const UserEffects::tdstButterworthState before = *e.GetFilter().GetState();

    e.Enable(0);
    std::vector<float> b = effectNoise(64, 6);
    const std::vector<float> bIn = b;
    // The reference is not stepped over b. Both sides then still hold the history left by a, which
    // is what the last loop relies on.
    effectRun(e, b, 1, 48000);
    EXPECT_EQ(std::memcmp(b.data(), bIn.data(), b.size() * sizeof(float)), 0);
    const UserEffects::tdstButterworthState& after = *e.GetFilter().GetState();
    EXPECT_EQ(std::memcmp(after.a_fInput, before.a_fInput, sizeof before.a_fInput), 0);
    EXPECT_EQ(std::memcmp(after.a_fOutput, before.a_fOutput, sizeof before.a_fOutput), 0);

    // Switched on again, it goes on from where it stopped.
    e.Enable(1);
    std::vector<float> c = effectNoise(200, 7);
    const std::vector<float> cIn = c;
    effectRun(e, c, 1, 48000);
    for (size_t i = 0; i < c.size(); ++i) ASSERT_NEAR(c[i], r.Step(cIn[i]), 1e-5) << i;
}

TEST(BombEffect, FourAtATimeEqualsOneByOne) {
    BombEffect whole, single;
    ASSERT_EQ(effectSetCutoff(whole, 3000.0f), S_OK);
    ASSERT_EQ(effectSetCutoff(single, 3000.0f), S_OK);
    // 203 samples are 50 groups of four and 3 left over, so both ways through the filter are used,
    // and 1.2 brings in the limiter.
    std::vector<float> v = effectNoise(4 * 50 + 3, 9, 1.2f);
    std::vector<float> w = v;
    effectRun(whole, w, 1, 44100);
    for (float& f : v) {
        std::vector<float> one{f};
        // 203 calls with one frame each, so the history also has to carry over from block to
        // block.
        effectRun(single, one, 1, 44100);
        f = one[0];
    }
    EXPECT_EQ(std::memcmp(v.data(), w.data(), v.size() * sizeof(float)), 0);
}

TEST(BombEffect, OutputIsLimitedButHistoryIsNot) {
    BombEffect e;
    ASSERT_EQ(effectSetCutoff(e, 4000.0f), S_OK);
    // A Butterworth step response overshoots by about 4 %.
    std::vector<float> v(48, 1.0f);
    effectRun(e, v, 1, 48000);
    float fTop = 0;
    for (float f : v) fTop = std::max(fTop, f);
    EXPECT_EQ(fTop, 1.0f);
    EffectReferenceBiquad r(4000.0, 48000.0);
    double dPeak = 0;
    for (size_t i = 0; i < v.size(); ++i) dPeak = std::max(dPeak, r.Step(1.0));
    // Makes sure the reference really overshoots; otherwise a top of 1.0 would prove nothing about
    // the limiter.
    ASSERT_GT(dPeak, 1.01);
    // The next sample follows the unlimited recursion.
    std::vector<float> next{1.0f};
    effectRun(e, next, 1, 48000);
    // The reference has taken 48 steps, so this one matches the 49th sample; min applies the limit
    // it lacks.
    EXPECT_NEAR(next[0], std::min(1.0, r.Step(1.0)), 1e-5);
}

TEST(BombEffect, NineChannelsFilterTheFirstEight) {
    constexpr uint32_t n = 96;
    BombEffect e;
    ASSERT_EQ(effectSetCutoff(e, 1000.0f), S_OK);
    std::vector<float> v = effectNoise(9 * n, 13);
    const std::vector<float> in = v;
    effectRun(e, v, 9, 48000);
    for (uint32_t c = 0; c < 8; ++c) {
        // A new reference per channel, as each channel keeps its own history. Channel c starts at
        // sample c * 96.
        EffectReferenceBiquad r(1000.0, 48000.0);
        for (uint32_t i = 0; i < n; ++i) ASSERT_NEAR(v[c * n + i], r.Step(in[c * n + i]), 1e-5) << c << " " << i;
    }
    // The ninth channel, from sample 768 on, comes back untouched, and the call still reports
    // success.
    EXPECT_EQ(std::memcmp(v.data() + 8 * n, in.data() + 8 * n, n * sizeof(float)), 0);
}

TEST(BombEffect, CreatorAndDestroyerGiveTheDefaults) {
    const SND_tdstEffectCallbacks pair{SND_fn_lCreateBombEffect, SND_fn_lDestroyBombEffect};
    IVeskEffect* p = nullptr;
    ASSERT_EQ(pair.pfnCreateFx(0, &p), S_OK);
    ASSERT_NE(p, nullptr);
    auto* e = static_cast<BombEffect*>(p);
    EXPECT_EQ(e->GetCutoff(), 24000.0f);
    EXPECT_EQ(e->GetGainDb(), 0.0f);
    const UserEffects::tdstButterworthState* s = e->GetFilter().GetState();
    EXPECT_EQ(s->ulFlags, 0x11u);
    EXPECT_EQ(s->ulKind, 0x20001u);
    // The state holds its own address, so a plain copy of it would still point at the original.
    EXPECT_EQ(s->pvSelf, s);
    EXPECT_EQ(s->fGain, 1.0f);
    // With the defaults the filter leaves samples alone at every common rate.
    for (uint32_t ulRate : {22050u, 44100u, 48000u}) {
        BombEffect fresh;
        fresh.Prepare(ulRate);
        EXPECT_FALSE(fresh.GetFilter().GetState()->ulFlags & UserEffects::k_ulButterworthActive) << ulRate;
    }
    // e and s point into the destroyed effect from here on and must not be used again.
    EXPECT_EQ(pair.pfnDestroyFx(0, p), S_OK);
    EXPECT_EQ(pair.pfnDestroyFx(0, nullptr), S_OK);
    EXPECT_EQ(pair.pfnCreateFx(0, nullptr), E_POINTER);
}

TEST(BombEffect, EmptyOrMissingBlocks) {
    BombEffect e;
    ASSERT_EQ(effectSetCutoff(e, 1000.0f), S_OK);
    EXPECT_EQ(e.Process(nullptr), E_POINTER);
    // 16 frames without data are an error, but 0 frames without data are fine, so the frame count
    // has to be looked at before the data pointer.
    SND_tdstEffectBlock noData{0, 2, 48000, 16, nullptr};
    EXPECT_EQ(e.Process(&noData), E_POINTER);
    SND_tdstEffectBlock empty{0, 2, 48000, 0, nullptr};
    EXPECT_EQ(e.Process(&empty), S_OK);
}

}  // namespace
