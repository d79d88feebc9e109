/*
 * Gathers small helpers for the draw code: matrix edits in place, record resets and a visibility
 * test for objects. Those that take pointers accept null and then do nothing or answer false. The
 * visibility test asks GFX_fn_pGetRendererFrustum, which reads the global renderer context at each
 * call.
 */
#include "engine/rendering/graphics/detail/GFX_DrawHelpers.h"

#include "engine/rendering/driver/GDRV.h"
#include "engine/rendering/driver/GDRV_Shading.h"
#include "engine/rendering/driver/GDRV_Culling.h"
#include "engine/rendering/shaders/SHD.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/math/MATH.h"
#include "engine/foundation/records/object/OBJ_Records.h"

void GFX_fn_vMulMatrixInPlace(MATH_st_Matrix* pstM, const MATH_st_Matrix* pstN) {
    if (!pstM || !pstN) return;
    // The product may not be written over its inputs, and n may be m itself.
    MATH_st_Matrix product;
    MATH_fn_vMulMatrix(&product, pstM, pstN);
    *pstM = product;
}

// Rewrites the three axis rows, so a rotation is lost; the translation survives unless its reset
// is asked for.
void GFX_fn_vSetScaleMatrix(MATH_st_Matrix* pstM, float fSx, float fSy, float fSz, bool bResetTranslation) {
    if (!pstM) return;
    pstM->X = {fSx, 0.0f, 0.0f};
    pstM->Y = {0.0f, fSy, 0.0f};
    pstM->Z = {0.0f, 0.0f, fSz};
    if (bResetTranslation) pstM->T = {0.0f, 0.0f, 0.0f};
    MATH_fn_vSetMatrixLastColumn(pstM);
}

void GFX_fn_vResetDrawState(GFX_st_DrawState* pstDraw) {
    if (!pstDraw) return;
    GFX_fn_vInitDrawState(pstDraw, nullptr);
}

// Looks at the second 16-bit word: one shared bit is enough, and a mask of 0 gives false.
bool GFX_fn_bTestFlagMask(const uint16_t* puwRecord, uint16_t uwMask) {
    return puwRecord && (puwRecord[1] & uwMask) != 0;
}

void GFX_fn_vClear4Words(uint32_t* pulRecord) {
    if (!pulRecord) return;
    for (int word = 0; word < 4; ++word) pulRecord[word] = 0;
}

void GFX_fn_vFreeBlock(void* pvBlock) {
    if (pvBlock) MEM_fn_vFree(pvBlock);
}

// A missing world box, volume or frustum counts as not visible; any test result but
// GDRV_k_BoxOutside counts as visible.
bool GFX_fn_bBoxInFrustum(const OBJ_cl_GameObject* poObject) {
    if (!poObject || !(poObject->m_ulIdentity & OBJ_k_Id_WorldBox) || !poObject->m_pstBoundingVolume) return false;
    const GEO_st_Box& box = poObject->m_pstBoundingVolume->stWorldBox;
    const float min[3] = {box.stMin.x, box.stMin.y, box.stMin.z};
    const float max[3] = {box.stMax.x, box.stMax.y, box.stMax.z};
    const GDRV_st_Frustum* frustum = GFX_fn_pGetRendererFrustum();
    return frustum && GDRV_fn_ulTestBoxesInFrustum(min, max, frustum->m_astPlanes) != GDRV_k_BoxOutside;
}

GDRV_st_Frustum* GFX_fn_pGetRendererFrustum() {
    const GDRV_st_RendererContext* context = GDRV_g_pstRenderer;
    return context ? context->m_pstFrustum : nullptr;
}

bool GFX_fn_bHasSecondRegisterLayout() { return GDRV_g_ulPixelRegisterCacheCount > 0; }
