#pragma once
// The motion history of an effect component that follows a point: its four
// newest positions and the step and tangents derived from them. Lies below
// the rendering layer because the trail payload reads it here.
#include <cstdint>

#include "engine/foundation/math/MATH.h"

struct GFX_st_MotionHistory {
    MATH_st_Vector m_astPositions[4];  // newest first
    MATH_st_Vector m_stStep;           // p0 - p1
    MATH_st_Vector m_astTangents[2];   // (p0 - p2) x 0.25 and p1 - p3
};

// A zeroed record on the engine heap; the effect code sets it.
GFX_st_MotionHistory* GFX_fn_pstCreateMotionHistory();
void GFX_fn_vFreeMotionHistory(GFX_st_MotionHistory* pstHistory);
// Shifts the positions (the oldest goes), p becomes the newest, and the step
// and tangents follow.
void GFX_fn_vPushMotionPoint(GFX_st_MotionHistory* pstHistory, const MATH_st_Vector* pstPoint);
void GFX_fn_vCopyMotionHistory(GFX_st_MotionHistory* pstOut, const GFX_st_MotionHistory* pstHistory);
// Position i (0 newest to 3), and derived vector i (0 step, 1 and 2 the
// tangents); null past them.
MATH_st_Vector* GFX_fn_pstMotionPoint(GFX_st_MotionHistory* pstHistory, uint32_t ulIndex);
MATH_st_Vector* GFX_fn_pstMotionVector(GFX_st_MotionHistory* pstHistory, uint32_t ulIndex);
