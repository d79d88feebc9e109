// The renderer's render list: lookup, compaction of the entries not drawn
// again (their bone arrays given back, the last entry and twin moved in), the
// drop of all history, and a heap compaction under the list.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/rendering/driver/GDRV.h"
#include "engine/rendering/renderer/GDRV_Renderer.h"
#include "engine/rendering/renderer/detail/GDRV_RenderList.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/memory/MEM_Testing.h"
#include "tests/kit/CompactionKit.h"

namespace {

// Entry i: owner `owner`, keep byte, `bones` bone matrices whose first float
// is 100 x i + b; twin with key i and key2 i + 1.
void AddEntry(GDRV_st_RendererContext* c, const void* owner, uint8_t keep, uint32_t bones) {
    const uint32_t i = c->m_stRenderList.m_ulCount;
    GDRV_st_RenderListEntry* e = BAS_fn_pAppend(&c->m_stRenderList);
    std::memset(static_cast<void*>(e), 0, sizeof *e);
    e->m_ulOwnerId = reinterpret_cast<uintptr_t>(owner);
    e->m_ucKeep = keep;
    e->m_ulVisualValue = i;
    if (bones) {
        BAS_fn_vSetCount(&e->m_stPreviousBones, bones);
        for (uint32_t b = 0; b < bones; ++b) {
            MATH_st_Matrix* m = BAS_fn_pGetElement(&e->m_stPreviousBones, b);
            std::memset(static_cast<void*>(m), 0, sizeof *m);
            reinterpret_cast<float*>(m)[0] = float(100 * i + b);
        }
    }
    GDRV_st_RenderListTwin* t = BAS_fn_pAppend(&c->m_stRenderTwins);
    std::memset(static_cast<void*>(t), 0, sizeof *t);
    t->m_pstVisual = const_cast<void*>(owner);
    t->m_ulKey = i;
    t->m_uwKey2 = static_cast<uint16_t>(i + 1);
}

uint32_t FreeBlocks() {
    const MEM_st_HeapCounts counts = MEM_fn_stHeapCounts();
    return counts.fastBlocks + counts.binnedBlocks;
}

TEST(RenderList, CompactionRemovesTheEntriesNotKeptAndGivesTheirBonesBack) {
    GDRV_st_RendererContext context{};
    int visuals[4];
    BAS_fn_vSetCapacity(&context.m_stRenderList, 8);
    BAS_fn_vSetCapacity(&context.m_stRenderTwins, 8);
    // Blocks between the bone arrays keep the freed ones from merging.
    void* spacers[4];
    const uint8_t keep[4] = {1, 0, 0, 1};
    for (uint32_t i = 0; i < 4; ++i) {
        AddEntry(&context, &visuals[i], keep[i], i == 0 ? 0 : i);
        spacers[i] = MEM_fn_pvAlloc(64);
    }
    EXPECT_EQ(GDRV_fn_lFindRenderListEntry(&context, &visuals[2], 2, 3), 2);
    EXPECT_EQ(GDRV_fn_lFindRenderListEntry(&context, &visuals[2], 2, 4), -1);
    const uint32_t freeBefore = FreeBlocks();

    GDRV_fn_vCompactRenderList(&context);

    ASSERT_EQ(context.m_stRenderList.m_ulCount, 2u);
    ASSERT_EQ(context.m_stRenderTwins.m_ulCount, 2u);
    EXPECT_EQ(FreeBlocks(), freeBefore + 2) << "the two dropped bone arrays";
    // Entry 3 moved into the hole at 1 with its twin; 2 went when examined again.
    const GDRV_st_RenderListEntry* moved = BAS_fn_pGetElement(&context.m_stRenderList, 1);
    EXPECT_EQ(moved->m_ulVisualValue, 3u);
    EXPECT_EQ(BAS_fn_pGetElement(&context.m_stRenderTwins, 1)->m_ulKey, 3u);
    ASSERT_EQ(moved->m_stPreviousBones.m_ulCount, 3u);
    EXPECT_FLOAT_EQ(reinterpret_cast<const float*>(BAS_fn_pGetElement(&moved->m_stPreviousBones, 2))[0], 302.0f);
    EXPECT_EQ(GDRV_fn_lFindRenderListEntry(&context, &visuals[3], 3, 4), 1);
    EXPECT_EQ(GDRV_fn_lFindRenderListEntry(&context, &visuals[1], 1, 2), -1);

    // Dropping all history leaves both arrays empty.
    GDRV_st_RendererContext* saved = GDRV_g_pstRenderer;
    GDRV_g_pstRenderer = &context;
    GDRV_fn_vDropRenderList();
    GDRV_g_pstRenderer = saved;
    EXPECT_EQ(context.m_stRenderList.m_ulCount, 0u);
    EXPECT_EQ(context.m_stRenderTwins.m_ulCount, 0u);
    EXPECT_EQ(GDRV_fn_lFindRenderListEntry(&context, &visuals[0], 0, 1), -1);
    GDRV_fn_vFreeRenderList(&context);
    for (void* p : spacers) MEM_fn_vFree(p);
    GDRV_fn_vCompactRenderList(nullptr);   // no context: nothing
}

// An element drawn with a model-element override has its own entry: the
// override lookup finds only entries with that override, the plain lookup
// only entries without one.
TEST(RenderList, OverrideLookupMatchesOnlyItsOwnOverride) {
    GDRV_st_RendererContext context{};
    int visual = 0;
    int elementA = 0;
    int elementB = 0;
    AddEntry(&context, &visual, 1, 0);  // index 0: no override, keys 0 and 1
    AddEntry(&context, &visual, 1, 0);  // index 1: override A, keys 1 and 2
    BAS_fn_pGetElement(&context.m_stRenderList, 1)->m_pstElementOverride = &elementA;
    BAS_fn_pGetElement(&context.m_stRenderTwins, 1)->m_ulKey = 0;
    BAS_fn_pGetElement(&context.m_stRenderTwins, 1)->m_uwKey2 = 1;  // the same keys as entry 0
    const struct {
        const void* override;
        int32_t found;
    } cases[] = {{&elementA, 1}, {&elementB, -1}, {nullptr, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(GDRV_fn_lFindRenderListEntryOverride(&context, &visual, c.override, 0, 1), c.found);
    EXPECT_EQ(GDRV_fn_lFindRenderListEntry(&context, &visual, 0, 1), 0) << "never the entry with an override";
    EXPECT_EQ(GDRV_fn_lFindRenderListEntryOverride(&context, &visual, &elementA, 0, 2), -1) << "keys still count";
    EXPECT_EQ(GDRV_fn_lFindRenderListEntryOverride(nullptr, &visual, &elementA, 0, 1), -1);
    GDRV_fn_vFreeRenderList(&context);
}

// The context, its two arrays, a bone array and the visual its twin names
// all move; the list still finds the entry and its bones hold their values.
GDRV_st_RendererContext* g_pstListContextOld;
void* g_pvListVisual;
void RenderListRelocateAll(uint32_t) {
    MEM_fn_vRelocate(g_pvListVisual);
    GDRV_fn_vRelocateRenderer();
}

bool RenderListCompactAndCheck() {
    void* hole = compactionkit::takeCompactionHole();
    auto* context = static_cast<GDRV_st_RendererContext*>(MEM_fn_pvAlloc(sizeof(GDRV_st_RendererContext)));
    std::memset(static_cast<void*>(context), 0, sizeof *context);
    GDRV_g_pstRenderer = context;
    g_pstListContextOld = context;
    g_pvListVisual = MEM_fn_pvAlloc(32);
    AddEntry(context, g_pvListVisual, 1, 2);
    const void* oldBones = BAS_fn_pGetElement(&context->m_stRenderList, 0)->m_stPreviousBones.m_pvData;

    compactionkit::compactThroughHole(hole, RenderListRelocateAll);

    context = GDRV_g_pstRenderer;
    KIT_CHECK(context != g_pstListContextOld, "the context moved");
    const GDRV_st_RenderListEntry* e = BAS_fn_pGetElement(&context->m_stRenderList, 0);
    KIT_CHECK(e->m_stPreviousBones.m_pvData != oldBones, "the bone array moved");
    KIT_CHECK(reinterpret_cast<const float*>(BAS_fn_pGetElement(&e->m_stPreviousBones, 1))[0] == 1.0f);
    KIT_CHECK(BAS_fn_pGetElement(&context->m_stRenderTwins, 0)->m_pstVisual == g_pvListVisual);
    KIT_CHECK(e->m_ulOwnerId == reinterpret_cast<uintptr_t>(g_pvListVisual), "the owner id follows the visual");
    KIT_CHECK(GDRV_fn_lFindRenderListEntry(context, g_pvListVisual, 0, 1) == 0);
    MEM_g_stServices = MEM_k_stDefaultServices;
    GDRV_fn_vDestroyRenderer();
    return compactionkit::checksHeld();
}

TEST(RenderList, ACompactionOfTheHeapMovesTheListItsBonesAndTheNamedVisual) {
    KIT_EXPECT_PASSES_IN_CHILD(RenderListCompactAndCheck);
}

}  // namespace
