// The zones of the current object (its collision primitives) read by index,
// found by id, bone and point, and placed; and the cone and range searches
// into arrays, with their ordering and, on a physics scene, their sight rays
// through see-through surfaces.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <deque>
#include <memory>
#include <vector>

#include "ai/natives/AI_Natives.h"
#include "ai/runtime/AI_RuntimeScript.h"
#include "ai/runtime/AI_Runtime.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/game/objects/OBJ.h"
#include "engine/foundation/records/object/OBJ_Records.h"
#include "engine/simulation/physics/PHY_Collision.h"
#include "engine/simulation/physics/PHY_Dynamics.h"
#include "tests/ai/natives/PhysicsNativesKit.h"
#include "tests/kit/Kit.h"
#include "tests/kit/NativeKit.h"
#include "tests/kit/WorldKit.h"
#include "tests/kit/ObjectSlotKit.h"

namespace zone_search_test {

using nativekit::Call;

AI_Word P(const void* p) { return AI_fn_ulPointerWord(p); }
float Fl(AI_Word w) { return AI_fn_fWordFloat(w); }

// Zones and shape sets owned by a test.
struct Zones {
    COL_st_Primitive* Make(uint8_t kind, std::vector<float> geometry, uint8_t id = 0, uint16_t flags = 0) {
        COL_st_Primitive& p = shapes.emplace_back();
        p.m_ucKind = kind;
        p.m_uwFlags = flags;
        p.m_ucByte = id;
        p.m_ucBone = p.m_ucSecondBone = 255;
        std::memcpy(p.m_afGeometry, geometry.data(), geometry.size() * sizeof(float));
        for (uint16_t i = 0; i < 8; ++i) p.m_auwSurfaceIds[i] = uint16_t(100 + i);
        return &p;
    }
    // An oriented box of half extents h placed at t with its axes turned
    // a quarter turn about z.
    COL_st_Primitive* TurnedBox(MATH_st_Vector h, MATH_st_Vector t, uint8_t id = 0) {
        return Make(COL_k_PrimOrientedBox, {h.x, h.y, h.z, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, t.x, t.y, t.z, 1}, id);
    }
    void Give(OBJ_cl_GameObject* o, std::vector<COL_st_Primitive*> slots) {
        lists.push_back(std::move(slots));
        PHY_st_ShapeSet& set = sets.emplace_back();
        set.m_uwReferenceCount = 1;
        set.m_ucShapeCount = uint8_t(lists.back().size());
        set.m_ppstShapes = lists.back().data();
        o->m_ulIdentity |= OBJ_k_Id_ShapeSet | OBJ_k_Id_Extended;
        if (!o->m_pstExtended) o->m_pstExtended = &extended.emplace_back();
        o->m_pstExtended->pstShapeSet = &set;
    }
    std::deque<COL_st_Primitive> shapes;
    std::deque<std::vector<COL_st_Primitive*>> lists;
    std::deque<PHY_st_ShapeSet> sets;
    std::deque<OBJ_st_Extended> extended;
};

// The 60-byte search record as AI code lays it out.
struct SearchRecord {
    float origin[3] = {0, 0, 0};
    float direction[3] = {1, 0, 0};
    float range = 10.0f;
    float slope = 0.0f;
    float radius = 0.0f;
    AI_Word skip = 0;
    AI_Handle arrays[4] = {AI_k_NoHandle, AI_k_NoHandle, AI_k_NoHandle, AI_k_NoHandle};
    uint8_t shapes[3] = {255, 255, 255};
    uint8_t flags = 0;
};
static_assert(sizeof(SearchRecord) == 60);

// The candidate and three result arrays of a search, by handle.
struct SearchArrays {
    SearchArrays() {
        const uint8_t types[4] = {AI_k_TypeRef, AI_k_TypeRef, AI_k_TypeFloat, AI_k_TypeFloat};
        for (int i = 0; i < 4; ++i) handles[i] = AI_fn_hAllocObjectHandle(sizeof(AI_Word), 4, types[i], 0, 0);
    }
    AI_st_Array* A(int i) const { return AI_fn_pObjectFromHandle(handles[i]); }
    void Candidates(const std::vector<OBJ_cl_GameObject*>& objects) const {
        for (OBJ_cl_GameObject* o : objects) AI_fn_vArrayInsertAt(A(0), A(0)->m_lCount, P(o));
    }
    SearchRecord Record() const {
        SearchRecord r;
        std::memcpy(r.arrays, handles, sizeof(handles));
        return r;
    }
    std::vector<AI_Word> Objects() const { return Words(1); }
    std::vector<float> Floats(int i) const {
        std::vector<float> out;
        for (AI_Word w : Words(i)) out.push_back(Fl(w));
        return out;
    }
    std::vector<AI_Word> Words(int i) const {
        std::vector<AI_Word> out;
        for (int32_t k = 0; k < A(i)->m_lCount; ++k) out.push_back(AI_fn_ulArrayGetAt(A(i), k));
        return out;
    }
    AI_Handle handles[4];
};

class ZoneNativesTest : public ::testing::Test {
protected:
    void SetUp() override {
        e = AI_fn_pNewEngineRecord();
        AI_g_pstEngine = e;
        AI_g_pstHandleTable = AI_fn_pNewHandleTable();
        current = kit.Make(0.0f);
        e->m_pstCurrentObject = current;
    }
    void TearDown() override {
        AI_fn_vFreeHandleTable();
        AI_fn_vDeleteEngineRecord(e);
        AI_g_pstEngine = nullptr;
    }
    // A full matrix in place of the object's position (the kit frees it).
    static MATH_st_Matrix* GiveMatrix(OBJ_cl_GameObject* o) {
        MEM_fn_vFree(o->m_pvTransform);
        auto* m = static_cast<MATH_st_Matrix*>(MEM_fn_pvAlloc(2 * sizeof(MATH_st_Matrix)));
        m[0] = m[1] = MATH_g_stIdentityMatrix;
        o->m_pvTransform = m;
        o->m_ulIdentity |= OBJ_k_Id_Matrix;
        return m;
    }
    OBJ_cl_GameObject* At(MATH_st_Vector p) {
        OBJ_cl_GameObject* o = kit.Make(0.0f);
        *static_cast<MATH_st_Vector*>(o->m_pvTransform) = p;
        return o;
    }

    worldkit::World kit{false};
    AI_st_Engine* e = nullptr;
    OBJ_cl_GameObject* current = nullptr;
    Zones zones;
};

TEST_F(ZoneNativesTest, ZonesReadByIndex) {
    COL_st_Primitive* sphere = zones.Make(COL_k_PrimSphere, {1, 2, 3, 1.5f}, 5, COL_k_PrimOnBone);
    sphere->m_ucBone = 3;
    COL_st_Primitive* box = zones.Make(COL_k_PrimBox, {-1, -2, -3, 1, 2, 3}, 7);
    COL_st_Primitive* turned = zones.TurnedBox({1, 2, 3}, {0, 0, 0}, 5);
    COL_st_Primitive* capsule =
        zones.Make(COL_k_PrimCapsule, {0, 0, 0, 0, 0, 4, 0.5f}, 9, COL_k_PrimOnBone | COL_k_PrimTwoBones);
    capsule->m_ucBone = 1;
    capsule->m_ucSecondBone = 2;
    zones.Give(current, {sphere, box, nullptr, turned, capsule});

    EXPECT_EQ(Call(0x297), 5u);
    EXPECT_EQ(Call(0x28A, {4}), 1u);
    EXPECT_EQ(Call(0x28A, {5}), 0u);
    struct Case {
        uint32_t id;
        AI_Word a, b, expected;
    };
    const Case cases[] = {
        // Searches start after the start index; -1 (as 16 bits too) from 0.
        {0x290, 5, 0xFFFFFFFFu, 0}, {0x290, 5, 0xFFFF, 0}, {0x290, 5, 0, 3}, {0x290, 5, 3, 255},
        {0x290, 255, 0xFFFFFFFFu, 255}, {0x290, 6, 0xFFFFFFFFu, 255},
        {0x298, 2, 0xFFFFFFFFu, 4}, {0x298, 3, 0xFFFFFFFFu, 0}, {0x298, 3, 0, 255},
        {0x28B, 3, 0, COL_k_PrimOrientedBox}, {0x29D, 1, 0, 7}, {0x29D, 2, 0, 255}, {0x29D, 5, 0, 255},
        // The bone needs bit 0 or 3 of the flags, the second id bit 0.
        {0x299, 0, 0, 3}, {0x299, 1, 0, 255}, {0x299, 4, 0, 1}, {0x29A, 4, 0, 2}, {0x29A, 0, 0, 255},
        {0x28C, 1, 2, 102}, {0x28C, 1, 9, 107}, {0x28C, 7, 0, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(Call(c.id, {c.a, c.b}), c.expected) << std::hex << c.id << " " << c.a;
    EXPECT_EQ(Fl(Call(0x28D, {0})), 1.5f);
    EXPECT_EQ(Fl(Call(0x28D, {4})), 0.5f);
    EXPECT_EQ(Fl(Call(0x28D, {1})), 0.0f);
    EXPECT_EQ(Fl(Call(0x28E, {4})), 4.0f);
    EXPECT_EQ(Fl(Call(0x28E, {0})), 0.0f);
    MATH_st_Vector size{7, 7, 7};
    Call(0x29B, {P(&size), 1});
    EXPECT_EQ(size.x, 2.0f);
    EXPECT_EQ(size.z, 6.0f);
    Call(0x29B, {P(&size), 3});
    EXPECT_EQ(size.y, 4.0f) << "twice the half size kept";
    size = {7, 7, 7};
    Call(0x29B, {P(&size), 0});
    Call(0x29B, {P(&size), 9});
    EXPECT_EQ(size.x, 7.0f) << "other kinds and no zone leave the buffer";

    // Without the zone bit (or without the extension) there are no zones.
    for (const OBJ_fl_Identity drop : {OBJ_k_Id_ShapeSet, OBJ_k_Id_Extended}) {
        current->m_ulIdentity &= ~drop;
        EXPECT_EQ(Call(0x297), 0u);
        EXPECT_EQ(Call(0x29D, {0}), 255u);
        EXPECT_EQ(Call(0x299, {0}), 255u);
        EXPECT_EQ(Call(0x290, {5, 0xFFFFFFFFu}), 255u);
        EXPECT_EQ(Call(0x28C, {0, 0}), 0u);
        current->m_ulIdentity |= drop;
    }
}

TEST_F(ZoneNativesTest, ZoneAtAPointInTheObjectsFrame) {
    // Two overlapping spheres, a turned oriented box and a capsule; the
    // object stands at (10, 0, 0) turned a quarter turn about z.
    COL_st_Primitive* big = zones.Make(COL_k_PrimSphere, {0, 0, 0, 2});
    COL_st_Primitive* small = zones.Make(COL_k_PrimSphere, {1, 0, 0, 1});
    COL_st_Primitive* turned = zones.TurnedBox({0.5f, 3, 0.5f}, {0, 0, 10});
    COL_st_Primitive* capsule = zones.Make(COL_k_PrimCapsule, {0, 0, 20, 0, 4, 20, 1});
    COL_st_Primitive* box = zones.Make(COL_k_PrimBox, {-1, -1, 30, 1, 1, 31});
    zones.Give(current, {nullptr, big, small, turned, capsule, box});
    MATH_st_Matrix* m = GiveMatrix(current);
    m->X = {0, 1, 0};
    m->Y = {-1, 0, 0};
    m->T = {10, 0, 0};
    struct Case {
        MATH_st_Vector world;
        AI_Word start, expected;
    };
    const Case cases[] = {
        {{10, 1.5f, 0}, 0, 1},    // local (1.5, 0, 0): inside both spheres, the lower index
        {{10, 1.5f, 0}, 2, 2},    // from index 2
        {{10, 1.5f, 0}, 3, 255},
        {{10, 2.0f, 0}, 0, 1},    // on the big sphere's surface
        {{10, 2.5f, 10}, 0, 3},   // local (2.5, 0, 10): along the box's long axis, turned
        {{12.5f, 0, 10}, 0, 255}, // local (0, -2.5, 10): across it
        {{8.5f, 0.5f, 20.5f}, 0, 4},  // local (0.5, 1.5, 20.5): within the capsule's radius
        {{4.5f, 0, 20}, 0, 255},  // local (0, 5.5, 20): past the capsule's end
        {{10, 0, 30.5f}, 0, 5},
        {{10, 0, 31.5f}, 0, 255},
        {{10, 0, 0}, 6, 255},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Call(0x294, {P(&c.world), c.start}), c.expected)
            << c.world.x << " " << c.world.y << " " << c.world.z << " from " << c.start;
}

TEST_F(ZoneNativesTest, ZoneCentresAndMatrices) {
    COL_st_Primitive* box = zones.Make(COL_k_PrimBox, {0, 0, 0, 2, 4, 6});
    COL_st_Primitive* capsule = zones.Make(COL_k_PrimCapsule, {0, 0, 1, 0, 0, 5, 0.5f});
    zones.Give(current, {box, capsule});
    static_cast<MATH_st_Vector*>(current->m_pvTransform)->y = 3.0f;
    MATH_st_Vector c{9, 9, 9};
    Call(0x28F, {P(&c), 0});
    EXPECT_EQ(c.x, 1.0f);
    EXPECT_EQ(c.y, 2.0f);
    EXPECT_EQ(c.z, 3.0f);
    Call(0x28F, {P(&c), 2});
    EXPECT_EQ(c.x, 0.0f) << "no zone: the zero vector";

    // A capsule's matrix stands at its start: in the object's frame, then
    // moved by the object's position.
    MATH_st_Matrix m{};
    EXPECT_EQ(Call(0x29C, {1, 1, P(&m)}), 0xFFFFFFFFu);
    EXPECT_NEAR(m.T.z, 1.0f, 1e-5f);
    EXPECT_NEAR(m.T.y, 0.0f, 1e-5f);
    EXPECT_EQ(Call(0x29C, {1, 0, P(&m)}), 0xFFFFFFFEu);
    EXPECT_NEAR(m.T.z, 1.0f, 1e-5f);
    EXPECT_NEAR(m.T.y, 3.0f, 1e-5f);
    EXPECT_EQ(Call(0x29C, {0, 1, P(&m)}), 0xFFFFFFFFu);
    EXPECT_EQ(m.T.x, 1.0f);
    EXPECT_EQ(m.T.z, 3.0f);
    EXPECT_EQ(Call(0x29C, {0, 2, P(&m)}), 255u) << "not on a bone";
    m.T = {7, 7, 7};
    EXPECT_EQ(Call(0x29C, {0, 5, P(&m)}), 3u);
    EXPECT_EQ(m.T.x, 7.0f) << "an unknown form writes nothing";
}

TEST_F(ZoneNativesTest, RangeSearchPutsEachNearerCandidateFirst) {
    SearchArrays s;
    OBJ_cl_GameObject *five = At({5, 0, 0}), *three = At({0, 3, 0}), *four = At({0, 0, -4}), *twelve = At({12, 0, 0});
    s.Candidates({five, three, nullptr, twelve, four});
    SearchRecord r = s.Record();
    r.flags = 0x10;
    Call(0x648, {P(&r)});
    EXPECT_EQ(s.Objects(), (std::vector<AI_Word>{P(three), P(five), P(four)}));
    EXPECT_EQ(s.Floats(2), (std::vector<float>{3, 5, 4}));
    EXPECT_EQ(s.Floats(3), (std::vector<float>{-1, -1, -1}));
    // Ordered by score (bit 4 clear), the best starts at the slope: with a
    // slope of 0 no distance is better and all are appended, after what
    // the arrays held.
    r.flags = 0;
    r.skip = P(five);
    Call(0x648, {P(&r)});
    EXPECT_EQ(s.Objects(), (std::vector<AI_Word>{P(three), P(five), P(four), P(three), P(four)}));
}

TEST_F(ZoneNativesTest, ConeSearchKeepsWhatLiesInsideTheCone) {
    SearchArrays s;
    OBJ_cl_GameObject* onOrigin = At({0, 0, 0});
    OBJ_cl_GameObject* behind = At({-3, 0, 0});
    OBJ_cl_GameObject* wide = At({4, 3, 0});       // m 3, a 4: outside a slope of 0.5
    OBJ_cl_GameObject* offAxis = At({8, 1, 0});    // score 1/8
    OBJ_cl_GameObject* onAxis = At({6, 0, 0});     // score 0
    OBJ_cl_GameObject* scaled = At({4, 2.5f, 0});  // m 2.5 - 0.5 x 2 = 1.5 < 2: inside, score 0.375
    MATH_st_Matrix* scale = GiveMatrix(scaled);
    scale->X = {2, 0, 0};
    scale->Y = {0, 2, 0};
    scale->Z = {0, 0, 3};
    scale->T = {4, 2.5f, 0};
    s.Candidates({onOrigin, behind, wide, offAxis, onAxis, scaled});
    SearchRecord r = s.Record();
    r.slope = 0.5f;
    r.radius = 0.5f;
    Call(0x646, {P(&r)});
    // offAxis (0.0625) beats the slope, onAxis (-0.083) beats it, scaled
    // (0.375) does not.
    EXPECT_EQ(s.Objects(), (std::vector<AI_Word>{P(onAxis), P(offAxis), P(scaled)}));
    const std::vector<float> scores = s.Floats(3);
    ASSERT_EQ(scores.size(), 3u);
    EXPECT_NEAR(scores[0], -0.5f / 6.0f, 1e-6f);
    EXPECT_NEAR(scores[1], 0.5f / 8.0f, 1e-6f);
    EXPECT_NEAR(scores[2], 1.5f / 4.0f, 1e-6f);
    EXPECT_EQ(s.Floats(2)[0], 6.0f);
}

TEST_F(ZoneNativesTest, SearchesRefuseRecordsWithoutTheirArrays) {
    SearchArrays s;
    OBJ_cl_GameObject* near = At({1, 0, 0});
    s.Candidates({near});
    SearchRecord r = s.Record();
    r.flags = 0x10;
    r.arrays[2] = AI_k_NoHandle;
    for (uint32_t id : {0x646u, 0x647u, 0x648u, 0x649u}) Call(id, {P(&r)});
    EXPECT_TRUE(s.Objects().empty());
    Call(0x648, {0});
    // A vector array is no array of words.
    r = s.Record();
    r.arrays[3] = AI_fn_hAllocObjectHandle(12, 2, AI_k_TypeVector, 0, 0);
    Call(0x648, {P(&r)});
    EXPECT_TRUE(s.Objects().empty());
    // The candidate array may take the results: the search walks the
    // candidates it was given only.
    r = s.Record();
    r.flags = 0x10;
    r.arrays[1] = r.arrays[0];
    Call(0x648, {P(&r)});
    EXPECT_EQ(s.Words(0), (std::vector<AI_Word>{P(near), P(near)}));
}

// ---- Sight rays ----------------------------------------------------------------------------------------
// The skipped object's word is 0 (nobody) or a live object; any other word
// refuses the search, with a message, and the arrays are left as they were.
TEST_F(ZoneNativesTest, ASkippedObjectWordThatNamesNoLiveObjectRefusesTheSearch) {
    SearchArrays s;
    OBJ_cl_GameObject* near = At({1, 0, 0});
    s.Candidates({near});
    OBJ_cl_GameObject stray{};   // an object outside the object table
    const std::pair<const char*, AI_Word> bad[] = {
        {"an object outside the table", P(&stray)},
        {"the inside of a live object", P(reinterpret_cast<uint8_t*>(near) + 8)},
        {"a value-stack address", AI_k_StackWordTag | 16},
        {"a word naming no pointer", 0x7FFFFFF0u},
    };
    for (const auto& [what, word] : bad) {
        SCOPED_TRACE(what);
        SearchRecord r = s.Record();
        r.flags = 0x10;
        r.skip = word;
        kit::DbgCapture capture;
        for (uint32_t id : {0x646u, 0x647u, 0x648u, 0x649u}) Call(id, {P(&r)});
        EXPECT_TRUE(s.Objects().empty());
        EXPECT_EQ(capture.lines(DBG_k_Error).size(), 4u);
        EXPECT_TRUE(capture.contains(DBG_k_Error, "names no live object"));
    }
    SearchRecord r = s.Record();
    r.flags = 0x10;
    Call(0x648, {P(&r)});
    EXPECT_EQ(s.Objects(), (std::vector<AI_Word>{P(near)}));
}

class SightSearch : public physnatkit::PhysicsNatives {
protected:
    // An object at (x, 0, z); its shapes are added by Wall and Target.
    OBJ_cl_GameObject* Object(float x, float z) {
        positions.push_back({x, 0, z});
        // A live object of the table: the searches take no other.
        OBJ_cl_GameObject& o = objectslotkit::NewObject();
        o.m_ulIdentity = OBJ_k_Id_Position;
        o.m_pvTransform = &positions.back();
        return &o;
    }
    // A thin static box across the x axis, the object's zone 0 with the
    // surface words given.
    void Wall(OBJ_cl_GameObject* object, uint16_t w0, uint16_t w4) {
        NxBoxShapeDesc b;
        b.dimensions = NxVec3(0.1f, 2.0f, 2.0f);
        b.groupsMask.bits0 = 1;
        Instance(Static(b, At(object))->getShapes()[0], object);
        COL_st_Primitive* zone = zones.Make(COL_k_PrimBox, {-0.1f, -2, -2, 0.1f, 2, 2});
        zone->m_auwSurfaceIds[0] = w0;
        zone->m_auwSurfaceIds[4] = w4;
        zones.Give(object, {zone});
    }
    // A static sphere of radius 0.5 around the object, without a zone.
    void Target(OBJ_cl_GameObject* object) {
        NxSphereShapeDesc s;
        s.radius = 0.5f;
        s.groupsMask.bits0 = 1;
        Instance(Static(s, At(object))->getShapes()[0], object);
    }
    static NxVec3 At(OBJ_cl_GameObject* o) {
        const auto* p = static_cast<const MATH_st_Vector*>(o->m_pvTransform);
        return NxVec3(p->x, p->y, p->z);
    }
    void Instance(NxShape* shape, OBJ_cl_GameObject* object) {
        instances.push_back(std::make_unique<PHY_st_ShapeInstance>());
        PHY_st_ShapeInstance* i = instances.back().get();
        *i = PHY_st_ShapeInstance{};
        i->m_poShape = shape;
        i->m_poObject = object;
        i->m_aulGroupsMask[0] = 1;
        shape->userData = i;
    }
    objectslotkit::OpenTable table;
    std::deque<MATH_st_Vector> positions;
    std::vector<std::unique_ptr<PHY_st_ShapeInstance>> instances;
    Zones zones;
};

TEST_F(SightSearch, SeeThroughSurfacesLetTheRayPass) {
    struct Case {
        uint16_t w0, w4;
        bool option, inSight;
    };
    const Case cases[] = {
        {96, 0, false, true},    {97, 0, false, false}, {109, 0, false, false}, {109, 0, true, true},
        {96, 157, false, false}, {1, 156, false, true}, {140, 0, true, false},
    };
    // Each case on its own line of the scene, 10 apart.
    float z = 0.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "surface " << c.w0 << "/" << c.w4 << (c.option ? " with the option" : ""));
        z += 10.0f;
        SearchArrays s;
        OBJ_cl_GameObject* candidate = Object(10, z);
        Wall(Object(5, z), c.w0, c.w4);
        Target(candidate);
        s.Candidates({candidate});
        SearchRecord r = s.Record();
        r.origin[2] = z;
        r.range = 20.0f;
        r.flags = uint8_t(0x11 | (c.option ? 0x08 : 0));
        Call(0x649, {P(&r)});
        EXPECT_EQ(s.Objects().size(), c.inSight ? 1u : 0u);
        // Without the first sight bit no ray is cast, whatever the others say.
        r.flags = 0x16;
        Call(0x649, {P(&r)});
        EXPECT_EQ(s.Objects().size(), c.inSight ? 2u : 1u);
    }
}

TEST_F(SightSearch, TheFirstHitThatIsNotSeeThroughDecides) {
    SearchArrays s;
    OBJ_cl_GameObject* candidate = Object(10, 0);
    OBJ_cl_GameObject* other = Object(8, 0);
    Wall(Object(5, 0), 96, 0);
    s.Candidates({candidate});
    SearchRecord r = s.Record();
    r.range = 20.0f;
    r.slope = 0.5f;
    r.flags = 0x11;
    Call(0x649, {P(&r)});
    EXPECT_TRUE(s.Objects().empty()) << "the candidate has no shape: only the see-through wall is hit";
    // Another object in the way decides against the candidate; skipped, it
    // is no longer in the way.
    Target(other);
    Target(candidate);
    Call(0x649, {P(&r)});
    EXPECT_TRUE(s.Objects().empty());
    r.skip = P(other);
    Call(0x647, {P(&r)});
    EXPECT_EQ(s.Objects().size(), 1u) << "the cone search in sight";
    // A first point on a shape needs the candidate's dynamics record.
    r.shapes[0] = 0;
    Call(0x649, {P(&r)});
    EXPECT_EQ(s.Objects().size(), 1u);
}

}  // namespace zone_search_test
