// Triangle lists: the 3181 reader against every damage, the loader, meshes
// from cooked streams, the single-triangle rule, single materials and the
// material-index cache.
#include <gtest/gtest.h>

#include <random>

#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/bigfile/BIG.h"
#include "engine/simulation/physics/detail/PHY_Reports.h"
#include "engine/simulation/physics/detail/PHY_TriList.h"
#include "tests/engine/simulation/physics/PhysicsKit.h"
#include "tests/kit/BigfileKit.h"
#include "tools/physics_writers/PhysicsWriters.h"

namespace {

// Parameter records of the world: ids 10 (disabled), 11, 12, 512.
struct TriMaterials {
    // The disabled id 10 gets no material, so 11, 12 and 512 become the SDK's materials 1, 2 and
    // 3. The tests below use these numbers. The constructor also makes this table the current one.
    TriMaterials() {
        const uint16_t ids[4] = {10, 11, 12, 512};
        for (int i = 0; i < 4; ++i) {
            m[i] = PHY_st_WorldMaterial{};
            m[i].m_uwId = ids[i];
            m[i].m_fDynamicFriction = 0.5f;
            list.push_back(&m[i]);
        }
        m[0].m_ucDisabled = 1;
        s_current = this;
    }
    ~TriMaterials() { s_current = nullptr; }
    // Answers an empty list when no table is current, so the service can still be called after the
    // table is gone.
    static uint16_t Answer(PHY_st_WorldMaterial* const** out) {
        *out = s_current ? s_current->list.data() : nullptr;
        return s_current ? static_cast<uint16_t>(s_current->list.size()) : 0;
    }
    PHY_st_WorldMaterial m[4];
    std::vector<PHY_st_WorldMaterial*> list;
    static TriMaterials* s_current;
};
TriMaterials* TriMaterials::s_current = nullptr;

class PhysicsTriLists : public physkit::SceneTest {
protected:
    // The scratch area is set up before the scene and freed after it. The table and the service
    // are members, so they already stand when the reset builds the scene again.
    void SetUp() override {
        BAS_fn_vInitScratchArea();
        physkit::SceneTest::SetUp();
        PHY_fn_vResetPhysics();   // the scene with the test's materials
    }
    void TearDown() override {
        physkit::SceneTest::TearDown();
        BAS_fn_vFreeScratchArea();
    }
    // Takes a described list through the same stages as a load: bytes, native record, then list. A
    // refused record fails the test and returns null, so callers check the result before they use
    // it.
    PHY_cl_TriList* Build(const physwrite::TriList& l) {
        const std::vector<uint8_t> bytes = physwrite::triListEntry(l);
        PHY_st_TriListRecord* r = PHY_fn_pReadTriListRecord(LOA_fn_oRecordOfBytes(bytes.data(), static_cast<uint32_t>(bytes.size()), "triangle list"));
        EXPECT_NE(r, nullptr);
        if (!r) return nullptr;
        PHY_cl_TriList* list = PHY_fn_pCreateTriList(-1, r);
        // Leaves the record as the loader does: it points back to its list and no longer to the
        // cooked stream, which has been used by now.
        r->m_poTriList = list;
        r->m_pucCooked = nullptr;
        return list;
    }
    // Declared before the service, so the table is built first and destroyed last, and the service
    // entry does not outlive it.
    TriMaterials materials;
    servicekit::Scoped<PHY_st_WorldServices> services{PHY_g_stWorldServices, PHY_k_stDefaultWorldServices, [] {
        PHY_st_WorldServices s{};
        s.m_pfnWorldMaterials = &TriMaterials::Answer;
        return s;
    }()};
};

TEST_F(PhysicsTriLists, ARecordReadsIntoANativeRecordAndAMesh) {
    PHY_cl_TriList* list = Build(physwrite::square(false, 11, 12));
    ASSERT_NE(list, nullptr);
    const PHY_st_TriListRecord* r = list->pst_Record;
    EXPECT_EQ(r->m_uwVertexCount, 4);
    EXPECT_EQ(r->m_uwTriangleCount, 2);
    // Vertices are flat floats, three to each, so place 6 is the x of the third vertex. In the
    // same way place 5 of the triangles is the last corner of the second one.
    EXPECT_EQ(r->m_pfVertices[6], 1.0f);
    EXPECT_EQ(r->m_puwTriangles[5], 2);
    EXPECT_EQ(r->m_puwMaterialIds[1], 12);
    ASSERT_NE(list->po_ShapeDesc, nullptr);
    EXPECT_EQ(list->po_ShapeDesc->getType(), NX_SHAPE_MESH);
    EXPECT_EQ(list->uc_Kind, 0);
    EXPECT_EQ(list->ul_IndexCount, 6u);
    EXPECT_EQ(list->ul_VertexCount, 4u);
    EXPECT_EQ(PHY_g_poPhysicsSDK->getNbTriangleMeshes(), 1u);
    // The impact manager's accessors: the mesh's vertices, rays on mesh shapes only.
    const float* vertices = PHY_fn_pGetTriListVertices(list);
    ASSERT_NE(vertices, nullptr);
    EXPECT_EQ(vertices[3], 1.0f);
    {
        NxActorDesc desc;
        desc.shapes.pushBack(list->po_ShapeDesc);
        NxActor* ground = Scene()->createActor(desc);
        NxSphereShapeDesc sphere;
        // The ball lies on the path of the same ray, so the false answer for it comes from the
        // shape's type and not from a miss.
        NxActor* ball = Static(sphere, NxVec3(0.5f, 0.5f, 3));
        NxRaycastHit hit;
        const NxRay down(NxVec3(0.5f, 0.5f, 10), NxVec3(0, 0, -1));
        EXPECT_TRUE(PHY_fn_bRaycastMeshShape(ground->getShapes()[0], down, 20, &hit));
        // The hit is on the square at z = 0 although the ball is higher up, because the ray is
        // tested against one shape and not against the scene.
        EXPECT_NEAR(hit.worldImpact.z, 0.0f, 1e-4f);
        EXPECT_FALSE(PHY_fn_bRaycastMeshShape(ball->getShapes()[0], down, 20, &hit)) << "not a mesh";
        // The actors go before the list, since PhysX does not allow a mesh to be released while a
        // shape still uses it.
        Scene()->releaseActor(*ground);
        Scene()->releaseActor(*ball);
    }
    PHY_fn_vReleaseTriList(list, nullptr);
    EXPECT_EQ(PHY_g_poPhysicsSDK->getNbTriangleMeshes(), 0u);

    physwrite::TriList hull = physwrite::square();
    // A fifth point above the flat square gives the hull a volume.
    hull.vertices.insert(hull.vertices.end(), {0.5f, 0.5f, 1.0f});
    hull.convex = true;
    // Cooked again after the new point and the convex flag, because the stream depends on both.
    hull.cooked = physwrite::cook(hull);
    PHY_cl_TriList* convex = Build(hull);
    ASSERT_NE(convex, nullptr);
    ASSERT_NE(convex->po_ShapeDesc, nullptr);
    EXPECT_EQ(convex->po_ShapeDesc->getType(), NX_SHAPE_CONVEX);
    EXPECT_EQ(convex->uc_Kind, 1);
    PHY_fn_vReleaseTriList(convex, convex->pst_Record);
    EXPECT_EQ(PHY_g_poPhysicsSDK->getNbConvexMeshes(), 0u);
}

TEST_F(PhysicsTriLists, OneTriangleBecomesTwoAroundTheMidpoint) {
    physwrite::TriList l = physwrite::square(true, 11, 11);
    const std::vector<uint8_t> bytes = physwrite::triListEntry(l);
    PHY_st_TriListRecord* r = PHY_fn_pReadTriListRecord(LOA_fn_oRecordOfBytes(bytes.data(), static_cast<uint32_t>(bytes.size()), "triangle list"));
    ASSERT_NE(r, nullptr);
    PHY_st_TriMeshData d;
    PHY_fn_vBuildTriMeshData(r, &d);
    // The list keeps its four vertices and gains one, which gets index 4 and starts at float 4 * 3
    // = 12. Triangle 0, 1, 2 is cut from corner 1 to the new point, which gives 0, 1, 4 and 1, 2,
    // 4 with the winding kept.
    EXPECT_EQ(d.m_ulVertexCount, 5u);
    EXPECT_EQ(d.m_ulTriangleCount, 2u);
    // The new vertex is the midpoint of the first and third: (0,0,0) and (1,1,0).
    EXPECT_EQ(d.m_pfPoints[12], 0.5f);
    EXPECT_EQ(d.m_pfPoints[13], 0.5f);
    const uint32_t expected[6] = {0, 1, 4, 1, 2, 4};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(d.m_pulIndexes[i], expected[i]) << i;
    EXPECT_EQ(d.m_puwMaterials, nullptr) << "the one triangle uses one material";
    // The mesh data and the record are freed separately.
    PHY_fn_vFreeTriMeshData(&d);
    MEM_fn_vFree(r);
}

TEST_F(PhysicsTriLists, SingleMaterialsAndPerTriangleMaterials) {
    // The last column is an SDK material index and not an id. An id without a usable material
    // falls back to 0, the default material, and so does a mixed list, which has no single answer.
    const struct {
        uint16_t first, second;
        bool single;
        uint16_t material;   // of the list
    } cases[] = {
        {11, 11, true, 1},    // the first enabled record
        {12, 12, true, 2},
        {512, 512, true, 3},  // the last created material: its index is the count minus 1, and stays
        {10, 10, true, 0},    // disabled
        {77, 77, true, 0},    // no such record
        {11, 12, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first * 1000 + c.second);
        const std::vector<uint8_t> bytes = physwrite::triListEntry(physwrite::square(false, c.first, c.second));
        PHY_st_TriListRecord* r = PHY_fn_pReadTriListRecord(LOA_fn_oRecordOfBytes(bytes.data(), static_cast<uint32_t>(bytes.size()), "triangle list"));
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(PHY_fn_bTriListSingleMaterial(r), c.single);
        EXPECT_EQ(PHY_fn_usTriListMaterial(r), c.material);
        PHY_st_TriMeshData d;
        PHY_fn_vBuildTriMeshData(r, &d);
        // The array exists only for a mixed list. Its entries are already SDK indexes: id 11
        // becomes 1 and id 12 becomes 2.
        EXPECT_EQ(d.m_puwMaterials == nullptr, c.single);
        if (d.m_puwMaterials) {
            EXPECT_EQ(d.m_puwMaterials[0], 1);
            EXPECT_EQ(d.m_puwMaterials[1], 2);
        }
        PHY_fn_vFreeTriMeshData(&d);
        MEM_fn_vFree(r);
    }
    // Only the list's entries are compared when the triangle test is off.
    PHY_g_bTriListTestMaterialList = false;
    const std::vector<uint8_t> bytes = physwrite::triListEntry(physwrite::square(true, 11, 12));
    PHY_st_TriListRecord* r = PHY_fn_pReadTriListRecord(LOA_fn_oRecordOfBytes(bytes.data(), static_cast<uint32_t>(bytes.size()), "triangle list"));
    EXPECT_TRUE(PHY_fn_bTriListSingleMaterial(r)) << "one triangle, one entry used";
    // Set back for the second half of the check, where the same record is no longer single, and
    // for later tests, as the flag is a global.
    PHY_g_bTriListTestMaterialList = true;
    EXPECT_FALSE(PHY_fn_bTriListSingleMaterial(r));
    MEM_fn_vFree(r);
}

TEST_F(PhysicsTriLists, IdsBelow512AreComputedOnceUntilTheSceneResets) {
    // The counter runs on across tests, so only differences from this value are compared. Two
    // questions for 12 cost one computation, and two for 512 cost two more, which makes 3.
    const uint32_t before = PHY_fn_ulMaterialIndexComputations();
    EXPECT_EQ(PHY_fn_usMaterialIndexOfId(12), 2);
    EXPECT_EQ(PHY_fn_usMaterialIndexOfId(12), 2);
    EXPECT_EQ(PHY_fn_ulMaterialIndexComputations() - before, 1u);
    EXPECT_EQ(PHY_fn_usMaterialIndexOfId(512), 3);
    EXPECT_EQ(PHY_fn_usMaterialIndexOfId(512), 3);
    EXPECT_EQ(PHY_fn_ulMaterialIndexComputations() - before, 3u) << "512 and above every time";
    EXPECT_EQ(PHY_fn_usMaterialIndexOfId(99), 4) << "no record: one past the enabled ones";
    // The world changes its materials; the reset forgets the old answers.
    materials.m[1].m_ucDisabled = 1;
    PHY_fn_vResetPhysics();
    EXPECT_EQ(PHY_fn_usMaterialIndexOfId(12), 1);
}

TEST_F(PhysicsTriLists, EveryDamagedRecordIsRefusedWithAMessage) {
    physwrite::TriList l = physwrite::square(false, 11, 12);
    for (const physwrite::Damaged& d : physwrite::damagedTriLists(l)) {
        SCOPED_TRACE(d.what);
        // A new capture for each record, so a message from an earlier one cannot pass for this
        // one's.
        kit::DbgCapture capture;
        EXPECT_EQ(PHY_fn_pReadTriListRecord(LOA_fn_oRecordOfBytes(d.bytes.data(), static_cast<uint32_t>(d.bytes.size()), "triangle list")), nullptr);
        EXPECT_TRUE(capture.contains(DBG_k_Error, "triangle list refused")) << d.what;
    }
    // A damaged cooked stream: the record reads, the layer refuses the mesh.
    l.cooked[l.cooked.size() / 2] ^= 0x5A;
    kit::DbgCapture capture;
    PHY_cl_TriList* list = Build(l);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->po_ShapeDesc, nullptr);
    EXPECT_TRUE(capture.contains(DBG_k_Error, "cooked mesh of a triangle list was refused"));
    PHY_fn_vReleaseTriList(list, list->pst_Record);
    // No cooked stream at all: an empty description, no message from the layer.
    l.cooked.clear();
    list = Build(l);
    EXPECT_EQ(list->po_ShapeDesc, nullptr);
    PHY_fn_vReleaseTriList(list, list->pst_Record);
}

TEST_F(PhysicsTriLists, TheLoaderReadsTheEntryAndForgetsTheListAtRelease) {
    // The context has to exist before a loader is registered with it.
    LOA_fn_vCreateContext();
    LOA_fn_lRegisterLoader(PHY_k_TriListType, PHY_fn_pLoadTriList);
    bigbuild::Entry e;
    e.key = 0x3181;
    e.type = PHY_k_TriListType;
    // The builder writes the key head itself.
    const physwrite::TriList l = physwrite::square(false, 11, 11);
    const std::vector<uint8_t> bytes = physwrite::triListEntry(l);
    e.keys = l.keys;
    // The payload starts after the key head, which would otherwise be in the entry twice; the keys
    // are passed on their own.
    e.payload.assign(bytes.begin() + static_cast<ptrdiff_t>(physwrite::bodyStart(l)), bytes.end());
    const std::string path =
        ::testing::TempDir() + "kolm-trilist-" + std::to_string(std::random_device{}()) + ".big";
    ASSERT_TRUE(bigfilekit::openBigfile(path, {e}));
    std::remove(path.c_str());
    void* loaded = nullptr;
    // The request only takes the address of the result; the pointer is read after the flush, so
    // the variable has to live until then.
    EXPECT_TRUE(LOA_fn_bRequestLoad(0x3181, 0, 0, &loaded));
    LOA_fn_vFlush();
    auto* list = static_cast<PHY_cl_TriList*>(loaded);
    ASSERT_NE(list, nullptr);
    ASSERT_NE(list->po_ShapeDesc, nullptr);
    EXPECT_EQ(list->pst_Record->m_poTriList, list);
    EXPECT_EQ(list->pst_Record->m_pucCooked, nullptr);
    // The reader can find the entry by the list's address as long as the list lives. The release
    // must undo this, or a later object at the same address would be taken for the entry.
    EXPECT_GE(BIG_fn_lFindAddress(BIG_g_pstReader, list), 0);
    PHY_fn_vReleaseTriList(list, list->pst_Record);
    // Only the value of the pointer is used here; the list itself is gone.
    EXPECT_LT(BIG_fn_lFindAddress(BIG_g_pstReader, list), 0);
    // Destroyed last, because the release and the check after it still use the loader's tables.
    LOA_fn_vDestroyContext();
}

}  // namespace
