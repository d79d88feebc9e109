// Exact queries: rays against every primitive kind, the hint flags, the
// filter rule, raycastAllShapes' order, and overlaps.
#include <cmath>

#include "tests/platform/physx/PhysxKit.h"

namespace {

using physxkit::At;
using physxkit::Rotation;

constexpr float kTol = 1e-5f;
// Rounded, so a rotation built from it is only nearly a quarter turn. The box rows accept that
// within kTol; the capsule test writes its matrix out by hand instead.
constexpr float kHalfPi = 1.57079632679f;

void ExpectVec(const NxVec3& actual, const NxVec3& expected, float tol = kTol) {
    EXPECT_NEAR(actual.x, expected.x, tol);
    EXPECT_NEAR(actual.y, expected.y, tol);
    EXPECT_NEAR(actual.z, expected.z, tol);
}

// Works on its own copy, so the caller's vector stays as it was. The vector must not be zero,
// which has no direction. Rows can then give directions such as (0, 5, -3), and hit distances
// still come out in world units.
NxVec3 Unit(NxVec3 v) {
    v.normalize();
    return v;
}

class PhysxQuery : public physxkit::Fixture {};

struct RayCase {
    const char* name;
    NxVec3 origin, dir;
    float maxDist;
    // When false, the row expects a miss and the fields after it are not read, which is why such
    // rows leave them at zero.
    bool hit;
    float distance;
    NxVec3 impact, normal;
    // Rows may leave this out. It is set to false where several faces meet and no single normal is
    // the right one.
    bool checkNormal = true;
};

// Puts each row through three queries that must agree: the scene's closest hit, the hit shape's
// own raycast and the any-shape test. A failed ASSERT leaves only this helper: the rows after it
// are skipped, but the calling test goes on.
void RunRays(NxScene* scene, const std::vector<RayCase>& cases) {
    for (const RayCase& c : cases) {
        SCOPED_TRACE(c.name);
        NxRaycastHit hit;
        NxShape* shape = scene->raycastClosestShape(NxRay(c.origin, Unit(c.dir)), NX_ALL_SHAPES, hit, 0xffffffff,
                                                    c.maxDist, 0x7f);
        // Checked before anything else because the lines below use the shape. For a miss, the
        // other two queries are not run.
        ASSERT_EQ(shape != nullptr, c.hit);
        if (!c.hit) continue;
        EXPECT_EQ(hit.shape, shape);
        EXPECT_NEAR(hit.distance, c.distance, kTol);
        ExpectVec(hit.worldImpact, c.impact);
        if (c.checkNormal) ExpectVec(hit.worldNormal, c.normal);
        // The shape's own raycast and the any-shape query agree.
        NxRaycastHit own;
        EXPECT_TRUE(shape->raycast(NxRay(c.origin, Unit(c.dir)), c.maxDist, 0x7f, own, true));
        EXPECT_NEAR(own.distance, c.distance, kTol);
        EXPECT_TRUE(scene->raycastAnyShape(NxRay(c.origin, Unit(c.dir)), NX_ALL_SHAPES, 0xffffffff, c.maxDist));
    }
}

TEST_F(PhysxQuery, RaysAgainstASphere) {
    NxSphereShapeDesc sphere;
    sphere.radius = 1;
    ASSERT_NE(Static(sphere, At({0, 0, 0})), nullptr);
    // The oblique ray aims at the centre from sqrt(25 + 9) = 5.831 away and so hits at 4.831. Both
    // limits are inclusive: y = 1 touches and y = 1.0001 misses; a maximum of 4 reaches the
    // surface and 3.9999 does not. A ray starting inside reports distance 0, its own origin and a
    // normal against its direction.
    RunRays(scene, {
        {"face", {-5, 0, 0}, {1, 0, 0}, 100, true, 4, {-1, 0, 0}, {-1, 0, 0}},
        {"oblique", {0, -5, 3}, {0, 5, -3}, 100, true, std::sqrt(34.0f) - 1, Unit({0, -5, 3}), Unit({0, -5, 3})},
        {"grazing", {-5, 1, 0}, {1, 0, 0}, 100, true, 5, {0, 1, 0}, {0, 1, 0}},
        {"miss beside", {-5, 1.0001f, 0}, {1, 0, 0}, 100, false, 0, {}, {}},
        {"miss behind", {5, 0, 0}, {1, 0, 0}, 100, false, 0, {}, {}},
        {"inside", {0.5f, 0, 0}, {1, 0, 0}, 100, true, 0, {0.5f, 0, 0}, {-1, 0, 0}},
        {"at the maximum", {-5, 0, 0}, {1, 0, 0}, 4, true, 4, {-1, 0, 0}, {-1, 0, 0}},
        {"just past the maximum", {-5, 0, 0}, {1, 0, 0}, 3.9999f, false, 0, {}, {}},
    });
}

TEST_F(PhysxQuery, RaysAgainstARotatedBox) {
    // Half extents (1, 2, 3) turned a quarter about z: world half extents (2, 1, 3).
    NxBoxShapeDesc box;
    box.dimensions = NxVec3(1, 2, 3);
    NxMat34 pose = At({10, 0, 0});
    // The turn swaps the x and y extents, so the box covers x 8 to 12, y -1 to 1 and z -3 to 3. A
    // query that ignored the rotation would find the near face at x = 9.
    pose.M = Rotation({0, 0, 1}, kHalfPi);
    ASSERT_NE(Static(box, pose), nullptr);
    // The corner ray goes from (7, 2, 4) one unit along each axis to (8, 1, 3), a distance of
    // sqrt(3). Three faces meet there, so that row skips the normal. The row along the edge at y =
    // 1 is a hit, while y = 1.0001 is a miss.
    RunRays(scene, {
        {"face", {0, 0, 0}, {1, 0, 0}, 100, true, 8, {8, 0, 0}, {-1, 0, 0}},
        {"top face", {10, 0.5f, 10}, {0, 0, -1}, 100, true, 7, {10, 0.5f, 3}, {0, 0, 1}},
        {"along an edge", {0, 1, 0}, {1, 0, 0}, 100, true, 8, {8, 1, 0}, {-1, 0, 0}},
        {"at a corner", {7, 2, 4}, {1, -1, -1}, 100, true, std::sqrt(3.0f), {8, 1, 3}, {}, false},
        {"miss past a corner", {0, 1.0001f, 3}, {1, 0, 0}, 100, false, 0, {}, {}},
        {"inside", {10, 0, 0}, {0, 1, 0}, 100, true, 0, {10, 0, 0}, {0, -1, 0}},
        {"just past the maximum", {0, 0, 0}, {1, 0, 0}, 7.9999f, false, 0, {}, {}},
    });
}

TEST_F(PhysxQuery, RaysAgainstAnUprightCapsule) {
    // Radius 0.5, 2 between the centres; its local y axis turned onto world z.
    NxCapsuleShapeDesc capsule;
    capsule.radius = 0.5f;
    // The height is measured between the centres, so the caps add a radius at each end and the
    // capsule reaches from z = -1.5 to 1.5.
    capsule.height = 2;
    // An exact quarter turn about x (a grazing ray is ill-conditioned: a
    // rounded rotation would move its touching point).
    NxMat34 pose;
    // The middle column, (0, 0, 1), is where the local y axis goes. All entries are 0, 1 or -1, so
    // rotating by it adds no rounding.
    const float quarterTurn[9] = {1, 0, 0, 0, 0, -1, 0, 1, 0};
    pose.M.setRowMajor(quarterTurn);
    ASSERT_NE(Static(capsule, pose), nullptr);
    // Half the width of the cap at z = 1.25, which is 0.25 above the cap's centre at z = 1:
    // sqrt(0.5 x 0.5 - 0.25 x 0.25) = 0.433. The shoulder ray so hits after 5 - 0.433 = 4.567,
    // with the normal (-0.866, 0, 0.5).
    const float x = std::sqrt(0.25f - 0.0625f);
    // The inside row starts at z = 1.2, beyond the straight part, so the cap has to count as solid
    // as well.
    RunRays(scene, {
        {"side", {-5, 0, 0}, {1, 0, 0}, 100, true, 4.5f, {-0.5f, 0, 0}, {-1, 0, 0}},
        {"top cap", {0, 0, 5}, {0, 0, -1}, 100, true, 3.5f, {0, 0, 1.5f}, {0, 0, 1}},
        {"cap shoulder", {-5, 0, 1.25f}, {1, 0, 0}, 100, true, 5 - x, {-x, 0, 1.25f}, {-x / 0.5f, 0, 0.5f}},
        {"grazing the side", {-5, 0.5f, 0}, {1, 0, 0}, 100, true, 5, {0, 0.5f, 0}, {0, 1, 0}},
        {"miss over the top", {-5, 0, 1.5001f}, {1, 0, 0}, 100, false, 0, {}, {}},
        {"inside", {0, 0, 1.2f}, {1, 0, 0}, 100, true, 0, {0, 0, 1.2f}, {-1, 0, 0}},
        {"just past the maximum", {-5, 0, 0}, {1, 0, 0}, 4.4999f, false, 0, {}, {}},
    });
}

TEST_F(PhysxQuery, RaysAgainstAPlane) {
    // The engine's ground plane form: the solid half-space z <= -1.
    NxPlaneShapeDesc plane;
    plane.normal = NxVec3(0, 0, 1);
    // The surface is where normal . p = d, so a d of -1 with the normal along +z puts it at z =
    // -1.
    plane.d = -1;
    ASSERT_NE(Static(plane), nullptr);
    // The oblique ray drops 0.8 per unit and has 1 to go: 1 / 0.8 = 1.25, by which time x = 0.6 x
    // 1.25 = 0.75. From below, the ray starts in the solid, so the normal is the reversed
    // direction (0, 0, -1) and not the plane's own.
    RunRays(scene, {
        {"straight down", {0, 0, 5}, {0, 0, -1}, 100, true, 6, {0, 0, -1}, {0, 0, 1}},
        {"oblique", {0, 0, 0}, {0.6f, 0, -0.8f}, 100, true, 1.25f, {0.75f, 0, -1}, {0, 0, 1}},
        {"parallel", {0, 0, 0}, {1, 0, 0}, 100, false, 0, {}, {}},
        {"away", {0, 0, 0}, {0, 0, 1}, 100, false, 0, {}, {}},
        {"below: inside", {0, 0, -2}, {0, 0, 1}, 100, true, 0, {0, 0, -2}, {0, 0, -1}},
        {"just past the maximum", {0, 0, 5}, {0, 0, -1}, 5.9999f, false, 0, {}, {}},
    });
}

TEST_F(PhysxQuery, HintFlagsFillOnlyWhatTheyAsk) {
    NxSphereShapeDesc sphere;
    // Placed off the origin so that the distance and the x of both impact and normal differ from
    // zero in a real hit. The checks below take a nonzero value as proof that the field was
    // filled.
    ASSERT_NE(Static(sphere, At({5, 0, 0})), nullptr);
    const NxRay ray({0, 0, 0}, {1, 0, 0});
    struct Case {
        NxU32 hint;
        bool shape, impact, normal, distance;
    } cases[] = {
        {NX_RAYCAST_SHAPE, true, false, false, false},
        {NX_RAYCAST_IMPACT, false, true, false, false},
        {NX_RAYCAST_NORMAL, false, false, true, false},
        {NX_RAYCAST_DISTANCE, false, false, false, true},
        {NX_RAYCAST_DISTANCE | NX_RAYCAST_IMPACT, false, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hint);
        // A fresh hit for each row; one kept from the row before could still hold values that this
        // hint did not ask for.
        NxRaycastHit hit;
        // The shape is returned whatever the hint says; hit.shape is filled only when
        // NX_RAYCAST_SHAPE is asked for.
        ASSERT_NE(scene->raycastClosestShape(ray, NX_ALL_SHAPES, hit, 0xffffffff, NX_MAX_F32, c.hint), nullptr);
        EXPECT_EQ(hit.shape != nullptr, c.shape);
        EXPECT_EQ(hit.worldImpact.x != 0, c.impact);
        EXPECT_EQ(hit.worldNormal.x != 0, c.normal);
        EXPECT_EQ(hit.distance != 0, c.distance);
        // A primitive has no face index or uv: those bits never come back.
        EXPECT_EQ(hit.flags, c.hint);
    }
    NxRaycastHit hit;
    scene->raycastClosestShape(ray, NX_ALL_SHAPES, hit, 0xffffffff, NX_MAX_F32, 0x7f);
    // Asking for everything brings back everything but the two bits that only a mesh can answer.
    EXPECT_EQ(hit.flags, 0x7fu & ~static_cast<NxU32>(NX_RAYCAST_FACE_INDEX | NX_RAYCAST_UV));
}

TEST_F(PhysxQuery, FilterRuleSelectsShapes) {
    // Four spheres along x; each test asks which the ray along x meets first.
    NxSphereShapeDesc sphere;
    sphere.radius = 0.5f;
    NxActor* staticOne = Static(sphere, At({2, 0, 0}));
    // The one descriptor is changed between creations, so each actor has to take its group when it
    // is created. The group goes back to 0 before the dynamic sphere is made.
    sphere.group = 3;
    NxActor* grouped = Static(sphere, At({4, 0, 0}));
    sphere.group = 0;
    NxActor* dynamic = Body(sphere, At({6, 0, 0}));
    ASSERT_TRUE(staticOne && grouped && dynamic);
    const NxRay ray({0, 0, 0}, {1, 0, 0});
    // Bit n of groups lets group n through. The result is the actor nearest the origin that passes
    // both the kind and the group test, or null.
    auto first = [&](NxShapesType kinds, NxU32 groups) -> NxActor* {
        NxRaycastHit hit;
        NxShape* shape = scene->raycastClosestShape(ray, kinds, hit, groups);
        return shape ? &shape->getActor() : nullptr;
    };
    EXPECT_EQ(first(NX_ALL_SHAPES, 0xffffffff), staticOne);
    EXPECT_EQ(first(NX_DYNAMIC_SHAPES, 0xffffffff), dynamic);
    // Without group 0 the sphere at x = 2 drops out, and group 3 at x = 4 comes first. The next
    // line lets in group 0 alone and gets the nearer one back.
    EXPECT_EQ(first(NX_STATIC_SHAPES, ~(1u << 0)), grouped);  // group 0 left out
    EXPECT_EQ(first(NX_STATIC_SHAPES, 1u << 0), staticOne);
    EXPECT_EQ(first(NX_ALL_SHAPES, 0), nullptr);
    // Triggers are never hit; raycasting off hides a shape from rays only.
    staticOne->getShapes()[0]->setFlag(NX_TRIGGER_ENABLE, true);
    EXPECT_EQ(first(NX_ALL_SHAPES, 0xffffffff), grouped);
    grouped->getShapes()[0]->setFlag(NX_SF_DISABLE_RAYCASTING, true);
    EXPECT_EQ(first(NX_ALL_SHAPES, 0xffffffff), dynamic);
    // Overlaps still find the shape that is hidden from rays, but the next line shows that they
    // skip the trigger just as rays do.
    EXPECT_EQ(scene->overlapSphereShapes(NxSphere({4, 0, 0}, 0.1f), NX_ALL_SHAPES, 0, nullptr, nullptr), 1u);
    EXPECT_EQ(scene->overlapSphereShapes(NxSphere({2, 0, 0}, 0.1f), NX_ALL_SHAPES, 0, nullptr, nullptr), 0u);
}

// With the engine's filter settings a groups-masked query passes exactly the
// shapes whose mask words 0 and 1 meet the query's words 2 and 3.
TEST_F(PhysxQuery, EngineFilterSettingsMatchTheHitTest) {
    scene->setFilterOps(NX_FILTEROP_OR, NX_FILTEROP_OR, NX_FILTEROP_SWAP_AND);
    scene->setFilterBool(true);
    // Both constants are zero, so ORing them in leaves each side's mask unchanged, and the swapped
    // AND then works on the masks themselves.
    scene->setFilterConstant0(NxGroupsMask());
    scene->setFilterConstant1(NxGroupsMask());
    // Covers no bits, single bits, overlapping bits, the top bit alone and all bits. With the
    // other loops this makes 6 x 3 x 6 x 2 = 216 combinations on one shape, whose mask is set anew
    // each time.
    const NxU32 words[] = {0, 1, 2, 3, 0x80000000u, 0xffffffffu};
    NxSphereShapeDesc sphere;
    NxActor* actor = Static(sphere, At({3, 0, 0}));
    ASSERT_NE(actor, nullptr);
    NxShape* shape = actor->getShapes()[0];
    const NxRay ray({0, 0, 0}, {1, 0, 0});
    for (NxU32 s0 : words)
        for (NxU32 s1 : {0u, 1u, 6u})
            for (NxU32 f0 : words)
                for (NxU32 f1 : {0u, 2u}) {
                    NxGroupsMask shapeMask;
                    shapeMask.bits0 = s0;
                    shapeMask.bits1 = s1;
                    // Filled with bits on purpose: if the filter read these words from the shape,
                    // rows that expect no hit could start to pass.
                    shapeMask.bits2 = 0x5555u;  // words 2 and 3 play no part in the hit test
                    shapeMask.bits3 = 0xaaaau;
                    shape->setGroupsMask(shapeMask);
                    NxGroupsMask query;
                    query.bits2 = f0;
                    query.bits3 = f1;
                    // Either pair is enough. With s0 = 1 and f0 = 2 the first pair shares nothing,
                    // but s1 = 6 and f1 = 2 share bit 1, so the query passes.
                    const bool expected = (s0 & f0) != 0 || (s1 & f1) != 0;
                    EXPECT_EQ(scene->raycastAnyShape(ray, NX_ALL_SHAPES, 0xffffffff, NX_MAX_F32, &query), expected)
                        << s0 << " " << s1 << " " << f0 << " " << f1;
                }
}

// Uses plain TEST with its own SDK and scene, so no fixture has touched the filter settings
// beforehand.
TEST(PhysxFilterOps, EachOperationCombinesWordByWord) {
    // A bare scene's filter from the settings alone: the constants are the
    // only masks, so ((0 op0 K0) op2 (0 op1 K1)) decides every query.
    NxPhysicsSDK* sdk = NxCreatePhysicsSDK(NX_PHYSICS_SDK_VERSION);
    ASSERT_NE(sdk, nullptr);
    NxSceneDesc desc;
    NxScene* scene = sdk->createScene(desc);
    NxActorDesc actorDesc;
    NxSphereShapeDesc sphere;
    // The descriptor holds only a pointer to the sphere, which therefore has to live until
    // createActor has run.
    actorDesc.shapes.pushBack(&sphere);
    actorDesc.globalPose.t = NxVec3(3, 0, 0);
    ASSERT_NE(scene->createActor(actorDesc), nullptr);
    const NxRay ray({0, 0, 0}, {1, 0, 0});
    NxGroupsMask zero, one;
    one.bits0 = 1;
    struct Case {
        NxFilterOp op0, op1, op2;
        NxGroupsMask k0, k1;
        // A query passes when "the combined mask is not zero" equals value. The two XOR rows show
        // both sides: 1 ^ 1 = 0 fails with true and passes with false.
        bool value, passes;
    } cases[] = {
        {NX_FILTEROP_AND, NX_FILTEROP_AND, NX_FILTEROP_AND, one, one, true, false},  // 0 & 1 = 0
        {NX_FILTEROP_OR, NX_FILTEROP_OR, NX_FILTEROP_AND, one, one, true, true},
        {NX_FILTEROP_OR, NX_FILTEROP_OR, NX_FILTEROP_XOR, one, one, true, false},
        {NX_FILTEROP_OR, NX_FILTEROP_OR, NX_FILTEROP_XOR, one, one, false, true},
        {NX_FILTEROP_AND, NX_FILTEROP_AND, NX_FILTEROP_NAND, zero, zero, true, true},  // ~0
        {NX_FILTEROP_AND, NX_FILTEROP_AND, NX_FILTEROP_NOR, zero, zero, true, true},
        {NX_FILTEROP_OR, NX_FILTEROP_AND, NX_FILTEROP_NXOR, one, zero, true, true},  // ~(1 ^ 0) has other bits
        {NX_FILTEROP_OR, NX_FILTEROP_OR, NX_FILTEROP_SWAP_AND, one, one, true, false},  // word 0 meets word 2
    };
    // All four settings are written for every row, so no row depends on what the one before left
    // behind.
    for (const Case& c : cases) {
        scene->setFilterOps(c.op0, c.op1, c.op2);
        scene->setFilterConstant0(c.k0);
        scene->setFilterConstant1(c.k1);
        scene->setFilterBool(c.value);
        // The query hands in an all-zero mask, so the bits in the result come from the constants
        // and the operations.
        EXPECT_EQ(scene->raycastAnyShape(ray, NX_ALL_SHAPES, 0xffffffff, NX_MAX_F32, &zero), c.passes)
            << c.op0 << " " << c.op1 << " " << c.op2;
    }
    sdk->release();
}

class CollectHits final : public NxUserRaycastReport {
public:
    explicit CollectHits(size_t stopAfter) : stop(stopAfter) {}
    bool onHit(const NxRaycastHit& hit) override {
        distances.push_back(hit.distance);
        // True asks for the next hit, false ends the query. The hit is stored before the test, so
        // the one that stops the query is kept: with stop = 2, the first call returns 1 < 2, true,
        // and the second 2 < 2, false.
        return distances.size() < stop;
    }
    size_t stop;
    std::vector<float> distances;
};

TEST_F(PhysxQuery, RaycastAllShapesReportsInDistanceOrderAndStops) {
    NxSphereShapeDesc sphere;
    sphere.radius = 0.5f;
    // Created out of order on purpose: in creation order the distances would be 5, 1, 3, so the
    // sorted result below cannot come about by accident.
    for (float x : {5.5f, 1.5f, 3.5f}) ASSERT_NE(Static(sphere, At({x, 0, 0})), nullptr);
    const NxRay ray({0, 0, 0}, {1, 0, 0});
    CollectHits all(100);
    EXPECT_EQ(scene->raycastAllShapes(ray, all, NX_ALL_SHAPES), 3u);
    // Exact comparison works because 1.5, 3.5, 5.5 and the radius 0.5 have exact float forms, and
    // so do their differences.
    EXPECT_EQ(all.distances, (std::vector<float>{1, 3, 5}));
    CollectHits two(2);
    // The count includes the hit whose callback returned false.
    EXPECT_EQ(scene->raycastAllShapes(ray, two, NX_ALL_SHAPES), 2u);
    EXPECT_EQ(two.distances, (std::vector<float>{1, 3}));
    CollectHits near(100);
    // A limit of 3 still takes in the hit at exactly 3 and leaves out the one at 5.
    EXPECT_EQ(scene->raycastAllShapes(ray, near, NX_ALL_SHAPES, 0xffffffff, 3.0f), 2u);
}

class CollectShapes final : public NxUserEntityReport<NxShape*> {
public:
    // Shapes may come in more than one batch, so each call appends to what is there. Returning
    // true asks for the rest.
    bool onEvent(NxU32 count, NxShape** shapes) override {
        for (NxU32 i = 0; i < count; ++i) seen.push_back(shapes[i]);
        return true;
    }
    std::vector<NxShape*> seen;
};

TEST_F(PhysxQuery, SphereAndCapsuleOverlapsPerKindTouchingIncluded) {
    NxBoxShapeDesc box;  // half extents 1 about (0, 0, 0)
    NxSphereShapeDesc sphere;  // radius 1 about (10, 0, 0)
    NxCapsuleShapeDesc capsule;  // radius 1, centres (20, +-0.5, 0)
    NxPlaneShapeDesc plane;  // z <= -5
    plane.normal = NxVec3(0, 0, 1);
    plane.d = -5;
    // The shapes stand 10 apart, and the plane is well below them, so each small query can reach
    // only one.
    NxShape* boxShape = Static(box)->getShapes()[0];
    NxShape* sphereShape = Static(sphere, At({10, 0, 0}))->getShapes()[0];
    NxShape* capsuleShape = Static(capsule, At({20, 0, 0}))->getShapes()[0];
    NxShape* planeShape = Static(plane)->getShapes()[0];
    struct Case {
        const char* name;
        NxSphere sphere;
        NxShape* expected;  // null: nothing
    } sphereCases[] = {
        {"box face, touching", NxSphere({2, 0, 0}, 1), boxShape},
        {"box face, apart", NxSphere({2.001f, 0, 0}, 1), nullptr},
        {"box corner, touching", NxSphere({1 + 1 / std::sqrt(3.0f), 1 + 1 / std::sqrt(3.0f), 1 + 1 / std::sqrt(3.0f)}, 1), boxShape},
        {"box corner, apart", NxSphere({1.6f, 1.6f, 1.6f}, 1), nullptr},
        {"sphere, touching", NxSphere({12, 0, 0}, 1), sphereShape},
        {"sphere, apart", NxSphere({12.001f, 0, 0}, 1), nullptr},
        {"capsule end, touching", NxSphere({20, 2.5f, 0}, 1), capsuleShape},
        {"capsule side, apart", NxSphere({22.001f, 0, 0}, 1), nullptr},
        {"plane, touching", NxSphere({0, 0, -4}, 1), planeShape},
        {"plane, apart", NxSphere({30, 0, -3.999f}, 1), nullptr},
    };
    // The touching rows put the surfaces exactly together. At the box corner each offset is 1 /
    // sqrt(3), a length of 1, the radius; offsets of 0.6 give 1.039 and miss. The capsule's end is
    // at 0.5 + 1 = 1.5, so a unit sphere touches it at y = 2.5.
    for (const Case& c : sphereCases) {
        SCOPED_TRACE(c.name);
        CollectShapes report;
        NxShape* buffer[4] = {};
        // The answer comes back three ways, as count, buffer and report, and all three have to
        // name the same shape.
        const NxU32 count = scene->overlapSphereShapes(c.sphere, NX_ALL_SHAPES, 4, buffer, &report);
        ASSERT_EQ(count, c.expected ? 1u : 0u);
        if (c.expected) {
            EXPECT_EQ(buffer[0], c.expected);
            ASSERT_EQ(report.seen.size(), 1u);
            EXPECT_EQ(report.seen[0], c.expected);
        }
    }
    struct CapsuleCase {
        const char* name;
        NxCapsule capsule;
        NxShape* expected;
    } capsuleCases[] = {
        {"across a box edge, touching", NxCapsule(NxSegment({2, 2, -3}, {2, 2, 3}), std::sqrt(2.0f)), boxShape},
        {"across a box edge, apart", NxCapsule(NxSegment({2, 2, -3}, {2, 2, 3}), 1.414f), nullptr},
        {"over a box face, touching", NxCapsule(NxSegment({-3, 0, 1.5f}, {3, 0, 1.5f}), 0.5f), boxShape},
        {"end on a sphere", NxCapsule(NxSegment({12, 0, 0}, {15, 0, 0}), 1), sphereShape},
        {"parallel to a capsule", NxCapsule(NxSegment({22, -3, 0}, {22, 3, 0}), 1), capsuleShape},
        {"crossing past a capsule", NxCapsule(NxSegment({20, 0, 2.001f}, {20, 0, 5}), 1), nullptr},
        {"down to the plane", NxCapsule(NxSegment({30, 0, 0}, {30, 0, -4}), 1), planeShape},
    };
    // The box edge at (1, 1) is sqrt(2) = 1.41421 from the segment at (2, 2), so a radius of 1.414
    // just fails to reach it. The two parallel capsules touch because their axes are 2 apart, the
    // sum of the radii. Here the report is null and the buffer alone takes the shapes.
    for (const CapsuleCase& c : capsuleCases) {
        SCOPED_TRACE(c.name);
        NxShape* buffer[4] = {};
        const NxU32 count = scene->overlapCapsuleShapes(c.capsule, NX_ALL_SHAPES, 4, buffer, nullptr);
        ASSERT_EQ(count, c.expected ? 1u : 0u);
        if (c.expected) {
            EXPECT_EQ(buffer[0], c.expected);
        }
    }
    // A buffer smaller than the answer takes what fits; the count is whole.
    NxShape* one[1] = {};
    // A radius of 30 about x = 5 reaches from -25 to 35 and so takes in all four shapes, though
    // there is room for one. The entry stored is the box, the first one created.
    EXPECT_EQ(scene->overlapSphereShapes(NxSphere({5, 0, 0}, 30), NX_ALL_SHAPES, 1, one, nullptr), 4u);
    EXPECT_EQ(one[0], boxShape);
}

TEST_F(PhysxQuery, QueriesSeeMovedAndReleasedShapes) {
    NxSphereShapeDesc sphere;
    NxActor* actor = Static(sphere, At({5, 0, 0}));
    const NxRay ray({0, 0, 0}, {1, 0, 0});
    NxRaycastHit hit;
    ASSERT_NE(scene->raycastClosestShape(ray, NX_ALL_SHAPES, hit), nullptr);
    EXPECT_NEAR(hit.distance, 4, kTol);
    // Moving a static actor must reach whatever the queries search: the near side is now at 8 - 1
    // = 7, and a stale position would still answer 4.
    actor->setGlobalPosition({8, 0, 0});
    ASSERT_NE(scene->raycastClosestShape(ray, NX_ALL_SHAPES, hit), nullptr);
    EXPECT_NEAR(hit.distance, 7, kTol);
    // The local offset adds to the actor's pose and puts the sphere at (8, 5, 0). With radius 1 it
    // is clear of the ray along y = 0.
    actor->getShapes()[0]->setLocalPosition({0, 5, 0});
    EXPECT_EQ(scene->raycastClosestShape(ray, NX_ALL_SHAPES, hit), nullptr);
    scene->releaseActor(*actor);
    EXPECT_FALSE(scene->raycastAnyShape(NxRay({8, 0, 10}, {0, 0, -1}), NX_ALL_SHAPES));
}

}  // namespace
