// Overlap walks of the current object, by boxes and by collision zones, and
// its zone mask record.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <deque>
#include <utility>
#include <vector>

#include "ai/natives/AI_Natives.h"
#include "ai/runtime/AI_Runtime.h"
#include "engine/game/objects/OBJ.h"
#include "engine/foundation/records/object/OBJ_Records.h"
#include "engine/simulation/physics/PHY_Collision.h"
#include "engine/simulation/physics/PHY_Dynamics.h"
#include "tests/kit/NativeKit.h"
#include "tests/kit/WorldKit.h"

namespace {

using nativekit::Call;

// Drives the overlap and zone mask natives by number against a hand-built current object and
// checks the words they return. Tests make objects with Object, hang overlap lists and shape slots
// on them, then feed each returned cursor into the next Call. A cursor packs the list index in
// bits 0 to 7, the other object's slot in bits 8 to 13, the own slot in bits 14 to 19 and a done
// flag in bit 28. The engine structs point into the fixture's deques, whose elements stay in place
// when more are appended.
class OverlapNativesTest : public ::testing::Test {
protected:
    // The natives reach the current object through the global record, so both must be in place
    // before the first Call.
    void SetUp() override {
        e = AI_fn_pNewEngineRecord();
        AI_g_pstEngine = e;
        current = Object(0.0f);
        e->m_pstCurrentObject = current;
    }
    // The global is cleared after the delete so that no later test finds a pointer to a freed
    // record.
    void TearDown() override {
        AI_fn_vDeleteEngineRecord(e);
        AI_g_pstEngine = nullptr;
    }
    // An object at (0, y, 0) with an extension of the test's.
    OBJ_cl_GameObject* Object(float y) {
        OBJ_cl_GameObject* o = kit.Make(y);
        m_extended.emplace_back();
        o->m_ulIdentity |= OBJ_k_Id_Extended;
        o->m_pstExtended = &m_extended.back();
        return o;
    }
    // Needs an object that already has an extension. The list moves into m_lists before its data
    // pointer is taken, since the parameter ends with the call.
    void Overlaps(OBJ_cl_GameObject* o, std::vector<OBJ_cl_GameObject*> list) {
        m_lists.push_back(std::move(list));
        o->m_ulIdentity |= OBJ_k_Id_OverlapList;
        o->m_pstExtended->ppoOverlaps = m_lists.back().data();
        o->m_pstExtended->uwOverlapCount = uint16_t(m_lists.back().size());
    }
    // Each surface id is 100 plus its column, so a value read back names its column; 107 comes
    // from column 7.
    COL_st_Primitive* Sphere(float x, float y, float z, float r, uint16_t flags = COL_k_PrimZone) {
        COL_st_Primitive& p = m_shapes.emplace_back();
        p.m_ucKind = COL_k_PrimSphere;
        p.m_uwFlags = flags;
        const float g[4] = {x, y, z, r};
        std::memcpy(p.m_afGeometry, g, sizeof(g));
        for (uint16_t i = 0; i < 8; ++i) p.m_auwSurfaceIds[i] = uint16_t(100 + i);
        return &p;
    }
    // The shapes in slots 0, 1, ... (null: an empty slot).
    void Shapes(OBJ_cl_GameObject* o, std::vector<COL_st_Primitive*> shapes) {
        // Null entries stay in the vector, so a shape's position in it is the slot number a cursor
        // reports.
        m_slots.push_back(std::move(shapes));
        PHY_st_ShapeSet& set = m_sets.emplace_back();
        set.m_uwReferenceCount = 1;
        set.m_ucShapeCount = uint8_t(m_slots.back().size());
        set.m_ppstShapes = m_slots.back().data();
        o->m_ulIdentity |= OBJ_k_Id_ShapeSet;
        o->m_pstExtended->pstShapeSet = &set;
    }
    static uint32_t Index(uint32_t c) { return c & 0xFF; }
    static uint32_t Other(uint32_t c) { return (c >> 8) & 0x3F; }
    static uint32_t Own(uint32_t c) { return (c >> 14) & 0x3F; }
    static bool Done(uint32_t c) { return (c >> 28) & 1; }

    worldkit::World kit{false};
    AI_st_Engine* e = nullptr;
    OBJ_cl_GameObject* current = nullptr;
    std::deque<OBJ_st_Extended> m_extended;
    std::deque<std::vector<OBJ_cl_GameObject*>> m_lists;
    std::deque<COL_st_Primitive> m_shapes;
    std::deque<std::vector<COL_st_Primitive*>> m_slots;
    std::deque<PHY_st_ShapeSet> m_sets;
};

TEST_F(OverlapNativesTest, BoxStepsWalkTheOverlapList) {
    std::vector<OBJ_cl_GameObject*> others;
    for (int i = 0; i < 6; ++i) others.push_back(Object(float(i)));
    others[2]->m_ucKind = 7;
    others[4]->m_ucKind = 7;
    Overlaps(current, others);
    const uint32_t start = Call(0x240);
    EXPECT_EQ(start, 0x0C000000u);
    // The start word also has index 0, but bits 26 and 27 are set and its first step lands on
    // entry 0, while a plain 3 steps on to 4.
    EXPECT_EQ(Index(Call(0x245, {start})), 0u);
    EXPECT_EQ(Index(Call(0x245, {3})), 4u);
    // 0x241 changes the cursor so that the next step lands on entry 3 itself rather than 4.
    EXPECT_EQ(Index(Call(0x245, {Call(0x241, {3})})), 3u);
    EXPECT_EQ(Call(0x243, {Call(0x245, {3})}), AI_fn_ulPointerWord(others[4]));
    // The kind filter skips to the next object of that kind; past the last, done.
    uint32_t c = Call(0x24A, {start, 7});
    EXPECT_EQ(Index(c), 2u);
    c = Call(0x24A, {c, 7});
    EXPECT_EQ(Index(c), 4u);
    c = Call(0x24A, {c, 7});
    EXPECT_TRUE(Done(c));
    // A finished cursor holds the list length as its index, one past the last entry.
    EXPECT_EQ(Index(c), 6u);
    EXPECT_EQ(Call(0x242, {c}), 1u);
    EXPECT_EQ(Call(0x243, {c}), 0u);
    EXPECT_EQ(Call(0x245, {c}), c);   // a done cursor stays done
    // The own-flags filter answers for every object alike.
    current->m_ulControl = 0x4;
    // The tested word is m_ulControl of the current object: 0x4 shares no bit with 0x3, so the
    // walk ends at once, while mask 0x4 accepts entry 0.
    EXPECT_TRUE(Done(Call(0x249, {start, 0x3})));
    EXPECT_EQ(Index(Call(0x249, {start, 0x4})), 0u);
    others[1]->m_ulIdentity |= 0x00100000;
    EXPECT_EQ(Index(Call(0x246, {start, 0x00100000})), 1u);
    EXPECT_EQ(Index(Call(0x247, {start, 0x00100000 | OBJ_k_Id_Position})), 1u);
    others[5]->m_uwStatus = 0x0040;
    EXPECT_EQ(Index(Call(0x248, {start, 0x0040})), 5u);
}

TEST_F(OverlapNativesTest, OrientedBoxesAreTested) {
    OBJ_cl_GameObject* near = Object(0.0f);
    OBJ_cl_GameObject* far = Object(0.0f);
    OBJ_st_BoundingVolume boxes[3] = {};
    for (int i = 0; i < 3; ++i) {
        boxes[i].stOrientedBox.stMatrix = MATH_g_stIdentityMatrix;
        // Extents are full edge lengths, 1 to each side here, so two boxes meet up to a centre
        // distance of 2: near at 1.5 overlaps, far at 2.5 does not.
        boxes[i].stOrientedBox.stExtents = {2, 2, 2};
    }
    boxes[1].stOrientedBox.stMatrix.T = {1.5f, 0, 0};
    boxes[2].stOrientedBox.stMatrix.T = {2.5f, 0, 0};
    OBJ_cl_GameObject* objects[3] = {current, near, far};
    for (int i = 0; i < 3; ++i) {
        objects[i]->m_ulIdentity |= OBJ_k_Id_OrientedBox;
        objects[i]->m_pstBoundingVolume = &boxes[i];
    }
    // Far comes first, so a step that skipped the box test would answer index 0.
    Overlaps(current, {far, near});
    const uint32_t c = Call(0x245, {Call(0x240)});
    EXPECT_EQ(Index(c), 1u);
    EXPECT_TRUE(Done(Call(0x245, {c})));
    // A box relative to its position (identity 0x1) moves with it.
    *static_cast<MATH_st_Vector*>(far->m_pvTransform) = {-1.0f, 0, 0};
    EXPECT_EQ(Index(Call(0x245, {Call(0x240)})), 0u);
}

TEST_F(OverlapNativesTest, WithoutAnOverlapListAWalkEndsAtOnce) {
    EXPECT_TRUE(Done(Call(0x245, {Call(0x240)})));
    EXPECT_TRUE(Done(Call(0x24B, {Call(0x240)})));
    EXPECT_EQ(Call(0x243, {0}), 0u);
}

TEST_F(OverlapNativesTest, ZoneStepsReportEveryTouchingPairInOrder) {
    OBJ_cl_GameObject* a = Object(0.0f);
    OBJ_cl_GameObject* b = Object(0.0f);
    OBJ_cl_GameObject* plain = Object(0.0f);   // no shape set: passed over
    // The empty slot 0 still counts, which is why the own slot of each pair is 1. The other
    // spheres lie 1 away, within the reach of 1 + 0.5.
    Shapes(current, {nullptr, Sphere(0, 0, 0, 1)});
    Shapes(a, {Sphere(1, 0, 0, 0.5f), Sphere(0, 1, 0, 0.5f)});
    Shapes(b, {Sphere(-1, 0, 0, 0.5f), Sphere(0, -1, 0, 0.5f, 0), Sphere(0, 0, 1, 0.5f)});
    Overlaps(current, {a, plain, b});
    std::vector<std::pair<uint32_t, uint32_t>> pairs;
    uint32_t c = Call(0x240);
    // Four pairs and the final step need five rounds; the limit stops a walk that never finishes.
    for (int guard = 0; guard < 10; ++guard) {
        c = Call(0x24B, {c});
        if (Done(c)) break;
        EXPECT_EQ(Own(c), 1u);
        pairs.emplace_back(Index(c), Other(c));
    }
    // b's slot 1 is no zone.
    const std::vector<std::pair<uint32_t, uint32_t>> expected{{0, 0}, {0, 1}, {2, 0}, {2, 2}};
    EXPECT_EQ(pairs, expected);
    EXPECT_TRUE(Done(c));
    EXPECT_EQ(Index(c), 3u);
    // The identity filter of 0x24C.
    b->m_ulIdentity |= 0x00100000;
    c = Call(0x24C, {Call(0x240), 0x00100000});
    EXPECT_EQ(Index(c), 2u);
}

TEST_F(OverlapNativesTest, TwoOwnZonesAgainstOneOtherZone) {
    OBJ_cl_GameObject* a = Object(0.0f);
    Shapes(current, {Sphere(0, 0, 0, 1), Sphere(0.5f, 0, 0, 1)});
    Shapes(a, {Sphere(1, 0, 0, 0.5f)});
    Overlaps(current, {a});
    uint32_t c = Call(0x24B, {Call(0x240)});
    EXPECT_EQ(std::make_pair(Own(c), Other(c)), std::make_pair(0u, 0u));
    // Columns are clamped, not wrapped: keeping the low three bits of 9 would read 101.
    EXPECT_EQ(Call(0x244, {c, 0, 9}), 107u);   // column 9 reads column 7
    EXPECT_EQ(Call(0x244, {c, 1, 2}), 102u);
    c = Call(0x24B, {c});
    EXPECT_EQ(std::make_pair(Own(c), Other(c)), std::make_pair(1u, 0u));
    c = Call(0x24B, {c});
    EXPECT_TRUE(Done(c));
    EXPECT_EQ(Call(0x244, {c, 0, 0}), 0u);
}

TEST_F(OverlapNativesTest, ZonePairTestsIncludeTouching) {
    OBJ_cl_GameObject* a = Object(0.0f);
    const struct {
        float distance;
        bool touch;
    } cases[] = {{2.0f, true}, {2.001f, false}, {1.0f, true}};
    // Two unit spheres at distance 2 share one point, which counts as touching.
    for (const auto& t : cases) {
        COL_st_WorldZone own, other;
        ASSERT_TRUE(COL_fn_bPlaceZone(current, Sphere(0, 0, 0, 1), &own));
        ASSERT_TRUE(COL_fn_bPlaceZone(a, Sphere(t.distance, 0, 0, 1), &other));
        EXPECT_EQ(COL_fn_bZonesTouch(&own, &other), t.touch) << t.distance;
    }
    // A shape that is no zone is not placed.
    COL_st_WorldZone z;
    EXPECT_FALSE(COL_fn_bPlaceZone(a, Sphere(0, 0, 0, 1, 0), &z));
}

TEST_F(OverlapNativesTest, ABoxZoneOnARotatedObjectKeepsItsHalfExtents) {
    OBJ_cl_GameObject* o = kit.Make(0.0f);
    // A full matrix turned a quarter about z, at (10, 0, 0).
    auto* m = static_cast<MATH_st_Matrix*>(MEM_fn_pvAlloc(2 * sizeof(MATH_st_Matrix)));
    m[0] = MATH_g_stIdentityMatrix;
    m[0].X = {0, 1, 0};
    m[0].Y = {-1, 0, 0};
    m[0].T = {10, 0, 0};
    MEM_fn_vFree(o->m_pvTransform);
    o->m_pvTransform = m;
    // This bit decides how m_pvTransform is read, so it must change together with the block.
    o->m_ulIdentity |= OBJ_k_Id_Matrix;
    COL_st_Primitive& box = m_shapes.emplace_back();
    box.m_ucKind = COL_k_PrimBox;
    box.m_uwFlags = COL_k_PrimZone;
    const float g[6] = {1, -0.5f, -0.5f, 3, 0.5f, 0.5f};   // centre (2, 0, 0), half (1, 0.5, 0.5)
    std::memcpy(box.m_afGeometry, g, sizeof(g));
    COL_st_WorldZone z;
    ASSERT_TRUE(COL_fn_bPlaceZone(o, &box, &z));
    // The centre turns to (10, 2, 0); the box stays 2 long along x.
    EXPECT_FLOAT_EQ(z.afGeometry[0], 9.0f);
    EXPECT_FLOAT_EQ(z.afGeometry[1], 1.5f);
    EXPECT_FLOAT_EQ(z.afGeometry[3], 11.0f);
    EXPECT_FLOAT_EQ(z.afGeometry[4], 2.5f);
}

TEST_F(OverlapNativesTest, ZoneMaskRecord) {
    // Reading without the record answers neutral values and makes none.
    EXPECT_EQ(Call(0xAF2, {0xFFFF}), 0u);
    EXPECT_EQ(Call(0xAF7, {0}), 255u);
    EXPECT_EQ(Call(0xAF9), 0u);
    // 0xAF8 writes four bytes at once but makes no record, unlike 0xAF6 below.
    Call(0xAF8, {0x01020304});
    EXPECT_FALSE(current->m_ulIdentity & OBJ_k_Id_GameStruct);
    // A byte past the four changes nothing but the identity bit (a new
    // record's bytes are 255, its masks 0).
    Call(0xAF6, {4, 9});
    EXPECT_TRUE(current->m_ulIdentity & OBJ_k_Id_GameStruct);
    EXPECT_EQ(Call(0xAF9), 0xFFFFFFFFu);
    EXPECT_EQ(Call(0xAF7, {4}), 255u);
    Call(0xAF6, {2, 0x77});
    EXPECT_EQ(Call(0xAF7, {2}), 0x77u);
    // Byte 0 is the lowest, so byte 2 fills bits 16 to 23.
    EXPECT_EQ(Call(0xAF9), 0xFF77FFFFu);
    Call(0xAF8, {0x04030201});
    EXPECT_EQ(Call(0xAF7, {0}), 1u);
    EXPECT_EQ(Call(0xAF7, {3}), 4u);
    Call(0xAF3, {0x00F0, 0});
    // The first argument sets bits and the second clears them: 0x00F0, then 0x0001 set and 0x0030
    // cleared, leaves 0x00C1.
    Call(0xAF3, {0x0001, 0x0030});
    EXPECT_EQ(Call(0xAF2, {0x0010}), 0u);
    EXPECT_EQ(Call(0xAF2, {0x0041}), 1u);
    // 0xAF4 and 0xAF5 use a second mask, which the calls above left at 0.
    EXPECT_EQ(Call(0xAF4, {0xFFFF}), 0u);
    Call(0xAF5, {0x8000, 0});
    EXPECT_EQ(Call(0xAF4, {0x8000}), 1u);
    EXPECT_EQ(Call(0xAF2, {0x8000}), 0u);
    OBJ_fn_vChangeIdentityFlags(current, current->m_ulIdentity & ~OBJ_k_Id_GameStruct);
}

}  // namespace
