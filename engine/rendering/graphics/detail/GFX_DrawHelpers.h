#pragma once
// Small helpers of the rendering layer that callers use instead of reaching
// into the math layer, the per-draw record, the heap or the renderer
// context: matrix products and scale matrices, the draw-state resets, the
// box test against the renderer's frustum, the renderer's plain getters and
// the device's register-layout query.
#include <cstdint>

struct MATH_st_Matrix;
struct GFX_st_DrawState;
struct GDRV_st_Frustum;
struct OBJ_cl_GameObject;

// ---- Matrices -------------------------------------------------------------------------------------
// m = m x n (the full 4 x 4 product, so projections keep their fourth column).
void GFX_fn_vMulMatrixInPlace(MATH_st_Matrix* pstM, const MATH_st_Matrix* pstN);
// m becomes diag(sx, sy, sz, 1) with no rotation terms; its translation row
// becomes (0, 0, 0) only when asked, else it is kept.
void GFX_fn_vSetScaleMatrix(MATH_st_Matrix* pstM, float fSx, float fSy, float fSz, bool bResetTranslation);

// ---- Draw-state records ---------------------------------------------------------------------------
// Key word, second word, draw flags, draw mode, environment and lights 0
// (null), light count 0, the byte after it 0xFF and the flag bits 0.
void GFX_fn_vResetDrawState(GFX_st_DrawState* pstDraw);
// (the record's second 16-bit word AND mask) != 0.
bool GFX_fn_bTestFlagMask(const uint16_t* puwRecord, uint16_t uwMask);
// Four zero words.
void GFX_fn_vClear4Words(uint32_t* pulRecord);
// Frees an engine heap block; null is left alone.
void GFX_fn_vFreeBlock(void* pvBlock);

// ---- Renderer context -----------------------------------------------------------------------------
// False when the object has no world box; else whether some of the box lies
// in the renderer's frustum (GDRV_fn_ulTestBoxesInFrustum does not answer
// outside). No frustum set up: false.
bool GFX_fn_bBoxInFrustum(const OBJ_cl_GameObject* poObject);
// The frustum the renderer culls against, or null (no context or none yet).
GDRV_st_Frustum* GFX_fn_pGetRendererFrustum();

// ---- Device ---------------------------------------------------------------------------------------
// Whether the device's pixel shaders have a constant-register layout of
// their own (pixel shader model 2.0 or later): the driver's pixel-side
// register count is above 0.
bool GFX_fn_bHasSecondRegisterLayout();
