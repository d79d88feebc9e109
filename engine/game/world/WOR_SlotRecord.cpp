// Slot records of a world.
#include "engine/game/world/detail/WOR_SlotRecord.h"

#include <cstddef>
#include <cstring>

#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/bigfile/BIG.h"
#include "engine/game/objects/OBJ.h"

WOR_st_SlotRecord* WOR_fn_pstNewSlotRecord(uint16_t index, uint16_t objectCount) {
    // The object pointers trail the header in one block; a count of 0 still gets room for one
    // pointer, and a count of 3 gets three.
    const uint32_t size =
        uint32_t(offsetof(WOR_st_SlotRecord, m_apoObjects)) + uint32_t(objectCount ? objectCount : 1) * sizeof(void*);
    auto* r = static_cast<WOR_st_SlotRecord*>(MEM_fn_pvAlloc(size));
    std::memset(static_cast<void*>(r), 0, size);
    r->m_uwIndex = index;
    r->m_uwObjectCount = objectCount;
    return r;
}

void WOR_fn_vReleaseSlotRecord(void* record) {
    auto* r = static_cast<WOR_st_SlotRecord*>(record);
    if (!r) return;
    // The test keeps a count of 0 from wrapping to 65535; a new record starts at 0, so its first
    // release frees it.
    if (r->m_uwReferenceCount) --r->m_uwReferenceCount;
    if (r->m_uwReferenceCount == 0) {
        // The reader must drop the address before the block is freed, or it would keep a dangling
        // one.
        if (BIG_g_pstReader) LOA_fn_bForgetAddress(r, BIG_g_pstReader);
        for (uint16_t i = 0; i < r->m_uwObjectCount; ++i)
            if (r->m_apoObjects[i]) OBJ_fn_vReleaseGameObject(r->m_apoObjects[i], 0);
        MEM_fn_vFree(r);
        return;
    }
    // Others still hold the record, so it is just packed: A, null, B becomes A, B, null with a
    // count of 2.
    uint16_t kept = 0;
    for (uint16_t i = 0; i < r->m_uwObjectCount; ++i)
        if (r->m_apoObjects[i]) r->m_apoObjects[kept++] = r->m_apoObjects[i];
    for (uint16_t i = kept; i < r->m_uwObjectCount; ++i) r->m_apoObjects[i] = nullptr;
    r->m_uwObjectCount = kept;
}

void WOR_fn_vRelocateSlotRecord(void* record) {
    auto* r = static_cast<WOR_st_SlotRecord*>(record);
    if (!r || !MEM_fn_bBeginRelocation(r)) return;
    for (uint16_t i = 0; i < r->m_uwObjectCount; ++i) MEM_fn_vRelocate(r->m_apoObjects[i]);
}
