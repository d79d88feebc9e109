/*
 * Copies nine fields of a draw state one by one. The environment and the light list are copied as
 * pointers, so both states then share them and the lights must outlive the copy too.
 */
#include "engine/rendering/materials/detail/GFX_DrawStateCopy.h"

#include "engine/rendering/shaders/SHD.h"

void GFX_fn_vCopyDrawState(GFX_st_DrawState* pstDestination, const GFX_st_DrawState* pstSource) {
    pstDestination->m_ulKeyWord = pstSource->m_ulKeyWord;
    pstDestination->m_ulSecondWord = pstSource->m_ulSecondWord;
    pstDestination->m_ulDrawFlags = pstSource->m_ulDrawFlags;
    pstDestination->m_ulDrawMode = pstSource->m_ulDrawMode;
    pstDestination->m_pstEnvironment = pstSource->m_pstEnvironment;
    pstDestination->m_ppstLights = pstSource->m_ppstLights;
    pstDestination->m_ucLightCount = pstSource->m_ucLightCount;
    pstDestination->m_ucUnlit = pstSource->m_ucUnlit;
    pstDestination->m_ucFlags = pstSource->m_ucFlags;
}
