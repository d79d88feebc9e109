#include "engine/rendering/lights/detail/LIG_LightExtraLoad.h"

#include <cstring>

#include "engine/foundation/debug/DBG.h"
#include "engine/rendering/driver/GDRV.h"
#include "engine/rendering/driver/GDRV_DeviceResources.h"
#include "engine/rendering/lights/detail/LIG_CubeMapSet.h"
#include "engine/rendering/lights/detail/LIG_Light.h"
#include "engine/rendering/lights/detail/LIG_LightAccess.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/base/ByteStream.h"
#include "engine/foundation/bigfile/BIG.h"

namespace {

// Whether the adapter's display format can render to A16B16G16R16F surfaces:
// the cube textures are made in that format.
bool HalfFloatTargets() {
    return GDRV_g_pstDriver &&
           GDRV_fn_bCheckSurfaceFormat(GDRV_g_pstDriver, D3DFMT_A16B16G16R16F, D3DUSAGE_RENDERTARGET);
}

// The sixteen slots of the entry's data: each slot's texture goes into the
// record (an old one there is released first). The set's load pointers are
// set for the slot being read and cleared again.
void FillCubeTextures(const uint8_t* pucData, uint32_t ulSize, LIG_st_CubeMapSet* set, LIG_st_LightExtra* extra,
                      uint32_t key) {
    ByteReader data(pucData, pucData ? ulSize : 0);
    const bool supported = HalfFloatTargets();
    for (uint32_t slot = 0; slot < LIG_k_CubeTextureSlots; ++slot) {
        data.skip(4);
        const uint32_t size = data.u32();
        if (!data.ok()) {
            DBG_fn_vError("Cube-map set 0x%08X: the data ends before slot %u\n", key, slot);
            return;
        }
        if (size == 0) continue;
        const uint8_t* bytes = data.view(size);
        if (!bytes) {
            DBG_fn_vError("Cube-map set 0x%08X: slot %u announces %u bytes past the end of the record\n", key, slot,
                          size);
            return;
        }
        set->m_apucData[slot] = bytes;
        set->m_aulSizes[slot] = size;
        if (supported && extra) {
            auto* texture = static_cast<GDRV_st_CubeTextureHolder*>(LIG_fn_pvCreateCubeTexture(bytes, size));
            if (extra->m_apstCubeTextures[slot]) GDRV_fn_vReleaseCubeTextureHolder(extra->m_apstCubeTextures[slot]);
            extra->m_apstCubeTextures[slot] = texture;
        }
        set->m_apucData[slot] = nullptr;
        set->m_aulSizes[slot] = 0;
    }
}

uint32_t EntryKey(int32_t lEntry) {
    const BIG_st_Reader* r = BIG_g_pstReader;
    return r && lEntry >= 0 && uint32_t(lEntry) < r->m_ulEntryCount ? r->m_pstEntries[lEntry].m_ulKey : 0xFFFFFFFFu;
}

}  // namespace

void* LIG_fn_lLoadLightExtra(int32_t lEntry, const LOA_st_LoadContext& roContext) {
    if (!LOA_fn_pvReadEntryToCursor(lEntry)) return nullptr;
    const BIG_st_Reader* r = BIG_g_pstReader;
    if (!r->m_pucDataCursor || r->m_ulRemaining == 0) return nullptr;
    auto* set = static_cast<LIG_st_CubeMapSet*>(MEM_fn_pvAlloc(sizeof(LIG_st_CubeMapSet)));
    std::memset(static_cast<void*>(set), 0, sizeof *set);
    auto* owner = roContext.object<LIG_st_Light>();
    set->m_pstOwner = owner;
    LIG_st_LightExtra* extra = owner ? LIG_fn_pstGetLightExtra(owner) : nullptr;
    FillCubeTextures(r->m_pucDataCursor, r->m_ulRemaining, set, extra, EntryKey(lEntry));
    if (extra) extra->m_ulState = 0;
    return set;
}

bool LIG_fn_bReloadCubeTextures(LIG_st_Light* pstLight, uint32_t ulKey) {
    LIG_st_LightExtra* extra = pstLight ? LIG_fn_pstGetLightExtra(pstLight) : nullptr;
    const BIG_st_Reader* r = BIG_g_pstReader;
    if (!extra || !r || !LIG_fn_bExtraTexturesEmpty(extra)) return false;
    const int32_t entry = BIG_fn_lFindKey(r, ulKey);
    if (entry < 0 || !LOA_fn_pvReadEntryToCursor(entry) || !r->m_pucDataCursor) return false;
    // The slots are read through a set of the reload's own, which holds the
    // load pointers while it reads.
    LIG_st_CubeMapSet scratch{};
    scratch.m_pstOwner = pstLight;
    FillCubeTextures(r->m_pucDataCursor, r->m_ulRemaining, &scratch, extra, ulKey);
    extra->m_ulState = 0;
    return true;
}
