// Merged geometries of dissolved static groups wait for the end of the draw;
// a heap compaction in between moves them, their meshes and the queue.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/GraphicDRiVer/GRO/mesh/GRO_Mesh.h"
#include "engine/GraphicDRiVer/GRO/static/GRO_StaticGroup.h"
#include "engine/MEMory/MEM.h"
#include "engine/MEMory/MEM_Testing.h"
#include "tests/kit/CompactionKit.h"

namespace {

void sgrel_vRelocateAll(uint32_t) { GRO_fn_vRelocateGeometryReleases(); }

// A dissolved group leaves its geometry in the queue; the group itself is
// freed at once, as a released set does.
void sgrel_vQueueGeometry(float fMaxX, GRO_cl_Mesh* pstMesh) {
    auto* geometry = static_cast<GRO_st_MergedGeometry*>(MEM_fn_pvAlloc(sizeof(GRO_st_MergedGeometry)));
    std::memset(static_cast<void*>(geometry), 0, sizeof *geometry);
    geometry->m_ulMemberCount = 2;
    geometry->m_stBox.stMax.x = fMaxX;
    geometry->m_pstMesh = pstMesh;
    auto* group = static_cast<GRO_st_StaticGroup*>(MEM_fn_pvAlloc(sizeof(GRO_st_StaticGroup)));
    std::memset(static_cast<void*>(group), 0, sizeof *group);
    group->m_pstMergedGeometry = geometry;
    GRO_fn_vDissolveStaticGroup(group);
    MEM_fn_vFree(group);
}

bool sgrel_bCompactAndCheck() {
    void* hole = compactionkit::takeCompactionHole();
    GRO_cl_Mesh* mesh = GRO_fn_pstCreateMesh(3);
    GRO_fn_vAddMeshRef(mesh);
    mesh->m_uwVertexCount = 12;
    sgrel_vQueueGeometry(5.0f, mesh);
    sgrel_vQueueGeometry(7.0f, nullptr);   // members whose model had no mesh
    KIT_CHECK(GRO_fn_ulPendingGeometryReleases() == 2);
    const uintptr_t before = reinterpret_cast<uintptr_t>(mesh);

    compactionkit::compactThroughHole(hole, sgrel_vRelocateAll);
    MEM_g_stServices = {};
    KIT_CHECK(GRO_fn_ulPendingGeometryReleases() == 2);
    char message[256];
    KIT_CHECK(MEM_fn_bCheckHeap(message, sizeof message), message);
    // Everything moved down; a block over the old places, filled with junk,
    // turns any pointer left behind into a wild one that the flush follows.
    void* filler = MEM_fn_pvAlloc(2 * compactionkit::kCompactionHoleSize);
    KIT_CHECK(reinterpret_cast<uintptr_t>(filler) < before && before < reinterpret_cast<uintptr_t>(filler) +
                                                                        2 * compactionkit::kCompactionHoleSize,
              "the filler covers the mesh's old place");
    std::memset(filler, 0xA5, 2 * compactionkit::kCompactionHoleSize);
    GRO_fn_vFlushGeometryReleases();
    KIT_CHECK(GRO_fn_ulPendingGeometryReleases() == 0);
    MEM_fn_vFree(filler);
    KIT_CHECK(MEM_fn_bCheckHeap(message, sizeof message), message);
    return compactionkit::checksHeld();
}

TEST(StaticGroupReleases, QueuedGeometriesFollowACompaction) { KIT_EXPECT_PASSES_IN_CHILD(sgrel_bCompactAndCheck); }

}  // namespace
