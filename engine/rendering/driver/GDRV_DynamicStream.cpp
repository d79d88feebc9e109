/*
 * Keeps one dynamic vertex buffer that is filled through a mapped pointer, next to an array of
 * entries that record the offset, primitive count and owner of what was written. Moving to the
 * next buffer drops the entries and maps the whole buffer again; unlocking hands it back to
 * Direct3D. The pointer m_pvData doubles as the lock state, so an unlock with a null pointer makes
 * no Direct3D call.
 */
#include "engine/rendering/driver/detail/GDRV_DynamicStream.h"

#include "engine/rendering/driver/detail/GDRV_Buffer.h"
#include "engine/rendering/driver/detail/GDRV_Resources.h"
#include "engine/foundation/memory/MEM.h"

void GDRV_fn_vCreateDynamicStream(GDRV_st_DynamicStream* s, uint32_t ulSize) {
    // Rounds the size up to a multiple of 8: 13 + 7 = 20 is masked to 16, while 16 stays 16.
    s->m_ulBufferSize = (ulSize + 7u) & ~7u;
    s->m_pstBuffer = GDRV_fn_pstCreateVertexBuffer(s->m_ulBufferSize, GDRV_C_BufferDynamic | GDRV_C_BufferWriteOnly);
    if (s->m_pstBuffer) GDRV_fn_vAddBufferRef(s->m_pstBuffer);
    s->m_ulBufferIndex = 0;
    s->m_lWriteOffset = 0;
    // Nothing can be written until a lock succeeds, which sets this to the full buffer size.
    s->m_ulBytesAvailable = 0;
    s->m_pvData = nullptr;
    BAS_fn_vInitArray(&s->m_stEntries);
    BAS_fn_vSetCapacity(&s->m_stEntries, GDRV_C_DynamicStreamEntryReserve);
    s->m_ulSpare = 0;
}

void GDRV_fn_vReleaseDynamicStream(GDRV_st_DynamicStream* s) {
    // A buffer still locked is given back unlocked.
    GDRV_fn_vUnlockDynamicStream(s);
    GDRV_fn_vReleaseVertexBuffer(s->m_pstBuffer);
    s->m_pstBuffer = nullptr;
    BAS_fn_vFreeArray(&s->m_stEntries);
    s->m_ulBytesAvailable = 0;
}

bool GDRV_fn_bLockDynamicStream(GDRV_st_DynamicStream* s) {
    s->m_pvData = nullptr;
    IDirect3DVertexBuffer9* vb = GDRV_fn_pVertexBuffer(s->m_pstBuffer);
    void* bits = nullptr;
    // An offset and size of 0 ask Direct3D to map the entire buffer.
    if (!vb || vb->Lock(0, 0, &bits, GDRV_fn_ulBufferLockFlags(s->m_pstBuffer, false)) != D3D_OK || !bits) {
        // An offset of -1 marks the failed lock, and m_pvData is already null, so a later unlock
        // does nothing.
        s->m_lWriteOffset = -1;
        s->m_ulBytesAvailable = 0;
        return false;
    }
    s->m_pvData = bits;
    s->m_lWriteOffset = 0;
    s->m_ulBytesAvailable = s->m_ulBufferSize;
    return true;
}

void GDRV_fn_vUnlockDynamicStream(GDRV_st_DynamicStream* s) {
    if (s->m_pvData)
        if (IDirect3DVertexBuffer9* vb = GDRV_fn_pVertexBuffer(s->m_pstBuffer)) vb->Unlock();
    s->m_pvData = nullptr;
}

bool GDRV_fn_bNextDynamicBuffer(GDRV_st_DynamicStream* s) {
    // The ring has a single buffer: advancing wraps straight back to it.
    s->m_ulBufferIndex = 0;
    // Reset before locking, so the old entries are gone even when the lock fails.
    s->m_stEntries.m_ulCount = 0;
    return GDRV_fn_bLockDynamicStream(s);
}

// Removal does not keep the order: an index obtained earlier may name another entry afterwards.
void GDRV_fn_vRemoveStreamEntries(GDRV_st_DynamicStream* s, const void* pvOwner) {
    uint32_t i = 0;
    while (i < BAS_fn_ulGetCount(&s->m_stEntries)) {
        if (BAS_fn_pGetElement(&s->m_stEntries, i)->m_pvOwner == pvOwner)
            BAS_fn_vSwapRemoveAt(&s->m_stEntries, i);  // the moved entry is tested next
        else
            ++i;
    }
}

GDRV_st_BufferHandle* GDRV_fn_pstDynamicStreamBuffer(const GDRV_st_DynamicStream* s) { return s->m_pstBuffer; }

uint32_t GDRV_fn_ulDynamicStreamEntryCount(const GDRV_st_DynamicStream* s) {
    return BAS_fn_ulGetCount(&s->m_stEntries);
}

GDRV_st_DynamicStreamEntry* GDRV_fn_pstDynamicStreamEntry(GDRV_st_DynamicStream* s, uint32_t ulIndex) {
    return ulIndex < BAS_fn_ulGetCount(&s->m_stEntries) ? BAS_fn_pGetElement(&s->m_stEntries, ulIndex) : nullptr;
}

uint32_t GDRV_fn_ulAddDynamicStreamEntry(GDRV_st_DynamicStream* s, uint32_t ulOffset, uint32_t ulPrimitiveCount,
                                         void* pvOwner) {
    const GDRV_st_DynamicStreamEntry entry{ulOffset, ulPrimitiveCount, pvOwner};
    return BAS_fn_ulPushValue(&s->m_stEntries, &entry);
}

// Forgets the mapping without calling Unlock; a following GDRV_fn_vUnlockDynamicStream then skips
// the Direct3D call too.
void GDRV_fn_vClearDynamicStreamData(GDRV_st_DynamicStream* s) { s->m_pvData = nullptr; }

void GDRV_fn_vResetDynamicStreamEntries(GDRV_st_DynamicStream* s) {
    s->m_stEntries.m_ulCount = 0;
    s->m_ulBufferIndex = 0;
}

void GDRV_fn_vRelocateDynamicStream(GDRV_st_DynamicStream* s) {
    BAS_fn_vRelocateArray(&s->m_stEntries, &GDRV_st_DynamicStreamEntry::m_pvOwner);
    GDRV_fn_vRelocateBufferRef(&s->m_pstBuffer);
}
