/*
 * Copies a light's basic settings between records and restores the minimum gap between its ranges.
 */
#include "engine/GraphicDRiVer/LIG/LIG_LightCopy.h"

void LIG_fn_vCopyLight(LIG_st_Light* pstDestination, const LIG_st_Light* pstSource) {
    pstDestination->m_ucKind = pstSource->m_ucKind;
    pstDestination->m_uwFlags = pstSource->m_uwFlags;
    pstDestination->m_fFirstAngle = pstSource->m_fFirstAngle;
    pstDestination->m_fSecondAngle = pstSource->m_fSecondAngle;
    pstDestination->m_fNear = pstSource->m_fNear;
    pstDestination->m_fFar = pstSource->m_fFar;
}

// Touches only the far range: near 10 with far 9 gives far 10.005, while a wider range stays.
void LIG_fn_vResetLight(LIG_st_Light* pstLight) {
    // Far is kept at least 0.005 above near.
    if (pstLight->m_fFar < pstLight->m_fNear + 0.005f) pstLight->m_fFar = pstLight->m_fNear + 0.005f;
}
