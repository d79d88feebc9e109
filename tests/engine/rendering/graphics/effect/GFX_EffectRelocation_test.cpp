// A live effect set with its resource, components, payloads, trail links and
// linked objects follows a real heap compaction (in a child process: a
// compaction moves every block of the process).
#include <gtest/gtest.h>

#include "engine/rendering/graphics/detail/GFX_EffectResource.h"
#include "engine/foundation/memory/MEM.h"
#include "tests/kit/CompactionKit.h"
#include "tools/effect_writers/EffectWriters.h"

namespace {

// These pointers are the roots of the object graph under test. FxrCompactAndCheck builds the graph
// and notes the old addresses, the compaction calls FxrRelocateAll to rewrite the roots, and the
// checks then start again from the roots, because local pointers taken before the compaction are
// stale.
GFX_st_EffectSet* g_pstFxrSet;
GFX_st_EffectResource* g_pstFxrResource;
MATH_st_Matrix* g_pstFxrPlacement;
LIG_st_Light* g_pstFxrLinked;

// One slot for each block whose move is compared by address. The placement matrix and the linked
// light have no slot; they are checked through their own globals.
enum { k_FxrSet, k_FxrComponents, k_FxrPointers, k_FxrResource, k_FxrTemplate, k_FxrMotion, k_FxrTrail, k_FxrLight,
       k_FxrKeys, k_FxrCount };
const void* g_apvFxrOld[k_FxrCount];
void* g_apvFxrNew[k_FxrCount];

// Callback run by the compaction. The new addresses are looked up straight from the old ones noted
// earlier, apart from the relocation calls under test, so the later comparisons have an
// independent answer.
void FxrRelocateAll(uint32_t) {
    for (int i = 0; i < k_FxrCount; ++i) g_apvFxrNew[i] = MEM_fn_pvRelocatedAddress(g_apvFxrOld[i]);
    MEM_fn_vRelocate(g_pstFxrSet);
    // The root goes through MEM_fn_vRelocate first, so the set's inner pointers are followed from
    // the root as that call left it.
    if (MEM_fn_bShouldFollow(g_pstFxrSet)) GFX_fn_vRelocateFxSet(g_pstFxrSet);
    GFX_fn_vRelocateEffectField(&g_pstFxrResource);
    MEM_fn_vRelocate(g_pstFxrPlacement);
    MEM_fn_vRelocate(g_pstFxrLinked);
    if (MEM_fn_bShouldFollow(g_pstFxrLinked)) LIG_fn_vRelocateLight(g_pstFxrLinked);
}

bool FxrCompactAndCheck() {
    // Taken before the blocks under test are allocated and handed to compactThroughHole later. The
    // check that each noted block has a new address relies on this order.
    void* hole = compactionkit::takeCompactionHole();
    g_pstFxrPlacement = static_cast<MATH_st_Matrix*>(MEM_fn_pvAlloc(sizeof(MATH_st_Matrix)));
    *g_pstFxrPlacement = MATH_g_stIdentityMatrix;
    effectwriters::EffectResource stored;
    stored.components.resize(2);
    stored.components[1].id = 9;
    ByteWriter w;
    effectwriters::writeEffectStream(w, stored);
    const std::vector<uint8_t> bytes = w.take();
    ByteReader data(bytes.data(), bytes.size());
    g_pstFxrResource = GFX_fn_pstReadEffectResource(data);
    KIT_CHECK(g_pstFxrResource != nullptr);
    // The test's own reference, which keeps the resource alive past the set's destruction until
    // the release at the end.
    GFX_fn_vAddEffectReference(g_pstFxrResource);
    GFX_st_EffectSet* s = GFX_fn_pstCreateEffectSet(0);
    g_pstFxrSet = s;
    GFX_fn_vSetEffectResource(s, g_pstFxrResource);
    GFX_fn_vRefreshEffectSet(s);
    GFX_fn_vBindFxSetGlobal(s, g_pstFxrPlacement);
    // The refresh brought in the two stored components; growing to four leaves slots 2 and 3 for a
    // trail and a light.
    GFX_fn_vSetEffectComponentCount(s, 4);
    GFX_st_EffectComponent t;
    GFX_fn_vInitEffectComponent(&t);
    TRL_st_Trail trail;
    TRL_fn_vInitTrail(&trail);
    t.m_ulKind = GFX_k_FxKindTrail;
    t.m_pvPayload = &trail;
    // The copy gives the slot a heap payload of its own, so the stack trail, and below it the
    // source light, can go without harming the set.
    GFX_fn_vCopyEffectComponent(&s->m_pstComponents[2], &t);
    auto* ownTrail = static_cast<TRL_st_Trail*>(s->m_pstComponents[2].m_pvPayload);
    ownTrail->m_ucAnchorCount = 1;
    // This pointer leads from one payload block into another, so it has to follow the move of
    // component 0's payload, not that of the trail.
    ownTrail->m_apvAnchors[0] = GFX_fn_pstComponentHistory(&s->m_pstComponents[0]);   // the motion history
    LIG_st_Light* light = LIG_fn_pstCreateLight();
    t.m_ulKind = GFX_k_FxKindLight;
    t.m_pvPayload = light;
    GFX_fn_vCopyEffectComponent(&s->m_pstComponents[3], &t);
    LIG_fn_vDestroyLight(light);
    // Binds again now that slots 2 and 3 were filled from t; the checks expect the placement on
    // all four components.
    GFX_fn_vBindFxSetGlobal(s, g_pstFxrPlacement);
    g_pstFxrLinked = LIG_fn_pstCreateLight();
    GFX_fn_vAddEffectLink(s, g_pstFxrLinked);

    // Noted only once the graph is complete, since changing the component count can replace the
    // arrays.
    g_apvFxrOld[k_FxrSet] = s;
    g_apvFxrOld[k_FxrComponents] = s->m_pstComponents;
    g_apvFxrOld[k_FxrPointers] = s->m_ppstComponents;
    g_apvFxrOld[k_FxrResource] = g_pstFxrResource;
    g_apvFxrOld[k_FxrTemplate] = g_pstFxrResource->m_pstSet;
    g_apvFxrOld[k_FxrMotion] = s->m_pstComponents[0].m_pvPayload;
    g_apvFxrOld[k_FxrTrail] = ownTrail;
    g_apvFxrOld[k_FxrLight] = s->m_pstComponents[3].m_pvPayload;
    g_apvFxrOld[k_FxrKeys] = s->m_stKeys.m_pvData;

    compactionkit::compactThroughHole(hole, FxrRelocateAll);
    MEM_g_stServices = MEM_k_stDefaultServices;

    for (int i = 0; i < k_FxrCount; ++i) KIT_CHECK(g_apvFxrNew[i] != nullptr);   // every block moved
    s = g_pstFxrSet;
    KIT_CHECK(s == g_apvFxrNew[k_FxrSet]);
    KIT_CHECK(s->m_pstComponents == g_apvFxrNew[k_FxrComponents]);
    KIT_CHECK(s->m_ppstComponents == g_apvFxrNew[k_FxrPointers]);
    for (uint32_t i = 0; i < 4; ++i) {
        KIT_CHECK(s->m_ppstComponents[i] == &s->m_pstComponents[i]);
        KIT_CHECK(s->m_pstComponents[i].m_pvBound == g_pstFxrPlacement);
    }
    KIT_CHECK(s->m_pstResource == g_apvFxrNew[k_FxrResource]);
    KIT_CHECK(g_pstFxrResource == s->m_pstResource);
    KIT_CHECK(s->m_pstResource->m_pstSet == g_apvFxrNew[k_FxrTemplate]);
    // Reading the id 9 written into the stream shows that the template's components came through
    // intact, not just their address.
    KIT_CHECK(s->m_pstResource->m_pstSet->m_pstComponents[1].m_ulId == 9);
    KIT_CHECK(s->m_pstComponents[0].m_pvPayload == g_apvFxrNew[k_FxrMotion]);
    KIT_CHECK(s->m_pstComponents[2].m_pvPayload == g_apvFxrNew[k_FxrTrail]);
    KIT_CHECK(s->m_pstComponents[3].m_pvPayload == g_apvFxrNew[k_FxrLight]);
    ownTrail = static_cast<TRL_st_Trail*>(s->m_pstComponents[2].m_pvPayload);
    KIT_CHECK(ownTrail->m_apvAnchors[0] == GFX_fn_pstComponentHistory(&s->m_pstComponents[0]), "the anchor follows its path");
    KIT_CHECK(s->m_stKeys.m_pvData == g_apvFxrNew[k_FxrKeys]);
    KIT_CHECK(GFX_fn_bFxSetHasKey(s, g_pstFxrLinked));

    // The set gives up its hold on the resource first, so the release after it is the last one and
    // the live count can be checked for zero.
    GFX_fn_vDestroyEffectSet(s);
    GFX_fn_vReleaseEffect(g_pstFxrResource);
    KIT_CHECK(GFX_g_ulLiveEffectResources == 0);
    LIG_fn_vDestroyLight(g_pstFxrLinked);
    MEM_fn_vFree(g_pstFxrPlacement);
    return compactionkit::checksHeld();
}

TEST(EffectRelocation, CompactionMovesASetWithItsResourcePayloadsAndLinks) {
    KIT_EXPECT_PASSES_IN_CHILD(FxrCompactAndCheck);
}

}  // namespace
