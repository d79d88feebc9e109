// Bodies, shapes and attachment points: object matrices and scale, bones
// through the skeleton the world services give, bone-chain distances,
// primitive placement and attachment points, body masses and primitive
// shapes on the layer, and the growable arrays.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/foundation/records/object/OBJ_Records.h"
#include "engine/simulation/physics/detail/COL_Primitive.h"
#include "engine/simulation/physics/detail/PHY_Actor.h"
#include "engine/simulation/physics/detail/PHY_Bodies.h"
#include "engine/simulation/physics/detail/PHY_DynamicsModel.h"
#include "engine/simulation/physics/detail/PHY_Half.h"
#include "engine/simulation/physics/detail/PHY_ObjectDynamics.h"
#include "engine/simulation/physics/detail/PHY_ShapeInstance.h"
#include "engine/foundation/math/CRV.h"
#include "engine/simulation/physics/detail/COL_CollisionMesh.h"
#include "engine/simulation/physics/detail/PHY_ForceField.h"
#include "tests/engine/simulation/physics/PhysicsKit.h"
#include "tests/kit/CompactionKit.h"

namespace {

// A skeleton of five bones: 0 the root, 1 and 2 its children, 3 a child of
// 1, 4 a child of 3. Rest matrices translate by (bone, 0, 0).
struct BodySkeleton {
    // Each entry is the bone's parent and 255 marks the root. Bone 4 therefore climbs 4, 3, 1, 0,
    // while bone 2 reaches the root in one step.
    uint8_t parents[5] = {255, 0, 0, 1, 3};
    MATH_st_Matrix rest[5];
    MATH_st_Matrix current[5];
    // At 0 the bone reads fall back to the rest matrices; tests set it to 5 to have the current
    // ones used.
    uint8_t currentCount = 0;
    // Two vectors for each bone when set, at 2 * bone and 2 * bone + 1. Null stands for a skeleton
    // without them.
    const MATH_st_Vector* jointVectors = nullptr;
    BodySkeleton() {
        // Rest matrices move along x and current ones along y, so a result shows which set it came
        // from: bone 3 rests at (3, 0, 0) and currently stands at (0, 3, 0).
        for (int i = 0; i < 5; ++i) {
            rest[i] = MATH_g_stIdentityMatrix;
            rest[i].T = {float(i), 0, 0};
            current[i] = MATH_g_stIdentityMatrix;
            current[i].T = {0, float(i), 0};
        }
    }
    // The view points into this object's arrays and copies none of them. Placing a bone therefore
    // writes into current, and a change to parents is seen through a view taken earlier; the
    // counts are copied, so they need a new view.
    PHY_st_SkeletonView View() {
        PHY_st_SkeletonView v{};
        v.ucBoneCount = 5;
        v.ucCurrentCount = currentCount;
        v.pucParents = parents;
        v.ulParentStride = 1;
        v.pstRest = rest;
        v.ulRestStride = sizeof(MATH_st_Matrix);
        v.pstCurrent = current;
        v.pstJointVectors = jointVectors;
        return v;
    }
};
// The service is a plain function with no context argument, so the skeleton in use has to be
// reached through a global.
BodySkeleton* g_pstBodySkeleton = nullptr;
// The object is ignored, so each object in a test gets the same skeleton. A false return, with the
// view left unwritten, stands for an object that has no skeleton.
bool bodySkeleton(OBJ_cl_GameObject*, PHY_st_SkeletonView* out) {
    if (!g_pstBodySkeleton) return false;
    *out = g_pstBodySkeleton->View();
    return true;
}

// A game object with a full matrix (or a position only) and a shape set.
struct BodyObject {
    // Builds an object at (10, 20, 30) whose identity bits, transform pointer and extension agree
    // with each other, since the engine reads the pointers according to the bits.
    explicit BodyObject(bool matrix = true, MATH_st_Vector scale = {1, 1, 1}) {
        transform[0] = transform[1] = MATH_g_stIdentityMatrix;
        // The scale goes into the rotation rows only; the translation stays in world units.
        MATH_fn_vScaleRows(&transform[0], scale.x, scale.y, scale.z);
        transform[0].T = {10, 20, 30};
        object.m_ulIdentity = matrix ? OBJ_k_Id_Matrix : OBJ_k_Id_Position;
        if (!matrix) position = {10, 20, 30};
        // One untyped pointer serves both forms: OBJ_k_Id_Matrix means that it leads to matrices,
        // OBJ_k_Id_Position that it leads to a bare vector. A mismatch would make the engine read
        // a vector as a matrix.
        object.m_pvTransform = matrix ? static_cast<void*>(transform) : static_cast<void*>(&position);
        set = PHY_fn_pstNewShapeSet(4);
        // The test's own reference, given back by the destructor.
        ++set->m_uwReferenceCount;
        extended.pstShapeSet = set;
        object.m_pstExtended = &extended;
        object.m_ulIdentity |= OBJ_k_Id_Extended | OBJ_k_Id_ShapeSet;
    }
    ~BodyObject() { PHY_fn_vReleaseShapeSet(set); }
    COL_st_Primitive* Add(uint8_t slot, uint8_t kind, std::vector<float> words) {
        COL_st_Primitive* p = COL_fn_poNewPrimitive();
        // Padded with zeros to the full length, because the call below passes that length whatever
        // the kind; a sphere's 4 values alone would be read past their end.
        words.resize(COL_k_PrimGeometryWords, 0.0f);
        COL_fn_vSetPrimitiveGeometry(p, kind, words.data(), COL_k_PrimGeometryWords);
        PHY_fn_vSetShape(set, p, slot);
        return p;
    }
    OBJ_cl_GameObject object{};
    MATH_st_Matrix transform[2];
    MATH_st_Vector position{};
    OBJ_st_Extended extended{};
    PHY_st_ShapeSet* set = nullptr;
};

class PhysicsBodies : public physkit::SceneTest {
protected:
    // The skeleton is offered only after the scene is up, and TearDown takes it away before the
    // scene closes, because it is a member of the fixture and the global must not outlive it.
    void SetUp() override {
        physkit::SceneTest::SetUp();
        g_pstBodySkeleton = &skeleton;
    }
    void TearDown() override {
        g_pstBodySkeleton = nullptr;
        physkit::SceneTest::TearDown();
    }
    BodySkeleton skeleton;
    // As a member it is in place before SetUp starts the scene and stays until after TearDown.
    servicekit::Scoped<PHY_st_WorldServices> services{PHY_g_stWorldServices, PHY_k_stDefaultWorldServices, Services()};
    // Only the skeleton service is filled in; the rest of the table is null.
    static PHY_st_WorldServices Services() {
        PHY_st_WorldServices s{};
        s.m_pfnGetSkeleton = &bodySkeleton;
        return s;
    }
};

TEST_F(PhysicsBodies, APositionOnlyObjectReportsTheIdentityRotationAndIgnoresMatrixWrites) {
    BodyObject o(false);
    MATH_st_Matrix m;
    PHY_fn_vGetObjectMatrix(&o.object, &m);
    EXPECT_EQ(m.T.y, 20.0f);
    // The translation is cleared once it has been checked, so the comparison with the identity
    // tests the rotation rows alone.
    m.T = {0, 0, 0};
    EXPECT_TRUE(MATH_fn_bEqualMatrix(&MATH_g_stIdentityMatrix, &m));
    EXPECT_EQ(PHY_fn_fGetObjectScale(&o.object), 1.0f);
    MATH_st_Matrix target = MATH_g_stIdentityMatrix;
    target.T = {1, 2, 3};
    // Both setters need a matrix to write to. Here the pointer leads to a bare position, so they
    // must leave it: x stays 10 and does not become 1.
    PHY_fn_vSetObjectMatrix(&o.object, &target);
    PHY_fn_vSetObjectMatrixKeepScale(&o.object, &target);
    EXPECT_EQ(o.position.x, 10.0f);
}

// Which branch is taken depends on the object's scale before the call. At scale 1 the incoming
// rows are brought back to unit length; otherwise the matrix is copied with its own scale.
TEST_F(PhysicsBodies, KeepingTheScaleOfAnUnscaledObject) {
    MATH_st_Matrix scaled = MATH_g_stIdentityMatrix;
    MATH_fn_vScaleRows(&scaled, 2, 2, 2);
    scaled.T = {1, 2, 3};
    BodyObject plain;
    // The target's rows have length 2 and come out with length 1, while its translation (1, 2, 3)
    // is taken over unchanged.
    PHY_fn_vSetObjectMatrixKeepScale(&plain.object, &scaled);
    EXPECT_NEAR(plain.transform[0].X.x, 1.0f, 1e-6f) << "an unscaled object stays unscaled";
    EXPECT_EQ(plain.transform[0].T.z, 3.0f);
    BodyObject big(true, {3, 3, 3});
    // The object's old scale 3 is not kept: its x row ends at 2, the target's scale.
    PHY_fn_vSetObjectMatrixKeepScale(&big.object, &scaled);
    EXPECT_EQ(big.transform[0].X.x, 2.0f) << "a scaled object takes the matrix as it is";
    PHY_fn_vSetObjectMatrix(&big.object, &MATH_g_stIdentityMatrix);
    EXPECT_EQ(big.transform[0].T.x, 0.0f);
}

TEST_F(PhysicsBodies, BoneChainDistancesAndBoneMatrices) {
    PHY_st_SkeletonView v = skeleton.View();
    // The distance counts steps up the parent table: 4 to 0 goes by 3 and 1, so 3. The answer is
    // 255 when the second bone is not above the first, as for siblings 2 and 1 or for 1 and 3, and
    // when either index is past the five bones.
    const struct {
        uint8_t bone, ancestor, want;
    } cases[] = {{3, 3, 0}, {3, 1, 1}, {4, 0, 3}, {2, 1, 255}, {1, 3, 255}, {7, 0, 255}, {0, 9, 255}};
    for (const auto& c : cases)
        EXPECT_EQ(PHY_fn_ucBoneChainDistance(&v, c.bone, c.ancestor), c.want) << int(c.bone) << " to " << int(c.ancestor);
    // The climb becomes 4, 3, 1, 0, 4 and so on without meeting bone 2, so it has to be bounded to
    // end with 255. The view taken above sees the change because it points to this table.
    skeleton.parents[0] = 4;   // a damaged table that loops
    EXPECT_EQ(PHY_fn_ucBoneChainDistance(&v, 4, 2), 255);
    // Put back because the checks below use the same skeleton.
    skeleton.parents[0] = 255;

    BodyObject o(true, {2, 3, 4});
    MATH_st_Matrix m;
    PHY_fn_vGetBoneMatrix(&o.object, 3, false, &m);
    EXPECT_EQ(m.T.x, 6.0f) << "the rest matrix without current ones, times the scale 2";
    skeleton.currentCount = 5;
    PHY_fn_vGetBoneMatrix(&o.object, 3, false, &m);
    // 3 * 2 = 6 along y, although the object's y scale is 3: one factor, the smallest axis scale,
    // applies to the whole translation.
    EXPECT_EQ(m.T.y, 6.0f) << "the current matrix";
    PHY_fn_vGetBoneMatrix(&o.object, 3, true, &m);
    EXPECT_EQ(m.T.x, 6.0f) << "the rest pose on request";
    // Bones run from 0 to 4, so 5 is the first index past the end.
    PHY_fn_vGetBoneMatrix(&o.object, 5, false, &m);
    EXPECT_TRUE(MATH_fn_bEqualMatrix(&m, &MATH_g_stIdentityMatrix)) << "out of range";

    // Placing bone 2 at a world matrix writes it in the object's frame.
    BodyObject plain;
    MATH_st_Matrix world = MATH_g_stIdentityMatrix;
    // The object stands at (10, 20, 30) without rotation or scale, so the bone's own translation
    // becomes (11 - 10, 20 - 20, 30 - 30) = (1, 0, 0).
    world.T = {11, 20, 30};
    PHY_fn_vSetBoneWorldMatrix(&plain.object, 2, &world);
    EXPECT_NEAR(skeleton.current[2].T.x, 1.0f, 1e-5f);
    EXPECT_NEAR(skeleton.current[2].T.y, 0.0f, 1e-5f);
    PHY_fn_vSetBoneWorldMatrix(&plain.object, 255, &world);   // nothing
    // From here on the service answers false, which must give the identity just as an index out of
    // range does.
    g_pstBodySkeleton = nullptr;
    PHY_fn_vGetBoneMatrix(&plain.object, 1, false, &m);
    EXPECT_TRUE(MATH_fn_bEqualMatrix(&m, &MATH_g_stIdentityMatrix)) << "no skeleton";
}

// A bone placed at a world matrix reads back as that matrix through its
// attachment point, whatever the object's scale, and keeps unit axes.
TEST_F(PhysicsBodies, APlacedBoneReadsBackAtItsWorldMatrixOnAScaledObject) {
    // Placing writes the current matrices; with a count of 0 the read would take the rest matrix
    // and miss what was placed.
    skeleton.currentCount = 5;
    MATH_st_Matrix world = MATH_g_stIdentityMatrix;  // a quarter turn about x, away from the object
    world.Y = {0, 0, 1};
    world.Z = {0, -1, 0};
    world.T = {14, 17, 35};
    // An attachment descriptor: the first byte says what it attaches to, 0x04 for a bone, and the
    // second is the bone's index.
    const uint8_t bone[2] = {0x04, 2};
    // 1 is the plain case, 2 and 0.5 show a scale applied twice or not at all in either direction.
    for (const float scale : {1.0f, 2.0f, 0.5f}) {
        SCOPED_TRACE(scale);
        BodyObject o(true, {scale, scale, scale});
        // The object itself turned a quarter about z.
        o.transform[0].X = {0, scale, 0};
        // With the x row (0, scale, 0) the object keeps its size, so the rows still carry the
        // scale and placing has to separate it from the turn.
        o.transform[0].Y = {-scale, 0, 0};
        // At scale 2 the bone lies (4, -3, 5) from the object, which is (-3, -4, 5) along its
        // turned axes. Reading multiplies a bone's translation by the scale, so (-1.5, -2, 2.5) is
        // what has to be stored.
        PHY_fn_vPlaceAttachPoint(&o.object, bone, &world);
        const MATH_st_Matrix& stored = skeleton.current[2];
        // The stored axes must have length 1: a scale left in them would come back in each later
        // read of the bone.
        EXPECT_NEAR(std::sqrt(stored.X.x * stored.X.x + stored.X.y * stored.X.y + stored.X.z * stored.X.z), 1.0f, 1e-5f);
        EXPECT_NEAR(std::sqrt(stored.Z.x * stored.Z.x + stored.Z.y * stored.Z.y + stored.Z.z * stored.Z.z), 1.0f, 1e-5f);
        MATH_st_Matrix back;
        PHY_fn_vGetAttachMatrix(&o.object, bone, &back);
        const float got[12] = {back.X.x, back.X.y, back.X.z, back.Y.x, back.Y.y, back.Y.z,
                               back.Z.x, back.Z.y, back.Z.z, back.T.x, back.T.y, back.T.z};
        const float want[12] = {world.X.x, world.X.y, world.X.z, world.Y.x, world.Y.y, world.Y.z,
                                world.Z.x, world.Z.y, world.Z.z, world.T.x, world.T.y, world.T.z};
        // The three axes and the translation are compared, so a wrong order of the two rotations
        // fails as well as a wrong position.
        for (int i = 0; i < 12; ++i) EXPECT_NEAR(got[i], want[i], 1e-4f) << "component " << i;
    }
}

// Bodies on bones 0 (its own), 1 and 4 (through bone-attached primitives),
// 3 (its own) and one on a primitive without a bone: a body on a primitive's
// bone is jointed to the body on the nearest ancestor bone.
TEST_F(PhysicsBodies, AutomaticJointDefinitionsJoinABodyToItsNearestAncestor) {
    BodyObject o;
    COL_st_Primitive* onBone1 = o.Add(0, COL_k_PrimSphere, {0, 0, 0, 0.5f});
    COL_st_Primitive* onBone4 = o.Add(1, COL_k_PrimSphere, {0, 0, 0, 0.5f});
    // This primitive is left without the bone flag, which makes body 4 the case of a primitive on
    // no bone.
    o.Add(2, COL_k_PrimSphere, {0, 0, 0, 0.5f});
    // The flag and the index belong together: m_ucBone counts only when COL_k_PrimOnBone is set.
    onBone1->m_uwFlags |= COL_k_PrimOnBone;
    onBone1->m_ucBone = 1;
    onBone4->m_uwFlags |= COL_k_PrimOnBone;
    onBone4->m_ucBone = 4;
    MATH_st_Vector vectors[10];
    // Each vector names its own index, so a limit shows which entry it was read from: entry 8 is
    // (8, -8, 0.5).
    for (int i = 0; i < 10; ++i) vectors[i] = {float(i), -float(i), 0.5f};

    struct Case {
        const char* name;
        uint8_t body;
        bool withSkeleton;
        bool withVectors;
        bool added;
        // The parent is a body's index in the configuration, the bone an index in the skeleton.
        // They are read only when a joint is expected.
        uint8_t parent, bone;
    };
    // Body 2 sits on primitive 1 and so on bone 4. The climb meets bone 3, where body 3 sits, so
    // the joint is 2 to 3 and stops there although bone 1 has a body too. Body 1 sits on bone 1
    // and climbs to the root, which is body 0. No joint is added for a body placed by its own
    // bone, a primitive without a bone, an index past the five bodies or a missing skeleton.
    const Case cases[] = {
        {"bone 4 finds bone 3 one step up", 2, true, true, true, 3, 4},
        {"bone 1 finds the root", 1, true, true, true, 0, 1},
        {"without the skeleton's vectors", 2, true, false, true, 3, 4},
        {"a body on its own bone", 0, true, true, false, 0, 0},
        {"a primitive on no bone", 4, true, true, false, 0, 0},
        {"a body past the count", 9, true, true, false, 0, 0},
        {"no skeleton", 2, false, true, false, 0, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        PHY_st_DynamicsConfig c{};
        // The position in this table is the body's index; each entry gives the kind of source and
        // then a bone or a primitive slot, depending on that kind.
        const uint8_t sources[5][2] = {{PHY_k_PoseBone, 0}, {PHY_k_PoseShape, 0}, {PHY_k_PoseShape, 1},
                                       {PHY_k_PoseBone, 3}, {PHY_k_PoseShape, 2}};
        for (const auto& src : sources) {
            // Inserting at the current count appends, so the bodies keep the order of the table
            // and the indices used in the cases hold.
            PHY_st_BodyDef* b = PHY_fn_pInsertBodyDef(&c, c.m_ucBodyCount);
            PHY_fn_vSetPoseSource(b, src[0]);
            b->m_ucSourceIndex = src[1];
        }
        skeleton.jointVectors = k.withVectors ? vectors : nullptr;
        g_pstBodySkeleton = k.withSkeleton ? &skeleton : nullptr;
        PHY_fn_vAddJointDefinitionFromSkeleton(&o.object, &c, k.body);
        // Stops the test before m_pstJoints[0] is read if no joint was added.
        ASSERT_EQ(c.m_ucJointCount, k.added ? 1 : 0);
        if (k.added) {
            const PHY_st_JointDef& j = c.m_pstJoints[0];
            EXPECT_EQ(j.m_ucFirstBody, k.body);
            EXPECT_EQ(j.m_ucSecondBody, k.parent);
            EXPECT_EQ(j.m_ucAnchorBone, k.bone);
            MATH_st_Vector low, high;
            // The limits are stored as half floats. The values used here, whole numbers up to 9
            // and 0.5, are exact in that format, so they can be compared without a tolerance.
            PHY_fn_vHalf3ToVec3(&low, j.m_auwLowLimit);
            PHY_fn_vHalf3ToVec3(&high, j.m_auwHighLimit);
            // For bone 4 the low limit comes from vector 8 and the high one from vector 9. Without
            // vectors the joint is still added, with limits of zero.
            const float l = k.withVectors ? float(2 * k.bone) : 0.0f, h = k.withVectors ? float(2 * k.bone + 1) : 0.0f;
            EXPECT_EQ(low.x, l);
            EXPECT_EQ(low.y, -l);
            EXPECT_EQ(high.x, h);
            EXPECT_EQ(high.z, k.withVectors ? 0.5f : 0.0f);
        }
        while (c.m_ucJointCount) PHY_fn_vRemoveJointDef(&c, 0);
        while (c.m_ucBodyCount) PHY_fn_vRemoveBodyDef(&c, 0, false);
    }
    // The array is local to this test, so the skeleton must drop its pointer before the test
    // returns.
    skeleton.jointVectors = nullptr;
    g_pstBodySkeleton = &skeleton;
}

TEST_F(PhysicsBodies, PrimitivePlacementAndAttachmentPoints) {
    BodyObject o;
    // The first three values place the centre and the fourth is the radius. Three different
    // coordinates make it plain which one each check reads.
    o.Add(0, COL_k_PrimSphere, {1, 2, 3, 0.5f});
    COL_st_Primitive* onBone = o.Add(1, COL_k_PrimSphere, {0, 0, 1, 0.5f});
    onBone->m_uwFlags = COL_k_PrimOnBone;
    onBone->m_ucBone = 2;
    COL_st_Primitive* turned = o.Add(2, COL_k_PrimCapsule, {0, 0, 0, 0, 2, 0, 0.5f});
    turned->m_uwFlags = COL_k_PrimTurnedCapsule;

    MATH_st_Matrix m;
    COL_fn_vGetPrimitiveMatrix(&o.object, 0, &m);
    EXPECT_EQ(m.T.z, 3.0f);
    // The primitive's own offset (0, 0, 1) and bone 2's rest translation (2, 0, 0) add up to (2,
    // 0, 1).
    COL_fn_vGetPrimitiveMatrix(&o.object, 1, &m);
    EXPECT_EQ(m.T.x, 2.0f) << "on bone 2's rest matrix";
    EXPECT_EQ(m.T.z, 1.0f);
    COL_fn_vGetPrimitiveMatrix(&o.object, 2, &m);
    // A turn about x leaves the cosine of the angle in the y row's y, so the flag alone, and not
    // the geometry, gives this value.
    EXPECT_NEAR(m.Y.y, std::cos(PHY_k_TurnedCapsuleAngle), 1e-6f) << "turned about its own x axis";
    COL_fn_vGetPrimitiveMatrix(&o.object, 3, &m);
    EXPECT_TRUE(MATH_fn_bEqualMatrix(&m, &MATH_g_stIdentityMatrix)) << "an empty slot";
    COL_fn_vGetPrimitiveMatrix(&o.object, 9, &m);
    EXPECT_TRUE(MATH_fn_bEqualMatrix(&m, &MATH_g_stIdentityMatrix)) << "out of range";

    // The result is the bone that carries the primitive, or 255 for none. The matrix goes the
    // other way from the placement: a sphere at x 1 gives -1.
    EXPECT_EQ(PHY_fn_ucGetPrimitiveBoneMatrix(&o.object, 0, &m), 255);
    EXPECT_EQ(m.T.x, -1.0f) << "the inverse of the placement";
    EXPECT_EQ(PHY_fn_ucGetPrimitiveBoneMatrix(&o.object, 1, &m), 2);

    // Attachment points: the object's origin, a bone, a primitive.
    const uint8_t origin[2] = {0x00, 0}, bone[2] = {0x04, 2}, prim[2] = {0x08, 0};
    // In the first byte 0x00 stands for the object itself, 0x04 for a bone and 0x08 for a
    // primitive; the second byte is the index. From the object at (10, 20, 30) this gives x 10 for
    // the origin, x 10 + 2 = 12 for bone 2 and y 20 + 2 = 22 for primitive 0.
    PHY_fn_vGetAttachMatrix(&o.object, origin, &m);
    EXPECT_EQ(m.T.x, 10.0f);
    PHY_fn_vGetAttachMatrix(&o.object, bone, &m);
    EXPECT_EQ(m.T.x, 12.0f);
    PHY_fn_vGetAttachMatrix(&o.object, prim, &m);
    EXPECT_EQ(m.T.y, 22.0f);
    EXPECT_NEAR(m.X.x, 1.0f, 1e-6f);

    // Placing the primitive's point at a world matrix moves the object so
    // that the primitive lands there.
    MATH_st_Matrix world = MATH_g_stIdentityMatrix;
    world.T = {0, 0, 100};
    // The primitive lies 3 above the object's origin, so the object itself goes to 100 - 3 = 97.
    // Placing a bone changes the skeleton, but placing a primitive moves the whole object.
    PHY_fn_vPlaceAttachPoint(&o.object, prim, &world);
    EXPECT_EQ(o.transform[0].T.z, 97.0f);
    // The top bit marks a descriptor as empty and wins over the kind next to it.
    const uint8_t empty[2] = {0x80 | 0x08, 0};
    PHY_fn_vPlaceAttachPoint(&o.object, empty, &MATH_g_stIdentityMatrix);
    EXPECT_EQ(o.transform[0].T.z, 97.0f) << "an empty descriptor does nothing";
    // For the origin there is no offset to take off, so the object takes the world matrix directly
    // and z becomes 100.
    PHY_fn_vPlaceAttachPoint(&o.object, origin, &world);
    EXPECT_EQ(o.transform[0].T.z, 100.0f);
}

TEST_F(PhysicsBodies, BodyMassesFromPrimitives) {
    struct Case {
        const char* what;
        MATH_st_Vector scale;
        float mass, density;
        float want;
    };
    // The volume of a sphere of radius 1, 4/3 pi, times 1000: the density value counts in units of
    // 1000.
    const float unitSphere = 4.1887903f * 1000.0f;
    // Zero for both mass and density gives 100 whatever the scale. A negative mass means none was
    // given, and the mass is worked out from volume and density. Otherwise the given mass is used.
    // The last two are multiplied by the smallest axis scale, once and not cubed: 5 at scale (2,
    // 3, 4) gives 10, and the sphere's mass doubles.
    const Case cases[] = {
        {"mass 0, density 0", {1, 1, 1}, 0.0f, 0.0f, 100.0f},
        {"mass 0, density 0, scaled (2, 3, 4)", {2, 3, 4}, 0.0f, 0.0f, 100.0f},
        {"no mass given, density 1", {1, 1, 1}, -1.0f, 1.0f, unitSphere},
        {"no mass given, scaled (2, 3, 4)", {2, 3, 4}, -1.0f, 1.0f, unitSphere * 2.0f},
        {"mass 5, scaled (2, 3, 4)", {2, 3, 4}, 5.0f, 0.0f, 10.0f},
    };
    for (const Case& c : cases) {
        BodyObject o(true, c.scale);
        COL_st_Primitive* p = o.Add(0, COL_k_PrimSphere, {0, 0, 0, 1});
        // Mass and density are kept as half floats, so the test's values are converted before they
        // are stored.
        p->m_uwMassHalf = PHY_fn_uwFloatToHalf(c.mass);
        p->m_uwDensityHalf = PHY_fn_uwFloatToHalf(c.density);
        // The tolerance is a thousandth of the expected mass, so it suits 10 as well as 8377.
        EXPECT_NEAR(PHY_fn_fPrimitiveBodyMass(&o.object, 0), c.want, c.want * 1e-3f) << c.what;
    }
    // The mass reaches the actor through command 26 with inertia (m, m, m).
    BodyObject o;
    o.Add(0, COL_k_PrimBox, {0, 0, 0, 0, 0, 0});
    PHY_st_ActorRecord* actor = PHY_fn_pNewBodyActor(nullptr);
    ASSERT_NE(actor, nullptr);
    // Names the owner so that the release at the end of the test really returns the record.
    actor->m_poOwner = &o.object;
    // Three calls are recorded together but only the first may push: the second names an empty
    // slot and the third has no actor.
    const std::vector<PHY_tdul_Word> words = physkit::Recorded([&] {
        PHY_fn_vSetBodyMassFromPrimitive(&o.object, actor, 0);
        PHY_fn_vSetBodyMassFromPrimitive(&o.object, actor, 3);   // an empty slot
        PHY_fn_vSetBodyMassFromPrimitive(&o.object, nullptr, 0);
    });
    // One command is 6 words: the id, the actor, the mass and three for the inertia. The count is
    // asserted first because the words are indexed below.
    ASSERT_EQ(words.size(), 6u);
    EXPECT_EQ(words[0], 26u);
    EXPECT_EQ(PHY_fn_fFloatOfWord(words[2]), 100.0f);
    EXPECT_EQ(PHY_fn_fFloatOfWord(words[5]), 100.0f);
    PHY_fn_vReleaseActor(actor);
}

TEST_F(PhysicsBodies, PrimitiveShapesUseTheSmallestAxisScale) {
    // The axis scales differ, so each expected size shows which one was applied: it is 2 on every
    // axis.
    BodyObject o(true, {2, 3, 4});
    o.Add(0, COL_k_PrimSphere, {0, 0, 1, 0.5f});
    o.Add(1, COL_k_PrimBox, {-1, -2, -3, 1, 2, 3});
    o.Add(2, COL_k_PrimCapsule, {0, 0, 0, 0, 0, 2, 0.25f});
    o.Add(3, COL_k_PrimPoint, {0, 0, 0});
    // Creation may hand back an extra actor record here. The caller then owns it, which is why it
    // is looked at again at the end.
    PHY_st_ActorRecord* extra = nullptr;
    PHY_st_ShapeInstance* sphere = PHY_fn_pstCreatePrimitiveShape(&o.object, 0, nullptr, &extra);
    ASSERT_NE(sphere, nullptr);
    EXPECT_EQ(sphere->m_ucShapeIndex, 0);
    // The radius 0.5 times 2.
    EXPECT_FLOAT_EQ(PHY_fn_fGetShapeSphereRadius(sphere), 1.0f);
    MATH_st_Vector at;
    PHY_fn_vGetShapeLocalPosition(sphere, &at);
    EXPECT_FLOAT_EQ(at.z, 2.0f) << "the placement scaled too";
    PHY_st_ShapeInstance* box = PHY_fn_pstCreatePrimitiveShape(&o.object, 1, nullptr, &extra);
    ASSERT_NE(box, nullptr);
    MATH_st_Vector half;
    // The corners (-1, -2, -3) and (1, 2, 3) give half sizes (1, 2, 3), and times 2 they are (2,
    // 4, 6). With the z scale of its own axis the last would be 12.
    PHY_fn_vGetShapeBoxDimensions(box, &half);
    EXPECT_FLOAT_EQ(half.x, 2.0f);
    EXPECT_FLOAT_EQ(half.z, 6.0f);
    PHY_st_ShapeInstance* capsule = PHY_fn_pstCreatePrimitiveShape(&o.object, 2, nullptr, &extra);
    ASSERT_NE(capsule, nullptr);
    // The instance remembers the slot of the primitive it was made from.
    EXPECT_EQ(capsule->m_ucShapeIndex, 2);
    EXPECT_EQ(PHY_fn_pstCreatePrimitiveShape(&o.object, 3, nullptr, &extra), nullptr) << "a point makes no shape";
    // The set has four slots, so 8 is refused and no slot is read.
    EXPECT_EQ(PHY_fn_pstCreatePrimitiveShape(&o.object, 8, nullptr, &extra), nullptr) << "out of range";
    // On a bone: the primitive's own offset scaled, then the bone's scaled
    // rest translation (2, 0, 0) x 2.
    BodyObject boned(true, {2, 3, 4});
    COL_st_Primitive* onBone = boned.Add(0, COL_k_PrimSphere, {0, 0, 1, 0.5f});
    onBone->m_uwFlags = COL_k_PrimOnBone;
    onBone->m_ucBone = 2;
    PHY_st_ActorRecord* bonedExtra = nullptr;
    // The expected position is (2 * 2, 0, 1 * 2) = (4, 0, 2): both the bone's translation and the
    // primitive's offset take the smallest scale.
    PHY_st_ShapeInstance* bonedSphere = PHY_fn_pstCreatePrimitiveShape(&boned.object, 0, nullptr, &bonedExtra);
    ASSERT_NE(bonedSphere, nullptr);
    PHY_fn_vGetShapeLocalPosition(bonedSphere, &at);
    EXPECT_FLOAT_EQ(at.x, 4.0f);
    EXPECT_FLOAT_EQ(at.z, 2.0f);
    // The shape instances go back before the extra actor records are released.
    for (PHY_st_ShapeInstance* s : {sphere, box, capsule, bonedSphere}) PHY_fn_vReturnShapeInstance(s);
    if (bonedExtra) {
        // Creation does not promise an owner, and release keeps a record without one, so it is set
        // here first.
        bonedExtra->m_poOwner = &boned.object;
        PHY_fn_vReleaseActor(bonedExtra);
    }
    if (extra) {
        extra->m_poOwner = &o.object;
        PHY_fn_vReleaseActor(extra);
    }
}

// Needs no scene: these arrays only use the memory manager.
TEST(PhysicsArrays, GrowableArraysFreeAndDelete) {
    PHY_st_GrowArray* a = PHY_fn_pstNewArray();
    EXPECT_EQ(a->m_pvData, nullptr);
    // The data comes from the engine's allocator because freeing the array hands it back there.
    a->m_pvData = MEM_fn_pvAlloc(3 * sizeof(PHY_st_Triplet));
    a->m_ulCapacity = 3;
    a->m_ulCount = 1;
    // Frees the data and resets pointer, capacity and count but keeps the record, so the same
    // array can be filled again below.
    PHY_fn_vFreeArray(a);
    EXPECT_EQ(a->m_pvData, nullptr);
    EXPECT_EQ(a->m_ulCapacity, 0u);
    EXPECT_EQ(a->m_ulCount, 0u);
    a->m_pvData = MEM_fn_pvAlloc(16);
    PHY_fn_vDeleteArray(a);   // data and record (the sanitizer checks)
}

// ---- A compaction moves the records and they work on -------------------------------------------------------
COL_st_CollisionMesh* g_pstRelMesh;
// These are globals because the relocation callback receives nothing but a number and has to
// rewrite the owners' pointers in place.
PHY_st_ShapeSet* g_pstRelSet;
PHY_st_ForceInstance* g_apstRelForces[2];
PHY_st_GrowArray* g_pstRelArray;

// For each record the owner's pointer is updated first, and only then are the pointers inside the
// record, through its new address. The other way round the inner step would work on the old place.
void bodiesRelocateAll(uint32_t) {
    MEM_fn_vRelocate(g_pstRelMesh);
    COL_fn_vRelocateCollisionMesh(g_pstRelMesh);
    MEM_fn_vRelocate(g_pstRelSet);
    PHY_fn_vRelocateShapeSet(g_pstRelSet);
    // Taken by reference so that the globals themselves change. Both instances name one field, so
    // it is reached twice and both must end at the same new address.
    for (PHY_st_ForceInstance*& c : g_apstRelForces) {
        MEM_fn_vRelocate(c);
        PHY_fn_vRelocateForceInstance(c);
    }
    PHY_fn_vRelocatePointerVar(reinterpret_cast<void**>(&g_pstRelArray));
    // The triplets name the field without owning it, so their pointers need a pass of their own
    // once the array has its new address.
    PHY_fn_vRelocateTriplets(g_pstRelArray);
}

// Builds one record of each kind, compacts the heap under them and then uses them through their
// new addresses. It runs in a child and reports through its return value.
bool bodiesCompactAndCheck() {
    // Taken before the records are allocated, so that they lie behind it and move when the
    // compaction closes it.
    void* hole = compactionkit::takeCompactionHole();
    // A mesh with its three arrays and two materials.
    g_pstRelMesh = COL_fn_pstNewCollisionMesh();
    COL_st_CollisionMesh* m = g_pstRelMesh;
    m->m_uwVertexCount = 3;
    m->m_pfVertices = static_cast<float*>(MEM_fn_pvAlloc(9 * sizeof(float)));
    // The corners reach 5 along x and 7 along y, which are the box limits expected after the move.
    const float v[9] = {0, 0, 0, 5, 0, 0, 0, 7, 0};
    std::memcpy(m->m_pfVertices, v, sizeof(v));
    m->m_uwTriangleCount = 1;
    auto* t = static_cast<COL_st_MeshTriangle*>(MEM_fn_pvAlloc(sizeof(COL_st_MeshTriangle)));
    *t = {{0, 1, 2}, 1};
    m->m_pvTriangles = t;
    m->m_pfNormals = static_cast<float*>(MEM_fn_pvAlloc(3 * sizeof(float)));
    // Value 4 is 40 for material 0 and 41 for material 1. The triangle names material 1, so a
    // lookup through its material must give 41.
    for (uint16_t e = 0; e < 2; ++e) BAS_fn_pAppend(m->m_pstMaterials)->m_auwValues[4] = static_cast<uint16_t>(40 + e);
    // A shape set of two primitives.
    g_pstRelSet = PHY_fn_pstNewShapeSet(2);
    ++g_pstRelSet->m_uwReferenceCount;
    const float sphere[4] = {1, 1, 1, 2};
    const float capsule[7] = {0, 0, 0, 0, 0, 3, 1};
    COL_st_Primitive* a = COL_fn_poNewPrimitive();
    COL_fn_vSetPrimitiveGeometry(a, COL_k_PrimSphere, sphere, 4);
    COL_st_Primitive* b = COL_fn_poNewPrimitive();
    COL_fn_vSetPrimitiveGeometry(b, COL_k_PrimCapsule, capsule, 7);
    PHY_fn_vSetShape(g_pstRelSet, a, 0);
    PHY_fn_vSetShape(g_pstRelSet, b, 1);
    // A field with its curve held by two components, and a triplet array
    // naming the field.
    PHY_st_ForceField* field = PHY_fn_pstNewUniformField();
    // Duration 2, strength 4 and a constant curve of 0.5 are chosen so that the force after the
    // move can be worked out exactly.
    PHY_fn_vSetForceDuration(field, 2.0f);
    PHY_fn_vSetForceStrength(field, 4.0f);
    CRV_st_Record* curve = CRV_fn_pNewRecord();
    curve->stValue.fConstant = 0.5f;
    PHY_fn_vSetForceCurve(field, curve);
    // Each instance holds a reference to the shared field, so its count is 2 both before and after
    // the move.
    g_apstRelForces[0] = PHY_fn_pstNewForceInstance(field);
    g_apstRelForces[1] = PHY_fn_pstNewForceInstance(field);
    g_pstRelArray = PHY_fn_pstNewArray();
    g_pstRelArray->m_pvData = MEM_fn_pvAlloc(2 * sizeof(PHY_st_Triplet));
    g_pstRelArray->m_ulCapacity = 2;
    // Only the first of the two places is filled, and the count says so; the second holds no
    // pointer to follow.
    g_pstRelArray->m_ulCount = 1;
    static_cast<PHY_st_Triplet*>(g_pstRelArray->m_pvData)[0] = {field, {7, 8}};
    // Kept only to be compared with the new addresses. After the compaction they lead nowhere
    // valid and are not followed.
    const void* oldMesh = g_pstRelMesh;
    const void* oldField = field;
    const void* oldPrimitive = a;

    compactionkit::compactThroughHole(hole, bodiesRelocateAll);
    // Puts the default memory services back before the records are used and freed.
    MEM_g_stServices = MEM_k_stDefaultServices;

    // The local pointers from before the move are stale, so the mesh, the primitive and the field
    // are each fetched again from their owners.
    m = g_pstRelMesh;
    KIT_CHECK(m != oldMesh, "the mesh moved");
    GEO_st_Box box;
    COL_fn_vGetCollisionMeshBox(m, &box);
    KIT_CHECK(box.stMax.x == 5.0f && box.stMax.y == 7.0f, "its vertices followed");
    KIT_CHECK(COL_fn_uwGetRawTriangleMaterialValue(m, 0) == 0, "its triangles and table followed");
    // Stripping works on the moved arrays, and the lookup after it still has to go from triangle 0
    // to material 1 and its value 41.
    COL_fn_vStripCookedMesh(m);
    KIT_CHECK(COL_fn_uwGetTriangleMaterialValue(m, 0, 4) == 41, "the moved mesh strips and looks up");
    COL_st_Primitive* movedA = PHY_fn_pstGetShape(g_pstRelSet, 0);
    KIT_CHECK(movedA != oldPrimitive, "the primitive moved");
    GEO_st_Box sphereBox;
    // The centre 1 plus the radius 2 puts the top of the sphere at 3.
    KIT_CHECK(COL_fn_bGetPrimitiveBox(movedA, nullptr, &sphereBox) && sphereBox.stMax.z == 3.0f);
    KIT_CHECK(COL_fn_fGetPrimitiveVolume(PHY_fn_pstGetShape(g_pstRelSet, 1)) > 0.0f);
    PHY_st_ForceField* movedField = g_apstRelForces[0]->m_pstField;
    KIT_CHECK(movedField != oldField, "the field moved");
    KIT_CHECK(g_apstRelForces[1]->m_pstField == movedField, "both components follow it");
    KIT_CHECK(movedField->m_uwReferenceCount == 2);
    KIT_CHECK(static_cast<PHY_st_Triplet*>(g_pstRelArray->m_pvData)[0].m_pvPointer == movedField,
              "the triplet's pointer followed");
    // One second of a duration of two, so the instance is still active and its envelope is the
    // curve's constant 0.5.
    g_apstRelForces[0]->m_fElapsed = 1.0f;
    KIT_CHECK(PHY_fn_fForceEnvelope(g_apstRelForces[0]) == 0.5f, "the curve followed its field");
    MATH_st_Vector force;
    const MATH_st_Vector point{0, 0, 0};
    PHY_fn_vGetForceAtPoint(g_apstRelForces[0], &point, &MATH_g_stIdentityMatrix, &force);
    // The strength 4 times the envelope 0.5 gives 2 along y.
    KIT_CHECK(force.y == 2.0f);

    // Read while the field still exists: deleting the second instance drops the last reference to
    // it. The curve is not freed along with the field, so the test frees it separately.
    CRV_st_Record* movedCurve = movedField->m_pstCurve;
    PHY_fn_vDeleteForceInstance(g_apstRelForces[0]);
    PHY_fn_vDeleteForceInstance(g_apstRelForces[1]);
    MEM_fn_vFree(movedCurve);
    PHY_fn_vDeleteArray(g_pstRelArray);
    // Gives back the one reference taken when the set was made.
    PHY_fn_vReleaseShapeSet(g_pstRelSet);
    COL_fn_vFreeCollisionMesh(g_pstRelMesh);
    // The checks above do not stop the function, so the records are freed in either case and the
    // outcome is gathered here.
    return compactionkit::checksHeld();
}

TEST(PhysicsRecordsRelocation, MeshesPrimitivesFieldsAndArraysMoveWithTheHeap) {
    // The child keeps the compacted heap and the changed memory services away from the other
    // tests.
    KIT_EXPECT_PASSES_IN_CHILD(bodiesCompactAndCheck);
}

}  // namespace
