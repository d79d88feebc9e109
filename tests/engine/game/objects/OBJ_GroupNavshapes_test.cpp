// Groups of linked objects and their navshapes: a duplicated group owns
// navshapes of its own, a release with the navshape flag frees only the
// group's own, and the network state of one group is copied into another.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/memory/MEM_Testing.h"
#include "engine/simulation/navigation/NAV.h"
#include "engine/simulation/navigation/NAV_Building.h"
#include "engine/game/objects/detail/OBJ_GameObject.h"

namespace {

// Builds small groups of linked objects by hand and follows who owns what when they are
// duplicated, copied, released or reset. New makes an object, Navshape makes a navshape whose
// elements stand on given objects, and Group joins both in one entry block hung on a group object.
// Once the group holds its members, a test drops its own references to them and passes the group
// to Keep. TearDown then releases what was kept, so a reference left over shows in the live count
// or the heap check.
class GroupNavshapes : public ::testing::Test {
protected:
    void SetUp() override {
        OBJ_fn_vInitObjectTable();
        OBJ_fn_vInitExtendedPool();
    }
    // The order matters: the kept objects go first, the live count is read while the table is
    // still open, and the heap is checked last, after the pool and the table have closed.
    void TearDown() override {
        for (OBJ_cl_GameObject* o : m_objects) OBJ_fn_vReleaseGameObject(o, 1);
        EXPECT_EQ(OBJ_g_stObjectTable.m_ulLiveCount, 0u);
        OBJ_fn_vCloseExtendedPool();
        OBJ_fn_vCloseObjectTable();
        char message[256];
        EXPECT_TRUE(MEM_fn_bCheckHeap(message, sizeof(message))) << message;
    }
    // The caller gets the object with one reference and must give it up, either by a release in
    // the test or through Keep.
    OBJ_cl_GameObject* New(OBJ_fl_Identity identity, uint8_t kind = 0) {
        OBJ_cl_GameObject* o = OBJ_fn_poAllocGameObject();
        o->m_ucKind = kind;
        OBJ_fn_vChangeIdentityFlags(o, identity);
        OBJ_fn_vAddReference(o);
        return o;
    }
    // A navshape owning a network, one element per anchor, each with its state.
    static NAV_st_Navshape* Navshape(std::initializer_list<OBJ_cl_GameObject*> anchors, uint16_t tag) {
        NAV_st_Navshape* n = NAV_fn_poNewNavshape();
        n->m_uwFlags = NAV_k_NavshapeOwnsNetwork;
        n->m_uwTag = n->m_uwLoadedTag = tag;
        NAV_st_Network* network = NAV_fn_pstNewNetwork();
        network->m_uwValue = 0x42;
        n->m_pvNetworkOrNavshape = network;
        // States count up from 1 in anchor order and values are 100 times the state, so the second
        // anchor gets state 2 and value 200. The current and loaded fields start equal.
        uint16_t state = 1;
        for (OBJ_cl_GameObject* a : anchors) {
            const NAV_st_Element e{a, state, state, 100u * state, 100u * state};
            BAS_fn_ulPushValue(&n->m_stElements, &e);
            ++state;
        }
        return n;
    }
    // A group object holding the members (a reference each) and the navshapes.
    OBJ_cl_GameObject* Group(std::initializer_list<OBJ_cl_GameObject*> members,
                             std::initializer_list<NAV_st_Navshape*> navshapes) {
        const uint32_t entries = uint32_t(members.size() + navshapes.size());
        // The block ends in a variable array of pointers, so its size is the offset of that array
        // plus one pointer per entry: two members and one navshape need three.
        const uint32_t size = uint32_t(offsetof(OBJ_st_LinkedObjects, apvEntries) + entries * sizeof(void*));
        auto* linked = static_cast<OBJ_st_LinkedObjects*>(MEM_fn_pvAlloc(size));
        std::memset(linked, 0, size);
        linked->uwObjectCount = uint16_t(members.size());
        linked->ucNavshapeCount = uint8_t(navshapes.size());
        uint32_t i = 0;
        for (OBJ_cl_GameObject* m : members) {
            OBJ_fn_vAddReference(m);
            linked->apvEntries[i++] = m;
        }
        for (NAV_st_Navshape* n : navshapes) linked->apvEntries[i++] = n;
        // The linked-objects bit has to be set when the object is made, because the next line
        // writes through its extended record.
        OBJ_cl_GameObject* g = New(OBJ_k_Id_LinkedObjects | 0x1);
        g->m_pstExtended->pstLinkedObjects = linked;
        return g;
    }
    static OBJ_st_LinkedObjects* Linked(OBJ_cl_GameObject* g) { return g->m_pstExtended->pstLinkedObjects; }
    // Navshapes lie behind the members in the same array, so with two members navshape 0 is entry
    // 2.
    static NAV_st_Navshape* NavshapeOf(OBJ_cl_GameObject* g, uint32_t j) {
        return static_cast<NAV_st_Navshape*>(Linked(g)->apvEntries[Linked(g)->uwObjectCount + j]);
    }
    static OBJ_cl_GameObject* MemberOf(OBJ_cl_GameObject* g, uint32_t i) {
        return static_cast<OBJ_cl_GameObject*>(Linked(g)->apvEntries[i]);
    }
    // Objects the fixture releases last (with the navshape flag).
    void Keep(OBJ_cl_GameObject* o) { m_objects.push_back(o); }
    std::vector<OBJ_cl_GameObject*> m_objects;
};

TEST_F(GroupNavshapes, ADuplicateOwnsNavshapesOfItsOwn) {
    OBJ_cl_GameObject* a = New(0x1, OBJ_k_Kind_NetworkElement);
    OBJ_cl_GameObject* b = New(0x1, OBJ_k_Kind_NetworkElement);
    NAV_st_Navshape* shape = Navshape({a, b}, 7);
    OBJ_cl_GameObject* source = Group({a, b}, {shape});
    Keep(source);
    // With the references from New gone, the group holds the only ones, and its release in
    // TearDown frees the members.
    OBJ_fn_vReleaseGameObject(a, 0);
    OBJ_fn_vReleaseGameObject(b, 0);

    OBJ_st_LinkedObjects* dup = OBJ_fn_pstDuplicateLinkedObjects(Linked(source), nullptr, 0);
    ASSERT_EQ(dup->uwObjectCount, 2);
    ASSERT_EQ(dup->ucNavshapeCount, 1);
    auto* copy = static_cast<NAV_st_Navshape*>(dup->apvEntries[2]);
    ASSERT_NE(copy, shape);
    EXPECT_EQ(copy->m_uwReferenceCount, 1);
    EXPECT_EQ(copy->m_uwTag, 7);
    // The copy's elements stand on the new members, with the same states.
    ASSERT_EQ(copy->m_stElements.m_ulCount, 2u);
    for (uint32_t i = 0; i < 2; ++i) {
        const NAV_st_Element* e = BAS_fn_pGetElement(&copy->m_stElements, i);
        EXPECT_EQ(e->poAnchor, dup->apvEntries[i]);
        EXPECT_NE(e->poAnchor, BAS_fn_pGetElement(&shape->m_stElements, i)->poAnchor);
        EXPECT_EQ(e->uwState, i + 1);
    }
    // Its network is its own, with the source's value.
    NAV_st_Network* network = NAV_fn_pstGetNavshapeNetwork(copy);
    ASSERT_NE(network, nullptr);
    EXPECT_NE(network, NAV_fn_pstGetNavshapeNetwork(shape));
    EXPECT_EQ(network->m_uwValue, 0x42);

    // Releasing the duplicate's owner with the navshape flag frees only its
    // own navshape and members; the source's stay whole (the sanitizers
    // watch every later read of them).
    OBJ_cl_GameObject* owner = New(OBJ_k_Id_LinkedObjects | 0x1);
    owner->m_pstExtended->pstLinkedObjects = dup;
    OBJ_fn_vReleaseGameObject(owner, 1);
    EXPECT_EQ(shape->m_uwReferenceCount, 1);
    EXPECT_EQ(BAS_fn_pGetElement(&shape->m_stElements, 1)->poAnchor, MemberOf(source, 1));
    EXPECT_EQ(MemberOf(source, 0)->m_uwReferenceCount, 1);
    EXPECT_EQ(OBJ_g_stObjectTable.m_ulLiveCount, 3u);   // source and its two members
}

TEST_F(GroupNavshapes, ACopyOfAGroupSharesTheNavshapes) {
    OBJ_cl_GameObject* a = New(0x1);
    NAV_st_Navshape* shape = Navshape({a}, 1);
    OBJ_cl_GameObject* source = Group({a}, {shape});
    OBJ_fn_vReleaseGameObject(a, 0);
    // Made without identity bits: the linked-objects part it has afterwards comes from the copy
    // alone.
    OBJ_cl_GameObject* copy = New(0);
    OBJ_fn_vCopyGameObject(copy, source);
    EXPECT_EQ(NavshapeOf(copy, 0), shape);
    EXPECT_EQ(MemberOf(copy, 0), MemberOf(source, 0));
    // One reference from each group, since the copy shares the member instead of making a new one.
    EXPECT_EQ(MemberOf(source, 0)->m_uwReferenceCount, 2);
    // The copy lets go without the navshape flag; the source then frees it.
    OBJ_fn_vReleaseGameObject(copy, 0);
    EXPECT_EQ(shape->m_uwReferenceCount, 1);
    Keep(source);
}

// The elements stand on a, stranger and b, but only a and b are members. The copy stops at the
// stranger, so one element is left, and b's is missing although b has a counterpart in the
// duplicate.
TEST_F(GroupNavshapes, AnAnchorOutsideTheGroupEndsTheNavshapeCopy) {
    OBJ_cl_GameObject* a = New(0x1);
    OBJ_cl_GameObject* stranger = New(0x1);
    OBJ_cl_GameObject* b = New(0x1);
    NAV_st_Navshape* shape = Navshape({a, stranger, b}, 1);
    OBJ_cl_GameObject* source = Group({a, b}, {shape});
    Keep(source);
    // No group holds a reference to the stranger, so the fixture has to release it.
    Keep(stranger);
    OBJ_fn_vReleaseGameObject(a, 0);
    OBJ_fn_vReleaseGameObject(b, 0);
    OBJ_cl_GameObject* owner = New(OBJ_k_Id_LinkedObjects | 0x1);
    owner->m_pstExtended->pstLinkedObjects = OBJ_fn_pstDuplicateLinkedObjects(Linked(source), owner, 0);
    Keep(owner);
    EXPECT_EQ(NavshapeOf(owner, 0)->m_stElements.m_ulCount, 1u);
}

TEST_F(GroupNavshapes, NetworkStateFollowsTheSourceGroup) {
    OBJ_cl_GameObject* a = New(0x1, OBJ_k_Kind_NetworkElement);
    OBJ_cl_GameObject* plain = New(0x1);
    OBJ_cl_GameObject* c = New(0x1, OBJ_k_Kind_NetworkElement);
    OBJ_cl_GameObject* plainCopy = New(0x1);
    NAV_st_Navshape* from = Navshape({a, plain}, 9);
    NAV_st_Navshape* to = Navshape({c, plainCopy}, 2);
    // Both destination states are set to values the source does not have. If the plain member's
    // element were copied too, its 55 would turn into the source's 2.
    BAS_fn_pGetElement(&to->m_stElements, 0)->uwState = 0;
    BAS_fn_pGetElement(&to->m_stElements, 1)->uwState = 55;
    OBJ_cl_GameObject* source = Group({a, plain}, {from});
    OBJ_cl_GameObject* destination = Group({c, plainCopy}, {to});
    for (OBJ_cl_GameObject* o : {a, plain, c, plainCopy}) OBJ_fn_vReleaseGameObject(o, 0);
    Keep(source);
    Keep(destination);

    // Only the current state and value change; the source's loaded ones stay at 1 and 100. Finding
    // 0x31 and 0xBEEF in the destination's loaded fields therefore shows that they are filled from
    // the source's current ones.
    BAS_fn_pGetElement(&from->m_stElements, 0)->uwState = 0x31;
    BAS_fn_pGetElement(&from->m_stElements, 0)->ulValue = 0xBEEF;
    OBJ_fn_vCopyGroupNetworkState(destination, source);
    const NAV_st_Element* e = BAS_fn_pGetElement(&to->m_stElements, 0);
    EXPECT_EQ(e->uwState, 0x31);
    EXPECT_EQ(e->uwLoadedState, 0x31);
    EXPECT_EQ(e->ulValue, 0xBEEFu);
    EXPECT_EQ(e->ulLoadedValue, 0xBEEFu);
    // A member that stands for no network element keeps its element's state.
    EXPECT_EQ(BAS_fn_pGetElement(&to->m_stElements, 1)->uwState, 55);
    EXPECT_EQ(to->m_uwTag, 9);
    EXPECT_EQ(to->m_uwLoadedTag, 9);
}

TEST_F(GroupNavshapes, AResetClearsTheWaysOfTheElementsNetwork) {
    OBJ_cl_GameObject* o = New(0x1, OBJ_k_Kind_NetworkElement);
    Keep(o);
    NAV_st_Navshape* shape = Navshape({o}, 1);
    NAV_st_Network* network = NAV_fn_pstGetNavshapeNetwork(shape);
    network->m_ulTracking = 3;
    network->m_ulRebuildQueued = 1;
    // Set by hand without taking a reference, so the test keeps ownership of the navshape.
    o->m_pstExtended->pstNetworkElement = shape;

    // The network pointer stays in the navshape while the flag is off, so this shows that the
    // reset goes by the flag and not by the pointer being set.
    shape->m_uwFlags &= static_cast<uint16_t>(~NAV_k_NavshapeOwnsNetwork);
    OBJ_fn_vResetGameObject(o, 0);   // the element is no network: nothing
    EXPECT_EQ(network->m_ulTracking, 3u);
    shape->m_uwFlags |= NAV_k_NavshapeOwnsNetwork;
    OBJ_fn_vResetGameObject(o, 0);
    EXPECT_EQ(network->m_ulTracking, 0u);
    EXPECT_EQ(network->m_ulRebuildQueued, 0u);
    // The reset clears the tracking and the queued rebuild but leaves the network's value alone.
    EXPECT_EQ(network->m_uwValue, 0x42);

    // Detached first, because the object lives on until TearDown and would otherwise point at a
    // navshape already released.
    o->m_pstExtended->pstNetworkElement = nullptr;
    NAV_fn_vReleaseNavshape(shape);
}

}  // namespace
