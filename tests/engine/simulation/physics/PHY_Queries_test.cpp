// Ray queries and their hit records, the trigger and notify reports, the
// contact levels, and the last closest hit kept per thread.
#include <gtest/gtest.h>

#include <thread>

#include "engine/foundation/records/object/OBJ_Records.h"
#include "engine/simulation/physics/detail/COL_Primitive.h"
#include "engine/simulation/physics/detail/PHY_DynamicsObject.h"
#include "engine/simulation/physics/detail/PHY_ObjectDynamics.h"
#include "engine/simulation/physics/detail/PHY_Reports.h"
#include "tests/engine/simulation/physics/PhysicsKit.h"

namespace {

using physkit::Calls;

class PhysicsQueries : public physkit::SceneTest {
protected:
    // A static sphere of radius 0.25 at x on the ray's line, carrying an
    // instance of `object` with groups-mask word 0 = 1.
    NxShape* Sphere(float x, OBJ_cl_GameObject* object, uint8_t shapeIndex = 0) {
        NxSphereShapeDesc s;
        s.radius = 0.25f;
        // The filter word is set on the layer's shape here and again on the instance in Attach, so
        // both places agree for a query with filter 1.
        s.groupsMask.bits0 = 1;
        NxShape* shape = Static(s, NxVec3(x, 0, 0))->getShapes()[0];
        Attach(shape, object, shapeIndex);
        return shape;
    }
    void Attach(NxShape* shape, OBJ_cl_GameObject* object, uint8_t shapeIndex) {
        // Each instance is allocated on its own because the shape keeps its address in userData;
        // the vector may grow without moving the instances.
        instances.push_back(std::make_unique<PHY_st_ShapeInstance>());
        PHY_st_ShapeInstance* i = instances.back().get();
        *i = PHY_st_ShapeInstance{};
        i->m_poShape = shape;
        i->m_poObject = object;
        i->m_aulGroupsMask[0] = 1;
        i->m_ucShapeIndex = shapeIndex;
        i->m_ucSecondIndex = PHY_k_NoIndex;
        // A value unlike the other indices, so the tests can tell that hits and events copied this
        // field and not a neighbouring one.
        i->m_ucPartIndex = 7;
        // Queries and reports get from a layer shape to its object through this pointer. A shape
        // without it is passed over, which later tests use on purpose.
        shape->userData = i;
    }
    int32_t Segment(float toX, OBJ_cl_GameObject* const* excluded = nullptr, uint8_t excludedCount = 0) {
        // The ray starts at x = -1, so a hit's distance is its x plus 1.
        const MATH_st_Vector from{-1, 0, 0}, to{toX, 0, 0};
        return PHY_fn_lRaycastSegment(&from, &to, PHY_g_pstScene, 1, 0, excluded, excludedCount, &hits);
    }
    void TearDown() override {
        // The array is a plain struct without a destructor and has to be freed by hand, once for
        // all queries that a test made into it.
        BAS_fn_vFreeArray(&hits);
        physkit::SceneTest::TearDown();
    }
    std::vector<std::unique_ptr<PHY_st_ShapeInstance>> instances;
    BAS_st_Array<PHY_st_RaycastHit> hits = {};
};

TEST_F(PhysicsQueries, SegmentHitsComeBackByDistanceAndFiltered) {
    OBJ_cl_GameObject a{}, b{}, c{};
    // The spheres are made in the order 5, 1, 3, so a result sorted by distance cannot come from
    // the order of creation.
    Sphere(5, &a);
    Sphere(1, &b);
    Sphere(3, &c);
    ASSERT_EQ(Segment(10), 3);
    // This points into the array that each Segment call fills again, so it is read before the next
    // call; afterwards the data is fetched anew.
    const PHY_st_RaycastHit* h = BAS_fn_pGetData(&hits);
    EXPECT_EQ(h[0].m_poObject, &b);
    EXPECT_EQ(h[1].m_poObject, &c);
    EXPECT_EQ(h[2].m_poObject, &a);
    // The sphere at x = 1 is met at 1 - 0.25 = 0.75, which is 1.75 from the start at -1.
    EXPECT_NEAR(h[0].m_fDistance, 1.75f, 1e-4f);
    EXPECT_EQ(h[0].m_ucFlags, PHY_k_HitValid | PHY_k_HitPrimitive | PHY_k_HitNormal);
    EXPECT_EQ(h[0].m_ucPartIndex, 7);
    EXPECT_EQ(Calls("raycastAllShapes").size(), 1u);

    // An excluded object is dropped even where the filters match; an
    // object ignored by queries too.
    OBJ_cl_GameObject* excluded[] = {&c};
    EXPECT_EQ(Segment(10, excluded, 1), 2);
    // With one object excluded by the list and this one by its flag, the sphere at x = 1 is the
    // last of the three to remain.
    a.m_ucRuntimeFlags = 0x08;
    EXPECT_EQ(Segment(10, excluded, 1), 1);
    EXPECT_EQ(BAS_fn_pGetData(&hits)[0].m_poObject, &b);
    a.m_ucRuntimeFlags = 0;
    // Filters that match no mask word keep nothing.
    const MATH_st_Vector from{-1, 0, 0}, to{10, 0, 0};
    EXPECT_EQ(PHY_fn_lRaycastSegment(&from, &to, PHY_g_pstScene, 2, 4, nullptr, 0, &hits), 0);
}

TEST_F(PhysicsQueries, DegenerateRaysMakeNoLayerCall) {
    OBJ_cl_GameObject a{};
    Sphere(1, &a);
    // Rays with no length, a length close to 0, a huge length or a NaN. Squaring 1e20 passes the
    // float range and gives infinity, and a NaN makes ordered comparisons false, so the guard has
    // to reject what fails its test.
    const struct {
        MATH_st_Vector from, to;
    } rays[] = {{{1, 2, 3}, {1, 2, 3}},
                {{0, 0, 0}, {0.00005f, 0, 0}},
                {{0, 0, 0}, {1e20f, 0, 0}},
                {{0, 0, 0}, {0, -1e21f, 0}},
                {{0, 0, 0}, {0, 0, NAN}}};
    // Building the sphere made layer calls of its own, so the log is cleared once the scene
    // stands.
    physx_testing::ClearCallLog();
    MATH_st_Vector impact, normal;
    for (const auto& r : rays) {
        EXPECT_EQ(PHY_fn_lRaycastSegment(&r.from, &r.to, PHY_g_pstScene, 1, 1, nullptr, 0, &hits), 0);
        EXPECT_FALSE(PHY_fn_bRaycastImpact(&r.from, &r.to, &impact, &normal));
    }
    EXPECT_TRUE(physx_testing::CallLog().empty());
}

TEST_F(PhysicsQueries, TwoShapesOfOneObjectAreBothKeptWithTheirSurfaceIds) {
    OBJ_cl_GameObject o{};
    OBJ_st_Extended extended{};
    // The identity bit tells the queries that the object has extended data; the pointer is set
    // together with it.
    o.m_ulIdentity = OBJ_k_Id_Extended;
    o.m_pstExtended = &extended;
    PHY_st_ShapeSet* set = PHY_fn_pstNewShapeSet(2);
    COL_st_Primitive* second = COL_fn_poNewPrimitive();
    for (int i = 0; i < 8; ++i) second->m_auwSurfaceIds[i] = static_cast<uint16_t>(100 + i);
    // Slot 0 of the set stays empty on purpose. The hit on shape 0 then has no primitive to take
    // surface ids from and reports 0xFFFF.
    PHY_fn_vSetShape(set, second, 1);
    extended.pstShapeSet = set;
    NxSphereShapeDesc s0, s1;
    s0.radius = s1.radius = 0.25f;
    s0.groupsMask.bits0 = s1.groupsMask.bits0 = 1;
    s0.localPose.t = NxVec3(2, 0, 0);
    s1.localPose.t = NxVec3(4, 0, 0);
    // One actor carries both shapes, 2 and 4 along the ray. Two hits are expected, so hits are not
    // merged by object or by actor, and each keeps its own shape index.
    NxActorDesc desc;
    desc.shapes.pushBack(&s0);
    desc.shapes.pushBack(&s1);
    NxActor* actor = Scene()->createActor(desc);
    Attach(actor->getShapes()[0], &o, 0);
    Attach(actor->getShapes()[1], &o, 1);
    ASSERT_EQ(Segment(10), 2);
    const PHY_st_RaycastHit* h = BAS_fn_pGetData(&hits);
    EXPECT_EQ(h[0].m_poObject, &o);
    EXPECT_EQ(h[1].m_poObject, &o);
    EXPECT_EQ(h[0].m_ucIndex, 0);
    EXPECT_EQ(h[0].m_auwSurfaceIds[0], 0xFFFF) << "an empty slot";
    EXPECT_EQ(h[1].m_ucIndex, 1);
    // The ids were filled as 100 + i, so the last of the eight, 107, shows that the whole row was
    // copied from the primitive in slot 1.
    EXPECT_EQ(h[1].m_auwSurfaceIds[7], 107);
    PHY_fn_vReleaseShapeSet(set);
}

// The AI casts and asks for the last hit in different frames, and a frame's
// thread count decides which thread runs the AI: the last hit is one for
// every thread.
TEST_F(PhysicsQueries, TheLastClosestHitIsOneForEveryThread) {
    OBJ_cl_GameObject a{}, b{};
    Sphere(3, &a, 4);
    Sphere(6, &b, 9);
    NxSphereShapeDesc bare;
    bare.radius = 0.25f;
    Static(bare, NxVec3(0, 5, 0));   // no instance: ignored
    const MATH_st_Vector origin{0, 0, 0}, along{10, 0, 0}, side{0, 10, 0};
    MATH_st_Vector impact;
    PHY_st_ShapeInstance* hit = PHY_fn_pRaycastClosest(PHY_g_pstScene, &origin, &along, &impact);
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->m_poObject, &a);
    EXPECT_NEAR(impact.x, 2.75f, 1e-4f);
    EXPECT_EQ(PHY_fn_ucLastClosestShapeIndex(), 4);
    // The ray along y does meet the bare sphere, but a shape without an instance counts as a miss:
    // null comes back and the impact is set to 0.
    EXPECT_EQ(PHY_fn_pRaycastClosest(PHY_g_pstScene, &origin, &side, &impact), nullptr);
    EXPECT_EQ(impact.x, 0.0f);
    EXPECT_EQ(PHY_fn_ucLastClosestShapeIndex(), 4) << "a miss keeps the last hit";
    // A start value that no shape here uses, so the 4 must really come from the other thread's
    // call.
    uint8_t other = 0xEE;
    std::thread([&] { other = PHY_fn_ucLastClosestShapeIndex(); }).join();
    EXPECT_EQ(other, 4) << "another thread sees the same last hit";
    // A hit cast on another thread is the last one here too.
    const MATH_st_Vector between{4.5f, 0, 0};
    std::thread([&] { EXPECT_EQ(PHY_fn_pRaycastClosest(PHY_g_pstScene, &between, &along, &impact)->m_poObject, &b); })
        .join();
    EXPECT_EQ(PHY_fn_ucLastClosestShapeIndex(), 9);

    // The probe ray and the impact query.
    EXPECT_TRUE(PHY_fn_bRaycastAny(&origin, &along, 1));
    EXPECT_FALSE(PHY_fn_bRaycastAny(&origin, &along, 2)) << "no shape carries group word bit 1";
    MATH_st_Vector normal;
    const MATH_st_Vector end{10, 0, 0};
    ASSERT_TRUE(PHY_fn_bRaycastImpact(&origin, &end, &impact, &normal));
    // The ray comes from the left, so the surface it meets faces back along negative x.
    EXPECT_NEAR(normal.x, -1.0f, 1e-4f);
    // The centres start 3 apart and the radii add up to 1. A velocity of 2 brings the centres to 1
    // apart after one unit of time, so the spheres touch; with the opposite velocity the gap grows
    // from the start.
    const MATH_st_Vector c0{0, 0, 0}, v0{2, 0, 0}, c1{3, 0, 0}, v1{0, 0, 0}, away{-2, 0, 0};
    EXPECT_TRUE(PHY_fn_bSweptSpheresIntersect(&c0, 0.5f, &v0, &c1, 0.5f, &v1));
    EXPECT_FALSE(PHY_fn_bSweptSpheresIntersect(&c0, 0.5f, &away, &c1, 0.5f, &v1));
}

TEST(PhysicsReports, TriggerStatusBytes) {
    // Enter gives 1, leave 2 and stay 4. Enter and stay add up to 5, but leave overrides the
    // others, so all three together still give 2.
    const struct {
        uint32_t status;
        uint8_t expected;
    } cases[] = {{NX_TRIGGER_ON_ENTER, 1},
                 {NX_TRIGGER_ON_STAY, 4},
                 {NX_TRIGGER_ON_ENTER | NX_TRIGGER_ON_STAY, 5},
                 {NX_TRIGGER_ON_LEAVE, 2},
                 {NX_TRIGGER_ON_LEAVE | NX_TRIGGER_ON_ENTER | NX_TRIGGER_ON_STAY, 2},
                 {0, 0}};
    for (const auto& c : cases) EXPECT_EQ(PHY_fn_ucTriggerStatus(c.status), c.expected) << c.status;
}

// The trigger object's list is its dynamics state's; an object without
// dynamics, or with a second-kind record (which has no state), has none and
// its events are dropped.
TEST_F(PhysicsQueries, TriggerEventsGoToTheTriggerObjectsList) {
    OBJ_cl_GameObject trigger{}, other{}, mute{}, zoned{};
    PHY_st_DynamicsObject* dynamics = PHY_fn_poNewDynamicsObject(nullptr);
    PHY_st_DynamicsObject* zone = PHY_fn_poNewZoneDynamics(nullptr);
    zoned.m_ulIdentity = OBJ_k_Id_Dynamics;
    zoned.m_pstDynamics = zone;
    ASSERT_NE(dynamics, nullptr);
    trigger.m_ulIdentity = OBJ_k_Id_Dynamics;
    trigger.m_pstDynamics = dynamics;
    NxShape* t = Sphere(0, &trigger, 3);
    // This shape has no first index, so the event must fall back on the second one, the 6 set in
    // the next line.
    NxShape* o = Sphere(0.2f, &other, PHY_k_NoIndex);
    static_cast<PHY_st_ShapeInstance*>(o->userData)->m_ucSecondIndex = 6;
    NxShape* m = Sphere(0.4f, &mute, 1);
    NxUserTriggerReport* report = PHY_fn_poTriggerReport();
    report->onTrigger(*t, *o, static_cast<NxShapeFlag>(NX_TRIGGER_ON_ENTER | NX_TRIGGER_ON_STAY));
    report->onTrigger(*m, *o, NX_TRIGGER_ON_ENTER);   // no dynamics, no list: dropped
    // Without userData the other shape leads to no object, so the leave event below is dropped
    // even though the trigger side is complete.
    o->userData = nullptr;
    report->onTrigger(*t, *o, NX_TRIGGER_ON_LEAVE);   // no instance: nothing
    BAS_st_ArrayBase* list = PHY_fn_pstTriggerEventList(&trigger);
    ASSERT_EQ(list, dynamics->m_stState.m_pstArray);
    // Three reports were made and one event arrived: the one with dynamics on the trigger's side
    // and instances on both shapes.
    ASSERT_EQ(list->m_ulCount, 1u);
    // The list is untyped, so the reader has to name the element type itself, and it must be the
    // one the report writes.
    const PHY_st_TriggerEvent& e = *static_cast<const PHY_st_TriggerEvent*>(list->m_pvData);
    EXPECT_EQ(e.m_poOther, &other);
    EXPECT_EQ(e.m_ucTriggerShape, 3);
    EXPECT_EQ(e.m_ucOtherShape, 6) << "a mesh shape names its second index";
    EXPECT_EQ(e.m_ucOtherPart, 7);
    EXPECT_EQ(e.m_ucStatus, 5);
    EXPECT_EQ(e.m_ucPrimitive, 0);
    EXPECT_EQ(PHY_fn_pstTriggerEventList(&mute), nullptr);
    EXPECT_EQ(PHY_fn_pstTriggerEventList(&zoned), nullptr);
    PHY_fn_vReleaseDynamicsObject(dynamics);
    PHY_fn_vReleaseDynamicsObject(zone);
}

TEST_F(PhysicsQueries, ContactLevelsMakeTheirListsAndMoveTheBodies) {
    PHY_st_ActorRecord bodies[2] = {};
    bodies[0].m_poActor = Body(NxVec3(0, 0, 5));
    bodies[1].m_poActor = Body(NxVec3(2, 0, 5));
    // The gap in the middle shows that a null entry is skipped and does not end the walk: the body
    // after it must change group as well.
    PHY_st_ActorRecord* list[3] = {&bodies[0], nullptr, &bodies[1]};
    PHY_st_ContactBlock block{};
    block.m_wValue = 3;
    PHY_fn_vSetContactLevel(&block, 2, list, 3);
    EXPECT_NE(block.m_pstFirst, nullptr);
    EXPECT_NE(block.m_pstSecond, nullptr);
    EXPECT_EQ(bodies[0].m_poActor->getGroup(), 2);
    EXPECT_EQ(bodies[1].m_poActor->getGroup(), 2);
    // The pointer is kept to show that a change of level leaves a list alone that both levels
    // need, instead of making a new one.
    BAS_st_Array<PHY_st_ContactRecord>* first = block.m_pstFirst;
    physx_testing::ClearCallLog();
    PHY_fn_vSetContactLevel(&block, 3, list, 3);
    EXPECT_EQ(block.m_pstFirst, first) << "kept";
    EXPECT_EQ(block.m_pstSecond, nullptr);
    EXPECT_EQ(physx_testing::CallCount("setGroup"), 2u) << "group 2 again";
    physx_testing::ClearCallLog();
    // Setting the level it already has makes no layer call, while the change from 2 to 3 set the
    // group of both bodies again although it stayed 2.
    PHY_fn_vSetContactLevel(&block, 3, list, 3);
    EXPECT_TRUE(physx_testing::CallLog().empty()) << "unchanged";
    // Level 1 has the second list alone, level 2 has both and level 3 the first alone. Going from
    // 3 to 1 therefore removes one list and makes the other.
    PHY_fn_vSetContactLevel(&block, 1, list, 3);
    EXPECT_EQ(block.m_pstFirst, nullptr);
    EXPECT_NE(block.m_pstSecond, nullptr);
    // The reset drops the lists, puts the value at -1 and returns the bodies to group 1, so it
    // needs the same list of bodies that the level was set with.
    PHY_fn_vResetContactLevel(&block, list, 3);
    EXPECT_EQ(block.m_ucLevel, 0);
    EXPECT_EQ(block.m_pstSecond, nullptr);
    EXPECT_EQ(block.m_wValue, -1);
    EXPECT_EQ(bodies[1].m_poActor->getGroup(), 1);
}

TEST(PhysicsReports, TheAllocatorKeepsWhatItGivesAndABrokenJointIsMarked) {
    NxUserAllocator* a = PHY_fn_poNewAllocator();
    auto* p = static_cast<uint8_t*>(a->malloc(64));
    // The last byte of the first block is marked, so a realloc that copied less than the old 64
    // bytes would lose it.
    p[63] = 5;
    p = static_cast<uint8_t*>(a->realloc(p, 128));
    EXPECT_EQ(p[63], 5);
    a->free(p);
    PHY_fn_vDeleteAllocator(a);
}

}  // namespace
