// Collision shape sets (iteration, sharing, copies, reset, release, the box
// of an empty set) and shape instances (on a body, on the object's extra
// actor or an actor of their own, the kind creators, the entries of a shape
// set, queries, mask edits, release), and a compaction that moves sets,
// actor records and shape instances.
#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/foundation/memory/MEM.h"
#include "engine/simulation/collision2d/COL.h"
#include "engine/foundation/records/object/OBJ_Records.h"
#include "engine/simulation/physics/detail/COL_CollisionMesh.h"
#include "engine/simulation/physics/detail/COL_Primitive.h"
#include "engine/simulation/physics/detail/PHY_Bodies.h"
#include "engine/simulation/physics/detail/PHY_Actor.h"
#include "engine/simulation/physics/detail/PHY_ObjectDynamics.h"
#include "engine/simulation/physics/detail/PHY_ShapeInstance.h"
#include "engine/simulation/physics/detail/PHY_ShapeSetBounds.h"
#include "engine/simulation/physics/detail/PHY_TriList.h"
#include "engine/foundation/bigfile/BIG.h"
#include "tests/engine/simulation/physics/PhysicsKit.h"
#include "tests/kit/CompactionKit.h"
#include "tools/physics_writers/PhysicsWriters.h"

namespace {

// Checks shape sets, which are tables of reference-counted collision primitives, and shape
// instances, which tie a shape in the physics scene to a game object and an actor record. The set
// tests fill small tables with spheres on the x axis and follow counts, geometry and merged boxes.
// The instance tests use a fixture with an object at (3, 0, 1), create shapes on a body or on the
// object's extra actor, and read the results back from the scene. The last test builds a set and
// an instance together, moves the heap beneath them and follows the pointers between them.
COL_st_Primitive* ShapesSphere(float x, float radius) {
    COL_st_Primitive* p = COL_fn_poNewPrimitive();
    const float g[4] = {x, 0, 0, radius};
    COL_fn_vSetPrimitiveGeometry(p, COL_k_PrimSphere, g, 4);
    return p;
}

// ---- Sets ----------------------------------------------------------------------------------------
TEST(PhysicsShapeSets, FirstAndNextWalkTheFilledSlots) {
    // Slots 0 and 2 stay empty, so the walk has to step over a gap before each shape and return
    // the slot numbers 1 and 3.
    PHY_st_ShapeSet* set = PHY_fn_pstNewShapeSet(4);
    COL_st_Primitive* a = ShapesSphere(0, 1);
    COL_st_Primitive* b = ShapesSphere(1, 1);
    PHY_fn_vSetShape(set, a, 1);
    PHY_fn_vSetShape(set, b, 3);
    COL_st_Primitive* got = nullptr;
    EXPECT_EQ(PHY_fn_cFirstShape(set, &got), 1);
    EXPECT_EQ(got, a);
    EXPECT_EQ(PHY_fn_cNextShape(1, set, &got), 3);
    EXPECT_EQ(got, b);
    // Reaching the end also clears the output pointer, so the caller is not left holding the last
    // shape.
    EXPECT_EQ(PHY_fn_cNextShape(3, set, &got), PHY_k_NoShape);
    EXPECT_EQ(got, nullptr);
    EXPECT_EQ(PHY_fn_cNextShape(PHY_k_NoShape, set, &got), PHY_k_NoShape) << "nothing follows the end";

    PHY_st_ShapeSet* empty = PHY_fn_pstNewShapeSet(0);
    // Loaded with a real shape first, so that the null written for an empty set can be seen.
    got = a;
    EXPECT_EQ(PHY_fn_cFirstShape(empty, &got), PHY_k_NoShape);
    EXPECT_EQ(got, nullptr);
    EXPECT_EQ(PHY_fn_cFirstShape(nullptr, &got), PHY_k_NoShape);
    PHY_fn_vReleaseShapeSet(empty);
    PHY_fn_vReleaseShapeSet(set);
}

// A primitive counts the tables that hold it. Here a has 1 from the template, 2 once the set is
// shared, and 1 again after the shared set is released.
TEST(PhysicsShapeSets, SharingRaisesEachShapeAndReleasingLowersItBack) {
    PHY_st_ShapeSet* templ = PHY_fn_pstNewShapeSet(3);
    templ->m_ucKind = 7;
    COL_st_Primitive* a = ShapesSphere(0, 1);
    COL_st_Primitive* b = ShapesSphere(2, 1);
    PHY_fn_vSetShape(templ, a, 0);
    PHY_fn_vSetShape(templ, b, 2);
    ++templ->m_uwReferenceCount;
    PHY_st_ShapeSet* shared = PHY_fn_pNewSharedShapeSet(templ);
    EXPECT_EQ(shared->m_ucShapeCount, 3);
    EXPECT_EQ(shared->m_ucKind, 7);
    // The new set starts with no holder and no link to its template; a caller that wants either
    // sets it itself, as the reset test does.
    EXPECT_EQ(shared->m_uwReferenceCount, 0);
    EXPECT_EQ(shared->m_pstLinked, nullptr);
    EXPECT_EQ(PHY_fn_pstGetShape(shared, 0), a);
    EXPECT_EQ(PHY_fn_pstGetShape(shared, 1), nullptr);
    EXPECT_EQ(a->m_uwReferenceCount, 2);
    EXPECT_EQ(b->m_uwReferenceCount, 2);
    // Gives the shared set its one holder, so the release that follows drops the last reference
    // and lets go of its shapes.
    ++shared->m_uwReferenceCount;
    PHY_fn_vReleaseShapeSet(shared);
    EXPECT_EQ(a->m_uwReferenceCount, 1);
    EXPECT_EQ(b->m_uwReferenceCount, 1);
    PHY_fn_vReleaseShapeSet(templ);
}

// Unlike sharing, copying makes new primitive records. The source gets a distinct value in each
// field, so that what is carried over, cleared or reset can be told apart.
TEST(PhysicsShapeSets, ACopyHasItsOwnRecordsDetachedFromBones) {
    PHY_st_ShapeSet* templ = PHY_fn_pstNewShapeSet(2);
    COL_st_Primitive* a = ShapesSphere(3, 0.5f);
    a->m_uwFlags = COL_k_PrimOnBone | COL_k_PrimTwoBones;
    a->m_ucBone = 2;
    a->m_ucSecondBone = 4;
    a->m_aulWords[0] = 0x1234;
    a->m_uwMassHalf = 0x4000;
    a->m_auwSurfaceIds[5] = 77;
    a->m_afGeometry[3] = 0.75f;   // changed by the game; the reference keeps 0.5
    PHY_fn_vSetShape(templ, a, 1);

    // The set record itself is a local variable and just its table comes from the heap, which is
    // why the end of the test empties and frees the table by hand.
    PHY_st_ShapeSet copy;
    PHY_fn_vInitShapeSet(&copy, 2);
    EXPECT_EQ(copy.m_ucShapeCount, 0) << "the caller sets the count";
    PHY_fn_vCopyShapeSet(&copy, templ);
    // Initialising made room for two slots but left the count at 0; the copy takes the count over
    // from the template.
    EXPECT_EQ(copy.m_ucShapeCount, 2);
    EXPECT_EQ(PHY_fn_pstGetShape(&copy, 0), nullptr);
    const COL_st_Primitive* c = PHY_fn_pstGetShape(&copy, 1);
    ASSERT_NE(c, nullptr);
    EXPECT_NE(c, a);
    EXPECT_EQ(c->m_uwReferenceCount, 1);
    EXPECT_EQ(a->m_uwReferenceCount, 1) << "the template's shape is not shared";
    EXPECT_EQ(c->m_uwFlags, a->m_uwFlags);
    EXPECT_EQ(c->m_ucKind, COL_k_PrimSphere);
    // The bone flags survive although both bone numbers are cleared, so the flags alone do not say
    // that a shape follows a bone.
    EXPECT_EQ(c->m_ucBone, COL_k_NoBone);
    EXPECT_EQ(c->m_ucSecondBone, COL_k_NoBone);
    EXPECT_EQ(c->m_aulWords[0], 0u) << "the work area is not copied";
    EXPECT_EQ(c->m_uwMassHalf, 0x4000);
    EXPECT_EQ(c->m_auwSurfaceIds[5], 77);
    // Live and reference geometry are copied separately: the copy shows the changed radius 0.75
    // and still knows the 0.5 it can be restored to.
    EXPECT_EQ(c->m_afGeometry[3], 0.75f);
    EXPECT_EQ(c->m_afReferenceGeometry[3], 0.5f);

    // Detached, the copy's box ignores the skeleton it would have followed.
    MATH_st_Matrix bones[5];
    // Every bone is moved far away, so a shape that still followed one would put the box near 100.
    for (MATH_st_Matrix& m : bones) {
        m = MATH_g_stIdentityMatrix;
        m.T = MATH_st_Vector{100, 100, 100};
    }
    const PHY_st_BoneMatrices skeleton{bones, 5};
    // An inverted box, with its minimum above its maximum, is the neutral start for merging: the
    // first shape merged sets both corners.
    GEO_st_Box box{{FLT_MAX, FLT_MAX, FLT_MAX}, {-FLT_MAX, -FLT_MAX, -FLT_MAX}};
    const MATH_st_Vector at{0, 0, 0};
    PHY_fn_vShapeSetBoxAtPosition(&copy, &box, &at, &skeleton);
    // The centre is at 3 and the live radius is 0.75, giving 2.25 to 3.75; the reference radius
    // would give 2.5 to 3.5.
    EXPECT_FLOAT_EQ(box.stMin.x, 2.25f);
    EXPECT_FLOAT_EQ(box.stMax.x, 3.75f);

    // A table made for fewer slots than the template has is left alone.
    PHY_st_ShapeSet small;
    PHY_fn_vInitShapeSet(&small, 1);
    // Set by hand because initialising leaves 0; it has to agree with the single slot the table
    // was made for.
    small.m_ucShapeCount = 1;
    PHY_fn_vCopyShapeSet(&small, templ);
    EXPECT_EQ(small.m_ucShapeCount, 1);
    EXPECT_EQ(PHY_fn_pstGetShape(&small, 0), nullptr);
    MEM_fn_vFree(small.m_ppstShapes);

    // Clearing the slots gives up the copy's primitives. Freeing the table alone would leave them
    // without a holder.
    for (uint16_t i = 0; i < copy.m_ucShapeCount; ++i) PHY_fn_vSetShape(&copy, nullptr, i);
    MEM_fn_vFree(copy.m_ppstShapes);
    PHY_fn_vReleaseShapeSet(templ);
}

// The three box functions take different arguments, so each is wrapped in a lambda of one common
// signature and the same checks run on all of them.
TEST(PhysicsShapeSets, TheBoxFormsMergeShapesAndAnEmptySetLeavesTheBox) {
    PHY_st_ShapeSet* set = PHY_fn_pstNewShapeSet(2);
    PHY_fn_vSetShape(set, ShapesSphere(1, 1), 1);
    PHY_st_ShapeSet* empty = PHY_fn_pstNewShapeSet(3);
    // Despite its name this matrix carries no scale, just the move to x = 10; the factor 3 is
    // passed as a separate argument.
    MATH_st_Matrix scaled = MATH_g_stIdentityMatrix;
    scaled.T = MATH_st_Vector{10, 0, 0};
    const MATH_st_Vector at{10, 0, 0};
    struct Case {
        const char* what;
        void (*merge)(PHY_st_ShapeSet*, GEO_st_Box*, const MATH_st_Vector*, const MATH_st_Matrix*);
        float minX, maxX;
    };
    const Case cases[] = {
        {"at a position",
         [](PHY_st_ShapeSet* s, GEO_st_Box* b, const MATH_st_Vector* p, const MATH_st_Matrix*) {
             PHY_fn_vShapeSetBoxAtPosition(s, b, p, nullptr);
         },
         10, 12},
        {"with a matrix",
         [](PHY_st_ShapeSet* s, GEO_st_Box* b, const MATH_st_Vector*, const MATH_st_Matrix* m) {
             PHY_fn_vShapeSetBoxWithMatrix(s, b, m, nullptr);
         },
         10, 12},
        {"scaled by 3",
         [](PHY_st_ShapeSet* s, GEO_st_Box* b, const MATH_st_Vector*, const MATH_st_Matrix* m) {
             PHY_fn_vShapeSetBoxScaled(nullptr, s, b, m, 3.0f);
         },
         8, 14},
    };
    // The sphere at x = 1 with radius 1 lands at 11 and spans 10 to 12. With the factor 3 the
    // radius grows but the centre stays at 11, giving 8 to 14; scaling the centre as well would
    // give 10 to 16.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // In x the starting box is a plane inside the expected range, so both x limits must come
        // from the sphere. In y it is wider than the sphere, so those limits must survive.
        GEO_st_Box box{{10.5f, -5, -5}, {10.5f, 5, 5}};
        c.merge(set, &box, &at, &scaled);
        EXPECT_FLOAT_EQ(box.stMin.x, c.minX);
        EXPECT_FLOAT_EQ(box.stMax.x, c.maxX);
        EXPECT_FLOAT_EQ(box.stMin.y, -5.0f) << "merged, not replaced";
        GEO_st_Box kept{{1, 2, 3}, {4, 5, 6}};
        c.merge(empty, &kept, &at, &scaled);
        EXPECT_EQ(kept.stMin.x, 1.0f);
        EXPECT_EQ(kept.stMax.z, 6.0f);
    }
    PHY_fn_vReleaseShapeSet(set);
    PHY_fn_vReleaseShapeSet(empty);
}

// The count of a follows the steps: 1 in the source, 2 when shared, 1 after its slot in the second
// set is overwritten, and 2 again once the reset has taken it back.
TEST(PhysicsShapeSets, ResetTakesTheSourcesShapesAgainAndRestoresGeometry) {
    PHY_st_ShapeSet* source = PHY_fn_pstNewShapeSet(2);
    COL_st_Primitive* a = ShapesSphere(0, 1);
    PHY_fn_vSetShape(source, a, 0);
    PHY_st_ShapeSet* own = PHY_fn_pNewSharedShapeSet(source);
    // The link is set by hand, and the source is given a reference for it; releasing the linking
    // set later gives that reference back.
    own->m_pstLinked = source;
    ++source->m_uwReferenceCount;
    ++own->m_uwReferenceCount;
    COL_st_Primitive* other = ShapesSphere(5, 1);
    PHY_fn_vSetShape(own, other, 0);
    // Changes the live radius alone. The reference radius stays 1, and the reset restores from it.
    a->m_afGeometry[3] = 9.0f;
    PHY_fn_vResetShapeSet(own);
    EXPECT_EQ(PHY_fn_pstGetShape(own, 0), a);
    EXPECT_EQ(a->m_afGeometry[3], 1.0f);
    EXPECT_EQ(a->m_uwReferenceCount, 2);
    // Releasing the set releases its source with it.
    PHY_fn_vReleaseShapeSet(own);
}

// ---- Instances ------------------------------------------------------------------------------------
class PhysicsShapeInstances : public physkit::SceneTest {
protected:
    void SetUp() override {
        physkit::SceneTest::SetUp();
        object.m_ulIdentity = OBJ_k_Id_Position | OBJ_k_Id_Matrix | OBJ_k_Id_Extended;
        // Both matrices start as the identity so that none of the storage is left undefined; the
        // first then gets the position that the tests expect in world space.
        matrices[0] = matrices[1] = MATH_g_stIdentityMatrix;
        matrices[0].T = MATH_st_Vector{3, 0, 1};
        object.m_pvTransform = matrices;
        object.m_pstExtended = &extended;
        // The switch is global and one test clears it, so its value is kept here and put back in
        // TearDown, which gtest runs even after a failed ASSERT.
        savedSwitch = PHY_g_bShapesOnExtraActor;
    }
    void TearDown() override {
        PHY_g_bShapesOnExtraActor = savedSwitch;
        physkit::SceneTest::TearDown();
    }
    // Takes a fresh record from the pool for a creator to fill. It uses EXPECT because a gtest
    // ASSERT cannot return from a function that has a result.
    PHY_st_ShapeInstance* Instance() {
        PHY_st_ShapeInstance* i = PHY_fn_pTakeShapeInstance();
        EXPECT_NE(i, nullptr);
        return i;
    }
    OBJ_cl_GameObject object{};
    OBJ_st_Extended extended{};
    MATH_st_Matrix matrices[2];
    // The object's slot for its extra actor. It is null until the first shape without a body has
    // an actor made, and later shapes find that actor here.
    PHY_st_ActorRecord* extra = nullptr;
    bool savedSwitch = true;
};

TEST_F(PhysicsShapeInstances, ShapesWithoutABodyShareTheObjectsExtraActor) {
    ASSERT_TRUE(PHY_g_bShapesOnExtraActor) << "on by default";
    // Actors are counted relative to this, so whatever the scene already holds does not matter.
    const NxU32 before = Scene()->getNbActors();
    PHY_st_ShapeInstance* first = PHY_fn_poCreateSphereInstance(nullptr, nullptr, 0.5f, Instance(), &object, &extra);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(extra, nullptr);
    EXPECT_EQ(first->m_pstActor, extra);
    EXPECT_EQ(extra->m_poOwner, &object);
    EXPECT_FALSE(extra->m_poActor->isDynamic());
    EXPECT_EQ(extra->m_poActor->getGlobalPosition().x, 3.0f) << "at the object's transform";
    // The link runs both ways: the instance names its shape, and the shape's user data leads back
    // to the instance.
    EXPECT_EQ(first->m_poShape->userData, first);
    EXPECT_FALSE(first->m_poShape->getFlag(NX_SF_VISUALIZATION));
    EXPECT_EQ(first->m_ucShapeIndex, 255);
    EXPECT_EQ(first->m_ucSecondIndex, 255);
    EXPECT_EQ(first->m_ucBoneIndex, 255);
    EXPECT_EQ(first->m_poTriList, nullptr);
    EXPECT_EQ(first->m_poObject, &object);

    // Cleared by hand, so the 1 found below must come from the second creation.
    PHY_g_pstScene->m_ucShapesChanged = 0;
    const MATH_st_Vector half{1, 2, 3};
    PHY_st_ShapeInstance* second = PHY_fn_poCreateBoxInstance(nullptr, nullptr, &half, Instance(), &object, &extra);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->m_pstActor, extra) << "the same actor";
    EXPECT_EQ(extra->m_poActor->getNbShapes(), 2u);
    // Two shapes have been made but just one actor, since the second was added to the actor found
    // in the slot.
    EXPECT_EQ(Scene()->getNbActors(), before + 1);
    EXPECT_EQ(PHY_g_pstScene->m_ucShapesChanged, 1);

    // With the switch clear every such shape gets an actor of its own,
    // which the object's slot does not keep.
    PHY_g_bShapesOnExtraActor = false;
    // Remembered so that the next checks can show both that the third shape went elsewhere and
    // that the slot was not overwritten.
    PHY_st_ActorRecord* keep = extra;
    PHY_st_ShapeInstance* third = PHY_fn_poCreateSphereInstance(nullptr, nullptr, 0.5f, Instance(), &object, &extra);
    ASSERT_NE(third, nullptr);
    EXPECT_NE(third->m_pstActor, keep);
    EXPECT_EQ(extra, keep);
    EXPECT_EQ(Scene()->getNbActors(), before + 2);
}

// All four kinds go on one body. With a body given there is no need for an extra actor, so the
// slot argument is null.
TEST_F(PhysicsShapeInstances, TheKindCreatorsDescribeTheirShapes) {
    PHY_st_ActorRecord* body = PHY_fn_pNewBodyActor(nullptr);
    ASSERT_NE(body, nullptr);
    MATH_st_Matrix local = MATH_g_stIdentityMatrix;
    local.T = MATH_st_Vector{0, 0, 2};
    const MATH_st_Vector half{1, 2, 3};
    PHY_st_ShapeInstance* s = PHY_fn_poCreateSphereInstance(&local, body, 0.25f, Instance(), &object, nullptr);
    PHY_st_ShapeInstance* b = PHY_fn_poCreateBoxInstance(nullptr, body, &half, Instance(), &object, nullptr);
    PHY_st_ShapeInstance* c = PHY_fn_poCreateCapsuleInstance(nullptr, body, 0.5f, 2.0f, Instance(), &object, nullptr);
    PHY_st_ShapeInstance* w = PHY_fn_poCreateSweptCapsuleInstance(nullptr, body, 0.5f, 2.0f, Instance(), &object,
                                                                  nullptr);
    ASSERT_TRUE(s && b && c && w);
    // A new shape starts with an empty group mask; bits get there through a mask command, as the
    // mask test shows.
    for (PHY_st_ShapeInstance* i : {s, b, c, w}) {
        EXPECT_EQ(i->m_pstActor, body);
        EXPECT_EQ(i->m_poShape->getGroupsMask().bits0, 0u);
    }
    EXPECT_EQ(body->m_poActor->getNbShapes(), 4u);
    EXPECT_EQ(PHY_fn_fGetShapeSphereRadius(s), 0.25f);
    // Asking for a measure of the wrong kind answers zero instead of reading the box as a sphere.
    // The box query on a sphere further down does the same.
    EXPECT_EQ(PHY_fn_fGetShapeSphereRadius(b), 0.0f) << "not a sphere";
    MATH_st_Vector v;
    PHY_fn_vGetShapeLocalPosition(s, &v);
    EXPECT_EQ(v.z, 2.0f);
    PHY_fn_vGetShapeBoxDimensions(b, &v);
    EXPECT_EQ(v.y, 2.0f);
    PHY_fn_vGetShapeBoxDimensions(s, &v);
    EXPECT_EQ(v.x, 0.0f);
    ASSERT_NE(c->m_poShape->isCapsule(), nullptr);
    EXPECT_EQ(c->m_poShape->isCapsule()->getHeight(), 2.0f);
    const std::vector<std::string> shapes = physx_testing::CallsTo("NxActor::createShape");
    ASSERT_EQ(shapes.size(), 4u);

    // Without a shape every query answers zeros.
    PHY_st_ShapeInstance none{};
    EXPECT_EQ(PHY_fn_fGetShapeSphereRadius(&none), 0.0f);
    PHY_fn_vGetShapeGlobalPosition(&none, &v);
    EXPECT_EQ(v.x, 0.0f);
    MATH_st_Matrix m;
    PHY_fn_vGetShapeGlobalOrientation(&none, &m);
    // An orientation has no useful zero, so here the answer has a 1 in its first element, as the
    // identity does.
    EXPECT_EQ(MATH_fn_pfMatrix(&m)[0], 1.0f);
}

TEST_F(PhysicsShapeInstances, ATriangleListInstanceTakesTheListsMaterialAndSides) {
    // The scratch area is set up before the list is read and freed after the list is released, so
    // it is there for the whole of that work.
    BAS_fn_vInitScratchArea();
    physwrite::TriList square = physwrite::square();
    // Makes the list differ from the plain square in its sides, which is what the check on the
    // kept description needs.
    square.doubleSided = true;
    const std::vector<uint8_t> bytes = physwrite::triListEntry(square);
    PHY_st_TriListRecord* record = PHY_fn_pReadTriListRecord(LOA_fn_oRecordOfBytes(bytes.data(), static_cast<uint32_t>(bytes.size()), "triangle list"));
    ASSERT_NE(record, nullptr);
    PHY_cl_TriList* list = PHY_fn_pCreateTriList(-1, record);
    record->m_poTriList = list;
    record->m_pucCooked = nullptr;
    ASSERT_NE(list, nullptr);
    PHY_st_ShapeInstance* i = PHY_fn_poCreateTriListInstance(nullptr, nullptr, list, Instance(), &object, &extra);
    ASSERT_NE(i, nullptr);
    EXPECT_EQ(i->m_poTriList, list);
    ASSERT_NE(i->m_poShape->isTriangleMesh(), nullptr);
    EXPECT_FALSE(i->m_pstActor->m_poActor->isDynamic());
    EXPECT_EQ(i->m_poShape->getMaterial(), PHY_fn_usTriListMaterial(record));
    // Several instances can be made from one list, so creating one must not write its double-sided
    // flag into the description they share.
    const auto* kept = static_cast<const NxTriangleMeshShapeDesc*>(list->po_ShapeDesc);
    EXPECT_EQ(kept->meshFlags & NX_MESH_DOUBLE_SIDED, 0u) << "the list's own description stays as loaded";
    EXPECT_EQ(PHY_fn_poCreateTriListInstance(nullptr, nullptr, nullptr, Instance(), &object, &extra), nullptr);
    // The actor leaves the scene before the list its mesh shape was built from is released.
    // Clearing the record's pointer afterwards keeps later clean-up from releasing the same actor
    // again.
    Scene()->releaseActor(*i->m_pstActor->m_poActor);
    i->m_pstActor->m_poActor = nullptr;
    PHY_fn_vReleaseTriList(list, record);
    BAS_fn_vFreeScratchArea();
}

// A collision mesh of the object's mesh table becomes a triangle-mesh
// shape in the object's frame: the only mesh whatever the index, else the
// mesh at the index; the instance names the mesh and keeps the caller's value.
TEST_F(PhysicsShapeInstances, AMeshOfTheObjectsTableBecomesATriangleMeshShape) {
    BAS_fn_vInitScratchArea();
    const std::vector<uint8_t> bytes = physwrite::triListEntry(physwrite::square());
    PHY_st_TriListRecord* record = PHY_fn_pReadTriListRecord(LOA_fn_oRecordOfBytes(bytes.data(), static_cast<uint32_t>(bytes.size()), "triangle list"));
    ASSERT_NE(record, nullptr);
    PHY_cl_TriList* list = PHY_fn_pCreateTriList(-1, record);
    record->m_poTriList = list;
    record->m_pucCooked = nullptr;
    ASSERT_NE(list, nullptr);
    // One mesh has a cooked list and the other has none, so the cases can tell a usable entry from
    // one that is present but cannot become a shape.
    COL_st_CollisionMesh* cooked = COL_fn_pstNewCollisionMesh();
    cooked->m_poTriList = list;
    COL_st_CollisionMesh* uncooked = COL_fn_pstNewCollisionMesh();

    struct Case {
        const char* name;
        std::vector<COL_st_CollisionMesh*> table;
        uint8_t index;
        bool flagged;    // identity 0x20
        bool made;
        uint8_t mesh;
    };
    const Case cases[] = {
        {"the only mesh, whatever the index", {cooked}, 5, true, true, 0},
        {"the mesh at the index", {uncooked, cooked}, 1, true, true, 1},
        {"an index past the table", {cooked, cooked}, 2, true, false, 0},
        {"an empty slot", {cooked, nullptr}, 1, true, false, 0},
        {"a mesh without its cooked list", {uncooked}, 0, true, false, 0},
        {"an empty table", {}, 0, true, false, 0},
        {"no mesh-table flag", {cooked}, 0, false, false, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Each case gets a model with a table of exactly its own size; the count of 1 is the
        // reference that the release at the end of the loop gives back.
        COL_st_CollisionModel* model = COL_fn_pstNewCollisionModel(static_cast<uint16_t>(k.table.size()));
        model->m_uwReferenceCount = 1;
        // The table borrows the meshes: the same two serve several cases and are freed after the
        // loop, so releasing a model must leave them alone.
        for (size_t i = 0; i < k.table.size(); ++i) model->m_ppvEntries[i] = k.table[i];
        OBJ_st_CollisionObject holder{nullptr, model};
        object.m_pstCollisionObject = &holder;
        // The identity bit is set or cleared apart from the pointer, so the last case has a valid
        // table that must still be ignored.
        if (k.flagged) object.m_ulIdentity |= OBJ_k_Id_CollisionObject;
        else object.m_ulIdentity &= ~OBJ_k_Id_CollisionObject;
        PHY_st_ShapeInstance* i = PHY_fn_pstCreateMeshShape(&object, k.index, 7, nullptr, &extra);
        EXPECT_EQ(i != nullptr, k.made);
        if (i) {
            ASSERT_NE(i->m_poShape->isTriangleMesh(), nullptr);
            EXPECT_EQ(i->m_poTriList, list);
            // The index actually used is recorded, not the one asked for: a table of one mesh
            // answers a request for 5 with mesh 0.
            EXPECT_EQ(i->m_ucSecondIndex, k.mesh);
            // The shape comes from the mesh table and not from a shape set, so it carries no set
            // index.
            EXPECT_EQ(i->m_ucShapeIndex, PHY_k_NoIndex);
            EXPECT_EQ(i->m_ucPartIndex, 7);
            MATH_st_Vector at;
            PHY_fn_vGetShapeGlobalPosition(i, &at);
            EXPECT_NEAR(at.x, 3.0f, 1e-5f) << "in the object's frame";
            EXPECT_NEAR(at.z, 1.0f, 1e-5f);
        }
        // The holder is local to this pass of the loop, so the object must let go of it before it
        // disappears.
        object.m_pstCollisionObject = nullptr;
        object.m_ulIdentity &= ~OBJ_k_Id_CollisionObject;
        COL_fn_vReleaseCollisionModel(model);
    }
    // The successful cases share this one actor. It goes before the meshes and the list are
    // released, because its shapes were built from them.
    if (extra && extra->m_poActor) {
        Scene()->releaseActor(*extra->m_poActor);
        extra->m_poActor = nullptr;
    }
    COL_fn_vFreeCollisionMesh(cooked);
    COL_fn_vFreeCollisionMesh(uncooked);
    PHY_fn_vReleaseTriList(list, record);
    BAS_fn_vFreeScratchArea();
}

TEST_F(PhysicsShapeInstances, EntriesOfTheShapeSetBecomeShapesByKind) {
    // Six slots for five primitives: the last one stays empty for the refusal checked at the end.
    PHY_st_ShapeSet* set = PHY_fn_pstNewShapeSet(6);
    extended.pstShapeSet = set;
    const float sphere[4] = {1, 0, 0, 0.5f};
    const float box[6] = {-1, -2, -3, 1, 2, 3};
    const float capsule[7] = {0, 0, 0, 0, 0, 2, 0.25f};
    const float point[3] = {1, 1, 1};
    // Three size words, then a matrix of sixteen floats from word 3, which makes nineteen; the
    // move to y = 4 is in that matrix.
    float oriented[19] = {1, 1, 1};
    MATH_st_Matrix place = MATH_g_stIdentityMatrix;
    place.T = MATH_st_Vector{0, 4, 0};
    std::memcpy(oriented + 3, MATH_fn_pfMatrix(&place), sizeof(float) * 16);
    struct Case {
        uint8_t kind;
        const float* words;
        uint32_t count;
        int shapeType;   // -1: no layer shape
    };
    const Case cases[] = {
        {COL_k_PrimSphere, sphere, 4, NX_SHAPE_SPHERE},
        {COL_k_PrimBox, box, 6, NX_SHAPE_BOX},
        {COL_k_PrimOrientedBox, oriented, 19, NX_SHAPE_BOX},
        {COL_k_PrimCapsule, capsule, 7, NX_SHAPE_CAPSULE},
        {COL_k_PrimPoint, point, 3, -1},
    };
    for (uint8_t n = 0; n < 5; ++n) {
        COL_st_Primitive* p = COL_fn_poNewPrimitive();
        COL_fn_vSetPrimitiveGeometry(p, cases[n].kind, cases[n].words, cases[n].count);
        // The first word differs from slot to slot, 0x10 to 0x14, so a mask taken from the wrong
        // primitive would show.
        p->m_aulWords[0] = 0x10u + n;
        // The top bit of the last word checks that the mask reaches the shape with its full width
        // and in the right place.
        p->m_aulWords[3] = 0x80000000u;
        PHY_fn_vSetShape(set, p, n);
    }
    PHY_st_ActorRecord* body = PHY_fn_pNewBodyActor(nullptr);
    for (uint8_t n = 0; n < 5; ++n) {
        SCOPED_TRACE(n);
        // The final argument asks for a trigger, and is true for the first entry alone.
        PHY_st_ShapeInstance* i =
            PHY_fn_poCreateShapeSetInstance(body, &object, n, Instance(), nullptr, n == 0);
        // A point has no counterpart among the layer's shapes, so its creation is refused and the
        // body gains nothing.
        if (cases[n].shapeType < 0) {
            EXPECT_EQ(i, nullptr);
            continue;
        }
        ASSERT_NE(i, nullptr);
        EXPECT_EQ(i->m_ucShapeIndex, n);
        EXPECT_EQ(i->m_poShape->getType(), cases[n].shapeType);
        // Commands ran at once: the collision words are the shape's mask.
        EXPECT_EQ(i->m_aulGroupsMask[0], 0x10u + n);
        EXPECT_EQ(i->m_aulGroupsMask[3], 0x80000000u);
        EXPECT_EQ(i->m_poShape->getGroupsMask().bits3, 0x80000000u);
        EXPECT_EQ(i->m_poShape->getFlag(NX_TRIGGER_ENABLE), n == 0) << "a trigger only when asked";
    }
    // The geometry lands where the primitive says, in the object's frame.
    MATH_st_Vector v;
    // The user data leads from a shape back to its instance. Shapes are listed in creation order:
    // sphere 0, box 1, oriented box 2, capsule 3.
    PHY_fn_vGetShapeLocalPosition(static_cast<PHY_st_ShapeInstance*>(body->m_poActor->getShapes()[0]->userData), &v);
    EXPECT_EQ(v.x, 1.0f);
    auto* capsuleInstance = static_cast<PHY_st_ShapeInstance*>(body->m_poActor->getShapes()[3]->userData);
    PHY_fn_vGetShapeLocalPosition(capsuleInstance, &v);
    // The ends are (0, 0, 0) and (0, 0, 2), so the centre is at z = 1. The height of 2 is the
    // distance between the ends and leaves out the round caps.
    EXPECT_FLOAT_EQ(v.z, 1.0f) << "between its two ends";
    EXPECT_FLOAT_EQ(capsuleInstance->m_poShape->isCapsule()->getHeight(), 2.0f);
    MATH_st_Matrix m;
    PHY_fn_vGetShapeLocalOrientation(capsuleInstance, &m);
    // Elements 4 to 6 are the second axis, so a 1 in element 6 means that y points along z.
    EXPECT_NEAR(MATH_fn_pfMatrix(&m)[6], 1.0f, 1e-6f) << "its y axis runs from end to end (along z)";
    auto* orientedInstance = static_cast<PHY_st_ShapeInstance*>(body->m_poActor->getShapes()[2]->userData);
    PHY_fn_vGetShapeLocalPosition(orientedInstance, &v);
    EXPECT_EQ(v.y, 4.0f);

    EXPECT_EQ(PHY_fn_poCreateShapeSetInstance(body, &object, 5, Instance(), nullptr, false), nullptr) << "empty slot";
    EXPECT_EQ(PHY_fn_poCreateShapeSetInstance(body, &object, 200, Instance(), nullptr, false), nullptr);
    // The object drops its pointer before the set is released, so it never refers to a freed set.
    extended.pstShapeSet = nullptr;
    PHY_fn_vReleaseShapeSet(set);
}

// The four arguments are set and clear bits for the lower word of the pair, then set and clear
// bits for the upper one. For the high pair, 0xFF00 without 0xF000 and with 0x1 is 0x0F01, and
// 0x00FF without 0xFF and with 0x100 is 0x100.
TEST_F(PhysicsShapeInstances, MaskEditsClearThenSetAndGoThroughCommandTwelve) {
    PHY_st_ShapeInstance* i = PHY_fn_poCreateSphereInstance(nullptr, nullptr, 0.5f, Instance(), &object, &extra);
    ASSERT_NE(i, nullptr);
    const uint32_t start[4] = {0xF0, 0x0F, 0xFF00, 0x00FF};
    PHY_fn_vQueueShapeMask(i, start);
    EXPECT_EQ(i->m_aulGroupsMask[2], 0xFF00u);
    const PHY_tdul_Word self = PHY_fn_ulWordOfPointer(i);
    // Words go high word first within each pair.
    EXPECT_EQ(physkit::Recorded([&] { PHY_fn_vEditShapeMaskHigh(i, 0x1, 0xF000, 0x100, 0xFF); }),
              (std::vector<PHY_tdul_Word>{12, self, 0x0F, 0xF0, 0x100, 0x0F01}));
    // Word 0 loses 0xF0 and gains 0x3, and word 1 loses 0x0F and becomes 0. The other pair still
    // reads 0x00FF and 0xFF00, so the edit recorded before this one did not change the instance's
    // mask.
    EXPECT_EQ(physkit::Recorded([&] { PHY_fn_vEditShapeMaskLow(i, 0x3, 0xF0, 0, 0x0F); }),
              (std::vector<PHY_tdul_Word>{12, self, 0x0, 0x3, 0x00FF, 0xFF00}));
    // Issued outside the recorder, this edit does reach the instance and its shape.
    PHY_fn_vEditShapeMaskLow(i, 0x3, 0xF0, 0, 0);
    EXPECT_EQ(i->m_aulGroupsMask[0], 0x3u);
    EXPECT_EQ(i->m_poShape->getGroupsMask().bits0, 0x3u);
    // Still the starting value: this edit clears nothing in word 1, and the recorded one that did
    // was not applied.
    EXPECT_EQ(i->m_poShape->getGroupsMask().bits1, 0x0Fu);
}

TEST_F(PhysicsShapeInstances, ReleaseRemovesTheShapeOnlyWhileItsActorHoldsIt) {
    PHY_st_ActorRecord* body = PHY_fn_pNewBodyActor(nullptr);
    PHY_st_ShapeInstance* a = PHY_fn_poCreateSphereInstance(nullptr, body, 0.5f, Instance(), &object, nullptr);
    PHY_st_ShapeInstance* b = PHY_fn_poCreateSphereInstance(nullptr, body, 0.5f, Instance(), &object, nullptr);
    ASSERT_TRUE(a && b);
    PHY_fn_vReleaseShapeInstance(a);
    // The cleared pointer marks the instance as released, so the second release below finds no
    // shape to remove.
    EXPECT_EQ(a->m_poShape, nullptr);
    EXPECT_EQ(body->m_poActor->getNbShapes(), 1u);
    PHY_fn_vReleaseShapeInstance(a);   // twice: nothing more

    // The body goes first: its shapes went with it, and the instance's
    // release touches nothing.
    body->m_poOwner = &object;
    PHY_fn_vReleaseActor(body);
    PHY_fn_vReleaseShapeInstance(b);
    EXPECT_EQ(b->m_poShape, nullptr);
    const uint16_t free = PHY_g_pstScene->m_pstShapeInstancePool->m_uwFreeCount;
    // Giving the record back to the pool is a step of its own after the release, and raises the
    // free count by one.
    PHY_fn_vReturnShapeInstance(b);
    EXPECT_EQ(PHY_g_pstScene->m_pstShapeInstancePool->m_uwFreeCount, free + 1);
}

// ---- Compaction ------------------------------------------------------------------------------------
OBJ_cl_GameObject* g_poShapesObject;
PHY_st_ShapeSet* g_pstShapesSet;
PHY_st_ShapeInstance* g_pstShapesInstance;

// Updates the pointers the test holds after the blocks have moved. The set's own address comes
// first, because PHY_fn_vRelocateShapeSet then works through it on the table and the linked
// source.
void ShapesRelocateAll(uint32_t) {
    MEM_fn_vRelocate(g_poShapesObject);
    MEM_fn_vRelocate(g_pstShapesSet);
    PHY_fn_vRelocateShapeSet(g_pstShapesSet);
    PHY_fn_vRelocatePhysics();
    MEM_fn_vRelocate(g_pstShapesInstance);
}

class PhysicsShapesRelocation : public physkit::SceneTest {
protected:
    // Keeps the base fixture from starting a scene: CompactAndCheck must take its hole first and
    // create the scene's records after it.
    bool StartScene() const override { return false; }

    bool CompactAndCheck() {
        void* hole = compactionkit::takeCompactionHole();
        PHY_fn_vCreateCommandQueue();
        KIT_CHECK(Scene() != nullptr);
        if (!Scene()) return false;
        // The object is allocated on the compacted heap so that it moves as well. No constructor
        // runs there, so the zeroing that follows gives it its starting state.
        g_poShapesObject = static_cast<OBJ_cl_GameObject*>(MEM_fn_pvAlloc(sizeof(OBJ_cl_GameObject)));
        std::memset(static_cast<void*>(g_poShapesObject), 0, sizeof(OBJ_cl_GameObject));
        g_pstShapesSet = PHY_fn_pstNewShapeSet(2);
        PHY_st_ShapeSet* source = PHY_fn_pstNewShapeSet(1);
        // The source holds a sphere of radius 1 in slot 0 and the set one of radius 0.5 in slot 1,
        // so the checks can tell the two tables apart after the move.
        PHY_fn_vSetShape(source, ShapesSphere(0, 1), 0);
        g_pstShapesSet->m_pstLinked = source;
        ++source->m_uwReferenceCount;
        ++g_pstShapesSet->m_uwReferenceCount;
        PHY_fn_vSetShape(g_pstShapesSet, ShapesSphere(2, 0.5f), 1);

        PHY_st_ActorRecord* extraActor = nullptr;
        g_pstShapesInstance = PHY_fn_poCreateSphereInstance(nullptr, nullptr, 0.5f, PHY_fn_pTakeShapeInstance(),
                                                            g_poShapesObject, &extraActor);
        KIT_CHECK(g_pstShapesInstance != nullptr);
        if (!g_pstShapesInstance) return false;
        NxShape* shape = g_pstShapesInstance->m_poShape;
        // The local extraActor is not among the relocated pointers, so the physics actor is taken
        // from it now. After the move the record is found again through the actor's user data.
        NxActor* actor = extraActor->m_poActor;
        // These two old addresses serve for comparison after the move and are not read through.
        const void* oldSet = g_pstShapesSet;
        const void* oldObject = g_poShapesObject;

        compactionkit::compactThroughHole(hole, ShapesRelocateAll);
        MEM_g_stServices = MEM_k_stDefaultServices;

        KIT_CHECK(g_pstShapesSet != oldSet, "the set moved");
        KIT_CHECK(g_poShapesObject != oldObject, "the object moved");
        const COL_st_Primitive* kept = PHY_fn_pstGetShape(g_pstShapesSet, 1);
        KIT_CHECK(kept && kept->m_afGeometry[3] == 0.5f, "the set's table and shapes followed");
        KIT_CHECK(g_pstShapesSet->m_pstLinked && PHY_fn_pstGetShape(g_pstShapesSet->m_pstLinked, 0) &&
                      PHY_fn_pstGetShape(g_pstShapesSet->m_pstLinked, 0)->m_afGeometry[3] == 1.0f,
                  "the source followed");
        // The shape is still reached at its old address; what had to change is the pointer to the
        // instance stored in it.
        KIT_CHECK(shape->userData == g_pstShapesInstance, "the shape's user data follows its instance");
        KIT_CHECK(g_pstShapesInstance->m_poObject == g_poShapesObject, "the instance's object followed");
        auto* record = static_cast<PHY_st_ActorRecord*>(actor->userData);
        KIT_CHECK(g_pstShapesInstance->m_pstActor == record, "the instance's actor record followed");
        KIT_CHECK(record->m_poOwner == g_poShapesObject, "the record's owner followed");
        // The reset has to go through the relocated link. The source has just one slot, so slot 1
        // of the set ends up empty.
        PHY_fn_vResetShapeSet(g_pstShapesSet);
        KIT_CHECK(PHY_fn_pstGetShape(g_pstShapesSet, 1) == nullptr, "the reset reads the moved source");
        // Releases the linked source too, whose one reference was taken for this link.
        PHY_fn_vReleaseShapeSet(g_pstShapesSet);
        MEM_fn_vFree(g_poShapesObject);
        PHY_fn_vClosePhysics();
        return compactionkit::checksHeld();
    }
};

TEST_F(PhysicsShapesRelocation, SetsActorRecordsAndInstancesMoveWithTheHeap) {
    // The lambda captures the fixture because the check is a member function that uses the
    // fixture's Scene().
    KIT_EXPECT_PASSES_IN_CHILD([this] { return CompactAndCheck(); });
}

}  // namespace
