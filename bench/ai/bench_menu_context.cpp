// The menu context's two hot paths against plain loops doing the same work:
// the frame's update over 512 entries whose conditions do not hold, against
// calling the same 512 condition functions through a pointer array; and
// adds and removes through the slot pool, against a first fit over a bare
// 2,048-bit map.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <vector>

#include "ai/runtime/AI_MenuContext.h"
#include "bench/kit/RatioReporter.h"
#include "engine/foundation/records/object/OBJ_Records.h"

namespace {

// Conditions that read their owner and answer false for an active object
// without components, no managers and no frame events.
constexpr uint32_t kQuietConditions[] = {7, 9, 10, 12, 14, 18, 22, 24, 25, 115, 118, 121, 125};

struct Fixture {
    OBJ_cl_GameObject owner{};
    MATH_st_Vector position{};
    AI_st_MenuContext* saved = AI_g_pstMenuContext;

    Fixture() {
        owner.m_ulIdentity = OBJ_k_Id_Position | OBJ_k_Id_AIInstance;
        owner.m_pvTransform = &position;
        owner.m_ucRuntimeFlags = OBJ_k_Rt_Active;
        AI_g_pstMenuContext = AI_fn_pNewMenuContext();
        for (uint32_t i = 0; i < AI_k_MenuEntryCount; ++i) {
            AI_fn_vStageMenuInts(int32_t(i), -1, -1, -1, -1, -1);
            const uint32_t condition = kQuietConditions[i % std::size(kQuietConditions)];
            AI_fn_lAddMenuEntry(&owner, 0, 1, condition, 0.0f, 0, 0);
        }
    }
    ~Fixture() {
        AI_fn_vFreeMenuContext(AI_g_pstMenuContext);
        AI_g_pstMenuContext = saved;
    }
};

void BM_MenuUpdate_Ours(benchmark::State& state) {
    Fixture f;
    for (auto _ : state) {
        AI_fn_vUpdateMenuContext();
        benchmark::ClobberMemory();
    }
    if (AI_g_pstMenuContext->m_lEntryCount != int32_t(AI_k_MenuEntryCount)) state.SkipWithError("entries went");
    state.SetItemsProcessed(state.iterations() * AI_k_MenuEntryCount);
}

// The same functions through an array of pointers, each with its entry made
// current (what they read), and nothing else.
void BM_MenuUpdate_PointerLoop(benchmark::State& state) {
    Fixture f;
    AI_st_MenuContext* c = AI_g_pstMenuContext;
    std::vector<AI_tdpfnMenuCondition> functions;
    for (int32_t i = 0; i < c->m_lEntryCount; ++i) functions.push_back(c->m_apfnConditions[c->m_astEntries[i].m_ulCondition]);
    for (auto _ : state) {
        uint32_t held = 0;
        for (int32_t i = int32_t(functions.size()) - 1; i >= 0; --i) {
            c->m_pstCurrentEntry = &c->m_astEntries[i];
            c->m_lCurrentIndex = i;
            held += functions[size_t(i)]() ? 1 : 0;
        }
        benchmark::DoNotOptimize(held);
        benchmark::ClobberMemory();
    }
    c->m_pstCurrentEntry = &c->m_stNoEntry;
    c->m_lCurrentIndex = -1;
    state.SetItemsProcessed(state.iterations() * AI_k_MenuEntryCount);
}

// The pool filled close to its end in runs of 1 to 8 slots; each step frees
// one run below the mark and takes a run of the same size again, which the
// first fit finds.
constexpr uint32_t kSteps = 1000;
struct RunAt {
    uint16_t first;
    uint16_t size;
};

std::vector<RunAt> FillPool(AI_st_MenuContext* c) {
    std::vector<RunAt> runs;
    for (uint32_t size = 1;; size = size % 8 + 1) {
        uint16_t first = 0;
        if (uint32_t(c->m_lHighWater) + size > AI_k_MenuSlotCount - 4) break;
        AI_fn_lAllocMenuContextSlots(c, size, &first);
        runs.push_back({first, uint16_t(size)});
    }
    return runs;
}

void BM_MenuSlots_Ours(benchmark::State& state) {
    Fixture f;
    AI_st_MenuContext* c = AI_g_pstMenuContext;
    AI_fn_vClearMenuEntries(c);
    std::vector<RunAt> runs = FillPool(c);
    // Past the mark's room: every take below goes through the first fit.
    uint16_t spare = 0;
    AI_fn_lAllocMenuContextSlots(c, AI_k_MenuSlotCount - uint32_t(c->m_lHighWater), &spare);
    for (auto _ : state) {
        for (uint32_t s = 0; s < kSteps; ++s) {
            RunAt& r = runs[(s * 7919u) % runs.size()];
            AI_fn_vFreeMenuContextSlots(c, r.first, r.size);
            benchmark::DoNotOptimize(AI_fn_lAllocMenuContextSlots(c, r.size, &r.first));
        }
    }
    state.SetItemsProcessed(state.iterations() * kSteps);
}

// A bare 2,048-bit map with the same first fit, one word at a step.
struct BitMap {
    uint32_t words[AI_k_MenuSlotCount / 32] = {};
    void Set(uint32_t first, uint32_t n, bool on) {
        for (uint32_t i = first; i < first + n; ++i) {
            if (on) words[i / 32] |= 1u << (i % 32);
            else words[i / 32] &= ~(1u << (i % 32));
        }
    }
    bool Take(uint32_t n, uint32_t* first) {
        uint32_t run = 0;
        for (uint32_t i = 0; i < AI_k_MenuSlotCount;) {
            const uint32_t shift = i % 32, span = 32 - shift;
            const uint32_t bits = words[i / 32] >> shift;
            if (bits & 1u) {
                run = 0;
                i += std::min<uint32_t>(uint32_t(std::countr_one(bits)), span);
                continue;
            }
            const uint32_t clear = std::min<uint32_t>(uint32_t(std::countr_zero(bits)), span);
            if (run + clear >= n) {
                *first = i - run;
                Set(*first, n, true);
                return true;
            }
            run += clear;
            i += clear;
        }
        return false;
    }
};

void BM_MenuSlots_FirstFit(benchmark::State& state) {
    Fixture f;
    AI_st_MenuContext* c = AI_g_pstMenuContext;
    AI_fn_vClearMenuEntries(c);
    std::vector<RunAt> runs = FillPool(c);
    BitMap map;
    std::memcpy(map.words, c->m_aulSlotMap, sizeof(map.words));
    map.Set(uint32_t(c->m_lHighWater), AI_k_MenuSlotCount - uint32_t(c->m_lHighWater), true);
    for (auto _ : state) {
        for (uint32_t s = 0; s < kSteps; ++s) {
            RunAt& r = runs[(s * 7919u) % runs.size()];
            map.Set(r.first, r.size, false);
            uint32_t first = 0;
            benchmark::DoNotOptimize(map.Take(r.size, &first));
            r.first = uint16_t(first);
        }
    }
    state.SetItemsProcessed(state.iterations() * kSteps);
}

BENCHMARK(BM_MenuUpdate_Ours);
BENCHMARK(BM_MenuUpdate_PointerLoop);
BENCHMARK(BM_MenuSlots_Ours);
BENCHMARK(BM_MenuSlots_FirstFit);

}  // namespace

int main(int argc, char** argv) {
    return RunBenchmarksWithRatios(argc, argv, {
        {"menu update over 512 entries that do not hold (pointer-array loop)", "BM_MenuUpdate_Ours",
         "BM_MenuUpdate_PointerLoop"},
        {"1,000 menu slot adds and removes (first fit with countr_zero)", "BM_MenuSlots_Ours", "BM_MenuSlots_FirstFit"},
    });
}
