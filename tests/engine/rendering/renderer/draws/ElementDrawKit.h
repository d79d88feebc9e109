#pragma once
// A device with the classic variants, the renderer context with an 800 x
// 600 view made current, and small meshes, materials, models and visuals
// for the element draws, all released at the end.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "engine/rendering/driver/GDRV_DeviceResources.h"
#include "engine/rendering/driver/GDRV.h"
#include "engine/rendering/driver/GDRV_Shading.h"
#include "engine/rendering/graphics/GFX.h"
#include "engine/rendering/models/GRO.h"
#include "engine/rendering/models/mesh/GRO_Mesh.h"
#include "engine/rendering/materials/MAT.h"
#include "engine/rendering/renderer/detail/GDRV_RenderQueues.h"
#include "engine/rendering/renderer/detail/GDRV_ViewDraw.h"
#include "engine/rendering/renderer/detail/GDRV_ViewPassCounts.h"
#include "engine/rendering/renderer/detail/GDRV_VisualDraw.h"
#include "platform/d3d9/d3d9_testing.h"
#include "tests/engine/rendering/graphics/drawsetup/DrawSetupKit.h"

namespace elementdrawkit {

using Draws = std::vector<d3d9_testing::DrawRecord>;

class ElementDrawTest : public drawsetupkit::DrawSetupTest {
protected:
    void SetUp() override {
        DrawSetupTest::SetUp();
        previous = std::filesystem::current_path();
        std::filesystem::current_path(folder);
        classickit::CopySources(folder, KOLM_CLASSIC_BIN_DIR);
        start();
        classickit::LoadSets();
        // The reduced draws' pass material, as the rendering layer makes it.
        MAT_fn_vCreateDefaultMaterial();
        context = GDRV_g_pstRenderer;
        view = GFX_fn_pCreateViewWithArea(800, 600, 0, 0);
        GFX_fn_vSetCurrentView(view, view->m_pstCamera);
        GDRV_fn_vSetupViewProjection(context, nullptr);
        GDRV_g_stViewPassCounts = {};
        d3d9_testing::ClearDraws(dev());
    }
    void TearDown() override {
        for (GFX_st_Visual* v : visuals) GFX_fn_vSetVisualModel(v, nullptr);
        for (GRO_st_Model* m : models) GRO_fn_vReleaseModel(m);
        models.clear();
        for (MAT_st_Material* m : materials) MAT_fn_vReleaseMaterial(m);
        materials.clear();
        context->m_pstSpecialCamera = nullptr;
        GFX_fn_vDestroyView(view);
        MAT_fn_vReleaseDefaultMaterial();
        classickit::ReleaseSets();
        std::filesystem::current_path(previous);
        GDRV_g_bNoShadowPass = 0;
        DrawSetupTest::TearDown();
    }

    // A mesh of one triangle per group, the groups one after another in the
    // index buffer, group g on material slot g.
    GRO_cl_Mesh* mesh(uint32_t ulGroups) {
        GRO_cl_Mesh* m = GRO_fn_pstCreateMesh(ulGroups);
        const uint32_t vertices = 3 * ulGroups;
        GDRV_st_BufferHandle* vb = nullptr;
        GDRV_st_BufferHandle* ib = nullptr;
        GRO_fn_vNewMeshVertexBuffer(vertices * kStride, &vb);
        GRO_fn_vNewMeshIndexBuffer(vertices, &ib);
        GRO_fn_vSetMeshVertexBuffer(m, vb, vertices);
        GRO_fn_vSetMeshIndexBuffer(m, ib);
        uint16_t* indices = nullptr;
        if (GRO_fn_bLockMeshIndices(m, reinterpret_cast<void**>(&indices))) {
            for (uint32_t i = 0; i < vertices; ++i) indices[i] = static_cast<uint16_t>(i);
            GRO_fn_vUnlockMeshIndices(m);
        }
        m->m_ucVertexSize = kStride;
        m->m_ulFlags = 0x1;   // no colour stream
        for (uint32_t g = 0; g < ulGroups; ++g) {
            GRO_st_MeshElement& e = m->element(g);
            e.m_uwFirstVertex = static_cast<uint16_t>(3 * g);
            e.m_uwVertexCount = 3;
            e.m_uwStartIndex = static_cast<uint16_t>(3 * g);
            e.m_uwPrimitiveCount = 1;
            e.m_ucPrimitiveType = D3DPT_TRIANGLELIST;
            e.m_ucMaterialSlot = static_cast<uint8_t>(g);
        }
        return m;
    }
    // A one-layer classic material whose layer sets the cull mode, so that
    // the draw log tells which material drew.
    MAT_st_Material* material(uint8_t ucFlags = 0, uint32_t ulFlags = 0, uint32_t ulCull = D3DCULL_CW) {
        MAT_st_Material* m = MAT_fn_pCreateMaterial(1);
        m->m_uwRefCount = 1;
        m->m_ucFlags = ucFlags;
        m->m_ulFlags = ulFlags;
        MAT_fn_vSetRenderState(MAT_fn_pstGetLayer(m, 0), MAT_C_StateCullMode, ulCull);
        materials.push_back(m);
        return m;
    }
    // A one-element model over the mesh, slot g holding the g-th material.
    GRO_st_Model* model(GRO_cl_Mesh* pstMesh, std::vector<MAT_st_Material*> slots) {
        GRO_st_Model* m = GRO_fn_pstCreateModel(1, 1);
        GRO_fn_vAddModelRef(m);
        GRO_st_ModelElement* e = GRO_fn_pstModelElement(m, 0);
        GRO_fn_vInitModelElement(e, pstMesh, static_cast<uint8_t>(slots.size()));
        for (size_t i = 0; i < slots.size(); ++i) GRO_fn_vSetElementMaterial(e, static_cast<uint8_t>(i), slots[i]);
        models.push_back(m);
        return m;
    }
    // A visible, fully opaque visual of the model 10 units in front of the camera.
    GFX_st_Visual* shown(GRO_st_Model* pstModel) {
        GFX_st_Visual* v = visual(100.0f);
        GFX_fn_vSetVisualModel(v, pstModel);
        placement = MATH_g_stIdentityMatrix;
        placement.T = {0.0f, 10.0f, 0.0f};
        v->m_pvTransform = &placement;
        v->m_ucFadeA = v->m_ucFadeB = 255;
        v->m_uwFadeProduct = 65025;
        return v;
    }
    // Element fades: the instance record with one fade entry per element.
    static void setElementFade(GFX_st_Visual* v, uint16_t uwProduct) {
        GFX_fn_vSetVisualFlags(v, v->m_ulFlags | 0x10);
        GFX_fn_vSetElementEntryCount(v->m_pstInstance, 1);
        v->m_pstInstance->m_pstFades[0] = {255, 255, uwProduct};
    }
    static Draws draws() { return d3d9_testing::Draws(dev()); }
    static void clearDraws() { d3d9_testing::ClearDraws(dev()); }
    uint32_t queued(uint32_t q) const { return context->m_astRenderQueue[q].m_ulCount; }
    static float opacityConstant() {
        float value[4] = {};
        dev()->GetVertexShaderConstantF(static_cast<uint32_t>(GDRV_g_lObjectParamsVertexRegister), value, 1);
        return value[1];
    }
    static float stateFloat(const d3d9_testing::DrawRecord& d, D3DRENDERSTATETYPE state) {
        const DWORD bits = d.RenderState(state);
        float value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }

    static constexpr uint32_t kStride = 32;
    std::filesystem::path previous;
    GDRV_st_RendererContext* context = nullptr;
    GFX_st_View* view = nullptr;
    MATH_st_Matrix placement{};
    std::vector<MAT_st_Material*> materials;
    std::vector<GRO_st_Model*> models;
};

}  // namespace elementdrawkit
