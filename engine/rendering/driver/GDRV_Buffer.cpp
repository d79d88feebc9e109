/*
 * Wraps Direct3D vertex and index buffers in counted handles on the engine heap, and keeps a
 * growable set of dynamic vertex buffers built from them. A handle is returned even when the
 * device gave no buffer, so users check the buffer pointer or, for indices, the count. The last
 * release does not destroy at once but queues the destruction behind the memory module's hold. A
 * set must be created before buffers are added to it.
 */
#include "engine/rendering/driver/detail/GDRV_Buffer.h"

#include <cstring>

#include "engine/rendering/driver/detail/GDRV_Resources.h"
#include "engine/foundation/memory/MEM.h"

GDRV_st_VertexBufferSet GDRV_g_stDynamicVertexBuffers{};

namespace {

// The handle takes over the reference the device returned with the buffer, and BufDestroy gives it
// back. The reference count starts at 0, so an owner adds its own.
GDRV_st_BufferHandle* BufNewHandle(IUnknown* buffer, uint32_t bytes, uint32_t flags, uint32_t count) {
    auto* h = static_cast<GDRV_st_BufferHandle*>(MEM_fn_pvAlloc(sizeof(GDRV_st_BufferHandle)));
    std::memset(h, 0, sizeof *h);
    h->m_poBuffer = buffer;
    h->m_ulByteSize = bytes;
    h->m_ulCreationFlags = flags;
    h->m_ulCount = count;
    return h;
}

void BufDestroy(void* record) {
    auto* h = static_cast<GDRV_st_BufferHandle*>(record);
    if (h->m_poBuffer) h->m_poBuffer->Release();
    MEM_fn_vFree(h);
}

// With a count of 2, the first release leaves 1 and the second queues the destruction. That last
// release does not lower the count.
void BufRelease(GDRV_st_BufferHandle* h) {
    if (!h) return;
    // A handle nobody took a reference on is freed by its first release too.
    if (h->m_uwRefCount > 1) {
        --h->m_uwRefCount;
        return;
    }
    // A copy the frame's drawing reads may still name the buffer: its
    // device object goes when the drawing is over.
    MEM_fn_vCallAfterHold(BufDestroy, h);
}

}  // namespace

GDRV_st_BufferHandle* GDRV_fn_pstCreateVertexBuffer(uint32_t ulByteSize, uint32_t ulCreationFlags) {
    // The device call gets the low byte of the flags only; the handle keeps them whole for the
    // later choice of lock flags.
    IDirect3DVertexBuffer9* buffer = GDRV_fn_pCreateVertexBuffer(ulByteSize, static_cast<uint8_t>(ulCreationFlags));
    return BufNewHandle(buffer, ulByteSize, ulCreationFlags, ulByteSize);
}

// Indices are 16 bits wide, so 300 of them take 600 bytes.
GDRV_st_BufferHandle* GDRV_fn_poCreateIndexBuffer(uint32_t ulIndexCount, uint32_t ulCreationFlags) {
    IDirect3DIndexBuffer9* buffer = GDRV_fn_pCreateIndexBuffer(ulIndexCount, static_cast<uint8_t>(ulCreationFlags));
    // The count tells the users how many indices they may draw: none without a buffer.
    return BufNewHandle(buffer, 2 * ulIndexCount, ulCreationFlags, buffer ? ulIndexCount : 0);
}

void GDRV_fn_vReleaseVertexBuffer(GDRV_st_BufferHandle* pstHandle) { BufRelease(pstHandle); }
void GDRV_fn_vReleaseIndexBuffer(GDRV_st_BufferHandle* pstHandle) { BufRelease(pstHandle); }

// Direct3D accepts discard and no-overwrite only on dynamic buffers, so a static buffer or a null
// handle gets neither. With no-overwrite the caller promises to leave alone the data that pending
// draws still read; discard gives up the old contents instead.
DWORD GDRV_fn_ulBufferLockFlags(const GDRV_st_BufferHandle* pstHandle, bool bNoOverwrite) {
    DWORD flags = D3DLOCK_NOSYSLOCK;
    if (pstHandle && (pstHandle->m_ulCreationFlags & GDRV_C_BufferDynamic))
        flags |= bNoOverwrite ? D3DLOCK_NOOVERWRITE : D3DLOCK_DISCARD;
    return flags;
}

// Takes the field's address because the handle may move and the field must then name its new
// place. The Direct3D buffer inside is not on the engine heap and stays put.
void GDRV_fn_vRelocateBufferRef(GDRV_st_BufferHandle** ppstField) {
    MEM_fn_vRelocate(*ppstField);
    if (MEM_fn_bShouldFollow(*ppstField)) MEM_fn_bBeginRelocation(*ppstField);
}

// ---- The renderer's dynamic vertex buffers ----------------------------------------------

GDRV_st_VertexBufferSet* GDRV_fn_poCreateVertexBufferSet(GDRV_st_VertexBufferSet* pstSet) {
    BAS_fn_vInitArray(&pstSet->m_stBuffers);
    pstSet->m_ulBufferBytes = GDRV_C_DynamicVertexBufferBytes;
    pstSet->m_ucCreated = 1;
    return pstSet;
}

void GDRV_fn_vAddVertexBuffers(GDRV_st_VertexBufferSet* pstSet, uint32_t ulCount) {
    if (!pstSet->m_ucCreated) return;
    // Reserves room for the whole batch first, so that the pushes below need not grow the array.
    BAS_fn_vReserveAtLeast(&pstSet->m_stBuffers, BAS_fn_ulGetCount(&pstSet->m_stBuffers) + ulCount);
    for (uint32_t i = 0; i < ulCount; ++i) {
        GDRV_st_BufferHandle* h =
            GDRV_fn_pstCreateVertexBuffer(pstSet->m_ulBufferBytes, GDRV_C_BufferDynamic | GDRV_C_BufferWriteOnly);
        // A failed buffer is dropped, so the set may gain fewer than asked: with one failure in 4
        // it gains 3. The handle has no reference yet, so this release frees it.
        if (!h->m_poBuffer) {
            GDRV_fn_vReleaseVertexBuffer(h);
            continue;
        }
        // This is the set's own reference, the one its release gives back; a buffer someone else
        // still holds outlives the set.
        GDRV_fn_vAddBufferRef(h);
        BAS_fn_ulPushValue(&pstSet->m_stBuffers, &h);
    }
}

void GDRV_fn_vReleaseVertexBufferSet(GDRV_st_VertexBufferSet* pstSet) {
    for (uint32_t i = 0; i < BAS_fn_ulGetCount(&pstSet->m_stBuffers); ++i)
        GDRV_fn_vReleaseVertexBuffer(*BAS_fn_pGetElement(&pstSet->m_stBuffers, i));
    BAS_fn_vFreeArray(&pstSet->m_stBuffers);
}

// Clearing the mark makes later adds do nothing until the set is created again; a plain release
// leaves the mark set.
void GDRV_fn_vDestroyVertexBufferSet(GDRV_st_VertexBufferSet* pstSet) {
    GDRV_fn_vReleaseVertexBufferSet(pstSet);
    pstSet->m_ucCreated = 0;
}

void GDRV_fn_vRelocateVertexBufferSet(GDRV_st_VertexBufferSet* pstSet) {
    // The array's storage goes first, because the handle fields relocated below lie inside it.
    BAS_fn_vRelocateArrayData(&pstSet->m_stBuffers);
    for (uint32_t i = 0; i < BAS_fn_ulGetCount(&pstSet->m_stBuffers); ++i)
        GDRV_fn_vRelocateBufferRef(BAS_fn_pGetElement(&pstSet->m_stBuffers, i));
}
