/*
 * Wraps Direct3D 9 vertex buffers, index buffers and cube textures in small holder records that
 * remember size, creation flags and reference count. An init call creates the device object and
 * fills the record, lock and unlock calls give access to its memory, and clear or release calls
 * let it go. Failed creation leaves a null interface, which the lock and unlock calls check for.
 * Cube faces are addressed by an engine face number that is translated to Direct3D's order in one
 * place, and the picture dump uses those same face calls.
 */
#include "engine/rendering/driver/detail/GDRV_ResourceHolders.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/foundation/debug/DBG.h"
#include "engine/rendering/driver/detail/GDRV_Buffer.h"
#include "engine/rendering/driver/detail/GDRV_FormatClass.h"
#include "engine/rendering/driver/detail/GDRV_Resources.h"
#include "engine/rendering/driver/detail/GDRV_TextureHandle.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/base/BAS.h"
#include "engine/foundation/math/MATH.h"
#include "platform/d3d9/d3d9_api.h"
#include "platform/kernel/kernel_api.h"

namespace {

// Holder lock flags of buffers: the no-system-lock base, read-only, and the
// two dynamic-buffer hints only where Direct3D allows them.
DWORD HoldBufferLockFlags(const GDRV_st_BufferHandle* h, uint8_t ucLockFlags) {
    // For a buffer created as dynamic, request 0x4 gives no-system-lock plus discard. For any
    // other buffer the same request gives no-system-lock alone.
    DWORD flags = D3DLOCK_NOSYSLOCK;
    if (ucLockFlags & 0x1) flags |= D3DLOCK_READONLY;
    if (h->m_ulCreationFlags & GDRV_C_BufferDynamic) {
        if (ucLockFlags & 0x4) flags |= D3DLOCK_DISCARD;
        if (ucLockFlags & 0x2) flags |= D3DLOCK_NOOVERWRITE;
    }
    return flags;
}

// Releases only the device buffer; the holder itself stays allocated and can be initialised again.
void HoldClearBuffer(GDRV_st_BufferHandle* h) {
    GDRV_fn_vReleaseInterfaceField(&h->m_poBuffer);
    h->m_ulByteSize = 0;
}

constexpr const char* kHoldFaceSuffixes[6] = {"_PosX", "_NegX", "_PosY", "_NegY", "_PosZ", "_NegZ"};
// The dump's name buffer, terminator included.
constexpr size_t kHoldDumpNameBytes = 112;

// The name with the suffix before the extension of its last path part.
bool HoldFaceFileName(const char* szName, const char* szSuffix, char* szOut) {
    const size_t length = std::strlen(szName);
    // The extra 1 is the terminator. With a five-character suffix the longest name that fits has
    // 106 characters, as 106 + 5 + 1 = 112.
    if (length + std::strlen(szSuffix) + 1 > kHoldDumpNameBytes) return false;
    const char* base = szName;
    for (const char* c = szName; *c; ++c)
        if (*c == '/' || *c == '\\') base = c + 1;
    // The dot is searched for only after the last slash, so a dot in a folder name is ignored:
    // "maps.v1/sky" becomes "maps.v1/sky_PosX", and "maps.v1/sky.ppm" becomes
    // "maps.v1/sky_PosX.ppm".
    const char* dot = std::strrchr(base, '.');
    const size_t stem = dot ? size_t(dot - szName) : length;
    std::snprintf(szOut, kHoldDumpNameBytes, "%.*s%s%s", int(stem), szName, szSuffix, szName + stem);
    return true;
}

uint8_t HoldHalfToByte(const uint8_t* pucHalf) {
    D3DXFLOAT16 half;
    // Copying the bytes avoids reading a half float through a byte pointer that need not be
    // aligned for it.
    std::memcpy(&half, pucHalf, sizeof half);
    float value = 0.0f;
    D3DXFloat16To32Array(&value, &half, 1);
    // The cast cuts the fraction, so 1.0 gives 255 and 0.5 gives 127.
    return static_cast<uint8_t>(value * 255.0f);
}

// Keep this list in step with the pixel branches of GDRV_fn_vDumpCubeMap. Its last branch assumes
// four bytes per pixel, which holds for the three eight-bit formats here.
bool HoldDumpFormatKnown(D3DFORMAT format) {
    return format == D3DFMT_A8R8G8B8 || format == D3DFMT_X8R8G8B8 || format == D3DFMT_Q8W8V8U8 ||
           format == D3DFMT_R16F || format == D3DFMT_G16R16F;
}

}  // namespace

// ---- Vertex and index buffers --------------------------------------------------------------------

void GDRV_fn_vInitVertexBufferHolder(GDRV_st_BufferHandle* h, uint32_t ulByteSize, uint32_t ulFlags) {
    // The creator receives only the low 8 bits of the flags, while the record keeps the whole
    // value, which HoldBufferLockFlags later tests for the dynamic bit.
    h->m_poBuffer = GDRV_fn_pCreateVertexBuffer(ulByteSize, static_cast<uint8_t>(ulFlags));
    h->m_ulByteSize = ulByteSize;
    h->m_ulCreationFlags = ulFlags;
    // For vertex buffers the count is in bytes, equal to the size.
    h->m_ulCount = ulByteSize;
    h->m_uwRefCount = 0;
    h->m_ucFlag = 0;
}

bool GDRV_fn_bLockVertexBufferHolder(GDRV_st_BufferHandle* h, void** ppvData, uint32_t ulOffset, uint32_t ulSize,
                                     uint8_t ucLockFlags) {
    *ppvData = nullptr;
    IDirect3DVertexBuffer9* buffer = GDRV_fn_pVertexBuffer(h);
    // A failed lock leaves the caller's pointer null, so there is either a mapped address with
    // true or null with false. Each successful lock needs a matching unlock.
    if (!buffer || buffer->Lock(ulOffset, ulSize, ppvData, HoldBufferLockFlags(h, ucLockFlags)) != D3D_OK) {
        *ppvData = nullptr;
        return false;
    }
    return true;
}

void GDRV_fn_vUnlockVertexBufferHolder(GDRV_st_BufferHandle* h) {
    if (IDirect3DVertexBuffer9* buffer = GDRV_fn_pVertexBuffer(h)) buffer->Unlock();
}

void GDRV_fn_vReleaseVertexBufferHolder(GDRV_st_BufferHandle* h) { GDRV_fn_vReleaseVertexBuffer(h); }
void GDRV_fn_vClearVertexBufferHolder(GDRV_st_BufferHandle* h) { HoldClearBuffer(h); }

void GDRV_fn_vInitIndexBufferHolder(GDRV_st_BufferHandle* h, uint32_t ulIndexCount, uint32_t ulFlags) {
    h->m_poBuffer = GDRV_fn_pCreateIndexBuffer(ulIndexCount, static_cast<uint8_t>(ulFlags));
    // Indices are 16 bits wide, so 100 indices take 200 bytes.
    h->m_ulByteSize = 2 * ulIndexCount;
    h->m_ulCreationFlags = ulFlags;
    // The count falls to 0 if creation failed, so code that goes by the count finds no indices.
    h->m_ulCount = h->m_poBuffer ? ulIndexCount : 0;
    h->m_uwRefCount = 0;
    h->m_ucFlag = 0;
}

bool GDRV_fn_bLockIndexBufferHolder(GDRV_st_BufferHandle* h, uint32_t ulIndexCount, void** ppvData,
                                    uint8_t ucLockFlags) {
    *ppvData = nullptr;
    IDirect3DIndexBuffer9* buffer = GDRV_fn_pIndexBuffer(h);
    // The lock starts at the first index, and the count is turned into bytes at two per index.
    if (!buffer || buffer->Lock(0, 2 * ulIndexCount, ppvData, HoldBufferLockFlags(h, ucLockFlags)) != D3D_OK) {
        *ppvData = nullptr;
        return false;
    }
    return true;
}

void GDRV_fn_vUnlockIndexBufferHolder(GDRV_st_BufferHandle* h) {
    if (IDirect3DIndexBuffer9* buffer = GDRV_fn_pIndexBuffer(h)) buffer->Unlock();
}

void GDRV_fn_vReleaseIndexBufferHolder(GDRV_st_BufferHandle* h) { GDRV_fn_vReleaseIndexBuffer(h); }
void GDRV_fn_vClearIndexBufferHolder(GDRV_st_BufferHandle* h) { HoldClearBuffer(h); }

void GDRV_fn_vReleaseInterfaceField(IUnknown** ppoField) { GDRV_fn_vReleaseComPointer(ppoField); }

bool GDRV_fn_bIndexBufferHolderStub() { return false; }

// ---- Cube textures ------------------------------------------------------------------------------------

GDRV_st_CubeTextureHolder* GDRV_fn_pstNewCubeTextureHolder() {
    auto* h = static_cast<GDRV_st_CubeTextureHolder*>(MEM_fn_pvAlloc(sizeof(GDRV_st_CubeTextureHolder)));
    // Zeroing gives a null cube, no owned block and count 0, so the holder can be released even if
    // it was never initialised.
    std::memset(h, 0, sizeof *h);
    return h;
}

void GDRV_fn_vInitCubeTextureHolder(GDRV_st_CubeTextureHolder* h, uint32_t ulEdgeLength, uint32_t ulLevelCount,
                                    uint8_t ucFlags) {
    uint32_t bytes = 0;
    // The old cube and owned block are overwritten without a release, so a holder in use has to be
    // cleared before it is initialised again.
    h->m_pstCube = GDRV_fn_pCreateCubeTexture(&bytes, ulEdgeLength, ulLevelCount, ucFlags);
    h->m_ulByteSize = h->m_pstCube ? bytes : 0;
    h->m_ulCreationFlags = ucFlags;
    h->m_uwRefCount = 0;
    h->m_ucFlag = 0;
    h->m_ulReserved = 0;
    h->m_pvOwnedBlock = nullptr;
}

// Takes over the caller's reference: none is added here, yet GDRV_fn_vClearCubeTextureHolder will
// release one. The byte size is recorded as 0, and the reference count and creation flags are left
// as they were.
void GDRV_fn_vAttachCubeTexture(GDRV_st_CubeTextureHolder* h, IDirect3DCubeTexture9* pstCube) {
    h->m_pstCube = pstCube;
    h->m_ucFlag = 0;
    h->m_ulByteSize = 0;
    h->m_ulReserved = 0;
    h->m_pvOwnedBlock = nullptr;
}

// Lets go of the cube and the owned memory block but keeps the holder. Both pointers end up null,
// so clearing twice does no harm.
void GDRV_fn_vClearCubeTextureHolder(GDRV_st_CubeTextureHolder* h) {
    GDRV_fn_vReleaseComPointer(&h->m_pstCube);
    if (h->m_pvOwnedBlock) MEM_fn_vFree(h->m_pvOwnedBlock);
    h->m_pvOwnedBlock = nullptr;
    h->m_ulByteSize = 0;
}

// Counts 0 and 1 both destroy the holder, and a higher count just drops by one. The holder's
// memory is freed here, so it must have come from the MEM allocator, as
// GDRV_fn_pstNewCubeTextureHolder arranges.
void GDRV_fn_vReleaseCubeTextureHolder(GDRV_st_CubeTextureHolder* h) {
    if (!h) return;
    if (h->m_uwRefCount > 1) {
        --h->m_uwRefCount;
        return;
    }
    GDRV_fn_vClearCubeTextureHolder(h);
    MEM_fn_vFree(h);
}

uint32_t GDRV_fn_ulCubeLevelCount(const GDRV_st_CubeTextureHolder* h) {
    return h->m_pstCube ? h->m_pstCube->GetLevelCount() : 0;
}

// Engine faces 2 and 3 are Direct3D's Z faces, and 4 and 5 its Y faces. Engine face 2 thus becomes
// Direct3D face 4, and a number of 6 or more falls back to positive X.
uint32_t GDRV_fn_ulCubeFace(uint32_t ulEngineFace) {
    static constexpr uint32_t kFaces[6] = {D3DCUBEMAP_FACE_POSITIVE_X, D3DCUBEMAP_FACE_NEGATIVE_X,
                                           D3DCUBEMAP_FACE_POSITIVE_Z, D3DCUBEMAP_FACE_NEGATIVE_Z,
                                           D3DCUBEMAP_FACE_POSITIVE_Y, D3DCUBEMAP_FACE_NEGATIVE_Y};
    return ulEngineFace < 6 ? kFaces[ulEngineFace] : uint32_t(D3DCUBEMAP_FACE_POSITIVE_X);
}

bool GDRV_fn_bLockCubeFace(GDRV_st_CubeTextureHolder* h, uint32_t ulEngineFace, uint32_t ulLevel, void** ppvData,
                           uint16_t* puwPitch, uint8_t ucLockFlags) {
    DWORD flags = 0;
    // Discard wins over read-only, as the two contradict each other. A read-only lock also avoids
    // marking the face as changed, since nothing is written.
    if (ucLockFlags & 0x4)
        flags = D3DLOCK_DISCARD;
    else if (ucLockFlags & 0x1)
        flags = D3DLOCK_READONLY | D3DLOCK_NO_DIRTY_UPDATE;
    if (ucLockFlags & 0x2) flags |= D3DLOCK_NOOVERWRITE;
    D3DLOCKED_RECT locked{};
    if (!h->m_pstCube ||
        h->m_pstCube->LockRect(static_cast<D3DCUBEMAP_FACES>(GDRV_fn_ulCubeFace(ulEngineFace)), ulLevel, &locked,
                               nullptr, flags) != D3D_OK) {
        // The failure mark stays in the holder until it is initialised or attached again. Unlike
        // the buffer locks, this path leaves the caller's pointer and pitch untouched, so only the
        // return value tells whether they are valid.
        h->m_ucFlag |= GDRV_C_HolderLockFailed;
        return false;
    }
    *ppvData = locked.pBits;
    *puwPitch = static_cast<uint16_t>(locked.Pitch);
    return true;
}

// Pass the same engine face and level as in the lock, because both go through the same face
// translation.
void GDRV_fn_vUnlockCubeFace(GDRV_st_CubeTextureHolder* h, uint32_t ulEngineFace, uint32_t ulLevel) {
    if (h->m_pstCube)
        h->m_pstCube->UnlockRect(static_cast<D3DCUBEMAP_FACES>(GDRV_fn_ulCubeFace(ulEngineFace)), ulLevel);
}

bool GDRV_fn_bGetCubeFaceSurface(GDRV_st_CubeTextureHolder* h, uint32_t ulEngineFace, uint32_t ulLevel,
                                 GDRV_st_Handle** ppstSurface) {
    *ppstSurface = nullptr;
    IDirect3DSurface9* surface = nullptr;
    if (!h->m_pstCube ||
        h->m_pstCube->GetCubeMapSurface(static_cast<D3DCUBEMAP_FACES>(GDRV_fn_ulCubeFace(ulEngineFace)), ulLevel,
                                        &surface) != D3D_OK ||
        !surface)
        return false;
    *ppstSurface = GDRV_fn_pstWrapResource(surface, 0, 0);
    // The caller receives this reference and must give it back with GDRV_fn_vReleaseResourceRef,
    // as GDRV_fn_uwCubeFaceEdge does.
    GDRV_fn_vAddResourceRef(*ppstSurface);
    return true;
}

// Cube faces are square, so the width alone is the edge. Level 1 of a 256 cube gives 128, and a
// missing cube or level gives 0.
uint16_t GDRV_fn_uwCubeFaceEdge(GDRV_st_CubeTextureHolder* h, uint32_t ulEngineFace, uint32_t ulLevel) {
    GDRV_st_Handle* surface = nullptr;
    if (!GDRV_fn_bGetCubeFaceSurface(h, ulEngineFace, ulLevel, &surface)) return 0;
    D3DSURFACE_DESC desc{};
    GDRV_fn_pHandleSurface(surface)->GetDesc(&desc);
    GDRV_fn_vReleaseResourceRef(surface);
    return static_cast<uint16_t>(desc.Width);
}

// Writes level 0 of each face as a binary PPM picture in its own file, converting every pixel to
// three bytes.
void GDRV_fn_vDumpCubeMap(GDRV_st_CubeTextureHolder* h, const char* szName) {
    D3DSURFACE_DESC desc{};
    if (!h || !h->m_pstCube || !szName || h->m_pstCube->GetLevelDesc(0, &desc) != D3D_OK) {
        DBG_fn_vError("GDRV: cube-map dump of a holder without a cube texture refused\n");
        return;
    }
    // A picture of a format without a pixel rule would be a header and no pixels.
    if (!HoldDumpFormatKnown(desc.Format)) {
        DBG_fn_vError("GDRV: cube-map dump of format %u refused: no pixel rule for it\n", unsigned(desc.Format));
        return;
    }
    // All six names are built before any file is created, so a name that is too long leaves no
    // partial set behind.
    char names[6][kHoldDumpNameBytes];
    for (uint32_t i = 0; i < 6; ++i) {
        if (!HoldFaceFileName(szName, kHoldFaceSuffixes[i], names[i])) {
            DBG_fn_vError("GDRV: cube-map dump refused: \"%s\" does not fit with its face suffix\n", szName);
            return;
        }
    }
    const uint32_t edge = desc.Width;
    for (uint32_t i = 0; i < 6; ++i) {
        void* bits = nullptr;
        uint16_t pitch = 0;
        // A face that cannot be locked ends the dump, whereas a file that cannot be created only
        // skips its face, after unlocking it.
        if (!GDRV_fn_bLockCubeFace(h, i, 0, &bits, &pitch, GDRV_C_LockReadOnly)) return;
        HANDLE file = CreateFileA(names[i], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            GDRV_fn_vUnlockCubeFace(h, i, 0);
            continue;
        }
        // Two ten-digit numbers would make a header of 29 characters, so 32 bytes hold any size
        // with the terminator. An edge of 256 gives 15 header bytes and 196608 pixel bytes.
        char header[32];
        const int headerBytes = std::snprintf(header, sizeof header, "P6\n%d %d\n255\n", int(edge), int(edge));
        std::vector<uint8_t> out(header, header + headerBytes);
        out.reserve(out.size() + size_t(edge) * edge * 3);
        const auto* rows = static_cast<const uint8_t*>(bits);
        for (uint32_t y = 0; y < edge; ++y) {
            // Rows are stepped by the locked pitch because the driver may pad them beyond the
            // pixel data.
            const uint8_t* row = rows + size_t(y) * pitch;
            for (uint32_t x = 0; x < edge; ++x) {
                uint8_t rgb[3] = {0, 0, 0};
                if (desc.Format == D3DFMT_R16F) {
                    rgb[0] = rgb[1] = rgb[2] = HoldHalfToByte(row + 2 * x);
                } else if (desc.Format == D3DFMT_G16R16F) {
                    rgb[0] = HoldHalfToByte(row + 4 * x + 2);
                    rgb[1] = HoldHalfToByte(row + 4 * x);
                } else {
                    // These formats store the lowest channel first in memory, blue, green, red for
                    // the colour ones, so the order is reversed for the picture and the fourth
                    // byte dropped.
                    const uint8_t* t = row + 4 * x;
                    rgb[0] = t[2];
                    rgb[1] = t[1];
                    rgb[2] = t[0];
                }
                out.insert(out.end(), rgb, rgb + 3);
            }
        }
        // The pixels are already copied into the output, so the face need not stay locked during
        // the file write.
        GDRV_fn_vUnlockCubeFace(h, i, 0);
        uint32_t done = 0;
        FIL_fn_bWriteFile(file, out.data(), static_cast<uint32_t>(out.size()), &done);
        CloseHandle(file);
    }
}

// Fills the matrix with the axes for one engine face and no translation. In every row set the Z
// axis is the cross product of X and Y, a property to keep when editing the table; face 4 is the
// identity.
void GDRV_fn_vGetCubeFaceBasis(MATH_st_Matrix* m, uint32_t ulEngineFace) {
    static constexpr float kRows[6][3][3] = {
        {{0, 0, 1}, {0, 1, 0}, {-1, 0, 0}},  {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}},
        {{1, 0, 0}, {0, 0, 1}, {0, -1, 0}},  {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}},
        {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},   {{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}},
    };
    *m = MATH_st_Matrix{{1, 0, 0}, 0, {0, 1, 0}, 0, {0, 0, 1}, 0, {0, 0, 0}, 1};
    // The identity is already stored by now, so a face number out of range still yields a usable
    // matrix.
    if (ulEngineFace >= 6) return;
    MATH_st_Vector* axes[3] = {&m->X, &m->Y, &m->Z};
    for (int r = 0; r < 3; ++r) *axes[r] = MATH_st_Vector{kRows[ulEngineFace][r][0], kRows[ulEngineFace][r][1],
                                                          kRows[ulEngineFace][r][2]};
}
