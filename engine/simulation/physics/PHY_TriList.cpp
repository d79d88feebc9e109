// Triangle lists: the 3181 reader and loader, meshes from cooked streams,
// the single-material rule and the material-index cache.
#include "engine/simulation/physics/detail/PHY_TriList.h"

#include <cstdlib>
#include <cstring>

#include "engine/foundation/debug/DBG.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/base/ByteStream.h"
#include "engine/foundation/bigfile/BIG.h"
#include "engine/simulation/physics/detail/PHY_MeshEdges.h"
#include "engine/simulation/physics/detail/PHY_MeshQueries.h"
#include "engine/simulation/physics/detail/PHY_Scene.h"

// These switches choose which tests PHY_fn_bTriListSingleMaterial runs. With both off, every list
// counts as single-material.
bool PHY_g_bTriListTestMaterialList = true;
bool PHY_g_bTriListTestTriangles = true;

namespace {

// Indexed by material id. 0xFFFF marks an id not yet looked up; the zeros that statics start with
// would read as real indexes, so the array must be filled before its first use.
uint16_t s_auwTriMaterialCache[PHY_k_MaterialCacheSize];
bool s_bTriCacheFilled;
uint32_t s_ulTriComputations;

// Returns false so that a caller can log and leave in one statement; the reader uses the comma
// operator to turn that into a null pointer.
bool TriFail(const char* what) {
    DBG_fn_vError("PHY: triangle list refused: %s\n", what);
    return false;
}

// Testing the offset first keeps body - offset from wrapping. With body 100 and offset 96, 4 bytes
// fit and 12 do not; offset 100 with 0 bytes is accepted.
bool TriFits(uint32_t offset, uint64_t bytes, uint32_t body) {
    return offset <= body && bytes <= static_cast<uint64_t>(body - offset);
}

// The world's physics materials in table order.
uint16_t TriWorldMaterials(PHY_st_WorldMaterial* const** list) {
    *list = nullptr;
    return PHY_g_stWorldServices.m_pfnWorldMaterials(list);
}

// The enabled parameter record of an id, or null.
const PHY_st_WorldMaterial* TriEnabledRecord(uint16_t id) {
    PHY_st_WorldMaterial* const* list;
    const uint16_t n = TriWorldMaterials(&list);
    // The first record with the id decides: if it is disabled the answer is null, even when a
    // later record repeats the id.
    for (uint16_t i = 0; list && i < n; ++i)
        if (list[i] && list[i]->m_uwId == id) return list[i]->m_ucDisabled ? nullptr : list[i];
    return nullptr;
}

// Gives the 1-based place of the id among enabled materials, 0 being the default material. With 7
// enabled, 9 disabled and 4 enabled, id 4 gives 2. An absent id gives 3, one past the last, so
// callers check TriEnabledRecord first.
uint16_t TriComputeIndex(uint16_t id) {
    ++s_ulTriComputations;
    PHY_st_WorldMaterial* const* list;
    const uint16_t n = TriWorldMaterials(&list);
    uint16_t enabled = 0;
    for (uint16_t i = 0; list && i < n; ++i) {
        if (!list[i] || list[i]->m_ucDisabled) continue;
        if (list[i]->m_uwId == id) return static_cast<uint16_t>(1 + enabled);
        ++enabled;
    }
    return static_cast<uint16_t>(1 + enabled);
}

uint16_t TriMaterialOfSlot(const PHY_st_TriListRecord* r, uint16_t slot) {
    return slot < r->m_ulMaterialCount ? r->m_puwMaterialIds[slot] : 0;
}

}  // namespace

// ---- The reader -----------------------------------------------------------------------------------------------
PHY_st_TriListRecord* PHY_fn_pReadTriListRecord(const LOA_cl_Record& roRecord) {
    ByteReader r = roRecord.data();
    if (!roRecord.ok() || !r.has(PHY_k_TriListHeaderSize)) return TriFail("the record is cut short"), nullptr;
    // Every offset in the header counts from this point.
    const uint8_t* body = r.cursor();
    const uint32_t bodySize = static_cast<uint32_t>(r.remaining());
    ByteReader h(body, bodySize);
    const uint32_t cookedOffset = h.u32();
    const uint16_t vertexCount = h.u16();
    const uint16_t triangleCount = h.u16();
    const uint8_t convex = h.u8();
    const uint8_t doubleSided = h.u8();
    h.skip(2);
    const uint32_t vertexOffset = h.u32();
    const uint32_t triangleOffset = h.u32();
    const uint32_t cookedSize = h.u32();
    const uint32_t listOffset = h.u32();
    if (convex > 1) return TriFail("the convex byte is neither 0 nor 1"), nullptr;
    if (!TriFits(vertexOffset, uint64_t{vertexCount} * 12, bodySize)) return TriFail("vertices outside the record"), nullptr;
    if (!TriFits(triangleOffset, uint64_t{triangleCount} * 8, bodySize))
        return TriFail("triangles outside the record"), nullptr;
    if (!TriFits(cookedOffset, cookedSize, bodySize)) return TriFail("cooked data outside the record"), nullptr;
    if (!TriFits(listOffset, PHY_k_TriListMaterialListSize, bodySize))
        return TriFail("material list outside the record"), nullptr;
    ByteReader l(body + listOffset, PHY_k_TriListMaterialListSize);
    const uint32_t entriesOffset = l.u32();
    l.skip(4);
    const uint32_t materialCount = l.u32();
    // materialCount is a full 32-bit value from the data, so the product is formed in 64 bits; in
    // 32 bits it could wrap and pass the test.
    if (!TriFits(entriesOffset, uint64_t{materialCount} * PHY_k_TriListEntrySize, bodySize))
        return TriFail("material entries outside the record"), nullptr;
    // Each triangle names a material slot, so triangles need at least one entry. A list without
    // triangles may have none.
    if (triangleCount && !materialCount) return TriFail("triangles without materials"), nullptr;

    // A triangle takes four 16-bit values, three vertex indexes and a material slot, hence the 8
    // bytes here and the stride of 4 in the code below.
    ByteReader t(body + triangleOffset, size_t{triangleCount} * 8);
    // Checking every triangle before the allocation means a refusal has nothing to free, and the
    // mesh builder can index vertices without further tests.
    for (uint32_t i = 0; i < triangleCount; ++i) {
        const uint16_t a = t.u16(), b = t.u16(), c = t.u16(), m = t.u16();
        if (a >= vertexCount || b >= vertexCount || c >= vertexCount)
            return TriFail("a vertex index past the vertices"), nullptr;
        if (m >= materialCount) return TriFail("a material slot past the material list"), nullptr;
    }

    // Header, vertices, triangles and material ids share one block, so a single free releases them
    // all. Three vertices, one triangle and one material add 36 + 8 + 2 = 46 bytes to the header.
    // Floats come before the 16-bit arrays, which keeps both aligned.
    const size_t bytes = sizeof(PHY_st_TriListRecord) + size_t{vertexCount} * 12 + size_t{triangleCount} * 8 +
                         size_t{materialCount} * 2;
    if (bytes > 0x7FFFFFFF) return TriFail("the record is too large"), nullptr;
    auto* rec = static_cast<PHY_st_TriListRecord*>(MEM_fn_pvAlloc(static_cast<uint32_t>(bytes)));
    std::memset(static_cast<void*>(rec), 0, bytes);
    rec->m_uwVertexCount = vertexCount;
    rec->m_uwTriangleCount = triangleCount;
    rec->m_ucConvex = convex;
    rec->m_ucDoubleSided = doubleSided;
    rec->m_pfVertices = reinterpret_cast<float*>(rec + 1);
    rec->m_puwTriangles = reinterpret_cast<uint16_t*>(rec->m_pfVertices + size_t{vertexCount} * 3);
    rec->m_puwMaterialIds = rec->m_puwTriangles + size_t{triangleCount} * 4;
    rec->m_ulMaterialCount = materialCount;
    ByteReader v(body + vertexOffset, size_t{vertexCount} * 12);
    for (size_t i = 0; i < size_t{vertexCount} * 3; ++i) rec->m_pfVertices[i] = v.f32();
    // The validation pass left this reader at the end, so it is rewound to copy the same
    // triangles.
    t.seek(0);
    for (size_t i = 0; i < size_t{triangleCount} * 4; ++i) rec->m_puwTriangles[i] = t.u16();
    for (uint32_t i = 0; i < materialCount; ++i) {
        ByteReader e(body + entriesOffset + i * PHY_k_TriListEntrySize, PHY_k_TriListEntrySize);
        rec->m_puwMaterialIds[i] = e.u16();
    }
    // The cooked bytes are not copied. This pointer is good as long as the record's buffer is, and
    // PHY_fn_pLoadTriList clears it once the mesh exists.
    rec->m_pucCooked = cookedSize ? body + cookedOffset : nullptr;
    rec->m_ulCookedSize = cookedSize;
    return rec;
}

// ---- Materials ------------------------------------------------------------------------------------------------
void PHY_fn_vClearMaterialIndexCache() {
    for (uint16_t& e : s_auwTriMaterialCache) e = 0xFFFF;
    s_bTriCacheFilled = true;
}

uint32_t PHY_fn_ulMaterialIndexComputations() { return s_ulTriComputations; }

uint16_t PHY_fn_usMaterialIndexOfId(uint16_t id) {
    if (!s_bTriCacheFilled) PHY_fn_vClearMaterialIndexCache();
    // Ids past the cache are computed again on every call.
    if (id >= PHY_k_MaterialCacheSize) return TriComputeIndex(id);
    // The answer stays until PHY_fn_vClearMaterialIndexCache runs, so a change to the material
    // table or to a disabled flag needs that call to take effect.
    if (s_auwTriMaterialCache[id] == 0xFFFF) s_auwTriMaterialCache[id] = TriComputeIndex(id);
    return s_auwTriMaterialCache[id];
}

// Compares material ids and not slots, so two slots with the same id still count as one material.
// A null or empty list counts as single.
bool PHY_fn_bTriListSingleMaterial(const PHY_st_TriListRecord* r) {
    if (!r || !r->m_ulMaterialCount) return true;
    const uint16_t first = r->m_puwMaterialIds[0];
    if (PHY_g_bTriListTestMaterialList)
        for (uint32_t i = 1; i < r->m_ulMaterialCount; ++i)
            if (r->m_puwMaterialIds[i] != first) return false;
    if (PHY_g_bTriListTestTriangles && r->m_uwTriangleCount) {
        // Element 3 is the material slot of triangle 0; triangle i keeps its slot at 4 * i + 3.
        const uint16_t t0 = TriMaterialOfSlot(r, r->m_puwTriangles[3]);
        for (uint32_t i = 1; i < r->m_uwTriangleCount; ++i)
            if (TriMaterialOfSlot(r, r->m_puwTriangles[4 * i + 3]) != t0) return false;
    }
    return true;
}

uint16_t PHY_fn_usTriListMaterial(const PHY_st_TriListRecord* r) {
    if (!r || !r->m_ulMaterialCount || !PHY_fn_bTriListSingleMaterial(r)) return 0;
    // The id comes from the first triangle when there is one, since with the list test switched
    // off the first list entry may belong to no triangle.
    const uint16_t id = r->m_uwTriangleCount ? TriMaterialOfSlot(r, r->m_puwTriangles[3]) : r->m_puwMaterialIds[0];
    uint16_t index = TriEnabledRecord(id) ? PHY_fn_usMaterialIndexOfId(id) : 0;
    // The layer's count includes the default material at index 0, so the
    // last created material's index is the count minus 1 and stays.
    NxScene* scene = PHY_g_pstScene ? PHY_g_pstScene->m_poScene : nullptr;
    const NxU32 count = scene ? scene->getNbMaterials() : 0;
    // With 4 materials in the scene, indexes 0 to 3 are kept. Without a scene the count is 0, so
    // the answer is the default material.
    if (index >= count) index = 0;
    return index;
}

// ---- Mesh data ----------------------------------------------------------------------------------------------------
void PHY_fn_vBuildTriMeshData(const PHY_st_TriListRecord* r, PHY_st_TriMeshData* out) {
    *out = PHY_st_TriMeshData{};
    // A lone non-convex triangle is split in two by a new vertex n halfway along the edge from c
    // to a. Triangles (a, b, n) and (b, c, n) cover the same area with the same winding. With a =
    // (0,0,0) and c = (2,0,0), n is (1,0,0).
    const bool one = r->m_uwTriangleCount == 1 && !r->m_ucConvex;
    out->m_ulVertexCount = r->m_uwVertexCount + (one ? 1u : 0u);
    out->m_ulTriangleCount = one ? 2u : r->m_uwTriangleCount;
    // These buffers come from a stack allocator, so PHY_fn_vFreeTriMeshData pops them in reverse
    // order. The extra 4 bytes keep the size above zero for an empty list.
    out->m_pfPoints = static_cast<float*>(MEM_fn_pvStackPush(out->m_ulVertexCount * 12 + 4));
    out->m_pulIndexes = static_cast<uint32_t*>(MEM_fn_pvStackPush(out->m_ulTriangleCount * 12 + 4));
    std::memcpy(out->m_pfPoints, r->m_pfVertices, size_t{r->m_uwVertexCount} * 12);
    const uint16_t* t = r->m_puwTriangles;
    if (one) {
        const uint32_t a = t[0], b = t[1], c = t[2], n = r->m_uwVertexCount;
        for (int k = 0; k < 3; ++k)
            out->m_pfPoints[3 * n + k] = (r->m_pfVertices[3 * a + k] + r->m_pfVertices[3 * c + k]) * 0.5f;
        const uint32_t idx[6] = {a, b, n, b, c, n};
        std::memcpy(out->m_pulIndexes, idx, sizeof(idx));
    } else {
        for (uint32_t i = 0; i < r->m_uwTriangleCount; ++i)
            for (int k = 0; k < 3; ++k) out->m_pulIndexes[3 * i + k] = t[4 * i + k];
    }
    // A null m_puwMaterials tells the user of this data that there are no per-triangle materials.
    if (r->m_ucConvex || PHY_fn_bTriListSingleMaterial(r)) return;
    out->m_puwMaterials = static_cast<uint16_t*>(MEM_fn_pvStackPush(out->m_ulTriangleCount * 2 + 4));
    uint16_t lastId = 0, lastIndex = 0;
    // lastId starts at 0, which can also be a real id, so a separate flag says whether anything
    // has been looked up.
    bool known = false;
    for (uint32_t i = 0; i < r->m_uwTriangleCount; ++i) {
        const uint16_t id = TriMaterialOfSlot(r, t[4 * i + 3]);
        // Consecutive triangles of one id reuse the lookup.
        if (!known || id != lastId) {
            lastId = id;
            lastIndex = TriEnabledRecord(id) ? PHY_fn_usMaterialIndexOfId(id) : 0;
            known = true;
        }
        out->m_puwMaterials[i] = lastIndex;
    }
    if (one) out->m_puwMaterials[1] = out->m_puwMaterials[0];
}

// Pops in the reverse order of the pushes and skips buffers that were not made. The reset lets a
// second call on the same data do nothing.
void PHY_fn_vFreeTriMeshData(PHY_st_TriMeshData* d) {
    if (d->m_puwMaterials) MEM_fn_ulStackPop(d->m_puwMaterials);
    if (d->m_pulIndexes) MEM_fn_ulStackPop(d->m_pulIndexes);
    if (d->m_pfPoints) MEM_fn_ulStackPop(d->m_pfPoints);
    *d = PHY_st_TriMeshData{};
}

// ---- Lists ----------------------------------------------------------------------------------------------------------
PHY_cl_TriList* PHY_fn_pCreateTriList(int32_t, PHY_st_TriListRecord* r) {
    auto* list = static_cast<PHY_cl_TriList*>(MEM_fn_pvAlloc(sizeof(PHY_cl_TriList)));
    std::memset(static_cast<void*>(list), 0, sizeof(*list));
    // A null record still yields a list, zeroed and without a shape.
    if (!r) return list;
    list->pst_Record = r;
    list->uc_Kind = r->m_ucConvex ? 1 : 0;
    PHY_st_TriMeshData data;
    // Just the two counts are kept from this data; the collision mesh itself is created from the
    // cooked stream.
    PHY_fn_vBuildTriMeshData(r, &data);
    list->ul_IndexCount = data.m_ulTriangleCount * 3;
    list->ul_VertexCount = data.m_ulVertexCount;
    NxPhysicsSDK* sdk = PHY_g_poPhysicsSDK;
    if (sdk && r->m_pucCooked) {
        PHY_cl_KolmReadStream stream(r->m_pucCooked, r->m_ulCookedSize);
        if (r->m_ucConvex) {
            if (NxConvexMesh* mesh = sdk->createConvexMesh(stream)) {
                auto* desc = new NxConvexShapeDesc();
                desc->meshData = mesh;
                desc->meshFlags = 0;
                list->po_ShapeDesc = desc;
            }
        } else if (NxTriangleMesh* mesh = sdk->createTriangleMesh(stream)) {
            auto* desc = new NxTriangleMeshShapeDesc();
            desc->meshData = mesh;
            desc->meshFlags = 0;
            list->po_ShapeDesc = desc;
            // Edges are built for triangle meshes; a convex list keeps a null pointer here.
            list->pst_Edges = PHY_fn_pstBuildMeshEdgesOfMesh(mesh);
        }
        // A refused mesh does not fail the load: the list is returned with a null po_ShapeDesc,
        // which users must check. Without an SDK or cooked data the same happens silently.
        if (!list->po_ShapeDesc) DBG_fn_vError("PHY: the cooked mesh of a triangle list was refused\n");
    }
    PHY_fn_vFreeTriMeshData(&data);
    return list;
}

void PHY_fn_vRegisterTriList(PHY_cl_TriList*) {}

void* PHY_fn_pLoadTriList(int32_t entry, const LOA_st_LoadContext&) {
    // The record's cooked data points into the reader's buffer: a view.
    PHY_st_TriListRecord* record =
        PHY_fn_pReadTriListRecord(LOA_fn_oOpenRecord(entry, PHY_k_TriListType, "PHY: triangle list", LOA_k_RecordView));
    if (!record) return nullptr;
    PHY_cl_TriList* list = PHY_fn_pCreateTriList(entry, record);
    record->m_poTriList = list;
    // The entry's data is the reader's until its next read.
    record->m_pucCooked = nullptr;
    record->m_ulCookedSize = 0;
    PHY_fn_vRegisterTriList(list);
    return list;
}

void PHY_fn_vReleaseTriList(PHY_cl_TriList* list, PHY_st_TriListRecord* record) {
    if (!list) return;
    if (!record) record = list->pst_Record;
    PHY_st_Scene* s = PHY_g_pstScene;
    // A running simulation step may still use the mesh, so its results are collected first,
    // waiting if necessary, and the pending mark is cleared.
    if (s && s->m_ucFetchPending && s->m_poScene) {
        s->m_poScene->fetchResults(NX_RIGID_BODY_FINISHED, true, nullptr);
        s->m_ucFetchPending = 0;
    }
    if (list->pv_TriangleData) std::free(list->pv_TriangleData);
    if (list->pv_VertexData) std::free(list->pv_VertexData);
    PHY_fn_vFreeMeshEdges(list->pst_Edges);
    if (NxShapeDesc* desc = list->po_ShapeDesc) {
        if (PHY_g_poPhysicsSDK) {
            // uc_Kind decides the cast, so it must match the descriptor type PHY_fn_pCreateTriList
            // made: 1 for convex, 0 for a triangle mesh.
            if (list->uc_Kind == 1) {
                if (auto* c = static_cast<NxConvexShapeDesc*>(desc); c->meshData)
                    PHY_g_poPhysicsSDK->releaseConvexMesh(*c->meshData);
            } else if (auto* t = static_cast<NxTriangleMeshShapeDesc*>(desc); t->meshData) {
                PHY_g_poPhysicsSDK->releaseTriangleMesh(*t->meshData);
            }
        }
        delete desc;
    }
    // The loader must forget the address before the memory is returned, or a later request could
    // be given a freed list.
    if (BIG_g_pstReader) LOA_fn_bForgetAddress(list, BIG_g_pstReader);
    if (record) MEM_fn_vFree(record);
    MEM_fn_vFree(list);
}
