// The view's pass lists: which list a visual goes to (opacity at the opaque
// limit, skinned visuals drawn rigid when small, the kinds with lists of
// their own, hidden and culled ones left out), the view's visible box, the
// stable distance sort, and the depth pre-pass's bracket and element rule.
#include <gtest/gtest.h>

#include <cfloat>

#include "engine/rendering/graphics/GFX.h"
#include "engine/rendering/models/mesh/GRO_Mesh.h"
#include "engine/rendering/renderer/detail/GDRV_OcclusionQueries.h"
#include "engine/rendering/renderer/detail/GDRV_PassLists.h"
#include "engine/rendering/renderer/detail/GDRV_ViewPassCounts.h"
#include "tests/engine/rendering/renderer/RendererKit.h"

namespace {

class PassListsTest : public rendererkit::RendererTest {};

constexpr int kNoList = -1;

TEST_F(PassListsTest, EachVisualGoesToTheListOfItsKind) {
    struct Case {
        const char* what;
        uint16_t opacity;
        bool skinned;
        uint32_t flags;
        uint8_t size;
        uint8_t hide;
        uint16_t cull;
        int list;
        bool drawnRigid;
    };
    const Case cases[] = {
        {"opacity 63504 is transparent", 63504, false, 0, 255, 0, 0, GDRV_k_ListTransparentRigid, false},
        {"opacity 63505 is opaque", 63505, false, 0, 255, 0, 0, GDRV_k_ListOpaqueRigid, false},
        {"skinned, drawn rigid when small, size 7", 65025, true, GDRV_k_VisualDrawRigidWhenSmall, 7,
         0, 0, GDRV_k_ListOpaqueRigid, true},
        {"skinned, drawn rigid when small, size 8", 65025, true, GDRV_k_VisualDrawRigidWhenSmall, 8,
         0, 0, GDRV_k_ListOpaqueSkinned, false},
        {"skinned, always drawn rigid", 65025, true, GDRV_k_VisualDrawRigid, 200, 0, 0, GDRV_k_ListOpaqueRigid, true},
        {"skinned transparent", 100, true, 0, 255, 0, 0, GDRV_k_ListTransparentSkinned, false},
        {"skinned transparent drawn rigid", 100, true, GDRV_k_VisualDrawRigid, 255, 0, 0, GDRV_k_ListTransparentRigid,
         true},
        {"screen space", 100, true, GDRV_k_VisualScreenSpace, 255, 0, 0, GDRV_k_ListScreenSpace, false},
        {"camera attached", 65025, false, GDRV_k_VisualCameraAttached, 255, 0, 0, GDRV_k_ListCameraAttached, false},
        {"hidden", 65025, false, 0, 255, GDRV_k_HideVisual, 0, kNoList, false},
        {"culled by the visibility task", 65025, false, 0, 255, 0, 0x2000, kNoList, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GFX_st_Visual* v = visual(c.opacity, 1.0f, c.skinned, true);
        v->m_ulFlags = c.flags;
        v->m_ucScreenSize = c.size;
        v->m_ucHide = c.hide;
        v->m_uwDrawWord = c.cull;
        v->m_uwDrawFlags = c.drawnRigid ? 0 : GDRV_k_DrawRigidThisFrame;   // a stale mark from another frame
        v->m_ucSeenCountdown = 100;   // last seen 155 frames ago
        gather({v});
        GDRV_fn_vClassifyViewVisuals(context);
        for (uint32_t list = 0; list < GDRV_C_PassListCount; ++list) {
            const bool expected = int(list) == c.list;
            EXPECT_EQ(passList(list).size(), expected ? 1u : 0u) << "list " << list;
        }
        // A visual filed for drawing is seen this frame; one left out is not.
        EXPECT_EQ(v->m_ucSeenCountdown, c.list == kNoList ? 100 : 255);
        if (c.skinned && c.list != GDRV_k_ListScreenSpace && c.list != kNoList)
            EXPECT_EQ((v->m_uwDrawFlags & GDRV_k_DrawRigidThisFrame) != 0, c.drawnRigid);
    }
}

TEST_F(PassListsTest, OpaqueRigidVisualsMarkedForOutlinesAreListedForThem) {
    GFX_st_Visual* plain = visual();
    GFX_st_Visual* marked = visual();
    GFX_st_Visual* markedB = visual();
    GFX_st_Visual* transparent = visual(100);
    marked->m_ulFlags = GDRV_k_VisualOutlined;
    markedB->m_ulFlags = GDRV_k_VisualOutlinedB;
    transparent->m_ulFlags = GDRV_k_VisualOutlined;
    gather({plain, marked, markedB, transparent});
    GDRV_fn_vClassifyViewVisuals(context);
    ASSERT_EQ(context->m_stOutlineVisuals.m_ulCount, 2u);
    EXPECT_EQ(BAS_fn_pGetData(&context->m_stOutlineVisuals)[0], marked);
    EXPECT_EQ(BAS_fn_pGetData(&context->m_stOutlineVisuals)[1], markedB);
    context->m_stOutlineVisuals.m_ulCount = 0;
}

TEST_F(PassListsTest, TheVisibleBoxTakesTheVisibleBoxesAndIsTheUnitBoxWhenAllAreCulled) {
    // An empty view leaves the box as it was.
    const float preset[6] = {1, 2, 3, 4, 5, 6};
    std::memcpy(context->m_stVisibleBox, preset, sizeof preset);
    gather({});
    GDRV_fn_vClassifyViewVisuals(context);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(context->m_stVisibleBox[i], preset[i]) << i;

    GFX_st_Visual* culled = visual(65025, 1.0f, false, true);
    culled->m_uwDrawWord = 0x2000;
    GFX_st_Visual* hidden = visual(65025, 1.0f, false, true);
    hidden->m_ucHide = GDRV_k_HideVisual;
    gather({culled, hidden});
    GDRV_fn_vClassifyViewVisuals(context);
    const float unit[6] = {-0.5f, -0.5f, -0.5f, 0.5f, 0.5f, 0.5f};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(context->m_stVisibleBox[i], unit[i]) << "all culled: " << i;

    GFX_st_Visual* a = visual(65025, 1.0f, false, true);
    GFX_st_Visual* b = visual(100, 1.0f, false, true);
    *static_cast<GEO_st_Box*>(a->m_pvBoundingVolume) = {{-3, 0, 1}, {-1, 2, 4}};
    *static_cast<GEO_st_Box*>(b->m_pvBoundingVolume) = {{5, -7, 2}, {6, -6, 3}};
    gather({culled, a, b});
    GDRV_fn_vClassifyViewVisuals(context);
    const float merged[6] = {-3, -7, 1, 6, 2, 4};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(context->m_stVisibleBox[i], merged[i]) << i;
}

// Opaque lists near to far, transparent ones far to near with a zero
// distance last; equal distances keep the order they were gathered in. The
// lists are sorted once per view.
TEST_F(PassListsTest, TheSortIsStableNearFirstForOpaqueAndFarFirstForTransparentLists) {
    GFX_st_Visual* t5a = visual(100, 5.0f);
    GFX_st_Visual* t10a = visual(100, 10.0f);
    GFX_st_Visual* t0 = visual(100, 0.0f);
    GFX_st_Visual* t5b = visual(100, 5.0f);
    GFX_st_Visual* t10b = visual(100, 10.0f);
    GFX_st_Visual* o7 = visual(65025, 7.0f);
    GFX_st_Visual* o2 = visual(65025, 2.0f);
    GFX_st_Visual* o7b = visual(65025, 7.0f);
    gather({t5a, t10a, t0, t5b, t10b, o7, o2, o7b});
    context->m_ulFlags &= ~GDRV_C_RendererPassListsSorted;
    GDRV_fn_vClassifyViewVisuals(context);
    GDRV_fn_vSortPassLists(context);
    EXPECT_EQ(passList(GDRV_k_ListTransparentRigid), (std::vector<GFX_st_Visual*>{t10a, t10b, t5a, t5b, t0}));
    EXPECT_EQ(passList(GDRV_k_ListOpaqueRigid), (std::vector<GFX_st_Visual*>{o2, o7, o7b}));
    EXPECT_NE(context->m_ulFlags & GDRV_C_RendererPassListsSorted, 0u);

    // Sorted already: a second sort leaves the lists alone.
    o2->m_fLodMetric = 100.0f;
    GDRV_fn_vSortPassLists(context);
    EXPECT_EQ(passList(GDRV_k_ListOpaqueRigid), (std::vector<GFX_st_Visual*>{o2, o7, o7b}));
}

// The pre-pass draws depth only: it leaves the render-state stacks, the two
// switches, the draw-into-screen-texture mark and the render target as they
// were. An element of opacity 8 or less is passed over; 9 is looked at; a
// fully opaque element whose mesh is never occlusion-tested marks its visual
// visible in the slot instead of drawing.
TEST_F(PassListsTest, ThePrePassLeavesEverythingAsItWasAndPassesOverFaintElements) {
    GFX_st_Visual* v = visual();
    GRO_st_Model* m = model(3, false);
    v->m_pstModel = m;
    GFX_fn_vSetVisualFlags(v, v->m_ulFlags | GFX_k_VisualInstance);
    ASSERT_TRUE(v->m_pstInstance);
    GFX_fn_vSetElementEntryCount(v->m_pstInstance, 3);
    const uint16_t opacities[3] = {65025, 9, 8};
    for (int i = 0; i < 3; ++i) v->m_pstInstance->m_pstFades[i].uwProduct = opacities[i];
    GRO_cl_Mesh* mesh = GRO_fn_pstCreateMesh(1);
    mesh->m_ulFlags |= 1u << 21;   // never occlusion-tested
    GRO_fn_pstModelElement(m, 0)->m_pstMesh = mesh;
    v->m_ulOcclusionWord = GDRV_k_OcclusionPending | (1u << 3);
    context->m_ucSlotIndex = 3;
    gather({v});
    GDRV_fn_vClassifyViewVisuals(context);

    IDirect3DSurface9* before = nullptr;
    device()->GetRenderTarget(0, &before);
    const uint32_t alphaTests = GDRV_g_pstDriver->m_astRenderStateStacks[D3DRS_ALPHATESTENABLE].m_ulDepth;
    const uint32_t colourWrites = GDRV_g_pstDriver->m_astRenderStateStacks[D3DRS_COLORWRITEENABLE].m_ulDepth;
    GDRV_g_bDepthOnly = 0;
    GDRV_g_bDrawHidden = 0;
    GDRV_fn_vDrawDepthPrePass(context);

    EXPECT_EQ(context->m_ucDrawElement, 1) << "element 2 (opacity 8) is passed over, element 1 (9) is not";
    EXPECT_FLOAT_EQ(context->m_fDrawOpacity, 9.0f / 65025.0f);
    EXPECT_EQ(v->m_ulOcclusionWord, 0u) << "element 0 marked the visual visible in slot 3";
    EXPECT_EQ(v->m_lQueryIndex, -1);
    EXPECT_EQ(GDRV_g_bDepthOnly, 0);
    EXPECT_EQ(GDRV_g_bDrawHidden, 0);
    EXPECT_EQ(context->m_ulReserved0, 0u);
    EXPECT_EQ(GDRV_g_pstDriver->m_ucDepthOnly, 0);
    EXPECT_EQ(GDRV_g_pstDriver->m_astRenderStateStacks[D3DRS_ALPHATESTENABLE].m_ulDepth, alphaTests);
    EXPECT_EQ(GDRV_g_pstDriver->m_astRenderStateStacks[D3DRS_COLORWRITEENABLE].m_ulDepth, colourWrites);
    IDirect3DSurface9* after = nullptr;
    device()->GetRenderTarget(0, &after);
    EXPECT_EQ(after, before) << "the screen texture is popped";
    if (before) before->Release();
    if (after) after->Release();
    GRO_fn_pstModelElement(m, 0)->m_pstMesh = nullptr;
    GRO_fn_vReleaseMesh(mesh);
}

}  // namespace
