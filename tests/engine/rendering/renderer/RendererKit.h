#pragma once
// What the view-pass tests share: the in-memory device with the renderer's
// context and a current view, and visuals over small models of the test's
// own (rigid, or skinned through a skeleton record that is only pointed at).
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/rendering/driver/GDRV.h"
#include "engine/rendering/graphics/GFX.h"
#include "engine/rendering/models/GRO.h"
#include "engine/rendering/renderer/GDRV_Renderer.h"
#include "tests/engine/rendering/driver/DriverKit.h"

namespace rendererkit {

class RendererTest : public driverkit::DriverTest {
protected:
    void SetUp() override {
        DriverTest::SetUp();
        ASSERT_TRUE(create());
        context = GDRV_fn_pstCreateRenderer();
        ASSERT_TRUE(context);
        view = GFX_fn_pCreateViewWithArea(800, 600, 0, 0);
        GFX_fn_vSetCurrentView(view, view->m_pstCamera);
    }
    void TearDown() override {
        for (GFX_st_Visual* v : visuals) {
            v->m_pstModel = nullptr;   // the test's models, not counted by the visual
            v->m_pvBoundingVolume = nullptr;
            GFX_fn_vDestroyVisual(v);
        }
        for (GRO_st_Model* m : models) {
            m->m_pstSkeleton = nullptr;
            GRO_fn_vReleaseModel(m);
        }
        GFX_fn_vDestroyView(view);
        GDRV_fn_vDestroyRenderer();
        GDRV_g_bDepthOnly = 0;
        GDRV_g_bDrawHidden = 0;
        GDRV_g_bMainView = 0;
        DriverTest::TearDown();
    }
    // A model of n elements in one level of detail; skinned when asked.
    GRO_st_Model* model(uint8_t elements, bool skinned) {
        GRO_st_Model* m = GRO_fn_pstCreateModel(elements);
        m->m_uwReferenceCount = 1;
        if (skinned) m->m_pstSkeleton = &skeleton;
        models.push_back(m);
        return m;
    }
    // A visual of opacity o (of 65025) at squared distance d; with a box when asked.
    GFX_st_Visual* visual(uint16_t opacity = 65025, float distance = 1.0f, bool skinned = false, bool withBox = false) {
        GFX_st_Visual* v = GFX_fn_pstCreateVisual();
        visuals.push_back(v);
        v->m_pstModel = model(1, skinned);
        v->m_uwFadeProduct = opacity;
        v->m_fLodMetric = distance;
        v->m_uwDrawWord = 0;
        if (withBox) {
            boxes.push_back(std::make_unique<GEO_st_Box>(GEO_st_Box{{-1, -1, -1}, {1, 1, 1}}));
            v->m_pvBoundingVolume = boxes.back().get();
        }
        return v;
    }
    void gather(std::initializer_list<GFX_st_Visual*> list) {
        context->m_stViewVisuals.m_ulCount = 0;
        for (GFX_st_Visual* v : list) {
            void* item = v;
            BAS_fn_ulPushValue(&context->m_stViewVisuals, &item);
        }
    }
    std::vector<GFX_st_Visual*> passList(uint32_t list) const {
        std::vector<GFX_st_Visual*> out;
        const BAS_st_Array<void*>& a = context->m_astPassLists[list];
        for (uint32_t i = 0; i < a.m_ulCount; ++i) out.push_back(static_cast<GFX_st_Visual*>(BAS_fn_pGetData(&a)[i]));
        return out;
    }
    static IDirect3DDevice9* device() { return GDRV_fn_pGetDevice(); }

    GDRV_st_RendererContext* context = nullptr;
    GFX_st_View* view = nullptr;
    GRO_st_Skeleton skeleton{};
    std::vector<GFX_st_Visual*> visuals;
    std::vector<GRO_st_Model*> models;
    std::vector<std::unique_ptr<GEO_st_Box>> boxes;
};

}  // namespace rendererkit
