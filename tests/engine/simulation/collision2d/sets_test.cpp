// Disks, sets, walls built from network elements, the edit brackets, edge
// links between sets, the refusals of bad slots and values, and relocation.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/base/BAS_Threads.h"
#include "engine/simulation/collision2d/detail/COL_Disk2D.h"
#include "engine/simulation/collision2d/detail/COL_EdgeLink.h"
#include "engine/simulation/collision2d/detail/COL_Module.h"
#include "engine/simulation/collision2d/detail/COL_Set2D.h"
#include "engine/simulation/collision2d/detail/COL_Shape2D.h"
#include "engine/simulation/collision2d/detail/COL_Step2D.h"
#include "tests/engine/simulation/collision2d/Col2dKit.h"
#include "tests/kit/CompactionKit.h"
#include "tests/kit/Kit.h"

namespace {

// ---- Network elements as the walls see them ----
struct setstest_Element;
// One edge shared by two elements. Corners point at it, and the last service below turns it into
// the element on the far side.
struct setstest_Neighbour {
    setstest_Element* a;
    setstest_Element* b;
};
// A corner carries its own flags and, if its edge is shared, a neighbour. A null neighbour means
// that nothing lies across the edge.
struct setstest_Node {
    MATH_st_Vector at;
    uint16_t flags;
    setstest_Neighbour* neighbour;
};
struct setstest_Element {
    uint16_t status = COL_k_ElementOutline;
    std::vector<setstest_Node> nodes;
    std::vector<setstest_Element*> members;
    // The address itself serves as the opaque key and setstest_E casts it back, so an element must
    // not move while its walls are in a set.
    NAV_st_Navshape* key() { return reinterpret_cast<NAV_st_Navshape*>(this); }
};
const setstest_Element* setstest_E(const NAV_st_Navshape* n) { return reinterpret_cast<const setstest_Element*>(n); }

// The entries are positional, so their order has to follow the fields of COL_st_NavshapeServices.
// The lambdas capture nothing, which lets them convert to plain function pointers.
const COL_st_NavshapeServices setstest_kServices = {
    [](const NAV_st_Navshape* e) { return setstest_E(e)->status; },
    [](const NAV_st_Navshape* e) { return static_cast<uint32_t>(setstest_E(e)->members.size()); },
    [](const NAV_st_Navshape* e, uint32_t i) { return setstest_E(e)->members[i]->key(); },
    [](const NAV_st_Navshape* e) { return static_cast<uint32_t>(setstest_E(e)->nodes.size()); },
    [](const NAV_st_Navshape* e, uint32_t i) { return setstest_E(e)->nodes[i].flags; },
    [](const NAV_st_Navshape* e, uint32_t i) { return setstest_E(e)->nodes[i].at; },
    [](const NAV_st_Navshape* e, uint32_t i) -> void* { return setstest_E(e)->nodes[i].neighbour; },
    [](const void* n, const NAV_st_Navshape* e) -> NAV_st_Navshape* {
        const auto* nb = static_cast<const setstest_Neighbour*>(n);
        // Gives the side that is not e. An element on neither side would get a, so callers pass
        // one of the two.
        return (setstest_E(e) == nb->a ? nb->b : nb->a)->key();
    },
};

// Corners run from (x0, y0) along x first, then up: edge 1-2 is the right side and edge 3-0 the
// left one. The edge-link tests rely on this numbering.
setstest_Element setstest_Square(float x0, float y0, float size, uint16_t flags = 0) {
    setstest_Element e;
    for (MATH_st_Vector p : {MATH_st_Vector{x0, y0, 0}, {x0 + size, y0, 0}, {x0 + size, y0 + size, 0}, {x0, y0 + size, 0}})
        e.nodes.push_back({p, flags, nullptr});
    return e;
}

// Starts a fresh module for each test, so slot numbers begin at 0 and the live counts can be
// checked as exact values.
class ColSets : public ::testing::Test {
protected:
    void SetUp() override {
        BAS_fn_vInitScratchArea();
        // The services table is global. The old one is kept here so that TearDown can restore it
        // even when a test has swapped the table again.
        m_savedServices = COL_g_stNavshapeServices;
        COL_g_stNavshapeServices = setstest_kServices;
        COL_fn_vStartModule();
    }
    void TearDown() override {
        // The module stops while the test's services are still in place, and only then does the
        // old table come back.
        COL_fn_vStopModule();
        COL_g_stNavshapeServices = m_savedServices;
    }
    // The position is given in world coordinates and set after joining, when the set's offset is
    // already known. A null set leaves the disk in none.
    static int32_t diskAt(float x, float y, COL_st_Set* set = nullptr) {
        const int32_t slot = COL_fn_ulCreateDisk();
        COL_fn_vPutDiskInSet(slot, set);
        const MATH_st_Vector p{x, y, 0};
        COL_fn_vSetDiskPosition(slot, &p);
        return slot;
    }
    // The pointer holds only while the set stays alive and in place. The relocation test keeps
    // slots instead and looks them up again.
    static COL_st_Set* newSet() { return COL_fn_pstFindSet(COL_fn_ulCreateSet()); }
    static uint32_t shapes(const COL_st_Set* s, COL_en_ShapeList l) { return s->astShapes[l].m_ulCount; }

    COL_st_NavshapeServices m_savedServices{};
    kit::DbgCapture m_capture;
};

void setstest_ExpectNear(const MATH_st_Vector& got, float x, float y, float z = 0.0f) {
    EXPECT_NEAR(got.x, x, 1e-5f);
    EXPECT_NEAR(got.y, y, 1e-5f);
    EXPECT_NEAR(got.z, z, 1e-5f);
}

// ---- Slot tables ----

TEST_F(ColSets, SlotsAreReusedLowestFirstAndTheFreeListStaysAscending) {
    const int32_t a = COL_fn_ulCreateDisk(), b = COL_fn_ulCreateDisk(), c = COL_fn_ulCreateDisk();
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 1);
    EXPECT_EQ(c, 2);
    // Slot 1 is the only free one, so the next disk takes it rather than slot 3.
    COL_fn_vDestroyDisk(b);
    EXPECT_EQ(COL_fn_ulCreateDisk(), 1);
    // Freed in the order 2, 0 so that a list that merely pushed at its head would also start at 0.
    // The link from 0 to 2 and the end mark at 2 show the ascending chain.
    COL_fn_vDestroyDisk(2);
    COL_fn_vDestroyDisk(0);
    const COL_st_SlotTable* t = COL_g_poDiskTable;
    ASSERT_EQ(t->m_ulFreeHead, 0u);
    // A free slot's element holds the index of the next free slot in place of a pointer, hence the
    // cast to an integer.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(*BAS_fn_pGetElement(&t->m_stElements, 0)), 2u);
    // An index at or beyond the used count ends the chain.
    EXPECT_GE(reinterpret_cast<uintptr_t>(*BAS_fn_pGetElement(&t->m_stElements, 2)), t->m_uwUsed);
    EXPECT_EQ(t->m_ulLiveCount, 1u);
    // The free slots 0 and 2 are used up first. With the list empty, the third creation extends
    // the table to slot 3.
    EXPECT_EQ(COL_fn_ulCreateDisk(), 0);
    EXPECT_EQ(COL_fn_ulCreateDisk(), 2);
    EXPECT_EQ(COL_fn_ulCreateDisk(), 3);
}

TEST_F(ColSets, ForEachSkipsFreeSlots) {
    for (int i = 0; i < 6; ++i) COL_fn_ulCreateDisk();
    // Freed from high to low, which leaves holes inside the range 0 to 5. The walk must step over
    // both and still go in slot order.
    COL_fn_vDestroyDisk(4);
    COL_fn_vDestroyDisk(1);
    std::vector<int32_t> seen;
    // The second argument of the callback is the pointer passed last here, used to carry the
    // result vector through a plain function pointer.
    COL_fn_vForEachSlot(
        COL_g_poDiskTable, [](void* d, void* u) { static_cast<std::vector<int32_t>*>(u)->push_back(static_cast<COL_st_Disk*>(d)->lSlot); },
        &seen);
    EXPECT_EQ(seen, (std::vector<int32_t>{0, 2, 3, 5}));
}

// ---- Disks ----

TEST_F(ColSets, DisplacementRequestsTeleportPastFiftyMetres) {
    // Each case starts from a new disk at (1, 1): the first move is always set, then the second is
    // set or added according to the flag.
    struct Case {
        const char* name;
        MATH_st_Vector first;
        bool add;
        MATH_st_Vector second;
        MATH_st_Vector position;
        MATH_st_Vector request;
    };
    // (30, 40) has length exactly 50 and stays a request. (30, 41) is about 50.8, so the disk
    // jumps at once from (1, 1) to (31, 42) and the request is cleared. For an addition the sum
    // counts: (30, 40) plus (0, 1) is the same jump.
    const Case cases[] = {
        {"exactly 50 m is stored", {30, 40, 0}, false, {30, 40, 0}, {1, 1, 0}, {30, 40, 0}},
        {"past 50 m teleports with z", {0, 0, 0}, false, {30, 41, 2}, {31, 42, 2}, {0, 0, 0}},
        {"adding past 50 m teleports by the sum", {30, 40, 0}, true, {0, 1, 0}, {31, 42, 0}, {0, 0, 0}},
        {"adding within 50 m accumulates", {10, 0, 0}, true, {0, 5, 1}, {1, 1, 0}, {10, 5, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int32_t d = diskAt(1, 1);
        COL_fn_vSetDiskMove(d, &c.first);
        if (c.add)
            COL_fn_vAddDiskMove(d, &c.second);
        else
            COL_fn_vSetDiskMove(d, &c.second);
        setstest_ExpectNear(COL_fn_stGetDiskPosition(d), c.position.x, c.position.y, c.position.z);
        setstest_ExpectNear(COL_fn_pstFindDisk(d)->stRequest, c.request.x, c.request.y, c.request.z);
        COL_fn_vDestroyDisk(d);
    }
}

TEST_F(ColSets, LargestOuterRadiusRisesAndNeverFalls) {
    COL_st_Set* s = newSet();
    const int32_t small = diskAt(0, 0, s);
    // A new disk has an outer radius of 1, and joining passes it on to the set.
    EXPECT_FLOAT_EQ(s->fLargestOuterRadius, 1.0f);
    const int32_t big = diskAt(0, 0);
    // The radii are changed while the disk is in no set, so it is the joining below that raises
    // the set's value to 2.
    COL_fn_vSetDiskRadii(big, 1.0f, 2.0f);
    COL_fn_vPutDiskInSet(big, s);
    EXPECT_FLOAT_EQ(s->fLargestOuterRadius, 2.0f);
    COL_fn_vPutDiskInSet(big, nullptr);
    COL_fn_vDestroyDisk(small);
    // Both disks are gone from the set by now, yet the value stays at 2: it is an upper bound, not
    // the current maximum.
    EXPECT_FLOAT_EQ(s->fLargestOuterRadius, 2.0f);
    COL_fn_vSetDiskRadii(big, 1.0f, 3.0f);  // in no set: the set is not raised
    EXPECT_FLOAT_EQ(s->fLargestOuterRadius, 2.0f);
}

TEST_F(ColSets, DiskStateRecord) {
    COL_st_Set* s = newSet();
    const int32_t d = diskAt(3, 4, s);
    // The inner and outer radius differ so that a record which swapped them would be noticed.
    COL_fn_vSetDiskRadii(d, 0.5f, 0.75f);
    COL_fn_vSetDiskMass(d, 2.0f);
    COL_fn_vSetDiskCategory(d, 7);
    COL_fn_vSetDiskReports(d, true, false);
    COL_st_DiskState st = COL_fn_stGetDiskState(d);
    setstest_ExpectNear(st.stPosition, 3, 4);
    EXPECT_FLOAT_EQ(st.fRadius, 0.5f);
    EXPECT_FLOAT_EQ(st.fOuterRadius, 0.75f);
    EXPECT_FLOAT_EQ(st.fMass, 2.0f);
    EXPECT_EQ(st.lCategory, 7);
    EXPECT_EQ(st.lSetSlot, s->lSlot);
    EXPECT_EQ(st.ucReportsDisks, 1);
    // A disk in no set reads set slot -1.
    COL_fn_vPutDiskInSet(d, nullptr);
    EXPECT_EQ(COL_fn_stGetDiskState(d).lSetSlot, -1);
}

TEST_F(ColSets, BadSlotsAreRefusedWithAMessage) {
    const int32_t live = COL_fn_ulCreateDisk();
    const int32_t gone = COL_fn_ulCreateDisk();
    COL_fn_vDestroyDisk(gone);
    // Four ways to be wrong: a slot already freed, a negative one, one never handed out (only 0
    // and 1 were) and one above 65535.
    const int32_t slots[] = {gone, -1, 5, 70000};
    for (int32_t slot : slots) {
        SCOPED_TRACE(slot);
        m_capture.clear();
        const MATH_st_Vector v{1, 2, 3};
        COL_fn_vSetDiskPosition(slot, &v);
        COL_fn_vSetDiskMove(slot, &v);
        COL_fn_vDestroyDisk(slot);
        EXPECT_TRUE(m_capture.contains(DBG_k_Error, "not a live disk"));
        // Getters have no error result, so a bad slot reads as a neutral value: 0 for numbers, the
        // origin for a position and -1 for the set slot.
        EXPECT_EQ(COL_fn_lGetDiskCategory(slot), 0);
        EXPECT_EQ(COL_fn_lGetDiskUserValue(slot), 0);
        EXPECT_EQ(COL_fn_uwGetDiskEdgeMask(slot), 0);
        EXPECT_EQ(COL_fn_stGetDiskState(slot).lSetSlot, -1);
        setstest_ExpectNear(COL_fn_stGetDiskPosition(slot), 0, 0);
        // No set exists in this test, so each of the four numbers is a bad set slot as well.
        COL_fn_vDestroySet(slot, true);
        EXPECT_TRUE(m_capture.contains(DBG_k_Error, "not a live set"));
    }
    // Refused destructions must not lower the count: the disk in slot 0 is still there.
    EXPECT_EQ(COL_g_poDiskTable->m_ulLiveCount, 1u);
    EXPECT_NE(COL_fn_pstFindDisk(live), nullptr);
}

TEST_F(ColSets, ValuesThatAreNotFiniteAreRefused) {
    const int32_t d = diskAt(1, 2);
    // 3e38f is still a finite float but is refused like the others, so the accepted range ends
    // below the largest float.
    const float bad[] = {NAN, INFINITY, -INFINITY, 3e38f};
    for (float f : bad) {
        SCOPED_TRACE(f);
        const MATH_st_Vector v{f, 0, 0};
        COL_fn_vSetDiskPosition(d, &v);
        COL_fn_vSetDiskMove(d, &v);
        COL_fn_vAddDiskMove(d, &v);
        COL_fn_vSetDiskRadii(d, f, f);
        COL_fn_vSetDiskMass(d, f);
        COL_fn_vSetDiskPushOutSpeed(d, f);
    }
    const COL_st_Disk* disk = COL_fn_pstFindDisk(d);
    // All the bad values went to this one disk, so a single accepted one would show here. The
    // request matters too: a huge move that was accepted would have teleported the disk.
    setstest_ExpectNear(disk->stPosition, 1, 2);
    setstest_ExpectNear(disk->stRequest, 0, 0);
    EXPECT_FLOAT_EQ(disk->fRadius, 1.0f);
    EXPECT_FLOAT_EQ(disk->fMass, 1.0f);
    EXPECT_FLOAT_EQ(disk->fPushOutSpeed, 1.0f);
    // A negative radius is finite but refused too, and the old value of 1 stays.
    COL_fn_vSetDiskRadii(d, -1.0f, 1.0f);
    EXPECT_FLOAT_EQ(disk->fRadius, 1.0f);
}

// ---- Walls ----

TEST_F(ColSets, AnElementIsAddedOnceAndANetworkAddsItsMembers) {
    COL_st_Set* s = newSet();
    // Both squares are outlines and become closed walls. The two-node element below has status 0
    // and lands in the open list.
    setstest_Element a = setstest_Square(0, 0, 2), b = setstest_Square(4, 0, 2);
    setstest_Element open;
    open.status = 0;
    open.nodes = {{{0, 5, 0}, 0, nullptr}, {{6, 5, 0}, 0, nullptr}};
    setstest_Element network;
    network.status = COL_k_ElementNetwork;
    network.members = {&a, &b};

    COL_fn_vAddBackground(s->lSlot, a.key(), 0);
    COL_fn_vAddBackground(s->lSlot, a.key(), 0);
    EXPECT_EQ(shapes(s, COL_k_ClosedBackground), 1u);
    COL_fn_vAddBackground(s->lSlot, open.key(), 0);
    EXPECT_EQ(shapes(s, COL_k_OpenBackground), 1u);
    // The test looks for the network element itself, so a network comes in again.
    COL_fn_vAddBackground(s->lSlot, network.key(), 0);
    // Element a is already in, but the members are not tested one by one: 1 wall plus 2 gives 3,
    // and the next round gives 5.
    EXPECT_EQ(shapes(s, COL_k_ClosedBackground), 3u);
    COL_fn_vAddBackground(s->lSlot, network.key(), 0);
    EXPECT_EQ(shapes(s, COL_k_ClosedBackground), 5u);
    // A wall remembers the member it was built from, so b is found as a source while the network,
    // which has no wall of its own, is not.
    EXPECT_TRUE(COL_fn_bSetHasSource(s, b.key()));
    EXPECT_FALSE(COL_fn_bSetHasSource(s, network.key()));

    COL_fn_vAddExtra(s->lSlot, network.key());
    EXPECT_EQ(shapes(s, COL_k_ClosedExtra), 2u);
    // Removal goes through the members too, so naming the network takes out both of their walls.
    COL_fn_vRemoveExtra(s->lSlot, network.key());
    EXPECT_EQ(shapes(s, COL_k_ClosedExtra), 0u);
}

TEST_F(ColSets, BackgroundWallsRecentreTheSetAndDisksStayPut) {
    COL_st_Set* s = newSet();
    const int32_t d = diskAt(3, 7, s);
    setstest_Element wall = setstest_Square(10, 20, 4);
    COL_fn_vAddBackground(s->lSlot, wall.key(), 0);
    // The offset is the centre of the wall's box: x from 10 to 14 gives 12, y from 20 to 24 gives
    // 22.
    setstest_ExpectNear(s->stOffset, 12, 22, 0);
    setstest_ExpectNear(COL_fn_stGetDiskPosition(d), 3, 7);
    // Stored positions are relative to the offset, so recentring rewrites them: 3 - 12 = -9 and 7
    // - 22 = -15. The world position read above does not change.
    setstest_ExpectNear(COL_fn_pstFindDisk(d)->stPosition, -9, -15);
    const COL_st_Shape* sh = *BAS_fn_pGetElement(&s->astShapes[COL_k_ClosedBackground], 0);
    // Wall points and boxes are local as well: 10 - 12 = -2 for the first corner and 24 - 22 = 2
    // for the top.
    EXPECT_FLOAT_EQ(BAS_fn_pGetElement(&sh->stPoints, 0)->x, -2.0f);
    EXPECT_FLOAT_EQ(sh->stBoxMax.y, 2.0f);
    // New walls make the data built from the static walls out of date, so the set is marked for a
    // rebuild.
    EXPECT_EQ(s->ucStaticPartBuilt, 0);

    // Removing the walls keeps the offset.
    COL_fn_vRemoveElementShapes(wall.key());
    EXPECT_EQ(shapes(s, COL_k_ClosedBackground), 0u);
    setstest_ExpectNear(s->stOffset, 12, 22, 0);
    setstest_ExpectNear(COL_fn_stGetDiskPosition(d), 3, 7);
}

TEST_F(ColSets, ExtraEditsNeverShrinkTheBoxAndKeepTheOffset) {
    COL_st_Set* s = newSet();
    setstest_Element bg = setstest_Square(0, 0, 10), far = setstest_Square(50, 50, 2), near = setstest_Square(1, 1, 1);
    COL_fn_vAddBackground(s->lSlot, bg.key(), 0);
    COL_fn_vAddExtra(s->lSlot, far.key());
    // The background box from 0 to 10 gives the offset 5. The extra wall widens the set's box to
    // 52 but does not move the centre.
    setstest_ExpectNear(s->stOffset, 5, 5, 0);
    EXPECT_FLOAT_EQ(s->stBoxMax.x, 52.0f);
    COL_fn_vRemoveExtra(s->lSlot, far.key());
    COL_fn_vAddExtra(s->lSlot, near.key());
    // The far wall is gone, yet the box keeps its 52: extra edits only widen it. This box is in
    // world coordinates, unlike the wall points.
    EXPECT_FLOAT_EQ(s->stBoxMax.x, 52.0f);
    EXPECT_FLOAT_EQ(s->stBoxMin.x, 0.0f);
    setstest_ExpectNear(s->stOffset, 5, 5, 0);
    // The extra wall is stored relative to the offset.
    const COL_st_Shape* sh = *BAS_fn_pGetElement(&s->astShapes[COL_k_ClosedExtra], 0);
    // The near square starts at x = 1, so its first point is stored as 1 - 5 = -4.
    EXPECT_FLOAT_EQ(BAS_fn_pGetElement(&sh->stPoints, 0)->x, -4.0f);
}

TEST_F(ColSets, PointFlagsAreEditedInEveryWallOfTheElement) {
    COL_st_Set* s1 = newSet();
    COL_st_Set* s2 = newSet();
    setstest_Element e = setstest_Square(0, 0, 1, 0x0F);
    COL_fn_vAddBackground(s1->lSlot, e.key(), 0);
    COL_fn_vAddExtra(s2->lSlot, e.key());
    // The third argument is the bits to set and the fourth the bits to clear: 0x0F without 0x3 is
    // 0x0C, and with 0x100 it becomes 0x10C.
    COL_fn_vSetElementPointFlags(e.key(), 2, 0x100, 0x3);
    COL_fn_vSetElementPointFlags(e.key(), 9, 0x100, 0xFFFF);  // no such point: nothing
    // The element is a background wall in one set and an extra wall in the other, so all lists of
    // both sets are walked. Point 1 shows that its neighbours keep their flags.
    for (COL_st_Set* s : {s1, s2})
        for (auto& list : s->astShapes)
            for (uint32_t i = 0; i < list.m_ulCount; ++i) {
                const COL_st_Shape* sh = *BAS_fn_pGetElement(&list, i);
                EXPECT_EQ(BAS_fn_pGetElement(&sh->stPoints, 2)->uwFlags, 0x10C);
                EXPECT_EQ(BAS_fn_pGetElement(&sh->stPoints, 1)->uwFlags, 0x0F);
            }
}

TEST_F(ColSets, DestroyingASetWithOrWithoutItsDisks) {
    COL_st_Set* s = newSet();
    setstest_Element wall = setstest_Square(10, 10, 2);
    // The wall comes first and moves the offset to (11, 11). The disks are therefore stored
    // relative to it, and their world positions must be worked out again when the set goes.
    COL_fn_vAddBackground(s->lSlot, wall.key(), 0);
    const int32_t a = diskAt(1, 2, s), b = diskAt(-3, 4, s);
    COL_fn_vDestroySet(s->lSlot, false);
    for (auto [slot, x, y] : {std::tuple{a, 1.0f, 2.0f}, std::tuple{b, -3.0f, 4.0f}}) {
        ASSERT_NE(COL_fn_pstFindDisk(slot), nullptr);
        EXPECT_EQ(COL_fn_pstFindDisk(slot)->pstSet, nullptr);
        setstest_ExpectNear(COL_fn_stGetDiskPosition(slot), x, y);
    }
    COL_st_Set* t = newSet();
    for (int i = 0; i < 5; ++i) diskAt(float(i), 0, t);
    COL_fn_vDestroySet(t->lSlot, true);
    // The five disks of the second set went with it. The two left are a and b, which outlived the
    // first set.
    EXPECT_EQ(COL_g_poDiskTable->m_ulLiveCount, 2u);
    EXPECT_EQ(COL_g_poSetTable->m_ulLiveCount, 0u);
}

TEST_F(ColSets, WallsThatWouldOverflowTheNumberingAreRefused) {
    COL_st_Set* s = newSet();
    setstest_Element big;
    big.status = 0;
    // 40000 points fit once, but two such walls in one set would make 80000, more than the 65535
    // that can be numbered.
    for (int i = 0; i < 40000; ++i) big.nodes.push_back({{float(i), 0, 0}, 0, nullptr});
    setstest_Element big2 = big;
    setstest_Element tooMany = big;
    // Keeps the first 40000 points and fills up to 70000 at the origin, so this wall is too large
    // even by itself and gets a different message.
    tooMany.nodes.resize(70000, {{0, 0, 0}, 0, nullptr});
    COL_fn_vAddExtra(s->lSlot, big.key());
    EXPECT_EQ(shapes(s, COL_k_OpenExtra), 1u);
    m_capture.clear();
    COL_fn_vAddExtra(s->lSlot, big2.key());
    EXPECT_EQ(shapes(s, COL_k_OpenExtra), 1u);
    EXPECT_TRUE(m_capture.contains(DBG_k_Error, "65535 entries"));
    m_capture.clear();
    COL_fn_vAddExtra(s->lSlot, tooMany.key());
    EXPECT_EQ(shapes(s, COL_k_OpenExtra), 1u);
    EXPECT_TRUE(m_capture.contains(DBG_k_Error, "at most 65535"));
}

TEST_F(ColSets, AWallListHoldsAtMost16384Walls) {
    COL_st_Set* t = newSet();
    // Sized once and never grown: the walls are keyed by the elements' addresses, which a
    // reallocation would change.
    std::vector<setstest_Element> points(COL_k_ShapeIndex_Max + 2);
    for (auto& p : points) p.nodes = {{{0, 0, 0}, 0, nullptr}};
    // Filled directly up to the last index (adding each through its bracket
    // would cost a walk of the list per wall), then the last two through it.
    for (uint32_t i = 0; i < COL_k_ShapeIndex_Max; ++i) {
        COL_st_Shape* sh = COL_fn_pstBuildShape(points[i].key());
        BAS_fn_ulPushValue(&t->astShapes[COL_k_ClosedExtra], &sh);
    }
    m_capture.clear();
    COL_fn_vAddExtra(t->lSlot, points[COL_k_ShapeIndex_Max].key());
    EXPECT_EQ(shapes(t, COL_k_ClosedExtra), COL_k_ShapeIndex_Max + 1);
    EXPECT_FALSE(m_capture.contains(DBG_k_Error, "walls"));
    COL_fn_vAddExtra(t->lSlot, points[COL_k_ShapeIndex_Max + 1].key());
    EXPECT_EQ(shapes(t, COL_k_ClosedExtra), COL_k_ShapeIndex_Max + 1);
    EXPECT_TRUE(m_capture.contains(DBG_k_Error, "at most 16384 walls"));
}

// Without navigation's entries (the default table; the program's start-up
// names a missing one) an element has no nodes: no wall is built.
TEST_F(ColSets, WithoutServicesNothingIsBuilt) {
    COL_st_Set* s = newSet();
    setstest_Element e = setstest_Square(0, 0, 1);
    // Swapped in after the set and element exist, and TearDown puts the saved table back.
    COL_g_stNavshapeServices = COL_k_stDefaultNavshapeServices;
    COL_fn_vAddBackground(s->lSlot, e.key(), 0);
    EXPECT_EQ(shapes(s, COL_k_ClosedBackground), 0u);
    // Having no nodes is not an error, so the call must also stay silent.
    EXPECT_FALSE(m_capture.contains(DBG_k_Error, "2D collision"));
}

TEST_F(ColSets, ResetEmptiesBothTables) {
    COL_st_Set* s = newSet();
    setstest_Element e = setstest_Square(0, 0, 1);
    COL_fn_vAddBackground(s->lSlot, e.key(), 0);
    diskAt(0, 0, s);
    diskAt(1, 0);
    COL_fn_vResetForWorld();
    EXPECT_EQ(COL_g_poDiskTable->m_ulLiveCount, 0u);
    EXPECT_EQ(COL_g_poSetTable->m_ulLiveCount, 0u);
    // An empty table has no report indexes to work out, so it counts as current.
    EXPECT_EQ(COL_g_poDiskTable->m_ucReportIndexesCurrent, 1);
    // Numbering restarts at 0 in both tables. Pointers and slots from before the reset, such as s,
    // must not be used any more.
    EXPECT_EQ(COL_fn_ulCreateDisk(), 0);
    EXPECT_EQ(COL_fn_ulCreateSet(), 0);
}

// ---- Edge links ----

// Two unit squares side by side sharing the edge x = 1, as two outlines
// whose corners 1 and 2 (left) and 3 and 0 (right) carry the neighbour.
struct setstest_TwoRooms {
    // Both elements point into this object, so it must stay where it was built: a copy would still
    // refer to the original.
    setstest_Neighbour shared{};
    // The sides are 2 long: left covers x from -1 to 1 and right from 1 to 3, with y from 0 to 2.
    // The corner flags of 1 are what the link mask is compared with.
    setstest_Element left = setstest_Square(-1, 0, 2, 1), right = setstest_Square(1, 0, 2, 1);
    setstest_TwoRooms() {
        shared = {&left, &right};
        left.nodes[1].neighbour = left.nodes[2].neighbour = &shared;
        right.nodes[3].neighbour = right.nodes[0].neighbour = &shared;
    }
};

TEST_F(ColSets, SharedEdgesLinkTwoSetsOnce) {
    setstest_TwoRooms rooms;
    COL_st_Set* a = newSet();
    COL_st_Set* b = newSet();
    COL_fn_vAddBackground(a->lSlot, rooms.left.key(), 1);
    // The left room alone cannot link. It leaves two entries waiting, as many as it has corners
    // with a neighbour.
    EXPECT_EQ(COL_g_pstEdgeLinkTable->stWaiting.m_ulCount, 2u);
    EXPECT_EQ(COL_g_pstEdgeLinkTable->stLinks.m_ulCount, 0u);
    COL_fn_vAddBackground(b->lSlot, rooms.right.key(), 1);
    ASSERT_EQ(COL_g_pstEdgeLinkTable->stLinks.m_ulCount, 1u);
    const COL_st_EdgeLink* l = *BAS_fn_pGetElement(&COL_g_pstEdgeLinkTable->stLinks, 0);
    // The set whose walls arrive second becomes side A, and the one that was waiting becomes side
    // B.
    EXPECT_EQ(l->pstSetA, b);
    EXPECT_EQ(l->pstSetB, a);
    // The link stores side B's offset relative to side A's. The centres are at x = 0 and x = 2, so
    // x is -2, and y is equal in both.
    setstest_ExpectNear(l->stOffset, a->stOffset.x - b->stOffset.x, 0, 0);
    EXPECT_EQ(a->stLinks.m_ulCount, 1u);
    EXPECT_EQ(b->stLinks.m_ulCount, 1u);
    EXPECT_EQ(COL_fn_pstOtherLinkSet(l, a), b);

    // The element goes: its link leaves both sets and the table.
    COL_fn_vRemoveElementShapes(rooms.right.key());
    EXPECT_EQ(COL_g_pstEdgeLinkTable->stLinks.m_ulCount, 0u);
    EXPECT_EQ(a->stLinks.m_ulCount, 0u);
    EXPECT_EQ(b->stLinks.m_ulCount, 0u);
}

TEST_F(ColSets, LinkCasesThatMakeNoLink) {
    struct Case {
        const char* name;
        bool sameSet;
        bool dropNextNeighbour;
        uint32_t mask;
        uint32_t links;
        uint32_t waiting;
    };
    // The corner flags are 1. Mask 1 matches them, while mask 2 shares no bit, so not even a
    // waiting entry is made.
    const Case cases[] = {
        {"the same set consumes the waiting edge", true, false, 1, 0, 1},
        {"a next edge without neighbour keeps it waiting", false, true, 1, 0, 2},
        {"a mask sharing no bit asks for nothing", false, false, 2, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setstest_TwoRooms rooms;
        // Corner 0 ends the shared edge that starts at corner 3, so the right room's edge is no
        // longer marked at both ends.
        if (c.dropNextNeighbour) rooms.right.nodes[0].neighbour = nullptr;
        COL_st_Set* a = newSet();
        COL_st_Set* b = c.sameSet ? a : newSet();
        COL_fn_vAddBackground(a->lSlot, rooms.left.key(), c.mask);
        COL_fn_vAddBackground(b->lSlot, rooms.right.key(), c.mask);
        EXPECT_EQ(COL_g_pstEdgeLinkTable->stLinks.m_ulCount, c.links);
        EXPECT_EQ(COL_g_pstEdgeLinkTable->stWaiting.m_ulCount, c.waiting);
        // Clears the sets and waiting entries while this round's rooms still exist, so nothing
        // refers to them in the next round.
        COL_fn_vResetForWorld();
        EXPECT_EQ(COL_g_pstEdgeLinkTable->stWaiting.m_ulCount, 0u);
    }
}

TEST_F(ColSets, ADiskCrossingTheSharedEdgeChangesSet) {
    setstest_TwoRooms rooms;
    COL_st_Set* a = newSet();
    COL_st_Set* b = newSet();
    COL_fn_vAddBackground(a->lSlot, rooms.left.key(), 1);
    COL_fn_vAddBackground(b->lSlot, rooms.right.key(), 1);
    COL_st_EdgeLink* l = *BAS_fn_pGetElement(&COL_g_pstEdgeLinkTable->stLinks, 0);
    // All three start in set a: one 0.5 short of the edge x = 1, one lying on it, and one 21 away.
    const int32_t crosser = diskAt(0.5f, 1, a), along = diskAt(1.0f, 0.5f, a), far = diskAt(-20, 1, a);
    COL_fn_vSetDiskRadii(crosser, 0.1f, 1.5f);
    COL_fn_vCollectEdgeLinkDisks(l);
    // Only the two disks close to the edge are collected. The sum is checked, so it does not
    // matter which side a is on.
    EXPECT_EQ(l->stNearB.m_ulCount + l->stNearA.m_ulCount, 2u);
    for (int32_t d : {crosser, along, far}) {
        COL_st_Disk* disk = COL_fn_pstFindDisk(d);
        // The transfer judges the path from the step start to the current position, so the start
        // is recorded before the disks are moved.
        disk->stStepStart = disk->stPosition;
    }
    // Moved by hand as the step would: one across, one along the edge.
    const MATH_st_Vector across{1.5f, 1, 0}, onEdge{1.0f, 1.5f, 0};
    COL_fn_vSetDiskPosition(crosser, &across);
    COL_fn_vSetDiskPosition(along, &onEdge);
    COL_fn_vTransferEdgeLinkDisks(l);
    EXPECT_EQ(COL_fn_pstFindDisk(crosser)->pstSet, b);
    EXPECT_EQ(COL_fn_pstFindDisk(along)->pstSet, a);
    EXPECT_EQ(COL_fn_pstFindDisk(far)->pstSet, a);
    // The world position survives the change of set, although the stored one is now relative to
    // b's centre at x = 2.
    setstest_ExpectNear(COL_fn_stGetDiskPosition(crosser), 1.5f, 1);
    // A transfer raises the new set's largest radius just as joining does, here to the crosser's
    // 1.5.
    EXPECT_GE(b->fLargestOuterRadius, 1.5f);
    EXPECT_EQ(b->stDisks.m_ulCount, 1u);
    EXPECT_EQ(a->stDisks.m_ulCount, 2u);

    // A set that goes takes its links with it.
    COL_fn_vDestroySet(b->lSlot, true);
    EXPECT_EQ(COL_g_pstEdgeLinkTable->stLinks.m_ulCount, 0u);
    EXPECT_EQ(a->stLinks.m_ulCount, 0u);
}

// Needs neither the module nor the services, so it runs without the fixture.
TEST(ColSegmentsCross, Table) {
    struct Case {
        const char* name;
        MATH_st_Vector a0, a1, b0, b1;
        bool cross;
    };
    // Touching counts as crossing when one segment ends on the other. Segments on one line never
    // cross, even if they overlap.
    const Case cases[] = {
        {"an X", {-1, -1, 0}, {1, 1, 0}, {-1, 1, 0}, {1, -1, 0}, true},
        {"apart", {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, false},
        {"ending on the line between the ends", {0, -1, 0}, {0, 0, 0}, {-1, 0, 0}, {1, 0, 0}, true},
        {"on one line", {0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, false},
        {"overlapping on one line", {0, 0, 0}, {2, 0, 0}, {1, 0, 0}, {3, 0, 0}, false},
        {"short of the other", {0, -1, 0}, {0, -0.5f, 0}, {-1, 0, 0}, {1, 0, 0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(COL_fn_bSegmentsCross(&c.a0, &c.a1, &c.b0, &c.b1), c.cross);
    }
}

// ---- Relocation ----

MATH_st_Vector setstest_g_before[2];
// Builds the reference scene again, compacts the memory just before the step and checks that
// pointers and results survive.
bool setstest_Compact() {
    setstest_TwoRooms rooms;
    // Taken before the module makes its blocks, so that the compaction has a gap to move them
    // into.
    void* hole = compactionkit::takeCompactionHole();
    COL_g_stNavshapeServices = setstest_kServices;
    COL_fn_vStartModule();
    TIM_st_Timer timer{};
    timer.m_fFrameDelta = 0.1f;
    TIM_g_pstTimer = &timer;
    // Slots are kept instead of pointers, because they stay valid when the blocks move. Each use
    // below looks the object up again.
    const int32_t a = COL_fn_ulCreateSet(), b = COL_fn_ulCreateSet();
    COL_fn_vAddBackground(a, rooms.left.key(), 1);
    COL_fn_vAddBackground(b, rooms.right.key(), 1);
    const int32_t d0 = COL_fn_ulCreateDisk(), d1 = COL_fn_ulCreateDisk();
    COL_fn_vPutDiskInSet(d0, COL_fn_pstFindSet(a));
    COL_fn_vPutDiskInSet(d1, COL_fn_pstFindSet(a));
    // The disks are 1.0 apart, touch at 0.5 and ask for 0.6 each towards the other, so they meet
    // within the step. The comparison thus covers a contact and not just free movement.
    const MATH_st_Vector p0{-0.5f, 1, 0}, p1{0.5f, 1, 0}, m0{0.6f, 0, 0}, m1{-0.6f, 0, 0};
    COL_fn_vSetDiskPosition(d0, &p0);
    COL_fn_vSetDiskPosition(d1, &p1);
    for (int32_t d : {d0, d1}) COL_fn_vSetDiskRadii(d, 0.25f, 0.25f);
    COL_fn_vSetDiskMove(d0, &m0);
    COL_fn_vSetDiskMove(d1, &m1);
    // Kept only to compare addresses. After the compaction these must not be dereferenced.
    const void* diskBefore = COL_fn_pstFindDisk(d0);
    const void* setBefore = COL_fn_pstFindSet(a);
    compactionkit::compactThroughHole(hole, col2dkit::RelocateModule);
    KIT_CHECK(COL_fn_pstFindDisk(d0) != diskBefore, "the disk moved");
    KIT_CHECK(COL_fn_pstFindSet(a) != setBefore, "the set moved");
    // Moving the blocks is not enough: the pointers between them must follow, here from disk to
    // set and below from link to both sets.
    KIT_CHECK(COL_fn_pstFindDisk(d0)->pstSet == COL_fn_pstFindSet(a));
    KIT_CHECK(COL_fn_pstFindSet(a)->stLinks.m_ulCount == 1);
    const COL_st_EdgeLink* l = *BAS_fn_pGetElement(&COL_g_pstEdgeLinkTable->stLinks, 0);
    KIT_CHECK(l->pstSetA == COL_fn_pstFindSet(b) && l->pstSetB == COL_fn_pstFindSet(a));
    // Same arguments and same 0.1 frame delta as the reference run, otherwise the positions could
    // not be compared.
    COL_fn_vStepAllSets(1, true);
    const MATH_st_Vector q0 = COL_fn_stGetDiskPosition(d0), q1 = COL_fn_stGetDiskPosition(d1);
    KIT_CHECK(std::fabs(q0.x - setstest_g_before[0].x) < 1e-5f && std::fabs(q1.x - setstest_g_before[1].x) < 1e-5f,
              "the step gives the positions it gave without a compaction");
    MEM_g_stServices = MEM_k_stDefaultServices;
    COL_fn_vStopModule();
    TIM_g_pstTimer = nullptr;
    return compactionkit::checksHeld();
}

TEST_F(ColSets, ACompactionMovesEverythingAndTheStepGoesOnAlike) {
    // The same scene stepped without a compaction gives the reference.
    {
        setstest_TwoRooms rooms;
        TIM_st_Timer timer{};
        timer.m_fFrameDelta = 0.1f;
        // The timer lives in this block, so the global pointer has to be put back before the block
        // ends.
        TIM_st_Timer* saved = TIM_g_pstTimer;
        TIM_g_pstTimer = &timer;
        const int32_t a = COL_fn_ulCreateSet(), b = COL_fn_ulCreateSet();
        COL_fn_vAddBackground(a, rooms.left.key(), 1);
        COL_fn_vAddBackground(b, rooms.right.key(), 1);
        const int32_t d0 = diskAt(-0.5f, 1, COL_fn_pstFindSet(a)), d1 = diskAt(0.5f, 1, COL_fn_pstFindSet(a));
        for (int32_t d : {d0, d1}) COL_fn_vSetDiskRadii(d, 0.25f, 0.25f);
        const MATH_st_Vector m0{0.6f, 0, 0}, m1{-0.6f, 0, 0};
        COL_fn_vSetDiskMove(d0, &m0);
        COL_fn_vSetDiskMove(d1, &m1);
        COL_fn_vStepAllSets(1, true);
        setstest_g_before[0] = COL_fn_stGetDiskPosition(d0);
        setstest_g_before[1] = COL_fn_stGetDiskPosition(d1);
        TIM_g_pstTimer = saved;
        // The reference scene is taken down first, since setstest_Compact starts a module of its
        // own.
        COL_fn_vStopModule();
    }
    KIT_EXPECT_PASSES_IN_CHILD(setstest_Compact);
    // Started again so that TearDown has a running module to stop.
    COL_fn_vStartModule();
}

}  // namespace
