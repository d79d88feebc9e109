/*
 * Creates views and derives from their pixel size, normalised size and camera the pixel scale, the
 * far distance and the view-projection matrix. The matrix is a stored result: the frustum test
 * reads what the last update wrote, so the update has to run after a camera or size change and
 * before the test. Changing a field recomputes nothing by itself.
 */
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
    // The zero left by the memset would name render target 0, so "none" has to be written
    // explicitly.
    v->m_ucRenderTarget = GFX_k_NoRenderTarget;
    v->m_fWidth = v->m_fHeight = 1.0f;
    v->m_fSizeFactorX = v->m_fSizeFactorY = 1.0f;
    v->m_fPixelScale = 1.0f;
    v->m_stCamera.m_stOwnMatrix = MATH_g_stIdentityMatrix;
    // The pointer leads into the record itself; a byte copy of a view would go on looking through
    // the first view's matrix.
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
    // With 720 pixels, a normalised height of 1 and the factor 0.5 this is 360; a field of view of
    // pi / 2 then gives tan(pi / 8) / 360, about 0.00115.
    const float pixels = float(view->m_uwHeight) * view->m_fHeight * GFX_g_fViewScaleFactor;
    if ((view->m_stCamera.m_ulFlags & 1) || pixels <= 0.0f) {
        view->m_fPixelScale = 1.0f;
        return;
    }
    view->m_fPixelScale = std::tan(view->m_stCamera.m_fFieldOfView * 0.25f) / pixels;
}

uint16_t GFX_fn_uwGetScaledPixelWidth(const GFX_st_View* view) {
    // In the default rounding mode halves go to the even neighbour: 5 pixels at factor 0.5 give 2,
    // 7 pixels give 4.
    return static_cast<uint16_t>(static_cast<long>(std::nearbyint(float(view->m_uwWidth) * view->m_fSizeFactorX)));
}

uint16_t GFX_fn_uwGetScaledPixelHeight(const GFX_st_View* view) {
    return static_cast<uint16_t>(static_cast<long>(std::nearbyint(float(view->m_uwHeight) * view->m_fSizeFactorY)));
}

void GFX_fn_vUpdateViewProjectionMatrix(GFX_st_View* view) {
    const GFX_st_ViewCamera& c = view->m_stCamera;
    if (!c.m_pstMatrix) return;
    const float width = float(view->m_uwWidth) * view->m_fWidth;
    const float height = float(view->m_uwHeight) * view->m_fHeight;
    // A new view has a pixel size of zero, so the aspect falls back to 1 instead of dividing by
    // zero.
    const float aspect = width > 0.0f && height > 0.0f ? width / height : 1.0f;
    const float far = GFX_fn_fGetViewFarDistance(view);
    MATH_st_Matrix inverse, projection;
    MATH_fn_vInvertMatrix(&inverse, c.m_pstMatrix);
    MATH_fn_vPerspectiveMatrix(&projection, c.m_fFieldOfView, aspect, c.m_fNear, far);
    // Points are row vectors, so the inverse camera matrix stands first: world to camera space,
    // then to clip space.
    MATH_fn_vMulMatrix(&view->m_stViewProjection, &inverse, &projection);
}

float GFX_fn_fGetViewFarDistance(const GFX_st_View* view) {
    const GFX_st_ViewCamera& c = view->m_stCamera;
    float far = c.m_fFar * GFX_g_fViewRangeSetting;
    // A maximum distance of zero or less means no limit. A far distance of 100 at range setting 2
    // gives 200, which a maximum of 100 cuts back to 100.
    if (c.m_fMaxDistance > 0.0f && c.m_fMaxDistance < far) far = c.m_fMaxDistance;
    return far;
}

bool GFX_fn_bViewFrustumTest(const GFX_st_View* view, const GEO_st_Box* box) {
    const float* m = MATH_fn_pfMatrix(&view->m_stViewProjection);
    // Bit k of a corner's code: outside plane k (-w < x, x < w, -w < y, y < w, 0 < z, z < w).
    uint32_t common = 0x3F;
    // A plane's bit survives only while every corner so far lies outside that plane; once none is
    // left the box cannot be rejected and the loop stops. The test is conservative: a box outside
    // the frustum but not wholly beyond a single plane still passes.
    for (int corner = 0; corner < 8 && common; ++corner) {
        // The bits of the corner number choose max or min per axis: corner 5 (binary 101) takes
        // max x, min y, max z.
        const float p[3] = {corner & 1 ? box->stMax.x : box->stMin.x, corner & 2 ? box->stMax.y : box->stMin.y,
                            corner & 4 ? box->stMax.z : box->stMin.z};
        float clip[4];
        for (int c = 0; c < 4; ++c) clip[c] = p[0] * m[c] + p[1] * m[4 + c] + p[2] * m[8 + c] + m[12 + c];
        const float w = clip[3];
        uint32_t code = 0;
        if (clip[0] < -w) code |= 0x01;
        if (clip[0] > w) code |= 0x02;
        if (clip[1] < -w) code |= 0x04;
        if (clip[1] > w) code |= 0x08;
        if (clip[2] < 0.0f) code |= 0x10;
        if (clip[2] > w) code |= 0x20;
        common &= code;
    }
    return common == 0;
}

void GFX_fn_vRelocateView(GFX_st_View* view) {
    if (!MEM_fn_bBeginRelocation(view)) return;
    // The camera may look through the view's own matrix, which moved with it.
    MEM_fn_vRelocate(view->m_stCamera.m_pstMatrix);
    MEM_fn_vRelocate(view->m_pstLinked);
}
