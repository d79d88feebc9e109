// The sound layer's mix-down against memcpy of the same source bytes: 64
// looping buffers at mixed rates, volumes and pans through 10 s of device
// time, and one buffer at the device's rate and unity gain.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench/kit/RatioReporter.h"
#include "platform/dsound/dsound_testing.h"
#include "platform/kernel/kernel_testing.h"

namespace {

// Measures how long the sound layer takes to mix looping buffers, with memcpy of the same number
// of source bytes as the yardstick. A Scene builds a device and its playing buffers from a list of
// Voice records, and each step moves a fake clock forward by this many seconds and has the device
// mix that span. TotalSourceBytes turns the same list into a byte count, which sizes the memcpy
// and feeds the throughput of both sides. Scenes switch global test settings on when built and put
// them back when destroyed.
constexpr double kSeconds = 10.0;

struct Voice {
    DWORD rate;
    WORD channels;
    LONG volume;
    LONG pan;
};

// Spreads the settings by index, the same way on each call. Voice 0 is 44100 Hz mono at volume 0
// and pan -10000; voice 1 is 22050 Hz stereo at -97 and -9689. The remainder of a negative number
// is not positive in C++, so volumes stay within -2999 to 0; voice 31 gives -3007 % 3000 = -7.
std::vector<Voice> Voices(int count) {
    static const DWORD rates[] = {44100, 22050, 11025, 32000, 48000};
    std::vector<Voice> voices;
    for (int i = 0; i < count; ++i)
        voices.push_back(
            Voice{rates[i % 5], static_cast<WORD>(1 + i % 2), -(i * 97) % 3000, (i * 311) % 20001 - 10000});
    return voices;
}

// Counts the bytes played, not the bytes stored: the buffers loop, so 10 s of 44100 Hz mono 16-bit
// sound is 441000 * 2 = 882000 bytes although its buffer holds only 200 ms.
size_t TotalSourceBytes(const std::vector<Voice>& voices) {
    size_t total = 0;
    for (const Voice& v : voices) total += static_cast<size_t>(v.rate * kSeconds) * v.channels * 2;
    return total;
}

// A device with its buffers playing on the fake clock; each step mixes 10 s.
class Scene {
public:
    explicit Scene(const std::vector<Voice>& voices) {
        kernel_testing::UseFakeClock(true);
        dsound_testing::DeviceProfile profile;
        // One second more than a step advances, so the kept span covers a whole step.
        profile.mixKeepSeconds = kSeconds + 1;
        dsound_testing::SetDeviceProfile(profile);
        DirectSoundCreate8(nullptr, &device_, nullptr);
        for (const Voice& v : voices) {
            const WORD align = static_cast<WORD>(v.channels * 2);
            WAVEFORMATEX format{WAVE_FORMAT_PCM, v.channels, v.rate, v.rate * align, align, 16, 0};
            // For 44100 Hz stereo this is 44100 * 4 / 5 = 35280 bytes. The rates used here divide
            // by 5, so the buffer holds whole sample frames and loops without splitting one.
            const DWORD bytes = v.rate * align / 5;  // 200 ms
            const DWORD flags = DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPAN | DSBCAPS_LOCSOFTWARE;
            DSBUFFERDESC desc{sizeof(DSBUFFERDESC), flags, bytes, 0, &format, GUID_NULL};
            IDirectSoundBuffer* buffer = nullptr;
            device_->CreateSoundBuffer(&desc, &buffer, nullptr);
            void* p1 = nullptr;
            void* p2 = nullptr;
            DWORD n1 = 0, n2 = 0;
            buffer->Lock(0, bytes, &p1, &n1, &p2, &n2, 0);
            // The lock starts at 0 and spans the whole buffer, so it does not wrap and the first
            // region holds everything. The pattern keeps the buffer from being silent.
            for (DWORD i = 0; i < n1; ++i) static_cast<BYTE*>(p1)[i] = static_cast<BYTE>(i * 37);
            buffer->Unlock(p1, n1, p2, n2);
            buffer->SetVolume(v.volume);
            buffer->SetPan(v.pan);
            buffer->Play(0, 0, DSBPLAY_LOOPING);
            buffers_.push_back(buffer);
        }
        sourceBytes_ = TotalSourceBytes(voices);
    }
    ~Scene() {
        // The buffers go before the device that made them, and the global profile and clock are
        // put back last, once nothing plays on them.
        for (IDirectSoundBuffer* b : buffers_) b->Release();
        device_->Release();
        dsound_testing::Reset();
        kernel_testing::UseFakeClock(false);
    }
    void Step() {
        // Only this call moves the fake clock, so a step mixes the same span however long the
        // mixing really takes.
        kernel_testing::AdvanceClock(kSeconds);
        dsound_testing::ClearMix(device_);  // mixes the 10 s, then drops them
    }
    size_t SourceBytes() const { return sourceBytes_; }

private:
    IDirectSound8* device_ = nullptr;
    std::vector<IDirectSoundBuffer*> buffers_;
    size_t sourceBytes_ = 0;
};

void Mix(benchmark::State& state, int count) {
    // Built before the timed loop, so creating and filling the buffers is not measured.
    Scene scene(Voices(count));
    for (auto _ : state) scene.Step();
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(scene.SourceBytes()));
}

void Copy(benchmark::State& state, size_t total) {
    // Both vectors are written here, so their pages are already touched when timing starts.
    std::vector<BYTE> from(total, 1), to(total);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), total);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(total));
}

void BM_Mix64_Ours(benchmark::State& state) { Mix(state, 64); }
void BM_Mix64_Memcpy(benchmark::State& state) { Copy(state, TotalSourceBytes(Voices(64))); }

// In DirectSound, volume 0 means no attenuation and pan 0 is the centre.
const std::vector<Voice> kOne = {Voice{44100, 2, 0, 0}};

void BM_MixOne_Ours(benchmark::State& state) {
    Scene scene(kOne);
    for (auto _ : state) scene.Step();
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(scene.SourceBytes()));
}
void BM_MixOne_Memcpy(benchmark::State& state) { Copy(state, TotalSourceBytes(kOne)); }

BENCHMARK(BM_Mix64_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Mix64_Memcpy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MixOne_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MixOne_Memcpy)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return RunBenchmarksWithRatios(argc, argv, {
        {"mix of 64 looping buffers through 10 s (memcpy of their bytes)", "BM_Mix64_Ours", "BM_Mix64_Memcpy"},
        {"one buffer at the device rate through 10 s (memcpy)", "BM_MixOne_Ours", "BM_MixOne_Memcpy"},
    });
}
