#pragma once
// Geometry rebuilt on the processor every frame (particles, trails): two
// dynamic vertex buffers locked with a discarding lock at the start of a fill,
// and the draw batches that say which ranges belong to which owner. The
// buffers live in the device's default pool: their user releases them before
// a device reset and creates them again after it.
#include <cstdint>

#include "engine/foundation/base/BAS.h"

struct GDRV_st_BufferHandle;

// A draw batch: 16 bytes laid out by the effects that fill and draw it, then
// its owner.
struct GDRV_st_StreamBatch {
    uint32_t m_aulData[4];
    void* m_pvOwner;
};

struct GDRV_st_StreamGeometry {
    uint32_t m_ulSetIndex;         // always 0
    uint32_t m_ulSizeA;            // bytes, multiples of 8
    uint32_t m_ulSizeB;
    uint32_t m_ulUserValue;        // kept for the re-creation
    int32_t m_lFillStartA;         // write offsets at the last lock, -1 after a failed lock
    int32_t m_lFillStartB;
    void* m_pvLockedA;             // data of the current lock, or null
    void* m_pvLockedB;
    uint32_t m_ulLockedSizeA;      // 0 when not locked
    uint32_t m_ulLockedSizeB;
    BAS_st_Array<GDRV_st_StreamBatch> m_stBatches;
    uint32_t m_ulWriteOffsetA;
    uint32_t m_ulWriteOffsetB;
    GDRV_st_BufferHandle* m_pstBufferA;  // one reference each, or null
    GDRV_st_BufferHandle* m_pstBufferB;
    uint32_t m_aulSpare[2];              // cleared at creation
};

constexpr uint32_t GDRV_C_StreamBatchReserve = 32;

// Buffer A exists only with the separate-stream capability; without it buffer
// B takes both requests. Sizes are rounded up to multiples of 8; a size of 0
// leaves its buffer null. Returns 0.
int32_t GDRV_fn_vCreateStreamGeometry(uint32_t ulUserValue, uint32_t ulSizeA, GDRV_st_StreamGeometry* pstRecord,
                                      uint32_t ulSizeB);
// Creates the buffers again from the stored sizes (after a device reset).
void GDRV_fn_vRecreateStreamGeometry(GDRV_st_StreamGeometry* pstRecord);
// Drops both buffers and frees the batch array.
void GDRV_fn_vReleaseStreamBuffers(GDRV_st_StreamGeometry* pstRecord);
// Begins a fill: true when every existing buffer is locked; on failure
// nothing stays locked and both fill starts are -1.
bool GDRV_fn_bLockStreamGeometry(GDRV_st_StreamGeometry* pstRecord);
// Set index, batch count and write offsets to 0, then the lock.
bool GDRV_fn_bRestartStreamGeometry(GDRV_st_StreamGeometry* pstRecord);
void GDRV_fn_vUnlockStreamGeometry(GDRV_st_StreamGeometry* pstRecord);

// ---- Accessors ---------------------------------------------------------------------
// Buffer 0 (A) or 1 (B) of the current set.
GDRV_st_BufferHandle* GDRV_fn_pstStreamBuffer(const GDRV_st_StreamGeometry* pstRecord, uint32_t ulIndex);
uint32_t GDRV_fn_ulStreamBatchCount(const GDRV_st_StreamGeometry* pstRecord);
void GDRV_fn_vResetStreamBatches(GDRV_st_StreamGeometry* pstRecord);
// Bit 0x200000 of the driver's capabilities.
bool GDRV_fn_bHasSeparateStreams();

// ---- Batches ---------------------------------------------------------------------------
GDRV_st_StreamBatch* GDRV_fn_pstStreamBatch(GDRV_st_StreamGeometry* pstRecord, uint32_t ulIndex);
// Moves the last batch into its place.
void GDRV_fn_vRemoveStreamBatch(GDRV_st_StreamGeometry* pstRecord, uint32_t ulIndex);
// Every batch of that owner, the same way (a batch moved into place is tested too).
void GDRV_fn_vRemoveStreamBatchesOf(GDRV_st_StreamGeometry* pstRecord, const void* pvOwner);
// Room for n batches (0 frees the array).
void GDRV_fn_vReserveStreamBatches(GDRV_st_StreamGeometry* pstRecord, uint32_t ulCount);
void GDRV_fn_vFreeStreamBatches(GDRV_st_StreamGeometry* pstRecord);

// Relocation step: the buffer handles, the batch array and the batches'
// owners are translated when they lie in the moved range.
void GDRV_fn_vRelocateStreamGeometry(GDRV_st_StreamGeometry* pstRecord);
