#pragma once
// Reference-counted vertex and index buffers, and the renderer's set of
// dynamic vertex buffers that is dropped and rebuilt when the anti-aliasing
// mode changes. Meshes, text and streamed geometry hold their buffers
// through these handles.
#include <cstdint>

#include "engine/foundation/base/BAS.h"
#include "platform/d3d9/d3d9_api.h"

// A vertex or index buffer shared by several holders: the vertex-buffer and
// the index-buffer holder of the renderer are this one record.
struct GDRV_st_BufferHandle {
    uint16_t m_uwRefCount;       // 0 when new; the creator adds the first reference
    uint8_t m_ucFlag;            // 0
    IUnknown* m_poBuffer;        // IDirect3DVertexBuffer9 or IDirect3DIndexBuffer9, null when refused
    uint32_t m_ulByteSize;
    uint32_t m_ulCreationFlags;  // GDRV_C_Buffer* (bit 0 dynamic, bit 1 write-only)
    uint32_t m_ulCount;          // byte size of vertex buffers, index count of index buffers (0 when refused)
};

// A new handle around a buffer of that many bytes made by
// GDRV_fn_pCreateVertexBuffer; the handle exists even when the device refused
// the buffer (its buffer is then null).
GDRV_st_BufferHandle* GDRV_fn_pstCreateVertexBuffer(uint32_t ulByteSize, uint32_t ulCreationFlags);
// The same for 16-bit indices: 2 x ulIndexCount bytes; the index count is
// kept only when the device made the buffer.
GDRV_st_BufferHandle* GDRV_fn_poCreateIndexBuffer(uint32_t ulIndexCount, uint32_t ulCreationFlags);
// Count - 1; at 0 (or for a handle nobody holds) the buffer is released and
// the handle freed. Null does nothing.
void GDRV_fn_vReleaseVertexBuffer(GDRV_st_BufferHandle* pstHandle);
void GDRV_fn_vReleaseIndexBuffer(GDRV_st_BufferHandle* pstHandle);
inline void GDRV_fn_vAddBufferRef(GDRV_st_BufferHandle* pstHandle) { ++pstHandle->m_uwRefCount; }
inline IDirect3DVertexBuffer9* GDRV_fn_pVertexBuffer(const GDRV_st_BufferHandle* pstHandle) {
    return pstHandle ? static_cast<IDirect3DVertexBuffer9*>(pstHandle->m_poBuffer) : nullptr;
}
inline IDirect3DIndexBuffer9* GDRV_fn_pIndexBuffer(const GDRV_st_BufferHandle* pstHandle) {
    return pstHandle ? static_cast<IDirect3DIndexBuffer9*>(pstHandle->m_poBuffer) : nullptr;
}
// The lock flags holders use: D3DLOCK_NOSYSLOCK, plus D3DLOCK_DISCARD (or
// D3DLOCK_NOOVERWRITE when bNoOverwrite) on dynamic buffers.
DWORD GDRV_fn_ulBufferLockFlags(const GDRV_st_BufferHandle* pstHandle, bool bNoOverwrite);
// Relocation step of a field holding a handle: translated and marked (the
// handle holds no heap pointer of its own).
void GDRV_fn_vRelocateBufferRef(GDRV_st_BufferHandle** ppstField);

// ---- The renderer's dynamic vertex buffers ---------------------------------------------
// Dynamic write-only default-pool buffers, all of one size. They live in the
// device's default pool, so a change of anti-aliasing mode (which re-creates
// the multisampled targets) drops the set and builds it again.
struct GDRV_st_VertexBufferSet {
    BAS_st_Array<GDRV_st_BufferHandle*> m_stBuffers;  // one reference each
    uint32_t m_ulBufferBytes;                         // size of each buffer
    uint8_t m_ucCreated;                              // 1 between creation and the renderer's close
};
constexpr uint32_t GDRV_C_DynamicVertexBufferBytes = 65536;
constexpr uint32_t GDRV_C_DynamicVertexBufferCount = 100;
// The renderer's set; m_ucCreated is 0 while no renderer has made it.
extern GDRV_st_VertexBufferSet GDRV_g_stDynamicVertexBuffers;

// Empties the set and marks it created (buffers of GDRV_C_DynamicVertexBufferBytes).
GDRV_st_VertexBufferSet* GDRV_fn_poCreateVertexBufferSet(GDRV_st_VertexBufferSet* pstSet);
// Appends that many buffers to a created set (a buffer the device refuses is
// not appended).
void GDRV_fn_vAddVertexBuffers(GDRV_st_VertexBufferSet* pstSet, uint32_t ulCount);
// Releases every buffer and the array; the set stays created, ready to be
// filled again.
void GDRV_fn_vReleaseVertexBufferSet(GDRV_st_VertexBufferSet* pstSet);
// Releases the buffers and forgets the set (the renderer's close).
void GDRV_fn_vDestroyVertexBufferSet(GDRV_st_VertexBufferSet* pstSet);
void GDRV_fn_vRelocateVertexBufferSet(GDRV_st_VertexBufferSet* pstSet);
