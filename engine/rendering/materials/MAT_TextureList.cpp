/*
 * Loads, relocates and releases reference-counted lists of textures. Reading pairs the record's
 * keys with its payload items and has the loader fill one array slot per key, with the default
 * texture as a fallback. Each slot is released once when the last reference to the list goes, so
 * whatever is put into a slot has to bring its own reference.
 */
#include "engine/rendering/materials/detail/MAT_TextureList.h"

#include <cstring>

#include "engine/foundation/debug/DBG.h"
#include "engine/rendering/driver/GDRV_DeviceResources.h"
#include "engine/rendering/materials/detail/MAT_Texture.h"
#include "engine/rendering/materials/detail/MAT_TextureTable.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/base/ByteStream.h"
#include "engine/foundation/bigfile/BIG.h"

// Zeroed, so a new list is empty and has no array, which the release function accepts.
MAT_st_TextureList* MAT_fn_pstNewTextureList() {
    auto* list = static_cast<MAT_st_TextureList*>(MEM_fn_pvAlloc(sizeof(MAT_st_TextureList)));
    std::memset(list, 0, sizeof *list);
    return list;
}

MAT_st_TextureList* MAT_fn_pstReadTextureList(LOA_cl_Record& roRecord, uint32_t ulListKey) {
    if (!roRecord.ok()) return nullptr;
    const uint32_t keyCount = roRecord.keyCount();
    ByteReader& keys = roRecord.keys();
    const size_t payload = roRecord.data().remaining();
    if (payload < MAT_C_TextureListHeaderSize) {
        DBG_fn_vError("texture list %08X: a payload of %zu bytes is shorter than its header\n", ulListKey, payload);
        return nullptr;
    }
    // Whichever of the keys and the payload's items runs out first ends the list.
    const size_t items = (payload - MAT_C_TextureListHeaderSize) / MAT_C_TextureListItemSize;
    // Five keys with three items give three textures; the mismatch is reported below and reading
    // goes on.
    const size_t count = keyCount < items ? keyCount : items;
    // Checked before allocating, as the count is then narrowed to the 8 bits of m_ucCount.
    if (count > MAT_C_MaxTextureListCount) {
        DBG_fn_vError("texture list %08X: %zu textures, more than %u\n", ulListKey, count, MAT_C_MaxTextureListCount);
        return nullptr;
    }
    if (count < keyCount || count < items)
        DBG_fn_vError("texture list %08X: %u keys for %zu items; %zu textures read\n", ulListKey, keyCount, items,
                      count);
    MAT_st_TextureList* list = MAT_fn_pstNewTextureList();
    list->m_ucCount = static_cast<uint8_t>(count);
    if (count) {
        list->m_ppstTextures = static_cast<MAT_cl_Texture**>(MEM_fn_pvAlloc(uint32_t(count * sizeof(MAT_cl_Texture*))));
        // Slots start as null, which MAT_fn_vReleaseTexture accepts.
        std::memset(list->m_ppstTextures, 0, count * sizeof(MAT_cl_Texture*));
    }
    for (size_t i = 0; i < count; ++i) {
        const uint32_t key = keys.u32();
        // The loader is given the slot's address, so the array gets its full size beforehand and
        // is not reallocated in this loop.
        void** slot = reinterpret_cast<void**>(&list->m_ppstTextures[i]);
        if (LOA_fn_bRequestLoadAs(key, LOA_k_TypeTexture, LOA_k_AddReference, 0, slot)) continue;
        *slot = nullptr;
        if (MAT_cl_Texture* fallback = MAT_g_pstDefaultTexture) {
            // The list releases this slot like the others, so the shared default needs a reference
            // for every slot it fills. Without a default the slot stays null.
            ++fallback->m_uwRefCount;
            list->m_ppstTextures[i] = fallback;
        }
    }
    return list;
}

void* MAT_fn_lLoadTextureList(int32_t lEntry, const LOA_st_LoadContext&) {
    // A copy: the requests made while reading may start reads into the reader's buffer.
    LOA_cl_Record record = LOA_fn_oOpenRecord(lEntry, MAT_C_TypeTextureList, "texture list", LOA_k_RecordCopy);
    return MAT_fn_pstReadTextureList(record, record.key());
}

void MAT_fn_vReleaseTextureList(MAT_st_TextureList* list) {
    if (!list) return;
    if (list->m_uwRefCount > 1) {
        --list->m_uwRefCount;
        return;
    }
    // The textures go before the array that names them, and the loader forgets the list before its
    // memory is freed.
    for (uint32_t i = 0; i < list->m_ucCount; ++i) MAT_fn_vReleaseTexture(list->m_ppstTextures[i]);
    if (list->m_ppstTextures) MEM_fn_vFree(list->m_ppstTextures);
    if (BIG_g_pstReader) LOA_fn_bForgetAddress(list, BIG_g_pstReader);
    MEM_fn_vFree(list);
}

void MAT_fn_vRelocateTextureList(MAT_st_TextureList* list) {
    if (!list || !MEM_fn_bBeginRelocation(list)) return;
    // The array pointer has to be updated first, because the loop below reaches the slots through
    // it.
    MEM_fn_vRelocate(list->m_ppstTextures);
    if (MEM_fn_bShouldFollow(list->m_ppstTextures)) MEM_fn_bBeginRelocation(list->m_ppstTextures);
    for (uint32_t i = 0; i < list->m_ucCount; ++i) MAT_fn_vRelocateTextureRef(&list->m_ppstTextures[i]);
}
