// Release at reference count zero, reset to the initial state, copies whose
// components are independent of the source's, and linked groups.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "ai/runtime/AI_RuntimeObjects.h"
#include "engine/rendering/graphics/GFX.h"
#include "engine/rendering/particles/PAR.h"
#include "engine/foundation/memory/MEM_Testing.h"
#include "engine/audio/gamesound/SND.h"
#include "engine/simulation/collision2d/COL.h"
#include "engine/game/objects/detail/OBJ_GameObject.h"
#include "engine/simulation/physics/PHY_Dynamics.h"
#include "tests/kit/Kit.h"

namespace {

// Opens the object table and then the extended pool for each test, and closes them in the reverse
// order. The heap check comes last, once the tables have been closed, so a test has to release its
// objects before it ends.
class Release : public ::testing::Test {
protected:
    void SetUp() override {
        OBJ_fn_vInitObjectTable();
        OBJ_fn_vInitExtendedPool();
    }
    void TearDown() override {
        OBJ_fn_vCloseExtendedPool();
        OBJ_fn_vCloseObjectTable();
        char message[256];
        EXPECT_TRUE(MEM_fn_bCheckHeap(message, sizeof(message))) << message;
    }
    // The returned object has one reference, owned by the test, which a matching release must
    // drop. A bare OBJ_fn_poAllocGameObject leaves the count at zero.
    static OBJ_cl_GameObject* New(OBJ_fl_Identity identity) {
        OBJ_cl_GameObject* o = OBJ_fn_poAllocGameObject();
        OBJ_fn_vChangeIdentityFlags(o, identity);
        OBJ_fn_vAddReference(o);
        return o;
    }
};

TEST_F(Release, LastReferenceDestroysAndGivesTheSlotBack) {
    OBJ_cl_GameObject* o = New(0x10800B);   // matrix, visual, sound, local environment
    // The count is now 2. The first release brings it to 1 and leaves the components alone; the
    // second reaches 0 and destroys them.
    OBJ_fn_vAddReference(o);
    OBJ_fn_vReleaseGameObject(o, 0);
    EXPECT_EQ(o->m_uwReferenceCount, 1);
    EXPECT_NE(o->m_pstVisual, nullptr);
    EXPECT_EQ(OBJ_g_stObjectTable.m_ulLiveCount, 1u);
    OBJ_fn_vReleaseGameObject(o, 0);
    // The object can still be read after its destruction because its slot belongs to the table,
    // which stays open until TearDown.
    EXPECT_EQ(o->m_ulIdentity, 0u);
    EXPECT_EQ(o->m_pstVisual, nullptr);
    EXPECT_EQ(o->m_pstExtended, nullptr);
    EXPECT_EQ(OBJ_g_stObjectTable.m_ulLiveCount, 0u);
    EXPECT_EQ(OBJ_g_stExtendedPool.m_ulLive, 0u);
    EXPECT_EQ(OBJ_fn_poAllocGameObject(), o);   // the slot is taken again
}

TEST_F(Release, ReleasingAnUnheldObjectWrapsAndKeepsIt) {
    OBJ_cl_GameObject* o = OBJ_fn_poAllocGameObject();
    OBJ_fn_vChangeIdentityFlags(o, 0x8);
    OBJ_fn_vReleaseGameObject(o, 0);
    // The 16-bit count goes from 0 to 0xFFFF instead of stopping at zero. As the result is not
    // zero, nothing is destroyed and the visual remains.
    EXPECT_EQ(o->m_uwReferenceCount, 0xFFFF);
    EXPECT_NE(o->m_pstVisual, nullptr);
    // Puts the count back by hand so that the next release reaches zero and frees the visual.
    o->m_uwReferenceCount = 1;
    OBJ_fn_vReleaseGameObject(o, 0);
}

TEST_F(Release, CopyStatusIsSourcePlusIdentityBitsPlusKept) {
    OBJ_cl_GameObject* s = New(0x3);
    s->m_uwStatus = 0x0108;
    OBJ_cl_GameObject* d = New(0);
    d->m_uwStatus = 0x8000 | 0x0001;
    OBJ_fn_vCopyGameObject(d, s);
    // 0x0108 comes from the source and 0x8000 is kept from the destination, while the
    // destination's 0x0001 is lost: 0x0108 | 0x8000 = 0x8108.
    EXPECT_EQ(d->m_uwStatus, 0x8108);
    // A visual clears 0x0008 while the identity changes; the source's bit stays.
    OBJ_cl_GameObject* s2 = New(0x8);
    s2->m_uwStatus = 0x0200;
    OBJ_cl_GameObject* d2 = New(0);
    OBJ_fn_vCopyGameObject(d2, s2);
    EXPECT_EQ(d2->m_uwStatus, 0x0200);
    for (OBJ_cl_GameObject* o : {s, d, s2, d2}) OBJ_fn_vReleaseGameObject(o, 0);
}

TEST_F(Release, CopyMakesIndependentComponents) {
    // Matrix with initial copy, visual, world box, collision object, AI,
    // sound, particles, animation, dynamics.
    OBJ_cl_GameObject* s = New(0x00821A3F | 0x200);
    MATH_st_Matrix* m = OBJ_fn_pstMatrix(s);
    m->T = {4.0f, 5.0f, 6.0f};
    s->m_ulUserWord = 77;

    COL_st_CollisionModel* model = COL_fn_pstNewCollisionModel(2);
    OBJ_fn_vSetCollisionModel(s, model);
    // A new model starts without references, so this one belongs to the source's collision object.
    // The copy must add its own.
    EXPECT_EQ(model->m_uwReferenceCount, 1);
    // Points into the model's entry array. The copy shares the model but must start with no
    // selection, which is checked below.
    s->m_pstCollisionObject->pvSelectedEntry = &model->m_ppvEntries[1];

    s->m_pstAIInstance = AI_fn_pstNewInstance(8);
    s->m_pstAIInstance->m_pucVariables[0] = 42;
    // With a track count of zero, the copy is expected to come out with OBJ_k_Sf_AINoActiveTrack
    // set.
    s->m_pstAIInstance->m_uwTrackCount = 0;

    PHY_st_DynamicsModel* dynModel = PHY_fn_poNewDynamicsModel(1);
    OBJ_fn_vSetDynamics(s, PHY_fn_poNewDynamicsObject(dynModel));

    PAR_st_SystemModel* particles = PAR_fn_pstNewSystemModel();
    PAR_fn_vSetComponentModel(s->m_pstExtended->pstParticles, particles);

    SND_tdstSoundBank* resource = SND_fn_poNewSoundBank();
    // The bank is assigned directly to the component below, so its reference is counted by hand.
    // Without it the releases at the end would not balance: the copy raises the count to 2 and
    // each object drops one.
    resource->uwReferenceCount = 1;
    s->m_pstExtended->pstSound->pstBank = resource;

    OBJ_cl_GameObject* d = New(0);
    OBJ_fn_vCopyGameObject(d, s);

    EXPECT_EQ(d->m_ulIdentity, s->m_ulIdentity);
    EXPECT_EQ(d->m_ulUserWord, 77u);
    EXPECT_NE(d->m_pvTransform, s->m_pvTransform);
    EXPECT_EQ(OBJ_fn_pstMatrix(d)->T.y, 5.0f);
    EXPECT_NE(d->m_pstVisual, s->m_pstVisual);
    // The collision model is shared with a reference of its own, not the entry.
    ASSERT_NE(d->m_pstCollisionObject, nullptr);
    EXPECT_NE(d->m_pstCollisionObject, s->m_pstCollisionObject);
    EXPECT_EQ(d->m_pstCollisionObject->pstModel, model);
    EXPECT_EQ(model->m_uwReferenceCount, 2);
    EXPECT_EQ(d->m_pstCollisionObject->pvSelectedEntry, nullptr);
    // A duplicated AI instance.
    ASSERT_NE(d->m_pstAIInstance, nullptr);
    EXPECT_NE(d->m_pstAIInstance, s->m_pstAIInstance);
    EXPECT_EQ(d->m_pstAIInstance->m_pucVariables[0], 42);
    EXPECT_NE(d->m_ucStateFlags & OBJ_k_Sf_AINoActiveTrack, 0);
    // Dynamics of the same kind for the same model.
    ASSERT_NE(d->m_pstDynamics, nullptr);
    EXPECT_NE(d->m_pstDynamics, s->m_pstDynamics);
    EXPECT_EQ(d->m_pstDynamics->m_pstModel, dynModel);
    // One reference for each of the two dynamics objects; the model itself is not duplicated.
    EXPECT_EQ(dynModel->m_uwReferenceCount, 2);
    // Particles and sound: own components, shared references.
    EXPECT_NE(d->m_pstExtended->pstParticles, s->m_pstExtended->pstParticles);
    EXPECT_EQ(d->m_pstExtended->pstParticles->m_pstModel, particles);
    EXPECT_NE(d->m_pstExtended->pstParticles->m_pstInstance, nullptr);
    EXPECT_NE(d->m_pstExtended->pstSound, s->m_pstExtended->pstSound);
    EXPECT_EQ(resource->uwReferenceCount, 2);
    EXPECT_NE(d->m_pstExtended->pstAnimation, s->m_pstExtended->pstAnimation);

    // The source goes; the copy keeps working on its own.
    OBJ_fn_vReleaseGameObject(s, 0);
    // Only the copy's references are left, so the shared model and bank outlive the source.
    EXPECT_EQ(model->m_uwReferenceCount, 1);
    EXPECT_EQ(resource->uwReferenceCount, 1);
    // Writes to the last of the eight variables after the source is gone, which would hit freed
    // memory if the copy had kept the source's block.
    d->m_pstAIInstance->m_pucVariables[7] = 1;
    OBJ_fn_pstMatrix(d)->T.x = 1.0f;
    OBJ_fn_vReleaseGameObject(d, 0);
}

TEST_F(Release, CloneKeepingTheInitialTransformHasNoInitialBlock) {
    OBJ_cl_GameObject* s = New(0x7);
    s->m_ucRuntimeFlags = OBJ_k_Rt_Active | OBJ_k_Rt_Visible | OBJ_k_Rt_Detached;
    OBJ_cl_GameObject* c = OBJ_fn_poCloneGameObject(s, 1);
    // The argument 1 drops the initial block: 0x7 without 0x4 is 0x3. The source keeps its own
    // block, and the clone made with 0 below keeps all three bits.
    EXPECT_EQ(c->m_ulIdentity, 0x3u);
    EXPECT_EQ(s->m_ulIdentity, 0x7u);
    // Of the three runtime flags set on the source, Active and Visible are not carried over to the
    // clone; Detached is.
    EXPECT_EQ(c->m_ucRuntimeFlags, OBJ_k_Rt_Detached);
    OBJ_cl_GameObject* full = OBJ_fn_poCloneGameObject(s, 0);
    EXPECT_EQ(full->m_ulIdentity, 0x7u);
    // Clones are returned without a reference. Releasing them as they are would wrap the count to
    // 0xFFFF and leave them alive, so one is added first.
    OBJ_fn_vAddReference(c);
    OBJ_fn_vAddReference(full);
    for (OBJ_cl_GameObject* o : {s, c, full}) OBJ_fn_vReleaseGameObject(o, 0);
}

TEST_F(Release, CopyShareOfShapeSetPrefersTheLinkedSet) {
    OBJ_cl_GameObject* s = New(0x800);
    PHY_st_ShapeSet* base = PHY_fn_pstNewShapeSet(3);
    OBJ_fn_vSetShapeSet(s, base);
    // Gives the object a set of its own whose m_pstLinked points back to the base set.
    OBJ_fn_vMakeShapeSetUnique(s);
    PHY_st_ShapeSet* own = s->m_pstExtended->pstShapeSet;
    EXPECT_NE(own, base);
    EXPECT_EQ(own->m_pstLinked, base);
    OBJ_cl_GameObject* d = New(0);
    OBJ_fn_vCopyGameObject(d, s);
    // The copy takes the linked base set, not the source's private one, so it does not depend on a
    // set that belongs to the source.
    EXPECT_EQ(d->m_pstExtended->pstShapeSet, base);
    // One reference is held through the source's private set and one by the copy. Releasing the
    // source drops the first and leaves 1.
    EXPECT_EQ(base->m_uwReferenceCount, 2);
    OBJ_fn_vReleaseGameObject(s, 0);
    EXPECT_EQ(base->m_uwReferenceCount, 1);
    OBJ_fn_vReleaseGameObject(d, 0);
}

TEST_F(Release, LinkedObjectsHoldAndDropReferences) {
    OBJ_cl_GameObject* a = New(0x1);
    OBJ_cl_GameObject* b = New(0x1);
    OBJ_cl_GameObject* group = New(0x02000000);
    // The struct already has room for one entry, so two entries need only one pointer more.
    auto* linked = static_cast<OBJ_st_LinkedObjects*>(MEM_fn_pvAlloc(sizeof(OBJ_st_LinkedObjects) + sizeof(void*)));
    std::memset(linked, 0, sizeof(OBJ_st_LinkedObjects) + sizeof(void*));
    linked->uwObjectCount = 2;
    linked->apvEntries[0] = a;
    linked->apvEntries[1] = b;
    // The entries are filled in directly, so the group's references are taken by hand. Each member
    // now has two: the test's and the group's.
    OBJ_fn_vAddReference(a);
    OBJ_fn_vAddReference(b);
    group->m_pstExtended->pstLinkedObjects = linked;

    OBJ_cl_GameObject* copy = New(0);
    OBJ_fn_vCopyGameObject(copy, group);
    EXPECT_NE(copy->m_pstExtended->pstLinkedObjects, linked);
    // The copy has its own list and takes its own reference on each member: test, group and copy
    // make 3. Releasing both groups brings each member back to the test's 1.
    EXPECT_EQ(a->m_uwReferenceCount, 3);
    OBJ_fn_vReleaseGameObject(group, 0);
    OBJ_fn_vReleaseGameObject(copy, 0);
    EXPECT_EQ(a->m_uwReferenceCount, 1);
    EXPECT_EQ(b->m_uwReferenceCount, 1);
    OBJ_fn_vReleaseGameObject(a, 0);
    OBJ_fn_vReleaseGameObject(b, 0);
    EXPECT_EQ(OBJ_g_stObjectTable.m_ulLiveCount, 0u);
}

TEST_F(Release, ResetRestoresTheInitialState) {
    struct Case {
        OBJ_fl_Status before;
        OBJ_fl_Status after;
    };
    // In the first case 0x0040 comes on beside 0x0080 and 0x0020. In the second, without 0x0080,
    // both 0x0040 and 0x0020 go, along with 0x2000. In the third 0x2000 goes and the unrelated
    // 0x0002 stays.
    for (const Case& c : {Case{0x00A0, 0x00E0}, Case{0x2060, 0x0000}, Case{0x2002, 0x0002}}) {
        OBJ_cl_GameObject* o = New(0x0000100F);   // matrix, initial matrix, visual, AI
        o->m_uwStatus = c.before;
        // The initial and live positions differ, so the later check can tell a restored matrix
        // from one left alone.
        OBJ_fn_pstInitialMatrix(o)->T = {1.0f, 1.0f, 1.0f};
        OBJ_fn_pstMatrix(o)->T = {9.0f, 9.0f, 9.0f};
        o->m_pstAIInstance = AI_fn_pstNewInstance(4);
        o->m_pstAIInstance->m_pucInitialValues[2] = 5;
        o->m_pstAIInstance->m_uwTrackCount = 3;
        o->m_ucStateFlags = OBJ_k_Sf_RunsWhileFrozen | OBJ_k_Sf_AINoActiveTrack;
        OBJ_fn_vResetGameObject(o, 0);
        // OBJ_k_St_AIDriven is not part of the table's values; the object has AI, and the bit is
        // expected on top in each case.
        EXPECT_EQ(o->m_uwStatus, c.after | OBJ_k_St_AIDriven) << std::hex << c.before;
        EXPECT_EQ(OBJ_fn_pstMatrix(o)->T.x, 1.0f);
        // The variables are reloaded from the initial values, where byte 2 was set to 5, and the
        // second track count is reloaded from the first.
        EXPECT_EQ(o->m_pstAIInstance->m_pucVariables[2], 5);
        EXPECT_EQ(o->m_pstAIInstance->m_uwTrackCount2, 3);
        // Both state flags set above are cleared. The no-active-track flag must not survive here,
        // since the instance has three tracks.
        EXPECT_EQ(o->m_ucStateFlags, 0);
        OBJ_fn_vReleaseGameObject(o, 0);
    }
}

TEST_F(Release, ResetDropsAnEmptySequenceListAndClearsSpawnerFlag) {
    OBJ_cl_GameObject* o = New(0x80002000);
    o->m_pstExtended->ucSpawner = 0x85;
    o->m_ucRuntimeFlags = OBJ_k_Rt_SequencePlayed;
    OBJ_fn_vResetGameObject(o, 0);
    // No sequence was ever added, so the reset removes the list component and its identity bit
    // instead of keeping an empty list.
    EXPECT_EQ(o->m_ulIdentity & OBJ_k_Id_SequenceList, 0u);
    // Only the top bit is cleared: 0x85 becomes 0x05, and the lower bits keep their setting.
    EXPECT_EQ(o->m_pstExtended->ucSpawner, 0x05);
    EXPECT_EQ(o->m_ucRuntimeFlags, 0);
    OBJ_fn_vReleaseGameObject(o, 0);
}

// A group object with one linked member; the caller owns the references.
OBJ_cl_GameObject* Group(OBJ_fl_Identity identity, OBJ_cl_GameObject* member) {
    OBJ_cl_GameObject* g = OBJ_fn_poAllocGameObject();
    OBJ_fn_vChangeIdentityFlags(g, identity | OBJ_k_Id_LinkedObjects);
    OBJ_fn_vAddReference(g);
    auto* linked = static_cast<OBJ_st_LinkedObjects*>(MEM_fn_pvAlloc(sizeof(OBJ_st_LinkedObjects)));
    std::memset(linked, 0, sizeof(OBJ_st_LinkedObjects));
    linked->uwObjectCount = 1;
    linked->apvEntries[0] = member;
    // The group's own reference on the member, in addition to the one the caller already holds.
    // The caller still has to release the member after the group.
    OBJ_fn_vAddReference(member);
    g->m_pstExtended->pstLinkedObjects = linked;
    return g;
}

TEST_F(Release, RebasingOnAMatrixTemplateKeepsAsPlaceAndRotation) {
    OBJ_cl_GameObject* b0 = New(0x1);
    *OBJ_fn_pstPositionVector(b0) = {0.0f, 1.0f, 0.0f};
    OBJ_cl_GameObject* b = Group(0x3, b0);
    // Turning the template group about z gives it a rotation that the rebased group lacks, so the
    // member of the latter has to be turned to make up for the change.
    MATH_fn_vRotateMatrixZ(OBJ_fn_pstMatrix(b), 0.5f);

    OBJ_cl_GameObject* a0 = New(0x1);
    OBJ_cl_GameObject* a = Group(0x5, a0);   // position only, initial kept
    *OBJ_fn_pstPositionVector(a) = {10.0f, 0.0f, 0.0f};

    OBJ_fn_vRebaseGroup(a, b);
    // The group started with a position only. Rebasing on a template that has a matrix gives it
    // one too, with its own place and an identity rotation, in both the live and the initial
    // block.
    ASSERT_NE(a->m_ulIdentity & OBJ_k_Id_Matrix, 0u);
    MATH_st_Matrix expected = MATH_g_stIdentityMatrix;
    expected.T = {10.0f, 0.0f, 0.0f};
    EXPECT_TRUE(MATH_fn_bEqualMatrix(OBJ_fn_pstMatrix(a), &expected));
    EXPECT_TRUE(MATH_fn_bEqualMatrix(OBJ_fn_pstInitialMatrix(a), &expected));
    // The member keeps its distance from the group, turned by the change.
    const MATH_st_Vector* p = OBJ_fn_pstPositionVector(a0);
    // The template's member lies at (0, 1, 0), one unit from its group. Turned by 0.5 radians that
    // is about 0.48 sideways and 0.88 along y, whose squares add up to 1. The absolute value below
    // accepts a turn in either direction.
    EXPECT_NEAR((p->x - 10.0f) * (p->x - 10.0f) + p->y * p->y, 1.0f, 1e-5f);
    EXPECT_FLOAT_EQ(p->z, 0.0f);
    EXPECT_GT(std::fabs(p->x - 10.0f), 0.1f);

    // A template with another number of members is refused.
    OBJ_cl_GameObject* lone = New(0x1);
    // The capture has to be in place before the call to catch its error. The lone object has no
    // linked members and the template has one, so the rebase is refused.
    kit::DbgCapture capture;
    OBJ_fn_vRebaseGroup(lone, b);
    EXPECT_TRUE(capture.contains(DBG_k_Error, "another number of linked objects"));
    for (OBJ_cl_GameObject* o : {a, b, a0, b0, lone}) OBJ_fn_vReleaseGameObject(o, 0);
    EXPECT_EQ(OBJ_g_stObjectTable.m_ulLiveCount, 0u);
}

TEST_F(Release, GroupAIStateFollowsTheTemplateMembers) {
    OBJ_cl_GameObject* s0 = New(0x1000);
    s0->m_pstAIInstance = AI_fn_pstNewInstance(4);
    s0->m_pstAIInstance->m_pucVariables[1] = 9;
    // The template's member has tracks, so copying its state must also clear the no-active-track
    // flag that the other member starts with.
    s0->m_pstAIInstance->m_uwTrackCount2 = 2;
    OBJ_cl_GameObject* d0 = New(0x1000);
    d0->m_pstAIInstance = AI_fn_pstNewInstance(4);
    d0->m_ucStateFlags = OBJ_k_Sf_AINoActiveTrack;
    // The groups have no AI of their own; the state passes between the members that stand at the
    // same index in each group.
    OBJ_cl_GameObject* s = Group(0x1, s0);
    OBJ_cl_GameObject* d = Group(0x1, d0);
    OBJ_fn_vCopyGroupAIState(d, s);
    EXPECT_EQ(d0->m_pstAIInstance->m_pucVariables[1], 9);
    EXPECT_EQ(d0->m_ucStateFlags & OBJ_k_Sf_AINoActiveTrack, 0);
    for (OBJ_cl_GameObject* o : {s, d, s0, d0}) OBJ_fn_vReleaseGameObject(o, 0);
}

}  // namespace
