// The mixer tick: N looping tone voices through the master mixer and the
// master pitch shifter into the device buffer, one tick of 10 ms of device
// time each, against memcpy of the same bytes (the copy alone) and as the
// share of the 10 ms period the thread has for it. A hardware stream's feed
// of one 10 ms chunk from its tool into its ring buffer, against memcpy of
// the same bytes. The voice list's frame for 256 entries (each entry's
// update re-placing it by importance, then the pass that decides which
// sound) against std::sort of the same 256 keys.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <tuple>
#include <cstring>
#include <memory>
#include <vector>

#include "bench/kit/RatioReporter.h"
#include "platform/dsound/dsound_testing.h"
#include "platform/window/window_testing.h"
#include "sound/dsp/SNDdsp.h"
#include "sound/core/SNDcore.h"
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

// The device's cursors move one chunk per feed, so that each feed writes
// one chunk, as in steady play.
void BM_HardwareStreamFeed(benchmark::State& state) {
    window_testing::Reset();
    window_testing::SetMessageBoxPrinting(false);
    dsound_testing::Reset();
    HWND window = window_testing::CreatePlainWindow("Bench", "Sound", 0, 0, 0, 64, 48);
    ZEZidar3E* renderer = nullptr;
    if (SND_fn_lCreateDSRenderer(k_stBenchFormat, window, &renderer, false) != 0) {
        state.SkipWithError("no renderer");
        return;
    }
    BenchTone tone(440.0);
    _tdstBlockResourceMem resource{};
    SND_fn_vSetBlockWord(&resource, SND_k_ulResourceKind, 1);
    SND_fn_vSetBlockWord(&resource, SND_k_ulResourceK1Kind3D, 7);
    _SoundParam params{};
    params.rPitch = 0x10000;
    params.ucPan = 64;
    params.ucFlags = SND_k_ucParam2D;
    const uintptr_t handle = renderer->CreateHardwareStream(&tone, &resource, 0, 0, &params, 0);
    CHWStreamToolPC* stream = renderer->FindHardwareStream(handle);
    if (!stream) {
        state.SkipWithError("no stream");
        SND_fn_vStopDSRenderer(&renderer);
        return;
    }
    renderer->UpdateFrame();
    IDirectSoundBuffer* buffer = stream->GetBuffer()->m_pBuffer8;
    const uint32_t ring = stream->GetRingBytes();
    uint32_t cursor = 0;
    for (auto _ : state) {
        cursor = (cursor + k_ulTickBytes) % ring;
        dsound_testing::PinCursors(buffer, (cursor + ring - k_ulTickBytes) % ring, cursor);
        renderer->FeedHardwareStreams(SND_k_lHWStreamPlaying);
    }
    renderer->DestroyHardwareStream(handle);
    SND_fn_vStopDSRenderer(&renderer);
    dsound_testing::Reset();
    window_testing::Reset();
}

// Voices that always live; the list's frame only decides which sound.
int32_t benchVlistCreate(uintptr_t owner, uint32_t*, const _SoundParam*, int32_t, uint32_t,
                         const SND_EffectChainDesc*) {
    return static_cast<int32_t>(owner);
}
void benchVlistRelease(int32_t, uintptr_t, uint32_t) {}
int32_t benchVlistUpdate(int32_t, uintptr_t, const _SoundParam*, const SND_EffectChainDesc*) { return 1; }
void benchVlistVoid(int32_t, uintptr_t) {}
float benchVlistPosition(int32_t, uintptr_t) { return 0.0f; }
int32_t benchVlistIsPlaying(int32_t, uintptr_t) { return 1; }
int32_t benchVlistKeep(uintptr_t, uint32_t*) { return 1; }

constexpr int k_iVlistEntries = 256;

// Priorities spread over 16 values; every frame a different eighth of the
// entries turns from heard (2D, 0 dB) to unheard (3D without microphone,
// -96 dB) and back, so the order really changes.
int32_t benchVlistPriority(int i) { return (i * 7) % 16; }
bool benchVlistHeard(int i, int frame) { return ((i + frame) & 7) != 0; }

void BM_VoiceListFrame(benchmark::State& state) {
    static const SND_tdstVoiceListCallbacks callbacks = {benchVlistCreate,   benchVlistRelease, benchVlistUpdate,
                                                         benchVlistVoid,     benchVlistVoid,    benchVlistPosition,
                                                         benchVlistIsPlaying, benchVlistKeep,   nullptr};
    SND_fn_lResetMicros();
    SND_VoiceList list;
    list.InitSingleGroup(&callbacks, 64);
    std::vector<SND_VoiceListEntry*> entries;
    _SoundParam heard{};
    heard.ucFlags = 1;
    _SoundParam unheard{};
    for (int i = 0; i < k_iVlistEntries; ++i)
        entries.push_back(list.Add(0, static_cast<uintptr_t>(i), 1, &heard, benchVlistPriority(i), 0, nullptr));
    int frame = 0;
    for (auto _ : state) {
        ++frame;
        for (int i = 0; i < k_iVlistEntries; ++i)
            list.Update(entries[static_cast<size_t>(i)], benchVlistHeard(i, frame) ? &heard : &unheard, nullptr);
        list.FrameUpdate();
        benchmark::DoNotOptimize(list.GetEntries().front());
    }
    list.Clear();
}

void BM_SortVoiceKeys(benchmark::State& state) {
    // (priority, level, age), the list's order, highest first.
    using Key = std::tuple<int32_t, int32_t, int32_t>;
    std::vector<Key> keys(k_iVlistEntries);
    int frame = 0;
    for (auto _ : state) {
        ++frame;
        for (int i = 0; i < k_iVlistEntries; ++i)
            keys[static_cast<size_t>(i)] = {benchVlistPriority(i), benchVlistHeard(i, frame) ? 0 : -96 * 65536, i};
        std::sort(keys.begin(), keys.end(), std::greater<Key>());
        benchmark::DoNotOptimize(keys.data());
    }
}

BENCHMARK(BM_MixerTick)->Arg(1)->Arg(8)->Arg(32);
BENCHMARK(BM_Memcpy_Tick);
BENCHMARK(BM_HardwareStreamFeed);
BENCHMARK(BM_VoiceListFrame);
BENCHMARK(BM_SortVoiceKeys);

}  // namespace

int main(int argc, char** argv) {
    return RunBenchmarksWithRatios(argc, argv, {
        {"mixer tick, 1 voice (memcpy)", "BM_MixerTick/1", "BM_Memcpy_Tick"},
        {"mixer tick, 8 voices (memcpy)", "BM_MixerTick/8", "BM_Memcpy_Tick"},
        {"mixer tick, 32 voices (memcpy)", "BM_MixerTick/32", "BM_Memcpy_Tick"},
        {"hardware stream feed (memcpy)", "BM_HardwareStreamFeed", "BM_Memcpy_Tick"},
        {"voice list frame, 256 entries (std::sort)", "BM_VoiceListFrame", "BM_SortVoiceKeys"},
    });
}
