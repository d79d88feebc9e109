/*
 * Reads the project record into the one global manager and requests the loads it names. The record
 * is a key count, that many 32-bit keys, then plain data; the fields are taken in turn from two
 * readers, while one shared byte count decides whether a further field is present. Nothing in the
 * record tags a field, so the order of the reads is the format.
 */
#include "engine/world/WOR_WorldManager.h"

#include <cstdlib>

#include "engine/MEMory/MEM.h"
#include "engine/base/ByteStream.h"
#include "engine/base/PRM_Parameter.h"
#include "engine/bigfile/BIG_Bigfile.h"
#include "engine/bigfile/LOA_Loader.h"
#include "engine/world/PRM_Loaders.h"
#include "platform/window.h"

WOR_st_WorldManager* WOR_g_pstWorldManager = nullptr;

namespace {

constexpr uint32_t kNoKey = 0xFFFFFFFFu;

// Leaves the loaded table pointer, the id values, the load mask and the cross-world flag as they
// are, since a project is also read into a manager already in use.
void ResetProjectKeys(WOR_st_WorldManager* manager) {
    manager->m_ulParamTableKey = kNoKey;
    manager->m_ulDefaultWorldKey = kNoKey;
    manager->m_ulPreloadKey = kNoKey;
    manager->m_ulKey4 = kNoKey;
    manager->m_ulKey5 = kNoKey;
    manager->m_ulWorldListKey = kNoKey;
    manager->m_ulDefaultTextureKey = kNoKey;
    manager->m_ulFlags = 0;
    manager->m_uwIdCount = 0;
}

// The project's two streams: the record's leading key table and the data
// after it. Each read counts against the record size; a stream that runs
// dry gives "no key" (or 0) rather than bytes of the other stream.
struct ProjectStreams {
    ByteReader keys;
    ByteReader data;
    uint32_t consumed = 0;

    uint32_t key() {
        consumed += 4;
        const uint32_t value = keys.u32();
        return keys.ok() ? value : kNoKey;
    }
    uint32_t u32() {
        consumed += 4;
        const uint32_t value = data.u32();
        return data.ok() ? value : 0;
    }
    uint16_t u16() {
        consumed += 2;
        const uint16_t value = data.u16();
        return data.ok() ? value : 0;
    }
};

}  // namespace

WOR_st_WorldManager* WOR_fn_poNewWorldManager() {
    // No constructor runs on this block, so every field has to be given its value by hand here, as
    // does any field added later.
    auto* manager = static_cast<WOR_st_WorldManager*>(MEM_fn_pvAlloc(sizeof(WOR_st_WorldManager)));
    ResetProjectKeys(manager);
    manager->m_pstParamTable = nullptr;
    for (uint16_t& id : manager->m_auwIds) id = 0;
    manager->m_ulObjectLoadMask = 0xFFFFFFFFu;
    manager->m_bCrossWorld = 0;
    return manager;
}

void WOR_fn_vDestroyWorldManager(WOR_st_WorldManager* pstManager) {
    if (!pstManager) return;
    if (pstManager->m_pstParamTable) PRM_fn_vReleaseTable(pstManager->m_pstParamTable);
    // Done before the block is freed, while the address still belongs to this manager.
    if (BIG_g_pstReader) LOA_fn_bForgetAddress(pstManager, BIG_g_pstReader);
    MEM_fn_vFree(pstManager);
}

void* WOR_fn_pLoadProject(int32_t lEntry, uintptr_t, uintptr_t, uintptr_t) {
    uint32_t size = 0;
    const uint8_t* entry = static_cast<const uint8_t*>(BIG_fn_pvReadEntry(lEntry, &size));
    if (!entry) size = 0;
    ByteReader head(entry, size);
    const uint32_t keyCount = head.u32();
    const uint32_t n = size >= 4 ? size - 4 : 0;
    // A key count too large for the record leaves the key stream empty and gives all the bytes to
    // the data stream. With size 40, n is 36: 5 keys take 20 bytes and leave 16 of data, while a
    // count of 10 exceeds 36 / 4 = 9 and gives 0 key bytes.
    const size_t keyBytes = head.ok() && keyCount <= n / 4 ? size_t(keyCount) * 4 : 0;
    ProjectStreams in{ByteReader(entry ? entry + 4 : nullptr, keyBytes),
                      ByteReader(entry ? entry + 4 + keyBytes : nullptr, n - keyBytes)};

    if (!WOR_g_pstWorldManager) WOR_g_pstWorldManager = WOR_fn_poNewWorldManager();
    WOR_st_WorldManager* manager = WOR_g_pstWorldManager;
    ResetProjectKeys(manager);

    if (in.consumed < n) manager->m_ulDefaultWorldKey = in.key();
    if (in.consumed < n) manager->m_ulParamTableKey = in.key();
    if (in.consumed < n) manager->m_ulPreloadKey = in.key();
    // key() adds 4 even when its stream is dry, so consumed reaches 12 as soon as n exceeds 8; the
    // test on n catches records of 9 to 11 bytes. Only the length is tested here, not the key
    // values.
    if (in.consumed < 12 || n < 12) {
        MessageBoxA(nullptr, "The open project does not have a default world", "Error", MB_ICONERROR);
        std::exit(WOR_k_ExitNoDefaultWorld);
    }
    if (in.consumed < n) manager->m_ulWorldListKey = in.key();
    if (in.consumed < n) manager->m_ulFlags = in.u32();
    if (in.consumed < n) manager->m_ulKey4 = in.key();
    if (in.consumed < n) {
        const uint16_t count = in.u16();
        // Only ten ids fit: the rest of the list is read past and dropped.
        manager->m_uwIdCount = count < WOR_k_ProjectIdMax ? count : WOR_k_ProjectIdMax;
        // Ids past the tenth still move consumed on, and the checks for the last two keys depend
        // on that total.
        for (uint16_t i = 0; i < count && in.consumed < n; ++i) {
            const uint16_t id = in.u16();
            if (i < WOR_k_ProjectIdMax) manager->m_auwIds[i] = id;
        }
    }
    if (in.consumed < n) manager->m_ulKey5 = in.key();
    if (in.consumed < n) manager->m_ulDefaultTextureKey = in.key();

    LOA_fn_bRequestLoad(manager->m_ulParamTableKey, 0, 0, reinterpret_cast<void**>(&manager->m_pstParamTable));
    void* preloaded = nullptr;
    LOA_fn_bRequestLoad(manager->m_ulPreloadKey, LOA_k_AddReference, 0, &preloaded);
    return manager;
}

// No request can be made before the world requests exist.
void WOR_fn_vProcessRequests() {}

void WOR_fn_vRelocateWorldManager(WOR_st_WorldManager* pstManager) {
    // The table reference lies inside the manager's own block, so it is handled only once
    // relocation of that block has begun.
    if (!MEM_fn_bBeginRelocation(pstManager)) return;
    PRM_fn_vRelocateTableRef(&pstManager->m_pstParamTable);
}
