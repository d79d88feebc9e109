// The per-frame request update: SND_fn_vUpdateSoundObjects over 256 voice
// requests on 64 objects of a positional type (four adjacent requests per
// object, so one parameter computation per object), against copying their
// 256 parameter blocks (the floor the shared scratch block aims at), and the
// whole update as a share of a 60 Hz frame. The requests are paused, so the
// update measures the request layer itself: object checks, positional
// parameters, the per-frame rules and fades, the walk and the block copies.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "bench/kit/RatioReporter.h"
#include "sound/core/SNDcore.h"
#include "sound/events/SND_Engine.h"
#include "sound/include/SNDinclude.h"

namespace {

constexpr uint32_t kBeRequests = 256;
constexpr uint32_t kBeObjects = 64;

std::vector<uint8_t> beRecord(uint32_t type, const std::vector<uint8_t>& body) {
    std::vector<uint8_t> r(36, 0);
    std::memcpy(&r[32], &type, 4);
    r.insert(r.end(), body.begin(), body.end());
    return r;
}

struct BeObject {
    _SND_tdstVectorFloat position;
};
void bePosition(SND_tdhSoundObject h, _SND_tdstVectorFloat* p) { *p = reinterpret_cast<BeObject*>(h)->position; }

// The engine's tables with one positional play event and 256 of its
// requests listed on 64 objects.
struct BeWorld {
    BeWorld() {
        SND_ObjectManagerBase::DestroyInstance();
        manager = SND_ObjectManagerBase::GetInstance();
        SND_fn_vInitTimer();
        SND_fn_vInitSoundObjectTypes();
        SND_fn_vInitMicros();
        SND_fn_vInitRequests();
        SND_fn_pAddMicro();
        SND_tdstSoundObjectTypeCallbacks cb = {};
        cb.pfn_vGetPosition = bePosition;
        type = SND_fn_lAddSoundObjectType(&cb, nullptr);
        std::vector<uint8_t> block(100, 0);
        auto word = [&block](uint32_t at, uint32_t value) { std::memcpy(&block[at], &value, 4); };
        word(0, 0x10000001u);
        word(4, 1);
        word(8, 0xFFFFFFFFu);
        word(16, 0x10000);  // pitch factor 1.0
        for (uint32_t at = 28; at <= 40; at += 4) word(at, 0xC0000000u);  // no roll-off of its own (-2.0)
        word(52, 1);  // positional
        word(64, 1);
        word(72, 1);
        const std::vector<uint8_t> rec = beRecord(0x10000000u, block);
        handle = manager->LoadHandle(0x10000001u, rec.data(), uint32_t(rec.size()));
        const SND_tdhEventRef event(handle.GetIndex());
        objects.resize(kBeObjects);
        for (uint32_t i = 0; i < kBeRequests; ++i) {
            BeObject& o = objects[i % kBeObjects];
            o.position = {float(i % kBeObjects), 1.0f, 2.0f};
            SND_tdstSoundRequest* r =
                SND_fn_pstNewSoundRequest(-1, reinterpret_cast<SND_tdhSoundObject>(&o), type, event);
            r->lPauseCount = 1;
            SND_fn_vInsertSoundRequest(r);
        }
    }
    ~BeWorld() {
        SND_fn_vDesInitRequests();
        SND_fn_vKillAllMicros();
        SND_fn_vDesInitSoundObjectTypes();
        handle.Unload();
        handle = SNDObjectHandle();
        SND_ObjectManagerBase::DestroyInstance();
    }
    SND_ObjectManagerBase* manager = nullptr;
    SNDObjectHandle handle;
    std::vector<BeObject> objects;
    int32_t type = -1;
};

void BM_UpdateSoundObjects(benchmark::State& state) {
    BeWorld world;
    if (SND_fn_pGetRequestList()->ulCount != kBeRequests) {
        state.SkipWithError("requests not listed");
        return;
    }
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) SND_fn_vUpdateSoundObjects();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (state.iterations() > 0)
        state.counters["frame_percent"] = 100.0 * seconds / double(state.iterations()) / (1.0 / 60.0);
    if (SND_fn_pGetRequestList()->ulCount != kBeRequests) state.SkipWithError("requests ended");
}

void BM_CopyParamBlocks(benchmark::State& state) {
    std::vector<_SoundParam> blocks(kBeRequests);
    _SoundParam scratch{};
    for (auto _ : state) {
        for (_SoundParam& b : blocks) {
            scratch = b;
            benchmark::DoNotOptimize(&scratch);
            b = scratch;
            benchmark::ClobberMemory();
        }
    }
}

// A 60 Hz frame, the peer of the update's share.
void BM_Frame60Hz(benchmark::State& state) {
    for (auto _ : state) state.SetIterationTime(1.0 / 60.0);
}

BENCHMARK(BM_UpdateSoundObjects);
BENCHMARK(BM_CopyParamBlocks);
BENCHMARK(BM_Frame60Hz)->UseManualTime()->Iterations(20);

}  // namespace

int main(int argc, char** argv) {
    return RunBenchmarksWithRatios(argc, argv,
                                   {{"request update/copying 256 parameter blocks", "BM_UpdateSoundObjects",
                                     "BM_CopyParamBlocks"},
                                    {"request update/60 Hz frame", "BM_UpdateSoundObjects",
                                     "BM_Frame60Hz/iterations:20/manual_time"}});
}
