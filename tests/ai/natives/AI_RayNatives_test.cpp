// The collision-object and ray natives: all-hit casts with their filters
// and sorted hit list, the hit records pushed on the value stack, the
// collision info and set of the current object, its volume tests, and the
// aim score and capsule test.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "ai/runtime/AI_RuntimeScript.h"
#include "engine/simulation/collision2d/COL.h"
#include "engine/foundation/records/object/OBJ_Records.h"
#include "engine/simulation/physics/PHY_Dynamics.h"
#include "engine/simulation/physics/PHY.h"
#include "tests/ai/natives/PhysicsNativesKit.h"
#include "tests/kit/Kit.h"
#include "tests/kit/ObjectSlotKit.h"

namespace ray_natives_test {

using physnatkit::Call;
using physnatkit::F;
using physnatkit::P;
using physnatkit::PhysicsNatives;

// A hit record as AI code reads it off the value stack.
struct HitWords {
    // The order and widths must match the pushed record, as it is copied over this struct byte by
    // byte.
    float impact[3], normal[3];
    AI_Word object;
    uint32_t data[2];
    float distance;
    float uv[2];
    uint8_t secondId, hit, more[2];
    uint16_t surface[8];
};
// 24 bytes of vectors, 4 of object, 8 of data, 4 of distance, 8 of uv, 4 single bytes and 16 of
// surface words make 68, which is 17 stack words.
static_assert(sizeof(HitWords) == 68);

class RayNatives : public PhysicsNatives {
protected:
    void TearDown() override {
        // Derived fixtures keep the current object as a member, so the engine lets go of it before
        // the base class tears down.
        AI_g_pstEngine->m_pstCurrentObject = nullptr;
        PhysicsNatives::TearDown();
    }
    // A static sphere of radius 0.25 at x on the x axis, of `object`, in
    // group word 0 = `group`.
    void Sphere(float x, OBJ_cl_GameObject* object, uint32_t group = 1) {
        NxSphereShapeDesc s;
        s.radius = 0.25f;
        s.groupsMask.bits0 = group;
        NxShape* shape = Static(s, NxVec3(x, 0, 0))->getShapes()[0];
        // Each instance has its own allocation, so its address survives when the vector grows; the
        // shape's user data keeps pointing at it.
        instances.push_back(std::make_unique<PHY_st_ShapeInstance>());
        PHY_st_ShapeInstance* i = instances.back().get();
        *i = PHY_st_ShapeInstance{};
        i->m_poShape = shape;
        i->m_poObject = object;
        i->m_aulGroupsMask[0] = group;
        i->m_ucShapeIndex = 0;
        i->m_ucSecondIndex = 3;
        // This link leads from a shape hit by a ray back to its object and shape ids.
        shape->userData = i;
    }
    // The record a native pushed, taken off the stack.
    static HitWords Popped() {
        HitWords h;
        // Popping means stepping the top back by 17 words and reading from there. Each native that
        // pushes a record needs one such call, or the stack stays raised.
        AI_g_pstEngine->m_pulStackTop -= 17;
        std::memcpy(&h, AI_g_pstEngine->m_pulStackTop, sizeof(h));
        return h;
    }
    std::vector<std::unique_ptr<PHY_st_ShapeInstance>> instances;
    const MATH_st_Vector from{-1.0f, 0.0f, 0.0f}, to{10.0f, 0.0f, 0.0f};
};

TEST_F(RayNatives, HitsAreReadBackNearestFirst) {
    OBJ_cl_GameObject a{}, b{}, c{};
    // The spheres are made out of order, far, near, middle, so creation order cannot pass for
    // distance order.
    Sphere(3.25f, &a);
    Sphere(1.25f, &b);
    Sphere(2.25f, &c);
    EXPECT_EQ(Call(0x270, {P(&from), P(&from), 1, 0, 0, 0}), 0u) << "a point is no segment";
    ASSERT_EQ(Call(0x270, {P(&from), P(&to), 1, 0, 0, 0}), 3u);
    const OBJ_cl_GameObject* order[] = {&b, &c, &a};
    for (AI_Word i = 0; i < 3; ++i) {
        EXPECT_EQ(Call(0x263, {i}), 68u);
        const HitWords h = Popped();
        EXPECT_EQ(h.object, P(order[i])) << i;
        // The ray starts at x = -1 and meets a sphere at its near face: 1.25 - 0.25 = 1 is at
        // distance 2, and the next two follow at 3 and 4.
        EXPECT_NEAR(h.distance, 2.0f + float(i), 1e-4f);
        EXPECT_EQ(h.hit, 1);
        // Sphere gives the instance a second index of 3, yet the record answers 0 here.
        EXPECT_EQ(h.secondId, 0);
        EXPECT_EQ(h.surface[0], 0xFFFF);
    }
    // An index at the count reads no hit.
    Call(0x263, {3});
    EXPECT_EQ(Popped().hit, 0);
    // The nearest hit, then a ray too long to cast: the buffer keeps its
    // words but loses its object and hit byte.
    EXPECT_EQ(Call(0x26E, {P(&from), P(&to), 1, 0, 0, 0}), 68u);
    HitWords h = Popped();
    EXPECT_EQ(h.object, P(&b));
    // The square of 1e20 is beyond the range of a float, so the length of this segment cannot be
    // worked out in single precision.
    const MATH_st_Vector far{1e20f, 0.0f, 0.0f};
    Call(0x26E, {P(&from), P(&far), 1, 0, 0, 0});
    h = Popped();
    EXPECT_EQ(h.hit, 0);
    EXPECT_EQ(h.object, 0u);
    EXPECT_EQ(Call(0x270, {P(&from), P(&far), 1, 0, 0, 0}), 0u);
}

TEST_F(RayNatives, GroupAndExclusionFilters) {
    // Exclusions are taken only as live objects of the object table.
    objectslotkit::OpenTable table;
    OBJ_cl_GameObject& a = objectslotkit::NewObject();
    OBJ_cl_GameObject& b = objectslotkit::NewObject();
    OBJ_cl_GameObject& c = objectslotkit::NewObject();
    Sphere(1.0f, &a, 1);
    Sphere(2.0f, &b, 1);
    Sphere(3.0f, &c, 2);
    // The mask is matched bit by bit against the spheres' group word: 1 meets a and b, 3 meets c
    // as well, and 4 meets none.
    EXPECT_EQ(Call(0x270, {P(&from), P(&to), 1, 0, 0, 0}), 2u);
    EXPECT_EQ(Call(0x270, {P(&from), P(&to), 3, 0, 0, 0}), 3u);
    EXPECT_EQ(Call(0x270, {P(&from), P(&to), 4, 0, 0, 0}), 0u);
    const AI_Word excluded[] = {P(&a), P(&c)};
    // Mask 3 would hit all three spheres; leaving out a and c keeps just b.
    EXPECT_EQ(Call(0x270, {P(&from), P(&to), 3, 0, P(excluded), 2}), 1u);
    Call(0x263, {0});
    EXPECT_EQ(Popped().object, P(&b));
    // With a count of 1 the second entry, c, is not read, so b and c are both hit.
    EXPECT_EQ(Call(0x270, {P(&from), P(&to), 3, 0, P(excluded), 1}), 2u) << "the count bounds the list";
    // The same exclusions from an object array.
    const AI_Handle h = AI_fn_hAllocObjectHandle(sizeof(AI_Word), 2, 0x0F, 0, 0);
    AI_st_Array* array = AI_fn_pObjectFromHandle(h);
    ASSERT_NE(array, nullptr);
    AI_fn_vArraySetAt(array, 0, P(&b));
    // The array excludes b, which leaves a and c. The closest-hit form on the next line takes the
    // same array and answers a, the nearer of the two.
    EXPECT_EQ(Call(0x26F, {P(&from), P(&to), 3, 0, AI_Word(h)}), 2u);
    EXPECT_EQ(Call(0x26D, {P(&from), P(&to), 3, 0, AI_Word(h)}), 68u);
    EXPECT_EQ(Popped().object, P(&a));
}

// An exclusion word that names no live object excludes nothing (it is
// reported); the rest of the list still excludes, and the cast runs.
TEST_F(RayNatives, AnExclusionThatNamesNoLiveObjectExcludesNothing) {
    objectslotkit::OpenTable table;
    OBJ_cl_GameObject& a = objectslotkit::NewObject();
    OBJ_cl_GameObject& b = objectslotkit::NewObject();
    OBJ_cl_GameObject& gone = objectslotkit::NewObject();
    Sphere(1.0f, &a);
    Sphere(2.0f, &b);
    // The word is taken while the object is alive, because the reference may not be used after the
    // deletion.
    const AI_Word goneWord = P(&gone);
    objectslotkit::DeleteObject(gone);
    OBJ_cl_GameObject stray{};   // an object outside the table
    const AI_Handle h = AI_fn_hAllocObjectHandle(sizeof(AI_Word), 2, 0x0F, 0, 0);
    AI_st_Array* array = AI_fn_pObjectFromHandle(h);
    ASSERT_NE(array, nullptr);
    const std::pair<const char*, AI_Word> bad[] = {
        {"a freed object", goneWord},
        {"an object outside the table", P(&stray)},
        {"the inside of a live object", P(reinterpret_cast<uint8_t*>(&a) + 8)},
        {"a value-stack address", AI_k_StackWordTag | 16},
    };
    for (const auto& [what, word] : bad) {
        SCOPED_TRACE(what);
        // The bad word stands first and a good one second, so the test also shows that reading
        // goes on after the bad entry: b is excluded and a is still hit.
        const AI_Word list[] = {word, P(&b)};
        kit::DbgCapture capture;
        EXPECT_EQ(Call(0x270, {P(&from), P(&to), 1, 0, P(list), 2}), 1u);
        Call(0x263, {0});
        EXPECT_EQ(Popped().object, P(&a));
        AI_fn_vArraySetAt(array, 0, word);
        AI_fn_vArraySetAt(array, 1, P(&b));
        EXPECT_EQ(Call(0x26F, {P(&from), P(&to), 1, 0, AI_Word(h)}), 1u);
        // One error for each of the two casts: a bad word is reported once per cast, from a plain
        // list and from an array alike.
        EXPECT_EQ(capture.lines(DBG_k_Error).size(), 2u);
        EXPECT_TRUE(capture.contains(DBG_k_Error, "names no live object"));
    }
}

TEST_F(RayNatives, ClosestCastsAnswerTheObjectAndShapeId) {
    OBJ_cl_GameObject a{};
    Sphere(2.0f, &a);
    // An id other than 0 keeps a real answer apart from a default one.
    instances.back()->m_ucShapeIndex = 6;
    MATH_st_Vector at{};
    EXPECT_EQ(Call(0x24E, {P(&from), P(&to), 0, P(&at)}), P(&a));
    // The hit point is the near face, 2 - 0.25 = 1.75.
    EXPECT_NEAR(at.x, 1.75f, 1e-4f);
    EXPECT_EQ(Call(0x24F, {P(&from), P(&to), 0, 0}), 6u);
    // 0x250 takes no arguments and repeats the shape id of the cast before it, so it must directly
    // follow that cast.
    EXPECT_EQ(Call(0x250), 6u);
    const MATH_st_Vector away{-5.0f, 0.0f, 0.0f};
    // Filled beforehand to show that a miss writes zero to the point instead of leaving it alone.
    at = {9.0f, 9.0f, 9.0f};
    EXPECT_EQ(Call(0x24E, {P(&from), P(&away), 0, P(&at)}), 0u);
    EXPECT_EQ(at.x, 0.0f);
}

TEST_F(RayNatives, AimScore) {
    const MATH_st_Vector origin{0.0f, 0.0f, 0.0f}, ahead{1.0f, 0.0f, 0.0f};
    // Worked through for target (4, 3, 0), factor 0.5 and radius 1: 4 along the ray and 3 beside
    // it. x = 3 - 1 - 0.5 * 4 = 0 and y = (3 - 1) / 4 = 0.5. z is 1 for a scored target and -1 for
    // one behind the origin or out of range. Square to the ray nothing lies along it, and x is
    // then just minus the radius and y is 0.
    const struct {
        MATH_st_Vector target;
        float range, factor, radius;
        MATH_st_Vector want;
    } cases[] = {
        {{5.0f, 0.0f, 0.0f}, 10.0f, 0.0f, 1.0f, {-1.0f, -0.2f, 1.0f}},
        {{-5.0f, 0.0f, 0.0f}, 10.0f, 0.0f, 1.0f, {0.0f, 0.0f, -1.0f}},
        {{5.0f, 0.0f, 0.0f}, 5.0f, 0.0f, 1.0f, {0.0f, 0.0f, -1.0f}},   // not below the range
        {{0.0f, 3.0f, 0.0f}, 10.0f, 0.0f, 0.5f, {-0.5f, 0.0f, 1.0f}},  // square to the ray
        {{4.0f, 3.0f, 0.0f}, 10.0f, 0.5f, 1.0f, {0.0f, 0.5f, 1.0f}},
    };
    // The limits are one argument: the address of (range, factor), as a vector is passed.
    for (const auto& k : cases) {
        MATH_st_Vector got{};
        const float limits[2] = {k.range, k.factor};
        Call(0x266, {P(&got), P(&origin), P(&ahead), P(limits), P(&k.target), F(k.radius)});
        EXPECT_NEAR(got.x, k.want.x, 1e-5f) << k.target.x << "," << k.target.y;
        EXPECT_NEAR(got.y, k.want.y, 1e-5f);
        EXPECT_EQ(got.z, k.want.z);
    }
    // Limits that name nothing readable: no score, said on the error channel.
    const MATH_st_Vector ahead5{5.0f, 0.0f, 0.0f};
    // Started at 7 so that the zeros and the -1 must have been written by the refused call.
    MATH_st_Vector got{7.0f, 7.0f, 7.0f};
    kit::DbgCapture capture;
    Call(0x266, {P(&got), P(&origin), P(&ahead), 0, P(&ahead5), F(1.0f)});
    EXPECT_TRUE(capture.contains(DBG_k_Error, "AimScore limits"));
    EXPECT_EQ(got.x, 0.0f);
    EXPECT_EQ(got.y, 0.0f);
    EXPECT_EQ(got.z, -1.0f);
}

TEST_F(RayNatives, CapsuleTest) {
    // The first segment runs up z at x = 0 and the second starts at x = 1 at half that height, so
    // the axes are exactly 1 apart.
    const MATH_st_Vector a{0.0f, 0.0f, 0.0f}, b{0.0f, 0.0f, 2.0f}, c{1.0f, 0.0f, 1.0f}, d{3.0f, 0.0f, 1.0f};
    // Radii of 0.5 + 0.5 = 1 just reach the gap, and touching counts as a hit; 0.4 + 0.5 = 0.9
    // falls short. A NaN radius answers no hit.
    EXPECT_EQ(Call(0x264, {P(&a), F(0.5f), P(&b), P(&c), F(0.5f), P(&d)}), 1u);
    EXPECT_EQ(Call(0x264, {P(&a), F(0.4f), P(&b), P(&c), F(0.5f), P(&d)}), 0u);
    EXPECT_EQ(Call(0x264, {P(&a), F(NAN), P(&b), P(&c), F(0.5f), P(&d)}), 0u);
}

// ---- The current object's collision info, set and volume ---------------------------------------

class CollisionObjectNatives : public RayNatives {
protected:
    void SetUp() override {
        RayNatives::SetUp();
        // A record counts as present by its identity bit, not by its pointer alone. The tests rely
        // on this when they drop a bit and leave the pointer set.
        object.m_ulIdentity = OBJ_k_Id_Extended | OBJ_k_Id_CollisionInfo;
        object.m_pstExtended = &extended;
        extended.pstCollisionInfo = &info;
        AI_g_pstEngine->m_pstCurrentObject = &object;
    }
    OBJ_cl_GameObject object{};
    OBJ_st_Extended extended{};
    OBJ_st_CollisionInfo info{};
};

TEST_F(CollisionObjectNatives, FlagsClassesAndContactsFollowTheirValidBits) {
    info.auwCounters[2] = 7;
    EXPECT_EQ(Call(0x22F, {2}), 0u) << "zone data not valid";
    EXPECT_EQ(Call(0x22E, {2}), 0u);
    // This bit makes the counters valid. From then on 0x22F answers the counter itself and 0x22E
    // whether it is above zero; an index far out of range answers 0.
    info.ucLinkFlags = 1;
    EXPECT_EQ(Call(0x230), 1u);
    EXPECT_EQ(Call(0x22F, {2}), 7u);
    EXPECT_EQ(Call(0x22E, {2}), 1u);
    EXPECT_EQ(Call(0x22E, {5}), 0u);
    EXPECT_EQ(Call(0x22F, {200}), 0u);

    // The first argument holds the bits to set and the second the bits to clear. 0x14 is 0x10 +
    // 0x04: clearing 0x10 below hides the contact byte, although its stored value is still 9.
    Call(0x235, {0x14, 0});
    EXPECT_EQ(Call(0x236, {0xFF}), 0x14u);
    info.ucContactByte = 9;
    EXPECT_EQ(Call(0x237), 9u);
    Call(0x235, {0, 0x10});
    EXPECT_EQ(Call(0x237), 0u);

    // Bit 0x04 is still set from the call above when this contact is read.
    info.stFirstContact = {{11, 12}, &object};
    AI_Word words[3] = {1, 1, 1};
    Call(0x232, {P(words)});
    EXPECT_EQ(words[0], 11u);
    EXPECT_EQ(words[2], P(&object));
    info.stSecondContact = {{21, 22}, nullptr};
    // The second contact needs its bit 0x08 and also a value that is not 0; with the bit alone the
    // native answers zeros.
    Call(0x235, {0x08, 0});
    Call(0x233, {P(words)});
    EXPECT_EQ(words[0], 0u) << "its value is 0";
    info.uwSecondContactValue = 1;
    Call(0x233, {P(words)});
    EXPECT_EQ(words[0], 21u);

    Call(0x231, {1, F(0.0f)});
    // The slope is not stored as given: an argument of 0 becomes 1.
    EXPECT_EQ(info.afSlopes[1], 1.0f);
    Call(0x231, {4, F(0.0f)});
    EXPECT_EQ(Call(0x252, {3}), 0u);
    info.aucImpactKinds[2] = 5;
    EXPECT_EQ(Call(0x252, {2}), 5u);

    // Without the record: neutral answers.
    object.m_ulIdentity = OBJ_k_Id_Extended;
    EXPECT_EQ(Call(0x230), 0u);
    EXPECT_EQ(Call(0x236, {0xFF}), 0u);
}

TEST_F(CollisionObjectNatives, SetEntriesAreFoundByTheirKey) {
    COL_st_CollisionModel* model = COL_fn_pstNewCollisionModel(4);
    // The first byte of an entry is the key that is searched for. Key 3 appears twice, at 0 and 2,
    // and entry 1 is emptied below so that its key 5 cannot be found.
    uint8_t keys[4][4] = {{3}, {5}, {3}, {9}};
    for (int i = 0; i < 4; ++i) model->m_ppvEntries[i] = keys[i];
    model->m_ppvEntries[1] = nullptr;
    OBJ_st_CollisionObject co{nullptr, model};
    EXPECT_EQ(Call(0x25A), 0u);
    EXPECT_EQ(Call(0x22A, {3, 0xFFFF}), 255u) << "no collision object";
    object.m_ulIdentity |= OBJ_k_Id_CollisionObject;
    object.m_pstCollisionObject = &co;
    // The count is the number of places, the empty one included.
    EXPECT_EQ(Call(0x25A), 4u);
    // The second argument is the index to search after, and 0xFFFF starts from the beginning.
    // Passing each answer back in walks the matches: 0, then 2, then 255 for no more.
    EXPECT_EQ(Call(0x22A, {3, 0xFFFF}), 0u);
    EXPECT_EQ(Call(0x22A, {3, 0}), 2u);
    EXPECT_EQ(Call(0x22A, {3, 2}), 255u);
    EXPECT_EQ(Call(0x22A, {5, 0xFFFF}), 255u) << "an empty entry";
    // Key 9 does exist at index 3, but a start of 500 lies past the end, so nothing is found.
    EXPECT_EQ(Call(0x22A, {9, 500}), 255u);
    // The entries point into a local array, so they are cleared before the model is released and
    // its release cannot reach them. The reference count of 1 makes this the last release.
    model->m_ppvEntries[0] = model->m_ppvEntries[2] = model->m_ppvEntries[3] = nullptr;
    model->m_uwReferenceCount = 1;
    COL_fn_vReleaseCollisionModel(model);
}

TEST_F(CollisionObjectNatives, PointsInsideTheBoxOrTheOrientedBoxMovedByThePosition) {
    OBJ_st_BoundingVolume volume{};
    volume.stWorldBox = {{0.0f, 0.0f, 0.0f}, {2.0f, 2.0f, 2.0f}};
    MATH_st_Vector position{10.0f, 0.0f, 0.0f};
    object.m_pstBoundingVolume = &volume;
    object.m_pvTransform = &position;
    const MATH_st_Vector face{2.0f, 1.0f, 1.0f}, out{2.001f, 1.0f, 1.0f};
    EXPECT_EQ(Call(0x23E, {P(&face)}), 0u) << "no bounding volume";
    object.m_ulIdentity |= OBJ_k_Id_WorldBox;
    // A point on the face counts as inside, and 2.001 is already out. The object's position of x =
    // 10 plays no part in this test, as the world box is used where it stands.
    EXPECT_EQ(Call(0x23E, {P(&face)}), 1u);
    EXPECT_EQ(Call(0x23E, {P(&out)}), 0u);
    // The oriented box sits about the position: a unit cube turned a quarter about z.
    volume.stOrientedBox.stMatrix = MATH_g_stIdentityMatrix;
    volume.stOrientedBox.stMatrix.X = {0.0f, 1.0f, 0.0f};
    volume.stOrientedBox.stMatrix.Y = {-1.0f, 0.0f, 0.0f};
    // These are full lengths: the box reaches 2 along its own X, which now points along world y,
    // and 1 along the other two axes.
    volume.stOrientedBox.stExtents = {4.0f, 2.0f, 2.0f};
    object.m_ulIdentity |= OBJ_k_Id_OrientedBox | OBJ_k_Id_Position;
    const MATH_st_Vector along{10.0f, 1.9f, 0.0f}, across{11.9f, 0.0f, 0.0f};
    // Relative to the position this point is 1.9 along the box's X, within 2. The next one is 1.9
    // along its Y, beyond 1. Without the quarter turn the two answers would swap.
    EXPECT_EQ(Call(0x23E, {P(&along)}), 1u);
    EXPECT_EQ(Call(0x23E, {P(&across)}), 0u);
    // The point still lies in the world box, so a 0 here shows that the oriented box is used in
    // place of it once its bit is set.
    EXPECT_EQ(Call(0x23E, {P(&face)}), 0u);
    // Another object's position, and the overlap links; the other is a
    // live object of the table, as natives take no other.
    objectslotkit::OpenTable table;
    OBJ_cl_GameObject& other = objectslotkit::NewObject();
    // Relative to the object this is (0, -1.5, 0.5): 1.5 along the long axis and 0.5 along z, both
    // within the box.
    MATH_st_Vector otherPosition{10.0f, -1.5f, 0.5f};
    other.m_ulIdentity = OBJ_k_Id_Position;
    other.m_pvTransform = &otherPosition;
    EXPECT_EQ(Call(0x23F, {P(&other)}), 1u);
    OBJ_st_BoundingVolume otherVolume{};
    otherVolume.stWorldBox = {{9.5f, -2.0f, 0.0f}, {10.5f, -1.0f, 1.0f}};
    other.m_pstBoundingVolume = &otherVolume;
    other.m_ulIdentity |= OBJ_k_Id_WorldBox;
    EXPECT_EQ(Call(0x234, {P(&other)}), 0u) << "not linked";
    OBJ_cl_GameObject* links[1] = {&other};
    extended.ppoOverlaps = links;
    extended.uwOverlapCount = 1;
    object.m_ulIdentity |= OBJ_k_Id_OverlapList;
    // Two conditions must hold: the other object is in the overlap list, and the volumes really
    // meet. The checks before and after this one each take one of them away.
    EXPECT_EQ(Call(0x234, {P(&other)}), 1u);
    otherVolume.stWorldBox = {{20.0f, 20.0f, 20.0f}, {21.0f, 21.0f, 21.0f}};
    EXPECT_EQ(Call(0x234, {P(&other)}), 0u) << "linked but apart";
}

}  // namespace ray_natives_test
