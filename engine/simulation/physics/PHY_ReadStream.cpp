/*
 * Serves bytes to the PhysX SDK while it loads cooked meshes. A stream runs over the current
 * payload of a BIG_st_Reader or over a plain buffer, and the typed reads go through take, which
 * checks the bounds, copies and advances the cursor. A short read yields zeros and sets a failure
 * flag. The two mesh creators test that flag afterwards and release a mesh that was built from
 * such zeros.
 */
#include "engine/simulation/physics/detail/PHY_ReadStream.h"

#include <cstring>

#include "engine/foundation/debug/DBG.h"
#include "engine/foundation/bigfile/BIG.h"
#include "engine/simulation/physics/detail/PHY_Scene.h"
#include "platform/physx/physx_api.h"

PHY_cl_KolmReadStream::PHY_cl_KolmReadStream(BIG_st_Reader* reader) : m_ppucCursor(&m_pucOwnCursor), m_pucEnd(nullptr) {
    // An unusable reader leaves m_pucEnd null, so take refuses the reads and the stream reports
    // failure instead of needing a separate error path.
    if (!reader || !reader->m_pucDataCursor || !reader->m_pucPayloadStart) return;
    const uint8_t* end = reader->m_pucPayloadStart + reader->m_ulRemaining;
    if (reader->m_pucDataCursor < reader->m_pucPayloadStart || reader->m_pucDataCursor > end) return;
    // The reader's own cursor is borrowed, not copied: what the SDK reads also moves the reader
    // past the mesh.
    m_ppucCursor = &reader->m_pucDataCursor;
    m_pucEnd = end;
}

PHY_cl_KolmReadStream::PHY_cl_KolmReadStream(const uint8_t* data, uint32_t size)
    : m_ppucCursor(&m_pucOwnCursor), m_pucEnd(data ? data + size : nullptr), m_pucOwnCursor(const_cast<uint8_t*>(data)) {}

bool PHY_cl_KolmReadStream::take(void* out, uint32_t n) const {
    uint8_t*& cursor = *m_ppucCursor;
    // Comparing n with the bytes left avoids forming a pointer past the end. With 8 left, 8 passes
    // and 9 fails without moving the cursor.
    if (!cursor || !m_pucEnd || n > static_cast<size_t>(m_pucEnd - cursor)) {
        if (n) std::memset(out, 0, n);
        m_bFailed = true;
        return false;
    }
    if (n) std::memcpy(out, cursor, n);
    cursor += n;
    return true;
}

NxU8 PHY_cl_KolmReadStream::readByte() const {
    NxU8 v;
    take(&v, sizeof(v));
    return v;
}
NxU16 PHY_cl_KolmReadStream::readWord() const {
    NxU16 v;
    take(&v, sizeof(v));
    return v;
}
NxU32 PHY_cl_KolmReadStream::readDword() const {
    NxU32 v;
    take(&v, sizeof(v));
    return v;
}
NxF32 PHY_cl_KolmReadStream::readFloat() const {
    NxF32 v;
    take(&v, sizeof(v));
    return v;
}
NxF64 PHY_cl_KolmReadStream::readDouble() const {
    NxF64 v;
    take(&v, sizeof(v));
    return v;
}
void PHY_cl_KolmReadStream::readBuffer(void* buffer, NxU32 size) const { take(buffer, size); }

NxTriangleMesh* PHY_fn_poCreateTriangleMeshAtCursor() {
    if (!PHY_g_poPhysicsSDK) return nullptr;
    PHY_cl_KolmReadStream stream(BIG_g_pstReader);
    NxTriangleMesh* mesh = PHY_g_poPhysicsSDK->createTriangleMesh(stream);
    // The SDK can return a mesh even though some reads were answered with zeros.
    if (mesh && stream.failed()) {
        PHY_g_poPhysicsSDK->releaseTriangleMesh(*mesh);
        mesh = nullptr;
    }
    if (!mesh) DBG_fn_vError("PHY: a cooked triangle mesh was refused or runs past its record\n");
    return mesh;
}

NxConvexMesh* PHY_fn_poCreateConvexMeshAtCursor() {
    if (!PHY_g_poPhysicsSDK) return nullptr;
    PHY_cl_KolmReadStream stream(BIG_g_pstReader);
    NxConvexMesh* mesh = PHY_g_poPhysicsSDK->createConvexMesh(stream);
    if (mesh && stream.failed()) {
        PHY_g_poPhysicsSDK->releaseConvexMesh(*mesh);
        mesh = nullptr;
    }
    if (!mesh) DBG_fn_vError("PHY: a cooked convex mesh was refused or runs past its record\n");
    return mesh;
}
