#pragma once
// Holders of Direct3D objects beside the cube maps: vertex and index buffers
// (the driver's counted buffer handles), cube textures and cube-face
// surfaces, with the engine's lock flags (GDRV_C_Lock*), the engine's cube
// faces, the face bases and a dump of a cube texture as six PPM pictures.
#include <cstdint>

#include "platform/d3d9/d3d9_api.h"

struct GDRV_st_BufferHandle;
struct GDRV_st_Handle;
struct MATH_st_Matrix;

// Flag bit of a holder: a lock failed.
constexpr uint8_t GDRV_C_HolderLockFailed = 0x01;

// ---- Vertex and index buffers -----------------------------------------------------------------
// Creates the buffer (null when the device refuses); size and flags stored,
// count and flag byte 0.
void GDRV_fn_vInitVertexBufferHolder(GDRV_st_BufferHandle* pstHolder, uint32_t ulByteSize, uint32_t ulFlags);
// D3DLOCK_NOSYSLOCK, read-only for lock bit 0; discard (bit 2) and
// no-overwrite (bit 1) only on dynamic buffers. False (and a null pointer)
// when the lock fails.
bool GDRV_fn_bLockVertexBufferHolder(GDRV_st_BufferHandle* pstHolder, void** ppvData, uint32_t ulOffset,
                                     uint32_t ulSize, uint8_t ucLockFlags);
void GDRV_fn_vUnlockVertexBufferHolder(GDRV_st_BufferHandle* pstHolder);
// Count - 1; at 0 the buffer is released and the holder freed.
void GDRV_fn_vReleaseVertexBufferHolder(GDRV_st_BufferHandle* pstHolder);
// The buffer is released and the size cleared; the holder stays.
void GDRV_fn_vClearVertexBufferHolder(GDRV_st_BufferHandle* pstHolder);
// 16-bit indices: 2 x count bytes; the count is stored only when the buffer exists.
void GDRV_fn_vInitIndexBufferHolder(GDRV_st_BufferHandle* pstHolder, uint32_t ulIndexCount, uint32_t ulFlags);
bool GDRV_fn_bLockIndexBufferHolder(GDRV_st_BufferHandle* pstHolder, uint32_t ulIndexCount, void** ppvData,
                                    uint8_t ucLockFlags);
void GDRV_fn_vUnlockIndexBufferHolder(GDRV_st_BufferHandle* pstHolder);
void GDRV_fn_vReleaseIndexBufferHolder(GDRV_st_BufferHandle* pstHolder);
void GDRV_fn_vClearIndexBufferHolder(GDRV_st_BufferHandle* pstHolder);
// Releases the interface of the field when there is one and clears the field.
void GDRV_fn_vReleaseInterfaceField(IUnknown** ppoField);
// Always false.
bool GDRV_fn_bIndexBufferHolderStub();

// ---- Cube textures -------------------------------------------------------------------------------
struct GDRV_st_CubeTextureHolder {
    uint16_t m_uwRefCount;
    uint8_t m_ucFlag;                   // GDRV_C_HolderLockFailed
    IDirect3DCubeTexture9* m_pstCube;
    uint32_t m_ulByteSize;              // all levels of the six faces, as reported at creation
    uint32_t m_ulCreationFlags;         // one byte
    uint32_t m_ulReserved;              // 0
    void* m_pvOwnedBlock;               // freed with the holder's contents; null when none
};

// Every field 0.
GDRV_st_CubeTextureHolder* GDRV_fn_pstNewCubeTextureHolder();
void GDRV_fn_vInitCubeTextureHolder(GDRV_st_CubeTextureHolder* pstHolder, uint32_t ulEdgeLength,
                                    uint32_t ulLevelCount, uint8_t ucFlags);
// Takes an existing cube texture (the caller's reference); the flags byte
// stays, the owned block is forgotten without being freed.
void GDRV_fn_vAttachCubeTexture(GDRV_st_CubeTextureHolder* pstHolder, IDirect3DCubeTexture9* pstCube);
void GDRV_fn_vClearCubeTextureHolder(GDRV_st_CubeTextureHolder* pstHolder);
// Count - 1; at 0 cleared and freed.
void GDRV_fn_vReleaseCubeTextureHolder(GDRV_st_CubeTextureHolder* pstHolder);
uint32_t GDRV_fn_ulCubeLevelCount(const GDRV_st_CubeTextureHolder* pstHolder);
// Engine faces 0 to 5 are +X, -X, +Z, -Z, +Y, -Y; any other value is +X.
uint32_t GDRV_fn_ulCubeFace(uint32_t ulEngineFace);
// The whole face at that level. Lock bit 2 discards; else bit 0 reads only
// (without dirtying); bit 1 adds no-overwrite. A failure marks the holder.
bool GDRV_fn_bLockCubeFace(GDRV_st_CubeTextureHolder* pstHolder, uint32_t ulEngineFace, uint32_t ulLevel,
                           void** ppvData, uint16_t* puwPitch, uint8_t ucLockFlags);
void GDRV_fn_vUnlockCubeFace(GDRV_st_CubeTextureHolder* pstHolder, uint32_t ulEngineFace, uint32_t ulLevel);
// The face surface in a new surface holder with one reference; false (and
// null) when there is none.
bool GDRV_fn_bGetCubeFaceSurface(GDRV_st_CubeTextureHolder* pstHolder, uint32_t ulEngineFace, uint32_t ulLevel,
                                 GDRV_st_Handle** ppstSurface);
// The face's width at that level; 0 when its surface cannot be had.
uint16_t GDRV_fn_uwCubeFaceEdge(GDRV_st_CubeTextureHolder* pstHolder, uint32_t ulEngineFace, uint32_t ulLevel);
// Writes level 0 of the six faces as binary PPM files named after szName
// with "_PosX", "_NegX", "_PosY", "_NegY", "_PosZ", "_NegZ" before the
// extension of its last path part (at its end when it has none). Formats
// A8R8G8B8, X8R8G8B8, Q8W8V8U8, R16F and G16R16F only: any other is refused
// with a message and nothing is written, as is a name longer than 111
// bytes with its suffix. A failed face lock marks the holder and ends the
// dump; a file that cannot be made is skipped.
void GDRV_fn_vDumpCubeMap(GDRV_st_CubeTextureHolder* pstHolder, const char* szName);
// The rotation that looks through an engine face (identity for other values).
void GDRV_fn_vGetCubeFaceBasis(MATH_st_Matrix* pstMatrix, uint32_t ulEngineFace);
