// A visual with its instance record, light list, extra record and model
// follows a real heap compaction (in a child process: a compaction moves
// every block of the process), and so do the lights' lists of visuals.
#include <gtest/gtest.h>

#include "engine/rendering/graphics/detail/GFX_LightList.h"
#include "engine/rendering/graphics/detail/GFX_Render.h"
#include "engine/rendering/graphics/detail/GFX_VisualInstance.h"
#include "engine/rendering/models/GRO.h"
#include "engine/foundation/memory/MEM.h"
#include "tests/kit/CompactionKit.h"

namespace {

// Each of the two checks builds its blocks behind a hole in the heap, notes their addresses, lets
// the compaction call a relocation callback, and then compares the pointers held in the objects
// with the addresses the callback noted. The callbacks take only a uint32_t, so the objects and
// both address tables reach them through globals. The first check covers a visual and its
// surroundings, the second a model held by the rendering layer itself. Both report through a bool,
// as they run in a child process.
GFX_st_Visual* g_pstRelVisual;
LIG_st_Light* g_apstRelLights[2];
MATH_st_Matrix* g_pstRelPlacement;

// Index shared by the old and new address tables, so k_RelCount must stay last. Only the first
// light has a slot; the second is checked through its pointers alone.
enum { k_RelVisual, k_RelInstance, k_RelBones, k_RelFades, k_RelEntries, k_RelLights, k_RelExtra, k_RelLight0,
       k_RelModel, k_RelCount };
const void* g_apvRelOld[k_RelCount];
void* g_apvRelNew[k_RelCount];

// Looks up the new addresses by the old ones, then rewrites the root pointers. A root is rewritten
// before it is followed, so the call that walks an object's own pointers gets its current address.
void RelRelocateAll(uint32_t) {
    for (int i = 0; i < k_RelCount; ++i) g_apvRelNew[i] = MEM_fn_pvRelocatedAddress(g_apvRelOld[i]);
    MEM_fn_vRelocate(g_pstRelVisual);
    if (MEM_fn_bShouldFollow(g_pstRelVisual)) GFX_fn_vRelocateVisual(g_pstRelVisual);
    // The loop variable is a reference to the array slot; a copy would leave g_apstRelLights with
    // the old addresses.
    for (LIG_st_Light*& l : g_apstRelLights) {
        MEM_fn_vRelocate(l);
        if (MEM_fn_bShouldFollow(l)) LIG_fn_vRelocateLight(l);
    }
    MEM_fn_vRelocate(g_pstRelPlacement);
}

bool RelCompactAndCheck() {
    // Taken before the allocations below, so that the blocks lie where closing the hole can move
    // them.
    void* hole = compactionkit::takeCompactionHole();
    g_pstRelPlacement = static_cast<MATH_st_Matrix*>(MEM_fn_pvAlloc(sizeof(MATH_st_Matrix)));
    *g_pstRelPlacement = MATH_g_stIdentityMatrix;
    g_pstRelVisual = GFX_fn_pstCreateVisual();
    GFX_st_Visual* v = g_pstRelVisual;
    v->m_pvTransform = g_pstRelPlacement;
    GRO_st_Model* model = GRO_fn_pstCreateModel(2);
    // The model comes before the counts: setting a model without a skeleton drops the instance
    // record.
    GFX_fn_vSetVisualModel(v, model);
    // This must also precede the two count calls. It replaces the whole flag word, and the
    // instance bit is not in it, so a later call would free the record they make.
    GFX_fn_vSetVisualFlags(v, GFX_k_VisualLitByLights | GFX_k_VisualLinkedToLights | GFX_k_VisualExtra);
    GFX_fn_vSetVisualMatrixCount(v, 3);
    GFX_fn_vSetVisualElementMatrixCount(v, 2);
    for (uint16_t i = 0; i < 6; ++i) {
        const GFX_st_InstanceEntry e{uint8_t(i), 0, 0, 0, uint16_t(100 + i)};
        GFX_fn_bAppendInstanceEntry(v->m_pstInstance, &e);
    }
    v->m_pstInstance->m_pstBones[2].T = {1, 2, 3};
    v->m_pstExtra->m_afFirst[1] = 8.5f;
    for (int i = 0; i < 2; ++i) {
        LIG_st_Light* l = LIG_fn_pstCreateLight();
        l->m_ucKind = uint8_t(1 + i);
        l->m_uwFlags = LIG_k_FlagTouchesVisuals | LIG_k_FlagKeepsObjects | LIG_k_FlagLinkCondition;
        l->m_pstMatrix = g_pstRelPlacement;
        g_apstRelLights[i] = l;
        GFX_fn_vAddVisualLight(v, l, nullptr);
    }
    // Noted only after the last set-up call, so a block replaced while the lists were filled
    // cannot leave a stale address here.
    g_apvRelOld[k_RelVisual] = v;
    g_apvRelOld[k_RelInstance] = v->m_pstInstance;
    g_apvRelOld[k_RelBones] = v->m_pstInstance->m_pstBones;
    g_apvRelOld[k_RelFades] = v->m_pstInstance->m_pstFades;
    g_apvRelOld[k_RelEntries] = v->m_pstInstance->m_pstEntries;
    g_apvRelOld[k_RelLights] = v->m_pstLights;
    g_apvRelOld[k_RelExtra] = v->m_pstExtra;
    g_apvRelOld[k_RelLight0] = g_apstRelLights[0];
    g_apvRelOld[k_RelModel] = model;

    compactionkit::compactThroughHole(hole, RelRelocateAll);
    MEM_g_stServices = MEM_k_stDefaultServices;

    for (int i = 0; i < k_RelCount; ++i) KIT_CHECK(g_apvRelNew[i] != nullptr);   // every block moved
    v = g_pstRelVisual;
    KIT_CHECK(v == g_apvRelNew[k_RelVisual]);
    // The visual points to itself, so this pointer has to change along with the block that holds
    // it.
    KIT_CHECK(v->m_pstOwner == v);
    KIT_CHECK(v->m_pvTransform == g_pstRelPlacement);
    KIT_CHECK(v->m_pstModel == g_apvRelNew[k_RelModel]);
    KIT_CHECK(v->m_pstSourceModel == v->m_pstModel);
    KIT_CHECK(v->m_pstInstance == g_apvRelNew[k_RelInstance]);
    KIT_CHECK(v->m_pstInstance->m_pstBones == g_apvRelNew[k_RelBones]);
    KIT_CHECK(v->m_pstInstance->m_pstBones[2].T.z == 3.0f);
    KIT_CHECK(v->m_pstInstance->m_pstFades == g_apvRelNew[k_RelFades]);
    KIT_CHECK(v->m_pstInstance->m_pstEntries == g_apvRelNew[k_RelEntries]);
    KIT_CHECK(v->m_pstInstance->m_pstEntries[5].uwValue == 105);
    KIT_CHECK(v->m_pstLights == g_apvRelNew[k_RelLights]);
    KIT_CHECK(v->m_pstExtra == g_apvRelNew[k_RelExtra]);
    KIT_CHECK(v->m_pstExtra->m_afFirst[1] == 8.5f);
    KIT_CHECK(g_apstRelLights[0] == g_apvRelNew[k_RelLight0]);
    for (LIG_st_Light* l : g_apstRelLights) {
        KIT_CHECK(GFX_fn_bVisualHasLight(v, l));
        KIT_CHECK(l->m_pstMatrix == g_pstRelPlacement);
        KIT_CHECK(GFX_fn_lFindLightVisual(l, v) == 0, "the light's visual list follows the visual");
    }
    // The visual goes before the lights whose lists name it, and the matrix goes last because all
    // three point to it. The model needs no release here: the visual holds its references.
    GFX_fn_vDestroyVisual(v);
    for (LIG_st_Light* l : g_apstRelLights) LIG_fn_vDestroyLight(l);
    MEM_fn_vFree(g_pstRelPlacement);
    return compactionkit::checksHeld();
}

TEST(VisualRelocation, CompactionMovesAVisualWithItsInstanceLightsAndExtraRecord) {
    KIT_EXPECT_PASSES_IN_CHILD(RelCompactAndCheck);
}

// The rendering layer's relocation carries the shared placeholder model,
// and closing the layer lets go of it.
const void* g_pvRelPlaceholderOld;
void* g_pvRelPlaceholderNew;

void RelRelocateRender(uint32_t) {
    g_pvRelPlaceholderNew = MEM_fn_pvRelocatedAddress(g_pvRelPlaceholderOld);
    GFX_fn_vRelocateRenderDevice();
    GFX_fn_vRelocateRenderMaterials();
    GFX_fn_vRelocateRenderShaders();
}

bool RelPlaceholderCompactAndCheck() {
    // Read before the placeholder is first asked for, so an equal count at the end shows that the
    // layer's model is gone.
    const uint32_t live = GRO_g_ulLiveModels;
    void* hole = compactionkit::takeCompactionHole();
    GRO_st_Model* m = GFX_fn_pstPlaceholderModel();
    g_pvRelPlaceholderOld = m;
    compactionkit::compactThroughHole(hole, RelRelocateRender);
    MEM_g_stServices = MEM_k_stDefaultServices;
    KIT_CHECK(g_pvRelPlaceholderNew != nullptr, "the placeholder moved");
    m = GFX_fn_pstPlaceholderModel();
    KIT_CHECK(m == g_pvRelPlaceholderNew, "the layer holds it where it went");
    // A count of 1 after two requests shows that asking for the placeholder adds no reference, so
    // the caller has none to release.
    KIT_CHECK(m->m_ucElementCount == 1 && m->m_uwReferenceCount == 1);
    GFX_fn_vCloseRender();
    KIT_CHECK(GRO_g_ulLiveModels == live, "closing the layer released it");
    return compactionkit::checksHeld();
}

TEST(VisualRelocation, TheRenderLayerMovesAndReleasesThePlaceholderModel) {
    KIT_EXPECT_PASSES_IN_CHILD(RelPlaceholderCompactAndCheck);
}

}  // namespace
