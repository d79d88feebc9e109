#pragma once
// A dynamic vertex stream: one dynamic write-only vertex buffer discarded and
// refilled every frame, with the list of pieces its user wrote into it (each
// piece's byte offset, primitive count and owner). Effects that rebuild their
// geometry each frame (ribbon trails) write here and the draw reads the
// pieces back. The buffer lives in the device's default pool: its user
// releases the stream before a device reset and creates it after.
#include <cstdint>

#include "engine/foundation/base/BAS.h"

struct GDRV_st_BufferHandle;

// One piece written into the buffer.
struct GDRV_st_DynamicStreamEntry {
    uint32_t m_ulOffset;          // bytes from the buffer's start
    uint32_t m_ulPrimitiveCount;
    void* m_pvOwner;
};

struct GDRV_st_DynamicStream {
    int32_t m_lWriteOffset;       // 0 after a successful lock, -1 after a failed one
    uint32_t m_ulBytesAvailable;  // the buffer size after a successful lock, 0 after a failed one
    void* m_pvData;               // locked data, null when not locked
    BAS_st_Array<GDRV_st_DynamicStreamEntry> m_stEntries;
    uint32_t m_ulBufferIndex;     // always 0: the ring has a single buffer
    uint32_t m_ulBufferSize;      // bytes, a multiple of 8
    GDRV_st_BufferHandle* m_pstBuffer;  // one reference, or null
    uint32_t m_ulSpare;           // 0
};

constexpr uint32_t GDRV_C_DynamicStreamEntryReserve = 32;

// Raises the size to a multiple of 8, creates the dynamic write-only buffer
// (one reference) and room for 32 entries.
void GDRV_fn_vCreateDynamicStream(GDRV_st_DynamicStream* pstStream, uint32_t ulSize);
// Releases the buffer and frees the entries; the size stays for a re-creation.
void GDRV_fn_vReleaseDynamicStream(GDRV_st_DynamicStream* pstStream);
// Locks the whole buffer (NOSYSLOCK, plus DISCARD for a dynamic buffer). On
// success: offset 0, the buffer size available, true. On failure (no buffer
// included): no data, offset -1, 0 bytes, false.
bool GDRV_fn_bLockDynamicStream(GDRV_st_DynamicStream* pstStream);
// Unlocks when locked; the data pointer is cleared.
void GDRV_fn_vUnlockDynamicStream(GDRV_st_DynamicStream* pstStream);
// The next buffer of the ring (the same one), the entries emptied, then the lock.
bool GDRV_fn_bNextDynamicBuffer(GDRV_st_DynamicStream* pstStream);
// Removes every entry of the owner: the last entry moves into the freed
// place, which is examined again.
void GDRV_fn_vRemoveStreamEntries(GDRV_st_DynamicStream* pstStream, const void* pvOwner);

// ---- Accessors ---------------------------------------------------------------------
GDRV_st_BufferHandle* GDRV_fn_pstDynamicStreamBuffer(const GDRV_st_DynamicStream* pstStream);
uint32_t GDRV_fn_ulDynamicStreamEntryCount(const GDRV_st_DynamicStream* pstStream);
// The entry at the index, null past the count.
GDRV_st_DynamicStreamEntry* GDRV_fn_pstDynamicStreamEntry(GDRV_st_DynamicStream* pstStream, uint32_t ulIndex);
// Appends an entry (the array grows); its index.
uint32_t GDRV_fn_ulAddDynamicStreamEntry(GDRV_st_DynamicStream* pstStream, uint32_t ulOffset,
                                         uint32_t ulPrimitiveCount, void* pvOwner);
void GDRV_fn_vClearDynamicStreamData(GDRV_st_DynamicStream* pstStream);
// Entry count and buffer index to 0.
void GDRV_fn_vResetDynamicStreamEntries(GDRV_st_DynamicStream* pstStream);
// Relocation step: the entry array with each entry's owner, and the buffer holder.
void GDRV_fn_vRelocateDynamicStream(GDRV_st_DynamicStream* pstStream);
