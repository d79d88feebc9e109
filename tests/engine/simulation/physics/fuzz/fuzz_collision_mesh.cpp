// Collision-mesh records on any bytes, through the loader: a mesh that is
// read names only vertices it has, and is freed.
#include <cstdlib>
#include <vector>

#include "engine/simulation/physics/detail/COL_CollisionRecords.h"
#include "tests/kit/BigfileKit.h"
#include "tests/kit/FuzzKit.h"
#include "tests/engine/simulation/physics/fuzz/PhysicsFuzzKit.h"
#include "tools/physics_writers/PhysicsWriters.h"

namespace {
constexpr uint32_t fcmKey = 0x100;
}  // namespace

std::vector<std::vector<uint8_t>> KolmFuzzSeeds() {
    colwrite::Mesh blocked = colwrite::squareMesh();
    blocked.flags = 0x0E;
    blocked.blockA = 2;
    blocked.blockZ = 3;
    colwrite::Mesh empty;
    empty.parameters.clear();
    std::vector<std::vector<uint8_t>> seeds;
    for (const colwrite::Mesh& m : {colwrite::squareMesh(), blocked, empty})
        seeds.push_back(colwrite::entryData({fcmKey}, colwrite::meshBody(m)));
    return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The bigfile holds the mesh alone: a key its data names is either
    // absent or the mesh itself, so no request outlives the run.
    static const int32_t entry = physfuzzkit::openLoaderEntry(
        "colmesh", COL_k_CollisionMeshType, COL_fn_pLoadCollisionMesh,
        {colwrite::meshEntry(fcmKey, colwrite::squareMesh())}, fcmKey);
    if (entry < 0) return 0;
    auto* mesh = static_cast<COL_st_CollisionMesh*>(
        bigfilekit::loadHandedOver(COL_fn_pLoadCollisionMesh, entry, data, size));
    if (!mesh) return 0;
    const auto* t = static_cast<const COL_st_MeshTriangle*>(mesh->m_pvTriangles);
    for (uint32_t i = 0; i < mesh->m_uwTriangleCount; ++i)
        for (uint16_t v : t[i].m_auwVertices)
            if (v >= mesh->m_uwVertexCount) std::abort();
    if (mesh->m_poTriList) std::abort();
    LOA_fn_bForgetAddress(mesh, BIG_g_pstReader);
    COL_fn_vFreeCollisionMesh(mesh);
    return 0;
}
