// Bone parts and mesh-shape snapping: bone boxes from the skeleton the world
// services give, bone-part volumes and instances on bodies posed by a bone,
// by the object or on the extra actor, the pose write-back into a bone, and
// convex and triangle-mesh shapes following their bone's node.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/foundation/records/object/OBJ_Records.h"
#include "engine/simulation/physics/detail/COL_Primitive.h"
#include "engine/simulation/physics/detail/PHY_ObjectDynamics.h"
#include "engine/simulation/physics/detail/PHY_Actor.h"
#include "engine/simulation/physics/detail/PHY_Bodies.h"
#include "engine/simulation/physics/detail/PHY_DynamicsFrame.h"
#include "engine/simulation/physics/detail/PHY_DynamicsObject.h"
#include "engine/simulation/physics/detail/PHY_DynamicsRecord.h"
#include "engine/simulation/physics/detail/PHY_Scene.h"
#include "engine/simulation/physics/detail/PHY_ShapeInstance.h"
#include "engine/foundation/base/ByteStream.h"
#include "platform/physx/physx_api.h"
#include "tests/engine/simulation/physics/PhysicsKit.h"
#include "tools/physics_writers/PhysicsWriters.h"

namespace {

// Five bones at rest: 0 a root at the origin with children 1 at (0, 0, 1)
// and 3 at (1, 0, 0); 1 turned so that its y axis runs along world z, with
// child 2 at (0, 0, 3); 4 a root alone.
struct BoneSkeleton {
    // 255 marks a bone without a parent, so bones 0 and 4 are roots.
    uint8_t parents[5] = {255, 0, 1, 0, 255};
    MATH_st_Matrix rest[5];
    MATH_st_Matrix current[5];
    // View() passes this on as the number of current matrices. At 0 the skeleton offers only its
    // rest pose; tests that pose a bone or read one back set it to 5.
    uint8_t currentCount = 0;
    BoneSkeleton() {
        for (auto& m : rest) m = MATH_g_stIdentityMatrix;
        // The rows are the bone's axes. With X left at (1, 0, 0) and Y at (0, 0, 1), Z has to be X
        // cross Y = (0, -1, 0) to keep the frame right-handed.
        rest[1].Y = {0, 0, 1};
        rest[1].Z = {0, -1, 0};
        rest[1].T = {0, 0, 1};
        // Rest matrices are in the object's frame, not relative to the parent. Bone 2 is therefore
        // (0, 0, 2) away from bone 1, which is (0, 2, 0) along bone 1's own axes.
        rest[2].T = {0, 0, 3};
        rest[3].T = {1, 0, 0};
        rest[4].T = {5, 5, 5};
        for (int i = 0; i < 5; ++i) current[i] = rest[i];
    }
    // The view borrows this object's arrays and copies nothing. A pose written back through
    // pstCurrent lands in current, where the tests look for it, and the skeleton has to outlive
    // every user of the view.
    PHY_st_SkeletonView View() {
        PHY_st_SkeletonView v{};
        v.ucBoneCount = 5;
        v.ucCurrentCount = currentCount;
        v.pucParents = parents;
        v.ulParentStride = 1;
        v.pstRest = rest;
        v.ulRestStride = sizeof(MATH_st_Matrix);
        v.pstCurrent = current;
        return v;
    }
};
// The service hook is a plain function pointer with no context argument, so the skeleton reaches
// it through this global. Null stands for an object without a skeleton.
BoneSkeleton* g_pstBoneSkeleton = nullptr;
bool bonepartsSkeleton(OBJ_cl_GameObject*, PHY_st_SkeletonView* out) {
    if (!g_pstBoneSkeleton) return false;
    *out = g_pstBoneSkeleton->View();
    return true;
}

// The graphics side's node transform: node n sits at (n, 0, 0) turned a
// quarter about z, placed by the world matrix. Calls are counted.
struct NodeCall {
    uint8_t node;
    uint16_t axisCode;
    uint8_t space;
};
std::vector<NodeCall> g_bonepartsNodeCalls;
// Node 2 under a world matrix at (10, 0, 0) comes out at (12, 0, 0) with its X row along world y.
// Position and turn both differ from the object's own, so a test can tell a snapped shape from one
// left alone.
bool bonepartsNodeTransform(const GFX_st_Visual*, uint8_t node, const MATH_st_Matrix* world, uint16_t axisCode,
                            uint8_t space, MATH_st_Vector* x, MATH_st_Vector* y, MATH_st_Vector* z,
                            MATH_st_Vector* t) {
    g_bonepartsNodeCalls.push_back({node, axisCode, space});
    MATH_st_Matrix local = MATH_g_stIdentityMatrix, out;
    local.X = {0, 1, 0};
    local.Y = {-1, 0, 0};
    local.T = {float(node), 0, 0};
    // Rows multiply from the left: the node's local matrix is applied first, then the world
    // matrix.
    MATH_fn_vMulMatrixAffine(&out, &local, world);
    *x = out.X, *y = out.Y, *z = out.Z, *t = out.T;
    return true;
}

// An object with a matrix at (10, 0, 0) (rows scaled on request), in a
// world, holding a dynamics record for the configuration.
struct BoneObject {
    explicit BoneObject(const dynwrite::Config& c, float scale = 1.0f) {
        matrices[0] = matrices[1] = MATH_g_stIdentityMatrix;
        MATH_fn_vScaleRows(&matrices[0], scale, scale, scale);
        // The translation is set after the row scaling, so the object stands at (10, 0, 0)
        // whatever the scale.
        matrices[0].T = {10, 0, 0};
        object.m_ulIdentity = OBJ_k_Id_Matrix | OBJ_k_Id_Dynamics;
        // This points into the object's own array, so a BoneObject has to stay where it was built.
        object.m_pvTransform = matrices;
        object.m_ucRuntimeFlags = 0x01;
        // With neither bodies nor parts no record is made and dynamics stays null. Such an object
        // serves the box and snapping tests, but state() must not be called on it.
        if (c.bodies.empty() && c.parts.empty()) return;
        const std::vector<uint8_t> bytes = dynwrite::definition({c});
        ByteReader r(bytes.data(), bytes.size());
        // The reference taken here is the one the destructor gives back.
        dynamics = PHY_fn_pNewEmbeddedDynamicsRef(r);
        object.m_pstDynamics = dynamics;
    }
    ~BoneObject() { PHY_fn_vReleaseDynamicsObject(dynamics); }
    PHY_st_DynamicsState* state() const { return &dynamics->m_stState; }
    MATH_st_Matrix matrices[2];
    OBJ_cl_GameObject object{};
    PHY_st_DynamicsObject* dynamics = nullptr;
};

class BoneParts : public physkit::SceneTest {
protected:
    void SetUp() override {
        physkit::SceneTest::SetUp();
        // The hook reads the fixture's own skeleton. TearDown clears the pointer again, so it
        // never outlives that member.
        g_pstBoneSkeleton = &skeleton;
        g_bonepartsNodeCalls.clear();
    }
    void TearDown() override {
        g_pstBoneSkeleton = nullptr;
        physkit::SceneTest::TearDown();
    }
    // Brings the record to life in the order the tests rely on: activate, let the fetch task
    // handle the object, then flush the queued commands. Bodies and parts in the state are looked
    // up only afterwards.
    void Start(BoneObject& o) {
        PHY_fn_vActivateDynamics(o.dynamics);
        OBJ_cl_GameObject* list[1] = {&o.object};
        PHY_fn_vDynamicsFetchTask(list, 1);
        PHY_fn_vFlushCommands();
    }
    static PHY_st_WorldServices Services() {
        PHY_st_WorldServices s{};
        s.m_pfnGetSkeleton = &bonepartsSkeleton;
        s.m_pfnNodeTransform = &bonepartsNodeTransform;
        return s;
    }
    BoneSkeleton skeleton;
    // Declared after skeleton, so it is destroyed first and the hooks are gone before the data
    // they read.
    servicekit::Scoped<PHY_st_WorldServices> services{PHY_g_stWorldServices, PHY_k_stDefaultWorldServices, Services()};
};

void ExpectVector(const MATH_st_Vector& got, const MATH_st_Vector& want, const char* what) {
    EXPECT_NEAR(got.x, want.x, 1e-5f) << what;
    EXPECT_NEAR(got.y, want.y, 1e-5f) << what;
    EXPECT_NEAR(got.z, want.z, 1e-5f) << what;
}

// The box spans the bone's origin and its children, widened on every side by a quarter of the
// longest child distance. Bone 1 reaches 2 along y: centre 1, half length 1 + 0.5 = 1.5, the other
// halves 0.5. Bone 0 has children 1 away on x and z, giving halves 0.5 + 0.25 there and 0.25 on y.
// A leaf takes a quarter of the distance to its parent, 2 / 4 = 0.5 for bone 2.
TEST_F(BoneParts, BoneBoxesSpanTheBoneAndItsChildrenInItsOwnFrame) {
    struct Case {
        const char* name;
        uint8_t bone;
        float scale;
        bool withSkeleton;
        bool found;
        MATH_st_Vector centre, half;
    };
    const Case cases[] = {
        {"two children, the longer one sets the thickness", 0, 1, true, true, {0.5f, 0, 0.5f}, {0.75f, 0.25f, 0.75f}},
        {"a turned bone reaches along its own y", 1, 1, true, true, {0, 1, 0}, {0.5f, 1.5f, 0.5f}},
        {"a leaf is a cube from the step to its parent", 2, 1, true, true, {0, 0, 0}, {0.5f, 0.5f, 0.5f}},
        {"a short leaf", 3, 1, true, true, {0, 0, 0}, {0.25f, 0.25f, 0.25f}},
        {"the object's scale", 1, 2, true, true, {0, 2, 0}, {1, 3, 1}},
        {"a lone root has no box", 4, 1, true, false, {}, {}},
        {"a bone past the skeleton", 5, 1, true, false, {}, {}},
        {"no skeleton", 0, 1, false, false, {}, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        g_pstBoneSkeleton = k.withSkeleton ? &skeleton : nullptr;
        BoneObject o(dynwrite::Config{}, k.scale);
        // Filled with 9 so that the cases without a box prove the outputs are set to zero, not
        // left untouched.
        MATH_st_Vector centre{9, 9, 9}, half{9, 9, 9};
        EXPECT_EQ(PHY_fn_bGetBoneBox(&o.object, k.bone, &centre, &half), k.found);
        ExpectVector(centre, k.centre, "centre");
        ExpectVector(half, k.half, "half extents");
        // Half extents multiply to an eighth of the volume. Bone 1 gives 8 x 0.5 x 1.5 x 0.5 = 3,
        // at scale 2 it gives 24, and a missing box gives 0.
        const float volume = 8.0f * k.half.x * k.half.y * k.half.z;
        EXPECT_NEAR(PHY_fn_fGetBoneBoxVolume(&o.object, k.bone), volume, 1e-4f);
        PHY_st_PartDef part = dynwrite::part(0, 0x83, k.bone);
        EXPECT_NEAR(PHY_fn_fGetPartVolume(&part, &o.object), volume, 1e-4f) << "a bone part's volume";
    }
}

TEST_F(BoneParts, ABonePartsDensityWeighsItsBody) {
    dynwrite::Config c;
    c.bodies = {dynwrite::body(0x02)};
    // Both parts belong to body 0, so the mass is a sum in which a part without a box has to count
    // as zero.
    c.parts = {dynwrite::part(0, 0x83, 1), dynwrite::part(0, 0x83, 4)};
    c.parts[0].m_fDensity = 2.0f;
    BoneObject o(c);
    const PHY_st_DynamicsConfig* config = PHY_fn_pstGetDynamicsConfig(o.dynamics->m_pstModel, 0);
    ASSERT_NE(config, nullptr);
    // Bone 1's box is 1 x 3 x 1; the lone bone 4 adds nothing.
    EXPECT_NEAR(PHY_fn_fGetBodyMass(config, 0, &o.object), 2.0f * 3.0f * 1000.0f, 0.01f);
}

// Where a bone part lands: its box sits on the bone's pose whatever carries
// it, and the instance keeps the carrier's pose seen from the bone.
TEST_F(BoneParts, BonePartInstancesSitOnTheirBoneWhateverCarriesThem) {
    enum Carrier { Body, Extra, None };
    struct Case {
        const char* name;
        uint8_t bodyFlags;   // 0: no body
        uint8_t bone;
        bool withSkeleton;
        Carrier carrier;
    };
    const Case cases[] = {
        {"a body posed by the bone", 0x06, 1, true, Body},
        {"a body posed by the object", 0x02, 1, true, Body},
        {"no body: the extra actor", 0, 1, true, Extra},
        {"a lone bone has no box", 0x06, 4, true, None},
        {"no skeleton", 0x02, 1, false, None},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        g_pstBoneSkeleton = k.withSkeleton ? &skeleton : nullptr;
        dynwrite::Config c;
        if (k.bodyFlags) {
            c.bodies = {dynwrite::body(k.bodyFlags)};
            // Bone 1 poses the body in the 0x06 cases; the 0x02 bodies follow the object instead.
            // The part's bone is chosen separately, so the lone-bone case has a body on bone 1 and
            // a part on bone 4.
            c.bodies[0].m_ucSourceIndex = 1;
        }
        // Body index 0xFF ties the part to no body, which sends its shape to the extra actor.
        c.parts = {dynwrite::part(k.bodyFlags ? 0 : 0xFF, 0x83, k.bone)};
        BoneObject o(c);
        // Counted before Start, so that an instance taken and not given back shows up as a lower
        // number later.
        const uint16_t freeBefore = PHY_g_pstScene->m_pstShapeInstancePool->m_uwFreeCount;
        Start(o);
        PHY_st_ShapeInstance* part = o.state()->m_ppstParts[0];
        // Without a box the part's slot stays null and the pool is back at its old count even
        // before the state is reset.
        if (k.carrier == None) {
            EXPECT_EQ(part, nullptr);
            EXPECT_EQ(PHY_g_pstScene->m_pstShapeInstancePool->m_uwFreeCount, freeBefore) << "nothing kept";
            PHY_fn_vResetDynamicsState(o.state(), o.dynamics->m_pstModel, true, true);
            PHY_fn_vFlushCommands();
            continue;
        }
        ASSERT_NE(part, nullptr);
        PHY_st_ActorRecord* carrier = k.carrier == Body ? o.state()->m_ppstBodies[0] : o.state()->m_pstExtraActor;
        ASSERT_NE(carrier, nullptr);
        EXPECT_EQ(part->m_pstActor, carrier);
        EXPECT_EQ(part->m_ucBoneIndex, 1);
        EXPECT_EQ(part->m_ucShapeIndex, PHY_k_NoIndex);
        EXPECT_EQ(part->m_ucFlags & 1, 1) << "bit 1 of the part definition";
        // A bone part is a plain box: no groups mask and the default material,
        // as every shape the kind creators make.
        for (uint32_t w = 0; w < 4; ++w) EXPECT_EQ(part->m_aulGroupsMask[w], 0u) << w;
        const NxGroupsMask mask = part->m_poShape->getGroupsMask();
        EXPECT_EQ(mask.bits0 | mask.bits1 | mask.bits2 | mask.bits3, 0u);
        EXPECT_EQ(part->m_poShape->getMaterial(), 0);
        EXPECT_EQ(o.state()->m_ucFlags & PHY_k_StateMassFromShapes, PHY_k_StateMassFromShapes)
            << "a bone box is not a flagged primitive";
        MATH_st_Vector dims;
        PHY_fn_vGetShapeBoxDimensions(part, &dims);
        // The dimensions are half extents, the same values the box test expects for bone 1.
        ExpectVector(dims, {0.5f, 1.5f, 0.5f}, "the bone's box");
        MATH_st_Vector at;
        PHY_fn_vGetShapeGlobalPosition(part, &at);
        // The box centre (0, 1, 0) in the bone's frame turns into (0, 0, 1). Adding the bone at
        // (0, 0, 1) and the object at (10, 0, 0) gives (10, 0, 2).
        ExpectVector(at, {10, 0, 2}, "the box's centre on the bone");
        MATH_st_Matrix turn;
        PHY_fn_vGetShapeGlobalOrientation(part, &turn);
        EXPECT_NEAR(turn.Y.z, 1.0f, 1e-5f) << "turned with the bone";
        // The carrier's pose = relative pose x the bone's world matrix.
        MATH_st_Matrix bone = skeleton.rest[1], placed;
        bone.T.x += 10.0f;
        // For a carrier at the object's origin the relative translation is (0, -1, 0): one step
        // back along the bone's y, which is world z, leads from (10, 0, 1) to (10, 0, 0).
        MATH_fn_vMulMatrixAffine(&placed, &part->m_stRelativePose, &bone);
        const NxVec3 carrierAt = carrier->m_poActor->getGlobalPosition();
        ExpectVector(placed.T, {carrierAt.x, carrierAt.y, carrierAt.z}, "relative pose");
        if (k.bodyFlags == 0x06) ExpectVector(placed.T, {10, 0, 1}, "the body sits on its bone");
        PHY_fn_vResetDynamicsState(o.state(), o.dynamics->m_pstModel, true, true);
        PHY_fn_vFlushCommands();
        EXPECT_EQ(PHY_g_pstScene->m_pstShapeInstancePool->m_uwFreeCount, freeBefore) << "released with the state";
    }
}

TEST_F(BoneParts, ABonePosedBodyStartsOnItsBoneAndWritesItBack) {
    // Makes the current matrices count, since the write-back needs one to store into.
    skeleton.currentCount = 5;
    dynwrite::Config c;
    c.bodies = {dynwrite::body(0x06)};
    c.bodies[0].m_ucSourceIndex = 2;
    BoneObject o(c);
    MATH_st_Matrix pose;
    PHY_fn_vGetBodySourcePose(&c.bodies[0], &o.object, &pose);
    ExpectVector(pose.T, {10, 0, 3}, "the bone placed by the object");
    // Index 9 lies past the five bones. The result is then the plain identity, not the object's
    // matrix, so even the object's offset of 10 is absent.
    PHY_st_BodyDef missing = c.bodies[0];
    missing.m_ucSourceIndex = 9;
    PHY_fn_vGetBodySourcePose(&missing, &o.object, &pose);
    EXPECT_TRUE(MATH_fn_bEqualMatrix(&pose, &MATH_g_stIdentityMatrix)) << "a bone the object lacks";

    Start(o);
    PHY_st_ActorRecord* body = o.state()->m_ppstBodies[0];
    ASSERT_TRUE(body && body->m_poActor);
    // The actor is moved by hand, with no simulation step, so the numbers read back are exact.
    body->m_poActor->setGlobalPosition(NxVec3(12, 1, 4));
    PHY_fn_vReadBackDynamics(o.dynamics->m_pstModel, o.state(), &o.object);
    // World (12, 1, 4) less the object's (10, 0, 0) leaves (2, 1, 4). Only the bone takes the
    // movement; the object's own matrix must not change.
    ExpectVector(skeleton.current[2].T, {2, 1, 4}, "the bone's current matrix in the object's frame");
    ExpectVector(o.matrices[0].T, {10, 0, 0}, "the object stays");
    PHY_fn_vResetDynamicsState(o.state(), o.dynamics->m_pstModel, true, true);
    PHY_fn_vFlushCommands();
}

// A primitive part on a bone snaps to the bone's current pose; one that is
// not on a bone to its placement in the object.
TEST_F(BoneParts, SnappedPrimitivesFollowTheirBonesCurrentPose) {
    skeleton.currentCount = 5;
    // Differs from the rest position (0, 0, 3), so that a snap using the rest pose would end at
    // (10, 0, 4) and fail.
    skeleton.current[2].T = {0, 4, 3};
    struct Case {
        const char* name;
        bool onBone;
        MATH_st_Vector want;
    };
    const Case cases[] = {
        {"on bone 2", true, {10, 4, 4}},
        {"not on a bone", false, {10, 0, 1}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        dynwrite::Config c;
        c.bodies = {dynwrite::body(0x02)};
        c.parts = {dynwrite::part(0, 0x80, 0)};
        BoneObject o(c);
        PHY_st_ShapeSet* set = PHY_fn_pstNewShapeSet(1);
        // The test holds its own reference, which keeps the set alive until the release at the end
        // of the case.
        ++set->m_uwReferenceCount;
        COL_st_Primitive* sphere = COL_fn_poNewPrimitive();
        // Centre (0, 0, 1) and radius 0.5. On the bone the centre lands at (0, 4, 3) + (0, 0, 1) +
        // (10, 0, 0) = (10, 4, 4); off it, at (10, 0, 1).
        const float geometry[4] = {0.0f, 0.0f, 1.0f, 0.5f};
        COL_fn_vSetPrimitiveGeometry(sphere, COL_k_PrimSphere, geometry, 4);
        // The bone index is set in both cases, which shows that the flag alone decides whether it
        // is used.
        sphere->m_ucBone = 2;
        if (k.onBone) sphere->m_uwFlags |= COL_k_PrimOnBone;
        PHY_fn_vSetShape(set, sphere, 0);
        OBJ_st_Extended extended{};
        extended.pstShapeSet = set;
        o.object.m_pstExtended = &extended;
        // The identity bits announce the extended data and the shape set; the pointers are set
        // alongside them before Start creates the part.
        o.object.m_ulIdentity |= OBJ_k_Id_Extended | OBJ_k_Id_ShapeSet;
        Start(o);
        PHY_st_ShapeInstance* part = o.state()->m_ppstParts[0];
        ASSERT_NE(part, nullptr);
        PHY_fn_vSnapPartShapes(&o.object, o.state(), PHY_fn_pstGetDynamicsConfig(o.dynamics->m_pstModel, 0));
        PHY_fn_vFlushCommands();
        MATH_st_Vector at;
        PHY_fn_vGetShapeGlobalPosition(part, &at);
        ExpectVector(at, k.want, "snapped");
        PHY_fn_vResetDynamicsState(o.state(), o.dynamics->m_pstModel, true, true);
        PHY_fn_vFlushCommands();
        // Given back only after the state is reset and the commands are flushed, when the part
        // made from the set is gone.
        PHY_fn_vReleaseShapeSet(set);
    }
}

// Convex and triangle-mesh shapes follow the world matrix of their bone's
// node in the object's visual when snapped; primitives keep their rule.
TEST_F(BoneParts, MeshShapesFollowTheirBonesNode) {
    physwrite::TriList hull;
    hull.vertices = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
    hull.convex = true;
    NxMemoryStream convexBytes(physwrite::cook(hull));
    // Both meshes are cooked once and shared by every case, so they are released only after the
    // loop, when no shape uses them.
    NxConvexMesh* convex = PHY_g_poPhysicsSDK->createConvexMesh(convexBytes);
    NxMemoryStream meshBytes(physwrite::square().cooked);
    NxTriangleMesh* mesh = PHY_g_poPhysicsSDK->createTriangleMesh(meshBytes);
    ASSERT_TRUE(convex && mesh);
    struct Case {
        const char* name;
        bool triangleMesh;
        uint8_t bone;
        bool withSkeleton, withVisual, withEntry;
        bool snapped;
    };
    const Case cases[] = {
        {"convex on a bone", false, 2, true, true, true, true},
        {"triangle mesh on a bone", true, 3, true, true, true, true},
        {"no skeleton: bones below 128", false, 100, false, true, true, true},
        {"a bone past the skeleton", false, 5, true, true, true, false},
        {"no bone", true, PHY_k_NoIndex, true, true, true, false},
        {"no visual", false, 2, true, false, true, false},
        {"no node entry", false, 2, true, true, false, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        g_pstBoneSkeleton = k.withSkeleton ? &skeleton : nullptr;
        g_bonepartsNodeCalls.clear();
        PHY_st_WorldServices entries = Services();
        // Removes the node hook for this case only. The nested scope lays these services over the
        // fixture's.
        if (!k.withEntry) entries.m_pfnNodeTransform = nullptr;
        servicekit::Scoped<PHY_st_WorldServices> scoped(PHY_g_stWorldServices, PHY_k_stDefaultWorldServices, entries);
        BoneObject o(dynwrite::Config{});
        if (k.withVisual) {
            o.object.m_ulIdentity |= OBJ_k_Id_Visual;
            o.object.m_pstVisual = reinterpret_cast<GFX_st_Visual*>(&o.matrices[1]);   // never read here
        }
        NxConvexShapeDesc convexDesc;
        convexDesc.meshData = convex;
        NxTriangleMeshShapeDesc meshDesc;
        meshDesc.meshData = mesh;
        NxShapeDesc* desc = k.triangleMesh ? static_cast<NxShapeDesc*>(&meshDesc) : &convexDesc;
        PHY_st_DynamicsState state{};
        PHY_st_ShapeInstance* part = PHY_fn_pTakeShapeInstance();
        // No body is passed, so the shape goes on an extra actor that comes back through the
        // state. It stands at the object's place, (10, 0, 0), which is where an unsnapped shape
        // has to remain.
        ASSERT_NE(PHY_fn_poCreateShapeInstance(nullptr, nullptr, desc, part, &o.object, &state.m_pstExtraActor),
                  nullptr);
        // Set by hand after creation, as there is no part definition here to supply a bone.
        part->m_ucBoneIndex = k.bone;
        PHY_st_ShapeInstance* parts[1] = {part};
        // State and config are built by hand with just what snapping needs: one part slot and a
        // part count of 1. The array lives on the stack and serves this case only.
        state.m_ppstParts = parts;
        PHY_st_DynamicsConfig config{};
        config.m_ucPartCount = 1;

        PHY_fn_vSnapPartShapes(&o.object, &state, &config);
        PHY_fn_vFlushCommands();
        MATH_st_Vector at;
        PHY_fn_vGetShapeGlobalPosition(part, &at);
        MATH_st_Matrix turn;
        PHY_fn_vGetShapeGlobalOrientation(part, &turn);
        if (k.snapped) {
            // Asserted, not just expected, because the next lines index the first call. The bone
            // index doubles as the node index.
            ASSERT_EQ(g_bonepartsNodeCalls.size(), 1u);
            EXPECT_EQ(g_bonepartsNodeCalls[0].node, k.bone);
            EXPECT_EQ(g_bonepartsNodeCalls[0].axisCode, 0x123);
            EXPECT_EQ(g_bonepartsNodeCalls[0].space, 0);
            // Bone 2 ends at x = 12 and bone 100, accepted without a skeleton, at x = 110.
            ExpectVector(at, {10.0f + k.bone, 0, 0}, "the node's position");
            EXPECT_NEAR(turn.X.y, 1.0f, 1e-5f) << "the node's rows";
        } else {
            // The hook must not even be asked when the bone, the visual or the hook itself is
            // missing.
            EXPECT_TRUE(g_bonepartsNodeCalls.empty());
            ExpectVector(at, {10, 0, 0}, "kept its place on its actor");
        }
        // The shape instance goes back before the actor carrying it is released, and the flush
        // finishes both before the next case.
        PHY_fn_vReturnShapeInstance(part);
        PHY_fn_vReleaseActor(state.m_pstExtraActor);
        PHY_fn_vFlushCommands();
    }
    PHY_g_poPhysicsSDK->releaseConvexMesh(*convex);
    PHY_g_poPhysicsSDK->releaseTriangleMesh(*mesh);
}

}  // namespace
