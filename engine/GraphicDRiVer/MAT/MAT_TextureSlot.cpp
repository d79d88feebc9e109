// The operations of the shared texture entries that the streaming drives:
// linking and unlinking the slots of one base texture, loading into them,
// taking textures out late, and replacing a full texture by a reduced copy.
#include <cstring>

#include "engine/DBG/DBG.h"
#include "engine/GraphicDRiVer/GDRV/GDRV_TextureHandle.h"
#include "engine/GraphicDRiVer/MAT/MAT_Texture.h"
#include "engine/GraphicDRiVer/MAT/MAT_TextureTable.h"
#include "engine/bigfile/LOA_Loader.h"
#include "platform/d3d9/d3dx.h"

namespace {

// The no-entry index 0xFFFF lies above the table size of 2048, so an unlinked slot's index fails
// here just as a missing table does.
bool SlotIndexValid(uint16_t index) { return MAT_g_pstTextureSlots && index < MAT_C_TextureTableSize; }

// Record flags of a reduced copy: never the loader's, and a copy.
constexpr uint8_t kSlotReducedCopyFlags = 0x86;

// Copies one mip level between textures. GetSurfaceLevel adds a reference to each surface it
// returns, so both are released on the failure paths too; the null starting values show which were
// obtained.
bool SlotCopyLevel(MAT_cl_Texture* dst, uint32_t dstLevel, MAT_cl_Texture* src, uint32_t srcLevel) {
    IDirect3DSurface9* to = nullptr;
    IDirect3DSurface9* from = nullptr;
    bool ok = dst->m_pstTexture->GetSurfaceLevel(dstLevel, &to) == D3D_OK &&
              src->m_pstTexture->GetSurfaceLevel(srcLevel, &from) == D3D_OK && to && from &&
              D3DXLoadSurfaceFromSurface(to, nullptr, nullptr, from, nullptr, nullptr, D3DX_FILTER_NONE, 0) == D3D_OK;
    if (to) to->Release();
    if (from) from->Release();
    return ok;
}

}  // namespace

// The range test comes before the subtraction, because the difference is an index only for a
// pointer into the table's own array.
uint16_t MAT_fn_uwTextureSlotIndex(const MAT_st_TextureTableEntry* e) {
    const MAT_st_TextureTable* t = MAT_g_pstTextureSlots;
    if (!t || e < t->m_astEntries || e >= t->m_astEntries + MAT_C_TextureTableSize) return MAT_C_NoTextureEntry;
    return static_cast<uint16_t>(e - t->m_astEntries);
}

void MAT_fn_vSetSlotLoadedBit(uintptr_t ulIndex, uintptr_t, uintptr_t, uintptr_t) {
    // The first test sees only the low 16 bits: 65541 would pass as 5. The second test checks the
    // full value and rejects it before it can index the bitmap. A valid index such as 130 sets bit
    // 2 of word 2.
    if (SlotIndexValid(static_cast<uint16_t>(ulIndex)) && ulIndex < MAT_C_TextureTableSize)
        MAT_g_pstTextureSlots->m_aullLoaded[ulIndex >> 6] |= 1ull << (ulIndex & 63);
}

void MAT_fn_vClearSlotLoadedBit(uint16_t uwIndex) {
    if (SlotIndexValid(uwIndex)) MAT_g_pstTextureSlots->m_aullLoaded[uwIndex >> 6] &= ~(1ull << (uwIndex & 63));
}

bool MAT_fn_bSlotLoadedBit(uint16_t uwIndex) {
    return SlotIndexValid(uwIndex) && (MAT_g_pstTextureSlots->m_aullLoaded[uwIndex >> 6] >> (uwIndex & 63)) & 1;
}

MAT_st_TextureSlot* MAT_fn_pstFindTextureLink(MAT_st_TextureTableEntry* e, MAT_st_TextureSlot* s) {
    for (MAT_st_TextureSlot* l = e->m_pstFirstSlot; l; l = l->m_pstNext)
        if (l == s) return l;
    return nullptr;
}

void MAT_fn_vLinkTexture(MAT_st_TextureTableEntry* e, MAT_st_TextureSlot* s, uint16_t uwCount) {
    // Linking a slot twice must be stopped here: a slot already at the head would become its own
    // next link, and each walk of the chain would loop forever.
    if (MAT_fn_pstFindTextureLink(e, s)) return;
    s->m_uwEntryIndex = MAT_fn_uwTextureSlotIndex(e);
    s->m_pstNext = e->m_pstFirstSlot;
    e->m_pstFirstSlot = s;
    // The count is added as given, while unlinking takes off one user per slot. An entry linked
    // with a count above 1 therefore keeps users after its chain is empty.
    e->m_uwSlotCount = static_cast<uint16_t>(e->m_uwSlotCount + uwCount);
}

// Walks with a pointer to the link itself, so removing the head and removing a later slot are the
// same assignment. The slot's own fields are reset only after its successor has been stored in the
// chain.
bool MAT_fn_vUnlinkTexture(MAT_st_TextureTableEntry* e, MAT_st_TextureSlot* s) {
    MAT_st_TextureSlot** at = &e->m_pstFirstSlot;
    while (*at && *at != s) at = &(*at)->m_pstNext;
    if (!*at) return false;
    *at = s->m_pstNext;
    s->m_pstNext = nullptr;
    s->m_uwEntryIndex = MAT_C_NoTextureEntry;
    MAT_fn_vDecrementTextureSlotUsers(e);
    if (e->m_uwSlotCount != 0) return false;
    // Freeing also releases the entry's texture and clears its bits, so the caller must not use
    // the entry after a true result.
    MAT_fn_vFreeSharedTexture(MAT_fn_uwTextureSlotIndex(e));
    return true;
}

bool MAT_fn_bRequestSlotTexture(uint16_t uwIndex, MAT_st_TextureSlot* s) {
    if (!SlotIndexValid(uwIndex)) return false;
    // A bit left from an earlier load would report the new request as delivered, so it is cleared
    // before the request is made. The callback carries the index, not a pointer, and checks it
    // again on arrival.
    MAT_fn_vClearSlotLoadedBit(uwIndex);
    LOA_fn_vPushLoadCallback(MAT_fn_vSetSlotLoadedBit, uwIndex);
    const uint32_t key = MAT_g_pstTextureSlots->m_astEntries[uwIndex].m_ulKey;
    if (LOA_fn_bRequestLoad(key, LOA_k_AddReference, 0, reinterpret_cast<void**>(&s->m_pstLowResTexture)))
        return true;
    s->m_pstLowResTexture = nullptr;
    return false;
}

void MAT_fn_vReleaseSlotTexture(MAT_st_TextureTableEntry* e) {
    MAT_fn_vReleaseTexture(e->m_pstTexture);
    e->m_pstTexture = nullptr;
}

void MAT_fn_vQueueTextureListRelease(MAT_st_TextureTableEntry* e) {
    for (MAT_st_TextureSlot* s = e->m_pstFirstSlot; s; s = s->m_pstNext) {
        MAT_cl_Texture* t = s->m_pstLowResTexture;
        if (!t) continue;
        // Frames in flight may still draw with it: it goes only through the
        // deferred list, and stays with the slot while that list is full.
        if (!MAT_fn_bDeferTextureRelease(t)) continue;
        // Deferring only stores the pointer, so the texture can still be measured here. The slot's
        // reference passes to the deferred list, which is why the field is cleared without a
        // release.
        s->m_ulSize = GDRV_fn_ulTextureHandleByteSize(t);
        s->m_pstLowResTexture = nullptr;
    }
}

// Builds one copy shared by the whole chain, one reference per slot that takes it, then drops the
// entry's full texture. When no copy can be made the slots stay as they are, but the full texture
// is released all the same.
void MAT_fn_vReduceSlotTexture(MAT_st_TextureTableEntry* e) {
    MAT_cl_Texture* copy = MAT_fn_pstHalfResolutionCopy(e->m_pstTexture);
    if (copy) {
        for (MAT_st_TextureSlot* s = e->m_pstFirstSlot; s; s = s->m_pstNext) {
            // A texture the slot still holds is given back late, never dropped.
            if (s->m_pstLowResTexture && MAT_fn_bDeferTextureRelease(s->m_pstLowResTexture)) {
                s->m_ulSize = GDRV_fn_ulTextureHandleByteSize(s->m_pstLowResTexture);
                s->m_pstLowResTexture = nullptr;
            }
            // Still set means the deferred list had no room. This slot keeps its old texture and
            // takes no reference on the copy.
            if (s->m_pstLowResTexture) continue;
            ++copy->m_uwRefCount;
            s->m_pstLowResTexture = copy;
            // Only an owned bound texture carries a reference to give back. The pointer is cleared
            // in both cases, so it cannot outlast the full texture released at the end.
            if (s->m_ucOwnsBound) MAT_fn_vReleaseTexture(s->m_pstBoundTexture);
            s->m_pstBoundTexture = nullptr;
            s->m_ucOwnsBound = 0;
        }
        // Nobody took it: it goes at once.
        if (copy->m_uwRefCount == 0) MAT_fn_vReleaseTexture(copy);
    }
    MAT_fn_vReleaseSlotTexture(e);
}

MAT_cl_Texture* MAT_fn_pstHalfResolutionCopy(MAT_cl_Texture* src) {
    if (!src || !src->m_pstTexture) return nullptr;
    // A 256 x 128 source with 8 levels gives a 128 x 64 copy with 7, whose level 0 comes from
    // source level 1. A side of 1 stays 1.
    const uint32_t levels = src->m_ucLevelCount >= 2 ? src->m_ucLevelCount - 1u : src->m_ucLevelCount;
    const uint32_t width = src->m_uwWidth > 1 ? src->m_uwWidth / 2u : 1u;
    const uint32_t height = src->m_uwHeight > 1 ? src->m_uwHeight / 2u : 1u;
    MAT_cl_Texture* copy = GDRV_fn_pstNewTextureHandle();
    GDRV_fn_vCreateTextureHandle(copy, src->m_ucFormatClass, levels, width, height, 0);
    copy->m_ucRecordFlags = kSlotReducedCopyFlags;
    if (!copy->m_pstTexture) {
        DBG_fn_vError("texture: no %u x %u copy of class %u can be made\n", width, height, src->m_ucFormatClass);
        GDRV_fn_vReleaseTextureHandle(copy);
        return nullptr;
    }
    // The count is read back from the handle, so the loop follows the levels it really has, not
    // the number asked for.
    const uint32_t made = copy->m_ucLevelCount;
    for (uint32_t i = 0; i < made; ++i) {
        const uint32_t from = src->m_ucLevelCount >= 2 ? i + 1 : i;
        // A level that fails is only logged; the copy is still returned with the other levels
        // filled.
        if (from >= src->m_ucLevelCount || !SlotCopyLevel(copy, i, src, from))
            DBG_fn_vError("texture: level %u of a reduced copy could not be copied\n", i);
    }
    return copy;
}
