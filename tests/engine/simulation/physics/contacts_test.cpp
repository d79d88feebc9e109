// The contact report: contact entries for collecting objects, against the
// world and each other, the 128-entry cap, touch states and the material map.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/foundation/base/BAS.h"
#include "engine/foundation/records/object/OBJ_Records.h"
#include "engine/simulation/physics/detail/PHY_Actor.h"
#include "engine/simulation/physics/detail/PHY_ContactReport.h"
#include "engine/simulation/physics/detail/PHY_DynamicsObject.h"
#include "tests/engine/simulation/physics/PhysicsKit.h"

namespace {

// A game object with a rigid dynamics record, a contact-state record and
// one body actor.
struct contacttest_Object {
    contacttest_Object() {
        object.m_ulIdentity = OBJ_k_Id_Dynamics | OBJ_k_Id_Extended | OBJ_k_Id_CollisionInfo;
        object.m_pstDynamics = &dynamics;
        object.m_pstExtended = &extended;
        extended.pstCollisionInfo = &state;
    }
    ~contacttest_Object() { PHY_fn_vFreeContactArray(&dynamics.m_stState.m_stReports); }
    void Collect() {
        dynamics.m_stState.m_stReports.m_ucFlag = PHY_k_CollectContacts;
        dynamics.m_stState.m_stReports.m_pstFirst = PHY_fn_pNewContactArray();
    }
    // Makes the actor this object's body `bodyId`, its first shape shape `shapeId`.
    void Own(NxActor* a, uint8_t bodyId, uint8_t shapeId) {
        PHY_st_ActorRecord* r = PHY_fn_pWrapActor(a);
        ASSERT_NE(r, nullptr);
        r->m_poOwner = &object;
        r->m_ucIndex = bodyId;
        instance.m_poShape = a->getShapes()[0];
        instance.m_ucShapeIndex = shapeId;
        instance.m_poObject = &object;
        instance.m_poShape->userData = &instance;
    }
    BAS_st_ArrayBase* Entries() const { return dynamics.m_stState.m_stReports.m_pstFirst; }
    const PHY_st_ContactEntry* Entry(uint32_t i) const {
        return static_cast<const PHY_st_ContactEntry*>(Entries()->m_pvData) + i;
    }
    PHY_st_DynamicsObject dynamics{};
    OBJ_st_Extended extended{};
    OBJ_st_CollisionInfo state{};
    OBJ_cl_GameObject object{};
    PHY_st_ShapeInstance instance{};
};

class ContactReport : public physkit::SceneTest {
protected:
    // Delivers one injected pair through a scene step.
    void Deliver(NxActor* a, NxActor* b, NxU32 events, const std::vector<NxU32>& stream) {
        physx_testing::InjectContactPair(Scene(), a, b, events, stream);
        PHY_fn_vSimulate(1.0f / 60.0f);
        PHY_fn_vFetchAfterAiTask();
    }
    static std::vector<NxU32> Points(NxShape* s0, NxShape* s1, int count, NxU32 flags = 0) {
        physx_testing::ContactStreamBuilder b;
        b.BeginPair(s0, s1, flags);
        b.BeginPatch(NxVec3(0, 0, 1));
        for (int i = 0; i < count; ++i) b.AddPoint(NxVec3(float(i), 0, 0), -0.01f * float(i), 5.0f, 1, 2);
        return b.Finish();
    }
    // A static actor with an engine record but no game object.
    NxActor* World() {
        NxBoxShapeDesc box;
        box.dimensions = NxVec3(10, 10, 0.5f);
        NxActor* a = Static(box, NxVec3(0, 0, -0.5f));
        PHY_fn_pWrapActor(a);
        return a;
    }
};

TEST_F(ContactReport, AgainstTheWorldEachPointGivesAnEntryWithAnEmptyWorldSide) {
    contacttest_Object crate;
    crate.Collect();
    NxActor* body = Body(NxVec3(0, 0, 0.5f));
    crate.Own(body, 2, 4);
    body->setLinearVelocity(NxVec3(1, 0, 0));
    NxActor* world = World();
    // The optional force and feature entries are skipped, whatever the flags.
    for (NxU32 flags : {0u, NxU32(NX_SF_POINT_CONTACT_FORCE | NX_SF_FEATURE_INDICES)}) {
        crate.Entries()->m_ulCount = 0;
        Deliver(body, world, NX_NOTIFY_ON_START_TOUCH, Points(body->getShapes()[0], world->getShapes()[0], 2, flags));
        ASSERT_EQ(crate.Entries()->m_ulCount, 2u) << flags;
        const PHY_st_ContactEntry* e = crate.Entry(1);
        EXPECT_EQ(e->m_stPoint.x, 1.0f);
        EXPECT_EQ(e->m_stNormal.z, 1.0f);
        EXPECT_FLOAT_EQ(e->m_fSeparation, -0.01f);
        EXPECT_EQ(e->m_aucShapeId[0], 4);
        EXPECT_EQ(e->m_aucBodyId[0], 2);
        EXPECT_EQ(e->m_apoObject[0], &crate.object);
        EXPECT_EQ(e->m_apoObject[1], nullptr);
        EXPECT_EQ(e->m_aucShapeId[1], 255);
        EXPECT_EQ(e->m_aucBodyId[1], 255);
        EXPECT_EQ(e->m_astVelocity[1].x, 0.0f);
        EXPECT_EQ(e->m_astVelocity[1].z, 0.0f);
        EXPECT_EQ(e->m_awMaterial0[0], -1) << "the default material was made by no world material";
        EXPECT_EQ(e->m_awMaterial0[7], -1);
    }
}

TEST_F(ContactReport, TwoCollectorsGetTheSameEntryAndAFullCollectorStopsAt128) {
    contacttest_Object a, b;
    a.Collect();
    b.Collect();
    NxActor* ba = Body(NxVec3(0, 0, 0.5f));
    NxActor* bb = Body(NxVec3(0, 0, 1.5f));
    a.Own(ba, 0, 1);
    b.Own(bb, 3, 5);
    Deliver(ba, bb, NX_NOTIFY_ON_TOUCH, Points(ba->getShapes()[0], bb->getShapes()[0], 1));
    ASSERT_EQ(a.Entries()->m_ulCount, 1u);
    ASSERT_EQ(b.Entries()->m_ulCount, 1u);
    EXPECT_EQ(std::memcmp(a.Entry(0), b.Entry(0), sizeof(PHY_st_ContactEntry)), 0) << "same entry, same side order";
    EXPECT_EQ(a.Entry(0)->m_apoObject[1], &b.object);
    EXPECT_EQ(a.Entry(0)->m_aucBodyId[1], 3);

    // 127 entries and three points: one more, the others dropped.
    PHY_fn_vGrowContactArray(a.Entries(), 127);
    BAS_fn_vSetCountRaw(a.Entries(), sizeof(PHY_st_ContactEntry), 127);
    b.Entries()->m_ulCount = 0;
    Deliver(ba, bb, NX_NOTIFY_ON_TOUCH, Points(ba->getShapes()[0], bb->getShapes()[0], 3));
    EXPECT_EQ(a.Entries()->m_ulCount, PHY_k_ContactEntriesMax);
    EXPECT_EQ(a.Entry(127)->m_stPoint.x, 0.0f) << "the first point is the one kept";
    EXPECT_EQ(b.Entries()->m_ulCount, 3u);
}

TEST_F(ContactReport, TouchStatesFollowTheEventsButNeverAnObjectsOwnBodies) {
    contacttest_Object a, b, c;
    a.Collect();
    NxActor* ba = Body(NxVec3(0, 0, 0.5f));
    NxActor* bb = Body(NxVec3(0, 0, 1.5f));
    NxActor* bc = Body(NxVec3(0, 0, 2.5f));
    a.Own(ba, 0, 0);
    b.Own(bb, 0, 0);
    c.Own(bc, 0, 0);
    const auto touch = [&](NxActor* other, NxU32 events) { Deliver(ba, other, events, Points(ba->getShapes()[0], other->getShapes()[0], 1)); };
    struct Step {
        NxActor* other;
        NxU32 events;
        uint8_t touching;
        const OBJ_cl_GameObject* partner;
    };
    const Step steps[] = {
        {bb, NX_NOTIFY_ON_START_TOUCH, 1, &b.object},
        {bb, NX_NOTIFY_ON_END_TOUCH, 0, nullptr},
        {bb, NX_NOTIFY_ON_TOUCH, 1, &b.object},
        // An end for another partner than the recorded one records it.
        {bc, NX_NOTIFY_ON_END_TOUCH, 1, &c.object},
    };
    for (const Step& s : steps) {
        touch(s.other, s.events);
        EXPECT_EQ(a.state.aucState[2], s.touching) << s.events;
        EXPECT_EQ(a.state.pvLink, s.partner) << s.events;
    }
    EXPECT_EQ(c.state.pvLink, &a.object) << "both sides are kept";

    // Two bodies of one object: its touch state stays, and the entry comes
    // once for each side, both sides being its own.
    NxActor* second = Body(NxVec3(3, 0, 0.5f));
    PHY_st_ActorRecord* r = PHY_fn_pWrapActor(second);
    r->m_poOwner = &a.object;
    const uint32_t before = a.Entries()->m_ulCount;
    Deliver(ba, second, NX_NOTIFY_ON_END_TOUCH, Points(ba->getShapes()[0], second->getShapes()[0], 1));
    EXPECT_EQ(a.state.aucState[2], 1);
    EXPECT_EQ(a.state.pvLink, &c.object);
    EXPECT_EQ(a.Entries()->m_ulCount, before + 2);

    // Without a collector on either side nothing changes at all.
    b.state = {};
    Deliver(bb, bc, NX_NOTIFY_ON_START_TOUCH, Points(bb->getShapes()[0], bc->getShapes()[0], 1));
    EXPECT_EQ(b.state.pvLink, nullptr);
}

TEST_F(ContactReport, MaterialMapAndShapesOutsideTheirActor) {
    PHY_fn_vSetContactMaterial(3, 12);
    EXPECT_EQ(PHY_fn_wContactMaterial(3), 12);
    for (uint32_t index : {256u, 300u, 65535u}) {
        PHY_fn_vSetContactMaterial(index, 7);
        EXPECT_EQ(PHY_fn_wContactMaterial(index), -1) << index;
    }
    // A pair whose shape is not its actor's ends the call: no entry.
    contacttest_Object a;
    a.Collect();
    NxActor* ba = Body(NxVec3(0, 0, 0.5f));
    NxActor* bb = Body(NxVec3(0, 0, 1.5f));
    a.Own(ba, 0, 0);
    PHY_fn_pWrapActor(bb);
    Deliver(ba, bb, NX_NOTIFY_ON_TOUCH, Points(bb->getShapes()[0], ba->getShapes()[0], 2));
    EXPECT_EQ(a.Entries()->m_ulCount, 0u);
    // Actors without engine records are ignored.
    NxActor* bare = Body(NxVec3(5, 0, 0.5f));
    Deliver(ba, bare, NX_NOTIFY_ON_TOUCH, Points(ba->getShapes()[0], bare->getShapes()[0], 2));
    EXPECT_EQ(a.Entries()->m_ulCount, 0u);
}

}  // namespace
