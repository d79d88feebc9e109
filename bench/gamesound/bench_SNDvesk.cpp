// The game's low-pass effect over a stereo block of 48 kHz samples against a
// plain scalar biquad doing the same arithmetic (no limiting, no flags) and
// against memcpy of the same buffer; each pair prints its ratio (ours / peer).
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "bench/kit/RatioReporter.h"
#include "engine/audio/gamesound/SND.h"

namespace {

// Runs the low-pass effect, a scalar biquad and a memcpy over equally large blocks of noise, so
// the effect's cost can be read against the bare arithmetic and against moving the data. The three
// share one generated input, which each copies from. The biquad takes its coefficients from an
// effect object set up with the same cutoff and rate, so both filters do the same maths. Samples
// lie channel after channel: 4096 of the first, then 4096 of the second.
constexpr uint32_t k_ulFrames = 4096;
constexpr uint32_t k_ulChannels = 2;

// Filled once from a fixed seed, so each run filters the same noise. Callers copy it, because the
// filters need a buffer they can write.
const std::vector<float>& Input() {
    static const std::vector<float> s_a = [] {
        std::vector<float> a(k_ulFrames * k_ulChannels);
        std::mt19937 rng(17);
        std::uniform_real_distribution<float> d(-0.5f, 0.5f);
        for (auto& f : a) f = d(rng);
        return a;
    }();
    return s_a;
}

void BM_BombEffect(benchmark::State& state) {
    BombEffect e;
    const float fCutoff = 1000.0f;
    e.SetParameter(0, SND_k_ulEffectValueFloat, &fCutoff);
    std::vector<float> buf = Input();
    for (auto _ : state) {
        // The block is rebuilt for each pass, so nothing written into its fields carries over to
        // the next.
        SND_tdstEffectBlock b{0, uint8_t(k_ulChannels), 48000, k_ulFrames, buf.data()};
        e.Process(&b);
        benchmark::DoNotOptimize(buf.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * k_ulFrames * k_ulChannels);
}

// The textbook direct-form biquad with the same coefficients.
void BM_ScalarBiquad(benchmark::State& state) {
    BombEffect e;
    const float fCutoff = 1000.0f;
    e.SetParameter(0, SND_k_ulEffectValueFloat, &fCutoff);
    // Prepare works out the coefficients for 48 kHz from the cutoff set above; they are copied to
    // locals for the loop.
    const auto* s = static_cast<const UserEffects::tdstButterworthState*>(e.Prepare(48000));
    const float a0 = s->a0, a1 = s->a1, a2 = s->a2, c1 = s->c1, c2 = s->c2;
    // Each channel has its own history, kept across iterations, so the block is filtered as one
    // continuing stream.
    float x1[k_ulChannels] = {}, x2[k_ulChannels] = {}, y1[k_ulChannels] = {}, y2[k_ulChannels] = {};
    std::vector<float> buf = Input();
    for (auto _ : state) {
        for (uint32_t c = 0; c < k_ulChannels; ++c) {
            float* p = buf.data() + c * k_ulFrames;
            for (uint32_t i = 0; i < k_ulFrames; ++i) {
                const float x = p[i];
                // The feedback terms are added, so c1 and c2 already carry their sign.
                const float y = a0 * x + a1 * x1[c] + a2 * x2[c] + c1 * y1[c] + c2 * y2[c];
                // The older slot takes its value before the newer one is overwritten; the other
                // way round, both would hold the current sample.
                x2[c] = x1[c];
                x1[c] = x;
                y2[c] = y1[c];
                y1[c] = y;
                p[i] = y;
            }
        }
        benchmark::DoNotOptimize(buf.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * k_ulFrames * k_ulChannels);
}

void BM_Memcpy_Block(benchmark::State& state) {
    const std::vector<float>& in = Input();
    std::vector<float> buf(in.size());
    for (auto _ : state) {
        std::memcpy(buf.data(), in.data(), in.size() * sizeof(float));
        benchmark::DoNotOptimize(buf.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * k_ulFrames * k_ulChannels);
}

BENCHMARK(BM_BombEffect);
BENCHMARK(BM_ScalarBiquad);
BENCHMARK(BM_Memcpy_Block);

}  // namespace

int main(int argc, char** argv) {
    return RunBenchmarksWithRatios(argc, argv, {
        {"low-pass effect, stereo 4096 frames (scalar biquad)", "BM_BombEffect", "BM_ScalarBiquad"},
        {"low-pass effect, stereo 4096 frames (memcpy)", "BM_BombEffect", "BM_Memcpy_Block"},
    });
}
