// Voices through their paths: N one-shot sample voices mixed into a master
// mixer, one 10 ms block (441 frames at 44.1 kHz) per iteration, as a share
// of the 10 ms of real time the block stands for and against the same number
// of bare tool chains fed by the same sources (what the paths add).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <vector>

#include "bench/kit/RatioReporter.h"
#include "sound/core/SNDcore.h"
#include "sound/dsp/SNDdsp.h"
#include "sound/dsp/SNDsources.h"
#include "sound/voices/SNDvoicemanager.h"

namespace {

// Measures what a voice costs by pulling 10 ms blocks from one master adder. BvWorld sets up a
// fresh object manager, a stub loader, the sample resources and the adder; each benchmark hangs
// its own voices on that adder and calls pull once per iteration. Paths and bare chains get the
// same resources, volume and pan, so the difference between them is the cost of the path layer.
// The synthesis benchmark uses an empty world and adds its own resource. Voices have to be deleted
// before the world, whose destructor takes down the manager and restores the engine's services.
constexpr SND_tdstAudioFormat kBvOutput = {SND_k_ulKindPcm16, 2, 44100};
constexpr uint32_t kBvBlock = 441;
constexpr uint32_t kBvFrames = 44100 * 4;  // 4 s of mono at 44.1 kHz

// The engine's loader for the bench: the disk header's words become the
// block's and the data word is set.
bool bvLoadResource(const _tdstBlockResourceDisk* pDisk, _tdstBlockResourceMem* pMem, const char*, void*, uint32_t) {
    // The length is that of the disk block, so the memory block must be at least as large.
    std::memcpy(pMem->a_ucBytes, pDisk->a_ucBytes, sizeof pDisk->a_ucBytes);
    SND_fn_vSetBlockWord(pMem, SND_k_ulResourceData, 1);
    return true;
}

// Wraps a body in the record layout LoadHandle is given: 36 header bytes with the type at byte 32,
// then the body.
std::vector<uint8_t> bvRecord(uint32_t type, const std::vector<uint8_t>& body) {
    // Sized once: growing the 36-byte header by an insert trips a false
    // bounds warning of GCC 12 at -O2.
    std::vector<uint8_t> r(36 + body.size(), 0);
    std::memcpy(&r[32], &type, 4);
    // With an empty body the record ends at byte 36, and indexing there would be out of range.
    if (!body.empty()) std::memcpy(&r[36], body.data(), body.size());
    return r;
}

// A world of N sample resources in memory.
struct BvWorld {
    // For each voice the sample data is loaded first, because the resource record stores the index
    // the data received. With n = 0 only the manager, the loader and the master are set up.
    explicit BvWorld(uint32_t n) {
        SND_ObjectManagerBase::DestroyInstance();
        manager = SND_ObjectManagerBase::GetInstance();
        // Kept before the loader is replaced, so the destructor can put the whole table back.
        saved = SND_g_stCoreServices;
        SND_g_stCoreServices.m_pfnLoadResBinarySnd = &bvLoadResource;
        for (uint32_t v = 0; v < n; ++v) {
            std::vector<uint8_t> pcm(size_t(kBvFrames) * 2);
            for (uint32_t i = 0; i < kBvFrames; ++i) {
                // Each voice has its own pitch, 30 Hz above the one before: 220 Hz for voice 0,
                // 280 Hz for voice 2.
                const auto s = static_cast<int16_t>(3000.0 * std::sin(2.0 * M_PI * (220.0 + 30.0 * v) * i / 44100.0));
                std::memcpy(&pcm[size_t(i) * 2], &s, 2);
            }
            const std::vector<uint8_t> data = bvRecord(0x30000000u, pcm);
            handles.push_back(manager->LoadHandle(0x30000100u + v, data.data(), uint32_t(data.size())));
            const uint32_t dataIndex = handles.back().GetIndex();
            // The resource record names its data by a bare index written into a word, so the
            // reference is counted by hand.
            manager->AddReference(dataIndex);
            std::vector<uint8_t> header(128, 0);
            // Offsets are in bytes; memcpy writes the word without alignment or aliasing trouble.
            auto word = [&header](uint32_t at, uint32_t value) { std::memcpy(&header[at], &value, 4); };
            word(0, 0x20000100u + v);
            word(4, 1);
            word(SND_k_ulResourceK1SoftwareMixing, 1);
            word(SND_k_ulResourceK1SampleRate, 44100);
            word(SND_k_ulResourceK1Channels, 1);
            word(68, dataIndex);
            word(88, 88200);
            word(92, uint32_t(pcm.size()));
            word(96, kBvFrames);
            word(SND_k_ulResourceK1Codec, 1);
            word(SND_k_ulResourceK1Kind3D, 7);
            const std::vector<uint8_t> res = bvRecord(0x20000000u, header);
            handles.push_back(manager->LoadHandle(0x20000100u + v, res.data(), uint32_t(res.size())));
            // Indexed by voice, unlike handles, which holds two entries per voice: the data, then
            // the resource.
            resources.emplace_back(handles.back());
        }
        SND_fn_lCreateAdder(&master, kBvOutput);
    }
    // Runs from user to owner: the mixer first, then the resource references, the handles, and the
    // manager they belong to. The services go back last, so the stub loader stays in place
    // throughout.
    ~BvWorld() {
        SND_fn_vDeleteAdder(&master);
        resources.clear();
        for (SNDObjectHandle& h : handles) h.Unload();
        handles.clear();
        SND_ObjectManagerBase::DestroyInstance();
        SND_g_stCoreServices = saved;
    }
    // One block of the master mix.
    void pull() {
        // Asks for 441 frames; out has room for 882 samples because the output is stereo.
        SND_tdstToolRequest rq = {kBvBlock, out};
        uint32_t produced = 0;
        master->Process(&rq, &produced, nullptr);
        benchmark::DoNotOptimize(rq.pvBuffer);
    }

    SND_ObjectManagerBase* manager = nullptr;
    SND_st_CoreServices saved{};
    std::vector<SNDObjectHandle> handles;
    std::vector<SND_tdhToolResource> resources;
    TAdder* master = nullptr;
    int16_t out[kBvBlock * 2] = {};
};

_SoundParam bvParams(uint32_t v) {
    _SoundParam p = {};
    p.rPitch = SND_k_rOne;
    p.rVolume = -12 * 65536;
    // Spreads the voices over the pan range: voice 9 gets 117 and voice 10 wraps to 2.
    // BM_BareChains repeats this formula and the volume, and the two must stay alike for a fair
    // comparison.
    p.ucPan = uint8_t(v * 13 % 128);
    p.ucFlags = SND_k_ucParam2D;
    return p;
}

void BM_VoicePaths(benchmark::State& state) {
    const uint32_t n = uint32_t(state.range(0));
    BvWorld world(n);
    std::vector<OneShotSAMPLEPath*> paths(n, nullptr);
    _tdstSndDataDesc desc;
    for (uint32_t v = 0; v < n; ++v) {
        SND_fn_bGetResourceDataDesc(world.resources[v].GetObjectPtr(), &desc);
        if (OneShotSAMPLEPath::Create(&paths[v], desc, kBvOutput, world.resources[v], bvParams(v),
                                      SND_EffectChainDesc()) != 0) {
            state.SkipWithError("no path");
            return;
        }
        world.master->AddInput(paths[v]->GetOutputTool(0));
    }
    uint32_t blocks = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        world.pull();
        // 300 blocks are 132300 of the 176400 frames, so a voice is rewound with a second to spare
        // and never falls silent during the measurement. The rewind is timed, as it is for the
        // bare chains.
        if (++blocks == 300) {  // 3 s: start again before the samples end
            blocks = 0;
            for (OneShotSAMPLEPath* p : paths) p->SetTime(0);
        }
    }
    // A mean of 0.1 ms per block reads as 1 percent of real time.
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (state.iterations() > 0)
        state.counters["realtime_percent"] = 100.0 * seconds / double(state.iterations()) / 0.010;
    for (OneShotSAMPLEPath*& p : paths) {
        // The delete function takes the address of a CPath pointer, and a pointer to a derived
        // pointer does not convert to that. The copy is what it receives; the entry in paths is
        // not used again.
        CPath* base = p;
        SND_fn_vDeletePath(&base);
    }
}

// The same voices without the path object: a source feeds a tool chain, whose output goes straight
// into the master.
void BM_BareChains(benchmark::State& state) {
    const uint32_t n = uint32_t(state.range(0));
    BvWorld world(n);
    std::vector<SND_ToolChain*> chains(n, nullptr);
    std::vector<CSource*> sources(n, nullptr);
    _tdstSndDataDesc desc;
    for (uint32_t v = 0; v < n; ++v) {
        SND_fn_bGetResourceDataDesc(world.resources[v].GetObjectPtr(), &desc);
        // The source comes first and the chain is tried only if that worked. The chain's input
        // format has to agree with the resource header: mono at 44100 Hz.
        if (CSource::Create(&sources[v], desc, world.resources[v]) != 0 ||
            SND_ToolChain::Create(&chains[v], {SND_k_ulKindPcm16, 1, 44100}, kBvOutput, 1, world.resources[v]) != 0) {
            state.SkipWithError("no chain");
            return;
        }
        chains[v]->ConnectSource(sources[v]);
        // Mirrors bvParams: unit pitch, the same volume, and the pan in the first position byte,
        // with the rest zeroed. It is applied once, before the clock starts.
        _PrivateSoundParam priv = {SND_k_rOne, -12 * 65536, SND_E_POSITION_PAN, {}};
        priv.uPosition.a_ucPan[0] = uint8_t(v * 13 % 128);
        chains[v]->ApplyVolumePan(&priv);
        world.master->AddInput(chains[v]->GetOutputTool());
    }
    uint32_t blocks = 0;
    for (auto _ : state) {
        world.pull();
        if (++blocks == 300) {
            blocks = 0;
            for (SND_ToolChain* c : chains) c->SetPosition(0);
        }
    }
    // The chain goes before the source it is connected to.
    for (uint32_t v = 0; v < n; ++v) {
        SND_fn_vDeleteToolChain(&chains[v]);
        CSource::Release(&sources[v]);
    }
}

// One synthesis voice: an impact on a body of eight modes with its noise
// burst, struck again every half second, through its path into the master
// mixer, one block per iteration.
void BM_ImpactSynthVoice(benchmark::State& state) {
    // No sample voices here; the world supplies just the manager and the master mixer.
    BvWorld world(0);
    std::vector<uint8_t> header(128, 0);
    auto word = [&header](uint32_t at, uint32_t value) { std::memcpy(&header[at], &value, 4); };
    // Stores the bit pattern of the float, not its value converted to an integer.
    auto real = [&word](uint32_t at, float value) {
        uint32_t w;
        std::memcpy(&w, &value, 4);
        word(at, w);
    };
    // Eight modes {Hz, gain, decay}, then the noise table: order 2 and its two coefficients.
    std::vector<float> data;
    // The first mode is {470.8, 1, -6} and the eighth {3766.4, 0.125, -20}.
    for (int m = 0; m < 8; ++m) data.insert(data.end(), {440.0f * (m + 1) * 1.07f, 1.0f / (m + 1), -6.0f - 2.0f * m});
    // 24 floats put the noise table at byte 96; with its order word and two coefficients the
    // payload comes to 108 bytes.
    const uint32_t noiseAt = uint32_t(data.size() * 4);
    std::vector<uint8_t> bytes(data.size() * 4 + 12);
    std::memcpy(bytes.data(), data.data(), data.size() * 4);
    const uint32_t order = 2;
    const float coefficients[2] = {0.5f, -0.25f};
    std::memcpy(&bytes[noiseAt], &order, 4);
    std::memcpy(&bytes[noiseAt + 4], coefficients, 8);
    word(0, 0x20000900u);
    word(4, 9);
    word(SND_k_ulResourceK9ImpactNoise, 1);
    real(SND_k_ulResourceK9MaxSpeed, 10.0f);
    real(SND_k_ulResourceK9ResonatorGain, 0.5f);
    real(SND_k_ulResourceK9Damping, 0.002f);
    real(SND_k_ulResourceK9NoiseLevel, -12.0f);
    real(SND_k_ulResourceK9NoiseDecay, -40.0f);
    real(SND_k_ulResourceK9NoiseGain, 0.5f);
    word(SND_k_ulResourceK9Channels, 1);
    word(SND_k_ulResourceK9SampleRate, 44100);
    word(SND_k_ulResourceK9Modes, 0);
    word(SND_k_ulResourceK9ModeCount, 8);
    word(SND_k_ulResourceK9NoiseTable, noiseAt);
    // The payload follows the 128 header bytes. The mode and noise offsets written above, 0 and
    // 96, count from the start of this payload.
    header.insert(header.end(), bytes.begin(), bytes.end());
    const std::vector<uint8_t> res = bvRecord(0x20000000u, header);
    // Handing the handle to the world lets its destructor unload it. hSynth is declared after
    // world, so it is released before the manager goes.
    world.handles.push_back(world.manager->LoadHandle(0x20000900u, res.data(), uint32_t(res.size())));
    const SND_tdhToolResource hSynth(world.handles.back());
    SynthPath* path = nullptr;
    if (SynthPath::Create(&path, kBvOutput, hSynth, bvParams(0), SND_EffectChainDesc()) != 0) {
        state.SkipWithError("no synthesis path");
        return;
    }
    world.master->AddInput(path->GetOutputTool(0));
    uint32_t blocks = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        // The post-increment makes the first block strike, then blocks 50, 100 and so on. The
        // strike is inside the timed loop, so its cost is spread over the mean.
        if (blocks++ % 50 == 0) path->Impact({0, -2, 8.0f});
        world.pull();
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (state.iterations() > 0)
        state.counters["realtime_percent"] = 100.0 * seconds / double(state.iterations()) / 0.010;
    CPath* base = path;
    SND_fn_vDeletePath(&base);
}

// The real time a block stands for: 10 ms an iteration, as the peer of the
// synthesis voice.
void BM_BlockOfRealTime(benchmark::State& state) {
    // Reports exactly 10 ms without doing any work, so the ratio against it is the share of real
    // time.
    for (auto _ : state) state.SetIterationTime(0.010);
}

BENCHMARK(BM_VoicePaths)->Arg(1)->Arg(8)->Arg(32);
BENCHMARK(BM_ImpactSynthVoice);
// Manual time makes SetIterationTime count, and together with the fixed count it extends the name
// that main looks up.
BENCHMARK(BM_BlockOfRealTime)->UseManualTime()->Iterations(20);
BENCHMARK(BM_BareChains)->Arg(1)->Arg(8)->Arg(32);

}  // namespace

int main(int argc, char** argv) {
    return RunBenchmarksWithRatios(argc, argv, {
        {"1 sample voice through its path (bare chain)", "BM_VoicePaths/1", "BM_BareChains/1"},
        {"8 sample voices through their paths (bare chains)", "BM_VoicePaths/8", "BM_BareChains/8"},
        {"32 sample voices through their paths (bare chains)", "BM_VoicePaths/32", "BM_BareChains/32"},
        {"1 impact synthesis voice per block (real time)", "BM_ImpactSynthVoice", "BM_BlockOfRealTime/iterations:20/manual_time"},
    });
}
