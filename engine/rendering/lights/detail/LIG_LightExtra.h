#pragma once
// The extra record of a cube-map point light (kind 4): up to sixteen cube
// textures, which a cube-map set loads into it (LIG_CubeMapSet.h), and ten
// parameters read with the light and kept as read. A light owns its own
// record; it dies with the light. A kind-4 light attached to another
// kind-4 light's object uses that light's record instead (LIG_fn_pstGetLightExtra).
#include <cstdint>

struct GDRV_st_CubeTextureHolder;
struct LIG_st_CubeMapSet;
struct LIG_st_Light;

constexpr uint32_t LIG_k_CubeTextureSlots = 16;
constexpr uint32_t LIG_k_CubeMapSetSlots = 3;

struct LIG_st_LightExtra {
    uint32_t m_ulUnused;
    float m_fParam1;                     // 0.0 at creation
    int32_t m_lParam2;                   // 128 at creation
    uint32_t m_ulState;                  // cleared again when the cube maps load
    float m_afParams3To6[4];             // 1.0 at creation
    float m_afParams7To9[3];             // 0.0 at creation
    // Counted cube-texture holders (GDRV_ResourceHolders.h); null when absent.
    GDRV_st_CubeTextureHolder* m_apstCubeTextures[LIG_k_CubeTextureSlots];
    uint32_t m_aulReserved[4];
    // Each holds one reference on its set; only the first is ever requested.
    LIG_st_CubeMapSet* m_apstCubeMapSets[LIG_k_CubeMapSetSlots];
};

// The ten parameters as the light format stores them.
struct LIG_st_LightExtraBlock {
    float m_fParameter1;
    int32_t m_lParameter2;
    float m_afParameters3To9[7];
    uint32_t m_ulState;
};
// Keeps the parameters the light reader read in the record.
void LIG_fn_vStoreLightExtraBlock(LIG_st_LightExtra* pstExtra, const LIG_st_LightExtraBlock* pstBlock);

// A zeroed record with the creation values above.
LIG_st_LightExtra* LIG_fn_pstCreateLightExtra();
// Releases the sixteen cube textures and each present set, then frees the
// record. Nothing for null.
void LIG_fn_vReleaseLightMaps(LIG_st_LightExtra* pstExtra);
// Releases each present texture (its holder's count - 1, the texture and
// its side buffer released at 0) and clears its slot.
void LIG_fn_vReleaseExtraTextures(LIG_st_LightExtra* pstExtra);
// True when all sixteen texture slots are empty.
bool LIG_fn_bExtraTexturesEmpty(const LIG_st_LightExtra* pstExtra);
void LIG_fn_vClearExtraState(LIG_st_LightExtra* pstExtra);
// Releases the light's own record and clears the field.
void LIG_fn_vFreeLightExtra(LIG_st_Light* pstLight);
// Relocation step of a record reached through a translated field: its
// sixteen texture holders, then its sets (each relocated in turn).
void LIG_fn_vRelocateExtraRecord(LIG_st_LightExtra* pstExtra);
