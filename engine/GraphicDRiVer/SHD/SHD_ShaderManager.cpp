/*
 * Answers shader requests from a growing table of slots, one per key, and compiles on a miss. A
 * request gets the current world's index in its key, the table is searched, and a compiled handle
 * is wrapped in an entry that its slot then owns. Entries and the table live on the engine heap,
 * so the relocation step must translate the pointers to them when that heap moves. Destruction
 * gives back the entries first and the table after them.
 */
#include "engine/GraphicDRiVer/SHD/SHD_ShaderManager.h"

#include <cstring>

#include "engine/GraphicDRiVer/GDRV/GDRV_Resources.h"
#include "engine/GraphicDRiVer/GDRV/GDRV_ShaderCompile.h"
#include "engine/GraphicDRiVer/GDRV/GDRV_ShaderHandle.h"
#include "engine/GraphicDRiVer/SHD/SHD_WorldShaders.h"
#include "engine/MEMory/MEM.h"
#include "engine/base/BAS_CRC32.h"

SHD_cl_ShaderManager* SHD_g_pstShaderManager = nullptr;

bool SHD_fn_bSameKey(const SHD_st_ShaderKey& a, const SHD_st_ShaderKey& b) {
    // The fields fill the 24 bytes without padding (12 + 6 + 3 + 3), so comparing raw bytes
    // compares just the fields. The world index takes part: the same shader asked for in two
    // worlds has two keys.
    return std::memcmp(&a, &b, sizeof a) == 0;
}

namespace {

void ReleaseHandle(uint8_t kind, GDRV_st_ShaderHandle* handle) {
    if (kind == SHD_C_KindVertex)
        GDRV_fn_vReleaseVertexShaderHandle(handle);
    else
        GDRV_fn_vReleasePixelShaderHandle(handle);
}

// Gives up one slot's hold on an entry. With a count of 2 it drops to 1 and the entry stays; at 1
// the shader handle is released, then the entry freed. The kind is read from the entry's key, so
// the handle must go first.
void ReleaseEntryRef(SHD_st_ShaderEntry* entry) {
    if (!entry) return;
    if (entry->m_uwRefCount > 1) {
        --entry->m_uwRefCount;
        return;
    }
    if (entry->m_pstHandle) ReleaseHandle(entry->m_stKey.m_ucKind, entry->m_pstHandle);
    MEM_fn_vFree(entry);
}

// The compiled code as a shader handle of the request's kind, with one
// reference; null without code or when the device refuses it.
GDRV_st_ShaderHandle* Compile(const SHD_st_ShaderRequest* request) {
    const uint8_t kind = request->m_stKey.m_ucKind;
    if (kind != SHD_C_KindVertex && kind != SHD_C_KindPixel) return nullptr;
    int32_t error = 0;
    ID3DXBuffer* code = nullptr;
    if (request->m_szSource) {
        code = GDRV_fn_pCompileShader(request->m_szSource, static_cast<uint32_t>(std::strlen(request->m_szSource)),
                                      request->m_pstMacros, request->m_szEntryPoint, request->m_ulProfile, &error,
                                      nullptr);
    } else if (request->m_szPath) {
        code = GDRV_fn_pCompileShaderFromFile(request->m_szPath, request->m_pstMacros, request->m_szEntryPoint,
                                              request->m_ulProfile, &error);
    }
    if (!code) return nullptr;
    // Code that comes with an error is given back and counts as a failure.
    if (error != 0) {
        code->Release();
        return nullptr;
    }
    GDRV_st_ShaderHandle* handle = kind == SHD_C_KindVertex ? GDRV_fn_pVertexShaderHandleFromBuffer(code)
                                                            : GDRV_fn_pPixelShaderHandleFromBuffer(code);
    // This is the reference the entry will hold; ReleaseEntryRef gives it back.
    if (handle) ++handle->m_uwRefCount;
    return handle;
}

// Checksum of the function tokens, or 0 when they cannot be fetched. The fetched tokens belong to
// this function, which frees them after use.
uint32_t CodeCRC(uint8_t kind, GDRV_st_ShaderHandle* handle) {
    void* tokens = nullptr;
    uint32_t size = 0;
    const bool got = kind == SHD_C_KindVertex ? GDRV_fn_bGetVertexShaderFunction(handle, &tokens, &size)
                                              : GDRV_fn_bGetPixelShaderFunction(handle, &tokens, &size);
    if (!got) return 0;
    const uint32_t crc = BAS_fn_ulCRC32(size, tokens);
    MEM_fn_vFree(tokens);
    return crc;
}

SHD_st_CacheSlot* AddSlot(SHD_cl_ShaderManager* manager, const SHD_st_ShaderKey& key) {
    if (manager->m_ulSlotCount == manager->m_ulSlotCapacity) {
        // Capacity goes 64, 128, 256 and so on. Growing may move the table, so a slot pointer
        // obtained earlier must not be used after this call.
        const uint32_t capacity = manager->m_ulSlotCapacity ? manager->m_ulSlotCapacity * 2 : 64;
        manager->m_pstSlots = static_cast<SHD_st_CacheSlot*>(
            MEM_fn_pvRealloc(manager->m_pstSlots, capacity * static_cast<uint32_t>(sizeof(SHD_st_CacheSlot))));
        manager->m_ulSlotCapacity = capacity;
    }
    SHD_st_CacheSlot* slot = &manager->m_pstSlots[manager->m_ulSlotCount++];
    slot->m_stKey = key;
    // Null lets pstGetShader release the previous entry of a new slot without a special case.
    slot->m_pstEntry = nullptr;
    return slot;
}

}  // namespace

SHD_st_CacheSlot* SHD_cl_ShaderManager::pstFindShader(const SHD_st_ShaderKey* pstKey) {
    if (!pstKey) return nullptr;
    for (uint32_t i = 0; i < m_ulSlotCount; ++i)
        if (SHD_fn_bSameKey(m_pstSlots[i].m_stKey, *pstKey)) return &m_pstSlots[i];
    return nullptr;
}

SHD_st_ShaderEntry* SHD_cl_ShaderManager::pstGetShader(SHD_st_ShaderRequest* pstRequest) {
    if (!pstRequest) return nullptr;
    // Must come before the search, because the index is part of the compared key.
    pstRequest->m_stKey.m_ucWorldIndex = m_ucWorldIndex;
    SHD_st_CacheSlot* slot = pstFindShader(&pstRequest->m_stKey);
    // A slot without a usable shader is no hit: the code below compiles again and fills that same
    // slot.
    if (slot && slot->m_pstEntry && slot->m_pstEntry->m_pstHandle) return slot->m_pstEntry;

    GDRV_st_ShaderHandle* handle = Compile(pstRequest);
    pstRequest->m_pstHandle = handle;
    // A failure leaves the table untouched, so the next request for this key tries to compile
    // again.
    if (!handle) return nullptr;

    auto* entry = static_cast<SHD_st_ShaderEntry*>(MEM_fn_pvAlloc(sizeof(SHD_st_ShaderEntry)));
    std::memset(entry, 0, sizeof *entry);
    entry->m_stKey = pstRequest->m_stKey;
    entry->m_pstHandle = handle;
    entry->m_ulCodeSize = handle->m_ulFunctionSize;
    entry->m_ulCodeCRC = CodeCRC(pstRequest->m_stKey.m_ucKind, handle);
    entry->m_ulTag = pstRequest->m_ulTag;
    entry->m_uwRefCount = 1;
    // The new slot copies the key with the world index already in it, so later searches match.
    if (!slot) slot = AddSlot(this, pstRequest->m_stKey);
    ReleaseEntryRef(slot->m_pstEntry);
    slot->m_pstEntry = entry;
    return entry;
}

SHD_cl_ShaderManager* SHD_fn_pstCreateShaderManager() {
    auto* manager = static_cast<SHD_cl_ShaderManager*>(MEM_fn_pvAlloc(sizeof(SHD_cl_ShaderManager)));
    std::memset(static_cast<void*>(manager), 0, sizeof *manager);
    // A world selected before the manager existed is picked up here: set 3 gives index 3, and -1
    // gives 0xFF.
    manager->m_ucWorldIndex =
        SHD_g_lWorldShaderSet >= 0 ? static_cast<uint8_t>(SHD_g_lWorldShaderSet) : static_cast<uint8_t>(0xFF);
    return manager;
}

void SHD_fn_vDestroyShaderManager(SHD_cl_ShaderManager* pstManager) {
    if (!pstManager) return;
    for (uint32_t i = 0; i < pstManager->m_ulSlotCount; ++i) ReleaseEntryRef(pstManager->m_pstSlots[i].m_pstEntry);
    if (pstManager->m_pstSlots) MEM_fn_vFree(pstManager->m_pstSlots);
    // With the fields cleared, a second call finds no slots and frees nothing.
    pstManager->m_pstSlots = nullptr;
    pstManager->m_ulSlotCount = 0;
    pstManager->m_ulSlotCapacity = 0;
}

// Works from the outside in: the global pointer, the manager's table pointer, each slot's entry
// pointer, then the handle inside the entry. Each pointer is translated before it is followed,
// since the old address may no longer hold the data.
void SHD_fn_vRelocateShaderManager() {
    MEM_fn_vRelocate(SHD_g_pstShaderManager);
    SHD_cl_ShaderManager* manager = SHD_g_pstShaderManager;
    if (!manager || !MEM_fn_bBeginRelocation(manager)) return;
    MEM_fn_vRelocate(manager->m_pstSlots);
    for (uint32_t i = 0; i < manager->m_ulSlotCount; ++i) {
        MEM_fn_vRelocate(manager->m_pstSlots[i].m_pstEntry);
        SHD_st_ShaderEntry* entry = manager->m_pstSlots[i].m_pstEntry;
        // An entry already visited in this pass is skipped, so its handle field is not translated
        // twice.
        if (!entry || !MEM_fn_bBeginRelocation(entry)) continue;
        if (entry->m_stKey.m_ucKind == SHD_C_KindVertex)
            GDRV_fn_vRelocateVertexShaderRef(&entry->m_pstHandle);
        else
            GDRV_fn_vRelocatePixelShaderRef(&entry->m_pstHandle);
    }
}
