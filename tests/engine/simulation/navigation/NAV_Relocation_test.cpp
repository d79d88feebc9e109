// A heap compaction in the middle of a path search moves the navshape with
// its corners and links, the network with its contour sets, the navigation
// object and the search itself; the search then ends as it would have.
#include <gtest/gtest.h>

#include "engine/foundation/memory/MEM.h"
#include "engine/simulation/navigation/detail/NAV_LinkJobs.h"
#include "engine/simulation/navigation/detail/NAV_Module.h"
#include "engine/simulation/navigation/detail/NAV_Obstacles.h"
#include "engine/simulation/navigation/detail/NAV_Synchro.h"
#include "engine/simulation/physics/PHY_Collision.h"
#include "engine/simulation/navigation/detail/NAV_NavObject.h"
#include "engine/simulation/navigation/detail/NAV_PathSearch.h"
#include "tests/engine/simulation/navigation/NavFixture.h"
#include "tests/kit/CompactionKit.h"

namespace {

// The relocation callback receives only a number, so the test body hands it its records through
// these two pointers. g_area points at a local of CompactMidSearch and is valid only while that
// function runs.
navfixture::Area* g_area;
NAV_st_NavObject* g_nav;

// Each pointer passed to MEM_fn_vRelocate takes the record's new address, which is why the checks
// can compare area.navshape and g_nav with their old values. A record's own pointer is renewed
// first, and only then does the navigation step for that record follow it to what it holds.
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
    // The hole is taken before the area and the navigation object are allocated, so that they have
    // room to slide into once it opens. Taken later, it could leave them where they are, and the
    // checks for a changed address would fail.
    void* hole = compactionkit::takeCompactionHole();
    navfixture::Area area({navfixture::OuterSquare(), navfixture::Hole()});
    g_area = &area;
    g_nav = NAV_fn_poNewNavObject();
    // A link the search will not use, so that link lists move too.
    NAV_fn_pstAddCornerLink(area.Corner(0), 1, {area.navshape, -1, 2, {9.5f, 9.5f, 0}, 1, 0, 0});
    // A waiting job keeps plain addresses of the network and the corner, so both must be renewed
    // inside the queue as well.
    NAV_fn_vQueueLinkJob({area.network, area.Corner(4), 0, {3.5f, 3.5f, 0}, 7, 4, 5});

    NAV_st_Place start{};
    start.ulKind = NAV_k_PlacePoint;
    start.pstNetwork = area.network;
    // The start and the goal at (8, 5.5) lie on opposite sides of the hole, so the way must bend
    // round it. Over the top, by (3.5, 6.5) and (6.5, 6.5), it is about 1.92 + 3 + 1.80 = 6.72
    // long; the same turns at y 3.5 would give about 2.34 + 3 + 2.5 = 7.84.
    start.stPosition = {2, 5.3f, 0};
    const NAV_st_Goal goal{{8, 5.5f, 0}, {8, 5.5f, 0}, area.network};
    g_nav->m_pstPathSearch = NAV_fn_pstNewPathSearch();
    NAV_fn_vInitPathSearch(g_nav->m_pstPathSearch, &start, &goal);
    NAV_fn_vStoreSearchState(g_nav);
    NAV_fn_vStepPathSearch(g_nav->m_pstPathSearch);   // the start is expanded

    // The old addresses serve only for comparison. After the compaction they no longer name these
    // records and must not be followed.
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
    // These two pointers lead into the network's own record. Moving the bytes alone would leave
    // them aimed at the old place, so they have to be set again from the new address.
    KIT_CHECK(area.network->m_pstMergedSet == &area.network->m_stOwnSet);
    KIT_CHECK(area.network->m_pstElementSetsInUse == &area.network->m_stElementSets);
    KIT_CHECK(*BAS_fn_pGetElement(&area.network->m_stListedNavshapes, 0) == area.navshape);
    // The link added above with list number 1 is looked up in astLinks[1], and its target must be
    // the navshape's new address.
    KIT_CHECK(BAS_fn_pGetElement(&area.Corner(0)->astLinks[1], 0)->pstTarget == area.navshape);
    const NAV_st_ContourSet* set = NAV_fn_pstElementSet(area.network, 0);
    // An entry holds its corner's address as an integer, so a relocation that looks only at typed
    // pointers would miss it.
    KIT_CHECK(reinterpret_cast<NAV_st_NavshapeCorner*>(BAS_fn_pGetElement(&set->stEntries, 5)->ulValue) ==
              area.Corner(5), "the entries name the moved corners");
    // The search names itself as owner, another address that changes with the record that holds
    // it.
    KIT_CHECK(g_nav->m_pstPathSearch->pstOwner == g_nav->m_pstPathSearch);
    KIT_CHECK(g_nav->m_pstPathSearch->stGoal.pstTargetNetwork == area.network);
    KIT_CHECK(BAS_fn_pGetElement(&NAV_g_stLinkJobs, 0)->pstCorner == area.Corner(4));
    KIT_CHECK(BAS_fn_pGetElement(&NAV_g_stLinkJobs, 0)->pstNetwork == area.network);
    MEM_g_stServices = MEM_k_stDefaultServices;

    // The limit of 100 rounds turns a search that never ends into failed checks instead of a test
    // that hangs.
    for (int frame = 0; frame < 100 && NAV_fn_ulGetSearchState(g_nav) == NAV_k_PathSearching; ++frame)
        NAV_fn_ulRunPathSearch(g_nav);
    KIT_CHECK(g_nav->m_ulPathState == NAV_k_PathFound);
    KIT_CHECK(g_nav->m_stWayPoints.m_ulCount == 4);
    // A failed KIT_CHECK does not leave the function, so the count is tested again before w[3] is
    // read. The exact comparisons work because values such as 3.5 and 6.5 have exact float forms.
    if (g_nav->m_stWayPoints.m_ulCount == 4) {
        const NAV_st_WayPoint* w = BAS_fn_pGetData(&g_nav->m_stWayPoints);
        KIT_CHECK(w[1].ulCorner == 5 && w[1].stPosition.x == 3.5f && w[1].stPosition.y == 6.5f);
        KIT_CHECK(w[2].ulCorner == 6 && w[2].stPosition.x == 6.5f && w[2].stPosition.y == 6.5f);
        KIT_CHECK(w[3].stPosition.x == 8.0f && w[3].stPosition.y == 5.5f);
    }
    // The job queued before the compaction now runs on the moved network and corner.
    NAV_fn_vRunNextLinkJob();
    return compactionkit::checksHeld();
}

TEST(NavRelocation, ACompactionInTheMiddleOfASearchMovesEverything) { KIT_EXPECT_PASSES_IN_CHILD(CompactMidSearch); }

// A network rebuilt around an obstacle: its merged set with the obstacle's
// contour and kinds, the separate element-set list, the extra corners and
// navshapes, the pieces lent to its navshape and the link jobs all move.
navfixture::Area* g_rebuilt;
// Here the address lives in the obstacle's extended part, so the callback needs a pointer to that
// field. Renewing a copy would leave the obstacle with the old address.
NAV_st_NavObject** g_obstacleNav;

void RelocateRebuilt(uint32_t) {
    MEM_fn_vRelocate(g_rebuilt->navshape);
    MEM_fn_vRelocate(g_rebuilt->network);
    NAV_fn_vRelocateNavshape(g_rebuilt->navshape);
    NAV_fn_vRelocateNavObjectRegistry();
    MEM_fn_vRelocate(*g_obstacleNav);
    NAV_fn_vRelocateNavObject(*g_obstacleNav);
    NAV_fn_vRelocateLinkJobs();
}

bool CompactRebuiltNetwork() {
    BAS_fn_vFreeArray(&NAV_g_stLinkJobs);
    void* hole = compactionkit::takeCompactionHole();
    navfixture::Area area({navfixture::OuterSquare()});
    g_rebuilt = &area;
    // The navshape's piece, as the world's assignment leaves it.
    const NAV_st_ContourSet* own = NAV_fn_pstElementSet(area.network, 0);
    NAV_st_Outline* piece = NAV_fn_pPushRecord<NAV_k_Bytes24>(&area.navshape->m_stPieces);
    *piece = NAV_st_Outline{};
    for (uint32_t i = 0; i < own->stPoints.m_ulCount; ++i) {
        // Point i and entry i belong together, so both arrays grow in the same turn and keep the
        // same length.
        NAV_fn_pPushValue<NAV_k_Bytes12>(&piece->stPoints, *BAS_fn_pGetElement(&own->stPoints, i));
        NAV_fn_pPushValue<NAV_k_Bytes8>(&piece->stEntries, *BAS_fn_pGetElement(&own->stEntries, i));
    }
    // Objects outside the engine heap, so that only navigation's records move.
    static MATH_st_Vector anchorAt{0, 0, 0}, obstacleAt{5, 5, 0};
    static OBJ_st_BoundingVolume box{};
    box.stWorldBox.stMin = {0, 0, -5};
    box.stWorldBox.stMax = {10, 10, 5};
    static OBJ_st_Extended anchorExt{}, obstacleExt{};
    static OBJ_cl_GameObject anchor{}, obstacle{};
    // The obstacle leads to the navshape in two steps: overlaps[0] is the anchor, and the anchor's
    // extended part holds the navshape as its network element.
    static OBJ_cl_GameObject* overlaps[1] = {&anchor};
    anchor.m_pvTransform = &anchorAt;
    // The identity bits go with the pointers filled in below: the extended part and the bounding
    // volume here, the extended part and the navigation object for the obstacle.
    anchor.m_ulIdentity = OBJ_k_Id_Extended | OBJ_k_Id_WorldBox;
    anchor.m_pstBoundingVolume = &box;
    anchor.m_pstExtended = &anchorExt;
    anchor.m_ucKind = OBJ_k_Kind_NetworkElement;
    anchorExt.pstNetworkElement = area.navshape;
    area.Corner(0)->poAnchor = &anchor;
    obstacle.m_pvTransform = &obstacleAt;
    obstacle.m_ulIdentity = OBJ_k_Id_Extended | OBJ_k_Id_NavObject;
    obstacle.m_pstExtended = &obstacleExt;
    obstacleExt.ppoOverlaps = overlaps;
    obstacleExt.uwOverlapCount = 1;
    obstacleExt.pstNavObject = NAV_fn_poNewNavObject();
    g_obstacleNav = &obstacleExt.pstNavObject;
    COL_st_Primitive box3{};
    const float geometry[6] = {-1, -1, 0, 1, 1, 1};
    COL_fn_vSetPrimitiveGeometry(&box3, COL_k_PrimBox, geometry, 6);
    // The footprint is in place before the object is made active, and the synchro after that
    // carries out the rebuild.
    obstacleExt.pstNavObject->m_pstFootprint = NAV_fn_bMakeObstacleFootprint(&box3);
    NAV_fn_vSetNavObjectActive(obstacleExt.pstNavObject, &obstacle, 1, 0, 0xFFFF);
    NAV_fn_vPathfindSynchro();
    // Without a rebuilt network the rest would only repeat the plain case. The four extra corners
    // come from the box-shaped footprint.
    KIT_CHECK(area.network->m_ucSeparate == 1 && area.network->m_stExtraCorners.m_ulCount == 4, "rebuilt");

    const void* oldNetwork = area.network;
    const void* oldMerged = area.network->m_pstMergedSet;
    const void* oldSets = NAV_fn_pstElementSets(area.network);
    const void* oldPieces = NAV_fn_pstPieces(area.navshape);
    const void* oldExtra = BAS_fn_pGetData(&area.network->m_stExtraCorners);
    compactionkit::compactThroughHole(hole, RelocateRebuilt);
    KIT_CHECK(area.network != oldNetwork, "the network moved");
    // A new address alone is not enough: falling back to the network's own set would also differ
    // from the old pointer. The second half rules that out, and the next two checks do the same
    // for the element sets and the pieces.
    KIT_CHECK(area.network->m_pstMergedSet != oldMerged && area.network->m_pstMergedSet != &area.network->m_stOwnSet);
    KIT_CHECK(NAV_fn_pstElementSets(area.network) != oldSets && NAV_fn_pstElementSets(area.network) != &area.network->m_stElementSets,
              "the separate list moved and stays in use");
    KIT_CHECK(NAV_fn_pstPieces(area.navshape) != oldPieces && NAV_fn_pstPieces(area.navshape) != &area.navshape->m_stPieces,
              "the lent pieces moved and stay in use");
    KIT_CHECK(BAS_fn_pGetData(&area.network->m_stExtraCorners) != oldExtra, "the extra corners moved");
    // The view points at the storage of the obstacle array, not into the network's record, so it
    // must be renewed after that array has moved.
    KIT_CHECK(area.network->m_pstMergedSet->pstObstacleView == BAS_fn_pGetData(&area.network->m_stObstacles));
    // The obstacle stands at (5, 5), so that point must be refused, while (2, 5) is still open
    // ground.
    const MATH_st_Vector inside{5, 5, 0}, beside{2, 5, 0};
    KIT_CHECK(!NAV_fn_bIsPointInShape(area.network, &inside) && NAV_fn_bIsPointInShape(area.network, &beside));
    KIT_CHECK(!NAV_fn_bPointInNetworkContours(area.network, &inside, 2.0f));
    // Every entry of the element sets names a corner the network indexes.
    const NAV_st_ContourSet* set = NAV_fn_pstElementSet(area.network, 0);
    // A missing set fails the check at once. Index 0xFFFF is the answer for a corner the network
    // does not know, as one left with an old address would be.
    bool named = set != nullptr;
    for (uint32_t i = 0; set && i < set->stEntries.m_ulCount; ++i) {
        const auto* c = reinterpret_cast<const NAV_st_NavshapeCorner*>(BAS_fn_pGetElement(&set->stEntries, i)->ulValue);
        named = named && NAV_fn_uwGetIndexOfElement(area.network, c) != 0xFFFF;
    }
    KIT_CHECK(named, "the entries name the moved corners");
    MEM_g_stServices = MEM_k_stDefaultServices;
    // The jobs link the moved corners; the obstacle comes out again.
    while (NAV_g_stLinkJobs.m_ulCount) NAV_fn_vRunNextLinkJob();
    // Switching the object off needs the synchro after it before the network returns to its own
    // set and the navshape to its own pieces. The object is deleted only after that.
    NAV_fn_vSetNavObjectActive(obstacleExt.pstNavObject, &obstacle, 0, 0, 0xFFFF);
    NAV_fn_vPathfindSynchro();
    KIT_CHECK(area.network->m_pstMergedSet == &area.network->m_stOwnSet && area.network->m_ucSeparate == 0);
    KIT_CHECK(NAV_fn_pstPieces(area.navshape) == &area.navshape->m_stPieces);
    NAV_fn_vDeleteNavObject(obstacleExt.pstNavObject, &obstacle);
    return compactionkit::checksHeld();
}

TEST(NavRelocation, ACompactionMovesARebuiltNetworkWithEverythingItLent) {
    KIT_EXPECT_PASSES_IN_CHILD(CompactRebuiltNetwork);
}

// The module's own relocation reaches the records only the module holds: a
// navigation object known to the registry and to a queued path request (no
// game object holds it), a network waiting for its rebuild and a link job.
navfixture::Area* g_queued;

// Only the area's two records are renewed by hand. The single module call stands in for the
// separate registry, object and link-job calls of the other callbacks.
void RelocateThroughModule(uint32_t) {
    MEM_fn_vRelocate(g_queued->navshape);
    MEM_fn_vRelocate(g_queued->network);
    NAV_fn_vRelocateNavshape(g_queued->navshape);
    NAV_fn_vRelocateModule();
}

bool CompactModuleQueues() {
    // The later checks expect exactly one request and one rebuild, each in slot 0, so the queues
    // must start empty.
    NAV_fn_vReset();
    BAS_fn_vFreeArray(&NAV_g_stLinkJobs);
    void* hole = compactionkit::takeCompactionHole();
    navfixture::Area area({navfixture::OuterSquare(), navfixture::Hole()});
    g_queued = &area;
    // The count before the object is made is also its index in the registry: with none registered,
    // the new one is number 0 and the count becomes 1. After the move this index is the way back
    // to the object, as the local nav keeps the old address.
    const uint32_t registered = NAV_fn_ulGetNavObjectCount();
    NAV_st_NavObject* nav = NAV_fn_poNewNavObject();
    KIT_CHECK(NAV_fn_ulGetNavObjectCount() == registered + 1, "the object is registered");
    // A way to a connector corner: the object's own step must run too.
    NAV_st_WayPoint* w = BAS_fn_pAppend(&nav->m_stWayPoints);
    *w = NAV_st_WayPoint{};
    w->ulKind = NAV_k_PlaceConnector;
    w->pstNavshape = area.navshape;
    // For this connector way point ulCorner holds the corner's address, whereas the way points
    // found by the first test's search hold a corner number such as 5. An address has to be
    // renewed when the corners move.
    w->ulCorner = reinterpret_cast<uintptr_t>(area.Corner(4));
    const MATH_st_Vector start{2, 5.3f, 0}, target{8, 5.5f, 0};
    KIT_CHECK(NAV_fn_bQueuePathRequest(nav, &start, &target));
    KIT_CHECK(NAV_fn_bQueueNetworkRebuild(area.network));
    NAV_fn_vQueueLinkJob({area.network, area.Corner(4), 0, {3.5f, 3.5f, 0}, 7, 4, 5});

    const char* oldNav = reinterpret_cast<const char*>(nav);
    const void* oldWays = BAS_fn_pGetData(&nav->m_stWayPoints);
    const void* oldNetwork = area.network;
    const void* oldJobs = BAS_fn_pGetData(&NAV_g_stLinkJobs);
    compactionkit::compactThroughHole(hole, RelocateThroughModule);

    NAV_st_NavObject* moved = NAV_fn_pstGetNavObject(registered);
    // Blocks slide to lower addresses, by at least the size of the hole. A registry still holding
    // the old address would give a difference of 0.
    KIT_CHECK(oldNav - reinterpret_cast<const char*>(moved) >= compactionkit::kCompactionHoleSize,
              "the registry names the moved object");
    KIT_CHECK(NAV_g_stSynchroQueue.ulRequestCount == 1 && NAV_g_stSynchroQueue.astRequests[0].pstNavObject == moved,
              "the queued request names the moved object");
    KIT_CHECK(area.network != oldNetwork && NAV_g_stSynchroQueue.ulRebuildCount == 1 &&
              NAV_g_stSynchroQueue.apstRebuilds[0] == area.network, "the queued rebuild names the moved network");
    KIT_CHECK(BAS_fn_pGetData(&NAV_g_stLinkJobs) != oldJobs, "the link-job queue moved");
    KIT_CHECK(BAS_fn_pGetElement(&NAV_g_stLinkJobs, 0)->pstNetwork == area.network);
    KIT_CHECK(BAS_fn_pGetElement(&NAV_g_stLinkJobs, 0)->pstCorner == area.Corner(4));
    KIT_CHECK(BAS_fn_pGetData(&moved->m_stWayPoints) != oldWays, "the queued object's own step ran");
    const NAV_st_WayPoint* way = BAS_fn_pGetData(&moved->m_stWayPoints);
    KIT_CHECK(way->pstNavshape == area.navshape && way->ulCorner == reinterpret_cast<uintptr_t>(area.Corner(4)));
    MEM_g_stServices = MEM_k_stDefaultServices;

    // The queues still work on what moved.
    NAV_fn_vPathfindSynchro();
    // The synchro hands the queued start and target to the object at its new address: x is 2 and
    // 8.
    KIT_CHECK(moved->m_stStart.x == start.x && moved->m_stTarget.x == target.x, "the request reached the object");
    KIT_CHECK(area.network->m_ulRebuildQueued == 0, "the rebuild reached the network");
    while (NAV_g_stLinkJobs.m_ulCount) NAV_fn_vRunNextLinkJob();
    // No game object holds this one, so none is passed. Deleting it also takes it out of the
    // registry, which brings the count back to its first value.
    NAV_fn_vDeleteNavObject(moved, nullptr);
    KIT_CHECK(NAV_fn_ulGetNavObjectCount() == registered);
    return compactionkit::checksHeld();
}

TEST(NavRelocation, TheModuleRelocationMovesItsRegistryQueuesAndLinkJobs) {
    KIT_EXPECT_PASSES_IN_CHILD(CompactModuleQueues);
}

}  // namespace
