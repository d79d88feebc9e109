/*
 * Adds one light's contribution to a six-face ambient cube: first a unit vector towards the light
 * and a distance weight are worked out by kind, then each face that looks towards the light gains
 * colour x intensity x facing x weight. The sums accumulate, so the caller sets the cube's
 * starting values.
 */
#include "engine/GraphicDRiVer/LIG/LIG_AmbientFold.h"

#include <cmath>

#include "engine/GraphicDRiVer/LIG/LIG_Light.h"

void GDRV_fn_vFoldLightIntoAmbient(const LIG_st_Light* pstLight, float aafAmbient[6][4], const float* pfPosition) {
    if (!pstLight || !aafAmbient || !pfPosition) return;
    float toLight[3];   // from the object towards the light, normalised
    float weight = 1.0f;
    if (pstLight->m_ucKind == LIG_k_KindDirectional) {
        // The light table's record gives the direction in its second row.
        const MATH_st_Matrix* record = LIG_fn_pstLightRecord(pstLight->m_uwSlotId);
        const MATH_st_Vector d = record ? record->Y : MATH_st_Vector{0.0f, 0.0f, -1.0f};
        toLight[0] = -d.x;
        toLight[1] = -d.y;
        toLight[2] = -d.z;
    } else if (pstLight->m_ucKind == LIG_k_KindPoint || pstLight->m_ucKind == LIG_k_KindSpot) {
        const MATH_st_Vector p = LIG_fn_stLightPosition(pstLight);
        toLight[0] = p.x - pfPosition[0];
        toLight[1] = p.y - pfPosition[1];
        toLight[2] = p.z - pfPosition[2];
        const float distance = std::sqrt(toLight[0] * toLight[0] + toLight[1] * toLight[1] + toLight[2] * toLight[2]);
        const float span = pstLight->m_fFar - pstLight->m_fNear;
        // Near 400, far 800 and distance 500 give (800 - 500) / 400 = 0.75. An empty span would
        // divide by zero, so it becomes a hard step at near.
        weight = span > 0.0f ? (pstLight->m_fFar - distance) / span : (distance <= pstLight->m_fNear ? 1.0f : 0.0f);
        weight = weight < 0.0f ? 0.0f : weight > 1.0f ? 1.0f : weight;
    } else {
        return;
    }
    const float length = std::sqrt(toLight[0] * toLight[0] + toLight[1] * toLight[1] + toLight[2] * toLight[2]);
    // A light exactly at the object's position has no direction to normalise and adds nothing.
    if (length <= 0.0f || weight <= 0.0f) return;
    for (float& c : toLight) c /= length;
    for (uint32_t face = 0; face < 6; ++face) {
        // Even faces look along +axis, odd ones along -axis: (0.6, 0, -0.8) lights face 0 by 0.6
        // and face 5 by 0.8.
        const float facing = (face & 1) ? -toLight[face / 2] : toLight[face / 2];
        if (facing <= 0.0f) continue;
        const float scale = facing * weight * pstLight->m_fIntensity;
        for (uint32_t c = 0; c < 3; ++c) aafAmbient[face][c] += pstLight->m_afColor[c] * scale;
    }
}
