// Cooked-mesh creation on any bytes: triangle meshes, convex meshes and CCD
// skeletons read only through a bounded stream, with every count, index and
// the CRC checked. Meshes that load are queried and released.
#include <vector>

#include "platform/physx/detail/physx.h"
#include "platform/physx/physx_testing.h"
#include "tests/kit/FuzzKit.h"

namespace {

std::vector<uint8_t> Cooked(bool convex) {
    const float points[] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1, 1};
    const NxU32 triangles[] = {0, 1, 2, 0, 1, 3, 1, 2, 4};
    const NxU16 materials[] = {3, 4, 5};
    NxMemoryStream out;
    NxInitCooking();
    if (convex) {
        NxConvexMeshDesc desc;
        desc.numVertices = 5;
        desc.pointStrideBytes = 12;
        desc.points = points;
        desc.flags = NX_CF_COMPUTE_CONVEX;
        NxCookConvexMesh(desc, out);
    } else {
        NxTriangleMeshDesc desc;
        desc.numVertices = 5;
        desc.numTriangles = 3;
        desc.pointStrideBytes = 12;
        desc.triangleStrideBytes = 12;
        desc.points = points;
        desc.triangles = triangles;
        desc.materialIndices = materials;
        desc.materialIndexStride = 2;
        NxCookTriangleMesh(desc, out);
    }
    NxCloseCooking();
    return out.bytes();
}

}  // namespace

std::vector<std::vector<uint8_t>> KolmFuzzSeeds() { return {Cooked(false), Cooked(true)}; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    NxPhysicsSDK* sdk = NxCreatePhysicsSDK(NX_PHYSICS_SDK_VERSION);
    if (!sdk) return 0;
    // The same bytes as either kind; whatever loads must answer its arrays.
    NxBoundedReadStream triangles(data, size);
    if (NxTriangleMesh* mesh = sdk->createTriangleMesh(triangles)) {
        const NxU32 count = mesh->getCount(0, NX_ARRAY_TRIANGLES);
        const auto* indices = static_cast<const NxU32*>(mesh->getBase(0, NX_ARRAY_TRIANGLES));
        const NxU32 vertices = mesh->getCount(0, NX_ARRAY_VERTICES);
        for (NxU32 i = 0; i < count * 3; ++i)
            if (indices[i] >= vertices) __builtin_trap();
        mesh->getTriangleMaterial(count);
        sdk->releaseTriangleMesh(*mesh);
    }
    NxBoundedReadStream convex(data, size);
    if (NxConvexMesh* mesh = sdk->createConvexMesh(convex)) sdk->releaseConvexMesh(*mesh);
    sdk->release();
    physx_testing::ClearCallLog();
    physx_testing::ClearMessages();
    return 0;
}
