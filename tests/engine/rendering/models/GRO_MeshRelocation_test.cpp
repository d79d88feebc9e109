// The relocation steps of meshes, their LOD records, element names,
// triangle records and morph targets under a real heap compaction.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/rendering/driver/GDRV_DeviceResources.h"
#include "engine/rendering/driver/GDRV_Shading.h"
#include "engine/rendering/models/mesh/GRO_Mesh.h"
#include "engine/foundation/memory/MEM.h"
#include "tests/kit/CompactionKit.h"

namespace {

// Fills a two-element mesh with buffers, names, morph targets, level-of-detail arrays and
// triangles, compacts the heap through a hole, and reads marked values back through the moved
// pointers. The relocation callback is handed no mesh, so the builder, the callback and the checks
// share this pointer. It has to be set before the compaction starts, and the callback corrects it
// in place.
GRO_cl_Mesh* g_pstRelocMesh = nullptr;

// Order matters: the shared pointer is corrected first because the mesh step works through it, and
// the morph set's address is read from the mesh only after the mesh step has corrected it.
void reloc_vRelocateAll(uint32_t) {
    MEM_fn_vRelocate(g_pstRelocMesh);
    GRO_fn_vRelocateMesh(g_pstRelocMesh);
    // A second run of a step changes nothing.
    GRO_fn_vRelocateMesh(g_pstRelocMesh);
    GRO_fn_vRelocateMorphTargetSet(g_pstRelocMesh->m_pstMorphTargets);
}

bool reloc_bCompactAndCheck() {
    // Taken before the mesh and its parts are allocated, so that they have room to slide down when
    // the hole is given up.
    void* hole = compactionkit::takeCompactionHole();
    GRO_cl_Mesh* mesh = GRO_fn_pstCreateMesh(2);
    g_pstRelocMesh = mesh;
    GRO_fn_vAddMeshRef(mesh);
    // Buffers without a device: handles that hold no buffer, but blocks all the same.
    GRO_fn_vSetMeshVertexBuffer(mesh, GDRV_fn_pstCreateVertexBuffer(640, 2), 10);
    GRO_fn_vSetMeshIndexBuffer(mesh, GDRV_fn_poCreateIndexBuffer(30, 2));
    GRO_st_MorphTargetSet* morph = GRO_fn_pstCreateMorphTargetSet(2, 10);
    morph->m_astTargets[1].m_ulKey = 0xC0FFEE;
    GRO_fn_vSetMeshMorphTargets(mesh, morph);
    GRO_fn_vSetElementName(&mesh->element(0), GRO_fn_pstNewElementName("wing", 4));
    // Both elements share one name block, so two pointers have to follow a single move and still
    // be equal afterwards.
    GRO_fn_vSetElementName(&mesh->element(1), mesh->element(0).m_pstName);
    GRO_st_MeshLod* lod = GRO_fn_pstNewMeshLod();
    lod->m_ulStepCount = 3;
    lod->m_ucLevelCount = 2;
    lod->m_ucRangeCount = 2;
    lod->m_pstSteps = static_cast<GRO_st_LodStep*>(MEM_fn_pvAlloc(3 * sizeof(GRO_st_LodStep)));
    lod->m_pstLevels = static_cast<GRO_st_LodLevel*>(MEM_fn_pvAlloc(2 * sizeof(GRO_st_LodLevel)));
    lod->m_pstRanges = static_cast<GRO_st_LodRange*>(MEM_fn_pvAlloc(2 * sizeof(GRO_st_LodRange)));
    std::memset(lod->m_pstSteps, 0, 3 * sizeof(GRO_st_LodStep));
    // The mark sits in the last entry, so the check reads through the relocated array pointer at
    // its far end.
    lod->m_pstSteps[2].m_uwStartIndex = 77;
    lod->m_pstLevels[1] = {2, 55};
    std::memset(lod->m_pstRanges, 0, 2 * sizeof(GRO_st_LodRange));
    lod->m_pstRanges[1].m_ulLevel1 = 66;
    GRO_fn_vSetMeshLod(mesh, lod);
    mesh->m_stSurface.m_ulTriangleCount = 2;
    mesh->m_stSurface.m_pstTriangles = static_cast<GDRV_st_ScatterTriangle*>(MEM_fn_pvAlloc(2 * 136));
    std::memset(mesh->m_stSurface.m_pstTriangles, 0, 2 * 136);
    mesh->m_stSurface.m_pstTriangles[1].m_fValue = 4.5f;

    const uintptr_t before = reinterpret_cast<uintptr_t>(mesh);
    compactionkit::compactThroughHole(hole, reloc_vRelocateAll);
    // The local mesh still holds the address from before the move; only the shared pointer was
    // corrected.
    GRO_cl_Mesh* m = g_pstRelocMesh;
    KIT_CHECK(before - reinterpret_cast<uintptr_t>(m) >= compactionkit::kCompactionHoleSize, "the mesh moved");
    KIT_CHECK(m->m_ucElementCount == 2);
    KIT_CHECK(m->m_uwVertexCount == 10);
    KIT_CHECK(m->m_pstVertexBuffer && m->m_pstVertexBuffer->m_ulByteSize == 640);
    KIT_CHECK(m->m_pstIndexBuffer && m->m_pstIndexBuffer->m_ulByteSize == 60);
    KIT_CHECK(m->m_pstMorphTargets && m->m_pstMorphTargets->m_astTargets[1].m_ulKey == 0xC0FFEE);
    // Two targets of 10 vertices make 20 entries, which at 12 bytes each come to 240.
    KIT_CHECK(m->m_pstMorphTargets->m_pstBuffer && m->m_pstMorphTargets->m_pstBuffer->m_ulByteSize == 240);
    KIT_CHECK(m->element(0).m_pstName == m->element(1).m_pstName);
    KIT_CHECK(m->element(0).m_pstName && std::memcmp(m->element(0).m_pstName->m_acChars, "wing", 4) == 0);
    KIT_CHECK(m->m_pstLod && m->m_pstLod->m_pstSteps[2].m_uwStartIndex == 77);
    KIT_CHECK(m->m_pstLod->m_pstLevels[1].m_ulValue == 55);
    KIT_CHECK(m->m_pstLod->m_pstRanges[1].m_ulLevel1 == 66);
    KIT_CHECK(m->m_stSurface.m_pstTriangles && m->m_stSurface.m_pstTriangles[1].m_fValue == 4.5f);
    MEM_g_stServices = MEM_k_stDefaultServices;
    GRO_fn_vReleaseMesh(m);
    return compactionkit::checksHeld();
}

// A child process has its own globals, so the heap compacted here and the services set at the end
// do not reach other tests.
TEST(MeshRelocation, EverythingAMeshHoldsFollowsACompaction) { KIT_EXPECT_PASSES_IN_CHILD(reloc_bCompactAndCheck); }

}  // namespace
