/*
 * Manages up to two dynamic vertex buffers that are filled in stages, plus the list of batches
 * that goes with them. The driver's capabilities decide at creation whether parts A and B get a
 * buffer each or share buffer B; the sizes settled then are kept, so the buffers can be recreated
 * later. A fill lies between a lock and an unlock. The write offsets outlast the unlock, so the
 * next lock starts where they stand, while a restart sets them to 0 and empties the batches.
 */
#include "engine/rendering/driver/detail/GDRV_StreamedGeometry.h"

#include "engine/rendering/driver/detail/GDRV_Buffer.h"
#include "engine/rendering/driver/detail/GDRV_Driver.h"
#include "engine/rendering/driver/detail/GDRV_Resources.h"
#include "engine/foundation/memory/MEM.h"

namespace {

// Rounds up to a multiple of 8: 13 becomes 16, 16 stays 16, and 0 stays 0, for which no buffer is
// made.
uint32_t StreamRound8(uint32_t bytes) { return (bytes + 7u) & ~7u; }

GDRV_st_BufferHandle* StreamMakeBuffer(uint32_t bytes) {
    if (bytes == 0) return nullptr;
    GDRV_st_BufferHandle* h = GDRV_fn_pstCreateVertexBuffer(bytes, GDRV_C_BufferDynamic | GDRV_C_BufferWriteOnly);
    GDRV_fn_vAddBufferRef(h);
    return h;
}

// The whole buffer; true with nothing to do for a missing buffer.
bool StreamLockBuffer(GDRV_st_BufferHandle* h, void** data) {
    *data = nullptr;
    IDirect3DVertexBuffer9* vb = GDRV_fn_pVertexBuffer(h);
    if (!h) return true;
    if (!vb) return false;
    void* bits = nullptr;
    if (vb->Lock(0, 0, &bits, GDRV_fn_ulBufferLockFlags(h, false)) != D3D_OK || !bits) return false;
    *data = bits;
    return true;
}

// The stored pointer doubles as the sign that the buffer is locked, so a second call does nothing.
void StreamUnlock(GDRV_st_BufferHandle* h, void** data) {
    if (*data)
        if (IDirect3DVertexBuffer9* vb = GDRV_fn_pVertexBuffer(h)) vb->Unlock();
    *data = nullptr;
}

}  // namespace

bool GDRV_fn_bHasSeparateStreams() {
    return GDRV_g_pstDriver && (GDRV_g_pstDriver->m_ulCapabilities & GDRV_C_CapNotListedAti) != 0;
}

// Expects a structure that holds nothing yet, since old buffers and batches are overwritten, not
// released. Sizes 20 and 30 give 24 and 32 with separate streams; otherwise A gets 0, hence no
// buffer, and B gets 50 rounded up to 56.
int32_t GDRV_fn_vCreateStreamGeometry(uint32_t ulUserValue, uint32_t ulSizeA, GDRV_st_StreamGeometry* r,
                                      uint32_t ulSizeB) {
    r->m_ulUserValue = ulUserValue;
    r->m_ulSetIndex = 0;
    if (GDRV_fn_bHasSeparateStreams()) {
        r->m_ulSizeA = StreamRound8(ulSizeA);
        r->m_ulSizeB = StreamRound8(ulSizeB);
    } else {
        r->m_ulSizeA = 0;
        r->m_ulSizeB = StreamRound8(ulSizeA + ulSizeB);
    }
    r->m_pstBufferA = StreamMakeBuffer(r->m_ulSizeA);
    r->m_pstBufferB = StreamMakeBuffer(r->m_ulSizeB);
    r->m_ulWriteOffsetA = r->m_ulWriteOffsetB = 0;
    r->m_lFillStartA = r->m_lFillStartB = 0;
    r->m_pvLockedA = r->m_pvLockedB = nullptr;
    r->m_ulLockedSizeA = r->m_ulLockedSizeB = 0;
    BAS_fn_vInitArray(&r->m_stBatches);
    GDRV_fn_vReserveStreamBatches(r, GDRV_C_StreamBatchReserve);
    r->m_aulSpare[0] = r->m_aulSpare[1] = 0;
    return 0;
}

void GDRV_fn_vRecreateStreamGeometry(GDRV_st_StreamGeometry* r) {
    // The stored sizes are already rounded and split: create from them as they are.
    GDRV_fn_vReleaseStreamBuffers(r);
    r->m_pstBufferA = StreamMakeBuffer(r->m_ulSizeA);
    r->m_pstBufferB = StreamMakeBuffer(r->m_ulSizeB);
    r->m_ulSetIndex = 0;
    r->m_ulWriteOffsetA = r->m_ulWriteOffsetB = 0;
    // Releasing the buffers also freed the batch storage, so it is reserved anew.
    GDRV_fn_vReserveStreamBatches(r, GDRV_C_StreamBatchReserve);
}

void GDRV_fn_vReleaseStreamBuffers(GDRV_st_StreamGeometry* r) {
    // A buffer still locked is given back unlocked.
    GDRV_fn_vUnlockStreamGeometry(r);
    GDRV_fn_vReleaseVertexBuffer(r->m_pstBufferA);
    GDRV_fn_vReleaseVertexBuffer(r->m_pstBufferB);
    r->m_pstBufferA = r->m_pstBufferB = nullptr;
    GDRV_fn_vFreeStreamBatches(r);
}

bool GDRV_fn_bLockStreamGeometry(GDRV_st_StreamGeometry* r) {
    // Notes where this fill begins; -1 in both fields marks a failed lock.
    r->m_lFillStartA = static_cast<int32_t>(r->m_ulWriteOffsetA);
    r->m_lFillStartB = static_cast<int32_t>(r->m_ulWriteOffsetB);
    bool ok = StreamLockBuffer(r->m_pstBufferB, &r->m_pvLockedB);
    if (ok && r->m_pvLockedB) r->m_ulLockedSizeB = r->m_ulSizeB;
    if (ok && GDRV_fn_bHasSeparateStreams()) {
        ok = StreamLockBuffer(r->m_pstBufferA, &r->m_pvLockedA);
        if (ok && r->m_pvLockedA) r->m_ulLockedSizeA = r->m_ulSizeA;
    }
    if (ok) return true;
    // Covers the case where B was locked and A then failed, so that B does not stay locked alone.
    // A failed lock leaves A's pointer null, so A needs no unlock.
    StreamUnlock(r->m_pstBufferB, &r->m_pvLockedB);
    r->m_pvLockedA = nullptr;
    r->m_ulLockedSizeA = r->m_ulLockedSizeB = 0;
    r->m_lFillStartA = r->m_lFillStartB = -1;
    return false;
}

bool GDRV_fn_bRestartStreamGeometry(GDRV_st_StreamGeometry* r) {
    r->m_ulSetIndex = 0;
    r->m_stBatches.m_ulCount = 0;
    // Has to come before the lock, which copies the offsets into the fill starts.
    r->m_ulWriteOffsetA = r->m_ulWriteOffsetB = 0;
    return GDRV_fn_bLockStreamGeometry(r);
}

void GDRV_fn_vUnlockStreamGeometry(GDRV_st_StreamGeometry* r) {
    StreamUnlock(r->m_pstBufferB, &r->m_pvLockedB);
    StreamUnlock(r->m_pstBufferA, &r->m_pvLockedA);
    r->m_ulLockedSizeA = r->m_ulLockedSizeB = 0;
}

GDRV_st_BufferHandle* GDRV_fn_pstStreamBuffer(const GDRV_st_StreamGeometry* r, uint32_t ulIndex) {
    return ulIndex == 0 ? r->m_pstBufferA : ulIndex == 1 ? r->m_pstBufferB : nullptr;
}

uint32_t GDRV_fn_ulStreamBatchCount(const GDRV_st_StreamGeometry* r) { return BAS_fn_ulGetCount(&r->m_stBatches); }

// Forgets the batches but leaves the write offsets alone, unlike a restart.
void GDRV_fn_vResetStreamBatches(GDRV_st_StreamGeometry* r) {
    r->m_stBatches.m_ulCount = 0;
    r->m_ulSetIndex = 0;
}

// The pointer goes into the array's own storage, so it holds only until batches are removed or the
// capacity changes.
GDRV_st_StreamBatch* GDRV_fn_pstStreamBatch(GDRV_st_StreamGeometry* r, uint32_t ulIndex) {
    return ulIndex < BAS_fn_ulGetCount(&r->m_stBatches) ? BAS_fn_pGetElement(&r->m_stBatches, ulIndex) : nullptr;
}

// The last batch takes the freed place, so indices do not stay put: removing index 1 of 4 batches
// moves the one from index 3 there.
void GDRV_fn_vRemoveStreamBatch(GDRV_st_StreamGeometry* r, uint32_t ulIndex) {
    if (ulIndex < BAS_fn_ulGetCount(&r->m_stBatches)) BAS_fn_vSwapRemoveAt(&r->m_stBatches, ulIndex);
}

void GDRV_fn_vRemoveStreamBatchesOf(GDRV_st_StreamGeometry* r, const void* pvOwner) {
    uint32_t i = 0;
    while (i < BAS_fn_ulGetCount(&r->m_stBatches)) {
        if (BAS_fn_pGetElement(&r->m_stBatches, i)->m_pvOwner == pvOwner)
            BAS_fn_vSwapRemoveAt(&r->m_stBatches, i);  // the moved batch is tested next
        else
            ++i;
    }
}

void GDRV_fn_vReserveStreamBatches(GDRV_st_StreamGeometry* r, uint32_t ulCount) {
    if (ulCount == 0) {
        BAS_fn_vFreeArray(&r->m_stBatches);
        return;
    }
    BAS_fn_vSetCapacity(&r->m_stBatches, ulCount);
}

void GDRV_fn_vFreeStreamBatches(GDRV_st_StreamGeometry* r) { BAS_fn_vFreeArray(&r->m_stBatches); }

void GDRV_fn_vRelocateStreamGeometry(GDRV_st_StreamGeometry* r) {
    GDRV_fn_vRelocateBufferRef(&r->m_pstBufferA);
    GDRV_fn_vRelocateBufferRef(&r->m_pstBufferB);
    // The array's storage has to be put right before the loop reads the batches through it.
    BAS_fn_vRelocateArrayData(&r->m_stBatches);
    for (uint32_t i = 0; i < BAS_fn_ulGetCount(&r->m_stBatches); ++i)
        MEM_fn_vRelocate(BAS_fn_pGetElement(&r->m_stBatches, i)->m_pvOwner);
}
