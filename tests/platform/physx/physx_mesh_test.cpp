// Cooking and cooked meshes: read-backs, back-to-back records, damaged data,
// and mesh shapes under rays, overlaps and the step.
#include <cstring>

#include "tests/platform/physx/PhysxKit.h"

namespace {

using physxkit::At;

// A 2 x 2 quad in z = 0 facing +z: triangles (0, 1, 2) and (0, 2, 3).
const float kQuadPoints[] = {0, 0, 0, 2, 0, 0, 2, 2, 0, 0, 2, 0};
// Each triangle runs counterclockwise seen from +z: for triangle 0, (2, 0, 0) x (2, 2, 0) = (0, 0,
// 4). Reversing an index order would turn that face to -z and break the single-sided rays. The
// floor in the last test uses these indices too, so its corners must keep the same order.
const NxU32 kQuadTriangles[] = {0, 1, 2, 0, 2, 3};
// One 16-bit entry per triangle, 5 for triangle 0 and 7 for triangle 1. The values differ so that
// a swapped or shifted lookup shows up.
const NxU16 kQuadMaterials[] = {5, 7};
// A cube of half size 1 from its corners and its centre (not on the hull).
const float kCubePoints[] = {-1, -1, -1, 1, -1, -1, -1, 1, -1, 1, 1, -1, -1, -1, 1,
                             1,  -1, 1,  -1, 1, 1,  1, 1, 1,  0, 0, 0};

class PhysxMesh : public physxkit::Fixture {
protected:
    void SetUp() override {
        // The base is set up first, and TearDown undoes the two steps in reverse. Cooking is
        // handed the address of the allocator, so it must be closed before the base is torn down.
        Fixture::SetUp();
        // A fatal failure here makes gtest skip the test body, so no test runs without cooking.
        // TearDown is still called.
        ASSERT_TRUE(NxInitCooking(&allocator));
    }
    void TearDown() override {
        NxCloseCooking();
        Fixture::TearDown();
    }
    // Appends one triangle record to the stream and returns the cooker's verdict. With
    // withMaterials false the material fields keep their defaults, and the loaded mesh then
    // answers 0xffff for its triangles.
    static bool CookQuad(NxStream& out, bool withMaterials = true) {
        NxTriangleMeshDesc desc;
        desc.numVertices = 4;
        desc.numTriangles = 2;
        // Both strides are 12 bytes: three floats to a point, three 32-bit indices to a triangle.
        desc.pointStrideBytes = 12;
        desc.triangleStrideBytes = 12;
        desc.points = kQuadPoints;
        desc.triangles = kQuadTriangles;
        if (withMaterials) {
            desc.materialIndices = kQuadMaterials;
            desc.materialIndexStride = 2;
        }
        return NxCookTriangleMesh(desc, out);
    }
    // Hands over points alone; NX_CF_COMPUTE_CONVEX leaves it to the cooker to find the faces and
    // to drop points that are not on the hull. The 27 floats of kCubePoints make the 9 vertices:
    // eight corners and the centre.
    static bool CookCube(NxStream& out) {
        NxConvexMeshDesc desc;
        desc.numVertices = 9;
        desc.pointStrideBytes = 12;
        desc.points = kCubePoints;
        desc.flags = NX_CF_COMPUTE_CONVEX;
        return NxCookConvexMesh(desc, out);
    }
    // Cooks and loads through a local stream that is gone when this returns, so the mesh has to
    // own its data. EXPECT is used because ASSERT needs a void function; after a failed cook the
    // load still runs, and the caller has to check for null.
    NxTriangleMesh* Quad() {
        NxMemoryStream stream;
        EXPECT_TRUE(CookQuad(stream));
        return sdk->createTriangleMesh(stream);
    }
    NxConvexMesh* Cube() {
        NxMemoryStream stream;
        EXPECT_TRUE(CookCube(stream));
        return sdk->createConvexMesh(stream);
    }
};

TEST_F(PhysxMesh, ATriangleMeshReadsBackAsCooked) {
    NxTriangleMesh* mesh = Quad();
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->getSubmeshCount(), 1u);
    EXPECT_EQ(mesh->getCount(0, NX_ARRAY_TRIANGLES), 2u);
    EXPECT_EQ(mesh->getCount(0, NX_ARRAY_VERTICES), 4u);
    EXPECT_EQ(mesh->getFormat(0, NX_ARRAY_TRIANGLES), NX_FORMAT_INT);
    EXPECT_EQ(mesh->getFormat(0, NX_ARRAY_VERTICES), NX_FORMAT_FLOAT);
    // The tight stride matters to the two comparisons below: they cover 4 x 12 = 48 bytes of
    // vertices and 2 x 12 = 24 bytes of indices in one piece, so order and values must both
    // survive cooking bit for bit.
    EXPECT_EQ(mesh->getStride(0, NX_ARRAY_TRIANGLES), 12u);
    EXPECT_EQ(0, std::memcmp(mesh->getBase(0, NX_ARRAY_VERTICES), kQuadPoints, sizeof kQuadPoints));
    EXPECT_EQ(0, std::memcmp(mesh->getBase(0, NX_ARRAY_TRIANGLES), kQuadTriangles, sizeof kQuadTriangles));
    EXPECT_EQ(mesh->getTriangleMaterial(0), 5);
    EXPECT_EQ(mesh->getTriangleMaterial(1), 7);
    // Triangle 2 is one past the last. The answer is the same 0xffff that a mesh without materials
    // gives, not a read beyond the array.
    EXPECT_EQ(mesh->getTriangleMaterial(2), 0xffff);
    // The only submesh is number 0, so asking for number 1 must give null.
    EXPECT_EQ(mesh->getBase(1, NX_ARRAY_VERTICES), nullptr);
    EXPECT_EQ(sdk->getNbTriangleMeshes(), 1u);
    sdk->releaseTriangleMesh(*mesh);
    EXPECT_EQ(sdk->getNbTriangleMeshes(), 0u);
}

TEST_F(PhysxMesh, AConvexMeshIsItsHull) {
    NxConvexMesh* cube = Cube();
    ASSERT_NE(cube, nullptr);
    EXPECT_EQ(cube->getCount(0, NX_ARRAY_VERTICES), 8u);  // the centre is not on the hull
    // Six square faces split in two give 12 triangles. The loop below also reads 12 planes, so
    // there is one plane per triangle and coplanar halves are not merged.
    EXPECT_EQ(cube->getCount(0, NX_ARRAY_TRIANGLES), 12u);
    // Sixteen bytes are four floats, with the plane's offset in the last one; that is why the loop
    // reads planes[4 * i + 3].
    EXPECT_EQ(cube->getStride(0, NX_ARRAY_HULL_POLYGONS), 16u);
    const auto* planes = static_cast<const float*>(cube->getBase(0, NX_ARRAY_HULL_POLYGONS));
    for (NxU32 i = 0; i < 12; ++i) EXPECT_NEAR(planes[4 * i + 3], 1, 1e-6f);  // every face 1 from the centre
    // Mass from the hull: a 2 x 2 x 2 cube of density 1.
    NxConvexShapeDesc shape;
    shape.meshData = cube;
    NxActor* body = Body(shape, At({0, 0, 5}));
    ASSERT_NE(body, nullptr);
    EXPECT_NEAR(body->getMass(), 8, 1e-4f);
    // Refused while a shape uses it.
    sdk->releaseConvexMesh(*cube);
    EXPECT_EQ(sdk->getNbConvexMeshes(), 1u);
    // Reading the cube after the release call above is valid only because that call was refused.
    EXPECT_EQ(cube->getReferenceCount(), 1u);
    // Releasing the actor takes its shape along, and with it the last reference to the mesh, so
    // the same release call now goes through and the count drops to 0.
    scene->releaseActor(*body);
    sdk->releaseConvexMesh(*cube);
    EXPECT_EQ(sdk->getNbConvexMeshes(), 0u);
}

// The three loads must come in the order of the cooks, since each one starts where the one before
// stopped. The two quads have the same geometry and differ only in materials, which is how the
// test tells the first from the third.
TEST_F(PhysxMesh, TwoRecordsInOneStreamLoadInTurn) {
    NxMemoryStream stream;
    ASSERT_TRUE(CookQuad(stream, false));
    ASSERT_TRUE(CookCube(stream));
    ASSERT_TRUE(CookQuad(stream));
    NxTriangleMesh* first = sdk->createTriangleMesh(stream);
    NxConvexMesh* second = sdk->createConvexMesh(stream);
    NxTriangleMesh* third = sdk->createTriangleMesh(stream);
    ASSERT_TRUE(first && second && third);
    EXPECT_EQ(first->getTriangleMaterial(0), 0xffff);  // cooked without materials
    EXPECT_EQ(third->getTriangleMaterial(1), 7);
    // Every byte is used up: a loader that left its closing word unread, or read into the next
    // record, would end elsewhere.
    EXPECT_EQ(stream.readPosition(), stream.bytes().size());
}

TEST_F(PhysxMesh, DamagedDataIsRefusedWithAMessage) {
    NxMemoryStream good;
    ASSERT_TRUE(CookQuad(good));
    const std::vector<NxU8> bytes = good.bytes();
    // Taken before any load, so the comparison near the end shows that no refused load left an
    // object behind.
    const int alive = physx_testing::LiveObjectCount();
    // Refused means both a null mesh and at least one message. Messages are cleared first so that
    // an earlier failure cannot count for this one, and a mesh that does load is released to keep
    // the live count level.
    auto refused = [&](const std::vector<NxU8>& data) {
        physx_testing::ClearMessages();
        NxBoundedReadStream stream(data.data(), data.size());
        NxTriangleMesh* mesh = sdk->createTriangleMesh(stream);
        const bool wasRefused = mesh == nullptr && !physx_testing::Messages().empty();
        if (mesh) sdk->releaseTriangleMesh(*mesh);
        return wasRefused;
    };
    // The control case: the undamaged bytes load. Without it, a loader that refused everything
    // would pass all the checks below.
    EXPECT_FALSE(refused(bytes));
    // Runs from the empty stream up to one byte short of the full record, so a cut inside the
    // header, the payload or the closing word is covered.
    for (size_t length = 0; length < bytes.size(); ++length)
        EXPECT_TRUE(refused(std::vector<NxU8>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length))))
            << "truncated to " << length;
    for (size_t at = 0; at < bytes.size(); ++at) {
        std::vector<NxU8> flipped = bytes;
        // Flips a single bit in each byte in turn. A CRC-32 catches any single-bit change in the
        // payload; the header and the closing word have to be checked on their own.
        flipped[at] ^= 0x20;
        EXPECT_TRUE(refused(flipped)) << "byte " << at;
    }
    // Counts past the payload, with a CRC that matches them.
    NxMemoryStream lying;
    // A record is five 4-byte words (20 bytes), the payload, then one closing word of 4 bytes. The
    // record built below follows the same layout.
    std::vector<NxU8> payload(bytes.begin() + 20, bytes.end() - 4);
    payload[0] = 0xff;  // vertex count 255 + ...
    // Read low byte first, the vertex count goes from 4 to 0xffff = 65535, which would need 65535
    // x 12 = 786420 bytes of points, far more than the payload holds.
    payload[1] = 0xff;
    lying.storeDword(0x4d58504b).storeDword(1).storeDword(1).storeDword(static_cast<NxU32>(payload.size()));
    // zlib's CRC-32 of the payload, computed bit by bit here.
    NxU32 crc = 0xffffffffu;
    for (NxU8 byte : payload) {
        crc ^= byte;
        // One step per bit, lowest first. 0u - (crc & 1u) is all ones when the bit shifted out is
        // 1 and zero when it is 0, so the polynomial is mixed in only for a 1.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    lying.storeDword(~crc).storeBuffer(payload.data(), static_cast<NxU32>(payload.size())).storeDword(0x444e454b);
    EXPECT_TRUE(refused(lying.bytes()));
    // The text shows that the count check refused the record and not the CRC check. It must be
    // read before the next refused() call, which clears the messages.
    EXPECT_NE(physx_testing::Messages().at(0).find("do not fit"), std::string::npos);
    // A header asking for more than any mesh of ours: refused before reading.
    NxMemoryStream huge;
    huge.storeDword(0x4d58504b).storeDword(1).storeDword(1).storeDword(0x7ffffffc).storeDword(0);
    EXPECT_TRUE(refused(huge.bytes()));
    // The wrong kind.
    NxMemoryStream cube;
    ASSERT_TRUE(CookCube(cube));
    // The cube's record is intact, so it is its kind that has to get it refused here.
    EXPECT_TRUE(refused(cube.bytes()));
    EXPECT_EQ(physx_testing::LiveObjectCount(), alive);
    // Cooking refuses bad descriptors too.
    NxTriangleMeshDesc bad;
    NxMemoryStream out;
    EXPECT_FALSE(NxCookTriangleMesh(bad, out));
    // Four vertices allow indices 0 to 3, so 4 is the first one out of range.
    const NxU32 past[] = {0, 1, 4};
    bad.numVertices = 4;
    bad.numTriangles = 1;
    bad.pointStrideBytes = bad.triangleStrideBytes = 12;
    bad.points = kQuadPoints;
    bad.triangles = past;
    EXPECT_FALSE(NxCookTriangleMesh(bad, out));
    // Both refused cooks were given this stream. Nothing may have been written, or a later record
    // in it would start behind a stray fragment.
    EXPECT_TRUE(out.bytes().empty());
}

TEST_F(PhysxMesh, RaysAgainstSingleAndDoubleSidedMeshesAndAHull) {
    NxTriangleMesh* quad = Quad();
    NxTriangleMeshShapeDesc single;
    single.meshData = quad;
    NxTriangleMeshShapeDesc both;
    both.meshData = quad;
    both.meshFlags = NX_MESH_DOUBLE_SIDED;
    // The shapes stand apart along x, at 0 to 2, 10 to 12 and 19 to 21, so each ray below can meet
    // only one of them.
    NxActor* front = Static(single, At({0, 0, 0}));
    NxActor* twoFaced = Static(both, At({10, 0, 0}));
    NxConvexShapeDesc hull;
    hull.meshData = Cube();
    NxActor* cube = Static(hull, At({20, 1, 0}));
    ASSERT_TRUE(front && twoFaced && cube);
    EXPECT_EQ(Body(single, At({0, 0, 5})), nullptr);  // never on a body
    struct Case {
        const char* name;
        NxVec3 origin, dir;
        bool hit;
        float distance;
        // A zero normal means that the row checks none, as for the ray along the hull's edge,
        // where more than one face would do. In rows that miss, nothing after hit is read.
        NxVec3 normal;
        NxU32 face;
        // Weights of the triangle's second and third vertex. At (1.5, 0.5) on triangle 0, y = 2v
        // gives v = 0.25 and x = 2u + 2v gives u = 0.5. At (1, 1) both triangles qualify, and the
        // row expects the lower index, 0, with u = 0 and v = 0.5.
        float u, v;
        bool mesh;
    } cases[] = {
        {"front face, triangle 0", {1.5f, 0.5f, 5}, {0, 0, -1}, true, 5, {0, 0, 1}, 0, 0.5f, 0.25f, true},
        {"front face, triangle 1", {0.5f, 1.5f, 5}, {0, 0, -1}, true, 5, {0, 0, 1}, 1, 0.25f, 0.5f, true},
        {"on the shared edge", {1, 1, 5}, {0, 0, -1}, true, 5, {0, 0, 1}, 0, 0, 0.5f, true},
        {"from behind, single-sided", {1.5f, 0.5f, -5}, {0, 0, 1}, false, 0, {}, 0, 0, 0, true},
        {"beside", {2.01f, 0.5f, 5}, {0, 0, -1}, false, 0, {}, 0, 0, 0, true},
        {"from behind, double-sided", {11.5f, 0.5f, -5}, {0, 0, 1}, true, 5, {0, 0, -1}, 0, 0.5f, 0.25f, true},
        {"hull face", {15, 1, 0}, {1, 0, 0}, true, 4, {-1, 0, 0}, 0, 0, 0, false},
        {"hull, inside", {20, 1, 0.5f}, {0, 0, 1}, true, 0, {0, 0, -1}, 0, 0, 0, false},
        {"hull, grazing its edge", {15, 2, 1}, {1, 0, 0}, true, 4, {}, 0, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NxRaycastHit hit;
        NxShape* shape = scene->raycastClosestShape(NxRay(c.origin, c.dir), NX_ALL_SHAPES, hit, 0xffffffff, 100, 0x7f);
        ASSERT_EQ(shape != nullptr, c.hit);
        if (!c.hit) continue;
        EXPECT_NEAR(hit.distance, c.distance, 1e-5f);
        if (c.normal.magnitude() > 0) {
            EXPECT_NEAR(hit.worldNormal.x, c.normal.x, 1e-5f);
            EXPECT_NEAR(hit.worldNormal.z, c.normal.z, 1e-5f);
        }
        if (c.mesh) {
            EXPECT_TRUE(hit.flags & NX_RAYCAST_FACE_INDEX);
            EXPECT_EQ(hit.faceID, c.face);
            EXPECT_NEAR(hit.u, c.u, 1e-5f);
            EXPECT_NEAR(hit.v, c.v, 1e-5f);
            // impact = (1 - u - v) v0 + u v1 + v v2 (in the shape's frame)
            const NxU32* t = static_cast<const NxU32*>(quad->getBase(0, NX_ARRAY_TRIANGLES)) + 3 * c.face;
            const NxVec3* p = static_cast<const NxVec3*>(quad->getBase(0, NX_ARRAY_VERTICES));
            // For the first row this is 0.25 (0, 0, 0) + 0.5 (2, 0, 0) + 0.25 (2, 2, 0) = (1.5,
            // 0.5, 0). The pose in the next line matters for the double-sided quad, where local x
            // = 1.5 becomes 11.5.
            const NxVec3 local = p[t[0]] * (1 - hit.u - hit.v) + p[t[1]] * hit.u + p[t[2]] * hit.v;
            const NxVec3 world = shape->getGlobalPose() * local;
            EXPECT_NEAR(world.x, hit.worldImpact.x, 1e-5f);
            EXPECT_NEAR(world.y, hit.worldImpact.y, 1e-5f);
        } else {
            EXPECT_FALSE(hit.flags & NX_RAYCAST_FACE_INDEX);
        }
    }
    // Overlaps: a sphere resting on the quad touches it.
    EXPECT_EQ(scene->overlapSphereShapes(NxSphere({1, 1, 0.5f}, 0.5f), NX_ALL_SHAPES, 0, nullptr, nullptr), 1u);
    // Lifting the sphere by 0.01 leaves a gap of 0.01 and no overlap, while exact contact above
    // counts as one. The zero capacity and null pointers ask for the count alone.
    EXPECT_EQ(scene->overlapSphereShapes(NxSphere({1, 1, 0.51f}, 0.5f), NX_ALL_SHAPES, 0, nullptr, nullptr), 0u);
    // The capsule's near end reaches 18.5 + 0.5 = 19, just touching the cube's face.
    EXPECT_EQ(scene->overlapCapsuleShapes(NxCapsule(NxSegment({18, 1, 0}, {18.5f, 1, 0}), 0.5f), NX_ALL_SHAPES, 0,
                                          nullptr, nullptr),
              1u);
    // This sphere touches no face of the hull, so it is found only because a hull is solid.
    EXPECT_EQ(scene->overlapSphereShapes(NxSphere({20, 1, 0}, 0.1f), NX_ALL_SHAPES, 0, nullptr, nullptr), 1u);  // inside
}

TEST_F(PhysxMesh, SweepsMeetMeshesAndHulls) {
    NxTriangleMeshShapeDesc quad;
    quad.meshData = Quad();
    ASSERT_NE(Static(quad, At({0, 0, 0})), nullptr);
    NxConvexShapeDesc hull;
    hull.meshData = Cube();
    ASSERT_NE(Static(hull, At({10, 0, 0})), nullptr);
    physx_testing::SweepResult hit;
    // A capsule (radius 0.5, centres 1 apart along z) down onto the quad.
    const NxCapsule capsule(NxSegment({1, 1, 3}, {1, 1, 4}), 0.5f);
    ASSERT_TRUE(physx_testing::SweepCapsule(scene, capsule, {0, 0, -10}, hit));
    // t is a fraction of the whole displacement: the lowest point starts at 3 - 0.5 = 2.5 and the
    // sweep is 10 long, so 2.5 / 10 = 0.25.
    EXPECT_NEAR(hit.t, 0.25f, 1e-5f);
    EXPECT_NEAR(hit.normal.z, 1, 1e-4f);
    // Past the quad's edge: a miss.
    const NxCapsule beside(NxSegment({3.6f, 1, 3}, {3.6f, 1, 4}), 0.5f);
    // The capsule's side is at x = 3.6 - 0.5 = 3.1, beyond the quad's edge at x = 2.
    EXPECT_FALSE(physx_testing::SweepCapsule(scene, beside, {0, 0, -10}, hit));
    // A box (half 0.5) along x into the hull's face at x = 9.
    NxBounds3 box;
    box.set({4.5f, -0.5f, -0.5f}, {5.5f, 0.5f, 0.5f});
    ASSERT_TRUE(physx_testing::SweepBox(scene, box, {10, 0, 0}, hit));
    // The leading face goes from x = 5.5 to 9, and 3.5 / 10 = 0.35. The capsule below has its
    // front at 5 + 0.5 = 5.5 as well, hence the same t.
    EXPECT_NEAR(hit.t, 0.35f, 1e-5f);
    EXPECT_NEAR(hit.normal.x, -1, 1e-4f);
    // A capsule into the hull's face.
    const NxCapsule side(NxSegment({5, 0, -0.5f}, {5, 0, 0.5f}), 0.5f);
    ASSERT_TRUE(physx_testing::SweepCapsule(scene, side, {10, 0, 0}, hit));
    EXPECT_NEAR(hit.t, 0.35f, 1e-5f);
}

TEST_F(PhysxMesh, BodiesLandOnAMeshAndControllersWalkIt) {
    // A 40 x 40 floor of two triangles at z = 0.
    const float floor[] = {-20, -20, 0, 20, -20, 0, 20, 20, 0, -20, 20, 0};
    NxTriangleMeshDesc desc;
    desc.numVertices = 4;
    desc.numTriangles = 2;
    desc.pointStrideBytes = desc.triangleStrideBytes = 12;
    desc.points = floor;
    desc.triangles = kQuadTriangles;
    NxMemoryStream stream;
    ASSERT_TRUE(NxCookTriangleMesh(desc, stream));
    NxTriangleMeshShapeDesc shape;
    shape.meshData = sdk->createTriangleMesh(stream);
    ASSERT_NE(Static(shape), nullptr);
    NxConvexShapeDesc hull;
    hull.meshData = Cube();
    NxActor* block = Body(hull, At({0, 0, 3}));
    ASSERT_NE(block, nullptr);
    Run(120);
    // The cube rests with its centre one half size above the floor. The tolerance of 0.03 leaves
    // room for what the solver allows at a contact.
    EXPECT_NEAR(block->getGlobalPosition().z, 1, 0.03f);
    ControllerManager manager;
    NxCapsuleControllerDesc capsule;
    capsule.position = NxExtendedVec3(5, 5, 2);
    capsule.upDirection = NX_Z;
    capsule.radius = 0.3f;
    capsule.height = 1;
    capsule.skinWidth = 0.01f;
    NxController* walker = manager.createController(scene, capsule);
    NxU32 flags = 0;
    // Asks for 3 down although only 1.19 is free, so the floor has to stop it.
    walker->move({0, 0, -3}, 0xffffffff, 0.0001f, flags);
    EXPECT_EQ(flags, static_cast<NxU32>(NXCC_COLLISION_DOWN));
    // Half the height plus the radius plus the skin: 0.5 + 0.3 + 0.01 = 0.81.
    EXPECT_NEAR(walker->getPosition().z, 0.81, 1e-3);
    // From (5, 5) this aims at (1, 1), the corner of the block, which covers -1 to 1 in x and y.
    // The block must have landed first, or the capsule would have nothing to run into.
    walker->move({-4, -4, 0}, 0xffffffff, 0.0001f, flags);  // into the block
    EXPECT_TRUE(flags & NXCC_COLLISION_SIDES);
    // One coordinate beyond 1 is enough to be outside the block's footprint, since the walker may
    // slide along one side.
    EXPECT_TRUE(walker->getPosition().x > 1.0 || walker->getPosition().y > 1.0);  // stopped outside it
    // The controllers were created in the fixture's scene, so they go before TearDown runs.
    manager.purgeControllers();
}

}  // namespace
