/*
 * Manages the optional extra record of a light: its parameters, cube textures and cube-map sets. A
 * record is created zeroed with a few defaults and can then be filled from a parsed block. Its
 * textures can be released alone or along with the whole record, and released slots are nulled,
 * which the emptiness test relies on. During heap compaction the same two pointer arrays are
 * followed.
 */
#include "engine/rendering/lights/detail/LIG_LightExtra.h"

#include <cstring>

#include "engine/rendering/driver/GDRV_DeviceResources.h"
#include "engine/rendering/lights/detail/LIG_CubeMapSet.h"
#include "engine/rendering/lights/detail/LIG_Light.h"
#include "engine/foundation/memory/MEM.h"

LIG_st_LightExtra* LIG_fn_pstCreateLightExtra() {
    auto* extra = static_cast<LIG_st_LightExtra*>(MEM_fn_pvAlloc(sizeof(LIG_st_LightExtra)));
    // The release and emptiness loops test the pointer slots, so raw memory must be cleared before
    // the record is handed out.
    std::memset(static_cast<void*>(extra), 0, sizeof *extra);
    extra->m_lParam2 = 128;
    for (float& p : extra->m_afParams3To6) p = 1.0f;
    return extra;
}

void LIG_fn_vReleaseExtraTextures(LIG_st_LightExtra* pstExtra) {
    for (GDRV_st_CubeTextureHolder*& texture : pstExtra->m_apstCubeTextures) {
        if (!texture) continue;
        GDRV_fn_vReleaseCubeTextureHolder(texture);
        texture = nullptr;
    }
}

void LIG_fn_vReleaseLightMaps(LIG_st_LightExtra* pstExtra) {
    if (!pstExtra) return;
    LIG_fn_vReleaseExtraTextures(pstExtra);
    for (LIG_st_CubeMapSet*& set : pstExtra->m_apstCubeMapSets) {
        LIG_fn_vReleaseCubeMapSet(set);
        set = nullptr;
    }
    MEM_fn_vFree(pstExtra);
}

bool LIG_fn_bExtraTexturesEmpty(const LIG_st_LightExtra* pstExtra) {
    for (const GDRV_st_CubeTextureHolder* texture : pstExtra->m_apstCubeTextures)
        if (texture) return false;
    return true;
}

void LIG_fn_vClearExtraState(LIG_st_LightExtra* pstExtra) { pstExtra->m_ulState = 0; }

void LIG_fn_vFreeLightExtra(LIG_st_Light* pstLight) {
    LIG_fn_vReleaseLightMaps(pstLight->m_pstExtra);
    // The record has just been freed, so the light must not keep its address. A light without a
    // record passes through unharmed.
    pstLight->m_pstExtra = nullptr;
}

void LIG_fn_vRelocateExtraRecord(LIG_st_LightExtra* pstExtra) {
    // A record already marked in this compaction is left alone, so its pointers are not relocated
    // twice.
    if (!MEM_fn_bShouldFollow(pstExtra) || !MEM_fn_bBeginRelocation(pstExtra)) return;
    for (GDRV_st_CubeTextureHolder*& texture : pstExtra->m_apstCubeTextures) {
        MEM_fn_vRelocate(texture);
        // A holder is shared by nobody else, but the mark keeps the step once
        // per compaction all the same.
        if (MEM_fn_bShouldFollow(texture) && MEM_fn_bBeginRelocation(texture)) MEM_fn_vRelocate(texture->m_pvOwnedBlock);
    }
    for (LIG_st_CubeMapSet*& set : pstExtra->m_apstCubeMapSets) {
        MEM_fn_vRelocate(set);
        LIG_fn_vRelocateLightExtra(set);
    }
}

void LIG_fn_vStoreLightExtraBlock(LIG_st_LightExtra* pstExtra, const LIG_st_LightExtraBlock* pstBlock) {
    if (!pstExtra || !pstBlock) return;
    pstExtra->m_fParam1 = pstBlock->m_fParameter1;
    pstExtra->m_lParam2 = pstBlock->m_lParameter2;
    for (uint32_t i = 0; i < 4; ++i) pstExtra->m_afParams3To6[i] = pstBlock->m_afParameters3To9[i];
    // The block's seven values are split: indices 0 to 3 went to the first array, 4 to 6 go here,
    // so i = 2 takes index 6.
    for (uint32_t i = 0; i < 3; ++i) pstExtra->m_afParams7To9[i] = pstBlock->m_afParameters3To9[4 + i];
    pstExtra->m_ulState = pstBlock->m_ulState;
}
