/*
 * Manages views and cameras and does the projection work between world space, camera space and
 * view pixels. A view holds a pixel area, a rectangle given as fractions of that area, and a
 * counted reference to a camera; from these come the projection, the viewport matrix and the pixel
 * scale. Points are row vectors, so matrices are chained left to right: inverse camera,
 * projection, viewport. The two visibility tests read the matrix stored by
 * GFX_fn_vUpdateViewProjectionMatrix, which has to run first after the camera or the area changes,
 * while the other projections build their matrices at each call. GFX_fn_vSetCurrentView copies the
 * rectangle and the pixel scale to the renderer, so later changes to the view need another call.
 */
#include "engine/rendering/graphics/detail/GFX_View.h"

#include <cmath>
#include <cstring>

#include "engine/foundation/debug/DBG.h"
#include "engine/rendering/driver/GDRV.h"
#include "engine/rendering/driver/GDRV_Drawing.h"
#include "engine/rendering/graphics/detail/GFX_PostProcessBlock.h"
#include "engine/rendering/graphics/detail/GFX_RendererAccess.h"
#include "engine/rendering/graphics/GFX_Services.h"
#include "engine/rendering/materials/MAT.h"
#include "engine/foundation/math/MATH.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/rendering/streaming/STX.h"

// Raised by GFX_fn_pCreateView and lowered by GFX_fn_vDestroyView; destroying a null view leaves
// it alone.
uint32_t GFX_g_ulViewCount;

namespace {

// Turns a curve value of 0 to 4 into 0 to 255: 4 x 63.75 is 255.
constexpr float gfxViewCurveScale = 63.75f;
// A w nearer to 0 than this is treated as 0, because dividing by it would give meaningless, huge
// coordinates.
constexpr float gfxViewTinyW = 1e-9f;
constexpr float gfxViewFarAway = 3.4028235e38f;

// Keeps w beside the coordinates so that a caller can test it before dividing.
struct gfxViewVec4 {
    float x, y, z, w;
};

// (p, 1) x M.
gfxViewVec4 gfxViewTransform(const MATH_st_Matrix* M, float x, float y, float z) {
    // Elements 12 to 14 hold the translation and column 3 gives w. In a product A x B the point
    // therefore meets A first, which is why callers multiply the projection by the viewport and
    // not the other way round.
    const float* m = MATH_fn_pfMatrix(M);
    return {x * m[0] + y * m[4] + z * m[8] + m[12], x * m[1] + y * m[5] + z * m[9] + m[13],
            x * m[2] + y * m[6] + z * m[10] + m[14], x * m[3] + y * m[7] + z * m[11] + m[15]};
}

// (p, 1) x M divided by its w; a w of 0 leaves the components undivided.
MATH_st_Vector gfxViewTransformDivide(const MATH_st_Matrix* M, float x, float y, float z) {
    const gfxViewVec4 v = gfxViewTransform(M, x, y, z);
    // Only an exact 0 is caught here; callers that must also reject a very small w use
    // gfxViewTransform and test against gfxViewTinyW.
    if (v.w == 0.0f) return {v.x, v.y, v.z};
    const float r = 1.0f / v.w;
    return {v.x * r, v.y * r, v.z * r};
}

// A rectangle's fractions may come from AI code: a value that is not finite
// or too large converts as the processor does, never undefined.
uint16_t gfxViewTrunc(float v) { return static_cast<uint16_t>(MATH_fn_lFloatToInt(v)); }
// In the default rounding mode a half goes to the even neighbour: 50.5 becomes 50 and 51.5 becomes
// 52.
uint16_t gfxViewNearest(float v) { return static_cast<uint16_t>(MATH_fn_lFloatToInt(std::nearbyint(v))); }

// Falls back to 1, not to the 0 that GFX_fn_fGetFarClipCoef returns without a driver, because the
// camera's far distance is multiplied by it.
float gfxViewFarClipCoef() {
    return GDRV_g_pstDriver ? GDRV_g_pstDriver->m_stVideoSettings.m_fFarClipCoef : 1.0f;
}

// The two scales stretch the depth range. With 0.1 and 100 the near plane comes to a tenth of the
// camera's near distance and the far plane goes to a hundred times its far distance, which already
// includes the far clip factor.
void gfxViewPerspective(const GFX_st_View* view, MATH_st_Matrix* out, float nearScale, float farScale) {
    const GFX_st_Camera* c = view->m_pstCamera;
    MATH_fn_vPerspectiveMatrix(out, c->m_fFieldOfView, GFX_fn_fViewAspect(view), c->m_fNear * nearScale,
                               GFX_fn_fCameraFar(c) * farScale);
}

// Works from the aspect ratio and 1, so the camera's field of view has no effect on an
// orthographic view.
void gfxViewOrtho(const GFX_st_View* view, MATH_st_Matrix* out) {
    const GFX_st_Camera* c = view->m_pstCamera;
    MATH_fn_vOrthoMatrix(out, GFX_fn_fViewAspect(view), 1.0f, c->m_fNear, GFX_fn_fCameraFar(c));
}

// inverse(camera) x M.
void gfxViewFromWorld(const GFX_st_View* view, MATH_st_Matrix* M) {
    // The product goes to a temporary because M is both an input and the result. For a camera
    // without a matrix the inverse is the identity, so world space then equals camera space.
    MATH_st_Matrix inverse, product;
    GFX_fn_vInvertCamera(view->m_pstCamera, &inverse);
    MATH_fn_vMulMatrix(&product, &inverse, M);
    *M = product;
}

// Offsets of the anchor kinds: column (kind % 3) and row (kind / 3) of the
// 3 x 3 grid, -0.5, 0 or +0.5; none above 8.
void gfxViewAnchorOffset(uint32_t kind, float* dx, float* dy) {
    // Kind 5, for example, is column 2 and row 1, an offset of +0.5 and 0; kind 4 is the middle
    // cell and has no offset.
    if (kind > 8) {
        *dx = *dy = 0.0f;
        return;
    }
    *dx = 0.5f * (float(kind % 3) - 1.0f);
    *dy = 0.5f * (float(kind / 3) - 1.0f);
}

IDirect3DTexture9* gfxViewMakeTexture(IDirect3DDevice9* device, UINT width, UINT height, DWORD usage) {
    if (!device) return nullptr;
    IDirect3DTexture9* texture = nullptr;
    // One mip level in the default pool. Direct3D 9 wants such textures released before a device
    // reset, which is why views register reset callbacks. A failed creation gives null, the same
    // as having no device.
    if (device->CreateTexture(width, height, 1, usage, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &texture, nullptr) != D3D_OK)
        return nullptr;
    return texture;
}

// Overwrites the pointers without releasing them, so they must be null on entry:
// GFX_fn_pCreateView has just cleared them and GFX_fn_vViewAfterReset releases them first.
void gfxViewMakeCurveTextures(GFX_st_View* view) {
    IDirect3DDevice9* device = GDRV_fn_pGetDevice();
    for (IDirect3DTexture9*& t : view->m_apstCurveTextures) t = gfxViewMakeTexture(device, 256, 1, D3DUSAGE_DYNAMIC);
}

// Takes the pointer by reference so that it can be cleared; a second call then finds null and does
// nothing.
void gfxViewReleaseTexture(IDirect3DTexture9*& texture) {
    if (texture) texture->Release();
    texture = nullptr;
}

// The four extreme points of the projected centre and corners of a box: A
// lowest x and y, B highest, C lowest x and highest y, D highest x and lowest
// y; each corner replaces at most one of them, the first rule it meets.
template <class Project> void gfxViewExtremePoints(const GEO_st_Box* box, Project project, MATH_st_Vector out[4]) {
    const MATH_st_Vector centre = project(0.5f * (box->stMin.x + box->stMax.x), 0.5f * (box->stMin.y + box->stMax.y),
                                          0.5f * (box->stMin.z + box->stMax.z));
    MATH_st_Vector& A = out[0];
    MATH_st_Vector& B = out[1];
    MATH_st_Vector& C = out[2];
    MATH_st_Vector& D = out[3];
    // Starting from the centre means that an extreme which no corner beats still holds a point
    // inside the box's outline.
    A = B = C = D = centre;
    // The bits of the index pick the corner: bit 0 chooses x, bit 1 y and bit 2 z, so corner 5 has
    // the highest x, the lowest y and the highest z.
    for (int corner = 0; corner < 8; ++corner) {
        const MATH_st_Vector p = project(corner & 1 ? box->stMax.x : box->stMin.x,
                                         corner & 2 ? box->stMax.y : box->stMin.y,
                                         corner & 4 ? box->stMax.z : box->stMin.z);
        // A corner must be beyond the current extreme on both axes. With A at (-1, -1), a corner
        // at (-2, -0.5) is lower in x but not in y and does not replace it.
        if (p.x < A.x && p.y < A.y) A = p;
        else if (p.x > B.x && p.y > B.y) B = p;
        else if (p.x < C.x && p.y > C.y) C = p;
        else if (p.x > D.x && p.y < D.y) D = p;
    }
}

// The driver's top viewport and its current viewport are given the same rectangle; without a
// driver neither is touched.
void gfxViewWriteRect(const GFX_st_ViewRect& r) {
    GDRV_cl_Driver* driver = GDRV_g_pstDriver;
    if (!driver) return;
    GDRV_fn_vSetTopViewport(r.m_uwX, r.m_uwY, r.m_uwWidth, r.m_uwHeight);
    GDRV_fn_vSetViewport(driver, r.m_uwX, r.m_uwY, r.m_uwWidth, r.m_uwHeight);
}

}  // namespace

// ---- Views ---------------------------------------------------------------------------------------
GFX_st_View* GFX_fn_pCreateView() {
    auto* v = static_cast<GFX_st_View*>(MEM_fn_pvAlloc(sizeof(GFX_st_View)));
    // The scene renderer's blocks start at 0 too: nothing reads stale bytes.
    std::memset(static_cast<void*>(v), 0, sizeof(*v));
    // The clearing above left 0 here, which the rest of this code would take for a target index,
    // so the value for no target is written out.
    v->m_ucDepthTarget = GFX_k_NoRenderTarget;
    v->m_ucRenderTarget = GFX_k_NoRenderTarget;
    v->m_ucFirstTarget = GFX_k_NoRenderTarget;
    v->m_pstPostProcess = GFX_fn_pstCreatePostProcessBlock();
    v->m_ulRenderFlags = 2;
    // Each curve starts as a straight ramp: 0, 63.75, 127.5, 191.25, 255.
    for (auto& curve : v->m_aafColorCurves)
        for (int k = 0; k < 5; ++k) curve[k] = float(k) * gfxViewCurveScale;
    v->m_afRendererSettings[0] = 0.390625f;
    v->m_afRendererSettings[1] = 0.41666666f;
    v->m_afRendererSettings[2] = 0.0390625f;
    v->m_fRendererFloatC = 0.0075f;
    v->m_ucCurvesChanged = 1;
    v->m_ucRendererByteD = 1;
    v->m_uwRendererWord = 1;
    // The rectangle covers the whole area, with left and top at 0 from the clearing. The area
    // itself has no pixels until GFX_fn_vSetViewArea is called.
    v->m_fWidth = v->m_fHeight = 1.0f;
    v->m_fPixelScale = 1.0f;
    v->m_pstCamera = GFX_fn_pstCreateCamera();
    // A new camera has a count of 0; this reference belongs to the view and is the one
    // GFX_fn_vDestroyView gives back.
    GFX_fn_vAddCameraRef(v->m_pstCamera);
    v->m_fRendererFloatE = 1.0f;
    v->m_fSizeFactorX = v->m_fSizeFactorY = 1.0f;
    v->m_uwLayerMask = 0xFFFF;
    v->m_uwEffectMask = 0xFFFF;
    // Only the curve textures are made here. The small targets are left null, and
    // GFX_fn_vViewAfterReset makes both sets.
    gfxViewMakeCurveTextures(v);
    // The view's address is the callback argument, so the view must be unregistered with the same
    // four values before its memory is freed.
    GDRV_fn_pRegisterResetCallbacks(GFX_fn_vViewBeforeReset, GFX_fn_vViewAfterReset, v, nullptr);
    ++GFX_g_ulViewCount;
    return v;
}

// Takes the size before the position, the reverse of GFX_fn_vSetViewArea, and all four have the
// same type, so swapped arguments compile without complaint.
GFX_st_View* GFX_fn_pCreateViewWithArea(uint16_t uwWidth, uint16_t uwHeight, uint16_t uwX, uint16_t uwY) {
    GFX_st_View* v = GFX_fn_pCreateView();
    GFX_fn_vSetViewArea(v, uwX, uwY, uwWidth, uwHeight);
    return v;
}

void GFX_fn_vDestroyView(GFX_st_View* view) {
    if (!view) return;
    if (GFX_st_PostProcessBlock* block = view->m_pstPostProcess) {
        // The block frees its lists, not the sets they hold: the view gives
        // them back first, or they would outlive it.
        GFX_fn_vClearPostProcessEntries(block);
        GFX_fn_vDestroyPostProcessBlock(block);
    }
    // Unregistered before anything is released, so that a device reset can no longer reach a view
    // that is being taken apart.
    GDRV_fn_bUnregisterResetCallbacks(GFX_fn_vViewBeforeReset, GFX_fn_vViewAfterReset, view, nullptr);
    // Used here simply to release the textures, which are the same ones that have to go before a
    // reset.
    GFX_fn_vViewBeforeReset(view, nullptr);
    GFX_fn_vReleaseCamera(view->m_pstCamera);
    // Frees the list alone; the objects its entries point to are not released by the view.
    BAS_fn_vFreeArray(&view->m_stEntries);
    MEM_fn_vFree(view);
    --GFX_g_ulViewCount;
}

void GFX_fn_vRelocateView(GFX_st_View* view) {
    if (!MEM_fn_bBeginRelocation(view)) return;
    // Each pointer is relocated before the object behind it is visited, so that the visit goes
    // through the field's updated value. Keep this order for new fields.
    MEM_fn_vRelocate(view->m_pstPostProcess);
    if (MEM_fn_bShouldFollow(view->m_pstPostProcess)) GFX_fn_vRelocatePostProcessBlock(view->m_pstPostProcess);
    for (GFX_st_ViewOverlaySlot& slot : view->m_astOverlaySlots) {
        MEM_fn_vRelocate(slot.m_pstMaterial);
        // Values up to the limit are small handles and not addresses, so they must not be
        // followed.
        if (reinterpret_cast<uintptr_t>(slot.m_pstMaterial) > MEM_k_SmallHandleLimit)
            MAT_fn_vRelocateMaterial(slot.m_pstMaterial);
    }
    MEM_fn_vRelocate(view->m_pstCamera);
    if (MEM_fn_bShouldFollow(view->m_pstCamera)) GFX_fn_vRelocateCamera(view->m_pstCamera);
    // The array's storage comes before its elements, because the loop below reads the elements
    // through it.
    BAS_fn_vRelocateArrayData(&view->m_stEntries);
    for (uint32_t i = 0; i < view->m_stEntries.m_ulCount; ++i)
        MEM_fn_vRelocate(BAS_fn_pGetElement(&view->m_stEntries, i)->m_pvPointer);
    MEM_fn_vRelocate(view->m_pstLinked);
}

// Sets the area in pixels and leaves the fractional rectangle as it is. The pixel scale depends on
// the height, so it is computed again at the end.
void GFX_fn_vSetViewArea(GFX_st_View* view, uint16_t uwX, uint16_t uwY, uint16_t uwWidth, uint16_t uwHeight) {
    view->m_uwLeft = uwX;
    view->m_uwTop = uwY;
    view->m_uwWidth = uwWidth;
    view->m_uwHeight = uwHeight;
    GFX_fn_vUpdateViewScale(view);
}

// The rectangle is left, top, right, bottom: {10, 20, 110, 70} gives an area of 100 x 50 at 10,
// 20.
void GFX_fn_vSetViewAreaFromRect16(GFX_st_View* view, const uint16_t r[4]) {
    GFX_fn_vSetViewArea(view, r[0], r[1], static_cast<uint16_t>(r[2] - r[0]), static_cast<uint16_t>(r[3] - r[1]));
}

void GFX_fn_vSetViewAreaFromRect(GFX_st_View* view, const int32_t r[4]) {
    // The differences are taken in 64 bits because two 32-bit edges far apart could overflow. A
    // rectangle whose edges are the wrong way round gets a size of 0.
    const int64_t width = int64_t(r[2]) - r[0], height = int64_t(r[3]) - r[1];
    GFX_fn_vSetViewArea(view, static_cast<uint16_t>(r[0]), static_cast<uint16_t>(r[1]),
                        static_cast<uint16_t>(width < 0 ? 0 : width), static_cast<uint16_t>(height < 0 ? 0 : height));
}

void GFX_fn_vSetViewRect(GFX_st_View* view, float x, float y, float w, float h) {
    // Left and top are stored first because the width and height setters test their values against
    // them.
    view->m_fLeft = x;
    view->m_fTop = y;
    GFX_fn_vSetViewWidth(view, w);
    GFX_fn_vSetViewHeight(view, h);
}

void GFX_fn_vSetViewX(GFX_st_View* view, float x) { view->m_fLeft = x; }
void GFX_fn_vSetViewY(GFX_st_View* view, float y) { view->m_fTop = y; }
void GFX_fn_vSetViewWidth(GFX_st_View* view, float w) { view->m_fWidth = view->m_fLeft + w > 1.0f ? 1.0f : w; }
void GFX_fn_vSetViewHeight(GFX_st_View* view, float h) { view->m_fHeight = view->m_fTop + h > 1.0f ? 1.0f : h; }

void GFX_fn_vGetViewRect(const GFX_st_View* view, GFX_st_ViewRect* out) {
    const float W = float(view->m_uwWidth), H = float(view->m_uwHeight);
    // Positions are cut down and sizes are rounded: 75.75 gives 75 as an offset but 76 as a width.
    // The area's own corner is added afterwards, in whole pixels.
    out->m_uwX = static_cast<uint16_t>(view->m_uwLeft + gfxViewTrunc(W * view->m_fLeft));
    out->m_uwY = static_cast<uint16_t>(view->m_uwTop + gfxViewTrunc(H * view->m_fTop));
    out->m_uwWidth = gfxViewNearest(W * view->m_fWidth);
    out->m_uwHeight = gfxViewNearest(H * view->m_fHeight);
}

uint16_t GFX_fn_uwViewRight(const GFX_st_View* view) {
    GFX_st_ViewRect r;
    GFX_fn_vGetViewRect(view, &r);
    // This is one past the last column: x 10 with width 100 gives 110.
    return static_cast<uint16_t>(r.m_uwX + r.m_uwWidth);
}

uint16_t GFX_fn_uwViewBottom(const GFX_st_View* view) {
    GFX_st_ViewRect r;
    GFX_fn_vGetViewRect(view, &r);
    return static_cast<uint16_t>(r.m_uwY + r.m_uwHeight);
}

float GFX_fn_fViewAspect(const GFX_st_View* view) {
    // Uses the unrounded size, so the aspect does not jump as the pixel rectangle rounds. A full
    // 1280 x 720 view gives about 1.78, and half its width about 0.89.
    const float width = float(view->m_uwWidth) * view->m_fWidth;
    const float height = float(view->m_uwHeight) * view->m_fHeight;
    // A view without an area yet has no shape; square keeps the projections finite.
    return width > 0.0f && height > 0.0f ? width / height : 1.0f;
}

// Scales the area by the view's size factor and ignores the fractional rectangle: 1280 with a
// factor of 0.5 gives 640.
uint16_t GFX_fn_uwGetScaledPixelWidth(const GFX_st_View* view) {
    return gfxViewNearest(float(view->m_uwWidth) * view->m_fSizeFactorX);
}

uint16_t GFX_fn_uwGetScaledPixelHeight(const GFX_st_View* view) {
    return gfxViewNearest(float(view->m_uwHeight) * view->m_fSizeFactorY);
}

void GFX_fn_vSetViewCamera(GFX_st_View* view, GFX_st_Camera* camera) {
    // Every projection reads the camera: a view never goes without one.
    if (!camera) {
        DBG_fn_vError("a view's camera cannot be removed; it keeps its camera\n");
        return;
    }
    if (camera != view->m_pstCamera) {
        // The view takes its reference to the new camera before giving up the old one. Setting the
        // same camera again leaves the count unchanged.
        GFX_fn_vAddCameraRef(camera);
        GFX_fn_vReleaseCamera(view->m_pstCamera);
        view->m_pstCamera = camera;
    }
    // Runs for an unchanged camera too, so calling again with the current camera picks up a new
    // field of view.
    GFX_fn_vUpdateViewScale(view);
}

void GFX_fn_vSetViewColorCurves(GFX_st_View* view, float fParameter, const float afCurves[15]) {
    view->m_ulRenderFlags |= 2u;
    float scaled[15];
    // Scaled before the comparison because the view stores scaled values. Index 7, for example, is
    // point 2 of curve 1.
    for (int i = 0; i < 15; ++i) scaled[i] = afCurves[i] * gfxViewCurveScale;
    bool same = fParameter == view->m_fCurveParameter;
    for (int i = 0; same && i < 15; ++i) same = scaled[i] == view->m_aafColorCurves[i / 5][i % 5];
    // Equal input leaves the changed mark alone, though the render flag above is set either way.
    if (same) return;
    view->m_fCurveParameter = fParameter;
    for (int i = 0; i < 15; ++i) view->m_aafColorCurves[i / 5][i % 5] = scaled[i];
    view->m_ucCurvesChanged = 1;
}

void GFX_fn_vSetViewRendererSettings(GFX_st_View* view, uint8_t ucSetting, float a, float b, float c) {
    view->m_ucRendererSetting = ucSetting;
    view->m_afRendererSettings[0] = a;
    view->m_afRendererSettings[1] = b;
    view->m_afRendererSettings[2] = c;
}

void GFX_fn_vSetViewOverlaySlot(GFX_st_View* view, uint32_t n, MAT_st_Material* material, float fValue) {
    // Slots count from 1, so slot 1 is element 0. Testing for 0 matters because n - 1 is unsigned
    // and would wrap to a huge index.
    if (n < 1 || n > GFX_k_ViewOverlaySlots) {
        DBG_fn_vError("view overlay slot %u refused: slots are 1 to 9\n", n);
        return;
    }
    view->m_astOverlaySlots[n - 1] = {material, fValue};
}

// An entry without a pointer is dropped silently. The four values are copied, but the pointer is
// only stored, so its object has to outlive the entry.
void GFX_fn_vAddViewEntry(GFX_st_View* view, const float afValues[4], uint8_t ucByte, void* pvPointer) {
    if (!pvPointer) return;
    GFX_st_ViewEntry entry{};
    std::memcpy(entry.m_afValues, afValues, sizeof(entry.m_afValues));
    entry.m_ucByte = ucByte;
    entry.m_pvPointer = pvPointer;
    BAS_fn_ulPushValue(&view->m_stEntries, &entry);
}

void GFX_fn_vSetViewDrawFlags(GFX_st_View* view) {
    // The value 5 is bits 0 and 2. They are added together only while bit 0 is clear: flags of 2
    // become 7, but flags of 1 stay 1.
    if (!(view->m_ulRenderFlags & 1u)) view->m_ulRenderFlags |= 5u;
}

void GFX_fn_vSetViewRenderTarget(GFX_st_View* view, uint8_t ucIndex) {
    view->m_ucRenderTarget = ucIndex;
    // The flag mirrors the index and must change with it, so the target should be set through this
    // function and not by writing the field.
    if (ucIndex != GFX_k_NoRenderTarget) view->m_uwFlags |= GFX_k_ViewRenderTarget;
    else view->m_uwFlags &= static_cast<uint16_t>(~GFX_k_ViewRenderTarget);
}

void GFX_fn_vStartViewPostProcess(GFX_st_View* view, const GFX_st_PostProcessParams* params, float fTime) {
    if (view->m_pstPostProcess) GFX_fn_vStartPostProcessTransition(view->m_pstPostProcess, params, fTime);
}

void GFX_fn_vStartViewSecondPostProcess(GFX_st_View* view, const GFX_st_PostProcessParams* params, float fTime) {
    GFX_st_PostProcessBlock* block = view->m_pstPostProcess;
    // Without a set this one fades the block out rather than resetting it.
    if (block) GFX_fn_vStartPostProcessTransition(block, params ? params : &block->m_stFadeOut, fTime);
}

const MATH_st_Vector* GFX_fn_pstGetViewCameraPosition(const GFX_st_View* view) {
    const GFX_st_Camera* c = view->m_pstCamera;
    // Points into the matrix the camera currently looks through, which may not be its own. The
    // position therefore follows that matrix and lasts only as long as it does.
    return c && c->m_pstMatrix ? &c->m_pstMatrix->T : nullptr;
}

uint8_t GFX_fn_ucGetViewDepthTarget(const GFX_st_View* view) { return view->m_ucDepthTarget; }
GFX_st_PostProcessBlock* GFX_fn_pstGetViewPostProcessBlock(const GFX_st_View* view) { return view->m_pstPostProcess; }
uint32_t GFX_fn_ulGetViewRenderFlags(const GFX_st_View* view) { return view->m_ulRenderFlags; }
uint32_t GFX_fn_ulGetViewUserWord(const GFX_st_View* view) { return view->m_ulUserWord; }
void GFX_fn_vSetViewUserWord(GFX_st_View* view, uint32_t ulWord) { view->m_ulUserWord = ulWord; }

STX_st_RevudOdoruva* GFX_fn_pstGetCurrentRevudOdoruvaGrid() {
    return GFX_g_stServices.m_pfnCurrentRevudOdoruvaGrid();
}

void GFX_fn_vTouchRevudOdoruvasNearCamera(const GFX_st_View* view) {
    STX_st_RevudOdoruva* grid = GFX_fn_pstGetCurrentRevudOdoruvaGrid();
    const MATH_st_Vector* position = GFX_fn_pstGetViewCameraPosition(view);
    // Either can be missing: there may be no current grid, or the camera may have no matrix.
    // Nothing is marked then.
    if (grid && position) STX_fn_vMarkTilesNear(grid, position);
}

// Has the signature of a reset callback, and its second argument is unused. It leaves every
// texture pointer null, so it can run any number of times in a row.
void GFX_fn_vViewBeforeReset(void* pvView, void*) {
    auto* view = static_cast<GFX_st_View*>(pvView);
    for (IDirect3DTexture9*& t : view->m_apstSmallTargets) gfxViewReleaseTexture(t);
    for (IDirect3DTexture9*& t : view->m_apstCurveTextures) gfxViewReleaseTexture(t);
}

void GFX_fn_vViewAfterReset(void* pvView, void*) {
    auto* view = static_cast<GFX_st_View*>(pvView);
    // A second call (no before-reset in between) must not leak the first set.
    GFX_fn_vViewBeforeReset(view, nullptr);
    IDirect3DDevice9* device = GDRV_fn_pGetDevice();
    // A texture that cannot be made stays null, so users of these pointers have to expect that.
    for (IDirect3DTexture9*& t : view->m_apstSmallTargets)
        t = gfxViewMakeTexture(device, 16, 16, D3DUSAGE_RENDERTARGET);
    gfxViewMakeCurveTextures(view);
}

// ---- Projections and measures --------------------------------------------------------------------
void GFX_fn_vUpdateViewScale(GFX_st_View* view) {
    const GFX_st_Camera* c = view->m_pstCamera;
    const float half = float(view->m_uwHeight) * view->m_fHeight * 0.5f;
    // No camera, an orthographic one or an area without height gives a scale of 1; the last case
    // would otherwise divide by 0.
    if (!c || c->m_ucOrthographic || half <= 0.0f) {
        view->m_fPixelScale = 1.0f;
        return;
    }
    // A quarter of the field of view is used, over half the height in pixels. A field of view of
    // 90 degrees and a height of 720 give 0.4142 / 360, about 0.00115.
    view->m_fPixelScale = std::tan(c->m_fFieldOfView * 0.25f) / half;
}

// Gives the projection from camera space only; callers with world points put the inverse camera in
// front with gfxViewFromWorld.
void GFX_fn_vBuildViewProjection(const GFX_st_View* view, MATH_st_Matrix* out) {
    if (view->m_pstCamera->m_ucOrthographic) gfxViewOrtho(view, out);
    else gfxViewPerspective(view, out, 1.0f, 1.0f);
}

void GFX_fn_vUpdateViewProjectionMatrix(GFX_st_View* view) {
    const GFX_st_Camera* c = view->m_pstCamera;
    // Without a camera matrix the view keeps the matrix it stored last.
    if (!c || !c->m_pstMatrix) return;
    MATH_st_Matrix projection;
    // The perspective form is used whatever the camera's mode, so the tests that read the stored
    // matrix work in perspective.
    gfxViewPerspective(view, &projection, 1.0f, 1.0f);
    gfxViewFromWorld(view, &projection);
    view->m_stViewProjection = projection;
}

void GFX_fn_vBuildViewportMatrix(const GFX_st_View* view, MATH_st_Matrix* out) {
    GFX_st_ViewRect r;
    GFX_fn_vGetViewRect(view, &r);
    // Halves are whole pixels, so an odd width of 101 uses 50.
    const int32_t hw = r.m_uwWidth / 2, hh = r.m_uwHeight / 2;
    float* m = MATH_fn_pfMatrix(out);
    std::memset(m, 0, 16 * sizeof(float));
    m[0] = float(hw);
    // Negative because clip y grows upwards and pixel rows grow downwards. In a 1280 x 720 view at
    // 0, 0, clip (-1, 1) lands on pixel (0, 0) and clip (1, -1) on (1280, 720). Depth passes
    // through unchanged.
    m[5] = -float(hh);
    m[10] = 1.0f;
    m[12] = float(r.m_uwX + hw);
    m[13] = float(r.m_uwY + hh);
    m[15] = 1.0f;
}

// Gives pixels for a world point without testing whether it lies inside the view;
// GFX_fn_bProjectToViewPixels does the testing and clamping. The perspective depth range is
// widened here, so the depth written differs from that function's.
void GFX_fn_vProjectPoint(const GFX_st_View* view, MATH_st_Vector* out, const MATH_st_Vector* in) {
    MATH_st_Matrix M, V, MV;
    if (view->m_pstCamera->m_ucOrthographic) gfxViewOrtho(view, &M);
    else gfxViewPerspective(view, &M, 0.1f, 100.0f);
    gfxViewFromWorld(view, &M);
    GFX_fn_vBuildViewportMatrix(view, &V);
    MATH_fn_vMulMatrix(&MV, &M, &V);
    *out = gfxViewTransformDivide(&MV, in->x, in->y, in->z);
}

bool GFX_fn_bProjectToViewPixels(const GFX_st_View* view, MATH_st_Vector* out, const MATH_st_Vector* in,
                                 bool bCameraSpace, bool bClamp) {
    MATH_st_Matrix M, V, MV;
    GFX_fn_vBuildViewProjection(view, &M);
    if (!bCameraSpace) gfxViewFromWorld(view, &M);
    GFX_fn_vBuildViewportMatrix(view, &V);
    MATH_fn_vMulMatrix(&MV, &M, &V);
    const gfxViewVec4 p = gfxViewTransform(&MV, in->x, in->y, in->z);
    // A point in the camera's plane has no pixel. It is reported as -1 in all three components,
    // and the result is still true.
    if (std::fabs(p.w) < gfxViewTinyW) {
        *out = {-1.0f, -1.0f, -1.0f};
        return true;
    }
    *out = {p.x / p.w, p.y / p.w, p.z / p.w};
    GFX_st_ViewRect r;
    GFX_fn_vGetViewRect(view, &r);
    const float left = r.m_uwX, top = r.m_uwY;
    const float right = float(r.m_uwX + r.m_uwWidth), bottom = float(r.m_uwY + r.m_uwHeight);
    // Clamping moves x and y to the nearest edge, leaves the depth alone and always succeeds.
    if (bClamp) {
        out->x = out->x < left ? left : out->x > right ? right : out->x;
        out->y = out->y < top ? top : out->y > bottom ? bottom : out->y;
        return true;
    }
    // Points exactly on an edge count as inside. The coordinates have been written even when the
    // answer is false.
    return left <= out->x && out->x <= right && top <= out->y && out->y <= bottom;
}

bool GFX_fn_bAnchoredToWorld(uint32_t ulKind, const GFX_st_View* view, MATH_st_Vector* out, float x, float y,
                             float fDepth, bool bCameraSpace) {
    float dx, dy;
    // Places the anchored point in orthographic clip space, then takes that same clip position
    // back through the inverse perspective projection. The result is the point in space that the
    // perspective view shows at that spot on screen.
    gfxViewAnchorOffset(ulKind, &dx, &dy);
    const float cx = x + dx, cy = y + dy;
    const float aspect = GFX_fn_fViewAspect(view);
    MATH_st_Matrix O, P, Pi;
    gfxViewOrtho(view, &O);
    // In camera space y is the forward axis and z points up. The depth therefore goes in as y, and
    // the vertical position goes in as z with its sign turned, because anchored y grows downwards.
    const MATH_st_Vector q = gfxViewTransformDivide(&O, cx, fDepth, -cy / aspect);
    gfxViewPerspective(view, &P, 1.0f, 1.0f);
    MATH_fn_vInvertGeneralMatrix(&Pi, &P);
    // Multiplying by the camera's matrix takes the result on from camera space to world space.
    // Without a matrix it stays in camera space.
    if (!bCameraSpace && view->m_pstCamera->m_pstMatrix) {
        MATH_st_Matrix product;
        MATH_fn_vMulMatrix(&product, &Pi, view->m_pstCamera->m_pstMatrix);
        Pi = product;
    }
    *out = gfxViewTransformDivide(&Pi, q.x, q.y, q.z);
    return true;
}

// Runs GFX_fn_bAnchoredToWorld backwards: perspective to clip space, inverse orthographic to
// camera axes, then the sign, aspect and anchor offset are undone. Both functions must change
// together or a round trip no longer returns the same point.
bool GFX_fn_bWorldToAnchored(const GFX_st_View* view, MATH_st_Vector* out, const MATH_st_Vector* in,
                             bool bCameraSpace, uint32_t ulKind, bool bClamp) {
    const GFX_st_Camera* c = view->m_pstCamera;
    MATH_st_Matrix M, O, Oi;
    gfxViewPerspective(view, &M, 1.0f, 1.0f);
    if (!bCameraSpace) gfxViewFromWorld(view, &M);
    const gfxViewVec4 p = gfxViewTransform(&M, in->x, in->y, in->z);
    // A point in the camera's plane has no place on screen, so all three components get the
    // largest float. This path skips the clamping below.
    if (std::fabs(p.w) < gfxViewTinyW) {
        *out = {gfxViewFarAway, gfxViewFarAway, gfxViewFarAway};
        return true;
    }
    gfxViewOrtho(view, &O);
    MATH_fn_vInvertGeneralMatrix(&Oi, &O);
    const MATH_st_Vector r = gfxViewTransformDivide(&Oi, p.x / p.w, p.y / p.w, p.z / p.w);
    const float aspect = GFX_fn_fViewAspect(view);
    float dx, dy;
    gfxViewAnchorOffset(ulKind, &dx, &dy);
    *out = {r.x - dx, -r.z * aspect - dy, r.y};
    // The limits apply after the anchor offset has been removed, so they are relative to the
    // anchor and not to the view.
    if (bClamp) {
        out->x = out->x < -1.0f ? -1.0f : out->x > 1.0f ? 1.0f : out->x;
        out->y = out->y < -1.0f ? -1.0f : out->y > 1.0f ? 1.0f : out->y;
        const float far = GFX_fn_fCameraFar(c);
        if (out->z > far) out->z = far;
        // Tested last, so the near distance wins if the far distance has been scaled below it.
        if (out->z < c->m_fNear) out->z = c->m_fNear;
    }
    return true;
}

bool GFX_fn_bBoxMayBeVisible(const GEO_st_Box* box, const GFX_st_View* view) {
    // Works on four extreme points of the projected box and rejects it only when all four are
    // beyond the same side. There is no test against the far plane, so distant boxes pass.
    MATH_st_Vector e[4];
    gfxViewExtremePoints(
        box, [view](float x, float y, float z) { return gfxViewTransformDivide(&view->m_stViewProjection, x, y, z); },
        e);
    int counts[5] = {};
    for (const MATH_st_Vector& p : e) {
        counts[0] += p.x < -1.0f;
        counts[1] += p.x > 1.0f;
        counts[2] += p.y < -1.0f;
        counts[3] += p.y > 1.0f;
        counts[4] += p.z < 0.0f;
    }
    // Four points split between two sides do not reject the box: three left of the view and one
    // above it still count as possibly visible.
    for (int n : counts)
        if (n == 4) return false;
    return true;
}

float GFX_fn_fProjectedBoxSize(const GFX_st_View* view, const GEO_st_Box* box) {
    MATH_st_Matrix M, V, MV;
    // The widened depth range matches GFX_fn_vProjectPoint.
    if (view->m_pstCamera->m_ucOrthographic) gfxViewOrtho(view, &M);
    else gfxViewPerspective(view, &M, 0.1f, 100.0f);
    gfxViewFromWorld(view, &M);
    GFX_fn_vBuildViewportMatrix(view, &V);
    MATH_fn_vMulMatrix(&MV, &M, &V);
    MATH_st_Vector e[4];
    gfxViewExtremePoints(box, [&MV](float x, float y, float z) { return gfxViewTransformDivide(&MV, x, y, z); }, e);
    GFX_st_ViewRect r;
    GFX_fn_vGetViewRect(view, &r);
    const float left = r.m_uwX, top = r.m_uwY;
    const float right = float(r.m_uwX + r.m_uwWidth), bottom = float(r.m_uwY + r.m_uwHeight);
    // Clamping to the view makes this the size of the part on screen; a box wholly to one side
    // shrinks towards a line or a point on that edge.
    for (MATH_st_Vector& p : e) {
        p.x = p.x < left ? left : p.x > right ? right : p.x;
        p.y = p.y < top ? top : p.y > bottom ? bottom : p.y;
    }
    // The result is the mean of the two diagonals in pixels. An upright square of 100 x 100 gives
    // 141.4 for each, and so 141.4 in all.
    const float ab = std::hypot(e[1].x - e[0].x, e[1].y - e[0].y);
    const float cd = std::hypot(e[3].x - e[2].x, e[3].y - e[2].y);
    return 0.5f * (ab + cd);
}

uint8_t GFX_fn_ucProjectedBoxCoverage(const GFX_st_View* view, const GEO_st_Box* box) {
    MATH_st_Matrix M, V, MV;
    gfxViewPerspective(view, &M, 1.0f, 1.0f);
    gfxViewFromWorld(view, &M);
    GFX_fn_vBuildViewportMatrix(view, &V);
    MATH_fn_vMulMatrix(&MV, &M, &V);
    MATH_st_Vector e[4];
    gfxViewExtremePoints(box, [&MV](float x, float y, float z) { return gfxViewTransformDivide(&MV, x, y, z); }, e);
    // Around the outline: A, D, B, C. Taken as A, B, C, D the outline
    // crosses itself and a square gives an area of 0 however large it is.
    const MATH_st_Vector* ring[4] = {&e[0], &e[3], &e[1], &e[2]};
    float twice = 0.0f;
    for (int i = 0; i < 4; ++i) {
        const MATH_st_Vector& a = *ring[i];
        const MATH_st_Vector& b = *ring[(i + 1) % 4];
        // Each step adds twice a signed triangle area. A square from (0, 0) to (10, 10) adds 0,
        // 100, 100 and 0, which halves to 100; the order of the ring is what makes it positive.
        twice += a.x * b.y - b.x * a.y;
    }
    const float area = twice * 0.5f;
    GFX_st_ViewRect r;
    GFX_fn_vGetViewRect(view, &r);
    const float pixels = float(r.m_uwWidth) * float(r.m_uwHeight);
    // An empty view covers nothing; a non-finite area is no coverage either.
    if (!(area >= 0.0f) || pixels <= 0.0f) return 0;
    // Compares side lengths, not areas: a box with four times the view's area gives 2. The outline
    // is not clamped to the view, so values above 1 are normal, and a ratio of 0.5 or less rounds
    // to 0.
    const float ratio = std::sqrt(area) / std::sqrt(pixels);
    // Written as a negation so that a ratio that is not a number also ends here and never reaches
    // the conversion to a byte.
    if (!(ratio < 255.0f)) return 255;
    return static_cast<uint8_t>(std::nearbyint(ratio));
}

bool GFX_fn_bViewFrustumTest(const GFX_st_View* view, const GEO_st_Box* box) {
    // Uses the stored matrix, as GFX_fn_bBoxMayBeVisible does, but tests all eight corners and the
    // far plane as well.
    const float* m = MATH_fn_pfMatrix(&view->m_stViewProjection);
    // Bit k of a corner's code: outside plane k (-w < x, x < w, -w < y, y < w, 0 < z, z < w).
    uint32_t common = 0x3F;
    for (int corner = 0; corner < 8 && common; ++corner) {
        const float p[3] = {corner & 1 ? box->stMax.x : box->stMin.x, corner & 2 ? box->stMax.y : box->stMin.y,
                            corner & 4 ? box->stMax.z : box->stMin.z};
        float clip[4];
        for (int c = 0; c < 4; ++c) clip[c] = p[0] * m[c] + p[1] * m[4 + c] + p[2] * m[8 + c] + m[12 + c];
        const float w = clip[3];
        uint32_t code = 0;
        // Comparing with w instead of dividing by it keeps the test right for corners behind the
        // camera, where w is negative and a division would mirror them.
        if (clip[0] < -w) code |= 0x01;
        if (clip[0] > w) code |= 0x02;
        if (clip[1] < -w) code |= 0x04;
        if (clip[1] > w) code |= 0x08;
        if (clip[2] < 0.0f) code |= 0x10;
        if (clip[2] > w) code |= 0x20;
        // Keeps the planes that every corner so far is outside of. Codes 0x01 and 0x05 leave 0x01,
        // so the box may still be rejected; 0x01 and 0x02 leave 0, which ends the loop and accepts
        // it. A box near a corner of the frustum can be accepted without touching it.
        common &= code;
    }
    return common == 0;
}

// ---- Current view and device viewport ------------------------------------------------------------
void GFX_fn_vSetCurrentView(GFX_st_View* view, GFX_st_Camera* camera) {
    GFX_st_ViewRect r;
    GFX_fn_vGetViewRect(view, &r);
    // The device viewport is set even when there is no renderer context to tell about it.
    gfxViewWriteRect(r);
    GDRV_st_RendererContext* context = GDRV_g_pstRenderer;
    if (!context) return;
    context->m_pstCurrentView = view;
    context->m_stViewRect = {r.m_uwX, r.m_uwY, r.m_uwWidth, r.m_uwHeight};
    // The camera is passed separately and need not be the view's own, whereas the pixel scale
    // below is the one last computed from the view's own camera.
    GDRV_fn_vSetRendererCamera(context, camera);
    context->m_fPixelScale = view->m_fPixelScale;
}

void GFX_fn_vSetCameraFaceViewport(GFX_st_Camera* camera) {
    // Cube faces are drawn into a fixed square of 512 pixels. The context's current view is left
    // as it was.
    const GFX_st_ViewRect r{0, 0, 512, 512};
    gfxViewWriteRect(r);
    GDRV_st_RendererContext* context = GDRV_g_pstRenderer;
    if (!context) return;
    context->m_stViewRect = {r.m_uwX, r.m_uwY, r.m_uwWidth, r.m_uwHeight};
    GDRV_fn_vSetRendererCamera(context, camera);
    // The same formula as GFX_fn_vUpdateViewScale, with 256 as half of the 512 pixels; the two
    // sizes must change together. Without a camera the old scale remains.
    if (camera) context->m_fPixelScale = std::tan(camera->m_fFieldOfView * 0.25f) * (1.0f / 256.0f);
}

// This and the next function change only the device viewport; the renderer context keeps its own
// rectangle.
void GFX_fn_vSetDeviceViewportSize(uint16_t uwWidth, uint16_t uwHeight) {
    gfxViewWriteRect({0, 0, uwWidth, uwHeight});
}

void GFX_fn_vSetDeviceViewportRect(uint16_t uwX, uint16_t uwY, uint16_t uwWidth, uint16_t uwHeight) {
    gfxViewWriteRect({uwX, uwY, uwWidth, uwHeight});
}

// ---- Cameras -------------------------------------------------------------------------------------
GFX_st_Camera* GFX_fn_pstCreateCamera() {
    auto* c = static_cast<GFX_st_Camera*>(MEM_fn_pvAlloc(sizeof(GFX_st_Camera)));
    std::memset(static_cast<void*>(c), 0, sizeof(*c));
    c->m_stMatrix = MATH_g_stIdentityMatrix;
    // The camera looks through its own matrix at first. A plain copy of the structure would still
    // point at the matrix of the camera it was copied from.
    c->m_pstMatrix = &c->m_stMatrix;
    c->m_fFieldOfView = GFX_k_CameraFieldOfView;
    c->m_fNear = GFX_k_CameraNear;
    c->m_fFar = GFX_k_CameraFar;
    c->m_fFarLimit = GFX_k_CameraFarLimit;
    return c;
}

void GFX_fn_vAddCameraRef(GFX_st_Camera* camera) {
    if (camera) ++camera->m_uwReferenceCount;
}

void GFX_fn_vReleaseCamera(GFX_st_Camera* camera) {
    if (!camera) return;
    // A count of 1 or 0 frees the camera, so one that was never given a reference can be released
    // directly.
    if (camera->m_uwReferenceCount > 1) {
        --camera->m_uwReferenceCount;
        return;
    }
    MEM_fn_vFree(camera);
}

void GFX_fn_vRelocateCamera(GFX_st_Camera* camera) {
    if (!MEM_fn_bBeginRelocation(camera)) return;
    // The camera may look through its own matrix, which moved with it.
    MEM_fn_vRelocate(camera->m_pstMatrix);
}

// The matrix is borrowed: releasing the camera does not free it, and it must last as long as the
// camera points to it. Null is allowed and makes the inverse the identity.
void GFX_fn_vSetCameraMatrixPointer(GFX_st_Camera* camera, MATH_st_Matrix* matrix) { camera->m_pstMatrix = matrix; }
// The values are not copied back, so the camera returns to whatever its own matrix last held.
void GFX_fn_vResetCameraMatrixPointer(GFX_st_Camera* camera) { camera->m_pstMatrix = &camera->m_stMatrix; }
void GFX_fn_vResetCameraFov(GFX_st_Camera* camera) { camera->m_fFieldOfView = GFX_k_CameraFieldOfView; }
float GFX_fn_fCameraNear(const GFX_st_Camera* camera) { return camera->m_fNear; }
// The factor is applied on reading and never stored, so a changed setting takes effect at the next
// call without touching any camera.
float GFX_fn_fCameraFar(const GFX_st_Camera* camera) { return camera->m_fFar * gfxViewFarClipCoef(); }

float GFX_fn_fCameraClampedFar(const GFX_st_Camera* camera) {
    // The limit applies after the far clip factor: a far distance of 1000 with a factor of 2 and a
    // limit of 1500 gives 1500.
    const float far = GFX_fn_fCameraFar(camera);
    return far < camera->m_fFarLimit ? far : camera->m_fFarLimit;
}

namespace {

// Rows 0 to 2 from a forward direction (row 1) and an up vector; the last
// column becomes (0, 0, 0, 1), the translation is left alone.
void gfxViewLookRows(MATH_st_Matrix* m, const MATH_st_Vector& forward, const MATH_st_Vector& up) {
    MATH_st_Vector y, x, z;
    MATH_fn_vNormalize(&y, &forward);
    // The up vector need not be at right angles to forward, so x is normalized again, while z
    // comes out at unit length by itself. It must not be parallel to forward, since their cross
    // product would be 0. Forward (0, 1, 0) with up (0, 0, 1) gives x (1, 0, 0) and z (0, 0, 1).
    MATH_fn_vCrossProduct(&x, &y, &up);
    MATH_fn_vNormalize(&x, &x);
    MATH_fn_vCrossProduct(&z, &x, &y);
    m->X = x;
    m->Y = y;
    m->Z = z;
    m->Xw = m->Yw = m->Zw = 0.0f;
    m->Tw = 1.0f;
}

}  // namespace

void GFX_fn_vCameraLookAt(GFX_st_Camera* camera, const MATH_st_Vector* target) {
    MATH_st_Matrix* m = camera->m_pstMatrix;
    if (!m) return;
    // Measured from the position already in the matrix, so the camera has to be placed before it
    // is turned. The rows are written to the matrix it looks through, even a borrowed one, and any
    // scale in them is lost.
    const MATH_st_Vector direction{target->x - m->T.x, target->y - m->T.y, target->z - m->T.z};
    gfxViewLookRows(m, direction, {0.0f, 0.0f, 1.0f});
}

void GFX_fn_vInvertCamera(const GFX_st_Camera* camera, MATH_st_Matrix* out) {
    if (!camera->m_pstMatrix) {
        *out = MATH_g_stIdentityMatrix;
        return;
    }
    MATH_fn_vInvertMatrix(out, camera->m_pstMatrix);
}

void GFX_fn_vSetCameraPerspective(GFX_st_Camera* camera) {
    // A camera already in perspective is left untouched, along with any scale in its matrix.
    if (!camera->m_ucOrthographic) return;
    camera->m_ucOrthographic = 0;
    MATH_st_Matrix* m = camera->m_pstMatrix;
    if (!m) return;
    MATH_st_Matrix rotation;
    // Replaces the rows with a pure rotation, so scale from orthographic use does not carry over.
    // The position stays.
    MATH_fn_vGetOrthonormalRotation(&rotation, m);
    m->X = rotation.X;
    m->Y = rotation.Y;
    m->Z = rotation.Z;
}

// Both ends are included, and a value that is not a number fails the comparisons and gives false.
bool GFX_fn_bInUnitRange(float a, float b) { return 0.0f <= a && a <= 1.0f && 0.0f <= b && b <= 1.0f; }

void GFX_fn_vGetCubeFaceRotation(uint32_t ulFace, MATH_st_Matrix* out) {
    static const MATH_st_Vector kForward[6] = {{-1, 0, 0}, {1, 0, 0}, {0, 0, 1}, {0, 0, -1}, {0, 1, 0}, {0, -1, 0}};
    static const MATH_st_Vector kUp[6] = {{0, 0, 1}, {0, 0, 1}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, 1}};
    *out = MATH_g_stIdentityMatrix;
    // A face number above 5 leaves the identity matrix.
    if (ulFace > 5) return;
    gfxViewLookRows(out, kForward[ulFace], kUp[ulFace]);
    // These two faces look along the vertical axis. Turning both x and y round keeps the
    // handedness of the axes, which turning only one would reverse.
    if (ulFace == 2 || ulFace == 3) {
        MATH_fn_vNegateInPlace(&out->X);
        MATH_fn_vNegateInPlace(&out->Y);
    }
    out->T = {0.0f, 0.0f, 0.0f};
}

int32_t GFX_fn_lProjectViewPoint(uint32_t ulKind, const GFX_st_View* view, MATH_st_Vector* point, bool bCameraSpace,
                                 bool bClamp) {
    // The point is both input and result, so it is copied before the result overwrites it.
    const MATH_st_Vector in = *point;
    return GFX_fn_bWorldToAnchored(view, point, &in, bCameraSpace, ulKind, bClamp) ? 1 : 0;
}

int32_t GFX_fn_lProjectViewPointAlt(MATH_st_Vector* out, const GFX_st_View* view, const MATH_st_Vector* in,
                                    bool bCameraSpace, bool bClamp) {
    // The copy lets a caller pass the same vector as input and output.
    const MATH_st_Vector point = *in;
    return GFX_fn_bProjectToViewPixels(view, out, &point, bCameraSpace, bClamp) ? 1 : 0;
}

bool GFX_fn_bUnprojectViewPoint(const GFX_st_View* view, MATH_st_Vector* out, const MATH_st_Vector* in,
                                bool bCameraSpace) {
    if (!view || !view->m_pstCamera) return false;
    MATH_st_Matrix M, V, MV, inverse;
    // Uses the same matrices as GFX_fn_bProjectToViewPixels, so it undoes that function's result
    // as long as the point was not clamped.
    GFX_fn_vBuildViewProjection(view, &M);
    if (!bCameraSpace) gfxViewFromWorld(view, &M);
    GFX_fn_vBuildViewportMatrix(view, &V);
    MATH_fn_vMulMatrix(&MV, &M, &V);
    // An empty view or a degenerate camera maps everything onto a plane:
    // no point comes back from it.
    const float determinant = MATH_fn_fDeterminant4(&MV);
    // The result is written only at the very end, so every failure leaves the caller's vector as
    // it was.
    if (!std::isfinite(determinant) || std::fabs(determinant) < 1e-20f) return false;
    MATH_fn_vInvertGeneralMatrix(&inverse, &MV);
    const gfxViewVec4 p = gfxViewTransform(&inverse, in->x, in->y, in->z);
    // Such a pixel and depth correspond to a point at infinity, which has no position to return.
    if (!std::isfinite(p.w) || std::fabs(p.w) < gfxViewTinyW) return false;
    const MATH_st_Vector r{p.x / p.w, p.y / p.w, p.z / p.w};
    if (!std::isfinite(r.x) || !std::isfinite(r.y) || !std::isfinite(r.z)) return false;
    *out = r;
    return true;
}

void GFX_fn_vGetCubeFaceCamera(uint32_t ulFace, const MATH_st_Vector* position, MATH_st_Matrix* out) {
    GFX_fn_vGetCubeFaceRotation(ulFace, out);
    // Inverting a rotation swaps its rows and columns. It is done while the translation is still
    // 0; a position set earlier would be changed by the inversion.
    MATH_fn_vInvertOrthonormalMatrix(out);
    out->T = *position;
}
