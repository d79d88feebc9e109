// Edge links between 2D collision sets: registration and the waiting edges,
// the near-disk gathering, disks changing set across a shared edge, the
// segment-crossing test, removal, and relocation.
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

// ---- Outlines as the collision reads them ----
struct edgelinktest_Outline;
// One record is shared by both outlines, and each finds the other by asking which of the two it is
// not.
struct edgelinktest_Neighbour {
    edgelinktest_Outline* a;
    edgelinktest_Outline* b;
};
struct edgelinktest_Node {
    MATH_st_Vector at;
    uint16_t flags;
    // Belongs to the corner, not to the edge. Edge i runs from corner i to the next one, so a
    // shared edge carries the record at both of its corners. Null means no neighbour.
    edgelinktest_Neighbour* neighbour;
};
struct edgelinktest_Outline {
    std::vector<edgelinktest_Node> nodes;
    // The address itself is the key. The collision code hands it back to the services below, which
    // cast it to an outline again, so an outline must stay at its address while it is registered.
    NAV_st_Navshape* key() { return reinterpret_cast<NAV_st_Navshape*>(this); }
};
const edgelinktest_Outline* edgelinktest_O(const NAV_st_Navshape* n) {
    return reinterpret_cast<const edgelinktest_Outline*>(n);
}

// The entries are matched to the structure's members by position, so their order must follow its
// declaration. Each record reports itself as a single outline with no children; the remaining
// functions read the node list.
const COL_st_NavshapeServices edgelinktest_kServices = {
    [](const NAV_st_Navshape*) -> uint16_t { return COL_k_ElementOutline; },
    [](const NAV_st_Navshape*) -> uint32_t { return 0; },
    [](const NAV_st_Navshape*, uint32_t) -> NAV_st_Navshape* { return nullptr; },
    [](const NAV_st_Navshape* e) { return static_cast<uint32_t>(edgelinktest_O(e)->nodes.size()); },
    [](const NAV_st_Navshape* e, uint32_t i) { return edgelinktest_O(e)->nodes[i].flags; },
    [](const NAV_st_Navshape* e, uint32_t i) { return edgelinktest_O(e)->nodes[i].at; },
    [](const NAV_st_Navshape* e, uint32_t i) -> void* { return edgelinktest_O(e)->nodes[i].neighbour; },
    [](const void* n, const NAV_st_Navshape* e) -> NAV_st_Navshape* {
        const auto* nb = static_cast<const edgelinktest_Neighbour*>(n);
        // The caller passes its own outline and gets the other one back: the left room gets the
        // right one, and the reverse.
        return (edgelinktest_O(e) == nb->a ? nb->b : nb->a)->key();
    },
};

// Corners run counterclockwise from the lower left: edge 0 is the bottom, 1 the right side, 2 the
// top and 3 the left side, which closes from corner 3 back to corner 0.
edgelinktest_Outline edgelinktest_Square(float x0, float y0, float size) {
    edgelinktest_Outline o;
    for (MATH_st_Vector p : {MATH_st_Vector{x0, y0, 0}, {x0 + size, y0, 0}, {x0 + size, y0 + size, 0}, {x0, y0 + size, 0}})
        o.nodes.push_back({p, 1, nullptr});
    return o;
}

// Two rooms 2 wide sharing the wall x = 1 (y 0 to 2): the left room's edge 1
// (corners 1 and 2 carry the neighbour) and the right room's edge 3 (corners
// 3 and 0). Registered left first, the link is the right room's edge 3 from
// (1, 2) to (1, 0), with A the right set and B the left one.
struct edgelinktest_Rooms {
    // The corners store this member's address, and the member stores the addresses of the two
    // outlines. A copied or moved object would still point into the old one, so rooms are built
    // where they are used.
    edgelinktest_Neighbour shared{};
    edgelinktest_Outline left = edgelinktest_Square(-1, 0, 2), right = edgelinktest_Square(1, 0, 2);
    edgelinktest_Rooms() {
        shared = {&left, &right};
        // Corner 2 is also the start of the left room's edge 2, and corner 0 the start of the
        // right room's edge 0. Those edges carry a neighbour at their first corner only, which is
        // why the left room leaves two waiting edges, 1 and 2, though it shares one wall.
        left.nodes[1].neighbour = left.nodes[2].neighbour = &shared;
        right.nodes[3].neighbour = right.nodes[0].neighbour = &shared;
    }
};

class ColEdgeLinks : public ::testing::Test {
protected:
    void SetUp() override {
        BAS_fn_vInitScratchArea();
        // The services are a global that other tests also use, so the old table is kept and put
        // back in TearDown. The new one is in place before the module starts.
        m_savedServices = COL_g_stNavshapeServices;
        COL_g_stNavshapeServices = edgelinktest_kServices;
        COL_fn_vStartModule();
    }
    void TearDown() override {
        // The module stops while the test's services are still installed; only then does the old
        // table return.
        COL_fn_vStopModule();
        COL_g_stNavshapeServices = m_savedServices;
    }
    static COL_st_Set* newSet() { return COL_fn_pstFindSet(COL_fn_ulCreateSet()); }
    // A disk of the given outer radius put into a set at a world position.
    static int32_t disk(COL_st_Set* s, float x, float y, float outer) {
        const int32_t slot = COL_fn_ulCreateDisk();
        // The hard radius is half the outer one. The outer radius is what the near-disk tests
        // depend on.
        COL_fn_vSetDiskRadii(slot, outer * 0.5f, outer);
        COL_fn_vPutDiskInSet(slot, s);
        const MATH_st_Vector p{x, y, 0};
        COL_fn_vSetDiskPosition(slot, &p);
        return slot;
    }
    // Null unless the table holds exactly one link, so a test for non-null also checks the count.
    static COL_st_EdgeLink* onlyLink() {
        if (COL_g_pstEdgeLinkTable->stLinks.m_ulCount != 1) return nullptr;
        return *BAS_fn_pGetElement(&COL_g_pstEdgeLinkTable->stLinks, 0);
    }
    // Searches for the record's address, so it tells whether this very disk is listed, not one
    // with equal contents.
    static bool holds(const BAS_st_Array<COL_st_Disk*>& list, int32_t slot) {
        COL_st_Disk* d = COL_fn_pstFindDisk(slot);
        uint32_t at = 0;
        return BAS_fn_bFindValue(&list, &d, &at);
    }

    COL_st_NavshapeServices m_savedServices{};
    kit::DbgCapture m_capture;
};

// ---- Registration and waiting edges ----

TEST_F(ColEdgeLinks, RegistrationMakesOneLinkWithTheSecondOrConsumesTheWaitingEdge) {
    struct Case {
        const char* name;
        bool rightFirst;       // registration order
        bool sameSet;
        // Edge 3 ends at corner 0. Without a neighbour there the edge is not shared along its
        // whole length, so no link may be made.
        bool dropNextNeighbour;  // the right room's corner 0 loses its neighbour
        uint32_t links;
        std::vector<int32_t> waitingLeftEdges;  // the left room's edges still waiting afterwards
    };
    const Case cases[] = {
        {"two sets, left first: the link is made with the right", false, false, false, 1, {2}},
        {"two sets, right first: the link is made with the left", true, false, false, 1, {}},
        {"one set: no link, and the waiting edge is consumed", false, true, false, 0, {2}},
        {"no next neighbour: no link, the waiting edges stay", false, false, true, 0, {1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        edgelinktest_Rooms rooms;
        // Must happen before registration, since the neighbours are read when the background is
        // added.
        if (c.dropNextNeighbour) rooms.right.nodes[0].neighbour = nullptr;
        COL_st_Set* l = newSet();
        COL_st_Set* r = c.sameSet ? l : newSet();
        if (c.rightFirst) {
            COL_fn_vAddBackground(r->lSlot, rooms.right.key(), 1);
            EXPECT_EQ(COL_g_pstEdgeLinkTable->stLinks.m_ulCount, 0u) << "nothing is linked before the other side";
            COL_fn_vAddBackground(l->lSlot, rooms.left.key(), 1);
        } else {
            COL_fn_vAddBackground(l->lSlot, rooms.left.key(), 1);
            // One entry for each left corner with a neighbour, edges 1 and 2, although only edge 1
            // has one at both ends.
            EXPECT_EQ(COL_g_pstEdgeLinkTable->stWaiting.m_ulCount, 2u);
            COL_fn_vAddBackground(r->lSlot, rooms.right.key(), 1);
        }
        // Fatal, because the code below dereferences the single link.
        ASSERT_EQ(COL_g_pstEdgeLinkTable->stLinks.m_ulCount, c.links);
        std::vector<int32_t> waitingLeft;
        for (uint32_t i = 0; i < COL_g_pstEdgeLinkTable->stWaiting.m_ulCount; ++i) {
            const COL_st_WaitingEdge* w = BAS_fn_pGetElement(&COL_g_pstEdgeLinkTable->stWaiting, i);
            // The right room's own edges may be waiting too; only the left room's entries are
            // compared, in the order of the table.
            if (w->pstOutline == rooms.left.key()) {
                EXPECT_EQ(w->pstSet, l);
                waitingLeft.push_back(w->lEdge);
            }
        }
        if (!c.rightFirst) {
            EXPECT_EQ(waitingLeft, c.waitingLeftEdges);
        }
        if (c.links) {
            // The side registered second is A and owns the edge.
            COL_st_Set* a = c.rightFirst ? l : r;
            COL_st_Set* b = c.rightFirst ? r : l;
            edgelinktest_Outline& owner = c.rightFirst ? rooms.left : rooms.right;
            const COL_st_EdgeLink* link = onlyLink();
            EXPECT_EQ(link->pstSetA, a);
            EXPECT_EQ(link->pstSetB, b);
            EXPECT_EQ(link->pstOutline, owner.key());
            EXPECT_EQ(link->lEdge, c.rightFirst ? 1 : 3);
            // The link points at the collision shape that A built from the outline, here the first
            // closed background shape of A.
            EXPECT_EQ(link->pstOwner, *BAS_fn_pGetElement(&a->astShapes[COL_k_ClosedBackground], 0));
            EXPECT_TRUE(COL_fn_bIsEdgeLinkValid(link));
            EXPECT_FLOAT_EQ(link->stOffset.x, b->stOffset.x - a->stOffset.x);
            EXPECT_EQ(link->stNearA.m_ulCount + link->stNearB.m_ulCount, 0u);
            EXPECT_EQ(a->stLinks.m_ulCount, 1u);
            EXPECT_EQ(b->stLinks.m_ulCount, 1u);
        } else {
            EXPECT_EQ(l->stLinks.m_ulCount + r->stLinks.m_ulCount, 0u);
        }
        // The table refers to outlines that live in this pass's rooms, so it must be emptied
        // before they go out of scope. The next pass also expects to start with no link.
        COL_fn_vResetForWorld();
    }
}

TEST_F(ColEdgeLinks, AccessorsSeeTheLinkFromEitherSetAndFollowARecentredSet) {
    edgelinktest_Rooms rooms;
    COL_st_Set* l = newSet();
    COL_st_Set* r = newSet();
    COL_fn_vAddBackground(l->lSlot, rooms.left.key(), 1);
    COL_fn_vAddBackground(r->lSlot, rooms.right.key(), 1);
    COL_st_EdgeLink* link = onlyLink();
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(COL_fn_pstOtherLinkSet(link, r), l);
    EXPECT_EQ(COL_fn_pstOtherLinkSet(link, l), r);
    // The sets are centred on their rooms, the left at x = 0 and the right at x = 2. Seen from the
    // right the other set is at 0 - 2 = -2, and from the left at 2.
    EXPECT_FLOAT_EQ(COL_fn_stLinkOffsetFrom(link, r).x, -2.0f);
    EXPECT_FLOAT_EQ(COL_fn_stLinkOffsetFrom(link, l).x, 2.0f);

    // More walls recentre the left set: the link's offset follows.
    edgelinktest_Outline annex = edgelinktest_Square(-5, 0, 2);
    COL_fn_vAddBackground(l->lSlot, annex.key(), 1);
    // The left set now spans x from -5 to 1, so its centre moves to (-5 + 1) / 2 = -2. The link
    // must then give -2 - 2 = -4 without being made again.
    EXPECT_FLOAT_EQ(l->stOffset.x, -2.0f);
    EXPECT_FLOAT_EQ(COL_fn_stLinkOffsetFrom(link, r).x, -4.0f);

    // A new link is empty and invalid until it is filled.
    COL_st_EdgeLink* fresh = COL_fn_poNewEdgeLink();
    EXPECT_FALSE(COL_fn_bIsEdgeLinkValid(fresh));
    EXPECT_GE(fresh->stNearA.m_ulCapacity, 5u);
    EXPECT_GE(fresh->stNearB.m_ulCapacity, 5u);
    // Both sets are given, but a link without the shape that holds its edge stays invalid.
    COL_fn_vInitEdgeLink(fresh, l, r, nullptr, 0);
    EXPECT_FALSE(COL_fn_bIsEdgeLinkValid(fresh)) << "no polygon record";
    // An invalid link gathers and moves nothing.
    disk(l, 0.9f, 1, 0.5f);
    COL_fn_vCollectEdgeLinkDisks(fresh);
    EXPECT_EQ(fresh->stNearA.m_ulCount + fresh->stNearB.m_ulCount, 0u);
    COL_fn_vTransferEdgeLinkDisks(fresh);
    // The two lists have storage of their own and are freed before the record that holds them.
    BAS_fn_vFreeArray(&fresh->stNearA);
    BAS_fn_vFreeArray(&fresh->stNearB);
    MEM_fn_vFree(fresh);
}

// ---- Removal ----

TEST_F(ColEdgeLinks, RemovalTakesOnlyTheOutlinesLinksAndWaitingEdges) {
    edgelinktest_Rooms rooms;
    COL_st_Set* l = newSet();
    COL_st_Set* r = newSet();
    COL_fn_vAddBackground(l->lSlot, rooms.left.key(), 1);
    COL_fn_vAddBackground(r->lSlot, rooms.right.key(), 1);
    ASSERT_NE(onlyLink(), nullptr);
    ASSERT_EQ(COL_g_pstEdgeLinkTable->stWaiting.m_ulCount, 1u);  // the left room's edge 2

    // The link's outline is the right room's: removing the left one keeps the
    // link and drops the left room's waiting edge.
    COL_fn_vRemoveOutlineLinks(rooms.left.key());
    EXPECT_EQ(COL_g_pstEdgeLinkTable->stLinks.m_ulCount, 1u);
    EXPECT_EQ(COL_g_pstEdgeLinkTable->stWaiting.m_ulCount, 0u);

    // The link must leave three places together: the table and the link lists of both sets. A
    // pointer left in a set would refer to a freed link.
    COL_fn_vRemoveOutlineLinks(rooms.right.key());
    EXPECT_EQ(COL_g_pstEdgeLinkTable->stLinks.m_ulCount, 0u);
    EXPECT_EQ(l->stLinks.m_ulCount, 0u);
    EXPECT_EQ(r->stLinks.m_ulCount, 0u);
}

TEST_F(ColEdgeLinks, AClearedTableLeavesNoSetPointingAtALinkAndLinksAgain) {
    edgelinktest_Rooms rooms;
    COL_st_Set* l = newSet();
    COL_st_Set* r = newSet();
    COL_fn_vAddBackground(l->lSlot, rooms.left.key(), 1);
    COL_fn_vAddBackground(r->lSlot, rooms.right.key(), 1);
    // The sets survive the clear, so their link lists must be emptied along with the table.
    COL_fn_vClearEdgeLinkTable();
    EXPECT_EQ(COL_g_pstEdgeLinkTable->stLinks.m_ulCount, 0u);
    EXPECT_EQ(COL_g_pstEdgeLinkTable->stWaiting.m_ulCount, 0u);
    EXPECT_EQ(l->stLinks.m_ulCount + r->stLinks.m_ulCount, 0u);
    // A step with links after the clear reads no freed link.
    disk(l, 0.5f, 1, 0.25f);
    // True includes the links in the step, which makes it follow whatever the sets still list.
    COL_fn_vStepAllSets(1, true);

    // New outlines with their own shared record, so the one link counted below can only come from
    // this pair.
    edgelinktest_Rooms again;
    COL_st_Set* l2 = newSet();
    COL_st_Set* r2 = newSet();
    COL_fn_vAddBackground(l2->lSlot, again.left.key(), 1);
    COL_fn_vAddBackground(r2->lSlot, again.right.key(), 1);
    EXPECT_EQ(COL_g_pstEdgeLinkTable->stLinks.m_ulCount, 1u);
}

// ---- Near disks and transfers ----

// The rooms linked, with a far disk of outer radius 0.25 in each set: the
// reach of the link is 0.5.
struct edgelinktest_Scene {
    edgelinktest_Rooms rooms;
    COL_st_Set* left = nullptr;
    COL_st_Set* right = nullptr;
    COL_st_EdgeLink* link = nullptr;
};

// Fills the caller's object instead of returning one, since the rooms' corners point into it.
void edgelinktest_Build(edgelinktest_Scene* s) {
    s->left = COL_fn_pstFindSet(COL_fn_ulCreateSet());
    s->right = COL_fn_pstFindSet(COL_fn_ulCreateSet());
    COL_fn_vAddBackground(s->left->lSlot, s->rooms.left.key(), 1);
    COL_fn_vAddBackground(s->right->lSlot, s->rooms.right.key(), 1);
    // The table must be empty beforehand: the first link is taken to be the one just made.
    s->link = *BAS_fn_pGetElement(&COL_g_pstEdgeLinkTable->stLinks, 0);
    // Both disks are 1.8 from the wall at x = 1, well out of reach. They are there to fix each
    // set's largest outer radius at 0.25, which gives the reach 0.25 + 0.25 = 0.5.
    for (auto [set, x] : {std::pair{s->left, -0.8f}, std::pair{s->right, 2.8f}}) {
        const int32_t slot = COL_fn_ulCreateDisk();
        COL_fn_vSetDiskRadii(slot, 0.1f, 0.25f);
        COL_fn_vPutDiskInSet(slot, set);
        const MATH_st_Vector p{x, 0.2f, 0};
        COL_fn_vSetDiskPosition(slot, &p);
    }
}

TEST_F(ColEdgeLinks, NearDisksAreThoseWithinBothLargestRadiiOfTheEdge) {
    struct Case {
        const char* name;
        bool inRight;
        float x, y;
        bool near;
    };
    // The limit itself counts: x = 0.5 is exactly 0.5 from the wall, while 0.49 is 0.51 away. Past
    // the end the distance is to the corner (1, 2): from (1.3, 2.3) it is about 0.42, from (1,
    // 2.45) it is 0.45 and from (1, 2.6) it is 0.6.
    const Case cases[] = {
        {"beside the edge at the reach", false, 0.5f, 1.0f, true},
        {"beside the edge past the reach", false, 0.49f, 1.0f, false},
        {"the other side, within the reach", true, 1.5f, 1.0f, true},
        {"past the end, near the corner", true, 1.3f, 2.3f, true},
        {"past the end on the edge's line, within reach of the corner", false, 1.0f, 2.45f, true},
        {"past the end on the edge's line, far from the corner", false, 1.0f, 2.6f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        edgelinktest_Scene s;
        edgelinktest_Build(&s);
        // The right room is registered second and so is A. Its disks therefore belong in the list
        // of A and the left room's in that of B.
        ASSERT_EQ(s.link->pstSetA, s.right);
        // An outer radius of 0.25 equals that of the far disks, so the tested disk does not change
        // the reach.
        const int32_t d = disk(c.inRight ? s.right : s.left, c.x, c.y, 0.25f);
        COL_fn_vCollectAllEdgeLinkDisks();
        EXPECT_EQ(holds(c.inRight ? s.link->stNearA : s.link->stNearB, d), c.near);
        EXPECT_FALSE(holds(c.inRight ? s.link->stNearB : s.link->stNearA, d));
        EXPECT_EQ(s.link->stNearA.m_ulCount + s.link->stNearB.m_ulCount, c.near ? 1u : 0u) << "the far disks stay out";
        // Gathering again starts from empty lists.
        COL_fn_vCollectAllEdgeLinkDisks();
        EXPECT_EQ(s.link->stNearA.m_ulCount + s.link->stNearB.m_ulCount, c.near ? 1u : 0u);
        COL_fn_vResetForWorld();
    }
}

TEST_F(ColEdgeLinks, ADiskChangesSetOnlyWhenItsMotionCrossesTheEdgeFromItsOwnSide) {
    struct Case {
        const char* name;
        bool startRight;
        MATH_st_Vector from, to;
        bool endRight;
    };
    // The motion must go from the disk's own side to the other and meet the edge between its
    // corners. Ending on the edge counts, moving along it does not. In the last case the disk
    // belongs to the left set but starts to the right of the wall, so moving left only brings it
    // home.
    const Case cases[] = {
        {"across from the left into the right", false, {0.8f, 1, 0}, {1.2f, 1, 0}, true},
        {"across from the right into the left", true, {1.2f, 1, 0}, {0.8f, 1, 0}, false},
        {"ending on the edge between the corners", false, {0.8f, 1, 0}, {1.0f, 1, 0}, true},
        {"along the edge", false, {1.0f, 0.5f, 0}, {1.0f, 1.5f, 0}, false},
        {"short of the edge", false, {0.6f, 1, 0}, {0.9f, 1, 0}, false},
        {"over the edge's line past its end", false, {0.8f, 2.2f, 0}, {1.2f, 2.2f, 0}, false},
        {"across towards its own set's side", false, {1.2f, 1, 0}, {0.8f, 1, 0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        edgelinktest_Scene s;
        edgelinktest_Build(&s);
        COL_st_Set* start = c.startRight ? s.right : s.left;
        COL_st_Set* other = c.startRight ? s.left : s.right;
        // With outer radius 0.4 the reach is 0.4 + 0.25 = 0.65, enough for every start in the
        // table, so a disk that stays put was refused for its motion and not for its distance.
        const int32_t d = disk(start, c.from.x, c.from.y, 0.4f);
        COL_st_Disk* pd = COL_fn_pstFindDisk(d);
        COL_fn_vCollectAllEdgeLinkDisks();
        ASSERT_TRUE(holds(c.startRight ? s.link->stNearA : s.link->stNearB, d));
        // The transfer tests the line from the step's start to the current position, so the start
        // is recorded before the disk is moved.
        pd->stStepStart = pd->stPosition;
        COL_fn_vSetDiskPosition(d, &c.to);
        // Uses the near lists gathered at the start; a disk missing from them would not be tested
        // at all.
        COL_fn_vTransferAllEdgeLinkDisks();
        COL_st_Set* end = c.endRight ? s.right : s.left;
        EXPECT_EQ(pd->pstSet, end);
        EXPECT_TRUE(holds(end->stDisks, d));
        EXPECT_FALSE(holds((end == s.right ? s.left : s.right)->stDisks, d));
        // The sets' centres are 2 apart, so the stored position has to change with the set: world
        // x = 1.2 is 1.2 in the left set and -0.8 in the right. The world position must stay the
        // same.
        const MATH_st_Vector at = COL_fn_stGetDiskPosition(d);
        EXPECT_NEAR(at.x, c.to.x, 1e-5f);
        EXPECT_NEAR(at.y, c.to.y, 1e-5f);
        // Only a newcomer raises the other set's largest radius.
        EXPECT_FLOAT_EQ(other->fLargestOuterRadius, end == other ? 0.4f : 0.25f);
        COL_fn_vResetForWorld();
    }
}

TEST_F(ColEdgeLinks, TheFrameStepMovesACrossingDiskIntoTheOtherSet) {
    // The step reads the global timer, so a local one with a fixed frame time replaces it. It has
    // to be put back before this function returns and the local timer goes away.
    TIM_st_Timer timer{};
    timer.m_fFrameDelta = 0.1f;
    TIM_st_Timer* saved = TIM_g_pstTimer;
    TIM_g_pstTimer = &timer;
    edgelinktest_Scene s;
    edgelinktest_Build(&s);
    // The crosser starts 0.4 from the wall, inside the reach of 0.5, and moves towards it. The
    // stayer moves only along y, at x = 0.
    const int32_t crosser = disk(s.left, 0.6f, 1, 0.2f), stayer = disk(s.left, 0.0f, 1.6f, 0.2f);
    const MATH_st_Vector across{0.8f, 0, 0}, along{0, -0.4f, 0};
    COL_fn_vSetDiskMove(crosser, &across);
    COL_fn_vSetDiskMove(stayer, &along);
    COL_fn_vStepAllSets(1, true);
    EXPECT_EQ(COL_fn_pstFindDisk(crosser)->pstSet, s.right);
    EXPECT_EQ(COL_fn_pstFindDisk(stayer)->pstSet, s.left);
    EXPECT_GT(COL_fn_stGetDiskPosition(crosser).x, 1.0f);
    TIM_g_pstTimer = saved;
}

// Two links between the same sets: a disk that the first one moves keeps its
// motion in the world, so the second does not see a motion that never was.
TEST_F(ColEdgeLinks, ADiskMovedByOneLinkKeepsItsMotionForTheNext) {
    COL_st_Set* x = newSet();
    COL_st_Set* y = newSet();
    // Set by hand, so positions in Y are world positions minus 10 in x.
    y->stOffset = {10, 0, 0};
    // Walls holding each link's edge, relative to its set A.
    edgelinktest_Outline e1, e2;
    // As with the rooms, A lies to the left of the edge's direction: this one runs up, so X is at
    // x < 1. The next one runs down, so Y is at x > 5.
    e1.nodes = {{{1, -1, 0}, 1, nullptr}, {{1, 1, 0}, 1, nullptr}};    // x = 1 in X (offset 0)
    e2.nodes = {{{-5, 1, 0}, 1, nullptr}, {{-5, -1, 0}, 1, nullptr}};  // x = 5 in Y (offset 10)
    // The shapes are added to no set, so the test has to free them at the end.
    COL_st_Shape* w1 = COL_fn_pstBuildShape(e1.key());
    COL_st_Shape* w2 = COL_fn_pstBuildShape(e2.key());
    COL_st_EdgeLink* first = COL_fn_poNewEdgeLink();
    COL_st_EdgeLink* second = COL_fn_poNewEdgeLink();
    COL_fn_vInitEdgeLink(first, x, y, w1, 0);
    COL_fn_vInitEdgeLink(second, y, x, w2, 0);
    // The links are entered by hand in the three places where registration puts them: the table
    // and both sets' lists.
    for (COL_st_EdgeLink* link : {first, second}) {
        BAS_fn_ulPushValue(&COL_g_pstEdgeLinkTable->stLinks, &link);
        COL_fn_vAddLinkToSet(x, link);
        COL_fn_vAddLinkToSet(y, link);
    }
    // Outer radius 5 puts the disk near both edges.
    const int32_t d = disk(x, 0.5f, 0, 5.0f);
    COL_st_Disk* pd = COL_fn_pstFindDisk(d);
    COL_fn_vCollectAllEdgeLinkDisks();
    ASSERT_TRUE(holds(first->stNearA, d));
    // The second link has the sets the other way round, so X's disk is on its B side. The disk is
    // 4.5 from that edge, within its own outer radius.
    ASSERT_TRUE(holds(second->stNearB, d));
    pd->stStepStart = pd->stPosition;
    const MATH_st_Vector to{1.5f, 0, 0};
    COL_fn_vSetDiskPosition(d, &to);
    COL_fn_vTransferAllEdgeLinkDisks();
    EXPECT_EQ(pd->pstSet, y);
    EXPECT_NEAR(COL_fn_stGetDiskPosition(d).x, 1.5f, 1e-5f);
    // In Y the start must become 0.5 - 10 = -9.5. Left at 0.5 it would mean world x = 10.5, and
    // the second link would see a motion from there to 1.5 that crosses x = 5 out of Y and would
    // take the disk back.
    EXPECT_NEAR(pd->stStepStart.x + y->stOffset.x, 0.5f, 1e-5f);
    // Both links list X and point at the two shapes, so they are removed before the shapes are
    // freed.
    COL_fn_vRemoveSetLinks(x);
    COL_fn_vFreeShape(w1);
    COL_fn_vFreeShape(w2);
}

// ---- Segment crossing ----

TEST(ColEdgeLinkSegments, CrossingCountsAnEndOnTheOtherLineAndNeverOneLine) {
    struct Case {
        const char* name;
        MATH_st_Vector a0, a1, b0, b1;
        bool cross;
    };
    // Touching counts, at a corner too, but two segments on one line never cross, even when they
    // overlap or one has no length. A disk that moves along the shared edge therefore stays in its
    // set. Only x and y are compared.
    const Case cases[] = {
        {"a plain crossing", {0, -1, 0}, {0, 1, 0}, {-1, 0, 0}, {1, 0, 0}, true},
        {"ending on the line between the corners", {0, -1, 0}, {0, 0, 0}, {-1, 0, 0}, {1, 0, 0}, true},
        {"starting on the line between the corners", {0, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {1, 0, 0}, true},
        {"ending on a corner", {1, -1, 0}, {1, 0, 0}, {-1, 0, 0}, {1, 0, 0}, true},
        {"crossing the line past a corner", {2, -1, 0}, {2, 1, 0}, {-1, 0, 0}, {1, 0, 0}, false},
        {"along one line, overlapping", {-2, 0, 0}, {0.5f, 0, 0}, {-1, 0, 0}, {1, 0, 0}, false},
        {"along one line, end to end", {1, 0, 0}, {3, 0, 0}, {-1, 0, 0}, {1, 0, 0}, false},
        {"no motion on the line", {0, 0, 0}, {0, 0, 0}, {-1, 0, 0}, {1, 0, 0}, false},
        {"heights play no part", {0, -1, 5}, {0, 1, -5}, {-1, 0, 0}, {1, 0, 2}, true},
        {"parallel apart", {-1, 1, 0}, {1, 1, 0}, {-1, 0, 0}, {1, 0, 0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(COL_fn_bSegmentsCross(&c.a0, &c.a1, &c.b0, &c.b1), c.cross);
        // Swapping the segments must not change the answer, so neither one is treated as the edge.
        EXPECT_EQ(COL_fn_bSegmentsCross(&c.b0, &c.b1, &c.a0, &c.a1), c.cross) << "either way round";
    }
}

// ---- Relocation ----

bool edgelinktest_Compact() {
    // Taken before the module starts, so the module's allocations come after the hole and can move
    // when it is used.
    void* hole = compactionkit::takeCompactionHole();
    COL_g_stNavshapeServices = edgelinktest_kServices;
    COL_fn_vStartModule();
    edgelinktest_Scene s;
    edgelinktest_Build(&s);
    // A third outline waits for a neighbour that is never registered.
    edgelinktest_Neighbour lone{};
    edgelinktest_Outline hall = edgelinktest_Square(-1, 4, 2), ghost = edgelinktest_Square(-1, 6, 2);
    lone = {&hall, &ghost};
    // Only one corner has the neighbour and the ghost outline is never added, so this edge cannot
    // be linked and has to wait.
    hall.nodes[0].neighbour = &lone;
    COL_fn_vAddBackground(s.left->lSlot, hall.key(), 1);
    const int32_t d = COL_fn_ulCreateDisk();
    COL_fn_vSetDiskRadii(d, 0.1f, 0.25f);
    COL_fn_vPutDiskInSet(d, s.left);
    const MATH_st_Vector from{0.8f, 1, 0}, to{1.2f, 1, 0};
    COL_fn_vSetDiskPosition(d, &from);
    // Gathered before the move, so the near list holds a disk pointer that the relocation has to
    // correct.
    COL_fn_vCollectAllEdgeLinkDisks();
    // Kept as plain addresses for comparison only. After the compaction they must not be
    // dereferenced, and the pointers in the scene are out of date too.
    const void* tableBefore = COL_g_pstEdgeLinkTable;
    const void* linkBefore = s.link;
    compactionkit::compactThroughHole(hole, col2dkit::RelocateModule);
    KIT_CHECK(COL_g_pstEdgeLinkTable != tableBefore, "the table moved");
    COL_st_EdgeLink* link = *BAS_fn_pGetElement(&COL_g_pstEdgeLinkTable->stLinks, 0);
    KIT_CHECK(link != linkBefore, "the link moved");
    // Slots are numbers and outlast the move, so the sets are found again by theirs: the left was
    // created first, the right second.
    COL_st_Set* left = COL_fn_pstFindSet(0);
    COL_st_Set* right = COL_fn_pstFindSet(1);
    KIT_CHECK(link->pstSetA == right && link->pstSetB == left);
    KIT_CHECK(link->pstOwner == *BAS_fn_pGetElement(&right->astShapes[COL_k_ClosedBackground], 0));
    KIT_CHECK(link->pstOutline == s.rooms.right.key(), "navigation's record stays where it is");
    KIT_CHECK(*BAS_fn_pGetElement(&left->stLinks, 0) == link && *BAS_fn_pGetElement(&right->stLinks, 0) == link);
    COL_st_Disk* pd = COL_fn_pstFindDisk(d);
    KIT_CHECK(link->stNearB.m_ulCount == 1 && *BAS_fn_pGetElement(&link->stNearB, 0) == pd);
    bool waitingHall = false;
    for (uint32_t i = 0; i < COL_g_pstEdgeLinkTable->stWaiting.m_ulCount; ++i) {
        const COL_st_WaitingEdge* w = BAS_fn_pGetElement(&COL_g_pstEdgeLinkTable->stWaiting, i);
        // The right room's shared edge became the link, and what still waits came from the left
        // set, so one check of the set fits each entry.
        KIT_CHECK(w->pstSet == left);
        waitingHall = waitingHall || w->pstOutline == hall.key();
    }
    KIT_CHECK(waitingHall, "the lone outline still waits");
    // The moved records still work: the disk crosses into the right set.
    pd->stStepStart = pd->stPosition;
    COL_fn_vSetDiskPosition(d, &to);
    COL_fn_vTransferAllEdgeLinkDisks();
    // The far disk and the newcomer make two.
    KIT_CHECK(pd->pstSet == right && right->stDisks.m_ulCount == 2);
    MEM_g_stServices = MEM_k_stDefaultServices;
    COL_fn_vStopModule();
    // Runs in a child process, so the checks are collected and handed back as one result.
    return compactionkit::checksHeld();
}

TEST_F(ColEdgeLinks, ACompactionMovesTheTableLinksAndWaitingEdges) {
    // The child starts a module of its own, so the fixture's is stopped first. It is started again
    // afterwards because TearDown stops it.
    COL_fn_vStopModule();
    KIT_EXPECT_PASSES_IN_CHILD(edgelinktest_Compact);
    COL_fn_vStartModule();
}

}  // namespace
