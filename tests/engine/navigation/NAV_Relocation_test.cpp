// A heap compaction in the middle of a path search moves the navshape with
// its corners and links, the network with its contour sets, the navigation
// object and the search itself; the search then ends as it would have.
#include <gtest/gtest.h>

#include "engine/MEMory/MEM.h"
#include "engine/navigation/NAV_LinkJobs.h"
#include "engine/navigation/NAV_NavObject.h"
#include "engine/navigation/NAV_PathSearch.h"
#include "tests/engine/navigation/NavFixture.h"
#include "tests/kit/CompactionKit.h"

namespace {

// Builds a small area, starts a path search over it and forces a heap compaction between two steps
// of that search. CompactMidSearch leaves the area and the navigation object in globals, because
// the callback RelocateAll is handed no pointer to them. After the move it checks the pointers the
// blocks hold to one another, then runs the search to its end and compares the way points.
navfixture::Area* g_area;
NAV_st_NavObject* g_nav;

// The order matters: MEM_fn_vRelocate first corrects the pointer held here, and only then does the
// matching NAV step get it to correct what lies inside the block. The other way round the step
// would be given the old address.
void RelocateAll(uint32_t) {
    MEM_fn_vRelocate(g_area->navshape);
    MEM_fn_vRelocate(g_area->network);
    NAV_fn_vRelocateNavshape(g_area->navshape);
    NAV_fn_vRelocateNavObjectRegistry();
    MEM_fn_vRelocate(g_nav);
    NAV_fn_vRelocateNavObject(g_nav);
    NAV_fn_vRelocateLinkJobs();
}

bool CompactMidSearch() {
    // The queue's storage may be left from earlier tests: the first
    // defragmentation would move it without telling the queue.
    BAS_fn_vFreeArray(&NAV_g_stLinkJobs);
    // Taken before the blocks under test are allocated, so that closing the hole later makes them
    // move.
    void* hole = compactionkit::takeCompactionHole();
    navfixture::Area area({navfixture::OuterSquare(), navfixture::Hole()});
    g_area = &area;
    g_nav = NAV_fn_poNewNavObject();
    // A link the search will not use, so that link lists move too.
    NAV_fn_pstAddCornerLink(area.Corner(0), 1, {area.navshape, -1, 2, {9.5f, 9.5f, 0}, 1, 0, 0});
    NAV_fn_vQueueLinkJob({area.network, area.Corner(4), 0, {3.5f, 3.5f, 0}, 7, 4, 5});

    NAV_st_Place start{};
    start.ulKind = NAV_k_PlacePoint;
    start.pstNetwork = area.network;
    start.stPosition = {2, 5.3f, 0};
    const NAV_st_Goal goal{{8, 5.5f, 0}, {8, 5.5f, 0}, area.network};
    g_nav->m_pstPathSearch = NAV_fn_pstNewPathSearch();
    NAV_fn_vInitPathSearch(g_nav->m_pstPathSearch, &start, &goal);
    NAV_fn_vStoreSearchState(g_nav);
    NAV_fn_vStepPathSearch(g_nav->m_pstPathSearch);   // the start is expanded

    // Kept only to compare addresses; after the compaction nothing may be read through them.
    const void* oldShape = area.navshape;
    const void* oldNetwork = area.network;
    const void* oldSearch = g_nav->m_pstPathSearch;
    const void* oldNav = g_nav;
    const void* oldCorners = BAS_fn_pGetData(&area.navshape->m_stElements);
    compactionkit::compactThroughHole(hole, RelocateAll);

    KIT_CHECK(area.navshape != oldShape, "the navshape moved");
    KIT_CHECK(area.network != oldNetwork, "the network moved");
    KIT_CHECK(g_nav != oldNav, "the navigation object moved");
    KIT_CHECK(g_nav->m_pstPathSearch != oldSearch, "the search moved");
    KIT_CHECK(BAS_fn_pGetData(&area.navshape->m_stElements) != oldCorners, "the corners moved");
    KIT_CHECK(NAV_fn_pstGetNavshapeNetwork(area.navshape) == area.network);
    // This pointer and the next lead back into the network's own block, so they must follow it
    // when it moves.
    KIT_CHECK(area.network->m_pstMergedSet == &area.network->m_stOwnSet);
    KIT_CHECK(area.network->m_pstElementSetsInUse == &area.network->m_stElementSets);
    KIT_CHECK(*BAS_fn_pGetElement(&area.network->m_stListedNavshapes, 0) == area.navshape);
    KIT_CHECK(BAS_fn_pGetElement(&area.Corner(0)->astLinks[1], 0)->pstTarget == area.navshape);
    const NAV_st_ContourSet* set = NAV_fn_pstElementSet(area.network, 0);
    // The entry holds the corner's address as an integer, which needs the same correction as a
    // pointer.
    KIT_CHECK(reinterpret_cast<NAV_st_NavshapeCorner*>(BAS_fn_pGetElement(&set->stEntries, 5)->ulValue) ==
              area.Corner(5), "the entries name the moved corners");
    KIT_CHECK(g_nav->m_pstPathSearch->pstOwner == g_nav->m_pstPathSearch);
    KIT_CHECK(g_nav->m_pstPathSearch->stGoal.pstTargetNetwork == area.network);
    KIT_CHECK(BAS_fn_pGetElement(&NAV_g_stLinkJobs, 0)->pstCorner == area.Corner(4));
    KIT_CHECK(BAS_fn_pGetElement(&NAV_g_stLinkJobs, 0)->pstNetwork == area.network);
    // RelocateAll reaches the area through g_area, which points at a local of this function, so no
    // callback may stay set.
    MEM_fn_vSetRelocationCallbacks(nullptr, nullptr, nullptr);

    // The limit of 100 frames ends the loop for a search that never finishes; the state check
    // below then fails.
    for (int frame = 0; frame < 100 && NAV_fn_ulGetSearchState(g_nav) == NAV_k_PathSearching; ++frame)
        NAV_fn_ulRunPathSearch(g_nav);
    KIT_CHECK(g_nav->m_ulPathState == NAV_k_PathFound);
    KIT_CHECK(g_nav->m_stWayPoints.m_ulCount == 4);
    // The count guards the indexing below. The way from (2, 5.3) to (8, 5.5) passes corners 5 and
    // 6 and is about 1.92 + 3 + 1.80 = 6.72 long.
    if (g_nav->m_stWayPoints.m_ulCount == 4) {
        const NAV_st_WayPoint* w = BAS_fn_pGetData(&g_nav->m_stWayPoints);
        KIT_CHECK(w[1].ulCorner == 5 && w[1].stPosition.x == 3.5f && w[1].stPosition.y == 6.5f);
        KIT_CHECK(w[2].ulCorner == 6 && w[2].stPosition.x == 6.5f && w[2].stPosition.y == 6.5f);
        KIT_CHECK(w[3].stPosition.x == 8.0f && w[3].stPosition.y == 5.5f);
    }
    NAV_fn_vRunNextLinkJob();
    return compactionkit::checksHeld();
}

TEST(NavRelocation, ACompactionInTheMiddleOfASearchMovesEverything) { KIT_EXPECT_PASSES_IN_CHILD(CompactMidSearch); }

}  // namespace
