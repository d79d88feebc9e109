// Collision meshes (reset, masks, material lookups, stripping after cooking,
// boxes, parameter records through the world) and the cooked-mesh stream
// over the loader's cursor (meshes back to back, stores, reads past the
// entry).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/bigfile/BIG.h"
#include "engine/simulation/physics/detail/COL_CollisionMesh.h"
#include "engine/simulation/physics/detail/PHY_MeshEdges.h"
#include "engine/simulation/physics/detail/PHY_ReadStream.h"
#include "engine/simulation/physics/detail/PHY_TriList.h"
#include "tests/engine/simulation/physics/PhysicsKit.h"
#include "tools/physics_writers/PhysicsWriters.h"

namespace {

// A mesh of two triangles (tags 0 and 5) over four vertices, with `entries`
// material entries whose value k is 100 x entry + k.
COL_st_CollisionMesh* meshMake(uint32_t entries) {
    COL_st_CollisionMesh* mesh = COL_fn_pstNewCollisionMesh();
    mesh->m_uwVertexCount = 4;
    // The mesh takes ownership of these arrays: the reset, strip and free calls release them. They
    // therefore come from the engine's allocator, and the local table is copied rather than
    // pointed at.
    mesh->m_pfVertices = static_cast<float*>(MEM_fn_pvAlloc(12 * sizeof(float)));
    // The four corners span x 0 to 2, y 0 to 3 and z -1 to 4. The box tests tell this mesh from
    // the flat unit square by its z range.
    const float v[12] = {0, 0, 0, 2, 0, -1, 2, 3, 0, 0, 3, 4};
    std::memcpy(mesh->m_pfVertices, v, sizeof(v));
    mesh->m_uwTriangleCount = 2;
    auto* t = static_cast<COL_st_MeshTriangle*>(MEM_fn_pvAlloc(2 * sizeof(COL_st_MeshTriangle)));
    // The second number is the material tag. Tag 5 is larger than some of the tables built below
    // on purpose, so that lookups through triangle 1 have to clamp.
    t[0] = {{0, 1, 2}, 0};
    t[1] = {{0, 2, 3}, 5};
    mesh->m_pvTriangles = t;
    // Three floats for each of the two triangles. They are left unset, so a test may check the
    // pointer but not the values.
    mesh->m_pfNormals = static_cast<float*>(MEM_fn_pvAlloc(6 * sizeof(float)));
    for (uint32_t e = 0; e < entries; ++e) {
        COL_st_MeshMaterial* m = BAS_fn_pAppend(mesh->m_pstMaterials);
        // The hundreds give the entry and the units give the value, so a wrong lookup shows what
        // it read: 203 is value 3 of entry 2.
        for (uint16_t k = 0; k < 8; ++k) m->m_auwValues[k] = static_cast<uint16_t>(100 * e + k);
    }
    return mesh;
}

TEST(CollisionMeshes, AResetMeshHasItsResetValues) {
    COL_st_CollisionMesh* mesh = meshMake(3);
    // These fields and both masks are first moved away from their reset values; otherwise the
    // checks below would also pass if the reset did nothing.
    mesh->m_ucByteB = 4;
    mesh->m_ucFlagA = 1;
    COL_fn_vSetMembershipMask(mesh, 1, 2);
    COL_fn_vSetCollisionMask(mesh, 0, 0);
    COL_fn_vResetCollisionMesh(mesh);
    EXPECT_EQ(mesh->m_ullMembership, 0u);
    EXPECT_EQ(mesh->m_ullCollision, ~uint64_t{0}) << "all 64 bits";
    EXPECT_EQ(mesh->m_ucByteB, 0);
    EXPECT_EQ(mesh->m_ucByteC, 0xFF);
    EXPECT_EQ(mesh->m_ucFlagA, 0);
    EXPECT_EQ(mesh->m_uwVertexCount, 0);
    EXPECT_EQ(mesh->m_pfVertices, nullptr) << "the arrays are freed, not lost";
    EXPECT_EQ(mesh->m_pvTriangles, nullptr);
    EXPECT_EQ(mesh->m_pfNormals, nullptr);
    // The table object outlives the reset and only its entries go, so code may append to it again
    // without creating it. The next line dereferences it, hence the assert.
    ASSERT_NE(mesh->m_pstMaterials, nullptr);
    EXPECT_EQ(mesh->m_pstMaterials->m_ulCount, 0u);
    COL_fn_vFreeCollisionMesh(mesh);
}

TEST(CollisionMeshes, MaskOperations) {
    COL_st_CollisionMesh* mesh = COL_fn_pstNewCollisionMesh();
    // The first argument fills bits 0 to 31 and the second bits 32 to 63, so 0x80000000 in the
    // high word becomes bit 63.
    COL_fn_vSetMembershipMask(mesh, 0x0000000F, 0x80000000);
    uint32_t low = 0, high = 0;
    COL_fn_vGetMembershipMask(mesh, &low, &high);
    EXPECT_EQ(low, 0x0000000Fu);
    EXPECT_EQ(high, 0x80000000u);
    // Only bits inside the mask 0x3C may change. The old low byte 0x0F keeps 0x03 outside the
    // mask, and adding 0x30 gives 0x33; the high word is untouched.
    COL_fn_vSetMembershipBits(mesh, 0x30, 0x3C);
    EXPECT_EQ(mesh->m_ullMembership, 0x8000000000000033ull) << "value | old & ~mask";
    EXPECT_TRUE(COL_fn_bTestMembership(mesh, 1ull << 63));
    // Bit 2 was set at first, but it lies in the mask 0x3C and not in the value 0x30, so the
    // previous call cleared it.
    EXPECT_FALSE(COL_fn_bTestMembership(mesh, 0x4));
    // This relies on a new mesh starting with every collision bit set. A zero value under the mask
    // 0xFFFF clears the low 16 bits and leaves the other 48.
    COL_fn_vSetCollisionBits(mesh, 0, 0xFFFF);
    COL_fn_vGetCollisionMask(mesh, &low, &high);
    EXPECT_EQ(low, 0xFFFF0000u);
    EXPECT_EQ(high, 0xFFFFFFFFu);
    // Bit 15 is the highest bit that was cleared, so this checks the upper edge of the mask.
    EXPECT_FALSE(COL_fn_bTestCollision(mesh, 0x8000));
    EXPECT_EQ(COL_fn_ullOrMasks(0x1, 0x100), 0x101u);
    COL_fn_vFreeCollisionMesh(mesh);
}

TEST(CollisionMeshes, MaterialLookupsClampAndAnEmptyTableGivesNone) {
    struct Case {
        // The text is printed on a failure, because the loop runs all rows through the same
        // expectations.
        const char* what;
        uint32_t entries;
        uint32_t triangle;
        uint32_t value;
        // The answer expected once the mesh is stripped, with both the entry index and the value
        // index clamped. Triangle 1 with three entries asks for entry 5, gets entry 2, and so
        // reads 200 as value 0.
        uint16_t want;
        uint16_t raw;   // value 0 of the entry before stripping
    };
    // Triangle 0 has material 0, triangle 1 material 5.
    const Case cases[] = {
        {"first entry, value 3", 3, 0, 3, 3, 0},
        {"a material past the table takes the last entry", 3, 1, 0, 200, 200},
        {"value 9 reads value 7", 3, 0, 9, 7, 0},
        {"value 7 of the last entry", 6, 1, 7, 507, 500},
        {"an empty table has no material", 0, 0, 0, COL_k_NoMaterialValue, COL_k_NoMaterialValue},
        {"a triangle past the count has no material", 3, 2, 0, COL_k_NoMaterialValue, COL_k_NoMaterialValue},
    };
    for (const Case& c : cases) {
        // Each row needs its own mesh, since stripping frees the arrays and cannot be undone.
        COL_st_CollisionMesh* mesh = meshMake(c.entries);
        // The raw and the stripped lookups serve opposite states of the mesh. Before stripping
        // only the raw one answers, and afterwards only the other; in the wrong state each returns
        // the no-material value instead of reading data in the other layout.
        EXPECT_EQ(COL_fn_uwGetRawTriangleMaterialValue(mesh, c.triangle), c.raw)
            << c.what << " (before stripping)";
        EXPECT_EQ(COL_fn_uwGetTriangleMaterialValue(mesh, c.triangle, c.value), COL_k_NoMaterialValue)
            << c.what << ": the stripped lookups wait for the stripping";
        COL_fn_vStripCookedMesh(mesh);
        EXPECT_EQ(COL_fn_uwGetTriangleMaterialValue(mesh, c.triangle, c.value), c.want) << c.what;
        // Both sides are truth values: the entry pointer must be null in exactly the rows where
        // the value lookup reports no material.
        EXPECT_EQ(COL_fn_pGetTriangleMaterial(mesh, c.triangle) == nullptr, c.want == COL_k_NoMaterialValue) << c.what;
        EXPECT_EQ(COL_fn_uwGetRawTriangleMaterialValue(mesh, c.triangle), COL_k_NoMaterialValue) << c.what;
        COL_fn_vFreeCollisionMesh(mesh);
    }
    COL_st_CollisionMesh* empty = meshMake(0);
    EXPECT_EQ(COL_fn_pGetMaterialEntry(empty, 0), nullptr);
    // With no entries, clamping to count minus one would wrap round to this same index, so
    // emptiness has to be tested before the clamp.
    EXPECT_EQ(COL_fn_pGetMaterialEntry(empty, 0xFFFFFFFFu), nullptr);
    COL_fn_vFreeCollisionMesh(empty);
}

TEST(CollisionMeshes, StrippingKeepsTheMaterialIndexesAndFreesTheThreeArrays) {
    COL_st_CollisionMesh* mesh = meshMake(2);
    GEO_st_Box box;
    // The box is taken before stripping because it is computed from the vertices, which stripping
    // frees.
    COL_fn_vGetCollisionMeshBox(mesh, &box);
    EXPECT_EQ(box.stMin.z, -1.0f) << "the mesh's own vertices";
    EXPECT_EQ(box.stMax.x, 2.0f);
    EXPECT_EQ(box.stMax.z, 4.0f);
    COL_fn_vStripCookedMesh(mesh);
    EXPECT_EQ(mesh->m_pfVertices, nullptr);
    EXPECT_EQ(mesh->m_pfNormals, nullptr);
    // Unlike the other two pointers this one must not be null after the strip.
    ASSERT_NE(mesh->m_pvTriangles, nullptr);
    EXPECT_EQ(COL_fn_uwGetTriangleMaterialIndex(mesh, 0), 0);
    // The index comes back as stored, 5, although the table has just two entries. Clamping belongs
    // to the material lookup and not to the index.
    EXPECT_EQ(COL_fn_uwGetTriangleMaterialIndex(mesh, 1), 5);
    COL_fn_vStripCookedMesh(mesh);   // a second strip leaves the indexes alone
    EXPECT_EQ(COL_fn_uwGetTriangleMaterialIndex(mesh, 1), 5);
    // Neither the layer mesh nor vertices: the box stays empty.
    COL_fn_vGetCollisionMeshBox(mesh, &box);
    // The minimum is the largest float and the maximum its negative. Such an inverted box contains
    // nothing, so callers can recognise it by min being greater than max.
    EXPECT_EQ(box.stMin.x, 3.4028235e38f);
    EXPECT_EQ(box.stMax.x, -3.4028235e38f);
    COL_fn_vFreeCollisionMesh(mesh);
}

// The services take a plain function pointer without a context argument, so the callback finds its
// record through this global.
PRM_st_Record* g_pstMeshRecord = nullptr;
// Answering for one id alone makes the test prove which id was looked up, and not merely that the
// callback ran.
PRM_st_Record* meshParameter(uint16_t id) { return id == 103 ? g_pstMeshRecord : nullptr; }

TEST(CollisionMeshes, TriangleParametersComeFromTheWorld) {
    // With two entries, tag 5 of triangle 1 clamps to entry 1, whose value 3 is 103. Triangle 0
    // uses entry 0 and asks for id 3.
    COL_st_CollisionMesh* mesh = meshMake(2);
    COL_fn_vStripCookedMesh(mesh);
    {
        // The inner block ends this override before the second one is installed, so the two never
        // overlap.
        servicekit::Scoped<PHY_st_WorldServices> none(PHY_g_stWorldServices, PHY_k_stDefaultWorldServices, PHY_st_WorldServices{});
        EXPECT_EQ(COL_fn_pGetTriangleParameters(mesh, 1, 3), nullptr) << "no world manager";
    }
    int marker = 0;
    // The marker is no real record. Its address is only compared, so nothing on this path may
    // dereference it.
    g_pstMeshRecord = reinterpret_cast<PRM_st_Record*>(&marker);
    PHY_st_WorldServices services{};
    services.m_pfnParameterRecord = &meshParameter;
    servicekit::Scoped<PHY_st_WorldServices> scoped(PHY_g_stWorldServices, PHY_k_stDefaultWorldServices, services);
    EXPECT_EQ(COL_fn_pGetTriangleParameters(mesh, 1, 3), g_pstMeshRecord) << "value 3 of entry 1 is 103";
    // Id 3 has no record in the callback, and its null is passed on to the caller.
    EXPECT_EQ(COL_fn_pGetTriangleParameters(mesh, 0, 3), nullptr);
    COL_fn_vFreeCollisionMesh(mesh);
}

// ---- The cooked stream -----------------------------------------------------------------------------------
class CookedStream : public physkit::SceneTest {
protected:
    void SetUp() override {
        physkit::SceneTest::SetUp();
        // The functions that create meshes at the cursor take no reader argument and work on this
        // global, so the fixture swaps in its own reader and keeps the old pointer.
        saved = BIG_g_pstReader;
        reader = BIG_st_Reader{};
        BIG_g_pstReader = &reader;
    }
    void TearDown() override {
        // The fixture's reader dies with the fixture, so the global must be put back or it would
        // dangle. This happens before the base teardown, in the reverse order of the setup.
        BIG_g_pstReader = saved;
        physkit::SceneTest::TearDown();
    }
    // Entry data: no keys, then the payload; the cursors on it.
    void Cursor(const std::vector<uint8_t>& payload) {
        // The four zero bytes stand before the payload and are not part of what Consumed counts.
        entry.assign(4, 0);
        entry.insert(entry.end(), payload.begin(), payload.end());
        // A failed assert here returns from this helper alone, and the calling test goes on.
        ASSERT_TRUE(BIG_fn_bSetCursors(&reader, entry.data(), static_cast<uint32_t>(entry.size())));
    }
    // Measured from the start of the payload, so the result can be compared directly with the
    // sizes of the cooked blocks.
    size_t Consumed() const { return size_t(reader.m_pucDataCursor - reader.m_pucPayloadStart); }

    BIG_st_Reader reader{};
    BIG_st_Reader* saved = nullptr;
    // Owns the bytes that the reader's cursors point into. It is a member because it must live as
    // long as the reads; a new Cursor call replaces it and sets the cursors again.
    std::vector<uint8_t> entry;
};

TEST_F(CookedStream, TwoMeshesAreReadBackToBackAndTheLoaderGoesOnBehindThem) {
    const std::vector<uint8_t> a = physwrite::square().cooked;
    physwrite::TriList hull;
    // The four corners of a tetrahedron, given without triangles.
    hull.vertices = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
    hull.convex = true;
    const std::vector<uint8_t> b = physwrite::cook(hull);
    // An empty block would make the size comparisons below meaningless, so the cooking is checked
    // first.
    ASSERT_FALSE(a.empty());
    ASSERT_FALSE(b.empty());
    std::vector<uint8_t> payload = a;
    payload.insert(payload.end(), b.begin(), b.end());
    // A known byte behind both blocks shows whether the second mesh read too much or too little.
    payload.push_back(0x5A);
    Cursor(payload);
    NxTriangleMesh* first = PHY_fn_poCreateTriangleMeshAtCursor();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(Consumed(), a.size()) << "the second read starts where the first ended";
    NxConvexMesh* second = PHY_fn_poCreateConvexMeshAtCursor();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(Consumed(), a.size() + b.size());
    // The position lives in the reader and not in the stream, so a newly made stream continues
    // where the mesh reads stopped.
    PHY_cl_KolmReadStream stream(&reader);
    EXPECT_EQ(stream.readByte(), 0x5A) << "the loader reads on behind the blocks";
    EXPECT_FALSE(stream.failed());
    PHY_g_poPhysicsSDK->releaseTriangleMesh(*first);
    PHY_g_poPhysicsSDK->releaseConvexMesh(*second);
}

TEST_F(CookedStream, AMeshBoxComesFromTheLayerMeshWhenThereIsOne) {
    Cursor(physwrite::square().cooked);
    NxTriangleMesh* layerMesh = PHY_fn_poCreateTriangleMeshAtCursor();
    ASSERT_NE(layerMesh, nullptr);
    NxTriangleMeshShapeDesc desc;
    desc.meshData = layerMesh;
    PHY_cl_TriList list{};
    // The box is reached through a chain: the mesh points to the list, the list to the shape
    // descriptor, and the descriptor to the layer mesh. A gap in the chain falls back to the
    // vertices.
    list.po_ShapeDesc = &desc;
    COL_st_CollisionMesh* mesh = meshMake(1);
    mesh->m_poTriList = &list;
    GEO_st_Box box;
    COL_fn_vGetCollisionMeshBox(mesh, &box);
    EXPECT_EQ(box.stMin.z, 0.0f) << "the unit square, not the mesh's own vertices";
    EXPECT_EQ(box.stMax.x, 1.0f);
    EXPECT_EQ(box.stMax.y, 1.0f);
    desc.meshData = nullptr;
    COL_fn_vGetCollisionMeshBox(mesh, &box);
    EXPECT_EQ(box.stMax.z, 4.0f) << "a list without a layer mesh: the mesh's own vertices";
    // The list and the descriptor are on the stack, so the mesh lets go of them before it is
    // freed.
    mesh->m_poTriList = nullptr;
    COL_fn_vFreeCollisionMesh(mesh);
    PHY_g_poPhysicsSDK->releaseTriangleMesh(*layerMesh);
}

TEST_F(CookedStream, StoresLeaveTheCursorAndReadsAreLittleEndianAndUnaligned) {
    // The 13 bytes are one byte, a word, a dword, a float and a two-byte buffer. The word starts
    // at payload offset 1, the dword at 3 and the float at 7, so none of them is aligned.
    Cursor({0x01, 0x34, 0x12, 0x78, 0x56, 0x34, 0x12, 0x00, 0x00, 0x80, 0x3F, 0xAA, 0xBB});
    PHY_cl_KolmReadStream stream(&reader);
    // The stores can be chained and have no effect: the cursor stays at 0, and the reads below
    // still find the original bytes.
    stream.storeDword(7).storeByte(1).storeFloat(2.0f).storeDouble(1.0).storeWord(3).storeBuffer("xyz", 3);
    EXPECT_EQ(Consumed(), 0u);
    EXPECT_EQ(stream.readByte(), 0x01);
    EXPECT_EQ(stream.readWord(), 0x1234) << "at an odd address";
    EXPECT_EQ(stream.readDword(), 0x12345678u);
    EXPECT_EQ(stream.readFloat(), 1.0f);
    uint8_t two[2];
    stream.readBuffer(two, 2);
    EXPECT_EQ(two[1], 0xBB);
    EXPECT_EQ(Consumed(), 13u);
    EXPECT_FALSE(stream.failed());
    // A double needs eight bytes and none are left. The read gives zero and marks the stream as
    // failed, so callers have to ask failed() to tell this from a stored zero.
    EXPECT_EQ(stream.readDouble(), 0.0) << "past the entry";
    EXPECT_TRUE(stream.failed());
    EXPECT_EQ(Consumed(), 13u) << "a read past the entry does not move the cursor";
}

TEST_F(CookedStream, AReadPastTheEntryFailsTheMeshAndLeavesTheCursorInside) {
    const std::vector<uint8_t> cooked = physwrite::square().cooked;
    // The cuts cover an empty payload, a break in the first bytes, one in the middle, and a block
    // that lacks just its last byte.
    for (size_t cut : {size_t(0), size_t(1), size_t(4), cooked.size() / 2, cooked.size() - 1}) {
        Cursor(std::vector<uint8_t>(cooked.begin(), cooked.begin() + static_cast<ptrdiff_t>(cut)));
        EXPECT_EQ(PHY_fn_poCreateTriangleMeshAtCursor(), nullptr) << "cut at " << cut;
        EXPECT_LE(Consumed(), cut) << "cut at " << cut;
    }
    // A failed read must not leave a half-built mesh registered with the SDK.
    EXPECT_EQ(PHY_g_poPhysicsSDK->getNbTriangleMeshes(), 0u);
    // A reader with no entry gives a stream with nothing to read.
    reader = BIG_st_Reader{};
    PHY_cl_KolmReadStream nothing(&reader);
    EXPECT_EQ(nothing.readDword(), 0u);
    EXPECT_TRUE(nothing.failed());
}

}  // namespace

namespace {

// The edge table answers what a scan of every triangle answers: the first
// triangle in index order, other than the asking one, with an edge between
// the two positions, whatever indices name them; -0 and +0 are one point,
// and a NaN corner shares no edge.
TEST(MeshEdges, NeighboursAreFoundByPositionFirstInIndexOrder) {
    const float nan = std::nanf("");
    const std::vector<float> points = {0, 0, 0, 1, 0, 0, 0, 1, 0,      // 0-2: T0
                                       1, 0, 0, -0.0f, 1, 0, 1, 1, 0,  // 3-5: T1 on T0's 1-2 edge, own indices
                                       0, 1, 0, 1, 0, 0, 1, -1, 0,     // 6-8: T2 on the same edge, reversed
                                       nan, 0, 0};                     // 9
    // Four triangles: (0,1,2), (3,4,5), (7,6,8) and (9,1,2). All of them contain the segment from
    // (1,0,0) to (0,1,0), so the lookups have to choose by index order. Edge k runs from corner k
    // to the next one, which makes it edge 1 of the first triangle and edge 0 of the second.
    const std::vector<uint32_t> triangles = {0, 1, 2, 3, 4, 5, 7, 6, 8, 9, 1, 2};
    PHY_st_MeshEdges* e = PHY_fn_pstBuildMeshEdges(points.data(), 10, triangles.data(), 4);
    ASSERT_NE(e, nullptr);
    struct Case {
        uint32_t a, b, exclude;
        int32_t triangle;
        uint32_t edge;
    };
    const Case cases[] = {
        {1, 2, 0, 1, 0},    // T1's first edge holds the positions of 1 and 2
        {2, 1, 1, 0, 1},    // either order; T0 is first in index order
        {4, 3, 0, 1, 0},    // asked through another triangle's indices
        {6, 7, 1, 0, 1},
        {1, 2, 9, 0, 1},    // an index past the triangles excludes nothing
        {0, 1, 0, -1, 0},   // the floor's outer edge: no neighbour
        {9, 1, 0, -1, 0},   // a NaN corner matches nothing, not even its own triangle
        {0, 10, 0, -1, 0},  // a vertex past the count
    };
    for (const Case& c : cases) {
        // No triangle has an edge 99, so a result that was never written is noticed.
        uint32_t edge = 99;
        EXPECT_EQ(PHY_fn_lFindEdgeNeighbour(e, c.a, c.b, c.exclude, &edge), c.triangle) << c.a << "-" << c.b;
        // The edge number is checked only when there is a neighbour; without one a caller should
        // not rely on it.
        if (c.triangle >= 0) EXPECT_EQ(edge, c.edge) << c.a << "-" << c.b;
    }
    PHY_fn_vFreeMeshEdges(e);
    // With ten points the last usable index is 9, so 10 is the first one out of range.
    const uint32_t bad[] = {0, 1, 10};
    EXPECT_EQ(PHY_fn_pstBuildMeshEdges(points.data(), 10, bad, 1), nullptr) << "a triangle past the vertices";
    EXPECT_EQ(PHY_fn_pstBuildMeshEdges(points.data(), 10, triangles.data(), 0), nullptr);
    // A failed build returns null, and a lookup on null simply finds no neighbour, so callers can
    // query without checking the table first.
    EXPECT_EQ(PHY_fn_lFindEdgeNeighbour(nullptr, 0, 1, 0, nullptr), -1);
}

}  // namespace
