// Both classic variant sets follow a real heap compaction (in a child
// process: a compaction moves every block of the process): the sets, their
// key and handle arrays, the handles (one shared by both sets), and the
// macro work array.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/rendering/driver/GDRV_Shading.h"
#include "engine/rendering/shaders/detail/SHD_ClassicVariants.h"
#include "engine/foundation/memory/MEM.h"
#include "tests/kit/CompactionKit.h"

namespace {

// Old addresses: the two sets, their four arrays, three handles, the work
// array's data.
constexpr int kClassicTracked = 10;
// Both arrays use one numbering: 0 and 1 are the sets, 2 to 5 their arrays, 6 to 8 the handles, 9
// the work data. They are globals because the relocation callback gets no context pointer.
const void* g_apvClassicOld[kClassicTracked];
void* g_apvClassicNew[kClassicTracked];

// A null new address counts as a block that stayed where it was, so the old address is still the
// right one.
const void* ClassicNow(int i) { return g_apvClassicNew[i] ? g_apvClassicNew[i] : g_apvClassicOld[i]; }

// Notes the heap's own answer for each tracked block, then lets the variant code correct its
// pointers. The checks afterwards compare these two separate results.
void ClassicRelocateAll(uint32_t) {
    for (int i = 0; i < kClassicTracked; ++i) g_apvClassicNew[i] = MEM_fn_pvRelocatedAddress(g_apvClassicOld[i]);
    SHD_fn_vRelocateClassicVariants();
}

// Appends an entry without a lookup or a compile. Room for count + 1 comes first, then the entry
// is written at index count, and the count rises last. The handle's reference is counted by hand.
void ClassicAdd(SHD_st_ClassicVariantSet* set, uint32_t k0, GDRV_st_ShaderHandle* handle) {
    SHD_fn_vGrowVariantSet(set, set->m_uwCount + 1u);
    set->m_pstKeys[set->m_uwCount] = {{k0, 1, 2, 3}};
    set->m_ppstHandles[set->m_uwCount] = handle;
    ++handle->m_uwRefCount;
    ++set->m_uwCount;
}

bool ClassicCompactAndCheck() {
    // Taken before the sets exist, so that the blocks allocated after it have somewhere to move.
    void* hole = compactionkit::takeCompactionHole();
    SHD_g_pstClassicVertexSet = SHD_fn_pstCreateVertexVariantSet();
    SHD_g_pstClassicPixelSet = SHD_fn_pstCreatePixelVariantSet();
    SHD_fn_vAddRefVariantSet(SHD_g_pstClassicVertexSet);
    SHD_fn_vAddRefVariantSet(SHD_g_pstClassicPixelSet);
    GDRV_st_ShaderHandle* v0 = GDRV_fn_pstNewVertexShaderHandle();
    GDRV_st_ShaderHandle* v1 = GDRV_fn_pstNewVertexShaderHandle();
    GDRV_st_ShaderHandle* p0 = GDRV_fn_pstNewPixelShaderHandle();
    ClassicAdd(SHD_g_pstClassicVertexSet, 10, v0);
    ClassicAdd(SHD_g_pstClassicVertexSet, 11, v1);
    // v0 sits at entries 0 and 2. Relocating it once per entry would treat its new address as an
    // old one the second time.
    ClassicAdd(SHD_g_pstClassicVertexSet, 12, v0);
    ClassicAdd(SHD_g_pstClassicPixelSet, 20, p0);
    SHD_g_pstClassicVertexSet->m_uwLastIndex = 2;
    SHD_g_pstClassicVertexSet->m_uwPreviousIndex = 1;
    const SHD_st_ClassicKey key{{0, 0, 1u << 12, 0}};
    // Fills the work array, so that it owns a data block to follow.
    SHD_fn_vBuildPixelMacros(&key);
    const uint32_t macroCount = SHD_g_stClassicWorkArray.m_ulCount;
    // Gathered after the last growth, since growing may replace a block. The order here is the
    // index that ClassicNow takes.
    const void* old[kClassicTracked] = {SHD_g_pstClassicVertexSet,
                                        SHD_g_pstClassicPixelSet,
                                        SHD_g_pstClassicVertexSet->m_pstKeys,
                                        SHD_g_pstClassicVertexSet->m_ppstHandles,
                                        SHD_g_pstClassicPixelSet->m_pstKeys,
                                        SHD_g_pstClassicPixelSet->m_ppstHandles,
                                        v0,
                                        v1,
                                        p0,
                                        SHD_g_stClassicWorkArray.m_pvData};
    std::memcpy(g_apvClassicOld, old, sizeof old);

    compactionkit::compactThroughHole(hole, ClassicRelocateAll);
    SHD_st_ClassicVariantSet* vs = SHD_g_pstClassicVertexSet;
    SHD_st_ClassicVariantSet* ps = SHD_g_pstClassicPixelSet;
    // Without a real move ClassicNow would return the old addresses, and the pointer checks below
    // would pass without proving anything.
    KIT_CHECK(g_apvClassicNew[0] && g_apvClassicNew[1], "both sets moved");
    KIT_CHECK(vs == ClassicNow(0));
    KIT_CHECK(ps == ClassicNow(1));
    KIT_CHECK(vs->m_pstKeys == ClassicNow(2));
    KIT_CHECK(vs->m_ppstHandles == ClassicNow(3));
    KIT_CHECK(ps->m_pstKeys == ClassicNow(4));
    KIT_CHECK(ps->m_ppstHandles == ClassicNow(5));
    KIT_CHECK(vs->m_uwCount == 3 && ps->m_uwCount == 1);
    KIT_CHECK(vs->m_uwLastIndex == 2 && vs->m_uwPreviousIndex == 1);
    // Reads through the corrected pointers: entry 1 was added with k0 = 11, and ClassicAdd gives
    // word 3 of an entry the value 3.
    KIT_CHECK(vs->m_pstKeys[1].m_aulWords[0] == 11 && vs->m_pstKeys[2].m_aulWords[3] == 3);
    KIT_CHECK(vs->m_ppstHandles[0] == ClassicNow(6));
    KIT_CHECK(vs->m_ppstHandles[1] == ClassicNow(7));
    KIT_CHECK(vs->m_ppstHandles[2] == ClassicNow(6), "the shared handle once");
    KIT_CHECK(ps->m_ppstHandles[0] == ClassicNow(8));
    KIT_CHECK(vs->m_ppstHandles[0]->m_uwRefCount == 2);
    KIT_CHECK(SHD_g_stClassicWorkArray.m_pvData == ClassicNow(9));
    KIT_CHECK(SHD_g_stClassicWorkArray.m_ulCount == macroCount);
    KIT_CHECK(std::strcmp(BAS_fn_pGetData(&SHD_g_stClassicWorkArray)[0].Name, "PS_VERSION") == 0);

    // Each set holds one reference, so one release apiece must free it and clear its global.
    SHD_fn_vReleaseVertexVariantSet();
    SHD_fn_vReleasePixelVariantSet();
    KIT_CHECK(!SHD_g_pstClassicVertexSet && !SHD_g_pstClassicPixelSet, "the last references freed both");
    SHD_fn_vFreeClassicWorkArray();
    MEM_g_stServices = MEM_k_stDefaultServices;
    return compactionkit::checksHeld();
}

TEST(ClassicVariantRelocation, BothSetsFollowACompaction) { KIT_EXPECT_PASSES_IN_CHILD(ClassicCompactAndCheck); }

}  // namespace
