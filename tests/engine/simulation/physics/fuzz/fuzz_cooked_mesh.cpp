// Mesh creation through the cooked stream over any bytes at the load
// cursor: a triangle mesh and then a convex mesh are made from the same
// entry; whatever is made is released, and the cursor never leaves it.
#include <cstdlib>
#include <vector>

#include "engine/foundation/debug/DBG.h"
#include "engine/foundation/bigfile/BIG.h"
#include "engine/simulation/physics/detail/PHY_ReadStream.h"
#include "engine/simulation/physics/detail/PHY_Scene.h"
#include "tests/kit/BigfileKit.h"
#include "tests/kit/FuzzKit.h"
#include "tools/physics_writers/PhysicsWriters.h"

std::vector<std::vector<uint8_t>> KolmFuzzSeeds() {
    physwrite::TriList hull;
    hull.vertices = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
    hull.convex = true;
    std::vector<uint8_t> both = physwrite::square().cooked;
    const std::vector<uint8_t> convex = physwrite::cook(hull);
    both.insert(both.end(), convex.begin(), convex.end());
    return {physwrite::square().cooked, both, physwrite::square(true).cooked};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static BIG_st_Reader s_reader{};
    static bool started = false;
    if (!started) {
        started = true;
        DBG_fn_vSetErrorsQuiet(true);
        PHY_fn_vCreateCommandQueue();
        BIG_g_pstReader = &s_reader;
    }
    if (!PHY_g_poPhysicsSDK) return 0;
    // The entry: no keys, then the bytes.
    std::vector<uint8_t> entry(4, 0);
    entry.insert(entry.end(), data, data + size);
    if (!BIG_fn_bSetCursors(&s_reader, entry.data(), static_cast<uint32_t>(entry.size()))) return 0;
    const uint8_t* end = s_reader.m_pucPayloadStart + s_reader.m_ulRemaining;
    if (NxTriangleMesh* mesh = PHY_fn_poCreateTriangleMeshAtCursor()) PHY_g_poPhysicsSDK->releaseTriangleMesh(*mesh);
    if (s_reader.m_pucDataCursor < s_reader.m_pucPayloadStart || s_reader.m_pucDataCursor > end) std::abort();
    if (NxConvexMesh* mesh = PHY_fn_poCreateConvexMeshAtCursor()) PHY_g_poPhysicsSDK->releaseConvexMesh(*mesh);
    if (s_reader.m_pucDataCursor < s_reader.m_pucPayloadStart || s_reader.m_pucDataCursor > end) std::abort();
    s_reader.m_pucDataCursor = s_reader.m_pucKeyCursor = s_reader.m_pucPayloadStart = nullptr;
    return 0;
}
