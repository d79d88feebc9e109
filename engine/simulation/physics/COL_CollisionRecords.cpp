// Collision meshes and collision shapes from the bigfile.
#include "engine/simulation/physics/detail/COL_CollisionRecords.h"

#include <cstring>

#include "engine/foundation/debug/DBG.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/bigfile/BIG.h"
#include "engine/simulation/physics/detail/PHY_Scene.h"
#include "engine/simulation/physics/detail/PHY_TriList.h"
#include "engine/foundation/text/TXT.h"

namespace {

// Geometry words of each stored kind; kinds above 5 store none.
constexpr uint32_t colrecGeometryWords[6] = {3, 6, 4, 6, 19, 7};

// Lets the mesh setters replace an array field that still holds null.
void colrecFree(void* block) {
    if (block) MEM_fn_vFree(block);
}

// The words of the parameter record a shape's fourth id names, when it is
// of the kind that carries them.
void colrecWordsFromParameters(COL_st_Primitive* shape) {
    // The lookup goes through a world service callback, and the record may be absent or of another
    // kind. In both cases the shape keeps the words it already had, which are zero for a new
    // primitive.
    const PRM_st_Record* record = PHY_g_stWorldServices.m_pfnParameterRecord(shape->m_auwSurfaceIds[3]);
    if (!record || record->m_ucKind != COL_k_ShapeWordsRecordKind) return;
    const auto* k = reinterpret_cast<const PRM_st_RecordKind3*>(record);
    // Each 64-bit value is split low half first: 0x1122334455667788 gives 0x55667788 and then
    // 0x11223344.
    for (int i = 0; i < 2; ++i) {
        shape->m_aulWords[2 * i] = static_cast<uint32_t>(k->m_aullValues[i]);
        shape->m_aulWords[2 * i + 1] = static_cast<uint32_t>(k->m_aullValues[i] >> 32);
    }
}

}  // namespace

// ---- Meshes ------------------------------------------------------------------------------------------------
bool COL_fn_bReadCollisionMeshFrom(ByteReader& data, COL_st_CollisionMesh* mesh) {
    // Checked whole first: nothing is allocated for a body that runs short.
    ByteReader check = data;
    // This pass walks a copy of the reader, so the caller's position stays put until the body has
    // been proved complete. Its skips must mirror the reads further down field by field; a change
    // to one needs the same change to the other.
    const uint16_t vertexCount = check.u16();
    check.skip(size_t{vertexCount} * 12);
    const uint16_t triangleCount = check.u16();
    const size_t trianglesAt = check.offset();
    check.skip(size_t{triangleCount} * 8);
    check.skip(size_t{triangleCount} * 12);
    const uint8_t flags = check.u8();
    check.skip(3);
    // A set bit 0 means that the optional block is absent. When present, it has two counts, 24
    // fixed bytes and then two arrays sized by those counts.
    if (!(flags & 0x01)) {
        const uint32_t a = check.u32();
        const uint32_t z = check.u32();
        check.skip(24);
        check.skip(size_t{a} * 8);
        check.skip(size_t{z} * 2);
    }
    if (flags & 0x02) check.skip(1);
    const uint16_t parameterCount = check.u16();
    check.skip(size_t{parameterCount} * 16);
    check.skip(16);
    // One test covers all the steps above, so it relies on the reader remembering an earlier
    // overrun.
    if (!check.ok()) {
        DBG_fn_vError("COL: a collision mesh runs past its record\n");
        if (mesh) COL_fn_vResetCollisionMesh(mesh);
        data.fail();
        return false;
    }
    // A second reader over just the triangle bytes checks the indices before anything is stored,
    // so code that walks the mesh can index its vertices directly.
    ByteReader triangles(data.data() + trianglesAt, size_t{triangleCount} * 8);
    for (uint32_t i = 0; i < triangleCount; ++i) {
        triangles.u16();
        for (int k = 0; k < 3; ++k) {
            // With 8 vertices index 7 passes and 8 fails. With no vertices, a single triangle is
            // enough to refuse the mesh.
            if (triangles.u16() >= vertexCount) {
                DBG_fn_vError("COL: triangle %u of a collision mesh names a vertex past its %u vertices\n", i,
                              vertexCount);
                if (mesh) COL_fn_vResetCollisionMesh(mesh);
                data.fail();
                return false;
            }
        }
    }
    // A null mesh asks for validation only; the caller's reader still ends up just past the body.
    if (!mesh) {
        data = check;
        return true;
    }

    COL_fn_vResetCollisionMesh(mesh);
    // The count is already known from the first pass; it is read again only to step over it.
    data.u16();
    float* vertices = nullptr;
    if (vertexCount) {
        vertices = static_cast<float*>(MEM_fn_pvAlloc(uint32_t{vertexCount} * 12));
        for (uint32_t i = 0; i < uint32_t{vertexCount} * 3; ++i) vertices[i] = data.f32();
    }
    // The mesh takes over the array here. A count of zero hands over null, which also drops any
    // array held before.
    COL_fn_vSetMeshVertices(mesh, vertexCount, vertices);
    data.u16();
    COL_st_MeshTriangle* tris = nullptr;
    float* normals = nullptr;
    if (triangleCount) {
        tris = static_cast<COL_st_MeshTriangle*>(MEM_fn_pvAlloc(uint32_t{triangleCount} * sizeof(COL_st_MeshTriangle)));
        for (uint32_t i = 0; i < triangleCount; ++i) {
            // The tag comes first in the record and last in memory.
            tris[i].m_uwMaterial = data.u16();
            for (uint16_t& v : tris[i].m_auwVertices) v = data.u16();
        }
        // One normal of three floats is stored per triangle, so this array has no count of its
        // own.
        normals = static_cast<float*>(MEM_fn_pvAlloc(uint32_t{triangleCount} * 12));
        for (uint32_t i = 0; i < uint32_t{triangleCount} * 3; ++i) normals[i] = data.f32();
    }
    COL_fn_vSetMeshTriangles(mesh, triangleCount, tris);
    COL_fn_vSetMeshNormals(mesh, normals);
    // The flags byte is stepped over, having been read in the first pass. The next byte is kept,
    // and the last two of the four are dropped.
    data.u8();
    mesh->m_ucByteB = data.u8();
    data.skip(2);
    if (!(flags & 0x01)) {
        const uint32_t a = data.u32();
        const uint32_t z = data.u32();
        // With a = 10 and z = 5 this skips 24 + 80 + 10 = 114 bytes, none of which reach the mesh.
        data.skip(24 + size_t{a} * 8 + size_t{z} * 2);
    }
    if (flags & 0x02) mesh->m_ucByteC = data.u8();
    // Bits 2 and 3 become the two flag fields. Flags of 0x0D set both, and also say that there is
    // no optional block and no extra byte.
    COL_fn_vSetMeshFlagA(mesh, (flags >> 2) & 1);
    COL_fn_vSetMeshFlagB(mesh, (flags >> 3) & 1);
    data.u16();
    BAS_fn_vSetCapacity(mesh->m_pstMaterials, parameterCount);
    for (uint32_t i = 0; i < parameterCount; ++i) {
        COL_st_MeshMaterial* m = BAS_fn_pAppend(mesh->m_pstMaterials);
        // The first pass set aside 16 bytes for each material, so this array must stay at eight
        // 16-bit values.
        for (uint16_t& v : m->m_auwValues) v = data.u16();
    }
    uint32_t words[4];
    for (uint32_t& w : words) w = data.u32();
    COL_fn_vSetMembershipMask(mesh, words[0], words[1]);
    COL_fn_vSetCollisionMask(mesh, words[2], words[3]);
    return true;
}

// Reads a mesh in place from the current record. The shared data cursor moves only on success;
// after a failure it still points at the start of the body and the mesh has been reset.
void COL_fn_vReadCollisionMesh(COL_st_CollisionMesh* mesh) {
    if (!mesh) return;
    ByteReader data, keys;
    if (!COL_fn_bEntryCursors(&data, &keys)) {
        DBG_fn_vError("COL: a collision mesh read without a current record\n");
        COL_fn_vResetCollisionMesh(mesh);
        return;
    }
    if (COL_fn_bReadCollisionMeshFrom(data, mesh)) BIG_g_pstReader->m_pucDataCursor += data.offset();
}

// Validates the record, then creates the mesh, registers it, fills it and finally requests its
// triangle list. That request comes last because it may reuse the buffer that the body and the key
// are read from.
void* COL_fn_pLoadCollisionMesh(int32_t entry, const LOA_st_LoadContext&) {
    LOA_cl_Record record = LOA_fn_oOpenRecord(entry, COL_k_CollisionMeshType, "collision mesh", LOA_k_RecordCursors);
    if (!record.ok()) return nullptr;
    BIG_st_Reader* r = BIG_g_pstReader;
    if (r->m_ulRemaining == 0) return nullptr;
    ByteReader data, keys;
    if (!COL_fn_bEntryCursors(&data, &keys)) return nullptr;
    // The trial run uses a copy and a null mesh, so a damaged record is turned down before a mesh
    // exists or is registered.
    ByteReader check = data;
    if (!COL_fn_bReadCollisionMeshFrom(check, nullptr)) return nullptr;
    // The key is taken now: the request below may read into the entry's buffer.
    const uint32_t listKey = keys.has(4) ? keys.u32() : BIG_k_NoKey;

    COL_st_CollisionMesh* mesh = COL_fn_pstNewCollisionMesh();
    LOA_fn_bSetEntryAddress(entry, r, mesh);
    COL_fn_bReadCollisionMeshFrom(data, mesh);
    // Both shared cursors are moved past what was consumed before the list request runs. Without a
    // key nothing was taken, and the key offset is zero.
    r->m_pucDataCursor += data.offset();
    if (keys.ok()) r->m_pucKeyCursor += keys.offset();

    // A new mesh holds no list yet. Only a triangle list may land in the list field.
    if (!LOA_fn_bRequestLoadAs(listKey, PHY_k_TriListType, 0, reinterpret_cast<uintptr_t>(mesh),
                               reinterpret_cast<void**>(&mesh->m_poTriList)))
        mesh->m_poTriList = nullptr;
    return mesh;
}

// A count of 2 drops to 1 and the mesh stays. A count of 1 or 0 destroys it; zero is never
// decremented, so the count can't wrap.
void COL_fn_vReleaseCollisionMesh(COL_st_CollisionMesh* mesh) {
    if (!mesh) return;
    if (mesh->m_uwReferenceCount > 0 && --mesh->m_uwReferenceCount > 0) return;
    COL_fn_vDestroyCollisionMesh(mesh);
}

// Destroys the mesh whatever its reference count. The loader must forget the address before the
// memory goes, or a later request could be answered with a freed block.
void COL_fn_vDestroyCollisionMesh(COL_st_CollisionMesh* mesh) {
    if (!mesh) return;
    if (BIG_g_pstReader) LOA_fn_bForgetAddress(mesh, BIG_g_pstReader);
    mesh->m_poTriList = nullptr;
    COL_fn_vFreeCollisionMesh(mesh);
}

// Takes the next key of the current entry and requests the list again for an existing mesh, which
// must not be null. The field is cleared first, so each failing path leaves it null.
bool COL_fn_bReloadTriangleList(COL_st_CollisionMesh* mesh) {
    mesh->m_poTriList = nullptr;
    ByteReader data, keys;
    if (!COL_fn_bEntryCursors(&data, &keys) || !keys.has(4)) return false;
    const uint32_t listKey = keys.u32();
    // The key counts as consumed even if the request then fails.
    BIG_g_pstReader->m_pucKeyCursor += keys.offset();
    if (!LOA_fn_bRequestLoadAs(listKey, PHY_k_TriListType, 0, reinterpret_cast<uintptr_t>(mesh),
                               reinterpret_cast<void**>(&mesh->m_poTriList))) {
        mesh->m_poTriList = nullptr;
        return false;
    }
    return true;
}

// Takes ownership of the array and frees the one it replaces. Passing the array already held is
// allowed and changes only the count.
void COL_fn_vSetMeshVertices(COL_st_CollisionMesh* mesh, uint16_t count, float* vertices) {
    if (mesh->m_pfVertices != vertices) colrecFree(mesh->m_pfVertices);
    mesh->m_uwVertexCount = count;
    mesh->m_pfVertices = vertices;
}

void COL_fn_vSetMeshTriangles(COL_st_CollisionMesh* mesh, uint16_t count, COL_st_MeshTriangle* triangles) {
    if (mesh->m_pvTriangles != triangles) colrecFree(mesh->m_pvTriangles);
    mesh->m_uwTriangleCount = count;
    mesh->m_pvTriangles = triangles;
    // The mark belongs to the previous triangles, so a new array starts without it.
    mesh->m_ucStripped = 0;
}

void COL_fn_vSetMeshNormals(COL_st_CollisionMesh* mesh, float* normals) {
    if (mesh->m_pfNormals != normals) colrecFree(mesh->m_pfNormals);
    mesh->m_pfNormals = normals;
}

void COL_fn_vSetMeshFlagA(COL_st_CollisionMesh* mesh, uint8_t value) { mesh->m_ucFlagA = value; }
void COL_fn_vSetMeshFlagB(COL_st_CollisionMesh* mesh, uint8_t value) { mesh->m_ucFlagB = value; }

// ---- Shapes ------------------------------------------------------------------------------------------------
COL_en_ShapeRead COL_fn_eReadShapeFrom(ByteReader& data, COL_st_Primitive** out) {
    // There are three outcomes: an absent shape consumes just its three marker bytes, a damaged
    // one fails the reader, and a complete one moves the reader past the shape. Callers can rely
    // on a null output in the first two.
    if (out) *out = nullptr;
    ByteReader check = data;
    const uint16_t flags = check.u16();
    const uint8_t kind = check.u8();
    if (check.ok() && flags == COL_k_NoShapeFlags && kind == COL_k_NoShapeKind) {
        data = check;
        return COL_k_ShapeAbsent;
    }
    const uint32_t words = kind < 6 ? colrecGeometryWords[kind] : 0;
    // Covers one byte, the geometry and the bone. A shape of kind 2 without optional parts takes 3
    // + 18 + 20 = 41 bytes in all.
    check.skip(1 + size_t{words} * 4 + 1);
    if (flags & COL_k_ShapeHasSecondBone) check.skip(1);
    check.skip(4 + 16);
    if (flags & COL_k_ShapeHasWords) check.skip(16);
    if (!check.ok()) {
        DBG_fn_vError("COL: a collision shape runs past its record\n");
        data.fail();
        return COL_k_ShapeDamaged;
    }
    if (!out) {
        data = check;
        return COL_k_ShapeRead;
    }

    COL_st_Primitive* shape = COL_fn_poNewPrimitive();
    data.skip(3);
    shape->m_uwFlags = flags;
    shape->m_ucKind = kind;
    shape->m_ucByte = data.u8();
    float* g = shape->m_afReferenceGeometry;
    if (kind == COL_k_PrimOrientedBox) {
        // The matrix is stored first, yet the half extents lead in memory.
        for (uint32_t i = 0; i < 16; ++i) g[3 + i] = data.f32();
        for (uint32_t i = 0; i < 3; ++i) g[i] = data.f32();
    } else {
        for (uint32_t i = 0; i < words; ++i) g[i] = data.f32();
    }
    // Both geometries start equal; the reference one is what COL_fn_vResetPrimitive later restores
    // from.
    std::memcpy(shape->m_afGeometry, shape->m_afReferenceGeometry, sizeof(shape->m_afGeometry));
    shape->m_ucBone = data.u8();
    shape->m_ucSecondBone = (flags & COL_k_ShapeHasSecondBone) ? data.u8() : COL_k_NoBone;
    shape->m_uwMassHalf = data.u16();
    shape->m_uwDensityHalf = data.u16();
    for (uint16_t& id : shape->m_auwSurfaceIds) id = data.u16();
    if (flags & COL_k_ShapeHasWords) {
        for (uint32_t& w : shape->m_aulWords) w = data.u32();
    } else {
        // Without words of its own, the shape takes them from a parameter record. This must follow
        // the reading of the surface ids, since the fourth id names that record.
        colrecWordsFromParameters(shape);
    }
    *out = shape;
    return COL_k_ShapeRead;
}

// Null means either an absent or a damaged shape. Only the absent one moves the shared cursor, so
// a sequence of shapes can go on after it.
COL_st_Primitive* COL_fn_pReadShape() {
    ByteReader data, keys;
    if (!COL_fn_bEntryCursors(&data, &keys)) {
        DBG_fn_vError("COL: a collision shape read without a current record\n");
        return nullptr;
    }
    COL_st_Primitive* shape = nullptr;
    if (COL_fn_eReadShapeFrom(data, &shape) != COL_k_ShapeDamaged) BIG_g_pstReader->m_pucDataCursor += data.offset();
    return shape;
}

void* COL_fn_pLoadShape(int32_t entry, const LOA_st_LoadContext&) {
    LOA_cl_Record record = LOA_fn_oOpenRecord(entry, COL_k_ShapeType, "collision shape", LOA_k_RecordCursors);
    if (!record.ok() || record.data().remaining() == 0) return nullptr;
    COL_st_Primitive* shape = COL_fn_pReadShape();
    // The shape is read through the bigfile reader's cursors.
    const BIG_st_Reader* r = BIG_g_pstReader;
    // The size reported is the distance the shared cursor has travelled from the payload start.
    if (shape) LOA_fn_vRecordReadAs(record, size_t(r->m_pucDataCursor - r->m_pucPayloadStart), 0);
    return shape;
}

// Makes two bounded readers from the shared cursors: data runs up to the payload's end, and keys
// run up to the payload's start, because they lie in front of it. The shared cursors don't move,
// so callers must add the offsets they consumed.
bool COL_fn_bEntryCursors(ByteReader* data, ByteReader* keys) {
    BIG_st_Reader* r = BIG_g_pstReader;
    if (!r || !r->m_pucDataCursor || !r->m_pucPayloadStart) return false;
    const uint8_t* end = r->m_pucPayloadStart + r->m_ulRemaining;
    if (r->m_pucDataCursor < r->m_pucPayloadStart || r->m_pucDataCursor > end) return false;
    *data = ByteReader(r->m_pucDataCursor, size_t(end - r->m_pucDataCursor));
    // A missing or misplaced key cursor still counts as success and gives an empty key reader, so
    // callers must test for a key before using one.
    const bool keysOk = r->m_pucKeyCursor && r->m_pucKeyCursor <= r->m_pucPayloadStart;
    *keys = keysOk ? ByteReader(r->m_pucKeyCursor, size_t(r->m_pucPayloadStart - r->m_pucKeyCursor)) : ByteReader();
    return true;
}
