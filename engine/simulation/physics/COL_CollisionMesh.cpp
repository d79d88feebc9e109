/*
 * Manages the life of a collision mesh record and answers queries about its bounds, triangle
 * materials and 64-bit filter masks. A mesh starts with full triangle records, and stripping
 * replaces them with a bare array of material indices in the same pointer, so m_ucStripped decides
 * how m_pvTriangles may be read. Material queries go from triangle to index to table entry to one
 * of its values. Bounds come from the PhysX mesh behind the triangle list when it is readable,
 * otherwise from the mesh's own vertices.
 */
#include "engine/simulation/physics/detail/COL_CollisionMesh.h"

#include <cstring>

#include "engine/foundation/memory/MEM.h"
#include "engine/simulation/physics/detail/PHY_Scene.h"
#include "engine/simulation/physics/detail/PHY_TriList.h"
#include "platform/physx/physx_api.h"

namespace {

// The largest finite float. A box starts inverted with it, so the first vertex replaces both
// corners, and a mesh with no vertices leaves the box inverted.
constexpr float colmFarAway = 3.4028235e38f;

// Takes the pointer by reference so that it is nulled as well, which lets a later reset run over
// the same field without freeing twice.
void colmFree(void*& block) {
    if (block) MEM_fn_vFree(block);
    block = nullptr;
}

// The min and max tests are independent rather than else branches, because the first vertex put
// into an inverted box has to set both sides.
void colmExtend(GEO_st_Box* box, float x, float y, float z) {
    if (x < box->stMin.x) box->stMin.x = x;
    if (y < box->stMin.y) box->stMin.y = y;
    if (z < box->stMin.z) box->stMin.z = z;
    if (x > box->stMax.x) box->stMax.x = x;
    if (y > box->stMax.y) box->stMax.y = y;
    if (z > box->stMax.z) box->stMax.z = z;
}

// The layer mesh's vertex array (sub-mesh 0) when the list has a mesh.
bool colmLayerVertices(const PHY_cl_TriList* list, const uint8_t** base, uint32_t* count, uint32_t* stride) {
    if (!list || !list->po_ShapeDesc) return false;
    // uc_Kind selects the cast: 1 means a convex descriptor, and anything else is read as a
    // triangle mesh descriptor.
    if (list->uc_Kind == 1) {
        const NxConvexMesh* m = static_cast<const NxConvexShapeDesc*>(list->po_ShapeDesc)->meshData;
        if (!m || m->getFormat(0, NX_ARRAY_VERTICES) != NX_FORMAT_FLOAT) return false;
        *base = static_cast<const uint8_t*>(m->getBase(0, NX_ARRAY_VERTICES));
        *count = m->getCount(0, NX_ARRAY_VERTICES);
        *stride = m->getStride(0, NX_ARRAY_VERTICES);
    } else {
        const NxTriangleMesh* m = static_cast<const NxTriangleMeshShapeDesc*>(list->po_ShapeDesc)->meshData;
        if (!m || m->getFormat(0, NX_ARRAY_VERTICES) != NX_FORMAT_FLOAT) return false;
        *base = static_cast<const uint8_t*>(m->getBase(0, NX_ARRAY_VERTICES));
        *count = m->getCount(0, NX_ARRAY_VERTICES);
        *stride = m->getStride(0, NX_ARRAY_VERTICES);
    }
    // Callers copy three floats per vertex, so a stride under 12 bytes is refused. A count of zero
    // still succeeds.
    return *base != nullptr && *stride >= 3 * sizeof(float);
}

}  // namespace

COL_st_CollisionMesh* COL_fn_pstNewCollisionMesh() {
    auto* mesh = static_cast<COL_st_CollisionMesh*>(MEM_fn_pvAlloc(sizeof(COL_st_CollisionMesh)));
    // Must precede the reset, which frees every non-null array pointer it finds and would
    // otherwise act on uninitialised memory.
    std::memset(static_cast<void*>(mesh), 0, sizeof(*mesh));
    COL_fn_vResetCollisionMesh(mesh);
    return mesh;
}

void COL_fn_vFreeCollisionMesh(COL_st_CollisionMesh* mesh) {
    if (!mesh) return;
    // Reset releases the arrays and the table's contents but always leaves a table header
    // allocated, so the header is freed separately below. The reference count is not consulted.
    COL_fn_vResetCollisionMesh(mesh);
    if (mesh->m_pstMaterials) {
        BAS_fn_vFreeArray(mesh->m_pstMaterials);
        MEM_fn_vFree(mesh->m_pstMaterials);
    }
    MEM_fn_vFree(mesh);
}

void COL_fn_vResetCollisionMesh(COL_st_CollisionMesh* mesh) {
    mesh->m_uwReferenceCount = 0;
    mesh->m_ucByteB = 0;
    mesh->m_ucByteC = 0xFF;
    mesh->m_uwVertexCount = mesh->m_uwTriangleCount = 0;
    mesh->m_ucFlagA = mesh->m_ucFlagB = 0;
    // The arrays are the mesh's own: a reset of a loaded mesh frees them
    // rather than losing them.
    colmFree(reinterpret_cast<void*&>(mesh->m_pfVertices));
    colmFree(mesh->m_pvTriangles);
    colmFree(reinterpret_cast<void*&>(mesh->m_pfNormals));
    // An existing header is reused after its contents are freed; only a mesh without one allocates
    // it.
    if (mesh->m_pstMaterials) {
        BAS_fn_vFreeArray(mesh->m_pstMaterials);
    } else {
        mesh->m_pstMaterials =
            static_cast<BAS_st_Array<COL_st_MeshMaterial>*>(MEM_fn_pvAlloc(sizeof(BAS_st_Array<COL_st_MeshMaterial>)));
    }
    BAS_fn_vInitArray(mesh->m_pstMaterials);
    // The triangle list is only detached here, not freed.
    mesh->m_poTriList = nullptr;
    mesh->m_pvLoaderData = nullptr;
    mesh->m_ullMembership = 0;
    // After a reset the mesh belongs to no group but collides with all: any non-zero bits pass the
    // collision test and fail the membership test.
    mesh->m_ullCollision = ~uint64_t{0};
    mesh->m_ucStripped = 0;
}

void COL_fn_vStripCookedMesh(COL_st_CollisionMesh* mesh) {
    // A second pass would read the 16-bit indices as full triangle records.
    if (mesh->m_ucStripped) return;
    const uint32_t n = mesh->m_pvTriangles ? mesh->m_uwTriangleCount : 0;
    uint16_t* materials = nullptr;
    if (n) {
        // The indices are copied out before the records holding them are freed. m_uwTriangleCount
        // stays unchanged and remains the bound for the new array.
        materials = static_cast<uint16_t*>(MEM_fn_pvAlloc(n * sizeof(uint16_t)));
        const auto* t = static_cast<const COL_st_MeshTriangle*>(mesh->m_pvTriangles);
        for (uint32_t i = 0; i < n; ++i) materials[i] = t[i].m_uwMaterial;
    }
    colmFree(mesh->m_pvTriangles);
    colmFree(reinterpret_cast<void*&>(mesh->m_pfNormals));
    colmFree(reinterpret_cast<void*&>(mesh->m_pfVertices));
    mesh->m_pvTriangles = materials;
    mesh->m_ucStripped = 1;
}

void COL_fn_vGetCollisionMeshBox(const COL_st_CollisionMesh* mesh, GEO_st_Box* out) {
    out->stMin = {colmFarAway, colmFarAway, colmFarAway};
    out->stMax = {-colmFarAway, -colmFarAway, -colmFarAway};
    const uint8_t* base = nullptr;
    uint32_t count = 0, stride = 0;
    // Once stripped, the mesh has no vertices of its own, so this is then the only source for the
    // box.
    if (colmLayerVertices(mesh->m_poTriList, &base, &count, &stride)) {
        for (uint32_t i = 0; i < count; ++i) {
            float v[3];
            // Vertices may be interleaved with other data, so the step is the stride: with a
            // stride of 16, vertex 2 starts at byte 32.
            std::memcpy(v, base + size_t(i) * stride, sizeof(v));
            colmExtend(out, v[0], v[1], v[2]);
        }
    } else if (mesh->m_pfVertices) {
        const float* v = mesh->m_pfVertices;
        // The mesh's own vertices are tightly packed, so vertex 2 is floats 6, 7 and 8.
        for (uint32_t i = 0; i < mesh->m_uwVertexCount; ++i) colmExtend(out, v[3 * i], v[3 * i + 1], v[3 * i + 2]);
    }
}

// ---- Materials --------------------------------------------------------------------------------------------
uint16_t COL_fn_uwGetTriangleMaterialIndex(const COL_st_CollisionMesh* mesh, uint32_t triangle) {
    if (!mesh->m_ucStripped || !mesh->m_pvTriangles || triangle >= mesh->m_uwTriangleCount) return COL_k_NoMaterialValue;
    return static_cast<const uint16_t*>(mesh->m_pvTriangles)[triangle];
}

const COL_st_MeshMaterial* COL_fn_pGetMaterialEntry(const COL_st_CollisionMesh* mesh, uint32_t material) {
    const BAS_st_Array<COL_st_MeshMaterial>* table = mesh->m_pstMaterials;
    // The clamp to the last entry presumes one: an empty table has no entry.
    if (!table || table->m_ulCount == 0) return nullptr;
    // With 3 entries, material 9 yields entry 2.
    if (material >= table->m_ulCount) material = table->m_ulCount - 1;
    return BAS_fn_pGetElement(table, material);
}

const COL_st_MeshMaterial* COL_fn_pGetTriangleMaterial(const COL_st_CollisionMesh* mesh, uint32_t triangle) {
    // Repeats the index getter's checks so that its COL_k_NoMaterialValue result is never taken
    // for a real index and clamped to the last entry.
    if (!mesh->m_ucStripped || !mesh->m_pvTriangles || triangle >= mesh->m_uwTriangleCount) return nullptr;
    return COL_fn_pGetMaterialEntry(mesh, COL_fn_uwGetTriangleMaterialIndex(mesh, triangle));
}

uint16_t COL_fn_uwGetTriangleMaterialValue(const COL_st_CollisionMesh* mesh, uint32_t triangle, uint32_t value) {
    const COL_st_MeshMaterial* m = COL_fn_pGetTriangleMaterial(mesh, triangle);
    // Value slots run from 0 to 7, and a larger request such as 12 reads slot 7.
    return m ? m->m_auwValues[value > 7 ? 7 : value] : COL_k_NoMaterialValue;
}

// Counterpart for meshes not yet stripped: it reads the index from the full triangle record and
// returns only value slot 0.
uint16_t COL_fn_uwGetRawTriangleMaterialValue(const COL_st_CollisionMesh* mesh, uint32_t triangle) {
    if (mesh->m_ucStripped || !mesh->m_pvTriangles || triangle >= mesh->m_uwTriangleCount) return COL_k_NoMaterialValue;
    const auto* t = static_cast<const COL_st_MeshTriangle*>(mesh->m_pvTriangles);
    const COL_st_MeshMaterial* m = COL_fn_pGetMaterialEntry(mesh, t[triangle].m_uwMaterial);
    return m ? m->m_auwValues[0] : COL_k_NoMaterialValue;
}

PRM_st_Record* COL_fn_pGetTriangleParameters(const COL_st_CollisionMesh* mesh, uint32_t triangle, uint32_t value) {
    const COL_st_MeshMaterial* m = COL_fn_pGetTriangleMaterial(mesh, triangle);
    if (!m) return nullptr;
    return PHY_g_stWorldServices.m_pfnParameterRecord(m->m_auwValues[value > 7 ? 7 : value]);
}

// ---- Masks ------------------------------------------------------------------------------------------------
namespace {
// The high word is widened before the shift, since shifting a 32-bit value by 32 is undefined. Low
// 1 and high 2 give 0x200000001.
uint64_t colmJoin(uint32_t low, uint32_t high) { return uint64_t{low} | (uint64_t{high} << 32); }
}  // namespace

void COL_fn_vSetMembershipMask(COL_st_CollisionMesh* mesh, uint32_t low, uint32_t high) {
    mesh->m_ullMembership = colmJoin(low, high);
}
void COL_fn_vSetCollisionMask(COL_st_CollisionMesh* mesh, uint32_t low, uint32_t high) {
    mesh->m_ullCollision = colmJoin(low, high);
}
// Clears the bits in mask, then ORs in value: membership 0x0F with mask 0x03 and value 0x02
// becomes 0x0E. Value is not limited by mask, so its bits outside mask are set too.
void COL_fn_vSetMembershipBits(COL_st_CollisionMesh* mesh, uint64_t value, uint64_t mask) {
    mesh->m_ullMembership = value | (mesh->m_ullMembership & ~mask);
}
void COL_fn_vSetCollisionBits(COL_st_CollisionMesh* mesh, uint64_t value, uint64_t mask) {
    mesh->m_ullCollision = value | (mesh->m_ullCollision & ~mask);
}
void COL_fn_vGetMembershipMask(const COL_st_CollisionMesh* mesh, uint32_t* low, uint32_t* high) {
    *low = static_cast<uint32_t>(mesh->m_ullMembership);
    *high = static_cast<uint32_t>(mesh->m_ullMembership >> 32);
}
void COL_fn_vGetCollisionMask(const COL_st_CollisionMesh* mesh, uint32_t* low, uint32_t* high) {
    *low = static_cast<uint32_t>(mesh->m_ullCollision);
    *high = static_cast<uint32_t>(mesh->m_ullCollision >> 32);
}
// One shared bit is enough to pass, and zero bits never pass.
bool COL_fn_bTestMembership(const COL_st_CollisionMesh* mesh, uint64_t bits) { return (mesh->m_ullMembership & bits) != 0; }
bool COL_fn_bTestCollision(const COL_st_CollisionMesh* mesh, uint64_t bits) { return (mesh->m_ullCollision & bits) != 0; }

void COL_fn_vRelocateCollisionMesh(COL_st_CollisionMesh* mesh) {
    if (!MEM_fn_bBeginRelocation(mesh)) return;
    MEM_fn_vRelocate(mesh->m_pfVertices);
    MEM_fn_vRelocate(mesh->m_pvTriangles);
    MEM_fn_vRelocate(mesh->m_pfNormals);
    MEM_fn_vRelocate(mesh->m_pstMaterials);
    // The table pointer is relocated first, because the array's own relocation is reached through
    // it.
    if (mesh->m_pstMaterials) BAS_fn_vRelocateArray(mesh->m_pstMaterials);
    MEM_fn_vRelocate(mesh->m_poTriList);
}
