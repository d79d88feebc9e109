#pragma once
// Per-frame rules on a visual: its fade in and out over one second, its seen
// countdown, the view flags the quadtree query leaves on it, and the view
// selection that decides whether the renderer processes it in full this frame.
#include <cstdint>

#include "engine/foundation/math/MATH.h"

struct GFX_st_Visual;
struct OBJ_cl_GameObject;

// View flags, in the visual's draw word: inside alone means the last quadtree
// query found the visual wholly inside the view (no frustum test of its own
// needed); both mean outside or cut.
constexpr uint16_t GFX_k_ViewInside = 0x4000;
constexpr uint16_t GFX_k_ViewTested = 0x2000;
// View-mask bit set when the selection processed the visual in full.
constexpr uint32_t GFX_k_ViewMaskProcessed = 0x80000000u;
// Visual flag bits that steer the selection's boost.
constexpr uint32_t GFX_k_VisualNoBoost = 0x00800000;
constexpr uint32_t GFX_k_VisualBoostSmallOnly = 0x01000000;

// Fade by a time step: in, f = fade / 255 + step, 255 from 1 up; out,
// f = fade / 255 - step, 0 from 0 down; else trunc(f x 255 + 0.5). The fade
// never leaves 0..255, whatever the sign of the step. The product (base
// opacity x fade) follows.
void GFX_fn_vFadeVisualIn(GFX_st_Visual* pstVisual, float fStep);
void GFX_fn_vFadeVisualOut(GFX_st_Visual* pstVisual, float fStep);
// One frame: the seen countdown drops by one unless it is 0; a visual fading
// in (flag bit 8 clear) whose fade is not 255 fades in, one fading out whose
// fade is not 0 fades out.
void GFX_fn_vStepVisual(GFX_st_Visual* pstVisual, float fStep);

// View flags: mark as wholly inside the view (inside set, tested clear) and ask.
void GFX_fn_vMarkVisualInsideView(GFX_st_Visual* pstVisual);
bool GFX_fn_bIsVisualInsideView(const GFX_st_Visual* pstVisual);
void GFX_fn_vSetVisualBlockAge(GFX_st_Visual* pstVisual, uint32_t ulAge);
void GFX_fn_vSetVisualLastObject(GFX_st_Visual* pstVisual, OBJ_cl_GameObject* poObject);

// What the view selection reads of the world, the object, the quadtree and
// the renderer's pass for one visual in one view, gathered by the caller
// (the visual layer sees none of those records).
struct GFX_st_ViewSelection {
    bool bOwnTestPassed;        // the box on screen or in the frustum (true without a box)
    bool bUseQuadTree;
    uint32_t ulViewIndex;       // 0..30
    uint32_t ulBlockAge;        // the quadtree's block age word of the object's link
    MATH_st_Vector stDirection; // the view's direction
    float fWeight1, fWeight2;   // the view's two weights
    MATH_st_Vector stBoxSize;   // the object's box sizes
    bool bHasCurrentDynamics;   // identity 0x80 with a dynamics record that has a current configuration
    float fSizeFactor;          // the pass's: 100, or 20 in views flagged 0x800
    float fTimeFactor;          // the pass's: 5, or 1 in views flagged 0x800
    uint32_t ulBias;            // the renderer's per-view bias
    float fSquaredSize;         // of the object's size class
};
// The size measure v of the selection (its step 6).
int32_t GFX_fn_lVisualSizeMeasure(const GFX_st_Visual* pstVisual, const GFX_st_ViewSelection* pstInput);
// The selection's rule once its inputs are gathered: whether the visual is
// processed in that view this frame. A failed own test answers false and
// writes nothing (a visual marked inside the view skips it); otherwise the
// view mask's bit 31, the block age and the last object follow the rule.
bool GFX_fn_bApplyViewSelection(GFX_st_Visual* pstVisual, OBJ_cl_GameObject* poObject,
                                const GFX_st_ViewSelection* pstInput);
