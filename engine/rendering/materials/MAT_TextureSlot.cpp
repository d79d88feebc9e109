// The texture slots of material layers and the operations of the shared
// texture entries that the streaming drives: reading, copying, moving and
// releasing slots, choosing the texture a slot binds, linking and unlinking
// the slots of one base texture, loading into them, taking textures out
// late, and replacing a full texture by a reduced copy.
#include <cstring>

#include "engine/foundation/debug/DBG.h"
#include "engine/rendering/driver/GDRV_DeviceResources.h"
#include "engine/rendering/materials/detail/MAT_Texture.h"
#include "engine/rendering/materials/detail/MAT_TextureTable.h"
#include "engine/foundation/base/ByteStream.h"
#include "engine/foundation/bigfile/BIG.h"
#include "platform/d3d9/d3d9_api.h"

namespace {

bool SlotIndexValid(uint16_t index) { return MAT_g_pstTextureSlots && index < MAT_C_TextureTableSize; }

// Record flags of a reduced copy: never the loader's, and a copy.
constexpr uint8_t kSlotReducedCopyFlags = 0x86;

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

uint16_t MAT_fn_uwTextureSlotIndex(const MAT_st_TextureTableEntry* e) {
    const MAT_st_TextureTable* t = MAT_g_pstTextureSlots;
    if (!t || e < t->m_astEntries || e >= t->m_astEntries + MAT_C_TextureTableSize) return MAT_C_NoTextureEntry;
    return static_cast<uint16_t>(e - t->m_astEntries);
}

void MAT_fn_vSetSlotLoadedBit(uintptr_t ulIndex, uintptr_t, uintptr_t, uintptr_t) {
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
    if (MAT_fn_pstFindTextureLink(e, s)) return;
    s->m_uwEntryIndex = MAT_fn_uwTextureSlotIndex(e);
    s->m_pstNext = e->m_pstFirstSlot;
    e->m_pstFirstSlot = s;
    e->m_uwSlotCount = static_cast<uint16_t>(e->m_uwSlotCount + uwCount);
}

bool MAT_fn_vUnlinkTexture(MAT_st_TextureTableEntry* e, MAT_st_TextureSlot* s) {
    MAT_st_TextureSlot** at = &e->m_pstFirstSlot;
    while (*at && *at != s) at = &(*at)->m_pstNext;
    if (!*at) return false;
    *at = s->m_pstNext;
    s->m_pstNext = nullptr;
    s->m_uwEntryIndex = MAT_C_NoTextureEntry;
    MAT_fn_vDecrementTextureSlotUsers(e);
    if (e->m_uwSlotCount != 0) return false;
    MAT_fn_vRetireSharedTexture(MAT_fn_uwTextureSlotIndex(e));
    return true;
}

bool MAT_fn_bRequestSlotTexture(uint16_t uwIndex, MAT_st_TextureSlot* s) {
    if (!SlotIndexValid(uwIndex)) return false;
    MAT_fn_vClearSlotLoadedBit(uwIndex);
    LOA_fn_vPushLoadCallback(MAT_fn_vSetSlotLoadedBit, uwIndex);
    const uint32_t key = MAT_g_pstTextureSlots->m_astEntries[uwIndex].m_ulKey;
    if (LOA_fn_bRequestLoadAs(key, LOA_k_TypeTexture, LOA_k_AddReference, 0,
                              reinterpret_cast<void**>(&s->m_pstLowResTexture)))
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
        s->m_ulSize = GDRV_fn_ulTextureHandleByteSize(t);
        s->m_pstLowResTexture = nullptr;
        if (s->m_pstBoundTexture == t && !s->m_ucOwnsBound) s->m_pstBoundTexture = nullptr;
    }
}

void MAT_fn_vReduceSlotTexture(MAT_st_TextureTableEntry* e) {
    MAT_cl_Texture* copy = MAT_fn_pstHalfResolutionCopy(e->m_pstTexture);
    if (copy) {
        for (MAT_st_TextureSlot* s = e->m_pstFirstSlot; s; s = s->m_pstNext) {
            // A texture the slot still holds is given back late, never dropped.
            if (s->m_pstLowResTexture && MAT_fn_bDeferTextureRelease(s->m_pstLowResTexture)) {
                s->m_ulSize = GDRV_fn_ulTextureHandleByteSize(s->m_pstLowResTexture);
                s->m_pstLowResTexture = nullptr;
            }
            if (s->m_pstLowResTexture) continue;
            ++copy->m_uwRefCount;
            s->m_pstLowResTexture = copy;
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
    const uint32_t made = copy->m_ucLevelCount;
    for (uint32_t i = 0; i < made; ++i) {
        const uint32_t from = src->m_ucLevelCount >= 2 ? i + 1 : i;
        if (from >= src->m_ucLevelCount || !SlotCopyLevel(copy, i, src, from))
            DBG_fn_vError("texture: level %u of a reduced copy could not be copied\n", i);
    }
    return copy;
}

// ---- Slots of material layers -------------------------------------------------------------------

uint32_t MAT_g_ulTextureSlotCount = 0;

namespace {

// Index of a key in the bigfile's directory, -1 when absent.
int32_t SlotKeyEntry(uint32_t key) {
    if (key == 0xFFFFFFFFu || !BIG_g_pstReader) return -1;
    return BIG_fn_lFindKey(BIG_g_pstReader, key);
}

bool SlotKeyInMemory(int32_t entry) {
    return entry >= 0 && static_cast<uint32_t>(entry) < BIG_g_pstReader->m_ulEntryCount &&
           BIG_g_pstReader->m_pstEntries[entry].m_pvAddress != nullptr;
}

// The base texture loaded into the bound texture, which the slot owns.
void SlotRequestBase(MAT_st_TextureSlot* slot, uint32_t key) {
    if (slot->m_ucOwnsBound) MAT_fn_vReleaseTexture(slot->m_pstBoundTexture);
    slot->m_pstBoundTexture = nullptr;
    slot->m_ucOwnsBound = 1;
    LOA_fn_bRequestLoadAs(key, LOA_k_TypeTexture, LOA_k_AddReference, 0,
                          reinterpret_cast<void**>(&slot->m_pstBoundTexture));
}

// Binds a texture the resolver chose; a texture the slot owned goes back
// first. An empty choice keeps an owned texture and forgets a borrowed one,
// which may be gone with its entry.
void SlotBind(MAT_st_TextureSlot* slot, MAT_cl_Texture* chosen) {
    if (!chosen) {
        if (!slot->m_ucOwnsBound) slot->m_pstBoundTexture = nullptr;
        return;
    }
    if (chosen == slot->m_pstBoundTexture) return;
    if (slot->m_ucOwnsBound) MAT_fn_vReleaseTexture(slot->m_pstBoundTexture);
    slot->m_ucOwnsBound = 0;
    slot->m_pstBoundTexture = chosen;
}

void SlotTakeReference(MAT_cl_Texture* t) {
    if (t) ++t->m_uwRefCount;
}

// Out of its entry's chain; a borrowed bound texture goes with it.
void SlotLeaveEntry(MAT_st_TextureSlot* slot) {
    if (slot->m_uwEntryIndex != MAT_C_NoTextureEntry)
        if (MAT_st_TextureTableEntry* e = MAT_fn_pstSharedTextureEntry(slot->m_uwEntryIndex))
            MAT_fn_vUnlinkTexture(e, slot);
    slot->m_uwEntryIndex = MAT_C_NoTextureEntry;
    slot->m_pstNext = nullptr;
    if (!slot->m_ucOwnsBound) slot->m_pstBoundTexture = nullptr;
}

}  // namespace

void MAT_fn_vInitTextureSlot(MAT_st_TextureSlot* s) {
    *s = MAT_st_TextureSlot{nullptr, nullptr, nullptr, nullptr, MAT_C_NoTextureEntry, 0x80, 0, 0};
}

void MAT_fn_vReadTextureSlot(MAT_st_TextureSlot* s, ByteReader* data, ByteReader* keys) {
    MAT_fn_vInitTextureSlot(s);
    ++MAT_g_ulTextureSlotCount;
    const uint8_t flag = data->u8();
    const uint32_t baseKey = keys->u32();
    const uint32_t lowResKey = keys->u32();
    if (!data->ok() || !keys->ok()) return;
    // A base texture the bigfile lacks leaves the slot without one; the
    // loader names the key, as for any record asked for and missing.
    if (baseKey != 0xFFFFFFFFu && BIG_g_pstReader && SlotKeyEntry(baseKey) < 0)
        LOA_fn_bKeyIsOfType(baseKey, LOA_k_TypeTexture);
    if (MAT_fn_bRequestSlotTextures(s, baseKey, lowResKey) && baseKey != 0xFFFFFFFFu) {
        MAT_fn_vJoinSharedTexture(baseKey, s);
        // Without an entry nothing would ever stream the base texture in:
        // the slot loads it itself.
        if (s->m_uwEntryIndex == MAT_C_NoTextureEntry && SlotKeyEntry(baseKey) >= 0) SlotRequestBase(s, baseKey);
    }
    if (flag != 0) {
        const uint8_t priority = data->u8();
        if (data->ok()) MAT_fn_vSetSlotPriority(s, priority);
    }
    MAT_fn_vAddSlotToList(s);
}

bool MAT_fn_bRequestSlotTextures(MAT_st_TextureSlot* s, uint32_t ulBaseKey, uint32_t ulLowResKey) {
    MAT_st_TextureStreamer* streamer = MAT_g_pstDeferredRelease;
    const int32_t base = SlotKeyEntry(ulBaseKey);
    if (streamer && base >= 0 && !SlotKeyInMemory(base)) ++streamer->m_ulBaseTexturesMissing;
    const bool streaming = streamer && streamer->m_ucStreamingOn;
    if (streamer && ulLowResKey != 0xFFFFFFFFu) ++streamer->m_ulStreamedTextures;
    const int32_t lowRes = streaming ? SlotKeyEntry(ulLowResKey) : -1;
    if (lowRes < 0) {
        // No low-resolution texture to stream from (none given, streaming
        // off, or not in the bigfile): the base texture comes with the material.
        s->m_pstLowResTexture = nullptr;
        if (base >= 0) SlotRequestBase(s, ulBaseKey);
        return false;
    }
    if (!SlotKeyInMemory(lowRes)) ++streamer->m_ulStreamedTextures;
    LOA_fn_bRequestLoadAs(ulLowResKey, LOA_k_TypeTexture, LOA_k_AddReference, 0,
                          reinterpret_cast<void**>(&s->m_pstLowResTexture));
    return true;
}

void MAT_fn_vJoinSharedTexture(uint32_t ulKey, MAT_st_TextureSlot* s) {
    MAT_st_TextureStreamer* streamer = MAT_g_pstDeferredRelease;
    if (!MAT_g_pstTextureSlots || !streamer || SlotKeyEntry(ulKey) < 0) return;
    uint16_t index = MAT_fn_uwFindSharedTexture(ulKey);
    if (index == MAT_C_NoTextureEntry) {
        index = MAT_fn_uwAllocSharedTexture();
        if (index == MAT_C_NoTextureEntry) return;  // said by the table; the slot keeps its own textures
        MAT_st_TextureTableEntry* e = MAT_fn_pstSharedTextureEntry(index);
        e->m_ulKey = ulKey;
        e->m_ulLastUse = streamer->m_ulFrame;
        MAT_fn_vPushSharedTextureFront(index, MAT_C_StateIdle);
    }
    MAT_fn_vLinkTexture(MAT_fn_pstSharedTextureEntry(index), s, 1);
}

void MAT_fn_vCopyTextureSlot(MAT_st_TextureSlot* d, const MAT_st_TextureSlot* src) {
    if (d == src) return;
    MAT_cl_Texture* lowRes = src->m_pstLowResTexture;
    MAT_cl_Texture* bound = src->m_pstBoundTexture;
    SlotTakeReference(lowRes);
    SlotTakeReference(bound);
    // Leaving its old chain first: a slot whose link were simply cleared
    // would cut the chain behind it.
    SlotLeaveEntry(d);
    MAT_fn_vReleaseTexture(d->m_pstLowResTexture);
    if (d->m_ucOwnsBound) MAT_fn_vReleaseTexture(d->m_pstBoundTexture);
    d->m_pstLowResTexture = lowRes;
    d->m_pstBoundTexture = bound;
    d->m_ucOwnsBound = 1;
    if (MAT_st_TextureTableEntry* e = MAT_fn_pstSharedTextureEntry(src->m_uwEntryIndex)) MAT_fn_vLinkTexture(e, d, 1);
    MAT_fn_vAddSlotToList(d);
}

void MAT_fn_vReleaseTextureSlot(MAT_st_TextureSlot* s) {
    SlotLeaveEntry(s);
    if (s->m_ucOwnsBound) MAT_fn_vReleaseTexture(s->m_pstBoundTexture);
    MAT_fn_vReleaseTexture(s->m_pstLowResTexture);
    MAT_fn_vReleaseTexture(s->m_pstOverride);
    if (MAT_g_ulTextureSlotCount) --MAT_g_ulTextureSlotCount;
    MAT_fn_ulRemoveLayerFromList(s);
    MAT_fn_vInitTextureSlot(s);
}

void MAT_fn_vMoveTextureSlots(const MAT_st_TextureSlot* pstOldFirst, MAT_st_TextureSlot* pstNewFirst,
                               uint32_t ulCount, uint32_t ulStride) {
    if (pstOldFirst == pstNewFirst || ulCount == 0) return;
    if (ulStride < sizeof(MAT_st_TextureSlot)) ulStride = sizeof(MAT_st_TextureSlot);
    // The old slots may be freed already (a reallocated array): their
    // addresses are only compared, never read.
    const uintptr_t oldStart = reinterpret_cast<uintptr_t>(pstOldFirst);
    const uintptr_t oldEnd = oldStart + uintptr_t(ulCount - 1) * ulStride + sizeof(MAT_st_TextureSlot);
    const uintptr_t newStart = reinterpret_cast<uintptr_t>(pstNewFirst);
    auto moved = [&](MAT_st_TextureSlot* p) {
        const uintptr_t a = reinterpret_cast<uintptr_t>(p);
        return a >= oldStart && a < oldEnd ? reinterpret_cast<MAT_st_TextureSlot*>(newStart + (a - oldStart)) : p;
    };
    for (uint32_t i = 0; i < ulCount; ++i) {
        const auto* slot = reinterpret_cast<const MAT_st_TextureSlot*>(newStart + uintptr_t(i) * ulStride);
        MAT_st_TextureTableEntry* e = MAT_fn_pstSharedTextureEntry(slot->m_uwEntryIndex);
        if (!e) continue;
        // Every link of the chain that led into the old array now leads into
        // the new one; bounded by the entry's count against a damaged chain.
        uint32_t steps = 0;
        for (MAT_st_TextureSlot** at = &e->m_pstFirstSlot; *at && steps <= e->m_uwSlotCount;
             at = &(*at)->m_pstNext, ++steps)
            *at = moved(*at);
    }
    if (MAT_st_TextureStreamer* s = MAT_g_pstDeferredRelease)
        for (uint32_t i = 0; i < s->m_ulSlotCount; ++i) s->m_ppstSlotList[i] = moved(s->m_ppstSlotList[i]);
}

void MAT_fn_vMoveTextureSlot(const MAT_st_TextureSlot* pstOld, MAT_st_TextureSlot* pstNew) {
    MAT_fn_vMoveTextureSlots(pstOld, pstNew, 1, sizeof(MAT_st_TextureSlot));
}

void MAT_fn_vResolveLayerTexture(MAT_st_TextureSlot* s, MAT_st_TextureStreamer* streamer) {
    if (!streamer || !streamer->m_ucStreamingOn) return;  // the override wins when the slot is read
    MAT_st_TextureTableEntry* e = MAT_fn_pstSharedTextureEntry(s->m_uwEntryIndex);
    if (streamer->m_ucUseSharedTable) {
        if (!e) return;
        e->m_ulLastUse = streamer->m_ulFrame;
        MAT_cl_Texture* full = e->m_ucState == MAT_C_StateLoaded ? e->m_pstTexture : nullptr;
        SlotBind(s, full ? full : s->m_pstLowResTexture ? s->m_pstLowResTexture : e->m_pstTexture);
        return;
    }
    if (s->m_pstLowResTexture)
        SlotBind(s, s->m_pstLowResTexture);
    else if (e)
        SlotBind(s, e->m_pstTexture);
}

MAT_cl_Texture* MAT_fn_pGetSlotTexture(MAT_st_TextureSlot* s) {
    if (s->m_pstOverride) return s->m_pstOverride;
    MAT_fn_vResolveLayerTexture(s, MAT_g_pstDeferredRelease);
    return s->m_pstBoundTexture ? s->m_pstBoundTexture : s->m_pstLowResTexture;
}

void MAT_fn_vSetSlotOverride(MAT_st_TextureSlot* s, MAT_cl_Texture* t) {
    SlotTakeReference(t);
    MAT_fn_vReleaseTexture(s->m_pstOverride);
    s->m_pstOverride = t;
}

void MAT_fn_vSetSlotPriority(MAT_st_TextureSlot* s, uint8_t ucPriority) {
    s->m_ucPriority = ucPriority;
    if (MAT_st_TextureTableEntry* e = MAT_fn_pstSharedTextureEntry(s->m_uwEntryIndex)) e->m_ucPriority = ucPriority;
}

void MAT_fn_vQueueSlotRelease(MAT_st_TextureSlot* s) {
    MAT_cl_Texture* t = s->m_pstLowResTexture;
    if (!t || !MAT_fn_bDeferTextureRelease(t)) return;
    s->m_ulSize = GDRV_fn_ulTextureHandleByteSize(t);
    s->m_pstLowResTexture = nullptr;
    if (s->m_pstBoundTexture == t && !s->m_ucOwnsBound) s->m_pstBoundTexture = nullptr;
}
