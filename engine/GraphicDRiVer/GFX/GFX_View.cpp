#include "engine/GraphicDRiVer/GFX/GFX_View.h"

#include <cmath>
#include <cstring>

#include "engine/MEMory/MEM.h"

float GFX_g_fViewScaleFactor = 0.5f;
float GFX_g_fViewRangeSetting = 1.0f;
uint32_t GFX_g_ulViewCount;

GFX_st_View* GFX_fn_pCreateView() {
    auto* v = static_cast<GFX_st_View*>(MEM_fn_pvAlloc(sizeof(GFX_st_View)));
    std::memset(v, 0, sizeof(*v));
    v->m_ucRenderTarget = GFX_k_NoRenderTarget;
    v->m_fWidth = v->m_fHeight = 1.0f;
    v->m_fSizeFactorX = v->m_fSizeFactorY = 1.0f;
    v->m_fPixelScale = 1.0f;
    v->m_stCamera.m_stOwnMatrix = MATH_g_stIdentityMatrix;
    v->m_stCamera.m_pstMatrix = &v->m_stCamera.m_stOwnMatrix;
    v->m_stCamera.m_fFieldOfView = 1.5707964f;
    v->m_stCamera.m_fNear = 0.1f;
    v->m_stCamera.m_fFar = 100.0f;
    v->m_stCamera.m_fMaxDistance = 100.0f;
    ++GFX_g_ulViewCount;
    return v;
}

void GFX_fn_vDestroyView(GFX_st_View* view) {
    if (!view) return;
    MEM_fn_vFree(view);
    --GFX_g_ulViewCount;
}

void GFX_fn_vSetViewRect(GFX_st_View* view, float left, float top, float width, float height) {
    view->m_fLeft = left;
    view->m_fTop = top;
    view->m_fWidth = left + width <= 1.0f ? width : 1.0f;
    view->m_fHeight = top + height <= 1.0f ? height : 1.0f;
}

void GFX_fn_vUpdateViewScale(GFX_st_View* view) {
    const float pixels = float(view->m_uwHeight) * view->m_fHeight * GFX_g_fViewScaleFactor;
    if ((view->m_stCamera.m_ulFlags & 1) || pixels <= 0.0f) {
        view->m_fPixelScale = 1.0f;
        return;
    }
    view->m_fPixelScale = std::tan(view->m_stCamera.m_fFieldOfView * 0.25f) / pixels;
}

uint16_t GFX_fn_uwGetScaledPixelWidth(const GFX_st_View* view) {
    return static_cast<uint16_t>(static_cast<long>(std::nearbyint(float(view->m_uwWidth) * view->m_fSizeFactorX)));
}

uint16_t GFX_fn_uwGetScaledPixelHeight(const GFX_st_View* view) {
    return static_cast<uint16_t>(static_cast<long>(std::nearbyint(float(view->m_uwHeight) * view->m_fSizeFactorY)));
}

void GFX_fn_vRelocateView(GFX_st_View* view) {
    if (!MEM_fn_bBeginRelocation(view)) return;
    // The camera may look through the view's own matrix, which moved with it.
    MEM_fn_vRelocate(view->m_stCamera.m_pstMatrix);
    MEM_fn_vRelocate(view->m_pstLinked);
}
