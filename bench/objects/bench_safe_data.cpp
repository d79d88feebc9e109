// The safe-data snapshot of a frame with 1,000 visible objects, each with a
// visual and an effect set: the reset, the store and the end of Draw,
// as bytes stored per second, against a memcpy of the same bytes from the
// same records; the pair prints its time ratio (ours / peer).
#include <benchmark/benchmark.h>

#include "bench/kit/RatioReporter.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <vector>

#include "engine/rendering/graphics/GFX_Effects.h"
#include "engine/rendering/graphics/GFX.h"
#include "engine/game/objects/OBJ.h"
#include "engine/game/objects/OBJ_Components.h"
#include "engine/foundation/records/world/WOR_Record.h"

namespace {

// Times two ways of copying one prepared scene. BsdFrame builds the records, links each object to
// its own parts and lists the objects in a zeroed world. BsdStoredBytes runs one real snapshot
// ahead of each timed loop, and its result is the byte count behind both rates, so the rates
// differ by time alone. The SAF_ calls share the global SAF_g_pstBuffer: SAF_fn_vCreateBuffer has
// to come first and SAF_fn_vDestroyBuffer after the last read of it.
constexpr uint32_t kBsdObjects = 1000;

struct BsdObject {
    OBJ_cl_GameObject o{};
    MATH_st_Matrix matrix = MATH_g_stIdentityMatrix;
    OBJ_st_BoundingVolume volume{};
    GFX_st_Visual visual{};
    OBJ_st_Extended extended{};
    GFX_st_EffectSet set{};
};

struct BsdFrame {
    // The world is plain zeroed memory whose constructor never runs, so fields not set below read
    // as zero, such as the start of the visuals section. For the same reason the destructor calls
    // free, not delete.
    BsdFrame() : world(static_cast<WOR_cl_World*>(std::calloc(1, sizeof(WOR_cl_World)))) {
        for (uint32_t i = 0; i < kBsdObjects; ++i) {
            // A deque leaves its elements in place while it grows at the end, so the pointers into
            // s taken below stay valid. A vector would move the records and leave those pointers
            // dangling.
            BsdObject& s = objects.emplace_back();
            s.o.m_ulIdentity = OBJ_k_Id_Position | OBJ_k_Id_Matrix | OBJ_k_Id_WorldBox | OBJ_k_Id_Visual |
                               OBJ_k_Id_Extended | OBJ_k_Id_EffectSet;
            s.o.m_ulSafeDataEntry = SAF_k_NoEntry;
            s.matrix.T = {float(i), 0.0f, 0.0f};
            s.o.m_pvTransform = &s.matrix;
            s.o.m_pstBoundingVolume = &s.volume;
            s.o.m_pstVisual = &s.visual;
            s.o.m_pstExtended = &s.extended;
            s.extended.pstEffectSet = &s.set;
            s.visual.m_pvTransform = &s.matrix;
            section.push_back(&s.o);
        }
        // Every object is in section 0 (visuals) and section 1 (effect sets).
        section.insert(section.end(), section.begin(), section.end());
        // Taken after the list's last growth, because a later reallocation would leave ppoBlock
        // pointing at freed storage.
        world->m_stVisibleBuckets.ppoBlock = section.data();
        world->m_stVisibleBuckets.aulCount[WOR_k_VisVisuals] = kBsdObjects;
        world->m_stVisibleBuckets.aulStart[WOR_k_VisEffects] = kBsdObjects;
        world->m_stVisibleBuckets.aulCount[WOR_k_VisEffects] = kBsdObjects;
    }
    ~BsdFrame() { std::free(world); }
    // A copy would free the same world twice, and its object pointers would still lead into the
    // source frame.
    BsdFrame(const BsdFrame&) = delete;
    BsdFrame& operator=(const BsdFrame&) = delete;

    WOR_cl_World* world;
    std::deque<BsdObject> objects;
    std::vector<OBJ_cl_GameObject*> section;
};

// The bytes one snapshot of the frame takes.
uint32_t BsdStoredBytes(BsdFrame& frame) {
    SAF_fn_vResetBuffer();
    SAF_fn_vStoreSafeData(frame.world);
    // The mask keeps the offset bits of the packed word, which after the store give the bytes
    // used.
    const uint32_t bytes = SAF_g_pstBuffer->stArena.m_ulPacked & SAF_k_EntryOffsetMask;
    SAF_fn_vEndDraw();
    return bytes;
}

void BM_SafeData_Store(benchmark::State& state) {
    SAF_fn_vCreateBuffer();
    BsdFrame frame;
    const uint32_t bytes = BsdStoredBytes(frame);
    for (auto _ : state) {
        SAF_fn_vResetBuffer();
        SAF_g_lThreadReadsSafeData = -1;
        SAF_fn_vStoreSafeData(frame.world);
        SAF_g_lThreadReadsSafeData = 0;
        benchmark::ClobberMemory();
        SAF_fn_vEndDraw();
    }
    // Sees the count of the last pass only, and must run before the buffer is destroyed.
    if (SAF_g_pstBuffer->stObjects.ulCount != kBsdObjects) state.SkipWithError("not every object was stored");
    SAF_fn_vDestroyBuffer();
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes);
}

// The same bytes copied record by record, without choosing or redirecting.
void BM_SafeData_Memcpy(benchmark::State& state) {
    SAF_fn_vCreateBuffer();
    BsdFrame frame;
    const uint32_t bytes = BsdStoredBytes(frame);
    // The buffer was needed only to measure the size; the timed copies go to the local arena.
    SAF_fn_vDestroyBuffer();
    std::vector<uint8_t> arena(bytes + 64 * 1024);
    for (auto _ : state) {
        uint8_t* at = arena.data();
        for (const BsdObject& s : frame.objects) {
            std::memcpy(at, &s.matrix, sizeof(s.matrix));
            at += sizeof(SAF_st_Entry);
            std::memcpy(at, &s.visual, sizeof(s.visual));
            at += sizeof(s.visual);
            std::memcpy(at, &s.set, sizeof(s.set));
            at += sizeof(s.set);
        }
        std::memcpy(at, frame.world, sizeof(WOR_cl_World));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes);
}

BENCHMARK(BM_SafeData_Store)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SafeData_Memcpy)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    return RunBenchmarksWithRatios(argc, argv, {
        {"snapshot of 1,000 visible objects with visuals and effect sets (memcpy)", "BM_SafeData_Store",
         "BM_SafeData_Memcpy"},
    });
}
