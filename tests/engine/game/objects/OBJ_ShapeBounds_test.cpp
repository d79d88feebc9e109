// The box from content takes in the object's collision shapes, placed by its
// position, its matrix or its scaled matrix; shape centres by kind.
#include <gtest/gtest.h>

#include <vector>

#include "engine/rendering/graphics/GFX.h"
#include "engine/foundation/memory/MEM_Testing.h"
#include "engine/game/objects/detail/OBJ_GameObject.h"
#include "engine/game/objects/detail/OBJ_Transform.h"
#include "engine/simulation/physics/PHY_Collision.h"
#include "engine/simulation/physics/PHY_Dynamics.h"

namespace {

// Makes one shape ready for a shape set. The words must be as many as the kind needs: 3 for a
// point, 4 for a sphere, 6 for a box, 7 for a capsule and 19 for an oriented box in these tests.
// The flags are written after the geometry and replace whatever the primitive held.
COL_st_Primitive* Shape(uint8_t kind, std::initializer_list<float> words, uint16_t flags = 0) {
    COL_st_Primitive* p = COL_fn_poNewPrimitive();
    COL_fn_vSetPrimitiveGeometry(p, kind, std::data(words), uint32_t(words.size()));
    p->m_uwFlags = flags;
    return p;
}

// Compares the six bounds one by one within 1e-5, since turning and scaling round. The checks do
// not stop at the first failure, so a wrong box shows all its wrong bounds at once.
void ExpectBox(const GEO_st_Box& b, MATH_st_Vector lo, MATH_st_Vector hi) {
    EXPECT_NEAR(b.stMin.x, lo.x, 1e-5f);
    EXPECT_NEAR(b.stMin.y, lo.y, 1e-5f);
    EXPECT_NEAR(b.stMin.z, lo.z, 1e-5f);
    EXPECT_NEAR(b.stMax.x, hi.x, 1e-5f);
    EXPECT_NEAR(b.stMax.y, hi.y, 1e-5f);
    EXPECT_NEAR(b.stMax.z, hi.z, 1e-5f);
}

// Each test builds objects with WithShapes, asks for the box with OBJ_fn_vUpdateBoundingBox and
// reads it through WorldBox. The fixture owns the objects and releases them at the end.
class ShapeBounds : public ::testing::Test {
protected:
    void SetUp() override {
        OBJ_fn_vInitObjectTable();
        OBJ_fn_vInitExtendedPool();
    }
    void TearDown() override {
        // The objects go while the table and the pool they were allocated from are still open; the
        // heap is checked last, once both are closed.
        for (OBJ_cl_GameObject* o : m_objects) OBJ_fn_vReleaseGameObject(o, 0);
        OBJ_fn_vCloseExtendedPool();
        OBJ_fn_vCloseObjectTable();
        char message[256];
        EXPECT_TRUE(MEM_fn_bCheckHeap(message, sizeof(message))) << message;
    }
    // An object whose box comes from its content, holding the shapes.
    OBJ_cl_GameObject* WithShapes(OBJ_fl_Identity transform, std::initializer_list<COL_st_Primitive*> shapes) {
        OBJ_cl_GameObject* o = OBJ_fn_poAllocGameObject();
        // The world-box and shape-set bits come first, because the code below attaches a set and
        // WorldBox reads through m_pstBoundingVolume.
        OBJ_fn_vChangeIdentityFlags(o, transform | OBJ_k_Id_WorldBox | OBJ_k_Id_ShapeSet);
        // This reference is the one that TearDown gives back.
        OBJ_fn_vAddReference(o);
        // The call takes the whole status word, so the new bit is joined to the bits already
        // there.
        OBJ_fn_vChangeStatusFlags(o, static_cast<OBJ_fl_Status>(o->m_uwStatus | OBJ_k_St_BoxFromContent));
        PHY_st_ShapeSet* set = PHY_fn_pstNewShapeSet(uint16_t(shapes.size()));
        uint16_t slot = 0;
        // A null in the list uses up a slot too, so slot numbers match positions in the list.
        for (COL_st_Primitive* p : shapes) PHY_fn_vSetShape(set, p, slot++);
        OBJ_fn_vSetShapeSet(o, set);
        m_objects.push_back(o);
        return o;
    }
    static const GEO_st_Box& WorldBox(OBJ_cl_GameObject* o) { return o->m_pstBoundingVolume->stWorldBox; }
    std::vector<OBJ_cl_GameObject*> m_objects;
};

TEST_F(ShapeBounds, EachKindAtAPosition) {
    struct Case {
        const char* name;
        uint8_t kind;
        std::vector<float> words;
        MATH_st_Vector lo, hi;   // at position (10, 0, 0)
    };
    // The capsule runs from z 0 to z 4 with radius 0.5, so its box spans z -0.5 to 4.5. In the
    // oriented box the local x axis points along y and the local y axis along -x, so the half
    // extents (1, 2, 3) become (2, 1, 3) around (10, 0, 5).
    const Case cases[] = {
        {"point", COL_k_PrimPoint, {1, 2, 3}, {11, 2, 3}, {11, 2, 3}},
        {"segment", COL_k_PrimSegment, {0, 0, 0, -1, 2, 3}, {9, 0, 0}, {10, 2, 3}},
        {"sphere", COL_k_PrimSphere, {0, 1, 0, 2}, {8, -1, -2}, {12, 3, 2}},
        {"box", COL_k_PrimBox, {-1, -2, -3, 1, 2, 3}, {9, -2, -3}, {11, 2, 3}},
        {"capsule", COL_k_PrimCapsule, {0, 0, 0, 0, 0, 4, 0.5f}, {9.5f, -0.5f, -0.5f}, {10.5f, 0.5f, 4.5f}},
        // Half extents (1, 2, 3) turned a quarter about z and moved by (0, 0, 5).
        {"oriented box", COL_k_PrimOrientedBox,
         {1, 2, 3, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 5, 1},
         {8, -1, 2}, {12, 1, 8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        COL_st_Primitive* p = COL_fn_poNewPrimitive();
        COL_fn_vSetPrimitiveGeometry(p, c.kind, c.words.data(), uint32_t(c.words.size()));
        // Identity 0x1 places the object by its position alone; the matrix tests use 0x3.
        OBJ_cl_GameObject* o = WithShapes(0x1, {p});
        *OBJ_fn_pstPositionVector(o) = {10, 0, 0};
        // The position was written straight into the object, so the box has to be recomputed by
        // hand before it is read.
        OBJ_fn_vUpdateBoundingBox(o, 0);
        ExpectBox(WorldBox(o), c.lo, c.hi);
    }
}

TEST_F(ShapeBounds, ShapesAreMergedWithEachOtherAndNotWithAPlaceholder) {
    // The null in the middle slot must be passed over without ending the merge: the point after it
    // supplies the upper z of 4.
    OBJ_cl_GameObject* o = WithShapes(0x1, {Shape(COL_k_PrimPoint, {-3, 0, 0}), nullptr, Shape(COL_k_PrimPoint, {0, 0, 4})});
    OBJ_fn_vUpdateBoundingBox(o, 0);
    // The shapes alone: no 0.5 cube around the position.
    ExpectBox(WorldBox(o), {-3, 0, 0}, {0, 0, 4});
    EXPECT_NE(o->m_ulChangeFlags & 0x80000000u, 0u);
}

TEST_F(ShapeBounds, AMatrixTurnsTheShapesAndAScaleGrowsTheirRadii) {
    OBJ_cl_GameObject* turned = WithShapes(0x3, {Shape(COL_k_PrimSphere, {2, 0, 0, 1})});
    MATH_st_Matrix* m = OBJ_fn_pstMatrix(turned);
    m->X = {0, 1, 0};
    m->Y = {-1, 0, 0};
    m->T = {0, 0, 1};
    OBJ_fn_vUpdateBoundingBox(turned, 0);
    // The centre (2, 0, 0) is turned to (0, 2, 0) and moved to (0, 2, 1); the radius stays 1 under
    // a plain rotation.
    ExpectBox(WorldBox(turned), {-1, 1, 0}, {1, 3, 2});

    OBJ_cl_GameObject* scaled = WithShapes(0x3, {Shape(COL_k_PrimSphere, {1, 0, 0, 1})});
    // Only x is scaled, yet the radius doubles on all three axes: the centre goes to (2, 0, 0) and
    // the box reaches 2 to each side.
    OBJ_fn_vSetScale(scaled, 2.0f, 1.0f, 1.0f);
    OBJ_fn_vUpdateBoundingBox(scaled, 0);
    // The centre is carried by the scaled matrix, the radius by the largest scale.
    ExpectBox(WorldBox(scaled), {0, -2, -2}, {4, 2, 2});
}

TEST_F(ShapeBounds, AFrozenVisualBoxLeavesTheBoxAsItWas) {
    OBJ_cl_GameObject* o = WithShapes(0x1 | OBJ_k_Id_Visual, {Shape(COL_k_PrimPoint, {5, 5, 5})});
    // A box that the point at (5, 5, 5) could not produce, so a recomputation would show.
    o->m_pstBoundingVolume->stWorldBox = {{1, 1, 1}, {2, 2, 2}};
    o->m_pstVisual->m_ulFlags |= GFX_k_VisualBoxFrozen;
    OBJ_fn_vUpdateBoundingBox(o, 0);
    ExpectBox(WorldBox(o), {1, 1, 1}, {2, 2, 2});
}

TEST_F(ShapeBounds, CentresByKind) {
    // The flags serve as selection bits for the mask calls below: 0x1 picks the point, 0x2 the box
    // and the oriented box, 0x4 the capsule.
    OBJ_cl_GameObject* o = WithShapes(
        0x1, {Shape(COL_k_PrimPoint, {1, 2, 3}, 0x1), Shape(COL_k_PrimBox, {0, 0, 0, 2, 4, 6}, 0x2),
              Shape(COL_k_PrimOrientedBox, {1, 1, 1, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 7, 8, 9, 1}, 0x2),
              Shape(COL_k_PrimCapsule, {0, 0, 0, 0, 0, 10, 1}, 0x4), COL_fn_poNewPrimitive()});
    MATH_st_Vector c;
    OBJ_fn_vGetShapeCentre(o, 0, &c);
    EXPECT_EQ(c.z, 3.0f);
    OBJ_fn_vGetShapeCentre(o, 1, &c);
    // A box has its centre halfway between its corners, (1, 2, 3) here; the oriented box gives its
    // translation and the capsule the middle of its segment.
    EXPECT_EQ(c.y, 2.0f);
    OBJ_fn_vGetShapeCentre(o, 2, &c);
    EXPECT_EQ(c.x, 7.0f);
    OBJ_fn_vGetShapeCentre(o, 3, &c);
    EXPECT_EQ(c.z, 5.0f);
    OBJ_fn_vGetShapeCentre(o, 4, &c);   // a shape of no kind
    EXPECT_EQ(c.x, 0.0f);
    OBJ_fn_vGetShapeCentre(o, 99, &c);  // past the set
    EXPECT_EQ(c.z, 0.0f);

    // Mask 0x2 matches (1, 2, 3) and (7, 8, 9): their average (4, 5, 6) is
    // equally near to both, the first found wins.
    OBJ_fn_vGetShapesCentre(o, 0x2, &c);
    EXPECT_EQ(c.x, 1.0f);
    OBJ_fn_vGetShapesCentre(o, 0x3, &c);   // three centres: average (8/3, 10/3, 4)
    // Two of the three centres lie at (1, 2, 3), which pulls the average towards them and away
    // from (7, 8, 9).
    EXPECT_EQ(c.x, 1.0f);
    OBJ_fn_vGetShapesCentre(o, 0x8, &c);   // none
    // The vector still held 1 from the call before, so a mask without a match writes zeros instead
    // of leaving the output alone.
    EXPECT_EQ(c.x, 0.0f);
    EXPECT_EQ(c.y, 0.0f);
}

TEST_F(ShapeBounds, ShapesOnBonesFollowTheBones) {
    PHY_st_ShapeSet* set = PHY_fn_pstNewShapeSet(2);
    COL_st_Primitive* onBone = Shape(COL_k_PrimSphere, {0, 0, 0, 1}, COL_k_PrimOnBone);
    onBone->m_ucBone = 1;
    // Both ends are at the origin of their bones, so the segment comes from the bones alone: from
    // z 1 on bone 0 to z 3 on bone 1.
    COL_st_Primitive* between = Shape(COL_k_PrimCapsule, {0, 0, 0, 0, 0, 0, 0.5f}, COL_k_PrimOnBone | COL_k_PrimTwoBones);
    between->m_ucBone = 0;
    between->m_ucSecondBone = 1;
    PHY_fn_vSetShape(set, onBone, 0);
    PHY_fn_vSetShape(set, between, 1);
    MATH_st_Matrix bones[2] = {MATH_g_stIdentityMatrix, MATH_g_stIdentityMatrix};
    bones[0].T = {0, 0, 1};
    bones[1].T = {0, 0, 3};
    const PHY_st_BoneMatrices skeleton{bones, 2};
    const MATH_st_Vector at = {10, 0, 0};
    // An inverted box, so that the first shape merged in sets every bound.
    GEO_st_Box box = {{1e30f, 1e30f, 1e30f}, {-1e30f, -1e30f, -1e30f}};
    PHY_fn_vShapeSetBoxAtPosition(set, &box, &at, &skeleton);
    // The sphere on bone 1 covers z 2 to 4 and x 9 to 11; the capsule covers z 0.5 to 3.5 and
    // gives only the lower z.
    ExpectBox(box, {9, -1, 0.5f}, {11, 1, 4});
    MATH_st_Vector c;
    PHY_fn_bGetShapeCentre(set, 0, &skeleton, &c);
    EXPECT_EQ(c.z, 3.0f);

    // A bone the skeleton does not have: the shape's own geometry.
    onBone->m_ucBone = 9;
    // Inverted again, or the bounds of the first pass would stay in the result.
    box = {{1e30f, 1e30f, 1e30f}, {-1e30f, -1e30f, -1e30f}};
    PHY_fn_vShapeSetBoxAtPosition(set, &box, &at, &skeleton);
    EXPECT_NEAR(box.stMin.z, -1.0f, 1e-6f);
    // The test takes a reference of its own so that the release has one to drop.
    ++set->m_uwReferenceCount;
    PHY_fn_vReleaseShapeSet(set);
}

TEST_F(ShapeBounds, AResetRestoresTheGeometryAndTheSourceShapes) {
    COL_st_Primitive* ball = Shape(COL_k_PrimSphere, {0, 0, 0, 1});
    OBJ_cl_GameObject* o = WithShapes(0x1, {ball});
    OBJ_fn_vMakeShapeSetUnique(o);
    // Read after the call above, which gives the object a set of its own linked to the source set.
    PHY_st_ShapeSet* own = o->m_pstExtended->pstShapeSet;
    ASSERT_NE(own->m_pstLinked, nullptr);
    EXPECT_EQ(PHY_fn_pstGetShape(own, 0), ball);   // shared
    EXPECT_EQ(ball->m_uwReferenceCount, 2);
    // The source set still holds the ball, so the pointer stays valid after this slot is emptied.
    PHY_fn_vSetShape(own, nullptr, 0);
    ball->m_afGeometry[3] = 5.0f;                   // grown by the game
    OBJ_fn_vResetGameObject(o, 0);
    EXPECT_EQ(PHY_fn_pstGetShape(own, 0), ball);
    // Word 3 of a sphere is its radius. The reset undoes the direct write above as well as the
    // emptied slot.
    EXPECT_EQ(ball->m_afGeometry[3], 1.0f);
    // The reset recomputes the box before it resets the shapes; the next
    // update sees them.
    OBJ_fn_vUpdateBoundingBox(o, 0);
    ExpectBox(WorldBox(o), {-1, -1, -1}, {1, 1, 1});
}

}  // namespace
