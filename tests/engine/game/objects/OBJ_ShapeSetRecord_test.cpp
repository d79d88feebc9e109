// The collision-shape set of a game-object record (identity 0x800): a set
// requested by key, a key of another type refused, and the inline set that
// objects without template carry, read before an embedded joint set.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/bigfile/BIG.h"
#include "engine/game/objects/detail/OBJ_GameObject.h"
#include "engine/game/objects/detail/OBJ_Module.h"
#include "engine/game/objects/detail/OBJ_Services.h"
#include "engine/game/objects/detail/WOR_TemplateLinks.h"
#include "engine/simulation/physics/PHY_Collision.h"
#include "tests/kit/BigfileKit.h"
#include "tests/kit/Kit.h"
#include "tools/object_writers/ObjectWriter.h"
#include "tools/physics_writers/PhysicsWriters.h"

namespace {

namespace obsw = colwrite;

// A load mask with all bits set, so that no object record is held back by it.
uint32_t ObsAllObjects() { return 0xFFFFFFFFu; }

class ObjectShapeSets : public ::testing::Test {
protected:
    // The scratch area and the load context come up before the object module, and the two loaders
    // are registered before a file is opened, since a record can pull in shapes and sets by key.
    void SetUp() override {
        BAS_fn_vInitScratchArea();
        LOA_fn_vCreateContext();
        OBJ_fn_vStartModule();
        LOA_fn_lRegisterLoader(COL_k_ShapeType, COL_fn_pLoadShape);
        LOA_fn_lRegisterLoader(PHY_k_ShapeSetType, PHY_fn_pLoadShapeSet);
        OBJ_g_stWorldServices.m_pfnObjectLoadMask = &ObsAllObjects;
        WOR_g_stTemplateTable.ucTemplateSwitch1 = 0;
        WOR_g_stTemplateTable.ucTemplateSwitch2 = 0;
        // The random suffix keeps runs that go on at the same time from writing to one file.
        m_path = ::testing::TempDir() + "kolm-objshapes-" + std::to_string(std::random_device{}()) + ".big";
    }
    void TearDown() override {
        // The objects are released first, so that the live count below shows a leak and not the
        // objects the test still holds.
        for (OBJ_cl_GameObject* o : m_loaded) OBJ_fn_vReleaseGameObject(o, 0);
        EXPECT_EQ(OBJ_g_stObjectTable.m_ulLiveCount, 0u) << "objects left behind";
        // The service table is global; without this the mask would carry over into later tests.
        OBJ_g_stWorldServices.m_pfnObjectLoadMask = OBJ_k_stDefaultWorldServices.m_pfnObjectLoadMask;
        OBJ_fn_vStopModule();
        LOA_fn_vDestroyContext();
        BAS_fn_vFreeScratchArea();
        std::remove(m_path.c_str());
    }
    // Requests a record with a reference and flushes the loader before looking at the result. A
    // refused record gives null, which is returned but not kept for TearDown.
    OBJ_cl_GameObject* Load(uint32_t key) {
        void* record = nullptr;
        LOA_fn_bRequestLoad(key, LOA_k_AddReference, 0, &record);
        LOA_fn_vFlush();
        auto* o = static_cast<OBJ_cl_GameObject*>(record);
        if (o) m_loaded.push_back(o);
        return o;
    }
    static PHY_st_ShapeSet* SetOf(const OBJ_cl_GameObject* o) {
        return o->m_pstExtended ? o->m_pstExtended->pstShapeSet : nullptr;
    }
    // The address the reader holds for a key. The key must be in the open file, because the index
    // found is used directly.
    static void* Address(uint32_t key) {
        return BIG_g_pstReader->m_pstEntries[BIG_fn_lFindKey(BIG_g_pstReader, key)].m_pvAddress;
    }
    std::string m_path;
    std::vector<OBJ_cl_GameObject*> m_loaded;
};

TEST_F(ObjectShapeSets, ASetByKeyAndAKeyOfAnotherType) {
    objwrite::GameObject keyed;
    keyed.identity = OBJ_k_Id_Position | OBJ_k_Id_ShapeSet;
    // With the shape-set bit in the identity, soundDataKey carries the key of the shape set.
    keyed.soundDataKey = 0x30;
    objwrite::GameObject wrong = keyed;
    wrong.soundDataKey = 0x20;   // a shape, not a set
    ASSERT_TRUE(bigfilekit::openBigfile(m_path, {objwrite::entry(0x50, keyed), objwrite::entry(0x51, wrong),
                                                 obsw::keyedSetEntry(0x30, {0x20}), obsw::shapeEntry(0x20, obsw::point(1, 2, 3))}));
    OBJ_cl_GameObject* o = Load(0x50);
    ASSERT_NE(o, nullptr);
    PHY_st_ShapeSet* set = SetOf(o);
    ASSERT_NE(set, nullptr);
    // The object points at the loaded set itself and not at a copy.
    EXPECT_EQ(static_cast<void*>(set), Address(0x30));
    EXPECT_EQ(set->m_uwReferenceCount, 1) << "the object's";
    ASSERT_EQ(set->m_ucShapeCount, 1);
    ASSERT_NE(set->m_ppstShapes[0], nullptr);
    EXPECT_EQ(set->m_ppstShapes[0]->m_afGeometry[2], 3.0f);

    OBJ_cl_GameObject* w = Load(0x51);
    ASSERT_NE(w, nullptr);
    // The object still loads; it only loses the identity bit and has no set.
    EXPECT_EQ(w->m_ulIdentity & OBJ_k_Id_ShapeSet, 0u) << "only a set may fill the set slot";
    EXPECT_EQ(SetOf(w), nullptr);
}

TEST_F(ObjectShapeSets, ObjectsWithoutTemplateCarryTheirSetInline) {
    const std::vector<obsw::Shape> shapes = {obsw::box({0, 0, 0}, {1, 1, 1}), obsw::noShape(), obsw::sphere(0, 0, 2, 0.5f)};
    objwrite::GameObject inlined;
    inlined.identity = OBJ_k_Id_Matrix | OBJ_k_Id_ShapeSet | OBJ_k_Id_Dynamics;
    // Kind 0xE0 makes the reader expect a set inside the record, while 0x10 below does not.
    inlined.kind = 0xE0;
    inlined.dynamicsKey = objwrite::kAbsent;
    inlined.inlineShapeSet = obsw::inlineSetBody(shapes);
    objwrite::GameObject empty = inlined;
    empty.inlineShapeSet = obsw::inlineSetBody({});
    objwrite::GameObject damaged = inlined;
    // The first byte is the shape count. It was 3, so the reader looks for a fourth shape that the
    // body lacks, and the whole object is refused.
    damaged.inlineShapeSet[0] = 4;   // one shape more than it holds
    objwrite::GameObject ordinary = inlined;
    ordinary.kind = 0x10;            // no inline set for this kind
    // The bytes go as well, since for this kind nothing would read them.
    ordinary.inlineShapeSet.clear();
    ASSERT_TRUE(bigfilekit::openBigfile(m_path, {objwrite::entry(0x50, inlined), objwrite::entry(0x51, empty),
                                                 objwrite::entry(0x52, damaged), objwrite::entry(0x53, ordinary)}));
    OBJ_cl_GameObject* o = Load(0x50);
    ASSERT_NE(o, nullptr);
    PHY_st_ShapeSet* set = SetOf(o);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->m_uwReferenceCount, 1) << "the object's";
    ASSERT_EQ(set->m_ucShapeCount, 3);
    // The shape of no kind keeps its slot as null, so the sphere stays at index 2.
    EXPECT_EQ(set->m_ppstShapes[1], nullptr);
    for (int i : {0, 2}) {
        ASSERT_NE(set->m_ppstShapes[i], nullptr) << i;
        // Inline shapes are held by their set alone.
        EXPECT_EQ(set->m_ppstShapes[i]->m_uwReferenceCount, 1) << i;
    }
    EXPECT_EQ(set->m_ppstShapes[2]->m_afGeometry[3], 0.5f);
    // The joint set follows the shapes in the record, so it can only be found if the shapes were
    // read to their exact end.
    EXPECT_NE(o->m_pstDynamics, nullptr) << "the joint set after the shapes was read";

    OBJ_cl_GameObject* e = Load(0x51);
    ASSERT_NE(e, nullptr);
    ASSERT_NE(SetOf(e), nullptr);
    // A count of zero still gives the object a set, unlike the ordinary kind below, which has
    // none.
    EXPECT_EQ(SetOf(e)->m_ucShapeCount, 0) << "an empty set";

    // Opened only now, so that the message found comes from the damaged record.
    kit::DbgCapture capture;
    EXPECT_EQ(Load(0x52), nullptr);
    EXPECT_TRUE(capture.contains(DBG_k_Error, "cut short"));

    OBJ_cl_GameObject* p = Load(0x53);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(SetOf(p), nullptr);
    // The dynamics bit is set here too, but the key is absent and this kind embeds no joint set.
    EXPECT_EQ(p->m_pstDynamics, nullptr);
}

}  // namespace
