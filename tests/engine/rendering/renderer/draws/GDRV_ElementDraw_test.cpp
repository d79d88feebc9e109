// The colour pass's element draws, read from the device's draw log: the
// opacity at which an element is skipped, drawn at once or queued, the
// variant blend of a slot, the queues a skinned visual may use, the 32
// nearest of too many lights, a failed material set-up, and the element
// matrices and skinning palette.
#include <gtest/gtest.h>

#include <array>

#include "engine/rendering/graphics/GFX.h"
#include "engine/rendering/lights/LIG.h"
#include "engine/rendering/renderer/detail/GDRV_ElementSetup.h"
#include "engine/rendering/renderer/detail/GDRV_RenderList.h"
#include "engine/rendering/renderer/detail/GDRV_Shells.h"
#include "engine/rendering/shaders/SHD.h"
#include "tests/engine/rendering/renderer/draws/ElementDrawKit.h"

namespace {

using ElementDraw = elementdrawkit::ElementDrawTest;

}  // namespace

TEST_F(ElementDraw, AnElementAtOrBelowTheSkipOpacityIsNotDrawn) {
    GFX_st_Visual* v = shown(model(mesh(1), {material()}));
    // 6 / 65025 lies below 0.0001, 7 / 65025 above it.
    struct Case {
        uint16_t product;
        size_t draws;
    } cases[] = {{6, 0}, {7, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.product);
        setElementFade(v, c.product);
        clearDraws();
        GDRV_fn_vDrawRigidVisual(context, v);
        // Below full opacity the group goes to the queue; drawing it shows it was not skipped.
        GDRV_fn_vDrawRenderQueue(context, 0);
        EXPECT_EQ(draws().size(), c.draws);
        context->m_astRenderQueue[0].m_ulCount = 0;
    }
}

TEST_F(ElementDraw, FullOpacityDrawsAtOnceAndJustBelowItQueuesUnlessOpaqueFlaggedAtFullFade) {
    struct Case {
        const char* what;
        uint16_t product;
        uint8_t materialFlags;
        uint8_t fade;
        size_t drawn, queued, elementDraws;
    } cases[] = {
        {"opacity 1.0", 65025, 0, 255, 1, 0, 1},
        {"opacity 0.9999", 65018, 0, 255, 0, 1, 0},
        {"opaque-flagged at full fade", 65018, 0x04, 255, 1, 0, 0},
        {"opaque-flagged while fading", 65018, 0x04, 200, 0, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GFX_st_Visual* v = shown(model(mesh(1), {material(c.materialFlags)}));
        v->m_ucFadeB = c.fade;
        setElementFade(v, c.product);
        GDRV_g_stViewPassCounts = {};
        clearDraws();
        GDRV_fn_vDrawRigidVisual(context, v);
        EXPECT_EQ(draws().size(), c.drawn);
        EXPECT_EQ(queued(0), c.queued);
        EXPECT_EQ(GDRV_g_stViewPassCounts.m_ulElementDraws, c.elementDraws);
        EXPECT_EQ(GDRV_g_stViewPassCounts.m_ulQueuedGroups, c.queued);
        context->m_astRenderQueue[0].m_ulCount = 0;
    }
}

TEST_F(ElementDraw, AVariantReplacesKeepsOrBlendsWithTheSlotMaterialByItsWeight) {
    MAT_st_Material* slot = material(0, 0, D3DCULL_NONE);
    MAT_st_Material* variant = material(0, 0, D3DCULL_CCW);
    GRO_st_Model* m = model(mesh(1), {slot});
    GRO_st_ModelElement* e = GRO_fn_pstModelElement(m, 0);
    GFX_fn_vSetElementVariantCount(e, 1);
    e->m_ppstVariants[0] = variant;
    ++variant->m_uwRefCount;
    GFX_st_Visual* v = shown(m);
    struct Case {
        uint8_t weight;
        std::vector<DWORD> culls;
        DWORD blend;
    } cases[] = {
        {0, {D3DCULL_NONE}, 0},
        {255, {D3DCULL_CCW}, 0},
        {128, {D3DCULL_NONE, D3DCULL_CCW}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.weight));
        e->m_pucVariantBytes[0] = c.weight;
        clearDraws();
        GDRV_fn_vDrawRigidVisual(context, v);
        const elementdrawkit::Draws log = draws();
        ASSERT_EQ(log.size(), c.culls.size());
        for (size_t i = 0; i < log.size(); ++i) {
            EXPECT_EQ(log[i].RenderState(D3DRS_CULLMODE), c.culls[i]);
            EXPECT_EQ(log[i].RenderState(D3DRS_ALPHABLENDENABLE), c.blend);
            if (c.blend) {
                EXPECT_EQ(log[i].RenderState(D3DRS_SRCBLEND), DWORD(D3DBLEND_SRCALPHA));
                EXPECT_EQ(log[i].RenderState(D3DRS_DESTBLEND), DWORD(D3DBLEND_ONE));
            }
        }
    }
}

TEST_F(ElementDraw, OnlyRigidVisualsRouteTransparentGroupsToQueuesThreeAndFour) {
    struct Case {
        uint32_t materialFlags;
        uint32_t rigidQueue;
    } cases[] = {{0x1000, 3}, {0x800, 4}, {0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rigidQueue);
        GFX_st_Visual* v = shown(model(mesh(1), {material(0x01, c.materialFlags)}));
        v->m_uwFadeProduct = 32512;
        for (uint32_t q = 0; q < GDRV_C_RenderQueueCount; ++q) context->m_astRenderQueue[q].m_ulCount = 0;
        GDRV_fn_vDrawRigidVisual(context, v);
        EXPECT_EQ(queued(c.rigidQueue), 1u) << "rigid";
        context->m_astRenderQueue[c.rigidQueue].m_ulCount = 0;
        GDRV_fn_vDrawSkinnedVisual(context, v);
        EXPECT_EQ(queued(0), 1u) << "skinned: the current queue";
        EXPECT_EQ(queued(3) + queued(4), 0u);
        context->m_astRenderQueue[0].m_ulCount = 0;
    }
}

TEST_F(ElementDraw, ThirtyThreeCandidateLightsKeepTheThirtyTwoNearest) {
    GFX_st_Visual* v = shown(model(mesh(1), {material()}));
    GFX_fn_vSetVisualFlags(v, v->m_ulFlags | 0x4000);
    std::vector<MATH_st_Matrix> places(33, MATH_g_stIdentityMatrix);
    std::vector<LIG_st_Light*> added;
    for (uint32_t i = 0; i < 33; ++i) {
        // Light i stands i + 1 units behind the camera's origin, the farthest added first.
        LIG_st_Light* l = light(2, LIG_k_FlagTouchesVisuals);
        places[i].T = {0.0f, 0.0f, float(33 - i)};
        l->m_pstMatrix = &places[i];
        GFX_fn_vAddVisualLight(v, l, nullptr);
        added.push_back(l);
    }
    ASSERT_EQ(v->m_ucLightCount, 33);
    GFX_st_DrawState draw{};
    GDRV_fn_vSelectVisualLights(context, v, &draw);
    ASSERT_EQ(context->m_ucDrawLightCount, 32);
    for (uint32_t i = 0; i < 32; ++i)
        EXPECT_NE(context->m_apstDrawLights[i], added[0]) << "the farthest light is the one left out";
    EXPECT_EQ(draw.m_ucLightCount, 32);
    for (LIG_st_Light* l : added) l->m_pstMatrix = nullptr;
    GFX_fn_vClearVisualLights(v);
}

TEST_F(ElementDraw, AFailedSetUpSkipsOnlyItsOwnGroup) {
    // A tree set without trees cannot be prepared.
    MAT_st_Material* broken = material(0, 0, D3DCULL_CCW);
    SHD_st_ShaderTreeSet* set = SHD_fn_pstNewShaderTreeSet();
    MAT_fn_vSetShaderTreeSet(broken, set);
    GFX_st_Visual* v = shown(model(mesh(3), {material(0, 0, D3DCULL_NONE), broken, material(0, 0, D3DCULL_CW)}));
    GDRV_fn_vDrawRigidVisual(context, v);
    const elementdrawkit::Draws log = draws();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].RenderState(D3DRS_CULLMODE), DWORD(D3DCULL_NONE));
    EXPECT_EQ(log[0].start, 0u);
    EXPECT_EQ(log[1].RenderState(D3DRS_CULLMODE), DWORD(D3DCULL_CW));
    EXPECT_EQ(log[1].start, 6u);
}

TEST_F(ElementDraw, TheRenderingLayersSingleElementDrawIsTheElementDraw) {
    GRO_st_Model* m = model(mesh(2), {material(), material()});
    GFX_st_Visual* v = shown(m);
    GDRV_fn_vDrawElement(GRO_fn_pstModelElement(m, 0), v);
    EXPECT_EQ(draws().size(), 2u);
    EXPECT_EQ(GDRV_g_stViewPassCounts.m_ulElementDraws, 1u);
}

TEST_F(ElementDraw, FullShellsDrawTheBaseAndEachShellAlphaTestedHarder) {
    MAT_st_Material* fur = material(0, GDRV_k_MaterialFullShells);
    SHD_st_ShaderTreeSet* set = SHD_fn_pstNewShaderTreeSet();
    set->m_ulKey = 0;   // a set of no bigfile entry
    ASSERT_TRUE(SHD_fn_bBuildBuiltinTree(2, &set->m_astTrees[0]));
    MAT_fn_vSetShaderTreeSet(fur, set);
    fur->m_ucInflatePasses = 4;
    fur->m_fInflateScale = 1.0f;
    GFX_st_Visual* v = shown(model(mesh(1), {fur}));
    GDRV_fn_vDrawRigidVisual(context, v);
    const elementdrawkit::Draws log = draws();
    // n = 4: the base and four shells, references (j x 255 / 5) / 2.
    ASSERT_EQ(log.size(), 5u);
    const DWORD references[] = {0, 25, 51, 76, 102};
    for (size_t j = 0; j < log.size(); ++j) {
        SCOPED_TRACE(j);
        EXPECT_EQ(log[j].RenderState(D3DRS_ALPHATESTENABLE), j == 0 ? 0u : 1u);
        EXPECT_EQ(log[j].RenderState(D3DRS_ALPHAREF), references[j]);
        EXPECT_EQ(log[j].RenderState(D3DRS_ALPHAFUNC), DWORD(D3DCMP_GREATER));
        EXPECT_EQ(log[j].RenderState(D3DRS_ZWRITEENABLE), 1u);
    }
    EXPECT_FLOAT_EQ(GDRV_g_fShellExtent, 4.0f);
    EXPECT_NEAR(GDRV_g_fShellOffset, -0.9f * 4.0f, 1e-5f) << "shell 4: -0.9 x (4 x 4)^0.5 x 1";
    EXPECT_TRUE(v->m_ulFlags & GDRV_k_VisualFullShellsDrawn);
}

TEST_F(ElementDraw, TransparentGroupsOfAnOpaqueElementGoToTheirQueues) {
    struct Case {
        const char* what;
        uint8_t materialFlags;
        uint32_t materialWord;
        uint32_t visualFlags;
        uint32_t queue;
    } cases[] = {
        {"plain transparent", 0x01, 0, 0, 0},
        {"camera-attached", 0x01, 0, 0x4, 5},
        {"distance-reduced shells", 0, GDRV_k_MaterialReducedShells, 0, 6},
        {"flag-word bit 11 before the shells", 0x01, 0x800 | GDRV_k_MaterialReducedShells, 0, 4},
        {"flag-word bit 12 first", 0x01, 0x1800, 0x4, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GFX_st_Visual* v = shown(model(mesh(1), {material(c.materialFlags, c.materialWord)}));
        v->m_ulFlags |= c.visualFlags;
        clearDraws();
        GDRV_fn_vDrawRigidVisual(context, v);
        EXPECT_TRUE(draws().empty());
        for (uint32_t q = 0; q < GDRV_C_RenderQueueCount; ++q) {
            EXPECT_EQ(queued(q), q == c.queue ? 1u : 0u) << "queue " << q;
            context->m_astRenderQueue[q].m_ulCount = 0;
        }
    }
}

// The matrices an element draws with: the instance's element matrix
// (transposed into three rows) for a rigid element, the instance's bones as
// the skinning palette for a skinned one, neither in screen space; the
// draw-state bits 3 and 4 tell the shaders which.
TEST_F(ElementDraw, ElementsDrawWithTheirInstanceMatrixOrTheSkinningPalette) {
    const uint32_t elementRegister = static_cast<uint32_t>(GDRV_g_alVertexRegisters[7]);
    const uint32_t paletteRegister = static_cast<uint32_t>(GDRV_g_alVertexRegisters[8]);
    auto row = [](uint32_t reg) {
        std::array<float, 4> value{};
        dev()->GetVertexShaderConstantF(reg, value.data(), 1);
        return value;
    };
    const std::array<float, 4> marker = {-7.0f, -7.0f, -7.0f, -7.0f};

    GRO_cl_Mesh* rigidMesh = mesh(1);
    rigidMesh->m_ulFlags &= ~GRO_C_MeshSkinned;
    GFX_st_Visual* v = shown(model(rigidMesh, {material()}));
    GFX_fn_vSetVisualFlags(v, v->m_ulFlags | 0x10);
    GFX_fn_vSetElementMatrixCount(v->m_pstInstance, 1);
    v->m_pstInstance->m_pstElementMatrices[0] = MATH_g_stIdentityMatrix;
    v->m_pstInstance->m_pstElementMatrices[0].T = {1.0f, 2.0f, 3.0f};
    GFX_st_DrawState draw{};
    GDRV_fn_vSetElementMatrices(0, &draw, v, rigidMesh);
    EXPECT_EQ(draw.m_ulDrawFlags & 0x18u, 0x8u);
    EXPECT_EQ(row(elementRegister), (std::array<float, 4>{1.0f, 0.0f, 0.0f, 1.0f}));
    EXPECT_EQ(row(elementRegister + 2)[3], 3.0f);

    // The colour draw of the element sets the same row.
    dev()->SetVertexShaderConstantF(elementRegister, marker.data(), 1);
    GDRV_fn_vDrawRigidVisual(context, v);
    ASSERT_EQ(draws().size(), 1u);
    EXPECT_EQ(row(elementRegister)[3], 1.0f);

    // An element past the instance's matrices, or a screen-space visual, gets none.
    draw.m_ulDrawFlags = 0x18;
    GDRV_fn_vSetElementMatrices(1, &draw, v, rigidMesh);
    EXPECT_EQ(draw.m_ulDrawFlags & 0x18u, 0u);
    GFX_fn_vSetVisualFlags(v, v->m_ulFlags | 0x400);
    dev()->SetVertexShaderConstantF(elementRegister, marker.data(), 1);
    draw.m_ulDrawFlags = 0x18;
    GDRV_fn_vSetElementMatrices(0, &draw, v, rigidMesh);
    EXPECT_EQ(draw.m_ulDrawFlags & 0x18u, 0u);
    EXPECT_EQ(row(elementRegister), marker);
    GFX_fn_vSetVisualFlags(v, v->m_ulFlags & ~0x400u);

    // Skinned: every bone's three rows in skeleton order, at most 40 bones.
    GRO_cl_Mesh* skinnedMesh = mesh(1);
    skinnedMesh->m_ulFlags |= GRO_C_MeshSkinned;
    GFX_fn_vSetBoneMatrixCount(v->m_pstInstance, 42, nullptr);
    for (uint32_t b = 0; b < 42; ++b) {
        v->m_pstInstance->m_pstBones[b] = MATH_g_stIdentityMatrix;
        v->m_pstInstance->m_pstBones[b].X.x = float(b);
    }
    const uint32_t pastLast = paletteRegister + 3 * GDRV_k_SkinningPaletteBones;
    dev()->SetVertexShaderConstantF(pastLast, marker.data(), 1);
    GDRV_fn_vSetElementMatrices(0, &draw, v, skinnedMesh);
    EXPECT_EQ(draw.m_ulDrawFlags & 0x18u, 0x10u);
    EXPECT_EQ(row(paletteRegister + 3 * 5)[0], 5.0f);
    EXPECT_EQ(row(paletteRegister + 3 * 39)[0], 39.0f);
    EXPECT_EQ(row(pastLast), marker);

    // A skinned visual drawn rigid this frame takes the element matrix.
    v->m_uwDrawFlags |= 0x400;
    GDRV_fn_vSetElementMatrices(0, &draw, v, skinnedMesh);
    EXPECT_EQ(draw.m_ulDrawFlags & 0x18u, 0x8u);
    v->m_uwDrawFlags &= ~0x400;
    GRO_fn_vReleaseMesh(skinnedMesh);
}

// Each drawn group keeps its motion history: one render-list entry per model
// element and group, found again when drawn again.
TEST_F(ElementDraw, EachDrawnGroupRecordsItsRenderListEntryOnce) {
    GFX_st_Visual* v = shown(model(mesh(2), {material(), material()}));
    const uint32_t before = context->m_stRenderList.m_ulCount;
    GDRV_fn_vDrawRigidVisual(context, v);
    GDRV_fn_vDrawRigidVisual(context, v);
    EXPECT_EQ(context->m_stRenderList.m_ulCount, before + 2);
    EXPECT_GE(GDRV_fn_lFindRenderListEntry(context, v, 0, 0), 0);
    EXPECT_GE(GDRV_fn_lFindRenderListEntry(context, v, 0, 1), 0);
    GDRV_fn_vDropRenderList();
}

// Morph records in the instance's entry list: the table finds each element's
// first record; binding a record takes at most four of the entries after it
// (and no more than there are), their weights over 8192, their target pairs
// as streams 2k+1 and 2k+2 of the mesh's morph buffer, and a mask of 1.0 each.
TEST_F(ElementDraw, MorphRecordsBindTheirTargetsWeightsAndMask) {
    GRO_cl_Mesh* m = mesh(1);
    GFX_st_Visual* v = shown(model(m, {material()}));
    GFX_fn_vSetVisualFlags(v, v->m_ulFlags | 0x10);
    GFX_st_VisualInstance* instance = v->m_pstInstance;
    const GFX_st_InstanceEntry entries[] = {
        {2, 0, 1, 0, 0},                      // element 2: one target
        {1, 0, 0, 0, 4096},                   //   targets 1 and 0 at 0.5
        {0, 0, 6, 0, 0},                      // element 0: asks six, three follow
        {0, 1, 0, 0, 8192},                   //   1.0
        {2, 9, 0, 0, uint16_t(-8192)},        //   -1.0, its second target absent
        {1, 2, 0, 0, 2048},                   //   0.25
    };
    for (const GFX_st_InstanceEntry& e : entries) ASSERT_TRUE(GFX_fn_bAppendInstanceEntry(instance, &e));
    uint8_t table[GDRV_k_MorphTableSize];
    GDRV_fn_vBuildMorphTable(v, table);
    EXPECT_EQ(table[2], 0);
    EXPECT_EQ(table[0], 2);
    EXPECT_EQ(table[1], GDRV_k_NoMorphRecord);

    GRO_fn_vSetMeshMorphTargets(m, GRO_fn_pstCreateMorphTargetSet(3, 10));
    GFX_st_DrawState draw{};
    GDRV_fn_vBindMorphTargets(2, &draw, v, m);
    EXPECT_EQ((draw.m_ulDrawFlags >> 5) & 7u, 3u);
    std::array<float, 4> weights{}, mask{};
    dev()->GetVertexShaderConstantF(static_cast<uint32_t>(GDRV_g_alVertexRegisters[12]), weights.data(), 1);
    dev()->GetVertexShaderConstantF(static_cast<uint32_t>(GDRV_g_alVertexRegisters[13]), mask.data(), 1);
    EXPECT_EQ(weights, (std::array<float, 4>{1.0f, -1.0f, 0.25f, 0.0f}));
    EXPECT_EQ(mask, (std::array<float, 4>{1.0f, 1.0f, 1.0f, 0.0f}));
    struct Stream {
        UINT stream;
        bool bound;
        UINT offset;
    } streams[] = {{1, true, 0}, {2, true, 120}, {3, true, 240}, {4, false, 0}, {5, true, 120}, {6, true, 240}};
    for (const Stream& s : streams) {
        SCOPED_TRACE(s.stream);
        IDirect3DVertexBuffer9* buffer = nullptr;
        UINT offset = 0, stride = 0;
        dev()->GetStreamSource(s.stream, &buffer, &offset, &stride);
        EXPECT_EQ(buffer != nullptr, s.bound);
        if (buffer) {
            EXPECT_EQ(offset, s.offset);
            EXPECT_EQ(stride, 12u);
            buffer->Release();
        }
    }
    // A record past the list binds nothing and zeroes the weights.
    GDRV_fn_vBindMorphTargets(200, &draw, v, m);
    EXPECT_EQ((draw.m_ulDrawFlags >> 5) & 7u, 0u);
    dev()->GetVertexShaderConstantF(static_cast<uint32_t>(GDRV_g_alVertexRegisters[12]), weights.data(), 1);
    EXPECT_EQ(weights, (std::array<float, 4>{}));
    for (UINT s = 1; s <= 6; ++s) dev()->SetStreamSource(s, nullptr, 0, 0);
}
