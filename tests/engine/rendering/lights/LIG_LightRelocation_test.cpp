// A compaction of the engine heap moves a light, the extra record it holds
// and the cube-map set that record holds: the light's relocation step
// follows the extra field, and the set's owner follows the light.
#include <gtest/gtest.h>

#include "engine/rendering/lights/detail/LIG_CubeMapSet.h"
#include "engine/rendering/lights/detail/LIG_LightAccess.h"
#include "tests/kit/CompactionKit.h"

namespace {

LIG_st_Light* g_pstLrLight = nullptr;

void LrRelocateAll(uint32_t) {
    MEM_fn_vRelocate(g_pstLrLight);
    LIG_fn_vRelocateLight(g_pstLrLight);
}

bool LrCompactAndCheck() {
    void* hole = compactionkit::takeCompactionHole();
    g_pstLrLight = LIG_fn_pstCreateLight();
    LIG_st_LightExtra* extra = LIG_fn_pstGetOrCreateLightExtra(g_pstLrLight);
    extra->m_fParam1 = 42.0f;
    auto* set = static_cast<LIG_st_CubeMapSet*>(MEM_fn_pvAlloc(sizeof(LIG_st_CubeMapSet)));
    *set = LIG_st_CubeMapSet{};
    set->m_uwRefCount = 1;
    set->m_pstOwner = g_pstLrLight;
    extra->m_apstCubeMapSets[0] = set;
    const LIG_st_Light* before = g_pstLrLight;
    const LIG_st_LightExtra* extraBefore = extra;
    const LIG_st_CubeMapSet* setBefore = set;
    compactionkit::compactThroughHole(hole, LrRelocateAll);
    KIT_CHECK(g_pstLrLight != before, "the light moved");
    KIT_CHECK(g_pstLrLight->m_pstExtra != extraBefore, "the extra record moved");
    KIT_CHECK(g_pstLrLight->m_pstExtra->m_fParam1 == 42.0f);
    const LIG_st_CubeMapSet* moved = g_pstLrLight->m_pstExtra->m_apstCubeMapSets[0];
    KIT_CHECK(moved != setBefore, "the set moved");
    KIT_CHECK(moved->m_pstOwner == g_pstLrLight, "the set's owner follows the light");
    KIT_CHECK(LIG_fn_pstGetOrCreateLightExtra(g_pstLrLight) == g_pstLrLight->m_pstExtra);
    MEM_g_stServices = MEM_k_stDefaultServices;
    LIG_fn_vDestroyLight(g_pstLrLight);
    return compactionkit::checksHeld();
}

TEST(LightRelocation, TheExtraRecordFollowsTheLight) { KIT_EXPECT_PASSES_IN_CHILD(LrCompactAndCheck); }

}  // namespace
