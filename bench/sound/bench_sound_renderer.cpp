// The mixer tick: N looping tone voices through the master mixer and the
// master pitch shifter into the device buffer, one tick of 10 ms of device
// time each, against memcpy of the same bytes (the copy alone) and as the
// share of the 10 ms period the thread has for it.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "bench/kit/RatioReporter.h"
#include "platform/dsound/dsound_testing.h"
#include "platform/window/window_testing.h"
#include "sound/dsp/SNDadder.h"
#include "sound/dsp/SNDpitch.h"
#include "sound/renderer/SNDdsrenderer.h"

namespace {

constexpr SND_tdstAudioFormat k_stBenchFormat = {SND_k_ulKindPcm16, 2, 44100};
constexpr uint32_t k_ulTickBytes = 1764;  // 10 ms of 44.1 kHz stereo

class BenchTone : public CTool {
public:
    explicit BenchTone(double frequency) {
        m_stFormat = k_stBenchFormat;
        m_samples.resize(44100);
        for (size_t i = 0; i < m_samples.size(); ++i)
            m_samples[i] = static_cast<int16_t>(3000.0 * std::sin(2.0 * 3.14159265358979 * frequency * i / 44100.0));
    }
    int32_t AddInput(CTool*) override { return -1; }
    int32_t ModifyInput(CTool*, int32_t) override { return 0; }
    int32_t RemoveInput(int32_t) override { return 0; }
    bool IsInputFormatValid(const SND_tdstAudioFormat&) override { return false; }
    int32_t Process(SND_tdstToolRequest* r, uint32_t* produced, CTool*) override {
        int16_t* out = static_cast<int16_t*>(r->pvBuffer);
        for (uint32_t i = 0; i < r->ulCount; ++i) {
            out[2 * i] = out[2 * i + 1] = m_samples[m_at];
            m_at = (m_at + 1) % m_samples.size();
        }
        *produced = r->ulCount;
        return C_OK;
    }

private:
    std::vector<int16_t> m_samples;
    size_t m_at = 0;
};

void BM_MixerTick(benchmark::State& state) {
    window_testing::Reset();
    window_testing::SetMessageBoxPrinting(false);
    dsound_testing::Reset();
    HWND window = window_testing::CreatePlainWindow("Bench", "Sound", 0, 0, 0, 64, 48);
    ZEZidar3E* renderer = nullptr;
    if (SND_fn_lCreateDSRenderer(k_stBenchFormat, window, &renderer, false) != 0) {
        state.SkipWithError("no renderer");
        return;
    }
    TAdder* adder = nullptr;
    TPitchShifter* pitch = nullptr;
    SND_fn_lCreateAdder(&adder, k_stBenchFormat);
    SND_fn_lCreatePitchShifter(&pitch, k_stBenchFormat);
    std::vector<std::unique_ptr<BenchTone>> tones;
    for (int64_t i = 0; i < state.range(0); ++i) {
        tones.push_back(std::make_unique<BenchTone>(220.0 + 55.0 * static_cast<double>(i)));
        adder->AddInput(tones.back().get());
    }
    pitch->AddInput(adder);
    renderer->AddInput(pitch);
    IDirectSoundBuffer8* buffer = renderer->GetSecondaryBuffer();
    const uint32_t size = renderer->GetMixState().ulSize;
    uint32_t cursor = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        cursor = (cursor + k_ulTickBytes) % size;
        dsound_testing::PinCursors(buffer, (cursor + size - k_ulTickBytes) % size, cursor);
        renderer->MixerTick();
    }
    // Time per tick as a percentage of the 10 ms the thread has for it.
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (state.iterations() > 0)
        state.counters["period_percent"] = 100.0 * seconds / static_cast<double>(state.iterations()) / 0.010;
    renderer->RemoveInput(0);
    SND_fn_vStopDSRenderer(&renderer);
    SND_fn_vDeleteTool(reinterpret_cast<CTool**>(&pitch));
    SND_fn_vDeleteAdder(&adder);
    dsound_testing::Reset();
    window_testing::Reset();
}

void BM_Memcpy_Tick(benchmark::State& state) {
    std::vector<uint8_t> from(k_ulTickBytes), to(k_ulTickBytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size());
        benchmark::ClobberMemory();
    }
}

BENCHMARK(BM_MixerTick)->Arg(1)->Arg(8)->Arg(32);
BENCHMARK(BM_Memcpy_Tick);

}  // namespace

int main(int argc, char** argv) {
    return RunBenchmarksWithRatios(argc, argv, {
        {"mixer tick, 1 voice (memcpy)", "BM_MixerTick/1", "BM_Memcpy_Tick"},
        {"mixer tick, 8 voices (memcpy)", "BM_MixerTick/8", "BM_Memcpy_Tick"},
        {"mixer tick, 32 voices (memcpy)", "BM_MixerTick/32", "BM_Memcpy_Tick"},
    });
}
