/*
 * Resets a draw state to its starting values around a given environment, and later changes its
 * pass mode in place.
 */
#include "engine/rendering/shaders/detail/GFX_DrawState.h"

void GFX_fn_vInitDrawState(GFX_st_DrawState* pstDraw, GDRV_st_Environment* pstEnvironment) {
    pstDraw->m_ulKeyWord = 0;
    pstDraw->m_ulSecondWord = 0;
    pstDraw->m_ulDrawFlags = 0;
    pstDraw->m_ulDrawMode = 0;
    pstDraw->m_pstEnvironment = pstEnvironment;
    pstDraw->m_ppstLights = nullptr;
    pstDraw->m_ucLightCount = 0;
    pstDraw->m_ucUnlit = 0xFF;
    pstDraw->m_ucFlags = 0;
}

void GFX_fn_vSetDrawPassMode(GFX_st_DrawState* pstDraw, uint32_t ulMode) {
    // Replaces the low six bits alone: 0x41 stores 1.
    pstDraw->m_ulDrawMode = (pstDraw->m_ulDrawMode & ~0x3Fu) | (ulMode & 0x3Fu);
}
